// The card row: cards on an arc, their springs, picking, keys, labels and
// drawing with the control's own camera.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kCardPi = std::numbers::pi_v<float>;
constexpr float kCardFaceShrink = 0.875f;
constexpr float kCardFovFactor = 0.38366357f;  // tan(37.5 degrees) / 2: 75 degrees at width 2
// This is minus 1 / tan(37.5 degrees), so its size times kCardFovFactor is 0.5. A field of view
// worked out for an arc width W therefore spans W units on the plane z = 0, which is what lets
// UiCardSelectBuildArc reason in card units.
constexpr float kCardEyeZ = -1.3032253f;
constexpr float kCardFar = 100;
// The eye looks from negative z, so smaller z is nearer. From front to back: border -0.015, rim of
// the slab -0.01436, face -0.005, recessed panel 0.00094. Moving one of these past its neighbour
// hides the face or buries the border.
constexpr float kCardFaceZ = -0.005f;
// How far the body's corner slots sit inside the face's corners. The mesh's rim ends at 0.185 from
// its middle, so it lands 0.185 - 0.18036 = 0.00464 outside the face edge, while the panel at
// 0.165 ends 0.01536 inside it.
constexpr float kCardCornerInset = 0.18036f;
constexpr float kCardBorderWidth = 0.0234375f;
constexpr float kCardBorderZ = -0.015f;
constexpr float kCardBorderSpeed = 0.5f;  // texture widths per second
constexpr float kCardLabelDrop = 0.46875f;
constexpr float kCardFlipStagger = 0.5f;   // seconds over which the cards start
constexpr float kCardScrollEdge = 0.75f;
constexpr uint32_t kCardLabelColour = 0xFFFFFFFF;
constexpr uint32_t kCardLabelDisabledColour = 0xFFA0A0A0;
constexpr uint32_t kCardMeshFormat = GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_NORMAL | GR_FVF_TEX0;  // 0x107
constexpr uint32_t kCardBuildFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0;                  // 0x105
constexpr uint32_t kCardMaterialFlags = 384;
constexpr uint32_t kCardTextureLoadFlags = 32;
constexpr uint32_t kCardHighlightSize = 32;
constexpr uint32_t kCardKeyPrevA = 28, kCardKeyPrevB = 29, kCardKeyNextA = 30, kCardKeyNextB = 31;

// Module-wide: the body model every card clones, made with the first card of
// any control and closed with the last.
struct UiCardShared {
  // Counts the living cards of all controls together; UiCardCountUp and UiCardCountDown keep it,
  // and body is set while it is above zero.
  uint32_t cards = 0;
  HGrModel body = nullptr;
  // The mesh and its indices are filled once and stay after the last card, when only body is
  // released.
  Array<UiCardVertex> mesh{64};
  Array<uint16_t> indices{64};
  // The attached controls. UiCardSelectOf searches this list, which is how a method finds out
  // after a notification whether its own object still exists.
  Array<UiCardSelect*> live{8};
};
UiCardShared& UiCardState() {
  static UiCardShared s;
  return s;
}

// ---- The body mesh ----------------------------------------------------------------------
// A bevelled slab: a recessed front panel behind the face, a sloped inner
// edge up to a flat front rim, an outer side sloping back to a flat back.
// Every vertex follows the corner slot of its quadrant, so that cards of any
// size stretch the same mesh.
uint32_t UiCardCornerOf(float x, float y) { return (x < 0 ? 0u : 1u) + (y < 0 ? 2u : 0u); }

void UiCardAddVertex(const Vec3& p, const Vec3& n) {
  UiCardVertex v = {p.x, p.y, p.z, UiCardCornerOf(p.x, p.y), n.x, n.y, n.z, 0.5f + p.x * 2.3f, 0.5f - p.y * 2.3f};
  UiCardState().mesh.Add(v);
}

// Takes the normal of the triangle a, b, c and turns it to the side of `hint`. The order of the
// indices is not changed with it, so the hint steers lighting and not winding.
Vec3 UiCardNormal(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& hint) {
  Vec3 n = Vec3Cross(Vec3Diff(b, a), Vec3Diff(c, a));
  if (Vec3Dot(n, hint) < 0) n = Vec3Scaled(n, -1);
  return Vec3Normalize(n);
}

// The corners must go round the quad in order, since the two triangles are 0 1 2 and 0 2 3. Each
// quad gets its own four vertices, so neighbouring faces share no normals and the bevel's edges
// stay sharp.
void UiCardAddQuad(const Vec3 (&q)[4], const Vec3& hint) {
  UiCardShared& s = UiCardState();
  const uint16_t base = uint16_t(s.mesh.Count());
  const Vec3 n = UiCardNormal(q[0], q[1], q[2], hint);
  for (const Vec3& p : q) UiCardAddVertex(p, n);
  const uint16_t ix[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                          uint16_t(base + 3)};
  s.indices.Append(ix, 6);
}

// The four sides between two rectangular rings; `inward` turns the normals
// towards the middle (the recess).
void UiCardAddBand(float hx0, float hy0, float z0, float hx1, float hy1, float z1, float zHint, bool inward) {
  const float sx[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // corners in order round the ring
  for (uint32_t side = 0; side < 4; ++side) {
    const float* a = sx[side];
    const float* b = sx[(side + 1) % 4];
    const Vec3 q[4] = {{a[0] * hx0, a[1] * hy0, z0}, {b[0] * hx0, b[1] * hy0, z0}, {b[0] * hx1, b[1] * hy1, z1},
                       {a[0] * hx1, a[1] * hy1, z1}};
    // The middle of the two corner signs points out of this side: (-1, 1) and (1, 1) give (0, 1)
    // for the top one. With zHint added it tells UiCardNormal which way the side must face.
    Vec3 out = {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, 0};
    if (inward) out = Vec3Scaled(out, -1);
    UiCardAddQuad(q, Vec3Sum(out, {0, 0, zHint}));
  }
}

void UiCardSelectInitTable() {
  UiCardShared& s = UiCardState();
  // The mesh doubles as the flag that it has been built, so later calls add nothing twice.
  if (s.mesh.Count()) return;
  const float panel = 0.165f, rimIn = 0.175f, rimOut = 0.185f, back = 0.19f;
  const float panelZ = 0.00094f, rimZ = -0.01436f, backZ = 0.015f;
  const Vec3 front[4] = {{-panel, panel, panelZ}, {panel, panel, panelZ}, {panel, -panel, panelZ},
                         {-panel, -panel, panelZ}};
  UiCardAddQuad(front, {0, 0, -1});
  // The three bands join ring to ring from the panel up to the rim, across it and back to the
  // rear, each starting where the last one ended. With both end quads that makes 14 quads, 56
  // vertices, before the rows below.
  UiCardAddBand(panel, panel, panelZ, rimIn, rimIn, rimZ, -1, true);
  UiCardAddBand(rimIn, rimIn, rimZ, rimOut, rimOut, rimZ, -1, false);
  UiCardAddBand(rimOut, rimOut, rimZ, back, back, backZ, 0, false);
  const Vec3 rear[4] = {{-back, back, backZ}, {back, back, backZ}, {back, -back, backZ}, {-back, -back, backZ}};
  UiCardAddQuad(rear, {0, 0, 1});
  // The four rows the card's artwork was made against, kept exactly: a sliver
  // along the top of the rim.
  const uint16_t base = uint16_t(s.mesh.Count());
  const UiCardVertex rows[4] = {
      {0.18690f, 0.19104f, 0.00094f, 1, 0.42781f, 0.0f, 0.90387f, 0.86029f, 0.89017f},
      {-0.18675f, 0.19118f, 0.00094f, 0, -0.44636f, 0.0f, 0.89485f, 0.12480f, 0.88329f},
      {0.18083f, 0.19406f, -0.01436f, 1, 0.13847f, -0.94934f, 0.28211f, 0.86641f, 0.91711f},
      {0.18690f, 0.19104f, -0.01436f, 1, 0.0f, 1.0f, 0.0f, 0.88352f, 0.91215f},
  };
  s.mesh.Append(rows, 4);
  const uint16_t ix[6] = {base, uint16_t(base + 2), uint16_t(base + 3), uint16_t(base + 1), base,
                          uint16_t(base + 2)};
  s.indices.Append(ix, 6);
}

// The highlight: a round glow, brightest in the middle.
HGrTexture UiCardHighlightTexture() {
  uint32_t texels[kCardHighlightSize * kCardHighlightSize];
  for (uint32_t i = 0; i < kCardHighlightSize; ++i)
    for (uint32_t j = 0; j < kCardHighlightSize; ++j) {
      // Equal red, green and blue under full alpha; the fall-off itself lives in
      // UiCardSelectHighlightGrey.
      const uint32_t g = UiCardSelectHighlightGrey(i, j);
      texels[i * kCardHighlightSize + j] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  void* levels[1] = {texels};
  return GrTextureCreate(levels, PIXEL_ARGB8888, {kCardHighlightSize, kCardHighlightSize}, 1, GR_TEX_NO_LOD);
}

HGrTexture UiCardLoadTexture(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, kCardTextureLoadFlags);
}

void UiCardBuildBody() {
  UiCardShared& s = UiCardState();
  UiCardSelectInitTable();
  HGrTexture textures[2] = {UiCardLoadTexture(UI_ART_CARD_BODY), UiCardHighlightTexture()};
  const uint32_t codes[2] = {0, 3}, stageFlags[2] = {100, 3584};
  const int32_t coordSets[2] = {0, -3}, transforms[2] = {-1, 0};
  HGrMaterial material =
      GrMaterialCreate(2, textures, codes, stageFlags, coordSets, transforms, kCardMaterialFlags, 1);
  // One transform slot per corner, in the order UiCardCornerOf numbers them: 0 top left, 1 top
  // right, 2 bottom left, 3 bottom right. StoreTransforms fills the slots in the same order.
  const uint32_t counts[4] = {1, 1, 1, 1}, slots[4] = {0, 1, 2, 3};
  HGrGeoset geoset = GrGeosetCreateEx(s.mesh.Count(), kCardMeshFormat, s.mesh.Data(), s.indices.Count(),
                                      s.indices.Data(), 4, counts, 4, slots, 0);
  const HandleRec* geometry = geoset;
  s.body = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // The handles made here are closed once the model is built; s.body is the one kept, until
  // UiCardCountDown releases it.
  HandleClose(geoset);
  HandleClose(material);
  HandleCloseSafe(textures[0]);
  HandleCloseSafe(textures[1]);
}

void UiCardCountUp() {
  UiCardShared& s = UiCardState();
  // The first card builds the body, so AddCard has to count before it clones.
  if (s.cards++ == 0) UiCardBuildBody();
}
void UiCardCountDown() {
  UiCardShared& s = UiCardState();
  EDASSERTMSG(s.cards > 0, "UiCardSelect: a card destroyed with none alive");
  // Counting down from zero would wrap the unsigned count and keep the body from being built
  // again.
  if (s.cards == 0) return;
  if (--s.cards == 0) HandleReleaseIfSet(&s.body);
}

// The face: a quad over the face rectangle showing the record's texture rectangle.
HGrModel UiCardFaceModel(const float r[4], const float tex[4], HGrMaterial material) {
  const Vec3 n = {0, 0, -1};
  GrBuildVertexRec v[4];
  GrBuildVertex(&v[0], {r[0], r[1], kCardFaceZ}, n, tex[0], tex[3]);
  GrBuildVertex(&v[1], {r[0], r[3], kCardFaceZ}, n, tex[0], tex[1]);
  GrBuildVertex(&v[2], {r[2], r[1], kCardFaceZ}, n, tex[2], tex[3]);
  GrBuildVertex(&v[3], {r[2], r[3], kCardFaceZ}, n, tex[2], tex[1]);
  const uint16_t ix[6] = {0, 1, 2, 2, 1, 3};
  return GrBuildModel(4, v, 6, ix, material);
}

// One band of the border: ten vertices round the rectangle between the
// rectangle grown by `inner` and by `outer`.
HGrGeoset UiCardBorderStrip(const float r[4], float inner, float outer, float vInner, float vOuter) {
  // The first corner comes back as the fifth, because u has grown on the way round and the closing
  // side needs its own end value there.
  const float cx[5] = {-1, 1, 1, -1, -1}, cy[5] = {1, 1, -1, -1, 1};
  const float hx = (r[2] - r[0]) * 0.5f, hy = (r[3] - r[1]) * 0.5f;
  const float mx = (r[2] + r[0]) * 0.5f, my = (r[3] + r[1]) * 0.5f;
  GrBuildVertexRec v[10];
  float u = 0;
  for (uint32_t k = 0; k < 5; ++k) {
    // Odd steps run along the width, even ones along the height. The texture repeats every 4 *
    // 0.0234375 = 0.09375 units, so a side 0.75 long adds 8 to u. The sides of the plain rectangle
    // are measured, not the grown ones, so both bands get the same u at a corner.
    if (k) u += (k % 2 ? 2 * hx : 2 * hy) / (4 * kCardBorderWidth);
    GrBuildVertex(&v[2 * k], {mx + cx[k] * (hx + inner), my + cy[k] * (hy + inner), kCardBorderZ}, {0, 0, -1}, u,
                  vInner);
    GrBuildVertex(&v[2 * k + 1], {mx + cx[k] * (hx + outer), my + cy[k] * (hy + outer), kCardBorderZ}, {0, 0, -1},
                  u, vOuter);
  }
  uint16_t ix[24];
  for (uint16_t k = 0; k < 4; ++k) {
    const uint16_t a = uint16_t(2 * k);
    const uint16_t q[6] = {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3)};
    for (uint32_t j = 0; j < 6; ++j) ix[6 * k + j] = q[j];
  }
  return GrGeosetCreate(10, kCardBuildFormat, v, 24, ix, 0);
}

// Two bands round the card: a still glow outside and, inside the edge, a band
// whose texture runs along it.
HGrModel UiCardBorderModel(const float r[4]) {
  HGrTexture texture = UiCardLoadTexture(UI_ART_CARD_BORDER);
  // Only the second material reads the texture transform, so the offset StoreTransforms sets moves
  // the inner band and leaves the outer one still.
  const uint32_t code = 3, still = 768, moving = 768 | GR_STAGE_USE_TRANSFORM;
  HGrMaterial materials[2] = {
      GrMaterialCreate(1, &texture, &code, &still, nullptr, nullptr, kCardMaterialFlags, 15),
      GrMaterialCreate(1, &texture, &code, &moving, nullptr, nullptr, kCardMaterialFlags, 15)};
  // Both bands meet at the card's edge with v = 0.5: the outer one takes the texture's half from
  // 0.5 to 1, the inner one the half from 0 to 0.5.
  HGrGeoset strips[2] = {UiCardBorderStrip(r, 0, kCardBorderWidth, 0.5f, 1.0f),
                         UiCardBorderStrip(r, -kCardBorderWidth, 0, 0.0f, 0.5f)};
  const HandleRec* geometry[2] = {strips[0], strips[1]};
  HGrModel model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
  for (uint32_t i = 0; i < 2; ++i) {
    HandleClose(strips[i]);
    HandleClose(materials[i]);
  }
  HandleCloseSafe(texture);
  return model;
}

// The card owns its glyph models, so they are closed before the array forgets them.
void UiCardCloseGlyphs(UiCard* card) {
  for (HGrModel m : card->glyphs) HandleCloseSafe(m);
  card->glyphs.SetCount(0);
}

// Undoes AddCard: the card's own models first, then the destructor by hand because the object was
// built in memory from MemAlloc, and the count last, since that may release the shared body.
void UiCardDestroy(UiCard* card) {
  UiCardCloseGlyphs(card);
  HandleReleaseIfSet(&card->body);
  HandleReleaseIfSet(&card->face);
  HandleReleaseIfSet(&card->border);
  card->~UiCard();
  MemFree(card);
  UiCardCountDown();
}

void UiCardPlaySound(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  UiPlaySound(name, 0);
}

}  // namespace

// Sounds go through this table at the moment they are played, so a replaced entry takes effect
// with the next sound.
UiCardSelectCalls g_uiCardSelectCalls = {UiCardPlaySound};

// ---- Geometry --------------------------------------------------------------------------

void UiCardSelectBuildArc(const UiCardSelectCreate& c, float w, float h, Array<Vec3>* points, float* width,
                          float* fov) {
  // At least two slots are needed because n below is slotCount - 1 and the arc must have a point.
  EDASSERTMSG(c.slotCount >= 2, "UiCardSelect: fewer than two slots");
  const float a = h > 0 ? w / h : 1;
  const float ab = a * c.cardHeight * 1.2f;
  // The arc is at least 2 wide and widens when cards would not fit the height: a 1600 x 800 frame
  // with cards 1 high gives 2 * 1 * 1.2 = 2.4, with cards 0.5 high 1.2, so 2 is used.
  const float W = ab >= 2 ? ab : 2;
  *width = W;
  *fov = 2 * std::atan(kCardFovFactor * W);
  const uint32_t n = c.slotCount - 1;
  if (points->Count() < n)
    points->GrowToCount(n);
  else
    points->SetCount(n);
  // The ends lie half a card beyond the width W, so a card at either end of the arc has its middle
  // outside the edge. With cardWidth 0.4 and W = 2, r is 1.2 and x runs from -1.2 to 1.2.
  const float r = (c.cardWidth + W) * 0.5f;
  for (uint32_t k = 0; k < n; ++k) {
    // One point alone stands in the middle of the arc (k / (n - 1) is 0 / 0).
    const float theta = n > 1 ? float(k) / float(n - 1) * kCardPi : kCardPi * 0.5f;
    (*points)[k] = {-(r * std::cos(theta)), 0, r * (c.middleDepth - c.endDepth) * std::sin(theta) + c.endDepth};
  }
}

// A Catmull-Rom curve through the points, with its derivative as the tangent. For m = 5 and t =
// 0.3, s is 1.2: the curve runs from point 1 to point 2 with f = 0.2, and points 0 and 3 shape it.
void UiCardSelectEvalArc(const Vec3* pts, uint32_t m, float t, Vec3* position, Vec3* tangent) {
  EDASSERTMSG(t >= 0 && t <= 1, "UiCardSelect: arc parameter outside 0..1");
  EDASSERTMSG(m >= 1, "UiCardSelect: an arc without points");
  const float s = t * float(m - 1);
  const uint32_t i = uint32_t(std::floor(s)), j = uint32_t(std::ceil(s));
  EDASSERTMSG(i < m, "UiCardSelect: arc index beyond the points");
  EDASSERTMSG(j < m, "UiCardSelect: arc index beyond the points");
  const float f = s - float(i);
  // Past either end the end point is used again. At t = 0 the first three control points coincide
  // and the tangent is zero, a case UiCardSelectCardMatrix answers with the x axis.
  const Vec3& p0 = pts[i > 0 ? i - 1 : 0];
  const Vec3& p1 = pts[i];
  const Vec3& p2 = pts[j];
  const Vec3& p3 = pts[j + 1 < m ? j + 1 : j];
  const float f2 = f * f, f3 = f2 * f;
  auto axis = [&](float Vec3::*c, float* pos, float* tan) {
    const float a0 = p0.*c, a1 = p1.*c, a2 = p2.*c, a3 = p3.*c;
    const float b = a2 - a0, cc = 2 * a0 - 5 * a1 + 4 * a2 - a3, d = 3 * a1 - a0 - 3 * a2 + a3;
    *pos = 0.5f * (2 * a1 + b * f + cc * f2 + d * f3);
    *tan = 0.5f * (b + 2 * cc * f + 3 * d * f2);
  };
  axis(&Vec3::x, &position->x, &tangent->x);
  axis(&Vec3::y, &position->y, &tangent->y);
  axis(&Vec3::z, &position->z, &tangent->z);
}

// The grey falls with the square of the distance from the middle: texel (16, 16) gives 200, (16,
// 24) lies half way out and gives 0.5 * 0.5 * 200 = 50, and beyond the circle it is 0.
uint32_t UiCardSelectHighlightGrey(uint32_t row, uint32_t column) {
  const float dx = (float(column) / float(kCardHighlightSize) - 0.5f) * 2;
  const float dy = (float(row) / float(kCardHighlightSize) - 0.5f) * 2;
  const float d = 1 - std::sqrt(dx * dx + dy * dy);
  const float b = d > 0 ? d : 0;
  return uint32_t(std::floor(b * b * 200));
}

// Builds the card's axes from the arc: x along the tangent, z level and square to it, y from their
// cross product. A tangent of (1, 0, 0) gives the identity, a card facing the eye.
void UiCardSelectCardMatrix(const Vec3& position, const Vec3& tangentIn, float flip, GrMatrix* out) {
  Vec3 t = tangentIn;
  float len2 = Vec3Dot(t, t);
  // A tangent this short has no usable direction and would blow up in the division, so the card
  // faces straight ahead.
  if (len2 < 1e-8f) {
    t = {1, 0, 0};
  } else {
    MathFastRsqrt(&len2);
    t = Vec3Scaled(t, len2);
  }
  Vec3 second = {-t.z, 0, t.x};
  float s2 = Vec3Dot(second, second);
  // Stays zero for a tangent that points straight up or down, where no level direction can be had
  // from it.
  if (s2 > 0) {
    MathFastRsqrt(&s2);
    second = Vec3Scaled(second, s2);
  }
  const Vec3 third = Vec3Cross(second, t);
  GrMatrix m;
  const float rows[3][4] = {{t.x, third.x, second.x, position.x},
                            {t.y, third.y, second.y, position.y},
                            {t.z, third.z, second.z, position.z}};
  GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
  // The turn about x composed in place: the products a general rotation and
  // composition would form, less their zero terms, which change no number.
  const float angle = flip * kCardPi * 0.5f - kCardPi * 0.5f;
  // `one` is written out as the sum a general rotation forms for its x term, so that rounding
  // comes out the same.
  const float c = std::cos(angle), sn = std::sin(angle), one = c + (1.0f - c);
  for (int r = 0; r < 3; ++r) {
    const float a = m.m[r][0], b = m.m[r][1], d = m.m[r][2];
    out->m[r][0] = a * one;
    out->m[r][1] = b * c + d * -sn;
    out->m[r][2] = b * sn + d * c;
    out->m[r][3] = m.m[r][3];
  }
  out->flags = m.flags | GR_MAT_ROTATED;
}

uint32_t UiCardSelectLiveCards() { return UiCardState().cards; }
int UiCardSelectRayHitsFace(const GrMatrix& placed, const float faceRect[4], const Vec3& origin,
                            const Vec3& direction) {
  // The ray is taken into the card's own space, where the face is a plain rectangle at kCardFaceZ.
  // The direction is not made unit length again, so k still measures along the ray in the space of
  // the control.
  GrMatrix inverse = placed;
  GrMatrixInvertGeneral(&inverse);
  const Vec3 o = GrMatrixTransformPoint(inverse, origin), d = GrMatrixTransformVector(inverse, direction);
  // The face looks towards -z: a ray reaches its front going towards +z.
  if (!(d.z > 0)) return 0;
  const float k = (kCardFaceZ - o.z) / d.z;  // the distance along the unit ray
  // Written as a negated test so that a k that is not a number is refused too; the reach ends at
  // 1000.
  if (!(k >= 0 && k < kCardFar * 10)) return 0;
  const float x = o.x + k * d.x, y = o.y + k * d.y;
  return x >= faceRect[0] && x <= faceRect[2] && y >= faceRect[1] && y <= faceRect[3];
}

// Null while no card is alive.
HGrModel UiCardSelectBodyModel() { return UiCardState().body; }
// Builds the tables on demand, so the mesh can be read before there is a card.
const Array<UiCardVertex>& UiCardSelectMesh() {
  UiCardSelectInitTable();
  return UiCardState().mesh;
}
const Array<uint16_t>& UiCardSelectMeshIndices() {
  UiCardSelectInitTable();
  return UiCardState().indices;
}

// Compares frame ids of listed controls and does not touch the caller's object, so a method may
// call it when `this` might be gone. Null means the control has detached.
UiCardSelect* UiCardSelectOf(FrId frame) {
  for (UiCardSelect* c : UiCardState().live)
    if (c->frameId == frame) return c;
  return nullptr;
}

// ---- The control ----------------------------------------------------------------------

UiCardSelect::~UiCardSelect() { DestroyCards(); }

uint32_t UiCardSelect::OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The flag goes in before the message travels on, so the next procedure already sees it.
  if (msg->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= UI_CARD_SELECT_CLASS_FLAG;
  return FrCallNextProc(msg, p1, p2);
}

void UiCardSelect::OnAttach(uintptr_t p) {
  const uintptr_t datum = CtlCreationDatum(p);
  EDASSERTMSG(datum, "UiCardSelect: no creation record");
  // The record is copied, and the control reads its own copy from here on.
  if (datum) create = *reinterpret_cast<const UiCardSelectCreate*>(datum);
  EDASSERTMSG(create.slotCount >= 2, "UiCardSelect: fewer than two slots");
  if (create.slotCount < 2) create.slotCount = 2;
  cardRect[0] = -create.cardWidth * 0.5f;
  cardRect[1] = -create.cardHeight * 0.5f;
  cardRect[2] = create.cardWidth * 0.5f;
  cardRect[3] = create.cardHeight * 0.5f;
  for (uint32_t i = 0; i < 4; ++i) faceRect[i] = cardRect[i] * kCardFaceShrink;
  BuildArc(1, 1);
  FrListen(frameId, FR_BCAST_FONT_SET);
  FrListen(frameId, FR_BCAST_LAID_OUT);
  for (uint32_t code = kCardKeyPrevA; code <= kCardKeyNextB; ++code) FrAddHotkey(frameId, code, FR_HOTKEY_ANY_MODS);
  UiCardState().live.Add(this);
}

void UiCardSelect::OnDetach() {
  // The cards go before the control leaves the list; the order of `live` carries no meaning, so an
  // unordered delete will do.
  DestroyCards();
  Array<UiCardSelect*>& live = UiCardState().live;
  for (uint32_t i = 0; i < live.Count(); ++i)
    if (live[i] == this) {
      live.DeleteAtUnordered(i);
      break;
    }
  if (!live.Count()) live.FreeStorage();
}

void UiCardSelect::BuildArc(float w, float h) { UiCardSelectBuildArc(create, w, h, &arc, &arcWidth, &fov); }

float UiCardSelect::Param(uint32_t index) const {
  return UiCardSelectParam(cards.Count(), create.slotCount, int32_t(index), scroll.value);
}

// Overwrites the tops of the view and projection stacks. The callers push both before and pop both
// after, and a new caller must do the same or the camera leaks into other drawing.
void UiCardSelect::SetCamera() {
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {0, 0, kCardEyeZ}, {0, 0, 0}, {0, 1, 0});
  GrTransIdentity(GR_STACK_PROJECTION);
  // Before the first layout the viewport may be empty, and a 1 x 1 size stands in for it.
  const Vec2 size = viewport.x > 0 && viewport.y > 0 ? viewport : Vec2{1, 1};
  CrPreviewProjection(size, fov, kCardFar);
}

void UiCardSelect::PlayCardSound(uint32_t fileId) const { g_uiCardSelectCalls.playSound(fileId); }

void UiCardSelect::AddCard(const UiCardAddRec& rec) {
  // Must come first: it is what makes the shared body that is cloned below.
  UiCardCountUp();
  auto* card = new (MemAlloc(sizeof(UiCard), MEM_FLAG_ZERO, "UiCardSelect.cpp", __LINE__)) UiCard();
  for (uint32_t i = 0; i < 4; ++i) card->faceRect[i] = faceRect[i];
  card->face = UiCardFaceModel(faceRect, rec.texRect, rec.material);
  card->border = UiCardBorderModel(cardRect);
  card->body = GrModelCreateClone(UiCardState().body);
  if (rec.enabled) card->flags |= UI_CARD_ENABLED;
  cards.Add(card);
  // flips runs parallel to cards, entry for entry. Adding does not reset `elapsed`, so a card
  // added late starts its flip as soon as its delay has already passed.
  flips.Add({0.2f, 0, 1, 0});
}

void UiCardSelect::DestroyCards() {
  for (UiCard* card : cards) UiCardDestroy(card);
  cards.SetCount(0);
  flips.SetCount(0);
  // The list holds bare handles to models that have just been released.
  drawList.SetCount(0);
}

// The index must be that of an existing card. The label is laid out again for its new colour, and
// if the card was selected the selection moves forward, wrapping at the end: from card 3 of 4 it
// tries 0, 1, 2.
void UiCardSelect::Disable(uint32_t index) {
  UiCard* card = cards[index];
  card->flags &= ~UI_CARD_ENABLED;
  LayoutLabel(index);
  if (selected != int32_t(index)) return;
  const uint32_t n = cards.Count();
  for (uint32_t step = 1; step <= n; ++step) {
    const uint32_t k = (index + step) % n;
    if (cards[k]->flags & UI_CARD_ENABLED) {
      SelectByPlayer(k, 0);
      return;
    }
  }
}

void UiCardSelect::SelectByPlayer(uint32_t index, uint32_t activated) {
  PlayCardSound(UI_ART_CARD_SELECT_SOUND);
  // Set before the parent hears of it, so a parent that asks back for the selection gets the new
  // card.
  selected = int32_t(index);
  // Kept in a local because the check after the notification may not read a member of a destroyed
  // object.
  const FrId self = frameId;
  // The first value is `activated` and the second the index; the disabled notification puts the
  // index first instead.
  FrNotifyParent(self, UI_CARD_SELECT_NOTIFY_SELECTED, activated, index);
  // The parent may have destroyed the control or emptied it.
  if (activated || UiCardSelectOf(self) != this || index >= cards.Count()) return;
  for (UiCard* card : cards) card->flags &= ~UI_CARD_SELECTED;
  cards[index]->flags |= UI_CARD_SELECTED;
  ScrollIntoView();
}

void UiCardSelect::ScrollIntoView() {
  if (selected < 0 || uint32_t(selected) >= cards.Count()) return;
  int32_t first = -1;
  // Looks for the first card on the arc at the present scroll; `first` stays -1 if there is none.
  for (uint32_t i = 0; i < cards.Count(); ++i) {
    const float t = Param(i);
    if (t >= 0 && t <= 1) {
      first = int32_t(i);
      break;
    }
  }
  // A card in the outer tenth of the arc is moved to where another index sits now: two places
  // before slotCount - 1 past `first` at the far end, one after `first` at the near end. With 7
  // slots and first = 2 that is index 6 or index 3.
  const float ts = Param(uint32_t(selected));
  int32_t wanted;
  if (ts > 0.9f)
    wanted = int32_t(create.slotCount) - 3 + first;
  else if (ts < 0.1f)
    wanted = first + 1;
  else
    return;
  // t of the wanted index, which may lie off the row.
  const float tw = UiCardSelectParam(cards.Count(), create.slotCount, wanted, scroll.value);
  // With value 0.1, ts = 0.95 and tw = 0.7 the target becomes -0.15. Update limits it to the row's
  // range afterwards.
  scroll.target = scroll.value - (ts - tw);
}

void UiCardSelect::Restart() {
  EDASSERTMSG(flips.Count() == cards.Count(), "UiCardSelect: a flip spring per card");
  for (UiCardSpring& f : flips) f = {0.2f, 0, 1, 0};
  // Clearing the flag makes the flip sound play again for each card; scroll and selection are left
  // as they were.
  for (UiCard* card : cards) card->flags &= ~UI_CARD_FLIP_STARTED;
  startCounter = 0;
  elapsed = 0;
}

void UiCardSelect::OnKeyDown(uintptr_t p) {
  const uint32_t n = cards.Count();
  if (!n || !p) return;
  const uint32_t code = reinterpret_cast<const FrKeyMsgRec*>(p)->code;
  int32_t dir;
  if (code == kCardKeyNextA || code == kCardKeyNextB)
    dir = 1;
  else if (code == kCardKeyPrevA || code == kCardKeyPrevB)
    dir = -1;
  else
    return;
  // With none selected, forward starts after the last card and back from
  // card 0, so that the first and the last card are tried first.
  int32_t at = selected >= 0 ? selected : (dir > 0 ? int32_t(n) - 1 : 0);
  for (uint32_t tries = 0; tries < n; ++tries) {
    // Adding n keeps the remainder from going negative: from 0 backwards in a row of 5 gives 4.
    // The last try is the starting card itself when one is selected, so if it alone is enabled it
    // is selected anew and the parent is told again.
    at = (at + dir + int32_t(n)) % int32_t(n);
    if (cards[uint32_t(at)]->flags & UI_CARD_ENABLED) {
      SelectByPlayer(uint32_t(at), 0);
      return;
    }
  }
}

void UiCardSelect::OnFontsChanged(uintptr_t) {
  for (uint32_t i = 0; i < cards.Count(); ++i) {
    UiCard* card = cards[i];
    if (!card->label.Count()) continue;
    // `label` holds the source text and behind it the decoded text, from labelStart on. The
    // decoded part is cut off and asked for again; OnDecodedText brings it back under the key i.
    if (card->labelStart >= 0) card->label.SetCount(uint32_t(card->labelStart));
    card->labelStart = -1;
    FrSetText(frameId, card->label.Data(), i);
  }
}

int UiCardSelect::MouseRay(Vec3* origin, Vec3* direction) const {
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  // The cast is needed because SetCamera is not const, though it changes the transform stacks and
  // not the control.
  const_cast<UiCardSelect*>(this)->SetCamera();
  const Vec3 nearPoint = GrTransScreenToWorld(0, mouse.x, mouse.y);
  const Vec3 farPoint = GrTransScreenToWorld(1, mouse.x, mouse.y);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
  *origin = nearPoint;
  const Vec3 d = Vec3Diff(farPoint, nearPoint);
  // If both points coincide there is no direction: 0 is returned and *direction is left unset.
  if (!(Vec3Dot(d, d) > 0)) return 0;
  *direction = Vec3Normalize(d);
  return 1;
}

// Tests against `placed`, the matrix of the latest StoreTransforms, and so against the card where
// it was last put.
int UiCardSelect::HitsFace(const UiCard* card, const Vec3& origin, const Vec3& direction) const {
  return card->face && UiCardSelectRayHitsFace(card->placed, card->faceRect, origin, direction);
}

void UiCardSelect::OnButtonDown(uintptr_t p) {
  if (!p) return;
  const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
  mouse = {rec->x, rec->y};
  Vec3 origin, direction;
  if (!MouseRay(&origin, &direction)) return;
  // Cards are tried in row order and the first one hit ends the search. A disabled card takes the
  // click as well, but reports it instead of being selected.
  for (uint32_t i = 0; i < cards.Count(); ++i) {
    const float t = Param(i);
    if (t < 0 || t > 1 || !HitsFace(cards[i], origin, direction)) continue;
    if (cards[i]->flags & UI_CARD_ENABLED)
      SelectByPlayer(i, rec->doubleClick & 1);
    else
      FrNotifyParent(frameId, UI_CARD_SELECT_NOTIFY_DISABLED, i, 0);
    return;
  }
}

void UiCardSelect::OnMouseMove(uintptr_t p) {
  if (!p) return;
  const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
  // Just remembers the position; Update does the picking and the edge scrolling with it.
  mouse = {rec->x, rec->y};
}

void UiCardSelect::OnDraw(uintptr_t p) { Update(p ? *reinterpret_cast<const float*>(p) : 0); }

// The card's transforms composed here rather than on the object stack (the
// frame sets some ten per card): the scaled card for the face and the border,
// moved to each corner for the body's slots, and the label's placement.
void UiCardSelect::StoreTransforms(UiCard* card, bool selectedCard, const GrMatrix& at) {
  const float* r = card->faceRect;
  const float s = card->scale.value;
  // The card scaled uniformly and moved to each corner, written out: the
  // same products as composing with a scale matrix and transforming each
  // corner point, less the zero terms.
  GrMatrix& scaled = card->placed;
  for (int i = 0; i < 3; ++i) {
    // The scale goes on the axes and not on the position, so a card grows about its own middle.
    for (int j = 0; j < 3; ++j) scaled.m[i][j] = at.m[i][j] * s;
    scaled.m[i][3] = at.m[i][3];
  }
  scaled.flags = at.flags | GR_MAT_SCALED;
  if (card->body) {
    // The corners are taken from the face rectangle, so the bevel keeps its thickness and a larger
    // card merely stretches the stretches between. A half width of 0.35 puts the slots at x =
    // -0.16964 and 0.16964.
    const float xs[2] = {r[0] + kCardCornerInset, r[2] - kCardCornerInset};
    const float ys[2] = {r[3] - kCardCornerInset, r[1] + kCardCornerInset};
    GrMatrix corner = scaled;
    for (uint32_t k = 0; k < 4; ++k) {
      const float x = xs[k & 1], y = ys[k >> 1];
      for (int i = 0; i < 3; ++i) corner.m[i][3] = scaled.m[i][0] * x + scaled.m[i][1] * y + scaled.m[i][3];
      GrModelSetTransformFrom(card->body, k, corner);
    }
  }
  if (card->face) GrModelSetTransformFrom(card->face, 0, scaled);
  // The border is drawn around the selected card alone.
  if (card->border && selectedCard) {
    GrModelSetTransformFrom(card->border, 0, scaled);
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransTranslate(GR_STACK_TEXCOORD, {-card->borderOffset, 0, 0});
    GrModelSetTexTransform(card->border, 0);
    GrTransPop(GR_STACK_TEXCOORD, 1);
  }
  const uint32_t glyphs = card->glyphs.Count();
  if (!glyphs) return;
  const Vec3& ls = labelScale;
  const float dy = ls.y - ls.z, dx = ls.x - ls.y;
  // z is 1 while x and y are sizes of a text unit, so the scale is usually marked non-uniform;
  // uniform is kept for parts that differ by less than about 0.01.
  const uint32_t scaleFlags = dy * dy + dx * dx >= 0.0001f ? GR_MAT_SCALED | GR_MAT_NONUNIFORM : GR_MAT_SCALED;
  const GrMatrix stretch = {{{ls.x, 0, 0, 0}, {0, ls.y, 0, 0}, {0, 0, ls.z, 0}}, scaleFlags};
  GrMatrix label;
  GrMatrixCompose(&label, scaled, stretch);
  const bool vertical = card->flags & UI_CARD_VERTICAL;
  if (vertical && UiLangGetEffective(UI_LANG_TEXT) == UI_CARD_SELECT_COLUMN_LANGUAGE &&
      card->glyphRects.Count() >= glyphs) {
    GrMatrixTranslate(&label, label, card->labelOffset);
    const GrRect4& first = card->glyphRects[0];
    GrMatrixTranslate(&label, label, {(first.x1 - first.x0) * 0.5f, 0, 0});
    for (uint32_t g = 0; g < glyphs; ++g) {
      const GrRect4& rc = card->glyphRects[g];
      // `label` carries over from one character to the next, so each step down adds to those
      // before it and every character hangs below the last by its own height.
      GrMatrixTranslate(&label, label, {0, -(rc.y1 - rc.y0), 0});
      GrModelSetTransformFrom(card->glyphs[g], 0, label);
    }
    return;
  }
  if (vertical) {
    GrMatrix turn;
    // The turn goes in before labelOffset because LayoutLabel measured that offset in a box with
    // width and height swapped.
    GrMatrixRotation(&turn, {0, 0, 1}, -kCardPi * 0.5f);
    GrMatrixCompose(&label, label, turn);
  }
  GrMatrixTranslate(&label, label, card->labelOffset);
  for (HGrModel g : card->glyphs) GrModelSetTransformFrom(g, 0, label);
}

void UiCardSelect::Update(float dt) {
  const FrId self = frameId;
  // The time of the first two updates after a start is not counted, so a slow first frame cannot
  // use up the stagger.
  if (startCounter < 2)
    ++startCounter;
  else
    elapsed += dt;
  const uint32_t n = cards.Count();
  // Flip-in: the cards start one after another over half a second; a single
  // card starts at once.
  for (uint32_t i = 0; i < n; ++i) {
    // With 5 cards the delays are 0, 0.125, 0.25, 0.375 and 0.5 seconds.
    const float delay = n > 1 ? float(i) / float(n - 1) * kCardFlipStagger : 0;
    if (!(elapsed - delay > 0)) continue;
    UiCardSpringStep(&flips[i], dt);
    if (!(cards[i]->flags & UI_CARD_FLIP_STARTED)) {
      cards[i]->flags |= UI_CARD_FLIP_STARTED;
      PlayCardSound(UI_ART_CARD_FLIP_SOUND);
    }
  }
  // Scroll.
  const float slots = float(create.slotCount);
  UiCardSpringStep(&scroll, dt);
  // Edge scrolling waits until the spring has settled, then moves value and target by the same
  // amount so that it stays settled. With 8 slots, mouse.x = 0.95 gives k = 0.8 and a speed of
  // 0.64 per second, and x = 1 gives 1.
  if (FrIsMouseOver(self) && std::fabs(scroll.value - scroll.target) <= 0.001f) {
    if (mouse.x < -kCardScrollEdge) {
      const float k = (-mouse.x - kCardScrollEdge) * 4;
      const float d = k * k * 8 / slots * dt;
      scroll.value += d;
      scroll.target += d;
    } else if (mouse.x > kCardScrollEdge) {
      const float k = (mouse.x - kCardScrollEdge) * 4;
      const float d = k * k * 8 / slots * dt;
      scroll.value -= d;
      scroll.target -= d;
    }
  }
  // The furthest scroll to either side: 10 cards in 7 slots give (4.5 - 1.5) / 6 = 0.5.
  const float u = n ? ((float(n) - 1) * 0.5f - (slots * 0.5f - 2)) / (slots - 1) : -1;
  // The second test is needed too: 5 cards in 7 slots still give a small positive u, yet they fit
  // in the 5 inner slots, so the row stays centred.
  if (u < 0 || create.slotCount - 2 >= n) {
    scroll.value = scroll.target = 0;
  } else {
    scroll.value = scroll.value < -u ? -u : (scroll.value > u ? u : scroll.value);
    scroll.target = scroll.target < -u ? -u : (scroll.target > u ? u : scroll.target);
  }
  // Cards.
  Vec3 origin = {0, 0, 0}, direction = {0, 0, 0};
  const bool over = FrIsMouseOver(self);
  const bool ray = over && MouseRay(&origin, &direction);
  const uint32_t selectedCard = selected >= 0 ? uint32_t(selected) : UINT32_MAX;
  // The count is read again on each pass because the parent may empty the row during the highlight
  // notification below.
  for (uint32_t i = 0; i < n && i < cards.Count(); ++i) {
    UiCard* card = cards[i];
    const float t = Param(i);
    if (t < 0 || t > 1) {
      card->flags &= ~UI_CARD_DRAWN;
      continue;
    }
    if (flips[i].value > 0)
      card->flags |= UI_CARD_DRAWN;
    else
      card->flags &= ~UI_CARD_DRAWN;
    // The highlight flag read here is the one from the previous update, as it is renewed further
    // down.
    card->scale.target = i == selectedCard ? 1.2f : ((card->flags & UI_CARD_HIGHLIGHTED) ? 1.1f : 1.0f);
    UiCardSpringStep(&card->scale, dt);
    card->borderOffset += kCardBorderSpeed * dt;
    // Keeps the fraction, so the offset stays below 1: 1.01 becomes 0.01, a whole texture width
    // that does not show.
    card->borderOffset -= std::floor(card->borderOffset);
    Vec3 position, tangent;
    UiCardSelectEvalArc(arc.Data(), arc.Count(), t, &position, &tangent);
    GrMatrix m;
    UiCardSelectCardMatrix(position, tangent, flips[i].value, &m);
    // Has to come before HitsFace, which tests against the matrix stored here.
    StoreTransforms(card, i == selectedCard, m);
    const uint32_t hit = ray && HitsFace(card, origin, direction) ? 1 : 0;
    const uint32_t was = card->flags & UI_CARD_HIGHLIGHTED;
    if (hit || i == selectedCard)
      card->flags |= UI_CARD_HIGHLIGHTED;
    else
      card->flags &= ~UI_CARD_HIGHLIGHTED;
    if ((card->flags & UI_CARD_HIGHLIGHTED) != was) {
      // Sent when the flag changes. `hit` tells the mouse apart from the selection: a card lit up
      // because it is selected reports 0.
      FrNotifyParent(self, UI_CARD_SELECT_NOTIFY_HIGHLIGHT, hit, i);
      if (UiCardSelectOf(self) != this) return;
      // startCounter is 1 in the first update after a start, when a card already selected lights
      // up; that change makes no sound.
      if (startCounter != 1) PlayCardSound(UI_ART_CARD_HOVER_SOUND);
    }
  }
}

void UiCardSelect::OnCustomRender(uintptr_t) {
  // Collected anew for each rendering, since LayoutLabel may have closed glyph models that the old
  // list names.
  drawList.SetCount(0);
  for (uint32_t i = 0; i < cards.Count(); ++i) {
    const UiCard* card = cards[i];
    if (!(card->flags & UI_CARD_DRAWN)) continue;
    if (card->face) drawList.Add(card->face);
    if (card->glyphs.Count()) drawList.Append(card->glyphs.Data(), card->glyphs.Count());
    if (int32_t(i) == selected && card->border) drawList.Add(card->border);
    if (card->body) drawList.Add(card->body);
  }
  if (!drawList.Count()) return;
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  SetCamera();
  // The models must be given the camera while it is still on the stacks, before the pops below.
  GrModelSetCameraMany(drawList.Count(), drawList.Data());
  GrDeviceClear(nullptr, 2, nullptr);
  GrDeviceRenderModels(nullptr, drawList.Count(), drawList.Data(), 0);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
}

void UiCardSelect::OnLayout(uintptr_t p) {
  if (!p) return;
  const float* size = reinterpret_cast<const float*>(p);
  // viewport and the arc come first because SetCamera reads the size from one and the field of
  // view from the other.
  viewport = {size[0], size[1]};
  BuildArc(size[0], size[1]);
  // Through the whole camera, its view before its projection: a face at the
  // middle depth lies that far beyond the eye, not at the eye.
  Vec3 seen[3] = {{faceRect[0], faceRect[1], create.middleDepth},
                  {faceRect[2], faceRect[1], create.middleDepth},
                  {faceRect[0], faceRect[3], create.middleDepth}};
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  SetCamera();
  GrTransTransformPoints(GR_STACK_VIEW, 0, 3, seen);
  Vec4 pts[3];
  for (uint32_t i = 0; i < 3; ++i) pts[i] = {seen[i].x, seen[i].y, seen[i].z, 1};
  GrTransProjectPoints4(3, pts);
  GrTransPop(GR_STACK_PROJECTION, 1);
  GrTransPop(GR_STACK_VIEW, 1);
  for (Vec4& q : pts)
    if (q.w != 0) q = {q.x / q.w, q.y / q.w, q.z / q.w, 1};
  const float ls = create.labelScale != 0 ? create.labelScale : 1;
  // The projected span runs over -1 to 1, hence the half: 0.4 across a 1000 wide frame is 200 text
  // units. A labelScale of 2 makes the box 100, and the text stretched back over the same face
  // appears twice as large.
  labelBox = {(pts[1].x - pts[0].x) * size[0] * 0.5f / ls, (pts[2].y - pts[0].y) * size[1] * 0.5f / ls};
  labelScale = {labelBox.x != 0 ? (faceRect[2] - faceRect[0]) / labelBox.x : 1,
                labelBox.y != 0 ? (faceRect[3] - faceRect[1]) / labelBox.y : 1, 1};
  // Cards whose text has not been decoded yet are laid out when OnDecodedText brings it.
  for (uint32_t i = 0; i < cards.Count(); ++i)
    if (cards[i]->labelStart >= 0) LayoutLabel(i);
}

void UiCardSelect::OnDecodedText(uintptr_t p) {
  if (!p) return;
  const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
  if (rec->key >= cards.Count() || !rec->text) return;
  UiCard* card = cards[rec->key];
  // A second answer for the same card replaces the first instead of piling up behind it. A source
  // of 11 characters and its terminator puts labelStart at 12.
  if (card->labelStart >= 0) card->label.SetCount(uint32_t(card->labelStart));
  card->labelStart = int32_t(card->label.Count());
  card->label.Append(rec->text, StrLenW(rec->text) + 1);
  LayoutLabel(rec->key);
}

void UiCardSelect::LayoutLabel(uint32_t index) {
  UiCard* card = cards[index];
  // Needs both a size and decoded text. OnLayout and OnDecodedText both call this, so whichever
  // comes later does the work.
  if (viewport.x <= 0 || viewport.y <= 0 || card->labelStart < 0) return;
  const wchar* text = card->label.Data() + card->labelStart;
  const uint32_t length = card->label.Count() - uint32_t(card->labelStart) - 1;
  const uint32_t colour = (card->flags & UI_CARD_ENABLED) ? kCardLabelColour : kCardLabelDisabledColour;
  const bool vertical = card->flags & UI_CARD_VERTICAL;
  const float bw = labelBox.x, bh = labelBox.y;
  // Working arrays of the control. The handles from the previous call belong to its card by now,
  // so they are dropped here without being closed.
  m_models.SetCount(0);
  m_rects.SetCount(0);
  Vec3 offset;
  float extents[4] = {0, 0, 0, 0};
  FrTextLayoutOut out = {FR_TEXT_OUT_RECT, extents, nullptr, nullptr, nullptr, 0};
  if (vertical && UiLangGetEffective(UI_LANG_TEXT) == UI_CARD_SELECT_COLUMN_LANGUAGE) {
    // A column of characters, one below the other.
    const float box[4] = {0, 0, bh, bw};
    float total = 0;
    for (uint32_t c = 0; c < length; ++c) {
      // Cleared before each character so that nothing of the last one's extents goes into this
      // rectangle.
      extents[0] = extents[1] = extents[2] = extents[3] = 0;
      FrLayoutText(frameId, text + c, 1, box, 1, -1, 64, colour, &out, &m_models);
      m_rects.Add({extents[0], extents[1], extents[2], extents[3]});
      total += extents[3] - extents[1];
    }
    offset = {-(extents[0] + extents[2]) * 0.5f, total - extents[1] - kCardLabelDrop * bh, 0};
  } else if (vertical) {
    const float box[4] = {0, 0, bh, bw};
    FrLayoutText(frameId, text, length, box, 1, -1, 64, colour, &out, &m_models);
    m_rects.Add({extents[0], extents[1], extents[2], extents[3]});
    offset = {-extents[0] - kCardLabelDrop * bh, -extents[1] - kCardLabelDrop * bw, 0};
  } else {
    const float box[4] = {0, 0, bw, bh};
    FrLayoutText(frameId, text, length, box, 1, -1, 64, colour, &out, &m_models);
    m_rects.Add({extents[0], extents[1], extents[2], extents[3]});
    // Centres the text and brings extents[1] to -0.46875 * bh: for a box 256 high that is -120, 8
    // above the face's bottom edge at -128.
    offset = {-(extents[0] + extents[2]) * 0.5f, -extents[1] - kCardLabelDrop * bh, 0};
  }
  // The old models are closed once the new ones exist; the card then takes over the handles in
  // m_models.
  UiCardCloseGlyphs(card);
  card->glyphs.Append(m_models.Data(), m_models.Count());
  card->glyphRects.SetCount(0);
  card->glyphRects.Append(m_rects.Data(), m_rects.Count());
  card->labelOffset = offset;
}

// Depending on the message p is a card index or a pointer to a record. 1 means the message was
// dealt with, 0 that it is unknown or that its record was refused.
uint32_t UiCardSelect::OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
  switch (message) {
    case UI_CARD_SELECT_MSG_ADD:
      EDASSERTMSG(p, "UiCardSelect: a card without its record");
      if (p) AddCard(*reinterpret_cast<const UiCardAddRec*>(p));
      return 1;
    case UI_CARD_SELECT_MSG_CLEAR:
      DestroyCards();
      // DestroyCards leaves the selection alone, so it is reset here.
      selected = -1;
      return 1;
    case UI_CARD_SELECT_MSG_DISABLE:
      Disable(uint32_t(p));
      return 1;
    case UI_CARD_SELECT_MSG_ENABLE:
      cards[uint32_t(p)]->flags |= UI_CARD_ENABLED;
      LayoutLabel(uint32_t(p));
      return 1;
    case UI_CARD_SELECT_MSG_SELECTED:
      if (r) *reinterpret_cast<int32_t*>(r) = selected;
      return 1;
    case UI_CARD_SELECT_MSG_ON_SCREEN: {
      // An index beyond the row gives -1, which reads as off the screen.
      const float t = uint32_t(p) < cards.Count() ? Param(uint32_t(p)) : -1;
      if (r) *reinterpret_cast<uint32_t*>(r) = t >= 0 && t <= 1 ? 1 : 0;
      return 1;
    }
    case UI_CARD_SELECT_MSG_RESTART:
      Restart();
      return 1;
    case UI_CARD_SELECT_MSG_SELECT: {
      const int32_t index = int32_t(p);
      EDASSERTMSG(index < int32_t(cards.Count()), "UiCardSelect: selecting beyond the cards");
      // Selecting by message plays no sound and does not notify the parent, unlike SelectByPlayer.
      // A negative index clears the selection.
      selected = index >= 0 && index < int32_t(cards.Count()) ? index : -1;
      for (uint32_t i = 0; i < cards.Count(); ++i)
        cards[i]->flags =
            (cards[i]->flags & ~UI_CARD_SELECTED) | (int32_t(i) == selected ? uint32_t(UI_CARD_SELECTED) : 0u);
      ScrollIntoView();
      return 1;
    }
    case UI_CARD_SELECT_MSG_FACE: {
      const auto* rec = reinterpret_cast<const UiCardFaceRec*>(p);
      EDASSERTMSG(rec && rec->index < cards.Count(), "UiCardSelect: a face for a card beyond the cards");
      if (!rec || rec->index >= cards.Count()) return 0;
      // Swaps the material alone; the face keeps the texture rectangle it was added with.
      if (cards[rec->index]->face) GrModelSetMaterial(cards[rec->index]->face, rec->material);
      return 1;
    }
    case UI_CARD_SELECT_MSG_LABEL: {
      const auto* rec = reinterpret_cast<const UiCardLabelRec*>(p);
      EDASSERTMSG(rec && rec->index < cards.Count(), "UiCardSelect: a label for a card beyond the cards");
      if (!rec || rec->index >= cards.Count() || !rec->text) return 0;
      UiCard* card = cards[rec->index];
      card->label.SetCount(0);
      card->label.Append(rec->text, StrLenW(rec->text) + 1);
      // Marks the text as not yet decoded, and is set with the direction flag before FrSetText, so
      // an answer that came during the call would find both in place.
      card->labelStart = -1;
      card->flags = (card->flags & ~UI_CARD_VERTICAL) |
                    ((rec->flags & UI_CARD_SELECT_VERTICAL_LABEL) ? uint32_t(UI_CARD_VERTICAL) : 0u);
      FrSetText(frameId, card->label.Data(), rec->index);
      return 1;
    }
    default:
      return 0;
  }
}

uint32_t UiCardSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiCardSelect>(msg, p1, p2);
}
