// Message senders shared by every control and the window object's base.
#include "Engine/Controls/CtlApi.h"

uint32_t CtlSendMsg(FrId frame, uint32_t msg, uintptr_t arg) { return FrSendMsg(frame, msg, arg, 0); }

uint32_t CtlGetMsg(FrId frame, uint32_t msg, uintptr_t arg, uint32_t preset) {
  uint32_t word = preset;
  FrSendMsg(frame, msg, arg, reinterpret_cast<uintptr_t>(&word));
  return word;
}

CtlWindow::CtlWindow() = default;
CtlWindow::~CtlWindow() = default;
void CtlWindow::BuildLayout(CLayout* layout) { (void)layout; }

void PtSizeFromLayout(CtlWindow* window, const FrPreferredSizeRec* rec) {
  Vec2 size = CtlLayoutMeasure(&window->layout, {rec->availWidth, rec->availHeight});
  if (size.x != 0 || size.y != 0) *rec->answer = size;
}
