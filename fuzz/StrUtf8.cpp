// UTF-8 decoding of outside text, and the round trip back. Checks that every
// buffer size is respected, that the output is well-formed 16-bit text, and
// that encoding and decoding agree with each other and with StrUtf8Size.
#include "Base/rtl/StrApi.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static bool WellFormed(const wchar* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if ((s[i] & 0xFC00) == 0xD800) {
      if (i + 1 >= n || (s[i + 1] & 0xFC00) != 0xDC00) return false;
      ++i;
    } else if ((s[i] & 0xFC00) == 0xDC00) {
      return false;
    }
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as UTF-8 text, cut at the first zero as a C string would be.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(strlen(text.c_str()));

  std::vector<wchar> wide(text.size() + 2);
  size_t n = StrUtf8ToUtf16(wide.data(), text.c_str(), wide.size());
  Check(n < wide.size() && wide[n] == 0 && WellFormed(wide.data(), n));
  // Any smaller buffer gets a prefix of the same text, never a split pair.
  for (size_t cap : {(size_t)1, (size_t)2, (size_t)3, wide.size() / 2}) {
    std::vector<wchar> small(cap);
    size_t m = StrUtf8ToUtf16(small.data(), text.c_str(), cap);
    Check(m < cap && small[m] == 0 && m <= n && WellFormed(small.data(), m));
    Check(memcmp(small.data(), wide.data(), m * sizeof(wchar)) == 0);
  }

  // Back to UTF-8: the size is exact, the result is valid and decodes the same.
  size_t need = StrUtf8Size(wide.data());
  std::vector<char> bytes(need);
  size_t b = StrUtf16ToUtf8(bytes.data(), wide.data(), need);
  Check(b + 1 == need && bytes[b] == 0);
  std::vector<wchar> again(n + 2);
  Check(StrUtf8ToUtf16(again.data(), bytes.data(), again.size()) == n);
  Check(memcmp(again.data(), wide.data(), n * sizeof(wchar)) == 0);

  // The same bytes read as 16-bit units (unpaired surrogates included).
  std::vector<wchar> units(size / 2 + 1);
  for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = (wchar)(data[i] | data[i + 1] << 8);
  units[size / 2] = 0;
  size_t unitCount = 0;
  while (units[unitCount]) ++unitCount;
  std::vector<char> encoded(StrUtf8Size(units.data()));
  size_t e = StrUtf16ToUtf8(encoded.data(), units.data(), encoded.size());
  Check(e + 1 == encoded.size());
  std::vector<wchar> decoded(unitCount + 2);
  size_t d = StrUtf8ToUtf16(decoded.data(), encoded.data(), decoded.size());
  Check(d == unitCount && WellFormed(decoded.data(), d));
  return 0;
}
