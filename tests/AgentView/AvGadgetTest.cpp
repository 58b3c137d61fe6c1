// The gadget views: their sequences and play flags, the activation's moment
// and held items, launches, projectile and effect actions, filters and the
// own flag.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvGhostInternal.h"
#include "support/agentview/AvGadgetKit.h"

#include <bit>
#include <cmath>
#include <set>

namespace {

// Gives the gadget tests their readers. A view call such as a launch, an activation or an effect
// leaves its result as a model sequence, a trigger on the view, an action in a list or a log line,
// and the helpers read those back. Time passes when a test calls Step, so a test looks at the
// pending triggers first, steps to their moment, and then looks at what firing them left.
class AvGadgetTest : public AvGadgetKit {
 protected:
  static const ModelInstance* Inst(const AvAgent* v) { return ModelFromHandle(v->model); }
  // A model with no primary sequence gives all ones and not 0, because 0 is a real key here: it is
  // what the bare file plays when idle.
  static uint32_t PlayingId(const AvAgent* v) {
    const ModelSequence* s = Inst(v)->primarySequence;
    return s ? s->id : 0xFFFFFFFFu;
  }
  // The gadget's pending triggers of a type.
  static std::vector<const IAgentView::CTrigger*> Pending(const AvGadgetView* v, uint32_t type) {
    // The pointers are borrowed from the view's own list. Read them before the next Step, since a
    // trigger that fires leaves the list.
    std::vector<const IAgentView::CTrigger*> out;
    for (const IAgentView::CTrigger* t : v->triggers)
      if (t->type == type) out.push_back(t);
    return out;
  }
  // Fire times stand on the trigger clock, so the difference is the wait still left. An impact
  // queued when the launch fires reads 0.5 at that moment, however long the launch took.
  static float In(const IAgentView::CTrigger* t) { return float(t->fireTime - AvTriggerClock()); }
  // Counts matching lines over the whole log so far, so a test with several rows takes the count
  // before a row and subtracts it.
  size_t LogCount(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(part) != std::string::npos;
    return n;
  }
  template <class T>
  static uint32_t Count(const List<T>& list) {
    uint32_t n = 0;
    for (T* item : list) n += item != nullptr;
    return n;
  }
  // The queue belongs to the template character view and not to a gadget, so effects of different
  // gadgets add up in this count.
  static uint32_t TemplateWorldActions() {
    uint32_t n = 0;
    for (const IAgentView::ActionChar* a : AvCharTemplate()->queue) n += a->kind == 12;
    return n;
  }
};

TEST_F(AvGadgetTest, IdleAndActivationPlayFlags) {
  struct Case {
    bool activation;
    uint32_t flags;
    uint32_t play;
  };
  // Read the rows bit by bit. For idle, 0x4 takes away AT_END and NO_FADE, 0x8 takes away CLAMP,
  // and 0x2 changes nothing. For activation, 0x2 does what 0x4 does for idle, and 0x4 changes
  // nothing. So activation with 0xA, which is 0x8 and 0x2 together, leaves 0.
  const Case cases[] = {
      {false, 0x0, MODEL_PLAY_CLAMP | MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE},
      {false, 0x4, MODEL_PLAY_CLAMP},
      {false, 0x8, MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE},
      {false, 0xC, 0},
      {false, 0x2, MODEL_PLAY_CLAMP | MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE},
      {true, 0x0, MODEL_PLAY_CLAMP | MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE},
      {true, 0x2, MODEL_PLAY_CLAMP},
      {true, 0x4, MODEL_PLAY_CLAMP | MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE},
      {true, 0xA, 0},
  };
  uint32_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.activation << " " << c.flags);
    AvGadgetView* g = Gadget(++id);
    ASSERT_NE(g, nullptr);
    if (c.activation) AvGadgetActivate(g, c.flags);
    else AvGadgetIdle(g, c.flags);
    EXPECT_EQ(PlayingId(g), c.activation ? AV_GADGET_SEQ_ACTIVATE : AV_GADGET_SEQ_IDLE);
    // Compares the low four bits alone; higher bits of the instance's flags are not part of this
    // check.
    EXPECT_EQ(Inst(g)->primaryFlags & 0xF, c.play);
    EXPECT_EQ((g->flags & AV_FLAG_KIND_STATE) != 0, c.activation);
  }
}

TEST_F(AvGadgetTest, IdleFallsBackToKeyZeroThenNothingAndPicksAmongVariants) {
  // Creation already starts the idle sequence, so the fallback shows without a call to
  // AvGadgetIdle.
  AvGadgetView* bare = Gadget(21, AV_KIT_GADGET_BARE_FILE);
  EXPECT_EQ(PlayingId(bare), 0u);
  AvGadgetView* none = Gadget(22, AV_KIT_GADGET_NONE_FILE);
  EXPECT_EQ(Inst(none)->primarySequence, nullptr);
  // With no sequence to play, activation must not mark the view as activated either.
  AvGadgetActivate(none, 0);
  AvGadgetIdle(none, 0);
  EXPECT_FALSE(none->flags & AV_FLAG_KIND_STATE);

  // Two idle variants: both come up among creations.
  std::set<const ModelSequence*> seen;
  // The variants share the idle key, so the set holds sequence pointers, which tell them apart.
  // The loop stops at the second variant. Were both equally likely, thirty creations would all
  // agree about once in 2^29 runs.
  for (uint32_t id = 30; id < 60 && seen.size() < 2; ++id) seen.insert(Inst(Gadget(id))->primarySequence);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(AvGadgetTest, ScaleByteAndTypeWord) {
  // The byte is a percentage: 50 gives 0.5, and both the view and its model instance must carry
  // it.
  EXPECT_FLOAT_EQ(Gadget(21, AV_KIT_GADGET_FILE, 0x2, 50)->scale, 0.5f);
  EXPECT_FLOAT_EQ(Inst(Gadget(22, AV_KIT_GADGET_FILE, 0x2, 50))->scale, 0.5f);
  // A zero byte would make the model vanish: the natural size stays.
  EXPECT_FLOAT_EQ(Gadget(23, AV_KIT_GADGET_FILE, 0x2, 0)->scale, 1.0f);
  EXPECT_EQ(Gadget(24, AV_KIT_GADGET_FILE, 0x6)->typeWord, 0x6u);
}

TEST_F(AvGadgetTest, ActivationMomentDropsHeldItems) {
  uint32_t id = 20;
  for (const uint32_t file : {AV_KIT_GADGET_FILE, AV_KIT_GADGET_BARE_FILE}) {
    SCOPED_TRACE(file);
    const bool timed = file == AV_KIT_GADGET_FILE;
    const uint32_t gadget = ++id, item = ++id, gone = ++id;
    AvGadgetView* g = Gadget(gadget, file);
    // The items are taken before their views exist. The pair is kept by agent id, so an item view
    // created afterwards finds its holder and starts out not shown.
    AvItemTake(item, gadget);
    AvItemTake(gone, gadget);
    AvItemView* held = Item(item, 500, 7);
    AvItemView* other = Item(gone, 501, 7);
    EXPECT_FALSE(held->flags & AV_FLAG_KIND_STATE) << "on its way: not shown";
    EXPECT_EQ(AvItemHolderOf(item), gadget);
    AvManagerRemove(other);  // gone before the moment: its pair drops quietly
    // Called only to empty the record of sounds, so that the checks below see nothing but what the
    // drop plays.
    Sounds();

    AvGadgetActivate(g, 0);
    EXPECT_TRUE(g->flags & AV_FLAG_KIND_STATE);
    auto pending = Pending(g, AV_TRIG_GADGET_ACTIVATED);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NEAR(In(pending[0]), timed ? AV_GADGET_KIT_ACTIVATE_AT : 0.0f, 1e-5f);
    EXPECT_EQ(pending[0]->valueA, AV_GADGET_SEQ_ACTIVATE);
    // The bare file's trigger is due at once, yet it still waits for a step: Step(0) fires it
    // without moving the clock.
    Step(timed ? AV_GADGET_KIT_ACTIVATE_AT : 0);

    // The held item plays its drop animation and lands at its end.
    EXPECT_EQ(AvItemHolderOf(item), 0u);
    EXPECT_EQ(AvItemHolderOf(gone), 0u);
    EXPECT_NE(held->dropModel, nullptr);
    // While the drop animation runs, the item's model hangs on the drop model. The marker and the
    // landing sound wait until that link is undone.
    EXPECT_EQ(ModelFromHandle(held->model)->linkParent, ModelFromHandle(held->dropModel));
    EXPECT_EQ(held->marker, nullptr);
    EXPECT_TRUE(Sounds().empty());
    Step(AV_GADGET_KIT_DROP_SECONDS);
    EXPECT_EQ(held->dropModel, nullptr);
    EXPECT_EQ(ModelFromHandle(held->model)->linkParent, nullptr);
    EXPECT_NE(held->marker, nullptr);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{91604});
    AvManagerRemove(held);
    AvManagerRemove(g);
  }
}

TEST_F(AvGadgetTest, ADropModelWithoutSequenceLandsAtOnce) {
  DropWithoutSequence();
  AvItemView* v = Item(50, 500, 7);
  Sounds();
  // Without a sequence there is no end to wait for, so the landing and its sound happen inside
  // this call and no trigger is queued.
  AvItemDropAnim(v);
  EXPECT_EQ(v->dropModel, nullptr);
  EXPECT_EQ(Sounds(), std::vector<uint32_t>{91604});
  EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

TEST_F(AvGadgetTest, LaunchTimingAndItsLogLines) {
  struct Case {
    uint32_t file;
    float delay;
    size_t lacksAnimation, lacksTrigger;
    uint32_t playing;  // the sequence's key
  };
  // The launch looks for its own sequence first, then for index 0, and takes the delay from the
  // execute event of the one it found. A missing sequence and a missing event are logged apart, so
  // the file with no sequences logs both lines.
  const Case cases[] = {
      {AV_KIT_GADGET_FILE, AV_GADGET_KIT_LAUNCH_AT, 0, 0, AV_GADGET_SEQ_LAUNCH},
      {AV_KIT_GADGET_BARE_FILE, 0, 0, 1, AV_GADGET_SEQ_LAUNCH},
      // Without the launch: index 0 and its execute event.
      {AV_KIT_GADGET_OTHER_FILE, AV_GADGET_KIT_OTHER_AT, 1, 0, AV_KIT_GADGET_OTHER_KEY},
      {AV_KIT_GADGET_NONE_FILE, 0, 1, 1, 0xFFFFFFFFu},
  };
  uint32_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const size_t animation = LogCount("Gadget lacks launch animation");
    const size_t trigger = LogCount("Gadget launch animation lacks execute trigger");
    AvGadgetView* g = Gadget(++id, c.file);
    AvGadgetLaunchAnim(g);
    auto pending = Pending(g, AV_TRIG_GADGET_LAUNCH);
    // Even a file with no sequences gets its launch trigger, with delay 0. Projectiles ride on
    // that trigger, so without it they would have nothing to start them.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NEAR(In(pending[0]), c.delay, 1e-5f);
    EXPECT_EQ(PlayingId(g), c.playing);
    EXPECT_EQ(LogCount("Gadget lacks launch animation") - animation, c.lacksAnimation);
    EXPECT_EQ(LogCount("Gadget launch animation lacks execute trigger") - trigger, c.lacksTrigger);
  }
}

// A server's flight time past a minute is cut to one (logged): the impact comes.
TEST_F(AvGadgetTest, AFlightPastAMinuteImpactsAfterAMinute) {
  AvGadgetView* g = Gadget(21);
  AvGadgetLaunchAnim(g);
  const MsgPoint point{g->position.x + 400, g->position.y, 0, 0};
  AvGadgetAction11(g->agentId, &point, 1e30f, 1, 9);
  EXPECT_EQ(LogCount("flight time 1e+30 s taken as 60"), 1u);
  // The impact trigger is made when the launch fires, so the step must come before the search for
  // it.
  Step(AV_GADGET_KIT_LAUNCH_AT);
  auto impact = Pending(g, AV_TRIG_GADGET_IMPACT);
  ASSERT_EQ(impact.size(), 1u);
  EXPECT_NEAR(In(impact[0]), AV_PROJ_MAX_FLIGHT, 1e-3f);
}

TEST_F(AvGadgetTest, OnlyTheFirstProjectileOfALaunchFliesAndItsImpactRunsTheEffect) {
  const uint32_t effect = 1;
  AvGadgetView* g = Gadget(21);
  AvGadgetLaunchAnim(g);
  const float x = g->position.x + 400, y = g->position.y;
  AvGadgetProjectile(g, x, y, 0, 0.5f, effect, 9);
  AvGadgetProjectile(g, x + 50, y, 0, 0.7f, effect, 10);
  ASSERT_EQ(Pending(g, AV_TRIG_GADGET_LAUNCH).size(), 1u) << "both ride the launch's trigger";
  EXPECT_EQ(Count(g->actions), 2u);

  Step(AV_GADGET_KIT_LAUNCH_AT);
  ASSERT_EQ(Count(AvProjActiveList()), 1u);
  const AvProjectile* p = AvProjActiveList().First();
  EXPECT_NEAR(p->target.x, x, 1e-3f);
  // The target's height is that of the ground at the point, found by the launch and not passed in
  // by the caller.
  EXPECT_NEAR(p->target.z, Ground(x, y, 5), 1e-3f);
  EXPECT_FLOAT_EQ(p->flightTime, 0.5f);
  wchar flown[FILE_NAME_CHARS] = {}, want[FILE_NAME_CHARS] = {};
  ModelGetFileName(p->model, FILE_NAME_CHARS, flown);
  FileIdToName(AvCharEffectFile(effect), want);
  EXPECT_EQ(FileNameToId(flown), FileNameToId(want));
  EXPECT_TRUE(g->actions.IsEmpty()) << "the second action goes with the launch trigger";
  auto impact = Pending(g, AV_TRIG_GADGET_IMPACT);
  ASSERT_EQ(impact.size(), 1u);
  // The wait is the first projectile's 0.5 s; the 0.7 s of the second has no effect.
  EXPECT_NEAR(In(impact[0]), 0.5f, 1e-5f);

  // An effect arriving during the flight waits for the impact.
  AvGadgetEffect(g, 77, 3);
  EXPECT_EQ(Pending(g, AV_TRIG_GADGET_IMPACT).size(), 1u);
  EXPECT_EQ(TemplateWorldActions(), 1u);
  // Half of the 0.5 s flight: the trigger has 0.25 s left, so the world action must still be
  // waiting.
  Step(0.25f);
  EXPECT_EQ(TemplateWorldActions(), 1u);
  Step(0.25f);
  EXPECT_EQ(TemplateWorldActions(), 0u) << "the impact completes the template view's world action";
  EXPECT_TRUE(g->triggers.IsEmpty());
}

TEST_F(AvGadgetTest, AnEffectWithoutImpactPendingRunsAtTheNextStep) {
  AvGadgetView* g = Gadget(21);
  AvGadgetEffect(g, 77, 3);
  AvGadgetEffect(g, 78, 3);
  auto impact = Pending(g, AV_TRIG_GADGET_IMPACT);
  // The first effect makes an impact trigger that is due at once, and the second joins it instead
  // of making another.
  ASSERT_EQ(impact.size(), 1u);
  EXPECT_NEAR(In(impact[0]), 0, 1e-6f);
  ASSERT_EQ(TemplateWorldActions(), 2u);
  const IAgentView::ActionChar* world = AvCharTemplate()->queue.First();
  EXPECT_EQ(world->params[0], 77u);
  EXPECT_EQ(world->params[1], 3u);
  Step(0);
  // The trigger's first action completes its key; the second goes with it.
  ASSERT_EQ(TemplateWorldActions(), 1u);
  EXPECT_EQ(AvCharTemplate()->queue.First()->params[0], 78u);
  // The gadget's actions and the template's queue are separate lists: the action for 78 is dropped
  // here while its world action stays queued there.
  EXPECT_TRUE(g->actions.IsEmpty());
}

// A server's flood of projectiles or effects before the trigger fires keeps
// only as many actions as a trigger holds; the first still runs.
TEST_F(AvGadgetTest, AFloodOfActionsOnOneTriggerIsBounded) {
  for (bool projectiles : {true, false}) {
    SCOPED_TRACE(projectiles ? "projectiles" : "effects");
    AvGadgetView* g = Gadget(projectiles ? 21 : 22);
    if (projectiles) AvGadgetLaunchAnim(g);
    for (uint32_t i = 0; i < 10000; ++i) {
      if (projectiles)
        AvGadgetProjectile(g, g->position.x + 400, g->position.y, 0, 0.5f, 1, i);
      else
        AvGadgetEffect(g, 100 + i, 3);
    }
    EXPECT_EQ(Count(g->actions), AV_GADGET_TRIGGER_ACTIONS_MAX);
    // The log is not emptied between the rounds, so the second view's line brings the total to 2.
    EXPECT_EQ(LogCount("the most it keeps"), projectiles ? 1u : 2u) << "once a view";
    // An effect past the bound must not reach the template's queue either, or that list would grow
    // with the flood while the gadget's stayed short.
    if (!projectiles) EXPECT_EQ(TemplateWorldActions(), AV_GADGET_TRIGGER_ACTIONS_MAX);
    Step(projectiles ? AV_GADGET_KIT_LAUNCH_AT : 0.0f);
    EXPECT_TRUE(g->actions.IsEmpty());
    if (projectiles) EXPECT_EQ(Count(AvProjActiveList()), 1u) << "the first flies";
  }
}

TEST_F(AvGadgetTest, FlushFiresOrCancelsAndRemovalLeavesNothing) {
  AvGadgetView* g = Gadget(21);
  AvGadgetLaunchAnim(g);
  AvGadgetProjectile(g, g->position.x + 400, g->position.y, 0, 0.5f, 1, 9);
  AvGadgetActivate(g, 0);
  const uint32_t live = AvTriggerLiveCount();
  g->FlushQueued();
  // A launch that fires on the flush makes an impact trigger on this same view, and that one must
  // be gone too when the flush returns.
  EXPECT_TRUE(g->triggers.IsEmpty());
  EXPECT_TRUE(g->actions.IsEmpty());
  EXPECT_LT(AvTriggerLiveCount(), live);
  // The expected count asks the trigger table whether a launch fires on a flush, so the test
  // follows that rule instead of fixing one answer.
  EXPECT_EQ(Count(AvProjActiveList()), AvTriggerFiresOnFlush(AV_TRIG_GADGET_LAUNCH) ? 1u : 0u);

  AvGadgetView* h = Gadget(22);
  AvGadgetLaunchAnim(h);
  AvGadgetEffect(h, 5, 0);
  AvManagerRemove(h);
  // Steps past the moment of the removed view's triggers; one left in the queue would now fire for
  // a view that is gone.
  Step(1);
  EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

TEST_F(AvGadgetTest, FilterAndOwnFlag) {
  struct Case {
    uint32_t mask, typeWord;
    bool own, passes;
  };
  // A gadget passes when the mask asks for gadgets, its type word has 0x2 or 0x4, and it is not
  // the player's own. The last row has both bits and fails by ownership alone.
  const Case cases[] = {
      {AV_KIND_GADGET, 0x2, false, true},  {AV_KIND_GADGET, 0x4, false, true},
      {AV_KIND_GADGET, 0x1, false, false}, {AV_KIND_GADGET, 0x0, false, false},
      {AV_KIND_ITEM, 0x2, false, false},   {AV_KIND_GADGET, 0x6, true, false},
  };
  uint32_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mask << " " << c.typeWord << " " << c.own);
    AvGadgetView* g = Gadget(++id, AV_KIT_GADGET_FILE, c.typeWord);
    // Both target flags are set first, so that the check below can show that turning own on clears
    // them.
    g->SetTarget(true);
    g->SetAutoTarget(true);
    AvGadgetSetOwn(g, c.own);
    // Starts at 9 so that the 0 expected below proves the filter wrote it, also when the gadget
    // does not pass.
    uint32_t priority = 9;
    EXPECT_EQ(g->PassesFilter(c.mask, &priority), c.passes);
    EXPECT_EQ(priority, 0u);
    EXPECT_EQ((g->flags & (AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET)) == 0, c.own);
    AvGadgetSetOwn(g, false);
    EXPECT_FALSE(g->flags & AV_FLAG_PLAYER_SIDE);
  }
}

// The team colour tints slot 2, else slot 1, of this gadget's own model
// only; colour 0 puts the file's pristine texture back.
TEST_F(AvGadgetTest, TeamColourTintsTheGadgetsOwnSlotTexture) {
  constexpr uint32_t kColour = 3;
  const float* c = ConstGetColor(kColour)->v;
  // Five zero adjustments would leave the grey as it is, and the checks for a changed texel could
  // not hold.
  ASSERT_FALSE(c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && c[4] == 0) << "a colour that changes grey";
  struct Case {
    uint32_t file, slot;
  };
  const Case cases[] = {{AV_KIT_GADGET_SLOT2_FILE, 2}, {AV_KIT_GADGET_SLOT1_FILE, 1}};
  uint32_t id = 30;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slot);
    AvGadgetView* tinted = Gadget(++id, k.file);
    AvGadgetView* plain = Gadget(++id, k.file);
    ASSERT_EQ(SlotTexel(tinted->model, k.slot), AV_KIT_GADGET_GREY);
    AvGadgetSetTeamColour(tinted, kColour);
    const uint32_t coloured = SlotTexel(tinted->model, k.slot);
    EXPECT_NE(coloured, AV_KIT_GADGET_GREY);
    EXPECT_EQ(SlotTexel(plain->model, k.slot), AV_KIT_GADGET_GREY) << "another model of the file";
    AvGadgetSetTeamColour(tinted, kColour);
    EXPECT_EQ(SlotTexel(tinted->model, k.slot), coloured) << "tinted again from the pristine texture";
    AvGadgetSetTeamColour(tinted, 0);
    EXPECT_EQ(SlotTexel(tinted->model, k.slot), AV_KIT_GADGET_GREY);
  }
  AvGadgetView* bare = Gadget(++id);
  AvGadgetSetTeamColour(bare, kColour);  // neither slot: nothing to tint
  // The two texels are joined with OR, so the result is 0 only if both slots read 0, which is what
  // a slot without a texture gives.
  EXPECT_EQ(SlotTexel(bare->model, 1) | SlotTexel(bare->model, 2), 0u);
}

}  // namespace
