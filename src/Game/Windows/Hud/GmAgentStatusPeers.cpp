// The status control's and target frame's neighbours as the program has them.
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"

uint32_t GmAgentStatusPeers::InstanceType() { return MsCliGetInstanceType(); }
uint32_t GmAgentStatusPeers::MissionFlag4() { return MsCliTestMissionFlag4() ? 1 : 0; }
uint32_t GmAgentStatusPeers::MapFlags() { return MsCliGetMapFlags(); }
uint32_t GmAgentStatusPeers::PlayerAgent() { return ChCliGetPlayerChar(); }
uint32_t GmAgentStatusPeers::AgentOfPlayer(uint32_t player) { return player ? ChCliGetAgentChar(player) : 0; }
uint32_t GmAgentStatusPeers::InPlayerParty(uint32_t player) {
  const uint32_t party = PyCliGetPlayerPartyId();
  uint32_t slot = 0;
  return party && player && PyCliFindPartyMember(party, player, &slot) ? 1 : 0;
}
// The party client asserts that the member exists: asked only of one found.
uint32_t GmAgentStatusPeers::PartyFlag(uint32_t player) {
  if (!InPlayerParty(player)) return 0;
  return PyCliPartyQuery(PyCliGetPlayerPartyId(), player) ? 1 : 0;
}
// An agent the world has not (or no longer) got has no tag.
uint32_t GmAgentStatusPeers::TypeTag(uint32_t agent) { return AgIsAgentPresent(agent) ? AgGetStanceCode(agent) : 0; }
uint32_t GmAgentStatusPeers::AnnounceHeld() { return GmAnnounceKeyHeld(); }
void GmAgentStatusPeers::HudPing(uint32_t kind, uint32_t agent) { ChCliSendHudPing(kind, agent); }

namespace {
GmAgentStatusPeers s_gmStatusProgramPeers;
GmAgentStatusPeers* s_gmStatusPeers = &s_gmStatusProgramPeers;
}  // namespace

GmAgentStatusPeers& GmAgentStatusPeersGet() { return *s_gmStatusPeers; }
void GmAgentStatusTestSetPeers(GmAgentStatusPeers* peers) {
  s_gmStatusPeers = peers ? peers : &s_gmStatusProgramPeers;
}
