// What the making of a sentence shares with the grammar check and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace praatwiel {

// Limits of one sentence: past them the grammar is taken to rewrite itself
// without end, and the run stops instead of exhausting memory.
inline constexpr std::int64_t kMaxChoicesPerSentence = 1'000'000;
inline constexpr std::size_t kMaxSentenceLength = 1'000'000;

// The message that ends a run at a symbol that no rule rewrites; the grammar
// check tells the same.
std::string NotRewritten(std::string_view symbol);
// The message that ends a run whose sentence passes the limits above at a symbol.
std::string TooLong(std::string_view symbol);

// The mark each sentence is finished with: spacing, final punctuation, the
// ASCII capital and, for strings, no spaces at all.  The run finishes its
// sentences in place; the copying form is for tests.
void FinishSentenceInPlace(std::string& text, bool sentence_mode);
std::string FinishSentence(std::string_view expanded, bool sentence_mode);

}  // namespace praatwiel
