// Tournaments. Not built yet: the operations take their messages and change
// nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliTournAdd(const uint32_t*) {}
void MsCliContext::MsCliTournAddName(uint32_t, uint32_t, uint32_t, const wchar*) {}
void MsCliContext::MsCliTournAddRecord(uint32_t, const wchar*, const wchar*, uint32_t, const uint32_t*) {}
void MsCliContext::MsCliTournBegin() {}
void MsCliContext::MsCliTournCommit() {}
void MsCliContext::MsCliTournDrop(uint32_t) {}
void MsCliContext::MsCliTournRemove(uint32_t) {}
void MsCliContext::MsCliTournRemoveName(uint32_t, uint32_t) {}
void MsCliContext::MsCliTournReplace(uint32_t, const uint32_t*) {}
void MsCliContext::MsCliTournSetValue(uint32_t, uint32_t, uint32_t) {}
void MsCliContext::MsCliTournUpdateName(uint32_t, uint32_t, uint32_t, const wchar*) {}
