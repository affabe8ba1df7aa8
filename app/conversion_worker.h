// Runs a conversion off the GUI thread, so that the windows keep painting
// while it works.
//
// Until the work ends the GUI thread handles only what keeps the windows
// alive (painting, posted calls such as the conversion's message boxes, and
// timers); user input and socket notifiers (mount changes) wait in their
// queues.  When the work takes longer than a second, a modal progress box
// names its step.  It offers no cancel.
#pragma once

#include <QWidget>

#include <functional>

// Runs `work` on a thread of its own and returns its result.  `owner` owns
// the progress box.
[[nodiscard]] bool RunOffGuiThread(QWidget* owner, const std::function<bool()>& work);
