#pragma once
// The chat filter: overwrites, in place, every word of the built-in word list
// with '-' at one of three filter levels.
#include "Base/rtl/BaseTypesApi.h"

// A node of the word trie. Characters are in folded form (ChatFilterFold);
// a node's children are contiguous and sorted by character; the root's
// children are nodes 0 to rootCount - 1.
struct ChatFilterNode {
  uint16_t ch;
  uint16_t firstChild;
  uint16_t childCount;
  uint8_t action[3];  // at filter levels 1, 2 and 3
  uint8_t zero;
};
static_assert(sizeof(ChatFilterNode) == 10, "ten bytes per trie node");

struct ChatFilterTable {
  const ChatFilterNode* nodes;
  uint32_t nodeCount;
  uint16_t rootCount;
};

// Actions: when a match ends at the node's character.
constexpr uint8_t CHAT_ACTION_NONE = 0;        // never: the word goes on
constexpr uint8_t CHAT_ACTION_UNBROKEN = 1;    // no blank inside the match
constexpr uint8_t CHAT_ACTION_ALWAYS = 2;      // also across blanks, which stay
constexpr uint8_t CHAT_ACTION_WORD_START = 3;  // begins a word, no blank inside
constexpr uint8_t CHAT_ACTION_WHOLE_WORD = 4;  // begins and ends a word, no blank inside

// A walker follows a match of at most this many characters plus the one that
// ends it, so no listed word may be longer.
constexpr uint32_t CHAT_FILTER_WALKERS = 17;
constexpr uint32_t CHAT_FILTER_MAX_WORD = CHAT_FILTER_WALKERS - 1;

// Writes the folded copy of `in` (same length, terminator included) to `out`,
// which may be `in`: full-width forms to ASCII, A-Z to a-z, punctuation and
// symbols to blanks, katakana (full and half width) to hiragana.
void ChatFilterFold(wchar* out, const wchar* in);

// Filters the text in place at level 1, 2 or 3; any other level leaves it as it is.
void ChatFilterApply(wchar* text, uint32_t level);
// The same with another word table (tests).
void ChatFilterApplyTable(wchar* text, uint32_t level, const ChatFilterTable& table);
// The built-in word table.
const ChatFilterTable& ChatFilterWordTable();
