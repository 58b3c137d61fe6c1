#include "Base/rtl/IdMgrApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(IdMgr, IdsAndReuse) {
  int objects[5];
  struct Case {
    uint32_t flags;
    uint32_t firstId;
  } cases[] = {{0, 0}, {IDMGR_FLAG_RESERVE_ZERO, 1}, {IDMGR_FLAG_RESERVE_ZERO | IDMGR_FLAG_LOCKED, 1}};
  for (const Case& c : cases) {
    IdMgr<int> m(c.flags);
    uint32_t a = m.New(&objects[0]), b = m.New(&objects[1]), d = m.New(&objects[2]);
    EXPECT_EQ(a, c.firstId);
    EXPECT_EQ(b, c.firstId + 1);
    EXPECT_EQ(m.Get(b), &objects[1]);
    // Freed ids come back last in, first out.
    EXPECT_EQ(m.Free(a), &objects[0]);
    EXPECT_EQ(m.Free(d), &objects[2]);
    EXPECT_EQ(m.New(&objects[3]), d);
    EXPECT_EQ(m.New(&objects[4]), a);
    EXPECT_EQ(m.Get(a), &objects[4]);
    EXPECT_EQ(m.SlotCount(), c.firstId + 3);
    EXPECT_XQ_ASSERT(m.Get(c.firstId + 3), "out of range");
    EXPECT_XQ_ASSERT(m.New(nullptr), "object");
    EXPECT_EQ(m.Find(12345), nullptr);
    m.Free(b);
    EXPECT_XQ_ASSERT(m.Get(b), "not in use");
    EXPECT_XQ_ASSERT(m.Free(b), "not in use");
    EXPECT_EQ(m.Find(b), nullptr);
  }
  // With id 0 reserved, 0 is "none": never handed out, read as null.
  IdMgr<int> none(IDMGR_FLAG_RESERVE_ZERO);
  EXPECT_EQ(none.Get(0), nullptr);
  EXPECT_XQ_ASSERT(none.Free(0), "not in use");
  // Without it, an emptied slot 0 reads as null too.
  IdMgr<int> plain;
  plain.Free(plain.New(&objects[0]));
  EXPECT_EQ(plain.Get(0), nullptr);
}

// Freeing ids costs no heap call, however many are freed: the free list has
// room for every slot once the slots have grown.
TEST(IdMgr, FreeingIdsMakesNoHeapCalls) {
  std::vector<int> objects(300);
  IdMgr<int> m(IDMGR_FLAG_RESERVE_ZERO);
  std::vector<uint32_t> ids;
  for (int& o : objects) ids.push_back(m.New(&o));
  AllocCounter counter;
  for (uint32_t id : ids) m.Free(id);
  for (int& o : objects) m.New(&o);  // the freed ids again
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  EXPECT_EQ(m.SlotCount(), objects.size() + 1);
}

// Ids reserved for are handed out, freed and handed out again without a heap
// call, with or without id 0 kept back; one more than reserved grows the table.
TEST(IdMgr, ReservedIdsMakeNoHeapCalls) {
  constexpr uint32_t kReservedIds = 300;
  std::vector<int> objects(kReservedIds + 1);
  for (uint32_t flags : {0u, IDMGR_FLAG_RESERVE_ZERO}) {
    IdMgr<int> m(flags);
    const uint32_t firstId = flags & IDMGR_FLAG_RESERVE_ZERO ? 1 : 0;
    m.Reserve(kReservedIds);
    std::vector<uint32_t> ids(kReservedIds);
    AllocCounter counter;
    for (uint32_t i = 0; i < kReservedIds - firstId; ++i) ids[i] = m.New(&objects[i]);
    for (uint32_t i = 0; i < kReservedIds - firstId; ++i) m.Free(ids[i]);
    for (uint32_t i = 0; i < kReservedIds - firstId; ++i) m.New(&objects[i]);
    MemTestCounts counts = counter.Stop();
    EXPECT_EQ(counts.allocs + counts.reallocs, 0u) << flags;
    EXPECT_EQ(m.SlotCount(), kReservedIds) << flags;
    AllocCounter beyond;
    m.New(&objects[kReservedIds]);
    counts = beyond.Stop();
    EXPECT_GT(counts.allocs + counts.reallocs, 0u) << flags;
  }
}
