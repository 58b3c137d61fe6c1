// The map manifest: the server's lists of the archive files each map needs,
// fetched through the download layer, and the cache of per-map stamps in
// archive file 5 that spares fetching a manifest the client already knows.
//
// Manifest data comes from the server: a malformed list, a phase, kind or map
// out of range, or a build outside an instance drops the manifest with one log
// line (both phases freed, nothing requested).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RiffApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "AgentView/CpsApi.h"

#include <cstring>

namespace {

constexpr uint32_t kKindIdle = 4;
constexpr uint32_t kKinds = 4;
constexpr uint32_t kPhaseNone = 2;
constexpr uint32_t kPhaseBytesMax = 65536;
constexpr uint32_t kCacheType = 4;
constexpr uint32_t kStampBytes = 4 * MS_CLI_MAP_NONE;
constexpr uint32_t kHeadBytes = 12;
// One day in file-time units (100 ns).
constexpr uint64_t kCacheMaxAge = 864000000000ull;

// The request of each manifest kind: download flags, priority (a higher one
// cancels a running request of a lower one), whether the server is told
// when the files are present, and the waiting list.
struct ManKind {
  uint32_t flags;
  uint32_t priority;
  bool waits;
  int waitList;
};
constexpr ManKind kKindTable[kKinds] = {
    {3, 3, true, 1},
    {0x11, 2, true, 1},
    {1, 3, false, 1},
    {9, 1, true, 0},
};
// Kinds whose flags hold this are skipped while the download tracker is in its second mode.
constexpr uint32_t kFlagSkippedInMode2 = 8;

void FreePhases(MsCliContext& c) {
  for (Array<uint8_t>& phase : c.manifestPhase) phase.FreeStorage();
  c.manifestPhaseIndex = kPhaseNone;
}

// The manifest under way is dropped: nothing of it is requested. Until its
// 412 (`ended` false) the rest of its messages are ignored.
void DropManifest(MsCliContext& c, bool ended) {
  FreePhases(c);
  c.manifestDropped = !ended;
}

void ToIdle(MsCliContext& c) {
  c.manifestKind = kKindIdle;
  c.manifestMap = MS_CLI_MAP_NONE;
  c.manifestStamp = 0;
}

// ---- The cache ---------------------------------------------------------------------------------

bool KnownBit(const MsCliManifestCache& m, uint32_t map) { return m.known[map >> 3] & (1u << (map & 7)); }

void PutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}

void CacheLoad(MsCliContext& c) {
  if (c.manifestCache.flags & MS_CLI_CACHE_LOADED) return;
  uint32_t size = 0;
  const void* data = nullptr;
  HFile file = FileOpenInArchive(nullptr, MS_CLI_CACHE_FILE, 0, FILE_OPEN_READ, nullptr);
  if (file) data = FileLockData(file, &size);
  MsCliManCacheRead(data ? size : 0, data, TimeGetFileTime(), &c.manifestCache);
  if (data) FileUnlockData(file, data);
  if (file) HandleClose(file);
}

// Writes the cache when loaded and changed. One that cannot be written stays
// in memory, still changed, so that a later save tries again.
void CacheSave(MsCliContext& c) {
  MsCliManifestCache& m = c.manifestCache;
  if (!(m.flags & MS_CLI_CACHE_LOADED) || !(m.flags & MS_CLI_CACHE_CHANGED)) return;
  m.flags &= ~MS_CLI_CACHE_CHANGED;
  Array<uint8_t> bytes(256);
  MsCliManCacheWrite(m, &bytes);
  uint32_t error = 0;
  HFile file = FileOpenInArchive(nullptr, MS_CLI_CACHE_FILE, 0, FILE_OPEN_WRITE, &error);
  const bool written = file && FileWrite(file, bytes.Data(), bytes.Count());
  if (file) HandleClose(file);
  if (written) return;
  m.flags |= MS_CLI_CACHE_CHANGED;
  if (c.cacheWriteLogged) return;
  c.cacheWriteLogged = true;
  LogMsg(2, "MsCliManCacheSave (file %u): the cache cannot be written (error %u); it is kept in memory",
         MS_CLI_CACHE_FILE, error);
}

void CacheSet(MsCliContext& c, uint32_t map, uint32_t stamp) {
  CacheLoad(c);
  MsCliManifestCache& m = c.manifestCache;
  if (KnownBit(m, map) && m.stamps[map] == stamp) return;
  m.known[map >> 3] |= uint8_t(1u << (map & 7));
  m.stamps[map] = stamp;
  m.flags |= MS_CLI_CACHE_CHANGED;
}

bool CacheMatches(MsCliContext& c, uint32_t map, uint32_t stamp) {
  CacheLoad(c);
  return c.manifestCache.stamps[map] == stamp;
}

// ---- Synchronisation ---------------------------------------------------------------------------

// The oldest queued map's manifest is asked for; with none queued, the known maps are reported.
void SendNextSync(MsCliContext& c) {
  if (c.manifestQueue.IsEmpty()) {
    MsCliMsgSend153(MS_CLI_CACHE_KNOWN_BYTES, c.manifestCache.known);
    return;
  }
  const uint32_t map = c.manifestQueue[0];
  c.manifestQueue.DeleteAt(0);
  MsCliMsgSend154(map);
}

void Enqueue(MsCliContext& c, uint32_t map) {
  for (uint32_t queued : c.manifestQueue)
    if (queued == map) return;
  c.manifestQueue.Add(map);
}

// ---- Requests ----------------------------------------------------------------------------------

const IdCache& SkillFileSet(MsCliContext& c) {
  if (!c.skillFileSetBuilt) {
    c.skillFileSetBuilt = true;
    Array<uint32_t> files;
    files.Reserve(2 * CONST_SKILL_COUNT);
    for (uint32_t skill = 0; skill < CONST_SKILL_COUNT; ++skill) {
      const ConstSkillRec* rec = ConstGetSkill(skill);
      if (rec->iconFile) files.Add(rec->iconFile);
      if (rec->altIconFile) files.Add(rec->altIconFile);
    }
    IdCacheRebuild(&c.skillFileSet, files.Count(), files.Data());
  }
  return c.skillFileSet;
}

int OnManifestReady();

// Cancels the request in progress without touching the cache.
void CancelRequest(MsCliContext& c) {
  const WorldSvc& svc = WorldSvcGet();
  svc.DnCancelWhenReady(OnManifestReady);
  svc.DnFlushRequests();
  ToIdle(c);
}

// The download layer has every file of the request.
int OnManifestReady() {
  MsCliContext* c = MsCliGetContext();
  if (!c || c->manifestKind >= kKinds) return 1;
  const uint32_t kind = c->manifestKind, map = c->manifestMap, stamp = c->manifestStamp;
  ToIdle(*c);
  if (kind == 3) {
    CacheSet(*c, map, stamp);
    CacheSave(*c);
    SendNextSync(*c);
  } else if (kind == 0) {
    if (c->instanceType == 1) {
      CacheSet(*c, map, stamp);
      CacheSave(*c);
      if (!c->skillFilesFound.IsEmpty()) {
        GameEvtMissionSkillFilesRec rec{c->skillFilesFound.Count(), c->skillFilesFound.Data()};
        GameEvtSend<GameEvtMissionSkillFiles>(&rec);
        c->skillFilesFound.FreeStorage();
        IdCacheClear(&c->skillFilesFoundSet);
      }
    }
    MsCliMsgSend142();
  }
  return 1;
}

}  // namespace

// ---- Decoding and the cache file ---------------------------------------------------------------

int MsCliManifestIds(uint32_t size, const uint8_t* data, Array<uint32_t>* ids) {
  if (size == 0) return 1;
  ByteReader in(data, size);
  uint32_t count = 0, id = 0;
  if (!in.U16(&count) || !in.U32(&id)) return 0;
  // A step is at least one byte: the count from the server reserves no more than the data can hold.
  const uint32_t room = 1 + uint32_t(in.Left());
  const uint32_t start = ids->Count();
  ids->Reserve(start + (count < room ? count : room));
  ids->Add(id);
  while (!in.AtEnd()) {
    uint32_t step = 0, operand = 0;
    in.U8(&step);
    if (step == 254) {
      if (!in.U16(&operand)) break;
      step = operand + 255;
    } else if (step == 255) {
      if (!in.U32(&operand)) break;
      step = operand;
    } else {
      step += 1;
    }
    id += step;
    ids->Add(id);
  }
  if (in.AtEnd()) return 1;
  ids->SetCount(start);
  return 0;
}

int MsCliManCacheRead(uint32_t size, const void* data, uint64_t now, MsCliManifestCache* cache) {
  *cache = MsCliManifestCache{};
  cache->flags = MS_CLI_CACHE_LOADED | MS_CLI_CACHE_CHANGED;
  if (!data || RiffGetFileType(size, data) != kCacheType) return 0;
  HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, size, data);
  if (!riff) return 0;
  uint32_t sizes[3] = {};
  const uint8_t* chunks[3];
  for (uint32_t id = 0; id < 3; ++id) chunks[id] = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &sizes[id]));
  const bool whole = chunks[0] && sizes[0] == kHeadBytes && ByteGetU32(chunks[0] + 8) == MS_CLI_MAP_NONE &&
                     chunks[1] && sizes[1] == MS_CLI_CACHE_KNOWN_BYTES && chunks[2] && sizes[2] == kStampBytes;
  if (whole) {
    cache->savedTime = uint64_t(ByteGetU32(chunks[0])) | uint64_t(ByteGetU32(chunks[0] + 4)) << 32;
    memcpy(cache->known, chunks[1], MS_CLI_CACHE_KNOWN_BYTES);
    // Bits past the last map mean nothing and are not passed on.
    cache->known[MS_CLI_MAP_NONE / 8] &= uint8_t((1u << (MS_CLI_MAP_NONE % 8)) - 1);
    for (uint32_t i = MS_CLI_MAP_NONE / 8 + 1; i < MS_CLI_CACHE_KNOWN_BYTES; ++i) cache->known[i] = 0;
    for (uint32_t map = 0; map < MS_CLI_MAP_NONE; ++map) cache->stamps[map] = ByteGetU32(chunks[2] + 4 * map);
  }
  for (uint32_t id = 0; id < 3; ++id)
    if (chunks[id]) RiffReleaseChunk(riff, id);
  HandleClose(riff);
  if (!whole) return 0;
  // A time ahead of the clock counts as old: a clock set back would keep stale bits for good.
  if (cache->savedTime <= now && now - cache->savedTime <= kCacheMaxAge) {
    cache->flags = MS_CLI_CACHE_LOADED;
  } else {
    memset(cache->known, 0, sizeof cache->known);
    cache->savedTime = now;
  }
  return 1;
}

void MsCliManCacheWrite(const MsCliManifestCache& cache, Array<uint8_t>* out) {
  HRiff riff = RiffCreate(kCacheType);
  Array<uint8_t>* head = RiffGetChunkData(riff, 0);
  PutU32(head, uint32_t(cache.savedTime));
  PutU32(head, uint32_t(cache.savedTime >> 32));
  PutU32(head, MS_CLI_MAP_NONE);
  RiffCommitChunk(riff, 0);
  RiffGetChunkData(riff, 1)->Append(cache.known, MS_CLI_CACHE_KNOWN_BYTES);
  RiffCommitChunk(riff, 1);
  Array<uint8_t>* stamps = RiffGetChunkData(riff, 2);
  stamps->Reserve(kStampBytes);
  for (uint32_t stamp : cache.stamps) PutU32(stamps, stamp);
  RiffCommitChunk(riff, 2);
  RiffSerialize(riff, out);
  HandleClose(riff);
}

// ---- The cache and synchronisation -------------------------------------------------------------

void MsCliManCacheSet(uint32_t map, uint32_t stamp) {
  EDASSERTMSG(map < MS_CLI_MAP_NONE, "MsCliMan.cpp: MsCliManCacheSet: map out of range");
  if (MsCliContext* c = MsCliGetContext()) CacheSet(*c, map, stamp);
}

int MsCliManCacheMatches(uint32_t map, uint32_t stamp) {
  EDASSERTMSG(map < MS_CLI_MAP_NONE, "MsCliMan.cpp: MsCliManCacheMatches: map out of range");
  MsCliContext* c = MsCliGetContext();
  return c && CacheMatches(*c, map, stamp) ? 1 : 0;
}

void MsCliManStartSync() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  CacheLoad(*c);
  SendNextSync(*c);
}

void MsCliManStop() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  CancelRequest(*c);
  CacheSave(*c);
  c->manifestCache = MsCliManifestCache{};
}

namespace {

void SetLanguage(uint32_t language, int (*send)(uint32_t)) {
  MsCliContext* c = MsCliGetContext();
  if (!c || language > 10) return;
  if (c->instanceFlags & MS_CLI_FLAG_IN_GAME) send(language);
  // Manifests depend on the language: every map's must be fetched again.
  CacheLoad(*c);
  memset(c->manifestCache.known, 0, sizeof c->manifestCache.known);
  c->manifestCache.savedTime = TimeGetFileTime();
  c->manifestCache.flags |= MS_CLI_CACHE_CHANGED;
  CacheSave(*c);
}

}  // namespace

void MsCliSetLanguage(uint32_t language) { SetLanguage(language, MsCliMsgSend155); }
void MsCliSetSecondLanguage(uint32_t language) { SetLanguage(language, MsCliMsgSend156); }

void MsCliBuildSkillFileSet(MsCliContext* c) { SkillFileSet(*c); }

void MsCliManReset(MsCliContext* c) {
  for (Array<uint8_t>& phase : c->manifestPhase) phase.FreeStorage();
  c->manifestDropped = false;
  c->manifestQueue.FreeStorage();
  c->skillFilesFound.FreeStorage();
  IdCacheClear(&c->skillFilesFoundSet);
}

// ---- The server's messages ---------------------------------------------------------------------

// Message 420: the server's stamps of up to 16 maps, as {count, map, stamp, ...}.
void MsCliContext::MsCliManAddPairs(const uint32_t* pairs) {
  const uint32_t count = pairs[0];
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[1 + 2 * i] < MS_CLI_MAP_NONE) continue;
    LogMsg(2, "MsCliManAddPairs (map %u): map out of range", pairs[1 + 2 * i]);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t map = pairs[1 + 2 * i], stamp = pairs[2 + 2 * i];
    if (CacheMatches(*this, map, stamp))
      CacheSet(*this, map, stamp);
    else
      Enqueue(*this, map);
  }
  CacheSave(*this);
  SendNextSync(*this);
}

void MsCliContext::MsCliManSetPhase(uint32_t phase) {
  manifestDropped = false;
  if (phase > 1) {
    LogMsg(2, "MsCliManSetPhase (phase %u): Invalid manifest phase", phase);
    return DropManifest(*this, false);
  }
  manifestPhase[phase].FreeStorage();
  manifestPhaseIndex = phase;
}

void MsCliContext::MsCliManAppend(uint32_t count, const uint8_t* bytes) {
  if (manifestDropped) return;
  if (manifestPhaseIndex > 1) {
    LogMsg(2, "MsCliManAppend (%u bytes): no manifest phase is current", count);
    return DropManifest(*this, false);
  }
  Array<uint8_t>& phase = manifestPhase[manifestPhaseIndex];
  if (uint64_t(phase.Count()) + count > kPhaseBytesMax) {
    LogMsg(2, "MsCliManAppend (%u bytes): the manifest phase would pass %u bytes", count, kPhaseBytesMax);
    return DropManifest(*this, false);
  }
  phase.Append(bytes, count);
}

void MsCliContext::MsCliManBuild(uint32_t kind, uint32_t map, uint32_t stamp) {
  if (manifestDropped) return DropManifest(*this, true);
  const char* problem = instanceType == MS_CLI_INSTANCE_NONE ? "not in an instance"
                        : kind >= kKinds                    ? "kind out of range"
                        : map >= MS_CLI_MAP_NONE            ? "map out of range"
                                                            : nullptr;
  // Phase 1 is the list of files, phase 0 the composite items whose files it needs.
  Array<uint32_t> files, composites;
  if (!problem && (!MsCliManifestIds(manifestPhase[1].Count(), manifestPhase[1].Data(), &files) ||
                   !MsCliManifestIds(manifestPhase[0].Count(), manifestPhase[0].Data(), &composites)))
    problem = "malformed manifest data";
  if (problem) {
    LogMsg(2, "MsCliManBuild (kind %u, map %u, stamp %u): %s", kind, map, stamp, problem);
    return DropManifest(*this, true);
  }
  FreePhases(*this);
  const ManKind& k = kKindTable[kind];
  const WorldSvc& svc = WorldSvcGet();
  if ((k.flags & kFlagSkippedInMode2) && svc.DnTrackIsMode2()) return;
  if (manifestKind < kKinds) {
    const uint32_t running = kKindTable[manifestKind].priority;
    if (k.priority < running) return;
    if (k.priority > running) CancelRequest(*this);
  }

  if (kind == 0 && instanceType == 0) CpsAddAllComposites(&files);
  CpsCollectManifest(composites.Count(), composites.Data(), &files);
  if (kind != 2 && instanceType == 1) {
    const IdCache& skillFiles = SkillFileSet(*this);
    for (uint32_t id : files)
      if (IdCacheHas(&skillFiles, id) && IdCacheAddMany(&skillFilesFoundSet, 1, &id)) skillFilesFound.Add(id);
  }

  manifestMap = map;
  manifestStamp = stamp;
  manifestKind = kind;
  svc.DnRequestFiles(files.Count(), files.Data(), k.flags);
  // A kind that is not waited for is done once requested; held as running,
  // it would keep every later manifest of a lower priority out.
  if (k.waits)
    svc.DnWhenReady(OnManifestReady, k.waitList);
  else
    ToIdle(*this);
}
