// The money display: what it shows for an amount and a style, where its
// parts lie, its size, its colour against the player's money, the money it
// follows, and its coins' cursor and drag. The player's gold changes as the
// item client's messages from the server half.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "support/gameui/GmGoldKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Opens the money display as child 41 of the test view, changes its amount by message or the
// player's gold through the item client, and checks the children it shows, their texts, places and
// colours. The drag tests use real mouse input: a press on a coin starts the drag, a target frame
// accepts it, and the display then notifies its parent. Two handlers store what target and parent
// heard in shared lists, which are cleared around each test. Money events take effect without a
// frame being run, while layout and drags are checked after one.
constexpr int32_t kGoldTestChild = 41;

// What the view heard from the display: notification 6's drop answers.
std::vector<uintptr_t> s_goldTestDropped;
// Stores the answer the drop gave. A notification without a drag record is stored as all ones, so
// it can't be mistaken for a refused or an accepted drop.
uint32_t GoldTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == kGoldTestChild && n->code == GM_GOLD_NOTIFY_DRAGGED) {
      const auto* drag = reinterpret_cast<const FrDragMsgRec*>(n->p1);
      s_goldTestDropped.push_back(drag ? drag->answer : ~uintptr_t(0));
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// A drop target under the display: records "kind:payload" of the drags over
// it and accepts them.
std::vector<std::string> s_goldTestDrags;
uint32_t GoldTestDropProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAG_OVER && p1) {
    const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
    const std::string line = std::to_string(drag->kind) + ":" + (drag->payload ? "payload" : "none");
    // A drag over the target may be reported many times, so a line equal to the last one is
    // skipped. The list then shows changes and doesn't depend on the number of mouse moves or
    // frames.
    if (s_goldTestDrags.empty() || s_goldTestDrags.back() != line) s_goldTestDrags.push_back(line);
    // During the drag, answer holds the address of an int32_t, and writing 1 there accepts. In the
    // parent's notification the same field is compared as a plain value.
    if (drag->answer) *reinterpret_cast<int32_t*>(drag->answer) = 1;
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmGoldTest : public GmGoldKit {
 protected:
  void SetUp() override {
    GmGoldKit::SetUp();
    s_goldTestDropped.clear();
    s_goldTestDrags.clear();
    FrAddHandler(view().frame(), GoldTestParentProc, 0);
  }
  void TearDown() override {
    s_goldTestDropped.clear();
    s_goldTestDrags.clear();
    GmGoldKit::TearDown();
  }

  // The default frame is 200 wide and 32 high. The row test relies on both, since rows end at x =
  // 200 and coins are 32 at full size.
  FrId Open(uint32_t style, Vec2 size = {200, 32}, Vec2 at = {100, 100}) {
    const FrId d = view().Open(kGoldTestChild, GmGoldProc, 0, style);
    FrSetRect(d, at, size);
    Frame();
    return d;
  }
  // The frame lets the layout follow the new amount before any position is read.
  void Set(FrId d, uint32_t amount) {
    FrSendMsg(d, GM_GOLD_MSG_SET, amount, 0);
    Frame();
  }
  // The shown children by id, as "0 2".
  static std::string Shown(FrId d) {
    std::string out;
    // Child 0 is the gold coin, 1 the platinum coin, 2 the gold number, 3 the platinum number and
    // 4 the word after a plain count. Hidden children still exist, so existence alone is not
    // enough here.
    for (int32_t id = 0; id <= 4; ++id)
      if (const FrId c = FrGetChild(d, id); c && FrIsVisible(c)) out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
  }
  static Vec2 Pos(FrId c) {
    Vec2 pos{0, 0};
    FrGetGeometry(c, &pos, nullptr, nullptr, nullptr);
    return pos;
  }
  static Vec2 Size(FrId c) {
    Vec2 size{0, 0};
    FrGetGeometry(c, nullptr, &size, nullptr, nullptr);
    return size;
  }
  // This is the width the child asks for, not the one it was given, so expected positions can be
  // built without reading the layout under test.
  static float Width(FrId c) { return FrGetPreferredSize(c, Vec2{0, 0}).x; }
};

// An amount is split at 1000: 1000005 shows 1000 platinum and 5 gold. Below 1000 the platinum pair
// is hidden unless style 0x2000 keeps it, with 0 as its number. Style 0x80000 doesn't split, so
// 12345 stays one number followed by its word.
TEST_F(GmGoldTest, AmountsAndStylesShowTheirPartsInTheirRow) {
  struct Case {
    const char* what;
    uint32_t style, amount;
    const char* shown;
    const char* gold;
    const char* plat;  // null: hidden
  } cases[] = {
      {"platinum and gold", 0, 1000005, "0 1 2 3", "4{1:5}", "4{1:1000}"},
      {"below 1,000: no platinum", 0, 999, "0 2", "4{1:999}", nullptr},
      {"platinum always", 0x2000, 999, "0 1 2 3", "4{1:999}", "4{1:0}"},
      {"from the left", 0x1000, 1000005, "0 1 2 3", "4{1:5}", "4{1:1000}"},
      {"from the left, no platinum", 0x1000, 12, "0 2", "4{1:12}", nullptr},
      {"plain count", 0x80000, 12345, "0 2 4", "4{1:12345}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId d = Open(c.style);
    Set(d, c.amount);
    EXPECT_EQ(Shown(d), c.shown);
    EXPECT_EQ(TextOf(FrGetChild(d, 2)), c.gold);
    if (c.plat) EXPECT_EQ(TextOf(FrGetChild(d, 3)), c.plat);
    if (c.style & 0x80000) EXPECT_EQ(TextOf(FrGetChild(d, 4)), "31685{}");
    // The row by the numbers' own widths: platinum number, coin, a gap of
    // 4, gold number, coin, the word; from x = 0 or ending at 200.
    std::vector<std::pair<int32_t, float>> row;
    if (c.plat) row = {{3, Width(FrGetChild(d, 3))}, {1, 32}};
    // The gap of 4 is counted in the gold number's width so that the total includes it. It is
    // present just when platinum stands before the gold.
    row.push_back({2, Width(FrGetChild(d, 2)) + (c.plat ? 4.0f : 0.0f)});
    row.push_back({0, 32});
    if (c.style & 0x80000) row.push_back({4, Width(FrGetChild(d, 4))});
    float total = 0;
    for (const auto& part : row) total += part.second;
    // Style 0x1000 starts the row at 0. Otherwise the row is pushed right until its end meets the
    // frame's edge: a row 120 wide would start at 80.
    float x = (c.style & 0x1000) ? 0 : 200 - total;
    for (const auto& [id, width] : row) {
      const FrId child = FrGetChild(d, id);
      const bool number = id == 2 || id == 3;
      const float gap = id == 2 && c.plat ? 4.0f : 0.0f;
      // Only the compared position is rounded. The running x keeps its fraction, so rounding
      // errors don't add up along the row.
      EXPECT_EQ(Pos(child).x, std::round(x + gap)) << "child " << id;
      // Numbers sit one unit higher than coins and the word.
      EXPECT_EQ(Pos(child).y, number ? -1.0f : 0.0f) << "child " << id;
      EXPECT_EQ(Size(child).y, 32.0f) << "child " << id;
      x += width;
    }
    FrDestroy(d);
  }
}

// Coins are square and as high as the frame allows, up to 32: a frame 20 high gives 20 by 20.
TEST_F(GmGoldTest, CoinsShrinkWithALowFrameAndTheSizeQuerySumsTheShownParts) {
  const FrId d = Open(0, Vec2{200, 20});
  Set(d, 1000005);
  EXPECT_EQ(Size(FrGetChild(d, 0)).x, 20.0f);
  EXPECT_EQ(Size(FrGetChild(d, 0)).y, 20.0f);
  EXPECT_EQ(Size(FrGetChild(d, 1)).x, 20.0f);
  const float gold = Width(FrGetChild(d, 2)), plat = Width(FrGetChild(d, 3));
  const float numberHeight = FrGetPreferredSize(FrGetChild(d, 2), Vec2{0, 0}).y;
  struct Case {
    // An available height of 0 means no limit and gives full coins of 32. A height of 20 shrinks
    // them to 20, and 64 doesn't enlarge them.
    float availHeight, e;
  } cases[] = {{0, 32}, {20, 20}, {64, 32}};
  for (const Case& c : cases) {
    const Vec2 size = FrGetPreferredSize(d, Vec2{0, c.availHeight});
    EXPECT_EQ(size.x, gold + c.e + plat + c.e + 4) << c.availHeight;
    EXPECT_EQ(size.y, std::max(c.e, numberHeight)) << c.availHeight;
  }
  // Without platinum only the gold part counts; the plain count adds its word.
  Set(d, 7);
  // The query allows any height, so the coin counts as 32 here although the frame itself is 20
  // high and draws it at 20.
  EXPECT_EQ(FrGetPreferredSize(d, Vec2{0, 0}).x, Width(FrGetChild(d, 2)) + 32);
  const FrId plain = Open(0x80000);
  Set(plain, 7);
  EXPECT_EQ(FrGetPreferredSize(plain, Vec2{0, 0}).x, Width(FrGetChild(plain, 2)) + 32 + Width(FrGetChild(plain, 4)));
}

// Having exactly the amount is enough: 500 pays for 500 and 499 does not. Style 0x20000 ignores
// storage, so 499 carried with 5000 stored is still short, while 0x40000 adds the two. The last
// case needs a sum wider than 32 bits: 4294967000 + 1000 would wrap to 704 and look short of 5000.
TEST_F(GmGoldTest, AffordabilityColoursTheAmountAgainstThePlayersMoney) {
  struct Step {
    uint32_t carried, storage, colour;
  };
  struct Case {
    const char* what;
    uint32_t style;
    std::vector<Step> steps;
    // Used by the cases that give no amount of their own.
    uint32_t amount = 500;
  } cases[] = {
      {"carried gold", 0x20000,
       {{500, 0, GM_GOLD_COLOUR_AMOUNT}, {499, 0, GM_GOLD_COLOUR_SHORT}, {500, 0, GM_GOLD_COLOUR_AMOUNT},
        {499, 5000, GM_GOLD_COLOUR_SHORT}}},
      {"carried and storage gold", 0x40000,
       {{300, 200, GM_GOLD_COLOUR_AMOUNT}, {300, 199, GM_GOLD_COLOUR_SHORT}, {301, 199, GM_GOLD_COLOUR_AMOUNT},
        {0, 499, GM_GOLD_COLOUR_SHORT}}},
      {"carried and storage gold summed past 32 bits", 0x40000,
       {{4294967000u, 1000, GM_GOLD_COLOUR_AMOUNT}, {0, 4999, GM_GOLD_COLOUR_SHORT}}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting with no money makes the first colour the short one and removes the previous case's
    // gold.
    Gold(0, 0);
    const FrId d = Open(c.style);
    Set(d, c.amount);
    EXPECT_EQ(Colour(FrGetChild(d, 2)), GM_GOLD_COLOUR_SHORT) << "nothing to pay with";
    for (const Step& s : c.steps) {
      Gold(s.carried, s.storage);
      EXPECT_EQ(Colour(FrGetChild(d, 2)), s.colour) << s.carried << " + " << s.storage;
      // At 500 the platinum number is hidden, but it is coloured all the same and so is right when
      // it appears.
      EXPECT_EQ(Colour(FrGetChild(d, 3)), s.colour) << "the platinum number too";
    }
    FrDestroy(d);
  }
}

// These displays take their amount from the money itself as they open, without a set message.
// Falling from 1200 to 999 also hides the platinum pair. Style 0x18000 has both source bits and
// shows the carried gold.
TEST_F(GmGoldTest, CarriedAndStorageDisplaysFollowThePlayersInventoryOnly) {
  Send(327, {{1, "11"}, {2, "1"}});  // another player's inventory beside the player's
  struct Case {
    const char* what;
    uint32_t style;
    const char* first;
    const char* shown;
    const char* after;
  } cases[] = {
      {"carried gold", 0x8000, "4{1:200}", "0 1 2 3", "4{1:999}"},
      {"storage gold", 0x10000, "4{1:70}", "0 2", "4{1:80}"},
      {"carried wins over storage", 0x18000, "4{1:200}", "0 1 2 3", "4{1:999}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gold(1200, 70);
    const FrId d = Open(c.style);
    EXPECT_EQ(TextOf(FrGetChild(d, 2)), c.first);
    EXPECT_EQ(Shown(d), c.shown);
    Gold(999, 80);
    EXPECT_EQ(TextOf(FrGetChild(d, 2)), c.after);
    EXPECT_EQ(Shown(d), "0 2");
    // Both messages name inventory 11, the second one made above, so neither may change the
    // player's display.
    Send(323, {{1, "11"}, {2, "5000"}});
    Send(324, {{1, "11"}, {2, "5000"}});
    EXPECT_EQ(TextOf(FrGetChild(d, 2)), c.after) << "another inventory's gold";
    FrDestroy(d);
  }
}

// There are two ways to have no drag. A storage display with nothing stored keeps its coin enabled
// but without the coin cursor, while the no-drag style and a display of a given amount disable the
// coin. The 50 carried gold shows that the no-drag style is what stops the second case, not a lack
// of money.
TEST_F(GmGoldTest, CoinsWithoutMoneyOrOfAFixedDisplayStartNoDrag) {
  Gold(50, 0);
  struct Case {
    const char* what;
    uint32_t style;
    bool enabled;
  } cases[] = {
      {"storage display, nothing stored", 0x10000, true},
      {"no-drag style", 0x8000 | 0x4000, false},
      {"a display of a given amount", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId d = Open(c.style);
    Set(d, 5);
    const FrId coin = FrGetChild(d, 0);
    EXPECT_EQ(FrIsEnabled(coin) != 0, c.enabled);
    EXPECT_EQ(FrCursorTestName(coin), nullptr) << "the standard cursor";
    input().Press(FrButtonLeft, FrMapPoint(coin, Vec2{10, 20}, 0));
    Frame();
    // The drag picture is a child of frame 0 under the cursor's id, so no child there means that
    // no drag began.
    EXPECT_EQ(FrGetChild(0, FR_CHILD_CURSOR), 0u) << "no drag picture";
    input().Release(FrButtonLeft, FrMapPoint(coin, Vec2{10, 20}, 0));
    Frame();
    FrDestroy(d);
  }
  EXPECT_TRUE(s_goldTestDropped.empty());
}

TEST_F(GmGoldTest, ACoinDragsCarriedGoldWithItsPictureAndReportsTheDrop) {
  const FrId target = view().Open(3, GoldTestDropProc, 0, FR_STYLE_FILL);
  FrSetMouseMask(target, FrMaskDrop, 0);
  Gold(0, 0);
  const FrId d = Open(0x8000);
  const FrId coin = FrGetChild(d, 0);
  EXPECT_EQ(FrCursorTestName(coin), nullptr) << "nothing carried";
  // The display is already open, so the cursor has to change with the money event.
  Gold(50, 0);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(134684, name);
  ASSERT_NE(FrCursorTestName(coin), nullptr) << "the coin cursor once there is gold";
  EXPECT_EQ(StrCmpW(FrCursorTestName(coin), name), 0);

  input().Press(FrButtonLeft, FrMapPoint(coin, Vec2{10, 20}, 0));
  Frame();
  const FrId cursor = FrGetChild(0, FR_CHILD_CURSOR);
  ASSERT_NE(cursor, 0u) << "the drag picture follows the mouse";
  EXPECT_EQ(Size(cursor).x, 32.0f);
  EXPECT_EQ(Size(cursor).y, 32.0f);
  const std::vector<HGrModel> models = LayerModels(cursor, 4);
  ASSERT_EQ(models.size(), 1u);
  const std::vector<FrKitVertex> quad = ModelVertices(models[0]);
  ASSERT_EQ(quad.size(), 4u);
  EXPECT_EQ(quad[0].x, 0.0f);
  EXPECT_EQ(quad[3].x, 32.0f);
  EXPECT_EQ(quad[3].y, 32.0f);
  // The quad itself runs from 0 to 32 and the transform shifts it by (-10, -20), the press point
  // negated. The spot of the coin that was grabbed therefore stays under the mouse.
  const GrMatrix* t = GrModelGetTransform(GrModelFromHandle(models[0]), 0);
  ASSERT_NE(t, nullptr);
  const Vec3 corner = GrMatrixTransformPoint(*t, Vec3{0, 0, 0});
  EXPECT_EQ(corner.x, -10.0f) << "moved by minus the press point";
  EXPECT_EQ(corner.y, -20.0f);

  // (500, 500) lies outside the display and over the target. The frame before the release lets the
  // target hear the drag and accept it first.
  input().Move(Vec2{500, 500});
  Frame();
  input().Release(FrButtonLeft, Vec2{500, 500});
  Frame();
  EXPECT_EQ(s_goldTestDrags, (std::vector<std::string>{"3:none"})) << "drag kind 3 without payload";
  // The 1 is the value the target wrote as its answer, carried back through the display's
  // notification.
  EXPECT_EQ(s_goldTestDropped, (std::vector<uintptr_t>{1})) << "the drop's answer reaches the parent";
  EXPECT_EQ(FrGetChild(0, FR_CHILD_CURSOR), 0u) << "the picture closed";
  EXPECT_EQ(StrCmpW(FrCursorTestName(coin), name), 0) << "the coin cursor again";
}

// The display's style decides the kind: 10 gold is carried as well, yet the drag is kind 4. With
// 2500 stored the platinum pair is shown, so this drag starts from the platinum coin.
TEST_F(GmGoldTest, AStorageCoinDragsKindFour) {
  const FrId target = view().Open(3, GoldTestDropProc, 0, FR_STYLE_FILL);
  FrSetMouseMask(target, FrMaskDrop, 0);
  Gold(10, 2500);
  const FrId d = Open(0x10000);
  const FrId coin = FrGetChild(d, 1);
  ASSERT_TRUE(FrIsVisible(coin));
  input().Press(FrButtonLeft, FrMapPoint(coin, Vec2{16, 16}, 0));
  Frame();
  input().Move(Vec2{500, 500});
  Frame();
  input().Release(FrButtonLeft, Vec2{500, 500});
  Frame();
  EXPECT_EQ(s_goldTestDrags, (std::vector<std::string>{"4:none"}));
  EXPECT_EQ(s_goldTestDropped.size(), 1u);
}

}  // namespace
