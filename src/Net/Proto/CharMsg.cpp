// The character protocol block: the handlers that rearrange their fields
// before calling the character client (the others are made from the table),
// the senders, and the block's registration.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/CharDataApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "Net/Proto/GameSendApi.h"

#include <algorithm>

namespace {

// Translates between message records and the character client in both directions. A handler reads
// words at fixed byte offsets of a received record, rearranges them where needed, and calls the
// client if CharClientGet gives one; it returns 1 either way. A sender puts its fields in order
// behind a message number, through GameSendWords for plain words or a GameRecord for lists, points
// and texts. The static object s_charMsgInit hooks the block up during static initialization,
// before any message can reach the handlers.
const uint8_t* Rec(void* record) { return static_cast<const uint8_t*>(record); }
// The offset counts bytes, but the result is indexed in words. Nothing is copied: the pointer
// leads into the record itself, which later messages overwrite.
const uint32_t* WordsAt(const uint8_t* rec, uint32_t offset) {
  return reinterpret_cast<const uint32_t*>(MsgRecAt(rec, offset));
}
// The low and high 16 bits of a word, each sign-extended.
uint32_t LowHalf(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }
// The sign extension keeps negative halves negative as 32-bit values: 0xFFFE0003 splits into 3 and
// 0xFFFFFFFE, which is -2.
uint32_t HighHalf(uint32_t w) { return uint32_t(int32_t(int16_t(w >> 16))); }

// These limits size the stack arrays of the handlers for messages 120 and 146, so the handlers
// clamp their counts to them before writing.
constexpr uint32_t kVendorGroupsMax = 32;
constexpr uint32_t kVendorRecordWords = 30;
constexpr uint32_t kMarkPairsMax = 16;

// Constructing the one object is the whole effect. C++ leaves the order of static initialization
// across source files open, so neither call may depend on a global that another file constructs.
// Only the function's address is handed over here; the rows are added when the game connection
// runs it.
struct CharBlockInit {
  CharBlockInit() {
    CharProtoHook();
    GcGameAddRows(CharProtoRegister);
  }
} s_charMsgInit;

}  // namespace

// ---- Handlers written by hand ----------------------------------------------------------------

// Three lists of n words one after another; a count that is no multiple of
// three leaves its last words unused.
int CharOnMsg59(void* record, void*) {
  const uint8_t* rec = Rec(record);
  // The count covers all three lists together. With 7 words n is 2, the lists begin at words 0, 2
  // and 4, and word 6 is left over.
  const uint32_t n = MsgRecU32(rec, 8) / 3;
  const uint32_t* list = WordsAt(rec, 12);
  if (CharClient* c = CharClientGet()) c->ChCliAttribMsg59(MsgRecU32(rec, 4), n, list, list + n, list + 2 * n);
  return 1;
}

// Words 3 to 6 of an eight-word record; f6 goes unused.
int CharOnMsg89(void* record, void*) {
  const uint8_t* rec = Rec(record);
  const uint32_t word = MsgRecU32(rec, 12);
  // The order differs from the record's: entry 4 comes from offset 20 and entry 6 from offset 16.
  // Entry 5 is not sent separately but cut out of the packed word, bits 20 to 23.
  const uint32_t fields[8] = {0, 0, 0, word, MsgRecU32(rec, 20), CharDataGetField(3, word), MsgRecU32(rec, 16), 0};
  if (CharClient* c = CharClientGet())
    c->ChCliRecvMsg89(MsgRecU32(rec, 4), MsgRecU32(rec, 8), fields, reinterpret_cast<const wchar*>(MsgRecAt(rec, 28)));
  return 1;
}

// The short form of message 116: no ninth value, zero lists and no name.
int CharOnMsg115(void* record, void*) {
  const uint8_t* rec = Rec(record);
  // Both list arguments point to these same five zeros. Being static, they outlive the call.
  static constexpr uint32_t kZero[5] = {};
  if (CharClient* c = CharClientGet())
    c->ChCliHeroDataAdd(MsgRecU32(rec, 4), MsgRecU32(rec, 8), MsgRecU32(rec, 12), MsgRecU32(rec, 16),
                        MsgRecU32(rec, 20), MsgRecU32(rec, 24), MsgRecU32(rec, 28), MsgRecU32(rec, 32), 0, kZero,
                        kZero, nullptr);
  return 1;
}

// One thirty-word record per group; words the message does not fill are zero.
int CharOnMsg120(void* record, void*) {
  const uint8_t* rec = Rec(record);
  const uint32_t k = std::min(MsgRecU32(rec, 8), kVendorGroupsMax);  // the parser keeps it within
  // Cleared on each call, because the loop sets only some words of a record and the client gets
  // all thirty.
  uint32_t records[kVendorGroupsMax][kVendorRecordWords] = {};
  for (uint32_t i = 0; i < k; ++i) {
    // The groups follow a 12-byte head and take five words each, so group 0 is at 12 and group 1
    // at 32.
    const uint32_t at = 12 + 20 * i;
    uint32_t* r = records[i];
    r[0] = MsgRecU32(rec, at);
    // Words 2 and 8 do not copy the message: word 2 is the same for each group, and word 8 turns
    // any non-zero value into 2.
    r[2] = 20;
    r[3] = MsgRecU32(rec, at + 4);
    r[5] = MsgRecU32(rec, at + 8);
    r[6] = MsgRecU32(rec, at + 12);
    r[8] = MsgRecU32(rec, at + 16) ? 2 : 0;
  }
  // The records go over as one flat array in which group i begins at word 30 * i. With no groups
  // the pointer is null. The array is on this stack frame, so it is gone once the handler returns.
  if (CharClient* c = CharClientGet()) c->ChCliVendorMsg120(MsgRecU32(rec, 4), k, k ? records[0] : nullptr);
  return 1;
}

// Each element becomes two words: its low and its high half.
int CharOnMsg146(void* record, void*) {
  const uint8_t* rec = Rec(record);
  const uint32_t n = std::min(MsgRecU32(rec, 12), kMarkPairsMax);  // the parser keeps it within
  // Left uninitialized on purpose of the count: only the first 2 * n words are filled, and n goes
  // to the client with them.
  uint32_t pairs[2 * kMarkPairsMax];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t w = MsgRecU32(rec, 16 + 4 * i);
    // The low half comes first, the same order CharSendMsg49 packs: 0x00050003 becomes 3, then 5.
    pairs[2 * i] = LowHalf(w);
    pairs[2 * i + 1] = HighHalf(w);
  }
  if (CharClient* c = CharClientGet()) c->ChCliMapMarkMsg146(MsgRecU32(rec, 4), MsgRecU32(rec, 8), n, pairs);
  return 1;
}

int CharOnMsg147(void* record, void*) {
  const uint8_t* rec = Rec(record);
  const uint32_t w = MsgRecU32(rec, 4);
  // One packed word, split as in message 146, but with a single pair and no count.
  const uint32_t halves[2] = {LowHalf(w), HighHalf(w)};
  if (CharClient* c = CharClientGet()) c->ChCliMapMarkMsg147(halves, MsgRecU32(rec, 8));
  return 1;
}

// Both lists are handed over with the first count. A second list shorter
// than that would be read past its own words, from what an earlier message
// left in the record: such a message is dropped.
int CharOnMsg219(void* record, void*) {
  const uint8_t* rec = Rec(record);
  // Each list has fixed room of eight words whatever its count: the first from 12 to 44, the
  // second from 48 to 80. That is why the second count and the last word sit at constant offsets.
  const uint32_t n = MsgRecU32(rec, 8), second = MsgRecU32(rec, 44);
  if (second < n) {
    LOG_AT(1, "Character message 219 dropped: second list of %u below %u", second, n);
    return 1;
  }
  if (CharClient* c = CharClientGet())
    c->ChCliSkillMsg219(MsgRecU32(rec, 4), n, WordsAt(rec, 12), WordsAt(rec, 48), MsgRecU32(rec, 80));
  return 1;
}

// The client gets a flag in place of the first word: 2 becomes 1 and any other value 0.
int CharOnMsg225(void* record, void*) {
  const uint8_t* rec = Rec(record);
  if (CharClient* c = CharClientGet())
    c->ChCliRecvMsg225(MsgRecU32(rec, 4) == 2 ? 1 : 0, MsgRecU32(rec, 8), WordsAt(rec, 12));
  return 1;
}

// ---- Senders ---------------------------------------------------------------------------------

int CharSendMsg14(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(14, f1, f2, f3); }
int CharSendMsg15(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(15, f1, f2, f3); }

int CharSendMsg16(uint32_t f1, uint32_t n, const uint32_t* a, const uint32_t* b) {
  // A longer list is cut without notice: with n of 20, the first 16 entries of each list travel.
  // The clamp must come before the record is built, since n is written as the count and also sets
  // the byte lengths.
  n = std::min(n, CHAR_MSG_TEMPLATE_MAX);
  GameRecord r(16);
  r.Word(f1).Word(n).Array(a, 4 * n, 4 * CHAR_MSG_TEMPLATE_MAX);
  // The second list carries its own count, although it equals the first.
  r.Word(n).Array(b, 4 * n, 4 * CHAR_MSG_TEMPLATE_MAX);
  return r.Send();
}

int CharSendMsg18(uint32_t f1) { return GameSendWords(18, f1); }
int CharSendMsg19(uint32_t f1) { return GameSendWords(19, f1); }
int CharSendMsg20() { return GameSendWords(20); }
int CharSendMsg22(uint32_t f1, uint32_t f2) { return GameSendWords(22, f1, f2); }
int CharSendMsg23(uint32_t f1, uint32_t f2) { return GameSendWords(23, f1, f2); }
int CharSendMsg24(uint32_t f1, uint32_t f2) { return GameSendWords(24, f1, f2); }
int CharSendMsg25(uint32_t f1) { return GameSendWords(25, f1); }
int CharSendMsg28(uint32_t f1, uint32_t f2) { return GameSendWords(28, f1, f2); }

int CharSendMsg30(uint32_t f1, const uint32_t* p) {
  GameRecord r(30);
  return r.Word(f1).Point(p).Send();
}
int CharSendMsg31(const uint32_t* p) {
  GameRecord r(31);
  return r.Point(p).Send();
}

int CharSendMsg32(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(32, f1, f2, f3, f4); }
int CharSendMsg33(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(33, f1, f2, f3); }
int CharSendMsg35(uint32_t f1) { return GameSendWords(35, f1); }
int CharSendMsg36(uint32_t f1) { return GameSendWords(36, f1); }
int CharSendMsg37(uint32_t f1) { return GameSendWords(37, f1); }
int CharSendMsg38(uint32_t f1, uint32_t f2) { return GameSendWords(38, f1, f2); }
int CharSendMsg39(uint32_t f1, uint32_t f2) { return GameSendWords(39, f1, f2); }
int CharSendMsg40(uint32_t f1, uint32_t f2) { return GameSendWords(40, f1, f2); }
int CharSendMsg42(uint32_t f1, uint32_t f2) { return GameSendWords(42, f1, f2); }
int CharSendMsg43(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(43, f1, f2, f3); }
int CharSendMsg44(uint32_t f1, uint32_t f2) { return GameSendWords(44, f1, f2); }
int CharSendMsg45(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(45, f1, f2, f3, f4); }
int CharSendMsg46() { return GameSendWords(46); }
int CharSendMsg47(uint32_t f1) { return GameSendWords(47, f1); }

int CharSendMsg49(uint32_t f1, uint32_t n, const uint32_t* pairs) {
  // The limit is asserted and not clamped, because packed has room for 16 elements only.
  EDASSERTMSG(n <= CHAR_MSG_PAIRS_MAX, "CharSendMsg49: more than 16 pairs");
  uint32_t packed[CHAR_MSG_PAIRS_MAX];
  // The mask keeps a negative first value out of the upper half: the pair -1 and 5 packs to
  // 0x0005FFFF. Bits of either value above its low 16 are lost.
  for (uint32_t i = 0; i < n; ++i) packed[i] = pairs[2 * i + 1] << 16 | (pairs[2 * i] & 0xFFFF);
  GameRecord r(49);
  return r.Word(f1).Word(n).Array(packed, 4 * n, 4 * CHAR_MSG_PAIRS_MAX).Send();
}

int CharSendMsg50(uint32_t f1, uint32_t f2) { return GameSendWords(50, f1, f2); }
int CharSendMsg52() { return GameSendWords(52); }
int CharSendMsg53(uint32_t f1) { return GameSendWords(53, f1); }
int CharSendMsg54(uint32_t f1) { return GameSendWords(54, f1); }
int CharSendMsg55(uint32_t f1, uint32_t f2) { return GameSendWords(55, f1, f2); }
int CharSendMsg56(uint32_t f1) { return GameSendWords(56, f1); }
int CharSendMsg57(uint32_t f1) { return GameSendWords(57, f1); }

int CharSendMsg58(uint32_t f2, uint32_t f1, uint32_t n, const uint32_t* list) {
  EDASSERTMSG(n <= CHAR_MSG_SERVICE_MAX, "CharSendMsg58: more than 4 entries");
  GameRecord r(58);
  return r.Word(f1).Word(f2).Word(n).Array(list, 4 * n, 4 * CHAR_MSG_SERVICE_MAX).Send();
}

// Sent and received numbers are separate: this message is three plain words, while the received 59
// that CharOnMsg59 reads holds a count and lists. Message 89 differs between the directions in the
// same way.
int CharSendMsg59(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(59, f1, f2, f3); }

int CharSendMsg60(uint32_t f1, const wchar* text1, const wchar* text2) {
  GameRecord r(60);
  // The text limits include the terminator, so 32 leaves 31 characters and 6 leaves 5. The limits
  // in messages 84 and 199 count the same way.
  return r.Word(f1).Text(text1, 32).Text(text2, 6).Send();
}

int CharSendMsg62(uint32_t f1, const uint32_t* p) {
  GameRecord r(62);
  // The length is fixed, so no count is written, and p must have seven readable words.
  return r.Word(f1).Words(p, 7).Send();
}

int CharSendMsg63(uint32_t f1, uint32_t f2) { return GameSendWords(63, f1, f2); }
int CharSendMsg65(uint32_t f1) { return GameSendWords(65, f1); }
int CharSendMsg66(uint32_t f1) { return GameSendWords(66, f1); }

int CharSendMsg67(const uint32_t* p, const uint32_t* q, uint32_t f4) {
  GameRecord r(67);
  // Point takes three words, so q, which holds two, goes through Words.
  return r.Point(p).Words(q, 2).Word(f4).Send();
}
int CharSendMsg68(const uint32_t* p) {
  GameRecord r(68);
  return r.Point(p).Send();
}

int CharSendMsg69(uint32_t f1, uint32_t f2) { return GameSendWords(69, f1, f2); }
int CharSendMsg70(uint32_t f1, uint32_t f2) { return GameSendWords(70, f1, f2); }
int CharSendMsg71(uint32_t f1, uint32_t f2) { return GameSendWords(71, f1, f2); }
int CharSendMsg72(uint32_t f1) { return GameSendWords(72, f1); }
int CharSendMsg73(uint32_t f1) { return GameSendWords(73, f1); }
int CharSendMsg74(uint32_t f1) { return GameSendWords(74, f1); }

int CharSendMsg75(uint32_t n, const uint8_t* bytes) {
  EDASSERTMSG(n <= CHAR_MSG_PREFS_MAX, "CharSendMsg75: more than 256 bytes");
  GameRecord r(75);
  // The elements are bytes, so n is itself the length, without the factor 4 of the word lists.
  return r.Word(n).Array(bytes, n, CHAR_MSG_PREFS_MAX).Send();
}

int CharSendMsg76(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(76, f1, f2, f3, f4); }

int CharSendMsg77(const uint32_t* p) {
  GameRecord r(77);
  return r.Point(p).Send();
}
int CharSendMsg78(const uint32_t* p) {
  GameRecord r(78);
  return r.Point(p).Send();
}

int CharSendMsg79(uint32_t f1) { return GameSendWords(79, f1); }

int CharSendMsg80(uint32_t f1, uint32_t f2, uint32_t countA, const uint32_t* listA, const uint8_t* flagsA, uint32_t f5,
                  uint32_t countB, const uint32_t* listB, const uint8_t* flagsB) {
  EDASSERTMSG(countA <= CHAR_MSG_ITEMS_MAX && countB <= CHAR_MSG_ITEMS_MAX, "CharSendMsg80: more than 16 items");
  constexpr uint32_t kList = 4 * CHAR_MSG_ITEMS_MAX;
  // The message number is fixed when the record is constructed, so the choice between 80 and 83
  // has to come before any field is written.
  if (!flagsA && !flagsB) {
    GameRecord r(80);
    r.Word(f1).Word(f2).Word(countA).Array(listA, 4 * countA, kList);
    return r.Word(f5).Word(countB).Array(listB, 4 * countB, kList).Send();
  }
  GameRecord r(83);
  // Message 83 sends flags as a list of its own, so the count is written again before them. Both
  // counts come from the same parameter and cannot differ.
  r.Word(f1).Word(f2).Word(countA).Array(listA, 4 * countA, kList).Word(countA);
  if (flagsA) {
    r.Array(flagsA, countA, CHAR_MSG_ITEMS_MAX);
  } else {
    // With flags given for the other list only, this list still needs some: a count of 3 sends
    // three bytes of 1.
    r.Fill(1, countA, CHAR_MSG_ITEMS_MAX);
  }
  r.Word(f5).Word(countB).Array(listB, 4 * countB, kList).Word(countB);
  if (flagsB) {
    r.Array(flagsB, countB, CHAR_MSG_ITEMS_MAX);
  } else {
    r.Fill(1, countB, CHAR_MSG_ITEMS_MAX);
  }
  return r.Send();
}

int CharSendMsg81(uint32_t f1) { return GameSendWords(81, f1); }

int CharSendMsg82(uint32_t f1, uint32_t b, uint32_t f3, uint32_t countA, const uint32_t* listA, uint32_t f6,
                  uint32_t countB, const uint32_t* listB) {
  EDASSERTMSG(countA <= CHAR_MSG_ITEMS_MAX && countB <= CHAR_MSG_ITEMS_MAX, "CharSendMsg82: more than 16 items");
  constexpr uint32_t kList = 4 * CHAR_MSG_ITEMS_MAX;
  GameRecord r(82);
  // Any non-zero b travels as 1, so a value such as 4 does not reach the wire.
  r.Word(f1).Word(b ? 1 : 0).Word(f3).Word(countA).Array(listA, 4 * countA, kList);
  return r.Word(f6).Word(countB).Array(listB, 4 * countB, kList).Send();
}

int CharSendMsg84(uint32_t f1, const wchar* text) {
  GameRecord r(84);
  return r.Word(f1).Text(text, 122).Send();
}

int CharSendMsg85(uint32_t f1, uint32_t f2, uint32_t f3) { return GameSendWords(85, f1, f2, f3); }
int CharSendMsg86(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(86, f1, f2, f3, f4); }
int CharSendMsg87(uint32_t f1, uint32_t f2) { return GameSendWords(87, f1, f2); }
int CharSendMsg88(uint32_t f1, uint32_t f2) { return GameSendWords(88, f1, f2); }
int CharSendMsg89(uint32_t f1) { return GameSendWords(89, f1); }
int CharSendMsg91(uint32_t f1) { return GameSendWords(91, f1); }
int CharSendMsg92(uint32_t f1, uint32_t f2) { return GameSendWords(92, f1, f2); }
int CharSendMsg93(uint32_t f1, uint32_t f2) { return GameSendWords(93, f1, f2); }
int CharSendMsg94(uint32_t f1) { return GameSendWords(94, f1); }
int CharSendMsg95() { return GameSendWords(95); }
int CharSendMsg96() { return GameSendWords(96); }
int CharSendMsg97(uint32_t f1) { return GameSendWords(97, f1); }
int CharSendMsg98(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(98, f1, f2, f3, f4); }

int CharSendMsg99(uint32_t f1, uint32_t n, const uint32_t* list) {
  // Clamped like message 16: with n of 10, the first 8 entries travel and the count says 8.
  n = std::min(n, CHAR_MSG_SKILLS_MAX);
  GameRecord r(99);
  return r.Word(f1).Word(n).Array(list, 4 * n, 4 * CHAR_MSG_SKILLS_MAX).Send();
}

int CharSendMsg100(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4, uint32_t f5) {
  return GameSendWords(100, f1, f2, f3, f4, f5);
}
int CharSendMsg101(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4) { return GameSendWords(101, f1, f2, f3, f4); }
int CharSendMsg102(uint32_t f1, uint32_t f2) { return GameSendWords(102, f1, f2); }

int CharSendMsg199(const wchar* text, uint32_t f2) {
  GameRecord r(199);
  // The text goes ahead of the word, unlike in messages 60 and 84, where the word leads.
  return r.Text(text, 32).Word(f2).Send();
}
