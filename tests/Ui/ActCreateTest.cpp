// The account-creation wizard under a recording parent: its pages by state
// and the way through them (the road against the loopback server is
// ActCreateLoopbackTest.cpp).
#include "Ui/ActCreateApi.h"

#include "Engine/Text/TextApi.h"
#include "Ui/UiArtDrawApi.h"
#include "support/ui/ActCreateKit.h"

namespace {

class ActCreateTest : public ActCreateKit {};

// Each page: the rows shown, the row with the focus, the next rows enabled,
// the title; the forms are made when first shown.
TEST_F(ActCreateTest, PagesByState) {
  struct Page {
    const char* step;
    std::set<int32_t> shown;
    int32_t focused;
    std::set<int32_t> nextEnabled;
    uint32_t title;
  };
  const Page pages[] = {
      {"start", {1, 7, 9, 11, 14}, -1, {}, 78},   {"chosen", {1, 7, 9, 11, 14}, -1, {11}, 78},
      {"address", {0, 1, 11, 13, 14}, 0, {}, 75}, {"address complete", {0, 1, 11, 13, 14}, 0, {11}, 75},
      {"e-mail", {1, 5, 8, 13, 14}, 5, {}, 76},   {"e-mail complete", {1, 5, 8, 13, 14}, 5, {8}, 76},
  };
  Open();
  EXPECT_EQ(Row(0), 0u) << "the address form waits for its page";
  EXPECT_EQ(Row(5), 0u) << "the e-mail form waits for its page";
  for (const Page& p : pages) {
    SCOPED_TRACE(p.step);
    const std::string step = p.step;
    if (step == "chosen") Choose();
    if (step == "address") Press(11);
    if (step == "address complete") FillAddress();
    if (step == "e-mail") Press(11);
    if (step == "e-mail complete") FillEmail();
    EXPECT_EQ(Shown(), p.shown);
    EXPECT_EQ(FocusedRow(), p.focused);
    std::set<int32_t> next;
    for (int32_t id : {8, 11})
      if (Row(id) && FrIsVisible(Row(id)) && FrIsEnabled(Row(id))) next.insert(id);
    EXPECT_EQ(next, p.nextEnabled);
    EXPECT_EQ(Title(), std::u16string(TextFromId(p.title)));
    const std::string shown = "Text " + std::to_string(p.title);
    EXPECT_EQ(UiKitControlText(Row(14)), std::u16string(shown.begin(), shown.end()));
  }
  // The buttons: Escape for going back, Enter for going on.
  for (int32_t id : {7, 13}) EXPECT_EQ(FrTestStyle(Row(id), 0x6000), 0x2000u) << id;
  for (int32_t id : {8, 11}) EXPECT_EQ(FrTestStyle(Row(id), 0x6000), 0x4000u) << id;
  EXPECT_EQ(TextSentToDraw(Row(8), 79), u"Text 447");
  EXPECT_EQ(TextSentToDraw(Row(13), 79), u"Text 27");
  for (int32_t page : {0, 5, 9}) EXPECT_TRUE(FrHasHandler(Row(page), UiPanelFrameProc)) << page;
  EXPECT_FALSE(FrHasHandler(Row(1), UiPanelFrameProc));
}

// Next stays disabled until the page is complete, and goes off again when a
// field is emptied; previous and next move between the pages and keep what
// was typed.
TEST_F(ActCreateTest, TheWayThroughThePages) {
  Open();
  EXPECT_FALSE(FrIsEnabled(Row(11))) << "no next state before the choice";
  Choose();
  Press(11);
  EXPECT_FALSE(FrIsEnabled(Row(11)));
  Type(Field(0, ACT_CR_ADDR_FIRST), u"Ada");
  EXPECT_FALSE(FrIsEnabled(Row(11)));
  FillAddress();
  EXPECT_TRUE(FrIsEnabled(Row(11)));
  Erase(Field(0, ACT_CR_ADDR_CITY), 7);
  EXPECT_FALSE(FrIsEnabled(Row(11))) << "the city emptied";
  Type(Field(0, ACT_CR_ADDR_CITY), u"Port");
  ASSERT_TRUE(FrIsEnabled(Row(11)));
  Press(11);
  EXPECT_TRUE(FrIsVisible(Row(5)));
  Press(13);
  EXPECT_TRUE(FrIsVisible(Row(0)));
  EXPECT_FALSE(FrIsVisible(Row(5)));
  EXPECT_TRUE(FrIsEnabled(Row(11))) << "the address is still complete";
  Press(11);
  EXPECT_TRUE(FrIsVisible(Row(5)));
  EXPECT_FALSE(FrIsEnabled(Row(8)));
  FillEmail();
  EXPECT_TRUE(FrIsEnabled(Row(8)));
  Erase(Field(5, ACT_CR_PASSWORD_AGAIN), 1);
  EXPECT_FALSE(FrIsEnabled(Row(8)));
  Press(13);
  Press(13);
  EXPECT_TRUE(FrIsVisible(Row(9))) << "back at the start page";
  EXPECT_TRUE(HostCodes().empty());
}

}  // namespace
