// Vertex format codes, their sizes and the conversion of vertex arrays.
//
// A conversion is planned once per call: one operation per run of bytes
// (copy, zero, move a point, turn a direction, pack a frame) at fixed offsets
// in the source and destination vertex. The generic path interprets the plan;
// each fast path is the same plan folded at compile time, so the two agree
// byte for byte by construction.
#include "Engine/Graphics/GrGeoInternal.h"

#include "Base/rtl/AssertApi.h"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define GRFVF_ASSERT(expr) EDASSERTMSG(expr, "GrFvf: " #expr)

namespace {

constexpr uint8_t kSizeLow[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
constexpr uint8_t kSizeMid[8] = {0, 12, 12, 24, 12, 24, 24, 36};
constexpr uint8_t kSizeTex[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};
// Bytes of the component of each bit 0-15.
constexpr uint8_t kComponentBytes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};

constexpr uint32_t SizeOf(uint32_t f) {
  return kSizeLow[f & 0xF] + kSizeMid[(f >> 4) & 0x7] + kSizeTex[(f >> 8) & 0xF] + kSizeTex[(f >> 12) & 0xF];
}

// Offset of the component `bit` in a vertex of `format` (the bits before it).
constexpr uint32_t OffsetOf(uint32_t format, uint32_t bit) { return SizeOf(format & ((1u << bit) - 1)); }

enum OpKind : uint8_t { FVF_OP_COPY, FVF_OP_ZERO, FVF_OP_POINT, FVF_OP_DIR, FVF_OP_PACK };

struct Op {
  uint8_t kind = FVF_OP_COPY;
  uint8_t bytes = 0;
  uint8_t dst = 0;
  uint8_t src = 0;                  // FVF_OP_PACK: the source normal
  uint8_t tangent = 0, binormal = 0;  // FVF_OP_PACK only
};

struct Plan {
  Op ops[16] = {};
  uint32_t count = 0;
  uint32_t dstSize = 0, srcSize = 0;
  int32_t paletteAt = -1;  // source offset of the palette index when it picks the matrix
};

constexpr Plan MakePlan(uint32_t dst, uint32_t src, int transform) {
  Plan plan;
  plan.dstSize = SizeOf(dst);
  plan.srcSize = SizeOf(src);
  if (transform && (src & GR_FVF_PALETTE)) plan.paletteAt = int32_t(OffsetOf(src, 1));
  constexpr uint32_t kFrame = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BINORMAL;
  for (uint32_t bit = 0; bit < 16; ++bit) {
    const uint32_t mask = 1u << bit;
    if (mask == GR_FVF_IGNORED || !(dst & mask)) continue;
    Op op;
    op.bytes = kComponentBytes[bit];
    op.dst = uint8_t(OffsetOf(dst, bit));
    if (src & mask) {
      op.src = uint8_t(OffsetOf(src, bit));
      if (transform && mask == GR_FVF_POSITION) op.kind = FVF_OP_POINT;
      else if (transform && (mask & kFrame)) op.kind = FVF_OP_DIR;
    } else if (mask == GR_FVF_PACKED_FRAME && (src & kFrame) == kFrame) {
      op.kind = FVF_OP_PACK;
      op.src = uint8_t(OffsetOf(src, 2));
      op.tangent = uint8_t(OffsetOf(src, 4));
      op.binormal = uint8_t(OffsetOf(src, 5));
    } else {
      op.kind = FVF_OP_ZERO;
    }
    // Neighbouring copies (or zero runs) become one.
    Op* last = plan.count ? &plan.ops[plan.count - 1] : nullptr;
    if (last && last->kind == op.kind && (op.kind == FVF_OP_COPY || op.kind == FVF_OP_ZERO) &&
        last->dst + last->bytes == op.dst && (op.kind == FVF_OP_ZERO || last->src + last->bytes == op.src)) {
      last->bytes = uint8_t(last->bytes + op.bytes);
      continue;
    }
    plan.ops[plan.count++] = op;
  }
  return plan;
}

inline Vec3 Load3(const uint8_t* p) {
  Vec3 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void GrFvfStore3(uint8_t* p, const Vec3& v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline Vec3 Turn(const GrMatrix& m, const Vec3& v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
[[gnu::always_inline]] inline Vec3 GrFvfMove(const GrMatrix& m, const Vec3& p) {
  return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
          m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
          m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

inline uint32_t PackComponent(float c) {
  float f = c * 0.49999952f + 1.5f;
  return (std::bit_cast<uint32_t>(f) >> 15) & 0xFF;
}
inline uint32_t Pack(const Vec3& v) {
  return PackComponent(v.x) << 16 | PackComponent(v.y) << 8 | PackComponent(v.z);
}

// The three words of a frame at once: lane j of X, Y, Z is component x, y, z
// of vector j (normal, tangent, binormal), turned row by row in the same
// order of operations as Turn, so the words equal three Pack(Turn(...)).
using GrF4 = float __attribute__((vector_size(16)));
using GrU4 = uint32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline GrU4 PackLanes(GrF4 c) {
  const GrF4 f = c * 0.49999952f + 1.5f;
  GrU4 bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits >> 15) & 0xFFu;
}

[[gnu::always_inline]] inline void PackFrame(uint8_t* d, const uint8_t* n0, const uint8_t* t0, const uint8_t* b0,
                                             const GrMatrix* m) {
  const Vec3 n = Load3(n0), t = Load3(t0), b = Load3(b0);
  GrF4 x = {n.x, t.x, b.x, 0.0f}, y = {n.y, t.y, b.y, 0.0f}, z = {n.z, t.z, b.z, 0.0f};
  if (m) {
    const float(&r)[3][4] = m->m;
    const GrF4 tx = r[0][0] * x + r[0][1] * y + r[0][2] * z;
    const GrF4 ty = r[1][0] * x + r[1][1] * y + r[1][2] * z;
    const GrF4 tz = r[2][0] * x + r[2][1] * y + r[2][2] * z;
    x = tx, y = ty, z = tz;
  }
  const GrU4 words = PackLanes(x) << 16 | PackLanes(y) << 8 | PackLanes(z);
  std::memcpy(d, &words, 12);
}

// The generic path's interpreter of one operation.
inline void ApplyOp(const Op& op, uint8_t* d, const uint8_t* s, const GrMatrix* m) {
  switch (op.kind) {
    case FVF_OP_COPY:
      std::memcpy(d + op.dst, s + op.src, op.bytes);
      break;
    case FVF_OP_ZERO:
      std::memset(d + op.dst, 0, op.bytes);
      break;
    case FVF_OP_POINT:
      GrFvfStore3(d + op.dst, GrFvfMove(*m, Load3(s + op.src)));
      break;
    case FVF_OP_DIR:
      GrFvfStore3(d + op.dst, Turn(*m, Load3(s + op.src)));
      break;
    case FVF_OP_PACK:
      PackFrame(d + op.dst, s + op.src, s + op.tangent, s + op.binormal, m);
      break;
  }
}

inline const GrMatrix* MatrixOf(const Plan& plan, int transform, const uint8_t* s, const GrMatrix* transforms) {
  if (!transform) return nullptr;
  if (plan.paletteAt < 0) return transforms;
  uint32_t index;
  std::memcpy(&index, s + plan.paletteAt, 4);
  return transforms + (index & 0xFF);
}

#if defined(__x86_64__)
// The fast paths in SSE. Each lane does the scalar path's operations in the
// scalar path's order (no fused multiply-add), so the bytes stay the same.

constexpr bool PlanHas(const Plan& plan, OpKind kind) {
  for (uint32_t k = 0; k < plan.count; ++k)
    if (plan.ops[k].kind == kind) return true;
  return false;
}

// A matrix laid out for the lanes, made once per matrix and call: its columns
// (lane i = row i) for points and directions, and each of the nine turning
// elements in all lanes for frames, column by column (element[k][i] is row i,
// column k), so rows 0 and 1 of a column are one wide load.
struct GrFvfLanes {
  __m128 column[4];
  __m128 element[3][3];
  __m128 pad[3];   // a power of two apart in the cache, as the slot picks it
};
static_assert(sizeof(GrFvfLanes) == 256);

inline GrFvfLanes MakeLanes(const GrMatrix& m, bool columns, bool elements) {
  GrFvfLanes l{};
  const __m128 r0 = _mm_loadu_ps(m.m[0]), r1 = _mm_loadu_ps(m.m[1]), r2 = _mm_loadu_ps(m.m[2]);
  if (columns) {
    __m128 r3 = _mm_setzero_ps(), c0 = r0, c1 = r1, c2 = r2;
    _MM_TRANSPOSE4_PS(c0, c1, c2, r3);
    l.column[0] = c0, l.column[1] = c1, l.column[2] = c2, l.column[3] = r3;
  }
  if (elements) {
    const __m128 rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
      l.element[0][i] = _mm_shuffle_ps(rows[i], rows[i], 0x00);
      l.element[1][i] = _mm_shuffle_ps(rows[i], rows[i], 0x55);
      l.element[2][i] = _mm_shuffle_ps(rows[i], rows[i], 0xAA);
    }
  }
  return l;
}

// Three floats at `kAt` of a vertex of `kSize` bytes; sixteen are read when
// the vertex holds them (the fourth lane is never used).
template <uint32_t kAt, uint32_t kSize>
[[gnu::always_inline]] inline __m128 LoadLanes(const uint8_t* p) {
  if constexpr (kAt + 16 <= kSize) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(p + kAt));
  } else {
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + kAt)));
    return _mm_movelh_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(p + kAt + 8)));
  }
}

// Three lanes to `kAt`; sixteen bytes are written when the vertex holds them:
// the plan's operations run in order of their destination and cover it, so a
// later one writes the extra four bytes over.
template <uint32_t kAt, uint32_t kSize>
[[gnu::always_inline]] inline void StoreLanes(uint8_t* p, __m128 v) {
  if constexpr (kAt + 16 <= kSize) {
    _mm_storeu_ps(reinterpret_cast<float*>(p + kAt), v);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + kAt), _mm_castps_si128(v));
    _mm_store_ss(reinterpret_cast<float*>(p + kAt + 8), _mm_movehl_ps(v, v));
  }
}

// Turn and GrFvfMove: lane i is row i, summed left to right.
[[gnu::always_inline]] inline __m128 TurnLanes(const GrFvfLanes& m, __m128 v) {
  const __m128 x = _mm_mul_ps(m.column[0], _mm_shuffle_ps(v, v, 0x00));
  const __m128 y = _mm_mul_ps(m.column[1], _mm_shuffle_ps(v, v, 0x55));
  const __m128 z = _mm_mul_ps(m.column[2], _mm_shuffle_ps(v, v, 0xAA));
  return _mm_add_ps(_mm_add_ps(x, y), z);
}
[[gnu::always_inline]] inline __m128 MoveLanes(const GrFvfLanes& m, __m128 p) {
  return _mm_add_ps(TurnLanes(m, p), m.column[3]);
}

// PackLanes: bits 15-22 of c * 0.49999952 + 1.5, already shifted to `kTo`.
template <int kTo>
[[gnu::always_inline]] inline __m128i PackedAt(__m128 c) {
  const __m128 f = _mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(0.49999952f)), _mm_set1_ps(1.5f));
  const __m128i bits = _mm_castps_si128(f);
  if constexpr (kTo >= 15) return _mm_and_si128(_mm_slli_epi32(bits, kTo - 15), _mm_set1_epi32(0xFF << kTo));
  else return _mm_and_si128(_mm_srli_epi32(bits, 15 - kTo), _mm_set1_epi32(0xFF << kTo));
}

// PackFrame: lane j of x, y, z is vector j (normal, tangent, binormal), turned
// row by row as Turn does. The frames of the registered keys are one run of
// nine floats, so each of x, y, z is one shuffle of a load that starts at its
// normal component and of the binormal.
template <uint32_t kN, uint32_t kT, uint32_t kB, uint32_t kSrcSize>
[[gnu::always_inline]] inline __m128i PackFrameLanes(const uint8_t* s, const GrFvfLanes* m) {
  static_assert(kT == kN + 12 && kB == kT + 12, "a frame with a gap needs a transpose here");
  const auto at = [s](uint32_t offset) { return _mm_loadu_ps(reinterpret_cast<const float*>(s + offset)); };
  const __m128 b = LoadLanes<kB, kSrcSize>(s);
  __m128 x = _mm_shuffle_ps(at(kN), b, _MM_SHUFFLE(0, 0, 3, 0));       // n0 n1 n2 t0 | b
  __m128 y = _mm_shuffle_ps(at(kN + 4), b, _MM_SHUFFLE(1, 1, 3, 0));   // n1 n2 t0 t1 | b
  __m128 z = _mm_shuffle_ps(at(kN + 8), b, _MM_SHUFFLE(2, 2, 3, 0));   // n2 t0 t1 t2 | b
  if (m) {
    auto row = [&](int i) {
      const auto& e = m->element;
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0][i], x), _mm_mul_ps(e[1][i], y)), _mm_mul_ps(e[2][i], z));
    };
    const __m128 tx = row(0), ty = row(1), tz = row(2);
    x = tx, y = ty, z = tz;
  }
  return _mm_or_si128(_mm_or_si128(PackedAt<16>(x), PackedAt<8>(y)), PackedAt<0>(z));
}

template <Op kOp, uint32_t kDstSize, uint32_t kSrcSize>
[[gnu::always_inline]] inline void ApplyFixed(uint8_t* d, const uint8_t* s, const GrFvfLanes* m) {
  if constexpr (kOp.kind == FVF_OP_COPY) {
    std::memcpy(d + kOp.dst, s + kOp.src, kOp.bytes);
  } else if constexpr (kOp.kind == FVF_OP_ZERO) {
    std::memset(d + kOp.dst, 0, kOp.bytes);
  } else if constexpr (kOp.kind == FVF_OP_POINT) {
    StoreLanes<kOp.dst, kDstSize>(d, MoveLanes(*m, LoadLanes<kOp.src, kSrcSize>(s)));
  } else if constexpr (kOp.kind == FVF_OP_DIR) {
    StoreLanes<kOp.dst, kDstSize>(d, TurnLanes(*m, LoadLanes<kOp.src, kSrcSize>(s)));
  } else {
    const __m128i words = PackFrameLanes<kOp.src, kOp.tangent, kOp.binormal, kSrcSize>(s, m);
    StoreLanes<kOp.dst, kDstSize>(d, _mm_castsi128_ps(words));
  }
}

// The wide path's layout of a matrix (see PointAndFrameWide512).
struct GrFvfWideLanes;
void MakeWideLanes(GrFvfWideLanes* lanes, const GrMatrix& m);

// The matrices of one call in lanes. A palette picks one of 256 per vertex;
// each is laid out when first used, in its own slot, so a vertex costs one
// compare (a mesh mostly uses few of them, and the slots are 64 KiB).

template <const Plan& kPlan, int kTransform, typename Lanes = GrFvfLanes>
class FastMatrices {
 public:
  explicit FastMatrices(const GrMatrix* transforms) : m_transforms(transforms) {
    if constexpr (kTransform && kPlan.paletteAt < 0) Make(&m_lanes[0], *transforms);
    if constexpr (kTransform && kPlan.paletteAt >= 0) std::memset(m_made, 0, sizeof m_made);
  }

  [[gnu::always_inline]] const Lanes* Of(const uint8_t* s) {
    if constexpr (!kTransform) {
      return nullptr;
    } else if constexpr (kPlan.paletteAt < 0) {
      return &m_lanes[0];
    } else {
      const uint32_t index = s[kPlan.paletteAt];   // the index's low byte
      Lanes* lanes = &m_lanes[index];
      if (!m_made[index]) [[unlikely]] {
        Make(lanes, m_transforms[index]);
        m_made[index] = 1;
      }
      return lanes;
    }
  }

 private:
  static constexpr bool kColumns = PlanHas(kPlan, FVF_OP_POINT) || PlanHas(kPlan, FVF_OP_DIR);
  static constexpr bool kElements = PlanHas(kPlan, FVF_OP_PACK);
  static constexpr uint32_t kSlots = kTransform && kPlan.paletteAt >= 0 ? 256 : 1;

  static void Make(Lanes* lanes, const GrMatrix& m) {
    if constexpr (std::is_same_v<Lanes, GrFvfLanes>) *lanes = MakeLanes(m, kColumns, kElements);
    else MakeWideLanes(lanes, m);
  }

  const GrMatrix* m_transforms;
  uint8_t m_made[kSlots];
  Lanes m_lanes[kSlots];
};
#else
// The same operation with everything known at compile time: fixed-size
// copies and no dispatch.
template <Op kOp, uint32_t kDstSize, uint32_t kSrcSize>
[[gnu::always_inline]] inline void ApplyFixed(uint8_t* d, const uint8_t* s, const GrMatrix* m) {
  if constexpr (kOp.kind == FVF_OP_COPY) std::memcpy(d + kOp.dst, s + kOp.src, kOp.bytes);
  else if constexpr (kOp.kind == FVF_OP_ZERO) std::memset(d + kOp.dst, 0, kOp.bytes);
  else if constexpr (kOp.kind == FVF_OP_POINT) GrFvfStore3(d + kOp.dst, GrFvfMove(*m, Load3(s + kOp.src)));
  else if constexpr (kOp.kind == FVF_OP_DIR) GrFvfStore3(d + kOp.dst, Turn(*m, Load3(s + kOp.src)));
  else PackFrame(d + kOp.dst, s + kOp.src, s + kOp.tangent, s + kOp.binormal, m);
}

template <const Plan& kPlan, int kTransform>
class FastMatrices {
 public:
  explicit FastMatrices(const GrMatrix* transforms) : m_transforms(transforms) {}
  const GrMatrix* Of(const uint8_t* s) const { return MatrixOf(kPlan, kTransform, s, m_transforms); }

 private:
  const GrMatrix* m_transforms;
};
#endif

// The fast path of one key: the plan is a constant, so every operation folds
// into straight-line code for its offsets.
template <const Plan& kPlan, size_t... I>
[[gnu::always_inline]] inline void ApplyAll(uint8_t* d, const uint8_t* s, const auto* m, std::index_sequence<I...>) {
  (ApplyFixed<kPlan.ops[I], kPlan.dstSize, kPlan.srcSize>(d, s, m), ...);
}

template <const Plan& kPlan, int kTransform>
[[gnu::always_inline]] inline uint8_t* FastLoop(uint8_t* d, const uint8_t* s, uint32_t count,
                                                FastMatrices<kPlan, kTransform>& matrices) {
  for (uint32_t i = 0; i < count; ++i) {
    ApplyAll<kPlan>(d, s, matrices.Of(s), std::make_index_sequence<kPlan.count>{});
    d += kPlan.dstSize;
    s += kPlan.srcSize;
  }
  return d;
}

#if defined(__x86_64__)
// The same loop in VEX encoding: the three-operand forms drop the register
// copies that the two-operand ones need. The operations and their order are
// the same (no fused multiply-add), so the bytes are too.
#define GRFVF_VEX [[gnu::target("avx2"), gnu::always_inline]] inline

// PackFrameLanes with rows 0 and 1 turned and packed side by side in one wide
// register; row 2 as before. Each row's sums run in the same order.
GRFVF_VEX __m256 Both(const uint8_t* p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); }
GRFVF_VEX __m256 Pair(const __m128* rows01) { return _mm256_loadu_ps(reinterpret_cast<const float*>(rows01)); }

template <uint32_t kN, uint32_t kT, uint32_t kB, uint32_t kSrcSize>
GRFVF_VEX __m128i PackFrameWide(const uint8_t* s, const GrFvfLanes* m) {
  static_assert(kT == kN + 12 && kB == kT + 12, "a frame with a gap needs a transpose here");
  __m256 b;
  if constexpr (kB + 16 <= kSrcSize) b = Both(s + kB);
  else b = _mm256_set_m128(LoadLanes<kB, kSrcSize>(s), LoadLanes<kB, kSrcSize>(s));
  const __m256 x = _mm256_shuffle_ps(Both(s + kN), b, _MM_SHUFFLE(0, 0, 3, 0));
  const __m256 y = _mm256_shuffle_ps(Both(s + kN + 4), b, _MM_SHUFFLE(1, 1, 3, 0));
  const __m256 z = _mm256_shuffle_ps(Both(s + kN + 8), b, _MM_SHUFFLE(2, 2, 3, 0));
  __m256 txy;
  __m128 tz;
  if (m) {
    const auto& e = m->element;
    txy = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(Pair(e[0]), x), _mm256_mul_ps(Pair(e[1]), y)),
                        _mm256_mul_ps(Pair(e[2]), z));
    tz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0][2], _mm256_castps256_ps128(x)),
                               _mm_mul_ps(e[1][2], _mm256_castps256_ps128(y))),
                    _mm_mul_ps(e[2][2], _mm256_castps256_ps128(z)));
  } else {
    txy = _mm256_blend_ps(x, y, 0xF0);
    tz = _mm256_castps256_ps128(z);
  }
  const __m256 f = _mm256_add_ps(_mm256_mul_ps(txy, _mm256_set1_ps(0.49999952f)), _mm256_set1_ps(1.5f));
  const __m256i bytes = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(f), 15), _mm256_set1_epi32(0xFF));
  const __m256i xy = _mm256_sllv_epi32(bytes, _mm256_setr_epi32(16, 16, 16, 16, 8, 8, 8, 8));
  const __m128i xyWords = _mm_or_si128(_mm256_castsi256_si128(xy), _mm256_extracti128_si256(xy, 1));
  return _mm_or_si128(xyWords, PackedAt<0>(tz));
}

template <Op kOp, uint32_t kDstSize, uint32_t kSrcSize>
GRFVF_VEX void ApplyFixedVex(uint8_t* d, const uint8_t* s, const GrFvfLanes* m) {
  if constexpr (kOp.kind == FVF_OP_PACK) {
    const __m128i words = PackFrameWide<kOp.src, kOp.tangent, kOp.binormal, kSrcSize>(s, m);
    StoreLanes<kOp.dst, kDstSize>(d, _mm_castsi128_ps(words));
  } else {
    ApplyFixed<kOp, kDstSize, kSrcSize>(d, s, m);
  }
}

template <const Plan& kPlan, size_t... I>
GRFVF_VEX void ApplyAllVex(uint8_t* d, const uint8_t* s, const GrFvfLanes* m, std::index_sequence<I...>) {
  (ApplyFixedVex<kPlan.ops[I], kPlan.dstSize, kPlan.srcSize>(d, s, m), ...);
}

template <const Plan& kPlan, int kTransform>
[[gnu::target("avx2")]] uint8_t* FastLoopVex(uint8_t* d, const uint8_t* s, uint32_t count,
                                             FastMatrices<kPlan, kTransform>& matrices) {
  for (uint32_t i = 0; i < count; ++i) {
    ApplyAllVex<kPlan>(d, s, matrices.Of(s), std::make_index_sequence<kPlan.count>{});
    d += kPlan.dstSize;
    s += kPlan.srcSize;
  }
  return d;
}
#undef GRFVF_VEX

// The point and frame again with the wide extensions, in one register of
// sixteen lanes: rows 0 and 1 of the normal, tangent, binormal and point side
// by side (x' y' x' y' ...), then row 2 of each twice. Three permutes of one
// load make the vectors' x, y and z lanes, and one byte permute gathers the
// packed words.
#define GRFVF_512_TARGET "avx2,avx512f,avx512vl,avx512bw,avx512vbmi"
#define GRFVF_512 [[gnu::target(GRFVF_512_TARGET), gnu::always_inline]] inline

// A matrix for that layout: column k of rows 0 and 1 as pairs, then its row 2,
// in all sixteen lanes, and the translation.
struct alignas(64) GrFvfWideLanes {
  __m512 column[3];
  __m128 move;
  __m128 pad[3];   // a power of two apart in the cache, as the slot picks it
};
static_assert(sizeof(GrFvfWideLanes) == 256);

[[gnu::target(GRFVF_512_TARGET)]] void MakeWideLanes(GrFvfWideLanes* lanes, const GrMatrix& m) {
  const float(&r)[3][4] = m.m;
  for (int k = 0; k < 3; ++k)
    lanes->column[k] = _mm512_setr_ps(r[0][k], r[1][k], r[0][k], r[1][k], r[0][k], r[1][k], r[0][k], r[1][k],
                                      r[2][k], r[2][k], r[2][k], r[2][k], r[2][k], r[2][k], r[2][k], r[2][k]);
  lanes->move = _mm_setr_ps(r[0][3], r[1][3], r[2][3], 0.0f);
}

// A point and a frame turned by one matrix, the frame one run of nine floats.
constexpr bool FusesPointAndFrame(const Plan& plan) {
  if (plan.count < 2 || plan.ops[0].kind != FVF_OP_POINT || plan.ops[1].kind != FVF_OP_PACK) return false;
  const Op& frame = plan.ops[1];
  return frame.tangent == frame.src + 12 && frame.binormal == frame.src + 24;
}

// The 64 source bytes from `from` hold the point and the frame.
constexpr uint32_t WindowOf(const Op& point, const Op& frame) { return std::min<uint32_t>(point.src, frame.src); }

constexpr bool Fuses512(const Plan& plan) {
  if (!FusesPointAndFrame(plan)) return false;
  const uint32_t from = WindowOf(plan.ops[0], plan.ops[1]);
  return from + 64 <= plan.srcSize && plan.ops[0].src + 12u <= from + 64 && plan.ops[1].binormal + 12u <= from + 64;
}

// Component `c` (0-2) of normal, tangent, binormal and point, twice over:
// lane i and i + 8 take the same float.
template <Op kPoint, Op kFrame, uint32_t c>
GRFVF_512 __m512i ComponentLanes() {
  constexpr uint32_t from = WindowOf(kPoint, kFrame);
  constexpr int n = int(kFrame.src + 4 * c - from) / 4, t = int(kFrame.tangent + 4 * c - from) / 4,
                b = int(kFrame.binormal + 4 * c - from) / 4, p = int(kPoint.src + 4 * c - from) / 4;
  return _mm512_setr_epi32(n, n, t, t, b, b, p, p, n, n, t, t, b, b, p, p);
}

// The byte permute's source bytes for word j: z' (lane 8 + 2j), y' (lane
// 2j + 1), x' (lane 2j), then a byte that is always zero.
constexpr int WordBytes(int j) { return 3 << 24 | (4 * 2 * j) << 16 | (4 * (2 * j + 1)) << 8 | 4 * (8 + 2 * j); }

// The masked forms with every lane set: the plain ones of this compiler's
// headers warn of an undefined source.
constexpr __mmask16 kAll = 0xFFFF;

template <Op kPoint, Op kFrame, uint32_t kDstSize>
GRFVF_512 void PointAndFrameWide512(uint8_t* d, const uint8_t* s, const GrFvfWideLanes* m) {
  const __m512 v = _mm512_loadu_ps(s + WindowOf(kPoint, kFrame));
  const __m512 x = _mm512_maskz_permutexvar_ps(kAll, ComponentLanes<kPoint, kFrame, 0>(), v);
  const __m512 y = _mm512_maskz_permutexvar_ps(kAll, ComponentLanes<kPoint, kFrame, 1>(), v);
  const __m512 z = _mm512_maskz_permutexvar_ps(kAll, ComponentLanes<kPoint, kFrame, 2>(), v);
  const __m512 turned = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m->column[0], x), _mm512_mul_ps(m->column[1], y)),
                                      _mm512_mul_ps(m->column[2], z));
  // The point's x' and y' are lanes 6 and 7, its z' lane 14.
  const __m512i pointLanes = _mm512_setr_epi32(6, 7, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14);
  const __m512 point = _mm512_maskz_permutexvar_ps(kAll, pointLanes, turned);
  StoreLanes<kPoint.dst, kDstSize>(d, _mm_add_ps(_mm512_maskz_extractf32x4_ps(0xF, point, 0), m->move));
  const __m512 f = _mm512_add_ps(_mm512_mul_ps(turned, _mm512_set1_ps(0.49999952f)), _mm512_set1_ps(1.5f));
  // After the shift byte 0 of each lane holds bits 15-22 and byte 3 is zero.
  const __m512i bytes = _mm512_maskz_srli_epi32(kAll, _mm512_castps_si512(f), 15);
  const __m512i words = _mm512_maskz_permutexvar_epi8(
      ~__mmask64(0), _mm512_setr_epi32(WordBytes(0), WordBytes(1), WordBytes(2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
      bytes);
  StoreLanes<kFrame.dst, kDstSize>(d, _mm_castsi128_ps(_mm512_maskz_extracti32x4_epi32(0xF, words, 0)));
}

template <const Plan& kPlan, size_t kOp>
GRFVF_512 void ApplyOne512(uint8_t* d, const uint8_t* s, const GrFvfWideLanes* m) {
  if constexpr (kOp == 0) PointAndFrameWide512<kPlan.ops[0], kPlan.ops[1], kPlan.dstSize>(d, s, m);
  else if constexpr (kOp > 1) ApplyFixed<kPlan.ops[kOp], kPlan.dstSize, kPlan.srcSize>(d, s, nullptr);
}

template <const Plan& kPlan, size_t... I>
GRFVF_512 void ApplyAll512(uint8_t* d, const uint8_t* s, const GrFvfWideLanes* m, std::index_sequence<I...>) {
  (ApplyOne512<kPlan, I>(d, s, m), ...);
}

template <const Plan& kPlan, int kTransform>
[[gnu::target(GRFVF_512_TARGET)]] uint8_t* FastLoop512(uint8_t* d, const uint8_t* s, uint32_t count,
                                                       const GrMatrix* transforms) {
  FastMatrices<kPlan, kTransform, GrFvfWideLanes> matrices(transforms);
  for (uint32_t i = 0; i < count; ++i) {
    ApplyAll512<kPlan>(d, s, matrices.Of(s), std::make_index_sequence<kPlan.count>{});
    d += kPlan.dstSize;
    s += kPlan.srcSize;
  }
  return d;
}
#undef GRFVF_512
#undef GRFVF_512_TARGET

bool HasVex() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return has;
}

bool Has512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return HasVex() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }();
  return has;
}
#endif

// The widest loop this processor runs for the plan.
template <const Plan& kPlan, int kTransform>
uint8_t* RunFast(uint8_t* d, const uint8_t* s, uint32_t count, const GrMatrix* transforms) {
#if defined(__x86_64__)
  if constexpr (Fuses512(kPlan))
    if (Has512()) return FastLoop512<kPlan, kTransform>(d, s, count, transforms);
#endif
  FastMatrices<kPlan, kTransform> matrices(transforms);
#if defined(__x86_64__)
  if (HasVex()) return FastLoopVex<kPlan, kTransform>(d, s, count, matrices);
#endif
  return FastLoop<kPlan, kTransform>(d, s, count, matrices);
}

template <uint32_t kDst, uint32_t kSrc, int kTransform>
void FastConvert(uint8_t* d, const uint8_t* end, const uint8_t* s, uint32_t count, const GrMatrix* transforms) {
  static constexpr Plan kPlan = MakePlan(kDst, kSrc, kTransform);
  GRFVF_ASSERT(!kTransform || !count || transforms);
  if (count) d = RunFast<kPlan, kTransform>(d, s, count, transforms);
  GRFVF_ASSERT(d == end);
}

uint32_t GrFvfKeyHash(uint32_t dst, uint32_t src, uint32_t transform) { return (src << 1) ^ (dst >> 4) ^ transform ^ dst; }

// Made on first registration, so it outlives every path that registers.
Hash<GrFvfFastPath>& Table() {
  static Hash<GrFvfFastPath> table(HASH_LINK_OFFSET(GrFvfFastPath, link), HASH_INITIAL_BUCKETS,
                                   HASH_DEFAULT_AUTO_LIMIT);
  return table;
}

}  // namespace

GrFvfFastPath::GrFvfFastPath(uint32_t destination, uint32_t source, uint32_t transform, Proc proc)
    : destination(destination), source(source), transform(transform), proc(proc) {
  // A key that step 3 of the conversion could never produce.
  GRFVF_ASSERT(transform || !(source & GR_FVF_PALETTE) || (destination & GR_FVF_PALETTE));
  GRFVF_ASSERT(!GrFvfFindFastPath(destination, source, transform));
  Table().Add(this, GrFvfKeyHash(destination, source, transform));
}

GrFvfFastPath::~GrFvfFastPath() { Table().Remove(this); }

const GrFvfFastPath* GrFvfFindFastPath(uint32_t destination, uint32_t source, uint32_t transform) {
  return Table().Find(GrFvfKeyHash(destination, source, transform), [&](const GrFvfFastPath& p) {
    return p.destination == destination && p.source == source && p.transform == transform;
  });
}

namespace {
#define GRFVF_PATH(src, dst, xf) GrFvfFastPath{dst, src, xf, &FastConvert<dst, src, xf>}
GrFvfFastPath g_fastPaths[] = {
    GRFVF_PATH(0x5, 0x1, 0),     GRFVF_PATH(0x1, 0x5, 0),     GRFVF_PATH(0x7, 0x5, 1),
    GRFVF_PATH(0x105, 0x101, 0), GRFVF_PATH(0x101, 0x105, 0), GRFVF_PATH(0x105, 0x105, 1),
    GRFVF_PATH(0x103, 0x101, 1), GRFVF_PATH(0x107, 0x105, 1),
    GRFVF_PATH(0x305, 0x301, 0), GRFVF_PATH(0x705, 0x701, 0), GRFVF_PATH(0xF05, 0xF01, 0),
    GRFVF_PATH(0x301, 0x305, 0), GRFVF_PATH(0x701, 0x705, 0), GRFVF_PATH(0xF01, 0xF05, 0),
    GRFVF_PATH(0x305, 0x305, 1), GRFVF_PATH(0x705, 0x705, 1), GRFVF_PATH(0xF05, 0xF05, 1),
    GRFVF_PATH(0x307, 0x305, 1), GRFVF_PATH(0x707, 0x705, 1), GRFVF_PATH(0xF07, 0xF05, 1),
    GRFVF_PATH(0x105, 0x5, 0),   GRFVF_PATH(0x305, 0x5, 0),   GRFVF_PATH(0x705, 0x5, 0),
    GRFVF_PATH(0xF05, 0x5, 0),   GRFVF_PATH(0x107, 0x5, 1),   GRFVF_PATH(0x307, 0x5, 1),
    GRFVF_PATH(0x707, 0x5, 1),   GRFVF_PATH(0xF07, 0x5, 1),
    GRFVF_PATH(0x105, 0x705, 0), GRFVF_PATH(0x105, 0x705, 1), GRFVF_PATH(0x305, 0x705, 0),
    GRFVF_PATH(0x305, 0x705, 1), GRFVF_PATH(0x305, 0x105, 0), GRFVF_PATH(0x305, 0x105, 1),
    GRFVF_PATH(0x135, 0x141, 0), GRFVF_PATH(0x335, 0x341, 0), GRFVF_PATH(0x337, 0x341, 1),
    GRFVF_PATH(0x337, 0x343, 0), GRFVF_PATH(0x735, 0x741, 0), GRFVF_PATH(0x737, 0x741, 1),
    GRFVF_PATH(0x737, 0x743, 0), GRFVF_PATH(0xF35, 0xF41, 0), GRFVF_PATH(0xF37, 0xF41, 1),
    GRFVF_PATH(0xF37, 0xF43, 0),
};
#undef GRFVF_PATH
static_assert(sizeof g_fastPaths / sizeof g_fastPaths[0] == 44);
}  // namespace

uint32_t GrFvfVertexSize(uint32_t format) { return SizeOf(format); }

uint32_t GrFvfTexSetCount(uint32_t format) {
  uint32_t tex = (format & GR_FVF_TEX_MASK) >> 8;
  return tex ? 32 - uint32_t(std::countl_zero(tex)) : 0;
}

uint32_t GrFvfRunFormat(uint32_t format) {
  const uint32_t sets = GrFvfTexSetCount(format);
  return (format & 0xFFu) | (((1u << sets) - 1) << 8);
}

uint32_t GrFvfTexSetOffset(uint32_t format, uint32_t set) {
  GRFVF_ASSERT(set < 8 && (format & (GR_FVF_TEX0 << set)));
  return OffsetOf(format, 8 + set);
}

void GrFvfMakeFormat(int withNormal, uint32_t textureSets, uint32_t transformCount, uint32_t* format,
                     uint32_t* size) {
  GRFVF_ASSERT(textureSets <= 8 && format && size);
  // ((1 << sets) << 8) - 255 is the run of sets plus the position bit.
  uint32_t f = ((1u << textureSets) << 8) - 255;
  if (withNormal) f |= GR_FVF_NORMAL;
  if (transformCount > 1) f |= GR_FVF_PALETTE;
  *format = f;
  *size = SizeOf(f);
}

uint32_t GrFvfPackVector(const Vec3& v) { return Pack(v); }

void GrFvfConvertGeneric(void* destination, uint32_t destinationFormat, const void* source, uint32_t sourceFormat,
                         uint32_t count, const GrMatrix* transforms, int transform) {
  const Plan plan = MakePlan(destinationFormat, sourceFormat, transform);
  GRFVF_ASSERT(!transform || !count || transforms);
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  for (uint32_t i = 0; i < count; ++i) {
    const GrMatrix* m = MatrixOf(plan, transform, s, transforms);
    for (uint32_t k = 0; k < plan.count; ++k) ApplyOp(plan.ops[k], d, s, m);
    d += plan.dstSize;
    s += plan.srcSize;
  }
}

void ConvertFvf(void* destination, uint32_t destinationFirst, uint32_t destinationFormat, const void* source,
                uint32_t sourceFormat, uint32_t count, const GrMatrix* transforms, int transform) {
  const uint32_t size = SizeOf(destinationFormat);
  uint8_t* d = static_cast<uint8_t*>(destination) + size_t(destinationFirst) * size;
  const uint8_t* end = d + size_t(count) * size;
  if (destinationFormat == sourceFormat && !transform) {
    if (count) std::memcpy(d, source, size_t(count) * size);
    return;
  }
  const int effective =
      transform || ((sourceFormat & GR_FVF_PALETTE) && !(destinationFormat & GR_FVF_PALETTE)) ? 1 : 0;
  // A palette index never survives a transform.
  GRFVF_ASSERT(!(effective && (destinationFormat & GR_FVF_PALETTE)));
  if (const GrFvfFastPath* path = GrFvfFindFastPath(destinationFormat, sourceFormat, uint32_t(effective))) {
    path->proc(d, end, static_cast<const uint8_t*>(source), count, transforms);
    return;
  }
  GrFvfConvertGeneric(d, destinationFormat, source, sourceFormat, count, transforms, effective);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t format, uint32_t set, uint32_t count,
                             const GrMatrix& matrix) {
  GRFVF_ASSERT(set < GrFvfTexSetCount(format));
  const uint32_t stride = SizeOf(format);
  uint8_t* p = static_cast<uint8_t*>(vertices) + size_t(first) * stride + GrFvfTexSetOffset(format, set);
  const float (&r)[3][4] = matrix.m;
  const float t0 = r[0][3], t1 = r[1][3];
  float uv[2];
  auto step = [&](auto&& map) {
    for (uint32_t i = 0; i < count; ++i, p += stride) {
      std::memcpy(uv, p, sizeof uv);
      map(uv[0], uv[1]);
      std::memcpy(p, uv, sizeof uv);
    }
  };
  if (matrix.flags == 0) {
    if (t0 == 0.0f && t1 == 0.0f) return;
    step([&](float& u, float& v) { u += t0, v += t1; });
  } else if (matrix.flags == GR_MAT_SCALED) {
    step([&](float& u, float& v) { u = r[0][0] * u + t0, v = r[1][1] * v + t1; });
  } else {
    step([&](float& u, float& v) {
      const float u0 = u;
      u = r[0][0] * u0 + r[0][1] * v + t0;
      v = r[1][0] * u0 + r[1][1] * v + t1;
    });
  }
}

void GrFvfOutputVertices(float* out, const void* vertices, uint32_t format, uint32_t count, const float* planes) {
  const uint32_t stride = SizeOf(format);
  const auto* p = static_cast<const uint8_t*>(vertices);
  const bool palette = format & GR_FVF_PALETTE;
  for (uint32_t i = 0; i < count; ++i, p += stride) {
    uint32_t index = 0;
    if (palette) std::memcpy(&index, p + 12, 4);
    const float* plane = planes + size_t(index) * 4;
    Vec3 v = Load3(p);
    out[i] = plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3];
  }
}

void GrFvfOutputVerticesSimple(void* destination, uint32_t destinationFormat, const void* source,
                               uint32_t sourceFormat, uint32_t count, const void* transforms) {
  ConvertFvf(destination, 0, destinationFormat, source, sourceFormat, count,
             static_cast<const GrMatrix*>(transforms), 0);
}
