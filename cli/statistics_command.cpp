#include "statistics_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "cli_output.h"
#include "grammar_command.h"

namespace praatwiel {

namespace {

// A JSON string.  Control characters, also DEL and the C1 controls that an
// undefined Windows-1252 byte becomes, are written as \u00XX, so that no
// grammar can drive the terminal of whoever reads the output.
void AppendString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto escaped = [&](unsigned code) {
    out += "\\u00";
    out.push_back(kHex[code >> 4]);
    out.push_back(kHex[code & 15]);
  };
  out.push_back('"');
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      escaped(c);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      escaped(static_cast<unsigned char>(utf8[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// Fifteen significant digits, the most that a double always keeps, with no
// zeros after them.  A chance is worked out from hundredths in doubles, so
// its seventeenth digit is rounding: 0.4 * 0.5 * 0.7 comes out as
// 0.13999999999999999, which this writes as the 0.14 it is.
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  out.append(text, result.ptr);
}

// A sentence's chance: as any number while a double holds it, and below the
// smallest double from its logarithm, with the nine digits that recognition
// writes of it.
void AppendChance(std::string& out, const GrammarStatistics::Sentence& sentence) {
  if (std::isnormal(sentence.chance)) return AppendNumber(out, sentence.chance);
  double exponent = std::floor(sentence.log10_chance);
  char mantissa[32];
  std::snprintf(mantissa, sizeof mantissa, "%.9g", std::pow(10.0, sentence.log10_chance - exponent));
  if (std::string_view(mantissa) == "10") {
    exponent += 1;
    std::snprintf(mantissa, sizeof mantissa, "1");
  }
  out += mantissa;
  out += "e";
  out += std::to_string(static_cast<long long>(exponent));
}

}  // namespace

std::string StatisticsJson(const GrammarStatistics& s) {
  using Amount = GrammarStatistics::Amount;
  std::string out = "{\n  \"zinnen\": ";
  switch (s.sentences_amount) {
    case Amount::Counted: out += std::to_string(s.sentences); break;
    case Amount::Infinite: out += "\"oneindig\""; break;
    case Amount::Uncounted: out += "null"; break;
  }
  out += ",\n  \"afleidingen\": ";
  switch (s.derivations_amount) {
    case Amount::Counted: out += s.derivations; break;
    case Amount::Infinite: out += "\"oneindig\""; break;
    // Finite, but with more digits than anyone reads.
    case Amount::Uncounted: out += "null"; break;
  }
  out += ",\n  \"eindkans\": ";
  if (s.ending_chance) {
    AppendNumber(out, *s.ending_chance);
  } else {
    out += "null";
  }
  out += ",\n  \"gemiddelde_lengte\": ";
  if (s.expected_length) {
    AppendNumber(out, *s.expected_length);
  } else {
    out += "null";
  }
  out += ",\n  \"top\": [";
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    out += i == 0 ? "\n    {\"zin\": " : ",\n    {\"zin\": ";
    AppendString(out, s.top[i].text);
    if (s.top[i].characters > kLongestShownSentence) {
      out += ", \"tekens\": " + std::to_string(s.top[i].characters);
    }
    out += ", \"kans\": ";
    AppendChance(out, s.top[i]);
    out += "}";
  }
  out += s.top.empty() ? "],\n  \"buiten_top\": " : "\n  ],\n  \"buiten_top\": ";
  AppendNumber(out, s.top_bound);
  out += ",\n  \"lengte\": [";
  for (std::size_t i = 0; i < s.lengths.size(); ++i) {
    out += i == 0 ? "\n    {\"eindsymbolen\": " : ",\n    {\"eindsymbolen\": ";
    out += std::to_string(s.lengths[i].terminals);
    out += ", \"kans\": ";
    AppendNumber(out, s.lengths[i].chance);
    out += "}";
  }
  out += s.lengths.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

int RunStatisticsCommand(const std::string& path) {
  return ReportOnGrammar(path, [&](const std::string& bytes, ReportOut& out) {
    const GrammarStatistics statistics = ComputeStatistics(bytes);
    if (statistics.fout) {
      PrintFout(path, *statistics.fout);
      return 1;
    }
    if (!statistics.out_of_memory.empty()) {
      PrintBox("Niet genoeg geheugen voor " + statistics.out_of_memory + " van deze grammatica.");
      return 1;
    }
    out << StatisticsJson(statistics);
    return 0;
  });
}

}  // namespace praatwiel
