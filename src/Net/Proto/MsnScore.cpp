// The mission clocks, the named-value tables and the summary record codec.
#include "Net/Proto/MsnScoreApi.h"

#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/DataUpgradeApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"

#include <cstring>
#include <new>

// ---- Clocks ----------------------------------------------------------------------------------

namespace {

// The clock owns both texts, so they go before the clock itself. Null is accepted because table
// slots may be empty.
void FreeClock(MsnClock* clock) {
  if (!clock) return;
  MemFree(clock->text);
  MemFree(clock->text2);
  MemFree(clock);
}

// Null means either a number past the end or an empty slot; callers need not tell them apart.
MsnClock* ClockAt(const MsnClockTable* table, uint32_t number) {
  return number < table->clocks.Count() ? table->clocks[number] : nullptr;
}

// The time field has a meaning only in timed clocks, so remaining, resume and pause all look
// clocks up through here and treat an untimed one as absent.
MsnClock* TimedClock(const MsnClockTable* table, uint32_t number) {
  MsnClock* clock = ClockAt(table, number);
  return clock && (clock->flags & MSN_CLOCK_TIMED) ? clock : nullptr;
}

// While the clock runs, time is the moment it started; while paused, it is the elapsed
// milliseconds. The unsigned difference survives a wrap of the millisecond counter: start
// 0xFFFFFF00 and now 0x100 give 0x200.
uint32_t Elapsed(const MsnClock* clock) {
  return clock->flags & MSN_CLOCK_RUNNING ? TimeGetMs() - clock->time : clock->time;
}

}  // namespace

// Constructs the array in place in raw memory, so it must run once before any other call on the
// table, and MsnClockTableDestroy must end it.
void MsnClockTableInit(MsnClockTable* table) { new (&table->clocks) Array<MsnClock*>(); }

// The array holds bare pointers, so the clocks are freed one by one before the count drops. The
// table stays ready for new clocks.
void MsnClockTableClear(MsnClockTable* table) {
  for (MsnClock* clock : table->clocks) FreeClock(clock);
  table->clocks.SetCount(0);
}

void MsnClockTableDestroy(MsnClockTable* table) {
  MsnClockTableClear(table);
  table->clocks.~Array<MsnClock*>();
}

// Puts a copy of the record under the number and replaces a clock already there. The old clock is
// freed before the texts are copied, so the record must not point at that clock's texts.
void MsnClockAdd(MsnClockTable* table, uint32_t number, const MsnClockRecord& record) {
  // The table grows to the number: past the server's range it would take
  // unbounded memory (and number + 1 wraps at the top).
  if (number >= MSN_CLOCK_NUMBERS) {
    LOG_AT(1, "Mission clock %u refused: numbers stop at %u", number, MSN_CLOCK_NUMBERS - 1);
    return;
  }
  if (number >= table->clocks.Count()) {
    const uint32_t old = table->clocks.Count();
    // New slots must be zeroed, since null is what marks a slot as empty. With 2 slots and number
    // 5, the table grows to 6 and slots 2 to 5 are cleared.
    table->clocks.GrowToCount(number + 1);
    table->clocks.ZeroRange(old, number + 1 - old);
  }
  MsnClockRemove(table, number);
  auto* clock = MEMNEW(MsnClock);
  clock->flags = record.flags;
  clock->duration = record.duration;
  clock->text = StrDupW(record.text ? record.text : u"");
  clock->value = record.value;
  clock->text2 = StrDupW(record.text2 ? record.text2 : u"");
  memcpy(clock->values, record.values, sizeof clock->values);
  // A timed clock starts running as soon as it is added.
  if (clock->flags & MSN_CLOCK_TIMED) {
    clock->time = TimeGetMs();
    clock->flags |= MSN_CLOCK_RUNNING;
  }
  table->clocks[number] = clock;
}

// Empties the slot without shrinking the table, so other clocks keep their numbers.
void MsnClockRemove(MsnClockTable* table, uint32_t number) {
  if (number >= table->clocks.Count()) return;
  FreeClock(table->clocks[number]);
  table->clocks[number] = nullptr;
}

const MsnClock* MsnClockGet(const MsnClockTable* table, uint32_t number) { return ClockAt(table, number); }

uint32_t MsnClockRemaining(const MsnClockTable* table, uint32_t number) {
  const MsnClock* clock = TimedClock(table, number);
  if (!clock) return 0;
  const uint32_t elapsed = Elapsed(clock);
  // Without a duration the clock counts up. With one it counts down and stops at 0 instead of
  // wrapping: of 60000, 45000 elapsed leaves 15000 and 61000 leaves 0.
  if (!clock->duration) return elapsed;
  return elapsed < clock->duration ? clock->duration - elapsed : 0;
}

void MsnClockResume(MsnClockTable* table, uint32_t number, uint32_t* elapsed) {
  MsnClock* clock = TimedClock(table, number);
  *elapsed = clock ? Elapsed(clock) : 0;
  if (!clock || (clock->flags & MSN_CLOCK_RUNNING)) return;
  // The start is set back by the time already counted, so the clock goes on where it stopped: at
  // 100000 with 45000 elapsed, the start becomes 55000. A clock already running only reports its
  // elapsed time.
  clock->time = TimeGetMs() - *elapsed;
  clock->flags |= MSN_CLOCK_RUNNING;
}

// Stores the caller's elapsed time, not the clock's own reading. A clock already paused keeps its
// value.
void MsnClockPause(MsnClockTable* table, uint32_t number, uint32_t elapsed) {
  MsnClock* clock = TimedClock(table, number);
  if (!clock || !(clock->flags & MSN_CLOCK_RUNNING)) return;
  clock->time = elapsed;
  clock->flags &= ~MSN_CLOCK_RUNNING;
}

// ---- Named values ----------------------------------------------------------------------------

struct MsnValueEntry {
  char name[MSN_VALUE_NAME_CHARS];
  uint32_t value;
  wchar* text;  // the text table's entries only
  HashLink link;
};

namespace {

void TableInit(MsnValueTable* t) {
  t->entries = new (MEMALLOC(sizeof(Hash<MsnValueEntry>), 0)) Hash<MsnValueEntry>(HASH_LINK_OFFSET(MsnValueEntry, link));
}

// Each entry leaves the hash before it is freed, because its link lies inside it. Clearing the
// pointer makes a second call do nothing.
void TableDestroy(MsnValueTable* t) {
  if (!t->entries) return;
  while (MsnValueEntry* e = t->entries->First()) {
    t->entries->Remove(e);
    MemFree(e->text);
    MemFree(e);
  }
  t->entries->~Hash<MsnValueEntry>();
  MemFree(t->entries);
  t->entries = nullptr;
}

MsnValueEntry* MsnScoreFind(const MsnValueTable* t, const char* name) {
  char key[MSN_VALUE_NAME_CHARS];
  // The name is cut to the same length as a stored one before it is hashed and compared, so an
  // overlong name finds its entry again. Names that differ only past the cut share one entry, and
  // null counts as the empty name.
  StrCopyA(key, name ? name : "", sizeof key);
  return t->entries->Find(StrHashA(key), [&](const MsnValueEntry& e) { return StrCmpA(e.name, key) == 0; });
}

// The entry under the name, made when new; null when the table is full.
MsnValueEntry* FindOrAdd(MsnValueTable* t, const char* name) {
  // The lookup comes before the limit, so known names can still be changed in a full table.
  if (MsnValueEntry* e = MsnScoreFind(t, name)) return e;
  if (t->entries->Count() >= MSN_VALUE_MAX_ENTRIES) {
    LOG_AT(1, "Mission value \"%.128s\" refused: the table is full", name ? name : "");
    return nullptr;
  }
  auto* e = new (MEMALLOC(sizeof(MsnValueEntry), 0)) MsnValueEntry{};
  StrCopyA(e->name, name ? name : "", sizeof e->name);
  t->entries->Add(e, StrHashA(e->name));
  return e;
}

int SetNumber(MsnValueTable* t, const char* name, uint32_t value) {
  MsnValueEntry* e = FindOrAdd(t, name);
  if (e) e->value = value;
  return e != nullptr;
}

// The fallback stands for a missing entry only; a stored 0 comes back as 0.
uint32_t GetNumber(const MsnValueTable* t, const char* name, uint32_t fallback) {
  const MsnValueEntry* e = MsnScoreFind(t, name);
  return e ? e->value : fallback;
}

}  // namespace

// The three tables are separate name spaces: one name can hold a number, a text and a B number at
// once.
void MsnValueTablesInit(MsnValueTables* tables) {
  TableInit(&tables->numbers);
  TableInit(&tables->texts);
  TableInit(&tables->numbersB);
}

void MsnValueTablesDestroy(MsnValueTables* tables) {
  TableDestroy(&tables->numbers);
  TableDestroy(&tables->texts);
  TableDestroy(&tables->numbersB);
}

int MsnValueSet(MsnValueTables* tables, const char* name, uint32_t value) {
  return SetNumber(&tables->numbers, name, value);
}

int MsnValueSetB(MsnValueTables* tables, const char* name, uint32_t value) {
  return SetNumber(&tables->numbersB, name, value);
}

int MsnValueSetText(MsnValueTables* tables, const char* name, const wchar* text) {
  MsnValueEntry* e = FindOrAdd(&tables->texts, name);
  if (!e) return 0;
  wchar copy[MSN_VALUE_TEXT_CHARS];
  // The new text is copied before the old one is freed, so a caller may pass the pointer that
  // MsnValueGetText returned for this same name.
  StrCopyW(copy, text ? text : u"", MSN_VALUE_TEXT_CHARS);
  MemFree(e->text);
  e->text = StrDupW(copy);
  return 1;
}

uint32_t MsnValueGet(const MsnValueTables* tables, const char* name, uint32_t fallback) {
  return GetNumber(&tables->numbers, name, fallback);
}

uint32_t MsnValueGetB(const MsnValueTables* tables, const char* name, uint32_t fallback) {
  return GetNumber(&tables->numbersB, name, fallback);
}

// The entry keeps ownership: the pointer holds until the name's text is set again or the tables
// are destroyed.
const wchar* MsnValueGetText(const MsnValueTables* tables, const char* name) {
  const MsnValueEntry* e = MsnScoreFind(&tables->texts, name);
  return e ? e->text : nullptr;
}

// ---- Summary record --------------------------------------------------------------------------

namespace {

// Offsets of the version 4 to 6 layout.
constexpr uint32_t kAtX = 2, kAtY = 4, kAtA = 8, kAtWords = 12, kAtBits = 28, kAtCount = 32, kAtReserved = 33;
// Version 3: B to E and the count one word later, the entries right after the count.
constexpr uint32_t kV3AtWords = 16, kV3AtCount = 32, kV3AtEntries = 33, kV3MinSize = 37;
constexpr uint32_t kBitsKind = 0xF, kBitsUpTo13 = 0x3FFF, kBitS = 1u << 14, kBitsUpTo14 = 0x7FFF;

// Written byte by byte, low byte first, so the record does not depend on the machine's byte order.
void PutU16(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  out->Append(b, 2);
}
void PutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}

// The head of the version-4 to 6 layout: version, X, Y, A, B to E, the bit
// field, the count and the reserved word.
void PutHead(Array<uint8_t>* out, uint32_t version, const uint8_t* xya, const uint8_t* words, uint32_t bits,
             uint32_t n, uint32_t reserved) {
  // The order here must match the offsets above: 2 + 10 + 16 + 4 + 1 + 4 bytes, 37 in all, with
  // the entries next.
  PutU16(out, version);
  out->Append(xya, 10);  // X, Y and A as they are
  out->Append(words, 16);
  PutU32(out, bits);
  const uint8_t count = uint8_t(n);
  out->Append(&count, 1);
  PutU32(out, reserved);
}

// A version-4 or 5 record: its count, when it holds its 4-byte entries.
bool FourByteEntries(ByteReader r, uint32_t* n) {
  const uint8_t* head = r.Peek(MSN_SUMMARY_HEAD);
  if (!head) return false;
  *n = head[kAtCount];
  // The count is checked before it is multiplied. The reader is a copy, so the caller's own
  // position stays put.
  return *n <= MSN_SUMMARY_ENTRIES && r.Left() >= MSN_SUMMARY_HEAD + 4 * *n;
}

// Indexed by the version a step reads: entry 3 turns version 3 into 4. Versions 0 to 2 have no
// step.
constexpr DataUpgradeStep kSteps[MSN_SUMMARY_VERSION] = {nullptr, nullptr, nullptr, MsnSummaryUpgrade3,
                                                         MsnSummaryUpgrade4, MsnSummaryUpgrade5};

}  // namespace

int MsnSummaryUpgrade3(uint32_t size, const void* data, uintptr_t, Array<uint8_t>* out) {
  ByteReader r(data, size);
  const uint8_t* p = r.Peek(kV3MinSize);
  if (!p) return 0;
  const uint32_t n = p[kV3AtCount];
  // Entries start at 33 and take 4 bytes each, so two of them need 41 bytes. The minimum of 37
  // holds even when the count is 0.
  if (n > MSN_SUMMARY_ENTRIES || !r.Peek(kV3AtEntries + 4 * n)) return 0;
  const uint32_t group = (ByteGetU32(p + kAtA) >> 20) & 0xF;
  // Version 3 stores no kind, so it is derived from bits 20 to 23 of A: 0x00700000 gives group 7
  // and kind 2, 0x00300000 gives kind 1.
  const uint32_t kind = group == 7 || group == 8 ? 2 : 1;
  PutHead(out, 4, p + kAtX, p + kV3AtWords, kind, n, 0);
  out->Append(p + kV3AtEntries, 4 * n);
  return 1;
}

int MsnSummaryUpgrade4(uint32_t size, const void* data, uintptr_t, Array<uint8_t>* out) {
  ByteReader r(data, size);
  uint32_t n;
  if (!FourByteEntries(r, &n)) return 0;
  const uint8_t* p = r.pos;
  // Keeps bits 0 to 13, drops the rest and sets bit 14, so records older than version 5 unpack
  // with s as 1: 0x8001 becomes 0x4001.
  PutHead(out, 5, p + kAtX, p + kAtWords, (ByteGetU32(p + kAtBits) & kBitsUpTo13) | kBitS, n,
          ByteGetU32(p + kAtReserved));
  out->Append(p + MSN_SUMMARY_HEAD, 4 * n);
  return 1;
}

int MsnSummaryUpgrade5(uint32_t size, const void* data, uintptr_t, Array<uint8_t>* out) {
  ByteReader r(data, size);
  uint32_t n;
  if (!FourByteEntries(r, &n)) return 0;
  const uint8_t* p = r.pos;
  PutHead(out, 6, p + kAtX, p + kAtWords, ByteGetU32(p + kAtBits) & kBitsUpTo14, n, ByteGetU32(p + kAtReserved));
  for (uint32_t i = 0; i < n; ++i) {
    out->Append(p + MSN_SUMMARY_HEAD + 4 * i, 4);
    // Version 6 entries have a fifth byte; older records get 0 there.
    const uint8_t c = 0;
    out->Append(&c, 1);
  }
  return 1;
}

void MsnSummaryPack(const MsnSummary& s, Array<uint8_t>* out) {
  // Entries beyond the limit are dropped, so the count byte always agrees with the entries written
  // below.
  const uint32_t n = s.n < MSN_SUMMARY_ENTRIES ? s.n : MSN_SUMMARY_ENTRIES;
  PutU16(out, MSN_SUMMARY_VERSION);
  PutU16(out, s.x);
  PutU32(out, s.y);
  PutU32(out, s.a);
  PutU32(out, s.b);
  PutU32(out, s.c);
  PutU32(out, s.d);
  PutU32(out, s.e);
  // Each value is masked to its width so that it cannot spill into its neighbour. Kind 2, p 3, q
  // 1, r 0 and s 1 make 0x4232. MsnSummaryUnpack takes the field apart with the same shifts.
  PutU32(out, (s.kind & kBitsKind) | (s.p & 0x1F) << 4 | (s.q & 1) << 9 | (s.r & 0xF) << 10 | (s.s & 1) << 14);
  const uint8_t count = uint8_t(n);
  out->Append(&count, 1);
  PutU32(out, 0);
  for (uint32_t i = 0; i < n; ++i) {
    PutU16(out, s.entryA[i]);
    PutU16(out, s.entryB[i]);
    const uint8_t c = uint8_t(s.entryC[i]);
    out->Append(&c, 1);
  }
}

int MsnSummaryUnpack(uint32_t size, const void* record, MsnSummary* out, uint32_t* converted) {
  // Cleared first, and filled only after the last check, so a refused record leaves all zeros.
  memset(out, 0, sizeof *out);
  *converted = 0;
  ByteReader in(record, size);
  const uint8_t* v = in.Peek(2);
  if (!v) return 0;
  const uint32_t version = ByteGetU16(v);
  if (version > MSN_SUMMARY_VERSION) return 0;
  // Declared out here because the reader points into its bytes until the end of the function.
  Array<uint8_t> upgraded;
  if (version < MSN_SUMMARY_VERSION) {
    if (DataUpgrade(size, record, version, MSN_SUMMARY_VERSION, kSteps, 0, &upgraded) != MSN_SUMMARY_VERSION) return 0;
    in = ByteReader(upgraded.Data(), upgraded.Count());
  }
  const uint8_t* p = in.Peek(MSN_SUMMARY_HEAD);
  if (!p) return 0;
  const uint32_t n = p[kAtCount];
  // By now the record has the version 6 layout, whether it came so or was upgraded, hence 5 bytes
  // per entry.
  if (n > MSN_SUMMARY_ENTRIES || !in.Peek(MSN_SUMMARY_HEAD + 5 * n)) return 0;
  const uint32_t bits = ByteGetU32(p + kAtBits);
  out->a = ByteGetU32(p + kAtA);
  out->kind = bits & kBitsKind;
  out->b = ByteGetU32(p + kAtWords);
  out->c = ByteGetU32(p + kAtWords + 4);
  out->d = ByteGetU32(p + kAtWords + 8);
  out->e = ByteGetU32(p + kAtWords + 12);
  out->n = n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* entry = p + MSN_SUMMARY_HEAD + 5 * i;
    out->entryA[i] = ByteGetU16(entry);
    out->entryB[i] = ByteGetU16(entry + 2);
    out->entryC[i] = entry[4];
  }
  out->p = (bits >> 4) & 0x1F;
  out->x = ByteGetU16(p + kAtX);
  out->y = ByteGetU32(p + kAtY);
  out->q = (bits >> 9) & 1;
  out->r = (bits >> 10) & 0xF;
  out->s = (bits >> 14) & 1;
  *converted = version == 3;
  return 1;
}
