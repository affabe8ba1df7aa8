// Why a step of a conversion failed, as plain data that travels back with
// the conversion's result to the front end that shows it.
//
// A step that fails either asks for boxes of its own (the loader's
// "取り扱えないファイル形式です", the saver's "保存ファイルが開けません"),
// in the order they show, or shows none and gives the reason that the
// summary box ("出力に失敗しました") carries: the MP3 decoder, the excerpt's
// checks, the refusals before any work.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "os/message_boxes/box_message.h"

struct ConversionFailure {
  std::vector<os::BoxMessage> boxes;  // "ERROR" boxes, in the order they show
  os::MessageDetail why;              // the summary's detail; empty when the boxes said it
};

// A failure that shows the one box "ERROR: `text`" with `detail`.
[[nodiscard]] inline ConversionFailure FailureBox(std::u16string_view text,
                                                  os::MessageDetail detail) {
  return {.boxes = {os::BoxMessage{.text = std::u16string(text), .detail = std::move(detail)}},
          .why = {}};
}

// A failure that shows no box of its own: `why` goes onto the summary.
[[nodiscard]] inline ConversionFailure FailureWithoutBox(os::MessageDetail why) {
  return {.boxes = {}, .why = std::move(why)};
}
