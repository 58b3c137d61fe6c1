// The start menu's neighbours as the program has them.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"

// Answers the start menu's questions about mission, party, keys and saved window places from the
// program's own clients. The menu reaches it through GmStartMenuPeersGet, which returns the
// built-in object unless a test has set another.
GmStartMenuState GmStartMenuPeers::State() {
  uint32_t cursor = 0, column = 0;
  return GmStartMenuState{
      MsCliTestMissionFlag2() ? 1u : 0u,
      MsCliTestMissionFlag3() ? 1u : 0u,
      MsCliTestMissionFlag4() ? 1u : 0u,
      MsCliGetInstanceType(),
      MsCliGetMapFlags(),
      MsCliGetMapKind(),
      MsCliIsMapType5() ? 1u : 0u,
      ChCliScoreQueryB(&cursor, &column) ? 1u : 0u,
      PyCliGetPlayerPartyId(),
  };
}

uint32_t GmStartMenuPeers::KeyOf(uint32_t action) {
  uint32_t index = 0, key = GM_SM_NO_KEY;
  // A failed search gives GM_SM_NO_KEY whatever it left in key.
  return FrFindKeyMapping(action, &index, &key) ? key : GM_SM_NO_KEY;
}

const wchar* GmStartMenuPeers::KeyName(uint32_t key) { return ConstGetKeyName(key); }

// Before the preferences are loaded no icon has a place.
void GmStartMenuPeers::GetPref(uint32_t pref, PrWindowPlacement* out) {
  *out = PrWindowPlacement{};
  // The blank record written above stays the answer when nothing is loaded.
  if (PrIsLoaded()) PrGetWindow(pref, out);
}
void GmStartMenuPeers::SetPref(uint32_t pref, const PrWindowPlacement& record) {
  // A place set before the preferences are loaded is dropped, not kept for later.
  if (PrIsLoaded()) PrSetWindow(pref, &record);
}

namespace {
GmStartMenuPeers s_gmSmProgramPeers;
// Borrowed, so a test's object must stay alive until it is replaced.
GmStartMenuPeers* s_gmSmPeers = &s_gmSmProgramPeers;
}  // namespace

GmStartMenuPeers& GmStartMenuPeersGet() { return *s_gmSmPeers; }
void GmStartMenuTestSetPeers(GmStartMenuPeers* peers) { s_gmSmPeers = peers ? peers : &s_gmSmProgramPeers; }
