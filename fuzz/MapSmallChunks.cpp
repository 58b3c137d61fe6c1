// The map's small chunk importers on arbitrary bytes, in an interactive
// property block with the renderer and no device. The first byte picks the
// importer: 0 map parameters, 1 mission data, 2 lights, 3 visibility data
// (whose kept data then lower a flat terrain's heights), 4 cube maps (whose
// samples are DDS files held inline), 5 water (a name count byte, then per
// name a length byte and its characters, then the chunk); the rest is the payload. A refused payload leaves its object as it was (no light made);
// an accepted one holds no more than its payload can carry.
// Seeds: payloads written by the map forge (tests/support/content/ContentMap.h).
#include "Base/rtl/PropApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/MapWaterApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static void Params(const std::vector<uint8_t>& payload) {
  MapParams params;
  std::memset(&params, 0x5A, sizeof params);
  MapParams before = params;
  const bool ok = MapParamsImport(&params, u"maps/fuzz.map", uint32_t(payload.size()), payload.data());
  if (!ok) Check(std::memcmp(&params, &before, sizeof params) == 0);
  if (ok) Check(MapParamsGetFormat(params) != 0 && (MapParamsGetFormat(params) < 3 || (params.flags & MAP_FLAG_FORMAT3)));
}

static void Mission(const std::vector<uint8_t>& payload) {
  MapMission mission;
  MapMissionInit(&mission);
  const bool ok = MapMissionImport(&mission, uint32_t(payload.size()), payload.data());
  size_t records = 0;
  for (const Array<MapMissionEntry>& list : mission.lists) records += list.Count();
  Check(ok ? records * 8 <= payload.size() : records == MAP_MISSION_LISTS);
}

static void Lights(const std::vector<uint8_t>& payload) {
  MapLightSet* set = MapLightCreate();
  const bool ok = MapLightImport(set, uint32_t(payload.size()), payload.data());
  Check(set->lights.Count() == set->records.Count());
  Check(ok ? set->records.Count() * 24 <= payload.size() : set->lights.IsEmpty());
  MapLightDestroy(set);
}

static void FlatHeights(int32_t, int32_t, float* out) {
  for (int i = 0; i < 33 * 33; ++i) out[i] = 0.0f;
}

static void VisData(const std::vector<uint8_t>& payload) {
  const MapRect bounds{0, 0, 4 * 3072, 3 * 3072};
  MapVisData* data = MapVisDataImport(bounds, uint32_t(payload.size()), payload.data());
  if (!data) return;
  const MapVisSource source{bounds, FlatHeights, data};
  MapVisSetSourceForTest(&source);
  MapVisReset();
  MapVisBuildHeights();
  MapVisSetSourceForTest(nullptr);
  MapVisDataDestroy(data);
}

static void CubeMaps(const std::vector<uint8_t>& payload) {
  CubeMapSet* set = CubeMapImport(uint32_t(payload.size()), payload.data(), nullptr);
  if (!set) return;
  Check(set->samples.Count() * 20 <= payload.size());
  for (const CubeMapSample& s : set->samples) Check(s.texture != nullptr);
  CubeMapDestroy(set);
}

static void Water(const std::vector<uint8_t>& payload) {
  size_t at = 0;
  const uint32_t wanted = payload.empty() ? 0 : payload[at++] % 41;
  std::u16string names;
  uint32_t count = 0;
  for (; count < wanted && at < payload.size(); ++count) {
    const size_t length = 1 + payload[at++] % 8;
    for (size_t i = 0; i < length; ++i) {
      const uint8_t c = at < payload.size() ? payload[at++] : 'a';
      names += char16_t(c ? c : 'a');
    }
    names += u'\0';
  }
  const std::vector<uint8_t> body(payload.begin() + std::ptrdiff_t(at), payload.end());
  MapWater* w = MapWaterImport(uint32_t(body.size()), body.empty() ? nullptr : body.data(),
                               count ? names.c_str() : nullptr);
  Check((w == nullptr) == (count >= 1 && count < MAP_WATER_FRAMES));
  if (!w) return;
  Check(w->frameNames.size() == (count ? MAP_WATER_FRAMES : 0));
  Check(w->mode == MAP_WATER_NOT_SET_UP && (body.empty() || !w->highRes || body.size() >= 5));
  MapWaterDestroy(w);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  // An exact-size heap copy, so the sanitizer sees any read past the payload.
  const std::vector<uint8_t> payload(data + 1, data + size);
  switch (data[0] % 6) {
    case 0: Params(payload); break;
    case 1: Mission(payload); break;
    case 2: Lights(payload); break;
    case 3: VisData(payload); break;
    case 4: CubeMaps(payload); break;
    default: Water(payload); break;
  }
  ExeSetContext(previous);
  return 0;
}
