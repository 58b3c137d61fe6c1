// The draw list, the render list and the screen metrics. The draw list orders
// the drawable frames by depth for drawing and hit testing; the render list is
// the short program of model runs, viewport changes and custom render calls
// that one draw executes. Both are caches, rebuilt only when something they
// depend on changes, and keep their storage between rebuilds.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Frame/FrContentInternal.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

// Drawability of a frame and its whole subtree: clipped, hidden, fully transparent.
constexpr uint32_t kUndrawable = FR_STATE_UNDRAWABLE;
static_assert(kUndrawable == 0x20202);

enum : uint32_t { kModelRun = 0, kCustomRender = 1, kClientViewport = 2, kFrameViewport = 3 };

// Content layers first to last, the viewport they are seen through and the
// entry kind that sets it.
struct Pass {
  uint32_t first, last, kind;
  uint32_t Mask() const { return (2u << last) - (1u << first); }
};
constexpr Pass kPasses[3] = {{0, 3, kFrameViewport}, {4, 8, kClientViewport}, {9, 9, kFrameViewport}};
constexpr uint32_t kMaxBuckets = 10;  // one for each layer of a frame
constexpr uint32_t kCustomRenderPass = 1;

struct DrawState {
  Array<FrameRec*> drawList{64};
  // Beside the draw list, so the sort and the render list read no records.
  Array<uint32_t> depths{64};
  Array<FrId> ids{64};  // the frames' drawing-order nodes
  bool drawListValid = false;
  uint32_t live = 0;  // frames with a cache part
  Array<FrameRec*> sorted{64};  // the depth sort's output, swapped in
  Array<uint32_t> sortedDepths{64};
  Array<FrId> sortedIds{64};
  Array<uint32_t> depthStarts{64};  // the depth sort's counts
  Array<FrameRec*> popups{64}, overlays{64};

  Array<FrRenderEntry> renderList{64};
  bool renderListValid = false;
  uint32_t renderGeneration = 0;  // moved on by every drop
  Array<FrameRec*> renderFrames{64};
  Array<HGrModel> renderModels{64};
  Array<Array<HGrModel>> buckets{16};

  int32_t transparentCount = 0;
  uint32_t lastWidth = 0, lastHeight = 0;  // screen pixels of the last metrics
  uint32_t invalidations = 0;
};
DrawState s_draw;

bool Shown(int32_t count) { return count >= 0; }

// ---- Draw list ---------------------------------------------------------------------

void EmptyDrawList() {
  s_draw.drawList.SetCount(0);
  s_draw.depths.SetCount(0);
  s_draw.ids.SetCount(0);
  s_draw.drawListValid = false;
  FrMouseMarkReevaluate();  // what is under the mouse may have changed
}

bool UndrawableUpward(const FrameRec* f) {
  for (; f; f = f->relation.parent)
    if (f->state & kUndrawable) return true;
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckCopies = true;
#elif defined(__has_feature)
constexpr bool kCheckCopies = __has_feature(address_sanitizer);
#else
constexpr bool kCheckCopies = false;
#endif

// The draw style from the node, or from the record before the frame is
// created (a walk from a creation handler), when the style may still change.
uint32_t DrawStyle(const FrOrderNode& n) {
  if (kCheckCopies && (n.state & FR_STATE_CREATED))
    EDASSERTMSG(n.style == FrDrawStyle(n.frame), "FrCache: the drawing order's copy of a style is stale");
  return n.state & FR_STATE_CREATED ? n.style : FrDrawStyle(n.frame);
}

// The draw list's walk. The three arrays are sized for every live frame
// first (each is drawn once at most) and written through plain pointers, so
// an append is three stores and one count.
struct DrawWalk {
  FrOrderNode* nodes = FrOrderNodes();
  FrameRec** frames;
  uint32_t* depths;
  FrId* ids;
  uint32_t count = 0;
  const uint32_t capacity;
  const bool transparentShown = Shown(s_draw.transparentCount);

  DrawWalk() : capacity(s_draw.live) {
    s_draw.drawList.GrowToCount(capacity);
    s_draw.depths.GrowToCount(capacity);
    s_draw.ids.GrowToCount(capacity);
    frames = s_draw.drawList.Data(), depths = s_draw.depths.Data(), ids = s_draw.ids.Data();
  }
  ~DrawWalk() {
    s_draw.drawList.SetCount(count);
    s_draw.depths.SetCount(count);
    s_draw.ids.SetCount(count);
  }

  // Appends the frame's drawable subtree; siblings of one layer share a
  // depth, and each later layer starts above everything of the earlier ones.
  // `m` is the running maximum depth. Everything is read from the dense
  // drawing-order table, nothing from the records.
  void Build(FrId id, uint32_t d, uint32_t& m) {
    FrOrderNode& node = nodes[id];
    if (kCheckCopies)
      EDASSERTMSG(node.state == (node.frame->state & FR_ORDER_STATE_BITS),
                  "FrCache: the drawing order's copy of a state is stale");
    if (node.state & kUndrawable) return;
    if (transparentShown || !(node.state & FR_STATE_TRANSPARENT)) {
      EDASSERTMSG(count < capacity, "FrCache: a frame drawn twice");
      frames[count] = node.frame, depths[count] = d, ids[count] = id;
      ++count;
      node.depth = d;
    }
    uint32_t k = d, c = d + 1;
    for (FrId child = node.first, prev = 0; child; prev = child, child = nodes[child].next) {
      const FrOrderNode& n = nodes[child];
      if (prev && n.layer != nodes[prev].layer) c = k + 1;
      if (DrawStyle(n) & (FR_STYLE_POPUP | FR_STYLE_OVERLAY)) continue;
      Build(child, c, k);
    }
    m = std::max(m, k);
  }
  void Build(const FrameRec* f, uint32_t d, uint32_t& m) { Build(f->handlers.id, d, m); }
};

// Stable counting sort by depth: frames of one depth keep their tree order,
// so drawing and hit testing agree from one rebuild to the next.
void SortByDepth(uint32_t maxDepth) {
  Array<uint32_t>& starts = s_draw.depthStarts;
  uint32_t n = s_draw.drawList.Count();
  const uint32_t* depths = s_draw.depths.Data();
  starts.GrowToCount(maxDepth + 2);
  std::fill(starts.begin(), starts.end(), 0u);
  for (uint32_t i = 0; i < n; ++i) ++starts[depths[i] + 1];
  for (uint32_t i = 1; i < starts.Count(); ++i) starts[i] += starts[i - 1];
  s_draw.sorted.GrowToCount(n);
  s_draw.sortedDepths.GrowToCount(n);
  s_draw.sortedIds.GrowToCount(n);
  const FrId* ids = s_draw.ids.Data();
  FrId* outIds = s_draw.sortedIds.Data();
  FrameRec* const* in = s_draw.drawList.Data();
  FrameRec** out = s_draw.sorted.Data();
  uint32_t* outDepths = s_draw.sortedDepths.Data();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = starts[depths[i]]++;
    out[at] = in[i];
    outDepths[at] = depths[i];
    outIds[at] = ids[i];
  }
  std::swap(s_draw.drawList, s_draw.sorted);
  std::swap(s_draw.depths, s_draw.sortedDepths);
  std::swap(s_draw.ids, s_draw.sortedIds);
}

// Stable insertion sort by layer: overlays are few, and one layer keeps its age order.
void SortOverlays() {
  FrameRec** o = s_draw.overlays.Data();
  for (uint32_t i = 1; i < s_draw.overlays.Count(); ++i) {
    FrameRec* x = o[i];
    uint32_t j = i;
    for (; j && o[j - 1]->relation.layer > x->relation.layer; --j) o[j] = o[j - 1];
    o[j] = x;
  }
}

// The tree, then the popups and the overlays above it, in a walk that leaves
// the draw list its count when it ends.
uint32_t WalkAll() {
  DrawWalk walk;
  uint32_t m = 0;
  walk.Build(FrGetRootRec(), 0, m);
  for (FrameRec* p : s_draw.popups)
    if (!UndrawableUpward(p)) walk.Build(p, m + 1, m);
  for (FrameRec* v : s_draw.overlays)
    if (!UndrawableUpward(v)) walk.Build(v, m + 1, m);
  return m;
}

void RefreshDrawList() {
  EmptyDrawList();
  if (!s_draw.live) return;
  s_draw.popups.SetCount(0);
  s_draw.overlays.SetCount(0);
  FrCollectOverlays(s_draw.overlays);
  FrCollectPopups(s_draw.popups);
  SortOverlays();
  SortByDepth(WalkAll());
  s_draw.drawListValid = true;
  FrDropRenderList();
}

void EnsureDrawList() {
  if (!s_draw.drawListValid) RefreshDrawList();
}

// ---- Render list -------------------------------------------------------------------

void AddEntry(uint32_t kind, uint32_t index, uint32_t count) { s_draw.renderList.Add({kind, index, count}); }

// The frame's place in the render frames, added after the last one if new.
uint32_t RenderFrameIndex(FrameRec* f) {
  Array<FrameRec*>& frames = s_draw.renderFrames;
  if (frames.IsEmpty() || frames.Last() != f) frames.Add(f);
  return frames.Count() - 1;
}

// One model run per bucket that holds models, in bucket order; the models
// are held in the renderer's frame cache until the list is dropped.
void FlushBuckets() {
  for (Array<HGrModel>& b : s_draw.buckets) {
    if (b.IsEmpty()) continue;
    uint32_t first = s_draw.renderModels.Count();
    s_draw.renderModels.Append(b.Data(), b.Count());
    GrModelsCacheHold(b.Count(), s_draw.renderModels.Data() + first);
    AddEntry(kModelRun, first, b.Count());
    b.SetCount(0);
  }
}

// Equal edges, as floats compare (a NaN equals nothing): the build compares
// a few rectangles per frame, all four edges at once where the machine can.
#if defined(__SSE2__)
[[gnu::always_inline]] inline bool SameRect(const FrRect& a, const FrRect& b) {
  return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&a.x0), _mm_loadu_ps(&b.x0))) == 0xF;
}
#else
bool SameRect(const FrRect& a, const FrRect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }
#endif

// Appends the frame's layer to the bucket, read in place (only layer 0 may
// add the dimmer's model); false when the frame has no such layer.
bool CollectLayer(FrameRec* f, uint32_t layer, Array<HGrModel>& bucket) {
  if (layer == 0) return FrContentCollectLayer(f, 0, &bucket);  // the dimmer's model even with no layers
  const FrContentPart& c = f->content;
  if (layer >= c.layerCount) return false;
  if (const Array<HGrModel>* models = c.layers[layer])
    for (HGrModel m : *models) bucket.Add(m);  // mostly one or two: no copy call
  return true;
}

const FrRect& NodeClip(const FrOrderNode& n) {
  if (kCheckCopies)
    EDASSERTMSG(!std::memcmp(&n.clip, &n.frame->rect.clip, sizeof(FrRect)),
                "FrCache: the drawing order's copy of a clip is stale");
  return n.clip;
}

// A clip rectangle grown to whole pixels. Frames that do not clip share
// their parent's clip, and siblings their parent: the last answer is kept
// for an equal clip.
struct Viewports {
  FrRect clip = {0, 0, -1, -1}, viewport = {};
  const FrRect& Of(const FrRect& c) {
    if (!SameRect(c, clip)) clip = c, viewport = FrSnapOutwards(c);
    return viewport;
  }
};

// The build reads each frame's drawing-order node, two neighbouring lines,
// and for a digest that does not hold the models the content part and the
// layers' arrays: in depth order each far from the last. They are asked for
// a few frames ahead, in the order each address becomes known.
constexpr uint32_t kFetchNode = 12, kFetchLayers = 6, kFetchModels = 3;

void FetchNode(const FrOrderNode& n) {
  __builtin_prefetch(&n);
  __builtin_prefetch(&n.digest);
}

void FetchLayers(const FrOrderNode& n) {
  if (n.digest.kind == FR_DIGEST_INLINE) return;
  const FrContentPart& c = n.frame->content;
  __builtin_prefetch(&c.layerCount);
  __builtin_prefetch(&c.layers[0]);
  __builtin_prefetch(&c.layers[9]);
  for (uint32_t layer = 1; layer < c.layerCount && layer < 10; ++layer)
    if (const Array<HGrModel>* models = c.layers[layer]) __builtin_prefetch(models);
}

void FetchModels(const FrOrderNode& n) {
  if (n.digest.kind == FR_DIGEST_INLINE) return;
  const FrContentPart& c = n.frame->content;
  for (uint32_t layer = 1; layer < c.layerCount && layer < 10; ++layer)
    if (const Array<HGrModel>* models = c.layers[layer]) __builtin_prefetch(models->Data());
}

// The digest's models of the given layers, one bucket from `bucket` on for
// each layer with models.
[[gnu::always_inline]] inline void CollectFilled(const FrLayerDigest& digest, uint32_t layers, uint32_t& bucket) {
  for (; layers; layers &= layers - 1) {
    uint32_t layer = uint32_t(std::countr_zero(layers));
    Array<HGrModel>& b = s_draw.buckets[bucket++];
    for (uint32_t i = digest.Begin(layer), end = digest.End(layer); i < end; ++i) b.Add(digest.models[i]);
  }
}

// The pass's layers of the frame, one bucket from `bucket` on for each layer
// with models; false when the frame lacks one of them. A digest holding the
// models is read by its mask of filled layers, the others layer by layer.
bool CollectPass(FrameRec* f, const FrLayerDigest& digest, const Pass& pass, uint32_t& bucket) {
  if (digest.kind == FR_DIGEST_INLINE) {
    CollectFilled(digest, digest.filled & pass.Mask(), bucket);
    return digest.layerCount > pass.last;
  }
  for (uint32_t layer = pass.first; layer <= pass.last; ++layer) {
    Array<HGrModel>& b = s_draw.buckets[bucket];
    uint32_t before = b.Count();
    if (!CollectLayer(f, layer, b)) return false;
    if (b.Count() != before) ++bucket;
  }
  return true;
}

void BuildRenderList() {
  EDASSERTMSG(s_draw.renderList.IsEmpty(), "FrCache: the render list built twice");
  Vec2 screen = FrGetScreenSize();
  FrRect prev = {0, 0, 0, 0};
  bool visible = false;
  uint32_t prevDepth = 0;
  Viewports clientViewports, frameViewports;
  FrOrderNode* nodes = FrOrderNodes();
  const FrId* ids = s_draw.ids.Data();
  // Siblings share their frame viewport: the parent's clip does not change while the list is built.
  FrId viewportParent = 0;
  FrRect frameViewport = {};
  while (s_draw.buckets.Count() < kMaxBuckets) s_draw.buckets.Add(Array<HGrModel>(64));
  for (Array<HGrModel>& b : s_draw.buckets) b.SetCount(0);
  const uint32_t count = s_draw.drawList.Count();
  for (uint32_t n = 0; n < count; ++n) {
    FrameRec* f = s_draw.drawList[n];
    if (n + kFetchNode < count) FetchNode(nodes[ids[n + kFetchNode]]);
    if (n + kFetchLayers < count) FetchLayers(nodes[ids[n + kFetchLayers]]);
    if (n + kFetchModels < count) FetchModels(nodes[ids[n + kFetchModels]]);
    uint32_t depth = s_draw.depths[n];
    if (depth != prevDepth) {
      FlushBuckets();
      prevDepth = depth;
    }
    FrOrderNode& node = nodes[ids[n]];
    const uint32_t style = DrawStyle(node);
    bool pending = style & FR_STYLE_CLIP;
    const FrLayerDigest& digest = FrContentDigest(node);
    uint32_t bucket = 0;
    bool ownViewport = !node.parent || (style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY));
    // The visible area, which the first and last passes share: the screen,
    // or the parent's clip grown to whole pixels.
    if (ownViewport) {
      frameViewport = {0, 0, screen.x, screen.y};
      viewportParent = 0;
    } else if (node.parent != viewportParent) {
      frameViewport = frameViewports.Of(NodeClip(nodes[node.parent]));
      viewportParent = node.parent;
    }
    // Most frames share the viewports of the one before and hold few models:
    // with no viewport to set and no custom render, the three passes come to
    // each filled layer in order, a bucket each. A frame whose layers end
    // before the first pass's last never reaches the second pass's viewport;
    // one holding that layer does, and sets it.
    if (visible && !pending && digest.kind == FR_DIGEST_INLINE && SameRect(frameViewport, prev) &&
        (digest.layerCount <= kPasses[0].last || SameRect(clientViewports.Of(NodeClip(node)), prev))) {
      CollectFilled(digest, digest.filled, bucket);
      continue;
    }
    for (uint32_t p = 0; p < 3; ++p) {
      const Pass& pass = kPasses[p];
      FrRect r = pass.kind == kClientViewport ? clientViewports.Of(NodeClip(node)) : frameViewport;
      if (!SameRect(r, prev)) {
        visible = std::max(r.x0, 0.0f) < std::min(r.x1, screen.x) && std::max(r.y0, 0.0f) < std::min(r.y1, screen.y);
        prev = r;
        if (visible) {
          FlushBuckets();
          AddEntry(pass.kind, RenderFrameIndex(f), 0);
        }
      }
      if (!visible) continue;
      if (pending && p == kCustomRenderPass) {
        AddEntry(kCustomRender, RenderFrameIndex(f), 0);
        pending = false;
      }
      if (!CollectPass(f, digest, pass, bucket) && !pending) break;
    }
  }
  // Whatever the last frame's visibility: models gathered under the last
  // viewport set must not be lost, nor left in the buckets for the next build.
  FlushBuckets();
  s_draw.renderListValid = true;
}

// The frame's viewport of the entry's kind as fractions of the screen, clamped
// to it; false (and logged) when nothing is left of it.
bool NormalisedViewport(const FrRenderEntry& e, float out[4]) {
  FrameRec* f = s_draw.renderFrames[e.index];
  FrRect r = e.kind == kClientViewport ? FrClientViewport(f) : FrFrameViewport(f);
  Vec2 screen = FrGetScreenSize();
  // Written so that a NaN stays one and fails the check below.
  float x0 = r.x0 / screen.x, y0 = r.y0 / screen.y, x1 = r.x1 / screen.x, y1 = r.y1 / screen.y;
  x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > 1 ? 1 : x1, y1 = y1 > 1 ? 1 : y1;
  out[0] = x0, out[1] = y0, out[2] = x1, out[3] = y1;
  if (x0 <= x1 && y0 <= y1) return true;
  if (e.kind == kClientViewport)
    LogMsg(1, "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", double(x0), double(y0),
           double(x1), double(y1));
  else
    LogMsg(1, "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", double(x0), double(y0),
           double(x1), double(y1));
  return false;
}

void RenderList(float dt) {
  float last[4] = {0, 0, 1, 1};
  uint32_t generation = s_draw.renderGeneration;
  for (uint32_t i = 0; i < s_draw.renderList.Count(); ++i) {
    const FrRenderEntry e = s_draw.renderList[i];
    switch (e.kind) {
      case kModelRun:
        GrDeviceRenderModels(nullptr, e.count, s_draw.renderModels.Data() + e.index, 0);
        break;
      case kCustomRender: {
        FrameRec* f = s_draw.renderFrames[e.index];
        if (f->state & FR_STATE_NO_RENDER_MSG) break;
        FrCustomRenderRec rec = {dt, last[0], last[1], last[2], last[3]};
        FrSendToTop(&f->handlers, FR_MSG_CUSTOM_RENDER, reinterpret_cast<uintptr_t>(&rec), 0);
        break;
      }
      default: {
        float v[4];
        if (!NormalisedViewport(e, v)) break;
        std::copy(v, v + 4, last);
        GrDeviceSetViewport(nullptr, v[0], v[1], v[2], v[3]);
        break;
      }
    }
    // A handler that ended frames or changed content dropped the list: what
    // is left of it may name freed frames and models.
    if (s_draw.renderGeneration != generation) break;
  }
  GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
}

}  // namespace

// ---- Cache part ----------------------------------------------------------------------

void FrCacheConstruct(FrameRec* f, FrameRec*) {
  f->cache.style = 0;  // the root's style; every other frame's is copied when it is created
  ++s_draw.live;
  EmptyDrawList();
}

void FrCacheOnStateChange(FrameRec* f, uint32_t oldState) {
  if (!(oldState & FR_STATE_CREATED) && (f->state & FR_STATE_CREATED)) {
    f->cache.style = f->style;
    FrOrderSetStyle(f);
    FrHitInputsChanged();  // the class query may have changed the style since the frame was made
  }
  if (((oldState & kUndrawable) != 0) != ((f->state & kUndrawable) != 0)) FrInvalidateDrawList();
}

void FrCacheDestroy(FrameRec*) {
  EmptyDrawList();
  // The render list names the frame's record: it goes now, not at the next draw.
  FrDropRenderList();
  EDASSERTMSG(s_draw.live, "FrCache: more frames destroyed than made");
  if (--s_draw.live) return;
  s_draw.drawList.FreeStorage();
  s_draw.depths.FreeStorage();
  s_draw.sorted.FreeStorage();
  s_draw.sortedDepths.FreeStorage();
  s_draw.ids.FreeStorage();
  s_draw.sortedIds.FreeStorage();
}

// ---- Draw list -----------------------------------------------------------------------

void FrInvalidateDrawList() {
  ++s_draw.invalidations;
  EmptyDrawList();
}

uint32_t FrTestDrawListInvalidations() { return s_draw.invalidations; }

FrameRec* const* FrGetDrawList(uint32_t* count) {
  EnsureDrawList();
  *count = s_draw.drawList.Count();
  return s_draw.drawList.Data();
}

uint32_t FrGetDrawDepth(FrId frame) {
  FrameRec* f = FrGetRecord(frame);
  if (!f) return 0;
  EnsureDrawList();
  const FrOrderNode* n = FrOrderNodeOf(f);
  return n ? n->depth : 0;
}

void FrShowTransparentFrames(int show) {
  bool before = Shown(s_draw.transparentCount);
  s_draw.transparentCount += show ? 1 : -1;
  if (Shown(s_draw.transparentCount) != before) FrInvalidateDrawList();
}

int FrAreTransparentFramesShown() { return Shown(s_draw.transparentCount) ? 1 : 0; }

void FrEnableRenderMsg(FrId frame, int enable) {
  FrameRec* f = FrGetRecord(frame);
  if (!f) return;
  if (enable)
    FrSetFlags(f, 0, FR_STATE_NO_RENDER_MSG, 0);
  else
    FrSetFlags(f, FR_STATE_NO_RENDER_MSG, 0, 0);
}

// ---- Render list ---------------------------------------------------------------------

void FrDropRenderList() {
  ++s_draw.renderGeneration;
  s_draw.renderListValid = false;
  if (!s_draw.renderModels.IsEmpty()) GrModelsCacheRelease(s_draw.renderModels.Count(), s_draw.renderModels.Data());
  s_draw.renderModels.SetCount(0);
  s_draw.renderFrames.SetCount(0);
  s_draw.renderList.SetCount(0);
}

void FrBuildRenderList() {
  if (!s_draw.renderListValid) BuildRenderList();
}

void FrDrawFrames(float dt) {
  EnsureDrawList();
  FrBuildRenderList();
  RenderList(dt);
}

const FrRenderEntry* FrTestRenderList(uint32_t* count, FrameRec* const** frames, const HGrModel** models) {
  *count = s_draw.renderList.Count();
  if (frames) *frames = s_draw.renderFrames.Data();
  if (models) *models = s_draw.renderModels.Data();
  return s_draw.renderList.Data();
}

void FrDrawTestReset() {
  // The frames are gone without their hooks: nothing in the lists may be touched.
  s_draw.renderModels.SetCount(0);
  FrDropRenderList();
  EmptyDrawList();
  for (Array<HGrModel>& b : s_draw.buckets) b.SetCount(0);
  s_draw.live = 0;
  s_draw.transparentCount = 0;
  FrDrawForgetScreenMetrics();
}

// ---- Screen metrics ------------------------------------------------------------------

// The screen's size is told to the frames when it changes; a size no frame
// heard (the start's, before the root exists) is forgotten, so that the next
// one, even if equal, is told.
void FrDrawForgetScreenMetrics() { s_draw.lastWidth = s_draw.lastHeight = 0; }

void FrUpdateScreenMetrics(uint32_t width, uint32_t height) {
  float w = float(width), h = float(height);
  float scale = FrGetTextScale();
  if (width < 792 || height < 536) {
    // A small screen counts as at least 792 by 536 units.
    float k = std::min(w * 0.0012626263f, h * 0.0018656716f);
    if (k > 0) w /= k, h /= k;
  } else if (uint64_t(width) * width + uint64_t(height) * height < 1638400) {
    scale *= 0.9f;  // a diagonal below 1,280 pixels
  }
  float unit = 1 / scale;
  FrRectSetScreenMetrics(w * unit, h * unit, unit);
  if (width == s_draw.lastWidth && height == s_draw.lastHeight) return;
  s_draw.lastWidth = width, s_draw.lastHeight = height;
  FrBroadcastInt(FR_BCAST_SCREEN_PIXELS, 0, 0);
}

void FrRefreshScreenMetrics() {
  if (s_draw.lastWidth && s_draw.lastHeight) FrUpdateScreenMetrics(s_draw.lastWidth, s_draw.lastHeight);
}
