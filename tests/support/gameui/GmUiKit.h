#pragma once
// The game-UI suites' fixture: the world-state kit's core (frames started,
// the protocol rig's Send and Expect, every game event kept, the log) on a
// 1024 x 768 screen, with the game-view stand-in, the frame spy, the input driver and the windows
// seam's interims logging afresh; after each test the window classes'
// registered resets run (GmWinResetApi.h). It names no agent view: the suite links
// the recording one (AvRecorderScope) or the agent view's fixture.
//
//   class FriendsTest : public GmUiKit {};
//   TEST_F(FriendsTest, X) {
//     FrId w = view().Open(GM_CHILD_WINDOW_FIRST + 13, FriendsProc);
//     input().Click(FrButtonLeft, {100, 100});
//     EXPECT_EQ(spy().Tree(w), "...");
//   }
#include "Client/Chat/CtChatEditApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/gameui/GmInputDriver.h"
#include "support/gameui/GmUiSpy.h"
#include "support/gameui/GmViewStandIn.h"
#include "support/loopback/LoopbackScript.h"
#include "support/worldstate/WsKitCore.h"

#include <memory>

class GmUiKit : public WsKitCore {
 protected:
  void SetUp() override {
    WsKitCore::SetUp();
    // A session has started the chat edit client before any game view (the
    // HUD's chat window reads its saved texts).
    CtChatEditStart();
    // The UI contexts as a started program has them (the chat window marks
    // itself present there), the UI's stand-in neighbours fresh.
    UiNeighbourNullTestReset();
    UiContextsCreate();
    ScreenSize(1024, 768);  // one unit per pixel
    GmWindowsTestForgetLogs();
    view_ = std::make_unique<GmViewStandIn>();
    spy_.NameProc(GmViewStandIn::Proc, "GmViewStandIn");
    input_ = std::make_unique<GmInputDriver>();
  }
  void TearDown() override {
    input_.reset();
    view_.reset();
    // The window classes' process-wide state (image lists, live counts,
    // chosen pages, contexts) as a new process has it: suites run whole.
    GmWinResetAll();
    GmWindowsTestForgetLogs();
    CtChatEditStop();
    UiContextsDestroy();
    UiNeighbourNullTestReset();
    WsKitCore::TearDown();
  }
  GmViewStandIn& view() { return *view_; }
  GmInputDriver& input() { return *input_; }
  GmFrameSpy& spy() { return spy_; }

 private:
  std::unique_ptr<GmViewStandIn> view_;
  std::unique_ptr<GmInputDriver> input_;
  GmFrameSpy spy_;
};
