// The account name page drawn through the whole chain into pixels, in the
// content set's art and words: the account's two characters listed, the own
// name marked in use, the other chosen and its confirmation open.
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class VnAcctNameGoldenTest : public GmWindowGoldenOn<GmVendorKit> {
 protected:
  void SetUp() override {
    GcAccountTestReset();
    artStyle_ = ContentUiArtStyle::kPlain;  // as make run shows it
    GmWindowGoldenOn<GmVendorKit>::SetUp();
  }
  void TearDown() override {
    GmWindowGoldenOn<GmVendorKit>::TearDown();
    GcAccountTestReset();
  }
};

TEST_F(VnAcctNameGoldenTest, TheListWithTheConfirmationOpen) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  for (const wchar* name : {u"Hero", u"Sage"}) ASSERT_NE(GcAccountFindOrAddCharacter(name), nullptr);
  Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
  Send(89, {{1, "1"}, {2, std::to_string(kGmVendorKitOwnAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
            {7, "\"Hero\""}});
  Send(49, {{1, "\"Hero\""}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}});
  Begin(11);
  Notice196(VN_PAGE_ACCT_NAME, 0);
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  // In the middle of the screen, where the confirmation centres itself.
  FrSetRect(window, Vec2{302, 149}, Vec2{420, 470});
  const FrId page = Page(VN_PAGE_ACCT_NAME);
  const FrId list = CtlViewGetContent(FrGetChild(page, VN_ACCT_CHILD_LIST));
  FrNotifyParent(CtlFrameListGetItem(list, 1), VN_ITEM_NOTIFY_CLICK, 0, 0);  // Sage
  Press(page, VN_ACCT_CHILD_ACCEPT);
  ASSERT_TRUE(FrGetChild(page, VN_ACCT_CHILD_CONFIRM));
  Draw();
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnAcctName.png", 1024, 768, 2);
}

}  // namespace
