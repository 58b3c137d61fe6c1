// Cloths built from parameter blocks as model files hand them over, then
// stepped and drawn: whatever the bytes, construction repairs or refuses what
// it must, and every step and output stays inside the cloth's arrays and the
// caller's buffers.
//
// Layout (u8 each unless noted): texture sets, vertex count, index count,
// pinned count, flags, group count, constraint count, coarse vertex count,
// coarse index count, collider count, free weight count, step count,
// iterations; then the vertex floats, the indices (u16), the bones, the
// constraint pairs and lengths (float), the coarse indices (u16), weights and
// coarse references, the colliders (kind, bone, seven floats), the free
// weights and per step dt, detail level and acceleration (floats); whatever
// is missing reads as zero.
#include "Base/rtl/ByteReaderApi.h"
#include "support/ZeroReads.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrClothInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static uint32_t U8(ByteReader& r) { return ZeroReadU8(r); }
static uint32_t U16(ByteReader& r) { return ZeroReadU16(r); }

static float F32(ByteReader& r) { return ZeroReadF32(r); }

template <typename T, typename Read>
static std::vector<T> ReadMany(ByteReader& r, size_t n, Read read) {
  std::vector<T> v(n ? n : 1);
  for (size_t i = 0; i < n; ++i) v[i] = T(read(r));
  return v;
}

// Draws the cloth into buffers sized exactly as it asks, with guard bytes after.
static void Draw(CIGrCloth* c, HGrModel model) {
  const uint32_t vertices = c->VertexCount(), indices = c->IndexCount();
  const uint32_t size = GrFvfVertexSize(c->VertexFormat());
  std::vector<uint8_t> v(size_t(vertices) * size + 16, 0xA5);
  std::vector<uint16_t> idx(indices + 8, 0xA5A5);
  uint32_t count = 0;
  const GrMatrix* t = GrModelGetPartTransforms(GrModelFromHandle(model), 0, &count);
  Check(count == c->groupCount);
  int pre = 0;
  c->Output(vertices, v.data(), c->VertexFormat(), indices, idx.data(), t, nullptr, &pre, 0);
  for (size_t i = size_t(vertices) * size; i < v.size(); ++i) Check(v[i] == 0xA5);
  for (uint32_t i = 0; i < indices; ++i) Check(idx[i] < vertices);
  for (uint32_t i = indices; i < indices + 8; ++i) Check(idx[i] == 0xA5A5);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);

  ByteReader r(data, size);
  const uint32_t sets = U8(r) % 6, vertexCount = U8(r), indexCount = U8(r), pinned = U8(r), flags = U8(r);
  const uint32_t groups = U8(r) % 4, constraintCount = U8(r), coarseCount = U8(r), coarseIndexCount = U8(r);
  const uint32_t colliderCount = U8(r) % 8, weightCount = U8(r), steps = U8(r) % 16, iterations = U8(r) % 8;

  const uint32_t stride = 3 + 2 * (sets ? sets : 1);
  const std::vector<float> vertices = ReadMany<float>(r, size_t(vertexCount) * stride, F32);
  const std::vector<uint16_t> indices = ReadMany<uint16_t>(r, indexCount, U16);
  const std::vector<uint32_t> bones = ReadMany<uint32_t>(r, vertexCount, U8);
  const std::vector<uint16_t> pairs = ReadMany<uint16_t>(r, 2 * size_t(constraintCount), U8);
  const std::vector<float> lengths = ReadMany<float>(r, constraintCount, F32);
  const std::vector<uint16_t> coarseIndices = ReadMany<uint16_t>(r, coarseIndexCount, U16);
  const uint32_t further = vertexCount > coarseCount ? vertexCount - coarseCount : 0;
  const std::vector<float> weights = ReadMany<float>(r, 3 * size_t(further), F32);
  const std::vector<uint16_t> coarse = ReadMany<uint16_t>(r, 3 * size_t(further), U8);

  std::vector<uint32_t> list(groups ? groups : 1);
  for (uint32_t i = 0; i < list.size(); ++i) list[i] = i;
  HGrCloth h = GrClothCreate(sets, vertexCount, vertices.data(), indexCount, indices.data(), pinned,
                             bones.data(), groups, nullptr, uint32_t(list.size()), list.data(), flags);
  if (!h) {
    ExeSetContext(previous);
    return 0;
  }
  GrClothSetConstraints(h, 0, constraintCount, pairs.data(), lengths.data());
  if (coarseCount) {
    GrClothAddDetailLevel(h, coarseCount, coarseIndexCount, coarseIndices.data(), weights.data(), coarse.data());
    GrClothSetConstraints(h, 1, constraintCount, pairs.data(), lengths.data());
  }
  for (uint32_t i = 0; i < colliderCount; ++i) {
    const uint32_t kind = U8(r), bone = U8(r);
    const Vec3 p = {F32(r), F32(r), F32(r)}, d = {F32(r), F32(r), F32(r)};
    GrClothAddCollider(h, kind, bone, p, d, F32(r));
  }
  const std::vector<float> freeWeights = ReadMany<float>(r, weightCount, F32);
  if (weightCount) GrClothSetFreeWeights(h, weightCount, freeWeights.data());

  uint32_t code = 0;
  HGrTexture texture = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, 0, 0);
  const HandleRec* geometry[1] = {h};
  HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
  CIGrModel* m = GrModelFromHandle(model);
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  for (uint32_t i = 0; i < m->groups.publicMap.Count(); ++i) {
    GrTransLoadTop(GR_STACK_OBJECT, identity);
    GrModelSetTransform(model, i);
  }

  CIGrCloth* c = GrClothFromHandle(h);
  Draw(c, model);
  for (uint32_t s = 0; s < steps; ++s) {
    const float dt = F32(r);
    const uint32_t detail = U8(r);
    const Vec3 a = {F32(r), F32(r), F32(r)};
    GrClothSetDetail(h, detail & 1);
    GrClothSetGlobal(!(detail & 0x80));
    GrClothStep(h, iterations, dt, model, 0, a, F32(r));
    Draw(c, model);
  }
  GrClothSetGlobal(1);
  HandleClose(model);
  HandleClose(material);
  HandleClose(texture);
  HandleClose(h);
  ExeSetContext(previous);
  return 0;
}
