#pragma once
// The archive core's own records, shared by its files and by the invariant
// checker of the tests.
#include "Archive/ArchiveApi.h"
#include "Base/rtl/BTreeApi.h"

// A run of whole blocks: `size` is already rounded up to the block size.
struct ArchiveExtent {
  uint64_t offset;
  uint64_t size;
};

struct ArchiveSpace {
  uint32_t blockSize;
  uint64_t end;     // end of used space, block-rounded
  BTree bySize;     // free extents by size, then offset
  BTree byOffset;   // the same extents by offset
  Array<ArchiveExtent> listA;  // freed since the running (or next) commit began
  Array<ArchiveExtent> listB;  // freed before the running commit began
};

// Per entry: the slots naming it when it is a head (slot index + 1 of the
// first; 0 when none) and their number, and the holds on it.
struct ArchiveHeadIds {
  uint32_t firstSlot;
  uint32_t count;
  uint32_t held;  // ArchiveHoldEntry less ArchiveReleaseEntry
};

// Links of one slot (slot index + 1; 0 ends a list).
struct ArchiveSlotLinks {
  uint32_t bucketNext;
  uint32_t headNext;
  uint32_t headPrev;
};

struct ArchiveDir {
  Array<ArchiveDirSlot> slots;
  Array<ArchiveSlotLinks> links;  // parallel to slots
  Array<uint32_t> freeSlots;      // stack of free slot indices, most recently freed last
  Array<uint32_t> buckets;        // slot index + 1 of each bucket's first slot
  uint32_t usedSlots;
};

struct ArchiveCore {
  ArchiveProcs procs;
  ArchiveProgressFn progress;
  bool writable;
  ArchiveHeader header;
  Array<MftEntry> mft;
  Array<ArchiveHeadIds> heads;  // parallel to mft
  Array<uint32_t> freeEntries;  // stack of unused entry indices from 16 up
  ArchiveDir dir;
  ArchiveSpace space;
  bool changed;
  uint32_t commitState;  // ARCHIVE_COMMIT_*
  bool autoCommit;
  uint32_t error;  // platform code of the failure that stopped the core
  Array<uint32_t> unnamed;  // heads that lost their last id while held
};

constexpr uint32_t ARCHIVE_COMMIT_IDLE = 0;
constexpr uint32_t ARCHIVE_COMMIT_TABLE_WRITTEN = 1;
constexpr uint32_t ARCHIVE_COMMIT_HEADER_WRITTEN = 2;

// ---- Free space (ArchiveSpace.cpp) ----
void ArchiveSpaceInit(ArchiveSpace* space, uint32_t blockSize);
void ArchiveSpaceDestroy(ArchiveSpace* space);
uint64_t ArchiveSpaceRound(const ArchiveSpace* space, uint64_t size);
// Best fit; size > 0. Returns the offset.
uint64_t ArchiveSpaceAlloc(ArchiveSpace* space, uint32_t size);
// Onto list A: reusable once a commit that begins after this has completed.
void ArchiveSpaceFree(ArchiveSpace* space, uint64_t offset, uint32_t size);
// Moves list A onto list B (a commit begins).
void ArchiveSpaceBeginCommit(ArchiveSpace* space);
// Makes list B's extents free space (a commit has completed).
void ArchiveSpaceReleaseB(ArchiveSpace* space);
// Builds the free space from the used extents of a table; false when two
// overlap or one passes the disk's end.
bool ArchiveSpaceBuild(ArchiveSpace* space, const MftEntry* entries, uint32_t count,
                       uint64_t diskSize);

// ---- File table (ArchiveMft.cpp) ----
uint32_t ArchiveMftGeneration(const ArchiveCore* core);
void ArchiveMftSetGeneration(ArchiveCore* core, uint32_t generation);
uint32_t ArchiveMftCrc(const MftEntry* entries, uint32_t count);
// Entry 0: table magic, generation and entry count.
void ArchiveMftSetHeader(MftEntry* entries, uint32_t count, uint32_t generation);
uint32_t ArchiveMftStoredCount(const MftEntry* entries);
uint32_t ArchiveEntryAlloc(ArchiveCore* core, uint32_t head, uint8_t stream);
void ArchiveEntryFreeChain(ArchiveCore* core, uint32_t head);
uint32_t ArchiveFindStream(const ArchiveCore* core, uint32_t head, uint8_t stream);
// Gives a reserved entry (1-15) a new extent of `size` bytes with `crc`.
void ArchiveReservedRealloc(ArchiveCore* core, uint32_t entry, uint32_t size, uint32_t crc);
MftEntry* ArchiveFileEntry(ArchiveCore* core, uint32_t entry);

// ---- Directory (ArchiveDir.cpp) ----
void ArchiveDirReset(ArchiveDir* dir, uint32_t slotCount);
// Slot index of the id, or -1.
int64_t ArchiveDirFind(const ArchiveDir* dir, uint32_t fileId);
uint32_t ArchiveDirHead(const ArchiveCore* core, uint32_t fileId);  // 0 when unknown
void ArchiveDirAdd(ArchiveCore* core, uint32_t fileId, uint32_t head);
// Removes the id's slot and returns its head.
uint32_t ArchiveDirRemoveSlot(ArchiveCore* core, uint32_t slot);
// Links a loaded, used slot into the index and its head's list.
void ArchiveDirIndexSlot(ArchiveCore* core, uint32_t slot);

// Whether an entry of the head's chain is held.
bool ArchiveChainHeld(const ArchiveCore* core, uint32_t head);

// ---- Commit (ArchiveCore.cpp) ----
// Sets the changed flag and, when no commit runs, marks the header on disk.
void ArchiveMarkChanged(ArchiveCore* core);
void ArchiveCommit(ArchiveCore* core);

// ---- Load and create (ArchiveLoad.cpp) ----
enum ArchiveLoadResult {
  ARCHIVE_LOAD_OK,
  ARCHIVE_LOAD_NO_HEADER,  // no archive header: a writable open creates one
  ARCHIVE_LOAD_UNUSABLE,   // a header, but no table or directory that can be used
  ARCHIVE_LOAD_IO_ERROR,   // an immediate read or write failed (*error set)
};
bool ArchiveHeaderValid(const ArchiveHeader* header);
// Reads the header into core->header (flags as stored): OK, NO_HEADER or IO_ERROR.
ArchiveLoadResult ArchiveHeaderRead(ArchiveCore* core, uint64_t diskSize, uint32_t* error);
// Empties the table, directory and free space (block size from the header).
void ArchiveLoadReset(ArchiveCore* core);
// Loads the table that core->header names and its directory, in place of
// what the core held. `log` tells why a table is refused.
ArchiveLoadResult ArchiveTableLoad(ArchiveCore* core, uint64_t diskSize, bool log, uint32_t* error);
ArchiveLoadResult ArchiveCreate(ArchiveCore* core, uint32_t* error);

// ---- Repair (ArchiveRepair.cpp) ----
constexpr uint32_t ARCHIVE_REPAIR_CHUNK = 1u << 20;
// Loads the archive of the file: the recorded table when it can be trusted,
// else the newest table a scan of the file finds (also when the header is
// damaged, which is then written anew); then, unless the recorded table was
// trusted, drops every file with a stream that fails its CRC and (when
// writable) commits. OK, NO_HEADER (a file too short for a header),
// UNUSABLE (no usable table) or IO_ERROR.
ArchiveLoadResult ArchiveRepair(ArchiveCore* core, uint64_t diskSize, uint32_t* error);
// Its two passes, each through `buffer` (ARCHIVE_REPAIR_CHUNK bytes).
struct ArchiveRepairProgress {
  ArchiveProgressFn fn;  // or null
  uint32_t total;
};
// Reads the file a chunk at a time and loads every table that starts on a
// block boundary, as long as the loads have read less than twice the file;
// the newest that loads with its directory replaces what the core held.
// UNUSABLE when none loads.
ArchiveLoadResult ArchiveRepairScan(ArchiveCore* core, uint64_t diskSize, uint8_t* buffer,
                                    const ArchiveRepairProgress& progress, uint32_t* error);
// Reads back the stored bytes of every used file entry and drops each file
// that holds one whose CRC no longer matches; reports units from `firstUnit`.
ArchiveLoadResult ArchiveRepairSweep(ArchiveCore* core, uint8_t* buffer, const ArchiveRepairProgress& progress,
                                     uint32_t firstUnit, uint32_t units, uint32_t* error);

// The core behind an open archive of the file-system layer (for the tests'
// crash sweeps, which follow its commits).
struct ExeArchiveFile;
ArchiveCore* ExeArchiveGetCore(ExeArchiveFile* archive);
