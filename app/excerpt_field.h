// One value of the excerpt window: a line edit whose text the window reads
// itself (app/excerpt_field_text.h), so that no keystroke is ever dropped,
// its unit, and a note beside it that says why the value used is not the
// one typed, or why the text typed is refused.  A refused text stays as it
// was typed, marked, until the user mends it.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

class ExcerptField final : public QWidget {
 public:
  // `name` names the edit (`name` + "Edit") and the note (`name` + "Note");
  // `unit` (may be empty) follows the edit.
  ExcerptField(const QString& name, const QString& accessibleName, const QString& unit,
               QWidget* parent);

  [[nodiscard]] QLineEdit* Edit() const { return m_edit; }
  // Whether the edit holds a text that has not been read yet, or one that
  // was refused.
  [[nodiscard]] bool HasNewText() const;
  // The text has been read: the next ShowValue() shows the value.
  void TextRead();
  // Shows `text` for the value and `note` beside it (empty: none), unless
  // the text is refused or the user is typing in the field.
  void ShowValue(const QString& text, const QString& note);
  // Keeps the text as typed, marked, with `reason` beside it.
  void Refuse(const QString& reason);
  [[nodiscard]] bool IsRefused() const { return m_refused; }
  // Puts `widget` right after the edit and its unit, before the note.
  void PutBesideEdit(QWidget* widget);

 private:
  void ShowNote(const QString& note);

  QLineEdit* m_edit = nullptr;
  QLabel* m_note = nullptr;
  QString m_shown;  // the value's text as last shown
  bool m_refused = false;
};
