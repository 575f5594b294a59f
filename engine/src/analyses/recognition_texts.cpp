// The texts of a recognition: where a text not made goes wrong, in Dutch; a
// derivation as a labelled bracketing; a chance in C notation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/dutch_numbers.h"
#include "praatwiel/recognise.h"

namespace praatwiel {

namespace {

// At most `limit` bytes, not cutting a UTF-8 character.
std::string Shortened(std::string_view text, std::size_t limit) {
  // The dots come on top of the limit, so a result can be limit + 3 bytes long. Here text[limit]
  // exists, and the cut moves back until it stands before the first byte of a character.
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  out.append(text).push_back('\'');
  return out;
}

}  // namespace

std::string ExplainNotMade(std::string_view text, const Recognition& recognition) {
  // Comes first, since a chart past its budget leaves no prefix or next words to explain with.
  if (recognition.too_large) {
    return "Deze zin van " + CountText(text.size()) +
           " bytes is te lang om te ontleden: daarvoor is meer dan " + std::to_string(kChartBudget >> 20) +
           " MB geheugen nodig.";
  }
  std::string words;
  for (const std::string& word : recognition.next_words) {
    if (!words.empty()) words += ", ";
    words += Quoted(word);
  }
  // substr throws when it starts past the end, hence the clamp.
  const std::size_t k = std::min(recognition.prefix_length, text.size());
  std::string_view made = text.substr(0, k);
  while (!made.empty() && made.back() == ' ') made.remove_suffix(1);
  std::string_view rest = text.substr(k);
  // Remembered before the spaces are stripped, since the last case below needs to know whether one
  // stood here.
  const bool space = rest.starts_with(' ');
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::string next = Shortened(rest.substr(0, std::min(rest.find(' '), rest.size())), 30);

  // Must precede the next case, as an empty text also leaves made empty.
  if (text.empty()) {
    return "Een lege regel is geen zin van deze grammatica." +
           (words.empty() ? std::string() : " Een zin begint bijvoorbeeld met " + words + ".");
  }
  if (made.empty()) {
    return "Geen zin van deze grammatica begint met " + Quoted(next) + "." +
           (words.empty() ? std::string() : " Een zin kan beginnen met " + words + ".");
  }
  const std::string start = "De grammatica kan " + Quoted(Shortened(made, 200)) + " maken, maar ";
  if (rest.empty()) {
    return start + "dat is nog geen hele zin." +
           (words.empty() ? std::string() : " Daarna kan nog " + words + ".");
  }
  // A word that may come, written after a space where none may: the space
  // is what is wrong.
  const auto& may = recognition.next_words;
  // If "," may follow "kat" and the text has "kat ,", the word itself is allowed, so the message
  // names the space.
  const bool only_space = space && std::find(may.begin(), may.end(), next) != may.end();
  return start + (only_space ? std::string("daarna geen spatie.") : "daarna niet " + Quoted(next) + ".") +
         (words.empty() ? " Daar houdt de zin op." : " Daarna kan wel " + words + ".");
}

// Expects the nodes in preorder, each with `end` one past its last descendant. With ends 3, 2, 3
// for nodes 0 to 2, node 1 is closed before node 2 opens, and the two left open are closed at the
// end.
std::string Bracketed(const std::vector<DerivationNode>& tree) {
  auto quote = [](std::string& out, std::string_view s) {
    // Quotes are needed where the bare text would be empty or would break the bracketing.
    if (!s.empty() && s.find_first_of(" ()\"\\") == std::string_view::npos) {
      out.append(s);
      return;
    }
    out.push_back('"');
    for (const char c : s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  };
  std::string out;
  std::vector<std::uint32_t> open;  // the ends of the nodes not yet closed
  for (std::uint32_t k = 0; k < tree.size(); ++k) {
    while (!open.empty() && open.back() <= k) {
      out.push_back(')');
      open.pop_back();
    }
    if (k > 0) out.push_back(' ');
    out.push_back('(');
    quote(out, tree[k].symbol);
    if (tree[k].terminal) {
      out.push_back(' ');
      quote(out, tree[k].text);
    }
    open.push_back(tree[k].end);
  }
  out.append(open.size(), ')');
  return out;
}

std::string ProbabilityText(const Recognition& recognition) {
  if (!recognition.made) return "0";
  char buffer[64];
  // Subnormal values are refused too, as they hold fewer digits than are printed here.
  if (recognition.probability > 0 && std::isnormal(recognition.probability)) {
    std::snprintf(buffer, sizeof buffer, "%.9g", recognition.probability);
    return buffer;
  }
  // Below the smallest double: from its logarithm.
  double exponent = std::floor(recognition.log10_probability);
  // A logarithm of -400.3 has floor -401, leaving 10 to the power 0.7, so the text is
  // 5.01187234e-401.
  double mantissa = std::pow(10.0, recognition.log10_probability - exponent);
  std::snprintf(buffer, sizeof buffer, "%.9g", mantissa);
  // A mantissa just under 10 can round up to "10" in nine digits; it then becomes 1 with the
  // exponent one higher.
  if (std::string(buffer) == "10") {
    exponent += 1;
    mantissa = 1;
    std::snprintf(buffer, sizeof buffer, "%.9g", mantissa);
  }
  const long long e = static_cast<long long>(exponent);
  char text[96];
  // The sign is written apart from the digits, so that the exponent gets at least two digits, as C
  // prints it.
  std::snprintf(text, sizeof text, "%se%c%02lld", buffer, e < 0 ? '-' : '+', e < 0 ? -e : e);
  return text;
}

}  // namespace praatwiel
