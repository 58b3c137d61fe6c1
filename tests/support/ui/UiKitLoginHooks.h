#pragma once
// The sign-in screens' calls into the connection layer and the platform
// (ActLoginHooks) answered and recorded for one test: the region, the
// territories, the languages and the country class are the scope's fields;
// every call the screens make is kept in `calls` as one line
// ("logout", "cancel 1", "eula 17", "matrix 12345", "choose beta",
// "sounds 100", "diag <path>", "length 12", "login <account>|<character>|<third>",
// "resend", "email <new address>").
// The password of the last login or change of address is kept apart (never in `calls`). Its code
// is in UiKitLoginHooks.cpp (XqUiKit).
#include <cstdint>
#include <string>
#include <vector>

class UiKitLoginHooksScope {
 public:
  UiKitLoginHooksScope();
  ~UiKitLoginHooksScope();
  UiKitLoginHooksScope(const UiKitLoginHooksScope&) = delete;
  UiKitLoginHooksScope& operator=(const UiKitLoginHooksScope&) = delete;

  // Answers.
  bool connected = true;  // the authentication connection is ready
  int32_t region = -1;    // what it reports
  int32_t territory = -1; // the account's
  uint32_t textLanguage = 0;
  int systemLanguage = 0;
  int countryClass = -1;
  int32_t installedTerritory = 0;
  // True: the login goes on to the connection layer's portal login as well.
  bool realLogin = false;
  std::u16string accountName;       // the connection layer's stored account name
  std::u16string playingCharacter;  // the character in play (empty: none)

  std::vector<std::string> calls;
  std::u16string password;  // of the last login
  // The calls of one kind (the word before the first blank), in order.
  std::vector<std::string> Of(const std::string& kind) const;
};
