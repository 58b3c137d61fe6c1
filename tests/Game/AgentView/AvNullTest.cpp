/*
 * Checks how the agent view's calls behave while no view module stands behind them: queries give
 * zero, and a deferred action runs inside the call that hands it over. One test asks for values,
 * one passes a callback and counts its runs, and one takes the address of a long list of functions
 * so that the linker must find them. There is no fixture. The run counter is the one piece of
 * shared state, and the test that uses it clears it first, so the tests do not depend on their
 * order.
 */
#include "Game/AgentView/AvApi.h"

namespace {

// Until the agent view is built, every agent is one without a view: queries
// answer 0 and writers do nothing.
TEST(AvNullTest, QueriesAnswerAsIfNoAgentHadAView) {
  // Zero, an ordinary number and 65535, the largest 16-bit value, so the answers cannot hinge on
  // the agent number being small or non-zero.
  for (uint32_t agent : {0u, 1u, 65535u}) {
    SCOPED_TRACE(agent);
    EXPECT_EQ(AvViewedAgentFlag(agent), 0u);
    EXPECT_EQ(AvGetAgentHeight(agent), 0.0f);
    // Starts at 1, 2, 3 so that the zeros below prove the query writes its output; a call that
    // returned early would leave these values in place.
    Vec3 pos = {1, 2, 3};
    AvGetAgentPos(agent, &pos);
    EXPECT_EQ(pos.x, 0);
    EXPECT_EQ(pos.y, 0);
    EXPECT_EQ(pos.z, 0);
  }
  for (uint32_t bit = 0; bit < 32; ++bit) EXPECT_EQ(AvGetViewFlag(bit), 0u);
}

// Lives at file scope because the callback is a plain function without arguments and has no other
// way to report that it ran.
uint32_t s_avNullActions = 0;
void AvNullCountAction() { ++s_avNullActions; }

TEST(AvNullTest, DeferredActionsRunAtOnce) {
  // A static keeps its value when the test is run again in the same process, so the expected 1 and
  // 2 need this reset.
  s_avNullActions = 0;
  AvDeferAction(AvNullCountAction);
  // Read straight after the call with nothing in between to flush a queue, so an action that was
  // held back would show as 0.
  EXPECT_EQ(s_avNullActions, 1u);
  // The second action is handed over inside cinematic mode, and the counter goes from 1 to 2. A 3
  // would mean that ending the mode had run it again.
  AvCinematicModeBegin();  // no action queue to hold it either
  AvDeferAction(AvNullCountAction);
  AvCinematicModeEnd();
  EXPECT_EQ(s_avNullActions, 2u);
}

// Every name of the two headers has a definition: a name left without one
// fails the link of this table, and a name defined twice (a view module that
// forgot to remove the null one) fails the whole-archive link of the program.
TEST(AvNullTest, EveryNameIsDefined) {
  // The functions differ in signature, so their addresses are cast to one pointer type to fit a
  // single table. Adding a name here is enough to have its definition demanded at link time.
  const void* const names[] = {
      (const void*)&AvCreateCharView, (const void*)&AvCreateCharViewFrom, (const void*)&AvDestroyAgentView,
      (const void*)&AvViewedAgentFlag, (const void*)&AvGetAgentPos, (const void*)&AvGetAgentHeight,
      (const void*)&AvSetAgentProfessions, (const void*)&AvCharSetLevel, (const void*)&AvCharSetHeroLevel,
      (const void*)&AvSetAgentRelation, (const void*)&AvCharSetEquipment, (const void*)&AvCharClearEquipment,
      (const void*)&AvCharSetHeldItems, (const void*)&AvCharRebuildComposite, (const void*)&AvCharSetOverrideId,
      (const void*)&AvCharClearOverrideId, (const void*)&AvCharAnimate, (const void*)&AvCharStopLoop,
      (const void*)&AvCharStartSequence, (const void*)&AvCharStopSequence, (const void*)&AvCharSetSequenceValue,
      (const void*)&AvCharFade, (const void*)&AvCharSetEffect, (const void*)&AvCharPlaySound,
      (const void*)&AvCharSetSpeech, (const void*)&AvCharStopSpeech, (const void*)&AvCharShowGain,
      (const void*)&AvCharShowCounterGain, (const void*)&AvCharUpdatePartyFlag, (const void*)&AvUpdateAllPartyFlags,
      (const void*)&AvCharAttackNotice, (const void*)&AvCharAttackNotice3, (const void*)&AvCharAttackNotice4,
      (const void*)&AvCharAttackNotice5, (const void*)&AvCharKindNotice1, (const void*)&AvCharKindNotice2,
      (const void*)&AvCharKindNotice3, (const void*)&AvCharKindNotice9, (const void*)&AvCharKindNotice12,
      (const void*)&AvCharKindNotice13, (const void*)&AvCharKindNotice19, (const void*)&AvCharKindNotice46,
      (const void*)&AvCharKindNotice47, (const void*)&AvCharKindNotice49, (const void*)&AvCharKindNotice58,
      (const void*)&AvCharKindNotice59, (const void*)&AvCharKindNotice4, (const void*)&AvCharKindNotice11,
      (const void*)&AvCharKindNotice29, (const void*)&AvCharKindNotice30, (const void*)&AvCharKindNotice31,
      (const void*)&AvCharKindNotice35, (const void*)&AvCharKindNotice39, (const void*)&AvCharKindNotice65,
      (const void*)&AvCharKindNotice66, (const void*)&AvCharKindNotice20, (const void*)&AvCharKindNotice38,
      (const void*)&AvCharKindNotice50, (const void*)&AvCharKindNotice60, (const void*)&AvCharKindNotice41,
      (const void*)&AvCharKindNotice54, (const void*)&AvCharFloatNotice16, (const void*)&AvCharFloatNotice33,
      (const void*)&AvCharFloatNotice43, (const void*)&AvCharFloatNotice52, (const void*)&AvCharFloatNotice61,
      (const void*)&AvCharFloatNotice62, (const void*)&AvCharNotice54, (const void*)&AvCharNotice62,
      (const void*)&AvCharNotice72, (const void*)&AvCharNotice92, (const void*)&AvCharNotice135,
      (const void*)&AvCharNotice136, (const void*)&AvCharNotice137, (const void*)&AvCharNotice158,
      (const void*)&AvCharNotice162, (const void*)&AvCharNotice165, (const void*)&AvCharNotice168,
      (const void*)&AvGadgetNotice165, (const void*)&AvGadgetNotice168, (const void*)&AvCharNotice191,
      (const void*)&AvCharNotice241, (const void*)&AvCharNotice242, (const void*)&AvGadgetCreate,
      (const void*)&AvGadgetDestroy, (const void*)&AvGadgetLaunch, (const void*)&AvGadgetSetColor,
      (const void*)&AvGadgetSetOwner, (const void*)&AvGadgetStateOn, (const void*)&AvGadgetStateOff,
      (const void*)&AvGadgetSetStateBit5, (const void*)&AvItemAgentCreate, (const void*)&AvItemAgentRemove,
      (const void*)&AvItemRefresh, (const void*)&AvItemSetAssignment, (const void*)&AvItemSetValue,
      (const void*)&AvAgentItemEvent, (const void*)&AvTargetSet, (const void*)&AvGetChosenTarget,
      (const void*)&AvSetFocusAgent, (const void*)&AvSetFocusMarker, (const void*)&AvGetViewFlag,
      (const void*)&AvDeferAction, (const void*)&AvCinematicModeBegin, (const void*)&AvCinematicModeEnd,
      (const void*)&AvPlayMusicEntry,
  };
  // By the time this loop runs the link has already succeeded; it reads the table and gives the
  // test something to report.
  for (const void* p : names) EXPECT_NE(p, nullptr);
}

}  // namespace
