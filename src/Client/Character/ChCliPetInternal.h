#pragma once
// The character client's pet and hero tables (ChCliPet.cpp fills them).
struct ChCliPet {};
struct ChCliHero {};
