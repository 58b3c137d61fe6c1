#pragma once
// A scope for targets that build renderer objects: the interactive context
// and a device over the stub back end that accepts every record; both are
// undone at the end of the scope.
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrInternal.h"

#include <cstdlib>

class FuzzStubRenderer {
 public:
  FuzzStubRenderer() {
    static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
    previous_ = ExeGetContext();
    ExeSetContext(block);
    saved_ = GrBackEndSetEntry(GR_BACKEND_STUB,
                               [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
    device_ = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
    if (!device_) abort();
  }
  ~FuzzStubRenderer() {
    HandleClose(device_);
    GrBackEndSetEntry(GR_BACKEND_STUB, saved_);
    ExeSetContext(previous_);
  }
  FuzzStubRenderer(const FuzzStubRenderer&) = delete;
  FuzzStubRenderer& operator=(const FuzzStubRenderer&) = delete;

 private:
  PropSet* previous_ = nullptr;
  GrBackEndProc saved_ = nullptr;
  HGrDevice device_ = nullptr;
};
