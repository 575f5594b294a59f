/*
 * Turns candidates found by their derivations into the final list, ranked by the exact chance that
 * recognition gives each. ExactTop takes the candidates in falling order of chance found, which
 * lets it stop at the first that cannot belong, and keeps the best in a sorted list of at most
 * kTop. Two bounds run alongside: `known` for sentences left out with an exact chance, `unknown`
 * for those without one. Shown then prepares each listed text.
 */
#include "analyses/statistics_passes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "budgets.h"
#include "praatwiel/recognise.h"
#include "praatwiel/text.h"

namespace praatwiel::statistics {

namespace {

// A sentence as the list shows it: decoded as the editor decodes the file,
// and of a long one its beginning only.
GrammarStatistics::Sentence Shown(std::string_view text, bool utf8, const Recognition& recognition) {
  GrammarStatistics::Sentence sentence;
  sentence.text = utf8 ? std::string(text) : Windows1252ToUtf8(text);
  std::size_t characters = 0, cut = sentence.text.size();
  for (std::size_t i = 0; i < sentence.text.size(); ++i) {
    // Each character has one byte that is not a continuation byte.
    if ((static_cast<unsigned char>(sentence.text[i]) & 0xC0) == 0x80) continue;
    // The cut falls where the first character too many begins, so no character is split: with a
    // limit of 2, "héllo" is cut at byte 3, yet still counts 5 characters.
    if (characters == kLongestShownSentence) cut = i;
    ++characters;
  }
  sentence.text.resize(cut);
  sentence.characters = characters;
  sentence.chance = recognition.probability;
  sentence.log10_chance = recognition.log10_probability;
  return sentence;
}

}  // namespace

void ExactTop(const std::shared_ptr<const GrammarModel>& model, bool utf8, const std::vector<Candidate>& candidates,
              const Chance& unfound, double known, GrammarStatistics& out, StopCheck& stop) {
  struct Listed {
    std::string_view text;
    Recognition recognition;
  };
  auto before = [utf8](const Listed& a, const Listed& b) {
    return a.recognition.log10_probability > b.recognition.log10_probability ||
           (a.recognition.log10_probability == b.recognition.log10_probability && TextBefore(a.text, b.text, utf8));
  };
  std::optional<Recogniser> recogniser;
  std::vector<Listed> listed;
  Chance unknown = unfound;
  std::size_t recognised = 0, bytes = 0;
  auto tenth = [&] {
    return listed.size() < kTop ? -std::numeric_limits<double>::infinity()
                                : listed.back().recognition.log10_probability;
  };
  for (const Candidate& candidate : candidates) {
    stop.Now();
    const Chance most = Sum(candidate.chance, unfound);
    // A tie with the tenth still goes to recognition, since the order of the texts may put it
    // ahead.
    const bool may_belong = listed.size() < kTop || most.Log10() >= tenth();
    if (!may_belong || recognised == kMostRecognised || bytes + candidate.text.size() > kMostRecognisedBytes) {
      // Those after it have found less.
      if (unfound.Zero()) {
        known = std::max(known, candidate.chance.Value());
      } else if (unknown < most) {
        // With 0.02 found and 0.01 unfound this rises to 0.03, which covers the later candidates
        // too.
        unknown = most;
      }
      break;
    }
    if (!recogniser) recogniser.emplace(RecogniserOf(model));
    ++recognised;
    bytes += candidate.text.size();
    Listed item{candidate.text, recogniser->Recognise(candidate.text, stop.Token())};
    stop.Now();
    // Without an exact chance the sentence cannot be ranked, so only its upper bound is kept.
    if (!item.recognition.made) {
      if (unknown < most) unknown = most;
      continue;
    }
    listed.insert(std::upper_bound(listed.begin(), listed.end(), item, before), std::move(item));
    if (listed.size() > kTop) {
      known = std::max(known, listed.back().recognition.probability);
      listed.pop_back();
    }
  }
  for (const Listed& item : listed) out.top.push_back(Shown(item.text, utf8, item.recognition));
  out.top_bound = std::max(known, unknown.Value());
  // Strictly below: a sentence that equals the tenth could still displace it by its text.
  out.top_certain = unknown.Zero() || (listed.size() == kTop && unknown.Log10() < tenth());
}

}  // namespace praatwiel::statistics
