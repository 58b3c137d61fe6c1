// Agent shadows: blob or textured overlays under the characters, the pool of
// render targets handed out by distance to the focus agent, and the
// silhouette pass that draws a caster from the light into its texture.
#include "AgentView/AvShadowInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Platform/Pr/PrApi.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The pool of each mode: modes 0 and 1 have none.
constexpr AvShadowClass kAvShadowMode2[] = {{1, 128, 128}};
// Each row gives a count, a width and a height, so this mode shares out nine targets of 128 by
// 128.
constexpr AvShadowClass kAvShadowMode3[] = {{9, 128, 128}};
constexpr AvShadowClass kAvShadowMode4[] = {{32, 256, 256}};
struct AvShadowModeRow {
  const AvShadowClass* classes;
  uint32_t count;
};
// Indexed directly by the mode, so the rows must stay in mode order. The second number counts pool
// classes, not targets.
constexpr AvShadowModeRow kAvShadowModes[AV_SHADOW_MODES] = {
    {nullptr, 0}, {nullptr, 0}, {kAvShadowMode2, 1}, {kAvShadowMode3, 1}, {kAvShadowMode4, 1}};

constexpr float kAvShadowBlobFactor = 0.75f;
// Shadows multiply the ground by the complement of their colour (texture
// times the overlay's colour): white texels darken it, black ones leave it,
// so the black a target is cleared to and a colour of black both show nothing.
constexpr uint32_t kAvShadowLayerFlags = MAP_OVERLAY_EXTRA_STAGE;
constexpr float kAvShadowMaxReach = 150, kAvShadowMaxHeight = 200;
// The placement that keeps an overlay's rectangle on the world's axes (its
// x along world x, its y along world y).
constexpr Vec2 kAvShadowWorldAxes{0, 1};
constexpr float kAvShadowNear = 1000;
constexpr float kAvShadowFarWide = 2500, kAvShadowFarNarrow = 1500;
constexpr uint32_t kAvShadowWideMode = 4;  // the preference that widens the far edge
// A caster standing exactly on the sort point gets 0.0001 instead of 0, which keeps it behind the
// priority shadows, whose key is 0.
constexpr float kAvShadowKeyBias = 0.0001f;
constexpr float kAvShadowColourCap = 0.75f;
// The fog that whitens the silhouette, and the target's margin.
constexpr float kAvShadowFogStart = 1.0f / 1024, kAvShadowFogEnd = 1.0009766f;
constexpr float kAvShadowViewLow = 0.01015625f, kAvShadowViewHigh = 0.9898437f;
// The eye stands at half the depth range, so the caster's middle falls halfway between the near
// and far limits and is not clipped.
constexpr float kAvShadowEyeDistance = 12500, kAvShadowDepth = 25000;
// The screen quad is offset by a fraction of a texel so texels map to texels.
constexpr float kAvShadowQuadOffset = 1.0f / 1024;
constexpr uint32_t kAvShadowQuadStage = 384;
constexpr uint32_t kAvShadowClearFlags = 3;  // colour and depth
// The targets keep alpha: the black they are cleared to is clear on the
// ground, and only the silhouette darkens it.
constexpr int kAvShadowTargetAlpha = 1;

// One module state, built at the first call, is shared by all the functions here.
AvShadowModule& AvShadowMod() {
  static AvShadowModule m;
  return m;
}

// Gives null for a blob (-1) and for an index past the end of the pool. The sign is tested before
// the cast, which would turn -1 into a huge index.
HandleRec* AvShadowPoolTexture(const AvShadowRec* s) {
  const AvShadowModule& m = AvShadowMod();
  return s->texture >= 0 && uint32_t(s->texture) < m.pool.textures.size() ? m.pool.textures[s->texture] : nullptr;
}

void AvShadowRemoveFrom(std::vector<AvShadowRec*>* list, AvShadowRec* s) {
  list->erase(std::remove(list->begin(), list->end(), s), list->end());
}

// The shadow's texture goes back to its class; it is then a blob.
void AvShadowReturnSlot(AvShadowRec* s) {
  AvShadowModule& m = AvShadowMod();
  // A blob fails this test, so returning a slot twice is harmless. The index goes on the back of
  // the list, which makes it the next one handed out.
  if (s->cls >= 0 && uint32_t(s->cls) < m.pool.free.size() && s->texture >= 0)
    m.pool.free[s->cls].push_back(uint32_t(s->texture));
  s->cls = -1;
  s->texture = -1;
}

// A texture of class `c` (the free list must hold one).
void AvShadowTakeFrom(AvShadowRec* s, uint32_t c) {
  std::vector<uint32_t>& free = AvShadowMod().pool.free[c];
  EDASSERTMSG(!free.empty(), "AvShadow: the class's free list is empty");
  s->cls = int32_t(c);
  s->texture = int32_t(free.back());
  free.pop_back();
}

// Without an overlay there is nothing to change: the calls that create one pass it the right
// texture themselves.
void AvShadowShowTexture(AvShadowRec* s) {
  if (!s->overlay) return;
  HandleRec* t = s->cls >= 0 ? AvShadowPoolTexture(s) : AvShadowMod().blob;
  if (t) MapOverlaySetTexture(s->overlay, 0, t);
}

void AvShadowBecomeBlob(AvShadowRec* s) {
  AvShadowReturnSlot(s);
  // No model is at hand here to size the blob, so the flag leaves that to the next visible
  // AvShadowUpdate, which runs AvShadowSetup.
  s->needsSetup = true;
  AvShadowShowTexture(s);
}

// Starts a move but leaves the class and texture alone, so the silhouette is still drawn while it
// fades out. AvShadowApplyPending makes the move later; a target of -1 means becoming a blob. The
// rate is 1 / 0.25 = 4 per second.
void AvShadowMarkWaiting(AvShadowRec* s, int32_t target) {
  EDASSERTMSG(!s->waiting, "AvShadow: a shadow marked waiting twice");
  s->waiting = true;
  s->target = target;
  s->alpha = 1;
  s->fadeRate = 1 / AV_SHADOW_MOVE_FADE;
  AvShadowMod().waiting.push_back(s);
}

// Shadows must have returned their slots before this runs, because an index kept across it would
// point into a pool that is gone or rebuilt.
void AvShadowReleasePool() {
  AvShadowPool& p = AvShadowMod().pool;
  for (HandleRec*& t : p.textures) HandleReleaseIfSet(&t);
  p = AvShadowPool{};
}

void AvShadowBuildPool(const AvShadowClass* classes, uint32_t count) {
  AvShadowModule& m = AvShadowMod();
  AvShadowReleasePool();
  if (!m.targets) return;
  AvShadowPool& p = m.pool;
  p.classes.assign(classes, classes + count);
  p.free.resize(count);
  p.reserved.assign(count, 0);
  for (uint32_t c = 0; c < count; ++c)
    for (uint32_t i = 0; i < classes[c].count; ++i) {
      HandleRec* t = GrTextureCreateTarget(ImgSize{classes[c].width, classes[c].height}, kAvShadowTargetAlpha);
      if (!t) continue;  // a class short of targets hands out fewer
      // The index is read before the push, so it is the position the texture is about to take. A
      // failed target therefore leaves no gap in the numbering.
      p.free[c].push_back(uint32_t(p.textures.size()));
      p.textures.push_back(t);
    }
  // Taken from the back: the first texture of a class goes first.
  for (std::vector<uint32_t>& f : p.free) std::reverse(f.begin(), f.end());
}

void AvShadowMakeScratch() {
  AvShadowModule& m = AvShadowMod();
  // Repeated calls keep the existing target, and a device without render targets gets none.
  // AvShadowRenderTextured checks for both the scratch target and the quad before it draws.
  if (m.scratch || !m.targets) return;
  m.scratch = GrTextureCreateTarget(ImgSize{AV_SHADOW_SCRATCH_SIZE, AV_SHADOW_SCRATCH_SIZE}, kAvShadowTargetAlpha);
  if (!m.scratch) return;
  const uint32_t code = 0, stage = kAvShadowQuadStage;
  HandleRec* material = GrMaterialCreate(1, &m.scratch, &code, &stage, nullptr, nullptr, 0, 0);
  // On the 256-texel scratch target, 1/1024 of the width is a quarter of a texel.
  const float o = kAvShadowQuadOffset;
  m.quad = GrBuildQuadModel(-o, -o, 1 - o, 1 - o, 1, o, material);
  HandleCloseSafe(material);
  if (!m.quad) return;
  // Drawn over the whole target with a camera of the unit square.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(m.quad, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1);
  GrTransIdentity(GR_STACK_VIEW);
  GrModelSetCameraMany(1, &m.quad);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
}

void AvShadowFreeScratch() {
  AvShadowModule& m = AvShadowMod();
  // The quad goes first, since its material was built on the scratch texture.
  HandleReleaseIfSet(&m.quad);
  HandleReleaseIfSet(&m.scratch);
}

// The environment record carries floats in integer words. The bits are reinterpreted, not
// converted: 0x3F800000 becomes 1.0.
float AvShadowRecordFloat(uint32_t word) { return std::bit_cast<float>(word); }

// Reorders the list itself, nearest first. Squared distances are enough because only their order
// counts, and shadows with equal keys may come out in any order.
void AvShadowSortByKey(std::vector<AvShadowRec*>* list, const Vec3& point) {
  for (AvShadowRec* s : *list) {
    const float dx = s->position.x - point.x, dy = s->position.y - point.y, dz = s->position.z - point.z;
    s->key = s->priority ? 0 : dx * dx + dy * dy + dz * dz + kAvShadowKeyBias;
  }
  std::sort(list->begin(), list->end(), [](const AvShadowRec* a, const AvShadowRec* b) { return a->key < b->key; });
}

// A priority shadow's creation: every class takes its share at once, without fading.
void AvShadowDistributeNow(const Vec3& point) {
  AvShadowModule& m = AvShadowMod();
  // Moves still pending are dropped, and a shadow caught halfway through its fade returns to full
  // strength at once.
  for (AvShadowRec* s : m.waiting) {
    s->waiting = false;
    s->target = -1;
    s->alpha = 1;
    s->fadeRate = 0;
  }
  m.waiting.clear();
  std::fill(m.pool.reserved.begin(), m.pool.reserved.end(), 0);
  AvShadowSortByKey(&m.distributable, point);
  size_t next = 0;
  std::vector<AvShadowRec*> moving;
  for (uint32_t c = 0; c < m.pool.classes.size(); ++c)
    for (uint32_t i = 0; i < m.pool.classes[c].count && next < m.distributable.size(); ++i) {
      AvShadowRec* s = m.distributable[next++];
      if (s->cls != int32_t(c)) {
        // The flag is read only while the shadow is a blob, so it matters if the class proves
        // short of targets and this shadow gets no texture below.
        if (s->cls < 0) s->needsSetup = true;
        AvShadowReturnSlot(s);
        // The target only carries the class from this loop to the last one, which clears it again.
        s->target = int32_t(c);
        moving.push_back(s);
      }
    }
  for (; next < m.distributable.size(); ++next) {
    AvShadowRec* s = m.distributable[next];
    if (s->cls >= 0) AvShadowBecomeBlob(s);
  }
  // Every texture is back first, so each mover finds one.
  for (AvShadowRec* s : moving) {
    // A class may hold fewer targets than its count, so the list can run out even though every
    // mover's old texture is back. Such a shadow stays a blob.
    if (!m.pool.free[s->target].empty()) AvShadowTakeFrom(s, uint32_t(s->target));
    s->target = -1;
    s->restart = true;
    AvShadowShowTexture(s);
  }
}

}  // namespace

AvShadowRec::~AvShadowRec() {
  AvShadowModule& m = AvShadowMod();
  // The overlay goes before the slot is returned, so a texture handed to another shadow is no
  // longer shown by this one. Leaving both lists keeps the distribution from reaching a deleted
  // record.
  HandleReleaseIfSet(&overlay);
  AvShadowReturnSlot(this);
  AvShadowRemoveFrom(&m.distributable, this);
  AvShadowRemoveFrom(&m.waiting, this);
}

const AvShadowModule& AvShadowState() { return AvShadowMod(); }

// The cast is unchecked, so the handle must be one that AvShadowCreate made.
AvShadowRec* AvShadowOf(HShadow shadow) { return static_cast<AvShadowRec*>(HandleGetObject(shadow, 0)); }

float AvShadowFar() {
  // The preference is read at each call, so a change shows at the next colour update without a
  // restart.
  return PrGetOption(PR_OPTION_SHADOW_QUALITY) == int32_t(kAvShadowWideMode) ? kAvShadowFarWide : kAvShadowFarNarrow;
}

// ---- Start, stop, modes ---------------------------------------------------------------------

void AvShadowInit() {
  AvShadowModule& m = AvShadowMod();
  if (m.initialised) AvShadowShutdown();  // a second start: the shadows give their old textures back
  uint32_t record[5];
  // The record is five words. Here word 4 is the light's elevation in radians; AvShadowColour
  // reads the other four.
  MapGetEnvShadowInfo(1, record);
  float elevation = AvShadowRecordFloat(record[4]);
  // The test is negated because any comparison with NaN is false: a plain less-than would let NaN
  // through to the sine and cosine.
  if (!(elevation >= AV_SHADOW_ELEVATION_MIN)) elevation = AV_SHADOW_ELEVATION_MIN;  // NaN too
  elevation = std::min(elevation, AV_SHADOW_ELEVATION_MAX);
  m.sine = std::sin(elevation);
  m.cosine = std::cos(elevation);
  // With the elevation held between 40 and 85 degrees the sine is at least 0.64, so the division
  // is sound. The result runs from about 1.19 down to 0.09: a caster 100 high throws a shadow
  // about 119 long under the lowest light and 9 under the highest.
  m.cot = m.cosine / m.sine;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(AV_SHADOW_BLOB_TEXTURE, name);
  HandleReleaseIfSet(&m.blob);
  m.blob = GrTextureLoad(name, AV_SHADOW_BLOB_FLAGS);
  // Must be settled before the scratch target and the pool are made, since both are skipped while
  // it is false.
  m.targets = GrDeviceExists() && (GrDeviceGetOption(nullptr, 19) & AV_SHADOW_TARGET_BIT) != 0;
  if (m.mode >= 2) AvShadowMakeScratch();
  const AvShadowModeRow& row = kAvShadowModes[m.mode];
  AvShadowBuildPool(row.classes, row.count);
  m.initialised = true;
}

void AvShadowShutdown() {
  AvShadowModule& m = AvShadowMod();
  for (AvShadowRec* s : m.waiting) s->waiting = false;
  m.waiting.clear();
  // Shadows still held keep working as blobs.
  for (AvShadowRec* s : m.distributable) {
    // The slots go back while the pool still exists, so no record keeps an index into released
    // textures.
    AvShadowReturnSlot(s);
    s->needsSetup = true;
  }
  AvShadowReleasePool();
  HandleReleaseIfSet(&m.blob);
  AvShadowFreeScratch();
  m.drawables.SetCount(0);
  m.targets = false;
  m.initialised = false;
}

void AvShadowSetMode(uint32_t mode) {
  AvShadowModule& m = AvShadowMod();
  if (mode >= AV_SHADOW_MODES) {
    // The mode comes from the preferences, a file: a bad one changes nothing.
    LogMsg(2, "AvSetShadowMode: mode %u is not one of 0-4; kept %u", mode, m.mode);
    return;
  }
  if (mode == m.mode) return;
  // Before AvShadowInit this is all that happens for a pooled mode: with no targets flag the class
  // change returns early, and the start later builds from the stored mode.
  m.mode = mode;
  if (mode < 2)
    AvShadowFreeScratch();
  else if (m.initialised)
    AvShadowMakeScratch();
  const AvShadowModeRow& row = kAvShadowModes[mode];
  AvShadowSetClasses(row.classes, row.count);
}

uint32_t AvShadowGetMode() { return AvShadowMod().mode; }

void AvShadowSetClasses(const AvShadowClass* classes, uint32_t count) {
  AvShadowModule& m = AvShadowMod();
  if (!m.targets) return;
  // An unchanged set of classes keeps the pool, which spares the textured shadows a needless turn
  // as blobs.
  if (std::equal(classes, classes + count, m.pool.classes.begin(), m.pool.classes.end())) return;
  // Each shadow gives its texture back to the old pool before that is replaced. Its next visible
  // update runs the setup, which may take a slot from the new one.
  for (AvShadowRec* s : m.distributable) {
    s->waiting = false;
    s->target = -1;
    AvShadowBecomeBlob(s);
  }
  m.waiting.clear();
  AvShadowBuildPool(classes, count);
}

// ---- Shadows ----------------------------------------------------------------------------------

HShadow AvShadowCreate(HModel model, const Vec3& position, bool priority) {
  auto* s = new AvShadowRec();
  s->position = position;
  s->priority = priority;
  HShadow handle = HandleCreate(s, "HShadow", 0);
  AvShadowSetup(s, model);
  // The new shadow's own position is the centre of this distribution. A caster too large for a
  // texture is not distributable and disturbs nobody.
  if (priority && s->distributable) AvShadowDistributeNow(position);
  return handle;
}

void AvShadowSetup(AvShadowRec* s, HModel model) {
  AvShadowModule& m = AvShadowMod();
  s->reach = s->height = 0;
  s->largestReach = s->largestHeight = 0;
  s->frames = 0;
  s->alpha = 1;
  s->fadeRate = 0;
  s->target = -1;
  s->needsSetup = false;
  s->restart = true;
  float radius = 0, top = 0, bottom = 0;
  ModelGetPoint(model, 0, &radius, &top, &bottom);
  const float scale = ModelGetScale(model);
  // The limits apply to the scaled size: a radius of 80 at scale 2 counts as 160 and passes the
  // 150 limit.
  const bool alwaysBlob =
      scale * radius >= AV_SHADOW_BLOB_RADIUS || scale * (top - bottom) >= AV_SHADOW_BLOB_HEIGHT;
  // A shadow that already has a class keeps it; a blob tries for a free texture. One that finds
  // none is sized as a blob but stays distributable, so a later distribution can still raise it.
  if (alwaysBlob || (s->cls < 0 && !AvShadowTakeSlot(s))) {
    AvShadowReturnSlot(s);
    AvShadowBlobSize(s, model);
  } else {
    AvShadowShowTexture(s);
    // The draw list is shared by all shadows, so it is emptied before and after use; models left
    // in it would widen the next caster's bounds.
    m.drawables.SetCount(0);
    ModelUpdateForDraw(model, &m.drawables, 0, AV_SHADOW_DRAW_FLAGS);
    AvShadowFitBounds(s);
    m.drawables.SetCount(0);
  }
  // The setup can run many times for one shadow. The search keeps it from being listed twice,
  // which would use up two places in a distribution.
  const bool listed = std::find(m.distributable.begin(), m.distributable.end(), s) != m.distributable.end();
  s->distributable = !alwaysBlob;
  if (s->distributable && !listed) m.distributable.push_back(s);
  if (!s->distributable && listed) AvShadowRemoveFrom(&m.distributable, s);
}

// Takes from the first class with more free textures than are promised to waiting shadows: with 3
// free and 2 reserved one may go, with 2 free and 2 reserved none.
bool AvShadowTakeSlot(AvShadowRec* s) {
  const AvShadowPool& p = AvShadowMod().pool;
  for (uint32_t c = 0; c < p.classes.size(); ++c)
    if (p.free[c].size() > p.reserved[c]) {
      AvShadowTakeFrom(s, c);
      return true;
    }
  return false;
}

void AvShadowBlobSize(AvShadowRec* s, HModel model) {
  float radius = 0, top = 0, bottom = 0;
  ModelGetPoint(model, 0, &radius, &top, &bottom);
  // A radius of 100 at scale 1 gives a blob of 75. The cap takes effect from a scaled radius of
  // 200.
  const float size = std::min(ModelGetScale(model) * radius * kAvShadowBlobFactor, kAvShadowMaxReach);
  if (s->overlay) {
    MapOverlaySetRadius(s->overlay, size);
    AvShadowShowTexture(s);  // a former textured shadow's rectangle turns round
    return;
  }
  HandleRec* blob = AvShadowMod().blob;
  s->overlay = MapOverlayCreate(1, &blob, size, &kAvShadowLayerFlags);
}

// Bounds grow at once but shrink slowly, so an animated caster does not make its rectangle pulse.
// A measured reach of 50 after a restart is stored as 60; 55 then changes nothing, while 61 stores
// 71. After 500 frames without growth the bounds drop to the largest values seen in that time,
// without the margin.
void AvShadowFitBounds(AvShadowRec* s) {
  AvShadowModule& m = AvShadowMod();
  float e = 0, range[2] = {0, 0};
  const float point[2] = {s->position.x, s->position.y};
  if (m.drawables.Count()) GrBoundModelsRange(m.drawables.Count(), m.drawables.Data(), point, &e, range);
  e = std::min(e, kAvShadowMaxReach);
  // Height is measured towards smaller z, which is up in this world. The caps come before the
  // margin, so the stored reach can be 160 and the stored height 210.
  const float h = std::min(s->position.z - range[0], kAvShadowMaxHeight);
  bool changed = false;
  // Marks a change even if nothing grows, so that a new texture always gets its rectangle set
  // afresh.
  if (s->restart) {
    s->restart = false;
    s->reach = s->height = 0;
    changed = true;
  }
  if (e > s->reach) {
    s->reach = e + AV_SHADOW_GROW_MARGIN;
    changed = true;
  }
  if (h > s->height) {
    s->height = h + AV_SHADOW_GROW_MARGIN;
    changed = true;
  }
  if (!changed) {
    s->largestReach = std::max(s->largestReach, e);
    s->largestHeight = std::max(s->largestHeight, h);
    if (++s->frames >= AV_SHADOW_SHRINK_FRAMES) {
      changed = s->reach != s->largestReach || s->height != s->largestHeight;
      s->reach = s->largestReach;
      s->height = s->largestHeight;
      s->largestReach = s->largestHeight = 0;
      s->frames = 0;
    }
  }
  if (!changed) return;
  // Any change opens a new observation window, so old maxima do not hold up or distort the next
  // shrink.
  s->largestReach = s->largestHeight = 0;
  s->frames = 0;
  // The light travels along +x, so only that side is lengthened. At 40 degrees a reach of 60 and a
  // height of 110 give x from -60 to about 191, and y from -60 to 60.
  const float rect[4] = {-s->reach, -s->reach, m.cot * s->height + s->reach, s->reach};
  if (s->overlay) {
    if (rect[2] > rect[0] && rect[3] > rect[1]) MapOverlaySetBounds(s->overlay, rect);
  } else if (rect[2] > rect[0] && rect[3] > rect[1]) {
    HandleRec* t = AvShadowPoolTexture(s);
    s->overlay = MapOverlayCreateAt(rect, 1, &t, &kAvShadowLayerFlags);
  }
}

bool AvShadowColour(AvShadowRec* s, float elapsed, float distance) {
  float v = 1;
  if (distance > kAvShadowNear) {
    const float far = AvShadowFar();
    // Full strength up to 1000, then a straight fall to the far edge: at 1250 with an edge of 1500
    // this is 250 / 500 = 0.5. Past the edge it is negative, and the clamp makes it 0.
    v = (far - distance) / (far - kAvShadowNear);
  }
  v = std::clamp(v, 0.0f, 1.0f);
  if (s->fadeRate != 0) {
    s->alpha = std::clamp(s->alpha - s->fadeRate * elapsed, 0.0f, 1.0f);
    // The exact comparison works because the clamp returns its limits unchanged. A rate of 0 means
    // that no fade is running.
    if (s->alpha == 0 || s->alpha == 1) s->fadeRate = 0;
  }
  // The weaker of the two wins; they are not multiplied. A distance value of 0.5 with an alpha of
  // 0.75 gives 0.5.
  v = std::min(v, s->alpha);
  // The end of the fade-out clears the flag, which is the signal AvShadowApplyPending looks for.
  if (s->waiting && s->fadeRate == 0) s->waiting = false;
  uint32_t record[5];
  MapGetEnvShadowInfo(0, record);
  const uint32_t light = record[2];
  const float b0 = float(light & 0xFF), b1 = float(light >> 8 & 0xFF), b2 = float(light >> 16 & 0xFF);
  // The weights are the usual luminance weights for blue, green and red and add up to 1. A
  // brighter light lowers this factor, which brightens the overlay's colour and so darkens the
  // shadow on the ground.
  float c = 1 - (0.072169f * b0 + 0.71516f * b1 + 0.212671f * b2) * AvShadowRecordFloat(record[3]) / 255 +
            AvShadowRecordFloat(record[1]);
  c = std::min(c, kAvShadowColourCap);
  if (s->overlay) {
    uint8_t colour[4];
    for (uint32_t i = 0; i < 3; ++i) {
      const float k = float(record[0] >> (8 * i) & 0xFF);
      // With a factor of 0.75 and a byte of 100 the colour is 255 - 75 = 180, and 90 at half
      // strength. Scaling by v leads to black, which shows nothing.
      colour[i] = uint8_t(std::clamp(std::lround((255 - c * k) * v), 0L, 255L));
    }
    colour[3] = 255;
    MapOverlaySetColor(s->overlay, colour);
    // An invisible shadow is not drawn at all: at v = 0 its colour is black.
    if (v == 0)
      MapOverlayHide(s->overlay);
    else
      MapOverlayShow(s->overlay);
  }
  return v != 0;
}

bool AvShadowUpdate(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, const Vec2& direction,
                    float elapsed, float timeFactor, float distance) {
  AvShadowRec* s = AvShadowOf(shadow);
  // Stored before the visibility test, so the distribution ranks hidden shadows by their current
  // place too.
  s->position = position;
  // The colour step comes first because it also advances the fade, which has to go on while the
  // shadow is invisible.
  if (!AvShadowColour(s, elapsed, distance)) return false;
  if (s->cls < 0) {
    if (s->needsSetup) AvShadowSetup(s, model);
    // Tested again because the setup may just have taken a texture.
    if (s->cls < 0) {
      if (s->overlay)
        MapOverlaySet(s->overlay, PathPosition{position.x, position.y, int32_t(plane), nullptr}, direction);
      return false;
    }
  }
  // Only the model's time is scaled; the fade above runs on plain elapsed time. A result of true
  // tells the caller that the silhouette pass ran and updated the model for drawing.
  AvShadowRenderTextured(s, model, plane, elapsed * timeFactor);
  return true;
}

void AvShadowFade(HShadow shadow, float seconds) {
  AvShadowRec* s = AvShadowOf(shadow);
  s->alpha = 1;
  // Two seconds give a rate of 0.5 per second. Zero or less leaves the shadow at full strength
  // with no fade.
  s->fadeRate = seconds > 0 ? 1 / seconds : 0;
}

// ---- The silhouette pass ---------------------------------------------------------------------

void AvShadowRenderTextured(AvShadowRec* s, HModel model, uint32_t plane, float time) {
  AvShadowModule& m = AvShadowMod();
  const Vec3 p = s->position;
  // The silhouette is drawn in the world's axes, the light coming down the x
  // axis: the rectangle lies along x whichever way the caster faces (turned
  // with the facing, a long caster's shadow fell across the light).
  if (s->overlay) MapOverlaySet(s->overlay, PathPosition{p.x, p.y, int32_t(plane), nullptr}, kAvShadowWorldAxes);
  GrDevicePushFog(nullptr);
  const uint32_t white = 0xFFFFFFFF;
  GrDeviceSetFog(nullptr, &white, kAvShadowFogStart, kAvShadowFogEnd);
  m.drawables.SetCount(0);
  ModelUpdateForDraw(model, &m.drawables, time, AV_SHADOW_DRAW_FLAGS);
  // The fit must precede the camera, which is built from the reach and height it sets. It may also
  // create the overlay.
  AvShadowFitBounds(s);
  HandleRec* texture = AvShadowPoolTexture(s);
  if (m.drawables.Count() && m.scratch && m.quad && texture && s->reach > 0) {
    // Half the caster's extent as seen along the light. It equals the ground rectangle's half
    // length times the sine, so the texture fits the rectangle: at 40 degrees, reach 60 and height
    // 110 give about 80.7, and the 251-long rectangle gives 251 * 0.643 / 2, the same.
    const float g = m.cosine * s->height / 2 + m.sine * s->reach;
    const float middle = p.z - s->height / 2;
    // The eye lies back along the light from the caster's middle: towards -x, and higher up
    // because z falls with height.
    const Vec3 eye{p.x - m.cosine * kAvShadowEyeDistance, p.y, middle - m.sine * kAvShadowEyeDistance};
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, {-g, -s->reach, g, s->reach}, kAvShadowDepth);
    // The look-at multiplies onto the stack top.
    GrTransIdentity(GR_STACK_VIEW);
    // The eye is not displaced in y, so the y axis is always square to the view and serves as its
    // up direction.
    GrTransLookAt(GR_STACK_VIEW, eye, Vec3{p.x, p.y, middle}, Vec3{0, 1, 0});
    // The cameras are set while the two matrices are on the stacks; the pops then restore what the
    // caller had.
    GrModelSetCameraMany(m.drawables.Count(), m.drawables.Data());
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPop(GR_STACK_VIEW, 1);
    // A render target changes only between scenes.
    const uint32_t black = 0;
    GrDeviceEndScene(nullptr);
    GrDeviceSetRenderTarget(nullptr, m.scratch, 1);
    GrDeviceClear(nullptr, kAvShadowClearFlags, &black);
    // Narrowed only after the clear, so the rim is cleared as well. It is about 2.6 texels wide on
    // the 256 target and stays black, which keeps the silhouette off the texture's edge.
    GrDeviceSetViewport(nullptr, kAvShadowViewLow, kAvShadowViewLow, kAvShadowViewHigh, kAvShadowViewHigh);
    GrDeviceRenderModels(nullptr, m.drawables.Count(), m.drawables.Data(), 0);
    GrDeviceEndScene(nullptr);
    // The second pass copies the scratch picture into the shadow's own texture, scaled to that
    // texture's size. It needs no clear because the quad covers the whole target.
    GrDeviceSetRenderTarget(nullptr, texture, 1);
    GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
    GrDeviceRenderModels(nullptr, 1, &m.quad, 0);
    GrDeviceEndScene(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
  }
  m.drawables.SetCount(0);
  GrDevicePopFog(nullptr);
}

// ---- Distribution ---------------------------------------------------------------------------

void AvShadowDistribute(uint32_t focusAgent) {
  AvShadowModule& m = AvShadowMod();
  // No new plan is made while one is being carried out: that would mark shadows twice and
  // overwrite the reservations.
  if (m.distributable.empty() || !m.waiting.empty()) return;
  // Without a focus agent, or a view of it, distances are taken from the world's origin.
  const AvAgent* view = focusAgent ? AvGetAgentView(focusAgent) : nullptr;
  AvShadowSortByKey(&m.distributable, view ? view->position : Vec3{0, 0, 0});
  std::fill(m.pool.reserved.begin(), m.pool.reserved.end(), 0);
  size_t next = 0;
  for (uint32_t c = 0; c < m.pool.classes.size(); ++c)
    for (uint32_t i = 0; i < m.pool.classes[c].count && next < m.distributable.size(); ++i) {
      AvShadowRec* s = m.distributable[next++];
      if (s->cls == int32_t(c)) continue;
      // With a class of 9 full and a tenth shadow coming closer, the newcomer waits for the class
      // and the one it displaces waits to become a blob. The reservation stops AvShadowTakeSlot
      // from giving the texture to a third in the meantime.
      AvShadowMarkWaiting(s, int32_t(c));
      ++m.pool.reserved[c];
    }
  for (; next < m.distributable.size(); ++next) {
    AvShadowRec* s = m.distributable[next];
    if (s->cls >= 0) AvShadowMarkWaiting(s, -1);
  }
}

void AvShadowApplyPending() {
  AvShadowModule& m = AvShadowMod();
  // The first shadow's flag stands for the whole batch, which was marked in one call with one fade
  // rate.
  if (m.waiting.empty() || m.waiting.front()->waiting) return;
  // All slots go back before any is taken, so two shadows can trade places even when the class has
  // no spare texture.
  for (AvShadowRec* s : m.waiting) AvShadowReturnSlot(s);
  for (AvShadowRec* s : m.waiting) {
    s->waiting = false;
    if (s->target >= 0 && uint32_t(s->target) < m.pool.free.size() && !m.pool.free[s->target].empty()) {
      AvShadowTakeFrom(s, uint32_t(s->target));
      s->restart = true;
    } else {
      s->needsSetup = true;
    }
    s->target = -1;
    // The new picture starts invisible, and the negative rate raises alpha by 4 per second, back
    // to full in a quarter of a second.
    s->alpha = 0;
    s->fadeRate = -1 / AV_SHADOW_MOVE_FADE;
    AvShadowShowTexture(s);
  }
  m.waiting.clear();
  std::fill(m.pool.reserved.begin(), m.pool.reserved.end(), 0);
}
