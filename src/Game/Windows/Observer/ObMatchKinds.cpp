// How the match browser sorts and marks an observable match: its category
// by match type and event code, the category's header and open-state
// preference, and the entry's icon cell.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"

namespace {

constexpr uint32_t kObTextEvents = 2663, kObTextNumberedEvent = 2670, kObTextNoEvent = 100298;
constexpr uint32_t kObLastEventCode = 24;
constexpr uint32_t kObPrefFirst = 27;
constexpr uint32_t kObLastMap = 876;
constexpr uint32_t kObMapKindArena = 3, kObMapKindMatch = 16, kObMapWithCell3 = 75;

}  // namespace

uint32_t ObCategoryOf(uint32_t type, uint32_t eventCode) {
  static constexpr uint32_t kByType[10] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
  if (type == 0) return eventCode == 0 ? 10 : eventCode <= kObLastEventCode ? 0 : 12;
  return type < 10 ? kByType[type] : OB_CATEGORY_OTHER;
}

const wchar* ObCategoryHeaderText(uint32_t category, uint32_t type, uint32_t eventCode) {
  if (category == 0) return TextFromId(kObTextEvents);
  if (category >= 10 && category <= 12) {
    const uint32_t text = ConstObserveEventText(eventCode);
    return text == kObTextNoEvent ? TextFormatId(kObTextNumberedEvent, 1, eventCode, 0) : TextFromId(text);
  }
  return TextFromId(ConstObserveTypeText(type));
}

uint32_t ObCategoryPref(uint32_t category) { return category <= 8 ? kObPrefFirst + category : 0; }

uint32_t ObEntryIconCell(uint32_t eventCode, uint32_t map) {
  switch (eventCode) {
    case 1: return 22;
    case 2: return 23;
    case 3: return 24;
    case 13: return 29;
    case 14: return 28;
    default:
      if (eventCode >= 4 && eventCode <= 12) return eventCode;
      break;
  }
  // The map comes from the server's match record: one past the table has no icon.
  if (map > kObLastMap) return OB_ICON_NONE;
  const ConstMissionRec* mission = ConstGetMission(map);
  if (!mission) return OB_ICON_NONE;
  const uint32_t kind = mission->words[MISSION_W_KIND];
  if (kind == kObMapKindArena) return 0;
  if (kind == kObMapKindMatch) return 30;
  if (map == kObMapWithCell3) return 3;
  const uint32_t size = mission->words[MISSION_W_SMALL_B];
  return size >= 7 ? 2 : size >= 1 ? 1 : OB_ICON_NONE;
}
