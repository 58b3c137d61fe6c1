// The friends list drawn through the whole chain into pixels, in the content
// set's art and texts: the status row, the online friends with their add
// edit (one away), the offline friend, and the ignored name under its own
// header. The action buttons are still their pass-on and show a plain face.
#include "Engine/Controls/CtlApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmFriendsKit.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class GmFriendsListGoldenTest : public GmFriendsKit {
 protected:
  void SetUp() override {
    art_.emplace();
    GmFriendsKit::SetUp();
    art_->Load();
    input().Move(Vec2{1000, 700});
  }
  void TearDown() override {
    GmFriendsKit::TearDown();
    art_.reset();
  }
  bool OnScreen() const override { return true; }
  std::optional<GmUiArt> art_;
};

TEST_F(GmFriendsListGoldenTest, BothGroupsOpen) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ServerFriend(1, u"Ann", u"Annika", FRIEND_KIND_FRIEND);
  Notice(1, u"Ann", u"Annika", 1);
  ServerFriend(2, u"Bo", u"Bo", FRIEND_KIND_FRIEND);
  Notice(2, u"Bo", u"Bo", 2);
  ServerFriend(3, u"Cy", u"Cyrus", FRIEND_KIND_FRIEND);
  ServerFriend(4, u"Dee", u"Dee", FRIEND_KIND_IGNORE);
  Open({256, 384});
  FrSetRect(window, {0, 0}, {256, 384});
  // The game view's window frame gives the list its panel.
  FrAddHandler(window, UiWindowBackgroundProc, 0);
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmFriendsList.png", 256, 384, 2);
}

}  // namespace
