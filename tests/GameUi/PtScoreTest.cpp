// The score displays: the box's rows by key from the mission client's score
// entries and their places, a row's children by its flags and texts, its
// label flash and clock, and the summary's single and two-sided forms.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Compass/CompassApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "support/gameui/GmMissionKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Checks the score displays at three levels: the whole box, fed through the mission client, a
// single row made straight from a record, and the summary. In the box an entry travels through the
// client to a row whose child id is the entry's key; the other two get a record at creation and
// later ones by message. Frames made by hand hang under host_, and a test that destroys it early
// has to set it to 0 for TearDown. Positions are read after Frame, which runs the layout.
constexpr uint32_t kScoreTestRed = 0xFFFF0000, kScoreTestBlue = 0xFF0000FF;

class PtScoreTest : public GmMissionKit {
 protected:
  // The host goes before the base fixture is taken down. The existence check covers tests that
  // made no host or have destroyed it already.
  void TearDown() override {
    if (host_ && FrExists(host_)) FrDestroy(host_);
    GmMissionKit::TearDown();
  }
  FrId Box() {
    Status();
    return FrGetChild(Content(), GM_MISSION_CHILD_SCORE);
  }
  // A score entry set by the mission client (message 427's path).
  static void Entry(uint32_t key, uint32_t flags, const wchar* value, const wchar* label, uint32_t icon = 18,
                    uint32_t limitMs = 0) {
    MsCliGetContext()->MsCliClockAdd(key, flags, limitMs, value, kScoreTestRed, label, kScoreTestBlue, icon, 2);
  }
  // A row alone under a host of the root, made from a record.
  FrId Row(const GameEvtMissionScoreRec& rec) {
    host_ = FrCreate(0, 0, 904, HostProc, 0, nullptr);
    FrSetRect(host_, Vec2{100, 100}, Vec2{150, 100});
    // The record's index becomes the child id, and the record itself is handed over as the
    // creation parameter, so the row has its texts and flags from the start.
    const FrId row = FrCreate(host_, 256, int32_t(rec.index), ScoreBoxRowProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSetRect(row, Vec2{0, 0}, Vec2{150, 100});
    return row;
  }
  static uint32_t HostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
  // One character per child from 0 to 4: its digit if it exists, a dash if not. A row with an icon
  // frame and a label reads "-1-3-".
  static std::string Kids(FrId row) {
    std::string out;
    for (int32_t id = SCORE_ROW_FLASH; id <= SCORE_ROW_VALUE; ++id)
      out += FrGetChild(row, id) ? std::to_string(id) : "-";
    return out;
  }
  static uint32_t Style(FrId text) { return FrFromIdOrNull(text)->textStyle; }
  static uint32_t Colour(FrId text) { return CtlGetMsg(text, 71, 0, 0); }

  FrId host_ = 0;
};

TEST_F(PtScoreTest, TheBoxKeepsARowPerScoreEntry) {
  const FrId box = Box();
  EXPECT_EQ(GmWindows().ScoreBoxProc, &ScoreBoxProcOwn) << "the seam's slot holds the real box";
  EXPECT_EQ(GmMissionPoint(FrGetPreferredSize(box, Vec2{0, 0})), "(466, 208)") << "not the interim";
  Entry(0, 0, T(200).c_str(), u"Reds");
  Entry(2, 0, T(201).c_str(), u"Blues");
  const FrId row0 = FrGetChild(box, 0);
  ASSERT_NE(row0, 0u);
  EXPECT_EQ(Text(FrGetChild(row0, SCORE_ROW_VALUE)), "200{}");
  // The same key updates its row in place; removal destroys it.
  Entry(0, 0, T(300).c_str(), u"Reds");
  EXPECT_EQ(FrGetChild(box, 0), row0);
  EXPECT_EQ(Text(FrGetChild(row0, SCORE_ROW_VALUE)), "300{}");
  MsCliGetContext()->MsCliClockRemove(2);
  EXPECT_EQ(FrGetChild(box, 2), 0u);
  // A key without a place gets a hidden row and one log line.
  const size_t before = log.Count("has no place");
  // The places are keys 0 to 5, so 6 is the first key without one. The row is still made, so later
  // updates and the removal can find it by key.
  Entry(6, 0, u"1", u"Extra");
  ASSERT_NE(FrGetChild(box, 6), 0u);
  EXPECT_FALSE(FrIsVisible(FrGetChild(box, 6)));
  EXPECT_EQ(log.Count("has no place"), before + 1);
}

TEST_F(PtScoreTest, TheBoxMeasuresWideOrTallAndPlacesRowsByKey) {
  const FrId box = Box();
  // Tall is chosen when the height exceeds the width, so 300 by 300 still counts as wide. The
  // sizes fit cells of 150 by 100 with gaps of 8: tall is 2 x 150 + 8 = 308 by 3 x 100 + 2 x 8 =
  // 316, wide is 466 by 208.
  EXPECT_EQ(GmMissionPoint(FrGetPreferredSize(box, Vec2{300, 301})), "(308, 316)");
  EXPECT_EQ(GmMissionPoint(FrGetPreferredSize(box, Vec2{300, 300})), "(466, 208)");
  // Cells of keys 0 to 5 (bottom-left corners): rows 1, 0, 2 on the first
  // line, 4 and 5 as a pair on it, 3 on the second line.
  struct Case {
    const char* what;
    // Bit 4 picks the tall form. In the wide form bit 2 swaps the two lines, and in the tall form
    // bit 1 swaps the two columns. Neighbouring cells are 158 or 108 apart, and the pair 4 and 5
    // stands half a step in between: 79 and 237, or 54 and 162.
    uint32_t sides;
    Vec2 size;
    const char* cells;
  } cases[] = {
      {"wide, upper half", 0, {466, 208}, "(158, 108) (0, 108) (316, 108) (158, 0) (79, 108) (237, 108)"},
      {"wide, lower half", 2, {466, 208}, "(158, 0) (0, 0) (316, 0) (158, 108) (79, 0) (237, 0)"},
      {"tall, left half", 4, {308, 316}, "(0, 108) (0, 0) (0, 216) (158, 108) (0, 54) (0, 162)"},
      {"tall, right half", 5, {308, 316}, "(158, 108) (158, 0) (158, 216) (0, 108) (158, 54) (158, 162)"},
  };
  for (const Case& c : cases) {
    std::string got;
    for (uint32_t key = 0; key < SCORE_BOX_PLACES; ++key)
      got += (key ? " " : "") + GmMissionPoint(ScoreBoxCell(key, c.sides, c.size));
    EXPECT_EQ(got, c.cells) << c.what;
  }
  // The real box puts each row in its cell, as high as it prefers, at the
  // cell's top: row 3 one line (108) from row 0, both 150 wide.
  Entry(0, 0, u"7", u"Gold");
  Entry(3, 0, u"2", u"Silver");
  Frame();
  Vec2 pos0{0, 0}, size0{0, 0}, pos3{0, 0}, size3{0, 0};
  FrGetGeometry(FrGetChild(box, 0), &pos0, &size0, nullptr, nullptr);
  FrGetGeometry(FrGetChild(box, 3), &pos3, &size3, nullptr, nullptr);
  EXPECT_EQ(size0.x, 150);
  EXPECT_GT(size0.y, 0);
  EXPECT_EQ(pos3.x, pos0.x);
  // Compares the top edges, y plus height, because rows differ in height and hang from the top of
  // their cells. The absolute value leaves open whether the second line is above or below.
  EXPECT_EQ(std::abs((pos3.y + size3.y) - (pos0.y + size0.y)), 108);
}

TEST_F(PtScoreTest, ARowsChildrenFollowItsFlagsAndTexts) {
  struct Case {
    const char* what;
    uint32_t flags;
    // A null and an empty text both leave the child out: the row with u"" as value has no child 4.
    const wchar* value;
    const wchar* label;
    uint32_t icon;
    const char* kids;  // children 0 to 4
    uint32_t labelStyle;
    bool tip;
  } cases[] = {
      {"plain label and value", 0, u"3", u"Reds", 18, "---34", 0, false},
      {"emphasised label", 1, u"3", u"Reds", 18, "---34", 10, false},
      {"clock, no texts", 2, nullptr, nullptr, 18, "--2--", 0, false},
      {"tooltip frame and icon", 4, u"", u"Reds", 5, "-1-3-", 0, true},
      {"icon 17 shows, 18 and above do not", 0, nullptr, u"x", 17, "-1-3-", 0, false},
      {"icon 11 has no picture", 0, nullptr, u"x", 11, "---3-", 0, false},
      {"everything", 7, u"9", u"Reds", 0, "-1234", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameEvtMissionScoreRec rec{1, c.flags, 0, c.value, kScoreTestRed, c.label, kScoreTestBlue, c.icon, 2};
    const FrId row = Row(rec);
    EXPECT_EQ(Kids(row), c.kids);
    if (const FrId label = FrGetChild(row, SCORE_ROW_LABEL)) {
      EXPECT_EQ(Style(label), c.labelStyle);
      EXPECT_EQ(Colour(label), kScoreTestBlue);
    }
    EXPECT_EQ(FrHasHandler(row, UiCtlTipProc) != 0, c.tip);
    // The same row given the plain record drops what that lacks.
    GameEvtMissionScoreRec plain{1, 0, 0, nullptr, 0, nullptr, 0, 18, 0};
    // An update has to take children and the tooltip handler away as well as add them. Losing the
    // label counts as no flash, so child 0 stays absent too.
    FrSendMsg(row, SCORE_ROW_MSG_RECORD, reinterpret_cast<uintptr_t>(&plain), 0);
    EXPECT_EQ(Kids(row), "-----");
    EXPECT_FALSE(FrHasHandler(row, UiCtlTipProc));
    FrDestroy(host_);
    host_ = 0;
  }
}

TEST_F(PtScoreTest, TheLabelFlashesOnlyWhenItChanged) {
  GameEvtMissionScoreRec rec{1, 0, 0, u"3", kScoreTestRed, u"Reds", kScoreTestBlue, 18, 2};
  const FrId row = Row(rec);
  EXPECT_EQ(FrGetChild(row, SCORE_ROW_FLASH), 0u) << "no flash at creation";
  rec.text1 = u"4";
  FrSendMsg(row, SCORE_ROW_MSG_RECORD, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(FrGetChild(row, SCORE_ROW_FLASH), 0u) << "a new value alone";
  rec.text2 = u"Reds lead";
  FrSendMsg(row, SCORE_ROW_MSG_RECORD, reinterpret_cast<uintptr_t>(&rec), 0);
  const FrId flash = FrGetChild(row, SCORE_ROW_FLASH);
  ASSERT_NE(flash, 0u);
  EXPECT_TRUE(FrHasHandler(flash, CompassQuestEffectProc));
}

TEST_F(PtScoreTest, TheClockCountsEveryHalfSecond) {
  Box();
  struct Case {
    const char* what;
    // Whole seconds are shown and the rest is cut off: 3600999 ms reads 01:00:00, and one second
    // later 3599999 ms reads 59:59. A limit of 2000 ms reaches 00:00 after two seconds and stays
    // there.
    uint32_t limitMs;
    std::vector<std::string> seen;  // at the start, after 1, 2 and 3 seconds
  } cases[] = {
      {"without a limit it counts up", 0, {"00:00", "00:01", "00:02", "00:03"}},
      {"with a limit it counts down to 0", 2000, {"00:02", "00:01", "00:00", "00:00"}},
      {"from an hour it shows hours", 3600999, {"01:00:00", "59:59", "59:58", "59:57"}},
  };
  const FrId box = FrGetChild(Content(), GM_MISSION_CHILD_SCORE);
  for (const Case& c : cases) {
    Entry(0, MSN_CLOCK_TIMED, nullptr, nullptr, 18, c.limitMs);
    const FrId clock = FrGetChild(FrGetChild(box, 0), SCORE_ROW_CLOCK);
    ASSERT_NE(clock, 0u) << c.what;
    std::vector<std::string> seen{Clock(Text(clock))};
    for (int i = 0; i < 3; ++i) {
      // The fake time moves before the frame runs, so the frame already sees the new time. Two
      // halves make one second per reading.
      for (int half = 0; half < 2; ++half) TimeAdvanceFake(500), Frame(500);
      seen.push_back(Clock(Text(clock)));
    }
    EXPECT_EQ(seen, c.seen) << c.what;
    MsCliGetContext()->MsCliClockRemove(0);
  }
}

TEST_F(PtScoreTest, TheSummaryShowsOneLineOrTwoTeamHalves) {
  host_ = FrCreate(0, 0, 905, HostProc, 0, nullptr);
  FrSetRect(host_, Vec2{0, 0}, Vec2{400, 200});
  GameEvtCharScoreNoticeRec rec{0, u"Round 1", 0, nullptr, 0};
  const FrId summary = FrCreate(host_, 256, 0, ScoreSummaryProcOwn, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrSetRect(summary, Vec2{0, 0}, Vec2{400, 100});
  auto kids = [&] {
    std::string out;
    for (int32_t id = 0; id <= SCORE_SUMMARY_SINGLE; ++id) out += FrGetChild(summary, id) ? std::to_string(id) : "-";
    return out;
  };
  EXPECT_EQ(kids(), "----4");
  EXPECT_EQ(Colour(FrGetChild(summary, SCORE_SUMMARY_SINGLE)), 0xFFFFFFFFu);
  // Teams make the two coloured halves under the line; text A changed from
  // the single line's, so side 0 flashes.
  GameEvtCharScoreNoticeRec teams{1, u"10", 2, u"8", 0};
  FrSendMsg(summary, SCORE_SUMMARY_MSG_RECORD, reinterpret_cast<uintptr_t>(&teams), 0);
  // Children 0 and 1 are the halves, 2 and 3 their flashes and 4 the single line. Side 1 had no
  // text before, so its first text makes no flash.
  EXPECT_EQ(kids(), "012-4");
  EXPECT_EQ(Colour(FrGetChild(summary, SCORE_SUMMARY_HALF_A)), ConstGetTeamColor2(1));
  EXPECT_EQ(Colour(FrGetChild(summary, SCORE_SUMMARY_HALF_B)), ConstGetTeamColor2(2));
  Frame();
  const FrId single = FrGetChild(summary, SCORE_SUMMARY_SINGLE), a = FrGetChild(summary, 0),
             b = FrGetChild(summary, 1);
  // Tests for the start of the string, leaving the height open because it comes from the text.
  EXPECT_EQ(Rect(single).rfind("(0, 0) 400 x ", 0), 0u) << Rect(single);
  Vec2 singleSize{0, 0}, aPos{0, 0}, bPos{0, 0}, bSize{0, 0};
  FrGetGeometry(single, nullptr, &singleSize, nullptr, nullptr);
  FrGetGeometry(a, &aPos, nullptr, nullptr, nullptr);
  FrGetGeometry(b, &bPos, &bSize, nullptr, nullptr);
  EXPECT_EQ(GmMissionPoint(aPos), GmMissionPoint(Vec2{0, singleSize.y})) << "the halves above the line";
  EXPECT_EQ(GmMissionPoint(bPos), GmMissionPoint(Vec2{200, singleSize.y}));
  // Unchanged texts make no flash; B's new text flashes at the right end of its half.
  const FrId flashA = FrGetChild(summary, SCORE_SUMMARY_FLASH_A);
  FrSendMsg(summary, SCORE_SUMMARY_MSG_RECORD, reinterpret_cast<uintptr_t>(&teams), 0);
  // The same frame id shows that the running flash was left alone and not made anew.
  EXPECT_EQ(FrGetChild(summary, SCORE_SUMMARY_FLASH_A), flashA);
  EXPECT_EQ(FrGetChild(summary, SCORE_SUMMARY_FLASH_A + 1), 0u);
  GameEvtCharScoreNoticeRec later{1, u"10", 2, u"9", 0};
  FrSendMsg(summary, SCORE_SUMMARY_MSG_RECORD, reinterpret_cast<uintptr_t>(&later), 0);
  EXPECT_EQ(FrGetChild(summary, SCORE_SUMMARY_FLASH_A), flashA);
  const FrId flashB = FrGetChild(summary, SCORE_SUMMARY_FLASH_A + 1);
  ASSERT_NE(flashB, 0u);
  Frame();
  Vec2 fxPos{0, 0};
  FrGetGeometry(flashB, &fxPos, nullptr, nullptr, nullptr);
  // Half B starts at x 200; if it is 200 wide, the flash stands at 200 + 200 - 12 = 388, halfway
  // up the half.
  EXPECT_EQ(GmMissionPoint(fxPos), GmMissionPoint(Vec2{bPos.x + bSize.x - 12, bPos.y + bSize.y / 2}));
}

}  // namespace
