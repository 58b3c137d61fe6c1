// The help context: the missions the player entered and the skills seen
// lately, newest first, that the help guide offers links for. Short lists
// with caps, so each note is a move within at most 18 entries.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"

#include <algorithm>

namespace {

struct GmHelpContext {
  GmHelpMission missions[GM_HELP_MISSIONS];
  uint32_t missionCount = 0;
  uint32_t skills[GM_HELP_SKILLS];
  uint32_t skillCount = 0;
};

GmHelpContext* s_gmHelp = nullptr;

// Puts `value` first in the list of `count` entries (at most `cap`): moved
// when present, else the oldest beyond the cap falls off. False when it was
// first already.
template <class T, class Same>
bool GmHelpToFront(T* list, uint32_t* count, uint32_t cap, const T& value, Same same) {
  if (*count > 0 && same(list[0], value)) return false;
  uint32_t at = 0;
  while (at < *count && !same(list[at], value)) ++at;
  if (at == *count) {
    if (*count < cap) ++*count;
    at = *count - 1;
  }
  std::move_backward(list, list + at, list + at + 1);
  list[0] = value;
  return true;
}

}  // namespace

void GmHelpCreateContextOwn() {
  EDASSERTMSG(!s_gmHelp, "GmHelpCreateContext: the help context exists");
  s_gmHelp = new GmHelpContext;
}

void GmHelpClearContextOwn() {
  if (!s_gmHelp) return;
  s_gmHelp->missionCount = 0;
  s_gmHelp->skillCount = 0;
}

void GmHelpDestroyContextOwn() {
  delete s_gmHelp;
  s_gmHelp = nullptr;
}

void GmHelpGuideNoteMissionOwn(uint32_t mission, uint32_t mapFlag) {
  EDASSERTMSG(s_gmHelp, "GmHelpGuideNoteMission: no help context");
  if (mission >= GM_HELP_MISSION_LIMIT) {
    LogMsg(2, "GmHelpGuideNoteMission (%u, %u): no such mission", mission, mapFlag);
    return;
  }
  // The game view passes the instance type; the guide knows only "map or not".
  const GmHelpMission noted{mission, mapFlag != 0 ? 1u : 0u};
  const bool moved = GmHelpToFront(s_gmHelp->missions, &s_gmHelp->missionCount, GM_HELP_MISSIONS, noted,
                                   [](const GmHelpMission& a, const GmHelpMission& b) { return a.mission == b.mission; });
  if (!moved) return;
  // A mission entered again on another kind of map keeps its newest flag.
  s_gmHelp->missions[0] = noted;
  GameEvtSend<GameEvtGmHelpMissionNoted>(mission);
}

void GmHelpGuideNoteSkillOwn(uint32_t skill) {
  EDASSERTMSG(s_gmHelp, "GmHelpGuideNoteSkill: no help context");
  if (skill >= GM_HELP_SKILL_LIMIT) {
    LogMsg(2, "GmHelpGuideNoteSkill (%u): no such skill", skill);
    return;
  }
  if (GmHelpToFront(s_gmHelp->skills, &s_gmHelp->skillCount, GM_HELP_SKILLS, skill,
                    [](uint32_t a, uint32_t b) { return a == b; }))
    GameEvtSend<GameEvtGmHelpSkillNoted>(skill);
}

uint32_t GmHelpRecentMissions(GmHelpMission* out, uint32_t room) {
  if (!s_gmHelp) return 0;
  const uint32_t n = std::min(room, s_gmHelp->missionCount);
  std::copy_n(s_gmHelp->missions, n, out);
  return n;
}

uint32_t GmHelpRecentSkills(uint32_t* out, uint32_t room) {
  if (!s_gmHelp) return 0;
  const uint32_t n = std::min(room, s_gmHelp->skillCount);
  std::copy_n(s_gmHelp->skills, n, out);
  return n;
}
