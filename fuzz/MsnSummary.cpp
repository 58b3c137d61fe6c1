// Summary records from the servers: any bytes go through the unpacker and its
// upgrade chain. A record it takes must pack into one that unpacks to the
// same words. No input may fail an assertion, crash or read out of bounds.
#include "Net/Proto/MsnScoreApi.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  MsnSummary summary, again;
  uint32_t converted = 0;
  if (!MsnSummaryUnpack(uint32_t(size), data, &summary, &converted)) return 0;
  Array<uint8_t> packed;
  MsnSummaryPack(summary, &packed);
  if (!MsnSummaryUnpack(packed.Count(), packed.Data(), &again, &converted) || converted != 0 ||
      memcmp(&summary, &again, sizeof summary) != 0)
    __builtin_trap();
  return 0;
}
