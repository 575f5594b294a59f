#include "rule_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "long_line.h"
#include "praatwiel/fault.h"
#include "praatwiel/text.h"

namespace praatwiel {

namespace {

// Whether `front` stands in `text`.  Searched by its last byte, which in a
// rule line is a ";" or ":" and so rare, where the first byte, a "[", starts
// every alternative.
bool Contains(std::string_view text, std::string_view front) {
  if (front.empty()) return true;
  for (std::size_t from = front.size() - 1; from < text.size();) {
    const void* hit = std::memchr(text.data() + from, front.back(), text.size() - from);
    if (hit == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (EndsAt(text.data(), end, front)) return true;
    from = end + 1;
  }
  return false;
}

// The line as the parse reads it, written to `out`, which may be the line's
// own first byte: in one pass every space goes (removing one can never join
// others into a new one), a period right after a "*" becomes the "#" of a
// protected period terminal, and every other period a semicolon.  Pairs
// "*." cannot overlap, so this is what replacing them from the left gives.
// The text only ever gets shorter, so each byte is written at or before
// where it was read.  Returns the end of what it wrote.
char* Normalise(std::string_view source, char* const begin) {
  char* out = begin;
  const char* const from = source.data();
  const std::size_t size = source.size();
  for (std::size_t i = 0; i < size; ++i) {
    char c = from[i];
    if (c == ' ') {
      // A run of spaces is passed over eight at a time.
      std::uint64_t eight;
      while (i + 8 < size && (std::memcpy(&eight, from + i + 1, 8), eight == 0x2020202020202020ULL)) i += 8;
      continue;
    }
    if (c == '.') c = out != begin && out[-1] == '*' ? '#' : ';';
    *out++ = c;
  }
  return out;
}

// A line of few alternatives is read in place: the search of the rest for a
// repeat costs less than the hashing would.
class ShortLine {
 public:
  ShortLine(std::string_view rest, std::string& rebuilt, std::vector<std::size_t>& semicolons)
      : rest_(rest), rebuilt_(rebuilt), semicolons_(semicolons) {
    FindEnds();
  }

  bool Done() const { return next_end_ == semicolons_.size(); }

  std::string_view Alternative() const {
    const std::size_t semicolon = semicolons_[next_end_] - static_cast<std::size_t>(rest_.data() - base_);
    return rest_.substr(0, semicolon + 1);
  }

  void RemoveFirst() {
    const std::string_view alternative = Alternative();
    rest_.remove_prefix(alternative.size());
    ++next_end_;
    if (StandsAgain(alternative)) {
      std::string next = Substitute(rest_, alternative, "", -1);
      rebuilt_.swap(next);
      rest_ = rebuilt_;
      FindEnds();
    }
  }

  std::string_view Rest() const { return rest_; }

 private:
  // The places of the rest's ";" in the text that it lies in, found once
  // (and again after a rebuild).  An alternative ends at the next of them,
  // and it can only stand again in the rest where a later one is.
  void FindEnds() {
    base_ = rest_.data();
    next_end_ = 0;
    semicolons_.clear();
    for (std::size_t p = 0; (p = rest_.find(';', p)) != std::string_view::npos; ++p) semicolons_.push_back(p);
  }
  bool StandsAgain(std::string_view front) const {
    const auto from = static_cast<std::size_t>(rest_.data() - base_) + front.size() - 1;
    for (std::size_t e = next_end_; e < semicolons_.size(); ++e) {
      if (semicolons_[e] >= from && EndsAt(base_, semicolons_[e], front)) return true;
    }
    return false;
  }

  std::string_view rest_;
  std::string& rebuilt_;
  std::vector<std::size_t>& semicolons_;
  const char* base_ = nullptr;
  std::size_t next_end_ = 0;
};

}  // namespace

char* RuleLineParser::Room(std::size_t size) {
  // Not cleared first: of a long line of spaces only what is written takes
  // memory.
  if (room_size_ < size) {
    room_.reset();
    room_.reset(new char[size]);
    room_size_ = size;
  }
  return room_.get();
}

RuleLineOutcome RuleLineParser::Parse(std::string_view source, char* writable, std::int32_t number,
                                      const Callbacks& callbacks) {
  RuleLineOutcome outcome = ParseLine(source, writable, number, callbacks);
  if (keep_lines_) outcome.line = line_;
  return outcome;
}

RuleLineOutcome RuleLineParser::ParseLine(std::string_view source, char* writable, std::int32_t number,
                                          const Callbacks& callbacks) {
  using Kind = RuleLineOutcome::Kind;
  auto n = [number] { return std::to_string(number); };
  using Fault = RuleLineOutcome::Fault;
  auto fault = [](Fault what, std::string message, bool to_line, std::string_view rest) {
    return RuleLineOutcome{Kind::Fault, std::move(message), to_line, rest, what, {}, {}, {}};
  };

  // Everything from the first "//" on is a comment.  A line without one
  // stays whole at any length, also past the 65,535 characters that a 16-bit
  // count could reach.
  if (const std::size_t c = source.find("//"); c != std::string_view::npos) source = source.substr(0, c);
  if (keep_lines_) line_.clear();
  if (source.empty()) return {Kind::Empty, {}, false, source, Fault::None, {}, {}, {}};

  // The period is looked for first, so that a line without one, however
  // long, is only copied where spaces must go.
  if (const std::size_t end = source.find_last_not_of(' '); end == std::string_view::npos || source[end] != '.') {
    if (keep_lines_) {
      char* const room = Room(source.size());
      line_.assign(room, Normalise(source, room));
    }
    std::string_view rest = source;
    if (source.find(' ') != std::string_view::npos) {
      if (writable != nullptr) {
        const std::size_t kept = static_cast<std::size_t>(std::remove(writable, writable + source.size(), ' ') - writable);
        rest = source.substr(0, kept);
      } else {
        rebuilt_.clear();
        for (std::size_t at = 0; at < source.size();) {
          const std::size_t space = std::min(source.find(' ', at), source.size());
          rebuilt_.append(source, at, space - at);
          at = space + 1;
        }
        rest = rebuilt_;
      }
    }
    return fault(Fault::Period, "Fout: Punt ontbreekt in regel: \n\r" + MessageQuote(rest) + n() + ": " + ".", false,
                 rest);
  }

  // The line as the parse reads it; a line that may be written over is its
  // own room.
  char* const begin = writable != nullptr ? writable : Room(source.size());
  const std::string_view line(begin, static_cast<std::size_t>(Normalise(source, begin) - begin));
  if (keep_lines_) line_.assign(line);

  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    return fault(Fault::Colon, "Fout in regel " + n() + ": " + "Geen dubbele punt.", false, line);
  }
  const std::string symbol(line.substr(0, colon));
  callbacks.symbol(callbacks.sink, symbol);

  // The left side, and then each alternative, is taken from the front of
  // the line, and every occurrence of it is removed.  For a line that
  // starts with the text that is: drop the start, then remove every
  // occurrence from the rest; so the rest is only searched, and rebuilt
  // only when the text stands in it again.
  std::string_view rest = line;
  auto remove_every = [&](std::string_view front) {
    std::string next = Substitute(rest, front, "", -1);
    rebuilt_.swap(next);
    rest = rebuilt_;
  };
  const std::string_view left_side = line.substr(0, colon + 1);
  rest.remove_prefix(left_side.size());
  if (Contains(rest, left_side)) remove_every(left_side);

  std::int64_t sum = 0;
  auto read = [&](auto& line, auto&& rest_of_line) -> RuleLineOutcome {
    while (!line.Done()) {
      const std::string_view alternative = line.Alternative();
      // Places counted from 1, 0 when absent.
      auto place = [&](char c) {
        const auto at = std::find(alternative.begin(), alternative.end(), c);
        return at == alternative.end() ? 0 : static_cast<std::size_t>(at - alternative.begin()) + 1;
      };
      const std::size_t open = place('[');
      const std::size_t close = place(']');
      // No "]", or one before the "[", makes the count negative: the chance
      // text then runs to the end of the alternative and holds its ";".
      const std::int64_t count = static_cast<std::int64_t>(close) - static_cast<std::int64_t>(open) - 1;
      const std::string_view after_open = alternative.substr(open);
      const std::string_view chance = count < 0 ? after_open : after_open.substr(0, static_cast<std::size_t>(count));
      if (!AllDigits(chance)) {
        // Copied before the rest is asked for, which may write over them.
        std::string taken(alternative), chance_text(chance);
        RuleLineOutcome outcome = fault(Fault::Chance,
                                        "Fout in kansnotatie in regel " + n() + "\n\r [" + MessageQuote(symbol) +
                                            " : " + MessageQuote(taken) + "]",
                                        true, rest_of_line());
        outcome.alternative = std::move(taken);
        outcome.chance = std::move(chance_text);
        return outcome;
      }
      try {
        sum += StrToInt32(chance);
      } catch (const PlatformFault& conversion) {
        // The fault ends the run; the list keeps the line as far as it was
        // changed.  A long chance is quoted short, as a line is.
        std::string message = chance.size() <= kMessageQuoteLength
                                  ? std::string(conversion.what())
                                  : "'" + MessageQuote(chance) + "' is not a valid integer value";
        std::string taken(alternative), chance_text(chance);
        return {Kind::NoInteger, std::move(message), false, rest_of_line(), Fault::None, std::move(taken),
                std::move(chance_text), {}};
      }
      // The body follows the "]"; the alternative's only ";" is its last
      // character, and it goes.
      callbacks.alternative(callbacks.sink, sum, alternative.substr(close, alternative.size() - close - 1));
      line.RemoveFirst();
    }
    if (sum != 100) {
      return fault(Fault::Sum, "In regel " + n() + " [" + MessageQuote(symbol) + "] klopt de som der kansen niet: " +
                       std::to_string(sum) + ".\n\rOf ontbreekt er een puntkomma?",
                   true, rest_of_line());
    }
    return {Kind::Rule, {}, false, rest_of_line(), Fault::None, {}, {}, {}};
  };

  std::size_t semicolons = 0;
  for (std::size_t p = 0; semicolons <= kLongLine && (p = NextSemicolon(rest, p)) < rest.size(); ++p) ++semicolons;
  if (semicolons > kLongLine && rest.size() < std::numeric_limits<std::uint32_t>::max()) {
    // A line read where it lies gives back what is read of it: the rest of
    // a line that the left side was taken from lies in room of the parser's.
    const bool in_place = writable != nullptr && rest.data() == begin + colon + 1;
    // The rest lies in the line, the parser's room or its rebuilt line:
    // memory of the parse's own, which a join may write over.
    LongLine line(const_cast<char*>(rest.data()), rest.size(), in_place);
    return read(line, [&] {
      line.Rest(kept_);
      return std::string_view(kept_);
    });
  }
  ShortLine short_line(rest, rebuilt_, semicolons_);
  return read(short_line, [&] { return short_line.Rest(); });
}

}  // namespace praatwiel
