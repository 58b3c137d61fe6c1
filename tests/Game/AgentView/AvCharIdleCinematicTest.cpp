// While a server cinematic runs the character's idle variations rest: no
// timer starts and a due variation plays nothing.
#include "Client/Cinematic/CiCliInternal.h"
#include "Game/AgentView/AvCharActInternal.h"
#include "support/agentview/AvActKit.h"

#include <memory>

namespace {

class AvCharIdleCinematicTest : public AvActKit {
 protected:
  void TearDown() override {
    if (CiCliContext* c = CiCliGetContext()) c->cinematic.reset();
    AvActKit::TearDown();
  }
};

TEST_F(AvCharIdleCinematicTest, NoIdleVariationDuringAServerCinematic) {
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
  AvTriggerStep(20.0f);
  EXPECT_EQ(v->animSlot, uint32_t(AV_SLOT_STAND));
  EXPECT_EQ(CountOf(v, AV_TRIG_IDLE), 0u);
  AvCharStartIdleTimer(v);
  EXPECT_EQ(CountOf(v, AV_TRIG_IDLE), 0u);
  cinematics->cinematic.reset();
  AvCharStartIdleTimer(v);
  EXPECT_EQ(CountOf(v, AV_TRIG_IDLE), 1u);
}

}  // namespace
