// The main dialog's layout: its caption, font, size and every control, in
// creation order (which is also the tab order).
//
// Positions and sizes are in dialog units: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its
// character height (see dialog_units.h).  A combo box's height includes its
// drop-down list; the closed box takes the height its style needs.
#pragma once

#include <array>
#include <string_view>

// Numeric ids of the controls, by which the dialog addresses them.
enum ControlId : int {
  kNoId = -1,              // static texts that nothing addresses
  kCloseButtonId = 2,      // "閉じる", the cancel command
  kConvertButtonId = 1000,
  kPathEditId = 1001,
  kBrowseButtonId = 1002,
  kNoteId = 1003,          // the red note under the path
  kModelComboId = 1007,
  kUserSoundRadioId = 1008,
  kOpeningRadioId = 1009,
  kDriveComboId = 1010,
};

enum class ControlKind { Label, Edit, PushButton, ComboBox, RadioButton };

struct DialogRect {
  int x, y, width, height;
};

struct ControlTemplate {
  ControlKind kind;
  int id;
  std::u16string_view text;
  DialogRect rect;  // dialog units
  bool tabStop;
};

struct DialogTemplate {
  std::u16string_view caption;
  std::u16string_view fontFamily;
  int fontPointSize;
  DialogRect rect;  // dialog units; the client area
  std::array<ControlTemplate, 13> controls;
};

// The main dialog, "サウンドデータ変換ツール (ソノリカソフト)".
extern const DialogTemplate kMainDialogTemplate;
