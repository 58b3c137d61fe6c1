#pragma once
// The chat module's entry points: entering and leaving the game brings the
// chat log and the chat edit state up and down; the game view switches the
// tracking of whisper partners; names shown with a suffix are cut to their
// leading words.
#include "Base/rtl/BaseTypesApi.h"

// Creates the chat log when there is none, then starts the edit state.
void CtStart();
// Destroys the chat log, then stops the edit state.
void CtStop();
// The chat log holds received whispers until it is told the map is ready.
void CtHoldWhispers();
// Name tracking on (the completion list is rebuilt at once) or off.
void CtEnableNames();
void CtDisableNames();
// Copies `source` word by word, each word with the blanks (tab to carriage
// return, space) before it, until a word that begins with '(' or '[' or the
// end; the blanks before that word are not copied. At most size - 1 units,
// always terminated: «Ana Lee (2)» gives «Ana Lee». A null argument or a size
// of 0 is a fatal assertion.
void CtCopyLeadingWords(wchar* destination, const wchar* source, uint32_t size);

// The shell's names for the chat module's start and reset.
inline void CtChatStart() { CtStart(); }
inline void CtChatReset() { CtStop(); }
