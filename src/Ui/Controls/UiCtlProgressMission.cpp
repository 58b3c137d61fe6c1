// The mission progress bar: a fill strip under a second strip, a frame, and
// a row of pips; frame and fill blend to a new colour over half a second.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

// Runs a progress bar by answering frame messages on top of CtlProgressProc. The first use of the
// class makes two strip materials that the bars share, and the last bar gone frees them; attach
// and detach make and delete the object of one bar. Message 78 rebuilds the models of the layers
// asked for and keeps the fill and the frame. Ticks and the colour messages 80 and 81 then
// recolour those kept models in place, so a blend needs no repaint.
constexpr float kUiMissionFadeSeconds = 0.5f;
constexpr uint32_t kUiMissionCombine = 7, kUiMissionStageFlags = 410, kUiMissionMaterialFlags = 992;
constexpr uint32_t kUiMissionTextureFlags = 48;
constexpr uint32_t kUiMissionGridOp = 7, kUiMissionGridFlags = 26;

UiProgressArt s_uiMissionStrips[2] = {};
bool s_uiMissionMade = false;

struct UiMissionFade {
  // Seconds of the blend still to run; at 0 the blend is at rest and UiMissionStep skips it.
  float left = 0;
  uint32_t start = 0xFFFFFFFFu, target = 0xFFFFFFFFu;
  uint32_t Shown() const { return UiProgressBlend(left, start, target); }
};

struct UiMissionBar {
  FrId frame = 0;
  int32_t pips = 0;
  // Held between draws so that a tick can recolour them. Each is null until its layer is first
  // drawn, which UiMissionRecolour accepts.
  HGrModel frameModel = nullptr, fill = nullptr;
  UiMissionFade frameFade, fillFade;
};

UiMissionBar* UiMissionOf(const FrMsgRec* msg) {
  UiMissionBar* bar = CtlObject<UiMissionBar>(msg);
  EDASSERTMSG(bar, "UiCtlProgress: a mission bar message without its object");
  return bar;
}

UiProgressArt UiMissionStrip(uint32_t artId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(artId, name);
  HGrTexture texture = GrTextureLoad(name, kUiMissionTextureFlags);
  HGrMaterial material = GrMaterialCreate(1, &texture, &kUiMissionCombine, &kUiMissionStageFlags, nullptr, nullptr,
                                          kUiMissionMaterialFlags, 0);
  HandleCloseSafe(texture);
  return {material, 0, 0, 1, 1, 16, 16, 6, 5};
}

void UiMissionMakeShared() {
  EDASSERTMSG(!s_uiMissionMade, "UiCtlProgress: the mission bar art made twice");
  s_uiMissionMade = true;
  // The order matters: UiMissionDraw takes entry 0 for the fill and entry 1 for the strip over it.
  s_uiMissionStrips[0] = UiMissionStrip(UI_ART_PROGRESS_MISSION_FILL);
  s_uiMissionStrips[1] = UiMissionStrip(UI_ART_PROGRESS_MISSION_OVERLAY);
  UiProgressPipListAcquire();
}

void UiMissionFreeShared() {
  for (UiProgressArt& art : s_uiMissionStrips) {
    HandleCloseSafe(art.material);
    art = {};
  }
  // Cleared so that a later first use can make the art again without tripping the assertion.
  s_uiMissionMade = false;
  UiProgressPipListRelease();
}

void UiMissionRecolour(HGrModel model, const UiMissionFade& fade) {
  // A colour set before the first draw is not lost: it stays in the fade, and UiMissionDraw
  // applies it to the new model.
  if (model) GrModelSetColor(model, fade.Shown());
}

void UiMissionDraw(UiMissionBar* bar, const UiProgressDraw& draw) {
  const FrId frame = bar->frame;
  FrRect rect = draw.rect;
  const bool turned = UiProgressTurn(&rect);
  const float fraction = UiProgressFraction(draw.value, draw.maximum);
  // Three slots are enough for the fill, the overlay and the frame, since the pips are turned back
  // on their own.
  HGrModel made[3] = {};
  uint32_t count = 0;
  if (draw.layers & UI_PROGRESS_LAYER_FILL) {
    // The old fill goes only when its layer is redrawn; otherwise it stays for the ticks to
    // recolour.
    HandleCloseSafe(bar->fill);
    bar->fill = UiProgressStripModel(rect, s_uiMissionStrips[0], fraction);
    UiMissionRecolour(bar->fill, bar->fillFade);
    FrAddModels(frame, 1, &bar->fill, 4);
    made[count++] = bar->fill;
  }
  HGrModel overlay = nullptr;
  if (draw.layers & UI_PROGRESS_LAYER_OVERLAY) {
    overlay = UiProgressStripModel(rect, s_uiMissionStrips[1], fraction);
    FrAddModels(frame, 1, &overlay, 5);
    made[count++] = overlay;
  }
  if ((draw.layers & UI_PROGRESS_LAYER_6) && bar->pips) {
    const float line = FrGetLineHeight(frame);
    if (line > 0) {
      Array<HGrModel> pips(8);
      UiProgressPipRow(frame, 6, rect, bar->pips, line, 0, &pips);
      if (turned && pips.Count()) UiProgressTurnBack(pips.Count(), pips.Data());
      // No later message touches the pips, so their handles are closed here, after the turn that
      // needs them.
      for (uint32_t i = 0; i < pips.Count(); ++i) HandleClose(pips[i]);
    }
  }
  if (draw.layers & UI_PROGRESS_LAYER_8) {
    HandleCloseSafe(bar->frameModel);
    // Nulled before the call so that the test below sees only a model made now, not the closed
    // handle.
    bar->frameModel = nullptr;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(UI_ART_PROGRESS_MISSION_FRAME, name);
    const uint32_t size[2] = {16, 16};
    // The frame reaches 3 units past the bar on each side: 2 to 98 across becomes -1 to 101.
    const FrRect grown = {rect.x0 - 3, rect.y0 - 3, rect.x1 + 3, rect.y1 + 3};
    FrAddNineGrid(frame, &grown, name, size, kUiMissionGridOp, kUiMissionGridFlags, 8, &bar->frameModel);
    UiMissionRecolour(bar->frameModel, bar->frameFade);
    if (bar->frameModel) made[count++] = bar->frameModel;
  }
  if (turned && count) UiProgressTurnBack(count, made);
  // The overlay's handle is also in the array just turned, so it can be closed only now.
  HandleCloseSafe(overlay);
}

void UiMissionStep(UiMissionFade* fade, HGrModel model, float dt) {
  if (!(fade->left > 0)) return;
  // Clamped so that the last step lands on exactly 0: 0.01 left and a tick of 0.016 give 0, and
  // later ticks return early.
  fade->left = std::max(0.0f, fade->left - dt);
  UiMissionRecolour(model, *fade);
}

void UiMissionStart(UiMissionFade* fade, HGrModel model, uint32_t colour) {
  // Read before the other fields change, so a new blend begins at the colour now shown, even
  // halfway through an old one.
  fade->start = fade->Shown();
  fade->target = colour;
  fade->left = kUiMissionFadeSeconds;
  UiMissionRecolour(model, *fade);
}

}  // namespace

uint32_t UiCtlProgressMissionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlProgressProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      UiMissionMakeShared();
      break;
    case FR_MSG_CLASS_LAST_GONE:
      UiMissionFreeShared();
      break;
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(UiMissionBar, msg, true)->frame = frame;
      FrListen(frame, FR_BCAST_TICK);
      break;
    case FR_MSG_DETACH:
      // The object is fetched without the assertion, as it may be absent here. Its models are
      // closed first because deleting the object would not close plain handles.
      if (UiMissionBar* bar = CtlObject<UiMissionBar>(msg)) {
        HandleCloseSafe(bar->fill);
        HandleCloseSafe(bar->frameModel);
      }
      CtlObjectDelete<UiMissionBar>(msg);
      break;
    case FR_MSG_MARGINS:
      UiProgressSetMargins(p2, 2, 2, 2, 2);
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      UiProgressPreferLineHigh(frame, p1);
      return 0;
    case FR_BCAST_TICK: {
      UiMissionBar* bar = UiMissionOf(msg);
      const float dt = reinterpret_cast<const FrTickRec*>(p1)->smoothed;
      if (dt > 0) {
        UiMissionStep(&bar->frameFade, bar->frameModel, dt);
        UiMissionStep(&bar->fillFade, bar->fill, dt);
      }
      break;
    }
    case 78:
      UiMissionDraw(UiMissionOf(msg), UiProgressDrawOf(p1));
      return 0;
    case 79:
      UiMissionOf(msg);
      if (UiProgressRepaintOf(p1).bar) FrInvalidateLayers(frame, UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY);
      return 0;
    case 80: {
      UiMissionBar* bar = UiMissionOf(msg);
      UiMissionStart(&bar->frameFade, bar->frameModel, uint32_t(p1));
      return 0;
    }
    case 81: {
      UiMissionBar* bar = UiMissionOf(msg);
      UiMissionStart(&bar->fillFade, bar->fill, uint32_t(p1));
      return 0;
    }
    case 82: {
      UiMissionBar* bar = UiMissionOf(msg);
      // Keeps the low 32 bits and their sign, so 0xFFFFFFFF is read as -1.
      const int32_t pips = int32_t(uint32_t(p1));
      if (pips == bar->pips) return 0;
      bar->pips = pips;
      FrInvalidateLayers(frame, UI_PROGRESS_LAYER_6);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
