// The stand-ins in the neighbour slots until their subsystems fill them: the
// program reaches its pre-game screens with these.
#include "Base/rtl/AssertApi.h"
#include "Ui/UiNeighbourApi.h"

namespace {

UiNeighbourNullCounts s_uiNullState = {0, 0, 0, 0, 0, 0, 0, 60.0f, 1.0f, 0, 0, 0};

// The loading frame finishes at once on message 70: no fade to wait for.
uint32_t UiNullLoadingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 70) {
    FrDestroy(msg->frameId);
    return 1;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The download indicator, the game view, the character creation and the
// store: frames that show and report nothing of their own.
uint32_t UiNullPassOnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }

void UiNullIndicatorEnable(int) {}
void UiNullSetCameraFov(float degrees) { s_uiNullState.cameraFov = degrees; }
void UiNullSetCameraRate(float rate) { s_uiNullState.cameraRate = rate; }

// The camera 200 units behind the point (along -y, the way the world faces),
// level with it, world up being -z.
void UiNullCamViewOfPoint(const Vec3* point, GmCamView* out) {
  EDASSERT(point && out);
  out->target = *point;
  out->eye = {point->x, point->y - 200.0f, point->z};
  GrMatrixLookAt(&out->view, out->eye, out->target, Vec3{0, 0, -1});
}

void UiNullCacheAcquire() { ++s_uiNullState.textureCacheRefs; }
void UiNullCacheRelease() {
  EDASSERTMSG(s_uiNullState.textureCacheRefs > 0, "GmApiTextureCacheRelease: released more often than acquired");
  --s_uiNullState.textureCacheRefs;
}
void UiNullCacheTrim() {}
HGrTexture UiNullCacheFind(uint32_t) { return nullptr; }

// Each context is made once; a second creation is the caller's mistake.
void UiNullCreateOnce(uint32_t* live, const char* secondCreation) {
  EDASSERTMSG(!*live, secondCreation);
  *live = 1;
}
void UiNullGmContextConstruct() {
  UiNullCreateOnce(&s_uiNullState.gmContexts, "GmContextConstruct: the game-UI context exists");
}
void UiNullAtnContextCreate() {
  UiNullCreateOnce(&s_uiNullState.atnContexts, "AtnContextCreate: the tournament context exists");
}
void UiNullGuildContextCreate() {
  UiNullCreateOnce(&s_uiNullState.guildContexts, "GuildContextCreate: the guild context exists");
}
void UiNullObContextCreate() {
  UiNullCreateOnce(&s_uiNullState.obContexts, "ObContextCreate: the observer context exists");
}
void UiNullHelpGuideContextCreate() {
  UiNullCreateOnce(&s_uiNullState.helpGuideContexts, "GmHelpGuideContextCreate: the help-guide context exists");
}
// The game-UI contexts go together at shutdown.
void UiNullGmContextDestroy() {
  s_uiNullState.gmContexts = s_uiNullState.atnContexts = s_uiNullState.guildContexts = 0;
  s_uiNullState.obContexts = s_uiNullState.helpGuideContexts = 0;
}
void UiNullGmContextReset() { ++s_uiNullState.gmContextResets; }

// A plain perspective projection of the preview's viewport.
void UiNullPreviewProjection(Vec2 viewport, float fovY, float farDistance) {
  const float aspect = viewport.y > 0 ? viewport.x / viewport.y : 1.0f;
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, fovY, farDistance, aspect);
}

void UiNullAvHideAll() { ++s_uiNullState.agentHides; }
void UiNullAvSetShadowMode(uint32_t, uint32_t mode) { s_uiNullState.shadowMode = mode; }
uint32_t UiNullAvGetShadowMode() { return s_uiNullState.shadowMode; }
void UiNullAvShowAll() { ++s_uiNullState.agentShows; }

constexpr UiNeighbourTable kUiNullTable = {
    UiNullLoadingProc,       UiNullPassOnProc,         UiNullIndicatorEnable,        UiNullPassOnProc,
    UiNullSetCameraFov,      UiNullSetCameraRate,      UiNullCamViewOfPoint,         UiNullCacheAcquire,
    UiNullCacheRelease,      UiNullCacheTrim,          UiNullCacheFind,              UiNullGmContextConstruct,
    UiNullAtnContextCreate,  UiNullGuildContextCreate, UiNullObContextCreate,        UiNullHelpGuideContextCreate,
    UiNullGmContextDestroy,  UiNullGmContextReset,     UiNullPassOnProc,             UiNullPreviewProjection,
    UiNullPassOnProc,        UiNullAvHideAll,          UiNullAvSetShadowMode,
    UiNullAvGetShadowMode,   UiNullAvShowAll,
};

}  // namespace

const UiNeighbourTable& UiNeighbourNullTable() { return kUiNullTable; }
UiNeighbourNullCounts UiNeighbourNullState() { return s_uiNullState; }
void UiNeighbourNullTestReset() { s_uiNullState = {0, 0, 0, 0, 0, 0, 0, 60.0f, 1.0f, 0, 0, 0}; }
