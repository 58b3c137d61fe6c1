// The vendor window drawn through the whole chain into pixels, in the
// content set's art and texts: three tabs (sell, buy and the kind without a
// page), the empty page of the last one shown.
#include "support/chain/GrChain.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class VnGoldenTest : public GmWindowGoldenOn<GmVendorKit> {};

TEST_F(VnGoldenTest, TheWindowWithItsTabsAndAnEmptyPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Begin(11);
  Notice196(VN_PAGE_SELL, 0);
  Notice203Factor(VN_PAGE_BUY, 1.0f);
  Notice196(VN_PAGE_UNASSIGNED, 0);
  ClickTab(2);
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{400, 300});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnWindowTabs.png", 416, 316, 2);
}

}  // namespace
