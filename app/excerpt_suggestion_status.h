// What the excerpt window's status line says of 「おすすめ」: where the
// suggested start is and why, in one short line (the command line's words
// and the exact time in its tooltip), or that it waits for the input.
#pragma once

#include <filesystem>

#include "app/excerpt_status.h"
#include "suggest/excerpt_suggestion.h"

// The suggestion for `input`: "繰り返し 3 回の区間の先頭（2:41）", or the
// first sound and why there is no chorus.
[[nodiscard]] ExcerptStatus SuggestionStatus(const std::filesystem::path& input,
                                             const suggest::ExcerptSuggestion& suggestion);

// 「おすすめ」 was pressed while the input still decodes.
[[nodiscard]] ExcerptStatus SuggestionWaitingStatus();

// No memory was left to find the suggestion in `input`'s features.
[[nodiscard]] ExcerptStatus SuggestionWithoutMemoryStatus(const std::filesystem::path& input);
