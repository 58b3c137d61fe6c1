// Event queues: records in blocks of at least 8 KiB, one lock per queue; the
// reader takes every waiting block in one list move and walks it unlocked.
//
// Posting is the hot path, from network and worker threads at once. The
// queue keeps the write position of the block being written beside the lock
// word, so a poster touches one shared line to claim room. A short record is
// copied under the lock; a long one is copied outside it and then counted in
// its block's commits. The reader seals the block (its write position and
// claim count become final) when it takes it, and waits until the commits
// catch up with the claims before it reads. Claims are made in lock order, so
// each poster's records stay in its order.
#include "Platform/Evt/EvtApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/WaitApi.h"
#include "Platform/Os/OsWordLockApi.h"

#include <atomic>
#include <cstring>

namespace {
constexpr uint32_t kHeaderBytes = 4;  // u16 type (bit 15: mark), u16 length
constexpr uint32_t kSpareBlocksKept = 32;

// ---- The queue's lock ----------------------------------------------------------------------
// The flags word doubles as the lock: the queue's own flags stay in its low
// bits, beside the write position that posters claim room through.

class QueueLock {
 public:
  explicit QueueLock(EvtQueue* queue) : m_word(&queue->flags) { OsWordLockEnter(m_word); }
  ~QueueLock() { OsWordLockLeave(m_word); }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

  // The queue's flags, without the lock's bits.
  uint32_t Flags() const { return OsWordLockFlags(m_word); }
  void Set(uint32_t bits) { OsWordLockSetFlags(m_word, bits); }
  void Clear(uint32_t bits) { OsWordLockClearFlags(m_word, bits); }

 private:
  uint32_t* m_word;
};

// ---- Writers still copying into a sealed block ---------------------------------------------

inline std::atomic_ref<uint32_t> Commits(EvtQueueBlock* block) {
  return std::atomic_ref<uint32_t>(block->commits);
}

void WaitForWriters(EvtQueueBlock* block) {
  // A writer that lost its processor mid-copy may take a while: after a
  // short spin, yield to it.
  WaitBackoff backoff(64, 1, 1);
  while (Commits(block).load(std::memory_order_acquire) != block->claims) {
    if (!backoff.Spin()) WaitNap(0);
  }
}

inline uint32_t Align4(uint32_t n) { return (n + 3u) & ~3u; }

struct RecordHeader {
  uint16_t type;
  uint16_t length;
};
static_assert(sizeof(RecordHeader) == kHeaderBytes);

EvtQueueBlock* NewBlock(uint32_t need) {
  uint32_t capacity = need > EVT_QUEUE_BLOCK_MIN ? need : EVT_QUEUE_BLOCK_MIN;
  capacity = (capacity + 1023u) & ~1023u;
  auto* block = static_cast<EvtQueueBlock*>(MEMALLOC(sizeof(EvtQueueBlock) + capacity, 0));
  ListLinkInit(&block->link);
  block->readPos = 0;
  block->writePos = 0;
  block->capacity = capacity;
  block->claims = 0;
  block->commits = 0;
  return block;
}

// Under the queue's lock: the block being written gets its final write
// position and claim count, and writers go to a new block from here on.
void SealTail(EvtQueue* queue) {
  if (EvtQueueBlock* tail = queue->tail) {
    tail->writePos = queue->tailPos;
    tail->claims = queue->tailClaims;
    queue->tail = nullptr;
  }
}

// Under the queue's lock: writers append to `block` (the last active block,
// sealed and with every claim committed) again.
void Unseal(EvtQueue* queue, EvtQueueBlock* block) {
  queue->tail = block;
  queue->tailPos = block->writePos;
  queue->tailClaims = block->claims;
  queue->tailCapacity = block->capacity;
}

// Frees blocks that are sealed.
void FreeBlocks(List<EvtQueueBlock>* list) {
  while (EvtQueueBlock* block = list->First()) {
    list->Unlink(block);
    WaitForWriters(block);
    MemFree(block);
  }
}

// Under the queue's lock, when the block being written has no room for
// `need` bytes: seals it and makes the first spare block that fits the one
// written; false when none fits and a new one must be allocated (outside the
// lock) first.
bool StartBlock(EvtQueue* queue, uint32_t need) {
  EvtQueueBlock* block = nullptr;
  for (EvtQueueBlock* spare : queue->spare) {
    if (spare->capacity >= need) {
      block = spare;
      break;
    }
  }
  if (!block) return false;
  queue->spare.Unlink(block);
  SealTail(queue);
  block->readPos = 0;
  block->writePos = 0;
  block->claims = 0;
  block->commits = 0;
  queue->active.AddTail(block);
  Unseal(queue, block);
  return true;
}

// What one record is made of: the header's type and mark, an optional
// posted-event body, and the pieces of data, copied one after the other.
struct RecordParts {
  uint32_t type;
  uint32_t length;  // of the data: the body and the pieces
  int mark;         // 0 or 1, or -1 for the queue's mark-posts flag
  const EvtPostBody* body;
  uint32_t count;
  const uint32_t* sizes;
  const void* const* pieces;
};

// Records up to this size are copied under the lock: a short copy costs less
// than the cache line that counting it as a separate commit would contend for.
constexpr uint32_t kCopyUnderLock = 256;

void CopyRecord(uint8_t* at, const RecordParts& parts, bool mark) {
  RecordHeader header{static_cast<uint16_t>(parts.type | (mark ? EVT_RECORD_MARK : 0)),
                      static_cast<uint16_t>(parts.length)};
  std::memcpy(at, &header, sizeof header);
  at += sizeof header;
  if (parts.body) {
    std::memcpy(at, parts.body, sizeof *parts.body);
    at += sizeof *parts.body;
  }
  for (uint32_t i = 0; i < parts.count; ++i) {
    if (parts.sizes[i]) std::memcpy(at, parts.pieces[i], parts.sizes[i]);
    at += parts.sizes[i];
  }
}

// Writes one record; 0 when the queue is closed. A type-6 record closes it.
// A short record is copied under the lock; a long one is claimed under it,
// copied outside it and then counted in its block's commits. A block that
// must be allocated is allocated outside the lock, and the claim retried.
int WriteRecord(EvtQueue* queue, const RecordParts& parts) {
  uint32_t need = kHeaderBytes + parts.length;
  EvtQueueBlock* fresh = nullptr;
  EvtQueueBlock* block = nullptr;  // set once room is claimed for a copy outside the lock
  uint8_t* at = nullptr;
  bool mark = false;
  for (;;) {
    {
      QueueLock hold(queue);
      uint32_t flags = hold.Flags();
      if (flags & EVT_QUEUE_CLOSED) break;
      if (fresh) queue->spare.AddHead(fresh), fresh = nullptr;
      // The common case has room behind the write position.
      if ((queue->tail && queue->tailCapacity - queue->tailPos >= need) ||
          StartBlock(queue, need)) {
        if (parts.type == EVT_SHUTDOWN) hold.Set(EVT_QUEUE_CLOSED);
        at = queue->tail->data + queue->tailPos;
        mark = parts.mark < 0 ? (flags & EVT_QUEUE_MARK_POSTS) != 0 : parts.mark != 0;
        queue->tailPos = Align4(queue->tailPos + need);
        if (!queue->hasData.load(std::memory_order_relaxed)) {
          queue->hasData.store(true, std::memory_order_release);
        }
        if (need <= kCopyUnderLock) {
          CopyRecord(at, parts, mark);
          return 1;
        }
        ++queue->tailClaims;
        block = queue->tail;
        break;
      }
    }
    fresh = NewBlock(need);
  }
  if (!block) {
    if (fresh) MemFree(fresh);  // the queue was closed meanwhile
    return 0;
  }
  CopyRecord(at, parts, mark);
  // The record is complete: a reader waiting for the block may go on.
  Commits(block).fetch_add(1, std::memory_order_release);
  return 1;
}
}  // namespace

// The flags word is the queue's lock (above).
EvtQueue::EvtQueue()
    : readers(LIST_LINK_OFFSET(EvtQueueReader, link)),
      active(LIST_LINK_OFFSET(EvtQueueBlock, link)),
      spare(LIST_LINK_OFFSET(EvtQueueBlock, link)) {}

EvtQueue::~EvtQueue() { EvtQueueFree(this); }

EvtQueueReader::EvtQueueReader() : blocks(LIST_LINK_OFFSET(EvtQueueBlock, link)) {}

EvtQueueReader::~EvtQueueReader() { EvtQueueReadEnd(this); }

void EvtQueueInit(EvtQueue* queue) {
  EvtQueueFree(queue);
  QueueLock hold(queue);
  hold.Clear(EVT_QUEUE_CLOSED | EVT_QUEUE_MARK_POSTS);
}

void EvtQueueFree(EvtQueue* queue) {
  QueueLock hold(queue);
  // A reader still at work keeps its blocks and frees them when it ends.
  while (EvtQueueReader* reader = queue->readers.First()) {
    queue->readers.Unlink(reader);
    // Released: a reader that loads the null sees its link as left here.
    reader->queue.store(nullptr, std::memory_order_release);
  }
  SealTail(queue);
  FreeBlocks(&queue->active);
  FreeBlocks(&queue->spare);
  queue->hasData.store(false, std::memory_order_relaxed);
}

// mark: 0 or 1, or -1 for the queue's mark-posts flag.
static int PushRecord(EvtQueue* queue, uint32_t type, uint32_t size, const void* data,
                      uint32_t size2, const void* data2, int mark) {
  EDASSERTMSG(type < EVT_RECORD_MARK, "EvtQueuePush: type");
  EDASSERTMSG(!size || data, "EvtQueuePush: size without data");
  EDASSERTMSG(!size2 || data2, "EvtQueuePush: size without data");
  // The length is 16 bits: a longer record would be cut and misread.
  EDASSERTMSG(size <= EVT_RECORD_MAX_DATA && size2 <= EVT_RECORD_MAX_DATA - size,
              "EvtQueuePush: record longer than 65,535 bytes");
  const uint32_t sizes[] = {size, size2};
  const void* const pieces[] = {data, data2};
  return WriteRecord(queue, {type, size + size2, mark, nullptr, 2, sizes, pieces});
}

int EvtQueuePush(EvtQueue* queue, uint32_t type, uint32_t size, const void* data, uint32_t size2,
                 const void* data2, bool mark) {
  return PushRecord(queue, type, size, data, size2, data2, mark ? 1 : 0);
}

int EvtQueuePushMarked(EvtQueue* queue, uint32_t type, uint32_t size, const void* data, bool mark) {
  return PushRecord(queue, type, size, data, 0, nullptr, mark ? 1 : 0);
}

int EvtQueuePost(EvtQueue* queue, uint32_t type, uint32_t size, const void* data) {
  return PushRecord(queue, type, size, data, 0, nullptr, -1);
}

int EvtQueuePostTwo(EvtQueue* queue, uint32_t type, uint32_t size, const void* data,
                    uint32_t size2, const void* data2) {
  return PushRecord(queue, type, size, data, size2, data2, -1);
}

int EvtQueuePostGather(EvtQueue* queue, uint32_t source, uint32_t code, uint32_t count,
                       const uint32_t* sizes, const void* const* pieces) {
  EDASSERTMSG(!count || (sizes && pieces), "EvtQueuePostGather: null piece table");
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    EDASSERTMSG(!sizes[i] || pieces[i], "EvtQueuePostGather: size without data");
    EDASSERTMSG(sizes[i] <= EVT_POST_MAX_BYTES - bytes,
                "EvtQueuePostGather: posted data longer than 65,523 bytes");
    bytes += sizes[i];
  }
  EvtPostBody body{code, source, bytes};
  // The whole size is known, so the record is written once into a block
  // that holds all of it and never has to move.
  return WriteRecord(queue, {EVT_POSTED, uint32_t(sizeof body) + bytes, -1, &body, count, sizes,
                             pieces});
}

// Without the lock: a reader polls this before it takes the lock.
int EvtQueueIsEmpty(EvtQueue* queue) { return !queue->hasData.load(std::memory_order_acquire); }

uint32_t EvtQueuePendingBytes(EvtQueue* queue) {
  QueueLock hold(queue);
  uint32_t total = 0;
  for (EvtQueueBlock* block : queue->active) {
    total += (block == queue->tail ? queue->tailPos : block->writePos) - block->readPos;
  }
  return total;
}

void EvtQueueSetMarkPosts(EvtQueue* queue, bool on) {
  QueueLock hold(queue);
  if (on) {
    hold.Set(EVT_QUEUE_MARK_POSTS);
  } else {
    hold.Clear(EVT_QUEUE_MARK_POSTS);
  }
}

void EvtQueueReadBegin(EvtQueueReader* reader, EvtQueue* queue) {
  EDASSERT(reader && queue);
  EDASSERTMSG(!ListLinkIsLinked(&reader->link), "EvtQueueReadBegin: reader already reading");
  List<EvtQueueBlock> unused(LIST_LINK_OFFSET(EvtQueueBlock, link));
  {
    QueueLock hold(queue);
    // Spare blocks are given back once data is waiting again (freed outside
    // the lock), except as many as the waiting data fills (at most 32): those
    // serve the writers while this reader works, so a steady stream allocates
    // nothing, while a burst's blocks go back once it is over.
    if (!queue->active.IsEmpty()) {
      uint32_t keep = 0;
      for (EvtQueueBlock* block : queue->active) (void)block, keep += keep < kSpareBlocksKept;
      for (EvtQueueBlock* block : queue->spare) {
        if (keep && block->capacity == EVT_QUEUE_BLOCK_MIN) {
          --keep;
          continue;
        }
        queue->spare.Unlink(block);
        unused.AddTail(block);
      }
    }
    reader->queue.store(queue, std::memory_order_relaxed);
    queue->readers.AddTail(reader);
    SealTail(queue);
    ListMoveNode<EvtQueueBlock>(&reader->blocks, &queue->active, nullptr, nullptr,
                                LIST_INSERT_BEFORE, nullptr);
    queue->hasData.store(false, std::memory_order_relaxed);
  }
  FreeBlocks(&unused);
  // Posters that claimed room in these blocks may still be copying.
  for (EvtQueueBlock* block : reader->blocks) WaitForWriters(block);
}

// The queue the reader took its blocks from, or null once EvtQueueFree
// detached the reader. EvtQueueFree may run on another thread at any time
// until the reader holds the queue's lock, so the reader checks again under
// the lock (StillReads) before it touches the queue's lists.
static EvtQueue* ReaderQueue(const EvtQueueReader* reader) {
  return reader->queue.load(std::memory_order_acquire);
}
static bool StillReads(const EvtQueueReader* reader, const EvtQueue* queue) {
  return reader->queue.load(std::memory_order_relaxed) == queue;
}

// A spent block goes back to the queue's spare list at once, for the writers
// to reuse while this reader works, or to the heap if the queue was freed.
static void RetireBlock(EvtQueueReader* reader, EvtQueueBlock* block) {
  reader->blocks.Unlink(block);
  if (EvtQueue* queue = ReaderQueue(reader)) {
    QueueLock hold(queue);
    if (StillReads(reader, queue)) {
      queue->spare.AddHead(block);
      return;
    }
  }
  MemFree(block);
}

const void* EvtQueueReadNext(EvtQueueReader* reader, uint32_t* type, uint32_t* length,
                             bool* marked) {
  EDASSERTMSG(reader && type && length && marked, "EvtQueueReadNext: null argument");
  for (;;) {
    EvtQueueBlock* block = reader->blocks.First();
    if (!block) return nullptr;
    if (block->readPos == block->writePos) {
      RetireBlock(reader, block);
      continue;
    }
    RecordHeader header;
    std::memcpy(&header, block->data + block->readPos, sizeof header);
    const uint8_t* data = block->data + block->readPos + kHeaderBytes;
    *type = header.type & ~EVT_RECORD_MARK;
    *length = header.length;
    *marked = header.type & EVT_RECORD_MARK;
    block->readPos = Align4(block->readPos + kHeaderBytes + header.length);
    return data;
  }
}

void EvtQueueUnread(EvtQueueReader* reader, uint32_t type, uint32_t length, bool marked) {
  EvtQueueBlock* block = reader->blocks.First();
  // The read position moved over the padding too, so any length steps back.
  uint32_t back = Align4(kHeaderBytes + length);
  EDASSERTMSG(block && block->readPos >= back, "EvtQueueUnread: not a record");
  RecordHeader header;
  std::memcpy(&header, block->data + block->readPos - back, sizeof header);
  EDASSERTMSG(header.type == (type | (marked ? EVT_RECORD_MARK : 0)) && header.length == length,
              "EvtQueueUnread: not a record");
  block->readPos -= back;
}

// Under the queue's lock, for a reader still attached to it: the spent first
// block goes to the spare list, the unread ones back to the front of the
// active list, and the reader leaves the queue.
static void GiveBack(EvtQueueReader* reader, EvtQueue* queue) {
  EvtQueueBlock* first = reader->blocks.First();
  if (first && first->readPos == first->writePos) {
    reader->blocks.Unlink(first);
    queue->spare.AddHead(first);
  }
  // Unread records go before anything posted meanwhile; with nothing posted
  // meanwhile, writers append to the last of them again.
  bool nothingPosted = queue->active.IsEmpty();
  ListMoveNode<EvtQueueBlock>(&queue->active, &reader->blocks, nullptr, nullptr, LIST_INSERT_AFTER,
                              nullptr);
  if (nothingPosted && !queue->active.IsEmpty()) Unseal(queue, queue->active.Last());
  queue->hasData.store(!queue->active.IsEmpty(), std::memory_order_release);
  queue->readers.Unlink(reader);
  reader->queue.store(nullptr, std::memory_order_relaxed);
}

void EvtQueueReadEnd(EvtQueueReader* reader) {
  if (EvtQueue* queue = ReaderQueue(reader)) {
    QueueLock hold(queue);
    if (StillReads(reader, queue)) {
      GiveBack(reader, queue);
      return;
    }
  }
  // The queue was freed while this reader worked: its records are void, and
  // nothing of the queue is touched.
  FreeBlocks(&reader->blocks);
}

// Test seam: block counts of the active and spare lists.
void EvtQueueTestCounts(EvtQueue* queue, uint32_t* active, uint32_t* spare) {
  QueueLock hold(queue);
  *active = *spare = 0;
  for (EvtQueueBlock* block : queue->active) (void)block, ++*active;
  for (EvtQueueBlock* block : queue->spare) (void)block, ++*spare;
}
