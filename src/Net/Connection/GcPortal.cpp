// The portal login's side of the connection layer. The portal library is
// linked in (its stand-in in the host layer) and its entry points are still
// resolved by name, so a library without one of them leaves the portal
// unused. No code is ever written out of the data archive and loaded: a
// file from the file servers or a copy any local user could replace would
// run as the program.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Portal/HostPortalApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcPortalApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "Platform/Pr/ParamApi.h"

#include <cstring>

namespace {

// The numeric start parameter that carries the portal's port (no switch sets it).
constexpr uint32_t kPortParam = 52;
constexpr uint32_t kPortalPort = 6600;
constexpr uint32_t kDefaultPort = 6112;
constexpr uint16_t kBadPasswordError = 42;

// `GcPortalLoad` fills this as a plain array of pointers, so the members must stay in the same
// order as `kEntryNames`.
struct Entries {
  decltype(&PortalInitialize) initialize;
  decltype(&PortalInitializeWithParams) initializeWithParams;
  decltype(&PortalStartCleanup) startCleanup;
  decltype(&PortalDestroy) destroy;
  decltype(&PortalRegisterNotify) registerNotify;
  decltype(&PortalLogin) login;
  decltype(&PortalLoginSecondaryAuth) secondaryAuth;
  decltype(&PortalGetUserId) getUserId;
  decltype(&PortalListGameAccounts) listGameAccounts;
  decltype(&PortalRequestGameToken) requestGameToken;
  decltype(&PortalCancelLogin) cancelLogin;
  decltype(&PortalGetGameAccountList) getGameAccountList;
};
// In the order they are resolved.
const char* const kEntryNames[] = {
    "PortalInitialize",       "PortalInitializeWithParams", "PortalStartCleanup",
    "PortalDestroy",          "PortalRegisterNotify",       "PortalLogin",
    "PortalLoginSecondaryAuth", "PortalGetUserId",          "PortalListGameAccounts",
    "PortalRequestGameToken", "PortalCancelLogin",          "PortalGetGameAccountList",
};
// Catches an entry added to one list and not the other, but not two entries swapped.
static_assert(sizeof(Entries) == sizeof kEntryNames);

Entries s_entries;
bool s_resolved = false;
// Guards the calls into the library: while it is false the entry pointers may be null.
bool s_initialised = false;

// The pending login.
wchar s_gcPortalAccount[GC_ACCOUNT_NAME_CHARS];
// These copies outlive `GcLoginPortal`, because the login request is built later, when the game
// token notification arrives.
wchar s_character[GC_CHARACTER_NAME_CHARS];
wchar s_formText[GC_CHARACTER_NAME_CHARS];
bool s_noCharacter = false;
wchar s_gameAccount[GC_ACCOUNT_NAME_CHARS];

// Indexed by the language number: 0 gives "en" and 10 gives "ru", while 11 and above give null.
const wchar* const kLanguageCodes[] = {u"en", u"ko", u"fr", u"de", u"it", u"es",
                                       u"zh-Hant", u"zh-Hans", u"ja", u"pl", u"ru"};

// The table starts at code 5, so code 9 reads entry 4, PORTAL_NOTIFY_AUTH_PORTAL_ID, and code 16
// the last of the twelve. Codes outside 5 to 16 get the unknown name.
const char* NotifyName(uint32_t code) {
  static const char* const kNames[] = {
      "PORTAL_NOTIFY_MIGRATE_ACCOUNT",          "PORTAL_NOTIFY_UNKNOWN_CODE",
      "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
      "PORTAL_NOTIFY_AUTH_PORTAL_ID",           "PORTAL_NOTIFY_REGISTER_PHONE",
      "PORTAL_NOTIFY_AUTHZ_REQUEST",            "PORTAL_NOTIFY_GRANT_AUTHZ",
      "PORTAL_NOTIFY_DENY_AUTHZ",               "PORTAL_NOTIFY_WHITELIST_IP",
      "PORTAL_NOTIFY_PRESENCE_WHISPER",         "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
  };
  return code >= 5 && code <= 16 ? kNames[code - 5] : "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// Event 14 with a failure: the result and the portal's four error words.
void PostFailure(uint32_t result, const uint16_t* errors, const wchar* account) {
  GcLoginRecord rec{};
  rec.result = result;
  if (errors) memcpy(rec.portalErrors, errors, sizeof rec.portalErrors);
  if (account) StrCopyW(rec.accountName, account, GC_ACCOUNT_NAME_CHARS);
  GcPostEvent(GC_EVENT_LOGIN, &rec, sizeof rec);
}

// Notifications are delivered from a timer of the context that called the
// library, so they arrive on its thread.
void DeliverTimer(const EvtDispatchInfo*, const void*) { HostPortalPump(); }
// Converts to the seconds the timer takes: 250 ms becomes 0.25. On a thread without an event
// context no delivery is scheduled.
void Schedule(uint32_t delayMs) {
  if (EvtGetContext()) EvtSetTimer(DeliverTimer, 0, float(delayMs) / 1000.0f);
}

}  // namespace

const wchar* GcPortalLanguageCode(uint32_t language) {
  return language < sizeof kLanguageCodes / sizeof *kLanguageCodes ? kLanguageCodes[language] : nullptr;
}

// Resolves all entry points before it calls one, so a return of 0 leaves the portal unused and the
// other functions here do nothing or report it as not initialised.
uint32_t GcPortalLoad(const wchar* portal, bool* needsElevation) {
  *needsElevation = false;
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  // Turns away version 5.0 and everything below; 5.1 is the first to pass.
  if (info.osMajor <= 4 || (info.osMajor == 5 && info.osMinor == 0)) {
    LogMsg(2, "Portal not supported on this version of Windows (%u)", unsigned(info.osMajor));
    return 0;
  }
  void** slots = reinterpret_cast<void**>(&s_entries);
  for (size_t i = 0; i < sizeof kEntryNames / sizeof *kEntryNames; ++i) {
    slots[i] = HostPortalFind(kEntryNames[i]);
    if (!slots[i]) {
      LogMsg(2, "Portal function %s not found in DLL", kEntryNames[i]);
      // Clears the entries found before the missing one, so that no half-filled table stays
      // behind.
      s_entries = Entries{};
      return 0;
    }
  }
  s_resolved = true;
  // Set before the library is initialised, so a notification raised from then on has a way to be
  // delivered.
  HostPortalSetScheduler(Schedule);
  const uint32_t port = ParamGetNumber(kPortParam);
  // A portal name, if given, is parsed to an address with 6600 as the port; a null or empty one
  // uses the plain initialisation with 6112. A non-zero start parameter replaces either port.
  if (portal && *portal) {
    LogMsg(1, "Using Portal DLL %S with %u, %u, %S", u"(linked in)", 1u, 0u, portal);
    SockAddr address{};
    ExeAddrParse(&address, portal, port ? port : kPortalPort);
    s_entries.initializeWithParams(1, 0, &address, port ? port : kPortalPort, AppShortName());
  } else {
    s_entries.initialize(port ? port : kDefaultPort);
  }
  s_initialised = true;
  return 1;
}

void GcPortalStartCleanup() {
  if (s_initialised) s_entries.startCleanup();
}

// The library is destroyed while its entry pointers and the scheduler are still in place, since
// the call itself goes through the table. Calling this again does nothing.
void GcPortalUnload() {
  if (!s_resolved) return;
  if (s_initialised) s_entries.destroy();
  HostPortalSetScheduler(nullptr);
  s_entries = Entries{};
  s_resolved = false;
  s_initialised = false;
}

void GcPortalCancelLogin() {
  if (s_initialised) s_entries.cancelLogin(1);
}

// Starts a login whose outcome arrives later in `GcPortalNotify`. If the portal is not
// initialised, the failure is posted as a login event, so the caller waits for the same event
// either way.
void GcLoginPortal(const wchar* account, const wchar* password, const wchar* character,
                   const wchar* formText) {
  GcCommandCancel(GC_CANCEL_ALL_KEEP_GAME);
  if (!s_initialised) return PostFailure(GC_PORTAL_RESULT_NOT_INITIALISED, nullptr, nullptr);
  // Without a character the current name is used, and the flag tells `GcLoginRequest` that the
  // caller named none.
  if (!character) {
    GcGetCurrentCharacterName(s_character, GC_CHARACTER_NAME_CHARS);
    s_noCharacter = true;
  } else {
    StrCopyW(s_character, character, GC_CHARACTER_NAME_CHARS);
    s_noCharacter = false;
  }
  // With no account or no password the portal login is skipped and a game token is requested
  // directly for the game account chosen last. The account name and form text of the earlier login
  // are kept.
  if (!account || !password) {
    s_entries.requestGameToken(AppShortName(), s_gameAccount);
    return;
  }
  StrCopyW(s_gcPortalAccount, account, GC_ACCOUNT_NAME_CHARS);
  StrCopyW(s_formText, formText ? formText : u"", GC_CHARACTER_NAME_CHARS);
  // Registered before the login starts, so that its first notification already finds the handler.
  s_entries.registerNotify(GcPortalNotify, 0);
  s_entries.login(account, password, GcPortalLanguageCode(GcGetLanguage()));
}

// Continues a login that stopped because there were several game accounts. The name is stored even
// when the portal is not initialised, and null is stored as an empty name.
void GcPortalChooseGameAccount(const wchar* name) {
  StrCopyW(s_gameAccount, name ? name : u"", GC_ACCOUNT_NAME_CHARS);
  if (s_initialised) s_entries.requestGameToken(AppShortName(), s_gameAccount);
}

void GcPortalSecondaryAuth(const wchar* code, uint32_t remember) {
  if (s_initialised) s_entries.secondaryAuth(code, remember);
}

// If the portal is not initialised, the result and count are 0 and the names pointer is null.
uint32_t GcPortalGetGameAccountList(const wchar* const** names, uint32_t* count) {
  PortalNotifyData list{};
  const uint32_t result = s_initialised ? s_entries.getGameAccountList(&list) : 0;
  *names = list.names;
  *count = list.count;
  return result;
}

const wchar* GcPortalGameAccountName() { return s_gameAccount; }

// Drives the login from step to step: a login that worked asks for the game accounts, a single
// account asks for its token, and the token starts the login request. An error at one of these
// steps is posted as a failed login event and ends the chain.
void GcPortalNotify(uint32_t code, const PortalNotifyData* data, uintptr_t) {
  if (!data) return;
  const uint16_t* errors = data->errors;
  const uint16_t error = errors[0];
  switch (code) {
    case PORTAL_NOTIFY_LOGIN:
      // Error 42 is translated to the bad-password result; another code, such as 43, is passed on
      // as it is. The four error words go along in both cases.
      if (error) return PostFailure(error == kBadPasswordError ? GC_PORTAL_RESULT_BAD_PASSWORD : error, errors, nullptr);
      s_entries.listGameAccounts(AppShortName());
      return;
    case PORTAL_NOTIFY_SECONDARY:
      if (error) return PostFailure(error, errors, nullptr);
      GcPostEvent(GC_EVENT_PORTAL_VALUE, &data->value, sizeof data->value);
      return;
    case PORTAL_NOTIFY_GAME_TOKEN: {
      if (error) {
        PostFailure(error, errors, nullptr);
        LogMsg(1, "Portal login failure");
      } else {
        uint8_t token[PORTAL_TOKEN_SIZE];
        memcpy(token, data->token, sizeof token);
        GcLoginRequest(s_entries.getUserId(), token, s_gcPortalAccount, s_character, s_formText, s_noCharacter);
        memset(token, 0, sizeof token);
        LogMsg(1, "Portal login success");
      }
      // Run after a failure as well as after a success, so that commands waiting in the queue get
      // their turn.
      GcRunCommands();
      return;
    }
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
      if (data->count == 0 || !data->names) {
        LogMsg(2, "No Xq1 account associated with this portal account");
        // An empty list with an error means the listing failed; without one, the portal account
        // has no game account. The account name goes along for both.
        return PostFailure(error ? GC_PORTAL_RESULT_LIST_FAILED : GC_PORTAL_RESULT_NO_GAME_ACCOUNT, errors,
                           s_gcPortalAccount);
      }
      // With one account there is nothing to choose, so its token is requested right away. With
      // two or more, the failure posted below asks for the choice, and `GcPortalChooseGameAccount`
      // picks the login up again.
      if (data->count == 1) return GcPortalChooseGameAccount(data->names[0]);
      // Not a fault: the login goes on to the choice of the game account.
      LogMsg(1, "Too many Xq1 accounts associated with this portal account (n=%u)", data->count);
      return PostFailure(GC_PORTAL_RESULT_TOO_MANY, errors, nullptr);
    // Code 6 is ignored on purpose: in the default case it would post a failed login.
    case 6:
      return;
    default:
      LogMsg(2, "Unknown PortalNotify code = %s", NotifyName(code));
      return PostFailure(GC_PORTAL_RESULT_UNKNOWN_NOTIFY, errors, nullptr);
  }
}
