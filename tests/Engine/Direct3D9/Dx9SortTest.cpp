// Back-to-front order of transparent triangles against a reference sort.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

using Triangle = std::array<uint16_t, 3>;

// The order the sorter must give, by a plain stable sort.
std::vector<uint16_t> Reference(const std::vector<uint16_t>& indices, const std::vector<float>& depths,
                                uint32_t flags) {
  struct Keyed {
    float key;
    Triangle t;
  };
  std::vector<Keyed> tris;
  for (size_t k = 0; k < indices.size(); k += 3) {
    const float a = depths[indices[k]], b = depths[indices[k + 1]], c = depths[indices[k + 2]];
    // The sort key is the smallest depth, the sum or the largest depth of the three corners; a
    // flag that is neither MIN nor SUM counts as MAX here. Corners at depths 3, 1 and 2 give 1, 6
    // or 3.
    const float key = flags == DX9_SORT_MIN ? std::min({a, b, c}) : flags == DX9_SORT_SUM ? a + b + c
                                                                                           : std::max({a, b, c});
    tris.push_back({key, {indices[k], indices[k + 1], indices[k + 2]}});
  }
  // Larger keys come first, and equal keys fall back to the ascending index triple. Triangles that
  // still tie are identical, so the expected order does not depend on the input order.
  std::stable_sort(tris.begin(), tris.end(), [](const Keyed& x, const Keyed& y) {
    return x.key != y.key ? x.key > y.key : x.t < y.t;
  });
  std::vector<uint16_t> out;
  for (const Keyed& k : tris) out.insert(out.end(), k.t.begin(), k.t.end());
  return out;
}

TEST(Dx9Sort, RandomMeshesMatchTheReferenceForEveryKey) {
  std::mt19937 rng(80);
  for (uint32_t flags : {DX9_SORT_MIN, DX9_SORT_SUM, DX9_SORT_MAX}) {
    for (uint32_t triangles : {2u, 3u, 17u, 500u, 4000u}) {
      SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags << std::dec << ", " << triangles);
      // Two triangles draw on 2 vertices and 4000 on 2001, which stays well within 16-bit indices.
      const uint32_t vertices = 1 + triangles / 2;
      // Few distinct depths and shared vertices, so that equal keys are common.
      std::vector<float> depths(vertices);
      // Whole depths from 0 to 6 add up exactly in float, so a sum key cannot differ with the
      // order of the additions.
      for (float& d : depths) d = float(rng() % 7);
      std::vector<uint16_t> indices(3 * triangles);
      for (uint16_t& i : indices) i = uint16_t(rng() % vertices);
      const std::vector<uint16_t> want = Reference(indices, depths, flags);
      Dx9SortTriangles(indices.data(), triangles, depths.data(), vertices, flags);
      EXPECT_EQ(indices, want);
    }
  }
}

TEST(Dx9Sort, SortedAndReverseSortedInputsAndEdgeCases) {
  // Already in order and in reverse order: the middle pivot keeps both fast.
  std::vector<float> depths(3000);
  for (uint32_t v = 0; v < depths.size(); ++v) depths[v] = float(v);
  std::vector<uint16_t> ascending, descending;
  // Triangle k owns vertices 3k to 3k + 2, so its MAX key is 3k + 2 and the last triangle ends at
  // vertex 2999, the last depth.
  for (uint16_t k = 0; k < 1000; ++k) {
    ascending.insert(ascending.end(), {uint16_t(3 * k), uint16_t(3 * k + 1), uint16_t(3 * k + 2)});
  }
  descending = Reference(ascending, depths, DX9_SORT_MAX);
  std::vector<uint16_t> a = ascending, d = descending;
  Dx9SortTriangles(a.data(), 1000, depths.data(), 3000, DX9_SORT_MAX);
  Dx9SortTriangles(d.data(), 1000, depths.data(), 3000, DX9_SORT_MAX);
  EXPECT_EQ(a, descending);
  EXPECT_EQ(d, descending);

  // One triangle, or no sort flag, leaves the order alone; an index beyond the
  // depths counts as depth 0 instead of reading past them.
  std::vector<uint16_t> one = {2, 0, 1};
  Dx9SortTriangles(one.data(), 1, depths.data(), 3, DX9_SORT_MIN);
  EXPECT_EQ(one, (std::vector<uint16_t>{2, 0, 1}));
  std::vector<uint16_t> two = {0, 1, 2, 3, 4, 5};
  Dx9SortTriangles(two.data(), 2, depths.data(), 6, 0);
  EXPECT_EQ(two, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  // The vector still holds 3000 depths, but the count passed is 3. The first triangle sums to 3
  // and the second to 0, so the order stands; the stored depths 900 to 902 would sum to 2703 and
  // swap them.
  std::vector<uint16_t> wild = {0, 1, 2, 900, 901, 902};
  Dx9SortTriangles(wild.data(), 2, depths.data(), 3, DX9_SORT_SUM);
  EXPECT_EQ(wild, (std::vector<uint16_t>{0, 1, 2, 900, 901, 902}));
}

TEST(Dx9Sort, RepeatedSortsAllocateNothing) {
  std::vector<float> depths = {3, 1, 2, 5};
  std::vector<uint16_t> indices = {0, 1, 2, 1, 2, 3, 0, 2, 3};
  // This first call stays outside the counter, so storage kept between calls may still grow here;
  // the counted calls have the same size.
  Dx9SortTriangles(indices.data(), 3, depths.data(), 4, DX9_SORT_SUM);
  AllocCounter counter;
  for (int i = 0; i < 10; ++i) Dx9SortTriangles(indices.data(), 3, depths.data(), 4, DX9_SORT_SUM);
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

}  // namespace
