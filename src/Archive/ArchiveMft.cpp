// The file table: entry 0 is the table's own header, 1-3 describe the archive
// header, the directory and the table, files take entries from 16 up as chains
// of one entry per stream.
#include "Archive/ArchiveInternal.h"
#include "Base/rtl/CrcApi.h"

#include <cstring>

// The table's byte size stays a 32-bit number.
constexpr uint32_t kMaxEntries = 0xFFFFFFFFu / sizeof(MftEntry);

// Entry 0 is handled as raw 32-bit words, not as a file entry: magic at byte 0, generation at 4,
// zero at 8 and the entry count at 12. The table must already hold entry 0.
uint32_t ArchiveMftGeneration(const ArchiveCore* core) {
  uint32_t generation;
  memcpy(&generation, reinterpret_cast<const uint8_t*>(core->mft.Data()) + 4, 4);
  return generation;
}

void ArchiveMftSetGeneration(ArchiveCore* core, uint32_t generation) {
  memcpy(reinterpret_cast<uint8_t*>(core->mft.Data()) + 4, &generation, 4);
}

// Clearing the whole entry first leaves the word at byte 8 zero, which the repair scan demands
// before it takes a block for a table.
void ArchiveMftSetHeader(MftEntry* entries, uint32_t count, uint32_t generation) {
  auto* bytes = reinterpret_cast<uint8_t*>(entries);
  memset(bytes, 0, sizeof(MftEntry));
  memcpy(bytes, &ARCHIVE_MFT_MAGIC, 4);
  memcpy(bytes + 4, &generation, 4);
  memcpy(bytes + 12, &count, 4);
}

uint32_t ArchiveMftStoredCount(const MftEntry* entries) {
  uint32_t count;
  memcpy(&count, reinterpret_cast<const uint8_t*>(entries) + 12, 4);
  return count;
}

// Entry 0 is part of the sum, so generation and count must be final before this runs. With a count
// of 16 it covers entries 0-2 and then 4-15.
uint32_t ArchiveMftCrc(const MftEntry* entries, uint32_t count) {
  EDASSERT(count >= ARCHIVE_RESERVED_ENTRIES);
  auto* bytes = reinterpret_cast<const uint8_t*>(entries);
  // Entry 3 records the table's own place and CRC, so it is left out.
  uint32_t crc = Crc32(0, bytes, 3 * sizeof(MftEntry));
  return Crc32(crc, bytes + 4 * sizeof(MftEntry), size_t(count - 4) * sizeof(MftEntry));
}

MftEntry* ArchiveFileEntry(ArchiveCore* core, uint32_t entry) {
  EDASSERTMSG(entry >= ARCHIVE_RESERVED_ENTRIES && entry < core->mft.Count(),
              "file entry index out of range");
  return &core->mft[entry];
}

// Returns 0 when the chain lacks the stream; that is unambiguous because entries below 16 never
// belong to a file.
uint32_t ArchiveFindStream(const ArchiveCore* core, uint32_t head, uint8_t stream) {
  EDASSERTMSG(head >= ARCHIVE_RESERVED_ENTRIES && head < core->mft.Count(),
              "file entry index out of range");
  uint32_t steps = 0;
  for (uint32_t i = head; i; i = core->mft[i].next) {
    // Counting steps against the table size stops a chain that loops back on itself.
    EDASSERTMSG(i >= ARCHIVE_RESERVED_ENTRIES && i < core->mft.Count() && ++steps <= core->mft.Count(),
                "chain does not match the table");
    if (core->mft[i].stream == stream) return i;
  }
  return 0;
}

// A head of 0 starts a new file; otherwise the entry joins that head's chain, where each stream
// may occur once.
uint32_t ArchiveEntryAlloc(ArchiveCore* core, uint32_t head, uint8_t stream) {
  if (head) {
    MftEntry* h = ArchiveFileEntry(core, head);
    EDASSERTMSG(h->flags == (MFT_FLAG_USED | MFT_FLAG_HEAD), "not the head of a file");
    EDASSERTMSG(!ArchiveFindStream(core, head, stream), "stream already in the chain");
  }
  uint32_t index;
  if (core->freeEntries.Count()) {
    index = core->freeEntries.Pop();
    EDASSERTMSG(index >= ARCHIVE_RESERVED_ENTRIES && index < core->mft.Count() &&
                    core->mft[index].flags == 0,
                "free entry list does not match the table");
  } else {
    EDASSERTMSG(core->mft.Count() < kMaxEntries, "file table full");
    index = core->mft.Count();
    core->mft.Add(MftEntry{});
    // The heads array runs parallel to the table, so both grow and shrink together.
    core->heads.Add(ArchiveHeadIds{});
  }
  // Taken only after the table has grown, since growing may move the entries.
  MftEntry& entry = core->mft[index];
  entry = MftEntry{};
  entry.stream = stream;
  if (!head) {
    entry.flags = MFT_FLAG_USED | MFT_FLAG_HEAD;
  } else {
    entry.flags = MFT_FLAG_USED;
    // The new entry goes right behind the head: adding 25 to 20 -> 21 gives 20 -> 25 -> 21.
    entry.next = core->mft[head].next;
    core->mft[head].next = index;
  }
  return index;
}

void ArchiveEntryFreeChain(ArchiveCore* core, uint32_t head) {
  MftEntry* h = ArchiveFileEntry(core, head);
  EDASSERTMSG(h->flags == (MFT_FLAG_USED | MFT_FLAG_HEAD), "not the head of a file");
  EDASSERTMSG(core->heads[head].count == 0, "freeing a file that ids still name");
  uint32_t steps = 0;
  for (uint32_t i = head; i;) {
    MftEntry& entry = *ArchiveFileEntry(core, i);
    EDASSERTMSG((entry.flags & MFT_FLAG_USED) && ++steps <= core->mft.Count(),
                "chain does not match the table");
    // Read before the entry is cleared, or the rest of the chain would be lost.
    uint32_t next = entry.next;
    if (entry.size) ArchiveSpaceFree(&core->space, entry.offset, entry.size);
    entry = MftEntry{};
    // Only the last entry shortens the table. With 20 entries, chain 19 -> 18 cuts the count to
    // 18, while 18 -> 19 puts 18 on the free list and cuts the count to 19.
    if (i == core->mft.Count() - 1) {
      core->mft.SetCount(i);
      core->heads.SetCount(i);
    } else {
      core->freeEntries.Add(i);
    }
    i = next;
  }
}

void ArchiveReservedRealloc(ArchiveCore* core, uint32_t index, uint32_t size, uint32_t crc) {
  EDASSERTMSG(index >= ARCHIVE_ENTRY_HEADER && index < ARCHIVE_RESERVED_ENTRIES,
              "reserved entry index outside 1-15");
  MftEntry& entry = core->mft[index];
  // The old extent only joins the list of freed extents, so the allocation below cannot hand out
  // the same place and overwrite the previous copy.
  if (entry.size) ArchiveSpaceFree(&core->space, entry.offset, entry.size);
  entry.offset = size ? ArchiveSpaceAlloc(&core->space, size) : 0;
  entry.size = size;
  entry.trailerLength = 0;
  entry.flags = MFT_FLAG_USED | MFT_FLAG_HEAD;
  entry.stream = 0;
  entry.next = 0;
  entry.crc = crc;
}
