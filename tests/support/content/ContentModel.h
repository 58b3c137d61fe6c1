#pragma once
// The model file builder: a model described as structured records, written
// in its expanded form (chunks 4000, 4001 and the string lists), its collision
// form, or as a loose disk file holding both (and, for type 5, the interface
// pictures). Counts in headers come from the records; sections and chunks
// that would be empty are left out. The written file keeps a map of its
// sections, so that failure fixtures can damage exactly one of them.
// Included by Content.h.
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using ContentVec2 = std::array<float, 2>;
using ContentVec3 = std::array<float, 3>;
using ContentVec4 = std::array<float, 4>;

// ---- Geometry half ---------------------------------------------------------------------

struct ContentModelLight {
  uint8_t type = 0;  // 0 at a position, 1 a direction
  std::array<uint8_t, 3> rgb{255, 255, 255};
  float intensity = 1, nearValue = 0, range = 0;
  ContentVec3 vector{};
};

// A key of an animation track: its time in units of 0.00001 s and its value.
template <typename V>
struct ContentKey {
  uint32_t time;
  V value;
};

struct ContentModelLightTrack {
  uint32_t light = 1;  // 1-based
  uint32_t word4 = 0;
  // Light tracks store times as float seconds.
  std::vector<std::pair<float, std::array<uint8_t, 3>>> colour;
  std::vector<std::pair<float, float>> a, b, d;
};

struct ContentModelStage {
  uint16_t flags = 0;
  int8_t coord = 0;
  uint32_t transformKey = 0;
  uint8_t operation = 0;
  uint8_t texture = 0;  // low 7 bits an index into the texture names; 0x80 a cube
  uint8_t blit = 0;     // written when the model's extendedStages is non-zero
};

struct ContentModelStageMaterial {
  uint8_t flags = 0;
  uint8_t sortOrder = 0;
  uint32_t trackKey = 0;
  uint8_t shaderKind = 0;
  std::vector<ContentModelStage> stages;
};

struct ContentModelTextureRef {
  uint16_t flags = 0;
  uint8_t texture = 0;
  uint8_t blit = 0;
};

struct ContentModelConstant {
  uint32_t kindFlags = 0;
  uint32_t trackKey = 0;
  std::string name;
};

struct ContentModelValue {
  uint32_t first = 0;
  uint32_t transformKey = 0;
};

struct ContentModelBinaryMaterial {
  uint8_t flags = 0;
  uint8_t nameIndex = 0;  // into the material names
  uint32_t trackKey = 0;
  std::vector<ContentModelTextureRef> textureRefs;
  std::vector<ContentModelConstant> constants;
  std::vector<ContentModelValue> values;
};

// What the packed and the expanded cloth record share: the head's first
// values, the mesh and the arrays passed through.
struct ContentModelClothMesh {
  std::vector<uint32_t> groupSizes;
  std::vector<uint32_t> boneList;
  uint32_t material = 0;
  uint8_t flags = 0;  // 0x40 words for every vertex; 0x02 no reduced mesh
  uint32_t kept13 = 0;
  uint8_t kept17 = 0;
  uint8_t bend = 0;
  uint8_t texturePairs = 0;  // T
  std::vector<float> vertices;  // per vertex a position and T coordinate pairs
  std::vector<uint16_t> indices;
  std::vector<std::array<uint8_t, 36>> anchors;
  std::vector<uint32_t> words;  // per vertex (flag 0x40) or per locked vertex

  uint32_t VertexCount() const { return uint32_t(vertices.size() / (3 + 2 * size_t(texturePairs))); }
};

// An expanded cloth record as it is stored; counts come from the arrays,
// except L and V2, which are given.
struct ContentModelCloth : ContentModelClothMesh {
  uint32_t lockedCount = 0;
  std::vector<float> freeWeights;
  std::vector<std::pair<uint16_t, uint16_t>> constraints;
  std::vector<float> restLengths;
  std::vector<std::pair<uint16_t, uint16_t>> reducedConstraints;
  std::vector<float> reducedRestLengths;
  uint16_t reducedVertexCount = 0;
  std::vector<uint16_t> reducedIndices;
  std::vector<ContentVec3> barycentric;  // per dropped vertex
  std::vector<std::array<uint16_t, 3>> triangles;  // per dropped vertex
};

// A cloth record in its packed (delivered) form: the mesh, the locked count
// and the weight entries; the expansion derives the rest.
struct ContentModelPackedCloth : ContentModelClothMesh {
  uint16_t lockedCount = 0;
  std::vector<std::pair<uint16_t, uint8_t>> weights;  // vertex, weight
};

struct ContentModelLightning {
  uint32_t flags = 0;
  uint32_t material = 0;
  std::array<uint8_t, 48> raw{};  // the other fields
  std::vector<std::array<uint8_t, 24>> endpoints;
  std::vector<std::array<uint8_t, 16>> points;
};

struct ContentModelStreak {
  uint32_t material = 0;
  int32_t bone = -1;
  std::array<uint8_t, 16> raw{};
  std::vector<std::array<uint8_t, 84>> segments;  // the streak's index is written at +4
};

struct ContentModelCloudShape {
  uint8_t sortKey = 0;
  uint32_t code = 0;
  std::array<uint8_t, 80> raw{};
};

struct ContentModelObstacle {
  ContentVec4 plane{0, 0, 1, 0};  // normal and distance
  uint32_t value = 0;
  uint32_t kind = 0;
};

// An emitter with its shapes and obstacles; they are stored in runs per emitter.
struct ContentModelEmitter {
  uint32_t flags = 0;
  int32_t bone = -1;
  uint32_t material = 0;
  uint32_t scaleTrackKey = 0;
  float value16 = 0;
  std::array<uint8_t, 88> raw{};
  std::vector<ContentModelCloudShape> shapes;
  std::vector<ContentModelObstacle> obstacles;
};

// A geoset as vertex streams; the builder interleaves them in format order.
struct ContentModelGeoset {
  uint16_t material = 0;
  bool packedFlag20 = false;
  std::vector<ContentVec3> positions;
  std::vector<uint32_t> vertexGroups;  // per vertex; empty: all 0
  std::vector<ContentVec3> normals;    // empty: zero normals
  std::vector<ContentVec3> tangents;   // empty: none
  std::vector<ContentVec3> binormals;  // empty: none
  std::vector<std::vector<ContentVec2>> texSets;
  // Index lists of the full and the two reduced levels. An empty reduced
  // list, or one with as many indices as the level before, shares that
  // level's list and is not stored.
  std::array<std::vector<uint16_t>, 3> levels;
  std::vector<uint32_t> groupValues{1};  // per group its count of bone indices
  std::vector<uint32_t> boneIndices{0};
  std::vector<std::array<uint8_t, 12>> items;  // seam items
};

struct ContentModelCollisionMesh {
  std::vector<uint16_t> indices;
  std::vector<ContentVec3> positions;
};

struct ContentModelUnreadRecord {
  uint32_t word = 0;
  std::vector<uint16_t> a;
  std::vector<std::array<uint8_t, 12>> b;
};

// ---- Animation half --------------------------------------------------------------------

struct ContentModelPoint {
  uint32_t number = 0;  // 0, 1 or 2
  ContentVec3 value{};
};

struct ContentModelBone {
  ContentVec3 pivot{};
  uint32_t flags = 0;
  std::vector<ContentKey<ContentVec3>> translations;
  std::vector<ContentKey<ContentVec4>> rotations;  // x, y, z, w
  std::vector<ContentKey<ContentVec3>> scales;
};

struct ContentModelVisibilityTrack {
  uint32_t gate = 0;
  uint32_t offParity = 0;
  std::vector<uint32_t> times;
};

struct ContentModelEvent {
  uint32_t time = 0;
  uint8_t code = 0;
};

struct ContentModelSequence {
  uint8_t animationFile = 0;
  uint32_t id = 1;
  uint32_t start = 0, end = 0;
  uint8_t firstEvent = 0, endEvent = 0;
  uint32_t loopStart = 0;
  uint32_t extra = 0;
};

struct ContentModelDeformer {
  uint32_t word0 = 0;
  uint32_t sequenceId = 0;
  uint32_t variant = 0;
  std::vector<uint32_t> bones;  // 1-based
};

struct ContentModelSoundTrigger {
  uint32_t sequenceIndex = 0;
  int32_t timeOffset = 0;
  uint32_t soundName = 0;
  uint32_t value = 0;
  std::array<int16_t, 3> position{};
};

struct ContentModelKeyedName {
  uint32_t name = 0;
  uint32_t value = 0;
  uint32_t key = 0;
};

struct ContentModelTexTransform {
  ContentVec3 values{};
  uint32_t flags = 0;
  uint32_t key = 0;
  std::vector<ContentKey<ContentVec3>> translations;
  std::vector<ContentKey<ContentVec3>> scales;
};

template <typename V>
struct ContentModelTrack {
  uint32_t key = 0;
  std::vector<ContentKey<V>> keys;
};

struct ContentModelAttachment {
  uint32_t time = 0;
  uint32_t kind = 0;
  uint32_t nameIndex = 0;
};

// A picture of a type-5 file, written by the image library's writer of `extension`.
struct ContentModelPicture {
  uint32_t width = 4, height = 4;
  uint32_t argb = 0xFF808080;  // one colour
  std::string extension = "tga";
  // When set, the image file itself instead.
  ContentBytes file;
};

// ---- The model -------------------------------------------------------------------------

struct ContentModel {
  uint32_t type = 2;  // 2, or 5 with the pictures

  // Geometry header words the records do not give.
  uint32_t geoWord4 = 0;
  uint32_t geoFlags = 0;  // 0x01 (a group index in every geoset); the section bits are added
  uint32_t skeletonSignature = 0;
  uint32_t visibilitySignature = 0;
  uint32_t geoWord20 = 0;
  uint32_t extendedStages = 0;  // X
  uint32_t fileFlags = 0;
  float reduction1 = 0, reduction2 = 0;

  std::vector<ContentModelLight> lights;
  std::vector<ContentModelLightTrack> lightTracks;
  std::vector<ContentModelStageMaterial> stageMaterials;
  std::vector<ContentModelBinaryMaterial> binaryMaterials;
  std::vector<ContentModelCloth> cloth;
  std::vector<ContentModelPackedCloth> packedCloth;  // the delivered form's cloth (the expanded form ignores it)
  std::vector<ContentModelLightning> lightning;
  std::vector<ContentModelGeoset> geosets;
  std::vector<ContentModelCollisionMesh> collisionMeshes;
  std::vector<ContentModelUnreadRecord> unread;
  std::vector<ContentModelStreak> streaks;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> visibilityObjects;  // kind, index
  std::vector<ContentModelEmitter> emitters;

  std::vector<std::u16string> textureNames;     // 4005
  std::vector<std::u16string> animationNames;   // 4006
  std::vector<std::u16string> animationFiles;   // 4008
  std::vector<std::u16string> materialNames;    // 4013
  std::vector<std::u16string> attachmentNames;  // 4014
  std::optional<ContentBytes> opaque;           // 4009 after its version word

  // Animation header words the records do not give.
  uint32_t animWord4 = 0;
  uint32_t animFlags = 0;
  uint32_t animationWord = 0;
  float impostorDistance = 0;
  uint32_t linkKey = 0;
  float drawDistance = 0;
  uint32_t finalPopCount = 0;
  uint32_t texTransformWord = 0;

  std::vector<ContentModelPoint> points;
  std::vector<std::array<uint8_t, 24>> linkPoints;  // first word the key
  std::vector<ContentModelBone> bones;
  std::vector<ContentModelVisibilityTrack> visibilityTracks;
  std::vector<ContentModelEvent> events;
  std::vector<ContentModelSequence> sequences;
  std::vector<ContentModelDeformer> deformers;
  std::vector<ContentModelSoundTrigger> soundTriggers;
  std::vector<ContentModelKeyedName> keyedNames;
  std::vector<ContentModelTexTransform> texTransforms;
  std::vector<ContentModelTrack<std::array<uint8_t, 4>>> colourTracks;
  std::vector<ContentModelTrack<std::array<uint8_t, 4>>> cloudScaleTracks;
  std::vector<ContentModelTrack<float>> floatTracks;
  std::vector<ContentModelTrack<uint8_t>> byteTracks;
  std::vector<ContentModelTrack<ContentVec4>> fourFloatTracks;
  std::vector<ContentModelAttachment> attachments;
  bool wideSoundTriggers = false;  // the delivered form's sound triggers in their 21-byte records

  // Collision form.
  std::vector<std::array<uint8_t, 16>> collisionShapes;  // 4004
  struct Outline {
    uint32_t kind = 0;
    std::vector<std::array<uint8_t, 16>> records;
  };
  std::vector<Outline> outlines;  // 4011

  // Type 5.
  ContentModelPicture impostorPicture;  // inside 4003
  uint32_t impostorWord4 = 0;
  ContentModelPicture secondPicture;    // 4010
};

// ---- Written files ---------------------------------------------------------------------

enum class ContentModelSection : uint32_t {
  Header,  // of 4000 and 4001
  // 4000, in their order
  Lights, LightTracks, StageMaterials, BinaryMaterials, Cloth, Lightning, Geosets, CollisionGeosets, Unread,
  Streaks, VisibilityObjects, Clouds,
  // 4001, in their order
  Points, LinkPoints, Bones, VisibilityTracks, Events, Sequences, Deformers, SoundTriggers, TexTransforms,
  ColourTracks, CloudScaleTracks, FloatTracks, ByteTracks, FourFloatTracks, Attachments,
  Body,  // the whole of any other chunk
};

struct ContentModelPlace {
  uint32_t chunk;
  ContentModelSection section;
  size_t offset;  // inside the chunk's data
  size_t size;
};

struct ContentModelFile {
  uint32_t type = 2;
  std::vector<ContentChunk> chunks;     // in the order written
  std::vector<ContentModelPlace> places;

  // The container bytes.
  ContentBytes Bytes() const;
  // The chunk's data, or null.
  const ContentBytes* Chunk(uint32_t id) const;
  const ContentModelPlace* Place(uint32_t chunk, ContentModelSection section) const;

  // Failure fixtures; each false when the chunk or section is missing.
  // Removes the last `bytes` bytes of the section (at most its size); what follows moves up.
  bool CutSection(uint32_t chunk, ContentModelSection section, size_t bytes);
  // Appends bytes to the chunk after its last section.
  bool AppendToChunk(uint32_t chunk, const ContentBytes& extra);
  // Writes a little-endian value of `width` bytes (1, 2 or 4) at an offset of
  // the chunk: a version word, a count field.
  bool SetField(uint32_t chunk, size_t offset, uint32_t value, uint32_t width);
};

// The expanded form (stream 2): 4000, 4001, 4005, 4006, 4008, 4009, 4013, 4014.
ContentModelFile ContentModelExpanded(const ContentModel& model);
// The collision form (stream 11, type 2): 4012, 4004, 4007, 4011.
ContentModelFile ContentModelCollision(const ContentModel& model);
// A loose disk file: the expanded and the collision chunks, and for type 5
// the pictures 4003 and 4010.
ContentModelFile ContentModelDisk(const ContentModel& model);
// A string list chunk's data: count, then the strings each ending with a 16-bit zero.
ContentBytes ContentModelStringList(const std::vector<std::u16string>& names);

// A packed cloth section: the records' byte size, their count, the records.
ContentBytes ContentModelPackedClothSection(const std::vector<ContentModelPackedCloth>& records);

// The delivered form (stream 0): chunk 3000 with every geometry section in
// its packed coding (geosets compressed, counts before the sections), and the
// version-word wrappers 3002 to 3009 around what the expanded and collision
// forms hold, and chunk 3001 with its key times, rotations and sound
// triggers packed (triggers name their sequence by id and occurrence; a
// sequence index past the table stands for the reserved id), and chunk 3005
// listing the animation files when there are any; a type-5 file also carries
// the pictures 4003 and 4010 as the disk form holds them. Positions, indices
// and counts come back exactly; unit vectors within their packing step and texture
// coordinates within 1/65535.
ContentModelFile ContentModelDelivered(const ContentModel& model);
// The three quantised angle words of a rotation (inverse of M = Rx Ry Rz).
std::array<uint16_t, 3> ContentModelRotationWords(const ContentVec4& q);
// A key-time list in the delta-of-delta code.
ContentBytes ContentModelPackedKeyTimes(const std::vector<uint32_t>& times);
// One compressed geoset (its group counts from the runs of vertexGroups);
// `flags` adds the level flags 0x02 and 0x04.
ContentBytes ContentModelPackedGeoset(const ContentModelGeoset& g, uint32_t flags = 0);

// ---- Samples ---------------------------------------------------------------------------
// Each with one stage material of one stage over texture name 0, one bone,
// one sequence and one point unless said otherwise.

ContentModel ContentModelTriangle();
ContentModel ContentModelCube();
// `segments` around (at least 3) and segments / 2 (at least 2) from pole to pole.
ContentModel ContentModelSphere(uint32_t segments);
// n x n quads in the plane z = 0 (n at least 1); its border edges belong to one triangle each.
ContentModel ContentModelGrid(uint32_t n);
// A cape: a flat grid of `columns` x `rows` quads in the plane z = 0 with
// one texture pair, its top row (the first columns + 1 vertices) locked, a
// per-vertex word k + 1000 and a weight entry (k, k % 256) for every free
// vertex k.
ContentModelPackedCloth ContentModelCape(uint32_t columns, uint32_t rows);
// Two bones, the second a child of the first, each with its group of
// vertices; one sequence bending the second bone.
ContentModel ContentModelArm();
// A standing figure of 30 bones (pelvis, spine, head, two arms with hands,
// fingers and a weapon, two legs, a two-bone cape) with pop counts, one box
// per bone in a group of its own, rotation keys on every bone and
// translation keys on the pelvis every 0.1 s; sequences idle (id 1, 0-1 s),
// walk (id 2, 1-2 s) and attack (id 3, 2-3 s).
ContentModel ContentModelHumanoid();
constexpr uint32_t CONTENT_HUMANOID_BONES = 30;
