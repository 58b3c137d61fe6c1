#include "support/ui/UiKitPortal.h"

#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcInternal.h"
#include "support/ui/UiKitCore.h"

UiKitPortalScope::UiKitPortalScope(const std::vector<std::u16string>& gameAccounts,
                                   const std::u16string& secondaryCode, const std::u16string& name) {
  HostPortalTestReset();
  HostPortalAccount account;
  account.name = name;
  account.password = kUiKitPassword;
  account.gameAccounts = gameAccounts;
  account.secondaryCode = secondaryCode;
  HostPortalSetAccounts({account});
  bool elevate = false;
  // `loaded` tells only whether the library loaded, not how the login went.
  loaded = GcPortalLoad(nullptr, &elevate) == 1;
  PortalLogin(name.c_str(), kUiKitPassword, u"en");
  HostPortalPump();
}

UiKitPortalScope::~UiKitPortalScope() {
  GcPortalUnload();
  HostPortalTestReset();
}
