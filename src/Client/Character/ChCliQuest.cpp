// The character client: the quest log and the mission list. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliQuestAdd(uint32_t, const MsgPoint*, uint32_t, uint32_t, const wchar*, const wchar*,
                                 const wchar*, uint32_t) {}
void ChCliContext::ChCliQuestComplete(uint32_t) {}
void ChCliContext::ChCliQuestCompletedAssign(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliQuestMsg76(uint32_t, const wchar*, const wchar*) {}
void ChCliContext::ChCliQuestMsg77(uint32_t, const MsgPoint*, uint32_t) {}
void ChCliContext::ChCliQuestMsg78(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliQuestMsg80(uint32_t, uint32_t, const wchar*, const wchar*, const wchar*, uint32_t) {}
void ChCliContext::ChCliQuestMsg81(uint32_t, const MsgPoint*, uint32_t) {}
void ChCliContext::ChCliQuestRemove(uint32_t) {}
void ChCliContext::ChCliQuestMsg83(uint32_t, const MsgPoint*, uint32_t) {}
void ChCliContext::ChCliQuestMsg84(uint32_t, const wchar*) {}
void ChCliContext::ChCliQuestMsg188(uint32_t, uint32_t, const wchar*) {}
void ChCliContext::ChCliQuestMsg189(uint32_t) {}
void ChCliContext::ChCliQuestMsg190(uint32_t, const wchar*) {}

void ChCliQuestClear(Array<ChCliQuestEntry>* quests) { quests->SetCount(0); }
