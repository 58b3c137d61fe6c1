// The map's sound sources each frame: the ambient and zone groups fed from
// the sources around the listener, mixed down to the sounds that play, and
// the process-wide table of shared sound names. Also the map's row of the
// sound chunk type.
#include "Engine/Environment/SoundApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Environment/SharedNameInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include <algorithm>

namespace {

SharedNameTable& Names() {
  static SharedNameTable table("SoundApi: released a sound name not held",
                               "SoundApi: released a sound name at count 0");
  return table;
}

void Release(HSound sound) { HandleClose(sound); }

SoundSvc& Svc() {
  static SoundSvc svc{SndCreate, SndClose, SndSetVolume, Release};
  return svc;
}

void Feed(SoundGroup* g, int32_t key, const wchar* name, float weight) {
  if (!g->active) return;
  for (SoundEntry& e : g->entries) {
    if (e.key != key) continue;
    if (e.stamp == g->stamp) {
      e.weight += weight;
    } else {
      e.stamp = g->stamp;
      e.weight = weight;
    }
    return;
  }
  SoundEntry e;
  e.stamp = g->stamp;
  e.key = key;
  e.name = name;
  e.weight = weight;
  g->entries.Add(e);
}

void Mix(SoundGroup* g, uint32_t flags) {
  if (!g->active || g->entries.IsEmpty()) return;
  Array<SoundEntry>& entries = g->entries;
  if (entries.Count() >= 2) {
    std::stable_sort(entries.begin(), entries.end(), [](const SoundEntry& a, const SoundEntry& b) {
      return a.stamp != b.stamp ? a.stamp < b.stamp : a.weight > b.weight;
    });
  }
  const SoundSvc& svc = Svc();
  float total = 0;
  for (uint32_t p = 0; p < entries.Count();) {
    SoundEntry& e = entries[p];
    if (e.stamp == g->stamp && p < SOUND_AMBIENT_KEPT) {
      total += e.weight;
      if (!e.sound && !e.failed) {
        e.sound = svc.create(e.name, flags);
        if (!e.sound) e.failed = 1;
      }
      ++p;
      continue;
    }
    if (e.sound) {
      svc.close(e.sound, SOUND_DROP_FADE_MS);
      svc.release(e.sound);
    }
    // The last entry takes the place and is examined next at the same position.
    entries.DeleteAtUnordered(p);
  }
  if (total < 1) total = 1;
  for (SoundEntry& e : entries)
    if (e.sound) svc.setVolume(e.sound, std::clamp(e.weight / total, 0.0f, 1.0f));
}

void Silence(SoundGroup* g, uint32_t fadeMs) {
  const SoundSvc& svc = Svc();
  for (SoundEntry& e : g->entries) {
    if (!e.sound) continue;
    if (fadeMs) svc.close(e.sound, fadeMs);
    svc.release(e.sound);
  }
  g->entries.SetCount(0);
}

// Whether a later zone candidate at d2 replaces the one taken at `taken`
// (the taken source's squared distance and radii).
bool Replaces(const SoundSource& s, float d2, const SoundSource& t, float taken) {
  if (taken <= t.r1Sq) return d2 <= s.r1Sq && d2 <= taken;
  if (taken <= t.r2Sq) return d2 <= s.r2Sq && (d2 <= s.r1Sq || d2 <= taken);
  return d2 <= s.r2Sq || d2 <= taken;
}

// ---- The map's chunk table row ------------------------------------------------------------

void SoundApiRowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->sounds, "sound sources made twice");
  map->sounds = SoundMapCreate(&map->params, map->environment);
}

// The block is always packed, whatever form the map declares; a name list
// without a block gives a map without sources.
bool SoundApiRowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
               MsProgress*, MapState* map) {
  EDASSERTMSG(!map->sounds, "sound sources made twice");
  map->sounds = data ? SoundMapImport(size, data, names) : SoundMapCreate(&map->params, map->environment);
  return map->sounds != nullptr;
}

void SoundApiRowDestroy(MapDataForm, MapState* map) {
  SoundMapDestroy(map->sounds);
  map->sounds = nullptr;
}

[[maybe_unused]] const bool s_soundApiRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_SOUND, SoundApiRowCreate, SoundApiRowImport, SoundApiRowDestroy, nullptr);
  return true;
}();

}  // namespace

SoundSvc& SoundSvcTable() { return Svc(); }

const wchar* SoundNameAcquire(const wchar* name) { return Names().Acquire(name); }
void SoundNameRelease(const wchar* name) { Names().Release(name); }
uint32_t SoundNameCount(const wchar* name) { return Names().Count(name); }
uint32_t SoundNameTableSize() { return Names().Size(); }

SoundMapSet* SoundMapCreate(const MapParams*, EnvState*) { return new SoundMapSet(); }

void SoundMapDestroy(SoundMapSet* set) {
  if (!set) return;
  SoundNameRelease(set->defaultFirst);
  SoundNameRelease(set->defaultSecond);
  for (const SoundSource& s : set->sources) {
    SoundNameRelease(s.first);
    SoundNameRelease(s.second);
  }
  Silence(&set->ambient, 0);
  Silence(&set->zone, 0);
  delete set;
}

void SoundMapUpdate(SoundMapSet* set, float lx, float ly) {
  // A group holds an entry a source at most, and one for the default: room
  // for them all at the first update, not as the listener reaches them.
  for (SoundGroup* g : {&set->ambient, &set->zone}) g->entries.Reserve(set->sources.Count() + 1);
  ++set->ambient.stamp;
  ++set->zone.stamp;
  float sum = 0;
  int32_t chosen = -1;
  float chosenD2 = 0;
  for (uint32_t i = 0; i < set->sources.Count(); ++i) {
    const SoundSource& s = set->sources[i];
    const float dx = lx - s.x, dy = ly - s.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > s.r3Sq) continue;
    if (s.first) {
      // A source whose outer radius equals its inner one has no fade band:
      // exactly on its edge it weighs nothing (no 0 / 0).
      float w = 1;
      if (d2 >= s.r1Sq) w = s.r3Sq > s.r1Sq ? (s.r3Sq - d2) / (s.r3Sq - s.r1Sq) : 0;
      Feed(&set->ambient, int32_t(i), s.first, w);
      sum += w;
    }
    if (s.second && (chosen < 0 || Replaces(s, d2, set->sources[uint32_t(chosen)], chosenD2))) {
      chosen = int32_t(i);
      chosenD2 = d2;
    }
  }
  if (sum < 1 && set->defaultFirst) Feed(&set->ambient, -1, set->defaultFirst, 1 - sum);
  if (chosen < 0) {
    if (set->defaultSecond) Feed(&set->zone, -1, set->defaultSecond, 1);
  } else {
    const SoundSource& c = set->sources[uint32_t(chosen)];
    if (chosenD2 <= c.r2Sq) {
      const float w = chosenD2 <= c.r1Sq ? 1 : (c.r2Sq - chosenD2) / (c.r2Sq - c.r1Sq);
      Feed(&set->zone, chosen, c.second, w);
    } else if (set->defaultSecond) {
      Feed(&set->zone, -1, set->defaultSecond, (chosenD2 - c.r2Sq) / (c.r3Sq - c.r2Sq));
    }
  }
  Mix(&set->ambient, SOUND_FLAGS_AMBIENT);
  Mix(&set->zone, SOUND_FLAGS_ZONE);
}

void SoundMapSetActive(SoundMapSet* set, uint32_t zoneActive, uint32_t ambientActive) {
  set->zone.active = zoneActive;
  set->ambient.active = ambientActive;
  if (!zoneActive) Silence(&set->zone, SOUND_INACTIVE_FADE_MS);
  if (!ambientActive) Silence(&set->ambient, SOUND_INACTIVE_FADE_MS);
}
