// The character's attack and knock-down timing on the trigger clock with
// the action character: waiting or scaling the attack, its triggers, the
// delayed starts and the fall and get-up.
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvActKit.h"

#include <vector>

namespace {

class AvCharAttackTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    view = ActChar(4);
    ASSERT_NE(view, nullptr);
  }
  AvCharView* view = nullptr;
};

TEST_F(AvCharAttackTest, AttackTimingWaitsOrScalesAndPlacesItsTriggers) {
  struct Case {
    const char* what;
    uint32_t sequence;
    bool offHand;
    uint8_t mainHand;
    uint32_t startSlot;     // the slot current after the call
    float duration;         // the wanted duration given out
    std::vector<std::pair<uint32_t, float>> triggers;
  };
  const Case cases[] = {
      // hit 0.5 > 0.3 + 0.05: slot 35 waits 0.2 s for the attack.
      {"blow at 0.3 s", AV_ACT_KIT_EARLY, false, AV_CHAR_NO_WEAPON, 35, 1.0f,
       {{4, 0.2f}, {18, 0.4f}, {8, 0.45f}, {6, 0.5f}}},
      // scale 0.5 / 0.6: the 1.2 s sequence lasts 1.0 s and nothing waits.
      {"blow at 0.6 s", AV_ACT_KIT_LATE, false, AV_CHAR_NO_WEAPON, 41, 1.0f, {{18, 0.4f}, {8, 0.45f}, {6, 0.5f}}},
      // off hand: k 0.4, hit 0.4 waits 0.1; the unset second blow at 0.3 T + hit, grown by the wait.
      {"off hand", AV_ACT_KIT_EARLY, true, AV_CHAR_NO_WEAPON, 35, 1.0f,
       {{4, 0.1f}, {18, 0.3f}, {8, 0.35f}, {6, 0.4f}, {18, 0.75f}, {7, 0.8f}}},
      // the sequence's second blow 0.7 s, scaled by 0.5 / 0.6; its swing sound 0.05 s before.
      {"second blow", AV_ACT_KIT_SECOND, false, AV_CHAR_NO_WEAPON, 41, 0.8333333f,
       {{18, 0.4f}, {8, 0.45f}, {6, 0.5f}, {18, 0.5333333f}, {7, 0.5833333f}}},
      // weapon type 5: the ammunition at the release (0.2 s), grown by the 0.2 s wait.
      {"bow", AV_ACT_KIT_BOW, false, 5, 35, 1.0f, {{4, 0.2f}, {18, 0.4f}, {8, 0.45f}, {6, 0.5f}, {2, 0.4f}}},
  };
  uint32_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvCharView* v = ActChar(++id);
    ASSERT_NE(v, nullptr);
    v->mainHandType = c.mainHand;
    AvCharAttack a;
    a.sequence = c.sequence;
    a.variant = IndexOf(v, c.sequence);
    a.offHand = c.offHand;
    a.duration = 1.0f;
    a.projectileStreak = 7;
    float duration = 0, hit = 0;
    uint32_t projectile = 0;
    AvCharPlayAttack(v, a, &duration, &hit, &projectile);
    EXPECT_EQ(v->animSlot, c.startSlot);
    EXPECT_NEAR(duration, c.duration, 1e-5f);
    EXPECT_NEAR(hit, c.offHand ? 0.4f : 0.5f, 1e-6f);
    EXPECT_EQ(projectile, c.mainHand == 5 ? 7u : 0u);
    ExpectSchedule(v, c.triggers);
    if (c.startSlot == 41) EXPECT_NEAR(v->animSpeed, AvSeqDuration(v->model, a.variant) / c.duration, 1e-4f);
  }
}

TEST_F(AvCharAttackTest, TheDelayedAttackStartsItsSequenceUnlessTheLookChanged) {
  struct Case {
    bool overrideAtStart, overrideNow;
    bool given;  // the packed variant plays, else the slot is looked up again
  };
  const int32_t plain = IndexOf(view, AV_ACT_KIT_EARLY);
  for (const Case& c : {Case{false, false, true}, Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.overrideAtStart << c.overrideNow);
    view->overrideLook = c.overrideAtStart ? 1 : 0;
    AvCharAttack a;
    a.slot = 42;
    a.sequence = AV_ACT_KIT_EARLY;
    a.variant = plain;
    float duration, hit;
    uint32_t projectile = 0;
    AvCharPlayAttack(view, a, &duration, &hit, &projectile);
    ASSERT_EQ(view->animSlot, 35u);
    const float wait = Due(view, AV_TRIG_ATTACK_START);
    ASSERT_NEAR(wait, 0.2f, 1e-5f);
    const uint32_t word = PendingOf(view)[0].p2;
    EXPECT_EQ(word >> 24, 42u);
    EXPECT_EQ((word >> 23) & 1, c.overrideAtStart ? 1u : 0u);
    EXPECT_EQ(int32_t(word & 0xFFFF), plain);
    view->overrideLook = c.overrideNow ? 1 : 0;
    AvTriggerStep(wait);
    EXPECT_EQ(view->animSlot, 42u);
    EXPECT_EQ(view->sequenceIndex, c.given ? plain : SlotIndex(view, 42));
    AvCharFlushQueue(view);
  }
  // The delayed slot start packs the look at bit 24 and the slot at 16.
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}}) {
    view->overrideLook = 0;
    AvCharAddTrigger(view, 0.1f, AV_TRIG_SLOT_START, AV_ACT_KIT_PLAIN,
                     (c.overrideAtStart ? 1u << 24 : 0) | (46u << 16) | uint32_t(IndexOf(view, AV_ACT_KIT_PLAIN)));
    EXPECT_TRUE(view->animBits & 0x200);
    AvTriggerStep(0.1f);
    EXPECT_FALSE(view->animBits & 0x200);
    EXPECT_EQ(view->animSlot, 46u);
    EXPECT_EQ(view->sequenceIndex, c.given ? IndexOf(view, AV_ACT_KIT_PLAIN) : SlotIndex(view, 46));
  }
}

TEST_F(AvCharAttackTest, KnockDownScalesFallAndGetUpIntoItsDuration) {
  AvCharKnockDown(view, 1.0f);
  const float scale = 1 / 1.4f;
  EXPECT_EQ(view->animSlot, 56u);
  EXPECT_NEAR(view->animSpeed, 1.4f, 1e-4f);
  EXPECT_NEAR(Due(view, AV_TRIG_GET_UP), 1.0f - 0.6f * scale, 1e-5f);  // 0.5714
  // Knocked again while down: the pending get-up goes, a new one comes; the fall is not replayed.
  AvTriggerStep(0.3f);
  view->sequenceName = 0;
  AvCharKnockDown(view, 1.0f);
  EXPECT_EQ(CountOf(view, AV_TRIG_GET_UP), 1u);
  EXPECT_EQ(view->sequenceName, 0u);
  EXPECT_NEAR(Due(view, AV_TRIG_GET_UP), 1.0f - 0.6f * scale, 1e-5f);
  AvTriggerStep(1.0f - 0.6f * scale);
  EXPECT_EQ(view->animSlot, 58u);
  EXPECT_NEAR(view->animSpeed, 1.4f, 1e-4f);

  // Above priority 513 (dying) nothing happens.
  AvCharPlaySlotFound(view, AV_SLOT_DYING, AV_SEQ_NATURAL);
  AvCharKnockDown(view, 1.0f);
  EXPECT_EQ(view->animSlot, uint32_t(AV_SLOT_DYING));
  EXPECT_EQ(CountOf(view, AV_TRIG_GET_UP), 0u);

  // A set without the fall and the get-up plays 58 for the whole duration.
  AvCharView* plain = ActChar(9, AV_KIT_CHARACTER_FILE);
  AvCharKnockDown(plain, 2.0f);
  EXPECT_EQ(plain->animSlot, 58u);
  EXPECT_EQ(CountOf(plain, AV_TRIG_GET_UP), 0u);
}

}  // namespace
