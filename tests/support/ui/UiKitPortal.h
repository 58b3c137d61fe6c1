#pragma once
// The portal stand-in loaded and signed in for one test, as the connection
// layer leaves it after a portal login: the account "chooser" (or `account`)
// with the kit's password owns `gameAccounts`. Gone with the scope: the library unloaded,
// the stand-in's table, queue and counts forgotten. Its code is in
// UiKitPortal.cpp (XqUiKit).
#include <string>
#include <vector>

class UiKitPortalScope {
 public:
  // `secondaryCode`: the code the portal's second step expects (empty: any).
  explicit UiKitPortalScope(const std::vector<std::u16string>& gameAccounts, const std::u16string& secondaryCode = u"",
                            const std::u16string& account = u"chooser");
  ~UiKitPortalScope();
  UiKitPortalScope(const UiKitPortalScope&) = delete;
  UiKitPortalScope& operator=(const UiKitPortalScope&) = delete;
  bool loaded = false;
};
