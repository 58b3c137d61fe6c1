// Small triangle meshes for the mesh reduction.
#include "support/content/ContentMesh.h"

#include <algorithm>
#include <cmath>

// The index is taken before the append, so it names the vertex being added. It has 16 bits, which
// is why the builders below clamp their sizes.
uint16_t ContentMesh::Add(float x, float y, float z, float u, float v) {
  const uint16_t index = uint16_t(VertexCount());
  data.insert(data.end(), {x, y, z, u, v});
  return index;
}

void ContentMesh::Triangle(uint16_t a, uint16_t b, uint16_t c) { indices.insert(indices.end(), {a, b, c}); }

// The upper clamp of 254 gives 255 x 255 = 65025 vertices, which 16-bit indices can still reach;
// the lower one keeps the divisions by n defined.
ContentMesh ContentMeshGrid(uint32_t n) {
  n = std::clamp(n, 1u, 254u);
  ContentMesh m;
  for (uint32_t y = 0; y <= n; ++y) {
    for (uint32_t x = 0; x <= n; ++x) m.Add(float(x), float(y), 0, float(x) / float(n), float(y) / float(n));
  }
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      // With n = 2, the quad at x = 1, y = 0 has a = 1, b = 2, c = 4, d = 5. Both triangles run
      // counter-clockwise seen from +z.
      const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     d = uint16_t(c + 1);
      m.Triangle(a, b, d);
      m.Triangle(a, d, c);
    }
  }
  return m;
}

// At the limits there are 251 x 251 = 63001 vertices, within 16-bit indices. Fewer than 3 segments
// or 2 rings would enclose no volume.
ContentMesh ContentMeshUvSphere(uint32_t around, uint32_t rings) {
  around = std::clamp(around, 3u, 250u);
  rings = std::clamp(rings, 2u, 250u);
  ContentMesh m;
  const double pi = 3.14159265358979323846;
  for (uint32_t r = 0; r <= rings; ++r) {
    const double theta = pi * double(r) / double(rings);
    // Poles exactly on the axis, so their copies coincide.
    const double ring = (r == 0 || r == rings) ? 0 : std::sin(theta), height = r == 0 ? 1 : r == rings ? -1 : std::cos(theta);
    for (uint32_t s = 0; s <= around; ++s) {
      // The last column repeats the first one's positions exactly.
      const double phi = 2 * pi * double(s % around) / double(around);
      m.Add(float(ring * std::cos(phi)), float(ring * std::sin(phi)), float(height),
            float(s) / float(around), float(r) / float(rings));
    }
  }
  const uint32_t row = around + 1;
  for (uint32_t r = 0; r < rings; ++r) {
    for (uint32_t s = 0; s < around; ++s) {
      const uint16_t a = uint16_t(r * row + s), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
      // Outward winding; the pole rows meet in a point.
      if (r > 0) m.Triangle(a, c, b);
      // In the last row c and d are both the pole, so this triangle would have no area; the test
      // above drops a, c, b at the first pole likewise. With 4 segments and 2 rings, 4 + 4 = 8
      // triangles remain.
      if (r + 1 < rings) m.Triangle(b, c, d);
    }
  }
  return m;
}

ContentMesh ContentMeshSeamedCube() {
  ContentMesh m;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      // Taking the axes in cyclic order makes u cross v point along +axis, so the corners run
      // counter-clockwise seen from the positive side.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const uint16_t first = uint16_t(m.VertexCount());
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        float p[3] = {};
        p[axis] = sign;
        p[u] = c[0];
        p[v] = c[1];
        m.Add(p[0], p[1], p[2], (c[0] + 1) / 2, (c[1] + 1) / 2);
      }
      if (sign > 0) {
        m.Triangle(first, uint16_t(first + 1), uint16_t(first + 2));
        m.Triangle(first, uint16_t(first + 2), uint16_t(first + 3));
      } else {
        // Seen from the negative side the same corners run clockwise, so two indices swap to keep
        // the face pointing outward.
        m.Triangle(first, uint16_t(first + 2), uint16_t(first + 1));
        m.Triangle(first, uint16_t(first + 3), uint16_t(first + 2));
      }
    }
  }
  return m;
}
