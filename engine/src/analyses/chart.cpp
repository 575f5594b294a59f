// The chart itself: its store kept per thread, its entries, the spans of a
// node in order, and the Leo chains that the spans pass by.
#include "analyses/chart.h"

#include <cstdint>
#include <memory>
#include <queue>
#include <span>
#include <utility>
#include <vector>

namespace praatwiel::recognition {

// Empties every container but `buckets`. Those keep their vectors' room, and `BucketFor` clears
// each one before it is used again. The heaps have no clear of their own, so an empty one is
// assigned.
void ChartStore::Clear() {
  nodes.clear();
  node_slot.Clear();
  pending = {};
  order.clear();
  items.clear();
  item_index.Clear();
  cons.clear();
  con_index.Clear();
  reactions.clear();
  reaction_index.Clear();
  waits.clear();
  selfs.clear();
  leo.clear();
  scanned.clear();
  bucket_of.Clear();
  bucket_starts = {};
  matched.clear();
  new_waits.clear();
  new_selfs.clear();
  work_list.clear();
  local.Clear();
}

namespace {
thread_local std::vector<std::unique_ptr<ChartStore>> kept_stores;
}  // namespace

std::unique_ptr<ChartStore> ChartStore::Take() {
  if (kept_stores.empty()) return std::make_unique<ChartStore>();
  std::unique_ptr<ChartStore> store = std::move(kept_stores.back());
  kept_stores.pop_back();
  return store;
}

// Called from the destructor of `StoreReturn` when a chart ends. A store that is refused is freed
// here as `store` goes out of scope; one that is kept is emptied first, so `Take` hands out no
// entries of an earlier text.
void ChartStore::Give(std::unique_ptr<ChartStore> store) {
  if (!store || store->Bytes() > kKeptBytes || kept_stores.size() >= 2) return;
  store->Clear();
  kept_stores.push_back(std::move(store));
}

std::size_t ChartStore::Bytes() const {
  return nodes.capacity() * sizeof(NodeData) + node_slot.Bytes() + order.capacity() * 4 +
         items.capacity() * sizeof(Item) + item_index.Bytes() + cons.capacity() * sizeof(Constituent) +
         con_index.Bytes() + reactions.capacity() * sizeof(Reaction) + reaction_index.Bytes() +
         waits.capacity() * 4 + selfs.capacity() * sizeof(SelfWait) + leo.capacity() * sizeof(LeoEntry) +
         scanned.capacity() * 8 + bucket_of.Bytes() + local.Bytes() + new_selfs.capacity() * sizeof(new_selfs[0]) +
         new_waits.capacity() * 8 + work_list.capacity() * 4 + matched.capacity() * 4;
}

Chart::Chart(const Grammar& g, std::string_view text, bool mark, std::stop_token stop)
    : g_(g),
      n_(text.size()),
      stop_(std::move(stop), kWorkBetweenChecks),
      budget_(kChartBudget + kChartBytesPerAlternative * g.AltCount()) {
  f_.text = text;
  f_.string_mode = !g.model.sentence_mode;
  f_.mark = mark && g.model.sentence_mode;
}

// A node's slot is its index in `nodes_`, and a node enters the heap only when first seen, so it
// is processed once. The push may move `nodes_`: take references to nodes after this call, not
// before.
std::uint32_t Chart::NodeSlot(std::uint32_t id) {
  bool added;
  const std::uint32_t slot = node_slot_.FindOrAdd(id, static_cast<std::uint32_t>(nodes_.size()), added);
  if (added) {
    nodes_.push_back(NodeData{id});
    pending_.push(id);
  }
  return slot;
}

// The reference stays good while further buckets are made, because a deque does not move its
// elements when it grows at the end. `Span` relies on this: it holds its own bucket while it fills
// those of earlier starts.
Bucket& Chart::BucketFor(std::uint32_t start) {
  bool added;
  const std::uint32_t b = bucket_of_.FindOrAdd(start, static_cast<std::uint32_t>(buckets_used_), added);
  if (added) {
    if (buckets_used_ == buckets_.size()) buckets_.emplace_back();
    buckets_[buckets_used_].items.clear();
    buckets_[buckets_used_].cons.clear();
    ++buckets_used_;
    bucket_starts_.push(start);
  }
  return buckets_[b];
}

// An item is known by alternative, dot and start; its end is the current node, since `Process`
// clears the index for each node. A new item has chance zero and is in no bucket: the caller adds
// to its chance and, where needed, puts it in one.
std::uint32_t Chart::ItemAt(std::uint32_t alt, std::uint32_t dot, std::uint32_t start, bool& added) {
  const std::uint32_t i = item_index_.FindOrAdd(Triple{alt, dot, start}, static_cast<std::uint32_t>(items_.size()), added);
  if (added) {
    Work();
    items_.push_back(Item{alt, dot, start, {}, {}});
  }
  return i;
}

// Finds or makes the one constituent with this end, start and symbol. A new one has chance zero,
// so callers add to `in` and raise `best`. `cons_` may move here, so references to older
// constituents do not outlast the call.
std::uint32_t Chart::ConstituentAt(std::uint32_t v, std::uint32_t symbol, std::uint32_t start) {
  bool added;
  const std::uint32_t c = con_index_.FindOrAdd(Triple{v, start, symbol}, static_cast<std::uint32_t>(cons_.size()), added);
  if (!added) return c;
  Work();
  cons_.push_back(Constituent{symbol, start, v, {}, {}});
  if (v == current_) {
    BucketFor(start).cons.push_back(c);
  } else {
    // The end lies at a node whose turn has not come, so the constituent waits at the head of that
    // node's list until `Process` shares the list out among buckets.
    NodeData& node = nodes_[NodeSlot(v)];
    cons_[c].next_arrival = node.arrivals;
    node.arrivals = c;
  }
  return c;
}

void Chart::Run() {
  stop_.Now();
  // Node numbers are 32 bits: a text past that is more than any chart holds.
  if (n_ >= (kNone / kStates) - 1) throw ChartFull{};
  NodeSlot(0);
  // The heap gives the lowest node first. Since scans and state changes lead only forward,
  // whatever ends at a node has been recorded by the time its turn comes.
  while (!pending_.empty()) {
    const std::uint32_t v = pending_.top();
    pending_.pop();
    Process(v);
  }
  current_ = kNone;
}

void Chart::Process(std::uint32_t v) {
  current_ = v;
  // The slot is kept rather than a reference, as `nodes_` can grow before this method ends.
  const std::uint32_t slot = node_slot_.Find(v);
  bucket_of_.Clear();
  buckets_used_ = 0;
  // Only the items' index is emptied. `con_index_` has the end in its key and is still needed for
  // the finished chart.
  item_index_.Clear();
  // The arrivals' list runs newest first; the spans take them oldest first.
  work_list_.clear();
  for (std::uint32_t c = nodes_[slot].arrivals; c != kNone; c = cons_[c].next_arrival) work_list_.push_back(c);
  for (std::size_t k = work_list_.size(); k-- > 0;) BucketFor(cons_[work_list_[k]].start).cons.push_back(work_list_[k]);
  nodes_[slot].items_begin = static_cast<std::uint32_t>(items_.size());
  // From the latest start back: a span's constituents move on only items
  // that began no later than it.
  while (!bucket_starts_.empty()) {
    const std::uint32_t u = bucket_starts_.top();
    bucket_starts_.pop();
    Span(v, u, buckets_[bucket_of_.Find(u)]);
  }
  nodes_[slot].items_end = static_cast<std::uint32_t>(items_.size());
  // Prediction comes after the last span, when all items ending at this node have their final sums
  // and their range in `items_` is closed.
  prediction_.Predict(v);
  order_.push_back(slot);
}

void Chart::Span(std::uint32_t v, std::uint32_t u, Bucket& bucket) {
  const Kind kv = KindAt(v);

  // Items in the order of their dots: symbols that span nothing here move
  // them on, and complete ones make constituents.
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // dot, item
  // Within this loop an item gains chance only from the one a dot before it, so taking the lowest
  // dot first means each sum is final when it is read. With dots 1 and 2 both present, dot 1 adds
  // its share to dot 2 before dot 2 is taken.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> order;
  for (const std::uint32_t i : bucket.items) order.push({items_[i].dot, i});
  while (!order.empty()) {
    const std::uint32_t i = order.top().second;
    order.pop();
    // A copy, because `ItemAt` below may grow `items_` and move it.
    const Item item = items_[i];
    if (item.in.Zero()) continue;
    const Alt& alt = AltAt(item.alt);
    const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
    if (item.dot == symbols.size()) {
      const std::uint32_t c = ConstituentAt(v, alt.owner, u);
      Constituent& con = cons_[c];
      con.in += item.in * Grammar::P(alt);
      // `in` sums over all derivations while `best` keeps the greatest; on a tie the first one
      // found stays.
      if (con.best < item.best * Grammar::P(alt)) {
        con.best = item.best * Grammar::P(alt);
        con.back = Back::Item;
        con.ref = i;
      }
      continue;
    }
    const std::uint32_t y = symbols[item.dot];
    if (g_.NullSum(kv, y) == 0) continue;
    bool added;
    const std::uint32_t j = ItemAt(item.alt, item.dot + 1, u, added);
    // An item that existed already has the higher dot, so it is still in the heap and must not be
    // pushed twice.
    if (added) {
      bucket.items.push_back(j);
      order.push({item.dot + 1, j});
    }
    Item& to = items_[j];
    to.in += item.in * g_.NullSum(kv, y);
    if (to.best < item.best * g_.NullBest(kv, y)) {
      to.best = item.best * g_.NullBest(kv, y);
      to.pred_node = v;
      to.pred_item = i;
      to.child = kNone;
    }
  }

  // Must stand between the two loops: it starts from the constituents that complete items have
  // just made, and the loop below passes each chance on once, so later additions would be lost.
  closure_.Apply(v, u, bucket);

  // The span's symbols, final now, move on the items that began here with
  // symbols that span nothing, and those that began earlier.
  for (std::size_t k = 0; k < bucket.cons.size(); ++k) {
    const std::uint32_t c = bucket.cons[k];
    // A copy, since making the top of a chain below may move `cons_`.
    const Constituent con = cons_[c];
    if (con.in.Zero()) continue;
    const std::uint32_t r = ReactionOf(u, con.symbol);
    if (r == kNone) continue;
    const Reaction reaction = reactions_[r];
    for (std::uint32_t s = reaction.selfs_begin; s < reaction.selfs_end; ++s) {
      const SelfWait w = selfs_[s];
      const std::span<const std::uint32_t> symbols = g_.Symbols(AltAt(w.alt));
      // A complete one is in the closure already.
      Chance in = con.in * w.in, best = con.best * w.best;
      std::uint32_t pred_node = kNone, pred_item = kNone, child = c;
      // The heap above is done with this span, so the symbols after the dot that span nothing are
      // passed here at once. For A B C waiting at dot 0 with chance 1, an A of 0.2 gives dot 1
      // 0.2; if B spans nothing with 0.5, dot 2 gets 0.1, and dot 3 is not made.
      for (std::uint32_t dot = w.dot + 1; dot < symbols.size(); ++dot) {
        bool added;
        const std::uint32_t j = ItemAt(w.alt, dot, u, added);
        Item& to = items_[j];
        to.in += in;
        if (to.best < best) {
          to.best = best;
          to.pred_node = pred_node;
          to.pred_item = pred_item;
          to.child = child;
        }
        const std::uint32_t y = symbols[dot];
        if (g_.NullSum(kv, y) == 0) break;
        in = in * g_.NullSum(kv, y);
        best = best * g_.NullBest(kv, y);
        pred_node = v;
        pred_item = j;
        child = kNone;
      }
    }
    // Alternatives predicted at `u` were dealt with above, so a chain is taken only where an
    // earlier item waits. Such a chain's first reaction has no selfs, and nothing is counted
    // twice.
    if (reaction.waits_begin == reaction.waits_end) continue;
    if (const std::uint32_t e = leo_chains_.Of(r); e != kNone) {
      const LeoEntry entry = leo_[e];
      // The steps between get no items or constituents of their own. `ref` and `child` keep the
      // foot and the chain's entry, from which the derivation rebuilds them.
      const std::uint32_t t = ConstituentAt(v, entry.top_symbol, entry.top_start);
      Constituent& top = cons_[t];
      top.in += con.in * entry.in;
      if (top.best < con.best * entry.best) {
        top.best = con.best * entry.best;
        top.back = Back::Leo;
        top.ref = c;
        top.child = e;
      }
      continue;
    }
    for (std::uint32_t w = reaction.waits_begin; w < reaction.waits_end; ++w) {
      const Item before = items_[waits_[w]];
      bool added;
      const std::uint32_t j = ItemAt(before.alt, before.dot + 1, before.start, added);
      // These items began before `u`, so their bucket is still to come and will see the full sums.
      if (added) BucketFor(before.start).items.push_back(j);
      Item& to = items_[j];
      to.in += before.in * con.in;
      if (to.best < before.best * con.best) {
        to.best = before.best * con.best;
        to.pred_node = u;
        to.pred_item = waits_[w];
        to.child = c;
      }
    }
  }
}

LeoChains::LeoChains(Chart& chart) : chart_(chart), g_(chart.g_) {}

std::uint32_t LeoChains::Make(std::uint32_t reaction) {
  // Up the chain as far as its entries are unknown, then down again making
  // them.  A chain that comes back to itself (a cycle of unit rules at one
  // node) is no chain: the closure solves those.
  struct Step {
    std::uint32_t reaction, up;
  };
  std::vector<Step> steps;
  std::uint32_t r = reaction;
  while (r != kNone && chart_.reactions_[r].leo == kUnknown) {
    Reaction& here = chart_.reactions_[r];
    const std::uint32_t waits = here.waits_end - here.waits_begin, selfs = here.selfs_end - here.selfs_begin;
    std::uint32_t up = kNone;
    // A step must have exactly one thing waiting. The start symbol at node 0 ends a chain, because
    // the result looks up that constituent by name and it must not be passed by.
    bool chain = waits + selfs == 1 && !(here.node == 0 && here.symbol == g_.model.start);
    if (chain && waits == 1) {
      const Item& item = chart_.items_[chart_.waits_[here.waits_begin]];
      // The symbol must be the item's last, so that completing it completes the whole alternative.
      // `up` is then what waits for the owner where the item began.
      chain = item.dot + 1 == chart_.AltAt(item.alt).size;
      up = chart_.ReactionOf(item.start, chart_.AltAt(item.alt).owner);
    } else if (chain) {
      const SelfWait& w = chart_.selfs_[here.selfs_begin];
      chain = w.dot + 1 == chart_.AltAt(w.alt).size;
      up = chart_.ReactionOf(here.node, chart_.AltAt(w.alt).owner);
    }
    if (!chain) {
      here.leo = kNone;
      break;
    }
    here.leo = kOnChain;
    steps.push_back({r, up});
    r = up;
  }
  // The mark is left only while this walk runs, so meeting it means the walk has come round. Steps
  // that merely lead into the cycle are given up too.
  if (r != kNone && chart_.reactions_[r].leo == kOnChain) {
    // Round in a cycle: none of it is a chain.
    for (const Step& step : steps) chart_.reactions_[step.reaction].leo = kNone;
    return kNone;
  }
  // From the top down, so that the entry above is ready to be multiplied in. Steps of 0.5 and,
  // above it, 0.25 give the lower entry 0.125 and the upper one's top.
  for (std::size_t k = steps.size(); k-- > 0;) {
    const Reaction& here = chart_.reactions_[steps[k].reaction];
    LeoEntry entry{};
    entry.node = here.node;
    if (here.waits_end != here.waits_begin) {
      const std::uint32_t i = chart_.waits_[here.waits_begin];
      const Item& item = chart_.items_[i];
      const Alt alt = chart_.AltAt(item.alt);
      entry = {alt.owner, item.start, item.in * Grammar::P(alt), item.best * Grammar::P(alt), here.node, i, item.alt, item.dot};
    } else {
      const SelfWait& w = chart_.selfs_[here.selfs_begin];
      const Alt alt = chart_.AltAt(w.alt);
      entry = {alt.owner, here.node, Chance::Of(w.in * Grammar::P(alt)), Chance::Of(w.best * Grammar::P(alt)), here.node,
               kNone, w.alt, w.dot};
    }
    const std::uint32_t up = steps[k].up;
    // Without an entry above, this step's own owner and start remain the top of the chain.
    if (up != kNone && chart_.reactions_[up].leo != kNone) {
      const LeoEntry& above = chart_.leo_[chart_.reactions_[up].leo];
      entry.top_symbol = above.top_symbol;
      entry.top_start = above.top_start;
      entry.in = entry.in * above.in;
      entry.best = entry.best * above.best;
      entry.up = chart_.reactions_[up].leo;
    }
    chart_.reactions_[steps[k].reaction].leo = static_cast<std::uint32_t>(chart_.leo_.size());
    chart_.leo_.push_back(entry);
    chart_.Work();
  }
  return chart_.reactions_[reaction].leo;
}

}  // namespace praatwiel::recognition
