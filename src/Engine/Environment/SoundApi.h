#pragma once
// The map's sound sources: points on the ground with three radii and up to
// two sound files each, and two map-wide default sounds. Each frame the
// listener's position drives two groups of looping 2D sounds: the ambient
// group mixes the first sound of every source in reach (at most four, with
// volumes normalised to their sum), the zone group plays the second sound
// of one chosen source, fading into the second default as the listener
// leaves it. Game context thread only; the shared names' counts are atomic.
//
// The map block comes from outside: a malformed block is refused with
// nothing kept. Releasing a shared name that is not held is a fatal
// assertion (the module's own bookkeeping).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Sound/SndApi.h"

#include <cstdint>

struct MapParams;
struct EnvState;

struct SoundSource {
  const wchar* first = nullptr;  // shared names, or null
  const wchar* second = nullptr;
  float x = 0, y = 0;
  float r1Sq = 0, r2Sq = 0, r3Sq = 0;  // 0 < r1 <= r2 <= r3
};

struct SoundEntry {
  uint32_t failed = 0;  // its sound could not be made; not tried again while it lives
  uint32_t stamp = 0;   // of the last update that fed it
  int32_t key = -1;     // the source's index, or -1 for a default sound
  const wchar* name = nullptr;
  HSound sound = nullptr;
  float weight = 0;
};

struct SoundGroup {
  uint32_t active = 1;
  uint32_t stamp = 0;
  Array<SoundEntry> entries{10};
};

struct SoundMapSet {
  const wchar* defaultFirst = nullptr;
  const wchar* defaultSecond = nullptr;
  Array<SoundSource> sources{9};
  SoundGroup ambient;
  SoundGroup zone;
};

// Play flags of the two groups' sounds (the sound system's).
constexpr uint32_t SOUND_FLAGS_AMBIENT = 0;
constexpr uint32_t SOUND_FLAGS_ZONE = 3;
constexpr uint32_t SOUND_AMBIENT_KEPT = 4;        // sounds of a group that play at once
constexpr uint32_t SOUND_DROP_FADE_MS = 1000;     // an entry dropped by the mix
constexpr uint32_t SOUND_INACTIVE_FADE_MS = 500;  // a group switched off

constexpr uint32_t SOUND_MAGIC = 0x6D736E64;  // "dnsm"
constexpr uint32_t SOUND_VERSION = 2;
constexpr uint32_t SOUND_NO_NAME = 0xFFFF;

// An empty set: no sources, no defaults, both groups active. Neither
// argument is used.
SoundMapSet* SoundMapCreate(const MapParams* params, EnvState* environment);
// A set from the map block and its double-zero-terminated name list (null:
// no names); null when the block is malformed.
SoundMapSet* SoundMapImport(uint32_t size, const void* data, const wchar* names);
// Releases the shared names and every sound of both groups (no fade) and
// frees the set. Null does nothing.
void SoundMapDestroy(SoundMapSet* set);
// One frame of mixing for a listener at (x, y).
void SoundMapUpdate(SoundMapSet* set, float x, float y);
// Switches the groups on or off; a group switched off stops its sounds over
// 500 ms and forgets its entries.
void SoundMapSetActive(SoundMapSet* set, uint32_t zoneActive, uint32_t ambientActive);

// The shared sound names: one copy of each name (compared without case)
// with a count of its holders.
const wchar* SoundNameAcquire(const wchar* name);
void SoundNameRelease(const wchar* name);
uint32_t SoundNameCount(const wchar* name);  // 0 when not held (test seam)
uint32_t SoundNameTableSize();               // distinct names held (test seam)

// The sound system's operations the sources and the fireworks use; a test
// puts a recording table in place and the old one back.
struct SoundSvc {
  HSound (*create)(const wchar* name, uint32_t flags);
  void (*close)(HSound sound, uint32_t fadeMs);
  void (*setVolume)(HSound sound, float gain);
  void (*release)(HSound sound);
};
SoundSvc& SoundSvcTable();
