// Material sets: sharing and ageing of sets, the shader mode, the skip count
// of the material wait and the build flags, the key table and the constant
// ranges, display modes, slot textures, the module's defaults and its shutdown.
// The builders are replaced by recording ones, so each set shows what it asked for.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "support/TestAssert.h"
#include "support/fixtures/ModelFixture.h"

namespace {

constexpr uint32_t kSetModelId = 0x5C0;

// What the recording builders were asked, one line per call.
std::vector<std::string> g_setBuilds;
// The archive id of a texture that never arrives: a material waiting for it is never ready.
HGrTexture g_setPending = nullptr;
// Returned by the binary builder for binary material 0 when set.
const uint8_t* g_setEntry = nullptr;

// Arguments left out print as zero, and the # form prints a zero flag word as plain 0. For example
// ("stage", 1, 0, 2, 0x802) gives "stage 1 0 key 2 flags 0x802". Expected lines are made by this
// same function, so the tests compare values and do not depend on the wording.
std::string BuildLine(const char* what, uint32_t a, uint32_t b = 0, int32_t key = 0, uint32_t flags = 0) {
  // The longest line fits: "translucent" with two ten-digit numbers, an eleven-character key and a
  // ten-character flag word takes 66 characters.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %u %u key %d flags %#x", what, a, b, key, flags);
  return buf;
}

// Materials that wait for their textures while the build flags ask for it.
HGrMaterial BuiltMaterial(uint32_t buildFlags) {
  // The texture is read from the global at the time of the call, so every material built during
  // one test waits on the same pending texture. Only the wait bit of the build flags is passed on;
  // the other bits show up in the log alone.
  const uint32_t op = 0;
  return GrMaterialCreate(1, &g_setPending, &op, nullptr, nullptr, nullptr, buildFlags & MODEL_BUILD_WAIT_FOR_TEXTURES,
                          0);
}

// The entries are matched to the members of MdlTexBuilders by position, so their order must follow
// that struct. The lambdas capture nothing and reach the test through the globals above.
const MdlTexBuilders kSetRecordingBuilders = {
    [](ModelGeometryDef*, const ModelStageMaterial*, uint32_t first, int32_t key, const HGrTexture*, uint32_t,
       uint32_t flags, uint32_t*) {
      g_setBuilds.push_back(BuildLine("stage", first, 0, key, flags));
      return BuiltMaterial(flags);
    },
    [](ModelGeometryDef*, const ModelStageMaterial*, uint32_t first, const HGrTexture*, uint32_t flags) {
      // This builder is not handed a key, so the line carries a fixed 2, the key under which
      // overlay sets are asked for. The translucent builder does the same with 1.
      g_setBuilds.push_back(BuildLine("overlay", first, 0, 2, flags));
      return BuiltMaterial(flags);
    },
    [](ModelGeometryDef*, const ModelStageMaterial*, uint32_t first) {
      // The mip builders receive no build flags. Their lines end in key 0 flags 0 whatever the
      // state was, and their materials do not wait for the pending texture.
      g_setBuilds.push_back(BuildLine("mip stage", first));
      return BuiltMaterial(0);
    },
    [](ModelGeometryDef*, const ModelStageMaterial*, uint32_t first, const HGrTexture*, uint32_t, uint32_t flags,
       uint32_t*) {
      g_setBuilds.push_back(BuildLine("translucent", first, 0, 1, flags));
      return BuiltMaterial(flags);
    },
    [](ModelGeometryDef* def, const ModelBinaryMaterial* b, uint32_t ref, const HGrTexture*, uint32_t value,
       uint32_t flags, int32_t key, const ModelEffectTable*, const uint8_t** entry) {
      g_setBuilds.push_back(BuildLine("binary", ref, value, key, flags));
      *entry = b == &def->binaryMaterials[0] ? g_setEntry : nullptr;
      return BuiltMaterial(flags);
    },
    [](ModelGeometryDef*, const ModelBinaryMaterial*, uint32_t ref, uint32_t value) {
      g_setBuilds.push_back(BuildLine("mip binary", ref, value));
      return BuiltMaterial(0);
    },
    [](ModelGeometryDef*) { g_setBuilds.push_back("mip textures"); },
};

// A model of `geosets` triangles.
ContentModel SetTestTriangles(uint32_t geosets) {
  // Each geoset becomes one part of the drawn model, so the count given here also sets the part
  // count that the display test colours by.
  ContentModel m = ContentModelTriangle();
  m.geosets.resize(geosets, m.geosets[0]);
  return m;
}

// Two stage materials of one and two stages, two binary materials: the first
// with two texture references, one value and constants 0 and 1, the second
// with one reference, two values and constant 2.
ContentModel SetTestMixedMaterials() {
  ContentModel m = ContentModelTriangle();
  ContentModelStageMaterial twoStages;
  twoStages.stages = {{}, {}};
  m.stageMaterials.push_back(twoStages);
  ContentModelBinaryMaterial first, second;
  // The counts differ so that the running starts differ too: the second material begins at texture
  // reference 2 but at value 1. A builder given one start in place of the other would show it in
  // its line.
  first.textureRefs = {{}, {}};
  first.values = {{0, 0}};
  first.constants = {{4, 0, "c0"}, {4, 0, "c1"}};
  second.textureRefs = {{}};
  second.values = {{0, 0}, {0, 0}};
  second.constants = {{4, 0, "c2"}};
  m.binaryMaterials = {first, second};
  m.materialNames = {u"first.amat", u"second.amat"};
  return m;
}

// Each test starts with an empty log, no effect entry and a texture that stays pending. The real
// builders are kept aside and put back at the end, because the table is global and outlives the
// test.
class MdlTexSetTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    saved_ = g_mdlTexBuilders;
    g_mdlTexBuilders = kSetRecordingBuilders;
    g_setBuilds.clear();
    g_setEntry = nullptr;
    // No test here supplies a file under this id; the models put in place use ids from 0x5C0 to
    // 0x5DF. A new model id must stay clear of 0x5EF, or the materials could become ready and the
    // wait tests would lose their meaning.
    g_setPending = GrTextureLoad(ModelFileName(0x5EF).c_str(), 0);
    // Keeps a definition alive after its last instance closes. Without it the tests could not read
    // a definition's set list once the handles are gone.
    ModelSetKeepCaches(1);
  }
  void TearDown() override {
    // The texture was loaded after the base fixture was set up, so it is released before that
    // fixture is taken down. The recording builders stay installed until the base teardown is
    // over.
    HandleReleaseIfSet(&g_setPending);
    ModelFixture::TearDown();
    g_mdlTexBuilders = saved_;
  }

  HModel Create(const std::u16string& name, uint32_t flags = 0, const HGrTexture* slots = nullptr) {
    return ModelCreateFromFile(name.c_str(), nullptr, flags, slots);
  }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  // Walks the definition's own list, on which parked sets stay until a flush destroys them, so the
  // count falls only when a set is really gone and not when its last user lets go.
  static uint32_t SetsOf(const ModelGeometryDef* def) {
    uint32_t n = 0;
    for (void* s = ListRawFirst(&def->materialSets); s; s = ListRawNext(&def->materialSets, s)) ++n;
    return n;
  }
  // The set of `key` for a definition, taken and released at once (so it is parked).
  static ModelMaterialSet* Probe(ModelGeometryDef* def, int32_t key, uint32_t state = 0) {
    // The set is asked for with empty slot textures. Since it is released before returning, the
    // caller holds no reference: the pointer may be read only until the next flush or shader mode
    // change, either of which can destroy a parked set.
    const HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
    ModelMaterialSet* set = nullptr;
    ModelGetMaterialSet(def, key, slots, 0, &set, &state);
    ModelMaterialSetRelease(def, set);
    return set;
  }
  // The set keeps one shared list of constant indices, and begin and end mark the part that
  // belongs to material k. Stage materials are numbered first, so with two of them the binary
  // materials are k = 2 and 3.
  static std::vector<uint32_t> Range(const ModelMaterialSet* set, uint32_t k) {
    return std::vector<uint32_t>(set->constants.Data() + set->constantBegin[k],
                                 set->constants.Data() + set->constantEnd[k]);
  }

 private:
  MdlTexBuilders saved_{};
};

// ---- Sharing and ageing -------------------------------------------------------------------------

TEST_F(MdlTexSetTest, InstancesShareASetThatOutlivesThemForTenSeconds) {
  const std::u16string name = PutModel(ContentModelTriangle(), kSetModelId);
  HModel a = Create(name);
  // One triangle model has a single stage material, and creating an instance asks for two sets,
  // the opaque one under key 0 and the translucent one under key 1. That makes two lines, both
  // with the wait flag 2.
  EXPECT_EQ(g_setBuilds,
            (std::vector<std::string>{BuildLine("stage", 0, 0, 0, 2), BuildLine("translucent", 0, 0, 1, 2)}));
  HModel b = Create(name);
  ModelMaterialSet* opaque = Inst(a)->opaqueSet;
  ModelGeometryDef* def = Inst(a)->geometry;
  EXPECT_EQ(Inst(b)->opaqueSet, opaque);
  EXPECT_EQ(opaque->refCount, 2u);
  EXPECT_EQ(Inst(b)->translucentSet, Inst(a)->translucentSet);
  EXPECT_EQ(g_setBuilds.size(), 2u);  // the second instance built nothing
  HandleClose(a);
  EXPECT_EQ(opaque->refCount, 1u);
  HandleClose(b);
  EXPECT_EQ(opaque->refCount, 0u);
  ASSERT_EQ(SetsOf(def), 2u);

  // Within ten seconds a new instance takes the parked sets.
  EXPECT_EQ(MdlTexFlushReleasedSets(999999), 0u);
  // Taking a parked set again ends its ageing. It was 999999 units old here, and after c closes it
  // starts again from zero, as the sums below show.
  HModel c = Create(name);
  EXPECT_EQ(Inst(c)->opaqueSet, opaque);
  EXPECT_EQ(opaque->refCount, 1u);
  EXPECT_EQ(g_setBuilds.size(), 2u);
  HandleClose(c);

  // A younger parked set stays when an older one goes.
  HModel other = Create(PutModel(SetTestTriangles(2), kSetModelId + 1));
  ModelGeometryDef* otherDef = Inst(other)->geometry;
  // The sets of the first model are now 500000 units old. The second model is closed at this
  // point, so after 499999 more the ages are 999999 and 499999, and one further unit brings only
  // the first pair to the limit of 1000000. The last 500000 then does the same for the second
  // pair.
  EXPECT_EQ(MdlTexFlushReleasedSets(500000), 0u);
  HandleClose(other);
  EXPECT_EQ(MdlTexFlushReleasedSets(499999), 0u);
  EXPECT_EQ(MdlTexFlushReleasedSets(1), 2u);
  EXPECT_EQ(SetsOf(def), 0u);
  EXPECT_EQ(SetsOf(otherDef), 2u);
  EXPECT_EQ(MdlTexFlushReleasedSets(500000), 2u);
  EXPECT_EQ(SetsOf(otherDef), 0u);
}

TEST_F(MdlTexSetTest, AClockThatTurnsNegativeDestroysEveryParkedSetAndRestartsAtZero) {
  const std::u16string name = PutModel(ContentModelTriangle(), kSetModelId);
  // The clock is shared by the whole module and may already have moved in earlier tests. Advancing
  // it by the difference puts it exactly 10 units below the largest value, whatever it was before.
  MdlTexFlushReleasedSets(INT32_MAX - 10 - MdlTexSetClock());
  ASSERT_EQ(MdlTexSetClock(), INT32_MAX - 10);
  HModel a = Create(name);
  ModelGeometryDef* def = Inst(a)->geometry;
  HandleClose(a);
  ASSERT_EQ(SetsOf(def), 2u);
  // The clock is now at INT32_MAX - 5, still positive, so the ordinary age rule applies and sets 5
  // units old stay.
  EXPECT_EQ(MdlTexFlushReleasedSets(5), 0u);
  // 20 units later the sum is negative: every parked set goes, however young.
  EXPECT_EQ(MdlTexFlushReleasedSets(20), 2u);
  EXPECT_EQ(MdlTexSetClock(), 0);
  EXPECT_EQ(SetsOf(def), 0u);
}

TEST_F(MdlTexSetTest, AShaderModeChangeDestroysOnlyParkedSets) {
  HModel kept = Create(PutModel(ContentModelTriangle(), kSetModelId));
  HModel parked = Create(PutModel(SetTestTriangles(2), kSetModelId + 1));
  ModelGeometryDef* parkedDef = Inst(parked)->geometry;
  ModelMaterialSet* inUse = Inst(kept)->opaqueSet;
  // The material handle is remembered as well as the set, because a set that kept its address but
  // had its materials rebuilt would otherwise pass unnoticed.
  HGrMaterial material = inUse->materials[0];
  HandleClose(parked);
  ASSERT_EQ(SetsOf(parkedDef), 2u);
  MdlTexSetShaderMode(MdlTexGetShaderMode());  // the same value
  EXPECT_EQ(SetsOf(parkedDef), 2u);
  MdlTexSetShaderMode(1);
  EXPECT_EQ(MdlTexGetShaderMode(), 1u);
  EXPECT_EQ(SetsOf(parkedDef), 0u);
  EXPECT_EQ(Inst(kept)->opaqueSet, inUse);
  EXPECT_EQ(inUse->materials[0], material);
  // The mode is module state and outlives the test, so it is put back to 0 for those that follow.
  MdlTexSetShaderMode(0);
  HandleClose(kept);
}

// ---- Build flags and the material wait ----------------------------------------------------------

TEST_F(MdlTexSetTest, BuildFlagsFollowTheStateAndTheSkipCount) {
  // State 0x20 or a raised skip count takes away the wait flag 2. The other state bits each add
  // one flag: 0x40 gives 0x1000, 0x80 gives 0x100 and 0x100 gives 0x800. So 0x1E0 gives 0x1000 +
  // 0x100 + 0x800 = 0x1900 without the 2, and 0x1C0 gives the same when the count is raised.
  struct Case {
    uint32_t state;
    int skip;
    uint32_t flags;
  } cases[] = {
      {0, 0, 0x2},      {0x20, 0, 0},      {0, 1, 0},          {0x40, 0, 0x1002},
      {0x80, 0, 0x102}, {0x100, 0, 0x802}, {0x1E0, 0, 0x1900}, {0x1C0, 1, 0x1900},
  };
  for (const Case& c : cases) {
    // Each push of 1 is paired with a push of 0 in the same round. An unpaired one would leave the
    // count raised and strip the wait flag from the cases after it.
    if (c.skip) ModelPushSkipMaterialWait(1);
    EXPECT_EQ(ModelMaterialBuildFlags(c.state), c.flags) << std::hex << c.state << " " << c.skip;
    if (c.skip) ModelPushSkipMaterialWait(0);
  }
  // The flags reach the builders and tell sets apart.
  const std::u16string name = PutModel(ContentModelTriangle(), kSetModelId);
  // Creation flags 0x180 are state bits 0x80 and 0x100, which add 0x100 and 0x800 to the wait flag
  // 2, giving 0x902. The plain instance has just 2, so the two cannot share a set.
  HModel plain = Create(name), flagged = Create(name, 0x180);
  EXPECT_EQ(Inst(flagged)->opaqueSet->buildFlags, 0x902u);
  EXPECT_NE(Inst(flagged)->opaqueSet, Inst(plain)->opaqueSet);
  EXPECT_EQ(g_setBuilds.back(), BuildLine("translucent", 0, 0, 1, 0x902));
  HandleClose(flagged);
  HandleClose(plain);
}

TEST_F(MdlTexSetTest, WhileTheWaitIsSkippedMaterialsAreReadyAndSetsDoNotWait) {
  const std::u16string name = PutModel(ContentModelTriangle(), kSetModelId);
  HModel waiting = Create(name);
  EXPECT_EQ(ModelMaterialsReady(Inst(waiting)), 0);  // its texture never arrives
  // The switch is a count and not a boolean: two raises and one drop leave it at 1, and the wait
  // is still skipped.
  ModelPushSkipMaterialWait(1);
  ModelPushSkipMaterialWait(1);
  ModelPushSkipMaterialWait(0);
  EXPECT_EQ(ModelSkipMaterialWaitCount, 1);
  EXPECT_EQ(ModelMaterialsReady(Inst(waiting)), 1);
  HModel skipped = Create(name);
  EXPECT_NE(Inst(skipped)->opaqueSet, Inst(waiting)->opaqueSet);
  EXPECT_EQ(Inst(skipped)->opaqueSet->buildFlags & MODEL_BUILD_WAIT_FOR_TEXTURES, 0u);
  ModelPushSkipMaterialWait(0);
  // With the count back at 0 readiness again depends on how the materials were built. The first
  // instance waits on the pending texture as before, while the second holds materials made without
  // the wait flag and stays ready.
  EXPECT_EQ(ModelMaterialsReady(Inst(waiting)), 0);
  EXPECT_EQ(ModelMaterialsReady(Inst(skipped)), 1);
  HandleClose(skipped);
  HandleClose(waiting);
}

// ---- Keys and constant ranges ------------------------------------------------------------------

TEST_F(MdlTexSetTest, EachKeyGoesToItsBuildersInMaterialOrder) {
  HModel h = Create(PutModel(SetTestMixedMaterials(), kSetModelId));
  ModelGeometryDef* def = Inst(h)->geometry;
  ASSERT_EQ(def->stageMaterialCount, 2u);
  ASSERT_EQ(def->binaryMaterialCount, 2u);
  // The ids 9, 7 and 5 are packed from the low byte upward: 9 + (7 << 8) + (5 << 16) = 0x050709.
  const int32_t effect = 0x00050709;
  // A state of its own (build flags 0x802), so no set of the instance answers.
  const uint32_t state = MODEL_STATE_MATERIAL_FLAG;
  // The number after the builder's name is where the material starts, not its own index. The first
  // stage material has one stage, so the second starts at stage 1; the first binary material has
  // two texture references and one value, so the second starts at reference 2 and value 1. Key -2
  // calls no builder at all.
  struct Case {
    int32_t key;
    std::vector<std::string> builds;
  } cases[] = {
      {-1,
       {"mip textures", BuildLine("mip stage", 0), BuildLine("mip stage", 1), BuildLine("mip binary", 0, 0),
        BuildLine("mip binary", 2, 1)}},
      {-2, {}},
      {1,
       {BuildLine("translucent", 0, 0, 1, 0x802), BuildLine("translucent", 1, 0, 1, 0x802),
        BuildLine("binary", 0, 0, 1, 0x802), BuildLine("binary", 2, 1, 1, 0x802)}},
      {2,
       {BuildLine("overlay", 0, 0, 2, 0x802), BuildLine("overlay", 1, 0, 2, 0x802), BuildLine("binary", 0, 0, 2, 0x802),
        BuildLine("binary", 2, 1, 2, 0x802)}},
      {effect,
       {BuildLine("stage", 0, 0, effect, 0x802), BuildLine("stage", 1, 0, effect, 0x802),
        BuildLine("binary", 0, 0, effect, 0x802), BuildLine("binary", 2, 1, effect, 0x802)}},
  };
  for (const Case& c : cases) {
    // Creating the instance, and each earlier round, has already written lines. Clearing here
    // leaves just those of the key being probed.
    g_setBuilds.clear();
    const ModelMaterialSet* set = Probe(def, c.key, state);
    EXPECT_EQ(g_setBuilds, c.builds) << c.key;
    EXPECT_EQ(set->key, c.key);
    // Only the translucent set carries an instance flag; every other key tried here leaves the
    // field at zero.
    EXPECT_EQ(set->instanceFlags, c.key == 1 ? uint32_t(MODEL_STATE_RESELECT_MATERIALS) : 0u) << c.key;
  }
  // The part-count key gives every material the flat default.
  const ModelMaterialSet* flat = Probe(def, -2);
  for (uint32_t k = 0; k < flat->count; ++k)
    EXPECT_EQ(GrMaterialFromHandle(flat->materials[k]), GrMaterialFromHandle(MdlTexDefaultMaterial(MDL_MAT_FLAT)));
  // An instance's effect ids, largest first, are its key.
  const uint8_t ids[4] = {9, 7, 5, 0};
  std::memcpy(Inst(h)->effectIds, ids, 4);
  EXPECT_EQ(ModelApplyDisplayMode(Inst(h), 0), 1);
  EXPECT_EQ(Inst(h)->opaqueSet->key, effect);
  HandleClose(h);
}

TEST_F(MdlTexSetTest, ConstantRangesListWhatEachKeyAnimates) {
  HModel h = Create(PutModel(SetTestMixedMaterials(), kSetModelId));
  ModelGeometryDef* def = Inst(h)->geometry;
  ASSERT_EQ(def->constantCount, 3u);
  using V = std::vector<uint32_t>;
  // Stage materials never list any; each binary material its own, or an effect's.
  struct Case {
    int32_t key;
    V first, second;
  } plain[] = {{-1, {0, 1}, {2}}, {-2, {}, {}}, {2, {}, {}}, {1, {}, {}}, {0x0305, {0, 1}, {2}}};
  // No effect entry is set yet, so the binary materials fall back on their own constants for the
  // mip key and for an effect key. The flat, overlay and translucent keys list nothing.
  for (const Case& c : plain) {
    const ModelMaterialSet* set = Probe(def, c.key);
    EXPECT_EQ(Range(set, 0), V{}) << c.key;
    EXPECT_EQ(Range(set, 1), V{}) << c.key;
    EXPECT_EQ(Range(set, 2), c.first) << c.key;
    EXPECT_EQ(Range(set, 3), c.second) << c.key;
  }
  // An effect entry for the first binary material: constants of kind 4 at
  // value indices 1 and 5 (beyond the model's constants), one of kind 3.
  uint32_t entry[14] = {};
  // Words 6 and 7 hold byte offsets counted from the word itself. Word 6 lies at byte 24, and 24 +
  // 8 = 32 is word 8; word 7 lies at byte 28, and 28 + 16 = 44 is word 11. Of the three constants,
  // the first (kind 4, index 1) is kept, the second is dropped for its kind 3, and the third for
  // index 5, as the model has only 3 constants.
  entry[4] = 3;        // N
  entry[6] = 32 - 24;  // kinds at word 8
  entry[7] = 44 - 28;  // value indices at word 11
  entry[8] = 4, entry[9] = 3, entry[10] = 4;
  entry[11] = 1, entry[12] = 0, entry[13] = 5;
  g_setEntry = reinterpret_cast<const uint8_t*>(entry);
  // Key 1 listed nothing without an entry and now lists constant 1. Under the effect key the first
  // material follows the entry, while the second, which got none, still lists its own constant 2.
  // The overlay key stays empty even with an entry.
  for (const Case& c : {Case{1, {1}, {}}, Case{0x0306, {1}, {2}}, Case{2, {}, {}}}) {
    const ModelMaterialSet* set = Probe(def, c.key, MODEL_STATE_MATERIAL_FLAG);  // built anew
    EXPECT_EQ(set->effectEntries[2], g_setEntry) << c.key;
    EXPECT_EQ(Range(set, 2), c.first) << c.key;
    EXPECT_EQ(Range(set, 3), c.second) << c.key;
  }
  // The instance is closed first so that its own sets are parked as well; the flush then clears
  // them together with the probed ones.
  HandleClose(h);
  MdlTexFlushAllSets();  // the parked sets point at the entry on this stack
}

// ---- Display modes -------------------------------------------------------------------------------

TEST_F(MdlTexSetTest, PartCountDisplayColoursThePartsByTheirNumber) {
  struct Case {
    uint32_t parts;
    uint32_t colour;
    bool cloth;  // the last part a cloth
  } cases[] = {{3, 0xFF66FF66, true}, {8, 0xFF99FF00, false}, {12, 0xFFFF9900, false}, {15, 0xFFFF0000, false}};
  for (const Case& c : cases) {
    std::u16string name;
    if (c.cloth) {
      ContentModel model = SetTestTriangles(c.parts - 1);
      model.packedCloth.push_back(ContentModelCape(2, 2));
      // A single group makes the cloth one part, so two triangles and the cloth give the three
      // parts of the first case.
      model.packedCloth[0].groupSizes = {1};
      mem.Add(kSetModelId + 0x10, MDL_STREAM_DELIVERED, ContentModelDelivered(model).Bytes());
      name = ModelFileName(kSetModelId + 0x10);
    } else {
      // The part count is added to the id, giving each case a file of its own. Definitions stay
      // cached between rounds, so a reused id could bring back the model of an earlier case.
      name = PutModel(SetTestTriangles(c.parts), kSetModelId + 0x10 + c.parts);
    }
    HModel h = Create(name);
    ModelInstance* m = Inst(h);
    CIGrModel* model = GrModelFromHandle(m->mainModel);
    EXPECT_EQ(m->state & MODEL_STATE_EFFECT_COLOUR, 0u);
    ASSERT_EQ(m->geometry->clothCount, c.cloth ? 1u : 0u);
    ASSERT_EQ(model->partCount, c.parts);
    ModelInstanceSetDisplayMode(m, 2);
    EXPECT_EQ(m->displayMode, 2u);
    EXPECT_EQ(m->opaqueSet->key, MODEL_KEY_PART_COUNT);
    EXPECT_EQ(m->state & MODEL_STATE_EFFECT_COLOUR, uint32_t(MODEL_STATE_EFFECT_COLOUR));
    // The loop runs over the cloth part too: all parts take the one colour chosen by their total
    // number, and the flat material.
    for (uint32_t p = 0; p < c.parts; ++p) {
      EXPECT_EQ(model->parts[p].color, c.colour) << c.parts << " part " << p;
      EXPECT_EQ(model->parts[p].material, GrMaterialFromHandle(MdlTexDefaultMaterial(MDL_MAT_FLAT)));
    }
    HandleClose(h);
  }
}

TEST_F(MdlTexSetTest, LeavingThePartCountDisplayGivesThePartsBackTheirOwnColours) {
  HModel h = Create(PutModel(ContentModelTriangle(), kSetModelId));
  ModelInstance* m = Inst(h);
  CIGrModel* model = GrModelFromHandle(m->mainModel);
  ModelMaterialSet* normal = m->opaqueSet;
  ModelInstanceSetDisplayMode(m, 2);
  // Clears the flag so that finding it set after the return to mode 0 proves that this change
  // raised it.
  m->state &= ~MODEL_STATE_RESELECT_MATERIALS;
  ModelInstanceSetDisplayMode(m, 0);
  EXPECT_EQ(m->displayMode, 0u);
  // The normal set was parked while the part-count display was on, and is taken back as the same
  // object.
  EXPECT_EQ(m->opaqueSet, normal);
  EXPECT_EQ(m->state & MODEL_STATE_EFFECT_COLOUR, 0u);
  EXPECT_EQ(m->state & MODEL_STATE_RESELECT_MATERIALS, uint32_t(MODEL_STATE_RESELECT_MATERIALS));
  EXPECT_EQ(model->parts[0].material, GrMaterialFromHandle(normal->materials[0]));

  // The mip display has a set of its own; an unknown mode changes nothing.
  ModelInstanceSetDisplayMode(m, 1);
  EXPECT_EQ(m->opaqueSet->key, MODEL_KEY_MIP_DISPLAY);
  ModelMaterialSet* mip = m->opaqueSet;
  // The whole state word is kept, so the refused mode is shown to leave every state bit alone, as
  // well as the mode, the set and the part's material.
  const uint32_t state = m->state;
  EXPECT_EQ(ModelApplyDisplayMode(m, 3), 0);
  EXPECT_EQ(m->displayMode, 1u);
  EXPECT_EQ(m->opaqueSet, mip);
  EXPECT_EQ(m->state, state);
  EXPECT_EQ(model->parts[0].material, GrMaterialFromHandle(mip->materials[0]));
  HandleClose(h);
}

// ---- Slot textures ----------------------------------------------------------------------------

TEST_F(MdlTexSetTest, ASlotTextureTakesNewSetsAndClosesTheOldTexture) {
  HGrTexture first = GrBuildSolidTexture(0xFF102030), second = GrBuildSolidTexture(0xFF405060);
  const HGrTexture slots[MODEL_SLOT_TEXTURES] = {nullptr, nullptr, first};
  HModel h = Create(PutModel(ContentModelTriangle(), kSetModelId), 0, slots);
  ModelInstance* m = Inst(h);
  ModelMaterialSet* oldOpaque = m->opaqueSet;
  ModelMaterialSet* oldTranslucent = m->translucentSet;
  // The object behind the handle is kept, because the instance closes its own handle to it while
  // the test's handle stays open until the end. For the same reason the checks compare objects
  // rather than handles.
  CHandleObject* firstObject = first->object;
  const int before = firstObject->RefCount();
  // From here the log counts only what the texture changes build: one opaque and one translucent
  // set for the new texture, then nothing more when the first texture returns.
  g_setBuilds.clear();
  m->state &= ~MODEL_STATE_RESELECT_MATERIALS;
  ModelInstanceSetSlotTexture(m, 2, second);
  EXPECT_EQ(oldOpaque->refCount, 0u);
  EXPECT_EQ(oldTranslucent->refCount, 0u);
  EXPECT_EQ(firstObject->RefCount(), before - 1);  // the instance's handle is closed
  EXPECT_EQ(m->slotTextures[2]->object, second->object);
  EXPECT_NE(m->opaqueSet, oldOpaque);
  EXPECT_EQ(m->opaqueSet->slotTextures[2]->object, second->object);
  EXPECT_EQ(m->translucentSet->key, MODEL_KEY_TRANSLUCENT);
  // The translucent set's flag stays out of the instance's state.
  EXPECT_EQ(m->state & MODEL_STATE_RESELECT_MATERIALS, 0u);
  EXPECT_EQ(g_setBuilds.size(), 2u);
  EXPECT_EQ(GrModelFromHandle(m->mainModel)->parts[0].material, GrMaterialFromHandle(m->opaqueSet->materials[0]));
  // Back to the first texture: the parked sets are taken again, not rebuilt.
  ModelInstanceSetSlotTexture(m, 2, first);
  EXPECT_EQ(m->opaqueSet, oldOpaque);
  EXPECT_EQ(g_setBuilds.size(), 2u);
  EXPECT_XQ_ASSERT(ModelInstanceSetSlotTexture(m, 6, nullptr), "slot");
  HandleClose(h);
  HandleClose(first);
  HandleClose(second);
}

// ---- Defaults and the shutdown -------------------------------------------------------------------

TEST_F(MdlTexSetTest, DefaultsAreMadeOnceWithTheirColoursAndMaterials) {
  // Earlier tests may have left the defaults in place. Dropping them first makes sure that the
  // ones examined were made by the creation on the next line.
  MdlTexReleaseDefaults();
  HModel h = Create(PutModel(ContentModelTriangle(), kSetModelId));
  ASSERT_TRUE(MdlTexDefaultsExist());
  const uint32_t colours[MDL_TEX_DEFAULTS] = {0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFFFF0000, 0xFF003000,
                                              0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF};
  HGrTexture textures[MDL_TEX_DEFAULTS];
  for (uint32_t k = 0; k < MDL_TEX_DEFAULTS; ++k) textures[k] = MdlTexDefaultTexture(k);
  // The two capture lists run in step, entry for entry, so both are emptied together. The index
  // found in one is used to read the other.
  capture->pulls.clear();
  capture->pulledPixels.clear();
  GrDevicePrepareTextures(device_, MDL_TEX_DEFAULTS, textures);
  ASSERT_EQ(capture->pulledPixels.size(), size_t(MDL_TEX_DEFAULTS));
  for (uint32_t k = 0; k < MDL_TEX_DEFAULTS; ++k) {
    // A 4x4 texture is a single compressed block: 8 bytes in DXT1 and 16 in the other format, so
    // four words hold either. The order of the pulls is not assumed; each texture is found by its
    // id.
    uint32_t block[4] = {};
    const PixelFormat format = GrBuildSolidImage(colours[k], block);
    const std::string line = "texture " + std::to_string(GrTexGetId(GrTexFromHandle(textures[k]))) + " 4x4 format " +
                             std::to_string(uint32_t(format));
    size_t at = 0;
    while (at < capture->pulls.size() && capture->pulls[at] != line) ++at;
    ASSERT_LT(at, capture->pulls.size()) << line;
    const auto* b = reinterpret_cast<const uint8_t*>(block);
    EXPECT_EQ(capture->pulledPixels[at], std::vector<uint8_t>(b, b + (format == PIXEL_DXT1 ? 8 : 16)))
        << "texture " << k;
  }

  // Each material equals the one stage it is made of in sort order 0 (equal
  // materials are one object).
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // The value kNone stands for passing no stage flags array at all, which is kept apart from
  // passing an array that holds a zero.
  struct Material {
    uint32_t texture, op, stageFlags, flags;
  } materials[MDL_MAT_DEFAULTS] = {
      {MDL_TEX_RED, 0, kNone, 0x80},
      {MDL_TEX_GREEN, 0, kNone, 0x80},
      {MDL_TEX_WHITE, 0, kNone, 0x80},
      {MDL_TEX_WHITE, 0, 0x400000, 0x80},
      {MDL_TEX_WHITE, 0, 0x400062, 0x80},
      {MDL_TEX_RED_TRANSLUCENT, 7, kNone, 0x80},
      {MDL_TEX_GREEN_TRANSLUCENT, 7, kNone, 0x80},
      {MDL_TEX_BLUE_TRANSLUCENT, 7, kNone, 0x80},
      {MDL_TEX_WHITE, 7, 0x1A, 0},
  };
  for (uint32_t k = 0; k < MDL_MAT_DEFAULTS; ++k) {
    const Material& d = materials[k];
    HGrMaterial expected = GrMaterialCreate(
        1, &textures[d.texture], &d.op, d.stageFlags == kNone ? nullptr : &d.stageFlags, nullptr, nullptr, d.flags, 0);
    EXPECT_EQ(GrMaterialFromHandle(MdlTexDefaultMaterial(k)), GrMaterialFromHandle(expected)) << "material " << k;
    HandleClose(expected);
  }
  // The glow program carries its twelve names in order.
  const CIGrMaterialProgram* glow = GrMaterialProgramFromHandle(MdlTexGlowProgram());
  ASSERT_TRUE(glow->names);
  ASSERT_EQ(glow->names->names.Count(), 12u);
  const char* const names[12] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                 "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                 "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};
  for (uint32_t k = 0; k < 12; ++k) EXPECT_STREQ(glow->names->names[k], names[k]);
  EXPECT_EQ(glow->bytes.Count(), g_mdlGlowProgramWords * 4);
  // It makes a two-texture material.
  const uint32_t stages = 2, blend = 0;
  const HGrTexture two[2] = {textures[MDL_TEX_WHITE], textures[MDL_TEX_RED]};
  HGrMaterialProgram program = MdlTexGlowProgram();
  HGrMaterial glowing =
      GrMaterialCreateFromPrograms(1, &program, nullptr, &stages, two, nullptr, nullptr, nullptr, &blend, 0, 2);
  // Comparing addresses shows that the material refers to the shared glow program itself and not
  // to a copy.
  EXPECT_EQ(GrMaterialFromHandle(glowing)->state->programs[0], glow);
  HandleClose(glowing);

  // A second instance makes nothing again; a release makes them anew at the next request.
  const HGrMaterial fallback = MdlTexDefaultMaterial(MDL_MAT_FALLBACK);
  HModel again = Create(PutModel(SetTestTriangles(2), kSetModelId + 1));
  EXPECT_EQ(MdlTexDefaultMaterial(MDL_MAT_FALLBACK), fallback);
  // Two instances are still open when the defaults go, and both are closed normally afterwards.
  MdlTexReleaseDefaults();
  EXPECT_FALSE(MdlTexDefaultsExist());
  EXPECT_XQ_ASSERT(MdlTexDefaultMaterial(MDL_MAT_FLAT), "created");
  HandleClose(again);
  HModel third = Create(PutModel(SetTestTriangles(3), kSetModelId + 2));
  EXPECT_TRUE(MdlTexDefaultsExist());
  HandleClose(third);
  HandleClose(h);
}

TEST_F(MdlTexSetTest, ReleasingEveryDefinitionShutsTheModuleDown) {
  HModel h = Create(PutModel(ContentModelTriangle(), kSetModelId));
  HandleClose(h);
  // Both effect tables are filled by hand to give the shutdown something to release. The archive
  // header points into the bytes of the data object, so the two must be cleared together. The test
  // frees neither the colour array nor its texture: the module takes them over.
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ModelEffectArchiveTable.data = ModelEffectDataCreate(bytes, 4);
  ModelEffectArchiveTable.header = ModelEffectArchiveTable.data->bytes.Data();
  ModelEffectLooseTable.colourTextures = static_cast<HGrTexture*>(MEMALLOC(sizeof(HGrTexture), 0));
  ModelEffectLooseTable.colourTextures[0] = GrBuildSolidTexture(0xFF808080);
  ModelEffectLooseTable.colourCount = 1;
  // Withdraws the request to keep caches made in SetUp before every definition is released.
  ModelSetKeepCaches(0);
  ModelDefReleaseAll();
  EXPECT_FALSE(MdlTexDefaultsExist());
  EXPECT_EQ(ModelEffectArchiveTable.header, nullptr);
  EXPECT_EQ(ModelEffectArchiveTable.data, nullptr);
  EXPECT_EQ(ModelEffectLooseTable.colourTextures, nullptr);
  EXPECT_EQ(ModelEffectLooseTable.colourCount, 0u);
  // Nothing is left to flush, since the parked sets went with their definitions.
  EXPECT_EQ(MdlTexFlushAllSets(), 0u);
  // A later request makes the defaults again.
  HModel later = Create(PutModel(ContentModelTriangle(), kSetModelId));
  EXPECT_TRUE(MdlTexDefaultsExist());
  HandleClose(later);
}

}  // namespace
