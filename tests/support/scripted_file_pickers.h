// The pickers of the dialog's tests: records every request and answers from
// a script, one for files and one for folders (cancel once a script is used
// up).  `whilePicking`, when set, runs inside each pick, while the picker
// would be on screen.
#pragma once

#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/file_pickers.h"

class ScriptedFilePickers final : public FilePickers {
 public:
  struct Pick {
    QWidget* owner;
    FileOpenRequest request;
  };

  std::optional<QString> PickFileToOpen(QWidget* owner, const FileOpenRequest& request) override {
    picks.push_back({owner, request});
    if (whilePicking) whilePicking();
    if (answers.empty()) return std::nullopt;
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  struct FolderPick {
    QWidget* owner;
    FolderPickRequest request;
  };

  std::optional<QUrl> PickFolder(QWidget* owner, const FolderPickRequest& request) override {
    folderPicks.push_back({owner, request});
    if (whilePicking) whilePicking();
    if (folderAnswers.empty()) return std::nullopt;
    const std::optional<QUrl> answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }

  std::vector<Pick> picks;
  std::deque<std::optional<QString>> answers;
  std::vector<FolderPick> folderPicks;
  std::deque<std::optional<QUrl>> folderAnswers;
  std::function<void()> whilePicking;
};
