// The map table and the world map's map groups.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const ConstMissionRec* ConstGetMission(uint32_t map) {
  EDASSERT(map <= 876);
  return &kConstMissions[map];
}

const ConstMissionGroupRec* ConstMissionHomeMaps(uint32_t group) {
  EDASSERT(group < CONST_MISSION_GROUP_COUNT);
  return &kConstMissionGroups[group];
}

const uint32_t* ConstMissionRegionList(uint32_t group, uint32_t* count) {
  EDASSERT(group < CONST_MISSION_GROUP_COUNT);
  *count = kConstMissionLists[group].count;
  return kConstMissionLists[group].list;
}
