// The portal accounts file's reader on any bytes: it keeps at most the
// table's accounts, each within the word, game-account and error-word caps,
// and never one whose name another holds.
#include "Host/Portal/HostPortalApi.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<HostPortalAccount> accounts = HostPortalParseAccounts(data, size);
  if (accounts.size() > PORTAL_ACCOUNTS_MAX) abort();
  for (size_t i = 0; i < accounts.size(); ++i) {
    const HostPortalAccount& a = accounts[i];
    if (a.name.empty() || a.name.size() > PORTAL_ACCOUNT_WORD_MAX || a.password.empty() ||
        a.password.size() > PORTAL_ACCOUNT_WORD_MAX || a.secondaryCode.size() > PORTAL_ACCOUNT_WORD_MAX) {
      abort();
    }
    if (a.gameAccounts.empty() || a.gameAccounts.size() > PORTAL_ACCOUNT_GAMES_MAX) abort();
    for (const std::u16string& g : a.gameAccounts) {
      if (g.empty() || g.size() > PORTAL_ACCOUNT_GAME_NAME_MAX) abort();
    }
    if (!a.secondaryAuth && !a.secondaryCode.empty()) abort();
    for (size_t j = 0; j < i; ++j) {
      if (accounts[j].name.size() == a.name.size() && accounts[j].name == a.name) abort();
    }
  }
  return 0;
}
