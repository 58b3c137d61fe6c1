#pragma once
// What the base library needs from the operating system, declared here and
// filled by the platform layer: files, full paths, the program's own path,
// the clock, the code page, the last error, random GUIDs, the command line
// and the shell. The base library calls nothing above it; the platform fills
// the table from a static initialiser that runs before every other one, so
// base code is usable from any static initialiser of the program and of
// every test binary (both link every library whole).
#include "Base/rtl/BaseTypesApi.h"

// ---- Error numbers -----------------------------------------------------------------
// The numbering the system was written for; the platform translates POSIX
// errors into it once.

constexpr uint32_t OS_ERROR_SUCCESS = 0;
constexpr uint32_t OS_ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t OS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t OS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t OS_ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t OS_ERROR_ACCESS_DENIED = 5;
constexpr uint32_t OS_ERROR_INVALID_HANDLE = 6;
constexpr uint32_t OS_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t OS_ERROR_NO_MORE_FILES = 18;
constexpr uint32_t OS_ERROR_GEN_FAILURE = 31;
constexpr uint32_t OS_ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t OS_ERROR_FILE_EXISTS = 80;
constexpr uint32_t OS_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t OS_ERROR_DISK_FULL = 112;
constexpr uint32_t OS_ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t OS_ERROR_INVALID_NAME = 123;
constexpr uint32_t OS_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t OS_ERROR_BUSY = 170;
constexpr uint32_t OS_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t OS_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t OS_ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr uint32_t OS_ERROR_CANT_RESOLVE_FILENAME = 1921;

// ---- Platform files ------------------------------------------------------------------
// The platform's file procedures (Platform/Exe/ExeIoApi.h) work on these.

// Platform error codes, shared by every file operation.
constexpr uint32_t EXE_ERROR_NONE = 0;
constexpr uint32_t EXE_ERROR_NOT_FOUND = 2;
constexpr uint32_t EXE_ERROR_BAD_PATH = 3;  // also every other failure
constexpr uint32_t EXE_ERROR_ACCESS = 4;    // access denied or already exists
constexpr uint32_t EXE_ERROR_SHARING = 5;   // the file is open elsewhere in a conflicting way
constexpr uint32_t EXE_ERROR_WOULD_WAIT = 7;  // an EXE_FILE_CACHED read would wait for the device

struct ExeFile;  // a reference-counted platform file
using HExeFile = ExeFile*;

// Open flags.
constexpr uint32_t EXE_FILE_WRITE = 1;       // write access wanted: no read-only fallback
constexpr uint32_t EXE_FILE_MUST_EXIST = 4;  // never create the file
constexpr uint32_t EXE_FILE_READ_ONLY = 8;   // open for reading only (not with EXE_FILE_WRITE)
// With EXE_FILE_WRITE only: the file is made here and now; one that exists
// fails with EXE_ERROR_ACCESS, so a name tried this way is never shared.
constexpr uint32_t EXE_FILE_CREATE_NEW = 16;

// Read and write flags.
constexpr uint32_t EXE_FILE_NOTIFY = 1;   // a queued request ends with the completion procedure
constexpr uint32_t EXE_FILE_AT_ONCE = 2;  // done on the calling thread: no queue, no completion
// A queued read that no other read waits on: it may run beside the file's
// other such reads and ahead of them, and a thread waiting for it may run it
// itself (its completion then runs on that thread). Writes, flushes, markers
// and other reads keep their queue order against it.
constexpr uint32_t EXE_FILE_SHARED = 4;
// With EXE_FILE_AT_ONCE on a read: only bytes that the system holds in memory
// are read, never waiting for the device. When any of them would wait (or the
// platform cannot tell, or the read fails or ends early) the result is
// EXE_ERROR_WOULD_WAIT and the buffer's contents are undefined: the caller
// queues the read instead, which reports a real failure.
constexpr uint32_t EXE_FILE_CACHED = 8;

// An end position that keeps the file's size (close and flush).
constexpr uint64_t EXE_FILE_KEEP_END = ~uint64_t(0);

// Operations of queued requests.
constexpr uint32_t EXE_FILE_OP_FLUSH = 0;
constexpr uint32_t EXE_FILE_OP_READ = 1;
constexpr uint32_t EXE_FILE_OP_MARKER = 2;
constexpr uint32_t EXE_FILE_OP_WRITE = 3;

// One queued request as its completion procedure sees it.
struct ExeFileRequest {
  uint32_t op;        // EXE_FILE_OP_*
  uint32_t notify;    // nonzero: the completion procedure is called
  void* requestData;  // the caller's pointer
  uint32_t requestId;
  // 0, or the platform code of the failure: a failed flush, a failed or
  // short write (a full disk included), a failed read or one that ended
  // before `size` bytes (the rest of the buffer is then zero).
  uint32_t result;
  uint64_t offset;    // read and write: the file position; flush: the new end or KEEP_END
  void* buffer;       // read and write
  uint32_t size;      // read and write: bytes asked for
  uint32_t done;      // read and write: bytes transferred
  uint32_t shared;    // a read queued with EXE_FILE_SHARED
};

// Called on a worker thread after a queued request with notify set; `userData`
// points to the word given at open. It takes its own locks.
using ExeFileCompleteFn = void (*)(HExeFile file, uint32_t op, ExeFileRequest* request,
                                   uintptr_t* userData);

// ---- The table ---------------------------------------------------------------------------
// Each slot does what the platform entry point named beside it does.

struct BaseOsProcs {
  // Files (ExeFileOpen, ExeFileClose, ExeFileRead, ExeFileWrite, ExeFileFlush,
  // ExeFileWait, ExeFileDelete, ExeFileReplace).
  HExeFile (*fileOpen)(const wchar* path, ExeFileCompleteFn proc, uint32_t* error, uint32_t flags,
                       uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime);
  void (*fileClose)(HExeFile file, uint64_t end);
  uint32_t (*fileRead)(HExeFile file, uint64_t offset, void* buffer, uint32_t size,
                       uint32_t flags, void* requestData);
  uint32_t (*fileWrite)(HExeFile file, uint64_t offset, const void* buffer, uint32_t size,
                        uint32_t flags, void* requestData);
  uint32_t (*fileFlush)(HExeFile file, uint32_t notify, uint64_t end, void* requestData);
  uint32_t (*fileWait)(uint32_t requestId, uint32_t timeoutMs);
  bool (*fileDelete)(const wchar* path);
  bool (*fileReplace)(const wchar* from, const wchar* to);
  // Paths (OsGetFullPath, OsGetExePath).
  int (*getFullPath)(wchar* out, const wchar* path, int size);
  void (*getExePath)(wchar* buffer, int size);
  // The platform clock (ExeTimeGetMs, ExeTimeGetFileTime).
  uint32_t (*timeGetMs)();
  uint64_t (*timeGetFileTime)();
  // The code page (OsAnsiToWide), the last error (OsGetLastError), random
  // GUIDs (OsCreateGuid).
  int (*ansiToWide)(wchar* out, const char* text, int size);
  uint32_t (*getLastError)();
  int (*createGuid)(uint8_t out[16]);
  // The program's command line (OsGetCommandLine); opening a page or file
  // with the user's program for it (OsShellOpen).
  const wchar* (*getCommandLine)();
  void (*shellOpen)(const char* target);
};

// The filled table; a slot the platform has not filled is a programming error.
const BaseOsProcs& BaseOs();
// Fills the table (the platform, once, before main).
void BaseOsSetProcs(const BaseOsProcs& procs);
