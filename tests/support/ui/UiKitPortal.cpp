#include "support/ui/UiKitPortal.h"

#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcInternal.h"
#include "support/ui/UiKitCore.h"

UiKitPortalScope::UiKitPortalScope(const std::vector<std::u16string>& gameAccounts,
                                   const std::u16string& secondaryCode) {
  HostPortalTestReset();
  HostPortalAccount account;
  account.name = u"chooser";
  account.password = kUiKitPassword;
  account.gameAccounts = gameAccounts;
  account.secondaryCode = secondaryCode;
  HostPortalSetAccounts({account});
  bool elevate = false;
  loaded = GcPortalLoad(nullptr, &elevate) == 1;
  PortalLogin(u"chooser", kUiKitPassword, u"en");
  HostPortalPump();
}

UiKitPortalScope::~UiKitPortalScope() {
  GcPortalUnload();
  HostPortalTestReset();
}
