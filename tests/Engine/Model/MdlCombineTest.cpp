// Combining part files over a composite base: batches by material and
// visibility, parts left out (silently or with their reason), names and
// slots, the compacted skeleton checked by posing it, link points and cloud
// shapes, the material, cloud and cloth tables, abandoned combinations, and
// the pools left empty.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlCombineApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/FuzzSeeds.h"
#include "support/content/ContentModelComposite.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CombineTargetDelete {
  void operator()(ModelGeometryDef* def) const { delete def; }
};
using CombineTarget = std::unique_ptr<ModelGeometryDef, CombineTargetDelete>;

struct CombineRun {
  CombineTarget target;
  std::vector<uint32_t> output;
  std::vector<std::string> log;
};

uint32_t CombineLinkWord(const ModelAnimationDef* a, uint32_t link, uint32_t word) {
  return ByteGetU32(a->linkPoints + size_t(link) * MdlLinkPoint::SIZE + 4 * word);
}

std::string CombineNarrow(const wchar* text) {
  std::string s;
  for (; text && *text; ++text) s += char(*text);
  return s;
}

std::vector<std::string> CombineNames(const ModelNameList& list) {
  std::vector<std::string> names;
  for (uint32_t k = 0; k < list.count; ++k) names.push_back(CombineNarrow(list.names[k]));
  return names;
}

std::vector<std::pair<uint32_t, uint32_t>> CombineVisList(const ModelGeometryDef* t, uint32_t v) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  const ModelVisibilityObject& o = t->visibilityObjects[v];
  for (uint32_t k = 0; k < o.count; ++k)
    pairs.push_back({ByteGetU32(o.pairs + 8 * size_t(k)), ByteGetU32(o.pairs + 8 * size_t(k) + 4)});
  return pairs;
}

// A texture handle that is only ever compared with null.
HGrTexture CombineSlotSet() { return reinterpret_cast<HGrTexture>(uintptr_t(0x10)); }

class MdlCombineTest : public ModelFixture {
 protected:
  void TearDown() override {
    for (ModelDefBase* def : held_) ModelDefRelease(def, true);
    EXPECT_FALSE(MdlCombinePoolsHoldMemory());
    ModelFixture::TearDown();
  }

  ModelGeometryDef* Part(const ContentModel& content) {
    const std::u16string name = PutModel(content, nextId_++);
    ModelGeometryDef* geo = nullptr;
    ModelLoad(name.c_str(), &geo, nullptr, nullptr);
    return Hold(geo);
  }
  ModelAnimationDef* Base(const ContentModel& content = ContentModelCompositeBase()) {
    const std::u16string name = PutModel(content, nextId_++);
    ModelAnimationDef* anim = nullptr;
    ModelLoad(name.c_str(), nullptr, &anim, nullptr);
    EXPECT_EQ(anim->boneCount, content.bones.size());
    return Hold(anim);
  }
  template <typename D>
  D* Hold(D* def) {
    EXPECT_NE(def, nullptr);
    ModelDefAddRef(def);
    held_.push_back(def);
    return def;
  }

  CombineRun Combine(std::vector<ModelGeometryDef*> parts, ModelAnimationDef* anim, uint32_t targetFlags = 0,
                   std::vector<HGrTexture> slots = std::vector<HGrTexture>(MODEL_SLOT_TEXTURES, nullptr)) {
    CombineRun c;
    c.target.reset(ModelGeometryDefCreate(u"composite"));
    c.target->flags = targetFlags;
    c.output.assign(parts.size(), 0xDEAD);
    TakeLog();
    MdlCombineModels(c.target.get(), uint32_t(parts.size()), parts.data(), anim, slots.data(), c.output.data());
    c.log = TakeLog();
    EXPECT_FALSE(MdlCombinePoolsHoldMemory());
    return c;
  }

  static bool Logged(const CombineRun& c, const std::string& line) {
    for (const std::string& l : c.log) {
      if (l.find(line) != std::string::npos) return true;
    }
    return false;
  }
  std::string Shown(const ModelDefBase* def) {
    const uint32_t id = FileNameToId(def->name);
    char text[16];
    snprintf(text, sizeof(text), "%#08x", id);
    return text;
  }

  uint32_t nextId_ = 0xC0B00;
  std::vector<ModelDefBase*> held_;
};

ContentModelCloudShape CombineShape(uint32_t bone, float x) {
  ContentModelCloudShape shape;
  std::memcpy(shape.raw.data(), &bone, 4);
  std::memcpy(shape.raw.data() + 4, &x, 4);
  return shape;
}

// Two emitters: one on the root (bone 0, a bone like any other) with shapes
// on the leg (7) and the head (2) and an obstacle, one on no bone with a
// shape on the right hand (6).
ContentModel CombineTorch() {
  ContentModel torch = ContentModelCompositePart(u"flame.dds", {1});
  ContentModelEmitter root;
  root.bone = 0;
  root.shapes = {CombineShape(7, 1.5f), CombineShape(2, 2.5f)};
  root.obstacles = {{{0, 0, 1, 4}, 11, 2}};
  ContentModelEmitter loose;
  loose.bone = -1;
  loose.shapes = {CombineShape(6, 3.5f)};
  torch.emitters = {root, loose};
  return torch;
}

// A binary material over "metal.dds" (a cube) named "shiny.mat", with a
// constant and a value keyed 0x33.
ContentModel CombineShiny() {
  ContentModel shiny = ContentModelCompositePart(u"metal.dds", {1});
  shiny.stageMaterials.clear();
  shiny.materialNames = {u"shiny.mat"};
  ContentModelBinaryMaterial binary;
  binary.textureRefs = {{0, 0x80, 0}};
  binary.constants = {{0, 0x5, "Alpha"}};
  binary.values = {{0, 0x33}};
  shiny.binaryMaterials = {binary};
  return shiny;
}

// A stage keyed 0x22 and a cloth triangle on the right arm (5) with an
// anchor on the right hand (6), both drawn with the part's stage material.
ContentModel CombineCloak() {
  ContentModel cloak = ContentModelCompositePart(u"cloth.dds", {2});
  cloak.stageMaterials[0].stages[0].transformKey = 0x22;
  cloak.stageMaterials[0].stages[0].flags = 0x0040;
  ContentModelCloth cape;
  cape.groupSizes = {1};
  cape.boneList = {5};
  cape.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  cape.indices = {0, 1, 2};
  cape.lockedCount = 3;
  cape.words = {1, 2, 3};
  cape.anchors.resize(1);
  cape.anchors[0][0] = 6;
  cape.flags = 0x02;
  cloak.cloth = {cape};
  return cloak;
}

// ---- Batches and left-out parts -------------------------------------------------------------

TEST_F(MdlCombineTest, EqualMaterialsShareABatchUnlessTheirVisibilityDiffers) {
  ContentModel a = ContentModelCompositePart(u"skin.dds", {1});
  a.fileFlags = 0x100;
  ContentModel b = ContentModelCompositePart(u"SKIN.DDS", {2});  // names compare without letter case
  b.fileFlags = 0x200;
  ContentModel hidden = ContentModelCompositePart(u"skin.dds", {3});
  hidden.fileFlags = 0x400;
  hidden.visibilityObjects = {{{MDL_VISIBILITY_GEOSET_PART, 0}}};
  ModelAnimationDef* anim = Base();
  CombineRun c = Combine({Part(a), Part(b), Part(hidden)}, anim);

  EXPECT_EQ(c.output, (std::vector<uint32_t>{0x100, 0x200, 0x400}));
  EXPECT_EQ(c.target->fileFlags, 0x700u);
  EXPECT_EQ(c.target->skeletonSignature, CONTENT_COMPOSITE_SKELETON);
  EXPECT_EQ(CombineNames(c.target->textureNames), (std::vector<std::string>{"skin.dds"}));
  EXPECT_EQ(c.target->stageMaterialCount, 2u);
  EXPECT_EQ(c.target->stageCount, 2u);
  // Visibility object 1 holds the base's 'HEAD' link point, by its place in
  // the sorted table (first: bone 2 comes before the hand's 6), and the
  // second batch with vertices.
  ASSERT_EQ(c.target->visibilityObjectCount, 2u);
  EXPECT_EQ(CombineLinkWord(anim, 0, 0), CONTENT_COMPOSITE_HEAD_KEY);
  EXPECT_EQ(CombineVisList(c.target.get(), 0),
            (std::vector<std::pair<uint32_t, uint32_t>>{{MDL_VISIBILITY_LINK_POINT, 0}, {MDL_VISIBILITY_GEOSET_PART, 1}}));
  EXPECT_TRUE(CombineVisList(c.target.get(), 1).empty());
  EXPECT_TRUE(c.log.empty()) << c.log.front();
}

struct CombineRefusedCase {
  const char* what;
  void (*spoil)(ContentModel* m);
  uint32_t reason;  // 0: left out without a message
};

TEST_F(MdlCombineTest, APartThatCannotBeCombinedIsLeftOutAndTheOthersCombineAsIfItWereAbsent) {
  const CombineRefusedCase cases[] = {
      {"another skeleton", [](ContentModel* m) { m->skeletonSignature ^= 1; }, 0},
      {"other visibility objects", [](ContentModel* m) { m->visibilitySignature ^= 1; }, 0},
      {"a light", [](ContentModel* m) { m->lights.push_back({}); }, MDL_COMBINE_PART_LIGHTS},
      {"lightning",
       [](ContentModel* m) {
         ContentModelLightning l;
         l.endpoints.resize(1);
         l.points.resize(1);
         m->lightning.push_back(l);
       },
       MDL_COMBINE_PART_LIGHTS},
      {"a streak",
       [](ContentModel* m) {
         ContentModelStreak s;
         s.segments.resize(1);
         m->streaks.push_back(s);
       },
       MDL_COMBINE_PART_LIGHTS},
      {"a light's visibility",
       [](ContentModel* m) {
         m->lights.push_back({});
         m->visibilityObjects = {{{MDL_VISIBILITY_LIGHT, 0}}};
       },
       MDL_COMBINE_PART_VISIBILITY},
      {"visibility kind 5", [](ContentModel* m) { m->visibilityObjects = {{{5, 0}}}; }, MDL_COMBINE_PART_VISIBILITY},
      {"a third visibility object",
       [](ContentModel* m) { m->visibilityObjects = {{}, {}, {{MDL_VISIBILITY_GEOSET_PART, 0}}}; },
       MDL_COMBINE_PART_INDEX},
      {"a bone past the skeleton", [](ContentModel* m) { m->geosets[0].boneIndices = {8}; }, MDL_COMBINE_PART_INDEX},
      {"a material name past the table",
       [](ContentModel* m) {
         ContentModelBinaryMaterial b;
         b.nameIndex = 2;
         m->binaryMaterials.push_back(b);
         m->geosets[0].material = uint16_t(m->stageMaterials.size());
       },
       MDL_COMBINE_PART_INDEX},
      {"no group index", [](ContentModel* m) { m->geoFlags = 0; }, MDL_COMBINE_PART_FORMAT},
      // Found only when the second geoset meets the first part's batch: the
      // batch and name of the bad part's first geoset are undone.
      {"a format unlike its batch's", [](ContentModel* m) { m->geosets[1].texSets.push_back(m->geosets[1].texSets[0]); },
       MDL_COMBINE_PART_FORMAT},
      {"a group of five bones",
       [](ContentModel* m) {
         m->geosets[0].boneIndices = {0, 1, 2, 3, 4};
         m->geosets[0].groupValues = {5};
       },
       MDL_COMBINE_PART_GROUP},
      {"a keyed stage without its flag", [](ContentModel* m) { m->stageMaterials[0].stages[0].transformKey = 0x11; },
       MDL_COMBINE_PART_STAGES},
      // The vertices are regrouped and remapped through these.
      {"a vertex's group past the table", [](ContentModel* m) { m->geosets[0].vertexGroups = {0, 1, 0, 0}; },
       MDL_COMBINE_PART_INDEX},
      {"an index past the vertices", [](ContentModel* m) { m->geosets[0].levels[0][5] = 4; }, MDL_COMBINE_PART_INDEX},
      {"a seam entry named twice",
       [](ContentModel* m) { m->geosets[0].items = {{1, 0, 0, 0, 5, 0, 0, 0, 6}, {1, 0, 0, 0, 5, 0, 0, 0, 6}}; },
       MDL_COMBINE_PART_INDEX},
  };
  ContentModel first = ContentModelCompositePart(u"skin.dds", {1});
  ContentModel last = ContentModelCompositePart(u"boots.dds", {7});
  first.fileFlags = 0x1;
  last.fileFlags = 0x2;
  for (const CombineRefusedCase& k : cases) {
    SCOPED_TRACE(k.what);
    // Same material as the first part, so a bad one would have merged with it.
    ContentModel bad = ContentModelCompositePart(u"skin.dds", {2});
    bad.textureNames.push_back(u"bad.dds");
    bad.stageMaterials.push_back(bad.stageMaterials[0]);
    bad.stageMaterials[1].stages[0].texture = 1;
    ContentModelGeoset second = bad.geosets[0];
    second.material = 1;
    bad.geosets.insert(bad.geosets.begin(), second);
    bad.fileFlags = 0x8;
    k.spoil(&bad);
    ModelGeometryDef* badDef = Part(bad);
    ASSERT_EQ(badDef->geosetCount, 2u);
    CombineRun c = Combine({Part(first), badDef, Part(last)}, Base());
    EXPECT_EQ(c.output[1], 0u);
    EXPECT_NE(c.output[0], 0u);
    EXPECT_EQ(c.target->fileFlags & 0x8, 0u);
    EXPECT_EQ(CombineNames(c.target->textureNames), (std::vector<std::string>{"skin.dds", "boots.dds"}));
    EXPECT_EQ(c.target->stageMaterialCount, 2u);
    const std::string line = "Model: cannot combine '" + Shown(badDef) + "' (" + std::to_string(k.reason) + ")";
    if (k.reason) {
      ASSERT_EQ(c.log.size(), k.reason == MDL_COMBINE_PART_VISIBILITY && bad.lights.size() ? 2u : 1u);
      EXPECT_EQ(c.log.back(), line);
      if (c.log.size() == 2) EXPECT_EQ(c.log.front(), "unsupported visobject");
    } else {
      EXPECT_TRUE(c.log.empty());
    }
  }
}

TEST_F(MdlCombineTest, WithTheSlotFlagAnElementOnAnEmptySlotAndTheBaseLinkPointsAreLeftOut) {
  ContentModel slotted = ContentModelCompositePart(u"cape.dds", {1});
  slotted.extendedStages = 1;
  slotted.stageMaterials[0].stages[0].blit = 3;  // slot 2
  slotted.fileFlags = 0x20;
  ModelAnimationDef* anim = Base();
  std::vector<HGrTexture> slots(MODEL_SLOT_TEXTURES, CombineSlotSet());
  slots[2] = nullptr;
  CombineRun c = Combine({Part(slotted), Part(ContentModelCompositePart(u"skin.dds", {2}))}, anim,
                       MODEL_GEO_COMBINE_SLOTS_ONLY, slots);
  // The part is combined; only its element is left out, silently.
  EXPECT_EQ(c.output[0], 0x20u);
  EXPECT_TRUE(c.log.empty());
  EXPECT_EQ(CombineNames(c.target->textureNames), (std::vector<std::string>{"skin.dds"}));
  EXPECT_EQ(c.target->stageMaterialCount, 1u);
  EXPECT_EQ(c.target->extendedStages, 0u);  // no slot used
  // No link point; only the skin's head bone moves vertices, so it stays
  // with its ancestors (root, spine, head); empty visibility lists.
  EXPECT_EQ(anim->linkPointCount, 0u);
  EXPECT_EQ(anim->boneCount, 3u);
  ASSERT_EQ(c.target->visibilityObjectCount, 2u);
  EXPECT_TRUE(CombineVisList(c.target.get(), 0).empty());

  // With the slot filled the element is combined and counts its slot.
  slots[2] = CombineSlotSet();
  CombineRun filled = Combine({Part(slotted)}, Base(), MODEL_GEO_COMBINE_SLOTS_ONLY, slots);
  EXPECT_EQ(filled.target->stageMaterialCount, 1u);
  EXPECT_EQ(filled.target->extendedStages, 1u);
}

// ---- Names ----------------------------------------------------------------------------------------

TEST_F(MdlCombineTest, TheFirstTextureOfASlotServesEveryMaterialThatRefersToIt) {
  ContentModel a = ContentModelCompositePart(u"hair-red.dds", {2});
  ContentModel b = ContentModelCompositePart(u"hair-black.dds", {2});
  for (ContentModel* m : {&a, &b}) {
    m->extendedStages = 1;
    m->stageMaterials[0].stages[0].blit = 4;  // slot 3
  }
  b.stageMaterials[0].stages[0].texture = MDL_TEXTURE_REF_CUBE;  // bits above the index are kept
  CombineRun c = Combine({Part(a), Part(b)}, Base());
  EXPECT_EQ(CombineNames(c.target->textureNames), (std::vector<std::string>{"hair-red.dds"}));
  ASSERT_EQ(c.target->stageCount, 2u);
  const uint32_t* textures = ModelStageArray(*c.target, MODEL_STAGE_TEXTURE);
  EXPECT_EQ(textures[0], 0u);
  EXPECT_EQ(textures[1], MDL_TEXTURE_REF_CUBE);
  EXPECT_EQ(ModelStageArray(*c.target, MODEL_STAGE_BLIT)[1], 3u);
  EXPECT_EQ(c.target->extendedStages, 1u);
}

TEST_F(MdlCombineTest, ARelativeTextureNameOfADiskPartResolvesAgainstItsFolder) {
  char pattern[] = "/tmp/xq-combine-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string posix = pattern;
  const ContentModel boots = ContentModelCompositePart(u"boots.dds", {7});
  const ContentBytes bytes = ContentModelDisk(boots).Bytes();
  std::ofstream(posix + "/boots.mdl", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  wchar folder[OS_MAX_PATH];
  ASSERT_TRUE(OsPathFromPosix(posix.c_str(), folder, OS_MAX_PATH));
  const std::u16string path = std::u16string(folder) + u"\\boots.mdl";
  ModelGeometryDef* disk = nullptr;
  ModelLoad(path.c_str(), &disk, nullptr, nullptr);
  Hold(disk);
  ASSERT_TRUE(disk->flags & MODEL_GEO_DISK_FILE);

  CombineRun c = Combine({disk, Part(boots)}, Base());
  const std::string joined = CombineNarrow(folder) + "\\boots.dds";
  EXPECT_EQ(CombineNames(c.target->textureNames), (std::vector<std::string>{joined, "boots.dds"}));
  EXPECT_EQ(c.target->stageMaterialCount, 2u);
  std::filesystem::remove_all(posix);
}

TEST_F(MdlCombineTest, A129thTextureNameLeavesItsElementOut) {
  // 100 names in one part and 29 in the next: seven bits hold 128 ids.
  auto many = [](uint32_t first, uint32_t n) {
    ContentModel m = ContentModelCompositePart(u"t.dds", {1});
    m.fileFlags = 0x1;
    const ContentModelGeoset quad = m.geosets[0];
    const ContentModelStageMaterial material = m.stageMaterials[0];
    m.textureNames.clear();
    m.stageMaterials.clear();
    m.geosets.clear();
    for (uint32_t k = 0; k < n; ++k) {
      const std::string name = "t" + std::to_string(first + k) + ".dds";
      m.textureNames.push_back(std::u16string(name.begin(), name.end()));
      m.stageMaterials.push_back(material);
      m.stageMaterials.back().stages[0].texture = uint8_t(k);
      m.geosets.push_back(quad);
      m.geosets.back().material = uint16_t(k);
    }
    return m;
  };
  ModelGeometryDef* second = Part(many(100, 29));
  CombineRun c = Combine({Part(many(0, 100)), second}, Base());
  EXPECT_NE(c.output[1], 0u);
  ASSERT_EQ(c.target->textureNames.count, 128u);
  EXPECT_EQ(CombineNarrow(c.target->textureNames.names[127]), "t127.dds");
  EXPECT_EQ(c.target->stageMaterialCount, 128u);
  EXPECT_EQ(c.log, (std::vector<std::string>{"Model: element of '" + Shown(second) +
                                             "' left out of the combination (1)"}));
}

TEST_F(MdlCombineTest, AnElementThatWouldPassALimitOfItsBatchOrCloudsIsLeftOut) {
  // 40,000 vertices twice in one batch pass the 65,536 that 16-bit indices reach.
  auto big = [](const char16_t* texture) {
    ContentModel m = ContentModelCompositePart(texture, {1});
    m.fileFlags = 0x1;
    ContentModelGeoset& g = m.geosets[0];
    g.positions.assign(40000, {0, 0, 0});
    g.normals.assign(40000, {0, 0, 1});
    g.texSets[0].assign(40000, {0, 0});
    g.levels[0] = {0, 1, 2};
    return m;
  };
  // 200 emitters twice pass the 256 that a byte numbers.
  auto sparks = [](const char16_t* texture) {
    ContentModel m = ContentModelCompositePart(texture, {1});
    m.fileFlags = 0x1;
    m.emitters.resize(200);
    m.emitters[0].shapes = {CombineShape(2, 0)};
    return m;
  };
  struct Case {
    ContentModel a, b;
    uint32_t emitters;
  } cases[] = {{big(u"a.dds"), big(u"a.dds"), 0}, {sparks(u"a.dds"), sparks(u"b.dds"), 256}};
  for (const Case& k : cases) {
    ModelGeometryDef* second = Part(k.b);
    CombineRun c = Combine({Part(k.a), second}, Base());
    EXPECT_NE(c.output[1], 0u);
    EXPECT_EQ(c.target->emitterCount, k.emitters);
    ASSERT_FALSE(c.log.empty());
    EXPECT_EQ(c.log.back(), "Model: element of '" + Shown(second) + "' left out of the combination (" +
                                (k.emitters ? "3)" : "2)"));
    EXPECT_EQ(c.log.size(), k.emitters ? 144u : 1u);
  }
}

// ---- Skeleton -----------------------------------------------------------------------------------

// World matrices at `time` of a skeleton whose flags hold parent numbers.
std::vector<GrMatrix> CombinePoseByParents(const std::vector<ModelBone>& bones, int32_t time) {
  std::vector<GrMatrix> world;
  GrTransPush(GR_STACK_OBJECT);
  for (const ModelBone& bone : bones) {
    const uint32_t parent = bone.flags & MODEL_BONE_POP_MASK;
    if (parent) {
      GrTransLoadTop(GR_STACK_OBJECT, world[parent - 1]);
    } else {
      GrTransIdentity(GR_STACK_OBJECT);
    }
    BoneEvaluate(GR_STACK_OBJECT, time, bone);
    GrTransTranslate(GR_STACK_OBJECT, {-bone.pivot[0], -bone.pivot[1], -bone.pivot[2]});
    world.push_back(*GrTransGetTop(GR_STACK_OBJECT));
  }
  GrTransPop(GR_STACK_OBJECT, 1);
  return world;
}

// The same through pop counts, as the pose pass walks them.
std::vector<GrMatrix> CombinePoseByPops(const ModelAnimationDef* a, int32_t time) {
  std::vector<GrMatrix> world;
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  uint32_t depth = 0;
  for (uint32_t j = 0; j < a->boneCount; ++j) {
    const ModelBone& bone = a->bones[j];
    const uint32_t pop = bone.flags & MODEL_BONE_POP_MASK;
    EXPECT_LE(pop, depth) << j;
    GrTransPushSelect(GR_STACK_OBJECT, std::min(pop, depth));
    depth = depth - std::min(pop, depth) + 1;
    BoneEvaluate(GR_STACK_OBJECT, time, bone);
    GrTransTranslate(GR_STACK_OBJECT, {-bone.pivot[0], -bone.pivot[1], -bone.pivot[2]});
    world.push_back(*GrTransGetTop(GR_STACK_OBJECT));
  }
  EXPECT_EQ(a->finalPopCount & MODEL_BONE_POP_MASK, depth);
  if (depth) GrTransPop(GR_STACK_OBJECT, depth);
  GrTransPop(GR_STACK_OBJECT, 1);
  return world;
}

TEST_F(MdlCombineTest, TheSkeletonKeepsLinkedBonesAndTheirAncestorsWithTheSameWorldMatrices) {
  // A sub-definition (an animation file of the base) with tracks of its own.
  ContentModel subContent = ContentModelCompositeBase();
  for (ContentModelBone& bone : subContent.bones) bone.translations = {{0, {0, 0, 7}}};
  const std::u16string subName = PutModel(subContent, nextId_++);
  ContentModel baseContent = ContentModelCompositeBase();
  baseContent.animationFiles = {subName};
  // A cloud shape on the leg links it too.
  ContentModel torch = ContentModelCompositePart(u"flame.dds", {1});
  ContentModelEmitter emitter;
  emitter.bone = 0;
  emitter.shapes.resize(1);
  std::memcpy(emitter.shapes[0].raw.data(), "\x07\0\0\0", 4);  // bone 7
  torch.emitters.push_back(emitter);

  ModelAnimationDef* anim = Base(baseContent);
  ASSERT_EQ(anim->animationFileNames.count, 1u);
  ModelAnimationDef* sub = anim->animationFiles[0];
  const std::vector<ModelBone> before(anim->bones, anim->bones + anim->boneCount);
  const std::vector<ModelBone> subBefore(sub->bones, sub->bones + sub->boneCount);
  CombineRun c = Combine({Part(torch)}, anim);

  // Hand (6) and head (2) link points, the leg's (7) shape: the right arm,
  // spine and root stay as ancestors; the left arm and hand go.
  const uint32_t kept[] = {0, 1, 2, 5, 6, 7};
  ASSERT_EQ(anim->boneCount, 6u);
  ASSERT_EQ(sub->boneCount, 6u);
  const std::vector<GrMatrix> original = CombinePoseByParents(before, 60000);
  const std::vector<GrMatrix> compacted = CombinePoseByPops(anim, 60000);
  for (uint32_t k = 0; k < 6; ++k) {
    const ModelBone& bone = anim->bones[k];
    EXPECT_EQ(bone.track, before[kept[k]].track) << k;
    EXPECT_EQ(sub->bones[k].track, subBefore[kept[k]].track) << k;
    EXPECT_EQ(sub->bones[k].flags, bone.flags) << k;
    EXPECT_EQ(bone.pivot[0], before[kept[k]].pivot[0]) << k;
    // The torch's vertices move the spine and its emitter the root: only
    // those two take pose slots.
    EXPECT_EQ((bone.flags & MODEL_BONE_NO_SLOT) != 0, kept[k] > 1) << k;
    const uint32_t links = kept[k] == 2 || kept[k] == 6 || kept[k] == 7 ? 1 : 0;
    EXPECT_EQ((bone.flags & MODEL_BONE_LINK_MASK) >> MODEL_BONE_LINK_SHIFT, links) << k;
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(compacted[k].m[r][col], original[kept[k]].m[r][col], 1e-4f) << k << ":" << r << col;
  }
  // Link points follow their bones' new places.
  ASSERT_EQ(anim->linkPointCount, 3u);
  EXPECT_EQ(CombineLinkWord(anim, 0, 4), 2u);
  EXPECT_EQ(CombineLinkWord(anim, 2, 4), 7u);
  // Deformers over bones 1, 6 and 8 (1-based): root, right arm and leg at their new places.
  for (const ModelAnimationDef* def : {static_cast<const ModelAnimationDef*>(anim), static_cast<const ModelAnimationDef*>(sub)}) {
    ASSERT_EQ(def->boneSetCount, 1u);
    const uint8_t* bones = def->boneSets[0].bones;
    EXPECT_EQ(ByteGetU32(bones), 1u);
    EXPECT_EQ(ByteGetU32(bones + 4), 4u);
    EXPECT_EQ(ByteGetU32(bones + 8), 6u);
  }
}

TEST_F(MdlCombineTest, ADroppedBoneLeavesZeroInTheDeformers) {
  ContentModel content = ContentModelCompositeBase();
  content.deformers[0].bones = {4, 5, 2};  // left arm and hand, spine
  ModelAnimationDef* anim = Base(content);
  CombineRun c = Combine({}, anim);
  ASSERT_EQ(anim->boneSetCount, 1u);
  const uint8_t* bones = anim->boneSets[0].bones;
  EXPECT_EQ(ByteGetU32(bones), 0u);
  EXPECT_EQ(ByteGetU32(bones + 4), 0u);
  EXPECT_EQ(ByteGetU32(bones + 8), 2u);
}

// ---- Link points, clouds and tables ---------------------------------------------------------

TEST_F(MdlCombineTest, CloudShapesGainLinkPointsSortedByBoneAndAreOrderedByTheirPlace) {
  ModelAnimationDef* anim = Base();
  CombineRun c = Combine({Part(CombineTorch())}, anim);

  // The base's HAND (6) and HEAD (2), then the shapes' (7, 2, 6), sorted by
  // bone with equal bones in their first order.
  const uint32_t bones[] = {2, 2, 6, 6, 7};
  const uint32_t keys[] = {CONTENT_COMPOSITE_HEAD_KEY, 0, CONTENT_COMPOSITE_HAND_KEY, 0, 0};
  ASSERT_EQ(anim->linkPointCount, 5u);
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(CombineLinkWord(anim, k, 4), bones[k]) << k;
    EXPECT_EQ(CombineLinkWord(anim, k, 0), keys[k]) << k;
  }
  float x = 0;
  std::memcpy(&x, anim->linkPoints + 1 * MdlLinkPoint::SIZE + 4, 4);
  EXPECT_EQ(x, 2.5f);
  // Bits 8-12 of each kept bone count its link points: head, hand, leg.
  const uint32_t newHead = 2, newHand = 4, newLeg = 5;
  EXPECT_EQ((anim->bones[newHead].flags & MODEL_BONE_LINK_MASK) >> MODEL_BONE_LINK_SHIFT, 2u);
  EXPECT_EQ((anim->bones[newHand].flags & MODEL_BONE_LINK_MASK) >> MODEL_BONE_LINK_SHIFT, 2u);
  EXPECT_EQ((anim->bones[newLeg].flags & MODEL_BONE_LINK_MASK) >> MODEL_BONE_LINK_SHIFT, 1u);

  // Shapes carry their link point's place (4, 1, 3) and are drawn in its order.
  ASSERT_EQ(c.target->emitterCount, 2u);
  ASSERT_EQ(c.target->shapeCount, 3u);
  ASSERT_EQ(c.target->obstacleCount, 1u);
  const uint32_t place[] = {1, 3, 4}, owner[] = {0, 1, 0}, ordinal[] = {0, 0, 1};
  for (uint32_t k = 0; k < 3; ++k) {
    const uint8_t* shape = c.target->shapeBlock + size_t(k) * MdlCloudShape::SIZE;
    EXPECT_EQ(ByteGetU32(shape + 16), place[k]) << k;
    EXPECT_EQ(c.target->shapeOwners[k], owner[k]) << k;
    EXPECT_EQ(c.target->shapeLocalIndices[k], ordinal[k]) << k;
  }
  const uint8_t* values = c.target->shapeBlock + 3 * MdlCloudShape::SIZE + MdlObstaclePlane::SIZE;
  EXPECT_EQ(ByteGetU32(values), 11u);
  EXPECT_EQ(ByteGetU32(values + 4), 2u);
  // Emitters take their batch's material and their bone's pose slot: the
  // root's is the first (bone 0 is a bone, not a stale number); -1 stays none.
  EXPECT_EQ(ByteGetU32(c.target->emitters + 4), 0u);
  EXPECT_EQ(ByteGetU32(c.target->emitters + MdlCloudEmitter::SIZE + 4), UINT32_MAX);
  EXPECT_EQ(ByteGetU32(c.target->emitters + 8), 0u);
  EXPECT_EQ(c.target->lightningCount, 0u);
}

TEST_F(MdlCombineTest, MaterialTablesPutStageMaterialsFirstAndKeepOnlyTheTransformsTheyName) {
  ModelAnimationDef* anim = Base();
  CombineRun c = Combine({Part(CombineShiny()), Part(CombineCloak())}, anim);

  // Batches: the binary one first, then the stage one; indices stage first.
  EXPECT_EQ(CombineNames(c.target->textureNames), (std::vector<std::string>{"metal.dds", "cloth.dds"}));
  EXPECT_EQ(CombineNames(c.target->materialNames), (std::vector<std::string>{"shiny.mat"}));
  ASSERT_EQ(c.target->stageMaterialCount, 1u);
  ASSERT_EQ(c.target->binaryMaterialCount, 1u);
  EXPECT_EQ(ModelStageArray(*c.target, MODEL_STAGE_TEXTURE)[0], 1u);
  EXPECT_EQ(ModelStageArray(*c.target, MODEL_STAGE_TRANSFORM_KEY)[0], 0x22u);
  const ModelBinaryMaterial& b = c.target->binaryMaterials[0];
  EXPECT_EQ(b.nameIndex, 0u);
  EXPECT_EQ(b.textureRefCount, 1u);
  EXPECT_EQ(b.firstConstant, 0u);
  EXPECT_EQ(b.endConstant, 1u);
  EXPECT_EQ(ModelTextureRefs(*c.target)[0].texture, 0x80u);
  EXPECT_EQ(ModelMaterialConstants(*c.target)[0].trackKey, 0x5u);
  EXPECT_EQ(ModelMaterialValues(*c.target)[0].transformKey, 0x33u);
  ASSERT_EQ(anim->texTransformCount, 2u);
  EXPECT_EQ(anim->texTransforms[0].key, 0x22u);
  EXPECT_EQ(anim->texTransforms[1].key, 0x33u);

  // The cloth copy names pose slots (the right arm's is the third, after the
  // spine's and the head's) and its batch's material (0, the stage one).
  ASSERT_EQ(c.target->clothCount, 1u);
  const uint8_t* copy = c.target->cloth[0];
  EXPECT_EQ(MdlGet(copy, MdlClothHead::material), 0u);
  EXPECT_EQ(ByteGetU32(copy + MdlClothHead::SIZE + 4), 2u);
  EXPECT_EQ(MdlGet(copy, MdlClothHead::vertexCount), 3u);
}

TEST_F(MdlCombineTest, WhenEveryPartIsLeftOutOnlyTheLinkedBonesRemain) {
  ContentModel other = ContentModelCompositePart(u"skin.dds", {1});
  other.skeletonSignature = 1;
  ModelAnimationDef* anim = Base();
  CombineRun c = Combine({Part(other)}, anim);
  EXPECT_EQ(c.output[0], 0u);
  EXPECT_EQ(c.target->stageMaterialCount + c.target->binaryMaterialCount, 0u);
  EXPECT_EQ(c.target->geosetCount, 0u);
  EXPECT_EQ(c.target->textureNames.count + c.target->materialNames.count, 0u);
  EXPECT_EQ(c.target->emitterCount + c.target->clothCount, 0u);
  // Head and right hand with their ancestors: root, spine, head, right arm, right hand.
  ASSERT_EQ(anim->boneCount, 5u);
  const uint32_t pops[] = {0, 0, 0, 1, 0};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(anim->bones[k].flags & MODEL_BONE_POP_MASK, pops[k]) << k;
  EXPECT_EQ(anim->finalPopCount & MODEL_BONE_POP_MASK, 4u);
  EXPECT_EQ(anim->texTransformCount, 0u);
}

// ---- Abandoned combinations and repeated ones ---------------------------------------------------

TEST_F(MdlCombineTest, ABrokenLimitOfTheWholeLeavesTargetAndSkeletonUnchanged) {
  struct Case {
    const char* what;
    void (*spoil)(ContentModel* base);
    uint32_t reason;
  } cases[] = {
      {"31 link points on one bone",
       [](ContentModel* m) {
         for (uint32_t k = 0; k < 30; ++k) m->linkPoints.push_back(m->linkPoints[0]);
       },
       MDL_COMBINE_WHOLE_LINK_POINTS},
      {"a parent closed before its child",
       [](ContentModel* m) { m->bones[7].flags = 4; },  // the leg under the left arm, after the right hand
       MDL_COMBINE_WHOLE_PARENT},
      {"a link point past the bones", [](ContentModel* m) { m->linkPoints[0][16] = 8; }, MDL_COMBINE_WHOLE_LINK_BONE},
      {"a link point in a third visibility object", [](ContentModel* m) { m->linkPoints[1][20] = 3; },
       MDL_COMBINE_WHOLE_LINK_BONE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModel content = ContentModelCompositeBase();
    k.spoil(&content);
    content.linkPoints.push_back(content.linkPoints[0]);
    content.linkPoints.back()[16] = 7;  // the leg too, so that it is kept
    ModelAnimationDef* anim = Base(content);
    const std::vector<ModelBone> before(anim->bones, anim->bones + anim->boneCount);
    const uint32_t links = anim->linkPointCount;
    ContentModel part = ContentModelCompositePart(u"skin.dds", {1});
    part.fileFlags = 0x40;
    CombineRun c = Combine({Part(part)}, anim);
    EXPECT_EQ(c.output[0], 0u);
    EXPECT_EQ(c.target->stageMaterialCount, 0u);
    EXPECT_EQ(c.target->textureNames.count, 0u);
    EXPECT_EQ(c.target->visibilityObjectCount, 0u);
    EXPECT_EQ(c.target->fileFlags, 0u);
    EXPECT_EQ(anim->boneCount, before.size());
    EXPECT_EQ(anim->linkPointCount, links);
    EXPECT_EQ(anim->bones[7].flags, before[7].flags);
    EXPECT_EQ(c.log, (std::vector<std::string>{"Model: combination for '" +
                                               Shown(reinterpret_cast<const ModelGeometryDef*>(anim)) +
                                               "' abandoned (" + std::to_string(k.reason) + ")"}));
  }
}

TEST_F(MdlCombineTest, ASubDefinitionWithAnotherBoneCountAbandonsTheCombination) {
  ContentModel subContent = ContentModelCompositeBase();
  subContent.bones.pop_back();
  subContent.deformers.clear();
  const std::u16string subName = PutModel(subContent, nextId_++);
  ContentModel baseContent = ContentModelCompositeBase();
  baseContent.animationFiles = {subName};
  ModelAnimationDef* anim = Base(baseContent);
  ASSERT_NE(anim->animationFiles[0], nullptr);
  CombineRun c = Combine({Part(ContentModelCompositePart(u"skin.dds", {1}))}, anim);
  EXPECT_EQ(c.output[0], 0u);
  EXPECT_EQ(anim->boneCount, CONTENT_COMPOSITE_BONES);
  EXPECT_EQ(anim->animationFiles[0]->boneCount, CONTENT_COMPOSITE_BONES - 1);
  ASSERT_EQ(c.log.size(), 1u);
  EXPECT_NE(c.log[0].find("abandoned (" + std::to_string(MDL_COMBINE_WHOLE_SUB_BONES) + ")"), std::string::npos);
}

TEST_F(MdlCombineTest, ASecondCombinationOfTheSamePartsGivesTheSameTables) {
  ContentModel torch = ContentModelCompositePart(u"flame.dds", {1});
  ContentModelEmitter emitter;
  emitter.shapes = {CombineShape(7, 1), CombineShape(2, 2), CombineShape(6, 3), CombineShape(2, 4)};
  torch.emitters = {emitter};
  std::vector<ModelGeometryDef*> parts = {Part(ContentModelCompositePart(u"a.dds", {1})), Part(torch),
                                          Part(ContentModelCompositePart(u"b.dds", {2}))};
  ModelAnimationDef* first = Base();
  ModelAnimationDef* second = Base();
  CombineRun one = Combine(parts, first);
  CombineRun two = Combine(parts, second);
  auto bytes = [](const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
  };
  ASSERT_EQ(first->linkPointCount, second->linkPointCount);
  EXPECT_EQ(bytes(first->linkPoints, first->linkPointCount * MdlLinkPoint::SIZE),
            bytes(second->linkPoints, second->linkPointCount * MdlLinkPoint::SIZE));
  ASSERT_EQ(first->boneCount, second->boneCount);
  for (uint32_t k = 0; k < first->boneCount; ++k) EXPECT_EQ(first->bones[k].flags, second->bones[k].flags);
  EXPECT_EQ(CombineNames(one.target->textureNames), CombineNames(two.target->textureNames));
  ASSERT_EQ(one.target->stageCount, two.target->stageCount);
  const size_t stageBytes = one.target->stageMaterialCount * sizeof(ModelStageMaterial) +
                            MODEL_STAGE_ARRAYS * 4 * size_t(one.target->stageCount);
  EXPECT_EQ(bytes(one.target->stageMaterials, stageBytes), bytes(two.target->stageMaterials, stageBytes));
  ASSERT_EQ(one.target->shapeCount, 4u);
  EXPECT_EQ(bytes(one.target->shapeBlock, 4 * MdlCloudShape::SIZE), bytes(two.target->shapeBlock, 4 * MdlCloudShape::SIZE));
  EXPECT_EQ(bytes(one.target->shapeOwners, 4), bytes(two.target->shapeOwners, 4));
  EXPECT_EQ(bytes(one.target->shapeLocalIndices, 4), bytes(two.target->shapeLocalIndices, 4));
}

// ---- Geometry: seams, bone groups, levels ------------------------------------------------

// A quad part over `texture` whose vertex v is moved by group vertexGroups[v]
// of `groups` (bone lists), shifted by `dx`, with the seam entries `seams`
// (vertex, key A, key B).
ContentModel CombineQuad(const char16_t* texture, std::vector<std::vector<uint32_t>> groups,
                         std::vector<uint32_t> vertexGroups, float dx,
                         std::vector<std::array<uint32_t, 3>> seams = {}) {
  ContentModel m = ContentModelCompositePart(texture, {0});
  ContentModelGeoset& g = m.geosets[0];
  for (ContentVec3& p : g.positions) p[0] += dx;
  g.groupValues.clear();
  g.boneIndices.clear();
  for (const auto& bones : groups) {
    g.groupValues.push_back(uint32_t(bones.size()));
    g.boneIndices.insert(g.boneIndices.end(), bones.begin(), bones.end());
  }
  g.vertexGroups = vertexGroups;
  for (const auto& seam : seams) {
    std::array<uint8_t, 12> item{};
    std::memcpy(item.data(), seam.data(), 12);
    g.items.push_back(item);
  }
  return m;
}

// What the renderer was given for one geoset.
struct CombineMesh {
  uint32_t vertexSize = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> groupSizes, poseSlots;

  const uint8_t* Vertex(uint32_t v) const { return vertices.data() + size_t(v) * vertexSize; }
  float At(uint32_t v, uint32_t word) const {
    float f;
    std::memcpy(&f, Vertex(v) + 4 * word, 4);
    return f;
  }
  uint32_t Group(uint32_t v) const { return ByteGetU32(Vertex(v) + 12); }
};

CombineMesh CombineRead(HGrGeoset geoset) {
  CombineMesh m;
  const uint32_t format = GrGeosetGetFormat(geoset);
  m.vertexSize = GrFvfVertexSize(format);
  m.vertices.resize(size_t(GrGeosetGetVertexCount(geoset)) * m.vertexSize);
  m.indices.resize(GrGeosetGetIndexCount(geoset));
  uint32_t vertexBase = 0, indexBase = 0;
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  GrGeosetAppendTo(geoset, m.vertices.data(), format, m.indices.data(), &vertexBase, &indexBase, nullptr, &identity);
  const uint32_t* counts = nullptr;
  const uint32_t* list = nullptr;
  const uint32_t groups = GrGeosetGetGroupVertexCounts(geoset, &counts);
  GrGeosetGetTransformMap(geoset, &counts, &list);
  uint32_t slots = 0;
  for (uint32_t k = 0; k < groups; ++k) {
    m.groupSizes.push_back(counts[k]);
    slots += counts[k];
  }
  m.poseSlots.assign(list, list + slots);
  return m;
}

// The pose slot of skeleton bone `bone` after a combination (-1: none).
int32_t CombineSlotOf(const ModelAnimationDef* anim, const std::vector<ModelBone>& before, uint32_t bone) {
  uint32_t position = 0, slot = 0;
  for (uint32_t k = 0; k < anim->boneCount; ++k) {
    while (position < before.size() && before[position].track != anim->bones[k].track) ++position;
    const bool posed = !(anim->bones[k].flags & MODEL_BONE_NO_SLOT);
    if (position == bone) return posed ? int32_t(slot) : -1;
    slot += posed;
    ++position;
  }
  return -1;
}

TEST_F(MdlCombineTest, SeamVerticesWeldByKeyBatchAndTextureCoordinates) {
  struct Case {
    const char* name;
    const char16_t* secondTexture;
    float uvShift;           // of the second part's seam vertex
    uint32_t geosets;
    uint32_t firstVertices;  // of the first geoset
    bool welded;
  };
  const Case cases[] = {
      {"coordinates within 1/256", u"skin.dds", 0.003f, 1, 7, true},
      {"coordinates 0.5 apart", u"skin.dds", 0.5f, 1, 8, false},
      {"two batches", u"boots.dds", 0.0f, 2, 4, false},
  };
  const uint32_t kA = 0x51, kB = 0x7E;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Vertex 1 of the first quad is (1, 0, 0); vertex 0 of the second, moved
    // by 5, carries the same key with (almost) the same coordinates (1, 0).
    ContentModel first = CombineQuad(u"skin.dds", {{1}}, {}, 0, {{1, kA, kB}});
    ContentModel second = CombineQuad(k.secondTexture, {{1}}, {}, 5, {{0, kA, kB}});
    second.geosets[0].texSets[0][0] = {1 + k.uvShift, 0};
    second.geosets[0].normals[0] = {0, 1, 0};
    CombineRun c = Combine({Part(first), Part(second)}, Base());
    EXPECT_GT(MdlCombinePoolsPeakBytes(), 0u);  // held while combining, released after
    ASSERT_EQ(c.target->geosetCount, k.geosets);
    const CombineMesh a = CombineRead(c.target->geosets[0]);
    EXPECT_EQ(a.vertices.size() / a.vertexSize, k.firstVertices);
    // Index 1 of the first quad's list names its seam vertex; index 0 of the
    // second's (after the first's six) names the second's.
    const uint16_t one = a.indices[1];
    const CombineMesh& b = k.geosets == 1 ? a : CombineRead(c.target->geosets[1]);
    const uint16_t other = b.indices[k.geosets == 1 ? 6 : 0];
    EXPECT_EQ(one == other && k.geosets == 1, k.welded);
    // Every output vertex of the key has the first copy's position and normal.
    for (const auto& [mesh, v] : {std::pair{&a, one}, std::pair{&b, other}}) {
      EXPECT_EQ(mesh->At(v, 0), 1.0f);
      EXPECT_EQ(mesh->At(v, 1), 0.0f);
      EXPECT_EQ(mesh->At(v, 4), 0.0f);
      EXPECT_EQ(mesh->At(v, 6), 1.0f);
    }
    // The other vertices keep their own places.
    EXPECT_EQ(b.At(b.indices[k.geosets == 1 ? 7 : 1], 0), 6.0f);
  }
}

TEST_F(MdlCombineTest, SeamCopiesTakeOneGroupOfTheBonesThatMoveOtherVertices) {
  const uint32_t kA = 0x99, kB = 0x1;
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> firstGroups, secondGroups;
    float uvShift;
    std::vector<uint32_t> sizes;  // group sizes of the geoset
    std::vector<uint32_t> bones;  // the bones of the pose slots
  };
  const Case cases[] = {
      // The second part (seen first) has its seam vertex on {7}, which only
      // that vertex uses: the written vertex moves to {3}, and {7}, left
      // without runs, gets no index.
      {"only bone 3 moves others", {{3}}, {{7}, {3}}, 0.0f, {1}, {3}},
      // Neither 3 nor 7 moves another vertex: the copies keep their groups
      // and both bones take pose slots.
      {"neither moves others", {{3}, {1}}, {{7}, {1}}, 0.5f, {1, 1, 1}, {7, 1, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContentModel second = CombineQuad(u"skin.dds", k.secondGroups, {0, 1, 1, 1}, 5, {{0, kA, kB}});
    ContentModel first = CombineQuad(u"skin.dds", k.firstGroups, {0, 0, 0, 0}, 0, {{1, kA, kB}});
    if (k.firstGroups.size() > 1) first.geosets[0].vertexGroups = {1, 0, 1, 1};
    second.geosets[0].texSets[0][0] = {1 + k.uvShift, 0};
    ModelAnimationDef* anim = Base();
    const std::vector<ModelBone> before(anim->bones, anim->bones + anim->boneCount);
    CombineRun c = Combine({Part(second), Part(first)}, anim);
    ASSERT_EQ(c.target->geosetCount, 1u);
    const CombineMesh m = CombineRead(c.target->geosets[0]);
    EXPECT_EQ(m.groupSizes, k.sizes);
    std::vector<uint32_t> slots;
    for (uint32_t bone : k.bones) slots.push_back(uint32_t(CombineSlotOf(anim, before, bone)));
    EXPECT_EQ(m.poseSlots, slots);
    for (uint32_t v = 0; v < m.vertices.size() / m.vertexSize; ++v) EXPECT_LT(m.Group(v), k.sizes.size()) << v;
    EXPECT_TRUE(c.log.empty());
  }
}

TEST_F(MdlCombineTest, AWeldedVertexKeepsFourOfItsUsedBonesAndLogsTheRest) {
  std::vector<ModelGeometryDef*> parts;
  for (uint32_t bone = 1; bone <= 5; ++bone) parts.push_back(Part(CombineQuad(u"skin.dds", {{bone}}, {}, 0, {{0, 3, 4}})));
  CombineRun c = Combine(parts, Base());
  EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "too many seam groups for combine"), 1);
  const CombineMesh m = CombineRead(c.target->geosets[0]);
  // Five one-bone groups of the runs, then the welded vertex's {1, 2, 3, 4}.
  EXPECT_EQ(m.groupSizes, (std::vector<uint32_t>{1, 1, 1, 1, 1, 4}));
  EXPECT_EQ(m.Group(m.indices[0]), 5u);
  EXPECT_EQ(m.vertices.size() / m.vertexSize, 16u);
}

TEST_F(MdlCombineTest, ClothGroupsAndAnchorsTakePoseSlotsInTheirBatch) {
  ModelAnimationDef* anim = Base();
  const std::vector<ModelBone> before(anim->bones, anim->bones + anim->boneCount);
  CombineRun c = Combine({Part(CombineCloak())}, anim);
  ASSERT_EQ(c.target->geosetCount, 1u);
  const CombineMesh m = CombineRead(c.target->geosets[0]);
  // The cloth's right arm and the anchor's right hand come before the quad's head.
  EXPECT_EQ(m.groupSizes, (std::vector<uint32_t>{1, 1, 1}));
  std::vector<uint32_t> slots;
  for (uint32_t bone : {5u, 6u, 2u}) slots.push_back(uint32_t(CombineSlotOf(anim, before, bone)));
  EXPECT_EQ(m.poseSlots, slots);
  for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(m.Group(v), 2u);
}

TEST_F(MdlCombineTest, LevelListsFallBackToTheLevelBeforeAndTheGeosetsRunByLevel) {
  // First batch: a quad whose reduced levels equal its full list, and one
  // with a level-1 list of its own; second batch: both levels equal.
  ContentModel same = CombineQuad(u"skin.dds", {{1}}, {}, 0);
  ContentModel reduced = CombineQuad(u"skin.dds", {{1}}, {}, 2);
  reduced.geosets[0].levels[1] = {0, 1, 2};
  ContentModel other = CombineQuad(u"boots.dds", {{7}}, {}, 4);
  CombineRun c = Combine({Part(same), Part(reduced), Part(other)}, Base());
  ASSERT_EQ(c.target->geosetCount, 2u);
  const HGrGeoset* g = c.target->geosets;
  const uint32_t counts[3][2] = {{12, 6}, {9, 6}, {9, 6}};
  for (uint32_t level = 0; level < 3; ++level) {
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(GrGeosetGetIndexCount(g[2 * level + i]), counts[level][i]) << level << i;
  }
  // The level-1 list is the first quad's full list and the second's reduced one.
  const CombineMesh full = CombineRead(g[0]);
  const CombineMesh one = CombineRead(g[2]);
  const std::vector<uint16_t> expected = {full.indices[0], full.indices[1], full.indices[2], full.indices[3],
                                          full.indices[4], full.indices[5], full.indices[6], full.indices[7],
                                          full.indices[8]};
  EXPECT_EQ(one.indices, expected);
  // Equal levels share the geoset: level 2 of the first batch is level 1's,
  // both reduced levels of the second are its full one.
  EXPECT_EQ(g[4]->object, g[2]->object);
  EXPECT_EQ(g[3]->object, g[1]->object);
  EXPECT_EQ(g[5]->object, g[1]->object);
  EXPECT_NE(g[2]->object, g[0]->object);
  EXPECT_EQ(MdlGet(c.target->geosetRecords[1], MdlGeosetHead::material), 1u);
}

TEST_F(MdlCombineTest, ABatchOfMoreThan256GroupsIsLoggedAndNumberedOn) {
  // 257 vertices, each moved by its own pair of the 30-bone set's bones.
  ContentModel part = CombineQuad(u"skin.dds", {{0}}, {}, 0);
  ContentModelGeoset& g = part.geosets[0];
  g = ContentModelGeoset{};
  g.texSets.resize(1);
  for (uint32_t a = 0; a < CONTENT_COMPOSITE_SET_BONES && g.positions.size() < 257; ++a) {
    for (uint32_t b = a + 1; b < CONTENT_COMPOSITE_SET_BONES && g.positions.size() < 257; ++b) {
      g.vertexGroups.push_back(uint32_t(g.positions.size()));
      g.positions.push_back({float(a), float(b), 0});
      g.normals.push_back({0, 0, 1});
      g.texSets[0].push_back({0, 0});
      g.groupValues.push_back(2);
      g.boneIndices.insert(g.boneIndices.end(), {a, b});
    }
  }
  for (uint16_t v = 0; v + 2 < 257; v += 3) g.levels[0].insert(g.levels[0].end(), {v, uint16_t(v + 1), uint16_t(v + 2)});
  ModelAnimationDef* anim = Base(ContentModelCompositeSet().base);
  CombineRun c = Combine({Part(part)}, anim);
  EXPECT_TRUE(Logged(c, "Too many groups for '" + Shown(anim) + "'"));
  ASSERT_EQ(c.target->geosetCount, 1u);
  const CombineMesh m = CombineRead(c.target->geosets[0]);
  EXPECT_EQ(m.groupSizes.size(), 257u);
  EXPECT_EQ(m.Group(256), 256u);  // numbered on past 255
}

Vec3 CombineApply(const GrMatrix& m, const float p[3]) {
  Vec3 out;
  float* o = &out.x;
  for (int r = 0; r < 3; ++r) o[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
  return out;
}

TEST_F(MdlCombineTest, TheCombinedSkinMovesEveryVertexWhereItsPartMovedIt) {
  // The left hand's quad meets one moved by the right hand at a seam whose
  // copies both follow the left hand.
  ContentModel left = CombineQuad(u"skin.dds", {{4}}, {}, 0, {{1, 0x5EA, 1}});
  ContentModel right = CombineQuad(u"skin.dds", {{4}, {6}}, {0, 1, 1, 1}, 1, {{0, 0x5EA, 1}});
  right.geosets[0].texSets[0][0] = {1, 0};
  const ContentModel contents[] = {left, right};
  ModelAnimationDef* anim = Base();
  const std::vector<ModelBone> before(anim->bones, anim->bones + anim->boneCount);
  CombineRun c = Combine({Part(left), Part(right)}, anim);
  ASSERT_EQ(c.target->geosetCount, 1u);
  const CombineMesh m = CombineRead(c.target->geosets[0]);
  ASSERT_EQ(m.indices.size(), 12u);
  EXPECT_EQ(m.vertices.size() / m.vertexSize, 7u);
  // The compacted bone of each pose slot.
  std::vector<uint32_t> slotBone;
  for (uint32_t k = 0; k < anim->boneCount; ++k) {
    if (!(anim->bones[k].flags & MODEL_BONE_NO_SLOT)) slotBone.push_back(k);
  }
  for (int32_t time : {0, 250, 700}) {
    SCOPED_TRACE(time);
    const std::vector<GrMatrix> original = CombinePoseByParents(before, time);
    const std::vector<GrMatrix> compacted = CombinePoseByPops(anim, time);
    for (uint32_t j = 0; j < 12; ++j) {
      const ContentModelGeoset& g = contents[j / 6].geosets[0];
      const uint16_t source = g.levels[0][j % 6];
      const uint32_t partGroup = g.vertexGroups.empty() ? 0 : g.vertexGroups[source];
      const float* at = g.positions[source].data();
      const Vec3 expected = CombineApply(original[g.boneIndices[partGroup]], at);
      const uint32_t v = m.indices[j];
      ASSERT_EQ(m.groupSizes[m.Group(v)], 1u);
      const float here[3] = {m.At(v, 0), m.At(v, 1), m.At(v, 2)};
      const Vec3 actual = CombineApply(compacted[slotBone[m.poseSlots[m.Group(v)]]], here);
      EXPECT_NEAR(actual.x, expected.x, 1e-4f) << j;
      EXPECT_NEAR(actual.y, expected.y, 1e-4f) << j;
      EXPECT_NEAR(actual.z, expected.z, 1e-4f) << j;
    }
  }
}

// The fuzz target's seeds: an options byte, then each part's length and
// expanded file (rewritten with XQ_UPDATE_GOLDEN=1).
TEST(MdlCombineSeeds, FuzzSeedsAreTheBuilderParts) {
  auto seed = [](uint8_t slotsAndFlag, std::vector<ContentModel> parts) {
    std::vector<uint8_t> bytes = {uint8_t(slotsAndFlag | (parts.size() - 1))};
    for (const ContentModel& part : parts) {
      const ContentBytes file = ContentModelExpanded(part).Bytes();
      const uint32_t length = uint32_t(file.size());
      bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
      bytes.insert(bytes.end(), file.begin(), file.end());
    }
    return bytes;
  };
  ContentModel slotted = ContentModelCompositePart(u"cape.dds", {1});
  slotted.extendedStages = 1;
  slotted.stageMaterials[0].stages[0].blit = 3;  // slot 2
  ContentModel lit = ContentModelCompositePart(u"lamp.dds", {2});
  lit.lights.push_back({});
  ExpectFuzzSeedsCurrent("MdlCombine",
                         {{"two-parts", seed(0xF8, {ContentModelCompositePart(u"skin.dds", {1}),
                                                    ContentModelCompositePart(u"boots.dds", {7})})},
                          {"clouds-cloth-binary", seed(0xF8, {CombineTorch(), CombineCloak(), CombineShiny()})},
                          {"empty-slot", seed(0x04 | 0xD8, {slotted, ContentModelCompositePart(u"skin.dds", {3})})},
                          {"refused-light", seed(0, {lit, ContentModelCompositePart(u"skin.dds", {1, 2, 3, 4})})},
                          {"seam", seed(0xF9, {CombineQuad(u"skin.dds", {{3}}, {}, 0, {{1, 5, 6}}),
                                               CombineQuad(u"skin.dds", {{7}, {3}}, {0, 1, 1, 1}, 5, {{0, 5, 6}})})}});
}

}  // namespace
