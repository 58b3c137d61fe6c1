// The status bar of health, energy, experience, title, faction and
// attribute bars: a strip chosen by the bar's type and sub-kind with the old
// one fading out, a reserve bar, a frame, the caption with a row of pips and
// two markers.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Draws a layered status bar on top of CtlProgressProc from 18 strip arts that share one image
// list, made at the class's first use and freed with its last bar. The setter messages store a
// value and invalidate only the layers that depend on it; message 78 then rebuilds those layers
// and keeps their models by layer number. A change of type or sub-kind picks a new art and, where
// both old and new exist, fades the old strip out over the new one. Ticks change only the old
// strip's alpha until the fade ends and a last repaint removes it.
constexpr uint32_t kUiStatusArts = 18, kUiStatusNoArt = 18;
// UiStatusArtOf skips this index, so no type or sub-kind shares its strip with the reserve bar.
constexpr uint32_t kUiStatusReserveArt = 7;
// These are also the starting values: type 9 has no art, and sub-kind 8 leaves the choice to the
// type alone.
constexpr uint32_t kUiStatusTypes = 9, kUiStatusSubKinds = 8;  // the highest of each
constexpr float kUiStatusFadeSeconds = 0.2f;
constexpr uint32_t kUiStatusStageFlags = 18, kUiStatusTextureFlags = 48, kUiStatusTintFlags = 112;
constexpr uint32_t kUiStatusGridOp = 7, kUiStatusGridFlags = 26;
constexpr uint32_t kUiStatusTextLayout = 21, kUiStatusTextRender = 16;
constexpr uint8_t kUiStatusFaintAlpha = 60;
constexpr float kUiStatusUnwrapped = 5000;
// Each number is both an index into the kept models and a bit position in the draw mask. A layer
// that keeps models must be listed here, or its handles would not be closed on redraw or detach.
constexpr uint32_t kUiStatusLayers[] = {4, 5, 6, 8, 9};

const uint32_t kUiStatusStripArt[10] = {
    UI_ART_PROGRESS_STATUS_ART_0, UI_ART_PROGRESS_STATUS_ART_1, UI_ART_PROGRESS_STATUS_ART_2,
    UI_ART_PROGRESS_STATUS_ART_3, UI_ART_PROGRESS_STATUS_ART_4, UI_ART_PROGRESS_STATUS_ART_5,
    UI_ART_PROGRESS_STATUS_ART_6, UI_ART_PROGRESS_STATUS_ART_7, UI_ART_PROGRESS_STATUS_ART_8,
    UI_ART_PROGRESS_STATUS_ART_9};
// The colour constants tinting arts 10 to 17.
const uint32_t kUiStatusTints[8] = {7, 1, 2, 3, 4, 5, 6, 7};

struct UiStatusShared {
  HFrameImageList list = nullptr;
  // Entries 0 to 9 have a texture each; 10 to 17 are one texture in different tints.
  UiProgressArt art[kUiStatusArts] = {};
};
UiStatusShared s_uiStatusShared;

struct UiStatusBar {
  FrId frame = 0;
  std::vector<HGrModel> kept[10];  // by content layer
  float fadeLeft = 0;
  // The value 18 is one past the last art, which makes UiStatusBarOfArt fall back to the plain
  // model.
  uint32_t previousArt = kUiStatusNoArt, art = kUiStatusNoArt;
  // A second reference to the fading strip held in layer 5, not an owner. It stays null while the
  // reserve bar is shown, so ticks leave that bar's alpha alone.
  HGrModel overlay = nullptr;
  // Starts at the highest value, which is below no 32-bit maximum, so no reserve bar shows until
  // message 81 sets one.
  uint32_t reserve = 0xFFFFFFFFu;
  int32_t pips = 0;
  uint32_t type = kUiStatusTypes, subKind = kUiStatusSubKinds;
  float widestText = 0;
  // Bit 1 comes from message 80 and bit 2 from message 83; 3 means both.
  uint32_t markers = 0;
  bool listening = false;
};

UiStatusBar* UiStatusOf(const FrMsgRec* msg) {
  UiStatusBar* bar = CtlObject<UiStatusBar>(msg);
  EDASSERTMSG(bar, "UiCtlProgress: a status bar message without its object");
  return bar;
}

HGrTexture UiStatusLoad(uint32_t artId, uint32_t flags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(artId, name);
  return GrTextureLoad(name, flags);
}

void UiStatusMakeShared() {
  EDASSERTMSG(!s_uiStatusShared.list, "UiCtlProgress: the status bar art made twice");
  HFrameImageList list = FrImgListCreate(PIXEL_ARGB8888, 7, kUiStatusStageFlags, 16, 16, kUiStatusArts);
  s_uiStatusShared.list = list;
  for (uint32_t a = 0; a < kUiStatusArts; ++a) {
    // The cell is taken even if the texture fails to load, so every art still gets an entry at its
    // own index.
    const uint32_t cell = FrImgListAlloc(list);
    HGrTexture texture = a < 10 ? UiStatusLoad(kUiStatusStripArt[a], kUiStatusTextureFlags)
                                : UiStatusLoad(UI_ART_PROGRESS_STATUS_TINTED, kUiStatusTintFlags);
    if (texture) {
      if (a >= 10) {
        // The tint must go on before the copy into the cell. Art 12 reads entry 2 and gets colour
        // 2; arts 10 and 17 both get colour 7.
        const ConstColorRecord* c = ConstGetColor(kUiStatusTints[a - 10]);
        GrTextureAdjustColor(texture, c->v[0], c->v[1], c->v[2], c->v[3], c->v[4]);
      }
      FrImgListCopyTexture(list, cell, texture, {0, 0}, 0, 0);
      HandleClose(texture);
    }
    s_uiStatusShared.art[a] = UiProgressArtOfCell(list, cell, 16, 16, 5, 4);
  }
  UiProgressPipListAcquire();
}

void UiStatusFreeShared() {
  for (UiProgressArt& art : s_uiStatusShared.art) {
    HandleCloseSafe(art.material);
    art = {};
  }
  HandleCloseSafe(s_uiStatusShared.list);
  // UiStatusMakeShared asserts on this being null before it builds the list again.
  s_uiStatusShared.list = nullptr;
  UiProgressPipListRelease();
}

void UiStatusReleaseLayer(UiStatusBar* bar, uint32_t layer) {
  for (HGrModel m : bar->kept[layer]) {
    // Forgotten along with its handle, or the next tick would set the alpha of a closed model.
    if (m == bar->overlay) bar->overlay = nullptr;
    HandleClose(m);
  }
  bar->kept[layer].clear();
}

uint8_t UiStatusOverlayAlpha(const UiStatusBar* bar) {
  // The alpha is the complement of the eased value: 0 gives 255, 0.25 gives 191 and 1 gives 0.
  return uint8_t(std::lround((1 - UiProgressEase(bar->fadeLeft, kUiStatusFadeSeconds)) * 255));
}

HGrModel UiStatusBarOfArt(uint32_t art, const FrRect& rect, float fraction) {
  if (art >= kUiStatusArts) return UiProgressPlainModel(rect, fraction);
  return UiProgressStripModel(rect, s_uiStatusShared.art[art], fraction);
}

void UiStatusKeep(UiStatusBar* bar, uint32_t layer, HGrModel model, std::vector<HGrModel>* made) {
  if (!model) return;
  // The layer's list owns the handle until the layer is released; the other list only gathers this
  // draw's models for the turn and the faint alpha.
  bar->kept[layer].push_back(model);
  made->push_back(model);
}

void UiStatusGrid(UiStatusBar* bar, const FrRect& rect, uint32_t artId, uint32_t size, uint32_t layer,
                  std::vector<HGrModel>* made) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(artId, name);
  const uint32_t texSize[2] = {size, size};
  HGrModel model = nullptr;
  FrAddNineGrid(bar->frame, &rect, name, texSize, kUiStatusGridOp, kUiStatusGridFlags, layer, &model);
  UiStatusKeep(bar, layer, model, made);
}

void UiStatusDraw(UiStatusBar* bar, uint32_t style, const UiProgressDraw& draw) {
  const FrId frame = bar->frame;
  for (uint32_t layer : kUiStatusLayers)
    if (draw.layers & (1u << layer)) UiStatusReleaseLayer(bar, layer);
  FrRect rect = draw.rect;
  const bool turned = UiProgressTurn(&rect);
  const float fraction = UiProgressFraction(draw.value, draw.maximum);
  std::vector<HGrModel> made;
  if (draw.layers & UI_PROGRESS_LAYER_FILL) {
    HGrModel fill = UiStatusBarOfArt(bar->art, rect, fraction);
    FrAddModels(frame, 1, &fill, 4);
    UiStatusKeep(bar, 4, fill, &made);
  }
  if (draw.layers & UI_PROGRESS_LAYER_OVERLAY) {
    bar->overlay = nullptr;
    HGrModel model = nullptr;
    // The reserve bar takes precedence over a fade on this layer. A reserve of 30 with a maximum
    // of 100 is drawn at the fraction for 30 of 100; a reserve at or above the maximum leaves the
    // layer to the fade.
    if (bar->reserve < draw.maximum) {
      model = UiStatusBarOfArt(kUiStatusReserveArt, rect, UiProgressFraction(bar->reserve, draw.maximum));
    } else if (bar->fadeLeft > 0) {
      model = bar->overlay = UiStatusBarOfArt(bar->previousArt, rect, fraction);
      // Set at once, since ticks adjust the alpha only later and a redraw in mid-fade must resume
      // at the right level.
      GrModelSetAlpha(model, UiStatusOverlayAlpha(bar));
    }
    if (model) {
      FrAddModels(frame, 1, &model, 5);
      UiStatusKeep(bar, 5, model, &made);
    }
  }
  if (draw.layers & UI_PROGRESS_LAYER_6) {
    if (style & UI_PROGRESS_STATUS_WIDE)
      UiStatusGrid(bar, {rect.x0 - 7, rect.y0 - 2, rect.x1 + 7, rect.y1 + 2}, UI_ART_PROGRESS_STATUS_FRAME_WIDE, 32,
                   6, &made);
    else
      UiStatusGrid(bar, {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2}, UI_ART_PROGRESS_STATUS_FRAME, 16, 6,
                   &made);
  }
  if (draw.layers & UI_PROGRESS_LAYER_8) {
    const float line = FrGetLineHeight(frame);
    const bool unwrapped = (style & UI_PROGRESS_STATUS_UNWRAPPED) != 0;
    bool wrote = false;
    // A wrapped caption needs an unturned bar at least 0.85 of a line high, so about 17 units for
    // a line of 20. The unwrapped style skips both tests.
    if (draw.text && (unwrapped || (!turned && rect.y1 - rect.y0 >= 0.85f * line))) {
      // Widens the box by 5000 units on both sides, so a bar from 0 to 100 gives its text -5000 to
      // 5100.
      const float widen = unwrapped ? kUiStatusUnwrapped : 0;
      const float box[4] = {rect.x0 - widen, rect.y0 - 1, rect.x1 + widen, rect.y1 - 1};
      Array<HGrModel> text(4);
      FrAddText(frame, draw.text, uint32_t(-1), box, kUiStatusTextLayout, -1, kUiStatusTextRender,
                UI_CTL_TEXT_NORMAL, nullptr, &text, 8);
      for (uint32_t i = 0; i < text.Count(); ++i) UiStatusKeep(bar, 8, text[i], &made);
      const Vec2 size = FrMeasureText(frame, draw.text, uint32_t(-1), box, kUiStatusTextLayout, -1,
                                      kUiStatusTextRender, nullptr);
      // The width only grows, so the pips do not shift when the caption gets shorter: after 40, a
      // caption of 36 still counts as 40. An infinite size is refused because the maximum would
      // hold it for good.
      if (std::isfinite(size.x)) bar->widestText = std::max(bar->widestText, size.x);
      wrote = true;
    }
    if (bar->pips && line > 0) {
      Array<HGrModel> pips(8);
      UiProgressPipRow(frame, 8, rect, bar->pips, line, wrote ? bar->widestText : 0, &pips);
      for (uint32_t i = 0; i < pips.Count(); ++i) UiStatusKeep(bar, 8, pips[i], &made);
    }
  }
  if ((draw.layers & UI_PROGRESS_LAYER_9) && bar->markers) {
    const uint32_t art = bar->markers == 3   ? UI_ART_PROGRESS_STATUS_MARK_BOTH
                         : bar->markers == 2 ? UI_ART_PROGRESS_STATUS_MARK_ALT
                                             : UI_ART_PROGRESS_STATUS_MARK;
    UiStatusGrid(bar, {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2}, art, 16, 9, &made);
  }
  // Done once, after all layers are built, because each of them was laid out in the turned
  // rectangle.
  if (turned && !made.empty()) UiProgressTurnBack(uint32_t(made.size()), made.data());
  // Comes last so that the faint alpha replaces the one given to a fading strip.
  if (style & UI_PROGRESS_STATUS_FAINT)
    for (HGrModel m : made) GrModelSetAlpha(m, kUiStatusFaintAlpha);
}

// With sub-kind 8 the type decides: 0 to 6 map to themselves, 7 to 8 and 8 to 9, stepping over the
// reserve art. Any other sub-kind counts only for type 5, where sub-kind 2 gives art 12.
uint32_t UiStatusArtOf(uint32_t type, uint32_t subKind) {
  if (subKind == kUiStatusSubKinds) {
    if (type <= 6) return type;
    if (type == 7) return 8;
    if (type == 8) return 9;
    return kUiStatusNoArt;
  }
  if (type != 5) return kUiStatusNoArt;
  EDASSERTMSG(subKind <= 7, "UiCtlProgress: a sub-kind above 7 for type 5");
  return subKind + 10;
}

void UiStatusChooseArt(UiStatusBar* bar, uint32_t style) {
  const uint32_t art = UiStatusArtOf(bar->type, bar->subKind);
  if (art == bar->art) return;
  // If a fade is still running, the strip that was coming in becomes the one going out, and the
  // older one is dropped.
  bar->previousArt = bar->art;
  bar->art = art;
  // A fade needs two real strips, and the faint style gives its models a fixed alpha, so these
  // cases switch at once.
  if (bar->previousArt == kUiStatusNoArt || art == kUiStatusNoArt || (style & UI_PROGRESS_STATUS_FAINT)) {
    bar->fadeLeft = 0;
  } else {
    bar->fadeLeft = kUiStatusFadeSeconds;
    // Ticks are asked for at the first fade and only once; the flag is not cleared afterwards.
    if (!bar->listening) bar->listening = true, FrListen(bar->frame, FR_BCAST_TICK);
  }
  FrInvalidateLayers(bar->frame, UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY);
}

void UiStatusTick(UiStatusBar* bar, float dt) {
  // Written as negated tests so that a NaN is turned away too.
  if (!(dt > 0) || !(bar->fadeLeft > 0)) return;
  bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
  if (bar->fadeLeft > 0) {
    // Null if the layer shows the reserve bar or has not been redrawn since the fade began.
    if (bar->overlay) GrModelSetAlpha(bar->overlay, UiStatusOverlayAlpha(bar));
    return;
  }
  // The time left is now 0, so this repaint draws the overlay layer without the old strip.
  FrInvalidateLayers(bar->frame, UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY);
}

// Sets a word; repaints `layers` when it changed.
template <typename T>
void UiStatusSet(FrId frame, T* word, T value, uint32_t layers) {
  if (*word == value) return;
  *word = value;
  FrInvalidateLayers(frame, layers);
}

}  // namespace

uint32_t UiCtlProgressStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t style = msg->style;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlProgressProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      UiStatusMakeShared();
      break;
    case FR_MSG_CLASS_LAST_GONE:
      UiStatusFreeShared();
      break;
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(UiStatusBar, msg, true)->frame = frame;
      break;
    case FR_MSG_DETACH:
      // The lists hold plain handles, so deleting the object without this would leave the models
      // open.
      if (UiStatusBar* bar = CtlObject<UiStatusBar>(msg))
        for (uint32_t layer : kUiStatusLayers) UiStatusReleaseLayer(bar, layer);
      CtlObjectDelete<UiStatusBar>(msg);
      break;
    case FR_MSG_MARGINS:
      // The wide style leaves its margins to the next procedure.
      if (style & UI_PROGRESS_STATUS_WIDE) break;
      UiProgressSetMargins(p2, 2, 2, 2, 2);
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      UiProgressPreferLineHigh(frame, p1);
      return 0;
    case FR_BCAST_TICK:
      UiStatusTick(UiStatusOf(msg), reinterpret_cast<const FrTickRec*>(p1)->smoothed);
      break;
    case 78:
      UiStatusDraw(UiStatusOf(msg), style, UiProgressDrawOf(p1));
      return 0;
    case 79: {
      UiStatusOf(msg);
      uint32_t layers = 0;
      // Bit 2 covers both strips, so bit 1 is looked at only without it. A p1 of 5 repaints the
      // fill and the caption layer; 6 adds the overlay.
      if (p1 & 2) layers |= UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY;
      else if (p1 & 1) layers |= UI_PROGRESS_LAYER_FILL;
      if (p1 & 4) layers |= UI_PROGRESS_LAYER_8;
      if (layers) FrInvalidateLayers(frame, layers);
      return 0;
    }
    case 80:
    case 83: {
      UiStatusBar* bar = UiStatusOf(msg);
      const uint32_t bit = msg->message == 80 ? 1 : 2;
      // A nonzero p1 sets the message's bit and zero clears it: markers 1 and message 83 with 1
      // give 3. Setting a bit already set repaints nothing.
      UiStatusSet(frame, &bar->markers, p1 ? bar->markers | bit : bar->markers & ~bit, UI_PROGRESS_LAYER_9);
      return 0;
    }
    case 81: {
      UiStatusBar* bar = UiStatusOf(msg);
      UiStatusSet(frame, &bar->reserve, uint32_t(p1), UI_PROGRESS_LAYER_OVERLAY);
      return 0;
    }
    case 82: {
      UiStatusBar* bar = UiStatusOf(msg);
      UiStatusSet(frame, &bar->pips, int32_t(uint32_t(p1)), UI_PROGRESS_LAYER_8);
      return 0;
    }
    case 84:
    case 85: {
      UiStatusBar* bar = UiStatusOf(msg);
      const bool type = msg->message == 84;
      const uint32_t value = uint32_t(p1);
      if (type) EDASSERTMSG(value <= kUiStatusTypes, "UiCtlProgress: a status bar type above 9");
      else EDASSERTMSG(value <= kUiStatusSubKinds, "UiCtlProgress: a status bar sub-kind above 8");
      uint32_t* word = type ? &bar->type : &bar->subKind;
      if (*word == value) return 0;
      *word = value;
      // Type and sub-kind arrive separately, so their order shows. On a new bar, type 5 then
      // sub-kind 2 goes through art 5 and fades to 12; the reverse order goes straight to 12
      // without a fade.
      UiStatusChooseArt(bar, style);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
