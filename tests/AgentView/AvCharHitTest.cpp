// What a blow leaves besides its number: the hit sound (its range and hit
// index), the impact ghost placed toward the actor; avoided blows with their
// texts; effect ghosts on a character and at a map point; the ghosts of
// health and energy changes.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "support/agentview/AvActKit.h"
#include "support/agentview/AvSoundKit.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAvHitTestImpact[3] = {9172, 284021, 80843};
constexpr float kAvHitTestGap = 200;  // the actor stands this far along +x

uint32_t AvHitTestBits(float f) { return std::bit_cast<uint32_t>(f); }

class AvCharHitTest : public AvActKit {
 protected:
  void SetUp() override {
    AvActKit::SetUp();
    sound.Start();
    AvSoundStartup();
    recorder = std::make_unique<AvSoundRecorder>();
    Pair();
    actor->position.x += kAvHitTestGap;
    PutGhostFiles({kAvHitTestImpact[0], kAvHitTestImpact[1], kAvHitTestImpact[2], 9182, 9185});
    AvSeqSetCamera({target->position.x + 100, target->position.y, target->position.z}, target->position);
  }
  void TearDown() override {
    AvSelectShutdown();  // after the test that starts it
    recorder.reset();
    AvSoundShutdown();
    AvActKit::TearDown();
  }
  // An unattached effect of the target, run at once.
  void Run(uint32_t kind, std::vector<uint32_t> params, AvCharView* on = nullptr) {
    IAgentView::EffectChar* e = AvCharQueueEffect(on ? on : target, kind);
    for (size_t k = 0; k < params.size(); ++k) e->params[k] = params[k];
    AvCharRunEffect(e);
  }
  // The first effect id whose model file is a file of its own.
  static uint32_t SomeEffect(uint32_t* file) {
    for (uint32_t id = 1; id < CONST_EFFECT_COUNT; ++id)
      if ((*file = AvCharEffectFile(id)) != 0) return id;
    return 0;
  }
  static uint32_t Children(HModel parent) {
    const ModelInstance* m = ModelFromHandle(parent);
    uint32_t n = 0;
    for (uint32_t p = 0; p < m->linkPointCount; ++p)
      if (m->linkPoints[p].children) n += m->linkPoints[p].children->Count();
    return n;
  }
  std::unique_ptr<AvSoundRecorder> recorder;
};

TEST_F(AvCharHitTest, HitSoundsByRangeIndexAndSilence) {
  struct Case {
    const char* name;
    bool detail;
    uint32_t stance, flags, value;
    bool sound;
    float range;  // 0: not the detail range
  };
  const Case cases[] = {
      {"detail actor with a bow", true, 4, 0, 0, true, 2000},
      {"detail actor with a spear", true, 7, 0, 0, true, 2000},
      {"detail actor with a scythe", true, 8, 0, 0, true, 2000},
      {"detail actor with a sword", true, 2, 0, 0, true, 0},
      {"another actor with a bow", false, 4, 0, 0, true, 0},
      {"silenced", true, 4, 0x40000, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actor->charFlags = (actor->charFlags & ~AV_CHAR_DETAIL) | (c.detail ? AV_CHAR_DETAIL : 0);
    actor->stance = uint8_t(c.stance);
    actor->hitSoundIndex = 8;  // an index with a sound of its own for every surface
    recorder->Clear();
    AvCharShowHit(actor, target, c.flags, c.value);
    ASSERT_EQ(recorder->Made().size(), c.sound ? 1u : 0u);
    if (!c.sound) continue;
    if (c.range) EXPECT_EQ(recorder->Made()[0].range, c.range);
    else EXPECT_NE(recorder->Made()[0].range, 2000.0f);
  }
}

// A blow of a projectile (action 12) sounds with its value's hit index; one
// of action 22 makes no hit sound.
TEST_F(AvCharHitTest, ABlowsActionKindDecidesItsHitSound) {
  struct Case {
    uint32_t kind;
    uint32_t value;  // P1
    bool sound;
  };
  const Case cases[] = {{12, 4, true}, {22, 4, false}};
  actor->hitSoundIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    IAgentView::ActionChar* a = AvCharQueueAction(actor, c.kind);
    a->params[1] = c.value;
    AvCharSetGroup(actor->agentId, c.kind, a);
    IAgentView::EffectChar* e = AvCharQueueEffect(target, 2);
    AvCharClearGroup();
    ASSERT_EQ(e->action, a);
    e->params[0] = actor->agentId;
    e->params[1] = e->params[2] = AvHitTestBits(-0.01f);
    recorder->Clear();
    AvCharRunEffect(e);
    AvCharFreeAction(a);
    EXPECT_EQ(recorder->Made().size(), c.sound ? 1u : 0u);
  }
}

TEST_F(AvCharHitTest, TheImpactGhostStandsHalfTheRadiusTowardTheActorAtNearlyHalfTheHeight) {
  for (const uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    AvGhostShutdown();
    AvCharShowHit(actor, target, flags | AV_EFFECT_KNOCKS);
    ASSERT_EQ(GhostFiles(), std::vector<uint32_t>{kAvHitTestImpact[flags ? 2 : 0]});
    const AvGhost* g = AvGhostActiveList().First();
    const AvBound& b = target->PickBound();
    EXPECT_NEAR(g->position.x, target->position.x + b.radius / 2, 1e-3f);
    EXPECT_NEAR(g->position.y, target->position.y, 1e-3f);
    EXPECT_NEAR(g->position.z, target->position.z - 0.45f * b.height, 1e-3f);
  }
}

TEST_F(AvCharHitTest, AvoidedBlowsShowTheirTextToTheOwnPlayerOnly) {
  struct Case {
    uint32_t type;
    bool ownSource;
    uint32_t text;  // 0: none
    bool ghost;
  };
  const Case cases[] = {
      {0, true, 471, true}, {1, true, 473, false}, {2, true, 475, false}, {3, true, 476, false},
      {4, true, 478, false}, {9, true, 480, false}, {0, false, 0, true},  {2, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " own " << c.ownSource);
    AvGhostShutdown();
    actor->charFlags = (actor->charFlags & ~AV_CHAR_OWN) | (c.ownSource ? AV_CHAR_OWN : 0);
    actor->charFlags &= ~AV_CHAR_IN_COMBAT;
    events.Take();
    recorder->Clear();
    Run(7, {actor->agentId, c.type});
    EXPECT_TRUE(target->charFlags & AV_CHAR_IN_COMBAT);
    EXPECT_TRUE(actor->charFlags & AV_CHAR_IN_COMBAT);
    const auto texts = events.Of<GameEvtAvFloatText>();
    ASSERT_EQ(texts.size(), c.text ? 1u : 0u);
    if (c.text) {
      const auto* r = texts[0]->RecordAs<GameEvtAvFloatText>();
      EXPECT_EQ(r->colour, 0xFFFFFF00u);
      EXPECT_EQ(std::u16string(r->text), std::u16string(TextFormatId(c.text, 0)));
    }
    EXPECT_EQ(GhostFiles(), c.ghost ? std::vector<uint32_t>{kAvHitTestImpact[1]} : std::vector<uint32_t>{});
  }
}

TEST_F(AvCharHitTest, EffectGhostsOnTheCharacterAndOnTheGround) {
  uint32_t file = 0;
  const uint32_t effect = SomeEffect(&file);
  ASSERT_NE(effect, 0u);
  PutGhostFiles({file});
  // Loaded first, so the ghost is made at once whatever an earlier test left
  // in the model cache; no ghost of an earlier test is counted.
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  ASSERT_TRUE(ModelPreloadFile(name));
  AvGhostShutdown();
  const uint32_t before = Children(target->model);
  Run(9, {actor->agentId, effect});
  EXPECT_EQ(AvCharPendingGhostCount(), 0u);
  // The model has no link key: it follows the target as a ghost of its own.
  EXPECT_EQ(GhostFiles(), std::vector<uint32_t>{file});
  EXPECT_EQ(Children(target->model), before);

  // Kind 10 runs on the template view: on the ground at the point, for the
  // third byte's seconds.
  if (!AvCharTemplate()) AvCharCreateTemplate();
  AvGhostShutdown();
  const Vec2 at = Flat();
  Run(10, {0, effect, AvHitTestBits(at.x + 50), AvHitTestBits(at.y), 3u << 16}, AvCharTemplate());
  ASSERT_EQ(GhostFiles(), std::vector<uint32_t>{file});
  const AvGhost* g = AvGhostActiveList().First();
  EXPECT_FLOAT_EQ(g->position.x, at.x + 50);
  EXPECT_FLOAT_EQ(g->position.z, Ground(at.x + 50, at.y));
}

TEST_F(AvCharHitTest, HealthAndEnergyChangesLeaveTheirGhosts) {
  struct Case {
    uint32_t record;
    float delta;
    std::vector<uint32_t> ghosts;
  };
  const Case cases[] = {
      {1, 0.2f, {9185}}, {1, -0.2f, {9182}}, {1, 0, {}}, {0, 0.3f, {9185}}, {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "record " << c.record << " delta " << c.delta);
    AvGhostShutdown();
    Run(11, {actor->agentId, c.record, AvHitTestBits(c.delta), AvHitTestBits(c.delta), 0, 0x1});
    AvCharRetryPendingGhosts();
    EXPECT_EQ(GhostFiles(), c.ghosts);
  }
}

// A death drops a foe (allegiance other than 1) from the targets, ends the
// hit flash and fades every attachment but the auras.
TEST_F(AvCharHitTest, DeathDropsAFoeFromTheTargetsAndEndsTheFlash) {
  AvMapReset();  // instance type 2: agents are selectable
  AvSelectStartup();
  for (const uint32_t allegiance : {1u, 3u}) {
    SCOPED_TRACE(allegiance);
    AvCharView* v = ActChar(40 + allegiance);
    ASSERT_NE(v, nullptr);
    v->allegiance = uint8_t(allegiance);
    AvSetTargets(v->agentId, 0);
    ASSERT_EQ(AvGetTarget(), v->agentId);
    Run(2, {actor->agentId, AvHitTestBits(-0.1f), AvHitTestBits(-0.1f), 0, 0}, v);
    ASSERT_TRUE(v->charFlags & AV_CHAR_HIT_FLASH);
    Run(17, {AV_STATE_DEAD}, v);
    EXPECT_FALSE(v->charFlags & AV_CHAR_HIT_FLASH);
    EXPECT_EQ(AvGetTarget(), allegiance == 1 ? v->agentId : 0u);
  }
}

}  // namespace
