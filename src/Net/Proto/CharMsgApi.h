#pragma once
// The character protocol block: the character module's rows of channel 0
// (the table CharProto.inc; CharProto.h has the client interface
// `CharClient` that its handlers call, the client's factory and
// CharProtoHook), and the senders of the character client's messages.
//
// Every sender queues its message on the game connection and returns 1, or
// logs and returns 0 when there is none. Sender parameters fill the
// message's fields in order unless said otherwise; INT fields take a 32-bit
// value and travel with their width's low bytes.
#include "Base/rtl/BaseTypesApi.h"
#include "CharProto.h"

#include <bit>

constexpr uint32_t CHAR_MSG_TEMPLATE_MAX = 16;  // message 16's lists
constexpr uint32_t CHAR_MSG_PAIRS_MAX = 16;     // message 49
constexpr uint32_t CHAR_MSG_SERVICE_MAX = 4;    // message 58
constexpr uint32_t CHAR_MSG_PREFS_MAX = 256;    // message 75's bytes
constexpr uint32_t CHAR_MSG_ITEMS_MAX = 16;     // each list of messages 80, 82 and 83
constexpr uint32_t CHAR_MSG_SKILLS_MAX = 8;     // message 99

// CharProtoRegister (CharProto.h) adds the block's rows to channel 0; the
// game connection runs it with its own rows each time the layer starts.

int CharSendMsg14(uint32_t f1, uint32_t f2, uint32_t f3);
int CharSendMsg15(uint32_t f1, uint32_t f2, uint32_t f3);
// n above 16 is clamped to 16; a and b hold n words each.
int CharSendMsg16(uint32_t f1, uint32_t n, const uint32_t* a, const uint32_t* b);
int CharSendMsg18(uint32_t f1);
int CharSendMsg19(uint32_t f1);
int CharSendMsg20();
int CharSendMsg22(uint32_t f1, uint32_t f2);
int CharSendMsg23(uint32_t f1, uint32_t f2);
int CharSendMsg24(uint32_t f1, uint32_t f2);
int CharSendMsg25(uint32_t f1);
int CharSendMsg28(uint32_t f1, uint32_t f2);
// p: three words {x, y, w} (x and y float bits): the point and the word after it.
int CharSendMsg30(uint32_t f1, const uint32_t* p);
int CharSendMsg31(const uint32_t* p);
int CharSendMsg32(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int CharSendMsg33(uint32_t f1, uint32_t f2, uint32_t f3);
int CharSendMsg35(uint32_t f1);
int CharSendMsg36(uint32_t f1);
int CharSendMsg37(uint32_t f1);
int CharSendMsg38(uint32_t f1, uint32_t f2);
int CharSendMsg39(uint32_t f1, uint32_t f2);
int CharSendMsg40(uint32_t f1, uint32_t f2);
int CharSendMsg42(uint32_t f1, uint32_t f2);
int CharSendMsg43(uint32_t f1, uint32_t f2, uint32_t f3);
int CharSendMsg44(uint32_t f1, uint32_t f2);
int CharSendMsg45(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int CharSendMsg46();
int CharSendMsg47(uint32_t f1);
// pairs: 2 x n words; element i = pairs[2i+1] << 16 | (pairs[2i] & 0xFFFF). n at most 16.
int CharSendMsg49(uint32_t f1, uint32_t n, const uint32_t* pairs);
int CharSendMsg50(uint32_t f1, uint32_t f2);
int CharSendMsg52();
int CharSendMsg53(uint32_t f1);
int CharSendMsg54(uint32_t f1);
int CharSendMsg55(uint32_t f1, uint32_t f2);
int CharSendMsg56(uint32_t f1);
int CharSendMsg57(uint32_t f1);
// Note the order: the first parameter fills f2, the second f1. n at most 4.
int CharSendMsg58(uint32_t f2, uint32_t f1, uint32_t n, const uint32_t* list);
int CharSendMsg59(uint32_t f1, uint32_t f2, uint32_t f3);
// Texts truncated to 31 and 5 characters.
int CharSendMsg60(uint32_t f1, const wchar* text1, const wchar* text2);
// p: seven words, f2 to f8.
int CharSendMsg62(uint32_t f1, const uint32_t* p);
int CharSendMsg63(uint32_t f1, uint32_t f2);
int CharSendMsg65(uint32_t f1);
int CharSendMsg66(uint32_t f1);
// p: three words {x, y, w}; q: two words {x, y}.
int CharSendMsg67(const uint32_t* p, const uint32_t* q, uint32_t f4);
int CharSendMsg68(const uint32_t* p);
int CharSendMsg69(uint32_t f1, uint32_t f2);
int CharSendMsg70(uint32_t f1, uint32_t f2);
int CharSendMsg71(uint32_t f1, uint32_t f2);
int CharSendMsg72(uint32_t f1);
int CharSendMsg73(uint32_t f1);
int CharSendMsg74(uint32_t f1);
// n at most 256 bytes.
int CharSendMsg75(uint32_t n, const uint8_t* bytes);
int CharSendMsg76(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int CharSendMsg77(const uint32_t* p);
int CharSendMsg78(const uint32_t* p);
int CharSendMsg79(uint32_t f1);
// Two lists of at most 16 words, each with an optional byte list of flags of
// the same length: without either flag list it sends message 80, with one or
// both message 83 (a missing flag list goes as bytes of 1).
int CharSendMsg80(uint32_t f1, uint32_t f2, uint32_t countA, const uint32_t* listA, const uint8_t* flagsA, uint32_t f5,
                  uint32_t countB, const uint32_t* listB, const uint8_t* flagsB);
int CharSendMsg81(uint32_t f1);
// f2 is 1 when b is non-zero, else 0; lists of at most 16 words.
int CharSendMsg82(uint32_t f1, uint32_t b, uint32_t f3, uint32_t countA, const uint32_t* listA, uint32_t f6,
                  uint32_t countB, const uint32_t* listB);
// The text truncated to 121 characters.
int CharSendMsg84(uint32_t f1, const wchar* text);
int CharSendMsg85(uint32_t f1, uint32_t f2, uint32_t f3);
int CharSendMsg86(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int CharSendMsg87(uint32_t f1, uint32_t f2);
int CharSendMsg88(uint32_t f1, uint32_t f2);
int CharSendMsg89(uint32_t f1);
int CharSendMsg91(uint32_t f1);
int CharSendMsg92(uint32_t f1, uint32_t f2);
int CharSendMsg93(uint32_t f1, uint32_t f2);
int CharSendMsg94(uint32_t f1);
int CharSendMsg95();
int CharSendMsg96();
int CharSendMsg97(uint32_t f1);
int CharSendMsg98(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
// n above 8 is clamped to 8.
int CharSendMsg99(uint32_t f1, uint32_t n, const uint32_t* list);
int CharSendMsg100(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4, uint32_t f5);
int CharSendMsg101(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int CharSendMsg102(uint32_t f1, uint32_t f2);
// The text truncated to 31 characters.
int CharSendMsg199(const wchar* text, uint32_t f2);

// ---- The character client's names for its senders ------------------------------------------

inline int CharSendSkillUse(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target) {
  return CharSendMsg32(agent, skill, copy, target);
}
inline int CharSendSkillStop(uint32_t agent, uint32_t skill, uint32_t copy) { return CharSendMsg33(agent, skill, copy); }
inline int CharSendAttribLower(uint32_t agent, uint32_t change, uint32_t attribute) {
  return CharSendMsg14(agent, change, attribute);
}
inline int CharSendAttribRaise(uint32_t agent, uint32_t change, uint32_t attribute) {
  return CharSendMsg15(agent, change, attribute);
}
// At most CHAR_MSG_TEMPLATE_MAX pairs travel.
inline int CharSendAttribSet(uint32_t agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks) {
  return CharSendMsg16(agent, count, attributes, ranks);
}
// The two floats travel as their bits.
inline int CharSendTurn(float angle, float rate) {
  return CharSendMsg70(std::bit_cast<uint32_t>(angle), std::bit_cast<uint32_t>(rate));
}
inline int CharSendSkillBarSlot(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  return CharSendMsg98(agent, slot, skill, copy);
}
inline int CharSendSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t* skills) {
  return CharSendMsg99(agent, count, skills);
}
inline int CharSendSkillBarSwap(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t otherSkill,
                                uint32_t otherCopy) {
  return CharSendMsg100(agent, skill, copy, otherSkill, otherCopy);
}
inline int CharSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t slot) {
  return CharSendMsg101(agent, skill, copy, slot);
}
