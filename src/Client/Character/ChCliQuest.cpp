// The character client: the quest log and the mission list. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliQuestAdd(uint32_t, const MsgPoint*, uint32_t, uint32_t, const wchar*, const wchar*, const wchar*, uint32_t) {}
void ChCliQuestComplete(uint32_t) {}
void ChCliQuestSetDoneBits(uint32_t, const uint32_t*) {}
void ChCliQuestSetDetails(uint32_t, const wchar*, const wchar*) {}
void ChCliQuestSetMarker(uint32_t, const MsgPoint*, uint32_t) {}
void ChCliQuestRewardNotice(uint32_t, uint32_t, uint32_t) {}
void ChCliQuestAddNoMarker(uint32_t, uint32_t, const wchar*, const wchar*, const wchar*, uint32_t) {}
void ChCliQuestMoveMarker(uint32_t, const MsgPoint*, uint32_t) {}
void ChCliQuestRemove(uint32_t) {}
void ChCliQuestActivate(uint32_t, const MsgPoint*, uint32_t) {}
void ChCliQuestSetDetail2(uint32_t, const wchar*) {}
void ChCliMissionAdd(uint32_t, uint32_t, const wchar*) {}
void ChCliMissionMark(uint32_t) {}
void ChCliMissionSetText(uint32_t, const wchar*) {}

void ChCliQuestClear(Array<ChCliQuestEntry>* quests) { quests->SetCount(0); }
