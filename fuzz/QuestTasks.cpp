// The quest page's task builder over any 16-bit text (units from byte pairs,
// an odd last byte its own unit): no input may fail an assertion, and every
// unit that is not part of a marker lands in exactly one task, in order.
#include "Base/rtl/ByteReaderApi.h"
#include "Game/Windows/Quest/QuestApi.h"

#include <cstdlib>
#include <vector>

namespace {

void QuestFuzzCheck(bool ok) {
  if (!ok) abort();
}

char16_t QuestFuzzLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// The length of the marker at `at`: 4 for "{sc}", 3 for "{s}", else 0.
size_t QuestFuzzMarker(const std::vector<wchar>& t, size_t at) {
  auto is = [&](const char16_t* m, size_t n) {
    if (t.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (QuestFuzzLower(t[at + i]) != m[i]) return false;
    return true;
  };
  return is(u"{sc}", 4) ? 4 : is(u"{s}", 3) ? 3 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  std::vector<wchar> text;
  for (uint32_t unit = 0; !in.AtEnd();) {
    if (!in.U16(&unit)) in.U8(&unit);
    text.push_back(wchar(unit));
  }
  const std::vector<QuestTaskSpan> tasks = QuestTasksSplit(text.data(), text.size());
  // Walk the text: markers are skipped where a task starts, every other unit is the next task's.
  size_t at = 0, task = 0;
  for (const QuestTaskSpan& t : tasks) {
    QuestFuzzCheck(t.begin < t.end && t.end <= text.size() && t.begin >= at);
    while (at < t.begin) {
      const size_t m = QuestFuzzMarker(text, at);
      QuestFuzzCheck(m != 0);
      at += m;
    }
    QuestFuzzCheck(at == t.begin);
    at = t.end;
    ++task;
  }
  while (at < text.size()) {
    const size_t m = QuestFuzzMarker(text, at);
    QuestFuzzCheck(m != 0);
    at += m;
  }
  QuestFuzzCheck(task == tasks.size());
  return 0;
}
