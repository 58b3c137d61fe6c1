// The step-by-step upgrade of versioned records.
#include "Base/rtl/DataUpgradeApi.h"

uint32_t DataUpgrade(uint32_t size, const void* data, uint32_t from, uint32_t to,
                     const DataUpgradeStep* steps, uintptr_t extra, Array<uint8_t>* out) {
  Array<uint8_t> work(256);
  Array<uint8_t>* arrays[2] = {out, &work};
  const Array<uint8_t>* last = nullptr;  // the latest record made, null while the input is current
  uint32_t version = from;
  for (int turn = 0; version < to && steps[version]; turn ^= 1) {
    Array<uint8_t>* target = arrays[turn];
    target->SetCount(0);
    const void* inData = last ? last->Data() : data;
    uint32_t inSize = last ? last->Count() : size;
    if (!steps[version](inSize, inData, extra, target)) {
      // Nothing half-written is handed back.
      target->SetCount(0);
      break;
    }
    last = target;
    ++version;
  }
  if (last == &work) {
    out->SetCount(0);
    out->Append(work.Data(), work.Count());
  }
  return version;
}
