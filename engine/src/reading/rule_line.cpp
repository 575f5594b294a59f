#include "reading/rule_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "reading/kmp_matcher.h"
#include "reading/long_line.h"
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
// where it was read.  With `places`, the place in the source of each byte
// written goes there too.  Returns the end of what it wrote.
template <bool kTraced>
char* Normalise(std::string_view source, char* const begin, std::uint32_t* places) {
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
    if constexpr (kTraced) places[out - begin] = static_cast<std::uint32_t>(i);
    *out++ = c;
  }
  return out;
}

// Removes every occurrence of `front` (not empty) from text[0, size), the
// leftmost first and the search starting again at the start after each, as
// Substitute(text, front, "", -1) does; so what a removal joins can be an
// occurrence again.  In place: the bytes kept move towards the start, and
// with `places` their places move alike.  `fail` is room for the search's
// table.  Returns the new size.
std::size_t RemoveEvery(char* text, std::size_t size, std::uint32_t* places, std::string_view front,
                        std::vector<std::uint32_t>& fail) {
  const std::string_view all(text, size);
  std::size_t next = all.find(front);
  if (next == std::string_view::npos) return size;
  // k: how much of `front` the end of the text kept so far matches.
  const KmpMatcher matcher(front, fail);
  const std::size_t m = front.size();
  std::size_t kept = 0, read = 0, k = 0;
  auto keep = [&](std::size_t from, std::size_t count) {
    std::memmove(text + kept, text + from, count);
    if (places != nullptr) std::memmove(places + kept, places + from, count * sizeof *places);
    kept += count;
  };
  auto after_removal = [&] { k = matcher.Ending(std::string_view(text, kept)); };
  for (;;) {
    if (k == 0) {
      // No occurrence can begin in what is kept: the next one is the next
      // in the bytes not yet read, which are as they were.
      if (next != std::string_view::npos && next < read) next = all.find(front, read);
      if (next == std::string_view::npos) break;
      keep(read, next - read);
      read = next + m;
      after_removal();
      continue;
    }
    if (read == size) break;
    keep(read, 1);
    k = matcher.Step(k, text[read++]);
    if (k == m) {
      kept -= m;
      after_removal();
    }
  }
  keep(read, size - read);
  return kept;
}

// A line of few alternatives is read in place: the search of the rest for a
// repeat costs less than the hashing would.
class ShortLine {
 public:
  // `rest` lies in memory of the parse's own; `places`, when traced, beside it.
  ShortLine(std::string_view rest, std::uint32_t* places, std::vector<std::size_t>& semicolons,
            std::vector<std::uint32_t>& fail)
      : rest_(rest), places_(places), semicolons_(semicolons), fail_(fail) {
    FindEnds();
  }

  bool Done() const { return next_end_ == semicolons_.size(); }

  std::string_view Alternative() const {
    const std::size_t semicolon = semicolons_[next_end_] - static_cast<std::size_t>(rest_.data() - base_);
    return rest_.substr(0, semicolon + 1);
  }
  const std::uint32_t* AlternativePlaces() const { return places_; }

  void RemoveFirst() {
    const std::string_view alternative = Alternative();
    rest_.remove_prefix(alternative.size());
    if (places_ != nullptr) places_ += alternative.size();
    ++next_end_;
    if (StandsAgain(alternative)) {
      // The alternative lies before the rest, which the removal never passes.
      rest_ = rest_.substr(0, RemoveEvery(const_cast<char*>(rest_.data()), rest_.size(), places_, alternative, fail_));
      FindEnds();
    }
  }

  std::string_view Rest() const { return rest_; }

 private:
  // The places of the rest's ";" in the text that it lies in, found once
  // (and again after a removal).  An alternative ends at the next of them,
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
  std::uint32_t* places_;
  std::vector<std::size_t>& semicolons_;
  std::vector<std::uint32_t>& fail_;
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
  using Fault = RuleLineOutcome::Fault;
  auto n = [number] { return std::to_string(number); };
  std::size_t comment = std::string_view::npos;
  auto outcome = [&comment](Kind kind, std::string message, bool to_line, std::string_view rest,
                            Fault what = Fault::None) {
    RuleLineOutcome made;
    made.kind = kind;
    made.message = std::move(message);
    made.to_line = to_line;
    made.rest = rest;
    made.fault = what;
    made.comment = comment;
    return made;
  };
  auto fault = [&outcome](Fault what, std::string message, bool to_line, std::string_view rest) {
    return outcome(Kind::Fault, std::move(message), to_line, rest, what);
  };
  const bool traced = callbacks.places != nullptr;

  // Everything from the first "//" on is a comment; a line without one
  // stays whole, however long.
  if (comment = source.find("//"); comment != std::string_view::npos) source = source.substr(0, comment);
  if (keep_lines_) line_.clear();
  if (source.empty()) return outcome(Kind::Empty, {}, false, source);

  // The period is looked for first, so that a line without one, however
  // long, is only copied where spaces must go.
  if (const std::size_t end = source.find_last_not_of(' '); end == std::string_view::npos || source[end] != '.') {
    if (keep_lines_) {
      char* const room = Room(source.size());
      line_.assign(room, Normalise<false>(source, room, nullptr));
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
  std::uint32_t* places = nullptr;
  if (traced) {
    if (room_places_.size() < source.size()) room_places_.resize(source.size());
    places = room_places_.data();
  }
  const std::string_view line(begin, static_cast<std::size_t>((traced ? Normalise<true>(source, begin, places)
                                                                      : Normalise<false>(source, begin, nullptr)) -
                                                             begin));
  if (keep_lines_) line_.assign(line);

  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    return fault(Fault::Colon, "Fout in regel " + n() + ": " + "Geen dubbele punt.", false, line);
  }
  const std::string_view left_side = line.substr(0, colon + 1);
  if (traced) callbacks.places(callbacks.sink, left_side, places);
  const std::string symbol(line.substr(0, colon));
  callbacks.symbol(callbacks.sink, symbol);
  if (callbacks.symbol_only) return outcome(Kind::Rule, {}, false, {});

  // The left side, and then each alternative, is taken from the front of
  // the line, and every occurrence of it is removed from the rest; so the
  // rest is only searched, and written anew only when the text stands in it
  // again.
  char* const after_left_side = begin + colon + 1;
  std::uint32_t* const rest_places = traced ? places + colon + 1 : nullptr;
  std::string_view rest(after_left_side, line.size() - left_side.size());
  if (Contains(rest, left_side)) {
    rest = rest.substr(0, RemoveEvery(after_left_side, rest.size(), rest_places, left_side, fail_));
  }

  std::int64_t sum = 0;
  auto read = [&](auto& line, auto&& rest_of_line) -> RuleLineOutcome {
    while (!line.Done()) {
      const std::string_view alternative = line.Alternative();
      if (traced) callbacks.places(callbacks.sink, alternative, line.AlternativePlaces());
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
        RuleLineOutcome made = fault(Fault::Chance,
                                     "Fout in kansnotatie in regel " + n() + "\n\r [" + MessageQuote(symbol) + " : " +
                                         MessageQuote(taken) + "]",
                                     true, rest_of_line());
        made.alternative = std::move(taken);
        made.chance = std::move(chance_text);
        return made;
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
        RuleLineOutcome made = outcome(Kind::NoInteger, std::move(message), false, rest_of_line());
        made.alternative = std::move(taken);
        made.chance = std::move(chance_text);
        return made;
      }
      // The body follows the "]"; the alternative's only ";" is its last
      // character, and it goes.
      callbacks.alternative(callbacks.sink, sum, alternative.substr(close, alternative.size() - close - 1));
      line.RemoveFirst();
    }
    if (sum != 100) {
      RuleLineOutcome made =
          fault(Fault::Sum, "In regel " + n() + " [" + MessageQuote(symbol) + "] klopt de som der kansen niet: " +
                                std::to_string(sum) + ".\n\rOf ontbreekt er een puntkomma?",
                true, rest_of_line());
      made.sum = sum;
      return made;
    }
    return outcome(Kind::Rule, {}, false, rest_of_line());
  };

  std::size_t semicolons = 0;
  for (std::size_t p = 0; semicolons <= kLongLine && (p = NextSemicolon(rest, p)) < rest.size(); ++p) ++semicolons;
  if (semicolons > kLongLine && rest.size() < std::numeric_limits<std::uint32_t>::max()) {
    // The rest lies in the line or the parser's room: memory of the parse's
    // own, which a join may write over.  A line read where it lies gives
    // back what is read of it.
    LongLine line(after_left_side, rest.size(), writable != nullptr, rest_places);
    return read(line, [&] {
      line.Rest(kept_);
      return std::string_view(kept_);
    });
  }
  ShortLine short_line(rest, rest_places, semicolons_, fail_);
  return read(short_line, [&] { return short_line.Rest(); });
}

}  // namespace praatwiel
