#pragma once
// The game-server connection: at most one at a time, the connection of the
// map instance the character is in. Entering a map takes a travel request
// (the authentication server answers with the game server's address and key,
// event 29) and a connect request (goodbye to the previous game server, then
// the greeting and key exchange with the new one, event 30); the keyed
// connection is handed to the agent world. Everything runs on the
// interactive context.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Exe/ExeAddrApi.h"

#include <cstddef>

struct MsgConn;

constexpr uint32_t GC_EVENT_TRAVEL = 29;        // GcTravelRecord
constexpr uint32_t GC_EVENT_GAME_CONNECT = 30;  // GcConnectRecord
constexpr uint32_t GC_EVENT_GAME_LOST = 31;     // u32: the reason (to the context current at the loss)

// Why the game connection failed or ended.
constexpr int32_t GC_GAME_LEFT = 1;            // goodbye said on purpose
constexpr int32_t GC_GAME_CONNECT_FAILED = 5;  // both retries failed
constexpr int32_t GC_GAME_LOST = 7;            // lost before or after the key exchange

constexpr float GC_GAME_CLOSE_SECONDS = 4.0f;
constexpr int32_t GC_TRAVEL_CURRENT_TERRITORY = -3;

// Event 29's record. The map and mission client reads word A as the travel
// type it asked for (the server's answer replaces it) and word B as the map.
struct GcTravelRecord {
  uint32_t result;
  uint32_t wordA;
  uint32_t wordB;
  uint32_t wordC;
  int32_t territory;
  uint32_t value;
  uint8_t identityB[16];
  uint8_t value16[16];
  SockAddr address;  // the game server's
  uint32_t key;      // the caller's "server value": goes unchanged into the greeting
};
static_assert(sizeof(GcTravelRecord) == 84);

// Event 30's record: the connect request's arguments. The caller's names,
// in the same order: travel type (map), map id (district), server value
// (key), guild value (value 1) and travel flag (value 2).
struct GcConnectRecord {
  uint32_t result;
  uint32_t map;
  uint32_t district;
  SockAddr address;
  uint32_t key;
  uint32_t value1;
  uint32_t value2;
};
static_assert(sizeof(GcConnectRecord) == 48);

// The first 64 bytes of a game connection, little-endian.
struct GcGameGreeting {
  uint8_t zero;
  uint8_t kind;  // 5
  uint16_t twelve;
  uint32_t build;  // AppGetBuildId()
  uint32_t one;
  uint32_t map;       // caller: travel type
  uint32_t district;  // caller: map id
  uint32_t key;       // caller: server value, from the travel answer
  uint8_t identityA[16];
  uint8_t identityB[16];
  uint32_t value1;  // caller: guild value
  uint32_t value2;  // caller: travel flag
};
static_assert(sizeof(GcGameGreeting) == 64);
static_assert(offsetof(GcGameGreeting, key) == 20 && offsetof(GcGameGreeting, value1) == 56);

// What the connection needs of the renderer and the agent world; null
// members (and a null table) fall back to a frame time of 0 and no hand-over.
struct GcGameHooks {
  uint32_t (*frameTime)();                 // the renderer's frame-time counter, in ms
  void (*setWorldConnection)(MsgConn*);    // null when the connection closed
};
void GcGameSetHooks(const GcGameHooks* hooks);
// The table in place (all null before any is set), so that one owner can set
// its entry over the others'.
const GcGameHooks* GcGameGetHooks();
// Hands a keyed game connection (null: none) to the agent world through the
// hook above.
void AgWorldSetConnection(MsgConn* conn);
inline void AgSetConnection(MsgConn* conn) { AgWorldSetConnection(conn); }

// The game message connection, or null. Every game module sends through it.
MsgConn* GcGameConnection();
// A game module's rows of channel 0, from its static initialiser: they are
// registered with the connection's own each time the layer starts (a stop
// removes the whole channel). At most 16 modules.
void GcGameAddRows(void (*registerRows)());
// A game module's procedure that forgets what it kept of one connection, from
// its static initialiser: run each time the game connection closes, so the
// next connection starts clean. At most 16 modules.
void GcGameAddEndProc(void (*forget)());
void GcTravelRequest();
void GcTravelRequestTo(uint32_t wordA, uint32_t wordB, uint32_t wordC, int32_t territory, const wchar* characterName,
                       const uint8_t identity[16], const uint8_t value16[16], uint32_t value);
void GcGameConnect(uint32_t map, uint32_t district, const SockAddr& address, uint32_t key, uint32_t value1,
                   uint32_t value2);
// Says goodbye to the game server: message 9 once, its records closed 4 s later.
void GcGameDisconnect();
