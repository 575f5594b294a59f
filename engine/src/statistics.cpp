#include "praatwiel/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "big_count.h"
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
constexpr std::size_t kMostSearchPops = 50'000;
constexpr std::size_t kMostSearchNodes = 1'000'000;
constexpr std::size_t kMostSearchSteps = 20'000'000;

// The lengths' spread keeps a chance per symbol per length: past these it
// stops at the length it has reached.
constexpr double kMostLengthValues = 3e7;
constexpr double kMostLengthWork = 3e9;
// A cycle of single-symbol alternatives is solved as one dense system.
constexpr std::size_t kMostCycleSize = 2'000;

constexpr std::size_t kTop = 10;

// ---------------------------------------------------------------------------
// The part of the grammar that a run can reach with chances above 0, its
// symbols numbered from 0, the start.  Every symbol in it has a rule whose
// choices can end (the check has no fout), so each has at least one
// alternative here.

struct Grammar {
  struct Alternative {
    double chance = 0;  // c / 100
    bool terminal = false;
    std::string_view text;       // a terminal's text without its commas
    std::uint32_t first = 0, end = 0;  // its symbols in `kids`
    std::uint32_t owner = 0;
    std::uint32_t Size() const { return end - first; }
  };
  std::vector<std::uint32_t> alternatives_begin;  // per symbol, and one past the last
  std::vector<Alternative> alternatives;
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
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    g.alternatives_begin.push_back(static_cast<std::uint32_t>(g.alternatives.size()));
    g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
    const GrammarModel::Rule* rule = model.RuleOf(symbols[i]);
    if (rule == nullptr) continue;
    for (const GrammarModel::Alternative& a : rule->alternatives) {
      if (a.chance <= 0) continue;
      Grammar::Alternative alternative;
      alternative.chance = a.chance / 100.0;
      alternative.terminal = a.terminal;
      alternative.text = a.text;
      alternative.owner = static_cast<std::uint32_t>(i);
      alternative.first = static_cast<std::uint32_t>(g.kids.size());
      for (const std::uint32_t symbol : a.symbols) {
        if (number[symbol] == kNone) {
          number[symbol] = static_cast<std::uint32_t>(symbols.size());
          symbols.push_back(symbol);
        }
        g.kids.push_back(number[symbol]);
      }
      alternative.end = static_cast<std::uint32_t>(g.kids.size());
      g.alternatives.push_back(alternative);
    }
  }
  g.alternatives_begin.push_back(static_cast<std::uint32_t>(g.alternatives.size()));
  g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
  return g;
}

// Strongly connected parts (Tarjan), on an explicit stack since a chain of
// rules can be as long as the grammar.  Parts come out children first.
struct Components {
  std::vector<std::uint32_t> of;       // per symbol
  std::vector<std::uint32_t> members;  // part by part
  std::vector<std::uint32_t> begin;    // part c is members[begin[c]] up to members[begin[c + 1]]
  std::size_t Count() const { return begin.size() - 1; }
};

Components StrongComponents(const std::vector<std::uint32_t>& edges_begin, const std::vector<std::uint32_t>& edges) {
  const auto n = static_cast<std::uint32_t>(edges_begin.size() - 1);
  Components parts;
  parts.of.assign(n, kNone);
  parts.begin.push_back(0);
  std::vector<std::uint32_t> order(n, kNone), low(n, 0), stack;
  std::vector<bool> on_stack(n, false);
  struct Frame {
    std::uint32_t symbol, edge;
  };
  std::vector<Frame> frames;
  std::uint32_t counter = 0;
  auto open = [&](std::uint32_t s) {
    order[s] = low[s] = counter++;
    stack.push_back(s);
    on_stack[s] = true;
    frames.push_back({s, edges_begin[s]});
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (order[root] != kNone) continue;
    open(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const std::uint32_t s = frame.symbol;
      if (frame.edge < edges_begin[s + 1]) {
        const std::uint32_t t = edges[frame.edge++];
        if (order[t] == kNone) {
          open(t);
        } else if (on_stack[t]) {
          low[s] = std::min(low[s], order[t]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back().symbol] = std::min(low[frames.back().symbol], low[s]);
      if (low[s] != order[s]) continue;
      const auto part = static_cast<std::uint32_t>(parts.Count());
      std::uint32_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        parts.of[member] = part;
        parts.members.push_back(member);
      } while (member != s);
      parts.begin.push_back(static_cast<std::uint32_t>(parts.members.size()));
    }
  }
  return parts;
}

// Whether part c holds a recursion: more than one symbol, or one that names
// itself.
bool Cyclic(const Components& parts, std::size_t c, const std::vector<std::uint32_t>& edges_begin,
            const std::vector<std::uint32_t>& edges) {
  if (parts.begin[c + 1] - parts.begin[c] > 1) return true;
  const std::uint32_t s = parts.members[parts.begin[c]];
  for (std::uint32_t e = edges_begin[s]; e < edges_begin[s + 1]; ++e) {
    if (edges[e] == s) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Derivations

// Per symbol its count of derivations, or none when it has more than
// kMostDerivationDigits digits.  Only for a grammar without recursion, whose
// parts are single symbols, children first.
std::optional<BigCount> CountDerivations(const Grammar& g, const Components& parts) {
  std::vector<std::optional<BigCount>> count(g.Size());
  for (const std::uint32_t s : parts.members) {
    BigCount total;
    bool large = false;
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1] && !large; ++a) {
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
    chance = frame.chance * alternative.chance;
    if (alternative.terminal) {
      text.append(alternative.text);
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
      if (alternative.terminal) per_bytes = static_cast<double>(alternative.text.size());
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

// The most probable derivations, best first: a partial derivation is ranked
// by its chance times the best chance of finishing each symbol it has left,
// so that the first finished derivation taken from the queue is the most
// probable one and those after it come in order.  Equal ranks take the
// latest made first, which goes down to a sentence instead of across.
void SearchSentences(const Grammar& g, GrammarStatistics& out, std::vector<Found>& top) {
  const std::uint32_t n = g.Size();
  // Each symbol's best chance to finish, as a logarithm so that deep
  // grammars do not run out of doubles: Knuth's generalisation of Dijkstra's
  // method, since an alternative is never more probable than its parts.
  std::vector<double> best(n, -std::numeric_limits<double>::infinity());
  std::vector<double> score(g.alternatives.size());
  {
    std::vector<std::uint32_t> waiting(g.alternatives.size()), users_begin(n + 1, 0);
    for (const Grammar::Alternative& a : g.alternatives) {
      for (std::uint32_t k = a.first; k < a.end; ++k) ++users_begin[g.kids[k] + 1];
    }
    for (std::uint32_t s = 0; s < n; ++s) users_begin[s + 1] += users_begin[s];
    std::vector<std::uint32_t> users(users_begin[n]), fill(users_begin.begin(), users_begin.end() - 1);
    using Ranked = std::pair<double, std::uint32_t>;
    std::priority_queue<Ranked> queue;
    for (std::uint32_t a = 0; a < g.alternatives.size(); ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      waiting[a] = alternative.Size();
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) users[fill[g.kids[k]]++] = a;
      if (waiting[a] == 0) queue.emplace(std::log(alternative.chance), alternative.owner);
    }
    std::vector<bool> done(n, false);
    while (!queue.empty()) {
      const auto [value, s] = queue.top();
      queue.pop();
      if (done[s]) continue;
      done[s] = true;
      best[s] = value;
      for (std::uint32_t u = users_begin[s]; u < users_begin[s + 1]; ++u) {
        const std::uint32_t a = users[u];
        if (--waiting[a] != 0) continue;
        const Grammar::Alternative& alternative = g.alternatives[a];
        double v = std::log(alternative.chance);
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += best[g.kids[k]];
        if (!done[alternative.owner]) queue.emplace(v, alternative.owner);
      }
    }
    for (std::uint32_t a = 0; a < g.alternatives.size(); ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      score[a] = std::log(alternative.chance);
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) score[a] += best[g.kids[k]];
    }
  }

  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Node {
    std::int32_t parent;
    std::int32_t alternative;  // the terminal chosen last, or -1
    std::int32_t pending;      // the symbols left, a cell, or -1
    double chance;
    double rank;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Node> nodes{{-1, -1, 0, 1.0, best[0]}};
  using Ranked = std::pair<double, std::uint32_t>;  // equal ranks: the latest node first
  std::priority_queue<Ranked> queue;
  queue.emplace(best[0], 0);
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
    if (node.pending < 0) {
      pieces.clear();
      for (std::int32_t p = static_cast<std::int32_t>(at); p >= 0; p = nodes[static_cast<std::size_t>(p)].parent) {
        ++steps;
        const std::int32_t a = nodes[static_cast<std::size_t>(p)].alternative;
        if (a >= 0) pieces.push_back(g.alternatives[static_cast<std::size_t>(a)].text);
      }
      text.clear();
      for (std::size_t i = pieces.size(); i-- > 0;) text.append(pieces[i]);
      steps += text.size();
      FinishSentenceInPlace(text, g.sentence_mode);
      sentences[text] += node.chance;
      continue;
    }
    const Cell cell = cells[static_cast<std::size_t>(node.pending)];
    for (std::uint32_t a = g.alternatives_begin[cell.symbol]; a < g.alternatives_begin[cell.symbol + 1]; ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      std::int32_t pending = cell.next;
      for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
        cells.push_back({g.kids[k], pending});
        pending = static_cast<std::int32_t>(cells.size() - 1);
      }
      const double rank = node.rank - best[cell.symbol] + score[a];
      nodes.push_back({static_cast<std::int32_t>(at), alternative.terminal ? static_cast<std::int32_t>(a) : -1,
                       pending, node.chance * alternative.chance, rank});
      queue.emplace(rank, static_cast<std::uint32_t>(nodes.size() - 1));
    }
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
        visible = std::any_of(a.text.begin(), a.text.end(), [](char c) { return !IsBlank(c) && c != '*'; });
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

// A dense LU factorisation with partial pivoting of I - P, P the chances of
// the single-symbol alternatives inside one cycle of them.  Such a cycle has
// a way out with a chance above 0, since its symbols can end, so I - P is
// regular.
struct CycleSolver {
  std::vector<std::uint32_t> members;
  std::vector<std::uint32_t> pivot;
  std::vector<double> lu;  // row major

  void Factor() {
    const std::size_t m = members.size();
    pivot.resize(m);
    for (std::size_t k = 0; k < m; ++k) {
      std::size_t p = k;
      for (std::size_t i = k + 1; i < m; ++i) {
        if (std::abs(lu[i * m + k]) > std::abs(lu[p * m + k])) p = i;
      }
      pivot[k] = static_cast<std::uint32_t>(p);
      if (p != k) {
        for (std::size_t j = 0; j < m; ++j) std::swap(lu[k * m + j], lu[p * m + j]);
      }
      for (std::size_t i = k + 1; i < m; ++i) {
        const double factor = lu[i * m + k] /= lu[k * m + k];
        if (factor == 0) continue;
        for (std::size_t j = k + 1; j < m; ++j) lu[i * m + j] -= factor * lu[k * m + j];
      }
    }
  }
  void Solve(std::vector<double>& x) const {
    const std::size_t m = members.size();
    for (std::size_t k = 0; k < m; ++k) std::swap(x[k], x[pivot[k]]);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < i; ++j) x[i] -= lu[i * m + j] * x[j];
    }
    for (std::size_t i = m; i-- > 0;) {
      for (std::size_t j = i + 1; j < m; ++j) x[i] -= lu[i * m + j] * x[j];
      x[i] /= lu[i * m + i];
    }
  }
};

// The longest sentence of each symbol in terminals, counted up to `cap`:
// cap + 1 stands for anything longer, also without end.
std::vector<std::int64_t> LongestSentences(const Grammar& g, const Components& parts, std::int64_t cap) {
  std::vector<std::int64_t> longest(g.Size(), 0);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    std::int64_t value = 0;
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) {
      const std::uint32_t s = parts.members[i];
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        if (alternative.terminal) {
          value = std::max<std::int64_t>(value, 1);
          continue;
        }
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

void SpreadLengths(const Grammar& g, const Components& parts, GrammarStatistics& out) {
  const std::uint32_t n = g.Size();
  const std::int64_t longest = LongestSentences(g, parts, kLongestListedLength)[0];
  out.lengths_complete = longest <= kLongestListedLength;
  const std::int64_t last = std::min(longest, kLongestListedLength);

  // The single-symbol alternatives: each length's chances of a symbol depend
  // on those of the same length through them only.
  std::vector<std::uint32_t> unit_begin(n + 1, 0), unit;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
      if (g.alternatives[a].Size() == 1) unit.push_back(g.kids[g.alternatives[a].first]);
    }
    unit_begin[s + 1] = static_cast<std::uint32_t>(unit.size());
  }
  const Components unit_parts = StrongComponents(unit_begin, unit);
  std::vector<CycleSolver> solvers(unit_parts.Count());
  std::vector<std::uint32_t> local(n, kNone);
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
    if (!Cyclic(unit_parts, c, unit_begin, unit)) continue;
    CycleSolver& solver = solvers[c];
    solver.members.assign(unit_parts.members.begin() + unit_parts.begin[c],
                          unit_parts.members.begin() + unit_parts.begin[c + 1]);
    const std::size_t m = solver.members.size();
    if (m > kMostCycleSize) {
      out.lengths_complete = false;
      return;
    }
    for (std::size_t i = 0; i < m; ++i) local[solver.members[i]] = static_cast<std::uint32_t>(i);
    solver.lu.assign(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      solver.lu[i * m + i] = 1;
      const std::uint32_t s = solver.members[i];
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
        const Grammar::Alternative& alternative = g.alternatives[a];
        if (alternative.Size() != 1) continue;
        const std::uint32_t kid = g.kids[alternative.first];
        if (unit_parts.of[kid] == c) solver.lu[i * m + local[kid]] -= alternative.chance;
      }
    }
    solver.Factor();
  }

  // A spread: chances by length from 1, and the first length above 0.
  struct Spread {
    std::vector<double> chance{0.0};  // [0] unused: every sentence has a terminal
    std::size_t first = 0;            // 0 while every chance is 0
    void Append(double value) {
      if (first == 0 && value > 0) first = chance.size();
      chance.push_back(value);
    }
  };
  // Per symbol its own; per list of k > 2 symbols, those of its first j
  // symbols together, for j from 2 to k - 1.
  std::vector<Spread> spread(n);
  std::vector<std::uint32_t> prefixes_begin(g.alternatives.size() + 1, 0);
  for (std::size_t a = 0; a < g.alternatives.size(); ++a) {
    prefixes_begin[a + 1] = prefixes_begin[a] + (g.alternatives[a].Size() > 2 ? g.alternatives[a].Size() - 2 : 0);
  }
  std::vector<Spread> prefixes(prefixes_begin.back());
  const double arrays = static_cast<double>(n) + static_cast<double>(prefixes.size());

  // The chance that a concatenation with spread `left` has length `length`
  // when `right` comes after it: every part has a length of at least 1, so
  // only shorter lengths of both are read.
  double work = 0;
  auto convolve = [&work](const Spread& left, const Spread& right, std::size_t length) {
    if (left.first == 0 || right.first == 0 || left.first + right.first > length) return 0.0;
    double sum = 0;
    for (std::size_t m = left.first; m + right.first <= length; ++m) sum += left.chance[m] * right.chance[length - m];
    work += static_cast<double>(length - right.first - left.first + 1);
    return sum;
  };

  std::vector<double> lists(g.alternatives.size(), 0.0), value(n, 0.0), x;
  double covered = 0;
  std::int64_t length = 1;
  for (; length <= last; ++length) {
    if (arrays * static_cast<double>(length) > kMostLengthValues || work > kMostLengthWork) break;
    const auto l = static_cast<std::size_t>(length);
    for (std::size_t a = 0; a < g.alternatives.size(); ++a) {
      const Grammar::Alternative& alternative = g.alternatives[a];
      if (alternative.Size() < 2) continue;
      const Spread* left = &spread[g.kids[alternative.first]];
      for (std::uint32_t j = 1; j + 1 < alternative.Size(); ++j) {
        Spread& prefix = prefixes[prefixes_begin[a] + j - 1];
        prefix.Append(convolve(*left, spread[g.kids[alternative.first + j]], l));
        left = &prefix;
      }
      lists[a] = convolve(*left, spread[g.kids[alternative.end - 1]], l);
    }
    for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
      const std::uint32_t from = unit_parts.begin[c], to = unit_parts.begin[c + 1];
      for (std::uint32_t i = from; i < to; ++i) {
        const std::uint32_t s = unit_parts.members[i];
        double v = 0;
        for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
          const Grammar::Alternative& alternative = g.alternatives[a];
          if (alternative.terminal) {
            if (length == 1) v += alternative.chance;
          } else if (alternative.Size() > 1) {
            v += alternative.chance * lists[a];
          } else if (const std::uint32_t kid = g.kids[alternative.first]; unit_parts.of[kid] != c) {
            v += alternative.chance * value[kid];
          }
        }
        value[s] = v;
      }
      if (!solvers[c].members.empty()) {
        const CycleSolver& solver = solvers[c];
        x.resize(solver.members.size());
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = value[solver.members[i]];
        solver.Solve(x);
        for (std::size_t i = 0; i < x.size(); ++i) value[solver.members[i]] = std::max(x[i], 0.0);
      }
    }
    for (std::uint32_t s = 0; s < n; ++s) spread[s].Append(value[s]);
    if (value[0] > 0) out.lengths.push_back({length, value[0]});
    covered += value[0];
    out.lengths_up_to = length;
    if (!out.lengths_complete && covered >= kListedLengthShare * out.ending_chance) break;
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
    SearchSentences(g, out, top);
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
      SearchSentences(g, out, top);
    }
  }
  for (Found& f : top) out.top.push_back({model.utf8 ? std::move(f.text) : Windows1252ToUtf8(f.text), f.chance});

  SpreadLengths(g, parts, out);
  return out;
}

}  // namespace praatwiel
