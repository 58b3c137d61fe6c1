/*
 * Answers the sign-in screens' hooks from the fields of the living UiKitLoginHooksScope and writes
 * their calls into its list. The hooks cannot capture, so they find the scope through one global
 * pointer, which allows one scope at a time. The pointer is set before the hooks are installed and
 * cleared after they are removed, so no hook runs without a scope.
 */
#include "support/ui/UiKitLoginHooks.h"

#include "Net/Connection/GcPortalApi.h"
#include "Ui/ActLoginApi.h"

#include <algorithm>

namespace {

UiKitLoginHooksScope* g_uiKitLoginHooks = nullptr;

// Null gives an empty string, and characters outside ASCII become '?'.
std::string UiKitLoginNarrow(const wchar* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
  return out;
}

void UiKitLoginRecord(const std::string& line) { g_uiKitLoginHooks->calls.push_back(line); }

// The entries are matched to ActLoginHooks by position, so their order must follow that struct's
// fields.
const ActLoginHooks kUiKitLoginHooks = {
    [](int32_t* region) -> int32_t {
      *region = g_uiKitLoginHooks->connected ? g_uiKitLoginHooks->region : -1;
      return g_uiKitLoginHooks->connected ? 0 : -1;
    },
    []() -> int32_t { return g_uiKitLoginHooks->territory; },
    []() -> uint32_t { return g_uiKitLoginHooks->textLanguage; },
    []() -> int { return g_uiKitLoginHooks->systemLanguage; },
    []() -> int { return g_uiKitLoginHooks->countryClass; },
    []() -> int32_t { return g_uiKitLoginHooks->installedTerritory; },
    [](const wchar* account, const wchar* password, const wchar* character, const wchar* third) {
      g_uiKitLoginHooks->password = password ? password : u"";
      // Null parts leave their place empty: account "a" alone gives "login a||". The line is
      // written before any real login starts.
      UiKitLoginRecord("login " + UiKitLoginNarrow(account) + "|" + UiKitLoginNarrow(character) + "|" +
                       UiKitLoginNarrow(third));
      if (g_uiKitLoginHooks->realLogin) GcLoginPortal(account, password, character, third);
    },
    [](uint32_t length) { UiKitLoginRecord("length " + std::to_string(length)); },
    []() { UiKitLoginRecord("logout"); },
    [](uint32_t kind) { UiKitLoginRecord("cancel " + std::to_string(kind)); },
    [](uint32_t version) -> int32_t {
      UiKitLoginRecord("eula " + std::to_string(version));
      return 0;
    },
    [](const wchar* answer) { UiKitLoginRecord("matrix " + UiKitLoginNarrow(answer)); },
    [](const wchar* name) { UiKitLoginRecord("choose " + UiKitLoginNarrow(name)); },
    [](uint32_t fadeMs) { UiKitLoginRecord("sounds " + std::to_string(fadeMs)); },
    [](const wchar* path) { UiKitLoginRecord("diag " + UiKitLoginNarrow(path)); },
    []() { UiKitLoginRecord("resend"); },
    [](const wchar* address, const wchar* password) {
      g_uiKitLoginHooks->password = password ? password : u"";
      UiKitLoginRecord("email " + UiKitLoginNarrow(address));
    },
    [](wchar* buffer, uint32_t size) {
      const std::u16string& name = g_uiKitLoginHooks->accountName;
      // One place is kept for the terminator: size 4 and the name "kitacct" give "kit" and a zero.
      // Size 0 writes nothing.
      const size_t count = size ? std::min<size_t>(name.size(), size - 1) : 0;
      for (size_t i = 0; i < count; ++i) buffer[i] = name[i];
      if (size) buffer[count] = 0;
    },
    []() -> const wchar* { return g_uiKitLoginHooks->playingCharacter.c_str(); },
};

}  // namespace

UiKitLoginHooksScope::UiKitLoginHooksScope() {
  g_uiKitLoginHooks = this;
  ActLoginSetHooks(&kUiKitLoginHooks);
}

UiKitLoginHooksScope::~UiKitLoginHooksScope() {
  ActLoginSetHooks(nullptr);
  g_uiKitLoginHooks = nullptr;
}

std::vector<std::string> UiKitLoginHooksScope::Of(const std::string& kind) const {
  std::vector<std::string> out;
  // The whole first word must equal `kind`, so "len" does not find "length 12". A line without a
  // blank, such as "logout", is compared in full.
  for (const std::string& line : calls)
    if (line.compare(0, line.find(' '), kind) == 0) out.push_back(line);
  return out;
}
