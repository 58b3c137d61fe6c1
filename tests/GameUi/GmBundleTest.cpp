// The bundle button: it fades in while the player's character carries a
// bundle and out when it is dropped, follows only the player's agent, and a
// press asks the server to drop the bundle only while one is carried.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Hud/GmBundleApi.h"
#include "support/gameui/GmCommanderKit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

class GmBundleTest : public GmCommanderKit {
 protected:
  void SetUp() override {
    GmCommanderKit::SetUp();
    Character(kGmCmdKitOwn, 1, 1);  // the player's character object
    Character(kGmCmdKitFriend, 1);
  }
  FrId Open() {
    bundle = view().Open(int32_t(GM_CHILD_BUNDLE), GmBundleProc, 0, 0, u"Bundle");
    FrSetRect(bundle, Vec2{100, 100}, Vec2{192, 40});
    Frame();
    return bundle;
  }
  FrId Button() const { return FrGetChild(bundle, GM_BUNDLE_CHILD_BUTTON); }
  // The button's opacity after `ms` more milliseconds of 10 ms frames.
  float OpacityAfter(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) Frame(10);
    return FrGetOpacity(Button());
  }

  FrId bundle = 0;
};

TEST_F(GmBundleTest, TakingAndDroppingTheBundleFadesTheButtonInAndOut) {
  Open();
  EXPECT_FALSE(FrIsEnabled(Button()));
  EXPECT_EQ(FrGetOpacity(Button()), 0.0f);
  GiveBundle(kGmCmdKitOwn);
  EXPECT_TRUE(FrIsEnabled(Button()));
  const float part = OpacityAfter(40);
  EXPECT_GT(part, 0.0f);
  EXPECT_LT(part, 1.0f) << "still fading";
  EXPECT_EQ(OpacityAfter(120), 1.0f) << "faded in over 0.15 s";
  // Another value while one is carried: nothing on screen changes.
  GiveBundle(kGmCmdKitOwn);
  EXPECT_EQ(OpacityAfter(50), 1.0f);
  DropBundle(kGmCmdKitOwn);
  EXPECT_FALSE(FrIsEnabled(Button()));
  EXPECT_EQ(OpacityAfter(200), 0.0f) << "faded out";
}

TEST_F(GmBundleTest, AnotherAgentsBundleChangesNothing) {
  Open();
  GiveBundle(kGmCmdKitFriend);
  EXPECT_FALSE(FrIsEnabled(Button()));
  EXPECT_EQ(OpacityAfter(200), 0.0f);
  GiveBundle(kGmCmdKitOwn);
  OpacityAfter(200);
  DropBundle(kGmCmdKitFriend);
  EXPECT_TRUE(FrIsEnabled(Button()));
  EXPECT_EQ(OpacityAfter(200), 1.0f);
}

TEST_F(GmBundleTest, ABundleCarriedBeforeTheButtonIsMadeShowsIt) {
  GiveBundle(kGmCmdKitOwn);
  Open();
  EXPECT_TRUE(FrIsEnabled(Button()));
  EXPECT_EQ(OpacityAfter(200), 1.0f);
}

TEST_F(GmBundleTest, APressSendsTheDropOnlyWhileABundleIsCarried) {
  Open();
  Requests();
  FrNotifyParent(Button(), 6, 0, 0);
  EXPECT_EQ(Requests(), std::vector<std::string>{}) << "nothing carried";
  GiveBundle(kGmCmdKitOwn);
  OpacityAfter(200);
  Press(Button());
  EXPECT_EQ(Requests(), std::vector<std::string>{"52()"}) << "a click on the button";
  DropBundle(kGmCmdKitOwn);
}

TEST_F(GmBundleTest, ItsSizeIsTheButtonsHeightAndAtLeastItsWidth) {
  Open();
  const Vec2 button = FrGetPreferredSize(Button(), Vec2{0, 0});
  ASSERT_GT(button.x, 0.0f);
  for (float avail : {button.x / 2, button.x * 3}) {
    const Vec2 size = FrGetPreferredSize(bundle, Vec2{avail, 0});
    EXPECT_EQ(size.x, std::max(avail, button.x)) << avail;
    EXPECT_EQ(size.y, button.y) << avail;
  }
}

}  // namespace
