#include "grammar_fixes.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editor_line.h"
#include "grammar_memo.h"

namespace {

using praatwiel::LinePart;

// Half-open: `end` is one past the last character, so `end - start` is the length.
struct Span {
  int start;  // in the line
  int end;
};

// The names of the lists in a line as the run reads them, each one run of
// parts, its spaces included.
std::vector<Span> NamesOf(const QList<LinePart>& parts) {
  std::vector<Span> names;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts[i] != LinePart::Name) continue;
    if (i > 0 && parts[i - 1] == LinePart::Name) {
      names.back().end = static_cast<int>(i + 1);
    } else {
      names.push_back({static_cast<int>(i), static_cast<int>(i + 1)});
    }
  }
  return names;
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

// The last chance the run reads, changed so that the chances add up to 100;
// none where that is not sure: the line must read as the check read it (its
// chances adding up to `sum`), the chance's text must hold nothing but the
// chance, and the line so changed must read as a rule.
std::optional<std::pair<Span, QString>> SumFix(const QString& line, int number, qint64 sum) {
  const praatwiel::EditorLine read = praatwiel::ReadEditorLine(line, number);
  if (read.chances.isEmpty() || read.sum != sum) return std::nullopt;
  const praatwiel::EditorLine::Chance& last = read.chances.back();
  const qint64 wanted = 100 - (sum - last.value);
  if (wanted < 0) return std::nullopt;
  for (int i = last.begin; i < last.end; ++i) {
    if (read.parts[i] != LinePart::Chance) return std::nullopt;
  }
  const QString chance = QStringLiteral("[%1]").arg(wanted);
  QString fixed = line;
  fixed.replace(last.begin, last.end - last.begin, chance);
  if (!praatwiel::ReadEditorLine(fixed, number).rule) return std::nullopt;
  return std::pair{Span{last.begin, last.end}, chance};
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

  const QList<praatwiel::NameFix> name_fixes = editor_->NameFixesOfLine(number + 1);
  if (!name_fixes.isEmpty()) {
    const std::vector<Span> names = NamesOf(praatwiel::ReadEditorLine(line, number).parts);
    for (const praatwiel::NameFix& fix : name_fixes) {
      std::vector<std::pair<Span, QString>> parts;
      for (const Span& span : names) {
        if (line.mid(span.start, span.end - span.start).remove(QLatin1Char(' ')) == fix.unknown) {
          parts.push_back({span, fix.suggested});
        }
      }
      if (parts.empty()) continue;
      auto* action = new QAction(QStringLiteral("Vervang door [%1]").arg(fix.suggested), parent);
      connect(action, &QAction::triggered, this, [block, parts] { Replace(block, parts); });
      fixes << action;
    }
  }

  if (const std::optional<qint64> sum = editor_->ChanceSumOfLine(number + 1)) {
    if (const auto fix = SumFix(line, number, *sum)) {
      auto* action = new QAction(QStringLiteral("Maak de som 100"), parent);
      connect(action, &QAction::triggered, this, [block, parts = std::vector{*fix}] { Replace(block, parts); });
      fixes << action;
    }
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
