#pragma once
// Small triangle meshes for the mesh reduction's tests, benchmarks and fuzz
// seeds: an interleaved vertex block (position, one texture pair) and a
// 16-bit triangle list. No GoogleTest.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ContentMesh {
  static constexpr uint32_t FORMAT = 0x101;  // position and texture set 0
  static constexpr uint32_t STRIDE = 20;
  std::vector<float> data;  // x, y, z, u, v per vertex
  std::vector<uint16_t> indices;

  uint32_t VertexCount() const { return uint32_t(data.size() / 5); }
  const float* Vertex(uint32_t v) const { return data.data() + size_t(v) * 5; }
  uint16_t Add(float x, float y, float z, float u, float v);
  void Triangle(uint16_t a, uint16_t b, uint16_t c);
};

// n x n quads (2 n^2 triangles) in the plane z = 0 from (0, 0) to (n, n);
// one vertex per grid point.
ContentMesh ContentMeshGrid(uint32_t n);
// A unit sphere of `around` segments and `rings` rings (2 around (rings - 1)
// triangles). The texture seam is a second column of vertices at the first
// one's positions and each pole a row of around + 1 copies, so the sphere is
// closed only once coincident vertices are welded.
ContentMesh ContentMeshUvSphere(uint32_t around, uint32_t rings);
// A cube of side 2 with four vertices of its own per face (each face the
// whole texture): every corner is three coincident copies.
ContentMesh ContentMeshSeamedCube();
