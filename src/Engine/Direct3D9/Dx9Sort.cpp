// Back-to-front order of transparent triangles.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"

#include <algorithm>
#include <utility>

namespace {

struct Tri {
  float key;
  uint16_t i[3];
};

bool Before(const Tri& a, const Tri& b) {
  if (a.key != b.key) return a.key > b.key;
  if (a.i[0] != b.i[0]) return a.i[0] < b.i[0];
  if (a.i[1] != b.i[1]) return a.i[1] < b.i[1];
  return a.i[2] < b.i[2];
}

// Kept between draws so that steady frames allocate nothing.
Array<Tri>& Scratch() {
  static Array<Tri> s_scratch;
  return s_scratch;
}

// Quicksort without recursion: the middle element is the pivot, the larger
// part waits on the stack while the smaller is sorted, so the stack stays
// within log2(n) entries. Bounds are explicit, so a comparator made partial by
// a NaN depth can misorder but never run past the range.
void Quicksort(Tri* t, uint32_t n) {
  struct Range {
    uint32_t lo, hi;
  };
  Range stack[64];
  uint32_t depth = 0;
  uint32_t lo = 0, hi = n;
  for (;;) {
    while (hi - lo > 1) {
      std::swap(t[lo], t[lo + (hi - lo) / 2]);
      uint32_t store = lo;
      for (uint32_t j = lo + 1; j < hi; ++j)
        if (Before(t[j], t[lo])) std::swap(t[++store], t[j]);
      std::swap(t[lo], t[store]);
      Range left{lo, store}, right{store + 1, hi};
      if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
      EDASSERT(depth < std::size(stack));
      stack[depth++] = right;
      lo = left.lo, hi = left.hi;
    }
    if (!depth) return;
    --depth;
    lo = stack[depth].lo, hi = stack[depth].hi;
  }
}

}  // namespace

void Dx9SortTriangles(uint16_t* indices, uint32_t triangles, const float* depths, uint32_t vertexCount,
                      uint32_t sortFlags) {
  if (triangles < 2 || !(sortFlags & DX9_SORT_FLAGS)) return;
  Array<Tri>& scratch = Scratch();
  scratch.GrowToCount(triangles);
  Tri* t = scratch.Data();
  for (uint32_t k = 0; k < triangles; ++k) {
    float d[3];
    for (int c = 0; c < 3; ++c) {
      const uint16_t index = indices[3 * k + c];
      t[k].i[c] = index;
      d[c] = index < vertexCount ? depths[index] : 0.0f;
    }
    if (sortFlags & DX9_SORT_MIN) t[k].key = std::min({d[0], d[1], d[2]});
    else if (sortFlags & DX9_SORT_SUM) t[k].key = d[0] + d[1] + d[2];
    else t[k].key = std::max({d[0], d[1], d[2]});
  }
  Quicksort(t, triangles);
  for (uint32_t k = 0; k < triangles; ++k)
    for (int c = 0; c < 3; ++c) indices[3 * k + c] = t[k].i[c];
}
