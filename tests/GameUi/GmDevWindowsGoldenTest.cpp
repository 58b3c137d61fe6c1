// The announcement window, the animation monitor and the performance
// monitor's figures line drawn through the whole chain into pixels, in the
// content set's plain art and words as make run shows them, each over a
// plain backdrop so nothing of an earlier picture shows through.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Hud/GmHudApi.h"
#include "support/gameui/GmBackdrop.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GmDevWindowsGoldenTest : public GmWindowGoldenOn<GmUiKit> {
 protected:
  void SetUp() override {
    artStyle_ = ContentUiArtStyle::kPlain;
    GmWindowGoldenOn<GmUiKit>::SetUp();
    backdrop_ = std::make_unique<GmBackdrop>(view().frame(), 0xFF3A4A5C, -8);
  }
  void TearDown() override {
    for (FrId f : opened_)
      if (FrExists(f)) FrDestroy(f);
    backdrop_.reset();
    GmWindowGoldenOn<GmUiKit>::TearDown();
  }
  FrId Open(int32_t child, FrProc proc, uintptr_t data = 0, const wchar* name = nullptr) {
    const FrId f = view().Open(child, proc, data, 0, name);
    opened_.push_back(f);
    return f;
  }
  static void Report(uint32_t agent, const wchar* name, const wchar* sequence, const wchar* animation) {
    // The name comes marked up, as an agent's encoded name.
    GameEvtGmAnimReportRec rec{agent, TextFormatId(TextIdLiteral, 7, name, 0), sequence, animation};
    GameEvtSend<GameEvtGmAnimReport>(&rec);
  }

  std::unique_ptr<GmBackdrop> backdrop_;
  std::vector<FrId> opened_;
};

TEST_F(GmDevWindowsGoldenTest, AnnouncementWithItsText) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const GameEvtCharTextRec rec{TextFormatId(TextIdLiteral, 7, u"Welcome to the arena. First to three wins.", 0)};
  const FrId w = Open(int32_t(GM_CHILD_WINDOW_FIRST + 7), AnnouncementProcOwn, reinterpret_cast<uintptr_t>(&rec));
  // As the game view's window table opens it: the caption with its title
  // 823, the close box and both resize corners.
  FrSetTitle(w, TextFromId(823));
  Place(w, Vec2{320, 160}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmAnnouncement.png", 336, 184, 2);
}

TEST_F(GmDevWindowsGoldenTest, AnimationMonitorWithTwoRows) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId monitor = Open(int32_t(GM_CHILD_ANIM_MONITOR), GmAnimMonitorProcOwn, 0, u"AnimMonitor");
  Frame(0);
  Report(10, u"Hero", u"walk", u"run_forward");
  Report(21, u"Bryn", u"idle", u"stand_breathe");
  // Its own dialog frame; the reports have shown it.
  FrSetRect(monitor, Vec2{4, 4}, Vec2{400, 160});
  Draw();
  ASSERT_TRUE(FrIsVisible(monitor));
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmAnimMonitor.png", 416, 184, 2);
}

// A row is as tall as its tallest column once was (the texts measured in
// the chain's font): a long name wraps the row taller, a short one after it
// leaves it so (the list does not jump), and another agent's row keeps its own.
TEST_F(GmDevWindowsGoldenTest, AnimationRowNeverShrinks) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId monitor = Open(int32_t(GM_CHILD_ANIM_MONITOR), GmAnimMonitorProcOwn, 0, u"AnimMonitor");
  FrSetRect(monitor, Vec2{4, 4}, Vec2{400, 300});
  Frame(0);
  const auto height = [monitor, this](uint32_t agent, const wchar* name) {
    Report(agent, name, u"walk", u"idle");
    for (int i = 0; i < 10; ++i) Frame(100);
    const FrId list = CtlViewGetContent(FrGetChild(monitor, GM_ANIM_CHILD_VIEW));
    return GmSizeOf(CtlFrameListGetItem(list, int32_t(agent))).y;
  };
  const float one = height(10, u"Ann");
  ASSERT_GT(one, 0);
  const float wrapped = height(10, u"Ann of the Northern Marches, Warden of the Seven Gates and the Long Road");
  EXPECT_GT(wrapped, one) << "the long name wraps";
  EXPECT_FLOAT_EQ(height(10, u"Ann"), wrapped) << "a shorter name keeps the height";
  EXPECT_FLOAT_EQ(height(11, u"Bo"), one) << "another agent's row";
}

// The line the refresh sets, with figures fixed here (the counters of a
// real second differ from run to run).
TEST_F(GmDevWindowsGoldenTest, PerfFiguresLine) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId perf = Open(int32_t(GM_CHILD_PERF), GmPerfProcOwn, 0, u"Perf");
  FrSetRect(perf, Vec2{4, 4}, Vec2{400, 20});
  Frame(0);  // the first refresh, at once
  FrSetText(perf, GmPerfFiguresText(1240, 60, 2048, 0.1234f), 0);
  Draw();  // well within the second before the next
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmPerfLine.png", 416, 32, 2);
}

}  // namespace
