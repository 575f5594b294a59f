// Writes a grammar of COUNT rules of one alternative to standard output.
// With "colliding", every name is one whose std::hash has its top byte (of
// the low 32 bits) all ones, the bits a symbol table that takes the hash as
// it is would choose its first slot by: such names can be found offline by
// trying, one in 256.  With "plain", the names are the first ones tried.
//
// Usage: colliding-names COUNT colliding|plain
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: colliding-names COUNT colliding|plain\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  const bool colliding = std::string_view(argv[2]) == "colliding";
  std::string out = "ZINNEN\n";
  long tried = 0;
  for (long made = 0; made < count; ++tried) {
    std::string name = "n";
    name += std::to_string(tried);
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    if (colliding && hash >> 24 != 0xFF) continue;
    out += name + ": [100] *" + name + ".\n";
    ++made;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
