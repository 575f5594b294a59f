// The result of a chart: whether the text is made, its chance, and its most
// probable derivation, built on an explicit stack.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analyses/chart.h"

namespace praatwiel::recognition {

Recognition ChartResult::Make() const {
  Recognition result;
  result.log10_probability = -std::numeric_limits<double>::infinity();
  // The text is made where the start symbol spans it from the first node to
  // an accepting one.
  double best_log = -std::numeric_limits<double>::infinity();
  std::uint32_t best_con = kNone;
  double log_sum = -std::numeric_limits<double>::infinity();
  for (std::uint32_t q = 0; q < kStates && chart_.n_ > 0; ++q) {
    const std::uint32_t v = static_cast<std::uint32_t>(chart_.n_) * kStates + q;
    if (!chart_.f_.Accepts(chart_.n_, q)) continue;
    const std::uint32_t c = chart_.con_index_.Find(Triple{v, 0, g_.model.start});
    if (c == kNone || chart_.cons_[c].in.Zero()) continue;
    const double log2_in = chart_.cons_[c].in.Log2();
    const double log2_best = chart_.cons_[c].best.Log2();
    log_sum = log_sum == -std::numeric_limits<double>::infinity()
                  ? log2_in
                  : std::max(log_sum, log2_in) + std::log2(1 + std::exp2(-std::fabs(log_sum - log2_in)));
    if (log2_best > best_log) {
      best_log = log2_best;
      best_con = c;
    }
  }
  if (chart_.n_ == 0 && g_.NullSum(kBlanks, g_.model.start) > 0) {
    log_sum = std::log2(g_.NullSum(kBlanks, g_.model.start));
    result.tree = Tree(kNone, true);
  } else if (best_con != kNone) {
    result.tree = Tree(best_con, false);
  }
  if (log_sum > -std::numeric_limits<double>::infinity()) {
    result.made = true;
    result.log10_probability = log_sum / std::log2(10.0);
    result.probability = std::exp2(log_sum);
  }
  return result;
}

DerivationNode ChartResult::AltNode(std::uint32_t a) const {
  const Alt& alt = chart_.AltAt(a);
  DerivationNode node;
  node.symbol = g_.model.Name(alt.owner);
  const std::int32_t rule = g_.model.rule_of[alt.owner];
  node.line = g_.model.rules[static_cast<std::size_t>(rule)].line;
  node.alternative = static_cast<std::int32_t>(a - g_.model.rules[static_cast<std::size_t>(rule)].first + 1);
  node.chance = alt.chance;
  node.terminal = Grammar::Terminal(alt);
  if (node.terminal) {
    // The parse holds a period after a star as "#"; the tree shows it as
    // the grammar writes it, which the run reads the same.
    node.text.assign(g_.model.texts.data() + alt.begin, alt.size);
    for (std::size_t p = 1; p < node.text.size(); ++p) {
      if (node.text[p] == '#' && node.text[p - 1] == '*') node.text[p] = '.';
    }
  }
  return node;
}

std::vector<DerivationNode> ChartResult::Tree(std::uint32_t root, bool null_start) const {
  // What is still to be written, each with the node it is a child of: a
  // symbol that spans nothing, a constituent, the children of an item, a
  // step of a chain passed by in one go.
  enum class Task : std::uint8_t { Null, Constituent, ItemChildren, Chain };
  struct Todo {
    Task task;
    std::uint32_t a, b, c;
    std::uint32_t parent;
  };
  std::vector<DerivationNode> tree;
  std::vector<Todo> todo;
  std::vector<Todo> children;  // of one node, in order, to be pushed reversed
  std::vector<std::uint32_t> chain;
  std::vector<std::uint32_t> chains;  // the entries of chains passed by, each top first
  StopCheck stop(chart_.stop_.Token(), kWorkBetweenChecks);
  auto push_children = [&] {
    for (std::size_t k = children.size(); k-- > 0;) todo.push_back(children[k]);
    children.clear();
  };
  auto add = [&](std::uint32_t alt, std::uint32_t parent) {
    tree.push_back(AltNode(alt));
    tree.back().parent = parent;
    return static_cast<std::uint32_t>(tree.size() - 1);
  };
  // The children of item i (at node `node`) for the symbols before its dot.
  auto item_children = [&](std::uint32_t node, std::uint32_t i, std::uint32_t parent) {
    chain.clear();
    std::uint32_t at_node = node, at = i;
    for (;;) {
      chain.push_back(at_node);
      chain.push_back(at);
      const Item& item = chart_.items_[at];
      if (item.pred_node == kNone) break;
      at_node = item.pred_node;
      at = item.pred_item;
    }
    const Item& first = chart_.items_[chain[chain.size() - 1]];
    const std::span<const std::uint32_t> symbols = g_.Symbols(chart_.AltAt(first.alt));
    for (std::uint32_t j = 0; j + 1 < first.dot; ++j) {
      children.push_back({Task::Null, chart_.KindAt(first.start), symbols[j], 0, parent});
    }
    for (std::size_t k = chain.size(); k > 0; k -= 2) {
      const std::uint32_t item_node = chain[k - 2];
      const Item& item = chart_.items_[chain[k - 1]];
      if (item.child == kNone) {
        children.push_back({Task::Null, chart_.KindAt(item_node), symbols[item.dot - 1], 0, parent});
      } else {
        children.push_back({Task::Constituent, item.child, 0, 0, parent});
      }
    }
  };
  if (null_start) {
    todo.push_back({Task::Null, kBlanks, g_.model.start, 0, kNoParent});
  } else {
    todo.push_back({Task::Constituent, root, 0, 0, kNoParent});
  }
  while (!todo.empty()) {
    stop();
    const Todo t = todo.back();
    todo.pop_back();
    switch (t.task) {
      case Task::Null: {
        const std::uint32_t a = g_.nulls[t.a].alt[t.b];
        const std::uint32_t node = add(a, t.parent);
        for (const std::uint32_t s : g_.Symbols(chart_.AltAt(a))) children.push_back({Task::Null, t.a, s, 0, node});
        push_children();
        break;
      }
      case Task::ItemChildren:
        item_children(t.a, t.b, t.parent);
        push_children();
        break;
      case Task::Constituent: {
        const Constituent& con = chart_.cons_[t.a];
        switch (con.back) {
          case Back::Terminal:
            add(con.ref, t.parent);
            break;
          case Back::Item:
            item_children(con.end, con.ref, add(chart_.items_[con.ref].alt, t.parent));
            push_children();
            break;
          case Back::Unit: {
            const UnitGraph& g = g_.Units(chart_.KindAt(con.start), chart_.KindAt(con.end));
            const UnitEdge& edge = g.edges[con.ref];
            const std::uint32_t node = add(edge.alt, t.parent);
            const std::span<const std::uint32_t> symbols = g_.Symbols(chart_.AltAt(edge.alt));
            for (std::uint32_t j = 0; j < symbols.size(); ++j) {
              if (j == edge.pos) {
                children.push_back({Task::Constituent, con.child, 0, 0, node});
              } else {
                children.push_back({Task::Null, j < edge.pos ? chart_.KindAt(con.start) : chart_.KindAt(con.end),
                                    symbols[j], 0, node});
              }
            }
            push_children();
            break;
          }
          case Back::Leo: {
            // The chain's entries from the top down; the lowest completes
            // its item with the constituent at the chain's foot.
            const std::size_t from = chains.size();
            for (std::uint32_t e = con.child; e != kNone; e = chart_.leo_[e].up) chains.push_back(e);
            std::reverse(chains.begin() + static_cast<std::ptrdiff_t>(from), chains.end());
            todo.push_back({Task::Chain, static_cast<std::uint32_t>(from), con.ref,
                            static_cast<std::uint32_t>(chains.size()), t.parent});
            break;
          }
        }
        break;
      }
      case Task::Chain: {
        // a: this step's place in `chains`, b: the foot's constituent, c: the chain's end there.
        const LeoEntry& entry = chart_.leo_[chains[t.a]];
        const std::uint32_t node = add(entry.alt, t.parent);
        if (entry.item != kNone) {
          item_children(entry.node, entry.item, node);
        } else {
          const std::span<const std::uint32_t> symbols = g_.Symbols(chart_.AltAt(entry.alt));
          for (std::uint32_t j = 0; j < entry.dot; ++j) {
            children.push_back({Task::Null, chart_.KindAt(entry.node), symbols[j], 0, node});
          }
        }
        if (t.a + 1 < t.c) {
          children.push_back({Task::Chain, t.a + 1, t.b, t.c, node});
        } else {
          children.push_back({Task::Constituent, t.b, 0, 0, node});
        }
        push_children();
        break;
      }
    }
  }
  // Each node's end: children lie after their parents.
  for (std::uint32_t k = 0; k < tree.size(); ++k) tree[k].end = k + 1;
  for (std::size_t k = tree.size(); k-- > 1;) {
    DerivationNode& parent = tree[tree[k].parent];
    parent.end = std::max(parent.end, tree[k].end);
  }
  return tree;
}

}  // namespace praatwiel::recognition
