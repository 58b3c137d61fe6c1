// Model effects at work: the stages a key appends to stage materials, the
// replacements of binary materials by file id and by path under the art
// folder, the named constants, the effect colour and transform that reach the
// renderer's model, and the built-in keys 1 and 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/fixtures/MdlEffectFixture.h"
#include "support/graphics/GrTexStackMark.h"

namespace {

// The ids are spaced so that they cannot meet: the loops that count up from kApplyModel reach at
// most 0x4B5, below kApplyTexture, and kApplyMaterial + 1 (0x4CA) is the id of a material that the
// table does not hold.
constexpr uint32_t kApplyModel = 0x4B0;
constexpr uint32_t kApplyTexture = 0x4C0;
constexpr uint32_t kApplyMaterial = 0x4C9;
constexpr uint32_t kApplyReplacement = 0x4D0;

std::u16string ApplyName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// Kind 0 takes a colour of the effect table by index, kind 1 a texture, and kind 2 neither. In the
// first test ApplyStage(0, 1) must come out as colourTextures[1] and ApplyStage(2, 0, ...) as the
// white default texture.
ContentEffectStage ApplyStage(uint32_t kind, uint32_t index, uint32_t flags = 0) {
  return {8, kind, index, flags, 0};  // file operation 8 blends (renderer operation 1)
}

// A triangle whose stage material has three stages over texture 0 and whose
// animation has one texture transform (T = 1).
ContentModel ApplyStageModel() {
  ContentModel m = ContentModelTriangle();
  m.textureNames = {ApplyName(kApplyTexture)};
  m.stageMaterials[0].stages = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0}, {0, 0, 0, 8, 0, 0}};
  m.texTransforms = {ContentModelTexTransform{}};
  return m;
}

// A triangle drawn by binary material 0 (named `name`, two texture
// references, one value, constants c0 and c1), besides its stage material.
ContentModel ApplyBinaryModel(const std::u16string& name, uint32_t geosets = 1) {
  ContentModel m = ContentModelTriangle();
  ContentModelBinaryMaterial b;
  b.textureRefs = {{}, {}};
  b.values = {{0, 0}};
  b.constants = {{4, 0, "c0"}, {4, 0, "c1"}};
  m.binaryMaterials = {b};
  m.materialNames = {name};
  // A geoset counts the stage materials first and the binary ones after them. With one stage
  // material, 1 means binary material 0, which is why the tests look at index 1 of a material set.
  m.geosets[0].material = 1;
  // Geosets are copied from the first one, so its material has to be set before this line;
  // otherwise the copies would not draw the binary material.
  m.geosets.resize(geosets, m.geosets[0]);
  return m;
}

// Key 5 replaces the binary material with two textures (the table's, then
// the material's second) and constants (one named, one of the model);
// key 6 keeps the effect's record and replaces nothing.
ContentEffectTable ApplyBinaryTable(bool byId, uint32_t replacementId = kApplyReplacement) {
  ContentEffectTable t;
  t.byId = byId;
  // A table names its materials and textures either by file id or by path, never both. The entry
  // below carries both forms of the replacement, so one builder serves both kinds of table.
  if (byId) {
    t.materialIds = {kApplyMaterial};
    t.textureIds = {kApplyTexture};
  } else {
    // The path is the material's place under the art folder, with the model's own folder in it:
    // C:\art\Models\Ship.mdl naming Glow.amat is looked up as Models\Glow.amat.
    t.materialPaths = {u"Models\\Glow.amat"};
    t.texturePaths = {u"tex\\glow.dds"};
  }
  ContentEffectEntry e;
  e.replacementId = replacementId;
  e.replacementPath = u"glow\\alt.amat";
  // The first number selects the source and the second the index in it: {1, 0} is texture 0 of the
  // effect table, {2, 1} is texture reference 1 of the material being replaced.
  e.textures = {{1, 0}, {2, 1}};
  // Kind 3 carries its own name and four values; kind 4 has neither and points to constant 1 of
  // the model's material, c1.
  e.constants = {{3, "applyGlow", {0.25f, 0.5f, 0.75f, 1}}, {4, "", {}, 1}};
  ContentEffect five;
  five.key = 5;
  // Flag 0x1 makes the effect use the effect colour; it shows up as MODEL_STATE_EFFECT_COLOUR in
  // the set's instance flags.
  five.flags = 0x1;
  five.entries = {e};
  ContentEffect six;
  six.key = 6;
  t.effects = {five, six};
  return t;
}

// The helpers turn handles into the objects behind them. Expected materials are built a second
// time through the renderer and compared by object, not by handle, which relies on equal
// descriptions giving one shared material.
class MdlEffectApplyTest : public MdlEffectFixture {
 protected:
  HModel Create(const std::u16string& name) { return ModelCreateFromFile(name.c_str(), nullptr, 0, nullptr); }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  static CIGrModel* Main(HModel h) { return GrModelFromHandle(Inst(h)->mainModel); }
  static const CIGrMaterial* Fallback() { return GrMaterialFromHandle(MdlTexDefaultMaterial(MDL_MAT_FALLBACK)); }
  static const CIGrMaterial* Of(const ModelMaterialSet* set, uint32_t k) { return GrMaterialFromHandle(set->materials[k]); }
};

// ---- Stage materials ----------------------------------------------------------------------------

TEST_F(MdlEffectApplyTest, EffectStagesFollowTheMaterialsOwnUpToSixteen) {
  ContentEffectTable t;
  t.textureIds = {kApplyTexture};
  t.colours = {0xFF00FF00, 0xFF0000FF};
  ContentEffect many;  // fourteen stages with the effect transform
  many.key = 5;
  many.flags = 0x2;
  // The model's material already has three stages, so 3 + 14 = 17 is one more than the limit of
  // sixteen and the last effect stage has to be dropped.
  many.stages.assign(14, ApplyStage(0, 0));
  ContentEffect kinds;  // a colour, a texture and none, with the effect colour
  kinds.key = 6;
  kinds.flags = 0x1;
  // The third stage's file flags must reach the renderer as 0x200011: 0x0010 and 0x0001 keep their
  // places, while 0x0800 becomes 0x200000.
  kinds.stages = {ApplyStage(0, 1), ApplyStage(1, 0), ApplyStage(2, 0, 0x0010 | 0x0001 | 0x0800)};
  t.effects = {many, kinds};
  LoadArchiveTable(ContentEffectTableBytes(t));
  const ModelEffectTable& table = ModelEffectArchiveTable;
  ASSERT_NE(table.header, nullptr);
  HModel h = Create(PutModel(ApplyStageModel(), kApplyModel));
  const HGrTexture white = MdlTexDefaultTexture(MDL_TEX_WHITE);

  struct Case {
    const char* what;
    uint32_t key;
    std::vector<HGrTexture> textures;  // of the effect's stages
    std::vector<uint32_t> flags;
    // The model has one texture transform of its own, so stages using the effect transform (flag
    // 0x2) carry 1, the index after it. Key 6 lacks that flag and its stages carry 0.
    int32_t transform;
    uint32_t setFlags;
  } cases[] = {
      {"fourteen stages on three: thirteen fit", 5, std::vector<HGrTexture>(13, table.colourTextures[0]),
       std::vector<uint32_t>(13, 0), 1, MODEL_STATE_EFFECT_TEX_TRANSFORM},
      {"colour, texture and none", 6, {table.colourTextures[1], table.textures[0], white}, {0, 0, 0x200011}, 0,
       MODEL_STATE_EFFECT_COLOUR},
  };
  ModelInstance* m = Inst(h);
  const ModelGeometryDef* def = m->geometry;
  // The transform index expected for key 5 holds only for a model with exactly one transform, so
  // the test stops here if that changes.
  ASSERT_EQ(m->animation->texTransformCount, 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelAddEffect(h, c.key);
    // The opaque set is fetched after the effect is added, because the key decides which set the
    // instance uses. A pointer kept from the previous round could belong to another key.
    const ModelMaterialSet* set = m->opaqueSet;
    ASSERT_EQ(set->key, int32_t(c.key));
    EXPECT_EQ(set->instanceFlags, c.setFlags);
    // The instance has to repeat the set's effect bits. The mask leaves out state bits that have
    // nothing to do with effects.
    EXPECT_EQ(m->state & (MODEL_STATE_EFFECT_COLOUR | MODEL_STATE_EFFECT_TEX_TRANSFORM), c.setFlags);
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> ops, flags;
    std::vector<int32_t> coords, transforms;
    // The expected description starts with the material's own three stages, read from the loaded
    // geometry. Operations there are already the renderer's, so they are passed on as they are.
    for (uint32_t s = 0; s < 3; ++s) {
      textures.push_back(ModelStageTexture(ModelStageArray(*def, MODEL_STAGE_TEXTURE)[s],
                                           ModelStageArray(*def, MODEL_STAGE_BLIT)[s], def->fileTextures,
                                           def->textureNames.count, m->slotTextures));
      ops.push_back(ModelStageArray(*def, MODEL_STAGE_OPERATION)[s]);
      flags.push_back(ModelStageArray(*def, MODEL_STAGE_FLAGS)[s]);
      coords.push_back(int32_t(ModelStageArray(*def, MODEL_STAGE_COORD)[s]));
      transforms.push_back(int32_t(ModelStageArray(*def, MODEL_STAGE_TRANSFORM)[s]));
    }
    // The loop runs over the expected textures, not the effect's stages, so key 5 adds thirteen
    // entries and the total is sixteen.
    for (size_t s = 0; s < c.textures.size(); ++s) {
      textures.push_back(c.textures[s]);
      ops.push_back(1);
      flags.push_back(c.flags[s]);
      coords.push_back(0);
      transforms.push_back(c.transform);
    }
    // Material flags combine the model's own with the set's build flags. Leaving out either would
    // describe a different material and the comparison would fail.
    HGrMaterial expected =
        GrMaterialCreate(uint32_t(textures.size()), textures.data(), ops.data(), flags.data(), coords.data(),
                         transforms.data(), def->stageMaterials[0].materialFlags | set->buildFlags,
                         def->stageMaterials[0].sortOrder);
    EXPECT_EQ(Of(set, 0), GrMaterialFromHandle(expected));
    HandleClose(expected);
    // The effect is taken off so that the next case's key alone decides the opaque set.
    ModelRemoveEffect(h, c.key);
  }

  // A translucent sort order takes no effect stages; a key without a record takes the fallback.
  ModelStageMaterial translucent = def->stageMaterials[0];
  // The sort order is changed on a copy, so the loaded geometry keeps its own.
  translucent.sortOrder = 11;
  ModelGeometryDef* g = m->geometry;
  uint32_t setFlags = 0;
  // The same material is built with key 5 and with key 0, no effect. If any effect stage had been
  // appended, the two would be different objects.
  HGrMaterial keyed = ModelBuildStageMaterial(g, &translucent, 0, 5, m->slotTextures, 1, 0, &setFlags);
  HGrMaterial plain = ModelBuildStageMaterial(g, &translucent, 0, 0, m->slotTextures, 1, 0, &setFlags);
  EXPECT_EQ(GrMaterialFromHandle(keyed), GrMaterialFromHandle(plain));
  // With no stage taken, the builder must not report the effect colour or transform as needed
  // either.
  EXPECT_EQ(setFlags, 0u);
  HandleClose(keyed);
  HandleClose(plain);
  // Earlier messages are discarded so that the match below can only come from adding key 7, which
  // the table does not have.
  TakeLog();
  ModelAddEffect(h, 7);
  EXPECT_TRUE(Logged("no effect found for 0x7"));
  EXPECT_EQ(Of(m->opaqueSet, 0), Fallback());
  HandleClose(h);
}

// ---- Binary materials ---------------------------------------------------------------------------

TEST_F(MdlEffectApplyTest, BinaryMaterialsByFileIdTakeTheirReplacementOrTheFallback) {
  struct Case {
    const char* what;
    uint32_t material, replacement;
    int32_t key;
    const char* message;  // null: replaced
  } cases[] = {
      {"replaced", kApplyMaterial, kApplyReplacement, 5, nullptr},
      {"a material the table lacks", kApplyMaterial + 1, kApplyReplacement, 5,
       "binary material 0x4ca lacks effect entry for for 0x5"},
      {"replacement id 0", kApplyMaterial, 0, 5, "binary material 0x4c9 lacks effect entry for for 0x5"},
      {"the translucent key without a record", kApplyMaterial, kApplyReplacement, 1, "no effect found for 0x1"},
      {"the overlay key without a record", kApplyMaterial, kApplyReplacement, 2, "no effect found for 0x2"},
  };
  // Each case writes its model under a new id, 0x4B1 to 0x4B5, so no case asks for a model file
  // that an earlier one has used.
  uint32_t id = kApplyModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is loaded again for each case because the replacement id is part of it; id 0
    // stands for an entry without a replacement.
    LoadArchiveTable(ContentEffectTableBytes(ApplyBinaryTable(true, c.replacement)));
    // The translucent set, key 1, is built with the instance.
    TakeLog();
    HModel h = Create(PutModel(ApplyBinaryModel(ModelFileName(c.material)), ++id));
    ModelAddEffect(h, uint32_t(c.key));
    ModelInstance* m = Inst(h);
    const ModelMaterialSet* set = m->opaqueSet;
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
      EXPECT_EQ(Of(set, 1), Fallback());
      // The fallback has no entry attached, so nothing else of the effect, such as its constants,
      // can be applied to it.
      EXPECT_EQ(set->effectEntries[1], nullptr);
    } else {
      const ModelGeometryDef* def = m->geometry;
      const ModelTextureRef& second = ModelTextureRefs(*def)[1];
      // The order follows the entry's texture list: the table's texture first, then the material's
      // own second reference, resolved as the model would do it.
      const HGrTexture textures[2] = {ModelEffectArchiveTable.textures[0],
                                      ModelStageTexture(second.texture, second.blit, def->fileTextures,
                                                        def->textureNames.count, m->slotTextures)};
      const uint32_t value = ModelMaterialValues(*def)[0].transform;
      // Loading a replacement by file id adds 0x4000 to the flags. The test by path below compares
      // without that bit.
      HGrMaterial expected = GrMaterialLoad(ModelFileName(kApplyReplacement).c_str(), 2, textures, 1, &value,
                                            def->binaryMaterials[0].materialFlags | set->buildFlags | 0x4000);
      EXPECT_EQ(Of(set, 1), GrMaterialFromHandle(expected));
      HandleClose(expected);
      ASSERT_NE(set->effectEntries[1], nullptr);
      // The entry's constant of the model (1) is the one the set animates.
      ASSERT_EQ(set->constantEnd[1] - set->constantBegin[1], 1u);
      // Begin and end bound this material's part of a list shared by the whole set. The model has
      // constants 0 and 1, but the entry names only 1, so the range holds that single index.
      EXPECT_EQ(set->constants[set->constantBegin[1]], 1u);
      EXPECT_EQ(set->instanceFlags & MODEL_STATE_EFFECT_COLOUR, uint32_t(MODEL_STATE_EFFECT_COLOUR));
    }
    HandleClose(h);
  }
}

TEST_F(MdlEffectApplyTest, BinaryMaterialsByPathAreKeyedByTheirPlaceUnderTheArtFolder) {
  // The default art folder "C:\art\" is the scratch folder's "art" through the drive mapping.
  OsPathSetDriveRoot(folder_.c_str());
  // Tables keyed by path go to the loose table, separate from the archive table that the tests by
  // file id use.
  LoadLooseTable(ContentEffectTableBytes(ApplyBinaryTable(false)));
  DiskFile("art/glow/alt.amat", ContentBytes(16, 0));  // a material file that exists keeps one definition
  ASSERT_NE(ModelEffectLooseTable.header, nullptr);
  struct Case {
    const char* what;
    std::string file;  // under the scratch folder
    std::u16string model, material;
    const char* message;  // null: replaced
  } cases[] = {
      {"replaced", "art/Models/Ship.mdl", u"C:\\art\\Models\\Ship.mdl", u"Glow.amat", nullptr},
      {"a path the table lacks", "art/Models/Boat.mdl", u"C:\\art\\Models\\Boat.mdl", u"Other.amat",
       "binary material 'models\\other.amat' lacks effect entry for 0x5"},
      {"a model outside the art folder", "other/Raft.mdl", u"", u"Glow.amat", "unable to create effect key for model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string written = DiskFile(c.file, ContentModelDisk(ApplyBinaryModel(c.material)).Bytes());
    // An empty model path means the model is opened by the path it was written to, which lies
    // outside the art folder.
    HModel h = Create(c.model.empty() ? written : c.model);
    // The model outside the art folder must still load; only making its effect key fails, and that
    // is what the third case checks.
    ASSERT_TRUE(ModelIsLoaded(h));
    // The log is emptied after the model is created, so only messages from adding the effect
    // count. The test by file id empties it before, since there key 1 may already report while the
    // instance is built.
    TakeLog();
    ModelAddEffect(h, 5);
    const ModelMaterialSet* set = Inst(h)->opaqueSet;
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
      EXPECT_EQ(Of(set, 1), Fallback());
    } else {
      // The replacement's path is found under the art folder.
      ASSERT_NE(set->effectEntries[1], nullptr);
      const ModelInstance* m = Inst(h);
      const ModelGeometryDef* def = m->geometry;
      const ModelTextureRef& second = ModelTextureRefs(*def)[1];
      const HGrTexture textures[2] = {ModelEffectLooseTable.textures[0],
                                      ModelStageTexture(second.texture, second.blit, def->fileTextures,
                                                        def->textureNames.count, m->slotTextures)};
      const uint32_t value = ModelMaterialValues(*def)[0].transform;
      HGrMaterial expected = MdlTexLoadMaterial(ArtRootFolder, u"glow\\alt.amat", 2, textures, 1, &value,
                                                def->binaryMaterials[0].materialFlags | set->buildFlags);
      // A null material is ruled out first, so the comparison that follows rests on one that was
      // really loaded.
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(Of(set, 1), GrMaterialFromHandle(expected));
      HandleClose(expected);
    }
    HandleClose(h);
  }
}

// ---- What reaches the renderer's model ----------------------------------------------------------

TEST_F(MdlEffectApplyTest, NamedConstantsReachEveryPartOfTheReplacedMaterial) {
  LoadArchiveTable(ContentEffectTableBytes(ApplyBinaryTable(true)));
  // Two geosets give two parts drawn with the same replaced material, so a constant sent to the
  // first part only would be noticed.
  HModel h = Create(PutModel(ApplyBinaryModel(ModelFileName(kApplyMaterial), 2), kApplyModel));
  ModelAddEffect(h, 5);
  const uint32_t id = GrMatConstGetId("applyGlow");
  for (uint32_t part = 0; part < 2; ++part) {
    SCOPED_TRACE(part);
    const GrModelPart& p = Main(h)->parts[part];
    ASSERT_EQ(p.constantList.Count(), 1u);  // the constant of the model is the set's to animate
    EXPECT_EQ(p.constantList[0].id, id);
    // The four values are exact in binary floating point, so they can be compared without a
    // tolerance.
    EXPECT_EQ(std::vector<float>(p.constantList[0].value, p.constantList[0].value + 4),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  }
  HandleClose(h);
}

TEST_F(MdlEffectApplyTest, TheEffectColourGoesToGeosetAndClothParts) {
  ContentEffectTable t = ApplyBinaryTable(true);
  // This model is drawn by a stage material, which the table's binary replacement does not touch.
  // The added stage gives key 5 something to do there.
  t.effects[0].stages = {ApplyStage(2, 0, 0x0010 | 0x0001 | 0x0800)};
  LoadArchiveTable(ContentEffectTableBytes(t));
  ContentModel model = ContentModelTriangle();
  model.packedCloth.push_back(ContentModelCape(2, 2));
  model.packedCloth[0].flags |= 0x1 | MDL_CLOTH_WORD_PER_VERTEX;
  model.packedCloth[0].groupSizes = {1};
  mem.Add(kApplyModel, MDL_STREAM_DELIVERED, ContentModelDelivered(model).Bytes());
  HModel h = Create(ModelFileName(kApplyModel));
  // Part 0 is the triangle's geoset and part 1 the cloth.
  ASSERT_EQ(Main(h)->partCount, 2u);
  auto colours = [&] { return std::vector<uint32_t>{Main(h)->parts[0].color, Main(h)->parts[1].color}; };
  const std::vector<uint32_t> own = colours();
  const float orange[4] = {1, 0.5f, 0, 1};
  // The parameter is set before any effect is present: the parts keep their own colours, but the
  // value is stored and takes hold as soon as key 5 is added.
  ModelSetEffectParam(h, 0, orange);  // no effect colours the parts yet
  EXPECT_EQ(colours(), own);
  ModelAddEffect(h, 5);
  // Components are scaled by 255 and cut off, not rounded: 0.5 gives 127.5, hence 0x7F, and 1
  // gives 0xFF.
  EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFFFF7F00, 0xFFFF7F00}));
  // Values outside 0..1 stay within the byte.
  const float wild[4] = {2, -1, NAN, 1};
  ModelSetEffectParam(h, 0, wild);
  // Red 2 is held at 0xFF, green -1 at 0, and the blue NaN becomes 0 as well.
  EXPECT_EQ(colours(), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000}));
  // Parameter 3 asks the drawing update to send colours and materials again.
  Inst(h)->state &= ~MODEL_STATE_RESELECT_MATERIALS;
  // The bit was cleared just before, so finding it set afterwards proves that this call raised it.
  ModelSetEffectParam(h, 3, orange);
  EXPECT_NE(Inst(h)->state & MODEL_STATE_RESELECT_MATERIALS, 0u);
  HandleClose(h);
}

TEST_F(MdlEffectApplyTest, TheEffectTransformTakesTheSlotAfterTheModelsOwn) {
  ContentEffectTable t;
  t.colours = {0xFF808080};
  ContentEffect e;
  e.key = 5;
  e.flags = 0x2;
  e.stages = {ApplyStage(0, 0)};
  t.effects = {e};
  LoadArchiveTable(ContentEffectTableBytes(t));
  // The expected matrix is put together on the shared texture stack and copied out, because the
  // marks below overwrite the top. Translation and scale do not commute, so their order matters.
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransTranslate(GR_STACK_TEXCOORD, Vec3{0.5f, 0.5f, 0});
  GrTransScale(GR_STACK_TEXCOORD, Vec3{0.5f, -0.5f, 1});
  const GrMatrix effect = *GrTransGetTop(GR_STACK_TEXCOORD);
  struct Case {
    const char* what;
    uint32_t fileFlags;
    int slot;  // past T; -1: none
  } cases[] = {{"at T", 0, 0}, {"after the identity transform", 0x8000, 1}, {"not with the environment's", 0x10000, -1}};
  uint32_t id = kApplyModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentModel model = ApplyStageModel();
    model.fileFlags = c.fileFlags;
    HModel h = Create(PutModel(model, ++id));
    const uint32_t T = Inst(h)->animation->texTransformCount;
    // A mark in both slots shows which one the effect writes.
    GrTransIdentity(GR_STACK_TEXCOORD);
    // A uniform scale by 3 differs from the effect's matrix, so a slot the effect leaves alone can
    // be told from one it writes. Both marks have to be in place before the effect is added.
    GrTransScaleUniform(GR_STACK_TEXCOORD, 3);
    GrModelSetTexTransform(Inst(h)->mainModel, T);
    GrModelSetTexTransform(Inst(h)->mainModel, T + 1);
    const GrMatrix mark = *GrTransGetTop(GR_STACK_TEXCOORD);
    {
      // The stack's condition is recorded before the effect is added. Adding it needs the stack to
      // build its matrix and must leave it as found for other users.
      const GrTexStackMark stack;
      ModelAddEffect(h, 5);
      EXPECT_TRUE(stack.Kept()) << "the shared texture stack as it was";
    }
    // The state bit is expected in all three cases, even the one with file flag 0x10000 where
    // neither slot is written.
    EXPECT_NE(Inst(h)->state & MODEL_STATE_EFFECT_TEX_TRANSFORM, 0u);
    for (int k = 0; k < 2; ++k) {
      const GrMatrix& got = Main(h)->texTransforms[T + k];
      // Slot -1 matches neither value of k, so in that case both slots must still hold the mark.
      EXPECT_EQ(std::memcmp(&got, k == c.slot ? &effect : &mark, sizeof got), 0) << "slot T + " << k;
    }
    HandleClose(h);
  }
}

TEST_F(MdlEffectApplyTest, EffectsOneAndTwoSelectTheTranslucentAndOverlayVariants) {
  // The table has no record for keys 1 or 2. Stage materials get their built-in variants all the
  // same, whereas binary materials in this situation take the fallback.
  LoadArchiveTable(ContentEffectTableBytes(ApplyBinaryTable(true)));
  HModel h = Create(PutModel(ApplyStageModel(), kApplyModel));
  ModelInstance* m = Inst(h);
  ModelGeometryDef* g = m->geometry;
  uint32_t scratch = 0;
  // The expected variants need the build flags of the instance's own set; other flags would give
  // other material objects.
  const uint32_t build = m->opaqueSet->buildFlags;
  HGrMaterial translucent =
      ModelBuildTranslucentStageMaterial(g, &g->stageMaterials[0], 0, m->slotTextures, 1, build, &scratch);
  HGrMaterial overlay = ModelBuildOverlayStageMaterial(g, &g->stageMaterials[0], 0, m->slotTextures, build);
  ModelAddEffect(h, 1);
  EXPECT_EQ(Main(h)->parts[0].material, GrMaterialFromHandle(translucent));
  // Key 1 is removed before key 2 is added, so the part's material is decided by one key at a
  // time.
  ModelRemoveEffect(h, 1);
  ModelAddEffect(h, 2);
  EXPECT_EQ(Main(h)->parts[0].material, GrMaterialFromHandle(overlay));
  // The expected materials stay open until both comparisons are done, so the pointers compared
  // belong to live objects.
  HandleClose(translucent);
  HandleClose(overlay);
  HandleClose(h);
}

}  // namespace
