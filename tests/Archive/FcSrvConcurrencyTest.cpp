// The file-server connections against twelve loopback file servers in three
// groups, over the real socket layer and lookup thread, on the fake clock.
#include "Archive/FcSrvApi.h"
#include "Base/rtl/FileApi.h"
#include "FcSrvTestUtil.h"
#include "Platform/Exe/ExeIoApi.h"
#include "LoopbackFileRawClient.h"
#include "support/fakes/FakeClock.h"

#include <arpa/inet.h>
#include <memory>

using namespace fcsrv;

namespace {

using rawfile::kBuild;
using rawfile::kDepTable;
using rawfile::kLarge;
using rawfile::kSmall;

class FcSrvConcurrency : public ::testing::Test {
 protected:
  void SetUp() override { oldResolver = ExeAddrSetResolver(ServerResolver); }
  void TearDown() override {
    if (started) FcSrvStop();
    EXPECT_EQ(FcSrvTestNodeCount(), 0u);
    for (auto& s : servers) {
      if (s) s->Stop();
    }
    // The lookups, timer and sockets started the platform's threads, and
    // they read the fake clock: they end before it does.
    ExeIoTestReset();
    ExeAddrSetResolver(oldResolver);
    FcSrvTestSetPorts(0, 0);
    if (dataArchive) HandleClose(dataArchive);
  }

  // Server n listens on 127.0.0.(n + 1), all on one port; `options(n)` for each.
  void StartServers(const std::function<LoopbackFileOptions(uint32_t)>& options) {
    StartNumberedServers(servers, rawfile::Folder(), options, &archive, &dataArchive);
  }
  void StartClient() {
    FcSrvStart(rec.Client(), 0, nullptr);
    started = true;
  }
  // The server number now current, 0 when none becomes current in time.
  uint32_t WaitCurrent(uint32_t not1 = 0) {
    for (int i = 0; i < 200; ++i) {
      if (WaitFor([&] { return FcSrvTestCurrentAddr() != 0 && NumberOf(FcSrvTestCurrentAddr()) != not1; }, 50)) {
        return NumberOf(FcSrvTestCurrentAddr());
      }
      clock.Advance(300);
    }
    return 0;
  }
  bool WaitCall(const std::string& prefix) {
    return WaitFor([&] {
      for (const std::string& c : rec.Calls()) {
        if (c.rfind(prefix, 0) == 0) return true;
      }
      return false;
    });
  }
  // The file client asks for `version` and takes nothing else.
  void Request(uint32_t version) {
    const uint32_t pair[1][2] = {{version, 0}};
    rec.only = version;
    FcSrvSetBusy(true);
    FcSrvSendBatch(pair, 1);
  }

  FakeClock clock;
  MemArchive archive;
  HArchive dataArchive = nullptr;
  Recorder rec;
  std::unique_ptr<LoopbackFileServer> servers[FC_SRV_NUMBERS + 1];
  ExeAddrResolverFn oldResolver = nullptr;
  bool started = false;
};

TEST_F(FcSrvConcurrency, QuickestBecomesCurrentAndFailsOver) {
  StartServers([](uint32_t) { return LoopbackFileOptions{}; });
  StartClient();
  const uint32_t first = WaitCurrent();
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(WaitCall("server " + std::to_string(kBuild) + " " + std::to_string(kDepTable) + " 0"));
  // A file comes through whole.
  Request(kLarge);
  ASSERT_TRUE(WaitCall("file " + std::to_string(kLarge)));
  // The server goes away: the client fails over to another.
  servers[first]->Stop();
  ASSERT_TRUE(WaitCall("server 0 0 0"));
  const uint32_t second = WaitCurrent(first);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  rec.Take();
  Request(kSmall);
  EXPECT_TRUE(WaitCall("file " + std::to_string(kSmall)));
}

TEST_F(FcSrvConcurrency, HeldHelloKeepsItsServerWaiting) {
  StartServers([](uint32_t) {
    LoopbackFileOptions o;
    o.fault = LoopbackFileFault::kHoldHello;
    return o;
  });
  StartClient();
  ASSERT_TRUE(WaitFor([] { return FcSrvTestNodeCount() == FC_SRV_NUMBERS; }));
  ASSERT_TRUE(WaitFor([&] {
    size_t n = 0;
    for (uint32_t s = 1; s <= FC_SRV_NUMBERS; ++s) n += servers[s]->Connections();
    return n >= 3;
  }));
  clock.Advance(1000);
  EXPECT_EQ(FcSrvTestCurrentAddr(), 0u);
  EXPECT_EQ(FcSrvState(), FC_SRV_CONNECTING);
  uint32_t connected = 0;
  for (uint32_t s = 1; s <= FC_SRV_NUMBERS && !connected; ++s) {
    if (servers[s]->Connections()) connected = s;
  }
  servers[connected]->Release();
  EXPECT_EQ(WaitCurrent(), connected);
}

// Each fault hits one file on every server: the server that sends it is
// dropped, and the next server serves another file.
TEST_F(FcSrvConcurrency, EachFaultDropsItsServerAndTheClientGoesOn) {
  using F = LoopbackFileFault;
  struct Case {
    F fault;
    uint32_t value;
  };
  const Case cases[] = {
      {F::kBadSequence, 0},       {F::kShortFrame, 0},      {F::kLengthOutOfRange, 32773},
      {F::kSizeOutOfRange, 0},    {F::kCountOutOfRange, 0x3F00001}, {F::kUnknownType, 11},
      {F::kType4, 0},             {F::kDataPastCount, 0},   {F::kUnasked, 0},
      {F::kTwice, 0},             {F::kDisconnect, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fault));
    StartServers([&](uint32_t) {
      LoopbackFileOptions o;
      o.fault = c.fault;
      o.faultValue = c.value;
      o.faultVersion = kLarge;
      return o;
    });
    StartClient();
    const uint32_t first = WaitCurrent();
    ASSERT_NE(first, 0u);
    Request(kLarge);
    ASSERT_TRUE(WaitCall("server 0 0 0"));
    for (const std::string& call : rec.Calls()) {
      // A twice-sent or unasked file may arrive whole before the drop; a cut one never.
      if (c.fault != F::kTwice && c.fault != F::kUnasked) EXPECT_EQ(call.rfind("file ", 0), std::string::npos) << call;
    }
    rec.Take();
    const uint32_t second = WaitCurrent(first);
    ASSERT_NE(second, 0u);
    Request(kSmall);
    EXPECT_TRUE(WaitCall("file " + std::to_string(kSmall)));
    FcSrvStop();
    started = false;
    EXPECT_EQ(FcSrvTestNodeCount(), 0u);
    for (auto& s : servers) {
      if (s) s->Stop();
      s.reset();
    }
    if (dataArchive) HandleClose(dataArchive);
    dataArchive = nullptr;
    rec.Take();
  }
}

TEST_F(FcSrvConcurrency, StopWithLookupsAndConnectsInFlightFreesEverything) {
  StartServers([](uint32_t) { return LoopbackFileOptions{}; });
  for (int round = 0; round < 5; ++round) {
    StartClient();
    if (round & 1) WaitFor([] { return FcSrvTestNodeCount() > 0; });
    FcSrvStop();
    started = false;
    EXPECT_EQ(FcSrvTestNodeCount(), 0u);
  }
}

}  // namespace
