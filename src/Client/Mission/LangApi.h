#pragma once
// The language codes: which exist, which the client's texts support, the
// string ids of their names, and the order in which the options offer them
// (the user's own language first). The module puts its two tests behind the
// preferences' host entries at program start.
#include <cstdint>

constexpr uint32_t LANG_COUNT = 12;

// 1 for the codes whose texts the client has (0 to 5 and 7).
int LangIsSupported(uint32_t code);
// The code when it is supported; else the user's language when that is;
// else 0.
uint32_t LangChooseSupported(uint32_t code);
// The string id of the language's name, and of its second name (the party
// search's); 100298 (no text) for a code that is not in the list.
uint32_t LangGetNameTextId(uint32_t code);
uint32_t LangGetNameTextIdAlt(uint32_t code);
uint32_t LangGetCount();
// The code at `position` (0 to 11) of the ordered list; a position above 11
// is a programming error and fatal.
uint32_t LangGetOrdered(uint32_t position);
// The language at a position of the table (0 to 11; further is fatal).
inline uint32_t LangGetCode(uint32_t position) { return LangGetOrdered(position); }
// Whether a language or chat channel number is anything but 7.
inline int LangCodeIsNot7(uint32_t value) { return value != 7; }

// Tests only: where the user's language is read (null: the locale), and the
// ordered list built again from it.
void LangSetUserLanguageSource(int (*source)());
