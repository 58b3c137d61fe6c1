// Guild names from server data as a game link's address: any 16-bit units
// (unpaired surrogates, any length). The address must fit its buffer, hold
// only the page's own text and "Guild:" with letters, digits, '_', '+' and
// whole "%XX" escapes after it, and the escapes must decode to valid UTF-8.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/UrlApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void UiWebLinkFuzzCheck(bool ok) {
  if (!ok) abort();
}

static int UiWebLinkFuzzHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not the escape's form
}

static bool UiWebLinkFuzzValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) n = 0, cp = c;
    else if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return false;
    if (n && i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  std::vector<wchar> name;
  uint32_t unit = 0;
  while (reader.U16(&unit))
    if (unit) name.push_back(wchar(unit));
  name.push_back(0);

  char bare[UI_WEB_LINK_ADDRESS_BYTES];
  UrlBuild(20, "Guild:", sizeof bare, bare);
  const std::string prefix = bare;

  // A guard past the buffer: nothing may be written there.
  char buffer[UI_WEB_LINK_ADDRESS_BYTES + 16];
  memset(buffer, 0x5A, sizeof buffer);
  UiWebLinkAddress(UI_WEB_LINK_GUILD, 0, 0, name.data(), buffer, UI_WEB_LINK_ADDRESS_BYTES);
  for (size_t i = UI_WEB_LINK_ADDRESS_BYTES; i < sizeof buffer; ++i) UiWebLinkFuzzCheck(buffer[i] == 0x5A);
  UiWebLinkFuzzCheck(memchr(buffer, 0, UI_WEB_LINK_ADDRESS_BYTES) != nullptr);

  const std::string address = buffer;
  UiWebLinkFuzzCheck(address.compare(0, prefix.size(), prefix) == 0);
  std::string decoded;
  for (size_t i = prefix.size(); i < address.size(); ++i) {
    const char c = address[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      decoded += c;
    } else if (c == '+') {
      decoded += ' ';
    } else {
      UiWebLinkFuzzCheck(c == '%' && i + 2 < address.size());
      const int high = UiWebLinkFuzzHex(address[i + 1]), low = UiWebLinkFuzzHex(address[i + 2]);
      UiWebLinkFuzzCheck(high >= 0 && low >= 0);
      decoded += char(high << 4 | low);
      i += 2;
    }
  }
  UiWebLinkFuzzCheck(UiWebLinkFuzzValidUtf8(decoded));
  return 0;
}
