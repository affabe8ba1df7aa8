/*
 * Lays out a line edit, an optional unit label and a wrapping note in one row, and tracks whether
 * the edit's text still needs reading. Refuse() tints the edit, reddens the note and sets a flag
 * under which ShowValue() leaves the text alone; TextRead() clears the flag and the edit's
 * modified mark. ShowValue() also steps back while the edit is modified, and HasNewText() is true
 * for refused text or text differing from the last value shown.
 */
#include "app/excerpt_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace {

// A refused text's colours: a tinted box and a red reason, in any style.
constexpr QRgb kRefusedBase = 0xFFF0F0;
constexpr QRgb kRefusedText = 0xC00000;

}  // namespace

ExcerptField::ExcerptField(const QString& name, const QString& accessibleName,
                           const QString& unit, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_note(new QLabel(this)) {
  m_edit->setObjectName(name + QStringLiteral("Edit"));
  m_edit->setAccessibleName(accessibleName);
  // Wide enough for "1439:59.999" and "−14.25" alike.
  m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("0000:00.0000")));
  m_note->setObjectName(name + QStringLiteral("Note"));
  m_note->setWordWrap(true);
  m_note->setTextFormat(Qt::PlainText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_edit);
  if (!unit.isEmpty()) row->addWidget(new QLabel(unit, this));
  row->addWidget(m_note, 1);
  setFocusProxy(m_edit);
}

void ExcerptField::PutBesideEdit(QWidget* widget) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Inserting at the note's index puts the widget after the edit and any unit label, before the
  // note.
  row->insertWidget(row->indexOf(m_note), widget);
}

bool ExcerptField::HasNewText() const { return m_refused || m_edit->text() != m_shown; }

void ExcerptField::TextRead() {
  m_refused = false;
  m_edit->setModified(false);
  // A default palette undoes Refuse()'s tint.
  m_edit->setPalette(QPalette());
}

void ExcerptField::ShowValue(const QString& text, const QString& note) {
  if (m_refused || m_edit->isModified()) return;
  m_shown = text;
  if (m_edit->text() != text) m_edit->setText(text);
  m_note->setPalette(QPalette());
  ShowNote(note);
}

void ExcerptField::Refuse(const QString& reason) {
  m_refused = true;
  QPalette marked = m_edit->palette();
  marked.setColor(QPalette::Base, QColor(kRefusedBase));
  m_edit->setPalette(marked);
  QPalette red = m_note->palette();
  red.setColor(QPalette::WindowText, QColor(kRefusedText));
  m_note->setPalette(red);
  ShowNote(reason);
}

void ExcerptField::ShowNote(const QString& note) {
  m_note->setText(note);
  m_edit->setAccessibleDescription(note);
}
