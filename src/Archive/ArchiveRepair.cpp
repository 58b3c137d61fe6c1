// Opening an archive whose recorded table cannot be trusted: find the newest
// table still in the file, then read every stored stream back and drop each
// file that holds one no longer matching its CRC. What is left is a state
// the archive once committed, less the files whose data was overwritten.
//
// Read failures stop the repair: they say nothing about the file's contents,
// and taking them for damage would drop files or start a new archive over
// data that is still there.
#include "Archive/ArchiveInternal.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Units of progress: one per MiB of the file, rounded up.
uint32_t Units(uint64_t bytes) {
  uint64_t units = (bytes + ARCHIVE_REPAIR_CHUNK - 1) / ARCHIVE_REPAIR_CHUNK;
  return units > 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(units);
}

void Report(const ArchiveRepairProgress& progress, uint32_t done) {
  EDASSERTMSG(done <= progress.total, "repair progress beyond its total");
  if (progress.fn) progress.fn(done, progress.total);
}

ArchiveLoadResult ArchiveRepairReadFailed(uint32_t code, uint32_t* error) {
  LogMsg(1, "Archive repair stopped: a read failed with error %u", code);
  *error = code;
  return ARCHIVE_LOAD_IO_ERROR;
}

// The bytes that the scan's candidate loads read, through their cores'
// immediate reads.
struct LoadReads {
  ArchiveProcs procs;
  uint64_t bytes = 0;
};

uint32_t CountedRead(void* user, uint64_t offset, void* buffer, uint32_t size) {
  auto* reads = static_cast<LoadReads*>(user);
  reads->bytes += size;
  return reads->procs.readNow(reads->procs.user, offset, buffer, size);
}

// A core that only holds a loaded table, for the scan's candidates.
struct Scratch {
  ArchiveCore* core;
  Scratch(const ArchiveCore* like, LoadReads* reads) : core(new ArchiveCore()) {
    core->procs = like->procs;
    core->procs.user = reads;
    core->procs.readNow = CountedRead;
    core->header = like->header;
    ArchiveSpaceInit(&core->space, like->header.blockSize);
  }
  ~Scratch() {
    ArchiveSpaceDestroy(&core->space);
    delete core;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Exchanges everything a load fills (the free-space trees hold no pointers
// into their owner, so they move as plain records).
void SwapLoaded(ArchiveCore* a, ArchiveCore* b) {
  std::swap(a->header, b->header);
  std::swap(a->mft, b->mft);
  std::swap(a->heads, b->heads);
  std::swap(a->freeEntries, b->freeEntries);
  std::swap(a->dir, b->dir);
  std::swap(a->space, b->space);
}

}  // namespace

// The best table stays loaded in its own core as the scan goes on, so it is
// never read twice.
//
// The tables that the candidates load, with their directories, may read at
// most twice the file: the tables a file really holds lie side by side, but a
// crafted file can start a table claiming the rest of the file at every
// block, which would cost the square of its size.
ArchiveLoadResult ArchiveRepairScan(ArchiveCore* core, uint64_t diskSize, uint8_t* buffer,
                                    const ArchiveRepairProgress& progress, uint32_t* error) {
  if (diskSize == 0) return ARCHIVE_LOAD_UNUSABLE;
  const uint32_t block = core->header.blockSize;
  LoadReads reads{core->procs};
  const uint64_t budget = 2 * diskSize;
  bool overBudget = false;
  Scratch a(core, &reads), b(core, &reads);
  ArchiveCore* candidate = a.core;
  ArchiveCore* best = b.core;
  bool found = false;
  uint32_t bestGeneration = 0;
  uint32_t chunks = Units(diskSize);
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    Report(progress, chunk);
    uint64_t at = uint64_t(chunk) * ARCHIVE_REPAIR_CHUNK;
    uint32_t length = uint32_t(std::min<uint64_t>(ARCHIVE_REPAIR_CHUNK, diskSize - at));
    if (uint32_t code = core->procs.readNow(core->procs.user, at, buffer, length)) return ArchiveRepairReadFailed(code, error);
    for (uint32_t pos = 0; length >= sizeof(MftEntry) && pos <= length - sizeof(MftEntry); pos += block) {
      uint32_t words[4];
      memcpy(words, buffer + pos, sizeof(words));
      // Table magic, zero, a count of at least 16 whose byte size fits the
      // header's field. Newer means a positive signed difference, so the
      // generation may wrap; a tie keeps the first found.
      if (words[0] != ARCHIVE_MFT_MAGIC || words[2] != 0 || words[3] < ARCHIVE_RESERVED_ENTRIES ||
          words[3] > 0xFFFFFFFFu / sizeof(MftEntry))
        continue;
      // Only a newer table can become the best: older ones cost no load.
      if (found && int32_t(words[1] - bestGeneration) <= 0) continue;
      const uint64_t offset = at + pos;
      const uint32_t size = words[3] * uint32_t(sizeof(MftEntry));
      // Entry 3 records the table's own place: when it is in the chunk, a
      // stray magic costs no load either.
      if (pos + 4 * sizeof(MftEntry) <= length) {
        MftEntry self;
        memcpy(&self, buffer + pos + ARCHIVE_ENTRY_MFT * sizeof(MftEntry), sizeof(self));
        if (self.offset != offset || self.size != size) continue;
      }
      if (size > budget - std::min(budget, reads.bytes)) {
        if (!overBudget) LogMsg(1, "Archive repair: the tables tried have read twice the file; larger ones are skipped");
        overBudget = true;
        continue;
      }
      candidate->header.tableOffset = offset;
      candidate->header.tableSize = size;
      ArchiveLoadResult result = ArchiveTableLoad(candidate, diskSize, false, error);
      if (result == ARCHIVE_LOAD_IO_ERROR) return result;
      if (result != ARCHIVE_LOAD_OK) continue;
      std::swap(candidate, best);
      found = true;
      bestGeneration = words[1];
    }
  }
  if (!found) return ARCHIVE_LOAD_UNUSABLE;
  LogMsg(1, "Archive repair found the table of generation %u at %llu", bestGeneration,
         (unsigned long long)best->header.tableOffset);
  SwapLoaded(core, best);
  return ARCHIVE_LOAD_OK;
}

ArchiveLoadResult ArchiveRepairSweep(ArchiveCore* core, uint8_t* buffer, const ArchiveRepairProgress& progress,
                                     uint32_t firstUnit, uint32_t units, uint32_t* error) {
  const uint32_t count = core->mft.Count();
  // The head of every chain's entries, so that dropping a file walks its chain alone.
  Array<uint32_t> headOf(64, ARRAY_FLAG_ZERO_FILL);
  headOf.GrowToCount(count);
  for (uint32_t h = ARCHIVE_RESERVED_ENTRIES; h < count; ++h) {
    if (core->mft[h].flags != (MFT_FLAG_USED | MFT_FLAG_HEAD)) continue;
    for (uint32_t i = h; i; i = core->mft[i].next) headOf[i] = h;
  }
  uint32_t done = 0;
  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < core->mft.Count(); ++i) {
    if (!(core->mft[i].flags & MFT_FLAG_USED)) continue;
    if (uint64_t(i) * 65536 / count >= uint64_t(done) * 65536 / units) {
      Report(progress, firstUnit + done);
      ++done;
    }
    // The load made sure that the stored bytes lie inside the file.
    const MftEntry entry = core->mft[i];
    uint32_t crc = 0;
    for (uint32_t at = 0; at < entry.size;) {
      uint32_t length = std::min(entry.size - at, ARCHIVE_REPAIR_CHUNK);
      if (uint32_t code = core->procs.readNow(core->procs.user, entry.offset + at, buffer, length))
        return ArchiveRepairReadFailed(code, error);
      crc = Crc32(crc, buffer, length);
      at += length;
    }
    if (crc == entry.crc) continue;
    uint32_t head = headOf[i];
    LogMsg(2, "Archive entry %u (stream %u) does not match its CRC; its file is dropped", i, entry.stream);
    while (core->heads[head].firstSlot) ArchiveDirRemoveSlot(core, core->heads[head].firstSlot - 1);
    ArchiveEntryFreeChain(core, head);
  }
  return ARCHIVE_LOAD_OK;
}

ArchiveLoadResult ArchiveRepair(ArchiveCore* core, uint64_t diskSize, uint32_t* error) {
  ArchiveLoadResult result = ArchiveHeaderRead(core, diskSize, error);
  if (result == ARCHIVE_LOAD_IO_ERROR) return result;
  // A damaged header says nothing of the tables and streams after it: a file
  // longer than a header is scanned, with the block size of the archives
  // this program creates, and the header is written anew from what is found.
  const bool headerLost = result == ARCHIVE_LOAD_NO_HEADER;
  if (headerLost) {
    if (diskSize <= ARCHIVE_HEADER_SIZE) return result;
    LogMsg(1, "Archive header damaged: the file is scanned for its tables");
    ArchiveHeader& h = core->header;
    h = ArchiveHeader{ARCHIVE_MAGIC, ARCHIVE_HEADER_SIZE, ARCHIVE_BLOCK_SIZE, 0, 0, 0, 0};
    h.headerCrc = Crc32(0, &h, 12);
    ArchiveLoadReset(core);
  }
  const bool asked = core->header.flags & ARCHIVE_FLAG_REPAIR;
  core->header.flags &= ~(ARCHIVE_FLAG_CHANGING | ARCHIVE_FLAG_REPAIR);

  bool recorded = false;
  if (core->header.tableSize) {
    result = ArchiveTableLoad(core, diskSize, true, error);
    if (result == ARCHIVE_LOAD_IO_ERROR) return result;
    recorded = result == ARCHIVE_LOAD_OK;
    if (recorded && !asked) return ARCHIVE_LOAD_OK;
  }

  LogMsg(1, "Repairing corrupt archive");
  Array<uint8_t> buffer;
  buffer.GrowToCount(ARCHIVE_REPAIR_CHUNK);
  const uint32_t scanUnits = recorded ? 0 : Units(diskSize);
  const uint32_t sweepUnits = std::max<uint32_t>(Units(diskSize), 10);
  const ArchiveRepairProgress progress{core->progress, scanUnits + sweepUnits};
  if (!recorded) {
    result = ArchiveRepairScan(core, diskSize, buffer.Data(), progress, error);
    if (result != ARCHIVE_LOAD_OK) return result;
  }
  result = ArchiveRepairSweep(core, buffer.Data(), progress, scanUnits, sweepUnits, error);
  if (result != ARCHIVE_LOAD_OK) return result;
  Report(progress, progress.total);

  // Read-only, the repaired state lives in memory and the file keeps asking
  // for a repair; writable, the commit replaces the damaged state on disk.
  if (core->writable) {
    if (headerLost) {
      // Until the commit below completes, the new header names the table
      // found and asks for a repair, so a crash meanwhile loses nothing.
      ArchiveHeader h = core->header;
      h.flags |= ARCHIVE_FLAG_REPAIR;
      if (uint32_t code = core->procs.writeNow(core->procs.user, 0, &h, sizeof(h))) {
        LogMsg(1, "Archive header write failed with error %u", code);
        *error = code;
        return ARCHIVE_LOAD_IO_ERROR;
      }
    }
    ArchiveMarkChanged(core);
    ArchiveCommit(core);
  }
  return ARCHIVE_LOAD_OK;
}
