// Debug views: the object a device keeps for views 2 to 5, and the back end's
// performance overlay, shown for view 1 alone.
#include "Engine/Graphics/GrInternal.h"

CIGrDebugView* GrDebugCreate(uint32_t view) {
  CIGrDebugView* object = nullptr;
  if (view >= 2 && view <= GR_DEBUG_VIEW_MAX) {
    object = new CIGrDebugView;
    object->clearOverride = view <= 3;
    object->AddRef();
  }
  // The overlay follows every change of view.
  uint8_t* rec = GrDeviceReserveCommand(GrDeviceGetCurrentId(), 1, GrRec::PERF_OVERLAY_BYTES);
  GrWr32(rec, GR_CMD_TYPE, GR_CMD_SHOW_PERF_OVERLAY);
  GrWr32(rec, GrRec::PERF_OVERLAY_ON, view == 1);
  return object;
}
