#include "praatwiel/line_parts.h"

#include <algorithm>
#include <limits>

#include "reading/rule_line.h"

namespace praatwiel {

namespace {

// A line without its period is read with ";." after it, before its comment:
// the ";" ends the last alternative (also one that ends in "*", which a
// period would join to it), and the period is the line's own.
std::string WithPeriod(std::string_view line, std::size_t comment) {
  std::string mended(line.substr(0, comment));
  mended += ";.";
  return mended;
}

// Marks what the traced parse tells, as it tells it: the left side, then for
// each alternative its chance as the run takes it before it is tested, and
// its body and end once it is read.  The spaces inside a symbol, a chance, a
// name or a word are marked as that: the run drops them, and reads on.
class Marker {
 public:
  // Places at `limit` or past it are the period that a line without one is
  // read with.
  Marker(std::string_view line, LineParts& parts, std::size_t limit) : line_(line), parts_(parts), limit_(limit) {}

  void Places(std::string_view text, const std::uint32_t* places) {
    text_ = text;
    places_ = places;
    if (!symbol_told_) {
      MarkRun(0, text.size() - 1, LinePart::Symbol);
      Mark(text.size() - 1, LinePart::Colon);
      return;
    }
    // The chance text is what lies between the first "[" and the first "]";
    // without a "[" from the start, and without a "]" after the "[" to the
    // end, as the parse takes it.
    open_ = text.find('[');
    close_ = text.find(']');
    const bool closed = close_ != std::string_view::npos && (open_ == std::string_view::npos || close_ > open_);
    MarkRun(open_ == std::string_view::npos ? 0 : open_, closed ? close_ + 1 : text.size(), LinePart::Chance);
  }

  void Symbol(std::string_view) { symbol_told_ = true; }

  void Alternative(std::int64_t cumulative, std::string_view body) {
    // The body is what follows the "]", up to the ";" at the end: text, or
    // names between commas.
    const std::size_t end = text_.size() - 1;
    if (!body.empty() && body.front() == '*') {
      MarkRun(close_ + 1, end, LinePart::Word);
    } else {
      for (std::size_t from = close_ + 1;; ++from) {
        const std::size_t comma = std::min(text_.find(',', from), end);
        MarkRun(from, comma, LinePart::Name);
        if (comma == end) break;
        Mark(comma, LinePart::Comma);
        from = comma;
      }
    }
    Mark(end, LinePart::End);
    const std::size_t begin = open_ == std::string_view::npos ? 0 : open_;
    parts_.chances.push_back({places_[begin], places_[close_] + std::size_t{1}, cumulative - parts_.sum});
    parts_.sum = cumulative;
  }

 private:
  void Mark(std::size_t i, LinePart part) {
    if (places_[i] < limit_) parts_.parts[places_[i]] = part;
  }
  // Bytes [from, to) of the text told, and the spaces of the line between
  // two of them where nothing else stands between.
  void MarkRun(std::size_t from, std::size_t to, LinePart part) {
    for (std::size_t i = from; i < to; ++i) {
      Mark(i, part);
      if (i == from || places_[i] >= limit_) continue;
      const std::size_t after = places_[i - 1] + std::size_t{1};
      if (line_.substr(after, places_[i] - after).find_first_not_of(' ') != std::string_view::npos) continue;
      std::fill(parts_.parts.begin() + static_cast<std::ptrdiff_t>(after),
                parts_.parts.begin() + static_cast<std::ptrdiff_t>(places_[i]), part);
    }
  }

  std::string_view line_;
  LineParts& parts_;
  std::size_t limit_;
  bool symbol_told_ = false;
  std::string_view text_;
  const std::uint32_t* places_ = nullptr;
  std::size_t open_ = 0, close_ = 0;
};

struct SymbolOnly {
  std::optional<std::string> symbol;
  void Symbol(std::string_view text) { symbol.emplace(text); }
  void Alternative(std::int64_t, std::string_view) {}
};

}  // namespace

LineParts PartsOfLine(std::string_view line, std::int32_t number) {
  LineParts parts;
  parts.parts.assign(line.size(), number == 1 ? LinePart::ModeLine : LinePart::Passed);
  // The places of a traced parse are 32 bits; no editor holds a longer line.
  if (number == 1 || line.size() >= std::numeric_limits<std::uint32_t>::max()) return parts;

  RuleLineParser parser;
  Marker marker(line, parts, line.size());
  const RuleLineOutcome outcome = parser.ParseTraced(line, number, marker);
  const std::size_t comment = std::min(outcome.comment, line.size());
  std::fill(parts.parts.begin() + static_cast<std::ptrdiff_t>(comment), parts.parts.end(), LinePart::Comment);
  parts.rule = outcome.kind == RuleLineOutcome::Kind::Rule;
  if (outcome.fault == RuleLineOutcome::Fault::Period) {
    Marker mended(line, parts, comment);
    parser.ParseTraced(WithPeriod(line, comment), number, mended);
  }
  return parts;
}

std::optional<std::string> SymbolOfLine(std::string_view line, std::int32_t number) {
  if (number == 1) return std::nullopt;
  RuleLineParser parser;
  SymbolOnly sink;
  const RuleLineOutcome outcome = parser.ParseSymbol(line, number, sink);
  if (outcome.fault == RuleLineOutcome::Fault::Period) {
    parser.ParseSymbol(WithPeriod(line, std::min(outcome.comment, line.size())), number, sink);
  }
  return sink.symbol;
}

}  // namespace praatwiel
