#pragma once
// A frame under the windows that fills the depth buffer nearer than any
// window's content, as the game's own scene leaves it behind the windows
// in a run. It shows nothing: its colour is fully covered by what is drawn
// over it, or, where nothing is, stays the opaque `argb`.
//
//   GmSceneDepth depth(view().frame(), -8);
#include "Base/rtl/HandleApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"

class GmSceneDepth {
 public:
  GmSceneDepth(FrId parent, int32_t layer, uint32_t argb = 0xFF202020) {
    material_ = GrBuildSolidMaterial(argb, 0, 0);
    frame_ = FrCreate(parent, FR_STYLE_FILL, 1, Proc, reinterpret_cast<uintptr_t>(this), nullptr);
    FrSetLayer(frame_, layer);
    FrSetTransparent(frame_, 0);
  }
  ~GmSceneDepth() {
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    HandleCloseSafe(material_);
  }
  GmSceneDepth(const GmSceneDepth&) = delete;
  GmSceneDepth& operator=(const GmSceneDepth&) = delete;

 private:
  // Window content lies at depth 0 of its frame; the scene's quad in front of it.
  static constexpr float kNearer = -0.5f;
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_ATTACH) *msg->userData = *reinterpret_cast<const uintptr_t*>(p1);
    if (msg->message == FR_MSG_PAINT_LAYERS && *msg->userData) {
      const auto* self = reinterpret_cast<const GmSceneDepth*>(*msg->userData);
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if (paint->mask & 1) {
        const float w = paint->width, h = paint->height;
        const Vec3 corners[4] = {{0, 0, kNearer}, {0, h, kNearer}, {w, h, kNearer}, {w, 0, kNearer}};
        GrBuildVertexRec vertices[4];
        for (uint32_t i = 0; i < 4; ++i) GrBuildVertex(&vertices[i], corners[i], Vec3{0, 0, 1}, 0, 0);
        // Both windings, so that culling never hides it.
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        if (HGrModel model = GrBuildModel(4, vertices, 12, indices, self->material_)) {
          GrTransPush(GR_STACK_OBJECT);
          GrTransIdentity(GR_STACK_OBJECT);
          GrModelSetTransform(model, 0);
          GrTransPop(GR_STACK_OBJECT, 1);
          FrAddModels(msg->frameId, 1, &model, 0);
          HandleClose(model);
        }
      }
    }
    if (msg->message == FR_MSG_DETACH) *msg->userData = 0;
    return FrCallNextProc(msg, p1, p2);
  }
  HGrMaterial material_ = nullptr;
  FrId frame_ = 0;
};
