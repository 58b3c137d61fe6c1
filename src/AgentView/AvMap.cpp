/*
 * Takes one snapshot of the client's instance type and mission record, from which the getters
 * answer until AvMapStartup or AvMapReset runs again; a map change in between does not show.
 */
#include "AgentView/AvInternal.h"

#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"

namespace {

// What the views read after the agent view shuts down and before it starts.
constexpr uint32_t kAvMapInstanceTypeNone = 2;

struct AvMapState {
  uint32_t instanceType = kAvMapInstanceTypeNone;
  const ConstMissionRec* mission = nullptr;
};
AvMapState s_avMap;

}  // namespace

void AvMapStartup() {
  s_avMap.instanceType = MsCliGetInstanceType();
  const uint32_t map = MsCliGetMapId();
  // Ids from MS_CLI_MAP_NONE up get no record, and both mission getters then return 0.
  s_avMap.mission = map < MS_CLI_MAP_NONE ? ConstGetMission(map) : nullptr;
}

void AvMapReset() { s_avMap = AvMapState{}; }

uint32_t AvMapGetInstanceType() { return s_avMap.instanceType; }
uint32_t AvMapGetMissionType() { return s_avMap.mission ? s_avMap.mission->words[MISSION_W_KIND] : 0; }
uint32_t AvMapGetMissionFlags() { return s_avMap.mission ? s_avMap.mission->words[MISSION_W_FLAGS] : 0; }
