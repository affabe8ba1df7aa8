// The texts of the message boxes that the conversion core and the Convert
// command show, each written once.  The dialog's own texts (its template, its
// folder questions) are in app/, the command line's usage texts in cli/, the
// MP3 route's trace lines in trace_lines.h.
#pragma once

#include <string_view>

namespace texts {

// The caption of the completion box; failures have os::kErrorCaption.
inline constexpr std::u16string_view kDoneCaption = u"終了";

// The Convert command's summary.
inline constexpr std::u16string_view kNoInputFile = u"音楽ファイルが選択されていません";
inline constexpr std::u16string_view kConvertFailed = u"出力に失敗しました";
inline constexpr std::u16string_view kConvertCancelled = u"変換をキャンセルしました";
inline constexpr std::u16string_view kConvertDone = u"出力が完了しました";

// The conversion routines.
inline constexpr std::u16string_view kNoInputFileName = u"入力ファイル名が取得できません";
inline constexpr std::u16string_view kNoOutputFileName = u"出力ファイル名が取得できません";
inline constexpr std::u16string_view kCannotOpenFile = u"ファイルが開けません";

// Loading and saving a sound.
inline constexpr std::u16string_view kAlreadyLoaded = u"既にファイルが読み込まれています";
inline constexpr std::u16string_view kUnsupportedFormat = u"取り扱えないファイル形式です";
inline constexpr std::u16string_view kNothingLoaded = u"ファイルが読み込まれていません";
inline constexpr std::u16string_view kCannotOpenSaveFile = u"保存ファイルが開けません";
inline constexpr std::u16string_view kCannotWriteSaveFile = u"保存ファイルに書き込めません";
// Our own: the saved file did not read back from its disk as it was written.
inline constexpr std::u16string_view kCannotVerifySaveFile = u"保存したファイルを確認できません";
// Our own: the system gave no memory for a sound.
inline constexpr std::u16string_view kOutOfMemory = u"メモリが不足しています";

// The sample conversion.
inline constexpr std::u16string_view kCannotStartConversion = u"変換が開始できません";
inline constexpr std::u16string_view kCannotRunConversion = u"変換が実行できません";

}  // namespace texts
