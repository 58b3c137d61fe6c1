// The authentication server's connection: one GcAuthConnection per connected
// socket, from its key exchange to its close. The connection greets the
// server, keeps the heartbeat while it is the current one, sends the system
// information once it is logged in, stores the message of the day, and hands
// every answer and account notice to the GcAuthClient behind the table.
// Everything here runs on the interactive context.
#include "Base/compress/CmpApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "GcAuthProto.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "Platform/Pr/PrApi.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace {

// Set together with the count in s_pending and cleared together with it, so the two must change in
// step: s_pending is the number of connections that carry this bit.
constexpr uint32_t kFlagKeyPending = 1;
constexpr uint32_t kFlagSystemInfoSent = 2;
constexpr uint32_t kFlagLoggedIn = 4;

constexpr float kHeartbeatSeconds = 120.0f;
constexpr uint32_t kNameChars = 32;  // the terminator included

// The message of the day: archive file 10, at most 32,768 bytes of text,
// sent as [u32 size][u32 CRC-32][compressed bytes]. The compressor never
// writes more than its input, so no honest transfer passes the cap.
constexpr uint32_t kMotdFile = 10;
constexpr uint32_t kMotdMaxSize = 0x8000;
constexpr uint32_t kMotdHeader = 8;
// 8 + 32,768 = 32,776 bytes. The cap applies to the transfer as received, header and compressed
// bytes together, while kMotdMaxSize limits the text after decompression.
constexpr uint32_t kMotdCap = kMotdHeader + kMotdMaxSize;
constexpr uint32_t kMotdGrowth = 256;

// The machine id: file 2, stream 1.
constexpr uint32_t kMachineIdFile = 2;
constexpr uint32_t kMachineIdStream = 1;
constexpr uint32_t kMachineIdKeepCount = 2;  // a record made more often than this is kept

// Written to the archive as raw bytes, 16 + 4 + 4 = 24. GcGetMachineId ignores a stored record of
// another size, so a change of layout makes every stored id invalid.
struct GcMachineIdRecord {
  uint8_t id[16];
  uint32_t generation;
  uint32_t computerHash;
};
static_assert(sizeof(GcMachineIdRecord) == 24);

// Message 1 as the table lays it out: the id and two texts of 32 characters.
struct GcGreetingNames {
  uint32_t id;
  wchar user[kNameChars];
  wchar computer[kNameChars];
};
// 4 + 2 * 32 * 2 = 132 bytes, with two bytes to a character; OnKeyed sends the struct whole.
static_assert(sizeof(GcGreetingNames) == 132);

}  // namespace

// Made by OnConnected, which puts it in the socket's user slot and in the list, and freed by
// OnClosed. A lost or released connection is only detached: the object and its conn stay valid
// until the close event.
struct GcAuthConnection {
  // Doubles as the user data of the heartbeat timer, which is how a timer finds out whether its
  // connection is still the current one.
  uint32_t id;  // the connection record's id
  GcAuthConnection* prev;
  GcAuthConnection* next;
  HExeSocket socket;
  MsgConn* conn;
  uint32_t serverNonce;
  uint32_t flags;
  uint8_t* motd;  // the message-of-the-day pieces so far
  uint32_t motdSize;
  uint32_t motdCapacity;
  bool motdOverflow;  // this transfer passed the cap: the rest is ignored
};

namespace {

GcAuthConnection* s_first = nullptr;
// The one connection that GcAuthSend and the state queries use. The first answered greeting sets
// it, Detach clears it, and while it is set OnConnected refuses further connections.
GcAuthConnection* s_current = nullptr;
uint32_t s_pending = 0;  // objects still in their key exchange

HFile s_motdFile = nullptr;  // open from the start until its CRC is known
bool s_motdCrcKnown = false;
uint32_t s_motdCrc = 0;
// -1 until a transfer has ended, then 0, whether or not the text was stored.
int32_t s_motdStatus = -1;
int32_t s_region = -1;
int32_t s_regionStatus = -1;

// Set on the first request whatever its outcome, so the id stays the same for the whole run.
bool s_machineIdKnown = false;
uint8_t s_machineId[16] = {};

bool s_systemInfoFilled = false;
OsSystemInfo s_systemInfo{};

// Puts obj at the head. It must not be in the list yet, and its prev must be null, as it is in a
// new object.
void Link(GcAuthConnection* obj) {
  obj->next = s_first;
  if (s_first) s_first->prev = obj;
  s_first = obj;
}

void Unlink(GcAuthConnection* obj) {
  (obj->prev ? obj->prev->next : s_first) = obj->next;
  if (obj->next) obj->next->prev = obj->prev;
  obj->prev = obj->next = nullptr;
}

void Send(GcAuthConnection* obj, std::initializer_list<uintptr_t> words) {
  MsgConnSend(obj->conn, words.begin(), uint32_t(words.size()));
}

// The CRC of the stored message of the day, read once from the file opened at
// the start, which is then closed (0 when there is none).
uint32_t MotdCrc() {
  if (s_motdCrcKnown) return s_motdCrc;
  // Marked known before the read, so a missing or unreadable file gives 0 from then on and is not
  // tried again.
  s_motdCrcKnown = true;
  s_motdCrc = 0;
  if (!s_motdFile) return 0;
  uint32_t size = 0;
  if (const void* data = FileLockData(s_motdFile, &size)) {
    s_motdCrc = Crc32(0, data, size);
    FileUnlockData(s_motdFile, data);
  } else {
    LogMsg(1, "GcAuth: the message of the day could not be read");
  }
  HandleClose(s_motdFile);
  s_motdFile = nullptr;
  return s_motdCrc;
}

// The lowest bit is forced on, so the time sent is never 0: 1000 goes out as 1001, and 1001 stays
// as it is.
void SendHeartbeat(GcAuthConnection* obj) { Send(obj, {0, ExeTimeGetMs() | 1u}); }

void OnHeartbeatTimer(const EvtDispatchInfo*, const void* data) {
  EvtTimerInfo info;
  memcpy(&info, data, sizeof info);
  // A timer that fires for a connection no longer current ends here without being set again, so no
  // beat goes out on behalf of another connection.
  if (!s_current || s_current->id != uint32_t(info.userData)) return;
  SendHeartbeat(s_current);
  EvtSetTimer(OnHeartbeatTimer, info.userData, kHeartbeatSeconds);
}

// Leaves motdOverflow alone: AddMotdPiece frees the pieces on overflow and must still remember to
// ignore the rest.
void FreeMotd(GcAuthConnection* obj) {
  MemFree(obj->motd);
  obj->motd = nullptr;
  obj->motdSize = obj->motdCapacity = 0;
}

// The connection stops serving: no longer in its key exchange, no longer
// current (its heartbeat stops), no longer logged in. A logged-in connection
// that was lost says so and announces the account state.
void Detach(GcAuthConnection* obj, bool lost) {
  // Each step is guarded by the state it undoes, so a second call does nothing. That matters
  // because a loss is followed by a close, and both come through here; s_pending must drop only
  // once.
  if (obj->flags & kFlagKeyPending) {
    obj->flags &= ~kFlagKeyPending;
    --s_pending;
  }
  // Done before the announcement below, so that code asking GcAuthLoggedIn or GcAuthCurrentId from
  // there already finds no connection.
  if (obj == s_current) {
    s_current = nullptr;
    EvtKillTimer(OnHeartbeatTimer, obj->id);
  }
  if (obj->flags & kFlagLoggedIn) {
    obj->flags &= ~kFlagLoggedIn;
    if (lost) {
      LogMsg(0, "Login server connection lost");
      GcAnnounceAccountState();
    }
  }
}

// Once the keys are agreed, sends the names, then the build and machine ids, then the language if
// there is one, and flushes them together. A nonzero code or a missing object returns 0 and sends
// nothing.
int OnKeyed(void* user, uint32_t code) {
  auto* obj = static_cast<GcAuthConnection*>(user);
  if (code != 0) {
    LogMsg(1, "GcAuth: the server refused the connection (code %u)", code);
    return 0;
  }
  if (!obj) return 0;
  // Zeroed first because all 132 bytes are sent, including the unused room behind a short name.
  GcGreetingNames names{};
  names.id = 1;
  OsGetUserName(kNameChars, names.user);
  OsGetComputerName(kNameChars, names.computer);
  MsgConnSendPacked(obj->conn, sizeof names, &names);
  uint8_t machineId[16];
  GcGetMachineId(machineId);
  Send(obj, {2, AppGetBuildId(), reinterpret_cast<uintptr_t>(machineId)});
  // 0 stands for no language, also when the preferences are not loaded; message 22 is then left
  // out.
  const uint32_t language = PrIsLoaded() ? PrGetValue(PR_VALUE_LANGUAGE) : 0;
  if (language) Send(obj, {22, language});
  MsgConnFlush(obj->conn);
  MsgConnSocketCall(obj->conn, 0);
  GcJoinFlushGroup(obj->conn);
  return 1;
}

// Takes over a connected socket. The user slot is filled only on success, so after a refusal the
// later events find no object and have nothing to undo.
bool OnConnected(HExeSocket socket, uint32_t size, const void* data, void** userSlot) {
  GcConnectedEvent event;
  if (size != sizeof event) return false;
  memcpy(&event, data, sizeof event);
  if (s_current) {
    LogMsg(2, "GcAuth: connection %u refused, connection %u serves", event.recordId, s_current->id);
    return false;
  }
  uint32_t keySize = 0;
  const void* key = MsgServerKey(&keySize);
  MsgConn* conn = MsgConnCreate(socket, GCAUTH_CHANNEL, OnKeyed, keySize, key, sizeof event.random, event.random);
  // The bytes have served once MsgConnCreate returns. Wiping them before the null check covers the
  // failure path too.
  MemWipe(event.random, sizeof event.random);
  if (!conn) return false;
  void* memory = MEMALLOC(sizeof(GcAuthConnection), MEM_FLAG_ZERO);
  auto* obj = new (memory) GcAuthConnection{};
  obj->id = event.recordId;
  obj->socket = socket;
  obj->conn = conn;
  obj->flags = kFlagKeyPending;
  ++s_pending;
  Link(obj);
  *userSlot = obj;
  // This address has just accepted a connection, so it is remembered for later; a failed connect
  // overwrites it with an empty one in GcAuthOnSocket.
  GcAuthCacheAddress(event.address);
  return true;
}

void OnClosed(GcAuthConnection* obj) {
  // Comes first, while the object is whole: it stops the timer and corrects the count. With lost
  // false, a login that ends by a plain close is not announced.
  Detach(obj, false);
  MsgConnClose(obj->conn, 0, 0);
  FreeMotd(obj);
  Unlink(obj);
  // The object was built by placement new in memory from MEMALLOC, so the destructor and the
  // release are separate steps.
  obj->~GcAuthConnection();
  MemFree(obj);
}

// The end of a message-of-the-day transfer: a whole and valid text replaces
// file 10 (an empty one deletes it); anything else keeps the old file.
void EndMotd(GcAuthConnection* obj) {
  // A transfer that ends with fewer than 8 bytes has no complete header and falls through without
  // a log line; the cleanup below runs in every case.
  if (obj->motdOverflow) {
    LogMsg(1, "GcAuth: a message of the day over %u bytes was dropped", kMotdCap);
  } else if (obj->motdSize >= kMotdHeader) {
    uint32_t size, crc;
    memcpy(&size, obj->motd, 4);
    memcpy(&crc, obj->motd + 4, 4);
    // Checked before the allocation, since the size comes from the server.
    if (size > kMotdMaxSize) {
      LogMsg(1, "GcAuth: a message of the day of %u bytes was dropped", size);
    } else {
      // An empty text still gets one byte, so a buffer exists for the calls below.
      uint8_t* text = static_cast<uint8_t*>(MEMALLOC(size ? size : 1, 0));
      if (!CmpDecompress(text, size, obj->motd + kMotdHeader, obj->motdSize - kMotdHeader, nullptr, 0)) {
        LogMsg(1, "GcAuth: the message of the day did not decompress");
      } else if (Crc32(0, text, size) != crc) {
        LogMsg(1, "GcAuth: the message of the day failed its checksum");
      } else {
        MotdCrc();  // the stored file is closed before it changes
        bool stored = true;
        if (size) {
          uint32_t error = 0;
          HFile file = FileOpenInArchive(nullptr, kMotdFile, 0, FILE_OPEN_WRITE, &error);
          stored = file && FileWrite(file, text, size);
          if (file) HandleClose(file);
          if (!stored) LogMsg(1, "GcAuth: the message of the day was not stored (error %u)", error);
        } else if (!FileDeleteId(nullptr, kMotdFile) && FileArchiveHasStream(nullptr, kMotdFile, 0)) {
          // A failed delete counts only if the text is still there; deleting one that was never
          // stored is a success.
          stored = false;
          LogMsg(1, "GcAuth: the old message of the day was not deleted");
        }
        // MotdCrc above has marked the value as known, so this is what the next greeting reports.
        // After a failed store the previous value stays.
        if (stored) s_motdCrc = crc;
      }
      MemFree(text);
    }
  }
  FreeMotd(obj);
  obj->motdOverflow = false;
  s_motdStatus = 0;
  GcPostEvent(GC_EVENT_MOTD_DONE, nullptr, 0);
}

void AddMotdPiece(GcAuthConnection* obj, const uint8_t* bytes, uint32_t count) {
  if (obj->motdOverflow) return;
  // Subtracting keeps the test free of overflow, as motdSize never exceeds the cap. With 32,000
  // bytes held, a piece of 776 still fits and one of 777 drops the transfer.
  if (count > kMotdCap - obj->motdSize) {
    FreeMotd(obj);
    obj->motdOverflow = true;
    return;
  }
  const uint32_t need = obj->motdSize + count;
  if (need > obj->motdCapacity) {
    // Rounds up to a multiple of 256: a need of 300 gives 555 / 256 = 2, so 512 bytes. The cap is
    // no such multiple, so a need of 32,770 would give 33,024 and is cut to 32,776.
    uint32_t capacity = (need + kMotdGrowth - 1) / kMotdGrowth * kMotdGrowth;
    if (capacity > kMotdCap) capacity = kMotdCap;
    obj->motd = static_cast<uint8_t*>(MEMREALLOC(obj->motd, capacity, 0));
    obj->motdCapacity = capacity;
  }
  memcpy(obj->motd + obj->motdSize, bytes, count);
  obj->motdSize = need;
}

}  // namespace

// ---- Handlers of the table's own rows --------------------------------------------------

int GcAuthOnHeartbeat(void*, void*) { return 1; }
int GcAuthOnAccepted(void*, void*) { return 1; }

// Reads the nonce at byte 4 and the region at byte 8. The first connection answered becomes
// current, starts its heartbeat and ends its key exchange; the region is stored and posted for
// later answers too.
int GcAuthOnGreeting(void* record, void* user) {
  auto* obj = static_cast<GcAuthConnection*>(user);
  const auto* rec = static_cast<const uint8_t*>(record);
  const uint32_t nonce = MsgRecU32(rec, 4);
  const int32_t region = int32_t(MsgRecU32(rec, 8));
  if (!obj) return 1;
  obj->serverNonce = nonce;
  if (!s_current) {
    s_current = obj;
    SendHeartbeat(obj);
    EvtSetTimer(OnHeartbeatTimer, obj->id, kHeartbeatSeconds);
    Send(obj, {35, MotdCrc()});
    if (obj->flags & kFlagKeyPending) {
      obj->flags &= ~kFlagKeyPending;
      --s_pending;
    }
  }
  s_region = region;
  s_regionStatus = 0;
  LogMsg(1, "GcAuth: the server answered the greeting (region %d)", region);
  GcPostEvent(GC_EVENT_REGION, &region, sizeof region);
  return 1;
}

int GcAuthOnLoginReply(void*, void* user) {
  auto* obj = static_cast<GcAuthConnection*>(user);
  if (!obj) return 1;
  // The bit is not cleared at logout, so a second login on the same connection does not send the
  // information again. It is gathered once and reused by later connections.
  if (!(obj->flags & kFlagSystemInfoSent)) {
    if (!s_systemInfoFilled) {
      OsSystemInfoGet(&s_systemInfo);
      s_systemInfoFilled = true;
    }
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    Send(obj, {15, sizeof s_systemInfo, reinterpret_cast<uintptr_t>(&s_systemInfo),
               reinterpret_cast<uintptr_t>(machineId)});
    obj->flags |= kFlagSystemInfoSent;
  }
  obj->flags |= kFlagLoggedIn;
  return 1;
}

// The first count is at byte 8 and its 16 words fill bytes 12 to 75, which puts the second count
// at 76. Returns 0 when the counts differ.
int GcAuthCheckCart(void* record, void*) {
  const auto* rec = static_cast<const uint8_t*>(record);
  // cmd, count and 16 words, count and 16 words.
  const uint32_t first = MsgRecU32(rec, 8), second = MsgRecU32(rec, 12 + 64);
  if (first == second) return 1;
  LogMsg(1, "GcAuth: cart arrays of %u and %u elements", first, second);
  return 0;
}

int GcAuthOnMotdPiece(void* record, void* user) {
  auto* obj = static_cast<GcAuthConnection*>(user);
  if (!obj) return 1;
  const auto* rec = static_cast<const uint8_t*>(record);
  const uint32_t count = MsgRecU32(rec, 4);
  // A piece without bytes marks the end of the transfer; the others carry their count at byte 4
  // and the data from byte 8.
  if (count == 0) {
    EndMotd(obj);
  } else {
    AddMotdPiece(obj, rec + 8, count);
  }
  return 1;
}

// ---- The protocol's entry points -----------------------------------------------------------

void GcAuthRegister() {
  GcAuthProtoRegister();
  GcAccountInstallClient();
  // Cleared before the file is opened, so that the first greeting after a new registration reads
  // the stored text again.
  s_motdCrcKnown = false;
  s_motdCrc = 0;
  s_motdStatus = -1;
  s_region = -1;
  s_regionStatus = -1;
  s_motdFile = FileOpenInArchive(nullptr, kMotdFile, 0, FILE_OPEN_READ, nullptr);
}

void GcAuthUnregister() {
  EDASSERTMSG(!s_first, "GcAuthUnregister: a connection is still open");
  GcAuthProtoUnregister();
  GcAccountRemoveClient();
  // Still open only if nothing asked for the CRC since the start, for instance when no greeting
  // was answered.
  if (s_motdFile) HandleClose(s_motdFile);
  s_motdFile = nullptr;
}

namespace {
GcAuthSendFn s_sendTaker = nullptr;
}  // namespace

// Returns the previous taker so that a test can put it back; null restores sending over the
// connection.
GcAuthSendFn GcTestSetAuthSend(GcAuthSendFn fn) { return std::exchange(s_sendTaker, fn); }

// A message sent while no connection is current is logged and dropped, not queued. The test taker
// comes first and needs no connection.
void GcAuthSend(const uintptr_t* words, uint32_t count) {
  if (s_sendTaker) return s_sendTaker(words, count);
  if (!s_current) {
    LogMsg(1, "GcAuthSend (message %u): no authentication connection", count ? uint32_t(words[0]) : 0u);
    return;
  }
  MsgConnSend(s_current->conn, words, count);
}

uint32_t GcAuthOnSocket(uint32_t event, HExeSocket socket, uint32_t size, const void* data, void** userSlot) {
  auto* obj = static_cast<GcAuthConnection*>(*userSlot);
  switch (event) {
    case GC_SRV_CONNECT_FAILED:
      GcAuthCacheAddress(SockAddr{});
      return 1;
    case GC_SRV_CONNECTED:
      return OnConnected(socket, size, data, userSlot) ? 1 : 0;
    case GC_SRV_LOST:
      // Only detaches: the object is kept for the close event, which frees it and empties the
      // slot.
      if (obj) Detach(obj, true);
      return 1;
    case GC_SRV_CLOSED:
      if (obj) OnClosed(obj);
      *userSlot = nullptr;
      return 1;
    case GC_SRV_DATA:
      if (!obj) return 0;
      if (MsgConnReceive(obj->conn, data, size, obj)) return 1;
      // A failed receive counts as a loss, so a login ended this way is announced.
      Detach(obj, true);
      return 0;
    default:
      EdAssertFail("GcAuthOnSocket: unknown event", __FILE__, __LINE__);
      return 0;
  }
}

// 0 can mean none because the record ids skip it when their counter wraps.
uint32_t GcAuthCurrentId() { return s_current ? s_current->id : 0; }
bool GcAuthKeyExchanging() { return s_pending != 0; }
bool GcAuthLoggedIn() { return s_current && (s_current->flags & kFlagLoggedIn); }
// Ends the login only: the connection stays current, keeps its heartbeat, and announces nothing.
void GcAuthClearLoggedIn() {
  if (s_current) s_current->flags &= ~kFlagLoggedIn;
}
// The socket stays open, but a new connection can now be accepted in its place.
void GcAuthReleaseCurrent() {
  if (s_current) Detach(s_current, false);
}
uint32_t GcAuthServerNonce() { return s_current ? s_current->serverNonce : 0; }

int32_t GcAuthServerRegion(int32_t* status) {
  *status = s_regionStatus;
  return s_region;
}
int32_t GcGetMotdStatus() { return s_motdStatus; }

void GcGetMachineId(uint8_t out[16]) {
  if (s_machineIdKnown) return (void)memcpy(out, s_machineId, 16);
  s_machineIdKnown = true;
  wchar computer[kNameChars] = {};
  OsGetComputerName(kNameChars, computer);
  const uint32_t hash = StrHashIW(computer);
  GcMachineIdRecord record{};
  bool found = false;
  if (HFile file = FileOpenInArchive(nullptr, kMachineIdFile, kMachineIdStream, FILE_OPEN_READ, nullptr)) {
    uint32_t size = 0;
    if (const void* data = FileLockData(file, &size)) {
      if (size == sizeof record) {
        memcpy(&record, data, sizeof record);
        found = true;
      }
      FileUnlockData(file, data);
    }
    HandleClose(file);
  }
  // The id follows the computer name at first. If the name changes each time, generation 1 is
  // replaced by 2 and 2 by 3; 3 is above the limit, so that id is kept under any later name.
  if (found && (record.computerHash == hash || record.generation > kMachineIdKeepCount)) {
    memcpy(s_machineId, record.id, 16);
  } else if (OsCreateGuid(s_machineId)) {
    GcMachineIdRecord fresh{};
    memcpy(fresh.id, s_machineId, 16);
    fresh.generation = found ? record.generation + 1 : 1;
    fresh.computerHash = hash;
    uint32_t error = 0;
    HFile file = FileOpenInArchive(nullptr, kMachineIdFile, kMachineIdStream, FILE_OPEN_WRITE, &error);
    // A failed write is only logged: the new id still serves for this run.
    if (!file || !FileWrite(file, &fresh, sizeof fresh)) {
      LogMsg(1, "GcGetMachineId: the id was not stored (error %u)", error);
    }
    if (file) HandleClose(file);
  } else {
    // With no id to be had, callers get 16 zero bytes for the rest of the run.
    memset(s_machineId, 0, sizeof s_machineId);
  }
  memcpy(out, s_machineId, 16);
}

void GcAuthTestReset() {
  EDASSERTMSG(!s_first, "GcTestReset: an authentication connection is open");
  s_current = nullptr;
  s_pending = 0;
  s_machineIdKnown = false;
  memset(s_machineId, 0, sizeof s_machineId);
  s_systemInfoFilled = false;
}

// Skips the key exchange: the object is current at once, with no flags, no heartbeat timer and no
// share in s_pending.
GcAuthConnection* GcAuthTestAttach(MsgConn* conn) {
  EDASSERTMSG(!s_current, "GcAuthTestAttach: a connection is current");
  void* memory = MEMALLOC(sizeof(GcAuthConnection), MEM_FLAG_ZERO);
  auto* obj = new (memory) GcAuthConnection{};
  obj->id = 1;
  obj->conn = conn;
  Link(obj);
  s_current = obj;
  return obj;
}

void GcAuthTestDetach(GcAuthConnection* obj) {
  // No heartbeat timer was set for it: it became current without message 1.
  if (obj == s_current) s_current = nullptr;
  // Unlike OnClosed, this leaves conn open: the test passed it in and keeps it.
  FreeMotd(obj);
  Unlink(obj);
  obj->~GcAuthConnection();
  MemFree(obj);
}
