// Event queues: blocks, alignment, reading order, closing, and many producers.
#include "Platform/Evt/EvtInternal.h"

#include "Platform/Evt/EvtQueueRead.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {
struct Rec {
  uint32_t type;
  uint32_t length;
  bool marked;
  std::vector<uint8_t> data;
  uintptr_t address;
};

std::vector<Rec> Drain(EvtQueue* queue) {
  std::vector<Rec> out;
  EvtQueueReadAll(queue, [&](uint32_t type, uint32_t length, bool marked, const void* data) {
    auto* bytes = static_cast<const uint8_t*>(data);
    out.push_back({type, length, marked, {bytes, bytes + length}, reinterpret_cast<uintptr_t>(data)});
  });
  return out;
}

std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

uint32_t ActiveBlocks(EvtQueue* q) {
  uint32_t active, spare;
  EvtQueueTestCounts(q, &active, &spare);
  return active;
}
uint32_t SpareBlocks(EvtQueue* q) {
  uint32_t active, spare;
  EvtQueueTestCounts(q, &active, &spare);
  return spare;
}
}  // namespace

TEST(EvtQueue, RecordsKeepOrderAcrossBlocksAndStart4Aligned) {
  EvtQueue q;
  // Sizes chosen so that records cross the 8 KiB block edge, and lengths
  // that are not multiples of 4 (5 is followed by 3 skipped bytes).
  std::vector<uint32_t> sizes = {5, 0, 1, 3, 4000, 4000, 200, 7, 8200, 9000, 13, 65535};
  for (uint32_t i = 0; i < sizes.size(); ++i) {
    auto data = Bytes(sizes[i], static_cast<uint8_t>(i));
    ASSERT_EQ(EvtQueuePushMarked(&q, i + 10, sizes[i], data.data(), i & 1), 1);
  }
  EXPECT_GE(ActiveBlocks(&q), 4u);
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), sizes.size());
  for (uint32_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(recs[i].type, i + 10);
    EXPECT_EQ(recs[i].length, sizes[i]);
    EXPECT_EQ(recs[i].marked, (i & 1) != 0);
    EXPECT_EQ(recs[i].data, Bytes(sizes[i], static_cast<uint8_t>(i)));
    EXPECT_EQ(recs[i].address % 4, 0u) << "record " << i;
  }
  // A 5-byte record takes 12 bytes: header, data, 3 bytes of padding.
  EXPECT_EQ(recs[1].address - recs[0].address, 12u);
  EXPECT_TRUE(EvtQueueIsEmpty(&q));
}

TEST(EvtQueue, BigRecordGetsItsOwnBlockRoundedTo1024) {
  EvtQueue q;
  auto small = Bytes(16, 1);
  auto big = Bytes(8193, 2);
  EvtQueuePost(&q, 1, 16, small.data());
  EXPECT_EQ(EvtQueuePendingBytes(&q), 20u);
  EvtQueuePost(&q, 2, 8193, big.data());
  EXPECT_EQ(ActiveBlocks(&q), 2u);
  EXPECT_EQ(EvtQueuePendingBytes(&q), 20u + 8200u);
  EvtQueueBlock* last = q.active.Last();
  EXPECT_EQ(last->capacity, 9216u);  // 8,197 bytes rounded up to 1,024
  EXPECT_EQ(q.active.First()->capacity, EVT_QUEUE_BLOCK_MIN);
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].data, big);
}

TEST(EvtQueue, UnreadRecordsComeBeforeNewerPosts) {
  EvtQueue q;
  for (uint32_t i = 1; i <= 3; ++i) EvtQueuePost(&q, i, 4, &i);
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &q);
  uint32_t type, length;
  bool marked;
  ASSERT_TRUE(EvtQueueReadNext(&reader, &type, &length, &marked));
  ASSERT_TRUE(EvtQueueReadNext(&reader, &type, &length, &marked));
  EXPECT_EQ(type, 2u);
  EvtQueueUnread(&reader, type, length, marked);  // 2 goes back
  uint32_t four = 4;
  EvtQueuePost(&q, 4, 4, &four);  // posted while the reader works
  EvtQueueReadEnd(&reader);
  std::vector<uint32_t> order;
  for (const Rec& r : Drain(&q)) order.push_back(r.type);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 4}));
}

// With nothing posted while the reader worked, the block put back is the one
// written again: later posts follow the unread records in it, in order. Long
// records are counted as they are copied: the count the block takes up again
// must match, or the next reader waits for the wrong number of copies.
TEST(EvtQueue, PostsAfterAPutBackAppendToItsBlock) {
  for (uint32_t size : {4u, 300u}) {
    SCOPED_TRACE(size);
    EvtQueue q;
    for (uint32_t i = 1; i <= 2; ++i) EvtQueuePost(&q, i, size, Bytes(size, uint8_t(i)).data());
    {
      EvtQueueReader reader;
      EvtQueueReadBegin(&reader, &q);
      uint32_t type, length;
      bool marked;
      ASSERT_TRUE(EvtQueueReadNext(&reader, &type, &length, &marked));
      EvtQueueReadEnd(&reader);  // record 2 is left unread
    }
    const uint32_t pending = EvtQueuePendingBytes(&q);
    EvtQueuePost(&q, 3, size, Bytes(size, 3).data());
    EXPECT_EQ(ActiveBlocks(&q), 1u);
    EXPECT_EQ(EvtQueuePendingBytes(&q), pending + 4 + size);
    std::vector<uint32_t> order;
    for (const Rec& r : Drain(&q)) {
      order.push_back(r.type);
      EXPECT_EQ(r.data, Bytes(size, uint8_t(r.type)));
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 3}));
  }
}

TEST(EvtQueue, UnreadOfOddLengthAndWrongType) {
  EvtQueue q;
  uint8_t five[5] = {1, 2, 3, 4, 5};
  EvtQueuePost(&q, 9, 5, five);
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &q);
  uint32_t type, length;
  bool marked;
  ASSERT_TRUE(EvtQueueReadNext(&reader, &type, &length, &marked));
  EXPECT_XQ_ASSERT(EvtQueueUnread(&reader, 8, length, marked), "EvtQueueUnread");
  EvtQueueUnread(&reader, type, length, marked);
  const void* again = EvtQueueReadNext(&reader, &type, &length, &marked);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::memcmp(again, five, 5), 0);
  EvtQueueReadEnd(&reader);
}

TEST(EvtQueue, ShutdownClosesAndIsItselfRead) {
  EvtQueue q;
  uint32_t v = 1;
  EXPECT_EQ(EvtQueuePost(&q, 1, 4, &v), 1);
  EXPECT_EQ(EvtQueuePost(&q, EVT_SHUTDOWN, 0, nullptr), 1);
  uint32_t pending = EvtQueuePendingBytes(&q);
  EXPECT_EQ(EvtQueuePost(&q, 2, 4, &v), 0);
  const uint32_t sizes[] = {4};
  const void* pieces[] = {&v};
  EXPECT_EQ(EvtQueuePostGather(&q, 0, 0, 1, sizes, pieces), 0);
  EXPECT_EQ(EvtQueuePendingBytes(&q), pending);
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].type, uint32_t(EVT_SHUTDOWN));
}

TEST(EvtQueue, MarkPostsAndGatherLayout) {
  EvtQueue q;
  EvtQueueSetMarkPosts(&q, true);
  const char a[] = "abc";
  const char b[] = "defgh";
  const uint32_t sizes[] = {3, 0, 5};
  const void* pieces[] = {a, nullptr, b};
  ASSERT_EQ(EvtQueuePostGather(&q, 77, 0x1234, 3, sizes, pieces), 1);
  EvtQueuePushMarked(&q, 3, 0, nullptr, false);  // an explicit mark wins
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].type, uint32_t(EVT_POSTED));
  EXPECT_TRUE(recs[0].marked);
  EXPECT_FALSE(recs[1].marked);
  ASSERT_EQ(recs[0].length, 12u + 8u);
  EvtPostBody body;
  std::memcpy(&body, recs[0].data.data(), sizeof body);
  EXPECT_EQ(body.code, 0x1234u);
  EXPECT_EQ(body.source, 77u);
  EXPECT_EQ(body.bytes, 8u);
  EXPECT_EQ(std::memcmp(recs[0].data.data() + 12, "abcdefgh", 8), 0);
}

TEST(EvtQueue, GatherThatDoesNotFitStartsAWholeRecordInANewBlock) {
  EvtQueue q;
  auto filler = Bytes(8000, 3);
  EvtQueuePost(&q, 1, 8000, filler.data());
  auto first = Bytes(100, 4);
  auto second = Bytes(300, 5);
  const uint32_t sizes[] = {100, 300};
  const void* pieces[] = {first.data(), second.data()};
  ASSERT_EQ(EvtQueuePostGather(&q, 1, 2, 2, sizes, pieces), 1);
  EXPECT_EQ(ActiveBlocks(&q), 2u);
  EXPECT_EQ(q.active.First()->writePos, 8004u);  // the old block holds no part of it
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 2u);
  std::vector<uint8_t> joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_EQ(std::vector<uint8_t>(recs[1].data.begin() + 12, recs[1].data.end()), joined);
}

TEST(EvtQueue, OversizeRecordsAndBadArgumentsAssert) {
  EvtQueue q;
  std::vector<uint8_t> big(70000);
  EXPECT_XQ_ASSERT(EvtQueuePost(&q, 1, 65536, big.data()), "65,535");
  EXPECT_XQ_ASSERT(EvtQueuePostTwo(&q, 1, 60000, big.data(), 6000, big.data()), "65,535");
  const uint32_t sizes[] = {60000, 5524};
  const void* pieces[] = {big.data(), big.data()};
  EXPECT_XQ_ASSERT(EvtQueuePostGather(&q, 0, 0, 2, sizes, pieces), "65,523");
  const uint32_t fits[] = {60000, 5523};
  EXPECT_EQ(EvtQueuePostGather(&q, 0, 0, 2, fits, pieces), 1);
  EXPECT_XQ_ASSERT(EvtQueuePost(&q, 0x8000, 0, nullptr), "type");
  EXPECT_XQ_ASSERT(EvtQueuePost(&q, 1, 4, nullptr), "size without data");
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].length, 65535u);
}

TEST(EvtQueue, SpentBlocksAreReusedAndASteadyStreamAllocatesNothing) {
  EvtQueue q;
  auto data = Bytes(100, 9);
  // A reader works while 30 posts arrive: the writers need a second block.
  auto readWhilePosting = [&] {
    EvtQueueReader reader;
    EvtQueueReadBegin(&reader, &q);
    for (int i = 0; i < 30; ++i) EvtQueuePost(&q, 1, 100, data.data());
    uint32_t type, length;
    bool marked;
    while (EvtQueueReadNext(&reader, &type, &length, &marked)) {
    }
    EvtQueueReadEnd(&reader);
  };
  for (int round = 0; round < 4; ++round) readWhilePosting();  // warm up
  std::vector<EvtQueueBlock*> seen;
  for (EvtQueueBlock* b : q.active) seen.push_back(b);
  for (EvtQueueBlock* b : q.spare) seen.push_back(b);
  EXPECT_LE(seen.size(), 2u);
  for (int round = 0; round < 20; ++round) {
    readWhilePosting();
    for (EvtQueueBlock* b : q.active) EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
  }
  // A burst's extra blocks are given back when data waits again.
  std::vector<uint8_t> chunk(4000);
  for (int i = 0; i < 20; ++i) EvtQueuePost(&q, 1, 4000, chunk.data());
  Drain(&q);
  EXPECT_GE(SpareBlocks(&q), 8u);
  EvtQueuePost(&q, 1, 4, chunk.data());
  Drain(&q);
  EXPECT_LE(SpareBlocks(&q), 2u);  // one kept for one block of data, and the one just read
}

TEST(EvtQueue, ReaderOutlivesAFreedQueue) {
  EvtQueue q;
  uint32_t v = 5;
  EvtQueuePost(&q, 1, 4, &v);
  EvtQueuePost(&q, 2, 4, &v);
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &q);
  EvtQueueFree(&q);
  uint32_t type, length;
  bool marked;
  int n = 0;
  while (EvtQueueReadNext(&reader, &type, &length, &marked)) ++n;
  EXPECT_EQ(n, 2);
  EvtQueueReadEnd(&reader);
  EXPECT_TRUE(EvtQueueIsEmpty(&q));
}

// Producers post numbered records while the reader drains: nothing is lost
// and each producer's records arrive in the order posted. The sizes mix short
// records (copied under the lock) with long ones (copied outside it).
TEST(EvtQueueConcurrency, ManyProducersNoLossFifoPerProducer) {
  constexpr uint32_t kProducers = 4;
  constexpr uint32_t kPerProducer = 20000;
  EvtQueue q;
  std::atomic<uint32_t> done{0};
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      uint8_t pad[400] = {};
      for (uint32_t i = 0; i < kPerProducer; ++i) {
        uint32_t body[2] = {p, i};
        const uint32_t sizes[] = {8, i % 397};
        const void* pieces[] = {body, pad};
        while (!EvtQueuePostGather(&q, p, i, 2, sizes, pieces)) {
        }
      }
      done.fetch_add(1);
    });
  }
  std::vector<uint32_t> next(kProducers, 0);
  uint64_t received = 0;
  bool ok = true;
  for (;;) {
    bool finished = done.load() == kProducers;
    EvtQueueReadAll(&q, [&](uint32_t type, uint32_t, bool, const void* data) {
      EvtPostBody body;
      std::memcpy(&body, data, sizeof body);
      uint32_t words[2];
      std::memcpy(words, static_cast<const uint8_t*>(data) + 12, 8);
      ok = ok && type == EVT_POSTED && body.source < kProducers && words[0] == body.source &&
           words[1] == next[body.source] && body.code == words[1] &&
           body.bytes == 8 + words[1] % 397;
      if (body.source < kProducers) next[body.source] = words[1] + 1;
      ++received;
    });
    if (finished && EvtQueueIsEmpty(&q)) break;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(received, uint64_t(kProducers) * kPerProducer);
  for (uint32_t p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kPerProducer);
}

// One thread reads (takes, reads part or all, ends) while another frees and
// re-initialises the queue and posts a numbered round after each reset. A
// reader detached by the reset keeps to its own blocks: it must never put
// records of an old round back, so each round is read from its first record
// on, in order, and never after a newer one, and the queue keeps working.
TEST(EvtQueueConcurrency, ReaderRacesFreeAndInit) {
  constexpr uint32_t kRounds = 20000;
  constexpr uint32_t kPerRound = 6;
  struct Head {
    uint32_t round;
    uint32_t seq;
  };
  auto fill = [](uint8_t* at, uint32_t size, uint32_t round, uint32_t seq) {
    Head head{round, seq};
    std::memcpy(at, &head, sizeof head);
    for (uint32_t i = sizeof head; i < size; ++i) at[i] = static_cast<uint8_t>(round + seq + i);
  };
  // Short records are copied under the lock, long ones outside it; two or
  // three fill a block, so reading spends blocks while the reset runs.
  auto sizeOf = [](uint32_t seq) { return 16 + (seq * 1237u) % 3600u; };
  EvtQueue q;
  std::atomic<uint32_t> published{0};  // the round whose reset is complete
  std::atomic<bool> done{false};
  std::thread resetter([&] {
    std::vector<uint8_t> buf(4096);
    for (uint32_t round = 1; round <= kRounds; ++round) {
      EvtQueueInit(&q);
      published.store(round, std::memory_order_release);
      for (uint32_t seq = 0; seq < kPerRound; ++seq) {
        fill(buf.data(), sizeOf(seq), round, seq);
        EXPECT_EQ(EvtQueuePost(&q, 1, sizeOf(seq), buf.data()), 1);
      }
    }
    done.store(true, std::memory_order_release);
  });

  uint32_t lastRound = 0, nextSeq = 0, read = 0, stale = 0, disorder = 0, damaged = 0;
  std::vector<uint8_t> expect(4096);
  for (uint32_t pass = 0;; ++pass) {
    bool finished = done.load(std::memory_order_acquire);
    uint32_t floor = published.load(std::memory_order_acquire);
    EvtQueueReader reader;
    EvtQueueReadBegin(&reader, &q);
    // Some passes stop early, leaving unread records for the queue to keep.
    uint32_t budget = finished ? ~0u : pass % 4;
    uint32_t type, length;
    bool marked;
    while (budget--) {
      const void* data = EvtQueueReadNext(&reader, &type, &length, &marked);
      if (!data) break;
      Head head;
      std::memcpy(&head, data, sizeof head);
      ++read;
      if (head.round < floor || head.round < lastRound) {
        ++stale;
      } else if (head.seq != (head.round == lastRound ? nextSeq : 0)) {
        ++disorder;
      }
      lastRound = head.round;
      nextSeq = head.seq + 1;
      if (head.seq < kPerRound && length == sizeOf(head.seq)) {
        fill(expect.data(), length, head.round, head.seq);
        damaged += std::memcmp(data, expect.data(), length) != 0;
      } else {
        ++damaged;
      }
    }
    EvtQueueReadEnd(&reader);
    if (finished) break;
  }
  resetter.join();
  EXPECT_EQ(stale, 0u);
  EXPECT_EQ(disorder, 0u);
  EXPECT_EQ(damaged, 0u);
  EXPECT_GT(read, 0u);
  // The final round was read whole.
  EXPECT_EQ(lastRound, kRounds);
  EXPECT_EQ(nextSeq, kPerRound);

  // The lists survived: the queue takes, keeps and gives back as before.
  EvtQueueInit(&q);
  auto data = Bytes(3000, 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(EvtQueuePost(&q, 2, 3000, data.data()), 1);
  EXPECT_EQ(ActiveBlocks(&q), 4u);  // two records a block
  std::vector<Rec> got = Drain(&q);
  ASSERT_EQ(got.size(), 8u);
  for (const Rec& r : got) EXPECT_EQ(r.data, data);
  EXPECT_EQ(ActiveBlocks(&q), 0u);
  EXPECT_LE(SpareBlocks(&q), 4u);
  EXPECT_TRUE(EvtQueueIsEmpty(&q));
}

namespace {
// A numbered record whose every byte follows from its producer, number and
// size, so a record read while still being copied, or copied over, shows.
struct Stamp {
  uint32_t producer;
  uint32_t seq;
};
uint32_t StampedSize(uint32_t producer, uint32_t seq) {
  // Mostly long records (copied outside the lock), some short ones.
  const uint32_t r = (seq * 2654435761u + producer * 40503u) >> 20;
  return r % 4 == 0 ? 8 + r % 200 : 300 + r % 3000;
}
void Stamped(uint8_t* at, uint32_t size, uint32_t producer, uint32_t seq) {
  Stamp stamp{producer, seq};
  std::memcpy(at, &stamp, sizeof stamp);
  for (uint32_t i = sizeof stamp; i < size; ++i) at[i] = static_cast<uint8_t>(producer * 31 + seq + i);
}
bool StampIsWhole(const void* data, uint32_t length, Stamp* stamp) {
  if (length < sizeof *stamp) return false;
  std::memcpy(stamp, data, sizeof *stamp);
  if (length != StampedSize(stamp->producer, stamp->seq)) return false;
  std::vector<uint8_t> expect(length);
  Stamped(expect.data(), length, stamp->producer, stamp->seq);
  return std::memcmp(data, expect.data(), length) == 0;
}

constexpr uint32_t kStampProducers = 3;
constexpr uint32_t kStampsEach = 6000;

// Producer p posts its stamped records as type 1 + p, then counts itself
// done. With `pause` it yields now and then, so that at times nothing is posted.
std::vector<std::thread> StartStampedProducers(EvtQueue* q, std::atomic<uint32_t>* done, bool pause) {
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kStampProducers; ++p) {
    producers.emplace_back([=] {
      std::vector<uint8_t> buf(4096);
      for (uint32_t i = 0; i < kStampsEach; ++i) {
        const uint32_t size = StampedSize(p, i);
        Stamped(buf.data(), size, p, i);
        EXPECT_EQ(EvtQueuePost(q, 1 + p, size, buf.data()), 1);
        if (pause && i % 64 == 0) std::this_thread::yield();
      }
      done->fetch_add(1);
    });
  }
  return producers;
}

// A record of those producers: whole, and of the type its producer posts.
bool StampIsSound(uint32_t type, const void* data, uint32_t length, Stamp* stamp) {
  return StampIsWhole(data, length, stamp) && stamp->producer < kStampProducers &&
         type == 1 + stamp->producer;
}
}  // namespace

// Producers post long records (copied outside the lock) while the reader
// takes the queue and reads only a few records a pass, at times stepping back
// over the last: the rest goes back to the queue, and when nothing was posted
// meanwhile its last block is written again, with copies going on in it while
// the next reader seals it. Nothing is lost, damaged or reordered.
TEST(EvtQueueConcurrency, PartialReadsPutBackBlocksThatLongCopiesAppendTo) {
  constexpr uint32_t kProducers = kStampProducers;
  EvtQueue q;
  std::atomic<uint32_t> done{0};
  // Pauses let the reader put blocks back while nothing is posted.
  std::vector<std::thread> producers = StartStampedProducers(&q, &done, true);
  std::vector<uint32_t> next(kProducers, 0);
  uint32_t received = 0, damaged = 0, disorder = 0;
  for (uint32_t pass = 0;; ++pass) {
    const bool finished = done.load() == kProducers;
    EvtQueueReader reader;
    EvtQueueReadBegin(&reader, &q);
    uint32_t budget = finished ? ~0u : pass % 5;
    uint32_t type, length;
    bool marked;
    while (budget--) {
      const void* data = EvtQueueReadNext(&reader, &type, &length, &marked);
      if (!data) break;
      Stamp stamp;
      if (!StampIsSound(type, data, length, &stamp)) {
        ++damaged;
        continue;
      }
      if (stamp.seq != next[stamp.producer]) ++disorder;
      if (!finished && pass % 7 == 0 && budget == 0) {
        EvtQueueUnread(&reader, type, length, marked);  // read again by the next pass
        break;
      }
      next[stamp.producer] = stamp.seq + 1;
      ++received;
    }
    EvtQueueReadEnd(&reader);
    if (finished && EvtQueueIsEmpty(&q)) break;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_EQ(damaged, 0u);
  EXPECT_EQ(disorder, 0u);
  EXPECT_EQ(received, kProducers * kStampsEach);
}

// Producers post long records while another thread frees and re-initialises
// the queue again and again: a free waits for the copies under way into the
// blocks it frees, and a reader detached by it keeps only whole records.
// Records are lost with each reset, but those read are whole and each
// producer's stay in order.
TEST(EvtQueueConcurrency, FreeWaitsForLongCopiesInFlight) {
  constexpr uint32_t kProducers = kStampProducers;
  EvtQueue q;
  std::atomic<uint32_t> done{0};
  std::vector<std::thread> producers = StartStampedProducers(&q, &done, false);
  std::atomic<bool> stop{false};
  uint32_t resets = 0;
  std::thread resetter([&] {
    while (!stop.load()) {
      EvtQueueInit(&q);
      ++resets;
      std::this_thread::yield();
    }
  });
  std::vector<int64_t> last(kProducers, -1);
  uint32_t received = 0, damaged = 0, disorder = 0;
  for (;;) {
    const bool finished = done.load() == kProducers;
    EvtQueueReadAll(&q, [&](uint32_t type, uint32_t length, bool, const void* data) {
      Stamp stamp;
      if (!StampIsSound(type, data, length, &stamp)) {
        ++damaged;
        return;
      }
      if (int64_t(stamp.seq) <= last[stamp.producer]) ++disorder;
      last[stamp.producer] = stamp.seq;
      ++received;
    });
    if (finished) break;
  }
  stop.store(true);
  resetter.join();
  for (std::thread& t : producers) t.join();
  EXPECT_EQ(damaged, 0u);
  EXPECT_EQ(disorder, 0u);
  EXPECT_GT(resets, 0u);
  EXPECT_GT(received, 0u);
}
