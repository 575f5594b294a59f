// Reading one rule line of a grammar, as the run reads it.  The run and the
// grammar check both go through this for what a line holds and what is wrong
// with it; the check also asks for the line as the parse read it (comment
// cut, spaces gone, periods turned), to tell what the parse dropped, so the
// two read every line alike by construction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace praatwiel {

// What one line gave.
struct RuleLineOutcome {
  enum class Kind {
    Empty,     // nothing left once the comment is cut: skipped
    Rule,      // every alternative read and the chances add up to 100
    Fault,     // one of the grammar's own faults: `message` is its box text
    NoInteger  // a chance that passed the digit test is no 32-bit number:
               // `message` is the conversion fault's text
  };
  Kind kind = Kind::Empty;
  std::string message;
  // For a Fault: whether the caret goes to the line.
  bool to_line = false;
  // What the run's line list keeps of the line when it is done with it:
  // valid until the parser reads its next line (it may be the source
  // itself, then valid as long as that is).
  std::string_view rest;
  // Which of the grammar's faults, for those who explain it in other words
  // than the message does.
  enum class Fault { None, Period, Colon, Chance, Sum };
  Fault fault = Fault::None;
  // For a Chance fault and a NoInteger: the alternative as taken, its ";"
  // included, and its chance text.
  std::string alternative, chance;
  // For a parser that keeps its lines, the line as the parse read it: the
  // comment cut, every space gone, a period after a "*" the "#" of a period
  // terminal and every other period a ";".  Also for a line without its
  // period.  Valid until the parser reads its next line; empty otherwise.
  std::string_view line;
  // Where the comment begins in the source (its first "/"), or npos.
  std::size_t comment = std::string_view::npos;
  // For a Sum fault: what the chances came to.
  std::int64_t sum = 0;
};

// Reads rule lines one after the other, keeping its working room between
// them.  `Sink` is told the line's symbol once, before its alternatives, and
// then each alternative in order:
//   void Symbol(std::string_view symbol);
//   void Alternative(std::int64_t cumulative, std::string_view body);
// A Fault or NoInteger comes after the alternatives read before it, as the run
// stores them.
//
// Taking an alternative (or the left side) removes every occurrence of its
// text from the rest of the line, where the line lies: the bytes kept only
// move towards its start.  So what the parse reads of a line is always the
// line with some bytes left out, in their order, which a traced parse tells.
class RuleLineParser {
 public:
  // `keep_lines`: each outcome gives the line as read, at the cost of a copy
  // of it; the run has no use for it.
  explicit RuleLineParser(bool keep_lines = false) : keep_lines_(keep_lines) {}

  // `number` is the line's number as messages show it (the mode line is 1).
  template <class Sink>
  RuleLineOutcome Parse(std::string_view source, std::int32_t number, Sink& sink) {
    return Parse(source, nullptr, number, Bind(sink));
  }
  // The same for a line that may be written over: it is worked on where it
  // lies, without a copy, and the whole pages of a long line that the parse
  // has read past go back to the system.  The line's bytes are of no use
  // afterwards; the outcome's rest may lie in them.
  template <class Sink>
  RuleLineOutcome ParseInPlace(char* line, std::size_t size, std::int32_t number, Sink& sink) {
    return Parse(std::string_view(line, size), line, number, Bind(sink));
  }
  // The same, and the sink learns where each byte that the parse reads
  // stands in `source` (of less than 4 GiB): right before the symbol, the
  // left side (the symbol and its ":"), and right before each alternative is
  // told or fails, its text as taken, its ";" included:
  //   void Places(std::string_view text, const std::uint32_t* places);
  // where places[i] is the place of text[i].  This is what the editor shows
  // a line by: the run's own reading, byte for byte.
  template <class Sink>
  RuleLineOutcome ParseTraced(std::string_view source, std::int32_t number, Sink& sink) {
    Callbacks callbacks = Bind(sink);
    callbacks.places = [](void* s, std::string_view text, const std::uint32_t* places) {
      static_cast<Sink*>(s)->Places(text, places);
    };
    return Parse(source, nullptr, number, callbacks);
  }
  // Reads the line only as far as its symbol: once that is told, the
  // outcome is a Rule, whatever follows.
  template <class Sink>
  RuleLineOutcome ParseSymbol(std::string_view source, std::int32_t number, Sink& sink) {
    Callbacks callbacks = Bind(sink);
    callbacks.symbol_only = true;
    return Parse(source, nullptr, number, callbacks);
  }

 private:
  struct Callbacks {
    void* sink;
    void (*symbol)(void*, std::string_view);
    void (*alternative)(void*, std::int64_t, std::string_view);
    void (*places)(void*, std::string_view, const std::uint32_t*) = nullptr;
    bool symbol_only = false;
  };
  template <class Sink>
  static Callbacks Bind(Sink& sink) {
    return {&sink, [](void* s, std::string_view symbol) { static_cast<Sink*>(s)->Symbol(symbol); },
            [](void* s, std::int64_t cumulative, std::string_view body) {
              static_cast<Sink*>(s)->Alternative(cumulative, body);
            }};
  }
  // `writable`: the source's own bytes when they may be written over, else null.
  RuleLineOutcome Parse(std::string_view source, char* writable, std::int32_t number, const Callbacks& callbacks);
  RuleLineOutcome ParseLine(std::string_view source, char* writable, std::int32_t number, const Callbacks& callbacks);
  // At least `size` bytes of the room below.
  char* Room(std::size_t size);

  // A line that may not be written over is worked on here, its spaces gone
  // and its periods turned: room that is never cleared.
  std::unique_ptr<char[]> room_;
  std::size_t room_size_ = 0;
  // For a traced parse, the place in the source of each byte of the room.
  std::vector<std::uint32_t> room_places_;
  std::string rebuilt_;
  std::string kept_;
  std::vector<std::size_t> semicolons_;
  std::vector<std::uint32_t> fail_;  // the removals' table of the text removed
  bool keep_lines_;
  std::string line_;  // the line as read, when kept
};

}  // namespace praatwiel
