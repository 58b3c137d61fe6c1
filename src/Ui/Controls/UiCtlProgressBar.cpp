// The large progress bar of the loading screen and skill progress: a strip
// per colour kind with the previous kind fading out above a new one, the
// caption, a frame and a flash that rises and dies away.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Draws the large bar from a UiBar object per frame and one set of strip art shared by the class.
// Messages 79 to 82 and the tick change state and invalidate content layers; message 78 then names
// the layers to rebuild, and UiBarDraw releases their old models before making new ones. Models
// stay referenced in the object by layer, so that opacity, fade and flash can be applied as alphas
// between draws without rebuilding geometry. The shared art has to exist before a strip is drawn,
// which the first-use and last-gone messages see to.
constexpr uint32_t kUiBarKinds = 4;  // colour kinds with a strip; 4 is the plain bar
// Equal to kUiBarKinds, so the test kind >= kUiBarKinds picks the plain bar and keeps the art
// table from being indexed past its end.
constexpr uint32_t kUiBarNoKind = 4;
// Modes 0 and 1 are the two looks, taken from messages 80 and 81; UiBarTick relies on both being
// below this value.
constexpr uint32_t kUiBarFlashOff = 2;
constexpr float kUiBarFadeSeconds = 0.3f;
constexpr float kUiBarFlashRise = 0.2f, kUiBarFlashFall = 1.0f;
constexpr uint32_t kUiBarStripWidth = 256, kUiBarStripHeight = 16;
constexpr uint32_t kUiBarEdgeLeft = 180, kUiBarEdgeRight = 186;
constexpr uint32_t kUiBarStageFlags = 18, kUiBarTextureFlags = 48;
constexpr uint32_t kUiBarGridFlags = 26, kUiBarFlashOp = 4, kUiBarFrameOp = 7;
constexpr uint32_t kUiBarTextLayout = 21, kUiBarTextRender = 64;
// Every layer that UiBarDraw keeps models on. Release and alpha passes walk this list, so a layer
// missing here would keep its handles past detach.
constexpr uint32_t kUiBarLayers[] = {4, 5, 6, 8, 9};

const uint32_t kUiBarStripArt[kUiBarKinds] = {UI_ART_PROGRESS_BAR_KIND_0, UI_ART_PROGRESS_BAR_KIND_1,
                                              UI_ART_PROGRESS_BAR_KIND_2, UI_ART_PROGRESS_BAR_KIND_3};

struct UiBarShared {
  HFrameImageList list = nullptr;
  UiProgressArt art[kUiBarKinds] = {};
};
UiBarShared s_uiBarShared;

struct UiBar {
  FrId frame = 0;
  // Owns the references; a layer number is used directly as the index, so 9 is the highest.
  std::vector<HGrModel> kept[10];  // by content layer
  float opacity = 1;
  float fadeLeft = 0;
  uint32_t previousKind = kUiBarNoKind, kind = kUiBarNoKind;
  // overlay and flash point at models owned by kept, so they are not closed on their own and are
  // cleared when their layer is released.
  HGrModel overlay = nullptr;
  HGrModel flash = nullptr;
  float flashAmount = 0, flashTime = 0;
  uint32_t flashMode = kUiBarFlashOff;
  // Set at the first fade or flash and not cleared, so the tick is asked for once per bar.
  bool listening = false;
};

UiBar* UiBarOf(const FrMsgRec* msg) {
  UiBar* bar = CtlObject<UiBar>(msg);
  EDASSERTMSG(bar, "UiCtlProgress: a large bar message without its object");
  return bar;
}

// Gives each kind one cell. A texture that fails to load leaves its cell without a copy, but the
// kind still gets its art record.
void UiBarMakeShared() {
  EDASSERTMSG(!s_uiBarShared.list, "UiCtlProgress: the large bar art made twice");
  s_uiBarShared.list = FrImgListCreate(PIXEL_ARGB8888, 7, kUiBarStageFlags, kUiBarStripWidth, kUiBarStripHeight,
                                       kUiBarKinds);
  for (uint32_t k = 0; k < kUiBarKinds; ++k) {
    const uint32_t cell = FrImgListAlloc(s_uiBarShared.list);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kUiBarStripArt[k], name);
    HGrTexture texture = GrTextureLoad(name, kUiBarTextureFlags);
    if (texture) {
      FrImgListCopyTexture(s_uiBarShared.list, cell, texture, {0, 0}, 0, 0);
      HandleClose(texture);
    }
    s_uiBarShared.art[k] = UiProgressArtOfCell(s_uiBarShared.list, cell, kUiBarStripWidth, kUiBarStripHeight,
                                               kUiBarEdgeLeft, kUiBarEdgeRight);
  }
}

// Each art record holds its own reference on a page material, closed here besides the list itself.
void UiBarFreeShared() {
  for (UiProgressArt& art : s_uiBarShared.art) {
    HandleCloseSafe(art.material);
    art = {};
  }
  HandleCloseSafe(s_uiBarShared.list);
  s_uiBarShared.list = nullptr;
}

void UiBarListen(UiBar* bar) {
  if (bar->listening) return;
  bar->listening = true;
  FrListen(bar->frame, FR_BCAST_TICK);
}

// Clears the two borrowed pointers before the handles are closed; otherwise the next alpha pass
// would touch a released model.
void UiBarReleaseLayer(UiBar* bar, uint32_t layer) {
  for (HGrModel m : bar->kept[layer]) {
    if (m == bar->overlay) bar->overlay = nullptr;
    if (m == bar->flash) bar->flash = nullptr;
    HandleClose(m);
  }
  bar->kept[layer].clear();
}

uint8_t UiBarAlpha(float amount) { return uint8_t(std::lround(std::clamp(amount, 0.0f, 1.0f) * 255)); }

void UiBarApplyAlphas(UiBar* bar) {
  // The first pass gives every model the plain opacity, overlay and flash included; the two lines
  // after it then overwrite those, so the order matters. At opacity 0.5 and flash amount 0.5 the
  // flash gets alpha 64.
  for (uint32_t layer : kUiBarLayers)
    for (HGrModel m : bar->kept[layer]) GrModelSetAlpha(m, UiBarAlpha(bar->opacity));
  if (bar->overlay)
    GrModelSetAlpha(bar->overlay, UiBarAlpha((1 - UiProgressEase(bar->fadeLeft, kUiBarFadeSeconds)) * bar->opacity));
  if (bar->flash) GrModelSetAlpha(bar->flash, UiBarAlpha(bar->flashAmount * bar->opacity));
}

HGrModel UiBarOfKind(uint32_t kind, const FrRect& rect, float fraction) {
  if (kind >= kUiBarKinds) return UiProgressPlainModel(rect, fraction);
  return UiProgressStripModel(rect, s_uiBarShared.art[kind], fraction);
}

// Puts the model on the frame and keeps the reference for later alpha changes. A null model is
// dropped.
void UiBarKeep(UiBar* bar, FrId frame, uint32_t layer, HGrModel model) {
  if (!model) return;
  FrAddModels(frame, 1, &model, layer);
  bar->kept[layer].push_back(model);
}

void UiBarDraw(UiBar* bar, const UiProgressDraw& draw) {
  const FrId frame = bar->frame;
  // Clears just the layers asked for; models on the others stay as they are.
  for (uint32_t layer : kUiBarLayers)
    if (draw.layers & (1u << layer)) UiBarReleaseLayer(bar, layer);
  FrRect rect = draw.rect;
  const bool turned = UiProgressTurn(&rect);
  const float fraction = UiProgressFraction(draw.value, draw.maximum);
  // Collects what was built on the turned rectangle, to be turned back in one call at the end.
  std::vector<HGrModel> made;
  if (draw.layers & UI_PROGRESS_LAYER_FILL) {
    HGrModel fill = UiBarOfKind(bar->kind, rect, fraction);
    UiBarKeep(bar, frame, 4, fill);
    made.push_back(fill);
  }
  if (draw.layers & UI_PROGRESS_LAYER_OVERLAY) {
    bar->overlay = nullptr;
    if (bar->fadeLeft > 0) {
      // The previous kind is drawn at the same fraction as the new one, so the two edges coincide
      // while it fades.
      bar->overlay = UiBarOfKind(bar->previousKind, rect, fraction);
      UiBarKeep(bar, frame, 5, bar->overlay);
      made.push_back(bar->overlay);
    }
  }
  // The caption is left out on vertical bars and on bars lower than 0.85 of a line. Its models go
  // straight into kept, as FrAddText has already put them on the frame, and not into made.
  if ((draw.layers & UI_PROGRESS_LAYER_6) && draw.text && !turned &&
      rect.y1 - rect.y0 >= 0.85f * FrGetLineHeight(frame)) {
    const float box[4] = {rect.x0, rect.y0 - 1, rect.x1, rect.y1 - 1};
    Array<HGrModel> text(4);
    FrAddText(frame, draw.text, uint32_t(-1), box, kUiBarTextLayout, -1, kUiBarTextRender, UI_CTL_TEXT_NORMAL,
              nullptr, &text, 6);
    for (uint32_t i = 0; i < text.Count(); ++i) bar->kept[6].push_back(text[i]);
  }
  const FrRect grown = {rect.x0 - 3, rect.y0 - 3, rect.x1 + 4, rect.y1 + 2};
  const uint32_t gridSize[2] = {32, 32};
  wchar name[FILE_NAME_CHARS];
  if (draw.layers & UI_PROGRESS_LAYER_8) {
    FileIdToName(UI_ART_PROGRESS_BAR_FRAME, name);
    HGrModel model = nullptr;
    FrAddNineGrid(frame, &grown, name, gridSize, kUiBarFrameOp, kUiBarGridFlags, 8, &model);
    if (model) bar->kept[8].push_back(model), made.push_back(model);
  }
  if (draw.layers & UI_PROGRESS_LAYER_9) {
    bar->flash = nullptr;
    if (bar->flashMode != kUiBarFlashOff) {
      FileIdToName(bar->flashMode == 0 ? UI_ART_PROGRESS_BAR_FLASH : UI_ART_PROGRESS_BAR_FLASH_ALT, name);
      FrAddNineGrid(frame, &grown, name, gridSize, kUiBarFlashOp, kUiBarGridFlags, 9, &bar->flash);
      if (bar->flash) bar->kept[9].push_back(bar->flash), made.push_back(bar->flash);
    }
  }
  if (turned && !made.empty()) UiProgressTurnBack(uint32_t(made.size()), made.data());
  // New models have not had their alphas set yet, so this comes last, after overlay and flash are
  // known.
  UiBarApplyAlphas(bar);
}

void UiBarTick(UiBar* bar, float dt) {
  if (!(dt > 0)) return;
  if (bar->fadeLeft > 0) {
    // Stops at exactly 0, which makes the equality test below reliable; the redraw it asks for
    // finds no fade left and drops the overlay.
    bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
    if (bar->fadeLeft == 0) FrInvalidateLayers(bar->frame, UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY);
  }
  if (bar->flashMode != kUiBarFlashOff) {
    EDASSERTMSG(bar->flashMode < kUiBarFlashOff, "UiCtlProgress: an unknown flash mode");
    bar->flashTime += dt;
    // The rise passes the time left and the fall the time gone, so one easing serves both: the
    // amount is 0.5 at 0.1 s, 1 at 0.2 s, 0.5 again at 0.7 s and 0 at 1.2 s.
    if (bar->flashTime < kUiBarFlashRise) {
      bar->flashAmount = UiProgressEase(kUiBarFlashRise - bar->flashTime, kUiBarFlashRise);
    } else if (bar->flashTime >= kUiBarFlashRise + kUiBarFlashFall) {
      bar->flashMode = kUiBarFlashOff;
      bar->flashAmount = 0;
      FrInvalidateLayers(bar->frame, UI_PROGRESS_LAYER_9);
    } else {
      bar->flashAmount = UiProgressEase(bar->flashTime - kUiBarFlashRise, kUiBarFlashFall);
    }
  }
  UiBarApplyAlphas(bar);
}

// A change during a fade starts a new one from the kind shown last; the older kind is dropped.
// Going from 0 to 1 fades, while going to or from the plain bar switches at once.
void UiBarSetKind(UiBar* bar, uint32_t kind) {
  EDASSERTMSG(kind <= kUiBarNoKind, "UiCtlProgress: a colour kind above 4");
  if (kind == bar->kind) return;
  bar->previousKind = bar->kind;
  bar->kind = kind;
  if (bar->previousKind == kUiBarNoKind || kind == kUiBarNoKind) {
    bar->fadeLeft = 0;
  } else {
    bar->fadeLeft = kUiBarFadeSeconds;
    UiBarListen(bar);
  }
  FrInvalidateLayers(bar->frame, UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY);
}

// Restarts from nothing even when a flash is running, and the redraw swaps the look if the mode
// differs.
void UiBarFlash(UiBar* bar, uint32_t mode) {
  bar->flashMode = mode;
  bar->flashTime = 0;
  bar->flashAmount = 0;
  UiBarListen(bar);
  FrInvalidateLayers(bar->frame, UI_PROGRESS_LAYER_9);
}

}  // namespace

// The cell's origin and size are texture coordinates, so their sum is the far corner. The material
// reference passes to the caller, who has to close it.
UiProgressArt UiProgressArtOfCell(HFrameImageList list, uint32_t cell, uint32_t stripWidth, uint32_t height,
                                  uint32_t edgeLeft, uint32_t edgeRight) {
  Vec2 size = {0, 0}, origin = {0, 0};
  HGrMaterial material = FrImgListGetCell(list, cell, &size, &origin);
  return {material, origin.x, origin.y, origin.x + size.x, origin.y + size.y, stripWidth, height, edgeLeft, edgeRight};
}

void UiProgressSetMargins(uintptr_t p2, float left, float bottom, float right, float top) {
  auto* m = reinterpret_cast<float*>(p2);
  EDASSERTMSG(m, "UiCtlProgress: margins without their record");
  // The record is four floats in the order left, bottom, right, top.
  m[0] = left, m[1] = bottom, m[2] = right, m[3] = top;
}

void UiProgressPreferLineHigh(FrId frame, uintptr_t p1) {
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
  EDASSERTMSG(rec, "UiCtlProgress: a size query without its record");
  *rec->answer = {rec->availWidth, FrGetLineHeight(frame) + 2};
}

uint32_t UiCtlProgressBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlProgressProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      UiBarMakeShared();
      break;
    case FR_MSG_CLASS_LAST_GONE:
      UiBarFreeShared();
      break;
    case FR_MSG_ATTACH: {
      UiBar* bar = CTL_OBJECT_NEW(UiBar, msg, true);
      bar->frame = frame;
      FrSetOwnOpacity(frame, 1);
      break;
    }
    case FR_MSG_DETACH:
      // The object may be absent here, so this does not go through UiBarOf, which asserts. Models
      // go first, as deleting the object loses their handles.
      if (UiBar* bar = CtlObject<UiBar>(msg))
        for (uint32_t layer : kUiBarLayers) UiBarReleaseLayer(bar, layer);
      CtlObjectDelete<UiBar>(msg);
      break;
    case FR_MSG_MARGINS:
      UiProgressSetMargins(p2, 4, 2, 4, 2);
      return 0;
    case FR_MSG_APPLY_OPACITY: {
      UiBar* bar = UiBarOf(msg);
      const float opacity = reinterpret_cast<const FrOpacityRec*>(p1)->opacity;
      if (opacity == bar->opacity) return 0;
      bar->opacity = opacity;
      UiBarApplyAlphas(bar);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      UiProgressPreferLineHigh(frame, p1);
      return 0;
    case FR_BCAST_TICK:
      UiBarTick(UiBarOf(msg), reinterpret_cast<const FrTickRec*>(p1)->smoothed);
      break;
    case 78:
      UiBarDraw(UiBarOf(msg), UiProgressDrawOf(p1));
      return 0;
    case 79: {
      // Called for its assertion alone.
      UiBarOf(msg);
      const UiProgressRepaint r = UiProgressRepaintOf(p1);
      uint32_t layers = 0;
      if (r.bar) layers |= UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY;
      if (r.text) layers |= UI_PROGRESS_LAYER_6;
      if (layers) FrInvalidateLayers(frame, layers);
      return 0;
    }
    case 80:
    case 81:
      // Message 80 becomes mode 0 and 81 mode 1.
      UiBarFlash(UiBarOf(msg), msg->message - 80);
      return 0;
    case 82:
      UiBarSetKind(UiBarOf(msg), uint32_t(p1));
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
