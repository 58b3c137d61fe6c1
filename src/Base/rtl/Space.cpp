// Shared block space.
#include "Base/rtl/SpaceApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct SpaceBlock {
  void* data;
  size_t size;  // the request it was made or last resized for
  bool free;
};

// Ordering by less-than makes the standard heap calls keep the largest free block at the front.
bool SmallerBlock(const SpaceBlock* a, const SpaceBlock* b) { return a->size < b->size; }

// A block stays in m_blocks under its current data address, and its free flag is set exactly while
// it is also in m_free. Public methods take the lock; Resize and ReleaseFree do not, so they can
// run under it.
class SpaceStore {
 public:
  ~SpaceStore() {
    // Every block must have come back by now: one still in use is a leak.
    EDASSERTMSG(m_free.size() == m_blocks.size(), "SpaceStore: block still in use at exit (leak)");
    ReleaseFree();
  }

  void* Alloc(size_t size) {
    std::lock_guard lock(m_lock);
    if (!m_free.empty() && size <= SPACE_REUSE_LIMIT) {
      std::pop_heap(m_free.begin(), m_free.end(), SmallerBlock);
      SpaceBlock* block = m_free.back();
      m_free.pop_back();
      block->free = false;
      // If the largest free block is too small, none fits, so this one grows. With 100 and 300
      // bytes free, a request for 200 takes the 300 unchanged, while one for 500 grows it to 500.
      if (block->size < size) Resize(block, size);
      return block->data;
    }
    auto* block = MEMNEW(SpaceBlock);
    block->data = MEMALLOC(size, 0);
    block->size = size;
    m_blocks.emplace(block->data, block);
    return block->data;
  }

  void Free(void* data) {
    std::lock_guard lock(m_lock);
    auto it = m_blocks.find(data);
    EDASSERTMSG(it != m_blocks.end(), "SpaceFree: address not from SpaceAlloc");
    SpaceBlock* block = it->second;
    EDASSERTMSG(!block->free, "SpaceFree: block freed twice");
    if (block->size <= SPACE_REUSE_LIMIT) {
      block->free = true;
      m_free.push_back(block);
      std::push_heap(m_free.begin(), m_free.end(), SmallerBlock);
      return;
    }
    m_blocks.erase(it);
    MemFree(block->data);
    MemFree(block);
  }

  size_t BlockCount() {
    std::lock_guard lock(m_lock);
    return m_blocks.size();
  }

  size_t FreeCount() {
    std::lock_guard lock(m_lock);
    return m_free.size();
  }

  void Reset() {
    std::lock_guard lock(m_lock);
    EDASSERTMSG(m_free.size() == m_blocks.size(), "SpaceTestReset: block still in use");
    ReleaseFree();
  }

 private:
  // Grows a reused block to `size`; its old contents need not survive.
  void Resize(SpaceBlock* block, size_t size) {
    // The data address is the map key and may change below, so the entry is dropped here and added
    // again at the end.
    m_blocks.erase(block->data);
    if (void* grown = MEMREALLOC(block->data, size, MEM_FLAG_INPLACE)) {
      block->data = grown;
    } else {
      // Freeing before allocating avoids holding both buffers at once and copying contents nobody
      // needs.
      MemFree(block->data);
      block->data = MEMALLOC(size, 0);
    }
    block->size = size;
    m_blocks.emplace(block->data, block);
  }

  // Frees only the blocks in m_free but empties both containers, so callers first assert that the
  // counts match.
  void ReleaseFree() {
    for (SpaceBlock* block : m_free) {
      MemFree(block->data);
      MemFree(block);
    }
    m_free.clear();
    m_blocks.clear();
  }

  std::mutex m_lock;
  std::unordered_map<void*, SpaceBlock*> m_blocks;  // every block, by data address
  std::vector<SpaceBlock*> m_free;                   // free blocks, a max-heap by size
};

SpaceStore s_store;

}  // namespace

void* SpaceAlloc(size_t size, bool zero) {
  EDASSERTMSG(size != 0, "SpaceAlloc: size 0");
  void* data = s_store.Alloc(size);
  // A reused block still holds its last user's bytes; any beyond the requested size stay as they
  // were.
  if (zero) MemZero(data, size);
  return data;
}

void SpaceFree(void* data) { s_store.Free(data); }

size_t SpaceTestBlockCount() { return s_store.BlockCount(); }
size_t SpaceTestFreeCount() { return s_store.FreeCount(); }
void SpaceTestReset() { s_store.Reset(); }
