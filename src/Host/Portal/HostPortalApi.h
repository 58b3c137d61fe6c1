#pragma once
// The portal login library, linked in: twelve entry points under the names
// the caller resolves, answering from an account table that tests set. The
// library answers asynchronously: each answer is a notification queued for
// the registered procedure and delivered by HostPortalPump, which the
// caller's scheduler runs on its own thread (so notifications arrive on the
// thread that logged in). Passwords are compared and never kept.
//
// Without a table (a normal run) any account with a non-empty password
// signs in and owns one game account named as the portal account; a run
// against local servers gives the table in a file (XQ_PORTAL_ACCOUNTS).
#include "Base/rtl/BaseTypesApi.h"

#include <string>
#include <vector>

// Notification codes.
constexpr uint32_t PORTAL_NOTIFY_LOGIN = 0;
constexpr uint32_t PORTAL_NOTIFY_SECONDARY = 1;
constexpr uint32_t PORTAL_NOTIFY_GAME_TOKEN = 2;
constexpr uint32_t PORTAL_NOTIFY_GAME_ACCOUNTS = 4;

// Error words the stand-in reports of its own.
constexpr uint16_t PORTAL_ERROR_BAD_PASSWORD = 42;
constexpr uint16_t PORTAL_ERROR_NOT_LOGGED_IN = 3;
constexpr uint16_t PORTAL_ERROR_UNKNOWN_GAME_ACCOUNT = 4;

constexpr size_t PORTAL_TOKEN_SIZE = 16;
constexpr size_t PORTAL_USER_ID_SIZE = 16;

// What every notification carries: four error words (the first the error,
// 0 success), then what the code names.
struct PortalNotifyData {
  uint16_t errors[4];
  uint32_t value;                        // notification 1
  uint8_t token[PORTAL_TOKEN_SIZE];      // notification 2
  const wchar* const* names;             // notification 4: the game accounts
  uint32_t count;
};

using PortalNotifyProc = void (*)(uint32_t code, const PortalNotifyData* data, uintptr_t user);

// The twelve entry points.
uint32_t PortalInitialize(uint32_t port);
uint32_t PortalInitializeWithParams(uint32_t a, uint32_t b, const void* address, uint32_t port,
                                    const wchar* shortName);
uint32_t PortalStartCleanup();
uint32_t PortalDestroy();
uint32_t PortalRegisterNotify(PortalNotifyProc proc, uintptr_t user);
uint32_t PortalLogin(const wchar* account, const wchar* password, const wchar* language);
// The code as the player typed it (leading zeros are part of it), and whether
// the portal should remember this computer.
uint32_t PortalLoginSecondaryAuth(const wchar* code, uint32_t remember);
const uint8_t* PortalGetUserId();
uint32_t PortalListGameAccounts(const wchar* shortName);
uint32_t PortalRequestGameToken(const wchar* shortName, const wchar* gameAccount);
uint32_t PortalCancelLogin(uint32_t how);
// Fills words 2 and 3 of `out` (the names and their count) of PortalNotifyData.
uint32_t PortalGetGameAccountList(PortalNotifyData* out);

// The export table: the entry point called `name`, or null (also for a
// name a test hid).
void* HostPortalFind(const char* name);

// ---- The account table -----------------------------------------------------------------

struct HostPortalAccount {
  std::u16string name;  // compared without regard to case
  std::u16string password;
  std::vector<std::u16string> gameAccounts;
  uint16_t loginError = 0;  // non-zero: the login answers it
  uint16_t listError = 0;   // the list's error word
  uint16_t tokenError = 0;  // the token's error word
  bool secondaryAuth = false;  // the login first answers notification 1
  std::u16string secondaryCode{};  // the code the second step expects; empty: any
};

// Replaces the table (an empty one refuses every login).
void HostPortalSetAccounts(std::vector<HostPortalAccount> accounts);

// ---- The accounts file of a run ----------------------------------------------------------
// A run against servers on this machine (`make run`) names a file of accounts
// in the environment variable XQ_PORTAL_ACCOUNTS; the library reads it when it
// is initialised and answers from it alone. One account a line, its words
// separated by blanks (a line starting with # is a comment):
//     NAME PASSWORD GAME[,GAME...] [login=N] [list=N] [token=N] [second[=CODE]]
// the game accounts it owns (at most 8, each of at most 19 characters, as the
// game's login carries them), the error words its login, list and token
// answer (1 to 65535), and whether the login asks for a second check (of any
// code, or of CODE). Words are printable ASCII of at most 64 characters. A bad
// line is logged with its number and reason (never its words) and skipped; a
// file that cannot be read, or is too long, is logged and gives an empty
// table. Without the variable nothing changes.
constexpr const char* PORTAL_ACCOUNTS_VARIABLE = "XQ_PORTAL_ACCOUNTS";
constexpr size_t PORTAL_ACCOUNTS_MAX = 256;           // accounts
constexpr size_t PORTAL_ACCOUNTS_BYTES = 64 * 1024;  // longest file
constexpr size_t PORTAL_ACCOUNT_WORD_MAX = 64;
constexpr size_t PORTAL_ACCOUNT_GAMES_MAX = 8;
constexpr size_t PORTAL_ACCOUNT_GAME_NAME_MAX = 19;
// The accounts `text` holds; bad lines are logged and left out.
std::vector<HostPortalAccount> HostPortalParseAccounts(const void* text, size_t size);
// Reads the file the variable names into the table; false when the variable is not set.
bool HostPortalUseAccountsFromEnvironment();
// Back to a normal run: no table.
void HostPortalClearAccounts();
// Called with the delay whenever a notification was queued; null: none (tests pump).
void HostPortalSetScheduler(void (*schedule)(uint32_t delayMs));
void HostPortalSetDelay(uint32_t delayMs);
// Delivers the queued notifications; the number delivered.
uint32_t HostPortalPump();

// The portal user id of an account: a hash of its lower-case name.
void HostPortalUserId(const wchar* account, uint8_t out[PORTAL_USER_ID_SIZE]);
// True when `token` was issued for this user and game account (the issuing
// counter travels in the token, so a server in another process can check it;
// a server keeps the counters it has seen to make tokens one-time).
bool HostPortalTokenValid(const uint8_t userId[PORTAL_USER_ID_SIZE], const wchar* gameAccount,
                          const uint8_t token[PORTAL_TOKEN_SIZE], uint32_t* counter);

// What the library was asked, for tests.
struct HostPortalCalls {
  uint32_t initialize, initializeWithParams, startCleanup, destroy, login, cancel, tokenRequests,
      listRequests, secondary, secondaryRefused;
  uint32_t port;
  std::u16string language;   // of the last login
  std::u16string gameAccount;  // of the last token request
};
HostPortalCalls HostPortalTestCalls();
// Hides one export (null: none) from HostPortalFind.
void HostPortalTestHide(const char* name);
// Forgets the table, the queue, the state and the counts.
void HostPortalTestReset();
