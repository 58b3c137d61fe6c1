#pragma once
// Signing in through the portal login library: the library checks the
// portal account, lists its game accounts and hands out a one-time game
// token; the login request (kind 1) then carries the portal user id and
// that token to the authentication server. Failures are reported as event
// 14 with a login record whose result is the portal's error or one of the
// codes below.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t GC_PORTAL_RESULT_BAD_PASSWORD = 242;  // the portal's error 42
constexpr uint32_t GC_PORTAL_RESULT_UNKNOWN_NOTIFY = 243;
constexpr uint32_t GC_PORTAL_RESULT_NO_GAME_ACCOUNT = 244;
constexpr uint32_t GC_PORTAL_RESULT_TOO_MANY = 245;
constexpr uint32_t GC_PORTAL_RESULT_NOT_INITIALISED = 248;
constexpr uint32_t GC_PORTAL_RESULT_LIST_FAILED = 249;  // no game account, and the list failed

// Notification 1 without error: its value (u32).
constexpr uint32_t GC_EVENT_PORTAL_VALUE = 205;

// Starts a login; `character` null takes the current character and lets the
// server choose. Without an account or a password a new game token is asked
// for the game account already known. The password goes to the library only.
void GcLoginPortal(const wchar* account, const wchar* password, const wchar* character,
                   const wchar* formText);
void GcPortalChooseGameAccount(const wchar* name);
void GcPortalSecondaryAuth(const wchar* code, uint32_t remember);
// The library's list of game accounts and its count; the entry point's result.
uint32_t GcPortalGetGameAccountList(const wchar* const** names, uint32_t* count);
// The names the account screens use.
inline void GcChooseGameAccount(const wchar* name) { GcPortalChooseGameAccount(name); }
inline uint32_t GcGetGameAccounts(const wchar* const** names, uint32_t* count) {
  return GcPortalGetGameAccountList(names, count);
}
inline void GcSendSecondaryAuth(const wchar* code, uint32_t remember) { GcPortalSecondaryAuth(code, remember); }
// The game account the last token was asked for.
const wchar* GcPortalGameAccountName();

// The language code a login passes for the client's language number (null: none).
const wchar* GcPortalLanguageCode(uint32_t language);

// The library's notification procedure (the data is the library's record).
struct PortalNotifyData;
void GcPortalNotify(uint32_t code, const PortalNotifyData* data, uintptr_t user);
