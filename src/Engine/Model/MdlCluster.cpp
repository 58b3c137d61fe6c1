// Groundcover plant kinds: one geoset and one texture per model file, drawn
// many times by the map's clusters instead of model instances.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Platform/Os/OsPathApi.h"

#include <vector>

namespace {

// Loads model files that each stand for one repeated plant and hands back a geoset, a texture
// index and flags per file. ModelCreateCluster first loads and holds all definitions, then checks
// each with ClusterTextureName and gathers the textures in a table, so files that name the same
// texture share one index. The table borrows its strings from the definitions, which is why they
// are released only after it is complete.
constexpr uint32_t kClusterOperation = 7;
constexpr uint32_t kAllowedMaterialFlags = GR_MATERIAL_DISABLE_CULLING;
constexpr uint32_t kAllowedStageFlags = 0x40000;
constexpr uint32_t kSlotMask = 0x1F;
constexpr uint32_t kFlagGeometry20 = 0x20;
constexpr uint32_t kFvfTexture = 0x100 | 0x200;

struct ClusterTexture {
  const wchar* folder;  // into a file or texture name
  size_t folderLength;
  const wchar* name;
};

// Length of the folder part of a path: up to its last separator.
size_t FolderLength(const wchar* path) {
  // The separator itself is not counted: "art/leaf.dds" gives 3, and a bare "leaf.dds" gives 0.
  size_t end = 0;
  for (size_t i = 0; path[i]; ++i) {
    if (path[i] == u'/' || path[i] == u'\\' || path[i] == u':') end = i;
  }
  return end;
}

bool Loaded(const ModelGeometryDef* g) {
  return g->geosetCount || g->clothCount || g->emitterCount || g->lightningCount || g->streakCount;
}

// Checks the low five bits of every blit value. A definition with stages is searched in its stage
// array first, and then in the texture references of its binary materials, if it has them.
bool UsesSlot(const ModelGeometryDef* g) {
  if (g->stageCount) {
    const uint32_t* blits = ModelStageArray(*g, MODEL_STAGE_BLIT);
    for (uint32_t s = 0; s < g->stageCount; ++s) {
      if ((blits[s] & kSlotMask) < MODEL_SLOT_TEXTURES) return true;
    }
  }
  const ModelTextureRef* refs = g->binaryMaterialCount ? ModelTextureRefs(*g) : nullptr;
  for (uint32_t k = 0; k < g->textureRefCount; ++k) {
    if ((refs[k].blit & kSlotMask) < MODEL_SLOT_TEXTURES) return true;
  }
  return false;
}

// The texture name of a cluster model; null when the file is not one. A
// file without a texture name cannot be given a texture index, and one whose
// geoset the renderer cannot build has no geoset to give: both fail too.
const wchar* ClusterTextureName(const ModelGeometryDef* g) {
  // Stage and binary materials are counted together, so exactly one of either kind is accepted.
  // The name count is tested here because names[0] is returned below.
  if (g->geosetCount != 1 || g->stageMaterialCount + g->binaryMaterialCount != 1 || UsesSlot(g) ||
      !g->textureNames.count || !ModelRendererTakes(*g)) {
    return nullptr;
  }
  if (g->stageMaterialCount) {
    const ModelStageMaterial& m = g->stageMaterials[0];
    // Only the first stage of the only material is examined, so at least one stage must exist
    // before the arrays are read.
    if ((m.materialFlags & ~kAllowedMaterialFlags) || !m.stageCount || !g->stageCount) return nullptr;
    if ((ModelStageArray(*g, MODEL_STAGE_FLAGS)[0] & ~kAllowedStageFlags) ||
        ModelStageArray(*g, MODEL_STAGE_OPERATION)[0] != kClusterOperation) {
      return nullptr;
    }
    // Missing this flag only gives a warning; the model is still accepted.
    if (!(m.materialFlags & GR_MATERIAL_DISABLE_CULLING)) {
      MdlDisplayName shown(g->name);
      LogMsg(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", shown.text);
    }
  }
  return g->textureNames.names[0];
}

}  // namespace

void ModelCreateCluster(uint32_t n, const wchar* const* names, HGrGeoset* geosets, uint32_t* textureCount,
                        uint32_t* textureIndex, HGrTexture* textures, uint32_t* flags) {
  EDASSERT(n && names && geosets && textureCount && textureIndex && textures && flags);
  std::vector<ModelGeometryDef*> defs(n, nullptr);
  for (uint32_t i = 0; i < n; ++i) {
    HFile file = ModelOpenBloated(names[i], FILE_OPEN_READ);
    // A name that does not open leaves its entry in defs null, and the second loop then clears its
    // results.
    if (!file) continue;
    ModelGeometryDef* g = nullptr;
    ModelLoad(names[i], &g, nullptr, nullptr);
    HandleClose(file);
    if (!g) continue;
    // The reference keeps the definition alive through the second loop. One without content gives
    // it back at once and counts as not loaded.
    ModelDefAddRef(g);
    if (!Loaded(g)) {
      ModelDefRelease(g, true);
      continue;
    }
    defs[i] = g;
  }

  std::vector<ClusterTexture> table;
  for (uint32_t i = 0; i < n; ++i) {
    textureIndex[i] = 0;
    textures[i] = nullptr;
    ModelGeometryDef* g = defs[i];
    if (!g) {
      geosets[i] = nullptr;
      continue;
    }
    const wchar* texture = ClusterTextureName(g);
    if (!texture) {
      MdlDisplayName shown(g->name);
      LogMsg(2, "Model: GetClusterInfo failed on '%S' %s", shown.text, "(undefined)");
      continue;
    }
    ModelBuildGeosets(g);
    geosets[i] = g->geosets[0] ? HandleDuplicate(g->geosets[0]) : nullptr;
    const uint32_t format = MdlGet(g->geosetRecords[0], MdlGeosetHead::vertexFormat);
    flags[i] = ((format & kFvfTexture) ? MODEL_CLUSTER_TEXTURED : 0) |
               ((g->flags & kFlagGeometry20) ? MODEL_CLUSTER_GEOMETRY_FLAG : 0);

    // A relative texture name is told apart by the model's own folder. Two models in "plants/"
    // naming "leaf.dds" share an index, while one in "rocks/" with the same name gets its own.
    const wchar* folder = OsPathIsRelative(texture) ? g->name : texture;
    const size_t folderLength = FolderLength(folder);
    size_t k = 0;
    while (k < table.size() && !(table[k].folderLength == folderLength && !StrCmpIW(table[k].name, texture) &&
                                 (!folderLength || !StrCmpIW(table[k].folder, folder, folderLength)))) {
      ++k;
    }
    if (k == table.size()) {
      table.push_back({folder, folderLength, texture});
      // Each turn adds at most one entry, so k is never above i and this place in textures has
      // already been cleared.
      textures[k] = MdlTexLoadTexture(g->name, texture, false, 2);
    }
    textureIndex[i] = uint32_t(k);
  }
  *textureCount = uint32_t(table.size());
  // Must stay last, because the table entries point at names inside these definitions.
  for (ModelGeometryDef* g : defs) {
    if (g) ModelDefRelease(g, true);
  }
}
