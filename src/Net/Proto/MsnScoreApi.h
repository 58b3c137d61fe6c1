#pragma once
// The mission client's clock table and named-value tables, and the codec of
// the character summary record (versions 3 to 6; version 6 is written).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"

// ---- Clocks (messages 427 to 430) ------------------------------------------------------------

constexpr uint32_t MSN_CLOCK_TIMED = 0x2;
constexpr uint32_t MSN_CLOCK_RUNNING = 0x8;

// What message 427 gives for a clock; texts are copied.
struct MsnClockRecord {
  uint32_t flags;
  uint32_t duration;  // ms; 0: the clock counts up
  const wchar* text;
  uint32_t value;
  const wchar* text2;
  uint32_t values[3];
};

struct MsnClock {
  uint32_t flags;
  uint32_t duration;
  wchar* text;
  uint32_t value;
  wchar* text2;
  uint32_t values[3];
  uint32_t time;  // TimeGetMs() at the start while running, the elapsed ms while paused
};

// Indexed by clock number (the server's numbers are 8-bit).
constexpr uint32_t MSN_CLOCK_NUMBERS = 256;
struct MsnClockTable {
  Array<MsnClock*> clocks;
};

void MsnClockTableInit(MsnClockTable* table);
void MsnClockTableClear(MsnClockTable* table);
void MsnClockTableDestroy(MsnClockTable* table);
// Replaces a clock already at the number; a timed clock starts running at once.
// A number of MSN_CLOCK_NUMBERS or more is refused (logged).
void MsnClockAdd(MsnClockTable* table, uint32_t number, const MsnClockRecord& record);
void MsnClockRemove(MsnClockTable* table, uint32_t number);
const MsnClock* MsnClockGet(const MsnClockTable* table, uint32_t number);
// Count-up clocks: the elapsed ms; countdowns: what is left, 0 once run out;
// 0 for a missing or untimed clock.
uint32_t MsnClockRemaining(const MsnClockTable* table, uint32_t number);
// A paused timed clock runs again from its elapsed time; a running one goes
// on. `elapsed` gets the elapsed ms (0 for a missing or untimed clock).
void MsnClockResume(MsnClockTable* table, uint32_t number, uint32_t* elapsed);
// A timed running clock stops at `elapsed` ms; other clocks stay as they are.
void MsnClockPause(MsnClockTable* table, uint32_t number, uint32_t elapsed);

// The mission client's names.
inline void MsnScoreAdd(MsnClockTable* table, uint32_t number, const MsnClockRecord& record) {
  MsnClockAdd(table, number, record);
}
inline void MsnScoreRemove(MsnClockTable* table, uint32_t number) { MsnClockRemove(table, number); }
inline void MsnScoreResume(MsnClockTable* table, uint32_t number, uint32_t* elapsed) {
  MsnClockResume(table, number, elapsed);
}
inline void MsnScorePause(MsnClockTable* table, uint32_t number, uint32_t elapsed) {
  MsnClockPause(table, number, elapsed);
}
inline uint32_t MsnScoreTime(const MsnClockTable* table, uint32_t number) { return MsnClockRemaining(table, number); }

// ---- Named values (messages 393 to 395) -----------------------------------------------------

constexpr uint32_t MSN_VALUE_NAME_CHARS = 129;  // 128 bytes and the terminator
constexpr uint32_t MSN_VALUE_TEXT_CHARS = 256;  // message 394's text, terminator included
// Names the server may set in one table; later new names are refused.
constexpr uint32_t MSN_VALUE_MAX_ENTRIES = 1024;

// Values the mission client reads by name, with their defaults.
constexpr const char* MSN_VALUE_FLUSH_MS = "MsgQueueFlushMs";
constexpr uint32_t MSN_VALUE_FLUSH_MS_DEFAULT = 16;
constexpr const char* MSN_VALUE_COSTUME_FIX = "CostumeRefreshFix";
constexpr uint32_t MSN_VALUE_COSTUME_FIX_DEFAULT = 1;

struct MsnValueEntry;

// Entries keyed by an 8-bit name (case-sensitive).
struct MsnValueTable {
  Hash<MsnValueEntry>* entries;
};

// The three tables: numbers, texts and a second table of numbers.
struct MsnValueTables {
  MsnValueTable numbers, texts, numbersB;
};

void MsnValueTablesInit(MsnValueTables* tables);
void MsnValueTablesDestroy(MsnValueTables* tables);
// 0 when the name is new and its table is full. Names are cut to 128 bytes.
int MsnValueSet(MsnValueTables* tables, const char* name, uint32_t value);
int MsnValueSetB(MsnValueTables* tables, const char* name, uint32_t value);
int MsnValueSetText(MsnValueTables* tables, const char* name, const wchar* text);
// The number under `name` in the first table, else `fallback`.
uint32_t MsnValueGet(const MsnValueTables* tables, const char* name, uint32_t fallback);
uint32_t MsnValueGetB(const MsnValueTables* tables, const char* name, uint32_t fallback);
// Null when unset.
const wchar* MsnValueGetText(const MsnValueTables* tables, const char* name);

// ---- Summary record --------------------------------------------------------------------------

constexpr uint32_t MSN_SUMMARY_VERSION = 6;
constexpr uint32_t MSN_SUMMARY_ENTRIES = 5;
constexpr uint32_t MSN_SUMMARY_HEAD = 37;  // bytes before the entries
constexpr uint32_t MSN_SUMMARY_WORDS = 28;

// The unpacked summary: 28 words, unused entries 0.
struct MsnSummary {
  uint32_t a;
  uint32_t kind;
  uint32_t b, c, d, e;
  uint32_t n;
  uint32_t entryA[MSN_SUMMARY_ENTRIES];
  uint32_t entryB[MSN_SUMMARY_ENTRIES];
  uint32_t entryC[MSN_SUMMARY_ENTRIES];
  uint32_t p;
  uint32_t x;
  uint32_t y;
  uint32_t q;
  uint32_t r;
  uint32_t s;
};
static_assert(sizeof(MsnSummary) == 4 * MSN_SUMMARY_WORDS);

// Appends 37 + 5n bytes in the current layout (n above 5 writes 5 entries);
// values are cut to their fields' widths, the reserved word and the unused
// bits are 0.
void MsnSummaryPack(const MsnSummary& summary, Array<uint8_t>* out);
// 1 and the summary (zeroed first), or 0 for a record that is too short, of
// an unknown version or with more than 5 entries. `converted` becomes 1 for
// a version-3 record, else 0.
int MsnSummaryUnpack(uint32_t size, const void* record, MsnSummary* out, uint32_t* converted);

// The one summary codec under the names the mission and map clients use.
inline void MsnMatchPack(const MsnSummary& summary, Array<uint8_t>* out) { MsnSummaryPack(summary, out); }
inline int MsnMatchUnpack(uint32_t size, const void* record, MsnSummary* out, uint32_t* converted) {
  return MsnSummaryUnpack(size, record, out, converted);
}
inline void MsCliEncodeSummary(const MsnSummary& summary, Array<uint8_t>* out) { MsnSummaryPack(summary, out); }
inline int MsCliDecodeSummary(uint32_t size, const void* record, MsnSummary* out, uint32_t* converted) {
  return MsnSummaryUnpack(size, record, out, converted);
}

// The upgrade steps, for DataUpgrade: version v to v + 1.
int MsnSummaryUpgrade3(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out);
int MsnSummaryUpgrade4(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out);
int MsnSummaryUpgrade5(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out);
