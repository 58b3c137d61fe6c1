// The file-server connections over sockets in memory, on the fake clock.
#include "Archive/FcSrvApi.h"
#include "FcSrvTestUtil.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/FakeSockets.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

using namespace fcsrv;

namespace {

constexpr uint32_t kPort = 16112;
constexpr uint32_t kAltPort = 16080;

class FcSrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive.Add(1, 0, PortProfile(kPort));
    uint32_t error = 0;
    dataArchive = FileOpenArchive(u"/fc/Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(dataArchive, nullptr) << error;
    FileSetDefaultArchive(dataArchive);
    FcSrvTestSetPorts(kPort, kAltPort);
    oldResolver = ExeAddrSetResolver(ServerResolver);
  }
  void TearDown() override {
    Stop();
    // The lookups, timer and sockets started the platform's threads, and
    // they read the fake clock: they end before it does.
    ExeIoTestReset();
    ExeAddrSetResolver(oldResolver);
    FcSrvTestSetPorts(0, 0);
    if (dataArchive) HandleClose(dataArchive);
  }

  // Starts and waits for the twelve lookups: one connect per group follows.
  void Start(uint32_t nodes = FC_SRV_NUMBERS) {
    FcSrvStart(rec.Client(), 0, nullptr);
    started = true;
    ASSERT_TRUE(WaitFor([&] { return FcSrvTestNodeCount() == nodes; }));
    ASSERT_TRUE(sockets.WaitCount(3, 10000));
  }
  // Stops while delivering the closes it asks for, as the socket thread would.
  void Stop() {
    if (!started) return;
    std::atomic<bool> done{false};
    std::thread pump([&] {
      while (!done) {
        if (!sockets.Pump()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    FcSrvStop();
    done = true;
    pump.join();
    started = false;
    EXPECT_EQ(FcSrvTestNodeCount(), 0u);
  }
  // The connect made in `group` (the first one when several).
  size_t InGroup(uint32_t group, size_t from = 0) {
    for (size_t i = from; i < sockets.Count(); ++i) {
      if (FcSrvGroupOf(NumberOf(sockets.At(i).dest.addr)) == group) return i;
    }
    ADD_FAILURE() << "no connect in group " << group;
    return 0;
  }
  // Connects socket i and answers its hello `latency` ms later.
  void Answer(size_t i, uint32_t latency, const Bytes& hello = HelloAnswer()) {
    sockets.Connect(i);
    clock.Advance(latency);
    sockets.Receive(i, hello);
    sockets.TakeSent(i);
  }
  // The latest connect not yet settled.
  size_t Fresh() {
    for (size_t i = sockets.Count(); i-- > 0;) {
      const FakeSockets::Socket& s = sockets.At(i);
      if (!s.connected && !s.failed && !s.shut) return i;
    }
    ADD_FAILURE() << "no connect under way";
    return 0;
  }
  // The latest connect answers at 100 ms and becomes current.
  size_t MakeCurrent() {
    size_t i = Fresh();
    Answer(i, 100);
    EXPECT_EQ(FcSrvTestCurrentAddr(), sockets.At(i).dest.addr);
    rec.Take();
    return i;
  }
  bool Dropped(size_t i) { return sockets.At(i).shut; }

  FakeClock clock;
  MemArchive archive;
  FakeSockets sockets;
  Recorder rec;
  ExeAddrResolverFn oldResolver = nullptr;
  HArchive dataArchive = nullptr;
  bool started = false;
};

TEST_F(FcSrvTest, HelloAndNamesAndPortSetting) {
  archive.Add(1, 0, PortProfile(kAltPort));
  Start();
  ASSERT_EQ(sockets.Count(), 3u);
  // One connect per group, on the port of archive file 1, with the 21-byte hello.
  const Bytes hello = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::set<uint32_t> groups;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sockets.At(i).init, hello);
    EXPECT_EQ(SockAddrGetPort(&sockets.At(i).dest), kAltPort);
    groups.insert(FcSrvGroupOf(NumberOf(sockets.At(i).dest.addr)));
  }
  EXPECT_EQ(groups.size(), 3u);
  EXPECT_EQ(FcGetClientPort(), kAltPort);
  EXPECT_EQ(ExeDriverGetServices()->fcGetClientPort(), kAltPort);
  EXPECT_EQ(FcSrvState(), FC_SRV_CONNECTING);
}

TEST_F(FcSrvTest, PortSettingBeforeStart) {
  struct Case {
    bool present;
    uint32_t stored, expected;
  };
  // Missing, or not a port: the default (the test seam's stand-in for 6112).
  for (const Case& c : {Case{true, kAltPort, kAltPort}, Case{false, 0, kPort}, Case{true, 0, kPort},
                        Case{true, 70000, kPort}}) {
    SCOPED_TRACE(std::to_string(c.stored));
    if (c.present) {
      archive.Add(1, 0, PortProfile(c.stored));
    } else {
      archive.Remove(1, 0);
    }
    EXPECT_EQ(FcGetClientPort(), c.expected);
  }
}

TEST_F(FcSrvTest, GroupsOfTheTwelveNumbers) {
  const uint32_t want[FC_SRV_NUMBERS] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
  for (uint32_t n = 1; n <= FC_SRV_NUMBERS; ++n) EXPECT_EQ(FcSrvGroupOf(n), want[n - 1]) << n;
}

// A recorded stream: frames of every kind the current server sends, a file in
// small frames and one in a reassembled frame of the largest size.
Bytes RecordedStream() {
  Bytes s;
  Append(&s, Frame(0xF1, 1, Words({5})));
  Append(&s, Frame(0xF1, 9, {}));
  Bytes small = Pattern(3000, 1);
  Append(&s, FileStart(5001, 9000, uint32_t(small.size()), 77));
  Append(&s, FileData(Bytes(small.begin(), small.begin() + 1456)));  // a frame of 1,460 bytes
  Append(&s, FileData(Bytes(small.begin() + 1456, small.begin() + 2913)));  // 1,461: reassembled
  Append(&s, FileData(Bytes(small.begin() + 2913, small.end())));
  Append(&s, Frame(0xF1, 15, Words({5001})));
  Bytes big = Pattern(FC_FRAME_MAX - 4, 2);
  Append(&s, FileStart(5002, 70000, uint32_t(big.size()), 78));
  Append(&s, FileData(big));  // 32,772 bytes
  return s;
}

TEST_F(FcSrvTest, SplitDeliveryMakesTheSameCallsAsWhole) {
  Start();
  size_t i = MakeCurrent();
  const Bytes stream = RecordedStream();
  ASSERT_EQ(sockets.Receive(i, stream), 1);
  const std::vector<std::string> whole = rec.Take();
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[1], "cancel 5001");
  for (size_t split = 1; split < stream.size(); split += (split < 64 || stream.size() - split < 64) ? 1 : 97) {
    ASSERT_EQ(sockets.Receive(i, stream.data(), split), 1) << split;
    ASSERT_EQ(sockets.Receive(i, stream.data() + split, stream.size() - split), 1) << split;
    ASSERT_EQ(rec.Take(), whole) << "split at " << split;
  }
  // Byte by byte through the head and a reassembled frame.
  for (uint8_t b : stream) ASSERT_EQ(sockets.Receive(i, &b, 1), 1);
  EXPECT_EQ(rec.Take(), whole);
}

TEST_F(FcSrvTest, FrameHeadsThatDropTheServer) {
  struct Case {
    const char* name;
    Bytes frame;
  };
  const Case cases[] = {
      {"length 3", {0xF1, 1, 3, 0, 0, 0, 0, 0}},
      {"length 32,773", {0xF1, 6, 0x05, 0x80}},
      {"sequence two ahead", Frame(0xF3, 1, Words({0}))},
      {"sequence behind", Frame(0xF0, 1, Words({0}))},
      {"type 4", Frame(0xF1, 4, {})},
      {"unknown type 11", Frame(0xF1, 11, Words({0}))},
      {"short type 1", Frame(0xF1, 1, {})},
      {"short type 2", Frame(0xF1, 2, Words({0, 0, kDep, kBase, 0, 0}))},
      {"short type 5", Frame(0xF1, 5, Words({0, 1, 1}))},
      {"empty type 6", Frame(0xF1, 6, {})},
      {"short type 15", Frame(0xF1, 15, {})},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t i = MakeCurrent();
    EXPECT_EQ(sockets.Receive(i, c.frame), 0);
    EXPECT_EQ(FcSrvTestCurrentAddr(), 0u);
    EXPECT_EQ(rec.Take(), std::vector<std::string>{"server 0 0 0"});
    sockets.Pump();
    // A new connect in the group, 10 s later.
    clock.Advance(10000);
    ASSERT_GT(sockets.Count(), i + 1);
  }
}

TEST_F(FcSrvTest, ServerNotCurrentTakesOnlyTypes1And2) {
  Start();
  for (uint8_t type : {5, 6, 9, 15}) {
    SCOPED_TRACE(int(type));
    size_t i = Fresh();
    sockets.Connect(i);
    EXPECT_EQ(sockets.Receive(i, Frame(0xF1, 1, Words({0}))), 1);
    EXPECT_EQ(sockets.Receive(i, Frame(0xF1, type, Words({0, 1, 1, 1, 1}))), 0);
    sockets.Pump();
    clock.Advance(10000);
    rec.Take();
  }
  EXPECT_EQ(FcSrvTestCurrentAddr(), 0u);
}

TEST_F(FcSrvTest, HelloAnswersWithIdsThatCannotWork) {
  struct Case {
    uint32_t dep, base, at28;
  };
  const Case cases[] = {{0, kBase, 0},          {kDep, 0, 0},          {4096, kBase, 0},
                        {kDep, 4101, 0},        {0x80000000u + kDep, kBase, 0}, {kDep, 0x80000000u | kBase, 0},
                        {kDep, kBase, 4101},    {kDep, kBase, 0x80001000u}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dep) + " " + std::to_string(c.base) + " " + std::to_string(c.at28));
    size_t i = Fresh();
    sockets.Connect(i);
    EXPECT_EQ(sockets.Receive(i, HelloAnswer(c.dep, c.base, c.at28)), 0);
    EXPECT_EQ(FcSrvTestCurrentAddr(), 0u);
    sockets.Pump();
    clock.Advance(10000);
  }
  EXPECT_TRUE(rec.Take().empty());
  // The id at 28 overrides the one at 12.
  size_t i = Fresh();
  Answer(i, 10, HelloAnswer(kDep, 5, 4102));
  EXPECT_EQ(rec.Take(), std::vector<std::string>{"server 4102 9001 77"});
}

TEST_F(FcSrvTest, TransferErrorsDropTheServerAndTheFile) {
  struct Case {
    const char* name;
    Bytes frames;
    bool refuse = false;
  };
  Bytes twice = FileStart(6001, 100, 100);
  Append(&twice, FileData(Pattern(50, 1)));
  Append(&twice, FileStart(6002, 100, 100));
  Bytes past = FileStart(6001, 100, 100);
  Append(&past, FileData(Pattern(101, 1)));
  Bytes refused = FileStart(6001, 100, 10);
  Append(&refused, FileData(Pattern(10, 1)));
  const Case cases[] = {
      {"a second file start", twice},
      {"size 0", FileStart(6001, 0, 10)},
      {"count 0", FileStart(6001, 10, 0)},
      {"size 0x3F00001", FileStart(6001, 0x3F00001, 10)},
      {"count 0x3F00001", FileStart(6001, 10, 0x3F00001)},
      {"data without a file", FileData(Pattern(10, 1))},
      {"data past the count", past},
      {"a file the client refuses", refused, true},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t i = MakeCurrent();
    rec.accept = !c.refuse;
    EXPECT_EQ(sockets.Receive(i, c.frames), 0);
    EXPECT_EQ(FcSrvTestCurrentAddr(), 0u);
    FcSrvStats stats;
    FcSrvGetStats(&stats);
    EXPECT_EQ(stats.fileReceived, 0u);
    EXPECT_EQ(stats.fileCount, 0u);
    std::vector<std::string> calls = rec.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "server 0 0 0");
    rec.accept = true;
    sockets.Pump();
    clock.Advance(10000);
  }
  // The largest sizes are taken, and a count above the size is left to the file client.
  size_t i = MakeCurrent();
  EXPECT_EQ(sockets.Receive(i, FileStart(6001, 0x3F00000, 0x3F00000)), 1);
  FcSrvStats stats;
  FcSrvGetStats(&stats);
  EXPECT_EQ(stats.fileCount, 0x3F00000u);
}

// Round trips: a batch advances the client sequence, the echo completes it.
struct WindowCase {
  uint32_t selector;
  std::vector<uint32_t> trips;     // ms each round trip takes
  std::vector<uint32_t> announced;  // the windows announced, in order
};

TEST_F(FcSrvTest, WindowsAdaptToRoundTrips) {
  const WindowCase cases[] = {
      {0, {100, 100, 100, 100}, {32768}},
      {0, {100, 100, 100, 100, 100, 100, 100, 100}, {32768}},  // capped
      {0, {20000, 20000, 20000, 20000}, {8192}},
      {0, {20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000}, {8192, 4096}},
      {0, {100, 100, 100, 15000, 100, 100, 100, 100}, {32768}},  // a middle trip resets
      {0, {100, 100, 20000, 100, 100, 100}, {}},                 // a slow trip after fast ones resets
      {1, {100, 100, 100, 100}, {1024}},
      {1, {100, 100, 100, 100, 100, 100, 100, 100}, {1024, 2048}},
      {1, {100, 100, 100, 1000, 100, 100, 100, 100}, {1024}},
      {1, {1000, 1000, 1000, 1000}, {}},  // 512 stays 512
      {1, {100, 100, 100, 100, 1000, 100}, {1024}},  // a fifth fast after a slow only resets
  };
  Start();
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.trips) + " selector " + std::to_string(c.selector));
    size_t i = MakeCurrent();
    FcSrvSetSelector(c.selector);
    std::vector<Sent> setup = Parse(sockets.TakeSent(i));
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].type, 16);
    EXPECT_EQ(Get32(setup[0].body.data() + 4), c.selector ? 512u : 16384u);
    uint8_t seq = 0xF1;
    std::vector<uint32_t> announced;
    for (uint32_t ms : c.trips) {
      const uint32_t pair[1][2] = {{7001, 0}};
      FcSrvSendBatch(pair, 1);
      clock.Advance(ms);
      ++seq;
      ASSERT_EQ(sockets.Receive(i, Frame(seq, 9, {})), 1);
      for (const Sent& f : Parse(sockets.TakeSent(i))) {
        if (f.type == 16) announced.push_back(Get32(f.body.data() + 4));
        if (f.type == 3) EXPECT_EQ(f.seq, seq);
      }
    }
    EXPECT_EQ(announced, c.announced);
    FcSrvDropCurrent();
    FcSrvSetSelector(0);
    sockets.Pump();
    clock.Advance(10000);
  }
}

TEST_F(FcSrvTest, SequenceAdvancesOnlyAfterTheEcho) {
  Start();
  size_t i = MakeCurrent();
  const uint32_t pair[1][2] = {{7001, 7000}};
  FcSrvSendBatch(pair, 1);
  FcSrvSendBatch(pair, 1);  // not echoed yet: the same sequence
  std::vector<Sent> sent = Parse(sockets.TakeSent(i));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].seq, 0xF2);
  EXPECT_EQ(sent[1].seq, 0xF2);
  EXPECT_EQ(sent[0].body, Words({7001, 7000}));
  sockets.Receive(i, Frame(0xF2, 1, Words({0})));
  FcSrvSendBatch(pair, 1);
  EXPECT_EQ(Parse(sockets.TakeSent(i)).at(0).seq, 0xF3);
}

TEST_F(FcSrvTest, Acknowledgements) {
  Start();
  size_t i = MakeCurrent();
  FcSrvSetBusy(true);
  // A file of 20,000 bytes: the window of 16,384 fills within it.
  Bytes file = Pattern(20000, 3);
  Bytes s = FileStart(8001, 20000, 20000);
  for (size_t at = 0; at < file.size(); at += 1000) Append(&s, FileData(Bytes(file.begin() + at, file.begin() + at + 1000)));
  ASSERT_EQ(sockets.Receive(i, s), 1);
  std::vector<Sent> sent = Parse(sockets.TakeSent(i));
  ASSERT_EQ(Types(sent), std::vector<uint8_t>{7});
  EXPECT_EQ(sent[0].seq, 0xF2);  // advanced first
  EXPECT_EQ(sent[0].body, Words({17000}));
  // Busy: the file's end sends nothing; the next batch carries the 3,000 bytes.
  const uint32_t pair[1][2] = {{8002, 0}};
  sockets.Receive(i, Frame(0xF2, 9, {}));
  FcSrvSendBatch(pair, 1);
  sent = Parse(sockets.TakeSent(i));
  ASSERT_EQ(Types(sent), (std::vector<uint8_t>{7, 3}));
  EXPECT_EQ(sent[0].body, Words({3000}));
  EXPECT_EQ(sent[0].seq, 0xF3);
  EXPECT_EQ(sent[1].seq, 0xF3);
  // Not busy: the end of a file is acknowledged at once, the sequence kept.
  FcSrvSetBusy(false);
  Bytes small = FileStart(8002, 10, 10, 1, 0xF3);
  Append(&small, FileData(Pattern(10, 4), 0xF3));
  sockets.Receive(i, small);
  sent = Parse(sockets.TakeSent(i));
  ASSERT_EQ(Types(sent), std::vector<uint8_t>{7});
  EXPECT_EQ(sent[0].seq, 0xF3);
  EXPECT_EQ(sent[0].body, Words({10}));
  FcSrvStats stats;
  FcSrvGetStats(&stats);
  EXPECT_EQ(stats.totalBytes, 20010u);
  // A cancel goes to the current server.
  FcSrvSendCancel();
  EXPECT_EQ(Types(Parse(sockets.TakeSent(i))), std::vector<uint8_t>{15});
}

TEST_F(FcSrvTest, AQuickAnswerIsChosenAtOnceAndTheRestClose) {
  Start();
  size_t g0 = InGroup(0), g1 = InGroup(1), g2 = InGroup(2);
  sockets.Connect(g0);
  sockets.Connect(g1);
  clock.Advance(150);
  sockets.Receive(g1, HelloAnswer());
  EXPECT_EQ(FcSrvTestCurrentAddr(), sockets.At(g1).dest.addr);
  EXPECT_EQ(rec.Take(), std::vector<std::string>{"server 400123 9001 77"});
  // Choosing closes every other connection, a connect under way included.
  EXPECT_TRUE(Dropped(g0));
  EXPECT_TRUE(Dropped(g2));
  EXPECT_FALSE(Dropped(g1));
  EXPECT_EQ(FcSrvState(), FC_SRV_CURRENT);
  // The window is announced to it.
  EXPECT_EQ(Types(Parse(sockets.TakeSent(g1))), std::vector<uint8_t>{16});
  sockets.Pump();
  EXPECT_EQ(sockets.Count(), 3u);
}

// An answer of 200 ms or more waits until every group has settled: two of
// its nodes answered or waiting 3 to 10 s. Here the second connects of the
// other groups start at 5 s, so they settle at 8 s.
TEST_F(FcSrvTest, SlowAnswersWaitForTheGroupsToSettle) {
  struct Case {
    uint32_t latency0, latency1;
    int chosenGroup;
  };
  for (const Case& c : {Case{250, 0, 0}, Case{250, 250, 0}, Case{300, 250, 1}}) {
    SCOPED_TRACE(std::to_string(c.latency0) + " " + std::to_string(c.latency1));
    const size_t first = sockets.Count();
    Start();
    const uint32_t t0 = clock.Ms();
    size_t g[2] = {InGroup(0, first), InGroup(1, first)};
    const uint32_t latency[2] = {c.latency0, c.latency1};
    for (int k : {0, 1}) {
      if (latency[k]) sockets.Connect(g[k]);
    }
    for (uint32_t ms = 0; ms <= 300; ms += 50) {
      clock.AdvanceUnseen(ms ? 50 : 0);
      for (int k : {0, 1}) {
        if (latency[k] == ms) sockets.Receive(g[k], HelloAnswer(kDep, kBase + k));
      }
    }
    while (!FcSrvTestCurrentAddr() && ExeTimeDiff(clock.Ms(), t0) < 20000) {
      clock.Advance(300);
    }
    EXPECT_GT(ExeTimeDiff(clock.Ms(), t0), 8000) << "chosen early";
    EXPECT_LE(ExeTimeDiff(clock.Ms(), t0), 8700) << "chosen late";
    EXPECT_EQ(FcSrvTestCurrentAddr(), sockets.At(g[c.chosenGroup]).dest.addr);
    Stop();
    rec.Take();
  }
}

// Servers 1 and 2 alone in groups 0 and 1; 3 and 7 in group 2.
uint32_t FourServers(const char* name, uint32_t* addrs, uint32_t max) {
  for (const char* known : {"File1.", "File2.", "File3.", "File7."}) {
    if (std::strncmp(name, known, 6) == 0) return ServerResolver(name, addrs, max);
  }
  return 0;
}

// A server that answers after the current one was chosen, with its connect
// started later, replaces it only when it is at least 50 ms quicker.
TEST_F(FcSrvTest, SwitchNeedsFiftyMsBetter) {
  ExeAddrSetResolver(FourServers);
  struct Case {
    uint32_t challenger;
    bool switches;
  };
  // The current one answers after 8,200 ms, once group 2's second connect
  // (started at 5,100 ms) has waited 3 s and every group is settled.
  for (const Case& c : {Case{8150, true}, Case{8151, false}}) {
    SCOPED_TRACE(c.challenger);
    const size_t first = sockets.Count();
    Start(4);
    const uint32_t t0 = clock.Ms();
    const size_t a = size_t(sockets.Find(AddrOf(1)));
    sockets.Connect(a);
    while (sockets.Count() < first + 4) clock.Advance(300);
    ASSERT_EQ(ExeTimeDiff(clock.Ms(), t0), 5100);
    const size_t b = first + 3;  // group 2's second connect
    sockets.Connect(b);
    clock.Advance(3000);
    clock.AdvanceUnseen(100);
    sockets.Receive(a, HelloAnswer());
    ASSERT_EQ(FcSrvTestCurrentAddr(), AddrOf(1));
    EXPECT_EQ(rec.Take(), std::vector<std::string>{"server 400123 9001 77"});
    // Answers that were on the way when the choice closed their connections:
    // server 2's as slow (group 1 is settled from now on), then the challenger's.
    const size_t g1 = size_t(sockets.Find(AddrOf(2)));
    sockets.Connect(g1);
    sockets.At(g1).shut = false;
    sockets.Receive(g1, HelloAnswer(kDep, kBase + 2));
    ASSERT_EQ(FcSrvTestCurrentAddr(), AddrOf(1));
    while (ExeTimeDiff(clock.Ms(), t0) + 300 < int32_t(5100 + c.challenger)) clock.Advance(300);
    clock.AdvanceUnseen(5100 + c.challenger - ExeTimeDiff(clock.Ms(), t0));
    sockets.At(b).shut = false;
    sockets.Receive(b, HelloAnswer(kDep, kBase + 1));
    if (c.switches) {
      EXPECT_EQ(FcSrvTestCurrentAddr(), sockets.At(b).dest.addr);
      EXPECT_EQ(rec.Take(), (std::vector<std::string>{"server 0 0 0", "server 400124 9001 77"}));
      EXPECT_TRUE(Dropped(a));
    } else {
      EXPECT_EQ(FcSrvTestCurrentAddr(), AddrOf(1));
      EXPECT_TRUE(rec.Take().empty());
    }
    Stop();
    rec.Take();
  }
}

TEST_F(FcSrvTest, ConnectRules) {
  Start();
  ASSERT_EQ(sockets.Count(), 3u);
  auto groupOf = [&](size_t i) { return FcSrvGroupOf(NumberOf(sockets.At(i).dest.addr)); };
  // Within 5 s of a group's last change nothing more starts there.
  clock.Advance(4800);
  EXPECT_EQ(sockets.Count(), 3u);
  // Then groups 0 and 1 start a second connect; the limit of 5 stops group 2.
  clock.Advance(300);
  ASSERT_EQ(sockets.Count(), 5u);
  EXPECT_EQ(groupOf(3), 0u);
  EXPECT_EQ(groupOf(4), 1u);
  std::set<uint32_t> addrs;
  for (size_t i = 0; i < 5; ++i) addrs.insert(sockets.At(i).dest.addr);
  EXPECT_EQ(addrs.size(), 5u);  // the next attempt in a group takes another node
  clock.Advance(3000);
  EXPECT_EQ(sockets.Count(), 5u);
  // A failure frees a place: group 1 has 2 open and is skipped, group 0 has
  // just changed, group 2 goes.
  const size_t failed = InGroup(0);
  const uint32_t failedAddr = sockets.At(failed).dest.addr;
  sockets.Fail(failed, SOCK_ERR_CONN_REFUSED);
  clock.Advance(300);
  ASSERT_EQ(sockets.Count(), 6u);
  EXPECT_EQ(groupOf(5), 2u);
  // A connection closing in group 2 frees another; group 0 takes it 5 s after
  // its failure, with a node other than the failed one.
  sockets.Fail(InGroup(2), SOCK_ERR_TIMED_OUT);
  clock.Advance(4500);
  EXPECT_EQ(sockets.Count(), 6u);
  clock.Advance(600);
  ASSERT_EQ(sockets.Count(), 7u);
  EXPECT_EQ(groupOf(6), 0u);
  EXPECT_NE(sockets.At(6).dest.addr, failedAddr);
}

// Numbers 4, 5 and 6 are unknown: server 1 is group 0's only node.
uint32_t OneNodeInGroup0(const char* name, uint32_t* addrs, uint32_t max) {
  for (const char* unknown : {"File4.", "File5.", "File6."}) {
    if (std::strncmp(name, unknown, 6) == 0) return 0;
  }
  return ServerResolver(name, addrs, max);
}

TEST_F(FcSrvTest, PortSwitchesAfterAFailureAndTheChoiceIsSaved) {
  ExeAddrSetResolver(OneNodeInGroup0);
  Start(9);
  const uint32_t addr = AddrOf(1);
  int i = sockets.Find(addr);
  ASSERT_GE(i, 0);
  EXPECT_EQ(SockAddrGetPort(&sockets.At(i).dest), kPort);
  // A failed connect, then a close before the hello answer, each switch the port.
  sockets.Fail(i, SOCK_ERR_CONN_REFUSED);
  // Then: connected and closed before the answer on 80's stand-in; failed on 6112's.
  const uint32_t ports[] = {kAltPort, kPort, kAltPort};
  for (size_t k = 0; k < 3; ++k) {
    clock.Advance(9900);
    EXPECT_EQ(sockets.Find(addr), i) << "not before 10 s";
    clock.Advance(300);
    i = sockets.Find(addr);
    ASSERT_EQ(SockAddrGetPort(&sockets.At(i).dest), ports[k]);
    if (k == 0) {
      sockets.Connect(i);
      sockets.Close(i);
    } else if (k == 1) {
      sockets.Fail(i, SOCK_ERR_CONN_REFUSED);
    }
  }
  // Chosen on the other port: the setting follows, saved 17 ticks later.
  Answer(i, 10);
  ASSERT_EQ(FcSrvTestCurrentAddr(), addr);
  EXPECT_EQ(FcGetClientPort(), kAltPort);
  const std::string before = "ClientPort=" + std::to_string(kPort), after = "ClientPort=" + std::to_string(kAltPort);
  for (int t = 0; t < 16; ++t) clock.Advance(300);
  EXPECT_NE(Utf16Text(archive.Get(1, 0)).find(before), std::string::npos);
  clock.Advance(300);
  EXPECT_NE(Utf16Text(archive.Get(1, 0)).find(after), std::string::npos);
}

TEST_F(FcSrvTest, IdleRules) {
  struct Case {
    bool busy;
    uint32_t dropAfter;
  };
  Start();
  for (const Case& c : {Case{true, 30000}, Case{false, 360000}}) {
    SCOPED_TRACE(c.busy ? "busy" : "idle");
    size_t i = MakeCurrent();
    FcSrvSetBusy(c.busy);
    std::vector<uint8_t> types;
    uint32_t elapsed = 0;
    while (FcSrvTestCurrentAddr() && elapsed < 400000) {
      clock.Advance(300);
      elapsed += 300;
      for (const Sent& f : Parse(sockets.TakeSent(i))) types.push_back(f.type);
    }
    EXPECT_GE(elapsed, c.dropAfter);
    EXPECT_LT(elapsed, c.dropAfter + 600);
    // One keep-alive after 300 s of silence.
    EXPECT_EQ(types, c.busy ? std::vector<uint8_t>{} : std::vector<uint8_t>{8});
    EXPECT_TRUE(Dropped(i));
    EXPECT_EQ(rec.Take(), std::vector<std::string>{"server 0 0 0"});
    sockets.Pump();
    clock.Advance(10000);
  }
}

TEST_F(FcSrvTest, FailsOverWhenTheCurrentCloses) {
  Start();
  size_t i = MakeCurrent();
  sockets.Close(i);
  EXPECT_EQ(FcSrvTestCurrentAddr(), 0u);
  EXPECT_EQ(rec.Take(), std::vector<std::string>{"server 0 0 0"});
  EXPECT_EQ(FcSrvState(), FC_SRV_CONNECTING);
  sockets.Pump();
  clock.Advance(10000);
  ASSERT_GT(sockets.Count(), 3u);
  size_t next = Fresh();
  Answer(next, 20);
  EXPECT_EQ(FcSrvTestCurrentAddr(), sockets.At(next).dest.addr);
}

TEST_F(FcSrvTest, NothingFoundAndLookupsRepeatEvery30s) {
  std::atomic<int> asked{0};
  static std::atomic<int>* s_asked;
  s_asked = &asked;
  ExeAddrSetResolver([](const char*, uint32_t*, uint32_t) -> uint32_t {
    ++*s_asked;
    return 0;
  });
  FcSrvStart(rec.Client(), 0, nullptr);
  started = true;
  ASSERT_TRUE(WaitFor([&] { return asked == 12 && FcSrvState() == FC_SRV_NONE_FOUND; }));
  clock.Advance(29000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(asked, 12);
  clock.Advance(1200);
  ASSERT_TRUE(WaitFor([&] { return asked == 24; }));
}

TEST_F(FcSrvTest, StopGivesUpOnAHungSocket) {
  Start();
  FcSrvTestSetStopLimit(50);
  sockets.Connect(0);
  FcSrvStop();  // nothing delivers the close
  FcSrvTestSetStopLimit(0);
  started = false;
  EXPECT_EQ(FcSrvTestNodeCount(), 3u);  // their sockets are not settled yet
  // The late notices still find their nodes, and a later start and stop go as usual.
  EXPECT_TRUE(sockets.Pump());
  Start();
}

}  // namespace
