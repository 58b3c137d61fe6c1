// The skill statistic control: which statistics a skill gets, each kind's
// picture, value and tool-tip text as the control shows them, and the
// control's layout and size.
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The four places are filled independently, but within a place there is an order. A non-zero cost
// word beats adrenaline. In the last place the special kind beats value 1, and value 2 comes last
// and needs flag 1. The special word must equal 0x20000 exactly; 0x20001 leaves the place empty.
TEST(GmCtlSkStatRulesTest, EachPlaceTakesItsKindByTheRecord) {
  constexpr uint32_t N = GM_SKSTAT_NONE;
  struct Case {
    const char* what;
    GmSkStatFacts facts;  // group word, adrenaline, seconds, recharge, special, value 1, value 2, flags
    GmSkStatSlots slots;
  };
  const Case cases[] = {
      {"nothing to show", {0, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N}},
      {"cost group", {5, 0, 0, 0, 0, 0, 0, 0}, {GM_SKSTAT_COST, N, N, N}},
      {"a negative cost word is still one", {-1, 0, 0, 0, 0, 0, 0, 0}, {GM_SKSTAT_COST, N, N, N}},
      {"adrenaline", {0, 100, 0, 0, 0, 0, 0, 0}, {GM_SKSTAT_ADRENALINE, N, N, N}},
      {"both: the cost group", {5, 100, 0, 0, 0, 0, 0, 0}, {GM_SKSTAT_COST, N, N, N}},
      {"time value", {0, 0, 0.25f, 0, 0, 0, 0, 0}, {N, GM_SKSTAT_TIME, N, N}},
      {"recharge", {0, 0, 0, 20, 0, 0, 0, 0}, {N, N, GM_SKSTAT_RECHARGE, N}},
      {"recharge never", {0, 0, 0, GM_SKSTAT_NEVER, 0, 0, 0, 0}, {N, N, N, N}},
      {"special kind", {0, 0, 0, 0, 0x20000, 0, 0, 0}, {N, N, N, GM_SKSTAT_SPECIAL}},
      {"another special word", {0, 0, 0, 0, 0x20001, 0, 0, 0}, {N, N, N, N}},
      {"special kind wins over value 1", {0, 0, 0, 0, 0x20000, 3, 0, 0}, {N, N, N, GM_SKSTAT_SPECIAL}},
      {"value 1", {0, 0, 0, 0, 0, 3, 9, 1}, {N, N, N, GM_SKSTAT_VALUE1}},
      {"value 2 with flag 1", {0, 0, 0, 0, 0, 0, 9, 1}, {N, N, N, GM_SKSTAT_VALUE2}},
      {"value 2 without flag 1", {0, 0, 0, 0, 0, 0, 9, 0x4}, {N, N, N, N}},
      {"all four", {7, 0, 1.5f, 8, 0, 2, 0, 0}, {GM_SKSTAT_COST, GM_SKSTAT_TIME, GM_SKSTAT_RECHARGE, GM_SKSTAT_VALUE1}},
  };
  for (const Case& c : cases) {
    const GmSkStatSlots s = GmSkStatSlotsOf(c.facts);
    // Comparing all four places as one vector prints the whole row on failure, so a kind that
    // landed in the wrong place is easy to see.
    EXPECT_EQ((std::vector<uint32_t>{s.cost, s.time, s.recharge, s.extra}),
              (std::vector<uint32_t>{c.slots.cost, c.slots.time, c.slots.recharge, c.slots.extra}))
        << c.what;
  }
}

// The rule is (cost + 24) / 25 in whole numbers: 25 gives 49 / 25 = 1, 26 gives 50 / 25 = 2. The
// case 65535 needs a sum wider than 16 bits, since a wrapped one would be 23 and give 0 strikes.
TEST(GmCtlSkStatRulesTest, AdrenalineShowsWholeStrikesRoundedUp) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},   {1, 1},   {25, 1},  {26, 2},
                                                  {100, 4}, {110, 5}, {125, 5}, {65535, 2622}};
  for (const auto& [cost, strikes] : cases) EXPECT_EQ(GmSkStatStrikes(cost), strikes) << cost;
}

// Makes one control in the icon kit's view and reads back what it shows through its picture and
// value children, so the tests compare displayed results and not the control's internals.
class GmCtlSkStatTest : public GmSkIconKit {
 protected:
  FrId MakeStat(uint32_t skill, uint32_t kind, Vec2 size = {120, 24}) {
    // A local passed by address as the creation argument. It is valid only until MakeStat returns,
    // which still covers the frame run below.
    const GmSkStatRec rec{skill, kind};
    const FrId stat = FrCreate(view().frame(), 0, 20, GmCtlSkStatProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    // The fixed corner at 100, 100 is what the hover test's pointer positions are counted from:
    // the default size covers x 100 to 220 and y 100 to 124.
    FrSetRect(stat, Vec2{100, 100}, size);
    Frame();
    return stat;
  }
  static std::string ValueOf(FrId stat) {
    Array<wchar> text;
    // The answer is encoded text, which GmTextSpy writes out as a text id with its arguments in
    // braces: "4{1:5}" is text 4 with 5 as argument 1. An empty answer becomes an empty string.
    FrSendMsg(FrGetChild(stat, GM_SKSTAT_CHILD_VALUE), 70, 0, reinterpret_cast<uintptr_t>(&text));
    return text.IsEmpty() ? "" : GmTextSpy(text.Data());
  }
  static uint32_t CellOf(FrId stat) {
    HFrameImageList list = nullptr;
    // 99 is not a cell any case expects, so a picture that gives no answer fails the comparison.
    uint32_t cell = 99;
    CtlImageListGetImage(FrGetChild(stat, GM_SKSTAT_CHILD_PICTURE), &list, &cell);
    EXPECT_NE(list, nullptr) << "the sheet";
    // The query hands out a list handle that the caller has to close, or each call would leave one
    // open.
    if (list) HandleClose(list);
    return cell;
  }
  static FrRect RootRect(FrId frame) {
    Vec2 pos, size;
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    // A frame's position is relative to its parent, so it is mapped through the parent to the
    // root. Only then can the control and its children be compared with each other.
    const Vec2 at = FrMapPoint(FrGetParent(frame), pos, 0);
    return {at.x, at.y, at.x + size.x, at.y + size.y};
  }
};

// Expected texts are built from the skill records, so the test does not depend on particular skill
// data. The tool-tip wraps the shown value as its argument 10: a recharge of 20 shows "4{1:20}"
// and its tip is "908{10:4{1:20}}". Kinds 0 and 8 show text 3 in both places.
TEST_F(GmCtlSkStatTest, EveryKindShowsItsCellValueAndTip) {
  // A skill with a positive cost word, a recharge and value 1; the adrenaline
  // kind reads a skill of its own, as no skill has both costs.
  const uint32_t skill = GmSkFindSkill([](const ConstSkillRec& r) {
    return ConstGetSkillGroupWord(r.costClass) > 0 && r.recharge && r.recharge < 1000 && r.extraCost;
  });
  const uint32_t adrenaline = GmSkFindSkill([](const ConstSkillRec& r) { return r.adrenaline > 0; });
  // The search returns 0 when no skill fits; stopping here keeps the records below from being read
  // for a skill that was not found.
  ASSERT_NE(skill, 0u);
  ASSERT_NE(adrenaline, 0u);
  const ConstSkillRec& r = *ConstGetSkill(skill);
  const std::string n = "4{1:";
  const std::string strikes = n + std::to_string((ConstGetSkill(adrenaline)->adrenaline + 24) / 25) + "}";
  const std::string word = n + std::to_string(ConstGetSkillGroupWord(r.costClass)) + "}";
  const std::string recharge = n + std::to_string(r.recharge) + "}";
  const std::string value1 = "858{10:" + n + std::to_string(r.extraCost) + "}}";
  const std::string value2 = n + std::to_string(r.byte55) + "}";
  struct Case {
    uint32_t kind, cell;
    std::string value;
    uint32_t tip;
  };
  const Case cases[] = {
      {0, 8, "3{}", 3},          {1, 4, strikes, 905},          {2, 5, "858{10:4{1:5}}", 906},
      {3, 1, word, 907},         {4, 7, value1, 73188},         {5, 2, "61005{}", 910},
      {6, 3, recharge, 908},     {7, 0, "5{1:1}", 909},         {8, 6, "3{}", 3},
      {9, 10, value2, 3},
  };
  // Both time helpers get fixed answers, so kind 5 shows text 61005 whatever the skill's real time
  // is, and the recorder keeps their arguments for the checks after the loop.
  GmSeamRecorder seam({"GmSkGetSeconds", "GmSkFormatQuarters"});
  seam.Answer("GmSkGetSeconds", 2.5);
  seam.AnswerText("GmSkFormatQuarters", TextFromId(61005));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const uint32_t of = c.kind == GM_SKSTAT_ADRENALINE ? adrenaline : skill;
    const FrId stat = MakeStat(of, c.kind);
    EXPECT_EQ(CellOf(stat), c.cell);
    EXPECT_EQ(ValueOf(stat), c.value);
    EXPECT_EQ(GmTextSpy(GmSkStatTipText(of, c.kind)), std::to_string(c.tip) + "{10:" + c.value + "}");
    EXPECT_TRUE(FrHasTooltip(stat));
    FrDestroy(stat);
  }
  // The time value: the helper's seconds, formatted in quarters by the other helper.
  EXPECT_EQ(seam.CallsOf("GmSkGetSeconds").at(0), std::to_string(skill));
  // The 2.5 answered by the first helper arrives here as the second one's argument, which proves
  // that the value is passed on unchanged.
  EXPECT_EQ(seam.CallsOf("GmSkFormatQuarters").at(0), "2.5");
}

// The tip has to open over the bare control as well as over either child, so that a child under
// the pointer does not swallow the hover. The three points are the empty left part, the picture at
// the right edge and the value beside it.
TEST_F(GmCtlSkStatTest, HoverOpensTheTipNamingTheStatistic) {
  const uint32_t skill = GmSkFindSkill([](const ConstSkillRec& r) { return r.recharge && r.recharge < 1000; });
  const FrId stat = MakeStat(skill, GM_SKSTAT_RECHARGE);
  // This gives the value a width to hover over. The tip must still show the recharge from the
  // skill record, so it is not built from the text on display.
  CtlTextSetTextLayout(FrGetChild(stat, GM_SKSTAT_CHILD_VALUE), u"1234");
  Frame();
  for (Vec2 at : {Vec2{105, 112}, Vec2{215, 112}, Vec2{200, 112}}) {
    input().Move(at);
    Frame();
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    ASSERT_NE(tip, 0u) << "at " << at.x << ": the control, the picture, the value";
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(tip, 0), &text);
    ASSERT_TRUE(text.Count());
    EXPECT_EQ(GmTextSpy(text.Data()), "908{10:4{1:" + std::to_string(ConstGetSkill(skill)->recharge) + "}}");
    // Moving off the control and running a frame ends this hover, so the next point has to open
    // the tip by itself.
    input().Move({600, 600});
    Frame();
  }
  FrDestroy(stat);
}

// Negative words use text 5 with the sign removed, where positive ones use text 4: a word of -1
// shows as "5{1:1}".
TEST_F(GmCtlSkStatTest, ANegativeCostWordShowsBelowZero) {
  const uint32_t skill = GmSkFindSkill([](const ConstSkillRec& r) { return ConstGetSkillGroupWord(r.costClass) < 0; });
  ASSERT_NE(skill, 0u);
  const FrId stat = MakeStat(skill, GM_SKSTAT_COST);
  EXPECT_EQ(ValueOf(stat), "5{1:" + std::to_string(-ConstGetSkillGroupWord(ConstGetSkill(skill)->costClass)) + "}");
  FrDestroy(stat);
}

TEST_F(GmCtlSkStatTest, PictureAtTheRightValueBesideItSizeOfBoth) {
  // The height of 30 is set apart from the default so that the centring is measured on a given
  // rectangle.
  const FrId stat = MakeStat(1, GM_SKSTAT_RECHARGE, {120, 30});
  const FrId picture = FrGetChild(stat, GM_SKSTAT_CHILD_PICTURE), value = FrGetChild(stat, GM_SKSTAT_CHILD_VALUE);
  // No string files here: a text as given, so that the value has a width.
  CtlTextSetTextLayout(value, u"1234");
  Frame();
  const Vec2 p = FrGetPreferredSize(picture, {0, 0}), v = FrGetPreferredSize(value, {0, 0});
  ASSERT_GT(v.x, 0);
  const Vec2 both = FrGetPreferredSize(stat, {0, 0});
  EXPECT_EQ(both.x, p.x + v.x);
  EXPECT_EQ(both.y, std::max(p.y, v.y));

  // Edge sums are twice the centre, which avoids halving. With the control from y 100 to 130 the
  // picture's sum is 230 (centre 115) and the value's is 234 (centre 117), because y grows upward
  // and the value leaves out the bottom 4 units.
  const FrRect s = RootRect(stat), pr = RootRect(picture), vr = RootRect(value);
  EXPECT_EQ(pr.x1, s.x1);
  EXPECT_EQ(pr.y0 + pr.y1, s.y0 + s.y1) << "the picture centred on the height";
  EXPECT_EQ(vr.x1, pr.x0) << "the value just left of the picture";
  EXPECT_EQ(vr.y0 + vr.y1, s.y0 + 4 + s.y1) << "centred on the height above the bottom 4 units";
  FrDestroy(stat);
}

}  // namespace
