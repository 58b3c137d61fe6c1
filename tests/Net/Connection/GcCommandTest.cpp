// The request queue: the state machine, the order of requests, cancelling,
// completion by answers, command ids; the cached authentication address; the
// start-up driver's entries.
#include "support/fixtures/GcRig.h"
#include "Base/rtl/MemApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/fakes/MemArchive.h"

#include <stdlib.h>

#include <filesystem>

#include <deque>
#include <functional>
#include <string>

namespace {

// Puts logging commands in the request queue, steps the queue with a scripted connection state,
// and checks what is logged, posted and still queued. Constructing a command queues it;
// GcRunCommands moves it on, GcCommandComplete or GcCommandCancel settles its result, and a later
// run completes and destroys it. Completions are posted events, so a test steps the harness before
// it reads them. The log and the script are globals, which SetUp resets before each queue test.
// The remaining tests check that freed store commands hold no secrets, that the driver table has
// its entries, and when a cached authentication address is used or rewritten.
constexpr uint32_t kDoneCode = 0x7E570002;  // a test request's completion

// Lives outside the commands because the queue destroys them, and the destruction itself is one of
// the logged steps.
std::vector<std::string> g_log;

// Logs each virtual call under the command's name, so one comparison with g_log checks both which
// steps ran and their order across several commands. Tests create it with new and normally leave
// the deletion to the queue.
class TestCommand : public GcCommand {
 public:
  TestCommand(const char* name, uint32_t kindWord, bool ready = true)
      : GcCommand(kindWord, GC_PROTOCOL_AUTH), m_name(name), m_ready(ready) {}
  ~TestCommand() override { g_log.push_back(m_name + ":destroy"); }
  bool Run() override {
    g_log.push_back(m_name + ":run");
    return m_ready;
  }
  void Request() override { g_log.push_back(m_name + ":request"); }
  void Complete() override {
    g_log.push_back(m_name + ":complete " + std::to_string(result));
    GcPostEvent(kDoneCode, &result, sizeof result);
  }

 private:
  std::string m_name;
  bool m_ready;
};

// GcProtocolState's answers, one per call; the last one repeats.
struct Answer {
  int32_t state;
  uint32_t id;
};
std::deque<Answer> g_answers;
int g_stateCalls = 0;
// Stands in for the connection's state. State 0 with an id means connected under that id,
// GC_STATE_WAIT means not yet, and another value is a failure that becomes the request's result.
// With {WAIT, 0}, {0, 5} the first call says wait and every later one says connected as 5. The
// script must hold at least one answer, since front() on an empty deque is undefined.
int32_t ScriptedState(uint32_t, uint32_t* id) {
  ++g_stateCalls;
  // Copied by value, because pop_front would destroy the element a reference pointed to.
  Answer a = g_answers.front();
  if (g_answers.size() > 1) g_answers.pop_front();
  *id = a.id;
  return a.state;
}

class GcQueueTest : public GcRigTest {
 protected:
  void SetUp() override {
    GcRigTest::SetUp();
    Start(6112);
    // The start-up lookup (no addresses) has run the queue once; nothing
    // else runs it behind the test's back from here on.
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_RUN_QUEUE));
    g_log.clear();
    // The default script never connects, so a test that wants its request sent has to replace it.
    g_answers = {{GC_STATE_WAIT, 0}};
    g_stateCalls = 0;
    // Installed only after the start-up run of the queue, so that run cannot use up scripted
    // answers or add to the call count.
    GcTestSetProtocolState(ScriptedState);
  }
  void TearDown() override {
    // Taken out before the base fixture shuts down, so the shut-down does not run against the
    // test's script.
    GcTestSetProtocolState(nullptr);
    GcRigTest::TearDown();
  }
  // Lets the posted completions and announcements arrive.
  void Drain() {
    for (int i = 0; i < 3; ++i) harness.Step(20);
  }
  // Returns the first four bytes of each matching event in posting order. An event with a shorter
  // body yields 0 instead of being skipped, so the size of the result is still the number of
  // events.
  std::vector<uint32_t> Posted(uint32_t code) const {
    std::vector<uint32_t> words;
    for (const PostedEvent& e : harness.Posted()) {
      if (e.code != code) continue;
      uint32_t w = 0;
      if (e.bytes.size() >= 4) memcpy(&w, e.bytes.data(), 4);
      words.push_back(w);
    }
    return words;
  }
};

struct StateCase {
  const char* name;
  uint32_t kind;
  std::vector<Answer> answers;
  int32_t answer;   // delivered by GcCommandComplete after the second run, or -1
  int32_t result;   // the completion's result, -1 when it never completes
  bool sent;
  bool announced;
};

// Each row scripts the state checks and may deliver one answer. A request sent on connection 5
// ends with 7 if the state goes back to waiting or the id becomes 6, because its answer can no
// longer arrive there; a failure such as 58 is passed on unchanged. The account announcement
// depends on result 14 or on the kind's flag, and with the flag it comes on failure as well.
TEST_F(GcQueueTest, StateMachineEndsWithTheResultOfItsChecksOrAnswer) {
  constexpr uint32_t kAuth = GC_KIND_REQUEST | 5;
  const StateCase cases[] = {
      {"answered", kAuth, {{0, 5}}, 0, 0, true, false},
      {"server refusal", kAuth, {{0, 5}}, 33, 33, true, false},
      {"waits for the connection first", kAuth, {{GC_STATE_WAIT, 0}, {0, 5}}, 0, 0, true, false},
      {"never connects", kAuth, {{GC_STATE_WAIT, 0}}, -1, -1, false, false},
      {"host not resolved", kAuth, {{26, 0}}, -1, 26, false, false},
      {"no server reachable", kAuth, {{58, 0}}, -1, 58, false, false},
      {"lost while awaiting the answer", kAuth, {{0, 5}, {0, 5}, {GC_STATE_WAIT, 0}}, 0, 7, true, false},
      {"connection replaced", kAuth, {{0, 5}, {0, 5}, {0, 6}}, 0, 7, true, false},
      {"failure while awaiting the answer", kAuth, {{0, 5}, {0, 5}, {58, 0}}, 0, 58, true, false},
      {"result 14 announces the account", kAuth, {{0, 5}}, 14, 14, true, true},
      {"bit 28 announces the account", kAuth | GC_KIND_ACCOUNT_CHANGED, {{0, 5}}, 0, 0, true, true},
      {"bit 28 announces on failure too", kAuth | GC_KIND_ACCOUNT_CHANGED, {{26, 0}}, -1, 26, false, true},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Posted events and the log pile up across rows, so both are emptied before the next command
    // is queued.
    harness.ClearPosted();
    g_log.clear();
    g_answers.assign(c.answers.begin(), c.answers.end());
    auto* command = new TestCommand("c", c.kind);
    // Read before the first run, since a run may complete the command and destroy it.
    const uint32_t id = command->commandId;
    GcRunCommands();
    GcRunCommands();
    if (c.answer >= 0) {
      // The lookup by id has to come first: a request that has already failed is destroyed, and
      // reading its state through the old pointer would touch freed memory.
      const bool waiting = GcCommandFind(id) && command->state == GC_CMD_WAIT_ANSWER;
      // Only a zero answer to a waiting request returns 1. The refusal 33 returns 0 although it is
      // accepted and becomes the result.
      EXPECT_EQ(GcCommandComplete(id, uint32_t(c.answer)), waiting && c.answer == 0 ? 1 : 0);
    }
    GcRunCommands();
    Drain();
    const bool sent = std::find(g_log.begin(), g_log.end(), "c:request") != g_log.end();
    EXPECT_EQ(sent, c.sent);
    if (c.result < 0) {
      EXPECT_EQ(GcCommandFind(id), command);
      EXPECT_TRUE(Posted(kDoneCode).empty());
      // A request that never connects would stay at the head and block the next row, so it is
      // cancelled here, which also shows that a waiting request can be cancelled.
      GcCommandCancel(GC_CANCEL_ALL);
      GcRunCommands();
      Drain();
      EXPECT_EQ(Posted(kDoneCode), std::vector<uint32_t>{GC_RESULT_CANCELLED});
    } else {
      EXPECT_EQ(GcCommandFind(id), nullptr);
      EXPECT_EQ(Posted(kDoneCode), std::vector<uint32_t>{uint32_t(c.result)});
    }
    EXPECT_EQ(Posted(GC_EVENT_ACCOUNT_STATE).size(), c.announced ? 1u : 0u);
    EXPECT_EQ(GcTestQueueLength(), 0u);
  }
}

// The second run must not start b while a still awaits its answer. Once a is answered, a single
// run completes it, destroys it and goes straight on to send b.
TEST_F(GcQueueTest, RequestsRunStrictlyOneAfterTheOther) {
  g_answers = {{0, 5}};
  auto* a = new TestCommand("a", GC_KIND_REQUEST | 3);
  new TestCommand("b", GC_KIND_REQUEST | 4);
  GcRunCommands();
  GcRunCommands();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:run", "a:request"}));
  EXPECT_EQ(GcCommandComplete(a->commandId, 0), 1);
  GcRunCommands();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:run", "a:request", "a:complete 0", "a:destroy", "b:run",
                                             "b:request"}));
}

TEST_F(GcQueueTest, CancelledRequestBehindTheHeadCompletesWhenItReachesTheHead) {
  g_answers = {{0, 5}};
  auto* a = new TestCommand("a", GC_KIND_REQUEST | 3);
  auto* b = new TestCommand("b", GC_KIND_REQUEST | 4);
  const uint32_t bId = b->commandId;
  GcRunCommands();
  // The argument 4 is b's kind number. Cancelling only marks b, which keeps its place in the
  // queue, so a's completion is still posted first.
  GcCancelCommands(4);
  Drain();
  EXPECT_EQ(GcCommandFind(bId), b);
  EXPECT_EQ(GcTestQueueLength(), 2u);
  EXPECT_TRUE(Posted(kDoneCode).empty());
  GcCommandComplete(a->commandId, 0);
  GcRunCommands();
  Drain();
  EXPECT_EQ(Posted(kDoneCode), (std::vector<uint32_t>{0, GC_RESULT_CANCELLED}));
  // The cancelled request was never run.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "b:run"), 0);
  EXPECT_EQ(GcTestQueueLength(), 0u);
}

TEST_F(GcQueueTest, CommandIdsWrapToOneAndCompletionNeedsTheAnswerState) {
  // The next ids are 0xFFFFFFFF and then, on overflow, 1: the wrap skips 0.
  GcTestSetLastCommandId(0xFFFFFFFE);
  auto* last = new TestCommand("a", GC_KIND_REQUEST | 3);
  auto* wrapped = new TestCommand("b", GC_KIND_REQUEST | 3);
  EXPECT_EQ(last->commandId, 0xFFFFFFFFu);
  EXPECT_EQ(wrapped->commandId, 1u);

  // The head waits for its connection (state 2); the other one is new.
  GcRunCommands();
  ASSERT_EQ(last->state, uint32_t(GC_CMD_WAIT_CONNECTION));
  // Covers a head that has not been sent, a command that has not started, and an id that is not
  // queued. An early answer must be refused without changing any state or result.
  for (uint32_t id : {last->commandId, wrapped->commandId, 77u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GcCommandComplete(id, 0), 0);
  }
  EXPECT_EQ(last->state, uint32_t(GC_CMD_WAIT_CONNECTION));
  EXPECT_EQ(last->result, 0u);
  EXPECT_EQ(wrapped->state, uint32_t(GC_CMD_NEW));
  EXPECT_EQ(GcTestQueueLength(), 2u);
}

// A small mask is compared with the kind number, so 5 hits only "friends" and 0 hits only
// "create"; 0 does not mean "nothing". The named masks select whole categories instead.
TEST_F(GcQueueTest, CancelMasksMatchCategoriesOrKindNumbers) {
  struct Queued {
    const char* name;
    uint32_t kind;
  };
  const Queued queued[] = {
      {"create", GC_KIND_REQUEST | 0},
      {"friends", GC_KIND_REQUEST | 5},
      {"travel", GC_KIND_REQUEST | GC_KIND_TRAVEL | 15},
      {"connect", GC_KIND_REQUEST | GC_KIND_TRAVEL | 16},
  };
  struct MaskCase {
    uint32_t mask;
    std::vector<uint32_t> cancelled;  // per queued request
  };
  const MaskCase cases[] = {
      {GC_CANCEL_ALL, {1, 1, 1, 1}},
      {GC_CANCEL_ALL_KEEP_GAME, {1, 1, 1, 1}},
      // A travel or connect cancel leaves kind 0 (account creation) alone.
      {GC_CANCEL_TRAVEL, {0, 0, 1, 1}},
      {GC_CANCEL_CONNECT, {0, 0, 1, 1}},
      {5, {0, 1, 0, 0}},
      {0, {1, 0, 0, 0}},
      {16, {0, 0, 0, 1}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<GcCommand*> commands;
    for (const Queued& q : queued) commands.push_back(new TestCommand(q.name, q.kind, false));
    GcCommandCancel(c.mask);
    std::vector<uint32_t> cancelled;
    // Cancelling stores its result in the command at once, without a run of the queue. A cancelled
    // command therefore reads 1 here and an untouched one 0.
    for (GcCommand* command : commands) cancelled.push_back(command->result);
    EXPECT_EQ(cancelled, c.cancelled);
    // The queue was not run, so nothing has destroyed these commands and the test must do it
    // before the next mask.
    for (GcCommand* command : commands) delete command;
  }
}

// Whether a freed block holds the watched text (16-bit, without its terminator).
struct GcQueueSecretWatch {
  std::u16string text;
  // Counts blocks, not occurrences: the search stops at the first match in a block.
  int kept = 0;
};
void GcQueueWatchFree(const void* block, size_t size, void* user) {
  auto* w = static_cast<GcQueueSecretWatch*>(user);
  const size_t bytes = w->text.size() * sizeof(char16_t);
  const auto* p = static_cast<const uint8_t*>(block);
  // Moves one byte at a time, so the text is found at any offset. Adding to i instead of
  // subtracting from size keeps blocks shorter than the text from wrapping around: for 8 bytes of
  // text in a 4-byte block, 0 + 8 <= 4 fails and nothing is read.
  for (size_t i = 0; i + bytes <= size; ++i)
    if (!memcmp(p + i, w->text.data(), bytes)) return (void)++w->kept;
}

// Every store command that carries what the player typed to sign in or to
// pay wipes it when it is freed: cancelled before it was sent, no freed block
// holds it.
TEST_F(GcQueueTest, StoreCommandsWipeTheirSecretsWhenFreed) {
  GcStoreOrderArgs order{};
  // Every text gets a placeholder so that no pointer stays null; then the one under test is
  // replaced.
  for (const wchar*& t : order.texts) t = u"x";
  order.texts[1] = u"pw-5731";
  GcStorePaymentArgs payment{};
  for (const wchar*& t : payment.texts) t = u"y";
  // The matching row searches for 0004, the last four digits of this number.
  payment.cardNumber = u"5500000000000004";
  payment.securityCode = u"999";
  const struct {
    const char* name;
    std::function<void()> queue;
    std::u16string secret;
  } rows[] = {
      {"store login", [] { GcStoreLogin(u"who", u"pin-5731"); }, u"pin-5731"},
      {"account order", [&] { GcStoreOrder(order); }, u"pw-5731"},
      {"payment, the card's clear tail", [&] { GcStorePayment(payment); }, u"0004"},
      {"phone purchase", [] { GcStorePhone(4, 5, 1, u"447700900123"); }, u"447700900123"},
      {"second-check code", [] { GcSubmitCode(u"C0DE-4242"); }, u"C0DE-4242"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GcQueueSecretWatch watch{row.secret};
    // Set before the command is queued, so temporary blocks freed while it is being built are
    // searched too.
    MemTestWatchFrees(GcQueueWatchFree, &watch);
    row.queue();
    // Shows that a command really was queued; without one, the count of zero below would prove
    // nothing.
    EXPECT_EQ(GcTestQueueLength(), 1u);
    GcCommandCancel(GC_CANCEL_ALL);
    GcRunCommands();
    Drain();
    // The watch is local to this pass, so the hook must be gone before it leaves scope.
    MemTestWatchFrees(nullptr, nullptr);
    EXPECT_EQ(GcTestQueueLength(), 0u);
    EXPECT_EQ(watch.kept, 0) << "a freed block holds the secret";
  }
}

TEST(GcDriver, TheDriverTableHoldsTheLayersEntries) {
  // Setting null selects the default table, so the entries checked next do not depend on what an
  // earlier test installed.
  ExeDriverSetServices(nullptr);
  const ExeDriverServices* services = ExeDriverGetServices();
  EXPECT_EQ(services->gcStart, &GcStart);
  EXPECT_EQ(services->gcStop, &GcStop);
  EXPECT_EQ(services->gcAuthSetFixedAddress, &GcAuthSetFixedAddress);
  EXPECT_EQ(ExeDriverDefaultServices()->gcStart, &GcStart);
}

// ---- The cached address ----------------------------------------------------------------------

class GcAddressCacheTest : public GcArchiveTest {
 protected:
  // Builds the stored layout: 24 bytes of address, then the 4-byte time, 28 in all. A size of 27
  // leaves the time out, and 29 adds one byte after it.
  static MemArchive::Bytes Record(const SockAddr& a, uint32_t time, size_t size = 28) {
    MemArchive::Bytes bytes(size);
    memcpy(bytes.data(), &a, std::min<size_t>(size, 24));
    if (size >= 28) memcpy(bytes.data() + 24, &time, 4);
    return bytes;
  }
};

TEST_F(GcAddressCacheTest, ARecordIsUsedForTwelveHoursAndOnlyWhenWhole) {
  const SockAddr a = gcrig::Addr("127.0.0.3", 6112);
  const uint32_t now = TimeGetUnixTime();
  struct Case {
    const char* name;
    uint32_t age;
    size_t size;
    bool used;
  };
  const Case cases[] = {
      {"just written", 0, 28, true},
      {"43,199 seconds old", 43199, 28, true},
      {"43,200 seconds old", 43200, 28, false},
      {"written in the future", uint32_t(-60), 28, false},
      {"short record", 0, 27, false},
      {"long record", 0, 29, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_archive.Add(2, 2, Record(a, now - c.age, c.size));
    // The address accepted in the first two rows must not carry over into the third, so reading a
    // record does not keep it for later calls.
    EXPECT_TRUE(gcrig::SameAddr(GcAuthCachedAddress(), c.used ? a : SockAddr{}));
  }
  m_archive.Remove(2, 2);
  EXPECT_TRUE(gcrig::SameAddr(GcAuthCachedAddress(), SockAddr{}));
}

TEST_F(GcAddressCacheTest, AnEqualAddressIsNotRewrittenWithinARun) {
  const SockAddr a = gcrig::Addr("127.0.0.3", 6112);
  const SockAddr b = gcrig::Addr("127.0.0.4", 6112);
  GcAuthCacheAddress(a);
  EXPECT_EQ(m_archive.Get(2, 2), Record(a, TimeGetUnixTime()));
  // With the record gone, a second write of the same address would show up as a new one.
  m_archive.Remove(2, 2);
  clock.Advance(5000);
  GcAuthCacheAddress(a);
  EXPECT_FALSE(m_archive.Has(2, 2));
  // Read back from the run's copy, not the archive.
  EXPECT_TRUE(gcrig::SameAddr(GcAuthCachedAddress(), a));
  GcAuthCacheAddress(b);
  EXPECT_EQ(m_archive.Get(2, 2), Record(b, TimeGetUnixTime()));
  // A failed connect writes zeros.
  GcAuthCacheAddress(SockAddr{});
  EXPECT_EQ(m_archive.Get(2, 2), Record(SockAddr{}, TimeGetUnixTime()));
}

// The cache as the program keeps it: in a data archive on disk, read back in a
// later run.
TEST(GcAddressCacheDisk, TheAddressIsReadBackFromTheArchiveFile) {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char folder[] = "/tmp/xq-gc-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/Xq.dat";
  const std::u16string widePath(path.begin(), path.end());
  // Forgets any address cached earlier in this process; an equal one would not be written to the
  // archive.
  GcTestReset();
  uint32_t error = 0;
  HArchive archive = FileOpenArchive(widePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_NE(archive, nullptr) << error;
  FileSetDefaultArchive(archive);
  const SockAddr a = gcrig::Addr("127.0.0.3", 6112);
  GcAuthCacheAddress(a);
  HandleClose(archive);
  // A new run: only the archive file remembers.
  GcTestReset();
  archive = FileOpenArchive(widePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_NE(archive, nullptr) << error;
  FileSetDefaultArchive(archive);
  EXPECT_TRUE(gcrig::SameAddr(GcAuthCachedAddress(), a));
  HandleClose(archive);
  GcTestReset();
  ExeIoTestReset();
  std::filesystem::remove_all(folder);
}

}  // namespace
