#pragma once
// The label module's own links between its files.
#include <cstdint>

// The attachment table and the avoidance lists (AtAvoid.cpp).
void AtAvoidStart();
void AtAvoidStop();
// The overlap checks of the last avoidance pass: at most one per pair of
// labels on screen.
uint64_t AtAvoidLastPassChecks();
// The party image list (AtParty.cpp).
void AtPartyListStart();
void AtPartyListStop();
// The float list and the floating texts (AtFloat.cpp).
class AtLabel;
void AtFloatStart();
void AtFloatStop();
void AtFloatListAdd(AtLabel* label);
void AtFloatListRemove(AtLabel* label);
// Message 11 of every floating label: the slot cleared, the label unlisted
// and destroyed.
struct FrMsgRec;
void AtFloatDetach(const FrMsgRec* msg, AtLabel* label);
// The model-drawn labels' shared parts: styles, digit materials, icon list (AtModelFloat.cpp).
void AtModelFloatStart();
void AtModelFloatStop();
