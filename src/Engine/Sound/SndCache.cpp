// The sound cache: entries per file and play mode, their processing, the
// budget and the eviction.
#include "Engine/Sound/SndCacheApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RiffApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Sound/SndFilterApi.h"

#include <unordered_set>
#include <vector>

namespace {

// Turns sound requests into shared entries and gets each entry's contents ready for the users
// attached to it. SndCacheCreateInstance finds or makes the entry, lets the instance hook attach a
// user and runs ProcessEntry at once; work that cannot finish yet waits on the pending list for
// SndCacheStep. One CacheState holds the table, the pool, the pending and idle lists and the byte
// total. An entry without users waits on the idle list, from whose head SndCacheEvict destroys.
// Entry and cache byte counts must move together, or the budget test and the asserts stop holding.
constexpr uint64_t kMiB = 1024 * 1024;

struct CacheState;
// Declared ahead because the entry's methods use the state, while CacheState needs the complete
// entry class for its link offsets.
CacheState& C();
SndCacheHooks s_hooks{};

// The lists link entries and users by members of polymorphic classes; the
// links sit at fixed offsets all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr uint32_t kUserLinkOffset = static_cast<uint32_t>(offsetof(SndCacheUser, userLink));
#pragma GCC diagnostic pop

// A loaded entry takes one of three forms: a decoded voice to duplicate, script code, or the
// stream flag with the file contents kept locked. With none of these and `valid` still true,
// ProcessEntry tries to load it.
class CSndCacheImp final : public SndCacheEntry {
 public:
  CSndCacheImp() : users(kUserLinkOffset) {}

  void Destroy() override;
  void AddUser(SndCacheUser* user) override;
  void RemoveUser(SndCacheUser* user) override;
  void ReleaseStreamAccounting(uint32_t bytes) override { Unaccount(bytes); }
  const SndWaveFormat* WaveFormat() override { return &format; }
  const wchar* Name() override { return name; }
  uint32_t Flags() override { return flags; }
  SndVoice* TakeVoice() override;
  // Reads from the contents that LoadContents left locked, so a streamed entry keeps `data` until
  // it is destroyed.
  HDecodeTask CreateStreamTask(uint32_t playFlags) override {
    return SndDecodeTaskCreate(file, data, dataBytes, playFlags | SND_PLAY_STREAM, filter);
  }
  int PollStreamTask(HDecodeTask* task, SndVoice** out, uint32_t* bytes) override {
    SndWaveFormat fmt{};
    int done = SndDecodeTaskPoll(task, out, bytes, &fmt);
    // A poll that is unfinished or brings no voice leaves the earlier format in place.
    if (done && *out) format = fmt;
    return done;
  }
  void ClearValid() override { valid = false; }
  void AccountStream(uint32_t bytes) override { Account(bytes); }
  void AdvanceFilter(uint32_t ms) override {
    // The decode task was created with this same filter, so it is neither stepped nor read here
    // until the task is released.
    if (!filter || decodeTask) return;
    SndFilterChainSetSteps(filter, ms);
    filter->Read(&filterValue);
  }
  float FilterValue() override { return filterValue; }
  bool HoldsScript() override { return scriptCode != nullptr; }
  HSndScriptCode ScriptCode() override { return scriptCode; }

  bool Streamed() const { return (flags & SND_PLAY_STREAM) != 0; }
  void Account(uint64_t bytes);
  void Unaccount(uint64_t bytes);
  // Harmless to repeat: the null pointer marks the lock as given back. It needs `file`, so it must
  // run before that handle is released.
  void UnlockData() {
    if (data) FileUnlockData(file, data);
    data = nullptr;
    dataBytes = 0;
  }

  HashLink hashLink;
  ListLink pendingLink;
  ListLink idleLink;
  List<SndCacheUser> users;
  // While its users are processed: the users removed since, which may be freed.
  std::unordered_set<const SndCacheUser*>* removedLog = nullptr;
  wchar name[SND_CACHE_NAME_CHARS] = {};
  // Taken from the call that made the entry; later instances that differ only outside the key bits
  // share it unchanged. LoadContents may add SND_PLAY_STREAM.
  uint32_t flags = 0;
  HFile file = nullptr;
  // Once false, ProcessEntry no longer tries to load the entry but still goes through its users.
  bool valid = true;
  SndWaveFormat format{};
  SndVoice* voice = nullptr;
  // This entry's share of CacheState::totalBytes.
  uint64_t accountedBytes = 0;
  HSndScriptCode scriptCode = nullptr;
  const void* data = nullptr;
  uint32_t dataBytes = 0;
  uint32_t decodedBytes = 0;
  HDecodeTask decodeTask = nullptr;
  SndFilter* filter = nullptr;
  float filterValue = 0.0f;
  bool redecode = false;  // lost its voice: stays pending until decoded again
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct CacheState {
  Hash<CSndCacheImp> table{HASH_LINK_OFFSET(CSndCacheImp, hashLink)};
  List<CSndCacheImp> pending{static_cast<uint32_t>(offsetof(CSndCacheImp, pendingLink))};
  List<CSndCacheImp> idle{static_cast<uint32_t>(offsetof(CSndCacheImp, idleLink))};
  TBlockPool<CSndCacheImp> pool{"CSndCacheImp"};
  uint64_t totalBytes = 0;
  uint64_t budgetBytes = 16 * kMiB;
};
#pragma GCC diagnostic pop

void CSndCacheImp::AddUser(SndCacheUser* user) {
  if (ListLinkIsLinked(&idleLink)) ListLinkUnlink(&idleLink);
  users.AddTail(user);
}

void CSndCacheImp::RemoveUser(SndCacheUser* user) {
  if (users.IsLinked(user)) users.Unlink(user);
  // Logged even if the user was not linked: ProcessEntry may still hold its address in a copied
  // list and must not call it again.
  if (removedLog) removedLog->insert(user);
  // Joining at the tail keeps the entry that has been idle longest at the head, where eviction
  // takes it first.
  if (users.IsEmpty() && !ListLinkIsLinked(&idleLink)) C().idle.AddTail(this);
}

void CSndCacheImp::Account(uint64_t bytes) {
  accountedBytes += bytes;
  C().totalBytes += bytes;
}

void CSndCacheImp::Unaccount(uint64_t bytes) {
  // Both counts are unsigned, so taking away too much would wrap to a huge total and set off
  // eviction.
  EDASSERTMSG(bytes <= accountedBytes && bytes <= C().totalBytes,
              "SndCache: released more bytes than were counted");
  accountedBytes -= bytes;
  C().totalBytes -= bytes;
}

CacheState& C() {
  static CacheState s;
  return s;
}

void MakePending(CSndCacheImp* e) {
  if (!ListLinkIsLinked(&e->pendingLink)) C().pending.AddTail(e);
}

void CSndCacheImp::Destroy() {
  CacheState& c = C();
  // Users go first: they hold pointers to the entry.
  while (SndCacheUser* user = users.First()) {
    user->Destroy();
    if (users.First() == user) users.Unlink(user);  // a user that did not leave
  }
  if (voice) SndGetDevice()->Release(voice);
  voice = nullptr;
  EDASSERTMSG(accountedBytes <= c.totalBytes, "SndCache: entry counts more bytes than the cache");
  c.totalBytes -= accountedBytes;
  accountedBytes = 0;
  UnlockData();
  HandleReleaseIfSet(&scriptCode);
  HandleReleaseIfSet(&file);
  HandleReleaseIfSet(&decodeTask);
  // Released after the decode task, which was created with this filter.
  if (filter) SndFilterRelease(filter);
  filter = nullptr;
  c.table.Remove(this);
  if (ListLinkIsLinked(&pendingLink)) ListLinkUnlink(&pendingLink);
  // Removing the last user above may have just put the entry on the idle list.
  if (ListLinkIsLinked(&idleLink)) ListLinkUnlink(&idleLink);
  // Frees the object itself, so nothing may touch the entry after this call.
  c.pool.Delete(this);
}

SndVoice* CSndCacheImp::TakeVoice() {
  if (!valid || Streamed() || !voice) return nullptr;
  SndDevice* device = SndGetDevice();
  if (SndVoice* copy = device->Duplicate(voice)) return copy;
  // The device could not share the data: decode again at the next processing.
  device->Release(voice);
  voice = nullptr;
  // The count goes down with the voice; the next successful decode adds its bytes afresh.
  Unaccount(accountedBytes);
  // ProcessEntry takes the entry off the pending list at its end. This flag makes it put the entry
  // back if the voice was lost while its users were being started.
  redecode = true;
  MakePending(this);
  return nullptr;
}

// Loops and categories 3 and 4 always pass; other sounds need an audible category and room among
// the pending decodes. A refusal leaves the entry valid but empty, so a later processing can try
// again.
bool DecodeAllowed(const CSndCacheImp* e) {
  uint32_t category = e->flags & SND_PLAY_CATEGORY_MASK;
  if ((e->flags & SND_PLAY_LOOP) || category == 3 || category == 4) return true;
  // A category number outside the table counts as full volume and is not looked up.
  float volume = category < SND_CATEGORIES ? SndGetCategoryVolume(category) : 1.0f;
  return volume >= 0.01f && SndDecodePendingCount() < SndGetQualitySettings()->maxPendingDecodes;
}

void LogNotFound(const wchar* name) {
  if (uint32_t id = FileNameToId(name)) {
    LogMsg(2, "Sound '%#08x' not found", id);
  } else {
    LogMsg(2, "Sound '%S' not found", name);
  }
}

CSndCacheImp* CreateEntry(const wchar* name, uint32_t hash, uint32_t flags) {
  CacheState& c = C();
  CSndCacheImp* e = c.pool.New();
  e->flags = flags;
  StrCopyW(e->name, name, SND_CACHE_NAME_CHARS);
  c.table.Add(e, hash);
  uint32_t error = 0;
  e->file = FileOpen(e->name, FILE_OPEN_READ, &error);
  if (!e->file) {
    LogNotFound(e->name);
    // The failed entry stays in the table, so further requests for the name find it and do not
    // open the file again while it lives.
    e->valid = false;
  }
  // Without users from the start, so that an entry whose instance never
  // came is still evicted.
  c.idle.AddTail(e);
  c.pending.AddTail(e);
  return e;
}

// Locks the ready contents and loads the script or sets up the decode.
void LoadContents(CSndCacheImp* e) {
  uint32_t size = 0;
  const void* bytes = FileLockData(e->file, &size);
  if (!bytes) {
    e->valid = false;
    return;
  }
  if (RiffGetFileType(size, bytes) == SND_SCRIPT_FILE_TYPE) {
    HandleRec* riff = RiffOpen(0, size, bytes);
    if (riff && s_hooks.scriptLoad) e->scriptCode = s_hooks.scriptLoad(e->name, riff);
    // The container was opened over the locked bytes, so it is closed before they are unlocked.
    HandleCloseSafe(riff);
    if (e->scriptCode) {
      // A script is charged at its file size, although the file contents are unlocked right after.
      e->Account(size);
    } else {
      e->valid = false;  // nothing to play, and nothing to try again
    }
    FileUnlockData(e->file, bytes);
    return;
  }
  if (!DecodeAllowed(e)) {
    FileUnlockData(e->file, bytes);
    return;
  }
  // From here the entry owns the lock; UnlockData ends it after a whole-file decode or in Destroy.
  e->data = bytes;
  e->dataBytes = size;
  e->redecode = false;
  // Must exist before the decode task, which receives it; a repeated decode reuses the same
  // filter.
  if ((e->flags & SND_PLAY_FILTERED) && !e->filter) e->filter = SndFilterCreate();
  if (SndShouldStream(bytes, size, e->flags)) {
    // Makes Streamed() true, so ProcessEntry skips loading from now on. No bytes are counted here;
    // AccountStream does that.
    e->flags |= SND_PLAY_STREAM;
  } else {
    e->decodeTask = SndDecodeTaskCreate(e->file, bytes, size, e->flags, e->filter);
  }
}

// Whether `u` is still one of the entry's users: starting one user may
// destroy others (a stolen voice), so processing walks a copy of the list.
bool IsUser(CSndCacheImp* e, SndCacheUser* u) {
  // Compares addresses only, so `u` may already have been freed.
  for (SndCacheUser* x = e->users.First(); x; x = e->users.Next(x)) {
    if (x == u) return true;
  }
  return false;
}

// Loads first, then starts users. A whole-file sound may take several passes: waiting for the
// file, creating the task, polling it. Each early return leaves the entry pending and its users
// untouched.
void ProcessEntry(CSndCacheImp* e) {
  CacheState& c = C();
  if (!e->voice && !e->scriptCode && !e->Streamed() && e->valid) {
    if (!e->decodeTask) {
      if (!e->file) {
        e->valid = false;
        // Stays pending so that the next pass, finding it invalid, skips loading and reaches its
        // users.
        MakePending(e);
        return;
      }
      if (!FileIsReady(e->file)) {
        MakePending(e);
        return;
      }
      LoadContents(e);
    }
    if (e->decodeTask) {
      SndVoice* voice = nullptr;
      uint32_t bytes = 0;
      SndWaveFormat format{};
      if (!SndDecodeTaskPoll(&e->decodeTask, &voice, &bytes, &format)) {
        MakePending(e);
        return;
      }
      HandleReleaseIfSet(&e->decodeTask);
      e->voice = voice;
      e->decodedBytes = bytes;
      if (voice) e->format = format;
      e->valid = voice != nullptr;
      if (voice) e->Account(bytes);
      // The contents are no longer needed whether or not the decode gave a voice.
      e->UnlockData();
    }
  }

  bool userPending = false;
  std::vector<SndCacheUser*> users;
  for (SndCacheUser* u = e->users.First(); u; u = e->users.Next(u)) users.push_back(u);
  // A start or a destroy may take other users with it. The entry logs what
  // goes meanwhile: a walk of the list per user made each play cost the
  // square of the entry's users, and a looping script gathers hundreds.
  std::unordered_set<const SndCacheUser*> removed;
  std::unordered_set<const SndCacheUser*>* outer = e->removedLog;  // a processing of the entry under way
  e->removedLog = &removed;
  for (SndCacheUser* u : users) {
    // Must come before any call on `u`, which may have been freed by an earlier turn of this loop.
    if (removed.count(u)) continue;
    if (u->Voice() || u->ScriptContext() || u->IsVirtual()) continue;
    // An unready stream voice keeps the entry pending. Once it is ready the test fails and the
    // same user falls through to Start below.
    if (e->Streamed() && e->valid && !u->PrepareStreamVoice()) {
      userPending = true;
    } else if (e->scriptCode) {
      u->StartScript();
    } else if (!u->Start()) {
      u->Destroy();
    }
  }
  // The log points at a local set, so it must be put back before returning.
  e->removedLog = outer;
  // An outer processing walks its own copy of the same users and has to skip those removed here
  // too.
  if (outer) outer->insert(removed.begin(), removed.end());

  // Unlinking first and adding again at the tail lets other pending entries go ahead.
  if (ListLinkIsLinked(&e->pendingLink)) ListLinkUnlink(&e->pendingLink);
  if (userPending || e->redecode) c.pending.AddTail(e);

  if (e->filter && !e->decodeTask) e->filter->Read(&e->filterValue);
}

void DestroyWhere(bool (*drop)(CSndCacheImp*)) {
  CacheState& c = C();
  // Collected first because Destroy removes the entry from the table being walked.
  std::vector<CSndCacheImp*> doomed;
  for (CSndCacheImp* e = c.table.First(); e; e = c.table.Next(e)) {
    if (drop(e)) doomed.push_back(e);
  }
  for (CSndCacheImp* e : doomed) e->Destroy();
}

}  // namespace

SndCacheHooks* SndGetCacheHooks() { return &s_hooks; }

bool SndShouldStream(const void* data, uint32_t size, uint32_t flags) {
  // Exactly 0x40000 (262144) bytes is still decoded whole; 262145 goes on to the header test.
  if (size <= SND_STREAM_MIN_BYTES) return false;
  SndAmpCounts amp = SndReadAmpHeader(data, size);
  if (amp.skip == 0 && amp.drop == 0) return true;
  // With a nonzero skip or drop count, looping and timed sounds are decoded whole and the rest
  // stream.
  return (flags & (SND_PLAY_LOOP | SND_PLAY_TIMED)) == 0;
}

SndCacheUser* SndCacheCreateInstance(const wchar* name, CSoundHandle* handle, uint32_t flags,
                                     const SndPlayDesc* desc) {
  EDASSERTMSG(name, "SndCacheCreateInstance: no name");
  wchar key[SND_CACHE_NAME_CHARS];
  // Hash and comparison use the same bounded copy that CreateEntry stores, so they agree with the
  // entry's own name.
  StrCopyW(key, name, SND_CACHE_NAME_CHARS);
  uint32_t hash = StrHashIW(key);
  CSndCacheImp* e = C().table.Find(hash, [&](const CSndCacheImp& x) {
    // Only the 0x700 bits matter: flags 0x120 and 0x100 share an entry, 0x200 gets its own.
    return (x.flags & SND_CACHE_KEY_FLAGS) == (flags & SND_CACHE_KEY_FLAGS) &&
           StrCmpIW(x.name, key) == 0;
  });
  if (!e) {
    e = CreateEntry(key, hash, flags);
  } else if ((flags & SND_PLAY_UNIQUE) && !e->users.IsEmpty()) {
    return nullptr;
  }
  // The entry is already made and pending, so SndCacheStep still loads it without an instance.
  if (!s_hooks.createInstance) return nullptr;
  SndCacheUser* user = s_hooks.createInstance(e, handle, desc, flags);
  ProcessEntry(e);
  // The instance may have been refused and destroyed by the processing.
  return user && IsUser(e, user) ? user : nullptr;
}

void SndCacheStep() {
  CacheState& c = C();
  // Entries that stay pending go back to the end; process each once.
  std::vector<CSndCacheImp*> work;
  for (CSndCacheImp* e = c.pending.First(); e; e = c.pending.Next(e)) work.push_back(e);
  for (CSndCacheImp* e : work) {
    // Processing an earlier entry may have taken this one off the list meanwhile.
    if (ListLinkIsLinked(&e->pendingLink)) ProcessEntry(e);
  }
}

// Reaching the budget exactly already evicts. With a budget of 16 MiB, 20 held and idle entries of
// 3 and 2 MiB, the total goes to 17, then 15, and stops. Entries with users are not touched, so
// the total can stay above the budget.
void SndCacheEvict() {
  CacheState& c = C();
  while (c.totalBytes >= c.budgetBytes && !c.idle.IsEmpty()) c.idle.First()->Destroy();
}

// 271 MB gives 16 MiB, 272 gives 32 and 400 gives 64.
uint32_t SndCacheBudgetForMb(uint32_t totalPhysMb) {
  if (totalPhysMb < 272) return 16 * kMiB;
  if (totalPhysMb < 400) return 32 * kMiB;
  return 64 * kMiB;
}

void SndCacheSetBudget() {
  MemStatus status{};
  MemSystemStatus(&status);
  C().budgetBytes = SndCacheBudgetForMb(status.totalPhysMb);
}

void SndCachePurge() {
  // An entry whose script has not loaded yet has no code either, so it is dropped as well.
  DestroyWhere([](CSndCacheImp* e) { return e->scriptCode == nullptr; });
}

void SndCacheDestroyAll() {
  DestroyWhere([](CSndCacheImp*) { return true; });
  // The pool goes last, since each Destroy returns its entry to it.
  BlockPoolDestroy(C().pool.Raw());
}

void SndCacheCategoryChanged(uint32_t index) {
  CacheState& c = C();
  // Table and user lists are walked in place, so CategoryChanged must not remove its user or
  // destroy an entry.
  for (CSndCacheImp* e = c.table.First(); e; e = c.table.Next(e)) {
    for (SndCacheUser* u = e->users.First(); u; u = e->users.Next(u)) u->CategoryChanged(index);
  }
}

SndCacheStats SndCacheGetStats() {
  CacheState& c = C();
  SndCacheStats s{};
  s.entries = c.table.Count();
  for (CSndCacheImp* e = c.pending.First(); e; e = c.pending.Next(e)) ++s.pending;
  for (CSndCacheImp* e = c.idle.First(); e; e = c.idle.Next(e)) ++s.idle;
  s.totalBytes = c.totalBytes;
  s.budgetBytes = c.budgetBytes;
  return s;
}

SndCacheEntry* SndCacheFind(const wchar* name, uint32_t flags) {
  return C().table.Find(StrHashIW(name), [&](const CSndCacheImp& x) {
    return (x.flags & SND_CACHE_KEY_FLAGS) == (flags & SND_CACHE_KEY_FLAGS) &&
           StrCmpIW(x.name, name) == 0;
  });
}

SndCacheEntryState SndCacheEntryGetState(SndCacheEntry* entry) {
  // Holds only while CSndCacheImp is the sole implementation of SndCacheEntry passed in.
  auto* e = static_cast<CSndCacheImp*>(entry);
  SndCacheEntryState s{};
  s.valid = e->valid;
  s.hasVoice = e->voice != nullptr;
  s.streamed = e->Streamed();
  s.pending = ListLinkIsLinked(&e->pendingLink);
  s.hasFilter = e->filter != nullptr;
  for (SndCacheUser* u = e->users.First(); u; u = e->users.Next(u)) ++s.users;
  s.accountedBytes = static_cast<uint32_t>(e->accountedBytes);
  return s;
}

void SndCacheTestSetBudget(uint64_t bytes) { C().budgetBytes = bytes; }

namespace {

// The value is of no interest: initialising it runs the lambda, which fills the sound system's
// cache slots during static initialisation.
const bool s_filled = [] {
  SndHooks* h = SndGetHooks();
  h->cacheStep = SndCacheStep;
  h->cacheEvict = SndCacheEvict;
  h->setCacheBudget = SndCacheSetBudget;
  h->cachePurge = SndCachePurge;
  h->cacheDestroy = SndCacheDestroyAll;
  return true;
}();

}  // namespace
