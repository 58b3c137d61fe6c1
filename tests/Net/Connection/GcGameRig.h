#pragma once
// The game connection entered against the loopback servers: an
// authentication server that answers travel requests, two game servers on
// one port at two loopback addresses, the connection layer in a harnessed
// context with the agent world's and the renderer's hooks recorded. The game
// protocol blocks' tests script the game servers with their rows.
#include "GcRig.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Msg/MsgApi.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackGameServer.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace gcgame {

inline const uint8_t kIdentity[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint32_t kKey1 = 0xC0FFEE01;
constexpr uint32_t kKey2 = 0xC0FFEE02;

inline std::string N(uint32_t v) { return std::to_string(v); }
inline std::string Hex(const void* bytes, size_t n) {
  std::string s = "hex:";
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(bytes)[i]);
    s += two;
  }
  return s;
}
inline uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// What the agent world and the renderer are asked.
inline std::vector<MsgConn*> g_world;
inline std::atomic<uint32_t> g_frameTime{0};
inline const GcGameHooks kHooks = {[]() -> uint32_t { return g_frameTime.load(); }, [](MsgConn* c) { g_world.push_back(c); }};

// The client that a protocol block's factory made for the interactive
// context, while it lives: {Create, Destroy} is the block's factory, which
// Install puts in place (given the block's factory type and setter).
template <class Client, class Recorder, class Factory = void, auto SetFactory = nullptr>
struct MadeClient {
  static inline Recorder* fake = nullptr;
  static Client* Create() { return fake = new Recorder; }
  static void Destroy(Client* c) {
    if (c == fake) fake = nullptr;
    delete static_cast<Recorder*>(c);
  }
  static size_t Calls() { return fake ? fake->calls.list.size() : 0; }
  static void Install(bool on) {
    static const Factory factory = {Create, Destroy};
    SetFactory(on ? &factory : nullptr);
  }
};

class GcGameRigTest : public GcServedRigTest {
 protected:
  void SetUp() override {
    GcServedRigTest::SetUp();
    g_world.clear();
    g_frameTime = 0;
    LoopbackForgetGameKeys();
    GcGameSetHooks(&kHooks);
  }
  void TearDown() override {
    Stop();
    auth.Stop();
    game1.Stop();
    game2.Stop();
    GcServedRigTest::TearDown();
  }

  // The first game server picks the port; the client and every other server use it.
  // Another process may hold that port on one of the other addresses: then
  // all three start again on another.
  void StartServers(const LoopbackScript& authMore) {
    std::string error;
    LoopbackScript s;
    s.Expect(1).Expect(2).Send(1, {{1, "7"}, {2, "3"}}).Expect(35);
    s.Append(authMore);
    auth.SetScript(s);
    bool started = false;
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
      ASSERT_TRUE(game1.Start("127.0.0.3", 0, &error)) << error;
      port = game1.Port();
      if (!auth.Start("127.0.0.1", port, &error)) {
        game1.Stop();
        continue;
      }
      if (!game2.Start("127.0.0.4", port, &error)) {
        auth.Stop();
        game1.Stop();
        continue;
      }
      started = true;
    }
    ASSERT_TRUE(started) << error;
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    Start(port);
    ASSERT_TRUE(StepUntil([] { return GcAuthCurrentId() != 0; }));
  }
  // Travel answer 9 for command `cmd`: words 40 and `map`, the server's address and key.
  static LoopbackScript TravelAnswer(uint32_t cmd, const char* address, uint32_t key, uint32_t map) {
    const SockAddr a = gcrig::Addr(address, 1);  // the client puts its own port in
    LoopbackScript s;
    s.Expect(41, {{1, N(cmd)}, {2, "11"}});
    s.Send(9, {{1, N(cmd)}, {2, "40"}, {3, N(map)}, {4, Hex(&a, sizeof a)}, {5, N(key)}});
    return s;
  }
  GcTravelRecord Travel() {
    const size_t before = Count(GC_EVENT_TRAVEL);
    InContext([] { GcTravelRequestTo(11, 0, 0, -3, u"Yara", kIdentity, nullptr, 0); });
    EXPECT_TRUE(StepUntilPostedReal(GC_EVENT_TRAVEL, before + 1));
    const GcTravelRecord rec = Last<GcTravelRecord>(GC_EVENT_TRAVEL);
    EXPECT_EQ(rec.result, 0u);
    return rec;
  }
  GcConnectRecord Connect(const GcTravelRecord& t, uint32_t value1, uint32_t value2) {
    const size_t before = Count(GC_EVENT_GAME_CONNECT);
    InContext([&] { GcGameConnect(t.wordA, t.wordB, t.address, t.key, value1, value2); });
    EXPECT_TRUE(StepUntilPostedReal(GC_EVENT_GAME_CONNECT, before + 1));
    return Last<GcConnectRecord>(GC_EVENT_GAME_CONNECT);
  }
  template <class R>
  R Last(uint32_t code) {
    R r{};
    for (const PostedEvent& e : harness.Posted()) {
      if (e.code == code && e.bytes.size() == sizeof r) memcpy(&r, e.bytes.data(), sizeof r);
    }
    return r;
  }
  // Index of the n-th (1-based) posted event with `code`, or SIZE_MAX.
  size_t IndexOf(uint32_t code, size_t n = 1) const {
    const auto& posted = harness.Posted();
    for (size_t i = 0; i < posted.size(); ++i) {
      if (posted[i].code == code && --n == 0) return i;
    }
    return SIZE_MAX;
  }

  uint16_t port = 0;
  LoopbackAuthServer auth{LoopbackAuthOptions{}};
  LoopbackGameServer game1, game2;
};

// The rig with the factories of these blocks' clients (MadeClient with a
// factory) installed while a test runs.
template <class... Made>
class GcGameBlocksTest : public GcGameRigTest {
 protected:
  void SetUp() override {
    (Made::Install(true), ...);
    GcGameRigTest::SetUp();
  }
  void TearDown() override {
    GcGameRigTest::TearDown();
    (Made::Install(false), ...);
  }
};

}  // namespace gcgame
