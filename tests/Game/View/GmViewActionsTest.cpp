// The game view's action table through the real view: the windows the
// actions toggle, the hold-to-show name groups and modes, the name words,
// the template actions, close all and the agent filters.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKeysKit.h"

#include <gtest/gtest.h>

namespace {

using GmViewActionsTest = GmViewKeysKit;

// Each window action toggles its window: pressed once it opens, again it closes.
TEST_F(GmViewActionsTest, WindowActionsToggleTheirWindows) {
  const std::pair<uint32_t, uint32_t> cases[] = {{138, 8},  {139, 17}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
                                                 {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, 28}, {191, 29},
                                                 {194, 26}};
  // Every entry usable: the entries' own rules (a party, scores) are the start menu's to test.
  GmSeamRecorder seam({"GmStartMenuEntryUsable"});
  seam.Answer("GmStartMenuEntryUsable", 1);
  CreateView();
  for (const auto& [action, kind] : cases) {
    SCOPED_TRACE(action);
    input().Action(action);
    EXPECT_TRUE(Open(kind));
    input().Action(action);
    EXPECT_FALSE(Open(kind));
  }
}

// Held name groups: 137 and 148 show the opposite of their preference while
// held, 304 both groups; each release puts the preference back.
TEST_F(GmViewActionsTest, NameGroupsFollowTheHeldKeysAndComeBackFromThePreferences) {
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

// Held modes last while their key is held: free look (176), select-only
// (208) and rear view (144).
TEST_F(GmViewActionsTest, HeldModesLastWhileTheKeyIsHeld) {
  struct Case {
    uint32_t action;
    bool (*on)();
  };
  const Case cases[] = {
      {176, [] { return GmCamIsFreeLook() != 0; }},
      {208, [] { return (GmViewGetState().flags & GM_VIEW_SELECT_ONLY) != 0; }},
      {144, [] { return GmCamGet()->rearView != 0; }},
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

// Name word two: the wide filter with preference 59, instance type 1 and map
// flag 0x40000 (the observer's without bit 0x2000000), else 0x404.
TEST_F(GmViewActionsTest, NameWordTwoFollowsPreferenceInstanceAndMap) {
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

// The template actions open their window through the view's own template
// events, and close it when it is open; 209 and 212 need flag 11.
TEST_F(GmViewActionsTest, TemplateActionsOpenAndCloseTheirWindows) {
  // The player's own character (agent 30, named): the load and save windows are its.
  Send(89, {{1, std::to_string(GmWalkRecorder::kPlayer)}, {2, "30"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
            {7, "\"Hero\""}});
  CreateView();
  ASSERT_EQ(ChCliGetPlayerAgentId(), 30u);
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
TEST_F(GmViewActionsTest, CloseAllSparesTheTradeWindow) {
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
TEST_F(GmViewActionsTest, AgentFiltersByInstanceTypeObservingAndTargeting) {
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

// Actions that message a HUD child or a window: the chat (136, 161, 190),
// the weapon bar (129-132, 134) and the inventory's slot keys (178-181,
// only while the inventory is closed).
TEST_F(GmViewActionsTest, ActionsMessageTheirChildren) {
  struct Case {
    uint32_t action;
    const char* slot;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {136, "GmChatProc", {"74", "71"}},    {161, "GmChatProc", {"72", "70"}}, {190, "GmChatProc", {"74", "75"}},
      {129, "GmWeaponBarProc", {"70"}},     {132, "GmWeaponBarProc", {"70"}},  {134, "GmWeaponBarProc", {"71"}},
      {178, "InvProc", {"72"}},             {181, "InvProc", {}},  // the inventory is open by now
  };
  GmSeamRecorder seam({"GmChatProc", "GmWeaponBarProc", "InvProc"});
  CreateView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    seam.calls.clear();
    input().Action(c.action);
    std::vector<std::string> got;
    for (const std::string& m : seam.CallsOf(c.slot))
      if (m == "70" || m == "71" || m == "72" || m == "73" || m == "74" || m == "75") got.push_back(m);
    EXPECT_EQ(got, c.messages);
  }
  EXPECT_TRUE(Open(17));
  // The recorded windows were made by the recorder's placeholders: they go
  // while it lives, before the real windows take their slots back.
  FrDestroy(gameView());
}

// Observing, the player's own actions are not taken; the common ones are,
// and 194 asks whether to leave observing instead of choosing whom to watch.
TEST_F(GmViewActionsTest, ObservingTakesOnlyTheCommonActions) {
  Observing(true);
  CreateView();
  input().Action(139);  // the inventory: the player's
  input().Action(185);  // the friends: common
  EXPECT_FALSE(Open(17));
  EXPECT_TRUE(Open(13));
  input().Action(194);  // the observer's own: asks whether to leave
  EXPECT_FALSE(Open(26));
  EXPECT_TRUE(Child(GM_CHILD_LEAVE_OBSERVING));
  Observing(false);
}

}  // namespace
