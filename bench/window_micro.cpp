// "Maak Zinnen" for 100 sentences in the real editor window, against the
// least any program can do for the same screen work: 100 lines appended to an
// empty multi-line editor of the same size and font, repainted after each.
// And typing in the grammar editor holding a 10,000-line grammar, from each
// key press to its repaint, with the live check on against off.
// Run it on a real display (Xvfb will do): with no display to paint on the
// repaints cost nothing and the comparison says little.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"
#include "platform.h"
#include "main_window.h"
#include "about_box.h"
#include "grammar_editor.h"
#include "grammar_memo.h"
#include "help_window.h"
#include "grammar_highlighter.h"
#include "sample_window.h"
#include "praatwiel/check.h"

namespace {

// The summary box of every run would wait for a click.
class NoDialogs final : public praatwiel::Dialogs {
 public:
  void ShowMessageBox(const praatwiel::MessageBoxRequest&) override {}
  praatwiel::SaveAnswer AskToSave(const praatwiel::SaveQuestion&) override { return praatwiel::SaveAnswer::Cancel; }
  std::optional<QString> ExecuteFileDialog(const praatwiel::TFileDialog&) override { return std::nullopt; }
  bool ExecutePrintDialog(QPrinter&) override { return false; }
  std::optional<QString> AskForText(const praatwiel::TextQuestion&) override { return std::nullopt; }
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

// A grammar of 10,000 lines whose recursion dies out: each rule has two
// words and two ways on to later rules, so the check does all of its work
// (names, endings, reach and the chances of ending), and every 500th rule has
// an alternative of chance 0 so that there are marks to paint.
QString TypingGrammar() {
  constexpr int kRules = 9998;
  QStringList lines{QStringLiteral("ZINNEN"), QStringLiteral("Start: [100] r0, r1, r2.")};
  for (int i = 0; i < kRules; ++i) {
    const QString n = QString::number(i);
    QString line = QLatin1Char('r') + n + QStringLiteral(": ");
    if (i + 3 < kRules) {
      line += QStringLiteral("[25] *w%1a; [25] *w%1b; [25] r%2; ").arg(n).arg(i + 1);
      line += i % 500 == 250 ? QStringLiteral("[25] r%1, r%2; [0] *nooit.").arg(i + 2).arg(i + 3)
                             : QStringLiteral("[25] r%1, r%2.").arg(i + 2).arg(i + 3);
    } else {
      line += QStringLiteral("[50] *w%1a; [50] *w%1b.").arg(n);
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Lets the program run for a while, timers and all, as between two keys.
void Idle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The 10,000-line grammar in the editor, the caret inside a word of its
// middle line, that line in the middle of the view.
void TypingGrammarWithCaretInTheMiddle(praatwiel::GrammarMemo* memo) {
  praatwiel::EditorSetText(memo, TypingGrammar());
  memo->setFocus();
  const QTextBlock middle = memo->document()->findBlockByNumber(5000);
  QTextCursor caret(middle);
  caret.setPosition(middle.position() + middle.text().indexOf(QLatin1Char('*')) + 2);
  memo->setTextCursor(caret);
  memo->centerCursor();
}

// Notes each paint of the editor's text.
class PaintWatch final : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// The editor's helpers that work while one types: the live check, and with
// `all` also the colours and the sample sentences' window, all on or all off.
// Without `all` the colours stay on and the window closed, so that the check
// is all that differs.
void SetHelpers(praatwiel::GrammarMemo* memo, bool on, bool all) {
  memo->SetLiveCheck(on);
  if (!all) return;
  Form3->Highlighter1->SetEnabled(on);
  Form3->Voorbeeldzinnen->setVisible(on);
}

// Words of four letters typed and rubbed out again (so the text is the same
// for both settings) inside a word of the grammar's middle line, keys 30 ms
// apart; after each word a pause just past the check's quiet moment, so that
// with the check on it starts and the next word's keys meet it running.  The
// two settings take turns in blocks, so that both see the same machine.
// Argument 0: the live check on against off; 1: the check, the colours and
// the sample sentences all on against all off.
void BM_TypingTenThousandLines(benchmark::State& state) {
  const bool all = state.range(0) == 1;
  auto* memo = qobject_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
  if (!memo) {
    state.SkipWithError("MemoGram has no live check");
    return;
  }
  Form3->show();
  TypingGrammarWithCaretInTheMiddle(memo);
  Idle(1000);

  PaintWatch watch;
  memo->viewport()->installEventFilter(&watch);
  constexpr int kBlocks = 6;
  constexpr int kWordsPerBlock = 5;
  constexpr int kKeyGap = 30;
  const QString letters = QStringLiteral("kwak");
  std::vector<double> on;
  std::vector<double> off;
  int unpainted = 0;
  const int returned_before = memo->ChecksReturned();
  const int shown_before = memo->ChecksShown();

  auto press = [&](int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    watch.painted = false;
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(memo, &down);
    QApplication::sendEvent(memo, &up);
    // The repaint is a posted request; a few rounds at most bring it.
    for (int round = 0; round < 50 && !watch.painted; ++round) QApplication::processEvents();
    const double micros = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    if (!watch.painted) ++unpainted;
    return micros;
  };

  for (auto _ : state) {
    for (int block = 0; block < 2 * kBlocks; ++block) {
      const bool live = block % 2 == 1;
      SetHelpers(memo, live, all);
      Idle(memo->QuietInterval() + 100);
      std::vector<double>& times = live ? on : off;
      for (int word = 0; word < kWordsPerBlock; ++word) {
        for (const QChar letter : letters) {
          times.push_back(press(Qt::Key_A + (letter.unicode() - 'a'), QString(letter)));
          Idle(kKeyGap);
        }
        for (int i = 0; i < letters.size(); ++i) {
          times.push_back(press(Qt::Key_Backspace, QString()));
          Idle(kKeyGap);
        }
        Idle(memo->QuietInterval() + 30);
      }
    }
  }
  memo->viewport()->removeEventFilter(&watch);
  SetHelpers(memo, true, all);
  Form3->Voorbeeldzinnen->hide();
  if (unpainted) state.SkipWithError("a key press was not repainted");

  state.counters["keys_each"] = static_cast<double>(on.size());
  state.counters["off_median_us"] = Median(off);
  state.counters["on_median_us"] = Median(on);
  state.counters["off_p90_us"] = Percentile(off, 0.9);
  state.counters["on_p90_us"] = Percentile(on, 0.9);
  state.counters["ratio"] = Median(on) / Median(off);
  state.counters["checks_run"] = memo->ChecksReturned() - returned_before;
  state.counters["checks_shown"] = memo->ChecksShown() - shown_before;
  Form3->hide();
}
BENCHMARK(BM_TypingTenThousandLines)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Colouring one line of the 10,000-line grammar again, as a key press does.
void BM_ColourOneLine(benchmark::State& state) {
  auto* memo = qobject_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
  Form3->show();
  praatwiel::EditorSetText(memo, TypingGrammar());
  QApplication::processEvents();
  const QTextBlock middle = memo->document()->findBlockByNumber(5);
  for (auto _ : state) {
    Form3->Highlighter1->rehighlightBlock(middle);
    memo->viewport()->repaint();
  }
  Form3->hide();
}
BENCHMARK(BM_ColourOneLine)->Unit(benchmark::kMicrosecond);

// Apart, so that a profiler can be pointed at the keys alone.
template <class Press>
[[gnu::noinline]] void TypeAndRubOut(Press& press) {
  press(Qt::Key_K, QStringLiteral("k"));
  press(Qt::Key_Backspace, QString());
}

// One letter typed and rubbed out again in the middle of the 10,000-line
// grammar, each to its repaint, with the live check off and the colours off
// (0) or on (1): what the colours cost a key.
void BM_TypeWithColours(benchmark::State& state) {
  auto* memo = qobject_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
  Form3->show();
  Form3->Highlighter1->SetEnabled(state.range(0) == 1);
  memo->SetLiveCheck(false);
  TypingGrammarWithCaretInTheMiddle(memo);
  Idle(300);
  PaintWatch watch;
  memo->viewport()->installEventFilter(&watch);
  auto press = [&](int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    watch.painted = false;
    QApplication::sendEvent(memo, &down);
    QApplication::sendEvent(memo, &up);
    for (int round = 0; round < 50 && !watch.painted; ++round) QApplication::processEvents();
  };
  for (auto _ : state) TypeAndRubOut(press);
  memo->viewport()->removeEventFilter(&watch);
  Form3->Highlighter1->SetEnabled(true);
  memo->SetLiveCheck(true);
  Form3->hide();
}
BENCHMARK(BM_TypeWithColours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A repaint of the editor in sight, without colours (0) and with them (1):
// every change of colour in a line is a piece drawn apart.
void BM_RepaintOnly(benchmark::State& state) {
  auto* memo = qobject_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
  Form3->show();
  Form3->Highlighter1->SetEnabled(state.range(0) == 1);
  praatwiel::EditorSetText(memo, TypingGrammar());
  QApplication::processEvents();
  for (auto _ : state) memo->viewport()->repaint();
  Form3->Highlighter1->SetEnabled(true);
  Form3->hide();
}
BENCHMARK(BM_RepaintOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The text put into the emptied editor, to its first paint: only that is
// timed.
void LoadToFirstPaint(benchmark::State& state, praatwiel::GrammarMemo* memo, const QString& text) {
  state.PauseTiming();
  praatwiel::EditorClear(memo);
  QApplication::processEvents();
  state.ResumeTiming();
  praatwiel::EditorSetText(memo, text);
  memo->viewport()->repaint();
}

// Loading a grammar of 100,000 lines into the editor, from the text to the
// first paint, with the colours (1) and without them (0).
void BM_LoadHundredThousandLines(benchmark::State& state) {
  auto* memo = qobject_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
  QString text = TypingGrammar();
  for (int copy = 0; copy < 9; ++copy) text += TypingGrammar().section(QLatin1Char('\n'), 1);
  Form3->Highlighter1->SetEnabled(state.range(0) == 1);
  memo->SetLiveCheck(false);
  Form3->show();
  for (auto _ : state) LoadToFirstPaint(state, memo, text);
  state.counters["lines"] = memo->document()->blockCount();
  Form3->Highlighter1->SetEnabled(true);
  memo->SetLiveCheck(true);
  praatwiel::EditorClear(memo);
  Form3->hide();
}
BENCHMARK(BM_LoadHundredThousandLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A grammar whose rule line holds `alternatives` alternatives of eight-letter
// words: loaded into the editor to its first paint (0), and one letter typed
// at the start of that line and rubbed out again, each to its repaint (1).
// The colours read the whole line for either.
QString OneLongLine(int alternatives) {
  QString line = QStringLiteral("r: [100] *w0000000");
  line.reserve(16 * alternatives);
  for (int n = 1; n < alternatives; ++n) line += QStringLiteral("; [0] *w%1").arg(n, 7, 10, QLatin1Char('0'));
  return QStringLiteral("ZINNEN\n") + line + QStringLiteral(".\n");
}

void BM_OneLongLine(benchmark::State& state) {
  auto* memo = qobject_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
  const QString text = OneLongLine(static_cast<int>(state.range(0)));
  const bool typing = state.range(1) == 1;
  memo->SetLiveCheck(false);
  Form3->show();
  if (typing) {
    praatwiel::EditorSetText(memo, text);
    QTextCursor caret(memo->document()->findBlockByNumber(1));
    memo->setTextCursor(caret);
    memo->viewport()->repaint();
  }
  for (auto _ : state) {
    if (typing) {
      for (const int key : {int(Qt::Key_K), int(Qt::Key_Backspace)}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_K ? QStringLiteral("k") : QString());
        QApplication::sendEvent(memo, &down);
        memo->viewport()->repaint();
      }
    } else {
      LoadToFirstPaint(state, memo, text);
    }
  }
  memo->SetLiveCheck(true);
  praatwiel::EditorClear(memo);
  Form3->hide();
}
BENCHMARK(BM_OneLongLine)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two parts of one check of that grammar: the text as a save would write
// it, taken on the window's thread, and the check itself on its own thread.
void BM_TenThousandLinesFileBytes(benchmark::State& state) {
  QPlainTextEdit editor;
  praatwiel::EditorSetText(&editor, TypingGrammar());
  for (auto _ : state) benchmark::DoNotOptimize(praatwiel::EditorFileBytes(&editor));
}
BENCHMARK(BM_TenThousandLinesFileBytes)->Unit(benchmark::kMillisecond);

void BM_TenThousandLinesCheck(benchmark::State& state) {
  const std::string bytes = TypingGrammar().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
  for (auto _ : state) benchmark::DoNotOptimize(praatwiel::CheckGrammar(bytes));
}
BENCHMARK(BM_TenThousandLinesCheck)->Unit(benchmark::kMillisecond);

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

  // "Maak Zinnen" runs the sums unless PRAATWIEL_BENCH_GRAMMAR names another
  // file: a large grammar's run is mostly its parse, as the window's user
  // waits for it.
  const char* const grammar = std::getenv("PRAATWIEL_BENCH_GRAMMAR");
  Form1->GrammarFile =
      grammar != nullptr ? QString::fromLocal8Bit(grammar) : QStringLiteral(PRAATWIEL_EXAMPLES "/sommen.grammatica");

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
