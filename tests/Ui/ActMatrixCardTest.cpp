// The matrix card dialog: the card's picture with its labels and the
// requested cells in order, cells beyond the card refused, the answer typed or
// keyed in, submit and cancel.
#include "Ui/ActMatrixCardApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/LogLines.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiTextLines.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The answers the host was handed, copied while the notification runs (the
// dialog wipes its buffer afterwards).
std::vector<std::u16string> g_matrixTestAnswers;
uint32_t MatrixTestAnswerCopyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == 12 && n->code == ACT_MATRIX_ANSWER) g_matrixTestAnswers.emplace_back(reinterpret_cast<const char16_t*>(n->p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

class ActMatrixCardTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    g_matrixTestAnswers.clear();
    FrAddHandler(host, MatrixTestAnswerCopyProc, 0);
  }
  FrId Open(const std::array<uint32_t, 3>& cells) {
    m_cells = cells;
    const FrId dlg = FrCreate(host, 0, 12, ActMatrixCardProc, reinterpret_cast<uintptr_t>(m_cells.data()), u"MatrixCard");
    FrSetRect(dlg, {50, 50}, {600, 420});
    Frame();
    return dlg;
  }
  static FrId Cell(FrId dlg, uint32_t row, uint32_t column) {
    return FrGetChild(FrGetChild(dlg, 5), int32_t(row * 10 + column));
  }
  static std::u16string CellText(FrId dlg, uint32_t row, uint32_t column) {
    return UiKitControlText(FrGetChild(Cell(dlg, row, column), 0));
  }
  // The dialog's own notifications to the host.
  std::vector<uint32_t> Heard() const {
    std::vector<uint32_t> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 12 && n.code >= 6) out.push_back(n.code);
    return out;
  }
  static std::u16string FieldText(FrId dlg) {
    wchar text[64] = {};
    CtlEditGetText(FrGetChild(dlg, 3), 64, text);
    return text;
  }
  std::array<uint32_t, 3> m_cells{};
};

TEST_F(ActMatrixCardTest, LabelsAndRequestedCellsInTheServersOrder) {
  const FrId dlg = Open({3, 12, 5});
  for (uint32_t i = 1; i <= 9; ++i) {
    EXPECT_EQ(CellText(dlg, i, 0), std::u16string(1, char16_t(u'0' + i)));
    EXPECT_EQ(CellText(dlg, 0, i), std::u16string(1, char16_t(u'A' + i - 1)));
  }
  // 3: row 1, column 4; 12: row 2, column 4; 5: row 1, column 6 (two in one row).
  EXPECT_EQ(CellText(dlg, 1, 4), u"1");
  EXPECT_EQ(CellText(dlg, 2, 4), u"2");
  EXPECT_EQ(CellText(dlg, 1, 6), u"3");
  EXPECT_EQ(CellText(dlg, 5, 5), u"");
  EXPECT_EQ(CellText(dlg, 0, 0), u"");
}

TEST_F(ActMatrixCardTest, TheLastCellIsRowNineColumnNineAndBeyondIsRefused) {
  const FrId dlg = Open({80, 0, 40});
  EXPECT_EQ(CellText(dlg, 9, 9), u"1");
  EXPECT_EQ(CellText(dlg, 1, 1), u"2");
  EXPECT_EQ(CellText(dlg, 5, 5), u"3");
  EXPECT_TRUE(Heard().empty());
  FrDestroy(dlg);

  LogLines log;
  const FrId bad = Open({3, 81, 5});
  EXPECT_TRUE(log.Has("ActMatrixCard (3, 81, 5): a cell beyond the card"));
  for (uint32_t row = 1; row <= 9; ++row)
    for (uint32_t column = 1; column <= 9; ++column) EXPECT_EQ(CellText(bad, row, column), u"") << row << column;
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{ACT_MATRIX_CANCEL}));
}

TEST_F(ActMatrixCardTest, CellsAreTenthsTenARowFromTheTop) {
  const FrId dlg = Open({0, 1, 2});
  const FrId grid = FrGetChild(dlg, 5);
  Vec2 gridSize{};
  FrGetGeometry(grid, nullptr, &gridSize, nullptr, nullptr);
  ASSERT_EQ(gridSize.x, 256.0f);
  for (uint32_t id : {0u, 9u, 10u, 55u, 99u}) {
    Vec2 pos{}, size{};
    FrGetGeometry(FrGetChild(grid, int32_t(id)), &pos, &size, nullptr, nullptr);
    // Within the pixel snap.
    EXPECT_NEAR(size.x, 25.6f, 0.01f);
    EXPECT_NEAR(pos.x, 25.6f * float(id % 10), 0.01f) << id;
    EXPECT_NEAR(pos.y, 256 - 25.6f * float(id / 10 + 1), 0.01f) << id;
  }
}

// A colour of the card's markings: bytes in memory order (blue, green, red, alpha).
uint32_t MatrixTestColour(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

TEST_F(ActMatrixCardTest, MarkedCellsPaintTheirTintUnderTheBorder) {
  const FrId dlg = Open({0, 1, 2});
  Frame();
  // A label, a requested cell and a plain one: the translucent tint (or none), then the border.
  const struct {
    uint32_t row, column;
    uint32_t tint;
  } cases[] = {{0, 3, MatrixTestColour(255, 0, 0, 127)}, {1, 2, MatrixTestColour(0, 255, 0, 127)}, {4, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row * 10 + c.column);
    const std::vector<HGrModel> models = LayerModels(Cell(dlg, c.row, c.column), 0);
    ASSERT_EQ(models.size(), c.tint ? 2u : 1u);
    if (c.tint) {
      uint32_t w = 0, h = 0;
      EXPECT_EQ(ModelTexels(models.front(), &w, &h), std::vector<uint32_t>(size_t(w) * h, c.tint)) << std::hex << c.tint;
      EXPECT_GT(w * h, 0u);
    }
    EXPECT_TRUE(ShowsArt(models.back(), UI_ART_MATRIX_CELL_BORDER));
  }
}

TEST_F(ActMatrixCardTest, KeypadAppendsUpToThirtyOneWhileTypingTakesThirtyTwo) {
  const FrId dlg = Open({0, 1, 2});
  const FrId keypad = FrGetChild(dlg, 6), submit = FrGetChild(dlg, 2);
  EXPECT_FALSE(FrIsEnabled(submit));
  Click(FrGetChild(keypad, 4));
  EXPECT_EQ(FieldText(dlg), u"4");
  EXPECT_TRUE(FrIsEnabled(submit));
  Click(FrGetChild(keypad, ACT_MATRIX_KEYPAD_CLEAR_CHILD));
  EXPECT_EQ(FieldText(dlg), u"");
  EXPECT_FALSE(FrIsEnabled(submit));
  for (int i = 0; i < 33; ++i) Click(FrGetChild(keypad, 7));
  EXPECT_EQ(FieldText(dlg), std::u16string(31, u'7'));
  Click(FrGetChild(keypad, ACT_MATRIX_KEYPAD_CLEAR_CHILD));
  Type(FrGetChild(dlg, 3), std::u16string(34, u'5'));
  EXPECT_EQ(FieldText(dlg), std::u16string(32, u'5'));
  EXPECT_TRUE(FrIsEnabled(submit));
}

TEST_F(ActMatrixCardTest, SubmitSendsTheAnswerAndClearsAndCancelLeaves) {
  const FrId dlg = Open({0, 1, 2});
  Type(FrGetChild(dlg, 3), u"417");
  ASSERT_EQ(Click(FrGetChild(dlg, 2)), 1u);
  EXPECT_EQ(FieldText(dlg), u"");
  EXPECT_FALSE(FrIsEnabled(FrGetChild(dlg, 2)));
  ASSERT_EQ(Click(FrGetChild(dlg, 1)), 1u);
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{ACT_MATRIX_ANSWER, ACT_MATRIX_CANCEL}));
  EXPECT_EQ(g_matrixTestAnswers, (std::vector<std::u16string>{u"417"}));
}

// With the words a person reads the buttons say what they do: the submit
// button's text is the one the store's phone page sends its number with, not
// that page's own "Buy".
class ActMatrixCardWordsTest : public UiKit {};

TEST_F(ActMatrixCardWordsTest, TheButtonsReadCancelAndSubmit) {
  UseUiWords();
  std::array<uint32_t, 3> cells{0, 1, 2};
  const FrId dlg = FrCreate(host, 0, 12, ActMatrixCardProc, reinterpret_cast<uintptr_t>(cells.data()), u"MatrixCard");
  FrSetRect(dlg, {50, 50}, {600, 420});
  for (int i = 0; i < 4; ++i) Frame();
  UiTextLines lines;
  Frame();
  std::vector<std::u16string> shown;
  for (const UiTextLines::Line& line : lines.Shown()) shown.push_back(line.text);
  EXPECT_THAT(shown, testing::IsSupersetOf({u"Cancel", u"Submit"}));
  EXPECT_THAT(shown, testing::Not(testing::Contains(u"Buy")));
  FrDestroy(dlg);
}

TEST_F(ActMatrixCardTest, PreferredSizeHoldsTitleGridAndTheRightColumn) {
  const FrId dlg = Open({0, 1, 2});
  const float g = FrGetLineHeight(dlg) / 2;
  const Vec2 title = FrGetPreferredSize(FrGetChild(dlg, 0), {0, 0});
  const Vec2 size = FrGetPreferredSize(dlg, {0, 0});
  EXPECT_GE(size.x, g + std::max(title.x, 256.0f) + 120 + g);
  EXPECT_GE(size.y, 256 + 4 * g);
  // Laid out at that size, the grid keeps its 256 x 256.
  FrSetRect(dlg, {0, 0}, size);
  Frame();
  Vec2 grid{};
  FrGetGeometry(FrGetChild(dlg, 5), nullptr, &grid, nullptr, nullptr);
  EXPECT_EQ(grid.x, 256.0f);
  EXPECT_EQ(grid.y, 256.0f);
}

}  // namespace
