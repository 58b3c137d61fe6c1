// The lines drawn on the compass: the own stroke's sampling and batches, the
// party's strokes and pings, the path, fading and ids, and the ribbon mesh.
#include "Game/Compass/CompassCanvasInternal.h"
#include "support/gameui/CompassKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CompassDrawingTest : public CompassKit {
 protected:
  void SetUp() override {
    CompassKit::SetUp();
    Follow(7, Vec2{0, 0});
    Open();
    SentOf(49);
  }
  static CompassCanvasLayer& Canvas() { return *dynamic_cast<CompassCanvasLayer*>(State().canvas); }
  // The compass point `share` of the side east and north of the middle.
  static Vec2 Share(float east, float north) { return Vec2{100 + 200 * east, 100 + 200 * north}; }
  // A drag of `moves` samples 26 ms apart, eastwards from the middle, released.
  static void Drag(uint32_t moves) {
    Canvas().BeginStroke(Share(0, 0));
    for (uint32_t i = 1; i <= moves; ++i) {
      TimeAdvanceFake(26);
      Canvas().ContinueStroke(Share(0.004f * float(i), 0));
    }
    Canvas().EndStroke();
  }
  // A party member's drawing of cells.
  static void Received(uint32_t owner, uint32_t id, std::vector<GameEvtCharCompassPair> cells, uint32_t count = ~0u) {
    GameEvtCharCompassNoticeRec rec{owner, id, count == ~0u ? uint32_t(cells.size()) : count,
                                    cells.empty() ? nullptr : cells.data()};
    GameEvtSend<GameEvtCharCompassNotice>(&rec);
  }
  static std::vector<GameEvtCharCompassPair> Line(uint32_t n, int32_t x0 = 0, int32_t y = 0) {
    std::vector<GameEvtCharCompassPair> cells;
    for (uint32_t i = 0; i < n; ++i) cells.push_back({x0 + int32_t(i) * 3, y});
    return cells;
  }
  // The batches of message 49 sent since the last look: point counts.
  std::vector<uint32_t> Batches() {
    std::vector<uint32_t> counts;
    for (const auto& words : SentOf(49)) counts.push_back(words.size() > 1 ? words[1] : ~0u);
    return counts;
  }
};

TEST_F(CompassDrawingTest, AClickSendsOnePointAndShowsARedPingWithoutALine) {
  input().Click(FrButtonRight, Vec2{110, 110});  // strokes begin on the left button only
  EXPECT_FALSE(Canvas().Drawing());
  EXPECT_EQ(Canvas().StrokeCount(), 0u);
  input().Click(FrButtonLeft, Vec2{110 + 40, 110});  // 40 units east of the disc's middle
  ASSERT_EQ(Canvas().Pings().size(), 1u);
  EXPECT_EQ(Canvas().Pings()[0].colour, kCanvasPingRed);
  EXPECT_NEAR(Canvas().Pings()[0].x, 0.2f * 4500 / 0.40625f, 1);
  EXPECT_EQ(Canvas().StrokeCount(), 0u);
  Later(250);
  EXPECT_TRUE(Canvas().Vertices().empty());
  const auto sent = SentOf(49);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], uint32_t(Canvas().OwnStroke()));
  EXPECT_EQ(sent[0][1], 1u);
  // The cell of 2,215 units east: 23.
  EXPECT_EQ(sent[0][2] & 0xFFFF, 23u);
}

TEST_F(CompassDrawingTest, OwnStrokesGoOutAtTheCountdownInBatchesOfSixteen) {
  // Nothing goes out while nothing is queued.
  for (int i = 0; i < 4; ++i) Later(250);
  EXPECT_TRUE(Batches().empty());
  // 200 ms of drag: samples 26 ms apart, all in one batch at the next countdown.
  Drag(7);
  EXPECT_EQ(Canvas().QueuedPoints(), 9u);  // the start, seven samples and the release
  EXPECT_EQ(Canvas().StrokeOf(0, Canvas().OwnStroke())->points.size(), 9u);
  Later(250);
  EXPECT_EQ(Batches(), (std::vector<uint32_t>{9}));
  // 40 queued points: three messages.
  Drag(38);
  EXPECT_EQ(Canvas().QueuedPoints(), 40u);
  Later(250);
  EXPECT_EQ(Batches(), (std::vector<uint32_t>{16, 16, 8}));
  // A stroke only begins once the queue is empty.
  Drag(2);
  const int32_t id = Canvas().OwnStroke();
  Canvas().BeginStroke(Share(0.1f, 0.1f));
  EXPECT_FALSE(Canvas().Drawing());
  EXPECT_EQ(Canvas().OwnStroke(), id);
}

TEST_F(CompassDrawingTest, IdsZeroToSevenComeBackBeforeEightIsTaken) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 9; ++i) {
    Drag(2);
    ids.push_back(Canvas().OwnStroke());
    Later(250);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Every point fades within 5 s; a stroke without points is gone and its id free again.
  EXPECT_EQ(Canvas().StrokeCount(), 9u);
  Later(5000);
  EXPECT_EQ(Canvas().StrokeCount(), 0u);
  Drag(2);
  EXPECT_LT(Canvas().OwnStroke(), 9);
}

TEST_F(CompassDrawingTest, PointsFadeOutOverFiveSeconds) {
  Drag(2);
  const int32_t id = Canvas().OwnStroke();
  const struct {
    uint32_t ms, alpha;
  } steps[] = {{1000, 243}, {1500, 188}, {1500, 87}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ms);
    Later(s.ms);
    ASSERT_FALSE(Canvas().Vertices().empty());
    EXPECT_NEAR(double(Canvas().Vertices()[0].colour >> 24), s.alpha, 1);
  }
  Later(1000);
  EXPECT_EQ(Canvas().StrokeOf(0, id), nullptr);
}

// Point i of a received stroke shows 25 (i + 1) ms after it came.
TEST_F(CompassDrawingTest, AReceivedStrokeDrawsItselfOverAQuarterSecond) {
  Received(3, 5, Line(10));
  const struct {
    uint32_t ms, shown;
  } steps[] = {{0, 0}, {100, 4}, {150, 10}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ms);
    Later(s.ms);
    ASSERT_EQ(Canvas().StrokeCounts(), (std::vector<uint32_t>{10}));
    uint32_t shown = 0;
    for (uint32_t i = 0; i < 10; ++i) shown += Canvas().Vertices()[8 * i].colour >> 24 > 200 ? 1 : 0;
    EXPECT_EQ(shown, s.shown);
  }
}

TEST_F(CompassDrawingTest, ASinglePointIsAPingAndAPathReplacesTheLastOne) {
  Received(4, 1, Line(1, 20, -10), 1);
  ASSERT_EQ(Canvas().Pings().size(), 1u);
  EXPECT_EQ(Canvas().Pings()[0].x, 20 * 96);
  EXPECT_EQ(Canvas().Pings()[0].y, -10 * 96);
  EXPECT_EQ(Canvas().StrokeCount(), 0u);
  // A stroke that exists takes a single point as its next.
  Received(4, 2, Line(3));
  Received(4, 2, Line(1, 50));
  EXPECT_EQ(Canvas().StrokeOf(4, 2)->points.size(), 4u);
  EXPECT_EQ(Canvas().Pings().size(), 1u);
  const Vec2 first[3] = {{0, 0}, {500, 0}, {500, 500}}, second[2] = {{-100, 0}, {-200, 0}};
  Send(COMPASS_MSG_SHOW_PATH, 3, reinterpret_cast<uintptr_t>(first));
  Send(COMPASS_MSG_SHOW_PATH, 2, reinterpret_cast<uintptr_t>(second));
  const auto* path = Canvas().StrokeOf(-1, -1);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->colour, kCanvasPathColour);
  ASSERT_EQ(path->points.size(), 2u);
  EXPECT_EQ(path->points[1].x, -200);
}

// Server data: a batch is at most 16 points, a stroke at most 4,096, and no
// sender draws as the player or the path.
TEST_F(CompassDrawingTest, ReceivedStrokesStayBounded) {
  Received(6, 1, Line(17));
  EXPECT_EQ(Canvas().StrokeOf(6, 1)->points.size(), 16u);
  log.Clear();
  for (int i = 0; i < 260; ++i) Received(6, 1, Line(16));
  EXPECT_EQ(Canvas().StrokeOf(6, 1)->points.size(), kCanvasStrokePoints);
  EXPECT_EQ(log.Count("is cut at 4096 points"), 1u);
  Received(0, 3, Line(4));
  Received(uint32_t(-1), uint32_t(-1), Line(4));
  EXPECT_EQ(Canvas().StrokeOf(0, 3), nullptr);
  EXPECT_EQ(log.Count("a drawing from owner"), 2u);
  Received(6, 2, {}, 0);
  EXPECT_EQ(Canvas().StrokeOf(6, 2), nullptr);
  for (uint32_t owner = 100; owner < 100 + kCanvasStrokes; ++owner) Received(owner, 1, Line(2));
  EXPECT_EQ(Canvas().StrokeCount(), kCanvasStrokes);
  EXPECT_EQ(log.Count("strokes already shown"), 1u);  // owner 355's
}

TEST_F(CompassDrawingTest, TheRibbonHasEightPMinusSixVerticesPerStrokeAndNeverTwists) {
  Received(3, 1, Line(2));
  Received(3, 2, Line(3, 0, 5));
  // A U-turn: out east, a point halfway back just north, and on.
  Received(3, 3, {{0, -5}, {20, -5}, {10, -4}, {0, -4}});
  Later(300);
  uint32_t vertices = 0, indices = 0;
  for (uint32_t p : Canvas().StrokeCounts()) vertices += 8 * p - 6, indices += 24 * (p - 1);
  EXPECT_EQ(vertices, 10u + 18 + 26);
  EXPECT_EQ(Canvas().Vertices().size(), vertices);
  EXPECT_EQ(Canvas().Indices().size(), indices);
  // Each pair's side turns less than a right angle from the pair before.
  const auto& v = Canvas().Vertices();
  size_t first = 0;
  for (uint32_t p : Canvas().StrokeCounts()) {
    for (size_t k = first + 2; k + 1 < first + 8 * p - 6; k += 2) {
      const float ax = v[k - 1].x - v[k - 2].x, ay = v[k - 1].y - v[k - 2].y;
      const float bx = v[k + 1].x - v[k].x, by = v[k + 1].y - v[k].y;
      EXPECT_GE(ax * bx + ay * by, -1e-3f) << "pair " << (k - first) / 2;
    }
    first += 8 * p - 6;
  }
}

// 16 strokes of 500 points fill 63,904 vertices; a 17th would pass the
// 16-bit indices and waits for room.
TEST_F(CompassDrawingTest, TheRibbonStopsShortOfSixteenBitIndices) {
  for (uint32_t owner = 1; owner <= 17; ++owner)
    for (int batch = 0; batch < 32; ++batch) Received(owner, 1, Line(16, batch * 48 - 700, int32_t(owner)), batch < 31 ? 16 : 4);
  Later(1000);
  EXPECT_EQ(Canvas().StrokeCount(), 17u);
  EXPECT_EQ(Canvas().Vertices().size(), 16u * (8 * 500 - 6));
  EXPECT_LE(Canvas().Vertices().size(), 65535u);
}

TEST_F(CompassDrawingTest, ALineFarOutsideTheDiscIsDrawnOnTheCircle) {
  Received(3, 1, {{200, 0}, {200, 40}, {160, 120}, {0, 200}});
  Later(300);
  const auto& v = Canvas().Vertices();
  ASSERT_EQ(v.size(), 8u * 4 - 6);
  for (size_t k = 0; k < v.size(); k += 2) {
    const float x = (v[k].x + v[k + 1].x) / 2 - 100, y = (v[k].y + v[k + 1].y) / 2 - 100;
    const float r = std::sqrt(x * x + y * y);
    if (k % 8 == 0) EXPECT_NEAR(r, 75, 0.01f) << "point " << k / 8;
    else EXPECT_LE(r, 75.01f) << "pair " << k / 2;
  }
}

}  // namespace
