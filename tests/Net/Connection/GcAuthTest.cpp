// The authentication connection against the loopback authentication server:
// the greeting, the heartbeat, the message of the day, the login reply's
// connection part, losses, every incoming row over the wire, and the fault
// switches; the machine id; the server core's scripts on their own.
#include "Base/compress/CmpApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "GcAuthProtoFake.h"
#include "support/fixtures/GcRig.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/MsgRandomRecord.h"
#include "support/fakes/MemArchive.h"
#include "support/loopback/LoopbackAuthServer.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads UTF-16 units from a byte offset up to the first zero or `max` units, whichever comes
// first. The copy goes through memcpy because an offset in a byte vector need not be aligned.
// There is no bounds check: the record must reach as far as the text is read.
std::u16string RecText(const std::vector<uint8_t>& rec, size_t offset, size_t max) {
  std::u16string s;
  for (size_t i = 0; i < max; ++i) {
    char16_t c;
    memcpy(&c, rec.data() + offset + 2 * i, 2);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// The word is taken in the machine's own byte order. The caller must know that four bytes lie at
// `offset`.
uint32_t RecU32(const std::vector<uint8_t>& rec, size_t offset) {
  uint32_t v;
  memcpy(&v, rec.data() + offset, 4);
  return v;
}

// A login reply: message 17 with cmd 5, everything else zero.
std::vector<uint8_t> LoginReply() {
  std::vector<uint8_t> rec = LoopbackWords({17, 5});
  rec.resize(280, 0);
  return rec;
}

// What each no-delay call set.
std::vector<int> g_noDelay;
// Stands in for the socket procedure and drops the call after noting the delay, so the option
// itself is never applied to the socket in these tests.
void RecordNoDelay(HExeSocket, int delay) { g_noDelay.push_back(delay); }

// Joins three parts: a scripted loopback server, the client layer started against its port, and a
// recorder that receives the layer's answers. Tests pump the layer with StepUntil and then compare
// the server's log with the recorder's calls.
class GcAuthTest : public GcServedRigTest {
 protected:
  void SetUp() override {
    GcServedRigTest::SetUp();
    GcAuthClientSet(&fake);
    g_noDelay.clear();
    // The procedure table outlives the test, so the previous entry is kept here for TearDown to
    // put back.
    m_savedNoDelay = ExeIoGetProcs()->socketSetNoDelay;
    ExeIoGetProcs()->socketSetNoDelay = RecordNoDelay;
  }
  void TearDown() override {
    // The layer stops first, while the recorder and the no-delay hook are still installed.
    // Clearing them earlier could leave a running connection calling into a fixture that is being
    // torn down.
    Stop();
    server.Stop();
    ExeIoGetProcs()->socketSetNoDelay = m_savedNoDelay;
    GcAuthClientSet(nullptr);
    GcServedRigTest::TearDown();
  }

  // Starts the server (with `script`, or its default) and the layer against it.
  void Connect(const LoopbackScript* script = nullptr) {
    // A null `script` leaves the server with the script it already has, which lets a test call
    // SetScript itself beforehand.
    if (script) server.SetScript(*script);
    std::string error;
    // The server keeps its port between calls, so a test that loops over cases starts it once and
    // swaps the script. A failed assertion here leaves Connect but not the calling test, whose
    // next wait then fails.
    if (!server.Port()) ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    Start(server.Port());
  }
  // Returns false when the steps run out before a connection becomes current; id 0 stands for
  // none.
  bool WaitCurrent() {
    return StepUntil([] { return GcAuthCurrentId() != 0; });
  }
  // The default script as far as message 1, then `more`.
  LoopbackScript Greeted(const LoopbackScript& more) {
    LoopbackScript s;
    // Field 1 of message 1 comes back from GcAuthServerNonce and field 2 from GcAuthServerRegion,
    // so a test that sends its own message 1 can tell it from this one by its values.
    s.Expect(1).Expect(2).Send(1, {{1, "77"}, {2, "3"}});
    return s.Append(more);
  }
  // Ids in the order the server logged them, so a comparison checks sequence as well as content.
  std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    for (const LoopbackMessage& m : server.Log().Messages()) ids.push_back(m.id);
    return ids;
  }
  size_t Calls(const char* op) {
    size_t n = 0;
    // Each comparison adds 0 or 1 to the total.
    for (const MsgRecordedCall& c : fake.calls.list) n += c.op == op;
    return n;
  }

  LoopbackAuthServer server{LoopbackAuthOptions{}};
  GcAuthClientRecorder fake;
  decltype(ExeIoProcs::socketSetNoDelay) m_savedNoDelay = nullptr;
};

TEST_F(GcAuthTest, GreetingIsNamesThenBuildAndMachineIdThenHeartbeatAndMotdChecksum) {
  // Stored before the connection starts, since the checksum in message 35 is taken from this file.
  archive.Add(10, 0, Bytes("old news"));
  Connect();
  ASSERT_TRUE(WaitCurrent());
  // Message 35 is the last of the four, so waiting for it makes the exact comparison of ids below
  // complete.
  ASSERT_TRUE(StepUntil([&] { return server.Log().Count(35) == 1; }));
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 0, 35}));
  const std::vector<LoopbackMessage> got = server.Log().Messages();
  wchar user[32] = {}, computer[32] = {};
  OsGetUserName(32, user);
  OsGetComputerName(32, computer);
  // Word 0 of a record is the message id, so fields start at byte 4. The user name takes 32 units
  // of 2 bytes, which puts the computer name at 4 + 64 = 68.
  EXPECT_EQ(RecText(got[0].record, 4, 32), std::u16string(user));
  EXPECT_EQ(RecText(got[0].record, 68, 32), std::u16string(computer));
  EXPECT_EQ(RecU32(got[1].record, 4), 36876u);
  uint8_t machineId[16];
  GcGetMachineId(machineId);
  // The build word occupies bytes 4 to 7 and the 16 bytes of the machine id follow at 8.
  EXPECT_EQ(0, memcmp(got[1].record.data() + 8, machineId, 16));
  // Just the lowest bit of the heartbeat word is fixed here; the other bits are left open.
  EXPECT_EQ(RecU32(got[2].record, 4) & 1, 1u);
  EXPECT_EQ(RecU32(got[3].record, 4), Crc32(0, "old news", 8));
  EXPECT_EQ(server.BadGreetings(), 0u);
  // Keyed, the socket sends each flush at once: delay 0, TCP no-delay on.
  EXPECT_EQ(g_noDelay, std::vector<int>{0});
  // Message 1's region is posted with event 10.
  ASSERT_EQ(Count(GC_EVENT_REGION), 1u);
  // Starts at a value other than the expected 0, so the check below proves that the call wrote it.
  int32_t status = 5;
  EXPECT_EQ(GcAuthServerRegion(&status), 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(GcAuthServerNonce(), 0x5EED1234u);
  ExpectScriptRunsToItsEnd(server.Log());
}

// Message 22 follows message 2 only when a language is set.
TEST_F(GcAuthTest, TheLanguageGoesWithTheGreetingOnlyWhenSet) {
  // The flag is global to the process, so its old value is put back after the loop.
  const uint32_t savedReset = ParamGetFlag(PARAM_PREFRESETLOCAL);
  ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
  // Language 0 counts as not set: the first round must see no message 22 and the second must see
  // one carrying 3.
  for (uint32_t language : {0u, 3u}) {
    SCOPED_TRACE(language);
    PrTestReset();
    // The same server serves both rounds. Without this the first round's messages would still be
    // counted, and both the wait for one message 35 and the list of ids would be wrong.
    server.Log().Clear();
    {
      // The round before left its address: the layer would connect at its
      // start, before the language below is set.
      std::lock_guard<std::mutex> hold(gcrig::g_resolver.lock);
      gcrig::g_resolver.addrs.clear();
    }
    // No address yet: the layer starts without connecting.
    std::string error;
    if (!server.Port()) ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    Start(server.Port());
    // The language has to be in place before the connection opens, because it travels with the
    // greeting.
    InContext([&] {
      PrLoad();
      PrSetValue(PR_VALUE_LANGUAGE, language);
    });
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    // The layer began without an address, so the connection is opened by hand now that the
    // resolver has one.
    InContext([] { GcAuthOpen(GC_CLUSTER_KEEP, SockAddr{}); });
    ASSERT_TRUE(WaitCurrent());
    ASSERT_TRUE(StepUntil([&] { return server.Log().Count(35) == 1; }));
    const std::vector<uint32_t> want =
        language ? std::vector<uint32_t>{1, 2, 22, 0, 35} : std::vector<uint32_t>{1, 2, 0, 35};
    EXPECT_EQ(Ids(), want);
    for (const LoopbackMessage& m : server.Log().Messages()) {
      if (m.id == 22) EXPECT_EQ(RecU32(m.record, 4), language);
    }
    Stop();
    // Clears the connection layer's state so that the next round starts as a fresh process would.
    GcTestReset();
  }
  PrTestReset();
  ParamSetFlag(PARAM_PREFRESETLOCAL, savedReset);
}

TEST_F(GcAuthTest, ASecondConnectionIsRefusedWhileOneIsCurrent) {
  Connect();
  ASSERT_TRUE(WaitCurrent());
  const uint32_t current = GcAuthCurrentId();
  InContext([&] {
    GcConnectedEvent event{};
    // Any id other than the current one will do; the event plays a second socket that has just
    // connected.
    event.recordId = current + 100;
    event.protocol = GC_PROTOCOL_AUTH;
    void* slot = nullptr;
    // The handler is called directly, with no real socket behind the event. A result of 0 and an
    // untouched slot together mean the connection was not taken.
    EXPECT_EQ(GcAuthOnSocket(GC_SRV_CONNECTED, nullptr, sizeof event, &event, &slot), 0u);
    EXPECT_EQ(slot, nullptr);
  });
  EXPECT_EQ(GcAuthCurrentId(), current);
}

TEST_F(GcAuthTest, HeartbeatEvery120SecondsAndASecondGreetingKeepsOneTimer) {
  LoopbackScript more;
  // The second message 1 waits for the heartbeat and the checksum, so it arrives when the first
  // greeting has already set its timer going. The values 99 and 4 differ from those in Greeted,
  // which shows that the later greeting replaces them.
  more.Expect(0).Expect(35).Send(1, {{1, "99"}, {2, "4"}});
  LoopbackScript script = Greeted(more);
  Connect(&script);
  ASSERT_TRUE(WaitCurrent());
  ASSERT_TRUE(StepUntil([&] { return Count(GC_EVENT_REGION) == 2; }));
  EXPECT_EQ(GcAuthServerNonce(), 99u);
  int32_t status;
  EXPECT_EQ(GcAuthServerRegion(&status), 4);
  // The second greeting has been handled by now, yet the count is still 1: it sends no extra
  // heartbeat of its own.
  EXPECT_EQ(server.Log().Count(0), 1u);
  // Together these two steps advance 119,020 ms. The heartbeat is then awaited rather than checked
  // at once, because it still has to cross the socket to reach the server's log.
  harness.Step(119000);
  harness.Step(20);
  EXPECT_TRUE(StepUntil([&] { return server.Log().Count(0) == 2; }));
  harness.Step(120000);
  EXPECT_TRUE(StepUntil([&] { return server.Log().Count(0) == 3; }));
  // One timer: nothing more arrives within the period.
  for (int i = 0; i < 20; ++i) harness.Step(20);
  EXPECT_EQ(server.Log().Count(0), 3u);
  for (const LoopbackMessage& m : server.Log().Messages()) {
    if (m.id == 0) EXPECT_EQ(RecU32(m.record, 4) & 1, 1u);
  }
  EXPECT_EQ(server.Log().Count(35), 1u);
}

TEST_F(GcAuthTest, LoginReplySendsSystemInformationOnceAndALossIsAnnounced) {
  LoopbackScript more;
  // Two login replies on one connection show that message 15 answers the first alone. The 50 ms
  // delay leaves time to see the logged-in state before the close takes it away.
  more.SendRecord(LoginReply()).Expect(35).Expect(15).SendRecord(LoginReply()).Delay(50).Close();
  LoopbackScript script = Greeted(more);
  // Capture starts before the connection so that the line logged at the loss cannot be missed.
  LogCapture* capture = LogCaptureBegin(0);
  Connect(&script);
  ASSERT_TRUE(StepUntil([&] { return Calls("AuthLoginReply") == 2 && GcAuthLoggedIn(); }));
  // After a login, the loss is told to the program through this event; the id is already 0 when it
  // is seen.
  ASSERT_TRUE(StepUntil([&] { return Count(GC_EVENT_ACCOUNT_STATE) == 1; }));
  EXPECT_EQ(GcAuthCurrentId(), 0u);
  EXPECT_EQ(server.Log().Count(15), 1u);
  const std::vector<LoopbackMessage> got = server.Log().Messages();
  for (const LoopbackMessage& m : got) {
    if (m.id != 15) continue;
    // The word at 4 holds the size in bytes of the block that starts at 8. The machine id comes
    // right after that block, at 8 + 92 = 100.
    EXPECT_EQ(RecU32(m.record, 4), 92u);
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    EXPECT_EQ(0, memcmp(m.record.data() + 8 + 92, machineId, 16));
  }
  bool logged = false;
  int level = 0;
  while (const wchar* text = LogCaptureNext(capture, &level)) {
    // The line must be present and have level 0; the same text at another level would fail the
    // test.
    if (std::u16string(text).find(u"Login server connection lost") != std::u16string::npos) logged = level == 0;
  }
  LogCaptureEnd(capture);
  EXPECT_TRUE(logged);
  ASSERT_TRUE(StepUntil([] { return GcTestServerRecordCount() == 0; }));
  EXPECT_TRUE(server.Log().Failures().empty());
}

// A message that fails to parse on a logged-in connection is a loss too.
TEST_F(GcAuthTest, AReceiveFailureAfterLoginIsAnnouncedAsALoss) {
  // Builds a cart whose two arrays disagree. The first count, 2, sits at byte 8 with 64 bytes
  // reserved after it; the second count, 3, lands at 12 + 64 = 76 with 64 more. Unequal counts
  // make the message fail to parse.
  std::vector<uint8_t> cart = LoopbackWords({31, 7, 2});
  cart.resize(12 + 64, 0);
  const std::vector<uint8_t> three = LoopbackWords({3});
  cart.insert(cart.end(), three.begin(), three.end());
  cart.resize(cart.size() + 64, 0);
  LoopbackScript more;
  more.SendRecord(LoginReply()).Expect(35).Expect(15).SendRecord(cart);
  LoopbackScript script = Greeted(more);
  Connect(&script);
  ASSERT_TRUE(StepUntil([&] { return Count(GC_EVENT_ACCOUNT_STATE) == 1; }));
  EXPECT_EQ(GcAuthCurrentId(), 0u);
  EXPECT_FALSE(GcAuthLoggedIn());
  // The cart is dropped as a whole: no part of it reaches the answers before the failure.
  EXPECT_EQ(Calls("AuthCart"), 0u);
  ASSERT_TRUE(StepUntil([] { return GcTestServerRecordCount() == 0; }));
}

TEST_F(GcAuthTest, AServerCloseBeforeLoginIsSilent) {
  LoopbackScript more;
  more.Delay(20).Close();
  LoopbackScript script = Greeted(more);
  Connect(&script);
  // The region event proves that the connection was up. Without this wait, the condition below
  // could already hold before the connection had begun.
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_REGION));
  ASSERT_TRUE(StepUntil([] { return GcTestServerRecordCount() == 0 && GcAuthCurrentId() == 0; }));
  EXPECT_EQ(Count(GC_EVENT_ACCOUNT_STATE), 0u);
}

// Every row the server may send, with random values in range: the answers
// fake receives exactly the fields sent.
TEST_F(GcAuthTest, EveryIncomingRowReachesTheAnswersWithTheFieldsSent) {
  // A fixed seed repeats the same records on each run, so a failure can be reproduced.
  std::mt19937 rng(43);
  LoopbackScript more;
  struct Sent {
    uint32_t id;
    std::vector<uint8_t> rec;
  };
  // Keeps the records as generated, before any padding, because the comparison walks the
  // meaningful bytes.
  std::vector<Sent> sent;
  for (uint32_t i = 0; i < g_GcAuthRowCount; ++i) {
    const MsgRowDesc& row = g_GcAuthRows[i];
    // Skips outgoing rows, the ids up to 2 that belong to connecting and greeting, and message 23,
    // whose pieces are collected into a file and have their own test.
    if (!row.incoming || row.id <= 2 || row.id == 23) continue;
    for (int n = 0; n < 3; ++n) {
      std::vector<uint8_t> rec = MsgRandomRecord(row.format, row.words, rng);
      // The second count is at byte 76. Random counts would usually differ, and a cart with
      // unequal arrays ends the connection, so the first count is copied over it.
      if (row.id == 31) memcpy(rec.data() + 76, rec.data() + 8, 4);  // equal arrays
      std::vector<uint8_t> packed = rec;
      // Pads message 26 to 12 + 88 = 100 bytes for sending, while `rec` keeps its own length so
      // that the padding is not expected in the answer.
      if (row.id == 26) packed.resize(12 + 11 * 8, 0);  // a packed record reserves every repeat
      more.SendRecord(packed);
      sent.push_back({row.id, rec});
    }
  }
  LoopbackScript script = Greeted(more);
  Connect(&script);
  // Waits for at least the number sent; the exact check that follows then catches a surplus call.
  ASSERT_TRUE(StepUntil([&] { return fake.calls.list.size() >= sent.size(); }));
  ASSERT_EQ(fake.calls.list.size(), sent.size());
  for (size_t k = 0; k < sent.size(); ++k) {
    SCOPED_TRACE("message " + std::to_string(sent[k].id));
    // The flag selects the direction. It matters because an id can exist both ways, as 22 does:
    // the client sends it for the language and can also receive it.
    const MsgRowDesc* row = LoopbackAuthProtocol().Row(sent[k].id, true);
    // The record's fields flattened in order, as the fake flattens its arguments.
    std::vector<uint8_t> want, got;
    const std::vector<uint8_t>& rec = sent[k].rec;
    // Skips the id word, which is also why the loop over the format starts at field 1.
    size_t at = 4;
    uint32_t count = 0, shift = 0;
    for (uint32_t f = 1; f < row->words; ++f) {
      const uint32_t code = row->format[f], param = MsgFieldParam(code);
      switch (MsgFieldType(code)) {
        case MSG_FIELD_STRING: {
          // A string takes its full 2 * `param` bytes in the record, but just the text and one
          // terminator are compared. With `param` 32 and the text "ab", 6 bytes are compared and
          // `at` moves on by 64.
          const std::u16string s = RecText(rec, at, param);
          const auto* p = reinterpret_cast<const uint8_t*>(s.data());
          want.insert(want.end(), p, p + 2 * s.size());
          want.insert(want.end(), {0, 0});
          at += 2 * param;
          break;
        }
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
          want.insert(want.end(), rec.begin() + long(at), rec.begin() + long(at + param));
          at += param;
          break;
        case MSG_FIELD_ARRAY:
          // Relies on the count field directly before it, which set `count` and `shift` and whose
          // parameter is the capacity. With count 3, shift 2 and capacity 16, 12 bytes are
          // compared and `at` moves on by 64, past the unused room.
          want.insert(want.end(), rec.begin() + long(at), rec.begin() + long(at + (size_t{count} << shift)));
          at += size_t{MsgFieldParam(row->format[f - 1])} << shift;
          break;
        case MSG_FIELD_COUNT:
          count = RecU32(rec, at);
          shift = MsgFieldNibble(code);
          want.insert(want.end(), rec.begin() + long(at), rec.begin() + long(at + 4));
          at += 4;
          break;
        case MSG_FIELD_GROUP:
          // The repeats follow as words; the rest of the record is the group.
          want.insert(want.end(), rec.begin() + long(at), rec.end());
          at = rec.size();
          // The break below leaves just the switch, so this ends the loop over the fields.
          f = row->words;
          break;
        default:
          want.insert(want.end(), rec.begin() + long(at), rec.begin() + long(at + 4));
          at += 4;
      }
    }
    for (const MsgRecordedArg& a : fake.calls.list[k].args) {
      switch (a.kind) {
        case MsgRecordedArg::kU32:
          got.insert(got.end(), reinterpret_cast<const uint8_t*>(&a.u32), reinterpret_cast<const uint8_t*>(&a.u32) + 4);
          break;
        // Gets the same two zero bytes as the expected side, so a text that is cut short cannot
        // line up with the field after it.
        case MsgRecordedArg::kText: {
          const auto* p = reinterpret_cast<const uint8_t*>(a.text.data());
          got.insert(got.end(), p, p + 2 * a.text.size());
          got.insert(got.end(), {0, 0});
          break;
        }
        case MsgRecordedArg::kBytes:
          got.insert(got.end(), a.bytes.begin(), a.bytes.end());
          break;
        case MsgRecordedArg::kWords:
          for (uint32_t w : a.words) got.insert(got.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
          break;
        default:
          // Reports the kind and carries on, so an argument the flattening does not know cannot
          // pass unnoticed.
          ADD_FAILURE() << "an argument of another kind";
      }
    }
    EXPECT_EQ(got, want) << fake.calls.list[k].op;
  }
}

// Fault switches of the server: what the client survives and how.
TEST_F(GcAuthTest, FaultSwitches) {
  // `refusal` is the code the server answers with, 0 meaning that it accepts. `greeted` and
  // `stays` are separate because a connection can be greeted and then lost on a later message.
  struct Case {
    const char* name;
    LoopbackAuthFault fault;
    uint32_t refusal;
    bool greeted;      // the connection became current
    bool stays;        // and still serves
    const char* call;  // an answer that must arrive
  };
  const Case cases[] = {
      {"close in the handshake", LoopbackAuthFault::kCloseInHandshake, 0, false, false, nullptr},
      {"seed in two writes", LoopbackAuthFault::kSplitSeed, 0, true, true, nullptr},
      {"refused with a code", LoopbackAuthFault::kNone, 17, false, false, nullptr},
      {"unknown message id", LoopbackAuthFault::kUnknownId, 0, true, false, nullptr},
      {"string at its maximum", LoopbackAuthFault::kLongestString, 0, true, true, "AuthText"},
      {"cart arrays of unequal lengths", LoopbackAuthFault::kUnequalCart, 0, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackAuthOptions options;
    options.fault = c.fault;
    options.refusal = c.refusal;
    // Faults are fixed when the server is built, so each case gets its own server and the
    // fixture's server stays unstarted.
    LoopbackAuthServer faulty(options);
    std::string error;
    ASSERT_TRUE(faulty.Start("127.0.0.1", 0, &error)) << error;
    gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
    // The wait below asks whether a connect was made, so those of the previous case have to be
    // forgotten first.
    gcrig::g_connects.to.clear();
    fake.calls.list.clear();
    harness.ClearPosted();
    Start(faulty.Port());
    if (c.stays) {
      ASSERT_TRUE(WaitCurrent());
      if (c.call) ASSERT_TRUE(StepUntil([&] { return Calls(c.call) == 1; }));
    } else {
      // The connection was made and is over: its records are gone.
      ASSERT_TRUE(StepUntil([&] {
        // The record counts are zero before anything has started too, so the connect must be seen
        // as well for this to mean that the connection is over.
        return !ConnectsMade().empty() && GcTestRecordCount() == 0 && GcTestServerRecordCount() == 0;
      }));
      EXPECT_EQ(GcAuthCurrentId(), 0u);
      EXPECT_FALSE(GcAuthKeyExchanging());
    }
    // A greeted connection posts its region once even when a bad message ends it afterwards.
    EXPECT_EQ(Count(GC_EVENT_REGION), c.greeted ? 1u : 0u);
    EXPECT_EQ(faulty.Accepted(), 1u);
    if (c.fault == LoopbackAuthFault::kLongestString) {
      EXPECT_EQ(fake.calls.list.back().args[1].text.size(), 2047u);
    }
    // Holds for the case with unequal arrays above all: the faulty cart never reaches the answers.
    EXPECT_EQ(Calls("AuthCart"), 0u);
    Stop();
    faulty.Stop();
    for (const std::string& failure : faulty.Log().Failures()) ADD_FAILURE() << failure;
    GcTestReset();
  }
}

// The message of the day: what each transfer leaves in archive file 10.
TEST_F(GcAuthTest, MessageOfTheDayTransfers) {
  const std::string news = "The bridge to the east is open again. " + std::string(300, 'x');
  // Lays out a transfer's payload: the text's size, its checksum, then the text. Size and checksum
  // are passed in separately so that a case can make them disagree with the body.
  auto header = [](uint32_t size, uint32_t crc, std::vector<uint8_t> body) {
    std::vector<uint8_t> payload = LoopbackWords({size, crc});
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
  };
  // Cuts a payload into message 23 records of fixed size, each with its used length in word 1, and
  // closes with a record of length 0. `piece` must not exceed 4096, the room in a record. A
  // payload of 32,777 bytes cut at 4096 gives eight full pieces, one of 9 bytes and the end
  // record; an empty payload gives the end record alone.
  auto pieces = [](const std::vector<uint8_t>& payload, size_t piece) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at < payload.size(); at += piece) {
      const uint32_t n = uint32_t(std::min(piece, payload.size() - at));
      std::vector<uint8_t> rec = LoopbackWords({23, n});
      rec.resize(8 + 4096, 0);
      memcpy(rec.data() + 8, payload.data() + at, n);
      out.push_back(rec);
    }
    std::vector<uint8_t> end = LoopbackWords({23, 0});
    end.resize(8 + 4096, 0);
    out.push_back(end);
    return out;
  };
  // One byte more than the cap of 32,768. The checksum made from it is right for the announced
  // size, so the size is what the case puts to the test.
  const std::vector<uint8_t> big(32769, 'y');
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> records;
    bool hasFile;
    std::string file;  // afterwards
  };
  const std::vector<Case> cases = {
      {"valid text", LoopbackMotdRecords(news, 100), true, news},
      {"empty first piece", pieces({}, 1), true, "old"},
      {"valid empty text", pieces(header(0, 0, {}), 4096), false, ""},
      {"wrong checksum", pieces(header(3, Crc32(0, "abd", 3), Bytes("abc")), 4096), true, "old"},
      {"size of 32,769", pieces(header(32769, Crc32(0, big.data(), big.size()), Bytes("0123456789")), 4096), true, "old"},
      {"past the cap", pieces(std::vector<uint8_t>(8 + 32768 + 1, 0), 4096), true, "old"},
      {"header only, 7 bytes", pieces(std::vector<uint8_t>(7, 0), 4096), true, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored anew for each case. Finding "old" afterwards therefore means that the transfer was
    // rejected and the file left alone, while a valid empty text removes it.
    archive.Add(10, 0, Bytes("old"));
    LoopbackScript more;
    for (const auto& rec : c.records) more.SendRecord(rec);
    LoopbackScript script = Greeted(more);
    harness.ClearPosted();
    Connect(&script);
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_MOTD_DONE));
    EXPECT_EQ(archive.Has(10, 0), c.hasFile);
    if (c.hasFile) EXPECT_EQ(archive.Get(10, 0), Bytes(c.file));
    EXPECT_EQ(GcGetMotdStatus(), 0);
    EXPECT_EQ(Count(GC_EVENT_MOTD_DONE), 1u);
    Stop();
    GcTestReset();
  }
  // The next start sends the stored text's checksum.
  server.SetScript(Greeted(LoopbackScript().Expect(35, {{1, std::to_string(Crc32(0, news.data(), news.size()))}})));
  archive.Add(10, 0, Bytes(news));
  Connect();
  // The server counts finished scripts over all its connections: seven transfers plus this last
  // one make 8. The last script ends when message 35 carries the checksum of `news`.
  ASSERT_TRUE(StepUntil([&] { return server.Log().Finished() >= cases.size() + 1; }));
  EXPECT_TRUE(server.Log().Failures().empty());
}

class GcMachineIdTest : public GcArchiveTest {
 protected:
  void SetUp() override {
    GcArchiveTest::SetUp();
    wchar computer[32] = {};
    OsGetComputerName(32, computer);
    // The same hash of the computer name that the stored record carries at byte 20, so a case can
    // claim to come from this computer or from another.
    hash = StrHashIW(computer);
  }
  void TearDown() override {
    // The source is global to the process; the test that makes it fail must not affect the ones
    // after it.
    OsTestSetRandomSource(nullptr);
    GcArchiveTest::TearDown();
  }
  // Builds the 24 bytes of archive file 2: the id in bytes 0 to 15, the count at 16 and the
  // computer's hash at 20.
  static std::vector<uint8_t> Record(uint8_t idByte, uint32_t generation, uint32_t computerHash) {
    std::vector<uint8_t> rec(16, idByte);
    const std::vector<uint8_t> tail = LoopbackWords({generation, computerHash});
    rec.insert(rec.end(), tail.begin(), tail.end());
    return rec;
  }
  std::vector<uint8_t> Id() {
    uint8_t id[16];
    GcGetMachineId(id);
    return std::vector<uint8_t>(id, id + 16);
  }
  uint32_t hash = 0;
};

// A record from another computer is replaced and its count raised, 2 becoming 3, until the count
// is 3; from then on the id is kept. Flipping one bit of the hash is enough to make the computer a
// different one. A record of 23 bytes, one short, is treated like none and the count starts at 1.
TEST_F(GcMachineIdTest, StoredIdIsKeptOrReplacedByItsComputerAndCount) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stored;  // empty: none
    bool kept;
    uint32_t generationAfter;
  };
  const Case cases[] = {
      {"none", {}, false, 1},
      {"this computer", Record(0xAB, 1, hash), true, 1},
      {"another computer, count 2", Record(0xAB, 2, hash ^ 1), false, 3},
      {"another computer, count 3", Record(0xAB, 3, hash ^ 1), true, 3},
      {"a short record", std::vector<uint8_t>(23, 0xAB), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The id is held in memory once made, so without this reset each later case would get the
    // first case's id.
    GcTestReset();
    m_archive.Remove(2, 1);
    if (!c.stored.empty()) m_archive.Add(2, 1, c.stored);
    const std::vector<uint8_t> id = Id();
    EXPECT_EQ(id == std::vector<uint8_t>(16, 0xAB), c.kept);
    EXPECT_NE(id, std::vector<uint8_t>(16, 0));
    const std::vector<uint8_t> after = m_archive.Get(2, 1);
    ASSERT_EQ(after.size(), 24u);
    // The id handed out and the one stored must agree, or the next start would report a different
    // machine.
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 16), id);
    EXPECT_EQ(RecU32(after, 16), c.generationAfter);
    if (!c.kept) EXPECT_EQ(RecU32(after, 20), hash);
    // Made once per process: a changed file is not read again.
    m_archive.Remove(2, 1);
    EXPECT_EQ(Id(), id);
    // The second call answers from memory and does not write the file again either.
    EXPECT_FALSE(m_archive.Has(2, 1));
  }
}

TEST_F(GcMachineIdTest, AFailingRandomSourceGivesZerosAndWritesNothing) {
  // With no random bytes the id is all zeros. It is not stored, so a later start can still make a
  // real one.
  OsTestSetRandomSource([](void*, size_t) { return false; });
  EXPECT_EQ(Id(), std::vector<uint8_t>(16, 0));
  EXPECT_FALSE(m_archive.Has(2, 1));
}

// The server core on its own: scripts and their failures.
TEST(LoopbackScriptCore, ParseErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"expect 1\nexpect 77\n", "line 2: no message 77 from the client"},
      {"send 3 f1=1 f9=2\n", "line 1: no field f9"},
      {"send 4 f2=12\n", "line 1: f2 needs a \"text\""},
      {"# comment\nsend 32 f2=70000\n", "line 2: f2 wider than its field"},
      {"expect 1\nrefuse 4\n", "line 2: refuse comes first, with a code other than 0"},
      {"delay 20000\n", "line 1: a delay above 10000 ms"},
      {"send 22 f3=hex:0g\n", "line 1: f3 needs hex:bytes"},
      {"jump 3\n", "line 1: \"jump\" is not a step, or not with these arguments"},
      {"close now\n", "line 1: \"close\" is not a step, or not with these arguments"},
      {"send 12 f3=\"open\n", "line 1: unterminated text"},
  };
  for (const Case& c : cases) {
    LoopbackScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, LoopbackAuthProtocol(), &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Covers what the failing cases do not: a hash sign inside quotes belongs to the text, while
  // outside them it starts a comment. The four lines give four steps.
  LoopbackScript good;
  std::string error;
  EXPECT_TRUE(good.Parse("expect 1   # the names\nsend 4 f1=7 f2=\"a # b\"  # a text with a hash\nsend 22 f1=3 f3=hex:0102\nclose\n",
                         LoopbackAuthProtocol(), &error))
      << error;
  ASSERT_EQ(good.Steps().size(), 4u);
  std::vector<uint8_t> rec;
  // Step 2, counting from 0, is the `send 22` line. It gives no field 2, yet the packed record has
  // the count there, worked out from the two bytes of field 3.
  ASSERT_TRUE(LoopbackPackRecord(*LoopbackAuthProtocol().Row(22, true), good.Steps()[2].fields, &rec, &error));
  EXPECT_EQ(RecU32(rec, 8), 2u);  // the array's count follows its bytes
  EXPECT_EQ(rec[12], 1);
}

TEST(LoopbackScriptCore, ServersListenOnLoopbackAddressesOnly) {
  // The last address lies just above the 127 block, so a loose comparison of the first number
  // would show.
  for (const char* address : {"0.0.0.0", "10.0.0.1", "128.0.0.1"}) {
    LoopbackAuthServer server;
    std::string error;
    EXPECT_FALSE(server.Start(address, 0, &error)) << address;
    // Checks the reason as well, since an address this machine does not own could also fail to
    // start for other causes.
    EXPECT_NE(error.find("127.x.x.x only"), std::string::npos) << error;
  }
}

TEST_F(GcAuthTest, AScriptWaitingForAMessageNeverSentFailsWithItsLine) {
  LoopbackScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("expect 1\nexpect 2 f1=36876\nsend 1 f1=5 f2=1\nexpect 35\nexpect 13\n", LoopbackAuthProtocol(),
                           &error))
      << error;
  Connect(&script);
  ASSERT_TRUE(StepUntil([&] { return server.Log().Count(35) == 1; }));
  Stop();
  // Stopped before its failures are read, so that the end of the connection has been logged.
  server.Stop();
  EXPECT_EQ(server.Log().Failures(), std::vector<std::string>{"line 5: expected message 13, the connection closed"});
}

// A message of the awaited id with another value is passed over with a note
// naming the line and the field; the step still waits.
TEST_F(GcAuthTest, AFieldCheckThatDiffersNamesTheLineAndTheField) {
  LoopbackScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("expect 1\nexpect 2 f1=1234\n", LoopbackAuthProtocol(), &error)) << error;
  Connect(&script);
  ASSERT_TRUE(StepUntil([&] { return !server.Log().Notes().empty(); }));
  EXPECT_EQ(server.Log().Notes()[0], "line 2: message 2 passed over (message 2: f1 differs from 1234)");
  EXPECT_EQ(server.Log().Finished(), 0u);
}

// The program runs a script file end to end against the client.
TEST_F(GcAuthTest, TheProgramRunsAScriptFile) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it picked.
  char dir[] = "/tmp/xq-auth-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/session.txt";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the program opens it.
  std::ofstream(path) << "expect 1\nexpect 2 f1=36876\nsend 1 f1=4242 f2=6\nexpect 35\nsend 4 f1=0 f2=\"hello\"\n";
  // The server runs as a separate process here, so there is no log to look into; what it did is
  // judged by the client's answers and its exit status.
  gcrig::ServerProcess program({"--auth-script=" + path});
  ASSERT_NE(program.port, 0);
  const uint16_t port = program.port;
  gcrig::g_resolver.addrs = {inet_addr("127.0.0.1")};
  Start(port);
  EXPECT_TRUE(StepUntil([&] { return Calls("AuthText") == 1; }));
  EXPECT_EQ(GcAuthServerNonce(), 4242u);
  const int status = program.Stop();
  // Checks for a normal exit first, since the exit code has no meaning for a process ended by a
  // signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::filesystem::remove_all(dir);
}

}  // namespace
