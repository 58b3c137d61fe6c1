// UTF-8 to and from 16-bit text. Decoding accepts only well-formed UTF-8
// (no overlong forms, no encoded surrogates, nothing above U+10FFFF); each
// maximal malformed run becomes one U+FFFD, as Unicode recommends.
#include "Base/rtl/StrApi.h"
#include "Base/rtl/StrInternal.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

inline bool IsHighSurrogate(uint32_t c) { return (c & 0xFC00) == 0xD800; }
inline bool IsLowSurrogate(uint32_t c) { return (c & 0xFC00) == 0xDC00; }

}  // namespace

uint32_t StrUtf8Decode(const char* s, size_t* length) {
  const uint8_t b0 = (uint8_t)s[0];
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  }
  // Lead byte: how many continuation bytes follow and the range the first of
  // them must lie in (which rules out overlong forms, surrogates and values
  // above U+10FFFF).
  size_t need;
  uint32_t code;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *length = 1;
    return kReplacement;
  }
  for (size_t i = 1; i <= need; ++i) {
    const uint8_t b = (uint8_t)s[i];
    // A zero byte fails this test too, so nothing past the terminator is read.
    if (b < lo || b > hi) {
      *length = i;
      return kReplacement;
    }
    lo = 0x80;
    hi = 0xBF;
    code = (code << 6) | (b & 0x3F);
  }
  *length = need + 1;
  return code;
}

size_t StrUtf8Encode(char* out, uint32_t code) {
  if (code < 0x80) {
    out[0] = (char)code;
    return 1;
  }
  if (code < 0x800) {
    out[0] = (char)(0xC0 | (code >> 6));
    out[1] = (char)(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = (char)(0xE0 | (code >> 12));
    out[1] = (char)(0x80 | ((code >> 6) & 0x3F));
    out[2] = (char)(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (code >> 18));
  out[1] = (char)(0x80 | ((code >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((code >> 6) & 0x3F));
  out[3] = (char)(0x80 | (code & 0x3F));
  return 4;
}

uint32_t StrUtf16Decode(const wchar* s, size_t avail, size_t* units) {
  const uint32_t c = s[0];
  *units = 1;
  if ((c & 0xF800) != 0xD800) return c;
  if (IsHighSurrogate(c) && avail >= 2 && IsLowSurrogate(s[1])) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
  }
  return kReplacement;
}

size_t StrUtf16ToUtf8(char* dest, const wchar* src, size_t destSize) {
  if (!destSize) return 0;
  size_t n = 0;
  while (*src) {
    if (*src < 0x80) {
      if (n + 1 >= destSize) break;
      dest[n++] = (char)*src++;
      continue;
    }
    // src[0] is not the terminator, so src[1] may be read.
    size_t units;
    char seq[4];
    size_t len = StrUtf8Encode(seq, StrUtf16Decode(src, 2, &units));
    if (n + len >= destSize) break;  // one byte stays for the terminator
    for (size_t i = 0; i < len; ++i) dest[n + i] = seq[i];
    n += len;
    src += units;
  }
  dest[n] = 0;
  return n;
}

size_t StrUtf8ToUtf16(wchar* dest, const char* src, size_t destSize) {
  if (!destSize) return 0;
  size_t n = 0;
  while (*src && n + 2 <= destSize) {
    if ((uint8_t)*src < 0x80) {
      dest[n++] = (wchar)(uint8_t)*src++;
      continue;
    }
    size_t len;
    uint32_t code = StrUtf8Decode(src, &len);
    if (code >= 0x10000) {
      if (n + 3 > destSize) break;  // a pair is never split
      dest[n++] = (wchar)(0xD800 + ((code - 0x10000) >> 10));
      dest[n++] = (wchar)(0xDC00 + (code & 0x3FF));
    } else {
      dest[n++] = (wchar)code;
    }
    src += len;
  }
  dest[n] = 0;
  return n;
}

size_t StrUtf8Size(const wchar* s, size_t maxLen) {
  size_t total = 1;
  for (size_t i = 0; i < maxLen && s[i];) {
    const uint32_t c = s[i];
    if (c < 0x80) {
      total += 1;
      ++i;
    } else if (c < 0x800) {
      total += 2;
      ++i;
    } else {
      size_t units;
      total += StrUtf16Decode(s + i, maxLen - i, &units) >= 0x10000 ? 4 : 3;
      i += units;
    }
  }
  return total;
}

std::string StrUtf16ToUtf8(const wchar* src) {
  std::string out(StrUtf8Size(src), '\0');
  out.resize(StrUtf16ToUtf8(out.data(), src, out.size()));
  return out;
}
