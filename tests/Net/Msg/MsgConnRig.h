#pragma once
// Shared by the connection tests: a channel made of the test protocol's rows
// whose handlers keep every record they get, both sides keyed from one key,
// and a socket-send slot that keeps what each fake socket was given.
#include "MsgTestProto.h"
#include "Net/Msg/MsgInternal.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/MsgStreamBuilder.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

constexpr uint32_t kRigChannel = 0x7D;

struct RigCapture {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> records;
  int result = 1;  // what the handlers return
  std::vector<std::vector<uint8_t>> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(records);
  }
};
inline RigCapture g_rigClient, g_rigServer;
// Called on the server side after each record (the loopback tests answer from it).
inline void (*g_rigServerHook)(const uint8_t* record, void* user) = nullptr;

inline const MsgRowDesc* RigRow(uint32_t id, bool incoming) {
  for (uint32_t i = 0; i < g_MsgTestRowCount; ++i)
    if (g_MsgTestRows[i].id == id && (g_MsgTestRows[i].incoming != 0) == incoming) return &g_MsgTestRows[i];
  return nullptr;
}

inline int RigKeep(RigCapture& cap, bool incoming, void* record) {
  const auto* rec = static_cast<const uint8_t*>(record);
  uint32_t id;
  memcpy(&id, rec, 4);
  const MsgRowDesc* row = RigRow(id, incoming);
  std::vector<uint8_t> copy = MsgReceivedCopy(row->format, row->words, rec);
  std::lock_guard<std::mutex> lock(cap.mutex);
  cap.records.push_back(std::move(copy));
  return cap.result;
}
// Called on the client side after each record (a handler that closes its connection).
inline void (*g_rigClientHook)(const uint8_t* record, void* user) = nullptr;
inline int RigClientHandler(void* record, void* user) {
  const int r = RigKeep(g_rigClient, true, record);
  if (g_rigClientHook) g_rigClientHook(static_cast<const uint8_t*>(record), user);
  return r;
}
inline int RigServerHandler(void* record, void* user) {
  const int r = RigKeep(g_rigServer, false, record);
  if (g_rigServerHook) g_rigServerHook(static_cast<const uint8_t*>(record), user);
  return r;
}

// Both sides of the rig channel, registered once for the process.
inline void RigRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  static std::vector<MsgFormatEntry> clientOut, serverOut;
  static std::vector<MsgHandlerEntry> clientIn, serverIn;
  for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
    const MsgRowDesc& r = g_MsgTestRows[i];
    if (r.incoming) {
      clientIn.push_back({r.format, r.words, RigClientHandler});
      serverOut.push_back({r.format, r.words});
    } else {
      clientOut.push_back({r.format, r.words});
      serverIn.push_back({r.format, r.words, RigServerHandler});
    }
  }
  MsgChannelRegister(kRigChannel, MSG_SIDE_CLIENT, clientOut.data(), uint32_t(clientOut.size()), clientIn.data(),
                     uint32_t(clientIn.size()));
  MsgChannelRegister(kRigChannel, MSG_SIDE_SERVER, serverOut.data(), uint32_t(serverOut.size()), serverIn.data(),
                     uint32_t(serverIn.size()));
}

inline const uint8_t kRigKey[MSG_KEY_SIZE] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

inline void RigAppend(void* ctx, const void* data, uint32_t length) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

// A keyed connection whose flushed bytes go to `wire`.
inline MsgConn* RigKeyed(uint32_t state, std::vector<uint8_t>* wire) {
  RigRegister();
  MsgConn* c = MsgConnAlloc(nullptr, kRigChannel, state);
  MsgConnSetOutput(c, RigAppend, wire);
  MsgConnKeyBoth(c, kRigKey);
  return c;
}

// Swaps the platform's socket-send slot: each fake socket's bytes are kept.
struct RigSockets {
  static inline std::map<HExeSocket, std::vector<uint8_t>>* sent = nullptr;
  static inline std::mutex mutex;
  int (*saved)(HExeSocket, const void*, uint32_t);
  std::map<HExeSocket, std::vector<uint8_t>> bytes;
  RigSockets() {
    saved = ExeIoGetProcs()->socketSend;
    sent = &bytes;
    ExeIoGetProcs()->socketSend = [](HExeSocket s, const void* data, uint32_t length) {
      std::lock_guard<std::mutex> lock(mutex);
      RigAppend(&(*sent)[s], data, length);
      return int(length);
    };
  }
  ~RigSockets() {
    ExeIoGetProcs()->socketSend = saved;
    sent = nullptr;
  }
  std::vector<uint8_t> Take(HExeSocket s) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(bytes[s]);
  }
};
inline HExeSocket RigSocket(uintptr_t n) { return reinterpret_cast<HExeSocket>(n); }

