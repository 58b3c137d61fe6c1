/*
 * Checks an archive's in-memory structures against each other, and its contents against a simple
 * model. The structural checks go from the entry table to the id directory to the space map, and
 * stop at the first problem; the answer is its description, or an empty string when all agree. The
 * model maps each id to a file key and each key to its streams, so linked ids share one file. A
 * test makes the same changes to archive and model, then compares them.
 */
#include "support/archive/ArchiveCheck.h"

#include "Archive/ArchiveInternal.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <set>

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Text past 255 characters is cut off.
  char text[256];
  snprintf(text, sizeof(text), format, args...);
  return text;
}

struct Span {
  uint64_t offset, size;
  const char* what;
  bool operator<(const Span& o) const { return offset < o.offset; }
};

// Copies the extents out and sorts them by offset, so that trees kept in different orders can be
// compared item by item.
std::vector<ArchiveExtent> TreeItems(const BTree* tree) {
  std::vector<ArchiveExtent> items;
  BTreeIter iter;
  for (void* item = BTreeIterFirst(&iter, const_cast<BTree*>(tree)); item; item = BTreeIterNext(&iter))
    items.push_back(*static_cast<const ArchiveExtent*>(item));
  std::sort(items.begin(), items.end(),
            [](const ArchiveExtent& a, const ArchiveExtent& b) { return a.offset < b.offset; });
  return items;
}

// Entries, free extents and both lists together must tile the space from 0 to space.end, with no
// gap and no overlap. The free trees are compared first, since only one of them feeds the tiling.
std::string CheckSpace(const ArchiveCore* core) {
  const ArchiveSpace& space = core->space;
  uint64_t block = space.blockSize;
  std::vector<Span> spans;
  for (uint32_t i = 1; i < core->mft.Count(); ++i) {
    const MftEntry& e = core->mft[i];
    // An entry takes whole blocks: with blocks of 512, a size of 700 counts as 1024. Entries of
    // size 0 take no space.
    if (e.size) spans.push_back(Span{e.offset, (e.size + block - 1) / block * block, "entry"});
  }
  std::vector<ArchiveExtent> byOffset = TreeItems(&space.byOffset);
  std::vector<ArchiveExtent> bySize = TreeItems(&space.bySize);
  if (byOffset.size() != bySize.size() || byOffset.size() != space.byOffset.itemCount)
    return "the free trees hold different numbers of extents";
  for (size_t i = 0; i < byOffset.size(); ++i) {
    if (byOffset[i].offset != bySize[i].offset || byOffset[i].size != bySize[i].size)
      return Format("the free trees differ at offset %llu", (unsigned long long)byOffset[i].offset);
    // Two free extents that touch must have been joined into one.
    if (i && byOffset[i - 1].offset + byOffset[i - 1].size == byOffset[i].offset)
      return Format("free extents at %llu and %llu are not merged", (unsigned long long)byOffset[i - 1].offset,
                    (unsigned long long)byOffset[i].offset);
    // Free space at the very end is not kept as an extent; the end of used space must have been
    // moved down instead.
    if (byOffset[i].offset + byOffset[i].size == space.end)
      return "a free extent ends at the end of used space";
    spans.push_back(Span{byOffset[i].offset, byOffset[i].size, "free"});
  }
  for (const ArchiveExtent& e : space.listA) spans.push_back(Span{e.offset, e.size, "list A"});
  for (const ArchiveExtent& e : space.listB) spans.push_back(Span{e.offset, e.size, "list B"});
  std::sort(spans.begin(), spans.end());
  uint64_t at = 0;
  for (const Span& s : spans) {
    // This comes before the position test so that a misaligned or empty extent is reported as
    // such, not as a gap.
    if (s.size == 0 || s.offset % block || s.size % block)
      return Format("%s extent at %llu is not whole blocks", s.what, (unsigned long long)s.offset);
    // If the last extent ended at 1024, the next must start there: 512 is an overlap, 1536 a gap.
    // Of two extents at one offset, the second is reported as an overlap.
    if (s.offset != at)
      return Format("%s extent at %llu: expected one at %llu (%s)", s.what, (unsigned long long)s.offset,
                    (unsigned long long)at, s.offset < at ? "overlap" : "gap");
    at = s.offset + s.size;
  }
  if (at != space.end)
    return Format("extents end at %llu, the end of used space is %llu", (unsigned long long)at,
                  (unsigned long long)space.end);
  return "";
}

// Every entry past the reserved ones must be either all zero and on the free stack once, or used
// and in exactly one chain that starts at a head.
std::string CheckTable(const ArchiveCore* core) {
  uint32_t count = core->mft.Count();
  // The length is settled first because the loops below index the reserved entries.
  if (count < ARCHIVE_RESERVED_ENTRIES) return "table shorter than 16 entries";
  if (core->heads.Count() != count) return "head lists do not match the table";
  for (uint32_t i = ARCHIVE_ENTRY_HEADER; i <= ARCHIVE_ENTRY_MFT; ++i) {
    if (core->mft[i].flags != (MFT_FLAG_USED | MFT_FLAG_HEAD)) return Format("reserved entry %u", i);
  }
  std::set<uint32_t> unused;
  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < count; ++i) {
    const MftEntry& e = core->mft[i];
    if (e.flags & MFT_FLAG_USED) continue;
    static const MftEntry zero{};
    if (memcmp(&e, &zero, sizeof(e))) return Format("unused entry %u is not zero", i);
    unused.insert(i);
  }
  std::set<uint32_t> stacked(core->freeEntries.begin(), core->freeEntries.end());
  // The set drops repeats, so a smaller count than the stack's means a repeated index.
  if (stacked.size() != core->freeEntries.Count()) return "an entry is on the free-index stack twice";
  if (stacked != unused) return "the free-index stack does not hold exactly the unused entries";

  // Marks the entries met on any chain so far, across all heads.
  std::vector<uint8_t> seen(count);
  for (uint32_t h = ARCHIVE_RESERVED_ENTRIES; h < count; ++h) {
    if (core->mft[h].flags != (MFT_FLAG_USED | MFT_FLAG_HEAD)) continue;
    std::set<uint8_t> streams;
    // A chain ends at next 0. The range test comes before the index is used, and the seen mark
    // ends a loop: in 20, 21, 20 the second visit to 20 is reported.
    for (uint32_t i = h; i; i = core->mft[i].next) {
      if (i < ARCHIVE_RESERVED_ENTRIES || i >= count) return Format("chain of %u leaves the table", h);
      if (seen[i]++) return Format("entry %u is in two chains or a cycle", i);
      // Only the first entry of a chain carries the head flag; the rest must be plainly used.
      if (i != h && core->mft[i].flags != MFT_FLAG_USED) return Format("entry %u in chain %u", i, h);
      if (!streams.insert(core->mft[i].stream).second) return Format("chain %u holds a stream twice", h);
      if (core->mft[i].trailerLength > core->mft[i].size) return Format("entry %u trailer", i);
    }
  }
  // A used entry that no head led to would be lost space.
  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < count; ++i) {
    if ((core->mft[i].flags & MFT_FLAG_USED) && !seen[i]) return Format("entry %u is in no chain", i);
  }
  return "";
}

// Checks the slots one by one, then the hash index over them, then each entry's list of ids,
// counting on both sides so that nothing is missing or extra.
std::string CheckDirectory(const ArchiveCore* core) {
  const ArchiveDir& dir = core->dir;
  uint32_t count = core->mft.Count();
  if (dir.links.Count() != dir.slots.Count()) return "slot links do not match the slots";
  std::set<uint32_t> freeSlots, ids;
  // How many slots name each entry, to be matched with the count the entry's head keeps.
  std::vector<uint32_t> namesOf(count);
  uint32_t used = 0;
  for (uint32_t s = 0; s < dir.slots.Count(); ++s) {
    const ArchiveDirSlot& slot = dir.slots[s];
    // A file id of 0 marks a free slot, which must name no entry.
    if (!slot.fileId) {
      if (slot.entry) return Format("free slot %u names an entry", s);
      freeSlots.insert(s);
      continue;
    }
    used++;
    if (!ids.insert(slot.fileId).second) return Format("id %u in two slots", slot.fileId);
    if (slot.entry < ARCHIVE_RESERVED_ENTRIES || slot.entry >= count ||
        core->mft[slot.entry].flags != (MFT_FLAG_USED | MFT_FLAG_HEAD))
      return Format("slot %u names entry %u, not a head", s, slot.entry);
    // Looks the id up the ordinary way; it has to lead back to this very slot.
    if (ArchiveDirFind(&dir, slot.fileId) != int64_t(s)) return Format("the index does not find id %u", slot.fileId);
    namesOf[slot.entry]++;
  }
  if (used != dir.usedSlots) return "the count of used slots is wrong";
  std::set<uint32_t> stacked(dir.freeSlots.begin(), dir.freeSlots.end());
  if (stacked.size() != dir.freeSlots.Count() || stacked != freeSlots)
    return "the free-slot stack does not hold exactly the free slots";

  uint32_t indexed = 0;
  for (uint32_t b = 0; b < dir.buckets.Count(); ++b) {
    // Links hold the slot number plus one, so that 0 can end a list: a value of 5 is slot 4.
    for (uint32_t s = dir.buckets[b]; s; s = dir.links[s - 1].bucketNext) {
      if (s > dir.slots.Count() || !dir.slots[s - 1].fileId) return "the index holds a free slot";
      // The bucket is the low bits of the id, which takes a power of two of buckets: among 8, id
      // 21 belongs in bucket 5.
      if ((dir.slots[s - 1].fileId & (dir.buckets.Count() - 1)) != b) return "a slot in the wrong bucket";
      // Counting past the used slots also stops the walk when a bucket's list runs in a circle.
      if (++indexed > used) return "the index holds a slot twice";
    }
  }
  if (indexed != used) return "the index misses slots";

  // Starts at entry 0 because entries that are not heads must have an id count of 0 as well.
  for (uint32_t e = 0; e < count; ++e) {
    const ArchiveHeadIds& head = core->heads[e];
    bool isHead = e >= ARCHIVE_RESERVED_ENTRIES && core->mft[e].flags == (MFT_FLAG_USED | MFT_FLAG_HEAD);
    if (head.count != namesOf[e]) return Format("entry %u: id count %u, slots naming it %u", e, head.count, namesOf[e]);
    // A head may be without an id only while something still holds its chain.
    if (isHead && !head.count && !ArchiveChainHeld(core, e)) return Format("head %u has no id", e);
    uint32_t walked = 0, prev = 0;
    for (uint32_t s = head.firstSlot; s; s = dir.links[s - 1].headNext) {
      // Each link must name this entry and point back to the one before; the count bounds the walk
      // if the list loops.
      if (dir.slots[s - 1].entry != e || dir.links[s - 1].headPrev != prev || ++walked > head.count)
        return Format("id list of entry %u is broken", e);
      prev = s;
    }
    if (walked != head.count) return Format("id list of entry %u is short", e);
  }
  return "";
}

}  // namespace

std::string ArchiveCheckInvariants(const ArchiveCore* core) {
  // The table goes first: the later checks index entries and heads by numbers it has verified.
  std::string problem = CheckTable(core);
  if (problem.empty()) problem = CheckDirectory(core);
  if (problem.empty()) problem = CheckSpace(core);
  return problem;
}

uint32_t ArchiveCheckGeneration(const ArchiveCore* core) { return ArchiveMftGeneration(core); }

void ArchiveModel::Write(uint32_t id, uint8_t stream, std::vector<uint8_t> bytes, uint16_t trailerLength) {
  // A new id starts a file of its own. A known id keeps its key, so the write shows through every
  // id linked to it, and only the given stream is replaced.
  auto it = ids.find(id);
  if (it == ids.end()) it = ids.emplace(id, nextKey++).first;
  files[it->second][stream] = ArchiveModelStream{std::move(bytes), trailerLength};
}

bool ArchiveModel::Delete(uint32_t id) {
  auto it = ids.find(id);
  if (it == ids.end()) return false;
  uint32_t key = it->second;
  ids.erase(it);
  // The streams go only with the last id that shares the key.
  for (const auto& [other, otherKey] : ids) {
    if (otherKey == key) return true;
  }
  files.erase(key);
  return true;
}

bool ArchiveModel::Link(uint32_t newId, uint32_t existingId) {
  auto it = ids.find(existingId);
  if (it == ids.end()) return false;
  // Linking an id to itself must stop here, or the Delete below would remove the very file it
  // links to.
  if (newId == existingId) return true;
  // The key is read before Delete, which may erase from the same map. If newId already shared this
  // file, existingId still holds it, so its streams survive.
  uint32_t key = it->second;
  Delete(newId);
  ids[newId] = key;
  return true;
}

// Follows chains without a guard against loops, so the archive should have passed
// ArchiveCheckInvariants first. With a null runQueued the stream bytes are not compared, only
// their sizes and trailers.
std::string ArchiveCompare(ArchiveCore* core, const ArchiveModel& model, void (*runQueued)(void* disk),
                           void* disk) {
  // Equal counts, with every model id found below, leave no room for an extra id in the archive.
  if (core->dir.usedSlots != model.ids.size())
    return Format("the archive has %u ids, the model %zu", core->dir.usedSlots, model.ids.size());
  for (const auto& [id, key] : model.ids) {
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    for (const auto& [other, otherKey] : model.ids) {
      // Finds the lowest and highest id sharing the file: for ids 5, 7 and 9 on one key the range
      // is 5 to 9.
      if (otherKey == key) lo = std::min(lo, other), hi = std::max(hi, other);
    }
    uint32_t minId, maxId;
    if (!ArchiveIdRange(core, id, &minId, &maxId) || minId != lo || maxId != hi)
      return Format("id %u: range %u-%u, expected %u-%u", id, minId, maxId, lo, hi);
    const auto& streams = model.files.at(key);
    // The lookup result is used as an index unchecked because ArchiveIdRange has just found the
    // id.
    uint32_t head = core->dir.slots[uint32_t(ArchiveDirFind(&core->dir, id))].entry;
    uint32_t chain = 0;
    for (uint32_t i = head; i; i = core->mft[i].next) chain++;
    // The same number of streams, each expected one then found by its number, means the two sets
    // are equal.
    if (chain != streams.size()) return Format("id %u has %u streams, expected %zu", id, chain, streams.size());
    if (id != lo) continue;  // read each file once
    for (const auto& [stream, expected] : streams) {
      uint32_t entry, size, trailer;
      if (!ArchiveStreamInfo(core, id, stream, &entry, &size, &trailer))
        return Format("id %u stream %u is missing", id, stream);
      if (size != expected.bytes.size() || trailer != expected.trailerLength)
        return Format("id %u stream %u: size %u trailer %u, expected %zu and %u", id, stream, size, trailer,
                      expected.bytes.size(), expected.trailerLength);
      if (!runQueued || !size) continue;
      std::vector<uint8_t> bytes(size);
      ArchiveReadStream(core, entry, bytes.data());
      // The read is only queued until this runs, so the buffer must stay alive and is compared
      // afterwards.
      runQueued(disk);
      if (bytes != expected.bytes) return Format("id %u stream %u: bytes differ", id, stream);
    }
  }
  return "";
}
