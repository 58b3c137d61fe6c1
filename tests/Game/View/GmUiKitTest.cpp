// The game-UI kit on itself: a window in its seam slot under the stand-in,
// hearing a registry event and sending a request; the seam's recorder.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/gameui/GmSeamFree.h"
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
  const GmSeamFree free(&GmWindowsTable::FeatBoardProc);
  const GmWindowsTable probe{.FeatBoardProc = UiCtlInstanceProc<GmUiKitProbeWindow>};
  GmWindowsFill(probe);
  const FrId window = view().Open(GM_CHILD_WINDOW_FIRST + 12, FeatBoardProc, 0, 0x20, u"FeatBoard");
  FrSetRect(window, Vec2{100, 200}, Vec2{120, 80});
  Frame();

  uint32_t open = 0;
  GameEvtGmCommanderQueryRec query{9, &open};
  GameEvtSend<GameEvtGmCommanderQuery>(&query);
  EXPECT_EQ(open, 1u);
  Expect(37, {{1, "9"}});

  spy().NameFrame(u"GmView");
  spy().NameFrame(u"FeatBoard");
  EXPECT_EQ(spy().Tree(view().frame()),
            "#6 \"GmView\" [GmViewStandIn] style 0x80 layer -1 shown opacity 1 at (0, 0)-(1024, 768)\n"
            "  #30 \"FeatBoard\" [FeatBoardProc] style 0x20 layer 0 shown opacity 1 at (100, 200)-(220, 280)\n");
  FrShow(window, 0);
  EXPECT_EQ(spy().Line(window), "#30 \"FeatBoard\" [FeatBoardProc] style 0x20 layer 0 hidden opacity 1 at (100, 200)-(220, 280)");
  FrDestroy(window);
  GmWindowsUnfill(probe);
}

// The seam recorder sees the arguments and answers as told; its slots go
// back to what they held when it ends (a library's function or the interim).
TEST_F(GmUiKitTest, TheSeamRecorderKeepsTheCallsOfItsSlots) {
  const auto useBefore = GmWindows().GmSkUseBarSlot;
  const auto featBefore = GmWindows().FeatBoardProc;
  {
    GmSeamRecorder seam({"GmSkUseBarSlot", "GmStartMenuDropIcon", "FeatBoardProc"});
    seam.Answer("GmSkUseBarSlot", 1);
    EXPECT_EQ(GmSkUseBarSlot(4, 2), 1u);
    GmStartMenuDropIcon(3, view().frame(), 117, Vec2{10, 20.5f});
    FrDestroy(view().Open(30, FeatBoardProc));
    EXPECT_EQ(seam.CallsOf("GmSkUseBarSlot"), std::vector<std::string>{"4, 2"});
    EXPECT_EQ(seam.CallsOf("GmStartMenuDropIcon").at(0).substr(0, 2), "3,");
    EXPECT_FALSE(seam.CallsOf("FeatBoardProc").empty());
  }
  EXPECT_EQ(GmWindows().GmSkUseBarSlot, useBefore);
  EXPECT_EQ(GmWindows().FeatBoardProc, featBefore);
}

}  // namespace
