// The Game frame: every screen is one of its children; it moves the player
// from sign-in through character selection and map loading into the game
// view and back.
#include "Ui/UiGameApi.h"

#include "Archive/DnApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiDistrictCountsApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiPregameApi.h"
#include "Ui/UiReconnectApi.h"
#include "Ui/UiStartApi.h"

#include <cstring>
#include <initializer_list>

namespace {

// Game events the frame listens to (and some it only answers by number:
// their senders are not built yet).
constexpr uint32_t kUiGameEvtEnterView = 0x1000006F;
constexpr uint32_t kUiGameEvtDisconnect = 0x1000008D;
constexpr uint32_t kUiGameEvtTravelAsAccount = 0x1000016F;
constexpr uint32_t kUiGameEvtTravelOutpost = 0x10000176;
constexpr uint32_t kUiGameEvtTravelPending = 0x10000178;
// UiGameOnCreate listens to each number in this list, and UiGameProc has a case for each. A new
// case needs its number here as well. The tick broadcast is left out because UiGameSetPhase
// listens to it just while a phase waits to be told.
constexpr uint32_t kUiGameEvents[] = {
    GameEvtCharAgentInit::kNumber,      kUiGameEvtEnterView,
    GameEvtCinematicBegun::kNumber,     kUiGameEvtDisconnect,
    GameEvtMissionMsg399::kNumber,      GameEvtMissionMapEntered::kNumber,
    GameEvtMissionMsg438::kNumber,      GameEvtUiLeaveGame::kNumber,
    GameEvtPartyText::kNumber,          GameEvtMissionConnClosed::kNumber,
    GameEvtMissionConnecting::kNumber,  GameEvtMissionConnectResult::kNumber,
    GameEvtMissionSkillFiles::kNumber,  GameEvtPartyStatus::kNumber,
    kUiGameEvtTravelAsAccount,          GameEvtUiScreenQuery::kNumber,
    kUiGameEvtTravelOutpost,            GameEvtGmTravelGuildHall::kNumber,
    kUiGameEvtTravelPending,            GameEvtGmLeaveGuildHall::kNumber,
    GameEvtUiDistrictMove::kNumber,
};

constexpr uint32_t kUiGameMapOutpostTravel = 549;
constexpr uint32_t kUiGameMapKindNoTravel = 21;
constexpr uint32_t kUiGameMapKindGuildHall = 4;
constexpr uint32_t kUiGameGuildStateMember = 40;
constexpr uint32_t kUiGameParamTravelMap = 54;
constexpr uint32_t kUiGameTravelTypeInstance = 2;
constexpr uint32_t kUiGameTravelRedirectType = 1;
constexpr int32_t kUiGameRedirectTerritory = -3;
constexpr uint32_t kUiGameTravelTypeNone = MS_CLI_TRAVEL_NONE;
// Upper bound for an encoded summary: 64 bytes are still sent, 65 are logged and dropped.
constexpr uint32_t kUiGameSummaryBytes = 64;
constexpr uint32_t kUiGameProfessionLast = 10;
constexpr uint32_t kUiGameNoLevel = 255;  // the character view's answer when it stores no level

// Phases; a phase is told to the download layer on the second tick after it is set.
constexpr uint32_t kUiGamePhasePregame = 1, kUiGamePhaseCreate = 2, kUiGamePhaseLoading = 3,
                   kUiGamePhaseMap = 4;

// Texts.
constexpr uint32_t kUiGameTextReconnectLost = 47342, kUiGameTextReconnectTravel = 47343,
                   kUiGameTextReconnectLogin = 47344, kUiGameTextReconnectFailed = 47358,
                   kUiGameTextAccountBlocked = 1260, kUiGameTextLanguageReset = 1382;
constexpr uint32_t kUiGameUrlAccountEdit = 48, kUiGameUrlAccountCreate = 26;
constexpr uint32_t kUiGameErrorKindTravel = 29, kUiGameErrorKindConnection = 31;

// Child styles.
constexpr uint32_t kUiGameStyleFill = FR_STYLE_FILL;
constexpr uint32_t kUiGameStyleStore = FR_STYLE_CLIP;
constexpr uint32_t kUiGameStyleReconnect = FR_STYLE_POPUP;
constexpr uint32_t kUiGameStyleAccountLogin = 0x4000, kUiGameStyleAccountEdit = 0x2000,
                   kUiGameStyleAccountCreate = 0x8000;
constexpr uint32_t kUiGameInfoStyle = 0x288000, kUiGameConfirmStyle = 0x294000;
constexpr uint32_t kUiGameInfoButtonText = 23, kUiGameConfirmYesText = 26, kUiGameConfirmNoText = 25;
constexpr uint32_t kUiGameConfirmYesCode = 9, kUiGameConfirmNoCode = 11;
// Message dialog captions: 75 to 78 those of children 3 to 6.
constexpr uint32_t kUiGameDlgSetButton4 = 76, kUiGameDlgSetButton5 = 77,
                   kUiGameDlgSetButton6 = 78;

// Preferences.
constexpr uint32_t kUiGamePrefLanguage = PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE;  // 3, then territory 4
constexpr uint32_t kUiGamePrefTerritory = kUiGamePrefLanguage + 1;
constexpr uint32_t kUiGamePrefMapLanguage = kUiGamePrefLanguage + 2;  // 5 and 6: the place of this territory
constexpr uint32_t kUiGamePrefMapTerritory = kUiGamePrefLanguage + 3;
constexpr uint32_t kUiGamePrefAccountTerritory = 21;
constexpr uint32_t kUiGameBoolSkillOffer = 37;

// The one state of the one Game frame, reset as a whole when that frame is destroyed. The last
// three members live here rather than on a stack because child frames are given their addresses as
// user data and may read them after the creating call has returned.
struct UiGameState {
  FrId frame = 0;
  uint32_t count = 0;  // Game frames made and not destroyed
  // UI_GAME_FLAG_* bits. Showing the login, the character selection or the loading frame clears
  // them all, so a flag lasts no longer than the screen change it was set for.
  uint32_t flags = 0;
  // Taken from the map-entered record. Bit 0 decides who ends the loading frame: when clear,
  // entering the game view does; when set, it stays until the cinematic event.
  uint32_t connectFlags = 0;
  uint32_t phase = 0;
  // Ticks since the phase was last set: 0, 1, then 2, at which the phase is told and listening
  // stops.
  uint32_t ticks = 0;
  // The last request given to UiRequestTravel, kept so that the confirm dialog can send it again.
  UiTravelRequest pending{{0, 0, 0, 0}, 0, -1, UI_TRAVEL_MAP_NONE, UI_TRAVEL_TERRITORY_CURRENT, UI_TRAVEL_NONE};
  GameEvtMissionConnectingRec loading{};  // child 0's user data
  UiCharCreateData create{};              // child 3's
  ActCreateData accountCreate{-1};        // child 1's
};
UiGameState s_uiGame;
// Null means UiPregameProc. It lies outside UiGameState, so resetting the state does not touch it.
FrProc s_uiGamePregameProc = nullptr;

void UiGameRealTravelTo(uint32_t type, const uint8_t target[16]) { MsCliRequestTravelTo(type, target); }
void UiGameRealDisconnect() { MsCliGameDisconnect(); }
void UiGameRealSummary(const wchar* name, const uint8_t identity[16], uint32_t size, const uint8_t* bytes) {
  GcSendCharacterSummary(name, identity, size, bytes);
}
// True only in a game with both mission flags clear. UiRequestTravel then asks the game server;
// otherwise it opens the wait dialog and travels by the other calls.
int UiGameRealViaGameServer() { return MsCliIsInGame() && !MsCliTestMissionFlag4() && !MsCliTestMissionFlag0(); }
// The entries are matched to the members of UiGameServerOps by position alone. Two neighbours of
// the same signature could be swapped without a compile error, so keep this order in step with the
// struct.
constexpr UiGameServerOps kUiGameRealServers = {
    UiGameRealViaGameServer, MsCliRequestTravel,    UiGameRealTravelTo,     MsCliRequestRedirect, MsCliRetryTravel,
    MsCliCancelTravel,     MsCliGameTravelInstance, MsCliGameTravelMap,  MsCliGameTravelReturn,
    UiGameRealDisconnect,  GcLogout,               MsCliReconnect,       MsCliReconnectMatches,
    MsCliDeleteReconnect,  UiGameRealSummary,
};
const UiGameServerOps* s_uiGameServers = &kUiGameRealServers;

// A live child: one being destroyed does not count.
FrId UiGameLiveChild(int32_t id) {
  const FrId child = s_uiGame.frame ? FrGetChild(s_uiGame.frame, id) : 0;
  return child && !FrIsDestroying(child) ? child : 0;
}
void UiGameDestroyChild(int32_t id) {
  if (const FrId child = UiGameLiveChild(id)) FrDestroy(child);
}
// Replaces instead of stacking: a live child of the same id is destroyed first, so asking twice
// for a dialog leaves one. The caller's user data must live as long as the child's proc reads it.
FrId UiGameCreate(int32_t id, uint32_t style, FrProc proc, uintptr_t userData) {
  UiGameDestroyChild(id);
  return FrCreate(s_uiGame.frame, style, id, proc, userData, nullptr);
}
// Gives 0 both when the pre-game frame is absent and when it answers 0, so a caller that must know
// the difference has to look for the frame itself.
uint32_t UiGameSendPregame(uint32_t msg, uintptr_t p1) {
  const FrId pregame = UiGameLiveChild(UI_GAME_PREGAME);
  return pregame ? FrSendMsg(pregame, msg, p1, 0) : 0;
}
FrProc UiGamePregame() { return s_uiGamePregameProc ? s_uiGamePregameProc : UiPregameProc; }

void UiGameBroadcastLeaveState(uint32_t travelling) {
  GameEvtUiPlayStateRec rec{travelling, 0};
  GameEvtSend<GameEvtUiPlayState>(&rec);
}
// Puts a yes or no question to whoever listens: the record carries the address of a local word,
// which a listener may set. With no listener the answer stays 0. The word is read right after the
// send and dies with this call, so a listener must write at once and not keep the address.
uint32_t UiGameAsk(bool creation) {
  uint32_t answer = 0;
  GameEvtUiAnswerQueryRec rec{&answer};
  if (creation)
    GameEvtSend<GameEvtUiCharCreateQuery>(&rec);
  else
    GameEvtSend<GameEvtUiLeaveQuery>(&rec);
  return answer;
}

// Starts the wait for two ticks afresh. A phase set while another still waits replaces it, so the
// download layer is told just the newer one.
void UiGameSetPhase(uint32_t phase) {
  s_uiGame.phase = phase;
  s_uiGame.ticks = 0;
  FrListen(s_uiGame.frame, FR_BCAST_TICK);
}

// The first tick makes the count 1 and returns; the second makes it 2, tells the phase and stops
// listening, which is why the assert expects no third. UiGameSetPhase must have reset the count
// before listening again.
void UiGameOnTick() {
  ++s_uiGame.ticks;
  EDASSERTMSG(s_uiGame.ticks <= 2, "UiGame.cpp: a third tick before the phase was told");
  if (s_uiGame.ticks < 2) return;
  DnSetClientPhase(s_uiGame.phase);
  if (s_uiGame.phase == kUiGamePhasePregame) DnCancelPendingGroups();
  FrUnlisten(s_uiGame.frame, FR_BCAST_TICK);
}

void UiGameEnableScreens(int on) {
  for (int32_t id : {UI_GAME_CHAR_CREATE, UI_GAME_PREGAME, UI_GAME_VIEW})
    if (const FrId child = UiGameLiveChild(id)) FrEnable(child, on);
}

// Also the last step of UiGameLogout. It destroys every child of the Game frame, so a dialog meant
// to be seen on the login screen has to be created after this call.
void UiGameShowLogin() {
  s_uiGame.flags = 0;
  UiGameSetPhase(kUiGamePhasePregame);
  FrDestroyChildren(s_uiGame.frame);
  const FrId pregame = FrCreate(s_uiGame.frame, kUiGameStyleFill, UI_GAME_PREGAME, UiGamePregame(),
                                reinterpret_cast<uintptr_t>(MsCliGetAccountName()), nullptr);
  // The start's settings sign in once by themselves; the password goes
  // nowhere else and is wiped once the login screen shows, used or not.
  if (ExeClientSettings* settings = UiGetClientSettings()) {
    const wchar* account = MsCliGetAccountName();
    // Signing in by itself needs the pre-game frame, an account name, a password and a character.
    // If one is absent the form just waits for the player.
    if (pregame && account && account[0] && settings->password[0] && settings->character[0]) {
      const UiPregameAutoLoginRec rec{account, settings->password, settings->character};
      // The record points into the settings instead of holding copies, so the message has to be
      // sent before the wipe below.
      FrSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    MemWipe(settings->password, sizeof settings->password);
  }
  GameEvtSend<GameEvtUiLoginShown>();
}

// Unlike the logout path this sends no logout to the server, so the account stays signed in. The
// pre-game frame is created with null user data, where the login passes the account name.
void UiGameShowCharacterSelect() {
  FriendSetStatus(0);
  UiGameBroadcastLeaveState(0);
  s_uiGame.flags = 0;
  UiGameSetPhase(kUiGamePhasePregame);
  FrDestroyChildren(s_uiGame.frame);
  FrCreate(s_uiGame.frame, kUiGameStyleFill, UI_GAME_PREGAME, UiGamePregame(), 0, nullptr);
}

// The chat, the friend status and the server session are ended before the login screen is built,
// since UiGameShowLogin may begin a new sign-in straight away.
void UiGameLogout() {
  CtChatReset();
  FriendSetStatus(0);
  s_uiGameServers->logout();
  UiGameBroadcastLeaveState(0);
  UiGameShowLogin();
}

void UiGameMessage(int32_t id, uint32_t text) {
  UiMessageBoxCreate(s_uiGame.frame, id, TextFromId(text), 0, 0);
}

// The record is a local, so it serves only while the dialog is being created. The countdown word
// is passed on as given: 1 after a failed travel, 0 in the other two offers.
void UiGameOfferReconnect(int32_t id, uint32_t text, uint32_t countdown) {
  const UiReconnectCreateRec rec{countdown, TextFromId(text)};
  UiGameCreate(id, kUiGameStyleReconnect, UiReconnectProc, reinterpret_cast<uintptr_t>(&rec));
}

// The mission record is read without a test, so the map number must be one that ConstGetMission
// knows. Callers that may hold UI_TRAVEL_MAP_NONE compare against it first.
uint32_t UiGameMapKind(uint32_t map) { return ConstGetMission(map)->words[MISSION_W_KIND]; }

// ---- The character summary ------------------------------------------------------------------

void UiGameSendSummary(uint32_t map, uint32_t value, uint32_t word) {
  (void)word;
  CpsCompositeInfo info{};
  if (!CpsGetCompositeInfo(nullptr, &info)) return;  // no default player
  // Clamped to what the summary can hold. An item id of 0 among those counted drops the whole
  // summary, so no half-filled one is sent.
  const uint32_t count = info.count < UI_CH_SUMMARY_ITEMS ? info.count : UI_CH_SUMMARY_ITEMS;
  for (uint32_t i = 0; i < count; ++i)
    if (!info.ids[i]) return (void)LogMsg(2, "UiGameSendSummary (%u): item %u invalid; no summary", map, i);
  uint32_t complete = 1;
  // There are two ways in. The server's event names a map and value, and the summary counts as an
  // outpost's. With UI_TRAVEL_MAP_NONE the current map and instance value are used instead,
  // overwriting the caller's value, and instance type 1 or map kind 0 clears the outpost mark.
  if (map == UI_TRAVEL_MAP_NONE) {
    map = MsCliGetMapId();
    if (map >= UI_TRAVEL_MAP_NONE) return;
    if (MsCliGetInstanceType() == 1 || MsCliGetMapKind() == 0) complete = 0;
    value = MsCliGetInstanceValue();
  }
  UiChSummaryValues values{};
  // In a guild hall the summary carries the player's guild, unless the guild
  // is only being made (its flag 4).
  const uint32_t guild = GuCliGetPlayerGuildIndex();
  // The kind test limits the key to guild hall maps and the state must be at least 40. Without a
  // key block the field stays zero, which UiTravelTo later reads as no guild hall.
  if (UiGameMapKind(map) == kUiGameMapKindGuildHall && GuCliGetGuildState(guild) >= kUiGameGuildStateMember &&
      !GuCliGuildFlag4(guild)) {
    if (const uint8_t* key = GuCliGetPlayerGuildBlock()) std::memcpy(values.guildHall, key, sizeof values.guildHall);
  }
  values.outpost = complete;
  values.map = map;
  values.district = value;
  values.appearance = info.appearance;
  values.campaign = 1;
  values.count = count;
  values.ids = info.ids;
  values.dyes = info.dyes;
  values.colours = info.colours;
  // The secondary profession and the level are known once the player's
  // character has a view (255: no level stored yet).
  const uint32_t agent = MsCliGetPlayerAgentId();
  // Without an agent or a view the secondary profession and the level keep the zeros they were
  // initialised with, and the summary is still sent.
  if (agent && AvHasView(agent)) {
    uint32_t primary = 0;
    AvGetAgentProfessions(agent, &primary, &values.secondary);
    const uint32_t level = AvGetCharLevel(agent);
    values.level = level == kUiGameNoLevel ? 0 : level;
  }
  UiChSummary summary;
  UiChSummaryInit(&summary);
  UiChSummaryUpdate(&summary, values);
  const uint32_t profession = UiChSummaryGetProfession(summary);
  // Profession 10 is the last one accepted; 11 stops the summary here, before anything is encoded.
  if (profession > kUiGameProfessionLast)
    return (void)LogMsg(2, "UiGameSendSummary (%u): profession %u invalid; no summary", map, profession);
  Array<uint8_t> bytes;
  UiChSummaryEncode(summary, &bytes);
  if (bytes.Count() > kUiGameSummaryBytes)
    return (void)LogMsg(2, "UiGameSendSummary (%u): %u bytes, above %u; not sent", map, bytes.Count(),
                        kUiGameSummaryBytes);
  LogMsgW(1, u"UiGameSendSummary (%u): %s at level %u", map, MsCliGetCharacterName(), values.level);
  s_uiGameServers->sendSummary(MsCliGetCharacterName(), MsCliGetIdentity(), bytes.Count(), bytes.Data());
}

// ---- Leaving a map ----------------------------------------------------------------------------

// The views go before the map they stand in; the default player's composite
// belongs to the own view.
void UiGameLeaveMap() {
  CpsSetDefaultPlayer(nullptr);
  if (MapExists()) {
    AvShutdown();
    MapLeave();
  }
  GrFontPurgeRanges();  // the glyphs the old map's texts held
}

void UiGameLeaveWorld() {
  // The summary reads the player's composite and view, so it has to be sent before UiGameLeaveMap
  // removes both. It is skipped while a character is being created, as there is no played
  // character to describe.
  if (!(s_uiGame.flags & UI_GAME_FLAG_CREATE_TRAVEL) && !UiGameAsk(true)) UiGameSendSummary(UI_TRAVEL_MAP_NONE, 2, 0);
  UiGameLeaveMap();
}

// The view and the world go first in all cases. What follows depends on why the connection ended:
// a leave or travel under way needs no new screen, creation falls back to the pre-game frame, a
// lost game may be resumed, and the rest goes to the login or the character selection.
void UiGameOnConnectionEnd(uint32_t code) {
  UiGameDestroyChild(UI_GAME_VIEW);
  GmApiTrimTextureCache();
  UiDistrictCountsExpire();
  UiGameLeaveWorld();
  // Someone answered the leave query or a travel is running, so another path brings up the next
  // screen. Showing the selection here would destroy that path's children.
  if (UiGameAsk(false) || MsCliIsTraveling()) return;
  if (UiGameAsk(true)) {
    // Character creation lies over a pre-game frame that stayed alive, so closing it means
    // destroying the upper frame and telling the lower one. Both must exist here; the two asserts
    // hold that rule.
    const FrId create = UiGameLiveChild(UI_GAME_CHAR_CREATE);
    EDASSERTMSG(create, "UiGame.cpp: character creation closed before its connection");
    FrDestroy(create);
    const FrId pregame = UiGameLiveChild(UI_GAME_PREGAME);
    EDASSERTMSG(pregame, "UiGame.cpp: no pre-game frame under character creation");
    FrSendMsg(pregame, UI_PREGAME_MSG_CLOSE_CREATION, 0, 0);
    UiGameSetPhase(kUiGamePhasePregame);
    return;
  }
  // Returns before the flags are looked at and before any error dialog, so the reconnect offer is
  // the one thing shown for a lost game that can be resumed.
  if (code == uint32_t(GC_GAME_LOST) && s_uiGameServers->reconnectMatches(MsCliGetIdentity()))
    return UiGameOfferReconnect(UI_GAME_RECONNECT, kUiGameTextReconnectLost, 0);
  // Either flag means there is no character selection to go back to. Both are taken off here, and
  // UiGameLogout clears the remaining flags too.
  if (s_uiGame.flags & (UI_GAME_FLAG_CREATE_TRAVEL | UI_GAME_FLAG_TO_LOGIN)) {
    s_uiGame.flags &= ~(UI_GAME_FLAG_CREATE_TRAVEL | UI_GAME_FLAG_TO_LOGIN);
    UiGameLogout();
  } else {
    UiGameShowCharacterSelect();
  }
  // Codes 0 and 1 end quietly; from 2 on an error dialog appears. It must come after the screen
  // change above, which destroys all children of the Game frame.
  if (code > 1) {
    UiErrorRecord rec{};
    rec.code = code;
    UiErrorShowDialog(s_uiGame.frame, UI_GAME_CONNECTION_ERROR, kUiGameErrorKindConnection, &rec);
  }
}

// ---- Travel -------------------------------------------------------------------------------------

void UiGameShowLoading(const GameEvtMissionConnectingRec* rec) {
  s_uiGame.flags = 0;
  LdStatusIndicatorEnable(0);
  FrDestroyChildren(s_uiGame.frame);
  // Copied because the loading frame gets the address of this copy and outlives the event that
  // brought the record. A missing record leaves default values.
  s_uiGame.loading = rec ? *rec : GameEvtMissionConnectingRec{};
  const FrId loading = FrCreate(s_uiGame.frame, kUiGameStyleFill, UI_GAME_LOADING, LdFrameProc,
                                reinterpret_cast<uintptr_t>(&s_uiGame.loading), nullptr);
  if (loading) FrSetLayer(loading, 0);
  UiGameSetPhase(kUiGamePhaseLoading);
}

void UiGameLoadMap(const GameEvtMissionMapEnteredRec* rec) {
  if (!rec || !rec->mapFileName || !rec->mapFileName[0])
    return (void)LogMsg(2, "UiGameLoadMap: a map-load event without a map file name");
  // The map phase is told at once instead of after two ticks. A loading phase still waiting for
  // its second tick must be dropped here, or it would be told after the map phase and replace it.
  FrUnlisten(s_uiGame.frame, FR_BCAST_TICK);
  DnSetClientPhase(kUiGamePhaseMap);
  SndStopAll(500);
  // A server may send an arrival on another map within the same connection:
  // the old map's views and map go first, or the views' start finds them.
  if (MapExists()) UiGameLeaveMap();
  // From here on the order matters: bounds are taken from the loaded map, the views start after
  // them, and the first draw needs both.
  if (!MapLoad(rec->mapFileName, 0, nullptr, 0)) return (void)LogMsg(2, "UiGameLoadMap (%u): no map", rec->mapId);
  // The agents' worlds take the map's rectangle before the first agent
  // arrives: one outside the old bounds would be refused.
  const MapRect rect = MapGetRect();
  AgSetMapBounds(rect.x0, rect.y0, rect.x1, rect.y1);
  // The record's last word carries the connect flags; its instance type says
  // whether the map's music plays.
  s_uiGame.connectFlags = rec->extra;
  MapSetCurrentId(int(rec->mapId));
  SndSetMapVar(rec->mapId);
  // Instance type 0 passes 1 as the first value, other types pass 0.
  SndMusicPlayVars(rec->instanceType == 0 ? 1 : 0, 0);
  AvStartup();
  // One draw from the start camera loads the map's resources while the
  // loading frame still shows.
  const Vec3 point{rec->x, rec->y, 0};
  GmCamView view{};
  GmApiCamViewOfPoint(&point, &view);
  const Vec3 up{0, 0, -1};
  Vec3 direction{};
  MapUpdate(view.eye, view.target, 0, up, &direction);
  // Materials not ready yet are drawn anyway, so that this draw asks for
  // every texture the start view needs.
  ModelPushSkipMaterialWait(1);
  // From the switch above to its reset below there must be no early return, or later frames would
  // go on drawing materials that are not ready.
  MapDrawReflection(0, nullptr, 0);
  Array<HandleRec*> list, extra;
  uint32_t fogFlag = 0, fogColour = 0;
  MapDraw(&list, &extra, 0, &fogFlag, &fogColour);
  // The lists are dropped (the loading frame owns the screen), but what the
  // passes queued (the reflection's target, the texture loads) is sent now,
  // still under this draw's switch, not mixed into the loading frame's next
  // frame. The scene begins here if no pass began it.
  if (GrDeviceExists()) GrDeviceEndScene(nullptr);
  ModelPushSkipMaterialWait(0);
}

// Remembers where the player last was. Just instance type 0 counts, and map kinds 4, the guild
// hall, and 19 are left out, so visiting them does not change the remembered place.
void UiGameWritePlacePrefs() {
  const uint32_t kind = MsCliGetMapKind();
  if (MsCliGetInstanceType() != 0 || kind == 4 || kind == 19) return;
  const int32_t language = MsCliGetDistrictLanguage();
  const int32_t territory = GcGetCurrentTerritory();
  // Language must be 0 to 17 and the territory UI_TERRITORY_ANY or 0 to 6. Language 18, for
  // example, is logged and neither pair of preferences is written.
  if (language < 0 || language > 17 || !(territory == UI_TERRITORY_ANY || (territory >= 0 && territory <= 6)))
    return (void)LogMsg(2, "UiEnterGameView: district language %d or territory %d out of range; not kept",
                        language, territory);
  PrSetValue(kUiGamePrefLanguage, uint32_t(language));
  PrSetValue(kUiGamePrefTerritory, uint32_t(territory));
  // The first pair follows every accepted visit. The second pair is written just for a real
  // territory, so a visit under UI_TERRITORY_ANY leaves the previous one standing there.
  if (territory == UI_TERRITORY_ANY) return;
  PrSetValue(kUiGamePrefMapLanguage, uint32_t(language));
  PrSetValue(kUiGamePrefMapTerritory, uint32_t(territory));
}

// Runs when the player's agent is reported. A second report while the view lives is logged and
// ignored, since building the view again would throw away a running game.
void UiEnterGameViewNow() {
  if (UiGameLiveChild(UI_GAME_VIEW))
    return (void)LogMsg(2, "UiEnterGameView: the game view exists already; the report is ignored");
  // Clears the screens and dialogs from account creation to the connection error, both ends
  // included. The loading frame is child 0 and so stays, because it is told to finish below.
  for (int32_t id = UI_GAME_ACCOUNT_CREATE; id <= UI_GAME_CONNECTION_ERROR; ++id) UiGameDestroyChild(id);
  const FrId view = FrCreate(s_uiGame.frame, kUiGameStyleFill, UI_GAME_VIEW, GmViewProc, s_uiGame.connectFlags, nullptr);
  // Layer -1 is under the 0 of the loading frame, which orders the two for as long as both exist.
  if (view) FrSetLayer(view, -1);
  if (!(s_uiGame.connectFlags & 1)) {
    if (const FrId loading = UiGameLiveChild(UI_GAME_LOADING))
      FrSendMsg(loading, UI_LOADING_MSG_FINISH, 0, 0);
    else
      LogMsg(2,
             "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
             "(s_missionConnectFlags = %u)",
             s_uiGame.flags, s_uiGame.connectFlags);
  }
  LdStatusIndicatorEnable(1);
  UiGameWritePlacePrefs();
}

void UiGameOpenAccountEdit(uint32_t style);

// Handles the answer to a travel request. Success just closes the travel wait; each failure then
// takes one of four ways: a reconnect offer, a logout, the account screen, or an error dialog
// whose buttons come back through UiGameOnNotify.
void UiGameOnTravelResult(const GameEvtMissionConnectResultRec* rec) {
  UiGameDestroyChild(UI_GAME_TRAVEL_WAIT);
  // A missing record is treated like result 0. The entering wait stays open on success, because
  // UiGameOpenCharCreate closes it once creation can begin.
  if (!rec || rec->result == 0) return;
  UiGameDestroyChild(UI_GAME_ENTER_WAIT);
  const uint32_t code = rec->result;
  if ((code == 5 || code == 187) && s_uiGameServers->reconnectMatches(MsCliGetIdentity()))
    return UiGameOfferReconnect(UI_GAME_RECONNECT, kUiGameTextReconnectTravel, 1);
  // Reached when no reconnect was offered, so the stored game is forgotten before the failure is
  // shown.
  s_uiGameServers->deleteReconnect();
  if (code == 1) {
    // When the travel was for creating a character, code 1 leaves the player where he is and keeps
    // the flag set.
    if (!(s_uiGame.flags & UI_GAME_FLAG_CREATE_TRAVEL)) UiGameLogout();
    return;
  }
  if (code == 106 || code == 116) {
    UiGameOpenAccountEdit(kUiGameStyleAccountLogin);
    return UiGameMessage(UI_GAME_MESSAGE, kUiGameTextAccountBlocked);
  }
  UiErrorRecord error{};
  error.code = code;
  error.address = rec->address;
  // Event kind 29 reads its record's fourth word, which the connect result carries in its extra
  // field.
  error.fourth = rec->extra;
  UiErrorShowDialog(s_uiGame.frame, UI_GAME_TRAVEL_ERROR, kUiGameErrorKindTravel, &error);
}

void UiGameOnLeaveFlags(const GameEvtUiLeaveGameRec* rec) {
  if (!rec || !rec->request) return;
  if (rec->toSelection) {
    // Both branches set the leaving flag, and the later request decides the destination: asking
    // for the selection takes back an earlier request for the login. UiGameOnConnectionEnd reads
    // the result when the connection closes.
    s_uiGame.flags = (s_uiGame.flags | UI_GAME_FLAG_LEAVING) & ~UI_GAME_FLAG_TO_LOGIN;
  } else {
    s_uiGame.flags |= UI_GAME_FLAG_LEAVING | UI_GAME_FLAG_TO_LOGIN;
  }
}

// ---- Pre-game choices ------------------------------------------------------------------------

// The select screen's record of the character to play (not a list entry:
// its fields lie elsewhere).
void UiGamePlay(const UiChSelectPlayRec* play) {
  if (!play) return (void)LogMsg(2, "UiGameProc (play): no character record");
  MsCliSetIdentity(play->identity);
  MsCliSetCharacterName(play->name);
  const uint32_t none[4] = {0, 0, 0, 0};
  // A stored length above the buffer's size is treated as no summary rather than cut short.
  // UiTravelTo then finds nothing to decode and picks the map without it.
  const uint32_t size = play->summaryLength <= sizeof play->summary ? play->summaryLength : 0;
  UiTravelTo(s_uiGame.frame, UI_TRAVEL_MAP_NONE, none, play->status, size, play->summary);
}

// Starts the connection that leads to character creation. The flag set here keeps the loading
// frame away while connecting and lets UiGameOpenCharCreate run when the server answers.
void UiGameEnterWorld(uint32_t value) {
  UiGameCreate(UI_GAME_ENTER_WAIT, 0, DlgNetCancelProc, 0);
  UiGameEnableScreens(0);
  // Both bits are cleared before being set again, so the play type of an earlier attempt cannot
  // linger. With value 0 just the travel bit is set.
  s_uiGame.flags &= ~(UI_GAME_FLAG_CREATE_TRAVEL | UI_GAME_FLAG_PLAY_TYPE);
  s_uiGame.flags |= UI_GAME_FLAG_CREATE_TRAVEL | (value ? UI_GAME_FLAG_PLAY_TYPE : 0);
  s_uiGameServers->travel(value);
}

void UiGameOpenCharCreate() {
  UiGameDestroyChild(UI_GAME_ENTER_WAIT);
  // Without the flag the player did not ask for creation, so the server's message is ignored,
  // though the entering wait has been closed already.
  if (!(s_uiGame.flags & UI_GAME_FLAG_CREATE_TRAVEL)) return;
  if (UiGameLiveChild(UI_GAME_CHAR_CREATE) || UiGameQueryScreen(s_uiGame.frame) != UI_SCREEN_PLAY_TYPE)
    return (void)LogMsg(2, "UiGameOpenCharCreate: creation is open or another screen shows; ignored");
  DnFlushRequests();
  UiGameSetPhase(kUiGamePhaseCreate);
  UiGameSendPregame(UI_PREGAME_MSG_OPEN_CREATION, 0);
  // The play type chosen in UiGameEnterWorld comes back from the flag as 1 or 0. The second member
  // names the pre-game frame that stays alive under creation.
  s_uiGame.create = {(s_uiGame.flags & UI_GAME_FLAG_PLAY_TYPE) ? 1u : 0u, UiGameLiveChild(UI_GAME_PREGAME)};
  const FrId create = FrCreate(s_uiGame.frame, kUiGameStyleFill, UI_GAME_CHAR_CREATE, CharCreateProc,
                               reinterpret_cast<uintptr_t>(&s_uiGame.create), nullptr);
  if (create) FrSetLayer(create, 1);
}

void UiGameTravelNewCharacter(const UiCreatedCharacter* created) {
  // Cleared before travelling, so the connecting event that follows shows the loading frame again
  // and a summary may be sent on leaving.
  s_uiGame.flags &= ~UI_GAME_FLAG_CREATE_TRAVEL;
  if (!created) return (void)LogMsg(2, "UiGameTravelNewCharacter: no character record");
  uint8_t identity[16];
  MemCopy(identity, created->words, sizeof identity);
  wchar name[UI_CREATED_NAME_CHARS];
  StrCopyW(name, created->name, UI_CREATED_NAME_CHARS);
  MsCliSetIdentity(identity);
  MsCliSetCharacterName(name);
  const uint32_t size = created->length <= sizeof created->data ? created->length : 0;
  UiChSummary summary;
  UiChSummaryInit(&summary);
  // A summary that cannot be decoded gives map 0. Since a definite map number is handed on,
  // UiTravelTo takes it directly and does not consult the summary for a place.
  const uint32_t map = UiChSummaryDecode(&summary, size, created->data, nullptr) ? summary.map : 0;
  const uint32_t none[4] = {0, 0, 0, 0};
  UiTravelTo(s_uiGame.frame, map, none, 4, size, created->data);
}

// `region` is the login frame's region value (a number, -1 none), which the
// wizard reads from a record of its own.
void UiGameOpenAccountCreate(uint32_t style, uintptr_t region) {
  // With text language 7 in territory 5 or 6 the account is made on a web page, so the pre-game
  // screen is left showing.
  if (UiLangGetEffective(UI_LANG_TEXT) == 7 && (InGetTerritory() == 5 || InGetTerritory() == 6))
    return UiOpenUrl(kUiGameUrlAccountCreate);
  UiGameSendPregame(UI_PREGAME_MSG_SHOW_SCREEN, 0);
  // The region arrives widened to a pointer-sized value. Going through 32 bits restores the sign:
  // uintptr_t(-1) becomes 0xFFFFFFFF and then -1, which means none.
  s_uiGame.accountCreate.region = int32_t(uint32_t(region));
  // Like account editing, it takes the place of the pre-game screen it hides.
  UiGameCreate(UI_GAME_ACCOUNT_CREATE, style | kUiGameStyleFill, ActCreateProc,
               reinterpret_cast<uintptr_t>(&s_uiGame.accountCreate));
}

void UiGameOpenAccountEdit(uint32_t style) {
  UiGameSendPregame(UI_PREGAME_MSG_SHOW_SCREEN, 0);
  // The wizard takes the place of the pre-game screen it hides: without the
  // fill it has no rectangle and draws nothing.
  UiGameCreate(UI_GAME_ACCOUNT_EDIT, style | kUiGameStyleFill, ActEditProc, 0);
}

void UiGameOpenStore(const uint32_t* words) {
  // Static because the store frame receives the address and may read it after this call. Opening
  // the store again overwrites the words; a null source fills them with zeros.
  static uint32_t s_uiGameStoreWords[3];
  DnFlushRequests();
  UiGameSetPhase(kUiGamePhaseCreate);
  // The pre-game frame stays alive under the store with its render messages off.
  // UiGameOnStoreClosed turns them on again, so each way out of the store that returns to this
  // frame has to go through it.
  if (const FrId pregame = UiGameLiveChild(UI_GAME_PREGAME)) FrEnableRenderMsg(pregame, 0);
  UiGameSendPregame(UI_PREGAME_MSG_SHOW_SCREEN, 0);
  for (uint32_t i = 0; i < 3; ++i) s_uiGameStoreWords[i] = words ? words[i] : 0;
  UiGameCreate(UI_GAME_STORE, kUiGameStyleStore, StoreFrameProc, reinterpret_cast<uintptr_t>(s_uiGameStoreWords));
}

void UiGameOnStoreClosed() {
  if (const FrId pregame = UiGameLiveChild(UI_GAME_PREGAME)) FrEnableRenderMsg(pregame, 1);
  UiGameSendPregame(UI_PREGAME_MSG_SHOW_SCREEN, 1);
  UiGameSendPregame(UI_PREGAME_MSG_SELECT_QUERY, 0);
}

// The account's own preferences (its key map, the windows it keeps open)
// travel with the login reply; an account that stored none keeps the
// defaults in place.
void UiGameLoadAccountPrefs() {
  if (GcGetAccountDataState() == -1) return;
  uint8_t block[GC_ACCOUNT_DATA_MAX];  // not kept: the next account's sign-in has its own
  // A size of 0 means there is nothing to apply, and the preferences are left as they are.
  if (const uint32_t size = GcGetAccountData(block, sizeof block)) PrApplyAccountBlob(size, block);
}

// The login form's character field (the "character" switch fills it) names
// the character to play right after signing in: the select screen plays it
// as its Play button would. A name the account does not list, or one the
// screen may not play, leaves the player on the select screen.
void UiGamePlayAfterSignIn(const wchar* field) {
  wchar name[GC_CHARACTER_NAME_CHARS] = {};
  StrCopyW(name, field, GC_CHARACTER_NAME_CHARS);
  if (!name[0]) return;
  const FrId pregame = UiGameLiveChild(UI_GAME_PREGAME);
  const FrId select = pregame ? FrGetChild(pregame, UI_PREGAME_SELECT) : 0;
  if (!select || FrIsDestroying(select)) return;
  GcCharacterEntry entry{};
  // Status must be 0 to play at once. The look-up also fills the entry, so the status is read just
  // after it has succeeded.
  if (!GcGetCharacterRecord(name, &entry) || entry.status != 0)
    return (void)LogMsgW(1, u"UiGamePlayAfterSignIn (%s): the account lists no such character to play", name);
  // The character is selected before the Play button is looked at, so that its enabled state is
  // the one belonging to this character.
  FrSendMsg(select, UI_CH_SELECT_MSG_SELECT, reinterpret_cast<uintptr_t>(name), 0);
  const FrId play = FrGetChild(select, UI_CH_SELECT_PLAY);
  if (!play || !FrIsEnabled(play)) return;
  FrSendMsg(select, UI_CH_SELECT_MSG_PLAY, reinterpret_cast<uintptr_t>(name), 0);
}

// The account's context, name and preferences are set before the pre-game frame is told, because
// that message builds on them. Dialogs and the automatic start come last, once the select screen
// can be found.
void UiGameOnLoginDone(const GcLoginRecord* login) {
  if (!login) return (void)LogMsg(2, "UiGameOnLoginDone: no login record");
  UiContextSetAccount(login->identityA);
  PrFlushStores();
  GuCliStartAccount();
  MsCliSetAccountName(login->accountName);
  UiGameLoadAccountPrefs();
  UiGameSendPregame(UI_PREGAME_MSG_SIGNED_IN, reinterpret_cast<uintptr_t>(login));
  bool asked = false;  // a window the sign-in opens for the player comes before playing
  // All three conditions together open the account screen; a territory of -1 alone is not enough.
  if (login->territory == -1 && login->contentMask == 0 && login->featureMask == 0) {
    UiGameOpenAccountEdit(kUiGameStyleAccountLogin);
    asked = true;
  }
  // The territory has to be set before the language check below, which can refuse a language on
  // account of it.
  InSetTerritory(uint32_t(login->territory));
  PrSetValue(kUiGamePrefAccountTerritory, uint32_t(login->territory));
  uint32_t reason = 0;
  const uint32_t language = UiLangGetChosen(UI_LANG_TEXT);
  if (!UiLangIsAllowed(language, UI_LANG_TEXT, &reason)) {
    UiLangResetToDefaults();
    if (reason == UI_LANG_REFUSED_TERRITORY)
      UiMessageBoxCreate(0, 0, TextFormatId(kUiGameTextLanguageReset, 10, TextFromId(LangGetNameTextId(language)), 0),
                         0, 0);
  }
  if (s_uiGameServers->reconnectMatches(login->identityA)) {
    UiGameOfferReconnect(UI_GAME_RECONNECT_LOGIN, kUiGameTextReconnectLogin, 0);
    asked = true;
  }
  // The skill offer does not count as asked, so the named character is still played with this
  // offer open.
  if (PrGetBool(kUiGameBoolSkillOffer)) UiGameCreate(UI_GAME_SKILL_OFFER, 0, ActConciseSkillOfferProc, 0);
  if (!asked) UiGamePlayAfterSignIn(login->formText);
}

// On failure the logout comes first, because it destroys all children; a message created earlier
// would vanish with them.
void UiGameReconnect() {
  if (s_uiGameServers->reconnect()) return;
  UiGameLogout();
  UiGameMessage(UI_GAME_CONNECTION_ERROR, kUiGameTextReconnectFailed);
}

// No character has been chosen yet at this point, so the account's current one is looked up and
// set as the identity first. If it is not listed, the reconnect is tried with the identity already
// in place.
void UiGameReconnectAtLogin() {
  wchar name[GC_CHARACTER_NAME_CHARS] = {};
  GcGetCurrentCharacterName(name, GC_CHARACTER_NAME_CHARS);
  GcCharacterEntry entry{};
  if (name[0] && GcGetCharacterRecord(name, &entry)) {
    MsCliSetIdentity(entry.identity);
    MsCliSetCharacterName(entry.name);
  }
  UiGameBroadcastLeaveState(1);
  FriendSetStatus(1);
  UiGameReconnect();
}

// The wait dialog and the disabled screens are put back exactly as UiRequestTravel made them, so
// the cancel path works the same for a retry.
void UiGameRetryTravel() {
  UiGameCreate(UI_GAME_TRAVEL_WAIT, 0, DlgNetCancelProc, 0);
  UiGameEnableScreens(0);
  s_uiGameServers->retryTravel();
}

// Serves both wait dialogs. The server is told first, then the screens come back and the dialog
// goes.
void UiGameCancelWait(int32_t id) {
  s_uiGameServers->cancelTravel();
  UiGameEnableScreens(1);
  UiGameDestroyChild(id);
}

void UiGameTravelAsAccount() {
  const ExeClientSettings* settings = UiGetClientSettings();
  const wchar* email = settings ? settings->account : u"";
  MsCliSetAccountName(email);
  MsCliSetCharacterName(email);
  const uint32_t none[4] = {0, 0, 0, 0};
  // Neither map, instance nor summary is given, so the choice in UiTravelTo falls to the start
  // parameters and at last to map 0. Status 4 becomes friend status 1 there.
  UiTravelTo(s_uiGame.frame, UI_TRAVEL_MAP_NONE, none, 4, 0, nullptr);
}

void UiGameOnCreate(FrId frame) {
  // All state is static, so just one Game frame may exist at a time. UiGameOnDestroy brings the
  // count back to 0 and allows the next.
  EDASSERTMSG(s_uiGame.count == 0, "UiGame.cpp: a second Game frame");
  ++s_uiGame.count;
  s_uiGame.frame = frame;
  FriendStart();
  // Once only: a second registration would handle every event twice.
  EvtUnregister(EVT_POSTED, MsCliOnConnEvent);
  EvtRegister(EVT_POSTED, MsCliOnConnEvent, 0);
  EDASSERTMSG(!MapExists(), "UiGame.cpp: a map is loaded before the Game frame");
  for (uint32_t event : kUiGameEvents) FrListen(frame, event);
  // Must come before the login is shown, which passes the account name to the pre-game frame and
  // uses it for the automatic sign-in.
  if (const ExeClientSettings* settings = UiGetClientSettings()) MsCliSetAccountName(settings->account);
  GmApiTextureCacheAcquire();
  UiGameShowLogin();
}

void UiGameOnDestroy() {
  EDASSERTMSG(s_uiGame.count == 1, "UiGame.cpp: a Game frame destroyed that was not made");
  // Runs while the state is still whole, since it reads the flags and may send a last summary. The
  // event handler is unregistered after it.
  UiGameLeaveWorld();
  EvtUnregister(EVT_POSTED, MsCliOnConnEvent);
  s_uiGameServers->deleteReconnect();
  FriendStop();
  GmApiTextureCacheRelease();
  const FrProc pregame = s_uiGamePregameProc;
  const UiGameServerOps* servers = s_uiGameServers;
  s_uiGame = UiGameState{};
  s_uiGamePregameProc = pregame;
  s_uiGameServers = servers;
}

// The child id is looked at first because the same code means different things per child: 6 is a
// logout from character creation but a closed store from the store. Codes without a branch are
// ignored.
uint32_t UiGameOnNotify(const FrNotifyRec* note) {
  const uintptr_t value = note->p1;
  switch (note->childId) {
    case UI_GAME_ACCOUNT_CREATE:
    case UI_GAME_ACCOUNT_EDIT:
      // The account screens fade out and close themselves.
      if (note->code == 6) {
        UiGameSendPregame(UI_PREGAME_MSG_SHOW_SCREEN, 1);
      } else if (note->childId == UI_GAME_ACCOUNT_EDIT && note->code == 7) {
        UiOpenUrl(kUiGameUrlAccountEdit);
      }
      break;
    case UI_GAME_CHAR_CREATE:
      if (note->code == 6) UiGameLogout();
      if (note->code == 7) {
        s_uiGame.flags &= ~UI_GAME_FLAG_CREATE_TRAVEL;
        // The values are zero, so UiGameOnLeaveFlags returns at once when this event reaches the
        // Game frame again and the flags stay as they are.
        GameEvtUiLeaveGameRec rec{0, 0};
        GameEvtSend<GameEvtUiLeaveGame>(&rec);
      }
      if (note->code == 8) UiGameTravelNewCharacter(reinterpret_cast<const UiCreatedCharacter*>(value));
      break;
    case UI_GAME_STORE:
      if (note->code == 6) UiGameOnStoreClosed();
      break;
    case UI_GAME_PREGAME:
      // These codes are the pre-game frame's own, and the type behind the value changes with them:
      // a number, a name, a record or the address of a pointer to one.
      switch (note->code) {
        case 6: UiGameOpenAccountCreate(0, value); break;
        case 7: UiGameOpenAccountEdit(0); break;
        case 8: UiGameOpenAccountCreate(kUiGameStyleAccountCreate, uintptr_t(-1)); break;
        case 9: UiGameOpenAccountEdit(kUiGameStyleAccountEdit); break;
        case 10: UiGameOpenStore(reinterpret_cast<const uint32_t*>(value)); break;
        case 11: {
          // The login frame hands on the address of its pointer to the record.
          const auto* address = reinterpret_cast<const GcLoginRecord* const*>(value);
          UiGameOnLoginDone(address ? *address : nullptr);
          break;
        }
        case 12: UiGamePlay(reinterpret_cast<const UiChSelectPlayRec*>(value)); break;
        case 13: MsCliSetAccountName(reinterpret_cast<const wchar*>(value)); break;
        case 14: UiGameEnterWorld(uint32_t(value)); break;
        default: break;
      }
      break;
    case UI_GAME_ENTER_WAIT:
      if (note->code == 7) UiGameCancelWait(UI_GAME_ENTER_WAIT);
      break;
    case UI_GAME_RECONNECT:
      if (note->code == 6) {
        UiGameDestroyChild(UI_GAME_RECONNECT);
        UiGameReconnect();
      } else if (note->code == 7) {
        s_uiGameServers->deleteReconnect();
        UiGameLogout();
      }
      break;
    case UI_GAME_RECONNECT_LOGIN:
      // The offer is closed for either answer before the reconnect starts. Declining here just
      // forgets the stored game and the player stays signed in, where declining UI_GAME_RECONNECT
      // also logs out.
      if (note->code == 6 || note->code == 7) UiGameDestroyChild(UI_GAME_RECONNECT_LOGIN);
      if (note->code == 6) UiGameReconnectAtLogin();
      if (note->code == 7) s_uiGameServers->deleteReconnect();
      break;
    case UI_GAME_CONFIRM:
      if (note->code == kUiGameConfirmNoCode) UiRequestTravel(s_uiGame.frame, s_uiGame.pending, 0);
      if (note->code == kUiGameConfirmYesCode) GameEvtSend<GameEvtUiTravelDeclined>();
      break;
    case UI_GAME_TRAVEL_WAIT:
      if (note->code == 7) {
        UiGameCancelWait(UI_GAME_TRAVEL_WAIT);
        GameEvtSend<GameEvtUiTravelDeclined>();
      }
      break;
    case UI_GAME_DIALOG:
      if (note->code == 6) UiGameLogout();
      if (note->code == 7) UiGameShowCharacterSelect();
      break;
    case UI_GAME_TRAVEL_ERROR:
      // The codes are those of the error dialogs: 6 from the single button or the question's
      // button 2, 7 from the question's button 5, which retries the travel.
      if (note->code == 6) {
        UiGameLogout();
        GameEvtSend<GameEvtUiTravelDeclined>();
      }
      if (note->code == 7) UiGameRetryTravel();
      break;
    default:
      break;
  }
  // Applies to whichever child goes, after its own case above. A wait dialog closed by a result
  // therefore gives the screens back without a call of its own.
  if (note->code == FR_NOTIFY_DESTROYING) UiGameEnableScreens(1);
  return 0;
}

}  // namespace

// ---- Travel requests ---------------------------------------------------------------------------

void UiTravelRequestInit(UiTravelRequest* request) {
  *request = UiTravelRequest{{0, 0, 0, 0}, 0, -1, UI_TRAVEL_MAP_NONE, UI_TRAVEL_TERRITORY_CURRENT, UI_TRAVEL_NONE};
}
// Begins from the initial values so that no field of an earlier request survives in a reused
// structure. The other builders do the same, directly or through this one.
void UiTravelRequestToMap(UiTravelRequest* request, uint32_t map) {
  UiTravelRequestInit(request);
  request->kind = UI_TRAVEL_MAP;
  request->map = map;
}
void UiTravelRequestToDistrict(UiTravelRequest* request, uint32_t map, int32_t district, int32_t language,
                               int32_t territory) {
  UiTravelRequestToMap(request, map);
  request->district = district;
  request->language = language;
  request->territory = territory;
}
void UiTravelRequestToInstance(UiTravelRequest* request, const uint32_t instance[4]) {
  UiTravelRequestInit(request);
  request->kind = UI_TRAVEL_INSTANCE;
  std::memcpy(request->instance, instance, sizeof request->instance);
}
void UiTravelRequestReturn(UiTravelRequest* request) {
  UiTravelRequestInit(request);
  request->kind = UI_TRAVEL_RETURN;
}
bool UiTravelRequestIsOutpostKind(const UiTravelRequest& request) {
  // The range test must stay ahead of UiGameMapKind, which cannot take UI_TRAVEL_MAP_NONE.
  if (request.kind != UI_TRAVEL_MAP || request.map >= UI_TRAVEL_MAP_NONE) return false;
  const uint32_t kind = UiGameMapKind(request.map);
  return kind == 2 || kind == 14 || kind == 18;
}

// ---- Operations ----------------------------------------------------------------------------

void UiTravelTo(FrId game, uint32_t map, const uint32_t instance[4], uint32_t friendStatus, uint32_t summarySize,
                const uint8_t* summaryBytes) {
  UiGameBroadcastLeaveState(1);
  // Status 4 is turned into 1; other values pass unchanged.
  FriendSetStatus(friendStatus == 4 ? 1 : friendStatus);
  UiChSummary summary;
  UiChSummaryInit(&summary);
  const bool valid = summaryBytes && summarySize && UiChSummaryDecode(&summary, summarySize, summaryBytes, nullptr);
  UiTravelRequest request;
  // An instance of four zero words means none, which is how callers without one fill the
  // parameter.
  const bool hasInstance = instance && (instance[0] | instance[1] | instance[2] | instance[3]);
  const uint32_t paramMap = ParamGetNumber(kUiGameParamTravelMap);
  // The first source that applies wins: the given map, the instance, the reset flag, the map
  // parameter, the character's summary, and finally map 0. The start parameters thus outrank the
  // stored place but not an explicit choice.
  if (map != UI_TRAVEL_MAP_NONE) {
    UiTravelRequestToMap(&request, map);
  } else if (hasInstance) {
    UiTravelRequestToInstance(&request, instance);
  } else if (ParamGetFlag(PARAM_RESETMAP)) {
    UiTravelRequestToMap(&request, 0);
  } else if (paramMap != 0 && paramMap != UI_TRAVEL_MAP_NONE) {
    UiTravelRequestToMap(&request, paramMap);
  } else if (valid) {
    // The guild hall key comes before the summary's map, so a character who left from a hall
    // returns to that hall.
    if (summary.guildHall[0] | summary.guildHall[1] | summary.guildHall[2] | summary.guildHall[3]) {
      UiTravelRequestToInstance(&request, summary.guildHall);
    } else if (summary.map < UI_TRAVEL_MAP_NONE) {
      int32_t territory = 0;
      uint32_t language = 0;
      UiChooseDistrict(summary.map, &territory, &language);
      // The chosen territory is kept just when it belongs to the account territory's group.
      // Otherwise the request names the map alone and leaves the district fields at their initial
      // values.
      if (DistrictSameGroup(territory, GcGetTerritory()))
        UiTravelRequestToDistrict(&request, summary.map, 0, int32_t(language), territory);
      else
        UiTravelRequestToMap(&request, summary.map);
    } else {
      UiTravelRequestToMap(&request, 0);
    }
  } else {
    UiTravelRequestToMap(&request, 0);
  }
  // A last check on whichever source won: an unusable map number or a map of kind 21 is replaced
  // by map 0. The range test comes first so that the kind is not looked up for an unusable number.
  if (request.kind == UI_TRAVEL_MAP &&
      (request.map >= UI_TRAVEL_MAP_NONE || UiGameMapKind(request.map) == kUiGameMapKindNoTravel)) {
    UiTravelRequestToMap(&request, 0);
  }
  UiRequestTravel(game, request, 0);
}

// Sends a request by one of two routes. Outside a game, or with a mission flag set, it shows the
// wait dialog and uses the travel and redirect calls; otherwise it asks the game server with no
// dialog. The flag matters on the second route only.
void UiRequestTravel(FrId game, const UiTravelRequest& request, uint32_t flag) {
  (void)game;
  if (UiGameLiveChild(UI_GAME_PREGAME)) FrModelFreeAll();
  // The confirm dialog passes this very member as the request; the assignment then copies it onto
  // itself and the reference stays good.
  s_uiGame.pending = request;
  const UiGameServerOps& servers = *s_uiGameServers;
  if (!servers.viaGameServer()) {
    if (s_uiGame.frame) {
      UiGameCreate(UI_GAME_TRAVEL_WAIT, 0, DlgNetCancelProc, 0);
      UiGameEnableScreens(0);
    }
    switch (request.kind) {
      case UI_TRAVEL_INSTANCE: {
        uint8_t target[16];
        std::memcpy(target, request.instance, sizeof target);
        return servers.travelTo(kUiGameTravelTypeInstance, target);
      }
      case UI_TRAVEL_MAP: {
        // The instance kind is worked out from the map and whether it is of kind 2, 14 or 18. A
        // map number out of range gets MS_CLI_TRAVEL_NONE instead of a look-up.
        const uint32_t type = request.map < UI_TRAVEL_MAP_NONE
                                  ? MsCliInstanceKindFor(request.map, UiTravelRequestIsOutpostKind(request) ? 1 : 0)
                                  : kUiGameTravelTypeNone;
        return servers.redirect(type, request.map, request.territory, request.district, request.language);
      }
      case UI_TRAVEL_RETURN:
        // Returning has no target of its own: it is a redirect of type 1 to map 0 with the special
        // territory -3.
        return servers.redirect(kUiGameTravelRedirectType, 0, kUiGameRedirectTerritory, 0, -1);
      default:
        return (void)LogMsg(2, "UiRequestTravel (%u): no travel of this kind", request.kind);
    }
  }
  switch (request.kind) {
    case UI_TRAVEL_INSTANCE: {
      uint8_t target[16];
      std::memcpy(target, request.instance, sizeof target);
      servers.gameTravelInstance(target, flag);
      break;
    }
    case UI_TRAVEL_MAP:
      // The game server call takes the language as one byte, so -1 goes out as 255 and 2 stays 2.
      servers.gameTravelMap(request.map, uint32_t(request.territory), uint32_t(request.district),
                            uint32_t(request.language) & 0xFF, flag);
      break;
    case UI_TRAVEL_RETURN:
      servers.gameTravelReturn(flag);
      break;
    default:
      LogMsg(2, "UiRequestTravel (%u): no travel of this kind", request.kind);
      break;
  }
}

// Order decides when several children are alive. Creation and the store lie over a live pre-game
// frame, and the view may coexist with the loading frame, so the upper or later screen is tested
// first.
uint32_t UiGameQueryScreen(FrId game) {
  (void)game;
  if (UiGameLiveChild(UI_GAME_CHAR_CREATE)) return UI_SCREEN_CHAR_CREATE;
  if (UiGameLiveChild(UI_GAME_STORE)) return UI_SCREEN_STORE;
  if (UiGameLiveChild(UI_GAME_VIEW))
    return s_uiGame.flags & UI_GAME_FLAG_LEAVING ? UI_SCREEN_GAME_LEAVING : UI_SCREEN_GAME;
  if (UiGameLiveChild(UI_GAME_LOADING)) return UI_SCREEN_LOADING;
  if (UiGameLiveChild(UI_GAME_ACCOUNT_EDIT)) return UI_SCREEN_ACCOUNT;
  const FrId pregame = UiGameLiveChild(UI_GAME_PREGAME);
  if (!pregame) return UI_SCREEN_NONE;
  // The pre-game frame answers its screen by the message's value.
  return FrSendMsg(pregame, UI_PREGAME_MSG_SCREEN, 0, 0);
}

// Frame messages and ticks go on to the next handler after being handled; game events are answered
// with 0 and stop here. Records are checked for null before use, here or in the function called.
uint32_t UiGameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      UiGameOnCreate(msg->frameId);
      break;
    case FR_MSG_DETACH:
      UiGameOnDestroy();
      break;
    case FR_MSG_CHILD_NOTIFY:
      UiGameOnNotify(reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_BCAST_TICK:
      UiGameOnTick();
      break;
    case GameEvtCharAgentInit::kNumber:
      UiEnterGameViewNow();
      return 0;
    case kUiGameEvtEnterView:
      // This event may follow the agent report, so an existing view is normal here and is passed
      // over without the log entry.
      if (!UiGameLiveChild(UI_GAME_VIEW)) UiEnterGameViewNow();
      return 0;
    case GameEvtCinematicBegun::kNumber:
      // With bit 0 set UiEnterGameViewNow left the loading frame up, and this event ends it. With
      // the bit clear there is nothing to do.
      if ((s_uiGame.connectFlags & 1) && UiGameLiveChild(UI_GAME_LOADING))
        FrSendMsg(UiGameLiveChild(UI_GAME_LOADING), UI_LOADING_MSG_FINISH, 0, 0);
      return 0;
    case kUiGameEvtDisconnect:
      s_uiGameServers->gameDisconnect();
      return 0;
    case GameEvtMissionMsg399::kNumber:
      UiGameOpenCharCreate();
      return 0;
    case GameEvtMissionMapEntered::kNumber:
      UiGameLoadMap(GameEvtRecordOf<GameEvtMissionMapEntered>(p1));
      return 0;
    case GameEvtMissionMsg438::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtMissionMsg438>(p1)) UiGameSendSummary(rec->a, rec->b, rec->c);
      return 0;
    case GameEvtUiLeaveGame::kNumber:
      UiGameOnLeaveFlags(GameEvtRecordOf<GameEvtUiLeaveGame>(p1));
      return 0;
    case GameEvtPartyText::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtPartyText>(p1); rec && rec->text) {
        const DlgMsgCreateRec dialog{rec->text};
        UiGameCreate(UI_GAME_INFO, 0, UiInfoDlgProc, reinterpret_cast<uintptr_t>(&dialog));
      }
      return 0;
    case GameEvtMissionConnClosed::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtMissionConnClosed>(p1)) UiGameOnConnectionEnd(rec->code);
      return 0;
    case GameEvtMissionConnecting::kNumber:
      // While a character is about to be created the pre-game frame has to stay, and the loading
      // frame would destroy it along with the other children.
      if (!(s_uiGame.flags & UI_GAME_FLAG_CREATE_TRAVEL))
        UiGameShowLoading(GameEvtRecordOf<GameEvtMissionConnecting>(p1));
      return 0;
    case GameEvtMissionConnectResult::kNumber:
      UiGameOnTravelResult(GameEvtRecordOf<GameEvtMissionConnectResult>(p1));
      return 0;
    case GameEvtMissionSkillFiles::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtMissionSkillFiles>(p1); rec && rec->ids)
        // The look-up hands out a reference of the caller's own.
        for (uint32_t i = 0; i < rec->count; ++i) HandleCloseSafe(GmCtlTextureCacheFind(rec->ids[i]));
      return 0;
    case GameEvtPartyStatus::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtPartyStatus>(p1); rec && rec->text) {
        const DlgMsgCreateRec dialog{rec->text};
        UiGameCreate(UI_GAME_CONFIRM, 0, UiConfirmDlgProc, reinterpret_cast<uintptr_t>(&dialog));
      }
      return 0;
    case kUiGameEvtTravelAsAccount:
      UiGameTravelAsAccount();
      return 0;
    case GameEvtUiScreenQuery::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtUiScreenQuery>(p1); rec && rec->screen)
        *rec->screen = UiGameQueryScreen(msg->frameId);
      return 0;
    case kUiGameEvtTravelOutpost: {
      UiTravelRequest request;
      UiTravelRequestToMap(&request, kUiGameMapOutpostTravel);
      UiRequestTravel(msg->frameId, request, 1);
      return 0;
    }
    case GameEvtGmTravelGuildHall::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmTravelGuildHall>(p1);
      if (!rec) return (void)LogMsg(2, "UiGameProc (0x10000177): no instance record"), 0;
      UiTravelRequest request;
      UiTravelRequestToInstance(&request, rec->instance);
      UiRequestTravel(msg->frameId, request, 1);
      return 0;
    }
    case kUiGameEvtTravelPending: {
      // This event carries the map number in the parameter itself, not the address of a record.
      const uint32_t map = uint32_t(p1);
      if (map >= UI_TRAVEL_MAP_NONE) return 0;
      UiTravelRequest request;
      UiTravelRequestToMap(&request, map);
      UiRequestTravel(msg->frameId, request, 0);
      return 0;
    }
    case GameEvtGmLeaveGuildHall::kNumber: {
      UiTravelRequest request;
      UiTravelRequestReturn(&request);
      UiRequestTravel(msg->frameId, request, 1);
      return 0;
    }
    case GameEvtUiDistrictMove::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtUiDistrictMove>(p1)) {
        UiTravelRequest request;
        // The one event that asks for a particular district: map, district, language and territory
        // all come from the record.
        UiTravelRequestToDistrict(&request, rec->map, rec->district, rec->language, rec->territory);
        UiRequestTravel(msg->frameId, request, 1);
      }
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Dialogs ------------------------------------------------------------------------------------

namespace {

// A message dialog of the Game frame: its style on top of the base dialog's,
// the captions of its buttons (caption message, text id) and the skins.
struct UiGameDlgCaption {
  uint32_t msg, text;
};
// Shared by the information and confirm dialogs. The class query adds the style and names the base
// proc; attaching sets the captions and adds the common dialog handler. The caption list is read
// during this call and not kept.
uint32_t UiGameMsgDlg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, uint32_t style,
                      std::initializer_list<UiGameDlgCaption> captions) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      // The style is added with OR, so bits already set for the frame stay. Returning 0 keeps the
      // query from going on to the next handler.
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= style;
      *query->baseProc = UiCtlMsgDlgProc;
      return 0;
    }
    case FR_MSG_ATTACH:
      for (const UiGameDlgCaption& c : captions)
        FrSendMsg(msg->frameId, c.msg, reinterpret_cast<uintptr_t>(TextFromId(c.text)), 0);
      FrAddHandler(msg->frameId, UiCtlDlgProc, 0);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

}  // namespace

// Its one button is button 5 (style 0x8000).
uint32_t UiInfoDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiGameMsgDlg(msg, p1, p2, kUiGameInfoStyle, {{kUiGameDlgSetButton5, kUiGameInfoButtonText}});
}

// Buttons 4 and 6 (styles 0x4000 and 0x10000) report codes 9 and 11.
uint32_t UiConfirmDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Two captions are set because the style shows two buttons; message 76 belongs to button 4 and
  // 78 to button 6.
  return UiGameMsgDlg(msg, p1, p2, kUiGameConfirmStyle,
                      {{kUiGameDlgSetButton4, kUiGameConfirmYesText}, {kUiGameDlgSetButton6, kUiGameConfirmNoText}});
}

// ---- Seams ---------------------------------------------------------------------------------------

const UiGameServerOps& UiGameServers() { return *s_uiGameServers; }
// Null brings back the real table, so the pointer is never null and callers need no test. The
// table is not copied and must live for as long as it is set.
void UiGameTestSetServerOps(const UiGameServerOps* ops) { s_uiGameServers = ops ? ops : &kUiGameRealServers; }
// Takes effect when the next pre-game frame is created; one already alive keeps its proc. Null
// goes back to UiPregameProc.
void UiGameTestSetPregameProc(FrProc proc) { s_uiGamePregameProc = proc; }
uint32_t UiGameTestFlags() { return s_uiGame.flags; }
uint32_t UiGameTestConnectFlags() { return s_uiGame.connectFlags; }
// This is the phase last set by UiGameSetPhase, whether told yet or not. UiGameLoadMap tells the
// map phase directly, so that one does not appear here.
uint32_t UiGameTestPhase() { return s_uiGame.phase; }
const UiTravelRequest& UiGameTestPending() { return s_uiGame.pending; }
