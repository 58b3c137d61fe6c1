// The weapon bar: its overlapping grid, selecting and cycling the sets with
// the client's answers, the slots by preference, the grow animation and the
// hit test that follows it, key-label cells, tool tips and weapon drops.
#include "Client/Event/GameEventApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSkBarKit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kWbSword = 301, kWbShield = 302, kWbBow = 303, kWbPotion = 304;

TEST(GmWeaponBarShape, GridWithQuarterOverlaps) {
  struct Case {
    float w, h;
    uint32_t columns, rows;
    float cell, prefW, prefH;
  };
  const Case cases[] = {
      {200, 100, 2, 2, 100 / 1.75f, 100, 100},  // |2 - 1| is the smallest difference
      {400, 100, 4, 1, 100, 325, 100},          // four times as wide
      {100, 400, 1, 4, 100, 100, 325},
      {300, 0, 4, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const GmWeaponGrid g = GmWeaponGridOf(c.w, c.h);
    EXPECT_EQ(g.columns, c.columns) << c.w << " x " << c.h;
    EXPECT_EQ(g.rows, c.rows) << c.w << " x " << c.h;
    EXPECT_FLOAT_EQ(g.cell, c.cell) << c.w << " x " << c.h;
    const Vec2 pref = GmWeaponPreferredSize(g);
    EXPECT_NEAR(pref.x, c.prefW, 1e-3) << c.w << " x " << c.h;
    EXPECT_NEAR(pref.y, c.prefH, 1e-3) << c.w << " x " << c.h;
  }
  const GmWeaponGrid wide = GmWeaponGridOf(400, 100);
  for (uint32_t set = 0; set < 4; ++set) {
    EXPECT_FLOAT_EQ(GmWeaponSlotPos(wide, 100, set).x, 75.0f * float(set));
    EXPECT_FLOAT_EQ(GmWeaponSlotPos(wide, 100, set).y, 0);
  }
  const GmWeaponGrid square = GmWeaponGridOf(200, 200);  // 2 x 2, cell 200 / 1.75
  const float c = 200 / 1.75f;
  EXPECT_FLOAT_EQ(GmWeaponSlotPos(square, 200, 3).x, 0.75f * c);
  EXPECT_FLOAT_EQ(GmWeaponSlotPos(square, 200, 3).y, 200 - 0.75f * c - c);
}

TEST(GmWeaponBarShape, AnimationHitTestAndKeyCells) {
  struct Step {
    float scale;
    bool active;
    float seconds, next;
    bool done;
  };
  const Step steps[] = {
      {0.75f, true, 0.05f, 0.85f, false}, {0.95f, true, 0.1f, 1, true},    {1, false, 0.1f, 0.8f, false},
      {0.8f, false, 0.1f, 0.75f, true},   {0.75f, false, 0.1f, 0.75f, true},
  };
  for (const Step& s : steps) {
    bool done = false;
    EXPECT_FLOAT_EQ(GmWeaponScaleStep(s.scale, s.active, s.seconds, &done), s.next) << s.scale;
    EXPECT_EQ(done, s.done) << s.scale;
  }
  EXPECT_EQ(GmWeaponAlphaOf(0.75f), 0u);
  EXPECT_EQ(GmWeaponAlphaOf(0.875f), 127u);
  EXPECT_EQ(GmWeaponAlphaOf(1), 255u);

  // The square shrinks about its centre: at 0.75 and a cell scale of 1, it
  // spans 6.5 to 45.5, strictly inside.
  struct Hit {
    float scale, x, y;
    bool in;
  };
  const Hit hits[] = {{1, 1, 1, true},      {1, 0, 10, false},    {1, 51.9f, 51.9f, true}, {1, 52, 10, false},
                      {0.75f, 6, 20, false}, {0.75f, 7, 20, true}, {0.75f, 45.4f, 45.4f, true},
                      {0.75f, 45.6f, 20, false}};
  for (const Hit& h : hits) EXPECT_EQ(GmWeaponHit(1, h.scale, h.x, h.y), h.in) << h.scale << " " << h.x;
  EXPECT_TRUE(GmWeaponHit(2, 1, 100, 100)) << "a slot of 104";

  struct Key {
    uint32_t key, cell;
  };
  for (const Key k : {Key{49, 0}, Key{57, 8}, Key{96, 0}, Key{104, 8}, Key{48, 9}, Key{95, 9}, Key{32, 10},
                      Key{43, 21}, Key{44, 24}, Key{58, 24}, Key{117, 24}})
    EXPECT_EQ(GmWeaponKeyCell(k.key), k.cell) << k.key;
}

class GmWeaponBarTest : public GmSkBarKit {
 protected:
  void SetUp() override {
    GmSkBarKit::SetUp();
    for (uint32_t id = 13; id <= 16; ++id) h.prefBool[id] = 1;
    h.weaponSets = {{0, {kWbSword, kWbShield}}, {1, {kWbBow, 0}}};
    h.itemClasses = {{kWbSword, 1}, {kWbShield, 0x10}, {kWbBow, 2}, {kWbPotion, 0x40}};
  }
  // A bar of 4 x 1 slots of 100 at the view's origin.
  FrId MakeWeaponBar() {
    wbar_ = view().Open(113, GmWeaponBarProcOwn);
    FrSetRect(wbar_, Vec2{0, 0}, Vec2{400, 100});
    Frame();
    return wbar_;
  }
  FrId WSlot(uint32_t set) const { return FrGetChild(wbar_, GM_WEAPON_SLOT_CHILD + int32_t(set)); }
  void Done(uint32_t set) {
    GameEvtInvWeaponSetRec rec{0, set};
    GameEvtSend<GameEvtInvActiveWeaponSet>(&rec);
  }
  void Refused() {
    GameEvtItemPairRec rec{};
    GameEvtSend<GameEvtItemNotice3>(&rec);
  }
  // The frame under the mouse at a point of the root.
  FrId Under(Vec2 at) {
    input().Move(at);
    return FrGetMouseOver();
  }
  FrId wbar_ = 0;
};

// Select and cycle: a disabled set or a pending switch does nothing; the
// active set again sends 52 only while a bundle is held; the announce key
// tells the party the set's weapons.
TEST_F(GmWeaponBarTest, SelectAndCycle) {
  struct Case {
    const char* what;
    uint32_t active, pending, msg, arg, bundle, announce;
    uint32_t disabled;  // a set whose preference is off (4: none)
    GmHudLines lines;
  };
  const Case cases[] = {
      {"another set", 0, 4, 70, 2, 0, 0, 4, {"RequestWeaponSet(2)"}},
      {"while a switch is pending", 0, 3, 70, 2, 0, 0, 4, {}},
      {"a disabled set", 0, 4, 70, 2, 0, 0, 2, {}},
      {"the active set with a bundle", 1, 4, 70, 1, 7, 0, 4, {"SendMsg52()"}},
      {"the active set without one", 1, 4, 70, 1, 0, 0, 4, {}},
      {"announced", 0, 4, 70, 1, 0, 1, 4, {"RequestWeaponSet(1)", "AnnounceWeaponSet(1, 303, 0)"}},
      {"announced, an empty set", 0, 4, 70, 3, 0, 1, 4, {"RequestWeaponSet(3)"}},
      {"cycle on past a disabled set", 0, 4, 71, 1, 0, 0, 1, {"RequestWeaponSet(2)"}},
      {"cycle back round", 0, 4, 71, 0, 0, 0, 4, {"RequestWeaponSet(3)"}},
      {"cycle on from set 2", 2, 4, 71, 1, 0, 0, 4, {"RequestWeaponSet(3)"}},
  };
  for (const Case& c : cases) {
    h.activeSet = c.active;
    h.bundles[h.player] = c.bundle;
    h.announceHeld = c.announce;
    for (uint32_t id = 13; id <= 16; ++id) h.prefBool[id] = id - 13 != c.disabled;
    MakeWeaponBar();
    if (c.pending != 4) FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, c.pending, 0);
    h.Take();
    FrSendMsg(wbar_, c.msg, c.arg, 0);
    EXPECT_EQ(h.Take(), c.lines) << c.what;
    FrDestroy(wbar_);
  }
}

// The client's answers: done makes the pending set active (the next select
// of it asks nothing), or, with none pending, the set the server switched
// to; refused clears the pending switch.
TEST_F(GmWeaponBarTest, SwitchDoneAndRefused) {
  MakeWeaponBar();
  FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, 2, 0);
  Refused();
  h.Take();
  FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, 3, 0);
  EXPECT_EQ(h.Take(), GmHudLines{"RequestWeaponSet(3)"}) << "refused: nothing pending any more";
  Done(1);
  FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, 1, 0);
  EXPECT_EQ(h.Take(), GmHudLines{"RequestWeaponSet(1)"}) << "done for another set: the pending switch is over";
  Done(1);
  FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, 1, 0);
  EXPECT_EQ(h.Take(), GmHudLines{}) << "set 1 is active now";
  // A switch the server made with nothing pending is shown as well.
  Done(3);
  FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, 3, 0);
  EXPECT_EQ(h.Take(), GmHudLines{}) << "set 3 is active now";
  FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, 1, 0);
  EXPECT_EQ(h.Take(), GmHudLines{"RequestWeaponSet(1)"});
}

// A click on a slot selects its set; the active slot grows to full size and
// the hit test follows it: a corner of a small slot is not the slot's.
TEST_F(GmWeaponBarTest, ClickGrowAndHitTest) {
  MakeWeaponBar();
  const Vec2 corner{75 + 3, 3};  // inside set 1's cell, outside its square at 0.75
  EXPECT_NE(Under(corner), WSlot(1));
  input().Click(FrButtonLeft, Vec2{75 + 50, 50});
  EXPECT_EQ(h.Take(), GmHudLines{"RequestWeaponSet(1)"});
  for (int i = 0; i < 40; ++i) Frame(16);
  EXPECT_EQ(Under(corner), WSlot(1)) << "grown to full size";
  input().Click(FrButtonRight, Vec2{150 + 50, 50});
  EXPECT_EQ(h.Take(), GmHudLines{}) << "the right button selects nothing";
}

// Preference 14 off takes set 1's slot away and leaves its place empty.
TEST_F(GmWeaponBarTest, SlotsByPreference) {
  MakeWeaponBar();
  Vec2 before{};
  FrGetGeometry(WSlot(2), &before, nullptr, nullptr, nullptr);
  h.prefBool[14] = 0;
  FrBroadcastMsg(PR_MSG_BOOL_CHANGED, 14, 0);
  Frame();
  EXPECT_EQ(WSlot(1), 0u);
  Vec2 after{};
  FrGetGeometry(WSlot(2), &after, nullptr, nullptr, nullptr);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.x, 150);
  h.prefBool[14] = 1;
  FrBroadcastMsg(PR_MSG_BOOL_CHANGED, 14, 1);
  Frame();
  EXPECT_NE(WSlot(1), 0u);
  spy().NameFrame(u"Slot2");
  EXPECT_EQ(spy().Line(WSlot(1)).find("Slot2") != std::string::npos, true) << spy().Line(WSlot(1));
}

TEST_F(GmWeaponBarTest, ToolTipsByTheSetsItems) {
  MakeWeaponBar();
  EXPECT_TRUE(FrHasTooltip(WSlot(0))) << "two items";
  EXPECT_TRUE(FrHasTooltip(WSlot(1))) << "one item";
  EXPECT_FALSE(FrHasTooltip(WSlot(2))) << "none";
  h.weaponSets[2] = {0, kWbShield};
  GameEvtInvWeaponSetRec stored{0, 2};
  GameEvtSend<GameEvtInvWeaponSetStored>(&stored);
  EXPECT_TRUE(FrHasTooltip(WSlot(2))) << "the set's contents changed";
}

// A weapon dropped on an inactive slot selects its set first, then asks the
// game view to equip it; anything but a weapon is refused.
TEST_F(GmWeaponBarTest, WeaponDrops) {
  struct Case {
    const char* what;
    uint32_t item, set, pendingFirst;
    GmHudLines lines;
    bool used;
  };
  const Case cases[] = {
      {"a weapon on an inactive slot", kWbBow, 2, 4, {"RequestWeaponSet(2)"}, true},
      {"a weapon on the active slot", kWbSword, 0, 4, {}, true},
      {"a weapon while another switch is pending", kWbSword, 2, 3, {}, false},
      {"not a weapon", kWbPotion, 0, 4, {}, false},
  };
  for (const Case& c : cases) {
    MakeWeaponBar();
    if (c.pendingFirst != 4) FrSendMsg(wbar_, GM_WEAPON_MSG_SELECT, c.pendingFirst, 0);
    for (int i = 0; i < 40; ++i) Frame(16);
    h.Take();
    events.Take();
    const Vec2 centre{75.0f * float(c.set) + 50, 50};
    input().DragPayload(view().frame(), 5, &c.item, sizeof c.item, Vec2{700, 500}, centre);
    EXPECT_EQ(h.Take(), c.lines) << c.what;
    const auto uses = events.Of<GameEvtGmItemUse>();
    ASSERT_EQ(uses.size(), c.used ? 1u : 0u) << c.what;
    if (c.used) {
      EXPECT_EQ(uses[0]->RecordAs<GameEvtGmItemUse>()->item, c.item);
      EXPECT_EQ(uses[0]->RecordAs<GameEvtGmItemUse>()->agent, h.player);
    }
    FrDestroy(wbar_);
  }
}

// A slot at size 0 draws nothing, and draws again at a new size.
TEST_F(GmWeaponBarTest, SizeZeroDrawsNothing) {
  MakeWeaponBar();
  EXPECT_EQ(GmSkIconModels(WSlot(0), 1).size(), 1u);
  FrSetRect(WSlot(0), Vec2{0, 0}, Vec2{0, 0});
  FrInvalidate(WSlot(0));
  Frame();
  EXPECT_TRUE(GmSkIconModels(WSlot(0), 1).empty());
  FrSetRect(WSlot(0), Vec2{0, 0}, Vec2{80, 80});
  Frame();
  EXPECT_EQ(GmSkIconModels(WSlot(0), 1).size(), 1u);
}

}  // namespace
