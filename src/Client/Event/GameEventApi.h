#pragma once
// The game events: numbers 0x10000000 + n that the world-state clients
// broadcast to the frames (FrBroadcastMsg) when their state changes. Every
// event has one row in GameEventTable.inc: its number, a name for what it
// means, the module that broadcasts it, and what the call passes:
//   a record  a struct with named fields, built by the sender and valid only
//             during the call (listeners copy what they keep: GameEvtKeep);
//   a value   a 32-bit value in place of the record address;
//   none      a null record.
// Senders go through GameEvtSend, listeners read records by field name:
//   GameEvtSend<GameEvtCinematicFade>(&rec);                // one FrBroadcastMsg
//   auto* rec = GameEvtRecordOf<GameEvtCinematicFade>(p1);   // in the listener
// A number declared twice stops the build.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Exe/ExeAddrApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum GameEvtKind : uint32_t { GAME_EVT_KIND_RECORD = 0, GAME_EVT_KIND_VALUE = 1, GAME_EVT_KIND_NONE = 2 };

// A build may name another table (the build test of a table with a repeated
// number does); the program's is this one.
#ifndef XQ_GAME_EVENT_TABLE
#define XQ_GAME_EVENT_TABLE "Client/Event/GameEventTable.inc"
#endif

// ---- The records ------------------------------------------------------------------------
// A hero record as the hero table lays it out: thirty words.
using GameEvtHeroWords = uint32_t[30];
// A guild's key block: four words.
using GameEvtGuildKey = uint32_t[4];
// Field kinds of a record row: a plain value; a text (16-bit, null-terminated);
// an array of `count` elements, `count` being a uint32_t field of the same
// record; a target (a pointer to one value the listener may write, or only
// read when its type is const).
#define GE_VALUE(T, n) T n;
#define GE_TEXT(n) const wchar* n;
#define GE_ARRAY(T, n, count) const T* n;
#define GE_TARGET(T, n) T* n;
#define GAME_EVT_RECORD_TYPE(Name, fields) struct Name { fields };
#define GAME_EVT_ROW(number, Name, module, Record)
#define GAME_EVT_VALUE(number, Name, module)
#define GAME_EVT_NONE(number, Name, module)
#include XQ_GAME_EVENT_TABLE
#undef GAME_EVT_RECORD_TYPE
#undef GAME_EVT_ROW
#undef GAME_EVT_VALUE
#undef GAME_EVT_NONE

// ---- The rows ---------------------------------------------------------------------------
// One tag type per row: GameEvtSend<Tag> and GameEvtRecordOf<Tag> take it.
#define GAME_EVT_RECORD_TYPE(Name, fields)
#define GAME_EVT_ROW(number, Name, module, RecordType)                   \
  struct Name {                                                       \
    static constexpr uint32_t kNumber = number;                       \
    static constexpr GameEvtKind kKind = GAME_EVT_KIND_RECORD;             \
    using Record = RecordType;                                        \
  };
#define GAME_EVT_VALUE(number, Name, module)                     \
  struct Name {                                                       \
    static constexpr uint32_t kNumber = number;                       \
    static constexpr GameEvtKind kKind = GAME_EVT_KIND_VALUE;              \
  };
#define GAME_EVT_NONE(number, Name, module)                      \
  struct Name {                                                       \
    static constexpr uint32_t kNumber = number;                       \
    static constexpr GameEvtKind kKind = GAME_EVT_KIND_NONE;               \
  };
#include XQ_GAME_EVENT_TABLE
#undef GAME_EVT_ROW
#undef GAME_EVT_VALUE
#undef GAME_EVT_NONE

// A number written twice in the same spelling names itself in the error
// (a second enumerator GameEvtNumber_<number>); the assertion below catches
// every other spelling of the same value.
#define GAME_EVT_ROW(number, Name, module, Record) GameEvtNumber_##number,
#define GAME_EVT_VALUE(number, Name, module) GameEvtNumber_##number,
#define GAME_EVT_NONE(number, Name, module) GameEvtNumber_##number,
enum GameEvtNumberOnce {
#include XQ_GAME_EVENT_TABLE
};
#undef GAME_EVT_ROW
#undef GAME_EVT_VALUE
#undef GAME_EVT_NONE

#define GAME_EVT_ROW(number, Name, module, Record) number,
#define GAME_EVT_VALUE(number, Name, module) number,
#define GAME_EVT_NONE(number, Name, module) number,
inline constexpr uint32_t kGameEvtNumbers[] = {
#include XQ_GAME_EVENT_TABLE
};
#undef GAME_EVT_ROW
#undef GAME_EVT_VALUE
#undef GAME_EVT_NONE
#undef GAME_EVT_RECORD_TYPE
#undef GE_VALUE
#undef GE_TEXT
#undef GE_ARRAY
#undef GE_TARGET

constexpr bool GameEvtNumbersAreUnique() {
  constexpr size_t n = sizeof(kGameEvtNumbers) / sizeof(kGameEvtNumbers[0]);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (kGameEvtNumbers[i] == kGameEvtNumbers[j]) return false;
  return true;
}
static_assert(GameEvtNumbersAreUnique(), "a game event number is declared twice in the game event table");

// ---- Sending and reading ----------------------------------------------------------------
// The one broadcast of a row; nothing is copied.
template <class E>
  requires(E::kKind == GAME_EVT_KIND_RECORD)
void GameEvtSend(typename E::Record* record) {
  FrBroadcastMsg(E::kNumber, reinterpret_cast<uintptr_t>(record), 0);
}
template <class E>
  requires(E::kKind == GAME_EVT_KIND_VALUE)
void GameEvtSend(uint32_t value) {
  FrBroadcastMsg(E::kNumber, value, 0);
}
template <class E>
  requires(E::kKind == GAME_EVT_KIND_NONE)
void GameEvtSend() {
  FrBroadcastMsg(E::kNumber, 0, 0);
}

// In a listener: the record or the value of the message's first parameter.
template <class E>
  requires(E::kKind == GAME_EVT_KIND_RECORD)
typename E::Record* GameEvtRecordOf(uintptr_t p1) {
  return reinterpret_cast<typename E::Record*>(p1);
}
template <class E>
  requires(E::kKind == GAME_EVT_KIND_VALUE)
uint32_t GameEvtValueOf(uintptr_t p1) {
  return static_cast<uint32_t>(p1);
}

// ---- The row table ----------------------------------------------------------------------
enum GameEvtFieldKind : uint32_t {
  GAME_EVT_FIELD_VALUE = 0,
  GAME_EVT_FIELD_TEXT = 1,
  GAME_EVT_FIELD_ARRAY = 2,
  GAME_EVT_FIELD_TARGET = 3,
};
struct GameEvtField {
  const char* name;
  GameEvtFieldKind kind;
  size_t offset;
  size_t size;         // a value's size; an array's or target's element size
  size_t countOffset;  // arrays: the offset of the uint32_t element count
};
struct GameEvtRow {
  uint32_t number;
  const char* name;
  const char* module;  // the module that broadcasts it
  GameEvtKind kind;
  size_t recordSize;   // records only
  const GameEvtField* fields;
  uint32_t fieldCount;
};
extern const GameEvtRow g_GameEvtRows[];
extern const uint32_t g_GameEvtRowCount;
// The row of a number; null when it has none.
const GameEvtRow* GameEvtFindRow(uint32_t number);

// ---- Keeping a record past its call -----------------------------------------------------
// An event as its listeners saw it, kept by value: the record's fields, the
// texts as texts, arrays element by element and each target's value, all
// owned here and pointed at by the kept record. Move-only: the kept record's
// pointers stay valid when it moves.
class GameEvtKept {
 public:
  GameEvtKept() = default;
  GameEvtKept(GameEvtKept&&) = default;
  GameEvtKept& operator=(GameEvtKept&&) = default;
  GameEvtKept(const GameEvtKept&) = delete;
  GameEvtKept& operator=(const GameEvtKept&) = delete;

  uint32_t Number() const { return number_; }
  // A value event's value; 0 otherwise.
  uint32_t Value() const { return value_; }
  // The kept record of a record event; null when the event passed none.
  const void* Record() const { return blocks_.empty() ? nullptr : blocks_[0].get(); }
  template <class E>
    requires(E::kKind == GAME_EVT_KIND_RECORD)
  const typename E::Record* RecordAs() const {
    return number_ == E::kNumber ? static_cast<const typename E::Record*>(Record()) : nullptr;
  }

 private:
  friend bool GameEvtKeepRow(const GameEvtRow& row, uintptr_t p1, GameEvtKept* out);
  uint8_t* Own(const void* data, size_t size);
  uint32_t number_ = 0;
  uint32_t value_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;  // the record first
};
// Keeps event `number` with the first parameter its listeners got (a record's
// address, a value or 0). False, with `out` emptied, for a number without a row.
bool GameEvtKeep(uint32_t number, uintptr_t p1, GameEvtKept* out);
// The same by the row's description (the copier of every row).
bool GameEvtKeepRow(const GameEvtRow& row, uintptr_t p1, GameEvtKept* out);
