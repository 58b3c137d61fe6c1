// File access by path or archive file id. Names are decoded first; ids go to
// the archive layer that the data archive module registers, paths to the disk
// files kept here on the platform file procedures.
//
// Disk files: one object per full path (compared ignoring case, as the system
// names files), shared by every HFile that opens the path, so a path open here
// is never opened twice at the platform (which would refuse the second
// writer) and a delete can see that it is open. The contents are read once,
// on the first lock, and kept in a reference-counted block that writes
// replace; locked blocks outlive replacement. A write that replaces the whole
// file is made whole in a new file beside it, which then takes its place.
#include "Base/rtl/FileApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"

#include <atomic>
#include <new>

namespace {

constexpr uint32_t kFileKey = HandleKey("file");
constexpr uint32_t kNameBase = 0x100;
constexpr uint32_t kIdsPerChar = 0xFF00;
constexpr uint32_t kWaitForever = 0xFFFFFFFF;
// Contents are handed out in one block with two zero bytes after them.
constexpr uint32_t kMaxContents = uint32_t(MEM_MAX_REQUEST) - 64;

// ---- Contents blocks -------------------------------------------------------------

// Header of a block of contents; the bytes follow it, then two zero bytes so
// that 16-bit text in it is always terminated.
struct FileData {
  std::atomic<int32_t> refs;
  uint32_t size;

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
  static FileData* Of(const void* bytes) {
    return reinterpret_cast<FileData*>(const_cast<void*>(bytes)) - 1;
  }
};
static_assert(sizeof(FileData) == 8, "contents stay 8-byte aligned");

FileData* FileDataAlloc(uint32_t size) {
  auto* data = static_cast<FileData*>(MEMALLOC(sizeof(FileData) + size_t(size) + 2, 0));
  new (&data->refs) std::atomic<int32_t>(1);
  data->size = size;
  data->Bytes()[size] = 0;
  data->Bytes()[size + 1] = 0;
  return data;
}

void FileDataRelease(FileData* data, bool wipe = false) {
  if (!data || data->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (wipe) MemWipe(data->Bytes(), data->size);
  MemFree(data);
}

// The full path of a disk path; false when none fits in the platform's
// limit, or for a server share (\\server\share), which nothing here reaches.
bool FullPath(const wchar* path, wchar (&full)[OS_MAX_PATH]) {
  if (!BaseOs().getFullPath(full, path, OS_MAX_PATH)) return false;
  return !(OsPathIsSeparator(full[0]) && OsPathIsSeparator(full[1]));
}

// ---- Disk files ----------------------------------------------------------------------

struct CFileDisk {
  ListLink link;  // in s_disks
  wchar* path;    // full path
  HExeFile file;
  uint32_t refs;
  // 0 when open for reading and writing; else the platform's code for the
  // read-write attempt, the file being open for reading only.
  uint32_t openCode;
  uint64_t lastWriteTime;  // at open
  uint64_t size;           // at open, then as written
  FileData* contents;      // null until read
  std::atomic<bool> secret;  // an opener said the contents hold a secret
};

// Guards the list and every disk object's fields.
OsCritSec s_diskLock = OS_CRITSEC_STATIC_INIT;
List<CFileDisk> s_disks(LIST_LINK_OFFSET(CFileDisk, link));

std::atomic<const FileArchiveLayer*> s_layer{nullptr};

// A path is open as one kind only: an archive is never also a disk file.
bool OpenAsArchive(const wchar* fullPath) {
  const FileArchiveLayer* layer = s_layer.load(std::memory_order_acquire);
  return layer && layer->isPathOpen && layer->isPathOpen(fullPath);
}

CFileDisk* FindDiskLocked(const wchar* fullPath) {
  for (CFileDisk* d = s_disks.First(); d; d = s_disks.Next(d)) {
    if (StrCmpNameW(d->path, fullPath) == 0) return d;
  }
  return nullptr;
}

// Completion of the queued flush that cuts a file: hands the result to the
// writer waiting for it.
void DiskComplete(HExeFile, uint32_t, ExeFileRequest* request, uintptr_t*) {
  static_cast<std::atomic<uint32_t>*>(request->requestData)
      ->store(request->result, std::memory_order_release);
}

CFileDisk* DiskOpen(const wchar* fullPath, uint32_t flags, uint32_t* error) {
  OsLockScope hold(&s_diskLock);
  if (OpenAsArchive(fullPath)) {
    *error = FILE_ERROR_SHARING;
    return nullptr;
  }
  if (CFileDisk* d = FindDiskLocked(fullPath)) {
    if ((flags & FILE_OPEN_WRITE) && d->openCode) {
      *error = d->openCode;
      return nullptr;
    }
    ++d->refs;
    if (flags & FILE_OPEN_SECRET) d->secret.store(true);
    return d;
  }
  uint32_t exeFlags = 0;
  if (flags & FILE_OPEN_WRITE) exeFlags |= EXE_FILE_WRITE;
  if (flags & FILE_OPEN_SHARED_READ) exeFlags |= EXE_FILE_READ_ONLY;
  uint32_t code = EXE_ERROR_NONE;
  uint64_t size = 0, time = 0;
  HExeFile file = BaseOs().fileOpen(fullPath, DiskComplete, &code, exeFlags, 0, &size, &time);
  if (!file) {
    *error = code ? code : FILE_ERROR_BAD_PATH;
    return nullptr;
  }
  auto* d = MEMNEW(CFileDisk);
  ListLinkInit(&d->link);
  d->path = StrDupW(fullPath);
  d->file = file;
  d->refs = 1;
  d->openCode = code;
  d->lastWriteTime = time;
  d->size = size;
  d->secret.store((flags & FILE_OPEN_SECRET) != 0);
  s_disks.AddTail(d);
  return d;
}

void DiskRelease(CFileDisk* d) {
  OsLockScope hold(&s_diskLock);
  EDASSERT(d->refs);
  if (--d->refs) return;
  s_disks.Unlink(d);
  BaseOs().fileClose(d->file, EXE_FILE_KEEP_END);
  FileDataRelease(d->contents, d->secret.load());
  MemFree(d->path);
  MemFree(d);
}

// The contents with one more reference, read on first use; null when unreadable.
FileData* DiskLockContents(CFileDisk* d) {
  OsLockScope hold(&s_diskLock);
  if (!d->contents) {
    if (d->size > kMaxContents) {
      LogMsgW(2, u"File: '%s' is too large to read (%llu bytes)", d->path,
              static_cast<unsigned long long>(d->size));
      return nullptr;
    }
    FileData* data = FileDataAlloc(uint32_t(d->size));
    if (data->size) {
      uint32_t code =
          BaseOs().fileRead(d->file, 0, data->Bytes(), data->size, EXE_FILE_AT_ONCE, nullptr);
      if (code) {
        LogMsgW(2, u"File: reading '%s' failed (%u)", d->path, code);
        FileDataRelease(data, d->secret.load());
        return nullptr;
      }
    }
    d->contents = data;
  }
  d->contents->refs.fetch_add(1, std::memory_order_relaxed);
  return d->contents;
}

// Sets the end of the file (unless EXE_FILE_KEEP_END) and flushes it to the
// disk; the platform does it on a worker.
uint32_t DiskFlush(HExeFile file, uint64_t end) {
  std::atomic<uint32_t> result{EXE_ERROR_BAD_PATH};
  uint32_t request = BaseOs().fileFlush(file, EXE_FILE_NOTIFY, end, &result);
  BaseOs().fileWait(request, kWaitForever);
  return result.load(std::memory_order_acquire);
}

// A temporary beside a disk file is its path with ".~" and eight hex digits.
constexpr uint32_t kTempSuffix = 10;
constexpr int kTempTries = 8;

// Makes a new file beside d's, its path in `temp`; null when none can be
// made (no room for the name, a folder that refuses new files).
HExeFile DiskCreateTemp(const CFileDisk* d, wchar (&temp)[OS_MAX_PATH]) {
  static std::atomic<uint32_t> s_serial{0};
  size_t length = StrLenW(d->path);
  if (length + kTempSuffix >= OS_MAX_PATH) return nullptr;
  MemCopy(temp, d->path, length * sizeof(wchar));
  temp[length] = u'.';
  temp[length + 1] = u'~';
  temp[length + kTempSuffix] = 0;
  for (int i = 0; i < kTempTries; ++i) {
    // Random, so that names left by a crash or taken by another process
    // are passed over; the serial keeps a failed random source going.
    uint8_t guid[16];
    BaseOs().createGuid(guid);
    uint32_t tag = (uint32_t(guid[0]) | uint32_t(guid[1]) << 8 | uint32_t(guid[2]) << 16 |
                    uint32_t(guid[3]) << 24) ^
                   s_serial.fetch_add(1, std::memory_order_relaxed);
    for (size_t k = 0; k < 8; ++k) {
      temp[length + 2 + k] = u"0123456789abcdef"[tag >> (28 - 4 * k) & 15];
    }
    // The platform takes only paths in their full form, which a name that
    // the suffix changes the meaning of would not be.
    wchar full[OS_MAX_PATH];
    if (!FullPath(temp, full) || StrCmpW(full, temp) != 0) return nullptr;
    uint32_t code = EXE_ERROR_NONE;
    HExeFile file = BaseOs().fileOpen(temp, DiskComplete, &code,
                                      EXE_FILE_WRITE | EXE_FILE_CREATE_NEW, 0, nullptr, nullptr);
    if (file) return file;
    if (code != EXE_ERROR_ACCESS) break;  // only a taken name is worth another try
  }
  return nullptr;
}

enum class Replace { kDone, kFailed, kInPlace };

// Writes the contents whole into a new file beside d's, flushed, and moves it
// over d's path, so that a write that fails part-way (a full disk, a size
// limit) leaves the old file as it was; d then holds the new file. kInPlace
// when no new file can be made or moved there (a link, a folder that refuses
// new files): the old file is untouched and only a write in place is left.
Replace DiskReplace(CFileDisk* d, const void* data, uint32_t size, uint32_t* code) {
  wchar temp[OS_MAX_PATH];
  HExeFile file = DiskCreateTemp(d, temp);
  if (!file) return Replace::kInPlace;
  *code = EXE_ERROR_NONE;
  if (size) *code = BaseOs().fileWrite(file, 0, data, size, EXE_FILE_AT_ONCE, nullptr);
  if (!*code) *code = DiskFlush(file, EXE_FILE_KEEP_END);
  if (!*code && BaseOs().fileReplace(temp, d->path)) {
    // Every opener shares d, so all of them now reach the new file.
    BaseOs().fileClose(d->file, EXE_FILE_KEEP_END);
    d->file = file;
    return Replace::kDone;
  }
  BaseOs().fileClose(file, EXE_FILE_KEEP_END);
  BaseOs().fileDelete(temp);
  return *code ? Replace::kFailed : Replace::kInPlace;
}

bool DiskWrite(CFileDisk* d, const void* data, uint32_t size, bool replace) {
  OsLockScope hold(&s_diskLock);
  uint32_t code = EXE_ERROR_NONE;
  Replace how = replace ? DiskReplace(d, data, size, &code) : Replace::kInPlace;
  if (how == Replace::kFailed) {
    // The old file and so its contents stay as they were.
    LogMsgW(2, u"File: writing '%s' failed (%u)", d->path, code);
    return false;
  }
  if (how == Replace::kInPlace) {
    // Flushed whether or not it cuts the file: a write that reports success
    // has reached the disk, as a replacing one has.
    if (size) code = BaseOs().fileWrite(d->file, 0, data, size, EXE_FILE_AT_ONCE, nullptr);
    if (!code) code = DiskFlush(d->file, replace && size < d->size ? size : EXE_FILE_KEEP_END);
  }
  // What the file now holds is known only when the write covered it all.
  FileDataRelease(d->contents, d->secret.load());
  d->contents = nullptr;
  if (code) {
    LogMsgW(2, u"File: writing '%s' failed (%u)", d->path, code);
    return false;
  }
  if (replace || size >= d->size) {
    d->contents = FileDataAlloc(size);
    MemCopy(d->contents->Bytes(), data, size);
    d->size = size;
  }
  return true;
}

// ---- File objects ----------------------------------------------------------------------

class CFileObject;
std::atomic<CFileObject*> s_fileDefault{nullptr};

class CFileObject final : public CHandleObject {
 public:
  static void* operator new(size_t size) { return MEMALLOC(size, MEM_FLAG_ZERO); }
  static void operator delete(void* block) { MemFree(block); }

  ~CFileObject() override {
    EDASSERTMSG(!m_lockCount, "file closed with its contents locked");
    EDASSERTMSG(!m_archive != !m_disk, "file object has neither or both stores");
    CFileObject* self = this;
    if (s_fileDefault.load(std::memory_order_acquire) == this) {
      EDASSERTMSG(!ExeGetContext(), "default archive destroyed inside an event context");
      s_fileDefault.compare_exchange_strong(self, nullptr);
    }
    if (m_disk) {
      DiskRelease(m_disk);
    } else if (m_isArchive) {
      m_layer->release(m_archive);
    } else {
      m_layer->closeFile(m_archive, m_id, m_stream, &m_opened);
    }
  }

  bool IsArchiveFile() const { return m_archive && !m_isArchive; }

  const FileArchiveLayer* m_layer;
  void* m_archive;  // the layer's archive object
  CFileDisk* m_disk;
  bool m_isArchive;  // the object of an HArchive
  uint32_t m_id;
  uint32_t m_stream;
  uint32_t m_flags;
  uint32_t m_opened;
  uint32_t m_lockCount;
  // Text blocks made by FileLockTextW for archive files: they are ours, not the layer's.
  Array<const void*> m_ownData{4};
};

CFileObject* GetFile(HandleRec* handle) {
  CHandleObject* object = HandleGetObject(handle, kFileKey);
  EDASSERTMSG(object, "null file handle");
  auto* file = dynamic_cast<CFileObject*>(object);
  EDASSERTMSG(file, "handle is not an HFile or HArchive");
  return file;
}

// The archive named, or the default; null when there is none.
CFileObject* ArchiveOf(HArchive archive) {
  if (!archive) return s_fileDefault.load(std::memory_order_acquire);
  CFileObject* a = GetFile(archive);
  EDASSERTMSG(a->m_isArchive, "handle is not an HArchive");
  return a;
}

CFileObject* RequireArchive(HArchive archive) {
  CFileObject* a = ArchiveOf(archive);
  EDASSERTMSG(a, "no archive and no default archive");
  return a;
}

void SetError(uint32_t* error, uint32_t code) {
  if (error) *error = code;
}

HFile OpenInArchive(CFileObject* a, uint32_t id, uint32_t stream, uint32_t flags,
                    uint32_t* error) {
  if (!a) {
    SetError(error, FILE_ERROR_ARGUMENT);
    return nullptr;
  }
  EDASSERTMSG(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~a->m_flags),
              "file asks for access its archive was not opened with");
  uint32_t opened = 0;
  if (!a->m_layer->openFile(a->m_archive, id, stream, flags & (FILE_OPEN_READ | FILE_OPEN_WRITE),
                            &opened)) {
    SetError(error, FILE_ERROR_NOT_FOUND);
    return nullptr;
  }
  auto* f = new CFileObject();
  f->m_layer = a->m_layer;
  f->m_archive = a->m_archive;
  f->m_id = id;
  f->m_stream = stream;
  f->m_flags = flags;
  f->m_opened = opened;
  return HandleCreate(f, "HFile", kFileKey);
}

void ReleaseData(CFileObject* f, const void* data) {
  if (f->m_disk) return FileDataRelease(FileData::Of(data), f->m_disk->secret.load());
  for (uint32_t i = 0; i < f->m_ownData.Count(); ++i) {
    if (f->m_ownData[i] == data) {
      f->m_ownData.DeleteAtUnordered(i);
      return FileDataRelease(FileData::Of(data));
    }
  }
  f->m_layer->freeData(data);
}

}  // namespace

// ---- File ids as names --------------------------------------------------------------------

void FileIdStreamToName(uint32_t id, uint32_t stream, wchar name[FILE_NAME_CHARS]) {
  EDASSERTMSG(id && id <= FILE_ID_MAX, "file id out of range");
  EDASSERTMSG(stream <= FILE_STREAM_MAX, "stream out of range");
  EDASSERT(name);
  uint32_t k = id - 1;
  name[0] = wchar(k % kIdsPerChar + kNameBase);
  name[1] = wchar(k / kIdsPerChar + kNameBase);
  name[2] = stream ? wchar(stream + kNameBase) : 0;
  name[3] = 0;
}

void FileIdToName(uint32_t id, wchar name[FILE_NAME_CHARS]) { FileIdStreamToName(id, 0, name); }

uint32_t FileNameToId(const wchar* name, uint32_t* stream) {
  EDASSERTMSG(name, "null file name");
  if (stream) *stream = 0;
  if (name[0] < kNameBase || name[1] < kNameBase) return 0;
  uint32_t s = 0;
  if (name[2]) {
    if (name[2] < kNameBase || name[3]) return 0;
    s = name[2] - kNameBase;
  }
  // Two characters up to 0xFFFF give exactly the ids 1 to FILE_ID_MAX.
  if (stream) *stream = s;
  return uint32_t(name[1] - kNameBase) * kIdsPerChar + uint32_t(name[0] - kNameBase) + 1;
}

// ---- Opening ------------------------------------------------------------------------------

HFile FileOpen(const wchar* path, uint32_t flags, uint32_t* error) {
  EDASSERTMSG(path, "FileOpen: null path");
  uint32_t stream;
  if (uint32_t id = FileNameToId(path, &stream)) {
    return OpenInArchive(s_fileDefault.load(std::memory_order_acquire), id, stream, flags, error);
  }
  wchar full[OS_MAX_PATH];
  if (!FullPath(path, full)) {
    SetError(error, FILE_ERROR_BAD_PATH);
    return nullptr;
  }
  uint32_t code = FILE_ERROR_BAD_PATH;
  CFileDisk* disk = DiskOpen(full, flags, &code);
  if (!disk) {
    SetError(error, code);
    return nullptr;
  }
  auto* f = new CFileObject();
  f->m_disk = disk;
  f->m_flags = flags;
  return HandleCreate(f, "HFile", kFileKey);
}

HFile FileOpenId(uint32_t id, uint32_t flags, uint32_t* error) {
  return FileOpenInArchive(nullptr, id, 0, flags, error);
}

HFile FileOpenInArchive(HArchive archive, uint32_t id, uint32_t stream, uint32_t flags,
                        uint32_t* error) {
  EDASSERTMSG(id, "FileOpenInArchive: file id 0");
  return OpenInArchive(ArchiveOf(archive), id, stream, flags, error);
}

HArchive FileOpenArchive(const wchar* path, uint32_t flags, uint32_t* error,
                         FileProgressProc progress) {
  if (!path) {
    SetError(error, FILE_ERROR_ARGUMENT);
    return nullptr;
  }
  EDASSERTMSG(!FileNameToId(path), "FileOpenArchive: an archive file id is no archive path");
  const FileArchiveLayer* layer = s_layer.load(std::memory_order_acquire);
  if (!layer) {
    LogMsg(2, "File: no archive layer to open an archive");
    SetError(error, FILE_ERROR_ARGUMENT);
    return nullptr;
  }
  wchar full[OS_MAX_PATH];
  if (!FullPath(path, full)) {
    SetError(error, FILE_ERROR_BAD_PATH);
    return nullptr;
  }
  {
    OsLockScope hold(&s_diskLock);
    if (FindDiskLocked(full)) {
      SetError(error, FILE_ERROR_SHARING);
      return nullptr;
    }
  }
  uint32_t code = FILE_ERROR_BAD_PATH;
  void* object = layer->open(full, flags, &code, progress);
  if (!object) {
    SetError(error, code);
    return nullptr;
  }
  auto* a = new CFileObject();
  a->m_layer = layer;
  a->m_archive = object;
  a->m_isArchive = true;
  a->m_flags = flags;
  return HandleCreate(a, "HArchive", kFileKey);
}

void FileSetDefaultArchive(HArchive archive) {
  EDASSERTMSG(!ExeGetContext(), "default archive set inside an event context");
  CFileObject* a = GetFile(archive);
  EDASSERTMSG(a->m_isArchive, "handle is not an HArchive");
  s_fileDefault.store(a, std::memory_order_release);
}

bool FileHasDefaultArchive() { return s_fileDefault.load(std::memory_order_acquire) != nullptr; }

void FileSetArchiveLayer(const FileArchiveLayer* layer) {
  s_layer.store(layer, std::memory_order_release);
}

const FileArchiveLayer* FileGetArchiveLayer() { return s_layer.load(std::memory_order_acquire); }

// ---- Contents -------------------------------------------------------------------------------

bool FileIsReady(HFile file) {
  CFileObject* f = GetFile(file);
  EDASSERTMSG(f->m_flags & FILE_OPEN_READ, "FileIsReady: file not opened for reading");
  if (f->m_disk) return true;  // read on the caller's thread when locked
  EDASSERTMSG(f->IsArchiveFile(), "FileIsReady: an archive has no contents");
  return f->m_layer->isFileReady(f->m_archive, f->m_id, f->m_stream);
}

const void* FileLockData(HFile file, uint32_t* size) {
  CFileObject* f = GetFile(file);
  EDASSERTMSG(size, "FileLockData: null size");
  EDASSERTMSG(f->m_flags & FILE_OPEN_READ, "FileLockData: file not opened for reading");
  *size = 0;
  if (f->m_disk) {
    FileData* data = DiskLockContents(f->m_disk);
    if (!data) return nullptr;
    ++f->m_lockCount;
    *size = data->size;
    return data->Bytes();
  }
  EDASSERTMSG(f->IsArchiveFile(), "FileLockData: an archive has no contents");
  uint32_t n = 0;
  const void* data = f->m_layer->readFile(f->m_archive, f->m_id, f->m_stream, &n);
  if (!data) return nullptr;
  ++f->m_lockCount;
  *size = n;
  return data;
}

const wchar* ExeFileDecodeText(const void* data, uint32_t size, uint32_t* units, bool* made) {
  EDASSERTMSG(units && made, "ExeFileDecodeText: null output");
  *units = 0;
  *made = false;
  auto* bytes = static_cast<const uint8_t*>(data);
  bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  // Little-endian 16-bit text with its mark is already what callers get; an
  // odd last byte is no character and would leave the text unterminated.
  if (little && !(size & 1)) {
    *units = size / 2;
    return reinterpret_cast<const wchar*>(bytes);
  }
  FileData* text;
  uint32_t count;
  if (little || big) {
    count = size / 2;
    text = FileDataAlloc(count * 2);
    auto* out = reinterpret_cast<wchar*>(text->Bytes());
    int high = big ? 0 : 1;  // which byte of a unit is the high one
    for (uint32_t i = 0; i < count; ++i) {
      out[i] = wchar(bytes[2 * i + high] << 8 | bytes[2 * i + 1 - high]);
    }
  } else if (size <= kMaxContents / 2 - 2) {
    // One byte gives at most one 16-bit unit; the contents are terminated.
    text = FileDataAlloc((size + 1) * 2);
    auto* out = reinterpret_cast<wchar*>(text->Bytes());
    out[0] = 0xFEFF;
    auto* ansi = reinterpret_cast<const char*>(bytes);
    count = 1 + uint32_t(BaseOs().ansiToWide(out + 1, ansi, int(size + 1)));
    text->size = count * 2;
  } else {
    LogMsg(2, "File: text of %u bytes is too large to convert", size);
    return nullptr;
  }
  reinterpret_cast<wchar*>(text->Bytes())[count] = 0;
  *units = count;
  *made = true;
  return reinterpret_cast<const wchar*>(text->Bytes());
}

void ExeFileFreeText(const wchar* text) {
  if (text) FileDataRelease(FileData::Of(text));
}

const wchar* FileLockTextW(HFile file, uint32_t* length) {
  if (length) *length = 0;
  uint32_t size;
  const void* bytes = FileLockData(file, &size);
  if (!bytes) return nullptr;
  CFileObject* f = GetFile(file);
  uint32_t units;
  bool made;
  const wchar* text = ExeFileDecodeText(bytes, size, &units, &made);
  if (!made) {
    // The locked contents themselves, or nothing when they could not be decoded.
    if (!text) FileUnlockData(file, bytes);
    if (text && length) *length = units;
    return text;
  }
  FileUnlockData(file, bytes);
  ++f->m_lockCount;
  if (!f->m_disk) f->m_ownData.Add(text);
  if (length) *length = units;
  return text;
}

void FileUnlockData(HFile file, const void* data) {
  CFileObject* f = GetFile(file);
  EDASSERTMSG(data, "FileUnlockData: null contents");
  EDASSERTMSG(f->m_flags & FILE_OPEN_READ, "FileUnlockData: file not opened for reading");
  EDASSERTMSG(f->m_lockCount, "FileUnlockData: contents not locked");
  --f->m_lockCount;
  ReleaseData(f, data);
}

bool FileWrite(HFile file, const void* data, uint32_t size) {
  CFileObject* f = GetFile(file);
  EDASSERTMSG(f->m_flags & FILE_OPEN_WRITE, "FileWrite: file not opened for writing");
  EDASSERTMSG(data, "FileWrite: null data");
  if (f->m_disk) return DiskWrite(f->m_disk, data, size, f->m_flags & FILE_OPEN_REPLACE);
  EDASSERTMSG(f->IsArchiveFile(), "FileWrite: an archive has no contents");
  if (f->m_layer->writeFile(f->m_archive, f->m_id, f->m_stream, data, size, &f->m_opened)) {
    return true;
  }
  LogMsg(2, "File: writing file 0x%x stream 0x%x failed", f->m_id, f->m_stream);
  return false;
}

uint64_t FileGetTime(HandleRec* fileOrArchive) {
  CFileObject* f = GetFile(fileOrArchive);
  if (f->m_disk) {
    OsLockScope hold(&s_diskLock);
    return f->m_disk->lastWriteTime;
  }
  return f->m_layer->getTime(f->m_archive);
}

uint64_t FileGetSize(HandleRec* fileOrArchive) {
  CFileObject* f = GetFile(fileOrArchive);
  if (f->m_disk) {
    OsLockScope hold(&s_diskLock);
    return f->m_disk->size;
  }
  return f->m_layer->getSize(f->m_archive, f->m_id, f->m_stream);
}

void* FileGetObject(HandleRec* fileOrArchive) {
  CFileObject* f = GetFile(fileOrArchive);
  return f->m_disk ? static_cast<void*>(f->m_disk) : f->m_archive;
}

// ---- Archive maintenance -----------------------------------------------------------------------

int FileDelete(const wchar* path, uint32_t* error) {
  EDASSERTMSG(path, "FileDelete: null path");
  if (uint32_t id = FileNameToId(path)) {
    CFileObject* a = s_fileDefault.load(std::memory_order_acquire);
    if (!a) {
      SetError(error, FILE_ERROR_ARGUMENT);
      return 0;
    }
    if (!a->m_layer->deleteFile(a->m_archive, id)) {
      SetError(error, FILE_ERROR_NOT_FOUND);
      return 0;
    }
    return 1;
  }
  wchar full[OS_MAX_PATH];
  if (!FullPath(path, full)) {
    SetError(error, FILE_ERROR_BAD_PATH);
    return 0;
  }
  OsLockScope hold(&s_diskLock);  // nobody opens the path while it goes
  if (FindDiskLocked(full) || OpenAsArchive(full)) {
    SetError(error, FILE_ERROR_SHARING);
    return 0;
  }
  if (!BaseOs().fileDelete(full)) {
    // The platform's own error: errno may be left over from an earlier call
    // (a folder is refused without any failing system call).
    uint32_t code = BaseOs().getLastError();
    bool missing = code == OS_ERROR_FILE_NOT_FOUND || code == OS_ERROR_PATH_NOT_FOUND;
    SetError(error, missing ? FILE_ERROR_NOT_FOUND : FILE_ERROR_ACCESS);
    return 0;
  }
  return 1;
}

// As opening an archive file, these two find nothing without a default archive.
int FileDeleteId(HArchive archive, uint32_t id) {
  EDASSERTMSG(id, "FileDeleteId: file id 0");
  CFileObject* a = ArchiveOf(archive);
  return a && a->m_layer->deleteFile(a->m_archive, id) ? 1 : 0;
}

bool FileArchiveHasStream(HArchive archive, uint32_t id, uint32_t stream) {
  EDASSERTMSG(id, "FileArchiveHasStream: file id 0");
  CFileObject* a = ArchiveOf(archive);
  return a && a->m_layer->hasStream(a->m_archive, id, stream);
}

bool FileArchiveHasName(HArchive archive, const wchar* name) {
  uint32_t stream;
  uint32_t id = FileNameToId(name, &stream);
  return id && FileArchiveHasStream(archive, id, stream);
}

void FileArchiveGetIdRange(HArchive archive, uint32_t id, uint32_t* first, uint32_t* last) {
  EDASSERTMSG(first && last, "FileArchiveGetIdRange: null output");
  *first = 0;
  *last = 0;
  CFileObject* a = RequireArchive(archive);
  a->m_layer->getIdRange(a->m_archive, id, first, last);
}

void FileArchiveSetAutoCommit(HArchive archive, bool on) {
  CFileObject* a = RequireArchive(archive);
  a->m_layer->setAutoCommit(a->m_archive, on);
}
