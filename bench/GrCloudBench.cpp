// One cloud at the particle cap (16,384 live particles) with two emitters,
// colour and size keys and a bounce plane: one 60 fps step and camera-facing
// quads, against a plain loop on the same particle arrays that does one Euler
// step and writes four vertices a particle (no emission, keys or planes).
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Times a full cloud's step and quad output, unsorted and sorted, against a bare particle loop.
// Scene builds the cloud and a set of starting particles; Ours loads them into the cloud and
// drives it through GrCloudSetData and Output, while Plain works on its own copy of them. Ours and
// Plain return closures that build a Scene on each run, before the timed loop, so no run inherits
// particles from another.
constexpr uint32_t kParticles = GR_CLOUD_MAX_PARTICLES - 64;  // room for the births of a step
constexpr float kStep = 1.0f / 60;
// Passed to Output as the draw flags by the sorted pair; the unsorted pair passes 0.
constexpr uint32_t kSort = 0x40000;

struct Scene {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  HGrCloud cloud = nullptr;
  std::vector<GrCloudParticle> start;
  Scene() {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    cloud = GrCloudCreate(0, {0, 1, 0}, 0.5f, {0, -9.8f, 0}, 0.1f, {1000, 10}, 0, nullptr, GR_CLOUD_QUADS);
    for (int i = 0; i < 2; ++i)
      GrCloudAddEmitter(cloud, GR_CLOUD_SPHERE, 0.005f, {0, 1}, {0, 5, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1});
    const float times[3] = {0, 500, 1000};
    const uint32_t colours[3] = {0xFFFFFFFF, 0x80FF8040, 0x00000000};
    const float sizes[3] = {0.5f, 1, 2};
    GrCloudSetValuesA(cloud, 3, times, colours);
    GrCloudSetValuesB(cloud, 3, times, sizes);
    const float plane[4] = {0, 1, 0, 100};
    const uint32_t kind = GR_PLANE_BOUNCE;
    const float friction = 0.2f;
    GrCloudSetPlanes(cloud, 1, plane, &kind, &friction);
    // The fixed seed gives both sides of a pair the same starting particles.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (uint32_t i = 0; i < kParticles; ++i)
      start.push_back({{10 * unit(rng), 10 * unit(rng), 10 * unit(rng)},
                       {unit(rng), unit(rng), unit(rng)},
                       {0, -9.8f, 0},
                       1,
                       500 + 100 * unit(rng),
                       1010,
                       uint32_t(i & 15)});
    Reset();
  }
  ~Scene() {
    HandleClose(cloud);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  CIGrCloud* Object() { return dynamic_cast<CIGrCloud*>(GrGeometryFromHandle(cloud)); }
  void Reset() {
    CIGrCloud* c = Object();
    // Emptied first because Append adds to what is there; without this a second call would double
    // the load.
    c->particles.SetCount(0);
    c->particles.Append(start.data(), kParticles);
  }
};

BenchBody Ours(uint32_t drawFlags) {
  return [=](benchmark::State& state) {
    Scene scene;
    CIGrCloud* c = scene.Object();
    // Sized for the cap rather than kParticles, because births during a step can raise the count
    // before it is cut back. A quad takes four vertices and six indices.
    std::vector<GrFxVertex> vertices(4 * GR_CLOUD_MAX_PARTICLES);
    std::vector<uint16_t> indices(6 * GR_CLOUD_MAX_PARTICLES);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    const uint32_t on[2] = {1, 1};
    int pre = 0;
    for (auto _ : state) {
      // The step comes before Output so that the counts passed below include its births. The array
      // on has one entry for each of the two emitters.
      GrCloudSetData(scene.cloud, {}, kStep, 2, on);
      c->Output(c->VertexCount(), vertices.data(), GR_FX_FORMAT, c->IndexCount(), indices.data(), &identity,
                nullptr, &pre, drawFlags);
      benchmark::ClobberMemory();
      if (c->particles.Count() > kParticles) c->particles.SetCount(kParticles);  // keep the load steady
    }
    // Counts kParticles for each iteration whatever the births added, so both sides report on the
    // same base.
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
  };
}

BenchBody Plain(bool sorted) {
  return [=](benchmark::State& state) {
    Scene scene;
    // The copy is carried from one iteration to the next, so the particles keep moving as they do
    // in the cloud.
    std::vector<GrCloudParticle> ps = scene.start;
    std::vector<GrFxVertex> vertices(4 * GR_CLOUD_MAX_PARTICLES);
    std::vector<float> depths(ps.size());
    const Vec3 force{0, 1, 0}, gravity{0, -9.8f, 0};
    const float drag = 0.1f;
    for (auto _ : state) {
      GrFxVertex* out = vertices.data();
      for (GrCloudParticle& p : ps) {
        // Force over mass plus gravity, less drag. With inverseMass 1 and no velocity, y is 1 -
        // 9.8 = -8.8, so the velocity becomes about -0.147; the position then moves by this new
        // velocity, about -0.0024.
        const Vec3 a = Vec3Diff(Vec3Sum(Vec3Scaled(force, p.inverseMass), gravity), Vec3Scaled(p.velocity, drag));
        Vec3AddTo(p.velocity, Vec3Scaled(a, kStep));
        Vec3AddTo(p.position, Vec3Scaled(p.velocity, kStep));
        p.age += kStep;
        const Vec3& q = p.position;
        out[0] = {{q.x - 0.5f, q.y + 0.5f, q.z}, 0xFFFFFFFF, 0, 0};
        out[1] = {{q.x + 0.5f, q.y + 0.5f, q.z}, 0xFFFFFFFF, 1, 0};
        out[2] = {{q.x + 0.5f, q.y - 0.5f, q.z}, 0xFFFFFFFF, 1, 1};
        out[3] = {{q.x - 0.5f, q.y - 0.5f, q.z}, 0xFFFFFFFF, 0, 1};
        out += 4;
      }
      if (sorted) {
        // Only the depth values are sorted; the quads stay in particle order.
        for (size_t i = 0; i < ps.size(); ++i) depths[i] = ps[i].position.z;
        std::sort(depths.begin(), depths.end());
      }
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
  };
}

XQ_BENCH_PAIR("gr/cloud/unsorted", 0.5, Ours(0), Plain(false), 3);
XQ_BENCH_PAIR("gr/cloud/sorted", 0.5, Ours(kSort), Plain(true));

}  // namespace
