// The account-management wizard under a recording parent: its first state,
// its pages by state, the menu and the way to the website.
#include "Ui/ActEditApi.h"

#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiArtDrawApi.h"
#include "support/content/ContentUi.h"
#include "support/ui/ActEditKit.h"
#include "support/ui/UiTextLines.h"

#include <algorithm>


namespace {

class ActEditTest : public ActEditKit {};

std::u16string ActEditTestText(uint32_t id) { return TextFromId(id); }

// The first state by creation style and account type, with the next link the
// content-only start keeps for its account type; every first page can be
// left by its cancel button.
TEST_F(ActEditTest, FirstState) {
  struct Case {
    uint32_t style, type;
    int32_t state, next;
  };
  const Case cases[] = {
      {ACT_EDIT_STYLE_RESET, 4, 13, -1},    {ACT_EDIT_STYLE_RESET | ACT_EDIT_STYLE_CONTENT, 9, 13, -1},
      {0, 4, 19, -1},                       {0, 13, 19, -1},
      {0, 8, 21, -1},                       {0, 9, 18, -1},
      {0, 10, 16, -1},                      {0, 12, 16, -1},
      {0, 3, 15, -1},                       {0, 0, 15, -1},
      {ACT_EDIT_STYLE_CONTENT, 4, 23, 6},   {ACT_EDIT_STYLE_CONTENT, 13, 23, 6},
      {ACT_EDIT_STYLE_CONTENT, 9, 23, 7},   {ACT_EDIT_STYLE_CONTENT, 10, 23, 4},
      {ACT_EDIT_STYLE_CONTENT, 12, 23, 4},  {ACT_EDIT_STYLE_CONTENT, 3, 23, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " type " << c.type);
    const ActEditStart start = ActEditFirstState(c.style, c.type);
    EXPECT_EQ(start.state, c.state);
    EXPECT_EQ(start.next, c.next);
    SignIn(c.type);
    Open(c.style);
    EXPECT_EQ(Title(), std::u16string(TextFromId(ActEditTitle(c.state))));
    UiKitNotes().clear();
    Press(ACT_EDIT_CANCEL);
    EXPECT_EQ(HostCodes(), (std::vector<uint32_t>{ACT_EDIT_CLOSED}));
  }
}

// Titles and forms of a few states (the full title row is one table in the code).
TEST_F(ActEditTest, TitlesAndForms) {
  struct Case {
    int32_t state;
    uint32_t title;
    const char16_t* form;
  };
  for (const Case& c : {Case{0, 143, u"ActEdit-Base"}, Case{2, 147, u"ActEdit-Base"},
                        Case{13, 339, u"ActEdit-Base"}, Case{15, 149, u"ActEdit-TypeDefault"},
                        Case{16, 47370, u"ActEdit-Base"}, Case{17, 149, u"ActEdit-TypeDefault"},
                        Case{18, 151, u"ActEdit-TypeOrdoCoin"}, Case{19, 150, u"ActEdit-TypeOrdoCoin"},
                        Case{20, 152, u"ActEdit-TypeOrdoCoin"}, Case{21, 153, u"ActEdit-TypeVelport"},
                        Case{23, 154, u"ActEdit-Base"}}) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(ActEditTitle(c.state), c.title);
    EXPECT_EQ(std::u16string(ActEditForm(c.state)), c.form);
  }
  EXPECT_EQ(ActEditTitle(-1), 0u);
  EXPECT_EQ(ActEditTitle(24), 0u);
  // The demo content carries every title, else the running wizard's top bar is blank.
  const uint32_t* ids = kContentUiStringIds;
  for (int32_t state = 0; state < ACT_EDIT_STATE_COUNT; ++state)
    EXPECT_NE(std::find(ids, ids + kContentUiStringIdCount, ActEditTitle(state)), ids + kContentUiStringIdCount)
        << "state " << state;
}

// Every state entered from state 16 (so it has a back link): the rows shown,
// the focused page, and the next-link rows disabled while no link is set.
TEST_F(ActEditTest, PagesByState) {
  struct Page {
    int32_t state;
    std::set<int32_t> shown;
  };
  const Page rows[] = {
      {0, {3, 11, 13}},
      {1, {3, 11, 13}},
      {2, {2, 3, 8, 11, 13}},
      {3, {3, 8, 11, 13, 15}},
      {4, {1, 3, 7, 13, 22}},
      {10, {1, 3, 7, 13, 22}},
      {11, {3, 8, 11, 13, 14}},
      {12, {3, 13}},
      {13, {3, 7, 12, 13, 16}},
      {14, {3, 7, 10, 13, 16}},
      {15, {3, 10, 11, 13, 17, 18, 20, 21, 23}},
      {17, {3, 10, 11, 13, 17, 18, 20, 21, 23}},
      {18, {3, 10, 11, 13, 17, 20, 21, 23}},
      {21, {3, 10, 11, 13, 17, 20, 21, 23}},
      {22, {3, 11, 13, 24}},
      {23, {3, 7, 13, 24}},
  };
  // The page with the focus, -2 for no check (state 2 gives it to its
  // connecting dialog).
  const auto focus = [](int32_t state) {
    return state == 3 ? 15 : state == 11 ? 14 : state == 13 || state == 14 ? 16 : -2;
  };
  for (const auto& [state, shown] : rows) {
    SCOPED_TRACE(state);
    SignIn(10);
    Open();
    ASSERT_EQ(Title(), ActEditTestText(47370)) << "state 16";
    ASSERT_EQ(FrSendMsg(wizard, ACT_EDIT_MSG_GO, uintptr_t(state), 0), 1u);
    Frame();
    GcCancelCommands(GC_REQ_LOAD_DETAILS);  // state 2's address request
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(Title(), ActEditTestText(ActEditTitle(state)));
    if (focus(state) != -2) EXPECT_EQ(FocusedRow(), focus(state));
    for (int32_t id : {ACT_EDIT_CHANGE, ACT_EDIT_NEXT, ACT_EDIT_RESET})
      if (shown.count(id) && state != 2) EXPECT_FALSE(FrIsEnabled(Row(id))) << id << " without a next link";
  }
  // Without a back link there is no previous button; the first state is one.
  // Its cancel button shows instead, else nothing would close the wizard.
  SignIn(0);
  Open();
  EXPECT_EQ(Shown(), (std::set<int32_t>{3, 7, 10, 13, 17, 18, 20, 21, 23}));
  for (int32_t id : {1, 2, 14, 15, 16, 17, 24})
    if (Row(id)) EXPECT_TRUE(FrHasHandler(Row(id), UiPanelFrameProc)) << id;
  EXPECT_FALSE(FrHasHandler(Row(ACT_EDIT_BOTTOM_BAR), UiPanelFrameProc));
  EXPECT_EQ(TextSentToDraw(Row(ACT_EDIT_NEXT), 79), u"Text 28");
}

// The menu's choices, and next with a website page as its link: the website
// opens and the state stays.
TEST_F(ActEditTest, MenuChoicesLeadToTheWebsite) {
  struct Case {
    int32_t state, button, next;
  };
  const Case cases[] = {
      {17, ACT_EDIT_TYPE_NAME, 5},     {15, ACT_EDIT_TYPE_NAME, 11},    {16, ACT_EDIT_TYPE_PASSWORD, 4},
      {18, ACT_EDIT_TYPE_PASSWORD, 7}, {19, ACT_EDIT_TYPE_PASSWORD, 6}, {20, ACT_EDIT_TYPE_PASSWORD, 9},
      {21, ACT_EDIT_TYPE_PASSWORD, 3}, {15, ACT_EDIT_TYPE_PASSWORD, 3}, {16, ACT_EDIT_TYPE_ADDRESS, 4},
      {18, ACT_EDIT_TYPE_ADDRESS, 7},  {19, ACT_EDIT_TYPE_ADDRESS, 6},  {20, ACT_EDIT_TYPE_ADDRESS, 8},
      {21, ACT_EDIT_TYPE_ADDRESS, 10}, {15, ACT_EDIT_TYPE_ADDRESS, 2},  {17, ACT_EDIT_TYPE_ADDRESS, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ActEditMenuChoice(c.state, c.button), c.next) << c.state << " " << c.button;
  EXPECT_EQ(ActEditMenuChoice(15, ACT_EDIT_NEXT), -1);

  for (uint32_t type : {0u, 4u, 8u, 9u}) {
    SCOPED_TRACE(type);
    SignIn(type);
    Open();
    const std::u16string title = Title();
    EXPECT_FALSE(FrIsEnabled(Row(ACT_EDIT_NEXT))) << "no choice yet";
    Press(ACT_EDIT_TYPE_ADDRESS);
    ASSERT_TRUE(FrIsEnabled(Row(ACT_EDIT_NEXT)));
    const size_t asked = WebPagesAsked();
    Press(ACT_EDIT_NEXT);
    EXPECT_EQ(WebPagesAsked(), asked + 1);
    EXPECT_EQ(Title(), title) << "the state stays";
    EXPECT_EQ(GcTestQueueLength(), 0u);
  }
}

// The menu's explanation heads the page, every line of it whole above the
// first button, for each account type's menu.
TEST_F(ActEditTest, TheMenusExplanationStandsAboveItsButtons) {
  for (uint32_t type : {0u, 4u, 8u, 9u}) {
    SCOPED_TRACE(type);
    SignIn(type);
    Open();
    ASSERT_TRUE(FrIsVisible(Row(ACT_EDIT_TYPE_TEXT)));
    UiTextLines lines;
    Frame();
    float low = 1e9f;
    for (const UiTextLines::Line& line : lines.Shown())
      if (line.frame == Row(ACT_EDIT_TYPE_TEXT)) low = std::min(low, line.box.y0);
    ASSERT_LT(low, 1e9f) << "the explanation is not drawn";
    for (int32_t button : {ACT_EDIT_TYPE_NAME, ACT_EDIT_TYPE_PASSWORD, ACT_EDIT_TYPE_ADDRESS}) {
      const FrId b = Row(button);
      if (!b || !FrIsVisible(b)) continue;
      Vec2 size{};
      FrGetGeometry(b, nullptr, &size, nullptr, nullptr);
      const Vec2 corner = FrMapPoint(b, {0, 0}, 0);
      EXPECT_LE(corner.y + size.y, low) << "button " << button << " covers the explanation";
    }
  }
}

// Link 1 of the link text opens its page; the previous button goes back.
TEST_F(ActEditTest, LinkTextAndPrevious) {
  SignIn(8);
  Open();
  const size_t asked = WebPagesAsked();
  FrNotifyParent(Row(ACT_EDIT_LINK_TEXT), 7, 2, 0);
  EXPECT_EQ(WebPagesAsked(), asked) << "another link";
  FrNotifyParent(Row(ACT_EDIT_LINK_TEXT), 7, 1, 0);
  EXPECT_EQ(WebPagesAsked(), asked + 1);

  FrSendMsg(wizard, ACT_EDIT_MSG_GO, 22, 0);
  Frame();
  EXPECT_EQ(Title(), ActEditTestText(154));
  Press(ACT_EDIT_PREV);
  EXPECT_EQ(Title(), ActEditTestText(153)) << "back at state 21";
  EXPECT_FALSE(Row(ACT_EDIT_PREV) && FrIsVisible(Row(ACT_EDIT_PREV)));
}

// The web-edit page hosted alone: asks for the state when made and when
// shown again; its text's 6 reports done.
TEST_F(ActEditTest, WebEditPageAsksForTheState) {
  const auto asks = [this] {
    size_t n = 0;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY)) n += code == ACT_EDIT_WEB_ASK;
    return n;
  };
  const FrId page = FrCreate(host, 0, 5, ActEditWebProc, 0, u"Web");
  FrSetRect(page, {0, 0}, {600, 400});
  Frame();
  EXPECT_EQ(asks(), 1u);
  FrShow(page, 0);
  FrShow(page, 1);
  Frame();
  EXPECT_EQ(asks(), 2u);
  EXPECT_EQ(UiKitControlText(FrGetChild(page, 0)), u"Text 97913");
  EXPECT_TRUE(FrTestStyle(FrGetChild(page, 0), 0x24000) == 0x24000);
  UiKitNotes().clear();
  FrNotifyParent(FrGetChild(page, 0), 6, 0, 0);
  EXPECT_EQ(UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY), (std::vector<uint32_t>{ACT_EDIT_WEB_DONE}));
}

}  // namespace
