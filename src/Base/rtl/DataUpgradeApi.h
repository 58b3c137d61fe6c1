#pragma once
// The step-by-step upgrade of versioned records.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

// Turns a record of version v into one of version v + 1 written to `out`
// (empty on entry); nonzero on success.
using DataUpgradeStep = int (*)(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out);

// Runs steps[from] ... steps[to - 1] in turn, each on the previous result,
// and stops early at a missing or failing step. `steps` holds at least `to`
// entries. The last record made lands in `out`; the version reached is
// returned (callers compare it with `to`). When the first step is missing
// `out` is left as it was; when it fails `out` is left empty.
uint32_t DataUpgrade(uint32_t size, const void* data, uint32_t from, uint32_t to,
                     const DataUpgradeStep* steps, uintptr_t extra, Array<uint8_t>* out);
