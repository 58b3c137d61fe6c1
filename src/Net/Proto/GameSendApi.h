#pragma once
// How every sender of the game protocol queues its message: a packed record
// (the id, then one slot per field in format order) handed to the current
// game connection. The user interface reaches senders between maps too, when
// there is no connection: the message is then logged and dropped.
//
// A sender of a module's block:
//   int CharSendMsg18(uint32_t quest) { return GameSendWords(18, quest); }
//   int CharSendMsg84(uint32_t kind, const wchar* text) {
//     GameRecord r(84);
//     return r.Word(kind).Text(text, 122).Send();
//   }
#include "Base/rtl/BaseTypesApi.h"

#include <cstring>

constexpr uint32_t GAME_RECORD_MAX = 1024;  // bytes; above every outgoing format's record

// 1 when queued; 0, logged, when there is no keyed game connection or a
// field's value does not fit its width (nothing of the message goes).
int GameSendPacked(uint32_t size, const void* record);
// The same for a message given as MsgConnSend's argument words (the id, then
// one word per field: values, or the addresses of texts and arrays).
int GameSendArgs(const uintptr_t* args, uint32_t count);

// A record of one 32-bit slot per field (DWORD, INT and COUNT fields; an INT
// travels with its width's low bytes).
template <class... W>
int GameSendWords(uint32_t id, W... words) {
  const uint32_t record[] = {id, static_cast<uint32_t>(words)...};
  return GameSendPacked(sizeof record, record);
}

// A packed record filled slot by slot on the sender's stack. Overfilling it
// is a programming error and fatal.
class GameRecord {
 public:
  explicit GameRecord(uint32_t id) { Word(id); }
  GameRecord& Word(uint32_t v) { return Put(&v, 4); }
  GameRecord& Words(const uint32_t* p, uint32_t n) { return Put(p, size_t{n} * 4); }
  // An array slot of `slotBytes`: `bytes` copied from `p`, the rest zero.
  GameRecord& Array(const void* p, uint32_t bytes, uint32_t slotBytes);
  // A byte array slot of `n` of `slotBytes` bytes all set to `value`.
  GameRecord& Fill(uint8_t value, uint32_t n, uint32_t slotBytes);
  // A text slot of `chars` characters: the text truncated to chars - 1 and terminated.
  GameRecord& Text(const wchar* s, uint32_t chars);
  // A VEC2 and the INT4 after it from three words {x, y, w}.
  GameRecord& Point(const uint32_t* p) { return Words(p, 3); }
  uint32_t Size() const { return size_; }
  const uint8_t* Bytes() const { return bytes_; }
  int Send() const { return GameSendPacked(size_, bytes_); }

 private:
  GameRecord& Put(const void* p, size_t n);
  uint8_t* Reserve(size_t n);
  alignas(4) uint8_t bytes_[GAME_RECORD_MAX];
  uint32_t size_ = 0;
};
