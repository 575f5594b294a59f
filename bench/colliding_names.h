// Names made to share every bit of libstdc++'s std::hash, which anyone can
// do offline: its seed is fixed, and each step of it (a multiplication by an
// odd number, a shift mixed in by xor) can be run backwards.  A name of 24
// bytes is three blocks of 8.  The first is a counter and the last fixed;
// the middle one is worked out backwards from the state the hash must reach
// after the last block, and the name is kept when those 8 bytes are all
// letters, digits, "_", "-" or bytes from 0xC0 on (about one in 256 tries),
// so that every name is one that a rule line can start with and a terminal
// can hold.  The same names with a different state to reach for each are as
// alike as names can be without meeting: the plain names to compare with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace colliding_names {

inline constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
inline constexpr std::uint64_t kSeed = 0xc70f6907;  // std::hash<std::string>'s
inline constexpr std::size_t kLength = 24;

inline std::uint64_t Inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // right in its low 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

// x ^ (x >> 47) undoes itself.
inline std::uint64_t ShiftMix(std::uint64_t x) { return x ^ (x >> 47); }

// What a block of 8 bytes is turned into before it meets the state.
inline std::uint64_t Block(std::uint64_t bytes) { return ShiftMix(bytes * kMul) * kMul; }
inline std::uint64_t Unblock(std::uint64_t mixed) {
  const std::uint64_t inverse = Inverse(kMul);
  return ShiftMix(mixed * inverse) * inverse;
}

inline std::uint64_t Load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline bool Allowed(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c >= 0xC0;
}

// `count` names of kLength bytes.  With `colliding` they all reach one
// state and so share one std::hash; otherwise name i reaches a state of its
// own.
inline std::vector<std::string> Make(std::size_t count, bool colliding) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::uint64_t inverse = Inverse(kMul);
  const std::uint64_t start = kSeed ^ (kLength * kMul);
  const char last[9] = "zzzzzzzz";
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t tried = 0; names.size() < count; ++tried) {
    char name[kLength];
    name[0] = 'n';
    std::uint64_t n = tried;
    for (int i = 7; i >= 1; --i, n /= 62) name[i] = kDigits[n % 62];
    std::memcpy(name + 16, last, 8);
    const std::uint64_t goal = colliding ? 0x0123456789ABCDEF : 0x0123456789ABCDEF + 2 * names.size() + 1;
    const std::uint64_t first = (start ^ Block(Load(name))) * kMul;
    const std::uint64_t before_last = (goal * inverse) ^ Block(Load(name + 16));
    const std::uint64_t middle = Unblock((before_last * inverse) ^ first);
    std::memcpy(name + 8, &middle, 8);
    bool allowed = true;
    for (int i = 8; i < 16; ++i) allowed = allowed && Allowed(static_cast<unsigned char>(name[i]));
    if (allowed) names.emplace_back(name, kLength);
  }
  return names;
}

}  // namespace colliding_names
