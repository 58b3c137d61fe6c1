#include "support/content/ContentFigure.h"

#include "Engine/Model/MdlAnimApi.h"
#include "AgentView/AvSeqApi.h"
#include "support/content/ContentModelComposite.h"
#include "support/content/ContentPartTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kFigureSecond = 100000;  // key times are in units of 0.00001 s
constexpr float kFigurePi = 3.14159265f;
// The names of the standing and walking slots (the agent view's slot table,
// slots 2 and 17); running and the other movements fall back to walking.
constexpr uint32_t kFigureStandName = 0x33E46F23, kFigureWalkName = 0x365BE353;
// The stand cycle over its first two seconds, the walk over the third.
constexpr uint32_t kFigureStandStart = 0, kFigureStandEnd = 2 * kFigureSecond;
constexpr uint32_t kFigureWalkStart = 3 * kFigureSecond, kFigureWalkEnd = 4 * kFigureSecond;
constexpr uint32_t kFigureCycleKeys = 8;

// A bone: its parent (-1: none; parents come before their children, depth
// first), its pivot, and how it moves: a turn about `axis` of `walkSwing`
// radians along a sine of the walk's phase (shifted by `phase`), a one-sided
// bend of `walkBend` on the sine's positive half, and `standSwing` over the
// stand cycle.
struct FigureBone {
  int parent;
  ContentVec3 pivot;
  ContentVec3 axis;
  float walkSwing, phase, walkBend, standSwing;
};

// A box of the figure, moved by one bone, in one swatch of the palette.
struct FigureBox {
  uint32_t bone;
  ContentVec3 lo, hi;
  uint32_t swatch;
};

struct FigureRig {
  std::vector<FigureBone> bones;
  std::vector<FigureBox> boxes;
  float bob = 0;  // the root's rise and fall over a step
};

constexpr ContentVec3 kFigureAcross{1, 0, 0};  // legs and arms swing about the figure's side axis
constexpr ContentVec3 kFigureUpright{0, 0, 1};  // a grub's segments and a tail turn about the vertical

// A person `h` units tall; `imp` adds horns and a tail, and a larger head.
FigureRig FigurePerson(float h, bool imp) {
  const float s = h / 120.0f;
  FigureRig r;
  auto v = [s](float x, float y, float z) { return ContentVec3{x * s, y * s, z * s}; };
  r.bones = {
      {-1, v(0, 0, -62), kFigureAcross, 0, 0, 0, 0},                    // 0 pelvis
      {0, v(0, 0, -78), kFigureAcross, 0.04f, 0, 0, 0.03f},             // 1 chest
      {1, v(0, 0, -100), kFigureAcross, 0.03f, kFigurePi, 0, 0.04f},     // 2 head
      {1, v(16, 0, -98), kFigureAcross, 0.4f, kFigurePi, 0, 0.05f},      // 3 left arm
      {3, v(18, 0, -76), kFigureAcross, 0, 0, -0.35f, 0.03f},           // 4 left forearm
      {1, v(-16, 0, -98), kFigureAcross, 0.4f, 0, 0, -0.05f},           // 5 right arm
      {5, v(-18, 0, -76), kFigureAcross, 0, kFigurePi, -0.35f, 0.03f},   // 6 right forearm
      {0, v(7, 0, -62), kFigureAcross, 0.45f, 0, 0, 0},                 // 7 left thigh
      {7, v(7, 0, -32), kFigureAcross, 0, kFigurePi, 0.7f, 0},           // 8 left shin
      {0, v(-7, 0, -62), kFigureAcross, 0.45f, kFigurePi, 0, 0},         // 9 right thigh
      {9, v(-7, 0, -32), kFigureAcross, 0, 0, 0.7f, 0},                 // 10 right shin
  };
  const float head = imp ? 1.35f : 1.0f;
  r.boxes = {
      {0, v(-11, -6, -68), v(11, 6, -56), 1},                                    // hips
      {1, v(-13, -7, -100), v(13, 7, -66), 0},                                   // torso
      {2, v(-8 * head, -8 * head, -101 - 17 * head), v(8 * head, 8 * head, -101), 2},  // head
      {2, v(-2, 8 * head, -101 - 10 * head), v(2, 8 * head + 3, -101 - 6 * head), 2},  // nose
      {2, v(-8.5f * head, -8.5f * head, -101 - 18 * head), v(8.5f * head, 4 * head, -101 - 13 * head), 3},  // hair
      {3, v(14, -3, -98), v(20, 3, -76), 0},   // left upper arm
      {4, v(15, -3, -76), v(20, 3, -56), 2},   // left forearm and hand
      {5, v(-20, -3, -98), v(-14, 3, -76), 0},  // right upper arm
      {6, v(-20, -3, -76), v(-15, 3, -56), 2},  // right forearm and hand
      {7, v(2, -4, -62), v(12, 4, -32), 1},     // left thigh
      {8, v(3, -4, -32), v(11, 4, -4), 1},      // left shin
      {8, v(3, -4, -4), v(11, 10, 0), 3},       // left foot
      {9, v(-12, -4, -62), v(-2, 4, -32), 1},   // right thigh
      {10, v(-11, -4, -32), v(-3, 4, -4), 1},   // right shin
      {10, v(-11, -4, -4), v(-3, 10, 0), 3},    // right foot
  };
  if (imp) {
    const float top = -101 - 17 * head;
    r.boxes.push_back({2, v(-9, -2, top - 9), v(-5, 2, top + 1), 3});  // horns
    r.boxes.push_back({2, v(5, -2, top - 9), v(9, 2, top + 1), 3});
    r.bones.push_back({0, v(0, -6, -60), kFigureUpright, 0.3f, 0, 0, 0.3f});  // 11 tail
    r.boxes.push_back({11, v(-1.5f, -30, -62), v(1.5f, -6, -58), 0});
  }
  r.bob = 2 * s;
  return r;
}

// A wolf on four legs, about 56 units at the head.
FigureRig FigureWolf() {
  FigureRig r;
  r.bones = {
      {-1, {0, 0, -42}, kFigureAcross, 0.03f, 0, 0, 0.01f},       // 0 body
      {0, {0, 28, -46}, kFigureAcross, 0.08f, 0, 0, 0.05f},       // 1 head
      {0, {0, -30, -48}, kFigureUpright, 0.35f, 0, 0, 0.25f},     // 2 tail
      {0, {8, 22, -34}, kFigureAcross, 0.5f, 0, 0, 0},            // 3 front left leg
      {0, {-8, 22, -34}, kFigureAcross, 0.5f, kFigurePi, 0, 0},   // 4 front right
      {0, {8, -22, -34}, kFigureAcross, 0.5f, kFigurePi, 0, 0},   // 5 back left
      {0, {-8, -22, -34}, kFigureAcross, 0.5f, 0, 0, 0},          // 6 back right
  };
  r.boxes = {
      {0, {-10, -32, -52}, {10, 30, -32}, 0},   // body
      {0, {-8, -28, -34}, {8, 26, -30}, 1},     // belly
      {1, {-8, 26, -60}, {8, 44, -42}, 0},      // head
      {1, {-4.5f, 44, -52}, {4.5f, 58, -43}, 1},  // snout
      {1, {-4, 57, -52}, {4, 59, -48}, 3},      // nose
      {1, {-7, 28, -66}, {-3, 33, -59}, 0},     // ears
      {1, {3, 28, -66}, {7, 33, -59}, 0},
      {2, {-2.5f, -56, -50}, {2.5f, -30, -44}, 2},  // tail
      {3, {4, -3, -34}, {11, 3, 0}, 0},         // legs
      {4, {-11, -3, -34}, {-4, 3, 0}, 0},
      {5, {4, -3, -34}, {11, 3, 0}, 0},
      {6, {-11, -3, -34}, {-4, 3, 0}, 0},
  };
  // The legs' boxes stand on their hips: each is moved to its bone's place.
  for (FigureBox& b : r.boxes)
    if (b.bone >= 3) b.lo[1] += r.bones[b.bone].pivot[1], b.hi[1] += r.bones[b.bone].pivot[1];
  r.bob = 1.5f;
  return r;
}

// A grub: four body segments along its length, the head with eyes and feelers.
FigureRig FigureGrub() {
  FigureRig r;
  r.bones = {
      {-1, {0, 0, -12}, kFigureUpright, 0.12f, 0, 0, 0.03f},              // 0 middle
      {0, {0, 11, -12}, kFigureUpright, 0.25f, kFigurePi / 2, 0, 0.08f},   // 1 head
      {0, {0, -11, -12}, kFigureUpright, 0.25f, -kFigurePi / 2, 0, 0.04f},  // 2 hind
      {2, {0, -27, -10}, kFigureUpright, 0.3f, -kFigurePi, 0, 0.06f},     // 3 tail
  };
  r.boxes = {
      {0, {-13, -11, -26}, {13, 11, 0}, 0},   // middle
      {0, {-6, -11, -28}, {6, 11, -26}, 1},   // the back's stripe
      {1, {-11, 11, -25}, {11, 27, 0}, 0},    // head
      {1, {-7, 27, -18}, {7, 29, -6}, 1},     // mouth
      {1, {-8, 26, -22}, {-3, 28, -17}, 3},   // eyes
      {1, {3, 26, -22}, {8, 28, -17}, 3},
      {1, {-6, 20, -36}, {-4, 22, -25}, 2},   // feelers
      {1, {4, 20, -36}, {6, 22, -25}, 2},
      {2, {-11, -27, -22}, {11, -11, 0}, 0},  // hind
      {3, {-7, -40, -15}, {7, -27, 0}, 0},    // tail
  };
  r.bob = 1.0f;
  return r;
}

// The rigs are drawn in units of a person 120 tall and stand in the world at
// this share of that size: a person 72 units tall, the height the character
// screens' camera frames whole (it shows the top of a taller figure).
constexpr float kFigureScale = 0.6f;

ContentVec3 FigureScaled(const ContentVec3& v) { return {v[0] * kFigureScale, v[1] * kFigureScale, v[2] * kFigureScale}; }
FigureBox FigureScaled(FigureBox box) {
  box.lo = FigureScaled(box.lo), box.hi = FigureScaled(box.hi);
  return box;
}
FigureRig FigureScaled(FigureRig rig) {
  for (FigureBone& b : rig.bones) b.pivot = FigureScaled(b.pivot);
  for (FigureBox& b : rig.boxes) b = FigureScaled(b);
  rig.bob *= kFigureScale;
  return rig;
}

FigureRig FigureRigOf(ContentFigureKind kind) {
  switch (kind) {
    case ContentFigureKind::kGrub: return FigureScaled(FigureGrub());
    case ContentFigureKind::kWolf: return FigureScaled(FigureWolf());
    case ContentFigureKind::kImp: return FigureScaled(FigurePerson(80, true));
    default: return FigureScaled(FigurePerson(120, false));
  }
}

ContentVec4 FigureTurn(const ContentVec3& axis, float angle) {
  const float s = std::sin(angle / 2), c = std::cos(angle / 2);
  return {axis[0] * s, axis[1] * s, axis[2] * s, c};
}

// The stand and walk keys of every bone; the root rises and falls twice a walk cycle.
void FigureAnimate(const FigureRig& rig, std::vector<ContentModelBone>* bones) {
  for (size_t j = 0; j < rig.bones.size(); ++j) {
    const FigureBone& f = rig.bones[j];
    ContentModelBone& b = (*bones)[j];
    for (uint32_t k = 0; k <= kFigureCycleKeys; ++k) {
      const float t = 2 * kFigurePi * float(k) / kFigureCycleKeys;
      const uint32_t stand = kFigureStandStart + k * (kFigureStandEnd - kFigureStandStart) / kFigureCycleKeys;
      const uint32_t walk = kFigureWalkStart + k * (kFigureWalkEnd - kFigureWalkStart) / kFigureCycleKeys;
      const float wave = std::sin(t + f.phase);
      b.rotations.push_back({stand, FigureTurn(f.axis, f.standSwing * std::sin(t))});
      b.rotations.push_back({walk, FigureTurn(f.axis, f.walkSwing * wave + f.walkBend * std::max(0.0f, wave))});
      if (f.parent < 0) {
        b.translations.push_back({stand, {0, 0, 0}});
        b.translations.push_back({walk, {0, 0, -rig.bob * std::fabs(std::sin(t))}});
      }
    }
    auto byTime = [](const auto& a, const auto& c) { return a.time < c.time; };
    std::sort(b.rotations.begin(), b.rotations.end(), byTime);
    std::sort(b.translations.begin(), b.translations.end(), byTime);
  }
}

std::vector<ContentModelSequence> FigureSequences() {
  std::vector<ContentModelSequence> s = {{0, ContentFigureStandKey(), kFigureStandStart, kFigureStandEnd, 0, 0, 0, 0},
                                         {0, ContentFigureWalkKey(), kFigureWalkStart, kFigureWalkEnd, 0, 0, 0, 0}};
  // A model's sequences are sorted by id.
  std::sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return s;
}

// A box's six faces, each with four corners of its own (flat normals),
// outward-wound, every corner at the swatch's middle.
void FigureAddBox(ContentModelGeoset* g, const FigureBox& box, uint32_t group, uint32_t swatches) {
  const ContentVec2 uv{(float(box.swatch) + 0.5f) / float(swatches), 0.5f};
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      ContentVec3 normal{};
      normal[axis] = sign;
      const uint16_t first = uint16_t(g->positions.size());
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& c : corners) {
        ContentVec3 p{};
        p[axis] = sign > 0 ? box.hi[axis] : box.lo[axis];
        p[u] = c[0] > 0 ? box.hi[u] : box.lo[u];
        p[w] = c[1] > 0 ? box.hi[w] : box.lo[w];
        g->positions.push_back(p);
        g->normals.push_back(normal);
        g->texSets[0].push_back(uv);
        g->vertexGroups.push_back(group);
      }
      auto& ix = g->levels[0];
      if (sign > 0) ix.insert(ix.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first, uint16_t(first + 2), uint16_t(first + 3)});
      else ix.insert(ix.end(), {first, uint16_t(first + 2), uint16_t(first + 1), first, uint16_t(first + 3), uint16_t(first + 2)});
    }
  }
}

// The figure's bounds as its reference points: radius, then height (top,
// bottom at 0).
std::vector<ContentModelPoint> FigurePoints(const FigureRig& rig) {
  float radius = 0, top = 0;
  for (const FigureBox& b : rig.boxes) {
    radius = std::max({radius, std::fabs(b.lo[0]), std::fabs(b.hi[0]), std::fabs(b.lo[1]), std::fabs(b.hi[1])});
    top = std::max(top, -b.lo[2]);
  }
  return {{0, {radius, top, 0}}, {1, {radius, top, 0}}, {2, {radius, top, 0}}};
}

std::array<uint8_t, 24> FigureLinkPoint(uint32_t key, ContentVec3 at, uint32_t bone) {
  std::array<uint8_t, 24> rec{};
  const uint32_t words[6] = {key, 0, 0, 0, bone, 0};
  std::memcpy(rec.data(), words, sizeof(words));
  std::memcpy(rec.data() + 4, at.data(), 12);
  return rec;
}

// The points a character's portrait and previews frame (a close-up of the
// head, the chest, the hands, the feet, the whole figure from its feet),
// each on the bone that carries it, relative to that bone's pivot as a link
// point is. In units of the 120-tall rig; a person only.
struct FigureFocusPoint {
  uint32_t key;
  uint32_t bone;
  ContentVec3 at;
};
const std::vector<FigureFocusPoint>& FigurePersonFocusPoints() {
  static const std::vector<FigureFocusPoint> points = {
      {0x2483CC, 0, {0, 0, 55}},        // the ankles under the pelvis: the whole figure
      {0x932A411, 0, {0, 0, 58}},       // just above the feet
      {0x8EBF, 1, {0, 0, -8}},          // the chest (where the dye window frames body armour)
      {0x9A20, 2, {0, 0, -10}},         // the eyes (the portraits' and the head gear's framing)
      {0x932B878, 4, {-0.5f, 0, 18}},   // the left hand
      {0x5F19EA9B, 6, {0.5f, 0, 18}},   // the right hand
  };
  return points;
}

ContentModel FigureShell(const std::u16string& texture) {
  ContentModel m;
  m.textureNames = {texture};
  ContentModelStageMaterial material;
  material.stages.push_back({});
  m.stageMaterials.push_back(material);
  return m;
}

// The bones each part of the person's composite dresses: head, body (torso
// and hips), legs, hands (arms), the weapon and the cape.
const std::vector<uint32_t> kFigurePartBones[6] = {{2}, {0, 1}, {7, 8, 9, 10}, {3, 4, 5, 6}, {6}, {1}};

// A bone's place in a part's bone list (the list's size when it has none).
uint32_t FigurePartGroup(const std::vector<uint32_t>& bones, uint32_t bone) {
  return uint32_t(std::find(bones.begin(), bones.end(), bone) - bones.begin());
}

// A part of the person's composite over `texture`: the boxes, each on the
// group (its place in `bones`) its bone field names, coloured from a
// texture of `swatches` swatches.
ContentModel FigurePart(const std::vector<uint32_t>& bones, const std::vector<FigureBox>& boxes, uint32_t swatches,
                        const std::u16string& texture) {
  ContentModel part = FigureShell(texture);
  part.skeletonSignature = CONTENT_COMPOSITE_SKELETON;
  part.visibilitySignature = CONTENT_COMPOSITE_VISIBILITY;
  part.geoFlags = 0x01;
  part.bones.push_back({});
  part.sequences.push_back({0, 1, 0, kFigureSecond, 0, 0, 0, 0});
  ContentModelGeoset g;
  g.texSets.resize(1);
  g.groupValues.assign(bones.size(), 1);
  g.boneIndices = bones;
  for (const FigureBox& box : boxes) FigureAddBox(&g, box, box.bone, swatches);
  part.geosets.push_back(g);
  return part;
}

}  // namespace

uint32_t ContentFigureStandKey() { return AvSeqKey(kFigureStandName, 'u'); }
uint32_t ContentFigureWalkKey() { return AvSeqKey(kFigureWalkName, 'u'); }

namespace {
// A stand-alone person's face on the head's front (a composite's head wears
// a face part instead), so that a portrait framed on the eyes shows one.
void FigureAddPersonFace(FigureRig* rig) {
  const FigureBox face[] = {
      {2, {2.5f, 7.5f, -111}, {5.5f, 8.8f, -108}, 3},    // eyes
      {2, {-5.5f, 7.5f, -111}, {-2.5f, 8.8f, -108}, 3},
      {2, {-3, 7.5f, -104.5f}, {3, 8.6f, -103.2f}, 3},   // mouth
  };
  for (const FigureBox& box : face) rig->boxes.push_back(FigureScaled(box));
}
}  // namespace

ContentModel ContentFigureModel(ContentFigureKind kind, const std::u16string& texture) {
  FigureRig rig = FigureRigOf(kind);
  if (kind == ContentFigureKind::kPerson) FigureAddPersonFace(&rig);
  ContentModel m = FigureShell(texture);
  m.skeletonSignature = 0xF16E0001u + uint32_t(kind);
  m.visibilitySignature = 0xF16E0101u + uint32_t(kind);
  // Pop counts from the parents: the bones come depth first, so the pop
  // before a bone leaves the previous bone's chain down to its parent.
  std::vector<int> depth(rig.bones.size());
  for (size_t j = 0; j < rig.bones.size(); ++j) {
    const int parent = rig.bones[j].parent;
    depth[j] = parent < 0 ? 0 : depth[size_t(parent)] + 1;
    ContentModelBone b;
    b.pivot = rig.bones[j].pivot;
    b.flags = j == 0 ? 0u : uint32_t(depth[j - 1] - (parent < 0 ? -1 : depth[size_t(parent)]));
    m.bones.push_back(b);
  }
  m.finalPopCount = uint32_t(depth.back() + 1);
  if (kind == ContentFigureKind::kPerson) {
    // A bone poses as many link points, in the file's order, as its flags count.
    for (const FigureFocusPoint& f : FigurePersonFocusPoints()) {
      m.bones[f.bone].flags += 1u << MODEL_BONE_LINK_SHIFT;
      m.linkPoints.push_back(FigureLinkPoint(f.key, FigureScaled(f.at), f.bone));
    }
  }
  FigureAnimate(rig, &m.bones);
  m.sequences = FigureSequences();
  m.points = FigurePoints(rig);
  ContentModelGeoset g;
  g.texSets.resize(1);
  for (const FigureBox& box : rig.boxes) FigureAddBox(&g, box, box.bone, 4);
  g.groupValues.assign(rig.bones.size(), 1);
  g.boneIndices.clear();
  for (uint32_t j = 0; j < rig.bones.size(); ++j) g.boneIndices.push_back(j);
  m.geosets.push_back(g);
  return m;
}

ContentBytes ContentFigurePalette(const ContentFigureColours& colours) {
  return ContentPartTexture(PIXEL_ARGB8888, 32, 8, 1,
                            [colours](uint32_t x, uint32_t, uint32_t) { return colours.swatch[x / 8]; });
}


ContentFigureComposite ContentFigurePersonComposite() {
  FigureRig rig = FigureRigOf(ContentFigureKind::kPerson);
  // The weapon: a blade held in the right hand, pointing forward; the cape
  // down the back from the shoulders.
  const FigureBox blade = FigureScaled(FigureBox{6, {-19, -1, -60}, {-16, 34, -56}, 0});
  const FigureBox cape = FigureScaled(FigureBox{1, {-12, -10, -98}, {12, -8, -40}, 0});
  ContentFigureComposite c;
  ContentModel& base = c.base;
  base.skeletonSignature = CONTENT_COMPOSITE_SKELETON;
  base.visibilitySignature = CONTENT_COMPOSITE_VISIBILITY;
  base.animFlags = 0x01;  // parents' numbers (1-based) in the bone flags
  for (const FigureBone& f : rig.bones) {
    ContentModelBone b;
    b.pivot = f.pivot;
    b.flags = uint32_t(f.parent + 1);
    base.bones.push_back(b);
  }
  FigureAnimate(rig, &base.bones);
  base.sequences = FigureSequences();
  base.points = FigurePoints(rig);
  base.linkPoints = {FigureLinkPoint(CONTENT_COMPOSITE_HEAD_KEY, FigureScaled(ContentVec3{0, 0, -118}), 2),
                     FigureLinkPoint(CONTENT_COMPOSITE_HAND_KEY, FigureScaled(ContentVec3{-17.5f, 0, -56}), 6),
                     // The off-hand weapon form (a shield) on the outside of the left forearm.
                     FigureLinkPoint(0x2AE38F, FigureScaled(ContentVec3{0, -4, 10}), 4)};
  for (const FigureFocusPoint& f : FigurePersonFocusPoints())
    base.linkPoints.push_back(FigureLinkPoint(f.key, FigureScaled(f.at), f.bone));
  // The parts by the bones they dress: head, body (torso and hips), legs,
  // hands (arms), the weapon and the cape.
  for (uint32_t p = 0; p < 6; ++p) {
    std::vector<FigureBox> boxes;
    if (p == 4 || p == 5) {
      const FigureBox& one = p == 4 ? blade : cape;
      boxes = {{0, one.lo, one.hi, 0}};
    } else {
      // The head's part takes the head's boxes; hair and nose with it.
      for (const FigureBox& box : rig.boxes) {
        const uint32_t group = FigurePartGroup(kFigurePartBones[p], box.bone);
        if (group < kFigurePartBones[p].size()) boxes.push_back({group, box.lo, box.hi, 0});
      }
    }
    c.parts.push_back(FigurePart(kFigurePartBones[p], boxes, 1, u"part.dds"));
  }
  return c;
}

ContentModel ContentFigurePersonArmour(uint32_t piece, bool steel, const std::u16string& texture) {
  // Boxes around the person's own (120-unit rig, scaled below), in swatch 0
  // (the set's colour), 1 (its trim) or 2 (its dark): each piece's shape
  // lies a little outside the part it covers, so that it shows over it.
  auto box = [](uint32_t bone, ContentVec3 lo, ContentVec3 hi, uint32_t swatch) {
    return FigureScaled(FigureBox{bone, lo, hi, swatch});
  };
  std::vector<FigureBox> boxes;
  std::vector<uint32_t> bones;
  switch (piece) {
    case 0:  // a helm over the crown down to the brow; the face stays bare
      bones = {2};
      boxes = {box(2, {-9.5f, -9.5f, -120}, {9.5f, 9.5f, -112}, 0), box(2, {-10, -10, -113}, {10, 10, -111}, 1)};
      if (steel) boxes.push_back(box(2, {-1.5f, -8, -123}, {1.5f, 8, -120}, 1));  // the crest
      break;
    case 1:  // a coat over the torso and hips, with a belt
      bones = {0, 1};
      boxes = {box(1, {-14.5f, -8.5f, -101}, {14.5f, 8.5f, -66}, 0), box(0, {-12.5f, -7.5f, -66}, {12.5f, 7.5f, -52}, 0),
               box(0, {-13, -8, -67}, {13, 8, -63}, 1)};
      if (steel) {  // shoulder plates
        boxes.push_back(box(1, {12, -5.5f, -102}, {21.5f, 5.5f, -95}, 2));
        boxes.push_back(box(1, {-21.5f, -5.5f, -102}, {-12, 5.5f, -95}, 2));
      }
      break;
    case 2: {  // thighs and shins covered (leather in its dark), the feet as they are
      bones = {7, 8, 9, 10};
      const uint32_t cover = steel ? 0 : 2;
      boxes = {box(7, {1, -5, -63}, {13, 5, -32}, cover),   box(8, {2, -5, -33}, {12, 5, -4}, cover),
               box(8, {3, -4, -4}, {11, 10, 0}, 2),         box(9, {-13, -5, -63}, {-1, 5, -32}, cover),
               box(10, {-12, -5, -33}, {-2, 5, -4}, cover), box(10, {-11, -4, -4}, {-3, 10, 0}, 2)};
      if (steel) {  // knee plates
        boxes.push_back(box(8, {3.5f, 5, -36}, {10.5f, 6.5f, -29}, 1));
        boxes.push_back(box(10, {-10.5f, 5, -36}, {-3.5f, 6.5f, -29}, 1));
      }
      break;
    }
    case 3:  // sleeves on the upper arms, gloves over forearms and hands with their cuffs
      bones = {3, 4, 5, 6};
      boxes = {box(3, {13.5f, -3.5f, -98.5f}, {20.5f, 3.5f, -76}, 2), box(4, {14, -4, -77}, {21, 4, -55}, 0),
               box(4, {13.5f, -4.5f, -77}, {21.5f, 4.5f, -73}, 1), box(5, {-20.5f, -3.5f, -98.5f}, {-13.5f, 3.5f, -76}, 2),
               box(6, {-21, -4, -77}, {-14, 4, -55}, 0),       box(6, {-21.5f, -4.5f, -77}, {-13.5f, 4.5f, -73}, 1)};
      break;
    default:  // boots over the feet and the lower shins, cuffed at the top
      bones = {8, 10};
      boxes = {box(8, {1.5f, -6, -16}, {12.5f, 6, 0}, 0),   box(8, {1.5f, 5, -6}, {12.5f, 11.5f, 0}, 0),
               box(8, {1, -6.5f, -18}, {13, 6.5f, -15}, 1), box(10, {-12.5f, -6, -16}, {-1.5f, 6, 0}, 0),
               box(10, {-12.5f, 5, -6}, {-1.5f, 11.5f, 0}, 0), box(10, {-13, -6.5f, -18}, {-1, 6.5f, -15}, 1)};
      break;
  }
  for (FigureBox& b : boxes) b.bone = FigurePartGroup(bones, b.bone);
  return FigurePart(bones, boxes, 4, texture);
}

ContentModel ContentFigurePersonTabard(uint32_t blit, const std::u16string& texture) {
  // A panel before the chest and one behind it, just outside the coat
  // (ContentFigurePersonArmour piece 1) on the torso, from the shoulders to
  // the belt; one swatch, the middle of the slot's picture.
  const std::vector<uint32_t> bones = {1};
  std::vector<FigureBox> boxes = {FigureScaled(FigureBox{0, {-9, 9, -97}, {9, 10, -68}, 0}),
                                  FigureScaled(FigureBox{0, {-9, -10, -97}, {9, -9, -68}, 0})};
  ContentModel part = FigurePart(bones, boxes, 1, texture);
  part.extendedStages = 1;
  part.stageMaterials[0].stages[0].blit = uint8_t(blit);
  return part;
}

ContentModel ContentFigurePersonFeature(bool hair, uint32_t look, const std::u16string& texture) {
  // Boxes on the head (the 120-unit rig's: x and y within 8, the face at
  // y 8, the crown at z -118, the chin at -101), in swatch 0 (hair, brows
  // and pupils), 1 (skin), 2 (lips) or 3 (the whites).
  auto box = [](ContentVec3 lo, ContentVec3 hi, uint32_t swatch) { return FigureScaled(FigureBox{0, lo, hi, swatch}); };
  std::vector<FigureBox> boxes;
  if (hair) {
    switch (look) {
      case 1:  // a short crop: a cap to the brow, sideburns
        boxes = {box({-8.7f, -8.7f, -119.5f}, {8.7f, 8.7f, -116}, 0), box({7.6f, -4, -116}, {8.8f, 2, -109}, 0),
                 box({-8.8f, -4, -116}, {-7.6f, 2, -109}, 0)};
        break;
      case 2:  // long hair down the back to the shoulders and over the ears
        boxes = {box({-9, -9.8f, -119.5f}, {9, -7, -95}, 0), box({7.6f, -8.6f, -119}, {9.6f, 4, -100}, 0),
                 box({-9.6f, -8.6f, -119}, {-7.6f, 4, -100}, 0)};
        break;
      case 3:  // a crest from the brow to the nape
        boxes = {box({-1.6f, -9.5f, -127}, {1.6f, 7.5f, -118.5f}, 0)};
        break;
      case 4:  // a bun at the back of the crown, the hair drawn back
        boxes = {box({-8.7f, -8.7f, -119.5f}, {8.7f, 6, -116.5f}, 0), box({-3.5f, -13, -123}, {3.5f, -7, -115}, 0)};
        break;
      default:  // a tail down the back and a fringe over the brow
        boxes = {box({-1.6f, -11.5f, -117}, {1.6f, -8.6f, -92}, 0), box({-8.6f, 7, -119}, {8.6f, 9, -114.5f}, 0)};
        break;
    }
  } else {
    // A face part shows alone in its picker's cells: it carries the head
    // and nose in skin. A face replaces the head's own look 0, so each
    // look draws one pair of eyes.
    boxes.push_back(box({-8, -8, -118}, {8, 8, -101}, 1));
    boxes.push_back(box({-2, 8, -111}, {2, 11, -107}, 1));
    // Eyes: the whites and their pupils, a little in front of the face.
    const float open = look == 4 ? 1.2f : look == 5 ? -0.4f : 0;
    for (float side : {1.0f, -1.0f}) {
      const float in = 1.8f * side, out = 5.2f * side;
      boxes.push_back(box({std::min(in, out), 7.6f, -114 - open}, {std::max(in, out), 8.6f, -112 + open}, 3));
      boxes.push_back(box({std::min(2.8f * side, 4.4f * side), 8, -113.6f - open / 2},
                          {std::max(2.8f * side, 4.4f * side), 9, -112.2f + open / 2}, 0));
    }
    switch (look) {
      case 0:  // the plain face: the eyes, thin brows and a small mouth
        boxes.push_back(box({1.5f, 7.6f, -116}, {5.5f, 8.7f, -115.2f}, 0));
        boxes.push_back(box({-5.5f, 7.6f, -116}, {-1.5f, 8.7f, -115.2f}, 0));
        boxes.push_back(box({-2, 7.6f, -105}, {2, 8.6f, -104}, 2));
        break;
      case 1:  // a wide smile
        boxes.push_back(box({-3.5f, 7.6f, -105}, {3.5f, 8.6f, -104}, 2));
        boxes.push_back(box({-4.5f, 7.6f, -106}, {-3.5f, 8.6f, -105}, 2));
        boxes.push_back(box({3.5f, 7.6f, -106}, {4.5f, 8.6f, -105}, 2));
        break;
      case 2:  // heavy brows and a small mouth
        boxes.push_back(box({1.2f, 7.6f, -116.5f}, {6, 8.8f, -114.8f}, 0));
        boxes.push_back(box({-6, 7.6f, -116.5f}, {-1.2f, 8.8f, -114.8f}, 0));
        boxes.push_back(box({-1.5f, 7.6f, -105}, {1.5f, 8.6f, -104}, 2));
        break;
      case 3:  // a full beard with a moustache
        boxes.push_back(box({-8.6f, 3, -106}, {8.6f, 9.2f, -99.5f}, 0));
        boxes.push_back(box({-4.5f, 7.6f, -107.2f}, {4.5f, 9.4f, -105.8f}, 0));
        break;
      case 4:  // wide eyes and an open mouth
        boxes.push_back(box({-2.5f, 7.6f, -106}, {2.5f, 8.6f, -103}, 0));
        break;
      default:  // thin brows, a straight mouth and a pointed goatee
        boxes.push_back(box({1.5f, 7.6f, -116}, {5.5f, 8.7f, -115.2f}, 0));
        boxes.push_back(box({-5.5f, 7.6f, -116}, {-1.5f, 8.7f, -115.2f}, 0));
        boxes.push_back(box({-2.5f, 7.6f, -105}, {2.5f, 8.6f, -104.3f}, 2));
        boxes.push_back(box({-2, 6, -103.5f}, {2, 9.2f, -97.5f}, 0));
        break;
    }
  }
  return FigurePart({2}, boxes, 4, texture);
}

namespace {

// One triangle of a still piece, wound so that its face looks away from
// `inside`, with the face's own normal at each corner.
void FigureStillTriangle(ContentModelGeoset* g, ContentVec3 a, ContentVec3 b, ContentVec3 c, const ContentVec3& inside,
                         const ContentVec2& uv) {
  auto sub = [](const ContentVec3& p, const ContentVec3& q) { return ContentVec3{p[0] - q[0], p[1] - q[1], p[2] - q[2]}; };
  const ContentVec3 u = sub(b, a), v = sub(c, a);
  ContentVec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length == 0) return;
  const ContentVec3 out = sub(a, inside);
  if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) {
    std::swap(b, c);
    n = {-n[0], -n[1], -n[2]};
  }
  for (float& x : n) x /= length;
  const uint16_t first = uint16_t(g->positions.size());
  for (const ContentVec3& p : {a, b, c}) {
    g->positions.push_back(p);
    g->normals.push_back(n);
    g->texSets[0].push_back(uv);
    g->vertexGroups.push_back(0);
  }
  g->levels[0].insert(g->levels[0].end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
}

// A prism or cone of `piece.sides` sides: its sides, its base and (unless
// it comes to a point) its top.
void FigureAddPrism(ContentModelGeoset* g, const ContentFigurePiece& piece, uint32_t swatches) {
  const ContentVec2 uv{(float(piece.swatch) + 0.5f) / float(swatches), 0.5f};
  const float cx = (piece.lo[0] + piece.hi[0]) / 2, cy = (piece.lo[1] + piece.hi[1]) / 2;
  const float rx = (piece.hi[0] - piece.lo[0]) / 2, ry = (piece.hi[1] - piece.lo[1]) / 2;
  const float bottom = piece.hi[2], top = piece.lo[2];
  const ContentVec3 inside{cx, cy, (bottom + top) / 2};
  const ContentVec3 baseCentre{cx, cy, bottom}, topCentre{cx, cy, top};
  auto at = [&](uint32_t k, float z, float scale) {
    const float a = 2 * kFigurePi * float(k) / float(piece.sides);
    return ContentVec3{cx + rx * scale * std::cos(a), cy + ry * scale * std::sin(a), z};
  };
  for (uint32_t k = 0; k < piece.sides; ++k) {
    const ContentVec3 b0 = at(k, bottom, 1), b1 = at(k + 1, bottom, 1);
    FigureStillTriangle(g, baseCentre, b0, b1, topCentre, uv);
    if (piece.top <= 0) {
      FigureStillTriangle(g, b0, b1, topCentre, inside, uv);
      continue;
    }
    const ContentVec3 t0 = at(k, top, piece.top), t1 = at(k + 1, top, piece.top);
    FigureStillTriangle(g, b0, b1, t1, inside, uv);
    FigureStillTriangle(g, b0, t1, t0, inside, uv);
    FigureStillTriangle(g, topCentre, t0, t1, baseCentre, uv);
  }
}

}  // namespace

ContentModel ContentFigureStill(const std::vector<ContentFigurePiece>& pieces, const std::u16string& texture) {
  ContentModel m = ContentModelCube();
  m.textureNames = {texture};
  ContentModelGeoset g;
  g.texSets.resize(1);
  for (const ContentFigurePiece& piece : pieces) {
    if (piece.sides == 0) FigureAddBox(&g, {0, piece.lo, piece.hi, piece.swatch}, 0, 4);
    else FigureAddPrism(&g, piece, 4);
  }
  m.geosets = {g};
  return m;
}
