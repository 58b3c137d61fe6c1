// The file client's storing side: one install job per file being fetched.
// A job keeps the received bytes (or parks them as a staged copy in stream
// 255), decompresses them against the previous version kept under retired
// ids, verifies the checksum, expands them through the bloat step, writes
// stream 0 of the version id and links the base id to it.
#include "Archive/ArchiveFileApi.h"
#include "Archive/DnBloatApi.h"
#include "Archive/FcClientApi.h"
#include "Archive/FcClientInternal.h"
#include "Archive/FcDepApi.h"
#include "Base/compress/CmpApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeTimerApi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kRetired = FC_DEP_RETIRED_BIT;
constexpr uint32_t kKindUnknown = 0xFFFFFFFFu;

// Step results.
enum Step { kWaiting = 0, kFinished = 1, kNotReady = 2, kInteractive = 3 };

struct Job {
  uint32_t version = 0;
  uint32_t priority = 0;
  uint32_t base = 0;
  uint32_t reference = 0;
  bool staged = false;
  bool hasBytes = false;
  bool verified = false;  // the bytes are plain and passed their checksum
  uint32_t checksum = 0, size = 0, packed = 0;  // packed 0: the bytes are plain
  std::vector<uint8_t> bytes;
  DnBloatContinuation continuation = nullptr;
  uint32_t kind = kKindUnknown;
  int queue = 1;
  // Parked for an interactive context that is not registered: not stepped
  // again, so it does not cycle between its staged copy and memory.
  bool idle = false;
};

// What a step asks of the file client once its results are back in the job
// (a call made earlier would meet the job as it was).
struct StepWork {
  Job job;                // the step's copy of the job
  bool throttled = false;
  bool interactiveKnown = false;
  bool rerequest = false;
  bool loadTable = false;
  std::vector<uint8_t> table;
};

struct Jobs {
  std::mutex lock;
  ExeArchiveFile* archive = nullptr;
  EvtContext* interactive = nullptr;
  ExeTimerRec* timer = nullptr;
  bool testMode = false;
  uint32_t threshold = 0;
  bool throttled = false;
  std::unordered_map<uint32_t, Job*> byVersion;
  std::vector<Job*> queues[2];  // each ordered by band: priority 2, then 1, then 0
  std::atomic<bool> busy{false};  // one worker steps jobs at a time
};

Jobs j;

void Enqueue(Job* job, int queue) {
  auto& q = j.queues[queue];
  auto at = std::find_if(q.begin(), q.end(), [&](const Job* o) { return o->priority < job->priority; });
  q.insert(at, job);
  job->queue = queue;
}

void Dequeue(Job* job) {
  auto& q = j.queues[job->queue];
  q.erase(std::find(q.begin(), q.end(), job));
}

void Wake() {
  if (j.timer) ExeTimerSetDelay(j.timer, 0, true);
}

uint32_t Plain(uint32_t id) { return id & ~kRetired; }

void IdRange(uint32_t id, uint32_t* lo, uint32_t* hi) {
  *lo = *hi = 0;
  ExeArchiveGetIdRange(j.archive, id, lo, hi);
}

// Links id | bit 31 to the file `id` names and deletes the plain id.
void Retire(uint32_t id) {
  ExeArchiveDeleteFile(j.archive, id | kRetired);
  ExeArchiveLinkFile(j.archive, id | kRetired, id);
  ExeArchiveDeleteFile(j.archive, id);
}

// Tidies the ids around B and answers the reference version (or 0).
uint32_t Tidy(uint32_t base, uint32_t version) {
  for (int guard = 0; guard < 64; ++guard) {
    uint32_t lo = 0, hi = 0;
    IdRange(base, &lo, &hi);
    if (!lo) IdRange(base | kRetired, &lo, &hi);
    if (!lo) return 0;
    if (Plain(lo) < base) {
      ExeArchiveDeleteFile(j.archive, lo);
    } else if (Plain(hi) > version) {
      ExeArchiveDeleteFile(j.archive, hi);
    } else if ((!(lo & kRetired) && lo != version) || (!(hi & kRetired) && hi != version)) {
      if (!(lo & kRetired) && lo != version) Retire(lo);
      if (hi != lo && !(hi & kRetired) && hi != version) Retire(hi);
    } else if (hi == version) {
      return 0;
    } else if (ExeArchiveHasStream(j.archive, hi, 0)) {
      if (Plain(hi) < version) return Plain(hi);
      if (Plain(lo) < version) return Plain(lo);
      return 0;
    } else {
      ExeArchiveDeleteFile(j.archive, hi);
    }
  }
  return 0;
}

// Reads a whole stream; false when absent or unreadable.
bool ReadStream(uint32_t id, uint32_t stream, std::vector<uint8_t>* out) {
  uint32_t opened = 0;
  if (!ExeArchiveOpenFile(j.archive, id, stream, EXE_STREAM_READ, &opened)) return false;
  uint32_t size = 0;
  const void* data = ExeArchiveReadFile(j.archive, id, stream, &size);
  bool ok = data != nullptr;
  if (ok) out->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  if (data) ExeFileFreeData(data);
  ExeArchiveCloseFile(j.archive, id, stream, &opened);
  return ok;
}

bool WriteStream(uint32_t id, uint32_t stream, const void* data, uint32_t size, uint32_t flags) {
  uint32_t opened = 0;
  bool ok = ExeArchiveWriteFile(j.archive, id, stream, data, size, flags, &opened);
  if (opened) ExeArchiveCloseFile(j.archive, id, stream, &opened);
  return ok;
}

void DropBytes(Job* job) {
  job->verified = false;
  job->bytes.clear();
  job->bytes.shrink_to_fit();
  job->hasBytes = false;
}

// Writes the staged copy: the bytes, zero padding to 4, then checksum, size
// and packed size. A refused write leaves the client failed.
void Park(Job* job) {
  if (!job->hasBytes) return;
  std::vector<uint8_t> out(job->bytes);
  out.resize((out.size() + 3) & ~size_t(3), 0);
  for (uint32_t word : {job->checksum, job->size, job->packed})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
  if (WriteStream(job->version, FC_STAGED_STREAM, out.data(), uint32_t(out.size()), EXE_STREAM_PLAIN)) {
    job->staged = true;
  } else {
    LogMsg(2, "File %#x: staged copy not written", job->version);
    FcClientSetFailed();
  }
  DropBytes(job);
}

// Reads the staged copy back; false when it is invalid.
bool Unpark(Job* job, const std::vector<uint8_t>& raw) {
  if (raw.size() < FC_STAGED_TRAILER + 1) return false;
  ByteReader r(raw.data() + raw.size() - FC_STAGED_TRAILER, FC_STAGED_TRAILER);
  uint32_t checksum = 0, size = 0, packed = 0;
  if (!r.U32(&checksum) || !r.U32(&size) || !r.U32(&packed)) return false;
  uint32_t count = packed ? packed : size;
  if (count == 0 || count > raw.size() - FC_STAGED_TRAILER || size > FC_FILE_MAX) return false;
  job->checksum = checksum;
  job->size = size;
  job->packed = packed;
  job->bytes.assign(raw.begin(), raw.begin() + ptrdiff_t(count));
  job->hasBytes = true;
  return true;
}

uint32_t Checksum(const std::vector<uint8_t>& plain, uint32_t version) {
  uint8_t id[4] = {uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24)};
  return Crc32(Crc32(0, plain.data(), plain.size()), id, 4);
}

// Drops the bases the new table no longer lists, when both versions parse.
void Prune(uint32_t base, const std::vector<uint8_t>& oldTable, const std::vector<uint8_t>& newTable) {
  Array<FcDepPair> before, after;
  if (FcDepParse(uint32_t(oldTable.size()), oldTable.data(), &before) ||
      FcDepParse(uint32_t(newTable.size()), newTable.data(), &after)) {
    LogMsg(2, "File %#x: tables do not parse, not pruned", base);
    return;
  }
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < after.Count(); ++i) kept.push_back(after[i].baseId);
  std::sort(kept.begin(), kept.end());
  for (uint32_t i = 0; i < before.Count(); ++i) {
    const FcDepPair& p = before[i];
    if (std::binary_search(kept.begin(), kept.end(), p.baseId)) continue;
    for (uint32_t id : {p.versionId, p.baseId, p.versionId | kRetired, p.baseId | kRetired})
      ExeArchiveDeleteFile(j.archive, id);
  }
}

// Decompresses against the reference and verifies the checksum.
bool Verify(Job* job) {
  std::vector<uint8_t> reference;
  bool haveReference = job->reference && ReadStream(job->reference | kRetired, 0, &reference);
  std::vector<uint8_t> plain;
  bool ok = true;
  if (job->packed) {
    plain.resize(job->size);
    ok = CmpDecompress(plain.data(), job->size, job->bytes.data(), uint32_t(job->bytes.size()),
                       haveReference && !reference.empty() ? reference.data() : nullptr,
                       haveReference ? uint32_t(reference.size()) : 0);
  } else {
    plain = std::move(job->bytes);
    ok = plain.size() == job->size;
  }
  ok = ok && Checksum(plain, job->version) == job->checksum;
  job->reference = 0;
  if (!ok) return false;
  if ((job->base == FC_DEP_TABLE_BASE_ID || job->base == FC_OLD_TABLE_BASE_ID) && haveReference)
    Prune(job->base, reference, plain);
  job->bytes = std::move(plain);
  job->packed = 0;
  return true;
}

void Fail(StepWork* w) {
  Job* job = &w->job;
  DropBytes(job);
  job->staged = false;
  job->continuation = nullptr;
  w->rerequest = true;
}

Step Install(StepWork* w, bool shutdown) {
  Job* job = &w->job;
  if (!job->continuation) {
    job->reference = 0;
    job->staged = false;
    ExeArchiveDeleteFile(j.archive, job->version);
  }
  Array<uint8_t> output;
  if (job->base != FC_DEP_TABLE_BASE_ID) {
    bool failed = false;
    bool sliced = job->continuation || w->throttled;
    do {
      DnBloatFile(job->version, uint32_t(job->bytes.size()), job->bytes.data(), &failed, &output,
                  sliced ? &job->continuation : nullptr);
    } while (shutdown && job->continuation && !failed);
    if (failed) {
      Fail(w);
      return kWaiting;
    }
    if (job->continuation) return kNotReady;
  }
  const void* data = output.Count() ? static_cast<const void*>(&output[0]) : job->bytes.data();
  uint32_t size = output.Count() ? output.Count() : uint32_t(job->bytes.size());
  if (!WriteStream(job->version, 0, data, size, 0)) {
    LogMsg(2, "File %#x: not written", job->version);
    DropBytes(job);
    FcClientSetFailed();
    return kWaiting;
  }
  for (int guard = 0; guard < 64; ++guard) {
    uint32_t lo = 0, hi = 0;
    IdRange(job->base | kRetired, &lo, &hi);
    if (!lo || Plain(hi) <= job->version) break;
    ExeArchiveDeleteFile(j.archive, hi);
  }
  if (job->base != job->version && !ExeArchiveLinkFile(j.archive, job->base, job->version)) {
    LogMsg(2, "File %#x: not linked", job->version);
    DropBytes(job);
    FcClientSetFailed();
    return kWaiting;
  }
  if (job->base == FC_DEP_TABLE_BASE_ID) {
    w->loadTable = true;
    w->table = std::move(job->bytes);
  }
  DropBytes(job);
  return kFinished;
}

Step StepCopy(StepWork* w, bool inInteractive, bool shutdown) {
  Job* job = &w->job;
  if (shutdown && !job->continuation) {
    Park(job);
    return kFinished;
  }
  if (job->staged && !job->hasBytes) {
    std::vector<uint8_t> raw;
    if (!ReadStream(job->version, FC_STAGED_STREAM, &raw)) {
      job->staged = false;
      return kWaiting;
    }
    if (!Unpark(job, raw)) {
      LogMsg(2, "File %#x: invalid staged copy", job->version);
      ExeArchiveDeleteFile(j.archive, job->version);
      job->staged = false;
      w->rerequest = true;
      return kWaiting;
    }
  }
  if (!job->hasBytes) return kWaiting;
  if (!job->verified) {
    if (!Verify(job)) {
      LogMsg(2, "File %#x: check failed", job->version);
      Fail(w);
      return kWaiting;
    }
    job->verified = true;
  }
  // The table is never expanded: a file that only looks packed must not reach an expander.
  if (job->kind == kKindUnknown)
    job->kind = job->base == FC_DEP_TABLE_BASE_ID
                    ? 0
                    : DnBloatIncremental(uint32_t(job->bytes.size()), job->bytes.data());
  if ((job->kind & 1) && !inInteractive) {
    if (!w->interactiveKnown) {
      Park(job);
      job->idle = true;
      return kWaiting;
    }
    return kInteractive;
  }
  if (w->throttled && (job->kind & 2)) return kWaiting;
  return Install(w, shutdown);
}

// One step of a job, outside the job lock: on a copy of the job, whose
// results go back under the lock before the file client hears of them. While
// the step runs the job still holds its bytes or staged copy, so a delivery
// for it is refused and checks see it as it was.
Step StepJob(Job* job, bool inInteractive, bool shutdown) {
  StepWork w;
  {
    std::lock_guard hold(j.lock);
    w.job.version = job->version;
    w.job.priority = job->priority;
    w.job.base = job->base;
    w.job.reference = job->reference;
    w.job.staged = job->staged;
    w.job.hasBytes = job->hasBytes;
    w.job.verified = job->verified;
    w.job.checksum = job->checksum;
    w.job.size = job->size;
    w.job.packed = job->packed;
    w.job.bytes = std::move(job->bytes);
    w.job.continuation = job->continuation;
    w.job.kind = job->kind;
    w.job.idle = job->idle;
    w.throttled = j.throttled;
    w.interactiveKnown = j.interactive != nullptr;
  }
  Step result = StepCopy(&w, inInteractive, shutdown);
  {
    std::lock_guard hold(j.lock);
    job->reference = w.job.reference;
    job->staged = w.job.staged;
    job->hasBytes = w.job.hasBytes;
    job->verified = w.job.verified;
    job->checksum = w.job.checksum;
    job->size = w.job.size;
    job->packed = w.job.packed;
    job->bytes = std::move(w.job.bytes);
    job->continuation = w.job.continuation;
    job->kind = w.job.kind;
    job->idle = w.job.idle;
  }
  if (w.loadTable)
    FcLoadFileAndReport(w.job.version, w.job.base, uint32_t(w.table.size()), w.table.data());
  if (w.rerequest) FcRerequestFile(w.job.version, w.job.base);
  return result;
}

void FreeJob(Job* job) {
  Dequeue(job);
  j.byVersion.erase(job->version);
  delete job;
}

// One pass over a queue; bit 0: a job finished, bit 1: walk again.
int Process(int queue, bool shutdown) {
  std::unique_lock hold(j.lock);
  auto& q = j.queues[queue];
  for (size_t i = 0; i < q.size();) {
    Job* job = q[i];
    if (!shutdown && job->priority < j.threshold) return 0;
    if (!shutdown && ((!job->hasBytes && !job->staged && !job->continuation) || job->idle)) {
      ++i;  // waits for its bytes, or for an interactive context
      continue;
    }
    if (!shutdown && j.throttled && job->kind != kKindUnknown && (job->kind & 2)) return 0;
    hold.unlock();
    Step result = StepJob(job, queue == 0, shutdown);
    hold.lock();
    switch (result) {
      case kWaiting:
        if (!shutdown) {
          // A job waiting for bytes lets the walk go on to the next one.
          ++i;
          continue;
        }
        FreeJob(job);
        return 3;
      case kFinished:
        FreeJob(job);
        return 3;
      case kNotReady:
        return 2;
      case kInteractive:
        Dequeue(job);
        Enqueue(job, 0);
        continue;
    }
  }
  return 0;
}

// Works a queue until nothing more may be stepped; true when a job finished.
bool Drain(int queue, bool shutdown) {
  bool finished = false;
  for (;;) {
    int r = Process(queue, shutdown);
    finished |= (r & 1) != 0;
    if (!(r & 2)) return finished;
  }
}

int32_t TimerProc(uintptr_t) {
  bool expected = false;
  if (!j.busy.compare_exchange_strong(expected, true)) return 1;
  int r = Process(1, false);
  j.busy = false;
  FcPumpLocked((r & 1) != 0);
  if (r & 2) {
    std::lock_guard hold(j.lock);
    return j.throttled ? 1 : 0;
  }
  return EXE_TIMER_NONE;
}

}  // namespace

namespace {

// The interactive context ends: its queue is parked, and nothing more is
// handed to it.
void OnInteractiveShutdown(const EvtDispatchInfo*, const void*) {
  while (j.busy.exchange(true)) std::this_thread::yield();
  Drain(0, true);
  {
    std::lock_guard hold(j.lock);
    j.interactive = nullptr;
  }
  j.busy = false;
}

}  // namespace

void FcArchiveInit(ExeArchiveFile* archive, EvtContext* interactive, PropSet* block, bool testMode) {
  if (interactive) EvtRegister(EVT_SHUTDOWN, OnInteractiveShutdown, 0);
  std::lock_guard hold(j.lock);
  j.archive = archive;
  j.interactive = interactive;
  j.testMode = testMode;
  j.threshold = 0;
  j.throttled = false;
  if (!testMode) ExeTimerCreate(&j.timer, TimerProc, 0, 0, block);
}

void FcArchiveShutdown() {
  ExeTimerRec* timer = nullptr;
  {
    std::lock_guard hold(j.lock);
    timer = j.timer;
    j.timer = nullptr;
  }
  if (timer) ExeTimerKill(timer, true);
  while (j.busy.exchange(true)) std::this_thread::yield();
  Drain(1, true);
  Drain(0, true);
  std::lock_guard hold(j.lock);
  // Jobs that never got bytes are simply forgotten.
  for (int q = 0; q < 2; ++q) {
    for (Job* job : j.queues[q]) {
      j.byVersion.erase(job->version);
      delete job;
    }
    j.queues[q].clear();
  }
  EDASSERT(j.byVersion.empty());
  j.archive = nullptr;
  j.interactive = nullptr;
  j.busy = false;
}

int FcArchiveCheckFile(uint32_t priority, uint32_t version, uint32_t base, FcCheckResult* out) {
  *out = FcCheckResult{};
  std::lock_guard hold(j.lock);
  if (!j.archive) return 0;
  auto it = j.byVersion.find(version);
  if (it != j.byVersion.end()) {
    Job* job = it->second;
    if (job->priority < priority) {
      // The files it depends on are raised with it, so it is not left waiting on them.
      Array<FcDepPair> needed;
      needed.Add(FcDepPair{0, base});
      FcDepExpandState* state = nullptr;
      FcDepExpand(&needed, &state, false);
      if (state) FcDepExpandFree(state);
      needed.Add(FcDepPair{version, base});
      for (uint32_t i = 0; i < needed.Count(); ++i) {
        auto found = j.byVersion.find(needed[i].versionId);
        if (found == j.byVersion.end() || found->second->priority >= priority) continue;
        Dequeue(found->second);
        found->second->priority = priority;
        Enqueue(found->second, 1);
      }
      Wake();
    }
    out->reference = job->reference;
    out->staged = job->staged;
    out->hasBytes = job->hasBytes;
    return 0;
  }
  if (ExeArchiveHasStream(j.archive, version, 0)) {
    uint32_t lo = 0, hi = 0;
    IdRange(version, &lo, &hi);
    if (lo == base && hi == version) return 1;
  }
  Job* job = new Job;
  job->version = version;
  job->priority = priority;
  job->base = base;
  job->reference = Tidy(base, version);
  job->staged = ExeArchiveHasStream(j.archive, version, FC_STAGED_STREAM);
  j.byVersion.emplace(version, job);
  Enqueue(job, 1);
  if (job->staged && priority >= j.threshold) Wake();
  out->reference = job->reference;
  out->staged = job->staged;
  return 0;
}

bool FcArchiveReceive(uint32_t version, uint32_t reference, uint32_t checksum, uint32_t size,
                      uint32_t count, const uint8_t* data) {
  std::lock_guard hold(j.lock);
  if (!j.archive) return true;  // after shut-down the bytes are dropped
  auto it = j.byVersion.find(version);
  if (it == j.byVersion.end()) return false;
  Job* job = it->second;
  if (job->hasBytes || job->staged || job->continuation) return false;
  if (size > FC_FILE_MAX || count > FC_FILE_MAX || count == 0) return false;
  job->reference = reference;
  job->checksum = checksum;
  job->size = size;
  job->packed = count == size ? 0 : count;
  job->bytes.assign(data, data + count);
  job->hasBytes = true;
  if (job->priority < j.threshold) {
    Park(job);
  } else {
    Wake();
  }
  return true;
}

void FcArchiveSetMode(uint32_t threshold, bool throttled) {
  std::lock_guard hold(j.lock);
  if (!j.timer && !j.testMode) return;
  j.threshold = std::min<uint32_t>(threshold, 3);
  j.throttled = throttled;
  Wake();
}

void FcArchiveDemoteAll() {
  std::lock_guard hold(j.lock);
  for (auto& q : j.queues)
    for (Job* job : q) job->priority = 0;
}

void FcArchiveReconcile() {
  if (!j.archive) return;
  ExeArchiveSetAutoCommit(j.archive, false);
  Array<ArchiveFileInfo> rows;
  ExeArchiveListFiles(j.archive, &rows);
  Array<FcDepPair> pairs;
  FcDepListAll(&pairs);
  std::unordered_map<uint32_t, uint32_t> versionOf;
  for (uint32_t i = 0; i < pairs.Count(); ++i) versionOf[pairs[i].baseId] = pairs[i].versionId;
  std::vector<std::pair<uint32_t, uint32_t>> stale;
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    const ArchiveFileInfo& row = rows[i];
    if ((row.minId & kRetired) || row.minId < FC_RECONCILE_MIN_ID) continue;
    auto it = versionOf.find(row.minId);
    if (it != versionOf.end() && it->second != row.maxId) stale.emplace_back(row.minId, row.maxId);
  }
  std::sort(stale.begin(), stale.end());
  stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
  for (auto [lo, hi] : stale) {
    Retire(lo);
    if (hi != lo && !(hi & kRetired)) Retire(hi);
  }
  ExeArchiveSetAutoCommit(j.archive, true);
}

int FcArchiveStep() {
  {
    std::lock_guard hold(j.lock);
    if (!j.archive) return 0;
    EDASSERT(j.interactive && j.interactive == FcCallerContext());
  }
  bool expected = false;
  if (!j.busy.compare_exchange_strong(expected, true)) return 0;
  int r = Process(0, false);
  j.busy = false;
  FcPumpLocked((r & 1) != 0);
  return r & 1;
}

int FcTestRunJobs() {
  bool expected = false;
  if (!j.busy.compare_exchange_strong(expected, true)) return 0;
  bool finished = Drain(1, false);
  j.busy = false;
  FcPumpLocked(finished);
  return finished ? 1 : 0;
}

uint32_t FcTestJobCount() {
  std::lock_guard hold(j.lock);
  return uint32_t(j.byVersion.size());
}
