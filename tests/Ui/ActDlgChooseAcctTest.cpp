// The game-account choice: the portal's names sorted into rows, the OK
// button's state, the choice reported once, cancel, the link; the rows'
// layout shared with the tournament rows.
#include "Ui/ActDlgChooseAcctApi.h"

#include "Base/rtl/UrlApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitPortal.h"
#include "support/worldstate/WsEventRecorder.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

class ActDlgChooseAcctTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
  }
  void TearDown() override {
    portal.reset();
    UiKit::TearDown();
  }
  // The portal stand-in signed in to an account owning `names`, and the dialog over it.
  FrId Open(const std::vector<std::u16string>& names) {
    portal.reset();
    portal = std::make_unique<UiKitPortalScope>(names);
    EXPECT_TRUE(portal->loaded);
    const FrId dlg = FrCreate(host, 0, 15, ActDlgChooseAcctProc, 0, u"ChooseAccount");
    FrSetRect(dlg, {100, 100}, {400, 300});
    Frame(16);
    return dlg;
  }
  static FrId List(FrId dlg) { return CtlViewGetContent(FrGetChild(dlg, 1)); }
  static FrId Ok(FrId dlg) { return FrGetChild(dlg, 3); }
  // The rows' texts from the top.
  static std::vector<std::u16string> Rows(FrId dlg) {
    std::vector<std::u16string> out;
    for (FrId row : UiKitChildren(List(dlg))) out.push_back(UiKitControlText(FrGetChild(row, 1)));
    return out;
  }
  static FrId Row(FrId dlg, size_t index) { return UiKitChildren(List(dlg)).at(index); }
  // A click on the row, or a double click: a second press the system marks as one.
  void Press(FrId row, bool twice) {
    MouseClick(row);
    if (!twice) return;
    Vec2 size{};
    FrGetGeometry(row, nullptr, &size, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(row, {size.x / 2, size.y / 2}, 0);
    MouseAt(EVT_MOUSE_DOWN, centre.x, centre.y, 1, OS_INPUT_DOUBLE_CLICK);
    MouseAt(EVT_MOUSE_UP, centre.x, centre.y, 0);
    Frame();
  }
  // The dialog's own notifications to the host.
  std::vector<uint32_t> DialogCodes() const {
    std::vector<uint32_t> codes;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 15 && n.code >= 6) codes.push_back(n.code);
    return codes;
  }
  // The names the host was told were chosen, and how often it heard cancel.
  std::vector<std::u16string> Chosen() const {
    std::vector<std::u16string> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 15 && n.code == ACT_CHOOSE_ACCT_CHOSEN)
        out.emplace_back(reinterpret_cast<const char16_t*>(n.p1));
    return out;
  }
  std::unique_ptr<UiKitPortalScope> portal;
};

TEST_F(ActDlgChooseAcctTest, NamesAreSortedAndEqualPrefixesKeepThePortalOrder) {
  const struct {
    std::vector<std::u16string> reported, shown;
  } cases[] = {
      {{u"delta", u"Alpha", u"beta"}, {u"Alpha", u"beta", u"delta"}},
      // Equal over the shorter length: no order of their own, the portal's stays.
      {{u"kestrel2", u"kestrel", u"aster"}, {u"aster", u"kestrel2", u"kestrel"}},
      {{u"kestrel", u"kestrel2", u"aster"}, {u"aster", u"kestrel", u"kestrel2"}},
  };
  for (const auto& c : cases) {
    const FrId dlg = Open(c.reported);
    EXPECT_EQ(Rows(dlg), c.shown);
    int32_t selected = -1;
    ASSERT_TRUE(CtlFrameListGetSelection(List(dlg), &selected));
    EXPECT_EQ(CtlFrameListGetItem(List(dlg), selected), Row(dlg, 0));
    EXPECT_TRUE(FrIsEnabled(Ok(dlg)));
    FrDestroy(dlg);
  }
}

TEST_F(ActDlgChooseAcctTest, AnEmptyListLeavesOnlyCancel) {
  const FrId dlg = Open({});
  EXPECT_TRUE(Rows(dlg).empty());
  EXPECT_FALSE(FrIsEnabled(Ok(dlg)));
  Click(Ok(dlg));
  EXPECT_TRUE(Chosen().empty());
  EXPECT_EQ(Click(FrGetChild(dlg, 2)), 1u);
  EXPECT_EQ(DialogCodes(), (std::vector<uint32_t>{ACT_CHOOSE_ACCT_CANCELLED}));
}

TEST_F(ActDlgChooseAcctTest, OkChoosesOnceAndStaysDisabled) {
  const FrId dlg = Open({u"delta", u"Alpha", u"beta"});
  Press(Row(dlg, 2), false);
  ASSERT_EQ(Click(Ok(dlg)), 1u);
  EXPECT_EQ(Chosen(), (std::vector<std::u16string>{u"delta"}));
  EXPECT_FALSE(FrIsEnabled(Ok(dlg)));
  // Another row does not enable it again; a double click does not choose again.
  Press(Row(dlg, 0), false);
  EXPECT_FALSE(FrIsEnabled(Ok(dlg)));
  Press(Row(dlg, 1), true);
  CtlSendMsg70(Ok(dlg));
  EXPECT_EQ(Chosen(), (std::vector<std::u16string>{u"delta"}));
}

TEST_F(ActDlgChooseAcctTest, ADoubleClickOnARowPressesOk) {
  const FrId dlg = Open({u"delta", u"Alpha", u"beta"});
  Press(Row(dlg, 1), true);
  EXPECT_EQ(Chosen(), (std::vector<std::u16string>{u"beta"}));
}

// The explanation's link 1 opens the help page (web page 10); another link nothing.
TEST_F(ActDlgChooseAcctTest, TheLinkOpensWebPageTen) {
  const FrId dlg = Open({u"Alpha"});
  const size_t before = Events().Of<GameEvtUiTextMsg>().size();
  FrNotifyParent(FrGetChild(dlg, 0), 7, 1, 0);
  FrNotifyParent(FrGetChild(dlg, 0), 7, 2, 0);
  const auto opened = Events().Of<GameEvtUiTextMsg>();
  ASSERT_EQ(opened.size(), before + 1);
  const GameEvtUiTextMsgRec* rec = opened.back()->RecordAs<GameEvtUiTextMsg>();
  char address[256] = {};
  UrlFormatPage(10, sizeof address, address);
  ASSERT_TRUE(address[0]);
  EXPECT_EQ(std::string(rec->text, rec->size ? rec->size - 1 : 0), std::string(address));
  EXPECT_TRUE(FrExists(dlg));
  EXPECT_TRUE(DialogCodes().empty());
}

// Row texts: (240, 240, 240) and, on the selected row, (184, 234, 255), the
// bytes in memory order (blue, green, red). The colours the texts are given
// (message 74) are caught by a handler pushed on each.
uint32_t ChooseAcctTestColour(uint32_t b, uint32_t g, uint32_t r) { return 0xFF000000u | r << 16 | g << 8 | b; }
std::vector<std::pair<FrId, uint32_t>> g_chooseAcctTestColours;
uint32_t ChooseAcctTestColourSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 74) g_chooseAcctTestColours.emplace_back(msg->frameId, uint32_t(p1));
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(ActDlgChooseAcctTest, RowTextColoursFollowTheSelection) {
  const uint32_t plain = ChooseAcctTestColour(240, 240, 240), chosen = ChooseAcctTestColour(184, 234, 255);
  const FrId dlg = Open({u"delta", u"Alpha", u"beta"});
  FrId texts[3];
  for (size_t i = 0; i < 3; ++i) FrAddHandler(texts[i] = FrGetChild(Row(dlg, i), 1), ChooseAcctTestColourSpy, 0);
  const struct {
    size_t press;
    std::vector<std::pair<FrId, uint32_t>> given;
  } steps[] = {{2, {{texts[0], plain}, {texts[2], chosen}}}, {1, {{texts[2], plain}, {texts[1], chosen}}}};
  for (const auto& step : steps) {
    g_chooseAcctTestColours.clear();
    Press(Row(dlg, step.press), false);
    EXPECT_EQ(g_chooseAcctTestColours, step.given) << step.press;
  }
}

// A bare row of the tournament kind: a highlight, a text and, when asked, a
// badge of fixed width at the right.
uint32_t ChooseAcctTestBadgeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {20, 10};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(ActDlgChooseAcctTest, RowLayoutPlacesHighlightTextAndBadge) {
  using R = std::array<float, 4>;
  const struct {
    R rect;
    bool badge;
    R highlight, text, extra;
  } cases[] = {
      {{0, 0, 200, 32}, false, {0, 2, 200, 30}, {4, 4, 196, 28}, {}},
      {{0, 0, 200, 32}, true, {0, 2, 200, 30}, {4, 4, 174, 28}, {176, 4, 196, 28}},
      {{10, 40, 110, 72}, true, {10, 42, 110, 70}, {14, 44, 84, 68}, {86, 44, 106, 68}},
  };
  auto rectOf = [](FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return R{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  };
  for (const auto& c : cases) {
    const FrId row = FrCreate(host, 0, 40, FrSolidBackgroundProc, 0, u"Row");
    FrSetRect(row, {0, 0}, {300, 100});
    const FrId hl = FrCreate(row, 0, 0, FrSolidBackgroundProc, 0, nullptr);
    const FrId text = FrCreate(row, 0, 1, FrSolidBackgroundProc, 0, nullptr);
    const FrId badge = c.badge ? FrCreate(row, 0, 2, ChooseAcctTestBadgeProc, 0, nullptr) : 0;
    ActDlgChooseAcctRowLayout(row, {c.rect[0], c.rect[1], c.rect[2], c.rect[3]});
    Frame(16);
    EXPECT_EQ(rectOf(hl), c.highlight);
    EXPECT_EQ(rectOf(text), c.text);
    if (badge) EXPECT_EQ(rectOf(badge), c.extra);
    FrDestroy(row);
  }
  Vec2 answer{};
  const FrPreferredSizeRec rec = {317, 900, &answer};
  ActDlgChooseAcctRowSize(&rec);
  EXPECT_EQ(answer.x, 317.0f);
  EXPECT_EQ(answer.y, 32.0f);
}

TEST_F(ActDlgChooseAcctTest, ARowOfTheDialogTakesThirtyTwoAndLaysOutThroughTheSharedNames) {
  const FrId dlg = Open({u"Alpha", u"beta"});
  const FrId row = Row(dlg, 0);
  EXPECT_EQ(FrGetPreferredSize(row, {250, 0}).y, 32.0f);
  EXPECT_EQ(FrGetPreferredSize(row, {250, 0}).x, 250.0f);
}

}  // namespace
