// Socket addresses: dotted-decimal reading, printing and ordering.
#include "Platform/Exe/ExeAddrApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <arpa/inet.h>

// Converts between IPv4 text and SockAddr and orders addresses, keeping no state between calls.
// Parsing gathers the parts in a host-order word and swaps it to network order only when storing;
// formatting swaps back before splitting it. The printing helpers hand the write position along,
// so text that does not fit is cut without an error.
static bool IsSpace(wchar c) { return c == u' ' || (c >= 9 && c <= 13); }
static bool IsDigit(wchar c) { return c >= u'0' && c <= u'9'; }

// Reads decimal digits; saturates above `limit` so that long digit runs can
// neither overflow nor wrap into range.
static uint32_t ReadDecimal(const wchar*& p, uint32_t limit) {
  uint32_t value = 0;
  for (; IsDigit(*p); ++p) {
    // Digits past the limit are consumed but not added: with limit 255, "99999" stops at 999.
    if (value <= limit) value = value * 10 + uint32_t(*p - u'0');
  }
  return value;
}

int ExeAddrParse(SockAddr* out, const wchar* text, uint32_t defaultPort) {
  EDASSERT(out && text);
  MemZero(out, sizeof(*out));
  const wchar* p = text;
  while (IsSpace(*p)) ++p;

  uint32_t ip = 0;
  for (int part = 0;; ++part) {
    if (!IsDigit(*p)) return 0;
    uint32_t value = ReadDecimal(p, 255);
    if (value > 255) return 0;
    ip |= value << (24 - 8 * part);
    if (*p == 0 || *p == u':' || IsSpace(*p)) break;
    if (part == 3 || *p != u'.') return 0;
    ++p;
  }

  uint32_t port = defaultPort;
  if (*p == u':') {
    ++p;
    // A colon without digits reads as 0 and is refused below; the default port does not step in.
    port = ReadDecimal(p, 65535);  // text after the digits is not examined
  }
  if (ip == 0 || port == 0 || port > 65535) return 0;

  out->family = SOCK_ADDR_FAMILY_INET;
  out->port = htons(uint16_t(port));
  out->addr = htonl(ip);
  return 1;
}

// Appends ASCII digits of `value` at buffer[pos] while room is left (one
// character is always kept for the terminator).
static uint32_t PutDecimal(wchar* buffer, uint32_t chars, uint32_t pos, uint32_t value) {
  wchar digits[10];
  uint32_t n = 0;
  // Runs at least once, so 0 prints as "0"; ten digits hold any 32-bit value.
  do {
    digits[n++] = wchar(u'0' + value % 10);
    value /= 10;
  } while (value);
  while (n && pos + 1 < chars) buffer[pos++] = digits[--n];
  return pos;
}

static uint32_t PutChar(wchar* buffer, uint32_t chars, uint32_t pos, wchar c) {
  if (pos + 1 < chars) buffer[pos++] = c;
  return pos;
}

wchar* ExeAddrFormat(const SockAddr* addr, wchar* buffer, uint32_t chars, uint32_t form) {
  EDASSERT(buffer);
  EDASSERTMSG(form <= EXE_ADDR_FORM_IP_PORT, "ExeAddrFormat: unknown form");
  EDASSERT(addr);
  if (chars == 0) return buffer;
  uint32_t ip = ntohl(addr->addr);
  uint32_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part) pos = PutChar(buffer, chars, pos, u'.');
    pos = PutDecimal(buffer, chars, pos, (ip >> (24 - 8 * part)) & 0xFF);
  }
  if (form == EXE_ADDR_FORM_IP_PORT) {
    pos = PutChar(buffer, chars, pos, u':');
    pos = PutDecimal(buffer, chars, pos, SockAddrGetPort(addr));
  }
  // The helpers keep pos at most chars - 1, so the terminator always fits.
  buffer[pos] = 0;
  return buffer;
}

uint16_t SockAddrGetPort(const SockAddr* addr) { return ntohs(addr->port); }

void SockAddrSetPort(uint32_t port, SockAddr* addr) { addr->port = htons(uint16_t(port)); }

int SockAddrEqualIp(const SockAddr* a, const SockAddr* b) { return a->addr == b->addr ? 1 : 0; }

int SockAddrCompare(const SockAddr* a, const SockAddr* b) {
  if (a->addr != b->addr) return a->addr < b->addr ? -1 : 1;
  // Both ports widen to int, so the difference cannot overflow. On a little-endian machine port
  // 256 is stored as 1 and sorts before port 1, stored as 256.
  int diff = int(a->port) - int(b->port);
  return diff < 0 ? -1 : diff > 0 ? 1 : 0;
}
