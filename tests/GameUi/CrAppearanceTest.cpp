// The appearance step of the creation window: the pickers' geometry, which
// picker the mouse makes active and what fades, the staggered loading of the
// cells' looks and what reloads it, the arrow keys, and the cells' springs,
// clicks and fades.
#include "Client/Character/ChCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "support/gameui/CrKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <map>
#include <vector>

namespace {

// The appearance words the dolls were given, per doll frame.
std::map<FrId, std::vector<uint32_t>> g_crAppEntries;
void CrAppListener(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  if (msg->message == GM_DOLL_MSG_ENTRY) g_crAppEntries[msg->frameId].push_back(uint32_t(p1));
}

class CrAppearanceTest : public CrKit {
 protected:
  void SetUp() override {
    CrKit::SetUp();
    g_crAppEntries.clear();
    GmDollTestSetListener(CrAppListener);
    sound.Start();
  }
  void TearDown() override {
    GmDollTestSetListener(nullptr);
    CrKit::TearDown();
  }
  // The window on the appearance step, its profession answered.
  FrId Group() {
    OpenWindow();
    CrContextOnProfession(Ctx(), 1);
    Later(CR_PROFESSION_WAIT_MS);
    CrContextSetStep(Ctx(), CR_STEP_APPEARANCE);
    // The kit registers no forms: the step gets the room the demo form gives it.
    FrSetRect(Kid(CR_CHILD_APPEARANCE), Vec2{0, 100}, Vec2{1024, 600});
    Frame(16);
    return Kid(CR_CHILD_APPEARANCE);
  }
  FrId Picker(uint32_t i) const { return FrGetChild(Kid(CR_CHILD_APPEARANCE), int32_t(i)); }
  static FrId Cell(FrId picker, uint32_t i) { return FrGetChild(picker, 3 + int32_t(i)); }
  static CrAppearancePickState PickState(FrId picker) {
    CrAppearancePickState s{};
    FrSendMsg(picker, CR_PICK_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  static CrAppearanceCellState CellState(FrId cell) {
    CrAppearanceCellState s{};
    FrSendMsg(cell, CR_CELL_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  // Runs the client for `seconds` in frames of 1/60 s.
  void Run(float seconds) {
    for (int f = 0; f < int(std::lround(seconds * 60)); ++f) Frame(17);
  }
  static size_t EntriesOf(FrId picker) {
    size_t n = 0;
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) {
      const auto it = g_crAppEntries.find(Cell(picker, i));
      if (it != g_crAppEntries.end()) n += it->second.size();
    }
    return n;
  }
};

TEST(CrAppearanceGeometry, CellsFillRowsOfFourFromTheTopAndThePickerCountsEveryRow) {
  struct Case {
    uint32_t count, index;
    float x, y, pickerHeight;
  } cases[] = {
      {16, 0, 8, 296 - 73 - 23, 319},     {16, 3, 227, 296 - 73 - 23, 319},   {16, 4, 8, 319 - 146 - 23, 319},
      {16, 15, 227, 319 - 292 - 23, 319}, {7, 6, 154, 173 - 146 - 23, 173},  // the partial row stays inside
      {4, 2, 154, 100 - 73 - 23, 100},    {1, 0, 8, 4, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " choices, cell " << c.index);
    const Vec2 size = CrAppearancePickSize(c.count);
    EXPECT_FLOAT_EQ(size.x, 308);
    EXPECT_FLOAT_EQ(size.y, c.pickerHeight);
    const Vec2 base = CrAppearanceCellBase(c.index, size.y);
    EXPECT_FLOAT_EQ(base.x, c.x);
    EXPECT_FLOAT_EQ(base.y, size.y - float(c.index / 4 + 1) * 73 - 23);
    EXPECT_GE(base.y, 4.0f) << "no cell below the picker";
  }
  EXPECT_FLOAT_EQ(CrAppearancePickSize(0).y, 27);
}

TEST(CrAppearanceKeys, EveryKeyStaysInsideTheChoices) {
  // Seven choices: a full row (0-3) and a partial one (4-6).
  struct Case {
    uint32_t key;
    uint32_t next[7];
  } cases[] = {
      {CR_KEY_ROW_ON, {4, 5, 6, 3, 0, 1, 2}},    // a row on, or back to the first row's column
      {CR_KEY_BACK, {6, 0, 1, 2, 3, 4, 5}},      // the first wraps to the last
      {CR_KEY_ON, {1, 2, 3, 4, 5, 6, 0}},        // the last wraps to the first
      {CR_KEY_ROW_BACK, {4, 5, 6, 3, 0, 1, 2}},  // a row back; column 3 has no second row
  };
  for (const Case& c : cases)
    for (uint32_t from = 0; from < 7; ++from)
      EXPECT_EQ(CrAppearanceKeyStep(c.key, from, 7), c.next[from]) << "key " << c.key << " from " << from;
  for (uint32_t key = CR_KEY_ROW_ON; key <= CR_KEY_ROW_BACK; ++key) {
    EXPECT_EQ(CrAppearanceKeyStep(key, 0, 0), 0u) << "no choices: nothing moves";
    EXPECT_LT(CrAppearanceKeyStep(key, 9, 7), 7u) << "a choice outside counts as the first";
    EXPECT_EQ(CrAppearanceKeyStep(key, 0, 1), 0u);
  }
  EXPECT_EQ(CrAppearanceKeyStep(CR_KEY_ROW_BACK, 1, 16), 13u);
  EXPECT_EQ(CrAppearanceKeyStep(CR_KEY_ROW_ON, 13, 16), 1u);
}

TEST(CrAppearanceSpring, OneStepFromRestFollowsTheDampedFormula) {
  CrSpring s = {68, 78.2f, 0, 0.075f};
  const float t = 1.0f / 60, omega = 2 / 0.075f, x = omega * t;
  const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  const float change = 68 - 78.2f, temp = omega * change * t;
  CrSpringStep(&s, t);
  EXPECT_NEAR(s.velocity, -omega * temp * e, 1e-4);
  EXPECT_NEAR(s.current, 78.2f + (change + temp) * e, 1e-4);
  for (int i = 0; i < 120; ++i) CrSpringStep(&s, t);
  EXPECT_NEAR(s.current, 78.2f, 0.01) << "settles on the target without running past it for long";
}

TEST_F(CrAppearanceTest, PickersStandInTwoColumnsAndHideCellsBeyondTheirChoices) {
  const FrId group = Group();
  ASSERT_TRUE(group);
  const uint32_t fields[4] = {CR_FIELD_HAIR_STYLE, CR_FIELD_HAIR_COLOR, CR_FIELD_FACE, CR_FIELD_SKIN};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const FrId picker = Picker(i);
    ASSERT_TRUE(picker);
    const uint32_t n = std::min(CrAppearanceChoiceCount(Ctx(), fields[i]), CR_APPEARANCE_CELLS);
    ASSERT_GT(n, 0u) << "the demo content offers choices";
    const FrRect r = GmInputDriver::RootRect(picker);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 308);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, CrAppearancePickSize(n).y);
    for (uint32_t c = 0; c < CR_APPEARANCE_CELLS; ++c)
      EXPECT_EQ(FrIsVisible(Cell(picker, c)) != 0, i == 0 && c < n) << "cell " << c;
  }
  // Left column over the right one, each lower picker 40 units from the one above.
  const FrRect a = GmInputDriver::RootRect(Picker(0)), b = GmInputDriver::RootRect(Picker(1));
  const FrRect c = GmInputDriver::RootRect(Picker(2)), g = GmInputDriver::RootRect(group);
  EXPECT_FLOAT_EQ(a.x0, b.x0);
  EXPECT_FLOAT_EQ(a.x0 - g.x0, 20);
  EXPECT_FLOAT_EQ(g.x1 - c.x1, 20);
  EXPECT_NEAR(std::fabs(a.y0 - b.y0), (b.y1 - b.y0) + 40, 0.01);
}

TEST_F(CrAppearanceTest, TheHoveredPickerFadesInAndTheOthersOut) {
  Group();
  Run(1);
  EXPECT_TRUE(PickState(Picker(0)).active) << "the hair style picker starts active";
  EXPECT_FLOAT_EQ(FrGetOpacity(FrGetChild(Picker(0), 0)), 1);
  EXPECT_FLOAT_EQ(FrGetOpacity(FrGetChild(Picker(1), 0)), 0.1f);

  // The mouse over the face picker's label (a descendant) makes it the active one.
  input().HoverIn(FrGetChild(Picker(2), 1));
  Frame(16);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(PickState(Picker(i)).active, i == 2) << i;
  Run(0.25f);
  const float midway = FrGetOpacity(Cell(Picker(2), 0));
  EXPECT_GT(midway, 0.2f);
  EXPECT_LT(midway, 0.8f);
  Run(0.5f);
  struct Case {
    uint32_t picker;
    float background, marker, cell;
  } cases[] = {{0, 0.1f, 0, 0}, {2, 1, 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.picker);
    EXPECT_NEAR(FrGetOpacity(FrGetChild(Picker(k.picker), 0)), k.background, 1e-4);
    EXPECT_NEAR(FrGetOpacity(FrGetChild(Picker(k.picker), 2)), k.marker, 1e-4);
    EXPECT_NEAR(FrGetOpacity(Cell(Picker(k.picker), 0)), k.cell, 1e-4);
  }
  // Outside every picker none is active.
  input().HoverIn(Kid(CR_CHILD_STATE));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(PickState(Picker(i)).active) << i;
}

TEST_F(CrAppearanceTest, CellsGetTheirLooksOneAtATimeAndOnlyOtherFieldsReload) {
  Group();
  Run(1);
  const FrId hair = Picker(0), face = Picker(2);
  const uint32_t n = std::min(CrAppearanceChoiceCount(Ctx(), CR_FIELD_HAIR_STYLE), CR_APPEARANCE_CELLS);
  ASSERT_GE(n, 2u);

  // A face change while the hair picker is active restarts its loading: one
  // cell at once, then one per 1/32 s; the face picker only marks itself.
  g_crAppEntries.clear();
  const uint32_t faces = CrAppearanceChoiceCount(Ctx(), CR_FIELD_FACE);
  ASSERT_GE(faces, 2u);
  CrContextSetField(Ctx(), CR_FIELD_FACE, 1);
  EXPECT_EQ(EntriesOf(hair), 1u);
  EXPECT_EQ(PickState(hair).loaded, 1u);
  EXPECT_FALSE(PickState(hair).reloadPending);
  EXPECT_TRUE(PickState(Picker(1)).reloadPending) << "an inactive picker reloads when it becomes active";
  EXPECT_FALSE(PickState(face).reloadPending) << "its own field only moves the selection";
  EXPECT_TRUE(CellState(Cell(face, 1)).selected);
  EXPECT_FALSE(CellState(Cell(face, 0)).selected);
  Frame(32);
  EXPECT_EQ(EntriesOf(hair), 2u);
  Run(1);
  EXPECT_EQ(EntriesOf(hair), size_t(n)) << "every shown cell once, no more";
  EXPECT_EQ(EntriesOf(face), 0u);
  // The word a cell shows: the hair style of the cell, the height left open.
  const uint32_t word = g_crAppEntries[Cell(hair, 1)].back();
  const uint32_t value = CrAppearanceValue(CR_FIELD_HAIR_STYLE, 1, CrContextGetField(Ctx(), CR_FIELD_VARIANT),
                                          CrContextGetSex(Ctx()), CrContextGetProfession(Ctx()));
  EXPECT_EQ(ChCliUnpackField(CR_FIELD_HAIR_STYLE, word), value);
  EXPECT_EQ(ChCliUnpackField(CR_FIELD_HEIGHT, word), ChCliUnpackField(CR_FIELD_HEIGHT, ~0u));
  EXPECT_EQ(ChCliUnpackField(CR_FIELD_FACE, word), CrContextGetField(Ctx(), CR_FIELD_FACE));

  // Height and profession changes reload nothing.
  g_crAppEntries.clear();
  for (uint32_t f : {uint32_t(CR_FIELD_HEIGHT), uint32_t(CR_FIELD_PROFESSION)}) FrBroadcastMsg(CR_EVT_FIELD, f, 0);
  Run(0.5f);
  EXPECT_EQ(EntriesOf(hair), 0u);
  EXPECT_EQ(PickState(hair).loaded, n) << "the loading did not start again";

  // The pending picker loads when the mouse reaches it.
  input().HoverIn(FrGetChild(Picker(1), 1));
  EXPECT_FALSE(PickState(Picker(1)).reloadPending);
  EXPECT_GE(EntriesOf(Picker(1)), 1u);
}

TEST_F(CrAppearanceTest, ArrowKeysMoveOnlyTheActivePickersChoice) {
  Group();
  Run(1);
  const uint32_t n = CrAppearanceChoiceCount(Ctx(), CR_FIELD_HAIR_STYLE);
  ASSERT_GE(n, 2u);
  const uint32_t faceBefore = CrContextGetField(Ctx(), CR_FIELD_FACE);
  const auto choice = [&](uint32_t field) {
    return CrAppearanceChoice(field, CrContextGetField(Ctx(), field), CrContextGetField(Ctx(), CR_FIELD_VARIANT),
                              CrContextGetSex(Ctx()), CrContextGetProfession(Ctx()));
  };
  CrContextSetField(Ctx(), CR_FIELD_HAIR_STYLE, 0);
  struct Case {
    uint32_t key, expected;
  } cases[] = {{CR_KEY_BACK, n - 1}, {CR_KEY_ON, 0}, {CR_KEY_ON, 1}};
  for (const Case& c : cases) {
    input().KeyDown(c.key);
    input().KeyUp(c.key);
    EXPECT_EQ(choice(CR_FIELD_HAIR_STYLE), c.expected) << "key " << c.key;
  }
  EXPECT_EQ(CrContextGetField(Ctx(), CR_FIELD_FACE), faceBefore) << "the inactive pickers ignore the keys";
  // The selected cell and the marker follow the choice.
  Frame(16);
  EXPECT_TRUE(CellState(Cell(Picker(0), 1)).selected);
  const FrRect marker = GmInputDriver::RootRect(FrGetChild(Picker(0), 2));
  const FrRect cell = GmInputDriver::RootRect(Picker(0));
  const Vec2 base = CrAppearanceCellBase(1, cell.y1 - cell.y0);
  EXPECT_NEAR(marker.x0 - cell.x0, base.x - 8.1f, 0.01);
  EXPECT_NEAR(marker.x1 - marker.x0, 85.1f, 0.01);
}

TEST_F(CrAppearanceTest, CellsGrowWhenHoveredOrSelectedAndClickSetTheirField) {
  Group();
  Run(1);
  const FrId picker = Picker(0);
  const FrId plain = Cell(picker, 1), chosen = Cell(picker, 0);
  ASSERT_TRUE(CellState(chosen).selected);
  struct Case {
    FrId cell;
    uint32_t hover;
    float size, lift;
    int32_t layer;
  } cases[] = {
      {plain, 1, 78.2f, 5.1f, 2}, {plain, 0, 68, 0, 1},
      {chosen, 0, 78.2f, 5.1f, 2},  // a selected cell keeps its look
  };
  for (const Case& c : cases) {
    // Off a cell onto the label: the picker stays the active one.
    input().HoverIn(c.hover ? c.cell : FrGetChild(picker, 1));
    const CrAppearanceCellState s = CellState(c.cell);
    EXPECT_FLOAT_EQ(s.size.target, c.size);
    EXPECT_FLOAT_EQ(s.lift.target, c.lift);
    Run(1);
    const FrRect r = GmInputDriver::RootRect(c.cell), p = GmInputDriver::RootRect(picker);
    EXPECT_NEAR(r.x1 - r.x0, c.size, 0.05);
    EXPECT_NEAR(r.x0 - p.x0, CrAppearanceCellBase(c.cell == plain ? 1 : 0, p.y1 - p.y0).x - c.lift, 0.05);
  }

  sound.Forget();
  input().Click(FrButtonLeft, [&] {
    const FrRect r = GmInputDriver::RootRect(plain);
    return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }());
  EXPECT_TRUE(sound.Played(CR_SOUND_APPEARANCE));
  EXPECT_TRUE(CellState(plain).selected);
  EXPECT_FALSE(CellState(chosen).selected);
  const std::vector<std::string> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "20000000:2"), events.end());
}

TEST_F(CrAppearanceTest, AFadeContinuesFromTheCellsCurrentOpacity) {
  Group();
  Run(1);
  const FrId cell = Cell(Picker(0), 0);
  FrSetOpacity(cell, 0.75f);
  const float fade[3] = {1, 0, 0.5f};
  FrSendMsg(cell, CR_CELL_MSG_FADE, reinterpret_cast<uintptr_t>(fade), 0);
  EXPECT_NEAR(CellState(cell).fade.elapsed, 0.125f, 1e-5) << "a quarter of the way down already";
  Run(0.2f);
  EXPECT_NEAR(FrGetOpacity(cell), 0.75f - 0.2f / 0.5f, 0.05);
  Run(0.5f);
  EXPECT_FLOAT_EQ(FrGetOpacity(cell), 0);
}

}  // namespace
