/*
 * Holds the process-wide message-box service: an installed pointer, not owned, or else a console
 * service writing to standard error, created on first use. ShowMessageBox and ShowError go through
 * whichever is current.
 */
#include "platform/message_boxes.h"

#include <iostream>

#include "platform/console_message_boxes.h"

namespace platform {
namespace {

MessageBoxes* g_installed = nullptr;

MessageBoxes& ConsoleService() {
  static ConsoleMessageBoxes console(std::cerr);
  return console;
}

}  // namespace

MessageBoxes& CurrentMessageBoxes() {
  return g_installed ? *g_installed : ConsoleService();
}

void InstallMessageBoxes(MessageBoxes* service) { g_installed = service; }

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
  return CurrentMessageBoxes().Show(request);
}

void ShowError(const std::u16string& text, OwnerWindow* owner) {
  // The answer is dropped, since the box offers only OK.
  ShowMessageBox({.text = text,
                  .caption = u"ERROR",
                  .buttons = MessageButtons::Ok,
                  .icon = MessageIcon::None,
                  .owner = owner});
}

}  // namespace platform
