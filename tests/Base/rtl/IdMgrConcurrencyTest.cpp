/*
 * Four threads take, look up and free ids of one locked manager, and an id must lead back to the
 * object its thread registered.
 */
#include "Base/rtl/IdMgrApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(IdMgrConcurrency, LockedManagerFromThreads) {
  IdMgr<int> m(IDMGR_FLAG_RESERVE_ZERO | IDMGR_FLAG_LOCKED);
  static int objects[4][500];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&m, t] {
      std::vector<uint32_t> ids;
      for (int round = 0; round < 3; ++round) {
        for (int& o : objects[t]) ids.push_back(m.New(&o));
        for (size_t i = 0; i < ids.size(); ++i) {
          EXPECT_EQ(m.Get(ids[i]), &objects[t][i]);
        }
        for (uint32_t id : ids) m.Free(id);
        ids.clear();
      }
    });
  }
  for (auto& th : threads) th.join();
  // All 2000 ids held at once plus slot 0 make 2001; one thread alone needs 501.
  EXPECT_LE(m.SlotCount(), 2001u);
  EXPECT_GE(m.SlotCount(), 501u);
}

}  // namespace
