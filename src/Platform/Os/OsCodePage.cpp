// Code-page conversions through the C library's iconv. Descriptors are costly
// to open and may not be shared between threads, so each thread keeps a few.
#include "Platform/Os/OsCodePageApi.h"

#include "Base/rtl/AssertApi.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <iconv.h>
#include <mutex>

static_assert(std::endian::native == std::endian::little, "16-bit text is fed to iconv as UTF-16LE");

namespace {

std::atomic<uint32_t> s_ansiCodePage{OS_CP_DEFAULT_ANSI};

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

void CodePageName(uint32_t codePage, char (&name)[16]) {
  if (codePage == OS_CP_UTF8)
    snprintf(name, sizeof(name), "UTF-8");
  else
    snprintf(name, sizeof(name), "CP%u", codePage);
}

// Code pages whose bytes below 0x80 are ASCII and never part of a longer
// character, so ASCII can be copied without asking iconv.
bool IsAsciiCompatible(uint32_t codePage) {
  switch (codePage) {
    case 874: case 932: case 936: case 949: case 950: case OS_CP_UTF8:
      return true;
    default:
      return codePage >= 1250 && codePage <= 1258;
  }
}

// Opening and closing descriptors loads and unloads the C library's
// conversion modules, whose bookkeeping is not safe to change from two
// threads at once; conversions themselves run unlocked.
std::mutex s_openCloseLock;

class CConverterCache {
 public:
  ~CConverterCache() {
    std::lock_guard<std::mutex> hold(s_openCloseLock);
    for (Entry& e : m_entries)
      if (e.cd != kNoConverter) iconv_close(e.cd);
  }

  // The descriptor for a code page and direction, reset to its initial state,
  // or kNoConverter when iconv does not know the code page.
  iconv_t Get(uint32_t codePage, bool toWide) {
    for (Entry& e : m_entries) {
      if (e.cd != kNoConverter && e.codePage == codePage && e.toWide == toWide) {
        e.lastUse = ++m_clock;
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    char name[16];
    CodePageName(codePage, name);
    std::lock_guard<std::mutex> hold(s_openCloseLock);
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    if (cd == kNoConverter) return cd;
    Entry* victim = &m_entries[0];
    for (Entry& e : m_entries) {
      if (e.cd == kNoConverter) { victim = &e; break; }
      if (e.lastUse < victim->lastUse) victim = &e;
    }
    if (victim->cd != kNoConverter) iconv_close(victim->cd);
    *victim = Entry{codePage, toWide, cd, ++m_clock};
    return cd;
  }

 private:
  struct Entry {
    uint32_t codePage = 0;
    bool toWide = false;
    iconv_t cd = kNoConverter;
    uint64_t lastUse = 0;
  };
  Entry m_entries[16];  // every supported code page, both directions
  uint64_t m_clock = 0;
};

thread_local CConverterCache t_converters;

uint32_t ResolveCodePage(uint32_t codePage) {
  return codePage == OS_CP_ACP ? s_ansiCodePage.load(std::memory_order_relaxed) : codePage;
}

bool IsHighSurrogate(wchar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One conversion in either direction: 16-bit text to a code page's bytes, or
// back. What cannot be converted becomes one replacement character: '?' for a
// character the code page lacks (a surrogate pair counts as one), U+FFFD for
// each byte that starts no character.
template <typename Out, typename In>
int Convert(Out* out, const In* text, int size, uint32_t codePage) {
  constexpr bool kToWide = sizeof(Out) == sizeof(wchar);
  EDASSERT(size != -1);
  EDASSERT(out);
  EDASSERT(size >= 0);
  if (size == 0) return 0;
  EDASSERT(text);
  codePage = ResolveCodePage(codePage);
  const size_t cap = size_t(size) - 1;
  size_t pos = 0;
  const In* in = text;
  auto unit = [](In c) { return uint32_t(std::make_unsigned_t<In>(c)); };

  if (IsAsciiCompatible(codePage)) {
    while (pos < cap && *in && unit(*in) < 0x80) out[pos++] = Out(*in++);
    if (!*in || pos == cap) {
      out[pos] = 0;
      return int(pos);
    }
  }
  iconv_t cd = t_converters.Get(codePage, kToWide);
  if (cd == kNoConverter) {
    out[0] = 0;
    return 0;
  }
  size_t inLeft = 0;
  while (in[inLeft]) ++inLeft;
  inLeft *= sizeof(In);
  char* src = reinterpret_cast<char*>(const_cast<In*>(in));
  char* dst = reinterpret_cast<char*>(out + pos);
  size_t outLeft = (cap - pos) * sizeof(Out);
  while (inLeft) {
    if (iconv(cd, &src, &inLeft, &dst, &outLeft) != size_t(-1)) break;
    if (errno == E2BIG) break;  // the next whole character does not fit
    if (outLeft < sizeof(Out)) break;
    const Out replacement = kToWide ? Out(0xFFFD) : Out('?');
    memcpy(dst, &replacement, sizeof(Out));
    dst += sizeof(Out);
    outLeft -= sizeof(Out);
    size_t skip = sizeof(In);
    if constexpr (!kToWide) {
      const wchar* at = reinterpret_cast<const wchar*>(src);
      if (inLeft >= 2 * sizeof(wchar) && IsHighSurrogate(at[0]) && IsLowSurrogate(at[1]))
        skip = 2 * sizeof(wchar);
    }
    src += skip;
    inLeft -= skip;
  }
  if (!inLeft) {
    // Return a stateful code page to its initial shift state; when that does
    // not fit, the text already written stays and the output is still ended.
    iconv(cd, nullptr, nullptr, &dst, &outLeft);
  }
  Out* end = reinterpret_cast<Out*>(dst);
  *end = 0;
  return int(end - out);
}

}  // namespace

int OsWideToCodePage(char* out, const wchar* text, int size, uint32_t codePage) {
  return Convert(out, text, size, codePage);
}

int OsWideToAnsi(char* out, const wchar* text, int size) {
  return OsWideToCodePage(out, text, size, OS_CP_ACP);
}

int OsCodePageToWide(wchar* out, const char* text, int size, uint32_t codePage) {
  return Convert(out, text, size, codePage);
}

int OsAnsiToWide(wchar* out, const char* text, int size) {
  return OsCodePageToWide(out, text, size, OS_CP_ACP);
}

bool OsCodePageIsValid(uint32_t codePage) {
  return t_converters.Get(ResolveCodePage(codePage), true) != kNoConverter;
}

bool OsSetAnsiCodePage(uint32_t codePage) {
  if (codePage == OS_CP_ACP || !OsCodePageIsValid(codePage)) return false;
  s_ansiCodePage.store(codePage, std::memory_order_relaxed);
  return true;
}

uint32_t OsGetAnsiCodePage() {
  return s_ansiCodePage.load(std::memory_order_relaxed);
}

int OsGetAnsiLanguage() {
  switch (OsGetAnsiCodePage()) {
    case 1252: return 1;
    case 949: return 2;
    case 950: return 3;
    case 936: return 4;
    case 932: return 5;
    case 1250: return 6;
    case 1251: return 7;
    default: return 0;
  }
}
