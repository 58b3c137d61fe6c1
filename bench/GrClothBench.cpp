// Cloth stepping and drawing: 64 cloths of a 32 x 32 grid (about 3,900
// constraints, 4 iterations, 3 colliders, double-sided output), each stepped
// once and written once per round, against the same work written plainly
// with exact square roots and divisions on the same arrays.
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrClothInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/BenchCompare.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Times the library's cloth stepping and output against a hand-written solver that starts from the
// same state. Scene builds the cloths and takes one step with each; Ours then steps and writes
// them through their handles, while Reference copies the placed arrays into Plain and runs
// PlainStep and PlainOutput. Both bodies build their Scene before the timed loop, so setup stays
// out of the figures. The collider shapes are repeated as literals in PlainStep and the
// acceleration in each caller, so a change in Scene has to be made there too.
constexpr uint32_t kSide = 32, kVertices = kSide * kSide, kCloths = 64, kIterations = 4;
constexpr float kStep = 1.0f / 30.0f;

struct Mesh {
  std::vector<float> data;  // position and one texture pair per vertex
  std::vector<uint16_t> indices, pairs;
  // lengths[i] is the rest length between vertices pairs[2 * i] and pairs[2 * i + 1], so the two
  // vectors must grow together.
  std::vector<float> lengths;
};

Mesh MakeMesh() {
  Mesh m;
  // Row r lies at z = -r, and row 0 fills vertices 0 to kSide - 1. PlainStep relies on this when
  // it holds the first kSide vertices in place.
  for (uint32_t r = 0; r < kSide; ++r)
    for (uint32_t c = 0; c < kSide; ++c) m.data.insert(m.data.end(), {float(c), 0, -float(r), float(c), float(r)});
  auto at = [](uint32_t r, uint32_t c) { return uint16_t(r * kSide + c); };
  const float diagonal = std::sqrt(2.0f);
  for (uint32_t r = 0; r < kSide; ++r)
    for (uint32_t c = 0; c < kSide; ++c) {
      // Links run only right, down and across the cell below, so none is made twice: 2 * 32 * 31 =
      // 1,984 straight ones and 2 * 31 * 31 = 1,922 diagonals, 3,906 in all.
      if (c + 1 < kSide) m.pairs.insert(m.pairs.end(), {at(r, c), at(r, c + 1)}), m.lengths.push_back(1);
      if (r + 1 < kSide) m.pairs.insert(m.pairs.end(), {at(r, c), at(r + 1, c)}), m.lengths.push_back(1);
      if (r + 1 < kSide && c + 1 < kSide) {
        m.pairs.insert(m.pairs.end(), {at(r, c), at(r + 1, c + 1)}), m.lengths.push_back(diagonal);
        m.pairs.insert(m.pairs.end(), {at(r, c + 1), at(r + 1, c)}), m.lengths.push_back(diagonal);
        // Both triangles of a cell wind the same way. Cell 0 gives 0, 32, 1 and 1, 32, 33, both
        // with a flat normal along -y; mixed winding would make the normal sums in PlainStep
        // cancel at shared vertices.
        m.indices.insert(m.indices.end(), {at(r, c), at(r + 1, c), at(r, c + 1), at(r, c + 1), at(r + 1, c),
                                           at(r + 1, c + 1)});
      }
    }
  return m;
}

struct Scene {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  HGrTexture texture = nullptr;
  HGrMaterial material = nullptr;
  // cloths[k] is the sole geometry of models[k], so both vectors are indexed by the same k.
  std::vector<HGrCloth> cloths;
  std::vector<HGrModel> models;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;

  Scene() {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    const Mesh mesh = MakeMesh();
    uint32_t code = 0;
    texture = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
    material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, 0, 0);
    for (uint32_t k = 0; k < kCloths; ++k) {
      HGrCloth c = GrClothCreate(1, kVertices, mesh.data.data(), uint32_t(mesh.indices.size()), mesh.indices.data(),
                                 kSide, nullptr, 1, nullptr, 1, nullptr,
                                 GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE);
      GrClothSetConstraints(c, 0, uint32_t(mesh.lengths.size()), mesh.pairs.data(), mesh.lengths.data());
      GrClothAddCollider(c, GR_CLOTH_SPHERE, 0, {15, 3, -20}, {0, 0, 0}, 6);
      GrClothAddCollider(c, GR_CLOTH_CAPSULE, 0, {5, 2, -10}, {0, 0, -1}, 3);
      GrClothAddCollider(c, GR_CLOTH_PLANE, 0, {0, 0, -40}, {0, 0, 1}, 0);
      const HandleRec* geometry[1] = {c};
      HGrModel m = GrModelCreate(1, geometry, &material, nullptr, nullptr);
      GrMatrix identity;
      GrMatrixIdentity(&identity);
      GrTransLoadTop(GR_STACK_OBJECT, identity);
      GrModelSetTransform(m, 0);
      cloths.push_back(c);
      models.push_back(m);
      GrClothStep(c, kIterations, kStep, m, 0, {300, 0, -900}, 1);  // the first step places it
    }
    CIGrCloth* first = GrClothFromHandle(cloths[0]);
    // One pair of buffers serves every cloth, each overwriting the last. Sizing them from the
    // first cloth is enough because all are created with the same arguments.
    vertices.resize(size_t(first->VertexCount()) * first->vertexSize);
    indices.resize(first->IndexCount());
  }
  ~Scene() {
    for (uint32_t k = 0; k < kCloths; ++k) {
      HandleClose(models[k]);
      HandleClose(cloths[k]);
    }
    HandleClose(material);
    HandleClose(texture);
    // The earlier context goes back before block is destroyed, so the destroyed set is not left as
    // the current one.
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
};

void Ours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (uint32_t k = 0; k < kCloths; ++k) {
      GrClothStep(scene.cloths[k], kIterations, kStep, scene.models[k], 0, {300, 0, -900}, 1);
      CIGrCloth* c = GrClothFromHandle(scene.cloths[k]);
      uint32_t count = 0;
      const GrMatrix* t = GrModelGetPartTransforms(GrModelFromHandle(scene.models[k]), 0, &count);
      int pre = 0;
      c->Output(c->VertexCount(), scene.vertices.data(), c->VertexFormat(), c->IndexCount(), scene.indices.data(), t,
                nullptr, &pre, 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCloths);
}

// The plain form: the same arrays, exact square roots and divisions.
struct Plain {
  // No velocity is stored: the difference between current and previous stands for it.
  std::vector<Vec3> current, previous, normals;
  std::vector<GrClothConstraint> constraints;
  std::vector<uint16_t> indices;
  std::vector<float> tex;
  std::vector<Vec3> targets;
};

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Moves one cloth by kStep: integration first, then kIterations passes of constraints, colliders
// and held row, and last the normals, which need the final positions. Corrections are made in
// place, so each constraint sees the results of those before it and their order affects the
// outcome.
void PlainStep(Plain& p, const Vec3& a) {
  const float h2 = kStep * kStep;
  for (size_t i = 0; i < p.current.size(); ++i) {
    const Vec3 c = p.current[i], q = p.previous[i];
    p.previous[i] = c;
    // Verlet step: the new position is 2c - q + a * h2. With h2 = 1/900 and a = {300, 0, -900}, a
    // vertex at rest moves by 1/3 in x and -1 in z.
    p.current[i] = {2 * c.x - q.x + a.x * h2, 2 * c.y - q.y + a.y * h2, 2 * c.z - q.z + a.z * h2};
  }
  Vec3* x = p.current.data();
  const Vec3 sphere = {15, 3, -20}, capsule = {5, 2, -10}, axis = {0, 0, -1};
  for (uint32_t it = 0; it < kIterations; ++it) {
    for (const GrClothConstraint& k : p.constraints) {
      const Vec3 d = Sub(x[k.j], x[k.i]);
      const float len = std::sqrt(Dot(d, d));
      if (len <= 0) continue;
      // Each end takes half of the error. With len 2 and rest length 1, f is 0.25 and d is 2 long,
      // so both ends move 0.5 and meet the rest length; a link that is too short gives a negative
      // f and is pushed apart.
      const float f = 0.5f * (len - k.length) / len;
      x[k.i] = {x[k.i].x + f * d.x, x[k.i].y + f * d.y, x[k.i].z + f * d.z};
      x[k.j] = {x[k.j].x - f * d.x, x[k.j].y - f * d.y, x[k.j].z - f * d.z};
    }
    // The first row is skipped because the copy at the end of the pass overwrites it anyway.
    for (size_t i = kSide; i < p.current.size(); ++i) {
      Vec3 w = Sub(x[i], sphere);
      float ww = Dot(w, w);
      // 36 is the radius 6 squared, so the root is taken only for points inside. A point 3 from
      // the centre gets s = 2 and lands on the surface; one exactly at the centre has no direction
      // and stays.
      if (ww < 36 && ww > 0) {
        const float s = 6 / std::sqrt(ww);
        x[i] = {sphere.x + w.x * s, sphere.y + w.y * s, sphere.z + w.z * s};
      }
      // Measured afresh from x[i], since the sphere may just have moved the point.
      const Vec3 rel = Sub(x[i], capsule);
      const float o = Dot(rel, axis);
      // o is the distance along the unit axis, which points down from the capsule's start. Points
      // behind the start are left alone, and w keeps only the part of rel at right angles to the
      // axis.
      if (o >= 0) {
        w = {rel.x - o * axis.x, rel.y - o * axis.y, rel.z - o * axis.z};
        ww = Dot(w, w);
        if (ww < 9 && ww > 0) {
          const float s = 3 / std::sqrt(ww);
          x[i] = {capsule.x + o * axis.x + w.x * s, capsule.y + o * axis.y + w.y * s, capsule.z + o * axis.z + w.z * s};
        }
      }
      if (x[i].z < -40) x[i].z = -40;
    }
    // Puts the held row back after the integration and the constraints have moved it, so the next
    // pass and the normals start from the fixed positions.
    std::memcpy(x, p.targets.data(), sizeof(Vec3) * kSide);
  }
  std::fill(p.normals.begin(), p.normals.end(), Vec3{0, 0, 0});
  for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
    const uint32_t i0 = p.indices[t], i1 = p.indices[t + 1], i2 = p.indices[t + 2];
    const Vec3 e1 = Sub(x[i1], x[i0]), e2 = Sub(x[i2], x[i0]);
    // The cross product is left unscaled, so larger triangles weigh more in the vertex sums until
    // the loop below brings them to unit length.
    const Vec3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    for (uint32_t v : {i0, i1, i2}) p.normals[v] = {p.normals[v].x + n.x, p.normals[v].y + n.y, p.normals[v].z + n.z};
  }
  for (Vec3& n : p.normals) {
    const float g = Dot(n, n);
    if (g > 0) {
      const float s = 1 / std::sqrt(g);
      n = {n.x * s, n.y * s, n.z * s};
    }
  }
}

void PlainOutput(const Plain& p, float* out, uint16_t* indices) {
  const size_t n = p.current.size();
  for (int side = 0; side < 2; ++side) {
    const float sign = side ? -1.0f : 1.0f;
    // Each vertex takes eight floats: position, normal and texture pair. out runs on across both
    // sides, so the back copies follow the n front ones.
    for (size_t i = 0; i < n; ++i, out += 8) {
      const Vec3 &x = p.current[i], &q = p.normals[i];
      out[0] = x.x, out[1] = x.y, out[2] = x.z;
      out[3] = sign * q.x, out[4] = sign * q.y, out[5] = sign * q.z;
      out[6] = p.tex[2 * i], out[7] = p.tex[2 * i + 1];
    }
  }
  std::memcpy(indices, p.indices.data(), 2 * p.indices.size());
  const size_t front = p.indices.size();
  for (size_t t = 0; t < front; t += 3) {
    // The back side uses the second set of vertices with the winding reversed: with n = 1024,
    // triangle 0, 32, 1 becomes 1025, 1056, 1024. indices must therefore hold twice as many
    // entries as p.indices.
    indices[front + t] = uint16_t(p.indices[t + 2] + n);
    indices[front + t + 1] = uint16_t(p.indices[t + 1] + n);
    indices[front + t + 2] = uint16_t(p.indices[t] + n);
  }
}

void Reference(benchmark::State& state) {
  Scene scene;  // the same arrays, taken from the placed cloths
  std::vector<Plain> plain(kCloths);
  for (uint32_t k = 0; k < kCloths; ++k) {
    const CIGrCloth* c = GrClothFromHandle(scene.cloths[k]);
    const GrClothLevel& level = c->levels[0];
    Plain& p = plain[k];
    p.current.assign(level.current.begin(), level.current.end());
    p.previous.assign(level.previous.begin(), level.previous.end());
    p.normals.resize(kVertices);
    p.constraints.assign(level.constraints.begin(), level.constraints.end());
    // Only the front triangles are taken, since PlainOutput makes the back ones itself.
    p.indices.assign(c->indexLists[0].begin(), c->indexLists[0].begin() + c->frontIndexCount[0]);
    p.tex.assign(c->texCoords.begin(), c->texCoords.end());
    p.targets.assign(level.current.begin(), level.current.begin() + kSide);
  }
  std::vector<float> out(size_t(kVertices) * 2 * 8);
  for (auto _ : state) {
    for (Plain& p : plain) {
      PlainStep(p, {300, 0, -900});
      PlainOutput(p, out.data(), scene.indices.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCloths);
}

XQ_BENCH_PAIR("gr/cloth/step", 0.8, Ours, Reference);

}  // namespace
