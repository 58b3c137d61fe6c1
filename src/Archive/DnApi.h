#pragma once
// The download layer: game modules ask it for data files by id; it turns each
// list into a request group of the file client (at once, or collected into a
// batch while a mode other than 0 is set), keeps records of the requests that
// must survive a cancellation or a suspension, calls waiting procedures when
// everything asked for has arrived, and reports progress (DnTrack).
//
// Every call runs in the interactive event context, serially; the layer has
// no lock of its own (the file client locks its own state).
#include "Archive/FcClientApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <vector>

// Request flags of DnRequestFiles.
constexpr uint32_t DN_REQ_KEEP = 1;          // record in the kept list
constexpr uint32_t DN_REQ_RELEASE = 2;       // release the progress hold once handed over
constexpr uint32_t DN_REQ_NO_DEPS = 4;       // file-client option 0x20
constexpr uint32_t DN_REQ_URGENT = 8;        // priority 0; needs KEEP or MANIFEST
constexpr uint32_t DN_REQ_BACKGROUND = 0x10; // priority 2, over URGENT
constexpr uint32_t DN_REQ_ALL_FILES = 0x20;  // file-client option 0x40
constexpr uint32_t DN_REQ_MANIFEST = 0x10000;// record in the manifest list

// Progress statuses.
constexpr uint32_t DN_STATUS_CONNECTING = 0;
constexpr uint32_t DN_STATUS_DOWNLOADING = 2;
constexpr uint32_t DN_STATUS_DECOMPRESSING = 3;
constexpr uint32_t DN_STATUS_LOADING = 4;
constexpr uint32_t DN_STATUS_FAILED = 5;
constexpr uint32_t DN_PROGRESS_FULL = 4096;

using DnWaitProc = int (*)();
enum DnWaitList : int { DN_WAIT_ARRIVAL = 0, DN_WAIT_COMPLETE = 1 };

// Requests.
void DnRequestFiles(uint32_t count, const uint32_t* ids, uint32_t flags);
int32_t DnRequestGroup(uint32_t count, const uint32_t* ids, uint32_t flags);
int32_t DnSubmitBatch();
void DnSetMode(uint32_t mode);
void DnFlushRequests();
void DnRequestManifest1();
void DnRequestManifest1And2();
void DnCancelKeptList();
// 1: suspends (cancels what the records asked for that is not complete and
// frees the records of complete groups); 0: asks again for every record.
void DnSetPaused(int paused);

// Completion.
int DnWhenReady(DnWaitProc proc, int list);
void DnCancelWhenReady(DnWaitProc proc);
void DnPollDownloads(uint32_t* bytes);
void DnPollProgress(uint32_t* token, uint32_t* percent, uint32_t* status, uint32_t* bytes,
                    uint32_t* rate, int32_t* filesLeft);
int DnArchiveStep();
int DnStoreStep();
bool DnIsEnabled();
bool DnIsPending();
bool DnIsSuspended();
bool DnIsExclusive();

// Start-up.
void DnInit(int enabled);

// The progress tracker.
void DnTrackBegin(int hold, int exclusive);
void DnTrackEnd();
void DnTrackRelease();
// The report for a file-client state 0-4; percent and progress may be null.
void DnTrackPoll(uint32_t state, const FcStats& stats, uint32_t* token, uint32_t* percent,
                 uint32_t* progress, uint32_t* status, uint32_t* bytes, uint32_t* rate,
                 int32_t* filesLeft);
void DnTrackBytes(uint32_t state, const FcStats& stats, uint32_t* bytes);

// The names other modules know these by.
inline void DnSetClientPhase(uint32_t mode) { DnSetMode(mode); }
inline bool DnTrackIsMode2() { return DnIsExclusive(); }
inline void DnCancelPendingGroups() { DnFlushRequests(); }
inline void DnCancelPending() { DnFlushRequests(); }
inline bool DnIsDownloading() { return DnIsPending(); }
inline void DnTrackStart(int hold, int exclusive) { DnTrackBegin(hold, exclusive); }
inline void DnTrackStop() { DnTrackEnd(); }
inline void DnTrackGetStatus(uint32_t* token, uint32_t* percent, uint32_t* status,
                             uint32_t* bytes, uint32_t* rate, int32_t* filesLeft) {
  DnPollProgress(token, percent, status, bytes, rate, filesLeft);
}

// ---- Test seams ---------------------------------------------------------------
// What the layer asks of the file client and the archive; the real ones by default.
struct DnFcOps {
  uint32_t (*requestFiles)(const uint32_t* ids, uint32_t count, uint32_t flags);
  uint32_t (*groupState)(uint32_t group);
  void (*cancelGroup)(uint32_t group);
  void (*setMode)(uint32_t mode);
  uint32_t (*getStats)(FcStats* out);
  int (*archiveStep)();
  void (*setAutoCommit)(bool on);
};
// Null puts the real ones back.
void DnTestSetFcOps(const DnFcOps* ops);
// Empties every list, set and flag (enabled again) and the tracker.
void DnTestReset();
// The records of the kept (0) or manifest (1) list: their groups, in list order.
std::vector<int32_t> DnTestRecordGroups(int list);

// ---- Start-up and shut-down ---------------------------------------------------
// Main thread, no event context current. Nonzero to go on with start-up: the
// data archive is open (one open is counted on every path, so that
// DnShutdown's close balances it).
int DnStartUp();
// In an event context: 1 at once when disabled; else starts the file client
// on the archive and runs the start-up update window (1: go on).
int DnUpdateCheck(int installMode, uint32_t imageMode, int installFromDiscs, void* patchArgs,
                  uint32_t fullHostNames);
void DnSplashClose();
// Main thread after the event loop: closes the update window, stops the file
// client, closes the archive and frees the records without cancelling them.
void DnShutdown();

// What start-up and shut-down call; the real ones by default.
struct DnStartOps {
  int (*patchStartup)();
  int (*singleInstance)(const char* title, int* failed);
  void (*errorShow)(const char* message);
  int (*archiveOpen)(int open);
  void (*archiveClose)();
  void (*fcStartup)(uint32_t fullHostNames);
  void (*fcShutdown)();
  int (*splashRun)(int installMode, uint32_t imageMode, int installFromDiscs, void* patchArgs);
  void (*splashClose)();
};
// Null puts the real ones back.
void DnTestSetStartOps(const DnStartOps* ops);
