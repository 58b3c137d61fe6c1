// The animation slot and stance tables, sequence keys, the alternative
// sequences in their open-addressed table, the model module's alias feed,
// and the model sequence queries the character views make.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvSeqInternal.h"

#include <cmath>

namespace {

// Holds the constant animation tables and answers what to play for a slot, a stance or a sequence
// hash, then asks a model about the sequences it has. The alternative records serve two consumers:
// they are hashed into a shared table that AvSeqAlternative searches, and those with flags are
// expanded into key pairs for the model module. The hashed table is built on first use, so lookups
// also work before AvSeqStartup, while the pairs are handed over once until AvSeqForgetAliasFeed
// is called. The model queries at the end keep no state and accept a missing model.
constexpr uint32_t kAvSeqNo = AV_SEQ_NONE;

// clang-format off
constexpr AvSlotRecord kAvSlots[AV_ANIM_SLOTS] = {
    // name, alternate, priority, first stance only, while playing, until replaced, keeps 0x20, play flags
    {0x33E48DF5, kAvSeqNo,   0x0,   false, 0,     0,    false, 0},  // 0 stand (state 0x4000)
    {0x33E48D3C, kAvSeqNo,   0x0,   false, 0,     0,    false, 0},  // 1 stand (state 0x2000)
    {0x33E46F23, kAvSeqNo,   0x0,   false, 0,     0,    false, 0},  // 2 stand
    {0x3712868A, kAvSeqNo,   0x1,   false, 0,     0,    true,  0},  // 3 combat stand
    {0x372F7BDC, kAvSeqNo,   0x10,  false, 0,     0,    false, 4},  // 4-6 idle variations of 0-2
    {0x370D234D, 0x33E3FEA7, 0x10,  false, 0,     0,    false, 4},
    {0x33E46E31, kAvSeqNo,   0x10,  false, 0,     0,    false, 4},
    {0x37128598, kAvSeqNo,   0x11,  false, 0,     0,    true,  4},  // 7 combat stand
    {0x31B7057B, kAvSeqNo,   0x18,  false, 0,     0,    false, 4},  // 8, 9 entering, leaving 0x4000
    {0x372F7CCE, kAvSeqNo,   0x18,  false, 0,     0,    false, 4},
    {0x300025FB, kAvSeqNo,   0x18,  false, 0,     0,    false, 4},  // 10, 11 entering, leaving 0x2000
    {0x370D243F, kAvSeqNo,   0x18,  false, 0,     0,    false, 4},
    {AV_SLOT_NAME_EMOTE, kAvSeqNo, 0x20, false, 0x2, 0,  false, 4},  // 12 caller's one-shot
    {AV_SLOT_NAME_EMOTE, kAvSeqNo, 0x20, false, 0x2, 0,  false, 0},  // 13 caller's looping
    {0x3001CE8E, kAvSeqNo,   0x30,  false, 0,     0,    false, 4},  // 14 entering 0x1000
    {0x30022D0D, kAvSeqNo,   0x30,  false, 0,     0,    false, 4},
    {0x33BBD495, kAvSeqNo,   0x30,  false, 0,     0,    false, 4},  // 16 pose
    {0x365BE353, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},  // 17-32 movement
    {0x337428C9, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x3712C1C2, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x372C6088, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x365BD0E4, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x37136D6F, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x372D0C35, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x365BEA51, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x304ED229, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x304FEF53, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x371386DC, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x372D25A2, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x35A3BF31, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},  // 29: its table's alternate 0 means none
    {0x365BF223, 0x37316AC3, 0x40,  false, 0x8,   0,    false, 0},
    {0x36FF1A97, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x304FEF10, kAvSeqNo,   0x40,  false, 0x8,   0,    false, 0},
    {0x35B1C59C, kAvSeqNo,   0x50,  false, 0,     0,    false, 4},  // 33 action kind 13
    {0x33D7112B, 0x300F0B66, 0x50,  false, 0x400, 0,    false, 4},  // 34 resurrection
    {0x3712868A, kAvSeqNo,   0x110, false, 0,     0x20, false, 0},  // 35 waiting for a delayed attack
    {0x30321B82, kAvSeqNo,   0x110, false, 0x1,   0,    false, 0},  // 36-39 casting
    {0x3158BD67, kAvSeqNo,   0x110, false, 0x1,   0,    false, 0},
    {0x36557AF2, kAvSeqNo,   0x110, false, 0x1,   0,    false, 0},
    {0x3719E6E0, kAvSeqNo,   0x110, false, 0x1,   0,    false, 0},
    {0x305EA15B, kAvSeqNo,   0x110, false, 0,     0,    false, 0},  // 40 action kind 20
    {0x337C96C1, kAvSeqNo,   0x120, false, 0,     0x20, false, 4},  // 41-44 attacks
    {0x3001DCFE, kAvSeqNo,   0x120, false, 0,     0x20, false, 4},
    {0x3011E7B1, kAvSeqNo,   0x120, false, 0,     0x20, false, 4},
    {0x34D2901F, kAvSeqNo,   0x120, true,  0,     0x20, false, 4},
    {AV_SLOT_NAME_SKILL, kAvSeqNo, 0x120, false, 0, 0, false, 4},      // 45 skill attack
    {0x34249693, kAvSeqNo,   0x120, false, 0x1,   0,    false, 4},  // 46-52 casting
    {0x35621277, kAvSeqNo,   0x120, false, 0x1,   0,    false, 4},
    {0x30398267, kAvSeqNo,   0x120, false, 0x1,   0,    false, 4},
    {0x3160244C, kAvSeqNo,   0x120, false, 0x1,   0,    false, 4},
    {0x305009BE, kAvSeqNo,   0x120, false, 0x1,   0,    false, 4},
    {0x3176ABA3, kAvSeqNo,   0x120, false, 0x1,   0,    false, 4},
    {0x37306E37, 0x30500FF1, 0x120, false, 0x1,   0,    false, 4},
    {0x338019B5, kAvSeqNo,   0x180, false, 0,     0,    false, 4},  // 53, 54 hit reactions
    {0x36738A6D, kAvSeqNo,   0x180, false, 0,     0,    false, 4},
    {0x338019B5, 0x36D2D133, 0x200, false, 0x410, 0,    false, 4},  // 55-58 knock-down
    {0x3001EFF5, kAvSeqNo,   0x201, false, 0x410, 0,    false, 4},
    {0x33E47BF0, kAvSeqNo,   0x200, false, 0x410, 0,    false, 0},
    {0x33D7112B, 0x300F0B66, 0x201, false, 0x410, 0,    false, 4},
    {AV_SLOT_NAME_CINEMATIC, kAvSeqNo, 0x300, false, 0, 0, false, 4},  // 59 caller's one-shot
    {AV_SLOT_NAME_CINEMATIC, kAvSeqNo, 0x300, false, 0, 0, false, 0},  // 60 caller's looping
    {0x30213BC4, kAvSeqNo,   0x500, false, 0,     0,    false, 7},  // 61 dead
    {0x30213BC4, kAvSeqNo,   0x500, false, 0x400, 0,    false, 4},  // 62 dying
};

// The row number is the stance number, and each fallback list starts with its own row. The other
// entries are row numbers too, so their letters come from this same table: stance 1 tries 's',
// then 9 for 'd', then 5 for 't'. Stances 6, 10 and 11 appear only in their own rows, so no other
// stance falls back to them. Reordering rows would break every list.
constexpr AvStanceRecord kAvStances[AV_ANIM_STANCES] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', {1, 9, 5, 0, 3, 4, 8, 7}},  {'w', {2, 1, 9, 5, 0, 3, 4, 7}},
    {'h', {3, 4, 2, 1, 9, 0, 8, 7}},  {'b', {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', {7, 1, 2, 8, 9, 0, 4, 3}},  {'c', {8, 7, 1, 2, 9, 0, 3, 4}},
    {'d', {9, 1, 2, 5, 0, 3, 8, 4}},  {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

// The one flags value used below. AvSeqAliasPairs only tests whether a record has flags, so giving
// a record this value also adds it to the model module's pairs.
constexpr uint32_t kAvSeqFlagged = 0x9F04883F;
// Each hash may appear once; a second record with the same hash would never be found. The
// alternatives can form loops: 0x33E46F23 names 0x3712868A, which names 0x33E46F23 again, so a
// caller that follows them from record to record needs its own limit. Of the 57 records 37 have
// flags, and AV_SEQ_ALIAS_PAIRS depends on that number.
constexpr AvSeqAltRecord kAvSeqAlts[AV_SEQ_ALT_RECORDS] = {
    {0x337C96C1, 0x3712868A, kAvSeqNo,   kAvSeqFlagged}, {0x34D2901F, 0x337C96C1, 0x3712868A, kAvSeqFlagged},
    {0x30213BC4, 0x3001EFF5, kAvSeqNo,   kAvSeqFlagged}, {0x3001DCFE, 0x337C96C1, 0x3712868A, kAvSeqFlagged},
    {0x33E47BF0, kAvSeqNo,   kAvSeqNo,   kAvSeqNo},      {0x3001EFF5, 0x338019B5, kAvSeqNo,   kAvSeqFlagged},
    {0x37128598, 0x3712868A, 0x33E46F23, kAvSeqNo},      {0x33E46E31, 0x33E46F23, kAvSeqNo,   kAvSeqNo},
    {0x370D234D, 0x33E48D3C, kAvSeqNo,   kAvSeqNo},      {0x372F7BDC, 0x33E48DF5, kAvSeqNo,   kAvSeqNo},
    {0x30022D0D, 0x3001CE8E, kAvSeqNo,   kAvSeqNo},      {0x3001CE8E, 0x3001EFF5, kAvSeqNo,   kAvSeqFlagged},
    {0x3011E7B1, 0x337C96C1, kAvSeqNo,   kAvSeqFlagged}, {0x35B1C59C, 0x33E46F23, kAvSeqNo,   kAvSeqNo},
    {0x365BD0E4, 0x365BEA51, 0x365BE353, kAvSeqFlagged}, {0x37136D6F, 0x371386DC, 0x365BEA51, kAvSeqFlagged},
    {0x372D0C35, 0x372D25A2, 0x365BEA51, kAvSeqFlagged}, {0x35A3BF31, 0x365BE353, 0x365BEA51, kAvSeqFlagged},
    {0x365BEA51, 0x37316AC3, 0x365BE353, kAvSeqFlagged}, {0x371386DC, 0x365BEA51, 0x365BE353, kAvSeqFlagged},
    {0x372D25A2, 0x365BEA51, 0x365BE353, kAvSeqFlagged}, {0x304ED229, 0x365BEA51, 0x365BE353, kAvSeqFlagged},
    {0x304FEF53, 0x365BEA51, 0x365BE353, kAvSeqFlagged}, {0x37316AC3, 0x365BEA51, 0x365BE353, kAvSeqFlagged},
    {0x300025FB, 0x33E46F23, kAvSeqNo,   kAvSeqNo},      {0x33E48D3C, 0x33E46F23, kAvSeqNo,   kAvSeqNo},
    {0x305EA15B, 0x30321B82, 0x3158BD67, kAvSeqFlagged}, {0x34249693, 0x35731EB7, 0x305009BE, kAvSeqFlagged},
    {0x30398267, 0x305009BE, 0x337C96C1, kAvSeqFlagged}, {0x3160244C, 0x30398267, 0x305009BE, kAvSeqFlagged},
    {0x305009BE, 0x3176ABA3, 0x337C96C1, kAvSeqFlagged}, {0x3176ABA3, 0x305009BE, 0x337C96C1, kAvSeqFlagged},
    {0x3869A0D8, 0x3712868A, kAvSeqNo,   kAvSeqNo},      {0x37306E37, 0x305009BE, 0x337C96C1, kAvSeqFlagged},
    {0x30500FF1, 0x37306E37, 0x337C96C1, kAvSeqFlagged}, {0x35621277, 0x35731EB7, 0x305009BE, kAvSeqFlagged},
    {0x30321B82, 0x3158BD67, 0x3712868A, kAvSeqFlagged}, {0x3158BD67, 0x30321B82, 0x3712868A, kAvSeqFlagged},
    {0x36557AF2, 0x30321B82, 0x3158BD67, kAvSeqFlagged}, {0x3719E6E0, 0x30321B82, 0x33E46F23, kAvSeqFlagged},
    {0x300F0B66, 0x3712868A, kAvSeqNo,   kAvSeqNo},      {0x3712868A, 0x33E46F23, kAvSeqNo,   kAvSeqNo},
    {0x33D7112B, 0x300F0B66, 0x3712868A, kAvSeqNo},      {0x33E46F23, 0x3712868A, kAvSeqNo,   kAvSeqNo},
    {0x370D243F, 0x33D7112B, kAvSeqNo,   kAvSeqNo},      {0x372F7CCE, 0x370D243F, kAvSeqNo,   kAvSeqNo},
    {0x338019B5, kAvSeqNo,   kAvSeqNo,   kAvSeqNo},      {0x36FF1A97, 0x304FEF10, 0x33E46F23, kAvSeqFlagged},
    {0x304FEF10, 0x36FF1A97, 0x33E46F23, kAvSeqFlagged}, {0x33E48DF5, 0x33E48D3C, 0x33E46F23, kAvSeqNo},
    {0x36738A6D, 0x338019B5, kAvSeqNo,   kAvSeqNo},      {0x31B7057B, 0x300025FB, 0x33E46F23, kAvSeqNo},
    {0x33BBD495, 0x300F0B66, 0x305009BE, kAvSeqFlagged}, {0x337428C9, 0x365BE353, kAvSeqNo,   kAvSeqFlagged},
    {0x3712C1C2, 0x365BE353, kAvSeqNo,   kAvSeqFlagged}, {0x372C6088, 0x365BE353, kAvSeqNo,   kAvSeqFlagged},
    {0x365BE353, 0x365BEA51, 0x337428C9, kAvSeqFlagged},
};
// clang-format on

// The letters the model module learns fallbacks in, before the key without a letter.
constexpr char kAvSeqAliasLetters[] = "bhwsutpd";

// The two flags are separate because the lookup table belongs to this code and can be built at any
// time, while the alias feed changes the model module.
struct AvSeqState {
  AvSeqAltRecord table[AV_SEQ_ALT_SLOTS];
  bool built = false;
  bool aliasFed = false;  // once per process: the model module refuses a second table
};
AvSeqState s_avSeq;

// Builds the table on the first call and returns the same one afterwards. The records are
// constant, so it never needs rebuilding.
const AvSeqAltRecord* AvSeqBuiltTable() {
  if (!s_avSeq.built) {
    AvSeqAltBuild(kAvSeqAlts, AV_SEQ_ALT_RECORDS, s_avSeq.table, AV_SEQ_ALT_SLOTS);
    s_avSeq.built = true;
  }
  return s_avSeq.table;
}

// The mask replaces a modulo and is right only for a power of two. With 128 slots it keeps the low
// seven bits of the hash.
uint32_t AvSeqAltHome(uint32_t hash, uint32_t slotCount) { return HashDword(hash) & (slotCount - 1); }

}  // namespace

// ---- Slots, stances, keys -----------------------------------------------------------------------

const AvSlotRecord& AvSlotGet(uint32_t slot) {
  // For callers that must have a real slot. AvSlotPriority is the tolerant one, for a current slot
  // that may be 63.
  EDASSERTMSG(slot < AV_ANIM_SLOTS, "AvSlotGet: no such animation slot");
  return kAvSlots[slot];
}

// A missing slot gets the same priority as the stand slots 0 to 2, the lowest in the table.
uint32_t AvSlotPriority(uint32_t slot) { return slot < AV_ANIM_SLOTS ? kAvSlots[slot].priority : 0; }

const AvStanceRecord& AvStanceGet(uint32_t stance) {
  EDASSERTMSG(stance < AV_ANIM_STANCES, "AvStanceGet: no such stance");
  return kAvStances[stance];
}

// ---- Alternatives ---------------------------------------------------------------------------------

void AvSeqAltBuild(const AvSeqAltRecord* records, uint32_t count, AvSeqAltRecord* slots, uint32_t slotCount) {
  // Having more slots than records leaves at least one slot empty, and that empty slot is what
  // ends the probing here and in AvSeqAltFind. The power of two is needed by the masks.
  EDASSERTMSG(slotCount > count && (slotCount & (slotCount - 1)) == 0, "AvSeqAltBuild: table too small");
  // Marks every slot empty first, since the probe loop below reads slots before anything is
  // written to them.
  for (uint32_t s = 0; s < slotCount; ++s) slots[s] = {kAvSeqNo, kAvSeqNo, kAvSeqNo, kAvSeqNo};
  for (uint32_t r = 0; r < count; ++r) {
    // A taken home slot sends the record on to the next one, wrapping at the end: in a table of
    // 128, slot 127 is followed by (127 + 1) & 127 = 0.
    uint32_t s = AvSeqAltHome(records[r].hash, slotCount);
    while (slots[s].hash != kAvSeqNo) s = (s + 1) & (slotCount - 1);
    slots[s] = records[r];
  }
}

// Walks the same path as AvSeqAltBuild: from the home slot forward until the hash or an empty slot
// turns up. An empty slot proves the hash absent, because building would have used it. This holds
// only while records are never removed from the table.
const AvSeqAltRecord* AvSeqAltFind(const AvSeqAltRecord* slots, uint32_t slotCount, uint32_t hash) {
  if (hash == kAvSeqNo) return nullptr;  // the empty slots' mark
  uint32_t s = AvSeqAltHome(hash, slotCount);
  // The probe limit ends the search after one full round even if a caller passes a table with no
  // empty slot.
  for (uint32_t probes = 0; probes < slotCount && slots[s].hash != kAvSeqNo; ++probes) {
    if (slots[s].hash == hash) return &slots[s];
    s = (s + 1) & (slotCount - 1);
  }
  return nullptr;
}

// The source order here, as opposed to the hashed order with empty slots that AvSeqAltTable
// returns.
const AvSeqAltRecord* AvSeqAltRecords() { return kAvSeqAlts; }
const AvSeqAltRecord* AvSeqAltTable() { return AvSeqBuiltTable(); }

// Gives one step only and does not follow the alternative's own record. For 0x33D7112B, n = 1
// gives 0x300F0B66 and n = 2 gives 0x3712868A.
uint32_t AvSeqAlternative(uint32_t hash, uint32_t n) {
  EDASSERTMSG(n <= 2, "AvSeqAlternative: only two alternatives");
  // Answered before the lookup, so a hash without a record still returns itself and a caller can
  // loop n from 0 to 2.
  if (n == 0) return hash;
  const AvSeqAltRecord* r = AvSeqAltFind(AvSeqBuiltTable(), AV_SEQ_ALT_SLOTS, hash);
  // A hash without a record gives the same answer as a record without that alternative; callers
  // cannot tell them apart.
  if (!r) return kAvSeqNo;
  return n == 1 ? r->first : r->second;
}

// Writes at most `capacity` pairs but returns how many there are in full, so a larger result tells
// the caller that its array was too small. Each flagged record gives nine pairs, eight letters and
// the bare hash: 37 * 9 = 333.
uint32_t AvSeqAliasPairs(int32_t (*pairs)[2], uint32_t capacity) {
  uint32_t count = 0;
  for (const AvSeqAltRecord& r : kAvSeqAlts) {
    // Records without flags stay out of the model module and serve only AvSeqAlternative.
    if (r.flags == kAvSeqNo) continue;
    for (char letter : kAvSeqAliasLetters) {  // the string's terminator stands for no letter
      if (count < capacity) {
        // Both sides use the same letter, so a fallback stays in its stance. The cast keeps the
        // key's bits; keys above 0x7FFFFFFF become negative.
        pairs[count][0] = int32_t(AvSeqKey(r.hash, letter));
        // A missing alternative must not go through AvSeqKey, which would turn the mark into an
        // ordinary-looking key.
        pairs[count][1] = r.first == kAvSeqNo ? -1 : int32_t(AvSeqKey(r.first, letter));
      }
      // Outside the capacity test, so that pairs which did not fit are counted too.
      ++count;
    }
  }
  return count;
}

void AvSeqStartup() {
  AvSeqBuiltTable();
  // The table above is ensured on each start, but a second start in the same process must stop
  // here.
  if (s_avSeq.aliasFed) return;
  int32_t pairs[AV_SEQ_ALIAS_PAIRS][2];
  const uint32_t count = AvSeqAliasPairs(pairs, AV_SEQ_ALIAS_PAIRS);
  // Fails when the records and AV_SEQ_ALIAS_PAIRS disagree, for example after a record gains or
  // loses its flags. The constant has to change with them.
  EDASSERT(count == AV_SEQ_ALIAS_PAIRS);
  SeqAliasTableInit(count, pairs);
  // Set only after the hand-over, so that the flag means the model module has received the pairs.
  s_avSeq.aliasFed = true;
}

// Resets only the feed flag; the built lookup table stays valid and is used again.
void AvSeqForgetAliasFeed() { s_avSeq.aliasFed = false; }

// ---- Model sequences --------------------------------------------------------------------------------

int32_t AvSeqPickIndex(HModel model, uint32_t id, uint32_t n) {
  // The variants of an id have consecutive indexes starting at `first`, so the result is always
  // `first` plus an offset below `count`.
  if (!model) return -1;
  uint32_t count = 0, first = 0;
  ModelGetSequenceInfo(model, id, &count, &first);
  if (count == 0) return -1;
  // Returns before the random branch, so a single variant draws no random number.
  if (count == 1) return int32_t(first);
  // n counts from 1 and wraps around: with first = 10 and count = 3, n = 1 gives 10, n = 3 gives
  // 12 and n = 4 gives 10 again. The same n therefore gives the same variant each time, while n =
  // 0 asks for a random one.
  if (n != 0) return int32_t(first + (n - 1) % count);
  return int32_t(first + RandUint() % count);
}

float AvSeqDuration(HModel model, int32_t index) {
  // Takes the -1 of AvSeqPickIndex directly, so callers need no test between the two calls.
  if (index < 0 || !model) return 1.0f;
  uint32_t id = 0, extra = 0;
  // Preset to 0, which is the result if the query leaves it unwritten; the 1.0 above covers only a
  // missing model or index.
  float seconds = 0;
  ModelQuerySequence(model, uint32_t(index), &id, &seconds, &extra);
  return seconds;
}

float AvSeqEventTime(HModel model, int32_t index, uint32_t code) {
  // Infinity compares later than any real time, so a missing event can be treated as one that
  // never comes.
  if (index < 0 || !model) return INFINITY;
  uint32_t count = 0;
  const ModelEvent* events = ModelGetSequenceEntry(model, uint32_t(index), &count);
  // Returns the first match in stored order, which is the earliest one only if the model keeps its
  // events sorted by time. The pointer test covers a sequence without an event list.
  for (uint32_t k = 0; events && k < count; ++k)
    if (events[k].code == code) return events[k].time;
  return INFINITY;
}
