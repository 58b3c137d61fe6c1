// The body step's height slider: a vertical slider beside the character in
// the pre-game scene that sets the height field (-8 to 7). It follows the
// character on screen: every frame it asks the scene for the character's
// projected extent and moves when the character has grown or shrunk by more
// than a tenth, so the slider does not jitter with the idle animation; it
// fades out while there is no character to follow.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiPregameApi.h"

#include <cmath>

namespace {

constexpr int32_t kCrScaleLabel = 0, kCrScaleSlider = 1, kCrScaleMarker = 2;
constexpr uint32_t kCrScaleLabelStyle = 0x24000, kCrScaleLabelText = 418, kCrScaleLabelTextStyle = 8,
                   kCrScaleLabelColour = 0xFFFFEAB8u, kCrScaleLabelFlags = 16;
constexpr uint32_t kCrScaleStripFile = 164461, kCrScaleTrackFile = 164459, kCrScaleMarkerFile = 164463;
constexpr uint32_t kCrScaleArtOp = 7, kCrScaleSliderThumb = 2, kCrScaleSliderTrack = 1;
constexpr uint32_t kCrScaleStripSize[2] = {64, 64}, kCrScaleStripUsed[2] = {16, 64}, kCrScaleTrackSize[2] = {64, 64},
                   kCrScaleMarkerSize[2] = {32, 32};
constexpr float kCrScaleMarkerMargins[4] = {1, 3, 1, 3};
constexpr float kCrScaleStripWidth = 16, kCrScaleFade = 1, kCrScaleSwaySpeed = 5.737337f, kCrScaleSway = 0.011021f;
constexpr float kCrScaleSliderDrop = 48, kCrScaleSliderGrow = 32, kCrScaleMarkerWidth = 32,
                kCrScaleLabelLeft = 144, kCrScaleLabelDrop = 82;

void CrScalePlay(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

void CrScaleTextured(FrId frame, const FrRect& box, uint32_t file, const uint32_t size[2], const uint32_t used[2],
                     uint32_t layer, HGrModel* out) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  const uint32_t offset[2] = {0, 0};
  FrAddTexturedRect(frame, &box, name, size, offset, used, kCrScaleArtOp, 0, layer, out);
}

// The height field of the current word: four bits, signed.
int32_t CrScaleStoredHeight(const CrContext* ctx) {
  const uint32_t raw = CrContextGetField(ctx, CR_FIELD_HEIGHT) & 0xF;
  return raw & 0x8 ? int32_t(raw) - 16 : int32_t(raw);
}

class CrBodyScale : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrBodyScale.cpp: a height slider without its context");
    const FrId label = FrCreate(frameId, kCrScaleLabelStyle, kCrScaleLabel, CtlTextProc, 0, u"Label");
    FrAddHandler(label, CrNoHitProc, 0);
    FrSetTextStyle(label, kCrScaleLabelTextStyle);
    CtlTextSetText(label, TextFromId(kCrScaleLabelText));
    FrSendMsg(label, 74, kCrScaleLabelColour, 0);
    FrSendMsg(label, 75, kCrScaleLabelFlags, 0);
    const CtlSliderRange range = {CR_HEIGHT_LOWEST, CR_HEIGHT_HIGHEST};
    // The marker first: the slider's thumb moves inside its bracket and
    // stays on top of it, for the mouse too.
    FrCreate(frameId, 0, kCrScaleMarker, CrSliderMarkerProc, 0, u"SliderMarker");
    FrCreate(frameId, 0, kCrScaleSlider, CrScaleSliderProc, reinterpret_cast<uintptr_t>(&range), u"ScaleSlider");
    SetFromContext();
    FrApplyForm(frameId, u"CharCreate-AppearanceBodyScale");
    for (uint32_t e : {uint32_t(FR_BCAST_LAID_OUT), uint32_t(CR_EVT_FIELD), uint32_t(CR_EVT_SEX),
                       uint32_t(CR_EVT_PROFESSION)})
      FrListen(frameId, e);
    FrRequestLayout(frameId);
  }
  void OnDetach() override {
    if (track_) HandleClose(track_), track_ = nullptr;
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!rec || !(rec->mask & 1)) return;
    const FrRect strip = {rec->width - kCrScaleStripWidth, 0, rec->width, rec->height};
    CrScaleTextured(frameId, strip, kCrScaleStripFile, kCrScaleStripSize, kCrScaleStripUsed, 0, nullptr);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (!rec || rec->childId != kCrScaleSlider) return;
    if (rec->code != CTL_NOTIFY_SLIDER_CHANGED && rec->code != CTL_NOTIFY_SLIDER_RELEASED) return;
    const auto value = int32_t(rec->p1);
    CrContextSetField(ctx_, CR_FIELD_HEIGHT, uint32_t(value));
    CrScalePlay(CR_SOUND_HEIGHT);
  }
  void OnShow(uintptr_t p) override {
    if (!p) return;
    FrFadeTo(frameId, FR_FADE_FROM_START, 0, 1, kCrScaleFade);
    SetFromContext();
  }
  void OnLayout(uintptr_t) override {
    last_ = {1, 1};
    const Vec2 screen = FrGetScreenSize();
    FrSetRect(frameId, Vec2{screen.x / 2, 0}, Vec2{screen.x / 2, screen.y});
    SetFromContext();
  }
  void OnDraw(uintptr_t p) override { Tick(p ? *reinterpret_cast<const float*>(p) : 0); }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case CR_SCALE_MSG_TRACK:
        if (track_) HandleClose(track_);
        track_ = reinterpret_cast<HGrModel>(p);
        break;
      case CR_SCALE_MSG_STATE:
        if (auto* out = reinterpret_cast<CrBodyScaleState*>(r)) *out = {last_.x, last_.y, clock_, track_ != nullptr};
        break;
      case CR_EVT_FIELD:
      case CR_EVT_SEX:
      case CR_EVT_PROFESSION:
        SetFromContext();
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void SetFromContext() {
    if (const FrId slider = Child(kCrScaleSlider)) FrSendMsg(slider, 71, uintptr_t(CrScaleStoredHeight(ctx_)), 0);
  }
  CrExtent Extent() const {
    float out[2] = {0, 0};
    if (ctx_->pregameFrame) FrSendMsg(ctx_->pregameFrame, UI_PREGAME_MSG_EXTENT, 0, reinterpret_cast<uintptr_t>(out));
    return CrExtent{out[0], out[1]};
  }
  void Tick(float seconds) {
    const CrExtent extent = Extent();
    switch (CrBodyScaleDecide(extent, last_.y, FrGetOpacity(frameId))) {
      case CR_SCALE_PLACE:
        last_ = {extent.bottom, extent.top};
        Place();
        break;
      case CR_SCALE_HIDE:
        SetFromContext();
        Place();
        break;
      case CR_SCALE_KEEP:
        break;
    }
    clock_ += seconds;
    if (track_) {
      // The stack is shared: what the next draw finds there stays as it was.
      GrTransPush(GR_STACK_TEXCOORD);
      GrTransIdentity(GR_STACK_TEXCOORD);
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{std::sin(clock_ * kCrScaleSwaySpeed) * kCrScaleSway, 0, 0});
      GrModelSetTexTransform(track_, 0);
      GrTransPop(GR_STACK_TEXCOORD, 1);
    }
  }
  void Place() {
    const CrExtent extent = Extent();
    if (!CrBodyScaleExtentValid(extent)) {
      FrFadeTo(frameId, 0, 1, 0, kCrScaleFade);
      return;
    }
    if (FrGetOpacity(frameId) != 1) FrFadeTo(frameId, 0, 0, 1, kCrScaleFade);
    const FrId parent = FrGetParent(frameId);
    const float y0 = FrPointFromNormalized(parent, Vec2{0, extent.bottom}).y;
    const float y1 = FrPointFromNormalized(parent, Vec2{0, extent.top}).y;
    const CrBodyScaleLayout at = CrBodyScaleLayoutFor(y0, y1, FrGetScreenSize().x / 2);
    FrSetRect(Child(kCrScaleSlider), at.slider.pos, at.slider.size);
    FrSetRect(Child(kCrScaleMarker), at.marker.pos, at.marker.size);
    FrSetRect(Child(kCrScaleLabel), at.label.pos, FrGetPreferredSize(Child(kCrScaleLabel), Vec2{0, 0}));
  }

  CrContext* ctx_ = nullptr;
  Vec2 last_{1, 1};
  float clock_ = 0;
  HGrModel track_ = nullptr;
};

}  // namespace

uint32_t CrNoHitProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return msg->message == FR_MSG_HIT_OUTER ? 0 : FrCallNextProc(msg, p1, p2);
}

bool CrBodyScaleExtentValid(CrExtent e) {
  return !(e.bottom == 0 && e.top == 0) && e.top <= 1 && e.bottom >= -1;
}

CrScaleMove CrBodyScaleDecide(CrExtent e, float lastTop, float opacity) {
  if (!CrBodyScaleExtentValid(e)) return CR_SCALE_HIDE;
  // A stored top of 0 cannot be divided by: the extent counts as changed.
  if (lastTop == 0 || opacity < 0.2f) return CR_SCALE_PLACE;
  const float change = (e.top - lastTop) / lastTop;
  return change > 0.1f || change < -0.1f ? CR_SCALE_PLACE : CR_SCALE_KEEP;
}

CrBodyScaleLayout CrBodyScaleLayoutFor(float y0, float y1, float halfWidth) {
  CrBodyScaleLayout out;
  // The track stands at the screen's right edge inside the marker's bracket,
  // with the label to its left: the slider is as wide as the marker there
  // (a slider across the whole half would centre its track in the middle of
  // the half, far from both).
  out.slider = {Vec2{halfWidth - kCrScaleMarkerWidth, y0 - kCrScaleSliderDrop},
                Vec2{kCrScaleMarkerWidth, y1 - y0 + kCrScaleSliderGrow}};
  out.marker = {Vec2{halfWidth - kCrScaleMarkerWidth, y0 - kCrScaleMarkerWidth}, Vec2{kCrScaleMarkerWidth, y1 - y0}};
  out.label = {Vec2{halfWidth - kCrScaleLabelLeft, y0 + kCrScaleLabelDrop}, Vec2{0, 0}};
  return out;
}

uint32_t CrBodyScaleProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrBodyScale>(msg, p1, p2);
}

uint32_t CrScaleSliderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      CtlClassSetBase(p1, CtlSliderProc);
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= CTL_SLIDER_STYLE_VERTICAL;
      return 0;
    }
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 == kCrScaleSliderTrack) {
        // The track keeps its model so its texture can sway; the parent gets a handle of its own.
        HGrModel track = nullptr;
        CrScaleTextured(frame, rec->rect, kCrScaleTrackFile, kCrScaleTrackSize, kCrScaleTrackSize, rec->layer, &track);
        if (track) {
          GrTransPush(GR_STACK_TEXCOORD);
          GrTransIdentity(GR_STACK_TEXCOORD);
          GrModelSetTexTransform(track, 0);
          GrTransPop(GR_STACK_TEXCOORD, 1);
          FrSendMsg(FrGetParent(frame), CR_SCALE_MSG_TRACK, reinterpret_cast<uintptr_t>(HandleDuplicate(track)), 0);
        }
        if (rec->out)
          *rec->out = track;
        else if (track)
          HandleClose(track);
        return 0;
      }
      if (rec->word0 == kCrScaleSliderThumb) {
        static constexpr uint32_t kThumbSource[2] = {32, 32};
        UiCtlAddArtRect(frame, &rec->rect, UI_ART_SLIDER_THUMB, kThumbSource, UI_CTL_COMBINE_PLAIN, rec->layer,
                        rec->out);
        return 0;
      }
      break;
    }
    case 73: {
      // The track and thumb, centred in the slider at the screen's right edge.
      if (auto* m = reinterpret_cast<CtlSliderMetrics*>(p1)) *m = {16, 32, 32};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t CrSliderMarkerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_HIT_OUTER) return 0;
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec && (rec->mask & 1)) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(kCrScaleMarkerFile, name);
      const FrRect box = {0, 0, rec->width, rec->height};
      FrAddNineGridEx(msg->frameId, &box, kCrScaleMarkerMargins, name, kCrScaleMarkerSize, kCrScaleArtOp, 0, 0,
                      nullptr);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}
