// A message-box service for tests: records every box in order and answers
// from a script (OK once the script is used up).  `whileShowing`, when set,
// runs inside each box, while the box would be on screen.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "os/message_boxes/message_boxes.h"

class ScriptedMessageBoxes final : public os::MessageBoxes {
 public:
  ScriptedMessageBoxes() = default;
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  os::MessageAnswer Show(const os::MessageBoxRequest& request) override {
    shown.push_back(request);
    if (whileShowing) whileShowing(request);
    if (answers.empty()) return os::MessageAnswer::Ok;
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The texts of the boxes shown so far, in order.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : shown) texts.push_back(box.text);
    return texts;
  }

  std::vector<os::MessageBoxRequest> shown;
  std::deque<os::MessageAnswer> answers;
  std::function<void(const os::MessageBoxRequest&)> whileShowing;
};
