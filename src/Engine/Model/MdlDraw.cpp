// The global state models are drawn with (clock, view stack, wind, detail
// counters) and the placement setters of an instance.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlSeqInternal.h"
#include "Engine/Model/MdlTexInternal.h"
#include "Main/ExeStartupApi.h"

#include <cmath>
#include <cstring>

const float MODEL_DEFAULT_FORWARD[3] = {0, 1, 0};
const float MODEL_DEFAULT_UP[3] = {0, 0, -1};

namespace {

// The test is "greater than", so the flush first runs at 1,000,000 gathered units, which is ten
// seconds at 100,000 units per second.
constexpr int64_t kHousekeepingUnits = 999999;

int64_t g_clock = 0;
int64_t g_housekeeping = 0;

// The first entry is at the origin with identity billboards so drawing
// before the first camera is defined.
ModelView g_views[MODEL_VIEW_STACK_MAX] = {
    {{0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}};
// The number of entries in use; the top is at g_viewDepth - 1, so it must stay at 1 or more.
uint32_t g_viewDepth = 1;

float g_wind[3] = {};
uint32_t g_fadeOff = 0;
uint32_t g_fullDetail = 0;
bool g_debugFlag = false;

// Hands the top entry's billboard rows to the animation code. This has to follow each change of
// the top entry's rows, or poses would go on using the earlier ones.
void PublishBillboards() {
  const ModelView& v = g_views[g_viewDepth - 1];
  ModelAnimSetBillboards(v.facing, v.vertical);
}

void Count(uint32_t* counter, int on) {
  if (on) {
    ++*counter;
  } else {
    EDASSERT(*counter > 0);  // every decrement pairs an increment
    --*counter;
  }
}

ModelInstance* Resolve(HModel model) {
  ModelInstance* m = ModelFromHandle(model);
  EDASSERT(m);
  return m;
}

float LengthSq(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
bool NearUnit(float lengthSq) { return std::fabs(lengthSq - 1.0f) < 0.01f; }

// The initializer is run for its side effect: during static initialization it enters the two
// counter functions in the driver's service table, so the driver can reach them through pointers.
const bool s_driverEntries = [] {
  ExeDriverGetServices()->modelPushFadeOff = [](int on) { ModelPushFadeOff(on); };
  ExeDriverGetServices()->modelPushFullDetail = [](int on) { ModelPushFullDetail(on); };
  return true;
}();

}  // namespace

// ---- Clock ------------------------------------------------------------------------------------

int64_t ModelClock() { return g_clock; }
int64_t ModelHousekeepingUnits() { return g_housekeeping; }

// The range tests come before the cast because converting an out-of-range double to int32_t is
// undefined. 0.5 s gives 50,000 units; 30,000 s would give 3,000,000,000 and saturates at
// INT32_MAX. A value that is not a number fails both range tests and also differs from itself, so
// it gives 0.
int32_t ModelClockUnits(float seconds) {
  // Times come from model files too: past the 32-bit range they saturate, and
  // one that is not a number is no time.
  const double units = double(seconds) * double(MODEL_CLOCK_UNITS_PER_SECOND);
  if (units >= double(INT32_MAX)) return INT32_MAX;
  if (units <= double(INT32_MIN)) return INT32_MIN;
  return units == units ? int32_t(units) : 0;
}

// ImpostorUpkeep still gets the clock of the previous frame, while ModelPreloadUpkeep runs after
// the step. The housekeeping count restarts at 0 and drops any excess, so a very long step causes
// one flush and not several.
uint32_t ModelAdvanceTime(float seconds) {
  ImpostorUpkeep(g_clock);
  const int32_t units = ModelClockUnits(seconds);
  g_clock += units;
  ModelPreloadUpkeep();
  g_housekeeping += units;
  if (g_housekeeping > kHousekeepingUnits) {
    g_housekeeping = 0;
    ModelDefFlushExpired();
  }
  return MdlTexFlushReleasedSets(units);
}

// ---- View -------------------------------------------------------------------------------------

void ModelViewChanged(float px, float py, float pz, float dx, float dy, float dz) {
  ModelView& v = g_views[g_viewDepth - 1];
  v.position[0] = px;
  v.position[1] = py;
  v.position[2] = pz;
  // From here on the vector points back from the view direction, towards the camera.
  const float bx0 = -dx, by0 = -dy, bz0 = -dz;
  // The position is already stored at this point, so a vertical camera still moves. Leaving here
  // also keeps the division by the horizontal length rl away from zero.
  if (bx0 == 0.0f && by0 == 0.0f) {
    LOG_AT(2, "ModelViewChanged: vertical camera keeps the billboards");
    return;
  }
  const float rl = std::sqrt(by0 * by0 + bx0 * bx0);
  const float rx = by0 / rl, ry = -bx0 / rl;
  const float bl = std::sqrt(bx0 * bx0 + by0 * by0 + bz0 * bz0);
  const float bx = bx0 / bl, by = by0 / bl, bz = bz0 / bl;
  // The columns are the horizontal right vector r, the backward vector b and their cross product.
  // Looking along (0, 1, 0) gives r = (-1, 0, 0), b = (0, -1, 0) and the cross product (0, 0, 1).
  const float facing[3][4] = {{rx, bx, bz * ry, 0}, {ry, by, -bz * rx, 0}, {0, bz, rx * by - ry * bx, 0}};
  // Built from r alone, so camera pitch has no influence. For a level camera these rows equal the
  // facing ones.
  const float vertical[3][4] = {{rx, -ry, 0, 0}, {ry, rx, 0, 0}, {0, 0, 1, 0}};
  std::memcpy(v.facing, facing, sizeof facing);
  std::memcpy(v.vertical, vertical, sizeof vertical);
  PublishBillboards();
}

// Nothing is published, because the new top is a copy and its rows are the ones already in force.
void ModelViewPush() {
  EDASSERT(g_viewDepth < MODEL_VIEW_STACK_MAX);
  g_views[g_viewDepth] = g_views[g_viewDepth - 1];
  ++g_viewDepth;
}

// ModelViewChanged writes only the top entry, so the entry below is as it was at the push. Its
// rows must be published again to replace those of the popped view.
void ModelViewPop() {
  EDASSERT(g_viewDepth > 1);
  --g_viewDepth;
  PublishBillboards();
}

const ModelView& ModelViewCurrent() { return g_views[g_viewDepth - 1]; }
uint32_t ModelViewDepth() { return g_viewDepth; }

// ---- Switches ---------------------------------------------------------------------------------

void ModelSetWind(const float wind[3]) { std::memcpy(g_wind, wind, sizeof g_wind); }
const float* ModelGetWind() { return g_wind; }
void ModelPushFadeOff(int on) { Count(&g_fadeOff, on); }
void ModelPushFullDetail(int on) { Count(&g_fullDetail, on); }
uint32_t ModelFadeOffCount() { return g_fadeOff; }
uint32_t ModelFullDetailCount() { return g_fullDetail; }
void ModelToggleDebugFlag() { g_debugFlag = !g_debugFlag; }
bool ModelDebugFlag() { return g_debugFlag; }

// ---- Placement --------------------------------------------------------------------------------

void ModelSetFrame(ModelInstance* m, const float position[3], const float forward[3], const float up[3],
                   uint32_t updateFlags) {
  EDASSERT(m);
  std::memcpy(m->position, position, sizeof m->position);
  std::memcpy(m->forward, forward, sizeof m->forward);
  std::memcpy(m->up, up, sizeof m->up);
  // The old orientation bit is cleared first, so updateFlags alone decides it, while the other
  // state bits survive. Both MODEL_PLACE values carry 0x4000000, which lies in the mask 0xFC000000
  // that ModelUpdateForDraw tests, so a placed model gets a full update.
  m->state = updateFlags | (m->state & ~MODEL_STATE_ORIENTED);
  ImpostorMove(m->impostor, m->position, m->forward, m->up);
}

void ModelSetPosition(HModel model, const float position[3], const float forward[3]) {
  ModelInstance* m = Resolve(model);
  if (!NearUnit(LengthSq(forward)))
    LOG_AT(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward[0]), double(forward[1]),
           double(forward[2]));
  ModelSetFrame(m, position, forward, MODEL_DEFAULT_UP, MODEL_PLACE_ORIENTED);
}

void ModelSetPositionFwdUp(HModel model, const float position[3], const float forward[3], const float up[3]) {
  ModelInstance* m = Resolve(model);
  const float fl = LengthSq(forward), ul = LengthSq(up);
  // One bad vector replaces both, since a default up beside the caller's forward might not be
  // perpendicular to it. Only the lengths are tested, not the angle between the two.
  if (!NearUnit(fl) || !NearUnit(ul)) {
    LOG_AT(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", double(forward[0]),
           double(forward[1]), double(forward[2]), double(fl), double(up[0]), double(up[1]), double(up[2]),
           double(ul));
    forward = MODEL_DEFAULT_FORWARD;
    up = MODEL_DEFAULT_UP;
  }
  ModelSetFrame(m, position, forward, up, MODEL_PLACE_ORIENTED);
}

void ModelPlaceAt(HModel model, const float position[3]) {
  ModelSetFrame(Resolve(model), position, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, MODEL_PLACE_PLAIN);
}

void ModelSetScale(HModel model, float scale) {
  ModelInstance* m = Resolve(model);
  EDASSERT(scale > 0.0f && scale < 10000.0f);
  m->scale = scale;
  // Without the dirty bit a model that is not animated would skip its pose in UpdateInstance and
  // keep the old scale.
  m->state |= MODEL_STATE_DIRTY;
}

float ModelGetScale(HModel model) { return Resolve(model)->scale; }

// The rows come from the cross product of f and u, from f and from u, with the first and third
// components negated and the position in the fourth column. The default vectors (0, 1, 0) and (0,
// 0, -1) give the cross product (-1, 0, 0), and the signs turn the three into the identity times
// s.
void MathBasisFromVectors(const float p[3], const float f[3], const float u[3], float s, float rows[3][4]) {
  const float c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
  const float r[3][4] = {{-c[0] * s, c[1] * s, -c[2] * s, p[0]},
                         {-f[0] * s, f[1] * s, -f[2] * s, p[1]},
                         {-u[0] * s, u[1] * s, -u[2] * s, p[2]}};
  std::memcpy(rows, r, sizeof r);
}

// ---- Drawing update ---------------------------------------------------------------------------

namespace {

constexpr int64_t kFadeInUnits = 40000;  // 0.4 s
bool g_materialsReady = true;

bool MaterialsReady(ModelInstance* m) { return g_materialsReady && ModelMaterialsReady(m); }

// A fully transparent main model is left out, but the secondary model is added whatever the
// opacity.
void MdlDrawAppend(ModelDrawList* list, const ModelInstance* m) {
  if (m->currentOpacity != 0 && m->mainModel) list->Add(m->mainModel);
  if (m->secondaryModel) list->Add(m->secondaryModel);
}

// Parts are numbered with the geosets first, from 0, and the emitters behind them, so callers pass
// the geoset count as the first emitter part. A count of 0 does nothing.
void SetPartsVisible(HGrModel model, uint32_t first, uint32_t count, uint32_t visible) {
  for (uint32_t p = first; p < first + count; ++p) GrModelSetPartVisible(model, p, visible);
}

// ModelUnlink takes the key of a link point, not its index, so the key is read from the packed
// table of the animation definition.
uint32_t LinkKey(const ModelInstance* m, uint32_t point) {
  return MdlGet(m->animation->linkPoints + size_t(point) * MdlLinkPoint::SIZE, MdlLinkPoint::key);
}

}  // namespace

void ModelSetMaterialsReadyForTest(bool ready) { g_materialsReady = ready; }

uint32_t ModelLodLevel(float distanceSq, float size) {
  if (!(size > 0.0f)) return 1;  // no bounds: no distance to scale
  // For a size of 72, d is just the squared distance: level 1 holds below 500 units, level 2 below
  // 1,250, and level 4 from there on. A size of 288 doubles both distances.
  const float d = distanceSq * 72.0f / size;
  if (d < 250000.0f) return 1;
  if (d < 1562500.0f) return 2;
  return 4;
}

// Part visibility and geosets are changed only where needed: the level and the hidden states are
// kept in detailState. MODEL_DRAW_NO_LOD leaves the present level as it is but still handles
// visibility.
void ModelSelectLod(ModelInstance* m, uint32_t drawFlags) {
  if (!(m->state & MODEL_STATE_REAL_GEOMETRY)) return;
  const ModelGeometryDef& g = *m->geometry;
  const uint32_t n = g.geosetCount;
  if (!(drawFlags & MODEL_DRAW_NO_LOD)) {
    const float* b = m->animation->points[0];  // radius, top, bottom
    // The larger of diameter and height, so that flat and tall models are both measured by their
    // longer extent.
    const float size = std::fmax(2.0f * b[0], b[1] - b[2]);
    const float* v = ModelViewCurrent().position;
    const float dx = m->position[0] - v[0], dy = m->position[1] - v[1], dz = m->position[2] - v[2];
    uint32_t level = ModelLodLevel(dx * dx + dy * dy + dz * dz, size);
    if (g_fullDetail || (m->state & MODEL_STATE_FULL_DETAIL)) level = 1;
    if (level != (m->detailState & MODEL_DETAIL_LEVEL_MASK)) {
      if (n && g.geosets) {
        // The geoset table holds one run of n handles per level. With n = 5, levels 1, 2 and 4
        // start at entries 0, 5 and 10.
        const uint32_t run = level == 1 ? 0 : level == 2 ? 1 : 2;
        GrModelSetPartGeosets(m->mainModel, n, reinterpret_cast<const HandleRec* const*>(g.geosets + run * n));
      }
      m->detailState = (m->detailState & ~MODEL_DETAIL_LEVEL_MASK) | level;
      // Makes the next update pose the model again with its new geosets.
      m->state |= MODEL_STATE_DIRTY;
    }
  }
  uint32_t flags = drawFlags;
  // A stopped model has its geosets hidden through the same path as the draw flag; the emitter
  // parts follow their own flag.
  if (m->state & MODEL_STATE_EMITTERS_STOPPED) flags |= MODEL_DRAW_HIDE_ALL;
  if (flags & MODEL_DRAW_HIDE_EMITTERS) {
    SetPartsVisible(m->mainModel, n, g.emitterCount, 0);
    m->detailState |= MODEL_DETAIL_EMITTERS_HIDDEN;
  } else if (m->detailState & MODEL_DETAIL_EMITTERS_HIDDEN) {
    // Shown again only if this function hid them, as the bit records.
    SetPartsVisible(m->mainModel, n, g.emitterCount, 1);
    m->detailState &= ~MODEL_DETAIL_EMITTERS_HIDDEN;
  }
  if (flags & MODEL_DRAW_HIDE_ALL) {
    SetPartsVisible(m->mainModel, 0, n, 0);
    m->detailState |= MODEL_DETAIL_ALL_HIDDEN;
    return;
  }
  if (m->detailState & MODEL_DETAIL_ALL_HIDDEN) {
    SetPartsVisible(m->mainModel, 0, n, 1);
    m->detailState &= ~MODEL_DETAIL_ALL_HIDDEN;
  }
}

// Appends models as they stand, without advancing or posing them; ModelUpdateForDraw uses it when
// no update is pending. It descends through active link points only.
void ModelCollectDrawList(ModelInstance* m, ModelDrawList* list) {
  MdlDrawAppend(list, m);
  if (!(m->state & MODEL_STATE_REAL_GEOMETRY)) return;
  for (uint32_t p = 0; p < m->linkPointCount; ++p) {
    const ModelLinkPointState& point = m->linkPoints[p];
    if (!point.active || !point.children) continue;
    for (ModelInstance* child : *point.children) ModelCollectDrawList(child, list);
  }
}

namespace {

uint32_t UpdateInstance(ModelInstance* m, int32_t units, ModelDrawList* list, uint32_t drawFlags, bool* diedOut);

void UpdateMaterialsAndFade(ModelInstance* m, ModelDrawList* list, uint32_t drawFlags) {
  // A model whose materials are ready at the first check never gets the fading bit and appears at
  // once. One that had to wait gets it, and fades in from the moment recorded in
  // materialsReadyTime.
  if (!(m->detailState & MODEL_DETAIL_MATERIALS_READY)) {
    if (MaterialsReady(m)) {
      m->detailState |= MODEL_DETAIL_MATERIALS_READY;
      m->materialsReadyTime = g_clock;
    } else {
      m->detailState |= MODEL_DETAIL_FADING_IN;
    }
    m->state |= MODEL_STATE_NO_TEXTURE_WAIT;
  }
  if (m->materialsReadyTime >= 0 && (m->detailState & MODEL_DETAIL_FADING_IN)) {
    float opacity = float(m->requestedOpacity) / 255.0f;
    const int64_t since = g_clock - m->materialsReadyTime;
    if (since < kFadeInUnits) {
      // 0.000025 is 1 / 40,000, so the factor runs from 0 to 1 over the fade. After 20,000 units a
      // requested opacity of 255 gives about 127.
      opacity *= float(since) * 0.000025f;
    } else {
      m->detailState &= ~MODEL_DETAIL_FADING_IN;
    }
    ModelApplyAlpha(m, uint32_t(opacity * 255.0f), false);
  } else if (m->requestedOpacity != m->currentOpacity &&
             (!(m->state & MODEL_STATE_IMPOSTOR_IN_USE) || ImpostorGetFade(m->impostor) < 0)) {
    // An impostor that has decided sets the model's share itself.
    ModelApplyAlpha(m, m->requestedOpacity, false);
  }
  // Comes after the opacity is settled because MdlDrawAppend leaves out a main model of opacity 0.
  // Until the materials are ready nothing is appended.
  if (!(drawFlags & MODEL_DRAW_UPDATE_ONLY) && (m->detailState & MODEL_DETAIL_MATERIALS_READY)) MdlDrawAppend(list, m);
}

// The linked models of one link point that are drawn this frame, updated in turn.
uint32_t UpdateLinks(ModelInstance* m, int32_t units, ModelDrawList* list, uint32_t drawFlags) {
  uint32_t gathered = 0;
  for (uint32_t p = 0; p < m->linkPointCount; ++p) {
    ModelLinkPointState& point = m->linkPoints[p];
    if (!point.children) continue;
    // The index advances only when the child stays. After an unlink another child may stand at i,
    // and advancing would skip it.
    for (uint32_t i = 0; i < point.children->Count();) {
      ModelInstance* q = (*point.children)[i];
      const uint32_t word = q->animation ? q->animation->animationWord : 0;
      const bool shown = point.active || (q->state & MODEL_STATE_LINK_ALWAYS_DRAWN) || (word & 0x4);
      if (!shown || (q->state & MODEL_STATE_ORIENTED_LINK)) {
        ++i;
        continue;
      }
      // Such a child is still advanced and posed, so it does not fall behind, but it is not
      // appended to the list.
      const bool quiet = (drawFlags & MODEL_DRAW_HIDE_EMITTERS) && (word & 0xF2);
      const uint32_t extra = quiet ? uint32_t(MODEL_DRAW_UPDATE_ONLY) : 0u;
      if (q->mainModel) GrModelLoadTransform(q->mainModel, 0);
      if (q->scale != 1.0f) GrTransScaleUniform(GR_STACK_OBJECT, q->scale);
      // ModelSelectLod below measures the distance from this position, so the child takes over
      // that of its owner.
      std::memcpy(q->position, m->position, sizeof q->position);
      // Replaces the link's transform with a bare translation to the owner's position, dropping
      // rotation and scale.
      if (word & 0x40) {
        GrTransIdentity(GR_STACK_OBJECT);
        GrTransTranslate(GR_STACK_OBJECT, {m->position[0], m->position[1], m->position[2]});
        if (q->mainModel) GrModelSetTransform(q->mainModel, 0);
      }
      // Uses the owner's placement at scale 1 in place of the link's transform. It comes after the
      // 0x40 case and so wins when both bits are set.
      if (word & 0x80) {
        float rows[3][4];
        MathBasisFromVectors(m->position, m->forward, m->up, 1.0f, rows);
        GrTransIdentity(GR_STACK_OBJECT);
        GrTransMultiply(GR_STACK_OBJECT, rows[0], rows[1], rows[2]);
        if (q->mainModel) GrModelSetTransform(q->mainModel, 0);
      }
      ModelSelectLod(q, drawFlags | extra);
      const uint32_t before = list ? list->Count() : 0;
      bool diedOut = false;
      const uint32_t v = UpdateInstance(q, units, list, drawFlags | extra, &diedOut);
      // Only a link whose own update found it finished has died out: one that
      // needs no pose (still or not animated) is drawn as it stands and stays.
      if (!diedOut) {
        // The children's state bits travel up so that UpdateInstance can keep the owner dirty.
        gathered |= v;
        ++i;
        continue;
      }
      // Died out: it must not be drawn, and leaves its place to the last child.
      EDASSERT((list ? list->Count() : 0) == before);
      ModelUnlink(m, LinkKey(m, p), q);
    }
  }
  return gathered;
}

// Advances the sequences, settles materials and opacity, poses the model and its parts, then
// updates the links, which call back into this function. Links come last because their transforms
// are loaded from what the owner's pose has just produced.
uint32_t UpdateInstance(ModelInstance* m, int32_t units, ModelDrawList* list, uint32_t drawFlags, bool* diedOut) {
  EDASSERT(m);
  if (m->state & MODEL_STATE_AMBIENT_SOUNDS) ModelUpdateSounds(m);
  const bool real = (m->state & MODEL_STATE_REAL_GEOMETRY) != 0;
  if (real && (m->state & (MODEL_STATE_DIRTY | MODEL_STATE_ANIMATED))) {
    // Only a drawing uses up the dirty bit. An update without a list leaves it set, so the next
    // drawing still poses the model.
    if (list) m->state &= ~MODEL_STATE_DIRTY;
    const float w = ModelAdvanceSequences(m, units);
    // The sequences no longer ask for an update, so only live emitters can keep this link going.
    // With no lifetime left it returns before anything is appended, which UpdateLinks asserts;
    // otherwise it stays dirty until they run out.
    if ((m->state & MODEL_STATE_LINKED_WHEN_REAL) && !(m->state & MODEL_STATE_DIRTY)) {
      if (ModelEmitterLifetime(m, true) == 0) {
        *diedOut = true;
        return m->state;
      }
      m->state |= MODEL_STATE_DIRTY;
    }
    if (list) UpdateMaterialsAndFade(m, list, drawFlags);
    ModelEvaluatePose(m, w);
    m->state |= MODEL_STATE_DRAWN;
    ModelAnimateParts(m, units, drawFlags);
    const uint32_t gathered = UpdateLinks(m, units, list, drawFlags);
    // Links are updated only through their owner. If one still has an update bit set, the owner
    // must stay dirty, or ModelUpdateForDraw would take the short path next frame and the link
    // would stop moving.
    if (gathered & 0xFC000000u) m->state |= MODEL_STATE_DIRTY;
  } else if (list) {
    if (m->mainModel) GrModelSetTransform(m->mainModel, 0);
    // "Update only" holds for models that need no pose as well.
    if (!(drawFlags & MODEL_DRAW_UPDATE_ONLY)) MdlDrawAppend(list, m);
  }
  return m->state;
}

}  // namespace

// The died-out result is dropped here, since only UpdateLinks acts on it by unlinking the child.
uint32_t ModelUpdateInstance(ModelInstance* m, int32_t units, ModelDrawList* list, uint32_t drawFlags) {
  bool diedOut = false;
  return UpdateInstance(m, units, list, drawFlags, &diedOut);
}

namespace {

void ApplyRequested(ModelInstance* m) {
  if (m->requestedOpacity != m->currentOpacity) ModelApplyAlpha(m, m->requestedOpacity, false);
}

// The choice between the model and its billboard. True when the model is
// not drawn this frame (the billboard alone, or no list to draw into).
bool UpdateImpostor(ModelInstance* m, ModelDrawList* list, uint32_t drawFlags) {
  // With distance fading switched off the impostor is not consulted, and the model returns to its
  // requested opacity.
  if (g_fadeOff) {
    ApplyRequested(m);
    return false;
  }
  const ModelView& view = ModelViewCurrent();
  bool tookPart = false;
  const bool billboard = ImpostorDecide(m->impostor, view, m->impostorDistance, g_clock, drawFlags, &tookPart);
  if (tookPart && ImpostorGetFade(m->impostor) == 0) {
    ApplyRequested(m);
    return false;
  }
  // Without a billboard, or while materials are still missing, the model goes through its normal
  // update, which handles the waiting and the fade-in.
  if (!billboard || !((m->detailState & MODEL_DETAIL_MATERIALS_READY) || MaterialsReady(m))) return false;
  if (!list) return true;
  list->Add(ImpostorGetBillboard(m->impostor));
  float direction[2] = {m->position[0] - view.position[0], m->position[1] - view.position[1]};
  const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
  // Directly above or below the model the horizontal direction has no length and stays (0, 0),
  // which avoids a division by zero.
  if (length > 0) {
    direction[0] /= length;
    direction[1] /= length;
  }
  ImpostorPlaceBillboard(m->impostor, view, direction, m->scale);
  if (drawFlags & MODEL_DRAW_BILLBOARD_ONLY) return true;
  uint32_t share = 0;
  // While both are drawn, the model gets only its share of the requested opacity.
  // UpdateMaterialsAndFade leaves that share alone as long as the impostor reports a fade of 0 or
  // more.
  if (ImpostorSplitOpacity(m->impostor, &share, m->requestedOpacity)) return true;
  ModelApplyAlpha(m, share, false);
  return false;
}

}  // namespace

uint32_t ModelUpdateForDraw(HModel model, ModelDrawList* list, float seconds, uint32_t drawFlags) {
  ModelInstance* m = Resolve(model);
  const int32_t units = ModelClockUnits(seconds);
  // When the billboard alone stands for the model, the function ends here: no sequences are
  // advanced and no links are visited in this frame.
  if ((m->state & MODEL_STATE_IMPOSTOR_IN_USE) && ImpostorsEnabled() && UpdateImpostor(m, list, drawFlags)) return 0;
  // Has to precede the state test below, because a change of level sets the dirty bit and so calls
  // for the full update in the same frame.
  ModelSelectLod(m, drawFlags);
  if (m->state & 0xFC000000u) {
    // A pose without a list (a query before the first drawing) still stands
    // at the model's placement; only a drawing stores the transforms.
    ModelLoadWorldTransform(m, list != nullptr);
    return ModelUpdateInstance(m, units, list, drawFlags);
  }
  if (list) ModelCollectDrawList(m, list);
  return 0;
}
