#pragma once
// The label module's own links between its files.

// The attachment table and the avoidance lists (AtAvoid.cpp).
void AtAvoidStart();
void AtAvoidStop();
// The party image list (AtParty.cpp).
void AtPartyListStart();
void AtPartyListStop();
