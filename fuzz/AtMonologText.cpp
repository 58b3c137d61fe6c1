// The cleaning of what an agent says before a speech bubble shows it, over
// text from arbitrary bytes: the first byte is the filter level (up to 4,
// one past the highest), the second the shorten flag, the rest the text as
// 16-bit units (an odd last byte its own unit; a unit 0 ends the text), so
// unpaired surrogates, brackets, semicolons and tags come in any order. No
// input may fail an assertion; the cleaned text is terminated, never longer
// than the input, and nothing past its storage is written.
#include "Base/rtl/ByteReaderApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Game/Label/AtApi.h"

#include <cstdlib>
#include <vector>

namespace {

void AtFuzzCheck(bool ok) {
  if (!ok) abort();
}

constexpr wchar kAtFuzzGuard = 0xFFFF;
constexpr size_t kAtFuzzGuardUnits = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint32_t level = 0, shorten = 0;
  if (!in.U8(&level) || !in.U8(&shorten)) return 0;
  std::vector<wchar> text;
  for (uint32_t unit = 0; !in.AtEnd();) {
    if (!in.U16(&unit)) in.U8(&unit);
    if (unit == 0) break;
    text.push_back(wchar(unit));
  }
  const size_t length = text.size();
  text.push_back(0);
  text.insert(text.end(), kAtFuzzGuardUnits, kAtFuzzGuard);

  // Only the fixed word filter: no word-list files are read.
  CtFilterTestSetSources(u"/nonexistent/xq-fuzz-at-monolog.ini", nullptr, [] { return 1; });
  CtFilterTestReset();
  AtMonologCleanText(text.data(), level % 5, shorten & 1);
  size_t cleaned = 0;
  while (cleaned <= length && text[cleaned]) ++cleaned;
  AtFuzzCheck(cleaned <= length);
  for (size_t i = length + 1; i < text.size(); ++i) AtFuzzCheck(text[i] == kAtFuzzGuard);
  CtFilterTestReset();
  CtFilterTestSetSources(nullptr, nullptr, nullptr);
  return 0;
}
