#include "sample_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "main_window.h"
#include "platform.h"
#include "praatwiel/check.h"
#include "praatwiel/engine.h"
#include "praatwiel/random.h"
#include "praatwiel/text.h"

namespace {

// The run as the sample sentences see it: a count of five, the copy of the
// text as its grammar file, and its messages kept instead of shown.
class SampleHost final : public praatwiel::RunHost {
 public:
  explicit SampleHost(std::string file) : file_(std::move(file)) {}

  std::string CountText() override { return std::to_string(TVoorbeeldzinnen::kSentences); }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return file_; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string& sentence) override { sentences.push_back(sentence); }
  void ShowError(const std::string& text) override {
    if (message.empty()) message = text;
  }
  void ShowInformation(const std::string&) override {}
  void GotoGrammarLine() override {}
  void ShowEditor() override {}

  std::vector<std::string> sentences;
  std::string message;

 private:
  std::string file_;
};

QString Decode(const std::string& bytes, bool utf8) {
  return praatwiel::DecodeBytes(bytes, utf8 ? praatwiel::TextEncoding::Utf8 : praatwiel::TextEncoding::Windows1252);
}

// What the window shows for a text: its first fout as the check words it,
// or the sentences of a run, followed by the run's message where one ended
// it.
QString SamplesOf(const std::string& bytes, std::uint64_t seed) {
  const praatwiel::CheckResult check = praatwiel::CheckGrammar(bytes);
  for (const praatwiel::Finding& finding : check.findings) {
    if (finding.kind != praatwiel::FindingKind::Fout) continue;
    return praatwiel::FindingOnItsLine(finding, bytes);
  }
  QTemporaryFile copy;
  if (!copy.open() || copy.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !copy.flush()) {
    return QStringLiteral("Geen ruimte voor een kopie van de grammatica.");
  }
  praatwiel::Generator draws(seed);
  praatwiel::Engine engine(draws);
  SampleHost host(praatwiel::PathBytes(copy.fileName()));
  engine.GenerateFromFile(host, TVoorbeeldzinnen::kSentences);
  QStringList lines;
  for (const std::string& sentence : host.sentences) lines << Decode(sentence, engine.GrammarIsUtf8);
  if (!host.message.empty()) lines << Decode(host.message, engine.GrammarIsUtf8).replace(QStringLiteral("\n\r"), QStringLiteral(" "));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

TVoorbeeldzinnen::TVoorbeeldzinnen(QPlainTextEdit* grammar, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      grammar_(grammar),
      work_(
          this,
          [](const Job& job, std::stop_token) {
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

  quiet_.setSingleShot(true);
  quiet_.setInterval(300);
  connect(&quiet_, &QTimer::timeout, this, &TVoorbeeldzinnen::MakeNow);
  connect(NewSentences, &QPushButton::clicked, this, &TVoorbeeldzinnen::MakeNow);
  connect(grammar_->document(), &QTextDocument::contentsChanged, this, &TVoorbeeldzinnen::TextChanged);
}

TVoorbeeldzinnen::~TVoorbeeldzinnen() = default;

void TVoorbeeldzinnen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  MakeNow();
}

void TVoorbeeldzinnen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  work_.Drop();
}

void TVoorbeeldzinnen::TextChanged() {
  work_.Drop();  // what is under way belongs to a text that is gone
  if (!isVisible()) return;
  // A text put in whole (a file loaded) has no undo history: its sentences
  // come at once; typing waits for a pause.
  if (!grammar_->document()->isUndoAvailable()) {
    quiet_.stop();
    MakeNow();
  } else {
    quiet_.start();
  }
}

void TVoorbeeldzinnen::MakeNow() {
  if (!isVisible()) return;
  quiet_.stop();
  work_.Submit(Job{praatwiel::EditorFileBytes(grammar_).toStdString(), QRandomGenerator::global()->generate64()});
}

void TVoorbeeldzinnen::Show(const QString& text) {
  Sentences->setPlainText(text);
  emit Shown();
}
