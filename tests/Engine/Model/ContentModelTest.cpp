// The model file builder (tests/support/content): its bytes against bytes
// written here by hand, its record sizes against the size formulas, the
// index levels and string lists, the forms and the failure mutators, and the
// samples read back with the model cursor.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

// Writes v little-endian at offset, growing the buffer with zeros when the write ends past it and
// overwriting what is there otherwise. Put(&geo, 12, 0x5EED0001) stores 01 00 ED 5E. Width must be
// 1 to 4, since a shift by 32 bits or more is undefined for a 32-bit value.
void Put(ContentBytes* b, size_t offset, uint32_t v, int width = 4) {
  if (b->size() < offset + width) b->resize(offset + width);
  for (int i = 0; i < width; ++i) (*b)[offset + i] = uint8_t(v >> (8 * i));
}
// Writing at the current size makes Put grow the buffer by exactly width bytes, so a run of Add
// calls lays out packed fields without padding.
void Add(ContentBytes* b, uint32_t v, int width = 4) { Put(b, b->size(), v, width); }
// Copies the float's bit pattern into an integer so that it takes the same byte order as the other
// fields: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
void AddF(ContentBytes* b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Add(b, v);
}

// A missing section records a failure but still yields a reference, to an empty place, so the
// caller can go on to its other checks. That place is static because the reference has to outlive
// the call.
const ContentModelPlace& PlaceOf(const ContentModelFile& f, uint32_t chunk, ContentModelSection s) {
  const ContentModelPlace* p = f.Place(chunk, s);
  EXPECT_NE(p, nullptr);
  static const ContentModelPlace none{0, s, 0, 0};
  return p ? *p : none;
}

// The expected bytes use literal offsets and widths rather than the Mdl field descriptions, so a
// mistake shared by the builder and those descriptions still shows up here.
TEST(ContentModel, TriangleChunksEqualBytesWrittenByHand) {
  ContentModelFile file = ContentModelExpanded(ContentModelTriangle());

  // The 84 header bytes start as zeros, so each field not set below is expected to be zero, and
  // the first Add lands right behind the header.
  ContentBytes geo(84, 0);
  Put(&geo, 0, 38);          // version
  Put(&geo, 8, 0x08);        // section flags: geosets
  Put(&geo, 12, 0x5EED0001); // skeleton signature
  Put(&geo, 16, 0x5EED0002); // visibility signature
  Put(&geo, 24, 1, 1);       // stage materials
  Put(&geo, 28, 1, 1);       // texture stages
  Put(&geo, 68, 1);          // geosets
  // Stage material: flags, sort order, track key, shader kind, its stage count.
  for (uint32_t v : {0, 0}) Add(&geo, v, 1);
  Add(&geo, 0);
  Add(&geo, 0, 1);
  Add(&geo, 1, 1);
  // Its one stage, array by array: flags, coordinate set, transform key, operation, texture.
  Add(&geo, 0, 2);
  Add(&geo, 0, 1);
  Add(&geo, 0);
  Add(&geo, 0, 1);
  Add(&geo, 0, 1);
  // Geoset head: material, flag, N1 = N2 = N3 = 3, 3 vertices, format 0x15, one group, one bone, no items.
  Add(&geo, 0, 2);
  Add(&geo, 0, 2);
  // The three index counts are equal, which is why a single list of three indices follows and not
  // three lists.
  for (uint32_t v : {3, 3, 3, 3, 0x15, 1, 1, 0}) Add(&geo, v);
  for (uint32_t i : {0, 1, 2}) Add(&geo, i, 2);  // one index list
  // Eight floats make a vertex of format 0x15, 32 bytes. The whole chunk comes to 84 + 8 + 9 + 36
  // + 6 + 96 + 8 = 247 bytes.
  const float vertices[3][8] = {{0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 1, 0}, {0, 1, 0, 0, 0, -1, 0, 1}};
  for (const auto& v : vertices) {
    for (float f : v) AddF(&geo, f);
  }
  Add(&geo, 1);  // group value: its count of bone indices
  Add(&geo, 0);  // bone index
  ASSERT_NE(file.Chunk(4000), nullptr);
  EXPECT_EQ(*file.Chunk(4000), geo);

  // The animation header is 88 bytes, four more than the geometry header. With one point (16), one
  // bone (22) and one sequence (23) the chunk is 149 bytes long.
  ContentBytes anim(88, 0);
  Put(&anim, 0, 38);
  Put(&anim, 12, 0x5EED0001);
  Put(&anim, 16, 0x5EED0002);
  Put(&anim, 20, 1);  // points
  Put(&anim, 24, 1);  // sequences
  Put(&anim, 44, 1);  // bones
  Add(&anim, 0);      // point 0 at (0, 0, 1)
  for (float f : {0.0f, 0.0f, 1.0f}) AddF(&anim, f);
  for (float f : {0.0f, 0.0f, 0.0f}) AddF(&anim, f);  // bone pivot
  Add(&anim, 0);                                      // bone flags
  // Three 16-bit key counts, for translations, rotations and scales. They are written even when
  // all are zero, since a reader takes them for each bone before any keys.
  for (int i = 0; i < 3; ++i) Add(&anim, 0, 2);       // no keys
  // Sequence: file 0, id 1, 0 to 1 s, events 0 to 0, loop start 0, extra 0.
  Add(&anim, 0, 1);
  // The id, then start and end time. One second is written as 100000, so sequence times are whole
  // hundred-thousandths of a second.
  for (uint32_t v : {1, 0, 100000}) Add(&anim, v);
  Add(&anim, 0, 1);
  Add(&anim, 0, 1);
  Add(&anim, 0);
  Add(&anim, 0);
  ASSERT_NE(file.Chunk(4001), nullptr);
  EXPECT_EQ(*file.Chunk(4001), anim);

  // The texture name list; nothing else.
  ContentBytes names;
  // The list is a 32-bit count, then each name in 16-bit units with a zero unit at its end: 4 + 2
  // * 12 + 2 = 30 bytes.
  Add(&names, 1);
  for (char16_t c : std::u16string(u"triangle.dds")) Add(&names, c, 2);
  Add(&names, 0, 2);
  ASSERT_NE(file.Chunk(4005), nullptr);
  EXPECT_EQ(*file.Chunk(4005), names);
  // Just 4000, 4001 and 4005 are present: content the triangle does not have must leave no empty
  // chunk behind.
  EXPECT_EQ(file.chunks.size(), 3u);
}

// Each case builds a model around one section and compares the size the builder recorded for it
// with the size formula. The cloth and cloud cases also check the counts and sizes written into
// the bytes.
TEST(ContentModel, RecordSizesFollowTheFormulas) {
  struct Case {
    const char* what;
    ContentModel model;
    uint32_t chunk;
    ContentModelSection section;
    uint64_t expected;  // bytes of the section
  };
  std::vector<Case> cases;
  {
    ContentModel m;
    ContentModelLightTrack t;
    // The formula's arguments 3, 1, 0, 2 are the key counts of the track's four lists; the 0
    // stands for the list that is left unset here.
    t.colour = {{0.0f, {1, 2, 3}}, {1.0f, {4, 5, 6}}, {2.0f, {7, 8, 9}}};
    t.a = {{0.0f, 1.0f}};
    t.d = {{0.0f, 1.0f}, {0.5f, 2.0f}};
    m.lights.push_back({});
    m.lightTracks.push_back(t);
    cases.push_back({"light track", m, 4000, ContentModelSection::LightTracks, MdlLightTrackSize(3, 1, 0, 2)});
  }
  {
    ContentModel m;
    ContentModelBone b;
    b.translations = {{0, {1, 2, 3}}, {10, {4, 5, 6}}};
    b.rotations = {{0, {0, 0, 0, 1}}, {5, {0, 0, 1, 0}}, {10, {0, 1, 0, 0}}};
    b.scales = {{0, {1, 1, 1}}};
    // The second bone has no keys but still costs a head and an empty block, hence the
    // MdlBoneBlockSize(0, 0, 0) term in the expected size.
    m.bones = {b, ContentModelBone{}};
    cases.push_back({"bone blocks", m, 4001, ContentModelSection::Bones,
                     2 * MdlBoneHead::SIZE + MdlBoneBlockSize(2, 3, 1) + MdlBoneBlockSize(0, 0, 0)});
  }
  {
    ContentModel m;
    ContentModelTexTransform t;
    t.translations = {{0, {1, 2, 3}}};
    t.scales = {{0, {1, 1, 1}}, {7, {2, 2, 2}}};
    m.texTransforms = {t};
    cases.push_back({"texture transform block", m, 4001, ContentModelSection::TexTransforms,
                     MdlTexTransform::SIZE + MdlTexTransformBlockSize(1, 2)});
  }
  {
    ContentModel m;
    ContentModelEmitter e1, e2;
    // The emitters get 2 and 1 shapes but 1 and 2 obstacles. Both totals are 3, while the counts
    // per emitter differ, so the checks below can tell whether each emitter kept its own.
    e1.shapes.resize(2);
    e1.obstacles.resize(1);
    e2.shapes.resize(1);
    e2.obstacles.resize(2);
    m.emitters = {e1, e2};
    cases.push_back({"clouds", m, 4000, ContentModelSection::Clouds, MdlCloudSectionSize(2, 3, 3)});
  }
  // Cloth: G 2, B 3, V 5 with T 1, I 6, L 2, A 1, F 3, N 4, N2 1, V2 3, I2 3;
  // C is V or L by flag 0x40, D is V - V2 unless flag 0x02.
  for (uint8_t flags : {0x00, 0x40, 0x02, 0x42}) {
    ContentModelCloth c;
    c.flags = flags;
    c.groupSizes = {1, 2};
    c.boneList = {0, 1, 2};
    c.texturePairs = 1;
    // With one texture pair a vertex is 12 + 8 * 1 = 20 bytes, which is five floats; five vertices
    // therefore need 25 values.
    c.vertices.assign(5 * 5, 0.5f);
    c.indices = {0, 1, 2, 2, 3, 4};
    c.lockedCount = 2;
    c.anchors.resize(1);
    // The length must follow flag 0x40: one word per vertex (5) with it, one per locked vertex (2)
    // without.
    c.words.assign((flags & 0x40) ? 5 : 2, 7);
    c.freeWeights = {0.1f, 0.2f, 0.3f};
    c.constraints = {{0, 2}, {1, 2}, {2, 3}, {3, 4}};
    c.restLengths.assign(4, 1.0f);
    c.reducedConstraints = {{0, 2}};
    c.reducedRestLengths = {1.0f};
    c.reducedVertexCount = 3;
    c.reducedIndices = {0, 1, 2};
    // Without flag 0x02, each of the V - V2 = 5 - 3 = 2 vertices outside the reduced mesh needs
    // three weights and three 16-bit indices, 12 + 6 = 18 bytes. With the flag both lists must
    // stay empty.
    if (!(flags & 0x02)) {
      c.barycentric.assign(2, {0.2f, 0.3f, 0.5f});
      c.triangles.assign(2, {0, 1, 2});
    }
    const uint64_t C = (flags & 0x40) ? 5 : 2, D = (flags & 0x02) ? 0 : 2;
    ContentModel m;
    m.cloth = {c};
    // For flags 0x00, C and D are both 2: 46 + 4 * 20 + 5 * 20 + 12 + 36 + 6 + 36 = 316. For 0x42,
    // C is 5 and D is 0: 46 + 4 * 23 + 100 + 12 + 36 + 6 = 292.
    const uint64_t record = 46 + 4 * (2 + 3 + C + 3 + 2 * 4 + 2 * 1) + 5 * (12 + 8 * 1) + 2 * 6 + 36 * 1 + 2 * 3 + 18 * D;
    cases.push_back({"cloth", m, 4000, ContentModelSection::Cloth, MDL_CLOTH_SECTION_HEAD + record});
  }

  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModelFile file = ContentModelExpanded(k.model);
    const ContentModelPlace& place = PlaceOf(file, k.chunk, k.section);
    EXPECT_EQ(place.size, k.expected);
    const uint8_t* chunk = file.Chunk(k.chunk)->data();
    if (k.section == ContentModelSection::Cloth) {
      // The record's head gives the same size, and the section head its byte size and count.
      const uint8_t* section = chunk + place.offset;
      uint64_t size = 0;
      ASSERT_TRUE(MdlClothRecordSize(section + MDL_CLOTH_SECTION_HEAD, &size));
      EXPECT_EQ(size + MDL_CLOTH_SECTION_HEAD, k.expected);
      // The size in the section head counts the records alone, without the section head itself, so
      // it is compared with the record size and not with k.expected.
      EXPECT_EQ(ByteGetU32(section), size);
      EXPECT_EQ(ByteGetU32(section + 4), 1u);
    }
    if (k.section == ContentModelSection::Clouds) {
      // Unlike the cloth section's own size word, the cloud size in the geometry header covers the
      // whole section.
      EXPECT_EQ(MdlGet(chunk, MdlGeoHeader::cloudSize), k.expected);
      EXPECT_EQ(MdlGet(chunk, MdlGeoHeader::shapeCount), 3u);
      EXPECT_EQ(MdlGet(chunk, MdlGeoHeader::obstacleCount), 3u);
      // Shape and obstacle counts of each emitter, in runs.
      const uint8_t* emitters = chunk + place.offset;
      EXPECT_EQ(MdlGet(emitters, MdlCloudEmitter::shapeCount), 2u);
      EXPECT_EQ(MdlGet(emitters + MdlCloudEmitter::SIZE, MdlCloudEmitter::obstacleCount), 2u);
    }
  }
}

// Fills many kinds of section, mostly with differing counts, then checks that they lie end to end
// in the two chunks with sizes worked out by hand, and that headers and records carry the matching
// counts.
TEST(ContentModel, EverySectionHasItsPlaceSizeAndCounts) {
  ContentModel m;
  // Extended stages store a blit code each, so a stage takes 10 bytes here against 9 in the
  // triangle's chunk.
  m.extendedStages = 1;
  m.lights.resize(2);
  m.lightTracks.push_back({1, 0, {{0.0f, {1, 2, 3}}}, {}, {}, {}});
  m.stageMaterials.resize(2);
  // One stage and two stages: the header must hold the total, 3, and the section takes 2 * 8 + 3 *
  // 10 = 46 bytes.
  m.stageMaterials[0].stages.resize(1);
  m.stageMaterials[1].stages.resize(2);
  ContentModelBinaryMaterial binary;
  binary.textureRefs.resize(2);
  binary.constants.push_back({0x2, 7, "abc"});
  binary.values.resize(1);
  m.binaryMaterials = {binary};
  ContentModelLightning bolt;
  bolt.endpoints.resize(2);
  bolt.points.resize(3);
  m.lightning = {bolt};
  m.collisionMeshes.push_back({{0, 1, 2}, {ContentVec3{}, ContentVec3{}, ContentVec3{}}});
  m.unread.push_back({5, {1, 2}, std::vector<std::array<uint8_t, 12>>(1)});
  m.streaks.resize(2);
  m.streaks[0].segments.resize(1);
  m.streaks[1].segments.resize(2);
  m.visibilityObjects = {{{1, 0}}, {{0, 0}, {3, 1}}};
  m.points.resize(3);
  m.linkPoints.resize(1);
  m.visibilityTracks.push_back({1, 0, {0, 10, 20}});
  // The times of all events come first, then one byte for each: 2 * 4 + 2 = 10 bytes. Nothing pads
  // the section to a multiple of four, so later sections may start at unaligned offsets.
  m.events = {{0, 1}, {5, 2}};
  m.sequences.resize(2);
  m.deformers.push_back({0, 1, 0, {1, 2}});
  m.soundTriggers.resize(2);
  // Keyed names have no place of their own. This one accounts for the last 12 bytes of the sound
  // trigger section, after 2 * 4 + 2 * 18 bytes for the two triggers.
  m.keyedNames.resize(1);
  m.colourTracks.push_back({1, {{0, {1, 2, 3, 4}}, {9, {5, 6, 7, 8}}}});
  m.cloudScaleTracks.push_back({2, {{0, {1, 1, 1, 1}}}});
  m.floatTracks.push_back({3, {{0, 1.0f}, {4, 2.0f}}});
  m.byteTracks.push_back({4, {{0, 1}, {1, 2}, {2, 3}}});
  m.fourFloatTracks.push_back({5, {{0, {1, 2, 3, 4}}}});
  // The second time is the largest signed 32-bit value and must be written unchanged. Times
  // precede the pairs, so it sits at byte 4 of the section and the second pair at byte 16.
  m.attachments = {{0, 0, 0}, {0x7FFFFFFF, 0, 1}};
  ContentModelFile file = ContentModelExpanded(m);

  using S = ContentModelSection;
  struct Row {
    uint32_t chunk;
    S section;
    size_t size;
  };
  // The sums follow the parts of each record. A float track with two keys, for instance, is a head
  // of 8, two times of 4 and two values of 4, 24 bytes in all.
  const Row rows[] = {
      {4000, S::Header, 84},
      {4000, S::Lights, 2 * 28},
      {4000, S::LightTracks, 24 + 7},
      {4000, S::StageMaterials, 2 * 8 + 3 * 10},             // stages with their blit codes
      {4000, S::BinaryMaterials, 9 + 2 * 4 + 4 + 4 + 4 + 8},  // references, constant with its name, value
      {4000, S::Lightning, 48 + 2 * 24 + 3 * 16},
      {4000, S::CollisionGeosets, 8 + 3 * 2 + 3 * 12},
      {4000, S::Unread, 12 + 2 * 2 + 12},
      {4000, S::Streaks, 2 * 16 + 3 * 84},
      {4000, S::VisibilityObjects, (4 + 8) + (4 + 16)},
      {4001, S::Header, 88},
      {4001, S::Points, 3 * 16},
      {4001, S::LinkPoints, 24},
      {4001, S::VisibilityTracks, 12 + 3 * 4},
      {4001, S::Events, 2 * 4 + 2},
      {4001, S::Sequences, 2 * 23},
      {4001, S::Deformers, 16 + 2 * 4},
      {4001, S::SoundTriggers, 2 * 4 + 2 * 18 + 12},
      {4001, S::ColourTracks, 8 + 2 * 4 + 2 * 4},
      {4001, S::CloudScaleTracks, 8 + 4 + 4},
      {4001, S::FloatTracks, 8 + 2 * 4 + 2 * 4},
      {4001, S::ByteTracks, 8 + 3 * 4 + 3},
      {4001, S::FourFloatTracks, 8 + 4 + 16},
      {4001, S::Attachments, 2 * 4 + 2 * 8},
  };
  // In the format's order, each right after the one before, the chunk ending with the last.
  size_t at[2] = {0, 0};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.chunk << " section " << uint32_t(r.section));
    const ContentModelPlace& p = PlaceOf(file, r.chunk, r.section);
    // The running offset is kept per chunk, index 0 for geometry and 1 for animation. A gap or an
    // overlap shows as a wrong offset at the section behind it.
    EXPECT_EQ(p.offset, at[r.chunk - 4000]);
    EXPECT_EQ(p.size, r.size);
    // Moves on from the recorded end and not from the expected size, so one wrong size does not
    // make every later section fail too.
    at[r.chunk - 4000] = p.offset + p.size;
  }
  EXPECT_EQ(file.Chunk(4000)->size(), at[0]);
  EXPECT_EQ(file.Chunk(4001)->size(), at[1]);

  const uint8_t* geo = file.Chunk(4000)->data();
  // Bit 0x08, which the triangle's header sets for its geosets, is absent because this model has
  // none.
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::sectionFlags), 0x02u | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400);
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::stageCount), 3);
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::textureRefCount), 2);
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::constantCount), 1);
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::valueCount), 1);
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::streakCount), 2);
  EXPECT_EQ(MdlGet(geo, MdlGeoHeader::segmentCount), 3);
  const uint8_t* bolt0 = geo + PlaceOf(file, 4000, S::Lightning).offset;
  EXPECT_EQ(MdlGet(bolt0, MdlLightning::endpointCount), 2u);
  EXPECT_EQ(MdlGet(bolt0, MdlLightning::pointCount), 3u);
  const uint8_t* streaks = geo + PlaceOf(file, 4000, S::Streaks).offset;
  EXPECT_EQ(MdlGet(streaks, MdlStreak::bone), -1);
  // All streak heads come first and all segments after them, so the last segment is found past 2
  // heads of 16 bytes and 2 segments of 84.
  EXPECT_EQ(MdlGet(streaks + 2 * 16 + 2 * 84, MdlStreakSegment::streak), 1u);  // the last segment's streak
  // The constant's name ends the constants, before the value words.
  const uint8_t* binaryAt = geo + PlaceOf(file, 4000, S::BinaryMaterials).offset;
  // The name starts after 9 fixed bytes, two references of 4 and the constant's own 8 bytes.
  // Comparing four bytes takes in the terminating zero.
  EXPECT_EQ(0, std::memcmp(binaryAt + 9 + 8 + 8, "abc", 4));

  const uint8_t* anim = file.Chunk(4001)->data();
  EXPECT_EQ(MdlGet(anim, MdlAnimHeader::eventCount), 2);
  EXPECT_EQ(MdlGet(anim, MdlAnimHeader::attachmentEventCount), 2);
  EXPECT_EQ(MdlGet(anim, MdlAnimHeader::soundTriggerCount), 2u);
  EXPECT_EQ(MdlGet(anim, MdlAnimHeader::keyedNameCount), 1u);
  EXPECT_EQ(MdlGet(anim, MdlAnimHeader::deformerCount), 1);
  EXPECT_EQ(MdlGet(anim, MdlAnimHeader::colourTrackCount), 1);
  for (auto field : {MdlAnimHeader::cloudScaleTrackCount, MdlAnimHeader::floatTrackCount,
                     MdlAnimHeader::byteTrackCount, MdlAnimHeader::fourFloatTrackCount}) {
    EXPECT_EQ(MdlGet(anim, field), 1);
  }
  const uint8_t* attachments = anim + PlaceOf(file, 4001, S::Attachments).offset;
  EXPECT_EQ(ByteGetU32(attachments + 4), 0x7FFFFFFFu);
  EXPECT_EQ(ByteGetU32(attachments + 8 + 8 + 4), 1u);  // the second pair's name index
}

// A reader tells from the counts alone whether another list follows: equal counts mean the level
// before is used again. The builder must therefore leave out a level of equal length even when its
// indices differ, as the second case does, or everything behind the lists would be read from the
// wrong place.
TEST(ContentModel, IndexLevelsEqualToTheLevelBeforeAreStoredOnce) {
  struct Case {
    const char* what;
    std::vector<uint16_t> level2, level3;
    uint32_t n2, n3;
    std::vector<uint16_t> stored;
  };
  // The one-quad grid's full list.
  const std::vector<uint16_t> full = {0, 1, 3, 0, 3, 2};
  auto join = [&](std::vector<uint16_t> more) {
    std::vector<uint16_t> all = full;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // An empty level takes over the one before it, with its count. In the third case the counts are
  // 6, 6 and 3, so 9 indices are stored; in the last they are 6, 3 and 9, and all 18 are stored.
  const Case cases[] = {
      {"all equal", {}, {}, 6, 6, full},
      {"same count is shared", {3, 2, 1, 0, 1, 2}, {}, 6, 6, full},
      {"third differs", {}, {0, 1, 2}, 6, 3, join({0, 1, 2})},
      {"all differ", {0, 1, 3}, {0, 2, 3, 1, 2, 3, 0, 1, 2}, 3, 9, join({0, 1, 3, 0, 2, 3, 1, 2, 3, 0, 1, 2})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModel m = ContentModelGrid(1);
    ContentModelGeoset& g = m.geosets[0];
    // Level 0 keeps the grid's own full list; only the two coarser levels are replaced.
    g.levels[1] = k.level2;
    g.levels[2] = k.level3;
    ContentModelFile file = ContentModelExpanded(m);
    const uint8_t* head = file.Chunk(4000)->data() + PlaceOf(file, 4000, ContentModelSection::Geosets).offset;
    EXPECT_EQ(MdlGet(head, MdlGeosetHead::indexCount1), 6u);
    EXPECT_EQ(MdlGet(head, MdlGeosetHead::indexCount2), k.n2);
    EXPECT_EQ(MdlGet(head, MdlGeosetHead::indexCount3), k.n3);
    std::vector<uint16_t> stored;
    // Reads just as many indices as are expected, so a surplus list is not noticed here. It would
    // shift the vertices, which the check below catches.
    for (size_t i = 0; i < k.stored.size(); ++i) stored.push_back(uint16_t(ByteGetU16(head + MdlGeosetHead::SIZE + 2 * i)));
    EXPECT_EQ(stored, k.stored);
    // The vertices follow the stored lists: four corners of the grid.
    const uint8_t* vertices = head + MdlGeosetHead::SIZE + 2 * k.stored.size();
    // The fourth vertex, three vertex sizes in, is the grid's corner (1, 1): x at byte 0 and y at
    // byte 4.
    EXPECT_EQ(MdlGet(vertices + 3 * MdlVertexSize(0x15), MdlField<float>{0}), 1.0f);
    EXPECT_EQ(MdlGet(vertices + 3 * MdlVertexSize(0x15), MdlField<float>{4}), 1.0f);
  }
}

TEST(ContentModel, StringListsChunksAndPictures) {
  // An empty list is still a zero count. An empty string inside a list is counted and stored as
  // its terminator alone, so the second result is 4 + 2 + 6 = 12 bytes.
  EXPECT_EQ(ContentModelStringList({}), (ContentBytes{0, 0, 0, 0}));
  EXPECT_EQ(ContentModelStringList({u"", u"ab"}), (ContentBytes{2, 0, 0, 0, 0, 0, 'a', 0, 'b', 0, 0, 0}));

  ContentModel m = ContentModelTriangle();
  m.type = 5;
  m.textureNames.clear();  // no names: no chunk 4005 at all
  m.animationFiles = {u"0x1234"};
  m.opaque = ContentBytes{9, 9};
  m.collisionShapes.resize(2);
  m.outlines.push_back({3, std::vector<std::array<uint8_t, 16>>(2)});
  m.impostorPicture = {8, 4, 0xFF112233, "tga", {}};
  ContentModelFile disk = ContentModelDisk(m);

  std::vector<uint32_t> ids;
  for (const ContentChunk& c : disk.chunks) {
    ids.push_back(c.id);
    EXPECT_FALSE(c.bytes.empty()) << c.id;
  }
  // Comparing the lists checks the order of the chunks as well as their presence. 4005 must be
  // missing, since the names were cleared.
  EXPECT_EQ(ids, (std::vector<uint32_t>{4000, 4001, 4008, 4009, 4012, 4004, 4007, 4011, 4003, 4010}));
  EXPECT_EQ(*disk.Chunk(4009), (ContentBytes{1, 0, 0, 0, 9, 9}));
  ContentBytes header;
  for (uint32_t v : {1u, m.fileFlags, m.animationWord}) Add(&header, v);
  EXPECT_EQ(*disk.Chunk(4012), header);
  EXPECT_EQ(disk.Chunk(4004)->size(), 8u + 2 * 16);
  EXPECT_EQ(ByteGetU32(disk.Chunk(4004)->data()), 2u);
  EXPECT_EQ(disk.Chunk(4007)->size(), 8u + 16);
  EXPECT_EQ(disk.Chunk(4011)->size(), 8u + 8 + 2 * 16);

  // 4003: 1, a word, 1, the image's offset 16, then the image as the image library writes it.
  std::vector<uint32_t> colour(32, 0xFF112233);
  const void* levels[1] = {colour.data()};
  Array<uint8_t> image;
  // The reference picture goes through the same image library, from 8 * 4 = 32 pixels of the fill
  // colour. The comparison thus tests how the picture is embedded, not how it is encoded.
  ASSERT_TRUE(ImgFileWrite("tga", levels, nullptr, PIXEL_ARGB8888, {8, 4}, 1, &image));
  const ContentBytes& impostor = *disk.Chunk(4003);
  // Has to stop the test on a mismatch: the memcmp further down reads image.Count() bytes from
  // offset 16 and would run past a shorter chunk.
  ASSERT_EQ(impostor.size(), MdlImpostorHead::SIZE + image.Count());
  EXPECT_EQ(MdlGet(impostor.data(), MdlImpostorHead::one0), 1u);
  EXPECT_EQ(MdlGet(impostor.data(), MdlImpostorHead::one8), 1u);
  EXPECT_EQ(MdlGet(impostor.data(), MdlImpostorHead::imageOffset), 16u);
  EXPECT_EQ(0, std::memcmp(impostor.data() + 16, image.Data(), image.Count()));

  // The container holds them all, its type the model's; the two other forms split them.
  ContentBytes bytes = disk.Bytes();
  EXPECT_EQ(RiffGetFileType(uint32_t(bytes.size()), bytes.data()), 5u);
  HRiff riff = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
  ASSERT_NE(riff, nullptr);
  for (uint32_t id : ids) {
    uint32_t length = 0;
    EXPECT_NE(RiffFindChunk(riff, id, &length), nullptr) << id;
    // Each chunk that was found is released before the container's handle is closed.
    RiffReleaseChunk(riff, id);
  }
  HandleClose(riff);
  EXPECT_EQ(ContentModelExpanded(m).chunks.size(), 4u);
  // The collision form has a file type of its own, 2, whatever type the model was given (5 here).
  EXPECT_EQ(ContentModelCollision(m).type, 2u);
  EXPECT_EQ(ContentModelCollision(m).chunks.size(), 4u);
}

TEST(ContentModel, MutatorsDoExactlyTheDamageAsked) {
  // Stays const and is copied for each mutation, so every check starts from undamaged bytes and
  // can compare against them.
  const ContentModelFile whole = ContentModelExpanded(ContentModelArm());
  const ContentBytes before = *whole.Chunk(4000);

  // A section cut by one byte: that byte gone, the rest moved up, the sections after it too.
  ContentModelFile cut = whole;
  const ContentModelPlace materials = PlaceOf(whole, 4000, ContentModelSection::StageMaterials);
  const ContentModelPlace geosets = PlaceOf(whole, 4000, ContentModelSection::Geosets);
  ASSERT_TRUE(cut.CutSection(4000, ContentModelSection::StageMaterials, 1));
  ContentBytes expected = before;
  // The cut takes bytes from the section's end: the byte removed is the last one, at offset + size
  // - 1, and the geosets behind it move down by one.
  expected.erase(expected.begin() + ptrdiff_t(materials.offset + materials.size - 1));
  EXPECT_EQ(*cut.Chunk(4000), expected);
  EXPECT_EQ(PlaceOf(cut, 4000, ContentModelSection::StageMaterials).size, materials.size - 1);
  EXPECT_EQ(PlaceOf(cut, 4000, ContentModelSection::Geosets).offset, geosets.offset - 1);
  EXPECT_EQ(*cut.Chunk(4001), *whole.Chunk(4001));
  // The container's chunk length follows.
  EXPECT_EQ(cut.Bytes().size(), whole.Bytes().size() - 1);

  // One byte after the last section.
  ContentModelFile longer = whole;
  ASSERT_TRUE(longer.AppendToChunk(4001, {0xEE}));
  expected = *whole.Chunk(4001);
  expected.push_back(0xEE);
  EXPECT_EQ(*longer.Chunk(4001), expected);

  // A version word, a count field.
  ContentModelFile changed = whole;
  // Going from 38 to 37 changes only the lowest byte of the little-endian word, so patching
  // expected[0] describes the whole difference.
  ASSERT_TRUE(changed.SetField(4000, MdlGeoHeader::version.offset, 37, 4));
  ASSERT_TRUE(changed.SetField(4001, MdlAnimHeader::eventCount.offset, 0xFFFF, 2));
  expected = before;
  expected[0] = 37;
  EXPECT_EQ(*changed.Chunk(4000), expected);
  EXPECT_EQ(MdlGet(changed.Chunk(4001)->data(), MdlAnimHeader::eventCount), 0xFFFF);
  // This count was 0 before and must remain so: the two-byte write of 0xFFFF may not spill into
  // another field.
  EXPECT_EQ(MdlGet(changed.Chunk(4001)->data(), MdlAnimHeader::attachmentEventCount), 0);

  // Missing chunks, sections and places are refused.
  ContentModelFile none = whole;
  // In turn: a section the arm does not have, a chunk that is not in the file, and a two-byte
  // field starting on the chunk's last byte, which would end one byte past it.
  EXPECT_FALSE(none.CutSection(4000, ContentModelSection::Lights, 1));
  EXPECT_FALSE(none.AppendToChunk(4013, {1}));
  EXPECT_FALSE(none.SetField(4000, before.size() - 1, 0, 2));
}

// Walks the sample's geometry and animation chunks with the model cursor to
// their exact ends (the samples hold materials, geosets, points, bones and
// sequences only) and returns the geosets' vertex and index counts.
struct Walked {
  std::vector<std::pair<uint32_t, uint32_t>> geosets;  // vertices, full-level indices
  // Stored with the smaller index first. All geosets share this one set, so it gives a mesh's
  // border only for files with a single geoset.
  std::set<std::pair<uint16_t, uint16_t>> borderEdges;
  bool indicesInRange = true;
};

// Takes each record in file order, its length coming from counts already read, so a wrong count or
// size derails the walk or leaves bytes at the end. Failures use EXPECT and an early return of
// what was gathered, because ASSERT cannot be used in a function that returns a value. The file
// must hold chunks 4000 and 4001.
Walked Walk(const ContentModelFile& file) {
  Walked w;
  const ContentBytes& geo = *file.Chunk(4000);
  MdlCursor c(geo.data(), geo.size());
  const uint8_t* h = c.Take(MdlGeoHeader::SIZE);
  EXPECT_TRUE(h);
  if (!h) return w;
  const uint64_t stages = MdlGet(h, MdlGeoHeader::stageCount);
  EXPECT_TRUE(c.TakeArray(MdlGet(h, MdlGeoHeader::stageMaterialCount), MdlStageMaterial::SIZE));
  // Counts on plain stages. Stages with blit codes are a byte longer and would put the cursor out
  // of step.
  EXPECT_TRUE(c.TakeArray(stages, MDL_STAGE_BYTES));
  for (uint32_t i = 0; i < MdlGet(h, MdlGeoHeader::geosetCount); ++i) {
    const uint8_t* g = c.Take(MdlGeosetHead::SIZE);
    EXPECT_TRUE(g);
    if (!g) return w;
    const uint64_t n1 = MdlGet(g, MdlGeosetHead::indexCount1), n2 = MdlGet(g, MdlGeosetHead::indexCount2),
                   n3 = MdlGet(g, MdlGeosetHead::indexCount3), v = MdlGet(g, MdlGeosetHead::vertexCount);
    const uint8_t* indices = c.TakeArray(n1, 2);
    // A coarser list is taken only where its count differs from the level before, the same rule by
    // which the builder leaves lists out.
    EXPECT_TRUE(indices && (n2 == n1 || c.TakeArray(n2, 2)) && (n3 == n2 || c.TakeArray(n3, 2)));
    if (!indices) return w;
    // Each edge counted by the triangles that hold it; an edge of one triangle is on the border.
    std::map<std::pair<uint16_t, uint16_t>, int> edges;
    for (uint64_t k = 0; k < n1; ++k) {
      const uint16_t a = uint16_t(ByteGetU16(indices + 2 * k));
      // The third corner of a triangle joins back to its first: for indices 3, 4 and 5 the edges
      // are 3-4, 4-5 and 5-3.
      const uint16_t b = uint16_t(ByteGetU16(indices + 2 * (k % 3 == 2 ? k - 2 : k + 1)));
      w.indicesInRange = w.indicesInRange && a < v;
      // Ordering the pair makes an edge count as the same one in whichever direction a triangle
      // runs along it.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
    for (const auto& e : edges) {
      if (e.second == 1) w.borderEdges.insert(e.first);
    }
    EXPECT_TRUE(c.TakeArray(v, MdlVertexSize(MdlGet(g, MdlGeosetHead::vertexFormat))));
    EXPECT_TRUE(c.TakeArray(MdlGet(g, MdlGeosetHead::groupCount), 4));
    EXPECT_TRUE(c.TakeArray(MdlGet(g, MdlGeosetHead::boneIndexCount), 4));
    EXPECT_TRUE(c.TakeArray(MdlGet(g, MdlGeosetHead::itemCount), MDL_GEOSET_ITEM_SIZE));
    w.geosets.push_back({uint32_t(v), uint32_t(n1)});
  }
  EXPECT_TRUE(c.AtEnd());

  const ContentBytes& anim = *file.Chunk(4001);
  MdlCursor a(anim.data(), anim.size());
  const uint8_t* ah = a.Take(MdlAnimHeader::SIZE);
  EXPECT_TRUE(ah);
  if (!ah) return w;
  EXPECT_TRUE(a.TakeArray(MdlGet(ah, MdlAnimHeader::pointCount), MdlPoint::SIZE));
  const uint64_t bones = MdlGet(ah, MdlAnimHeader::boneCount);
  EXPECT_TRUE(a.TakeArray(bones, MdlBoneHead::SIZE));
  for (uint64_t b = 0; b < bones; ++b) {
    uint64_t nT = 0, nR = 0, nS = 0;
    EXPECT_TRUE(a.Count16(&nT) && a.Count16(&nR) && a.Count16(&nS));
    // The block size formula includes the three counts, which Count16 has just consumed, so their
    // bytes are subtracted before the keys are taken.
    EXPECT_TRUE(a.TakeArray(1, MdlBoneBlockSize(nT, nR, nS) - MDL_BONE_BLOCK_HEAD));
  }
  EXPECT_TRUE(a.TakeArray(MdlGet(ah, MdlAnimHeader::sequenceCount), MdlSequence::SIZE));
  EXPECT_TRUE(a.AtEnd());
  return w;
}

TEST(ContentModel, SamplesAreWholeMeshes) {
  {
    Walked w = Walk(ContentModelExpanded(ContentModelCube()));
    ASSERT_EQ(w.geosets.size(), 1u);
    // Four vertices for each of the six faces, none shared between faces, and 6 * 2 * 3 indices.
    EXPECT_EQ(w.geosets[0], std::make_pair(24u, 36u));
    EXPECT_TRUE(w.indicesInRange);
  }
  for (uint32_t segments : {3u, 8u, 17u}) {
    SCOPED_TRACE(segments);
    // At least two rings, as each pole needs a row: 3 segments would give 1 and are raised to 2,
    // while 8 give 4 and 17 give 8. For 8 segments that means 5 * 9 = 45 vertices and 3 * 2 * 8 *
    // 3 = 144 indices.
    const uint32_t rings = std::max(2u, segments / 2);
    Walked w = Walk(ContentModelExpanded(ContentModelSphere(segments)));
    ASSERT_EQ(w.geosets.size(), 1u);
    // Two triangles per quad, one per quad of the two pole rows.
    EXPECT_EQ(w.geosets[0], std::make_pair((rings + 1) * (segments + 1), 3 * 2 * segments * (rings - 1)));
    EXPECT_TRUE(w.indicesInRange);
  }
  for (uint32_t n : {1u, 4u}) {
    SCOPED_TRACE(n);
    Walked w = Walk(ContentModelExpanded(ContentModelGrid(n)));
    ASSERT_EQ(w.geosets.size(), 1u);
    // For n = 4 this is 25 vertices and 96 indices. The quads share their corners; with separate
    // corners inner edges would also count as border, and the 16 expected below would not hold.
    EXPECT_EQ(w.geosets[0], std::make_pair((n + 1) * (n + 1), 6 * n * n));
    EXPECT_EQ(w.borderEdges.size(), 4 * n);  // the open border, each edge in one triangle
  }
  {
    ContentModel arm = ContentModelArm();
    ContentModelFile file = ContentModelExpanded(arm);
    Walked w = Walk(file);
    EXPECT_EQ(w.geosets[0], std::make_pair(8u, 12u));
    const uint8_t* anim = file.Chunk(4001)->data();
    EXPECT_EQ(MdlGet(anim, MdlAnimHeader::boneCount), 2u);
    EXPECT_EQ(MdlGet(anim, MdlAnimHeader::sequenceCount), 1u);
    EXPECT_EQ(MdlGet(anim, MdlAnimHeader::flags) & MDL_ANIM_COMPOSITE_BASE, MDL_ANIM_COMPOSITE_BASE);
    // Two groups: every vertex carries its group index.
    const uint8_t* geo = file.Chunk(4000)->data();
    const uint8_t* head = geo + PlaceOf(file, 4000, ContentModelSection::Geosets).offset;
    EXPECT_EQ(MdlGet(head, MdlGeosetHead::vertexFormat), 0x17u);
    EXPECT_EQ(MdlGet(head, MdlGeosetHead::groupCount), 2u);
    // Skips the head, one stored list of 12 two-byte indices and four vertices. The fifth vertex
    // is expected in group 1, its index following the 12 bytes of position.
    const uint8_t* fifth = head + MdlGeosetHead::SIZE + 2 * 12 + 4 * MdlVertexSize(0x17);
    EXPECT_EQ(MdlGet(fifth, MdlField<uint32_t>{12}), 1u);  // after the position
  }
}

}  // namespace
