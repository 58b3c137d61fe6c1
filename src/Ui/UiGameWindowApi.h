#pragma once
// The small entry points the screens and the game windows share: interface
// sounds, web pages opened after the player's consent, the screen that
// shows, territories and districts for travel, skill icons and anchor flags.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Sound/SndApi.h"

#include <cstdint>

// Not looped: flags 0x2042; looped: 0x2062.
HSound UiPlaySound(const wchar* fileName, uint32_t loop);
// Web page 1 to 51 of the URL table (others are fatal), broadcast for the
// root frame to open once the player agrees.
void UiOpenUrl(uint32_t id);
// GameEvtUiTextMsg with the text; a null or empty text is fatal.
void UiBroadcastTextMsg(const char* text);
// The same for 16-bit text, sent as UTF-8.
void UiBroadcastTextMsgW(const wchar* text);
// Whether the address is a wiki page (it holds "wiki."); null is fatal.
bool UiUrlIsWiki(const char* url);

// Whether the chat window exists: it sets 1 when made and 0 when destroyed;
// kept in the UI context (fatal without one) and cleared with it.
void UiSetChatPresent(uint32_t present);
uint32_t UiGetChatPresent();

// The (stored, mapped) pairs of the mapped preference numbers 0, 16, 17 and
// 18 (any other id is fatal). None has pairs, so what a window stores is
// what is saved: *pairs is null and *count 0.
struct PrValuePair;
void UiPrefValueMap(uint32_t id, const PrValuePair** pairs, uint32_t* count);

// Screen codes.
enum UiScreen : uint32_t {
  UI_SCREEN_ACCOUNT = 0,
  UI_SCREEN_LOGIN = 1,
  UI_SCREEN_CHAR_SELECT = 2,
  UI_SCREEN_PLAY_TYPE = 3,
  UI_SCREEN_CHAR_CREATE = 4,
  UI_SCREEN_PREGAME = 5,
  UI_SCREEN_STORE = 6,
  UI_SCREEN_LOADING = 7,
  UI_SCREEN_GAME = 8,
  UI_SCREEN_GAME_LEAVING = 9,
  UI_SCREEN_NONE = 10,
};
// The screen that shows (asked by GameEvtUiScreenQuery), UI_SCREEN_NONE when
// nothing answers.
uint32_t UiGetScreen();

constexpr int32_t UI_TERRITORY_ANY = -2;
constexpr uint32_t UI_TEXT_EMPTY = 100298;
// The text id of a territory's name.
uint32_t UiGetTerritoryNameText(int32_t territory);
// Below 7, or UI_TERRITORY_ANY.
bool UiTerritoryIsValid(int32_t territory);
// Whether the territory's district filter offers the district language (0-10).
bool UiDistrictAllowed(uint32_t language, int32_t territory);
// The territory and district language to travel to `map` with: the saved
// ones, mended where the current state refuses them. Map 877 or more and
// null outputs are fatal.
void UiChooseDistrict(uint32_t map, int32_t* territory, uint32_t* language);
// The skill's icon file, its alternative while the account's home territory
// is 5 or 6 and the skill has one.
uint32_t UiGetSkillIcon(uint32_t skill);

// Anchor flags of a rectangle in its parent: 2 left, 8 right, 4 top
// (the low edge), 16 bottom; 0 when centred horizontally unless forced.
constexpr uint32_t UI_ANCHOR_LEFT = 2;
constexpr uint32_t UI_ANCHOR_LOW = 4;
constexpr uint32_t UI_ANCHOR_RIGHT = 8;
constexpr uint32_t UI_ANCHOR_HIGH = 16;
uint32_t UiCalcAnchorFlags(Vec2 position, Vec2 size, Vec2 parentSize, bool forced);
