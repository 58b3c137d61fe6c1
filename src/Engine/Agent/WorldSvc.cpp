// The table of the world's services and its test seam.
#include "Engine/Agent/WorldSvcApi.h"

namespace {

const WorldSvc kDefaults = {
    MapExists,
    MapGetCurrentId,
    MapGetRect,
    MapPathIsUpToDate,
    MapEnvFade,
    MapTerrainEnableTasks,
    GrTextureAdjustColor,
    DnRequestFiles,
    DnWhenReady,
    DnCancelWhenReady,
    DnFlushRequests,
    DnTrackIsMode2,
    DnSetPaused,
    MapGetTerrainAltitude,
    PostProcStartFade,
    PostProcSetAmountTarget,
    PostProcSetPairTarget,
    PostProcStopFade,
    PostProcSetColorTarget,
    MapSetMusicHook,
    nullptr,
    nullptr,
    nullptr,
    // The map props.
    MapPropPlaySequence,
    MapPropSetTint,
    MapPropLoadSlotTexture,
    MapPropSetTintOwner,
    MapPropSetPathEnabled,
    MapSetSightObjectState,
    // The path queries of the movement tracks.
    nullptr,
    nullptr,
    nullptr,
    // The map's altitude query.
    nullptr,
    MapCinematicBegin,
    MapCinematicEnd,
    ModelPreloadFile,
};
const WorldSvc* s_current = &kDefaults;

}  // namespace

const WorldSvc& WorldSvcGet() { return *s_current; }
const WorldSvc& WorldSvcDefaults() { return kDefaults; }

const WorldSvc* WorldSvcInstall(const WorldSvc* table) {
  const WorldSvc* old = s_current;
  s_current = table ? table : &kDefaults;
  return old;
}
