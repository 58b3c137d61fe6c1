// Typed text from the user: the account-name pattern check, every form of
// every created-name script, the chat-text check and the chat filter, with
// random capacities. Checks that no check writes past its capacity (the
// output buffers are exactly that large), that outputs differ from the input
// only by marks, and that results stay within their documented values.
#include "Net/Check/ConstFilterChatApi.h"
#include "Net/Check/GmChatTextApi.h"
#include "Net/Check/GmNameApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static size_t Length(const wchar* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The output is the input's first characters, cut at capacity - 1, with some
// of them replaced by `mark`.
static void CheckMarked(const std::vector<wchar>& out, const wchar* in, size_t inLength, uint32_t capacity,
                        wchar mark) {
  const size_t n = Length(out.data());
  Check(n == (inLength < capacity ? inLength : capacity - 1));
  for (size_t i = 0; i < n; ++i) Check(out[i] == in[i] || out[i] == mark);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Four bytes of parameters, then the text as little-endian 16-bit units.
  const uint32_t capacity = 1 + data[0] % 160;
  const uint32_t flags = data[1] & 7;
  const uint32_t territory = data[2] % 10;
  const uint32_t level = data[3] % 5;
  std::vector<wchar> text;
  for (size_t i = 4; i + 1 < size; i += 2) text.push_back(wchar(data[i] | data[i + 1] << 8));
  text.push_back(0);
  const wchar* in = text.data();
  const size_t length = Length(in);

  std::vector<wchar> out(capacity);
  const int pattern = NameCheckPattern(out.data(), in, capacity, flags);
  Check(pattern == NAME_OK || pattern == NAME_INCOMPLETE || pattern == NAME_BAD_CHAR || pattern == NAME_TOO_LONG);
  Check((pattern == NAME_TOO_LONG) == (length >= capacity));
  CheckMarked(out, in, length, capacity, u'#');
  // In place gives the same.
  std::vector<wchar> copy(text);
  Check(NameCheckPattern(copy.data(), copy.data(), capacity, flags) == pattern);
  Check(memcmp(copy.data(), out.data(), (Length(out.data()) + 1) * sizeof(wchar)) == 0);

  using Form = void (*)(wchar*, const wchar*, uint32_t, uint32_t, uint32_t*, uint32_t*);
  const Form forms[] = {NameCheckForm0, NameCheckForm1, NameCheckForm2};
  for (Form form : forms) {
    for (uint32_t script = 0; script < NAME_SCRIPT_COUNT; ++script) {
      uint32_t bits = 0, remaining = 0;
      form(out.data(), in, capacity, script, &bits, &remaining);
      Check(bits <= 0x7F && remaining <= 31);
      Check(((bits & NAME_BIT_LONG) != 0) >= (length >= capacity));
      CheckMarked(out, in, length, capacity, u'#');
    }
  }

  uint32_t refused = 0;
  const int chat = ChatTextCheck(out.data(), in, capacity, territory, data[1] & 8, &refused);
  Check(chat == (refused ? CHAT_TEXT_REFUSED : 0));
  Check((refused & ~(CHAT_REFUSED_CUT | CHAT_REFUSED_UNKNOWN | CHAT_REFUSED_SCRIPT)) == 0);
  Check(((refused & CHAT_REFUSED_CUT) != 0) == (length >= capacity));
  CheckMarked(out, in, length, capacity, u'#');

  std::vector<wchar> folded(length + 1);
  ChatFilterFold(folded.data(), in);
  Check(Length(folded.data()) == length);
  std::vector<wchar> filtered(text.begin(), text.begin() + length + 1);
  ChatFilterApply(filtered.data(), level);
  Check(Length(filtered.data()) == length);
  for (size_t i = 0; i < length; ++i) {
    Check(filtered[i] == in[i] || (filtered[i] == u'-' && folded[i] != u' ' && level >= 1 && level <= 3));
  }
  return 0;
}
