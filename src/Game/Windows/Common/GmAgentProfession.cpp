// The professions text of the name lines, party entries and commander titles:
// the second names of an agent's professions with its level.
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"

namespace {

constexpr uint32_t kGmProfTextOne = 825, kGmProfTextTwo = 826, kGmProfTextLevel = 705;
// What the agent view answers for a character without a level.
constexpr uint32_t kGmProfViewNoLevel = 255;

// Professions come from server messages: one beyond the table shows as the
// placeholder text rather than reading past it.
const wchar* GmProfName(uint32_t profession) {
  if (profession < CONST_PROFESSION_COUNT) return TextFromId(ConstGetProfessionAltNameId(profession));
  LogMsg(2, "GmAgentProfessionsText (profession %u): beyond the table", profession);
  return TextFromId(TextIdPlaceholder);
}

}  // namespace

const wchar* GmAgentProfessionsText(uint32_t primary, uint32_t secondary, int32_t level) {
  const bool hasLevel = level != GM_PROFESSION_NO_LEVEL;
  const uint32_t shown = uint32_t(level);
  if (secondary) {
    const wchar* p = GmProfName(primary);
    const wchar* s = GmProfName(secondary);
    return hasLevel ? TextFormatId(kGmProfTextTwo, 10, p, 11, s, 1, shown, 0)
                    : TextFormatId(kGmProfTextTwo, 10, p, 11, s, 0);
  }
  if (primary) {
    const wchar* p = GmProfName(primary);
    return hasLevel ? TextFormatId(kGmProfTextOne, 10, p, 1, shown, 0) : TextFormatId(kGmProfTextOne, 10, p, 0);
  }
  return hasLevel ? TextFormatId(kGmProfTextLevel, 1, shown, 0) : TextFromId(TextIdEmpty);
}

const wchar* GmFormatAgentProfession(uint32_t agent, uint32_t withLevel) {
  uint32_t primary = 0, secondary = 0;
  AvGetAgentProfessions(agent, &primary, &secondary);
  int32_t level = GM_PROFESSION_NO_LEVEL;
  if (withLevel) {
    const uint32_t viewLevel = AvGetCharLevel(agent);
    if (viewLevel != kGmProfViewNoLevel) level = int32_t(viewLevel);
  }
  return GmAgentProfessionsText(primary, secondary, level);
}
