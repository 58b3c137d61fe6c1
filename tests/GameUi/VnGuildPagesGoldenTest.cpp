// The guild pages drawn through the whole chain into pixels, in the content
// set's art and words: the services page with an owned service and the
// chosen one in the detail panel, and the faction window of a member who can
// give, its name row waiting for the name.
#include "Client/Guild/GuCliApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class VnGuildPagesGoldenTest : public GmWindowGoldenOn<GmVendorKit> {
 protected:
  void SetUp() override {
    GuCliInstallFactory();
    artStyle_ = ContentUiArtStyle::kPlain;  // as make run shows it
    GmWindowGoldenOn<GmVendorKit>::SetUp();
  }
};

TEST_F(VnGuildPagesGoldenTest, TheServicesWithAnOwnedOne) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  CarriedGold(11500);
  Begin(11);
  // Services 3, 7 and 14 offered, 7 owned; the first is chosen as the list comes.
  Send(201, {{1, "5"}, {2, std::to_string((1u << 3) | (1u << 7) | (1u << 14))}, {3, std::to_string(1u << 7)}});
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{420, 620});
  Draw();
  ASSERT_TRUE(FrIsVisible(FrGetChild(Page(VN_PAGE_GUILD_ADD_SERVICE), VN_GSVC_CHILD_DETAIL)));
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnGuildServices.png", 432, 632, 2);
}

TEST_F(VnGuildPagesGoldenTest, TheFactionWindowWithItsNameRow) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const char key[] = "hex:11111111111111111111111111111111";
  Send(292, {{1, "1"}, {2, key}, {3, "\"Hearth Guard\""}, {4, "\"HG\""}, {5, "40"}, {6, "0"}, {14, "0"},
             {15, "6000"}});
  Send(283, {{1, "1"}, {2, key}, {3, "4"}});
  Send(287);
  Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
  Send(89, {{1, "1"}, {2, std::to_string(kGmVendorKitOwnAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
            {7, "\"Hero\""}});
  Send(234, {{1, "0"}, {2, "6000"}});
  Begin(11);
  Send(202, {{1, "6"}, {2, "0"}});
  const FrId window = NpcWindow();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{420, 470});
  Draw();
  Draw();  // the name decodes and the row shows
  ASSERT_TRUE(FrIsVisible(FrGetChild(CtlPageGetPage(PagesOf(window), 0), VN_GFACT_CHILD_ROW)));
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnGuildFaction.png", 432, 480, 2);
}

}  // namespace
