// The directory: slots of (file id, head entry), indexed by id through
// buckets of slot chains, and per head a list of the slots that name it.
// Every link is a slot index + 1 so that 0 ends a list.
#include "Archive/ArchiveInternal.h"

#include <bit>

// The largest power of two not above the slot count plus 512.
static uint32_t BucketCountFor(uint32_t slots) {
  // Summed in 64 bits because a slot count near the 32-bit maximum would wrap. 100 slots give 612
  // and so 512 buckets, which is also the least there can be; 512 slots give 1024.
  uint64_t n = uint64_t(slots) + 512;
  if (n > 0x80000000u) n = 0x80000000u;
  return std::bit_floor(uint32_t(n));
}

// Rebuilds only the bucket chains from the slots' ids; the lists per head stay as they are.
// bucketCount must be a power of two, since an id is masked with bucketCount - 1 to pick its
// bucket.
static void Rehash(ArchiveDir* dir, uint32_t bucketCount) {
  dir->buckets.SetCount(0);
  dir->buckets.Reserve(bucketCount);
  for (uint32_t i = 0; i < bucketCount; ++i) dir->buckets.Add(0);
  // Runs from the last slot down, because each slot is put in front: every rebuilt chain then goes
  // from low slots to high.
  for (uint32_t s = dir->slots.Count(); s-- > 0;) {
    dir->links[s].bucketNext = 0;
    uint32_t id = dir->slots[s].fileId;
    if (!id) continue;
    uint32_t& first = dir->buckets[id & (bucketCount - 1)];
    dir->links[s].bucketNext = first;
    first = s + 1;
  }
}

// slotCount only sizes the buckets; the directory itself is left with no slots.
void ArchiveDirReset(ArchiveDir* dir, uint32_t slotCount) {
  dir->slots.SetCount(0);
  dir->links.SetCount(0);
  dir->freeSlots.SetCount(0);
  dir->usedSlots = 0;
  Rehash(dir, BucketCountFor(slotCount));
}

int64_t ArchiveDirFind(const ArchiveDir* dir, uint32_t fileId) {
  // Id 0 marks a free slot, which is in no chain.
  if (!fileId) return -1;
  uint32_t mask = dir->buckets.Count() - 1;
  for (uint32_t s = dir->buckets[fileId & mask]; s; s = dir->links[s - 1].bucketNext) {
    if (dir->slots[s - 1].fileId == fileId) return s - 1;
  }
  return -1;
}

uint32_t ArchiveDirHead(const ArchiveCore* core, uint32_t fileId) {
  int64_t slot = ArchiveDirFind(&core->dir, fileId);
  return slot < 0 ? 0 : core->dir.slots[uint32_t(slot)].entry;
}

// The slot must already hold its id and entry and be in neither list: linking it twice would make
// its chain loop.
void ArchiveDirIndexSlot(ArchiveCore* core, uint32_t slot) {
  ArchiveDir* dir = &core->dir;
  const ArchiveDirSlot& s = dir->slots[slot];
  EDASSERT(s.fileId);
  ArchiveSlotLinks& links = dir->links[slot];
  uint32_t& first = dir->buckets[s.fileId & (dir->buckets.Count() - 1)];
  links.bucketNext = first;
  first = slot + 1;

  ArchiveHeadIds& head = core->heads[s.entry];
  links.headPrev = 0;
  links.headNext = head.firstSlot;
  if (head.firstSlot) dir->links[head.firstSlot - 1].headPrev = slot + 1;
  head.firstSlot = slot + 1;
  head.count++;
  dir->usedSlots++;
}

void ArchiveDirAdd(ArchiveCore* core, uint32_t fileId, uint32_t head) {
  ArchiveDir* dir = &core->dir;
  EDASSERTMSG(fileId != 0, "file id 0");
  EDASSERTMSG(ArchiveDirFind(dir, fileId) < 0, "directory slot added twice");
  EDASSERTMSG(ArchiveFileEntry(core, head)->flags == (MFT_FLAG_USED | MFT_FLAG_HEAD),
              "not the head of a file");
  uint32_t slot;
  if (dir->freeSlots.Count()) {
    slot = dir->freeSlots.Pop();
    EDASSERTMSG(slot < dir->slots.Count() && dir->slots[slot].fileId == 0,
                "free slot list does not match the directory");
  } else {
    // The new slot still has id 0 when Rehash runs, so it is skipped there and linked just once,
    // by ArchiveDirIndexSlot below.
    slot = dir->slots.Count();
    dir->slots.Add(ArchiveDirSlot{});
    dir->links.Add(ArchiveSlotLinks{});
    uint32_t buckets = BucketCountFor(dir->slots.Count());
    if (buckets != dir->buckets.Count()) Rehash(dir, buckets);
  }
  dir->slots[slot] = ArchiveDirSlot{fileId, head};
  ArchiveDirIndexSlot(core, slot);
}

uint32_t ArchiveDirRemoveSlot(ArchiveCore* core, uint32_t slot) {
  ArchiveDir* dir = &core->dir;
  // A copy, as the slot is wiped before its entry is returned.
  ArchiveDirSlot s = dir->slots[slot];
  EDASSERT(s.fileId);
  // Out of its bucket.
  uint32_t* link = &dir->buckets[s.fileId & (dir->buckets.Count() - 1)];
  // link points at the field that names the slot, be it the bucket or a neighbour's bucketNext, so
  // unlinking is the same for both.
  while (*link != slot + 1) {
    EDASSERTMSG(*link, "directory index does not match its slots");
    link = &dir->links[*link - 1].bucketNext;
  }
  *link = dir->links[slot].bucketNext;
  // Out of its head's list.
  ArchiveSlotLinks links = dir->links[slot];
  ArchiveHeadIds& head = core->heads[s.entry];
  EDASSERTMSG(head.count > 0, "id list does not match its count");
  if (links.headPrev) dir->links[links.headPrev - 1].headNext = links.headNext;
  else head.firstSlot = links.headNext;
  if (links.headNext) dir->links[links.headNext - 1].headPrev = links.headPrev;
  head.count--;
  dir->usedSlots--;

  dir->slots[slot] = ArchiveDirSlot{};
  dir->links[slot] = ArchiveSlotLinks{};
  // Of slots 0 to 4, removing 4 shortens the arrays, while removing 2 lists it for reuse. Only the
  // slot just removed is ever cut off, so listed indices stay below the count.
  if (slot == dir->slots.Count() - 1) {
    dir->slots.SetCount(slot);
    dir->links.SetCount(slot);
  } else {
    dir->freeSlots.Add(slot);
  }
  return s.entry;
}
