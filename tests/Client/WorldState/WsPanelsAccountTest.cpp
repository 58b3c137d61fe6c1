// make run's "panels" account: its game server's script
// (tests/support/loopback/scripts/game-panels.txt) is the plain account's
// arrival, then the stylist's credits and notice, which waits for the new
// look, then the mercenary slots, their heroes and the roster's notice,
// which waits for a stored mercenary, and the dye window's items, whose
// script waits for the dye request, run against the real connection layer
// and clients by a walking loopback game server.
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>
#include <vector>

namespace {

class WsPanelsAccountTest : public WsRunAccountTest {};

TEST_F(WsPanelsAccountTest, TheScriptIsThePlainArrivalThenTheStylistAndTheRoster) {
  const LoopbackScript panels = Script("game-panels.txt");
  const size_t arrival = ExpectPlainArrival(panels, "game-panels.txt");
  std::vector<uint32_t> expected, notices;
  for (size_t i = arrival; i < panels.Steps().size(); ++i) {
    const LoopbackStep& step = panels.Steps()[i];
    if (step.kind == LoopbackStep::kExpect || (step.kind == LoopbackStep::kDelay && step.until))
      expected.push_back(step.id);
    if (step.kind == LoopbackStep::kSend && step.id == 131) notices.push_back(step.id);
  }
  EXPECT_EQ(expected, (std::vector<uint32_t>{153, 91, 92, 112}))
      << "the maps' synchronisation, the new look (or its wait's end), the stored mercenary, then the dye request";
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(WsPanelsAccountTest, CreditsSlotsAndHeroesArriveBeforeEachNotice) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-panels.txt")));
  ASSERT_TRUE(StepUntil([this] { return SentCount(131) == 1; }));
  ASSERT_TRUE(StepUntilInContext([] { return AcctFeatureValue(102) == 1; }));
  InContext([] {
    EXPECT_EQ(AcctFeatureValue(101), 2u);
    EXPECT_EQ(AcctFeatureValue(102), 1u);
    EXPECT_EQ(CharSendMsg91(0x100001), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(131) == 2; })) << (ExpectNoFailures(game1.Log()), "");
  ASSERT_TRUE(StepUntilInContext([] {
    const ChCliHeroEntry* sage = ChCliFindHeroById(29);
    return sage && sage->lookComposite != 0 && ItCliGetItemQuantity(60) == 2;
  }));
  InContext([] {
    EXPECT_EQ(AcctItemValue(121) + AcctItemValue(120) + AcctItemValue(119), 3u);
    for (uint32_t hero : {28u, 30u}) {
      const ChCliHeroEntry* e = ChCliFindHeroById(hero);
      ASSERT_TRUE(e) << hero;
      EXPECT_EQ(e->lookComposite, 0u) << "an empty slot";
    }
    const ChCliHeroEntry* sage = ChCliFindHeroById(29);
    ASSERT_TRUE(sage);
    EXPECT_NE(sage->lookComposite, 0u);
    EXPECT_EQ(std::u16string(sage->name), u"Sage");
    EXPECT_EQ(CharSendMsg92(28, 1), 1);
    // The dyes in the backpack and the worn tunic, as the dye window needs them.
    uint32_t colour = 0;
    ItCliGetItemMod590(60, &colour);
    EXPECT_EQ(colour, 8u) << "red";
    EXPECT_EQ(ItCliGetItemQuantity(60), 2u);
    ItCliGetItemMod590(61, &colour);
    EXPECT_EQ(colour, 6u) << "blue";
    // A double click begins a dye's apply drag only by its use-by-type flag.
    for (uint32_t dye : {60u, 61u}) EXPECT_EQ(ItCliGetItemData(dye)->flags & 0x1000000u, 0x1000000u) << dye;
    EXPECT_EQ(ItCliGetItemSlotKind(62), 2u) << "the tunic is worn in its slot";
    EXPECT_EQ(ItCliGetItemContainer(62), ItCliGetFirstBag());
    const uint32_t dyes[2] = {60, 61};
    EXPECT_EQ(ItCliSendDyeRequest(62, 2, dyes), 1);
  });
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectNoFailures(game1.Log());
}

}  // namespace
