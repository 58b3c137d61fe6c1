// The printf engine: one template serves 8-bit and 16-bit formats. Numbers
// follow the C library's rules exactly (floating point through the standard
// library's exact conversions); %s and %S follow the Windows meaning. Output
// goes to a fixed buffer, where it is cut and formatting stops once the
// buffer is full, or to a character array that grows.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/StrInternal.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

template <typename Ch>
struct Sink {
  Ch* buf;
  size_t pos;
  size_t limit;                 // characters that fit, the terminator not counted
  Array<Ch>* array;             // growable output, or null

  // How many of `want` characters can be written now.
  size_t Room(size_t want) {
    if (limit - pos >= want) return want;
    if (array) {
      Grow(want);
      return want;
    }
    return limit - pos;
  }
  void Grow(size_t want) {
    // The array moves only its counted characters: count what is written.
    array->GrowToCount((uint32_t)pos);
    buf = StrArrayReserve(array, pos + want + 1);
    limit = array->Capacity() - 1;
  }
  bool Full() const { return pos >= limit && !array; }
  void Put(Ch c) {
    if (pos < limit || Room(1)) buf[pos++] = c;
  }
  void Fill(Ch c, size_t n) {
    n = Room(n);
    Ch* p = buf + pos;
    for (size_t i = 0; i < n; ++i) p[i] = c;
    pos += n;
  }
  // Copies characters of either width whose values fit the output (ASCII
  // digits and letters, or text of the output's own width).
  template <typename Src>
  void Write(const Src* s, size_t n) {
    n = Room(n);
    if constexpr (sizeof(Src) == sizeof(Ch)) {
      memcpy(buf + pos, s, n * sizeof(Ch));
    } else {
      Ch* p = buf + pos;
      for (size_t i = 0; i < n; ++i) p[i] = (Ch)(uint8_t)s[i];
    }
    pos += n;
  }
};

template <typename Ch>
struct Texts {
  static constexpr Ch kNil[] = {'(', 'n', 'i', 'l', ')', 0};
  static constexpr Ch kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
};

struct Args {
  va_list ap;
};

enum : unsigned {
  kLeft = 1,
  kPlus = 2,
  kSpace = 4,
  kAlt = 8,
  kZero = 16,
};

enum class Size { kNone, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble, k32, kWide };

struct Spec {
  unsigned flags = 0;
  int width = 0;
  int precision = -1;
  Size size = Size::kNone;
};

// Decimal digits by pairs.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of v in the given base so that they end at `end`; returns
// where they start.
char* UnsignedDigits(char* end, uint64_t v, unsigned base, bool upper) {
  char* p = end;
  if (base == 10) {
    while (v >= 100) {
      const unsigned pair = (unsigned)(v % 100) * 2;
      v /= 100;
      *--p = kPairs[pair + 1];
      *--p = kPairs[pair];
    }
    if (v >= 10) {
      *--p = kPairs[v * 2 + 1];
      *--p = kPairs[v * 2];
    } else {
      *--p = (char)('0' + v);
    }
  } else if (base == 16) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do *--p = digits[v & 15];
    while (v >>= 4);
  } else {
    do *--p = (char)('0' + (v & 7));
    while (v >>= 3);
  }
  return p;
}

// Pads a field of `len` characters to the conversion's width; call once before the
// body (left padding) and once after it (right padding).
template <typename Ch>
void PadBefore(Sink<Ch>& out, const Spec& spec, size_t len) {
  if (!(spec.flags & kLeft) && (size_t)spec.width > len) out.Fill(' ', spec.width - len);
}
template <typename Ch>
void PadAfter(Sink<Ch>& out, const Spec& spec, size_t len) {
  if ((spec.flags & kLeft) && (size_t)spec.width > len) out.Fill(' ', spec.width - len);
}

// A number field: prefix (sign, "0x"), zeros, digits, padded to the width.
template <typename Ch>
void NumberField(Sink<Ch>& out, const Spec& spec, const char* prefix, size_t prefixLen, size_t zeros,
                 const char* digits, size_t digitsLen, size_t extraZeros = 0, size_t extraAt = 0) {
  size_t len = prefixLen + zeros + digitsLen + extraZeros;
  if ((spec.flags & (kZero | kLeft)) == kZero && spec.precision < 0 && (size_t)spec.width > len) {
    zeros += spec.width - len;
    len = spec.width;
  }
  PadBefore(out, spec, len);
  out.Write(prefix, prefixLen);
  out.Fill('0', zeros);
  if (extraZeros) {
    out.Write(digits, extraAt);
    out.Fill('0', extraZeros);
    out.Write(digits + extraAt, digitsLen - extraAt);
  } else {
    out.Write(digits, digitsLen);
  }
  PadAfter(out, spec, len);
}

template <typename Ch>
void Integer(Sink<Ch>& out, Spec spec, uint64_t magnitude, bool negative, bool isSigned, unsigned base,
             bool upper) {
  char buf[32];
  char* end = buf + sizeof buf;
  char* digits = end;
  if (magnitude || spec.precision != 0) digits = UnsignedDigits(end, magnitude, base, upper);
  size_t digitsLen = (size_t)(end - digits);
  char prefix[3];
  size_t prefixLen = 0;
  if (isSigned) {
    if (negative) prefix[prefixLen++] = '-';
    else if (spec.flags & kPlus) prefix[prefixLen++] = '+';
    else if (spec.flags & kSpace) prefix[prefixLen++] = ' ';
  }
  if ((spec.flags & kAlt) && base == 16 && magnitude) {
    prefix[prefixLen++] = '0';
    prefix[prefixLen++] = upper ? 'X' : 'x';
  }
  size_t zeros = spec.precision > 0 && (size_t)spec.precision > digitsLen ? spec.precision - digitsLen : 0;
  // The alternate octal form makes sure the first digit is a zero.
  if ((spec.flags & kAlt) && base == 8 && !zeros && (digitsLen == 0 || digits[0] != '0')) zeros = 1;
  if (spec.precision >= 0) spec.flags &= ~kZero;
  NumberField(out, spec, prefix, prefixLen, zeros, digits, digitsLen);
}

// Largest precisions the exact conversions are asked for: a double's exact
// decimal expansion has at most 767 significant digits and 1074 fractional
// digits, so every digit beyond these is a zero and is written as padding.
constexpr int kMaxFixedPrecision = 1100;
constexpr int kMaxSciPrecision = 800;

template <typename Ch>
void Float(Sink<Ch>& out, Spec spec, double value, char conv) {
  const bool upper = conv >= 'A' && conv <= 'Z';
  const char lowerConv = (char)(conv | 0x20);
  char prefix[1];
  size_t prefixLen = 0;
  if (std::signbit(value)) prefix[prefixLen++] = '-';
  else if (spec.flags & kPlus) prefix[prefixLen++] = '+';
  else if (spec.flags & kSpace) prefix[prefixLen++] = ' ';
  value = std::fabs(value);
  if (!std::isfinite(value)) {
    const char* text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    spec.flags &= ~kZero;
    spec.precision = -1;
    NumberField(out, spec, prefix, prefixLen, 0, text, 3);
    return;
  }

  char buf[kMaxFixedPrecision + 340];
  const int precision = spec.precision < 0 ? 6 : spec.precision;
  size_t len = 0;
  size_t extraZeros = 0;  // zeros beyond the exact digits
  size_t extraAt = 0;     // where they go: before the exponent or at the end
  bool alt = spec.flags & kAlt;

  // 64-bit: %g asks for up to the precision + 3 fractional digits.
  auto fixed = [&](int64_t p) {
    int used = p < kMaxFixedPrecision ? (int)p : kMaxFixedPrecision;
    len = (size_t)(std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, used).ptr - buf);
    extraZeros = (size_t)(p - used);
    extraAt = len;
  };
  auto scientific = [&](int64_t p) {
    int used = p < kMaxSciPrecision ? (int)p : kMaxSciPrecision;
    len = (size_t)(std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, used).ptr - buf);
    extraZeros = (size_t)(p - used);
    extraAt = (size_t)((char*)memchr(buf, 'e', len) - buf);
  };
  // The alternate form always shows the decimal point.
  auto ensurePoint = [&]() {
    if (memchr(buf, '.', len)) return;
    size_t at = lowerConv == 'f' || !memchr(buf, 'e', len) ? len : 1;
    memmove(buf + at + 1, buf + at, len - at);
    buf[at] = '.';
    ++len;
    if (extraAt >= at) ++extraAt;
  };

  if (lowerConv == 'f') {
    fixed(precision);
    if (alt) ensurePoint();
  } else if (lowerConv == 'e') {
    scientific(precision);
    if (alt) ensurePoint();
  } else if (!alt && precision <= kMaxSciPrecision) {
    // The standard library's general form is %g to the letter.
    len = (size_t)(std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision).ptr - buf);
    const char* e = (const char*)memchr(buf, 'e', len);
    extraAt = e ? (size_t)(e - buf) : len;
  } else {
    // %g: the exponent of the value rounded to P digits picks the style.
    const int p = precision == 0 ? 1 : precision;
    scientific(p - 1);
    const char* e = buf + extraAt;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), buf + len, exponent);
    if (p > exponent && exponent >= -4) fixed(int64_t{p} - 1 - exponent);
    else scientific(p - 1);
    if (alt) {
      ensurePoint();
    } else if (memchr(buf, '.', len)) {
      // Trailing zeros of the fraction go, and the point with them when
      // nothing is left behind it.
      extraZeros = 0;
      size_t cut = extraAt;
      while (buf[cut - 1] == '0') --cut;
      if (buf[cut - 1] == '.') --cut;
      memmove(buf + cut, buf + extraAt, len - extraAt);
      len -= extraAt - cut;
      extraAt = cut;
    }
  }
  if (upper) {
    for (size_t i = extraAt; i < len; ++i) {
      if (buf[i] == 'e') buf[i] = 'E';
    }
  }
  spec.precision = -1;  // the zero flag pads floats whatever their precision
  NumberField(out, spec, prefix, prefixLen, 0, buf, len, extraZeros, extraAt);
}

// Text of the output's own width: at most `precision` characters.
template <typename Ch>
void SameWidthText(Sink<Ch>& out, const Spec& spec, const Ch* s) {
  size_t len = 0;
  if (spec.precision < 0) {
    if constexpr (sizeof(Ch) == 1) {
      len = strlen(s);
    } else {
      while (s[len]) ++len;
    }
  } else {
    while (len < (size_t)spec.precision && s[len]) ++len;
  }
  PadBefore(out, spec, len);
  out.Write(s, len);
  PadAfter(out, spec, len);
}

// Text of the other width, converted character by character through UTF-8:
// the precision and the width count output characters, and a character that
// does not fit in the precision is left out whole.
template <typename Ch, typename Src>
void OtherWidthText(Sink<Ch>& out, const Spec& spec, const Src* s) {
  const size_t limit = spec.precision < 0 ? STR_ALL : (size_t)spec.precision;
  auto walk = [&](auto emit) {
    size_t total = 0;
    for (const Src* p = s; *p;) {
      size_t used;
      Ch units[4];
      size_t n;
      if constexpr (sizeof(Src) == 1) {
        uint32_t code = StrUtf8Decode(p, &used);
        if (code >= 0x10000) {
          units[0] = (Ch)(0xD800 + ((code - 0x10000) >> 10));
          units[1] = (Ch)(0xDC00 + (code & 0x3FF));
          n = 2;
        } else {
          units[0] = (Ch)code;
          n = 1;
        }
      } else {
        n = StrUtf8Encode(reinterpret_cast<char*>(units), StrUtf16Decode(p, 2, &used));
      }
      if (limit - total < n) break;
      emit(units, n);
      total += n;
      p += used;
    }
    return total;
  };
  // The length is wanted only for padding: without a width, one walk does.
  size_t len = spec.width ? walk([](const Ch*, size_t) {}) : 0;
  PadBefore(out, spec, len);
  walk([&](const Ch* units, size_t n) { out.Write(units, n); });
  PadAfter(out, spec, len);
}

// A character of the other width: one code unit, so an 8-bit byte above 0x7F
// or a lone 16-bit surrogate becomes U+FFFD.
template <typename Ch>
void OtherWidthChar(Sink<Ch>& out, const Spec& spec, uint32_t c) {
  Ch units[4];
  size_t n;
  if constexpr (sizeof(Ch) == 1) {
    wchar w[2] = {(wchar)c, 0};
    size_t used;
    n = StrUtf8Encode(units, StrUtf16Decode(w, 1, &used));
  } else {
    units[0] = (Ch)(c < 0x80 ? c : 0xFFFD);
    n = 1;
  }
  PadBefore(out, spec, n);
  out.Write(units, n);
  PadAfter(out, spec, n);
}

// A finite number in the hexadecimal form of %a: [-]0xL.FFFp+E, where the
// leading digit L and `fracDigits` hexadecimal digits of `frac` are the
// significand as the C library splits it (a double: L is 1, or 0 for zero
// and subnormals; an 80-bit long double: the top four bits of its 64).
// A precision rounds to nearest, ties to even, a carry out of the leading
// digit 0xF giving 0x1 and four more in the exponent; without one, trailing
// zero digits go.
template <typename Ch>
void HexFloat(Sink<Ch>& out, Spec spec, bool negative, unsigned leading, uint64_t frac, int fracDigits,
              int exponent, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char prefix[3];
  size_t prefixLen = 0;
  if (negative) prefix[prefixLen++] = '-';
  else if (spec.flags & kPlus) prefix[prefixLen++] = '+';
  else if (spec.flags & kSpace) prefix[prefixLen++] = ' ';
  prefix[prefixLen++] = '0';
  prefix[prefixLen++] = upper ? 'X' : 'x';

  int digits = fracDigits;
  size_t extraZeros = 0;
  if (spec.precision < 0) {
    while (digits > 0 && (frac & 15) == 0) {
      frac >>= 4;
      --digits;
    }
  } else if (spec.precision < fracDigits) {
    digits = spec.precision;
    const int dropBits = 4 * (fracDigits - digits);
    const uint64_t rest = frac & ((uint64_t{1} << dropBits) - 1);
    const uint64_t half = uint64_t{1} << (dropBits - 1);
    frac = dropBits < 64 ? frac >> dropBits : 0;
    const unsigned last = digits ? unsigned(frac & 15) : leading;
    if (rest > half || (rest == half && (last & 1))) {
      if (digits && ++frac >> (4 * digits) == 0) {
        // no carry out of the fraction
      } else {
        frac = 0;
        if (leading == 15) {
          leading = 1;
          exponent += 4;
        } else {
          ++leading;
        }
      }
    }
  } else {
    extraZeros = size_t(spec.precision - fracDigits);
  }

  char buf[48];
  size_t len = 0;
  buf[len++] = hex[leading];
  if (digits || extraZeros || (spec.flags & kAlt)) buf[len++] = '.';
  for (int i = digits - 1; i >= 0; --i) buf[len++] = hex[(frac >> (4 * i)) & 15];
  const size_t extraAt = len;
  buf[len++] = upper ? 'P' : 'p';
  buf[len++] = exponent < 0 ? '-' : '+';
  char* end = buf + sizeof buf;
  char* e = UnsignedDigits(end, uint64_t(exponent < 0 ? -int64_t(exponent) : exponent), 10, false);
  memmove(buf + len, e, size_t(end - e));
  len += size_t(end - e);
  spec.precision = -1;  // the zero flag pads between "0x" and the digits
  NumberField(out, spec, prefix, prefixLen, 0, buf, len, extraZeros, extraAt);
}

template <typename Ch>
void HexDouble(Sink<Ch>& out, const Spec& spec, double value, char conv) {
  if (!std::isfinite(value)) return Float(out, spec, value, conv);
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  const int biased = int((bits >> 52) & 0x7FF);
  const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  const int exponent = biased ? biased - 1023 : frac ? -1022 : 0;
  HexFloat(out, spec, bits >> 63, biased ? 1 : 0, frac, 13, exponent, conv == 'A');
}

template <typename Ch>
void HexLongDouble(Sink<Ch>& out, const Spec& spec, long double value, char conv) {
  if constexpr (LDBL_MANT_DIG == 64) {
    if (!std::isfinite(value)) return Float(out, spec, (double)value, conv);
    // The 80-bit form: a 64-bit significand with its integer bit, then the
    // sign and 15 bits of exponent.
    uint64_t significand;
    uint16_t signExp;
    memcpy(&significand, &value, sizeof significand);
    memcpy(&signExp, reinterpret_cast<const char*>(&value) + 8, sizeof signExp);
    const int biased = signExp & 0x7FFF;
    const int exponent = significand ? (biased ? biased : 1) - 16383 - 3 : 0;
    HexFloat(out, spec, signExp >> 15, unsigned(significand >> 60), significand & ((uint64_t{1} << 60) - 1), 15,
             exponent, conv == 'A');
  } else {
    HexDouble(out, spec, (double)value, conv);
  }
}

template <typename Ch>
int ReadNumber(const Ch*& f) {
  long long n = 0;
  while (*f >= '0' && *f <= '9') {
    n = n * 10 + (*f++ - '0');
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  }
  return (int)n;
}

// Whether a %c or %s argument has the other width than the format: the
// capital letter says so, h forces 8-bit, l and w force 16-bit.
inline bool OtherWidth(bool capital, Size size, bool wideFormat) {
  if (size == Size::kShort) return wideFormat;
  if (size == Size::kLong || size == Size::kWide) return !wideFormat;
  return capital;
}

// The size modifier: C's (hh h l ll q L j z Z t) and Windows' (I64 I32 I w).
template <typename Ch>
Size ReadSize(const Ch*& f) {
  const Ch c = *f;
  if (c == 'h' || c == 'l') {
    const bool twice = f[1] == c;
    f += twice ? 2 : 1;
    return c == 'h' ? (twice ? Size::kChar : Size::kShort) : (twice ? Size::kLongLong : Size::kLong);
  }
  if (c == 'I') {
    const bool is64 = f[1] == '6' && f[2] == '4', is32 = f[1] == '3' && f[2] == '2';
    f += is64 || is32 ? 3 : 1;
    return is64 ? Size::kLongLong : is32 ? Size::k32 : Size::kSize;
  }
  const Size size = c == 'q'   ? Size::kLongLong
                    : c == 'L' ? Size::kLongDouble
                    : c == 'j' ? Size::kIntMax
                    : c == 'z' || c == 'Z' ? Size::kSize
                    : c == 't' ? Size::kPtrDiff
                    : c == 'w' ? Size::kWide
                               : Size::kNone;
  if (size != Size::kNone) ++f;
  return size;
}

template <typename Ch>
void Format(Sink<Ch>& out, const Ch* f, Args& args) {
  constexpr bool kWide = sizeof(Ch) == 2;
  for (;;) {
    const Ch* literal = f;
    if constexpr (kWide) {
      while (*f && *f != '%') ++f;
    } else {
      const char* percent = strchr(f, '%');
      f = percent ? percent : f + strlen(f);
    }
    if (f != literal) out.Write(literal, (size_t)(f - literal));
    if (!*f || out.Full()) return;
    const Ch* specStart = f++;

    Spec spec;
    for (;; ++f) {
      if (*f == '-') spec.flags |= kLeft;
      else if (*f == '+') spec.flags |= kPlus;
      else if (*f == ' ') spec.flags |= kSpace;
      else if (*f == '#') spec.flags |= kAlt;
      else if (*f == '0') spec.flags |= kZero;
      else break;
    }
    if (*f == '*') {
      ++f;
      int w = va_arg(args.ap, int);
      if (w < 0) {
        spec.flags |= kLeft;
        w = w == -2147483647 - 1 ? 2147483647 : -w;
      }
      spec.width = w;
    } else {
      spec.width = ReadNumber(f);
    }
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        ++f;
        int p = va_arg(args.ap, int);
        spec.precision = p < 0 ? -1 : p;
      } else {
        spec.precision = ReadNumber(f);
      }
    }
    spec.size = ReadSize(f);

    const Ch conv = *f;
    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v;
        switch (spec.size) {
          case Size::kChar: v = (signed char)va_arg(args.ap, int); break;
          case Size::kShort: v = (short)va_arg(args.ap, int); break;
          case Size::kLong: v = va_arg(args.ap, long); break;
          case Size::kLongLong: v = va_arg(args.ap, long long); break;
          case Size::kIntMax: v = va_arg(args.ap, intmax_t); break;
          case Size::kSize:
          case Size::kPtrDiff: v = va_arg(args.ap, ptrdiff_t); break;
          default: v = va_arg(args.ap, int); break;
        }
        Integer(out, spec, v < 0 ? 0 - (uint64_t)v : (uint64_t)v, v < 0, true, 10, false);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        switch (spec.size) {
          case Size::kChar: v = (unsigned char)va_arg(args.ap, unsigned); break;
          case Size::kShort: v = (unsigned short)va_arg(args.ap, unsigned); break;
          case Size::kLong: v = va_arg(args.ap, unsigned long); break;
          case Size::kLongLong: v = va_arg(args.ap, unsigned long long); break;
          case Size::kIntMax: v = va_arg(args.ap, uintmax_t); break;
          case Size::kSize:
          case Size::kPtrDiff: v = va_arg(args.ap, size_t); break;
          default: v = va_arg(args.ap, unsigned); break;
        }
        Integer(out, spec, v, false, false, conv == 'u' ? 10 : conv == 'o' ? 8 : 16, conv == 'X');
        break;
      }
      case 'p': {
        const void* p = va_arg(args.ap, const void*);
        if (!p) {
          spec.precision = -1;
          SameWidthText(out, spec, Texts<Ch>::kNil);
        } else {
          // As %#lx, with a sign flag shown in front as the C library does.
          spec.flags |= kAlt;
          Integer(out, spec, (uintptr_t)p, false, true, 16, false);
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        double v = spec.size == Size::kLongDouble ? (double)va_arg(args.ap, long double) : va_arg(args.ap, double);
        Float(out, spec, v, (char)conv);
        break;
      }
      case 'a':
      case 'A':
        if (spec.size == Size::kLongDouble) HexLongDouble(out, spec, va_arg(args.ap, long double), (char)conv);
        else HexDouble(out, spec, va_arg(args.ap, double), (char)conv);
        break;
      case 'c':
      case 'C': {
        const bool other = OtherWidth(conv == 'C', spec.size, kWide);
        unsigned c = va_arg(args.ap, unsigned);
        if (other) {
          OtherWidthChar(out, spec, kWide ? (uint8_t)c : (wchar)c);
        } else {
          PadBefore(out, spec, 1);
          out.Put((Ch)c);
          PadAfter(out, spec, 1);
        }
        break;
      }
      case 's':
      case 'S': {
        const bool other = OtherWidth(conv == 'S', spec.size, kWide);
        const void* s = va_arg(args.ap, const void*);
        if (!s) {
          // As the C library does: "(null)" unless the precision is too small for it.
          if (spec.precision >= 0 && spec.precision < 6) spec.precision = 0;
          SameWidthText(out, spec, Texts<Ch>::kNull);
        } else if (!other) {
          SameWidthText(out, spec, static_cast<const Ch*>(s));
        } else if constexpr (kWide) {
          OtherWidthText(out, spec, static_cast<const char*>(s));
        } else {
          OtherWidthText(out, spec, static_cast<const wchar*>(s));
        }
        break;
      }
      case 'n':
        // Writing through an argument is never done; the argument is used up.
        (void)va_arg(args.ap, void*);
        break;
      case '%':
        out.Put('%');
        break;
      default:
        // Not a conversion: the text is copied as it stands.
        if (!conv) {
          out.Write(specStart, (size_t)(f - specStart));
          return;
        }
        out.Write(specStart, (size_t)(f + 1 - specStart));
        break;
    }
    ++f;
  }
}

template <typename Ch>
size_t Vprintf(Ch* buf, size_t size, const Ch* format, va_list args) {
  if (!size) return 0;
  Sink<Ch> out{buf, 0, size - 1, nullptr};
  Args a;
  va_copy(a.ap, args);
  Format(out, format, a);
  va_end(a.ap);
  EDASSERT(out.pos < size);
  buf[out.pos] = 0;
  return out.pos;
}

template <typename Ch>
void AppendVprintf(Array<Ch>* array, const Ch* format, va_list args) {
  size_t n = array->Count();
  if (n && array->Data()[n - 1] == 0) array->SetCount((uint32_t)--n);  // continue the string
  Ch* data = StrArrayReserve(array, n + 128);
  Sink<Ch> out{data, n, array->Capacity() - 1u, array};
  Args a;
  va_copy(a.ap, args);
  Format(out, format, a);
  va_end(a.ap);
  out.buf[out.pos] = 0;
  EDASSERT(out.pos + 1 <= array->Capacity());
  array->GrowToCount((uint32_t)(out.pos + 1));
  EDASSERT(array->Count() != 0 && array->Data()[array->Count() - 1] == 0);
}

}  // namespace

size_t StrVprintfA(char* buf, size_t size, const char* format, va_list args) {
  return Vprintf(buf, size, format, args);
}

size_t StrVprintfW(wchar* buf, size_t size, const wchar* format, va_list args) {
  return Vprintf(buf, size, format, args);
}

size_t StrPrintfA(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = Vprintf(buf, size, format, args);
  va_end(args);
  return n;
}

size_t StrPrintfW(wchar* buf, size_t size, const wchar* format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = Vprintf(buf, size, format, args);
  va_end(args);
  return n;
}

void StrAppendVprintfA(StrCharArrayA* array, const char* format, va_list args) {
  AppendVprintf(array, format, args);
}

void StrAppendPrintfA(StrCharArrayA* array, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendVprintf(array, format, args);
  va_end(args);
}

void StrAppendPrintfW(StrCharArrayW* array, const wchar* format, ...) {
  va_list args;
  va_start(args, format);
  AppendVprintf(array, format, args);
  va_end(args);
}
