// The chart of one text: a parse in Earley's manner with inside and Viterbi
// chances, over the text paired with the state of the finishing
// (finishing.h).  Every zero-width state change moves forward in a fixed
// order of the states, so the chart is processed node after node, each span
// once.
//
// The chart holds only what the text can reach.  A node predicts a symbol
// only when it can begin with the text there: every terminal's bytes other
// than blanks must stand in the text in a row, so the terminals are indexed
// once per grammar by their first such bytes, and the symbols that can begin
// with those found at a place are marked by walking the grammar's left
// corners upwards from them.  What waits at a node for a symbol completed
// there, when it is a single item with that symbol last, is passed by in one
// step to the top of such a chain (Leo's improvement), so that a
// right-recursive list costs time and room linear in its length.
//
// Its parts: the store (what a thread keeps for its next text), the chart
// itself (its entries and spans, chart.cpp), the Leo chains (chart.cpp), the
// closure of a span under the unit steps (unit_closure.cpp), the prediction
// and scan (prediction.cpp); once it has run, the result and its derivation
// (derivation.cpp) or, for a text not made, how far it goes (beginning.cpp).
// Work(), the count between two looks at the stop request and the chart's
// size, stands in every part's inner loops, so it is defined here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyses/finishing.h"
#include "analyses/flat_index.h"
#include "analyses/recognition_grammar.h"
#include "praatwiel/recognise.h"

namespace praatwiel::recognition {

using Grammar = Recogniser::Grammar;

struct Triple {
  std::uint32_t a, b, c;
  bool operator==(const Triple&) const = default;
};
struct TripleHash {
  std::size_t operator()(const Triple& k) const {
    return static_cast<std::size_t>(MixBits((std::uint64_t{k.a} << 32 | k.b) ^ (std::uint64_t{k.c} * 0x9E3779B97F4A7C15ull)));
  }
};

inline std::uint64_t Pair(std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; }

// A chance as a double and a binary exponent of its own: the chance of a
// text of hundreds of words lies far below the smallest double, and the
// chances that meet at one place of the chart differ by as much.
struct Chance {
  double m = 0;  // 0, or from 0.5 to below 1
  std::int64_t e = 0;

  static Chance Of(double x, std::int64_t e = 0) {
    if (x == 0) return {};
    int k;
    const double m = std::frexp(x, &k);
    return {m, e + k};
  }
  bool Zero() const { return m == 0; }
  double Log2() const { return std::log2(m) + static_cast<double>(e); }
  // As a double times 2^-shift: for a linear solve among chances alike in size.
  double Scaled(std::int64_t shift) const {
    return m == 0 ? 0.0 : std::ldexp(m, static_cast<int>(std::clamp<std::int64_t>(e - shift, -2000, 2000)));
  }
  friend Chance operator*(Chance a, double p) { return Of(a.m * p, a.e); }
  friend Chance operator*(Chance a, Chance b) { return a.m == 0 || b.m == 0 ? Chance{} : Of(a.m * b.m, a.e + b.e); }
  Chance& operator+=(Chance b) {
    if (b.m == 0) return *this;
    if (m == 0 || b.e > e) std::swap(*this, b);
    if (b.m != 0) *this = Of(m + b.Scaled(e), e);
    return *this;
  }
  friend bool operator<(Chance a, Chance b) {
    if (b.m == 0) return false;
    if (a.m == 0) return true;
    return a.e != b.e ? a.e < b.e : a.m < b.m;
  }
};

struct Item {
  std::uint32_t alt, dot, start;
  Chance in, best;
  // The best derivation: the item before it ended at pred_node (kNone: it
  // began at `start` with only symbols that span nothing there), and the
  // symbol after it spans `child` (a constituent here), or nothing (kNone).
  std::uint32_t pred_node = kNone, pred_item = kNone, child = kNone;
};

enum class Back : std::uint8_t { Terminal, Item, Unit, Leo };

struct Constituent {
  std::uint32_t symbol, start, end;
  Chance in, best;
  Back back = Back::Terminal;
  // The alternative, the complete item, the unit edge, or for a chain passed
  // by in one step the constituent at its foot.
  std::uint32_t ref = kNone;
  std::uint32_t child = kNone;  // a unit edge's constituent spanning the same; a chain's entry
  std::uint32_t next_arrival = kNone;  // made before its node's turn: the next one so made
};

// An alternative predicted at a node, waiting there for its symbol at `dot`,
// those before it spanning nothing (with these chances).
struct SelfWait {
  std::uint32_t alt, dot;
  double in, best;
};

// Everything at a node that a constituent of one symbol beginning there
// moves on: items that began earlier, and alternatives predicted there.
constexpr std::uint32_t kUnknown = 0xFFFFFFFEu;  // a chain's entry, not yet looked at
struct Reaction {
  std::uint32_t node, symbol;
  std::uint32_t waits_begin, waits_end, selfs_begin, selfs_end;
  std::uint32_t leo = kUnknown;  // its chain's entry, or kNone
};

// A completion that leads to one thing only, which the symbol completes: to
// the top of the chain of such steps at once.  A step is an item that began
// earlier, or an alternative predicted at the node with the symbol last and
// only symbols before it that span nothing there.  `in` and `best` are the
// product of the chain's steps.
struct LeoEntry {
  std::uint32_t top_symbol, top_start;
  Chance in, best;
  std::uint32_t node;             // where the step waits
  std::uint32_t item;             // the item, or kNone for a predicted alternative:
  std::uint32_t alt, dot;         // this one
  std::uint32_t up = kNone;       // the entry of the next step
};
constexpr std::uint32_t kOnChain = 0xFFFFFFFDu;  // a reaction on the chain being looked at

struct NodeData {
  std::uint32_t id;
  std::uint32_t arrivals = kNone;
  std::uint32_t items_begin = 0, items_end = 0;
  std::uint32_t reactions_begin = 0, reactions_end = 0;
};

struct Bucket {
  std::vector<std::uint32_t> items, cons;
};


// What the chart holds, kept by the thread for its next text: a text's
// chart grows to its size once, not by doubling every time, and its pages
// are touched once per thread, not once per text.  The nodes in the order
// made, the present node's items, the constituents by their end, start and
// symbol, what waits at a node by node and symbol, every scan (node,
// alternative), the present node's buckets (what ends here, by where it
// began), and scratch.
struct ChartStore {
  std::vector<NodeData> nodes;
  FlatIndex<std::uint32_t, WordHash> node_slot;
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> pending;
  std::vector<std::uint32_t> order;
  std::vector<Item> items;
  FlatIndex<Triple, TripleHash> item_index;
  std::vector<Constituent> cons;
  FlatIndex<Triple, TripleHash> con_index;
  std::vector<Reaction> reactions;
  FlatIndex<std::uint64_t, WordHash> reaction_index;
  std::vector<std::uint32_t> waits;
  std::vector<SelfWait> selfs;
  std::vector<LeoEntry> leo;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scanned;
  std::deque<Bucket> buckets;
  FlatIndex<std::uint64_t, WordHash> bucket_of;
  std::priority_queue<std::uint32_t> bucket_starts;
  std::vector<std::uint32_t> matched;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> new_waits;
  std::vector<std::pair<std::uint32_t, SelfWait>> new_selfs;
  std::vector<std::uint32_t> work_list;
  FlatIndex<std::uint64_t, WordHash> local;

  void Clear();
  std::size_t Bytes() const;

  // A thread keeps at most two (a text not made has two charts), and none
  // that grew past this.
  static constexpr std::size_t kKeptBytes = std::size_t{64} << 20;
  static std::unique_ptr<ChartStore> Take();
  static void Give(std::unique_ptr<ChartStore> store);
};

class Chart;

// Chains of single completions, passed by in one step.
class LeoChains {
 public:
  explicit LeoChains(Chart& chart);
  // The entry of the chain that a reaction begins, or kNone: made when
  // first asked for.
  std::uint32_t Of(std::uint32_t reaction);

 private:
  std::uint32_t Make(std::uint32_t reaction);
  Chart& chart_;
  const Grammar& g_;
};

// The constituents that the unit steps make of a span's constituents: each
// cycle of unit steps solved by its inverse, or by sweeps.
class UnitClosure {
 public:
  explicit UnitClosure(Chart& chart);
  void Apply(std::uint32_t v, std::uint32_t u, Bucket& bucket);

 private:
  Chart& chart_;
  const Grammar& g_;
};

// What a node predicts, and the terminals it scans there.
class Prediction {
 public:
  explicit Prediction(Chart& chart);
  void Predict(std::uint32_t v);

 private:
  void MarkStarts(std::uint32_t place);
  bool Startable(std::uint32_t symbol) const {
    return start_mark_[symbol] == start_stamp_ || (!g_.corners.blank_start.empty() && g_.corners.blank_start[symbol]);
  }
  void Scan(std::uint32_t v, std::uint32_t alt);

  Chart& chart_;
  const Grammar& g_;
  // Per symbol: the node that last predicted it; whether it can begin at the
  // place last marked.
  std::vector<std::uint32_t> predicted_;
  std::vector<std::uint32_t> reaction_node_, reaction_slot_;  // the present node's entry of a symbol
  std::vector<std::uint32_t> start_mark_;
  std::uint32_t start_stamp_ = 0;
  std::vector<std::uint32_t>& matched_;  // terminals whose key stands at the marked place
  std::uint32_t marked_for_ = kNone;     // bytes other than blanks before that place
  // The place up to which those bytes are counted, their count, and the
  // first place from there on that holds no blank.
  std::uint32_t count_place_ = 0, count_ = 0, next_solid_ = 0;
};

class Chart {
 public:
  Chart(const Grammar& g, std::string_view text, bool mark, std::stop_token stop);
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  void Run();

 private:
  friend class LeoChains;
  friend class UnitClosure;
  friend class Prediction;
  friend class ChartResult;
  friend class ChartBeginning;

  static std::uint32_t PlaceOf(std::uint32_t node) { return node / kStates; }
  static std::uint32_t StateOf(std::uint32_t node) { return node % kStates; }
  Kind KindAt(std::uint32_t node) const { return f_.KindOf(StateOf(node)); }
  Alt AltAt(std::uint32_t a) const { return g_.AltAt(a); }

  void Work();
  std::uint32_t NodeSlot(std::uint32_t id);
  Bucket& BucketFor(std::uint32_t start);
  // A span's inner loop calls this for every item it moves on.  Kept out of
  // that loop, with the index's probe inlined into it, the loop stays small:
  // on S : S, S | a over 350 words, 10 % less time than inlined into the
  // loop, and 8 % fewer instructions than with the probe called from here.
  [[gnu::noinline, gnu::flatten]] std::uint32_t ItemAt(std::uint32_t alt, std::uint32_t dot, std::uint32_t start,
                                                       bool& added);
  std::uint32_t ConstituentAt(std::uint32_t v, std::uint32_t symbol, std::uint32_t start);
  std::uint32_t ReactionOf(std::uint32_t node, std::uint32_t symbol) const {
    return reaction_index_.Find(Pair(node, symbol));
  }

  void Process(std::uint32_t v);
  void Span(std::uint32_t v, std::uint32_t u, Bucket& bucket);

  const Grammar& g_;
  std::size_t n_;
  Finishing f_;
  StopCheck stop_;
  // A chart may hold a few entries for every symbol of the grammar at one
  // node, whatever the text: beyond the budget, room for those.
  std::size_t budget_;

  std::unique_ptr<ChartStore> store_ = ChartStore::Take();
  struct StoreReturn {
    Chart* chart;
    ~StoreReturn() { ChartStore::Give(std::move(chart->store_)); }
  };

  std::vector<NodeData>& nodes_ = store_->nodes;
  FlatIndex<std::uint32_t, WordHash>& node_slot_ = store_->node_slot;
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>>& pending_ = store_->pending;
  std::vector<std::uint32_t>& order_ = store_->order;  // the nodes' slots in the order processed
  std::uint32_t current_ = kNone;                      // the node being processed

  std::vector<Item>& items_ = store_->items;
  FlatIndex<Triple, TripleHash>& item_index_ = store_->item_index;  // of the present node's items
  std::vector<Constituent>& cons_ = store_->cons;
  FlatIndex<Triple, TripleHash>& con_index_ = store_->con_index;  // end, start, symbol
  std::vector<Reaction>& reactions_ = store_->reactions;
  FlatIndex<std::uint64_t, WordHash>& reaction_index_ = store_->reaction_index;  // node, symbol
  std::vector<std::uint32_t>& waits_ = store_->waits;
  std::vector<SelfWait>& selfs_ = store_->selfs;
  std::vector<LeoEntry>& leo_ = store_->leo;
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& scanned_ = store_->scanned;

  std::deque<Bucket>& buckets_ = store_->buckets;
  std::size_t buckets_used_ = 0;
  FlatIndex<std::uint64_t, WordHash>& bucket_of_ = store_->bucket_of;
  std::priority_queue<std::uint32_t>& bucket_starts_ = store_->bucket_starts;

  // Scratch of the prediction and the closure.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& new_waits_ = store_->new_waits;
  std::vector<std::pair<std::uint32_t, SelfWait>>& new_selfs_ = store_->new_selfs;
  std::vector<std::uint32_t>& work_list_ = store_->work_list;
  FlatIndex<std::uint64_t, WordHash>& local_ = store_->local;

  LeoChains leo_chains_{*this};
  UnitClosure closure_{*this};
  Prediction prediction_{*this};
  StoreReturn store_return_{this};
};

// Once a chart has run: whether the text is made, its chance and its most
// probable derivation.
class ChartResult {
 public:
  explicit ChartResult(const Chart& chart) : chart_(chart), g_(chart.g_) {}
  Recognition Make() const;

 private:
  // The tree of a derivation, made on a stack of its own.
  std::vector<DerivationNode> Tree(std::uint32_t con, bool null_start) const;
  DerivationNode AltNode(std::uint32_t alt) const;

  const Chart& chart_;
  const Grammar& g_;
};

// Once a chart of a text not made has run: how far the text can begin a
// sentence, and the (alternative, offset) pairs of the texts that could go
// on there.
class ChartBeginning {
 public:
  explicit ChartBeginning(Chart& chart) : chart_(chart), g_(chart.g_) {}
  std::size_t Find(std::vector<std::pair<std::uint32_t, std::uint32_t>>& next);

 private:
  Chart& chart_;
  const Grammar& g_;
};

// At most ten words of the (alternative, offset) pairs, as the text would
// have them after `reached` bytes.
std::vector<std::string> NextWords(const Grammar& g, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& next,
                                   std::size_t reached);

inline void Chart::Work() {
  if (!stop_.Due()) return;
  stop_.Now();
  if (store_->Bytes() > budget_) throw ChartFull{};
}

inline std::uint32_t LeoChains::Of(std::uint32_t reaction) {
  const std::uint32_t leo = chart_.reactions_[reaction].leo;
  return leo != kUnknown ? leo : Make(reaction);
}

}  // namespace praatwiel::recognition
