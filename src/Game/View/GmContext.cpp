// The game-UI context: made with the UI context after sign-in, reset when
// the account changes, so that no map change clears it.
#include "Base/rtl/AssertApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmContextApi.h"

namespace {

// Owns the single game-UI record and decides when it is made, emptied and freed. The accessors
// return references into it, so callers read and write the fields in place, and a reference holds
// until the record is destroyed. Construction has to come before any access or reset; a reset
// keeps the record itself and clears its contents along with the neighbouring contexts.
GmContext* s_gmContext = nullptr;

void GmContextEmptyText(Array<wchar>* text) {
  text->SetCount(0);
  text->Add(0);
}

}  // namespace

void GmContextConstructOwn() {
  EDASSERTMSG(!s_gmContext, "GmContextConstruct: the game-UI context exists");
  s_gmContext = new GmContext;
  s_gmContext->heroCmd.Reserve(GM_CONTEXT_HEROES);
  // The record's plain number fields have no initialisers, so they hold nothing usable until this
  // reset has run.
  GmContextResetRecord(s_gmContext);
  // The person list lives and dies with the record (its reset and destroy
  // below clear and free it).
  GmPersonCreate();
}

void GmContextResetRecord(GmContext* context) {
  EDASSERT(context);
  context->deckWordPlayer = 0;
  for (uint32_t& w : context->deckWordHeroes) w = 0;
  context->heroCmd.SetCount(0);
  for (uint32_t& slot : context->commanderSlots) slot = 0;
  context->mapZoom = GM_CONTEXT_MAP_ZOOM_DEFAULT;
  context->battleGuideType = GM_CONTEXT_BATTLE_GUIDE_TYPE_DEFAULT;
  GmContextEmptyText(&context->battleGuideTextA);
  GmContextEmptyText(&context->battleGuideTextB);
  context->partySearchTab = 0;
  for (int32_t& position : context->deckScroll) position = 0;
}

GmContext* GmContextGet() {
  EDASSERTMSG(s_gmContext, "GmContextGet: no game-UI context");
  return s_gmContext;
}

void GmContextDestroyOwn() {
  AtnContextDestroy();
  GuildContextDestroy();
  GmHelpDestroyContext();
  ObContextDestroy();
  GmPersonDestroy();
  delete s_gmContext;
  // Cleared so that a later construction passes its assertion and a second destroy deletes only
  // null.
  s_gmContext = nullptr;
}

void GmContextResetOwn() {
  EDASSERTMSG(s_gmContext, "GmContextReset: no game-UI context");
  AtnContextReset();
  GuildContextReset();
  GmHelpClearContext();
  ObContextReset();
  GmPersonClear();
  // The skill-list contexts are emptied on a reset only; GmContextDestroyOwn does not touch them.
  GmCtlSkListContextClearAll();
  GmContextResetRecord(s_gmContext);
}

uint32_t& GmContextDeckWordPlayer() { return GmContextGet()->deckWordPlayer; }
uint32_t& GmContextDeckWordHero(uint32_t hero) {
  EDASSERTMSG(hero < GM_CONTEXT_HEROES, "GmContextDeckWordHero: no such hero");
  return GmContextGet()->deckWordHeroes[hero];
}
Array<GmHeroCmdEntry>& GmContextHeroCmdTable() { return GmContextGet()->heroCmd; }
// The index is a slot position, while the value behind it is a hero id.
uint32_t& GmContextCommanderSlot(uint32_t slot) {
  EDASSERTMSG(slot < GM_CONTEXT_HEROES, "GmContextCommanderSlot: no such slot");
  return GmContextGet()->commanderSlots[slot];
}
float& GmContextMapZoom() { return GmContextGet()->mapZoom; }
uint32_t& GmContextBattleGuideType() { return GmContextGet()->battleGuideType; }
Array<wchar>& GmContextBattleGuideTextA() { return GmContextGet()->battleGuideTextA; }
Array<wchar>& GmContextBattleGuideTextB() { return GmContextGet()->battleGuideTextB; }
uint32_t& GmContextPartySearchTab() { return GmContextGet()->partySearchTab; }
// Slot 0 belongs to the player's character, so a hero's slot is its index plus one: hero 3 uses
// slot 4.
int32_t& GmContextDeckScroll(uint32_t slot) {
  EDASSERTMSG(slot < GM_CONTEXT_DECK_SCROLLS, "GmContextDeckScroll: slot past 7");
  return GmContextGet()->deckScroll[slot];
}
