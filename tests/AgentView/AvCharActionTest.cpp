// The action handlers of the character queue with the action character:
// the small actions, emotes and their ghosts, skill attacks and casts,
// projectiles and the template view's world actions.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "support/agentview/AvActKit.h"
#include "support/agentview/AvSoundKit.h"

#include <bit>
#include <vector>

namespace {

// Queues actions on character views, runs the queue and checks what each handler leaves behind:
// the animation slot, pending triggers, ghosts, projectiles and broadcast events. An action's
// parameters are raw 32-bit words filled in after queueing and before AvCharRunQueue, with floats
// stored by bit cast. Work that a handler defers waits in triggers until AvTriggerStep moves the
// clock to it, so several tests check the due time first and the effect after the step. The actor
// and target views are shared members, while table tests make a new view for each case to keep
// leftovers out. The two lookups that need no view are tested without the fixture.
class AvCharActionTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    Pair();
  }
};

TEST_F(AvCharActionTest, HandlersOfTheSmallActions) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t params[3];
    uint32_t startSlot;
    uint32_t slot;  // after the handler
  };
  // Some pairs show the handler yielding to a higher slot: the guard reaction turns slot 2 into 40
  // but leaves 41, and an emote turns 2 into 12 but also leaves 41. An emote's second parameter
  // holds its flags, where 0x10 picks the looping slot 13 over 12. An emote the model lacks drops
  // from slot 3 back to 2.
  const Case cases[] = {
      {"cancel from the wait", 2, {}, 35, 2},
      {"cancel keeps a cast", 2, {}, 46, 46},
      {"guard reaction", 20, {}, 2, 40},
      {"guard under a higher slot", 20, {}, 41, 41},
      {"item gesture", 13, {}, 2, 33},
      {"graded sequence", 7, {AV_ACT_KIT_PLAIN, 9}, 2, 12},
      {"counted sequence the model lacks", 8, {0x777, 3}, 2, 2},
      {"emote", 5, {AV_ACT_KIT_EMOTE, 0, 2}, 2, 12},
      {"looping emote", 5, {AV_ACT_KIT_EMOTE, 0x10, 1}, 2, 13},
      {"emote the model lacks", 5, {0x777, 0, 0}, 3, 2},
      {"emote over an attack", 5, {AV_ACT_KIT_EMOTE, 0, 0}, 41, 41},
      {"interrupted", 19, {}, 45, 2},
      {"cast ended", 23, {}, 46, 2},
  };
  uint32_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new agent for each case, so triggers and slots of one case cannot reach the next.
    AvCharView* v = ActChar(++id);
    AvCharPlaySlotFound(v, c.startSlot, AV_SEQ_NATURAL);
    // Both triggers are planted to see which ones a handler drops. The ending kinds 2, 19 and 23
    // all remove the group end, but only 23 leaves the swing in place.
    AvCharAddTrigger(v, 1, AV_TRIG_SWING);
    AvCharAddTrigger(v, 1, AV_TRIG_GROUP_END);
    v->streakKind = 3;
    // Set to a recognisable value, so that its clearing shows, and so does the skill carried by
    // the stop event.
    v->activationSkill = 77;
    IAgentView::ActionChar* a = AvCharQueueAction(v, c.kind);
    for (int i = 0; i < 3; ++i) a->params[i] = c.params[i];
    AvCharRunQueue(v);
    EXPECT_EQ(v->animSlot, c.slot);
    EXPECT_TRUE(v->queue.IsEmpty());
    const bool ends = c.kind == 2 || c.kind == 19 || c.kind == 23;
    if (ends) {
      EXPECT_EQ(v->streakKind, 0u);
      EXPECT_EQ(v->activationSkill, 0u);
      EXPECT_EQ(CountOf(v, AV_TRIG_GROUP_END), 0u);
      EXPECT_EQ(CountOf(v, AV_TRIG_SWING), c.kind == 23 ? 1u : 0u);
    }
    if (c.kind == 13) EXPECT_EQ(CountOf(v, AV_TRIG_ITEMS_ARRIVE), 1u);
  }
  const auto stopped = events.Of<GameEvtAvSkillStopped>();
  // Four cases have an ending kind and all four clear the activation skill, yet only two events
  // come. Clearing the skill therefore does not by itself mean a broadcast. The event carries the
  // skill held before the clearing, 77.
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_EQ(stopped[0]->RecordAs<GameEvtAvSkillStopped>()->skill, 77u);
}

TEST(AvCharProfessionEmotes, NamesByProfessionAndSex) {
  struct Case {
    uint32_t profession;
    bool sex1;
    uint32_t name;
  };
  // Names are not unique to a profession: 7 and 8 share one with the flag set, as do 2, 4 and 6
  // without it. Professions 0 and 11 both get 0x3730E023, the same name as profession 1 without
  // the flag.
  const Case cases[] = {
      {3, true, 0x4EF90442},  {4, true, 0x352AB742},  {5, true, 0x4FA342D5},  {6, true, 0x51A96BB6},
      {7, true, 0x3730E015},  {8, true, 0x3730E015},  {9, true, 0xD18C4B39},  {10, true, 0xD559E6F2},
      {1, true, 0x3730E013},  {2, true, 0x3730E013},  {1, false, 0x3730E023}, {3, false, 0x51A96BA6},
      {5, false, 0x352AB742}, {7, false, 0x352AB742}, {8, false, 0x3730E015}, {9, false, 0xD18C4B3A},
      {10, false, 0xD559E6F2}, {2, false, 0x3730E013}, {4, false, 0x3730E013}, {6, false, 0x3730E013},
      {0, true, 0x3730E023},  {11, false, 0x3730E023},
  };
  for (const Case& c : cases) EXPECT_EQ(AvCharProfessionEmote(c.profession, c.sex1), c.name) << c.profession;
}

TEST_F(AvCharActionTest, TheProjectileFliesAtItsGroupsEnd) {
  struct Case {
    uint32_t stance;
    float flight;
    bool incoming;  // the incoming sound: stance 4 and more than 0.25 s
  };
  const uint32_t effect = 1;
  wchar effectModel[FILE_NAME_CHARS] = {};
  FileIdToName(AvCharEffectFile(effect), effectModel);
  // The middle case sits exactly on the limit, so 0.25 s itself must bring no incoming sound.
  for (const Case& c : {Case{4, 0.5f, true}, Case{4, 0.25f, false}, Case{0, 0.5f, false}}) {
    SCOPED_TRACE(testing::Message() << c.stance << " " << c.flight);
    AvSoundRecorder sounds;
    // Removes the projectile of the pass before, so that the first one in the active list below is
    // this pass's shot.
    AvProjShutdown();
    IAgentView::ActionChar* shot = AvCharQueueAction(actor, 11);
    // The parameters are the key, the flight time, the effect, and the target's x and y.
    shot->params[0] = 9;
    shot->params[1] = std::bit_cast<uint32_t>(c.flight);
    shot->params[2] = effect;
    const float x = actor->position.x + 300, y = actor->position.y;
    shot->params[3] = std::bit_cast<uint32_t>(x);
    shot->params[4] = std::bit_cast<uint32_t>(y);
    actor->stance = uint8_t(c.stance);
    AvCharRunQueue(actor);
    // Running the queue does not launch the projectile yet; it only leaves a group end trigger.
    ASSERT_EQ(CountOf(actor, AV_TRIG_GROUP_END), 1u);
    // Set after the queue ran and before the group ends. The projectile still carries 3, so the
    // streak kind is read at launch and not when the action is handled.
    actor->streakKind = 3;
    // A step of 0 fires what is already due without moving the clock, so the arrival is still the
    // full flight time away when it is checked.
    AvTriggerStep(0);
    // Its arrival carries the key after the flight time.
    EXPECT_NEAR(Due(actor, AV_TRIG_PROJECTILE), c.flight, 1e-5f);
    EXPECT_EQ(PendingOf(actor).back().p1, 9u);
    EXPECT_FALSE(actor->animBits & AV_ANIM_QUEUE_BLOCKED);
    // From the model (not drawn yet: its position) a unit over the ground,
    // to 24 units over the ground at the target point.
    const AvProjectile* p = AvProjActiveList().First();
    ASSERT_NE(p, nullptr);
    // Up is towards smaller z, so the subtracted 1 and 24 are heights above the ground.
    EXPECT_NEAR(p->start.z, Ground(actor->position.x, actor->position.y) - 1, 1e-3f);
    EXPECT_NEAR(p->target.x, x, 1e-3f);
    EXPECT_NEAR(p->target.z, Ground(x, y) - 24, 1e-3f);
    EXPECT_EQ(p->streakKind, 3u);
    wchar flown[FILE_NAME_CHARS] = {};
    ModelGetFileName(p->model, FILE_NAME_CHARS, flown);
    EXPECT_EQ(FileNameToId(flown), FileNameToId(effectModel));
    bool incoming = false;
    for (const AvSoundMade& m : sounds.Made()) incoming |= m.file == AV_SOUND_INCOMING_FILE;
    EXPECT_EQ(incoming, c.incoming);
    // The same actor is used in every pass, so nothing may stay queued.
    AvCharFlushQueue(actor);
  }
}

// A server's flight time past a minute is cut to one (logged): its arrival
// comes, with the effects it holds, rather than never.
TEST_F(AvCharActionTest, AFlightPastAMinuteArrivesAfterAMinute) {
  const MsgPoint point{actor->position.x + 300, actor->position.y, 0, 0};
  // This goes through the call that takes the point and flight time as arguments, where the time
  // is cut, and not through hand-filled parameters as in the test above.
  AvCharAction11(actor->agentId, &point, 1e30f, 1, 9);
  EXPECT_EQ(log.Count("flight time 1e+30 s taken as 60"), 1u);
  AvCharRunQueue(actor);
  AvTriggerStep(0);  // the group ends: the projectile flies
  EXPECT_NEAR(Due(actor, AV_TRIG_PROJECTILE), AV_PROJ_MAX_FLIGHT, 1e-3f);
  // A step of exactly the longest flight is enough: a trigger due at the clock's new time fires.
  AvTriggerStep(AV_PROJ_MAX_FLIGHT);
  EXPECT_EQ(CountOf(actor, AV_TRIG_PROJECTILE), 0u);
  AvCharClearGroup();
}

TEST_F(AvCharActionTest, TheTemplateViewCompletesAWorldActionByItsKey) {
  AvCharCreateTemplate();
  AvCharView* world = AvCharTemplate();
  IAgentView::ActionChar* a = nullptr;
  // Two world actions wait at once. After the loop a points to the second, with key 6.
  for (uint32_t key : {5u, 6u}) {
    a = AvCharQueueAction(world, 12);
    a->params[0] = key;
  }
  // An effect queued while the group is set is tied to the group's action, so the effect has to be
  // queued between this call and the clearing. It then waits until that action completes.
  AvCharSetGroup(0, 12, a);
  IAgentView::EffectChar* e = AvCharQueueEffect(target, 4);
  AvCharClearGroup();
  ASSERT_NE(e->action, nullptr);
  EXPECT_EQ(e->action->params[0], 6u);
  // Key 6 is second in the queue. Completing it must take out that action alone and leave key 5
  // waiting in front.
  AvCharCompleteWorldAction(6);
  EXPECT_TRUE(target->effects.IsEmpty());  // its effect ran
  ASSERT_NE(world->queue.First(), nullptr);
  EXPECT_EQ(world->queue.First()->params[0], 5u);
  EXPECT_EQ(world->queue.First(), world->queue.Last());
}

TEST(AvCharCastSlotTable, WaitAndCastSlotsByTimeTargetAndFlag) {
  struct Case {
    float d;
    bool slow, castType, target;
    uint32_t wait, cast;
  };
  // Without a target the cast slot is 52 up to 0.667 s, 50 up to 1.5 s and 48 at 1.6 s, with both
  // limits belonging to the shorter side. A target changes the wait from 36 to 37 and the longer
  // casts to 51 and 49. The castType row gives 38 and 46 although slow and target are set too, so
  // it goes before them.
  const Case cases[] = {
      {0.5f, false, false, false, 36, 52},  {0.667f, false, false, false, 36, 52}, {0.7f, false, false, false, 36, 50},
      {1.5f, false, false, false, 36, 50},  {1.6f, false, false, false, 36, 48},  {0.5f, false, false, true, 37, 52},
      {1.0f, false, false, true, 37, 51},   {2.0f, false, false, true, 37, 49},   {2.0f, true, true, true, 38, 46},
      {0.5f, true, false, false, 39, 47},
  };
  for (const Case& c : cases) {
    const AvCharCastSlotPair got = AvCharCastSlots(c.d, c.slow, c.castType, c.target);
    EXPECT_EQ(got.wait, c.wait) << c.d << " " << c.slow << c.castType << c.target;
    EXPECT_EQ(got.cast, c.cast) << c.d << " " << c.slow << c.castType << c.target;
  }
}

// The first skill of the table matching `match`; 0 when none.
template <class Match>
uint32_t AvActionTestSkill(Match match) {
  // Id 0 is left out so that it can mean none. Each result is dereferenced unchecked, so the upper
  // bound must not pass the ids for which ConstGetSkill returns a record.
  for (uint32_t id = 1; id < 3422; ++id)
    if (match(*ConstGetSkill(id))) return id;
  return 0;
}

TEST_F(AvCharActionTest, ASkillAttackAnimatesOnlyTheAttackType) {
  // The skills are searched by their properties and not by fixed ids. An activation of 0 makes the
  // attack's timing come from the view's factors, while the other skill brings an activation time
  // of its own.
  const uint32_t attack = AvActionTestSkill([](const ConstSkillRec& s) { return s.type == 14 && s.activation == 0; });
  const uint32_t other = AvActionTestSkill([](const ConstSkillRec& s) { return s.type != 14 && s.activation > 0; });
  ASSERT_NE(attack, 0u);
  ASSERT_NE(other, 0u);
  for (uint32_t skill : {attack, other}) {
    SCOPED_TRACE(skill);
    AvCharView* v = ActChar(skill == attack ? 60 : 61);
    v->attackFactorA = 2;
    v->attackFactorB = 1;
    IAgentView::ActionChar* a = AvCharQueueAction(v, 21);
    a->params[0] = target->agentId;
    a->params[2] = skill;
    AvCharRunQueue(v);
    EXPECT_EQ(v->activationSkill, skill);
    // Events pile up over both passes, so only the last one belongs to this skill.
    const auto timing = events.Of<GameEvtAvSkillTiming>();
    ASSERT_FALSE(timing.empty());
    const auto* rec = timing.back()->RecordAs<GameEvtAvSkillTiming>();
    EXPECT_EQ(rec->agent, v->agentId);
    EXPECT_EQ(rec->skill, skill);
    if (skill == attack) {
      // No activation time: factor A (2 s) makes the attack; hit at 1.0 s.
      EXPECT_EQ(v->animSlot, 35u);
      // The view is still waiting in slot 35; the 45 to follow is carried in the top byte of the
      // trigger's valueB.
      EXPECT_EQ(AvCharFindTrigger(v, AV_TRIG_ATTACK_START)->valueB >> 24, 45u);
      EXPECT_NEAR(rec->hit, 1.0f, 1e-5f);
      EXPECT_NEAR(rec->duration, 2.0f, 1e-5f);
      EXPECT_TRUE(target->charFlags & AV_CHAR_IN_COMBAT);
    } else {
      EXPECT_EQ(v->animSlot, 2u);
      // Compared exactly, since the skill's activation time is passed on without scaling.
      EXPECT_EQ(rec->hit, ConstGetSkill(other)->activation);
      EXPECT_EQ(rec->duration, ConstGetSkill(other)->activation);
    }
  }
}

TEST_F(AvCharActionTest, ACastWaitsThenCastsAndEndsItsGroupAtItsDuration) {
  const uint32_t skill =
      AvActionTestSkill([](const ConstSkillRec& s) { return !(s.flags & 0x100) && s.type != 14 && s.type != 27; });
  ASSERT_NE(skill, 0u);
  struct Case {
    float d;
    uint32_t waitSlot;  // 63: none
  };
  for (const Case& c : {Case{2.0f, 36}, Case{0.05f, 63}}) {
    SCOPED_TRACE(c.d);
    AvCharView* v = ActChar(c.d > 1 ? 62 : 63);
    const uint32_t before = v->animSlot;
    // Both actions are handled in one run, in queue order. Kind 24 stores the duration in the view
    // and kind 25 uses it up, which is why nextActivation is 0 afterwards. In the reverse order
    // the cast would not see it.
    IAgentView::ActionChar* next = AvCharQueueAction(v, 24);  // the next activation's duration
    next->params[0] = std::bit_cast<uint32_t>(c.d);
    IAgentView::ActionChar* cast = AvCharQueueAction(v, 25);
    cast->params[1] = skill;
    AvCharRunQueue(v);
    EXPECT_EQ(v->nextActivation, 0.0f);
    EXPECT_NEAR(Due(v, AV_TRIG_GROUP_END), c.d, 1e-5f);
    const auto* rec = events.Of<GameEvtAvSkillTiming>().back()->RecordAs<GameEvtAvSkillTiming>();
    EXPECT_EQ(rec->hit, c.d);
    EXPECT_EQ(rec->duration, c.d);
    // At 0.05 s there is no wait and no cast sequence: the slot stays as it was and no slot start
    // is pending. The timing event and the group end checked above come all the same.
    if (c.waitSlot == 63) {
      EXPECT_EQ(v->animSlot, before);
      EXPECT_EQ(CountOf(v, AV_TRIG_SLOT_START), 0u);
      continue;
    }
    // The cast sequence (slot 48, no event 1) starts when the wait is over.
    EXPECT_EQ(v->animSlot, c.waitSlot);
    EXPECT_NEAR(Due(v, AV_TRIG_SLOT_START), c.d, 1e-5f);
    // The step covers the whole 2 s, so the slot start fires. Being longer than 1.5 s and without
    // a target, the cast takes slot 48, as in the slot table.
    AvTriggerStep(c.d);
    EXPECT_EQ(v->animSlot, 48u);
    EXPECT_EQ(v->sequenceIndex, SlotIndex(v, 48));
  }
}

TEST_F(AvCharActionTest, GradedCountedAndProfessionGhostsByCount) {
  struct Case {
    uint32_t kind, count;
    uint32_t ghost;  // 0: none
  };
  // The counts sit at the edges of the bands. For kind 7, 5 still gives the first ghost and 6 the
  // next, and from 15 on it stays the same up to 40. Kind 8 stops changing at 12. A count of 0
  // brings a ghost for kind 7 but none for kinds 8 and 6.
  const Case cases[] = {
      {7, 0, 143808},  {7, 5, 143808},  {7, 6, 143811},  {7, 9, 151825},  {7, 12, 157995},
      {7, 15, 345363}, {7, 40, 345363}, {8, 0, 0},       {8, 1, 344776},  {8, 4, 344801},
      {8, 12, 344825}, {8, 13, 344825}, {6, 0, 0},       {6, 1, 352171},  {6, 2, 352174},
  };
  std::vector<uint32_t> files;
  for (const Case& c : cases)
    if (c.ghost) files.push_back(c.ghost);
  PutGhostFiles(files);
  uint32_t id = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " x" << c.count);
    AvCharView* v = ActChar(++id);
    // Ghosts of earlier cases stay in the list, so the check counts the growth and looks at the
    // last entry.
    const size_t before = GhostFiles().size();
    IAgentView::ActionChar* a = AvCharQueueAction(v, c.kind);
    a->params[0] = AV_ACT_KIT_PLAIN;
    a->params[1] = c.count;
    AvCharRunQueue(v);
    const std::vector<uint32_t> now = GhostFiles();
    ASSERT_EQ(now.size(), before + (c.ghost ? 1 : 0));
    if (c.ghost) EXPECT_EQ(now.back(), c.ghost);
    // Kinds 7 and 8 play the sequence named in params[0] whatever the count, even where a count of
    // 0 brings no ghost.
    if (c.kind != 6) {
      EXPECT_EQ(v->animSlot, 12u);
      EXPECT_EQ(v->sequenceName, uint32_t(AV_ACT_KIT_PLAIN));
    }
  }
}

TEST_F(AvCharActionTest, TheSpecialEmoteByProfessionAndFlags) {
  struct Case {
    uint32_t profession, flags;
    uint32_t name;     // the sequence played
    bool deathGhost;
  };
  // Profession and flags decide together. Flag 0x2 gives profession 7 the death emote and its
  // ghost but does nothing for 10; flag 0x4 gives 9 the emote without a ghost; and profession 1
  // gets the replacement sequence even with both flags.
  const Case cases[] = {
      {7, 0x2, AV_ACT_KIT_DEATH_EMOTE, true},       {8, 0x0, AV_ACT_KIT_DEATH_STAND_IN, false},
      {9, 0x4, AV_ACT_KIT_DEATH_EMOTE, false},      {10, 0x2, AV_ACT_KIT_DEATH_STAND_IN, false},
      {1, 0x6, AV_ACT_KIT_DEATH_STAND_IN, false},
  };
  PutGhostFiles({193187, 193193});
  uint32_t id = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profession << " flags " << c.flags);
    AvCharView* v = ActChar(++id);
    v->data->primary = uint8_t(c.profession);
    IAgentView::ActionChar* a = AvCharQueueAction(v, 5);
    a->params[0] = AV_ACT_KIT_DEATH_EMOTE;
    a->params[1] = c.flags;
    AvCharRunQueue(v);
    EXPECT_EQ(v->animSlot, 12u);
    EXPECT_EQ(v->sequenceName, c.name);
    EXPECT_EQ(AvCharFindDeathGhost(v->agentId) != nullptr, c.deathGhost);
  }
  // A looping emote with flag 0x8 leaves the same one playing; without, it restarts.
  AvCharView* v = ActChar(99);
  // The middle pass must leave the restart flag clear while the same emote plays. The third pass
  // drops 0x8 again and shows that the restart returns.
  for (uint32_t flags : {0x10u, 0x18u, 0x10u}) {
    // Applies the sequence of the pass before, so that the restart flag read after the run belongs
    // to this pass.
    AvCharApplySequence(v);
    IAgentView::ActionChar* a = AvCharQueueAction(v, 5);
    a->params[0] = AV_ACT_KIT_EMOTE;
    a->params[1] = flags;
    AvCharRunQueue(v);
    EXPECT_EQ(v->animSlot, 13u);
    EXPECT_EQ((v->charFlags & AV_CHAR_RESTART_SEQUENCE) != 0, flags == 0x10) << flags;
  }
  // Flag 0x1 on another name marks the emote's prop.
  IAgentView::ActionChar* a = AvCharQueueAction(v, 5);
  a->params[0] = AV_ACT_KIT_EMOTE;
  a->params[1] = 0x1;
  // The loop above left the view in slot 13; this puts it back in slot 2 before the queued emote
  // is handled.
  AvCharPlaySlotFound(v, 2, AV_SEQ_NATURAL);
  AvCharRunQueue(v);
  EXPECT_TRUE(v->charFlags & AV_CHAR_EMOTE_PROP);
}

}  // namespace
