// The character action button through the input driver: the pop-up's
// entries by the mask, the press that opens and closes it, the drag over it
// with its threshold, the release and the click that choose, the entries'
// looks, and the name's length.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The parent's notifications 9 as their actions.
std::vector<uint32_t>& GmCharActionTestChosen() {
  // The list outlives each test, so the fixture clears it in both SetUp and TearDown.
  static std::vector<uint32_t> chosen;
  return chosen;
}
// Installed as a handler on the host frame. It records the chosen action and still passes the
// message on with FrCallNextProc, so the host's own handling runs as usual.
uint32_t GmCharActionTestParent(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 46 && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->code == GM_CHAR_ACTION_NOTIFY_CHOSEN) GmCharActionTestChosen().push_back(uint32_t(n->p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmCharActionTestHost : public UiCtlInstance {};

// Each test calls Make first and then opens the menu by input. The menu is a child of the button
// and exists only while open, so Menu() doubles as the check for open or closed.
class GmCharActionTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    GmCharActionTestChosen().clear();
    parent_ = view().Open(90, UiCtlInstanceProc<GmCharActionTestHost>);
    FrAddHandler(parent_, GmCharActionTestParent, 0);
    FrSetRect(parent_, {300, 300}, {300, 200});
  }
  void TearDown() override {
    FrDestroy(parent_);
    GmCharActionTestChosen().clear();
    GmUiKit::TearDown();
  }
  // Bit n of the mask stands for the entry with id n. The record is a local, so its address is
  // good only during FrCreate and must not be read through later.
  FrId Make(uint32_t mask, const wchar* name = u"Ann") {
    const GmCharActionRec rec{mask, name};
    button = FrCreate(parent_, 0, 0, GmCharActionProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSetRect(button, {20, 150}, {40, 28});
    Frame();
    return button;
  }
  FrId Menu() const { return FrGetChild(button, GM_CHAR_ACTION_MENU); }
  // Walks the menu's children, first and then next, so the ids come in the order of the menu's
  // children, not sorted here.
  std::vector<int32_t> Entries() const {
    std::vector<int32_t> ids;
    for (FrId c = FrGetRelative(Menu(), 1, 0); c; c = FrGetRelative(Menu(), 5, c)) ids.push_back(FrGetChildId(c));
    return ids;
  }
  // The middle of a frame's outer rectangle in root coordinates.
  static Vec2 Middle(FrId f) {
    Vec2 pos{}, size{};
    // The position is relative to the frame's parent, which is why the mapping to root coordinates
    // starts from the parent and not from the frame itself.
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return FrMapPoint(FrGetParent(f), {pos.x + size.x / 2, pos.y + size.y / 2}, 0);
  }
  // An entry's text belongs to its child 0, which fills the array on message 70. GmTextSpy turns
  // the coded text into a string number and its arguments.
  static std::string Label(FrId entry) {
    Array<wchar> a(32);
    FrSendMsg(FrGetChild(entry, 0), 70, 0, reinterpret_cast<uintptr_t>(&a));
    return a.IsEmpty() ? "" : GmTextSpy(a.Data());
  }
  static uint32_t Colour(FrId entry) {
    uint32_t colour = 0;
    FrSendMsg(FrGetChild(entry, 0), 71, 0, reinterpret_cast<uintptr_t>(&colour));
    return colour;
  }
  // The entries lit, by their label colour.
  std::vector<int32_t> Lit() const {
    std::vector<int32_t> ids;
    for (int32_t id : Entries())
      if (Colour(CtlFrameListGetItem(Menu(), id)) == 0xFFFFEAB8u) ids.push_back(id);
    return ids;
  }
  // Looks up by id, not by position: with mask 0x24 Entry(5) is the second entry.
  FrId Entry(int32_t id) const { return CtlFrameListGetItem(Menu(), id); }
  void Click(Vec2 at) {
    input().Click(FrButtonLeft, at);
    Frame();
  }

  FrId button = 0;

 private:
  FrId parent_ = 0;
};

using Ids = std::vector<int32_t>;
using Actions = std::vector<uint32_t>;

TEST_F(GmCharActionTest, TheMaskChoosesTheEntriesInOrderWithTheirLabels) {
  // 0x24 is 100100 in binary, so bits 2 and 5 are set.
  Make(0x24);
  Click(Middle(button));
  ASSERT_TRUE(Menu());
  EXPECT_EQ(Entries(), (Ids{2, 5}));
  EXPECT_EQ(Label(Entry(2)), "440{7:\"Ann\"}");
  EXPECT_EQ(Label(Entry(5)), "445{7:\"Ann\"}");
  // The menu lies just outside the button's y = 0 edge at its preferred size.
  Vec2 pos{}, size{};
  FrGetGeometry(Menu(), &pos, &size, nullptr, nullptr);
  // The menu's position is relative to the button, so a y of -want.y makes it span from -want.y up
  // to 0.
  const Vec2 want = FrGetPreferredSize(Menu(), {0, 0});
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, -want.y);
  EXPECT_EQ(size.x, want.x);
  EXPECT_EQ(size.y, want.y);
  const FrRect margins = FrGetMargins(Entry(2));
  EXPECT_EQ((std::vector<float>{margins.x0, margins.y0, margins.x1, margins.y1}), (std::vector<float>{1, 0, 1, 2}));
  // A second press closes it without choosing.
  Click(Middle(button));
  EXPECT_FALSE(Menu());
  EXPECT_EQ(GmCharActionTestChosen(), Actions{});
}

TEST_F(GmCharActionTest, AMaskWithoutActionsOpensNothing) {
  // Only bit 6 is set, and no entry answers to it, so the press has nothing to show.
  Make(0x40);
  Click(Middle(button));
  EXPECT_FALSE(Menu());
}

TEST_F(GmCharActionTest, ADragLightsEntriesPastItsThresholdAndAReleaseChoosesWithTheMenuKept) {
  // 0x2D is 101101 in binary: bits 0, 2, 3 and 5, with 1 and 4 left out.
  Make(0x2D);
  const Vec2 press = Middle(button);
  input().Press(FrButtonLeft, press);
  Frame();
  ASSERT_EQ(Entries(), (Ids{0, 2, 3, 5}));
  // Three units to the side is still on the 40 wide button and below the drag threshold, so no
  // entry may light yet.
  input().Move({press.x + 3, press.y});
  Frame();
  EXPECT_EQ(Lit(), Ids{}) << "3 units";
  const Vec2 over2 = Middle(Entry(2));
  input().Move(over2);
  Frame();
  EXPECT_EQ(Lit(), Ids{2});
  input().Move(Middle(Entry(3)));
  Frame();
  EXPECT_EQ(Lit(), Ids{3}) << "later moves follow";
  // The press began on the button, so this release ends a drag. It chooses entry 3 but leaves the
  // menu open, unlike a full click on an entry.
  input().Release(FrButtonLeft, Middle(Entry(3)));
  Frame();
  EXPECT_EQ(GmCharActionTestChosen(), Actions{3});
  EXPECT_TRUE(Menu()) << "kept open";
}

TEST_F(GmCharActionTest, AClickOnAnEntryChoosesItAndClosesTheMenu) {
  Make(0x2D);
  Click(Middle(button));
  ASSERT_TRUE(Menu());
  Click(Middle(Entry(5)));
  EXPECT_EQ(GmCharActionTestChosen(), Actions{5});
  EXPECT_FALSE(Menu());
}

TEST_F(GmCharActionTest, HoverLightsAnEntryAndItsBorderOnlyWhileLit) {
  Make(0x03);
  Click(Middle(button));
  input().Move(Middle(Entry(1)));
  Frame();
  EXPECT_EQ(Colour(Entry(1)), 0xFFFFEAB8u);
  EXPECT_EQ(Colour(Entry(0)), 0xFFF0F0F0u);
  // Looks for the border's model in the spy's line for the entry, so it tells whether the entry
  // drew it in the last frame.
  const auto border = [&](int32_t id) { return spy().Line(Entry(id)).find("models 5:1") != std::string::npos; };
  EXPECT_TRUE(border(1));
  EXPECT_FALSE(border(0));
  input().Move({1000, 10});
  Frame();
  EXPECT_EQ(Colour(Entry(1)), 0xFFF0F0F0u);
  EXPECT_FALSE(border(1)) << "the border goes with the light";
}

TEST_F(GmCharActionTest, ALongNameKeepsNineteenCharacters) {
  // The name has 25 letters, A to Y; the label ends at S, the nineteenth.
  Make(0x01, u"ABCDEFGHIJKLMNOPQRSTUVWXY");
  Click(Middle(button));
  EXPECT_EQ(Label(Entry(0)), "443{7:\"ABCDEFGHIJKLMNOPQRS\"}");
}

}  // namespace
