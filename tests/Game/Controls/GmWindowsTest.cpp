#include "Game/Controls/GmWindowsApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/gameui/GmSeamFree.h"
#include "support/gameui/GmUiSpy.h"
#include "support/frame/FrKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GmWindowsTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    GmWindowsTestForgetLogs();
  }
  void TearDown() override {
    GmWindowsTestForgetLogs();
    FrKit::TearDown();
  }
};

// The interims, called through the interims' table: the libraries that fill
// the slots may be linked into this binary.
const GmWindowsTable& GmWinTestInterims() { return GmWindowsInterims(); }

// An empty procedure slot stands in with a placeholder that lives and dies
// like a window, wants no room, and says once that the window is missing.
TEST_F(GmWindowsTest, AnEmptyProcedureSlotMakesAPlaceholderAndLogsOnce) {
  LogLines log;
  const FrId first = FrCreate(FrGetRoot(), 0, 31, GmWinTestInterims().GmChatProc, 0, u"Chat");
  const FrId second = FrCreate(FrGetRoot(), 0, 32, GmWinTestInterims().GmChatProc, 0, u"Chat");
  ASSERT_TRUE(FrExists(first));
  ASSERT_TRUE(FrExists(second));
  const Vec2 size = FrGetPreferredSize(first, Vec2{300.0f, 200.0f});
  EXPECT_EQ(size.x, 0.0f);
  EXPECT_EQ(size.y, 0.0f);
  FrDestroy(first);
  FrDestroy(second);
  EXPECT_FALSE(FrExists(first));
  EXPECT_EQ(log.Count("GmChatProc is not built"), 1u);
  // Another empty slot says so for itself.
  FrDestroy(FrCreate(FrGetRoot(), 0, 33, GmWinTestInterims().InvProc, 0, u"Inventory"));
  EXPECT_EQ(log.Count("InvProc is not built"), 1u);
}

// The interims of the services: 0, none, text id 3 or "not usable".
TEST_F(GmWindowsTest, EmptyServiceSlotsAnswerTheirInterims) {
  LogLines log;
  const GmWindowsTable& t = GmWinTestInterims();
  EXPECT_EQ(t.GmSkGetTypeTextId(12, 0), 3u);
  EXPECT_EQ(t.GmSkGetAttributeRank(12, 7), 0u);
  EXPECT_EQ(t.GmSkGetSeconds(12), 0.0f);
  EXPECT_EQ(t.GmStartMenuEntryUsable(4), 0u);
  EXPECT_EQ(t.GmAnnounceKeyHeld(), 0u);
  EXPECT_EQ(t.VnBagPrefId(2), GM_VN_BAG_PREF_NONE);
  EXPECT_EQ(t.GmMapBuildIconModel(u"icon"), nullptr);
  EXPECT_EQ(GmTextSpy(t.GmSkGetDescriptionAtRank(12, 5)), "3{}");
  EXPECT_EQ(t.GmStartMenuFindEntryByAction(139, nullptr), GM_START_MENU_ENTRY_NONE);
  EXPECT_EQ(t.GmHeroCmdBySlot(2), nullptr);
  t.GmLabelFadeAll();
  t.GmLabelFadeAll();
  EXPECT_EQ(log.Count("GmLabelFadeAll is not built"), 1u);
  EXPECT_EQ(log.Count("VnBagPrefId is not built"), 1u);
}

// What a recorder in a slot saw.
std::vector<std::string> s_gmWinTestSeen;
void GmWinTestObReset() { s_gmWinTestSeen.push_back("ob reset"); }
uint32_t GmWinTestScoreChartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  s_gmWinTestSeen.push_back("score chart " + std::to_string(msg->message));
  return FrCallNextProc(msg, p1, p2);
}

// A filled slot gets the calls with their arguments, and answers for the
// name; taken out again, the interim answers.
TEST_F(GmWindowsTest, AFilledSlotSeesTheCallsUntilItIsTakenOut) {
  const GmSeamFree free(&GmWindowsTable::ObContextReset, &GmWindowsTable::ScoreChartProc);
  s_gmWinTestSeen.clear();
  const auto otherBefore = GmWindows().ObContextDestroy;
  const GmWindowsTable mine{.ScoreChartProc = GmWinTestScoreChartProc, .ObContextReset = GmWinTestObReset};
  GmWindowsFill(mine);
  EXPECT_EQ(GmWindows().ObContextReset, GmWinTestObReset);
  ObContextReset();
  FrDestroy(FrCreate(FrGetRoot(), 0, 31, ScoreChartProc, 0, nullptr));
  // Other slots keep what they held.
  EXPECT_EQ(GmWindows().ObContextDestroy, otherBefore);
  GmWindowsUnfill(mine);

  ObContextReset();
  ASSERT_FALSE(s_gmWinTestSeen.empty());
  EXPECT_EQ(s_gmWinTestSeen[0], "ob reset");
  const auto made = std::find(s_gmWinTestSeen.begin(), s_gmWinTestSeen.end(), "score chart 9");
  EXPECT_NE(made, s_gmWinTestSeen.end());
  EXPECT_NE(std::find(made, s_gmWinTestSeen.end(), "score chart 11"), s_gmWinTestSeen.end());
  EXPECT_EQ(std::count(s_gmWinTestSeen.begin(), s_gmWinTestSeen.end(), "ob reset"), 1);
  EXPECT_EQ(GmWindows().ScoreChartProc, GmWindowsInterims().ScoreChartProc);
}

// Two libraries claiming one name, or a test taking out what it did not put
// in, is the program's own misuse.
TEST_F(GmWindowsTest, FillingASlotTwiceOrUnfillingAnotherFunctionIsFatal) {
  const GmSeamFree free(&GmWindowsTable::ObContextReset, &GmWindowsTable::ScoreChartProc);
  const GmWindowsTable mine{.ObContextReset = GmWinTestObReset};
  GmWindowsFill(mine);
  EXPECT_XQ_ASSERT(GmWindowsFill(mine), "ObContextReset filled twice");
  GmWindowsUnfill(mine);
  EXPECT_XQ_ASSERT(GmWindowsUnfill(mine), "ObContextReset holds another function");
  EXPECT_EQ(GmWindows().ObContextReset, GmWindowsInterims().ObContextReset);
}

// This binary links every library of the program's game UI, as the program
// does: each name of the seam is built by one of them, so none keeps its
// interim (a HUD child or service left to the interim shows nothing).
TEST_F(GmWindowsTest, TheProgramsLibrariesFillEverySlot) {
  std::vector<std::string> interim;
  const GmWindowsTable& t = GmWindows();
  const GmWindowsTable& none = GmWindowsInterims();
#define GM_WIN_TEST_PROC(Name) \
  if (t.Name == none.Name) interim.push_back(#Name);
#define GM_WIN_TEST_SERVICE(R, Name, Params, Args, Interim) GM_WIN_TEST_PROC(Name)
  GM_WINDOWS_PROCS(GM_WIN_TEST_PROC)
  GM_WINDOWS_SERVICES(GM_WIN_TEST_SERVICE)
#undef GM_WIN_TEST_SERVICE
#undef GM_WIN_TEST_PROC
  EXPECT_EQ(interim, std::vector<std::string>{}) << "slots no library fills";
}

}  // namespace
