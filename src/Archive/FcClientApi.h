#pragma once
// The file client: keeps the data archive complete. Callers ask for files by
// base id in request groups; the client expands each request through the
// dependency table, filters what the archive already holds, asks the current
// file server for the rest in batches (at most 32 in flight, 16 per batch),
// stores what arrives through install jobs (difference decompression against
// the previous version, checksum, expansion, write, link) and tells the
// caller's event context when a whole group is present.
//
// Locks: the file client lock comes before the server lock and before the
// job lock. Job steps run outside the job lock, one worker at a time.
#include "Archive/FcSrvApi.h"
#include "Base/rtl/BaseTypesApi.h"

struct ExeArchiveFile;

// FcRequestFiles flags.
constexpr uint32_t FC_REQ_PRIORITY_MASK = 3;
constexpr uint32_t FC_REQ_POST_EVENT = 0x10;
constexpr uint32_t FC_REQ_NO_DEPENDENCIES = 0x20;
constexpr uint32_t FC_REQ_ALL_FILES = 0x40;
// FcSetMode bits.
constexpr uint32_t FC_MODE_THRESHOLD_MASK = 3;
constexpr uint32_t FC_MODE_THROTTLED = 1u << 30;
constexpr uint32_t FC_MODE_SELECTOR = 1u << 31;
// The code of the posted completion event; its data is the 4-byte group id.
constexpr uint32_t FC_EVENT_CODE = 0;
// Answers beyond the server states: the group is gone (complete or
// cancelled), and the client has failed (a table corrupt twice, a refused write).
constexpr uint32_t FC_STATE_DONE = 3;
constexpr uint32_t FC_STATE_FAILED = 4;
// Base ids of the system files.
constexpr uint32_t FC_BASE_FILE_BASE_ID = 4102;
constexpr uint32_t FC_OLD_TABLE_BASE_ID = 4096;
// The stream a parked (staged) copy lives in, and its trailer.
constexpr uint32_t FC_STAGED_STREAM = 255;
constexpr uint32_t FC_STAGED_TRAILER = 12;
// Archive files of at least this base id are reconciled with the table.
constexpr uint32_t FC_RECONCILE_MIN_ID = 8192;

struct FcQueryRecord {
  uint32_t baseFileId;
};

struct FcStats {
  uint32_t fileReceived;  // bytes of the file in transfer
  uint32_t fileCount;     // bytes it announced
  uint32_t settled;       // entries received, found staged or released unarrived
  uint32_t notFromServer; // of them, those that did not arrive from the server
  uint32_t released;
  uint32_t created;
  uint32_t totalBytes;
  uint32_t waiting;       // 1 while a group waits for expansion or no base file id is known
};
static_assert(sizeof(FcStats) == 32);

void FcStartup(ExeArchiveFile* archive, uint32_t hostFlags);
void FcShutdown();
uint32_t FcRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags);
uint32_t FcGroupState(uint32_t groupId);
void FcCancelGroup(uint32_t groupId);
uint32_t FcQueryBusy(FcQueryRecord* out);
uint32_t FcRequestBase();
void FcSetMode(uint32_t mode);
uint32_t FcGetStats(FcStats* out);
// Works the interactive queue once in the registered interactive context;
// 1 when a file was finished.
int FcArchiveStep();

// ---- Test seams ---------------------------------------------------------------
// What the client asks of the server connections; FcStartup uses FcSrv*.
struct FcServerOps {
  void (*sendBatch)(const uint32_t (*pairs)[2], uint32_t count);
  void (*sendCancel)();
  void (*setBusy)(bool busy);
  void (*dropCurrent)();
  uint32_t (*state)();
  void (*stats)(FcSrvStats* out);
};
// Starts without server connections and without the job timer: the test
// feeds the client through FcClientSrvClient() and works queue 1 with
// FcTestRunJobs. `interactive` registers the calling thread's event context
// (null: none is registered).
void FcTestStartup(ExeArchiveFile* archive, const FcServerOps* ops, bool interactive);
// Works queue 1 until it has nothing left it may step; 1 when a file finished.
int FcTestRunJobs();
// The interface FcSrvStart is given.
const FcSrvClient* FcClientSrvClient();
// In-flight count, outstanding list length (markers included), jobs alive.
uint32_t FcTestInFlight();
uint32_t FcTestOutstanding();
uint32_t FcTestJobCount();
// The next group id of the calling context.
void FcTestSetNextGroupId(uint32_t next);
