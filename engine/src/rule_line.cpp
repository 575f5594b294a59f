#include "praatwiel/rule_line.h"

#include <algorithm>
#include <cstring>

#include "praatwiel/fault.h"
#include "praatwiel/text.h"

namespace praatwiel {

namespace {

// Whether `front` ends at byte `end` of `text`, where that byte is already
// known to be its last.  The byte before the last tells most candidates apart
// without a call.
bool EndsAt(const char* text, std::size_t end, std::string_view front) {
  const std::size_t before = front.size() - 1;
  return before == 0 ||
         (text[end - 1] == front[before - 1] && std::memcmp(text + end - before, front.data(), before) == 0);
}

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

}  // namespace

RuleLineOutcome RuleLineParser::Parse(std::string_view source, std::int32_t number, const Callbacks& callbacks) {
  using Kind = RuleLineOutcome::Kind;
  auto n = [number] { return std::to_string(number); };
  auto fault = [](std::string message, bool to_line, std::string_view rest) {
    return RuleLineOutcome{Kind::Fault, std::move(message), to_line, rest};
  };

  // The texts are cut with full-width counts, so a line longer than 65,535
  // characters is read whole; for shorter lines they give exactly what the
  // 16-bit primitives give.
  if (const std::size_t c = source.find("//"); c != std::string_view::npos) source = source.substr(0, c);
  if (source.empty()) return {Kind::Empty, {}, false, source};

  // In one pass every space goes (removing one can never join others into
  // a new one), a period right after a "*" becomes the "#" of a protected
  // period terminal, and every other period a semicolon.  Pairs "*." cannot
  // overlap, so this is what replacing them from the left gives.
  line_.resize(source.size());
  char* const begin = line_.data();
  char* out = begin;
  char last = 0;
  for (char c : source) {
    if (c == ' ') continue;
    last = c;
    if (c == '.') c = out != begin && out[-1] == '*' ? '#' : ';';
    *out++ = c;
  }
  line_.resize(static_cast<std::size_t>(out - begin));
  if (last != '.') {
    rebuilt_.assign(source);
    std::erase(rebuilt_, ' ');
    return fault("Fout: Punt ontbreekt in regel: \n\r" + rebuilt_ + n() + ": " + ".", false, rebuilt_);
  }

  const std::size_t colon = line_.find(':');
  if (colon == std::string::npos) return fault("Fout in regel " + n() + ": " + "Geen dubbele punt.", false, line_);
  const std::string symbol = line_.substr(0, colon);
  callbacks.symbol(callbacks.sink, symbol);

  // The left side, and then each alternative, is taken from the front of
  // the line, and every occurrence of it is removed.  For a line that
  // starts with the text that is: drop the start, then remove every
  // occurrence from the rest; so the rest is only searched, and rebuilt
  // only when the text stands in it again.
  std::string_view rest = line_;
  auto remove_every = [&](std::string_view front) {
    std::string next = Substitute(rest, front, "", -1);
    rebuilt_.swap(next);
    rest = rebuilt_;
  };
  const std::string_view left_side = std::string_view(line_).substr(0, colon + 1);
  rest.remove_prefix(left_side.size());
  if (Contains(rest, left_side)) remove_every(left_side);

  // The places of the rest's ";" in the text that it lies in, found once
  // (and again after a rebuild).  An alternative ends at the next of them,
  // and it can only stand again in the rest where a later one is.
  const char* base = nullptr;
  std::size_t next_end = 0;
  auto find_ends = [&] {
    base = rest.data();
    next_end = 0;
    semicolons_.clear();
    for (std::size_t p = 0; (p = rest.find(';', p)) != std::string_view::npos; ++p) semicolons_.push_back(p);
  };
  auto stands_again = [&](std::string_view front) {
    const auto from = static_cast<std::size_t>(rest.data() - base) + front.size() - 1;
    for (std::size_t e = next_end; e < semicolons_.size(); ++e) {
      if (semicolons_[e] >= from && EndsAt(base, semicolons_[e], front)) return true;
    }
    return false;
  };
  find_ends();
  std::int64_t sum = 0;
  while (next_end < semicolons_.size()) {
    const std::size_t semicolon = semicolons_[next_end] - static_cast<std::size_t>(rest.data() - base);
    const std::string_view alternative = rest.substr(0, semicolon + 1);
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
      return fault("Fout in kansnotatie in regel " + n() + "\n\r [" + symbol + " : " + std::string(alternative) + "]",
                   true, rest);
    }
    try {
      sum += StrToInt32(chance);
    } catch (const PlatformFault& conversion) {
      // The fault ends the run; the list keeps the line as far as it was changed.
      return {Kind::NoInteger, conversion.what(), false, rest};
    }
    // The body follows the "]"; the alternative's only ";" is its last
    // character, and it goes.
    callbacks.alternative(callbacks.sink, sum, alternative.substr(close, alternative.size() - close - 1));
    rest.remove_prefix(alternative.size());
    ++next_end;
    if (stands_again(alternative)) {
      remove_every(alternative);
      find_ends();
    }
  }
  if (sum != 100) {
    return fault("In regel " + n() + " [" + symbol + "] klopt de som der kansen niet: " + std::to_string(sum) +
                     ".\n\rOf ontbreekt er een puntkomma?",
                 true, rest);
  }
  return {Kind::Rule, {}, false, rest};
}

}  // namespace praatwiel
