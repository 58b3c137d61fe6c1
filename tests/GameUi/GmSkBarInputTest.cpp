// What the player does with the skill bar: clicks (use, order a hero,
// announce, open the deck builder, drag), drags and drops between slots and
// from skill lists, placing a skill with its copies and conflicts, and the
// deck builder's overlay.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "support/gameui/GmSkBarKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr uint32_t kSkInHero = 40, kSkInOther = 50, kSkInTarget = 77;
constexpr uint32_t kSkX = 10, kSkY = 11, kSkZ = 12;

// A frame that takes what is dropped on it with answer 5, as the game view
// in an outpost takes a skill dragged off the bar.
uint32_t GmSkInTakerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAG_OVER) *reinterpret_cast<int32_t*>(reinterpret_cast<const FrDragMsgRec*>(p1)->answer) = 5;
  return FrCallNextProc(msg, p1, p2);
}

// The deck builder's answer to 0x1000018C.
uint32_t s_skInEditing = 0;
uint32_t GmSkInDeckBuilderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GameEvtGmDeckBuilderQuery::kNumber)
    *GameEvtRecordOf<GameEvtGmDeckBuilderQuery>(p1)->out = s_skInEditing;
  return FrCallNextProc(msg, p1, p2);
}

class GmSkBarInputTest : public GmSkBarKit {
 protected:
  void SetUp() override {
    GmSkBarKit::SetUp();
    h.heroes = {kSkInHero};
    h.target = kSkInTarget;
  }
  bool CursorOpen() const { return FrGetChild(FrGetRoot(), FR_CHILD_CURSOR) != 0; }
  // A skill of the game's table whose flags have `bits` and none of
  // `without`, other than those of `not_`.
  uint32_t RealSkill(uint32_t bits, uint32_t without, std::initializer_list<uint32_t> not_ = {}) {
    const uint32_t id = GmSkFindSkill([&](const ConstSkillRec& r) {
      if ((r.flags & bits) != bits || (r.flags & (without | SKILL_F_REPEATABLE)) || r.skillClass == 5 ||
          r.skillClass == 6)
        return false;
      for (uint32_t n : not_)
        if (r.id == n) return false;
      return true;
    });
    EXPECT_NE(id, 0u);
    h.skills[id] = *ConstGetSkill(id);
    return id;
  }
  // Drops skill `skill` from list or slot `from` of `agent` onto slot `to`.
  void DropOn(uint32_t to, uint32_t skill, uint32_t agent, uint32_t from) {
    const GmSkDragPayload payload{skill, agent, from};
    input().DragPayload(view().frame(), GM_SKBAR_DRAG_KIND, &payload, sizeof payload, Vec2{700, 500},
                        SlotPoint(to));
  }
};

TEST_F(GmSkBarInputTest, Clicks) {
  struct Case {
    const char* what;
    uint32_t style, agent, instanceType, button;
    uint32_t selectHeld, announceHeld, slotActive;
    GmHudLines lines;
    bool deckBuilder, drag;
  };
  const Case cases[] = {
      {"hero bar with action 208 held", 0x14100, kSkInHero, 1, FrButtonLeft, 1, 0, 0, {"SendSlot28(40, 3)"}, false,
       false},
      {"announce key in an outpost", 0xE000, 1, 0, FrButtonLeft, 0, 1, 0, {"HudPing(9, 1)"}, false, false},
      {"outpost bar opens the deck builder", 0xE000, 1, 0, FrButtonLeft, 0, 0, 0, {}, true, false},
      {"player's usable bar", 0xC000, 1, 1, FrButtonLeft, 0, 0, 0, {"UseBarSlot(1, 3)"}, false, false},
      {"hero's active slot stops", 0x14100, kSkInHero, 1, FrButtonLeft, 0, 0, 1, {"SendStop33(40, 10, 0)"}, false,
       false},
      {"hero's other slot uses on the target", 0x14100, kSkInHero, 1, FrButtonLeft, 0, 0, 0,
       {"SendUse32(40, 10, 0, 77)"}, false, false},
      {"announce key outside an outpost uses", 0xC000, 1, 1, FrButtonLeft, 0, 1, 0, {"UseBarSlot(1, 3)"}, false,
       false},
      {"deck builder's bar drags", 0x11100, kSkInHero, 0, FrButtonLeft, 0, 0, 0, {}, false, true},
      {"usable bar in an outpost drags", 0xC000, 1, 0, FrButtonLeft, 0, 0, 0, {}, false, true},
      {"right button", 0xC000, 1, 1, FrButtonRight, 1, 1, 0, {}, false, false},
      {"middle button", 0x11100, kSkInHero, 0, FrButtonMiddle, 0, 0, 0, {}, false, false},
  };
  for (const Case& c : cases) {
    h.instanceType = c.instanceType;
    h.selectHeld = c.selectHeld, h.announceHeld = c.announceHeld;
    h.Put(c.agent, 3, kSkX);
    h.At(c.agent, 3).active = c.slotActive;
    MakeBar(c.style, c.agent);
    h.Take();
    events.Take();
    input().Press(c.button, SlotPoint(3));
    EXPECT_EQ(CursorOpen(), c.drag) << c.what;
    input().Release(c.button, SlotPoint(3));
    Frame();
    EXPECT_FALSE(CursorOpen()) << c.what << ": the drag's cursor closes with it";
    EXPECT_EQ(h.Take(), c.lines) << c.what;
    const auto toggles = events.Of<GameEvtGmDeckBuilderToggle>();
    EXPECT_EQ(toggles.size(), c.deckBuilder ? 1u : 0u) << c.what;
    if (c.deckBuilder && !toggles.empty()) EXPECT_EQ(toggles[0]->Value(), c.agent);
    FrDestroy(bar_);
  }
}

// Drops onto a slot: accepted only for the bar's agent and another skill,
// and from a skill list only in an outpost; a slot's skill swaps places.
TEST_F(GmSkBarInputTest, DragAndDrop) {
  struct Case {
    const char* what;
    uint32_t instanceType, skill, agent, from;
    GmHudLines lines;
  };
  const Case cases[] = {
      {"from a list in an outpost", 0, kSkZ, 1, GM_SKBAR_DROP_FROM_LIST, {"BarSet(1, 2, 12, 0)"}},
      {"from a list in an explorable area", 1, kSkZ, 1, GM_SKBAR_DROP_FROM_LIST, {}},
      {"from slot 0", 1, kSkX, 1, 0, {"BarSwap(1, 0, 2)"}},
      {"from slot 0 that no longer holds it", 1, kSkZ, 1, 0, {}},
      {"another agent's skill", 0, kSkZ, kSkInOther, 0, {}},
      {"the skill the slot holds", 0, kSkY, 1, 0, {}},
  };
  for (const Case& c : cases) {
    h.instanceType = c.instanceType;
    h.Put(1, 0, kSkX);
    h.Put(1, 2, kSkY);
    h.Rec(kSkZ);
    h.owned[kSkZ] = 1;
    MakeBar(0xC000, 1);
    h.Take();
    DropOn(2, c.skill, c.agent, c.from);
    Frame();
    EXPECT_EQ(h.Take(), c.lines) << c.what;
    FrDestroy(bar_);
  }
}

// The source's end: a drop answered 5 (the world in an outpost) takes the
// skill off the bar. An item dragged across the bar is not a skill: refused.
TEST_F(GmSkBarInputTest, DragOffTheBarAndOtherKinds) {
  h.instanceType = 0;
  h.Put(1, 0, kSkX);
  MakeBar(0xC000, 1);
  const FrId taker = view().Open(900, GmSkInTakerProc);
  FrSetRect(taker, Vec2{600, 300}, Vec2{100, 100});
  FrSetMouseMask(taker, 8, 0);
  Frame();
  h.Take();
  input().Press(FrButtonLeft, SlotPoint(0));
  input().Move(Vec2{650, 350});
  input().Release(FrButtonLeft, Vec2{650, 350});
  Frame();
  EXPECT_EQ(h.Take(), GmHudLines{"BarSet(1, 0, 0, 0)"});
  EXPECT_FALSE(CursorOpen());

  const uint32_t item = 4242;
  input().DragPayload(view().frame(), 5, &item, sizeof item, Vec2{700, 500}, SlotPoint(2));
  Frame();
  EXPECT_EQ(h.Take(), GmHudLines{});
  EXPECT_TRUE(log.Has("GmSkSlot (drag kind 5, message 40): not a skill, ignored"));
}

// Placing a skill dropped from a list (an outpost, the player's bar unless
// said): its stand-in id, whether the bar's owner may use it, its copies.
TEST_F(GmSkBarInputTest, Placing) {
  struct Case {
    const char* what;
    std::function<void(GmHudStub&)> setup;
    uint32_t agent, skill;
    GmHudLines lines;
  };
  const Case cases[] = {
      {"an owned skill", [](GmHudStub& s) { s.owned[kSkZ] = 1; }, 1, kSkZ, {"BarSet(1, 2, 12, 0)"}},
      {"a skill not owned", [](GmHudStub&) {}, 1, kSkZ, {}},
      {"a skill on the bar with every copy placed moves its copy 0",
       [](GmHudStub& s) {
         s.owned[kSkZ] = 1;
         s.Put(1, 5, kSkZ, 0);
       },
       1, kSkZ, {"BarSet(1, 5, 0, 0)", "BarSet(1, 2, 12, 0)"}},
      {"its alternative id",
       [](GmHudStub& s) {
         s.Rec(kSkZ).flags = 0x400000;
         s.Rec(kSkZ).counterpart = 20;
         s.Rec(20);
         s.owned[20] = 1;
       },
       1, kSkZ, {"BarSet(1, 2, 20, 0)"}},
      {"3068 as 411",
       [](GmHudStub& s) {
         s.Rec(3068);
         s.Rec(411);
         s.owned[411] = 1;
       },
       1, 3068, {"BarSet(1, 2, 411, 0)"}},
      {"sealed deck: the pool of the skill's profession",
       [](GmHudStub& s) {
         s.mapId = 796;
         s.sealedMaps = {796};
         s.prefValue[34] = 9;
         s.Rec(kSkZ).profession = 3;
         s.pool = {{kSkZ, 3, 0}};
       },
       1, kSkZ, {"BarSet(1, 2, 12, 0)"}},
      {"sealed deck: the common pool",
       [](GmHudStub& s) {
         s.mapId = 796;
         s.sealedMaps = {796};
         s.prefValue[34] = 9;
         s.Rec(kSkZ).profession = 3;
         s.pool = {{kSkZ, 0, 0}};
       },
       1, kSkZ, {"BarSet(1, 2, 12, 0)"}},
      {"sealed deck without a seed",
       [](GmHudStub& s) {
         s.mapId = 796;
         s.sealedMaps = {796};
         s.pool = {{kSkZ, 0, 0}};
       },
       1, kSkZ, {}},
      {"maps 721-725 own every skill", [](GmHudStub& s) { s.mapId = 723; }, 1, kSkZ, {"BarSet(1, 2, 12, 0)"}},
      {"a hero's unlocked skill", [](GmHudStub& s) { s.unlocked = {kSkZ}; }, kSkInHero, kSkZ,
       {"BarSet(40, 2, 12, 0)"}},
      {"a hero's locked skill", [](GmHudStub&) {}, kSkInHero, kSkZ, {}},
      {"a hero that left the party", [](GmHudStub& s) { s.owned[kSkZ] = 1; }, kSkInOther, kSkZ, {}},
  };
  for (const Case& c : cases) {
    GmHudStub& s = h;
    s.bars.clear(), s.owned.clear(), s.unlocked.clear(), s.pool.clear(), s.sealedMaps.clear(), s.prefValue.clear();
    s.skills.clear();
    s.mapId = 100, s.instanceType = 0;
    s.Rec(kSkZ);
    c.setup(s);
    s.Put(c.agent, 2, kSkY);
    MakeBar(0xC000, c.agent);
    s.Take();
    DropOn(2, c.skill, c.agent, GM_SKBAR_DROP_FROM_LIST);
    EXPECT_EQ(s.Take(), c.lines) << c.what;
    FrDestroy(bar_);
  }
  EXPECT_TRUE(log.Has("GmSkSlot (skill 12, agent 40): not unlocked for heroes, refused"));
  EXPECT_TRUE(log.Has("GmSkSlot (skill 12, agent 50): neither the player nor a hero, refused"));
}

// The skills that cannot stand beside the new one leave the bar: the other
// one-per-bar skill, the excess three-per-bar one (told in chat).
TEST_F(GmSkBarInputTest, PlacingClearsConflicts) {
  h.instanceType = 0;
  const uint32_t one1 = RealSkill(SKILL_F_ONE_PER_BAR, SKILL_F_THREE_PER_BAR);
  const uint32_t one2 = RealSkill(SKILL_F_ONE_PER_BAR, SKILL_F_THREE_PER_BAR, {one1});
  h.owned[one2] = 1;
  h.Put(1, 5, one1);
  MakeBar(0xC000, 1);
  h.Take();
  DropOn(2, one2, 1, GM_SKBAR_DROP_FROM_LIST);
  EXPECT_EQ(h.Take(), (GmHudLines{"BarSet(1, 5, 0, 0)", "BarSet(1, 2, " + std::to_string(one2) + ", 0)"}));
  FrDestroy(bar_);

  h.bars.clear();
  uint32_t three[4];
  for (uint32_t i = 0; i < 4; ++i)
    three[i] = RealSkill(SKILL_F_THREE_PER_BAR, SKILL_F_ONE_PER_BAR, {i > 0 ? three[0] : 0, i > 1 ? three[1] : 0, i > 2 ? three[2] : 0});
  for (uint32_t i = 0; i < 3; ++i) h.Put(1, 4 + i, three[i]);
  h.owned[three[3]] = 1;
  MakeBar(0xC000, 1);
  h.Take();
  DropOn(0, three[3], 1, GM_SKBAR_DROP_FROM_LIST);
  const GmHudLines lines = h.Take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "BarSet(1, 4, 0, 0)") << "the slots are read from 7 down: slot 4 is the third";
  EXPECT_EQ(lines[1], "PostText(10, 72196{1:3,10:" + std::to_string(h.skills[three[0]].nameId) + "{}})");
  EXPECT_EQ(lines[2], "BarSet(1, 0, " + std::to_string(three[3]) + ", 0)");
}

// Hover lights the slot under the pointer (with a skill); an outpost bar
// lights every slot while the pointer is anywhere over it.
TEST_F(GmSkBarInputTest, Hover) {
  h.Put(1, 3, kSkX);
  MakeBar(0xC000, 1);
  input().Move(SlotPoint(3));
  EXPECT_EQ(Icons(), GmHudLines{"3: 81 1"});
  input().Move(SlotPoint(4));
  EXPECT_EQ(Icons(), (GmHudLines{"3: 81 0", "4: 81 0"})) << "slot 4 has no skill";
  input().Move(Vec2{700, 500});
  Icons();
  FrDestroy(bar_);

  h.instanceType = 0;
  MakeBar(0xE000, 1);
  input().Move(SlotPoint(4));
  GmHudLines lines = Icons();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "3: 81 1") + std::count(lines.begin(), lines.end(), "0: 81 1"), 2);
  input().Move(Vec2{700, 500});
  lines = Icons();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "7: 81 0"), lines.end());
}

// While the deck builder edits an agent the outpost bar's slots are dimmed
// under a dark overlay; asked again when the agent changes.
TEST_F(GmSkBarInputTest, DeckBuilderOverlay) {
  h.instanceType = 0;
  const FrId builder = view().Open(901, GmSkInDeckBuilderProc);
  FrListen(builder, GameEvtGmDeckBuilderQuery::kNumber);
  s_skInEditing = 1;
  MakeBar(0xE000, 1);
  EXPECT_NE(FrGetChild(Slot(0), 0), 0u) << "the builder was open when the bar came";
  GameEvtGmDeckBuilderAgentRec closed{0};
  GameEvtSend<GameEvtGmDeckBuilderAgent>(&closed);
  EXPECT_EQ(FrGetChild(Slot(0), 0), 0u);
  EXPECT_EQ(Icons(0), GmHudLines{"76 0"});
  GameEvtGmDeckBuilderAgentRec opened{kSkInHero};
  GameEvtSend<GameEvtGmDeckBuilderAgent>(&opened);
  EXPECT_EQ(Icons(0), GmHudLines{"76 1"});
  EXPECT_NE(FrGetChild(Slot(0), 0), 0u);
  FrDestroy(bar_);

  MakeBar(0xC000, 1);
  GameEvtSend<GameEvtGmDeckBuilderAgent>(&opened);
  EXPECT_EQ(FrGetChild(Slot(0), 0), 0u) << "not an outpost bar";
  EXPECT_EQ(Icons(), GmHudLines{});
  s_skInEditing = 0;
}

}  // namespace
