// The skill bar's shape and what its slots show: the grid, the orientation
// and background, the refresh a slot sends its icon, the client's events
// each slot takes (its agent's, its skill's), tool tips and key labels.
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSkBarKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr uint32_t kSkBarHero = 40, kSkBarOther = 50;
constexpr uint32_t kSkA = 10, kSkB = 11;

class GmSkBarTest : public GmSkBarKit {};

TEST(GmSkBarShape, GridAndSlotPositions) {
  struct Case {
    float w, h;
    uint32_t style;
    uint32_t columns, rows;
    float cell;
  };
  const Case cases[] = {
      {800, 100, 0, 8, 1, 100},      // 8 x 1 wide
      {200, 100, 0, 4, 2, 50},       // ratio 2
      {100, 100, 0, 2, 4, 25},       // a square: |1 - 0.5| beats |1 - 2|, so 2 x 4
      {50, 400, 0, 1, 8, 50},        // tall
      {300, 0, 0, 8, 1, 0},          // height 0
      {100, 100, 0x10000, 8, 1, 12.5f},  // always one row
      {800, 40, 0x10000, 8, 1, 40},
  };
  for (const Case& c : cases) {
    const GmSkGrid g = GmSkBarGridOf(c.w, c.h, c.style);
    EXPECT_EQ(g.columns, c.columns) << c.w << " x " << c.h;
    EXPECT_EQ(g.rows, c.rows) << c.w << " x " << c.h;
    EXPECT_FLOAT_EQ(g.cell, c.cell) << c.w << " x " << c.h;
  }
  // Slot 0 at the top left (y up), rows going down.
  const GmSkGrid g = GmSkBarGridOf(200, 100, 0);
  struct Pos {
    uint32_t slot;
    float x, y;
  };
  for (const Pos p : {Pos{0, 0, 50}, Pos{3, 150, 50}, Pos{4, 0, 0}, Pos{7, 150, 0}}) {
    const Vec2 at = GmSkBarSlotPos(g, 100, p.slot);
    EXPECT_FLOAT_EQ(at.x, p.x) << p.slot;
    EXPECT_FLOAT_EQ(at.y, p.y) << p.slot;
  }
}

TEST(GmSkBarShape, OrientationAndBackground) {
  struct Case {
    const char* where;
    float x, y, w, h;
    uint32_t orientation;
  };
  const Case cases[] = {
      {"wide, bottom of the screen", 300, 0, 400, 50, 0},
      {"wide, centre on the half", 300, 359, 400, 50, 0},
      {"wide, top", 300, 700, 400, 50, 3},
      {"tall, left", 0, 200, 50, 400, 1},
      {"tall, right", 970, 200, 50, 400, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GmSkBarOrientationOf(c.x, c.y, c.w, c.h, 1024, 768), c.orientation) << c.where;

  // The nine-grid widens the paint rectangle by the row's margins, its ends
  // swapped where the art is mirrored.
  struct Row {
    uint32_t orientation, variant, file;
    FrRect rect;
  };
  const FrRect paint{0, 0, 400, 50};
  const Row rows[] = {
      {0, 0, 143021, {-16, -11, 416, 57}},
      {1, 1, 143024, {-11, -16, 407, 66}},
      {2, 0, 143022, {411, -16, -7, 66}},   // mirrored across: x ends swapped
      {3, 1, 143023, {-16, 61, 416, -7}},   // mirrored up: y ends swapped
  };
  for (const Row& r : rows) {
    const GmSkBarBackground& row = GmSkBarBackgroundRow(r.orientation, r.variant);
    EXPECT_EQ(row.file, r.file) << r.orientation;
    const FrRect got = GmSkBarBackgroundRect(row, paint);
    EXPECT_FLOAT_EQ(got.x0, r.rect.x0) << r.orientation;
    EXPECT_FLOAT_EQ(got.y0, r.rect.y0) << r.orientation;
    EXPECT_FLOAT_EQ(got.x1, r.rect.x1) << r.orientation;
    EXPECT_FLOAT_EQ(got.y1, r.rect.y1) << r.orientation;
  }
}

TEST(GmSkBarShape, RechargeShown) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint32_t ms, seconds;
    float remaining, total;
  };
  const Case cases[] = {
      {0, 20, 0, 0},                        // ready
      {0x7FFFFFFF, 20, inf, inf},           // no end
      {5000, 20, 5, 20},
      {25000, 20, 25, 25},                  // longer than the skill's own
      {1500, 0x7FFFFFFF, 1.5f, 1.5f},       // a skill without a recharge time
  };
  for (const Case& c : cases) {
    const GmSkRecharge r = GmSkRechargeOf(c.ms, c.seconds);
    EXPECT_FLOAT_EQ(r.remaining, c.remaining) << c.ms;
    EXPECT_FLOAT_EQ(r.total, c.total) << c.ms;
  }
}

TEST_F(GmSkBarTest, LaysOutAndAnswersItsSize) {
  const FrId bar = MakeBar(0xC000, h.player, Vec2{200, 100});
  EXPECT_EQ(FrGetPreferredSize(bar, Vec2{200, 100}).x, 200);
  EXPECT_EQ(FrGetPreferredSize(bar, Vec2{200, 100}).y, 100);
  GmSkBarGeometry geometry{};
  FrSendMsg(bar, GM_SKBAR_MSG_GEOMETRY, reinterpret_cast<uintptr_t>(&geometry), 0);
  EXPECT_EQ(geometry.pos.x, 0);
  EXPECT_EQ(geometry.pos.y, 50);
  EXPECT_EQ(geometry.size.x, 50);
  Vec2 pos{}, size{};
  FrGetGeometry(Slot(7), &pos, &size, nullptr, nullptr);
  EXPECT_EQ(pos.x, 150);
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(size.y, 50);
  // The slots take the bar's tip, outpost and usable styles.
  EXPECT_EQ(FrTestStyle(Slot(0), ~0u), 0x4000u);
}

// A refresh tells the icon everything in one order; a slot of another agent
// or of no skill shows none of it.
TEST_F(GmSkBarTest, RefreshSequence) {
  MakeBar(0xC000, h.player);
  h.Put(h.player, 3, kSkA);
  h.Rec(kSkA).adrenaline = 75;
  h.Rec(kSkA).recharge = 20;
  GmHudStub::Slot& s = h.At(h.player, 3);
  s.charge = 40, s.disabled = 1, s.active = 1, s.rechargeMs = 5000;
  Icons();
  GameEvtCharAgentRec changed{h.player};
  GameEvtSend<GameEvtCharSkillBarChanged>(&changed);
  EXPECT_EQ(Icons(3), (GmHudLines{"70 0", "87 10", "73 (40, 75)", "75 1", "82 0", "83 1", "84 (5, 20)", "78 0",
                                  "86 1"}))
      << "a new skill in an explorable area: the marker effect first";
  EXPECT_EQ(Icons(0), (GmHudLines{"87 0", "73 none", "75 0", "82 0", "83 0", "84 (0, 0)", "78 0", "86 0"}));

  // In an outpost: no charge, no marker, not usable; a skill not for this map.
  h.instanceType = 0;
  h.unavailable.insert(kSkA);
  h.Put(h.player, 3, kSkB);
  GameEvtSend<GameEvtCharSkillBarChanged>(&changed);
  EXPECT_EQ(Icons(3), (GmHudLines{"87 11", "73 none", "75 1", "82 0", "83 1", "84 (5, 5)", "78 0", "86 0"}));
  h.Put(h.player, 3, kSkA);
  GameEvtSend<GameEvtCharSkillBarChanged>(&changed);
  EXPECT_EQ(Icons(3)[6], "78 1");
}

// Each client event reaches the slots of its agent (and of its skill and
// copy where it names them), never another agent's bar.
TEST_F(GmSkBarTest, EventsByAgentSkillAndCopy) {
  MakeBar(0xC000, h.player);
  h.Put(h.player, 1, kSkA, 0);
  h.Put(h.player, 2, kSkA, 1);
  GameEvtCharAgentRec changed{h.player};
  GameEvtSend<GameEvtCharSkillBarChanged>(&changed);
  Icons();

  struct Case {
    const char* what;
    std::function<void(uint32_t agent)> send;
    GmHudLines lines;
  };
  const Case cases[] = {
      {"0x58 adrenaline grew",
       [](uint32_t a) {
         GameEvtCharAdrenalineGrewRec r{a, 25};
         GameEvtSend<GameEvtCharAdrenalineGrew>(&r);
       },
       {"0: 74 25", "1: 74 25", "2: 74 25", "3: 74 25", "4: 74 25", "5: 74 25", "6: 74 25", "7: 74 25"}},
      {"0x5A slot 2 disabled",
       [](uint32_t a) {
         GameEvtCharSkillDisabledRec r{a, 2, 1};
         GameEvtSend<GameEvtCharSkillDisabled>(&r);
       },
       {"2: 75 1"}},
      {"0x5B copy 1 pending",
       [](uint32_t a) {
         GameEvtCharSkillUseRec r{a, kSkA, 1, 1};
         GameEvtSend<GameEvtCharSkillPending>(&r);
       },
       {"2: 82 1"}},
      {"0x5C copy 0 active",
       [](uint32_t a) {
         GameEvtCharSkillUseRec r{a, kSkA, 0, 1};
         GameEvtSend<GameEvtCharSkillActive>(&r);
       },
       {"1: 83 1"}},
      {"0x5D copy 0 recharging",
       [](uint32_t a) {
         GameEvtCharSkillRechargeRec r{a, kSkA, 0, 3, 8};
         GameEvtSend<GameEvtCharSkillRecharge>(&r);
       },
       {"1: 84 (3, 8)"}},
  };
  for (const Case& c : cases) {
    c.send(kSkBarOther);
    EXPECT_EQ(Icons(), GmHudLines{}) << c.what << " for another agent";
    c.send(h.player);
    EXPECT_EQ(Icons(), c.lines) << c.what;
  }

  // 0x59: the charge read afresh for the slots with a skill.
  h.Rec(kSkA).adrenaline = 100;
  h.At(h.player, 1).charge = 60;
  GameEvtCharAgentRec shown{h.player};
  GameEvtSend<GameEvtCharAdrenalineShown>(&shown);
  EXPECT_EQ(Icons(1), GmHudLines{"73 (60, 100)"});
  EXPECT_EQ(Icons(0), GmHudLines{"73 none"});
}

// A recharge without end stays infinite until the server's recharge event.
TEST_F(GmSkBarTest, EndlessRechargeUntilTheEvent) {
  MakeBar(0xC000, h.player);
  h.Put(h.player, 0, kSkA);
  h.At(h.player, 0).rechargeMs = 0x7FFFFFFF;
  GameEvtCharAgentRec changed{h.player};
  GameEvtSend<GameEvtCharSkillBarChanged>(&changed);
  EXPECT_EQ(Icons(0)[6], "84 (inf, inf)");
  GameEvtCharSkillRechargeRec r{h.player, kSkA, 0, 4, 4};
  GameEvtSend<GameEvtCharSkillRecharge>(&r);
  EXPECT_EQ(Icons(0), GmHudLines{"84 (4, 4)"});
}

// Events out of order (the adrenaline before the bar's change) read the
// slot afresh instead of trusting what the slot last saw.
TEST_F(GmSkBarTest, EventsOutOfOrderReadTheClient) {
  MakeBar(0xC000, h.player);
  h.Put(h.player, 4, kSkA);
  h.Rec(kSkA).adrenaline = 50;
  h.At(h.player, 4).charge = 10;
  Icons();
  GameEvtCharAgentRec rec{h.player};
  GameEvtSend<GameEvtCharAdrenalineShown>(&rec);
  EXPECT_EQ(Icons(4), GmHudLines{"73 (10, 50)"});
  GameEvtSend<GameEvtCharSkillBarChanged>(&rec);
  EXPECT_EQ(Icons(4)[0], "87 10") << "no marker: the slot already showed the skill";
}

// Ids beyond the skill table from the server show an empty slot (logged once).
TEST_F(GmSkBarTest, SkillIdBeyondTheTableShowsEmpty) {
  MakeBar(0xC000, h.player);
  h.Put(h.player, 5, 3500);
  GameEvtCharAgentRec rec{h.player};
  GameEvtSend<GameEvtCharSkillBarChanged>(&rec);
  EXPECT_EQ(Icons(5)[0], "87 0");
  EXPECT_TRUE(log.Has("GmSkSlot (skill 3500, slot 5): no such skill, shown empty"));
}

// Markers: a new skill only in an explorable area, and the hint's highlight
// of slot + 6 on the player's bar alone.
TEST_F(GmSkBarTest, MarkerEffect) {
  MakeBar(0xC000, h.player);
  GameEvtGmHintHighlightRec hint{6 + 2};
  GameEvtSend<GameEvtGmHintHighlight>(&hint);
  EXPECT_EQ(Icons(), GmHudLines{"2: 70 0"});

  FrDestroy(bar_);
  MakeBar(0x14100, kSkBarHero);
  GameEvtSend<GameEvtGmHintHighlight>(&hint);
  EXPECT_EQ(Icons(), GmHudLines{}) << "a hero's bar";
}

// Tool tips: with a skill, unless the player turned them off (preference 52)
// on a bar without style 0x1000; a hero's tip kind tells the disabled bit.
TEST_F(GmSkBarTest, ToolTips) {
  struct Case {
    uint32_t style, pref52, skill;
    bool tip;
  };
  const Case cases[] = {
      {0xC000, 0, kSkA, true},
      {0xC000, 1, kSkA, false},
      {0xD000, 1, kSkA, true},
      {0xD000, 0, 0, false},
  };
  for (const Case& c : cases) {
    h.prefBool[52] = c.pref52;
    h.Put(h.player, 0, c.skill);
    MakeBar(c.style, h.player);
    EXPECT_EQ(FrHasTooltip(Slot(0)) != 0, c.tip) << std::hex << c.style << " pref " << c.pref52;
    FrDestroy(bar_);
  }
  // The preference changing refreshes the tip.
  h.prefBool[52] = 0;
  h.Put(h.player, 0, kSkA);
  MakeBar(0xC000, h.player);
  ASSERT_TRUE(FrHasTooltip(Slot(0)));
  h.prefBool[52] = 1;
  FrBroadcastMsg(PR_MSG_BOOL_CHANGED, 52, 1);
  EXPECT_FALSE(FrHasTooltip(Slot(0)));
}

// Key labels: the first key bound to action 164 + slot, on the player's
// usable bar only; again when the key map changes.
TEST_F(GmSkBarTest, KeyLabels) {
  MakeBar(0xC000, h.player);
  Icons();
  const uint32_t key = input().KeyOf(164 + 6);
  const GmHudLines lines = Icons();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "6: 80 " + std::to_string(key)), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "5: 80 117"), lines.end()) << "a slot without a key";

  FrDestroy(bar_);
  MakeBar(0x14100, kSkBarHero);
  input().KeyOf(164 + 7);  // the key map changes
  EXPECT_EQ(Icons(), GmHudLines{}) << "a hero's bar shows no keys";
}

}  // namespace
