// The colour pick in a frame tree: the grid from the bottom row, choosing by
// click and by message alike, refilling without new swatches, the plain
// first swatch, and the swatch that grows and rises while hovered.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmItemIconKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives a colour pick through messages and mouse input inside a real frame tree and checks what
// its owner window hears. The fixture creates the owner, and each test makes a pick under it, runs
// frames and destroys the pick. The owner's procedure records notifications in a global list that
// setup empties, so tests can compare whole sequences. Layout and layer are read from the spy's
// text, drawn size from the vertices.
struct GmCpTestNotice {
  int32_t child;
  uint32_t code;
  uintptr_t value;
  bool operator==(const GmCpTestNotice&) const = default;
};
// Global because the window procedure is a plain function with no fixture to reach.
std::vector<GmCpTestNotice> g_gmCpTestNotices;

// The owner window: keeps the program's notifications of its children.
uint32_t GmCpTestOwnerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    // Codes below the program range are not recorded, so the exact comparisons in the tests see
    // just the pick's own notices.
    if (rec->code >= FR_NOTIFY_FIRST_PROGRAM) g_gmCpTestNotices.push_back({rec->childId, rec->code, rec->p1});
  }
  // The message is passed on even when it was recorded, so the owner keeps its normal behaviour.
  return FrCallNextProc(msg, p1, p2);
}

class GmCtlColorPickTest : public GmItemIconKit {
 protected:
  void SetUp() override {
    GmItemIconKit::SetUp();
    g_gmCpTestNotices.clear();
    owner_ = FrCreate(view().frame(), 0, 40, GmCpTestOwnerProc, 0, nullptr);
    FrSetRect(owner_, Vec2{0, 0}, Vec2{1024, 768});
  }
  // A pick of `count` dye colours in `rows` rows at (100, 100), w by h.
  FrId MakePick(uint32_t count, uint32_t rows, float w, float h, int32_t selected = -1, uint32_t plainFirst = 0) {
    // The colours live in a member, so the pointer in the record outlasts this helper. A second
    // call overwrites them, and the grid test destroys its first pick before that.
    values_.resize(count);
    for (uint32_t i = 0; i < count; ++i) values_[i] = 1 + i % 13;
    const GmColorPickCreateRec rec{values_.data(), 0, plainFirst, count, rows, selected};
    const FrId pick = FrCreate(owner_, 0, 3, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSetRect(pick, Vec2{100, 100}, Vec2{w, h});
    Frame();
    return pick;
  }
  static int32_t Selected(FrId pick) {
    // Starts at -2 so that an unanswered message cannot pass for -1, which means no choice.
    int32_t selected = -2;
    FrSendMsg(pick, GM_COLORPICK_GET_SELECTED, 0, reinterpret_cast<uintptr_t>(&selected));
    return selected;
  }
  static uint32_t Checked(FrId swatch) {
    uint32_t word = 0;
    FrSendMsg(swatch, 72, 0, reinterpret_cast<uintptr_t>(&word));
    return word;
  }
  // The root rectangle the spy prints: "(x0, y0)-(x1, y1)".
  std::string At(FrId frame) {
    const std::string line = spy().Line(frame);
    const size_t from = line.find(" at "), to = line.find(" models");
    // Without the marker the whole line is returned, so a failed comparison shows what the spy
    // printed.
    return from == std::string::npos ? line : line.substr(from + 4, to == std::string::npos ? to : to - from - 4);
  }
  std::string Layer(FrId frame) {
    const std::string line = spy().Line(frame);
    const size_t from = line.find(" layer ");
    return line.substr(from + 7, line.find(' ', from + 7) - from - 7);
  }
  // The width of the frame cell a swatch drew (content layer 1).
  static float DrawnWidth(FrId swatch) {
    // Measures the first part of the first model; 0 means that nothing was drawn.
    const std::vector<HGrModel> models = GmSkIconModels(swatch, 1);
    if (models.empty()) return 0;
    const CIGrGeosetData* data = GrModelFromHandle(models[0])->parts[0].geoset->data;
    float lo = 1e9f, hi = -1e9f;
    for (uint32_t i = 0; i < data->vertexCount; ++i) {
      // The x coordinate sits at the start of each vertex, and the stride comes from the geoset
      // because vertex sizes vary.
      const auto* x = reinterpret_cast<const float*>(&data->vertices[i * data->vertexSize]);
      lo = std::min(lo, *x), hi = std::max(hi, *x);
    }
    return hi - lo;
  }

  FrId owner_ = 0;
  std::vector<uint32_t> values_;
};

TEST_F(GmCtlColorPickTest, TheGridFillsRowsFromTheBottom) {
  // Sixteen in two rows make eight a row, each 256 / 8 = 32 wide. Child 7 starts at 100 + 7 x 32 =
  // 324, and child 8 opens the next row at y 132.
  const FrId pick = MakePick(16, 2, 256, 64);
  EXPECT_EQ(At(FrGetChild(pick, 0)), "(100, 100)-(132, 132)");
  EXPECT_EQ(At(FrGetChild(pick, 7)), "(324, 100)-(356, 132)");
  EXPECT_EQ(At(FrGetChild(pick, 8)), "(100, 132)-(132, 164)");
  EXPECT_EQ(At(FrGetChild(pick, 15)), "(324, 132)-(356, 164)");
  FrDestroy(pick);
  // Five in two rows: three a row, as wide as the height allows.
  const FrId odd = MakePick(5, 2, 300, 40);
  EXPECT_EQ(At(FrGetChild(odd, 2)), "(180, 100)-(220, 140)");
  EXPECT_EQ(At(FrGetChild(odd, 3)), "(100, 140)-(140, 180)");
  FrDestroy(odd);
}

TEST_F(GmCtlColorPickTest, ChoosingByMessageNotifiesTheOwnerExactlyAsAClick) {
  const FrId pick = MakePick(8, 1, 256, 32);
  input().Click(FrButtonLeft, {100 + 3 * 32 + 16, 116});
  Frame();
  const std::vector<GmCpTestNotice> clicked = g_gmCpTestNotices;
  // The leading 3 is the pick's own child id from MakePick and the last 3 is the swatch index;
  // choosing 5 below tells the two apart.
  EXPECT_EQ(clicked, (std::vector<GmCpTestNotice>{{3, 6, 3}}));
  EXPECT_EQ(Selected(pick), 3);
  g_gmCpTestNotices.clear();
  FrSendMsg(pick, GM_COLORPICK_SELECT, 5, 0);
  EXPECT_EQ(g_gmCpTestNotices, (std::vector<GmCpTestNotice>{{3, 6, 5}}));
  EXPECT_EQ(Selected(pick), 5);
  EXPECT_EQ(Checked(FrGetChild(pick, 3)), 0u);  // one choice at a time
  EXPECT_EQ(Checked(FrGetChild(pick, 5)), 1u);
  // With eight swatches, 8 is the first index out of range. It asserts, and the earlier choice
  // must survive.
  EXPECT_XQ_ASSERT(FrSendMsg(pick, GM_COLORPICK_SELECT, 8, 0), "not below the count");
  EXPECT_EQ(Selected(pick), 5);
  FrDestroy(pick);
}

TEST_F(GmCtlColorPickTest, RefillingKeepsTheSwatchesAndMovesTheChoiceQuietly) {
  const FrId pick = MakePick(8, 2, 128, 64, 2);
  EXPECT_EQ(Selected(pick), 2);
  EXPECT_EQ(Checked(FrGetChild(pick, 2)), 1u);
  std::vector<FrId> before;
  for (int32_t i = 0; i < 8; ++i) before.push_back(FrGetChild(pick, i));
  // Eight values, matching the pick's count, since the fill sets only the colours and the choice.
  const uint32_t other[8] = {13, 12, 11, 10, 9, 8, 7, 6};
  const GmColorPickFillRec fill{other, 6};
  FrSendMsg(pick, GM_COLORPICK_FILL, reinterpret_cast<uintptr_t>(&fill), 0);
  Frame();
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(FrGetChild(pick, i), before[size_t(i)]) << i;
  EXPECT_EQ(Checked(FrGetChild(pick, 2)), 0u);
  EXPECT_EQ(Checked(FrGetChild(pick, 6)), 1u);
  EXPECT_EQ(Selected(pick), 6);
  EXPECT_TRUE(g_gmCpTestNotices.empty());
  // A choice of -1 clears the selection and unchecks the old swatch.
  const GmColorPickFillRec none{other, -1};
  FrSendMsg(pick, GM_COLORPICK_FILL, reinterpret_cast<uintptr_t>(&none), 0);
  EXPECT_EQ(Checked(FrGetChild(pick, 6)), 0u);
  EXPECT_EQ(Selected(pick), -1);
  FrDestroy(pick);
}

TEST_F(GmCtlColorPickTest, ThePlainFirstSwatchShowsOnlyItsFrame) {
  const FrId pick = MakePick(4, 1, 128, 32, -1, 1);
  Frame();
  // Content layer 0 holds the colour and layer 1 the frame, so the plain swatch has nothing in
  // layer 0 while its neighbour has a model in both.
  EXPECT_EQ(GmSkIconModels(FrGetChild(pick, 0), 0).size(), 0u);
  EXPECT_EQ(GmSkIconModels(FrGetChild(pick, 0), 1).size(), 1u);
  EXPECT_EQ(GmSkIconModels(FrGetChild(pick, 1), 0).size(), 1u);
  EXPECT_EQ(GmSkIconModels(FrGetChild(pick, 1), 1).size(), 1u);
  FrDestroy(pick);
}

TEST_F(GmCtlColorPickTest, AHoveredSwatchGrowsWithinATenthOfASecondAndRises) {
  const FrId pick = MakePick(4, 1, 128, 32);
  const FrId hovered = FrGetChild(pick, 1), neighbour = FrGetChild(pick, 2);
  Frame(16);
  // At rest a swatch is drawn at 0.85 of its cell, 27.2 of 32, so a tolerance of 1 still tells the
  // two sizes apart.
  EXPECT_NEAR(DrawnWidth(hovered), 32 * 0.85f, 1.0f);
  EXPECT_EQ(Layer(hovered), "0");
  input().Move({100 + 32 + 16, 116});
  // Seven frames of 16 ms make 112 ms, just over the time the growth may take. The neighbour is
  // checked as well, so growth that reached every swatch would fail.
  for (int i = 0; i < 7; ++i) Frame(16);  // about a tenth of a second
  EXPECT_NEAR(DrawnWidth(hovered), 32.0f, 1.0f);
  EXPECT_EQ(Layer(hovered), "1");
  EXPECT_NEAR(DrawnWidth(neighbour), 32 * 0.85f, 1.0f);
  EXPECT_EQ(Layer(neighbour), "0");
  input().Move({600, 600});
  // The 192 ms here leave ample time to shrink back and return to layer 0.
  for (int i = 0; i < 12; ++i) Frame(16);
  EXPECT_NEAR(DrawnWidth(hovered), 32 * 0.85f, 1.0f);
  EXPECT_EQ(Layer(hovered), "0");
  FrDestroy(pick);
}

}  // namespace
