#pragma once
// The chat log: the lines the chat windows showed, the whisperers and the
// whispers held while a map loads. Its object lives from entering the game to
// leaving it. Game-thread only.
#include "Base/rtl/BaseTypesApi.h"

// Creates the log object when there is none.
void CtChatLogCreate();
// Destroys the log object and what it holds.
void CtChatLogDestroy();
// 0 holds received whispers; non-zero delivers the held ones in arrival order.
void CtChatLogSetReady(uint32_t ready);
