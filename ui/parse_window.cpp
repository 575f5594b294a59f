#include "parse_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "main_window.h"
#include "platform.h"
#include "praatwiel/dutch_numbers.h"
#include "praatwiel/engine.h"
#include "praatwiel/recognise.h"

namespace {

using praatwiel::TextEncoding;

// The words of a terminal as the sentence shows them: a star is a space.
QString Words(const std::string& text, TextEncoding encoding) {
  return praatwiel::DecodeBytes(text, encoding)
      .replace(QLatin1Char('*'), QLatin1Char(' '))
      .trimmed();
}

QTreeWidgetItem* ItemOf(const praatwiel::DerivationNode& node, TextEncoding encoding) {
  auto* item = new QTreeWidgetItem;
  item->setText(TOntleedZin::kSymbol, praatwiel::DecodeBytes(node.symbol, encoding));
  item->setText(TOntleedZin::kLine, QString::number(node.line));
  item->setText(TOntleedZin::kChance, QString::number(node.chance) + QStringLiteral(" %"));
  if (node.terminal) item->setText(TOntleedZin::kWords, Words(node.text, encoding));
  item->setTextAlignment(TOntleedZin::kLine, Qt::AlignRight | Qt::AlignVCenter);
  item->setTextAlignment(TOntleedZin::kChance, Qt::AlignRight | Qt::AlignVCenter);
  item->setData(TOntleedZin::kSymbol, Qt::UserRole, node.line);
  item->setToolTip(TOntleedZin::kSymbol, QStringLiteral("Regel %1, keuze %2 van die regel, met kans %3 %")
                                             .arg(node.line)
                                             .arg(node.alternative)
                                             .arg(node.chance));
  return item;
}

// The derivation's items, each added to its parent's: the nodes come parent
// first, so one pass makes the tree without recursion, however deep.
QTreeWidgetItem* TreeOf(const std::vector<praatwiel::DerivationNode>& tree, TextEncoding encoding) {
  std::vector<QTreeWidgetItem*> items(tree.size());
  for (std::size_t k = 0; k < tree.size(); ++k) {
    items[k] = ItemOf(tree[k], encoding);
    if (tree[k].parent != praatwiel::kNoParent) items[tree[k].parent]->addChild(items[k]);
  }
  return items.empty() ? nullptr : items.front();
}

constexpr int kOpenLevels = 200;

// Empties the tree: Qt deletes an item's children from its destructor, one
// level of the stack each, and takes an item's children by walking all that
// lies below them.  So a deep tree is taken from the view whole (closed
// first, which leaves the view nothing to lay out again), and apart from the
// last item to the first: the children an item gives up are childless by
// then, and deleted at once.
void ClearTree(QTreeWidget* tree) {
  tree->collapseAll();
  std::vector<QTreeWidgetItem*> items, roots;
  while (tree->topLevelItemCount() > 0) roots.push_back(tree->takeTopLevelItem(0));
  std::vector<QTreeWidgetItem*> todo = roots;
  while (!todo.empty()) {
    QTreeWidgetItem* item = todo.back();
    todo.pop_back();
    items.push_back(item);
    for (int k = item->childCount(); k-- > 0;) todo.push_back(item->child(k));
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it) qDeleteAll((*it)->takeChildren());
  qDeleteAll(roots);
}

}  // namespace

// What the worker found for one text and one grammar, decoded for the window.
struct TOntleedZin::Result {
  QString fout;  // "Regel 3: ...", when the grammar has one
  bool made = false;
  double log10_probability = 0;
  std::vector<praatwiel::DerivationNode> tree;
  TextEncoding encoding = TextEncoding::Windows1252;  // the grammar's
  QString made_part;    // of an unmade text, the beginning the grammar makes
  QString explanation;  // of an unmade text, where it goes wrong
  QString too_large;    // of a text too large to take apart, that it is
};

std::shared_ptr<const TOntleedZin::Result> TOntleedZin::Analyse(const Job& job, std::stop_token stop) try {
  const std::string& grammar = job.grammar;
  const QString& text = job.text;
  auto result = std::make_shared<Result>();
  const praatwiel::Recogniser recogniser(grammar);
  if (const auto& fout = recogniser.Fout()) {
    result->fout = praatwiel::FindingOnItsLine(*fout, grammar);
    return result;
  }
  result->encoding = praatwiel::GrammarEncoding(grammar);
  // The text is compared with the sentences byte for byte, in the grammar's
  // encoding; a character that encoding lacks is in no sentence of it.
  const TextEncoding text_encoding = result->encoding == TextEncoding::Windows1252 && !praatwiel::FitsWindows1252(text)
                                         ? TextEncoding::Utf8
                                         : result->encoding;
  const QByteArray bytes = praatwiel::EncodeFileText(text, text_encoding);
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  praatwiel::Recognition recognition = recogniser.Recognise(view, stop);
  if (recognition.too_large) {
    result->too_large = QString::fromUtf8(praatwiel::ExplainNotMade(view, recognition));
    return result;
  }
  result->made = recognition.made;
  result->log10_probability = recognition.log10_probability;
  result->tree = std::move(recognition.tree);
  if (!recognition.made) {
    QString made =
        praatwiel::DecodeBytes(view.substr(0, std::min(recognition.prefix_length, view.size())), text_encoding);
    // A beginning that ends inside a character keeps only the whole ones.
    while (made.endsWith(QChar::ReplacementCharacter)) made.chop(1);
    result->made_part = made;
    // It quotes the text and the grammar's words, which are in one encoding
    // but where the text has a character that the grammar's lacks.
    const std::string explanation = praatwiel::ExplainNotMade(view, recognition);
    result->explanation = result->encoding == TextEncoding::Utf8
                              ? praatwiel::DecodeBytes(explanation, TextEncoding::Utf8)
                              : praatwiel::DecodeFileText(explanation).text;
  }
  return result;
} catch (const std::exception&) {
  auto failed = std::make_shared<Result>();
  failed->fout = QString::fromUtf8(praatwiel::kOutOfMemory);
  return failed;
}

TOntleedZin::TOntleedZin(QPlainTextEdit* grammar, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      grammar_(grammar),
      quiet_(this, [this] { ExplainNow(); }),
      work_(this, Analyse, [this](std::shared_ptr<const Result> result) { Show(result); }) {
  DressHelperWindow(this, QStringLiteral("OntleedZin"), QStringLiteral("Ontleed zin"));

  auto* layout = new QVBoxLayout(this);
  Sentence = new QLabel(this);
  Sentence->setObjectName(QStringLiteral("Sentence"));
  Sentence->setTextFormat(Qt::RichText);
  Sentence->setWordWrap(true);
  Sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont sentence_font = grammar->font();
  sentence_font.setBold(true);
  Sentence->setFont(sentence_font);
  layout->addWidget(Sentence);
  Chance = new QLabel(this);
  Chance->setObjectName(QStringLiteral("Chance"));
  Chance->setFont(praatwiel::SansSerifFont(true));
  Chance->setWordWrap(true);
  layout->addWidget(Chance);
  Explanation = new QLabel(this);
  Explanation->setObjectName(QStringLiteral("Explanation"));
  Explanation->setTextFormat(Qt::PlainText);
  Explanation->setWordWrap(true);
  Explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Explanation);

  Tree = new QTreeWidget(this);
  Tree->setObjectName(QStringLiteral("Tree"));
  Tree->setHeaderLabels({QStringLiteral("Symbool"), QStringLiteral("Regel"), QStringLiteral("Kans"),
                         QStringLiteral("Woorden")});
  Tree->setRootIsDecorated(true);
  Tree->setUniformRowHeights(true);
  Tree->header()->setStretchLastSection(true);
  praatwiel::SetColour(Tree, QPalette::Base, praatwiel::kYellow);
  Tree->setToolTip(QStringLiteral("Klik op een symbool: de grammatica toont zijn regel."));
  layout->addWidget(Tree, 1);
  // Room below the texts while there is no tree.
  layout->addStretch(0);
  // Long texts wrap in the window's width and never widen it.
  for (QLabel* label : {Sentence, Chance, Explanation}) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  resize(480, 420);

  connect(grammar_->document(), &QTextDocument::contentsChanged, this, &TOntleedZin::GrammarChanged);
  // A click, Enter or a double click on a node.
  connect(Tree, &QTreeWidget::itemClicked, this, [this](const QTreeWidgetItem* item) { GoToRule(item); });
  connect(Tree, &QTreeWidget::itemActivated, this, [this](const QTreeWidgetItem* item) { GoToRule(item); });
}

TOntleedZin::~TOntleedZin() { ClearTree(Tree); }

void TOntleedZin::Explain(const QString& text) {
  text_ = text;
  Sentence->setText(text.toHtmlEscaped());
  Chance->setText(QStringLiteral("Bezig met ontleden…"));
  Explanation->clear();
  ClearTree(Tree);
  ExplainNow();
}

void TOntleedZin::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (work_.Drop()) explain_when_shown_ = true;
}

void TOntleedZin::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (explain_when_shown_) ExplainNow();
}

void TOntleedZin::GrammarChanged() {
  work_.Drop();  // what is under way belongs to a grammar that is gone
  // Its nodes name lines of the grammar as it was.
  Tree->setEnabled(false);
  if (!isVisible()) {
    explain_when_shown_ = !text_.isEmpty();
    return;
  }
  quiet_.Changed(*grammar_);
}

void TOntleedZin::ExplainNow() {
  quiet_.Stop();
  explain_when_shown_ = false;
  Tree->setEnabled(false);
  work_.Submit(Job{praatwiel::EditorFileBytes(grammar_).toStdString(), text_});
}

void TOntleedZin::Show(const std::shared_ptr<const Result>& result) {
  ClearTree(Tree);
  Tree->setEnabled(true);
  Explanation->setVisible(!result->made);
  Tree->setVisible(result->made);
  if (!result->fout.isEmpty()) {
    Sentence->setText(text_.toHtmlEscaped());
    Chance->setText(QStringLiteral("De grammatica heeft een fout; daarom is de zin niet te ontleden."));
    Explanation->setText(result->fout);
  } else if (!result->too_large.isEmpty()) {
    Sentence->setText(text_.toHtmlEscaped());
    Chance->setText(result->too_large);
    Explanation->clear();
  } else if (!result->made) {
    // The part the grammar cannot make in red.
    const QString made = text_.startsWith(result->made_part) ? result->made_part : QString();
    const QString rest = text_.mid(made.size());
    Sentence->setText(made.toHtmlEscaped() +
                      QStringLiteral("<span style=\"color:#c00000; text-decoration:underline\">") +
                      rest.toHtmlEscaped() + QStringLiteral("</span>"));
    Chance->setText(QStringLiteral("Kans: 0. Deze grammatica maakt deze zin niet."));
    Explanation->setText(result->explanation);
  } else {
    Sentence->setText(text_.toHtmlEscaped());
    Chance->setText(QStringLiteral("Kans: ") + QString::fromStdString(praatwiel::ChanceText(result->log10_probability)));
    Explanation->clear();
    if (QTreeWidgetItem* root = TreeOf(result->tree, result->encoding)) Tree->addTopLevelItem(root);
    // Qt lays out the expanded items one level of the stack each: a
    // derivation thousands of levels deep opens its first levels only.
    Tree->expandToDepth(kOpenLevels);
    for (int column = kSymbol; column < kWords; ++column) Tree->resizeColumnToContents(column);
  }
  emit Shown();
}

void TOntleedZin::GoToRule(const QTreeWidgetItem* item) {
  const int line = item->data(kSymbol, Qt::UserRole).toInt();
  if (line < 1) return;
  praatwiel::EditorCaretToLine(grammar_, line - 1);
  grammar_->ensureCursorVisible();
  praatwiel::BringToFront(grammar_->window());
  grammar_->setFocus();
  // The keyboard goes to the editor, but the tree stays in sight for the
  // next click.
  raise();
}
