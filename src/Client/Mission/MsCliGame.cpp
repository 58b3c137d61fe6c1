// Travel, the game connection and the instance's arrival, and the reconnect
// record.
//
// Map ids, travel types and records from outside (the servers' messages and
// travel answers, the record on disk) are checked before use: a bad one is
// logged and dropped, and the flags stay as they were.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GdMsgApi.h"
#include "Net/Proto/MsnTeamApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Pr/PrApi.h"

#include <cstring>

namespace {

// The bits that describe the next connection rather than the instance: a
// leave keeps them, so that a travel, connect or redirect under way when
// the old connection closes still completes.
constexpr uint32_t kMsGameNextBits = MS_CLI_CONN_CONNECT_CANCELLED | MS_CLI_CONN_TRAVEL_CANCELLED |
                                     MS_CLI_CONN_REDIRECT_WAITING | MS_CLI_CONN_CONNECT_PENDING |
                                     MS_CLI_CONN_TRAVEL_PENDING;
// The connect result sets one bit and the instance information the other. They may come in either
// order, and MsCliSendReady waits for both.
constexpr uint32_t kMsGameReadyBits = MS_CLI_CONN_ATTEMPT_ENDED | MS_CLI_CONN_INSTANCE_INFO;

// Travel results with a meaning here; the others are the connection layer's to explain.
constexpr uint32_t kMsGameResultOk = 0;
constexpr uint32_t kMsGameResultCancelled = 1;
constexpr uint32_t kMsGameResultTryRedirect = 20;

constexpr uint32_t kMsGameTypeBitsMax = 16;  // of a travel type's low five bits
constexpr uint32_t kMsGamePrefLanguage = 10;
constexpr uint32_t kMsGamePrefSecondLanguage = 11;
constexpr uint32_t kMsGameLanguageMax = 10;
constexpr uint32_t kMsGameLanguageRefused = 7;  // never sent as the first language
constexpr uint32_t kMsGameMapMax = MS_CLI_MAP_NONE - 1;

// The record's layout: the CRC covers the bytes before it.
constexpr uint32_t kMsGameCrcBytes = MS_CLI_RECONNECT_BYTES - 4;

void MsGameTravelRequestTo(uint32_t travelType, uint32_t map, uint32_t district, int32_t territory,
                           const wchar* characterName, const uint8_t identity[16], const uint8_t target[16],
                           uint32_t language) {
  GcTravelRequestTo(travelType, map, district, territory, characterName, identity, target, language);
}
const MsCliConnProcs kMsGameLayer = {GcTravelRequest, MsGameTravelRequestTo, GcGameConnect, GcGameDisconnect,
                                     GcCancelCommands};
// This is never null, because MsCliSetConnProcs turns null into the layer's own table; the calls
// through it need no check.
const MsCliConnProcs* s_conn = &kMsGameLayer;

const MsCliResetProc kMsGameResets[MS_CLI_RESET_PROCS] = {
    MsCliManStop, MsCliReset, AcctCliReset, CiCliClear, CommCliReset,
    PyCliReset,   ChCliReset, ItCliReset,   GuCliReset, TrdCliReset,
};
const MsCliResetProc* s_resets = kMsGameResets;

// The map's kind; none (matching no row) for a map without a record.
constexpr uint32_t kMsGameNoKind = 0xFFFFFFFFu;
uint32_t MsGameMapKind(uint32_t map) {
  if (map > kMsGameMapMax) return kMsGameNoKind;
  const ConstMissionRec* rec = ConstGetMission(map);
  return rec ? rec->words[MISSION_W_KIND] : kMsGameNoKind;
}
uint32_t MsGameReconnectable(uint32_t map) { return MsCliIsReconnectableKind(MsGameMapKind(map)); }

// A map id of a server message: above 876 the message is dropped.
bool MsGameServerMap(const char* op, uint32_t map) {
  if (map <= kMsGameMapMax) return true;
  LogMsg(2, "%s: map %u is out of range; the message is dropped", op, map);
  return false;
}

// Writes the low byte first by shifting, so 0x11223344 becomes 44 33 22 11 on any host and at any
// alignment. The record's words start at odd offsets, where a plain word store would be unaligned.
void MsGamePutU32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16), at[3] = uint8_t(v >> 24);
}

// Declared ahead of its definition because OnConnClosed must name the same function to kill the
// timer that MsCliArmReconnect set.
void MsGameReconnectTimer(const EvtDispatchInfo*, const void*);

// Copies the record out instead of casting the pointer, since the payload need not be aligned for
// R. Bytes beyond the record are ignored; too few leave *out untouched and return false.
template <class R>
bool MsGameRead(const uint8_t* payload, uint32_t bytes, uint32_t code, R* out) {
  if (bytes < sizeof(R)) {
    LogMsg(2, "MsCliOnConnEvent (%u): %u bytes, short of its record", code, bytes);
    return false;
  }
  memcpy(out, payload, sizeof(R));
  return true;
}

}  // namespace

// ---- The travel-type table ---------------------------------------------------------------------

uint32_t MsCliIsReconnectableKind(uint32_t kind) { return kind == 2 || kind == 14 || kind == 18 ? 1 : 0; }

// A map out of range or without a record goes in as kMsGameNoKind. OnErrorRedirect relies on
// MS_CLI_TRAVEL_NONE coming back when there is no travel type.
uint32_t MsCliGetTravelType(uint32_t map, uint32_t flag) { return MsnTravelTypeOf(MsGameMapKind(map), flag); }

// ---- Seams -------------------------------------------------------------------------------------

void MsCliSetConnProcs(const MsCliConnProcs* procs) { s_conn = procs ? procs : &kMsGameLayer; }
void MsCliSetResetProcs(const MsCliResetProc* procs) { s_resets = procs ? procs : kMsGameResets; }

// ---- Travel requests ---------------------------------------------------------------------------

void MsCliContext::MsCliTravel(uint32_t flag) {
  // The bit stays set until OnTravelResult clears it, and MsCliCancelTravel cancels a travel only
  // while it is set.
  connFlags |= MS_CLI_CONN_TRAVEL_PENDING;
  // Clears the whole record first, so that no map or flag of an earlier travel remains:
  // OnTravelResult reads travelFlag, kind and mapId from it to decide what to do next.
  lastTravel = MsCliLastTravel{};
  lastTravel.kind = MS_CLI_TRAVEL_PLAIN;
  lastTravel.travelFlag = flag ? 1 : 0;
  s_conn->travelRequest();
}

// A null target sends the cleared bytes of lastTravel. The target must not point into lastTravel
// itself, because that record is cleared before the copy; MsCliRetryTravel passes its own copy for
// this reason.
void MsCliContext::MsCliTravelTo(uint32_t travelType, const uint8_t target[MS_CLI_TARGET_SIZE]) {
  connFlags |= MS_CLI_CONN_TRAVEL_PENDING;
  lastTravel = MsCliLastTravel{};
  lastTravel.kind = MS_CLI_TRAVEL_TARGET;
  lastTravel.travelType = travelType;
  if (target) memcpy(lastTravel.target, target, MS_CLI_TARGET_SIZE);
  s_conn->travelRequestTo(travelType, 0, 0, GC_TRAVEL_CURRENT_TERRITORY, characterName, identity, lastTravel.target,
                          uint32_t(-1));
}

void MsCliContext::RedirectMission(uint32_t travelType, uint32_t map, int32_t territory, int32_t district,
                                   int32_t language) {
  // The type comes from the server (a 406's map, a travel answer): one the
  // server cannot mean is refused here rather than sent back.
  if ((travelType & 0x1F) > kMsGameTypeBitsMax) {
    LogMsg(2, "RedirectMission: %d %08x", int32_t(map), travelType);
    return;
  }
  connFlags |= MS_CLI_CONN_TRAVEL_PENDING;
  lastTravel = MsCliLastTravel{};
  lastTravel.kind = MS_CLI_TRAVEL_REDIRECT;
  lastTravel.travelType = travelType;
  lastTravel.mapId = map;
  lastTravel.territory = territory;
  lastTravel.districtNumber = district;
  lastTravel.language = language;
  // The connection layer takes the district before the territory, the reverse of this method's own
  // order. Both are integers, so the compiler would not catch a swap.
  s_conn->travelRequestTo(travelType, map, uint32_t(district), territory, characterName, identity, lastTravel.target,
                          uint32_t(language));
}

void MsCliRequestTravel(uint32_t flag) {
  if (MsCliContext* c = MsCliGetContext()) c->MsCliTravel(flag);
}

void MsCliRequestTravelTo(uint32_t travelType, const uint8_t target[MS_CLI_TARGET_SIZE]) {
  if (MsCliContext* c = MsCliGetContext()) c->MsCliTravelTo(travelType, target);
}

void MsCliRequestRedirect(uint32_t travelType, uint32_t map, int32_t territory, int32_t district, int32_t language) {
  if (MsCliContext* c = MsCliGetContext())
    c->RedirectMission(travelType, map, territory, district, language);
  else
    LogMsg(2, "MsCliRequestRedirect: no mission client in this context; the travel to map %u is dropped", map);
}

void MsCliRetryTravel() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  const MsCliLastTravel t = c->lastTravel;  // the request replaces it
  switch (t.kind) {
    case MS_CLI_TRAVEL_PLAIN: return c->MsCliTravel(t.travelFlag);
    case MS_CLI_TRAVEL_TARGET: return c->MsCliTravelTo(t.travelType, t.target);
    case MS_CLI_TRAVEL_REDIRECT:
      return c->RedirectMission(t.travelType, t.mapId, t.territory, t.districtNumber, t.language);
    default: return;
  }
}

namespace {

// Cancels the pending travel (or connect) commands once.
void MsGameCancelOnce(MsCliContext* c, uint32_t pending, uint32_t cancelled, uint32_t kind) {
  // Does nothing unless a command is pending and not yet cancelled. The cancelled bit stays until
  // the matching result clears it together with the pending bit, so repeated calls in between send
  // a single cancel.
  if (!(c->connFlags & pending) || (c->connFlags & cancelled)) return;
  c->connFlags |= cancelled;
  s_conn->cancelCommands(kind);
}

}  // namespace

// Resets nothing of the instance itself: that follows in OnConnClosed when the connection layer
// reports the close. A pending travel is left to run; MsCliCancelTravel is the call that cancels
// one.
void MsCliLeaveServer() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  MsGameCancelOnce(c, MS_CLI_CONN_CONNECT_PENDING, MS_CLI_CONN_CONNECT_CANCELLED, GC_REQ_GAME_CONNECT);
  s_conn->gameDisconnect();
}

void MsCliCancelTravel() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  // A travel that succeeded has already turned into a connect, so both stages are tried; the one
  // that is not pending is skipped.
  MsGameCancelOnce(c, MS_CLI_CONN_TRAVEL_PENDING, MS_CLI_CONN_TRAVEL_CANCELLED, GC_REQ_TRAVEL);
  MsGameCancelOnce(c, MS_CLI_CONN_CONNECT_PENDING, MS_CLI_CONN_CONNECT_CANCELLED, GC_REQ_GAME_CONNECT);
}

// ---- Connecting --------------------------------------------------------------------------------

void MsCliContext::GameConnect(const MsCliServer& server, uint32_t announce) {
  // The world service may have no such function, so the pointer is tested before the call; without
  // it sameMap is 0.
  const auto mapExists = WorldSvcGet().MapExists;
  GameEvtMissionConnectingRec rec{};
  rec.mapId = server.mapId;
  // Compares with mapId while it still names the present map. The flag needs a loaded map, the
  // same map id, instance type 0 and a reconnectable server, all at once.
  rec.sameMap = mapExists && mapExists() && server.mapId == mapId && instanceType == 0 && server.reconnectable ? 1 : 0;
  rec.announce = announce;
  GameEvtSend<GameEvtMissionConnecting>(&rec);
  nextServer = server;
  // Read afresh for every connect. It replaces whatever the caller put in the server, including
  // the value stored with a waiting redirect.
  nextServer.guildValue = GuCliGetTravelValue();
  // A new attempt: the end of a failed one must not let the new server's
  // instance information send the ready message before this connect's result
  // (which sends it again).
  connFlags = (connFlags & ~MS_CLI_CONN_ATTEMPT_ENDED) | MS_CLI_CONN_CONNECT_PENDING;
  EvtSetCurrentMap(server.mapId);
  s_conn->gameConnect(nextServer.travelType, nextServer.mapId, nextServer.address, nextServer.serverValue,
                      nextServer.guildValue, nextServer.travelFlag);
}

void MsCliGameConnect(uint32_t travelType, uint32_t map, uint32_t reconnectable, const SockAddr& address,
                      uint32_t serverValue, uint32_t travelFlag, uint32_t announce) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  // The 0 stands in the place of the guild value, which GameConnect fills in.
  c->GameConnect({travelType, map, reconnectable, address, serverValue, 0, travelFlag}, announce);
}

void MsCliGetServerAddress(SockAddr* out) {
  const MsCliContext* c = MsCliGetContext();
  *out = c ? c->nextServer.address : SockAddr{};
}

void MsCliContext::OnTravelResult(uint32_t result, const MsCliServer& server, int32_t district) {
  // Cleared before the result is handled, because RedirectMission below sets the pending bit again
  // for its new request; clearing afterwards would lose it.
  connFlags &= ~(MS_CLI_CONN_TRAVEL_PENDING | MS_CLI_CONN_TRAVEL_CANCELLED);
  if (result == kMsGameResultOk) {
    MsCliServer next = server;
    // The travel event carries no such flag (MsCliOnConnEvent passes 0), so it is worked out from
    // the map's kind here. The travel flag likewise comes from the request that was made.
    next.reconnectable = MsGameReconnectable(server.mapId);
    next.travelFlag = lastTravel.travelFlag;
    return GameConnect(next, 1);
  }
  // A cancelled travel ends quietly, with no result event.
  if (result == kMsGameResultCancelled) return;
  // Tries again once with travel type 1 and map 0. That request becomes the last travel, with kind
  // redirect and mapId 0, so a second result 20 fails this test and is reported instead of
  // looping. A plain travel has mapId 0 too and is reported at once.
  if (result == kMsGameResultTryRedirect &&
      (lastTravel.kind == MS_CLI_TRAVEL_TARGET || lastTravel.mapId != 0)) {
    return RedirectMission(1, 0, GC_TRAVEL_CURRENT_TERRITORY, 0, -1);
  }
  GameEvtMissionConnectResultRec rec{result, server.address, uint32_t(district)};
  GameEvtSend<GameEvtMissionConnectResult>(&rec);
}

void MsCliContext::OnConnectResult(uint32_t result, const SockAddr& address) {
  connFlags &= ~(MS_CLI_CONN_CONNECT_PENDING | MS_CLI_CONN_CONNECT_CANCELLED);
  // The game is entered before the result event goes out, so its receivers find the in-game flag
  // already set.
  if (result == kMsGameResultOk) MsCliOnEnterGame();
  GameEvtMissionConnectResultRec rec{result, address, 0};
  GameEvtSend<GameEvtMissionConnectResult>(&rec);
  // A redirect that came during the connect is followed whether that connect succeeded or failed.
  // Returning here skips the ready message, which then waits for the result of the new connect.
  if (connFlags & MS_CLI_CONN_REDIRECT_WAITING) {
    // Cleared before connecting, or the new connect's own result would start the same redirect
    // again.
    connFlags &= ~MS_CLI_CONN_REDIRECT_WAITING;
    return GameConnect(pendingRedirect, 1);
  }
  connFlags |= MS_CLI_CONN_ATTEMPT_ENDED;
  // Sends now if the instance information came before this result; otherwise message 414 or 398
  // makes the call that sends.
  MsCliSendReady();
}

void MsCliContext::OnConnClosed(uint32_t code) {
  connFlags |= MS_CLI_CONN_ATTEMPT_ENDED;
  // The record survives only a lost connection whose instance had been reported ready, which is
  // when the timer bit is set. Any other close deletes it, so no reconnect is offered after a
  // normal leave.
  if (code == uint32_t(GC_GAME_LOST) && (connFlags & MS_CLI_CONN_RECONNECT_TIMER)) {
    // Saved before MsCliLeaveInstance runs the resets, so the record is built from the context as
    // it stood when the connection was lost.
    MsCliSaveReconnect();
  } else {
    MsCliDeleteReconnect();
  }
  if (connFlags & MS_CLI_CONN_RECONNECT_TIMER) {
    connFlags &= ~MS_CLI_CONN_RECONNECT_TIMER;
    // Without this the timer would stay scheduled after the connection has gone.
    EvtKillTimer(MsGameReconnectTimer, 0);
  }
  GameEvtMissionConnClosedRec rec{code};
  GameEvtSend<GameEvtMissionConnClosed>(&rec);
  MsCliLeaveInstance();
}

void MsCliOnConnEvent(const EvtDispatchInfo* info, const void* data) {
  // A played-back event is outside input: its body and sizes are checked.
  EvtPostBody body;
  if (info->size < sizeof body) return;
  memcpy(&body, data, sizeof body);
  // Other events are dropped before their sizes are looked at, which also leaves the default case
  // below with GC_EVENT_GAME_LOST alone.
  if (body.code != GC_EVENT_TRAVEL && body.code != GC_EVENT_GAME_CONNECT && body.code != GC_EVENT_GAME_LOST) return;
  const uint8_t* payload = static_cast<const uint8_t*>(data) + sizeof body;
  const uint32_t bytes = info->size - uint32_t(sizeof body);
  // The body states its own payload size. A claim above what was delivered would let the copy read
  // past the data; a smaller claim is accepted, and then it is the claim that MsGameRead measures.
  if (body.bytes > bytes) {
    return (void)LogMsg(2, "MsCliOnConnEvent (%u): %u bytes claimed, %u held", body.code, body.bytes, bytes);
  }
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  switch (body.code) {
    case GC_EVENT_TRAVEL: {
      GcTravelRecord r;
      if (!MsGameRead(payload, body.bytes, body.code, &r)) return;
      // wordA is the travel type, wordB the map and wordC the district. The three zeros are the
      // reconnectable flag, the guild value and the travel flag, which OnTravelResult and
      // GameConnect supply.
      c->OnTravelResult(r.result, {r.wordA, r.wordB, 0, r.address, r.key, 0, 0}, int32_t(r.wordC));
      return;
    }
    case GC_EVENT_GAME_CONNECT: {
      GcConnectRecord r;
      if (MsGameRead(payload, body.bytes, body.code, &r)) c->OnConnectResult(r.result, r.address);
      return;
    }
    default: {
      uint32_t code;
      if (MsGameRead(payload, body.bytes, body.code, &code)) c->OnConnClosed(code);
      return;
    }
  }
}

// ---- Entering and leaving ----------------------------------------------------------------------

void MsCliContext::MsCliOnEnterGame() {
  // The connection layer starts a connect only after the previous one's
  // close: a connect result never finds the player in a map.
  EDASSERTMSG(!(instanceFlags & MS_CLI_FLAG_IN_GAME), "MsCliGame.cpp: a game was entered while in one");
  // MsCliLeaveInstance runs the resets only while this bit is set, so it must be set for every
  // game entered.
  instanceFlags |= MS_CLI_FLAG_IN_GAME;
  GuCliOnEnterGame();
  MsCliBuildSkillFileSet(this);
}

void MsCliContext::MsCliSendReady() {
  // Called from both sides, the connect result and the instance information; the first call
  // returns here and the second sends. If message 414 comes first, its call finds ATTEMPT_ENDED
  // missing, and OnConnectResult sends later.
  if ((connFlags & kMsGameReadyBits) != kMsGameReadyBits) return;
  if (connFlags & MS_CLI_CONN_OBSERVER) return (void)MsCliMsgSend143();
  uint32_t first = PrGetValue(kMsGamePrefLanguage);
  // The preferences are outside values, so an unusable one becomes 0. Setting 7 for both languages
  // sends 0 as the first, but keeps 7 as the second if LangIsSupported accepts it.
  if (first > kMsGameLanguageMax || first == kMsGameLanguageRefused) first = 0;
  uint32_t second = PrGetValue(kMsGamePrefSecondLanguage);
  if (second > kMsGameLanguageMax || !LangIsSupported(second)) second = 0;
  MsCliMsgSend152(first, second);
}

void MsCliLeaveInstance() {
  MsCliContext* c = MsCliGetContext();
  // A second call does nothing, since the first cleared the in-game bit. A connection that closes
  // before the game was entered therefore resets nothing.
  if (!c || !(c->instanceFlags & MS_CLI_FLAG_IN_GAME)) return;
  // Taken before the loop, because the mission context's own reset is among the procedures it
  // runs; the bits are put back after the last one.
  const uint32_t next = c->connFlags & kMsGameNextBits;
  for (uint32_t i = 0; i < MS_CLI_RESET_PROCS; ++i) s_resets[i]();
  GdMsgClearText();  // the gadget text pieces of the connection left
  c->instanceFlags &= ~MS_CLI_FLAG_IN_GAME;
  c->connFlags |= next;
}

void MsCliContext::MsCliAnnounceMapPosition(uint32_t mapFile, const MsgPoint* point, float facing, uint32_t extra,
                                            uint32_t announce) {
  wchar name[FILE_NAME_CHARS] = {};
  // A file id of 0 or above FILE_ID_MAX is not converted, and the event then carries an empty
  // name.
  if (mapFile && mapFile <= FILE_ID_MAX) FileIdToName(mapFile, name);
  const MsCliMapPosition position{mapFile, point->x, point->y, point->layer, facing, extra};
  // The record points at the local name and position, so a receiver that needs them after this
  // call must copy them.
  GameEvtMissionMapEnteredRec rec{name, mapId, instanceType, point->x, point->y, facing, extra, &position};
  GameEvtSend<GameEvtMissionMapEntered>(&rec);
  // MsCliMapStart asks for this message and MsCliMapEnter does not.
  if (announce) MsCliMsgSend151();
}

// ---- The server's messages ---------------------------------------------------------------------

void MsCliContext::MsCliRecvMsg398() {
  // The observer bit also changes later steps: MsCliSendReady sends message 143 without languages,
  // and MsCliSaveReconnect deletes the record instead of writing one.
  connFlags |= MS_CLI_CONN_OBSERVER | MS_CLI_CONN_INSTANCE_INFO;
  MsCliSendReady();
}

// The instance is ready: a player's own instance synchronises the manifest
// cache; then the reconnect record is kept from now on.
void MsCliContext::MsCliRecvMsg403() {
  if (instanceType == 0 && !(instanceFlags & MS_CLI_FLAG_OBSERVING)) MsCliManStartSync();
  MsCliArmReconnect();
}

void MsCliContext::MsCliRecvMsg414(uint32_t player, uint32_t map, uint32_t type, uint32_t districtNumber,
                                   uint32_t lang, uint32_t observing) {
  // Checked before any field is assigned, so a dropped message leaves the previous instance's
  // values whole.
  if (!MsGameServerMap("MsCliRecvMsg414", map)) return;
  playerNumber = player, mapId = map, instanceType = type;
  district = int32_t(districtNumber), language = int32_t(lang);
  if (observing) {
    instanceFlags |= MS_CLI_FLAG_OBSERVING;
  } else {
    // Observing leaves these two alone, so they go on naming the last map the player entered for
    // themselves.
    lastMapId = map, lastInstanceType = type;
  }
  connFlags |= MS_CLI_CONN_INSTANCE_INFO;
  MsCliSendReady();
  // The observed instance answers a request to observe.
  if (observing && observeAsked) {
    // One request gets one answer: with the flag cleared, a later observed instance does not send
    // the event again.
    observeAsked = false;
    GameEvtSend<GameEvtMissionObserveAnswered>();
  }
}

void MsCliContext::MsCliMapStart(uint32_t offsetLow, uint32_t offsetHigh, uint32_t mapFile, const MsgPoint* point,
                                 float facing, uint32_t extra) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. The
  // joined bits are then read as signed: high 0xFFFFFFFF with low 0xFFFFFFFE gives -2.
  clockOffset = int64_t(uint64_t(offsetHigh) << 32 | offsetLow);
  MsCliAnnounceMapPosition(mapFile, point, facing, extra, 1);
}

// The map's values are {player, map, instance type, district, language}.
void MsCliContext::MsCliMapEnter(const uint32_t* values, uint32_t observing, const wchar* name, uint32_t offsetLow,
                                 uint32_t offsetHigh, uint32_t mapFile, const MsgPoint* point, float facing,
                                 uint32_t extra) {
  // Unlike message 414, this path neither sets the instance information bit nor tries to send the
  // ready message; it stores the values and announces the position.
  if (!MsGameServerMap("MsCliMapEnter", values[1])) return;
  playerNumber = values[0], mapId = values[1], instanceType = values[2];
  district = int32_t(values[3]), language = int32_t(values[4]);
  if (observing) {
    instanceFlags |= MS_CLI_FLAG_OBSERVING;
  } else {
    lastMapId = mapId, lastInstanceType = instanceType;
  }
  clockOffset = int64_t(uint64_t(offsetHigh) << 32 | offsetLow);
  // The name is kept because later travel requests with a target or a redirect send it. A null
  // name is stored as empty.
  StrCopyW(characterName, name ? name : u"", MS_CLI_NAME_CHARS);
  MsCliAnnounceMapPosition(mapFile, point, facing, extra, 0);
}

// Message 426 (the connection layer's territory already set): the server
// sends the player on to another game server.
void MsCliContext::MsCliGameConnect(uint32_t travelType, uint32_t map, uint32_t reconnectable, const uint32_t* address,
                                    uint32_t serverValue) {
  if (!MsGameServerMap("MsCliGameConnect", map)) return;
  MsCliServer server{travelType, map, reconnectable, {}, serverValue, 0, 0};
  // The address comes as words and is copied byte for byte, so the caller must supply at least
  // sizeof(SockAddr) bytes.
  memcpy(&server.address, address, sizeof server.address);
  // While a connect is pending the redirect is only stored, and OnConnectResult starts it. A
  // further redirect in that time overwrites it, so the newest one wins.
  if (connFlags & MS_CLI_CONN_CONNECT_PENDING) {
    pendingRedirect = server;
    pendingRedirect.guildValue = GuCliGetTravelValue();
    connFlags |= MS_CLI_CONN_REDIRECT_WAITING;
    return;
  }
  GameConnect(server, 1);
}

void MsCliContext::OnErrorRedirect(uint32_t map) {
  if (!MsGameServerMap("OnErrorRedirect", map)) return;
  // The same flag chooses the travel type and appears in the log line when the map has none. No
  // request is made in that case, and lastTravel is unchanged.
  const uint32_t flag = MsGameReconnectable(map);
  const uint32_t type = MsCliGetTravelType(map, flag);
  if (type == MS_CLI_TRAVEL_NONE) return (void)LogMsg(2, "OnErrorRedirect: ms%d mp%d", int32_t(map), int32_t(flag));
  RedirectMission(type, map, GC_TRAVEL_CURRENT_TERRITORY, 0, -1);
}

// ---- The reconnect record ----------------------------------------------------------------------

void MsCliReconnectPack(const MsCliReconnectRecord& r, uint8_t out[MS_CLI_RECONNECT_BYTES]) {
  // The fields are packed without gaps, and MsCliReconnectParse reads them in the same order. One
  // byte and four words put the address at 17; its 24 bytes lead to 41, two words to 49, the 16
  // identity bytes to 65 and the stamp to 69, where the CRC goes. A changed field moves every
  // offset after it.
  out[0] = uint8_t(r.version);
  MsGamePutU32(out + 1, r.buildId);
  MsGamePutU32(out + 5, r.travelType);
  MsGamePutU32(out + 9, r.mapId);
  MsGamePutU32(out + 13, r.reconnectable);
  memcpy(out + 17, &r.address, sizeof r.address);
  MsGamePutU32(out + 41, r.serverValue);
  MsGamePutU32(out + 45, r.travelFlag);
  memcpy(out + 49, r.identity, MS_CLI_IDENTITY_SIZE);
  MsGamePutU32(out + 65, r.minuteStamp);
  // Must come last, because it sums the bytes written above.
  MsGamePutU32(out + kMsGameCrcBytes, Crc32(0, out, kMsGameCrcBytes));
}

int MsCliReconnectParse(uint32_t size, const void* data, uint32_t buildId, uint32_t nowMinute,
                        MsCliReconnectRecord* out) {
  *out = MsCliReconnectRecord{};
  // The result was cleared first and is assigned only at the end, so each failure returns 0 with a
  // zeroed record.
  if (size != MS_CLI_RECONNECT_BYTES || !data) return 0;
  ByteReader in(data, size);
  MsCliReconnectRecord r{};
  const uint8_t* address = nullptr;
  const uint8_t* identity = nullptr;
  // The reads stop at the first one that fails, and AtEnd demands that the fields use up the whole
  // record.
  if (!in.U8(&r.version) || !in.U32(&r.buildId) || !in.U32(&r.travelType) || !in.U32(&r.mapId) ||
      !in.U32(&r.reconnectable) || !(address = in.Take(sizeof r.address)) || !in.U32(&r.serverValue) ||
      !in.U32(&r.travelFlag) || !(identity = in.Take(MS_CLI_IDENTITY_SIZE)) || !in.U32(&r.minuteStamp) ||
      !in.U32(&r.crc) || !in.AtEnd())
    return 0;
  // A record written under another layout version or by another build is refused, whatever its
  // CRC.
  if (r.version != MS_CLI_RECONNECT_VERSION || r.buildId != buildId) return 0;
  if (r.crc != Crc32(0, data, kMsGameCrcBytes)) return 0;
  // Subtracting unsigned and then reading the result as signed handles both a wrapped counter and
  // a stamp from the future. Now 1 with stamp 0xFFFFFFFE gives an age of 3; now 100 with stamp 103
  // gives -3, which is refused.
  const int32_t age = int32_t(nowMinute - r.minuteStamp);
  if (age < 0 || age > int32_t(MS_CLI_RECONNECT_MINUTES)) return 0;
  memcpy(&r.address, address, sizeof r.address);
  memcpy(r.identity, identity, MS_CLI_IDENTITY_SIZE);
  *out = r;
  return 1;
}

namespace {

void MsGameReconnectTimer(const EvtDispatchInfo*, const void*) {
  MsCliContext* c = MsCliGetContext();
  // Clearing the bit is enough to end the cycle, since a run that finds it clear neither saves nor
  // sets the next timer.
  if (!c || !(c->connFlags & MS_CLI_CONN_RECONNECT_TIMER)) return;
  // Saving again renews the minute stamp, so during a long stay the record does not grow too old
  // for MsCliReconnectParse.
  c->MsCliSaveReconnect();
  EvtSetTimer(MsGameReconnectTimer, 0, MS_CLI_RECONNECT_SECONDS);
}

}  // namespace

void MsCliContext::MsCliSaveReconnect() {
  // Deleting, rather than just not writing, removes a record left by an earlier connection that
  // would otherwise still be offered.
  if (!nextServer.reconnectable || (connFlags & MS_CLI_CONN_OBSERVER)) return MsCliDeleteReconnect();
  MsCliReconnectRecord r{};
  r.version = MS_CLI_RECONNECT_VERSION;
  r.buildId = AppGetBuildId();
  r.travelType = nextServer.travelType;
  r.mapId = nextServer.mapId;
  r.reconnectable = nextServer.reconnectable;
  r.address = nextServer.address;
  r.serverValue = nextServer.serverValue;
  r.travelFlag = nextServer.travelFlag;
  memcpy(r.identity, identity, MS_CLI_IDENTITY_SIZE);
  r.minuteStamp = TimeGetMinuteStamp();
  uint8_t bytes[MS_CLI_RECONNECT_BYTES];
  MsCliReconnectPack(r, bytes);
  uint32_t error = 0;
  HFile file = FileOpenId(MS_CLI_RECONNECT_FILE, FILE_OPEN_WRITE, &error);
  const bool written = file && FileWrite(file, bytes, sizeof bytes);
  if (file) HandleClose(file);
  // The timer repeats the save, so a lasting failure is logged once and not at every run.
  if (written || reconnectWriteLogged) return;
  reconnectWriteLogged = true;
  LogMsg(2, "MsCliSaveReconnect (file %u): the reconnect record cannot be written (error %u)", MS_CLI_RECONNECT_FILE,
         error);
}

void MsCliArmReconnect() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  c->connFlags |= MS_CLI_CONN_RECONNECT_TIMER;
  // Saves at once, so that a connection lost before the first timer run already has its record.
  c->MsCliSaveReconnect();
  // One timer however often the server says the instance is ready.
  EvtKillTimer(MsGameReconnectTimer, 0);
  EvtSetTimer(MsGameReconnectTimer, 0, MS_CLI_RECONNECT_SECONDS);
}

void MsCliSaveReconnect() {
  if (MsCliContext* c = MsCliGetContext()) c->MsCliSaveReconnect();
}

int MsCliLoadReconnect(MsCliReconnectRecord* out) {
  *out = MsCliReconnectRecord{};
  HFile file = FileOpenId(MS_CLI_RECONNECT_FILE, FILE_OPEN_READ, nullptr);
  if (!file) return 0;
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  // Parsed while the file data is still locked; the parser copies what it keeps into *out, so the
  // unlock below can follow directly.
  const int valid = data ? MsCliReconnectParse(size, data, AppGetBuildId(), TimeGetMinuteStamp(), out) : 0;
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  return valid;
}

int MsCliReconnect() {
  MsCliContext* c = MsCliGetContext();
  MsCliReconnectRecord r;
  if (!c || !MsCliLoadReconnect(&r)) return 0;
  // Runs before GameConnect, which reads the guild client's travel value for the new connection.
  GuCliOnReconnect();
  // The last argument passes announce as 0, where the travel and redirect paths in this file pass
  // 1. The guild value is not in the record and is filled in by GameConnect.
  c->GameConnect({r.travelType, r.mapId, r.reconnectable, r.address, r.serverValue, 0, r.travelFlag}, 0);
  return 1;
}

int MsCliReconnectMatches(const uint8_t identity[MS_CLI_IDENTITY_SIZE]) {
  MsCliReconnectRecord r;
  // A record saved under another identity does not count, even when it is otherwise valid and
  // recent.
  return MsCliLoadReconnect(&r) && memcmp(r.identity, identity, MS_CLI_IDENTITY_SIZE) == 0 ? 1 : 0;
}

void MsCliGetReconnectAddress(SockAddr* out) {
  MsCliReconnectRecord r;
  // The result can be ignored, because a failed load leaves the record zeroed and the caller then
  // gets an empty address.
  MsCliLoadReconnect(&r);
  *out = r.address;
}

void MsCliDeleteReconnect() { FileDeleteId(nullptr, MS_CLI_RECONNECT_FILE); }
