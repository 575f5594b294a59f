// Writes a grammar of COUNT rules of one alternative to standard output,
// "NAME: [100] *NAME." each.  With "colliding", the names all share one
// std::hash (libstdc++'s, of 64 bits), as anyone can make them offline; with
// "plain", names made the same way that do not (colliding_names.h).
//
// Usage: colliding-names COUNT colliding|plain
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "colliding_names.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[2]) != "colliding" && std::string_view(argv[2]) != "plain")) {
    std::fprintf(stderr, "usage: colliding-names COUNT colliding|plain\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  std::string out = "ZINNEN\n";
  for (const std::string& name : colliding_names::Make(static_cast<std::size_t>(count), argv[2][0] == 'c')) {
    out += name + ": [100] *" + name + ".\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
