// The start-up driver's sound entries, filled at static initialisation.
#include "Engine/Sound/SndApi.h"

#include "Main/ExeStartupApi.h"

namespace {

// Fills the sound slots of the start-up driver's service table with small forwarding lambdas, run
// once through the bool's initialiser. In sndInit the window goes in before SndInit, because the
// hardware device cannot start without one.
const bool s_sndDriverEntriesFilled = [] {
  ExeDriverServices* svc = ExeDriverGetServices();
  svc->sndSetDeviceType = [](uint32_t type) { SndSetDeviceType(type); };
  svc->sndSetVar = [](uint32_t id, uint32_t value) { SndSetVar(id, value); };
  svc->sndInitCategories = [](const wchar* fileName) { SndInitCategories(fileName); };
  svc->sndInitEax = [](const wchar* fileName) { SndInitEax(fileName); };
  svc->sndInit = [](void* window) {
    if (window) SndSetWindow(window);
    SndInit(0);
  };
  svc->sndShutdown = [] { SndShutdown(); };
  svc->sndSetActiveState = [](int active) { SndSetActiveState(active); };
  return true;
}();

}  // namespace
