#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "support/agentview/AvGhostKit.h"

#include <string>

namespace {

using AvGhostSpawnTest = AvGhostKit;

uint32_t SpawnGhostCount() {
  uint32_t n = 0;
  for (const AvGhost* g : AvGhostActiveList()) n += g != nullptr;
  return n;
}

AvGhost* SpawnLastGhost() {
  AvGhost* last = nullptr;
  for (AvGhost* g : AvGhostActiveList()) last = g;
  return last;
}

void SpawnSetHomeTerritory(int32_t territory) {
  GcLoginRecord rec{};
  rec.territory = territory;
  GcAccountLoginSucceeded(rec, 0, nullptr);
}

// A request whose file is still being read waits and spawns, at the
// position it was given, on the update that finds the file loaded.
TEST_F(AvGhostSpawnTest, ARequestWaitsForItsFileAndSpawnsWhereItWasAsked) {
  AvCharView* owner = Owner(10, Flat().x, Flat().y);
  IAgentView::PendingGhost* p = AvCharRequestGhost(owner, Name(AV_GHOST_KIT_LATE), AV_GHOST_KIT_SEQ, 0, AV_SPAWN_FIXED);
  p->position = {Flat().x + 100, Flat().y, -200};
  AvCharSubmitGhost(p);
  EXPECT_EQ(AvCharPendingGhostCount(), 1u);
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    if (frame == 3) archive.SetReady(AV_GHOST_KIT_LATE, MDL_STREAM_BLOATED_MODEL, true);
    AvCharRetryPendingGhosts();
    EXPECT_EQ(SpawnGhostCount(), frame == 3 ? 1u : 0u);
  }
  EXPECT_EQ(AvCharPendingGhostCount(), 0u);
  const AvGhost* g = SpawnLastGhost();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->position.x, Flat().x + 100);
  EXPECT_EQ(g->position.z, -200);
  EXPECT_TRUE(g->flags & AV_GHOST_NO_PRELOAD);
  EXPECT_EQ(ModelFromHandle(g->model)->primarySequence->id, AV_GHOST_KIT_SEQ);
}

// A file that makes no model drops its ghost with a line that names the
// file by its number, as the model layer's own line does.
TEST_F(AvGhostSpawnTest, AGhostWhoseFileMakesNoModelIsDroppedWithItsNumber) {
  AvCharView* owner = Owner(10, Flat().x, Flat().y);
  IAgentView::PendingGhost* p = AvCharRequestGhost(owner, Name(AV_GHOST_KIT_MISSING), AV_GHOST_KIT_SEQ, 0, AV_SPAWN_FIXED);
  AvCharSubmitGhost(p);
  for (int frame = 0; frame < 3 && AvCharPendingGhostCount(); ++frame) AvCharRetryPendingGhosts();
  EXPECT_EQ(SpawnGhostCount(), 0u);
  EXPECT_TRUE(log.Has("AvCharSubmitGhost (agent 10): file " + std::to_string(AV_GHOST_KIT_MISSING) +
                      " makes no model; the ghost is dropped"));
}

// What a loaded file becomes: a model linked to the owner (at its key, or a
// copy in each hand), or a ghost that follows, faces or beams by the file's
// flags and the request's.
TEST_F(AvGhostSpawnTest, TheFileAndTheRequestDecideBetweenLinkAndGhost) {
  struct Case {
    const char* name;
    uint32_t file, spawnFlags, ghostFlags;
    bool withTarget;
    uint32_t linkedAt, linkedAt2;  // keys that get a model; 0: a ghost is made
    uint32_t flags;                // the ghost's flags beyond 0x2 and 0x40
    bool targeted;
  };
  const Case cases[] = {
      {"linked at its key", AV_GHOST_KIT_LINKED, AV_SPAWN_LINK, 0, true, AV_GHOST_KIT_LINK_KEY, 0, 0, false},
      {"both hands", AV_GHOST_KIT_HANDS, AV_SPAWN_LINK, 0, false, AV_GHOST_RIGHT_HAND, AV_GHOST_LEFT_HAND, 0, false},
      {"no key: a ghost", AV_GHOST_KIT_PLAIN, AV_SPAWN_LINK, 0, true, 0, 0, 0, false},
      {"never linked: a beam", AV_GHOST_KIT_BEAM, AV_SPAWN_LINK, 0, true, 0, 0, AV_GHOST_FOLLOW | AV_GHOST_BEAM, true},
      {"not linked without 0x1", AV_GHOST_KIT_LINKED, 0, 0, true, 0, 0, 0, false},
      {"follow by request", AV_GHOST_KIT_PLAIN, AV_SPAWN_FOLLOW, 0, false, 0, 0, AV_GHOST_FOLLOW, false},
      {"follow by file", AV_GHOST_KIT_FOLLOW, 0, 0, false, 0, 0, AV_GHOST_FOLLOW, false},
      {"water follows", AV_GHOST_KIT_PLAIN, 0, AV_GHOST_WATER, false, 0, 0, AV_GHOST_FOLLOW | AV_GHOST_WATER, false},
      {"face by file", AV_GHOST_KIT_FACE, 0, 0, true, 0, 0, AV_GHOST_FACE, true},
      {"face without target", AV_GHOST_KIT_FACE, 0, 0, false, 0, 0, 0, false},
      {"fixed does not follow", AV_GHOST_KIT_FOLLOW, AV_SPAWN_FIXED, 0, true, 0, 0, 0, false},
  };
  AvCharView* target = Owner(11, Flat().x + 300, Flat().y);
  uint32_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t ownerId = id++;
    AvCharView* owner = Owner(ownerId, Flat().x, Flat().y + float(id));
    IAgentView::PendingGhost* p = AvCharRequestGhost(owner, Name(c.file), AV_GHOST_KIT_SEQ, AV_GHOST_FOREVER, c.spawnFlags);
    p->ghostFlags = c.ghostFlags;
    p->target = c.withTarget ? target->agentId : 0;
    AvCharSubmitGhost(p);
    EXPECT_EQ(AvCharPendingGhostCount(), 0u);
    AvGhost* g = SpawnLastGhost();
    if (c.linkedAt) {
      EXPECT_EQ(g, nullptr);
      EXPECT_EQ(Linked(owner->model, c.linkedAt), 1u);
      if (c.linkedAt2) EXPECT_EQ(Linked(owner->model, c.linkedAt2), 1u);
    } else {
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->flags & ~(AV_GHOST_NO_PRELOAD | AV_GHOST_MOVED), c.flags);
      EXPECT_EQ(g->target, c.targeted ? target->agentId : 0u);
      if (c.flags & AV_GHOST_FOLLOW) EXPECT_EQ(g->owner, owner->agentId);
      AvGhostDestroy(g);
    }
  }
}

// A tint index tints the model's first slot; spawn flag 0x2 scales by the
// owner's radius / 14.
TEST_F(AvGhostSpawnTest, ARequestScalesByTheOwnersRadius) {
  AvCharView* owner = Owner(10, Flat().x, Flat().y);
  IAgentView::PendingGhost* p = AvCharRequestGhost(owner, Name(AV_GHOST_KIT_PLAIN), AV_GHOST_KIT_SEQ, 0, AV_SPAWN_SCALE);
  p->tint = 2;
  AvCharSubmitGhost(p);
  const AvGhost* g = SpawnLastGhost();
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(ModelGetScale(g->model), AV_KIT_PICK_RADIUS / 14);
}

// A view that goes takes its requests with it, and those aimed at it.
TEST_F(AvGhostSpawnTest, AGoingViewDropsItsRequestsAndThoseAimedAtIt) {
  AvCharView* a = Owner(10, Flat().x, Flat().y);
  AvCharView* b = Owner(11, Flat().x + 50, Flat().y);
  AvCharSeqGhost(a, Name(AV_GHOST_KIT_LATE), 0, AV_GHOST_KIT_SEQ, 0, 0);
  AvCharSeqGhost(b, Name(AV_GHOST_KIT_LATE), a->agentId, AV_GHOST_KIT_SEQ, 0, 0);
  AvCharSeqGhost(b, Name(AV_GHOST_KIT_LATE), 0, AV_GHOST_KIT_SEQ, 0, 0);
  EXPECT_EQ(AvCharPendingGhostCount(), 3u);
  AvManagerRemove(a);
  EXPECT_EQ(AvCharPendingGhostCount(), 1u);
  archive.SetReady(AV_GHOST_KIT_LATE, MDL_STREAM_BLOATED_MODEL, true);
  AvCharRetryPendingGhosts();
  ASSERT_NE(SpawnLastGhost(), nullptr);
  EXPECT_EQ(SpawnLastGhost()->position.x, b->position.x);
}

// Requests waiting for their files have a bound: past it they are dropped,
// with one line; a going view's requests make room again.
TEST_F(AvGhostSpawnTest, RequestsPastTheBoundAreDroppedWithOneLine) {
  AvCharView* a = Owner(10, Flat().x, Flat().y);
  for (uint32_t i = 0; i < AV_GHOST_PENDING_LIMIT + 2; ++i)
    AvCharSeqGhost(a, Name(AV_GHOST_KIT_LATE), 0, AV_GHOST_KIT_SEQ, 0, 0);
  EXPECT_EQ(AvCharPendingGhostCount(), AV_GHOST_PENDING_LIMIT);
  EXPECT_EQ(log.Count("ghosts wait for their files, the most kept"), 1u);
  AvManagerRemove(a);
  EXPECT_EQ(AvCharPendingGhostCount(), 0u);
  AvCharView* b = Owner(11, Flat().x, Flat().y);
  AvCharSeqGhost(b, Name(AV_GHOST_KIT_LATE), 0, AV_GHOST_KIT_SEQ, 0, 0);
  EXPECT_EQ(AvCharPendingGhostCount(), 1u);
}

// An effect names its second model file while the account's home territory is 5 or 6.
TEST_F(AvGhostSpawnTest, AnEffectsSecondFileServesHomeTerritoriesFiveAndSix) {
  uint32_t effect = 0;
  while (effect < CONST_EFFECT_COUNT &&
         !(ConstGetEffect(effect)->regionalModelFile && ConstGetEffect(effect)->regionalModelFile != ConstGetEffect(effect)->modelFile))
    ++effect;
  ASSERT_LT(effect, CONST_EFFECT_COUNT) << "no effect with a second file";
  const ConstEffectRec* rec = ConstGetEffect(effect);
  for (int32_t territory : {0, 4, 5, 6, 7}) {
    SCOPED_TRACE(territory);
    SpawnSetHomeTerritory(territory);
    EXPECT_EQ(AvCharEffectFile(effect), territory == 5 || territory == 6 ? rec->regionalModelFile : rec->modelFile);
  }
  SpawnSetHomeTerritory(0);
  EXPECT_EQ(AvCharEffectFile(CONST_EFFECT_COUNT), 0u);
  EXPECT_TRUE(log.Has("AvCharEffectFile: effect 2077 is not known"));
}

// Professions 7 and 8 leave a ghost by sex that plays forever where the
// character fell, facing its way; one per agent, none under an override
// look; its removal destroys it.
TEST_F(AvGhostSpawnTest, ADeathGhostByProfessionAndSex) {
  struct Case {
    uint32_t profession;
    bool sex1;
    uint32_t file;  // 0: none
  };
  const Case cases[] = {{7, false, 193187}, {7, true, 193192}, {8, false, 193193}, {8, true, 193194}, {6, false, 0}};
  uint32_t id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AvCharView* v = Owner(id, Flat().x, Flat().y);
    v->data->primary = uint8_t(c.profession);
    if (c.sex1) v->charFlags |= AV_CHAR_SEX1;
    v->facing = {0, -1};
    AvCharSpawnDeathGhost(v);
    AvGhost* g = AvCharFindDeathGhost(id);
    EXPECT_EQ(g != nullptr, c.file != 0);
    if (g) {
      wchar name[FILE_NAME_CHARS], expected[FILE_NAME_CHARS];
      ModelGetFileName(g->model, FILE_NAME_CHARS, name);
      FileIdToName(c.file, expected);
      EXPECT_EQ(std::u16string(name), std::u16string(expected));
      EXPECT_EQ(ModelFromHandle(g->model)->primarySequence->id, AV_DEATH_GHOST_SEQUENCE);
      EXPECT_EQ(g->direction.y, -1);
      EXPECT_EQ(g->position.x, v->position.x);
      EXPECT_TRUE(v->charFlags & AV_CHAR_DEATH_GHOST);
      EXPECT_EQ(AvTriggerQueuedCount(), 0u);  // no end
      AvCharSpawnDeathGhost(v);
      EXPECT_EQ(AvCharFindDeathGhost(id), g);
      AvCharRemoveDeathGhost(id);
      EXPECT_FALSE(g->active);
      EXPECT_EQ(AvCharFindDeathGhost(id), nullptr);
      EXPECT_FALSE(v->charFlags & AV_CHAR_DEATH_GHOST);
      v->overrideLook = 5;
      AvCharSpawnDeathGhost(v);
      EXPECT_EQ(AvCharFindDeathGhost(id), nullptr);
    }
    ++id;
  }
}

TEST_F(AvGhostSpawnTest, ADeathGhostWhoseFileMakesNoModelIsLeftOut) {
  archive.Remove(193187, MDL_STREAM_BLOATED_MODEL);
  AvCharView* v = Owner(30, Flat().x, Flat().y);
  v->data->primary = 7;
  AvCharSpawnDeathGhost(v);
  EXPECT_EQ(AvCharFindDeathGhost(30), nullptr);
  EXPECT_FALSE(v->charFlags & AV_CHAR_DEATH_GHOST);
  EXPECT_TRUE(log.Has("AvCharSpawnDeathGhost (agent 30): file 193187 makes no ghost"));
}

// The detail character entering water of types 1 to 3 gets the splash (a
// linked model) and the wake (a ghost registered under the agent, whose
// sequence follows the movement), and the wake ends on leaving the water.
TEST_F(AvGhostSpawnTest, WaterBringsTheSplashAndTheWakeOfItsType) {
  struct Case {
    uint32_t type;
    bool splash, wake;
  };
  const Case cases[] = {{0, false, false}, {1, true, true}, {2, true, true}, {3, false, true}};
  uint32_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    AvGhostSetWaterType(c.type);
    AvCharView* v = Owner(id, Flat().x, Flat().y);
    AvCharFocusChanged(v, true);
    AvCharWaterEnter(v);
    EXPECT_EQ(Linked(v->model, AV_GHOST_KIT_LINK_KEY), c.splash ? 1u : 0u);
    AvGhost* wake = AvGhostFindByAgent(id);
    EXPECT_EQ(wake != nullptr, c.wake);
    if (wake) {
      EXPECT_TRUE(wake->flags & AV_GHOST_WATER);
      EXPECT_EQ(ModelFromHandle(wake->model)->primarySequence->id, AV_WAKE_STILL);
      v->charFlags |= AV_CHAR_IN_WATER;
      AvCharWaterMoving(v, true);
      EXPECT_EQ(ModelFromHandle(wake->model)->primarySequence->id, AV_WAKE_MOVING);
      AvCharWaterLeave(v);
      EXPECT_EQ(AvGhostFindByAgent(id), nullptr);
      AvTriggerStep(0.01f);
      EXPECT_FALSE(wake->active);
    }
    ++id;
  }
  // Only the detail character.
  AvGhostSetWaterType(1);
  AvCharView* other = Owner(50, Flat().x, Flat().y);
  AvCharWaterEnter(other);
  EXPECT_EQ(AvGhostFindByAgent(50), nullptr);
  EXPECT_EQ(Linked(other->model, AV_GHOST_KIT_LINK_KEY), 0u);
}

// The view's update starts the water's ghosts when the character stands in
// the water; the view's end ends the wake.
TEST_F(AvGhostSpawnTest, TheViewsUpdateStartsTheWakeAndItsEndEndsIt) {
  AvGhostSetWaterType(3);
  AvCharView* v = Owner(40, AV_KIT_POND[0], AV_KIT_POND[1]);
  AvCharFocusChanged(v, true);
  AvManagerUpdate(0.01f);
  ASSERT_TRUE(v->charFlags & AV_CHAR_IN_WATER);
  AvGhost* wake = AvGhostFindByAgent(40);
  ASSERT_NE(wake, nullptr);
  AvManagerUpdate(0.01f);
  EXPECT_EQ(AvGhostFindByAgent(40), wake);  // once on entering
  AvManagerRemove(v);
  EXPECT_EQ(AvGhostFindByAgent(40), nullptr);
  AvTriggerStep(0.01f);
  EXPECT_FALSE(wake->active);
}

}  // namespace
