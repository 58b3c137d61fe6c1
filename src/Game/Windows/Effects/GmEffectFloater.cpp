// The effect floater: three tracks of keys animate one picture, drawn into
// the frame's content layer 5, until the longest track has run out.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cmath>
#include <vector>

namespace {

// A key of any track with its time as a running total from the track's start.
template <size_t N>
struct GmFloaterKey {
  float total;
  uint32_t kind;
  float value[N];
};

template <size_t N>
using GmFloaterTrack = std::vector<GmFloaterKey<N>>;

float GmFloaterShape(uint32_t kind, float u) {
  switch (kind) {
    case 1: return u;
    case 2: return u * u * u;
    case 3: return std::cbrt(u);
    default: return 0;  // held until the key
  }
}

// The first key later than t ends the segment; a segment of length 0 is
// never divided by, since its end key is not later than its start.
template <size_t N>
void GmFloaterValue(const GmFloaterTrack<N>& track, float t, float out[N]) {
  size_t next = 0;
  while (next < track.size() && !(track[next].total > t)) ++next;
  if (next == track.size()) {
    for (size_t i = 0; i < N; ++i) out[i] = track.back().value[i];
    return;
  }
  if (next == 0) {  // only before the start: the first key's total is 0
    for (size_t i = 0; i < N; ++i) out[i] = track[0].value[i];
    return;
  }
  const GmFloaterKey<N>& a = track[next - 1];
  const GmFloaterKey<N>& b = track[next];
  const float f = GmFloaterShape(b.kind, (t - a.total) / (b.total - a.total));
  for (size_t i = 0; i < N; ++i) out[i] = a.value[i] + f * (b.value[i] - a.value[i]);
}

void GmFloaterValues(const GmEffectFloaterKey& key, float* out) { out[0] = key.value; }
void GmFloaterValues(const GmEffectFloaterPosKey& key, float* out) { out[0] = key.x, out[1] = key.y; }

// Copies a track with its times turned into running totals; the first key's
// time and kind count as 0. Answers the last total.
template <size_t N, typename Key>
float GmFloaterCopy(const Key* keys, uint32_t count, GmFloaterTrack<N>* out) {
  EDASSERTMSG(keys && count, "GmEffectFloater.cpp: a track without keys");
  out->resize(count);
  float total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    total += i ? keys[i].time : 0;
    GmFloaterKey<N>& key = (*out)[i];
    key.total = total;
    key.kind = i ? keys[i].kind : 0;
    GmFloaterValues(keys[i], key.value);
  }
  return total;
}

class GmEffectFloater : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, FR_BCAST_TICK);
    const auto* rec = reinterpret_cast<const GmEffectFloaterRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmEffectFloater.cpp: no creation record");
    EDASSERTMSG(rec->picture, "GmEffectFloater.cpp: no picture");
    picture_ = HandleDuplicate(rec->picture);
    rect_ = rec->rect;
    baseSize_ = rec->baseSize;
    duration_ = std::fmax(duration_, GmFloaterCopy(rec->opacity, rec->opacityCount, &opacity_));
    duration_ = std::fmax(duration_, GmFloaterCopy(rec->position, rec->positionCount, &position_));
    duration_ = std::fmax(duration_, GmFloaterCopy(rec->scale, rec->scaleCount, &scale_));
    Sample();
  }

  void OnDetach() override {
    if (picture_) HandleClose(picture_);
    picture_ = nullptr;
  }

  void OnTick(uintptr_t p) override {
    if (ended_) return;  // a tick already queued when the listening stopped
    elapsed_ += reinterpret_cast<const FrTickRec*>(p)->smoothed;
    if (elapsed_ >= duration_) {
      elapsed_ = duration_;
      ended_ = true;
    }
    Sample();
    FrInvalidate(frameId);
    if (ended_) {
      FrUnlisten(frameId, FR_BCAST_TICK);
      FrNotifyParent(frameId, GM_EFFECT_FLOATER_DONE, 0, 0);
    }
  }

  void OnPaint(uintptr_t p) override {
    if (!(reinterpret_cast<const FrPaintRec*>(p)->mask & (1u << GM_EFFECT_FLOATER_LAYER))) return;
    EDASSERTMSG(picture_, "GmEffectFloater.cpp: no picture to draw");
    float width = scaleNow_ * baseSize_.x, height = scaleNow_ * baseSize_.y;
    float x = positionNow_[0], y = positionNow_[1];
    if (FrTestStyle(frameId, GM_EFFECT_FLOATER_STYLE_PARENT)) {
      Vec2 parent{0, 0};
      FrGetGeometry(frameId, nullptr, nullptr, &parent, nullptr);
      width *= parent.x, x *= parent.x;
      height *= parent.y, y *= parent.y;
    }
    EDASSERTMSG(rect_.x0 <= rect_.x1 && rect_.y0 <= rect_.y1, "GmEffectFloater.cpp: a disordered rectangle");
    const float w = rect_.x1 - rect_.x0, h = rect_.y1 - rect_.y0;
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, Vec3{x, y, 0});
    GrTransScale(GR_STACK_OBJECT, Vec3{width / w, height / h, 1});
    GrTransTranslate(GR_STACK_OBJECT, Vec3{-rect_.x0 - w / 2, -rect_.y0 - h / 2, 0});
    GrModelSetTransform(picture_, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    const uint32_t alpha = uint32_t(std::lround(std::fmin(std::fmax(opacityNow_, 0.0f), 1.0f) * 255));
    GrModelSetColor(picture_, alpha << 24 | 0xFFFFFF);
    FrAddModels(frameId, 1, &picture_, GM_EFFECT_FLOATER_LAYER);
  }

 private:
  void Sample() {
    GmFloaterValue(opacity_, elapsed_, &opacityNow_);
    GmFloaterValue(position_, elapsed_, positionNow_);
    GmFloaterValue(scale_, elapsed_, &scaleNow_);
  }

  float elapsed_ = 0, duration_ = 0;
  HGrModel picture_ = nullptr;
  FrRect rect_{0, 0, 0, 0};
  Vec2 baseSize_{0, 0};
  GmFloaterTrack<1> opacity_;
  float opacityNow_ = 0;
  GmFloaterTrack<2> position_;
  float positionNow_[2] = {0, 0};
  GmFloaterTrack<1> scale_;
  float scaleNow_ = 0;
  bool ended_ = false;
};

}  // namespace

float GmEffectFloaterTrackValue(const GmEffectFloaterKey* keys, uint32_t count, float t) {
  GmFloaterTrack<1> track;
  GmFloaterCopy(keys, count, &track);
  float value = 0;
  GmFloaterValue(track, t, &value);
  return value;
}

uint32_t GmEffectFloaterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectFloater>(msg, p1, p2);
}
