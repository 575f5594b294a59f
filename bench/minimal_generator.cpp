// The least a generator of the benchmark grammars has to do, as the limit
// that praatwiel-cli is measured against: a table of the 100 draws per rule,
// the same draws as praatwiel-cli's (its generator, called directly as
// praatwiel-cli calls it), terminals copied whole, sentences finished as
// praatwiel-cli finishes them and written in large pieces.  It reads only the grammars
// that bench/make_grammars.py writes: "ZINNEN", then lines of
// "name: [chance] body; ... ." without comments, where each symbol has one
// line and a body is a terminal "*text" or names separated by commas.
//
// Usage: minimal-generator SEED GRAMMAR COUNT
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "praatwiel/random.h"

namespace {

// A body: a terminal's text (size > 0 bytes at text) or names (count at names).
struct Body {
  std::uint32_t text = 0, size = 0;
  std::uint32_t names = 0, count = 0;
};

struct Grammar {
  std::vector<std::uint32_t> table;  // 100 bodies per rule, by draw
  std::vector<Body> bodies;
  std::string texts;
  std::vector<std::uint32_t> names;
  bool sentences = true;
};

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r') out.push_back(c);
  }
  return out;
}

Grammar Read(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  Grammar g;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  g.sentences = !lines.empty() && lines[0].starts_with("ZINNEN");
  // Numbers first, so that a body may name a later rule.
  std::unordered_map<std::string, std::uint32_t> numbers;
  std::vector<std::string> rules;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string line = WithoutSpaces(lines[i]);
    if (line.empty()) continue;
    const std::string name = line.substr(0, line.find(':'));
    numbers.emplace(name, static_cast<std::uint32_t>(numbers.size()));
    rules.push_back(line.substr(name.size() + 1, line.rfind('.') - name.size() - 1));
  }
  for (const std::string& rule : rules) {
    int sum = 0, r = 1;
    std::string_view rest = rule;
    for (;;) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view alternative = rest.substr(0, semicolon);
      const std::size_t close = alternative.find(']');
      sum += std::atoi(std::string(alternative.substr(1, close - 1)).c_str());
      std::string_view body = alternative.substr(close + 1);
      Body b;
      if (body.starts_with('*')) {
        b.text = static_cast<std::uint32_t>(g.texts.size());
        for (const char c : body) {
          if (c != ',') g.texts.push_back(c);
        }
        b.size = static_cast<std::uint32_t>(g.texts.size() - b.text);
      } else {
        b.names = static_cast<std::uint32_t>(g.names.size());
        for (;;) {
          const std::size_t comma = body.find(',');
          g.names.push_back(numbers.at(std::string(body.substr(0, comma))));
          if (comma == std::string_view::npos) break;
          body.remove_prefix(comma + 1);
        }
        b.count = static_cast<std::uint32_t>(g.names.size() - b.names);
      }
      for (; r <= sum; ++r) g.table.push_back(static_cast<std::uint32_t>(g.bodies.size()));
      g.bodies.push_back(b);
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
  }
  return g;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The finish of praatwiel-cli, on text[from..]: "*#" gives "*.", every "*"
// a space, blanks trimmed, the last space before a final mark dropped, an
// ASCII capital, and no spaces at all in strings.
void Finish(std::string& out, std::size_t from, bool sentences) {
  std::size_t kept = from;
  for (std::size_t p = from; p < out.size(); ++p) {
    char c = out[p];
    if (c == '*') {
      c = ' ';
      if (p + 1 < out.size() && out[p + 1] == '#') out[p + 1] = '.';
    }
    if (kept == from && IsBlank(c)) continue;
    if (!sentences && c == ' ') continue;
    out[kept++] = c;
  }
  while (kept > from && IsBlank(out[kept - 1])) --kept;
  out.resize(kept);
  if (kept > from && (out.back() == '.' || out.back() == '!' || out.back() == '?')) {
    const std::size_t space = out.rfind(' ');
    if (space != std::string::npos && space >= from) out.erase(space, 1);
  }
  if (kept > from && out[from] >= 'a' && out[from] <= 'z') out[from] = static_cast<char>(out[from] - 'a' + 'A');
}

void WriteAll(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(1);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("Usage: minimal-generator SEED GRAMMAR COUNT\n", stderr);
    return 2;
  }
  praatwiel::Generator random(std::strtoull(argv[1], nullptr, 10));
  const Grammar g = Read(argv[2]);
  const long count = std::atol(argv[3]);

  struct Frame {
    const std::uint32_t* next;
    const std::uint32_t* end;
  };
  std::vector<Frame> stack;
  const std::uint32_t start = 0;
  std::string out;
  out.reserve(1 << 20);
  for (long s = 0; s < count; ++s) {
    const std::size_t from = out.size();
    stack.push_back({&start, &start + 1});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::uint32_t rule = *top.next++;
      if (top.next == top.end) stack.pop_back();
      const Body& body = g.bodies[g.table[rule * 100 + static_cast<std::uint32_t>(random.Draw()) - 1]];
      if (body.count > 0) {
        stack.push_back({g.names.data() + body.names, g.names.data() + body.names + body.count});
      } else {
        out.append(g.texts, body.text, body.size);
      }
    }
    Finish(out, from, g.sentences);
    out.push_back('\n');
    if (out.size() >= (1 << 20) - 4096) {
      WriteAll(out);
      out.clear();
    }
  }
  WriteAll(out);
  return 0;
}
