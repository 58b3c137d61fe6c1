// Free space of the archive: two B-trees over the same free extents (by size
// for best fit, by offset for merging with neighbours) and the two lists of
// extents freed but not yet reusable.
#include "Archive/ArchiveInternal.h"

#include <algorithm>

// Hands out archive space in whole blocks and takes it back in stages. An allocation uses the
// smallest free extent that fits, or else moves the end of used space up. A freed extent waits in
// listA, passes to listB when a commit begins, and becomes allocatable only when listB is released
// into the trees or lowers the end. Both trees must hold the same extents, and no free extent
// touches another or the end; the merging relies on this. After a load, the trees and the end are
// rebuilt from the gaps between the table's entries.
static int CompareBySize(const void* key, const void* item, uintptr_t) {
  auto* a = static_cast<const ArchiveExtent*>(key);
  auto* b = static_cast<const ArchiveExtent*>(item);
  if (a->size != b->size) return a->size < b->size ? -1 : 1;
  // Equal sizes are ordered by offset, so that a removal hits exactly the extent meant and ties go
  // to the lowest offset.
  if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
  return 0;
}

// The size is left out because free extents never share an offset; a key of size 0 can thus find
// an extent by its start alone.
static int CompareByOffset(const void* key, const void* item, uintptr_t) {
  auto* a = static_cast<const ArchiveExtent*>(key);
  auto* b = static_cast<const ArchiveExtent*>(item);
  if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
  return 0;
}

static const ArchiveExtent* Item(const BTreeNode* node, uint32_t index) {
  return static_cast<const ArchiveExtent*>(node->items[index]);
}

// Index of the first item of the node that the key does not order after.
static uint32_t FirstNotBefore(const BTreeNode* node, const ArchiveExtent& key, BTreeCompare compare) {
  uint32_t lo = 0, hi = node->count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (compare(&key, node->items[mid], 0) > 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The smallest item not ordered before the key, or null.
static const ArchiveExtent* LowerBound(const BTree* tree, const ArchiveExtent& key, BTreeCompare compare) {
  const ArchiveExtent* best = nullptr;
  for (const BTreeNode* node = tree->root; node;) {
    uint32_t at = FirstNotBefore(node, key, compare);
    // A match deeper down lies between the previous item and this one, so it is closer to the key
    // and may replace this candidate.
    if (at < node->count) best = Item(node, at);
    if (node->level == 0) break;
    node = BTreeChild(node, at);
  }
  return best;
}

// The largest item ordered before the key, or null.
static const ArchiveExtent* Predecessor(const BTree* tree, const ArchiveExtent& key, BTreeCompare compare) {
  const ArchiveExtent* best = nullptr;
  for (const BTreeNode* node = tree->root; node;) {
    uint32_t at = FirstNotBefore(node, key, compare);
    // Items in the child visited next come after this one but still before the key, so a later
    // find is the better one.
    if (at > 0) best = Item(node, at - 1);
    if (node->level == 0) break;
    node = BTreeChild(node, at);
  }
  return best;
}

static const ArchiveExtent* Largest(const BTree* tree) {
  const BTreeNode* node = tree->root;
  if (!node || node->count == 0) return nullptr;
  while (node->level != 0) node = BTreeChild(node, node->count);
  return Item(node, node->count - 1);
}

static void AddFree(ArchiveSpace* space, ArchiveExtent extent) {
  BTreeInsert(&space->bySize, &extent);
  BTreeInsert(&space->byOffset, &extent);
}

// Both trees must give up the extent together. It is passed by value because callers find it
// through a pointer into a tree node, which the removal may invalidate.
static void RemoveFree(ArchiveSpace* space, ArchiveExtent extent) {
  bool a = BTreeRemove(&space->bySize, &extent);
  bool b = BTreeRemove(&space->byOffset, &extent);
  EDASSERTMSG(a && b, "free space trees disagree");
}

void ArchiveSpaceInit(ArchiveSpace* space, uint32_t blockSize) {
  EDASSERT(blockSize && (blockSize & (blockSize - 1)) == 0);
  space->blockSize = blockSize;
  space->end = 0;
  BTreeInit(&space->bySize, CompareBySize, sizeof(ArchiveExtent));
  BTreeInit(&space->byOffset, CompareByOffset, sizeof(ArchiveExtent));
  space->listA.SetCount(0);
  space->listB.SetCount(0);
}

void ArchiveSpaceDestroy(ArchiveSpace* space) {
  BTreeDestroy(&space->bySize);
  BTreeDestroy(&space->byOffset);
  space->listA.FreeStorage();
  space->listB.FreeStorage();
}

// Rounds up to whole blocks; the mask works only for a power of two. With 4096-byte blocks, 5000 +
// 4095 = 9095, which masks down to 8192.
uint64_t ArchiveSpaceRound(const ArchiveSpace* space, uint64_t size) {
  uint64_t mask = space->blockSize - 1;
  return (size + mask) & ~mask;
}

uint64_t ArchiveSpaceAlloc(ArchiveSpace* space, uint32_t size) {
  EDASSERT(size > 0);
  uint64_t rounded = ArchiveSpaceRound(space, size);
  // Offset 0 in the key sorts before any real extent of that size, so an exact fit is found too.
  const ArchiveExtent* fit = LowerBound(&space->bySize, ArchiveExtent{0, rounded}, CompareBySize);
  if (!fit) {
    uint64_t offset = space->end;
    space->end += rounded;
    return offset;
  }
  ArchiveExtent found = *fit;
  RemoveFree(space, found);
  // The unused tail stays free: 5000 bytes taken from a 12288-byte extent at 0 leave 4096 bytes at
  // 8192.
  if (found.size > rounded) AddFree(space, ArchiveExtent{found.offset + rounded, found.size - rounded});
  return found.offset;
}

// Takes the size as stored in the entry and rounds it as the allocation did. The space is not
// reusable yet.
void ArchiveSpaceFree(ArchiveSpace* space, uint64_t offset, uint32_t size) {
  EDASSERT(size > 0);
  EDASSERT(offset % space->blockSize == 0);
  uint64_t rounded = ArchiveSpaceRound(space, size);
  EDASSERTMSG(offset + rounded <= space->end, "freed extent beyond the end of used space");
  space->listA.Add(ArchiveExtent{offset, rounded});
}

// Extents freed after this call gather in listA again and wait for the next commit.
void ArchiveSpaceBeginCommit(ArchiveSpace* space) {
  space->listB.Append(space->listA.Data(), space->listA.Count());
  space->listA.SetCount(0);
}

static void Release(ArchiveSpace* space, ArchiveExtent extent) {
  // Below the end, the extent is merged with free neighbours on both sides. With 4096 bytes free
  // at 0 and at 8192, releasing the 4096 at 4096 leaves one extent of 12288.
  if (extent.offset + extent.size < space->end) {
    const ArchiveExtent* before = Predecessor(&space->byOffset, extent, CompareByOffset);
    if (before && before->offset + before->size == extent.offset) {
      ArchiveExtent b = *before;
      RemoveFree(space, b);
      extent.offset = b.offset;
      extent.size += b.size;
    }
    ArchiveExtent key{extent.offset + extent.size, 0};
    auto* after = static_cast<const ArchiveExtent*>(
        BTreeFind(&space->byOffset, &key, CompareByOffset, 0));
    if (after) {
      ArchiveExtent a = *after;
      RemoveFree(space, a);
      extent.size += a.size;
    }
    AddFree(space, extent);
    return;
  }
  EDASSERTMSG(extent.offset + extent.size == space->end, "released extent beyond the end");
  space->end = extent.offset;
  // Lowering the end may bring it up against the highest free extent, which must then be absorbed
  // as well. One check is enough, because free extents never adjoin each other.
  const ArchiveExtent* highest = Largest(&space->byOffset);
  if (highest && highest->offset + highest->size == space->end) {
    ArchiveExtent h = *highest;
    RemoveFree(space, h);
    space->end = h.offset;
  }
}

void ArchiveSpaceReleaseB(ArchiveSpace* space) {
  for (const ArchiveExtent& extent : space->listB) Release(space, extent);
  space->listB.SetCount(0);
}

// Expects a freshly initialized space, as it only adds to the trees. On false they may be partly
// filled and the end is not set.
bool ArchiveSpaceBuild(ArchiveSpace* space, const MftEntry* entries, uint32_t count, uint64_t diskSize) {
  Array<ArchiveExtent> used;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].size) used.Add(ArchiveExtent{entries[i].offset, entries[i].size});
  }
  std::sort(used.begin(), used.end(),
            [](const ArchiveExtent& a, const ArchiveExtent& b) { return a.offset < b.offset; });
  uint64_t end = 0;
  for (const ArchiveExtent& extent : used) {
    if (extent.offset % space->blockSize) return false;
    // Subtracting from the disk size avoids the overflow that adding offset and size could cause.
    if (extent.offset > diskSize || extent.size > diskSize - extent.offset) return false;
    // The end is already rounded up, so two extents sharing a block are refused as well as
    // overlapping ones.
    if (extent.offset < end) return false;
    if (extent.offset > end) AddFree(space, ArchiveExtent{end, extent.offset - end});
    // With 4096-byte blocks, 5000 bytes at 0 move the end to 8192; a next extent at 12288 then
    // leaves 4096 free bytes between them.
    end = ArchiveSpaceRound(space, extent.offset + extent.size);
  }
  space->end = end;
  return true;
}
