#pragma once
// The game-UI suites' fixture: the world-state kit's core (frames started,
// the protocol rig's Send and Expect, every game event kept, the log) on a
// 1024 x 768 screen, with the game-view stand-in, the frame spy, the input driver and the windows
// seam's interims logging afresh; after each test the window classes'
// registered resets run (GmWinResetApi.h). It names no agent view: the suite links
// the recording one (AvRecorderScope) or the agent view's fixture.
// It loads no string files: every text, a literal one too, decodes empty and
// lays out 0 wide and 0 high (the built-in font measures what it is given). A
// suite whose layouts follow their texts loads strings (GmContentStrings.h,
// or GmUiStrings.h for chosen ids).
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
#include <string>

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

  // The keys of `action`: none, then the physical key `key` when not 0
  // (the key map's broadcast 63 follows).
  static void BindKey(uint32_t action, uint32_t key) {
    uint32_t map[FR_KEY_COUNT];
    FrGetKeyMap(FR_KEY_COUNT, map);
    for (uint32_t& logical : map)
      if (logical == action) logical = 0;
    if (key) map[key] = action;
    FrSetKeyMap(FR_KEY_COUNT, map);
  }
  // A frame's title and its key as encoded strings ("" for none, or for an
  // empty one, which shows nothing).
  static std::string Title(FrId frame) {
    const wchar* t = FrGetTitleSource(frame, 0);
    return t && *t ? GmTextSpy(t) : "";
  }
  static std::string TitleKey(FrId frame) {
    const wchar* t = FrGetTitleSource(frame, 1);
    return t && *t ? GmTextSpy(t) : "";
  }

 private:
  std::unique_ptr<GmViewStandIn> view_;
  std::unique_ptr<GmInputDriver> input_;
  GmFrameSpy spy_;
};
