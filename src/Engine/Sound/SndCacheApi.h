#pragma once
// The sound cache: one entry per sound file and play mode (3D or not). An
// entry opens its file, waits for the contents, loads a sound script or
// decides between a whole-file decode and a stream, keeps the decoded voice
// that every instance of the sound duplicates, and drives its users (the
// sound instances) through SndCacheUser. Idle entries are evicted oldest
// first while the cache holds more bytes than its budget.
//
// Everything here runs on the game thread; the decoding runs on the decode
// thread (SndThreadApi.h).
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndThreadApi.h"

#include <cstdint>

class CSoundHandle;
class SndCacheEntry;

// The play-mode bits that key an entry.
constexpr uint32_t SND_CACHE_KEY_FLAGS = 0x700;
// Up to this many bytes a sound is always decoded whole.
constexpr uint32_t SND_STREAM_MIN_BYTES = 0x40000;
constexpr uint32_t SND_CACHE_NAME_CHARS = 260;
constexpr uint32_t SND_SCRIPT_FILE_TYPE = 8;

using HSndScriptCode = HandleRec*;
using HSndScriptContext = HandleRec*;

// A user of an entry (a sound instance), driven by the entry. The
// operations keep the instances' fixed slot order.
class SndCacheUser {
 public:
  virtual void Destroy() = 0;
  virtual void DetachFromHandle() = 0;
  virtual void SetPosition(const SndVec3* position) = 0;
  virtual void SetVolume(float gain) = 0;
  virtual HSndScriptContext ScriptContext() = 0;
  virtual SndVoice* Voice() = 0;
  virtual int32_t FinalVolume() = 0;
  virtual bool IsVirtual() = 0;
  // True once the instance's stream voice is ready (or the stream failed).
  virtual bool PrepareStreamVoice() = 0;
  // False when the start is refused.
  virtual bool Start() = 0;
  virtual bool IsPlaying() = 0;
  virtual void StartScript() = 0;
  virtual void CategoryChanged(uint32_t index) = 0;
  virtual float Volume() = 0;
  virtual float Value() = 0;
  virtual void RestartScript() = 0;

  ListLink userLink;  // in its entry's list of users

 protected:
  ~SndCacheUser() = default;
};

// A cache entry as its users see it; the operations keep their fixed order.
class SndCacheEntry {
 public:
  virtual void Destroy() = 0;
  virtual void AddUser(SndCacheUser* user) = 0;
  virtual void RemoveUser(SndCacheUser* user) = 0;
  virtual void ReleaseStreamAccounting(uint32_t bytes) = 0;
  virtual const SndWaveFormat* WaveFormat() = 0;
  virtual const wchar* Name() = 0;
  virtual uint32_t Flags() = 0;
  // A duplicate of the decoded voice, or null.
  virtual SndVoice* TakeVoice() = 0;
  virtual HDecodeTask CreateStreamTask(uint32_t flags) = 0;
  // SndDecodeTaskPoll on the task; a stream voice's format becomes the
  // entry's.
  virtual int PollStreamTask(HDecodeTask* task, SndVoice** voice, uint32_t* bytes) = 0;
  virtual void ClearValid() = 0;
  virtual void AccountStream(uint32_t bytes) = 0;
  // Moves the filter by `ms` and reads its value.
  virtual void AdvanceFilter(uint32_t ms) = 0;
  virtual float FilterValue() = 0;
  virtual bool HoldsScript() = 0;
  virtual HSndScriptCode ScriptCode() = 0;

 protected:
  ~SndCacheEntry() = default;
};

// Slots that the instances and the sound scripts fill. The instance factory
// creates an instance (which adds itself as a user of the entry); empty: no
// instance. The script loader turns a chunked file of type 8 into code (the
// container is closed after the call: the loader keeps what it needs);
// empty, or no code: the entry holds nothing and refuses its users.
struct SndCacheHooks {
  SndCacheUser* (*createInstance)(SndCacheEntry* entry, CSoundHandle* handle,
                                  const SndPlayDesc* desc, uint32_t flags);
  HSndScriptCode (*scriptLoad)(const wchar* name, HandleRec* riff);
};
SndCacheHooks* SndGetCacheHooks();

// Finds or makes the entry for (name, flags & 0x700), creates the instance
// and processes the entry once. Null when no instance was made (flag 0x20
// with users already on the entry, or no instance factory).
SndCacheUser* SndCacheCreateInstance(const wchar* name, CSoundHandle* handle, uint32_t flags,
                                     const SndPlayDesc* desc);
// The per-update steps: processing the pending entries and the eviction.
void SndCacheStep();
void SndCacheEvict();
// The budget from the machine's memory; the rule on its own for tests.
void SndCacheSetBudget();
uint32_t SndCacheBudgetForMb(uint32_t totalPhysMb);
// Drops every entry without a script; drops every entry and the pool.
void SndCachePurge();
void SndCacheDestroyAll();
// Every entry passes a category change on to its users.
void SndCacheCategoryChanged(uint32_t index);

bool SndShouldStream(const void* data, uint32_t size, uint32_t flags);

// Figures for tests and the fuzz target.
struct SndCacheStats {
  uint32_t entries;
  uint32_t pending;
  uint32_t idle;
  uint64_t totalBytes;
  uint64_t budgetBytes;
};
SndCacheStats SndCacheGetStats();
// The entry for (name, flags), or null.
SndCacheEntry* SndCacheFind(const wchar* name, uint32_t flags);
// Whether the entry is valid, has a voice, streams.
struct SndCacheEntryState {
  bool valid;
  bool hasVoice;
  bool streamed;
  bool pending;
  bool hasFilter;
  uint32_t users;
  uint32_t accountedBytes;
};
SndCacheEntryState SndCacheEntryGetState(SndCacheEntry* entry);
// Test seam: the budget in bytes.
void SndCacheTestSetBudget(uint64_t bytes);
