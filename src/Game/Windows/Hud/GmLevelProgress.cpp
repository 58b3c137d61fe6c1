// The level progress window: the experience the player's character has made
// within its level as a bar, the level as the bar's text, and the level-up
// button while the preference that offers it is on.
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"

#include <algorithm>

// Turns the player's experience and its level's bounds into a value and range for a child bar, and
// keeps a child button in step with a preference. Attaching makes the bar, then Refresh fills it;
// counter messages refresh it later. Level and attribute-point events do not touch the button:
// they write the preference, and the message about its change reaches Button, which makes or
// destroys it. OnPlaced works out which side of the parent the window is on, and OnLayout uses
// that to put the button outside the window's own rectangle.
GmLevelBar GmLevelBarOf(uint32_t xp, uint32_t lower, uint32_t upper) {
  if (upper == GM_LEVEL_TOP) return {1, 1};
  // Reversed bounds end here with an empty bar, because std::clamp needs lower <= upper and the
  // unsigned subtraction below would wrap.
  if (upper < lower) return {0, 0};
  // With bounds 2000 and 4000, an experience of 2500 gives 500 of 2000, and 1500 is raised to 2000
  // and gives 0.
  xp = std::clamp(xp, lower, upper);
  return {xp - lower, upper - lower};
}

// The longer side is kept and the thickness is 8% of it, held to the space across but at least 4:
// 400 x 100 gives 400 x 32, 400 x 2 gives 400 x 4. A square counts as horizontal.
Vec2 GmLevelPreferredSize(float w, float h) {
  if (h > w) return {std::max(4.0f, std::min(0.08f * h, w)), h};
  return {w, std::max(4.0f, std::min(0.08f * w, h))};
}

namespace {

constexpr uint32_t kGmLevelBarStyle = 0x10080, kGmLevelButtonStyle = 0x20120;
constexpr uint32_t kGmLevelBarMouse = 17, kGmLevelBarType = 4;
constexpr uint32_t kGmLevelCounterPlain = 0, kGmLevelCounterLevel = 9;
constexpr uint32_t kGmLevelNotifyButton = 6;

class GmLevelProgress : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (uint32_t e : {GameEvtCharAttribPoints::kNumber, GameEvtCharCounterChanged::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frameId, e);
    const FrId bar = FrCreate(frameId, kGmLevelBarStyle, GM_LEVEL_CHILD_BAR, UiCtlProgressStatusProc, 0, nullptr);
    FrSetMouseMask(bar, kGmLevelBarMouse, 0);
    CtlSendMsg(bar, 84, kGmLevelBarType);
    // Refresh looks the bar up by its child id and does nothing without it, so it has to follow
    // the creation above.
    Refresh(true);
    Button(GmMissionPeersGet().PrefBool(GM_LEVEL_PREF_BUTTON) != 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    GmMissionPeers& peers = GmMissionPeersGet();
    if (rec->childId == GM_LEVEL_CHILD_BUTTON && rec->code == kGmLevelNotifyButton) {
      FrNotifyParent(frameId, kGmLevelNotifyButton, 0, 0);
      // The button is not destroyed inside its own notification; it goes when the preference's
      // change message calls Button(false).
      peers.SetPrefBool(GM_LEVEL_PREF_BUTTON, 0);
      return;
    }
    if (rec->childId != GM_LEVEL_CHILD_BAR || rec->code != FR_NOTIFY_MOUSE_DOWN) return;
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(rec->p1);
    if (!mouse || mouse->value != FrButtonLeft) return;
    const uint32_t player = peers.PlayerAgent();
    if (player && peers.HasView(player)) peers.TargetSet(player);
    if (peers.AnnounceKeyHeld()) peers.HudPing(GM_LEVEL_PING_KIND, player);
  }

  void OnPlaced(uintptr_t p) override {
    const auto* placed = reinterpret_cast<const float*>(p);
    const bool vertical = placed[2] < placed[3];
    // With y up, this is true when the window's centre lies below the parent's middle, so that
    // OnLayout puts the button above the bar.
    const bool upper = placed[5] / 2 > placed[1] + placed[3] / 2;
    const bool right = !(placed[4] / 2 >= placed[0] + placed[2] / 2);
    if (vertical == vertical_ && upper == upper_ && right == right_) return;
    vertical_ = vertical, upper_ = upper, right_ = right;
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    if (const FrId bar = FrGetChild(frameId, GM_LEVEL_CHILD_BAR)) FrSetRect(bar, Vec2{0, 0}, Vec2{w, h});
    const FrId button = FrGetChild(frameId, GM_LEVEL_CHILD_BUTTON);
    if (!button) return;
    Vec2 b = FrGetPreferredSize(button, Vec2{0, 0});
    // A horizontal bar stretches a narrower button to its own width. A wider one keeps its size:
    // on the right half, w = 100 and a button of 140 give x = -40, so the right edges meet.
    if (!vertical_ && b.x <= w) b.x = w;
    const float x = vertical_ ? (w - b.x) / 2 : right_ ? w - b.x : 0;
    const float y = upper_ ? h + 1 : -b.y - 1;
    FrSetRect(button, Vec2{x, y}, b);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = GmLevelPreferredSize(rec->availWidth, rec->availHeight);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    GmMissionPeers& peers = GmMissionPeersGet();
    switch (message) {
      case GameEvtCharCounterChanged::kNumber: {
        const uint32_t counter = GameEvtValueOf<GameEvtCharCounterChanged>(p1);
        if (counter == kGmLevelCounterPlain) Refresh(false);
        if (counter != kGmLevelCounterLevel) return 0;
        Refresh(true);
        peers.SetPrefBool(GM_LEVEL_PREF_BUTTON, 1);
        return 0;
      }
      case GameEvtCharAttribPoints::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharAttribPoints>(p1);
        if (rec && rec->value == 0) peers.SetPrefBool(GM_LEVEL_PREF_BUTTON, 0);
        return 0;
      }
      case PR_MSG_BOOL_CHANGED:
        if (uint32_t(p1) == GM_LEVEL_PREF_BUTTON) Button(p2 != 0);
        return 0;
      default: return 0;
    }
  }

 private:
  void Refresh(bool withText) {
    const FrId bar = FrGetChild(frameId, GM_LEVEL_CHILD_BAR);
    if (!bar) return;
    GmMissionPeers& peers = GmMissionPeersGet();
    const uint32_t xp = peers.CharWord(GM_LEVEL_WORD_XP);
    uint32_t lower = 0, upper = 0;
    peers.LevelBounds(xp, &lower, &upper);
    // The server's experience may lie outside what the level table says.
    if (upper != GM_LEVEL_TOP && (xp < lower || xp > upper) && !clampLogged_) {
      clampLogged_ = true;
      LogMsg(2, "GmLevelProgress: experience %u outside its level's bounds %u-%u, shown clamped", xp, lower, upper);
    }
    const GmLevelBar shown = GmLevelBarOf(xp, lower, upper);
    CtlSendMsg(bar, 74, shown.range);
    CtlSendMsg(bar, 72, shown.value);
    // Experience gained within a level leaves the level's text as it is, so only attaching and a
    // level change format it.
    if (withText)
      CtlSendMsg(bar, 76, reinterpret_cast<uintptr_t>(TextFormatId(GM_LEVEL_TEXT, 1, peers.CharWord(GM_LEVEL_WORD_LEVEL), 0)));
  }

  void Button(bool on) {
    const FrId button = FrGetChild(frameId, GM_LEVEL_CHILD_BUTTON);
    // The child itself is the record of the button's state, so a repeated message neither makes a
    // second button nor asks for a layout.
    if (on == (button != 0)) return;
    if (button) {
      FrDestroy(button);
    } else {
      const FrId made = FrCreate(frameId, kGmLevelButtonStyle, GM_LEVEL_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
      CtlBtnSetText(made, TextFromId(GM_LEVEL_BUTTON_TEXT));
    }
    FrRequestLayout(frameId);
  }

  bool vertical_ = false, upper_ = false, right_ = false;
  bool clampLogged_ = false;
};

}  // namespace

uint32_t GmLevelProgressProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmLevelProgress>(msg, p1, p2);
}
