#pragma once
// A context of its own, made current, with a device whose Direct3D 9 back end
// entry does nothing, made the current device: the renderer's whole work is
// timed and nothing is drawn. A device an earlier benchmark keeps would
// otherwise stay current, and work sent to the current device would queue
// models on it that no end of scene here lets go. All undone at its end, after
// the owner has closed what it made on it (closing the device leaves none
// current: the next device made becomes it).
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"

struct BenchNullDevice {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  GrBackEndProc oldEntry = nullptr;
  HGrDevice device = nullptr;

  BenchNullDevice() {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    oldEntry = GrBackEndSetEntry(GR_BACKEND_D3D9, Null);
    device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
    GrDeviceSetCurrent(device);
    GrDeviceSetMode(device, 2);
    GrDeviceCommitOptions(device);
  }
  ~BenchNullDevice() {
    GrTransTestReset();  // camera states go before the device
    HandleClose(device);
    GrIdTestResetRows();  // rows are kept for reuse until exit; given back here, as the fixtures do
    GrBackEndSetEntry(GR_BACKEND_D3D9, oldEntry);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  BenchNullDevice(const BenchNullDevice&) = delete;
  BenchNullDevice& operator=(const BenchNullDevice&) = delete;

 private:
  static uint32_t Null(uint32_t, uint32_t, const void*) { return 0; }
};
