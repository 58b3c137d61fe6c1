// Clouds, lightning and streaks built and run from parameters as model files
// hand them over: whatever the numbers (NaN, infinities, huge counts, unknown
// kinds), nothing crashes, no assertion fires, and every index written lies
// below the vertex count.
//
// Layout: a list of operations, each an opcode byte followed by its
// arguments (32-bit floats and integers); whatever is missing counts as 0.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrEffectInternal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Aborts directly instead of using assert, so a broken rule also ends the run in a build with
// assertions compiled out.
void Check(bool ok) {
  if (!ok) abort();
}

// Each read starts from a zeroed variable, which is what an argument past the end counts as. V and
// R read inside braces because a braced list is evaluated left to right, while the order of
// function arguments is unspecified. For the same reason the operations below read into locals
// first and leave at most one read inside a call.
struct Input {
  ByteReader r;
  uint32_t U8() {
    uint32_t v = 0;
    r.U8(&v);
    return v;
  }
  uint32_t U32() {
    uint32_t v = 0;
    r.U32(&v);
    return v;
  }
  // The bits are copied unchanged, so NaN, infinities and denormals all reach the effects.
  float F() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  Vec3 V() { return {F(), F(), F()}; }
  GrFxRange2 R() { return {F(), F()}; }
};

// Sizes both buffers exactly as the geometry reports, so a write beyond its own counts leaves the
// allocation. The limit of 65536 vertices is what 16-bit indices can address. With 4 vertices,
// index 3 passes and index 4 aborts. Indices that Output leaves unwritten stay 0, so a geometry
// reporting indices but no vertices fails as well.
void Draw(CIGrGeometry* g, uint32_t drawFlags) {
  const uint32_t nv = g->VertexCount(), ni = g->IndexCount();
  Check(g->VertexFormat() == GR_FX_FORMAT && nv <= 65536);
  std::vector<GrFxVertex> vertices(nv);
  std::vector<uint16_t> indices(ni);
  GrMatrix m;
  GrMatrixIdentity(&m);
  int pre = 0;
  g->Output(nv, vertices.data(), GR_FX_FORMAT, ni, indices.data(), &m, nullptr, &pre, drawFlags);
  for (uint16_t i : indices) Check(i < nv);
}

// Keys for the tables: up to 7 (time, value) pairs.
uint32_t Keys(Input& in, std::vector<float>* times, std::vector<uint32_t>* values) {
  // Gives 0 to 7 keys: a byte of 15 means 7, a byte of 8 means none. The vectors keep at least one
  // element, so data() points at real storage even when the returned count is 0; callers must pass
  // that count and not the vector's size.
  const uint32_t n = in.U8() % 8;
  times->resize(n ? n : 1);
  values->resize(n ? n : 1);
  for (uint32_t i = 0; i < n; ++i) {
    (*times)[i] = in.F();
    (*values)[i] = in.U32();
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Created once and kept for the life of the process; each input makes it current and puts the
  // previous context back at the end.
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  // PropSetSlot names no block, so the context has to be switched before this call.
  PropSetSlot(PROP_SLOT_RANDOM, PropGetDefault()->slots[PROP_SLOT_RANDOM]);  // the program's generator
  // Seeding again for each input makes a run depend on its bytes alone, so a failure can be
  // replayed.
  RandCrt15Seed(1);

  Input in{ByteReader(data, size)};
  HGrCloud cloud = nullptr;
  HGrLightning lightning = nullptr;
  HGrStreak streak = nullptr;
  std::vector<float> times;
  std::vector<uint32_t> values;
  // The cap of 64 bounds the work of one input. An operation whose condition fails consumes just
  // its opcode byte, and the next byte is then taken as an opcode.
  for (int ops = 0; in.r.Left() && ops < 64; ++ops) {
    const uint32_t op = in.U8() % 20;
    // There is at most one cloud, lightning and streak at a time: creating is skipped while the
    // handle is set, so no handle is overwritten before it is closed.
    if (op == 0 && !cloud) {
      const uint32_t flags = in.U8();
      const Vec3 force = in.V();
      const float size = in.F();
      const Vec3 gravity = in.V();
      const float drag = in.F();
      const GrFxRange2 life = in.R();
      cloud = GrCloudCreate(0, force, size, gravity, drag, life, 0, nullptr, flags);
    } else if (op == 1 && cloud) {
      const uint32_t shape = in.U8();
      const float interval = in.F();
      const GrFxRange2 r1 = in.R();
      const Vec3 v = in.V();
      const GrFxRange2 r2 = in.R(), r3 = in.R(), r4 = in.R(), r5 = in.R();
      GrCloudAddEmitter(cloud, shape, interval, r1, v, r2, r3, r4, r5);
    } else if (op == 2 && cloud) {
      const uint32_t n = in.U8() % 5;
      // Four floats per plane, so plane 2 fills entries 8 to 11. The extra element keeps data()
      // usable when n is 0.
      std::vector<float> planes(4 * n + 1), frictions(n + 1);
      std::vector<uint32_t> kinds(n + 1);
      for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < 4; ++k) planes[4 * i + k] = in.F();
        kinds[i] = in.U8();
        frictions[i] = in.F();
      }
      GrCloudSetPlanes(cloud, n, planes.data(), kinds.data(), frictions.data());
    } else if (op == 3 && cloud) {
      const uint32_t n = Keys(in, &times, &values);
      if (in.U8() & 1) GrCloudSetValuesA(cloud, n, times.data(), values.data());
      else {
        // The same key bits serve both tables: here they are reinterpreted as floats, not
        // converted.
        std::vector<float> sizes(values.size());
        for (size_t i = 0; i < sizes.size(); ++i) std::memcpy(&sizes[i], &values[i], 4);
        GrCloudSetValuesB(cloud, n, times.data(), sizes.data());
      }
    } else if (op == 4 && cloud) {
      const uint32_t columns = in.U8(), rows = in.U8(), first = in.U32(), count = in.U32();
      GrCloudSetRange(cloud, columns, rows, first, count, in.F());
    } else if (op == 5 && cloud) {
      // Not reduced by the number of emitters added, so an index without an emitter is tried too.
      const uint32_t emitter = in.U8() % 4;
      GrMatrix m;
      float rows[3][4];
      for (auto& row : rows)
        for (float& x : row) x = in.F();
      GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
      // The emitter call takes no matrix, so it is put on top of stack 2 beforehand. The push and
      // pop keep it from leaking into later operations.
      GrTransPush(2);
      GrTransLoadTop(2, m);
      GrCloudSetEmitterTransform(cloud, emitter);
      GrTransPop(2, 1);
    } else if (op == 6 && cloud) {
      const float dt = in.F();
      // One flag comes from the input; the number passed below is 0 to 4, never more than the
      // entries here.
      const uint32_t flags[4] = {1, 1, in.U8(), 1};
      GrCloudSetData(cloud, {}, dt, in.U8() % 5, flags);
    } else if (op == 7 && cloud) {
      Draw(GrGeometryFromHandle(cloud), in.U32());
    } else if (op == 8 && cloud) {
      GrCloudStopEmitters(cloud);
    } else if (op == 9 && !lightning) {
      const GrFxRange2 life = in.R();
      const float flicker = in.F();
      // Goes up to 69999, past what 16-bit indices can address, so oversized bolts are tried while
      // the count stays bounded.
      const uint32_t segments = in.U32() % 70000;
      const float scroll = in.F(), length = in.F(), width = in.F(), jitter = in.F();
      lightning = GrLightningCreate(0, life, flicker, segments, scroll, length, width, jitter, in.U8());
    } else if ((op == 10 || op == 12) && lightning) {
      const uint32_t kind = in.U8() % 4;
      const float interval = in.F();
      const GrFxRange2 range = in.R();
      const Vec3 p = in.V();
      const uint32_t mask = in.U32();
      // The count is taken from the object itself, since it changes as sources are added.
      // Operation 12 uses the mask as its index too: with 3 sources, mask 7 replaces source 1.
      // With no sources it is skipped, as the remainder would divide by zero.
      const uint32_t sources = dynamic_cast<CIGrLightning*>(GrGeometryFromHandle(lightning))->sources.Count();
      if (op == 10) GrLightningAddSource(lightning, kind, interval, range, p, mask);
      else if (sources) GrLightningSetSource(lightning, mask % sources, kind, interval, range, p, mask);
    } else if ((op == 11 || op == 13) && lightning) {
      const uint32_t kind = in.U8() % 4;
      const GrFxRange2 range = in.R();
      const Vec3 p = in.V();
      // Read for operation 11 as well, which ignores it, so both operations consume the same
      // bytes.
      const uint32_t index = in.U8();
      const uint32_t targets = dynamic_cast<CIGrLightning*>(GrGeometryFromHandle(lightning))->targets.Count();
      if (op == 11) GrLightningAddTarget(lightning, kind, range, p);
      else if (targets) GrLightningSetTarget(lightning, index % targets, kind, range, p);
    } else if (op == 14 && lightning) {
      const uint32_t n = Keys(in, &times, &values);
      GrLightningSetTable(lightning, n, times.data(), values.data());
    } else if (op == 15 && lightning) {
      const uint32_t sources = in.U32();
      const float dt = in.F();
      // The source bits are passed unreduced, and the drawing follows at once, so it sees the
      // state this update left.
      GrLightningUpdate(lightning, sources, dt, in.U32());
      Draw(GrGeometryFromHandle(lightning), in.U32());
    } else if (op == 16 && !streak) {
      streak = GrStreakCreate(0);
    } else if (op == 17 && streak) {
      const uint32_t flags = in.U8();
      const float duration = in.F(), spacing = in.F();
      GrStreakAddTrail(streak, flags, duration, spacing, in.F());
    } else if (op == 18 && streak) {
      const uint32_t trails = dynamic_cast<CIGrStreak*>(GrGeometryFromHandle(streak))->trails.Count();
      const uint32_t index = in.U8();
      const float dt = in.F();
      const Vec3 a = in.V(), va = in.V(), b = in.V(), vb = in.V();
      // Without trails the vectors above are already consumed, but the value below is not read.
      // With 3 trails, index 5 updates trail 2.
      if (trails) {
        GrStreakUpdateTrail(streak, index % trails, dt, a, va, b, vb);
        GrStreakSetValue(streak, index % trails, in.U32());
      }
    } else if (op == 19 && streak) {
      GrStreakUpdateBounds(streak);
      Draw(GrGeometryFromHandle(streak), in.U32());
    }
  }
  // Closed while the block is still the current context; a handle is null here if its create
  // operation never ran.
  if (cloud) HandleClose(cloud);
  if (lightning) HandleClose(lightning);
  if (streak) HandleClose(streak);
  ExeSetContext(previous);
  return 0;
}
