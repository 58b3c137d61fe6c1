// The game-UI kit on itself: a window in its seam slot under the stand-in,
// hearing a registry event and sending a request; the input driver's keys
// and buttons; the encoded-string spy.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class GmUiKitTest : public GmUiKit {};

// A window class of a test: on the commander query it answers for its owner
// and sends request 37 with the owner.
class GmUiKitProbeWindow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrListen(frameId, GameEvtGmCommanderQuery::kNumber); }
  void OnPreferredSize(uintptr_t p) override {
    *reinterpret_cast<const FrPreferredSizeRec*>(p)->answer = Vec2{120, 80};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtGmCommanderQuery::kNumber) return 0;
    auto* rec = GameEvtRecordOf<GameEvtGmCommanderQuery>(p);
    *rec->open = 1;
    ChCliSendMsg37(rec->owner);
    return 0;
  }
};

TEST_F(GmUiKitTest, AWindowInItsSlotOpensHearsAnEventAndSendsARequest) {
  const GmWindowsTable probe{.FriendsProc = UiCtlInstanceProc<GmUiKitProbeWindow>};
  GmWindowsFill(probe);
  const FrId window = view().Open(GM_CHILD_WINDOW_FIRST + 13, FriendsProc, 0, 0x20, u"Friends");
  FrSetRect(window, Vec2{100, 200}, Vec2{120, 80});
  Frame();

  uint32_t open = 0;
  GameEvtGmCommanderQueryRec query{9, &open};
  GameEvtSend<GameEvtGmCommanderQuery>(&query);
  EXPECT_EQ(open, 1u);
  Expect(37, {{1, "9"}});

  spy().NameFrame(u"GmView");
  spy().NameFrame(u"Friends");
  EXPECT_EQ(spy().Tree(view().frame()),
            "#6 \"GmView\" [GmViewStandIn] style 0x80 layer -1 shown opacity 1 at (0, 0)-(1024, 768)\n"
            "  #31 \"Friends\" [FriendsProc] style 0x20 layer 0 shown opacity 1 at (100, 200)-(220, 280)\n");
  FrShow(window, 0);
  EXPECT_EQ(spy().Line(window), "#31 \"Friends\" [FriendsProc] style 0x20 layer 0 hidden opacity 1 at (100, 200)-(220, 280)");
  FrDestroy(window);
  GmWindowsUnfill(probe);
}

// A key bound to an action reaches the frame that registered the action as
// message 30 {action, _, key flags}; its release as message 32.
TEST_F(GmUiKitTest, AKeyBoundToAnActionReachesItsHotkeyFrameWithTheKeyFlags) {
  FrAddHotkey(view().frame(), 147, FR_HOTKEY_ANY_MODS);
  input().ActionDown(147, 4);
  input().ActionUp(147, 4);
  const std::vector<GmStandInCall> down = view().CallsOf(FR_MSG_KEY_DOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].word0, 147u);
  EXPECT_EQ(down[0].word1, 4u);
  EXPECT_EQ(view().CallsOf(FR_MSG_KEY_UP).size(), 1u);
}

// Buttons by role: a right-button drag holds bit 4, a middle one bit 2, in
// every captured move the view gets.
TEST_F(GmUiKitTest, DragsArriveAsCapturedMovesWithTheButtonsHeldBit) {
  FrSetMouseMask(view().frame(), FrMaskRight | FrMaskMiddle | FrMaskLeft, 0);
  Frame();
  struct Case {
    uint32_t button, held;
  };
  for (const Case c : {Case{FrButtonRight, FrMaskRight}, Case{FrButtonMiddle, FrMaskMiddle}}) {
    SCOPED_TRACE(c.button);
    view().calls.clear();
    input().Drag(c.button, Vec2{300, 300}, Vec2{340, 280}, 2);
    const std::vector<GmStandInCall> moves = view().CallsOf(FR_MSG_MOUSE_CAPTURED_MOVE);
    ASSERT_EQ(moves.size(), 2u);
    for (const GmStandInCall& m : moves) EXPECT_EQ(m.word1, c.held);
    ASSERT_EQ(view().CallsOf(FR_MSG_MOUSE_DOWN).size(), 1u);
    EXPECT_EQ(view().CallsOf(FR_MSG_MOUSE_DOWN)[0].word0, c.button);
    EXPECT_EQ(view().CallsOf(FR_MSG_MOUSE_UP).size(), 1u);
  }
}

// The encoded-string spy reads ids, numbers, literals and nested strings.
TEST_F(GmUiKitTest, TheTextSpyPrintsIdsAndParameters) {
  EXPECT_EQ(GmTextSpy(TextFormatId(705, 1, 12, 7, u"Bob", 0)), "705{1:12,7:\"Bob\"}");
  EXPECT_EQ(GmTextSpy(TextFromId(3)), "3{}");
  EXPECT_EQ(GmTextSpy(nullptr), "(null)");
  const wchar notEncoded[] = {0x8101, 0};  // a number whose next digit is missing
  EXPECT_EQ(GmTextSpy(notEncoded), "(not encoded)");
}

// The seam recorder sees the arguments and answers as told; its slots go
// back to their interims when it ends.
TEST_F(GmUiKitTest, TheSeamRecorderKeepsTheCallsOfItsSlots) {
  {
    GmSeamRecorder seam({"GmSkUseBarSlot", "GmStartMenuDropIcon", "FriendsProc"});
    seam.Answer("GmSkUseBarSlot", 1);
    EXPECT_EQ(GmSkUseBarSlot(4, 2), 1u);
    GmStartMenuDropIcon(3, view().frame(), 117, Vec2{10, 20.5f});
    FrDestroy(view().Open(31, FriendsProc));
    EXPECT_EQ(seam.CallsOf("GmSkUseBarSlot"), std::vector<std::string>{"4, 2"});
    EXPECT_EQ(seam.CallsOf("GmStartMenuDropIcon").at(0).substr(0, 2), "3,");
    EXPECT_FALSE(seam.CallsOf("FriendsProc").empty());
  }
  EXPECT_EQ(GmWindows().GmSkUseBarSlot, GmWindowsInterims().GmSkUseBarSlot);
  EXPECT_EQ(GmSkUseBarSlot(4, 2), 0u);
}

}  // namespace
