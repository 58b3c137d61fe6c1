// The effects monitor's icons: a skill effect (its instances, level,
// countdown and blinking) and an upkeep. Each plays the appear animation
// when the monitor (re)activates it and opens its tooltip towards the
// screen's middle.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Effects/GmEffectInternal.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace {

// Runs the two kinds of icon as children of the monitor. A skill icon gathers instances from the
// monitor's entry message and from buff events, and derives level, tooltip and countdown from
// them; an upkeep icon holds one fixed entry until it is released. Neither destroys itself: they
// notify the parent with 6 when renewed and 7 when nothing is left. The parent answers a renewal
// that moves the icon with an appear message, which hides the image behind a floater until the
// floater reports that it is done.
constexpr uint32_t kGmIconFloaterStyle = 0x1080, kGmIconSkillImageStyle = 0x1080, kGmIconUpkeepImageStyle = 0x80;
constexpr uint32_t kGmIconPrefNoTips = 51;
constexpr float kGmIconDimmed = 0.25f;
// Clicks: the select request's kinds (single, double), the skill announced by a
// ping of its own and that ping's kind.
constexpr uint32_t kGmIconSelect = 6, kGmIconSelectDouble = 7, kGmIconPingSkill = 2854, kGmIconPingKind = 8;
// Tooltip alignments by the monitor's placement flags: frame, tip.
constexpr uint32_t kGmIconTipFrame[8] = {5, 3, 12, 10, 5, 3, 12, 10};
// Both tables are indexed by the flags masked to three bits, so each needs eight entries. The bit
// of value 4 changes only the tip's alignment: flags 1 give frame 3 and tip 10, flags 5 give frame
// 3 and tip 5.
constexpr uint32_t kGmIconTipAlign[8] = {12, 10, 5, 3, 3, 5, 10, 12};

// The appear animation of a skill image: its picture (the image answers
// with it) fades in and overshoots its size while the image hides.
void GmIconAppear(FrId icon, FrId image, int32_t floaterChild, int32_t layer) {
  // A floater that is still playing is left to finish; starting another would clash with its child
  // id.
  if (FrGetChild(icon, floaterChild) || !image) return;
  GmSkImageModelRec picture{nullptr, 0, 0, 1, 1};
  FrSendMsg(image, GM_SKIMG_MODEL, reinterpret_cast<uintptr_t>(&picture), 0);
  if (!picture.model) return;  // nothing drawn to animate
  FrShow(image, 0);
  GmEffectIconFloat(icon, picture.model,
                    FrRect{picture.x, picture.y, picture.x + picture.width, picture.y + picture.height}, floaterChild,
                    layer);
  // The floater duplicates the handle while it is being created, so this one is closed here, and
  // only after that call.
  HandleClose(picture.model);
}

// Shows the image that GmIconAppear hid, but only for the floater's own done notice; other notices
// from children change nothing.
void GmIconFloaterDone(FrId icon, FrId image, int32_t floaterChild, uintptr_t p) {
  if (GmEffectIconFloaterDone(icon, floaterChild, p) && image) FrShow(image, 1);
}

void GmIconTipPlacement(FrId icon, uintptr_t flags) { GmEffectIconTipPlacement(icon, flags); }

FrId GmIconSkillImage(FrId icon, int32_t child, uint32_t style, uint32_t skill) {
  const FrId image = FrCreate(icon, style, child, GmCtlSkImageProc, 0, nullptr);
  FrSetMouseMask(image, 0, ~0u);
  FrSendMsg(image, GM_SKIMG_SKILL, skill, 0);
  return image;
}

// One application of the skill. effect holds the buff id by which extend and off events find it,
// and value is what GmEffectLevelOf turns into a level.
struct GmEffectInstance {
  uint32_t effect, source, value;
};

class GmEffectSkillIcon : public UiCtlInstance {
 public:
  static constexpr int32_t kImage = 0, kFloater = 1;

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmEffectSkillIconRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent && rec->skill, "GmEffect.cpp: a skill effect icon without agent or skill");
    agent_ = rec->agent;
    skill_ = rec->skill;
    GmIconSkillImage(frameId, kImage, kGmIconSkillImageStyle, skill_);
    // The first tooltip carries level 0; Level replaces it once an entry brings another level.
    Tip();
    for (uint32_t e : {GameEvtCharBuffOn::kNumber, GameEvtCharBuffExtended::kNumber, GameEvtCharBuffOff::kNumber,
                       PR_MSG_BOOL_CHANGED})
      FrListen(frameId, e);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case GM_EFFECT_ICON_APPEAR: GmIconAppear(frameId, Image(), kFloater, 1); break;
      case GM_EFFECT_ICON_PLACEMENT: GmIconTipPlacement(frameId, p1); break;
      case GM_EFFECT_ICON_ENTRY: {
        const auto* entry = reinterpret_cast<const BuffTarget*>(p1);
        EDASSERTMSG(entry && entry->skillId == skill_, "GmEffect.cpp: an effect entry of another skill");
        Add(*entry);
        break;
      }
      case GameEvtCharBuffOn::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharBuffOn>(p1);
        if (rec && rec->buff && rec->agent == agent_ && rec->buff->skillId == skill_) Add(*rec->buff);
        break;
      }
      case GameEvtCharBuffExtended::kNumber: {
        // The event is matched by buff id alone, so every skill icon hears it and those without
        // that instance ignore it.
        const auto* rec = GameEvtRecordOf<GameEvtCharBuffExtended>(p1);
        if (!rec) break;
        for (GmEffectInstance& i : instances_)
          if (i.effect == rec->buffId) {
            i.value = rec->value;
            Countdown(std::bit_cast<float>(rec->duration));
            Level();
            // Asks the monitor to activate the icon again, which moves it to the end of its group.
            FrNotifyParent(frameId, 6, 0, 0);
            break;
          }
        break;
      }
      // Here p1 is the buff id itself, not a pointer to a record as with the other buff events.
      case GameEvtCharBuffOff::kNumber: Remove(uint32_t(p1)); break;
      case PR_MSG_BOOL_CHANGED:
        if (uint32_t(p1) == kGmIconPrefNoTips) Tip();
        break;
      default: break;
    }
    (void)p2;
    return 0;
  }

  void OnChildNotify(uintptr_t p) override { GmIconFloaterDone(frameId, Image(), kFloater, p); }

  // Selects the newest instance's source that has a view; the announce key
  // pings the effect to the party.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value != FrButtonLeft) return;
    // Walks from the back, where Add puts the greatest value, and stops at the first source that
    // has a view. If none has one, nothing is selected, but the ping below can still go out.
    for (size_t i = instances_.size(); i-- > 0;)
      if (AvViewedAgentFlag(instances_[i].source)) {
        GameEvtGmSelectAgentRec rec{mouse->doubleClick ? kGmIconSelectDouble : kGmIconSelect, instances_[i].source};
        GameEvtSend<GameEvtGmSelectAgent>(&rec);
        break;
      }
    if (!GmAnnounceKeyHeld()) return;
    if (skill_ == kGmIconPingSkill) ChCliSendHudPing(kGmIconPingKind, agent_);
    else ChCliSendEffectPing(agent_, skill_);
  }

  void OnTick(uintptr_t p) override {
    // Covers a tick that arrives although the countdown has ended.
    if (!ticking_) return;
    elapsed_ += reinterpret_cast<const FrTickRec*>(p)->smoothed;
    const FrId image = Image();
    // The countdown running out only dims the icon. It goes when buff-off events have removed its
    // last instance.
    if (elapsed_ > end_) {
      if (image) FrSetOpacity(image, kGmIconDimmed);
      FrUnlisten(frameId, FR_BCAST_TICK);
      ticking_ = false;
    } else if (elapsed_ > blinkAt_) {
      if (image) FrSetOpacity(image, FrGetOpacity(image) > kGmIconDimmed ? kGmIconDimmed : 1.0f);
      // The next toggle is timed from the previous blink time, not from elapsed_, so a late tick
      // doesn't shift the rhythm.
      blinkAt_ += GmEffectBlinkStep(end_, blinkAt_);
    }
  }

 private:
  FrId Image() const { return FrGetChild(frameId, kImage); }

  void Add(const BuffTarget& entry) {
    // Inserts before the first instance whose value is not smaller, so a new 5 among 3, 5, 9 gives
    // 3, new 5, 5, 9. Level reads the last one.
    auto at = std::find_if(instances_.begin(), instances_.end(),
                           [&](const GmEffectInstance& i) { return !(i.value < entry.value); });
    instances_.insert(at, GmEffectInstance{entry.buffId, entry.sourceAgent, entry.value});
    const float duration = std::bit_cast<float>(entry.duration);
    if (duration > 0) {
      // The tick wraps: the signed difference; a start ahead of our clock counts as now.
      const int32_t ago = std::max(int32_t(TimeGetMs() - entry.startTick), 0);
      // Ticks are milliseconds and durations seconds: 20 s begun 5000 ms ago leaves 15 s. An
      // effect that has already run out still counts as an instance but starts no countdown.
      const float remaining = duration - float(ago) * 0.001f;
      if (remaining > 0) Countdown(remaining);
    }
    Level();
    FrNotifyParent(frameId, 6, 0, 0);
  }

  void Remove(uint32_t effect) {
    for (size_t i = instances_.size(); i-- > 0;)
      if (instances_[i].effect == effect) {
        instances_.erase(instances_.begin() + ptrdiff_t(i));
        Level();
        // The monitor answers 7 by destroying this icon, so the notice comes last and no member is
        // touched after it.
        if (instances_.empty()) FrNotifyParent(frameId, 7, 0, 0);
        return;
      }
  }

  void Level() {
    const uint32_t level = instances_.empty() ? 0 : GmEffectLevelOf(instances_.back().value);
    // The tooltip is only rebuilt when the level differs; level_ must be stored first because Tip
    // reads it.
    if (level == level_) return;
    level_ = level;
    Tip();
  }

  void Countdown(float remaining) {
    // Only a longer time takes over. With 6 s left a 4 s instance changes nothing, while a 10 s
    // one restarts the clock at 0 with its end at 10.
    if (!(remaining > 0) || end_ - elapsed_ >= remaining) return;
    // Keeps the longest time seen, as the whole against which the image shows the rest: 10 s after
    // an earlier 20 s is sent as 10 of 20.
    total_ = std::max(total_, remaining);
    elapsed_ = 0;
    end_ = remaining;
    blinkAt_ = GmEffectBlinkStart(remaining);
    if (const FrId image = Image()) {
      // Blinking or an earlier end may have left the image dimmed.
      FrSetOpacity(image, 1.0f);
      const float shown[2] = {end_ - elapsed_, total_};
      FrSendMsg(image, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(shown), 0);
    }
    // Listens only when no countdown is running, so a renewal doesn't register for ticks twice.
    if (!ticking_) FrListen(frameId, FR_BCAST_TICK);
    ticking_ = true;
  }

  void Tip() {
    if (PrGetBool(kGmIconPrefNoTips)) {
      FrClearTooltip(frameId);
      return;
    }
    const GmTipSkillRec tip{skill_, 0, 2, 0, level_};
    FrSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
  }

  std::vector<GmEffectInstance> instances_;
  uint32_t agent_ = 0, skill_ = 0, level_ = 0;
  float total_ = 0, elapsed_ = 0, end_ = 0, blinkAt_ = 0;
  bool ticking_ = false;
};

// Unlike the skill icon it has no instances or countdown. Its child ids are also the other way
// round, floater 0 and image 1, so the shared helpers must be given this class's own constants.
class GmEffectUpkeepIcon : public UiCtlInstance {
 public:
  static constexpr int32_t kFloater = 0, kImage = 1;

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmEffectUpkeepIconRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent && rec->entry.buffId, "GmEffect.cpp: an upkeep icon without agent or upkeep");
    agent_ = rec->agent;
    entry_ = rec->entry;
    const FrId image = GmIconSkillImage(frameId, kImage, kGmIconUpkeepImageStyle, entry_.skillId);
    FrSetLayer(image, 0);
    const GmUpkeepInfoRec tip{entry_.buffId, entry_.skillId, entry_.targetAgent};
    FrSetTooltip(frameId, 0, GmUpkeepInfoProc, &tip, sizeof tip);
    FrListen(frameId, GameEvtCharBuffReleased::kNumber);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case GM_EFFECT_ICON_APPEAR: GmIconAppear(frameId, FrGetChild(frameId, kImage), kFloater, 1); break;
      case GM_EFFECT_ICON_PLACEMENT: GmIconTipPlacement(frameId, p1); break;
      case GameEvtCharBuffReleased::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharBuffReleased>(p1);
        // Every upkeep icon hears each release; the buff id picks out the one that ends.
        if (rec && rec->buffId == entry_.buffId) FrNotifyParent(frameId, 7, 0, 0);
        break;
      }
      default: break;
    }
    return 0;
  }

  void OnChildNotify(uintptr_t p) override { GmIconFloaterDone(frameId, FrGetChild(frameId, kImage), kFloater, p); }

  // A double click asks to end the upkeep; a click targets the agent it acts
  // on and, with the announce key, pings it to the party.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value != FrButtonLeft) return;
    if (mouse->doubleClick) {
      ChCliSendUpkeepRequest(entry_.buffId);
      return;
    }
    // A target without a view can be neither targeted nor pinged, so the click ends here.
    if (!AvViewedAgentFlag(entry_.targetAgent)) return;
    AvTargetSet(entry_.targetAgent);
    if (GmAnnounceKeyHeld()) ChCliSendUpkeepPing(agent_, entry_.buffId);
  }

 private:
  uint32_t agent_ = 0;
  BuffSource entry_{};
};

}  // namespace

void GmEffectIconFloat(FrId icon, HGrModel picture, const FrRect& rect, int32_t floaterChild, int32_t layer) {
  static const GmEffectFloaterKey kOpacity[2] = {{0, 0, 0}, {0.2f, 3, 1}};
  static const GmEffectFloaterPosKey kPosition[1] = {{0, 0, 0.5f, 0.5f}};
  const float peak = FrTestStyle(icon, GM_EFFECT_STYLE_FILL) ? 1.6f : 4.0f;
  const GmEffectFloaterKey scale[3] = {{0, 0, 0.25f}, {0.2f, 3, peak}, {0.3f, 2, 1}};
  const GmEffectFloaterRec rec{picture, rect, Vec2{1, 1}, kOpacity, 2, kPosition, 1, scale, 3};
  const FrId floater = FrCreate(icon, kGmIconFloaterStyle, floaterChild, GmEffectFloaterProc,
                                reinterpret_cast<uintptr_t>(&rec), nullptr);
  if (!floater) return;
  FrSetMouseMask(floater, 0, ~0u);
  FrSetLayer(floater, layer);
}

bool GmEffectIconFloaterDone(FrId icon, int32_t floaterChild, uintptr_t p) {
  const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
  if (rec->childId != floaterChild || rec->code != GM_EFFECT_FLOATER_DONE) return false;
  // Destroying the floater frees its child id; until then GmIconAppear would refuse to play again.
  if (const FrId floater = FrGetChild(icon, floaterChild)) FrDestroy(floater);
  return true;
}

void GmEffectIconTipPlacement(FrId icon, uintptr_t flags) {
  const uint32_t f = uint32_t(flags) & 7;
  FrSetTooltipPlacement(icon, kGmIconTipFrame[f], kGmIconTipAlign[f], Vec2{0, 0});
}

// Blinking covers the last fifth of the time, held between 2 and 4 s: 10 s starts at 8, 30 s at
// 26, and 1 s at 0, blinking from the beginning.
float GmEffectBlinkStart(float remaining) { return std::max(0.0f, remaining - std::clamp(0.2f * remaining, 2.0f, 4.0f)); }

// Blinks quicken towards the end. With the end at 10, the step at 8 is 2 / 8 = 0.25 s and the one
// at 8.25 about 0.22 s. The lower bound keeps the step from shrinking to nothing.
float GmEffectBlinkStep(float end, float at) { return std::clamp((end - at) / 8, 0.0625f, 0.333f); }

uint32_t GmEffectSkillIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectSkillIcon>(msg, p1, p2);
}

uint32_t GmEffectUpkeepIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectUpkeepIcon>(msg, p1, p2);
}
