// The instance clock, progress entries, scores, the collected notice text and
// mission event notices. Not built yet: the operations take their messages
// and change nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliClockAdd(uint32_t, uint32_t, uint32_t, const wchar*, uint32_t, const wchar*, uint32_t,
                                 uint32_t, uint32_t) {}
void MsCliContext::MsCliClockClear() {}
void MsCliContext::MsCliClockPause(uint32_t, uint32_t) {}
void MsCliContext::MsCliClockRemove(uint32_t) {}
void MsCliContext::MsCliClockResume(uint32_t) {}
void MsCliContext::MsCliClockSetText(const wchar*, uint32_t) {}
void MsCliContext::MsCliClockSetTime(uint32_t) {}
void MsCliContext::MsCliClockSetValue(uint32_t) {}
void MsCliContext::MsCliClockStart(const wchar*, uint32_t, uint32_t, uint32_t) {}
void MsCliContext::MsCliProgressAdd(uint32_t, const wchar*, const wchar*, const uint32_t*, uint32_t, uint32_t,
                                    uint32_t) {}
void MsCliContext::MsCliProgressRemove(uint32_t) {}
void MsCliContext::MsCliProgressSetTexts(uint32_t, const wchar*, const wchar*) {}
void MsCliContext::MsCliProgressSetValues(uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) {}
void MsCliContext::MsCliTextAppend(const wchar*) {}
void MsCliContext::MsCliTextFlush() {}
void MsCliContext::MsCliTextFlushChat(uint32_t) {}
void MsCliContext::MsCliGameSetAgentValue(uint32_t, uint32_t) {}
