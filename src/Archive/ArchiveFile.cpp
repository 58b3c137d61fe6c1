// The file-system layer of the data archive (see ArchiveFileApi.h).
#include "Archive/ArchiveFileApi.h"

#include "Archive/ArchiveInternal.h"
#include "Base/compress/CmpApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Base/rtl/StrApi.h"
#include "Main/EdApi.h"
#include "Platform/Exe/ExeIoApi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// ---- The file-system lock -------------------------------------------------------

OsCritSec s_fsLock = OS_CRITSEC_STATIC_INIT;

// Bytes of reads and writes started and not completed. Atomic: the
// completions of stream reads take no lock.
std::atomic<uint64_t> s_inFlight;
uint64_t s_pendingLimit;  // 0: none

// A stream read goes to the disk in parts of this size, which the workers
// (and a reader that would otherwise wait) read side by side. Whoever reads a
// part takes its CRC at once, while the bytes are in its cache; the reader
// joins the parts' CRCs at the end.
constexpr uint32_t READ_PART = 128 * 1024;

// A stream up to this size whose bytes the system holds in memory is read by
// the thread that opens it, at once: a worker's hand-off and wake-up cost
// more than the copy. A larger one, or one that the device must be asked
// for, goes to the workers in parts, so that an open never waits for a disk.
// Bounds how long an open holds the lock for it (a copy of 1 MiB and its CRC).
constexpr uint32_t READ_AT_ONCE_MAX = 1024 * 1024;

struct ReadPart {
  uint32_t requestId;
  uint32_t crc;  // of the part's bytes, once done
  std::atomic<bool> done;  // set by the completion after crc
};

}  // namespace

// A reference-counted block of file contents, followed by two zero bytes so
// that 16-bit text in it is always terminated. Guarded by the file-system
// lock, except what the completion of a stream read touches: it takes no lock
// (a reader holding it would otherwise make every worker sleep on it and
// wake again), so the counts are atomic, and a part's results are published
// by its count going down.
struct ExeFileData {
  std::atomic<uint32_t> refs;
  std::atomic<uint32_t> pendingReads;  // parts of the read not completed: 0 once read
  std::atomic<bool> readFailed;  // the disk read failed: length 0, no repair asked
  bool corrupt;       // stored bytes failed their check: reported with length 0
  bool checkCrc;      // the read's bytes are still to be checked against expectedCrc
  uint32_t expectedCrc;
  uint32_t crc;       // of a read in one part, once done
  uint32_t trailerLength;
  uint32_t requestId; // of a read in one part
  ReadPart* parts;    // of a read in more than one part, else null
  uint32_t length;
  alignas(8) uint8_t bytes[];
};

struct ExeArchiveStream {
  uint32_t refs;
  // What its openers' flags hold, so that a close releases this object even
  // when its id has since been deleted and written anew as another stream.
  uint32_t token;
  uint32_t entry;
  ExeArchiveFile* archive;
  uint32_t fileId;
  uint32_t stream;
  ExeFileData* data;
  // In the archive's table of open streams, hashed by entry, while listed:
  // an intrusive table, so that opening a stream allocates no node for it.
  HashLink link;
  bool listed;
};

struct ExeArchiveFile {
  std::u16string path;
  HExeFile file = nullptr;
  uint32_t openCode = 0;  // 0 read-write; else the code of the failed read-write open
  uint64_t time = 0;
  uint64_t size = 0;
  // Users, open streams and operations in flight. Taken under the lock; the
  // completion of a stream read drops its reference without the lock unless
  // it is the last.
  std::atomic<uint32_t> refs = 0;
  ArchiveCore* core = nullptr;
  bool changed = false;
  bool writable = false;
  // The open streams by head-chain entry (small numbers, which spread over
  // the buckets as they are): at most one listed per entry.
  Hash<ExeArchiveStream> streams{HASH_LINK_OFFSET(ExeArchiveStream, link)};
  ExeFileData* writing = nullptr;  // buffer of the stream being written
  uint32_t writesQueued = 0;       // writes not completed
  uint32_t lastToken = 0;          // of the last stream object made
};

namespace {

std::vector<ExeArchiveFile*> s_open;  // the open-files table

ExeArchiveFile* FindOpen(const wchar* path) {
  for (ExeArchiveFile* a : s_open) {
    if (StrCmpIW(a->path.c_str(), path) == 0) return a;
  }
  return nullptr;
}

// ---- Data buffers ---------------------------------------------------------------

ExeFileData* DataNew(uint32_t length) {
  auto* d = new (MEMALLOC(sizeof(ExeFileData) + size_t(length) + 2, 0)) ExeFileData();
  d->refs.store(1, std::memory_order_relaxed);
  d->length = length;
  d->bytes[length] = 0;
  d->bytes[length + 1] = 0;
  return d;
}

// Any thread, with or without the lock.
void DataRelease(ExeFileData* d) {
  uint32_t before = d->refs.fetch_sub(1, std::memory_order_acq_rel);
  EDASSERTMSG(before > 0, "data buffer released too often");
  if (before == 1) {
    MemFree(d->parts);
    d->~ExeFileData();
    MemFree(d);
  }
}

bool DataReading(const ExeFileData* d) {
  return d->pendingReads.load(std::memory_order_acquire) != 0;
}

ExeFileData* DataOf(const void* bytes) {
  return reinterpret_cast<ExeFileData*>(static_cast<uint8_t*>(const_cast<void*>(bytes)) -
                                        offsetof(ExeFileData, bytes));
}

// What a reader of unusable contents gets: no bytes, terminated.
ExeFileData* s_empty;

const void* EmptyInstead(ExeFileData* d) {
  DataRelease(d);
  if (!s_empty) {
    s_empty = DataNew(0);
    s_empty->refs.store(1u << 30, std::memory_order_relaxed);  // never freed
  }
  s_empty->refs.fetch_add(1, std::memory_order_relaxed);
  return s_empty->bytes;
}

uint32_t PartCount(const ExeFileData* d) {
  return d->parts ? uint32_t((uint64_t(d->length) + READ_PART - 1) / READ_PART) : 1;
}

// The CRC of the whole buffer from its parts'.
uint32_t JoinedCrc(const ExeFileData* d) {
  if (!d->parts) return d->crc;
  uint32_t crc = 0;
  for (uint32_t i = 0, n = PartCount(d); i < n; ++i) {
    crc = Crc32Combine(crc, d->parts[i].crc, std::min<uint64_t>(READ_PART, d->length - uint64_t(i) * READ_PART));
  }
  return crc;
}

bool PartDone(const ExeFileData* d, uint32_t part) {
  return d->parts ? d->parts[part].done.load(std::memory_order_acquire) : !DataReading(d);
}

uint32_t FirstPendingRequest(const ExeFileData* d) {
  if (!d->parts) return d->requestId;
  for (uint32_t i = 0; i * uint64_t(READ_PART) < d->length; ++i) {
    if (!d->parts[i].done) return d->parts[i].requestId;
  }
  return 0;
}

// Runs on the calling thread a part of the buffer's read that no worker has
// started, first to last; false when every part left is running. A reader
// that would wait does the reading instead: a worker's wake-up can cost more
// than a small read. Called with the lock held; releases it meanwhile.
bool RunPendingPart(ExeFileData* d) {
  uint32_t parts = PartCount(d);
  for (uint32_t i = 0; i < parts && DataReading(d); ++i) {
    if (PartDone(d, i)) continue;
    uint32_t request = d->parts ? d->parts[i].requestId : d->requestId;
    // The completion may run here.
    OsUnlock(&s_fsLock);
    uint32_t finished = ExeFileWait(request, 0);
    OsLock(&s_fsLock);
    if (finished) return true;
  }
  return false;
}

// Waits until the buffer's read is complete, reading parts that no worker
// has started, then checks the CRC. Called with the lock held once. Parts
// that run on the workers are waited for through the platform, which spins
// for a short request before it naps (a platform that does its work when
// waited on, as a test's disk does, needs that call too).
void DataWaitRead(ExeFileData* d) {
  while (DataReading(d)) {
    if (RunPendingPart(d)) continue;
    uint32_t request = FirstPendingRequest(d);
    OsUnlock(&s_fsLock);
    ExeFileWait(request, ~0u);
    OsLock(&s_fsLock);
  }
  if (d->checkCrc) {
    d->checkCrc = false;
    if (!d->readFailed.load(std::memory_order_relaxed) && JoinedCrc(d) != d->expectedCrc) {
      d->corrupt = true;
    }
  }
}

void WaitPendingLocked(uint64_t limit) {
  bool first = true;
  while (s_inFlight.load(std::memory_order_relaxed) >= limit) {
    OsUnlock(&s_fsLock);
    ExeSleep(first ? 0 : 1);
    first = false;
    OsLock(&s_fsLock);
  }
}

void WaitLimitLocked() {
  if (s_pendingLimit) WaitPendingLocked(s_pendingLimit);
}

// ---- Archives -------------------------------------------------------------------

void ArchiveRef(ExeArchiveFile* a) { a->refs.fetch_add(1, std::memory_order_relaxed); }

void ArchiveDestroy(ExeArchiveFile* a) {
  if (a->streams.Count()) {
    std::string text;  // lines end as the report's do; the last one's end is added with it
    for (ExeArchiveStream* s : a->streams) {
      char line[64];
      snprintf(line, sizeof line, "%sFile 0x%x:0x%x", text.empty() ? "" : "\r\n", s->fileId,
               s->stream);
      text += line;
    }
    EdAddCrashText("Open files", text.c_str());
    EDASSERTMSG(false, "archive closed with streams open");
  }
  for (size_t i = 0; i < s_open.size(); ++i) {
    if (s_open[i] == a) {
      s_open.erase(s_open.begin() + ptrdiff_t(i));
      break;
    }
  }
  uint64_t end = a->core ? ArchiveClose(a->core) : 0;
  ExeFileClose(a->file, a->changed ? end : EXE_FILE_KEEP_END);
  delete a;
}

// With the lock held. References are taken only under it, by holders of one
// or through the open-files table, so the last one's release, which empties
// the table's row under the lock, races with no new reference.
void ArchiveUnref(ExeArchiveFile* a) {
  uint32_t before = a->refs.fetch_sub(1, std::memory_order_acq_rel);
  EDASSERTMSG(before > 0, "archive released too often");
  if (before == 1) ArchiveDestroy(a);
}

// Without the lock: takes it only for what may be the last reference.
void ArchiveUnrefUnlocked(ExeArchiveFile* a) {
  uint32_t refs = a->refs.load(std::memory_order_relaxed);
  while (refs > 1) {
    if (a->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) return;
  }
  OsLockScope hold(&s_fsLock);
  ArchiveUnref(a);
}

// A part of a stream's read completed (a worker, or a reader that ran it).
// Takes no lock: the part's CRC, taken here while its bytes are in this
// thread's cache, and the failure are published by the count of parts going
// down, which the reader waits on. Reads tell the core nothing.
void OnReadComplete(ExeArchiveFile* a, ExeFileRequest* request) {
  auto* d = static_cast<ExeFileData*>(request->requestData);
  uint32_t crc = 0;
  if (request->result) {
    LogMsg(2, "Archive read failed (%u)", request->result);
    d->readFailed.store(true, std::memory_order_relaxed);
  } else if (d->checkCrc) {  // cleared only once every part completed
    crc = Crc32(0, request->buffer, request->size);
  }
  if (d->parts) {
    ReadPart& part = d->parts[(static_cast<uint8_t*>(request->buffer) - d->bytes) / READ_PART];
    part.crc = crc;
    part.done.store(true, std::memory_order_release);
  } else {
    d->crc = crc;
  }
  s_inFlight.fetch_sub(request->size, std::memory_order_relaxed);
  d->pendingReads.fetch_sub(1, std::memory_order_acq_rel);
  DataRelease(d);
  ArchiveUnrefUnlocked(a);
}

// Completion of every queued operation of an archive file (a worker thread).
void OnComplete(HExeFile, uint32_t op, ExeFileRequest* request, uintptr_t* userData) {
  auto* a = reinterpret_cast<ExeArchiveFile*>(*userData);
  // Every queued read is a stream's.
  if (op == EXE_FILE_OP_READ) return OnReadComplete(a, request);
  OsLockScope hold(&s_fsLock);
  if (a->core) ArchiveOnFileEvent(a->core, op, request->result);
  if (op == EXE_FILE_OP_WRITE) {
    --a->writesQueued;
    s_inFlight.fetch_sub(request->size, std::memory_order_relaxed);
    DataRelease(static_cast<ExeFileData*>(request->requestData));
  }
  ArchiveUnref(a);
}

// ---- The core's disk procedures ----------------------------------------------------

uint32_t ProcReadNow(void* user, uint64_t offset, void* buffer, uint32_t size) {
  auto* a = static_cast<ExeArchiveFile*>(user);
  return ExeFileRead(a->file, offset, buffer, size, EXE_FILE_AT_ONCE, nullptr);
}

uint32_t ProcWriteNow(void* user, uint64_t offset, const void* data, uint32_t size) {
  auto* a = static_cast<ExeArchiveFile*>(user);
  return ExeFileWrite(a->file, offset, data, size, EXE_FILE_AT_ONCE, nullptr);
}

// Queues the buffer's read in parts for the workers. With the lock held.
void QueueRead(ExeArchiveFile* a, ExeFileData* d, uint64_t offset, uint32_t size) {
  uint32_t count = uint32_t((uint64_t(size) + READ_PART - 1) / READ_PART);
  if (count > 1) {
    d->parts = static_cast<ReadPart*>(MEMALLOC(count * sizeof(ReadPart), 0));
    for (uint32_t i = 0; i < count; ++i) new (&d->parts[i]) ReadPart{0, 0, false};
  }
  // Counted before the first is queued: no completion may bring the count to
  // 0 while parts are still to be queued.
  d->pendingReads.store(count, std::memory_order_release);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = i * READ_PART;
    uint32_t n = std::min(size - at, READ_PART);
    d->refs.fetch_add(1, std::memory_order_relaxed);
    ArchiveRef(a);
    s_inFlight.fetch_add(n, std::memory_order_relaxed);
    uint32_t id = ExeFileRead(a->file, offset + at, d->bytes + at, n,
                              EXE_FILE_NOTIFY | EXE_FILE_SHARED, d);
    if (d->parts) d->parts[i].requestId = id;
    else d->requestId = id;
  }
}

void ProcReadStream(void* user, uint32_t, uint64_t offset, uint32_t size, void* buffer) {
  auto* a = static_cast<ExeArchiveFile*>(user);
  ExeFileData* d = DataOf(buffer);
  // Under the lock, so no write is queued meanwhile. A write still queued may
  // be to these bytes: the read then keeps its place behind it.
  if (size <= READ_AT_ONCE_MAX && a->writesQueued == 0 &&
      ExeFileRead(a->file, offset, d->bytes, size, EXE_FILE_AT_ONCE | EXE_FILE_CACHED, nullptr) ==
          0) {
    d->crc = Crc32(0, d->bytes, size);
    return;
  }
  QueueRead(a, d, offset, size);
}

void ProcWrite(void* user, uint64_t offset, const void* data, uint32_t size) {
  auto* a = static_cast<ExeArchiveFile*>(user);
  ExeFileData* d = a->writing;
  const auto* p = static_cast<const uint8_t*>(data);
  if (d && p >= d->bytes && p + size <= d->bytes + d->length) {
    // The stream's own buffer goes to the disk as it is.
    d->refs.fetch_add(1, std::memory_order_relaxed);
  } else {
    d = DataNew(size);
    std::memcpy(d->bytes, data, size);
    p = d->bytes;
  }
  ArchiveRef(a);
  ++a->writesQueued;
  s_inFlight.fetch_add(size, std::memory_order_relaxed);
  ExeFileWrite(a->file, offset, p, size, EXE_FILE_NOTIFY, d);
}

void ProcFlush(void* user) {
  auto* a = static_cast<ExeArchiveFile*>(user);
  ArchiveRef(a);
  ExeFileFlush(a->file, 1, EXE_FILE_KEEP_END, nullptr);
}

void ProcMarker(void* user) {
  auto* a = static_cast<ExeArchiveFile*>(user);
  ArchiveRef(a);
  ExeFileMarker(a->file, 1, nullptr);
}

// ---- Streams --------------------------------------------------------------------

ExeArchiveStream* ListedStream(const ExeArchiveFile* a, uint32_t entry) {
  return a->streams.Find(entry, [entry](const ExeArchiveStream& s) { return s.entry == entry; });
}

// Lists the stream under its entry, in place of one listed there before.
void ListStream(ExeArchiveFile* a, ExeArchiveStream* s) {
  if (ExeArchiveStream* before = ListedStream(a, s->entry)) {
    a->streams.Remove(before);
    before->listed = false;
  }
  a->streams.Add(s, s->entry);
  s->listed = true;
}

ExeArchiveStream* FindStream(ExeArchiveFile* a, uint32_t id, uint32_t stream) {
  uint32_t entry = ArchiveLookupStream(a->core, id, uint8_t(stream));
  if (entry) {
    if (ExeArchiveStream* s = ListedStream(a, entry)) return s;
  }
  // An id retired while its stream was open: found by the name it was opened with.
  for (ExeArchiveStream* s : a->streams) {
    if (s->fileId == id && s->stream == stream) return s;
  }
  return nullptr;
}

// The stream object an opener's flag names: usually the one the id names.
ExeArchiveStream* OpenedStream(ExeArchiveFile* a, uint32_t id, uint32_t stream, uint32_t token) {
  ExeArchiveStream* s = FindStream(a, id, stream);
  if (s && s->token == token) return s;
  for (ExeArchiveStream* other : a->streams) {
    if (other->token == token) return other;
  }
  return nullptr;
}

// The stream that the id names now, when it is open: not one of a file
// that has since lost the id.
ExeArchiveStream* CurrentStream(ExeArchiveFile* a, uint32_t id, uint32_t stream) {
  uint32_t entry = ArchiveLookupStream(a->core, id, uint8_t(stream));
  return entry ? ListedStream(a, entry) : nullptr;
}

// Gives the stream its entry, which the core then keeps while it is open.
void StreamSetEntry(ExeArchiveFile* a, ExeArchiveStream* s, uint32_t entry) {
  s->entry = entry;
  ArchiveHoldEntry(a->core, entry);
  ListStream(a, s);
}

ExeArchiveStream* StreamNew(ExeArchiveFile* a, uint32_t entry, uint32_t id, uint32_t stream) {
  if (++a->lastToken == 0) a->lastToken = 1;  // 0 is a closed flag
  auto* s = new ExeArchiveStream{1, a->lastToken, 0, a, id, stream, nullptr, {}, false};
  ArchiveRef(a);
  if (entry) StreamSetEntry(a, s, entry);
  return s;
}

void StreamRelease(ExeArchiveStream* s) {
  if (--s->refs) return;
  ExeArchiveFile* a = s->archive;
  if (s->entry) ArchiveReleaseEntry(a->core, s->entry);
  if (s->listed) a->streams.Remove(s);
  if (s->data) DataRelease(s->data);
  delete s;
  ArchiveUnref(a);
}

void CorruptLocked(ExeArchiveFile* a, ExeArchiveStream* s, ExeFileData* d) {
  LogMsg(2, "File 0x%x stream 0x%x is corrupt", s->fileId, s->stream);
  d->corrupt = true;
  if (a->writable && a->openCode == 0) ArchiveRequestRepair(a->core);
}

// Locks the stream's current buffer once its read is done.
ExeFileData* LockStreamData(ExeArchiveStream* s) {
  for (;;) {
    ExeFileData* d = s->data;
    d->refs.fetch_add(1, std::memory_order_relaxed);
    DataWaitRead(d);
    if (d == s->data) return d;
    DataRelease(d);  // replaced while waiting
  }
}

bool CanWrite(ExeArchiveFile* a) { return a->core->writable && !ArchiveGetError(a->core); }

bool WriteStoredLocked(ExeArchiveFile* a, uint32_t id, uint32_t stream, ExeFileData* d,
                       uint32_t* opened) {
  ExeArchiveStream* s = CurrentStream(a, id, stream);
  bool fresh = !s;
  if (fresh) s = StreamNew(a, 0, id, stream);
  else if (!*opened) ++s->refs;
  a->writing = d;
  uint32_t entry = ArchiveWriteStream(a->core, id, uint8_t(stream), d->bytes, d->length,
                                      d->trailerLength);
  a->writing = nullptr;
  if (!entry) {
    DataRelease(d);
    if (fresh || !*opened) StreamRelease(s);
    return false;
  }
  a->changed = true;
  if (s->data) DataRelease(s->data);
  s->data = d;
  if (fresh) StreamSetEntry(a, s, entry);
  EDASSERTMSG(s->entry == entry, "stream moved to another entry");
  if (*opened) {
    if (fresh) StreamRelease(s);  // the caller's open holds nothing yet for a new stream
  } else {
    *opened = s->token;
  }
  return true;
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------

bool ExeArchiveCheckTrailer(const uint8_t* trailer, uint32_t length, uint32_t* size) {
  *size = 0;
  uint32_t at = 0;
  while (at < length) {
    if (length - at < 4) return false;
    uint16_t recordLength, type;
    std::memcpy(&recordLength, trailer + at, 2);
    std::memcpy(&type, trailer + at + 2, 2);
    if (recordLength < 4 || recordLength > length - at) return false;
    if (type == EXE_TRAILER_SIZE_TYPE) {
      if (recordLength != EXE_TRAILER_SIZE_LENGTH) return false;
      std::memcpy(size, trailer + at + 4, 4);
    } else if (type & 0x8000) {
      return false;
    }
    at += recordLength;
  }
  return true;
}

ExeArchiveFile* ExeArchiveOpen(const wchar* fullPath, uint32_t flags, uint32_t* error,
                               ArchiveProgressFn progress) {
  EDASSERTMSG(fullPath && fullPath[0] && error, "ExeArchiveOpen: no path");
  OsLockScope hold(&s_fsLock);
  bool writable = flags & EXE_ARCHIVE_WRITABLE;
  if (ExeArchiveFile* a = FindOpen(fullPath)) {
    if (writable && a->openCode) {
      *error = a->openCode;
      return nullptr;
    }
    ArchiveRef(a);
    *error = 0;
    return a;
  }
  auto* a = new ExeArchiveFile;
  a->path = fullPath;
  a->writable = writable;
  uint32_t openFlags = (writable ? EXE_FILE_WRITE : 0) |
                       (flags & EXE_ARCHIVE_READ_ONLY ? EXE_FILE_READ_ONLY : 0);
  uint32_t code = 0;
  a->file = ExeFileOpen(a->path.c_str(), OnComplete, &code, openFlags,
                        reinterpret_cast<uintptr_t>(a), &a->size, &a->time);
  if (!a->file) {
    delete a;
    *error = code ? code : EXE_ERROR_BAD_PATH;
    return nullptr;
  }
  a->openCode = code;
  bool readWrite = code == 0;
  ArchiveProcs procs{};
  procs.user = a;
  procs.readNow = ProcReadNow;
  procs.readStream = ProcReadStream;
  if (readWrite) {
    procs.writeNow = ProcWriteNow;
    procs.write = ProcWrite;
    procs.flush = ProcFlush;
    procs.marker = ProcMarker;
  }
  a->refs.store(1, std::memory_order_relaxed);
  s_open.push_back(a);
  uint32_t coreError = 0;
  a->core = ArchiveOpen(writable && readWrite, &procs, a->size, progress, &coreError);
  if (!a->core) {
    ArchiveUnref(a);
    *error = coreError ? coreError : EXE_ERROR_NO_ARCHIVE;
    return nullptr;
  }
  if (!readWrite) a->writable = false;
  *error = 0;
  return a;
}

void ExeFileRelease(ExeArchiveFile* archive) {
  EDASSERT(archive);
  OsLockScope hold(&s_fsLock);
  ArchiveUnref(archive);
}

bool ExeArchiveIsPathOpen(const wchar* fullPath) {
  OsLockScope hold(&s_fsLock);
  return FindOpen(fullPath) != nullptr;
}

bool ExeArchiveHasStream(ExeArchiveFile* archive, uint32_t id, uint32_t stream) {
  EDASSERT(archive && id);
  OsLockScope hold(&s_fsLock);
  return ArchiveLookupStream(archive->core, id, uint8_t(stream)) != 0;
}

bool ExeArchiveOpenFile(ExeArchiveFile* a, uint32_t id, uint32_t stream, uint32_t flags,
                        uint32_t* opened) {
  EDASSERT(a && id && opened);
  EDASSERTMSG(*opened == 0, "stream opened twice");
  OsLockScope hold(&s_fsLock);
  uint32_t entry, size, trailerLength;
  bool found = ArchiveStreamInfo(a->core, id, uint8_t(stream), &entry, &size, &trailerLength);
  if (!(flags & EXE_STREAM_READ)) return found || (flags & EXE_STREAM_WRITE);
  if (!found) return false;
  ExeArchiveStream* s = ListedStream(a, entry);
  if (!s) {
    WaitLimitLocked();
    // The wait released the lock: another thread may have opened it meanwhile.
    s = ListedStream(a, entry);
  }
  if (s) {
    ++s->refs;
  } else {
    s = StreamNew(a, entry, id, stream);
    s->data = DataNew(size);
    s->data->trailerLength = trailerLength;
    if (size) {
      s->data->checkCrc = true;
      s->data->expectedCrc = a->core->mft[entry].crc;
      ArchiveReadStream(a->core, entry, s->data->bytes);
    }
  }
  *opened = s->token;
  return true;
}

void ExeArchiveCloseFile(ExeArchiveFile* a, uint32_t id, uint32_t stream, uint32_t* opened) {
  EDASSERT(a && opened);
  if (!*opened) return;
  OsLockScope hold(&s_fsLock);
  ExeArchiveStream* s = OpenedStream(a, id, stream, *opened);
  *opened = 0;
  EDASSERTMSG(s, "closing a stream that is not open");
  StreamRelease(s);
}

bool ExeArchiveIsFileReady(ExeArchiveFile* a, uint32_t id, uint32_t stream) {
  EDASSERT(a && id);
  OsLockScope hold(&s_fsLock);
  ExeArchiveStream* s = FindStream(a, id, stream);
  return s && s->data && !DataReading(s->data);
}

const void* ExeArchiveReadRaw(ExeArchiveFile* a, uint32_t id, uint32_t stream, uint32_t* size,
                              uint32_t* trailerLength) {
  EDASSERT(a && id && size && trailerLength);
  OsLockScope hold(&s_fsLock);
  ExeArchiveStream* s = FindStream(a, id, stream);
  if (!s || !s->data) return nullptr;
  ExeFileData* d = LockStreamData(s);
  *size = 0;
  *trailerLength = 0;
  if (d->corrupt || d->readFailed) return EmptyInstead(d);
  *size = d->length;
  *trailerLength = d->trailerLength;
  return d->bytes;
}

const void* ExeArchiveReadFile(ExeArchiveFile* a, uint32_t id, uint32_t stream, uint32_t* size) {
  EDASSERT(a && id && size);
  OsLockScope hold(&s_fsLock);
  *size = 0;
  ExeArchiveStream* s = FindStream(a, id, stream);
  if (!s || !s->data) return nullptr;
  ExeFileData* d = LockStreamData(s);
  if (d->readFailed) {
    LogMsg(2, "File 0x%x stream 0x%x could not be read", s->fileId, s->stream);
    return EmptyInstead(d);
  }
  if (d->corrupt) {
    CorruptLocked(a, s, d);
    return EmptyInstead(d);
  }
  if (d->trailerLength == 0) {
    *size = d->length;
    return d->bytes;
  }
  uint32_t plain = 0;
  uint32_t stored = d->length - d->trailerLength;
  if (!ExeArchiveCheckTrailer(d->bytes + stored, d->trailerLength, &plain) ||
      plain > EXE_STREAM_MAX_SIZE || (plain && plain < stored)) {
    CorruptLocked(a, s, d);
    return EmptyInstead(d);
  }
  ExeFileData* out = DataNew(plain ? plain : stored);
  if (!plain) {
    // Stored as is before a trailer: copied so that the contents end in two zero bytes.
    std::memcpy(out->bytes, d->bytes, stored);
  } else if (!CmpDecompress(out->bytes, plain, d->bytes, stored, nullptr, 0)) {
    DataRelease(out);
    CorruptLocked(a, s, d);
    return EmptyInstead(d);
  }
  // Later readers get the plain contents directly.
  if (s->data == d) {
    DataRelease(s->data);
    s->data = out;
    out->refs.fetch_add(1, std::memory_order_relaxed);
  }
  DataRelease(d);
  *size = out->length;
  return out->bytes;
}

void ExeFileFreeData(const void* data) {
  EDASSERTMSG(data, "ExeFileFreeData: null data");
  DataRelease(DataOf(data));  // needs no lock
}

bool ExeArchiveWriteFile(ExeArchiveFile* a, uint32_t id, uint32_t stream, const void* data,
                         uint32_t size, uint32_t flags, uint32_t* opened) {
  EDASSERT(a && id && opened && (data || !size));
  OsLockScope hold(&s_fsLock);
  if (!CanWrite(a)) return false;
  WaitLimitLocked();
  if (!CanWrite(a)) return false;
  ExeFileData* d = DataNew(size);
  uint32_t packed = size;
  if (!(flags & EXE_STREAM_PLAIN) && size) {
    CmpCompress(d->bytes, &packed, data, size, nullptr, 0, 0);
  }
  if (!(flags & EXE_STREAM_PLAIN) && uint64_t(packed) + EXE_TRAILER_SIZE_LENGTH <= size) {
    uint16_t head[2] = {uint16_t(EXE_TRAILER_SIZE_LENGTH), EXE_TRAILER_SIZE_TYPE};
    std::memcpy(d->bytes + packed, head, 4);
    std::memcpy(d->bytes + packed + 4, &size, 4);
    d->length = packed + EXE_TRAILER_SIZE_LENGTH;
    d->trailerLength = EXE_TRAILER_SIZE_LENGTH;
    d->bytes[d->length] = d->bytes[d->length + 1] = 0;
  } else if (size) {
    std::memcpy(d->bytes, data, size);
  }
  return WriteStoredLocked(a, id, stream, d, opened);
}

bool ExeArchiveWriteRaw(ExeArchiveFile* a, uint32_t id, uint32_t stream, const void* data,
                        uint32_t size, uint32_t trailerLength) {
  EDASSERT(a && id && (data || !size) && trailerLength <= size);
  OsLockScope hold(&s_fsLock);
  if (!CanWrite(a)) return false;
  WaitLimitLocked();
  if (!CanWrite(a)) return false;
  ExeFileData* d = DataNew(size);
  if (size) std::memcpy(d->bytes, data, size);
  d->trailerLength = trailerLength;
  uint32_t opened = 1;  // nothing stays open for the caller
  return WriteStoredLocked(a, id, stream, d, &opened);
}

int ExeArchiveDeleteFile(ExeArchiveFile* a, uint32_t id) {
  EDASSERT(a && id);
  OsLockScope hold(&s_fsLock);
  if (!CanWrite(a)) return 0;
  uint32_t first, last;
  if (ArchiveIdRange(a->core, id, &first, &last) && first == last) {
    // The last id of its file: the core keeps the data of its open streams
    // until they close.
    for (ExeArchiveStream* s : a->streams) {
      if (ArchiveLookupStream(a->core, id, uint8_t(s->stream)) == s->entry) {
        LogMsg(2, "File 0x%x stream 0x%x deleted while open for reading", id, s->stream);
      }
    }
  }
  int done = ArchiveDeleteId(a->core, id);
  if (done) a->changed = true;
  return done;
}

int ExeArchiveLinkFile(ExeArchiveFile* a, uint32_t newId, uint32_t existingId) {
  EDASSERT(a && newId && existingId);
  OsLockScope hold(&s_fsLock);
  if (!CanWrite(a)) return 0;
  int done = ArchiveLinkId(a->core, newId, existingId);
  if (done) a->changed = true;
  return done;
}

void ExeArchiveGetIdRange(ExeArchiveFile* a, uint32_t id, uint32_t* first, uint32_t* last) {
  EDASSERT(a && first && last);
  OsLockScope hold(&s_fsLock);
  ArchiveIdRange(a->core, id, first, last);
}

void ExeArchiveSetAutoCommit(ExeArchiveFile* a, bool on) {
  EDASSERT(a);
  OsLockScope hold(&s_fsLock);
  if (!a->core->writable) return;  // nothing to commit on a read-only archive
  ArchiveSetAutoCommit(a->core, on);
}

void ExeArchiveListFiles(ExeArchiveFile* a, Array<ArchiveFileInfo>* rows) {
  EDASSERT(a && rows);
  OsLockScope hold(&s_fsLock);
  ArchiveListFiles(a->core, rows);
}

uint64_t ExeArchiveGetTime(ExeArchiveFile* a) {
  EDASSERT(a);
  return a->time;
}

uint32_t ExeArchiveGetError(ExeArchiveFile* a) {
  EDASSERT(a);
  OsLockScope hold(&s_fsLock);
  return ArchiveGetError(a->core);
}

uint64_t ExeArchiveGetSize(ExeArchiveFile* a, uint32_t id, uint32_t stream) {
  EDASSERT(a);
  OsLockScope hold(&s_fsLock);
  if (id == 0) return a->size;
  ExeArchiveStream* s = FindStream(a, id, stream);
  if (s && s->data) {
    ExeFileData* d = LockStreamData(s);
    uint64_t n = 0;
    if (!d->corrupt && !d->readFailed) {
      uint32_t plain = 0;
      uint32_t stored = d->length - d->trailerLength;
      if (ExeArchiveCheckTrailer(d->bytes + stored, d->trailerLength, &plain)) {
        n = plain ? plain : stored;
      }
    }
    DataRelease(d);
    return n;
  }
  uint32_t entry, size, trailerLength;
  if (!ArchiveStreamInfo(a->core, id, uint8_t(stream), &entry, &size, &trailerLength)) return 0;
  if (!trailerLength) return size;
  std::vector<uint8_t> trailer(trailerLength);
  uint64_t at = a->core->mft[entry].offset + size - trailerLength;
  if (ExeFileRead(a->file, at, trailer.data(), trailerLength, EXE_FILE_AT_ONCE, nullptr)) return 0;
  uint32_t plain = 0;
  if (!ExeArchiveCheckTrailer(trailer.data(), trailerLength, &plain)) return 0;
  return plain ? plain : size - trailerLength;
}

void ExeFileWaitPending(uint64_t limit) {
  EDASSERT(limit);
  OsLockScope hold(&s_fsLock);
  WaitPendingLocked(limit);
}

void ExeFileSetPendingLimit(uint64_t limit) {
  OsLockScope hold(&s_fsLock);
  s_pendingLimit = limit;
}

uint64_t ExeFileGetPending() {
  OsLockScope hold(&s_fsLock);
  return s_inFlight.load(std::memory_order_relaxed);
}

ArchiveCore* ExeArchiveGetCore(ExeArchiveFile* archive) {
  EDASSERT(archive);
  return archive->core;
}
