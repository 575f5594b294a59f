// What a grammar makes, counted, agrees with itself and with recognition,
// whatever the grammar: chances are chances, the lengths add up to no more
// than the chance that a sentence ends, the counts fit together, the list of
// sentences is in order without repeats and each of them is recognised with
// the chance it is listed with, and a grammar has the same fout for both.
// A count that is asked to stop stops.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <thread>

#include "fuzz_input.h"
#include "grammar_runner.h"
#include "praatwiel/recognise.h"
#include "praatwiel/statistics.h"
#include "praatwiel/text.h"

namespace {

using praatwiel::GrammarStatistics;
using praatwiel::fuzz::Fail;

// The file's bytes of a sentence that the statistics give in UTF-8.
std::string FileBytes(const std::string& utf8, bool file_is_utf8) {
  if (file_is_utf8) return utf8;
  static const std::map<std::string, char> bytes = [] {
    std::map<std::string, char> map;
    for (int b = 0; b < 256; ++b) map[praatwiel::Windows1252ToUtf8(std::string(1, static_cast<char>(b)))] = static_cast<char>(b);
    return map;
  }();
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    const auto found = bytes.find(utf8.substr(i, n));
    if (found == bytes.end()) Fail("a sentence holds a character that no byte of the file decodes to", utf8);
    out.push_back(found->second);
    i += n;
  }
  return out;
}

// Digits compared as numbers.
bool AtMost(const std::string& small, const std::string& large) {
  return small.size() < large.size() || (small.size() == large.size() && small <= large);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel;
  using Amount = GrammarStatistics::Amount;
  const std::string_view bytes = praatwiel::fuzz::InputText(data, size);
  const std::string all(bytes);
  auto fail = [&](const char* what, const std::string& detail = {}) { Fail(what, all + "\n---\n" + detail); };

  // A count that takes long is asked to stop; it must then return, well
  // within the fuzzer's time limit.
  std::stop_source source;
  std::jthread stopper([&source](std::stop_token done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done.stop_requested() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    source.request_stop();
  });
  const GrammarStatistics s = ComputeStatistics(bytes, source.get_token());
  stopper.request_stop();
  stopper.join();

  const Recogniser recogniser(bytes);
  if (recogniser.Fout() != s.fout) fail("the statistics and recognition find another fout");
  if (s.fout) {
    if (!s.top.empty() || !s.lengths.empty()) fail("a grammar with a fout has figures");
    return 0;
  }
  if (!s.out_of_memory.empty()) return 0;

  const double tolerance = 1e-9;
  if (s.ending_chance && !(*s.ending_chance >= 0 && *s.ending_chance <= 1)) fail("an ending chance outside 0..1");
  if (s.expected_length && !(*s.expected_length >= 1 - tolerance)) fail("a mean length below one terminal");

  // The lengths.
  double listed = 0;
  std::int64_t previous = 0;
  for (const GrammarStatistics::Length& l : s.lengths) {
    if (l.terminals <= previous || l.terminals > s.lengths_up_to) fail("the lengths are not in order");
    if (!(l.chance > 0 && l.chance <= 1 + tolerance)) fail("a length's chance outside 0..1");
    previous = l.terminals;
    listed += l.chance;
  }
  if (s.lengths_up_to > kLongestListedLength) fail("lengths past the limit");
  if (s.ending_chance) {
    if (listed > *s.ending_chance + tolerance) fail("the lengths add up to more than the ending chance");
    if (s.lengths_complete && !s.stopped && std::fabs(listed - *s.ending_chance) > 1e-6) {
      fail("all lengths add up to another chance than that a sentence ends", std::to_string(listed));
    }
  }

  // The counts.
  if (s.derivations_amount == Amount::Counted &&
      (s.derivations.empty() || s.derivations[0] == '0' || s.derivations.find_first_not_of("0123456789") != std::string::npos)) {
    fail("a count of derivations that is no number", s.derivations);
  }
  if (s.sentences_amount == Amount::Infinite && s.derivations_amount != Amount::Infinite) {
    fail("endless sentences of finitely many derivations");
  }
  if (s.sentences_amount == Amount::Counted) {
    if (s.derivations_amount == Amount::Counted && !AtMost(std::to_string(s.sentences), s.derivations)) {
      fail("more sentences than derivations");
    }
    if (s.top.size() > s.sentences) fail("more sentences listed than counted");
    if (s.top_certain && s.top.size() < 10 && s.top.size() != s.sentences) fail("a certain list leaves a sentence out");
  }

  // The most probable sentences.
  const bool utf8 = IsUtf8WithNonAscii(bytes.substr(0, bytes.find('\0')));
  double together = 0;
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    const GrammarStatistics::Sentence& sentence = s.top[i];
    if (!(sentence.log10_chance <= tolerance) || !(sentence.chance >= 0 && sentence.chance <= 1 + tolerance)) {
      fail("a sentence's chance outside 0..1", sentence.text);
    }
    if (sentence.chance > 0 && std::fabs(std::log10(sentence.chance) - sentence.log10_chance) > tolerance) {
      fail("a sentence's chance and its logarithm disagree", sentence.text);
    }
    together += sentence.chance;
    if (i > 0) {
      const GrammarStatistics::Sentence& before = s.top[i - 1];
      // Two sentences cut to their beginnings may begin alike.
      const bool cut = before.characters > kLongestShownSentence || sentence.characters > kLongestShownSentence;
      if (before.log10_chance < sentence.log10_chance ||
          (before.log10_chance == sentence.log10_chance &&
           (cut ? before.text > sentence.text : before.text >= sentence.text))) {
        fail("the list is out of order or holds a sentence twice", before.text + "\n" + sentence.text);
      }
    }
    if (sentence.characters > kLongestShownSentence) continue;
    const Recognition r = recogniser.Recognise(FileBytes(sentence.text, utf8));
    if (!r.made || std::fabs(r.log10_probability - sentence.log10_chance) > tolerance) {
      fail("a listed sentence is not recognised with its chance",
           sentence.text + "\n" + std::to_string(sentence.log10_chance) + " " + std::to_string(r.log10_probability));
    }
  }
  if (s.ending_chance && together > *s.ending_chance + tolerance) fail("the list adds up to more than the ending chance");
  if (!(s.top_bound >= 0 && s.top_bound <= 1 + tolerance)) fail("a bound outside 0..1");
  if (s.top_certain && s.top.size() == 10 && s.top_bound > s.top.back().chance * (1 + tolerance)) {
    fail("a certain list has a sentence outside it that may be more probable");
  }
  return 0;
}
