// The game view frame: creation and its HUD, the per-frame update and draw,
// the camera projection, the cursor, resize and teardown.
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/LdApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/Controls/UiCtlDistrictApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmUiSpy.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Fixture for the view's own frame. The kit's world() holds scripted answers and keeps a line for
// each engine call, so a test sets its fields, runs a frame or calls one view function, and then
// compares the lines. The helpers here list the view's children and compare transforms.
class GmViewTest : public GmViewKit {
 protected:
  // Names for the spy: every HUD frame name and the shell's procedures.
  void NameHud() {
    // Names only matter for the spy's printed lines: a frame or procedure it has no name for
    // prints as "?", as the trade button's first two procedures do in the creation test.
    for (const char16_t* name :
         {u"GmView", u"NpcDialogue1", u"NpcDialogue2", u"Bundle", u"Compass", u"Effects", u"Hint", u"LevelProgress",
          u"MissionProgress", u"SkillBar", u"SkillWarmup", u"SkillUpkeep", u"StatEnergy", u"StatHealth", u"BtnTrade",
          u"WeaponBar", u"Blurb", u"Chat", u"DamageMonitor", u"District", u"DnStat", u"StClock", u"MissionStatus",
          u"NotifyText", u"Perf", u"SkillMonitor", u"StartMenuBar", u"Target", u"ObserveAuto",
          u"ObservedPartiesHud"})
      spy().NameFrame(name);
    spy().NameProc(GmViewProcOwn, "GmView");
    spy().NameProc(UiFrameQueueProc, "Queue");
    spy().NameProc(UiPlacementContainerProc, "Placement");
    spy().NameProc(CompassProc, "Compass");
    spy().NameProc(LdClockProc, "Clock");
    spy().NameProc(LdStatusIndicatorProc, "Status");
    spy().NameProc(CtlBtnProc, "Button");
  }
  // The view's children, one "id name" line each, in creation order.
  std::string Children() {
    // The names must be registered before the walk below, because the spy looks them up when it
    // prints each line.
    NameHud();
    std::string out;
    // Relation 1 fetches the first child of the view and relation 5 the one after the child just
    // listed; a zero id ends the walk.
    for (FrId c = FrGetRelative(gameView(), 1, 0); c; c = FrGetRelative(gameView(), 5, c)) {
      const std::string line = spy().Line(c);
      // Everything from " at (" on is cut off, so the listing does not depend on layout positions.
      // A line without that text is kept whole, since find then returns npos.
      out += line.substr(0, line.find(" at (")) + "\n";
    }
    return out;
  }
  // Transform slot 1 holds the view and slot 0 the projection. The matrix is returned by value, so
  // a result kept by a test does not change when the slot is written again.
  static GrMatrix ViewMatrix() { return *GrTransGetTop(1); }
  // This compares bytes, with no tolerance, so it suits matrices produced by the same calculation
  // but not ones that are merely nearly equal.
  static bool SameMatrix(const GrMatrix& a, const GrMatrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  // This only scripts the camera's answer; the view picks it up at the next Frame(). The answer
  // outlives the view, so a test that makes a second view without a camera must clear hasView
  // itself.
  void GiveView(Vec3 eye, Vec3 target, float fov = 1.2f) {
    world().hasView = true;
    world().eye = eye, world().target = target, world().fov = fov;
  }
};

// A map of the constant tables whose record answers `pick`.
uint32_t GmViewTestFindMap(const std::function<bool(const ConstMissionRec&)>& pick) {
  // The lowest matching map id wins and ids without a record are skipped. MS_CLI_MAP_NONE is both
  // the end of the scan and the answer when nothing matches, so callers must check for it.
  for (uint32_t map = 0; map < MS_CLI_MAP_NONE; ++map)
    if (const ConstMissionRec* m = ConstGetMission(map); m && pick(*m)) return map;
  return MS_CLI_MAP_NONE;
}

// The listing is compared as one string, so a child that is missing, added, reordered or given
// another style or layer fails the test. The ids do not rise in creation order: 92 comes first and
// 1 last.
TEST_F(GmViewTest, CreationBuildsThePlayerHudInItsOrder) {
  CreateView();
  NameHud();
  // Forty characters reach exactly to the end of "layer -1"; what follows in the line is not
  // checked.
  EXPECT_EQ(spy().Line(gameView()).substr(0, 40), "#6 \"GmView\" [GmView] style 0xC0 layer -1");
  EXPECT_EQ(Children(),
            "#92 \"NpcDialogue1\" [Placement+Queue] style 0x0 layer 0 shown opacity 1\n"
            "#93 \"NpcDialogue2\" [Placement+Queue] style 0x0 layer 0 shown opacity 1\n"
            "#11 \"Bundle\" [GmBundleProc] style 0x0 layer 2 shown opacity 1\n"
            "#13 \"Compass\" [Compass] style 0x0 layer -1 shown opacity 1\n"
            "#75 \"Effects\" [GmEffectProc] style 0x1000 layer -2 shown opacity 1\n"
            "#95 \"Hint\" [Placement+Queue] style 0x0 layer 0 shown opacity 1\n"
            "#79 \"LevelProgress\" [GmLevelProgressProc] style 0x0 layer 0 shown opacity 1\n"
            "#84 \"MissionProgress\" [GmMissionProgressProc] style 0x0 layer 0 shown opacity 1\n"
            "#101 \"SkillBar\" [GmSkBarProc] style 0xE000 layer 0 shown opacity 1\n"
            "#104 \"SkillWarmup\" [GmSkWarmupProc] style 0x0 layer 1 shown opacity 1\n"
            "#103 \"SkillUpkeep\" [GmEffectProc] style 0x3000 layer 0 shown opacity 1\n"
            "#108 \"StatEnergy\" [GmAgentStatusProc] style 0x92000 layer 1 shown opacity 1\n"
            "#109 \"StatHealth\" [GmAgentStatusProc] style 0xA2000 layer 1 shown opacity 1\n"
            "#112 \"BtnTrade\" [?+?+Button] style 0x20001 layer 0 hidden opacity 1\n"
            "#113 \"WeaponBar\" [GmWeaponBarProc] style 0x0 layer 0 shown opacity 1\n"
            "#94 \"Blurb\" [Placement+Queue] style 0x0 layer 0 shown opacity 1\n"
            "#12 \"Chat\" [GmChatProc+?+?] style 0x0 layer 0 shown opacity 1\n"
            "#14 \"DamageMonitor\" [GmDmgMonitorProc] style 0x0 layer 1 shown opacity 1\n"
            "#77 \"DnStat\" [Status] style 0x0 layer 0 shown opacity 1\n"
            "#15 \"StClock\" [Clock] style 0x800 layer 9 shown opacity 1\n"
            "#85 \"MissionStatus\" [Placement] style 0x0 layer 4 shown opacity 1\n"
            "#96 \"NotifyText\" [Placement+Queue] style 0x0 layer 0 shown opacity 1\n"
            "#102 \"SkillMonitor\" [GmSkMonitorProc] style 0x0 layer 1 shown opacity 1\n"
            "#110 \"StartMenuBar\" [?+?+Button+?+GmStartMenuBarProc] style 0x38020 layer 7 shown opacity 1\n"
            "#111 \"Target\" [GmTargetProc] style 0x0 layer 0 shown opacity 1\n"
            "#131 [GmMatchOverviewProc] style 0x0 layer 0 shown opacity 1\n"
            "#1 [GmCinematicEffectsProc] style 0x80 layer 5 shown opacity 1\n");
  // The blurb's item and the mission status window sit in their containers.
  EXPECT_NE(FrGetChild(Child(GM_CHILD_BLURB), 0), 0u);
  EXPECT_NE(FrGetChild(Child(GM_CHILD_MISSION_STATUS), 0), 0u);
}

// Observing swaps the first part of the HUD: two observer frames come before the blurb, where a
// player has the dialogues, skill bar, status frames and the rest.
TEST_F(GmViewTest, TheObserverHudHasItsOwnFramesAndNoPlayerPieces) {
  Observing(true);
  CreateView();
  const std::string children = Children();
  // #94 is the blurb, so only the children made before it are compared.
  EXPECT_EQ(children.substr(0, children.find("#94")),
            "#86 \"ObserveAuto\" [ObGameSelectHudProc+?+?] style 0x0 layer 0 shown opacity 0.7\n"
            "#88 \"ObservedPartiesHud\" [ObservedPartiesHudProc] style 0x0 layer -3 shown opacity 1\n");
  for (uint32_t playerOnly : {GM_CHILD_SKILL_BAR, GM_CHILD_WEAPON_BAR, GM_CHILD_BTN_TRADE, GM_CHILD_COMPASS})
    EXPECT_EQ(Child(playerOnly), 0u) << playerOnly;
}

// What the map, the command line and the connect flags change in creation.
TEST_F(GmViewTest, CreationVariesWithTheMapTheCommandLineAndTheConnectFlags) {
  // Each case starts from the kit's map as an outpost with no known district; `before` then
  // changes one condition, and `child` is looked up once the view is made.
  struct Case {
    const char* name;
    std::function<void()> before;
    uint32_t connectFlags;
    uint32_t child;
    bool exists;
  };
  // The map is searched for by its class word rather than written as a fixed id, so the case
  // follows the constant tables.
  const uint32_t type5 = GmViewTestFindMap([](const ConstMissionRec& m) { return m.words[MISSION_W_CLASS_A] == 5; });
  // Without this check the two type-5 cases would run on the "no map" id and prove nothing.
  ASSERT_NE(type5, MS_CLI_MAP_NONE);
  // Most conditions come with a counterpart: the type-5 map loses its weapon bar in a match but
  // keeps it in an outpost, so neither the map nor the instance type alone decides it.
  const Case cases[] = {
      {"district in an outpost", [] { MsCliGetContext()->district = 2; }, 0, GM_CHILD_DISTRICT, true},
      {"no district reported", [] {}, 0, GM_CHILD_DISTRICT, false},
      {"district outside an outpost", [] { OnMap(kGmViewKitMap, 1), MsCliGetContext()->district = 2; }, 0,
       GM_CHILD_DISTRICT, false},
      {"type-5 map in a match", [=] { OnMap(type5, 1); }, 0, GM_CHILD_WEAPON_BAR, false},
      {"type-5 map in an outpost", [=] { OnMap(type5, 0); }, 0, GM_CHILD_WEAPON_BAR, true},
      {"perf", [] { ParamSetFlag(PARAM_PERF, 1); }, 0, GM_CHILD_PERF, true},
      {"no perf", [] {}, 0, GM_CHILD_PERF, false},
      {"connected without loading frame", [] {}, 1, GM_CHILD_MATCH_OVERVIEW, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map and district live outside the view and would carry over from the previous case, so
    // they are reset before `before` runs.
    OnMap(kGmViewKitMap, 0);
    MsCliGetContext()->district = MS_CLI_DISTRICT_UNKNOWN;
    c.before();
    CreateView(c.connectFlags);
    EXPECT_EQ(Child(c.child) != 0, c.exists);
    FrDestroy(gameView());
    // The flag outlives the view; left on, it would make the "no perf" case find a perf frame.
    ParamSetFlag(PARAM_PERF, 0);
  }
}

TEST_F(GmViewTest, TheDistrictSelectorHearsWhereThePlayerIs) {
  // The recorder has to be in place before CreateView, because the calls it keeps are made while
  // the view creates the selector.
  GmSeamRecorder seam({"UiDistrictSelectProc"});
  MsCliGetContext()->district = 3;
  CreateView();
  const std::vector<std::string> calls = seam.CallsOf("UiDistrictSelectProc");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "70"), calls.end());
  // The name prints as "?" because this test never calls NameHud. The 51 characters end right
  // after "layer 0".
  EXPECT_EQ(spy().Line(Child(GM_CHILD_DISTRICT)).substr(0, 51), "#76 \"?\" [UiDistrictSelectProc] style 0x2000 layer 0");
}

// The program's selector is the UI's district drop-down: it names the
// district the map client reports.
TEST_F(GmViewTest, TheDistrictSelectorNamesThePlayersDistrict) {
  // No recorder stands in here, so the real selector runs. Both fields are set before CreateView
  // so that the selector finds them when it is made.
  MsCliGetContext()->district = 3;
  MsCliGetContext()->language = 0;
  CreateView();
  const FrId drop = FrGetChild(Child(GM_CHILD_DISTRICT), UI_CTL_DISTRICT_LIST_DROP);
  ASSERT_NE(drop, 0u);
  // The test reads the selected item rather than the drop-down's text, so it checks the kind and
  // number and not the wording.
  const DistrictItem shown = DistrictItemSelected(drop);
  EXPECT_EQ(shown.kind, UI_DISTRICT_ITEM_NUMBER);
  EXPECT_EQ(shown.district, 3);
}

TEST_F(GmViewTest, ConnectingWithoutALoadingFrameHidesTheHudAndSkipsPostProcessing) {
  CreateView(1);
  // The style is 0x1080 here against 0x80 in the ordinary HUD, so connect flag 1 adds 0x1000. The
  // cut at 44 characters falls inside the word "layer" and leaves the layer unchecked.
  EXPECT_EQ(spy().Line(Child(GM_CHILD_CINEMATIC)).substr(0, 44), "#1 [GmCinematicEffectsProc] style 0x1080 lay");
  // Both the visible state and its cause are checked: a false answer from GmViewHideReasonClear
  // means the whole-HUD reason still holds the frame hidden.
  for (uint32_t id : {GM_CHILD_CHAT, GM_CHILD_SKILL_BAR, GM_CHILD_START_MENU_BAR}) {
    EXPECT_FALSE(FrIsVisible(Child(id))) << id;
    EXPECT_FALSE(GmViewHideReasonClear(id, GM_HIDE_WHOLE_HUD)) << id;
  }
  EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_NO_LOADING_FRAME);
  // Post-processing is called directly instead of through Frame(), so the empty result comes from
  // the function's own check and not from a frame that never reached it.
  GmViewPostProcess(gameView());
  EXPECT_TRUE(world().Calls("PostProcApply").empty());
  // Once the opening cinematic begins, post-processing runs again.
  GameEvtCinematicBegunRec begun{1};
  GameEvtSend<GameEvtCinematicBegun>(&begun);
  GmViewPostProcess(gameView());
  // One line in total, since the call before the cinematic left none.
  EXPECT_EQ(world().Calls("PostProcApply").size(), 1u);
}

// The camera is reset before it is told to follow, and no view is drawn
// before the camera has one: ten frames without a focus agent draw nothing
// and leave the identity view.
TEST_F(GmViewTest, BeforeTheCameraHasAViewNothingOfTheWorldIsDrawn) {
  CreateView();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(world().Calls("MapUpdate").empty());
  EXPECT_TRUE(world().Calls("MapDraw").empty());
  // The reference identity is read back from the slot, so the comparison below uses the very bytes
  // the transform code writes.
  GrMatrix identity{};
  GrTransIdentity(1);
  identity = ViewMatrix();
  // The camera still runs once per frame while it has no view; only the world's update and draw
  // are held back.
  EXPECT_EQ(world().Calls("GmCamFrame").size(), 10u);
  // Once the camera has a view the world follows it.
  GiveView({0, 0, -500}, {100, 0, 0});
  Frame();
  EXPECT_FALSE(SameMatrix(ViewMatrix(), identity));
  // Up is negative z, so an eye at z -500 stands above a target at z 0.
  EXPECT_EQ(world().Calls("MapUpdate"),
            std::vector<std::string>{"MapUpdate (0, 0, -500) (100, 0, 0) up (0, 0, -1)"});
}

TEST_F(GmViewTest, TheCameraFollowsTheFocusAgentNamedAfterCreation) {
  // The own agent reports itself once the view exists: the focus event is
  // what hands it to the camera.
  CreateView();
  EXPECT_EQ(GmCamGet()->followed, 0u);
  GameEvtSend<GameEvtAvFocusAgent>(10);
  EXPECT_EQ(GmCamGet()->followed, 10u);
  // Agent 0 means no focus, and the camera lets go of the agent it followed.
  GameEvtSend<GameEvtAvFocusAgent>(0);
  EXPECT_EQ(GmCamGet()->followed, 0u);
}

TEST_F(GmViewTest, EachFrameRunsItsStepsInOrder) {
  CreateView();
  GiveView({0, 0, -500}, {100, 0, 0});
  // The count comes back in the expected lines below: two models are moved to the default light
  // zone and two are passed to MapDraw.
  world().agentModels = 2;
  // Without the over-view flag the draw would skip AvPickAgentAt and the expected list would be
  // one step short.
  GmViewTestSetCursor(Vec2{0, 0}, GM_VIEW_CURSOR_OVER_VIEW);
  // Creating the view may leave lines of its own, so the record is emptied to hold just this
  // frame.
  world().lines.clear();
  Frame();
  // The frame handles messages 61, 60, 67 and 49 in that order. The camera step in 60 has to come
  // before the draw in 67, which uses its view, and post-processing follows EndScene.
  EXPECT_EQ(world().Names(),
            (std::vector<std::string>{// message 61
                                      "AvUpdate", "MapClientTick",
                                      // message 60
                                      "DnArchiveStep", "TextCacheUpdate", "TextFlushBuffers", "GcFlushOutput",
                                      "GmCamFrame", "AvSetCamera",
                                      // message 67
                                      "ModelAdvanceTime", "MapUpdate", "ModelViewChanged", "MapEnvGetLight",
                                      "AvRenderCollect", "UseDefaultLightZone", "MapEnvGetLight", "AvPickAgentAt",
                                      "ModelViewPush", "MapDrawReflection", "ModelViewPop", "MapDraw", "EndScene",
                                      // message 49
                                      "PostProcApply"}));
  // The second vector points sideways. The view direction (100, 0, 500) crossed with up (0, 0, -1)
  // gives (0, 100, 0), which at length 1 is (0, 1, 0).
  EXPECT_EQ(world().Calls("ModelViewChanged"), std::vector<std::string>{"ModelViewChanged (0, 0, -500) (0, 1, 0)"});
  EXPECT_EQ(world().Calls("MapEnvGetLight"), (std::vector<std::string>{"MapEnvGetLight 1", "MapEnvGetLight 0"}));
  EXPECT_EQ(world().Calls("UseDefaultLightZone"), std::vector<std::string>{"UseDefaultLightZone 2"});
  EXPECT_EQ(world().Calls("GcFlushOutput"), std::vector<std::string>{"GcFlushOutput 16"});
  // Without the reflection flag the water reflects no agents.
  EXPECT_EQ(world().Calls("MapDrawReflection"), std::vector<std::string>{"MapDrawReflection 0"});
  // The space after the name matters: Calls matches the start of a line, and "MapDraw" alone would
  // also match MapDrawReflection.
  EXPECT_EQ(world().Calls("MapDraw "), std::vector<std::string>{"MapDraw 2 0"});
}

// The main pass's fog reaches post-processing; the lists are emptied each draw.
TEST_F(GmViewTest, TheMapPassesFogReachesPostProcessing) {
  CreateView();
  GiveView({0, 0, -500}, {100, 0, 0});
  world().agentModels = 3;
  world().fog = 1, world().fogColour = 0xFF102030;
  // Two frames are run so that a list that was not emptied would show up as 6 models instead of 3.
  Frame();
  Frame();
  EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_FOG);
  EXPECT_EQ(world().Calls("PostProcApply").back(), "PostProcApply 3 0 1 0xFF102030");
  world().fog = 0;
  Frame();
  EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_FOG);
  // Only the fog switch drops to 0; the colour is still passed on.
  EXPECT_EQ(world().Calls("PostProcApply").back(), "PostProcApply 3 0 0 0xFF102030");
}

// A new view draws nothing until its camera has a view: its post-processing
// must not be handed the models the last view collected (gone with its map).
TEST_F(GmViewTest, ANewViewPostProcessesNoModelsOfTheLastOne) {
  CreateView();
  GiveView({0, 0, -500}, {100, 0, 0});
  world().agentModels = 3;
  Frame();
  // The 18 characters cover the model count and the value after it, leaving out the fog fields.
  EXPECT_EQ(world().Calls("PostProcApply").back().substr(0, 18), "PostProcApply 3 0 ");
  FrDestroy(gameView());
  // The scripted camera would otherwise give the second view something to draw at once, and it
  // would collect models of its own.
  world().hasView = false;
  CreateView();
  Frame();
  ASSERT_FALSE(world().Calls("PostProcApply").empty());
  // Post-processing still runs without a camera view, but with 0 models. Had the second view
  // skipped it, the last line would still be the first view's with 3.
  EXPECT_EQ(world().Calls("PostProcApply").back().substr(0, 18), "PostProcApply 0 0 ");
}

TEST_F(GmViewTest, ObservingRunsNoMovementButTheAgentViews) {
  Observing(true);
  CreateView();
  world().lines.clear();
  // The two calls are the ones a full frame makes for message 61, so agents and map keep running
  // while nothing else is recorded.
  Tick(16);
  EXPECT_EQ(world().Names(), (std::vector<std::string>{"AvUpdate", "MapClientTick"}));
}

TEST_F(GmViewTest, SettingTheCameraTwiceLeavesTheSameView) {
  CreateView();
  GmViewSetCamera(gameView(), {10, 20, -300}, {200, 40, 0}, 1.1f);
  const GrMatrix first = ViewMatrix();
  // The same values are set again to show that the view replaces the matrix in slot 1; multiplying
  // onto the old one would give a different result.
  GmViewSetCamera(gameView(), {10, 20, -300}, {200, 40, 0}, 1.1f);
  EXPECT_TRUE(SameMatrix(ViewMatrix(), first));
}

// Mode 2 normally; mode 0 (the angle taken as a diagonal) in a cinematic or with "oldfov".
TEST_F(GmViewTest, TheProjectionModeFollowsCinematicsAndTheOldFovFlag) {
  ScreenSize(1600, 900);  // on a 4:3 screen both modes agree
  CreateView();
  Frame();
  // The camera is the same on every call, so a difference between two results can come only from
  // the cinematic state or the flag.
  auto projection = [&] {
    GmViewSetCamera(gameView(), {0, 0, -300}, {100, 0, 0}, 1.1f);
    return *GrTransGetTop(0);
  };
  const GrMatrix normal = projection();
  world().cinematic = true;
  const GrMatrix cinematic = projection();
  // The cinematic is switched off before the flag goes on, so each of the two causes is seen
  // alone.
  world().cinematic = false;
  ParamSetFlag(PARAM_OLDFOV, 1);
  const GrMatrix oldFov = projection();
  ParamSetFlag(PARAM_OLDFOV, 0);
  EXPECT_FALSE(SameMatrix(normal, cinematic));
  EXPECT_TRUE(SameMatrix(cinematic, oldFov));
}

TEST_F(GmViewTest, AFrustumBeyondAMillionUnitsIsLoggedAndLeavesTheIdentity) {
  CreateView();
  log.Clear();
  // Eye and target both lie near x 2,000,000, twice the limit, though they are only 100 apart in
  // x: position sets off the message, not view distance.
  GmViewSetCamera(gameView(), {2000000, 0, -300}, {2000100, 0, 0}, 1.1f);
  EXPECT_EQ(log.Count("Invalid frustum:"), 1u);
  EXPECT_EQ(log.Count("Fov = 1.1"), 2u);
  EXPECT_EQ(log.Count("Position = 2000000.000000, 0.000000, -300.000000"), 1u);
  // One line for each corner of the frustum, numbered from 0, so "Point 7" is the last.
  EXPECT_EQ(log.Count("Point "), 8u);
  EXPECT_TRUE(log.Has("Point 7: "));
  GrTransIdentity(1);
  const GrMatrix identity = ViewMatrix();
  // The slot holds the identity before this call, and a valid camera would have replaced it.
  GmViewSetCamera(gameView(), {2000000, 0, -300}, {2000100, 0, 0}, 1.1f);
  EXPECT_TRUE(SameMatrix(ViewMatrix(), identity));
}

// Before every message the stored camera is applied again, unless the eye sits on the target.
TEST_F(GmViewTest, EveryMessageSeesTheCurrentViewUnlessEyeAndTargetAgree) {
  CreateView();
  GiveView({0, 0, -500}, {100, 0, 0});
  Frame();
  // These values repeat GiveView's, including its default fov of 1.2, so the result is what a
  // message should bring back.
  GmViewSetCamera(gameView(), {0, 0, -500}, {100, 0, 0}, 1.2f);
  const GrMatrix current = ViewMatrix();
  // The slot is spoiled on purpose: only if the message applies the stored camera again can the
  // comparison succeed.
  GrTransIdentity(1);
  FrSendMsg(gameView(), 70, 0, 0);
  EXPECT_TRUE(SameMatrix(ViewMatrix(), current));

  GiveView({5, 5, 5}, {5, 5, 5});
  // The frame is needed for the view to store the new camera. With eye and target at one point
  // there is no direction to look in, so the identity written next must survive the message.
  Frame();
  GrTransIdentity(1);
  const GrMatrix identity = ViewMatrix();
  FrSendMsg(gameView(), 70, 0, 0);
  EXPECT_TRUE(SameMatrix(ViewMatrix(), identity));
}

// The cursor pick runs on draws 0, 4 and 8 only, with the filter of the situation.
TEST_F(GmViewTest, TheCursorPicksEveryFourthDrawWithItsFilter) {
  struct Case {
    const char* name;
    bool observing;
    uint32_t flags;
    const char* filter;  // null: no pick
  };
  // Observing clears bit 0x2000000 from either filter: 0x60026DB becomes 0x40026DB and 0x2000200
  // becomes 0x200.
  const Case cases[] = {
      {"over the view", false, GM_VIEW_CURSOR_OVER_VIEW, "AvPickAgentAt 0x60026DB (0.25, -0.5)"},
      {"over the view, observing", true, GM_VIEW_CURSOR_OVER_VIEW, "AvPickAgentAt 0x40026DB (0.25, -0.5)"},
      {"dragging", false, GM_VIEW_DROP_PICKING, "AvPickAgentAt 0x2000200 (0.25, -0.5)"},
      {"dragging, observing", true, GM_VIEW_DROP_PICKING, "AvPickAgentAt 0x200 (0.25, -0.5)"},
      {"elsewhere", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Observing(c.observing);
    CreateView();
    GmViewTestSetCursor(Vec2{0.25f, -0.5f}, c.flags);
    world().lines.clear();
    // Nine calls are draws 0 to 8 of a fresh view, which gives three picks. The count starts again
    // with each view, so every case expects the same three.
    for (int draw = 0; draw < 9; ++draw) GmViewUpdateCursor(gameView());
    if (c.filter)
      EXPECT_EQ(world().Calls("AvPickAgentAt"), std::vector<std::string>(3, c.filter));
    else
      EXPECT_TRUE(world().Calls("AvPickAgentAt").empty());
    FrDestroy(gameView());
  }
}

TEST_F(GmViewTest, TheHoveredAgentAndTheCursorFollowThePick) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t pick, kind, stance;
    bool cinematic;
    std::vector<std::string> calls;
  };
  constexpr uint32_t kOver = GM_VIEW_CURSOR_OVER_VIEW;
  // Cursor 9077 needs both kind 219 and stance 3; other agents get 9075. The hovered agent is
  // reported only if the cursor moved and no label is naming it. With nothing picked there is no
  // SetCursor line, as this view had set none to clear.
  const Case cases[] = {
      {"character in stance 3", kOver | GM_VIEW_CURSOR_MOVED, 7, 219, 3, false,
       {"AvPickAgentAt 0x60026DB (0, 0)", "AvSetHoverAgent 7", "SetCursor 9077"}},
      {"character in another stance", kOver | GM_VIEW_CURSOR_MOVED, 7, 219, 1, false,
       {"AvPickAgentAt 0x60026DB (0, 0)", "AvSetHoverAgent 7", "SetCursor 9075"}},
      {"another kind", kOver | GM_VIEW_CURSOR_MOVED, 8, 512, 3, false,
       {"AvPickAgentAt 0x60026DB (0, 0)", "AvSetHoverAgent 8", "SetCursor 9075"}},
      {"the cursor did not move", kOver, 7, 219, 3, false, {"AvPickAgentAt 0x60026DB (0, 0)", "SetCursor 9077"}},
      {"a label names the hovered agent", kOver | GM_VIEW_CURSOR_MOVED | GM_VIEW_LABEL_HOVER, 7, 219, 3, false,
       {"AvPickAgentAt 0x60026DB (0, 0)", "SetCursor 9077"}},
      {"nothing under the cursor", kOver | GM_VIEW_CURSOR_MOVED, 0, 0, 0, false,
       {"AvPickAgentAt 0x60026DB (0, 0)", "AvSetHoverAgent 0"}},
      {"a cinematic", kOver | GM_VIEW_CURSOR_MOVED, 7, 219, 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateView();
    GmViewTestSetCursor(Vec2{0, 0}, c.flags);
    world().pick = c.pick, world().kind = c.kind, world().stance = c.stance, world().cinematic = c.cinematic;
    world().lines.clear();
    // A single call is enough, because the first draw of a new view is one that picks.
    GmViewUpdateCursor(gameView());
    EXPECT_EQ(world().lines, c.calls);
    FrDestroy(gameView());
    world().cinematic = false;
  }
}

// A cursor set for an agent is cleared when none is under it, and in a cinematic.
TEST_F(GmViewTest, TheCursorIsClearedForNoAgentAndInACinematic) {
  CreateView();
  GmViewTestSetCursor(Vec2{0, 0}, GM_VIEW_CURSOR_OVER_VIEW);
  world().pick = 5, world().kind = 512;
  // This is draw 0, so it picks agent 5 and sets cursor 9075.
  GmViewUpdateCursor(gameView());
  world().pick = 0;
  // These are draws 1 to 4. The pick on draw 4 finds no agent and clears the cursor.
  for (int draw = 0; draw < 4; ++draw) GmViewUpdateCursor(gameView());
  EXPECT_EQ(world().Calls("SetCursor"), (std::vector<std::string>{"SetCursor 9075", "SetCursor 0"}));
  world().pick = 5;
  // Draws 5 to 8: the pick on draw 8 finds the agent again.
  for (int draw = 0; draw < 4; ++draw) GmViewUpdateCursor(gameView());
  world().cinematic = true;
  // Draw 9 would not pick, yet the cursor is cleared: a cinematic does not wait for the next pick.
  GmViewUpdateCursor(gameView());
  EXPECT_EQ(world().Calls("SetCursor"),
            (std::vector<std::string>{"SetCursor 9075", "SetCursor 0", "SetCursor 9075", "SetCursor 0"}));
}

TEST_F(GmViewTest, TheScoreSummarySitsCentredAboveTheBottomBand) {
  for (const uint32_t connectFlags : {0u, 1u}) {
    SCOPED_TRACE(connectFlags);
    CreateView(connectFlags);
    // The script makes the child ask for 300 by 80, the size the expected position is worked out
    // from.
    Script(0, FR_MSG_PREFERRED_SIZE, Prefer(300, 80));
    const FrId score = Create(gameView(), 0, 0, 0, int32_t(GM_CHILD_SCORE_SUMMARY));
    FrRequestLayout(gameView());
    Frame();
    Frame();
    Vec2 pos{}, got{};
    FrGetGeometry(score, &pos, &got, nullptr, nullptr);
    // The centre works out at x 362. With connect flag 0, y is 768 - 95 = 673; with flag 1 it is
    // 768 - 195 = 573.
    EXPECT_EQ(pos.x, (1024 - 300) / 2.0f);
    EXPECT_EQ(pos.y, connectFlags ? 768 - 195 : 768 - 95);
    EXPECT_EQ(got.x, 300);
    EXPECT_EQ(GmViewGetState().screenSize.x, 1024);
    FrDestroy(gameView());
    // The stored screen size belongs to the living view and goes back to zero when it is
    // destroyed.
    EXPECT_EQ(GmViewGetState().screenSize.x, 0);
  }
}

TEST_F(GmViewTest, DestructionBroadcastsTheLeaveWithAZeroedRecord) {
  CreateView();
  FrDestroy(gameView());
  const auto kept = events.Of<GameEvtUiLeaveGame>();
  ASSERT_EQ(kept.size(), 1u);
  const auto* rec = kept[0]->RecordAs<GameEvtUiLeaveGame>();
  // The event must carry a record even though its fields are zero; a null record would not do.
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->request, 0u);
  EXPECT_EQ(rec->toSelection, 0u);
  EXPECT_EQ(GmViewGetFrame(), 0u);
}

// Pending guild invitations are posted on channel 10 in the order 2, 0, 1, in outposts only.
TEST_F(GmViewTest, GuildNoticesArePostedInTheirOrderInOutpostsOnly) {
  ASSERT_NE(GuCliGetContext(), nullptr);
  // Slot 2 has 2 invitations and slot 0 has 4, giving texts 32923 with 2 and then 32921 with 4.
  // Slot 1 is empty and posts nothing.
  GuCliGetContext()->inviteCount[0] = 4;
  GuCliGetContext()->inviteCount[1] = 0;
  GuCliGetContext()->inviteCount[2] = 2;
  for (const uint32_t instanceType : {0u, 1u}) {
    SCOPED_TRACE(instanceType);
    OnMap(kGmViewKitMap, instanceType);
    // Taking the events empties the list, so notices from the first pass are not counted in the
    // second.
    events.Take();
    GmViewShowGuildMessages();
    std::vector<std::string> posted;
    for (const GameEvtKept* e : events.Of<GameEvtCommText>()) {
      const auto* rec = e->RecordAs<GameEvtCommText>();
      posted.push_back(std::to_string(rec->channel) + " " + GmTextSpy(rec->text));
    }
    if (instanceType == 0)
      EXPECT_EQ(posted, (std::vector<std::string>{"10 32923{1:2}", "10 32921{1:4}"}));
    else
      EXPECT_TRUE(posted.empty());
  }
}

// The view is what the Game frame creates for its child 6.
TEST_F(GmViewTest, TheShellsGameViewIsThisFrame) {
  // The spy names GmViewProcOwn directly in these tests; this check ties the neighbour table's
  // entry to the same procedure, so changing one without the other fails here.
  EXPECT_EQ(UiNeighbours().gmViewProc, GmViewProcOwn);
}

}  // namespace
