// The server connection handler: on the interactive context, turns the
// events the socket thread posted into calls of the protocol callbacks. One
// server record per connected socket lets data and close events find their
// protocol by the connection record's id. A close arrives in two steps, lost
// and then closed, with the request queue run in between; the queue runs
// after every event.
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Net/Connection/GcInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeIoApi.h"

#include <cstring>
#include <new>

namespace {

// Created by GcSrvOnConnected and destroyed by Free, in both cases right after the closed callback
// has run.
struct GcSrvRecord {
  uint32_t key;  // the connection record's id
  HashLink hashLink;
  HExeSocket socket;     // null during playback
  GcConnRecord* conn;    // one reference; null during playback
  // Starts null. Its address goes to each callback, so what the protocol stores at connect comes
  // back with later events.
  void* user;            // the protocol's own object
  GcProtocolCallback callback;
};

Hash<GcSrvRecord>& Servers() {
  static Hash<GcSrvRecord> servers(HASH_LINK_OFFSET(GcSrvRecord, hashLink));
  return servers;
}

GcProtocolCallback s_authOverride = nullptr;
GcProtocolCallback s_gameOverride = nullptr;

GcSrvRecord* Find(uint32_t key) {
  return Servers().Find(HashDword(key), [key](const GcSrvRecord& r) { return r.key == key; });
}

bool KnownProtocol(uint32_t protocol) {
  return protocol == GC_PROTOCOL_GAME || protocol == GC_PROTOCOL_AUTH;
}

// The hash link lies inside the record, so the record leaves the table before its memory goes. It
// was built by placement new in MEMALLOC memory, hence the explicit destructor and MemFree instead
// of delete.
void Free(GcSrvRecord* record) {
  if (record->conn) GcConnRelease(record->conn);
  Servers().Remove(record);
  record->~GcSrvRecord();
  MemFree(record);
}

// Leaves the record in the table, because the lost and closed events still have to find it. Does
// nothing in playback, where the socket is null.
void ShutDown(const GcSrvRecord* record) {
  if (record->socket) ExeSocketShutdown(record->socket, 1);
}

void OnConnectFailed(const uint8_t* bytes, uint32_t size) {
  uint32_t protocol;
  if (size != sizeof protocol) return (void)LogMsg(1, "GcSrvOnEvent: connect failure of %u bytes", size);
  memcpy(&protocol, bytes, sizeof protocol);
  if (!KnownProtocol(protocol)) return (void)LogMsg(1, "GcSrvOnEvent: connect failure of protocol %u", protocol);
  // No connection means no server record, so the callback gets a throwaway slot in place of a
  // record's user pointer.
  void* none = nullptr;
  GcSrvProtocolCallback(protocol)(GC_SRV_CONNECT_FAILED, nullptr, 0, nullptr, &none);
}

void GcSrvOnConnected(const uint8_t* bytes, uint32_t size) {
  GcConnectedEvent event;
  if (size != sizeof event) return (void)LogMsg(1, "GcSrvOnEvent: connected event of %u bytes", size);
  memcpy(&event, bytes, sizeof event);
  if (!KnownProtocol(event.protocol)) {
    return (void)LogMsg(1, "GcSrvOnEvent: connected event of protocol %u", event.protocol);
  }
  if (EvtIsPlayback()) {
    // A recording's socket and record are long gone.
    event.socket = nullptr;
    event.record = nullptr;
  } else if (!GcConnClaimConnected(event.record, event.recordId)) {
    return (void)LogMsg(1, "GcSrvOnEvent: connected event of record %u, which is gone", event.recordId);
  }
  // A second record under the same id would make Find ambiguous. The first one stays, and the
  // reference just claimed is given back because no record will hold it.
  if (Find(event.recordId)) {
    if (event.record) GcConnRelease(event.record);
    return (void)LogMsg(1, "GcSrvOnEvent: record %u connected twice", event.recordId);
  }
  void* memory = MEMALLOC(sizeof(GcSrvRecord), MEM_FLAG_ZERO);
  auto* record = new (memory) GcSrvRecord{};
  record->key = event.recordId;
  record->socket = event.socket;
  record->conn = event.record;
  record->callback = GcSrvProtocolCallback(event.protocol);
  // Added before the callback runs, so that a connection the protocol refuses still has a record
  // for its lost and closed events.
  Servers().Add(record, HashDword(record->key));
  if (!record->callback(GC_SRV_CONNECTED, record->socket, sizeof event, &event, &record->user)) {
    ShutDown(record);
  }
}

GcSrvRecord* FindOrLog(uint32_t number, uint32_t key) {
  GcSrvRecord* record = Find(key);
  if (!record) LogMsg(1, "GcSrvOnEvent: event %u for record %u, which has no server record", number, key);
  return record;
}

}  // namespace

// GcSrvOnConnected stores the answer in the record, so a changed override reaches later
// connections and connect failures, not sockets already connected.
GcProtocolCallback GcSrvProtocolCallback(uint32_t protocol) {
  if (protocol == GC_PROTOCOL_GAME) return s_gameOverride ? s_gameOverride : GcGameOnSocket;
  if (protocol == GC_PROTOCOL_AUTH) return s_authOverride ? s_authOverride : GcAuthOnSocket;
  EdAssertFail("GcSrvProtocolCallback: unknown protocol", __FILE__, __LINE__);
  return nullptr;
}

void GcSrvRegister() { EvtRegister(EVT_POSTED, GcSrvOnEvent, 1); }
void GcSrvUnregister() { EvtUnregister(EVT_POSTED, GcSrvOnEvent); }

void GcSrvOnEvent(const EvtDispatchInfo* info, const void* data) {
  // A played-back record is outside input: its body and size are checked.
  EvtPostBody body;
  if (info->size < sizeof body) return;
  memcpy(&body, data, sizeof body);
  // A body that claims 100 bytes when 40 follow it is cut to 40, which keeps the handlers inside
  // the event.
  if (body.bytes > info->size - sizeof body) body.bytes = info->size - sizeof body;
  const uint8_t* bytes = static_cast<const uint8_t*>(data) + sizeof body;
  const uint32_t key = body.source;
  switch (body.code) {
    case GC_EVENT_CONNECT_FAILED:
      OnConnectFailed(bytes, body.bytes);
      break;
    case GC_EVENT_CONNECTED:
      GcSrvOnConnected(bytes, body.bytes);
      break;
    case GC_EVENT_DATA:
      if (GcSrvRecord* r = FindOrLog(body.code, key)) {
        if (!r->callback(GC_SRV_DATA, r->socket, body.bytes, bytes, &r->user)) ShutDown(r);
      }
      GcConnDataTaken(key, body.bytes);
      break;
    case GC_EVENT_SOCKET_CLOSED:
      if (GcSrvRecord* r = FindOrLog(body.code, key)) {
        r->callback(GC_SRV_LOST, r->socket, 0, nullptr, &r->user);
        if (!EvtPost(EvtGetContext(), key, GC_EVENT_CLOSED, nullptr, 0)) {
          LogMsg(1, "GcSrvOnEvent: the close of record %u could not be posted", key);
        }
      }
      break;
    case GC_EVENT_CLOSED:
      if (GcSrvRecord* r = FindOrLog(body.code, key)) {
        r->callback(GC_SRV_CLOSED, r->socket, 0, nullptr, &r->user);
        Free(r);
      }
      break;
    // Nothing to do here: the event exists to reach the queue run below the switch.
    case GC_EVENT_RUN_QUEUE:
      break;
    default:
      // Leaving here keeps the stop mark unset and the queue untouched for codes this handler does
      // not own.
      return;  // another module's
  }
  *info->stop = 1;
  GcRunCommands();
}

void GcSrvShutdownSockets() {
  for (GcSrvRecord* r = Servers().First(); r; r = Servers().Next(r)) ShutDown(r);
}

// Starts again from the first record each time, since Free has just removed the one in hand and
// its link with it. No lost call is made here, only closed.
void GcSrvCloseAll() {
  while (GcSrvRecord* r = Servers().First()) {
    r->callback(GC_SRV_CLOSED, r->socket, 0, nullptr, &r->user);
    Free(r);
  }
}

// Returns the override that was set, null for none, so a test can put it back; passing null
// restores the built-in callback.
GcProtocolCallback GcTestSetProtocolCallback(uint32_t protocol, GcProtocolCallback callback) {
  EDASSERT(KnownProtocol(protocol));
  GcProtocolCallback& slot = protocol == GC_PROTOCOL_AUTH ? s_authOverride : s_gameOverride;
  GcProtocolCallback previous = slot;
  slot = callback;
  return previous;
}

uint32_t GcTestServerRecordCount() { return Servers().Count(); }

void GcSrvTestReset() { s_authOverride = s_gameOverride = nullptr; }
