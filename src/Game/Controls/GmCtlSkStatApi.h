#pragma once
// The skill statistic control: one number of a skill (its cost, time value,
// recharge and the like) as a small picture beside the value, with a tool tip
// naming the statistic. The skill card and the skill list's rows show up to
// four. A new skill or kind means a new control: it has no messages of its own.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmCtlSkStatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Statistic kinds.
enum : uint32_t {
  GM_SKSTAT_PLAIN = 0,
  GM_SKSTAT_ADRENALINE = 1,  // strikes
  GM_SKSTAT_FIVE = 2,
  GM_SKSTAT_COST = 3,        // the cost group's word
  GM_SKSTAT_VALUE1 = 4,
  GM_SKSTAT_TIME = 5,        // in quarters
  GM_SKSTAT_RECHARGE = 6,    // seconds
  GM_SKSTAT_SPECIAL = 7,
  GM_SKSTAT_PLAIN8 = 8,
  GM_SKSTAT_VALUE2 = 9,
  GM_SKSTAT_KINDS = 10,
  GM_SKSTAT_NONE = GM_SKSTAT_KINDS,  // a slot without a statistic
};

// The creation datum: the skill (0-3421) and the kind (below GM_SKSTAT_KINDS).
struct GmSkStatRec {
  uint32_t skill, kind;
};

// The children: the kind's picture and the value text.
constexpr int32_t GM_SKSTAT_CHILD_PICTURE = 0, GM_SKSTAT_CHILD_VALUE = 1;
// The sheet of statistic pictures (an archive file).
constexpr uint32_t GM_SKSTAT_SHEET_FILE = 9131;

// The skill record's fields the statistics read, by name.
struct GmSkStatFacts {
  int32_t groupWord;     // the word of the skill's cost group, 0 for none
  uint32_t adrenaline;   // 25 a strike
  float seconds;         // the time value
  uint32_t recharge;     // seconds; 0 and GM_SKSTAT_NEVER are not shown
  uint32_t specialKind;  // GM_SKSTAT_SPECIAL_WORD shows kind 7
  uint32_t value1, value2;
  uint32_t flags;
};
constexpr uint32_t GM_SKSTAT_NEVER = 0x7FFFFFFF;
constexpr uint32_t GM_SKSTAT_SPECIAL_WORD = 0x20000;
GmSkStatFacts GmSkStatFactsOf(uint32_t skill);

// The kinds a skill shows in the four statistic places: cost, time value,
// recharge and the extra one (GM_SKSTAT_NONE where none). The record is
// content: a skill with both a cost group word and an adrenaline cost shows
// the cost group, and kind 7 wins over value 1; each logs once.
struct GmSkStatSlots {
  uint32_t cost, time, recharge, extra;
};
GmSkStatSlots GmSkStatSlotsOf(const GmSkStatFacts& facts);

// An adrenaline cost in strikes, rounded up: (cost + 24) / 25.
uint32_t GmSkStatStrikes(uint32_t adrenaline);
// A kind's cell of the sheet and its tool-tip text id.
uint32_t GmSkStatCell(uint32_t kind);
uint32_t GmSkStatTipTextId(uint32_t kind);
// The value text of a kind for a skill, and the tool tip's text: the kind's
// text id with the value text as parameter 10. Encoded strings of the text pool.
const wchar* GmSkStatValueText(uint32_t skill, uint32_t kind);
const wchar* GmSkStatTipText(uint32_t skill, uint32_t kind);
