// For a text that is not made: how far it can begin a sentence, and the
// words that could come next there.  A beginning can go on where the rest of
// a derivation can still be written, from some state of the finishing
// writing freely: per symbol, the states its texts can end in.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analyses/chart.h"
#include "praatwiel/text.h"

namespace praatwiel::recognition {

// The (alternative, offset) pairs kept for the words that could come next:
// at most so many, of which NextWords makes ten words.
constexpr std::size_t kMostNext = 4096;

void FreeRelations::BuildGraph(const Grammar& g, StopCheck& stop) const {
  Graph& fg = graph_;
  const std::size_t n = g.symbol_count;
  fg.users_begin.assign(n + 1, 0);
  g.ForEachAlt([&](std::uint32_t, const Alt& alt) {
    stop();
    if (alt.chance == 0) return;
    for (const std::uint32_t y : g.Symbols(alt)) ++fg.users_begin[y + 1];
  });
  for (std::size_t s = 0; s < n; ++s) fg.users_begin[s + 1] += fg.users_begin[s];
  fg.users.resize(fg.users_begin[n]);
  std::vector<std::uint32_t> fill(fg.users_begin.begin(), fg.users_begin.end() - 1);
  g.ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance == 0) return;
    for (const std::uint32_t y : g.Symbols(alt)) fg.users[fill[y]++] = alt.owner;
  });
}

const std::vector<Relation>& FreeRelations::Of(const Grammar& g, bool mark, StopCheck& stop) const {
  std::call_once(graph_once_, [&] { BuildGraph(g, stop); });
  std::call_once(once_[mark], [&] {
    const Graph& fg = graph_;
    Finishing f;
    f.string_mode = !g.model.sentence_mode;
    f.mark = mark;
    f.free = true;
    const std::array<Relation, 4> byte_relations = {ByteRelation(f, 'a'), ByteRelation(f, '.'), ByteRelation(f, ' '),
                                                    ByteRelation(f, '\t')};
    Shapes& shapes = shapes_[mark];
    for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
      shapes.plain_word[s] = Apply(byte_relations[0], Apply(byte_relations[2], static_cast<States>(1u << s)));
    }
    std::string classes;
    // A terminal's relation, made when its shape is first met.
    auto terminal = [&](const Alt& alt) -> const Relation& {
      if (alt.flags & kPlainWord) return shapes.plain_word;
      const std::uint64_t code = ShapeOf(g.MappedOf(alt), classes);
      bool added;
      const std::uint32_t next = static_cast<std::uint32_t>(shapes.relations.size());
      std::uint32_t id;
      if (code != 0) {
        id = shapes.by_code.FindOrAdd(code, next, added);
      } else {
        auto [it, fresh] = shapes.by_classes.try_emplace(classes, next);
        id = it->second;
        added = fresh;
      }
      if (added) {
        Relation r;
        for (std::uint32_t s = 0; s < 2 * kStates; ++s) r[s] = static_cast<States>(1u << s);
        for (const char cls : classes) {
          for (std::uint32_t s = 0; s < 2 * kStates; ++s) r[s] = Apply(byte_relations[static_cast<std::size_t>(cls)], r[s]);
        }
        shapes.relations.push_back(r);
      }
      return shapes.relations[id];
    };

    const std::size_t n = g.symbol_count;
    std::vector<Relation>& r = relations_[mark];
    r.assign(n, Relation{});
    auto evaluate = [&](std::uint32_t x) {
      Relation reached = r[x];
      const Grammar::AltList list = g.ListOf(x);
      for (std::uint32_t k = 0; k < list.count; ++k) {
        const Alt alt = list.At(k);
        if (alt.chance == 0) continue;
        if (Grammar::Terminal(alt)) {
          const Relation& t = terminal(alt);
          for (std::uint32_t s = 0; s < 2 * kStates; ++s) reached[s] |= t[s];
          continue;
        }
        for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
          States at = static_cast<States>(1u << s);
          for (const std::uint32_t y : g.Symbols(alt)) {
            if ((at = Apply(r[y], at)) == 0) break;
          }
          reached[s] |= at;
        }
      }
      const bool grew = reached != r[x];
      r[x] = reached;
      return grew;
    };
    // The least relations, on a work list: a symbol again whenever one that
    // it names grew.  The rules last in the file first, since a rule mostly
    // names those after it; in any order the work ends, each relation
    // growing at most 256 times.
    std::vector<std::uint32_t> queue;
    std::vector<bool> queued(n, false);
    for (std::size_t r = g.model.rules.size(); r-- > 0;) {
      queue.push_back(g.model.rules[r].symbol);
      queued[g.model.rules[r].symbol] = true;
    }
    std::reverse(queue.begin(), queue.end());
    while (!queue.empty()) {
      stop();
      const std::uint32_t x = queue.back();
      queue.pop_back();
      queued[x] = false;
      if (!evaluate(x)) continue;
      for (std::uint32_t e = fg.users_begin[x]; e < fg.users_begin[x + 1]; ++e) {
        const std::uint32_t user = fg.users[e];
        if (!queued[user]) {
          queued[user] = true;
          queue.push_back(user);
        }
      }
    }
  });
  return relations_[mark];
}

std::uint64_t FreeRelations::ShapeOf(const Mapped& m, std::string& classes) {
  classes.clear();
  for (std::uint32_t k = 0; k < m.size; ++k) {
    const unsigned char c = m[k];
    const char cls = c == ' ' ? 2 : c <= 32 ? 3 : IsMark(c) ? 1 : 0;
    if (cls < 2 && !classes.empty() && classes.back() == cls) continue;
    classes.push_back(cls);
  }
  if (classes.size() > 31) return 0;
  std::uint64_t code = 1;
  for (const char cls : classes) code = code << 2 | static_cast<std::uint64_t>(cls);
  return code;
}

const Relation& FreeRelations::OfTerminal(const Grammar& g, bool mark, const Alt& a) const {
  if (a.flags & kPlainWord) return shapes_[mark].plain_word;
  std::string classes;
  const std::uint64_t code = ShapeOf(g.MappedOf(a), classes);
  const Shapes& shapes = shapes_[mark];
  return shapes.relations[code != 0 ? shapes.by_code.Find(code) : shapes.by_classes.at(classes)];
}

std::size_t ChartBeginning::Find(std::vector<std::pair<std::uint32_t, std::uint32_t>>& next) {
  const std::vector<Relation>& free = g_.free.Of(g_, chart_.f_.mark, chart_.stop_);
  Finishing writer = chart_.f_;
  writer.free = true;
  const std::string_view text = chart_.f_.text;
  auto state = [&](std::uint32_t q, std::size_t i) {
    return q * 2 + (i > 0 && IsMark(static_cast<unsigned char>(text[i - 1])) ? 1 : 0);
  };
  // A sentence ends in a body or after it, with its final mark as assumed.
  States accept = 0;
  for (const std::uint32_t q : {kBodyN, kBodyD, kTrail}) {
    for (std::uint32_t mark = 0; mark < 2; ++mark) {
      if (chart_.f_.string_mode || (mark == 1) == chart_.f_.mark) accept |= static_cast<States>(1u << (q * 2 + mark));
    }
  }

  // Per node and symbol waited for there: the states in which it may end so
  // that the rest of some derivation can still end well.
  FlatIndex<std::uint64_t, WordHash> cont_index;
  std::vector<States> conts;
  auto cont = [&](std::uint32_t u, std::uint32_t symbol) -> States {
    const std::uint32_t k = cont_index.Find(Pair(u, symbol));
    return k == kNone ? 0 : conts[k];
  };
  auto cont_slot = [&](std::uint32_t u, std::uint32_t symbol) {
    bool added;
    const std::uint32_t k = cont_index.FindOrAdd(Pair(u, symbol), static_cast<std::uint32_t>(conts.size()), added);
    if (added) conts.push_back(0);
    return k;
  };
  auto rest = [&](const Alt& alt, std::uint32_t after, States then) {
    const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
    for (std::size_t k = symbols.size(); k-- > after;) then = Before(free[symbols[k]], then);
    return then;
  };
  // What was predicted at a node, grouped by the symbol predicted: its
  // alternatives' waits, each for a symbol at a dot.
  struct Wait {
    std::uint32_t symbol, owner;
    std::uint32_t begin, size, dot;  // the alternative's list in the model
  };
  std::vector<Wait> waits;
  // What may follow a wait's symbol: the rest of its list, then `then`.
  auto rest_of = [&](const Wait& w, States then) {
    for (std::uint32_t k = w.size; k-- > w.dot + 1;) then = Before(free[g_.model.lists[w.begin + k]], then);
    return then;
  };
  FlatIndex<std::uint64_t, WordHash> first_of_owner;
  // A node's continuations: from the items that began earlier, then through
  // what was predicted here, owner before what it waits for, on a work list
  // since a symbol may wait here for itself.  `waits` lie grouped by owner.
  auto solve_node = [&](const NodeData& node) {
    const std::uint32_t u = node.id;
    if (u == 0) conts[cont_slot(0, g_.model.start)] |= accept;
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      const Reaction& reaction = chart_.reactions_[r];
      const std::uint32_t k = cont_slot(u, reaction.symbol);
      for (std::uint32_t w = reaction.waits_begin; w < reaction.waits_end; ++w) {
        const Item& item = chart_.items_[chart_.waits_[w]];
        const Alt& alt = chart_.AltAt(item.alt);
        conts[k] |= rest(alt, item.dot + 1, cont(item.start, alt.owner));
      }
    }
    first_of_owner.Clear();
    chart_.work_list_.clear();
    for (std::uint32_t k = 0; k < waits.size(); ++k) {
      cont_slot(u, waits[k].symbol);
      if (k == 0 || waits[k - 1].owner != waits[k].owner) {
        bool added;
        first_of_owner.FindOrAdd(waits[k].owner, k, added);
        chart_.work_list_.push_back(waits[k].owner);
      }
    }
    while (!chart_.work_list_.empty()) {
      chart_.stop_();
      const std::uint32_t owner = chart_.work_list_.back();
      chart_.work_list_.pop_back();
      const States then = cont(u, owner);
      const std::uint32_t first = first_of_owner.Find(owner);
      if (then == 0 || first == kNone) continue;
      for (std::uint32_t k = first; k < waits.size() && waits[k].owner == owner; ++k) {
        States& c = conts[cont_slot(u, waits[k].symbol)];
        const States grown = c | rest_of(waits[k], then);
        if (grown != c) {
          c = grown;
          chart_.work_list_.push_back(waits[k].symbol);
        }
      }
    }
  };

  std::size_t reached = 0;
  auto reach = [&](std::size_t i, std::uint32_t alt, std::uint32_t offset) {
    if (i < reached) return;
    if (i > reached) {
      reached = i;
      next.clear();
    }
    if (alt != kNone && next.size() < kMostNext) next.push_back({alt, offset});
  };
  // Inside a text scanned at u: where the rest of it, and of the
  // derivation, can be written.
  std::vector<std::uint32_t> paths, following;
  auto reach_in_text = [&](std::uint32_t u, std::uint32_t a, const Alt& alt, States then) {
    if (then == 0) return;
    const Mapped mapped = g_.MappedOf(alt);
    auto can_end = [&](std::uint32_t b, States from) {
      if (b == 0) return (Apply(g_.free.OfTerminal(g_, chart_.f_.mark, alt), from) & then) != 0;
      for (; b < mapped.size && from != 0; ++b) {
        States to = 0;
        for (unsigned bits = from; bits != 0; bits &= bits - 1) {
          const std::uint32_t s = static_cast<std::uint32_t>(std::countr_zero(bits));
          writer.Step(s / 2, mapped[b], 0, [&](std::uint32_t q, std::uint32_t written, unsigned char e) {
            to |= static_cast<States>(1u << (q * 2 + (written ? IsMark(e) : s % 2)));
          });
        }
        from = to;
      }
      return (from & then) != 0;
    };
    paths.assign(1, u);
    for (std::uint32_t b = 0; b < mapped.size && !paths.empty(); ++b) {
      following.clear();
      for (const std::uint32_t p : paths) {
        const std::uint32_t i = chart_.PlaceOf(p);
        // Where the words found are all that are kept, another at the same
        // place changes nothing.
        if ((i > reached || (i == reached && next.size() < kMostNext)) &&
            can_end(b, static_cast<States>(1u << state(chart_.StateOf(p), i)))) {
          reach(i, a, b);
        }
        chart_.f_.Step(chart_.StateOf(p), mapped[b], i, [&](std::uint32_t to, std::uint32_t advance, unsigned char) {
          const std::uint32_t node = (i + advance) * kStates + to;
          if (std::find(following.begin(), following.end(), node) == following.end()) following.push_back(node);
        });
      }
      paths.swap(following);
    }
  };
  // Where a symbol ended and the derivation can go on, and inside the
  // texts scanned.
  auto reach_chart = [&] {
    for (const Constituent& con : chart_.cons_) {
      chart_.stop_();
      const States here = static_cast<States>(1u << state(chart_.StateOf(con.end), chart_.PlaceOf(con.end)));
      if (!con.in.Zero() && (cont(con.start, con.symbol) & here)) reach(chart_.PlaceOf(con.end), kNone, 0);
    }
    for (const auto& [u, a] : chart_.scanned_) {
      chart_.stop_();
      const Alt alt = chart_.AltAt(a);
      reach_in_text(u, a, alt, cont(u, alt.owner));
    }
  };

  for (const std::uint32_t slot : chart_.order_) {
    const NodeData& node = chart_.nodes_[slot];
    waits.clear();
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      const Reaction& reaction = chart_.reactions_[r];
      for (std::uint32_t k = reaction.selfs_begin; k < reaction.selfs_end; ++k) {
        const Alt alt = chart_.AltAt(chart_.selfs_[k].alt);
        waits.push_back({reaction.symbol, alt.owner, alt.begin, alt.size, chart_.selfs_[k].dot});
      }
    }
    std::stable_sort(waits.begin(), waits.end(), [](const Wait& x, const Wait& y) { return x.owner < y.owner; });
    solve_node(node);
  }
  reach_chart();

  // Terminals that share fewer than kKeyBytes bytes with the text were not
  // scanned; they reach as far as `reached` only from the nodes after the
  // last kKeyBytes + 1 bytes other than blanks before it.  There every
  // prediction is made again without regard to the text, which also finds
  // the words that could come next.  Such a node may predict the whole
  // grammar: its continuations are kept per symbol while it is solved, and
  // only those of what the chart itself predicted are kept after.
  std::size_t window = reached;
  for (std::uint32_t solid = 0; window > 0 && solid <= kKeyBytes;) {
    --window;
    if (!IsBlank(text[window])) ++solid;
  }
  std::size_t first = chart_.order_.size();
  while (first > 0 && chart_.PlaceOf(chart_.nodes_[chart_.order_[first - 1]].id) >= window) --first;
  if (first == chart_.order_.size()) return reached;
  // Per symbol: the node that last expanded it, its place in that node's
  // list, its continuation there.
  std::vector<std::uint32_t> seen(g_.symbol_count, kNone), index_in(g_.symbol_count, 0), symbols_here;
  std::vector<States> dense(g_.symbol_count, 0);
  // What the window's terminals reach, kept apart and added after the chart's.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> window_next;
  std::size_t window_reached = 0;
  for (std::size_t k = first; k < chart_.order_.size(); ++k) {
    const NodeData& node = chart_.nodes_[chart_.order_[k]];
    const std::uint32_t u = node.id;
    const Kind kind = chart_.KindAt(u);
    symbols_here.clear();
    auto expand = [&](std::uint32_t s) {
      if (seen[s] != u) {
        seen[s] = u;
        dense[s] = 0;
        index_in[s] = static_cast<std::uint32_t>(symbols_here.size());
        symbols_here.push_back(s);
      }
    };
    if (u == 0) {
      expand(g_.model.start);
      dense[g_.model.start] |= accept;
    }
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      const Reaction& reaction = chart_.reactions_[r];
      if (reaction.waits_begin == reaction.waits_end) continue;
      expand(reaction.symbol);
      for (std::uint32_t w = reaction.waits_begin; w < reaction.waits_end; ++w) {
        const Item& item = chart_.items_[chart_.waits_[w]];
        const Alt& alt = chart_.AltAt(item.alt);
        dense[reaction.symbol] |= rest(alt, item.dot + 1, cont(item.start, alt.owner));
      }
    }
    // Each symbol's alternatives' waits lie together, in the order expanded.
    waits.clear();
    std::vector<std::uint32_t> waits_of(1, 0);
    for (std::size_t e = 0; e < symbols_here.size(); ++e) {
      chart_.stop_();
      const std::uint32_t s = symbols_here[e];
      const Grammar::AltList list = g_.ListOf(s);
      for (std::uint32_t k = 0; k < list.count; ++k) {
        const Alt alt = list.At(k);
        if (alt.chance == 0 || Grammar::Terminal(alt)) continue;
        const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
        for (std::uint32_t j = 0; j < symbols.size(); ++j) {
          waits.push_back({symbols[j], s, alt.begin, alt.size, j});
          expand(symbols[j]);
          if (g_.NullSum(kind, symbols[j]) == 0) break;
        }
      }
      waits_of.push_back(static_cast<std::uint32_t>(waits.size()));
    }
    // symbols_here[e]'s waits: waits[waits_of[e]] up to waits_of[e + 1].
    chart_.work_list_.clear();
    for (std::uint32_t e = 0; e < symbols_here.size(); ++e) chart_.work_list_.push_back(e);
    while (!chart_.work_list_.empty()) {
      chart_.stop_();
      const std::uint32_t e = chart_.work_list_.back();
      chart_.work_list_.pop_back();
      const States then = dense[symbols_here[e]];
      if (then == 0 || e + 1 >= waits_of.size()) continue;
      for (std::uint32_t w = waits_of[e]; w < waits_of[e + 1]; ++w) {
        States& c = dense[waits[w].symbol];
        const States grown = c | rest_of(waits[w], then);
        if (grown != c) {
          c = grown;
          chart_.work_list_.push_back(index_in[waits[w].symbol]);
        }
      }
    }
    // What the chart predicted here keeps its continuation for later nodes.
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      conts[cont_slot(u, chart_.reactions_[r].symbol)] = dense[chart_.reactions_[r].symbol];
    }
    if (u == 0) conts[cont_slot(0, g_.model.start)] = dense[g_.model.start];
    // The terminals of everything predicted here.  One whose first byte
    // other than a blank is not the text's next such byte (`solid`) gets no
    // further than that byte: once the words to offer are all found and
    // what is reached lies there, it changes nothing.
    std::swap(reached, window_reached);
    next.swap(window_next);
    std::size_t solid = chart_.PlaceOf(u);
    while (solid < chart_.n_ && IsBlank(text[solid])) ++solid;
    auto fits = [&](const Alt& alt) {
      const Mapped m = g_.MappedOf(alt);
      std::uint32_t k = 0;
      while (k < m.size && m[k] <= 32) ++k;
      if (k == m.size || solid == chart_.n_) return k == m.size;
      const unsigned char c = m[k], t = static_cast<unsigned char>(text[solid]);
      return c == t || (solid == 0 && c >= 'a' && c <= 'z' && c - 'a' + 'A' == t);
    };
    for (const std::uint32_t s : symbols_here) {
      const States then = dense[s];
      if (then == 0) continue;
      const Grammar::AltList list = g_.ListOf(s);
      for (std::uint32_t k = 0; k < list.count; ++k) {
        chart_.stop_();
        const Alt alt = list.At(k);
        if (alt.chance == 0 || !Grammar::Terminal(alt)) continue;
        if (next.size() >= kMostNext && reached >= solid && !fits(alt)) continue;
        reach_in_text(u, list.first + k, alt, then);
      }
    }
    std::swap(reached, window_reached);
    next.swap(window_next);
  }
  reached = 0;
  next.clear();
  reach_chart();
  if (window_reached > reached) {
    reached = window_reached;
    next.clear();
  }
  if (window_reached == reached) {
    for (const auto& entry : window_next) {
      if (next.size() >= kMostNext) break;
      next.push_back(entry);
    }
  }
  return reached;
}

std::vector<std::string> NextWords(const Grammar& g, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& next,
                                   std::size_t reached) {
  std::vector<std::string> words;
  for (const auto& [a, offset] : next) {
    if (words.size() >= 10) break;
    const Alt alt = g.AltAt(a);
    const Mapped mapped = g.MappedOf(alt);
    std::uint32_t from = offset;
    while (from < mapped.size && mapped[from] <= 32) ++from;
    std::uint32_t to = from;
    while (to < mapped.size && mapped[to] > 32) ++to;
    if (from == to) continue;
    std::string word;
    for (std::uint32_t k = from; k < to; ++k) word.push_back(static_cast<char>(mapped[k]));
    if (reached == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
  }
  return words;
}

}  // namespace praatwiel::recognition
