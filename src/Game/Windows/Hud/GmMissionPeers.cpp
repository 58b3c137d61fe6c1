// The mission and progress windows' neighbours as the program has them, and
// their slots of the windows seam.
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Platform/Pr/PrApi.h"

// Passes the windows' questions and commands on to the party, character, mission, preference and
// view functions, turning a few answers into simpler ones on the way. The windows fetch the object
// through GmMissionPeersGet, which reads one shared pointer, so a test's replacement serves the
// next fetch. Separately, a static initialiser hands the three window procedures to the windows
// seam.
uint32_t GmMissionPeers::PartyFlag6() { return PyCliTestFlag6() ? 1 : 0; }
uint32_t GmMissionPeers::PartyFlag7() { return PyCliTestFlag7() ? 1 : 0; }
uint32_t GmMissionPeers::HasParty() { return PyCliHasParty() ? 1 : 0; }
const wchar* GmMissionPeers::LeaderName() {
  const PyCliMember* leader = PyCliGetPartyMember(PyCliGetPlayerPartyId(), 0);
  if (!leader) return nullptr;
  const wchar* name = ChCliGetCharNameText(leader->player);
  // A member whose name is null or empty still yields the placeholder text; only a missing member
  // yields null, which the status window takes as nothing to show.
  return name && name[0] ? name : TextFromId(TextIdPlaceholder);
}
void GmMissionPeers::ResetSearch() { PyCliResetSearch(); }
uint32_t GmMissionPeers::InstanceType() { return MsCliGetInstanceType(); }
uint32_t GmMissionPeers::MapKind() { return MsCliGetMapKind(); }
uint32_t GmMissionPeers::MapId() { return MsCliGetMapId(); }
uint32_t GmMissionPeers::MissionClockMs() {
  uint32_t ms = 0;
  return MsCliGetClockTime(&ms) ? ms : 0;
}
int GmMissionPeers::ProgressItem(uint32_t id, MsCliProgressRecord* out) { return MsCliGetProgressItem(id, out); }
uint32_t GmMissionPeers::CharWord(uint32_t n) { return ChCliGetCharWord(n); }
void GmMissionPeers::LevelBounds(uint32_t xp, uint32_t* lower, uint32_t* upper) {
  ChCliUnpackCharWord(xp, lower, upper);
}
uint32_t GmMissionPeers::PrefBool(uint32_t id) { return PrGetBool(id); }
void GmMissionPeers::SetPrefBool(uint32_t id, uint32_t value) { PrSetBool(id, value); }
uint32_t GmMissionPeers::PlayerAgent() { return ChCliGetPlayerChar(); }
bool GmMissionPeers::HasView(uint32_t agent) { return AvHasView(agent); }
void GmMissionPeers::TargetSet(uint32_t agent) { AvTargetSet(agent); }
uint32_t GmMissionPeers::AnnounceKeyHeld() { return GmAnnounceKeyHeld(); }
void GmMissionPeers::HudPing(uint32_t kind, uint32_t agent) { ChCliSendHudPing(kind, agent); }

namespace {
GmMissionPeers s_gmMissionProgramPeers;
// The pointer does not own its target: a test's object must outlive its use, until null puts the
// program's object back.
GmMissionPeers* s_gmMissionPeers = &s_gmMissionProgramPeers;

// The flag exists for its initialiser: the comma expression calls GmWindowsFill during static
// initialisation and then yields true.
const bool s_gmWinMissionFilled = (GmWindowsFill({
                                       .GmLevelProgressProc = GmLevelProgressProcOwn,
                                       .GmMissionProgressProc = GmMissionProgressProcOwn,
                                       .GmMissionStatusProc = GmMissionStatusProcOwn,
                                   }),
                                   true);
}  // namespace

GmMissionPeers& GmMissionPeersGet() { return *s_gmMissionPeers; }
void GmMissionTestSetPeers(GmMissionPeers* peers) {
  s_gmMissionPeers = peers ? peers : &s_gmMissionProgramPeers;
}
