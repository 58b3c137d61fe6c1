// One stream of a small archive holds stored bytes and a trailer length from
// the input (its CRC is right, the archive writes it) and is read back
// through the file-system layer, then decoded as text. Nothing may stop the
// program or read past a buffer, whatever the bytes claim.
#include "Archive/ArchiveFileApi.h"
#include "Base/rtl/FileApi.h"
#include "Platform/Exe/ExeIoApi.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

namespace {

// One file in memory behind the platform's file slots; queued requests wait
// until Drain (or a wait for one of them), then complete in order.
struct StreamFuzzDisk {
  std::vector<uint8_t> bytes;
  ExeFileCompleteFn proc = nullptr;
  uintptr_t user = 0;
  std::deque<ExeFileRequest> queue;
  std::vector<std::vector<uint8_t>> writes;  // parallel to queued writes' data
  uint32_t nextId = 1;
  uint32_t doneUpTo = 0;
};
StreamFuzzDisk* s_disk;

void Put(uint64_t offset, const void* data, uint32_t size) {
  if (s_disk->bytes.size() < offset + size) s_disk->bytes.resize(offset + size);
  if (size) memcpy(s_disk->bytes.data() + offset, data, size);
}
uint32_t Get(uint64_t offset, void* buffer, uint32_t size) {
  if (offset > s_disk->bytes.size() || size > s_disk->bytes.size() - offset) return 38;
  if (size) memcpy(buffer, s_disk->bytes.data() + offset, size);
  return 0;
}
bool Step() {
  if (s_disk->queue.empty()) return false;
  ExeFileRequest r = s_disk->queue.front();
  s_disk->queue.pop_front();
  if (r.op == EXE_FILE_OP_WRITE) {
    Put(r.offset, s_disk->writes.front().data(), r.size);
    s_disk->writes.erase(s_disk->writes.begin());
  } else if (r.op == EXE_FILE_OP_READ) {
    r.result = Get(r.offset, r.buffer, r.size);
  } else if (r.op == EXE_FILE_OP_FLUSH && r.offset != EXE_FILE_KEEP_END) {
    s_disk->bytes.resize(r.offset);
  }
  r.done = r.result ? 0 : r.size;
  s_disk->doneUpTo = r.requestId;
  uintptr_t user = s_disk->user;
  if (r.notify) s_disk->proc(reinterpret_cast<HExeFile>(s_disk), r.op, &r, &user);
  return true;
}
void Drain() {
  while (Step()) {
  }
}
uint32_t Queue(uint32_t op, uint32_t notify, void* data, uint64_t offset, void* buffer, uint32_t size) {
  ExeFileRequest r{};
  r.op = op;
  r.notify = notify;
  r.requestData = data;
  r.requestId = s_disk->nextId++;
  r.offset = offset;
  r.buffer = buffer;
  r.size = size;
  s_disk->queue.push_back(r);
  return r.requestId;
}

HExeFile Open(const wchar*, ExeFileCompleteFn proc, uint32_t* error, uint32_t, uintptr_t user,
              uint64_t* size, uint64_t* time) {
  s_disk->proc = proc;
  s_disk->user = user;
  *error = 0;
  if (size) *size = s_disk->bytes.size();
  if (time) *time = 0;
  return reinterpret_cast<HExeFile>(s_disk);
}
void Close(HExeFile, uint64_t end) {
  if (end != EXE_FILE_KEEP_END) s_disk->bytes.resize(end);
}
uint32_t Read(HExeFile, void* buffer, uint64_t offset, uint32_t size, uint32_t flags, void* data) {
  if (flags & EXE_FILE_AT_ONCE) return Get(offset, buffer, size);
  return Queue(EXE_FILE_OP_READ, flags & EXE_FILE_NOTIFY, data, offset, buffer, size);
}
uint32_t Write(HExeFile, const void* buffer, uint64_t offset, uint32_t size, uint32_t flags, void* data) {
  if (flags & EXE_FILE_AT_ONCE) {
    Put(offset, buffer, size);
    return 0;
  }
  auto* b = static_cast<const uint8_t*>(buffer);
  s_disk->writes.emplace_back(b, b + size);
  return Queue(EXE_FILE_OP_WRITE, flags & EXE_FILE_NOTIFY, data, offset, nullptr, size);
}
uint32_t Flush(HExeFile, uint32_t notify, uint64_t end, void* data) {
  return Queue(EXE_FILE_OP_FLUSH, notify, data, end, nullptr, 0);
}
uint32_t Marker(HExeFile, uint32_t notify, void* data) {
  return Queue(EXE_FILE_OP_MARKER, notify, data, 0, nullptr, 0);
}
uint32_t Wait(uint32_t id, uint32_t) {
  while (s_disk->doneUpTo < id && Step()) {
  }
  return 1;
}

// Puts the memory file into the procedure slots for one input.
struct SwapProcs {
  ExeIoProcs saved;
  explicit SwapProcs(StreamFuzzDisk* disk) {
    s_disk = disk;
    ExeIoProcs* p = ExeIoGetProcs();
    saved = *p;
    p->fileOpen = Open;
    p->fileClose = Close;
    p->fileRead = Read;
    p->fileWrite = Write;
    p->fileFlush = Flush;
    p->fileMarker = Marker;
    p->requestWait = Wait;
  }
  ~SwapProcs() {
    *ExeIoGetProcs() = saved;
    s_disk = nullptr;
  }
};

}  // namespace

// Reads (id, stream 0) as a user of the archive would, and decodes it as text.
static void ReadAndDecode(ExeArchiveFile* a, uint32_t id) {
  uint32_t opened = 0;
  Check(ExeArchiveOpenFile(a, id, 0, EXE_STREAM_READ, &opened));
  uint32_t size = 0;
  auto* data = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, 0, &size));
  Check(data && data[size] == 0 && data[size + 1] == 0);
  Check(size <= EXE_STREAM_MAX_SIZE);
  Check(ExeArchiveGetSize(a, id, 0) == size || size == 0);
  uint32_t units = 0;
  bool made = false;
  const wchar* text = ExeFileDecodeText(data, size, &units, &made);
  if (text) {
    volatile wchar last = text[units ? units - 1 : 0];
    (void)last;
    if (made) ExeFileFreeText(text);
  }
  ExeFileFreeData(data);
  ExeArchiveCloseFile(a, id, 0, &opened);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t length) {
  if (length < 2 || length > (1u << 20)) return 0;
  uint32_t size = uint32_t(length - 2);
  uint32_t trailer = (input[0] | input[1] << 8) % (size + 1);
  const uint8_t* stored = input + 2;

  StreamFuzzDisk disk;
  SwapProcs swap(&disk);
  uint32_t error = 0;
  ExeArchiveFile* a = ExeArchiveOpen(u"/fuzz/a.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
  Check(a != nullptr);
  static const char kOther[] = "a neighbouring stream";
  Check(ExeArchiveWriteRaw(a, 5, 0, kOther, sizeof kOther, 0));
  Check(ExeArchiveWriteRaw(a, 7, 0, stored, size, trailer));
  ReadAndDecode(a, 7);  // from the buffer just written
  Drain();
  ExeFileRelease(a);
  Drain();

  // From the disk, verified, into a read-only archive.
  a = ExeArchiveOpen(u"/fuzz/a.dat", EXE_ARCHIVE_READ_ONLY, &error, nullptr);
  Check(a != nullptr);
  ReadAndDecode(a, 7);
  ReadAndDecode(a, 7);  // the cached buffer
  ReadAndDecode(a, 5);
  ExeFileRelease(a);
  Drain();
  return 0;
}
