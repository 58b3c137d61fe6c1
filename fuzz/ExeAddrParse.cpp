// The dotted-address reader on any text: bytes 0-1 are the default port
// (little-endian), the rest is the text, one character per byte. A refused
// text leaves the address clear; an accepted one prints and reads back the same.
#include "Base/rtl/MemApi.h"
#include "Platform/Exe/ExeAddrApi.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t defaultPort = uint32_t(data[0]) | uint32_t(data[1]) << 8;
  std::vector<wchar> text(data + 2, data + size);
  text.push_back(0);

  SockAddr addr;
  MemFill(&addr, 0xA5, sizeof(addr));
  const SockAddr clear{};
  if (!ExeAddrParse(&addr, text.data(), defaultPort)) {
    if (MemCmp(&addr, &clear, sizeof(addr)) != 0) abort();
    return 0;
  }
  if (addr.family != SOCK_ADDR_FAMILY_INET || addr.addr == 0 || addr.port == 0) abort();
  if (MemCmp(addr.zero, clear.zero, sizeof(addr.zero)) != 0) abort();

  wchar printed[32];
  SockAddr back;
  if (!ExeAddrParse(&back, ExeAddrFormat(&addr, printed, 32, EXE_ADDR_FORM_IP_PORT), 1)) abort();
  if (MemCmp(&back, &addr, sizeof(addr)) != 0) abort();
  return 0;
}
