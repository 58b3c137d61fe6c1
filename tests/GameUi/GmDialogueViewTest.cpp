// The real game view opens the NPC dialogue and the mission selection
// through their seam slots: a speaker's text opens "NPCInteract" with its
// body, the next text replaces it, an empty one closes it; the party
// window's notification opens "SelectMission" with the offered missions.
#include "Engine/Controls/CtlApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"
#include "support/gameui/GmViewKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each test pushes a game event, a server message or a child notification into a live game view,
// runs a frame, and then looks for the outcome among the view's child windows. Windows are looked
// up again by kind at every check and no id is cached, so a closed window reads as 0.
constexpr uint32_t kDlgViewNpcKind = 25, kDlgViewMissionKind = 42;

class GmDialogueViewTest : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    av_ = std::make_unique<AvRecorderScope>();
    CreateView();
    Frame();
  }
  void TearDown() override {
    // The view goes first, while the recorder and the kit it was built on still exist; TearDown
    // undoes SetUp in reverse.
    if (gameView() && FrExists(gameView())) FrDestroy(gameView());
    av_.reset();
    GmViewKit::TearDown();
  }
  void Speaks(const std::u16string& text) {
    // An empty text is sent as a null pointer, not as a pointer to an empty string; this is the
    // closing case.
    GameEvtSpeakerTextRec rec{0, 0, text.empty() ? nullptr : text.c_str()};
    GameEvtSend<GameEvtSpeakerText>(&rec);
    Frame();
  }
  FrId Window(uint32_t kind) const { return GmViewFindWindow(gameView(), kind); }
  FrId Body() const {
    const FrId window = Window(kDlgViewNpcKind);
    // A missing window must end the lookup here, since a parent of 0 means the root frame and not
    // "none".
    const FrId view = window ? FrGetChild(window, GM_NPC_CHILD_VIEW) : 0;
    return view ? CtlViewGetContent(view) : 0;
  }

 private:
  std::unique_ptr<AvRecorderScope> av_;
};

TEST_F(GmDialogueViewTest, ASpeakersTextOpensTheDialogueTheNextReplacesItAndAnEmptyOneCloses) {
  Speaks(u"\u0108\u0107Hello.\u0001");
  const FrId first = Window(kDlgViewNpcKind);
  ASSERT_TRUE(first);
  ASSERT_TRUE(Body()) << "the seam's slot built the window, not its interim";
  Send(126, {{1, "0"}, {2, "\"\\u0108\\u0107Yes\\u0001\""}, {3, "5"}, {4, "0"}});
  Frame();
  EXPECT_TRUE(FrGetChild(Body(), GM_NPC_BODY_ANSWER));
  Speaks(u"\u0108\u0107And then?\u0001");
  // Checked first, because the next line would search under the root if Body() were 0 and could
  // pass without a dialogue.
  ASSERT_TRUE(Body());
  EXPECT_FALSE(FrGetChild(Body(), GM_NPC_BODY_ANSWER)) << "a new step starts without the old answers";
  Speaks(u"");
  EXPECT_FALSE(Window(kDlgViewNpcKind));
}

TEST_F(GmDialogueViewTest, ThePartyWindowsNotificationOpensTheMissionSelection) {
  const uint32_t missions[] = {5, 7};
  const GmSelectMissionVariant variants[] = {{100, 731, 732}};
  const GmSelectMissionRec rec{missions, 2, variants, 1};
  // The notification is handed straight to the view's handler under the party window's child id,
  // so no party window has to be open.
  const FrNotifyRec note{0, int32_t(GM_CHILD_PARTY), 8, reinterpret_cast<uintptr_t>(&rec), 0, 0};
  GmViewOnChildNotify(gameView(), &note);
  Frame();
  const FrId window = Window(kDlgViewMissionKind);
  ASSERT_TRUE(window);
  const FrId list = CtlViewGetContent(FrGetChild(window, GM_SELMIS_CHILD_LIST));
  // Rows are keyed by mission id; row 0 is there besides the two offered missions.
  EXPECT_TRUE(CtlFrameListGetItem(list, 0) && CtlFrameListGetItem(list, 5) && CtlFrameListGetItem(list, 7));
  CtlSendMsg70(FrGetChild(window, GM_SELMIS_CHILD_CANCEL));
  Frame();
  EXPECT_FALSE(Window(kDlgViewMissionKind));
}

}  // namespace
