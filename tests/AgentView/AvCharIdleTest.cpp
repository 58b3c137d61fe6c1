// The character at rest: idle timers by kind of character, the variation
// of each stand, none while a server cinematic runs; poses and the
// state-flag transitions.
#include "Base/rtl/RandomApi.h"
#include "Client/Cinematic/CiCliInternal.h"
#include "AgentView/AvCharActInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AvActKit.h"

#include <memory>

namespace {

// Each test starts with a fresh character 5 in view, made after the base kit is up. The tests
// start timers or fire triggers by hand, then read the pending triggers and the slot being played.
class AvCharIdleTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    view = ActChar(5);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own reset, so the cinematic is dropped here too,
    // while the kit's contexts still stand.
    if (CiCliContext* c = CiCliGetContext()) c->cinematic.reset();
    AvActKit::TearDown();
  }
  AvCharView* view = nullptr;
};

TEST_F(AvCharIdleTest, NoIdleVariationDuringAServerCinematic) {
  CiCliContext* cinematics = CiCliGetContext();
  ASSERT_NE(cinematics, nullptr);
  AvCharView* v = ActChar(4);
  v->playerNumber = 1;
  AvCharStartIdleTimer(v);
  ASSERT_EQ(CountOf(v, AV_TRIG_IDLE), 1u);
  cinematics->cinematic = std::make_unique<CiCinematic>();
  ASSERT_TRUE(CiCliIsActive());
  // A due variation plays nothing and the timer is not started again.
  AvCharPlaySlotFound(v, AV_SLOT_STAND, AV_SEQ_NATURAL);
  // A player's timer runs 5 + 15 x r seconds, so a 20 second step reaches it for r up to 1,
  // whatever number was drawn.
  AvTriggerStep(20.0f);
  EXPECT_EQ(v->animSlot, uint32_t(AV_SLOT_STAND));
  EXPECT_EQ(CountOf(v, AV_TRIG_IDLE), 0u);
  AvCharStartIdleTimer(v);
  EXPECT_EQ(CountOf(v, AV_TRIG_IDLE), 0u);
  cinematics->cinematic.reset();
  AvCharStartIdleTimer(v);
  EXPECT_EQ(CountOf(v, AV_TRIG_IDLE), 1u);
}

TEST_F(AvCharIdleTest, IdleTimersByKindOfCharacter) {
  struct Case {
    const char* what;
    uint32_t player, entryFlags;
    float base, spread;
  };
  const Case cases[] = {
      {"player", 1, 0, 5, 15},
      {"rare idler", 0, AV_CHAR_IDLE_ENTRY, 60, 340},
      {"other", 0, 0, 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->playerNumber = c.player;
    view->entryFlags = c.entryFlags;
    // The same seed before this draw and before the timed start gives both the same r. With r =
    // 0.5 the timers would be 12.5, 230 and 10 seconds.
    RandSeed(7, 9);
    const float r = RandFloat();
    RandSeed(7, 9);
    AvCharStartIdleTimer(view);
    AvCharStartIdleTimer(view);  // restarting replaces the pending one
    EXPECT_EQ(CountOf(view, AV_TRIG_IDLE), 1u);
    // The starts above have moved the generator on, so it is seeded again for the last start to
    // draw r.
    RandSeed(7, 9);
    AvCharStartIdleTimer(view);
    EXPECT_NEAR(Due(view, AV_TRIG_IDLE), c.base + c.spread * r, 1e-3f);
  }
}

TEST_F(AvCharIdleTest, TheIdleVariationOfEachStand) {
  struct Case {
    uint32_t slot, entryFlags;
    uint32_t next;
    uint32_t name;  // the sequence name wanted for slot 12
  };
  // Stand 2 goes to slot 6, or to the named sequence in slot 12 with the idle entry flag; slot 3
  // has no variation and stays.
  const Case cases[] = {
      {1, 0, 5, 0}, {0, 0, 4, 0}, {2, 0, 6, 0}, {2, AV_CHAR_IDLE_ENTRY, 12, AV_ACT_KIT_IDLE}, {3, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    view->entryFlags = c.entryFlags;
    AvCharPlaySlotFound(view, c.slot, AV_SEQ_NATURAL);
    AvCharAddTrigger(view, 0, AV_TRIG_IDLE);
    // The trigger was added with no delay, so a step of zero seconds fires it.
    AvTriggerStep(0);
    EXPECT_EQ(view->animSlot, c.next);
    if (c.name) EXPECT_EQ(view->sequenceName, c.name);
    EXPECT_EQ(CountOf(view, AV_TRIG_IDLE), 1u);  // the timer runs again
  }
  // A set naming an idle its model lacks plays the plain variation.
  AvAnimSet* set = AvCharAnimSet(view);
  // With the entry flag still set, only the missing name can turn the result from slot 12 to slot
  // 6.
  set->specialIds.SetCount(0);
  set->specialIds.Add(0x313AC9D1);
  view->entryFlags = AV_CHAR_IDLE_ENTRY;
  AvCharPlaySlotFound(view, 2, AV_SEQ_NATURAL);
  AvCharAddTrigger(view, 0, AV_TRIG_IDLE);
  AvTriggerStep(0);
  EXPECT_EQ(view->animSlot, 6u);
}

TEST_F(AvCharIdleTest, PosesByIndexAndTheStateFlagTransitions) {
  struct Pose {
    uint8_t index;
    uint32_t name;  // 0: slot 16's own lookup
  };
  // Pose indices count from 1, so index 1 takes name 0; 2 and 0 end on the slot's own sequence.
  for (const Pose& p : {Pose{1, AV_CHAR_POSE_NAMES[0]}, Pose{2, 0}, Pose{0, 0}}) {
    SCOPED_TRACE(int(p.index));
    view->charFlags &= ~AV_CHAR_POSE;
    view->shown.pose = p.index;
    AvCharSetPose(view, true);
    EXPECT_TRUE(view->charFlags & AV_CHAR_POSE);
    EXPECT_EQ(view->animSlot, 16u);
    EXPECT_EQ(view->sequenceIndex, p.name ? IndexOf(view, p.name) : SlotIndex(view, 16));
  }
  struct Transition {
    uint32_t bit;
    bool on;
    uint32_t slot;
  };
  const Transition transitions[] = {{0x2000, true, 10}, {0x2000, false, 11}, {0x4000, true, 8},
                                    {0x4000, false, 9}, {0x1000, true, 14}, {0x1000, false, 16}};
  // The pose loop leaves the flag set, and a held pose would keep the last row, 0x1000 going off,
  // from reaching slot 16.
  view->charFlags &= ~AV_CHAR_POSE;
  for (const Transition& t : transitions) {
    // No row ends in slot 2, so a transition that plays nothing can't pass on the slot left by the
    // row before.
    AvCharPlaySlotFound(view, 2, AV_SEQ_NATURAL);
    // The arguments are the old flags, the new flags and the changed bit: 0x2000 going on is (0,
    // 0x2000, 0x2000).
    AvCharStateFlagChanged(view, t.on ? 0 : t.bit, t.on ? t.bit : 0, t.bit);
    EXPECT_EQ(view->animSlot, t.slot) << std::hex << t.bit << " " << t.on;
  }
  // A pose held since creation stays when the state goes.
  view->charFlags |= AV_CHAR_POSE;
  AvCharPlaySlotFound(view, 2, AV_SEQ_NATURAL);
  AvCharStateFlagChanged(view, 0x1000, 0, 0x1000);
  EXPECT_EQ(view->animSlot, 2u);
  // The bit is set in both old and new flags, which breaks the call's precondition and must
  // assert.
  EXPECT_XQ_ASSERT(AvCharStateFlagChanged(view, 0x1000, 0x1000, 0x1000), "did not change");
}

}  // namespace
