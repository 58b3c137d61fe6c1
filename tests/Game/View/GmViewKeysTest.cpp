// The game view's key-binding actions through the real view and the default
// key map: the movement keys walk the player's character, the checks before
// the action table, the windows the actions toggle, the hold-to-show name
// groups and the template actions.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Party/PyCliInternal.h"
#include "Game/AgentView/AvApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/GmWalkInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"
#include "support/gameui/GmWalkKeysKit.h"

#include <gtest/gtest.h>

namespace {

class GmViewKeysTest : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    FrGetKeyMap(FR_KEY_COUNT, savedMap_);
    FrSetKeyMap(CONST_KEY_ACTION_COUNT, ConstGetDefaultKeyMap());
    MsCliGetContext()->playerNumber = GmWalkRecorder::kPlayer;
    GmWalkTestForget();
  }
  void TearDown() override {
    for (uint32_t key : down_) input().KeyUp(key);
    GmCamSetRequest(GM_CAM_REQ_FREE, 0);
    GmViewKit::TearDown();
    GmWalkTestForget();
    FrSetKeyMap(FR_KEY_COUNT, savedMap_);
  }
  void Down(uint32_t key) {
    input().KeyDown(key);
    down_.push_back(key);
  }
  void Up(uint32_t key) {
    input().KeyUp(key);
    std::erase(down_, key);
  }
  // The movement lines of one tick of the view.
  GmWalkLines TickLines() {
    walk.Take();
    Tick(16);
    return walk.Take();
  }
  bool Open(uint32_t kind) { return GmViewFindWindow(gameView(), kind) != 0; }

  GmWalkRecorder walk;
  uint32_t savedMap_[FR_KEY_COUNT] = {};
  std::vector<uint32_t> down_;
};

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
  for (uint32_t kind : {25u, 55u, 17u}) GmViewOpenWindow(gameView(), kind, 1, 0);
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

// Each window action toggles its window: pressed once it opens, again it closes.
TEST_F(GmViewKeysTest, WindowActionsToggleTheirWindows) {
  const std::pair<uint32_t, uint32_t> cases[] = {{138, 8},  {139, 17}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
                                                 {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, 28}, {191, 29},
                                                 {194, 26}};
  CreateView();
  for (const auto& [action, kind] : cases) {
    SCOPED_TRACE(action);
    input().Action(action);
    EXPECT_TRUE(Open(kind));
    input().Action(action);
    EXPECT_FALSE(Open(kind));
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

// Held name groups: 137 and 148 show the opposite of their preference while
// held, 304 both groups; each release puts the preference back.
TEST_F(GmViewKeysTest, NameGroupsFollowTheHeldKeysAndComeBackFromThePreferences) {
  struct Case {
    uint32_t action;
    bool prefOne, prefTwo;
    uint32_t held;
  };
  const Case cases[] = {
      {137, false, false, GM_VIEW_NAMES_ONE}, {137, true, true, GM_VIEW_NAMES_TWO},
      {148, false, false, GM_VIEW_NAMES_TWO}, {148, true, true, GM_VIEW_NAMES_ONE},
      {304, false, false, GM_VIEW_NAMES_ONE | GM_VIEW_NAMES_TWO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    PrSetBool(89, c.prefOne);
    PrSetBool(90, c.prefTwo);
    CreateView();
    const uint32_t idle = (c.prefOne ? GM_VIEW_NAMES_ONE : 0) | (c.prefTwo ? GM_VIEW_NAMES_TWO : 0);
    const uint32_t kNames = GM_VIEW_NAMES_ONE | GM_VIEW_NAMES_TWO;
    EXPECT_EQ(GmViewGetState().flags & kNames, idle);
    input().ActionDown(c.action);
    EXPECT_EQ(GmViewGetState().flags & kNames, c.held);
    EXPECT_EQ(GmViewGetState().nameWords[0], GmViewAgentFilter(c.held, 0));
    input().ActionUp(c.action);
    EXPECT_EQ(GmViewGetState().flags & kNames, idle);
    EXPECT_EQ(GmViewGetState().nameWords[0], GmViewAgentFilter(idle, 0));
    FrDestroy(gameView());
  }
}

// Held modes last while their key is held: free look (176) and select-only (208).
TEST_F(GmViewKeysTest, HeldModesLastWhileTheKeyIsHeld) {
  struct Case {
    uint32_t action;
    bool (*on)();
  };
  const Case cases[] = {
      {176, [] { return GmCamIsFreeLook() != 0; }},
      {208, [] { return (GmViewGetState().flags & GM_VIEW_SELECT_ONLY) != 0; }},
  };
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    input().ActionDown(c.action);
    EXPECT_TRUE(c.on());
    input().ActionUp(c.action);
    EXPECT_FALSE(c.on());
  }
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
    ms->instanceFlags = developer ? (ms->instanceFlags | MS_CLI_FLAG_PATH_2) : (ms->instanceFlags & ~MS_CLI_FLAG_PATH_2);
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

// Name word two: the wide filter with preference 59, instance type 1 and map
// flag 0x40000 (the observer's without bit 0x2000000), else 0x404.
TEST_F(GmViewKeysTest, NameWordTwoFollowsPreferenceInstanceAndMap) {
  uint32_t wide = MS_CLI_MAP_NONE, plain = MS_CLI_MAP_NONE;
  for (uint32_t map = 0; map < MS_CLI_MAP_NONE; ++map)
    if (const ConstMissionRec* m = ConstGetMission(map)) {
      uint32_t& slot = (m->words[MISSION_W_FLAGS] & 0x40000) ? wide : plain;
      if (slot == MS_CLI_MAP_NONE) slot = map;
    }
  ASSERT_NE(wide, MS_CLI_MAP_NONE);
  ASSERT_NE(plain, MS_CLI_MAP_NONE);
  struct Case {
    const char* name;
    bool pref;
    uint32_t instanceType, map;
    bool observing;
    uint32_t word;
  };
  const Case cases[] = {
      {"wide", true, 1, wide, false, 0xA00249F},        {"wide observing", true, 1, wide, true, 0x800249F},
      {"preference off", false, 1, wide, false, 0x404}, {"outpost", true, 0, wide, false, 0x404},
      {"map without the flag", true, 1, plain, false, 0x404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrSetBool(59, c.pref);
    OnMap(c.map, c.instanceType);
    MsCliGetContext()->playerNumber = GmWalkRecorder::kPlayer;
    Observing(c.observing);
    CreateView();
    EXPECT_EQ(GmViewGetState().nameWords[1], c.word);
    FrDestroy(gameView());
    Observing(false);
  }
}

// Commander actions name the hero of their commander slot; a pet commander
// opens only for a hero that keeps a pet, named by the owner's agent.
TEST_F(GmViewKeysTest, CommanderActionsNameTheSlotsHeroAndItsPet) {
  static GmHeroCmdEntry s_entry{0, 0, 5};
  const GmWindowsTable fill{.GmHeroCmdBySlot = [](uint32_t slot) -> GmHeroCmdEntry* {
    return slot == 0 ? &s_entry : nullptr;
  }};
  GmWindowsFill(fill);
  CreateView();
  Send(115, {{1, "5"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
  Send(114, {{1, "5"}, {2, "77"}, {3, "8"}, {4, "2"}});
  input().Action(220);
  input().Action(221);  // slot 1 holds no hero
  ASSERT_EQ(events.Of<GameEvtGmAgentCommanderOpen>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtGmAgentCommanderOpen>()[0]->Value(), 5u);
  input().Action(224);
  input().Action(223);
  EXPECT_TRUE(events.Of<GameEvtGmPetCommanderOpen>().empty()) << "no pet";
  Send(179, {{1, "90"}, {2, "77"}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, "0"}});
  input().Action(224);
  ASSERT_EQ(events.Of<GameEvtGmPetCommanderOpen>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtGmPetCommanderOpen>()[0]->Value(), 77u);
  GmWindowsUnfill(fill);
}

// The template actions open their window through the view's own template
// events, and close it when it is open; 209 and 212 need flag 11.
TEST_F(GmViewKeysTest, TemplateActionsOpenAndCloseTheirWindows) {
  CreateView();
  input().Action(211);
  EXPECT_TRUE(Open(50));
  input().Action(211);
  EXPECT_FALSE(Open(50));
  input().Action(210);
  EXPECT_TRUE(Open(49)) << "skill template loading";
  input().Action(213);
  EXPECT_TRUE(Open(52)) << "skill template saving";
  input().Action(209);
  input().Action(212);
  EXPECT_FALSE(Open(48)) << "without flag 11";
  EXPECT_FALSE(Open(51)) << "without flag 11";
}

// Close all (133, and 302 without a chosen target) spares the trade window.
TEST_F(GmViewKeysTest, CloseAllSparesTheTradeWindow) {
  for (uint32_t action : {133u, 302u}) {
    SCOPED_TRACE(action);
    CreateView();
    for (uint32_t kind : {8u, 17u, 53u}) GmViewOpenWindow(gameView(), kind, 1, 0);
    input().Action(action);
    EXPECT_FALSE(Open(8));
    EXPECT_FALSE(Open(17));
    EXPECT_TRUE(Open(53));
    FrDestroy(gameView());
  }
}

// The agent filters by instance type, observing and the targeting form.
TEST_F(GmViewKeysTest, AgentFiltersByInstanceTypeObservingAndTargeting) {
  struct Case {
    uint32_t requests, instanceType;
    bool observing;
    int targeting;
    uint32_t filter;
  };
  const Case cases[] = {
      {GM_VIEW_FILTER_A, 0, false, 0, 0x2000001},  {GM_VIEW_FILTER_A, 1, false, 0, 0x2008},
      {GM_VIEW_FILTER_B, 0, false, 0, 0x6A0},      {GM_VIEW_FILTER_B, 0, false, 1, 0xA0},
      {GM_VIEW_FILTER_B, 1, false, 0, 0xA000693},  {GM_VIEW_FILTER_B, 1, false, 1, 0xA000093},
      {GM_VIEW_FILTER_B, 1, true, 0, 0x8000693},   {GM_VIEW_FILTER_B, 1, true, 1, 0x8000093},
      {GM_VIEW_FILTER_C, 0, false, 1, 0x1000600},  {0, 0, false, 0, 0},
      {GM_VIEW_FILTER_A | GM_VIEW_FILTER_B, 0, false, 0, 0x2000001 | 0x6A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.requests << " type " << c.instanceType << " observing "
                                      << c.observing << " targeting " << c.targeting);
    OnMap(kGmViewKitMap, c.instanceType);
    Observing(c.observing);
    EXPECT_EQ(GmViewAgentFilter(c.requests, c.targeting), c.filter);
  }
  Observing(false);
}

// Party entries: the own party's member (kind 0) selects by player number,
// the party's agents (kind 1) by agent. Cycling from no target starts at the
// first entry forward and the last backward, passes over agents without a
// view, and in the inactive case (no character of the player) takes the
// next entry at once.
TEST_F(GmViewKeysTest, PartyEntriesSelectAndCycle) {
  constexpr uint32_t kMember = GmWalkRecorder::kPlayer, kOwnAgent = 40;
  Send(471, {{1, "5"}});
  Send(464, {{1, "5"}, {2, std::to_string(kMember)}, {3, "0"}});
  Send(472, {{1, "5"}});
  Send(439, {{1, "5"}, {2, "1"}});
  PyCliParty* party = PyCliGetContext()->Stored(0);
  ASSERT_NE(party, nullptr);
  for (uint32_t agent : {60u, 61u, 62u}) party->extraAgents.Add(agent);
  party->dirty = 1;
  for (uint32_t agent : {60u, 62u}) AvCharSetLevel(agent, 3);  // 61 has no view
  CreateView();
  auto selected = [&] {
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Take()) {
      if (const auto* a = e.RecordAs<GameEvtGmSelectAgent>()) out.push_back("agent " + std::to_string(a->agent));
      if (const auto* c = e.RecordAs<GameEvtGmSelectChar>()) out.push_back("player " + std::to_string(c->player));
      if (const auto* a = e.RecordAs<GameEvtGmSelectAgent>()) EXPECT_EQ(a->flags, 4u);
    }
    return out;
  };
  events.Take();
  struct Case {
    const char* name;
    uint32_t action, modifiers;
    bool inactive;
    std::vector<std::string> selected;
  };
  const Case cases[] = {
      {"entry 0: the member", 150, 0, false, {"player " + std::to_string(kMember)}},
      {"entry 1: an agent", 151, 0, false, {"agent 60"}},
      {"entry 8: none", 198, 0, false, {}},
      {"forward skips the member without a view", 202, 0, false, {"agent 60"}},
      {"backward wraps to the last", 203, 0, false, {"agent 62"}},
      {"Shift reverses 202", 202, 4, false, {"agent 62"}},
      {"inactive: the first entry at once", 202, 0, true, {"player " + std::to_string(kMember)}},
  };
  ChCliContext* ch = ChCliGetContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ch->players.GrowToCount(kMember + 1);
    ch->players[kMember].agentId = c.inactive ? 0 : kOwnAgent;
    input().Action(c.action, c.modifiers);
    EXPECT_EQ(selected(), c.selected);
  }
}

}  // namespace
