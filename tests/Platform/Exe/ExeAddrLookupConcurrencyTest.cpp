// Host-name lookups through a fake resolver that maps test names to loopback
// addresses and can hold an answer back until the test releases it.
#include "Platform/Exe/ExeAddrApi.h"

#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsCodePageApi.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs host-name lookups with the resolver replaced and checks that every one ends in a single
// procedure call with the expected addresses. A test starts lookups, FakeResolve logs the name it
// is asked for and blocks while the hold is set, and Record logs the outcome in the shared World.
// The test sleeps on the same condition variable until the expected calls are in, for 20 seconds
// at most. Where order matters, it first waits until one resolver is held, so that it knows which
// lookup is being resolved and which are queued.
constexpr auto kLimit = std::chrono::seconds(20);

// Owns copies of the host text and the addresses, because the test reads them after the procedure
// has returned.
struct Call {
  uintptr_t user;
  std::u16string host;
  std::vector<SockAddr> addrs;
};

// Shared by the resolver and the procedures (both on "ExeLookup") and the test.
struct World {
  // Guards all the fields below; the one condition variable serves both the held resolver and the
  // waiting test.
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::string> asked;
  std::vector<Call> calls;
  bool hold = false;  // the resolver waits while set
  int waiting = 0;    // resolvers held

  // The predicate runs with the mutex held, so it reads the fields directly. It must not call
  // CallsOf or Of, which would lock the same mutex again. False means that the time ran out.
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, kLimit, done);
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    cond.notify_all();
  }
  size_t CallsOf(uintptr_t user) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const Call& c : calls) n += c.user == user;
    return n;
  }
  // A user without a call yields an empty Call, which looks like a failed lookup. Empty addresses
  // therefore prove a failure only together with a count of the calls.
  Call Of(uintptr_t user) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Call& c : calls)
      if (c.user == user) return c;
    return {};
  }
};
World* g_world;

// Gives the address in network order: Loopback(2) is 127.0.0.2.
uint32_t Loopback(uint32_t low) { return htonl(0x7F000000u | low); }

uint32_t FakeResolve(const char* name, uint32_t* addrs, uint32_t max) {
  std::unique_lock<std::mutex> lock(g_world->mutex);
  g_world->asked.push_back(name);
  ++g_world->waiting;
  // Wakes a test that waits for waiting to reach 1. The wait below gives up the mutex, so the test
  // can go on to queue, cancel and release.
  g_world->cond.notify_all();
  g_world->cond.wait(lock, [] { return !g_world->hold; });
  --g_world->waiting;
  std::string host = name;
  if (host == "auth.test" && max >= 2) {
    addrs[0] = Loopback(2);
    addrs[1] = Loopback(3);
    return 2;
  }
  if (host == "files.test") {
    addrs[0] = Loopback(9);
    return 1;
  }
  return 0;
}

void Record(uintptr_t user, const wchar* host, uint32_t count, const SockAddr* addrs) {
  std::lock_guard<std::mutex> lock(g_world->mutex);
  // A failed lookup has a count of 0, which makes an empty range, so no address is read.
  g_world->calls.push_back({user, host, std::vector<SockAddr>(addrs, addrs + count)});
  g_world->cond.notify_all();
}

// Does the same as Record but is a different procedure, so a cancel that names Record must leave
// its lookups alone.
void Other(uintptr_t user, const wchar* host, uint32_t count, const SockAddr* addrs) {
  Record(user, host, count, addrs);
}

class ExeLookupConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &world;
    ExeAddrSetResolver(FakeResolve);
  }
  void TearDown() override {
    // The release comes first, or a resolver still held after a failed assertion would use up the
    // shut-down's whole time. g_world is cleared last because the resolver and the procedures
    // reach it until the lookups have stopped.
    world.Release();
    ExeAddrShutdown(20000);
    ExeAddrSetResolver(nullptr);
    g_world = nullptr;
  }
  World world;
};

TEST_F(ExeLookupConcurrency, NamesPortsAndKeys) {
  // The longest name taken (128 characters, in any script) and one longer,
  // which must not be cut and resolved as another host.
  const std::u16string longest = std::u16string(124, u'a') + u".com";
  // Each of these characters takes three bytes in UTF-8, so the name is 128 characters but 376
  // bytes long: the limit counts characters.
  const std::u16string wide = std::u16string(124, u'\u4E2D') + u".com";
  const std::u16string tooLong = u"a" + longest;
  // The port text counts towards the limit too: 128 + 3 = 131 characters are refused, though the
  // host alone would fit.
  const std::u16string tooLongWithPort = longest + u":80";
  const std::string longestAsked(longest.begin(), longest.end());
  const std::string wideAsked = [] {
    std::string out;
    for (int i = 0; i < 124; ++i) out += "\xE4\xB8\xAD";
    return out + ".com";
  }();
  struct Case {
    const char16_t* host;
    uint32_t defaultPort;
    const char* asked;  // null: the resolver is not asked
    uint32_t count;
    // A port in the text wins over the default; a missing, empty or zero one gives the default, so
    // "auth.test:0" with 6112 yields 6112.
    uint16_t port;
  } cases[] = {
      {u"auth.test:7000", 6112, "auth.test", 2, 7000},
      {u"auth.test:0", 6112, "auth.test", 2, 6112},
      {u"files.test", 80, "files.test", 1, 80},
      {u"files.test:", 80, "files.test", 1, 80},
      {u"unknown.test", 6112, "unknown.test", 0, 0},
      {u"auth.test:70000", 6112, nullptr, 0, 0},  // no wrap to 4464
      {u"a:b:99", 6112, "a:b", 0, 0},             // the last ':' counts
      {longest.c_str(), 80, longestAsked.c_str(), 0, 0},
      {wide.c_str(), 80, wideAsked.c_str(), 0, 0},
      {tooLong.c_str(), 80, nullptr, 0, 0},
      {tooLongWithPort.c_str(), 80, nullptr, 0, 0},
  };
  // The expected bytes of the wide name are UTF-8, so that code page must be set while the lookups
  // run. The destructor restores the old one even when an assertion leaves the test early.
  struct Utf8CodePage {
    uint32_t saved = OsGetAnsiCodePage();
    Utf8CodePage() { OsSetAnsiCodePage(OS_CP_UTF8); }
    ~Utf8CodePage() { OsSetAnsiCodePage(saved); }
  } utf8;
  ExeAddrTestResetKeys();
  uint32_t lookupsBefore = ExeGetCounter(EXE_COUNTER_LOOKUPS_RUNNING);
  uintptr_t user = 100;
  // After the reset the keys run 3, 5, 7 and so on, and a refused text uses one up as well. None
  // is 0, which a cancel takes to mean every lookup.
  uint32_t expectedKey = 3;
  for (const Case& c : cases) {
    uint32_t key = 0;
    ExeAddrLookup(&key, Record, c.host, c.defaultPort, user++);
    EXPECT_EQ(key, expectedKey);
    expectedKey += 2;
  }
  // Refused texts are counted here too: they get their call, with no addresses.
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == CountOf(cases); }));
  user = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host, c.host + std::char_traits<char16_t>::length(c.host)));
    Call call = world.Of(user);
    EXPECT_EQ(world.CallsOf(user), 1u);
    ++user;
    EXPECT_EQ(call.host, c.host) << "the procedure gets the whole text";
    ASSERT_EQ(call.addrs.size(), c.count);
    for (const SockAddr& a : call.addrs) {
      EXPECT_EQ(a.family, SOCK_ADDR_FAMILY_INET);
      EXPECT_EQ(SockAddrGetPort(&a), c.port);
    }
    bool asked = false;
    for (const std::string& name : world.asked) asked |= c.asked && name == c.asked;
    EXPECT_EQ(asked, c.asked != nullptr);
  }
  Call auth = world.Of(100);
  EXPECT_EQ(auth.addrs[0].addr, Loopback(2));
  EXPECT_EQ(auth.addrs[1].addr, Loopback(3));
  // The reverse check: an overlong name that was cut and then resolved would show up here as an
  // unlisted one.
  for (const std::string& name : world.asked) {
    bool listed = false;
    for (const Case& c : cases) listed |= c.asked && name == c.asked;
    EXPECT_TRUE(listed) << "resolved a name nobody asked for: " << name;
  }
  ExeAddrShutdown(20000);  // the count drops after each call returned
  EXPECT_EQ(ExeGetCounter(EXE_COUNTER_LOOKUPS_RUNNING), lookupsBefore);
}

TEST_F(ExeLookupConcurrency, CancelGivesExactlyOneFailedCall) {
  world.Hold();
  uint32_t resolving = 0, queued = 0;
  ExeAddrLookup(&resolving, Record, u"auth.test", 1, 1);
  // Lookup 1 must be inside the resolver before the others are queued, so that the two cancels
  // meet one lookup being resolved and one still waiting.
  ASSERT_TRUE(world.WaitFor([&] { return world.waiting == 1; }));
  ExeAddrLookup(&queued, Record, u"files.test", 1, 2);
  ExeAddrLookup(nullptr, Other, u"files.test", 1, 3);
  ExeAddrLookup(nullptr, Record, u"files.test", 1, 4);
  // The answer for 1 is on its way: it must be dropped, not delivered too.
  ExeAddrCancel(Record, resolving);
  ExeAddrCancel(Record, queued);
  world.Release();
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == 4; }));
  EXPECT_EQ(world.CallsOf(1), 1u);
  EXPECT_EQ(world.CallsOf(2), 1u);
  EXPECT_TRUE(world.Of(1).addrs.empty());
  EXPECT_TRUE(world.Of(2).addrs.empty());
  EXPECT_EQ(world.Of(3).addrs.size(), 1u) << "another procedure's lookup is not cancelled";
  EXPECT_EQ(world.Of(4).addrs.size(), 1u) << "another key is not cancelled";

  // Key 0 cancels every lookup of the procedure; a second cancel adds no call.
  world.Hold();
  ExeAddrLookup(nullptr, Record, u"auth.test", 1, 5);
  ASSERT_TRUE(world.WaitFor([&] { return world.waiting == 1; }));
  ExeAddrLookup(nullptr, Record, u"auth.test", 1, 6);
  ExeAddrCancel(Record, 0);
  ExeAddrCancel(Record, 0);
  world.Release();
  // Six is the four calls of the first half plus one each for 5 and 6.
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == 6; }));
  EXPECT_EQ(world.CallsOf(5), 1u);
  EXPECT_EQ(world.CallsOf(6), 1u);
  EXPECT_TRUE(world.Of(5).addrs.empty() && world.Of(6).addrs.empty());
}

TEST_F(ExeLookupConcurrency, ShutdownFailsPendingLookupsAndALaterLookupRestarts) {
  world.Hold();
  ExeAddrLookup(nullptr, Record, u"auth.test", 1, 1);
  ASSERT_TRUE(world.WaitFor([&] { return world.waiting == 1; }));
  ExeAddrLookup(nullptr, Record, u"files.test", 1, 2);
  // The shut-down waits for the held resolver, so it needs its own thread. The hold is lifted only
  // once stopping is reported; earlier, lookup 1 could still succeed and lookup 2 be resolved.
  std::thread stopper([] { ExeAddrShutdown(20000); });
  while (!ExeAddrTestStopping()) std::this_thread::yield();
  world.Release();
  stopper.join();
  // No wait here: both calls must have been made by the time the shut-down returns.
  ASSERT_EQ(world.calls.size(), 2u);
  EXPECT_TRUE(world.Of(1).addrs.empty());
  EXPECT_TRUE(world.Of(2).addrs.empty());
  EXPECT_EQ(world.asked.size(), 1u) << "a queued lookup is not resolved during shut-down";

  ExeAddrLookup(nullptr, Record, u"files.test", 1, 3);
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == 3; }));
  EXPECT_EQ(world.Of(3).addrs.size(), 1u);
}

// A shut-down whose time runs out while the resolver hangs abandons the
// thread: its answer is dropped, the other pending lookup fails at once, and
// a lookup started afterwards is served by a new thread alone.
TEST_F(ExeLookupConcurrency, ShutdownThatTimesOutAbandonsTheHungThread) {
  world.Hold();
  ExeAddrLookup(nullptr, Record, u"auth.test", 1, 1);
  ASSERT_TRUE(world.WaitFor([&] { return world.waiting == 1; }));
  ExeAddrLookup(nullptr, Record, u"files.test", 1, 2);
  // The resolver is still held, so this short limit is bound to run out.
  ExeAddrShutdown(1);
  ASSERT_EQ(world.CallsOf(2), 1u) << "a pending lookup fails when the shut-down gives up";
  EXPECT_TRUE(world.Of(2).addrs.empty());
  EXPECT_EQ(world.CallsOf(1), 0u);

  world.Release();
  ExeAddrLookup(nullptr, Record, u"files.test", 1, 3);
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == 3; }));
  EXPECT_TRUE(world.Of(1).addrs.empty()) << "the abandoned thread's late answer is dropped";
  EXPECT_EQ(world.Of(3).addrs.size(), 1u);
  {
    std::lock_guard<std::mutex> lock(world.mutex);
    // Lookups 2 and 3 both name files.test, so its single entry belongs to 3.
    EXPECT_EQ(world.asked, (std::vector<std::string>{"auth.test", "files.test"}))
        << "the failed lookup is never resolved";
  }
  ExeAddrLookup(nullptr, Record, u"auth.test", 1, 4);
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == 4; }));
  EXPECT_EQ(world.Of(4).addrs.size(), 2u);
  // With four calls in all and one for lookup 4, a sum of 3 leaves no room for a second call to an
  // earlier lookup.
  EXPECT_EQ(world.CallsOf(1) + world.CallsOf(2) + world.CallsOf(3), 3u);
}

// A procedure may start the next lookup from inside its call.
void Chain(uintptr_t user, const wchar* host, uint32_t count, const SockAddr* addrs) {
  Record(user, host, count, addrs);
  // Record has let go of the mutex by now, so the next lookup can log its own call. Users 1, 2 and
  // 3 are served in turn, and 3 ends the chain.
  if (user < 3) ExeAddrLookup(nullptr, Chain, u"files.test", 1, user + 1);
}

TEST_F(ExeLookupConcurrency, ProcedureMayStartAnotherLookup) {
  ExeAddrLookup(nullptr, Chain, u"auth.test", 1, 1);
  ASSERT_TRUE(world.WaitFor([&] { return world.calls.size() == 3; }));
  EXPECT_EQ(world.Of(3).addrs.size(), 1u);
}

}  // namespace
