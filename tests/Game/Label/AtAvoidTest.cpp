// Placing world labels at their agents' screen points and stacking the
// overlapping ones: the projection and its anchor rules, the clamp to the
// view's width, and the avoidance pass's order and restarts.
#include "Game/Label/AtInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AtLabelKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace {

// A plain attachment of a test: its creation datum is an AtAvoidBox, its
// preferred size the box's.
struct AtAvoidBox {
  uint32_t agent;
  float width, height;  // preferred size (the label adds 3 to each)
  uint32_t flags;
  Vec2 offset;
};

std::map<FrId, Vec2> s_atAvoidSizes;
uint32_t s_atAvoidPreferredCalls = 0;

uint32_t AtAvoidBoxProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The creation datum comes by address.
      const auto* box = reinterpret_cast<const AtAvoidBox*>(*reinterpret_cast<const uintptr_t*>(p1));
      auto* a = new AtAttachment(msg->frameId);
      a->agent = box->agent;
      a->flags = box->flags | AT_FLAG_HIDDEN;
      a->offset = box->offset;
      FrShow(msg->frameId, 0);
      s_atAvoidSizes[msg->frameId] = Vec2{box->width, box->height};
      return 0;
    }
    case FR_MSG_DETACH:
      if (AtAttachment* a = AtFindAttachment(msg->frameId)) a->Destroy();
      s_atAvoidSizes.erase(msg->frameId);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE:
      ++s_atAvoidPreferredCalls;
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = s_atAvoidSizes[msg->frameId];
      return 0;
    default:
      return AtLabelHandleMessage(msg, p1, p2, AtFindAttachment(msg->frameId));
  }
}

// An attachment standing at a fixed rectangle: the pass's own order and
// moves, apart from the projection.
class AtAvoidFixed : public AtAttachment {
 public:
  AtAvoidFixed(FrId frame, FrRect at) : AtAttachment(frame), at_(at) {}
  uint32_t Update() override {
    rect = at_;
    position = Vec2{at_.x0, at_.y0};
    return 1;
  }

 private:
  FrRect at_;
};

uint32_t AtAvoidFixedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      new AtAvoidFixed(msg->frameId, *reinterpret_cast<const FrRect*>(*reinterpret_cast<const uintptr_t*>(p1)));
      return 0;
    case FR_MSG_DETACH:
      if (AtAttachment* a = AtFindAttachment(msg->frameId)) a->Destroy();
      return FrCallNextProc(msg, p1, p2);
    default:
      return AtLabelHandleMessage(msg, p1, p2, AtFindAttachment(msg->frameId));
  }
}

class AtAvoidTest : public AtLabelKit {
 protected:
  FrId Box(const AtAvoidBox& box) { return view().Open(0x5000000 + int32_t(box.agent), AtAvoidBoxProc,
                                                       reinterpret_cast<uintptr_t>(&box)); }
  FrId Fixed(const FrRect& at) {
    return view().Open(0x6000000 + int32_t(++fixedCount_), AtAvoidFixedProc, reinterpret_cast<uintptr_t>(&at));
  }
  static AtAttachment& Of(FrId frame) { return *AtFindAttachment(frame); }
  // The frame's lower-left corner in the view, as the last layout left it.
  static Vec2 FramePos(FrId frame) {
    Vec2 pos{};
    FrGetGeometry(frame, &pos, nullptr, nullptr, nullptr);
    return pos;
  }

 private:
  uint32_t fixedCount_ = 0;
};

// An agent 1000 units ahead: its offsets to the right (-y) and up (-z) over
// 1000 are the normalised point, which the view (1024 x 768) scales.
TEST_F(AtAvoidTest, TheAnchorIsTheAgentsProjectedPointByItsRule) {
  struct Case {
    const char* what;
    uint32_t flags;
    Vec3 at;
    float height;
    bool shown;
    Vec2 anchor;
  } cases[] = {
      {"in front, 2 below the feet", 0, {1000, -250, -102}, 80, true, {(1 + 0.25f) * 512, (1 + 0.1f) * 384}},
      {"12 above the head", AT_FLAG_ABOVE_HEAD, {1000, -250, -8}, 80, true, {(1 + 0.25f) * 512, (1 + 0.1f) * 384}},
      {"three quarters up plus 12", AT_FLAG_UPPER_BODY, {1000, 500, 12}, 160, true,
       {(1 - 0.5f) * 512, (1 + 0.12f) * 384}},
      {"behind the eye", 0, {-1000, 0, -2}, 80, false, {}},
      {"right of the view", 0, {1000, 1200, -2}, 80, false, {}},
      {"below the view", AT_FLAG_ABOVE_HEAD, {1000, 0, 2000}, 80, false, {}},
  };
  uint32_t agent = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Char(++agent, c.at, c.height);
    const FrId f = Box({agent, 40, 20, c.flags, {0, 0}});
    Relax();
    EXPECT_EQ((Of(f).flags & AT_FLAG_HIDDEN) == 0, c.shown);
    EXPECT_EQ(FrIsVisible(f) != 0, c.shown);
    if (c.shown) {
      EXPECT_NEAR(Of(f).anchor.x, c.anchor.x, 0.01f);
      EXPECT_NEAR(Of(f).anchor.y, c.anchor.y, 0.01f);
    }
    FrDestroy(f);
  }
}

TEST_F(AtAvoidTest, AHiddenLabelComesBackWhenItsAgentIsInFrontAgain) {
  Char(7, {1000, 0, -2});
  const FrId f = Box({7, 40, 20, 0, {0, 0}});
  const FrId other = Box({8, 40, 20, 0, {0, 0}});  // agent 8 has no view
  Relax();
  EXPECT_EQ(AtAvoidOrder(), std::vector<AtAttachment*>{&Of(f)});
  EXPECT_NE(Of(other).flags & AT_FLAG_HIDDEN, 0u) << "no view: hidden";
  EXPECT_TRUE(FrExists(other)) << "not destroyed";

  Move(7, {-1000, 0, -2});
  Relax();
  EXPECT_NE(Of(f).flags & AT_FLAG_HIDDEN, 0u);
  EXPECT_FALSE(FrIsVisible(f));
  EXPECT_TRUE(AtAvoidOrder().empty()) << "left the avoidance";

  Move(7, {1000, -100, -2});
  Relax();
  EXPECT_EQ(Of(f).flags & AT_FLAG_HIDDEN, 0u);
  EXPECT_TRUE(FrIsVisible(f));
  EXPECT_EQ(AtAvoidOrder(), std::vector<AtAttachment*>{&Of(f)});
  EXPECT_NEAR(Of(f).anchor.x, 1.1f * 512, 0.01f);
}

// A label 100 wide (97 preferred) at anchor x: its rectangle kept within the
// view's width W, 1 unit in from either edge; one wider than the view keeps
// its right edge and runs out on the left.
TEST_F(AtAvoidTest, TheRectangleKeepsWithinTheViewsWidth) {
  struct Case {
    const char* what;
    float viewWidth;  // 0: the root's 1024
    float preferred;
    float anchorX;
    float x0, x1;
  } cases[] = {
      {"inside", 0, 97, 512, 462, 562},
      {"at the right edge", 0, 97, 1000, 923, 1023},
      {"at the left edge", 0, 97, 20, 1, 101},
      {"wider than the view", 0, 1197, 512, -177, 1023},
      {"a narrower view given", 800, 97, 780, 699, 799},
  };
  uint32_t agent = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AtSetViewWidth(c.viewWidth);
    Char(++agent, {1000, (1 - c.anchorX / 512) * 1000, -2});
    const FrId f = Box({agent, c.preferred, 17, 0, {0, 0}});
    Relax();
    EXPECT_NEAR(Of(f).rect.x0, c.x0, 0.01f);
    EXPECT_NEAR(Of(f).rect.x1, c.x1, 0.01f);
    EXPECT_NEAR(Of(f).position.x, c.x0, 0.01f);
    FrDestroy(f);
  }
}

TEST_F(AtAvoidTest, TwoLabelsAtOnePointStackExactly) {
  Char(7, {1000, 0, -2});
  Char(8, {1000, 0, -2});
  const FrId first = Box({7, 97, 17, 0, {0, 0}});
  const FrId second = Box({8, 97, 17, 0, {0, 0}});
  Relax();
  EXPECT_EQ(AtAvoidOrder(), (std::vector<AtAttachment*>{&Of(first), &Of(second)})) << "equal centres keep their order";
  EXPECT_FLOAT_EQ(Of(first).rect.y0, 384 - 10);
  EXPECT_FLOAT_EQ(Of(second).rect.y0, Of(first).rect.y1);
  EXPECT_FLOAT_EQ(Of(second).position.y, Of(first).rect.y1);
  Step();
  EXPECT_NEAR(FramePos(first).y, 374, 0.01f) << "the lowest keeps its place";
  EXPECT_NEAR(FramePos(second).y, 394, 0.01f);
  EXPECT_NEAR(FramePos(second).x, 462, 0.01f);
}

// A (lowest), B and C all over one point, set apart by their offsets. B
// moves onto A. C, short, clears B at first but overlaps A: moved onto A, it
// overlaps B again, so the check starts over from B and C ends on top of B.
TEST_F(AtAvoidTest, EachMoveRestartsTheChecksFromTheNearestLabelBelow) {
  for (uint32_t agent : {7u, 8u, 9u}) Char(agent, {1000, 0, -2});
  const FrId c = Box({9, 97, 1, 0, {0, 2}});
  const FrId a = Box({7, 97, 17, 0, {0, 0}});
  const FrId b = Box({8, 97, 17, 0, {30, 1}});
  Relax();
  EXPECT_EQ(AtAvoidOrder(), (std::vector<AtAttachment*>{&Of(a), &Of(b), &Of(c)})) << "sorted by centre";
  EXPECT_FLOAT_EQ(Of(a).rect.y0, 374);
  EXPECT_FLOAT_EQ(Of(b).rect.y0, Of(a).rect.y1);
  EXPECT_NEAR(Of(c).rect.y0, Of(b).rect.y1, 1e-3f);
  EXPECT_NEAR(Of(c).rect.y1 - Of(c).rect.y0, 4, 1e-3f);
}

// Enough labels that the order is not settled by a few swaps: many share a
// centre, in a column and in runs across it. The pass must list them by
// centre with equal centres in creation order, and leave no two overlapping.
TEST_F(AtAvoidTest, ManyLabelsAreOrderedByCentreAndEndApart) {
  std::vector<FrId> frames;
  std::vector<float> centres;
  for (int i = 0; i < 60; ++i) {
    const float x = float(i % 3) * 60, centre = 100 + float((i * 7) % 5) * 15;
    frames.push_back(Fixed(FrRect{x, centre - 10, x + 100, centre + 10}));
    centres.push_back(centre);
  }
  Relax();
  std::vector<size_t> expected(frames.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) { return centres[a] < centres[b]; });
  const std::vector<AtAttachment*> order = AtAvoidOrder();
  ASSERT_EQ(order.size(), frames.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], &Of(frames[expected[i]])) << "place " << i;
  for (size_t p = 0; p < order.size(); ++p) {
    const FrRect& a = order[p]->rect;
    EXPECT_FLOAT_EQ(order[p]->position.y, a.y0);
    for (size_t q = 0; q < p; ++q) {
      const FrRect& b = order[q]->rect;
      EXPECT_FALSE(std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1))
          << "places " << q << " and " << p << " overlap";
    }
  }
}

// A crowd at one point: a thousand labels stack in creation order, each on
// the one before, with no more overlap checks than pairs of labels.
TEST_F(AtAvoidTest, AThousandLabelsAtOnePointStackInOnePassOverTheirPairs) {
  constexpr uint64_t kCrowd = 1000;
  std::vector<FrId> frames;
  for (uint64_t i = 0; i < kCrowd; ++i) frames.push_back(Fixed(FrRect{462, 374, 562, 394}));
  Relax();
  for (uint64_t i = 0; i < kCrowd; ++i) {
    ASSERT_FLOAT_EQ(Of(frames[i]).rect.y0, 374 + 20 * float(i)) << "label " << i;
    ASSERT_FLOAT_EQ(Of(frames[i]).position.y, Of(frames[i]).rect.y0) << "label " << i;
  }
  EXPECT_LE(AtAvoidLastPassChecks(), kCrowd * (kCrowd - 1) / 2);
}

// A scattered crowd of mixed sizes ends where checking again from the nearest
// label below after every move puts it (the rule, done the slow way here).
TEST_F(AtAvoidTest, AScatteredCrowdEndsWhereTheRestartingChecksPutIt) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<FrRect> at;
  std::vector<FrId> frames;
  for (int i = 0; i < 300; ++i) {
    // Quarter units: every sum below is exact.
    const float x = float(next(8) * 40 + next(40)), y = float(next(6) * 30) + float(next(80)) * 0.25f;
    const float w = float(20 + next(100)), h = float(4 + next(24)) * 0.5f;
    at.push_back(FrRect{x, y, x + w, y + h});
    frames.push_back(Fixed(at.back()));
  }
  Relax();
  std::vector<size_t> order(at.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return at[a].y0 + (at[a].y1 - at[a].y0) * 0.5f < at[b].y0 + (at[b].y1 - at[b].y0) * 0.5f;
  });
  std::vector<FrRect> placed;
  for (size_t i : order) {
    FrRect r = at[i];
    for (size_t q = placed.size(); q-- > 0;) {
      const FrRect& o = placed[q];
      if (std::max(r.x0, o.x0) < std::min(r.x1, o.x1) && std::max(r.y0, o.y0) < std::min(r.y1, o.y1)) {
        r.y1 += o.y1 - r.y0, r.y0 = o.y1;
        q = placed.size();
      }
    }
    placed.push_back(r);
    EXPECT_EQ(Of(frames[i]).rect.y0, r.y0) << "label " << i;
    EXPECT_EQ(Of(frames[i]).rect.y1, r.y1) << "label " << i;
  }
  EXPECT_LE(AtAvoidLastPassChecks(), at.size() * (at.size() - 1) / 2);
}

// A rectangle without a number for its centre (a projection gone wrong) is
// no greater than any other: each label goes before the first one already
// listed with a greater centre, and the one without a number stays where it
// was put.
TEST_F(AtAvoidTest, ALabelWithoutANumberForACentreKeepsItsPlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const FrId a = Fixed({0, 30, 10, 50});      // centre 40
  const FrId n = Fixed({200, nan, 210, 20});  // apart in x: never overlaps
  const FrId b = Fixed({20, -10, 30, 10});    // centre 0: before a
  const FrId c = Fixed({40, 20, 50, 40});     // centre 30: before a, the first greater
  const FrId d = Fixed({60, 30, 70, 50});     // centre 40: none greater, at the end
  Relax();
  EXPECT_EQ(AtAvoidOrder(), (std::vector<AtAttachment*>{&Of(b), &Of(c), &Of(a), &Of(n), &Of(d)}));
}

// A label without a number for an edge, or without an area, moves no other:
// one lifted onto a top that is not a number would lose its place.
TEST_F(AtAvoidTest, ALabelWithoutANumberOrAnAreaMovesNoOther) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    FrRect odd;
  } cases[] = {
      {"no number for either edge", {0, nan, 10, nan}},
      {"no number for the top", {0, 0, 10, nan}},
      {"no end to the bottom", {0, -inf, 10, 30}},
      {"no height", {0, 10, 10, 10}},
      {"no width", {5, 0, 5, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId odd = Fixed(c.odd);
    const FrId a = Fixed({0, 0, 10, 20});
    const FrId b = Fixed({0, 5, 10, 25});
    Relax();
    EXPECT_EQ(Of(a).rect.y0, 0) << "nothing below it takes part";
    EXPECT_EQ(Of(b).rect.y0, 20) << "on a's top";
    EXPECT_EQ(Of(b).position.y, 20);
    for (FrId f : {odd, a, b}) FrDestroy(f);
  }
}

// Labels that did not move are not placed again: no layout of their frames.
TEST_F(AtAvoidTest, AnUnchangedPassLaysNoFrameOut) {
  Char(7, {1000, 0, -2});
  Char(8, {1000, 0, -2});
  const FrId first = Box({7, 97, 17, 0, {0, 0}});
  Box({8, 97, 17, 0, {0, 0}});
  Relax();
  Step();
  Relax();
  s_atAvoidPreferredCalls = 0;
  Step();
  EXPECT_EQ(s_atAvoidPreferredCalls, 0u) << "no label frame laid out";

  Move(7, {1000, -10, -2});
  Relax();
  s_atAvoidPreferredCalls = 0;
  Step();
  EXPECT_GT(s_atAvoidPreferredCalls, 0u) << "a label that moved is laid out";
  EXPECT_NEAR(FramePos(first).x, 462 + 5.12f, 0.01f);
}

// The module's start and stop pair up; a second start or a stop without a
// start is the program's own misuse.
TEST_F(AtAvoidTest, AStartTwiceOrAStopWithoutAStartIsFatal) {
  EXPECT_XQ_ASSERT(AtInitialize(), "started twice");
  AtShutdown();
  EXPECT_XQ_ASSERT(AtShutdown(), "stopped without a start");
  AtInitialize();
  EXPECT_NE(AtPartyImageList(), nullptr);
  EXPECT_EQ(AtAttachmentCount(), 0u);
}

// The stop destroys the attachments left; their frames live on and find no
// label afterwards.
TEST_F(AtAvoidTest, TheStopDestroysTheAttachmentsLeft) {
  Char(7, {1000, 0, -2});
  const FrId f = Box({7, 97, 17, 0, {0, 0}});
  Relax();
  AtShutdown();
  EXPECT_EQ(AtFindAttachment(f), nullptr);
  EXPECT_EQ(AtAttachmentCount(), 0u);
  Step();
  FrDestroy(f);
  AtInitialize();
}

}  // namespace
