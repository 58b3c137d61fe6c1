// The monitors' neighbours as the program has them, the check of the agent
// ids their events carry, and their slots of the windows seam.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"

// Answers the monitors' questions by passing each on to the client functions, and holds the one
// pointer through which they ask. That pointer starts at the program's own object and a test can
// swap it. The seam slots are filled as a side effect of a static initialiser, so no start-up call
// does it.
uint32_t GmMonitorPeers::PlayerAgent() { return ChCliGetPlayerChar(); }
uint32_t GmMonitorPeers::MissionFlag4() { return MsCliTestMissionFlag4() ? 1 : 0; }
uint32_t GmMonitorPeers::AnnounceKeyHeld() { return GmAnnounceKeyHeld(); }
void GmMonitorPeers::AnnounceSkill(uint32_t agent, uint32_t skill) { ChCliAnnounceSkill(agent, skill); }
uint32_t GmMonitorPeers::SkillNameId(uint32_t skill) {
  // Skill 0 and ids from CONST_SKILL_COUNT up get the placeholder id without a look into the
  // table.
  return skill && skill < CONST_SKILL_COUNT ? ConstGetSkill(skill)->nameId : TextIdPlaceholder;
}

namespace {
GmMonitorPeers s_gmMonProgramPeers;
GmMonitorPeers* s_gmMonPeers = &s_gmMonProgramPeers;

const bool s_gmWinMonitorsFilled = (GmWindowsFill({
                                        .GmDmgMonitorProc = GmDmgMonitorProcOwn,
                                        .GmSkMonitorProc = GmSkMonitorProcOwn,
                                        .GmSkWarmupProc = GmSkWarmupProcOwn,
                                    }),
                                    true);
}  // namespace

GmMonitorPeers& GmMonitorPeersGet() { return *s_gmMonPeers; }
// The pointer is borrowed: the caller keeps its object alive until it passes null.
void GmMonitorTestSetPeers(GmMonitorPeers* peers) { s_gmMonPeers = peers ? peers : &s_gmMonProgramPeers; }

// Skill 0 fails only when needSkill is set.
bool GmMonitorAgentOk(const char* where, uint32_t agent, uint32_t skill, bool needSkill) {
  if (agent != 0 && agent < AG_AGENT_ID_LIMIT && (!needSkill || skill != 0)) return true;
  LogMsg(2, "%s (agent %u, skill %u): no such agent or skill, ignored", where, agent, skill);
  return false;
}

// An id outside the range also restarts at first, so a counter may begin at 0.
int32_t GmMonitorNextId(int32_t id, int32_t first, int32_t last) { return id >= last || id < first ? first : id + 1; }
