// Expansions on several threads at once share the records' marks under the
// dependency lock: each thread, with its own state, must always get the
// same complete, ordered answer.
#include "Archive/FcDepApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<uint32_t> Expand(FcDepExpandState** state, const std::vector<uint32_t>& bases) {
  Array<FcDepPair> pairs;
  for (uint32_t b : bases) pairs.Add({0, b});
  FcDepExpand(&pairs, state, false);
  std::vector<uint32_t> out;
  for (const FcDepPair& p : pairs) out.push_back(p.baseId);
  return out;
}

TEST(FcDepConcurrency, ThreadsExpandingTogetherEachGetTheWholeAnswer) {
  FcDepFree();
  // A chain 100 <- 101 <- ... <- 399 with a cycle at its top, so every
  // expansion marks and unmarks many shared records.
  std::vector<ContentRecord> records;
  for (uint32_t b = 100; b < 400; ++b) records.push_back({b + 1000, b, {b == 100 ? 399u : b - 1}});
  ContentBytes table = ContentDepTable(records);
  ASSERT_EQ(FcDepLoad(uint32_t(table.size()), table.data()), FC_DEP_OK);

  FcDepExpandState* mine = nullptr;
  std::vector<uint32_t> want[3] = {Expand(&mine, {399}), Expand(&mine, {250}), Expand(&mine, {120, 399})};
  FcDepExpandFree(mine);
  ASSERT_EQ(want[0].size(), 300u);

  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      FcDepExpandState* state = nullptr;
      for (int round = 0; round < 60; ++round) {
        int which = (round + t) % 3;
        const std::vector<uint32_t> request = which == 0 ? std::vector<uint32_t>{399}
                                              : which == 1 ? std::vector<uint32_t>{250}
                                                           : std::vector<uint32_t>{120, 399};
        if (Expand(&state, request) != want[which]) ++bad;
      }
      FcDepExpandFree(state);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, 0);
  FcDepFree();
}

}  // namespace
