// The map table and the world map's map groups.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers map records, map groups and each group's region list, which a test can replace.
const ConstMissionRec* ConstGetMission(uint32_t map) {
  EDASSERT(map <= 876);
  return &kConstMissions[map];
}

const ConstMissionGroupRec* ConstMissionHomeMaps(uint32_t group) {
  EDASSERT(group < CONST_MISSION_GROUP_COUNT);
  return &kConstMissionGroups[group];
}

namespace {
// Starts zeroed, so each group uses its constant list until a test sets one.
ConstMissionListData s_testLists[CONST_MISSION_GROUP_COUNT] = {};
}  // namespace

const uint32_t* ConstMissionRegionList(uint32_t group, uint32_t* count) {
  EDASSERT(group < CONST_MISSION_GROUP_COUNT);
  const ConstMissionListData& l = s_testLists[group].list ? s_testLists[group] : kConstMissionLists[group];
  *count = l.count;
  return l.list;
}

void ConstMissionTestSetRegionList(uint32_t group, const uint32_t* list, uint32_t count) {
  EDASSERT(group < CONST_MISSION_GROUP_COUNT);
  // Keeps the pointer without copying, so the list must outlive its use. A null list drops the
  // override, whatever the count.
  s_testLists[group] = list ? ConstMissionListData{count, list} : ConstMissionListData{};
}
