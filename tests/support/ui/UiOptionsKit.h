#pragma once
// What the options window's tests change beside the UI kit, put back at the
// end of the scope: the preferences (at their defaults for the scope), the
// map's detail settings, the installation's territory (0), the shadow mode
// of the agent-view stand-in, post-processing, the interface scale and the
// window's remembered page.
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Map/MapApi.h"
#include "Main/ExeStartupApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/fakes/PrDefaultsScope.h"

class UiOptionsScope {
 public:
  UiOptionsScope() {
    // The language rules of the general page ask for the installation's
    // territory, which the kit has none of: territory 0.
    ExeDriverServices services = *ExeDriverGetServices();
    services.inGetTerritory = [] { return 0; };
    ExeDriverSetServices(&services);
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
    ExeDriverSetServices(nullptr);
  }
  UiOptionsScope(const UiOptionsScope&) = delete;
  UiOptionsScope& operator=(const UiOptionsScope&) = delete;

 private:
  PrDefaultsScope m_prefs;
  int32_t m_terrain = MapGetSetting(2), m_reflection = MapGetSetting(1);
  int32_t m_scale = FrGetUiScale();
  bool m_postProcess = PostProcIsReady();
};
