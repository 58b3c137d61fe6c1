// The skill progress control: the icon, the UI shell's progress bar that
// fills at a fixed rate, the flashes at the end or stop, where the bar goes
// by the control's shape and screen half, and the flash frame itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkProgressApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"

#include <cmath>
#include <limits>

// ---- The flash frame -----------------------------------------------------------------------

namespace {

// The paint mask bit GmSkFlash::OnPaint waits for; a paint whose mask lacks it adds nothing.
constexpr uint32_t kGmSkFlashLayerBit = 1u << 5;
constexpr uint32_t kGmSkFlashTimer = 0;

// One flash, driven by its record alone: OnAttach starts the rise and a timer of the same length,
// OnTimer starts the fall, and OnPaint draws the texture over the whole frame. Flash 1, for
// example, rises to 0.8 opacity in 0.2 seconds and falls for 1.1, so it lasts about 1.3 seconds.
class GmSkFlash : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSkFlashRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmCtlSkFlash: a flash without its record");
    // Copied, because OnTimer and OnPaint still need the record long after the creation call is
    // over.
    rec_ = *rec;
    FileIdToName(rec_.file, texture_);
    FrSetMouseMask(frameId, 0, ~0u);
    FrFadeTo(frameId, FR_FADE_FROM_START, 0, rec_.peak, rec_.rise);
    // The timer fires when the rise is due to end. A record with an infinite fall gets no timer,
    // so its flash stays at the peak until something destroys it.
    if (rec_.fall != std::numeric_limits<float>::infinity()) FrSetTimer(frameId, kGmSkFlashTimer, rec_.rise);
  }
  void OnTimer(uintptr_t p) override {
    if (reinterpret_cast<const FrTimerRec*>(p)->id != kGmSkFlashTimer) return;
    // The fall starts from the opacity the frame has now rather than from the peak, so there is no
    // jump if the rise has not quite got there.
    FrFadeTo(frameId, FR_FADE_RELEASE, FrGetOpacity(frameId), 0, rec_.fall);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & kGmSkFlashLayerBit)) return;
    static constexpr float kMargins[4] = {8, 4, 8, 4};
    static constexpr uint32_t kSize[2] = {16, 16};
    const FrRect rect{0, 0, rec->width, rec->height};
    FrAddNineGridEx(frameId, &rect, kMargins, texture_, kSize, 4, 0, 5, nullptr);
  }

 private:
  GmSkFlashRec rec_{};
  wchar texture_[FILE_NAME_CHARS] = {};
};

}  // namespace

uint32_t GmCtlSkFlashProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkFlash>(msg, p1, p2);
}

const GmSkFlashRec& GmSkProgressFlash(int32_t child) {
  // Static, so the returned reference and the pointer Flash hands on as creation datum stay valid
  // for the whole run.
  static constexpr GmSkFlashRec kGmSkFlashes[3] = {
      {155927, 0.2f, 0.8f, 1.1f}, {155929, 0.2f, 1.0f, 0.7f}, {155931, 1.3f, 0.7f, 2.5f}};
  EDASSERTMSG(child >= GM_SKPROGRESS_CHILD_FLASH1 && child <= GM_SKPROGRESS_CHILD_FLASH3,
              "GmCtlSkProgress: no flash of that child id");
  return kGmSkFlashes[child - GM_SKPROGRESS_CHILD_FLASH1];
}

// ---- Layout ----------------------------------------------------------------------------------

GmSkProgressLayout GmSkProgressLayoutOf(float w, float h, bool icon, float barHeight, bool upperHalf) {
  // The icon is the largest square that fits the control. Without an icon the side is 0, and the
  // wide case then starts the bar at the left edge.
  const float s = icon ? (w < h ? w : h) : 0;
  GmSkProgressLayout out{{0, 0, s, s}, {}};
  if (w >= 1.2f * h) {
    // Wide: right of the icon, centred on the control's height.
    const float height = barHeight < h ? barHeight : h;
    // For 200 x 40 with an icon and a bar height of 16: 200 is at least 48, so the icon is 40
    // square, y is 20 - 8 = 12 and the bar is {40, 12, 200, 28}.
    const float y = h / 2 - height / 2;
    out.bar = {s, y, w, y + height};
  } else {
    // Above the icon, or below the control (towards the middle of the
    // screen) in the upper half. Without the icon the bar takes the width
    // rather than the icon's none.
    const float width = icon ? s : w;
    // This bar may lie outside the control's own rectangle. At 40 x 40 with a bar height of 16 it
    // is {0, 40, 40, 56} in the lower half and {0, -16, 40, 0} in the upper half.
    out.bar = upperHalf ? FrRect{0, -barHeight, width, 0} : FrRect{0, s, width, s + barHeight};
  }
  return out;
}

// ---- The control -----------------------------------------------------------------------------

namespace {

constexpr uint32_t kGmSkProgChildStyle = 256;
constexpr int32_t kGmSkProgIconLayer = 1, kGmSkProgBarLayer = 0;
// Indexed by child id less GM_SKPROGRESS_CHILD_FLASH1: flash 1 takes layer 4, flash 3 layer 2, all
// of them above the icon's number.
constexpr int32_t kGmSkProgFlashLayers[3] = {4, 3, 2};
// The UI shell's bar: messages and its looks (message 82).
constexpr uint32_t kGmSkBarValue = 72, kGmSkBarRate = 73, kGmSkBarMaximum = 74, kGmSkBarCaption = 76;
constexpr uint32_t kGmSkBarFlashA = 80, kGmSkBarFlashB = 81, kGmSkBarLook = 82;
constexpr uint32_t kGmSkBarLookStopped = 0, kGmSkBarLookEnded = 2, kGmSkBarLookRunning = 3;
// The icon's tool tip: the skill tip's record {skill, 0, 1}.
constexpr uint32_t kGmSkProgTipFrameAlign = 3, kGmSkProgTipAlign = 10, kGmSkProgTipAlignUpper = 3;

// The parent drives this control by messages, which OnControl turns into messages to the bar and
// into flashes. OnPlaced finds the screen half, OnLayout derives the rectangles from it, and
// layout_ keeps them so that a flash made between two layouts can be placed at once.
class GmSkProgress : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    if (HasIcon()) {
      const FrId icon =
          FrCreate(frameId, kGmSkProgChildStyle, GM_SKPROGRESS_CHILD_ICON, GmCtlSkImageProc, 0, nullptr);
      FrSetLayer(icon, kGmSkProgIconLayer);
    }
    // The bar exists in both styles, so OnControl uses it without a test, while the icon and the
    // flashes are looked up and tested first.
    const FrId bar = FrCreate(frameId, kGmSkProgChildStyle, GM_SKPROGRESS_CHILD_BAR, UiCtlProgress, 0, nullptr);
    FrSetLayer(bar, kGmSkProgBarLayer);
    FrSetMouseMask(bar, 0, ~0u);
    FrSendMsg(bar, kGmSkBarLook, kGmSkBarLookRunning, 0);
  }

  // Renames the children's notifications for the parent and passes both parameters on unchanged. A
  // mouse press counts from any child, an end only from the bar; everything else stops here.
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->code == FR_NOTIFY_MOUSE_DOWN)
      FrNotifyParent(frameId, GM_SKPROGRESS_NOTIFY_PRESS, rec->p1, rec->p2);
    else if (rec->code == CTL_NOTIFY_PROGRESS_END && rec->childId == GM_SKPROGRESS_CHILD_BAR)
      FrNotifyParent(frameId, GM_SKPROGRESS_NOTIFY_END, rec->p1, rec->p2);
  }

  void OnPlaced(uintptr_t p) override {
    // {x, y, width, height} in the parent, then the parent's size.
    const auto* placed = reinterpret_cast<const float*>(p);
    Vec2 centre{placed[0] + placed[2] / 2, placed[1] + placed[3] / 2};
    const FrId parent = FrGetParent(frameId);
    // Under the root the placement is already in screen coordinates; under any other parent the
    // centre has to be mapped before it can be compared with the screen's height.
    if (parent && parent != FrGetRoot()) centre = FrMapPoint(parent, centre, 0);
    Vec2 screen{0, 0};
    FrGetGeometry(0, nullptr, &screen, nullptr, nullptr);
    // With y up, a larger y is higher: on a screen 1080 high a centre at 600 is in the upper half,
    // while exactly 540 still counts as lower.
    const bool upper = centre.y > screen.y / 2;
    // Only a change of half alters the layout, so moving about within one half requests none.
    if (upper == upper_) return;
    upper_ = upper;
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId bar = Child(GM_SKPROGRESS_CHILD_BAR);
    // The bar is asked for its height at the control's full width, before it is known whether it
    // will share that width with the icon.
    const float barHeight = FrGetPreferredSize(bar, Vec2{size[0], 0}).y;
    layout_ = GmSkProgressLayoutOf(size[0], size[1], HasIcon(), barHeight, upper_);
    Place(bar, layout_.bar);
    for (int32_t c = GM_SKPROGRESS_CHILD_FLASH1; c <= GM_SKPROGRESS_CHILD_FLASH3; ++c)
      if (const FrId flash = Child(c)) Place(flash, layout_.icon);
    const FrId icon = Child(GM_SKPROGRESS_CHILD_ICON);
    if (!icon) return;
    Place(icon, layout_.icon);
    // The tip's offset runs from the icon's corner to the bar's, and in the upper half one bar
    // height further down. With the 40 x 40 example that is (0, 40) in the lower half and (0, -16
    // - 16) = (0, -32) in the upper half, so the tip placement accounts for the bar.
    Vec2 offset{layout_.bar.x0 - layout_.icon.x0, layout_.bar.y0 - layout_.icon.y0};
    if (upper_) offset.y -= layout_.bar.y1 - layout_.bar.y0;
    FrSetTooltipPlacement(icon, kGmSkProgTipFrameAlign, upper_ ? kGmSkProgTipAlignUpper : kGmSkProgTipAlign, offset);
  }

  // Each message returns 0, also an unknown one; GM_SKPROGRESS_GET_SKILL answers through its
  // pointer instead.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const FrId bar = Child(GM_SKPROGRESS_CHILD_BAR);
    switch (message) {
      case GM_SKPROGRESS_ENDED:
      case GM_SKPROGRESS_FILLED:
        Flash(GM_SKPROGRESS_CHILD_FLASH1);
        FrSendMsg(bar, kGmSkBarLook, kGmSkBarLookEnded, 0);
        FrSendMsg(bar, kGmSkBarFlashB, 0, 0);
        if (message == GM_SKPROGRESS_FILLED) {
          // A maximum of 1 with a value of 1 is a full bar whatever duration was set before.
          FrSendMsg(bar, kGmSkBarMaximum, 1, 0);
          FrSendMsg(bar, kGmSkBarValue, 1, 0);
        }
        break;
      case GM_SKPROGRESS_STOPPED: {
        // The bar's rate travels as the address of a float, hence a named local that outlives the
        // send. The value is left alone, so the bar halts where it stands.
        const float halt = 0;
        FrSendMsg(bar, kGmSkBarRate, reinterpret_cast<uintptr_t>(&halt), 0);
        Flash(GM_SKPROGRESS_CHILD_FLASH2);
        Flash(GM_SKPROGRESS_CHILD_FLASH3);
        FrSendMsg(bar, kGmSkBarLook, kGmSkBarLookStopped, 0);
        FrSendMsg(bar, kGmSkBarFlashA, 0, 0);
        break;
      }
      case GM_SKPROGRESS_GET_SKILL:
        EDASSERTMSG(p, "GmCtlSkProgress: message 73 without an answer");
        *reinterpret_cast<uint32_t*>(p) = skill_;
        break;
      case GM_SKPROGRESS_SKILL: SetSkill(uint32_t(p)); break;
      case GM_SKPROGRESS_DURATION: {
        EDASSERTMSG(p, "GmCtlSkProgress: message 75 without a duration");
        const float rate = GM_SKPROGRESS_RATE;
        // The duration becomes the bar's maximum and the rate stays fixed: 2.5 seconds give 2500
        // units at 1000 a second. The value goes back to 0 before the rate is set, so that a
        // second run starts empty.
        FrSendMsg(bar, kGmSkBarMaximum, Milliseconds(*reinterpret_cast<const float*>(p)), 0);
        FrSendMsg(bar, kGmSkBarValue, 0, 0);
        FrSendMsg(bar, kGmSkBarRate, reinterpret_cast<uintptr_t>(&rate), 0);
        FrSendMsg(bar, kGmSkBarLook, kGmSkBarLookRunning, 0);
        break;
      }
      default: break;
    }
    return 0;
  }

 private:
  bool HasIcon() const { return !FrTestStyle(frameId, GM_SKPROGRESS_BAR_ONLY); }
  FrId Child(int32_t child) const { return FrGetChild(frameId, child); }
  static void Place(FrId frame, const FrRect& r) { FrSetRect(frame, Vec2{r.x0, r.y0}, Vec2{r.x1 - r.x0, r.y1 - r.y0}); }

  // Durations come from the server's skill activations: one that is not a
  // number or below zero fills at once, one beyond the bar's range at its end.
  static uint32_t Milliseconds(float seconds) {
    // Rounded up, so any positive duration gives at least 1. The float's own error counts too:
    // 0.1f is slightly more than 0.1 and gives 101.
    const double ms = std::ceil(double(seconds) * GM_SKPROGRESS_RATE);
    // Written as a negated comparison because a NaN fails every comparison: ms <= 0 would let it
    // through to the cast.
    if (!(ms > 0)) return 0;
    // Converting a double beyond the range of uint32_t is undefined, so large values and infinity
    // are caught before the cast.
    return ms >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(ms);
  }

  // A flash again restarts it.
  void Flash(int32_t child) {
    if (!HasIcon()) return;
    // The old flash goes first, since the new one takes the same child id and Child finds a flash
    // by that id.
    if (const FrId old = Child(child)) FrDestroy(old);
    const GmSkFlashRec& rec = GmSkProgressFlash(child);
    const FrId flash = FrCreate(frameId, 0, child, GmCtlSkFlashProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSetLayer(flash, kGmSkProgFlashLayers[child - GM_SKPROGRESS_CHILD_FLASH1]);
    // Placed here because creating a flash requests no layout; later layouts move it along with
    // the icon.
    Place(flash, layout_.icon);
  }

  void SetSkill(uint32_t skill) {
    // Normalised before the comparison, so ids that map to the same result count as no change.
    skill = GmSkIdOrNone(skill);
    if (skill == skill_) return;
    skill_ = skill;
    if (const FrId icon = Child(GM_SKPROGRESS_CHILD_ICON)) {
      FrSendMsg(icon, GM_SKIMG_SKILL, skill, 0);
      const GmTipSkillRec tip{skill, 0, 1, 0, 0};
      FrSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof tip);
    }
    // Skill 0 means none: the table is not asked and the bar gets a null caption.
    const wchar* caption = skill ? TextFromId(ConstGetSkill(skill)->nameId) : nullptr;
    FrSendMsg(Child(GM_SKPROGRESS_CHILD_BAR), kGmSkBarCaption, reinterpret_cast<uintptr_t>(caption), 0);
  }

  uint32_t skill_ = 0;
  // False until OnPlaced finds otherwise, so a new control is laid out as for the lower half.
  bool upper_ = false;
  GmSkProgressLayout layout_{};
};

}  // namespace

uint32_t GmCtlSkProgressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkProgress>(msg, p1, p2);
}
