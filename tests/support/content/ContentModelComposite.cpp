// Files of a composite model: the base skeleton and small parts made for it.
#include "support/content/Content.h"
#include "support/content/ContentModelComposite.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kSecond = 100000;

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
      const float s = std::sin(0.1f * float(j)), c = std::cos(0.1f * float(j));
      bone.rotations = {{0, {0, 0, 0, 1}}, {kSecond, {s, 0, 0, c}}};
      bone.translations = {{0, {0, 0, 0}}, {kSecond, {0.5f, float(j), 0}}};
    }
    m.bones.push_back(bone);
  }
  m.linkPoints = {LinkPoint(CONTENT_COMPOSITE_HAND_KEY, {1, 2, 3}, 6, 0),
                  LinkPoint(CONTENT_COMPOSITE_HEAD_KEY, {4, 5, 6}, 2, 1)};
  m.visibilityTracks = {{0, 0, {0}}, {0, 0, {0}}};
  for (uint32_t key : {0x11u, 0x22u, 0x33u}) {
    ContentModelTexTransform t;
    t.key = key;
    t.translations = {{0, {float(key), 0, 0}}};
    m.texTransforms.push_back(t);
  }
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
  g.groupValues = {uint32_t(bones.size())};
  g.boneIndices = bones;
  m.geosets.push_back(g);
  m.bones.push_back({});
  m.sequences.push_back({0, 1, 0, kSecond, 0, 0, 0, 0});
  return m;
}
