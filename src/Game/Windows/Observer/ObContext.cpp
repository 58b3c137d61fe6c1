// The observer windows' UI context: it holds nothing yet, but the game UI's
// contexts make, reset and free it like the others, so its life is checked.
#include "Base/rtl/AssertApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Ui/UiNeighbourApi.h"

namespace {

struct ObContext {};
ObContext* s_obContext = nullptr;

void ObContextCreateOwn() {
  EDASSERTMSG(!s_obContext, "ObContextCreate: the observer context exists");
  if (!s_obContext) s_obContext = new ObContext{};
}

void ObContextResetOwn() { EDASSERTMSG(s_obContext, "ObContextReset: no observer context"); }

void ObContextDestroyOwn() {
  delete s_obContext;
  s_obContext = nullptr;
}

const bool s_obContextFilled =
    (GmWindowsFill({.ObContextDestroy = ObContextDestroyOwn, .ObContextReset = ObContextResetOwn}),
     UiNeighbourFill({.obContextCreate = ObContextCreateOwn}), true);

}  // namespace

bool ObContextExists() { return s_obContext != nullptr; }
