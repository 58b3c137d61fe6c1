#pragma once
// What the options window's tests change beside the UI kit, put back at the
// end of the scope: the preferences (at their defaults for the scope), the
// map's detail settings, the shadow mode of the agent-view stand-in,
// post-processing, the interface scale and the window's remembered page.
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Map/MapApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/fakes/PrDefaultsScope.h"

class UiOptionsScope {
 public:
  UiOptionsScope() {
    UiOptionsTestReset();
    UiNeighbourNullTestReset();
  }
  ~UiOptionsScope() {
    MapSetSetting(2, m_terrain);
    MapSetSetting(1, m_reflection);
    MapSetSetting(3, 0);  // write-only; the level-of-detail switch off
    if (FrGetUiScale() != m_scale) FrSetUiScale(m_scale);
    if (PostProcIsReady() && !m_postProcess) PostProcShutdown();
    if (!PostProcIsReady() && m_postProcess) PostProcInit();
    UiOptionsTestReset();
    UiNeighbourNullTestReset();
  }
  UiOptionsScope(const UiOptionsScope&) = delete;
  UiOptionsScope& operator=(const UiOptionsScope&) = delete;

 private:
  PrDefaultsScope m_prefs;
  int32_t m_terrain = MapGetSetting(2), m_reflection = MapGetSetting(1);
  int32_t m_scale = FrGetUiScale();
  bool m_postProcess = PostProcIsReady();
};
