/*
 * Converts text between UTF-8 and 16-bit units, turns backslash paths into slash paths and quotes
 * arguments for a command line. Both converters work one code point at a time and put the same
 * replacement character where input can't be decoded, so neither reports an error. The path
 * function builds on the UTF-8 encoder; the quoting works directly on 16-bit text.
 */
#include "Platform/OsText.h"

static constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at in[pos]; advances pos past it.
static char32_t DecodeUtf8(std::string_view in, size_t& pos) {
  // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would then
  // compare as negative.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
  unsigned char lead = byte(pos++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  // The smallest code point that needs this length; it rejects overlong forms, such as C0 80,
  // which decodes to 0, below 0x80.
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed, so it is decoded next as a lead: E2 41 gives U+FFFD and
    // then "A".
    if (pos >= in.size() || (byte(pos) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(pos++) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

uint32_t OsUtf8ToWide(std::string_view in, uint32_t size, wchar* out) {
  if (size == 0) return 0;
  uint32_t n = 0;
  for (size_t pos = 0; pos < in.size();) {
    char32_t cp = DecodeUtf8(in, pos);
    uint32_t need = cp >= 0x10000 ? 2 : 1;
    if (n + need > size - 1) break;
    if (need == 2) {
      // U+1F600 leaves 0xF600, which gives the pair D83D DE00.
      cp -= 0x10000;
      out[n++] = static_cast<wchar>(0xD800 + (cp >> 10));
      out[n++] = static_cast<wchar>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<wchar>(cp);
    }
  }
  out[n] = 0;
  return n;
}

std::string OsWideToUtf8(const wchar* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    char32_t cp = text[i];
    // Looking one unit ahead stays inside the text: text[i] is not the terminator, so text[i + 1]
    // is at worst the terminator.
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string OsPosixPath(const wchar* path) {
  std::string out = OsWideToUtf8(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

void OsAppendQuotedArg(std::u16string& line, std::u16string_view arg) {
  // An empty argument must be quoted too, or it would vanish from the line.
  bool plain = !arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos;
  if (plain) {
    line += arg;
    return;
  }
  line += u'"';
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    if (c == u'"') line.append(slashes + 1, u'\\');
    // Adds to the extra ones written for a quote: one backslash before a quote gives 2 + 1 = 3
    // backslashes, then the quote.
    line.append(slashes, u'\\');
    slashes = 0;
    line += c;
  }
  // Backslashes before the closing quote are doubled.
  line.append(slashes * 2, u'\\');
  line += u'"';
}
