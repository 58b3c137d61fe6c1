// Definition records: creation, and the release of their content, which
// frees and closes what a definition owns exactly once (a clone only what it
// does not share with its base).
#include "Base/rtl/MemApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using MdlDefTest = GrFixture;

template <typename T>
T* Block(size_t bytes = 16) {
  return static_cast<T*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
}

uint32_t LiveHandles() {
  uint32_t chunks = 0, live = 0;
  HandleTestGetPool(&chunks, &live);
  return live;
}

bool IsZero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i]) return false;
  }
  return true;
}

// Gives every array of the geometry content, and the owned data, a block of
// its own (handle arrays with room for what the test puts there); returns
// how many blocks that is.
uint64_t GiveGeometryArrays(ModelGeometryDef* def) {
  def->ownedData = Block<void>(64);
  def->geosetRecords = Block<const uint8_t*>();
  def->geosets = Block<HGrGeoset>(sizeof(HGrGeoset) * 6);
  def->collisionGeosets = Block<HGrGeoset>();
  def->textureNames.names = Block<const wchar*>();
  def->fileTextures = Block<HGrTexture>();
  def->mipTextures = Block<HGrTexture>();
  def->debugNormalGeosets = Block<HGrGeoset>();
  def->debugVolumes = Block<HandleRec*>();
  def->debugBoneDisplays = Block<HandleRec*>();
  for (uint8_t** slot : {&def->lights, &def->emitters, &def->shapeBlock, &def->shapeOwners, &def->shapeLocalIndices,
                         &def->lightning, &def->lightningEndpoints, &def->lightningPoints, &def->streaks,
                         &def->segments, &def->collisionMeshes}) {
    *slot = Block<uint8_t>();
  }
  def->lightTracks = Block<const uint8_t*>();
  def->cloth = Block<const uint8_t*>();
  def->visibilityObjects = Block<ModelVisibilityObject>();
  def->materialNames.names = Block<const wchar*>();
  def->stageMaterials = Block<ModelStageMaterial>();
  def->stageArrayTable = Block<void*>(sizeof(void*) * MODEL_STAGE_ARRAYS);
  def->binaryMaterials = Block<ModelBinaryMaterial>();
  def->debugBlock = Block<void>();
  return 29;
}

TEST_F(MdlDefTest, NewDefinitionsAreEmptyWithTheirNameInTheSameBlock) {
  ModelAnimationDef* anim = ModelAnimationDefCreate(u"0x12345");
  EXPECT_EQ(anim->kind, uint32_t(MODEL_DEF_ANIMATION));
  EXPECT_EQ(anim->refCount, 0u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(anim->name), reinterpret_cast<const uint8_t*>(anim) + sizeof *anim);
  EXPECT_EQ(std::u16string(anim->name), u"0x12345");
  for (const auto& point : anim->points) {
    EXPECT_EQ(point[0], 36.0f);
    EXPECT_EQ(point[1], 72.0f);
    EXPECT_EQ(point[2], 0.0f);
  }
  EXPECT_EQ(anim->base, nullptr);
  EXPECT_EQ(anim->sequences, nullptr);

  ModelGeometryDef* geo = ModelGeometryDefCreate(u"");
  EXPECT_EQ(geo->kind, uint32_t(MODEL_DEF_GEOMETRY));
  EXPECT_EQ(geo->name[0], 0);
  EXPECT_TRUE(ListRawIsEmpty(&geo->materialSets));
  EXPECT_TRUE(IsZero(static_cast<ModelGeometryContent*>(geo), sizeof(ModelGeometryContent)));
  delete anim;
  delete geo;
}

TEST_F(MdlDefTest, GeometryContentReleaseFreesEveryArrayAndClosesEveryHandleOnce) {
  const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t tri[3] = {0, 1, 2};
  auto geoset = [&] { return GrGeosetCreate(3, 0x1, const_cast<float*>(vertices), 3, const_cast<uint16_t*>(tri), 0); };
  auto texture = [] { return GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0); };

  const uint32_t liveBefore = LiveHandles();
  // Nine geosets, a second handle to the first, four textures.
  std::vector<HandleRec*> h;
  for (int i = 0; i < 9; ++i) h.push_back(geoset());
  h.push_back(HandleDuplicate(h[0]));
  for (int i = 0; i < 4; ++i) h.push_back(texture());
  ModelGeometryDef* def = ModelGeometryDefCreate(u"model");
  GiveGeometryArrays(def);
  def->ownedData2 = def->ownedData;
  def->geosetCount = 2;
  def->geosets[0] = h[0];
  def->geosets[1] = h[1];
  def->geosets[2] = h[9];  // a level equal to the one before: a second handle
  def->geosets[4] = h[2];  // levels may be missing
  def->collisionCount = 1;
  def->collisionGeosets[0] = h[3];
  def->textureNames.count = 2;
  def->fileTextures[1] = h[10];
  def->mipTextures[0] = h[11];
  def->slotTextures[5] = h[12];
  def->pairedSlotTextures[0] = h[13];
  def->debugNormalGeosets[1] = h[4];
  def->debugVolumeCount = 1;
  def->debugVolumes[0] = h[5];
  def->debugWalls[1] = h[6];
  def->debugPaths[2] = h[7];
  def->debugBoneDisplays[0] = h[8];
  def->materialNames.count = 1;
  def->flags = 0x41;
  def->fileFlags = 0x1000;
  def->stageCount = 3;
  EXPECT_EQ(LiveHandles(), liveBefore + h.size());

  // The handles close once each (a second close would stop the program);
  // the blocks are freed once each (ASan), every one of them (counted below
  // without handles, whose objects free memory of their own).
  ModelDefReleaseContent(def);
  EXPECT_EQ(LiveHandles(), liveBefore);
  EXPECT_TRUE(IsZero(static_cast<ModelGeometryContent*>(def), sizeof(ModelGeometryContent)));
  EXPECT_EQ(def->ownedData, nullptr);
  EXPECT_EQ(def->ownedData2, nullptr);
  EXPECT_EQ(std::u16string(def->name), u"model");

  // Released twice, or destroyed after the release, nothing is freed again.
  MemTestCountStart(false);
  ModelDefReleaseContent(def);
  EXPECT_EQ(MemTestCountStop().frees, 0u);

  // The same blocks without the handles: each is one free.
  const uint64_t arrays = GiveGeometryArrays(def);
  MemTestCountStart(false);
  ModelDefReleaseContent(def);
  EXPECT_EQ(MemTestCountStop().frees, arrays);
  delete def;
}

TEST_F(MdlDefTest, ArraysWithoutHandlesAreFreedOneByOne) {
  ModelAnimationDef* def = ModelAnimationDefCreate(u"anim");
  void** slots[] = {
      reinterpret_cast<void**>(&def->sequences),        reinterpret_cast<void**>(&def->soundBlock),
      reinterpret_cast<void**>(&def->names.names),      reinterpret_cast<void**>(&def->events),
      reinterpret_cast<void**>(&def->pairedKeys),       reinterpret_cast<void**>(&def->pairs),
      reinterpret_cast<void**>(&def->eventModelNames.names), reinterpret_cast<void**>(&def->boneSets),
      reinterpret_cast<void**>(&def->bones),            reinterpret_cast<void**>(&def->visibilityTracks),
      reinterpret_cast<void**>(&def->texTransforms),    reinterpret_cast<void**>(&def->wordTracks.tracks),
      reinterpret_cast<void**>(&def->colourTracks.tracks), reinterpret_cast<void**>(&def->floatTracks.tracks),
      reinterpret_cast<void**>(&def->fourFloatTracks.tracks), reinterpret_cast<void**>(&def->byteTracks.tracks),
      reinterpret_cast<void**>(&def->linkPoints),       reinterpret_cast<void**>(&def->animationFileNames.names),
      &def->ownedData,
  };
  for (void** slot : slots) *slot = Block<void>();
  def->sequenceCount = 4;
  def->points[1][2] = 5.0f;

  MemTestCountStart(false);
  ModelDefReleaseContent(def);
  EXPECT_EQ(MemTestCountStop().frees, CountOf(slots));
  for (void** slot : slots) EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(def->sequenceCount, 0u);
  EXPECT_EQ(def->points[1][2], 0.0f);  // back to (36, 72, 0)
  EXPECT_EQ(def->points[1][1], 72.0f);
  delete def;
}

TEST_F(MdlDefTest, CloneFreesOnlyTheArraysItDoesNotShareWithItsBase) {
  ModelAnimationDef* base = ModelAnimationDefCreate(u"base");
  base->sequences = Block<ModelSequence>();
  base->bones = Block<ModelBone>();
  base->linkPoints = Block<uint8_t>();
  base->sequenceCount = 1;
  ModelDefAddRef(base);

  // A clone: the base's content copied, so every array is shared until the
  // clone replaces one.
  ModelAnimationDef* clone = ModelAnimationDefCreate(u"base");
  static_cast<ModelAnimationContent&>(*clone) = *base;
  clone->base = base;
  ModelDefAddRef(base);
  clone->linkPoints = Block<uint8_t>();

  MemTestCountStart(false);
  ModelDefReleaseContent(clone);
  EXPECT_EQ(MemTestCountStop().frees, 1u);  // its own link points only
  EXPECT_EQ(clone->base, base);             // a released clone keeps its base
  EXPECT_EQ(clone->bones, nullptr);
  // The base's arrays are still whole (ASan would see a use after free).
  std::memset(base->sequences, 1, 16);
  std::memset(base->bones, 1, 16);

  // Destroying the clone releases its base; the base goes with its last reference.
  delete clone;
  EXPECT_EQ(base->refCount, 1u);
  MemTestCountStart(false);
  ModelDefRelease(base, true);
  EXPECT_EQ(MemTestCountStop().frees, 4u);  // three arrays and the record
}

TEST_F(MdlDefTest, AnimationFilesAreReleasedWithTheContentUnlessShared) {
  ModelAnimationDef* held = ModelAnimationDefCreate(u"1");
  ModelAnimationDef* last = ModelAnimationDefCreate(u"2");
  ModelDefAddRef(held);
  ModelDefAddRef(held);
  ModelDefAddRef(last);
  ModelAnimationDef* def = ModelAnimationDefCreate(u"model");
  ModelDefAddRef(def);
  def->animationFileNames = {3, Block<const wchar*>()};
  def->animationFiles = Block<ModelAnimationDef*>(3 * sizeof(void*));
  def->animationFiles[0] = held;
  def->animationFiles[2] = last;  // a file that did not load leaves a gap

  ModelAnimationDef* clone = ModelAnimationDefCreate(u"model");
  static_cast<ModelAnimationContent&>(*clone) = *def;
  clone->base = def;
  ModelDefAddRef(def);
  ModelDefReleaseContent(clone);  // shares the base's references: drops none
  EXPECT_EQ(held->refCount, 2u);
  EXPECT_EQ(last->refCount, 1u);
  delete clone;

  ModelDefReleaseContent(def);
  EXPECT_EQ(held->refCount, 1u);  // `last` went with its only reference
  EXPECT_EQ(def->animationFiles, nullptr);
  ModelDefRelease(held);
  ModelDefRelease(def);
  ModelDefReleaseAll();  // the released definitions wait on the release list
}

}  // namespace
