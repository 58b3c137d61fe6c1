// The road kit for tests that play into the map: the program's process-wide
// game state a run starts with and leaves behind, set before each test and
// restored after it, so that a road test's run changes no later test's
// pictures (the camera module keeps its zoom, turns and flags across views,
// as the program does within a run; the agent view keeps the shadow mode the
// UI's start or a cinematic set).
#pragma once

#include "AgentView/AvApi.h"
#include "AgentView/AvShadowInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

class GmRoadKit : public UiRoadKit {
 protected:
  void SetUp() override {
    RestartCamera();
    shadowMode_ = AvGetShadowMode(0);
    AvSetShadowMode(0, AV_SHADOW_START_MODE);
  }
  void TearDown() override {
    UiRoadKit::TearDown();
    RestartCamera();
    AvSetShadowMode(0, shadowMode_);
  }
  static void RestartCamera() {
    GmCamReset();
    GmCamModuleRestart();
  }
  // Begins the run with the game server playing the run account's script
  // `script` (a file of tests/support/loopback/scripts) and answering the
  // walk, drawn on the GL chain at `width` x `height`, the server in
  // lockstep with the context. Skips the test without a GL context: the
  // caller returns when IsSkipped().
  void BeginOnScript(const char* script, uint32_t width, uint32_t height) {
    const std::string path = std::string("tests/support/loopback/scripts/") + script;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << path;
    WalkOnGameServer();
    DrawOnGlChain(width, height);
    EditGameScript([text](std::string& edited) { edited = text; });
    Begin({});
    if (!Drawing()) GTEST_SKIP() << "no GL context";
    LockstepGameServer();
  }
  // BeginOnScript, then signed in with the kit's account and Hero played into
  // the map, then `seconds` of the script's timed blocks.
  void PlayOnScript(const char* script, uint32_t width, uint32_t height, uint32_t seconds) {
    ASSERT_NO_FATAL_FAILURE(BeginOnScript(script, width, height));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(SignInAndPlay());
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_GAME)) << "no game view";
    ASSERT_TRUE(StepUntil([] { return GmViewGetFrame() != 0; }));
    Steps(seconds * 50);
  }
  // Each window the start menu lists, opened for five steps, `inside` run in
  // the context while it is open (null: nothing), then closed.
  void EachListedWindow(const std::function<void(uint32_t kind)>& inside) {
    for (uint32_t kind = 0; kind < GM_CHILD_WINDOW_KINDS; ++kind) {
      bool listed = false;
      InContext([&] { listed = GmViewWindowRow(kind).entry != GM_START_MENU_ENTRY_NONE; });
      if (!listed) continue;
      InContext([&] { GmViewOpenWindow(GmViewGetFrame(), kind, 1, 0); });
      Steps(5);
      InContext([&] {
        if (inside) inside(kind);
        GmViewOpenWindow(GmViewGetFrame(), kind, 0, 0);
      });
    }
  }
  // Signs in with the kit's account and clicks Play once the cards are in
  // and the button takes a click (the screen waits, disabled, while its
  // requests are answered) with `name` among the cards.
  void SignInAndPlay(const char16_t* name = u"Hero") {
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
    ASSERT_EQ(SignIn(kUiLoopbackKitAddress), 1u);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    ASSERT_NO_FATAL_FAILURE(Play(name));
  }
  // On the character select: Play clicked once it takes a click with `name`
  // among the cards.
  void Play(const char16_t* name = u"Hero") {
    FrId play = 0;
    ASSERT_TRUE(StepUntil([&] {
      play = FrGetChild(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_PLAY);
      const UiChSelector* selector = UiChSelectorOf(UiKitFind("Root/Game/5/1/21"));
      if (!play || !FrIsEnabled(play) || !selector) return false;
      for (const UiChSelectorEntry* e : selector->entries)
        if (e && e->entry.name == std::u16string(name)) return true;
      return false;
    }));
    ASSERT_EQ(UiRoadKit::Click(play), 1u);
  }

 private:
  uint32_t shadowMode_ = 0;
};
