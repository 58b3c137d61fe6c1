// The page control through the frame test kit: pages and their tab buttons,
// the look a skin answers, tab clicks and page notifications, the tab row's
// narrowing and wrapping, and the preferred size.
#include "Engine/Controls/CtlPageInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <map>
#include <vector>

namespace {

// A skin above the page control answers the look; skins it names are pushed
// on tabs (answering their widths) and pages.
struct Look {
  // The fields in order are the page skin, the tab skin, where the first tab starts, the gap
  // between tabs, the space between tabs and page, the row height and the least tab width. These
  // defaults push no skins and give a row 20 high with gaps of 1.
  CtlPageLook shown = {nullptr, nullptr, 0, 1, 0, 20, 0};
  CtlPageLook hidden = {nullptr, nullptr, 0, 1, 0, 20, 0};
  std::map<int32_t, float> tabWidths;  // by tab child id
};
// The skin procedures are plain functions, so they reach the fixture's look through this pointer.
// They use it without a null test, so it has to be set before a skinned frame is made and stay set
// until the frames are gone.
Look* s_look = nullptr;

uint32_t ControlSkin(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Message 78 asks for the look: a nonzero p1 selects the one for a hidden tab row, and the
  // answer is written through p2. The skin sits above the control and does not pass this message
  // on.
  if (msg->message == 78) {
    *reinterpret_cast<CtlPageLook*>(p2) = p1 ? s_look->hidden : s_look->shown;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
// The number does nothing in the body; it gives each instantiation its own function, so
// FrHasHandler can tell which look pushed the skin.
template <int N>
uint32_t TabSkin(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    const auto it = s_look->tabWidths.find(FrGetChildId(msg->frameId));
    if (it != s_look->tabWidths.end()) *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {it->second, 20};
    return 0;
  }
  if (msg->message == FR_MSG_MARGINS) {
    auto* m = reinterpret_cast<float*>(p2);
    m[0] = m[1] = m[2] = m[3] = 0;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
template <int N>
uint32_t PageSkin(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return FrCallNextProc(msg, p1, p2);
}

struct Relayed {
  uint32_t code;
  int32_t page;
  uint32_t pageCode;
  uintptr_t value;
  bool operator==(const Relayed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Relayed& r) {
  return os << "{" << r.code << ", " << r.page << ", " << r.pageCode << ", " << r.value << "}";
}
using Notes = std::vector<Relayed>;

// A frame's rectangle in its parent.
struct Box {
  float x0, y0, x1, y1;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& r) {
  return os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}

class CtlPageTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    s_look = &look;
    parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
    // The parent keeps the control's notifications with the records they point
    // at; pages answer their preferred sizes.
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Code 6 carries the page id in p1 itself, code 7 a pointer to a record. Its fields are
      // copied here, so the notes stay valid after the call.
      if (rec->code == 6) notes.push_back({6, int32_t(rec->p1), 0, 0});
      if (rec->code == 7) {
        const auto* r = reinterpret_cast<const CtlPageNotifyRec*>(rec->p1);
        notes.push_back({7, r->pageId, r->code, r->value});
      }
      return 0u;
    });
    // Add stores a page's size after creating the page. The map's operator[] answers {0, 0} for a
    // query that comes before that.
    Script(1, FR_MSG_PREFERRED_SIZE, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = pageSizes[msg->frameId];
      return 0u;
    });
  }
  void TearDown() override {
    CtlKit::TearDown();
    s_look = nullptr;
  }
  FrId Make(uint32_t style, Vec2 size = {400, 300}) {
    FrId control = FrCreate(parent, style, 1, CtlPageProc, 0, nullptr);
    FrAddHandler(control, ControlSkin, 0);
    FrSetRect(control, {10, 10}, size);
    return control;
  }
  FrId Add(FrId control, int32_t id, Vec2 preferred = {0, 0}) {
    FrId page = CtlPageAddPage(control, nullptr, {0, id, Proc(1), 0});
    pageSizes[page] = preferred;
    return page;
  }
  // A tab's child id is the complement of its page id: page 0 has tab -1 and page 3 has tab -4.
  // Page ids are not negative, so the two kinds of children cannot collide.
  static FrId Tab(FrId control, int32_t id) { return FrGetChild(control, ~id); }
  static Box Rect(FrId frame) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }

  FrId parent = 0;
  Look look;
  Notes notes;
  std::map<FrId, Vec2> pageSizes;
};


TEST_F(CtlPageTest, TheFirstPageShowsAtOnceAndTabClicksChangePages) {
  FrId control = Make(0);
  FrId three = Add(control, 3);
  EXPECT_TRUE(FrIsVisible(three));
  EXPECT_EQ(CtlGetMsg72(Tab(control, 3)), 1u) << "its tab checked";
  EXPECT_EQ(CtlGetMsg73(control), 3u);
  FrId five = Add(control, 5);
  EXPECT_FALSE(FrIsVisible(five));
  EXPECT_EQ(CtlPageGetPage(control, 5), five);
  EXPECT_EQ(CtlPageGetPage(control, 4), 0u);
  EXPECT_EQ(CtlPageTabToPage(control, ~5), 5);
  Frame();
  // Showing the first page tells no one; the pages' own creation reaches the parent as 7.
  EXPECT_EQ(notes, (Notes{{7, 3, FR_NOTIFY_CREATED, 0}, {7, 5, FR_NOTIFY_CREATED, 0}}));

  notes.clear();
  CtlSendMsg70(Tab(control, 3));  // a click on the current tab
  EXPECT_EQ(notes, Notes{});
  CtlSendMsg70(Tab(control, 5));
  EXPECT_EQ(notes, (Notes{{6, 5, 0, 0}}));
  EXPECT_TRUE(FrIsVisible(five));
  EXPECT_FALSE(FrIsVisible(three));
  EXPECT_EQ(CtlGetMsg72(Tab(control, 5)), 1u);
  EXPECT_EQ(CtlGetMsg72(Tab(control, 3)), 0u);
  EXPECT_EQ(CtlGetMsg73(control), 5u);

  // Message 77 shows a page without notification; a page's notification reaches the parent as 7.
  notes.clear();
  CtlSendMsg77(control, 3);
  EXPECT_TRUE(FrIsVisible(three));
  // Page 5 is hidden by now and its notification is still relayed. The single expected note also
  // shows that message 77 sent no code 6.
  FrNotifyParent(five, 9, 42, 0);
  EXPECT_EQ(notes, (Notes{{7, 5, 9, 42}}));

  CtlSendMsg71(control, 5);
  EXPECT_FALSE(CtlPageIsTabEnabled(control, 5));
  // To the page control, message 72 enables a tab; read from a tab button, the same number answers
  // whether it is checked.
  CtlSendMsg(control, 72, 5);
  EXPECT_TRUE(CtlPageIsTabEnabled(control, 5));
  CtlSendMsg71(control, 8);  // no such tab: nothing
}

TEST_F(CtlPageTest, ASingleHiddenTabTakesNoRowAndTheSecondPageBringsTheRowWithItsSkins) {
  look.hidden.tabProc = TabSkin<1>;
  look.hidden.pageProc = PageSkin<1>;
  look.shown.tabProc = TabSkin<2>;
  look.shown.pageProc = PageSkin<2>;
  FrId control = Make(0x2000);
  FrId first = Add(control, 0);
  Frame();
  EXPECT_FALSE(FrIsVisible(Tab(control, 0)));
  EXPECT_EQ(Rect(first), (Box{0, 0, 400, 300})) << "the full height";
  EXPECT_TRUE(FrHasHandler(Tab(control, 0), TabSkin<1>));
  EXPECT_TRUE(FrHasHandler(first, PageSkin<1>));

  FrId second = Add(control, 1);
  Frame();
  for (int32_t id : {0, 1}) EXPECT_TRUE(FrIsVisible(Tab(control, id))) << id;
  for (FrId f : {Tab(control, 0), Tab(control, 1)}) {
    EXPECT_TRUE(FrHasHandler(f, TabSkin<2>));
    EXPECT_FALSE(FrHasHandler(f, TabSkin<1>));
  }
  for (FrId f : {first, second}) {
    EXPECT_TRUE(FrHasHandler(f, PageSkin<2>));
    EXPECT_FALSE(FrHasHandler(f, PageSkin<1>));
  }
  EXPECT_EQ(Rect(first), (Box{0, 0, 400, 280}));
  EXPECT_EQ(Rect(second), (Box{0, 0, 400, 280}));
}

TEST_F(CtlPageTest, WideTabsNarrowFirstOrWrapIntoRows) {
  // Tabs that are too wide are cut to an even share of the row: 200 / 4 = 50, so 100 and 80 become
  // 50 while the two 40s stay. Gaps are not part of the share, so four tabs of 50 end at 203. When
  // wrapping, 100 + 1 + 80 ends at 181; the next 40 would reach 222, so it starts the row from 260
  // to 280. Y grows upward, so the later row has the lower values.
  struct Case {
    const char* what;
    std::vector<float> widths;
    float width;
    uint32_t style;
    CtlPageLook look;
    std::vector<Box> tabs;
    float pageHeight;
  } cases[] = {
      {"the widest narrowed to an even share",
       {100, 80, 40, 40},
       200,
       0,
       {nullptr, TabSkin<1>, 0, 1, 0, 20, 0},
       {{0, 280, 50, 300}, {51, 280, 101, 300}, {102, 280, 142, 300}, {143, 280, 183, 300}},
       280},
      {"equal tabs too wide: an even share, no endless search",
       {60, 60, 60, 60},
       200,
       0,
       {nullptr, TabSkin<1>, 0, 1, 0, 20, 0},
       {{0, 280, 50, 300}, {51, 280, 101, 300}, {102, 280, 152, 300}, {153, 280, 203, 300}},
       280},
      {"tabs that fit keep their widths, at least the least width, from x",
       {30, 60},
       200,
       0,
       {nullptr, TabSkin<1>, 10, 2, 5, 25, 40},
       {{10, 275, 50, 300}, {52, 275, 112, 300}},
       270},
      {"wrapping starts a row one row height lower",
       {100, 80, 40, 40},
       200,
       0x20000,
       {nullptr, TabSkin<1>, 0, 1, 0, 20, 0},
       {{0, 280, 100, 300}, {101, 280, 181, 300}, {0, 260, 40, 280}, {41, 260, 81, 280}},
       260},
      {"a tab wider than the row stays on the first row",
       {250, 40},
       200,
       0x20000,
       {nullptr, TabSkin<1>, 0, 1, 0, 20, 0},
       {{0, 280, 250, 300}, {0, 260, 40, 280}},
       260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    look.shown = c.look;
    FrId control = Make(c.style, {c.width, 300});
    std::vector<FrId> pages;
    for (int32_t i = 0; i < int32_t(c.widths.size()); ++i) {
      // The width is entered before the tab exists, under its id ~i. Entries left from a longer
      // earlier case belong to no tab of this one.
      look.tabWidths[~i] = c.widths[size_t(i)];
      pages.push_back(Add(control, i, {150, 100}));
    }
    Frame();
    for (int32_t i = 0; i < int32_t(c.widths.size()); ++i) EXPECT_EQ(Rect(Tab(control, i)), c.tabs[size_t(i)]) << i;
    for (FrId page : pages) EXPECT_EQ(Rect(page), (Box{0, 0, c.width, c.pageHeight}));
    // The preferred height: the tallest page and every row of tabs.
    const float rows = (300 - c.pageHeight - c.look.space) / c.look.rowHeight;
    // With wrapping, (300 - 260) / 20 gives 2 rows and 100 + 40 = 140. The third case has one row
    // of 25 and so 125, without the space of 5.
    EXPECT_EQ(FrGetPreferredSize(control, {0, 0}).y, 100 + rows * c.look.rowHeight);
    FrDestroy(control);
  }
}

// Page 0 is current because it was added first. Style 0x8000 takes the current page's height,
// 0x10000 its width and 0x18000 both; otherwise the width and height are the largest among the
// pages. The 20 is the tab row.
TEST_F(CtlPageTest, PreferredSizeIsTheLargestPageOrTheCurrentOne) {
  struct Case {
    uint32_t style;
    Vec2 want;
  } cases[] = {
      {0, {300, 150 + 20}},
      {0x8000, {300, 60 + 20}},
      {0x10000, {120, 150 + 20}},
      {0x18000, {120, 60 + 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FrId control = Make(c.style);
    Add(control, 0, {120, 60});
    Add(control, 1, {300, 150});
    Vec2 got = FrGetPreferredSize(control, {0, 0});
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    FrDestroy(control);
  }
  FrId hidden = Make(0x2000);
  Add(hidden, 0, {120, 60});
  EXPECT_EQ(FrGetPreferredSize(hidden, {0, 0}).y, 60) << "no tab row";
}

TEST_F(CtlPageTest, MisuseIsFatal) {
  FrId control = Make(0);
  Add(control, 2);
  uint32_t word = 0;
  EXPECT_XQ_ASSERT(CtlPageTabToPage(control, 2), "tab child id");
  EXPECT_XQ_ASSERT(CtlPageIsTabEnabled(control, 7), "no tab");
  // The result pointer is null in each call. Message 75 takes a tab id, so it gets -3, which is
  // ~2; the others get 2, so the missing result is what fails.
  for (uint32_t msg : {73u, 74u, 75u, 76u}) {
    SCOPED_TRACE(msg);
    EXPECT_XQ_ASSERT(FrSendMsg(control, msg, msg == 75 ? uintptr_t(intptr_t(-3)) : 2, 0), "null result");
  }
  // A valid result address is passed here, which leaves the negative page id as the fault.
  for (uint32_t msg : {71u, 72u, 74u, 76u, 77u}) {
    SCOPED_TRACE(msg);
    EXPECT_XQ_ASSERT(FrSendMsg(control, msg, uintptr_t(intptr_t(-1)), uintptr_t(&word)), "negative page id");
  }
  EXPECT_XQ_ASSERT(CtlPageAddPage(control, nullptr, {0, -1, Proc(1), 0}), "negative page id");
}

}  // namespace
