// The character action queue on the trigger clock with the action
// character: groups and the effects they hold back, the queue step with its
// congestion and catch-up, flushing and deferred callbacks, and the bounds
// of a view's lists against a flood of notices.
#include "Client/Event/GameEventApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvCharActInternal.h"
#include "support/CpuClock.h"
#include "support/TestAssert.h"
#include "support/agentview/AvActKit.h"

#include <bit>
#include <chrono>
#include <vector>

namespace {

class AvCharQueueTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    Pair();
  }
};

TEST(AvCharActionKinds, TheTableOfGroupsAndAttacks) {
  for (uint32_t kind = 0; kind < AV_ACT_KINDS; ++kind) {
    uint32_t want = 0;
    if (kind == 0 || kind == 17) want = AV_ACT_GROUP | AV_ACT_ON_BLOW;
    if (kind == 1 || kind == 18) want = AV_ACT_GROUP7;
    if (kind == 11 || kind == 22) want = AV_ACT_GROUP;
    if (kind == 3 || kind == 21 || kind == 25) want = AV_ACT_ATTACK;
    EXPECT_EQ(AvCharActionBits(kind), want) << kind;
  }
}

TEST_F(AvCharQueueTest, TheBlowShowsOnTheTargetOnlyWhenTheGroupEnds) {
  // The attack, then its group with the blow, as the server reports them.
  Attack(actor, target->agentId);
  AvCharSetGroup(actor->agentId, 0, AvCharQueueAction(actor, 0));
  IAgentView::EffectChar* blow = Blow(-0.3f);
  AvCharClearGroup();
  ASSERT_NE(blow->action, nullptr);
  Frame(0);
  EXPECT_EQ(actor->animSlot, 35u);  // the blow at 0.3 s waits for a hit at 0.5 s
  EXPECT_TRUE(actor->animBits & AV_ANIM_QUEUE_BLOCKED);
  EXPECT_TRUE(target->charFlags & AV_CHAR_IN_COMBAT);
  const float full = target->shown.health.value;
  Frame(0.44f);
  EXPECT_EQ(target->shown.health.value, full);
  Frame(0.02f);  // 0.46: the blow landed (trigger 8), marked shown
  EXPECT_TRUE(blow->params[4] & AV_EFFECT_SHOWN);
  EXPECT_EQ(target->shown.health.value, full);
  EXPECT_EQ(CountOf(actor, AV_TRIG_BLOW_LANDS), 0u);
  Frame(0.05f);  // 0.51: the group ended (trigger 6)
  Frame(0);
  EXPECT_NEAR(target->shown.health.value, full - 0.3f, 1e-6f);
  EXPECT_TRUE(target->effects.IsEmpty());
  EXPECT_FALSE(actor->animBits & AV_ANIM_QUEUE_BLOCKED);
  EXPECT_TRUE(actor->queue.IsEmpty());
  EXPECT_TRUE(actor->running.IsEmpty());
  EXPECT_EQ(AvCharGlobalHead(), nullptr);
}

TEST_F(AvCharQueueTest, AGroupOpenedFirstHoldsTheAttackBackUntilItEnds) {
  AvCharSetGroup(actor->agentId, 0, AvCharQueueAction(actor, 0));
  Blow(-0.5f);
  AvCharClearGroup();
  Attack(actor, target->agentId);
  const float full = target->shown.health.value;
  actor->Update(0);
  EXPECT_EQ(actor->queue.First()->kind, 3u);  // blocked behind the open group
  target->Update(0);
  EXPECT_EQ(target->shown.health.value, full);
  Frame(0);  // trigger 8, then 6 at once: the group ends
  Frame(0);
  EXPECT_NEAR(target->shown.health.value, full - 0.5f, 1e-6f);
  EXPECT_TRUE(actor->queue.IsEmpty());
  EXPECT_EQ(actor->animSlot, 35u);  // the attack ran once unblocked
}

TEST_F(AvCharQueueTest, AnEffectWithoutGroupRunsAtTheNextUpdate) {
  const float full = target->shown.health.value;
  IAgentView::EffectChar* e = Blow(-0.25f);
  EXPECT_EQ(e->action, nullptr);
  EXPECT_EQ(target->shown.health.value, full);
  target->Update(0);
  EXPECT_NEAR(target->shown.health.value, full - 0.25f, 1e-6f);
}

TEST_F(AvCharQueueTest, ABlockedHeadIsLoggedOnceAfterSixSecondsAndGoesOn) {
  // A second-blow group joins a second blow due much later.
  AvCharAddTrigger(actor, 100, AV_TRIG_SECOND_BLOW);
  AvCharQueueAction(actor, 1);
  AvCharQueueAction(actor, 20);
  actor->Update(0);
  ASSERT_TRUE(actor->animBits & AV_ANIM_QUEUE_BLOCKED);
  for (int i = 0; i < 7; ++i) {
    AvTriggerStep(1.0f);
    actor->Update(0);
  }
  EXPECT_EQ(log.Count("ActionChar queue congestion"), 1u);
  EXPECT_TRUE(actor->queue.IsEmpty());  // the guard reaction ran
  EXPECT_EQ(actor->animSlot, 40u);
}

TEST_F(AvCharQueueTest, CatchingUpFiresEveryTriggerUntilTheHeadIsRecent) {
  // Three attacks, each with its group, queued 2 s ago: each group waits
  // on its attack's end, which the catch-up fires at once.
  for (int i = 0; i < 3; ++i) {
    Attack(actor, target->agentId);
    AvCharQueueAction(actor, 22);
  }
  AvTriggerStep(2.0f);
  actor->Update(0);
  EXPECT_TRUE(actor->queue.IsEmpty());
  // The last group is open on the last attack's end, now 0.5 s ahead.
  ASSERT_NE(actor->running.First(), nullptr);
  EXPECT_EQ(actor->running.First(), actor->running.Last());
  EXPECT_NEAR(Due(actor, AV_TRIG_GROUP_END), 0.5f, 1e-5f);
  // A recent head waits on the open group until it ends.
  AvCharQueueAction(actor, 20);
  AvTriggerStep(0.4f);
  actor->Update(0);
  ASSERT_NE(actor->queue.First(), nullptr);
  AvTriggerStep(0.2f);
  actor->Update(0);
  EXPECT_TRUE(actor->queue.IsEmpty());
}

TEST_F(AvCharQueueTest, CatchingUpEndsWhenTheHeadCannotMove) {
  // Three seconds behind: the get-up blocks the queue while it plays, and
  // the idle variation schedules itself again each time it fires.
  IAgentView::ActionChar* held = AvCharQueueAction(actor, 20);
  AvTriggerStep(3.0f);
  actor->animBits |= AV_ANIM_KNOCKED_DOWN;
  AvCharAddTrigger(actor, 1, AV_TRIG_GET_UP, std::bit_cast<uint32_t>(0.6f));
  AvCharStartIdleTimer(actor);
  AvCharStepQueue(actor);
  EXPECT_EQ(actor->animSlot, 58u);
  EXPECT_EQ(actor->queue.First(), held);
  EXPECT_EQ(CountOf(actor, AV_TRIG_IDLE), 1u);
}

TEST_F(AvCharQueueTest, ADeferredCallbackRunsWhenTheActionsAheadAreFreed) {
  static int s_ran = 0;
  s_ran = 0;
  AvDeferAction([] { ++s_ran; });
  EXPECT_EQ(s_ran, 1);  // nothing queued: at once
  IAgentView::ActionChar* a[3];
  for (auto*& x : a) x = AvCharQueueAction(actor, 20);
  AvDeferAction([] { ++s_ran; });
  EXPECT_EQ(s_ran, 1);
  AvCharFreeAction(a[1]);
  AvCharFreeAction(a[0]);
  EXPECT_EQ(s_ran, 1);
  AvCharFreeAction(a[2]);
  EXPECT_EQ(s_ran, 2);
  EXPECT_EQ(AvCharGlobalHead(), nullptr);
}

TEST_F(AvCharQueueTest, TheManagerFlushesAStalledGlobalHead) {
  AvCharAddTrigger(actor, 1000, AV_TRIG_BLOW_LANDS);
  AvCharQueueAction(actor, 0);  // a group joining a blow due much later
  actor->Update(0);
  AvTriggerStep(29.0f);
  EXPECT_FALSE(AvCharQueueStalled());  // the first 30 s are quiet
  AvTriggerStep(2.0f);
  EXPECT_TRUE(AvCharQueueStalled());
  AvManagerUpdate(0);
  EXPECT_EQ(log.Count("Sequence queue congestion"), 1u);
  EXPECT_FALSE(AvCharQueueStalled());
  EXPECT_TRUE(actor->triggers.IsEmpty());
}

TEST_F(AvCharQueueTest, ARunStopsAt500ActionsAndGoesOnNextTime) {
  for (int i = 0; i < 501; ++i) AvCharQueueAction(actor, 24);
  AvCharRunQueue(actor);
  EXPECT_EQ(actor->queue.First(), actor->queue.Last());  // one left
  AvCharRunQueue(actor);
  EXPECT_TRUE(actor->queue.IsEmpty());
  AvCharQueueAction(actor, 24);
  EXPECT_EQ(log.Count("more than 500 actions"), 1u);
}

TEST_F(AvCharQueueTest, AFlushStillBusyAfterItsRoundsFreesEverything) {
  // A queue blocked with nothing that could unblock it.
  IAgentView::ActionChar* guard = AvCharQueueAction(actor, 20);
  actor->animBits |= AV_ANIM_QUEUE_BLOCKED;  // the guard reaction cannot run
  AvCharSetGroup(actor->agentId, 20, guard);
  IAgentView::EffectChar* e = AvCharQueueEffect(target, 4);
  AvCharClearGroup();
  ASSERT_NE(e->action, nullptr);
  AvCharFlushQueue(actor);
  EXPECT_EQ(log.Count("still busy"), 1u);
  EXPECT_TRUE(actor->queue.IsEmpty());
  EXPECT_TRUE(actor->triggers.IsEmpty());
  EXPECT_EQ(e->action, nullptr);
  EXPECT_EQ(AvCharGlobalHead(), nullptr);
}

TEST_F(AvCharQueueTest, AnAttackBeforeTheRatesUsesOneAndLogsOnce) {
  actor->attackFactorA = 0;
  for (int i = 0; i < 2; ++i) {
    AvCharQueueAction(actor, 3);
    AvCharRunQueue(actor);
    EXPECT_NEAR(Due(actor, AV_TRIG_GROUP_END), 0.5f, 1e-5f);  // T = 1.0
    AvCharFlushQueue(actor);
  }
  EXPECT_EQ(log.Count("before its rates"), 1u);
  // The alternate flag: slot 42 for 1.25 T as an off-hand blow (k 0.4).
  actor->attackFactorA = 2;
  IAgentView::ActionChar* a = AvCharQueueAction(actor, 3);
  a->params[3] = 1;
  AvCharRunQueue(actor);
  EXPECT_NEAR(Due(actor, AV_TRIG_GROUP_END), 0.4f * 2.5f, 1e-5f);
  EXPECT_EQ(AvCharFindTrigger(actor, AV_TRIG_ATTACK_START)->valueB >> 24, 42u);
}

TEST_F(AvCharQueueTest, AProjectileWaitIsCompletedByItsArrival) {
  // The wait joins the arrival trigger of its key; it leaves the global list.
  IAgentView::CTrigger* arrival = AvCharAddTrigger(actor, 0.7f, AV_TRIG_PROJECTILE, 55);
  IAgentView::ActionChar* wait = AvCharQueueAction(actor, 12);
  wait->params[0] = 55;
  AvCharSetGroup(actor->agentId, 12, wait);
  Blow(-0.2f);
  AvCharClearGroup();
  const float full = target->shown.health.value;
  AvCharRunQueue(actor);
  EXPECT_EQ(AvCharGlobalHead(), nullptr);
  EXPECT_FALSE(arrival->actions.IsEmpty());
  Frame(0.6f);
  EXPECT_EQ(target->shown.health.value, full);
  Frame(0.2f);
  Frame(0);
  EXPECT_NEAR(target->shown.health.value, full - 0.2f, 1e-6f);
  EXPECT_TRUE(actor->running.IsEmpty());
}

TEST_F(AvCharQueueTest, DeathPendingFlushesAndPlaysTheDyingSlot) {
  Attack(actor, target->agentId);
  actor->charFlags |= AV_CHAR_DEATH_PENDING | AV_CHAR_IN_COMBAT;
  actor->Update(0);
  EXPECT_EQ(actor->animSlot, uint32_t(AV_SLOT_DYING));
  EXPECT_TRUE(actor->Dead());
  EXPECT_FALSE(actor->charFlags & (AV_CHAR_IN_COMBAT | AV_CHAR_DEATH_PENDING));
  EXPECT_TRUE(actor->queue.IsEmpty());
  EXPECT_TRUE(actor->triggers.IsEmpty());
}

TEST_F(AvCharQueueTest, TheBlowLandsKnockingAndTheGroupEndsWithTheSkillEvent) {
  // A group of kind 17 (ended on trigger 8) with a knock-down, the blow and a state change.
  AvCharAddTrigger(actor, 0.2f, AV_TRIG_BLOW_LANDS);
  AvCharAddTrigger(actor, 0.3f, AV_TRIG_GROUP_END);
  AvCharAddTrigger(actor, 0.4f, AV_TRIG_SECOND_BLOW);
  actor->activationSkill = 12;
  actor->streakKind = 4;
  AvCharSetGroup(actor->agentId, 17, AvCharQueueAction(actor, 17));
  AvCharQueueEffect(target, 19);
  IAgentView::EffectChar* blow = Blow(-0.1f);
  AvCharQueueEffect(target, 18)->params[0] = 0x10;
  AvCharClearGroup();
  AvCharRunQueue(actor);
  AvTriggerStep(0.2f);
  EXPECT_EQ(blow->params[4], AV_EFFECT_KNOCKS | AV_EFFECT_SHOWN);
  EXPECT_EQ(AvCharFindTrigger(actor, AV_TRIG_SECOND_BLOW)->valueA, target->agentId);
  EXPECT_FALSE(AvCharFindTrigger(actor, AV_TRIG_GROUP_END)->actions.IsEmpty());
  AvTriggerStep(0.1f);
  const auto activated = events.Of<GameEvtAvSkillActivated>();
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0]->RecordAs<GameEvtAvSkillActivated>()->skill, 12u);
  EXPECT_TRUE(target->effects.IsEmpty());
  // The second blow is still to come: the streak and the skill stay.
  EXPECT_EQ(actor->streakKind, 4u);
  EXPECT_EQ(actor->activationSkill, 12u);
  EXPECT_FALSE(actor->animBits & AV_ANIM_QUEUE_BLOCKED);
}

// ---- Bounds ------------------------------------------------------------------------------------

template <typename T>
uint32_t AvQueueTestLength(const List<T>& list) {
  uint32_t n = 0;
  for (const T* x : list) n += x != nullptr;
  return n;
}

// A hostile server's flood: a group opened, then 20,000 actions and 20,000
// effects. Each list keeps its bound and says so once; the effects kept all
// wait on the group's action; the notices cost the same however long the
// queue (the flood once took seconds, each effect searching the queue).
TEST_F(AvCharQueueTest, AFloodOfNoticesStopsAtTheBoundsWithOneLineEach) {
  constexpr uint32_t kFlood = 20000;
  const std::chrono::nanoseconds start = ThreadCpuTime();
  AvCharBeginActionGroup(actor->agentId);
  IAgentView::ActionChar* group = actor->queue.Last();
  ASSERT_NE(group, nullptr);
  for (uint32_t i = 0; i < kFlood; ++i) AvCharAction2(actor->agentId);
  for (uint32_t i = 0; i < kFlood; ++i) AvCharEffect1(target->agentId);
  EXPECT_LT(ThreadCpuTime() - start, std::chrono::seconds(2));

  EXPECT_EQ(actor->actionCount, AV_CHAR_ACTION_LIMIT);
  EXPECT_EQ(AvQueueTestLength(actor->queue), AV_CHAR_ACTION_LIMIT);
  EXPECT_EQ(target->effectCount, AV_CHAR_EFFECT_LIMIT);
  EXPECT_EQ(AvQueueTestLength(target->effects), AV_CHAR_EFFECT_LIMIT);
  EXPECT_EQ(AvQueueTestLength(group->effects), AV_CHAR_EFFECT_LIMIT);
  EXPECT_EQ(log.Count("actions held, the most a view keeps"), 1u);
  EXPECT_EQ(log.Count("effects held, the most a view keeps"), 1u);

  AvCharClearGroup();
  AvCharFlushQueue(actor);
  target->FlushQueued();
  EXPECT_EQ(actor->actionCount + actor->triggerCount + target->effectCount, 0u);
  EXPECT_TRUE(actor->queue.IsEmpty() && actor->running.IsEmpty() && actor->triggers.IsEmpty());
  EXPECT_TRUE(target->effects.IsEmpty());
}

// The group remembers its action only while it waits in the queue: once it
// runs on to its trigger, or is freed, later effects run on their own.
TEST_F(AvCharQueueTest, EffectsJoinTheGroupsActionOnlyWhileItWaitsInTheQueue) {
  IAgentView::ActionChar* a = AvCharQueueAction(actor, 0);
  AvCharSetGroup(actor->agentId, 0, a);
  for (int i = 0; i < 3; ++i) AvCharQueueAction(actor, 2);
  EXPECT_EQ(AvCharQueueEffect(target, 4)->action, a);
  AvCharRunQueue(actor);
  EXPECT_TRUE(actor->running.IsLinked(a));
  EXPECT_EQ(AvCharQueueEffect(target, 4)->action, nullptr);
  AvCharSetGroup(actor->agentId, 2, actor->queue.Last());
  AvCharFlushQueue(actor);
  EXPECT_EQ(AvCharQueueEffect(target, 4)->action, nullptr);
  AvCharClearGroup();
}

// Triggers: callers need the one they ask for, so at the bound the oldest
// pending trigger makes room (one line); the count follows the list as
// triggers fire, are cancelled and go.
TEST_F(AvCharQueueTest, AtTheTriggerBoundTheOldestPendingTriggerMakesRoom) {
  while (IAgentView::CTrigger* t = actor->triggers.First()) AvTriggerCancel(t);
  EXPECT_EQ(actor->triggerCount, 0u);
  for (uint32_t key = 0; key < AV_CHAR_TRIGGER_LIMIT + 3; ++key) AvCharAddTrigger(actor, 100, AV_TRIG_PROJECTILE, key);
  EXPECT_EQ(actor->triggerCount, AV_CHAR_TRIGGER_LIMIT);
  EXPECT_EQ(CountOf(actor, AV_TRIG_PROJECTILE), AV_CHAR_TRIGGER_LIMIT);
  EXPECT_EQ(actor->triggers.First()->valueA, 3u);
  EXPECT_EQ(log.Count("triggers held, the most a view keeps"), 1u);
  AvTriggerCancel(actor->triggers.Last());
  EXPECT_EQ(actor->triggerCount, AV_CHAR_TRIGGER_LIMIT - 1);
  AvTriggerStep(101);
  EXPECT_EQ(actor->triggerCount, 0u);
  EXPECT_TRUE(actor->triggers.IsEmpty());
}

TEST_F(AvCharQueueTest, CodeFaultsStopTheProgram) {
  // An action kind no notice queues.
  AvCharQueueAction(actor, 4);
  EXPECT_XQ_ASSERT(AvCharRunQueue(actor), "without a handler");
  AvCharFreeAction(actor->queue.First());
  // A second-blow group reaching a group end.
  IAgentView::CTrigger* end = AvCharAddTrigger(actor, 0, AV_TRIG_GROUP_END);
  IAgentView::ActionChar* a = AvCharQueueAction(actor, 1);
  actor->queue.Unlink(a);
  actor->running.AddTail(a);
  end->actions.AddTail(a);
  EXPECT_XQ_ASSERT(AvCharGroupEnd(actor, end), "second-blow group");
  AvCharFreeAction(a);
}

}  // namespace
