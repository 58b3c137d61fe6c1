// Mouse hit testing: one motion event over a draw list of 10,000 frames where
// only the bottom frame (the parentless one, filling the screen) contains the
// point, so every frame above it is asked with message 21; against a plain
// scan of 10,000 rectangles from the top with one indirect call per
// rectangle. The allocations of a warm event are reported beside the time.
#include "Engine/Frame/FrInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/BenchCompare.h"
#include "support/fakes/AllocCounter.h"

#include <vector>

namespace {

constexpr uint32_t kFrames = 10000;
constexpr float kWidth = 1024, kHeight = 768;
constexpr float kPointX = 1000, kPointY = 750;  // off every small frame

uint32_t Quiet(const FrMsgRec*, uintptr_t, uintptr_t) { return 0; }

// Small frames on a grid in the lower-left part of the screen.
FrRect Cell(uint32_t i) {
  float x = float(i % 100) * 8, y = float(i / 100) * 6;
  return {x, y, x + 6, y + 4};
}

struct Frames {
  FrameRec* root = nullptr;
  Frames() {
    FrRectSetScreenMetrics(kWidth, kHeight, 1);
    root = FrNew(nullptr, FR_STYLE_FILL, 0, Quiet, 0, nullptr);
    for (uint32_t i = 1; i < kFrames; ++i) {
      FrameRec* f = FrNew(root, 0, 0, Quiet, 0, nullptr);
      FrRect r = Cell(i);
      FrSetRect(f->handlers.id, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    }
    FrLayoutPass();
  }
  ~Frames() {
    FrRelease(root);
    FrReleaseIds();
  }
};

void MotionOurs(benchmark::State& state) {
  Frames made;
  EvtMouseData e = {5, 0, kPointX / kWidth, kPointY / kHeight, 0, 0};
  FrMouseMotion(&e);  // the hover settles on the bottom frame
  for (auto _ : state) FrMouseMotion(&e);
  AllocCounter counter;
  FrMouseMotion(&e);
  state.counters["allocs"] = double(counter.Stop().allocs);
  state.counters["hovered"] = FrGetMouseOver() == made.root->handlers.id;
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

struct RefRect {
  FrRect r;
  uint32_t (*hit)(const RefRect*, float x, float y);
};
uint32_t RefHit(const RefRect* rect, float x, float y) {
  const FrRect& r = rect->r;
  return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

void MotionRef(benchmark::State& state) {
  std::vector<RefRect> rects;
  rects.push_back({{0, 0, kWidth, kHeight}, RefHit});
  for (uint32_t i = 1; i < kFrames; ++i) rects.push_back({Cell(i), RefHit});
  benchmark::DoNotOptimize(rects.data());
  for (auto _ : state) {
    size_t found = rects.size();
    for (size_t i = rects.size(); i-- > 0;)
      if (rects[i].hit(&rects[i], kPointX, kPointY)) {
        found = i;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

}  // namespace

XQ_BENCH_PAIR("fr/hittest/motion-10k", 0.5, MotionOurs, MotionRef);
