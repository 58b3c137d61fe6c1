// The list of the window classes' process-wide resets.
#include "Game/Controls/GmWinResetApi.h"

#include "Base/rtl/AssertApi.h"

namespace {

// Registrations happen during static initialisation, in any order of the
// translation units: a fixed table needs no constructor of its own.
constexpr uint32_t kGmWinResetMax = 64;
struct GmWinResetEntry {
  const char* name;
  GmWinResetFn reset;
};
GmWinResetEntry s_gmWinResets[kGmWinResetMax];
uint32_t s_gmWinResetCount = 0;

}  // namespace

bool GmWinResetRegister(const char* name, GmWinResetFn reset) {
  if (!reset) return false;
  for (uint32_t i = 0; i < s_gmWinResetCount; ++i)
    if (s_gmWinResets[i].reset == reset) return true;
  // The table is sized for every window class there is; running out is a
  // programming error found by the first binary that links one more.
  EDASSERTMSG(s_gmWinResetCount < kGmWinResetMax, "GmWinResetRegister: the reset table is full");
  if (s_gmWinResetCount == kGmWinResetMax) return false;
  s_gmWinResets[s_gmWinResetCount++] = {name, reset};
  return true;
}

void GmWinResetAll() {
  for (uint32_t i = 0; i < s_gmWinResetCount; ++i) s_gmWinResets[i].reset();
}

uint32_t GmWinResetCount() { return s_gmWinResetCount; }
