#pragma once
// The character client's buff table (ChCliBuff.cpp fills it).
struct ChCliBuff {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliBuffClear(ChCliBuff* table);
