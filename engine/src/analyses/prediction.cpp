// Prediction: what a node predicts, only what can begin with the text there
// (the terminals found by their keys, the left corners walked upwards), and
// the terminals it scans.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "analyses/chart.h"
#include "praatwiel/text.h"

namespace praatwiel::recognition {

// Node 0 is a real node, so the node marks start at kNone: with 0 there, Predict(0) would take
// every symbol as predicted already.
Prediction::Prediction(Chart& chart)
    : chart_(chart),
      g_(chart.g_),
      predicted_(g_.symbol_count, kNone),
      reaction_node_(g_.symbol_count, kNone),
      reaction_slot_(g_.symbol_count, 0),
      start_mark_(g_.symbol_count, 0),
      matched_(chart.store_->matched) {}

// Finds the terminals whose key matches the text at `place`, marks their owners, and then marks
// every symbol reached from those through the corner parents. The count and the next solid byte
// only move forward, so places must come in rising order.
void Prediction::MarkStarts(std::uint32_t place) {
  // Bytes other than blanks before `place`, and the first of them after it.
  while (count_place_ < place) {
    if (!IsBlank(chart_.f_.text[count_place_])) ++count_;
    ++count_place_;
  }
  if (next_solid_ < place) next_solid_ = place;
  while (next_solid_ < chart_.n_ && IsBlank(chart_.f_.text[next_solid_])) ++next_solid_;
  // Places with only blanks between them see the same solid bytes ahead, so the marks still hold.
  // In "A  B", places 1, 2 and 3 all have one solid byte before them, and the work is done once.
  if (marked_for_ == count_) return;
  marked_for_ = count_;
  // A new stamp voids all the old marks at once, without a pass over every symbol.
  ++start_stamp_;
  matched_.clear();
  // The terminals whose key stands here, and at the text's first byte those
  // that the capital makes so.
  std::array<unsigned char, kKeyBytes> window;
  std::uint32_t length = 0;
  // Blanks are left out of the window. Near the end of the text it may stay shorter than
  // kKeyBytes, and then longer keys are not tried.
  for (std::uint32_t p = next_solid_; p < chart_.n_ && length < kKeyBytes; ++p) {
    if (!IsBlank(chart_.f_.text[p])) window[length++] = static_cast<unsigned char>(chart_.f_.text[p]);
  }
  auto look_up = [&] {
    std::uint64_t h = kKeySeed;
    std::array<unsigned char, kKeyBytes> key;
    // The hash grows by one byte a turn, so one pass tries every beginning of the window; bit k of
    // `lengths` tells whether keys of k bytes are worth looking up.
    for (std::uint32_t k = 1; k <= length; ++k) {
      h = KeyStep(h, window[k - 1]);
      if (!(g_.keys.lengths >> k & 1)) continue;
      const std::uint32_t hash = static_cast<std::uint32_t>(KeyEnd(h, k) >> 32);
      // The top bits of the hash choose the stretch of `sorted` to search, which ends where the
      // next directory entry begins.
      const std::uint32_t d = hash >> g_.keys.shift;
      for (std::uint32_t e = g_.keys.directory[d]; e < g_.keys.directory[d + 1]; ++e) {
        chart_.stop_();
        if (g_.keys.sorted[e].hash != hash) continue;
        const std::uint32_t a = g_.keys.sorted[e].alt;
        // Equal hashes do not prove equal keys, so the key is worked out from the terminal's own
        // bytes and compared.
        if (TerminalKeys::KeyOf(g_.MappedOf(chart_.AltAt(a)), key) == k &&
            std::equal(key.begin(), key.begin() + k, window.begin())) {
          matched_.push_back(a);
        }
      }
    }
  };
  look_up();
  // The finishing writes a small first letter as a capital, so a text starting with "De" can come
  // from "De" or "de". The second look-up has another first byte, so it cannot match the same
  // terminal again.
  if (next_solid_ == 0 && length > 0 && window[0] >= 'A' && window[0] <= 'Z') {
    window[0] = static_cast<unsigned char>(window[0] - 'A' + 'a');
    look_up();
  }
  chart_.work_list_.clear();
  for (const std::uint32_t a : matched_) {
    const std::uint32_t owner = chart_.AltAt(a).owner;
    if (start_mark_[owner] != start_stamp_) {
      start_mark_[owner] = start_stamp_;
      chart_.work_list_.push_back(owner);
    }
  }
  while (!chart_.work_list_.empty()) {
    chart_.stop_();
    const std::uint32_t y = chart_.work_list_.back();
    chart_.work_list_.pop_back();
    // A symbol is put on the list only when it is first marked, so cycles among the corners end.
    for (std::uint32_t e = g_.corners.parents_begin[y]; e < g_.corners.parents_begin[y + 1]; ++e) {
      const std::uint32_t x = g_.corners.parents[e];
      if (start_mark_[x] != start_stamp_) {
        start_mark_[x] = start_stamp_;
        chart_.work_list_.push_back(x);
      }
    }
  }
}

// Gathers what waits at node v, predicts from there until no new symbol comes, scans the terminals
// that fit, and last lays out the reactions of v. Node 0, the first place in state kLead, also
// predicts the start symbol.
void Prediction::Predict(std::uint32_t v) {
  const NodeData node = chart_.nodes_[chart_.node_slot_.Find(v)];
  MarkStarts(chart_.PlaceOf(v));
  const Kind kind = chart_.KindAt(v);
  chart_.new_waits_.clear();
  chart_.new_selfs_.clear();
  for (std::uint32_t i = node.items_begin; i < node.items_end; ++i) {
    const Item& item = chart_.items_[i];
    const std::span<const std::uint32_t> symbols = g_.Symbols(chart_.AltAt(item.alt));
    // An item past its last symbol, or with chance zero, waits for nothing.
    if (!item.in.Zero() && item.dot < symbols.size()) chart_.new_waits_.push_back({symbols[item.dot], i});
  }
  chart_.work_list_.clear();
  auto predict = [&](std::uint32_t s) {
    // The mark holds the node that last predicted the symbol, so nothing needs clearing between
    // nodes, and a symbol that predicts itself is expanded once.
    if (predicted_[s] != v && Startable(s)) {
      predicted_[s] = v;
      chart_.work_list_.push_back(s);
    }
  };
  if (v == 0) predict(g_.model.start);
  for (const auto& [symbol, item] : chart_.new_waits_) predict(symbol);
  while (!chart_.work_list_.empty()) {
    const std::uint32_t s = chart_.work_list_.back();
    chart_.work_list_.pop_back();
    const Grammar::AltList list = g_.ListOf(s);
    for (std::uint32_t k = 0; k < list.count; ++k) {
      chart_.Work();
      const std::uint32_t a = list.first + k;
      const Alt alt = list.At(k);
      if (alt.chance == 0) continue;
      if (Grammar::Terminal(alt)) {
        // The others are found by their keys, below.
        if (alt.flags & kPureBlanks) Scan(v, a);
        continue;
      }
      // The chances that all symbols before place j span nothing, summed and best; the
      // alternative's own chance is not in them. For a list A B C where A has null sum 0.5 and B
      // has 0, A waits with 1, B with 0.5, and C is not reached.
      double in = 1.0, best = 1.0;
      const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
      for (std::uint32_t j = 0; j < symbols.size(); ++j) {
        const std::uint32_t y = symbols[j];
        if (Startable(y)) {
          chart_.new_selfs_.push_back({y, SelfWait{a, j, in, best}});
          predict(y);
        }
        if (g_.NullSum(kind, y) == 0) break;
        in *= g_.NullSum(kind, y);
        best *= g_.NullBest(kind, y);
      }
    }
  }
  // Only after the loop above is it settled which owners this node predicts.
  for (const std::uint32_t a : matched_) {
    if (predicted_[chart_.AltAt(a).owner] == v) Scan(v, a);
  }

  // What waits here, by symbol, in the order the symbols first come; the
  // start symbol at the first node always has its entry, which says that
  // the node predicts it.  Each symbol's waits and predictions are counted,
  // then laid out together.
  const std::uint32_t first = static_cast<std::uint32_t>(chart_.reactions_.size());
  auto reaction_of = [&](std::uint32_t symbol) {
    if (reaction_node_[symbol] != v) {
      reaction_node_[symbol] = v;
      reaction_slot_[symbol] = static_cast<std::uint32_t>(chart_.reactions_.size());
      chart_.reactions_.push_back(Reaction{v, symbol, 0, 0, 0, 0});
    }
    return reaction_slot_[symbol];
  };
  if (v == 0) reaction_of(g_.model.start);
  // For now the two ends hold plain counts; the loop over the new reactions turns them into
  // ranges.
  for (const auto& [symbol, item] : chart_.new_waits_) ++chart_.reactions_[reaction_of(symbol)].waits_end;
  for (const auto& [symbol, wait] : chart_.new_selfs_) ++chart_.reactions_[reaction_of(symbol)].selfs_end;
  std::uint32_t waits_at = static_cast<std::uint32_t>(chart_.waits_.size());
  std::uint32_t selfs_at = static_cast<std::uint32_t>(chart_.selfs_.size());
  for (std::uint32_t r = first; r < chart_.reactions_.size(); ++r) {
    Reaction& reaction = chart_.reactions_[r];
    reaction.waits_begin = waits_at;
    waits_at += reaction.waits_end;
    // The end goes back to the beginning and serves as the place to fill next. With waits_at 10
    // and counts 2 and 3, the ranges begin at 10 and 12, and filling brings their ends to 12 and
    // 15.
    reaction.waits_end = reaction.waits_begin;
    reaction.selfs_begin = selfs_at;
    selfs_at += reaction.selfs_end;
    reaction.selfs_end = reaction.selfs_begin;
    bool added;
    chart_.reaction_index_.FindOrAdd(Pair(v, reaction.symbol), r, added);
    chart_.Work();
  }
  chart_.waits_.resize(waits_at);
  chart_.selfs_.resize(selfs_at);
  for (const auto& [symbol, item] : chart_.new_waits_) {
    // The counting pass has set the slot of every symbol met here, so it can be read directly.
    chart_.waits_[chart_.reactions_[reaction_slot_[symbol]].waits_end++] = item;
  }
  for (const auto& [symbol, wait] : chart_.new_selfs_) {
    chart_.selfs_[chart_.reactions_[reaction_slot_[symbol]].selfs_end++] = wait;
  }
  NodeData& stored = chart_.nodes_[chart_.node_slot_.Find(v)];
  stored.reactions_begin = first;
  stored.reactions_end = static_cast<std::uint32_t>(chart_.reactions_.size());
}

// Runs the terminal's bytes through the finishing from node v and adds its chance to a constituent
// of its owner at each node where a path ends. When no path is left, the rest of the bytes is
// skipped.
void Prediction::Scan(std::uint32_t v, std::uint32_t a) {
  const Alt& alt = chart_.AltAt(a);
  const Mapped mapped = g_.MappedOf(alt);
  struct Path {
    std::uint32_t node;
    double count;
  };
  chart_.scanned_.push_back({v, a});
  chart_.Work();
  std::vector<Path> paths{{v, 1.0}}, next;
  for (std::uint32_t b = 0; b < mapped.size && !paths.empty(); ++b) {
    next.clear();
    for (const Path& p : paths) {
      const std::uint32_t place = Chart::PlaceOf(p.node);
      chart_.f_.Step(Chart::StateOf(p.node), mapped[b], place, [&](std::uint32_t to, std::uint32_t advance, unsigned char) {
        // A node number is the place times kStates plus the state: from place 3 in kBodyN (25),
        // writing one byte and staying in kBodyN leads to 33.
        const std::uint32_t node = (place + advance) * kStates + to;
        for (Path& q : next) {
          // Paths that meet in a node go on as one with their counts added, so no node is listed
          // twice.
          if (q.node == node) {
            q.count += p.count;
            return;
          }
        }
        next.push_back({node, p.count});
      });
    }
    paths.swap(next);
  }
  for (const Path& p : paths) {
    // Back where it began, the text spanned nothing: that is counted in the
    // symbol's chance of spanning nothing.
    if (p.node == v) continue;
    const std::uint32_t c = chart_.ConstituentAt(p.node, alt.owner, v);
    Constituent& con = chart_.cons_[c];
    // The sum takes every way of reading, the best only one: with P 0.25 and a count of 2, `in`
    // grows by 0.5 while `best` is compared with 0.25. On a tie the earlier derivation stays.
    con.in += Chance::Of(Grammar::P(alt) * p.count);
    if (con.best < Chance::Of(Grammar::P(alt))) {
      con.best = Chance::Of(Grammar::P(alt));
      con.back = Back::Terminal;
      con.ref = a;
    }
  }
}

}  // namespace praatwiel::recognition
