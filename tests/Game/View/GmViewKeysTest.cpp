// The game view's keys through the real view and the default key map: the
// movement keys walk the player's character, the checks before the action
// table, and the hotkeys registered again.
#include "Client/Event/GameEventApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKeysKit.h"

#include <gtest/gtest.h>

namespace {

using GmViewKeysTest = GmViewKeysKit;

// The keys of the default key map reach movement input through the view and
// the view's tick moves the character; letting go stops it.
TEST_F(GmViewKeysTest, TheDefaultMovementKeysWalkThePlayer) {
  struct Case {
    const char* name;
    uint32_t key;
    std::string line;  // the line that says what the character does
  };
  const Case cases[] = {
      {"W", kGmWalkKeyW, "move (0.00,1.00) f1 d768 s0 a1"},
      {"up arrow", OS_KEY_UP, "move (0.00,1.00) f1 d768 s0 a1"},
      {"S", kGmWalkKeyS, "move (0.00,-1.00) f-1 d768 s0 a1"},
      {"down arrow", OS_KEY_DOWN, "move (0.00,-1.00) f-1 d768 s0 a1"},
      {"A", OS_KEY_A, "turn 1.000"},
      {"left arrow", OS_KEY_LEFT, "turn 1.000"},
      {"D", kGmWalkKeyD, "turn -1.000"},
      {"right arrow", OS_KEY_RIGHT, "turn -1.000"},
      {"Q", kGmWalkKeyQ, "move (-1.00,0.00) f0 d768 s-1 a1"},
      {"E", kGmWalkKeyE, "move (1.00,0.00) f0 d768 s1 a1"},
  };
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Down(c.key);
    const GmWalkLines pressed = TickLines();
    EXPECT_NE(std::find(pressed.begin(), pressed.end(), c.line), pressed.end()) << ::testing::PrintToString(pressed);
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.back(), "cam 4=1");
    Up(c.key);
    const GmWalkLines released = TickLines();
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.back(), "cam 4=0");
    TickLines();
  }
}

// Walking by key closes both NPC dialogue windows; other windows stay.
TEST_F(GmViewKeysTest, WalkingByKeyClosesTheNpcWindows) {
  CreateView();
  // The dialogue opens with the speaker's text the view hands it.
  GameEvtSpeakerTextRec speaker{1, 0, u"\u0108\u0107Hello.\u0001"};
  GmViewOpenWindow(gameView(), 25, 1, reinterpret_cast<uintptr_t>(&speaker));
  for (uint32_t kind : {55u, 17u}) GmViewOpenWindow(gameView(), kind, 1, 0);
  Down(kGmWalkKeyW);
  EXPECT_FALSE(Open(25));
  EXPECT_FALSE(Open(55));
  EXPECT_TRUE(Open(17));
}

// Observing, in free camera or in a cinematic the movement keys move nothing.
TEST_F(GmViewKeysTest, MovementKeysAreIdleWhileObservingInFreeCameraOrACinematic) {
  struct Case {
    const char* name;
    bool observing, freeCamera, cinematic;
    size_t moves;
  };
  for (const Case& c : {Case{"player", false, false, false, 1}, Case{"observing", true, false, false, 0},
                        Case{"free camera", false, true, false, 0}, Case{"cinematic", false, false, true, 0}}) {
    SCOPED_TRACE(c.name);
    Observing(c.observing);
    CreateView();
    GmCamSetRequest(GM_CAM_REQ_FREE, c.freeCamera ? 1 : 0);
    world().cinematic = c.cinematic;
    TickLines();
    Down(kGmWalkKeyW);
    const GmWalkLines lines = TickLines();
    EXPECT_EQ(size_t(std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("move", 0) == 0; })),
              c.moves);
    Up(kGmWalkKeyW);
    FrDestroy(gameView());
    GmCamSetRequest(GM_CAM_REQ_FREE, 0);
    world().cinematic = false;
    Observing(false);
  }
}

// The checks before the table: a cinematic, a start-menu key whose entries
// are all unusable, and the fully shown world map ignore the action.
TEST_F(GmViewKeysTest, TheChecksBeforeTheTableStopTheAction) {
  CreateView();
  world().cinematic = true;
  input().Action(139);
  EXPECT_FALSE(Open(17)) << "cinematic";
  world().cinematic = false;
  {
    GmSeamRecorder seam({"GmStartMenuFindEntryByAction", "GmStartMenuEntryUsable"});
    seam.Answer("GmStartMenuFindEntryByAction", 7);
    seam.Answer("GmStartMenuEntryUsable", 0);
    input().Action(139);
    EXPECT_FALSE(Open(17)) << "the inventory's entry unusable";
    seam.Answer("GmStartMenuEntryUsable", 1);
    input().Action(139);
    EXPECT_TRUE(Open(17)) << "the inventory's entry usable";
  }
  const FrId overlay = FrCreate(gameView(), 0, int32_t(GM_CHILD_WORLD_MAP), GmMapWorldProc, 0, nullptr);
  FrSetAppValue(overlay, GM_WORLD_MAP_SHOWN);
  input().Action(139);
  EXPECT_TRUE(Open(17)) << "the world map is fully shown";
  input().Action(140);
  EXPECT_EQ(FrGetAppValue(overlay), uint32_t(GM_WORLD_MAP_FADING_OUT)) << "action 140 still works";
}

// The map client's hotkey event registers the keys again (they still
// walk), places the missing start-menu icons and, outside developer mode,
// ends examining.
TEST_F(GmViewKeysTest, TheHotkeyEventRegistersTheKeysAgain) {
  for (const bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer mode" : "player");
    GmSeamRecorder seam({"GmStartMenuEntryShown", "GmStartMenuIconShown", "GmStartMenuPlaceIcon"});
    seam.Answer("GmStartMenuEntryShown", 1);
    seam.Answer("GmStartMenuIconShown", 1);
    MsCliContext* ms = MsCliGetContext();
    ms->instanceFlags &= ~MS_CLI_FLAG_PATH_2;
    if (developer) ms->instanceFlags |= MS_CLI_FLAG_PATH_2;
    CreateView();
    GmViewMutableState().flags |= GM_VIEW_EXAMINE;
    TickLines();  // the first tick sends the stop the last view left unsent
    seam.calls.clear();
    GameEvtSend<GameEvtMissionPathFlags>();
    EXPECT_EQ(seam.CallsOf("GmStartMenuPlaceIcon").size(), size_t(GM_CHILD_START_ICON_ENTRIES));
    EXPECT_EQ((GmViewGetState().flags & GM_VIEW_EXAMINE) != 0, developer);
    Down(kGmWalkKeyW);
    const GmWalkLines lines = TickLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "move (0.00,1.00) f1 d768 s0 a1"), lines.end());
    Up(kGmWalkKeyW);
    FrDestroy(gameView());
    ms->instanceFlags &= ~MS_CLI_FLAG_PATH_2;
  }
}

// Mouse look (message 16): the rotation reaches the camera, and the
// steering vector the movement input, which holds camera request 3 while it
// steers and lets it go at (0, 0).
TEST_F(GmViewKeysTest, MouseLookSteersThePlayerAndTurnsTheCamera) {
  CreateView();
  TickLines();
  input().Steer(gameView(), Vec2{0, 1}, Vec2{0.5f, -0.25f});
  EXPECT_EQ(GmCamGet()->rotationVelocity.x, 0.5f);
  EXPECT_EQ(GmCamGet()->rotationVelocity.y, -0.25f);
  GmWalkLines lines = TickLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cam 3=1"), lines.end()) << ::testing::PrintToString(lines);
  input().Steer(gameView(), Vec2{0, 0}, Vec2{0, 0});
  lines = TickLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cam 3=0"), lines.end()) << ::testing::PrintToString(lines);
}

}  // namespace
