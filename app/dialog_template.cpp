/*
 * Defines the main dialog's layout as constant data: a caption, font, client rectangle and
 * thirteen control entries, each giving kind, id, text, dialog-unit rectangle and tab-stop flag.
 * The entries' order is the creation and tab order, so reordering them changes keyboard
 * navigation.
 */
#include "app/dialog_template.h"

// Labels and radio buttons carry no tab stop; the two combo heights of 30 include their drop-down
// lists.
const DialogTemplate kMainDialogTemplate = {
    .caption = u"サウンドデータ変換ツール (ソノリカソフト)",
    .fontFamily = u"メイリオ",
    .fontPointSize = 9,
    .rect = {0, 0, 327, 137},
    .controls = {{
        {ControlKind::Label, kNoId, u"▼変換する音楽ファイルを選択してください。", {7, 7, 213, 11}, false},
        {ControlKind::Edit, kPathEditId, u"", {7, 18, 250, 12}, true},
        {ControlKind::PushButton, kBrowseButtonId, u"参照", {265, 18, 55, 12}, true},
        {ControlKind::Label, kNoteId, u"※選択できるファイルはwav/mp3のみになります。", {7, 30, 191, 8}, false},
        {ControlKind::Label, kNoId, u"▼使用する機種を選択してください。", {7, 42, 118, 8}, false},
        {ControlKind::ComboBox, kModelComboId, u"", {7, 51, 249, 30}, true},
        {ControlKind::Label, kNoId, u"▼音声タイプを選択してください。", {7, 68, 111, 8}, false},
        {ControlKind::RadioButton, kUserSoundRadioId, u"ユーザーサウンド", {7, 77, 71, 10}, false},
        {ControlKind::RadioButton, kOpeningRadioId, u"オープニング", {81, 77, 57, 10}, false},
        {ControlKind::PushButton, kConvertButtonId, u"変換する", {126, 116, 76, 14}, true},
        {ControlKind::PushButton, kCloseButtonId, u"閉じる", {265, 117, 55, 13}, true},
        {ControlKind::Label, kNoId, u"▼SDカードのドライブを選択してください。", {7, 90, 141, 8}, false},
        {ControlKind::ComboBox, kDriveComboId, u"", {7, 99, 65, 30}, true},
    }},
};
