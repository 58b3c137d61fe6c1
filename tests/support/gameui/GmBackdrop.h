#pragma once
// An opaque backdrop under a golden picture's frames, one solid colour over
// its parent in content layer 0: nothing drawn in an earlier frame shows
// through the glass of what lies over it.
//
//   GmBackdrop backdrop(view().frame(), 0xFF505050, -8);
#include "Base/rtl/HandleApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"

class GmBackdrop {
 public:
  GmBackdrop(FrId parent, uint32_t argb, int32_t layer) {
    material_ = GrBuildSolidMaterial(argb, 0, 0);
    frame_ = FrCreate(parent, FR_STYLE_FILL, 1, Proc, reinterpret_cast<uintptr_t>(this), nullptr);
    FrSetLayer(frame_, layer);
    FrSetTransparent(frame_, 0);
  }
  ~GmBackdrop() {
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    HandleCloseSafe(material_);
  }
  GmBackdrop(const GmBackdrop&) = delete;
  GmBackdrop& operator=(const GmBackdrop&) = delete;

 private:
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_ATTACH) *msg->userData = *reinterpret_cast<const uintptr_t*>(p1);
    if (msg->message == FR_MSG_PAINT_LAYERS && *msg->userData) {
      const auto* self = reinterpret_cast<const GmBackdrop*>(*msg->userData);
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      const FrRect all{0, 0, paint->width, paint->height};
      if (paint->mask & 1) FrAddSolidRect(msg->frameId, &all, self->material_, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
    }
    if (msg->message == FR_MSG_DETACH) *msg->userData = 0;
    return FrCallNextProc(msg, p1, p2);
  }
  HGrMaterial material_ = nullptr;
  FrId frame_ = 0;
};
