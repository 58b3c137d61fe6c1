// The character client: chat and speech lines. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliRecvMsg52(const wchar*) {}
void ChCliContext::ChCliRecvMsg61(const wchar*, const wchar*, uint32_t, uint32_t) {}
void ChCliContext::ChCliChatAppend(const wchar*) {}
void ChCliContext::ChCliChatFromPlayer(uint32_t, uint32_t) {}
void ChCliContext::ChCliChatFromAgent(uint32_t, const wchar*, uint32_t) {}
void ChCliContext::ChCliChatFromName(const wchar*, const wchar*, uint32_t) {}
void ChCliContext::ChCliChatFromPlayerB(uint32_t, uint32_t) {}
void ChCliContext::ChCliTextAppend(const wchar*) {}
void ChCliContext::ChCliRecvMsg129(uint32_t) {}
void ChCliContext::ChCliRecvMsg159(uint32_t, const wchar*, const wchar*, uint32_t) {}
void ChCliContext::ChCliRecvMsg166(uint32_t, const wchar*) {}
