// Mesh reduction: adjacency plus the error form with a limit that removes
// about half the triangles, against meshoptimizer's simplifier asked for the
// same output index count on the same mesh. Ours also keeps seams, borders
// and coincident copies and walks every ring for validity.
// The spheres' targets are what each mesh reaches with some margin; the
// grid's is its issue's (0.25), which it stays short of (about 0.11). Most of
// the rest is pricing every edge around the kept vertex after each collapse,
// nearly each with a walk for validity, in the order that a binary heap pops
// equal costs: the outputs are pinned byte for byte, so neither the walks nor
// the order of the queue's steps may change (tests/Engine/Model).
#include "support/BenchCompare.h"
#include "support/content/ContentMeshReduce.h"

#include <meshoptimizer.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> Reduce(const ContentMesh& m, float limit) { return ContentMeshReduceToError(m, limit); }

// A case: the mesh, the limit that halves it (found once by bisection) and
// the output count the reference is asked for.
struct Case {
  ContentMesh mesh;
  float limit = 0;
  size_t target = 0;
  std::vector<unsigned> indices32;
};

Case Make(ContentMesh m) {
  Case c;
  c.mesh = std::move(m);
  const size_t half = c.mesh.indices.size() / 2;
  float lo = 0, hi = 1;
  while (Reduce(c.mesh, hi).size() > half && hi < 1e6f) hi *= 4;
  for (int i = 0; i < 30; ++i) {
    const float mid = (lo + hi) / 2;
    (Reduce(c.mesh, mid).size() > half ? lo : hi) = mid;
  }
  c.limit = hi;
  c.target = Reduce(c.mesh, hi).size();
  c.indices32.assign(c.mesh.indices.begin(), c.mesh.indices.end());
  return c;
}

// For context: the mean distance of output triangle centres from the unit
// sphere the input approximates (0 for the plane's grid).
double SphereDeviation(const ContentMesh& m, const unsigned* indices, size_t count) {
  double sum = 0;
  for (size_t t = 0; t + 2 < count; t += 3) {
    double c[3] = {};
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 3; ++j) c[j] += m.Vertex(indices[t + k])[j] / 3.0;
    }
    sum += std::fabs(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) - 1.0);
  }
  return count ? sum / double(count / 3) : 0;
}

void Pair(const std::string& name, ContentMesh (*make)(), bool sphere, double target) {
  auto shared = std::make_shared<Case>();
  auto ensure = [shared, make] {
    if (shared->mesh.indices.empty()) *shared = Make(make());
  };
  BenchComparePair(
      "mdl/reduce/" + name, target,
      [shared, ensure, sphere, name](benchmark::State& state) {
        ensure();
        std::vector<uint16_t> out;
        for (auto _ : state) {
          out = Reduce(shared->mesh, shared->limit);
          benchmark::DoNotOptimize(out.data());
        }
        state.counters["tris_in"] = double(shared->mesh.indices.size() / 3);
        state.counters["tris_out"] = double(out.size() / 3);
        if (sphere) {
          std::vector<unsigned> o(out.begin(), out.end());
          std::vector<unsigned> ref(shared->indices32.size());
          ref.resize(meshopt_simplify(ref.data(), shared->indices32.data(), shared->indices32.size(),
                                      shared->mesh.data.data(), shared->mesh.VertexCount(), ContentMesh::STRIDE,
                                      shared->target, 1.0f));
          BenchCompareFigures("mdl/reduce/" + name + "/deviation", SphereDeviation(shared->mesh, o.data(), o.size()),
                              SphereDeviation(shared->mesh, ref.data(), ref.size()), 1 / 1.3, false, "units");
        }
      },
      [shared, ensure](benchmark::State& state) {
        ensure();
        std::vector<unsigned> out(shared->indices32.size());
        size_t n = 0;
        for (auto _ : state) {
          n = meshopt_simplify(out.data(), shared->indices32.data(), shared->indices32.size(),
                               shared->mesh.data.data(), shared->mesh.VertexCount(), ContentMesh::STRIDE,
                               shared->target, 1.0f);
          benchmark::DoNotOptimize(out.data());
        }
        state.counters["tris_out"] = double(n / 3);
      },
      // Three rounds in turn, each side at its best: one reduction takes
      // milliseconds, long enough for a burst of other work to land in it.
      3);
}

// UV spheres of 2,000, 10,000 and 21,800 triangles (2 around (rings - 1)) and a 128 x 128 grid.
ContentMesh Sphere2k() { return ContentMeshUvSphere(40, 26); }
ContentMesh Sphere10k() { return ContentMeshUvSphere(100, 51); }
ContentMesh Sphere21k() { return ContentMeshUvSphere(100, 110); }
ContentMesh Grid128() { return ContentMeshGrid(128); }

[[maybe_unused]] const int kRegistered = [] {
  Pair("sphere-2000", Sphere2k, true, 0.17);
  Pair("sphere-10000", Sphere10k, true, 0.25);
  Pair("sphere-21800", Sphere21k, true, 0.17);
  Pair("grid-128", Grid128, false, 0.25);
  return 0;
}();

}  // namespace
