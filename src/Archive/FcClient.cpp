// The file client's request side: request groups, file entries shared by
// version id, the outstanding list with cancel markers, and the dependency
// table fetch. The storing side (install jobs) is in FcArchive.cpp.
#include "Archive/FcClientApi.h"
#include "Archive/FcClientInternal.h"
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcDepApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeTimerApi.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kInFlightMax = 32;
// The entry must come whole: Pump sends 0 as its reference instead of a version to difference
// against.
constexpr uint32_t kStale = 0x40000000u;
// The entry has been added to g.settled, which happens once in its life.
constexpr uint32_t kCounted = 0x80000000u;

// Client flags.
constexpr uint32_t kConnected = 1, kServerSeen = 2, kRequested = 4, kFetchStarted = 8,
                   kTableLoaded = 16;
// Group flags.
constexpr uint32_t kGroupNoDeps = 1, kGroupPost = 2, kGroupAll = 4;

// One file, shared by the groups that want it. refs counts one for each group entry and one more
// while it is on the outstanding list; the last release deletes it.
struct Entry {
  uint32_t version;
  uint32_t base;
  uint32_t have = 0;
  uint32_t flags = 0;
  uint32_t refs = 0;
  bool outstanding = false;
};

// The group-id counter of one calling context, in its property slot.
struct ContextRecord {
  uint32_t next = 1;
  PropSet* block = nullptr;
};

struct Group {
  uint32_t priority = 0;
  uint32_t id = 0;
  // Index of the first entry Pump has yet to pass; going back to 0 makes Pump look at every entry
  // again.
  uint32_t sent = 0;
  uint32_t flags = 0;
  EvtContext* context = nullptr;
  PropSet* owner = nullptr;
  bool expanded = false;
  bool internal = false;  // the client's own: no caller waits for it
  std::vector<uint32_t> ids;
  std::vector<Entry*> entries;
};

// The lock is held while calling the storing side, which then takes its own job lock. The order is
// therefore this lock first; install jobs make the calls that need it only after letting theirs
// go.
struct Client {
  std::mutex lock;
  bool started = false;
  bool testMode = false;
  std::atomic<bool> failed{false};  // set from the job worker without the lock
  bool tableRefetched = false;  // a corrupt table was fetched again once this run
  FcServerOps ops{};
  ExeArchiveFile* archive = nullptr;
  uint32_t hostFlags = 0;
  uint32_t flags = 0;
  uint32_t baseFileId = 0;
  uint32_t depTableId = 0;
  uint32_t third = 0;
  PropSet* block = nullptr;
  ExeTimerRec* retryTimer = nullptr;
  std::vector<Group*> groups;
  std::unordered_map<uint32_t, Entry*> entries;
  std::deque<Entry*> outstanding;  // null: a cancel marker
  uint32_t inFlight = 0;
  FcDepExpandState* expandState = nullptr;
  ContextRecord fallbackRecord;  // for threads without properties
  // Counts for FcGetStats. They run on until the next Start, so the tracker takes differences; an
  // entry raises settled before released, which keeps created >= settled >= released.
  uint32_t settled = 0, notFromServer = 0, released = 0, created = 0;
};

Client g;

void SrvSendBatch(const uint32_t (*pairs)[2], uint32_t count) { FcSrvSendBatch(pairs, count); }
void SrvSendCancel() { FcSrvSendCancel(); }
void SrvSetBusy(bool busy) { FcSrvSetBusy(busy); }
void SrvDropCurrent() { FcSrvDropCurrent(); }
uint32_t SrvState() { return FcSrvState(); }
void SrvStats(FcSrvStats* out) { FcSrvGetStats(out); }
const FcServerOps kSrvOps = {SrvSendBatch, SrvSendCancel, SrvSetBusy, SrvDropCurrent, SrvState, SrvStats};

// ---- Entries -------------------------------------------------------------------

Entry* FindOrCreateEntry(uint32_t version, uint32_t base) {
  auto it = g.entries.find(version);
  if (it != g.entries.end()) return it->second;
  // The new entry has no references yet, so the caller must see that it is retained.
  Entry* e = new Entry{version, base};
  g.entries.emplace(version, e);
  ++g.created;
  return e;
}

void Count(Entry* e, bool fromServer) {
  if (e->flags & kCounted) return;
  e->flags |= kCounted;
  ++g.settled;
  if (!fromServer) ++g.notFromServer;
}

void FcClientRelease(Entry* e) {
  EDASSERT(e->refs > 0);
  if (--e->refs) return;
  Count(e, false);  // released without arriving
  ++g.released;
  g.entries.erase(e->version);
  delete e;
}

void Retain(Entry* e) { ++e->refs; }

void FreeGroup(Group* grp) {
  // Entries on the outstanding list survive this through the list's own reference.
  for (Entry* e : grp->entries) FcClientRelease(e);
  g.groups.erase(std::find(g.groups.begin(), g.groups.end(), grp));
  delete grp;
}

// Takes one outstanding entry (or marker) off the list at `pos`.
void TakeOutstanding(size_t pos) {
  Entry* e = g.outstanding[pos];
  g.outstanding.erase(g.outstanding.begin() + ptrdiff_t(pos));
  if (!e) return;
  e->outstanding = false;
  --g.inFlight;
  if (g.inFlight == 0 && g.ops.setBusy) g.ops.setBusy(false);
  FcClientRelease(e);
}

void ClearOutstanding() {
  while (!g.outstanding.empty()) TakeOutstanding(0);
  g.inFlight = 0;
}

// ---- Groups --------------------------------------------------------------------

ContextRecord* CallerRecord() {
  void* slot = PropGet(PROP_SLOT_FILE_CLIENT);
  if (slot) return static_cast<ContextRecord*>(slot);
  PropSet* block = ExeGetContext();
  // Threads without a property block share one counter, and CallerBlock gives their groups a null
  // owner.
  if (!block || block == PROP_NO_CONTEXT) return &g.fallbackRecord;
  auto* rec = new ContextRecord{1, block};
  PropSetSlot(PROP_SLOT_FILE_CLIENT, rec);
  return rec;
}

PropSet* CallerBlock() {
  PropSet* block = ExeGetContext();
  return block == PROP_NO_CONTEXT ? nullptr : block;
}

// Id 0 matches the first group of the owner. Internal groups are skipped, so a caller cannot query
// or cancel them.
Group* FindGroup(PropSet* owner, uint32_t id) {
  for (Group* grp : g.groups)
    if (!grp->internal && grp->owner == owner && (id == 0 || grp->id == id)) return grp;
  return nullptr;
}

void InsertGroup(Group* grp, bool front) {
  auto at = g.groups.begin();
  // Inserting before the first lower priority keeps equal ones in order of arrival: 1 put into 2,
  // 1, 0 gives 2, 1, 1, 0 with the new one third.
  if (!front)
    at = std::find_if(g.groups.begin(), g.groups.end(),
                      [&](const Group* o) { return o->priority < grp->priority; });
  g.groups.insert(at, grp);
}

// Skips ids this owner still uses and 0, which FindGroup reads as any group; after 0xFFFFFFFF
// comes 1.
uint32_t NewGroupId(ContextRecord* rec, PropSet* owner) {
  for (;;) {
    uint32_t id = rec->next;
    rec->next = rec->next == 0xFFFFFFFFu ? 1 : rec->next + 1;
    if (!FindGroup(owner, id)) return id;
  }
}

// Expands the group's requested ids; false while the table is not loaded.
bool Expand(Group* grp) {
  if (grp->expanded) return true;
  if (!(g.flags & kTableLoaded)) return false;
  Array<FcDepPair> pairs;
  if (grp->flags & kGroupAll) {
    FcDepListAll(&pairs);
  } else {
    for (uint32_t id : grp->ids) pairs.Add(FcDepPair{0, id});
  }
  FcDepExpand(&pairs, &g.expandState, (grp->flags & kGroupNoDeps) != 0);
  for (uint32_t i = 0; i < pairs.Count(); ++i) {
    const FcDepPair& p = pairs[i];
    if (!p.versionId) continue;
    FcCheckResult check;
    if (FcArchiveCheckFile(grp->priority, p.versionId, p.baseId, &check)) continue;
    bool fresh = g.entries.find(p.versionId) == g.entries.end();
    Entry* e = FindOrCreateEntry(p.versionId, p.baseId);
    // A staged copy means the bytes are already here, so the entry settles now, without a
    // download.
    if (fresh && check.staged) Count(e, false);
    Retain(e);
    grp->entries.push_back(e);
  }
  grp->ids.clear();
  grp->ids.shrink_to_fit();
  grp->expanded = true;
  return true;
}

void SendBatch(uint32_t (*batch)[2], uint32_t* count) {
  if (*count && g.ops.sendBatch) g.ops.sendBatch(batch, *count);
  *count = 0;
}

// Walks the groups in list order and asks the server for files that are neither installed, staged,
// in memory nor already asked for. An unexpanded group ends the walk, so those behind it wait too;
// single-file groups at the front still go out.
void Pump() {
  if (!(g.flags & kConnected)) return;
  uint32_t batch[FC_BATCH_MAX][2];
  uint32_t n = 0;
  for (Group* grp : g.groups) {
    if (!Expand(grp)) break;
    while (grp->sent < grp->entries.size()) {
      Entry* e = grp->entries[grp->sent];
      FcCheckResult check;
      // Besides answering, the check creates the install job that FcArchiveReceive will look for,
      // and raises its priority if this group's is higher.
      bool present = FcArchiveCheckFile(grp->priority, e->version, e->base, &check) != 0;
      if (!present && !check.staged && !check.hasBytes && !e->outstanding) {
        // A new batch is begun only when a full one fits into the 32 places; one already begun may
        // use up the rest. The break leaves this group only, so later groups still move past files
        // they already have.
        if (g.inFlight >= kInFlightMax || (n == 0 && kInFlightMax - g.inFlight < FC_BATCH_MAX)) break;
        e->have = (e->flags & kStale) ? 0 : check.reference;
        e->outstanding = true;
        Retain(e);
        g.outstanding.push_back(e);
        if (g.inFlight++ == 0 && g.ops.setBusy) g.ops.setBusy(true);
        batch[n][0] = e->version;
        batch[n][1] = e->have;
        if (++n == FC_BATCH_MAX) SendBatch(batch, &n);
      }
      ++grp->sent;
    }
  }
  SendBatch(batch, &n);
}

// Releases the entries that are now installed, among those Pump has passed or the first window
// entries, whichever is more, and ends the groups left empty.
void Complete(uint32_t window) {
  std::vector<Group*> done;
  for (Group* grp : g.groups) {
    if (!grp->expanded) continue;
    uint32_t end = std::min<uint32_t>(std::max(window, grp->sent), uint32_t(grp->entries.size()));
    for (uint32_t i = 0; i < end;) {
      Entry* e = grp->entries[i];
      FcCheckResult check;
      if (FcArchiveCheckFile(grp->priority, e->version, e->base, &check) && !check.staged) {
        grp->entries.erase(grp->entries.begin() + i);
        if (grp->sent > i) --grp->sent;
        --end;
        FcClientRelease(e);
      } else {
        ++i;
      }
    }
    if (grp->entries.empty()) done.push_back(grp);
  }
  // Groups are freed after the walk because FreeGroup erases from the list being walked; the
  // signal comes before the freeing since it reads the group.
  for (Group* grp : done) {
    if (grp->context) {
      EvtSignal(grp->context, grp->id);
      if (grp->flags & kGroupPost)
        EvtPost(grp->context, 0, FC_EVENT_CODE, &grp->id, sizeof grp->id);
    }
    FreeGroup(grp);
  }
}

void PumpAndComplete(bool complete) {
  Pump();
  if (complete) Complete(0);
}

// A group of one file at the front (the table, the base file, re-requests).
void RequestOne(uint32_t version, uint32_t base) {
  Group* grp = new Group;
  grp->priority = 2;
  grp->expanded = true;
  grp->internal = true;
  Entry* e = FindOrCreateEntry(version, base);
  Retain(e);
  grp->entries.push_back(e);
  // At the front, ahead of groups that cannot expand before the table is loaded and would stop
  // Pump.
  InsertGroup(grp, true);
  Pump();
}

uint32_t LoadFileLocked(uint32_t base, uint32_t size, const void* data) {
  if (base != FC_DEP_TABLE_BASE_ID) return FC_DEP_ERROR_HEAD;
  uint32_t error = FcDepLoad(size, data);
  if (error == FC_DEP_OK) {
    // Works from the pairs FcDepLoad has just taken in, so it has to follow it.
    FcArchiveReconcile();
    g.flags |= kTableLoaded;
  }
  return error;
}

// On the first fault in a run both ids are deleted and the file is asked for again. A second one
// leaves the client failed, so a bad table is not fetched in a loop.
void ReportCorruptLocked(uint32_t version, uint32_t base, uint32_t error) {
  if (!error) return;
  LogMsg(2, "File %#x:%#x corrupt (%u)", version, base, error);
  if (g.archive) {
    ExeArchiveDeleteFile(g.archive, version);
    ExeArchiveDeleteFile(g.archive, base);
    ExeArchiveSetAutoCommit(g.archive, true);
  }
  if (g.tableRefetched) {
    g.failed = true;
    return;
  }
  g.tableRefetched = true;
  // In full: a difference against whatever is left could bring the same fault back.
  FindOrCreateEntry(version, base)->flags |= kStale;
  RequestOne(version, base);
}

// Loads the table from the archive, or asks for it.
void FetchTable() {
  uint32_t version = g.depTableId, base = FC_DEP_TABLE_BASE_ID;
  uint32_t opened = 0;
  if (g.archive && ExeArchiveOpenFile(g.archive, version, 0, EXE_STREAM_READ, &opened)) {
    uint32_t size = 0;
    const void* data = ExeArchiveReadFile(g.archive, version, 0, &size);
    uint32_t error = size ? LoadFileLocked(base, size, data) : FC_DEP_ERROR_SHORT;
    if (data) ExeFileFreeData(data);
    ExeArchiveCloseFile(g.archive, version, 0, &opened);
    // Comes after the close, since a fault makes this delete the file and request it.
    ReportCorruptLocked(version, base, error);
  } else {
    RequestOne(version, base);
  }
  PumpAndComplete(true);
}

int32_t RetryTimerProc(uintptr_t) {
  std::lock_guard hold(g.lock);
  if (g.started) FetchTable();
  return EXE_TIMER_NONE;
}

// Needs both a server and a first request, in either order, so both events call it. kFetchStarted
// lets the fetch begin once per run.
void StartFetchIfDue() {
  if ((g.flags & (kServerSeen | kRequested)) != (kServerSeen | kRequested) || (g.flags & kFetchStarted))
    return;
  g.flags |= kFetchStarted;
  if (g.testMode) {
    FetchTable();
  } else if (!g.retryTimer) {
    ExeTimerCreate(&g.retryTimer, RetryTimerProc, 0, 0, g.block);
  } else {
    ExeTimerSetDelay(g.retryTimer, 0, false);
  }
}

uint32_t ServerState() {
  if (g.failed) return FC_STATE_FAILED;
  return g.ops.state ? g.ops.state() : FC_SRV_LOOKING;
}

// ---- Calls from the server connections ----------------------------------------------

void OnSetServer(uintptr_t, uint32_t baseFileId, uint32_t depTableId, uint32_t third) {
  std::lock_guard hold(g.lock);
  if (!g.started) return;
  if (baseFileId) {
    // The ids from the first server stay for the whole run; later ones only reconnect.
    if (!(g.flags & kServerSeen)) {
      g.baseFileId = baseFileId;
      g.depTableId = depTableId;
      g.third = third;
    }
    g.flags |= kConnected | kServerSeen;
    StartFetchIfDue();
    PumpAndComplete(true);
  } else {
    g.flags &= ~kConnected;
    // The connection is lost: with the index at 0 and the list cleared, the next connection asks
    // again for whatever is still missing.
    for (Group* grp : g.groups) grp->sent = 0;
    ClearOutstanding();
  }
}

int OnFileData(uintptr_t, uint32_t version, uint32_t checksum, uint32_t size, uint32_t count,
               const uint8_t* data) {
  std::lock_guard hold(g.lock);
  if (!g.started) return 0;
  auto it = g.entries.find(version);
  // A file never asked for, or delivered twice: refused, and the server with it.
  if (it == g.entries.end() || !it->second->outstanding) return 0;
  Entry* e = it->second;
  // have is the reference the request named, so the storing side decompresses against the same
  // version.
  if (!FcArchiveReceive(version, e->have, checksum, size, count, data)) return 0;
  // Must precede TakeOutstanding: if that drops the last reference, the entry would be counted as
  // not from the server.
  Count(e, true);
  for (size_t i = 0; i < g.outstanding.size(); ++i)
    if (g.outstanding[i] == e) {
      TakeOutstanding(i);
      break;
    }
  PumpAndComplete(true);
  return 1;
}

// Drops the requests behind the named version, up to and including the first cancel marker. With
// A, B, C, marker, D and an answer of B, the list becomes A, B, D. If the version is not found
// before the marker, A, B, C and the marker go and D is left.
void OnCancelAnswer(uintptr_t, uint32_t version) {
  std::lock_guard hold(g.lock);
  if (!g.started) return;
  size_t x = g.outstanding.size();
  for (size_t i = 0; i < g.outstanding.size() && g.outstanding[i]; ++i)
    if (g.outstanding[i]->version == version) {
      x = i;
      break;
    }
  size_t from = x < g.outstanding.size() ? x + 1 : 0;
  while (from < g.outstanding.size()) {
    bool marker = g.outstanding[from] == nullptr;
    TakeOutstanding(from);
    if (marker) break;
  }
  // Dropped entries that a group still wants are asked for again.
  for (Group* grp : g.groups) grp->sent = 0;
  PumpAndComplete(true);
}

const FcSrvClient kSrvClient = {0, OnSetServer, OnFileData, OnCancelAnswer};

// The end of a context frees its groups.
void ContextEnded(void* value) {
  auto* rec = static_cast<ContextRecord*>(value);
  if (!rec) return;
  {
    std::lock_guard hold(g.lock);
    std::vector<Group*> mine;
    for (Group* grp : g.groups)
      if (grp->owner && grp->owner == rec->block) mine.push_back(grp);
    for (Group* grp : mine) FreeGroup(grp);
  }
  delete rec;
}

const bool s_fcClientRegistered = (PropRegisterDtor(PROP_SLOT_FILE_CLIENT, ContextEnded), true);

void Start(ExeArchiveFile* archive, uint32_t hostFlags, const FcServerOps* ops, bool testMode,
           bool interactive) {
  (void)s_fcClientRegistered;
  {
    std::lock_guard hold(g.lock);
    EDASSERT(!g.started);
    g.started = true;
    g.testMode = testMode;
    g.failed = false;
    g.tableRefetched = false;
    g.ops = *ops;
    g.archive = archive;
    g.hostFlags = hostFlags;
    g.flags = 0;
    g.settled = g.notFromServer = g.released = g.created = 0;
    g.block = testMode ? nullptr : PropCreate(2);
  }
  // Done outside the lock, because the server side's calls back into the client take it. The
  // storing side is set up before the server can deliver anything.
  FcArchiveInit(archive, interactive ? FcCallerContext() : nullptr, g.block, testMode);
  if (!testMode) FcSrvStart(&kSrvClient, hostFlags, g.block);
}

}  // namespace

// ---- Internal calls from the install jobs ---------------------------------------------

EvtContext* FcCallerContext() {
  return static_cast<EvtContext*>(PropGet(PROP_SLOT_EVENT_CONTEXT));
}

void FcRerequestFile(uint32_t version, uint32_t base) {
  std::lock_guard hold(g.lock);
  if (!g.started) return;
  auto it = g.entries.find(version);
  if (it != g.entries.end()) {
    // The entry was already marked to come whole, so no fuller request is left to try; the current
    // server is dropped instead.
    if (it->second->flags & kStale) {
      if (g.ops.dropCurrent) g.ops.dropCurrent();
    } else {
      it->second->flags |= kStale;
    }
  } else {
    // A fresh entry asks for the whole file.
    Entry* e = FindOrCreateEntry(version, base);
    e->flags |= kStale;
  }
  RequestOne(version, base);
}

uint32_t FcLoadFileAndReport(uint32_t version, uint32_t base, uint32_t size, const void* data) {
  std::lock_guard hold(g.lock);
  // Can come back to the storing side through Pump, which is why StepJob calls this without the
  // job lock.
  uint32_t error = LoadFileLocked(base, size, data);
  ReportCorruptLocked(version, base, error);
  return error;
}

// Takes no lock: FcArchiveReceive can get here through Park while OnFileData holds g.lock, and one
// thread must not lock that mutex twice.
void FcClientSetFailed() { g.failed = true; }

// Takes the lock itself, so the caller must not hold it.
void FcPumpLocked(bool complete) {
  std::lock_guard hold(g.lock);
  if (g.started) PumpAndComplete(complete);
}

// ---- Public ----------------------------------------------------------------------------

void FcStartup(ExeArchiveFile* archive, uint32_t hostFlags) {
  Start(archive, hostFlags, &kSrvOps, false, true);
}

void FcTestStartup(ExeArchiveFile* archive, const FcServerOps* ops, bool interactive) {
  Start(archive, 0, ops, true, interactive);
}

// The timer and the install jobs are stopped without the lock, because RetryTimerProc and a job's
// re-request take it. Only then are the list and the groups emptied, which drops the last
// reference of each entry.
void FcShutdown() {
  if (!g.testMode) FcSrvStop();
  ExeTimerRec* timer = nullptr;
  {
    std::lock_guard hold(g.lock);
    timer = g.retryTimer;
    g.retryTimer = nullptr;
  }
  if (timer) ExeTimerKill(timer, true);
  FcArchiveShutdown();
  std::lock_guard hold(g.lock);
  ClearOutstanding();
  while (!g.groups.empty()) FreeGroup(g.groups.front());
  EDASSERT(g.entries.empty());
  if (g.block) PropDestroy(g.block);
  g.block = nullptr;
  g.archive = nullptr;
  g.baseFileId = g.depTableId = g.third = 0;
  g.flags = 0;
  g.started = false;
  if (g.expandState) FcDepExpandFree(g.expandState);
  g.expandState = nullptr;
  FcDepFree();
}

uint32_t FcRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags) {
  EDASSERT(baseIds || count == 0);
  std::lock_guard hold(g.lock);
  EDASSERT(g.started);
  g.flags |= kRequested;
  StartFetchIfDue();
  Group* grp = new Group;
  grp->priority = std::min<uint32_t>(flags & FC_REQ_PRIORITY_MASK, 2);
  grp->context = FcCallerContext();
  grp->owner = CallerBlock();
  grp->id = NewGroupId(CallerRecord(), grp->owner);
  if (flags & FC_REQ_NO_DEPENDENCIES) grp->flags |= kGroupNoDeps;
  if (flags & FC_REQ_POST_EVENT) grp->flags |= kGroupPost;
  if (flags & FC_REQ_ALL_FILES) grp->flags |= kGroupAll;
  grp->ids.assign(baseIds, baseIds + count);
  InsertGroup(grp, false);
  // Copied because PumpAndComplete frees the group if its files are all installed already.
  uint32_t id = grp->id;
  PumpAndComplete(true);
  return id;
}

uint32_t FcRequestBase() {
  std::lock_guard hold(g.lock);
  EDASSERT(g.baseFileId);
  Group* grp = new Group;
  grp->priority = 2;
  grp->context = FcCallerContext();
  grp->owner = CallerBlock();
  grp->id = NewGroupId(CallerRecord(), grp->owner);
  grp->expanded = true;
  Entry* e = FindOrCreateEntry(g.baseFileId, FC_BASE_FILE_BASE_ID);
  Retain(e);
  grp->entries.push_back(e);
  InsertGroup(grp, true);
  uint32_t id = grp->id;
  PumpAndComplete(true);
  return id;
}

uint32_t FcGroupState(uint32_t groupId) {
  std::lock_guard hold(g.lock);
  if (g.failed) return FC_STATE_FAILED;
  // Finished groups are freed, so an id that is not found counts as done, as does one that belongs
  // to another owner.
  if (!FindGroup(CallerBlock(), groupId)) return FC_STATE_DONE;
  return ServerState();
}

void FcCancelGroup(uint32_t groupId) {
  std::lock_guard hold(g.lock);
  Group* grp = groupId ? FindGroup(CallerBlock(), groupId) : nullptr;
  if (!grp) return;
  FreeGroup(grp);
  // Other groups, of any caller, may still want what is in flight; the server is told only when
  // the last group is gone.
  if (!g.groups.empty()) return;
  // The marker records where the cancel falls among the requests; OnCancelAnswer clears up to it.
  g.outstanding.push_back(nullptr);
  if (g.ops.sendCancel) g.ops.sendCancel();
  FcArchiveDemoteAll();
  Complete(0xFFFFFFFFu);
}

uint32_t FcQueryBusy(FcQueryRecord* out) {
  std::lock_guard hold(g.lock);
  if (out) out->baseFileId = g.baseFileId;
  if (g.failed) return FC_STATE_FAILED;
  return g.baseFileId ? FC_STATE_DONE : ServerState();
}

void FcSetMode(uint32_t mode) {
  FcArchiveSetMode(mode & FC_MODE_THRESHOLD_MASK, (mode & FC_MODE_THROTTLED) != 0);
  std::lock_guard hold(g.lock);
  if (g.started && !g.testMode) FcSrvSetSelector(mode >> 31);
}

uint32_t FcGetStats(FcStats* out) {
  std::lock_guard hold(g.lock);
  FcSrvStats srv{};
  if (g.ops.stats) g.ops.stats(&srv);
  // The tracker holds its progress value while this is set.
  bool waiting = !g.baseFileId;
  for (const Group* grp : g.groups) waiting |= !grp->expanded;
  if (out) {
    *out = FcStats{srv.fileReceived, srv.fileCount, g.settled, g.notFromServer,
                   g.released, g.created, uint32_t(srv.totalBytes), waiting ? 1u : 0u};
  }
  if (g.failed) return FC_STATE_FAILED;
  // Entries can outlive their groups while outstanding, so both must be empty.
  if (g.baseFileId && g.groups.empty() && g.entries.empty()) return FC_STATE_DONE;
  return ServerState();
}

const FcSrvClient* FcClientSrvClient() { return &kSrvClient; }

uint32_t FcTestInFlight() {
  std::lock_guard hold(g.lock);
  return g.inFlight;
}

uint32_t FcTestOutstanding() {
  std::lock_guard hold(g.lock);
  return uint32_t(g.outstanding.size());
}

void FcTestSetNextGroupId(uint32_t next) {
  std::lock_guard hold(g.lock);
  // Set to 0xFFFFFFFF, the next two groups get that id and then 1, if both are free.
  CallerRecord()->next = next;
}
