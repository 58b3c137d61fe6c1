// The character client: agent relations and the player's movement. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliSetOwnStance(uint32_t) {}
