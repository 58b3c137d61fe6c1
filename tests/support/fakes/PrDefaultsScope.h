#pragma once
// The preferences at their defaults while the scope lives: when nothing has
// loaded them, they are loaded without reading a profile, and forgotten
// again at the end with the host entries and the reset flag as they were.
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Platform/Pr/PrInternal.h"

class PrDefaultsScope {
 public:
  PrDefaultsScope() : loadedHere_(!PrIsLoaded()) {
    if (!loadedHere_) return;
    savedHost_ = PrGetHost();
    savedResetLocal_ = ParamGetFlag(PARAM_PREFRESETLOCAL);
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrLoad();
  }
  ~PrDefaultsScope() {
    if (!loadedHere_) return;
    PrTestReset();  // also the host entries other modules put in place
    PrSetHost(&savedHost_);
    ParamSetFlag(PARAM_PREFRESETLOCAL, savedResetLocal_);
  }
  PrDefaultsScope(const PrDefaultsScope&) = delete;
  PrDefaultsScope& operator=(const PrDefaultsScope&) = delete;

 private:
  bool loadedHere_;
  PrHost savedHost_{};
  uint32_t savedResetLocal_ = 0;
};
