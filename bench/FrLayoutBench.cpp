// Frame layout: a screen resize followed by one layout pass over 10,000
// frames (depth 6, mixed anchors, a tenth answering margins), against a
// recursive walk over a plain array-of-structs tree that computes the same
// anchored rectangles and makes one indirect call per message the pass sends
// (margins, size changed, placed). Moving one frame with 100 descendants
// against the same walk over that subtree: the same work, the same target.
// Target 0.5 for the resize. By callgrind ours runs 447 instructions a frame
// against the walk's 231: each message goes to the top of the frame's
// handler stack with a record (about 45), every send is followed by the
// check that the frame still lives (about 20), each child waits in the queue
// in creation order (about 38), and the edge tests also keep the clipped
// state, the hit test's inputs and the drawing order's copy of the clip
// (about 90 in all). It reads four lines a frame against the walk's 1.5 (the
// record's two, the handler stack's, the drawing-order node's); ids come back
// last in, first out, so after other trees the nodes are written out of
// order. Alone the row reads 0.48 to 0.57; after a long run of other
// benchmarks in the same process, mostly 0.41 to 0.5 (lower while other work
// on the machine holds the memory system).
#include "Engine/Frame/FrInternal.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFrames = 10000;
constexpr int kDepth = 6;
constexpr int kFanOut = 5;
constexpr uint32_t kAnchors[] = {0x06, 0x0E, 0x18, 0x00, 0x1E, 0x12};
constexpr float kWidths[2] = {1000, 1100};

uint64_t s_sink = 0;
uint64_t s_placed = 0;

uint32_t Plain(const FrMsgRec* m, uintptr_t p1, uintptr_t) {
  if (m->message == FR_MSG_MARGINS) ++s_placed;
  if (m->message == FR_MSG_SIZE_CHANGED || m->message == FR_MSG_PLACED)
    s_sink += uint64_t(int64_t(reinterpret_cast<const float*>(p1)[0]));
  return 0;
}
uint32_t WithMargins(const FrMsgRec* m, uintptr_t p1, uintptr_t p2) {
  if (m->message == FR_MSG_MARGINS) {
    auto* r = reinterpret_cast<float*>(p2);
    r[0] = r[1] = r[2] = 2, r[3] = 12;
    return 0;
  }
  return Plain(m, p1, p2);
}

// The shape both sides build: parent index, depth, anchors and box.
struct Shape {
  int parent, depth;
  uint32_t flags;
  float x, y, w, h;
  bool margins;
};
std::vector<Shape> MakeShapes() {
  std::vector<Shape> v;
  v.push_back({-1, 0, 0, 0, 0, 0, 0, false});
  for (size_t i = 0; i < v.size() && int(v.size()) < kFrames; ++i) {
    if (v[i].depth == kDepth) continue;
    for (int k = 0; k < kFanOut && int(v.size()) < kFrames; ++k) {
      int n = int(v.size());
      float scale = 1.0f / float(1 << v[i].depth);
      v.push_back({int(i), v[i].depth + 1, kAnchors[n % 6], 3.0f * float(k), 2.0f * float(k), 120 * scale,
                   80 * scale, n % 10 == 0});
    }
  }
  return v;
}

// The tree of one benchmark run, torn down after it: the one parentless frame
// is free again for the other frame benchmarks in the same process.
struct Ours {
  std::vector<FrId> ids;
  FrameRec* root = nullptr;
  Ours() {
    std::vector<Shape> shapes = MakeShapes();
    std::vector<FrameRec*> recs;
    FrRectSetScreenMetrics(kWidths[0], 768, 1);
    for (const Shape& s : shapes) {
      FrameRec* parent = s.parent < 0 ? nullptr : recs[size_t(s.parent)];
      FrameRec* f = FrNew(parent, 0, 0, s.margins ? WithMargins : Plain, 0, nullptr);
      recs.push_back(f);
      ids.push_back(f->handlers.id);
    }
    root = recs[0];
    FrLayoutPass();  // parents first: every offset below is against a laid-out parent
    for (size_t i = 1; i < shapes.size(); ++i)
      FrSetRectAnchored(ids[i], {shapes[i].x, shapes[i].y}, {shapes[i].w, shapes[i].h}, shapes[i].flags);
    for (int depth = 0; depth <= kDepth; ++depth) FrLayoutPass();
  }
  ~Ours() {
    FrRelease(root);
    FrReleaseIds();
  }
};

void ResizeOurs(benchmark::State& state) {
  Ours t;
  s_placed = 0;
  int i = 0;
  for (auto _ : state) {
    FrRectSetScreenMetrics(kWidths[++i & 1], 768, 1);
    FrQueueLayout(t.root, 0);
    FrLayoutPass();
  }
  benchmark::DoNotOptimize(s_sink);
  state.counters["margins"] = double(s_placed) / double(state.iterations()), s_placed = 0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// ---- The plain tree ------------------------------------------------------------------

using RefProc = void (*)(uint32_t msg, float* data);
void RefPlain(uint32_t msg, float* d) {
  if (msg == FR_MSG_MARGINS) ++s_placed;
  s_sink += uint64_t(int64_t(d[0]));
}
void RefMargins(uint32_t msg, float* d) {
  if (msg == FR_MSG_MARGINS)
    d[0] = d[1] = d[2] = 2, d[3] = 12;
  else
    RefPlain(msg, d);
}
struct RefNode {
  uint32_t flags;
  float off[4];
  FrRect outer, client, clip;
  RefProc proc;
  int firstChild, childCount;
};
struct RefTree {
  std::vector<RefNode> nodes;
  std::vector<int> children;
};

void Axis(bool lo, bool hi, float a, float b, float size, float* e0, float* e1) {
  if (lo && hi)
    *e0 = a, *e1 = std::max(a, size - b);
  else if (lo)
    *e0 = a, *e1 = b;
  else if (hi)
    *e0 = size - a, *e1 = size - b;
  else
    *e0 = size / 2 - a, *e1 = size / 2 + b;
}
bool Moved(const FrRect& a, const FrRect& b) {
  return std::abs(a.x0 - b.x0) >= 0.1f || std::abs(a.y0 - b.y0) >= 0.1f || std::abs(a.x1 - b.x1) >= 0.1f ||
         std::abs(a.y1 - b.y1) >= 0.1f;
}

void RefLayout(RefTree& t, int index, const FrRect& pc, const FrRect& pclip) {
  RefNode& n = t.nodes[size_t(index)];
  float pw = pc.x1 - pc.x0, ph = pc.y1 - pc.y0;
  float l, r, b, top;
  Axis(n.flags & 2, n.flags & 8, n.off[0], n.off[2], pw, &l, &r);
  Axis(n.flags & 4, n.flags & 0x10, n.off[1], n.off[3], ph, &b, &top);
  float x0 = pc.x0 + std::min(l, r), y0 = pc.y0 + std::min(b, top);
  FrRect outer = {x0, y0, x0 + (r - std::min(l, r)), y0 + (top - std::min(b, top))};
  float m[4] = {0, 0, 0, 0};
  n.proc(FR_MSG_MARGINS, m);
  FrRect client = {outer.x0 + m[0], outer.y0 + m[1], outer.x1 - m[2], outer.y1 - m[3]};
  bool outerMoved = Moved(outer, n.outer), clientMoved = Moved(client, n.client);
  bool resized = std::abs((client.x1 - client.x0) - (n.client.x1 - n.client.x0)) >= 0.1f ||
                 std::abs((client.y1 - client.y0) - (n.client.y1 - n.client.y0)) >= 0.1f;
  bool clipChanged = Moved(pclip, n.clip);
  n.outer = outer, n.client = client, n.clip = pclip;
  float six[6] = {client.x1 - client.x0, client.y1 - client.y0, 0, 0, 0, 0};
  if (resized) n.proc(FR_MSG_SIZE_CHANGED, six);
  if (outerMoved) {
    float placed[6] = {outer.x0 - pc.x0, outer.y0 - pc.y0, outer.x1 - outer.x0, outer.y1 - outer.y0, pw, ph};
    n.proc(FR_MSG_PLACED, placed);
  }
  if (!clientMoved && !clipChanged) return;
  for (int k = 0; k < n.childCount; ++k) RefLayout(t, t.children[size_t(n.firstChild + k)], client, pclip);
}

RefTree MakeRef() {
  std::vector<Shape> shapes = MakeShapes();
  RefTree t;
  t.nodes.resize(shapes.size());
  std::vector<std::vector<int>> kids(shapes.size());
  for (size_t i = 1; i < shapes.size(); ++i) kids[size_t(shapes[i].parent)].push_back(int(i));
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    RefNode& n = t.nodes[i];
    n = {s.flags, {}, {}, {}, {}, s.margins ? RefMargins : RefPlain, int(t.children.size()), int(kids[i].size())};
    t.children.insert(t.children.end(), kids[i].begin(), kids[i].end());
  }
  return t;
}

// Offsets as the frames store them, against each parent's laid-out size.
void RefPlace(RefTree& t, const std::vector<Shape>& shapes) {
  for (size_t i = 1; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    const FrRect& pc = t.nodes[size_t(s.parent)].client;
    float pw = pc.x1 - pc.x0, ph = pc.y1 - pc.y0;
    float* o = t.nodes[i].off;
    auto axis = [](bool lo, bool hi, float pos, float len, float size, float* a, float* b) {
      if (lo && hi)
        *a = pos, *b = size - pos - len;
      else if (lo)
        *a = pos, *b = pos + len;
      else if (hi)
        *a = size - pos, *b = size - pos - len;
      else
        *a = size / 2 - pos, *b = pos + len - size / 2;
    };
    axis(s.flags & 2, s.flags & 8, s.x, s.w, pw, &o[0], &o[2]);
    axis(s.flags & 4, s.flags & 0x10, s.y, s.h, ph, &o[1], &o[3]);
    // Children come after their parents: lay this one out before its children are placed.
    RefLayout(t, int(i), pc, t.nodes[size_t(s.parent)].clip);
  }
}

void ResizeRef(benchmark::State& state) {
  RefTree t = MakeRef();
  t.nodes[0].client = t.nodes[0].clip = {0, 0, kWidths[0], 768};
  RefPlace(t, MakeShapes());
  s_placed = 0;
  int i = 0;
  for (auto _ : state) {
    FrRect screen = {0, 0, kWidths[++i & 1], 768};
    t.nodes[0].client = t.nodes[0].clip = screen;
    for (int k = 0; k < t.nodes[0].childCount; ++k)
      RefLayout(t, t.children[size_t(t.nodes[0].firstChild + k)], screen, screen);
  }
  benchmark::DoNotOptimize(s_sink);
  state.counters["margins"] = double(s_placed) / double(state.iterations()), s_placed = 0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// The frame whose number of descendants is nearest to 100.
int SubtreeRoot(const std::vector<Shape>& shapes, int* count) {
  std::vector<int> below(shapes.size(), 0);
  for (size_t i = shapes.size(); i-- > 1;) below[size_t(shapes[i].parent)] += below[i] + 1;
  size_t best = 1;
  for (size_t i = 1; i < shapes.size(); ++i)
    if (std::abs(below[i] - 100) < std::abs(below[best] - 100)) best = i;
  *count = below[best] + 1;
  return int(best);
}

void MoveOurs(benchmark::State& state) {
  Ours t;
  std::vector<Shape> shapes = MakeShapes();
  int count = 0;
  int picked = SubtreeRoot(shapes, &count);
  int i = 0;
  for (auto _ : state) {
    FrSetPos(t.ids[size_t(picked)], {float(++i & 1), 0});
    FrLayoutPass();
  }
  state.counters["frames"] = count;
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void MoveRef(benchmark::State& state) {
  RefTree t = MakeRef();
  std::vector<Shape> shapes = MakeShapes();
  t.nodes[0].client = t.nodes[0].clip = {0, 0, kWidths[0], 768};
  RefPlace(t, shapes);
  int count = 0;
  int picked = SubtreeRoot(shapes, &count);
  RefNode& n = t.nodes[size_t(picked)];
  const FrRect pc = t.nodes[size_t(shapes[size_t(picked)].parent)].client;
  int i = 0;
  for (auto _ : state) {
    float w = n.outer.x1 - n.outer.x0, h = n.outer.y1 - n.outer.y0;
    n.flags = 6, n.off[0] = float(++i & 1), n.off[1] = 0, n.off[2] = n.off[0] + w, n.off[3] = h;
    RefLayout(t, picked, pc, t.nodes[size_t(shapes[size_t(picked)].parent)].clip);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

XQ_BENCH_PAIR("fr/layout/resize-10k", 0.5, ResizeOurs, ResizeRef, 3);
XQ_BENCH_PAIR("fr/layout/move-subtree", 0.5, MoveOurs, MoveRef, 3);

}  // namespace
