// The world calls of the game view's frame, as the program makes them.
#include "Archive/DnApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/View/GmViewApi.h"
#include "Net/Connection/GcApi.h"

namespace {

// Gathers the engine, map, agent, text and network calls that a game view's frame makes into one
// constant table. Entries name the target function directly where its signature fits, while small
// adapters fetch the device, forward a call or turn a file id into a name. The table keeps no
// frame state of its own, and its order is not a call order.
void GmViewWorldEndScene() { GrDeviceEndScene(FrGetDevice()); }
void GmViewWorldArchiveStep() { DnArchiveStep(); }
uint32_t GmViewWorldModelTime(float seconds) { return ModelAdvanceTime(seconds); }
void GmViewWorldSetCursor(FrId view, uint32_t file) {
  // File id 0 means no cursor image, so the view's cursor is cleared and no name is built.
  if (!file) return FrClearCursor(view);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  FrSetCursorImage(view, name, 0, 0);
}

}  // namespace

// The reference stays valid until program exit, so callers may keep it.
const GmViewWorld& GmViewWorldReal() {
  // Built once, on the first call. Designated initializers must follow the member order of
  // GmViewWorld, so a new entry goes at its declared position.
  static const GmViewWorld real{
      // Without a view the camera leaves the last one in place.
      .camFrame = [](Vec3* eye, Vec3* target, float seconds, float* fov) { GmCamFrame(eye, target, seconds, fov); },
      .mapUpdate = MapUpdate,
      .mapDrawReflection = MapDrawReflection,
      .mapDraw = MapDraw,
      .mapEnvSelectLight = MapEnvSelectLight,
      .modelAdvanceTime = GmViewWorldModelTime,
      .modelViewChanged = ModelViewChanged,
      .modelViewPush = ModelViewPush,
      .modelViewPop = ModelViewPop,
      .avRenderCollect = AvRenderCollect,
      .useDefaultLightZone = GrModelsUseDefaultLightZone,
      .endScene = GmViewWorldEndScene,
      .postProcApply = PostProcApply,
      .avPickAgentAt = AvPickAgentAt,
      .avSetHoverAgent = AvSetHoverAgent,
      .avSetCamera = AvSetCamera,
      .avUpdate = AvUpdate,
      .archiveStep = GmViewWorldArchiveStep,
      .textCacheUpdate = TextCacheUpdate,
      .textFlushBuffers = TextFlushBuffers,
      .flushOutput = GcFlushOutput,
      .mapClientTick = MsCliAdvanceProgress,
      .agentKind = AvGetAgentKind,
      .charStance = AvGetCharAllegiance,
      .setCursor = GmViewWorldSetCursor,
      .cinematicActive = CiCliIsActive,
  };
  return real;
}
