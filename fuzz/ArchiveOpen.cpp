// Opening an archive file of arbitrary bytes. The read-only open must never
// stop the program; an archive it accepts must answer every query, and
// opened writable it must take a change, commit it and reopen with it.
#include "Archive/ArchiveApi.h"
#include "Base/rtl/LogApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Runs one input through up to three opens of the same in-memory file: read-only, then writable
// with a change, then read-only again to find that change. The archive core reaches the file only
// through a table of callbacks. Queued writes, flushes and markers take effect when the queue is
// drained, which also reports each one back to the core. A failed check aborts, so the fuzzer
// records the input as a crash.
static void Check(bool ok) {
  if (!ok) abort();
}

namespace {

// The file in memory; queued operations wait in order until Drain.
struct Disk {
  std::vector<uint8_t> file;
  struct Op {
    uint32_t notice;
    uint64_t offset;
    std::vector<uint8_t> data;
  };
  std::vector<Op> queue;
  ArchiveCore* core = nullptr;

  // A write past the end grows the file and zeroes the gap: 5 bytes at offset 10 of a 4-byte file
  // make it 15 long, with 4 to 9 zero.
  void Put(uint64_t offset, const void* data, uint32_t size) {
    if (file.size() < offset + size) file.resize(offset + size);
    if (size) memcpy(file.data() + offset, data, size);
  }
  void Drain() {
    // The core may queue more work while it handles a notice, so the size is read again each round
    // and the operation is copied out before the vector can move.
    for (size_t i = 0; i < queue.size(); ++i) {
      Op op = queue[i];
      if (op.notice == ARCHIVE_NOTICE_WRITE) Put(op.offset, op.data.data(), uint32_t(op.data.size()));
      ArchiveOnFileEvent(core, op.notice, 0);
    }
    queue.clear();
  }
};

ArchiveProcs MakeProcs(Disk* disk, bool writable) {
  ArchiveProcs procs{};
  procs.user = disk;
  procs.readNow = [](void* user, uint64_t offset, void* buffer, uint32_t size) -> uint32_t {
    auto* d = static_cast<Disk*>(user);
    // Subtracting keeps offset + size from wrapping. With 100 bytes, 20 at offset 90 fail because
    // only 10 remain.
    if (offset > d->file.size() || size > d->file.size() - offset) return 38;  // a short read
    if (size) memcpy(buffer, d->file.data() + offset, size);
    return 0;
  };
  procs.readStream = [](void*, uint32_t, uint64_t, uint32_t, void*) {};
  if (!writable) return procs;
  procs.writeNow = [](void* user, uint64_t offset, const void* data, uint32_t size) -> uint32_t {
    static_cast<Disk*>(user)->Put(offset, data, size);
    return 0;
  };
  procs.write = [](void* user, uint64_t offset, const void* data, uint32_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<Disk*>(user)->queue.push_back({ARCHIVE_NOTICE_WRITE, offset, {bytes, bytes + size}});
  };
  procs.flush = [](void* user) { static_cast<Disk*>(user)->queue.push_back({ARCHIVE_NOTICE_FLUSH, 0, {}}); };
  procs.marker = [](void* user) { static_cast<Disk*>(user)->queue.push_back({ARCHIVE_NOTICE_MARKER, 0, {}}); };
  return procs;
}

// Asks the core everything a reader may ask; returns the first listed id.
uint32_t Query(const ArchiveCore* core) {
  Array<ArchiveFileInfo> rows;
  ArchiveListFiles(core, &rows);
  uint32_t first = 0;
  for (const ArchiveFileInfo& row : rows) {
    Check(row.minId && row.minId <= row.maxId);
    uint32_t lo, hi;
    // Both ends of a row's id range must lead to the same entry, so the lookups below mix minId
    // and maxId.
    Check(ArchiveIdRange(core, row.minId, &lo, &hi) && lo == row.minId && hi == row.maxId);
    uint32_t entry, size, trailer;
    Check(ArchiveStreamInfo(core, row.maxId, row.stream, &entry, &size, &trailer));
    Check(size == row.size && trailer <= size && entry >= 16);
    Check(ArchiveLookupStream(core, row.minId, row.stream) == entry);
    if (!first) first = row.minId;
  }
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static bool quiet = [] {
    LogAddSink([](int, const wchar*) {});
    return true;
  }();
  (void)quiet;

  Disk disk;
  disk.file.assign(data, data + size);
  ArchiveProcs procs = MakeProcs(&disk, false);
  uint32_t error = 0;
  ArchiveCore* core = ArchiveOpen(false, &procs, size, nullptr, &error);
  // Refused bytes give a null core with error still 0, so null is a normal end here.
  Check(error == 0);
  if (!core) return 0;
  uint32_t id = Query(core);
  ArchiveClose(core);

  // Writable: one change, committed; the result opens again and holds it.
  procs = MakeProcs(&disk, true);
  core = ArchiveOpen(true, &procs, disk.file.size(), nullptr, &error);
  Check(core != nullptr && error == 0);
  // Must be set before the first Drain, which hands notices to this core.
  disk.core = core;
  disk.Drain();
  static const uint8_t bytes[] = {1, 2, 3, 4, 5};
  Check(ArchiveWriteStream(core, 0xABCDEF, 7, bytes, sizeof(bytes), 1) != 0);
  // Deleting the id just written would remove the stream checked after the reopen; 0 skips the
  // deletion.
  if (id == 0xABCDEF) id = 0;
  if (id) Check(ArchiveDeleteId(core, id) == 1);
  disk.Drain();
  uint64_t end = ArchiveClose(core);
  disk.file.resize(end);

  procs = MakeProcs(&disk, false);
  core = ArchiveOpen(false, &procs, disk.file.size(), nullptr, &error);
  Check(core != nullptr);
  uint32_t entry, length, trailer;
  Check(ArchiveStreamInfo(core, 0xABCDEF, 7, &entry, &length, &trailer) && length == 5 && trailer == 1);
  // Here entry and length only receive the range's two ends.
  if (id) Check(ArchiveLookupStream(core, id, 0) == 0 && !ArchiveIdRange(core, id, &entry, &length));
  Query(core);
  ArchiveClose(core);
  return 0;
}
