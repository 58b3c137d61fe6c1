#pragma once
// The Game frame: child 2 of the root ("Game"), the parent of every screen.
// It decides which screen shows, turns the player's choices into travel
// requests, follows the game-server connection through loading into the
// game view and takes the player back to character selection or the login
// screen when a connection ends. One Game frame per program.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t UiGameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Travel requests --------------------------------------------------------------------
enum UiTravelKind : uint32_t {
  UI_TRAVEL_INSTANCE = 0,  // to a given instance record
  UI_TRAVEL_MAP = 1,       // to a map, or a district of it
  UI_TRAVEL_RETURN = 2,
  UI_TRAVEL_NONE = 3,
};
constexpr uint32_t UI_TRAVEL_MAP_NONE = 877;
constexpr int32_t UI_TRAVEL_TERRITORY_CURRENT = -3;
struct UiTravelRequest {
  uint32_t instance[4];  // kind 0: the instance record
  int32_t district;      // 0: any
  int32_t language;      // -1: none
  uint32_t map;          // 877: none
  int32_t territory;     // -3: the current one
  uint32_t kind;         // UiTravelKind
};
void UiTravelRequestInit(UiTravelRequest* request);
void UiTravelRequestToMap(UiTravelRequest* request, uint32_t map);
void UiTravelRequestToDistrict(UiTravelRequest* request, uint32_t map, int32_t district, int32_t language,
                               int32_t territory);
void UiTravelRequestToInstance(UiTravelRequest* request, const uint32_t instance[4]);
void UiTravelRequestReturn(UiTravelRequest* request);
// A map request whose map's mission record has kind 2, 14 or 18.
bool UiTravelRequestIsOutpostKind(const UiTravelRequest& request);

// ---- Operations for the screens ----------------------------------------------------------
// Chooses the request for a play (a map other than 877 wins, then the
// instance record, the "resetmap" switch, parameter 54, the summary's place)
// and sends it. `summary` (size bytes, may be null) is the character's.
void UiTravelTo(FrId game, uint32_t map, const uint32_t instance[4], uint32_t friendStatus, uint32_t summarySize,
                const uint8_t* summary);
// Through the authentication server while the player is in no map (with the
// network-cancel dialog), else through the game server.
void UiRequestTravel(FrId game, const UiTravelRequest& request, uint32_t flag);
// The Game frame's screen code (UiGetScreen asks it through the query event).
uint32_t UiGameQueryScreen(FrId game);

// ---- What the Game frame sends its screens -------------------------------------------
// Pre-game frame (child 5): its messages are in UiPregameApi.h.
// Character creation's creation record (child 3), valid while it lives.
struct UiCharCreateData {
  uint32_t playType;  // 1: the second play type was chosen
  FrId pregame;       // the pre-game frame under it
};
// Its notification 8: the character the game server created (its identity
// as four words, its name, a word and its summary, as much as one message
// carries), to be played.
constexpr uint32_t UI_CREATED_NAME_CHARS = 20, UI_CREATED_DATA_MAX = 1024;
struct UiCreatedCharacter {
  uint32_t words[4];
  wchar name[UI_CREATED_NAME_CHARS];
  uint32_t value;
  uint32_t length;
  uint8_t data[UI_CREATED_DATA_MAX];
};
// Loading frame (child 0) and game view: message 70 fades the loading frame out.
constexpr uint32_t UI_LOADING_MSG_FINISH = 70;

// Child ids of the Game frame.
enum UiGameChild : int32_t {
  UI_GAME_LOADING = 0,
  UI_GAME_ACCOUNT_CREATE = 1,
  UI_GAME_ACCOUNT_EDIT = 2,
  UI_GAME_CHAR_CREATE = 3,
  UI_GAME_STORE = 4,
  UI_GAME_PREGAME = 5,
  UI_GAME_VIEW = 6,
  UI_GAME_SKILL_OFFER = 7,
  UI_GAME_ENTER_WAIT = 8,
  UI_GAME_RECONNECT = 9,
  UI_GAME_RECONNECT_LOGIN = 10,
  UI_GAME_INFO = 11,
  UI_GAME_CONFIRM = 12,
  UI_GAME_TRAVEL_WAIT = 13,
  UI_GAME_MESSAGE = 14,
  UI_GAME_DIALOG = 15,
  UI_GAME_TRAVEL_ERROR = 16,
  UI_GAME_CONNECTION_ERROR = 17,
};
// s_flags.
constexpr uint32_t UI_GAME_FLAG_CREATE_TRAVEL = 0x1;  // a character-creation travel is under way
constexpr uint32_t UI_GAME_FLAG_PLAY_TYPE = 0x2;      // ... for the second play type
constexpr uint32_t UI_GAME_FLAG_TO_LOGIN = 0x4;       // leaving for the login screen
constexpr uint32_t UI_GAME_FLAG_LEAVING = 0x8;        // leaving the game

// Dialogs of the Game frame, message dialogs (user data: a DlgMsgCreateRec*
// with the text): the info dialog (one button, text 23) and the confirm
// dialog (text 26 code 9, text 25 code 11).
uint32_t UiInfoDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiConfirmDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The servers, as the Game frame reaches them --------------------------------------
// One slot per operation; the program's are the mission, party and
// connection clients' own. A test puts recorders in (UiGameTestSetServerOps).
struct UiGameServerOps {
  // Whether a travel goes through the game server: the player is in a map,
  // neither observing nor in an observer instance.
  int (*viaGameServer)();
  // Through the authentication server.
  void (*travel)(uint32_t flag);
  void (*travelTo)(uint32_t travelType, const uint8_t target[16]);
  void (*redirect)(uint32_t travelType, uint32_t map, int32_t territory, int32_t district, int32_t language);
  void (*retryTravel)();
  void (*cancelTravel)();
  // Through the game server (messages 183, 184, 185).
  int (*gameTravelInstance)(const uint8_t* target, uint32_t flag);
  int (*gameTravelMap)(uint32_t map, uint32_t territory, uint32_t district, uint32_t language, uint32_t flag);
  int (*gameTravelReturn)(uint32_t flag);
  void (*gameDisconnect)();
  // The account and the reconnect record.
  void (*logout)();
  int (*reconnect)();
  int (*reconnectMatches)(const uint8_t identity[16]);
  void (*deleteReconnect)();
  void (*sendSummary)(const wchar* name, const uint8_t identity[16], uint32_t size, const uint8_t* summary);
};
const UiGameServerOps& UiGameServers();

// ---- Test seams ---------------------------------------------------------------------------
// Null puts the program's operations back.
void UiGameTestSetServerOps(const UiGameServerOps* ops);
// The procedure of the pre-game child (null: UiPregameProc).
void UiGameTestSetPregameProc(FrProc proc);
uint32_t UiGameTestFlags();
uint32_t UiGameTestConnectFlags();
uint32_t UiGameTestPhase();
const UiTravelRequest& UiGameTestPending();
