#pragma once
// The handshake server: keys every connection through the server handshake
// and answers each probe message (one DWORD) with the same value. Its channel
// is one of the loopback servers' own, so a client of the handshake alone
// needs no protocol of the game.
#include "support/loopback/LoopbackListener.h"
#include "support/loopback/LoopbackMsgServer.h"

constexpr uint32_t LOOPBACK_PROBE_CHANNEL = 0x7F;
constexpr uint32_t LOOPBACK_PROBE_ID = 1;

// The server side of the probe channel; once per process, later calls do nothing.
void LoopbackProbeRegisterServer();
// The client side (tests and benchmarks), once per process: each echo's
// value is kept for LoopbackProbeLastEcho.
void LoopbackProbeRegisterClient();
uint32_t LoopbackProbeLastEcho();
void LoopbackProbeClearEcho();

// One accepted connection of the handshake server.
class LoopbackProbeSession : public LoopbackSession {
 public:
  LoopbackProbeSession();
  bool OnData(const uint8_t* bytes, size_t length) override;

 private:
  static int OnProbe(void* record, void* user);
  LoopbackMsgServer server_;
};

// Starts the handshake server on the listener.
bool LoopbackProbeStart(LoopbackListener* listener, const std::string& address, uint16_t port, std::string* error);
