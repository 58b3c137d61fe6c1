// Two reductions at once share nothing: each thread gets the output it gets alone.
#include "support/content/ContentMeshReduce.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Reduces a sphere and a grid one after the other for reference, then both at once on two threads
// for three rounds, and expects identical indices each time.
std::vector<uint16_t> Reduce(const ContentMesh& m, float limit) { return ContentMeshReduceToError(m, limit); }

TEST(MeshReduceConcurrency, TwoThreadsGetWhatEachGetsAlone) {
  const ContentMesh sphere = ContentMeshUvSphere(40, 20);
  const ContentMesh grid = ContentMeshGrid(40);
  const std::vector<uint16_t> sphereAlone = Reduce(sphere, 0.05f), gridAlone = Reduce(grid, 1.0f);
  // Without a real reduction, unchanged meshes would match and the comparison would prove nothing.
  ASSERT_LT(sphereAlone.size(), sphere.indices.size());
  ASSERT_LT(gridAlone.size(), grid.indices.size());
  for (int round = 0; round < 3; ++round) {
    std::vector<uint16_t> a, b;
    std::thread first([&] { a = Reduce(sphere, 0.05f); });
    std::thread second([&] { b = Reduce(grid, 1.0f); });
    first.join();
    second.join();
    EXPECT_EQ(a, sphereAlone);
    EXPECT_EQ(b, gridAlone);
  }
}

}  // namespace
