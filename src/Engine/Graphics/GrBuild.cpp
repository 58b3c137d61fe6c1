// The standard-object builders: boxes, discs, cylinders and quads, and the
// one-colour textures and materials made from a single DXT block.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Image/ImgApi.h"

#include <cmath>
#include <vector>

// Builds simple meshes as vertex and index vectors and hands them to GrGeosetCreate, and encodes
// single colours as DXT blocks for textures and materials. The geoset builders end in MakeGeoset;
// the model builders go through ModelOf, which gives up the local geoset reference once the model
// has been asked for. With corners in rising order and a positive radius, triangles are wound so
// that the cross product of the two edges leaving their first corner points along the stored
// normal. Nothing is kept between calls, so the caller owns what a builder returns.
#define GRBUILD_ASSERT(expr) EDASSERTMSG(expr, "GrBuild")

namespace {

constexpr uint32_t kFormat = 0x105;  // position, normal, one coordinate pair
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvPi = 0.31830987f;
// Every vertex must stay reachable by a 16-bit index.
constexpr uint32_t kMaxDiscSegments = 0xFFFF;
// 16382 segments need 4 * 16382 + 6 = 65534 vertices, so the highest index is 65533; one more
// segment would need 65538.
constexpr uint32_t kMaxCylinderSegments = (0x10000 - 6) / 4;

// Checks a caller contract that the program survives: fatal, and false so the builder gives null.
bool Check(bool ok) {
  GRBUILD_ASSERT(ok);
  return ok;
}

// The vectors come in by non-const reference because GrGeosetCreate asks for writable pointers.
// They may die once it returns.
HGrGeoset MakeGeoset(std::vector<GrBuildVertexRec>& v, std::vector<uint16_t>& ix) {
  return GrGeosetCreate(uint32_t(v.size()), kFormat, v.data(), uint32_t(ix.size()), ix.data(), 0);
}

// Takes over the caller's geoset reference: it is closed here whether or not GrModelCreate
// succeeded, so callers must not use the geoset afterwards. A null geoset passes through as a null
// model.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
  if (!geoset) return nullptr;
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleClose(geoset);
  return model;
}

// The object test comes before the key, so a record whose object is gone is refused even if its
// key still matches.
bool IsMaterial(HGrMaterial material) {
  return material && material->object && material->accessKey == HandleKey("grmt");
}

}  // namespace

void GrBuildVertex(GrBuildVertexRec* out, const Vec3& p, const Vec3& n, float u, float v) {
  *out = {p.x, p.y, p.z, n.x, n.y, n.z, u, v};
}

// Equal corners pass the check, so a flat box is allowed; a NaN coordinate fails it, because
// comparisons with NaN are false.
HGrGeoset GrBuildBox(const Vec3& m, const Vec3& M) {
  if (!Check(M.x >= m.x && M.y >= m.y && M.z >= m.z)) return nullptr;
  const float cx = (m.x + M.x) * 0.5f, cy = (m.y + M.y) * 0.5f;
  struct Row {
    Vec3 p;
    Vec3 n;
    float u, v;
  };
  const Vec3 down{0, 0, -1}, up{0, 0, 1}, south{0, -1, 0}, east{1, 0, 0}, north{0, 1, 0}, west{-1, 0, 0};
  // Corners are repeated per face so that each face keeps its own flat normal: two caps of 5 and
  // four sides of 4. In v the bottom takes 0 to 0.25, the sides 0.25 to 0.75 and the top 0.75 to
  // 1. In u each side takes a quarter, and west ends at 1 rather than returning to 0.
  const Row rows[26] = {
      {{cx, cy, m.z}, down, 0, 0},
      {{m.x, m.y, m.z}, down, 0, 0.25f},    {{M.x, m.y, m.z}, down, 0.25f, 0.25f},
      {{M.x, M.y, m.z}, down, 0.5f, 0.25f}, {{m.x, M.y, m.z}, down, 0.75f, 0.25f},
      {{cx, cy, M.z}, up, 0, 1},
      {{m.x, m.y, M.z}, up, 0, 0.75f},      {{M.x, m.y, M.z}, up, 0.25f, 0.75f},
      {{M.x, M.y, M.z}, up, 0.5f, 0.75f},   {{m.x, M.y, M.z}, up, 0.75f, 0.75f},
      {{m.x, m.y, m.z}, south, 0, 0.25f},   {{M.x, m.y, m.z}, south, 0.25f, 0.25f},
      {{m.x, m.y, M.z}, south, 0, 0.75f},   {{M.x, m.y, M.z}, south, 0.25f, 0.75f},
      {{M.x, m.y, m.z}, east, 0.25f, 0.25f}, {{M.x, M.y, m.z}, east, 0.5f, 0.25f},
      {{M.x, m.y, M.z}, east, 0.25f, 0.75f}, {{M.x, M.y, M.z}, east, 0.5f, 0.75f},
      {{M.x, M.y, m.z}, north, 0.5f, 0.25f}, {{m.x, M.y, m.z}, north, 0.75f, 0.25f},
      {{M.x, M.y, M.z}, north, 0.5f, 0.75f}, {{m.x, M.y, M.z}, north, 0.75f, 0.75f},
      {{m.x, M.y, m.z}, west, 0.75f, 0.25f}, {{m.x, m.y, m.z}, west, 1, 0.25f},
      {{m.x, M.y, M.z}, west, 0.75f, 0.75f}, {{m.x, m.y, M.z}, west, 1, 0.75f},
  };
  std::vector<GrBuildVertexRec> v(26);
  for (uint32_t i = 0; i < 26; ++i) GrBuildVertex(&v[i], rows[i].p, rows[i].n, rows[i].u, rows[i].v);
  std::vector<uint16_t> ix = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
  // Sides start at vertices 10, 14, 18 and 22, in the order lower pair, upper pair. This loop
  // depends on that row order; the last index is 22 + 3 = 25.
  for (uint16_t s = 10; s <= 22; s = uint16_t(s + 4)) {
    const uint16_t side[6] = {s, uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 2), uint16_t(s + 1), uint16_t(s + 3)};
    ix.insert(ix.end(), side, side + 6);
  }
  return MakeGeoset(v, ix);
}

HGrModel GrBuildDiscModel(const Vec3& c, uint32_t n, float r, uint32_t mode, HGrMaterial material) {
  if (!Check(n >= 3 && n <= kMaxDiscSegments)) return nullptr;
  const Vec3 down{0, 0, -1};
  std::vector<GrBuildVertexRec> v(n + 1);
  GrBuildVertex(&v[0], c, down, mode == 1 ? 0.5f : 0.0f, mode == 1 ? 0.5f : 0.0f);
  for (uint32_t i = 0; i < n; ++i) {
    const float a = float(i) * kTwoPi / float(n);
    const float ca = std::cos(a), sa = std::sin(a);
    const Vec3 p{c.x + r * ca, c.y + r * sa, c.z};
    // Mode 1 centres the disc at (0.5, 0.5) and flips v, so the rim point at a quarter turn
    // (cosine 0, sine 1) gets (0.5, 0). Otherwise the rim carries the plain cosine and sine around
    // a centre of (0, 0).
    if (mode == 1) {
      GrBuildVertex(&v[i + 1], p, down, (ca + 1) * 0.5f, 0.5f - sa * 0.5f);
    } else {
      GrBuildVertex(&v[i + 1], p, down, ca, sa);
    }
  }
  std::vector<uint16_t> ix;
  ix.reserve(3 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    ix.push_back(0);
    // The remainder closes the fan: with n = 4 and i = 3 this gives (3 + 1) % 4 + 1 = 1, the first
    // rim vertex. Naming the next rim vertex before the current one makes the disc face down, like
    // its normals.
    ix.push_back(uint16_t((i + 1) % n + 1));
    ix.push_back(uint16_t(i + 1));
  }
  return GrBuildModel(n + 1, v.data(), uint32_t(ix.size()), ix.data(), material);
}

HGrGeoset GrBuildCylinderGeoset(const Vec3& c, float z0, float z1, float r, uint32_t n) {
  if (!Check(n >= 3 && n <= kMaxCylinderSegments)) return nullptr;
  // Turns the slope from the centre to the rim into a share of v between 0 and 0.5. With height 2
  // and radius 1 the angle is a quarter of pi, so t = 0.25 and the rims lie at v 0.75 and 0.25.
  const float t = std::atan2(std::fabs(z1 - z0) * 0.5f, r) * kInvPi;
  const Vec3 up{0, 0, 1}, down{0, 0, -1};
  // Layout: top centre 0, top rim 1 to n + 1, bottom centre n + 2, bottom rim n + 3 to 2n + 3,
  // then side pairs up to 4n + 5. Each ring has n + 1 points because the seam is stored twice,
  // with u 0 and u 1.
  std::vector<GrBuildVertexRec> v(4 * size_t(n) + 6);
  std::vector<float> cs(n + 1), sn(n + 1);
  for (uint32_t i = 0; i <= n; ++i) {
    const float a = i == n ? 0.0f : float(i) * kTwoPi / float(n);  // the seam closes exactly
    cs[i] = std::cos(a);
    sn[i] = std::sin(a);
  }
  GrBuildVertex(&v[0], {c.x, c.y, z1}, up, 0.5f, 1);
  GrBuildVertex(&v[n + 2], {c.x, c.y, z0}, down, 0.5f, 0);
  for (uint32_t i = 0; i <= n; ++i) {
    const float u = float(i) / float(n);
    const float x = c.x + r * cs[i], y = c.y + r * sn[i];
    const Vec3 side{cs[i], sn[i], 0};
    GrBuildVertex(&v[1 + i], {x, y, z1}, up, u, 0.5f + t);
    GrBuildVertex(&v[n + 3 + i], {x, y, z0}, down, u, 0.5f - t);
    GrBuildVertex(&v[2 * n + 4 + 2 * i], {x, y, z1}, side, u, 0.5f + t);
    GrBuildVertex(&v[2 * n + 5 + 2 * i], {x, y, z0}, side, u, 0.5f - t);
  }
  std::vector<uint16_t> ix;
  ix.reserve(12 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t top[3] = {0, i + 1, i + 2};
    // The rim pair is reversed compared with the top cap, so that this fan faces down.
    const uint32_t bottom[3] = {n + 2, n + 4 + i, n + 3 + i};
    const uint32_t s = 2 * n + 4 + 2 * i;
    const uint32_t band[6] = {s, s + 1, s + 2, s + 2, s + 1, s + 3};
    for (uint32_t k : top) ix.push_back(uint16_t(k));
    for (uint32_t k : bottom) ix.push_back(uint16_t(k));
    for (uint32_t k : band) ix.push_back(uint16_t(k));
  }
  return MakeGeoset(v, ix);
}

HGrModel GrBuildCylinderModel(const Vec3& c, float z0, float z1, float r, uint32_t n, HGrMaterial material) {
  // Checked before the geoset is built, so a refused material leaves nothing to release.
  if (!Check(IsMaterial(material))) return nullptr;
  return ModelOf(GrBuildCylinderGeoset(c, z0, z1, r, n), material);
}

HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, uint32_t mode, float z) {
  const Vec3 down{0, 0, -1};
  // In mode 1 the y0 edge gets v 1 and the y1 edge v 0. The pairs follow the vertex order in p
  // below, so both must change together.
  const float uv1[8] = {0, 1, 0, 0, 1, 1, 1, 0};
  const float uvOther[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
  const float* uv = mode == 1 ? uv1 : uvOther;
  const Vec3 p[4] = {{x0, y0, z}, {x0, y1, z}, {x1, y0, z}, {x1, y1, z}};
  std::vector<GrBuildVertexRec> v(4);
  for (uint32_t i = 0; i < 4; ++i) GrBuildVertex(&v[i], p[i], down, uv[2 * i], uv[2 * i + 1]);
  std::vector<uint16_t> ix = {0, 1, 2, 2, 1, 3};
  return MakeGeoset(v, ix);
}

HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, uint32_t mode, float z, HGrMaterial material) {
  if (!Check(IsMaterial(material))) return nullptr;
  return ModelOf(GrBuildQuadGeoset(x0, y0, x1, y1, mode, z), material);
}

HGrModel GrBuildModel(uint32_t vertexCount, const GrBuildVertexRec* vertices, uint32_t indexCount,
                      const uint16_t* indices, HGrMaterial material) {
  if (!Check(IsMaterial(material))) return nullptr;
  // The geoset copies both arrays; it only asks for writable pointers.
  HGrGeoset geoset = GrGeosetCreate(vertexCount, kFormat, const_cast<GrBuildVertexRec*>(vertices), indexCount,
                                    const_cast<uint16_t*>(indices), 0);
  return ModelOf(geoset, material);
}

// ---- Solid textures and materials ------------------------------------------------------

PixelFormat GrBuildSolidImage(uint32_t argb, uint32_t block[4]) {
  const uint32_t alpha = argb >> 24, rgb = argb & 0xFFFFFF;
  if (alpha == 255) {
    ImgDxtSolidBlock(block, rgb, false);
    return PIXEL_DXT1;
  }
  // The colour bits are dropped here: index 3 in this DXT1 mode decodes to transparent black
  // whatever rgb was.
  if (alpha == 0) {
    block[0] = block[1] = 0xFFFFFFFFu;  // equal end points, every texel index 3: transparent
    return PIXEL_DXT1;
  }
  ImgDxtSolidAlphaBlock(block, alpha);
  // DXT5 stores the 8 alpha bytes first, so the colour part starts two words in.
  ImgDxtSolidBlock(block + 2, rgb, false);
  return PIXEL_DXT5;
}

HGrTexture GrBuildSolidTextureEx(uint32_t argb, uint32_t textureFlags) {
  uint32_t block[4] = {};
  const PixelFormat format = GrBuildSolidImage(argb, block);
  // Sizes 4 x 4, 2 x 2 and 1 x 1 each occupy one whole DXT block, so the same block serves as
  // every level.
  void* levels[3] = {block, block, block};
  // The levels live on this stack: the texture must copy them, never take them over.
  return GrTextureCreate(levels, format, {4, 4}, 3, textureFlags & ~GR_TEX_TAKE_OVER);
}

HGrTextureCube GrBuildSolidCubeTexture(uint32_t argb, uint32_t textureFlags) {
  uint32_t block[4] = {};
  const PixelFormat format = GrBuildSolidImage(argb, block);
  void* levels[3] = {block, block, block};
  ImgLevelTable faces[6] = {levels, levels, levels, levels, levels, levels};
  return GrTextureCubeCreate(faces, format, {4, 4}, 3, textureFlags & ~GR_TEX_TAKE_OVER);
}

HGrMaterial GrBuildSolidMaterial(uint32_t argb, uint32_t creatorFlags, uint32_t textureFlags) {
  HGrTexture texture = GrBuildSolidTextureEx(argb, textureFlags);
  const uint32_t code = argb >> 24 == 255 ? 0 : 7;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, creatorFlags, 0);
  // Closed whatever GrMaterialCreate returned, so the caller has just the material to release.
  HandleClose(texture);
  return material;
}
