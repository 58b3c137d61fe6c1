// The world labels' overlap pass: one AtAvoidRelax over 200 labels, 100 x 20
// units, on a clustered grid where about a third overlap a neighbour. The
// labels stand at fixed screen points (the projection at their agents is
// left out, as the reference has none), so the pass's own work is timed: the sort
// by centre, the overlap checks, and the frames placed (none move once
// settled). Compared in the same run with a plain reference of the same rule
// on an array of rectangles, without frames: each label checked against the
// ones below from the nearest, again from the nearest after every move; its
// budget of 100 us a pass shown beside. Rows for 50 and 500 labels and for
// 200 at one point do the same work against the same reference and carry the
// 200 row's target. At one point that rule costs the cube of the count, so
// that row's reference compares each pair once, in the order placed: the
// floor for any pass that keeps the rule (and, there, the same stack).
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Label/AtApi.h"
#include "Host/Win/HostWinApi.h"
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kAtbWidth = 100, kAtbHeight = 20;
constexpr double kAtbBudgetUs = 100;

// A label standing at a fixed anchor.
class AtbLabel : public AtAttachment {
 public:
  AtbLabel(FrId labelFrame, Vec2 at) : AtAttachment(labelFrame), at_(at) {}
  uint32_t Update() override {
    rect = FrRect{at_.x - kAtbWidth / 2, at_.y - kAtbHeight / 2, at_.x + kAtbWidth / 2, at_.y + kAtbHeight / 2};
    position = Vec2{rect.x0, rect.y0};
    return 1;
  }

 private:
  Vec2 at_;
};

// The anchors: a grid of 20 columns, 110 units apart and 30 apart in rows;
// every third label is pushed into its neighbour's corner. `onePoint` puts
// them all at the screen's centre.
std::vector<Vec2> AtbAnchors(uint32_t count, bool onePoint) {
  std::vector<Vec2> out;
  for (uint32_t i = 0; i < count; ++i) {
    if (onePoint) {
      out.push_back({512, 384});
      continue;
    }
    Vec2 p{60 + float(i % 20) * 110, 20 + float(i / 20) * 30};
    if (i % 3 == 0) p.x += 45, p.y += 12;
    out.push_back(p);
  }
  return out;
}

// The framework on a device whose back end does nothing, in a context of its
// own, with the labels' module started; both go at the end.
struct AtbRig {
  std::unique_ptr<BenchNullDevice> null;
  std::vector<FrId> frames;

  explicit AtbRig(const std::vector<Vec2>& anchors) {
    HostTestSetScreenSize(1024, 768);
    null = std::make_unique<BenchNullDevice>();
    FrStartup(null->device);
    AtInitialize();
    for (const Vec2& at : anchors) {
      const FrId f = FrCreate(0, 0, 1, AtbProc, 0, nullptr);
      new AtbLabel(f, at);
      frames.push_back(f);
    }
  }
  ~AtbRig() {
    AtShutdown();
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
    null.reset();
    // Closing the last window asks this thread to quit; the event loop of a
    // later benchmark on this thread would take that as its own shutdown.
    HostMsg msg;
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
  }
  static uint32_t AtbProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_DETACH) {
      if (AtAttachment* a = AtFindAttachment(msg->frameId)) a->Destroy();
    }
    return FrCallNextProc(msg, p1, p2);
  }
};

void AtbOurs(benchmark::State& state, uint32_t count, bool onePoint) {
  AtbRig rig(AtbAnchors(count, onePoint));
  AtAvoidRelax();  // the first pass places every frame: not timed
  FrLayoutPass();
  float sum = 0;
  for (auto _ : state) {
    AtAvoidRelax();
    sum += AtAvoidOrder().back()->rect.y1;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// ---- The plain reference ---------------------------------------------------------------------

struct AtbRect {
  float x0, y0, x1, y1;
};

void AtbRef(benchmark::State& state, uint32_t count, bool onePoint) {
  const bool pairsOnce = onePoint;
  const std::vector<Vec2> anchors = AtbAnchors(count, onePoint);
  std::vector<AtbRect> rects(count);
  float sum = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      const Vec2 a = anchors[i];
      rects[i] = {a.x - kAtbWidth / 2, a.y - kAtbHeight / 2, a.x + kAtbWidth / 2, a.y + kAtbHeight / 2};
    }
    std::stable_sort(rects.begin(), rects.end(), [](const AtbRect& a, const AtbRect& b) {
      return a.y0 + (a.y1 - a.y0) * 0.5f < b.y0 + (b.y1 - b.y0) * 0.5f;
    });
    const auto overlap = [](const AtbRect& r, const AtbRect& o) {
      return std::max(r.x0, o.x0) < std::min(r.x1, o.x1) && std::max(r.y0, o.y0) < std::min(r.y1, o.y1);
    };
    for (size_t p = 1; p < rects.size(); ++p) {
      AtbRect& r = rects[p];
      if (pairsOnce) {
        for (size_t q = 0; q < p; ++q) {
          if (overlap(r, rects[q])) {
            const float lift = rects[q].y1 - r.y0;
            r.y0 += lift, r.y1 += lift;
          }
        }
        continue;
      }
      for (size_t q = p; q-- > 0;) {
        const AtbRect& o = rects[q];
        if (overlap(r, o)) {
          const float lift = o.y1 - r.y0;
          r.y0 += lift, r.y1 += lift;
          q = p;  // again from the nearest
        }
      }
    }
    sum += rects.back().y1;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The pair of one row.
int AtbRow(const std::string& name, double target, uint32_t count, bool onePoint) {
  BenchComparePair(
      name, target,
      [count, onePoint](benchmark::State& s) {
        if (count == 200 && !onePoint) BenchSetBudget("at/avoid/200", kAtbBudgetUs, "us");
        AtbOurs(s, count, onePoint);
      },
      [count, onePoint](benchmark::State& s) { AtbRef(s, count, onePoint); }, 3);
  return 0;
}

constexpr double kAtbTarget = 0.3;
const int s_atbRows = (AtbRow("at/avoid/200", kAtbTarget, 200, false), AtbRow("at/avoid/50", kAtbTarget, 50, false),
                       AtbRow("at/avoid/500", kAtbTarget, 500, false),
                       AtbRow("at/avoid/one-point-200", kAtbTarget, 200, true), 0);

}  // namespace
