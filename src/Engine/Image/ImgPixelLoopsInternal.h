#pragma once
// Included first by the files of per-pixel row loops (the conversions): the
// compiler vectorises their loops at any optimisation level (clang does so
// already), and XQ_IMG_VECTOR_CLONES builds a function again for AVX2, picked
// at load time where the processor has it. Only for those files: the pragma
// holds for the rest of the file that includes this.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-loop-vectorize", "vect-cost-model=dynamic")
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define XQ_IMG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define XQ_IMG_VECTOR_CLONES
#endif

#include <cstdint>
#include <cstring>

namespace img_px {

template <typename T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace img_px
