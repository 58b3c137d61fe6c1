// The client connection and the loopback server half over TCP through the
// listener, whose thread runs the server's sessions.
#include "MsgConnRig.h"
#include "MsgTcpClient.h"
#include "support/loopback/LoopbackListener.h"
#include "support/loopback/LoopbackMsgServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// What the server sends once the client's empty message (row 3) arrives.
std::vector<Bytes> g_serverSends;

// One server half per accepted connection. Its replies leave through Send, and the result of
// Receive goes back to the listener as the result of OnData.
class RigSession : public LoopbackSession {
 public:
  RigSession() : server_(kRigChannel, [this](const void* d, uint32_t n) { Send(d, n); }) {}
  bool OnData(const uint8_t* bytes, size_t length) override {
    // The server half passes itself as the user pointer. It travels through the message handler to
    // g_rigServerHook, which is how AnswerOnEmpty finds the connection to answer on.
    return server_.Receive(bytes, uint32_t(length), &server_);
  }

 private:
  LoopbackMsgServer server_;
};

// Every server record passes through here, and all ids but 3 are ignored. The answers gather in
// the send buffer, so without the flush the last of them would never reach the client.
void AnswerOnEmpty(const uint8_t* record, void* user) {
  uint32_t id;
  memcpy(&id, record, 4);
  if (id != 3) return;
  auto* server = static_cast<LoopbackMsgServer*>(user);
  for (const Bytes& r : g_serverSends) MsgConnSendPacked(server->Conn(), uint32_t(r.size()), r.data());
  MsgConnFlush(server->Conn());
}

std::atomic<int> g_keyed{0};
int OnKeyed(void*, uint32_t code) {
  if (code == 0) g_keyed = 1;
  return 1;
}

TEST(MsgConnLoopback, EveryFieldTypeBothWaysOverTcp) {
  RigRegister();
  std::mt19937 rng(21);
  auto next = [&rng] { return uint32_t(rng()); };
  std::vector<Bytes> wantAtClient, wantAtServer, clientSends;
  g_serverSends.clear();
  for (MsgPick pick : {MsgPick::kLow, MsgPick::kHigh, MsgPick::kRandom, MsgPick::kRandom}) {
    for (uint32_t i = 0; i < g_MsgTestRowCount; ++i) {
      const MsgRowDesc& r = g_MsgTestRows[i];
      // Just the outgoing row 3 is held back, because its arrival triggers the answers. An
      // incoming row with id 3 would still be sent.
      if (!r.incoming && r.id == 3) continue;  // the client's last message, sent below
      MsgBuiltRecord rec = MsgBuildRecord(r.format, r.words, pick, next);
      (r.incoming ? g_serverSends : clientSends).push_back(rec.sent);
      (r.incoming ? wantAtClient : wantAtServer).push_back(rec.received);
    }
  }
  const uint32_t empty = 3;
  wantAtServer.push_back(Bytes{3, 0, 0, 0});
  g_rigServerHook = AnswerOnEmpty;
  // The captures are shared by the whole test process, so records left by an earlier test are
  // thrown away before anything is compared.
  g_rigServer.Take();
  g_rigClient.Take();

  LoopbackListener listener;
  std::string error;
  ASSERT_TRUE(listener.Start("127.0.0.1", 0, [] { return std::unique_ptr<LoopbackSession>(new RigSession()); },
                             &error))
      << error;
  RigTcpSlot slot;
  RigTcp tcp;
  ASSERT_TRUE(tcp.Connect("127.0.0.1", listener.Port()));
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  g_keyed = 0;
  MsgConn* client = MsgConnCreate(tcp.Handle(), kRigChannel, OnKeyed, size, key, 0, nullptr);
  ASSERT_NE(client, nullptr);
  // Messages sent before the connection is keyed are dropped, so the test waits for code 0 first.
  ASSERT_TRUE(tcp.Pump(client, nullptr, [] { return g_keyed.load() == 1; }));
  for (const Bytes& r : clientSends) MsgConnSendPacked(client, uint32_t(r.size()), r.data());
  MsgConnSendPacked(client, 4, &empty);
  MsgConnFlush(client);
  size_t got = 0;
  std::vector<Bytes> atClient;
  ASSERT_TRUE(tcp.Pump(client, nullptr, [&] {
    for (Bytes& b : g_rigClient.Take()) atClient.push_back(std::move(b));
    got = atClient.size();
    return got >= wantAtClient.size();
  }));
  EXPECT_EQ(atClient, wantAtClient);
  // No further wait is needed: the server stores a record before it runs the hook, so once the
  // client has the answers the server's list already includes the final empty message.
  EXPECT_EQ(g_rigServer.Take(), wantAtServer);
  EXPECT_EQ(listener.Accepted(), 1u);
  MsgConnClose(client, 0, 0);
  // The listener's thread reads the hook, so it is stopped before the hook is cleared.
  listener.Stop();
  g_rigServerHook = nullptr;
}

}  // namespace
