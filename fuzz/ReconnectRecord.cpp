// The reconnect record from outside: arbitrary bytes as archive file 11,
// read as loading reads it at a fixed minute. A record is taken only when it
// is exactly 73 bytes of version 1 and this build, its CRC holds and its
// stamp is within the ten minutes before now; a taken record packs back to
// the same bytes, and a refused one reads as zeros. No input may crash or
// read past its bytes.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/CrcApi.h"
#include "Client/Mission/MsCliApi.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kReconnectFuzzNow = 12345678;

uint32_t ReconnectFuzzU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // A copy of exactly the input's length, so that a read past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  MsCliReconnectRecord r;
  const int valid = MsCliReconnectParse(uint32_t(size), bytes.data(), AppGetBuildId(), kReconnectFuzzNow, &r);
  bool expected = size == MS_CLI_RECONNECT_BYTES;
  if (expected) {
    const uint8_t* b = bytes.data();
    const int32_t age = int32_t(kReconnectFuzzNow - ReconnectFuzzU32(b + 65));
    expected = b[0] == 1 && ReconnectFuzzU32(b + 1) == AppGetBuildId() &&
               ReconnectFuzzU32(b + 69) == Crc32(0, b, 69) && age >= 0 && age <= 10;
  }
  if (bool(valid) != expected) __builtin_trap();
  if (valid) {
    uint8_t again[MS_CLI_RECONNECT_BYTES];
    MsCliReconnectPack(r, again);
    if (memcmp(again, bytes.data(), sizeof again) != 0) __builtin_trap();
  } else {
    const MsCliReconnectRecord zero{};
    if (memcmp(&r, &zero, sizeof r) != 0) __builtin_trap();
  }
  return 0;
}
