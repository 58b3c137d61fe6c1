// A map manifest and a manifest cache file from outside: the first two bytes
// give the manifest's length (little-endian), the manifest follows, and the
// rest is the cache file. The manifest is decoded; the cache file is read as
// loading reads it, and a cache it takes must write a file that reads back
// the same. No input may fail an assertion, crash or read out of bounds.
#include "Client/Mission/MsCliApi.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (size_t(1) << 20)) return 0;
  size_t manifest = size_t(data[0]) | size_t(data[1]) << 8;
  if (manifest > size - 2) manifest = size - 2;
  const uint8_t* list = data + 2;
  Array<uint32_t> ids;
  // Every id past the first takes at least one byte.
  if (MsCliManifestIds(uint32_t(manifest), list, &ids) && ids.Count() > manifest) __builtin_trap();

  const uint8_t* file = list + manifest;
  const uint32_t fileSize = uint32_t(size - 2 - manifest);
  const uint64_t now = 130000000000000000ull;
  static MsCliManifestCache cache, again;
  if (!MsCliManCacheRead(fileSize, fileSize ? file : nullptr, now, &cache)) return 0;
  Array<uint8_t> written;
  MsCliManCacheWrite(cache, &written);
  if (!MsCliManCacheRead(written.Count(), written.Data(), now, &again) || again.savedTime != cache.savedTime ||
      memcmp(again.stamps, cache.stamps, sizeof cache.stamps) != 0 ||
      memcmp(again.known, cache.known, sizeof cache.known) != 0)
    __builtin_trap();
  return 0;
}
