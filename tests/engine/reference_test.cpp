// The indexed choice and the stack-based expansion must give exactly what the
// plain forms give: a scan of the whole table for every choice and a
// recursive expansion.  Both are run on many random grammars with the same
// draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"

namespace praatwiel {
namespace {

using testing::FakeHost;

class Reference {
 public:
  Reference(const Engine& engine, DrawSource& draws) : engine_(engine), draws_(draws) {}

  // False when no entry rewrites a symbol met on the way.
  bool Expand(const std::string& list, std::string& out) {
    std::string rest = list + ",";
    while (rest.find(',') != std::string::npos) {
      const std::string symbol = rest.substr(0, rest.find(','));
      rest.erase(0, symbol.size() + 1);
      const int r = draws_.Draw();
      const TGram* chosen = nullptr;
      for (std::int32_t i = 0; i < engine_.GramCount && !chosen; ++i) {
        const TGram entry = engine_.Gram[static_cast<std::size_t>(i)];
        if (entry.Symbol == symbol && entry.Cumulative >= r) chosen = &(entries_.emplace_back(entry));
      }
      if (!chosen) return false;
      if (chosen->Alternative.starts_with("*")) {
        for (const char c : chosen->Alternative) {
          if (c != ',') out.push_back(c);
        }
      } else if (!Expand(chosen->Alternative, out)) {
        return false;
      }
    }
    return true;
  }

 private:
  const Engine& engine_;
  DrawSource& draws_;
  std::deque<TGram> entries_;
};

// Symbols s0..sN; a body names only later symbols, so every expansion ends,
// and sometimes a symbol that has no rule, an empty one or a starred word.
std::string RandomGrammar(std::mt19937& random) {
  const int symbols = 1 + static_cast<int>(random() % 8);
  auto name = [](int n) { return "s" + std::to_string(n); };
  std::string grammar = "ZINNEN\n";
  for (int s = 0; s < symbols; ++s) {
    const int lines = random() % 6 == 0 ? 2 : 1;
    for (int l = 0; l < lines; ++l) {
      grammar += name(s) + ":";
      const int alternatives = 1 + static_cast<int>(random() % 5);
      int left = 100;
      std::vector<std::string> seen;
      for (int a = 0; a < alternatives; ++a) {
        const int chance = a + 1 == alternatives ? left : static_cast<int>(random() % static_cast<unsigned>(left + 1));
        left -= chance;
        std::string body;
        if (s + 1 == symbols || random() % 2 == 0) {
          body = "*w" + std::to_string(random() % 100);
          if (random() % 4 == 0) body += ",*x*.";
        } else {
          const int parts = 1 + static_cast<int>(random() % 3);
          for (int p = 0; p < parts; ++p) {
            if (p > 0) body += ",";
            const unsigned pick = random() % 20;
            body += pick == 0   ? std::string("zonderregel")
                    : pick == 1 ? std::string()
                                : name(s + 1 + static_cast<int>(random() % static_cast<unsigned>(symbols - s - 1)));
          }
        }
        // The parse takes identical alternatives of a line as one.
        const std::string alternative = "[" + std::to_string(chance) + "] " + body;
        if (std::find(seen.begin(), seen.end(), alternative) != seen.end()) body = "*enig" + std::to_string(a);
        seen.push_back(alternative);
        grammar += " [" + std::to_string(chance) + "] " + body;
        grammar += a + 1 == alternatives ? "." : ";";
      }
      grammar += "\n";
    }
  }
  return grammar;
}

TEST(IndexedExpansion, AgreesWithTheTableScanOnRandomGrammars) {
  std::mt19937 random(777);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string grammar = RandomGrammar(random);
    SCOPED_TRACE(grammar);
    Generator fast_draws(static_cast<std::uint64_t>(round)), plain_draws(static_cast<std::uint64_t>(round));
    Engine engine(fast_draws);
    FakeHost host;
    engine.GramLines = LineList(grammar);
    engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
    ASSERT_TRUE(engine.ParseGrammar(host)) << host.boxes.front().text;
    Reference reference(engine, plain_draws);
    for (int sentence = 0; sentence < 20; ++sentence) {
      std::string message, expected;
      const std::optional<std::string> got = engine.ExpandSymbols("s0", message);
      const bool ok = reference.Expand("s0", expected);
      ASSERT_EQ(got.has_value(), ok) << message;
      if (ok) {
        ASSERT_EQ(*got, expected);
      } else {
        ASSERT_TRUE(message.starts_with("Hulpsymbool [")) << message;
        break;  // the two may have drawn differently many numbers from here on
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);  // the grammars did make sentences, not only faults
}

}  // namespace
}  // namespace praatwiel
