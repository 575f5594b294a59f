// "Maak Zinnen" for 100 sentences in the real editor window, against the
// least any program can do for the same screen work: 100 lines appended to an
// empty multi-line editor of the same size and font, repainted after each.
// Run it on a real display (Xvfb will do): with no display to paint on the
// repaints cost nothing and the comparison says little.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>

#include "windows.h"
#include "platform.h"
#include "main_window.h"
#include "about_box.h"
#include "grammar_editor.h"
#include "help_window.h"

namespace {

// The summary box of every run would wait for a click.
class NoDialogs final : public praatwiel::Dialogs {
 public:
  void ShowMessageBox(const praatwiel::MessageBoxRequest&) override {}
  std::optional<QString> ExecuteFileDialog(const praatwiel::TFileDialog&) override { return std::nullopt; }
};

void BM_MaakZinnen100(benchmark::State& state) {
  Form3->show();
  for (auto _ : state) {
    state.PauseTiming();
    praatwiel::EditorClear(Form3->MemoZinnen);
    Form3->Edit1->setText(QStringLiteral("100"));
    QApplication::processEvents();
    state.ResumeTiming();
    Form3->Button5Click();
  }
  if (Form3->MemoZinnen->blockCount() < 100) state.SkipWithError("the run made fewer than 100 sentences");
  Form3->hide();
}
BENCHMARK(BM_MaakZinnen100)->Unit(benchmark::kMillisecond);

void BM_BareAppends100(benchmark::State& state) {
  QPlainTextEdit editor;
  editor.setFont(Form3->MemoZinnen->font());
  editor.resize(Form3->MemoZinnen->size());
  editor.show();
  const QString line = QStringLiteral("3 + 9 =");
  for (auto _ : state) {
    state.PauseTiming();
    editor.clear();
    QApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i) {
      editor.appendPlainText(line);
      editor.viewport()->repaint();
    }
  }
}
BENCHMARK(BM_BareAppends100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  NoDialogs dialogs;
  praatwiel::SetDialogs(&dialogs);
  praatwiel::LoadProgramFonts();
  Form1 = new TForm1;
  AboutBox = new TAboutBox;
  Form3 = new TForm3;
  Form5 = new TForm5;

  Form1->GrammarFile = QStringLiteral(PRAATWIEL_EXAMPLES "/sommen.grammatica");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  praatwiel::SetDialogs(nullptr);
  delete Form5;
  delete Form3;
  delete AboutBox;
  delete Form1;
  return 0;
}
