// Recognition's time per text once the grammar is read, as the peers are
// timed: `recognise-times GRAMMAR TEXTS RUNS` writes, for each line of TEXTS,
// the median, least and most seconds of RUNS recognitions of it, and
// whether it was made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "praatwiel/lines.h"
#include "praatwiel/recognise.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: recognise-times GRAMMAR TEXTS RUNS\n");
    return 2;
  }
  const praatwiel::Recogniser recogniser(praatwiel::ReadFileBytes(argv[1]));
  if (recogniser.Fout()) {
    std::fprintf(stderr, "%s\n", recogniser.Fout()->text.c_str());
    return 1;
  }
  const std::string texts = praatwiel::ReadFileBytes(argv[2]);
  const int runs = std::max(1, std::atoi(argv[3]));
  std::size_t from = 0;
  while (from < texts.size()) {
    std::size_t end = texts.find('\n', from);
    if (end == std::string::npos) end = texts.size();
    const std::string text = texts.substr(from, end - from);
    from = end + 1;
    std::vector<double> times;
    bool made = false;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      made = recogniser.Recognise(text).made;
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.9f\t%.9f\t%.9f\t%d\n", times[times.size() / 2], times.front(), times.back(), made ? 1 : 0);
  }
  return 0;
}
