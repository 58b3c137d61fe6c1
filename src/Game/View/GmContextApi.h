#pragma once
// The game-UI context: the small record of UI choices that outlives map
// changes while the player stays signed in (deck-builder selections, the
// hero-commander slots, the world-map zoom, the battle guide's last entry,
// the party-search tab), read and written through the accessors below; and
// the game-UI entry points through which the screen controller, the options
// window and other window groups reach the camera, the icon cache and a few
// shared decisions without the game view's files.
//
// The UI shell reaches GmContextConstruct, GmContextDestroy, GmContextReset
// and the camera and cache entries through its neighbour slots
// (Ui/UiNeighbourApi.h), which this part fills.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdint>

constexpr uint32_t GM_CONTEXT_HEROES = 7;
constexpr uint32_t GM_CONTEXT_HERO_CMD_GROWTH = 21;
constexpr uint32_t GM_CONTEXT_TEXT_GROWTH = 128;
constexpr float GM_CONTEXT_MAP_ZOOM_DEFAULT = 1.0f;
constexpr uint32_t GM_CONTEXT_BATTLE_GUIDE_TYPE_DEFAULT = 11;
constexpr uint32_t GM_CONTEXT_DECK_SCROLLS = 8;  // the player's character, then heroes 0-6

struct GmContext {
  uint32_t deckWordPlayer;
  uint32_t deckWordHeroes[GM_CONTEXT_HEROES];  // in hero-table order
  // Sorted by hero id (binary search); room for 7 from the start.
  Array<GmHeroCmdEntry> heroCmd{GM_CONTEXT_HERO_CMD_GROWTH};
  uint32_t commanderSlots[GM_CONTEXT_HEROES];  // hero id per slot, 0 free
  float mapZoom;                               // the world map keeps it in 1 to 3.5
  uint32_t battleGuideType;
  Array<wchar> battleGuideTextA{GM_CONTEXT_TEXT_GROWTH};  // zero-terminated
  Array<wchar> battleGuideTextB{GM_CONTEXT_TEXT_GROWTH};
  uint32_t partySearchTab;  // 0-2
  int32_t deckScroll[GM_CONTEXT_DECK_SCROLLS];  // the deck builder's skill list positions
};

// ---- Lifetime (the UI context calls these) ------------------------------------------------
// A second construction is a fatal assertion.
void GmContextConstructOwn();
// Every field to its default: strings hold only their terminating zero, the
// hero-commander table is empty.
void GmContextResetRecord(GmContext* context);
// The record; none is a fatal assertion.
GmContext* GmContextGet();
// Destroys the tournament, guild, help-guide, observer and person contexts,
// then the record. Without a record it does nothing.
void GmContextDestroyOwn();
// Resets those five contexts, empties every skill-list owner context, then
// the record's fields. No record is a fatal assertion.
void GmContextResetOwn();

// ---- Named fields ---------------------------------------------------------------------------
uint32_t& GmContextDeckWordPlayer();
uint32_t& GmContextDeckWordHero(uint32_t hero);  // hero 0-6
Array<GmHeroCmdEntry>& GmContextHeroCmdTable();
uint32_t& GmContextCommanderSlot(uint32_t slot);  // slot 0-6
float& GmContextMapZoom();
uint32_t& GmContextBattleGuideType();
Array<wchar>& GmContextBattleGuideTextA();
Array<wchar>& GmContextBattleGuideTextB();
uint32_t& GmContextPartySearchTab();
int32_t& GmContextDeckScroll(uint32_t slot);  // slot 0-7

// ---- Entry points -----------------------------------------------------------------------------
// The skill description over the whole range of ranks, concise when `form`.
const wchar* GmApiSkillText(uint32_t skill, uint32_t form);
// Pairs of (position, value) of a list type; none with count 0.
struct GmTypePair {
  uint32_t position, value;
};
void GmApiTypePairs(uint32_t listType, const GmTypePair** table, uint32_t* count);
// How a map is shown (title label, loading art, world map).
uint32_t GmMissionDisplayType(uint32_t map);
// The text id describing an item upgrade of `itemType` with flags
// 0x10000, 0x100000 and 0x4000000; TextIdNone when none.
uint32_t GmItemUpgradeText(uint32_t itemType, uint32_t flags);
inline uint32_t GmItemTypeNameId(uint32_t itemType, uint32_t flags) { return GmItemUpgradeText(itemType, flags); }
// 1 when player `player` is the player or, while the player's character is
// dead, one of its party's members; always 1 while observing.
uint32_t GmIsOwnOrPartyAgent(uint32_t player);
// The same for an agent: a character's agent by its player number, else the
// player's own agent, or while dead a follower or named agent of the party.
uint32_t GmIsOwnOrPartyAgentId(uint32_t agent);
// The trim of the icon cache to 100 entries; nothing before the cache exists.
void GmApiTrimTextureCacheOwn();
