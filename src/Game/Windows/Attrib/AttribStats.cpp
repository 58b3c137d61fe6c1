// The attributes window's experience bar: the player's experience within its
// level as a bar, with two character statistics below it.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Draws the player's experience as a bar measured within the current level and places two
// statistics beneath it. The raw experience word is unpacked into the level's start and end, and
// AttribXpBarOf turns the three numbers into the bar's range, its fill and the amount still to go.
// The bar uses the first two and the tooltip the last, so both follow the same clamping. An
// experience counter event refreshes the bar and counts as affecting the tooltip.
constexpr uint32_t kAttribStatsPartStyle = 0x300;
constexpr uint32_t kAttribStatsBarMouse = 17, kAttribStatsBarType = 4;
constexpr uint32_t kAttribStatsTipFrame = 8, kAttribStatsTipAnchor = 1;
constexpr uint32_t kAttribStatsLevelFrom = 19;
constexpr uint32_t kAttribStatsTop = 0xFFFFFFFFu;
// These are objects with static storage because OnAttach passes their addresses to the statistic
// controls as creation data.
constexpr uint32_t kAttribStatLevel = ATTRIB_STATS_COUNTER_LEVEL, kAttribStatOther = ATTRIB_STATS_COUNTER_OTHER;

// The player's experience bar from the character client; one log line for a
// value the level table does not hold.
AttribXpBar AttribXpNow() {
  const uint32_t x = ChCliGetCharWord(ATTRIB_STATS_COUNTER_XP);
  uint32_t start = 0, end = 0;
  ChCliUnpackCharWord(x, &start, &end);
  const AttribXpBar bar = AttribXpBarOf(x, start, end);
  if (bar.clamped) LogMsg(2, "AttribStats: experience %u outside its level's range %u-%u, shown clamped", x, start, end);
  return bar;
}

class AttribXpTipSource : public UiTipSource {
 public:
  const wchar* GetText() override { return AttribXpTipText(); }
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    return msg->message == GameEvtCharCounterChanged::kNumber &&
           GameEvtValueOf<GameEvtCharCounterChanged>(p1) == ATTRIB_STATS_COUNTER_XP;
  }
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(GameEvtCharCounterChanged::kNumber); }
};

UiTipSource* AttribXpMakeTip(const UiTipProvider*) { return new AttribXpTipSource; }

class AttribStats : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId bar = FrCreate(frameId, kAttribStatsPartStyle, ATTRIB_STATS_CHILD_BAR, UiCtlValueBarProc, 0, nullptr);
    FrSetMouseMask(bar, kAttribStatsBarMouse, 0);
    CtlSendMsg(bar, 84, kAttribStatsBarType);
    const UiTipProvider tip{AttribXpMakeTip, 0};
    FrSetTooltip(bar, 0, UiTipDynamicProc, &tip, sizeof tip);
    FrSetTooltipPlacement(bar, kAttribStatsTipFrame, kAttribStatsTipAnchor, Vec2{0, 0});
    FrCreate(frameId, kAttribStatsPartStyle, ATTRIB_STATS_CHILD_LEVEL, GmCharStatProc,
             reinterpret_cast<uintptr_t>(&kAttribStatLevel), nullptr);
    FrCreate(frameId, kAttribStatsPartStyle, ATTRIB_STATS_CHILD_OTHER, GmCharStatProc,
             reinterpret_cast<uintptr_t>(&kAttribStatOther), nullptr);
    Refresh();
    FrListen(frameId, GameEvtCharCounterChanged::kNumber);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // One rectangle is passed by address to the three placements in turn, so their order counts.
    // OnPreferredSize uses the same order and flags, and the two have to change together.
    FrRect r{0, 0, size[0], size[1]};
    if (const FrId bar = Kid(ATTRIB_STATS_CHILD_BAR)) FrPlaceInRect(bar, 0x121, &r, nullptr);
    if (const FrId level = Kid(ATTRIB_STATS_CHILD_LEVEL)) FrPlaceInRect(level, 0x85, &r, nullptr);
    if (const FrId other = Kid(ATTRIB_STATS_CHILD_OTHER)) FrPlaceInRect(other, 0x89, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float w = rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED;
    const float h = rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED;
    FrRect r{0, 0, w, h};
    // The bar and the statistics are measured into separate sizes because the answer stacks them:
    // a bar of 200 by 20 over statistics of 90 by 16 gives 200 by 36, the width coming from the
    // bar alone.
    Vec2 bar{0, 0}, stats{0, 0};
    if (const FrId b = Kid(ATTRIB_STATS_CHILD_BAR)) FrMeasureInRect(b, 0x121, &r, &bar, nullptr);
    if (const FrId level = Kid(ATTRIB_STATS_CHILD_LEVEL)) FrMeasureInRect(level, 0x85, &r, &stats, nullptr);
    if (const FrId other = Kid(ATTRIB_STATS_CHILD_OTHER)) FrMeasureInRect(other, 0x89, &r, &stats, nullptr);
    *rec->answer = Vec2{bar.x, bar.y + stats.y};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtCharCounterChanged::kNumber &&
        GameEvtValueOf<GameEvtCharCounterChanged>(p) == ATTRIB_STATS_COUNTER_XP)
      Refresh();
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  void Refresh() {
    const FrId bar = Kid(ATTRIB_STATS_CHILD_BAR);
    if (!bar) return;
    const AttribXpBar shown = AttribXpNow();
    // The range goes first, so the new value is not set against the previous level's range.
    CtlSendMsg(bar, 74, shown.maximum);
    CtlSendMsg(bar, 72, shown.value);
    // The label shows the raw experience, so it can differ from the fill when the bar is clamped.
    CtlSendMsg(bar, 76, reinterpret_cast<uintptr_t>(
                            TextFormatId(ATTRIB_TEXT_XP_LABEL, 1, ChCliGetCharWord(ATTRIB_STATS_COUNTER_XP), 0)));
  }
};

}  // namespace

AttribXpBar AttribXpBarOf(uint32_t x, uint32_t start, uint32_t end) {
  // The last level first: it has no end to measure against.
  if (end == kAttribStatsTop) return {1, 1, 0, false};
  // This has to precede the clamp, since std::clamp is undefined for a low bound above the high
  // one, and the subtraction would wrap round.
  if (end < start) return {0, 0, 0, true};
  // For a level from 2000 to 5000, experience 2500 gives a range of 3000, a fill of 500 and 2500
  // to go. Experience 1500 is shown as 2000: fill 0, 3000 to go and clamped set.
  const uint32_t shown = std::clamp(x, start, end);
  return {end - start, shown - start, end - shown, shown != x};
}

const wchar* AttribXpTipText() {
  const uint32_t x = ChCliGetCharWord(ATTRIB_STATS_COUNTER_XP);
  uint32_t start = 0, end = 0;
  ChCliUnpackCharWord(x, &start, &end);
  // The comparison is strict: 19 still gets the ordinary text and 20 the other one.
  const uint32_t text = ChCliGetCharWord(ATTRIB_STATS_COUNTER_LEVEL) > kAttribStatsLevelFrom ? ATTRIB_TEXT_XP_TIP_HIGH
                                                                                            : ATTRIB_TEXT_XP_TIP;
  return TextFormatId(text, 1, AttribXpBarOf(x, start, end).toGo, 0);
}

uint32_t AttribStatsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribStats>(msg, p1, p2);
}
