// The neighbour slots: one table, filled once per slot from static
// initialisers of the subsystems above the shell.
#include "Base/rtl/AssertApi.h"
#include "Ui/UiNeighbourApi.h"

#define UI_NEIGHBOUR_SLOTS(X)                                                                        \
  X(ldFrameProc) X(ldStatusIndicatorProc) X(ldStatusIndicatorEnable) X(gmViewProc)                 \
  X(gmApiSetCameraFov) X(gmApiSetCameraRate) X(gmApiCamViewOfPoint) X(gmApiTextureCacheAcquire)    \
  X(gmApiTextureCacheRelease) X(gmApiTrimTextureCache) X(gmCtlTextureCacheFind)                    \
  X(gmContextConstruct) X(atnContextCreate) X(guildContextCreate) X(obContextCreate)               \
  X(gmHelpGuideContextCreate) X(gmContextDestroy) X(gmContextReset) X(charCreateProc)              \
  X(crPreviewProjection) X(storeFrameProc) X(avHideAll) X(avSetShadowMode) X(avGetShadowMode) \
  X(avShowAll)

namespace {
// Made on first use, so a fill from any static initialiser finds it ready.
UiNeighbourTable& UiNbTable() {
  static UiNeighbourTable table = UiNeighbourNullTable();
  return table;
}
}  // namespace

// Handles each slot on its own, so several subsystems can fill the same table in any order as long
// as their slots do not overlap. A table naming only gmViewProc changes that slot and skips the
// null rest.
void UiNeighbourFill(const UiNeighbourTable& filled) {
  UiNeighbourTable& t = UiNbTable();
  const UiNeighbourTable& null = UiNeighbourNullTable();
#define UI_NB_FILL(m)                                                     \
  if (filled.m) {                                                         \
    EDASSERTMSG(t.m == null.m, "UiNeighbourFill: slot " #m " filled twice"); \
    t.m = filled.m;                                                       \
  }
  UI_NEIGHBOUR_SLOTS(UI_NB_FILL)
#undef UI_NB_FILL
}

void UiNeighbourUnfill(const UiNeighbourTable& filled) {
  UiNeighbourTable& t = UiNbTable();
  const UiNeighbourTable& null = UiNeighbourNullTable();
// The comparison keeps one caller from removing a function that another one put in.
#define UI_NB_UNFILL(m)                                                              \
  if (filled.m) {                                                                    \
    EDASSERTMSG(t.m == filled.m, "UiNeighbourUnfill: slot " #m " holds another function"); \
    t.m = null.m;                                                                    \
  }
  UI_NEIGHBOUR_SLOTS(UI_NB_UNFILL)
#undef UI_NB_UNFILL
}

// Refers to the live table, so later fills and unfills show through a reference kept from here.
const UiNeighbourTable& UiNeighbours() { return UiNbTable(); }

uint32_t LdFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiNbTable().ldFrameProc(msg, p1, p2); }
uint32_t LdStatusIndicatorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiNbTable().ldStatusIndicatorProc(msg, p1, p2);
}
void LdStatusIndicatorEnable(int on) { UiNbTable().ldStatusIndicatorEnable(on); }
uint32_t GmViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiNbTable().gmViewProc(msg, p1, p2); }
void GmApiSetCameraFov(float degrees) { UiNbTable().gmApiSetCameraFov(degrees); }
void GmApiSetCameraRate(float rate) { UiNbTable().gmApiSetCameraRate(rate); }
void GmApiCamViewOfPoint(const Vec3* point, GmCamView* out) { UiNbTable().gmApiCamViewOfPoint(point, out); }
void GmApiTextureCacheAcquire() { UiNbTable().gmApiTextureCacheAcquire(); }
void GmApiTextureCacheRelease() { UiNbTable().gmApiTextureCacheRelease(); }
void GmApiTrimTextureCache() { UiNbTable().gmApiTrimTextureCache(); }
HGrTexture GmCtlTextureCacheFind(uint32_t key) { return UiNbTable().gmCtlTextureCacheFind(key); }
void GmContextConstruct() { UiNbTable().gmContextConstruct(); }
void AtnContextCreate() { UiNbTable().atnContextCreate(); }
void GuildContextCreate() { UiNbTable().guildContextCreate(); }
void ObContextCreate() { UiNbTable().obContextCreate(); }
void GmHelpGuideContextCreate() { UiNbTable().gmHelpGuideContextCreate(); }
void GmContextDestroy() { UiNbTable().gmContextDestroy(); }
void GmContextReset() { UiNbTable().gmContextReset(); }
uint32_t CharCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiNbTable().charCreateProc(msg, p1, p2); }
void CrPreviewProjection(Vec2 viewport, float fovY, float farDistance) {
  UiNbTable().crPreviewProjection(viewport, fovY, farDistance);
}
uint32_t StoreFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiNbTable().storeFrameProc(msg, p1, p2); }
void UiAgentsHideAll() { UiNbTable().avHideAll(); }
void UiAgentsSetShadowMode(uint32_t zero, uint32_t mode) { UiNbTable().avSetShadowMode(zero, mode); }
uint32_t UiAgentsGetShadowMode() { return UiNbTable().avGetShadowMode(); }
void UiAgentsShowAll() { UiNbTable().avShowAll(); }
#undef UI_NEIGHBOUR_SLOTS
