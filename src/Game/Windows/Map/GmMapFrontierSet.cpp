// A continent's frontiers: the groups drawn on it with their textures, the
// field's parameters, and one source per location of the region, grouped
// by its level status.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "Game/Windows/Map/GmMapFrontierApi.h"

namespace {
constexpr uint32_t kGmMapFrontierSetRow = 2;  // the one continent with frontiers
constexpr uint32_t kGmMapFrontierSetTextures[2] = {265588, 265590};  // groups 0 and 1
constexpr float kGmMapFrontierSetScale = 2.0f;
constexpr uint32_t kGmMapFrontierSetHidden = 4;  // level status of a location outside the field

uint32_t GmMapFrontierSetGroups(uint32_t region) { return region == kGmMapFrontierSetRow ? 2 : 0; }
}  // namespace

HandleRec* GmMapFrontierMaterial(HandleRec* texture) {
  // The texture times the vertex colour (its alpha the line's strength), blended over the map.
  const uint32_t blend = 7, stages = 1, argument = 0x33, colourOp = 13, alphaOp = 13, stageFlags = 0x142;
  HGrMaterial material = GrMaterialCreateEx(1, &blend, &stages, 1, &argument, &texture, &colourOp, &alphaOp,
                                            &stageFlags, nullptr, nullptr, 0x10003E0, 0);
  // Without a device there is none to refuse it.
  if (material && (!GrDeviceExists() || GrDeviceValidateMaterial(nullptr, material))) return material;
  HandleCloseSafe(material);
  const uint32_t code = 7, plainStage = 0x142;
  return GrMaterialCreate(1, &texture, &code, &plainStage, nullptr, nullptr, 992, 0);
}

void GmMapFrontierSetInit(GmMapFrontierSet* set, uint32_t region) {
  set->region = region;
  set->frontier = new GmMapFrontier;
  GmMapFrontierInit(set->frontier);
  for (uint32_t group = 0; group < GmMapFrontierSetGroups(region); ++group) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kGmMapFrontierSetTextures[group], name);
    HGrTexture texture = GrTextureLoad(name, 0);
    HGrMaterial material = GmMapFrontierMaterial(texture);
    GmMapFrontierSetGroupMaterial(set->frontier, group, material, kGmMapFrontierSetScale);
    HandleCloseSafe(texture);
    HandleCloseSafe(material);
  }
  GmMapFrontierSetParams(set->frontier, 20, 500, 1000, 0);
  GmMapFrontierSetCellSize(set->frontier, 25);
  GmMapFrontierSetAlphaRange(set->frontier, 0.17f, 0.18f);
  GmMapFrontierSetUpdate(set);
}

void GmMapFrontierSetDestroy(GmMapFrontierSet* set) {
  delete set->frontier;
  set->frontier = nullptr;
}

void GmMapFrontierSetUpdate(GmMapFrontierSet* set) {
  // Only the region rows that have location lists feed sources.
  if (set->region >= CONST_MISSION_GROUP_COUNT) return;
  uint32_t count = 0;
  const uint32_t* maps = ConstMissionRegionList(set->region, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const ViewPoint pos = GmMapMissionOf(maps[i]).mapPos();
    if (pos.x == 0 || pos.y == 0) continue;
    const uint32_t status = GmMapLevelStatus(maps[i]);
    if (status == kGmMapFrontierSetHidden) {
      GmMapFrontierRemoveSource(set->frontier, maps[i]);
    } else {
      GmMapFrontierSetSource(set->frontier, maps[i], status, {float(pos.x), -float(pos.y)});
    }
  }
}

void GmMapFrontierSetCollectModels(GmMapFrontierSet* set, std::vector<HandleRec*>* models) {
  EDASSERT(models != nullptr && models->empty());
  for (uint32_t group = 0; group < GmMapFrontierSetGroups(set->region); ++group)
    if (HandleRec* model = GmMapFrontierGroupModel(set->frontier, group)) models->push_back(model);
}
