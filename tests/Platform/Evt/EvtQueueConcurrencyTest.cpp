// Event queues shared by threads: many producers, readers racing free and re-initialisation.
#include "Platform/Evt/EvtInternal.h"

#include "EvtQueueTestSupport.h"
#include "Platform/Evt/EvtQueueRead.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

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
