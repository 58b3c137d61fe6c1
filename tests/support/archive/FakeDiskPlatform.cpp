/*
 * Puts fake disks behind the platform's file procedures, so code that opens files by path runs
 * against memory. Constructing the object swaps seven slots of the procedure table, and destroying
 * it puts them back. Open finds or creates the disk for a path and returns a pointer to a File as
 * the handle. Queued requests receive an id and stay in the disk's queue until the disk is
 * stepped, by the test or by Wait; the disk's completion callback then builds the request record
 * and calls the file's completion procedure. At-once requests bypass ids and callbacks.
 */
#include "support/archive/FakeDiskPlatform.h"

#include "Base/rtl/AssertApi.h"

#include <map>

// What a file handle points to. The platform object keeps it after Close, so operations still
// queued at that point can complete against valid memory.
struct FakeDiskPlatform::File {
  FakeDisk* disk;
  ExeFileCompleteFn proc;
  uintptr_t userData;
  bool writable;
  bool closed;
};

// The table's procedures receive no pointer to this object, so Open finds it here; that is why
// only one may exist at a time.
FakeDiskPlatform* FakeDiskPlatform::current_ = nullptr;

namespace {

// Request ids of queued operations: id -> (disk, operation index).
struct Request {
  FakeDisk* disk;
  size_t index;
};
// Entries stay after completion, so a late Wait still finds its request. The stored index remains
// good because the disk only appends to ops.
std::map<uint32_t, Request>& Requests() {
  static std::map<uint32_t, Request> requests;
  return requests;
}
uint32_t s_nextRequest = 1;

FakeDiskPlatform::File* AsFile(HExeFile file) { return reinterpret_cast<FakeDiskPlatform::File*>(file); }

}  // namespace

struct FakeDiskPlatformProcs {
  static HExeFile Open(const wchar* path, ExeFileCompleteFn proc, uint32_t* error, uint32_t flags,
                       uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime) {
    FakeDiskPlatform* self = FakeDiskPlatform::current_;
    EDASSERT(self && path && error);
    // Each open uses up one code and 0 lets it through: with 0 and then 5 listed, the first open
    // proceeds and the second fails with 5.
    if (!self->openFailures.empty()) {
      uint32_t code = self->openFailures.front();
      self->openFailures.erase(self->openFailures.begin());
      if (code) {
        *error = code;
        return nullptr;
      }
    }
    std::u16string name(path);
    FakeDisk* disk = self->Find(name);
    if (!disk) {
      if (flags & EXE_FILE_MUST_EXIST) {
        *error = EXE_ERROR_NOT_FOUND;
        return nullptr;
      }
      // A missing file starts empty and is owned by the platform object; listing it under its name
      // lets a later open of the same path find the same bytes.
      self->owned_.push_back(std::make_unique<FakeDisk>());
      disk = self->owned_.back().get();
      self->disks_.emplace_back(name, disk);
    } else if ((flags & EXE_FILE_CREATE_NEW) && (flags & EXE_FILE_WRITE)) {
      *error = EXE_ERROR_ACCESS;
      return nullptr;
    }
    bool writable = !(flags & EXE_FILE_READ_ONLY) && !disk->readOnly;
    // Asking for write access outright fails here. Without that flag, a read-only disk still
    // opens, and the caller gets a handle together with an access error, so success must be judged
    // by the handle.
    if ((flags & EXE_FILE_WRITE) && !writable) {
      *error = EXE_ERROR_ACCESS;
      return nullptr;
    }
    // Allocated singly so the address stays the same as the list grows; the handle and the
    // callback below both hold it.
    self->files_.push_back(std::make_unique<FakeDiskPlatform::File>(
        FakeDiskPlatform::File{disk, proc, userData, writable, false}));
    FakeDiskPlatform::File* file = self->files_.back().get();
    disk->onCompleted = [file](size_t index) { Complete(file, index); };
    // As the platform does, a read-only fallback reports why read-write failed.
    *error = !writable && !(flags & EXE_FILE_READ_ONLY) ? EXE_ERROR_ACCESS : EXE_ERROR_NONE;
    if (size) *size = disk->file.size();
    if (lastWriteTime) *lastWriteTime = 0;
    return reinterpret_cast<HExeFile>(file);
  }

  static void Complete(FakeDiskPlatform::File* file, size_t index) {
    FakeDiskOp& op = file->disk->ops[index];
    // Without the notify flag or a procedure the operation completes silently, and its result can
    // be read from the disk's record.
    if (!op.notifyFlag || !file->proc) return;
    ExeFileRequest request{};
    request.op = uint32_t(op.kind);
    request.notify = op.notifyFlag;
    request.requestData = op.requestData;
    request.requestId = op.requestId;
    request.result = op.result;
    request.offset = op.kind == FakeDiskOpKind::Flush && !op.setsEnd ? EXE_FILE_KEEP_END : op.offset;
    // For a write this is the disk's own copy of the bytes, not the pointer the caller passed in.
    request.buffer = op.kind == FakeDiskOpKind::Write ? op.data.data() : op.buffer;
    request.size = op.size;
    request.done = op.result ? 0 : op.size;
    uintptr_t user = file->userData;
    // The procedure may queue more operations and so move ops, which is why op is not used after
    // this call. It may also change the user value, which is stored back for the next completion.
    file->proc(reinterpret_cast<HExeFile>(file), request.op, &request, &user);
    file->userData = user;
  }

  static uint32_t Queue(FakeDiskPlatform::File* file, FakeDiskOp op, uint32_t notify, void* requestData) {
    op.notifyFlag = notify;
    op.requestData = requestData;
    op.requestId = s_nextRequest++;
    // Keeps 0 from being given out as an id when the counter wraps.
    if (!s_nextRequest) s_nextRequest = 1;
    uint32_t id = op.requestId;
    size_t index = file->disk->Queue(std::move(op));
    Requests()[id] = Request{file->disk, index};
    return id;
  }

  static void Close(HExeFile handle, uint64_t end) {
    FakeDiskPlatform::File* file = AsFile(handle);
    EDASSERT(file && !file->closed);
    file->closed = true;
    // Takes effect at once, ahead of anything still queued; a queued write that later lands beyond
    // this end makes the file grow again.
    if (end != EXE_FILE_KEEP_END && file->writable) file->disk->SetEnd(end);
  }

  // The return value has two meanings: an at-once read gives an error code with 0 for success, a
  // queued read gives its request id.
  static uint32_t Read(HExeFile handle, void* buffer, uint64_t offset, uint32_t size, uint32_t flags,
                       void* requestData) {
    FakeDiskPlatform::File* file = AsFile(handle);
    if (flags & EXE_FILE_AT_ONCE) {
      if ((flags & EXE_FILE_CACHED) && !file->disk->cached) return EXE_ERROR_WOULD_WAIT;
      uint32_t result = file->disk->ReadNow(offset, buffer, size);
      // Any failure of a cached read, a short read included, is reported as one that would have to
      // wait.
      return result && (flags & EXE_FILE_CACHED) ? EXE_ERROR_WOULD_WAIT : result;
    }
    FakeDiskOp op;
    op.kind = FakeDiskOpKind::Read;
    op.offset = offset;
    op.size = size;
    op.buffer = buffer;
    return Queue(file, std::move(op), flags & EXE_FILE_NOTIFY, requestData);
  }

  static uint32_t Write(HExeFile handle, const void* buffer, uint64_t offset, uint32_t size, uint32_t flags,
                        void* requestData) {
    FakeDiskPlatform::File* file = AsFile(handle);
    EDASSERTMSG(file->writable, "write to a file opened read-only");
    if (flags & EXE_FILE_AT_ONCE) return file->disk->WriteNow(offset, buffer, size);
    FakeDiskOp op;
    op.kind = FakeDiskOpKind::Write;
    op.offset = offset;
    op.size = size;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    // Copied now, so the caller may reuse its buffer while the write is queued.
    op.data.assign(bytes, bytes + size);
    return Queue(file, std::move(op), flags & EXE_FILE_NOTIFY, requestData);
  }

  static uint32_t Flush(HExeFile handle, uint32_t notify, uint64_t end, void* requestData) {
    FakeDiskOp op;
    op.kind = FakeDiskOpKind::Flush;
    if (end != EXE_FILE_KEEP_END) {
      // Marks the offset as meaningful; without it the disk leaves the file's end alone.
      op.setsEnd = true;
      op.offset = end;
    }
    return Queue(AsFile(handle), std::move(op), notify, requestData);
  }

  // Changes nothing in the file. As the queue runs in order, its completion shows that everything
  // queued before it has been carried out.
  static uint32_t Marker(HExeFile handle, uint32_t notify, void* requestData) {
    FakeDiskOp op;
    op.kind = FakeDiskOpKind::Marker;
    return Queue(AsFile(handle), std::move(op), notify, requestData);
  }

  // Done (or unknown): 1. Otherwise, unless asked to answer at once, the
  // disk is stepped until the request is done, as a worker would.
  static uint32_t Wait(uint32_t requestId, uint32_t timeoutMs) {
    auto it = Requests().find(requestId);
    if (it == Requests().end()) return 1;
    Request request = it->second;
    if (request.disk->ops[request.index].done) return 1;
    if (timeoutMs == 0) return 0;
    // Older operations run first, and their completion procedures are called from inside this
    // wait: with 5, 6 and 7 queued, waiting for 6 runs 5 and 6 and leaves 7. There is no clock, so
    // any timeout but 0 acts alike.
    while (!request.disk->ops[request.index].done && request.disk->Step()) {
    }
    return request.disk->ops[request.index].done ? 1 : 0;
  }
};

FakeDiskPlatform::FakeDiskPlatform() {
  EDASSERTMSG(!current_, "one FakeDiskPlatform at a time");
  current_ = this;
  ExeIoProcs* procs = ExeIoGetProcs();
  saved_ = *procs;
  procs->fileOpen = FakeDiskPlatformProcs::Open;
  procs->fileClose = FakeDiskPlatformProcs::Close;
  procs->fileRead = FakeDiskPlatformProcs::Read;
  procs->fileWrite = FakeDiskPlatformProcs::Write;
  procs->fileFlush = FakeDiskPlatformProcs::Flush;
  procs->fileMarker = FakeDiskPlatformProcs::Marker;
  procs->requestWait = FakeDiskPlatformProcs::Wait;
}

FakeDiskPlatform::~FakeDiskPlatform() {
  ExeIoProcs* procs = ExeIoGetProcs();
  // Restores just the seven replaced slots, so changes made to other slots in the meantime
  // survive.
  procs->fileOpen = saved_.fileOpen;
  procs->fileClose = saved_.fileClose;
  procs->fileRead = saved_.fileRead;
  procs->fileWrite = saved_.fileWrite;
  procs->fileFlush = saved_.fileFlush;
  procs->fileMarker = saved_.fileMarker;
  procs->requestWait = saved_.requestWait;
  // Disks passed to Add live on after this object, while their callbacks point at File records
  // that die with it.
  for (auto& [name, disk] : disks_) disk->onCompleted = nullptr;
  Requests().clear();
  current_ = nullptr;
}

// The disk is not owned and must outlive this object, whose destructor still touches it.
void FakeDiskPlatform::Add(const std::u16string& path, FakeDisk* disk) { disks_.emplace_back(path, disk); }

FakeDisk* FakeDiskPlatform::Find(const std::u16string& path) {
  for (auto& [name, disk] : disks_) {
    // Paths must match exactly, letter case included; if one was added twice, the first wins.
    if (name == path) return disk;
  }
  return nullptr;
}
