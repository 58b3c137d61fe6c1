// The chat log's life cycle. The log itself is not built yet: these entry
// points keep their callers' order of calls and do nothing.
#include "Client/Chat/CtChatLogApi.h"

void CtChatLogCreate() {}

void CtChatLogDestroy() {}

void CtChatLogSetReady(uint32_t) {}
