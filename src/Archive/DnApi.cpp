// Download requests, batches, records and the procedures waiting for them.
#include "Archive/DnApi.h"

#include "Archive/DnArchiveApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ConstManifestApi.h"
#include "Archive/DnTrackInternal.h"

#include <algorithm>
#include <list>

namespace {

// Passes file requests to a table of operations and follows them until they settle. In a mode
// other than 0, ids gather in a batch that goes out as one group when the flags change, the mode
// is set, or another call needs it sent. Requests flagged as kept or manifest also leave a record,
// so that a pause can cancel them and its end can ask again. Each poll submits the batch, steps
// the archive and reads the statistics; once all is settled it runs the waiting procedures. All of
// this shares the single state object below.
void RealSetAutoCommit(bool on) { DnArchiveSetAutoCommit(on); }

const DnFcOps kRealOps = {FcRequestFiles, FcGroupState, FcCancelGroup, FcSetMode,
                          FcGetStats,     FcArchiveStep, RealSetAutoCommit};

// A group of -1 marks a request made during a suspension: nothing was sent, so there is nothing to
// query or cancel.
struct Record {
  std::vector<uint32_t> ids;
  uint32_t flags;
  int32_t group;
};

// All ids in the batch share batchFlags. The pending flag is set by sending a group and cleared by
// the poll that finds everything settled.
struct State {
  const DnFcOps* ops = &kRealOps;
  bool enabled = false;
  bool pending = false;
  bool suspended = false;
  uint32_t mode = 0;
  std::vector<uint32_t> batch;
  uint32_t batchFlags = 0;
  std::list<Record> kept;
  std::list<Record> manifest;
  std::vector<DnWaitProc> waiters[2];  // sorted by address
};

State s;

bool Recorded(uint32_t flags) { return flags & (DN_REQ_KEEP | DN_REQ_MANIFEST); }

void AddRecord(const uint32_t* ids, uint32_t count, uint32_t flags, int32_t group) {
  // The manifest list wins when both record flags are set.
  auto& list = (flags & DN_REQ_MANIFEST) ? s.manifest : s.kept;
  list.push_back(Record{std::vector<uint32_t>(ids, ids + count), flags, group});
}

// States beyond done count as complete too. Callers must rule out group -1 first.
bool GroupComplete(int32_t group) {
  return s.ops->groupState(uint32_t(group)) >= FC_STATE_DONE;
}

// Cancels what the records asked for that is not complete and frees the
// records of complete groups; records of cancelled groups stay, so that the
// end of a suspension can ask again.
void CancelList(std::list<Record>& list) {
  for (auto it = list.begin(); it != list.end();) {
    if (it->group == -1) {
      ++it;
    } else if (!GroupComplete(it->group)) {
      s.ops->cancelGroup(uint32_t(it->group));
      ++it;
    } else {
      it = list.erase(it);
    }
  }
}

// Unlike CancelList, this forgets every record, so the end of a suspension will not ask for them
// again.
void CancelIncompleteAndFree(std::list<Record>& list) {
  for (const Record& r : list)
    if (r.group != -1 && !GroupComplete(r.group)) s.ops->cancelGroup(uint32_t(r.group));
  list.clear();
}

// Gives the place where the procedure belongs, which may be the end or hold another one; callers
// must compare before using it as a match.
auto FindWaiter(std::vector<DnWaitProc>& set, DnWaitProc proc) {
  return std::lower_bound(set.begin(), set.end(), proc, [](DnWaitProc a, DnWaitProc b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  });
}

// Each pass takes the current last procedure: the ones called may add or
// remove waiters.
void RunWaiters(std::vector<DnWaitProc>& set) {
  while (!set.empty()) {
    DnWaitProc proc = set.back();
    // Removed before the call, so the procedure can register itself again without being taken for
    // a duplicate.
    set.pop_back();
    proc();
  }
}

// The batch goes out first, so its group is already created when the statistics are read.
uint32_t Poll(FcStats* stats) {
  DnSubmitBatch();
  s.ops->archiveStep();
  uint32_t state = s.ops->getStats(stats);
  return state;
}

void AfterPoll(uint32_t state, const FcStats& stats) {
  if (stats.settled != stats.created) return;
  // Cleared before the waiters run, so that a request one of them sends marks the state pending
  // again.
  s.pending = false;
  RunWaiters(s.waiters[DN_WAIT_ARRIVAL]);
  // Settled is not yet done: with any other state the completion waiters and the records stay for
  // a later poll.
  if (state != FC_STATE_DONE) return;
  // During a suspension the records are still needed to ask again at its end.
  if (!s.suspended) DnFreeRecords();
  RunWaiters(s.waiters[DN_WAIT_COMPLETE]);
}

}  // namespace

const DnFcOps& DnOps() { return *s.ops; }
bool DnEnabledFlag() { return s.enabled; }

void DnRequestFiles(uint32_t count, const uint32_t* ids, uint32_t flags) {
  if (count && s.enabled) {
    // One group carries one set of flags, so a batch with different flags is sent before these ids
    // are taken.
    if (!s.batch.empty() && (s.mode == 0 || flags != s.batchFlags)) DnSubmitBatch();
    if (s.mode != 0) {
      s.batch.insert(s.batch.end(), ids, ids + count);
      s.batchFlags = flags;
      // A release asked for with these ids is put off until the batch has been submitted.
      return;
    }
    int32_t group = DnRequestGroup(count, ids, flags);
    if (Recorded(flags)) AddRecord(ids, count, flags, group);
  }
  // Also reached with no ids or with the layer disabled, so a release takes effect even when
  // nothing is requested.
  if (flags & DN_REQ_RELEASE) DnTrackRelease();
}

int32_t DnRequestGroup(uint32_t count, const uint32_t* ids, uint32_t flags) {
  EDASSERTMSG(count > 0, "DnRequestGroup: no ids");
  EDASSERTMSG(s.enabled, "DnRequestGroup: the download layer is disabled");
  EDASSERTMSG(!(flags & DN_REQ_URGENT) || Recorded(flags),
              "DnRequestGroup: an urgent request must be recorded");
  EDASSERTMSG(!(flags & DN_REQ_URGENT) || !DnIsExclusive(),
              "DnRequestGroup: an urgent request while tracking exclusively");
  // Recorded requests are held back during a suspension, and the -1 goes into their record;
  // unrecorded ones are still sent.
  if (s.suspended && Recorded(flags)) return -1;
  // Background takes precedence over urgent, giving 2; urgent alone gives 0 and everything else 1.
  // The options below are added to that number.
  uint32_t fcFlags = (flags & DN_REQ_BACKGROUND) ? 2 : (flags & DN_REQ_URGENT) ? 0 : 1;
  if (flags & DN_REQ_NO_DEPS) fcFlags |= FC_REQ_NO_DEPENDENCIES;
  if (flags & DN_REQ_ALL_FILES) fcFlags |= FC_REQ_ALL_FILES;
  int32_t group = int32_t(s.ops->requestFiles(ids, count, fcFlags));
  s.pending = true;
  return group;
}

// Returns 0 for an empty batch and -1 when a suspension holds it back. The record copies the ids,
// so it must be made before the batch is cleared.
int32_t DnSubmitBatch() {
  if (s.batch.empty()) return 0;
  uint32_t count = uint32_t(s.batch.size());
  int32_t group = DnRequestGroup(count, s.batch.data(), s.batchFlags);
  if (Recorded(s.batchFlags)) AddRecord(s.batch.data(), count, s.batchFlags, group);
  s.batch.clear();
  if (s.batchFlags & DN_REQ_RELEASE) DnTrackRelease();
  return group;
}

void DnSetMode(uint32_t mode) {
  EDASSERTMSG(mode <= 4, "DnSetMode: mode above 4");
  // Ids gathered so far go out under the old mode.
  DnSubmitBatch();
  s.mode = mode;
  // Modes 0 and 3 send the same word, yet only mode 0 turns batching off; 1 and 2 are throttled,
  // and 4 adds the selector to that.
  uint32_t word = (mode == 0 || mode == 3) ? 1
                  : mode == 4             ? FC_MODE_SELECTOR | FC_MODE_THROTTLED | 2
                                          : FC_MODE_THROTTLED | 2;
  s.ops->setMode(word);
}

void DnFlushRequests() {
  DnSubmitBatch();
  CancelIncompleteAndFree(s.kept);
  CancelIncompleteAndFree(s.manifest);
}

static void RequestManifest(uint32_t index, uint32_t flags) {
  uint32_t count = 0;
  const uint32_t* ids = ConstManifestGet(index, &count);
  DnRequestFiles(count, ids, flags);
}

void DnRequestManifest1() {
  CancelIncompleteAndFree(s.manifest);
  // With flags 0 no record is made, so a later cancelling of the manifest list does not reach this
  // request.
  RequestManifest(1, 0);
}

void DnRequestManifest1And2() {
  CancelIncompleteAndFree(s.manifest);
  RequestManifest(1, DN_REQ_MANIFEST);
  // The flags differ from those of the first request, so when batching the two still become
  // separate groups, and only the second is urgent.
  RequestManifest(2, DN_REQ_MANIFEST | DN_REQ_URGENT);
}

void DnCancelKeptList() { CancelList(s.kept); }

void DnSetPaused(int paused) {
  if (paused) {
    s.suspended = true;
    CancelList(s.kept);
    CancelList(s.manifest);
    return;
  }
  // Must come before the loop, or DnRequestGroup would return -1 for every record again.
  s.suspended = false;
  for (auto* list : {&s.kept, &s.manifest})
    for (Record& r : *list) r.group = DnRequestGroup(uint32_t(r.ids.size()), r.ids.data(), r.flags);
}

// With nothing pending the procedure runs at once and its result is returned; otherwise it is
// queued and the result is 0. Submitting first makes ids still in the batch count as pending.
int DnWhenReady(DnWaitProc proc, int list) {
  DnSubmitBatch();
  if (!s.pending) return proc();
  auto& set = s.waiters[list ? 1 : 0];
  auto it = FindWaiter(set, proc);
  // A procedure waits at most once per list, but may stand in both.
  if (it == set.end() || *it != proc) set.insert(it, proc);
  return 0;
}

void DnCancelWhenReady(DnWaitProc proc) {
  DnSubmitBatch();
  for (auto& set : s.waiters) {
    auto it = FindWaiter(set, proc);
    if (it != set.end() && *it == proc) set.erase(it);
  }
}

void DnPollDownloads(uint32_t* bytes) {
  FcStats stats{};
  uint32_t state = Poll(&stats);
  // The figures are passed on before AfterPoll, whose waiters may start new requests.
  DnTrackBytes(state, stats, bytes);
  AfterPoll(state, stats);
}

void DnPollProgress(uint32_t* token, uint32_t* percent, uint32_t* status, uint32_t* bytes,
                    uint32_t* rate, int32_t* filesLeft) {
  FcStats stats{};
  uint32_t state = Poll(&stats);
  DnTrackPoll(state, stats, token, percent, nullptr, status, bytes, rate, filesLeft);
  AfterPoll(state, stats);
}

int DnArchiveStep() {
  DnSubmitBatch();
  return s.ops->archiveStep();
}

// Unlike DnArchiveStep, this leaves the batch unsent.
int DnStoreStep() { return s.ops->archiveStep(); }
bool DnIsEnabled() { return s.enabled; }
bool DnIsPending() { return s.pending; }
bool DnIsSuspended() { return s.suspended; }

// Only forgets the records; groups already sent go on.
void DnFreeRecords() {
  s.kept.clear();
  s.manifest.clear();
}

void DnInit(int enabled) {
  s.enabled = enabled != 0;
  if (!s.enabled) DnFreeRecords();
}

void DnTestSetFcOps(const DnFcOps* ops) { s.ops = ops ? ops : &kRealOps; }

void DnTestReset() {
  // The operations table outlives the reset, so a test's replacement stays in place.
  const DnFcOps* ops = s.ops;
  s = State();
  s.ops = ops;
  s.enabled = true;
  DnTrackTestReset();
}

std::vector<int32_t> DnTestRecordGroups(int list) {
  std::vector<int32_t> out;
  for (const Record& r : list ? s.manifest : s.kept) out.push_back(r.group);
  return out;
}
