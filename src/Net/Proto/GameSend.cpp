#include "Net/Proto/GameSendApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Msg/MsgApi.h"

namespace {

// The current game connection, or null (logged) for message `id`. A
// connection still in its key exchange drops what is sent on it without a
// word: the sender must hear that nothing went.
MsgConn* ConnectionFor(uint32_t id) {
  MsgConn* conn = GcGameConnection();
  if (!conn) {
    LOG_AT(1, "Game message %u not sent: no game connection", id);
  } else if (MsgConnState(conn) != MSG_STATE_KEYED) {
    LOG_AT(1, "Game message %u not sent: the game connection is not keyed yet", id);
    return nullptr;
  }
  return conn;
}

}  // namespace

int GameSendPacked(uint32_t size, const void* record) {
  uint32_t id = 0;
  if (size >= 4) memcpy(&id, record, 4);
  MsgConn* conn = ConnectionFor(id);
  return conn && MsgConnSendPacked(conn, size, record) ? 1 : 0;
}

int GameSendArgs(const uintptr_t* args, uint32_t count) {
  MsgConn* conn = ConnectionFor(count ? uint32_t(args[0]) : 0);
  return conn && MsgConnSend(conn, args, count) ? 1 : 0;
}

uint8_t* GameRecord::Reserve(size_t n) {
  EDASSERTMSG(n <= GAME_RECORD_MAX - size_, "GameRecord: the record is full");
  uint8_t* at = bytes_ + size_;
  size_ += uint32_t(n);
  return at;
}

GameRecord& GameRecord::Put(const void* p, size_t n) {
  if (n) memcpy(Reserve(n), p, n);
  return *this;
}

GameRecord& GameRecord::Array(const void* p, uint32_t bytes, uint32_t slotBytes) {
  EDASSERTMSG(bytes <= slotBytes, "GameRecord: a list over its slot");
  uint8_t* at = Reserve(slotBytes);
  if (bytes) memcpy(at, p, bytes);
  memset(at + bytes, 0, slotBytes - bytes);
  return *this;
}

GameRecord& GameRecord::Fill(uint8_t value, uint32_t n, uint32_t slotBytes) {
  EDASSERTMSG(n <= slotBytes, "GameRecord: a list over its slot");
  uint8_t* at = Reserve(slotBytes);
  memset(at, value, n);
  memset(at + n, 0, slotBytes - n);
  return *this;
}

GameRecord& GameRecord::Text(const wchar* s, uint32_t chars) {
  wchar* at = reinterpret_cast<wchar*>(Reserve(size_t{chars} * 2));
  // Characters after the terminator travel nowhere, but the slot stays defined.
  const size_t used = StrCopyLenW(at, s ? s : u"", chars) + 1;
  memset(at + used, 0, (chars - used) * 2);
  return *this;
}
