// The archive core's entry points and its commit: a commit writes the
// directory and a new table to fresh space, flushes, points the header at the
// new table, flushes again, and only then lets the space that the previous
// table referred to be reused.
#include "Archive/ArchiveInternal.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"

// Header bytes 16-31 (table offset and size, flags): rewritten in place.
static void WriteHeaderTail(ArchiveCore* core) {
  if (!core->procs.write) return;
  // Rewriting these 16 bytes needs no new checksum, because headerCrc covers bytes 0-11 only.
  core->procs.write(core->procs.user, offsetof(ArchiveHeader, tableOffset), &core->header.tableOffset,
                    ARCHIVE_HEADER_SIZE - offsetof(ArchiveHeader, tableOffset));
}

// Callers run this before they alter anything, so the "changing" flag is queued for disk ahead of
// the change's own writes. Repeated calls do nothing until ArchiveCommit clears `changed`.
void ArchiveMarkChanged(ArchiveCore* core) {
  EDASSERTMSG(core->writable, "change to a read-only archive");
  if (core->changed) return;
  core->changed = true;
  // During a commit the flag is already set, and the header in memory may name a table that is not
  // flushed yet. Writing the header then would point the disk at that table too early.
  if (core->commitState == ARCHIVE_COMMIT_IDLE && !(core->header.flags & ARCHIVE_FLAG_CHANGING)) {
    core->header.flags |= ARCHIVE_FLAG_CHANGING;
    WriteHeaderTail(core);
  }
}

// Starts the commit only; ArchiveOnFileEvent carries it on as the notices arrive, from
// TABLE_WRITTEN through HEADER_WRITTEN back to IDLE.
void ArchiveCommit(ArchiveCore* core) {
  EDASSERTMSG(core->changed && core->commitState == ARCHIVE_COMMIT_IDLE &&
                  (core->header.flags & ARCHIVE_FLAG_CHANGING),
              "commit with no change or during a commit");
  // Cleared first, so that a change made while this commit runs sets it again and the marker
  // notice sees that another commit is needed.
  core->changed = false;
  ArchiveSpaceBeginCommit(&core->space);

  // The directory.
  const ArchiveDir& dir = core->dir;
  uint32_t dirSize = dir.slots.Count() * uint32_t(sizeof(ArchiveDirSlot));
  // The directory is placed before the table is written because its offset, size and checksum are
  // stored in the table's entry 2. All slots go out, free ones too: 100 slots make 800 bytes.
  ArchiveReservedRealloc(core, ARCHIVE_ENTRY_DIR, dirSize, Crc32(0, dir.slots.Data(), dirSize));
  if (dirSize) core->procs.write(core->procs.user, core->mft[ARCHIVE_ENTRY_DIR].offset, dir.slots.Data(), dirSize);

  // The table, at a new place.
  uint32_t generation = ArchiveMftGeneration(core) + 1;
  // The generation skips 0 when it wraps: 0xFFFFFFFF is followed by 1.
  if (generation == 0) generation = 1;
  uint32_t count = core->mft.Count();
  ArchiveMftSetHeader(core->mft.Data(), count, generation);
  uint32_t tableSize = count * uint32_t(sizeof(MftEntry));
  ArchiveReservedRealloc(core, ARCHIVE_ENTRY_MFT, tableSize, 0);
  // Computed after the reallocation, because the table's own entry, with its new offset, lies
  // inside the bytes being checksummed.
  core->mft[ARCHIVE_ENTRY_MFT].crc = ArchiveMftCrc(core->mft.Data(), count);
  core->procs.write(core->procs.user, core->mft[ARCHIVE_ENTRY_MFT].offset, core->mft.Data(), tableSize);
  // Changed in memory only; the header on disk keeps naming the previous table until the flush
  // below has succeeded.
  core->header.tableOffset = core->mft[ARCHIVE_ENTRY_MFT].offset;
  core->header.tableSize = tableSize;

  core->commitState = ARCHIVE_COMMIT_TABLE_WRITTEN;
  core->procs.flush(core->procs.user);
}

// After a change: commit now unless one is running or commits wait.
static void CommitIfDue(ArchiveCore* core) {
  // When a commit is already running, nothing is lost by returning: `changed` stays set and the
  // marker notice starts the next commit.
  if (core->autoCommit && core->commitState == ARCHIVE_COMMIT_IDLE) ArchiveCommit(core);
}

ArchiveCore* ArchiveOpen(bool writable, const ArchiveProcs* procs, uint64_t diskSize,
                         ArchiveProgressFn progress, uint32_t* error) {
  EDASSERT(procs && procs->readNow && procs->readStream && error);
  EDASSERTMSG(!writable || (procs->writeNow && procs->write && procs->flush && procs->marker),
              "writable archive without write procedures");
  *error = 0;
  auto* core = new ArchiveCore();
  core->procs = *procs;
  core->progress = progress;
  core->writable = writable;
  core->autoCommit = true;
  ArchiveSpaceInit(&core->space, ARCHIVE_BLOCK_SIZE);

  ArchiveLoadResult result = ArchiveRepair(core, diskSize, error);
  // Other failures must not get here: after a disk error the archive may be intact, and creating
  // an empty one would discard it.
  if ((result == ARCHIVE_LOAD_NO_HEADER || result == ARCHIVE_LOAD_UNUSABLE) && writable) {
    result = ArchiveCreate(core, error);
  }
  if (result != ARCHIVE_LOAD_OK) {
    ArchiveSpaceDestroy(&core->space);
    delete core;
    return nullptr;
  }
  return core;
}

uint64_t ArchiveClose(ArchiveCore* core) {
  EDASSERTMSG(core->commitState == ARCHIVE_COMMIT_IDLE || core->error, "close during a commit");
  uint64_t end = core->space.end;
  ArchiveSpaceDestroy(&core->space);
  delete core;
  return end;
}

// 0 can mean "not found" because entry 0 is reserved and no file uses it.
uint32_t ArchiveLookupStream(const ArchiveCore* core, uint32_t fileId, uint8_t stream) {
  uint32_t head = ArchiveDirHead(core, fileId);
  return head ? ArchiveFindStream(core, head, stream) : 0;
}

bool ArchiveStreamInfo(const ArchiveCore* core, uint32_t fileId, uint8_t stream, uint32_t* entry,
                       uint32_t* size, uint32_t* trailerLength) {
  uint32_t index = ArchiveLookupStream(core, fileId, stream);
  *entry = index;
  *size = index ? core->mft[index].size : 0;
  *trailerLength = index ? core->mft[index].trailerLength : 0;
  return index != 0;
}

void ArchiveReadStream(ArchiveCore* core, uint32_t entry, void* buffer) {
  const MftEntry* e = ArchiveFileEntry(core, entry);
  EDASSERTMSG(e->flags & MFT_FLAG_USED, "read of an unused entry");
  // Offset and size are fixed when the read is queued, so a later write that moves the stream does
  // not redirect it.
  core->procs.readStream(core->procs.user, entry, e->offset, e->size, buffer);
}

uint32_t ArchiveWriteStream(ArchiveCore* core, uint32_t fileId, uint8_t stream, const void* data,
                            uint32_t size, uint32_t trailerLength) {
  EDASSERTMSG(fileId != 0, "file id 0");
  EDASSERTMSG(trailerLength <= size && trailerLength <= 0xFFFF, "trailer longer than the size");
  EDASSERT(data || !size);
  if (core->error) return 0;
  ArchiveMarkChanged(core);

  uint32_t head = ArchiveDirHead(core, fileId);
  uint32_t index;
  if (!head) {
    index = ArchiveEntryAlloc(core, 0, stream);
    ArchiveDirAdd(core, fileId, index);
  } else {
    index = ArchiveFindStream(core, head, stream);
    // A new stream of a known file joins the chain of its head, so every id of that file sees it.
    if (!index) index = ArchiveEntryAlloc(core, head, stream);
  }
  MftEntry* entry = ArchiveFileEntry(core, index);
  // The old extent is held back until a later commit completes, so the allocation below cannot
  // return it and the table on disk still finds the old bytes there.
  if (entry->size) ArchiveSpaceFree(&core->space, entry->offset, entry->size);
  // An empty stream takes no space: it keeps its entry with offset 0 and size 0, and no write is
  // queued.
  entry->offset = size ? ArchiveSpaceAlloc(&core->space, size) : 0;
  entry->size = size;
  entry->trailerLength = uint16_t(trailerLength);
  entry->crc = Crc32(0, data, size);
  if (size) core->procs.write(core->procs.user, entry->offset, data, size);
  CommitIfDue(core);
  return index;
}

// Drops the slot; the file goes with its last id, or waits for its holds.
static void RemoveId(ArchiveCore* core, uint32_t slot) {
  uint32_t head = ArchiveDirRemoveSlot(core, slot);
  // The count is of ids still naming the file; while one remains, the chain must stay.
  if (core->heads[head].count) return;
  if (ArchiveChainHeld(core, head)) {
    core->unnamed.Add(head);
  } else {
    ArchiveEntryFreeChain(core, head);
  }
}

// One held stream keeps the whole file, since a chain is freed as a unit.
bool ArchiveChainHeld(const ArchiveCore* core, uint32_t head) {
  for (uint32_t i = head; i; i = core->mft[i].next) {
    if (core->heads[i].held) return true;
  }
  return false;
}

void ArchiveHoldEntry(ArchiveCore* core, uint32_t entry) {
  ArchiveFileEntry(core, entry);  // checks the index
  ++core->heads[entry].held;
}

void ArchiveReleaseEntry(ArchiveCore* core, uint32_t entry) {
  ArchiveFileEntry(core, entry);
  EDASSERTMSG(core->heads[entry].held, "entry released more often than held");
  // Only the release of an entry's last hold can free a file, and only if some file without ids is
  // waiting.
  if (--core->heads[entry].held || core->unnamed.Count() == 0) return;
  // A failed core changes nothing more: its unnamed files go at the next open.
  if (core->error) return;
  bool freed = false;
  for (uint32_t i = 0; i < core->unnamed.Count();) {
    uint32_t head = core->unnamed[i];
    if (ArchiveChainHeld(core, head)) {
      ++i;
      continue;
    }
    // The index is not advanced, since another head may now stand at this position.
    core->unnamed.DeleteAtUnordered(i);
    ArchiveMarkChanged(core);
    ArchiveEntryFreeChain(core, head);
    freed = true;
  }
  if (freed) CommitIfDue(core);
}

int ArchiveDeleteId(ArchiveCore* core, uint32_t fileId) {
  EDASSERTMSG(fileId != 0, "file id 0");
  if (core->error) return 0;
  int64_t slot = ArchiveDirFind(&core->dir, fileId);
  // An unknown id returns before the archive is marked changed, so it causes no commit.
  if (slot < 0) return 0;
  ArchiveMarkChanged(core);
  RemoveId(core, uint32_t(slot));
  CommitIfDue(core);
  return 1;
}

int ArchiveLinkId(ArchiveCore* core, uint32_t newId, uint32_t existingId) {
  EDASSERTMSG(newId != 0 && existingId != 0, "file id 0");
  if (core->error) return 0;
  uint32_t head = ArchiveDirHead(core, existingId);
  if (!head) return 0;
  // Without this return, linking an id to itself would remove it first, and a file with no other
  // id would be freed before the link was added.
  if (newId == existingId) return 1;
  ArchiveMarkChanged(core);
  int64_t slot = ArchiveDirFind(&core->dir, newId);
  // If `newId` named another file, that file loses the id and goes if it was its last. If it
  // already named this file, `existingId` keeps the chain alive.
  if (slot >= 0) RemoveId(core, uint32_t(slot));
  ArchiveDirAdd(core, newId, head);
  CommitIfDue(core);
  return 1;
}

// Links hold slot index + 1, so 0 can end the list. A file named 0x10 and 0x80000010 yields
// exactly those two as its range; with a single id both results are equal.
static void HeadIdRange(const ArchiveCore* core, uint32_t head, uint32_t* minId, uint32_t* maxId) {
  uint32_t lo = 0xFFFFFFFF, hi = 0;
  for (uint32_t s = core->heads[head].firstSlot; s; s = core->dir.links[s - 1].headNext) {
    uint32_t id = core->dir.slots[s - 1].fileId;
    if (id < lo) lo = id;
    if (id > hi) hi = id;
  }
  *minId = lo;
  *maxId = hi;
}

bool ArchiveIdRange(const ArchiveCore* core, uint32_t fileId, uint32_t* minId, uint32_t* maxId) {
  uint32_t head = ArchiveDirHead(core, fileId);
  if (!head) {
    *minId = *maxId = 0;
    return false;
  }
  HeadIdRange(core, head, minId, maxId);
  return true;
}

void ArchiveListFiles(const ArchiveCore* core, Array<ArchiveFileInfo>* rows) {
  const ArchiveDir& dir = core->dir;
  Array<uint8_t> listed(64, ARRAY_FLAG_ZERO_FILL);
  listed.GrowToCount(core->mft.Count());
  for (uint32_t bucket : dir.buckets) {
    for (uint32_t s = bucket; s; s = dir.links[s - 1].bucketNext) {
      uint32_t head = dir.slots[s - 1].entry;
      // A file with several ids is met once per id; marking its head entry lists it once. Files
      // waiting only for their holds have no slot and do not appear.
      if (listed[head]) continue;
      listed[head] = 1;
      uint32_t minId, maxId;
      HeadIdRange(core, head, &minId, &maxId);
      for (uint32_t i = head; i; i = core->mft[i].next) {
        const MftEntry& e = core->mft[i];
        rows->Add(ArchiveFileInfo{e.offset, e.size, e.stream, 0, minId, maxId});
      }
    }
  }
}

void ArchiveSetAutoCommit(ArchiveCore* core, bool on) {
  core->autoCommit = on;
  // If a commit is running, this starts none; its marker notice finds `autoCommit` on and commits
  // the pending changes.
  if (on && core->changed && !core->error) CommitIfDue(core);
}

void ArchiveRequestRepair(ArchiveCore* core) {
  core->header.flags |= ARCHIVE_FLAG_REPAIR;
  // During a commit the flag stays in memory and goes out with a later header write; writing now
  // could expose a table that is not yet flushed.
  if (core->commitState == ARCHIVE_COMMIT_IDLE && !core->error) WriteHeaderTail(core);
}

void ArchiveOnFileEvent(ArchiveCore* core, uint32_t notice, uint32_t result) {
  if (core->error) return;
  // A failed read does not stop the core, because it leaves the archive's state unchanged. Any
  // other failure is final, and later notices are ignored.
  if (result && notice != ARCHIVE_NOTICE_READ) {
    // The header on disk still names the last complete commit; list B stays
    // unreleased, so nothing it refers to is overwritten.
    core->error = result;
    LogMsg(1, "Archive: disk operation %u failed with error %u; the archive takes no more changes",
           notice, result);
    return;
  }
  if (notice == ARCHIVE_NOTICE_FLUSH && core->commitState == ARCHIVE_COMMIT_TABLE_WRITTEN) {
    WriteHeaderTail(core);
    core->procs.flush(core->procs.user);
    // The flush before this marker also sends a notice, which matches neither branch in the new
    // state; the marker's notice is what ends the commit.
    core->procs.marker(core->procs.user);
    core->commitState = ARCHIVE_COMMIT_HEADER_WRITTEN;
  } else if (notice == ARCHIVE_NOTICE_MARKER && core->commitState == ARCHIVE_COMMIT_HEADER_WRITTEN) {
    ArchiveSpaceReleaseB(&core->space);
    core->commitState = ARCHIVE_COMMIT_IDLE;
    // With nothing changed since the commit began, the "changing" flag can go. Otherwise it stays
    // set, as the next ArchiveCommit requires.
    if (!core->changed) {
      core->header.flags &= ~ARCHIVE_FLAG_CHANGING;
      WriteHeaderTail(core);
    } else if (core->autoCommit) {
      ArchiveCommit(core);
    } else if (core->header.flags & ARCHIVE_FLAG_REPAIR) {
      WriteHeaderTail(core);  // a repair asked for after this commit's header write
    }
  }
}

uint32_t ArchiveGetError(const ArchiveCore* core) { return core->error; }
