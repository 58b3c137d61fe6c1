// Gains and millibels.
#include "Engine/Sound/SndApi.h"

#include "Base/rtl/AssertApi.h"

#include <cmath>

int32_t SndGainToMillibels(float gain) {
  EDASSERT(gain >= 0.0f && gain <= 1.0f);
  // Gains below 0.01 become SND_SILENT_MB, which also keeps log10 away from zero; 0.5 gives -602
  // after truncation toward zero.
  if (gain < 0.01f) return SND_SILENT_MB;
  int32_t mb = static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(gain)));
  EDASSERT(mb <= 0);
  return mb;
}

float SndMillibelsToGain(int32_t millibels) {
  return static_cast<float>(std::pow(10.0, millibels * 0.0005));
}
