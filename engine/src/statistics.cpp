#include "praatwiel/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "big_count.h"
#include "components.h"
#include "dense_lu.h"
#include "grammar_model.h"
#include "praatwiel/text.h"
#include "sentence.h"

namespace praatwiel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Making every derivation costs about its choices and its text's bytes,
// twice over; past these the sentences are not counted but searched.
constexpr double kMostEnumeratedChoices = 1e9;
constexpr double kMostEnumeratedBytes = 1e9;

// The best-first search stops after so many partial derivations taken from
// its queue, or so many made, or so many steps spent writing out finished
// sentences: a grammar whose sentences never end stops it as well as one
// with more derivations than can be looked at.
constexpr std::size_t kMostSearchPops = 10'000;
constexpr std::size_t kMostSearchNodes = 200'000;
constexpr std::size_t kMostSearchSteps = 20'000'000;

// The lengths' spread keeps a chance per symbol per length: past these it
// stops at the length it has reached.
constexpr double kMostLengthValues = 3e7;
constexpr double kMostLengthWork = 3e9;
// Lengths are worked out this many at a time.
constexpr std::int64_t kLengthBlock = 8;
// A cycle of single-symbol alternatives is solved as one dense system.
constexpr std::size_t kMostCycleSize = 2'000;

constexpr std::size_t kTop = 10;

// ---------------------------------------------------------------------------
// The part of the grammar that a run can reach with chances above 0, its
// symbols numbered from 0, the start.  Every symbol in it has a rule whose
// choices can end (the check has no fout), so each has at least one
// alternative here.

// c / 100 for every chance c in percent, looked up instead of divided.
constexpr auto kChances = [] {
  std::array<double, 101> chances{};
  for (int c = 0; c <= 100; ++c) chances[static_cast<std::size_t>(c)] = c / 100.0;
  return chances;
}();

struct Grammar {
  // Small, since a large grammar has a great many.
  struct Alternative {
    std::string_view text;             // a terminal's text without its commas
    std::uint32_t first = 0, end = 0;   // its symbols in `kids`
    std::uint32_t owner = 0;
    std::uint8_t percent = 0;  // c: it is chosen with chance c / 100
    bool terminal = false;
    double Chance() const { return kChances[percent]; }
    std::string_view Text() const { return text; }
    std::uint32_t Size() const { return end - first; }
  };
  // Per symbol, and one past the last: a symbol's lists of symbols come
  // first, up to its `lists_end`, then its terminals.
  std::vector<std::uint32_t> alternatives_begin, lists_end;
  std::vector<Alternative> alternatives;
  // A symbol's terminals together, which is all that most passes need of them.
  struct Terminals {
    double chance = 0;
    std::uint32_t count = 0;
    std::uint8_t best = 0;  // the largest chance in percent
  };
  std::vector<Terminals> terminals;
  std::vector<std::uint32_t> kids;
  // Each symbol's kids lie together in `kids`: its edges, from here.
  std::vector<std::uint32_t> kids_begin;
  bool sentence_mode = false;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(alternatives_begin.size() - 1); }
};

Grammar Reachable(const GrammarModel& model) {
  Grammar g;
  g.sentence_mode = model.sentence_mode;
  std::vector<std::uint32_t> number(model.rule_of.size(), kNone);
  std::vector<std::uint32_t> symbols{model.start};
  number[model.start] = 0;
  std::size_t alternatives = 0;
  for (const GrammarModel::Rule& rule : model.rules) alternatives += rule.alternatives.size();
  g.alternatives.reserve(alternatives);
  g.kids.reserve(alternatives);
  g.alternatives_begin.reserve(model.rules.size() + 1);
  g.kids_begin.reserve(model.rules.size() + 1);
  symbols.reserve(model.rules.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    g.alternatives_begin.push_back(static_cast<std::uint32_t>(g.alternatives.size()));
    g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
    Grammar::Terminals& terminals = g.terminals.emplace_back();
    const GrammarModel::Rule* rule = model.RuleOf(symbols[i]);
    if (rule == nullptr) {
      g.lists_end.push_back(static_cast<std::uint32_t>(g.alternatives.size()));
      continue;
    }
    for (const GrammarModel::Alternative& a : rule->alternatives) {
      if (a.chance <= 0 || a.terminal) continue;
      Grammar::Alternative alternative;
      alternative.percent = static_cast<std::uint8_t>(a.chance);
      alternative.terminal = a.terminal;
      alternative.text = model.Text(a);
      alternative.owner = static_cast<std::uint32_t>(i);
      alternative.first = static_cast<std::uint32_t>(g.kids.size());
      for (const std::uint32_t symbol : model.Symbols(a)) {
        if (number[symbol] == kNone) {
          number[symbol] = static_cast<std::uint32_t>(symbols.size());
          symbols.push_back(symbol);
        }
        g.kids.push_back(number[symbol]);
      }
      alternative.end = static_cast<std::uint32_t>(g.kids.size());
      g.alternatives.push_back(alternative);
    }
    g.lists_end.push_back(static_cast<std::uint32_t>(g.alternatives.size()));
    for (const GrammarModel::Alternative& a : rule->alternatives) {
      if (a.chance <= 0 || !a.terminal) continue;
      Grammar::Alternative alternative;
      alternative.percent = static_cast<std::uint8_t>(a.chance);
      alternative.terminal = true;
      alternative.text = model.Text(a);
      alternative.owner = static_cast<std::uint32_t>(i);
      alternative.first = alternative.end = static_cast<std::uint32_t>(g.kids.size());
      g.alternatives.push_back(alternative);
      terminals.chance += alternative.Chance();
      ++terminals.count;
      terminals.best = std::max(terminals.best, alternative.percent);
    }
  }
  g.alternatives_begin.push_back(static_cast<std::uint32_t>(g.alternatives.size()));
  g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
  return g;
}

// ---------------------------------------------------------------------------
// Derivations

// Per symbol its count of derivations, or none when it has more than
// kMostDerivationDigits digits.  Only for a grammar without recursion, whose
// parts are single symbols, children first.
std::optional<BigCount> CountDerivations(const Grammar& g, const Components& parts) {
  std::vector<std::optional<BigCount>> count(g.Size());
  for (const std::uint32_t s : parts.members) {
    bool large = false;
    for (std::uint32_t k = g.kids_begin[s]; k < g.kids_begin[s + 1]; ++k) large = large || !count[g.kids[k]];
    if (large) continue;
    BigCount total(g.terminals[s].count);
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s] && !large; ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      BigCount product(1);
      for (std::uint32_t k = alternative.first; k < alternative.end && !large; ++k) {
        const std::optional<BigCount>& factor = count[g.kids[k]];
        // A product of numbers of d and e digits has at least d + e - 1.
        large = !factor || product.Digits() + factor->Digits() - 1 > kMostDerivationDigits;
        if (!large) product = product.Times(*factor);
      }
      total.Add(product);
      large = large || total.Digits() > kMostDerivationDigits;
    }
    // Every count is at least 1, so one too large makes its users too large.
    if (!large) count[s] = std::move(total);
  }
  return std::move(count[0]);
}

// ---------------------------------------------------------------------------
// Sentences

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t TextHash(std::string_view text) {
  std::uint64_t hash = Mix(0x9E3779B97F4A7C15ULL ^ text.size());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    hash = Mix(hash ^ word) + 0x9E3779B97F4A7C15ULL;
  }
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + i, text.size() - i);
  return Mix(hash ^ word);
}

// Makes every derivation, depth first as the run expands, and gives each
// expanded text with its chance.  The symbols still to expand are a list
// whose cells later choices share, so that going back to another choice
// only drops what was made after it.
template <class Take>
void EachDerivation(const Grammar& g, Take&& take) {
  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Frame {
    std::int32_t rest;
    std::uint32_t next_alternative, end;
    std::size_t text, cells;
    double chance;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Frame> frames;
  std::string text;
  std::int32_t head = 0;
  double chance = 1;
  for (;;) {
    if (head >= 0) {
      const Cell cell = cells[static_cast<std::size_t>(head)];
      frames.push_back({cell.next, g.alternatives_begin[cell.symbol], g.alternatives_begin[cell.symbol + 1],
                        text.size(), cells.size(), chance});
    } else {
      take(std::string_view(text), chance);
      while (!frames.empty() && frames.back().next_alternative == frames.back().end) frames.pop_back();
      if (frames.empty()) return;
    }
    Frame& frame = frames.back();
    const Grammar::Alternative& alternative = g.alternatives[frame.next_alternative++];
    text.resize(frame.text);
    cells.resize(frame.cells);
    head = frame.rest;
    chance = frame.chance * alternative.Chance();
    if (alternative.terminal) {
      text.append(alternative.Text());
    } else {
      for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
        cells.push_back({g.kids[k], head});
        head = static_cast<std::int32_t>(cells.size() - 1);
      }
    }
  }
}

// Whether making every derivation stays within its budget: the derivations'
// choices and bytes added up, as doubles, since only their size matters.
// Only for a grammar without recursion whose derivations were counted.
bool SmallEnoughToMake(const Grammar& g, const Components& parts) {
  std::vector<double> count(g.Size()), choices(g.Size()), bytes(g.Size());
  for (const std::uint32_t s : parts.members) {
    double n = 0, c = 0, b = 0;
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      double product = 1, per_choices = 0, per_bytes = 0;
      if (alternative.terminal) per_bytes = static_cast<double>(alternative.Text().size());
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
        const std::uint32_t kid = g.kids[k];
        product *= count[kid];
        per_choices += choices[kid] / count[kid];
        per_bytes += bytes[kid] / count[kid];
      }
      n += product;
      c += product * (1 + per_choices);
      b += product * per_bytes;
    }
    count[s] = n;
    choices[s] = c;
    bytes[s] = b;
  }
  return choices[0] <= kMostEnumeratedChoices && bytes[0] <= kMostEnumeratedBytes;
}

struct Found {
  std::string text;  // finished, in the file's bytes
  double chance;
};

bool Before(double chance, std::string_view text, const Found& other) {
  return chance > other.chance || (chance == other.chance && text < other.text);
}

// Every derivation made, twice: once to add up each sentence's chance under
// a hash of its text, and once to write out the ten most probable.
void CountSentences(const Grammar& g, GrammarStatistics& out, std::vector<Found>& top) {
  using Keyed = std::pair<std::uint64_t, double>;
  std::vector<Keyed> seen;
  auto merge = [&seen] {
    std::sort(seen.begin(), seen.end(), [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (kept > 0 && seen[kept - 1].first == seen[i].first) {
        seen[kept - 1].second += seen[i].second;
      } else {
        seen[kept++] = seen[i];
      }
    }
    seen.resize(kept);
  };
  seen.reserve(1 << 16);
  std::string finished;
  EachDerivation(g, [&](std::string_view text, double chance) {
    finished.assign(text);
    FinishSentenceInPlace(finished, g.sentence_mode);
    // Merged when full, so that sentences made many times take their room once.
    if (seen.size() == seen.capacity()) merge();
    seen.emplace_back(TextHash(finished), chance);
  });
  merge();
  out.sentences_amount = GrammarStatistics::Amount::Counted;
  out.sentences = seen.size();

  std::vector<double> chances;
  chances.reserve(seen.size());
  for (const Keyed& k : seen) chances.push_back(k.second);
  const std::size_t tenth = std::min(kTop, chances.size()) - 1;
  std::nth_element(chances.begin(), chances.begin() + static_cast<std::ptrdiff_t>(tenth), chances.end(),
                   std::greater<>());
  const double threshold = chances[tenth];

  EachDerivation(g, [&](std::string_view text, double) {
    finished.assign(text);
    FinishSentenceInPlace(finished, g.sentence_mode);
    const std::uint64_t hash = TextHash(finished);
    const auto at = std::lower_bound(seen.begin(), seen.end(), Keyed{hash, 0},
                                     [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    const double chance = at->second;
    if (chance < threshold) return;
    if (top.size() == kTop && !Before(chance, finished, top.back())) return;
    for (const Found& f : top) {
      if (f.text == finished) return;
    }
    const auto place = std::find_if(top.begin(), top.end(), [&](const Found& f) { return Before(chance, finished, f); });
    top.insert(place, {finished, chance});
    if (top.size() > kTop) top.pop_back();
  });
}

// For each symbol the best value of its alternatives, where an
// alternative's value comes from those of the symbols it names and is never
// better than any of them: Knuth's generalisation of Dijkstra's method.
// Parts are taken children first, so that a symbol outside any recursion is
// one step; only inside a recursion does a queue order its symbols.
// `value(a, values)` is list a's value from the symbols' values, `own(s)`
// the best of symbol s's terminals.
template <class T, class Better, class Value, class Own>
std::vector<T> BestValues(const Grammar& g, const Components& parts, T worst, Better better, Value value, Own own) {
  const std::uint32_t n = g.Size();
  std::vector<T> values(n, worst);
  std::vector<std::uint32_t> local(n, kNone);
  struct Ranked {
    T value;
    std::uint32_t symbol;
  };
  auto later = [&](const Ranked& a, const Ranked& b) { return better(b.value, a.value); };
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    const std::uint32_t from = parts.begin[c], to = parts.begin[c + 1];
    bool recursive = to - from > 1;
    const std::uint32_t single = parts.members[from];
    for (std::uint32_t k = g.kids_begin[single]; k < g.kids_begin[single + 1] && !recursive; ++k) {
      recursive = g.kids[k] == single;
    }
    if (!recursive) {
      T b = own(single);
      for (std::uint32_t a = g.alternatives_begin[single]; a < g.lists_end[single]; ++a) {
        const T v = value(a, values);
        if (better(v, b)) b = v;
      }
      values[single] = b;
      continue;
    }
    // Inside the recursion: each alternative waits for the members it names.
    for (std::uint32_t i = from; i < to; ++i) local[parts.members[i]] = i - from;
    std::vector<std::vector<std::uint32_t>> users(to - from);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waiting;  // alternative, members it waits for
    std::priority_queue<Ranked, std::vector<Ranked>, decltype(later)> queue(later);
    for (std::uint32_t i = from; i < to; ++i) {
      const std::uint32_t s = parts.members[i];
      if (const T v = own(s); better(v, worst)) queue.push({v, s});
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        std::uint32_t inside = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
          if (parts.of[g.kids[k]] != c) continue;
          ++inside;
          users[local[g.kids[k]]].push_back(static_cast<std::uint32_t>(waiting.size()));
        }
        if (inside == 0) queue.push({value(a, values), s});
        waiting.emplace_back(a, inside);
      }
    }
    std::vector<bool> done(to - from, false);
    while (!queue.empty()) {
      const Ranked top = queue.top();
      queue.pop();
      if (done[local[top.symbol]]) continue;
      done[local[top.symbol]] = true;
      values[top.symbol] = top.value;
      for (const std::uint32_t w : users[local[top.symbol]]) {
        if (--waiting[w].second != 0) continue;
        const std::uint32_t a = waiting[w].first;
        if (!done[local[g.alternatives[a].owner]]) queue.push({value(a, values), g.alternatives[a].owner});
      }
    }
  }
  return values;
}

// The most probable derivations, best first: a partial derivation is ranked
// by its chance times the best chance of finishing each symbol it has left,
// so that the first finished derivation taken from the queue is the most
// probable one and those after it come in order.  Equal ranks take the
// latest made first, which goes down to a sentence instead of across.
void SearchSentences(const Grammar& g, const Components& parts, GrammarStatistics& out, std::vector<Found>& top) {
  const std::uint32_t n = g.Size();
  // Each symbol's best chance to finish, as a logarithm so that deep
  // grammars do not run out of doubles: Knuth's generalisation of Dijkstra's
  // method, since an alternative is never more probable than its parts.
  double log_chance[101];
  for (int c = 1; c <= 100; ++c) log_chance[c] = std::log(c / 100.0);
  const std::vector<double> best = BestValues(
      g, parts, -std::numeric_limits<double>::infinity(), std::greater<>(),
      [&](std::uint32_t a, const std::vector<double>& values) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        double v = log_chance[alternative.percent];
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += values[g.kids[k]];
        return v;
      },
      [&](std::uint32_t s) {
        return g.terminals[s].count > 0 ? log_chance[g.terminals[s].best] : -std::numeric_limits<double>::infinity();
      });
  // An alternative's best chance to finish.
  auto score = [&](std::uint32_t a) {
    const Grammar::Alternative& alternative = g.alternatives[a];
    double v = log_chance[alternative.percent];
    for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += best[g.kids[k]];
    return v;
  };

  // Each symbol's alternatives, most probable to finish first: a partial
  // derivation makes only its best next step at once, and each step, when
  // taken from the queue, the next best beside it, so that the queue holds
  // what may come next and not every alternative of every symbol met.  A
  // symbol's are put in order when the search first meets it.
  std::vector<std::uint32_t> ordered(g.alternatives.size());
  std::vector<bool> in_order(n, false);
  auto order = [&](std::uint32_t s) {
    if (in_order[s]) return;
    in_order[s] = true;
    const auto from = ordered.begin() + g.alternatives_begin[s], to = ordered.begin() + g.alternatives_begin[s + 1];
    std::iota(from, to, g.alternatives_begin[s]);
    std::sort(from, to, [&](std::uint32_t a, std::uint32_t b) {
      const double sa = score(a), sb = score(b);
      return sa > sb || (sa == sb && a < b);
    });
  };

  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Node {
    std::int32_t parent;
    std::uint32_t place;   // of its alternative in `ordered`, for the parent's first symbol left
    std::int32_t pending;  // the symbols left, a cell, or -1
    double chance;
    double rank;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Node> nodes{{-1, kNone, 0, 1.0, best[0]}};
  using Ranked = std::pair<double, std::uint32_t>;  // equal ranks: the latest node first
  std::priority_queue<Ranked> queue;
  queue.emplace(best[0], 0);
  auto step = [&](std::uint32_t parent, std::uint32_t place) {
    const Node& from = nodes[parent];
    const Cell cell = cells[static_cast<std::size_t>(from.pending)];
    order(cell.symbol);
    const std::uint32_t a = ordered[place];
    const Grammar::Alternative& alternative = g.alternatives[a];
    std::int32_t pending = cell.next;
    for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
      cells.push_back({g.kids[k], pending});
      pending = static_cast<std::int32_t>(cells.size() - 1);
    }
    const double rank = from.rank - best[cell.symbol] + score(a);
    nodes.push_back({static_cast<std::int32_t>(parent), place, pending, from.chance * alternative.Chance(), rank});
    queue.emplace(rank, static_cast<std::uint32_t>(nodes.size() - 1));
  };
  std::unordered_map<std::string, double> sentences;
  std::vector<std::string_view> pieces;
  std::string text;
  std::size_t pops = 0, steps = 0;
  while (!queue.empty() && pops < kMostSearchPops && nodes.size() < kMostSearchNodes &&
         steps < kMostSearchSteps) {
    const std::uint32_t at = queue.top().second;
    queue.pop();
    ++pops;
    const Node node = nodes[at];
    if (node.parent >= 0) {
      const auto parent = static_cast<std::uint32_t>(node.parent);
      const std::uint32_t symbol = cells[static_cast<std::size_t>(nodes[parent].pending)].symbol;
      if (node.place + 1 < g.alternatives_begin[symbol + 1]) step(parent, node.place + 1);
    }
    if (node.pending >= 0) {
      step(at, g.alternatives_begin[cells[static_cast<std::size_t>(node.pending)].symbol]);
      continue;
    }
    pieces.clear();
    for (std::int32_t p = static_cast<std::int32_t>(at); p > 0; p = nodes[static_cast<std::size_t>(p)].parent) {
      ++steps;
      const Grammar::Alternative& alternative = g.alternatives[ordered[nodes[static_cast<std::size_t>(p)].place]];
      if (alternative.terminal) pieces.push_back(alternative.Text());
    }
    text.clear();
    for (std::size_t i = pieces.size(); i-- > 0;) text.append(pieces[i]);
    steps += text.size();
    FinishSentenceInPlace(text, g.sentence_mode);
    sentences[text] += node.chance;
  }
  double found = 0;
  for (const auto& [sentence, chance] : sentences) found += chance;
  out.top_unsearched = std::max(0.0, 1 - found);
  // An empty queue means that every derivation was made.
  if (queue.empty()) {
    out.top_unsearched = 0;
    out.top_exact = true;
    out.sentences_amount = GrammarStatistics::Amount::Counted;
    out.sentences = sentences.size();
  }
  for (auto& [sentence, chance] : sentences) top.push_back({sentence, chance});
  std::sort(top.begin(), top.end(), [](const Found& a, const Found& b) { return Before(a.chance, a.text, b); });
  if (top.size() > kTop) top.resize(kTop);
}

// Whether the grammar makes infinitely many different sentences for certain:
// some recursion it can reach takes, each time round, a symbol beside it
// that can add a character other than a blank or "*", which finishing
// keeps (a "#" becomes a "."); such characters tell the sentences apart by
// their number.
bool GrowsVisibly(const Grammar& g, const Components& parts) {
  const std::uint32_t n = g.Size();
  std::vector<bool> shows(n, false);
  for (bool changed = true; changed;) {
    // Passes until nothing changes: each pass that changes something marks a
    // symbol, and most grammars settle in two or three.
    changed = false;
    for (const Grammar::Alternative& a : g.alternatives) {
      if (shows[a.owner]) continue;
      bool visible = false;
      if (a.terminal) {
        const std::string_view text = a.Text();
        visible = std::any_of(text.begin(), text.end(), [](char c) { return !IsBlank(c) && c != '*'; });
      } else {
        for (std::uint32_t k = a.first; k < a.end && !visible; ++k) visible = shows[g.kids[k]];
      }
      if (visible) shows[a.owner] = changed = true;
    }
  }
  for (const Grammar::Alternative& a : g.alternatives) {
    for (std::uint32_t k = a.first; k < a.end; ++k) {
      if (parts.of[g.kids[k]] != parts.of[a.owner]) continue;
      for (std::uint32_t other = a.first; other < a.end; ++other) {
        if (other != k && shows[g.kids[other]]) return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Lengths

// The factored I - P of one cycle of single-symbol alternatives, P their
// chances inside it.  Such a cycle has a way out with a chance above 0,
// since its symbols can end, so I - P is regular.
struct CycleSolver {
  std::vector<std::uint32_t> members;
  DenseLu lu;
};

// The longest sentence of each symbol in terminals, counted up to `cap`:
// cap + 1 stands for anything longer, also without end.
std::vector<std::int64_t> LongestSentences(const Grammar& g, const Components& parts, std::int64_t cap) {
  std::vector<std::int64_t> longest(g.Size(), 0);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    std::int64_t value = 0;
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) {
      const std::uint32_t s = parts.members[i];
      if (g.terminals[s].count > 0) value = std::max<std::int64_t>(value, 1);
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        std::int64_t sum = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
          const std::uint32_t kid = g.kids[k];
          if (parts.of[kid] != c) {
            sum = std::min(sum + longest[kid], cap + 1);
          } else if (alternative.Size() > 1) {
            // A recursion that takes other symbols along grows each time round.
            sum = cap + 1;
          }
        }
        value = std::max(value, sum);
      }
    }
    // In a cycle of single-symbol alternatives every member reaches every
    // other's choices.
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) longest[parts.members[i]] = value;
  }
  return longest;
}

// Lengths past any that is listed, as one.
constexpr std::size_t kFar = std::size_t{1} << 40;

// Each symbol's shortest sentence in terminals, up to kFar.
std::vector<std::size_t> ShortestSentences(const Grammar& g, const Components& parts) {
  return BestValues(
      g, parts, kFar, std::less<>(),
      [&](std::uint32_t a, const std::vector<std::size_t>& values) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        std::size_t v = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v = std::min(v + values[g.kids[k]], kFar);
        return v;
      },
      [&](std::uint32_t s) { return g.terminals[s].count > 0 ? std::size_t{1} : kFar; });
}

// How many terminals the other symbols beside a symbol take at least, on the
// way from the start to it, at the fewest (Dijkstra's method): the lengths of
// the start up to L need those of the symbol up to L minus that only.
std::vector<std::size_t> Slack(const Grammar& g, const Components& parts, const std::vector<std::size_t>& shortest) {
  std::vector<std::size_t> slack(g.Size(), kFar);
  slack[0] = 0;
  // From s along each name of its alternatives.
  auto relax = [&](std::uint32_t s, auto&& improved) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      std::size_t all = 0;
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) all = std::min(all + shortest[g.kids[k]], kFar);
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
        const std::uint32_t kid = g.kids[k];
        const std::size_t v = std::min(slack[s] + all - shortest[kid], kFar);
        if (v < slack[kid]) {
          slack[kid] = v;
          improved(kid);
        }
      }
    }
  };
  // Parents first: a symbol outside any recursion has its slack once every
  // symbol naming it has been seen; inside one, the members wait in a queue.
  using Ranked = std::pair<std::size_t, std::uint32_t>;
  std::priority_queue<Ranked, std::vector<Ranked>, std::greater<>> queue;
  for (std::size_t c = parts.Count(); c-- > 0;) {
    const std::uint32_t from = parts.begin[c], to = parts.begin[c + 1];
    if (to - from == 1) {
      relax(parts.members[from], [](std::uint32_t) {});
      continue;
    }
    for (std::uint32_t i = from; i < to; ++i) queue.emplace(slack[parts.members[i]], parts.members[i]);
    while (!queue.empty()) {
      const auto [value, s] = queue.top();
      queue.pop();
      if (value != slack[s]) continue;
      relax(s, [&](std::uint32_t kid) {
        if (parts.of[kid] == c) queue.emplace(slack[kid], kid);
      });
    }
  }
  return slack;
}

void SpreadLengths(const Grammar& g, const Components& parts, GrammarStatistics& out) {
  const std::uint32_t n = g.Size();
  const std::int64_t longest = LongestSentences(g, parts, kLongestListedLength)[0];
  out.lengths_complete = longest <= kLongestListedLength;
  const std::int64_t last = std::min(longest, kLongestListedLength);

  // The single-symbol alternatives: each length's chances of a symbol depend
  // on those of the same length through them only.
  std::vector<std::uint32_t> unit_begin(n + 1, 0), unit;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      if (g.alternatives[a].Size() == 1) unit.push_back(g.kids[g.alternatives[a].first]);
    }
    unit_begin[s + 1] = static_cast<std::uint32_t>(unit.size());
  }
  const Components unit_parts = StrongComponents(unit_begin, unit);
  std::vector<CycleSolver> solvers;
  std::vector<std::uint32_t> solver_of(unit_parts.Count(), kNone), local(n, kNone);
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
    if (!Cyclic(unit_parts, c, unit_begin, unit)) continue;
    solver_of[c] = static_cast<std::uint32_t>(solvers.size());
    CycleSolver& solver = solvers.emplace_back();
    solver.members.assign(unit_parts.members.begin() + unit_parts.begin[c],
                          unit_parts.members.begin() + unit_parts.begin[c + 1]);
    const std::size_t m = solver.members.size();
    if (m > kMostCycleSize) {
      out.lengths_complete = false;
      return;
    }
    for (std::size_t i = 0; i < m; ++i) local[solver.members[i]] = static_cast<std::uint32_t>(i);
    std::vector<double> matrix(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      matrix[i * m + i] = 1;
      const std::uint32_t s = solver.members[i];
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        if (alternative.Size() != 1) continue;
        const std::uint32_t kid = g.kids[alternative.first];
        if (unit_parts.of[kid] == c) matrix[i * m + local[kid]] -= alternative.Chance();
      }
    }
    if (!solver.lu.Factor(std::move(matrix), m)) {
      out.lengths_complete = false;
      return;
    }
  }

  // Each symbol's lists by kind: of two symbols or more, and the single
  // symbols outside its cycle.
  std::vector<std::uint32_t> lists_begin(n + 1, 0), lists, units_begin(n + 1, 0);
  std::vector<std::pair<std::uint32_t, double>> units;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      if (alternative.Size() > 1) {
        lists.push_back(a);
      } else if (const std::uint32_t kid = g.kids[alternative.first]; unit_parts.of[kid] != unit_parts.of[s]) {
        units.emplace_back(kid, alternative.Chance());
      }
    }
    lists_begin[s + 1] = static_cast<std::uint32_t>(lists.size());
    units_begin[s + 1] = static_cast<std::uint32_t>(units.size());
  }

  // The chances by length of every symbol, and of every list of k > 2
  // symbols those of its first j symbols together, for j from 2 to k - 1,
  // so that a list's chance of a length is one sum over its last symbol.
  std::vector<std::uint32_t> prefixes_begin(lists.size() + 1, 0);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::uint32_t size = g.alternatives[lists[i]].Size();
    prefixes_begin[i + 1] = prefixes_begin[i] + (size > 2 ? size - 2 : 0);
  }
  // Only the lengths that the start's lengths read are worked out: those of
  // a symbol up to the start's less its slack, those of a list's first
  // symbols less what the rest of the list takes at least besides.
  const std::vector<std::size_t> shortest = ShortestSentences(g, parts);
  const std::vector<std::size_t> slack = Slack(g, parts, shortest);
  std::vector<std::size_t> rest(prefixes_begin.back(), 0);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const Grammar::Alternative& alternative = g.alternatives[lists[i]];
    std::size_t after = 0;
    for (std::uint32_t j = alternative.Size() - 1; j-- > 1;) {
      after = std::min(after + shortest[g.kids[alternative.first + j + 1]], kFar);
      rest[prefixes_begin[i] + j - 1] = after;
    }
  }
  const std::size_t arrays = n + prefixes_begin.back();
  // Each array's lengths lie together, from 0 (never above 0, since every
  // sentence has a terminal) to `room` - 1; when the lengths outgrow the
  // room, it doubles.
  std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(last + 1, 32));
  std::vector<double> chance(arrays * room, 0.0);
  // The first length of each with a chance above 0, or 0 while there is
  // none, and the last length worked out.
  std::vector<std::size_t> first(arrays, 0), computed(arrays, 0);
  auto at = [&](std::size_t array, std::size_t length) { return chance[array * room + length]; };

  // The chance that a concatenation of `left` and `right` has length
  // `length`: every part has at least one terminal, so only shorter lengths
  // of both are read.
  std::size_t work = 0;
  auto convolve = [&](std::size_t left, std::size_t right, std::size_t length) {
    const std::size_t from = first[left], right_first = first[right];
    if (from == 0 || right_first == 0 || from + right_first > length) return 0.0;
    const double* l = chance.data() + left * room;
    const double* r = chance.data() + right * room + length;
    double sum = 0;
    for (std::size_t m = from; m + right_first <= length; ++m) sum += l[m] * r[-static_cast<std::ptrdiff_t>(m)];
    work += length - right_first - from + 1;
    return sum;
  };

  // Lengths go in blocks: each block passes over the symbols once, children
  // first, so that the arrays a list reads were written just before; a pass
  // per length would read the whole grammar's arrays from memory each time.
  // A recursion reads its own shorter lengths, so inside one it goes length
  // by length, and at each length through its cycles of single symbols
  // children first.
  std::vector<std::uint32_t> inside_begin(parts.Count() + 1, 0), inside(unit_parts.Count());
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) ++inside_begin[parts.of[unit_parts.members[unit_parts.begin[c]]] + 1];
  for (std::size_t whole = 0; whole < parts.Count(); ++whole) inside_begin[whole + 1] += inside_begin[whole];
  {
    std::vector<std::uint32_t> fill(inside_begin.begin(), inside_begin.end() - 1);
    for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
      inside[fill[parts.of[unit_parts.members[unit_parts.begin[c]]]]++] = static_cast<std::uint32_t>(c);
    }
  }
  std::vector<double> x;
  auto put = [&](std::size_t array, std::size_t length, double v) {
    chance[array * room + length] = v;
    computed[array] = length;
    if (first[array] == 0 && v > 0) first[array] = length;
  };
  // A symbol's chance of a length but for its single symbols inside its
  // cycle, which the cycle's solve adds.
  auto of_length = [&](std::uint32_t s, std::size_t l) {
    double v = l == 1 ? g.terminals[s].chance : 0.0;
    for (std::uint32_t k = lists_begin[s]; k < lists_begin[s + 1]; ++k) {
      const Grammar::Alternative& alternative = g.alternatives[lists[k]];
      std::size_t left = g.kids[alternative.first];
      for (std::uint32_t j = 1; j + 1 < alternative.Size(); ++j) {
        const std::size_t p = prefixes_begin[k] + j - 1, prefix = n + p;
        for (std::size_t upto = l > rest[p] ? l - rest[p] : 0; computed[prefix] < upto;) {
          const std::size_t length = computed[prefix] + 1;
          put(prefix, length, convolve(left, g.kids[alternative.first + j], length));
        }
        left = prefix;
      }
      v += alternative.Chance() * convolve(left, g.kids[alternative.end - 1], l);
    }
    for (std::uint32_t k = units_begin[s]; k < units_begin[s + 1]; ++k) v += units[k].second * at(units[k].first, l);
    return v;
  };
  double covered = 0;
  for (std::int64_t done = 0; done < last;) {
    const auto from = static_cast<std::size_t>(done) + 1;
    const auto to = static_cast<std::size_t>(std::min<std::int64_t>(done + kLengthBlock, last));
    if (static_cast<double>(work) > kMostLengthWork) break;
    if (to >= room) {
      const std::size_t more = std::min<std::size_t>(std::max(2 * room, to + 1), static_cast<std::size_t>(last) + 1);
      if (static_cast<double>(arrays) * static_cast<double>(more + room) > kMostLengthValues) break;
      std::vector<double> moved(arrays * more, 0.0);
      for (std::size_t a = 0; a < arrays; ++a) {
        std::copy_n(chance.begin() + static_cast<std::ptrdiff_t>(a * room), room,
                    moved.begin() + static_cast<std::ptrdiff_t>(a * more));
      }
      chance = std::move(moved);
      room = more;
    }
    for (std::size_t whole = 0; whole < parts.Count(); ++whole) {
      if (inside_begin[whole + 1] - inside_begin[whole] == 1 && solver_of[inside[inside_begin[whole]]] == kNone &&
          parts.begin[whole + 1] - parts.begin[whole] == 1) {
        // Most symbols are in no recursion.
        const std::uint32_t s = parts.members[parts.begin[whole]];
        const std::size_t limit = slack[s] >= to ? 0 : to - slack[s];
        for (std::size_t l = computed[s] + 1; l <= limit; ++l) put(s, l, of_length(s, l));
        continue;
      }
      std::size_t lowest = to + 1;
      for (std::uint32_t i = parts.begin[whole]; i < parts.begin[whole + 1]; ++i) {
        lowest = std::min(lowest, computed[parts.members[i]] + 1);
      }
      for (std::size_t l = lowest; l <= to; ++l) {
        for (std::uint32_t u = inside_begin[whole]; u < inside_begin[whole + 1]; ++u) {
          const std::uint32_t c = inside[u];
          const std::uint32_t members_from = unit_parts.begin[c], members_to = unit_parts.begin[c + 1];
          // A cycle of single symbols shares its slack: each reaches the others.
          const std::uint32_t one = unit_parts.members[members_from];
          if (l <= computed[one] || slack[one] >= to || l > to - slack[one]) continue;
          if (solver_of[c] == kNone) {
            const std::uint32_t s = unit_parts.members[members_from];
            put(s, l, of_length(s, l));
            continue;
          }
          x.clear();
          for (std::uint32_t i = members_from; i < members_to; ++i) x.push_back(of_length(unit_parts.members[i], l));
          solvers[solver_of[c]].lu.Solve(x);
          for (std::uint32_t i = members_from; i < members_to; ++i) {
            put(unit_parts.members[i], l, std::max(x[i - members_from], 0.0));
          }
        }
      }
    }
    done = static_cast<std::int64_t>(to);
    bool enough = false;
    for (std::size_t l = from; l <= to && !enough; ++l) {
      const double v = at(0, l);
      if (v > 0) out.lengths.push_back({static_cast<std::int64_t>(l), v});
      covered += v;
      out.lengths_up_to = static_cast<std::int64_t>(l);
      enough = !out.lengths_complete && covered >= kListedLengthShare * out.ending_chance;
    }
    if (enough) break;
  }
  if (out.lengths_up_to < last) out.lengths_complete = false;
}

}  // namespace

GrammarStatistics ComputeStatistics(std::string_view file_bytes) {
  GrammarStatistics out;
  ModelReading reading = ReadGrammarModel(file_bytes);
  if (reading.fout) {
    out.fout = std::move(reading.fout);
    return out;
  }
  const GrammarModel& model = *reading.model;
  out.ending_chance = reading.check.ending_chance.value_or(0);
  out.expected_length = reading.check.expected_length;

  const Grammar g = Reachable(model);
  const Components parts = StrongComponents(g.kids_begin, g.kids);
  bool recursive = false;
  for (std::size_t c = 0; c < parts.Count() && !recursive; ++c) recursive = Cyclic(parts, c, g.kids_begin, g.kids);

  std::vector<Found> top;
  if (recursive) {
    out.derivations_amount = GrammarStatistics::Amount::Infinite;
    if (GrowsVisibly(g, parts)) out.sentences_amount = GrammarStatistics::Amount::Infinite;
    SearchSentences(g, parts, out, top);
  } else {
    const std::optional<BigCount> count = CountDerivations(g, parts);
    if (count) {
      out.derivations_amount = GrammarStatistics::Amount::Counted;
      out.derivations = count->Decimal();
    }
    if (count && count->AtMost(kMostCountedDerivations) && SmallEnoughToMake(g, parts)) {
      out.top_exact = true;
      CountSentences(g, out, top);
    } else {
      SearchSentences(g, parts, out, top);
    }
  }
  for (Found& f : top) out.top.push_back({model.utf8 ? std::move(f.text) : Windows1252ToUtf8(f.text), f.chance});

  SpreadLengths(g, parts, out);
  return out;
}

}  // namespace praatwiel
