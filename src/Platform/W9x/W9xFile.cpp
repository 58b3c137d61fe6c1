// Platform files: a reference-counted platform object around one descriptor.
// Reads, writes, flushes and markers are done at once on the calling thread or
// queued for the workers, which run the requests of one file in queue order,
// except that shared reads queued one after another may run at the same time.
// Positional reads and writes keep at-once and queued operations on one file
// from racing over a shared file position.
//
// The system expects exclusive opens for writing and shared opens for reading
// ("sharing"); POSIX has no such modes, so the layer keeps a process-wide list
// of open files and takes flock locks for other processes.
#include "Platform/W9x/W9xInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/MemApi.h"
#include "Platform/Exe/ExeIoInternal.h"
#include "Platform/PlatformLogInternal.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Seconds from 1 January 1601 to 1 January 1970, and file-time units (100 ns).
static const uint64_t kFileTimeUnixEpochSecs = 11644473600ull;
static const uint64_t kFileTimeUnitsPerSec = 10000000ull;

// One open file as the sharing rules see it.
struct OpenEntry {
  ListLink link;  // in the list of open files
  dev_t device;
  ino_t inode;
  bool writer;  // opened for writing, so shared with nobody
};

struct ExeFile final : W9xObject {
  OpenEntry open;
  int fd;
  ExeFileCompleteFn proc;
  uintptr_t userData;

  void Execute(void* arg, uint32_t requestId) override;
  void Complete(void* arg) override { MemFree(arg); }
  // Positional reads move no shared file position and change nothing: those
  // queued as shared may run beside each other, and by a thread waiting.
  bool Shares(void* arg) const override {
    return static_cast<const ExeFileRequest*>(arg)->shared != 0;
  }

 protected:
  void Destroy() override;
  ~ExeFile() override = default;
};

// Every open platform file, for the sharing rules; guarded by its own lock.
static OsCritSec s_openLock = OS_CRITSEC_STATIC_INIT;
static List<OpenEntry> s_open(LIST_LINK_OFFSET(OpenEntry, link));

// ---- Input and output ------------------------------------------------------------

static uint64_t FileTimeFromTimespec(const timespec& ts) {
  return (static_cast<uint64_t>(ts.tv_sec) + kFileTimeUnixEpochSecs) * kFileTimeUnitsPerSec +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// Moves `size` bytes with `io` (pread or pwrite from `done` bytes in),
// resuming after partial transfers. One that stops early is a failure:
// returned as a code, never ignored.
template <typename Io>
static uint32_t TransferAt(Io io, uint32_t size, uint32_t* done) {
  uint32_t moved = 0;
  uint32_t error = EXE_ERROR_NONE;
  while (moved < size) {
    ssize_t n = io(moved);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ExeIoLastError();
      break;
    }
    if (n == 0) {
      error = EXE_ERROR_BAD_PATH;
      break;
    }
    moved += static_cast<uint32_t>(n);
  }
  *done = moved;
  return error;
}

// A read that ends early zeroes the part of the buffer not read, so that no
// stale bytes pass for data.
static uint32_t ReadAt(int fd, void* buffer, uint64_t offset, uint32_t size, uint32_t* done) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t error = TransferAt(
      [&](uint32_t at) { return pread(fd, out + at, size - at, static_cast<off_t>(offset + at)); },
      size, done);
  if (*done < size) memset(out + *done, 0, size - *done);
  return error;
}

// A full disk comes back as a code like every other failure.
static uint32_t WriteAt(int fd, const void* buffer, uint64_t offset, uint32_t size,
                        uint32_t* done) {
  auto* in = static_cast<const uint8_t*>(buffer);
  return TransferAt(
      [&](uint32_t at) { return pwrite(fd, in + at, size - at, static_cast<off_t>(offset + at)); },
      size, done);
}

// Reads only what the page cache holds (see EXE_FILE_CACHED).
static uint32_t ReadCachedAt(int fd, void* buffer, uint64_t offset, uint32_t size) {
  // Past what a file offset can name: preadv2 would take -1 for "the current
  // position" and read from there. The ordinary read reports such a request.
  if (offset > static_cast<uint64_t>(INT64_MAX) - size) return EXE_ERROR_WOULD_WAIT;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t moved = 0;
  while (moved < size) {
    iovec part{out + moved, size - moved};
    ssize_t n = preadv2(fd, &part, 1, static_cast<off_t>(offset + moved), RWF_NOWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return EXE_ERROR_WOULD_WAIT;
    moved += static_cast<uint32_t>(n);
  }
  return EXE_ERROR_NONE;
}

static uint32_t SetEnd(int fd, uint64_t end) {
  if (end == EXE_FILE_KEEP_END) return EXE_ERROR_NONE;
  if (end > static_cast<uint64_t>(INT64_MAX)) return EXE_ERROR_BAD_PATH;
  while (ftruncate(fd, static_cast<off_t>(end)) != 0) {
    if (errno != EINTR) return ExeIoLastError();
  }
  return EXE_ERROR_NONE;
}

static uint32_t Flush(int fd, uint64_t end) {
  uint32_t error = SetEnd(fd, end);
  if (error) return error;
  return fsync(fd) == 0 ? EXE_ERROR_NONE : ExeIoLastError();
}

static void Perform(int fd, ExeFileRequest* req) {
  switch (req->op) {
    case EXE_FILE_OP_READ:
      req->result = ReadAt(fd, req->buffer, req->offset, req->size, &req->done);
      break;
    case EXE_FILE_OP_WRITE:
      req->result = WriteAt(fd, req->buffer, req->offset, req->size, &req->done);
      break;
    case EXE_FILE_OP_FLUSH:
      req->result = Flush(fd, req->offset);
      break;
    default:  // a marker only completes
      req->result = EXE_ERROR_NONE;
      break;
  }
}

void ExeFile::Execute(void* arg, uint32_t requestId) {
  auto* req = static_cast<ExeFileRequest*>(arg);
  Perform(fd, req);
  if (req->notify) {
    req->requestId = requestId;
    proc(this, req->op, req, &userData);
  }
}

void ExeFile::Destroy() {
  {
    OsLockScope hold(&s_openLock);
    s_open.Unlink(&open);
  }
  close(fd);  // also drops the flock
  this->~ExeFile();
  MemFree(this);
}

// ---- Open and close ----------------------------------------------------------------

// Opens `posix` with `oflags` and registers it as open for writing (exclusive)
// or reading (shared). Null with *error set on failure.
static ExeFile* OpenShared(const char* posix, int oflags, bool exclusive, uint32_t* error) {
  int fd;
  // A file made only as new is a temporary that takes its final permissions
  // when moved into place: until then nobody else may read it.
  const mode_t mode = (oflags & O_EXCL) ? 0600 : 0666;
  // Non-blocking, so that a FIFO or device under the name cannot hold the
  // caller before the check below refuses it.
  do {
    fd = open(posix, oflags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENXIO: the write end of a FIFO nobody reads, not a disk file either.
    *error = errno == ENXIO ? EXE_ERROR_NOT_FOUND : ExeIoLastError();
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = ExeIoLastError();
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {  // not a disk file
    *error = EXE_ERROR_NOT_FOUND;
    close(fd);
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    *error = ExeIoLastError();
    close(fd);
    return nullptr;
  }
  OsLockScope hold(&s_openLock);
  for (OpenEntry* other = s_open.First(); other; other = s_open.Next(other)) {
    if (other->device == st.st_dev && other->inode == st.st_ino && (exclusive || other->writer)) {
      *error = EXE_ERROR_SHARING;
      close(fd);
      return nullptr;
    }
  }
  // Another process holding the file. A file system without flock shares freely.
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    *error = EXE_ERROR_SHARING;
    close(fd);
    return nullptr;
  }
  auto* file = new (MEMALLOC(sizeof(ExeFile), MEM_FLAG_ZERO)) ExeFile();
  file->fd = fd;
  file->open.device = st.st_dev;
  file->open.inode = st.st_ino;
  file->open.writer = exclusive;
  s_open.AddTail(&file->open);
  return file;
}

static HExeFile W9xFileOpen(const wchar* path, ExeFileCompleteFn proc, uint32_t* error,
                            uint32_t flags, uintptr_t userData, uint64_t* size,
                            uint64_t* lastWriteTime) {
  EDASSERTMSG(!((flags & EXE_FILE_WRITE) && (flags & EXE_FILE_READ_ONLY)),
              "W9xFileOpen: write access and read-only together");
  EDASSERTMSG(!(flags & EXE_FILE_CREATE_NEW) ||
                  (flags & (EXE_FILE_WRITE | EXE_FILE_MUST_EXIST)) == EXE_FILE_WRITE,
              "W9xFileOpen: a new file needs write access and no must-exist");
  char posix[PATH_MAX];
  if (!ExeIoPosixPath(path, posix, sizeof posix)) {
    *error = EXE_ERROR_BAD_PATH;
    return nullptr;
  }
  ExeFile* file = nullptr;
  if (!(flags & EXE_FILE_READ_ONLY)) {
    bool create = (flags & EXE_FILE_WRITE) && !(flags & EXE_FILE_MUST_EXIST);
    int oflags = O_RDWR | (create ? O_CREAT : 0) | (flags & EXE_FILE_CREATE_NEW ? O_EXCL : 0);
    file = OpenShared(posix, oflags, true, error);
  } else {
    *error = EXE_ERROR_SHARING;
  }
  if (!file) {
    if (flags & EXE_FILE_WRITE) return nullptr;
    // Reading is enough: fall back to a shared read-only open.
    file = OpenShared(posix, O_RDONLY, false, error);
    if (!file) return nullptr;
  } else {
    *error = EXE_ERROR_NONE;
  }
  if (size || lastWriteTime) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
      *error = ExeIoLastError();
      file->Release();
      return nullptr;
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    if (lastWriteTime) *lastWriteTime = FileTimeFromTimespec(st.st_mtim);
  }
  file->proc = proc;
  file->userData = userData;
  return file;
}

static void W9xFileClose(HExeFile file, uint64_t end) {
  uint32_t error = SetEnd(file->fd, end);
  if (error) PLATFORM_LOG(1, "W9xFileClose: setting the end failed (%u)", error);
  file->Release();
}

// ---- Requests ------------------------------------------------------------------------

static uint32_t Queue(HExeFile file, uint32_t op, uint32_t notify, void* requestData,
                      uint64_t offset, void* buffer, uint32_t size, bool shared = false) {
  auto* req = static_cast<ExeFileRequest*>(MEMALLOC(sizeof(ExeFileRequest), MEM_FLAG_ZERO));
  req->op = op;
  req->notify = notify;
  req->shared = shared;
  req->requestData = requestData;
  req->offset = offset;
  req->buffer = buffer;
  req->size = size;
  return W9xQueueWork(file, req);
}

static uint32_t W9xFileRead(HExeFile file, void* buffer, uint64_t offset, uint32_t size,
                            uint32_t flags, void* requestData) {
  if (flags & EXE_FILE_AT_ONCE) {
    if (flags & EXE_FILE_CACHED) return ReadCachedAt(file->fd, buffer, offset, size);
    uint32_t done;
    return ReadAt(file->fd, buffer, offset, size, &done);
  }
  return Queue(file, EXE_FILE_OP_READ, flags & EXE_FILE_NOTIFY, requestData, offset, buffer, size,
               (flags & EXE_FILE_SHARED) != 0);
}

static uint32_t W9xFileWrite(HExeFile file, const void* buffer, uint64_t offset, uint32_t size,
                             uint32_t flags, void* requestData) {
  if (flags & EXE_FILE_AT_ONCE) {
    uint32_t done;
    return WriteAt(file->fd, buffer, offset, size, &done);
  }
  // The buffer is only read by the write.
  return Queue(file, EXE_FILE_OP_WRITE, flags & EXE_FILE_NOTIFY, requestData, offset,
               const_cast<void*>(buffer), size);
}

static uint32_t W9xFileFlush(HExeFile file, uint32_t notify, uint64_t end, void* requestData) {
  EDASSERT(file);
  return Queue(file, EXE_FILE_OP_FLUSH, notify, requestData, end, nullptr, 0);
}

static uint32_t W9xFileMarker(HExeFile file, uint32_t notify, void* requestData) {
  EDASSERT(file);
  return Queue(file, EXE_FILE_OP_MARKER, notify, requestData, 0, nullptr, 0);
}

static void W9xFileSetTime(HExeFile file, uint64_t lastWriteTime) {
  EDASSERT(file);
  // Signed, so that times before 1970 stay in order.
  int64_t units = static_cast<int64_t>(lastWriteTime - kFileTimeUnixEpochSecs * kFileTimeUnitsPerSec);
  int64_t perSec = static_cast<int64_t>(kFileTimeUnitsPerSec);
  int64_t secs = units / perSec;
  int64_t rest = units % perSec;
  if (rest < 0) rest += perSec, --secs;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(secs);
  times[1].tv_nsec = static_cast<long>(rest) * 100;
  if (futimens(file->fd, times) != 0) PLATFORM_LOG(1, "W9xFileSetTime failed (%d)", errno);
}

static void* W9xFileAlloc(size_t size) { return MEMALLOC(size, 0); }
static void W9xFileFree(void* block) { MemFree(block); }

void W9xFileFillProcs(ExeIoProcs* procs) {
  procs->fileAlloc = W9xFileAlloc;
  procs->fileFree = W9xFileFree;
  procs->fileOpen = W9xFileOpen;
  procs->fileClose = W9xFileClose;
  procs->fileRead = W9xFileRead;
  procs->fileWrite = W9xFileWrite;
  procs->fileFlush = W9xFileFlush;
  procs->fileMarker = W9xFileMarker;
  procs->fileSetTime = W9xFileSetTime;
}

// Test seam: the descriptor behind a platform file.
int W9xFileTestDescriptor(HExeFile file) { return file->fd; }
