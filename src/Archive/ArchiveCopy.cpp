// Copying files from one archive into another (the disc install): whole
// files only, each written under a temporary id and then given its ids, so
// that an interrupted copy never leaves a partial file under a real id.
#include "Archive/ArchiveFileApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t TEMP_BIT = 0x80000000u;

// Removes every id of the file that `id` names.
void DeleteFileIds(ExeArchiveFile* archive, uint32_t id) {
  uint32_t lo = 0, hi = 0;
  for (;;) {
    ExeArchiveGetIdRange(archive, id, &lo, &hi);
    if (!lo) return;
    uint32_t victim = hi != id ? hi : lo;
    if (!ExeArchiveDeleteFile(archive, victim)) return;
  }
}

struct Row {
  ArchiveFileInfo info;
  bool last;  // the file's row of highest offset: completes the file
  uint32_t temp;  // the file's temporary id
};

bool Holds(const std::vector<uint32_t>& sorted, uint32_t id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

// The temporary id of each file to copy: its largest id with bit 31 set,
// where a later copy finds what an interrupted one left. Where that is an id
// the copy gives a file (the ids of a retired version all have the bit), the
// highest id that no file of the destination has and the copy neither gives
// nor uses for another file: a temporary id must name the new copy alone.
void ChooseTemps(std::vector<Row>* rows, ExeArchiveFile* destination) {
  std::vector<uint32_t> given, taken;
  for (const Row& row : *rows) {
    given.push_back(row.info.minId);
    given.push_back(row.info.maxId);
  }
  std::sort(given.begin(), given.end());
  for (Row& row : *rows) {
    uint32_t natural = row.info.maxId | TEMP_BIT;
    row.temp = natural != row.info.maxId && !Holds(given, natural) ? natural : 0;
    if (row.temp) taken.push_back(row.temp);
  }
  std::sort(taken.begin(), taken.end());
  uint32_t next = 0xFFFFFFFFu;
  for (size_t i = 0; i < rows->size();) {
    size_t end = i;
    while (end < rows->size() && (*rows)[end].info.minId == (*rows)[i].info.minId) ++end;
    if (!(*rows)[i].temp) {
      uint32_t lo = 0, hi = 0;
      for (;; --next) {
        if (Holds(given, next) || Holds(taken, next)) continue;
        ExeArchiveGetIdRange(destination, next, &lo, &hi);
        if (!lo) break;
      }
      for (size_t k = i; k < end; ++k) (*rows)[k].temp = next;
      --next;
    }
    i = end;
  }
}

}  // namespace

uint32_t ExeArchiveCopyFiles(ExeArchiveFile* source, ExeArchiveFile* destination,
                             ExeCopyProgressFn progress, uintptr_t user, bool* cancelled) {
  EDASSERT(source && destination && progress && cancelled);
  *cancelled = false;
  Array<ArchiveFileInfo> listed;
  ExeArchiveListFiles(source, &listed);

  // A file is copied unless the destination holds every one of its streams
  // under its smallest id; a partly held file is copied whole and replaces it.
  std::vector<ArchiveFileInfo> all(listed.Count());
  for (uint32_t i = 0; i < listed.Count(); ++i) all[i] = listed[i];
  std::sort(all.begin(), all.end(), [](const ArchiveFileInfo& a, const ArchiveFileInfo& b) {
    return a.minId != b.minId ? a.minId < b.minId : a.stream < b.stream;
  });
  std::vector<Row> rows;
  uint64_t total = 0;
  for (size_t i = 0; i < all.size();) {
    size_t end = i;
    bool held = true;
    while (end < all.size() && all[end].minId == all[i].minId) {
      held = held && ExeArchiveHasStream(destination, all[end].minId, all[end].stream);
      ++end;
    }
    if (!held) {
      size_t lastRow = i;
      for (size_t k = i; k < end; ++k) {
        if (all[k].offset > all[lastRow].offset) lastRow = k;
      }
      for (size_t k = i; k < end; ++k) {
        rows.push_back({all[k], k == lastRow, 0});
        total += all[k].size;
      }
    }
    i = end;
  }

  ChooseTemps(&rows, destination);
  // Leftovers of an interrupted copy of a file about to be copied, so that
  // none of their streams joins the new copy. Only those: other ids with the
  // bit set are retired versions of files, which the copy must keep.
  for (const Row& row : rows) {
    if (row.last) DeleteFileIds(destination, row.temp);
  }

  ExeArchiveSetAutoCommit(destination, false);
  ExeFileSetPendingLimit(EXE_COPY_PENDING_LIMIT);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.info.offset != b.info.offset) return a.info.offset < b.info.offset;
    if (a.info.minId != b.info.minId) return a.info.minId < b.info.minId;
    return a.info.stream < b.info.stream;
  });

  uint32_t result = 0;
  uint64_t done = 0;
  std::vector<uint32_t> skipped;  // files whose source could not be read
  for (const Row& row : rows) {
    const ArchiveFileInfo& r = row.info;
    const uint32_t temp = row.temp;
    bool skip = std::find(skipped.begin(), skipped.end(), r.minId) != skipped.end();
    if (!skip) {
      uint32_t opened = 0;
      uint32_t size = 0, trailer = 0;
      const void* data = nullptr;
      if (ExeArchiveOpenFile(source, r.minId, r.stream, EXE_STREAM_READ, &opened)) {
        data = ExeArchiveReadRaw(source, r.minId, r.stream, &size, &trailer);
      }
      bool readable = data && (size || ExeArchiveGetSize(source, r.minId, r.stream) == 0);
      if (!readable) {
        LogMsg(2, "Copy: file 0x%x stream 0x%x unreadable, file skipped", r.minId, r.stream);
        skipped.push_back(r.minId);
        DeleteFileIds(destination, temp);
        skip = true;
      } else if (!ExeArchiveWriteRaw(destination, temp, r.stream, data, size, trailer)) {
        result = ExeArchiveGetError(destination);
        if (!result) result = EXE_ERROR_ACCESS;
      }
      if (data) ExeFileFreeData(data);
      ExeArchiveCloseFile(source, r.minId, r.stream, &opened);
      if (result) break;
    }
    if (row.last && !skip) {
      DeleteFileIds(destination, r.minId);
      DeleteFileIds(destination, r.maxId);
      ExeArchiveLinkFile(destination, r.maxId, temp);
      if (r.minId != r.maxId) ExeArchiveLinkFile(destination, r.minId, temp);
      ExeArchiveDeleteFile(destination, temp);
      if (ExeArchiveGetError(destination)) {
        result = ExeArchiveGetError(destination);
        break;
      }
    }
    done += r.size;
    if (!progress(user, done, total)) {
      *cancelled = true;
      break;
    }
  }
  ExeFileSetPendingLimit(0);
  ExeArchiveSetAutoCommit(destination, true);
  return result;
}
