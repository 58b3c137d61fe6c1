#pragma once
// Between the file client's request side (FcClient.cpp) and its install jobs
// (FcArchive.cpp).
#include "Base/rtl/BaseTypesApi.h"

struct EvtContext;
struct ExeArchiveFile;
struct PropSet;

struct FcCheckResult {
  uint32_t reference = 0;  // the older version kept for a difference, or 0
  bool staged = false;     // a staged copy exists
  bool hasBytes = false;   // the job holds the file's bytes
};

// ---- Install jobs (FcArchive.cpp) -------------------------------------------------
// `interactive` is the context that works queue 0 (null: none); in test mode
// no job timer is made.
void FcArchiveInit(ExeArchiveFile* archive, EvtContext* interactive, PropSet* block, bool testMode);
void FcArchiveShutdown();
// 1 when the archive holds the file in its current version; else creates its job.
int FcArchiveCheckFile(uint32_t priority, uint32_t version, uint32_t base, FcCheckResult* out);
// False when the file has no job waiting for bytes (the delivery is refused).
bool FcArchiveReceive(uint32_t version, uint32_t reference, uint32_t checksum, uint32_t size,
                      uint32_t count, const uint8_t* data);
void FcArchiveSetMode(uint32_t threshold, bool throttled);
void FcArchiveDemoteAll();
void FcArchiveReconcile();

// The calling thread's event context, or null outside any.
EvtContext* FcCallerContext();

// ---- Request side (FcClient.cpp), each taking the client lock --------------------------
void FcRerequestFile(uint32_t version, uint32_t base);
// Loads the dependency table and takes the corrupt path on an error.
uint32_t FcLoadFileAndReport(uint32_t version, uint32_t base, uint32_t size, const void* data);
void FcClientSetFailed();
void FcPumpLocked(bool complete);
