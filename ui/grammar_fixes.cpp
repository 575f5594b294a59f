/*
 * Puts repairs at the top of the editor's context menu when the clicked line has findings that can
 * be mended. The event filter catches the menu request and calls FixesFor, which matches the
 * editor's findings with the character kinds from GrammarHighlighter::KindsOf to locate what to
 * replace. Each action keeps its block and spans, and edits the text through Replace once
 * triggered. The spans are offsets into the line as it stood when the actions were built, so that
 * line must not change in between.
 */
#include "grammar_fixes.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <vector>

#include "grammar_highlighter.h"
#include "grammar_memo.h"

namespace {

using Kind = GrammarHighlighter::Kind;

// Half-open: `end` is one past the last character, so `end - start` is the length.
struct Span {
  int start;  // in the line
  int end;
};

// The runs of one kind in a line, as the run reads it.
std::vector<Span> SpansOf(const QString& line, int number, Kind kind) {
  const QList<Kind> kinds = GrammarHighlighter::KindsOf(line, number);
  std::vector<Span> spans;
  // For Symbol, "s:[40]np,vp." gives {0,1}, {6,8} and {9,11}: the comma has another kind and so
  // parts the two names.
  for (qsizetype i = 0; i < kinds.size();) {
    if (kinds[i] != kind) {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < kinds.size() && kinds[end] == kind) ++end;
    spans.push_back({static_cast<int>(i), static_cast<int>(end)});
    i = end;
  }
  return spans;
}

// Replaces parts of a block, the last first so that the places before stay
// where they are, as one step of the undo history.
void Replace(QTextBlock block, const std::vector<std::pair<Span, QString>>& parts) {
  QTextCursor cursor(block);
  cursor.beginEditBlock();
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    cursor.setPosition(block.position() + part->first.start);
    // Moving with the anchor kept selects the span, and insertText then replaces the selection.
    cursor.setPosition(block.position() + part->first.end, QTextCursor::KeepAnchor);
    cursor.insertText(part->second);
  }
  cursor.endEditBlock();
}

}  // namespace

GrammarFixes::GrammarFixes(praatwiel::GrammarMemo* editor) : QObject(editor), editor_(editor) {
  editor_->viewport()->installEventFilter(this);
}

QList<QAction*> GrammarFixes::FixesFor(int number, QObject* parent) {
  QList<QAction*> fixes;
  const QTextBlock block = editor_->document()->findBlockByNumber(number);
  if (!block.isValid()) return fixes;
  const QString line = block.text();

  for (const praatwiel::NameFix& fix : editor_->NameFixesOfLine(number + 1)) {
    std::vector<std::pair<Span, QString>> parts;
    for (const Span& span : SpansOf(line, number, Kind::Symbol)) {
      QString name = line.mid(span.start, span.end - span.start);
      name.remove(QLatin1Char(' '));
      // The rule's own symbol is no use of the name.
      if (name == fix.unknown && line.indexOf(QLatin1Char(':')) < span.start) parts.push_back({span, fix.suggested});
    }
    // Without a use after the colon there is nothing to replace, so no action is offered.
    if (parts.empty()) continue;
    auto* action = new QAction(QStringLiteral("Vervang door [%1]").arg(fix.suggested), parent);
    connect(action, &QAction::triggered, this, [block, parts] { Replace(block, parts); });
    fixes << action;
  }

  // The sum is sure only where the check found it wrong and reads the same
  // sum in the line as this does.
  static const QRegularExpression wrong_sum(QStringLiteral("klopt de som der kansen niet: (\\d+)"));
  for (const QString& finding : editor_->FindingTextsOfLine(number + 1)) {
    const QRegularExpressionMatch found = wrong_sum.match(finding);
    if (!found.hasMatch()) continue;
    const std::vector<Span> chances = SpansOf(line, number, Kind::Chance);
    qlonglong sum = 0, last = 0;
    bool digits = !chances.empty();
    for (const Span& chance : chances) {
      QString text = line.mid(chance.start, chance.end - chance.start);
      text.remove(QLatin1Char(' '));
      // Below three characters there is no number between the brackets, as in "[]".
      if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')) || text.size() < 3) digits = false;
      bool number_ok = false;
      last = text.mid(1, text.size() - 2).toLongLong(&number_ok);
      // toLongLong also accepts a sign, so signed chances are turned down separately.
      digits = digits && number_ok && !text.contains(QLatin1Char('-')) && !text.contains(QLatin1Char('+'));
      sum += last;
    }
    bool told_ok = false;
    if (!digits || found.captured(1).toLongLong(&told_ok) != sum || !told_ok) break;
    // Only the last chance changes: [50], [30], [30] add up to 110, the others to 80, so the last
    // becomes [20]. Where the others already exceed 100, no fix is offered.
    const qlonglong wanted = 100 - (sum - last);
    if (wanted < 0) break;
    const Span& chance = chances.back();
    auto* action = new QAction(QStringLiteral("Maak de som 100"), parent);
    const std::vector<std::pair<Span, QString>> parts = {
        {{chance.start, chance.end}, QStringLiteral("[%1]").arg(wanted)}};
    connect(action, &QAction::triggered, this, [block, parts] { Replace(block, parts); });
    fixes << action;
    break;
  }
  return fixes;
}

bool GrammarFixes::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_->viewport() || event->type() != QEvent::ContextMenu) return QObject::eventFilter(watched, event);
  const auto* click = static_cast<QContextMenuEvent*>(event);
  const int number = editor_->cursorForPosition(click->pos()).blockNumber();
  // The caller owns this menu; the fixes are its children and go with it.
  std::unique_ptr<QMenu> menu(editor_->createStandardContextMenu(click->pos()));
  const QList<QAction*> fixes = FixesFor(number, menu.get());
  // The editor then opens its own standard menu.
  if (fixes.isEmpty()) return QObject::eventFilter(watched, event);
  QAction* const first = menu->actions().value(0);
  menu->insertActions(first, fixes);
  menu->insertSeparator(first);
  menu->exec(click->globalPos());
  // Stops the event here, or the editor would open a second menu.
  return true;
}
