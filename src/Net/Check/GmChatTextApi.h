#pragma once
// The chat-text check: copies a typed text while refusing the characters of
// scripts that the account's territory does not allow.
#include "Base/rtl/BaseTypesApi.h"

// Result of ChatTextCheck when anything was refused.
constexpr int CHAT_TEXT_REFUSED = 138;

// Refusal bits.
constexpr uint32_t CHAT_REFUSED_CUT = 1;      // no terminator within the capacity; the text was cut
constexpr uint32_t CHAT_REFUSED_UNKNOWN = 2;  // a control character or one outside every range
constexpr uint32_t CHAT_REFUSED_SCRIPT = 8;   // a range or ideograph set the territory does not allow

// Capacity of the chat input line.
constexpr uint32_t CHAT_LINE_CAPACITY = 122;

// Copies at most `capacity` characters (terminator included) of `in` to
// `out` (which may be `in`), '#' in place of each refused character, and
// reports the refusal bits. Territories of 8 and more count as 0;
// `noRestriction` allows every range and every ideograph.
// CHAT_TEXT_REFUSED when any bit is set, else 0.
int ChatTextCheck(wchar* out, const wchar* in, uint32_t capacity, uint32_t territory, int noRestriction,
                  uint32_t* bits);

// 1 when c is allowed by the masks (bit n of `rangeMask` allows range n of
// CharRangeIndex; `cjkMask` is tested against an ideograph's CharCjkInfo),
// with *bit 0; else 0 with *bit CHAT_REFUSED_UNKNOWN or CHAT_REFUSED_SCRIPT.
int ChatTextCharAllowed(wchar c, uint32_t rangeMask, uint32_t cjkMask, uint32_t* bit);

// The name the game view uses.
inline int ChatTextSanitize(wchar* out, const wchar* in, uint32_t capacity, uint32_t territory, int noRestriction,
                            uint32_t* bits) {
  return ChatTextCheck(out, in, capacity, territory, noRestriction, bits);
}
