// The agent view's doll model until the doll is drawn: no agent has one, so
// the agent dialogue makes no portrait.
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"

HandleRec* GmTimedNoticePeers::DollModel(uint32_t) { return nullptr; }
