// The buffer allocator on the recording executor: placement, creation
// attempts, lock flags, bindings and the per-frame upkeep.
#include "Base/rtl/MemApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/Dx9RecordedDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how vertex and index pieces are placed in shared buffers, mostly by reading the calls
// that reach the recording executor. Allocation finds or creates a buffer, and locking and binding
// use it. Dx9BufferFrameEnd then does the upkeep: it frees what was given to Dx9BufferFreeLater,
// ends the dynamic pieces, drops idle buffers and empties fragmented ones. A holder sees that its
// piece lost its place when alloc->buffer is null, and still has to free the piece. Tests clear
// the log before the step they count, because earlier calls land in the same log.
constexpr uint32_t kCode = 0x112;   // position, normal, one texture set

class Dx9BufferTest : public Dx9RecordedDeviceTest {
 protected:
  // The vertex code stays the same while the stride varies; a stride of 1 makes the count equal to
  // the size in bytes.
  Dx9BufferAlloc* Vertices(uint32_t stride, uint32_t count, bool dynamic = false) {
    return Dx9BufferAllocVertices(&device, kCode, stride, count, dynamic);
  }
  // The calls of one operation, in order.
  std::vector<HostGfxCall> CallsOf(HostGfxOp op) const {
    std::vector<HostGfxCall> out;
    for (const HostGfxCall& c : rec.Calls())
      if (c.op == op) out.push_back(c);
    return out;
  }
  // The end is the offset behind the last piece, and the bytes in use include alignment padding.
  // The two drift apart when a piece in front is freed.
  void Usage(const Dx9BufferAlloc* alloc, uint32_t* end, uint32_t* inUse) {
    uint32_t size;
    Dx9BufferUsage(alloc->buffer, end, inUse, &size);
  }
};

// The limit is exact: 174,761 bytes still go into a shared buffer, and one byte more gets a buffer
// of just its own size.
TEST_F(Dx9BufferTest, SizesChooseASharedOrADedicatedBuffer) {
  struct Case {
    uint32_t bytes, bufferBytes;
  };
  const Case cases[] = {{1, DX9_SHARED_BUFFER_BYTES},
                        {174761, DX9_SHARED_BUFFER_BYTES},
                        {174762, 174762},
                        {DX9_SHARED_BUFFER_BYTES + 4, DX9_SHARED_BUFFER_BYTES + 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Without this the second case would fit into the first one's buffer and create nothing.
    Dx9BufferDestroyAll(&device);
    rec.ClearLog();
    Dx9BufferAlloc* alloc = Vertices(1, c.bytes);
    ASSERT_NE(alloc, nullptr);
    const auto creates = CallsOf(HostGfxOp::CreateVertexBuffer);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].args[0], c.bufferBytes);
    EXPECT_EQ(creates[0].args[1], HOST_GFX_USAGE_DYNAMIC | HOST_GFX_USAGE_WRITE_ONLY);
    EXPECT_EQ(alloc->start, 0u);
  }
}

TEST_F(Dx9BufferTest, PiecesAreAlignedToTheirElementAndTakeTheFirstBufferThatFits) {
  Dx9BufferAlloc* first = Vertices(4, 25);   // 100 bytes
  // Bytes 0 to 99 are taken, and the next multiple of 36 is 108, so 8 bytes of padding are charged
  // to this piece. Starting on a multiple lets the place be given in whole elements, 108 / 36 = 3,
  // and the end is 108 + 360 = 468.
  Dx9BufferAlloc* aligned = Vertices(36, 10);
  EXPECT_EQ(aligned->buffer, first->buffer);
  EXPECT_EQ(aligned->start, 108u);
  EXPECT_EQ(aligned->charged, 8u + 360u);
  uint32_t first0, count;
  Dx9BufferRange(aligned, &first0, &count);
  EXPECT_EQ(first0, 3u);
  EXPECT_EQ(count, 10u);
  uint32_t end, inUse;
  Usage(aligned, &end, &inUse);
  EXPECT_EQ(end, 468u);
  EXPECT_EQ(inUse, 468u);

  // A: 468 + 170,000 used; B (new, at the head) then takes what fits in it
  // first, and A what B can no longer hold. Dynamic pieces never share a
  // static buffer.
  Dx9BufferAlloc* a = Vertices(1, 170000);
  Dx9BufferAlloc* b = Vertices(1, 170000);
  ASSERT_NE(a->buffer, b->buffer);
  EXPECT_EQ(a->buffer, first->buffer);
  // The head of the list is tried first: 170,000 + 80,000 fits in B. The next 80,000 would bring B
  // to 330,000, so it goes to A, which then ends at 250,468.
  EXPECT_EQ(Vertices(1, 80000)->buffer, b->buffer);
  EXPECT_EQ(Vertices(1, 80000)->buffer, a->buffer);
  // 16 bytes would fit in either static buffer, so only the separation by kind explains a third
  // one.
  Dx9BufferAlloc* dynamic = Vertices(1, 16, true);
  EXPECT_NE(dynamic->buffer, a->buffer);
  EXPECT_NE(dynamic->buffer, b->buffer);
  // Indices use index buffers of 16-bit elements.
  rec.ClearLog();
  Dx9BufferAlloc* indices = Dx9BufferAllocIndices(&device, 3, false);
  // Three indices of two bytes each.
  EXPECT_EQ(indices->size, 6u);
  ASSERT_EQ(CallsOf(HostGfxOp::CreateIndexBuffer).size(), 1u);
  EXPECT_EQ(CallsOf(HostGfxOp::CreateIndexBuffer)[0].args[2], HOST_GFX_FMT_INDEX16);
}

TEST_F(Dx9BufferTest, CreationTriesDefaultThenEvictsThenSystemMemory) {
  // Two faults fail both attempts in the default pool, so the third, in system memory, succeeds.
  // Managed resources are evicted only between the first and the second.
  rec.AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateVertexBuffer), 2);
  ASSERT_NE(Vertices(32, 10), nullptr);
  const std::vector<HostGfxOp> want = {HostGfxOp::CreateVertexBuffer, HostGfxOp::EvictManagedResources,
                                       HostGfxOp::CreateVertexBuffer, HostGfxOp::CreateVertexBuffer};
  EXPECT_EQ(Ops(), want);
  const auto creates = CallsOf(HostGfxOp::CreateVertexBuffer);
  EXPECT_EQ(creates[0].args[3], HOST_GFX_POOL_DEFAULT);
  EXPECT_EQ(creates[1].args[3], HOST_GFX_POOL_DEFAULT);
  EXPECT_EQ(creates[2].args[3], HOST_GFX_POOL_SYSTEM_MEM);

  // Three failures of another kind give no allocation.
  rec.AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateIndexBuffer), 3);
  EXPECT_EQ(Dx9BufferAllocIndices(&device, 3, false), nullptr);
  // Running out of video memory is an ordinary failure; the drop flag is kept for a lost device.
  EXPECT_EQ(device.drop, 0u);
}

TEST_F(Dx9BufferTest, ALostDeviceStopsCreationAndSetsTheDropFlag) {
  device.softwareVp = 1;
  // A single fault is enough: a retry would succeed, so the null result proves that no retry is
  // made.
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::CreateVertexBuffer));
  EXPECT_EQ(Vertices(32, 10), nullptr);
  EXPECT_EQ(device.drop, 1u);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateVertexBuffer), 1u);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::EvictManagedResources), 0u);
  // The usual dynamic (0x200) and write-only (0x8) bits, with 0x10 added because softwareVp is
  // set.
  EXPECT_EQ(CallsOf(HostGfxOp::CreateVertexBuffer)[0].args[1], 0x218u) << "software processing";
}

TEST_F(Dx9BufferTest, OutOfMemoryAtTheLastAttemptIsFatal) {
  // All three attempts have to fail, since the error is fatal only on the last.
  rec.AddFault(HOST_GFX_ERR_OUT_OF_MEMORY, HostGfxWhenOp(HostGfxOp::CreateVertexBuffer), 3);
  EXPECT_XQ_ASSERT(Vertices(32, 10), "Out of memory");
  // The failure above has tripped the guard; it is reset so that later tests are not affected.
  MemTestResetOutOfMemoryGuard();
}

TEST_F(Dx9BufferTest, LockFlagsFollowTheFrameAndTheCompatibilityFlag) {
  Dx9BufferAlloc* dyn1 = Vertices(32, 4, true);
  Dx9BufferAlloc* dyn2 = Vertices(32, 4, true);
  Dx9BufferAlloc* stat = Vertices(32, 4, false);
  struct Step {
    Dx9BufferAlloc* alloc;
    uint32_t flags;
  };
  // Each lock is checked with a cleared log and unlocked at once, so exactly one lock and one
  // unlock belong to each step.
  auto run = [&](std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
      rec.ClearLog();
      ASSERT_NE(Dx9BufferLock(&device, s.alloc), nullptr);
      Dx9BufferUnlock(&device, s.alloc);
      const auto locks = CallsOf(HostGfxOp::LockBuffer);
      ASSERT_EQ(locks.size(), 1u);
      EXPECT_EQ(locks[0].args[1], s.alloc->start);
      EXPECT_EQ(locks[0].args[2], s.alloc->size);
      EXPECT_EQ(locks[0].args[3], s.flags);
      EXPECT_EQ(rec.CountCalls(HostGfxOp::UnlockBuffer), 1u);
    }
  };
  // The first lock of a dynamic buffer in a frame discards (0x2000), and later ones promise not to
  // overwrite (0x1000); 0x800, no system lock, is in both. The two dynamic pieces share a buffer,
  // so the second must not discard, or it would lose what the first wrote. A static buffer is
  // never discarded here, as its other pieces are still needed.
  run({{dyn1, 0x2800}, {dyn2, 0x1800}, {dyn1, 0x1800}, {stat, 0x1800}});
  Dx9BufferFrameEnd(&device);   // the dynamic pieces are gone; new ones discard again
  dyn1 = Vertices(32, 4, true);
  run({{dyn1, 0x2800}, {stat, 0x1800}});
  device.adapter.compatFlags = DX9_COMPAT_PLAIN_LOCKS;
  dyn2 = Vertices(32, 4, true);
  // With the compatibility flag all these hints are left out, even for the first lock of a new
  // dynamic piece.
  run({{dyn2, 0}, {stat, 0}});

  device.adapter.compatFlags = 0;
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::LockBuffer));
  EXPECT_EQ(Dx9BufferLock(&device, stat), nullptr);
  EXPECT_EQ(device.drop, 1u);
}

TEST_F(Dx9BufferTest, BindingsSkipWhatIsBoundAlready) {
  Dx9BufferAlloc* a = Vertices(32, 4);
  Dx9BufferAlloc* b = Vertices(32, 4);   // same buffer, same stride
  Dx9BufferAlloc* c = Vertices(16, 4);   // same buffer, another stride
  Dx9BufferAlloc* i = Dx9BufferAllocIndices(&device, 6, false);
  rec.ClearLog();
  // The stream is bound at offset 0 and not at the piece's start, so pieces at different places
  // with the same stride need no new call. Five binds give three calls: A, then C for its stride
  // of 16, then the indices once.
  Dx9BufferBindVertices(&device, a);
  Dx9BufferBindVertices(&device, b);
  Dx9BufferBindVertices(&device, c);
  Dx9BufferBindIndices(&device, i);
  Dx9BufferBindIndices(&device, i);
  const std::vector<HostGfxOp> want = {HostGfxOp::SetStreamSource, HostGfxOp::SetStreamSource,
                                       HostGfxOp::SetIndices};
  EXPECT_EQ(Ops(), want);
  const auto streams = CallsOf(HostGfxOp::SetStreamSource);
  EXPECT_EQ(streams[0].args[0], 0u);
  EXPECT_EQ(streams[0].args[2], 0u);
  EXPECT_EQ(streams[0].args[3], 32u);
  EXPECT_EQ(streams[1].args[3], 16u);

  // A vertex code of 0 is refused at allocation, and a vertex piece cannot be bound as indices.
  EXPECT_XQ_ASSERT(Dx9BufferAllocVertices(&device, 0, 32, 4, false), "device vertex code");
  EXPECT_XQ_ASSERT(Dx9BufferBindIndices(&device, a), "index buffer");
}

TEST_F(Dx9BufferTest, IdleBuffersGoAfterSixHundredFrames) {
  Dx9BufferAlloc* a = Vertices(32, 4);
  // The counter is set directly to avoid running hundreds of frames. The bind marks the buffer as
  // used in frame 10, so at 610 it is 600 frames old and stays, and at 611 it is 601 frames old
  // and goes.
  Dx9BufferTestSetFrame(&device, 10);
  Dx9BufferBindVertices(&device, a);
  Dx9BufferTestSetFrame(&device, 610);
  Dx9BufferFrameEnd(&device);
  EXPECT_EQ(Dx9BufferCount(&device), 1u) << "last used 600 frames ago";
  EXPECT_EQ(Dx9BufferFrame(&device), 611u);
  rec.ClearLog();
  Dx9BufferFrameEnd(&device);
  EXPECT_EQ(Dx9BufferCount(&device), 0u) << "last used 601 frames ago";
  EXPECT_EQ(a->buffer, nullptr) << "the holder frees its piece later";
  // A new buffer is bound again even if it lands where the old one was.
  Dx9BufferFreeLater(&device, a);
  // A buffer made late in the count is not idle before its first bind.
  Dx9BufferTestSetFrame(&device, 5000);
  Dx9BufferAlloc* b = Vertices(32, 4);
  Dx9BufferFrameEnd(&device);
  ASSERT_NE(b->buffer, nullptr);
  rec.ClearLog();
  Dx9BufferBindVertices(&device, b);
  // A skipped call here would mean that the released buffer was still remembered as bound.
  EXPECT_EQ(rec.CountCalls(HostGfxOp::SetStreamSource), 1u);
}

TEST_F(Dx9BufferTest, FragmentedStaticBuffersAreCompacted) {
  Dx9BufferAlloc* a = Vertices(1, 150000);
  Dx9BufferAlloc* b = Vertices(1, 50000);
  // Piece A covered bytes 0 to 149,999 and B the next 50,000. With A freed the end stays at
  // 200,000 while only 50,000 are in use.
  Dx9BufferFreeLater(&device, a);
  rec.ClearLog();
  Dx9BufferFrameEnd(&device);
  EXPECT_EQ(b->buffer, nullptr) << "end beyond three quarters, use below a quarter";
  const auto locks = CallsOf(HostGfxOp::LockBuffer);
  ASSERT_EQ(locks.size(), 1u);
  // Offset and size 0 lock the whole buffer, so the discard drops its old contents at once.
  EXPECT_EQ(locks[0].args[1], 0u);
  EXPECT_EQ(locks[0].args[2], 0u);
  EXPECT_EQ(locks[0].args[3], HOST_GFX_LOCK_DISCARD);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::UnlockBuffer), 1u);

  // A static buffer still well used keeps its pieces.
  Dx9BufferFreeLater(&device, b);
  Dx9BufferAlloc* c = Vertices(1, 150000);
  // The end is 200,000 as before, but all of it is in use, so nothing is moved out.
  Dx9BufferAlloc* d = Vertices(1, 50000);
  Dx9BufferFrameEnd(&device);
  EXPECT_NE(c->buffer, nullptr);
  EXPECT_NE(d->buffer, nullptr);
}

TEST_F(Dx9BufferTest, TheFrameCounterSkipsZero) {
  // The highest value would wrap to 0; the counter goes on to 1.
  Dx9BufferTestSetFrame(&device, 0xFFFFFFFFu);
  Dx9BufferFrameEnd(&device);
  EXPECT_EQ(Dx9BufferFrame(&device), 1u);
}

TEST_F(Dx9BufferTest, ReleasingPiecesAndTheDeviceHook) {
  // Freeing a piece that fills its buffer releases the buffer.
  Dx9BufferAlloc* dedicated = Vertices(1, 200000);
  Dx9BufferAlloc* shared = Vertices(4, 100);
  EXPECT_EQ(Dx9BufferCount(&device), 2u);
  Dx9BufferFreeLater(&device, dedicated);
  Dx9BufferFrameEnd(&device);
  EXPECT_EQ(Dx9BufferCount(&device), 1u);
  EXPECT_EQ(shared->marker, DX9_ALLOC_LIVE);
  // A reset or the device's end releases buffers and declarations.
  Dx9FvfApply(&device, 0x30112);
  // Run through the hook, as the device would on a reset, so this also shows that the buffer code
  // is registered there.
  Dx9RunHook(DX9_HOOK_BUFFERS_RELEASE, &device, 0);
  EXPECT_EQ(device.buffers, nullptr);
  EXPECT_EQ(Dx9FvfCachedCount(&device), 0u);
  // Not inside a draw batch.
  Vertices(4, 1);
  device.inBatch = 1;
  EXPECT_XQ_ASSERT(Dx9BufferDestroyAll(&device), "draw batch");
}

TEST_F(Dx9BufferTest, FramesOfAFixedSceneAllocateNothingAfterTheFirst) {
  auto frame = [&] {
    for (int i = 0; i < 20; ++i) {
      Dx9BufferAlloc* v = Vertices(32, 500, true);
      Dx9BufferAlloc* idx = Dx9BufferAllocIndices(&device, 600, true);
      ASSERT_NE(Dx9BufferLock(&device, v), nullptr);
      Dx9BufferUnlock(&device, v);
      Dx9BufferBindVertices(&device, v);
      Dx9BufferBindIndices(&device, idx);
    }
    Dx9BufferFrameEnd(&device);
    // The recorder's log has to be emptied each frame, or its growth would be counted as
    // allocations.
    rec.ClearLog();
  };
  // The first frames create the buffers and let the lists grow to their full size; counting starts
  // only after them.
  frame();
  frame();
  AllocCounter counter;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

}  // namespace
