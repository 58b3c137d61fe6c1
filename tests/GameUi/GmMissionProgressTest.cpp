// The mission progress window: items faded in and out as the map announces
// them, lined up along the nearer screen edges, their labels, tips and bar
// values, and the glide of the bars on the one map that has it.
#include "Ui/Controls/UiTipApi.h"
#include "support/gameui/GmMissionKit.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Checks the progress window from the inside out: the placing of items as plain arithmetic, one
// spring step repeated against its formula, then a live window fed by game events. In the live
// tests Make must come first, since the helpers read the window it stores. Announce fills the
// stub's item before it sends the event, because the window takes names, tips and values from
// there. Run then lets frames pass so that fades and layout have happened before a test reads
// opacities, rectangles or bar values.
TEST(GmProgressArrange, ItemsKeepToTheEdgesTheirHalvesName) {
  // The two sizes differ along the stacking axis, so each position shows whose extent was used.
  // Tall items stand 2 apart: 0, then 16 + 2 = 18, or from the right 100 - 16 = 84, then 84 - 2 -
  // 20 = 62. Wide ones stand 3 apart: 0, then 30 + 3 = 33, or from y = h 100 - 30 = 70, then 70 -
  // 3 - 20 = 47.
  const Vec2 tall[2] = {{16, 150}, {20, 150}}, wide[2] = {{150, 30}, {150, 20}};
  struct Case {
    const char* what;
    Vec2 size;
    bool upper, left;
    const Vec2* sizes;
    const char* pos;
  } cases[] = {
      {"portrait, left: rightwards from 0", {100, 300}, true, true, tall, "(0, 0) (18, 0)"},
      {"portrait, right: leftwards from the right edge", {100, 300}, true, false, tall, "(84, 0) (62, 0)"},
      {"portrait, other half: against y = h", {100, 300}, false, true, tall, "(0, 150) (18, 150)"},
      {"landscape, upper: up from y = 0", {260, 100}, true, true, wide, "(0, 0) (0, 33)"},
      {"landscape, other half: down from y = h", {260, 100}, false, true, wide, "(0, 70) (0, 47)"},
      {"landscape, right: against x = w", {260, 100}, false, false, wide, "(110, 70) (110, 47)"},
      {"square counts as portrait", {100, 100}, true, true, tall, "(0, 0) (18, 0)"},
  };
  for (const Case& c : cases) {
    Vec2 pos[2];
    GmProgressArrange(c.size, c.upper, c.left, 2, c.sizes, pos);
    EXPECT_EQ(GmMissionPoint(pos[0]) + " " + GmMissionPoint(pos[1]), c.pos) << c.what;
  }
}

TEST(GmProgressSpring, TheStepFollowsTheClosedFormWithoutOvershoot) {
  // From rest at 0 towards 1 with omega = 4: 1 - (1 + 4t) e^(-4t).
  GmProgressSpring s{0, 0};
  float t = 0;
  for (int i = 0; i < 60; ++i) {
    // Each result is fed back in, so an error in one step would grow over the 60 steps, which
    // cover 3 seconds.
    s = GmProgressSpringStep(s, 1, 0.05f);
    t += 0.05f;
    // The first step, t = 0.05, gives 1 - 1.2 e^(-0.2), about 0.0175; the last, t = 3, about
    // 0.99992.
    const double closed = 1 - (1 + 4 * double(t)) * std::exp(-4 * double(t));
    EXPECT_NEAR(s.shown, closed, 0.002) << "at " << t << " s";
    EXPECT_LE(s.shown, 1.0f);
  }
}

class GmMissionProgressTest : public GmMissionKit {
 protected:
  FrId Make(Vec2 pos, Vec2 size) {
    window_ = view().Open(GM_CHILD_MISSION_PROGRESS, GmMissionProgressProcOwn);
    FrSetRect(window_, pos, size);
    Frame();
    return window_;
  }
  FrId Item(uint32_t id) const { return FrGetChild(window_, int32_t(id)); }
  // Gives the rectangle in the root's coordinates, so it can be compared with the tip, which is a
  // child of the root.
  static FrRect RootRect(FrId f) {
    Vec2 size{0, 0};
    FrGetGeometry(f, nullptr, &size, nullptr, nullptr);
    const Vec2 at = FrMapPoint(f, Vec2{0, 0}, 0);
    return {at.x, at.y, at.x + size.x, at.y + size.y};
  }
  // The values go to child 0 inside the item's bar child, so a spy on the bar child itself would
  // not see them.
  static FrId InnerBar(FrId item) { return FrGetChild(FrGetChild(item, GM_PROGRESS_CHILD_BAR), 0); }
  void Run(float seconds, uint32_t ms = 50) {
    // The half millisecond absorbs the rounding of the summed floats, so that Run(0.1f) makes two
    // frames of 50 ms and not a third.
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) Frame(ms);
  }
  // Writes each child as id@opacity in child order; an empty string means that no item frame is
  // left.
  std::string Kids() const {
    std::string out;
    for (FrId c = FrGetRelative(window_, 1, 0); c; c = FrGetRelative(window_, 5, c)) {
      char line[48];
      std::snprintf(line, sizeof line, "%s%d@%.2f", out.empty() ? "" : " ", FrGetChildId(c), double(FrGetOpacity(c)));
      out += line;
    }
    return out;
  }
  void Announce(uint32_t id, const char16_t* name = u"") {
    GmMissionStub::Item& item = peers.items[id];
    // Without a name the text id is 500 plus the item's id, so item 3 reads "503{}".
    item.name = name[0] ? std::u16string(name) : T(500 + id);
    GameEvtSend<GameEvtMissionProgressAdded>(id);
  }

  // Static because the handler below has no fixture to reach; a test must zero it before it starts
  // counting.
  static double& Ticked() {
    static double seconds = 0;
    return seconds;
  }
  // Passes every message on, so the bar under watch still gets its ticks.
  static uint32_t TickSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_BCAST_TICK) Ticked() += double(reinterpret_cast<const FrTickRec*>(p1)->smoothed);
    return FrCallNextProc(msg, p1, p2);
  }

  FrId window_ = 0;
};

TEST_F(GmMissionProgressTest, ItemsFadeInOnceAndOutOverFourTenths) {
  Make({8, 600}, {260, 80});
  Announce(5);
  EXPECT_EQ(Kids(), "5@0.00");
  Run(0.1f);
  Announce(5);
  Run(0.2f);
  EXPECT_EQ(Kids(), "5@1.00") << "announced twice, made once";
  GameEvtSend<GameEvtMissionProgressRemoved>(5);
  // Half of the 0.4 s fade; the wide bounds below leave room for how the ticks fall.
  Run(0.2f);
  const float half = FrGetOpacity(Item(5));
  EXPECT_GT(half, 0.3f);
  EXPECT_LT(half, 0.7f);
  Run(0.3f);
  EXPECT_EQ(Kids(), "") << "released after its fade";
  // Announced while it fades out, it fades in again and stays.
  Announce(6);
  Run(0.3f);
  GameEvtSend<GameEvtMissionProgressRemoved>(6);
  Run(0.1f);
  Announce(6);
  // Longer than a whole fade out, so a release still pending from the interrupted one would have
  // taken the item away by now.
  Run(0.6f);
  EXPECT_EQ(Kids(), "6@1.00");
}

TEST_F(GmMissionProgressTest, ATallWindowAtTheRightEdgeLinesItsItemsUpFromTheRight) {
  Make({1000, 300}, {20, 300});
  Announce(1);
  Announce(2);
  Run(0.1f);
  const FrId one = Item(1), two = Item(2);
  // 20 - 16 = 4 for the first; the second goes to 4 - 2 - 16 = -14, past the window's left side,
  // and is not pushed back in.
  EXPECT_EQ(Rect(one), "(4, 0) 16 x 300") << "vertical bars without labels";
  EXPECT_EQ(Rect(two), "(-14, 0) 16 x 300");
  EXPECT_FALSE(FrIsVisible(FrGetChild(one, GM_PROGRESS_CHILD_LABEL)));
}

TEST_F(GmMissionProgressTest, AWideWindowStacksItsItemsFromTheNearerEdge) {
  Make({8, 600}, {260, 80});
  Announce(1);
  Announce(2);
  Run(0.1f);
  Vec2 p1{0, 0}, s1{0, 0}, p2{0, 0}, s2{0, 0};
  FrGetGeometry(Item(1), &p1, &s1, nullptr, nullptr);
  FrGetGeometry(Item(2), &p2, &s2, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s1.x, 260.0f) << "as wide as the window";
  EXPECT_FLOAT_EQ(p1.y + s1.y, 80.0f) << "in the screen's upper half: from the top";
  EXPECT_FLOAT_EQ(p2.y + s2.y, p1.y - 3);
  EXPECT_TRUE(FrIsVisible(FrGetChild(Item(1), GM_PROGRESS_CHILD_LABEL)));
  // Only the window moves here; the items must change edges without being announced again.
  FrSetRect(window_, Vec2{8, 40}, Vec2{260, 80});
  Run(0.1f);
  FrGetGeometry(Item(1), &p1, &s1, nullptr, nullptr);
  FrGetGeometry(Item(2), &p2, &s2, nullptr, nullptr);
  EXPECT_FLOAT_EQ(p1.y, 0.0f) << "in the lower half: from the bottom";
  EXPECT_FLOAT_EQ(p2.y, s1.y + 3);
}

TEST_F(GmMissionProgressTest, LabelsAndTipsComeFromTheItem) {
  Make({8, 600}, {260, 80});
  peers.items[3].tip = T(777);
  Announce(3);
  const FrId item = Item(3);
  EXPECT_EQ(Text(FrGetChild(item, GM_PROGRESS_CHILD_LABEL)), "503{}");
  EXPECT_TRUE(FrHasTooltip(item));
  // A change of texts reaches the label.
  peers.items[3].name = T(900);
  peers.items[3].tip.clear();
  GameEvtSend<GameEvtMissionProgressChanged>(3);
  EXPECT_EQ(Text(FrGetChild(item, GM_PROGRESS_CHILD_LABEL)), "900{}");
  EXPECT_FALSE(FrHasTooltip(item)) << "no tip text, no tip";
  // What the client does not know or names nothing.
  log.Clear();
  peers.items[3].name.clear();
  GameEvtSend<GameEvtMissionProgressChanged>(3);
  EXPECT_EQ(Text(FrGetChild(item, GM_PROGRESS_CHILD_LABEL)), "(empty)") << "labelled empty";
  EXPECT_TRUE(log.Has("has no name"));
  // Sent directly, because Announce would first give the stub a record for 44.
  GameEvtSend<GameEvtMissionProgressAdded>(44);
  EXPECT_TRUE(Item(44)) << "an unknown item still has its frame";
  EXPECT_TRUE(log.Has("progress item 44 is not known"));
}

TEST_F(GmMissionProgressTest, TheTipOpensTowardsTheScreensMiddle) {
  struct Case {
    const char* what;
    Vec2 pos;
    bool right;  // the tip right of the item
  } cases[] = {{"an item in the left half", {8, 600}, true}, {"an item in the right half", {756, 600}, false}};
  for (const Case& c : cases) {
    Make(c.pos, {260, 80});
    peers.items[3].tip = T(777);
    Announce(3);
    Run(0.3f);
    const FrRect item = RootRect(Item(3));
    input().Move(Vec2{(item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2});
    // Long enough over the item for the tip to come up.
    Run(1.5f);
    FrId tip = 0;
    const FrId root = FrGetParent(view().frame());
    // The tip hangs under the root, not under the item, so it is found by its handler; hidden ones
    // are passed over.
    for (FrId f = FrGetRelative(root, 1, 0); f; f = FrGetRelative(root, 5, f))
      if (FrHasHandler(f, UiTipProc) && FrIsVisible(f)) tip = f;
    ASSERT_TRUE(tip) << c.what;
    // The tip is a child of the root: its rectangle there is its outer one.
    Vec2 at{0, 0}, size{0, 0};
    FrGetGeometry(tip, &at, &size, nullptr, nullptr);
    const FrRect shown{at.x, at.y, at.x + size.x, at.y + size.y};
    if (c.right)
      EXPECT_FLOAT_EQ(shown.x0, item.x1) << c.what;
    else
      EXPECT_FLOAT_EQ(shown.x1, item.x0) << c.what;
    EXPECT_FLOAT_EQ(shown.y1, item.y1) << c.what << ": level with the item's top";
    // Takes the pointer off the item so that the tip is gone before its window is destroyed and
    // the next case looks for one.
    input().Move(Vec2{1000, 10});
    Run(0.2f);
    FrDestroy(window_);
  }
}

TEST_F(GmMissionProgressTest, TheBarShowsTheItemsValuesAndGlidesOnlyOnItsMap) {
  struct Case {
    const char* what;
    uint32_t map;
    // Messages as number:value. A full bar is 2048, and the rate 0.1 becomes 204.8, cut to 204;
    // the colours appear in decimal. On the spring's map the bar is sent 0 and no rate.
    std::vector<std::string> sent;
  } cases[] = {
      {"a jump with the rate", 10, {"72:2048", "73:204", "82:3", "81:4278190335", "80:4294901760"}},
      {"on map 467 it starts where it was", GM_PROGRESS_SPRING_MAP,
       {"72:0", "82:3", "81:4278190335", "80:4294901760"}},
  };
  for (const Case& c : cases) {
    peers.map = c.map;
    Make({8, 600}, {260, 80});
    Announce(7);
    // Attached after the item is made, so only what the change event sends is recorded.
    Spy(InnerBar(Item(7)));
    GmMissionStub::Item& item = peers.items[7];
    item.fill = 1, item.rate = 0.1f, item.pips = 3, item.fillColour = 0xFF0000FF, item.frameColour = 0xFFFF0000;
    GameEvtSend<GameEvtMissionProgressChanged>(7);
    EXPECT_EQ(TakeSpied(), c.sent) << c.what;
    FrDestroy(window_);
  }
}

TEST_F(GmMissionProgressTest, OnItsMapTheBarGlidesLikeTheSpring) {
  peers.map = GM_PROGRESS_SPRING_MAP;
  Make({8, 600}, {260, 80});
  Announce(7);
  Run(0.5f);
  const FrId bar = InnerBar(Item(7));
  // The spring runs on the ticks' smoothed seconds: count them as the bar hears them.
  FrAddHandler(FrGetChild(Item(7), GM_PROGRESS_CHILD_BAR), TickSpy, 0);
  Ticked() = 0;
  peers.items[7].fill = 1;
  GameEvtSend<GameEvtMissionProgressChanged>(7);
  // No frame has run since the event, so the spring has not moved yet.
  EXPECT_EQ(Bar(bar), "0/2048") << "no jump";
  for (int i = 1; i <= 20; ++i) {
    Frame(50);
    const double t = Ticked();
    // The unit spring scaled to the bar's 2048: at t = 1 it stands near 1860, still short of the
    // end.
    const double closed = 2048 * (1 - (1 + 4 * t) * std::exp(-4 * t));
    EXPECT_NEAR(double(CtlGetMsg(bar, 70, 0, 0)), closed, 3.0) << "at " << t << " s";
  }
  // Shows that the spy heard nearly the whole second of 20 frames, so the curve was compared over
  // its length and not just near its start.
  EXPECT_GT(Ticked(), 0.9);
}

}  // namespace
