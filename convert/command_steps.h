// The Convert command, for the dialog and the command line alike: the checks
// in their order and the one conversion, each ending in a result whose boxes
// the front end shows (result.h).  In their order:
//
//   1. CheckInputBeforeOutput(): the checks on the input that come before
//      the output is chosen (no input; a name without an extension);
//   2. the front end chooses the output: the dialog with its folder
//      picker, the command line from OUTPUT.  A choice that gives no output
//      ends the command with EndedResult(kFailed), a cancelled one with
//      EndedResult(kCancelled);
//   3. Convert() (conversion.h), with the request the front end built.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "convert/conversion.h"
#include "convert/request.h"
#include "convert/result.h"

// The result that ends the command before the output is chosen: an empty
// input path ("音楽ファイルが選択されていません"), or a path whose last
// component has no extension ("出力に失敗しました" with the reason).
// Nothing when the command goes on.  Standard input always goes on.
[[nodiscard]] std::optional<ConversionResult> CheckInputBeforeOutput(
    const ConversionInput& input);

enum class PathRole { kInput, kOutput };

// The path that a front end's path text names, as os::Utf16ToPath makes it;
// a text that stands for no path ends the command with
// "入力ファイル名が取得できません" or "出力ファイル名が取得できません" in a
// box of the front end's window, then the summary.
[[nodiscard]] std::expected<std::filesystem::path, ConversionResult> PathOfText(
    std::u16string_view text, PathRole role);
