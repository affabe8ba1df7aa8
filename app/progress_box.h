// The box that names the step of a long conversion over a bar from 0 to
// 100 %.  It offers no cancel and cannot be closed, by Escape or by the
// window's close button: the work cannot be stopped safely, and the box goes
// only when the work ends (BackgroundConversion).
#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QProgressBar;

class ProgressBox final : public QDialog {
  Q_OBJECT

 public:
  // Modal to the whole program, owned by `owner` and titled as it is.
  explicit ProgressBox(QWidget* owner);

  // Shows `step` and how much of it is done, in whole percent.
  void SetProgress(const QString& step, int percent);

  // Escape: the box stays.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* m_step;         // owned as a child
  QProgressBar* m_bar;    // owned as a child
};
