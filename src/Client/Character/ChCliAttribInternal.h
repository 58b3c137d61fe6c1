#pragma once
// The character client's attribute table (ChCliAttrib.cpp fills it): records
// sorted by agent id.
struct ChCliAttrib {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliAttribClear(ChCliAttrib* table);
