// The finishing of a sentence (run/sentence.cpp) loses bytes: blanks at both
// ends, the last space before a final mark, the capital, in strings every
// space.  Read backwards it is a small nondeterministic transducer from the
// expanded text (stars as spaces) to the finished text, built so that every
// expanded text that finishes to the given text has exactly one accepting
// path.  A chart node is a place in the finished text and a state of that
// transducer; a terminal is scanned by running the transducer over its bytes.
//
// Its steps are taken for every byte of every terminal scanned, so they are
// defined here, where the chart and the explanation both inline them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace praatwiel::recognition {

// The finishing's states.  Between the first and the last byte that stays
// ("body"): N no space seen yet, S spaces kept, D the last space dropped
// (only before a final mark); a blank inside the body ("pending") must be
// followed by a byte that is no blank.  Zero-width steps only ever go to a
// later state in this order, or stay.
enum State : std::uint32_t { kLead, kBodyN, kBodyS, kBodyD, kPendN, kPendS, kPendD, kTrail, kStates };

// What a state reads without writing and stays: nothing, any blank, or the
// space alone.
enum Kind : std::uint32_t { kNothing, kBlanks, kSpaces, kKinds };

struct Finishing {
  std::string_view text;
  bool string_mode = false;
  bool mark = false;  // the text ends in a final mark: the last space went
  // Writes anything, for what may follow a beginning of the text.
  bool free = false;

  Kind KindOf(std::uint32_t q) const {
    if (q == kLead || q == kTrail) return kBlanks;
    if (q == kPendN && string_mode) return kSpaces;
    return kNothing;
  }
  bool Accepts(std::size_t i, std::uint32_t q) const {
    if (i != text.size()) return false;
    if (text.empty()) return q == kLead;
    return q == kBodyN || q == kBodyD || q == kTrail;
  }
  // Calls take(next state, bytes of the text written: 0 or 1, the byte
  // written) for every way of reading byte c in state q at place i of the
  // text.
  template <class Take>
  void Step(std::uint32_t q, unsigned char c, std::size_t i, Take&& take) const {
    auto write = [&](std::uint32_t to, unsigned char e) {
      if (free || (i < text.size() && static_cast<unsigned char>(text[i]) == e)) take(to, 1, e);
    };
    const bool blank = c <= 32;
    if (q == kLead) {
      if (blank) {
        take(kLead, 0, 0);
      } else {
        write(kBodyN, c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c);
      }
      return;
    }
    if (q == kTrail) {
      if (blank) take(kTrail, 0, 0);
      return;
    }
    const bool body = q <= kBodyD;
    const std::uint32_t spaces = body ? q - kBodyN : q - kPendN;  // 0 N, 1 S, 2 D
    if (!blank) {
      write(kBodyN + spaces, c);
      return;
    }
    // The trailing blanks begin here: the text must be done with its spaces.
    if (body && (!mark || spaces != 1)) take(kTrail, 0, 0);
    if (string_mode) {
      if (c == ' ') {
        take(kPendN, 0, 0);
      } else {
        write(kPendN, c);
      }
      return;
    }
    if (mark && c == ' ') {
      if (spaces != 2) {
        write(kPendS, ' ');  // a space that a later one follows
        take(kPendD, 0, 0);  // the last space: dropped
      }
      return;
    }
    write(kPendN + spaces, c);
  }
};

inline bool IsMark(unsigned char c) { return c == '.' || c == '!' || c == '?'; }

// A state of the finishing that writes freely, and whether the last byte it
// wrote was a final mark: 16 of them, a set of them a 16-bit mask.
using States = std::uint16_t;
using Relation = std::array<States, 2 * kStates>;  // the states reached from each

inline States Apply(const Relation& r, States from) {
  States to = 0;
  for (unsigned bits = from; bits != 0; bits &= bits - 1) to |= r[static_cast<unsigned>(std::countr_zero(bits))];
  return to;
}

// The states from which r reaches one of `to`.
inline States Before(const Relation& r, States to) {
  States from = 0;
  for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
    if (r[s] & to) from |= static_cast<States>(1u << s);
  }
  return from;
}

// The free states after reading byte c from each free state.
inline Relation ByteRelation(const Finishing& f, unsigned char c) {
  Relation r{};
  for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
    f.Step(s / 2, c, 0, [&](std::uint32_t to, std::uint32_t written, unsigned char e) {
      const std::uint32_t mark = written ? IsMark(e) : s % 2;
      r[s] |= static_cast<States>(1u << (to * 2 + mark));
    });
  }
  return r;
}

// The bytes of a terminal as the finishing reads them: stars are spaces and
// "*#", the parse's period after a star, is " .".
struct Mapped {
  const char* bytes = nullptr;
  std::uint32_t size = 0;
  unsigned char operator[](std::uint32_t k) const {
    const char c = bytes[k];
    if (c == '*') return ' ';
    if (c == '#' && k > 0 && bytes[k - 1] == '*') return '.';
    return static_cast<unsigned char>(c);
  }
};

}  // namespace praatwiel::recognition
