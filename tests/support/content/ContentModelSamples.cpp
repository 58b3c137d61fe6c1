// Sample models for tests: small meshes made in memory, each with the least
// a model needs to load and play (a material, a bone, a sequence, a point).
#include "support/content/Content.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kSecond = 100000;  // key times are in units of 0.00001 s

// One stage material of one stage over texture name 0, one root bone, one
// sequence of a second, one point.
ContentModel Base(const char16_t* texture) {
  ContentModel m;
  m.skeletonSignature = 0x5EED0001;
  m.visibilitySignature = 0x5EED0002;
  m.textureNames = {texture};
  ContentModelStageMaterial material;
  material.stages.push_back({});
  m.stageMaterials.push_back(material);
  m.bones.push_back({});
  m.sequences.push_back({0, 1, 0, kSecond, 0, 0, 0, 0});
  m.points.push_back({0, {0, 0, 1}});
  return m;
}

void AddTriangle(ContentModelGeoset* g, uint16_t a, uint16_t b, uint16_t c) {
  g->levels[0].insert(g->levels[0].end(), {a, b, c});
}

// A vertex with its normal and one texture coordinate pair.
void AddVertex(ContentModelGeoset* g, ContentVec3 p, ContentVec3 n, ContentVec2 uv) {
  g->positions.push_back(p);
  g->normals.push_back(n);
  if (g->texSets.empty()) g->texSets.resize(1);
  g->texSets[0].push_back(uv);
}

}  // namespace

ContentModel ContentModelTriangle() {
  ContentModel m = Base(u"triangle.dds");
  ContentModelGeoset g;
  AddVertex(&g, {0, 0, 0}, {0, 0, -1}, {0, 0});
  AddVertex(&g, {1, 0, 0}, {0, 0, -1}, {1, 0});
  AddVertex(&g, {0, 1, 0}, {0, 0, -1}, {0, 1});
  AddTriangle(&g, 0, 1, 2);
  m.geosets.push_back(g);
  return m;
}

ContentModel ContentModelCube() {
  ContentModel m = Base(u"cube.dds");
  ContentModelGeoset g;
  // Per face its normal axis and sign; four corners of its own, so each face
  // has flat normals and a whole texture.
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      ContentVec3 normal{};
      normal[axis] = sign;
      const uint16_t first = uint16_t(g.positions.size());
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        ContentVec3 p{};
        p[axis] = sign;
        p[u] = c[0];
        p[v] = c[1];
        AddVertex(&g, p, normal, {(c[0] + 1) / 2, (c[1] + 1) / 2});
      }
      // Outward winding whichever the sign.
      if (sign > 0) {
        AddTriangle(&g, first, uint16_t(first + 1), uint16_t(first + 2));
        AddTriangle(&g, first, uint16_t(first + 2), uint16_t(first + 3));
      } else {
        AddTriangle(&g, first, uint16_t(first + 2), uint16_t(first + 1));
        AddTriangle(&g, first, uint16_t(first + 3), uint16_t(first + 2));
      }
    }
  }
  m.geosets.push_back(g);
  return m;
}

ContentModel ContentModelSphere(uint32_t segments) {
  const uint32_t around = std::clamp(segments, 3u, 180u);
  const uint32_t rings = std::max(2u, around / 2);
  ContentModel m = Base(u"sphere.dds");
  ContentModelGeoset g;
  const float pi = 3.14159265f;
  for (uint32_t r = 0; r <= rings; ++r) {
    const float theta = pi * float(r) / float(rings);
    for (uint32_t s = 0; s <= around; ++s) {
      const float phi = 2 * pi * float(s) / float(around);
      const ContentVec3 p{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      AddVertex(&g, p, p, {float(s) / float(around), float(r) / float(rings)});
    }
  }
  const uint32_t row = around + 1;
  for (uint32_t r = 0; r < rings; ++r) {
    for (uint32_t s = 0; s < around; ++s) {
      const uint16_t a = uint16_t(r * row + s), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
      // The pole rows meet in a point: one triangle per segment there.
      if (r > 0) AddTriangle(&g, a, c, b);
      if (r + 1 < rings) AddTriangle(&g, b, c, d);
    }
  }
  m.geosets.push_back(g);
  return m;
}

ContentModel ContentModelGrid(uint32_t n) {
  n = std::clamp(n, 1u, 255u);
  ContentModel m = Base(u"grid.dds");
  ContentModelGeoset g;
  for (uint32_t y = 0; y <= n; ++y) {
    for (uint32_t x = 0; x <= n; ++x) {
      AddVertex(&g, {float(x), float(y), 0}, {0, 0, -1}, {float(x) / float(n), float(y) / float(n)});
    }
  }
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     d = uint16_t(c + 1);
      AddTriangle(&g, a, b, d);
      AddTriangle(&g, a, d, c);
    }
  }
  m.geosets.push_back(g);
  return m;
}

ContentModel ContentModelArm() {
  ContentModel m = Base(u"arm.dds");
  // A composite base skeleton: bone flags hold the parent's 1-based number.
  m.animFlags = 0x01;
  ContentModelBone upper;
  ContentModelBone lower;
  lower.pivot = {1, 0, 0};
  lower.flags = 1;
  const float h = 0.70710678f;  // a quarter turn about z at mid-sequence
  lower.rotations = {{0, {0, 0, 0, 1}}, {kSecond / 2, {0, 0, h, h}}, {kSecond, {0, 0, 0, 1}}};
  m.bones = {upper, lower};

  // Two runs of vertices, one per bone, each a quad along x.
  ContentModelGeoset g;
  for (uint32_t group = 0; group < 2; ++group) {
    const float x0 = float(group), x1 = x0 + 1;
    const uint16_t first = uint16_t(g.positions.size());
    for (const ContentVec3& p : {ContentVec3{x0, 0, 0}, ContentVec3{x1, 0, 0}, ContentVec3{x1, 1, 0},
                                 ContentVec3{x0, 1, 0}}) {
      AddVertex(&g, p, {0, 0, -1}, {p[0] / 2, p[1]});
      g.vertexGroups.push_back(group);
    }
    AddTriangle(&g, first, uint16_t(first + 1), uint16_t(first + 2));
    AddTriangle(&g, first, uint16_t(first + 2), uint16_t(first + 3));
  }
  g.groupValues = {1, 1};
  g.boneIndices = {0, 1};
  m.geosets.push_back(g);
  return m;
}

ContentModel ContentModelHumanoid() {
  ContentModel m = Base(u"humanoid.dds");
  struct Joint {
    int parent;
    ContentVec3 pivot;  // up is -z
  };
  static const Joint joints[CONTENT_HUMANOID_BONES] = {
      {-1, {0, 0, -40}},                                                                  // 0 pelvis
      {0, {0, 0, -48}},     {1, {0, 0, -56}},    {2, {0, 0, -64}},                         // 1-3 spine, chest
      {3, {0, 0, -70}},     {4, {0, 0, -74}},    {5, {0, 2, -76}},                         // 4-6 neck, head, jaw
      {3, {4, 0, -66}},     {7, {10, 0, -66}},   {8, {22, 0, -66}},                        // 7-9 left arm
      {9, {32, 0, -66}},    {10, {35, 1, -66}},  {10, {35, -1, -66}},                      // 10-12 hand, fingers
      {3, {-4, 0, -66}},    {13, {-10, 0, -66}}, {14, {-22, 0, -66}},                      // 13-15 right arm
      {15, {-32, 0, -66}},  {16, {-35, 1, -66}}, {16, {-35, -1, -66}}, {16, {-34, 4, -66}},  // 16-19 hand, weapon
      {0, {5, 0, -38}},     {20, {5, 0, -20}},   {21, {5, 0, -3}},     {22, {5, 4, -1}},     // 20-23 left leg
      {0, {-5, 0, -38}},    {24, {-5, 0, -20}},  {25, {-5, 0, -3}},    {26, {-5, 4, -1}},    // 24-27 right leg
      {0, {0, -4, -60}},    {28, {0, -5, -40}},                                            // 28-29 cape
  };
  // Pop counts from the parents: depth-first order, so the pop before a bone
  // leaves the previous bone's chain down to its parent.
  int depth[CONTENT_HUMANOID_BONES];
  m.bones.clear();
  for (uint32_t j = 0; j < CONTENT_HUMANOID_BONES; ++j) {
    const int parent = joints[j].parent;
    depth[j] = parent < 0 ? 0 : depth[parent] + 1;
    ContentModelBone b;
    b.pivot = joints[j].pivot;
    b.flags = j == 0 ? 0u : uint32_t(depth[j - 1] - (parent < 0 ? -1 : depth[parent]));
    // A swing about an axis of its own, different in each sequence.
    const float ax = float(j % 3 == 0), ay = float(j % 3 == 1), az = float(j % 3 == 2);
    for (uint32_t k = 0; k <= 30; ++k) {
      const uint32_t time = k * kSecond / 10;
      const float amount = 0.1f + 0.2f * float(k / 10), angle = amount * std::sin(0.7f * float(k) + float(j));
      const float s = std::sin(angle / 2), c = std::cos(angle / 2);
      b.rotations.push_back({time, {ax * s, ay * s, az * s, c}});
      if (j == 0) b.translations.push_back({time, {0, 2.0f * std::sin(0.5f * float(k)), std::cos(float(k))}});
    }
    m.bones.push_back(b);
  }
  m.finalPopCount = uint32_t(depth[CONTENT_HUMANOID_BONES - 1] + 1);
  m.sequences = {{0, 1, 0, kSecond, 0, 0, 0, 0}, {0, 2, kSecond, 2 * kSecond, 0, 0, 0, 0},
                 {0, 3, 2 * kSecond, 3 * kSecond, 0, 0, 0, 0}};
  m.points = {{0, {40, 80, 0}}};

  ContentModelGeoset g;
  for (uint32_t j = 0; j < CONTENT_HUMANOID_BONES; ++j) {
    const ContentVec3& p = joints[j].pivot;
    const uint16_t first = uint16_t(g.positions.size());
    for (uint32_t corner = 0; corner < 8; ++corner) {
      const float dx = corner & 1 ? 1.5f : -1.5f, dy = corner & 2 ? 1.5f : -1.5f, dz = corner & 4 ? 1.5f : -1.5f;
      const float n = 1.0f / std::sqrt(3.0f);
      AddVertex(&g, {p[0] + dx, p[1] + dy, p[2] + dz}, {dx > 0 ? n : -n, dy > 0 ? n : -n, dz > 0 ? n : -n},
                {float(corner & 1), float((corner >> 1) & 1)});
      g.vertexGroups.push_back(j);
    }
    static const uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) AddTriangle(&g, uint16_t(first + f[0]), uint16_t(first + f[1]), uint16_t(first + f[2]));
  }
  g.groupValues.assign(CONTENT_HUMANOID_BONES, 1);
  g.boneIndices.clear();
  for (uint32_t j = 0; j < CONTENT_HUMANOID_BONES; ++j) g.boneIndices.push_back(j);
  m.geosets.push_back(g);
  return m;
}

ContentModelPackedCloth ContentModelCape(uint32_t columns, uint32_t rows) {
  columns = std::clamp(columns, 1u, 200u);
  rows = std::clamp(rows, 1u, 200u);
  ContentModelPackedCloth c;
  c.flags = 0x40;
  c.texturePairs = 1;
  c.groupSizes = {columns + 1};
  c.boneList = {0};
  for (uint32_t y = 0; y <= rows; ++y) {
    for (uint32_t x = 0; x <= columns; ++x) {
      // Hanging down from the top row, which lies at y = 0.
      c.vertices.insert(c.vertices.end(), {float(x), -float(y), 0, float(x) / float(columns),
                                           float(y) / float(rows)});
    }
  }
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < columns; ++x) {
      const uint16_t a = uint16_t(y * (columns + 1) + x), b = uint16_t(a + 1), d = uint16_t(a + columns + 1),
                     e = uint16_t(d + 1);
      c.indices.insert(c.indices.end(), {a, d, b, b, d, e});
    }
  }
  c.lockedCount = uint16_t(columns + 1);
  const uint32_t vertices = c.VertexCount();
  for (uint32_t k = 0; k < vertices; ++k) {
    c.words.push_back(k + 1000);
    if (k >= c.lockedCount) c.weights.push_back({uint16_t(k), uint8_t(k % 256)});
  }
  c.anchors.resize(1);
  c.anchors[0][0] = 1;
  return c;
}
