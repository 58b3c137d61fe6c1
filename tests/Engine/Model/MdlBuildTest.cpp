// Model instances: the placeholder, the parts and renderer objects a build
// makes from the two definitions, lights and ambient sounds, the life of
// the shared definitions, the collision stream and the check of the two halves.
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrClothInternal.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/LogLines.h"
#include "support/content/Content.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Content models assembled in memory are stored under a numeric file id, an instance is created by
// the resulting name, and the tests then read the instance, its shared geometry and animation
// definitions and the renderer objects directly. The usual path is a content struct, Put, Create,
// then Inst or Main to reach the internals, and HandleClose at the end. Closing also drives the
// definition tests, because the release of an instance decides when its definitions go. Log
// capture has to start before the call whose messages are compared.
constexpr uint32_t kBuildId = 0x202;

// Only converts the number, so it also yields names for ids with nothing stored behind them, such
// as 0x999 and 0x777, which the failure tests depend on.
std::u16string BuildIdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// Create hands the test a handle it must close. Inst and Main return borrowed pointers, so they
// are read before HandleClose. Main takes two steps: the handle gives the instance, whose
// mainModel handle gives the renderer's model.
class MdlBuildTest : public ModelFixture {
 protected:
  std::u16string Put(const ContentModel& model, uint32_t id = kBuildId) { return PutModel(model, id); }
  // Does not check the load itself, because the placeholder tests need the handle of a model that
  // failed to load. The flags reach the creation call unchanged, which is how the ambient sound
  // test asks for a quiet instance.
  HModel Create(const std::u16string& name, uint32_t flags = 0) {
    const float at[3] = {10, 20, 30};
    return ModelCreateFromFile(name.c_str(), at, flags, nullptr);
  }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  static CIGrModel* Main(HModel h) { return GrModelFromHandle(Inst(h)->mainModel); }
};

// A geoset, a cloud emitter with one shape, a lightning and a streak; the
// one link point of the bone serves the shape and the streak segment.
ContentModel BuildWithEffects() {
  ContentModel m = ContentModelTriangle();
  m.linkPoints.push_back({});
  // This word has to change together with linkPoints: 1 << 8 goes with the one point here, and the
  // test that resizes the list to three points writes 3 << 8.
  m.bones[0].flags = 1u << 8;
  ContentModelEmitter e;
  e.material = 0;
  e.value16 = 2;
  e.shapes.push_back({});
  m.emitters.push_back(e);
  ContentModelLightning l;
  l.endpoints.push_back({});
  l.points.push_back({});
  m.lightning.push_back(l);
  ContentModelStreak s;
  s.segments.push_back({});
  m.streaks.push_back(s);
  return m;
}

// ---- Placeholder ------------------------------------------------------------------------

TEST_F(MdlBuildTest, AMissingFileOrOneWithoutSequencesGivesTheWhitePolygon) {
  ContentModel noSequence = ContentModelTriangle();
  noSequence.sequences.clear();
  // The first name has no file behind it. The second has a file that can be read but holds no
  // sequence. Both have to end in the same placeholder, with a valid handle that still needs
  // closing.
  const std::u16string names[] = {BuildIdName(0x999), Put(noSequence)};
  for (const std::u16string& name : names) {
    HModel h = Create(name);
    EXPECT_FALSE(ModelIsLoaded(h));
    CIGrModel* model = Main(h);
    ASSERT_EQ(model->partCount, 1u);
    // The single part and the count of 22 vertices identify the placeholder polygon, as opposed to
    // geometry from the content model.
    EXPECT_EQ(model->parts[0].geoset->data->vertexCount, 22u);
    EXPECT_EQ(Inst(h)->state & MODEL_STATE_REAL_GEOMETRY, 0u);
    HandleClose(h);
  }
}

// ---- Parts ------------------------------------------------------------------------------

TEST_F(MdlBuildTest, PartsComeInKindOrderWithOneColourAndTheArchiveTag) {
  HModel h = Create(Put(BuildWithEffects()));
  ModelInstance* m = Inst(h);
  EXPECT_TRUE(ModelIsLoaded(h));
  // Compares under the mask, so every creation bit must be set while other state bits may be set
  // as well.
  EXPECT_EQ(m->state & MODEL_STATE_AT_CREATION, MODEL_STATE_AT_CREATION);
  CIGrModel* model = Main(h);
  ASSERT_EQ(model->partCount, 4u);  // geoset, cloud, lightning, streak
  // The part refers to the geoset object held by the shared geometry definition, so an instance
  // does not get a geoset of its own.
  EXPECT_EQ(model->parts[0].geoset, GrGeosetFromHandle(m->geometry->geosets[0]));
  EXPECT_NE(model->parts[1].dynamic, nullptr);
  EXPECT_NE(model->parts[2].dynamic, nullptr);
  EXPECT_NE(model->parts[3].dynamic, nullptr);
  for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(model->parts[p].color, 0xFF66667Fu) << p;
  // The low bits carry the file id: 0xF0000000 | 0x202 gives 0xF0000202. A model read from disk
  // has only the high bits.
  EXPECT_EQ(model->tag, 0xF0000000u | kBuildId);
  EXPECT_EQ(m->cloudCount, 1u);
  EXPECT_EQ(m->clouds[0].active, 1u);
  HandleClose(h);
}

TEST_F(MdlBuildTest, GeosetsAreBuiltOncePerDefinitionInThreeRuns) {
  ContentModel model = ContentModelCube();
  ContentModelGeoset second = model.geosets[0];
  // Level 1 as level 0, level 2 its own list: stored as the second list.
  second.levels[1] = second.levels[0];
  second.levels[2].assign(second.levels[0].begin(), second.levels[0].begin() + 6);
  model.geosets.push_back(second);
  // Three lists: level 2 is read after the stored level-1 list.
  ContentModelGeoset third = model.geosets[0];
  third.levels[1].assign(third.levels[0].begin(), third.levels[0].begin() + 9);
  // Takes positions 3 to 5 of the full list, three indices, while level 1 above takes the first
  // nine. The different lengths let the counts below tell which list each level received.
  third.levels[2].assign(third.levels[0].begin() + 3, third.levels[0].begin() + 6);
  model.geosets.push_back(third);
  const std::u16string name = Put(model);
  HModel first = Create(name);
  const ModelGeometryDef* g = Inst(first)->geometry;
  ASSERT_EQ(g->geosetCount, 3u);
  // The handles lie level by level, with one run of three geosets per level. Level 2 of geoset 1
  // is therefore at 2 * 3 + 1 = 7. The factor 3 is the geoset count asserted just above.
  auto object = [&](uint32_t level, uint32_t i) { return GrGeosetFromHandle(g->geosets[level * 3 + i]); };
  // The cube's reduced levels are empty, so all three levels are one geoset.
  EXPECT_EQ(object(1, 0), object(0, 0));
  EXPECT_EQ(object(2, 0), object(0, 0));
  EXPECT_EQ(object(1, 1), object(0, 1));
  EXPECT_NE(object(2, 1), object(0, 1));
  EXPECT_EQ(GrGeosetGetIndexCount(g->geosets[2 * 3 + 1]), 6u);
  EXPECT_EQ(GrGeosetGetIndexCount(g->geosets[1 * 3 + 2]), 9u);
  ASSERT_EQ(GrGeosetGetIndexCount(g->geosets[2 * 3 + 2]), 3u);
  // The level-2 list was cut from position 3 of the full list, so its first index must equal
  // element 3 there. This checks the start of the range, which the count alone would not.
  EXPECT_EQ(object(2, 2)->data->indices[0], model.geosets[0].levels[0][3]);

  // A second instance finds both definitions built: no file, no geoset.
  HGrGeoset before = g->geosets[0];
  // From here opening the model stream fails, so the second instance can load only from
  // definitions that already exist. The first instance must stay open until then, since it keeps
  // them in use.
  mem.FailOpens(kBuildId, MDL_STREAM_BLOATED_MODEL, true);
  HModel again = Create(name);
  EXPECT_TRUE(ModelIsLoaded(again));
  EXPECT_EQ(Inst(again)->geometry->geosets[0], before);
  EXPECT_EQ(Main(again)->parts[0].geoset, Main(first)->parts[0].geoset);
  HandleClose(again);
  HandleClose(first);
}

TEST_F(MdlBuildTest, TexTransformsAndTheReferenceTransformFollowTheDefinitionFlags) {
  ContentModel model = BuildWithEffects();  // the lightning has no bone
  model.fileFlags = 0x8000 | 0x10000;       // identity and environment transforms
  HModel h = Create(Put(model));
  CIGrModel* main = Main(h);
  const ModelInstance* m = Inst(h);
  // The first two flags come from fileFlags. The third comes from the content, because the
  // lightning is attached to no bone.
  ASSERT_EQ(m->geometry->flags & (MODEL_GEO_IDENTITY_TRANSFORM | MODEL_GEO_ENVIRONMENT_TRANSFORM | MODEL_GEO_UNBONED_PART),
            MODEL_GEO_IDENTITY_TRANSFORM | MODEL_GEO_ENVIRONMENT_TRANSFORM | MODEL_GEO_UNBONED_PART);
  const uint32_t T = m->animation->texTransformCount;
  // The two generated matrices follow the definition's own T texture transforms, identity at T and
  // environment at T + 1, so the array needs at least T + 2 entries.
  ASSERT_GE(main->texTransforms.Count(), T + 2);
  const GrMatrix& identity = main->texTransforms[T];
  const GrMatrix& environment = main->texTransforms[T + 1];
  EXPECT_EQ(identity.m[0][0], 1.0f);
  EXPECT_EQ(identity.m[0][3], 0.0f);
  // The first row scales by 0.5 and adds 0.5, which takes -1 to 0 and 1 to 1. The second row's
  // negative scale turns the vertical direction round.
  EXPECT_EQ(environment.m[0][0], 0.5f);
  EXPECT_EQ(environment.m[1][1], -0.5f);
  EXPECT_EQ(environment.m[0][3], 0.5f);
  // One transform past the bones, at index boneCount, stays at identity. Parts without a bone
  // point to it, as the transformList checks in the renderer object test show.
  const GrMatrix* b = GrModelGetTransform(main, m->geometry->boneCount);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m[0][0], 1.0f);
  EXPECT_EQ(b->m[0][3], 0.0f);
  HandleClose(h);
}

TEST_F(MdlBuildTest, ADiskModelIsTaggedWithoutAnId) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/xq-mdlbuild-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string posix = std::string(pattern) + "/m.mdl";
  const ContentBytes bytes = ContentModelDisk(ContentModelTriangle()).Bytes();
  FILE* f = fopen(posix.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  wchar path[OS_MAX_PATH];
  ASSERT_TRUE(OsPathFromPosix(posix.c_str(), path, OS_MAX_PATH));
  HModel h = Create(path);
  EXPECT_TRUE(ModelIsLoaded(h));
  EXPECT_EQ(Main(h)->tag, 0xF0000000u);
  HandleClose(h);
  // The file has to go first, because rmdir removes only an empty directory.
  std::remove(posix.c_str());
  rmdir(pattern);
}

// ---- Renderer objects -------------------------------------------------------------------

template <typename T>
T* Effect(HandleRec* handle) {
  // The cast gives null when the handle holds a different kind of geometry, so callers assert the
  // pointer before they read fields through it.
  return dynamic_cast<T*>(GrGeometryFromHandle(handle));
}

// Writes the four bytes of the value at a byte offset into a raw record. memcpy avoids alignment
// and aliasing trouble. The offset is not checked, so the caller must keep at + 4 within N.
template <size_t N>
void PutF32(std::array<uint8_t, N>* raw, size_t at, float v) {
  std::memcpy(raw->data() + at, &v, 4);
}
// The integer counterpart of PutF32. The bits are stored as they are, so a field read as a float
// must not be written with this one: 4 and 4.0f have different bytes.
template <size_t N>
void PutU32(std::array<uint8_t, N>* raw, size_t at, uint32_t v) {
  std::memcpy(raw->data() + at, &v, 4);
}

TEST_F(MdlBuildTest, RendererObjectsTakeTheirRecordsInOrder) {
  ContentModel model = BuildWithEffects();
  // Three points are needed because the shapes below carry sort keys up to 2. A shape that no link
  // point reaches would turn the whole model into the placeholder.
  model.linkPoints.resize(3);
  model.bones[0].flags = 3u << 8;
  // Emitter 0: two shapes (code 5 is taken as 4), one obstacle, a range,
  // a scale key no track has. Emitter 1 on bone 0: two obstacles, the same missing key.
  ContentModelEmitter& e0 = model.emitters[0];
  e0.scaleTrackKey = 77;
  e0.shapes[0].code = 5;
  e0.shapes.push_back({});
  e0.shapes[1].code = 3;
  e0.shapes[1].sortKey = 1;
  PutF32(&e0.shapes[1].raw, 24, 0.25f);
  e0.obstacles.push_back({{0, 0, 1, 5}, 0, 2});
  // Words 60 to 72 come back below as columns, rows, first cell and cell count. Here that is a
  // grid of 4 by 2 with cells 1 to 3 in use, inside its 8 cells.
  PutU32(&e0.raw, 60, 4);
  PutU32(&e0.raw, 64, 2);
  PutU32(&e0.raw, 68, 1);
  PutU32(&e0.raw, 72, 3);
  PutF32(&e0.raw, 76, 12.0f);
  // Copied after emitter 0 was changed, so it inherits the missing scale key 77. Bone, shapes,
  // obstacles and raw record are then replaced.
  ContentModelEmitter e1 = model.emitters[0];
  e1.bone = 0;
  e1.shapes = {{}};
  e1.shapes[0].sortKey = 2;
  e1.obstacles = {{{1, 0, 0, 7}, 0, 1}, {{0, 1, 0, 8}, 0, 3}};
  // Clearing the record also removes the cell grid copied from emitter 0, which is why this cloud
  // is expected to have no frames.
  e1.raw = {};
  // Growing the vector may move its elements, so the reference e0 must not be used after this
  // line.
  model.emitters.push_back(e1);
  // Lightning: two endpoints and one point.
  ContentModelLightning& l = model.lightning[0];
  l.endpoints.resize(2);
  PutU32(&l.endpoints[0], 4, 1);
  PutU32(&l.endpoints[1], 4, 9);  // out of range: 0
  PutU32(&l.points[0], 4, 2);
  PutU32(&l.raw, 20, 6);  // segments
  l.flags = 0x4;
  // Streak segment: flags word 0x0F (low 3 bits kept), duration, spacing, scale, a colour key.
  auto& seg = model.streaks[0].segments[0];
  PutU32(&seg, 0, 0x0F);
  PutF32(&seg, 68, 2.0f);
  PutF32(&seg, 72, 0.5f);
  PutF32(&seg, 76, 3.0f);
  PutU32(&seg, 80, 0x51);
  model.colourTracks.push_back({0x50, {{0, {1, 2, 3, 4}}}});
  model.colourTracks.push_back({0x51, {{0, {1, 2, 3, 4}}}});

  // Has to exist before Create, because the message about the missing key is logged during the
  // build.
  LogLines log;
  HModel h = Create(Put(model));
  ModelInstance* m = Inst(h);
  ASSERT_TRUE(ModelIsLoaded(h));
  const uint32_t B = m->geometry->boneCount;
  std::vector<std::string> missing;
  for (const std::string& line : log.Lines()) {
    if (line.find("missing cloud scale") != std::string::npos) missing.push_back(line);
  }
  // Both emitters lack their scale key, yet just one line is expected, so the repeat is held back.
  EXPECT_EQ(missing, std::vector<std::string>{"0x000202: missing cloud scale anim"});  // once in 10 s

  ASSERT_EQ(m->cloudCount, 2u);
  auto* c0 = Effect<CIGrCloud>(m->clouds[0].cloud);
  auto* c1 = Effect<CIGrCloud>(m->clouds[1].cloud);
  ASSERT_TRUE(c0 && c1);
  EXPECT_EQ(c0->transformList[0], B);
  EXPECT_EQ(c1->transformList[0], 0u);
  ASSERT_EQ(c0->emitters.Count(), 2u);
  // Codes 5 and 3 both map to 4 in the shape table tested further down, so the two emitters end up
  // with the same shape.
  EXPECT_EQ(c0->emitters[0].shape, GR_CLOUD_SPHERE);
  EXPECT_EQ(c0->emitters[1].shape, GR_CLOUD_SPHERE);
  EXPECT_EQ(c0->emitters[1].interval, 0.25f);
  EXPECT_EQ(c1->emitters.Count(), 1u);
  ASSERT_EQ(c0->planes.Count(), 1u);
  EXPECT_EQ(c0->planes[0].d, 5.0f);
  EXPECT_EQ(c0->planes[0].kind, 2u);
  ASSERT_EQ(c1->planes.Count(), 2u);
  EXPECT_EQ(c1->planes[0].d, 7.0f);
  EXPECT_EQ(c1->planes[1].kind, 3u);
  ASSERT_NE(c0->frames, nullptr);
  EXPECT_EQ(c0->frames->columns, 4u);
  EXPECT_EQ(c0->frames->rows, 2u);
  EXPECT_EQ(c0->frames->firstCell, 1u);
  EXPECT_EQ(c0->frames->cellCount, 3u);
  EXPECT_EQ(c1->frames, nullptr);

  auto* bolt = Effect<CIGrLightning>(m->lightning[0]);
  ASSERT_TRUE(bolt);
  EXPECT_EQ(bolt->transformList[0], B);
  EXPECT_EQ(bolt->segments, 6u);
  EXPECT_EQ(bolt->flags, 1u);
  ASSERT_EQ(bolt->sources.Count(), 2u);
  // The endpoint codes were 1 and 9, and the point's code was 2. Code 9 is beyond the table and
  // falls back to 0, the ring.
  EXPECT_EQ(bolt->sources[0].end.kind, GR_END_TURNED);
  EXPECT_EQ(bolt->sources[1].end.kind, GR_END_RING);
  EXPECT_EQ(bolt->sources[0].end.position.x, -100.0f);
  ASSERT_EQ(bolt->targets.Count(), 1u);
  EXPECT_EQ(bolt->targets[0].kind, GR_END_BALL);
  EXPECT_EQ(bolt->targets[0].position.x, 100.0f);

  auto* streak = Effect<CIGrStreak>(m->streaks[0]);
  ASSERT_TRUE(streak);
  EXPECT_EQ(streak->transformList[0], B);
  ASSERT_EQ(streak->trails.Count(), 1u);
  EXPECT_EQ(streak->trails[0]->flags, 0x7u);
  EXPECT_EQ(streak->trails[0]->duration, 2.0f);
  EXPECT_EQ(streak->trails[0]->spacing, 0.5f);
  EXPECT_EQ(streak->trails[0]->textureScale, 3.0f);
  // Key 0x51 belongs to the second track added and the word reads 2, so the word counts tracks
  // from 1 and is neither the key nor a zero-based index.
  EXPECT_EQ(ModelSegmentWords(m->streaks, 1)[0], 2u);  // the second colour track
  HandleClose(h);
}

TEST_F(MdlBuildTest, ClothFlagsFollowTheRecordAndTheDeviceCapability) {
  ContentModel model = ContentModelTriangle();
  model.packedCloth.push_back(ContentModelCape(2, 2));
  model.packedCloth[0].flags |= 0x1 | MDL_CLOTH_WORD_PER_VERTEX;
  model.packedCloth[0].groupSizes = {1};
  mem.Add(kBuildId, MDL_STREAM_DELIVERED, ContentModelDelivered(model).Bytes());
  const std::u16string name = BuildIdName(kBuildId);
  for (uint32_t capability : {0u, 0x100u}) {
    SCOPED_TRACE(capability);
    GrDeviceSetOption(device_, 2, 19, capability);
    // Confirms that the device took the option. Otherwise the flags below would be compared for a
    // capability that is not in effect.
    ASSERT_EQ(GrDeviceGetOption(device_, 19) & 0x100, capability);
    HModel h = Create(name);
    ModelInstance* m = Inst(h);
    ASSERT_TRUE(ModelIsLoaded(h));
    ASSERT_EQ(m->geometry->clothCount, 1u);
    CIGrCloth* cloth = GrClothFromHandle(m->cloth[0]);
    // Normalising is requested only when the device lacks the 0x100 capability bit. The other two
    // flags stay the same in both passes.
    const uint32_t expected =
        GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_SKIN_FREE | (capability ? 0u : uint32_t(GR_CLOTH_NORMALIZE));
    EXPECT_EQ(cloth->flags, expected);
    EXPECT_EQ(cloth->levelCount, 2u);  // the reduced mesh follows the full one
    EXPECT_GT(cloth->levels[0].constraints.Count(), 0u);
    EXPECT_GT(cloth->levels[1].constraints.Count(), 0u);
    EXPECT_GT(cloth->freeWeights.Count(), 0u);
    EXPECT_EQ(Main(h)->partCount, 2u);  // the geoset, then the cloth
    HandleClose(h);
  }
}

// ---- Mappings ---------------------------------------------------------------------------

TEST(MdlBuildMappings, CodesMapByTheirTablesAndFallBackOutOfRange) {
  struct Case {
    uint32_t (*map)(uint32_t);
    std::vector<uint32_t> expected;  // for codes 0, 1, ...
  } cases[] = {
      {ModelEmitterShape, {0, 1, 2, 4, 3, 4, 4}},
      {ModelEndpointShape, {0, 1, 2, 0, 0}},
      {ModelLightType, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    for (uint32_t code = 0; code < c.expected.size(); ++code) EXPECT_EQ(c.map(code), c.expected[code]) << code;
    // The last entry of each list doubles as the fallback, so a list must run past its final valid
    // code. For light types {1, 0, 1, 1}, codes 0 and 1 swap and everything tested above them
    // gives 1.
    EXPECT_EQ(c.map(0xFFFFFFFF), c.expected.back());
  }
}

// ---- Lights and sounds ------------------------------------------------------------------

TEST_F(MdlBuildTest, LightTypesSwapAndARangeGivesTheNearValue) {
  ContentModel model = ContentModelTriangle();
  ContentModelLight point;
  point.type = 0;
  point.nearValue = 3;
  point.range = 40;
  ContentModelLight direction;
  direction.type = 1;
  model.lights = {point, direction};
  HModel h = Create(Put(model));
  const ModelInstance* m = Inst(h);
  ASSERT_NE(m->lights, nullptr);
  auto light = [&](uint32_t i) { return static_cast<CIGrLight*>(HandleGetObject(m->lights[i], HandleKey("grlt"))); };
  EXPECT_EQ(light(0)->type, GR_LIGHT_POINT);
  EXPECT_EQ(light(1)->type, GR_LIGHT_DIRECTIONAL);
  // The names cross over here: the renderer's range takes the file's near value 3, while the
  // file's range of 40 becomes the radius.
  EXPECT_EQ(light(0)->range, 3.0f);
  EXPECT_EQ(light(0)->radius, 40.0f);
  HandleClose(h);
}

TEST_F(MdlBuildTest, AmbientSoundsAreTheTrailingTriggersPastTheSequences) {
  ContentModel model = ContentModelTriangle();
  model.animationNames = {u"step.wav", u"wind.wav"};
  model.soundTriggers.push_back({0, 0, 0, 0, {1, 1, 1}});          // of sequence 0
  // The first field is the sequence index. With a single sequence, index 1 lies past the end,
  // which makes this trigger an ambient sound at (4, 5, 6), while the trigger of sequence 0 is
  // left out.
  model.soundTriggers.push_back({1, 0, 1, 0, {4, 5, 6}});          // past the one sequence
  const std::u16string name = Put(model);
  HModel h = Create(name);
  const ModelInstance* m = Inst(h);
  ASSERT_EQ(m->ambientSounds.Count(), 1u);
  EXPECT_EQ(m->ambientSounds[0].local[0], 4.0f);
  EXPECT_EQ(m->ambientSounds[0].local[2], 6.0f);
  EXPECT_EQ(m->state & MODEL_STATE_AMBIENT_SOUNDS, MODEL_STATE_AMBIENT_SOUNDS);
  // Uses the same file while the first instance is open, so the difference can come only from the
  // creation flag, not from the content.
  HModel quiet = Create(name, MODEL_STATE_NO_AMBIENT_SOUNDS);
  EXPECT_EQ(Inst(quiet)->ambientSounds.Count(), 0u);
  EXPECT_EQ(Inst(quiet)->state & MODEL_STATE_AMBIENT_SOUNDS, 0u);
  HandleClose(quiet);
  HandleClose(h);
}

// ---- Life of the definitions ------------------------------------------------------------

TEST_F(MdlBuildTest, DefinitionsOutliveTheirLastInstanceByTheDelayWhenCachesAreKept) {
  const std::u16string name = Put(ContentModelTriangle());
  ModelSetKeepCaches(1);
  HandleClose(Create(name));
  EXPECT_EQ(ModelInstanceCount(), 0u);
  // No time has passed since the close, so this flush must leave both definitions in place.
  ModelDefFlushExpired();
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  AdvanceMs(1000);
  ModelDefFlushExpired();
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_ANIMATION, name.c_str()));
  // At exactly 1000 ms the definitions still exist, and at 1001 ms they are gone: the delay must
  // be exceeded, not just reached.
  AdvanceMs(1);
  ModelDefFlushExpired();
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, name.c_str()));
}

TEST_F(MdlBuildTest, TheLastInstanceReleasesEveryDefinitionWhenCachesAreNotKept) {
  const std::u16string a = Put(ContentModelTriangle(), 0x301), b = Put(ContentModelCube(), 0x302);
  HModel keep = Create(a);
  // Closing this instance does not free its definitions while the other one lives. They go
  // together with those of the first model once the instance count reaches zero.
  HandleClose(Create(b));
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, b.c_str()));  // another instance lives
  HandleClose(keep);
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, a.c_str()));
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, b.c_str()));
}

TEST_F(MdlBuildTest, ATakenDefinitionLeavesTheReleaseList) {
  const std::u16string name = Put(ContentModelTriangle());
  ModelSetKeepCaches(1);
  HandleClose(Create(name));
  AdvanceMs(500);
  HModel again = Create(name);  // takes both back before they expire
  // The clock is now at 2500 ms, far past the delay counted from the first close. A definition
  // still on the release list would be dropped here while an instance uses it.
  AdvanceMs(2000);
  ModelDefFlushExpired();
  EXPECT_TRUE(ModelIsLoaded(again));
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  HandleClose(again);
}

TEST_F(MdlBuildTest, TheDriverEntrySetsKeepCaches) {
  ASSERT_NE(ExeDriverGetServices()->modelSetKeepCaches, nullptr);
  ExeDriverGetServices()->modelSetKeepCaches(1);
  const std::u16string name = Put(ContentModelTriangle());
  HandleClose(Create(name));
  // The instance is closed and no other exists, so the definition could survive only because the
  // call through the service table took effect.
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
}

// ---- Collision --------------------------------------------------------------------------

TEST_F(MdlBuildTest, CollisionIsRebuiltFromTheDeliveredFormOrLogged) {
  // Only the delivered stream is stored. The later check for a collision stream therefore shows
  // that the load produced it and put it in the archive.
  mem.Add(kBuildId, MDL_STREAM_DELIVERED, ContentModelDelivered(ContentModelTriangle()).Bytes());
  uint32_t error = 0;
  HFile file = ModelLoadCollision(BuildIdName(kBuildId).c_str(), &error);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(mem.Has(kBuildId, MDL_STREAM_COLLISION));
  HandleClose(file);
  // Created after the successful load, so the single expected line belongs to the failed one. The
  // message must carry the same error code that the call returns through its argument.
  LogLines log;
  EXPECT_EQ(ModelLoadCollision(BuildIdName(0x777).c_str(), &error), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0],
            "Model: collision data for model file '0x000777' could not be opened (" + std::to_string(error) + ")");
}

// ---- The two halves ---------------------------------------------------------------------

TEST_F(MdlBuildTest, AGeometryTheSkeletonOrTheRendererCannotServeGetsThePlaceholder) {
  struct Case {
    const char* what;
    void (*damage)(ContentModel*);
    const char* problem = "does not match its skeleton";
  } cases[] = {
      {"visibility names a missing link point", [](ContentModel* m) { m->visibilityObjects = {{{3, 0}}}; }},
      {"more light bones than lights", [](ContentModel* m) { m->bones[0].flags |= 0x4000000; }},
      {"generated coordinates keyed to a missing texture transform",
       [](ContentModel* m) {
         ContentModelStage& stage = m->stageMaterials[0].stages[0];
         stage.flags = 0x0040;
         stage.coord = -1;
         stage.transformKey = 5;
       }},
      {"a geoset group of five bones",
       [](ContentModel* m) {
         m->geosets[0].groupValues = {5};
         m->geosets[0].boneIndices = {0, 0, 0, 0, 0};
       },
       "has parts the renderer cannot build"},
      {"a cloth group beyond its bone list",
       [](ContentModel* m) {
         ContentModelCloth c;
         c.texturePairs = 1;
         // The group asks for two bones but the list below holds one, so reading the group would
         // run past the end of the list.
         c.groupSizes = {2};
         c.boneList = {0};
         m->cloth.push_back(c);
       },
       "has parts the renderer cannot build"},
      {"a cloud shape no link point reaches",
       [](ContentModel* m) {
         ContentModelEmitter e;
         e.shapes.push_back({});
         m->emitters.push_back(e);
       }},
      {"a streak segment no link point reaches",
       [](ContentModel* m) {
         ContentModelStreak s;
         s.segments.push_back({});
         m->streaks.push_back(s);
       }},
  };
  uint32_t id = 0x400;
  for (const Case& c : cases) {
    ContentModel model = ContentModelTriangle();
    c.damage(&model);
    // Raising the id first gives each case its own file, 0x401 to 0x407, so no case can pick up
    // definitions made for another.
    const std::u16string name = Put(model, ++id);
    LogLines log;
    HModel h = Create(name);
    EXPECT_FALSE(ModelIsLoaded(h)) << c.what;
    char shown[16];
    // The width of 8 includes the 0x prefix, so 0x401 prints as 0x000401, the form of the name in
    // the log.
    std::snprintf(shown, sizeof shown, "%#08x", id);
    // Compares the whole log, so a second message would fail the case as surely as a wrong one.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Model: '" + std::string(shown) + "' " + c.problem})
        << c.what;
    HandleClose(h);
  }
}

}  // namespace
