// 範囲と音量…: the excerpt window, opened for the file in the path edit, and
// the excerpt it leaves for 変換する, as asked for, used inside the limit of
// the chosen model and kind and dropped when the path edit names another
// file.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/excerpt_summary.h"
#include "app/excerpt_window.h"
#include "app/main_dialog.h"
#include "os/text/text_encoding.h"

namespace {

// The file that a path text names: a regular file, or a link to one.
std::optional<std::filesystem::path> FileOfText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const std::optional<std::string> bytes = os::Utf16ToPath(text.toStdU16String());
  if (!bytes) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*bytes, error)) return std::nullopt;
  return std::filesystem::path(*bytes);
}

}  // namespace

void MainDialog::excerptClicked() {
  if (m_excerptWindow) return;
  const std::optional<std::filesystem::path> input = FileOfText(m_pathEdit->text());
  if (!input) return UpdateExcerptButton();
  // No drive poll while a modal step of the dialog's own runs.
  m_drivePoll->stop();
  const SoundKind kind = CheckedKind();
  m_excerptWindow = new ExcerptWindow({.input = *input,
                                       .profile = LookupModelProfile(m_modelName.toStdU16String()),
                                       .kind = kind,
                                       .excerpt = m_excerpt},
                                      m_libraries, m_boxes, m_soundServer, this);
  connect(m_excerptWindow, &QDialog::finished, this, &MainDialog::excerptWindowFinished);
  m_excerptWindow->open();
}

void MainDialog::excerptWindowFinished(int result) {
  ExcerptWindow* window = m_excerptWindow;
  if (window == nullptr) return;
  m_excerptWindow = nullptr;
  // The input's length holds whether or not the settings are kept.
  if (window->InputSeconds()) m_inputSeconds = window->InputSeconds();
  if (result == QDialog::Accepted) m_excerpt = window->AskedExcerpt();
  window->deleteLater();
  UpdateExcerptButton();
  m_drivePoll->start();
}

void MainDialog::kindChanged() { UpdateExcerptButton(); }

ExcerptOptions MainDialog::ExcerptFor(SoundKind kind) const {
  const ModelProfile profile = LookupModelProfile(m_modelName.toStdU16String());
  return ClampExcerpt(m_excerpt, ExcerptLimitSeconds(profile, kind), m_inputSeconds);
}

void MainDialog::UpdateExcerptButton() {
  // Another file: its excerpt starts afresh.
  if (m_pathEdit->text() != m_excerptInput) {
    m_excerptInput = m_pathEdit->text();
    m_excerpt = {};
    m_inputSeconds.reset();
  }
  // A limit that changed with the model or the kind clamps what is used,
  // while it holds.
  const SoundKind kind = CheckedKind();
  m_excerptButton->setEnabled(FileOfText(m_pathEdit->text()).has_value());
  const ModelProfile profile = LookupModelProfile(m_modelName.toStdU16String());
  const QString summary =
      DescribeExcerpt(ExcerptFor(kind), ExcerptLimitSeconds(profile, kind), m_inputSeconds);
  m_excerptButton->setToolTip(summary);
  m_excerptButton->setAccessibleDescription(summary);
  m_excerptSummary->setText(summary);
  m_excerptSummary->setAccessibleName(QStringLiteral("書き出す範囲: ") + summary);
  m_excerptSummary->setEnabled(m_excerptButton->isEnabled());
}
