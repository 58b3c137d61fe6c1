// The character client: chat and speech lines. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliNoticeText64(const wchar*) {}
void ChCliNoticeText(const wchar*, const wchar*, uint32_t, uint32_t) {}
void ChCliChatAppend(const wchar*) {}
void ChCliChatFromPlayer(uint32_t, uint32_t) {}
void ChCliChatFromAgent(uint32_t, const wchar*, uint32_t) {}
void ChCliChatFromName(const wchar*, const wchar*, uint32_t) {}
void ChCliChatFromPlayerB(uint32_t, uint32_t) {}
void ChCliSpeechAppend(const wchar*) {}
void ChCliSpeechFinish(uint32_t) {}
void ChCliAgentSayNamed(uint32_t, const wchar*, const wchar*, uint32_t) {}
void ChCliAgentSayText(uint32_t, const wchar*) {}
