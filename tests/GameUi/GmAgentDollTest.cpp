// The agent doll and the posse roster on the commanders' fixture: what the
// agent doll tells its character doll (heard by the doll's listener), its
// visibility flags, drops, equipment events and overlay; the roster's
// portraits, layout, shared selection and mends.
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "support/gameui/GmCommanderKit.h"
#include "support/gameui/GmFigureStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// What the character dolls heard, "message:words" (records by their known sizes).
Lines s_gmAdtSeen;
void GmAdtListen(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  const auto* w = reinterpret_cast<const uint32_t*>(p1);
  std::string line = std::to_string(msg->message) + ":";
  switch (msg->message) {
    case GM_DOLL_MSG_SLOT_ITEM:
    case GM_DOLL_MSG_SLOT:
    case GM_DOLL_MSG_VIEW:
      line += w ? std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]) : "null";
      break;
    case GM_DOLL_MSG_VISIBILITY:
    case GM_DOLL_MSG_LOOK:
    case GM_DOLL_MSG_RANGE:
      line += w ? std::to_string(w[0]) + "," + std::to_string(w[1]) : "null";
      break;
    case GM_DOLL_MSG_MODEL:
    case GM_DOLL_MSG_CREATURE:
    case GM_DOLL_MSG_EMBLEM_DESIGN:
      line += p1 ? "set" : "null";
      break;
    default:
      line += std::to_string(p1);
      break;
  }
  s_gmAdtSeen.push_back(line);
}

// Selection notifications a parent frame heard, "frame:code:p1".
Lines s_gmAdtNotes;
uint32_t GmAdtParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
  if (msg->message == FR_MSG_CHILD_NOTIFY && rec->code == GM_POSSE_NOTIFY_SELECTED) {
    s_gmAdtNotes.push_back(std::to_string(msg->frameId) + ":" + std::to_string(rec->code) + ":" + std::to_string(rec->p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmAgentDollTest : public GmCommanderKit {
 protected:
  void SetUp() override {
    GmCommanderKit::SetUp();
    GmPosseRosterTestReset();
    s_gmAdtSeen.clear();
    s_gmAdtNotes.clear();
    GmDollTestSetListener(GmAdtListen);
  }
  void TearDown() override {
    GmDollTestSetListener(nullptr);
    GmCommanderKit::TearDown();
  }
  FrId Doll(uint32_t style, uint32_t agent = 0) {
    const FrId d = FrCreate(0, style, 0, GmAgentDollProc, 0, nullptr);
    FrSetRect(d, Vec2{10, 10}, Vec2{60, 90});
    if (agent) FrSendMsg(d, GM_AGENT_DOLL_MSG_AGENT, agent, 0);
    return d;
  }
  static Lines Take() { return std::move(s_gmAdtSeen); }
  // The message-81 lines among what the doll heard.
  static Lines Visibility() {
    Lines out;
    for (const std::string& l : Take())
      if (l.rfind("81:", 0) == 0) out.push_back(l);
    return out;
  }
  FrId Roster(float width = 400) {
    const FrId parent = FrCreate(0, 0, 0, GmAdtParentProc, 0, nullptr);
    FrSetRect(parent, Vec2{0, 0}, Vec2{width, 100});
    const FrId r = FrCreate(parent, 0, 1, GmPosseRosterProc, 0, nullptr);
    FrSetRect(r, Vec2{0, 0}, Vec2{width, 100});
    return r;
  }
  static uint32_t Selected(FrId roster) {
    uint32_t agent = 0;
    FrSendMsg(roster, GM_POSSE_MSG_SELECTED, reinterpret_cast<uintptr_t>(&agent), 0);
    return agent;
  }
  // The roster's children from left to right, "P<agent>" or "E<id>".
  std::string Row(FrId roster) {
    Frame();
    std::vector<std::pair<float, std::string>> cells;
    for (uint32_t id = 0; id < 8; ++id)
      if (const FrId c = FrGetChild(roster, int32_t(id))) cells.push_back({Pos(c), "E" + std::to_string(id)});
    for (uint32_t agent : {kGmCmdKitOwn, kGmCmdKitHero, kGmCmdKitHero2, kGmCmdKitPlayerPet, kGmCmdKitHeroPet})
      if (const FrId c = FrGetChild(roster, int32_t(GM_POSSE_PORTRAIT_BASE + agent)))
        cells.push_back({Pos(c), "P" + std::to_string(agent)});
    std::sort(cells.begin(), cells.end());
    std::string out;
    for (const auto& c : cells) out += c.second + " ";
    return out;
  }
  static float Pos(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return pos.x;
  }
};

// Agent 0 hides the doll; the same agent again says nothing; message 90's
// part mask follows focus 3 with snap only.
TEST_F(GmAgentDollTest, AgentAndLook) {
  const FrId d = Doll(0x4000, kGmCmdKitHero);
  const FrId inner = FrGetChild(d, 1);
  EXPECT_TRUE(FrIsVisible(inner));
  EXPECT_TRUE(FrHasTooltip(inner)) << "style 0x4000 names the agent";
  Take();
  FrSendMsg(d, GM_AGENT_DOLL_MSG_AGENT, kGmCmdKitHero, 0);
  EXPECT_EQ(Take(), Lines{}) << "the same agent";
  FrSendMsg(d, GM_AGENT_DOLL_MSG_AGENT, 0, 0);
  EXPECT_FALSE(FrIsVisible(inner));
  EXPECT_FALSE(FrHasTooltip(inner));
  EXPECT_EQ(Take(), Lines{}) << "nothing else without an agent";

  struct Case {
    uint32_t focus, snap;
    const char* mask;
  };
  for (const Case& c : {Case{3, 1, "73:4294967152"}, Case{3, 0, "73:0"}, Case{1, 1, "73:0"}}) {
    const uint32_t look[2] = {c.focus, c.snap};
    FrSendMsg(d, GM_AGENT_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
    EXPECT_EQ(Take(), (Lines{"82:" + std::to_string(c.focus) + "," + std::to_string(c.snap), c.mask}));
  }
}

// The player's visibility flags by the instance type and the visibility word;
// a design of message 89 shows the emblem and hides parts 7 and 8 on any agent.
TEST_F(GmAgentDollTest, Visibility) {
  struct Case {
    const char* what;
    uint32_t agent, type, word;
    bool design;
    uint32_t flags;
  };
  const Case cases[] = {
      {"type 1, word lacking 1 and 4", kGmCmdKitOwn, 1, 0xFF & ~0x5u, false, 3},
      {"type 1, everything shown", kGmCmdKitOwn, 1, 0xFF, false, 0},
      {"outside, word lacking 2 and 128", kGmCmdKitOwn, 0, 0xFF & ~0x82u, false, 9},
      {"another type hides nothing", kGmCmdKitOwn, 2, 0, false, 0},
      {"a design on the player", kGmCmdKitOwn, 1, 0, true, 0xE},
      {"a design on a hero", kGmCmdKitHero, 1, 0, true, 0xC},
      {"a hero without one", kGmCmdKitHero, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetInstance(c.type);
    ChCliGetContext()->visibilityFlags = c.word;
    const FrId d = Doll(0);
    if (c.design) {
      const uint32_t design[7] = {1, 2, 3, 4, 5, 6, 7};
      FrSendMsg(d, GM_AGENT_DOLL_MSG_EMBLEM, reinterpret_cast<uintptr_t>(design), 0);
    }
    Take();
    FrSendMsg(d, GM_AGENT_DOLL_MSG_AGENT, c.agent, 0);
    EXPECT_EQ(Visibility(), Lines{"81:4294967295," + std::to_string(c.flags)});
    FrDestroy(d);
  }
}

// Setting an agent empties the nine slots before the appearance; the player
// gets its composite's word without a borrowed one.
TEST_F(GmAgentDollTest, PlayerAppearance) {
  Doll(0, kGmCmdKitOwn);
  const Lines seen = Take();
  ASSERT_GE(seen.size(), 11u);
  for (uint32_t slot = 0; slot < 9; ++slot) EXPECT_EQ(seen[slot], "76:0," + std::to_string(slot) + ",0");
  EXPECT_EQ(seen[9], "74:null");
  EXPECT_EQ(seen[10].substr(0, 3), "71:");
}

// The figure by the kind of agent: another player's from its slot entry (an
// item word with a low half of 0 is skipped); a hero's and a pet's a
// composite of their record's two ids, hero 16 as a creature's (none without
// a model file); any other agent the one its view builds, and with none
// nothing is said.
TEST_F(GmAgentDollTest, AppearanceByKind) {
  GmFigureStandIn(archive_);
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);  // values 3 and 4: the composite's ids
  Hero(16, kGmCmdKitHero2);
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn);  // values 1 and 2
  Send(179, {{1, Num(kGmCmdKitHeroPet)}, {2, Num(kGmCmdKitHero)}, {3, "\"Pip\""}, {4, "0"}, {5, "0"}, {6, "0"}});
  Character(kGmCmdKitFoe, 3);
  av->Edit(kGmCmdKitFoe)->dollModel = true;
  Character(kGmCmdKitGadget, 3);
  ChCliContext* ctx = ChCliGetContext();
  ctx->slots.GrowToCount(kGmCmdKitFriend + 1);
  ChCliAgentSlot& slot = ctx->slots[kGmCmdKitFriend];
  slot.word0 = 0x1234;
  const uint32_t words[5] = {0x00020011, 0x00050000, 0, 0x00070013, 0};
  for (uint32_t i = 0; i < 5; ++i) slot.words[i] = words[i], slot.objects[i] = 40 + i;
  struct Case {
    const char* what;
    uint32_t agent;
    Lines heard;
    std::vector<std::string> made;  // CpsCreateComposite's file ids
    size_t viewDolls;               // AvCharBuildDoll calls
  };
  const Case cases[] = {
      {"another player", kGmCmdKitFriend, {"74:null", "71:4660", "83:17,2,40", "83:19,7,43"}, {}, 0},
      {"a hero", kGmCmdKitHero, {"74:set"}, {"3,4"}, 0},
      {"hero 16", kGmCmdKitHero2, {"75:set"}, {"3,4"}, 0},
      {"a pet", kGmCmdKitPlayerPet, {"74:set"}, {"1,2"}, 0},
      {"a pet without a model file", kGmCmdKitHeroPet, {}, {}, 0},
      {"a monster with a doll model", kGmCmdKitFoe, {"74:set"}, {}, 1},
      {"a monster without", kGmCmdKitGadget, {}, {}, 1},
  };
  const uint32_t live = AvRecorder::LiveComposites();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    av->TakeCalls();
    Take();
    const FrId d = Doll(0, c.agent);
    Lines heard;
    for (const std::string& l : Take())
      for (const char* m : {"71:", "74:", "75:", "83:"})
        if (l.rfind(m, 0) == 0) heard.push_back(l);
    EXPECT_EQ(heard, c.heard);
    std::vector<std::string> made;
    for (const MsgRecordedCall& call : av->CallsOf("CpsCreateComposite"))
      made.push_back(std::to_string(call.args[0].u32) + "," + std::to_string(call.args[1].u32));
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(av->CallsOf("AvCharBuildDoll").size(), c.viewDolls);
    FrDestroy(d);
  }
  EXPECT_EQ(AvRecorder::LiveComposites(), live) << "the agent doll releases what it lends";
}

// Drops by the kind of drag, the doll's agent and the item's class: storage
// gold only on the own doll while some may be withdrawn; an item only on an
// agent with equipment, a hero refusing classes 0x1FC. A drop answered 6
// asks the game view to equip the item on the doll's agent.
TEST_F(GmAgentDollTest, Drops) {
  Send(327, {{1, "10"}, {2, "0"}});  // the player's inventory
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);
  constexpr uint32_t kSword = 700, kCap = 701;
  ItCliItemSet(kSword, 1, 2, 0, 0, 0, 0, 0, 0, nullptr);  // type 2: class 0x1
  ItCliItemSet(kCap, 1, 7, 0, 0, 0, 0, 0, 0, nullptr);    // type 7: class 0x4
  for (uint32_t id : {kSword, kCap}) ASSERT_TRUE(ItCliItemSetDetails(id, 0, 1, TextFromId(5900), 0, nullptr));
  struct Case {
    const char* what;
    uint32_t agent, storage, kind, item;
    int32_t answer;  // -1: none
  };
  const Case cases[] = {
      {"gold on the own doll", kGmCmdKitOwn, 50, 4, 0, 5},
      {"gold with none to withdraw", kGmCmdKitOwn, 0, 4, 0, -1},
      {"gold on a hero", kGmCmdKitHero, 50, 4, 0, -1},
      {"an item of class 0x1 on a hero", kGmCmdKitHero, 0, 5, kSword, 6},
      {"an item of class 0x4 on a hero", kGmCmdKitHero, 0, 5, kCap, -1},
      {"an item on an agent without equipment", kGmCmdKitFoe, 0, 5, kSword, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t storage = ItCliGetStorageGold();
    if (c.storage > storage) Send(324, {{1, "10"}, {2, Num(c.storage - storage)}});
    if (c.storage < storage) Send(339, {{1, "10"}, {2, Num(storage - c.storage)}});
    ASSERT_EQ(ItCliGetStorageGold(), c.storage);
    const FrId d = Doll(0, c.agent);
    int32_t answer = -1;
    FrDragMsgRec drag{};
    drag.kind = c.kind;
    drag.payload = &c.item;
    drag.answer = reinterpret_cast<uintptr_t>(&answer);
    // As the framework hands a drag to the frame under the pointer.
    FrSendToTop(&FrGetRecord(d)->handlers, FR_MSG_DRAG_OVER, reinterpret_cast<uintptr_t>(&drag), 0);
    EXPECT_EQ(answer, c.answer);
    events.Take();
    FrSendToTop(&FrGetRecord(d)->handlers, FR_MSG_DROP, reinterpret_cast<uintptr_t>(&drag), 0);
    const auto uses = events.Of<GameEvtGmItemUse>();
    if (c.answer == 6) {
      ASSERT_EQ(uses.size(), 1u);
      const auto* use = uses[0]->RecordAs<GameEvtGmItemUse>();
      EXPECT_EQ(use->item, c.item);
      EXPECT_EQ(use->agent, c.agent);
    } else {
      EXPECT_TRUE(uses.empty());
    }
    FrDestroy(d);
  }
}

// Equipment events reach the doll only from its agent's own inventory; a
// hidden item counts as none; taking one off empties its slot.
TEST_F(GmAgentDollTest, EquipmentEvents) {
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);  // its inventory is 8
  Doll(0, kGmCmdKitHero);
  struct Case {
    const char* what;
    bool equipped;
    uint32_t key, item, slot, visible;
    Lines heard;
  };
  const Case cases[] = {
      {"worn and shown", true, 8, 700, 2, 1, {"76:700,2,0"}},
      {"worn and hidden", true, 8, 701, 4, 0, {"76:0,4,0"}},
      {"another inventory's", true, 9, 702, 3, 1, {}},
      {"a slot beyond the nine", true, 8, 703, 9, 1, {}},
      {"taken off", false, 8, 700, 2, 0, {"76:0,2,0"}},
      {"taken off another inventory", false, 9, 702, 3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Take();
    if (c.equipped) {
      GameEvtInvEquippedRec rec{c.key, c.item, c.slot, c.visible};
      GameEvtSend<GameEvtInvEquipped>(&rec);
    } else {
      GameEvtInvUnequippedRec rec{c.key, c.item, c.slot};
      GameEvtSend<GameEvtInvUnequipped>(&rec);
    }
    EXPECT_EQ(Take(), c.heard);
  }
}

// The overlay comes with the first 86 or 87 and keeps its flags.
TEST_F(GmAgentDollTest, OverlayOnDemand) {
  const FrId d = Doll(0x1000, kGmCmdKitHero);
  EXPECT_EQ(FrGetChild(d, 2), 0u);
  FrSendMsg(d, GM_AGENT_DOLL_MSG_FRAME, 1, 0);
  EXPECT_NE(FrGetChild(d, 2), 0u);
  Take();
  const uint32_t colour[2] = {0xFF102030, 1};
  FrSendMsg(d, GM_AGENT_DOLL_MSG_BACKDROP, reinterpret_cast<uintptr_t>(colour), 0);
  EXPECT_EQ(Take(), Lines{"72:" + std::to_string(0xFF102030u) + ",1"}) << "with an agent only the colour";
}

// No party: the player and seven placeholders; followers the player owns join
// in order and leave; others' are ignored; cells follow the width.
TEST_F(GmAgentDollTest, RosterPortraitsAndLayout) {
  const FrId r = Roster(400);
  EXPECT_EQ(Row(r), "P30 E0 E1 E2 E3 E4 E5 E6 ");
  EXPECT_EQ(Selected(r), kGmCmdKitOwn);
  Follower(0, kGmCmdKitHero, 1, true);
  Follower(0, kGmCmdKitHero2, 1, true);
  Follower(0, kGmCmdKitFoe, 2, true);
  Follower(1, kGmCmdKitFriend, 1, true);
  Follower(0, kGmCmdKitHero, 1, true);  // already shown
  EXPECT_EQ(Row(r), "P30 P41 P42 E0 E1 E2 E3 E4 ");

  struct Case {
    float width;
    const char* cell;
    float preferred;
  };
  for (const Case& c : {Case{200, "25x37.5", 200}, Case{500, "45x67.5", 360}}) {
    FrSetRect(r, Vec2{0, 0}, Vec2{c.width, 100});
    Frame();
    const std::string rect = Rect(FrGetChild(r, int32_t(GM_POSSE_PORTRAIT_BASE + kGmCmdKitOwn)));
    EXPECT_EQ(rect.substr(rect.find(' ') + 1), c.cell);
    EXPECT_FLOAT_EQ(FrGetPreferredSize(r, Vec2{c.width, 100}).x, c.preferred);
  }

  // Removing the selected hero selects the player first.
  FrSendMsg(r, GM_POSSE_MSG_SELECT, kGmCmdKitHero, 0);
  s_gmAdtNotes.clear();
  Follower(0, kGmCmdKitHero, 1, false);
  Follower(0, 77, 1, false);  // never shown
  EXPECT_EQ(Selected(r), kGmCmdKitOwn);
  ASSERT_EQ(s_gmAdtNotes.size(), 1u);
  EXPECT_EQ(s_gmAdtNotes[0].substr(s_gmAdtNotes[0].find(':')), ":6:30");
  EXPECT_EQ(Row(r), "P30 P42 E0 E1 E2 E3 E4 E5 ");
}

// Two rosters share one selection: a left click in one selects in both, each
// parent hears once, one broadcast; a right click and a placeholder do nothing.
TEST_F(GmAgentDollTest, RosterSharedSelection) {
  const FrId a = Roster(), b = Roster();
  Follower(0, kGmCmdKitHero, 1, true);
  Frame();
  events.Take();
  s_gmAdtNotes.clear();
  FrMouseMsgRec right{}, left{};
  right.value = FrButtonRight;
  left.value = FrButtonLeft;
  const FrId portrait = FrGetChild(a, int32_t(GM_POSSE_PORTRAIT_BASE + kGmCmdKitHero));
  FrNotifyParent(portrait, GM_AGENT_DOLL_NOTIFY_BUTTON, reinterpret_cast<uintptr_t>(&right), 0);
  FrNotifyParent(FrGetChild(a, 0), GM_AGENT_DOLL_NOTIFY_BUTTON, reinterpret_cast<uintptr_t>(&left), 0);
  EXPECT_EQ(Selected(a), kGmCmdKitOwn);
  EXPECT_TRUE(s_gmAdtNotes.empty());

  FrNotifyParent(portrait, GM_AGENT_DOLL_NOTIFY_BUTTON, reinterpret_cast<uintptr_t>(&left), 0);
  EXPECT_EQ(Selected(a), kGmCmdKitHero);
  EXPECT_EQ(Selected(b), kGmCmdKitHero);
  EXPECT_EQ(GmPosseRosterShared(), kGmCmdKitHero);
  EXPECT_EQ(s_gmAdtNotes.size(), 2u);
  EXPECT_EQ(events.Of<GameEvtGmPosseSelected>().size(), 1u);

  // The last roster gone clears the choice; a new one starts from the player.
  FrDestroy(FrGetParent(a));
  FrDestroy(FrGetParent(b));
  EXPECT_EQ(GmPosseRosterShared(), 0u);
  EXPECT_EQ(Selected(Roster()), kGmCmdKitOwn);
}

// Before the player's character exists the roster holds eight placeholders;
// the next rebuild brings the player's portrait.
TEST_F(GmAgentDollTest, RosterBeforeThePlayer) {
  ChCliGetContext()->players[1].agentId = 0;
  const FrId r = Roster();
  EXPECT_EQ(Row(r), "E0 E1 E2 E3 E4 E5 E6 E7 ");
  EXPECT_EQ(Selected(r), 0u);
  ChCliGetContext()->players[1].agentId = kGmCmdKitOwn;
  GameEvtPartySelectedRec rec{};
  GameEvtSend<GameEvtPartySelected>(&rec);
  EXPECT_EQ(Row(r), "P30 E0 E1 E2 E3 E4 E5 E6 ");
  EXPECT_EQ(Selected(r), kGmCmdKitOwn);
}

}  // namespace
