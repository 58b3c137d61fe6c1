// The loopback file server against a raw-socket client written here: the
// hello answer's bytes, the sequence echo, files as type-5 and type-6 frames
// with their checksum and payload, difference payloads, the window, the
// cancel answer, type 4 and every fault switch.
#include "LoopbackFileRawClient.h"

#include "Base/rtl/AppApi.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace rawfile;

// Runs a loopback file server inside the test process and talks to it over a socket, comparing the
// frames that come back with the bytes of the shared content folder. Begin builds the server,
// connects and finishes the hello, after which a test sends requests, acknowledgements or cancels
// and reads the answers frame by frame. Data bytes are counted as frame length minus the 4-byte
// header. Server options are fixed at construction, so tests that loop over settings drop server_,
// replace client_ and call Begin again. Many tests end by checking that the server noted no
// errors, which shows that the client side kept to the protocol.
class LoopbackFileServerTest : public ::testing::Test {
 protected:
  // A server on 127.0.0.2 and a client that has said hello and read the answer.
  void Begin(LoopbackFileOptions options = {}, int receiveBuffer = 0) {
    server_ = std::make_unique<LoopbackFileServer>(Folder(), options);
    std::string error;
    // Port 0 lets the system pick a free port, so clients have to ask Port() for the real one.
    // ASSERT_ macros return from the enclosing function, which is why Begin and the other helpers
    // using them return void.
    ASSERT_TRUE(server_->Start("127.0.0.2", 0, &error)) << error;
    ASSERT_TRUE(client_.Connect("127.0.0.2", server_->Port(), receiveBuffer));
    client_.Hello();
    // Under this fault the setup ends with the hello sent and its answer unread; waiting for the
    // answer here would fail the test.
    if (options.fault == F::kHoldHello) return;
    Frame hello;
    ASSERT_TRUE(client_.Next(&hello));
    ASSERT_EQ(hello.type, 2);
  }
  std::unique_ptr<LoopbackFileServer> server_;
  RawClient client_;
};

TEST_F(LoopbackFileServerTest, HelloAnswerBytes) {
  // A copy, because the shared folder must keep its build number for the other cases and tests.
  auto noImage = std::make_shared<ContentFolder>(*Folder());
  noImage->build = 0;
  // The at fields are the words expected at those byte offsets of the answer frame; the words at
  // 16, 20 and 24 are 0 in all cases.
  struct Case {
    const char* name;
    std::shared_ptr<const ContentFolder> folder;
    LoopbackFileOptions options;
    uint32_t at4, at8, at12, at28;
  };
  // An empty optional leaves the id to the folder, while 0 is a value to be sent as it is, so a
  // plain integer could not tell the two apart. The base id comes first here but lands at offset
  // 12, behind the table id at 8.
  const auto opts = [](std::optional<uint32_t> base, std::optional<uint32_t> dep, uint32_t v4, uint32_t v28) {
    LoopbackFileOptions o;
    o.baseFileId = base;
    o.depTableId = dep;
    o.hello4 = v4;
    o.hello28 = v28;
    return o;
  };
  const Case cases[] = {
      {"the folder's build and table", Folder(), {}, 0, kDepTable, kBuild, 0},
      {"no image: the program's build", noImage, {}, 0, kDepTable, BuildNumber(), 0},
      {"values at 4 and 28", Folder(), opts({}, {}, 0x11223344, 0x55667788), 0x11223344, kDepTable, kBuild, 0x55667788},
      {"ids of 0", Folder(), opts(0u, 0u, 0, 0), 0, 0, 0, 0},
      {"ids below their bases", Folder(), opts(4101u, 4096u, 0, 0), 0, 4096, 4101, 0},
      {"ids with bit 31", Folder(), opts(kBuild | 0x80000000u, kDepTable | 0x80000000u, 0, 0), 0,
       kDepTable | 0x80000000u, kBuild | 0x80000000u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackFileServer server(c.folder, c.options);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.2", 0, &error)) << error;
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.2", server.Port()));
    client.Hello();
    Frame f;
    ASSERT_TRUE(client.Next(&f));
    // The header is sequence 0xF1, type 2 and a 16-bit length, low byte first: 4 header bytes plus
    // 7 words of 4 make 32.
    std::vector<uint8_t> expect = {0xF1, 2, 32, 0};
    // Words go out low byte first, so 0x11223344 becomes 44 33 22 11.
    for (uint32_t w : {c.at4, c.at8, c.at12, 0u, 0u, 0u, c.at28})
      expect.insert(expect.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    EXPECT_EQ(f.bytes, expect);
    // The hello's own frame is in the transcript.
    const auto t = server.Transcript();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].type, 0);
    EXPECT_EQ(t[0].sequence, 0xF1);
  }
}

TEST_F(LoopbackFileServerTest, FileArrivesWithItsChecksumAndEchoesTheSequence) {
  Begin();
  client_.Request({{kSmall, 0}});
  File f;
  ReceiveFile(&client_, &f);
  const ContentBytes& plain = Folder()->Find(kSmall)->bytes;
  EXPECT_EQ(f.version, kSmall);
  EXPECT_EQ(f.size, plain.size());
  EXPECT_EQ(f.checksum, Checksum(kSmall, plain));
  EXPECT_LT(f.payload.size(), plain.size());  // compressed
  EXPECT_EQ(Unpack(f), plain);
  // The batch advanced the client's sequence; everything after it carries it.
  client_.Request({{kBuild, 0}, {kDepTable, 0}});
  // Files come back in the order of the requests in the batch, so reading them in the same order
  // is enough.
  for (uint32_t version : {kBuild, kDepTable}) {
    ReceiveFile(&client_, &f);
    EXPECT_EQ(f.version, version);
    EXPECT_EQ(Unpack(f), Folder()->Find(version)->bytes);
  }
  client_.SendFrame(8, {});  // a keep-alive gets no answer
  Frame extra;
  // Besides proving the silence, the 200 ms give the server time to record the keep-alive, which
  // is looked for at the end of the transcript below.
  EXPECT_FALSE(client_.Next(&extra, 200));
  EXPECT_TRUE(server_->Errors().empty());
  const auto t = server_->Transcript();
  // Entries 0 and 1 are the hello and the first batch. The second batch and acknowledgements may
  // follow, so the keep-alive is taken from the back and not from a fixed index.
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[1].type, 3);
  EXPECT_EQ(t[1].sequence, 0xF2);
  EXPECT_EQ(t.back().type, 8);
}

// Reads the frames by hand instead of through ReceiveFile, so that the sequence of each start and
// data frame can be compared with the client's current one.
TEST_F(LoopbackFileServerTest, EveryServerFrameCarriesTheLatestClientSequence) {
  Begin();
  for (uint32_t version : {kSmall, kNew, kLarge}) {
    client_.Request({{version, 0}});
    Frame f;
    ASSERT_TRUE(client_.Next(&f));
    ASSERT_EQ(f.type, 5);
    EXPECT_EQ(f.sequence, client_.sequence_);
    uint32_t got = 0;
    // The word at 12 of a type-5 frame is the number of payload bytes that follow in type-6
    // frames, which for a compressed file differs from its size.
    while (got < f.Word(12)) {
      Frame data;
      ASSERT_TRUE(client_.Next(&data));
      EXPECT_EQ(data.sequence, client_.sequence_);
      got += uint32_t(data.bytes.size() - 4);
      // The server fills its starting window of 16384 bytes exactly, so the running total lands on
      // each multiple; without this acknowledgement the transfer would stop there.
      if (got % 16384 == 0) client_.SendFrame(7, {16384});
    }
    // Acknowledges what the loop left over: for a payload of 20000 bytes the loop covers 16384 and
    // this frame the remaining 3616.
    client_.SendFrame(7, {got % 16384});
  }
  EXPECT_TRUE(server_->Errors().empty());
}

TEST_F(LoopbackFileServerTest, DifferenceAgainstTheHaveVersion) {
  Begin();
  const ContentBytes& old = Folder()->Find(kOld)->bytes;
  const ContentBytes& now = Folder()->Find(kNew)->bytes;
  File plain, diff, unknownHave;
  // The second number of a request is the version the client already has; 0 asks for the file
  // without a reference.
  client_.Request({{kNew, 0}, {kNew, kOld}, {kNew, 77777}});
  ReceiveFile(&client_, &plain);
  ReceiveFile(&client_, &diff);
  ReceiveFile(&client_, &unknownHave);
  EXPECT_EQ(Unpack(plain), now);
  EXPECT_EQ(Unpack(diff, &old), now);
  EXPECT_TRUE(Unpack(diff).empty()) << "a reference stream cannot decode without its reference";
  // The difference must be under a quarter of the plain payload, so a server that quietly sent the
  // whole file would fail here.
  EXPECT_LT(diff.payload.size() * 4, plain.payload.size());
  // The checksum covers the unpacked file and not the payload, so it is the same whichever form
  // was sent.
  EXPECT_EQ(diff.checksum, Checksum(kNew, now));
  // A have version the folder lacks: the plain payload.
  EXPECT_EQ(unknownHave.payload, plain.payload);
}

TEST_F(LoopbackFileServerTest, UnknownVersionGetsType4) {
  Begin();
  client_.Request({{123456, 0}, {kSmall, 0}});
  Frame f;
  ASSERT_TRUE(client_.Next(&f));
  EXPECT_EQ(f.type, 4);
  // Header and refused version only: 4 + 4 bytes. No data frames follow, and the connection stays
  // usable for the rest of the batch.
  EXPECT_EQ(f.bytes.size(), 8u);
  EXPECT_EQ(f.Word(4), 123456u);
  File file;
  ReceiveFile(&client_, &file);  // the next request is served
  EXPECT_EQ(file.version, kSmall);
}

// Reads data frames until none comes for 300 ms; the data bytes seen.
uint32_t DrainData(RawClient* c) {
  uint32_t bytes = 0;
  Frame f;
  while (c->Next(&f, 300)) {
    EXPECT_EQ(f.type, 6);
    bytes += uint32_t(f.bytes.size() - 4);
  }
  return bytes;
}

// Reads `count` data bytes, acknowledging each time `window` bytes are
// waiting. The first `quietChecks` times the window fills, it also checks that
// nothing more comes before the acknowledgement.
void ReceiveWindowed(RawClient* c, uint32_t count, uint32_t window, int quietChecks) {
  // received runs over the whole file, while waiting starts again from 0 with each
  // acknowledgement.
  uint32_t received = 0, waiting = 0;
  while (received < count) {
    Frame f;
    ASSERT_TRUE(c->Next(&f));
    ASSERT_EQ(f.type, 6);
    const uint32_t n = uint32_t(f.bytes.size() - 4);
    received += n;
    waiting += n;
    ASSERT_LE(waiting, window) << "past the window at " << received;
    if (waiting == window) {
      // Each check costs 200 ms of silence, hence the cap; the counter may run below zero without
      // turning the checks on again. Reusing f is fine because its size has already been counted.
      if (quietChecks-- > 0) EXPECT_FALSE(c->Next(&f, 200)) << "sent past a full window";
      c->SendFrame(7, {waiting});
      waiting = 0;
    }
  }
  // A last, partly filled window stays unacknowledged: with 3000 bytes and a window of 2000, the
  // final 1000 are still open on return.
  EXPECT_EQ(received, count);
}

TEST_F(LoopbackFileServerTest, WindowBoundsUnacknowledgedBytes) {
  for (const uint32_t window : {16384u, 2000u, 513u}) {
    SCOPED_TRACE(window);
    // The old server is stopped before the next is built, and the new client starts again from the
    // first sequence, which the hello of a new connection needs.
    server_.reset();
    client_ = RawClient();
    Begin();
    // A type-16 frame carries the word 4 and then the new window. The 16384 round sends none, so
    // it tests the window the server starts with.
    if (window != 16384) client_.SendFrame(16, {4, window});
    client_.Request({{kLarge, 0}});
    Frame start;
    ASSERT_TRUE(client_.Next(&start));
    ASSERT_EQ(start.type, 5);
    // Filled exactly, so a client acknowledging at the window is never stalled.
    ReceiveWindowed(&client_, start.Word(12), window, 2);
    EXPECT_TRUE(server_->Errors().empty());
  }
}

TEST_F(LoopbackFileServerTest, CancelAnswersTheLastVersionTakenOn) {
  Begin();
  // The small window stalls the server inside kNew, so the cancel finds one file under way and two
  // still queued.
  client_.SendFrame(16, {4, 1024});
  client_.Request({{kNew, 0}, {kSmall, 0}, {kLarge, 0}});
  Frame f;
  ASSERT_TRUE(client_.Next(&f));
  ASSERT_EQ(f.type, 5);
  const uint32_t count = f.Word(12);
  // More than two windows, so that after the first 1024 bytes the file cannot finish within a
  // single further window.
  ASSERT_GT(count, 2048u);
  // Draining until silence proves that the server has stopped at the window before the cancel goes
  // out; otherwise data frames could arrive ahead of the answer.
  const uint32_t first = DrainData(&client_);
  ASSERT_EQ(first, 1024u);
  client_.SendFrame(15, {});
  ASSERT_TRUE(client_.Next(&f));
  EXPECT_EQ(f.type, 15);
  EXPECT_EQ(f.bytes.size(), 8u);
  EXPECT_EQ(f.Word(4), kNew);
  // The file taken on still arrives whole; the forgotten ones never start.
  client_.SendFrame(7, {first});
  ReceiveWindowed(&client_, count - first, 1024, 0);
  EXPECT_FALSE(client_.Next(&f, 300));
  // With nothing taken on yet, the answer names 0.
  RawClient fresh;
  // The same server on a second connection: the last version taken on is kept per connection, so
  // kNew from the first one must not show up here.
  ASSERT_TRUE(fresh.Connect("127.0.0.2", server_->Port()));
  fresh.Hello();
  ASSERT_TRUE(fresh.Next(&f));
  fresh.SendFrame(15, {});
  ASSERT_TRUE(fresh.Next(&f));
  EXPECT_EQ(f.type, 15);
  EXPECT_EQ(f.Word(4), 0u);
}

TEST_F(LoopbackFileServerTest, DataFramesOfAnySize) {
  // The two limits and a size between them: 5 is the header and a single data byte, 32772 the
  // header and 32768 data bytes.
  for (const uint32_t size : {5u, 1460u, 32772u}) {
    SCOPED_TRACE(size);
    server_.reset();
    client_ = RawClient();
    LoopbackFileOptions o;
    o.dataFrameSize = size;
    Begin(o);
    // The window is raised to 32768 so that the largest frame fits into it whole; ReceiveFile gets
    // the same number to acknowledge at the right points.
    client_.SendFrame(16, {4, 32768});
    client_.Request({{kLarge, 0}});
    File f;
    ReceiveFile(&client_, &f, 32768);
    EXPECT_EQ(Unpack(f), Folder()->Find(kLarge)->bytes);
    EXPECT_EQ(f.largestFrame, size);
  }
  // One below and one above the accepted range. The constructor takes such options, and it is
  // Start that refuses them.
  for (const uint32_t bad : {4u, 32773u}) {
    LoopbackFileOptions o;
    o.dataFrameSize = bad;
    LoopbackFileServer server(Folder(), o);
    std::string error;
    EXPECT_FALSE(server.Start("127.0.0.2", 0, &error));
    EXPECT_NE(error.find("5 to 32772"), std::string::npos) << error;
  }
}

// Each fault switch and the frames it makes, for a request of kSmall.
TEST_F(LoopbackFileServerTest, EachFaultMakesItsFrame) {
  const uint32_t size = uint32_t(Folder()->Find(kSmall)->bytes.size());
  const uint32_t sum = Checksum(kSmall, Folder()->Find(kSmall)->bytes);
  // value becomes the fault's parameter where it takes one; check runs after the request for
  // kSmall has been sent and reads what the fault produced.
  struct Case {
    F fault;
    uint32_t value;
    std::function<void(RawClient*)> check;
  };
  auto start = [](RawClient* c, Frame* f) {
    ASSERT_TRUE(c->Next(f));
  };
  const Case cases[] = {
      {F::kBadSequence, 0,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         EXPECT_EQ(f.type, 5);
         EXPECT_EQ(f.sequence, 0xF4);  // two past the echoed 0xF2
         EXPECT_FALSE(c->Next(&f, 300)) << "nothing follows";
       }},
      {F::kShortFrame, 0,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         EXPECT_EQ(f.type, 5);
         // Sixteen bytes end right after the word at 12, so the frame breaks off behind the
         // payload count.
         EXPECT_EQ(f.bytes.size(), 16u);
         EXPECT_FALSE(c->Next(&f, 300));
       }},
      {F::kLengthOutOfRange, 3,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         // The length field is read from the raw bytes, since the value 3 is smaller than the
         // header that holds it.
         EXPECT_EQ(f.bytes[2] | f.bytes[3] << 8, 3);
       }},
      {F::kLengthOutOfRange, 32773,
       [&](RawClient* c) {
         Frame f;
         EXPECT_FALSE(c->Next(&f, 300)) << "a frame longer than what follows never completes";
       }},
      {F::kSizeOutOfRange, 0x3F00001,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         EXPECT_EQ(f.type, 5);
         EXPECT_EQ(f.Word(8), 0x3F00001u);
         EXPECT_FALSE(c->Next(&f, 300));
       }},
      {F::kCountOutOfRange, 0,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         // The size is still the true one; only the count is out of range, so the two checks are
         // kept apart.
         EXPECT_EQ(f.Word(8), size);
         EXPECT_EQ(f.Word(12), 0u);
         EXPECT_FALSE(c->Next(&f, 300));
       }},
      {F::kUnknownType, 12,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         EXPECT_EQ(f.type, 12);
         EXPECT_EQ(f.bytes.size(), 8u);
         File file;
         ReceiveFile(c, &file);
         EXPECT_EQ(file.version, kSmall);
       }},
      {F::kType4, 0,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         EXPECT_EQ(f.type, 4);
         EXPECT_EQ(f.Word(4), kSmall);
       }},
      {F::kCountAboveSize, 0,
       [&](RawClient* c) {
         File file;
         ReceiveFile(c, &file);
         EXPECT_EQ(file.size, size);
         EXPECT_EQ(file.count, size + 1);
       }},
      {F::kDataPastCount, 0,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         const uint32_t count = f.Word(12);
         uint32_t got = 0;
         // The loop stops at the first frame that reaches the count, so the extra byte is seen
         // only if it shares that frame. With 100 data bytes per frame, a count of 250 arrives as
         // 100, 100 and 51. Nothing is acknowledged, so the payload of kSmall must stay within the
         // starting window.
         while (got < count) {
           ASSERT_TRUE(c->Next(&f));
           got += uint32_t(f.bytes.size() - 4);
         }
         EXPECT_EQ(got, count + 1) << "one byte past the count, in the last frame";
       }},
      {F::kWrongChecksum, 0,
       [&](RawClient* c) {
         File file;
         ReceiveFile(c, &file);
         // Only the lowest bit of the checksum is flipped and the payload still unpacks correctly,
         // so a client can reject the file by its checksum alone.
         EXPECT_EQ(file.checksum, sum ^ 1);
         EXPECT_EQ(Unpack(file), Folder()->Find(kSmall)->bytes);
       }},
      {F::kUnasked, 0,
       [&](RawClient* c) {
         File first, second;
         ReceiveFile(c, &first);
         ReceiveFile(c, &second);
         EXPECT_EQ(first.version, kSmall + 1);
         // The unasked file has the bytes of kSmall under the next version number, with a checksum
         // that fits that number; its only fault is that nobody requested it.
         EXPECT_EQ(first.checksum, Checksum(kSmall + 1, Folder()->Find(kSmall)->bytes));
         EXPECT_EQ(second.version, kSmall);
       }},
      {F::kTwice, 0,
       [&](RawClient* c) {
         File first, second;
         ReceiveFile(c, &first);
         ReceiveFile(c, &second);
         EXPECT_EQ(first.version, kSmall);
         EXPECT_EQ(second.version, kSmall);
         EXPECT_EQ(first.payload, second.payload);
       }},
      {F::kDisconnect, 0,
       [&](RawClient* c) {
         Frame f;
         start(c, &f);
         const uint32_t count = f.Word(12);
         uint32_t got = 0;
         while (c->Next(&f)) got += uint32_t(f.bytes.size() - 4);
         // The connection is cut at or past half of the payload but before its end, so a client
         // has a partly received file in hand.
         EXPECT_GE(got * 2, count);
         EXPECT_LT(got, count);
         EXPECT_TRUE(c->Closed());
       }},
      {F::kSilence, 0,
       [&](RawClient* c) {
         Frame f;
         EXPECT_FALSE(c->Next(&f, 300));
         // A cancel normally gets a type-15 answer; under this fault it stays unanswered too. The
         // hello was still answered, as Begin relies on it.
         c->SendFrame(15, {});
         EXPECT_FALSE(c->Next(&f, 300));
       }},
  };
  for (const Case& c : cases) {
    // The fault alone does not identify a case, as kLengthOutOfRange appears with two values, so
    // both are traced.
    SCOPED_TRACE(int(c.fault));
    SCOPED_TRACE(c.value);
    server_.reset();
    client_ = RawClient();
    LoopbackFileOptions o;
    o.fault = c.fault;
    o.faultValue = c.value;
    o.dataFrameSize = 104;  // several data frames per file
    Begin(o);
    client_.Request({{kSmall, 0}});
    c.check(&client_);
    // The server notes errors of its client only; the faults it makes on request must not be
    // listed.
    EXPECT_TRUE(server_->Errors().empty());
  }
}

TEST_F(LoopbackFileServerTest, FileFaultsHitTheChosenVersionAsOftenAsAsked) {
  LoopbackFileOptions o;
  o.fault = F::kWrongChecksum;
  o.faultVersion = kNew;
  // The fault is used up by the first file of the chosen version. kSmall goes out before it,
  // intact and without using up the one time.
  o.faultTimes = 1;
  Begin(o);
  client_.Request({{kSmall, 0}, {kNew, 0}, {kNew, 0}});
  File a, b, c;
  ReceiveFile(&client_, &a);
  ReceiveFile(&client_, &b);
  ReceiveFile(&client_, &c);
  EXPECT_EQ(a.checksum, Checksum(kSmall, Folder()->Find(kSmall)->bytes));
  EXPECT_EQ(b.checksum, Checksum(kNew, Folder()->Find(kNew)->bytes) ^ 1);
  EXPECT_EQ(c.checksum, Checksum(kNew, Folder()->Find(kNew)->bytes));
}

TEST_F(LoopbackFileServerTest, IgnoredWindowSendsEverythingAtOnce) {
  LoopbackFileOptions o;
  o.fault = F::kIgnoreWindow;
  Begin(o);
  client_.SendFrame(16, {4, 1024});
  client_.Request({{kLarge, 0}});
  Frame f;
  ASSERT_TRUE(client_.Next(&f));
  const uint32_t count = f.Word(12);
  // More than the 1024-byte window arrives although DrainData never acknowledges, so the full
  // count proves that the window was ignored.
  EXPECT_EQ(DrainData(&client_), count);
}

TEST(LoopbackFileServer, TwoServersOneHeld) {
  HeldAndOpen servers;
  LoopbackFileServer& a = servers.held;
  LoopbackFileServer& b = servers.open;
  std::string error;
  ASSERT_TRUE(servers.Start(&error)) << error;
  RawClient ca, cb;
  ASSERT_TRUE(ca.Connect("127.0.0.2", a.Port()));
  ASSERT_TRUE(cb.Connect("127.0.0.3", b.Port()));
  ca.Hello();
  cb.Hello();
  Frame f;
  ASSERT_TRUE(cb.Next(&f));
  EXPECT_EQ(f.type, 2);
  // Makes sure that the hello has reached the server; otherwise the silence checked next could
  // just mean that it was still on its way.
  ASSERT_TRUE(a.WaitUntil([](const auto& t) { return !t.empty(); }, 3000));
  EXPECT_FALSE(ca.Next(&f, 300)) << "held";
  a.Release();
  ASSERT_TRUE(ca.Next(&f));
  EXPECT_EQ(f.type, 2);
  EXPECT_EQ(f.sequence, 0xF1);
  // A hello after the release is answered at once.
  RawClient late;
  ASSERT_TRUE(late.Connect("127.0.0.2", a.Port()));
  late.Hello();
  ASSERT_TRUE(late.Next(&f));
  EXPECT_EQ(f.type, 2);
  // A server must listen on a loopback address.
  LoopbackFileServer outside(Folder());
  EXPECT_FALSE(outside.Start("10.0.0.1", 0, &error));
}

// A held file waits for the release while the requests behind it are
// answered; the release sends it, and a cancel before the release forgets it.
TEST_F(LoopbackFileServerTest, HeldFilesWaitForTheirRelease) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled before the release" : "released");
    server_.reset();
    client_ = RawClient();
    LoopbackFileOptions o;
    // Held by exact version, unlike heldFiles, which goes by base id. kSmall and kOld surround
    // kNew in the batch, so the test sees requests both overtaken and kept in order.
    o.heldVersions = {kSmall, kOld};
    Begin(o);
    client_.Request({{kSmall, 0}, {kNew, 0}, {kOld, 0}});
    File f;
    ReceiveFile(&client_, &f);
    EXPECT_EQ(f.version, kNew) << "the file behind the held one";
    Frame frame;
    EXPECT_FALSE(client_.Next(&frame, 300)) << "held";
    if (cancel) {
      client_.SendFrame(15, {});
      ASSERT_TRUE(client_.Next(&frame));
      EXPECT_EQ(frame.type, 15);
      EXPECT_EQ(frame.Word(4), kNew) << "the last version taken on: the held ones were not";
    }
    // Runs in both rounds: after a cancel there is nothing left to send, but the hold must still
    // end for the request made below.
    server_->ReleaseFiles();
    if (cancel) {
      EXPECT_FALSE(client_.Next(&frame, 300)) << "forgotten by the cancel";
    } else {
      for (const uint32_t version : {kSmall, kOld}) {
        ReceiveFile(&client_, &f);
        EXPECT_EQ(f.version, version) << "in the order asked";
        EXPECT_EQ(Unpack(f), Folder()->Find(version)->bytes);
      }
    }
    // Once released, a request for a held version is answered at once.
    client_.Request({{kSmall, 0}});
    ReceiveFile(&client_, &f);
    EXPECT_EQ(f.version, kSmall);
    EXPECT_TRUE(server_->Errors().empty());
  }
}

// Files held by base id with a hold time: the current version waits while the
// requests behind it are answered and goes out on its own once the time from
// the first held request has passed; an older version of the file is not held.
TEST_F(LoopbackFileServerTest, HeldFilesGoOutAfterTheHoldTime) {
  LoopbackFileOptions o;
  o.heldFiles = {30000};
  o.holdMs = 600;
  Begin(o);
  // Taken before the request is sent, so the measured time can only be longer than the server's
  // own hold and the lower bound below is not missed by a hair.
  const auto asked = std::chrono::steady_clock::now();
  client_.Request({{kNew, 0}, {kOld, 0}, {kSmall, 0}});
  File f;
  for (const uint32_t version : {kOld, kSmall}) {
    ReceiveFile(&client_, &f);
    EXPECT_EQ(f.version, version) << "not held: the older version and another file";
  }
  Frame frame;
  // The 200 ms wait has to stay well under the hold time of 600, or the file would arrive during
  // the check.
  EXPECT_FALSE(client_.Next(&frame, 200)) << "the current version waits";
  ReceiveFile(&client_, &f);
  EXPECT_EQ(f.version, kNew);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(600));
  EXPECT_EQ(Unpack(f), Folder()->Find(kNew)->bytes);
  EXPECT_TRUE(server_->Errors().empty());
}

// A server holding files stops at once, with requests still waiting or none.
TEST_F(LoopbackFileServerTest, AServerWithAHoldTimeStopsAtOnce) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "a request waiting" : "nothing asked");
    server_.reset();
    client_ = RawClient();
    LoopbackFileOptions o;
    o.heldFiles = {30000};
    // A hold of a minute against a bound of 10 seconds: a Stop that sat out the hold time would
    // clearly fail.
    o.holdMs = 60000;
    Begin(o);
    if (asked) {
      client_.Request({{kNew, 0}});
      Frame frame;
      EXPECT_FALSE(client_.Next(&frame, 100));
    }
    const auto start = std::chrono::steady_clock::now();
    server_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

// Client frames that break the protocol are noted and close the connection.
TEST_F(LoopbackFileServerTest, ClientFaultsAreNotedAndClose) {
  // error is a part of the message the server must note, so the wording around it may change
  // without breaking the test.
  struct Case {
    const char* name;
    std::function<void(RawClient*)> send;
    const char* error;
  };
  const Case cases[] = {
      {"a bad greeting", [](RawClient* c) { c->SendRaw({2, 0, 0, 0, 0}); }, "hello does not start"},
      {"a hello of another sequence", [](RawClient* c) {
         // The greeting is sent by hand and is correct, so that the frame behind it, with 0x10 in
         // place of 0xF1, is what gets refused.
         c->SendRaw({1, 0, 0, 0, 0});
         c->sequence_ = 0x10;
         c->SendFrame(0, {1, 0, 0});
       }, "hello frame"},
      {"a sequence that jumps", [](RawClient* c) {
         c->Hello();
         // The sequence may move on by one at a time; this goes from 0xF1 straight to 0xF3.
         c->sequence_ += 2;
         c->SendFrame(8, {});
       }, "sequence"},
      {"advancing before the echo", [](RawClient* c) {
         c->Hello();
         c->sequence_ += 1;  // nothing answers a keep-alive, so 0xF2 is never echoed
         c->SendFrame(8, {});
         c->sequence_ += 1;
         c->SendFrame(8, {});
       }, "advanced before its echo"},
      {"an empty batch", [](RawClient* c) {
         c->Hello();
         c->SendFrame(3, {});
       }, "request batch of 4"},
      {"seventeen requests", [](RawClient* c) {
         c->Hello();
         // Seventeen requests of two words are 34 words, 136 bytes, and with the header a frame of
         // 140.
         c->SendFrame(3, std::vector<uint32_t>(34, 1));
       }, "frame of 140"},
      {"acknowledging more than was sent", [](RawClient* c) {
         c->Hello();
         // No file was requested, so no data is outstanding and even a single byte is too much.
         c->SendFrame(7, {1});
       }, "acknowledgement of 1 bytes"},
      {"a window of 0", [](RawClient* c) {
         c->Hello();
         c->SendFrame(16, {4, 0});
       }, "window"},
      {"an unknown type", [](RawClient* c) {
         c->Hello();
         c->SendFrame(9, {});
       }, "unknown type 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackFileServer server(Folder());
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.2", 0, &error)) << error;
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.2", server.Port()));
    c.send(&client);
    // Waiting for the close first means that the server has dealt with the bad frame before its
    // notes are read.
    EXPECT_TRUE(client.Closed());
    const auto errors = server.Errors();
    // Exactly one note: the connection ends at the first fault, and nothing after it is judged.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
}

TEST_F(LoopbackFileServerTest, StopIsBoundedWhenTheClientStopsReading) {
  LoopbackFileOptions o;
  o.fault = F::kIgnoreWindow;
  o.dataFrameSize = 32772;
  // A small receive buffer on the client side makes the server's sends back up sooner.
  Begin(o, 4096);
  // Far more than the socket buffers hold, never read: the server blocks in a send.
  client_.Request(std::vector<std::pair<uint32_t, uint32_t>>(16, {kLarge, 0}));
  std::vector<uint32_t> batch;
  for (int i = 0; i < 16; ++i) batch.insert(batch.end(), {kLarge, 0});
  // Four more batches bring the total to 80 copies of kLarge. SendFrame leaves the sequence alone,
  // which matters here: the client reads no echo, and advancing without one would be refused.
  for (int more = 0; more < 4; ++more) client_.SendFrame(3, batch);
  // Gives the server time to fill the buffers and get stuck in a send, the state in which Stop is
  // to be tested.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = Clock::now();
  server_->Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
}

}  // namespace
