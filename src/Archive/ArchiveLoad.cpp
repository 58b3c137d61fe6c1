// Loading an archive from its file, and creating a new one. Every byte read
// here comes from outside: the load checks whatever later operations take
// for granted, so that nothing read reaches an assertion or an index out of
// range, and every size it allocates by is bounded by the file's size.
#include "Archive/ArchiveInternal.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"

#include <cstring>

// Tables that a repair's scan tries are refused silently: a file holds many
// stale ones, and each would be a message kept for the crash report.
static ArchiveLoadResult Unusable(bool log, const char* why) {
  if (log) LogMsg(2, "Archive cannot be used as recorded: %s", why);
  return ARCHIVE_LOAD_UNUSABLE;
}

// Logs whatever the caller's `log` setting is, since a failed read concerns the disk and not a
// refused table.
static ArchiveLoadResult ReadFailed(uint32_t code, uint32_t* error) {
  LogMsg(1, "Archive read failed with error %u", code);
  *error = code;
  return ARCHIVE_LOAD_IO_ERROR;
}

// The CRC covers just the first 12 bytes of the header, so a match says nothing about what follows
// them; LoadTable checks the table's offset and size itself.
bool ArchiveHeaderValid(const ArchiveHeader* h) {
  if (h->magic != ARCHIVE_MAGIC || h->headerSize < ARCHIVE_HEADER_SIZE) return false;
  // Clearing the lowest set bit leaves 0 only for a power of two: 512 & 511 is 0 and passes, 768 &
  // 767 is 512 and is refused. Zero would pass that test too, hence its own check.
  if (!h->blockSize || h->blockSize > ARCHIVE_MAX_BLOCK_SIZE || (h->blockSize & (h->blockSize - 1))) return false;
  return Crc32(0, h, 12) == h->headerCrc;
}

static bool ReservedWellFormed(const MftEntry& e) {
  return e.trailerLength == 0 && e.flags == (MFT_FLAG_USED | MFT_FLAG_HEAD) && e.stream == 0 && e.next == 0;
}

static bool IsZero(const MftEntry& e) {
  static const MftEntry zero{};
  return memcmp(&e, &zero, sizeof(e)) == 0;
}

static ArchiveLoadResult LoadTable(ArchiveCore* core, uint64_t diskSize, bool log, uint32_t* error) {
  const ArchiveHeader& h = core->header;
  // Subtracting avoids the sum of offset and size, which could wrap, and the first comparison
  // keeps the subtraction from going below zero. With a disk of 1000 bytes, offset 900 and size
  // 200, 200 exceeds the remaining 100 and the table is refused.
  if (h.tableOffset > diskSize || h.tableSize > diskSize - h.tableOffset) return Unusable(log, "table beyond the file");
  if (h.tableSize % sizeof(MftEntry) || h.tableSize / sizeof(MftEntry) < ARCHIVE_RESERVED_ENTRIES)
    return Unusable(log, "table size");
  uint32_t count = h.tableSize / uint32_t(sizeof(MftEntry));
  // Sized only after the table is known to fit in the file, so a damaged header cannot ask for
  // more memory than the file has bytes.
  core->mft.GrowToCount(count);
  MftEntry* mft = core->mft.Data();
  if (uint32_t code = core->procs.readNow(core->procs.user, h.tableOffset, mft, h.tableSize))
    return ReadFailed(code, error);

  uint32_t magic;
  memcpy(&magic, mft, 4);
  if (magic != ARCHIVE_MFT_MAGIC || mft[0].size != 0 || ArchiveMftStoredCount(mft) != count)
    return Unusable(log, "table header");
  for (uint32_t i = ARCHIVE_ENTRY_HEADER; i <= ARCHIVE_ENTRY_MFT; ++i) {
    if (!ReservedWellFormed(mft[i])) return Unusable(log, "reserved entry");
  }
  const MftEntry& self = mft[ARCHIVE_ENTRY_HEADER];
  if (self.offset != 0 || self.size != ARCHIVE_HEADER_SIZE || self.crc != 0) return Unusable(log, "header entry");
  const MftEntry& table = mft[ARCHIVE_ENTRY_MFT];
  // The table describes itself: its own entry must name the very place and size it was read from,
  // so a table copied elsewhere is refused.
  if (table.offset != h.tableOffset || table.size != h.tableSize) return Unusable(log, "table entry");
  if (ArchiveMftCrc(mft, count) != table.crc) return Unusable(log, "table CRC");
  for (uint32_t i = ARCHIVE_ENTRY_MFT + 1; i < ARCHIVE_RESERVED_ENTRIES; ++i) {
    if (!IsZero(mft[i])) return Unusable(log, "unused reserved entry");
  }

  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < count; ++i) {
    const MftEntry& e = mft[i];
    if (!(e.flags & MFT_FLAG_USED)) {
      // The writer zeroes every entry it frees.
      if (!IsZero(e)) return Unusable(log, "unused entry with contents");
      core->freeEntries.Add(i);
      continue;
    }
    if (e.flags & ~(MFT_FLAG_USED | MFT_FLAG_HEAD)) return Unusable(log, "entry flags");
    if (e.trailerLength > e.size) return Unusable(log, "trailer longer than the stream");
    // Zero ends a chain. Any other link must land on a file entry inside the table, which lets the
    // walk below index `mft` without checking bounds.
    if (e.next && (e.next < ARCHIVE_RESERVED_ENTRIES || e.next >= count)) return Unusable(log, "next link");
  }

  // Every used entry belongs to exactly one chain that starts at a head, and
  // no chain holds a stream twice. Marking what was visited also stops cycles.
  Array<uint8_t> visited(64, ARRAY_FLAG_ZERO_FILL);
  visited.GrowToCount(count);
  for (uint32_t headIndex = ARCHIVE_RESERVED_ENTRIES; headIndex < count; ++headIndex) {
    if (mft[headIndex].flags != (MFT_FLAG_USED | MFT_FLAG_HEAD)) continue;
    // One bit for each possible stream number: 8 words of 32 bits cover all 256 values of a
    // uint8_t. Stream 70 is bit 6 of word 2.
    uint32_t streams[8] = {};
    for (uint32_t i = headIndex; i; i = mft[i].next) {
      if (visited[i]) return Unusable(log, "entry in two chains or a cycle");
      visited[i] = 1;
      // Entries after the first must be used and must not be heads, so a chain cannot run into the
      // start of another.
      if (i != headIndex && mft[i].flags != MFT_FLAG_USED) return Unusable(log, "chain link");
      uint8_t stream = mft[i].stream;
      if (streams[stream >> 5] & (1u << (stream & 31))) return Unusable(log, "stream twice in a chain");
      streams[stream >> 5] |= 1u << (stream & 31);
    }
  }
  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < count; ++i) {
    if ((mft[i].flags & MFT_FLAG_USED) && !visited[i]) return Unusable(log, "entry outside any chain");
  }

  // Runs before any further read, so the directory extent that LoadDir reads is already known to
  // lie within the disk and to overlap no other.
  if (!ArchiveSpaceBuild(&core->space, mft, count, diskSize)) return Unusable(log, "extents");
  // Kept parallel to `mft`; LoadDir needs a zeroed record for each entry before it indexes the
  // first slot.
  core->heads.SetCount(0);
  core->heads.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) core->heads.Add(ArchiveHeadIds{});
  return ARCHIVE_LOAD_OK;
}

static ArchiveLoadResult LoadDir(ArchiveCore* core, bool log, uint32_t* error) {
  ArchiveDirReset(&core->dir, 0);
  bool anyUsed = false;
  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < core->mft.Count() && !anyUsed; ++i)
    anyUsed = core->mft[i].flags & MFT_FLAG_USED;
  // Without files the directory is not read at all, so such an archive loads even if its directory
  // entry has size 0.
  if (!anyUsed) return ARCHIVE_LOAD_OK;

  const MftEntry dirEntry = core->mft[ARCHIVE_ENTRY_DIR];
  if (dirEntry.size == 0 || dirEntry.size % sizeof(ArchiveDirSlot)) return Unusable(log, "directory size");
  uint32_t slotCount = dirEntry.size / uint32_t(sizeof(ArchiveDirSlot));
  Array<ArchiveDirSlot> slots;
  slots.GrowToCount(slotCount);
  if (uint32_t code = core->procs.readNow(core->procs.user, dirEntry.offset, slots.Data(), dirEntry.size))
    return ReadFailed(code, error);
  if (Crc32(0, slots.Data(), dirEntry.size) != dirEntry.crc) return Unusable(log, "directory CRC");

  ArchiveDir* dir = &core->dir;
  ArchiveDirReset(dir, slotCount);
  // The cast moves the array, so `slots` must not be used after this line.
  dir->slots = static_cast<Array<ArchiveDirSlot>&&>(slots);
  dir->links.Reserve(slotCount);
  for (uint32_t s = 0; s < slotCount; ++s) dir->links.Add(ArchiveSlotLinks{});
  for (uint32_t s = 0; s < slotCount; ++s) {
    ArchiveDirSlot& slot = dir->slots[s];
    // A slot with no id, no entry or an entry with the top bit set (0x80000001 is negative as
    // int32_t) counts as free. It is cleared and put on the free stack, and the load goes on.
    if (!slot.fileId || !slot.entry || int32_t(slot.entry) < 0) {
      slot = ArchiveDirSlot{};
      dir->freeSlots.Add(s);
      continue;
    }
    if (slot.entry >= core->mft.Count()) return Unusable(log, "directory slot outside the table");
    // Looks among the slots indexed so far, so it must come before this slot is indexed, or the
    // slot would find itself.
    if (ArchiveDirFind(dir, slot.fileId) >= 0) return Unusable(log, "file id in two slots");
    ArchiveDirIndexSlot(core, s);
  }

  // Directory and table must agree on the heads; what only one side knows goes.
  for (uint32_t e = ARCHIVE_ENTRY_HEADER; e < core->mft.Count(); ++e) {
    // The loop starts below the file entries and `isHead` is false for reserved ones, so slots
    // that name a reserved entry are dropped as well. Each removal takes the first slot off the
    // entry's list until `firstSlot` is 0; the stored value is index + 1, hence the - 1.
    bool isHead = e >= ARCHIVE_RESERVED_ENTRIES && core->mft[e].flags == (MFT_FLAG_USED | MFT_FLAG_HEAD);
    if (core->heads[e].count && !isHead) {
      LogMsg(2, "Entry %u exists in directory but not mft", e);
      while (core->heads[e].firstSlot) ArchiveDirRemoveSlot(core, core->heads[e].firstSlot - 1);
    } else if (isHead && !core->heads[e].count) {
      LogMsg(2, "Entry %u exists in mft but not directory", e);
      ArchiveEntryFreeChain(core, e);
    }
  }
  return ARCHIVE_LOAD_OK;
}

ArchiveLoadResult ArchiveHeaderRead(ArchiveCore* core, uint64_t diskSize, uint32_t* error) {
  // A file too short for a header gives the same result as one whose header is invalid. In both
  // cases core->header keeps its earlier contents.
  if (diskSize < ARCHIVE_HEADER_SIZE) return ARCHIVE_LOAD_NO_HEADER;
  ArchiveHeader h;
  if (uint32_t code = core->procs.readNow(core->procs.user, 0, &h, sizeof(h))) return ReadFailed(code, error);
  if (!ArchiveHeaderValid(&h)) return ARCHIVE_LOAD_NO_HEADER;
  core->header = h;
  return ARCHIVE_LOAD_OK;
}

void ArchiveLoadReset(ArchiveCore* core) {
  core->mft.SetCount(0);
  core->heads.SetCount(0);
  core->freeEntries.SetCount(0);
  ArchiveDirReset(&core->dir, 0);
  ArchiveSpaceDestroy(&core->space);
  // Takes the block size from core->header, so the header must be filled in before the reset is
  // called.
  ArchiveSpaceInit(&core->space, core->header.blockSize);
}

ArchiveLoadResult ArchiveTableLoad(ArchiveCore* core, uint64_t diskSize, bool log, uint32_t* error) {
  // What the core held is gone from here on, even if the load then fails; after a failure the core
  // may be partly filled and must be reset or loaded again before use.
  ArchiveLoadReset(core);
  ArchiveLoadResult result = LoadTable(core, diskSize, log, error);
  if (result != ARCHIVE_LOAD_OK) return result;
  return LoadDir(core, log, error);
}

ArchiveLoadResult ArchiveCreate(ArchiveCore* core, uint32_t* error) {
  // Whatever a failed load or repair left goes.
  core->header.blockSize = ARCHIVE_BLOCK_SIZE;
  ArchiveLoadReset(core);
  for (uint32_t i = 0; i < ARCHIVE_RESERVED_ENTRIES; ++i) {
    core->mft.Add(MftEntry{});
    core->heads.Add(ArchiveHeadIds{});
  }
  ArchiveMftSetHeader(core->mft.Data(), ARCHIVE_RESERVED_ENTRIES, 0);
  for (uint32_t i = ARCHIVE_ENTRY_HEADER; i <= ARCHIVE_ENTRY_MFT; ++i)
    core->mft[i].flags = MFT_FLAG_USED | MFT_FLAG_HEAD;

  ArchiveHeader& h = core->header;
  // Replaces the whole header, so the CRC has to be computed after it. No table is named yet, and
  // the changing flag is set from the first write.
  h = ArchiveHeader{ARCHIVE_MAGIC, ARCHIVE_HEADER_SIZE, ARCHIVE_BLOCK_SIZE, 0, 0, 0, ARCHIVE_FLAG_CHANGING};
  h.headerCrc = Crc32(0, &h, 12);
  // Must be the first allocation from the empty space, because the header has to lie at offset 0.
  ArchiveReservedRealloc(core, ARCHIVE_ENTRY_HEADER, ARCHIVE_HEADER_SIZE, 0);
  EDASSERTMSG(core->mft[ARCHIVE_ENTRY_HEADER].offset == 0, "archive header not at offset 0");
  if (uint32_t code = core->procs.writeNow(core->procs.user, 0, &h, sizeof(h))) {
    LogMsg(1, "Archive creation failed with error %u", code);
    *error = code;
    return ARCHIVE_LOAD_IO_ERROR;
  }
  // Set directly and not through ArchiveMarkChanged, since the header just written already carries
  // the changing flag. The commit then writes out the table built above.
  core->changed = true;
  ArchiveCommit(core);
  return ARCHIVE_LOAD_OK;
}
