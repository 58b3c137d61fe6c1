// Impostors of distant models: a billboard showing a picture of the model
// rendered beforehand from the camera's side. Pictures live in rectangles of
// a few shared render-target sheets, eight per group of instances with the
// same definitions facing the same way; a rebalance hands the sheet space to
// the pictures asked for most in the last frame.
#include "Engine/Model/MdlImpostorInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"

namespace {

// Registering a model files it in a group and builds its billboard; a group's pictures are drawn
// only when ImpostorDecide first needs them and a sheet has room. For each draw, ImpostorDecide
// picks the view column, moves the fade, counts the request and makes the billboard show the
// picture. ImpostorPlaceBillboard and ImpostorSplitOpacity then position it and share the opacity
// with the real model. ImpostorUpkeep redraws pictures after device resets and periodically
// considers a rebalance, using the counts from ImpostorDecide. The records, sheets and free lists
// all live in g_mgr and refer to each other by index, with 0 meaning none.
constexpr float kCos15 = 0.9659258f;
constexpr float kEyeLift = 76.0f;      // the target sits this far above the model's base
constexpr float kEyeDrop = 129.4f;     // 500 x sin 15 degrees, further above
// In sheet coordinates, so on a 256 texel sheet it is about 1.5 texels on each side.
constexpr float kInset = 0.006f;       // keeps the billboard's samples off the rectangle's edges
constexpr int32_t kFadeUnits = 150000;  // 1.5 s of model clock
// Half a second on the scale of kFadeUnits; ImpostorUpkeep lets more than this pass between two
// periodic checks.
constexpr int64_t kPeriodUnits = 50000;
// A 256 x 256 sheet has room for at most 16 pictures of 64 x 64, so the full set holds at most 224
// of the largest size.
constexpr uint32_t kSheetCount = 14;
constexpr uint32_t kSheetSize = 256;
constexpr uint32_t kFeatureRenderTargetAlpha = 0x100000;
constexpr uint32_t kFeatureSecondPass = 0x8000;
constexpr uint32_t kSequenceStand = 0x8985FC36;
constexpr uint32_t kTempFlags = MODEL_STATE_NO_IMPOSTOR | MODEL_STATE_NO_AMBIENT_SOUNDS | MODEL_STATE_FULL_DETAIL |
                                MODEL_STATE_NO_TEXTURE_WAIT;
constexpr uint32_t kTagImpostor = 0xC0000000u;
constexpr uint32_t kBillboardLayer = 3;
constexpr uint32_t kViewMaterialFlags = 64;

// Indexed by the column from ImpostorViewOctant, and pointing from the model to the eye, so
// opposite to the direction that function takes: looking along (0.9, 0.3) gives column 3, whose
// entry is (-0.89, -0.37). The order must match that function. Each pair has length cos 15
// degrees, not 1 (0.8924² + 0.3696² = 0.933 = 0.9659²), which gives the same horizontal eye
// distance as in ImpostorFrustum.
const float kEyeDirs[IMPOSTOR_VIEWS][2] = {
    {0.89239901f, -0.36964399f}, {0.36964399f, -0.89239901f}, {-0.36964399f, -0.89239901f},
    {-0.89239901f, -0.36964399f}, {-0.89239901f, 0.36964399f}, {-0.36964399f, 0.89239901f},
    {0.36964399f, 0.89239901f},   {0.89239901f, 0.36964399f},
};

ImpostorManager g_mgr;

// Without a device this answers 0, so each feature test fails and no sheets are created.
uint32_t Features() { return GrDeviceExists() ? GrDeviceGetOption(nullptr, 19) : 0; }

// (x, y) normalised; (0, 1) when zero.
void Horizontal(const float* v, float out[2]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (l > 0.0f) {
    out[0] = v[0] / l;
    out[1] = v[1] / l;
  } else {
    out[0] = 0.0f;
    out[1] = 1.0f;
  }
}

uint32_t GroupHash(const ModelGeometryDef* g, const ModelAnimationDef* a, uint32_t octant, uint32_t kind) {
  struct {
    const void* g;
    const void* a;
    uint32_t octant, kind;
  } key{};
  // The hash runs over the raw bytes of the struct, so padding, if there is some, must be zero too
  // for equal keys to hash equally.
  std::memset(&key, 0, sizeof key);
  key.g = g;
  key.a = a;
  key.octant = octant;
  key.kind = kind;
  return HashCalc(&key, sizeof key);
}

HGrMaterial WhiteMaterial() { return GrBuildSolidMaterial(0xFFFFFFFFu, 0, 0); }

// The reference points into a vector and is good only until the instance table grows. Index 0 is
// the reserved empty record and is rejected.
ImpostorInstance& Inst(uint32_t index) {
  EDASSERT(index > 0 && index < g_mgr.instances.size());
  return g_mgr.instances[index];
}

ImpostorGroup& GroupOf(const ImpostorInstance& inst) {
  EDASSERT(inst.group > 0 && inst.group < g_mgr.groups.size());
  return g_mgr.groups[inst.group];
}

float Distance(const ImpostorGroup& g) { return g.animation->impostorDistance; }

// A fresh record from the free list, or a new one at the table's end.
template <typename T>
uint32_t TakeRecord(std::vector<T>* table, std::vector<uint32_t>* freeList) {
  // Growing the table moves its records, so callers take references only after this call. A
  // recycled record is reset to its default state before it is handed out.
  uint32_t index;
  if (!freeList->empty()) {
    index = freeList->back();
    freeList->pop_back();
  } else {
    index = uint32_t(table->size());
    table->emplace_back();
  }
  (*table)[index] = T{};
  return index;
}

// Clearing the pointer as well lets release paths overlap: a second call on the same field does
// nothing.
void ClosePlaced(HandleRec** h) {
  if (*h) HandleClose(*h);
  *h = nullptr;
}

}  // namespace

ImpostorManager& ImpostorGetManager() { return g_mgr; }

ImpostorManager::ImpostorManager() {
  // Record 0 of both tables is a dummy that is never handed out, so index 0 can mean "no instance"
  // or "no group".
  instances.resize(1);
  groups.resize(1);
}

ImpostorManager::~ImpostorManager() = default;

// ---- Geometry of the pictures ---------------------------------------------------------------

uint32_t ImpostorViewOctant(float x, float y) {
  if (std::fabs(x) > std::fabs(y)) {
    if (y > 0) return x >= 0 ? 3 : 0;
    return x >= 0 ? 4 : 7;
  }
  if (y > 0) return x >= 0 ? 2 : 1;
  return x >= 0 ? 5 : 6;
}

const float* ImpostorEyeDirection(uint32_t view) {
  EDASSERT(view < IMPOSTOR_VIEWS);
  return kEyeDirs[view];
}

// Small models get 32 x 32. Larger ones lose half of a side when they are clearly flat or slim:
// radius 100 with height 40 gives 64 x 32 since 80 < 100, and radius 20 with height 100 gives 32 x
// 64 since 80 < 100.
ImgSize ImpostorPictureSize(float radius, float top, float bottom) {
  const float h = std::fabs(top - bottom);
  if (!(radius > 45.0f || h > 90.0f)) return {32, 32};
  if (2.0f * h < radius) return {64, 32};
  if (4.0f * radius < h) return {32, 64};
  return {64, 64};
}

// Builds two quaternions about the y axis, one from the sideways lean of the up vector and one
// from its lean along forward. Up is negative z here, so (0, 0, -1) gives no rotation. With up
// (0.6, 0, -0.8) and forward (1, 0) the forward lean is 0.36, and the second becomes (0, 0.339, 0,
// -0.941).
void ImpostorTilt(const float up[3], const float forward[2], float first[4], float second[4]) {
  float d = up[0] * forward[1] - up[1] * forward[0];
  // Multiplying by the absolute value squares the lean but keeps its sign, so leaning left and
  // right stay distinct.
  d = d * std::fabs(d);
  const float a = up[0] * forward[0] + up[1] * forward[1];
  float e = a * std::fabs(a);
  float p = -1.0f, q = -1.0f;
  // For a model tipped past horizontal the lean moves to the w part and -1 to the y part, which
  // carries the rotation on beyond a quarter turn. One part of each pair is always -1, so the
  // lengths below cannot be zero.
  if (up[2] > 0) {
    p = e;
    e = -1.0f;
    q = d;
    d = -1.0f;
  }
  const float l1 = std::sqrt(q * q + d * d), l2 = std::sqrt(p * p + e * e);
  first[0] = 0.0f, first[1] = d / l1, first[2] = 0.0f, first[3] = q / l1;
  second[0] = 0.0f, second[1] = e / l2, second[2] = 0.0f, second[3] = p / l2;
}

void ImpostorSetTilt(uint32_t index, const float up[3], const float forward[2]) {
  ImpostorInstance& inst = Inst(index);
  ImpostorTilt(up, forward, inst.tilt[0], inst.tilt[1]);
}

// Finds the window that encloses the model's bounding box as seen from the picture's eye, on a
// plane at the depth of the farthest corner. ImpostorRenderView projects through this window and
// ImpostorBuildBillboard sizes the quad from it, so the two must keep using the same values.
void ImpostorFrustum(float radius, float top, float bottom, float distance, GrRect4* rect, float* depth) {
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransLookAt(GR_STACK_OBJECT, Vec3{distance * kCos15, 0.0f, -kEyeLift - kEyeDrop}, Vec3{0.0f, 0.0f, -kEyeLift},
                Vec3{0.0f, 0.0f, -1.0f});
  Vec3 corners[8];
  for (uint32_t k = 0; k < 8; ++k)
    corners[k] = Vec3{k & 1 ? radius : -radius, k & 2 ? radius : -radius, k & 4 ? -top : -bottom};
  GrTransTransformPoints(GR_STACK_OBJECT, 0, 8, corners);
  float d = corners[0].z;
  for (const Vec3& c : corners) d = std::max(d, c.z);
  GrRect4 r{0, 0, 0, 0};
  for (uint32_t k = 0; k < 8; ++k) {
    // Carries each corner along its line of sight to the common depth d: a corner at x 40 and
    // depth 400 lands at x 50 when d is 500.
    const float x = corners[k].x * d / corners[k].z, y = corners[k].y * d / corners[k].z;
    if (k == 0) {
      r = {x, y, x, y};
    } else {
      r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
      r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
    }
  }
  GrTransPop(GR_STACK_OBJECT, 1);
  *rect = r;
  *depth = d;
}

// ---- Sheets -----------------------------------------------------------------------------------

void ImpostorCreateSheets(uint32_t count, uint32_t width, uint32_t height) {
  ImpostorManager& m = g_mgr;
  EDASSERT(m.freeSheets.empty() && m.fullSheets.empty());
  // Leaving here keeps the enabled flag as it was, and the sheet lists stay empty.
  if (!(Features() & kFeatureRenderTargetAlpha)) return;
  // ImpostorAllocView divides by these sizes to normalise rectangles, so they must match the
  // sheets created below.
  m.sheetWidth = width;
  m.sheetHeight = height;
  m.enabled = true;
  m.dirty = true;
  std::vector<HGrTexture> textures;
  for (uint32_t k = 0; k < count; ++k) {
    HGrTextureSheet sheet = GrTextureSheetCreate({width, height});
    m.freeSheets.push_back(sheet);
    textures.push_back(GrTextureSheetGetTexture(sheet));
  }
  GrDevicePrepareTextures(nullptr, uint32_t(textures.size()), textures.data());
  for (HGrTexture t : textures) HandleClose(t);
  if (!m.placeholder) m.placeholder = WhiteMaterial();
}

// Moves the sheets of `from` whose full test answers `full` to `to`.
static void FileSheets(std::vector<HGrTextureSheet>* from, std::vector<HGrTextureSheet>* to, bool full) {
  // After an erase the next sheet slides into slot k, so k advances only when nothing was moved.
  for (size_t k = 0; k < from->size();) {
    if ((GrTextureSheetIsFull((*from)[k]) != 0) == full) {
      to->push_back((*from)[k]);
      from->erase(from->begin() + ptrdiff_t(k));
    } else {
      ++k;
    }
  }
}

void ImpostorFileFullSheets() { FileSheets(&g_mgr.freeSheets, &g_mgr.fullSheets, true); }
void ImpostorFileFreeSheets() { FileSheets(&g_mgr.fullSheets, &g_mgr.freeSheets, false); }

// Looks only at the free list, so space given back on a full sheet counts only after
// ImpostorFileFreeSheets has run.
static bool SomeSheetFits(ImgSize size) {
  for (HGrTextureSheet s : g_mgr.freeSheets)
    if (GrTextureSheetCanFit(s, size)) return true;
  return false;
}

// ---- Groups and instances ---------------------------------------------------------------------

uint32_t ImpostorGroupFind(const ModelGeometryDef* g, const ModelAnimationDef* a, uint32_t octant, uint32_t kind) {
  auto range = g_mgr.hash.equal_range(GroupHash(g, a, octant, kind));
  for (auto it = range.first; it != range.second; ++it) {
    const ImpostorGroup& group = g_mgr.groups[it->second];
    // Different keys can share a hash, so the fields themselves decide. A return of 0 means there
    // is no such group.
    if (group.geometry == g && group.animation == a && group.octant == octant && group.kind == kind)
      return it->second;
  }
  return 0;
}

// The first member fixes the position and facing from which the group's pictures are drawn; later
// members with the same definitions, octant and kind only add a reference and share those
// pictures. Any earlier group of the instance must have been released before, as its index is
// overwritten here.
void ImpostorJoinGroup(uint32_t index, ModelGeometryDef* g, ModelAnimationDef* a, const float* position,
                       const float forward[2], uint32_t views, uint32_t kind) {
  ImpostorManager& m = g_mgr;
  const uint32_t octant = ImpostorViewOctant(forward[0], forward[1]);
  uint32_t found = ImpostorGroupFind(g, a, octant, kind);
  if (found) {
    ImpostorGroup& group = m.groups[found];
    EDASSERT(group.references > 0 && group.animation == a);
    ++group.references;
    m.instances[index].group = found;
    return;
  }
  found = TakeRecord(&m.groups, &m.freeGroups);
  ImpostorGroup& group = m.groups[found];
  group.geometry = g;
  group.animation = a;
  group.octant = octant;
  group.kind = kind;
  group.references = 1;
  group.index = found;
  EDASSERT(views != 0);
  group.viewCount = views;
  group.singlePass = g->stageMaterialCount == 0;
  std::memcpy(group.position, position, sizeof group.position);
  group.forward[0] = forward[0];
  group.forward[1] = forward[1];
  const float* bounds = a->points[0];
  ImpostorFrustum(bounds[0], bounds[1], bounds[2], a->impostorDistance, &group.rect, &group.depth);
  const ImgSize size = ImpostorPictureSize(bounds[0], bounds[1], bounds[2]);
  for (uint32_t k = 0; k < IMPOSTOR_VIEWS; ++k) {
    ImpostorView& v = group.views[k];
    v.width = size.width;
    v.height = size.height;
    // The eyes stand around the first member's position at fixed world directions; the facing of
    // the model is already part of the group.
    v.eye[0] = position[0] + a->impostorDistance * kEyeDirs[k][0];
    v.eye[1] = position[1] + a->impostorDistance * kEyeDirs[k][1];
    v.eye[2] = position[2] - kEyeLift - kEyeDrop;
  }
  m.hash.emplace(GroupHash(g, a, octant, kind), found);
  m.instances[index].group = found;
}

void ImpostorBuildBillboard(uint32_t index) {
  ImpostorInstance& inst = Inst(index);
  const ImpostorGroup& group = GroupOf(inst);
  const float* bounds = group.animation->points[0];
  // Scales the window from the plane at group.depth to the model's own horizontal distance. With
  // distance 500 and depth 600 the factor is 483 / 600 = 0.805, so a window edge at 120 becomes
  // 96.6.
  const float s = Distance(group) * kCos15 / group.depth;
  const float xa = s * group.rect.x0, xb = s * group.rect.x1;
  const float hh = (s * group.rect.y1 - s * group.rect.y0) / 2.0f;
  const float zc = -(bounds[1] + bounds[2]) / 2.0f;
  float vertices[4][5] = {
      {xa, 0.0f, zc - hh, 1.0f, 1.0f},
      {xb, 0.0f, zc - hh, 0.0f, 1.0f},
      {xa, 0.0f, zc + hh, 1.0f, 0.0f},
      {xb, 0.0f, zc + hh, 0.0f, 0.0f},
  };
  uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEX0, vertices, 6, indices, 0);
  HGrMaterial material = g_mgr.placeholder ? g_mgr.placeholder : WhiteMaterial();
  const HandleRec* parts[1] = {geoset};
  inst.billboard = GrModelCreate(1, parts, &material, nullptr, nullptr);
  if (material != g_mgr.placeholder) HandleClose(material);
  HandleClose(geoset);
  GrModelSetLayer(inst.billboard, kBillboardLayer);
  GrModelSetTag(inst.billboard, FileNameGetId(group.animation->name) | kTagImpostor);
  // Null differs from each picture's material, so the next ImpostorDecide that has a picture sets
  // both material and texture transform.
  inst.shown = nullptr;
  // A new part is fully opaque.
  inst.share = 255;
}

uint32_t ImpostorAddInstance(ModelGeometryDef* g, ModelAnimationDef* a, const float* position, const float* forward,
                             const float* up, uint32_t views, uint32_t kind) {
  ImpostorManager& m = g_mgr;
  float flat[2];
  Horizontal(forward, flat);
  const uint32_t index = TakeRecord(&m.instances, &m.freeInstances);
  ImpostorInstance& inst = m.instances[index];
  inst.index = index;
  inst.viewCount = views;
  std::memcpy(inst.position, position, sizeof inst.position);
  // The order matters: the billboard is sized from the group, so the instance must have joined one
  // first. Joining can grow the group table but not the instance table, so inst stays valid.
  ImpostorSetTilt(index, up, flat);
  ImpostorJoinGroup(index, g, a, position, flat, views, kind);
  ImpostorBuildBillboard(index);
  return index;
}

// ---- Views ------------------------------------------------------------------------------------

void ImpostorCanFit(uint32_t index, uint32_t col, bool* fits, bool* rendered) {
  const ImpostorView& v = GroupOf(Inst(index)).views[col];
  *rendered = v.rendered;
  *fits = SomeSheetFits({v.width, v.height});
}

// Reserves a rectangle in the first free sheet that takes it. The view is marked rendered before
// anything is drawn, so the caller must follow success with ImpostorRenderView, which creates the
// material that other code expects.
bool ImpostorAllocView(uint32_t group, uint32_t col) {
  ImpostorManager& m = g_mgr;
  ImpostorView& v = m.groups[group].views[col];
  EDASSERT(!v.rendered);
  for (HGrTextureSheet sheet : m.freeSheets) {
    uint32_t rect[4];
    HGrTexture t = GrTextureSheetCreateTexture(sheet, {v.width, v.height}, rect);
    if (!t) continue;
    v.texture = t;
    // Even entries are x and odd ones y, normalised to the sheet: an edge at texel 64 of 256
    // becomes 0.25.
    for (uint32_t k = 0; k < 4; ++k) v.rect[k] = float(rect[k]) / float(k % 2 ? m.sheetHeight : m.sheetWidth);
    v.rendered = true;
    ++m.renderedViews;
    m.dirty = true;
    return true;
  }
  return false;
}

static void RenderModels(const ModelDrawList& list) {
  GrDeviceRenderModels(nullptr, list.Count(), list.Data(), 0);
  GrDeviceEndScene(nullptr);
}

// Draws into the view's rectangle of the shared sheet. Fog, render target, viewport and debug view
// are put back at the end, since this can run in the middle of a frame's draw decisions through
// ImpostorDecide.
void ImpostorRenderPass(const ImpostorGroup& group, const ImpostorView& v, HModel model) {
  ModelDrawList list;
  ModelUpdateForDraw(model, &list, 0.0f, 0);
  GrModelSetCameraMany(list.Count(), list.Data());
  GrDeviceSetRenderTarget(nullptr, v.texture, 1);
  GrDevicePushFog(nullptr);
  const uint32_t black = 0;
  GrDeviceSetFog(nullptr, &black, 0.0f, 0.0f);
  GrDeviceSetFadeRange(nullptr, 0.0f, 0.0f);
  const uint32_t debugView = GrDeviceGetDebugView(nullptr);
  if (debugView != 1) GrDeviceSetDebugView(nullptr, 0);
  // The viewport is set before the clear because the sheet also holds pictures of other views.
  GrDeviceSetViewport(nullptr, v.rect[0], v.rect[1], v.rect[2], v.rect[3]);
  GrDeviceClear(nullptr, 1 | 2, &black);
  const bool second = (Features() & kFeatureSecondPass) != 0;
  if (group.singlePass) {
    if (second) ModelAddEffect(model, 2);
    RenderModels(list);
  } else {
    RenderModels(list);
    if (second) {
      ModelAddEffect(model, 2);
      RenderModels(list);
    }
  }
  GrDeviceSetRenderTarget(nullptr, nullptr, 1);
  GrDeviceSetViewport(nullptr, 0.0f, 0.0f, 1.0f, 1.0f);
  GrDevicePopFog(nullptr);
  GrDeviceSetDebugView(nullptr, debugView);
}

// Draws a temporary model standing in for the whole group, then makes the material that billboards
// show. The view must already own a rectangle and must not have a material, so a redraw closes the
// old one first, as ImpostorOnDeviceReset does.
void ImpostorRenderView(uint32_t groupIndex, uint32_t col) {
  ImpostorGroup& group = g_mgr.groups[groupIndex];
  ImpostorView& v = group.views[col];
  const uint32_t flags = kTempFlags | (group.kind ? uint32_t(MODEL_STATE_IMPOSTOR_KIND) : 0u);
  HModel model = ModelCreateFromDefs(group.geometry, group.animation, group.position, flags, nullptr);
  ModelInstance* inst = ModelFromHandle(model);
  const float forward[3] = {group.forward[0], group.forward[1], 0.0f};
  ModelSetFrame(inst, group.position, forward, MODEL_DEFAULT_UP, MODEL_STATE_DIRTY | MODEL_STATE_ORIENTED);
  ModelPlaySequenceById(inst, kSequenceStand, 0x2);

  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransWindow(GR_STACK_PROJECTION, group.rect, group.depth);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, Vec3{v.eye[0], v.eye[1], v.eye[2]},
                Vec3{group.position[0], group.position[1], group.position[2] - kEyeLift}, Vec3{0.0f, 0.0f, -1.0f});
  ImpostorRenderPass(group, v, model);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
  HandleClose(model);

  EDASSERT(!v.material);
  const uint32_t override0 = 0;
  v.material = GrMaterialCreateShaded(g_mdlImpostorImageImageBytes, g_mdlImpostorImageImage, 1, &v.texture, 1,
                                      &override0, kViewMaterialFlags);
}

// Gives the rectangle back. Billboards of the group are switched to the placeholder first, so that
// none still shows the material when it is closed. Callers refile the sheets afterwards to make
// the space usable.
void ImpostorReleaseView(uint32_t groupIndex, uint32_t col) {
  ImpostorManager& m = g_mgr;
  ImpostorView& v = m.groups[groupIndex].views[col];
  EDASSERT(v.material && m.renderedViews > 0 && m.placeholder);
  for (size_t k = 1; k < m.instances.size(); ++k) {
    ImpostorInstance& inst = m.instances[k];
    // Free records have index 0 and are skipped by the first test.
    if (inst.index != k || inst.group != groupIndex || !inst.billboard || inst.shown == m.placeholder) continue;
    GrModelSetMaterial(inst.billboard, m.placeholder);
    inst.shown = m.placeholder;
  }
  ClosePlaced(&v.material);
  ClosePlaced(&v.texture);
  v.rendered = false;
  v.requests = 0;
  --m.renderedViews;
}

void ImpostorReleaseGroup(uint32_t groupIndex) {
  ImpostorManager& m = g_mgr;
  ImpostorGroup& group = m.groups[groupIndex];
  EDASSERT(group.references > 0);
  if (--group.references) return;
  for (uint32_t k = 0; k < IMPOSTOR_VIEWS; ++k) {
    if (group.views[k].texture) ImpostorReleaseView(groupIndex, k);
  }
  ImpostorFileFreeSheets();
  // The entry must go while geometry and animation are still set, since the hash is computed from
  // them. Other groups may share the hash, so the entry is matched by its index.
  auto range = m.hash.equal_range(GroupHash(group.geometry, group.animation, group.octant, group.kind));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == groupIndex) {
      m.hash.erase(it);
      break;
    }
  }
  group.geometry = nullptr;
  group.animation = nullptr;
  m.freeGroups.push_back(groupIndex);
}

void ImpostorRemoveInstance(uint32_t index) {
  ImpostorManager& m = g_mgr;
  ImpostorInstance& inst = Inst(index);
  EDASSERT(inst.index == index);
  // Goes first, because releasing the last reference may still change the material of this
  // instance's billboard.
  ImpostorReleaseGroup(inst.group);
  ClosePlaced(&inst.billboard);
  inst.shown = nullptr;
  inst.group = 0;
  // Index 0 marks the record as free: scans skip it, and removing it twice trips the assertion
  // above.
  inst.index = 0;
  m.freeInstances.push_back(index);
}

// ---- Upkeep -----------------------------------------------------------------------------------

void ImpostorReleaseAll() {
  ImpostorManager& m = g_mgr;
  for (ImpostorGroup& g : m.groups) {
    for (ImpostorView& v : g.views) {
      ClosePlaced(&v.material);
      ClosePlaced(&v.texture);
      v.rendered = false;
      v.requests = 0;
    }
  }
  for (ImpostorInstance& inst : m.instances) {
    ClosePlaced(&inst.billboard);
    inst.shown = nullptr;
  }
  for (HGrTextureSheet& s : m.freeSheets) HandleClose(s);
  for (HGrTextureSheet& s : m.fullSheets) HandleClose(s);
  m.freeSheets.clear();
  m.fullSheets.clear();
  ClosePlaced(&m.placeholder);
  m.renderedViews = 0;
  m.enabled = false;
}

void ImpostorOnDeviceReset() {
  ImpostorManager& m = g_mgr;
  if (!(Features() & kFeatureRenderTargetAlpha)) {
    ImpostorReleaseAll();
    return;
  }
  // Since ImpostorReleaseAll clears the enabled flag, a later reset does not bring the sheets back
  // by itself.
  if (m.freeSheets.empty() && m.fullSheets.empty() && m.enabled)
    ImpostorCreateSheets(kSheetCount, kSheetSize, kSheetSize);
  for (uint32_t g = 0; g < m.groups.size(); ++g) {
    for (uint32_t k = 0; k < IMPOSTOR_VIEWS; ++k) {
      ImpostorView& v = m.groups[g].views[k];
      // Views keep their rectangles over a reset; only their contents are drawn again.
      if (!v.rendered) continue;
      EDASSERT(v.material);
      ClosePlaced(&v.material);
      ImpostorRenderView(g, k);
    }
  }
}

// Ranks all views by requests and treats the first r places, r being the number of rendered views,
// as those that deserve space. Rendered views ranked lower are released to make room for
// unrendered ones near the top.
void ImpostorRebalance(int64_t clock) {
  ImpostorManager& m = g_mgr;
  struct Entry {
    uint32_t group, col, priority;
  };
  std::vector<Entry> entries;
  entries.reserve(m.groups.size() * IMPOSTOR_VIEWS);
  for (uint32_t g = 0; g < m.groups.size(); ++g) {
    const ImpostorGroup& group = m.groups[g];
    EDASSERT(group.viewCount == IMPOSTOR_VIEWS);
    for (uint32_t k = 0; k < IMPOSTOR_VIEWS; ++k) {
      const ImpostorView& v = group.views[k];
      // Only requests made at exactly this clock value count, so the caller must pass the same
      // clock that ImpostorDecide was given.
      const uint32_t p = v.requestClock == clock && group.references ? v.requests : 0;
      entries.push_back({g, k, p});
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& x, const Entry& y) { return x.priority > y.priority; });
  const int64_t r = int64_t(m.renderedViews);
  int64_t victim = int64_t(entries.size()) - 1;
  auto view = [&](int64_t at) -> ImpostorView& { return m.groups[entries[size_t(at)].group].views[entries[size_t(at)].col]; };
  // Releases unrequested pictures from the end of the ranking. With 24 entries, 5 rendered and 7
  // requested, victim goes from 23 down to 6; entries 5 and 6 remain as candidates for eviction.
  // If it stops at r - 1, nothing beyond the first r was requested.
  while (victim > r - 1 && entries[size_t(victim)].priority == 0) {
    if (view(victim).rendered) ImpostorReleaseView(entries[size_t(victim)].group, entries[size_t(victim)].col);
    --victim;
  }
  ImpostorFileFreeSheets();
  if (victim == r - 1 || r <= 1) return;
  for (int64_t k = 0; k <= r - 2; ++k) {
    const Entry& e = entries[size_t(k)];
    if (e.group == 0 || view(k).rendered) continue;
    if (victim <= r - 1) return;
    bool placed = false;
    // One release may not free a rectangle of the right size, so victims are given up one by one
    // until the picture fits. When they run out, the rebalance ends.
    while (victim > r - 1) {
      if (view(victim).rendered) ImpostorReleaseView(entries[size_t(victim)].group, entries[size_t(victim)].col);
      ImpostorFileFreeSheets();
      placed = ImpostorAllocView(e.group, e.col);
      --victim;
      if (placed) break;
    }
    if (!placed) return;
    ImpostorRenderView(e.group, e.col);
    ImpostorFileFullSheets();
  }
}

void ImpostorPeriodic(int64_t clock) {
  ImpostorManager& m = g_mgr;
  if (!m.dirty) return;
  ImpostorFileFullSheets();
  ImpostorFileFreeSheets();
  // As long as the smallest picture size fits somewhere, nobody is evicted.
  if (SomeSheetFits({32, 32})) {
    m.dirty = false;
    return;
  }
  ImpostorRebalance(clock);
  // Cleared only after the rebalance, because ImpostorAllocView sets it again for pictures placed
  // there.
  m.dirty = false;
}

// ---- What the rest of the module calls --------------------------------------------------------

void ImpostorInit() { ImpostorCreateSheets(kSheetCount, g_mgr.sheetWidth, g_mgr.sheetHeight); }
void ImpostorShutdown() { ImpostorReleaseAll(); }
bool ImpostorsEnabled() { return g_mgr.enabled; }

uint32_t ImpostorRegister(ModelGeometryDef* geometry, ModelAnimationDef* animation, const float* position,
                          const float* forward, const float* up, uint32_t views, uint32_t kind) {
  return ImpostorAddInstance(geometry, animation, position, forward, up, views, kind);
}

void ImpostorUnregister(uint32_t index) {
  if (index) ImpostorRemoveInstance(index);
}

// Within the same octant the group and its pictures still apply, so only the position changes.
// Otherwise the instance moves to another group but keeps its billboard, whose size depends only
// on the animation definition.
void ImpostorMove(uint32_t index, const float* position, const float* forward, const float* up) {
  if (!index) return;
  ImpostorInstance& inst = Inst(index);
  std::memcpy(inst.position, position, sizeof inst.position);
  float flat[2];
  Horizontal(forward, flat);
  const ImpostorGroup& group = GroupOf(inst);
  if (ImpostorViewOctant(flat[0], flat[1]) == group.octant) return;
  // Copied before the release, which clears these fields if this was the last member, and the join
  // may reuse the same record.
  ModelGeometryDef* g = group.geometry;
  ModelAnimationDef* a = group.animation;
  const uint32_t kind = group.kind, views = group.viewCount;
  ImpostorReleaseGroup(inst.group);
  ImpostorJoinGroup(index, g, a, position, flat, views, kind);
  ImpostorSetTilt(index, up, flat);
}

// Returns true when the billboard is ready to draw. tookPart can be true with a false result: the
// request was counted, but no sheet had room.
bool ImpostorDecide(uint32_t index, const ModelView& view, float limitSq, int64_t clock, uint32_t drawFlags,
                    bool* tookPart) {
  ImpostorInstance& inst = Inst(index);
  *tookPart = false;
  const float v[3] = {inst.position[0] - view.position[0], inst.position[1] - view.position[1],
                      inst.position[2] - view.position[2]};
  const float distSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  float flat[2];
  Horizontal(v, flat);
  const uint32_t col = ImpostorViewOctant(flat[0], flat[1]);
  bool fits = false, rendered = false;
  ImpostorCanFit(index, col, &fits, &rendered);
  const bool beyond = distSq >= limitSq;
  const bool wanted = beyond && (fits || rendered);
  // A negative fade means no decision has been made yet. The instance then starts fully faded one
  // way or the other, so a model first seen far away does not blend in.
  if (inst.fade < 0) {
    inst.lastClock = clock;
    inst.fade = wanted ? kFadeUnits : 0;
  }
  if (!(drawFlags & MODEL_DRAW_NO_LOD)) {
    const int64_t step = clock - inst.lastClock;
    // Fades by the elapsed clock and stops at the ends: 140000 plus a step of 20000 is held at
    // 150000.
    const int64_t fade = std::clamp<int64_t>(wanted ? inst.fade + step : inst.fade - step, 0, kFadeUnits);
    inst.fade = int32_t(fade);
    inst.lastClock = clock;
  }
  if ((drawFlags & MODEL_DRAW_BILLBOARD_ONLY) && !beyond) return false;
  ImpostorGroup& group = GroupOf(inst);
  ImpostorView& pic = group.views[col];
  if (!(drawFlags & MODEL_DRAW_NO_LOD) && (beyond || inst.fade != 0)) {
    // The first request at a new clock value restarts the counts, so they cover that value alone.
    if (pic.requestClock != clock) {
      pic.requests = 0;
      pic.largestFade = 0;
      pic.requestClock = clock;
    }
    ++pic.requests;
    pic.largestFade = std::max(pic.largestFade, inst.fade);
  }
  *tookPart = true;
  // Comes after the counting, so that a picture without room can still win space in
  // ImpostorRebalance.
  if (!pic.rendered && !fits) return false;
  if (!inst.billboard) ImpostorBuildBillboard(index);
  if (!pic.rendered && ImpostorAllocView(group.index, col)) ImpostorRenderView(group.index, col);
  EDASSERT(pic.rendered && pic.material);
  // The texture transform belongs to the picture's rectangle, so it changes together with the
  // material. For a rectangle from 0 to 0.25 the inset gives a start of 0.006 and a width of
  // 0.238.
  if (pic.material != inst.shown) {
    GrModelSetPartMaterial(inst.billboard, 0, pic.material);
    inst.shown = pic.material;
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    const float x0 = pic.rect[0] + kInset, y0 = pic.rect[1] + kInset;
    const float x1 = pic.rect[2] - kInset, y1 = pic.rect[3] - kInset;
    GrTransTranslate(GR_STACK_TEXCOORD, Vec3{x0, 1.0f - y0, 0.0f});
    GrTransScale(GR_STACK_TEXCOORD, Vec3{x1 - x0, -(y1 - y0), 1.0f});
    GrModelSetTexTransform(inst.billboard, 0);
    GrTransPop(GR_STACK_TEXCOORD, 1);
  }
  return true;
}

int32_t ImpostorGetFade(uint32_t index) { return Inst(index).fade; }
HGrModel ImpostorGetBillboard(uint32_t index) { return Inst(index).billboard; }

// Overwrites the top of the object stack without a push, so a caller that needs its old transform
// must save it.
void ImpostorPlaceBillboard(uint32_t index, const ModelView& view, const float direction[2], float scale) {
  ImpostorInstance& inst = Inst(index);
  GrTransIdentity(GR_STACK_OBJECT);
  float rows[3][4];
  std::memcpy(rows, view.facing, sizeof rows);
  for (uint32_t k = 0; k < 3; ++k) rows[k][3] = inst.position[k];
  GrTransMultiply(GR_STACK_OBJECT, rows[0], rows[1], rows[2]);
  Vec4 first{inst.tilt[0][0], inst.tilt[0][1], inst.tilt[0][2], inst.tilt[0][3]};
  if (direction[1] > 0) first.y = -first.y;
  const Vec4 second{inst.tilt[1][0], inst.tilt[1][1], inst.tilt[1][2], inst.tilt[1][3]};
  float tilt[3][4];
  // The squared y component is the blend weight between the two tilts: direction (0.6, 0.8) gives
  // 0.64.
  QuatBlendToMatrix(second, first, direction[1] * direction[1], tilt);
  GrTransMultiply(GR_STACK_OBJECT, tilt[0], tilt[1], tilt[2]);
  if (scale != 1.0f) GrTransScaleUniform(GR_STACK_OBJECT, scale);
  if (!inst.billboard) ImpostorBuildBillboard(index);
  GrModelSetTransform(inst.billboard, 0);
}

// Splits the requested opacity by the fade: 200 at a fade of 75000 gives 100 to each. The result
// is true only at full fade, when the model's own share is 0. ImpostorDecide must have run first
// to replace a negative fade.
bool ImpostorSplitOpacity(uint32_t index, uint32_t* modelOpacity, uint32_t requested) {
  ImpostorInstance& inst = Inst(index);
  const uint32_t a = uint32_t(int64_t(requested) * inst.fade / kFadeUnits);
  *modelOpacity = requested - a;
  // The colour is touched only when the share changes, and the share is recorded only when a
  // billboard took it.
  if (int32_t(a) != inst.share && inst.billboard) {
    GrModelSetPartColor(inst.billboard, 0, a << 24 | 0xFFFFFFu);
    inst.share = int32_t(a);
  }
  return inst.fade > kFadeUnits - 1;
}

void ImpostorUpkeep(int64_t clock) {
  ImpostorManager& m = g_mgr;
  // Resets are handled before the periodic work, so a rebalance does not run on a set of sheets
  // that is about to be released or redrawn. Several resets between two calls cause one redraw.
  if (GrDeviceExists()) {
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    if (resets != m.lastResetCount) {
      m.lastResetCount = resets;
      ImpostorOnDeviceReset();
    }
  }
  if (clock > m.lastPeriodic + kPeriodUnits) {
    m.lastPeriodic = clock;
    ImpostorPeriodic(clock);
  }
}
