// The sign-in sequence's account dialogs drawn into pixels in the content
// set's colour-coded art: the game-account choice with its second row
// selected; the login dialog beside the news view; the whole login screen in
// words.
#include "Engine/Controls/CtlApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/ActMotdApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiGoldenKit.h"
#include "support/ui/UiKitLoginHooks.h"
#include "support/ui/UiKitPortal.h"
#include "support/ui/UiTextLines.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class ActAccountGoldenTest : public UiGoldenKit {
 protected:
  FrId Dialog(FrProc proc, uintptr_t datum, Vec2 size) {
    const FrId dlg = FrCreate(host, 0, 12, proc, datum, u"Account");
    FrSetRect(dlg, {16, 16}, size);
    Frame();
    return dlg;
  }
};

TEST_F(ActAccountGoldenTest, ChoiceWithTheSecondRowSelected) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  const UiKitPortalScope portal({u"delta", u"Alpha", u"beta"});
  ASSERT_TRUE(portal.loaded);
  const FrId dlg = Dialog(ActDlgChooseAcctProc, 0, {400, 300});
  const FrId list = CtlViewGetContent(FrGetChild(dlg, 1));
  MouseClick(CtlFrameListGetItem(list, 1));
  for (int i = 0; i < 3; ++i) Frame();
  ExpectCorner("tests/Ui/data/ActChooseAccount.png", 432, 332);
}

int32_t AccountGoldenRegion(int32_t* region) {
  *region = 0;
  return 0;
}

// The login frame placed so that the dialog's top right corner and the news
// view's title and first rows lie inside the corner the picture takes.
TEST_F(ActAccountGoldenTest, LoginDialogBesideTheNews) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  UseUiForms();
  const PrDefaultsScope prefs;
  const UiKitLoginHooksScope hooks;
  ActMotdSetRegionSource(AccountGoldenRegion);
  const FrId frame = FrCreate(host, 0, 0, ActFrLoginProc, 0, u"Login");
  // The dialog's right edge at 392 of the frame, the news view's left one at
  // 410; the corner holds the frame's top: the news' title and first rows.
  FrSetRect(frame, {-328, -356}, {800, 484});
  for (int i = 0; i < 30; ++i) Frame();  // the news view's fade in
  const FrId news = FrGetChild(frame, 4);
  EXPECT_EQ(UiKitOpacityTarget(news), 1.0f);
  EXPECT_FALSE(UiKitChildren(CtlViewGetContent(FrGetChild(news, 1))).empty()) << "the news rows";
  ExpectCorner("tests/Ui/data/ActLoginNews.png", 128, 128);
  ActMotdSetRegionSource(nullptr);
}

// The login screen as make run shows it on a screen of 1024 x 768, in the
// start-up's fonts and the set's words: every line whole, the dialog and
// the news apart, the news' title clear of its rows.
TEST_F(ActAccountGoldenTest, LoginScreenInWordsAtFullSize) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiFonts();
  UseUiWords();
  UseUiForms();
  const PrDefaultsScope prefs;
  const UiKitLoginHooksScope hooks;
  ActMotdSetRegionSource(AccountGoldenRegion);
  const FrId frame = FrCreate(host, 0, 0, ActFrLoginProc, 0, u"Login");
  FrSetRect(frame, {0, 0}, {1024, 768});
  for (int i = 0; i < 30; ++i) Frame();  // the news view's fade in
  ExpectCorner("tests/Ui/data/ActLoginScreen.png", 1024, 768);
  const UiTextLines lines;
  Frame();
  EXPECT_GT(lines.Shown().size(), 15u);
  EXPECT_EQ(lines.Overlaps(), std::vector<std::string>{});
  EXPECT_EQ(lines.Unfitted(), std::vector<std::string>{});
  // The login dialog's controls lie inside its margins: the login button and
  // the fields end as far in from its right edge as they start from its left.
  const FrId login = FrGetChild(frame, 11);
  ASSERT_NE(login, 0u);
  for (const FrId child : UiKitChildren(login)) {
    if (!FrIsEffectivelyVisible(child)) continue;
    Vec2 pos, size, room;
    FrGetGeometry(child, &pos, &size, &room, nullptr);
    SCOPED_TRACE(FrGetChildId(child));
    EXPECT_GE(pos.x, 0);
    EXPECT_LE(pos.x + size.x, room.x);
    EXPECT_GE(pos.y, 0);
    EXPECT_LE(pos.y + size.y, room.y);
  }
  ActMotdSetRegionSource(nullptr);
}

}  // namespace
