// The animated selection: a textured band round the frame whose pattern
// runs round it, marking a chosen slot.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <cmath>

namespace {

// Builds two bands of the same shape on a unit square, one with a fixed texture and one whose
// texture scrolls, and keeps them as one model in the frame's object. A timer advances the scroll
// offset, writes it into the model's texture transform and asks for a repaint. Painting then
// scales the unit square to the frame's current size, so a resize needs no new geometry. If the
// texture fails to load, the model stays null and the timer and paint steps skip it.
constexpr uint32_t kUiAnimSelLayer = 9;
constexpr uint32_t kUiAnimSelTimer = 0;
constexpr float kUiAnimSelPeriod = 1.0f / 60;
// Turns per second: the wide band's pattern goes round in 2 seconds, the thin one's in 5.
constexpr float kUiAnimSelSpeedThin = 0.2f, kUiAnimSelSpeed = 0.5f;
// Fractions of the unit square, not units: the wide band is 10 units thick on a frame 77 units
// across and 20 on one of 154.
constexpr float kUiAnimSelThin = 4.0f / 77, kUiAnimSelWide = 10.0f / 77;
constexpr uint32_t kUiAnimSelTextureFlags = 32;
constexpr uint32_t kUiAnimSelCombine = 4, kUiAnimSelCreatorFlags = 480, kUiAnimSelSortOrder = 15;
constexpr uint32_t kUiAnimSelStageFlags = 794;
constexpr uint32_t kUiAnimSelVertices = 10, kUiAnimSelIndices = 24;
constexpr uint32_t kUiAnimSelFormat = 257;  // position and one coordinate set

// Must match the vertex format: three position floats, then u and v, 20 bytes with no gaps.
struct UiAnimSelVertex {
  float x, y, z, u, v;
};

// One band round the unit square: the outer loop (vertices 0 to 4) and the
// loop inset by `thickness` (5 to 9), the texture wrapping once round, its v
// running from `vOuter` to `vInner` across the band.
HGrGeoset UiAnimSelBand(float thickness, float vOuter, float vInner) {
  // The fifth corner repeats the first so that it can carry u = 1. Sharing vertex 0 would make the
  // last side run from u = 0.75 back to 0.
  const float loop[5][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
  UiAnimSelVertex vertices[kUiAnimSelVertices];
  for (uint32_t i = 0; i < 5; ++i) {
    const float u = float(i) / 4;
    const float x = loop[i][0], y = loop[i][1];
    vertices[i] = {x, y, 0, u, vOuter};
    // Moves each corner inwards on both axes: with a thickness of 0.1, (0, 1) becomes (0.1, 0.9).
    vertices[5 + i] = {x ? x - thickness : thickness, y ? y - thickness : thickness, 0, u, vInner};
  }
  uint16_t indices[kUiAnimSelIndices];
  for (uint16_t side = 0; side < 4; ++side) {
    // Side 3 joins outer 3 and 4 to inner 8 and 9, giving the triangles 3, 4, 9 and 3, 9, 8.
    const uint16_t o0 = side, o1 = uint16_t(side + 1), i0 = uint16_t(side + 5), i1 = uint16_t(side + 6);
    const uint16_t quad[6] = {o0, o1, i1, o0, i1, i0};
    for (int k = 0; k < 6; ++k) indices[side * 6 + k] = quad[k];
  }
  return GrGeosetCreate(kUiAnimSelVertices, kUiAnimSelFormat, vertices, kUiAnimSelIndices, indices, 0);
}

HGrModel UiAnimSelModel(float thickness) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_SELECTION_BAND, name);
  HGrTexture texture = GrTextureLoad(name, kUiAnimSelTextureFlags);
  if (!texture) {
    LOG_AT(2, "UiCtlAnimSelection: the band texture did not load");
    return nullptr;
  }
  HGrMaterial materials[2];
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t code = kUiAnimSelCombine;
    // Only the second material uses the texture transform, so the band with v from 0 to 0.5
    // scrolls while the one from 0.5 to 1 stands still.
    const uint32_t stage = kUiAnimSelStageFlags | (i ? uint32_t(GR_STAGE_USE_TRANSFORM) : 0u);
    materials[i] = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kUiAnimSelCreatorFlags,
                                    kUiAnimSelSortOrder);
  }
  HGrGeoset bands[2] = {UiAnimSelBand(thickness, 0.5f, 1.0f), UiAnimSelBand(thickness, 0.0f, 0.5f)};
  const HandleRec* geometry[2] = {bands[0], bands[1]};
  HGrModel model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
  // The local handles are closed once the model is made; the caller receives the model's handle
  // alone and must close it.
  for (uint32_t i = 0; i < 2; ++i) {
    HandleClose(bands[i]);
    HandleClose(materials[i]);
  }
  HandleClose(texture);
  return model;
}

struct UiAnimSelObject {
  FrId frame;
  float offset;
  float speed;
  HGrModel model;
};

}  // namespace

uint32_t UiCtlAnimSelectionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  auto* object = CtlObject<UiAnimSelObject>(msg);
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The style is read once, at attach; changing it later alters neither thickness nor speed.
      const bool thin = FrTestStyle(msg->frameId, UI_CTL_ANIM_SELECTION_THIN);
      CTL_OBJECT_NEW(UiAnimSelObject, msg, true,
                     UiAnimSelObject{msg->frameId, 0, thin ? kUiAnimSelSpeedThin : kUiAnimSelSpeed,
                                     UiAnimSelModel(thin ? kUiAnimSelThin : kUiAnimSelWide)});
      FrSetTimer(msg->frameId, kUiAnimSelTimer, kUiAnimSelPeriod);
      break;
    }
    case FR_MSG_DETACH:
      // The object holds the only copy of the handle, so the model must be closed before the
      // object is deleted.
      if (object && object->model) HandleClose(object->model);
      CtlObjectDelete<UiAnimSelObject>(msg);
      break;
    case FR_MSG_TIMER: {
      const auto* timer = reinterpret_cast<const FrTimerRec*>(p1);
      if (!object || !timer || timer->id != kUiAnimSelTimer) break;
      FrRestartTimer(msg->frameId, kUiAnimSelTimer, kUiAnimSelPeriod);
      // Uses the time really elapsed, so a late tick does not slow the pattern. The offset stays
      // below one turn: 0.98 plus 0.1 seconds at 0.5 makes 1.03, kept as 0.03.
      const float moved = object->offset + timer->elapsed * object->speed;
      object->offset = moved - std::floor(moved);
      if (object->model) {
        GrTransPush(GR_STACK_TEXCOORD);
        GrTransIdentity(GR_STACK_TEXCOORD);
        GrTransTranslate(GR_STACK_TEXCOORD, {-object->offset, 0, 0});
        // The model takes the matrix on top of the stack, so this must come before the pop, which
        // restores what was there before.
        GrModelSetTexTransform(object->model, 0);
        GrTransPop(GR_STACK_TEXCOORD, 1);
      }
      FrInvalidate(msg->frameId);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // Adds the model only when the paint mask has bit 9 (0x200) set, the layer it is drawn in.
      if (object && object->model && (rec->mask & (1u << kUiAnimSelLayer))) {
        GrTransIdentity(GR_STACK_OBJECT);
        GrTransScale(GR_STACK_OBJECT, {rec->width, rec->height, 1});
        GrModelSetTransform(object->model, 0);
        FrAddModels(msg->frameId, 1, &object->model, kUiAnimSelLayer);
      }
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
