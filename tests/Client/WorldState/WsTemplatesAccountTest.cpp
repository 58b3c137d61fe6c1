// make run's "templates" account: its game server's script
// (tests/support/loopback/scripts/game-templates.txt) is the plain account's
// arrival, then the player's character with flag 11, its inventory, the
// account's PvP unlocks and the hero Kai; the services responder answers a
// bag's template request and makes a PvP item. Run against the real
// connection layer and clients.
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/loopback/LoopbackServices.h"
#include "support/worldstate/WsRunAccount.h"

#include <vector>

namespace {

class WsTemplatesAccountTest : public WsRunAccountTest {};

TEST_F(WsTemplatesAccountTest, TheScriptIsThePlainArrivalThenTheTemplateState) {
  const LoopbackScript templates = Script("game-templates.txt");
  const size_t arrival = ExpectPlainArrival(templates, "game-templates.txt");
  std::vector<uint32_t> expected;
  for (size_t i = arrival; i < templates.Steps().size(); ++i)
    if (templates.Steps()[i].kind == LoopbackStep::kExpect) expected.push_back(templates.Steps()[i].id);
  EXPECT_EQ(expected, (std::vector<uint32_t>{153}));
}

TEST_F(WsTemplatesAccountTest, TheTemplateIsAnsweredAndAPvpItemMade) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-templates.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  // The client has taken in the script's last messages: the unlocks and Kai.
  ASSERT_TRUE(StepUntil([this] {
    bool ready = false;
    InContext([&] {
      ready = AcctUnlocksKnown() == 1 && ChCliFindHeroByAgent(15) != nullptr;
    });
    return ready;
  }));
  InContext([] { ItCliRequestBagTemplate(kServicesPvpOwner); });
  ASSERT_TRUE(StepUntil([this] {
    uint32_t has = 0;
    InContext([&] { has = ItCliBagHasTemplate(kServicesPvpOwner); });
    return has != 0;
  }));
  InContext([] {
    ItCliEquipRecord rec{};
    ASSERT_EQ(ItCliGetBagTemplate(kServicesPvpOwner, &rec), 1u);
    ASSERT_EQ(rec.count, kServicesBagTemplate.size());
    for (uint32_t i = 0; i < rec.count; ++i)
      for (uint32_t v = 0; v < IT_EQUIP_RECORD_VALUES; ++v) EXPECT_EQ(rec.entries[i][v], kServicesBagTemplate[i][v]);
    const uint32_t upgrades[1] = {30};
    EXPECT_EQ(ItCliSendPvpItemCreate(kServicesPvpOwner, 20, 1, upgrades, 3, 9, 255), 1);
  });
  ASSERT_TRUE(StepUntil([this] {
    bool placed = false;
    InContext([&] {
      placed = ItCliItemExists(kServicesPvpFirstItem) && ItCliBagHasTemplate(kServicesPvpOwner) &&
               (ItCliGetItemData(kServicesPvpFirstItem)->flags & 0x10000000) != 0;
    });
    return placed;
  }));
  ExpectNoFailures(game1.Log());
}

}  // namespace
