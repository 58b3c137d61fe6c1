#pragma once
// The character client's pet and hero tables (ChCliPet.cpp fills them).
struct ChCliPet {};
struct ChCliHero {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliHeroClear(ChCliHero* table);
void ChCliPetClear(ChCliPet* table);
