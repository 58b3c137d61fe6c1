// Files of a composite model: the base skeleton and small parts made for it.
#include "support/content/Content.h"
#include "support/content/ContentModelComposite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Key times count in units of 0.00001 s, so 100000 of them make one second.
constexpr uint32_t kSecond = 100000;

// Packs six words into 24 bytes: key at 0, position at 4 to 15, bone at 16, visibility object at
// 20. The three zero words only hold room for the position, which the second copy writes over
// them.
std::array<uint8_t, 24> LinkPoint(uint32_t key, ContentVec3 at, uint32_t bone, uint32_t visibility) {
  std::array<uint8_t, 24> rec{};
  const uint32_t words[6] = {key, 0, 0, 0, bone, visibility};
  std::memcpy(rec.data(), words, sizeof(words));
  std::memcpy(rec.data() + 4, at.data(), 12);
  return rec;
}

}  // namespace

ContentModel ContentModelCompositeBase() {
  ContentModel m;
  m.skeletonSignature = CONTENT_COMPOSITE_SKELETON;
  m.visibilitySignature = CONTENT_COMPOSITE_VISIBILITY;
  m.animFlags = 0x01;
  const uint32_t parents[CONTENT_COMPOSITE_BONES] = {0, 1, 2, 2, 4, 2, 6, 1};  // 1-based, 0 a root
  for (uint32_t j = 0; j < CONTENT_COMPOSITE_BONES; ++j) {
    ContentModelBone bone;
    bone.flags = parents[j];
    bone.pivot = {float(j), float(j % 3), 1.0f + float(j) / 2};
    if (j) {
      // A quaternion holds the half angle, so bone j turns 0.2 * j radians about x by the end of
      // the sequence: 1.4 for bone 7. Sine and cosine of one angle keep it of unit length.
      const float s = std::sin(0.1f * float(j)), c = std::cos(0.1f * float(j));
      bone.rotations = {{0, {0, 0, 0, 1}}, {kSecond, {s, 0, 0, c}}};
      bone.translations = {{0, {0, 0, 0}}, {kSecond, {0.5f, float(j), 0}}};
    }
    m.bones.push_back(bone);
  }
  m.linkPoints = {LinkPoint(CONTENT_COMPOSITE_HAND_KEY, {1, 2, 3}, 6, 0),
                  LinkPoint(CONTENT_COMPOSITE_HEAD_KEY, {4, 5, 6}, 2, 1)};
  // Two tracks, because the head's link point above names visibility object 1, which needs a
  // second entry.
  m.visibilityTracks = {{0, 0, {0}}, {0, 0, {0}}};
  for (uint32_t key : {0x11u, 0x22u, 0x33u}) {
    ContentModelTexTransform t;
    t.key = key;
    t.translations = {{0, {float(key), 0, 0}}};
    m.texTransforms.push_back(t);
  }
  // The deformer names sequence id 1, the id given to the sequence pushed next; change both
  // together.
  m.deformers.push_back({0, 1, 0, {1, 6, 8}});
  m.sequences.push_back({0, 1, 0, kSecond, 0, 0, 0, 0});
  m.points.push_back({0, {0, 0, 1}});
  return m;
}

ContentModel ContentModelCompositePart(const char16_t* texture, std::vector<uint32_t> bones) {
  ContentModel m;
  m.skeletonSignature = CONTENT_COMPOSITE_SKELETON;
  m.visibilitySignature = CONTENT_COMPOSITE_VISIBILITY;
  m.geoFlags = 0x01;
  m.textureNames = {texture};
  ContentModelStageMaterial material;
  material.stages.push_back({});
  m.stageMaterials.push_back(material);
  ContentModelGeoset g;
  for (const ContentVec3& p : {ContentVec3{0, 0, 0}, ContentVec3{1, 0, 0}, ContentVec3{1, 1, 0}, ContentVec3{0, 1, 0}}) {
    g.positions.push_back(p);
    g.normals.push_back({0, 0, 1});
  }
  g.texSets = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  g.levels[0] = {0, 1, 2, 0, 2, 3};
  // One group holding all the given bones. The geoset leaves vertexGroups empty, which puts every
  // vertex in group 0, so the whole quad follows this group.
  g.groupValues = {uint32_t(bones.size())};
  g.boneIndices = bones;
  m.geosets.push_back(g);
  m.bones.push_back({});
  m.sequences.push_back({0, 1, 0, kSecond, 0, 0, 0, 0});
  return m;
}

namespace {

// Bone chains of the set's parts (0-based).
const std::vector<uint32_t> kSetChains[6] = {
    {4, 5, 6},                                 // head: neck, head, jaw
    {1, 2, 3},                                 // body: pelvis, spine, chest
    {19, 20, 21, 22, 23, 24, 25, 26, 27, 28},  // legs
    {7, 8, 9, 10, 13, 14, 15, 16},             // hands
    {10, 11, 12},                              // weapon, held by the left hand
    {29},                                      // cape
};
// Borders as (upper part, lower part): the upper part's strip ends on the
// seam row, the lower part's strip starts on it.
constexpr uint32_t kSetBorders[6][2] = {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {1, 5}, {2, 5}};

}  // namespace

// The body takes part in four borders and so gets 16 * rows vertices, the most of the six parts.
// Its indices are 16 bits wide, which limits rows to 4096. With one row there are seam vertices
// but no triangles.
ContentCompositeSet ContentModelCompositeSet(uint32_t rows) {
  ContentCompositeSet set;
  ContentModel& base = set.base;
  base.skeletonSignature = CONTENT_COMPOSITE_SKELETON;
  base.visibilitySignature = CONTENT_COMPOSITE_VISIBILITY;
  base.animFlags = 0x01;
  // 1-based parents.
  const uint32_t parents[CONTENT_COMPOSITE_SET_BONES] = {
      0, 1, 2, 3, 4, 5, 6,           // root .. jaw
      4, 8, 9, 10, 11, 12,           // left arm from the chest
      4, 14, 15, 16, 17, 18,         // right arm
      2, 20, 21, 22, 23,             // left leg from the pelvis
      2, 25, 26, 27, 28,             // right leg
      2};                            // cape, from the pelvis: bones come depth first
  for (uint32_t j = 0; j < CONTENT_COMPOSITE_SET_BONES; ++j) {
    ContentModelBone bone;
    bone.flags = parents[j];
    bone.pivot = {float(j % 5), float(j % 3), float(j) / 4};
    if (j) {
      const float s = std::sin(0.05f * float(j)), c = std::cos(0.05f * float(j));
      bone.rotations = {{0, {0, 0, 0, 1}}, {kSecond, {0, s, 0, c}}};
      bone.translations = {{0, {0, 0, 0}}, {kSecond, {0.25f, float(j % 4), 0}}};
    }
    base.bones.push_back(bone);
  }
  base.linkPoints = {LinkPoint(CONTENT_COMPOSITE_HEAD_KEY, {0, 0, 1}, 5, 0),
                     LinkPoint(CONTENT_COMPOSITE_HAND_KEY, {0, 1, 0}, 16, 0)};
  base.sequences.push_back({0, 1, 0, kSecond, 0, 0, 0, 0});
  base.points.push_back({0, {0, 0, 1}});

  const char16_t* textures[6] = {u"skin.dds", u"skin.dds", u"skin.dds", u"skin.dds", u"blade.dds", u"cape.dds"};
  const uint32_t cols = CONTENT_COMPOSITE_SET_SEAM_COLUMNS;
  for (uint32_t p = 0; p < 6; ++p) {
    ContentModel part = ContentModelCompositePart(textures[p], {0});
    ContentModelGeoset& g = part.geosets[0];
    // Drops the quad but keeps the part's signatures, texture, material, bone and sequence. The
    // reference stays bound to the same geoset, which is filled again below.
    g = ContentModelGeoset{};
    g.texSets.resize(1);
    const std::vector<uint32_t>& chain = kSetChains[p];
    // One group of one bone for each link of the chain, so group i moves with chain[i].
    g.groupValues.assign(chain.size(), 1);
    g.boneIndices = chain;
    for (uint32_t b = 0; b < 6; ++b) {
      const bool upper = kSetBorders[b][0] == p, lower = kSetBorders[b][1] == p;
      if (!upper && !lower) continue;
      // The strip runs down to the seam row (upper) or down from it (lower).
      const uint16_t first = uint16_t(g.positions.size());
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t seamRow = upper ? rows - 1 : 0;
        // With 3 rows an upper strip has y = 2, 1, 0 and a lower one 0, -1, -2. Both seam rows lie
        // at y = 0 with the same x values, so the two parts meet there.
        const float y = upper ? float(rows - 1 - r) : -float(r);
        for (uint32_t col = 0; col < cols; ++col) {
          const uint32_t v = uint32_t(g.positions.size());
          g.positions.push_back({float(b * 10 + col), y, 0});
          g.normals.push_back({0, 0, 1});
          g.texSets[0].push_back({float(col) / cols, y / float(rows)});
          // Upper strips end on the chain's last bone, lower ones start on its first.
          g.vertexGroups.push_back(uint32_t((size_t(r) * chain.size()) / rows));
          if (r == seamRow) {
            std::array<uint8_t, 12> item{};
            // The border and column words are equal in both parts that share the seam; only the
            // vertex number is the part's own.
            const uint32_t words[3] = {v, 0x5EA0 + b, col};
            std::memcpy(item.data(), words, 12);
            g.items.push_back(item);
          }
        }
      }
      for (uint32_t r = 0; r + 1 < rows; ++r) {
        for (uint32_t col = 0; col + 1 < cols; ++col) {
          // Corner a is in row r and c is straight below it in the next row. Adding first moves
          // the indices past the strips already in this geoset.
          const uint16_t a = uint16_t(first + r * cols + col), c = uint16_t(a + cols);
          g.levels[0].insert(g.levels[0].end(), {a, uint16_t(a + 1), uint16_t(c + 1), a, uint16_t(c + 1), c});
        }
      }
    }
    // Reduced levels: every other triangle, then every fourth.
    for (uint32_t level = 1; level < 3; ++level) {
      // The stride counts indices: 12 for level 1 and 24 for level 2, with one triangle taken at
      // each step. A single strip of 3 rows has 36 indices and yields 9 and 6.
      const size_t stride = size_t(6) << level;
      for (size_t k = 0; k + 3 <= g.levels[0].size(); k += stride)
        g.levels[level].insert(g.levels[level].end(), g.levels[0].begin() + k, g.levels[0].begin() + k + 3);
    }
    // Seam entries ascending by vertex.
    std::sort(g.items.begin(), g.items.end(), [](const auto& x, const auto& y) {
      // The entries are byte arrays, so the vertex number is read out as a word; comparing the
      // bytes in order would not sort little-endian numbers.
      uint32_t a, b;
      std::memcpy(&a, x.data(), 4);
      std::memcpy(&b, y.data(), 4);
      return a < b;
    });
    if (p == 4) {
      ContentModelEmitter emitter;
      emitter.bone = 16;
      ContentModelCloudShape shape;
      const uint32_t bone = 16;
      std::memcpy(shape.raw.data(), &bone, 4);
      emitter.shapes = {shape};
      part.emitters = {emitter};
    }
    if (p == 5) {
      part.extendedStages = 1;
      // The blit byte is written only when extendedStages is non-zero, so the two settings belong
      // together.
      part.stageMaterials[0].stages[0].blit = 3;  // slot 2
      ContentModelCloth cape;
      cape.groupSizes = {1};
      cape.boneList = {29};
      cape.texturePairs = 1;
      // Each vertex is five floats, a position and one texture pair, so these 15 make three
      // vertices. All three are locked, which is why there are three words and no free weights or
      // constraints.
      cape.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
      cape.indices = {0, 1, 2};
      cape.lockedCount = 3;
      cape.words = {1, 2, 3};
      cape.anchors.resize(1);
      cape.anchors[0][0] = 3;  // the chest
      cape.flags = 0x02;
      part.cloth = {cape};
    }
    set.parts.push_back(part);
  }
  return set;
}
