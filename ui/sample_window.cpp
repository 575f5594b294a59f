/*
 * Shows example sentences for the grammar in an editor it is given, and makes them anew as that
 * text changes. Edits go through TextChanged() to quiet_, which calls MakeNow() at once or after a
 * pause; the button and showing the window call it directly. MakeNow() hands work_ a Job with the
 * text's bytes and a fresh seed, SamplesOf() turns that into text, and Show() displays it and
 * emits Shown(). While the window is hidden no job is submitted.
 */
#include "sample_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "main_window.h"
#include "platform.h"
#include "praatwiel/check.h"
#include "praatwiel/engine.h"
#include "praatwiel/random.h"
#include "text_host.h"

namespace {

// What the window shows for a text: its first fout as the check words it,
// or the sentences of a run, followed by the run's message where one ended
// it.
QString SamplesOf(const std::string& bytes, std::uint64_t seed) {
  const praatwiel::CheckResult check = praatwiel::CheckGrammar(bytes);
  // Findings of other kinds are passed over; one Fout is enough to skip the run, and its words
  // take the place of the sentences.
  for (const praatwiel::Finding& finding : check.findings) {
    if (finding.kind != praatwiel::FindingKind::Fout) continue;
    return praatwiel::FindingOnItsLine(finding, bytes);
  }
  praatwiel::Generator draws(seed);
  praatwiel::Engine engine(draws);
  TextHost host(bytes);
  engine.GenerateFromFile(host, TVoorbeeldzinnen::kSentences);
  QStringList lines = host.SentenceTexts(engine.GrammarIsUtf8);
  if (!host.message.empty()) lines << host.MessageText(engine.GrammarIsUtf8);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

TVoorbeeldzinnen::TVoorbeeldzinnen(QPlainTextEdit* grammar, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      grammar_(grammar),
      quiet_(this, [this] { MakeNow(); }),
      work_(
          this,
          [](const Job& job, std::stop_token) {
            // Works from the job alone, not from the widgets. A std::exception from the check or
            // the run becomes a text to show.
            try {
              return SamplesOf(job.bytes, job.seed);
            } catch (const std::exception&) {
              return QString::fromUtf8(praatwiel::kOutOfMemory);
            }
          },
          [this](QString text) { Show(text); }) {
  DressHelperWindow(this, QStringLiteral("Voorbeeldzinnen"), QStringLiteral("Voorbeeldzinnen"));

  auto* layout = new QVBoxLayout(this);
  Sentences = new QPlainTextEdit(this);
  Sentences->setObjectName(QStringLiteral("Sentences"));
  Sentences->setReadOnly(true);
  Sentences->setFont(grammar->font());
  praatwiel::SetColour(Sentences, QPalette::Base, praatwiel::kYellow);
  layout->addWidget(Sentences);
  NewSentences = new QPushButton(QStringLiteral("Nieuwe zinnen"), this);
  NewSentences->setObjectName(QStringLiteral("NewSentences"));
  NewSentences->setFont(praatwiel::SansSerifFont(true));
  layout->addWidget(NewSentences, 0, Qt::AlignLeft);
  resize(420, 220);

  connect(NewSentences, &QPushButton::clicked, this, &TVoorbeeldzinnen::MakeNow);
  connect(grammar_->document(), &QTextDocument::contentsChanged, this, &TVoorbeeldzinnen::TextChanged);
}

TVoorbeeldzinnen::~TVoorbeeldzinnen() = default;

void TVoorbeeldzinnen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Edits made while the window was hidden were ignored, so the sentences may belong to an older
  // text.
  MakeNow();
}

void TVoorbeeldzinnen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  work_.Drop();
}

void TVoorbeeldzinnen::TextChanged() {
  work_.Drop();  // what is under way belongs to a text that is gone
  if (!isVisible()) return;
  quiet_.Changed(*grammar_);
}

void TVoorbeeldzinnen::MakeNow() {
  // A pause begun before the window was hidden can still end afterwards.
  if (!isVisible()) return;
  // Without this, a click during the pause would be followed by a second run on the same text.
  quiet_.Stop();
  work_.Submit(Job{praatwiel::EditorFileBytes(grammar_).toStdString(), QRandomGenerator::global()->generate64()});
}

void TVoorbeeldzinnen::Show(const QString& text) {
  Sentences->setPlainText(text);
  emit Shown();
}
