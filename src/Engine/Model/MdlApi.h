#pragma once
// Models: the model file's chunks and record layouts, the cursor every reader
// of model data goes through, and the two shared definitions a model file
// becomes in memory. Model files are downloaded or loose files, so every
// count and size read from them is checked before use (MdlCursor) and every
// record is read through a layout field (MdlGet), never through a cast.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "model records are read with byte copies");

// ---- Files, streams and chunks ------------------------------------------------------

// Archive streams of a model file id.
enum : uint32_t {
  MDL_STREAM_DELIVERED = 0,       // the compressed file as the file servers deliver it
  MDL_STREAM_IMPOSTOR_IMAGE = 1,  // chunk 4003 of a type-5 file, copied whole
  MDL_STREAM_BLOATED_MODEL = 2,   // the expanded chunks, rebuilt from stream 0
  MDL_STREAM_COLLISION = 11,      // the collision chunks, rebuilt from stream 0
  MDL_STREAM_SECOND_PICTURE = 12, // chunk 4010 of a type-5 file, copied whole
};

// Container types of a model file; any other type is not a model.
enum : uint32_t {
  MDL_FILE_TYPE_MODEL = 2,
  MDL_FILE_TYPE_MODEL_IMAGE = 5,  // with the interface impostor pictures
};

enum : uint32_t {
  // Delivered form.
  MDL_CHUNK_PACKED_GEOMETRY = 3000,
  MDL_CHUNK_PACKED_ANIMATION = 3001,
  MDL_CHUNK_PACKED_COLLISION_SHAPES = 3002,
  MDL_CHUNK_PACKED_TEXTURE_NAMES = 3003,    // version word, then a string list
  MDL_CHUNK_PACKED_ANIMATION_NAMES = 3004,  // version word, then a string list
  MDL_CHUNK_PACKED_ANIMATION_FILES = 3005,  // version 1, count, strings
  MDL_CHUNK_PACKED_OPAQUE = 3006,
  MDL_CHUNK_PACKED_OUTLINES = 3007,
  MDL_CHUNK_PACKED_MATERIAL_NAMES = 3008,   // version word, then a string list
  MDL_CHUNK_PACKED_ATTACHMENT_NAMES = 3009, // version word, then a string list
  // Expanded form (stream 2), collision form (stream 11) and the pictures.
  MDL_CHUNK_GEOMETRY = 4000,
  MDL_CHUNK_ANIMATION = 4001,
  MDL_CHUNK_IMPOSTOR_IMAGE = 4003,
  MDL_CHUNK_COLLISION_SHAPES = 4004,
  MDL_CHUNK_TEXTURE_NAMES = 4005,
  MDL_CHUNK_ANIMATION_NAMES = 4006,    // sound file names and keyed names
  MDL_CHUNK_COLLISION_POINTS = 4007,
  MDL_CHUNK_ANIMATION_FILES = 4008,    // string i names animation file i + 1
  MDL_CHUNK_OPAQUE = 4009,             // stored, never read
  MDL_CHUNK_SECOND_PICTURE = 4010,
  MDL_CHUNK_OUTLINES = 4011,
  MDL_CHUNK_COLLISION_HEADER = 4012,
  MDL_CHUNK_MATERIAL_NAMES = 4013,
  MDL_CHUNK_ATTACHMENT_NAMES = 4014,
};

// Version words.
enum : uint32_t {
  MDL_VERSION_GEOMETRY = 38,  // chunks 4000 and 4001
  MDL_VERSION_ANIMATION = 38,
  MDL_VERSION_STRING_LIST = 1,      // the packed string lists
  MDL_VERSION_ANIMATION_FILES = 1,  // 3005
  MDL_VERSION_OPAQUE = 1,           // 3006, 4009
  MDL_VERSION_OUTLINES = 1,         // 3007, 4011
  MDL_VERSION_COLLISION_SHAPES = 2, // 3002, 4004
  MDL_VERSION_COLLISION_POINTS = 1, // 4007
  MDL_VERSION_COLLISION_HEADER = 1, // 4012
};

// ---- Layout fields ------------------------------------------------------------------
// A field of a file record: its offset and, through T, its width. Records are
// unaligned and little-endian; fields are read and written by byte copies.

template <typename T>
struct MdlField {
  uint32_t offset;
  constexpr uint32_t End() const { return offset + uint32_t(sizeof(T)); }
};

template <typename T>
inline T MdlGet(const uint8_t* record, MdlField<T> field) {
  T value;
  std::memcpy(&value, record + field.offset, sizeof(T));
  return value;
}
template <typename T>
inline void MdlPut(uint8_t* record, MdlField<T> field, T value) {
  std::memcpy(record + field.offset, &value, sizeof(T));
}

// True when the fields come in order without overlapping and end inside a
// record of `size` bytes; with `exact`, also when they cover it without a gap.
template <typename... F>
constexpr bool MdlLayoutFits(uint32_t size, bool exact, F... fields) {
  uint32_t at = 0;
  bool ok = true;
  auto step = [&](uint32_t offset, uint32_t end) {
    if (offset < at || (exact && offset != at)) ok = false;
    at = end;
  };
  (step(fields.offset, fields.End()), ...);
  return ok && (exact ? at == size : at <= size);
}
#define MDL_LAYOUT_EXACT(R, ...) static_assert(MdlLayoutFits(R::SIZE, true, __VA_ARGS__), #R " layout")
#define MDL_LAYOUT_INSIDE(R, ...) static_assert(MdlLayoutFits(R::SIZE, false, __VA_ARGS__), #R " layout")

// ---- Geometry chunk (4000) ------------------------------------------------------------

struct MdlGeoHeader {
  static constexpr uint32_t SIZE = 84;
  static constexpr uint32_t PACKED_SIZE = 48;  // the part chunk 3000 carries unchanged
  static constexpr MdlField<uint32_t> version{0};
  static constexpr MdlField<uint32_t> reserved4{4};  // not interpreted, kept
  static constexpr MdlField<uint32_t> sectionFlags{8};
  static constexpr MdlField<uint32_t> skeletonSignature{12};
  static constexpr MdlField<uint32_t> visibilitySignature{16};
  static constexpr MdlField<uint32_t> reserved20{20};  // not interpreted, kept
  static constexpr MdlField<uint8_t> stageMaterialCount{24};   // M; 255 is invalid
  static constexpr MdlField<uint8_t> binaryMaterialCount{25};  // B; 255 is invalid
  static constexpr MdlField<uint16_t> constantCount{26};       // C, at most 255
  static constexpr MdlField<uint8_t> stageCount{28};           // S, at most 127
  static constexpr MdlField<uint8_t> textureRefCount{29};      // R
  static constexpr MdlField<uint16_t> valueCount{30};          // V, at most 255
  static constexpr MdlField<uint32_t> extendedStages{32};      // X, at most 7
  static constexpr MdlField<uint32_t> fileFlags{36};
  static constexpr MdlField<float> reduction1{40};
  static constexpr MdlField<float> reduction2{44};
  static constexpr MdlField<uint8_t> lightCount{48};  // 0 to 4
  static constexpr MdlField<uint8_t> streakCount{49};
  static constexpr MdlField<uint8_t> segmentCount{50};
  static constexpr MdlField<uint8_t> zero51{51};
  static constexpr MdlField<uint32_t> cloudSize{52};
  static constexpr MdlField<uint32_t> emitterCount{56};
  static constexpr MdlField<uint32_t> shapeCount{60};
  static constexpr MdlField<uint32_t> obstacleCount{64};
  static constexpr MdlField<uint32_t> geosetCount{68};  // at most 254
  static constexpr MdlField<uint32_t> visibilityObjectCount{72};
  static constexpr MdlField<uint16_t> collisionCount{76};
  static constexpr MdlField<uint16_t> unreadCount{78};
  static constexpr MdlField<uint16_t> lightTrackCount{80};
  static constexpr MdlField<uint16_t> lightningCount{82};
};
MDL_LAYOUT_EXACT(MdlGeoHeader, MdlGeoHeader::version, MdlGeoHeader::reserved4, MdlGeoHeader::sectionFlags,
                 MdlGeoHeader::skeletonSignature, MdlGeoHeader::visibilitySignature, MdlGeoHeader::reserved20,
                 MdlGeoHeader::stageMaterialCount, MdlGeoHeader::binaryMaterialCount, MdlGeoHeader::constantCount,
                 MdlGeoHeader::stageCount, MdlGeoHeader::textureRefCount, MdlGeoHeader::valueCount,
                 MdlGeoHeader::extendedStages, MdlGeoHeader::fileFlags, MdlGeoHeader::reduction1,
                 MdlGeoHeader::reduction2, MdlGeoHeader::lightCount, MdlGeoHeader::streakCount,
                 MdlGeoHeader::segmentCount, MdlGeoHeader::zero51, MdlGeoHeader::cloudSize,
                 MdlGeoHeader::emitterCount, MdlGeoHeader::shapeCount, MdlGeoHeader::obstacleCount,
                 MdlGeoHeader::geosetCount, MdlGeoHeader::visibilityObjectCount, MdlGeoHeader::collisionCount,
                 MdlGeoHeader::unreadCount, MdlGeoHeader::lightTrackCount, MdlGeoHeader::lightningCount);
static_assert(MdlGeoHeader::fileFlags.End() <= MdlGeoHeader::PACKED_SIZE &&
              MdlGeoHeader::lightCount.offset == MdlGeoHeader::PACKED_SIZE);

// Section flags (header +8): the optional sections the packed chunk holds.
enum : uint32_t {
  MDL_GEO_GROUP_INDEX = 0x01,  // every geoset carries a group index per vertex
  MDL_GEO_LIGHTS = 0x02,
  MDL_GEO_CLOUDS = 0x04,
  MDL_GEO_GEOSETS = 0x08,
  MDL_GEO_COLLISION = 0x10,
  MDL_GEO_CLOTH = 0x20,
  MDL_GEO_LIGHT_TRACKS = 0x40,
  MDL_GEO_LIGHTNING = 0x80,
  MDL_GEO_VISIBILITY = 0x100,
  MDL_GEO_STREAKS = 0x200,
  MDL_GEO_UNREAD = 0x400,  // a section no loader reads
};

constexpr uint32_t MDL_GEO_LIGHTS_MAX = 4;
constexpr uint32_t MDL_GEO_STREAKS_MAX = 32;
constexpr uint32_t MDL_GEO_GEOSETS_MAX = 254;
constexpr uint32_t MDL_GEO_MATERIALS_INVALID = 255;  // M or B
constexpr uint32_t MDL_GEO_STAGES_MAX = 127;
constexpr uint32_t MDL_GEO_CONSTANTS_MAX = 255;      // C and V
constexpr uint32_t MDL_GEO_EXTENDED_MAX = 7;
constexpr uint32_t MDL_CLOUD_EMITTERS_MAX = 256;     // emitter and shape numbers are bytes once loaded
constexpr uint32_t MDL_CLOUD_SHAPES_MAX = 256;

struct MdlLight {
  static constexpr uint32_t SIZE = 28;
  static constexpr MdlField<uint8_t> type{0};  // 0 a point light at a position, 1 a direction
  static constexpr MdlField<uint8_t> red{1};
  static constexpr MdlField<uint8_t> green{2};
  static constexpr MdlField<uint8_t> blue{3};
  static constexpr MdlField<float> intensity{4};
  static constexpr MdlField<float> nearValue{8};
  static constexpr MdlField<float> range{12};  // 0: no range
  static constexpr MdlField<float> x{16};
  static constexpr MdlField<float> y{20};
  static constexpr MdlField<float> z{24};
};
MDL_LAYOUT_EXACT(MdlLight, MdlLight::type, MdlLight::red, MdlLight::green, MdlLight::blue, MdlLight::intensity,
                 MdlLight::nearValue, MdlLight::range, MdlLight::x, MdlLight::y, MdlLight::z);

// Head of a light track; the four key tracks follow, each its times then its values.
struct MdlLightTrackHead {
  static constexpr uint32_t SIZE = 24;
  static constexpr MdlField<uint32_t> light{0};  // 1-based
  static constexpr MdlField<uint32_t> reserved4{4};
  static constexpr MdlField<uint32_t> colourKeys{8};  // nC: float time, 3 colour bytes
  static constexpr MdlField<uint32_t> keysA{12};      // nA, nB, nD: float time, float value
  static constexpr MdlField<uint32_t> keysB{16};
  static constexpr MdlField<uint32_t> keysD{20};
};
MDL_LAYOUT_EXACT(MdlLightTrackHead, MdlLightTrackHead::light, MdlLightTrackHead::reserved4,
                 MdlLightTrackHead::colourKeys, MdlLightTrackHead::keysA, MdlLightTrackHead::keysB,
                 MdlLightTrackHead::keysD);

// Stage material record; the six (seven with X) per-stage arrays follow all M records.
struct MdlStageMaterial {
  static constexpr uint32_t SIZE = 8;
  static constexpr MdlField<uint8_t> flags{0};
  static constexpr MdlField<uint8_t> sortOrder{1};  // low 7 bits
  static constexpr MdlField<uint32_t> trackKey{2};  // 0: none
  static constexpr MdlField<uint8_t> shaderKind{6}; // 8 is invalid
  static constexpr MdlField<uint8_t> stageCount{7};
};
MDL_LAYOUT_EXACT(MdlStageMaterial, MdlStageMaterial::flags, MdlStageMaterial::sortOrder,
                 MdlStageMaterial::trackKey, MdlStageMaterial::shaderKind, MdlStageMaterial::stageCount);
constexpr uint32_t MDL_STAGE_BYTES = 9;           // 16-bit flags, coordinate, 32-bit key, operation, texture
constexpr uint32_t MDL_STAGE_BYTES_EXTENDED = 10; // and a blit code
constexpr uint32_t MDL_STAGE_NO_TEXTURE_CHECK = 0x0010;  // stage flag: the texture index is not checked
constexpr uint32_t MDL_TEXTURE_REF_CUBE = 0x80;
constexpr uint32_t MDL_TEXTURE_REF_INDEX_MASK = 0x7F;
constexpr int32_t MDL_COORD_GENERATED_MIN = -3;

struct MdlBinaryMaterial {
  static constexpr uint32_t SIZE = 9;
  static constexpr MdlField<uint8_t> flags{0};
  static constexpr MdlField<uint8_t> nameIndex{1};  // into chunk 4013
  static constexpr MdlField<uint32_t> trackKey{2};
  static constexpr MdlField<uint8_t> textureRefCount{6};
  static constexpr MdlField<uint8_t> constantCount{7};
  static constexpr MdlField<uint8_t> valueCount{8};
};
MDL_LAYOUT_EXACT(MdlBinaryMaterial, MdlBinaryMaterial::flags, MdlBinaryMaterial::nameIndex,
                 MdlBinaryMaterial::trackKey, MdlBinaryMaterial::textureRefCount, MdlBinaryMaterial::constantCount,
                 MdlBinaryMaterial::valueCount);
constexpr uint32_t MDL_CONSTANT_TRACK_KIND_MASK = 0x06;  // constant track kind flags that choose the track

// Head of an expanded cloth record; its arrays follow (MdlClothRecordSize).
struct MdlClothHead {
  static constexpr uint32_t SIZE = 46;
  static constexpr MdlField<uint32_t> groupCount{0};  // G
  static constexpr MdlField<uint32_t> boneListLength{4};  // B
  static constexpr MdlField<uint32_t> material{8};
  static constexpr MdlField<uint8_t> flags{12};
  static constexpr MdlField<uint32_t> kept13{13};
  static constexpr MdlField<uint8_t> kept17{17};
  static constexpr MdlField<uint8_t> bend{18};
  static constexpr MdlField<uint8_t> texturePairs{19};  // T
  static constexpr MdlField<uint16_t> vertexCount{20};  // V
  static constexpr MdlField<uint32_t> indexCount{22};   // I
  static constexpr MdlField<uint32_t> lockedCount{26};  // L
  static constexpr MdlField<uint32_t> anchorCount{30};  // A
  static constexpr MdlField<uint16_t> freeWeightCount{34};  // F
  static constexpr MdlField<uint16_t> constraintCount{36};  // N
  static constexpr MdlField<uint16_t> reducedConstraintCount{38};  // N2
  static constexpr MdlField<uint16_t> reducedVertexCount{40};  // V2
  static constexpr MdlField<uint32_t> reducedIndexCount{42};   // I2
};
MDL_LAYOUT_EXACT(MdlClothHead, MdlClothHead::groupCount, MdlClothHead::boneListLength, MdlClothHead::material,
                 MdlClothHead::flags, MdlClothHead::kept13, MdlClothHead::kept17, MdlClothHead::bend,
                 MdlClothHead::texturePairs, MdlClothHead::vertexCount, MdlClothHead::indexCount,
                 MdlClothHead::lockedCount, MdlClothHead::anchorCount, MdlClothHead::freeWeightCount,
                 MdlClothHead::constraintCount, MdlClothHead::reducedConstraintCount,
                 MdlClothHead::reducedVertexCount, MdlClothHead::reducedIndexCount);
enum : uint32_t {
  MDL_CLOTH_NO_REDUCED_MESH = 0x02,
  MDL_CLOTH_WORD_PER_VERTEX = 0x40,  // a per-vertex word for every vertex, else per locked vertex
};
constexpr uint32_t MDL_CLOTH_SECTION_HEAD = 8;  // byte size of the records, record count

struct MdlLightning {
  static constexpr uint32_t SIZE = 48;
  static constexpr MdlField<uint32_t> flags{0};
  static constexpr MdlField<uint32_t> material{4};
  static constexpr MdlField<uint32_t> endpointCount{40};
  static constexpr MdlField<uint32_t> pointCount{44};
};
MDL_LAYOUT_INSIDE(MdlLightning, MdlLightning::flags, MdlLightning::material, MdlLightning::endpointCount,
                  MdlLightning::pointCount);
constexpr uint32_t MDL_LIGHTNING_ENDPOINT_SIZE = 24;
constexpr uint32_t MDL_LIGHTNING_POINT_SIZE = 16;

struct MdlGeosetHead {
  static constexpr uint32_t SIZE = 36;
  static constexpr MdlField<uint16_t> material{0};
  static constexpr MdlField<uint16_t> packedFlag20{2};  // 1 when the packed geoset's flags hold 0x20
  static constexpr MdlField<uint32_t> indexCount1{4};   // N1, non-zero
  static constexpr MdlField<uint32_t> indexCount2{8};   // N2
  static constexpr MdlField<uint32_t> indexCount3{12};  // N3
  static constexpr MdlField<uint32_t> vertexCount{16};  // non-zero
  static constexpr MdlField<uint32_t> vertexFormat{20}; // compact code
  static constexpr MdlField<uint32_t> groupCount{24};   // non-zero
  static constexpr MdlField<uint32_t> boneIndexCount{28};  // non-zero
  static constexpr MdlField<uint32_t> itemCount{32};    // K items of MDL_GEOSET_ITEM_SIZE
};
MDL_LAYOUT_EXACT(MdlGeosetHead, MdlGeosetHead::material, MdlGeosetHead::packedFlag20, MdlGeosetHead::indexCount1,
                 MdlGeosetHead::indexCount2, MdlGeosetHead::indexCount3, MdlGeosetHead::vertexCount,
                 MdlGeosetHead::vertexFormat, MdlGeosetHead::groupCount, MdlGeosetHead::boneIndexCount,
                 MdlGeosetHead::itemCount);
constexpr uint32_t MDL_GEOSET_ITEM_SIZE = 12;

struct MdlStreak {
  static constexpr uint32_t SIZE = 16;
  static constexpr MdlField<uint32_t> material{4};
  static constexpr MdlField<int32_t> bone{8};  // -1: none
};
MDL_LAYOUT_INSIDE(MdlStreak, MdlStreak::material, MdlStreak::bone);

struct MdlStreakSegment {
  static constexpr uint32_t SIZE = 84;
  static constexpr MdlField<uint32_t> streak{4};
};
MDL_LAYOUT_INSIDE(MdlStreakSegment, MdlStreakSegment::streak);

// Visibility objects: per list a 32-bit n, then n pairs of kind and index.
constexpr uint32_t MDL_VISIBILITY_PAIR_SIZE = 8;
enum : uint32_t {
  MDL_VISIBILITY_GEOSET_PART = 0,
  MDL_VISIBILITY_LIGHT = 1,
  MDL_VISIBILITY_EMITTER = 2,
  MDL_VISIBILITY_LINK_POINT = 3,
  MDL_VISIBILITY_CLOTH = 4,
  MDL_VISIBILITY_GEOSET_PART2 = 5,
};

struct MdlCloudEmitter {
  static constexpr uint32_t SIZE = 88;
  static constexpr MdlField<uint32_t> flags{0};
  static constexpr MdlField<int32_t> bone{4};          // -1: none
  static constexpr MdlField<uint32_t> material{8};     // below M a stage material, else binary + M
  static constexpr MdlField<uint32_t> scaleTrackKey{12};
  static constexpr MdlField<float> value16{16};        // at least 0
  static constexpr MdlField<uint32_t> shapeCount{80};
  static constexpr MdlField<uint32_t> obstacleCount{84};
};
MDL_LAYOUT_INSIDE(MdlCloudEmitter, MdlCloudEmitter::flags, MdlCloudEmitter::bone, MdlCloudEmitter::material,
                  MdlCloudEmitter::scaleTrackKey, MdlCloudEmitter::value16, MdlCloudEmitter::shapeCount,
                  MdlCloudEmitter::obstacleCount);
static_assert(MdlCloudEmitter::obstacleCount.End() == MdlCloudEmitter::SIZE);

struct MdlCloudShape {
  static constexpr uint32_t SIZE = 80;
  static constexpr MdlField<uint8_t> sortKey{16};  // the link point the shape emits at
  static constexpr MdlField<uint32_t> code{20};  // 0 to 4
};
MDL_LAYOUT_INSIDE(MdlCloudShape, MdlCloudShape::sortKey, MdlCloudShape::code);

struct MdlObstaclePlane {
  static constexpr uint32_t SIZE = 16;
  static constexpr MdlField<float> nx{0};
  static constexpr MdlField<float> ny{4};
  static constexpr MdlField<float> nz{8};
  static constexpr MdlField<float> distance{12};
};
MDL_LAYOUT_EXACT(MdlObstaclePlane, MdlObstaclePlane::nx, MdlObstaclePlane::ny, MdlObstaclePlane::nz,
                 MdlObstaclePlane::distance);
// Per obstacle: the plane, a 32-bit value and a 32-bit kind (0 to 3), as three arrays.
constexpr uint32_t MDL_OBSTACLE_BYTES = MdlObstaclePlane::SIZE + 4 + 4;
constexpr uint32_t MDL_OBSTACLE_KIND_MAX = 3;

// ---- Animation chunk (4001) -------------------------------------------------------------

struct MdlAnimHeader {
  static constexpr uint32_t SIZE = 88;
  static constexpr uint32_t PACKED_SIZE = 44;  // the part chunk 3001 carries unchanged
  static constexpr MdlField<uint32_t> version{0};
  static constexpr MdlField<uint32_t> reserved4{4};
  static constexpr MdlField<uint32_t> flags{8};
  static constexpr MdlField<uint32_t> skeletonSignature{12};
  static constexpr MdlField<uint32_t> visibilitySignature{16};
  static constexpr MdlField<uint32_t> pointCount{20};
  static constexpr MdlField<uint32_t> sequenceCount{24};
  static constexpr MdlField<uint32_t> animationWord{28};
  static constexpr MdlField<float> impostorDistance{32};  // 0 or less: computed when loaded
  static constexpr MdlField<uint32_t> linkKey{36};
  static constexpr MdlField<float> drawDistance{40};      // 0 stands for 1.0
  static constexpr MdlField<uint32_t> boneCount{44};      // non-zero
  static constexpr MdlField<uint32_t> finalPopCount{48};
  static constexpr MdlField<uint32_t> linkPointCount{52};
  static constexpr MdlField<uint32_t> visibilityTrackCount{56};
  static constexpr MdlField<uint16_t> eventCount{60};
  static constexpr MdlField<uint16_t> attachmentEventCount{62};
  static constexpr MdlField<uint32_t> soundTriggerCount{64};
  static constexpr MdlField<uint32_t> keyedNameCount{68};
  static constexpr MdlField<uint32_t> texTransformCount{72};
  static constexpr MdlField<uint32_t> texTransformWord{76};  // not read when loaded
  static constexpr MdlField<uint16_t> colourTrackCount{80};
  static constexpr MdlField<uint16_t> deformerCount{82};
  static constexpr MdlField<uint8_t> cloudScaleTrackCount{84};
  static constexpr MdlField<uint8_t> floatTrackCount{85};
  static constexpr MdlField<uint8_t> byteTrackCount{86};
  static constexpr MdlField<uint8_t> fourFloatTrackCount{87};
};
MDL_LAYOUT_EXACT(MdlAnimHeader, MdlAnimHeader::version, MdlAnimHeader::reserved4, MdlAnimHeader::flags,
                 MdlAnimHeader::skeletonSignature, MdlAnimHeader::visibilitySignature, MdlAnimHeader::pointCount,
                 MdlAnimHeader::sequenceCount, MdlAnimHeader::animationWord, MdlAnimHeader::impostorDistance,
                 MdlAnimHeader::linkKey, MdlAnimHeader::drawDistance, MdlAnimHeader::boneCount,
                 MdlAnimHeader::finalPopCount, MdlAnimHeader::linkPointCount, MdlAnimHeader::visibilityTrackCount,
                 MdlAnimHeader::eventCount, MdlAnimHeader::attachmentEventCount, MdlAnimHeader::soundTriggerCount,
                 MdlAnimHeader::keyedNameCount, MdlAnimHeader::texTransformCount, MdlAnimHeader::texTransformWord,
                 MdlAnimHeader::colourTrackCount, MdlAnimHeader::deformerCount,
                 MdlAnimHeader::cloudScaleTrackCount, MdlAnimHeader::floatTrackCount,
                 MdlAnimHeader::byteTrackCount, MdlAnimHeader::fourFloatTrackCount);
static_assert(MdlAnimHeader::drawDistance.End() == MdlAnimHeader::PACKED_SIZE);

// Animation flags (header +8).
enum : uint32_t {
  MDL_ANIM_COMPOSITE_BASE = 0x01,  // bone flags bits 0-7 hold the parent's number
  MDL_ANIM_IMPOSTOR_MASK = 0x06,
};

// Point record; also the records of chunk 4007.
struct MdlPoint {
  static constexpr uint32_t SIZE = 16;
  static constexpr MdlField<uint32_t> number{0};  // 0, 1 or 2
  static constexpr MdlField<float> x{4};
  static constexpr MdlField<float> y{8};
  static constexpr MdlField<float> z{12};
};
MDL_LAYOUT_EXACT(MdlPoint, MdlPoint::number, MdlPoint::x, MdlPoint::y, MdlPoint::z);
constexpr uint32_t MDL_POINT_COUNT = 3;
constexpr float MDL_POINT_DEFAULT[3] = {36.0f, 72.0f, 0.0f};

struct MdlLinkPoint {
  static constexpr uint32_t SIZE = 24;
  static constexpr MdlField<uint32_t> key{0};
  static constexpr MdlField<float> x{4};  // the position in its bone's frame
  static constexpr MdlField<float> y{8};
  static constexpr MdlField<float> z{12};
};
MDL_LAYOUT_INSIDE(MdlLinkPoint, MdlLinkPoint::key, MdlLinkPoint::x, MdlLinkPoint::y, MdlLinkPoint::z);

struct MdlBoneHead {
  static constexpr uint32_t SIZE = 16;
  static constexpr MdlField<float> pivotX{0};
  static constexpr MdlField<float> pivotY{4};
  static constexpr MdlField<float> pivotZ{8};
  static constexpr MdlField<uint32_t> flags{12};  // bits 0-7: pop count, or the parent's number in a base
};
MDL_LAYOUT_EXACT(MdlBoneHead, MdlBoneHead::pivotX, MdlBoneHead::pivotY, MdlBoneHead::pivotZ, MdlBoneHead::flags);
constexpr uint32_t MDL_BONE_BLOCK_HEAD = 6;  // 16-bit nT, nR, nS

struct MdlTexTransform {
  static constexpr uint32_t SIZE = 20;
  static constexpr MdlField<float> a{0};
  static constexpr MdlField<float> b{4};
  static constexpr MdlField<float> c{8};
  static constexpr MdlField<uint32_t> flags{12};
  static constexpr MdlField<uint32_t> key{16};
};
MDL_LAYOUT_EXACT(MdlTexTransform, MdlTexTransform::a, MdlTexTransform::b, MdlTexTransform::c,
                 MdlTexTransform::flags, MdlTexTransform::key);
constexpr uint32_t MDL_TEX_TRANSFORM_BLOCK_HEAD = 4;  // 16-bit nT, nS

struct MdlSequence {
  static constexpr uint32_t SIZE = 23;
  static constexpr MdlField<uint8_t> animationFile{0};  // 0 the model itself, n the n-th name of 4008
  static constexpr MdlField<uint32_t> id{1};            // non-zero
  static constexpr MdlField<uint32_t> start{5};
  static constexpr MdlField<uint32_t> end{9};
  static constexpr MdlField<uint8_t> firstEvent{13};
  static constexpr MdlField<uint8_t> endEvent{14};
  static constexpr MdlField<uint32_t> loopStart{15};    // relative to the start
  static constexpr MdlField<uint32_t> extra{19};
};
MDL_LAYOUT_EXACT(MdlSequence, MdlSequence::animationFile, MdlSequence::id, MdlSequence::start, MdlSequence::end,
                 MdlSequence::firstEvent, MdlSequence::endEvent, MdlSequence::loopStart, MdlSequence::extra);

struct MdlDeformerHead {
  static constexpr uint32_t SIZE = 16;
  static constexpr MdlField<uint32_t> reserved0{0};
  static constexpr MdlField<uint32_t> sequenceId{4};
  static constexpr MdlField<uint32_t> variant{8};
  static constexpr MdlField<uint32_t> boneCount{12};  // n 32-bit bone numbers follow (1-based)
};
MDL_LAYOUT_EXACT(MdlDeformerHead, MdlDeformerHead::reserved0, MdlDeformerHead::sequenceId,
                 MdlDeformerHead::variant, MdlDeformerHead::boneCount);

// Sound triggers: all their 32-bit sequence indices first, then these records.
struct MdlSoundTrigger {
  static constexpr uint32_t SIZE = 18;
  static constexpr MdlField<int32_t> timeOffset{0};
  static constexpr MdlField<uint32_t> soundName{4};  // into chunk 4006
  static constexpr MdlField<uint32_t> value{8};
  static constexpr MdlField<int16_t> x{12};
  static constexpr MdlField<int16_t> y{14};
  static constexpr MdlField<int16_t> z{16};
};
MDL_LAYOUT_EXACT(MdlSoundTrigger, MdlSoundTrigger::timeOffset, MdlSoundTrigger::soundName, MdlSoundTrigger::value,
                 MdlSoundTrigger::x, MdlSoundTrigger::y, MdlSoundTrigger::z);
constexpr uint32_t MDL_SOUND_RESERVED_SEQUENCE_INDEX = 0x10000;
constexpr uint32_t MDL_SOUND_RESERVED_SEQUENCE_ID = 0xD3BDF2C9;

struct MdlKeyedName {
  static constexpr uint32_t SIZE = 12;
  static constexpr MdlField<uint32_t> name{0};  // into chunk 4006
  static constexpr MdlField<uint32_t> value{4};
  static constexpr MdlField<uint32_t> key{8};
};
MDL_LAYOUT_EXACT(MdlKeyedName, MdlKeyedName::name, MdlKeyedName::value, MdlKeyedName::key);

constexpr uint32_t MDL_ATTACHMENT_PERMANENT = 0x7FFFFFFF;  // attachment event time
constexpr uint32_t MDL_ATTACHMENT_ATTACH_MODEL = 0;        // attachment event kind
constexpr uint32_t MDL_VISIBILITY_GATE_MASK = 0x1F;
constexpr uint32_t MDL_VISIBILITY_KEYS_MAX = 65535;

// ---- Collision form and pictures ----------------------------------------------------------

struct MdlCollisionHeader {  // chunk 4012
  static constexpr uint32_t SIZE = 12;
  static constexpr MdlField<uint32_t> version{0};
  static constexpr MdlField<uint32_t> fileFlags{4};      // geometry header +36
  static constexpr MdlField<uint32_t> animationWord{8};  // animation header +28
};
MDL_LAYOUT_EXACT(MdlCollisionHeader, MdlCollisionHeader::version, MdlCollisionHeader::fileFlags,
                 MdlCollisionHeader::animationWord);
// Chunks 4004, 4007, 4011 start with a version word and a count.
constexpr uint32_t MDL_COLLISION_LIST_HEAD = 8;
constexpr uint32_t MDL_COLLISION_SHAPE_SIZE = 16;
constexpr uint32_t MDL_OUTLINE_HEAD = 8;  // per outline: kind, k
constexpr uint32_t MDL_OUTLINE_RECORD_SIZE = 16;

struct MdlImpostorHead {  // chunk 4003
  static constexpr uint32_t SIZE = 16;
  static constexpr MdlField<uint32_t> one0{0};
  static constexpr MdlField<uint32_t> reserved4{4};
  static constexpr MdlField<uint32_t> one8{8};
  static constexpr MdlField<uint32_t> imageOffset{12};  // from the chunk's start, at least 16
};
MDL_LAYOUT_EXACT(MdlImpostorHead, MdlImpostorHead::one0, MdlImpostorHead::reserved4, MdlImpostorHead::one8,
                 MdlImpostorHead::imageOffset);

// ---- Vertex formats and record sizes -----------------------------------------------------

// Compact vertex format bits of a geoset.
enum : uint32_t {
  MDL_VERTEX_POSITION = 0x0001,
  MDL_VERTEX_GROUP = 0x0002,
  MDL_VERTEX_NORMAL = 0x0004,
  MDL_VERTEX_COLOUR = 0x0008,  // not produced by models
  MDL_VERTEX_TEX1 = 0x0010,    // texture set k (1 to 8) is 0x10 << (k - 1)
  MDL_VERTEX_TEX_MASK = 0x0FF0,
  MDL_VERTEX_TANGENT = 0x1000,
  MDL_VERTEX_BINORMAL = 0x2000,
};
// The renderer's format code of a compact code (16 bits; compact 0x4000 and 0x8000 are dropped).
uint32_t MdlVertexFormat(uint32_t compact);
// Bytes of one vertex of a compact code.
uint32_t MdlVertexSize(uint32_t compact);
// The compact code of a geoset with `texSets` texture sets: position, sets,
// normal, with the group index and the two unit vectors when asked.
uint32_t MdlCompactFormat(uint32_t texSets, bool groupIndex, bool tangent, bool binormal);

// Sizes of the variable records, in 64 bits so that no count from a file overflows them.
constexpr uint64_t MdlLightTrackSize(uint64_t nC, uint64_t nA, uint64_t nB, uint64_t nD) {
  return MdlLightTrackHead::SIZE + 7 * nC + 8 * (nA + nB + nD);
}
constexpr uint64_t MdlBoneBlockSize(uint64_t nT, uint64_t nR, uint64_t nS) {
  return MDL_BONE_BLOCK_HEAD + 16 * nT + 20 * nR + 16 * nS;
}
constexpr uint64_t MdlTexTransformBlockSize(uint64_t nT, uint64_t nS) {
  return MDL_TEX_TRANSFORM_BLOCK_HEAD + 16 * nT + 16 * nS;
}
constexpr uint64_t MdlCloudSectionSize(uint64_t emitters, uint64_t shapes, uint64_t obstacles) {
  return MdlCloudEmitter::SIZE * emitters + MdlCloudShape::SIZE * shapes + MDL_OBSTACLE_BYTES * obstacles;
}
// The size of the expanded cloth record whose MdlClothHead::SIZE-byte head is
// given; false when the head is not consistent (a reduced mesh with more
// vertices than the record).
bool MdlClothRecordSize(const uint8_t* head, uint64_t* size);

// ---- Cursor ----------------------------------------------------------------------------
// The bounds-checked reader with what model records need on top: floats,
// signed values, counts widened to 64 bits, and arrays of records whose byte
// size is checked against what is left. A failed read leaves the cursor where it was.

struct MdlCursor : ByteReader {
  using ByteReader::ByteReader;
  explicit MdlCursor(const ByteReader& reader) : ByteReader(reader) {}

  bool F32(float* v) {
    const uint8_t* p = Take(4);
    if (p) std::memcpy(v, p, 4);
    return p != nullptr;
  }
  bool I8(int32_t* v) {
    const uint8_t* p = Take(1);
    if (p) *v = int8_t(p[0]);
    return p != nullptr;
  }
  bool I16(int32_t* v) {
    const uint8_t* p = Take(2);
    if (p) *v = int16_t(uint16_t(ByteGetU16(p)));
    return p != nullptr;
  }
  bool I32(int32_t* v) {
    const uint8_t* p = Take(4);
    if (p) *v = int32_t(ByteGetU32(p));
    return p != nullptr;
  }
  // Counts stored in 8, 16 or 32 bits, widened so that sums and products of
  // them cannot wrap.
  bool Count8(uint64_t* n) { return Widen(&ByteReader::U8, n); }
  bool Count16(uint64_t* n) { return Widen(&ByteReader::U16, n); }
  bool Count32(uint64_t* n) { return Widen(&ByteReader::U32, n); }

  // `count` records of `recordSize` bytes: their first byte, the cursor moved
  // past them; null, the cursor unchanged, when the product reaches 2^32 or
  // passes the bytes left. Zero records give the current position.
  const uint8_t* TakeArray(uint64_t count, uint64_t recordSize) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, recordSize, &bytes) || bytes > UINT32_MAX) return nullptr;
    return Take(size_t(bytes));
  }

 private:
  bool Widen(bool (ByteReader::*read)(uint32_t*), uint64_t* n) {
    uint32_t v = 0;
    if (!(this->*read)(&v)) return false;
    *n = v;
    return true;
  }
};

// ---- Definitions -----------------------------------------------------------------------
// Each model file is held as two shared definitions, the geometry half and the
// animation half. They are created empty, filled by the loader, and their
// content is released as a whole: every array a definition owns is freed,
// every handle it holds is closed and the content returns to that of a new
// definition. Pointers into the owned data block are not separate arrays.

// Records whose in-memory shape belongs to their loaders; held here as the
// arrays a definition owns.
struct ModelStageMaterial;
struct ModelBinaryMaterial;
struct ModelVisibilityObject;
struct ModelSequence;
struct ModelEvent;
struct ModelBoneSet;
struct ModelBone;
struct ModelVisibilityTrack;
struct ModelTexTransform;
struct ModelAnimationDef;

enum : uint32_t {
  MODEL_DEF_ANIMATION = 0,
  MODEL_DEF_GEOMETRY = 1,
};

constexpr uint32_t MODEL_SLOT_TEXTURES = 6;
constexpr uint32_t MODEL_STAGE_ARRAYS = 7;
constexpr uint32_t MODEL_GEOSET_LEVELS = 3;

struct ModelDefBase {
  virtual ~ModelDefBase();  // a definition is destroyed with no reference left
  static void operator delete(void* block);

  uint32_t kind = 0;         // MODEL_DEF_*
  const wchar* name = nullptr;  // stored right after the record, in its allocation
  uint32_t refCount = 0;
  void* ownedData = nullptr;    // freed with the content
  void* ownedData2 = nullptr;   // cleared with it
  uint32_t releaseTime = 0;
  ListLink releaseLink;
  HashLink cacheLink;  // the cache key's hash, and the cache's chains
  ListLink thirdLink;

 protected:
  ModelDefBase() = default;
};

// Tracks of one kind: per track its key, key count, times and values.
struct ModelTrackList {
  uint32_t count;
  const uint8_t** tracks;  // owned pointer array; the tracks lie in the owned data block
};

// A string list of a chunk: one allocation, the pointer table and then the strings.
struct ModelNameList {
  uint32_t count;
  const wchar** names;
};

struct ModelGeometryContent {
  uint32_t flags;
  uint32_t skeletonSignature;
  uint32_t visibilitySignature;
  uint32_t fileFlags;  // returned by ModelGetFileFlags
  uint32_t lightCount;
  uint8_t* lights;  // MdlLight records
  uint32_t lightTrackCount;
  const uint8_t** lightTracks;  // each a light track record in the owned data block
  uint32_t boneCount;
  uint32_t emitterCount;
  uint32_t shapeCount;
  uint32_t obstacleCount;
  uint8_t* emitters;       // MdlCloudEmitter records
  uint8_t* shapeBlock;     // the shapes, then the obstacles' planes, values and kinds
  uint8_t* shapeOwners;    // per shape its emitter
  uint8_t* shapeLocalIndices;  // per shape its number within the emitter
  uint32_t clothCount;
  const uint8_t** cloth;   // each an expanded cloth record in the owned data block
  uint32_t lightningCount;
  uint8_t* lightning;
  uint8_t* lightningEndpoints;
  uint8_t* lightningPoints;
  uint32_t streakCount;
  uint8_t* streaks;
  uint32_t segmentCount;
  uint8_t* segments;
  const uint8_t** geosetRecords;  // each a geoset head and its data in the owned data block
  uint32_t geosetCount;
  HGrGeoset* geosets;  // MODEL_GEOSET_LEVELS x geosetCount: level 0 of every geoset, then 1, then 2
  uint32_t collisionCount;
  HGrGeoset* collisionGeosets;
  uint8_t* collisionMeshes;
  uint32_t visibilityObjectCount;
  ModelVisibilityObject* visibilityObjects;
  ModelNameList textureNames;  // chunk 4005
  HGrTexture* fileTextures;    // per texture name
  HGrTexture slotTextures[MODEL_SLOT_TEXTURES];
  HGrTexture pairedSlotTextures[MODEL_SLOT_TEXTURES];
  ModelNameList materialNames;  // chunk 4013
  uint32_t stageMaterialCount;
  uint32_t stageCount;
  uint32_t extendedStages;
  ModelStageMaterial* stageMaterials;  // the records, then the per-stage arrays, one block
  void** stageArrayTable;  // MODEL_STAGE_ARRAYS pointers into that block; set once prepared
  uint32_t binaryMaterialCount;
  uint32_t textureRefCount;
  uint32_t constantCount;
  uint32_t valueCount;
  uint32_t binaryExtendedStages;
  ModelBinaryMaterial* binaryMaterials;  // the records, texture references, constants, values
  // Debug display caches.
  HGrGeoset* debugNormalGeosets;  // per geoset
  uint32_t debugVolumeCount;
  HandleRec** debugVolumes;
  void* debugBlock;
  HandleRec* debugWalls[2];
  HandleRec* debugPaths[3];
  HandleRec** debugBoneDisplays;  // per geoset
  HGrTexture* mipTextures;        // per texture name
};

struct ModelGeometryDef : ModelDefBase, ModelGeometryContent {
  ~ModelGeometryDef() override;
  ListRaw materialSets;  // the link at the start of each set
};

struct ModelAnimationContent {
  uint32_t flags;
  uint32_t skeletonSignature;
  uint32_t visibilitySignature;
  uint32_t animationWord;  // returned by ModelGetFileFlags2
  float points[MDL_POINT_COUNT][3];
  uint32_t sequenceCount;
  ModelSequence* sequences;
  uint32_t soundCount;
  uint32_t keyedNameCount;
  uint8_t* soundBlock;  // sequence indices, MdlSoundTrigger records, MdlKeyedName records
  ModelNameList names;  // chunk 4006
  uint32_t eventCount;
  ModelEvent* events;
  uint32_t pairedValueCount;
  uint32_t* pairedKeys;
  uint32_t* pairs;  // two words per key
  ModelNameList eventModelNames;  // chunk 4014
  uint32_t boneSetCount;
  ModelBoneSet* boneSets;
  uint32_t boneCount;
  uint32_t finalPopCount;
  ModelBone* bones;
  uint32_t visibilityTrackCount;
  ModelVisibilityTrack* visibilityTracks;
  uint32_t texTransformCount;
  ModelTexTransform* texTransforms;
  ModelTrackList wordTracks;  // 4-byte values: cloud scale tracks
  ModelTrackList colourTracks;
  ModelTrackList floatTracks;
  ModelTrackList fourFloatTracks;
  ModelTrackList byteTracks;
  uint32_t linkPointCount;
  uint8_t* linkPoints;  // MdlLinkPoint records
  uint32_t linkKey;
  float distanceValue;
  float impostorDistance;
  ModelNameList animationFileNames;  // chunk 4008
  ModelAnimationDef** animationFiles;  // per name, a reference
};

struct ModelAnimationDef : ModelDefBase, ModelAnimationContent {
  ~ModelAnimationDef() override;  // releases the base of a clone
  ModelAnimationDef* base = nullptr;  // the definition a clone was copied from; a reference is held
};

// New empty definitions named `name` (not null): a reference count of 0, the
// animation points at MDL_POINT_DEFAULT, no material sets.
ModelGeometryDef* ModelGeometryDefCreate(const wchar* name);
ModelAnimationDef* ModelAnimationDefCreate(const wchar* name);

// Frees every array the definition owns and closes every handle it holds; the
// content is then that of a new definition. Arrays of a clone that are the
// same as its base's are left to the base.
void ModelDefReleaseContent(ModelDefBase* def);

// References on a shared definition. The last release destroys it at once
// with `atOnce`, else puts it on the release list, from which it is
// destroyed MODEL_DEF_RELEASE_DELAY_MS later unless taken again first.
void ModelDefAddRef(ModelDefBase* def);
void ModelDefRelease(ModelDefBase* def, bool atOnce = false);
constexpr uint32_t MODEL_DEF_RELEASE_DELAY_MS = 1000;
// Destroys the definitions whose delay has run out.
void ModelDefFlushExpired();
// Destroys every definition waiting on the release list, then the module's caches.
void ModelDefReleaseAll();

// ---- Loaded records ------------------------------------------------------------------------
// What the loader makes of the file records that it converts; the records
// it keeps as the file stores them are read through the layouts above.

// A stage material: seven words. The M records are followed in the same
// block by MODEL_STAGE_ARRAYS arrays over all S stages (ModelStageArray).
struct ModelStageMaterial {
  uint32_t materialFlags;
  uint32_t textureFlags;
  uint32_t stageCount;
  uint32_t sortOrder;  // converted
  uint32_t trackKey;
  uint32_t track;      // resolved when first built
  uint32_t shaderKind;
};
enum : uint32_t {
  MODEL_STAGE_BLIT = 0,
  MODEL_STAGE_FLAGS = 1,        // converted
  MODEL_STAGE_COORD = 2,        // signed, -3 to 127
  MODEL_STAGE_TRANSFORM_KEY = 3,
  MODEL_STAGE_TRANSFORM = 4,    // resolved when first built
  MODEL_STAGE_OPERATION = 5,    // converted
  MODEL_STAGE_TEXTURE = 6,      // the file's texture reference byte
};
// Array `which` (MODEL_STAGE_*) of the per-stage words of a loaded definition.
inline uint32_t* ModelStageArray(const ModelGeometryContent& c, uint32_t which);

// A binary material: nine words. The B records are followed in the same
// block by the R texture references, the C constants and the V values.
struct ModelBinaryMaterial {
  uint32_t materialFlags;
  uint32_t textureFlags;  // always with 0x01
  uint32_t nameIndex;
  uint32_t textureRefCount;
  uint32_t trackKey;
  uint32_t track;  // resolved when first built
  uint32_t firstConstant;
  uint32_t endConstant;
  uint32_t valueCount;
};
struct ModelTextureRef {
  uint32_t stageFlags;  // converted
  uint32_t texture;
  uint32_t blit;        // converted
};
struct ModelMaterialConstant {
  uint32_t kindFlags;
  uint32_t trackKey;
  uint32_t track;  // resolved when first built
  uint32_t constantId;
  const char* name;  // in the definition's copy of its chunk
};
struct ModelMaterialValue {
  uint32_t first;
  uint32_t transform;  // resolved when first built
  uint32_t transformKey;
};
inline ModelTextureRef* ModelTextureRefs(const ModelGeometryContent& c);
inline ModelMaterialConstant* ModelMaterialConstants(const ModelGeometryContent& c);
inline ModelMaterialValue* ModelMaterialValues(const ModelGeometryContent& c);

// A visibility list: its (kind, index) pairs of 32-bit words, as the file stores them.
struct ModelVisibilityObject {
  uint32_t count;
  const uint8_t* pairs;
};

struct ModelEvent {
  uint8_t code;
  float time;  // seconds
};
static_assert(sizeof(ModelEvent) == 8);

struct ModelSequence {
  uint32_t id;
  uint32_t fileIndex;  // 0 the model itself, n the n-th animation file
  uint32_t start;
  uint32_t end;
  uint32_t extra;
  uint32_t loopStart;
  uint32_t eventCount;
  ModelEvent* firstEvent;
};

// A deformer: the bones of one sequence variant.
struct ModelBoneSet {
  uint32_t sequenceId;
  uint32_t variant;
  uint32_t boneCount;
  const uint8_t* bones;  // 32-bit bone numbers, 1 to the bone count
};

struct ModelBone {
  float pivot[3];
  uint32_t flags;
  const uint8_t* track;  // the bone's track block
};

struct ModelVisibilityTrack {
  uint32_t gate;
  uint32_t keyCount;
  uint32_t offParity;
  const uint8_t* times;  // 32-bit each
};

struct ModelTexTransform {
  float values[3];
  uint32_t flags;
  uint32_t key;
  const uint8_t* track;  // the transform's track block
};

// Definition flags set by loading.
enum : uint32_t {
  MODEL_GEO_UNBONED_PART = 0x01,
  MODEL_GEO_EFFECTS = 0x02,
  MODEL_GEO_IDENTITY_TRANSFORM = 0x04,
  MODEL_GEO_ENVIRONMENT_TRANSFORM = 0x08,
  MODEL_GEO_FILE_FLAG_1000 = 0x20,
  MODEL_GEO_DISK_FILE = 0x40,
  MODEL_ANIM_IMPOSTOR = 0x01,
  MODEL_ANIM_ANIMATED = 0x02,
  MODEL_ANIM_COMPOSITE_BASE = 0x04,
};

inline uint32_t* ModelStageArray(const ModelGeometryContent& c, uint32_t which) {
  auto* words = reinterpret_cast<uint32_t*>(c.stageMaterials + c.stageMaterialCount);
  return words + size_t(which) * c.stageCount;
}
inline ModelTextureRef* ModelTextureRefs(const ModelGeometryContent& c) {
  return reinterpret_cast<ModelTextureRef*>(c.binaryMaterials + c.binaryMaterialCount);
}
// The constants start at the next multiple of their alignment.
inline ModelMaterialConstant* ModelMaterialConstants(const ModelGeometryContent& c) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(ModelTextureRefs(c) + c.textureRefCount);
  constexpr uintptr_t align = alignof(ModelMaterialConstant);
  return reinterpret_cast<ModelMaterialConstant*>((end + align - 1) & ~(align - 1));
}
inline ModelMaterialValue* ModelMaterialValues(const ModelGeometryContent& c) {
  return reinterpret_cast<ModelMaterialValue*>(ModelMaterialConstants(c) + c.constantCount);
}

// ---- Code tables ------------------------------------------------------------------------------
// File codes to renderer values; the model effect table converts with the same tables.

uint32_t MdlConvSortOrder(uint32_t code);         // low 7 bits of the byte; out of range 0
uint32_t MdlConvTextureOperation(uint32_t code);  // out of range 0
// Blit code with the stage's texture reference byte; `extended` is X != 0.
uint32_t MdlConvBlit(uint32_t code, uint32_t textureRef, bool extended);
uint32_t MdlConvObstacleKind(uint32_t kind);      // out of range 0
// A signed coordinate index; false below MDL_COORD_GENERATED_MIN.
bool MdlConvCoordIndex(int32_t coord);
// The material flags byte as material flags and texture flags.
uint32_t MdlConvMaterialFlags(uint32_t byte);
uint32_t MdlConvTextureFlags(uint32_t byte);
// 16-bit stage flags as renderer stage flags, with the clearing rules.
uint32_t MdlConvStageFlags(uint32_t fileFlags);
// Converted stage flags that make a stage material's texture flags 0x01.
constexpr uint32_t MODEL_STAGE_FLAGS_TEXTURE_01 = 0x20 | 0x40;
// Converted stage flag: the texture index is not checked (file flag 0x0010).
constexpr uint32_t MODEL_STAGE_FLAG_NO_TEXTURE = 0x200000;
// Converted stage flags of the extra colour operation (add or modulate).
constexpr uint32_t MODEL_STAGE_FLAGS_EXTRA_JOIN = 0x01 | 0x02;
// Converted stage flag of file flag 0x0040.
constexpr uint32_t MODEL_STAGE_FLAG_0040 = 0x800;

// ---- Loading and the definition cache ------------------------------------------------------
// Game context only. Names are encoded archive ids or disk paths; they
// compare and hash without regard to letter case.

// Load codes of "Model: load failed on '%S' (%u)".
enum : uint32_t {
  MDL_LOAD_OK = 0,
  MDL_LOAD_SUBFILE_EMPTY = 2,
  MDL_LOAD_SHORT_HEADER = 3,
  MDL_LOAD_TRAILING = 4,  // also: an animation file failed
  MDL_LOAD_VERSION = 6,
  MDL_LOAD_SEQUENCES = 8,
  MDL_LOAD_LINK_POINTS = 9,
  MDL_LOAD_MATERIALS = 11,
  MDL_LOAD_BONES = 12,
  MDL_LOAD_TEX_TRANSFORMS = 13,
  MDL_LOAD_GEOSETS = 14,
  MDL_LOAD_CLOUDS = 15,
  MDL_LOAD_CLOTH = 16,
  MDL_LOAD_VISIBILITY_TRACKS = 17,
  MDL_LOAD_COLOUR_TRACKS = 18,
  MDL_LOAD_POINTS = 19,
  MDL_LOAD_LIGHTS = 20,
  MDL_LOAD_EVENTS = 23,
  MDL_LOAD_SOUNDS = 25,
  MDL_LOAD_LIGHTNING = 27,
  MDL_LOAD_VISIBILITY = 28,
  MDL_LOAD_STREAKS = 29,
  MDL_LOAD_FLOAT_TRACKS = 30,
  MDL_LOAD_BYTE_TRACKS = 31,
  MDL_LOAD_FOUR_FLOAT_TRACKS = 32,
  MDL_LOAD_DEFORMERS = 33,
  MDL_LOAD_ATTACHMENTS = 34,
};

// Finds or creates the definitions asked for (null: not asked); the ones
// this call created are loaded at once and enter the cache with no
// reference. `file` (optional) gets the open bloated file when one was
// opened; the caller closes it.
void ModelLoad(const wchar* name, ModelGeometryDef** geometry, ModelAnimationDef** animation, HFile* file);
// The bloated form of a model (FILE_OPEN_READ or FILE_OPEN_WRITE): stream 2
// of an archive id, expanded from stream 0 first when missing; a disk file as it is.
HFile ModelOpenBloated(const wchar* name, uint32_t flags);
// Whether the cache holds a definition of the kind (MODEL_DEF_*) and name.
bool ModelDefExists(uint32_t kind, const wchar* name);
// The impostor distance of a model whose file gives none, from its point 0.
float ModelDefaultImpostorDistance(const float point0[3]);

// ---- Texture shader mode ------------------------------------------------------------------

// The model textures' shader mode, set by the map from its data format (1 for
// format 3 and above, else 0). A change destroys the parked material sets;
// sets in use keep their materials until rebuilt. Game thread only.
void MdlTexSetShaderMode(uint32_t mode);
uint32_t MdlTexGetShaderMode();

// ---- Handle interface -------------------------------------------------------------------------
// What the rest of the system calls on an HModel (MdlHandle.cpp). Game
// context only. A handle that is not a model's, a null output and a slot,
// part or effect id out of range are the caller's errors (assertions).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"

using HModel = HandleRec*;
struct ModelInstance;

// Link flags.
enum : uint32_t {
  MODEL_LINK_NEEDS_GEOMETRY = 0x1,  // a child without real geometry is refused
  MODEL_LINK_OWN_OPACITY = 0x2,
  MODEL_LINK_ALWAYS_DRAWN = 0x4,
  MODEL_LINK_ORIENTED = 0x8,
  MODEL_LINK_OWN_SEQUENCE = 0x10,
};

// Attaches `child` at the parent's first link point with `key`; the parent
// holds a reference until the unlink or its own end. An already linked
// child, a missing key, a refused placeholder and a child that is the parent
// or hangs above it are logged and change nothing.
void ModelApiLink(HModel parent, uint32_t key, HModel child, uint32_t flags);
void ModelLink(ModelInstance* parent, uint32_t key, ModelInstance* child, uint32_t flags);
// Detaches `child` from the parent's link point with `key`; nothing when it is not there.
void ModelApiUnlink(HModel parent, uint32_t key, HModel child);
void ModelUnlink(ModelInstance* parent, uint32_t key, ModelInstance* child);
// The key under which the model file wants to be attached; 0 none.
uint32_t ModelGetLinkKey(HModel model);
// Appends the key of every link point, in the file's order.
void ModelGetLinkKeys(HModel model, Array<uint32_t>* keys);
// Appends the world position (and direction, when `directions` is given) of
// every link point with the key; before the first drawing the model's
// position and forward vector stand in. Nothing for a placeholder.
void ModelApiGetLinkPositions(HModel model, uint32_t key, Array<Vec3>* positions, Array<Vec3>* directions);
void ModelGetLinkPositions(ModelInstance* model, uint32_t key, Array<Vec3>* positions, Array<Vec3>* directions);
// Only `which` 2: the one sight link point's position and the first value of
// point 2; 0 when there is not exactly one.
int ModelGetLinkPoint(HModel model, uint32_t which, Vec3* position, float* value);

int ModelHasBeenDrawn(HModel model);
// The model file name, cut to `length` characters with its terminator.
void ModelGetFileName(HModel model, uint32_t length, wchar* buffer);
// Point `index` (0 to 2) of the file.
void ModelGetPoint(HModel model, uint32_t index, float* x, float* y, float* z);
uint32_t ModelGetFileFlags(HModel model);   // the geometry header's flags word
uint32_t ModelGetFileFlags2(HModel model);  // the animation header's word
float ModelGetDrawDistance(HModel model);   // 1 when the file gives 0
// Appends the names the file keeps under `key`, in their order.
void ModelGetKeyedNamesApi(HModel model, uint32_t key, Array<const wchar*>* names);
void ModelGetKeyedNames(const ModelAnimationDef* animation, uint32_t key, Array<const wchar*>* names);

// Opacity 0-255; the requested value moves the current one in the drawing
// update. Children that follow the parent's opacity get the same call.
void ModelSetAlpha(HModel model, uint32_t opacity);
void ModelApplyAlpha(ModelInstance* model, uint32_t opacity, bool requested);
void ModelAddEffect(HModel model, uint32_t id);  // id 1-255
// Loads the effect tables: the archive table from file `fileId` (0: none)
// and the loose-file table from `path` (null: none). Sets built with the
// tables before keep drawing with them; new sets take the new ones.
void ModelEffectsLoad(uint32_t fileId, const wchar* path);
// The impostor renderer of far models: started by the user interface's start
// and stopped at its stop.
void ImpostorInit();
void ImpostorShutdown();
void ModelRemoveEffect(HModel model, uint32_t id);
void ModelSetEffectParam(HModel model, uint32_t index, const float values[4]);
void ModelSetDisplayMode(HModel model, uint32_t mode);   // 0 normal, 1 mips, 2 part counts
void ModelSetDebugDisplay(HModel model, uint32_t kind);  // 0 none, 1-10
void ModelSetLayer(HModel model, uint32_t layer);
// 0 takes the file's distance; +infinity switches the impostor off.
void ModelSetImpostorDistance(HModel model, float distance);

// New handles of the instance's slot texture and the definition's paired
// texture (null when the slot has none).
void ModelGetSlot(HModel model, uint32_t slot, HGrTexture* texture, HGrTexture* paired);
// Restores the instance's own slot texture from the definition's; 0 when either is missing.
int ModelCopySlotTexture(HModel model, uint32_t slot);
void ModelSetSlotTexture(HModel model, uint32_t slot, HGrTexture texture);

// The instance's world placement on the object stack; with `store` also set
// as transform 0 of its renderer models.
void ModelLoadWorldTransform(ModelInstance* model, bool store);
// The height of collision mesh `part` (0-based) under the point, cast from
// 12000 units above it; 0 when it is missed or beyond the meshes.
int ModelCastVertical(ModelInstance* model, const Vec3& point, uint32_t part, float radius, float* z);
int ModelGetCollisionHeight(HModel model, const Vec3& point, uint32_t part, float radius, float* z);  // part 1-based
// The triangles of mesh `part` (1-based) under the point as a world-space
// geoset: kept (changed 0) while their hash stays, closed (hash 0) on a miss.
void ModelIntersectRay(HModel model, const Vec3& point, uint32_t part, float radius, HGrGeoset* geoset,
                       uint32_t* hash, uint32_t* changed);
// The first collision mesh, in order, that the segment hits nearer than the
// caller's distance (measured from the start; the segment's end is the
// limit too): the distance set, part 1-based. No hit: part 0, distance kept.
int ModelIntersectSegment(HModel model, const Vec3& start, const Vec3& end, float radius, float* distance,
                          uint32_t* part);

// A 16-byte record of the collision stream, as stored.
struct ModelStreamRecord {
  uint32_t words[4];
};
// Chunks 4012, 4004 and 4007 of a collision stream: the two header words
// (each output optional, set to 0 first) and the records appended. Chunks
// missing, short or of another version are skipped.
void ModelStreamReadChunks(HFile file, uint32_t* collisionWord, uint32_t* fileFlags,
                           Array<ModelStreamRecord>* values, Array<ModelStreamRecord>* points);
// Chunk 4011: per outline its kind mask, its point count and its points.
// Unknown kinds are passed over; an outline past the end ends the reading.
void ModelStreamReadOutlines(HFile file, Array<uint32_t>* masks, Array<uint32_t>* counts,
                             Array<ModelStreamRecord>* points);
constexpr uint32_t MODEL_OUTLINE_KINDS = 5;
uint32_t ModelOutlineKindMask(uint32_t kind);  // kind below MODEL_OUTLINE_KINDS

// Releases the preloads, the cached definitions and the queries' arrays; at exit.
void ModelReleaseCaches();

// Names the callers use.
inline void ModelSetDrawDistance(HModel model, float distance) { ModelSetImpostorDistance(model, distance); }
inline void MdlGetSightVolumes(HFile file, Array<uint32_t>* flags, Array<uint32_t>* planeCounts,
                               Array<ModelStreamRecord>* planes) {
  ModelStreamReadOutlines(file, flags, planeCounts, planes);
}
inline void ModelGetSoundSlot(HModel model, uint32_t key, Array<const wchar*>* names) {
  ModelGetKeyedNamesApi(model, key, names);
}
inline void ModelSetSlotData(HModel model, uint32_t slot, Array<Vec3>* positions, Array<Vec3>* directions) {
  ModelApiGetLinkPositions(model, slot, positions, directions);
}
inline int ModelLoadSlotTexture(HModel model, uint32_t slot) { return ModelCopySlotTexture(model, slot); }

// ---- Sequences --------------------------------------------------------------------------------
// Playing the sequences of a model file on an instance (MdlSeq.cpp). Play
// flags: 0x1 start at the end, 0x2 no cross-fade, 0x4 clamp at the end (no
// loop), 0x8 frozen, 0x10 keep the running time when played again.
struct ModelEvent;
enum : uint32_t {
  MODEL_PLAY_AT_END = 0x1,
  MODEL_PLAY_NO_FADE = 0x2,
  MODEL_PLAY_CLAMP = 0x4,
  MODEL_PLAY_FROZEN = 0x8,
  MODEL_PLAY_KEEP_TIME = 0x10,
};
// An id the file lacks plays its alias's fallback, else the file's first sequence.
void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags);
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t flags);  // index below the count
// A timed secondary sequence faded in and out over the primary (times in
// seconds, 0 < weight <= 1, duration >= fade-in + fade-out); ignored while one plays.
void ModelSetSequenceTiming(HModel model, uint32_t index, float startOffset, float duration, float fadeIn,
                            float fadeOut, float weight);
// Partial-body layers: the bones of the sequence's deformer (variant 0) play
// it over the primary at `weight` (clamped to 0..1).
void ModelPlaySequenceEx(HModel model, uint32_t id, float weight, uint32_t flags);
void ModelStopSequence(HModel model, uint32_t id);
// Puts the layers of the sequence at `fraction` (clamped to 0..1) of its length.
void ModelSetSequencePosition(HModel model, uint32_t id, float fraction);
// The number of sequences with the id and the index of the first (0 and the
// insertion point when none).
void ModelGetSequenceInfo(HModel model, uint32_t id, uint32_t* count, uint32_t* first);
// Sequence `index`'s id, length in seconds and extra value (also returned);
// an index past the table is logged and reads sequence 0. All 0 without sequences.
uint32_t ModelQuerySequence(HModel model, uint32_t index, uint32_t* id, float* seconds, uint32_t* extra);
// Appends every sequence id in table order.
void ModelGetSequenceIds(HModel model, Array<uint32_t>* ids);
// The events of sequence `index`; null and 0 past the table.
const ModelEvent* ModelGetSequenceEntry(HModel model, uint32_t index, uint32_t* count);
// A keyed value every sound script of the model receives, now and when created.
void ModelSetSoundVariable(HModel model, uint32_t key, uint32_t value);
// The program-wide table of fallback ids ({id, fallback} pairs; -1 none);
// built once, a second build is fatal. Freed at exit or by SeqAliasTableFree.
void SeqAliasTableInit(uint32_t count, const int32_t (*pairs)[2]);
void SeqAliasTableFree();
// Stops the model's emitters (and its links'); the longest remaining particle
// life in seconds.
float ModelStopEmitters(HModel model, bool stop);

// Names the callers use.
inline void ModelListSequences(HModel model, Array<uint32_t>* ids) { ModelGetSequenceIds(model, ids); }
inline void ModelSetAnimValue(HModel model, uint32_t key, uint32_t value) { ModelSetSoundVariable(model, key, value); }
