/*
 * Ghosts here are model instances made from a file name, and each test drives one through its life
 * by the trigger clock. GhostAt creates the record, AvTriggerStep moves only that clock, and Frame
 * also runs the ghost update that places models and collects dead records. When the sequence ends
 * the ghost turns AV_GHOST_STOPPING while particles remain, then inactive, and a later collection
 * makes its record free for reuse. Followers and beams read other agents' views during Frame, so
 * those views and their links must be in place first.
 */
#include "Base/rtl/HandleApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/agentview/AvGhostKit.h"

#include <cmath>

namespace {

using AvGhostTest = AvGhostKit;

const ModelInstance* GhostModelOf(const AvGhost* g) { return ModelFromHandle(g->model); }

AvGhost* GhostAt(uint32_t file, float duration, const Vec3& at, uint32_t flags = 0) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  return AvGhostCreateFromFile(name, AV_GHOST_KIT_SEQ, duration, at, flags);
}

// The trigger clock advanced in short frames up to `t`.
void GhostStepTo(double t) {
  while (AvTriggerClock() + 0.005 <= t) AvTriggerStep(0.005f);
}

// Duration 0 lives the sequence's natural length, then as long as its
// particles; other durations end the sequence after them; +infinity waits
// for AvGhostEnd. Only the trigger clock moves, so particles keep their age.
TEST_F(AvGhostTest, AGhostLivesItsDurationThenItsParticlesRemainingLife) {
  struct Case {
    const char* name;
    float duration, particle;
    uint32_t playFlags;
    float end;  // of the sequence
  };
  // playFlags is what the model instance must show after creation: 6 when the duration is 0, 2
  // when it is timed. Last row traced: the sequence ends at 0.5 and the particle adds 0.25, so the
  // ghost is checked alive at 0.48, stopping at 0.73 and gone at 0.77.
  const Case cases[] = {
      {"natural length", 0, 0, 6, AV_GHOST_KIT_SEQ_SECONDS},
      {"natural length and particles", 0, 0.75f, 6, AV_GHOST_KIT_SEQ_SECONDS},
      {"timed", 0.5f, 0, 2, 0.5f},
      {"timed with particles", 0.5f, 0.25f, 2, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GhostStepTo takes an absolute clock time, so every case must start from zero for c.end to be
    // its sequence's end.
    AvTriggerResetClock();
    AvGhost* g = GhostAt(AV_GHOST_KIT_PLAIN, c.duration, {0, 0, 0});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GhostModelOf(g)->primaryFlags, c.playFlags);
    EXPECT_EQ(GhostModelOf(g)->primarySequence->id, AV_GHOST_KIT_SEQ);
    if (c.particle > 0) Particle(g->model, c.particle);
    // GhostStepTo stops less than one 0.005 step short of its target, so a margin of 0.02 keeps
    // each check clearly on its own side of the end.
    GhostStepTo(c.end - 0.02);
    EXPECT_TRUE(g->active);
    EXPECT_FALSE(g->flags & AV_GHOST_STOPPING);
    const float gone = c.end + c.particle;
    if (c.particle > 0) {
      GhostStepTo(gone - 0.02);
      EXPECT_TRUE(g->active);
      EXPECT_TRUE(g->flags & AV_GHOST_STOPPING);
    }
    GhostStepTo(gone + 0.02);
    EXPECT_FALSE(g->active);
  }
  EXPECT_EQ(AvTriggerLiveCount(), 0u);
}

TEST_F(AvGhostTest, AnEndlessGhostLivesUntilEndedAndRecordsAreReused) {
  AvGhost* g = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, {0, 0, 0});
  ASSERT_NE(g, nullptr);
  // An endless ghost has no end to wait for, so creating it queues no trigger.
  EXPECT_EQ(AvTriggerQueuedCount(), 0u);
  Frame(1000);
  EXPECT_TRUE(g->active);
  AvGhostEnd(g, 0.25f);
  Frame(0.2f);
  EXPECT_TRUE(g->active);
  // The 0.2 already passed plus 0.1 crosses the end at 0.25. Stepping the clock alone matters: a
  // Frame would also collect the record, and the free count below could not be seen at 0.
  AvTriggerStep(0.1f);
  EXPECT_FALSE(g->active);
  // Dying until the next collection, then free and taken again.
  EXPECT_EQ(AvGhostFreeCount(), 0u);
  Frame(0);
  EXPECT_EQ(AvGhostFreeCount(), 1u);
  // Getting the same pointer with a record count of 1 shows that the freed record was taken and no
  // second one was made.
  AvGhost* again = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, {0, 0, 0});
  EXPECT_EQ(again, g);
  EXPECT_EQ(AvGhostRecordCount(), 1u);
  // Shutdown ends it too.
  AvGhostShutdown();
  EXPECT_EQ(AvGhostRecordCount(), 0u);
}

// Ending a ghost whose sequence is timed ends it once, at the new time.
TEST_F(AvGhostTest, EndingATimedGhostReplacesItsEnd) {
  uint32_t ends = 0;
  // The onEnd lambda captures nothing, so it reaches the local counter through this static
  // pointer, which is set again on each run.
  static uint32_t* s_ghostEnds = nullptr;
  s_ghostEnds = &ends;
  AvGhost* g = GhostAt(AV_GHOST_KIT_PLAIN, 1, {0, 0, 0});
  Particle(g->model, 1.5f);
  g->onEnd = [](AvGhost*) { ++*s_ghostEnds; };
  // The end moves from 1 to 0.2, and the 1.5 particle then holds the ghost until about 1.7. The
  // steps below put the clock at 0.25 (ended, stopping), 1.25 (past the old end, still one call)
  // and 2.25 (gone).
  AvGhostEnd(g, 0.2f);
  AvTriggerStep(0.25f);
  EXPECT_EQ(ends, 1u);
  EXPECT_TRUE(g->flags & AV_GHOST_STOPPING);
  AvTriggerStep(1);  // past the sequence's first end
  EXPECT_EQ(ends, 1u);
  EXPECT_TRUE(g->active);
  AvTriggerStep(1);
  EXPECT_FALSE(g->active);
}

TEST_F(AvGhostTest, AFileNotLoadedYetMakesNoGhostUnlessAsked) {
  EXPECT_EQ(GhostAt(AV_GHOST_KIT_LATE, 0, {0, 0, 0}), nullptr);
  // With this flag a ghost exists although its model is not loaded, so code that uses g->model has
  // to expect that state.
  AvGhost* g = GhostAt(AV_GHOST_KIT_MISSING, 0, {0, 0, 0}, AV_GHOST_NO_PRELOAD);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(ModelIsLoaded(g->model));
}

// Following: at the owner's feet, half its height up, at the water surface
// or at the owner model's link of the ghost's key.
TEST_F(AvGhostTest, AFollowerStandsWhereItsFlagsSay) {
  AvCharView* owner = Owner(10, Flat().x, Flat().y);
  ASSERT_NE(owner, nullptr);
  const Vec3 feet = owner->position;
  ModelUpdateForDraw(owner->model, nullptr, 0, 0);  // the links placed
  Array<Vec3> link{4};
  // Despite the name, this call fills the array with the positions of the model's links of that
  // key.
  ModelSetSlotData(owner->model, AV_GHOST_KIT_LINK_KEY, &link, nullptr);
  ASSERT_EQ(link.Count(), 1u);
  // If the link lay at the feet, the link case below would pass for a ghost that ignored it.
  ASSERT_NE(link[0].y, feet.y);
  struct Case {
    const char* name;
    uint32_t file, flags;
    Vec3 expected;
  };
  // Smaller z is higher, so half the height is subtracted from the feet. The link case passes no
  // flag: the ghost's file alone selects the link.
  const Case cases[] = {
      {"feet", AV_GHOST_KIT_PLAIN, 0, feet},
      {"half height", AV_GHOST_KIT_PLAIN, AV_GHOST_HALF_HEIGHT, {feet.x, feet.y, feet.z - AV_KIT_PICK_HEIGHT / 2}},
      {"water", AV_GHOST_KIT_PLAIN, AV_GHOST_WATER, {feet.x, feet.y, MapGetWaterLevel() - 0.5f}},
      {"link", AV_GHOST_KIT_LINKED, 0, link[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AvGhost* g = GhostAt(c.file, AV_GHOST_FOREVER, {0, 0, 0}, c.flags);
    AvGhostFollow(g, owner->agentId);
    EXPECT_TRUE(Frame(0));
    EXPECT_EQ(g->position.x, c.expected.x);
    EXPECT_EQ(g->position.y, c.expected.y);
    EXPECT_EQ(g->position.z, c.expected.z);
    EXPECT_EQ(GhostModelOf(g)->position[2], c.expected.z);
    // Only the water follower can be looked up by its agent. The others follow the same owner and
    // are not found.
    EXPECT_EQ(AvGhostFindByAgent(owner->agentId) == g, (c.flags & AV_GHOST_WATER) != 0);
    AvGhostDestroy(g);
    EXPECT_EQ(AvGhostFindByAgent(owner->agentId), nullptr);
  }
}

TEST_F(AvGhostTest, AGhostFacesItsTargetOrCopiesItsOwnersFacing) {
  AvCharView* owner = Owner(10, Flat().x, Flat().y);
  // The offset (30, 40) has length 50, which gives the unit direction (0.6, 0.8) expected below.
  AvTestView* target = View(11, Flat().x + 30, Flat().y + 40);
  owner->facing = {0, 1};
  AvGhost* facing = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, owner->position);
  AvGhostFaceTo(facing, target->agentId);
  AvGhost* copying = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, owner->position);
  AvGhostFollow(copying, owner->agentId);
  AvGhost* zero = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, owner->position);
  // A zero vector has no direction to normalise, and the ghost must end up facing (1, 0).
  AvGhostSetDirection(zero, 0, 0);
  Frame(0);
  EXPECT_NEAR(facing->direction.x, 0.6f, 1e-6f);
  EXPECT_NEAR(facing->direction.y, 0.8f, 1e-6f);
  EXPECT_EQ(copying->direction.x, 0);
  EXPECT_EQ(copying->direction.y, 1);
  EXPECT_EQ(zero->direction.x, 1);
  EXPECT_EQ(zero->direction.y, 0);
  EXPECT_NEAR(GhostModelOf(facing)->forward[0], 0.6f, 1e-6f);
}

// The model moves only when the ghost says it changed.
TEST_F(AvGhostTest, TheModelIsPlacedOnlyAfterAChange) {
  AvGhost* g = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, {10, 20, 30});
  Frame(0);
  EXPECT_EQ(GhostModelOf(g)->position[0], 10);
  EXPECT_FALSE(g->flags & AV_GHOST_MOVED);
  // Writing the field directly does not raise AV_GHOST_MOVED, so the next frame leaves the model
  // at 10. AvGhostSetDirection does, and the frame after it writes position and facing together,
  // which brings in the 50.
  g->position = {50, 60, 70};
  Frame(0);
  EXPECT_EQ(GhostModelOf(g)->position[0], 10);
  AvGhostSetDirection(g, 0, 1);
  Frame(0);
  EXPECT_EQ(GhostModelOf(g)->position[0], 50);
  EXPECT_EQ(GhostModelOf(g)->forward[1], 1);
}

// A beam's ends are the two agents' links of its key; they stay when the
// target leaves. An owner still loading its model skips the frame.
TEST_F(AvGhostTest, ABeamJoinsTwoAgentsAndKeepsItsLastEnds) {
  AvCharView* owner = Owner(10, Flat().x, Flat().y);
  AvCharView* target = Owner(11, Flat().x + 200, Flat().y);
  for (AvCharView* v : {owner, target}) ModelUpdateForDraw(v->model, nullptr, 0, 0);
  AvGhost* beam = GhostAt(AV_GHOST_KIT_BEAM, AV_GHOST_FOREVER, {0, 0, 0});
  AvGhostFollow(beam, owner->agentId);
  AvGhostBeamTo(beam, target->agentId);
  Frame(0);
  Array<Vec3> a{2}, b{2};
  ModelSetSlotData(owner->model, AV_GHOST_KIT_LINK_KEY, &a, nullptr);
  ModelSetSlotData(target->model, AV_GHOST_KIT_LINK_KEY, &b, nullptr);
  // Row 1 holds the owner's end and row 2 the target's. The pointer stays in use after the target
  // is removed, to see that row 2 is left as it was.
  const float(*params)[4] = GhostModelOf(beam)->effectParams;
  EXPECT_EQ(params[1][0], a[0].x);
  EXPECT_EQ(params[1][1], a[0].y);
  EXPECT_EQ(params[2][0], b[0].x);
  EXPECT_EQ(params[2][2], b[0].z);
  EXPECT_EQ(beam->position.x, owner->position.x);
  AvManagerRemove(target);
  Frame(0);
  EXPECT_EQ(params[2][0], b[0].x);

  AvCharView* loading = Owner(12, Flat().x, Flat().y + 100);
  HModel late = AvKitModel(AV_GHOST_KIT_MISSING, loading->position);
  loading->SetModel(late);
  // The view holds the model itself after SetModel, so the local handle can be closed.
  HandleClose(late);
  AvGhost* waiting = GhostAt(AV_GHOST_KIT_BEAM, AV_GHOST_FOREVER, {0, 0, 0});
  AvGhostFollow(waiting, loading->agentId);
  AvGhostBeamTo(waiting, owner->agentId);
  Frame(0);
  // The owner's model has no links to read yet, so the beam's first end is still at its initial
  // zero.
  EXPECT_EQ(GhostModelOf(waiting)->effectParams[1][0], 0);
}

TEST_F(AvGhostTest, AnActionTriggerPlaysEachActionsSequence) {
  AvGhost* g = GhostAt(AV_GHOST_KIT_PLAIN, AV_GHOST_FOREVER, {0, 0, 0});
  IAgentView::CTrigger* t = AvGhostAddTrigger(g, AV_GHOST_TRIGGER_ACTIONS, 0.1f);
  for (uint32_t sequence : {AV_WAKE_MOVING, AV_WAKE_STILL}) {
    IAgentView::ActionChar* a = AvNewActionChar();
    a->kind = AV_GHOST_ACTION_PLAY;
    a->params[0] = sequence;
    // Actions run in the order they were added, so the sequence left playing at the end is that of
    // the last one, AV_WAKE_STILL.
    t->actions.AddTail(a);
  }
  Frame(0.2f);
  EXPECT_EQ(GhostModelOf(g)->primarySequence->id, AV_WAKE_STILL);
  EXPECT_TRUE(g->active);
  EXPECT_EQ(AvTriggerLiveCount(), 0u);
  // Destroying a ghost frees the actions of its triggers.
  t = AvGhostAddTrigger(g, AV_GHOST_TRIGGER_ACTIONS, 1);
  t->actions.AddTail(AvNewActionChar());
  AvGhostDestroy(g);
  EXPECT_EQ(AvTriggerLiveCount(), 0u);
}

}  // namespace
