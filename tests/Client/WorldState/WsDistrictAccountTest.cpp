// make run's "district" account: its game server's script
// (tests/support/loopback/scripts/game-district.txt) is the plain account's
// whole, but the map is entered in a numbered district, which the HUD's
// district drop-down names.
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>

namespace {

class WsDistrictAccountTest : public WsRunAccountTest {};

TEST_F(WsDistrictAccountTest, TheScriptIsThePlainOneEnteredInDistrictThree) {
  const LoopbackScript plain = Script("run.txt"), district = Script("game-district.txt");
  ASSERT_EQ(district.Steps().size(), plain.Steps().size());
  for (size_t i = 0; i < plain.Steps().size(); ++i) {
    if (plain.Steps()[i].id == 425) continue;
    EXPECT_TRUE(WsRoadSameStep(plain.Steps()[i], district.Steps()[i])) << "game-district.txt line " << district.Steps()[i].line;
  }
}

TEST_F(WsDistrictAccountTest, TheMapClientReportsTheDistrict) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-district.txt")));
  EXPECT_TRUE(StepUntilInContext([] { return MsCliGetDistrict() == 3; }));
}

}  // namespace
