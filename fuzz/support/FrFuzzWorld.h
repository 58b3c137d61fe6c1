#pragma once
// The frame framework for one fuzz input: an interactive context of its own
// (every registered slot constructed), a device over a back end that takes
// every record, the framework started on a 1024 x 768 screen; all undone at
// the end, so that the next input starts alike.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"

#include <cstdlib>

struct FrFuzzWorld {
  FrFuzzWorld() : previous(ExeGetContext()), block(PropCreate(PROP_FLAG_INTERACTIVE)) {
    ExeSetContext(block);
    savedEntry =
        GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
    device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
    if (!device) abort();
    GrDeviceSetMode(device, 2);
    GrDeviceCommitOptions(device);
    FrStartup(device);
    FrRectSetScreenMetrics(1024, 768, 1);
  }
  ~FrFuzzWorld() {
    FrShutdown();
    FrTestReset();
    FrTextTestReset();
    EvtGrTestRunExitHook();
    HandleClose(device);
    GrBackEndSetEntry(GR_BACKEND_STUB, savedEntry);
    ExeSetContext(previous);
    PropDestroy(block);
  }
  FrFuzzWorld(const FrFuzzWorld&) = delete;
  FrFuzzWorld& operator=(const FrFuzzWorld&) = delete;

  // One frame: layout and drawing run over what changed.
  static void Frame() {
    const uint32_t ms = 16;
    EvtDispatchEvent(EvtGetContext(), EVT_TICK, sizeof ms, &ms, false, false);
    EvtDispatchEvent(EvtGetContext(), EVT_DRAW, sizeof ms, &ms, false, false);
  }

  PropSet* previous;
  PropSet* block;
  GrBackEndProc savedEntry;
  HGrDevice device;
};
