#pragma once
// The character client's pet and hero tables (ChCliPet.cpp fills them): each
// sorted by its key and searched by lower bound.
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliTextInternal.h"

#include <cstdint>

struct ChCliPetEntry {
  uint32_t agentId = 0;
  uint32_t ownerAgent = 0;
  ChCliText name;
  uint32_t petValue1 = 0, petValue2 = 0;
  uint32_t aiMode = 0;
  uint32_t target = 0;
};
template <>
struct ArrayRelocatable<ChCliPetEntry> : std::true_type {};

struct ChCliPet {
  Array<ChCliPetEntry> records;  // by agent id
};
struct ChCliHero {
  Array<ChCliHeroEntry> pool;      // by hero id
  Array<ChCliActiveHero> active;  // by agent id
};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliHeroClear(ChCliHero* table);
void ChCliPetClear(ChCliPet* table);

// The operations on a table (messages and their agent removal).
void PetAdd(ChCliPet* t, uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
            uint32_t aiMode);
void PetRemove(ChCliPet* t, uint32_t agent);
void PetRename(ChCliPet* t, uint32_t agent, const wchar* name);
void PetSetAiMode(ChCliPet* t, uint32_t agent, uint32_t aiMode);
void PetSetTarget(ChCliPet* t, uint32_t agent, uint32_t target);
void PetRemoveAgent(ChCliPet* t, uint32_t agent);  // silent without a pet
const ChCliPetEntry* PetFind(const ChCliPet* t, uint32_t agent);

// `look` null: a hero without a player's look (message 115).
struct ChCliHeroLook {
  uint32_t composite;
  const uint32_t* items;   // five words
  const uint32_t* colors;  // five words
  const wchar* name;
};
void HeroDataAdd(ChCliHero* t, uint32_t hero, uint32_t level, const uint32_t values[5], uint32_t disabled,
                 const ChCliHeroLook* look);
void HeroActivate(ChCliHero* t, uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode);
void HeroDeactivate(ChCliHero* t, uint32_t agent);
void HeroRemoveAgent(ChCliHero* t, uint32_t agent);  // silent without an activated hero
void HeroDisable(ChCliHero* t, uint32_t hero);
void HeroEnable(ChCliHero* t, uint32_t hero);
void HeroSetValue4(ChCliHero* t, uint32_t hero, uint32_t value);
void HeroSetAiMode(ChCliHero* t, uint32_t agent, uint32_t aiMode);
void HeroSetTarget(ChCliHero* t, uint32_t agent, uint32_t target);
void CommandMoveToPoint(ChCliHero* t, uint32_t agent, float x, float y, uint32_t plane);
void HeroSetLevelByAgent(ChCliHero* t, uint32_t agent, uint32_t level);
ChCliHeroEntry* HeroFindById(ChCliHero* t, uint32_t hero);
ChCliHeroEntry* HeroFindById(ChCliHero* t, uint32_t hero, uint32_t* position);
ChCliActiveHero* HeroFindByAgent(ChCliHero* t, uint32_t agent);
