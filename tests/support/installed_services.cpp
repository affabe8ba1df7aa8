// Every test program starts with the services the programs install: the real
// ones of the system and console message boxes.  A test swaps in a scripted
// one for its own lifetime (see os/service.h).
#include <iostream>

#include "os/message_boxes/console_message_boxes.h"
#include "os/real_services.h"
#include "os/service.h"

namespace {

const os::RealServices realServices;
os::ConsoleMessageBoxes consoleMessageBoxes(std::cerr);
const os::Service<os::MessageBoxes>::Use useConsoleMessageBoxes(consoleMessageBoxes);

}  // namespace
