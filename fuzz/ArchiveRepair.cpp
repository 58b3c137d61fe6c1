// Repairing damaged archives. The input is one control byte and an archive
// file (the seeds are valid archives; the fuzzer flips, cuts and copies their
// bytes). The control byte can ask for a repair, add a second valid copy of
// the recorded table (same generation) at the end, and point the header past
// the end so that only a scan finds the tables. A writable open must then
// never stop the program, keep every invariant, commit, keep only streams
// whose bytes match their CRC when it repaired, and reopen as the same state.
#include "Archive/ArchiveInternal.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"

// The fake disk and the invariant checker of the tests, compiled in.
#include "support/archive/ArchiveCheck.cpp"
#include "support/archive/FakeDisk.cpp"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

namespace {

constexpr uint8_t kAskRepair = 1;
constexpr uint8_t kTwinTable = 2;
constexpr uint8_t kHeaderPastEnd = 4;

void ApplyControl(uint8_t control, std::vector<uint8_t>* file) {
  if (file->size() < sizeof(ArchiveHeader)) return;
  ArchiveHeader h;
  memcpy(&h, file->data(), sizeof(h));
  if ((control & kTwinTable) && ArchiveHeaderValid(&h) && h.tableSize >= 16 * sizeof(MftEntry) &&
      h.tableSize % sizeof(MftEntry) == 0 && h.tableOffset <= file->size() &&
      h.tableSize <= file->size() - h.tableOffset) {
    uint64_t at = (file->size() + h.blockSize - 1) / h.blockSize * h.blockSize;
    std::vector<MftEntry> table(h.tableSize / sizeof(MftEntry));
    memcpy(table.data(), file->data() + h.tableOffset, h.tableSize);
    table[ARCHIVE_ENTRY_MFT].offset = at;
    table[ARCHIVE_ENTRY_MFT].crc = ArchiveMftCrc(table.data(), uint32_t(table.size()));
    file->resize(at + h.tableSize);
    memcpy(file->data() + at, table.data(), h.tableSize);
  }
  if (control & kAskRepair) h.flags |= ARCHIVE_FLAG_REPAIR;
  if (control & kHeaderPastEnd) h.tableOffset = file->size() + 4096;
  memcpy(file->data(), &h, sizeof(h));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static bool quiet = [] {
    LogAddSink([](int, const wchar*) {});
    return true;
  }();
  (void)quiet;

  std::vector<uint8_t> file(data + 1, data + size);
  ApplyControl(data[0], &file);
  FakeDisk disk(file);
  ArchiveCore* core = nullptr;
  disk.notify = [&](uint32_t notice, uint32_t result) {
    if (core) ArchiveOnFileEvent(core, notice, result);
  };
  ArchiveProcs procs = disk.Procs();
  uint32_t error = 0;
  core = ArchiveOpen(true, &procs, file.size(), nullptr, &error);
  Check(core && error == 0);
  const bool committed = core->commitState != ARCHIVE_COMMIT_IDLE;
  disk.RunAll();
  Check(ArchiveCheckInvariants(core).empty());
  Check(core->commitState == ARCHIVE_COMMIT_IDLE && ArchiveGetError(core) == 0);

  // A repaired (or new) archive holds only streams that match their CRC.
  if (committed) {
    for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < core->mft.Count(); ++i) {
      const MftEntry& e = core->mft[i];
      if (!(e.flags & MFT_FLAG_USED) || !e.size) continue;
      std::vector<uint8_t> bytes(e.size);
      ArchiveReadStream(core, i, bytes.data());
      disk.RunAll();
      Check(Crc32(0, bytes.data(), bytes.size()) == e.crc);
    }
  }
  uint32_t generation = ArchiveMftGeneration(core);
  uint32_t ids = core->dir.usedSlots;
  uint64_t end = ArchiveClose(core);
  core = nullptr;
  disk.SetEnd(end);

  // The committed state reopens as it is, without a repair.
  FakeDisk again(disk.file);
  again.readOnly = true;
  ArchiveProcs readProcs = again.Procs();
  core = ArchiveOpen(false, &readProcs, again.file.size(), nullptr, &error);
  Check(core && error == 0);
  Check(ArchiveMftGeneration(core) == generation && core->dir.usedSlots == ids);
  Check(ArchiveCheckInvariants(core).empty());
  ArchiveClose(core);
  return 0;
}
