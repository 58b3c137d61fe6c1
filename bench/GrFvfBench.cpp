// Vertex conversion on 100,000 vertices, in destination bytes per second:
// against memcpy of the same destination bytes (the memory's limit), and each
// fast path against the generic path on its own key.
#include "Engine/Graphics/GrGeoInternal.h"
#include "support/BenchCompare.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// Measures vertex conversion by running ConvertFvf, GrFvfConvertGeneric and memcpy over buffers
// made by MakeWork. Convert, Generic and Copy each return a closure that prepares its Work before
// the timed loop and ends in Report. Because Report counts destination bytes alone, results for
// one destination format compare directly even when the source vertices differ in size.
constexpr uint32_t kCount = 100000;

struct Work {
  std::vector<uint8_t> src, dst, copySrc;
  std::vector<GrMatrix> transforms;
};

// Directions within -1..1 and palette indices below 256, as real vertices hold.
Work MakeWork(uint32_t srcFormat, uint32_t dstFormat) {
  Work w;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const uint32_t size = GrFvfVertexSize(srcFormat);
  w.src.resize(size_t(kCount) * size);
  for (uint32_t v = 0; v < kCount; ++v) {
    uint8_t* p = w.src.data() + size_t(v) * size;
    for (uint32_t i = 0; i < size / 4; ++i) {
      float f = unit(rng);
      std::memcpy(p + 4 * i, &f, 4);
    }
    // The loop above filled every word with a float, so the word after the position is replaced by
    // an index from 0 to 3, which stays within the 256 transforms.
    if (srcFormat & GR_FVF_PALETTE) {
      const uint32_t index = rng() % 4;
      std::memcpy(p + 12, &index, 4);
    }
  }
  w.dst.resize(size_t(kCount) * GrFvfVertexSize(dstFormat));
  // Matches dst, not src, so that Copy moves exactly the bytes a conversion writes.
  w.copySrc.resize(w.dst.size());
  w.transforms.resize(256);
  for (GrMatrix& m : w.transforms) GrMatrixIdentity(&m);
  // Gives one of the four matrices in use a shift of 5 along x, so they are not all identities.
  w.transforms[1].m[0][3] = 5;
  return w;
}

void Report(benchmark::State& state, const Work& w) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.dst.size()));
}

BenchBody Convert(uint32_t src, uint32_t dst, int transform) {
  return [=](benchmark::State& state) {
    Work w = MakeWork(src, dst);
    for (auto _ : state) {
      ConvertFvf(w.dst.data(), 0, dst, w.src.data(), src, kCount, w.transforms.data(), transform);
      benchmark::ClobberMemory();
    }
    Report(state, w);
  };
}

BenchBody Generic(uint32_t src, uint32_t dst, int transform) {
  return [=](benchmark::State& state) {
    Work w = MakeWork(src, dst);
    // The generic path is called directly, so the flag is settled here: a palette in the source
    // but not in the destination turns the transform on even when 0 was asked for, while a palette
    // in both leaves it at 0.
    const int effective = transform || ((src & GR_FVF_PALETTE) && !(dst & GR_FVF_PALETTE));
    for (auto _ : state) {
      GrFvfConvertGeneric(w.dst.data(), dst, w.src.data(), src, kCount, w.transforms.data(), effective);
      benchmark::ClobberMemory();
    }
    Report(state, w);
  };
}

// src only shapes the buffer that MakeWork fills; the copy itself never reads it.
BenchBody Copy(uint32_t src, uint32_t dst) {
  return [=](benchmark::State& state) {
    Work w = MakeWork(src, dst);
    for (auto _ : state) {
      std::memcpy(w.dst.data(), w.copySrc.data(), w.dst.size());
      benchmark::ClobberMemory();
    }
    Report(state, w);
  };
}

XQ_BENCH_PAIR("gr/fvf/copy", 0.9, Convert(0x305, 0x305, 0), Copy(0x305, 0x305), 3);
XQ_BENCH_PAIR("gr/fvf/fast/105-105-t", 0.3, Convert(0x105, 0x105, 1), Copy(0x105, 0x105), 3);
XQ_BENCH_PAIR("gr/fvf/fast/337-341-t", 0.3, Convert(0x337, 0x341, 1), Copy(0x337, 0x341), 3);
XQ_BENCH_PAIR("gr/fvf/fast/F05-F01", 0.3, Convert(0xF05, 0xF01, 0), Copy(0xF05, 0xF01), 3);
// These three repeat the conversions of the fast pairs above, this time against Generic with the
// same formats and transform argument.
XQ_BENCH_PAIR("gr/fvf/vs-generic/105-105-t", 3, Convert(0x105, 0x105, 1), Generic(0x105, 0x105, 1), 3);
XQ_BENCH_PAIR("gr/fvf/vs-generic/337-341-t", 3, Convert(0x337, 0x341, 1), Generic(0x337, 0x341, 1), 3);
XQ_BENCH_PAIR("gr/fvf/vs-generic/F05-F01", 3, Convert(0xF05, 0xF01, 0), Generic(0xF05, 0xF01, 0), 3);

}  // namespace
