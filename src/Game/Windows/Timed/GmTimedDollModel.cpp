// The agent's doll for the agent dialogue's portrait: the agent view's doll
// of its character.
#include "AgentView/AvApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"

HandleRec* GmTimedNoticePeers::DollModel(uint32_t agent) { return AvCharBuildDoll(agent); }
