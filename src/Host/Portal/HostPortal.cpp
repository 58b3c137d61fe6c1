// The portal login library's stand-in. Everything runs on the caller's
// thread: calls queue notifications and HostPortalPump delivers them, so the
// state needs no lock beyond the one that guards against a scheduler on
// another thread reading the queue.
#include "Host/Portal/HostPortalApi.h"

#include "Base/crypt/CptApi.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace {

// The stand-in's own key: tokens prove they came from it, not who may read them.
constexpr char kTokenSecret[] = "xq portal stand-in token key 1";

struct PortalPending {
  uint32_t code;
  PortalNotifyData data;
};

struct PortalState {
  std::recursive_mutex lock;
  bool tableSet = false;
  std::vector<HostPortalAccount> accounts;
  HostPortalAccount defaultAccount;  // a normal run's login
  const HostPortalAccount* current = nullptr;  // logged in
  std::vector<const wchar*> names;   // of `current`
  uint8_t userId[PORTAL_USER_ID_SIZE] = {};
  PortalNotifyProc proc = nullptr;
  uintptr_t user = 0;
  std::deque<PortalPending> queue;
  void (*schedule)(uint32_t) = nullptr;
  uint32_t delay = 0;
  uint32_t counter = 0;
  const char* hidden = nullptr;
  HostPortalCalls calls{};
};
PortalState& PortalShared() {
  static PortalState s;
  return s;
}

std::u16string Lower(const wchar* text) {
  std::u16string out;
  for (; text && *text; ++text) out += (*text >= u'A' && *text <= u'Z') ? wchar(*text + 32) : *text;
  return out;
}

void PortalQueue(uint32_t code, const PortalNotifyData& data) {
  PortalState& s = PortalShared();
  s.queue.push_back({code, data});
  if (s.schedule) s.schedule(s.delay);
}

PortalNotifyData Errors(uint16_t error) {
  PortalNotifyData d{};
  d.errors[0] = error;
  return d;
}

void MakeToken(const uint8_t userId[PORTAL_USER_ID_SIZE], const std::u16string& game, uint32_t counter,
               uint8_t out[PORTAL_TOKEN_SIZE]) {
  uint8_t le[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
  const size_t sizes[] = {sizeof kTokenSecret, 4, PORTAL_USER_ID_SIZE, game.size() * sizeof(wchar)};
  const void* const parts[] = {kTokenSecret, le, userId, game.data()};
  uint8_t digest[SHA1_DIGEST_SIZE];
  CptHash(CPT_HASH_SHA1, digest, 4, sizes, parts);
  memcpy(out, le, 4);
  memcpy(out + 4, digest, PORTAL_TOKEN_SIZE - 4);
}

struct Export {
  const char* name;
  void* fn;
};
const Export kExports[] = {
    {"PortalInitialize", reinterpret_cast<void*>(&PortalInitialize)},
    {"PortalInitializeWithParams", reinterpret_cast<void*>(&PortalInitializeWithParams)},
    {"PortalStartCleanup", reinterpret_cast<void*>(&PortalStartCleanup)},
    {"PortalDestroy", reinterpret_cast<void*>(&PortalDestroy)},
    {"PortalRegisterNotify", reinterpret_cast<void*>(&PortalRegisterNotify)},
    {"PortalLogin", reinterpret_cast<void*>(&PortalLogin)},
    {"PortalLoginSecondaryAuth", reinterpret_cast<void*>(&PortalLoginSecondaryAuth)},
    {"PortalGetUserId", reinterpret_cast<void*>(&PortalGetUserId)},
    {"PortalListGameAccounts", reinterpret_cast<void*>(&PortalListGameAccounts)},
    {"PortalRequestGameToken", reinterpret_cast<void*>(&PortalRequestGameToken)},
    {"PortalCancelLogin", reinterpret_cast<void*>(&PortalCancelLogin)},
    {"PortalGetGameAccountList", reinterpret_cast<void*>(&PortalGetGameAccountList)},
};

}  // namespace

uint32_t PortalInitialize(uint32_t port) {
  HostPortalUseAccountsFromEnvironment();
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  ++PortalShared().calls.initialize;
  PortalShared().calls.port = port;
  return 1;
}

uint32_t PortalInitializeWithParams(uint32_t, uint32_t, const void*, uint32_t port, const wchar*) {
  HostPortalUseAccountsFromEnvironment();
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  ++PortalShared().calls.initializeWithParams;
  PortalShared().calls.port = port;
  return 1;
}

uint32_t PortalStartCleanup() {
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  ++PortalShared().calls.startCleanup;
  return 1;
}

uint32_t PortalDestroy() {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  ++s.calls.destroy;
  s.queue.clear();
  s.current = nullptr;
  s.names.clear();
  s.proc = nullptr;
  return 1;
}

uint32_t PortalRegisterNotify(PortalNotifyProc proc, uintptr_t user) {
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  PortalShared().proc = proc;
  PortalShared().user = user;
  return 1;
}

uint32_t PortalLogin(const wchar* account, const wchar* password, const wchar* language) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  ++s.calls.login;
  s.calls.language = language ? language : u"";
  s.current = nullptr;
  s.names.clear();
  const std::u16string name = Lower(account);
  const HostPortalAccount* found = nullptr;
  if (!s.tableSet) {
    if (password && *password && !name.empty()) {
      s.defaultAccount = HostPortalAccount{name, {}, {name}};
      found = &s.defaultAccount;
    }
  } else {
    for (const HostPortalAccount& a : s.accounts) {
      if (Lower(a.name.c_str()) == name && password && a.password == password) found = &a;
    }
  }
  if (!found) return PortalQueue(PORTAL_NOTIFY_LOGIN, Errors(PORTAL_ERROR_BAD_PASSWORD)), 1;
  if (found->loginError) return PortalQueue(PORTAL_NOTIFY_LOGIN, Errors(found->loginError)), 1;
  s.current = found;
  for (const std::u16string& g : found->gameAccounts) s.names.push_back(g.c_str());
  HostPortalUserId(name.c_str(), s.userId);
  if (found->secondaryAuth) {
    PortalNotifyData d = Errors(0);
    d.value = 1;
    PortalQueue(PORTAL_NOTIFY_SECONDARY, d);
  } else {
    PortalQueue(PORTAL_NOTIFY_LOGIN, Errors(0));
  }
  return 1;
}

uint32_t PortalLoginSecondaryAuth(const wchar* code, uint32_t) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  ++s.calls.secondary;
  // Compared in place: the code is a secret and is kept nowhere.
  if (s.current && !s.current->secondaryCode.empty() && s.current->secondaryCode != (code ? code : u"")) {
    ++s.calls.secondaryRefused;
    PortalQueue(PORTAL_NOTIFY_SECONDARY, Errors(PORTAL_ERROR_BAD_PASSWORD));
    return 1;
  }
  PortalQueue(PORTAL_NOTIFY_LOGIN, Errors(s.current ? 0 : PORTAL_ERROR_NOT_LOGGED_IN));
  return 1;
}

const uint8_t* PortalGetUserId() { return PortalShared().userId; }

uint32_t PortalListGameAccounts(const wchar*) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  ++s.calls.listRequests;
  PortalNotifyData d = Errors(s.current ? s.current->listError : PORTAL_ERROR_NOT_LOGGED_IN);
  if (s.current) {
    d.names = s.names.data();
    d.count = uint32_t(s.names.size());
  }
  PortalQueue(PORTAL_NOTIFY_GAME_ACCOUNTS, d);
  return 1;
}

uint32_t PortalRequestGameToken(const wchar*, const wchar* gameAccount) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  ++s.calls.tokenRequests;
  s.calls.gameAccount = gameAccount ? gameAccount : u"";
  if (!s.current) return PortalQueue(PORTAL_NOTIFY_GAME_TOKEN, Errors(PORTAL_ERROR_NOT_LOGGED_IN)), 1;
  if (s.current->tokenError) return PortalQueue(PORTAL_NOTIFY_GAME_TOKEN, Errors(s.current->tokenError)), 1;
  const std::u16string game = Lower(gameAccount);
  bool owned = false;
  for (const std::u16string& g : s.current->gameAccounts) owned |= Lower(g.c_str()) == game;
  if (!owned) return PortalQueue(PORTAL_NOTIFY_GAME_TOKEN, Errors(PORTAL_ERROR_UNKNOWN_GAME_ACCOUNT)), 1;
  PortalNotifyData d = Errors(0);
  MakeToken(s.userId, game, ++s.counter, d.token);
  PortalQueue(PORTAL_NOTIFY_GAME_TOKEN, d);
  return 1;
}

uint32_t PortalCancelLogin(uint32_t) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  ++s.calls.cancel;
  s.queue.clear();  // the answers of the login in progress never arrive
  return 1;
}

uint32_t PortalGetGameAccountList(PortalNotifyData* out) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  if (!out) return 0;
  out->names = s.names.data();
  out->count = uint32_t(s.names.size());
  return s.current ? 1 : 0;
}

void* HostPortalFind(const char* name) {
  PortalState& s = PortalShared();
  if (!name || (s.hidden && strcmp(s.hidden, name) == 0)) return nullptr;
  for (const Export& e : kExports) {
    if (strcmp(e.name, name) == 0) return e.fn;
  }
  return nullptr;
}

void HostPortalSetAccounts(std::vector<HostPortalAccount> accounts) {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.current = nullptr;
  s.names.clear();
  s.accounts = std::move(accounts);
  s.tableSet = true;
}

void HostPortalClearAccounts() {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.current = nullptr;
  s.names.clear();
  s.accounts.clear();
  s.tableSet = false;
}

void HostPortalSetScheduler(void (*schedule)(uint32_t)) {
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  PortalShared().schedule = schedule;
}

void HostPortalSetDelay(uint32_t delayMs) {
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  PortalShared().delay = delayMs;
}

uint32_t HostPortalPump() {
  PortalState& s = PortalShared();
  uint32_t delivered = 0;
  for (;;) {
    PortalPending p;
    PortalNotifyProc proc;
    uintptr_t user;
    {
      std::lock_guard<std::recursive_mutex> hold(s.lock);
      if (s.queue.empty()) return delivered;
      p = s.queue.front();
      s.queue.pop_front();
      proc = s.proc;
      user = s.user;
    }
    ++delivered;
    if (proc) proc(p.code, &p.data, user);
    memset(p.data.token, 0, sizeof p.data.token);
  }
}

void HostPortalUserId(const wchar* account, uint8_t out[PORTAL_USER_ID_SIZE]) {
  static const char kSalt[] = "xq portal user";
  const std::u16string name = Lower(account);
  const size_t sizes[] = {sizeof kSalt, name.size() * sizeof(wchar)};
  const void* const parts[] = {kSalt, name.data()};
  uint8_t digest[SHA1_DIGEST_SIZE];
  CptHash(CPT_HASH_SHA1, digest, 2, sizes, parts);
  memcpy(out, digest, PORTAL_USER_ID_SIZE);
}

bool HostPortalTokenValid(const uint8_t userId[PORTAL_USER_ID_SIZE], const wchar* gameAccount,
                          const uint8_t token[PORTAL_TOKEN_SIZE], uint32_t* counter) {
  const uint32_t n = token[0] | token[1] << 8 | token[2] << 16 | uint32_t(token[3]) << 24;
  uint8_t expected[PORTAL_TOKEN_SIZE];
  MakeToken(userId, Lower(gameAccount), n, expected);
  uint8_t diff = 0;
  for (size_t i = 0; i < PORTAL_TOKEN_SIZE; ++i) diff |= uint8_t(expected[i] ^ token[i]);
  if (counter) *counter = n;
  return n != 0 && diff == 0;
}

HostPortalCalls HostPortalTestCalls() {
  std::lock_guard<std::recursive_mutex> hold(PortalShared().lock);
  return PortalShared().calls;
}

void HostPortalTestHide(const char* name) { PortalShared().hidden = name; }

void HostPortalTestReset() {
  PortalState& s = PortalShared();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  HostPortalClearAccounts();
  s.queue.clear();
  s.proc = nullptr;
  s.user = 0;
  s.schedule = nullptr;
  s.delay = 0;
  memset(s.userId, 0, sizeof s.userId);
  s.hidden = nullptr;
  s.calls = HostPortalCalls{};
}
