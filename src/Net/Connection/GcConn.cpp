// Connection records: one per TCP connection attempt, the authentication
// server's address (a cached last address, a host-name lookup, a preferred
// address), connects with their retries, and the socket and lookup callbacks
// that hand every event to the layer's context as a posted event.
//
// The record table, the cluster, the lookup mask, the address list and the
// preferred and active records live under one lock, which the socket and
// lookup threads take in their callbacks; the reference counts and the count
// of live operations are atomic.
#include "Base/rtl/DnsApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/CrcApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/RandPoolApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Pr/ParamApi.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kMaxAddresses = EXE_ADDR_MAX_RESULTS;
constexpr uint32_t kHostChars = 128;
constexpr uint32_t kIdleSleepMs = 10;
// The cached address: file 2, stream 2 of the archive, trusted for 12 hours.
constexpr uint32_t kCacheFile = 2;
constexpr uint32_t kCacheStream = 2;
constexpr uint32_t kCacheMaxAgeSeconds = 43199;

struct GcAddressCache {
  SockAddr address;
  uint32_t writtenUnixTime;
};
static_assert(sizeof(GcAddressCache) == 28);

OsCritSec s_lock = OS_CRITSEC_STATIC_INIT;
uint32_t s_idCounter = 0;
uint32_t s_cluster = GC_CLUSTER_KEEP;  // none chosen
uint32_t s_lookupMask = 0;             // clusters with a lookup in flight
SockAddr s_addresses[kMaxAddresses];
uint32_t s_addressCount = 0;
SockAddr s_preferred{};
GcConnRecord* s_active = nullptr;  // the authentication record being made or in use
bool s_fixed = false;              // the `authsrv` switch gave the address
uint32_t s_port = 0;
EvtContext* s_gcConnContext = nullptr;
RandomPm s_rng{};
std::atomic<int32_t> s_live{0};  // records alive and lookups in flight

// The interactive context's own: the cache as written in this run.
bool s_cacheWritten = false;
SockAddr s_cache{};

Hash<GcConnRecord>& Table() {
  static Hash<GcConnRecord> table(HASH_LINK_OFFSET(GcConnRecord, hashLink));
  return table;
}

GcConnRecord* FindLocked(uint32_t id) {
  return Table().Find(HashDword(id), [id](const GcConnRecord& r) { return r.id == id; });
}

bool SameAddress(const SockAddr& a, const SockAddr& b) { return memcmp(&a, &b, sizeof a) == 0; }

GcConnRecord* CreateLocked(uint32_t protocol, uint32_t cluster, int32_t retries, const void* bytes,
                           uint32_t size) {
  do {
    if (++s_idCounter == 0) s_idCounter = 1;
  } while (FindLocked(s_idCounter));
  void* memory = MEMALLOC(sizeof(GcConnRecord), MEM_FLAG_ZERO);
  auto* record = new (memory) GcConnRecord{};
  record->refs.store(1);
  record->id = s_idCounter;
  record->protocol = protocol;
  record->cluster = cluster;
  record->retriesLeft = retries;
  if (size) {
    record->firstBytes = static_cast<uint8_t*>(MEMDUP(bytes, size, 0));
    record->firstSize = size;
  }
  s_live.fetch_add(1);
  Table().Add(record, HashDword(record->id));
  return record;
}

void DestroyLocked(GcConnRecord* record) {
  Table().Remove(record);
  if (record == s_active) s_active = nullptr;
  // A pending connect belongs to the socket layer, which frees it after its
  // failure event; a connected socket is ours once it reported the close.
  if (record->socket) ExeSocketClose(record->socket);
  MemFree(record->firstBytes);
  record->~GcConnRecord();
  MemFree(record);
  s_live.fetch_sub(1);
}

void ReleaseLocked(GcConnRecord* record) {
  const int32_t before = record->refs.fetch_sub(1);
  EDASSERTMSG(before > 0, "GcConnRelease: record released once too often");
  if (before == 1) DestroyLocked(record);
}

void ConnectRecordLocked(GcConnRecord* record);

// A connect failed (reported, or no socket could be made): retry while
// retries are left, else tell the layer and drop the layer's reference.
void ConnectFailedLocked(GcConnRecord* record) {
  record->pendingConnect = nullptr;
  if (s_gcConnContext && record->retriesLeft > 0) {
    // The record stays active while it retries, so requests keep waiting
    // for it instead of failing as if no connection were being made.
    --record->retriesLeft;
    LogMsg(2, "Retrying %s server connection", record->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
    ConnectRecordLocked(record);
    return;
  }
  if (record == s_active) s_active = nullptr;
  if (s_gcConnContext) {
    const uint32_t protocol = record->protocol;
    if (!EvtPost(s_gcConnContext, 0, GC_EVENT_CONNECT_FAILED, &protocol, sizeof protocol)) {
      LogMsg(1, "GcConnect (record %u): the failure could not be posted", record->id);
    }
  }
  // The next attempt picks a random address.
  s_preferred = SockAddr{};
  ReleaseLocked(record);
}

void ConnectRecordLocked(GcConnRecord* record) {
  const uint32_t error = ExeSocketConnect(&record->pendingConnect, &record->address, GcSocketNotify,
                                          reinterpret_cast<uintptr_t>(record), record->firstBytes,
                                          record->firstSize, 0, 0);
  if (!record->pendingConnect) {
    // No socket at all: no event follows, so fail it here.
    LogMsg(1, "GcConnect (record %u): no socket (error %u)", record->id, error);
    ConnectFailedLocked(record);
  }
}

// Shuts a connected record down, or settles its pending connect (as failed,
// with no retry: closing it means it is not wanted any more).
void CloseRecordLocked(GcConnRecord* record) {
  if (record->socket) {
    ExeSocketShutdown(record->socket, 1);
  } else if (record->pendingConnect) {
    record->retriesLeft = 0;
    ExeSocketRecheck(GcSocketNotify, W9xSocketGetId(record->pendingConnect));
  }
}

void CloseProtocolLocked(uint32_t protocol) {
  for (GcConnRecord* r = Table().First(); r; r = Table().Next(r)) {
    if (r->protocol == protocol) CloseRecordLocked(r);
  }
}

void ConnectAuthLocked() {
  if (s_active || s_addressCount == 0) return;
  GcAuthGreeting greeting{0, 4, 12, AppGetBuildId(), 1, 4};
  GcConnRecord* record =
      CreateLocked(GC_PROTOCOL_AUTH, s_cluster, GC_AUTH_RETRIES, &greeting, sizeof greeting);
  s_active = record;
  uint32_t index = s_addressCount;
  for (uint32_t i = 0; i < s_addressCount; ++i) {
    if (SameAddress(s_addresses[i], s_preferred)) {
      index = i;
      break;
    }
  }
  if (index == s_addressCount) index = RandomPmUint(&s_rng) % s_addressCount;
  record->address = s_addresses[index];
  ConnectRecordLocked(record);
}

void ResolveLocked() {
  const uint32_t bit = 1u << s_cluster;
  if (s_lookupMask & bit) return;
  EDASSERTMSG(s_cluster == 0, "GcAuthOpen: no host name for this cluster");
  if (!s_gcConnContext) return;  // stopped: nothing would take the answer
  s_lookupMask |= bit;
  wchar host[kHostChars];
  DnsNameFormat(0, u"Auth", 1, 1, kHostChars, host, ParamGetFlag(PARAM_FQDN) ? DNS_NAME_QUALIFIED : 0);
  s_live.fetch_add(1);
  ExeAddrLookup(nullptr, GcLookupDone, host, s_port, s_cluster);
}

}  // namespace

// ---- Start and stop ---------------------------------------------------------------------

void GcConnInit(uint32_t port) {
  uint32_t seed;
  RandPoolUint(&seed);
  OsLockScope hold(&s_lock);
  s_gcConnContext = EvtGetContext();
  s_port = port;
  RandomPmSeed(&s_rng, seed);
  s_cluster = GC_CLUSTER_KEEP;
}

EvtContext* GcContext() {
  OsLockScope hold(&s_lock);
  return s_gcConnContext;
}

void GcConnShutdown() {
  // The context goes first, so that no failure settled below retries.
  {
    OsLockScope hold(&s_lock);
    s_gcConnContext = nullptr;
  }
  ExeSocketRecheck(GcSocketNotify, 0);
  ExeAddrCancel(GcLookupDone, 0);
  OsLockScope hold(&s_lock);
  GcConnRecord* next;
  for (GcConnRecord* r = Table().First(); r; r = next) {
    CloseRecordLocked(r);
    next = Table().Next(r);
    // A connected event still on its way will not be claimed: its context
    // is closing. Its reference goes now.
    if (r->connectedPosted) {
      r->connectedPosted = false;
      ReleaseLocked(r);
    }
  }
}

void GcConnWaitIdle() {
  EDASSERTMSG(!GcContext(), "GcConnWaitIdle: the records were not shut down");
  while (s_live.load() != 0) ExeSleep(kIdleSleepMs);
}

void GcConnRelease(GcConnRecord* record) {
  OsLockScope hold(&s_lock);
  ReleaseLocked(record);
}

void GcConnDataTaken(uint32_t recordId, uint32_t bytes) {
  OsLockScope hold(&s_lock);
  GcConnRecord* record = FindLocked(recordId);
  if (!record) return;
  record->posted -= bytes < record->posted ? bytes : record->posted;
  if (record->readPaused && record->posted <= GC_CONN_POSTED_RESUME) {
    record->readPaused = false;
    if (record->socket) ExeSocketRecheck(GcSocketNotify, W9xSocketGetId(record->socket));
  }
}

bool GcConnClaimConnected(GcConnRecord* record, uint32_t recordId) {
  OsLockScope hold(&s_lock);
  GcConnRecord* found = FindLocked(recordId);
  if (!found || found != record || !found->connectedPosted) return false;
  found->connectedPosted = false;
  return true;
}

// ---- Addresses --------------------------------------------------------------------------

void GcAuthSetFixedAddress(const wchar* text) {
  SockAddr address;
  const int ok = ExeAddrParse(&address, text, GC_DEFAULT_AUTH_PORT);
  OsLockScope hold(&s_lock);
  if (!ok) {
    LogMsgW(1, u"GcAuthSetFixedAddress (%s): not an address", text);
    s_fixed = false;
    return;
  }
  LogMsgW(1, u"AuthSrv (%s)", text);
  s_addresses[0] = address;
  s_addressCount = 1;
  s_fixed = true;
}

int GcAuthOpen(uint32_t cluster, const SockAddr& address) {
  OsLockScope hold(&s_lock);
  int changed = 0;
  if (cluster != s_cluster && cluster != GC_CLUSTER_KEEP) {
    s_cluster = cluster;
    s_active = nullptr;
    CloseProtocolLocked(GC_PROTOCOL_AUTH);
    if (!s_fixed) {
      s_addressCount = 0;
      s_preferred = address;
    }
    changed = 1;
  } else if (!s_fixed) {
    s_preferred = address;
  }
  if (s_addressCount) {
    ConnectAuthLocked();
  } else {
    ResolveLocked();
  }
  return changed;
}

void GcLookupDone(uintptr_t cluster, const wchar*, uint32_t count, const SockAddr* addresses) {
  {
    OsLockScope hold(&s_lock);
    s_lookupMask &= ~(1u << cluster);
    if (cluster == s_cluster && s_gcConnContext) {
      s_addressCount = count < kMaxAddresses ? count : kMaxAddresses;
      if (s_addressCount) memcpy(s_addresses, addresses, s_addressCount * sizeof(SockAddr));
      ConnectAuthLocked();
      if (!EvtPost(s_gcConnContext, 0, GC_EVENT_RUN_QUEUE, nullptr, 0)) {
        LogMsg(1, "GcLookupDone: the answer could not be posted");
      }
    }
  }
  s_live.fetch_sub(1);
}

GcConnAuthView GcConnAuthState() {
  OsLockScope hold(&s_lock);
  return {s_lookupMask != 0, s_active != nullptr, s_addressCount};
}

SockAddr GcAuthCachedAddress() {
  if (s_cacheWritten) return s_cache;
  SockAddr address{};
  HFile file = FileOpenInArchive(nullptr, kCacheFile, kCacheStream, FILE_OPEN_READ, nullptr);
  if (!file) return address;
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  if (data && size == sizeof(GcAddressCache)) {
    GcAddressCache cache;
    memcpy(&cache, data, sizeof cache);
    // A time ahead of the clock counts as stale, not as fresh.
    if (TimeGetUnixTime() - cache.writtenUnixTime <= kCacheMaxAgeSeconds) address = cache.address;
  }
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  return address;
}

void GcAuthCacheAddress(const SockAddr& address) {
  if (s_cacheWritten && SameAddress(address, s_cache)) return;
  s_cacheWritten = true;
  s_cache = address;
  GcAddressCache cache{address, TimeGetUnixTime()};
  uint32_t error = 0;
  HFile file = FileOpenInArchive(nullptr, kCacheFile, kCacheStream, FILE_OPEN_WRITE, &error);
  if (!file) {
    LogMsg(1, "GcAuthCacheAddress: the cache cannot be opened (error %u)", error);
    return;
  }
  if (!FileWrite(file, &cache, sizeof cache)) LogMsg(1, "GcAuthCacheAddress: the cache was not written");
  HandleClose(file);
}

// ---- Connections ------------------------------------------------------------------------

void GcConnStart(uint32_t protocol, const SockAddr& address, const void* firstBytes, uint32_t size) {
  if (EvtIsPlayback()) return;
  OsLockScope hold(&s_lock);
  if (!s_gcConnContext) {
    LogMsg(1, "GcConnStart (protocol %u): the layer is stopped", protocol);
    return;
  }
  GcConnRecord* record = CreateLocked(protocol, GC_CLUSTER_KEEP, GC_GAME_RETRIES, firstBytes, size);
  record->address = address;
  SockAddrSetPort(s_port, &record->address);
  ConnectRecordLocked(record);
}

void GcConnCloseProtocol(uint32_t protocol) {
  OsLockScope hold(&s_lock);
  CloseProtocolLocked(protocol);
}

// ---- Callbacks of the socket and lookup threads -----------------------------------------------

int GcSocketNotify(HExeSocket socket, uint32_t event, void* data, uintptr_t* userSlot) {
  OsLockScope hold(&s_lock);
  switch (event) {
    case SOCK_EVENT_CONNECT_FAILED: {
      auto* record = reinterpret_cast<GcConnRecord*>(static_cast<SockConnectRecord*>(data)->user);
      ConnectFailedLocked(record);
      return 0;
    }
    case SOCK_EVENT_CONNECTED: {
      auto* record = reinterpret_cast<GcConnRecord*>(static_cast<SockConnectRecord*>(data)->user);
      *userSlot = reinterpret_cast<uintptr_t>(record);
      record->pendingConnect = nullptr;
      record->socket = socket;
      if (!s_gcConnContext) return 0;
      GcConnectedEvent connected{socket, record, record->address, record->protocol, record->id, {}};
      RandPoolFill(sizeof connected.random, connected.random);
      record->refs.fetch_add(1);
      record->connectedPosted = true;
      if (!EvtPost(s_gcConnContext, 0, GC_EVENT_CONNECTED, &connected, sizeof connected)) {
        record->connectedPosted = false;
        record->refs.fetch_sub(1);  // the layer's reference remains
        return 0;
      }
      return 1;
    }
    case SOCK_EVENT_CLOSED: {
      auto* record = reinterpret_cast<GcConnRecord*>(*userSlot);
      if (!record) return 0;
      if (record == s_active) s_active = nullptr;
      if (s_gcConnContext) EvtPost(s_gcConnContext, record->id, GC_EVENT_SOCKET_CLOSED, nullptr, 0);
      ReleaseLocked(record);
      return 0;
    }
    case SOCK_EVENT_RECEIVED: {
      auto* record = reinterpret_cast<GcConnRecord*>(*userSlot);
      auto* received = static_cast<SockReceiveRecord*>(data);
      received->consumed = received->count;
      if (!record || !s_gcConnContext) return 0;
      if (!EvtPost(s_gcConnContext, record->id, GC_EVENT_DATA, received->data, received->count)) return 0;
      // A peer that sends faster than the context handles waits in the
      // kernel's buffers, not in the event queue.
      record->posted += received->count;
      if (record->posted < GC_CONN_POSTED_PAUSE) return 1;
      record->readPaused = true;
      return SOCK_RECEIVE_PAUSE;
    }
    default:
      return 0;
  }
}

// ---- Test seams ---------------------------------------------------------------------------

int32_t GcTestLiveOperations() { return s_live.load(); }

uint32_t GcTestRecordCount() {
  OsLockScope hold(&s_lock);
  return Table().Count();
}

uint32_t GcTestAddressCount() {
  OsLockScope hold(&s_lock);
  return s_addressCount;
}

SockAddr GcTestPreferredAddress() {
  OsLockScope hold(&s_lock);
  return s_preferred;
}

void GcConnTestReset() {
  OsLockScope hold(&s_lock);
  EDASSERTMSG(!s_gcConnContext && Table().Count() == 0 && s_lookupMask == 0,
              "GcTestReset: the layer is still running");
  s_idCounter = 0;
  s_cluster = GC_CLUSTER_KEEP;
  s_addressCount = 0;
  s_preferred = SockAddr{};
  s_active = nullptr;
  s_fixed = false;
  s_port = 0;
  s_cacheWritten = false;
  s_cache = SockAddr{};
}
