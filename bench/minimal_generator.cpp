// The least a generator of the benchmark grammars has to do, as the limit
// that praatwiel-cli is measured against: the same draws as praatwiel-cli's
// (its generator, called directly as praatwiel-cli calls it) and the same
// bytes, made as cheaply as this program knows how.  It reads only the
// grammars that bench/make_grammars.py writes: "ZINNEN", then lines of
// "name: [chance] body; ... ." without comments, where each symbol has one
// line and a body is a terminal "*text" or names separated by commas.
//
// What makes it fast:
// - a table of the 100 draws per rule, holding the chosen body itself;
// - terminals stored finished: every "*" already the space it becomes ("*#"
//   the " ." of a period), commas gone, so a terminal is one copy;
// - a short terminal copied with one move of 16 bytes, whatever its length
//   (the texts and the output have room for the bytes past its end);
// - sentences written straight into the output buffer, which is written out
//   in large pieces;
// - the finishing in O(1) per sentence: every terminal starts with the space
//   of its "*", and the trim drops the first one, so a sentence is written
//   starting one byte early, over the line break before it, which is put
//   back after; only the end (a blank to trim, a final mark) and the first
//   letter are looked at.  Strings lose their spaces in one pass.
//
// Usage: minimal-generator SEED GRAMMAR COUNT
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/random.h"

namespace {

constexpr std::size_t kMove = 16;

// A body: names (count > 0 at names) or a terminal (-count bytes at texts).
struct Body {
  std::int32_t count = 0;
  std::uint32_t at = 0;
};

struct Grammar {
  std::vector<Body> table;  // 100 bodies per rule, by draw
  std::string texts;        // finished, with kMove bytes of room after the last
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
  std::map<std::string, std::uint32_t> numbers;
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
        b.at = static_cast<std::uint32_t>(g.texts.size());
        for (std::size_t i = 0; i < body.size(); ++i) {
          if (body[i] == ',') continue;
          if (body[i] != '*') {
            g.texts.push_back(body[i]);
          } else if (i + 1 < body.size() && body[i + 1] == '.') {
            g.texts.append(" .");  // the period the parse keeps as "*#"
            ++i;
          } else {
            g.texts.push_back(' ');
          }
        }
        b.count = -static_cast<std::int32_t>(g.texts.size() - b.at);
      } else {
        b.at = static_cast<std::uint32_t>(g.names.size());
        for (;;) {
          const std::size_t comma = body.find(',');
          g.names.push_back(numbers.at(std::string(body.substr(0, comma))));
          if (comma == std::string_view::npos) break;
          body.remove_prefix(comma + 1);
        }
        b.count = static_cast<std::int32_t>(g.names.size() - b.at);
      }
      for (; r <= sum; ++r) g.table.push_back(b);
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
  }
  g.texts.append(kMove, '\0');
  return g;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Writes praatwiel-cli's sentences into one buffer and out in large pieces.
class Output {
 public:
  static constexpr std::size_t kFlush = std::size_t{1} << 20;

  Output() { Grow(2 * kFlush); }
  ~Output() { Flush(); }

  // Where a sentence starts: right after the last line break, which its
  // first byte (the blank of its first terminal) may overwrite.
  char* Start() { return begin_ + size_; }
  // A copy of up to kMove bytes, or of more that end there, may start
  // anywhere before this.
  char* Limit() const { return end_ - kMove; }
  // Room for a copy of `bytes` at `at`, and a move of kMove bytes.
  char* Room(char* at, std::size_t bytes) {
    const std::size_t offset = static_cast<std::size_t>(at - begin_);
    Grow(2 * (offset + bytes + kMove));
    return begin_ + offset;
  }
  // The sentence written from Start() - 1 to `end` is finished and ends
  // its line.
  void Finish(char* end, bool sentences) {
    char* const first = begin_ + size_;
    first[-1] = '\n';
    if (end < first) end = first;  // nothing written: an empty line
    if (first < end && IsBlank(*first)) {
      char* const kept = std::find_if(first, end, [](char c) { return !IsBlank(c); });
      end = std::copy(kept, end, first);
    }
    while (end > first && IsBlank(end[-1])) --end;
    if (end > first && (end[-1] == '.' || end[-1] == '!' || end[-1] == '?')) {
      if (void* space = memrchr(first, ' ', static_cast<std::size_t>(end - first))) {
        char* const at = static_cast<char*>(space);
        std::memmove(at, at + 1, static_cast<std::size_t>(end - at - 1));
        --end;
      }
    }
    if (end > first && *first >= 'a' && *first <= 'z') *first = static_cast<char>(*first - 'a' + 'A');
    if (!sentences) end = std::remove(first, end, ' ');
    *end++ = '\n';
    size_ = static_cast<std::size_t>(end - begin_);
    if (size_ >= kFlush) Flush();
  }

 private:
  void Grow(std::size_t capacity) {
    // One byte before the first line, for a first sentence's first blank.
    std::unique_ptr<char[]> bigger(new char[capacity + 1]);
    if (storage_) std::memcpy(bigger.get(), storage_.get(), static_cast<std::size_t>(end_ - storage_.get()));
    storage_ = std::move(bigger);
    begin_ = storage_.get() + 1;
    end_ = begin_ + capacity;
  }
  void Flush() {
    for (std::size_t done = 0; done < size_;) {
      const ssize_t n = ::write(STDOUT_FILENO, begin_ + done, size_ - done);
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
    size_ = 0;
  }

  std::unique_ptr<char[]> storage_;
  char* begin_ = nullptr;
  char* end_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("Usage: minimal-generator SEED GRAMMAR COUNT\n", stderr);
    return 2;
  }
  praatwiel::Generator random(std::strtoull(argv[1], nullptr, 10));
  const Grammar g = Read(argv[2]);
  const long count = std::atol(argv[3]);

  // The symbols left of the list under way stay in registers; the stack
  // holds those of the lists it interrupted.  A list's last symbol gives up
  // its list before its own body starts, so right recursion takes no room.
  struct Frame {
    const std::uint32_t* next;
    const std::uint32_t* end;
  };
  std::vector<Frame> stack(64);
  const std::uint32_t start = 0;
  const Body* const table = g.table.data();
  const char* const texts = g.texts.data();
  const std::uint32_t* const names = g.names.data();
  Output out;
  for (long s = 0; s < count; ++s) {
    char* at = out.Start() - 1;
    char* limit = out.Limit();
    const std::uint32_t* next = &start;
    const std::uint32_t* end = &start + 1;
    std::size_t depth = 0;
    for (;;) {
      if (next == end) {
        if (depth == 0) break;
        --depth;
        next = stack[depth].next;
        end = stack[depth].end;
        continue;
      }
      const std::uint32_t rule = *next++;
      const Body body = table[rule * 100 + static_cast<std::uint32_t>(random.Draw()) - 1];
      if (body.count > 0) {
        if (next != end) {
          if (depth == stack.size()) stack.resize(2 * depth);
          stack[depth++] = {next, end};
        }
        next = names + body.at;
        end = next + body.count;
        continue;
      }
      const auto size = static_cast<std::size_t>(-body.count);
      if (at + size > limit) {
        at = out.Room(at, size);
        limit = out.Limit();
      }
      if (size <= kMove) {
        std::memcpy(at, texts + body.at, kMove);
      } else {
        std::memcpy(at, texts + body.at, size);
      }
      at += size;
    }
    out.Finish(at, g.sentences);
  }
  return 0;
}
