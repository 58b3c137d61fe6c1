#pragma once
// What the options window's tests change beside the UI kit, put back at the
// end of the scope: the preferences (at their defaults for the scope), the
// map's detail settings, the installation's territory (0), the shadow mode
// of the agent-view stand-in, post-processing, the interface scale and the
// window's remembered page.
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrApi.h"
#include "Main/ExeStartupApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/fakes/MapSettingsScope.h"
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
  MapSettingsScope m_map;
  int32_t m_scale = FrGetUiScale();
  bool m_postProcess = PostProcIsReady();
};
