// Placement and layout: anchors and setters, the preferred-size chain, the
// messages of the layout pass, clipping, popups, scrolling, snapping, placing
// inside a rectangle, hit codes, point mapping and drawing transforms.
#include "Engine/Frame/FrHoldApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace {

::testing::AssertionResult Near(const FrRect& got, const FrRect& want) {
  const float g[4] = {got.x0, got.y0, got.x1, got.y1}, w[4] = {want.x0, want.y0, want.x1, want.y1};
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(g[i] - w[i]) < 0.1f))
      return ::testing::AssertionFailure() << "got (" << g[0] << ", " << g[1] << ", " << g[2] << ", " << g[3]
                                           << ") want (" << w[0] << ", " << w[1] << ", " << w[2] << ", " << w[3]
                                           << ")";
  return ::testing::AssertionSuccess();
}

class FrRectTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(800, 600);
    FrRectSetScreenMetrics(800, 600, 1);  // one unit per pixel, so the figures read plainly
    FrLayoutPass();
    ClearLog();
  }
  // A frame under `parent` at `r` (parent client coordinates), anchored left
  // and bottom, laid out.
  FrId Placed(FrId parent, FrRect r, uint32_t proc = 0, uint32_t style = 0) {
    FrId f = Create(parent, proc, 0, style);
    FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    FrLayoutPass();
    return f;
  }
  static FrRect Outer(FrId f) { return FrGetRecord(f)->rect.outer; }
  // The outer rectangle relative to the parent's client rectangle.
  static FrRect Local(FrId f) {
    const FrRect o = Outer(f), c = FrGetRecord(FrGetParent(f))->rect.client;
    return {o.x0 - c.x0, o.y0 - c.y0, o.x1 - c.x0, o.y1 - c.y0};
  }
  // The six floats of every message 48 or 51 to `frame`, kept as they come.
  std::vector<std::array<float, 6>>* Record(uint32_t proc, uint32_t msg) {
    auto* out = &recorded[msg];
    Script(proc, msg, [out](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      std::array<float, 6> v;
      std::memcpy(v.data(), reinterpret_cast<const float*>(p1), sizeof v);
      out->push_back(v);
      return 0u;
    });
    return out;
  }
  std::map<uint32_t, std::vector<std::array<float, 6>>> recorded;
};

TEST_F(FrRectTest, AnchorsKeepEdgeDistanceOrCentreWhenTheParentGrows) {
  // Per axis: the flags and where (10, 110) horizontally and (20, 70)
  // vertically end up when the parent grows from 800 x 600 to 1000 x 700.
  struct Axis {
    uint32_t flags;
    float a0, a1;
  };
  const Axis horizontal[] = {{0, 110, 210}, {2, 10, 110}, {8, 210, 310}, {10, 10, 310}};
  const Axis vertical[] = {{0, 70, 120}, {4, 20, 70}, {0x10, 120, 170}, {0x14, 20, 170}};
  FrId parent = Placed(0, {0, 0, 800, 600});
  for (const Axis& h : horizontal) {
    for (const Axis& v : vertical) {
      SCOPED_TRACE(testing::Message() << "flags " << (h.flags | v.flags));
      FrSetSize(parent, {800, 600});
      FrLayoutPass();
      FrId f = Create(parent, 0);
      FrSetRectAnchored(f, {10, 20}, {100, 50}, h.flags | v.flags);
      FrLayoutPass();
      EXPECT_TRUE(Near(Local(f), {10, 20, 110, 70}));
      FrSetSize(parent, {1000, 700});
      FrLayoutPass();
      EXPECT_TRUE(Near(Local(f), {h.a0, v.a0, h.a1, v.a1}));
      FrDestroy(f);
    }
  }
  // Both horizontal anchors under a parent narrower than the two offsets:
  // no width, at the left offset.
  FrSetSize(parent, {800, 600});
  FrLayoutPass();
  FrId f = Create(parent, 0);
  FrSetRectAnchored(f, {10, 20}, {100, 50}, 0x0A | 0x04);
  FrSetSize(parent, {50, 600});
  FrLayoutPass();
  EXPECT_TRUE(Near(Local(f), {10, 20, 10, 70}));
}

TEST_F(FrRectTest, SettersKeepWhatTheirAnchorsSay) {
  FrId parent = Placed(0, {0, 0, 800, 600});
  struct Case {
    const char* what;
    uint32_t flags;
    void (*set)(FrId);
    FrRect want;
    uint32_t wantFlags;
  };
  const Case cases[] = {
      {"width, both anchors: nothing", 0x0A | 4, [](FrId f) { FrSetWidth(f, 300); }, {10, 20, 110, 70}, 0x0E},
      {"width, left: grows right", 2 | 4, [](FrId f) { FrSetWidth(f, 300); }, {10, 20, 310, 70}, 6},
      {"width, centred: centre kept", 4, [](FrId f) { FrSetWidth(f, 40); }, {40, 20, 80, 70}, 4},
      {"negative width counts as 1", 2 | 4, [](FrId f) { FrSetWidth(f, -5); }, {10, 20, 11, 70}, 6},
      {"height, top: grows down", 2 | 0x10, [](FrId f) { FrSetHeight(f, 10); }, {10, 60, 110, 70}, 0x12},
      {"position: left and bottom, size kept", 0x1A, [](FrId f) { FrSetPos(f, {200, 300}); },
       {200, 300, 300, 350}, 6},
      {"position from the top: left and top, size kept", 0x4,
       [](FrId f) { FrSetPosFromTop(FrGetRecord(f), {30, 100}); }, {30, 450, 130, 500}, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId f = Create(parent, 0);
    FrSetRectAnchored(f, {10, 20}, {100, 50}, c.flags);
    FrLayoutPass();
    c.set(f);
    FrLayoutPass();
    EXPECT_TRUE(Near(Local(f), c.want));
    FrPlacement p;
    FrGetPlacement(f, &p);
    EXPECT_EQ(p.flags, c.wantFlags);
    if (c.wantFlags == 0x12) {
      Vec2 tl = FrGetTopLeftOffset(FrGetRecord(f));
      EXPECT_FLOAT_EQ(tl.x, Local(f).x0);
      EXPECT_FLOAT_EQ(tl.y, 600 - Local(f).y1);
    }
    FrDestroy(f);
  }
  EXPECT_XQ_ASSERT(FrGetPlacement(parent, nullptr), "null placement");
  EXPECT_XQ_ASSERT(FrSetWidth(0, 10), "frame id 0");
}

TEST_F(FrRectTest, AStoredWindowPlacementCarriesOverWordForWord) {
  static_assert(sizeof(PrFramePlacement) == sizeof(FrPlacement));
  PrWindowPlacement window = {PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_TOP, 10, 70, 110, 20};
  PrFramePlacement stored;
  PrWindowToFrame(&window, &stored);
  FrPlacement placement;
  std::memcpy(&placement, &stored, sizeof placement);
  FrId f = Create(0, 0);
  FrSetPlacement(f, &placement);
  FrLayoutPass();
  EXPECT_EQ(placement.flags, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y);
  EXPECT_TRUE(Near(Local(f), {10, 20, 110, 70}));
  FrPlacement back;
  FrGetPlacement(f, &back);
  EXPECT_EQ(std::memcmp(&back, &stored, sizeof back), 0);
}

TEST_F(FrRectTest, PreferredSizeChain) {
  FrId f = Create(0, 0);
  float availW = -1, availH = -1;
  Script(0, FR_MSG_PREFERRED_SIZE, [&](const FrMsgRec* m, uintptr_t p1, uintptr_t p2) {
    auto* rec = reinterpret_cast<FrPreferredSizeRec*>(p1);
    availW = rec->availWidth, availH = rec->availHeight;
    return Prefer(40, 30)(m, p1, p2);
  });
  Script(0, FR_MSG_MARGINS, Margins(1, 2, 3, 4));
  // No size in the placement and no form: the answer plus the margins.
  FrSetRect(f, {10, 10}, {0, 0});
  FrLayoutPass();
  EXPECT_TRUE(Near(Local(f), {10, 10, 54, 46}));
  // Raised to the minimum size.
  FrSetMinSize(f, 50, 0);
  FrLayoutPass();
  EXPECT_TRUE(Near(Local(f), {10, 10, 60, 46}));
  // Nothing available counts as unbounded before the margins come off; a
  // bound below the minimum is raised to it first.
  Vec2 natural = FrGetNaturalSize(f);
  EXPECT_FLOAT_EQ(natural.x, 44);
  EXPECT_FLOAT_EQ(availW, 100000 - 4);
  EXPECT_FLOAT_EQ(availH, 100000 - 6);
  FrGetPreferredSize(f, {20, 10});
  EXPECT_FLOAT_EQ(availW, 50 - 4);
  EXPECT_FLOAT_EQ(availH, 10 - 6);
  FrGetPreferredSize(f, {2, 3});
  EXPECT_FLOAT_EQ(availH, 0);  // never below 0
  // The size limits keep their low 16 bits.
  FrSetMaxSize(f, 0x10020, 7);
  EXPECT_FLOAT_EQ(FrGetMaxSize(f).x, 0x20);
  EXPECT_FLOAT_EQ(FrGetMinSize(f).x, 50);
}

TEST_F(FrRectTest, LayoutPassMessages) {
  auto* placed = Record(0, FR_MSG_PLACED);
  auto* sized = Record(0, FR_MSG_SIZE_CHANGED);
  Script(0, FR_MSG_MARGINS, Margins(2, 3, 0, 0));
  FrId f = Placed(0, {10, 20, 110, 70});
  ASSERT_EQ(sized->size(), 1u);
  EXPECT_EQ((*sized)[0], (std::array<float, 6>{98, 47, -2, -3, 98, 47}));
  ASSERT_EQ(placed->size(), 1u);
  EXPECT_EQ((*placed)[0], (std::array<float, 6>{10, 20, 100, 50, 800, 600}));

  // Moving keeps the size: 48 only.
  placed->clear(), sized->clear();
  FrSetPos(f, {30, 40});
  FrLayoutPass();
  EXPECT_EQ(placed->size(), 1u);
  EXPECT_EQ(sized->size(), 0u);
  // Nothing changed: nothing sent.
  placed->clear();
  FrQueueLayout(FrGetRecord(f), 0);
  FrLayoutPass();
  EXPECT_TRUE(placed->empty() && sized->empty());
  // A requested layout sends 51 without a size change, once.
  FrRequestLayout(f);
  FrLayoutPass();
  EXPECT_EQ(sized->size(), 1u);
  EXPECT_EQ(FrTestFlags(FrGetRecord(f), FR_STATE_RELAYOUT), 0u);
  FrLayoutPass();
  EXPECT_EQ(sized->size(), 1u);
}

// A frame sized by its wish asks for it at every layout: placing it where it
// already is must not queue one.
TEST_F(FrRectTest, PlacingAFrameWhereItIsLaysNothingOut) {
  Script(0, FR_MSG_PREFERRED_SIZE, Prefer(40, 20));
  const FrId f = Create(0, 0);
  FrSetPos(f, {30, 40});
  FrLayoutPass();
  ASSERT_EQ(CallsOf({FR_MSG_PREFERRED_SIZE}).size(), 1u);
  ClearLog();
  for (int i = 0; i < 3; ++i) FrSetPos(f, {30, 40});
  FrLayoutPass();
  EXPECT_TRUE(CallsOf({FR_MSG_PREFERRED_SIZE, FR_MSG_PLACED}).empty());
  // A new place is laid out.
  FrSetPos(f, {31, 40});
  FrLayoutPass();
  EXPECT_EQ(CallsOf({FR_MSG_PREFERRED_SIZE}).size(), 1u);
  EXPECT_EQ(CallsOf({FR_MSG_PLACED}).size(), 1u);
}

TEST_F(FrRectTest, ChildrenWaitForTheirParentsFirstLayout) {
  FrId parent = Create(0, 0);
  FrSetRect(parent, {100, 100}, {200, 200});
  FrId child = Create(parent, 1);
  FrSetRect(child, {10, 10}, {20, 20});
  FrQueueLayout(FrGetRecord(parent), 0);  // the child is now older in the queue
  ClearLog();
  FrLayoutPass();
  EXPECT_EQ(CallsOf({FR_MSG_PLACED}), (std::vector<std::pair<FrId, uint32_t>>{{parent, 48}, {child, 48}}));
  EXPECT_TRUE(Near(Outer(child), {110, 110, 130, 130}));
}

TEST_F(FrRectTest, ManyRequestsLayOutEachFrameOnceInTheOrderOfItsLastRequest) {
  // Ten rounds of requests over forty frames between two passes: each frame
  // comes once, where its latest request put it, and one destroyed while
  // waiting does not come at all.
  constexpr int kFrames = 40;
  std::vector<FrId> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(Create(0, 0));
    FrSetRect(frames.back(), {float(i), 0}, {10, 10});
  }
  FrLayoutPass();
  auto nth = [&](int round, int k) { return frames[size_t((k * 7 + round * 3) % kFrames)]; };
  for (int round = 0; round < 10; ++round)
    for (int k = 0; k < kFrames; ++k) FrRequestLayout(nth(round, k));
  std::vector<std::pair<FrId, uint32_t>> want;
  for (int k = 0; k < kFrames; ++k) want.push_back({nth(9, k), FR_MSG_SIZE_CHANGED});
  FrDestroy(want[5].first);
  want.erase(want.begin() + 5);
  ClearLog();
  FrLayoutPass();
  EXPECT_EQ(CallsOf({FR_MSG_SIZE_CHANGED}), want);
}

TEST_F(FrRectTest, ALongPassLaysOutLevelByLevel) {
  // Ten chains thirty deep, built a level at a time: moving their tops lays
  // out 300 frames in one pass, each queueing its child behind the frames
  // already waiting, so the queue runs far past its start.
  constexpr int kChains = 10, kDepth = 30;
  std::vector<std::vector<FrId>> chains(kChains);
  for (int d = 0; d < kDepth; ++d) {
    for (auto& chain : chains) {
      chain.push_back(Create(d ? chain.back() : 0, 0));
      FrSetRect(chain.back(), {1, 1}, {100, 100});
    }
    FrLayoutPass();
  }
  for (auto& chain : chains) FrSetPos(chain[0], {5, 5});
  ClearLog();
  FrLayoutPass();
  std::vector<std::pair<FrId, uint32_t>> want;
  for (int d = 0; d < kDepth; ++d)
    for (auto& chain : chains) want.push_back({chain[size_t(d)], FR_MSG_PLACED});
  EXPECT_EQ(CallsOf({FR_MSG_PLACED}), want);
}

TEST_F(FrRectTest, AParentsChildrenQueueBehindTheWaitingInCreationOrderHoweverMany) {
  // A parent moved before a frame of its own row and before some of its
  // children were asked for: the pass takes the parent, then the other
  // frame, then every child in creation order, those asked for moved back
  // among them. A hundred and fifty children outgrow the queue's array at
  // once; the first child alone waiting empties the queue as it moves.
  struct Row {
    uint32_t children;
    std::vector<uint32_t> asked;
    bool other;
  };
  const Row rows[] = {{3, {}, false}, {3, {0}, false}, {3, {2}, true},
                      {150, {}, true}, {150, {0}, false}, {150, {5, 77, 149}, true}};
  for (const Row& row : rows) {
    FrId parent = Placed(0, {0, 0, 300, 300}), other = Placed(0, {400, 0, 410, 10});
    std::vector<FrId> kids;
    for (uint32_t i = 0; i < row.children; ++i) {
      kids.push_back(Create(parent, 0));
      FrSetRect(kids.back(), {float(i % 30), float(i / 30)}, {5, 5});
      if (kids.size() % 32 == 0) FrLayoutPass();  // the queue's array stays small
    }
    FrLayoutPass();
    FrSetPos(parent, {20, 0});
    if (row.other) FrSetPos(other, {420, 0});
    for (uint32_t i : row.asked) FrRequestLayout(kids[i]);
    std::vector<std::pair<FrId, uint32_t>> want = {{parent, FR_MSG_PLACED}};
    if (row.other) want.push_back({other, FR_MSG_PLACED});
    for (FrId k : kids) want.push_back({k, FR_MSG_PLACED});
    ClearLog();
    FrLayoutPass();
    EXPECT_EQ(CallsOf({FR_MSG_PLACED}), want) << row.children << " children, " << row.asked.size() << " asked";
    EXPECT_TRUE(Near(Outer(kids.back()), {20 + float((row.children - 1) % 30), float((row.children - 1) / 30),
                                          25 + float((row.children - 1) % 30), 5 + float((row.children - 1) / 30)}));
    FrDestroy(parent);
    FrDestroy(other);
  }
}

TEST_F(FrRectTest, AFrameLaidOutHasNoClaimOnItsOldPlaceInTheQueue) {
  // Made and placed the same way, the second frame is queued where the first
  // was before its layout: queueing the first again must not take it out.
  FrId first = Placed(0, {0, 0, 10, 10});
  FrId second = Create(0, 0);
  FrSetRect(second, {20, 0}, {10, 10});
  FrQueueLayout(FrGetRecord(first), 0);
  ClearLog();
  FrLayoutPass();
  EXPECT_EQ(CallsOf({FR_MSG_PLACED}), (std::vector<std::pair<FrId, uint32_t>>{{second, 48}}));
  EXPECT_TRUE(FrTestFlags(FrGetRecord(second), FR_STATE_LAID_OUT));
}

TEST_F(FrRectTest, AFrameLaidOutIsQueuedAgainAfterTheQueueMovedAndEmptied) {
  // The queue drops its taken front by moving the rest down, which leaves
  // copies of the moved entries behind its end. Sixty-five requests and one
  // more from each of their handlers fill it to the brim once sixty-four have
  // been taken: the front goes, and the frames queued by the handlers keep
  // their places, each now naming one of those copies. Once the queue has
  // emptied, queueing them again must append them, not take the copies for them.
  auto batch = [&](std::vector<FrId>& out, uint32_t count, uint32_t proc) {
    for (uint32_t i = 0; i < count; ++i) {
      out.push_back(Create(0, proc));
      FrSetRect(out.back(), {float(out.size()), 0}, {10, 10});
      if (out.size() % 32 == 0) FrLayoutPass();  // never more than a few dozen queued
    }
    FrLayoutPass();
  };
  std::vector<FrId> pool, movers;
  batch(pool, 64, 0);
  batch(movers, 65, 1);
  size_t next = 0;
  Script(1, FR_MSG_SIZE_CHANGED, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    if (next < pool.size()) FrRequestLayout(pool[next++]);
    return 0u;
  });
  for (FrId f : movers) FrRequestLayout(f);
  FrLayoutPass();
  ASSERT_EQ(next, pool.size());
  std::vector<FrRect> before;
  for (FrId f : pool) before.push_back(Outer(f));
  for (size_t i = 0; i < pool.size(); ++i) FrSetPos(pool[i], {before[i].x0 + 100, before[i].y0});
  FrLayoutPass();
  for (size_t i = 0; i < pool.size(); ++i) EXPECT_FLOAT_EQ(Outer(pool[i]).x0, before[i].x0 + 100) << i;
}

TEST_F(FrRectTest, ChildrenFollowTheirParentInCreationOrderWhateverLeftBefore) {
  // The children gone in each row leave holes among the rest, swept out once
  // they outnumber them; two children made afterwards come last.
  const std::vector<std::vector<int>> gone = {
      {}, {0}, {8}, {1, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {2, 4, 6, 8, 0}};
  for (const std::vector<int>& row : gone) {
    FrId parent = Placed(0, {0, 0, 300, 300});
    std::vector<FrId> kids;
    for (int i = 0; i < 9; ++i) kids.push_back(Placed(parent, {float(10 * i), 0, float(10 * i + 5), 5}));
    for (int i : row) FrDestroy(kids[size_t(i)]);
    std::vector<std::pair<FrId, uint32_t>> want = {{parent, FR_MSG_PLACED}};
    for (int i = 0; i < 9; ++i)
      if (std::find(row.begin(), row.end(), i) == row.end()) want.push_back({kids[size_t(i)], FR_MSG_PLACED});
    for (int i = 0; i < 2; ++i) want.push_back({Placed(parent, {float(i), 50, float(i) + 5, 55}), FR_MSG_PLACED});
    FrSetPos(parent, {20, 0});
    ClearLog();
    FrLayoutPass();
    EXPECT_EQ(CallsOf({FR_MSG_PLACED}), want) << row.size() << " gone";
    FrDestroy(parent);
  }
}

TEST_F(FrRectTest, AChildMadeAfterItsParentWasLaidOutMovesWithIt) {
  FrId parent = Placed(0, {0, 0, 200, 200});  // laid out while it had no children
  FrId child = Placed(parent, {10, 10, 30, 30});
  FrSetPos(parent, {50, 0});
  FrLayoutPass();
  EXPECT_TRUE(Near(Outer(child), {60, 10, 80, 30}));
}

TEST_F(FrRectTest, AFrameDestroyedDuringItsLayoutIsSkipped) {
  Script(1, FR_MSG_SIZE_CHANGED, Destroy());
  FrId doomed = Create(0, 1);
  FrSetRect(doomed, {0, 0}, {10, 10});
  FrId other = Create(0, 0);
  FrSetRect(other, {0, 0}, {10, 10});
  FrLayoutPass();
  EXPECT_FALSE(FrExists(doomed));
  EXPECT_TRUE(FrTestFlags(FrGetRecord(other), FR_STATE_LAID_OUT));
  // Its style-0x100 child going relays out the parent.
  FrId child = Create(other, 0, 0, FR_STYLE_RELAYOUT_PARENT);
  FrLayoutPass();
  ClearLog();
  FrDestroy(child);
  FrLayoutPass();
  EXPECT_EQ(CallsOf({FR_MSG_SIZE_CHANGED}), (std::vector<std::pair<FrId, uint32_t>>{{other, 51}}));
}

TEST_F(FrRectTest, RefreshingAPlacementTellsTheParentsUpward) {
  FrId outer = Placed(0, {0, 0, 400, 400});
  FrId middle = Placed(outer, {0, 0, 200, 200}, 0, FR_STYLE_REFRESH_PARENT | FR_STYLE_RELAYOUT_PARENT);
  FrId inner = Create(middle, 1, 0, FR_STYLE_REFRESH_PARENT);
  FrSetRect(inner, {0, 0}, {0, 10});  // no width: its size follows its content
  FrLayoutPass();
  std::vector<std::pair<FrId, FrId>> notes;  // (parent, child) of each notification 4
  Script(0, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec* m, uintptr_t p1, uintptr_t) {
    auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code == FR_NOTIFY_PLACEMENT) notes.push_back({m->frameId, rec->frameId});
    return 0u;
  });
  ClearLog();
  FrRefreshPlacement(inner);
  // Upward first: outer hears of middle before middle hears of inner.
  EXPECT_EQ(notes, (std::vector<std::pair<FrId, FrId>>{{outer, middle}, {middle, inner}}));
  ClearLog();
  FrLayoutPass();
  // Style 0x100 on middle: outer is laid out in full; inner, sized by its content, again.
  EXPECT_EQ(CallsOf({FR_MSG_SIZE_CHANGED}), (std::vector<std::pair<FrId, uint32_t>>{{outer, 51}}));
  EXPECT_EQ(Messages(inner), (std::vector<uint32_t>{FR_MSG_MARGINS, FR_MSG_PREFERRED_SIZE, FR_MSG_MARGINS}));
  // The tear-down notifies again, after `notes` is gone.
  Unscript(0, FR_MSG_CHILD_NOTIFY);
}

// A batch of children made or removed under a hold refreshes their parent
// once, when the last hold ends; a parent being destroyed is not refreshed by
// each child it releases.
TEST_F(FrRectTest, HeldRefreshesRunOnceWhenTheLastHoldEnds) {
  FrId outer = Placed(0, {0, 0, 400, 400});
  FrId middle = Placed(outer, {0, 0, 200, 200}, 0, FR_STYLE_REFRESH_PARENT);
  std::vector<std::pair<FrId, FrId>> notes;  // (parent, child) of each notification 4
  Script(0, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec* m, uintptr_t p1, uintptr_t) {
    auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code == FR_NOTIFY_PLACEMENT) notes.push_back({m->frameId, rec->frameId});
    return 0u;
  });
  const std::vector<std::pair<FrId, FrId>> once{{outer, middle}};
  std::vector<FrId> children;
  {
    FrPlacementHold hold;
    {
      FrPlacementHold nested;
      for (int i = 0; i < 4; ++i) children.push_back(Create(middle, 1, i + 1, FR_STYLE_REFRESH_PARENT));
    }
    EXPECT_TRUE(notes.empty()) << "an inner hold's end ran the refreshes";
    FrId gone = Create(middle, 1, 9, FR_STYLE_REFRESH_PARENT);
    FrRefreshPlacement(gone);
    FrDestroy(gone);  // its own refresh, held, is dropped with it
    EXPECT_TRUE(notes.empty());
  }
  EXPECT_EQ(notes, once);
  notes.clear();
  // Without a hold each child's end tells; FrDestroyChildren holds.
  FrDestroy(children.back());
  EXPECT_EQ(notes, once);
  notes.clear();
  FrDestroyChildren(middle);
  EXPECT_EQ(notes, once);
  for (int i = 0; i < 4; ++i) Create(middle, 1, i + 1, FR_STYLE_REFRESH_PARENT);
  notes.clear();
  // The middle frame going: its children tell nothing of it, its own end tells the root of outer.
  FrDestroy(middle);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [&](const auto& n) { return n.second == middle; }), 0);
  Unscript(0, FR_MSG_CHILD_NOTIFY);
}

// A frame made with its children (a control's parts made as it attaches)
// refreshes each placement once, once it is made: the parts' climbs stop at
// the ancestors refreshed already. A refresh a handler asks for meanwhile
// runs whole.
TEST_F(FrRectTest, AFrameMadeWithItsPartsRefreshesEachPlacementOnce) {
  FrId outer = Placed(0, {0, 0, 400, 400});
  std::vector<FrId> parts;
  Script(2, FR_MSG_ATTACH, [&](const FrMsgRec* m, uintptr_t, uintptr_t) {
    for (int i = 0; i < 3; ++i) {
      parts.push_back(Create(m->frameId, 1, i + 1, FR_STYLE_REFRESH_PARENT));
      FrRefreshPlacement(parts.back());  // its text set, say
    }
    return 0u;
  });
  std::vector<std::pair<FrId, FrId>> notes;  // (parent, child) of each notification 4
  FrId outerRefreshes = 0;  // a part the outer frame's handler refreshes when it first hears
  const Action record = [&](const FrMsgRec* m, uintptr_t p1, uintptr_t) {
    auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code != FR_NOTIFY_PLACEMENT) return 0u;
    notes.push_back({m->frameId, rec->frameId});
    if (m->frameId == outer && notes.size() == 1 && outerRefreshes) FrRefreshPlacement(outerRefreshes);
    return 0u;
  };
  Script(0, FR_MSG_CHILD_NOTIFY, record);
  Script(2, FR_MSG_CHILD_NOTIFY, record);
  FrId middle = Create(outer, 2, 0, FR_STYLE_REFRESH_PARENT);
  ASSERT_EQ(parts.size(), 3u);
  auto sorted = [](std::vector<std::pair<FrId, FrId>> v) { return std::sort(v.begin(), v.end()), v; };
  EXPECT_EQ(sorted(notes), sorted({{outer, middle}, {middle, parts[0]}, {middle, parts[1]}, {middle, parts[2]}}));
  // The outer frame's handler refreshes the first part made next while the batch runs.
  outerRefreshes = 0;
  FrDestroy(middle);
  parts.clear();
  Script(1, FR_MSG_CREATED, [&](const FrMsgRec* m, uintptr_t, uintptr_t) {
    if (!outerRefreshes) outerRefreshes = m->frameId;
    return 0u;
  });
  notes.clear();
  middle = Create(outer, 2, 0, FR_STYLE_REFRESH_PARENT);
  // The handler's refresh of the first part, asked for while the batch ran, climbs again.
  EXPECT_EQ(std::count(notes.begin(), notes.end(), std::pair<FrId, FrId>{outer, middle}), 2);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), std::pair<FrId, FrId>{middle, parts[0]}), 2);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), std::pair<FrId, FrId>{middle, parts[1]}), 1);
  Unscript(0, FR_MSG_CHILD_NOTIFY);
  Unscript(2, FR_MSG_CHILD_NOTIFY);
}

TEST_F(FrRectTest, ClippingByTheParent) {
  FrId box = Placed(0, {0, 0, 200, 200}, 0, FR_STYLE_CLIP);
  FrId inner = Placed(box, {10, 10, 60, 60});
  EXPECT_TRUE(Near(FrGetClipRect(box), {0, 0, 200, 200}));
  EXPECT_EQ(FrTestFlags(FrGetRecord(inner), FR_STATE_CLIPPED), 0u);
  FrSetPos(inner, {250, 10});
  FrLayoutPass();
  EXPECT_NE(FrTestFlags(FrGetRecord(inner), FR_STATE_CLIPPED), 0u);
  FrSetPos(inner, {190, 10});  // a sliver inside is enough
  FrLayoutPass();
  EXPECT_EQ(FrTestFlags(FrGetRecord(inner), FR_STATE_CLIPPED), 0u);
  // Touching edges are no overlap.
  FrSetPos(inner, {200, 10});
  FrLayoutPass();
  EXPECT_NE(FrTestFlags(FrGetRecord(inner), FR_STATE_CLIPPED), 0u);
  // Without style 0x40 the child sees the screen.
  FrId open = Placed(0, {0, 0, 200, 200});
  FrId far = Placed(open, {250, 10, 300, 60});
  EXPECT_EQ(FrTestFlags(FrGetRecord(far), FR_STATE_CLIPPED), 0u);
}

TEST_F(FrRectTest, ClippedWhenOutOfTheParentsClipOnEitherAxis) {
  struct Case {
    const char* what;
    Vec2 pos;
    bool clipped;
  };
  const Case cases[] = {
      {"inside", {75, 75}, false},
      {"out to the left", {-60, 75}, true},
      {"out to the right", {210, 75}, true},
      {"out below", {75, -60}, true},
      {"out above", {75, 210}, true},
      {"touching the top edge", {75, 200}, true},
      {"a corner inside", {-49, -49}, false},
  };
  FrId box = Placed(0, {0, 0, 200, 200}, 0, FR_STYLE_CLIP);
  FrId inner = Placed(box, {0, 0, 50, 50});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrSetPos(inner, c.pos);
    FrLayoutPass();
    EXPECT_EQ(FrTestFlags(FrGetRecord(inner), FR_STATE_CLIPPED) != 0, c.clipped);
  }
}

TEST_F(FrRectTest, ClientAndClipFromEachEdgesMargin) {
  struct Case {
    const char* what;
    uint32_t style;
    float left, bottom, right, top;
    FrRect client, clip;
  };
  // The child's outer rectangle is (250, 250, 350, 350), half out of the
  // parent's clip (100, 100, 300, 300).
  const Case cases[] = {
      {"each edge its own margin", 0, 1, 2, 3, 4, {251, 252, 347, 346}, {100, 100, 300, 300}},
      {"wider margins than the frame: the right edge", 0, 60, 0, 60, 0, {290, 250, 290, 350}, {100, 100, 300, 300}},
      {"taller margins than the frame: the top edge", 0, 0, 70, 0, 70, {250, 280, 350, 280}, {100, 100, 300, 300}},
      {"clipping: its client within the parent's clip", FR_STYLE_CLIP, 1, 2, 3, 4, {251, 252, 347, 346},
       {251, 252, 300, 300}},
      {"clipping, collapsed: an empty clip", FR_STYLE_CLIP, 60, 0, 60, 0, {290, 250, 290, 350},
       {290, 250, 290, 300}},
      {"a popup: the screen", FR_STYLE_POPUP, 1, 2, 3, 4, {251, 252, 347, 346}, {0, 0, 800, 600}},
  };
  FrId box = Placed(0, {100, 100, 300, 300}, 0, FR_STYLE_CLIP);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId f = Create(box, 1, 0, c.style);
    Script(1, FR_MSG_MARGINS, Margins(c.left, c.bottom, c.right, c.top), f);
    FrSetRect(f, {150, 150}, {100, 100});
    FrLayoutPass();
    EXPECT_TRUE(Near(FrGetRecord(f)->rect.client, c.client));
    EXPECT_TRUE(Near(FrGetClipRect(f), c.clip));
    FrDestroy(f);
  }
}

TEST_F(FrRectTest, PopupsStayOnTheScreen) {
  struct Case {
    const char* what;
    uint32_t style;
    FrRect placed, want;
  };
  const Case cases[] = {
      {"partly below: moved up", FR_STYLE_POPUP, {100, -50, 300, 50}, {100, 0, 300, 100}},
      {"partly right: moved left", FR_STYLE_POPUP, {700, 10, 900, 60}, {600, 10, 800, 60}},
      {"wider than the screen: clipped", FR_STYLE_POPUP, {0, 0, 900, 100}, {0, 0, 800, 100}},
      {"modal popup: centred", FR_STYLE_POPUP | FR_STYLE_MODAL, {0, 0, 200, 100}, {300, 250, 500, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId f = Placed(0, c.placed, 0, c.style);
    EXPECT_TRUE(Near(Outer(f), c.want));
    EXPECT_TRUE(Near(FrGetClipRect(f), {0, 0, 800, 600}));
    FrDestroy(f);
  }
}

TEST_F(FrRectTest, ScrollOffsetShiftsTheChildren) {
  FrId box = Placed(0, {100, 100, 300, 300});
  FrId child = Placed(box, {10, 10, 20, 20});
  FrSetScrollOffset(box, {10.4f, -3.6f});
  EXPECT_NE(FrTestFlags(FrGetRecord(box), FR_STATE_SCROLLED), 0u);
  FrLayoutPass();
  EXPECT_TRUE(Near(Outer(child), {120, 106, 130, 116}));
  EXPECT_TRUE(Near(FrGetClipRect(box), {100, 100, 300, 300}));  // it clips its children now
  // The same offset again queues nothing.
  FrLayoutPass();
  ClearLog();
  FrSetScrollOffset(box, {10, -4});
  FrLayoutPass();
  EXPECT_TRUE(CallsOf({FR_MSG_PLACED, FR_MSG_SIZE_CHANGED}).empty());
}

TEST_F(FrRectTest, Snapping) {
  for (float u : {1.0f, 1.25f, 0.5f}) {
    SCOPED_TRACE(u);
    FrRectSetScreenMetrics(800, 600, u);
    EXPECT_FLOAT_EQ(FrSnapUp(3 * u + 0.005f * u), 3 * u);
    EXPECT_FLOAT_EQ(FrSnapUp(3 * u + 0.02f * u), 4 * u);
    EXPECT_FLOAT_EQ(FrSnapUp(3 * u), 3 * u);
    EXPECT_FLOAT_EQ(FrSnapDown(3 * u), 3 * u);
    EXPECT_FLOAT_EQ(FrSnapDown(3 * u - 0.005f * u), 3 * u);
    EXPECT_FLOAT_EQ(FrSnapDown(3 * u - 0.02f * u), 2 * u);
    Vec2 p = FrSnapPoint({3.4f * u, 2.6f * u});
    EXPECT_FLOAT_EQ(p.x, 3 * u);
    EXPECT_FLOAT_EQ(p.y, 3 * u);
    EXPECT_FLOAT_EQ(FrGetPixelUnit(), u);
  }
}

TEST_F(FrRectTest, AVisibleAreaFollowsThePixelUnitUnderTheSameClip) {
  FrId box = Placed(0, {10.3f, 20, 110, 70.6f}, 0, FR_STYLE_CLIP);
  FrId child = Placed(box, {0, 0, 10, 10});
  struct Case {
    float unit;
    FrRect area;  // the box's clip grown to whole pixels
  };
  const Case cases[] = {{1, {10, 20, 110, 71}}, {0.25f, {10.25f, 20, 110, 70.75f}}, {1, {10, 20, 110, 71}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    FrRectSetScreenMetrics(800, 600, c.unit);
    const FrRect area = FrFrameViewport(FrGetRecord(child));
    EXPECT_EQ(std::memcmp(&area, &c.area, sizeof area), 0)
        << area.x0 << ", " << area.y0 << ", " << area.x1 << ", " << area.y1;
  }
}

TEST_F(FrRectTest, PlaceInRect) {
  Script(0, FR_MSG_PREFERRED_SIZE, Prefer(50, 20));
  FrId f = Create(0, 0);
  struct Case {
    uint32_t flags;
    FrRect want, left;
  };
  const Case cases[] = {
      {0x1 | 0x4 | 0x80, {0, 0, 50, 20}, {50, 0, 200, 30}},
      {0x10 | 0x8 | 0x100, {150, 10, 200, 30}, {0, 0, 200, 10}},
      {0x2, {75, 5, 125, 25}, {0, 0, 200, 30}},
      {0x20 | 0x40 | 0x80, {0, 0, 200, 30}, {100, 0, 100, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FrRect r = {0, 0, 200, 30};
    FrSizeSpec spec = {};
    FrPlaceInRect(f, c.flags, &r, &spec);
    FrLayoutPass();
    EXPECT_TRUE(Near(Local(f), c.want));
    EXPECT_TRUE(Near(r, c.left));
    EXPECT_TRUE(Near({spec.x, spec.y, spec.x + spec.outWidth, spec.y + spec.outHeight}, c.want));
  }
  // The size specification: exact, at most, at least.
  FrRect r = {0, 0, 200, 30};
  FrSizeSpec spec = {1 | 0x10, 70, 10, 0, 0, 0, 0};
  FrPlaceInRect(f, 0x5, &r, &spec);
  EXPECT_FLOAT_EQ(spec.outWidth, 70);
  EXPECT_FLOAT_EQ(spec.outHeight, 10);
  spec = {4 | 0x20, 30, 30, 0, 0, 0, 0};
  FrPlaceInRect(f, 0x5, &r, &spec);
  EXPECT_FLOAT_EQ(spec.outWidth, 50);
  EXPECT_FLOAT_EQ(spec.outHeight, 30);

  // Measuring adds the widths used and keeps the larger height.
  Vec2 running = {0, 0};
  r = {0, 0, 200, 30};
  FrMeasureInRect(f, 0x1 | 0x4 | 0x80, &r, &running, nullptr);
  FrMeasureInRect(f, 0x1 | 0x4 | 0x80, &r, &running, nullptr);
  EXPECT_FLOAT_EQ(running.x, 100);
  EXPECT_FLOAT_EQ(running.y, 20);
  EXPECT_TRUE(Near(r, {100, 0, 200, 30}));
  Vec2 accum = {0, 0};
  FrInsetRectAccum(0x1 | 0x8, &r, 40, &accum);
  EXPECT_TRUE(Near(r, {100, 30, 160, 30}));
  EXPECT_FLOAT_EQ(accum.x, 40);
  EXPECT_FLOAT_EQ(accum.y, 30);  // only what was there to take

  r = {0, 0, 200, 30};
  EXPECT_XQ_ASSERT(FrPlaceInRect(f, 0x4 | 0x80, &r, nullptr), "No vertical placement flags were specified.");
  EXPECT_XQ_ASSERT(FrPlaceInRect(f, 0x1, &r, nullptr), "No horizontal placement flags were specified.");
  FrSizeSpec bad = {64, 0, 0, 0, 0, 0, 0};
  EXPECT_XQ_ASSERT(FrPlaceInRect(f, 0x5, &r, &bad), "specification");
  EXPECT_XQ_ASSERT(FrInsetRect(0x2 | 0x20, &r, 1), "inset");
  FrRect unordered = {10, 0, 0, 30};
  EXPECT_XQ_ASSERT(FrInsetRect(0x1, &unordered, 1), "RtlMath");
  EXPECT_XQ_ASSERT(FrPlaceInRect(f, 0x5, &unordered, nullptr), "RtlMath");
}

TEST_F(FrRectTest, HitCodes) {
  Script(1, FR_MSG_MARGINS, Margins(0, 0, 0, 10));  // a title bar at the top
  FrId box = Placed(0, {0, 0, 200, 200}, 0, FR_STYLE_CLIP);
  FrId f = Placed(box, {100, 100, 300, 150}, 1);
  FrameRec* rec = FrGetRecord(f);
  std::vector<FrHitRec> seen;
  uint32_t outerCode = 1, clientCode = 1;
  Script(1, FR_MSG_HIT_OUTER, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* h = reinterpret_cast<FrHitRec*>(p1);
    seen.push_back(*h);
    if (h->y >= 40) *h->code = outerCode;
    return 0u;
  });
  Script(1, FR_MSG_HIT_CLIENT, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* h = reinterpret_cast<FrHitRec*>(p1);
    seen.push_back(*h);
    *h->code = clientCode;
    return 0u;
  });
  // Outside the parent's clip rectangle: a miss, nobody asked.
  EXPECT_EQ(FrHitCode(rec, {250, 120}), 0u);
  EXPECT_TRUE(seen.empty());
  // In the client area: both asked, relative to their rectangles.
  EXPECT_EQ(FrHitCode(rec, {110, 120}), 1u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[0].x, 10);
  EXPECT_FLOAT_EQ(seen[0].height, 50);
  EXPECT_FLOAT_EQ(seen[1].height, 40);
  // The outer handler names the caption; the client handler is not asked.
  seen.clear();
  outerCode = 9;
  EXPECT_EQ(FrHitCode(rec, {110, 145}), 9u);
  EXPECT_EQ(seen.size(), 1u);
  // The client handler turns a hit into a miss.
  clientCode = 0;
  EXPECT_EQ(FrHitCode(rec, {110, 120}), 0u);
  // Half-open: the top edge itself is outside.
  EXPECT_EQ(FrHitCode(FrGetRecord(box), {50, 200}), 0u);
}

TEST_F(FrRectTest, MapPointBetweenFrames) {
  Script(0, FR_MSG_MARGINS, Margins(5, 5, 0, 0));
  FrId a = Placed(0, {100, 50, 400, 350});
  FrId b = Placed(a, {10, 20, 110, 120});
  // a's client starts at (105, 55), b's at (120, 80).
  struct Case {
    FrId from, to;
    Vec2 in, out;
  };
  const Case cases[] = {
      {b, 0, {5, 5}, {125, 85}}, {0, b, {125, 85}, {5, 5}}, {b, a, {5, 5}, {20, 30}}, {a, b, {20, 30}, {5, 5}},
  };
  for (const Case& c : cases) {
    Vec2 p = FrMapPoint(c.from, c.in, c.to);
    EXPECT_FLOAT_EQ(p.x, c.out.x);
    EXPECT_FLOAT_EQ(p.y, c.out.y);
  }
  EXPECT_XQ_ASSERT(FrMapPoint(a, {1, 1}, a), "own frame");
  EXPECT_XQ_ASSERT(FrMapPoint(0, {1, 1}, FrGetRoot()), "own frame");
  Vec2 n = FrPointFromNormalized(b, {0, 1});
  EXPECT_FLOAT_EQ(n.x, 47.5f);
  EXPECT_FLOAT_EQ(n.y, 95);
  Vec2 back = FrPointToNormalized(FrGetRecord(b), n);
  EXPECT_FLOAT_EQ(back.x, 0);
  EXPECT_FLOAT_EQ(back.y, 1);
  Vec2 pos, size, parentSize;
  uint32_t flags;
  FrGetGeometry(b, &pos, &size, &parentSize, &flags);
  EXPECT_FLOAT_EQ(pos.x, 10);
  EXPECT_FLOAT_EQ(size.y, 100);
  EXPECT_FLOAT_EQ(parentSize.x, 295);
  EXPECT_EQ(flags, 6u);
  FrGetGeometry(0, &pos, nullptr, &parentSize, nullptr);
  EXPECT_FLOAT_EQ(parentSize.x, 800);
  EXPECT_FLOAT_EQ(FrGetScreenSize().y, 600);
}

TEST_F(FrRectTest, DrawingTransforms) {
  FrId box = Placed(0, {10.3f, 20, 110, 70.6f}, 0, FR_STYLE_CLIP);
  FrameRec* rec = FrGetRecord(box);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  const float f = GrTransScreenToWorld(1, 0, 0).z;
  ASSERT_GT(f, 0);
  FrSetClientTransforms(rec);
  // The clip rectangle grown to whole pixels, (10, 20, 110, 71), spans -f..f.
  Vec3 corners[2] = {{10, 20, 0}, {110, 71, 0}};
  GrTransTransformPoints(GR_STACK_PROJECTION, 0, 2, corners);
  EXPECT_NEAR(corners[0].x, -f, 1e-4);
  EXPECT_NEAR(corners[0].y, -f, 1e-4);
  EXPECT_NEAR(corners[1].x, f, 1e-4);
  EXPECT_NEAR(corners[1].y, f, 1e-4);
  // The origin: the client corner rounded to a whole pixel.
  Vec3 o = {0, 0, 0};
  GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &o);
  EXPECT_FLOAT_EQ(o.x, 10);
  EXPECT_FLOAT_EQ(o.y, 20);

  // The frame transforms project the visible area: the parent's clip, here the screen.
  FrSetFrameTransforms(rec);
  Vec3 screen[2] = {{0, 0, 0}, {800, 600, 0}};
  GrTransTransformPoints(GR_STACK_PROJECTION, 0, 2, screen);
  EXPECT_NEAR(screen[0].x, -f, 1e-4);
  EXPECT_NEAR(screen[1].y, f, 1e-4);

  // Mode 1 converts the caller's 4:3 diagonal angle.
  FrSetPerspective(box, GR_FOV_HORIZONTAL, 1.0f, 2.0f);
  GrMatrix got = *GrTransGetTop(GR_STACK_PROJECTION);
  const FrRect clip = rec->rect.clip;
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_HORIZONTAL,
                     GrTransConvertFov(GR_FOV_DIAGONAL, GR_FOV_HORIZONTAL, 1.0f, 4.0f / 3.0f), 2.0f,
                     (clip.x1 - clip.x0) / (clip.y1 - clip.y0));
  EXPECT_EQ(std::memcmp(got.m, GrTransGetTop(GR_STACK_PROJECTION)->m, sizeof got.m), 0);
  EXPECT_XQ_ASSERT(FrSetPerspective(box, 0, 0, 1), "positive");

  // An empty clip rectangle leaves stack 0 the identity.
  FrId flat = Placed(box, {500, 500, 600, 600}, 0, FR_STYLE_CLIP);
  ASSERT_EQ(FrGetClipRect(flat).x1 - FrGetClipRect(flat).x0, 0);
  GrTransTranslate(GR_STACK_PROJECTION, {1, 2, 3});
  FrSetClientTransforms(FrGetRecord(flat));
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_PROJECTION)->m, identity.m, sizeof identity.m), 0);
}

TEST_F(FrRectTest, APassThatNeverEmptiesStopsAndGoesOnAtTheNextDraw) {
  FrId a = Create(0, 0), b = Create(0, 1);
  FrSetRect(a, {0, 0}, {10, 10});
  FrSetRect(b, {0, 0}, {10, 10});
  Script(0, FR_MSG_SIZE_CHANGED, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    FrRequestLayout(b);
    return 0u;
  });
  Script(1, FR_MSG_SIZE_CHANGED, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    FrRequestLayout(a);
    return 0u;
  });
  TakeLog();
  FrLayoutPass();
  std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Frame: layout pass stopped with 1 frames queued"), std::string::npos) << log[0];
  // The draw carries on from there once the handlers calm down.
  Unscript(0, FR_MSG_SIZE_CHANGED);
  Unscript(1, FR_MSG_SIZE_CHANGED);
  ClearLog();
  Frame();
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(CallsOf({FR_MSG_SIZE_CHANGED}).size(), 1u);
}

TEST_F(FrRectTest, ScreenResizeLaysEverythingOutAgain) {
  FrId f = Create(0, 0);
  FrSetRectAnchored(f, {10, 10}, {100, 50}, 0x0A | 0x4);
  Frame();
  EXPECT_TRUE(Near(Outer(f), {10, 10, 110, 60}));
  ScreenSize(1200, 900);  // a diagonal of 1,500 pixels: one unit per pixel
  EXPECT_EQ(FrTestFlags(FrGetRecord(f), FR_STATE_LAID_OUT), 0u);
  Frame();
  EXPECT_TRUE(Near(Outer(f), {10, 10, 510, 60}));  // the right edge keeps its distance
  EXPECT_TRUE(Near(FrGetRecord(FrGetRoot())->rect.clip, {0, 0, 1200, 900}));
}

}  // namespace
