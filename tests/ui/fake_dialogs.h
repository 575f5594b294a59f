// A stand-in for the desktop's boxes and dialogs: records what the program
// shows and answers the file dialogs from a script, so no test ever waits on
// a modal window.
#pragma once

#include <QPrinter>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform.h"

struct ShownDialog {
  praatwiel::FileDialogKind kind;
  QString filter;
  int filter_index;
  QString file_name;
  QString initial_dir;
  QWidget* owner;  // the window whose command showed it
};

class FakeDialogs final : public praatwiel::Dialogs {
 public:
  FakeDialogs() { praatwiel::SetDialogs(this); }
  ~FakeDialogs() override { praatwiel::SetDialogs(nullptr); }

  void ShowMessageBox(const praatwiel::MessageBoxRequest& request) override {
    boxes.push_back(request);
    if (on_box) on_box(request);
  }

  praatwiel::SaveAnswer AskToSave(const praatwiel::SaveQuestion& question) override {
    questions.push_back(question);
    if (on_question) on_question(question);
    // A question that the script did not expect keeps the work: the test
    // sees it in `questions`.
    if (save_answers.empty()) return praatwiel::SaveAnswer::Cancel;
    const praatwiel::SaveAnswer answer = save_answers.front();
    save_answers.pop_front();
    return answer;
  }

  bool ExecutePrintDialog(QPrinter& printer) override {
    ++print_dialogs;
    if (!print_to) return false;
    // The user's printer, as a PDF file the test can read back.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*print_to);
    return true;
  }

  std::optional<QString> AskForText(const praatwiel::TextQuestion& question) override {
    text_questions.push_back(question);
    // A question that the script did not expect is cancelled.
    if (text_answers.empty()) return std::nullopt;
    const std::optional<QString> answer = text_answers.front();
    text_answers.pop_front();
    return answer;
  }

  std::optional<QString> ExecuteFileDialog(const praatwiel::TFileDialog& dialog) override {
    dialogs.push_back({dialog.Kind, dialog.Filter, dialog.FilterIndex, dialog.FileName, dialog.InitialDir, praatwiel::CommandWindow()});
    // A dialog that the script did not expect is cancelled; the test sees it
    // in `dialogs`.
    if (answers.empty()) return std::nullopt;
    const bool cancelled = !answers.front().has_value();
    const QString name = cancelled ? QString() : *answers.front();
    answers.pop_front();
    if (cancelled) return std::nullopt;
    return name;
  }

  // Texts of the boxes shown, in order.
  QStringList Texts() const {
    QStringList texts;
    for (const auto& box : boxes) texts << box.text;
    return texts;
  }

  std::vector<praatwiel::MessageBoxRequest> boxes;
  std::vector<ShownDialog> dialogs;
  // nullopt: the user cancels.
  std::deque<std::optional<QString>> answers;
  std::function<void(const praatwiel::MessageBoxRequest&)> on_box;

  std::vector<praatwiel::SaveQuestion> questions;
  std::deque<praatwiel::SaveAnswer> save_answers;
  std::function<void(const praatwiel::SaveQuestion&)> on_question;

  std::vector<praatwiel::TextQuestion> text_questions;
  // nullopt: the user cancels.
  std::deque<std::optional<QString>> text_answers;

  int print_dialogs = 0;
  // Where an accepted print dialog prints; nullopt: the user cancels.
  std::optional<QString> print_to;
};
