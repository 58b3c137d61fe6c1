// The companions' neighbours as the program has them, and the windows seam's
// and the UI shell's slots they fill.
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiNeighbourApi.h"

// Answers the companions' questions by passing each one to the client, party, chat and preference
// calls, and puts the companions' functions into the window seam's and the UI shell's tables
// during static initialization. Callers reach the answers through GmCompanionPeersGet, which
// yields the program's own object until GmCompanionTestSetPeers puts another in its place. The
// calls are virtual, so a test can override just the answers it wants to steer and leave the rest
// to the program.
uint32_t GmCompanionPeers::PlayerNumber() { return MsCliGetPlayerNumber(); }
const PyCliFollower* GmCompanionPeers::PartyMemberAt(uint32_t n) { return PyCliPartyMemberAt(0, n); }
// Before the preferences are loaded no window is open.
uint32_t GmCompanionPeers::WindowVisible(uint32_t id) { return PrIsLoaded() && PrIsWindowVisible(id) ? 1 : 0; }
uint32_t GmCompanionPeers::HeroAgent(uint32_t hero) {
  // A missing record and a record whose agentId is 0 both come back as 0, so a caller cannot tell
  // them apart.
  const ChCliHeroEntry* entry = ChCliFindHeroById(hero);
  return entry ? entry->agentId : 0;
}
void GmCompanionPeers::PostText(uint32_t channel, const wchar* text) { CommCliPostText(channel, text); }

namespace {

GmCompanionPeers s_gmCompanionProgramPeers;
// The address is a constant, so the pointer is already set when the dynamic initializers, such as
// the one below, run.
GmCompanionPeers* s_gmCompanionPeers = &s_gmCompanionProgramPeers;

// The comma operators run both fills for their effect and leave true as the value; the variable is
// there to give them an initializer. The designated names must keep the order in which the table
// declares its slots, or this does not compile.
const bool s_gmCompanionFilled = (GmWindowsFill({
                                      .GmHelpGuideNoteMission = GmHelpGuideNoteMissionOwn,
                                      .GmHelpGuideNoteSkill = GmHelpGuideNoteSkillOwn,
                                      .GmHelpCreateContext = GmHelpCreateContextOwn,
                                      .GmHelpClearContext = GmHelpClearContextOwn,
                                      .GmHelpDestroyContext = GmHelpDestroyContextOwn,
                                      .GmPersonSetFriendAlias = GmPersonSetFriendAliasOwn,
                                      .GmPersonSetGuildAlias = GmPersonSetGuildAliasOwn,
                                      .GmPersonTick = GmPersonTickOwn,
                                      .GmPersonClear = GmPersonClearOwn,
                                      .GmPersonDestroy = GmPersonDestroyOwn,
                                      .GmPersonCreate = GmPersonCreateOwn,
                                      .GmHeroCmdAssign = GmHeroCmdAssignOwn,
                                      .GmHeroCmdFind = GmHeroCmdFindOwn,
                                      .GmHeroCmdBySlot = GmHeroCmdBySlotOwn,
                                      .GmHeroCmdNext = GmHeroCmdNextOwn,
                                      .GmHeroCmdSync = GmHeroCmdSyncOwn,
                                      .GmHeroCmdRemove = GmHeroCmdRemoveOwn,
                                      .GmHeroCmdAdd = GmHeroCmdAddOwn,
                                      .GmPartyHeroIndex = GmPartyHeroIndexOwn,
                                  }),
                                  UiNeighbourFill({.gmHelpGuideContextCreate = GmHelpCreateContextOwn}), true);

}  // namespace

GmCompanionPeers& GmCompanionPeersGet() { return *s_gmCompanionPeers; }
// The pointer is borrowed and nothing here deletes it, so a test must pass null before its object
// goes away.
void GmCompanionTestSetPeers(GmCompanionPeers* peers) {
  s_gmCompanionPeers = peers ? peers : &s_gmCompanionProgramPeers;
}
