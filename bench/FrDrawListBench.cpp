// Draw list and render list: a draw-list refresh and a render-list build over
// an 8-ary tree of 10,000 frames, each filling its parent, a quarter of each
// family on a second sibling layer, every 50th clipping (a custom render
// call), each with one model in content layers 1 and 5; against a plain walk
// of the same tree depth first into an array, std::stable_sort by depth and
// the models appended to two buckets flushed at each depth change.
// fr/drawlist/animated-2k (shown): one content change per frame over 2,000
// frames, the render list dropped and built again from the kept draw list.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kFanOut = 8;
constexpr uint32_t kLayers[2] = {1, 5};

uint32_t Quiet(const FrMsgRec*, uintptr_t, uintptr_t) { return 0; }

int32_t SiblingLayer(uint32_t i) { return (i % kFanOut) % 4 == 3 ? 1 : 0; }

// The frames of one benchmark run, under an interactive context of their own;
// torn down after it, so the one parentless frame is free for the others.
struct Tree {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  HGrModel model = nullptr;
  FrameRec* root = nullptr;

  explicit Tree(uint32_t frames) {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    HGrMaterial material = GrBuildSolidMaterial(0xFFFFFFFF, 0, 0);
    model = GrBuildQuadModel(0, 0, 1, 1, 1, 0, material);
    HandleClose(material);
    FrRectSetScreenMetrics(1024, 768, 1);
    std::vector<FrameRec*> recs;
    for (uint32_t i = 0; i < frames; ++i) {
      FrameRec* parent = i ? recs[(i - 1) / kFanOut] : nullptr;
      uint32_t style = FR_STYLE_FILL | (i % 50 == 49 ? FR_STYLE_CLIP : 0);
      FrameRec* f = FrNew(parent, style, 0, Quiet, 0, nullptr);
      if (i && SiblingLayer(i)) FrSetLayer(f->handlers.id, 1);
      FrContentPart& c = f->content;
      for (uint32_t layer : kLayers) {
        auto* models = new (MEMALLOC(sizeof(Array<HGrModel>), 0)) Array<HGrModel>(64);
        models->Add(HandleDuplicate(model));
        c.layers[layer] = models;
      }
      c.layerCount = kLayers[1] + 1;
      recs.push_back(f);
    }
    root = recs[0];
    FrLayoutPass();
  }
  ~Tree() {
    FrRelease(root);
    FrReleaseIds();
    HandleClose(model);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
};

void RebuildOurs(benchmark::State& state) {
  Tree t(10000);
  uint32_t n = 0;
  for (auto _ : state) {
    FrInvalidateDrawList();
    FrGetDrawList(&n);
    FrBuildRenderList();
  }
  uint32_t entries = 0;
  FrTestRenderList(&entries, nullptr, nullptr);
  state.counters["drawn"] = n;
  state.counters["entries"] = entries;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void AnimatedOurs(benchmark::State& state) {
  Tree t(2000);
  uint32_t n = 0;
  FrGetDrawList(&n);
  for (auto _ : state) {
    FrDropRenderList();  // what a repaint of one frame does
    FrBuildRenderList();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// ---- The plain tree ------------------------------------------------------------------

struct RefNode {
  std::vector<uint32_t> children;  // by sibling layer, then age
  int32_t layer;
  uint32_t depth;
  HGrModel models[2];
};
struct RefTree {
  std::vector<RefNode> nodes;
  std::vector<uint32_t> order;
  std::vector<HGrModel> buckets[2];
  std::vector<HGrModel> runs;

  explicit RefTree(uint32_t frames) : nodes(frames) {
    for (uint32_t i = 0; i < frames; ++i) {
      nodes[i].layer = i ? SiblingLayer(i) : 0;
      nodes[i].models[0] = nodes[i].models[1] = reinterpret_cast<HGrModel>(uintptr_t(i + 1));
      if (i) nodes[(i - 1) / kFanOut].children.push_back(i);
    }
    for (RefNode& n : nodes)
      std::stable_sort(n.children.begin(), n.children.end(),
                       [&](uint32_t a, uint32_t b) { return nodes[a].layer < nodes[b].layer; });
    order.reserve(frames);
    runs.reserve(2 * size_t(frames));
    for (auto& b : buckets) b.reserve(frames);
  }
  void Walk(uint32_t i, uint32_t d, uint32_t& m) {
    order.push_back(i);
    nodes[i].depth = d;
    uint32_t k = d, c = d + 1;
    int32_t prev = 0;
    for (size_t j = 0; j < nodes[i].children.size(); ++j) {
      uint32_t child = nodes[i].children[j];
      if (j && nodes[child].layer != prev) c = k + 1;
      prev = nodes[child].layer;
      Walk(child, c, k);
    }
    m = std::max(m, k);
  }
  void Flush() {
    for (auto& b : buckets) {
      runs.insert(runs.end(), b.begin(), b.end());
      b.clear();
    }
  }
  void Rebuild() {
    order.clear();
    runs.clear();
    uint32_t m = 0;
    Walk(0, 0, m);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return nodes[a].depth < nodes[b].depth; });
    uint32_t depth = 0;
    for (uint32_t i : order) {
      if (nodes[i].depth != depth) Flush(), depth = nodes[i].depth;
      buckets[0].push_back(nodes[i].models[0]);
      buckets[1].push_back(nodes[i].models[1]);
    }
    Flush();
  }
};

void RefRun(benchmark::State& state, uint32_t frames) {
  RefTree t(frames);
  for (auto _ : state) {
    t.Rebuild();
    benchmark::DoNotOptimize(t.runs.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

}  // namespace

XQ_BENCH_PAIR("fr/drawlist/rebuild-10k", 0.5, RebuildOurs, [](benchmark::State& s) { RefRun(s, 10000); }, 3);
XQ_BENCH_PAIR("fr/drawlist/animated-2k", 0, AnimatedOurs, [](benchmark::State& s) { RefRun(s, 2000); });
