#pragma once
// The skill list contexts' owner as both the list's and the game view's
// suites set it up: the player as number 1 on agent `own`, no context
// stored; and the contexts and heroes forgotten afterwards.
#include "Client/Character/ChCliInternal.h"
#include "Game/Controls/GmCtlSkListApi.h"

#include <cstdint>

inline void GmSkListOwnPlayer(uint32_t own) {
  ChCliContext* c = ChCliGetContext();
  c->ownPlayerNumber = 1;
  c->players.GrowToCount(2);
  c->players[1].agentId = own;
  GmCtlSkListContextClearAll();
}

inline void GmSkListForgetOwners() {
  GmCtlSkListContextClearAll();
  if (ChCliContext* c = ChCliGetContext()) c->heroes.active.SetCount(0);
}
