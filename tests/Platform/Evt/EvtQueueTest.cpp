// Event queues: blocks, alignment, reading order and closing.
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

TEST(EvtQueue, RecordsKeepOrderAcrossBlocksAndStart4Aligned) {
  EvtQueue q;
  // Sizes chosen so that records cross the 8 KiB block edge, and lengths
  // that are not multiples of 4 (5 is followed by 3 skipped bytes).
  std::vector<uint32_t> sizes = {5, 0, 1, 3, 4000, 4000, 200, 7, 8200, 9000, 13, 65535};
  for (uint32_t i = 0; i < sizes.size(); ++i) {
    // Each payload gets its own seed, so a record read back in the wrong place differs in its
    // bytes as well as in its type.
    auto data = Bytes(sizes[i], static_cast<uint8_t>(i));
    ASSERT_EQ(EvtQueuePushMarked(&q, i + 10, sizes[i], data.data(), i & 1), 1);
  }
  // The first six records take 12 + 4 + 8 + 8 + 4004 + 4004 = 8,040 bytes, so the 200-byte one,
  // 204 with its header, passes 8,192 and opens a second block. The 8,200 and 9,000-byte records
  // each need a larger block of their own, which gives the lower bound of four.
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
  // 4 header bytes and 16 data bytes, which need no padding.
  EXPECT_EQ(EvtQueuePendingBytes(&q), 20u);
  EvtQueuePost(&q, 2, 8193, big.data());
  EXPECT_EQ(ActiveBlocks(&q), 2u);
  // 4 + 8,193 = 8,197 bytes are padded to 8,200. The pending count follows the padded records, not
  // the capacity of the blocks.
  EXPECT_EQ(EvtQueuePendingBytes(&q), 20u + 8200u);
  EvtQueueBlock* last = q.active.Last();
  EXPECT_EQ(last->capacity, 9216u);  // 8,197 bytes rounded up to 1,024
  EXPECT_EQ(q.active.First()->capacity, EVT_QUEUE_BLOCK_MIN);
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].data, big);
}

// The reader works on what it took at the start, while a new post goes to the queue. Ending the
// read must put the leftovers in front of that post, or 4 would be read before 2 and 3.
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
  // The arguments have to be those of the record read last, because the reader steps back by that
  // record's size.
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
  // One short and one long size, because the two are counted differently while they are copied.
  // Both are multiples of 4, so the arithmetic below needs no padding.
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
    // Taken after the read has ended, so it stands for record 2 alone, and the next post must add
    // exactly its own header and data to it.
    const uint32_t pending = EvtQueuePendingBytes(&q);
    EvtQueuePost(&q, 3, size, Bytes(size, 3).data());
    // A second block here would mean that the post did not continue in the block put back.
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
  // The record just read has type 9, so giving back type 8 asserts. The reader must not have
  // moved, since the correct call that follows still has to find the record.
  EXPECT_XQ_ASSERT(EvtQueueUnread(&reader, 8, length, marked), "EvtQueueUnread");
  EvtQueueUnread(&reader, type, length, marked);
  const void* again = EvtQueueReadNext(&reader, &type, &length, &marked);
  ASSERT_TRUE(again);
  // Stepping back has to cover the padding too: the record takes 12 bytes, and going back by 4 + 5
  // = 9 would land inside it instead of on its header.
  EXPECT_EQ(std::memcmp(again, five, 5), 0);
  EvtQueueReadEnd(&reader);
}

// The shutdown record is accepted like any other and closes the queue behind itself. Both ways of
// posting then return 0, and the unchanged pending count shows that a refused post leaves no bytes
// behind.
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
  // The empty piece in the middle has a null pointer, which is allowed for a size of 0 and adds
  // nothing to the record.
  const uint32_t sizes[] = {3, 0, 5};
  const void* pieces[] = {a, nullptr, b};
  ASSERT_EQ(EvtQueuePostGather(&q, 77, 0x1234, 3, sizes, pieces), 1);
  EvtQueuePushMarked(&q, 3, 0, nullptr, false);  // an explicit mark wins
  auto recs = Drain(&q);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].type, uint32_t(EVT_POSTED));
  EXPECT_TRUE(recs[0].marked);
  EXPECT_FALSE(recs[1].marked);
  // A body of 12 bytes, then 3 + 0 + 5 bytes of pieces. The pieces follow each other without
  // padding, which the final comparison with "abcdefgh" relies on.
  ASSERT_EQ(recs[0].length, 12u + 8u);
  EvtPostBody body;
  std::memcpy(&body, recs[0].data.data(), sizeof body);
  EXPECT_EQ(body.code, 0x1234u);
  EXPECT_EQ(body.source, 77u);
  EXPECT_EQ(body.bytes, 8u);
  EXPECT_EQ(std::memcmp(recs[0].data.data() + 12, "abcdefgh", 8), 0);
}

// The filler takes 8,004 of 8,192 bytes and leaves 188. The header, body and first piece would
// still fit with 4 + 12 + 100 = 116 bytes, but the whole record needs 416. The room must therefore
// be judged for the whole record before the first piece is copied.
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
  // The 12-byte body counts towards the length: 60,000 + 5,524 + 12 = 65,536 is one too many,
  // while 5,523 gives exactly 65,535.
  const uint32_t sizes[] = {60000, 5524};
  const void* pieces[] = {big.data(), big.data()};
  EXPECT_XQ_ASSERT(EvtQueuePostGather(&q, 0, 0, 2, sizes, pieces), "65,523");
  const uint32_t fits[] = {60000, 5523};
  EXPECT_EQ(EvtQueuePostGather(&q, 0, 0, 2, fits, pieces), 1);
  EXPECT_XQ_ASSERT(EvtQueuePost(&q, 0x8000, 0, nullptr), "type");
  EXPECT_XQ_ASSERT(EvtQueuePost(&q, 1, 4, nullptr), "size without data");
  // The refused calls must have left nothing in the queue, so the one gather that fits is all
  // there is to read.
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
    // 30 records of 104 bytes are 3,120 bytes and fit one block. Each round reads the posts of the
    // round before while its own arrive, so two blocks taking turns are enough.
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
    // Comparing addresses with the warmed-up set shows that a block is reused and not replaced by
    // a new one.
    for (EvtQueueBlock* b : q.active) EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
  }
  // A burst's extra blocks are given back when data waits again.
  std::vector<uint8_t> chunk(4000);
  // Two records of 4,004 bytes fit an 8,192-byte block, so 20 of them spread over about ten
  // blocks, which the drain then leaves as spares.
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
  // The reader already holds the records, so freeing the queue must not release the blocks it is
  // still reading.
  EvtQueueFree(&q);
  uint32_t type, length;
  bool marked;
  int n = 0;
  while (EvtQueueReadNext(&reader, &type, &length, &marked)) ++n;
  EXPECT_EQ(n, 2);
  EvtQueueReadEnd(&reader);
  // Both records were read, so ending the read has nothing to put back into the freed queue.
  EXPECT_TRUE(EvtQueueIsEmpty(&q));
}
