// Drawing with the UI art: borders, banners, panels, small buttons, the
// loading band and textured quads.
#include "Ui/UiArtDrawApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"

namespace {

// The panel frame lies under the frame's own content: on the layer its paint
// bit names, not the caret's, which would cover the frame's texts.
constexpr uint32_t kUiPanelLayer = 0;
constexpr uint32_t kUiArtStageOp = 7;
constexpr uint32_t kUiArtBlendFlags = 18;
constexpr uint32_t kUiArtMaterialFlags = 992;
constexpr uint32_t kUiArtTextureFlags = 32;
constexpr uint32_t kUiBtnTicked = 72, kUiBtnHeld = 73;

struct UiArtName {
  wchar text[FILE_NAME_CHARS];
  explicit UiArtName(uint32_t id) { FileIdToName(id, text); }
};

HFrameImageList s_uiSmallBtnList = nullptr;

}  // namespace

// On the caller's layer: on the top one (the caret's) the art would show
// through whatever the frame draws above its own content.
void UiArtDrawSelectBorder(FrId frame, const FrRect* rect, uint32_t layer, int selected, int highlighted,
                           const FrRect* clip) {
  (void)clip;
  UiArtDrawSelectBorderOn(frame, rect, layer, selected, highlighted);
}

void UiArtDrawSelectBorderOn(FrId frame, const FrRect* rect, uint32_t contentLayer, int selected, int highlighted) {
  if (!selected && !highlighted) return;
  const uint32_t image = selected && highlighted ? 2 : selected ? 1 : 0;
  const FrRect grown = {rect->x0 - 2, rect->y0 - 2, rect->x1 + 2, rect->y1 + 2};
  const float corners[4] = {16, 16, 16, 16};
  const uint32_t size[2] = {64, 64};
  UiArtName name(UI_ART_SELECT_BORDER_0 + image);
  FrAddNineGridEx(frame, &grown, corners, name.text, size, kUiArtStageOp, 0, contentLayer, nullptr);
}

void UiDrawBannerArt(FrId frame, float width, uint32_t layer) {
  const FrRect rect = {0, 0, width, 64};
  const uint32_t size[2] = {256, 64}, offset[2] = {0, 0};
  UiArtName name(UI_ART_BANNER);
  FrAddTexturedRect(frame, &rect, name.text, size, offset, size, kUiArtStageOp, kUiArtBlendFlags, layer,
                    nullptr);
}

uint32_t UiPanelAccentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  constexpr uint32_t kUiAccentLayer = 4;
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & (1u << kUiAccentLayer)) {
      // The baseline is the bottom of the first line the frame's text style
      // lays out from the client top (where the framework puts it and draws
      // underlines: glyph cells hang a whole line height from the line's top,
      // so a style's ascent is its line height), snapped as text lines are.
      const Vec2 line = FrSnapPoint({paint->client.x0, paint->client.y1 - FrGetLineHeight(msg->frameId)});
      const FrRect rect = {line.x - 16, line.y - 4, line.x, line.y + 12};
      const uint32_t size[2] = {16, 16}, offset[2] = {0, 0};
      UiArtName name(UI_ART_ACCENT);
      FrAddTexturedRect(msg->frameId, &rect, name.text, size, offset, size, kUiArtStageOp, 0, kUiAccentLayer,
                        nullptr);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiPanelFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & (1u << kUiPanelLayer)) {
      const FrRect& rect = paint->outer;
      const uint32_t size[2] = {128, 128};
      UiArtName name(UI_ART_PANEL);
      FrAddNineGrid(msg->frameId, &rect, name.text, size, kUiArtStageOp, 0, kUiPanelLayer, nullptr);
    }
  }
  uint32_t result = FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_MARGINS: {
      auto* margins = reinterpret_cast<float*>(p2);  // left, bottom, right, top
      margins[0] = 8;
      margins[1] = 10;
      margins[2] = 16;
      margins[3] = 14;
      break;
    }
    case FR_MSG_HIT_OUTER:
      return 0;
    default:
      break;
  }
  return result;
}

uint32_t UiSmallBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlBtnProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_uiSmallBtnList,
                        {PIXEL_ARGB8888, kUiArtStageOp, 0, 32, 16, 64, 32, UI_ART_SMALL_BUTTON, 3});
      break;
    case FR_MSG_DRAW_BACKGROUND: {
      if (!s_uiSmallBtnList) break;
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      const FrId frame = msg->frameId;
      uint32_t cell = 0;
      if (!FrIsEnabled(frame)) {
        cell = 2;
      } else {
        uint32_t ticked = 0, held = 0;
        FrSendMsg(frame, kUiBtnTicked, 0, reinterpret_cast<uintptr_t>(&ticked));
        FrSendMsg(frame, kUiBtnHeld, 0, reinterpret_cast<uintptr_t>(&held));
        if (FrGetMouseOver() == frame || ticked || held) cell = 1;
      }
      FrAddImageListCell(frame, &rec->rect, s_uiSmallBtnList, cell, rec->layer, rec->out);
      return 1;
    }
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {32, 16};
      return 1;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

void UiLoadingGradient(FrId frame, Vec2 size, uint32_t layer) {
  UiArtName name(UI_ART_LOADING_BAND);
  HGrTexture texture = GrTextureLoad(name.text, kUiArtTextureFlags);
  if (!texture) {
    LogMsg(2, "UiLoadingGradient (%u): the band texture did not load", unsigned(UI_ART_LOADING_BAND));
    return;
  }
  const uint32_t code = kUiArtStageOp, flags = kUiArtBlendFlags;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &flags, nullptr, nullptr, kUiArtMaterialFlags, 0);
  const float w = FrSnapDown(size.x), h = FrSnapDown(size.y);
  // The caps keep the band's ends; the middle stretches. A frame too narrow
  // for two whole caps shows each half wide, cut.
  float cap = 384, capU = 0.75f;
  if (w - 384 < 384) {
    cap = w / 2;
    capU = cap / 384;
  }
  const float top = h - 128, vLow = 1.0f / 256, vHigh = 255.0f / 256;
  struct UiBandVertex {
    float x, y, z, u, v;
  } vertices[8] = {
      {0, h, 0, 1.0f / 1024, vLow},   {0, top, 0, 1.0f / 1024, vHigh},  {cap, h, 0, capU, vLow},
      {cap, top, 0, capU, vHigh},     {w - cap, h, 0, capU, vLow},      {w - cap, top, 0, capU, vHigh},
      {w, h, 0, 0, vLow},             {w, top, 0, 0, vHigh},
  };
  uint16_t indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
  HGrGeoset geoset = GrGeosetCreate(8, 257, vertices, 18, indices, 0);
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  FrAddModels(frame, 1, &model, layer);
  HandleClose(model);
  HandleClose(geoset);
  HandleClose(material);
  HandleClose(texture);
}

HGrGeoset UiQuadGeoset(Vec2 size, uint32_t layerCount, const Vec2* layerSizes, const Vec2* layerOrigins) {
  EDASSERTMSG(layerCount >= 1 && layerCount <= 8, "UiQuadGeoset: 1 to 8 coordinate sets");
  const uint32_t format = 256 * (1u << layerCount) - 255;
  const uint32_t stride = 3 + 2 * layerCount;
  float vertices[4 * (3 + 2 * 8)];
  const float corners[4][2] = {{0, size.y}, {size.x, size.y}, {0, 0}, {size.x, 0}};
  for (uint32_t c = 0; c < 4; ++c) {
    float* v = vertices + c * stride;
    v[0] = corners[c][0];
    v[1] = corners[c][1];
    v[2] = 0;
    for (uint32_t i = 0; i < layerCount; ++i) {
      // Corner 0 takes the origin, 1 moves along x, 2 along y, 3 both.
      v[3 + 2 * i] = layerOrigins[i].x + ((c & 1) ? layerSizes[i].x : 0);
      v[4 + 2 * i] = layerOrigins[i].y + ((c & 2) ? layerSizes[i].y : 0);
    }
  }
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  return GrGeosetCreate(4, format, vertices, 6, indices, 0);
}
