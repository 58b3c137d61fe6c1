// The loopback file server under several clients at once: clients on their
// own threads fetch from two servers while the test's thread releases the
// held one and reads both transcripts.
#include "LoopbackFileRawClient.h"

#include <atomic>
#include <thread>

namespace {

using namespace rawfile;

TEST(LoopbackFileServerConcurrency, ClientsFetchWhileTheTestReleasesAndReads) {
  HeldAndOpen servers;
  LoopbackFileServer& a = servers.held;
  LoopbackFileServer& b = servers.open;
  std::string error;
  ASSERT_TRUE(servers.Start(&error)) << error;
  constexpr int kClients = 4;
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const bool first = i % 2 == 0;
      RawClient c;
      if (!c.Connect(first ? "127.0.0.2" : "127.0.0.3", first ? a.Port() : b.Port())) return;
      c.Hello();
      Frame hello;
      if (!c.Next(&hello, 10000) || hello.type != 2) return;
      c.Request({{kSmall, 0}, {kNew, kOld}, {kLarge, 0}});
      File small, diff, large;
      ReceiveFile(&c, &small);
      ReceiveFile(&c, &diff);
      ReceiveFile(&c, &large);
      const ContentFolder& folder = *Folder();
      if (Unpack(small) == folder.Find(kSmall)->bytes &&
          Unpack(diff, &folder.Find(kOld)->bytes) == folder.Find(kNew)->bytes &&
          Unpack(large) == folder.Find(kLarge)->bytes)
        ++good;
    });
  }
  // Both held clients have said hello before the release.
  ASSERT_TRUE(a.WaitUntil([](const auto& t) { return t.size() >= kClients / 2; }, 10000));
  for (int i = 0; i < 20; ++i) (void)b.Transcript();
  a.Release();
  for (auto& t : clients) t.join();
  EXPECT_EQ(good.load(), kClients);
  EXPECT_TRUE(a.Errors().empty());
  EXPECT_TRUE(b.Errors().empty());
  EXPECT_EQ(a.Connections() + b.Connections(), size_t(kClients));
}

}  // namespace
