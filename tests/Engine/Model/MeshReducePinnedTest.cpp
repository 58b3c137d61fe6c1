// The mesh reduction's outputs pinned by hash over a spread of meshes, limits,
// counts, formats and fixed lists: a change of the records or the queue that
// keeps the algorithm must keep every output byte for byte.
#include "Engine/Graphics/GrGeoApi.h"
#include "support/content/ContentMeshReduce.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

uint64_t Fnv(const std::vector<uint16_t>& v) {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t x : v) {
    for (int k = 0; k < 2; ++k) {
      h ^= uint8_t(x >> (8 * k));
      h *= 1099511628211ull;
    }
  }
  return h ^ v.size();
}

// A grid bent by a seeded ripple, with texture coordinates torn along a
// diagonal (seams), a repeated triangle and a zero-area one.
ContentMesh Rumpled(uint32_t n, uint32_t seed) {
  ContentMesh m = ContentMeshGrid(n);
  uint32_t x = seed;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return float(x >> 8) / float(1u << 24);
  };
  for (uint32_t v = 0; v < m.VertexCount(); ++v) {
    m.data[v * 5 + 2] = next() * 0.6f;
    m.data[v * 5 + 3] = m.data[v * 5] / float(n) + (v % 7 == 0 ? 0.5f : 0);
  }
  m.Triangle(0, 1, uint16_t(n + 2));
  m.Triangle(3, 3, 4);
  return m;
}

struct Pin {
  const char* name;
  uint64_t hash;
};

TEST(MeshReducePinned, OutputsKeepTheirHashes) {
  constexpr uint32_t kNoUv = GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_COLOR;
  struct Mesh {
    const char* name;
    ContentMesh mesh;
    std::vector<uint32_t> fixed;
    // A large mesh: its own limits around halving it, one format, one
    // count: the test stays short under the sanitizers.
    std::vector<float> largeLimits;
  };
  const std::vector<Mesh> meshes = {
      {"grid8", ContentMeshGrid(8), {}, {}},
      {"grid32-fixed", ContentMeshGrid(32), {0, 32, 500, 1088}, {}},
      {"grid128", ContentMeshGrid(128), {}, {0.05f, 0.2f}},
      {"sphere16x8", ContentMeshUvSphere(16, 8), {}, {}},
      {"sphere40x26", ContentMeshUvSphere(40, 26), {3, 77}, {}},
      {"sphere100x110", ContentMeshUvSphere(100, 110), {}, {0.7f, 0.9f}},
      {"cube", ContentMeshSeamedCube(), {}, {}},
      {"rumpled24", Rumpled(24, 7), {5, 6, 7}, {}},
      {"rumpled48", Rumpled(48, 99), {}, {}},
  };
  std::string got;
  for (const Mesh& m : meshes) {
    MeshAdjacencyInfo adjacency;
    ContentMeshAdjacency(m.mesh, &adjacency);
    for (uint32_t format : {uint32_t(ContentMesh::FORMAT), kNoUv}) {
      const bool large = !m.largeLimits.empty();
      if (large && format == kNoUv) continue;
      std::vector<uint16_t> all;
      const std::vector<float> limits =
          large ? m.largeLimits
                : std::vector<float>{0.0005f, 0.003f, 0.02f, 0.1f, 1.0f, std::numeric_limits<float>::max()};
      for (float limit : limits) {
        Array<uint16_t> out;
        MeshReduceToError(ContentMeshInput(m.mesh, adjacency, m.fixed, format), limit, &out);
        if (large) EXPECT_LT(out.Count(), m.mesh.indices.size() * 95 / 100) << m.name << " " << limit;  // real work
        all.insert(all.end(), out.begin(), out.end());
      }
      const uint32_t triangles = uint32_t(m.mesh.indices.size() / 3);
      const std::vector<uint32_t> keeps =
          large ? std::vector<uint32_t>{triangles / 2}
                : std::vector<uint32_t>{0, triangles / 4, triangles / 2, triangles * 9 / 10};
      for (uint32_t keep : keeps) {
        Array<uint16_t> out;
        MeshReduceToCount(ContentMeshInput(m.mesh, adjacency, m.fixed, format), keep, &out);
        all.insert(all.end(), out.begin(), out.end());
      }
      char line[96];
      snprintf(line, sizeof line, "      {\"%s/%s\", 0x%016" PRIx64 "ull},\n", m.name, format == kNoUv ? "xyz" : "uv",
               Fnv(all));
      got += line;
    }
  }
  static const Pin kPins[] = {
      {"grid8/uv", 0x554b3ec09489a204ull},
      {"grid8/xyz", 0x6b4fe8812328822bull},
      {"grid32-fixed/uv", 0xe1da6c3cc9643902ull},
      {"grid32-fixed/xyz", 0x46fe35396364dda3ull},
      {"grid128/uv", 0x068ebcfdd728dbaaull},
      {"sphere16x8/uv", 0x9aeefb1feabd6a4bull},
      {"sphere16x8/xyz", 0x64e97ccf46562d60ull},
      {"sphere40x26/uv", 0x46b793299e5897b8ull},
      {"sphere40x26/xyz", 0xe0452a12d33f6668ull},
      {"sphere100x110/uv", 0x68b5970d3cfdb0abull},
      {"cube/uv", 0x9e116ffc4a4e260dull},
      {"cube/xyz", 0xc372c2fac1e4ef5full},
      {"rumpled24/uv", 0xbe83cca0b802c3c0ull},
      {"rumpled24/xyz", 0x1e02c946d33bdc7cull},
      {"rumpled48/uv", 0xd69a53df6b7397d3ull},
      {"rumpled48/xyz", 0x0ed88e7e8ed46e1bull},
  };
  std::string want;
  for (const Pin& p : kPins) {
    char line[96];
    snprintf(line, sizeof line, "      {\"%s\", 0x%016" PRIx64 "ull},\n", p.name, p.hash);
    want += line;
  }
  EXPECT_EQ(got, want);
}

// The benchmark's grid at the limit that halves it there (found by
// bisection): a faster reduction gives these indices byte for byte.
TEST(MeshReducePinned, TheBenchmarksGridHalvesAsBefore) {
  const std::vector<uint16_t> out = ContentMeshReduceToError(ContentMeshGrid(128), 0x1.d25d66p-5f);
  EXPECT_EQ(out.size(), 48966u);
  EXPECT_EQ(Fnv(out), 0x729b99551e49fa11ull);
}

}  // namespace
