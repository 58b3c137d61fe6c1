// Attachments whose particles still live: removal waits for them (a kind-21
// trigger), a second removal meanwhile does nothing, an immediate removal
// takes the fading ones at once.
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvGhostKit.h"

namespace {

class AvCharFadeTest : public AvGhostKit {
 protected:
  static uint32_t FadedTriggers(const AvCharView* v) {
    uint32_t n = 0;
    for (const IAgentView::CTrigger* t : v->triggers) n += t->type == AV_TRIG_FADED && !t->fired;
    return n;
  }
  static uint32_t Count(const AvCharView* v) {
    uint32_t n = 0;
    for (const IAgentView::LinkObject* o : v->attachments) n += o != nullptr;
    return n;
  }
};

TEST_F(AvCharFadeTest, AnAuraWithLivingParticlesFadesUntilTheyDie) {
  AvCharView* v = Owner(30, Flat().x, Flat().y);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(AvCharAttach(v, AV_ATTACH_AURA, 5, AV_GHOST_KIT_PLAIN, 1, 0));
  IAgentView::LinkObject* aura = v->attachments.First();
  Particle(aura->models[0], 0.5f);
  AvCharSetAura(v, 5, false);
  ASSERT_EQ(Count(v), 1u);
  EXPECT_TRUE(aura->fading);
  AvCharSetAura(v, 5, false);  // already fading: nothing more
  EXPECT_EQ(FadedTriggers(v), 1u);
  Frame(0.4f);
  EXPECT_EQ(Count(v), 1u);
  Frame(0.2f);
  EXPECT_EQ(Count(v), 0u);
}

TEST_F(AvCharFadeTest, AnImmediateRemovalTakesTheFadingAtOnceAndKeepsTheKeptKind) {
  AvCharView* v = Owner(31, Flat().x, Flat().y);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(AvCharAttach(v, 3, 1, AV_GHOST_KIT_PLAIN, 1, 0));
  ASSERT_TRUE(AvCharAttach(v, AV_ATTACH_KEPT, 0, AV_GHOST_KIT_PLAIN, 1, 0));
  Particle(v->attachments.First()->models[0], 2.0f);
  AvCharDetachAllBut(v, false, AV_ATTACH_KEPT);
  ASSERT_EQ(Count(v), 2u);
  EXPECT_TRUE(v->attachments.First()->fading);
  AvCharDetachAllBut(v, true, AV_ATTACH_KEPT);
  ASSERT_EQ(Count(v), 1u);
  EXPECT_EQ(v->attachments.First()->kind, AV_ATTACH_KEPT);
  Frame(2.5f);  // the trigger finds nothing left to free
  EXPECT_EQ(Count(v), 1u);
}

}  // namespace
