// Grammars that are small to write and hard to count: each one once took the
// statistics far past any reasonable time or memory, or made them answer
// wrongly.  The tests run them under a limit, the benchmark measures them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace praatwiel::testing {

// `lines` rule lines after the mode line.
inline std::string Lines(const std::string& mode, int count, const auto& line) {
  std::string text = mode + "\n";
  for (int i = 0; i < count; ++i) text += line(i);
  return text;
}

inline std::string Name(const char* prefix, long i) { return prefix + std::to_string(i); }

// A recursion too large for the check to work out whether its sentences end.
inline std::string UnknownEnding(int n) {
  return Lines("ZINNEN", n, [n](int i) {
    return Name("C", i) + ": [50] " + Name("C", (i + 1) % n) + ", " + Name("C", static_cast<long>(7L * i % n)) +
           "; [50] *" + Name("c", i) + ".\n";
  });
}

// `levels` rules, each naming the next beside one of two words: every
// sentence has a chance of 2^-levels.
inline std::string HalvingLevels(int levels) {
  return Lines("ZINNEN", levels, [](int i) {
           return Name("N", i) + ": [50] " + Name("N", i + 1) + ", a; [50] " + Name("N", i + 1) + ", b.\n";
         }) +
         Name("N", levels) + ": [100] *z.\na: [100] *a.\nb: [100] *b.\n";
}

// `levels` rules each naming the next `width` times: one sentence of
// width^levels terminals.
inline std::string OneHugeSentence(int levels, int width) {
  std::string text = Lines("ZINNEN", levels, [width](int i) {
    std::string line = Name("L", i) + ": [100] ";
    for (int k = 0; k < width; ++k) line += (k ? ", " : "") + Name("L", i + 1);
    return line + ".\n";
  });
  return text + Name("L", levels) + ": [100] *x.\n";
}

// A chain of `length` rules that each end or go on: length + 1 derivations,
// the last of them length + 1 choices long.
inline std::string EndingChain(int length) {
  return Lines("ZINNEN", length, [](int i) {
           return Name("S", i) + ": [50] " + Name("S", i + 1) + "; [50] *" + Name("x", i) + ".\n";
         }) +
         Name("S", length) + ": [100] *end.\n";
}

// A chain of `length` rules of one alternative each: one derivation as deep
// as the chain.
inline std::string UnitChain(int length) {
  return Lines("ZINNEN", length, [](int i) { return Name("S", i) + ": [100] " + Name("S", i + 1) + ".\n"; }) +
         Name("S", length) + ": [100] *end.\n";
}

// `rules` rules each naming twice a symbol of 2^(2^14) derivations: counts of
// nearly ten thousand digits, multiplied once a rule.
inline std::string LargeProducts(int rules) {
  std::string text = Lines("ZINNEN", rules, [](int i) {
    return Name("S", i) + ": [50] D14, D14; [50] " + Name("S", i + 1) + ".\n";
  });
  text += Name("S", rules) + ": [100] *x.\n";
  for (int k = 14; k > 0; --k) text += Name("D", k) + ": [100] " + Name("D", k - 1) + ", " + Name("D", k - 1) + ".\n";
  return text + "D0: [50] *a; [50] *b.\n";
}

// Twenty million derivations of four letters, in string mode, nearly
// fifteen million different sentences: about as many as the budget of
// counting them one by one holds.
inline std::string ManyShortSentences() {
  // Letters and digits in both cases and high bytes, never a separator.
  auto letter = [](int c) {
    return static_cast<char>(c < 26 ? 'a' + c : c < 52 ? 'A' + c - 26 : c < 62 ? '0' + c - 52 : 0xA0 + c - 62);
  };
  std::string text = "x\nS : [100] A, B, C, E.\n";
  for (const char* name : {"A", "B", "C"}) {
    text += std::string(name) + " : ";
    for (int c = 0; c < 100; ++c) text += std::string(c ? "; " : "") + "[1] *" + letter(c);
    text += ".\n";
  }
  text += "E : ";
  for (int c = 0; c < 20; ++c) text += std::string(c ? "; " : "") + "[5] *" + letter(c);
  return text + ".\n";
}

// A branching recursion of `n` symbols that ends only just: sentences of
// every length, and no length by which nearly all of them have ended.
inline std::string CriticalCycle(int n) {
  return Lines("ZINNEN", n, [n](int i) {
    const std::string next = Name("K", (i + 1) % n);
    return Name("K", i) + ": [50] " + next + ", " + next + "; [50] *k.\n";
  });
}

// A cycle of `n` single-symbol alternatives.
inline std::string UnitCycle(int n) {
  return Lines("ZINNEN", n, [n](int i) {
    return Name("U", i) + ": [90] " + Name("U", (i + 1) % n) + "; [10] *" + Name("u", i) + ".\n";
  });
}

// One alternative of `length` symbols: one sentence of `length` words.
inline std::string LongList(int length) {
  std::string text = "ZINNEN\nS : [100] ";
  for (int i = 0; i < length; ++i) text += i ? ", w" : "w";
  return text + ".\nw : [100] *ab.\n";
}

// A recursion beside a chain of `length` single symbols down to the only
// word that shows: whether each time round adds to the sentence is known
// only at the end of the chain.
inline std::string VisibleAtTheEnd(int length) {
  return "ZINNEN\nS : [50] S, A0; [50] *s.\n" +
         Lines("", length, [](int i) { return Name("A", i) + ": [100] " + Name("A", i + 1) + ".\n"; }).substr(1) +
         Name("A", length) + ": [100] *x.\n";
}

// Ten million derivations of seven words each.
inline std::string TenMillionDerivations() {
  return "ZINNEN\nS : [100] D, D, D, D, D, D, D.\nD : [10] *a; [10] *b; [10] *c; [10] *d; [10] *e; [10] *f; [10] *g; "
         "[10] *h; [10] *i; [10] *j.\n";
}

// Every one of them.
inline std::vector<std::pair<std::string, std::string>> HostileGrammars() {
  return {
      {"unknown-ending-3000", UnknownEnding(3000)},
      {"catalan", "ZINNEN\nS : [60] *a; [40] S, S.\n"},
      {"halving-1100", HalvingLevels(1100)},
      {"one-sentence-of-10^8", OneHugeSentence(8, 10)},
      {"ending-chain-100000", EndingChain(100'000)},
      {"unit-chain-50000", UnitChain(50'000)},
      {"large-products-20000", LargeProducts(20'000)},
      {"many-short-sentences", ManyShortSentences()},
      {"critical-cycle-30000", CriticalCycle(30'000)},
      {"unit-cycle-2000", UnitCycle(2'000)},
      {"long-list-200000", LongList(200'000)},
      {"ten-million-derivations", TenMillionDerivations()},
      {"visible-at-the-end-100000", VisibleAtTheEnd(100'000)},
  };
}

}  // namespace praatwiel::testing
