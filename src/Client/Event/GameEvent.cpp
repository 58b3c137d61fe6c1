// The row table of the game events and the copier that keeps a record past
// its call, both made from GameEventTable.inc.
#include "Client/Event/GameEventApi.h"

#include <cstring>

namespace {

// The field list of each record type, by offset within the record.
template <class R>
struct RecordFields;

// R is the alias that each RecordFields specialisation declares, which is why these offsets can be
// written without naming the record.
#define GE_VALUE(T, n) {#n, GAME_EVT_FIELD_VALUE, offsetof(R, n), sizeof(T), 0},
#define GE_TEXT(n) {#n, GAME_EVT_FIELD_TEXT, offsetof(R, n), sizeof(wchar), 0},
#define GE_ARRAY(T, n, count) {#n, GAME_EVT_FIELD_ARRAY, offsetof(R, n), sizeof(T), offsetof(R, count)},
#define GE_TARGET(T, n) {#n, GAME_EVT_FIELD_TARGET, offsetof(R, n), sizeof(T), 0},
#define GAME_EVT_RECORD_TYPE(Name, fields)                            \
  template <>                                                         \
  struct RecordFields<Name> {                                         \
    using R = Name;                                                   \
    static constexpr GameEvtField kList[] = {fields};                 \
    static constexpr uint32_t kCount = sizeof(kList) / sizeof(kList[0]); \
  };
// This pass over the table takes only the record types, so the row macros expand to nothing. It
// has to come before g_GameEvtRows, whose rows point at the field lists made here.
#define GAME_EVT_ROW(number, Name, module, Record)
#define GAME_EVT_VALUE(number, Name, module)
#define GAME_EVT_NONE(number, Name, module)
#include XQ_GAME_EVENT_TABLE
#undef GAME_EVT_RECORD_TYPE
#undef GAME_EVT_ROW
#undef GAME_EVT_VALUE
#undef GAME_EVT_NONE
#undef GE_VALUE
#undef GE_TEXT
#undef GE_ARRAY
#undef GE_TARGET

}  // namespace

// In the second pass the roles change: record types expand to nothing and the rows produce the
// table entries.
#define GE_VALUE(T, n)
#define GE_TEXT(n)
#define GE_ARRAY(T, n, count)
#define GE_TARGET(T, n)
#define GAME_EVT_RECORD_TYPE(Name, fields)
// Only record rows carry a size and a field list; the other two kinds have 0 and null there, so
// the kind must be checked before these are used.
#define GAME_EVT_ROW(number, Name, module, Record) \
  {number, #Name, #module, GAME_EVT_KIND_RECORD, sizeof(Record), RecordFields<Record>::kList, RecordFields<Record>::kCount},
#define GAME_EVT_VALUE(number, Name, module) {number, #Name, #module, GAME_EVT_KIND_VALUE, 0, nullptr, 0},
#define GAME_EVT_NONE(number, Name, module) {number, #Name, #module, GAME_EVT_KIND_NONE, 0, nullptr, 0},
const GameEvtRow g_GameEvtRows[] = {
#include XQ_GAME_EVENT_TABLE
};
#undef GAME_EVT_RECORD_TYPE
#undef GAME_EVT_ROW
#undef GAME_EVT_VALUE
#undef GAME_EVT_NONE
#undef GE_VALUE
#undef GE_TEXT
#undef GE_ARRAY
#undef GE_TARGET
// The header declares the array without a bound, so other files need this count to walk it.
const uint32_t g_GameEvtRowCount = sizeof(g_GameEvtRows) / sizeof(g_GameEvtRows[0]);

// The header asserts that the numbers are unique, so the first match is the only one.
const GameEvtRow* GameEvtFindRow(uint32_t number) {
  for (uint32_t i = 0; i < g_GameEvtRowCount; ++i)
    if (g_GameEvtRows[i].number == number) return &g_GameEvtRows[i];
  return nullptr;
}

// Each copy gets its own heap block. Its address survives growth of blocks_ and a move of the
// GameEvtKept, since only the owning pointers move.
uint8_t* GameEvtKept::Own(const void* data, size_t size) {
  // At least one byte, so that an empty array still gets an address of its own.
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  if (size) memcpy(block.get(), data, size);
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

bool GameEvtKeep(uint32_t number, uintptr_t p1, GameEvtKept* out) {
  const GameEvtRow* row = GameEvtFindRow(number);
  if (!row) {
    *out = GameEvtKept();
    return false;
  }
  return GameEvtKeepRow(*row, p1, out);
}

bool GameEvtKeepRow(const GameEvtRow& row, uintptr_t p1, GameEvtKept* out) {
  *out = GameEvtKept();
  out->number_ = row.number;
  if (row.kind == GAME_EVT_KIND_VALUE) {
    // For this kind the parameter is the value itself and must not be read as an address.
    out->value_ = static_cast<uint32_t>(p1);
    return true;
  }
  // An event without a record still counts as kept: its number is set, and Record() answers null
  // because no block was added.
  if (row.kind == GAME_EVT_KIND_NONE || !p1) return true;
  // The record has to be the first block, as Record() returns blocks_[0]. The copy still holds the
  // sender's pointers until the loop below replaces them.
  uint8_t* record = out->Own(reinterpret_cast<const void*>(p1), row.recordSize);
  for (uint32_t i = 0; i < row.fieldCount; ++i) {
    const GameEvtField& f = row.fields[i];
    if (f.kind == GAME_EVT_FIELD_VALUE) continue;
    const void* from;
    // The field's pointer type is unknown here, so the pointer is read and later written back as
    // bytes.
    memcpy(&from, record + f.offset, sizeof(from));
    if (!from) continue;
    // This size is right for a target, which points at one value; texts and arrays replace it.
    size_t bytes = f.size;
    if (f.kind == GAME_EVT_FIELD_TEXT) {
      const wchar* text = static_cast<const wchar*>(from);
      size_t length = 0;
      while (text[length]) ++length;
      // The end mark is copied too: three 16-bit characters take (3 + 1) * 2 = 8 bytes.
      bytes = (length + 1) * sizeof(wchar);
    } else if (f.kind == GAME_EVT_FIELD_ARRAY) {
      uint32_t count;
      memcpy(&count, record + f.countOffset, sizeof(count));
      bytes = static_cast<size_t>(count) * f.size;  // 32-bit count by a small element size: no overflow in 64 bits
    }
    const void* kept = out->Own(from, bytes);
    memcpy(record + f.offset, &kept, sizeof(kept));
  }
  return true;
}
