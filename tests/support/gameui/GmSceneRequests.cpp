/*
 * Reads a text list of expected requests into typed fields and compares it, word by word, with
 * recorded byte records. Loading decides for each token whether it is an integer or a float, and
 * with what tolerance; the diff picks its comparison from that and quotes the token as it was
 * written.
 */
#include "support/gameui/GmSceneRequests.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool GmSceneParseField(const std::string& token, GmSceneField* f) {
  f->text = token;
  const size_t tilde = token.find('~');
  const std::string number = token.substr(0, tilde);
  if (number.empty()) return false;
  char* end = nullptr;
  // The conversions set errno on a range error but do not reset it on success, so an old value
  // would refuse a good token.
  errno = 0;
  // A '~' alone makes a float: "5~1" is 5 within 1, while "5" is the integer word 5.
  if (tilde != std::string::npos || number.find('.') != std::string::npos || number.find("inf") != std::string::npos) {
    f->isFloat = true;
    f->value = std::strtof(number.c_str(), &end);
    if (*end || errno) return false;
    if (tilde != std::string::npos) {
      const std::string tol = token.substr(tilde + 1);
      f->tolerance = std::strtof(tol.c_str(), &end);
      // Written as a negated >= so that a NaN tolerance is refused too. An infinite value takes no
      // tolerance, because infinity minus infinity is NaN and would fail the distance test.
      if (tol.empty() || *end || errno || !(f->tolerance >= 0) || std::isinf(f->value)) return false;
    }
    return true;
  }
  // Base 0 also takes hexadecimal, so "0x10" is 16. The range covers signed and unsigned words
  // alike: "-1" and "4294967295" both store 0xFFFFFFFF.
  const long long v = std::strtoll(number.c_str(), &end, 0);
  if (*end || errno || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
  f->word = uint32_t(v);
  return true;
}

bool GmSceneFieldMatches(const GmSceneField& f, uint32_t word) {
  if (!f.isFloat) return f.word == word;
  const float got = std::bit_cast<float>(word);
  // Equal values match even where the bits differ, as 0.0 and -0.0 do.
  if (f.tolerance == 0) return std::bit_cast<uint32_t>(f.value) == word || f.value == got;
  return std::fabs(got - f.value) <= f.tolerance;
}

std::string GmSceneGotLine(const std::vector<uint8_t>& record) {
  std::string line;
  // Only whole words are decoded: a record of 10 bytes prints two words and then "(+2 bytes)".
  for (size_t i = 0; i + 4 <= record.size(); i += 4) {
    uint32_t w = 0;
    std::memcpy(&w, record.data() + i, 4);
    char buf[48];
    // The id and small words as integers, others as floats too.
    if (i == 0 || w < 0x10000)
      std::snprintf(buf, sizeof buf, "%s%u", i ? " " : "", w);
    else
      std::snprintf(buf, sizeof buf, " %.6g", std::bit_cast<float>(w));
    line += buf;
  }
  if (record.size() % 4) line += " (+" + std::to_string(record.size() % 4) + " bytes)";
  return line;
}

}  // namespace

bool GmSceneRequestsLoad(const std::string& path, std::vector<GmSceneRequest>* out, std::string* error) {
  out->clear();
  std::ifstream in(path);
  if (!in) return *error = path + ": cannot be read", false;
  std::string text;
  for (uint32_t n = 1; std::getline(in, text); ++n) {
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    GmSceneRequest r;
    r.line = n;
    for (std::string token; words >> token;) {
      GmSceneField f;
      // The first word is the message id, which is why a float is refused there.
      if (!GmSceneParseField(token, &f) || (r.words.empty() && f.isFloat))
        return *error = path + ":" + std::to_string(n) + ": bad field '" + token + "'", false;
      r.words.push_back(f);
    }
    // Blank and note-only lines add no request, but n still counts them, so r.line stays the line
    // in the file.
    if (!r.words.empty()) out->push_back(std::move(r));
  }
  return true;
}

std::string GmSceneRequestsDiff(const std::vector<GmSceneRequest>& want,
                                const std::vector<std::vector<uint8_t>>& got) {
  std::string diff;
  size_t first = SIZE_MAX;
  const size_t rows = std::max(want.size(), got.size());
  for (size_t i = 0; i < rows; ++i) {
    std::string mark = "  ";
    std::string wantText = "(none)", gotText = "(none)";
    // The sizes must agree exactly, 12 bytes for three words; the word loop below relies on this
    // to stay inside the record.
    bool same = i < want.size() && i < got.size() && got[i].size() == 4 * want[i].words.size();
    if (i < want.size()) {
      wantText.clear();
      for (const GmSceneField& f : want[i].words) wantText += (wantText.empty() ? "" : " ") + f.text;
      wantText += "  (line " + std::to_string(want[i].line) + ")";
    }
    if (i < got.size()) gotText = GmSceneGotLine(got[i]);
    std::string words;
    if (same) {
      for (size_t k = 0; k < want[i].words.size(); ++k) {
        uint32_t w = 0;
        std::memcpy(&w, got[i].data() + 4 * k, 4);
        if (!GmSceneFieldMatches(want[i].words[k], w)) {
          same = false;
          words += " " + std::to_string(k);
        }
      }
    }
    if (!same) {
      mark = "! ";
      if (first == SIZE_MAX) first = i;
    }
    diff += mark + "want " + wantText + "\n" + mark + "got  " + gotText +
            (words.empty() ? std::string() : "   words differing:" + words) + "\n";
  }
  // The text is built for matching rows too, so that a mismatch is shown with its surroundings;
  // with no mismatch it is dropped.
  if (first == SIZE_MAX) return {};
  return "the requests differ from request " + std::to_string(first) + " on (" + std::to_string(want.size()) +
         " expected, " + std::to_string(got.size()) + " recorded; ! marks a mismatch):\n" + diff;
}
