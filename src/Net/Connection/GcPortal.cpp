// The portal login's side of the connection layer. Until the portal login is
// built nothing is loaded: the layer runs without it.
#include "Net/Connection/GcInternal.h"

uint32_t GcPortalLoad(const wchar*, bool* needsElevation) {
  *needsElevation = false;
  return 0;
}
void GcPortalStartCleanup() {}
void GcPortalUnload() {}
void GcPortalCancelLogin() {}
