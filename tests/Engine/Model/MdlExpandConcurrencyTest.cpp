// Two expansions at once share nothing: each writes the bytes it writes alone.
#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Both outputs of one expansion, serialised.
std::vector<uint8_t> Expand(const ContentBytes& file) {
  HRiff delivered = RiffOpen(RIFF_MODE_CALLER_BLOCK, uint32_t(file.size()), file.data());
  // Each call makes its own output files, so two calls running at once meet only in what
  // MdlExpandChunks itself uses.
  HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
  const int result = MdlExpandChunks(u"model.mdl", delivered, bloated, collision);
  Array<uint8_t> out;
  // The result goes first, so the test can check success in byte 0 and then compare result and
  // both outputs as one block.
  out.Add(uint8_t(result));
  RiffSerialize(bloated, &out);
  RiffSerialize(collision, &out);
  HandleClose(delivered);
  HandleClose(bloated);
  HandleClose(collision);
  return {out.begin(), out.end()};
}

TEST(MdlExpandConcurrency, TwoThreadsWriteWhatEachWritesAlone) {
  ContentModel grid = ContentModelGrid(40);
  grid.reduction1 = 0.1f;
  ContentModel sphere = ContentModelSphere(24);
  sphere.reduction1 = 0.05f;
  sphere.packedCloth = {ContentModelCape(6, 5)};
  const ContentBytes a = ContentModelDelivered(grid).Bytes(), b = ContentModelDelivered(sphere).Bytes();
  // The reference outputs are made one after the other, before a second thread exists.
  const std::vector<uint8_t> aAlone = Expand(a), bAlone = Expand(b);
  ASSERT_EQ(aAlone[0], 1);
  ASSERT_EQ(bAlone[0], 1);
  for (int round = 0; round < 3; ++round) {
    std::vector<uint8_t> x, y;
    // Each thread writes its own vector, and both are joined before the vectors are read.
    std::thread first([&] { x = Expand(a); });
    std::thread second([&] { y = Expand(b); });
    first.join();
    second.join();
    EXPECT_EQ(x, aAlone);
    EXPECT_EQ(y, bAlone);
  }
}

}  // namespace
