/*
 * Runs a channel with a single message that the server echoes and the client side remembers. A
 * session feeds its bytes to its LoopbackMsgServer, whose parser calls OnProbeRecord, and the
 * reply goes out through the session's Send. Registration has to come before a connection is made.
 */
#include "support/loopback/LoopbackProbe.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
constexpr uint32_t kProbe[] = {LOOPBACK_PROBE_ID, MsgFieldCode(MSG_FIELD_DWORD, 0, 0)};
int OnProbeRecord(void* record, void* user);
}  // namespace

void LoopbackProbeRegisterServer() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const MsgFormatEntry out[] = {{kProbe, 2}};
    static const MsgHandlerEntry in[] = {{kProbe, 2, OnProbeRecord}};
    MsgChannelRegister(LOOPBACK_PROBE_CHANNEL, MSG_SIDE_SERVER, out, 1, in, 1);
  });
}

namespace {
std::atomic<uint32_t> s_lastEcho{0};
int OnEchoRecord(void* record, void*) {
  uint32_t v;
  // The value follows the 4-byte id.
  memcpy(&v, static_cast<uint8_t*>(record) + 4, 4);
  s_lastEcho = v;
  return 1;
}
}  // namespace

void LoopbackProbeRegisterClient() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const MsgFormatEntry out[] = {{kProbe, 2}};
    static const MsgHandlerEntry in[] = {{kProbe, 2, OnEchoRecord}};
    MsgChannelRegister(LOOPBACK_PROBE_CHANNEL, MSG_SIDE_CLIENT, out, 1, in, 1);
  });
}

uint32_t LoopbackProbeLastEcho() { return s_lastEcho.load(); }
void LoopbackProbeClearEcho() { s_lastEcho = 0; }

namespace {
int OnProbeRecord(void* record, void* user) {
  // Echo the value back at once.
  auto* server = static_cast<LoopbackMsgServer*>(user);
  // 8 bytes are the whole record: the id and one DWORD.
  MsgConnSendPacked(server->Conn(), 8, record);
  MsgConnFlush(server->Conn());
  return 1;
}
}  // namespace

LoopbackProbeSession::LoopbackProbeSession()
    : server_(LOOPBACK_PROBE_CHANNEL, [this](const void* data, uint32_t length) { Send(data, length); }) {}

bool LoopbackProbeSession::OnData(const uint8_t* bytes, size_t length) {
  // The last argument comes back as user in OnProbeRecord, which casts it to LoopbackMsgServer, so
  // it must point to server_ and not to the session.
  return server_.Receive(bytes, uint32_t(length), &server_);
}

bool LoopbackProbeStart(LoopbackListener* listener, const std::string& address, uint16_t port, std::string* error) {
  // Without a registered server side, the sessions' connections would be null.
  LoopbackProbeRegisterServer();
  return listener->Start(
      address, port, [] { return std::unique_ptr<LoopbackSession>(new LoopbackProbeSession()); }, error);
}
