// The bundle button: a button that fades in while the player's character
// carries a bundle and asks the server to drop it when pressed. The
// client's request keeps its own guard, so a press while nothing is carried
// sends nothing.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmBundleApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Creates its button disabled and fully transparent, then lets Carry alone switch it as the
// carried value moves between zero and nonzero. OnAttach seeds that state from the character
// client, and afterwards OnControl follows the two bundle events, ignoring those of other agents.
// A press comes back through OnChildNotify, which sends the request and leaves the button as it
// is; the fade out waits for the dropped event.
constexpr uint32_t kGmBundleButtonStyle = 0x20380, kGmBundleTextDrop = 762, kGmBundleNotifyPressed = 6;

class GmBundleObj : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const FrId button = FrCreate(frameId, kGmBundleButtonStyle, GM_BUNDLE_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextFromId(kGmBundleTextDrop));
    FrEnable(button, 0);
    FrSetOpacity(button, 0);
    const uint32_t player = ChCliGetPlayerChar();
    // Asked once here because a bundle taken before this frame listened brings no event. The
    // button must already exist, since Carry looks it up by child id.
    Carry(player ? ChCliGetCarriedBundle(player) : 0);
    FrListen(frameId, GameEvtCharBundleTaken::kNumber);
    FrListen(frameId, GameEvtCharBundleDropped::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->childId == GM_BUNDLE_CHILD_BUTTON && n->code == kGmBundleNotifyPressed) ChCliSendMsg52();
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const FrId button = FrGetChild(frameId, GM_BUNDLE_CHILD_BUTTON);
    const Vec2 size = button ? FrGetPreferredSize(button, Vec2{0, 0}) : Vec2{0, 0};
    *rec->answer = Vec2{std::max(rec->availWidth, size.x), size.y};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtCharBundleTaken::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtCharBundleTaken>(p);
      // The test for a nonzero agent keeps an event without an agent from matching while there is
      // no player character.
      if (rec && rec->agent && rec->agent == ChCliGetPlayerChar()) Carry(rec->value);
    } else if (message == GameEvtCharBundleDropped::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtCharBundleDropped>(p);
      if (rec && rec->agent && rec->agent == ChCliGetPlayerChar()) Carry(0);
    }
    return 0;
  }

 private:
  // Acts on changes between zero and nonzero only: 0 to 5 enables and fades in, 5 to 7 just stores
  // the value, 7 to 0 disables at once and fades out. A repeated event therefore does not restart
  // a fade, and the button is already disabled while it fades out.
  void Carry(uint32_t value) {
    const FrId button = FrGetChild(frameId, GM_BUNDLE_CHILD_BUTTON);
    if (!carried_ && value) {
      FrEnable(button, 1);
      FrFadeTo(button, 0, 0, 1, GM_BUNDLE_FADE_SECONDS);
    } else if (carried_ && !value) {
      FrEnable(button, 0);
      FrFadeTo(button, 0, 1, 0, GM_BUNDLE_FADE_SECONDS);
    }
    carried_ = value;
  }

  uint32_t carried_ = 0;
};

const bool s_gmBundleFilled = (GmWindowsFill({.GmBundleProc = GmBundleProcOwn}), true);

}  // namespace

uint32_t GmBundleProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmBundleObj>(msg, p1, p2);
}
