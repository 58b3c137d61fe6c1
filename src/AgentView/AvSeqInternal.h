#pragma once
// Animation slots and sequence lookup: how a character turns a role (stand,
// walk, attack, cast, die) into a sequence of its model. A slot names a base
// sequence; the character's stance adds a letter to make the sequence key;
// the table of alternative sequences and the stances' fallback orders say
// what to try when the model lacks the key. AvSeq.cpp holds the tables,
// AvCharAnimFind.cpp the lookups in an animation set (with its choice
// cache), AvCharSlot.cpp the character view's side. Game thread only.
#include "AgentView/AvInternal.h"
#include "AgentView/AvSeqApi.h"

#include <cstdint>

// ---- Slots and stances (AvSeq.cpp) ------------------------------------------------------------

// Name hashes of slots whose sequence the caller always supplies (never looked up).
constexpr uint32_t AV_SLOT_NAME_CINEMATIC = 0xFFFFFFFEu;  // -2
constexpr uint32_t AV_SLOT_NAME_EMOTE = 0xFFFFFFFDu;      // -3
constexpr uint32_t AV_SLOT_NAME_SKILL = 0xFFFFFFFCu;      // -4
constexpr uint32_t AV_SEQ_NONE = 0xFFFFFFFFu;             // no name, no alternative

// Animation state bits of a view (AvCharView::animBits).
enum : uint32_t {
  AV_ANIM_CASTING = 0x1,
  AV_ANIM_EMOTE = 0x2,
  AV_ANIM_LOOPING = 0x4,       // the playing sequence loops
  AV_ANIM_MOVING = 0x8,
  AV_ANIM_KNOCKED_DOWN = 0x10,
  AV_ANIM_ATTACKING = 0x20,
  AV_ANIM_END_PENDING = 0x40,       // a trigger of kind 3 is pending
  AV_ANIM_FOOTSTEP_PENDING = 0x80,  // kind 10
  AV_ANIM_KIND4_PENDING = 0x100,
  AV_ANIM_KIND5_PENDING = 0x200,
  AV_ANIM_QUEUE_BLOCKED = 0x400,
};

// Slots the code picks by name.
enum : uint32_t {
  AV_SLOT_STAND_4000 = 0,
  AV_SLOT_STAND_2000 = 1,
  AV_SLOT_STAND = 2,
  AV_SLOT_COMBAT_STAND = 3,
  AV_SLOT_COMBAT_STAND_B = 7,
  AV_SLOT_BACKWARDS = 18,
  AV_SLOT_TURN_UP = 31,
  AV_SLOT_TURN_DOWN = 32,
  AV_SLOT_CINEMATIC_ONCE = 59,
  AV_SLOT_CINEMATIC_LOOP = 60,
  AV_SLOT_DEAD = 61,
  AV_SLOT_DYING = 62,
};

struct AvSlotRecord {
  uint32_t name;           // base name hash, or one of the caller's marks above
  uint32_t alternate;      // tried after the name; AV_SEQ_NONE when none
  uint32_t priority;
  bool firstStanceOnly;    // the name itself is sought only in the stance's own letter
  uint32_t whilePlaying;   // state bits set while the slot plays
  uint32_t untilReplaced;  // state bits set until a later slot clears them
  bool keepsAttacking;     // keeps state bit 0x20 when it starts
  uint32_t playFlags;      // model play flags; 0x4: one-shot
};
// Slot 0-62; a larger one is a programming error.
const AvSlotRecord& AvSlotGet(uint32_t slot);
// The priority of slot 0-62, 0 for 63 (none).
uint32_t AvSlotPriority(uint32_t slot);

struct AvStanceRecord {
  char letter;
  uint8_t fallback[8];  // the stance itself first
};
// Stance 0-11; a larger one is a programming error.
const AvStanceRecord& AvStanceGet(uint32_t stance);

// ---- Alternative sequences (AvSeq.cpp) ----------------------------------------------------------

struct AvSeqAltRecord {
  uint32_t hash;
  uint32_t first;   // AV_SEQ_NONE when none
  uint32_t second;  // AV_SEQ_NONE when none
  uint32_t flags;   // sequence flags; AV_SEQ_NONE when none
};
constexpr uint32_t AV_SEQ_ALT_RECORDS = 57;
// Slots of an open-addressed table for `count` records: twice the smallest
// power of two above the count.
constexpr uint32_t AvSeqAltSlotCount(uint32_t count) {
  uint32_t p = 1;
  while (p <= count) p <<= 1;
  return 2 * p;
}
constexpr uint32_t AV_SEQ_ALT_SLOTS = AvSeqAltSlotCount(AV_SEQ_ALT_RECORDS);  // 128
// Fills `slots` (a power of two, more than `count`) from the records: each
// goes to the first free slot from HashCalc of its hash's four bytes, masked.
void AvSeqAltBuild(const AvSeqAltRecord* records, uint32_t count, AvSeqAltRecord* slots, uint32_t slotCount);
// The record of the hash in such a table, or null.
const AvSeqAltRecord* AvSeqAltFind(const AvSeqAltRecord* slots, uint32_t slotCount, uint32_t hash);
// The built-in records in table order, and the table the agent view looks in.
const AvSeqAltRecord* AvSeqAltRecords();
const AvSeqAltRecord* AvSeqAltTable();
// n = 0: the hash itself; 1 and 2: its alternatives (AV_SEQ_NONE when it has
// none or is not in the table). n above 2 is a programming error.
uint32_t AvSeqAlternative(uint32_t hash, uint32_t n);

// The model module's alias pairs: for each record with sequence flags, the
// key of its hash and of its first alternative in each letter of "bhwsutpd"
// and with no letter.
constexpr uint32_t AV_SEQ_ALIAS_PAIRS = 333;
uint32_t AvSeqAliasPairs(int32_t (*pairs)[2], uint32_t capacity);
// At the agent view's start: the first call in the process hands the pairs
// to the model module (SeqAliasTableInit); later calls do nothing.
void AvSeqStartup();
// For tests that free the model module's table (SeqAliasTableFree): the next
// start-up hands the pairs over again.
void AvSeqForgetAliasFeed();

// ---- Model sequences (AvSeq.cpp) ---------------------------------------------------------------

// The model's sequence index for a sequence id: -1 when it has none, the
// only one, the ((n - 1) mod count)-th when n is not 0, else a random one.
int32_t AvSeqPickIndex(HModel model, uint32_t id, uint32_t n);
// Natural duration in seconds; 1.0 for index -1 or no model.
float AvSeqDuration(HModel model, int32_t index);
// The time in seconds of the sequence's first event with `code`; +infinity
// when the sequence or the event is missing.
float AvSeqEventTime(HModel model, int32_t index, uint32_t code);

// ---- Lookups in an animation set (AvCharAnimFind.cpp) ------------------------------------------

// Choice cache entries: 0 not yet resolved, 255 none, else the group's index.
constexpr uint16_t AV_ANIM_CHOICE_UNRESOLVED = 0;
constexpr uint16_t AV_ANIM_CHOICE_NONE = 255;
// The sequence of `slot` (0-62) in `stance`: its key and a sequence index
// (the group's first, or a random one of its variants). False when none; a
// stance past 11 (outside input) finds none.
bool AvAnimSetFind(AvAnimSet* set, uint32_t stance, uint32_t slot, uint32_t* key, int32_t* index);
// The first index of the name's key in the stance's letter, the letters of
// its second and third fallback stances, then 'u'. False when none.
bool AvAnimSetFindName(const AvAnimSet* set, uint32_t stance, uint32_t hash, int32_t* index);
// A random one of the set's idle variations; AV_SEQ_NONE when it has none.
uint32_t AvAnimSetRandomIdle(const AvAnimSet* set);
// Whether the file's sequence records hold the key.
bool AvAnimSetHasLink(const AvAnimSet* set, uint32_t key);
// For tests: the binary searches of keys in sets so far.
uint32_t AvAnimSetSearchCount();

// ---- The character's slots (AvCharSlot.cpp) ------------------------------------------------------

// A wanted duration of +infinity plays at natural speed.
constexpr float AV_SEQ_NATURAL = INFINITY;
constexpr float AV_SEQ_SPEED_LIMIT = 50.0f;
constexpr int32_t AV_CHAR_CINEMATIC_BUSY = 0x300;  // answer of a cinematic refused by a higher slot

// The set lookups use: the override model's set when there is one.
AvAnimSet* AvCharAnimSet(const AvCharView* view);
// The state bits of starting `next` over `current` (63: none).
uint32_t AvCharSlotBits(uint32_t bits, uint32_t current, uint32_t next);
// Starts slot 0-62 (a larger one is a programming error) with a sequence
// name, model sequence index (-1: none) and wanted duration.
void AvCharPlaySlot(AvCharView* view, uint32_t slot, uint32_t name, int32_t index, float wanted);
// Looks the slot up in the view's set and starts it (index -1 when the set has none).
void AvCharPlaySlotFound(AvCharView* view, uint32_t slot, float wanted);
void AvCharSetSequence(AvCharView* view, uint32_t name, int32_t index, float wanted);
// At draw, while the restart or schedule flag is set: hands the sequence to the model.
void AvCharApplySequence(AvCharView* view);
// The movement slot from the velocity and facing; 63 when none applies.
uint32_t AvCharMoveSlot(const AvCharView* view);
uint32_t AvCharStandSlot(const AvCharView* view);
uint32_t AvCharIdleSlot(const AvCharView* view);
// 0 when it plays; AV_CHAR_CINEMATIC_BUSY when the current slot outranks it;
// -1 when the model lacks the sequence.
int32_t AvCharPlayCinematic(AvCharView* view, uint32_t id, bool looping, uint32_t n);
void AvCharEndCinematic(AvCharView* view);
// The body part a hit sound is for: 2, 2, 2, 3, 3, 4, 5 or 6 by three random bits.
uint32_t AvCharRandomBodyPart();
// The model's sequence layers by id: played at speed 1.0 with flags 4 (`once`)
// or 12, stopped, put at a fraction. Nothing without a model.
void AvCharModelPlaySequence(AvCharView* view, uint32_t id, bool once);
void AvCharModelStopSequence(AvCharView* view, uint32_t id);
void AvCharModelSetSequencePosition(AvCharView* view, uint32_t id, float fraction);
