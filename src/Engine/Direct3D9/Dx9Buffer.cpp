// The buffer allocator: pieces of a few large Direct3D vertex and index
// buffers, dynamic ones refilled every frame, static ones kept until compacted.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"

#include <cstddef>

// Hands out pieces of Direct3D buffers by advancing an end mark, with small requests sharing a
// buffer and large ones getting their own. A piece is allocated, locked and filled, unlocked,
// bound for drawing and finally queued for release, which happens at the frame's end. That step
// also drops idle buffers, rewinds dynamic ones and empties sparse static ones. A live piece can
// therefore lose its buffer, and its holder must then free it and allocate again. The frame number
// drives idling and discarding, and the device's stream shadow spares repeated binds.
struct Dx9Buffer {
  HostGfxBuffer* d3d = nullptr;
  uint32_t vertex = 0;     // a vertex buffer, else an index buffer
  uint32_t end = 0;        // bytes handed out from the start
  uint32_t inUse = 0;      // charged bytes of live allocations
  uint32_t dynamic = 0;
  uint32_t lastUse = 0, lastLock = 0;
  uint32_t size = 0;
  uint32_t list = 0;       // which of the allocator's four lists
  ListLink allLink;        // least recently used first
  ListLink listLink;
  List<Dx9BufferAlloc> ring{LIST_LINK_OFFSET(Dx9BufferAlloc, ring)};
};

namespace {

// The four buffer lists.
enum : uint32_t { SHARED_INDICES, DEDICATED_INDICES, SHARED_VERTICES, DEDICATED_VERTICES, LIST_COUNT };

}  // namespace

// One per device, made at the first allocation. It owns the buffers and the records of all pieces.
struct Dx9BufferAllocator {
  List<Dx9BufferAlloc> all{LIST_LINK_OFFSET(Dx9BufferAlloc, all)};
  // Pieces to free at the end of the frame: each dynamic one from birth, static ones once
  // Dx9BufferFreeLater is called.
  List<Dx9BufferAlloc> waiting{LIST_LINK_OFFSET(Dx9BufferAlloc, waiting)};
  List<Dx9Buffer> buffers{LIST_LINK_OFFSET(Dx9Buffer, allLink)};
  // Entries are indexed by the list enumeration. A buffer is in exactly one of them and also in
  // `buffers`.
  List<Dx9Buffer> lists[LIST_COUNT] = {
      List<Dx9Buffer>(LIST_LINK_OFFSET(Dx9Buffer, listLink)), List<Dx9Buffer>(LIST_LINK_OFFSET(Dx9Buffer, listLink)),
      List<Dx9Buffer>(LIST_LINK_OFFSET(Dx9Buffer, listLink)), List<Dx9Buffer>(LIST_LINK_OFFSET(Dx9Buffer, listLink))};
  // Starts at 1, so a buffer's initial `lastLock` of 0 means it has not been locked yet.
  uint32_t frame = 1;
  TBlockPool<Dx9BufferAlloc> pool{"IDx9::DxBufferAlloc"};
};

namespace {

// Only allocation and the test hook come through here. Other functions read `device->buffers`
// directly and rely on an earlier allocation.
Dx9BufferAllocator* Allocator(Dx9Device* device) {
  if (!device->buffers) device->buffers = new Dx9BufferAllocator;
  return device->buffers;
}

void CheckLive(const Dx9BufferAlloc* alloc) {
  EDASSERTMSG(alloc && alloc->marker == DX9_ALLOC_LIVE, "Dx9Buffer: an allocation that is not live");
}

// Up to three attempts: the default pool, again after evicting managed
// resources, then system memory.
HostGfxBuffer* CreateD3d(Dx9Device* device, uint32_t bytes, bool vertex) {
  // Static buffers get the dynamic usage too, because they are locked with the discard and
  // no-overwrite flags as well.
  uint32_t usage = HOST_GFX_USAGE_DYNAMIC | HOST_GFX_USAGE_WRITE_ONLY;
  if (device->softwareVp) usage |= HOST_GFX_USAGE_SOFTWARE_PROCESSING;
  HostGfxDevice* d3d = device->direct3d;
  const uint32_t pools[] = {HOST_GFX_POOL_DEFAULT, HOST_GFX_POOL_DEFAULT, HOST_GFX_POOL_SYSTEM_MEM};
  for (uint32_t attempt = 0; attempt < 3; ++attempt) {
    // The second attempt repeats the default pool, now with the room that eviction has made.
    if (attempt == 1) d3d->EvictManagedResources();
    HostGfxBuffer* buffer = nullptr;
    const HostGfxResult r = vertex ? d3d->CreateVertexBuffer(bytes, usage, 0, pools[attempt], &buffer)
                                   : d3d->CreateIndexBuffer(bytes, usage, HOST_GFX_FMT_INDEX16, pools[attempt], &buffer);
    if (!HostGfxFailed(r)) return buffer;
    // A lost device fails in any pool, so the loop stops and `drop` records the loss.
    if (r == HOST_GFX_ERR_DEVICE_LOST) {
      device->drop = 1;
      return nullptr;
    }
    // Running out of memory is reported only when system memory fails too. Other failures end in a
    // null result.
    if (attempt == 2 && r == HOST_GFX_ERR_OUT_OF_MEMORY) MemOutOfMemory(__FILE__, __LINE__);
  }
  return nullptr;
}

// Needs the allocator to exist already. Returns null without side effects on the lists when
// Direct3D gives no buffer.
Dx9Buffer* CreateBuffer(Dx9Device* device, uint32_t bytes, bool vertex, bool dynamic, uint32_t list) {
  HostGfxBuffer* d3d = CreateD3d(device, bytes, vertex);
  if (!d3d) return nullptr;
  auto* buffer = new Dx9Buffer;
  buffer->d3d = d3d;
  buffer->vertex = vertex;
  buffer->size = bytes;
  buffer->dynamic = dynamic;
  buffer->list = list;
  Dx9BufferAllocator* a = device->buffers;
  // Made for use in this frame: not idle, even before its first bind.
  buffer->lastUse = a->frame;
  a->buffers.AddTail(buffer);
  // A new shared buffer goes to the head, because the search in Alloc starts there and the older
  // ones had no room for the last request.
  if (list == SHARED_INDICES || list == SHARED_VERTICES) a->lists[list].AddHead(buffer);
  else a->lists[list].AddTail(buffer);
  return buffer;
}

// Every allocation still in the ring loses its buffer; its holder frees it.
void DropContents(Dx9Buffer* buffer) {
  // The loop unlinks the item it stands on, as the other loops here do, so the list's iteration
  // has to allow that.
  for (Dx9BufferAlloc* alloc : buffer->ring) {
    buffer->ring.Unlink(alloc);
    alloc->buffer = nullptr;
  }
  buffer->end = buffer->inUse = 0;
}

// Live pieces are detached before the buffer goes, so none keeps a pointer to it.
void ReleaseBuffer(Dx9Device* device, Dx9Buffer* buffer) {
  DropContents(buffer);
  HostGfxRelease(buffer->d3d);
  Dx9BufferAllocator* a = device->buffers;
  a->buffers.Unlink(buffer);
  a->lists[buffer->list].Unlink(buffer);
  // A later buffer may take the same address: it must be bound again.
  Dx9StreamShadow& shadow = device->streams;
  if (shadow.vertices == buffer->d3d) shadow.vertices = nullptr, shadow.stride = 0;
  if (shadow.indices == buffer->d3d) shadow.indices = nullptr;
  delete buffer;
}

// Ends a piece at once, whether or not it still has a buffer. Only the frame end calls this;
// holders use Dx9BufferFreeLater.
void FreeNow(Dx9Device* device, Dx9BufferAlloc* alloc) {
  CheckLive(alloc);
  if (Dx9Buffer* buffer = alloc->buffer) {
    // A piece charged the full size is the buffer's sole content, so the buffer goes with it.
    // Otherwise only `inUse` falls: `end` stays, and the gap is not handed out again until the
    // buffer is rewound.
    if (alloc->charged != buffer->size) {
      buffer->inUse -= alloc->charged;
      buffer->ring.Unlink(alloc);
    } else {
      ReleaseBuffer(device, buffer);
    }
  }
  Dx9BufferAllocator* a = device->buffers;
  a->all.Unlink(alloc);
  // Runs for pieces that are not waiting too, so Unlink must accept an item that is in no list.
  a->waiting.Unlink(alloc);
  alloc->marker = DX9_ALLOC_FREED;
  a->pool.Delete(alloc);
}

Dx9BufferAlloc* Alloc(Dx9Device* device, uint32_t code, uint32_t elementSize, uint32_t count, bool dynamic) {
  Dx9BufferAllocator* a = Allocator(device);
  // Multiplied in 64 bits so that the range check sees the true size: 65536 elements of 65536
  // bytes would wrap to 0 in 32.
  const uint64_t wide = uint64_t(elementSize) * count;
  EDASSERTMSG(elementSize && count && wide <= 0xFFFFFFFFu, "Dx9Buffer: an empty or oversized allocation");
  const uint32_t c = uint32_t(wide);
  // Code 0 marks an index allocation; vertex callers must pass another value.
  const bool vertex = code != 0;
  Dx9BufferAlloc* alloc = a->pool.New();
  alloc->buffer = nullptr;
  alloc->code = code;
  alloc->marker = DX9_ALLOC_LIVE;
  alloc->elementSize = elementSize;
  alloc->size = c;

  Dx9Buffer* target = nullptr;
  uint32_t pad = 0;
  if (c >= DX9_DEDICATED_BYTES) {
    target = CreateBuffer(device, c, vertex, dynamic, vertex ? DEDICATED_VERTICES : DEDICATED_INDICES);
  } else {
    const uint32_t list = vertex ? SHARED_VERTICES : SHARED_INDICES;
    for (Dx9Buffer* b : a->lists[list]) {
      if (b->dynamic != uint32_t(dynamic)) continue;
      // The start must be a multiple of the element size, since Dx9BufferRange reports it in
      // elements. With `end` at 100 and a stride of 24 the remainder is 4, the padding 20 and the
      // start 120, which is element 5.
      const uint32_t rest = b->end % elementSize;
      const uint32_t p = rest ? elementSize - rest : 0;
      // The sum is 64-bit so that a large request plus padding cannot wrap and seem to fit.
      if (uint64_t(b->size) - b->end >= uint64_t(c) + p) {
        target = b;
        pad = p;
        break;
      }
    }
    if (!target) target = CreateBuffer(device, DX9_SHARED_BUFFER_BYTES, vertex, dynamic, list);
  }
  // The piece has joined no list yet, so it can go straight back to the pool.
  if (!target) {
    alloc->marker = DX9_ALLOC_FREED;
    a->pool.Delete(alloc);
    return nullptr;
  }
  alloc->buffer = target;
  alloc->start = target->end + pad;
  // Padding is charged to the piece that needed it, so freeing it takes exactly as much off
  // `inUse` as was added.
  alloc->charged = pad + c;
  target->end += pad + c;
  target->inUse += pad + c;
  target->ring.AddTail(alloc);
  a->all.AddTail(alloc);
  // A dynamic piece lives for this frame only.
  if (dynamic) a->waiting.AddTail(alloc);
  return alloc;
}

// Releases the Direct3D buffers at a reset, the device's end or its loss.
void ReleaseAll(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  Dx9FvfReleaseCache(device);
  Dx9BufferDestroyAll(device);
}
void FrameEnd(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9BufferFrameEnd(device); }
// Initializing this constant installs both hooks during program start; its value is not otherwise
// needed.
const bool s_hooksFilled = (Dx9SetHook(DX9_HOOK_BUFFERS_RELEASE, ReleaseAll),
                            Dx9SetHook(DX9_HOOK_BUFFER_FRAME_END, FrameEnd), true);

}  // namespace

// Indices are 16-bit, hence the element size of 2.
Dx9BufferAlloc* Dx9BufferAllocIndices(Dx9Device* device, uint32_t count, bool dynamic) {
  return Alloc(device, 0, 2, count, dynamic);
}

Dx9BufferAlloc* Dx9BufferAllocVertices(Dx9Device* device, uint32_t code, uint32_t stride, uint32_t count,
                                       bool dynamic) {
  EDASSERTMSG(code != 0, "Dx9Buffer: a vertex allocation without a device vertex code");
  return Alloc(device, code, stride, count, dynamic);
}

// Returns null when the lock fails, and the caller must not unlock then. The piece must still have
// its buffer.
void* Dx9BufferLock(Dx9Device* device, Dx9BufferAlloc* alloc) {
  CheckLive(alloc);
  Dx9Buffer* buffer = alloc->buffer;
  EDASSERTMSG(buffer, "Dx9Buffer: locking an allocation without a buffer");
  const uint32_t frame = device->buffers->frame;
  uint32_t flags = 0;
  if (!(device->adapter.compatFlags & DX9_COMPAT_PLAIN_LOCKS)) {
    // The first lock of a dynamic buffer in a frame discards the old contents; later ones must
    // keep what this frame has already written. Two pieces of one buffer locked in frame 7 get
    // discard, then no-overwrite. Static buffers never discard here, as their older pieces are
    // still wanted.
    const bool discard = buffer->dynamic && buffer->lastLock != frame;
    flags = (discard ? HOST_GFX_LOCK_DISCARD : HOST_GFX_LOCK_NO_OVERWRITE) | DX9_LOCK_NO_SYSLOCK;
  }
  void* data = nullptr;
  const HostGfxResult r = device->direct3d->LockBuffer(buffer->d3d, alloc->start, alloc->size, &data, flags);
  if (HostGfxFailed(r)) {
    if (r == HOST_GFX_ERR_DEVICE_LOST) device->drop = 1;
    return nullptr;
  }
  // Set only after success, so that a failed first lock leaves the discard to the next attempt.
  buffer->lastLock = frame;
  return data;
}

void Dx9BufferUnlock(Dx9Device* device, Dx9BufferAlloc* alloc) {
  CheckLive(alloc);
  if (alloc->buffer) device->direct3d->UnlockBuffer(alloc->buffer->d3d);
}

void Dx9BufferRange(const Dx9BufferAlloc* alloc, uint32_t* first, uint32_t* count) {
  CheckLive(alloc);
  EDASSERTMSG(alloc->start % alloc->elementSize == 0 && alloc->size % alloc->elementSize == 0,
              "Dx9Buffer: an allocation not aligned to its element size");
  *first = alloc->start / alloc->elementSize;
  *count = alloc->size / alloc->elementSize;
}

namespace {
// Moving the buffer to the tail keeps `buffers` in order of last use, and the new `lastUse`
// restarts its idle count.
Dx9Buffer* MarkUsed(Dx9Device* device, Dx9BufferAlloc* alloc) {
  CheckLive(alloc);
  Dx9Buffer* buffer = alloc->buffer;
  EDASSERTMSG(buffer, "Dx9Buffer: binding an allocation without a buffer");
  Dx9BufferAllocator* a = device->buffers;
  buffer->lastUse = a->frame;
  a->buffers.Unlink(buffer);
  a->buffers.AddTail(buffer);
  return buffer;
}
}  // namespace

void Dx9BufferBindVertices(Dx9Device* device, Dx9BufferAlloc* alloc) {
  Dx9StreamShadow* shadow = &device->streams;
  Dx9Buffer* buffer = MarkUsed(device, alloc);
  EDASSERTMSG(buffer->vertex && alloc->code, "Dx9Buffer: vertices without a vertex buffer or device vertex code");
  // Pieces of one buffer with equal stride share a binding, because the stream offset is always 0
  // and a draw selects its piece by the first element from Dx9BufferRange.
  if (shadow->vertices == buffer->d3d && shadow->stride == alloc->elementSize) return;
  device->direct3d->SetStreamSource(0, buffer->d3d, 0, alloc->elementSize);
  shadow->vertices = buffer->d3d;
  shadow->stride = alloc->elementSize;
}

void Dx9BufferBindIndices(Dx9Device* device, Dx9BufferAlloc* alloc) {
  Dx9StreamShadow* shadow = &device->streams;
  Dx9Buffer* buffer = MarkUsed(device, alloc);
  EDASSERTMSG(!buffer->vertex, "Dx9Buffer: indices without an index buffer");
  // Indices have a single element size, so the buffer alone decides whether to bind again.
  if (shadow->indices == buffer->d3d) return;
  device->direct3d->SetIndices(buffer->d3d);
  shadow->indices = buffer->d3d;
}

// The piece stays usable for the rest of the frame. Unlinking first means that a second call, or a
// call for a dynamic piece, does not queue it twice.
void Dx9BufferFreeLater(Dx9Device* device, Dx9BufferAlloc* alloc) {
  CheckLive(alloc);
  Dx9BufferAllocator* a = device->buffers;
  a->waiting.Unlink(alloc);
  a->waiting.AddTail(alloc);
}

void Dx9BufferFrameEnd(Dx9Device* device) {
  Dx9BufferAllocator* a = device->buffers;
  if (!a) return;
  // Freed before the buffers are looked at, so that `inUse` is current for the checks below.
  for (Dx9BufferAlloc* alloc : a->waiting) FreeNow(device, alloc);
  for (Dx9Buffer* buffer : a->buffers) {
    // Idle buffers go even when static pieces are still live in them; those pieces lose their
    // buffer. The unsigned difference survives the wrap: frame 1 less 0xFFFFFFFF is 2, not a huge
    // age.
    if (a->frame - buffer->lastUse > DX9_BUFFER_IDLE_FRAMES) {
      ReleaseBuffer(device, buffer);
    } else if (buffer->dynamic) {
      // Its pieces were all waiting and have just been freed, so filling can restart at 0. The
      // next frame's first lock discards the old data.
      buffer->end = buffer->inUse = 0;
    } else if (buffer->end > buffer->size / 4 * 3 && buffer->inUse < buffer->size / 4) {
      // Reached when over three quarters are handed out but under a quarter is live: for a size of
      // 1000, `end` above 750 and `inUse` below 250. The live pieces are dropped too, and their
      // holders must fill new ones.
      DropContents(buffer);
      void* data = nullptr;
      // Offset and size 0 lock the whole buffer. The discard is needed here because locks of
      // static pieces are no-overwrite, and new data would otherwise land on contents that earlier
      // draws may still read.
      if (!HostGfxFailed(device->direct3d->LockBuffer(buffer->d3d, 0, 0, &data, HOST_GFX_LOCK_DISCARD)))
        device->direct3d->UnlockBuffer(buffer->d3d);
    }
  }
  // Wraps to 1 rather than 0, which is kept for "never locked" and for a device without an
  // allocator.
  a->frame = a->frame == 0xFFFFFFFFu ? 1 : a->frame + 1;
}

// Must run outside a draw batch. Pointers to pieces are invalid afterwards, and the next
// allocation makes a new allocator.
void Dx9BufferDestroyAll(Dx9Device* device) {
  EDASSERTMSG(!device->inBatch, "Dx9Buffer: buffers destroyed inside a draw batch");
  Dx9FreeGeosetCaches(device);
  device->streams = {};
  Dx9BufferAllocator* a = device->buffers;
  if (!a) return;
  for (auto& list : a->lists)
    for (Dx9Buffer* buffer : list) ReleaseBuffer(device, buffer);
  // Releasing the buffers has only detached the pieces, so their records are returned here before
  // the pool is deleted with the allocator.
  for (Dx9BufferAlloc* alloc : a->all) {
    a->all.Unlink(alloc);
    a->waiting.Unlink(alloc);
    alloc->marker = DX9_ALLOC_FREED;
    a->pool.Delete(alloc);
  }
  delete a;
  device->buffers = nullptr;
  device->streams = {};
}

uint32_t Dx9BufferFrame(const Dx9Device* device) { return device->buffers ? device->buffers->frame : 0; }

uint32_t Dx9BufferCount(const Dx9Device* device) {
  uint32_t n = 0;
  if (device->buffers)
    for (Dx9Buffer* b : device->buffers->buffers) (void)b, ++n;
  return n;
}

void Dx9BufferUsage(const Dx9Buffer* buffer, uint32_t* end, uint32_t* inUse, uint32_t* size) {
  *end = buffer->end;
  *inUse = buffer->inUse;
  *size = buffer->size;
}

// Lets tests set the frame number, for instance just below the wrap, and makes the allocator if
// there is none.
void Dx9BufferTestSetFrame(Dx9Device* device, uint32_t frame) { Allocator(device)->frame = frame; }
