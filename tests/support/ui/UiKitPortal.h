#pragma once
// The portal stand-in loaded and signed in for one test, as the connection
// layer leaves it after a portal login: the account "chooser" with the kit's
// password owns `gameAccounts`. Gone with the scope: the library unloaded,
// the stand-in's table, queue and counts forgotten.
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcInternal.h"
#include "support/ui/UiKitCore.h"

#include <string>
#include <vector>

class UiKitPortalScope {
 public:
  explicit UiKitPortalScope(const std::vector<std::u16string>& gameAccounts) {
    HostPortalTestReset();
    HostPortalAccount account;
    account.name = u"chooser";
    account.password = kUiKitPassword;
    account.gameAccounts = gameAccounts;
    HostPortalSetAccounts({account});
    bool elevate = false;
    loaded = GcPortalLoad(nullptr, &elevate) == 1;
    PortalLogin(u"chooser", kUiKitPassword, u"en");
    HostPortalPump();
  }
  ~UiKitPortalScope() {
    GcPortalUnload();
    HostPortalTestReset();
  }
  UiKitPortalScope(const UiKitPortalScope&) = delete;
  UiKitPortalScope& operator=(const UiKitPortalScope&) = delete;
  bool loaded = false;
};
