// Debug displays of model instances: a second renderer model drawn after the
// main one, showing collision volumes, walls and paths, vertex normals, bone
// groups, bounds, a light marker or the ambient sound sources.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDebugInternal.h"
#include "Engine/Model/MdlDecompApi.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPolygonSides = 30;
// Length factor for the vectors, not a fixed line length: a stored vector of length 1 gives a line
// of 4 units, one of length 0.5 a line of 2.
constexpr float kNormalLength = 4.0f;
constexpr uint32_t kBoneFormat = GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_COLOR;
// Geoset indices are 16-bit, so a display geoset with more vertices than this is not built.
constexpr uint32_t kMaxVertices = 65535;
constexpr float kDefaultSoundRange = 1080.0f;

// The default materials are made on first use. The callers here don't close what this returns,
// unlike the materials they get from the GrBuild functions.
HGrMaterial Default(uint32_t which) {
  if (!MdlTexDefaultsExist()) MdlTexInitDefaults();
  return MdlTexDefaultMaterial(which);
}

// One model of the parts; the caller keeps its own references.
struct PartList {
  // Parallel arrays: entry i of each describes part i, so they may only grow together, through
  // Add.
  std::vector<const HandleRec*> geometry;
  std::vector<HGrMaterial> materials;
  std::vector<uint32_t> colours;

  // A null geoset is dropped, so callers can pass on the result of a builder or loader without
  // testing it.
  void Add(const HandleRec* geoset, HGrMaterial material, uint32_t colour = 0xFFFFFFFF) {
    if (!geoset) return;
    geometry.push_back(geoset);
    materials.push_back(material);
    colours.push_back(colour);
  }
  // With no parts the result is null, which ModelBuildDebugDisplay takes as nothing to show.
  HGrModel Create(bool withColours) const {
    if (geometry.empty()) return nullptr;
    return GrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr,
                         withColours ? colours.data() : nullptr);
  }
};

void AddVolumes(ModelGeometryDef* g, PartList* parts) {
  ModelLoadVolumeDisplay(g);
  // The count field can hold a marker instead of a number, so it is compared before it serves as a
  // loop bound.
  if (g->debugVolumeCount == MODEL_DEBUG_NO_VOLUMES) return;
  const uint32_t* colours = ModelDebugVolumeColours(g);
  for (uint32_t i = 0; i < g->debugVolumeCount; ++i) parts->Add(g->debugVolumes[i], Default(MDL_MAT_FLAT), colours[i]);
}

void AddWalls(ModelGeometryDef* g, PartList* parts) {
  for (uint32_t i = 0; i < g->collisionCount; ++i) parts->Add(g->collisionGeosets[i], Default(MDL_MAT_WALL_BLUE));
  ModelLoadWallDisplay(g);
  parts->Add(g->debugWalls[0], Default(MDL_MAT_WALL_RED));
  parts->Add(g->debugWalls[1], Default(MDL_MAT_WALL_GREEN));
}

// The collision kind passes both tests and shows walls and volumes together. The walls then carry
// Add's default colour 0xFFFFFFFF, because the colour array must cover every part once the volumes
// need it.
HGrModel BuildCollision(ModelGeometryDef* g, uint32_t kind) {
  PartList parts;
  if (kind != MODEL_DEBUG_VOLUMES) AddWalls(g, &parts);
  if (kind != MODEL_DEBUG_WALLS) AddVolumes(g, &parts);
  return parts.Create(kind != MODEL_DEBUG_WALLS);
}

HGrModel BuildPaths(ModelGeometryDef* g) {
  ModelLoadPathDisplay(g);
  PartList parts;
  parts.Add(g->debugPaths[0], Default(MDL_MAT_DEBUG_RED));
  parts.Add(g->debugPaths[1], Default(MDL_MAT_DEBUG_GREEN));
  parts.Add(g->debugPaths[2], Default(MDL_MAT_DEBUG_WHITE));
  return parts.Create(false);
}

Vec3 ReadVec3(const uint8_t* at) {
  Vec3 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Per vertex of the record, a line from it along its normal (straight down
// without one) and along its tangent and binormal when it has them.
HGrGeoset BuildNormalGeoset(const uint8_t* rec) {
  using G = MdlGeosetHead;
  const uint32_t format = MdlGet(rec, G::vertexFormat), count = MdlGet(rec, G::vertexCount);
  const uint32_t size = GrFvfVertexSize(format);
  const MdlGeosetParts parts = MdlGeosetSplit(rec);
  std::vector<uint32_t> vectors;  // offsets of the vectors shown, -1 for straight down
  vectors.push_back((format & GR_FVF_NORMAL) ? MdlFvfComponentOffset(format, GR_FVF_NORMAL) : ~0u);
  if (format & GR_FVF_TANGENT) vectors.push_back(MdlFvfComponentOffset(format, GR_FVF_TANGENT));
  if (format & GR_FVF_BINORMAL) vectors.push_back(MdlFvfComponentOffset(format, GR_FVF_BINORMAL));
  // Two vertices per line and one to three lines per source vertex, counted in 64 bits so that a
  // large count can't wrap. With normal, tangent and binormal a vertex costs 6: 10922 source
  // vertices give 65532 and fit, 10923 give 65538 and yield no geoset.
  const uint64_t total = uint64_t(count) * 2 * vectors.size();
  if (!count || total > kMaxVertices) return nullptr;
  std::vector<uint8_t> vertices(total * size);
  std::vector<uint16_t> indices;
  indices.reserve(total / 2 * 3);
  uint8_t* out = vertices.data();
  for (uint32_t v = 0; v < count; ++v) {
    const uint8_t* source = parts.vertices + size_t(v) * size;
    for (uint32_t offset : vectors) {
      const Vec3 along = offset == ~0u ? Vec3{0, 0, -1} : ReadVec3(source + offset);
      const uint16_t a = uint16_t((out - vertices.data()) / size);
      // Both ends start as full copies of the source vertex, so they keep its palette entry and
      // the whole line follows the same bones. Only the position of the second is then replaced,
      // which relies on the position being at offset 0.
      std::memcpy(out, source, size);
      std::memcpy(out + size, source, size);
      const Vec3 tip = Vec3Sum(ReadVec3(source), Vec3Scaled(along, kNormalLength));
      std::memcpy(out + size, &tip, sizeof tip);
      out += 2 * size;
      // A line is stored as a triangle with its last corner repeated. The vertex total is even and
      // at most 65534, so a + 1 still fits in 16 bits.
      indices.insert(indices.end(), {a, uint16_t(a + 1), uint16_t(a + 1)});
    }
  }
  // The record's group table and bone list go along unchanged, since the copied vertices still
  // refer to them.
  const uint32_t groupCount = MdlGet(rec, G::groupCount), boneCount = MdlGet(rec, G::boneIndexCount);
  std::vector<uint32_t> groupValues(groupCount), boneIndices(boneCount);
  std::memcpy(groupValues.data(), parts.groupValues, groupCount * 4);
  std::memcpy(boneIndices.data(), parts.boneIndices, boneCount * 4);
  return GrGeosetCreateEx(uint32_t(total), format, vertices.data(), uint32_t(indices.size()), indices.data(),
                          groupCount, groupValues.data(), boneCount, boneIndices.data(), 0);
}

}  // namespace

uint32_t ModelBoneGroupColour(uint32_t value) {
  // Values 2, 3 and 4 move the top byte down by 8, 16 and 24 bits, giving 0xFFFF0000, 0xFF00FF00
  // and 0xFF0000FF. Value 1 shifts by 0 and becomes white on the next line. The remainder keeps
  // the shift below 32, so the colours repeat every four values: 5 is white again, and 0 wraps
  // round to a shift of 24, the same colour as 4.
  const uint32_t c = 0xFF000000u | (0xFF000000u >> ((8 * value - 8) % 32));
  return c == 0xFF000000u ? 0xFFFFFFFFu : c;
}

namespace {

// The record's triangles with each vertex coloured by its group's value.
HGrGeoset BuildBoneGeoset(const uint8_t* rec) {
  using G = MdlGeosetHead;
  const uint32_t format = MdlGet(rec, G::vertexFormat), count = MdlGet(rec, G::vertexCount);
  const uint32_t size = GrFvfVertexSize(format);
  const uint32_t groupCount = MdlGet(rec, G::groupCount), boneCount = MdlGet(rec, G::boneIndexCount);
  const MdlGeosetParts parts = MdlGeosetSplit(rec);
  struct BoneVertex {
    Vec3 p;
    uint32_t group;
    uint32_t colour;
  };
  // The array is handed over as raw vertex data, so the struct must match kBoneFormat without
  // padding: 12 bytes of position, 4 of palette, 4 of colour.
  static_assert(sizeof(BoneVertex) == 20);
  std::vector<BoneVertex> vertices(count);
  std::vector<uint32_t> groupValues(groupCount), boneIndices(boneCount);
  std::memcpy(groupValues.data(), parts.groupValues, groupCount * 4);
  std::memcpy(boneIndices.data(), parts.boneIndices, boneCount * 4);
  const uint32_t paletteAt = (format & GR_FVF_PALETTE) ? MdlFvfComponentOffset(format, GR_FVF_PALETTE) : 0;
  for (uint32_t v = 0; v < count; ++v) {
    const uint8_t* source = parts.vertices + size_t(v) * size;
    uint32_t group = 0;
    if (format & GR_FVF_PALETTE) std::memcpy(&group, source + paletteAt, 4);
    // The low byte of the palette word selects the group. An index beyond the table counts as
    // value 0 rather than reading past the end; a format without a palette uses group 0.
    const uint32_t value = (group & 0xFF) < groupCount ? groupValues[group & 0xFF] : 0;
    vertices[v] = {ReadVec3(source), group, ModelBoneGroupColour(value)};
  }
  // Only the first of the record's index lists is shown.
  const uint32_t n1 = MdlGet(rec, G::indexCount1);
  std::vector<uint16_t> indices(n1);
  std::memcpy(indices.data(), parts.lists[0], size_t(n1) * 2);
  return GrGeosetCreateEx(count, kBoneFormat, vertices.data(), n1, indices.data(), groupCount, groupValues.data(),
                          boneCount, boneIndices.data(), 0);
}

// A copy of the main model whose geoset parts show the per-geoset display
// geosets, built once per definition into `cache`.
HGrModel BuildPerGeoset(ModelInstance* m, HandleRec*** cache, HGrGeoset (*build)(const uint8_t*),
                        uint32_t material) {
  ModelGeometryDef* g = m->geometry;
  // The display is a clone of the main model, so there must be one, and it must already show the
  // real geometry for its parts to correspond to the geoset records.
  if (!m->mainModel || !(m->state & MODEL_STATE_REAL_GEOMETRY)) return nullptr;
  if (!*cache && g->geosetCount) {
    *cache = static_cast<HandleRec**>(MEMALLOC(sizeof(HandleRec*) * g->geosetCount, MEM_FLAG_ZERO));
    // Records without a position, and those the builder refuses, stay null in the zeroed array.
    // They are not tried again while the cache exists.
    for (uint32_t i = 0; i < g->geosetCount; ++i) {
      const uint8_t* rec = g->geosetRecords[i];
      if (MdlGet(rec, MdlGeosetHead::vertexFormat) & GR_FVF_POSITION) (*cache)[i] = build(rec);
    }
  }
  HGrModel model = GrModelCreateClone(m->mainModel);
  for (uint32_t i = 0; i < g->geosetCount; ++i) {
    // A part without a display geoset keeps the main model's geoset and material in the clone.
    if (!(*cache)[i]) continue;
    GrModelSetPartGeoset(model, i, (*cache)[i]);
    GrModelSetPartMaterial(model, i, Default(material));
  }
  // Belongs to the per-geoset displays only; it is cleared wherever the secondary model is
  // released, before another kind is built.
  m->state |= MODEL_STATE_SECONDARY_TRANSFORMS;
  return model;
}

HGrModel BuildBounds(const ModelAnimationDef* a, uint32_t which) {
  // The two heights are negated for the builder. u = 50, l = 0 spans -50 to 0; u = 50, l = 10
  // spans -50 to -10; u = -20 spans 0 to 20, and l is then ignored.
  const float r = a->points[which][0], u = a->points[which][1], l = a->points[which][2];
  float lower = u, upper = 0;
  if (u < 0) {
    lower = 0;
    upper = u;
  } else if (l > 0) {
    upper = l;
  }
  // Bounds come from the file: a radius the builder cannot draw shows nothing.
  if (!(r > 0) || !std::isfinite(r) || !std::isfinite(lower) || !std::isfinite(upper)) return nullptr;
  HGrMaterial material = GrBuildSolidMaterialDefault(0x80808080);
  HGrModel model = GrBuildPolygonModel(Vec3{0, 0, 0}, -lower, -upper, r, kPolygonSides, material);
  HandleClose(material);
  if (model) {
    // The identity is set on a pushed level and popped afterwards, so the caller's object
    // transform survives.
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrModelSetTransform(model, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
  }
  return model;
}

HGrModel BuildMarker(const ModelGeometryDef* g) {
  if (!g->lightCount) return nullptr;
  HGrMaterial material = GrBuildSolidMaterial(0xA8FFFF00, 0x100, 0);
  HGrModel model = GrBuildPolygonModel(Vec3{0, 0, 0}, -5000.0f, 5000.0f, 100.0f, kPolygonSides, material);
  HandleClose(material);
  return model;
}

HGrModel BuildSounds(const ModelAnimationDef* a) {
  if (!a->soundCount || !a->soundBlock) return nullptr;
  // The block starts with 4 bytes per sound and the records follow: with 3 sounds the first record
  // is at byte 12.
  const uint8_t* records = a->soundBlock + size_t(a->soundCount) * 4;
  HGrMaterial boxMaterial = GrBuildSolidMaterial(0xA80000FF, 0x180, 0);
  HGrMaterial rangeMaterial = GrBuildSolidMaterial(0x7F00FF00, 0x140, 0);
  PartList parts;
  // The geosets made here, kept so that their handles can be closed once the model has been
  // created from them.
  std::vector<HGrGeoset> made;
  for (uint32_t i = 0; i < a->soundCount; ++i) {
    const uint8_t* rec = records + size_t(i) * MdlSoundTrigger::SIZE;
    const Vec3 p{float(MdlGet(rec, MdlSoundTrigger::x)), float(MdlGet(rec, MdlSoundTrigger::y)),
                 float(MdlGet(rec, MdlSoundTrigger::z))};
    float range = 0;
    const uint32_t word = MdlGet(rec, MdlSoundTrigger::value);
    // The word holds the bits of a float, so they are copied, not converted. A range of zero means
    // the default.
    std::memcpy(&range, &word, 4);
    if (range == 0) range = kDefaultSoundRange;
    HGrGeoset box = GrBuildBox(Vec3Diff(p, Vec3{5, 5, 5}), Vec3Sum(p, Vec3{5, 5, 5}));
    // A range that is not a positive finite size has no cylinder to show.
    HGrGeoset cylinder = (range > 0 && std::isfinite(range))
                             ? GrBuildPolygonGeoset(Vec3{p.x, p.y, 0}, p.z, p.z - 50.0f, range, kPolygonSides)
                             : nullptr;
    parts.Add(box, boxMaterial);
    parts.Add(cylinder, rangeMaterial);
    if (box) made.push_back(box);
    if (cylinder) made.push_back(cylinder);
  }
  HGrModel model = parts.Create(false);
  for (HGrGeoset geoset : made) HandleClose(geoset);
  HandleClose(boxMaterial);
  HandleClose(rangeMaterial);
  return model;
}

}  // namespace

int ModelBuildDebugDisplay(ModelInstance* m, uint32_t kind) {
  // The secondary model must be released first, or its handle would be overwritten and lost.
  EDASSERT(m && !m->secondaryModel);
  ModelGeometryDef* g = m->geometry;
  ModelAnimationDef* a = m->animation;
  HGrModel model = nullptr;
  switch (kind) {
    case MODEL_DEBUG_VOLUMES:
    case MODEL_DEBUG_WALLS:
    case MODEL_DEBUG_COLLISION:
      model = BuildCollision(g, kind);
      break;
    case MODEL_DEBUG_PATHS:
      model = BuildPaths(g);
      break;
    case MODEL_DEBUG_NORMALS:
      model = BuildPerGeoset(m, &g->debugNormalGeosets, BuildNormalGeoset, MDL_MAT_NORMALS);
      break;
    case MODEL_DEBUG_BONES:
      model = BuildPerGeoset(m, &g->debugBoneDisplays, BuildBoneGeoset, MDL_MAT_FALLBACK);
      break;
    case MODEL_DEBUG_BOUNDS_1:
    case MODEL_DEBUG_BOUNDS_2:
      // The first bounds kind reads points[1], not points[0].
      model = BuildBounds(a, kind - MODEL_DEBUG_BOUNDS_1 + 1);
      break;
    case MODEL_DEBUG_LIGHT_MARKER:
      model = BuildMarker(g);
      break;
    case MODEL_DEBUG_SOUNDS:
      model = BuildSounds(a);
      break;
    default:
      return 0;
  }
  // Without a model the instance is left as it was, yet the result is still 1; 0 is returned only
  // for an unknown kind.
  if (model) {
    m->secondaryModel = model;
    m->state |= MODEL_STATE_DIRTY;
    // The path display is tagged with id 0, the others with the file id of the animation
    // definition's name.
    const uint32_t id = kind == MODEL_DEBUG_PATHS ? 0 : FileNameGetId(a->name);
    GrModelSetTag(model, id | MODEL_DEBUG_TAG);
  }
  return 1;
}

void ModelInstanceSetDebugDisplay(ModelInstance* m, uint32_t kind) {
  if (m->debugDisplayKind) {
    HandleReleaseIfSet(&m->secondaryModel);
    m->state &= ~MODEL_STATE_SECONDARY_TRANSFORMS;
  }
  // The kind is stored even when nothing could be built, so that ModelRebuildDebugDisplay can try
  // again later. Kind 0 just turns the display off.
  m->debugDisplayKind = kind;
  if (kind) ModelBuildDebugDisplay(m, kind);
}

void ModelRebuildDebugDisplay(ModelInstance* m) {
  if (!m->debugDisplayKind) return;
  // Released before building, as ModelBuildDebugDisplay asserts that no secondary model is set.
  HandleReleaseIfSet(&m->secondaryModel);
  m->state &= ~MODEL_STATE_SECONDARY_TRANSFORMS;
  ModelBuildDebugDisplay(m, m->debugDisplayKind);
}
