// The definition records: creation with the name in the same allocation, and
// the release of their content. Every array is owned by one definition; a
// clone starts with its base's arrays and owns only those it replaced, which
// is told array by array by pointer.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlInternal.h"

#include <new>

namespace {

// The object and its name share one block. For a five-letter name, chars is 6 with the terminator,
// and the copy starts right behind the sizeof(T) bytes of the object. The name needs no free of
// its own and stays readable until operator delete gives the block back.
template <typename T>
T* CreateDef(uint32_t kind, const wchar* name) {
  EDASSERT(name);
  size_t chars = StrLenW(name) + 1;
  size_t bytes = sizeof(T) + chars * sizeof(wchar);
  void* block = MEMALLOC(bytes, MEM_FLAG_ZERO);
  T* def = new (block) T();
  wchar* copy = reinterpret_cast<wchar*>(static_cast<uint8_t*>(block) + sizeof(T));
  MemCopy(copy, name, chars * sizeof(wchar));
  def->kind = kind;
  def->name = copy;
  return def;
}

// Ownership is told by pointer identity alone: an array equal to the base's is shared and left
// alone. A null baseArray makes every non-null array count as owned.
template <typename T>
void FreeOwned(T* array, T* baseArray) {
  if (array && array != baseArray) MemFree(array);
}

// Releases the handles but not the table holding them, so it must run before the table is freed. A
// null table is accepted whatever the count.
void CloseEach(HandleRec** handles, uint32_t count) {
  if (!handles) return;
  for (uint32_t i = 0; i < count; ++i) HandleReleaseIfSet(&handles[i]);
}

// The wipe also clears the points, so they are filled again; an emptied definition then has the
// same points as a newly created one.
void ResetAnimationContent(ModelAnimationContent* c) {
  *c = ModelAnimationContent{};
  for (auto& point : c->points) {
    for (uint32_t k = 0; k < 3; ++k) point[k] = MDL_POINT_DEFAULT[k];
  }
}

// Handles are released first, while the tables and counts are still intact, then the tables are
// freed. The content is emptied last so that no freed pointer stays behind in the definition.
void ReleaseGeometry(ModelGeometryDef* def) {
  ModelGeometryContent& c = *def;
  const uint32_t names = c.textureNames.count;
  // One table holds the geosets of all detail levels, geosetCount handles per level, hence the
  // product.
  CloseEach(c.geosets, MODEL_GEOSET_LEVELS * c.geosetCount);
  CloseEach(c.collisionGeosets, c.collisionCount);
  CloseEach(c.fileTextures, names);
  CloseEach(c.mipTextures, names);
  CloseEach(c.slotTextures, MODEL_SLOT_TEXTURES);
  CloseEach(c.pairedSlotTextures, MODEL_SLOT_TEXTURES);
  CloseEach(c.debugNormalGeosets, c.geosetCount);
  CloseEach(c.debugVolumes, c.debugVolumeCount);
  CloseEach(c.debugWalls, CountOf(c.debugWalls));
  CloseEach(c.debugPaths, CountOf(c.debugPaths));
  CloseEach(c.debugBoneDisplays, c.geosetCount);
  ModelMaterialSetsDestroy(def);

  // A geometry definition has no base: every array is its own.
  auto owned = [](void* array) { FreeOwned<void>(array, nullptr); };
  owned(c.lights);
  owned(c.lightTracks);
  owned(c.emitters);
  owned(c.shapeBlock);
  owned(c.shapeOwners);
  owned(c.shapeLocalIndices);
  owned(c.cloth);
  owned(c.lightning);
  owned(c.lightningEndpoints);
  owned(c.lightningPoints);
  owned(c.streaks);
  owned(c.segments);
  owned(c.geosetRecords);
  owned(c.geosets);
  owned(c.collisionGeosets);
  owned(c.collisionMeshes);
  owned(c.visibilityObjects);
  owned(c.textureNames.names);
  owned(c.fileTextures);
  owned(c.materialNames.names);
  owned(c.stageMaterials);
  owned(c.stageArrayTable);
  owned(c.binaryMaterials);
  owned(c.debugNormalGeosets);
  owned(c.debugVolumes);
  owned(c.debugBlock);
  owned(c.debugBoneDisplays);
  owned(c.mipTextures);
  c = ModelGeometryContent{};
}

// Frees the arrays a definition owns, its sub-definition table aside.
void FreeAnimationArrays(ModelAnimationContent& c, const ModelAnimationContent* base) {
// Without a base each field is compared with null, so whatever is set is freed. The animationFiles
// table is left to the callers: ReleaseAnimation must drop its references first, and
// ModelAnimationDefResetToBase may keep it.
#define XQ_MDL_OWNED(field) FreeOwned(c.field, base ? base->field : nullptr)
  XQ_MDL_OWNED(sequences);
  XQ_MDL_OWNED(soundBlock);
  XQ_MDL_OWNED(names.names);
  XQ_MDL_OWNED(events);
  XQ_MDL_OWNED(pairedKeys);
  XQ_MDL_OWNED(pairs);
  XQ_MDL_OWNED(eventModelNames.names);
  XQ_MDL_OWNED(boneSets);
  XQ_MDL_OWNED(bones);
  XQ_MDL_OWNED(visibilityTracks);
  XQ_MDL_OWNED(texTransforms);
  XQ_MDL_OWNED(wordTracks.tracks);
  XQ_MDL_OWNED(colourTracks.tracks);
  XQ_MDL_OWNED(floatTracks.tracks);
  XQ_MDL_OWNED(fourFloatTracks.tracks);
  XQ_MDL_OWNED(byteTracks.tracks);
  XQ_MDL_OWNED(linkPoints);
  XQ_MDL_OWNED(animationFileNames.names);
#undef XQ_MDL_OWNED
}

void ReleaseAnimation(ModelAnimationDef* def) {
  ModelAnimationContent& c = *def;
  const ModelAnimationContent* base = def->base;
  // Sub-definitions referenced through a shared array are the base's references.
  if (c.animationFiles && !(base && c.animationFiles == base->animationFiles)) {
    for (uint32_t i = 0; i < c.animationFileNames.count; ++i) {
      if (c.animationFiles[i]) ModelDefRelease(c.animationFiles[i]);
    }
  }
  FreeAnimationArrays(c, base);
  FreeOwned(c.animationFiles, base ? base->animationFiles : nullptr);
  ResetAnimationContent(&c);
}

}  // namespace

void ModelDefBase::operator delete(void* block) { MemFree(block); }

// Runs after the derived destructor has released the content. The name lies in the block itself,
// so it can still be read while the definition is taken out of the cache.
ModelDefBase::~ModelDefBase() {
  EDASSERT(refCount == 0);
  if (ListLinkIsLinked(&releaseLink)) ListLinkUnlink(&releaseLink);
  ModelDefCacheRemove(this);
}

// The content is released here and not in ~ModelDefBase, because the release casts to the derived
// type, whose members are gone by then.
ModelGeometryDef::~ModelGeometryDef() { ModelDefReleaseContent(this); }

ModelAnimationDef::~ModelAnimationDef() {
  // The content goes before the base reference: telling owned arrays from shared ones reads the
  // base's pointers.
  ModelDefReleaseContent(this);
  if (base) ModelDefRelease(base);
}

ModelGeometryDef* ModelGeometryDefCreate(const wchar* name) {
  ModelGeometryDef* def = CreateDef<ModelGeometryDef>(MODEL_DEF_GEOMETRY, name);
  ListRawInit(&def->materialSets, 0);
  return def;
}

ModelAnimationDef* ModelAnimationDefCreate(const wchar* name) {
  ModelAnimationDef* def = CreateDef<ModelAnimationDef>(MODEL_DEF_ANIMATION, name);
  ResetAnimationContent(def);
  return def;
}

void ModelDefReleaseContent(ModelDefBase* def) {
  EDASSERT(def);
  if (def->kind == MODEL_DEF_GEOMETRY) {
    ReleaseGeometry(static_cast<ModelGeometryDef*>(def));
  } else {
    EDASSERT(def->kind == MODEL_DEF_ANIMATION);
    ReleaseAnimation(static_cast<ModelAnimationDef*>(def));
  }
  MemFree(def->ownedData);
  def->ownedData = nullptr;
  def->ownedData2 = nullptr;
}

ModelAnimationDef* ModelAnimationDefClone(ModelAnimationDef* source) {
  // Cloning is one level deep: a clone cannot be the source of another, so an array is either the
  // clone's own or that of its direct base.
  EDASSERT(source && !source->base);
  ModelAnimationDef* clone = ModelAnimationDefCreate(source->name);
  // Only the content part is assigned, which makes every array shared at first. The reference
  // taken on the source keeps those arrays alive as long as the clone.
  static_cast<ModelAnimationContent&>(*clone) = static_cast<const ModelAnimationContent&>(*source);
  ModelDefAddRef(source);
  clone->base = source;
  // The clone holds clones of the sub-definitions in a table of its own; a
  // file that did not load stays missing (the rebuild then combines nothing).
  const uint32_t n = source->animationFileNames.count;
  if (source->animationFiles && n) {
    auto** subs = static_cast<ModelAnimationDef**>(MEMALLOC(sizeof(ModelAnimationDef*) * n, MEM_FLAG_ZERO));
    for (uint32_t i = 0; i < n; ++i) {
      if (!source->animationFiles[i]) continue;
      subs[i] = ModelAnimationDefClone(source->animationFiles[i]);
      // The table holds one reference on each sub-clone, which ReleaseAnimation drops again.
      ModelDefAddRef(subs[i]);
    }
    clone->animationFiles = subs;
  }
  return clone;
}

// Drops what the clone replaced and shares the base's arrays again, sub-definitions first. The
// clone's own table survives, so its sub-clones and their references need not be made anew.
void ModelAnimationDefResetToBase(ModelAnimationDef* clone) {
  EDASSERT(clone && clone->base);
  ModelAnimationDef** subs = clone->animationFiles;
  const bool ownSubs = subs && subs != clone->base->animationFiles;
  for (uint32_t i = 0; ownSubs && i < clone->animationFileNames.count; ++i) {
    if (subs[i]) ModelAnimationDefResetToBase(subs[i]);
  }
  FreeAnimationArrays(*clone, clone->base);
  static_cast<ModelAnimationContent&>(*clone) = static_cast<const ModelAnimationContent&>(*clone->base);
  // The assignment above has put the base's table here; without this line the clone's own table
  // would be lost.
  if (ownSubs) clone->animationFiles = subs;
}
