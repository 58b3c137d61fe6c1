#pragma once
// The platform procedures. Everything that reaches the operating system for
// running, quitting, sleeping, file input and output and sockets goes through
// one table of 30 procedures, ExeIoProcs, filled once by the platform layer at
// static initialisation. The Exe* entry points check their arguments, start
// the platform on first use and call the table. Tests may swap procedures in
// the table (ExeIoGetProcs) to fake files and sockets.
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/W9x/W9xSocketApi.h"

// ---- Platform error codes and files -----------------------------------------
// The error codes, the file handle, flags and request record are declared in
// Base/rtl/BaseOsApi.h: the base library's disk files use them too.

// The platform code for a POSIX errno value. Values outside the known set are
// logged ("Unexpected Win32 error [%#x]") and give EXE_ERROR_BAD_PATH.
uint32_t ExeIoErrorFromErrno(int err);
// The calling thread's last error (errno) as a platform code.
uint32_t ExeIoLastError();

// ---- The procedure table -----------------------------------------------------------

// A slot whose procedure this layer does not call with arguments of its own.
using ExeIoAnyProc = void (*)();

struct ExeIoProcs {
  void (*quit)();                                   // 0
  void (*run)();                                    // 1
  void (*startup)();                                // 2
  void (*shutdown)(uint32_t timeoutMs);             // 3
  void (*sleep)(uint32_t ms);                       // 4
  void (*notOffered)();                             // 5: fatal
  void* (*fileAlloc)(size_t size);                  // 6
  void (*fileFree)(void* block);                    // 7
  HExeFile (*fileOpen)(const wchar* path, ExeFileCompleteFn proc, uint32_t* error,
                       uint32_t flags, uintptr_t userData, uint64_t* size,
                       uint64_t* lastWriteTime);    // 8
  ExeIoAnyProc fileOpenEx;                          // 9: open with native arguments, not offered
  void (*fileClose)(HExeFile file, uint64_t end);   // 10
  uint32_t (*fileRead)(HExeFile file, void* buffer, uint64_t offset, uint32_t size,
                       uint32_t flags, void* requestData);  // 11
  uint32_t (*fileWrite)(HExeFile file, const void* buffer, uint64_t offset, uint32_t size,
                        uint32_t flags, void* requestData);  // 12
  uint32_t (*fileFlush)(HExeFile file, uint32_t notify, uint64_t end,
                        void* requestData);         // 13
  uint32_t (*programId)();                          // 14
  uint32_t (*requestWait)(uint32_t requestId, uint32_t timeoutMs);  // 15
  uint32_t (*fileMarker)(HExeFile file, uint32_t notify, void* requestData);  // 16
  void (*fileSetTime)(HExeFile file, uint64_t lastWriteTime);         // 17
  uint32_t (*socketConnect)(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify,
                            uintptr_t user, const void* initData, uint32_t initLength,
                            uintptr_t reserved1, uintptr_t reserved2, uintptr_t reserved3,
                            uint32_t sendBufferSize, uint32_t recvBufferSize);  // 18
  void (*socketRecheck)(SockNotifyFn notify, uint32_t socketId);              // 19
  int (*socketSend)(HExeSocket socket, const void* data, uint32_t length);    // 20
  int (*socketSendNotify)(HExeSocket socket, const void* data, uint32_t length,
                          uintptr_t user);                                    // 21
  void (*socketShutdown)(HExeSocket socket, int post);                        // 22
  void (*socketClose)(HExeSocket socket);                                     // 23
  ExeIoAnyProc socketSetNotifyProc;                 // 24: fatal
  void (*nop)();                                    // 25
  void (*socketSetNoDelay)(HExeSocket socket, int delay);                     // 26
  uint32_t (*none27)();                             // 27
  void (*none28)();                                 // 28
  void (*none29)(uintptr_t);                        // 29
};
static_assert(sizeof(ExeIoProcs) == 30 * sizeof(void*), "the table keeps its 30 slots");

// The table. The platform layer fills it before main; a test may swap slots
// and must put them back.
ExeIoProcs* ExeIoGetProcs();

// ---- Running and quitting -----------------------------------------------------------

// Starts the platform (worker threads and events). Safe from any thread, any
// number of times; the first call registers ExeIoShutdown to run at exit.
void ExeIoStartup();
// Stops the platform: drains the work queue, ends the workers and the socket
// thread, then the timer thread and the host-name lookup (pending lookups
// complete with no addresses), and waits for the named threads. Runs at
// process exit. Each wait is bounded (10 s): a thread stuck past it is left
// behind, and a work request that makes no progress for that long is no
// longer waited for.
void ExeIoShutdown();
// Test seam: the shut-down's bound in ms; 0 restores the 10 s.
void ExeIoTestSetShutdownTimeout(uint32_t timeoutMs);
// Blocks the calling (main) thread until ExeQuit; returns at once when the
// platform was never started or a quit was already asked for.
void ExeRun();
// Asks ExeRun to return. Any thread, any number of times; never undone.
void ExeQuit();
void ExeSleep(uint32_t ms);
// Test seam: stops the platform as its exit does and forgets a quit (and
// what a worker left behind by an earlier shut-down kept), so that the next
// use starts it afresh.
void ExeIoTestReset();

// ---- File entry points ----------------------------------------------------------------

// `path` must be a full path. On failure returns null with *error set.
HExeFile ExeFileOpen(const wchar* path, ExeFileCompleteFn proc, uint32_t* error, uint32_t flags,
                     uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime);
// Sets the end of the file unless `end` is EXE_FILE_KEEP_END, then drops the
// caller's reference; the file closes when its queued requests are done.
void ExeFileClose(HExeFile file, uint64_t end);
// Queued: the request id (never 0). With EXE_FILE_AT_ONCE: 0 on success or
// the platform code of the failure (see ExeFileRequest::result).
uint32_t ExeFileRead(HExeFile file, uint64_t offset, void* buffer, uint32_t size, uint32_t flags,
                     void* requestData);
uint32_t ExeFileWrite(HExeFile file, uint64_t offset, const void* buffer, uint32_t size,
                      uint32_t flags, void* requestData);
// Queues setting the end (unless KEEP_END) and flushing; the request's result
// holds the outcome.
uint32_t ExeFileFlush(HExeFile file, uint32_t notify, uint64_t end, void* requestData);
// Queues a request that does nothing: it completes after every earlier
// request on the file.
uint32_t ExeFileMarker(HExeFile file, uint32_t notify, void* requestData);
// 1 when the request is finished (or unknown), 0 when it is still queued or
// running after timeoutMs (0: answer at once; all ones: no limit). A pending
// read queued with EXE_FILE_SHARED that nothing before it holds back is run
// here, on the waiting thread, whatever the time-out.
uint32_t ExeFileWait(uint32_t requestId, uint32_t timeoutMs);
// Deletes a file by full path; true on success.
bool ExeFileDelete(const wchar* path);
// Moves the file `from` over the file `to` (full paths) in one step, as
// OsReplaceFile does: `to` names the old file or the new, never neither, and
// the new keeps the old one's permissions. False (the last error set, `from`
// left where it was) on failure.
bool ExeFileReplace(const wchar* from, const wchar* to);

// ---- Socket entry points ---------------------------------------------------------------
// The socket procedures of the table (see ExeSockApi.h for what each does and
// which events follow). Connect starts the platform first.

uint32_t ExeSocketConnect(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify,
                          uintptr_t user, const void* initData, uint32_t initLength,
                          uint32_t sendBufferSize, uint32_t recvBufferSize);
// With socketId 0, every socket of `notify`.
void ExeSocketRecheck(SockNotifyFn notify, uint32_t socketId);
int ExeSocketSend(HExeSocket socket, const void* data, uint32_t length);
void ExeSocketShutdown(HExeSocket socket, int post);
void ExeSocketClose(HExeSocket socket);
// Sets TCP_NODELAY to the inverse of `delay`.
void ExeSocketSetNoDelay(HExeSocket socket, int delay);
