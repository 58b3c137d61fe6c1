// The character client: pets and heroes. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliHeroPetNotice98(uint32_t, uint32_t) {}
void ChCliHeroPetNotice99(uint32_t, uint32_t) {}
void ChCliContext::ChCliHeroMoveToPoint(uint32_t, const MsgPoint*) {}
void ChCliContext::ChCliHeroActivate(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliHeroDataAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, const uint32_t*, const uint32_t*, const wchar*) {}
void ChCliContext::ChCliHeroDeactivate(uint32_t) {}
void ChCliContext::ChCliHeroDisable(uint32_t) {}
void ChCliContext::ChCliHeroEnable(uint32_t) {}
void ChCliContext::ChCliHeroEnable2(uint32_t, uint32_t) {}
void ChCliContext::ChCliPetAdd(uint32_t, uint32_t, const wchar*, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliPetRemove(uint32_t) {}
void ChCliContext::ChCliPetRename(uint32_t, const wchar*) {}

const wchar* ChCliHeroNameOfAgent(uint32_t) { return nullptr; }

void ChCliHeroClear(ChCliHero* table) { *table = {}; }
void ChCliPetClear(ChCliPet* table) { *table = {}; }
