// The loopback listener: its thread accepts and runs the sessions while
// clients on other threads key connections and exchange messages.
#include "MsgTcpClient.h"
#include "support/loopback/LoopbackProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// One copy per thread, so a client's wait ends on its own result and not on another's. This relies
// on OnKeyed running on the thread that pumps the connection.
thread_local bool t_keyed = false;
int OnKeyed(void *, uint32_t code) {
  t_keyed = code == 0;
  return 1;
}

TEST(LoopbackListenerConcurrency, ClientsOnSeveralThreadsKeyAndGetTheirEcho) {
  LoopbackProbeRegisterClient();
  LoopbackListener listener;
  std::string error;
  ASSERT_TRUE(LoopbackProbeStart(&listener, "127.0.0.1", 0, &error)) << error;
  std::atomic<int> good{0};
  {
    RigTcpSlot slot;
    std::vector<std::thread> clients;
    for (int t = 0; t < 3; ++t) {
      clients.emplace_back([&] {
        RigTcp tcp;
        // A client that fails to connect leaves without counting, which shows up below as fewer
        // than 3.
        if (!tcp.Connect("127.0.0.1", listener.Port()))
          return;
        uint32_t size = 0;
        const void *key = MsgServerKey(&size);
        MsgConn *conn = MsgConnCreate(tcp.Handle(), LOOPBACK_PROBE_CHANNEL,
                                      OnKeyed, size, key, 0, nullptr);
        t_keyed = false;
        if (conn && tcp.Pump(conn, nullptr, [] { return t_keyed; }))
          ++good;
        MsgConnClose(conn, 0, 0);
      });
    }
    // Joining inside the block keeps the slot alive until the last client is done, and destroying
    // a thread that is still joinable would end the program.
    for (auto &c : clients)
      c.join();
  }
  EXPECT_EQ(good.load(), 3);
  EXPECT_EQ(listener.Accepted(), 3u);
  listener.Stop();
}

TEST(LoopbackListenerConcurrency, RefusesABusyAddressAndStopsWithOpenSessions) {
  LoopbackListener a, b;
  std::string error;
  ASSERT_TRUE(LoopbackProbeStart(&a, "127.0.0.1", 0, &error)) << error;
  // Port 0 let the first listener take a free port, and the second now asks for that same one.
  EXPECT_FALSE(LoopbackProbeStart(&b, "127.0.0.1", a.Port(), &error));
  EXPECT_NE(error.find("bind"), std::string::npos) << error;
  RigTcp tcp;
  ASSERT_TRUE(tcp.Connect("127.0.0.1", a.Port()));
  a.Stop(); // with the session still open
}

} // namespace
