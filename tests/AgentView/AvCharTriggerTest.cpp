// The character's triggers on the trigger clock with the action character:
// the end of each slot, combat, flushing and the sequence's own triggers.
#include "Client/Event/GameEventApi.h"
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvActKit.h"

#include <array>

namespace {

class AvCharTriggerTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    view = ActChar(4);
    ASSERT_NE(view, nullptr);
  }
  AvCharView* view = nullptr;
};

TEST_F(AvCharTriggerTest, TheEndOfEachSlotPlaysWhatFollowsIt) {
  // -1: the slot stays; 100: one of the combat stands (3 or 7).
  std::array<int32_t, AV_ANIM_SLOTS> next;
  next.fill(-1);
  for (uint32_t k : {0u, 1u, 2u, 35u, 36u, 37u, 38u, 39u, 40u}) next[k] = int32_t(k);
  next[3] = 2;  // out of combat: the stand
  for (uint32_t k = 4; k <= 7; ++k) next[k] = int32_t(k - 4);
  for (uint32_t k : {12u, 58u}) next[k] = 2;
  for (uint32_t k = 41; k <= 52; ++k) next[k] = 100;
  for (uint32_t k : {8u, 9u, 10u, 11u, 14u, 15u, 16u, 33u, 34u, 55u}) next[k] = 2;
  next[57] = 57;
  uint32_t id = 100;
  for (uint32_t k = 0; k < AV_ANIM_SLOTS; ++k) {
    const int32_t want = next[k];
    if (k == 59 || k == 60 || k == 13) continue;  // caller's sequences, below
    SCOPED_TRACE(k);
    AvCharView* v = ActChar(++id);
    AvCharPlaySlotFound(v, k, AV_SEQ_NATURAL);
    v->sequenceName = 0x1234;  // a slot that plays again stores its name anew
    AvCharAddTrigger(v, 0, AV_TRIG_ANIM_END, k);
    AvTriggerStep(0);
    if (want == -1) {
      EXPECT_EQ(v->animSlot, k);
    } else if (want == 100) {
      EXPECT_TRUE(v->animSlot == 3 || v->animSlot == 7) << v->animSlot;
      EXPECT_TRUE(v->charFlags & AV_CHAR_IN_COMBAT);
    } else {
      EXPECT_EQ(v->animSlot, uint32_t(want));
      EXPECT_NE(v->sequenceName, 0x1234u);
    }
    EXPECT_FALSE(v->animBits & AV_ANIM_END_PENDING);
  }
  // The combat stand's end stays in combat; 56 lies on as 57 once below priority 513.
  AvCharEnterCombat(view);
  AvCharAddTrigger(view, 0, AV_TRIG_ANIM_END, 3);
  AvTriggerStep(0);
  EXPECT_TRUE(view->animSlot == 3 || view->animSlot == 7);
  AvCharPlaySlotFound(view, 57, AV_SEQ_NATURAL);
  AvCharAddTrigger(view, 0, AV_TRIG_ANIM_END, 56);
  view->animSlot = 2;
  AvTriggerStep(0);
  EXPECT_EQ(view->animSlot, 57u);
  // The caller's sequences start again.
  const int32_t emote = IndexOf(view, AV_ACT_KIT_PLAIN);
  for (uint32_t k : {13u, 60u}) {
    AvCharPlaySlot(view, k, AV_ACT_KIT_PLAIN, emote, 0.5f);
    AvCharAddTrigger(view, 0, AV_TRIG_ANIM_END, k);
    AvTriggerStep(0);
    EXPECT_EQ(view->animSlot, k);
    EXPECT_EQ(view->sequenceIndex, emote);
    EXPECT_EQ(view->animSpeed, 1.0f);
  }
}

TEST_F(AvCharTriggerTest, TheDyingEndDropsTheQueueAndTellsOfTheDetailCharacter) {
  for (bool detail : {false, true}) {
    SCOPED_TRACE(detail);
    AvCharView* v = ActChar(detail ? 21 : 20);
    if (detail) v->charFlags |= AV_CHAR_DETAIL;
    AvCharView* target = ActChar(detail ? 23 : 22);
    AvCharSetGroup(v->agentId, 0, AvCharQueueAction(v, 0));
    IAgentView::EffectChar* e = AvCharQueueEffect(target, 2);
    AvCharClearGroup();
    ASSERT_NE(e->action, nullptr);
    const size_t before = events.Of<GameEvtAvDetailDied>().size();
    AvCharAddTrigger(v, 0, AV_TRIG_ANIM_END, AV_SLOT_DYING);
    AvTriggerStep(0);
    EXPECT_TRUE(v->queue.IsEmpty());
    EXPECT_EQ(e->action, nullptr);  // left to run at the target's next update
    EXPECT_EQ(events.Of<GameEvtAvDetailDied>().size() - before, detail ? 1u : 0u);
  }
}

TEST_F(AvCharTriggerTest, CombatSwapsTheStandAndEndsFourSecondsAfterTheLastEntry) {
  AvCharPlaySlotFound(view, AV_SLOT_STAND, AV_SEQ_NATURAL);
  view->charFlags |= AV_CHAR_PARTY;
  AvCharEnterCombat(view);
  EXPECT_TRUE(view->charFlags & AV_CHAR_IN_COMBAT);
  EXPECT_EQ(view->animSlot, 3u);
  EXPECT_TRUE(AvManagerEngaged());
  AvTriggerStep(3.0f);
  AvCharEnterCombat(view);  // only re-arms
  EXPECT_EQ(CountOf(view, AV_TRIG_LEAVE_COMBAT), 1u);
  EXPECT_NEAR(Due(view, AV_TRIG_LEAVE_COMBAT), 4.0f, 1e-5f);
  AvTriggerStep(3.9f);
  EXPECT_TRUE(view->charFlags & AV_CHAR_IN_COMBAT);
  AvTriggerStep(0.1f);
  EXPECT_FALSE(view->charFlags & AV_CHAR_IN_COMBAT);
  EXPECT_EQ(view->animSlot, 2u);
  EXPECT_FALSE(AvManagerEngaged());
  // The idle variation of the stand (6) also gives way to the combat stand.
  AvCharPlaySlotFound(view, 6, AV_SEQ_NATURAL);
  AvCharEnterCombat(view);
  EXPECT_EQ(view->animSlot, 3u);
}

TEST_F(AvCharTriggerTest, FlushFiresOrCancelsByKindAndStopKeepsBitsForActions) {
  AvCharPlaySlotFound(view, 4, AV_SEQ_NATURAL);
  AvCharAddTrigger(view, 5, AV_TRIG_ANIM_END, 4);
  AvCharAddTrigger(view, 5, AV_TRIG_IDLE);
  AvCharPlaySlotFound(view, 1, AV_SEQ_NATURAL);
  AvCharFlushTriggers(view);
  EXPECT_EQ(view->animSlot, 0u);  // the end of 4 fired: slot 0
  EXPECT_TRUE(PendingOf(view).empty());
  EXPECT_EQ(view->animSlot, 0u);  // the idle variation (1 would play 5) was cancelled

  // Two pending kind-4 triggers, the first holding an action.
  IAgentView::CTrigger* held = AvCharAddTrigger(view, 5, AV_TRIG_ATTACK_START);
  IAgentView::ActionChar* a = AvCharQueueAction(view, 3);
  view->queue.Unlink(a);
  view->running.AddTail(a);
  held->actions.AddTail(a);
  AvCharAddTrigger(view, 5, AV_TRIG_ATTACK_START);
  AvCharStopTrigger(view, AV_TRIG_ATTACK_START);
  EXPECT_EQ(CountOf(view, AV_TRIG_ATTACK_START), 1u);
  EXPECT_TRUE(view->animBits & AV_ANIM_KIND4_PENDING);
  AvCharEndTriggers(view, AV_TRIG_ATTACK_START);
  EXPECT_EQ(CountOf(view, AV_TRIG_ATTACK_START), 1u);
  EXPECT_TRUE(view->animBits & AV_ANIM_KIND4_PENDING);
  AvCharFreeAction(a);
  AvCharEndTriggers(view, AV_TRIG_ATTACK_START);
  EXPECT_EQ(CountOf(view, AV_TRIG_ATTACK_START), 0u);
  EXPECT_FALSE(view->animBits & AV_ANIM_KIND4_PENDING);
}

TEST_F(AvCharTriggerTest, TheSequenceSchedulesItsEndAndTheOwnCharactersFootsteps) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    view->charFlags = (view->charFlags & ~AV_CHAR_OWN) | (own ? AV_CHAR_OWN : 0);
    AvCharPlaySlotFound(view, 17, 2.0f);  // the walk at half speed
    AvCharApplySequence(view);
    std::vector<std::pair<uint32_t, float>> want;
    if (own) want = {{10, 0.2f}, {10, 0.6f}};  // as stored, not divided by the speed
    want.push_back({3, 2.0f});
    ExpectSchedule(view, want);
    if (own) EXPECT_EQ(PendingOf(view)[1].p1, 1u);
  }
}

}  // namespace
