// The name map's reader on any bytes: whatever it keeps answers only names
// of at most 253 characters, with addresses that are not 0.
#include "Platform/Exe/ExeAddrApi.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t names = ExeAddrNameMapLoad(data, size);
  if (names > EXE_ADDR_NAME_MAP_MAX) abort();
  // Every word of the input, and a few fixed names, as a lookup.
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (int asked = 0; asked < 64 && at < text.size(); ++asked) {
    const size_t end = text.find_first_of(" \t\r\n#", at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    uint32_t addrs[4];
    const uint32_t n = ExeAddrNameMapResolve(word.c_str(), addrs, 4);
    if (n > 4 || (n && word.size() > 254)) abort();
    for (uint32_t i = 0; i < n; ++i) {
      if (addrs[i] == 0) abort();
    }
  }
  uint32_t addrs[2];
  if (ExeAddrNameMapResolve("file1.example.net.", addrs, 2) > 2) abort();
  ExeAddrNameMapLoad("", 0);
  return 0;
}
