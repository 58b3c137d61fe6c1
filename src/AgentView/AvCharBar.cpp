// The health bar over a character: a camera-facing strip of four quads (left
// cap, filled part, empty part, right cap) on a shared translucent material,
// and, for the target, a bobbing marker cloned from a shared model.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvInternal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kAvBarTextureFile = 95099;
constexpr uint32_t kAvBarMarkerTextureFile = 104587;
constexpr uint32_t kAvBarVertexFormat = GR_FVF_POSITION | GR_FVF_TEX0 | (GR_FVF_TEX0 << 1);  // 769
constexpr uint32_t kAvBarTextureFlags = 64;
constexpr uint32_t kAvBarCombine = 7;                     // blend by the texture's alpha
constexpr uint32_t kAvBarMaterialFlags = 0x40 | 0x80;     // no depth writes, no culling
constexpr uint32_t kAvBarLayer = 2;
// The bar's texture modulated by the model's colour: the character's name colour.
constexpr uint32_t kAvBarTint = GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_COLOR_FACTOR;
constexpr float kAvBarMarkerSize = 8;

// Every bar's model is created with this one material, and its marker is cloned from this one
// model, so both must exist before AvCharBar::Create runs.
struct AvBarShared {
  HGrMaterial material = nullptr;
  HGrModel marker = nullptr;
};
AvBarShared s_avBar;

HGrTexture AvBarTexture(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, kAvBarTextureFlags);
}

}  // namespace

void AvCharBarStartup() {
  EDASSERTMSG(!s_avBar.material, "AvCharBarStartup: the bar's resources exist");
  HGrTexture texture = AvBarTexture(kAvBarTextureFile);
  s_avBar.material =
      GrMaterialCreate(1, &texture, &kAvBarCombine, &kAvBarTint, nullptr, nullptr, kAvBarMaterialFlags, 0);
  HandleClose(texture);

  // The marker: an 8 x 8 quad standing in the vertical plane, two texture layers.
  HGrTexture markerTextures[2] = {AvBarTexture(kAvBarMarkerTextureFile), nullptr};
  // Each texture layer gets a handle of its own, and both are closed once the material has been
  // made.
  markerTextures[1] = HandleDuplicate(markerTextures[0]);
  const uint32_t codes[2] = {kAvBarCombine, kAvBarCombine};
  const int32_t sets[2] = {0, 1};
  HGrMaterial markerMaterial =
      GrMaterialCreate(2, markerTextures, codes, nullptr, sets, nullptr, kAvBarMaterialFlags, 0);
  HandleClose(markerTextures[0]);
  HandleClose(markerTextures[1]);
  const float h = kAvBarMarkerSize / 2;
  // The quad spans -4 to 4 in y and z. Texture row 0 lies at positive z, because
  // AvCharBarTransform negates z and smaller world z is higher.
  AvCharBarVertex quad[4] = {{0, -h, -h, 0, 1, 0, 1}, {0, h, -h, 1, 1, 1, 1}, {0, h, h, 1, 0, 1, 0},
                             {0, -h, h, 0, 0, 0, 0}};
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  HGrGeoset geoset = GrGeosetCreate(4, kAvBarVertexFormat, quad, 6, indices, 0);
  const HandleRec* geometry = geoset;
  s_avBar.marker = GrModelCreate(1, &geometry, &markerMaterial, nullptr, nullptr);
  HandleClose(geoset);
  HandleClose(markerMaterial);
  GrModelSetLayer(s_avBar.marker, kAvBarLayer);
}

void AvCharBarShutdown() {
  EDASSERTMSG(s_avBar.material && s_avBar.marker, "AvCharBarShutdown: the bar's resources are missing");
  HandleClose(s_avBar.material);
  HandleClose(s_avBar.marker);
  // Clearing the handles lets AvCharBarStartup pass its assertion again.
  s_avBar = AvBarShared{};
}

bool AvCharBarResourcesExist() { return s_avBar.material != nullptr; }

// Gives the five edges of the four quads as shares of the width, in rising order. A cap is 1/63
// wide, but below 2/63 the left cap takes half the fraction and the filled part shrinks to
// nothing. So 0.5 gives 0, 0.016, 0.484, 0.984, 1, while 0.02 gives 0, 0.01, 0.01, 0.99, 1.
void AvCharBarSplits(float f, float splits[5]) {
  f = std::clamp(f, 0.0f, 1.0f);
  const float m = f >= 2.0f / 63 ? 1.0f / 63 : f / 2;
  splits[0] = 0;
  splits[1] = m;
  splits[2] = f - m;
  splits[3] = 1 - m;
  splits[4] = 1;
}

// Writes four separate vertices per quad, 16 in all. Neighbouring quads share an edge position but
// may sample different texture rows, so they cannot share vertices.
void AvCharBarVertices(float fraction, uint32_t style, AvCharBarVertex out[AV_BAR_VERTICES]) {
  float splits[5];
  AvCharBarSplits(fraction, splits);
  // The empty part, and the right cap of a bar that is not full, take the
  // style's empty row: otherwise every fraction would look the same.
  const bool full = fraction >= 1;
  for (uint32_t q = 0; q < 4; ++q) {
    const uint32_t row = q == 2 || (q == 3 && !full) ? style + AV_BAR_EMPTY_ROW : style;
    // Rows are 32 texels apart in a height of 128, and 28 texels are sampled starting 2 in. Row 1
    // runs from 34/128 to 62/128, which keeps filtering away from the neighbouring rows.
    const float v0 = float(row * 32 + 2) / 128, v1 = v0 + 7.0f / 32;
    for (uint32_t k = 0; k < 4; ++k) {
      // Corners 1 and 2 are the quad's right edge, corners 2 and 3 its top.
      const float t = splits[q + (k == 1 || k == 2)];
      const bool topRow = k >= 2;
      AvCharBarVertex& v = out[q * 4 + k];
      v.x = 0;
      v.y = (t - 0.5f) * AV_BAR_WIDTH;
      v.z = topRow ? AV_BAR_HEIGHT : 0;
      // u follows the position along the whole bar, from 2/256 to 254/256, so the texture stays in
      // place as the filled edge moves over it.
      v.u0 = v.u1 = (2 + t * 252) / 256;
      v.v0 = v.v1 = topRow ? v0 : v1;
    }
  }
}

// Turns the strip about the vertical axis by the camera direction's x and y. These are used as
// given, so their length also scales the width.
void AvCharBarTransform(const Vec3& at, const Vec3& cameraDirection, float scale, float rows[3][4]) {
  const float dx = cameraDirection.x, dy = cameraDirection.y;
  const float r[3][4] = {{-dx, dy, 0, at.x}, {-dy, -dx, 0, at.y}, {0, 0, -1, at.z - AV_BAR_RAISE}};
  // The scale leaves the translation column alone, so a large bar grows about its anchor point and
  // is not moved away from it.
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 4; ++j) rows[i][j] = j < 3 ? r[i][j] * scale : r[i][j];
}

bool AvCharBarShown(uint32_t charFlags, uint32_t instanceType, float cameraDistance, uint32_t viewFlags,
                    float fraction, bool visible) {
  if (charFlags & (AV_CHAR_DEAD | AV_CHAR_OWN)) return false;
  if (instanceType == 0) return false;
  // Written as a negated range, so a distance that is not a number hides the bar.
  if (!(cameraDistance >= AV_BAR_NEAREST && cameraDistance <= AV_BAR_FARTHEST)) return false;
  // A full bar shows just for a hovered or targeted character; a damaged one needs no such flag.
  if (!(viewFlags & (AV_FLAG_HOVERED | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET)) && !(fraction < 1)) return false;
  return visible;
}

// The handles are null if Create never ran.
AvCharBar::~AvCharBar() {
  if (model) HandleClose(model);
  if (geometry) HandleClose(geometry);
  if (marker) HandleClose(marker);
}

// Must run before Draw, which uses the models without checking them. The first Fill comes last
// because it writes to the geometry made here.
void AvCharBar::Create() {
  EDASSERTMSG(s_avBar.material, "AvCharBar: the bar's resources are missing");
  geometry = GrDynasetCreate(kAvBarVertexFormat, 0);
  // Four quads of two triangles need 24 indices. They are written once, since a new fraction
  // changes just the vertices; quad 1 gets 4, 5, 6, 4, 6, 7.
  uint16_t* ix = GrDynasetLockIndices(geometry, 24);
  for (uint16_t q = 0; q < 4; ++q) {
    const uint16_t b = uint16_t(q * 4);
    const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
    std::copy(quad, quad + 6, ix + q * 6);
  }
  GrDynasetUnlockIndices(geometry);
  const HandleRec* g = geometry;
  model = GrModelCreate(1, &g, &s_avBar.material, nullptr, nullptr);
  GrModelSetLayer(model, kAvBarLayer);
  marker = GrModelCreateClone(s_avBar.marker);
  GrModelSetLayer(marker, kAvBarLayer);
  Fill(1);
}

void AvCharBar::Fill(float f) {
  auto* v = static_cast<AvCharBarVertex*>(GrDynasetLockVertices(geometry, AV_BAR_VERTICES));
  AvCharBarVertices(f, style, v);
  // The bounds cover the full width at any fraction, because the empty part fills the rest of the
  // strip.
  GrDynasetUnlockVertices(geometry, {0, -AV_BAR_WIDTH / 2, 0}, {0, AV_BAR_WIDTH / 2, AV_BAR_HEIGHT});
  filled = f;
}

// `fraction` is the latest value and `filled` the one last drawn. Comparing with `filled` lets
// small steps add up: from 0.500, a step to 0.497 is skipped, but 0.494 is redrawn. Before Create
// the value is dropped.
void AvCharBar::SetFraction(float f) {
  if (!geometry) return;
  fraction = f;
  // Small changes are not worth new vertices, but an empty bar shows at once.
  if (std::fabs(f - filled) >= 0.005f || (f <= 0 && filled > 0)) Fill(f);
}

// A style set before Create is kept and used by its first Fill.
void AvCharBar::SetStyle(uint32_t s) {
  if (style == s) return;
  style = s;
  if (geometry) Fill(fraction);
}

void AvCharBar::SetColour(uint32_t argb) {
  if (model) GrModelSetPartColor(model, 0, argb);
}

void AvCharBar::Draw(const Vec3& at, const Vec3& cameraDirection, bool large, bool targeted, float bob,
                     ModelDrawList* models) {
  float rows[3][4];
  AvCharBarTransform(at, cameraDirection, large ? AV_BAR_LARGE : 1, rows);
  // The object stack is used just to hand the matrix to the model; the pop leaves it as it was for
  // the caller.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransMultiply(GR_STACK_OBJECT, rows[0], rows[1], rows[2]);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetCamera(model);
  models->Add(model);
  if (!targeted) return;
  const Vec3 markerAt{at.x, at.y, at.z - AV_BAR_MARKER_RAISE + AV_BAR_BOB_HEIGHT * std::sin(bob)};
  AvCharBarTransform(markerAt, cameraDirection, AV_BAR_MARKER_SCALE, rows);
  // AvCharBarTransform has subtracted AV_BAR_RAISE from the height. The marker's raise and bob are
  // already in markerAt.z, so that value is put back.
  rows[2][3] = markerAt.z;  // the marker's own height, not the bar's
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransMultiply(GR_STACK_OBJECT, rows[0], rows[1], rows[2]);
  GrModelSetTransform(marker, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetCamera(marker);
  models->Add(marker);
}
