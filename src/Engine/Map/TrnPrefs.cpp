// The terrain preferences, shared by every terrain of the process: the
// texture detail (kind 2) and a value the terrain only keeps (kind 1).
// A change reaches a terrain when the preferences are applied to it.
#include "Engine/Map/TrnTerrainApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

namespace {
int32_t g_prefs[3] = {0, 1, 2};  // by kind; kind 0 unused
constexpr int32_t kLimits[3] = {0, 3, 4};
}  // namespace

int32_t TrnPrefsGet(uint32_t kind) {
  EDASSERTMSG(kind == 1 || kind == 2, "TrnPrefs");
  return g_prefs[kind];
}

int32_t TrnPrefsSet(int32_t pass, int32_t value, uint32_t kind) {
  if (kind != 1 && kind != 2) return pass;
  // The settings reach here from the user's preferences: a value out of
  // range is refused rather than stored, so the setting reads back as it was.
  if (value < 0 || value > kLimits[kind]) {
    LogMsg(2, "Terrain: preference %u refuses the value %d.", kind, value);
    return pass;
  }
  g_prefs[kind] = value;
  return pass;
}

void TrnPrefsApply(TrnTerrain* terrain) {
  EDASSERTMSG(terrain, "TrnPrefs");
  EDASSERTMSG(terrain->busy == 0, "TrnPrefs");
  const uint32_t detail = uint32_t(g_prefs[2]);
  if (detail == terrain->tex.detail) return;
  TrnTexSetDetail(&terrain->tex, detail);
  TrnRefreshArea(terrain, terrain->update.rect, 0);
  terrain->update.flags |= TRN_UPDATE_RECLASSIFY;
  TrnFlushTasks(terrain);
}
