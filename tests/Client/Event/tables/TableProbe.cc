// Compiled by the build tests of the game event table (tests/Client/deps.cmake)
// with XQ_GAME_EVENT_TABLE naming a table of this folder.
#include "Client/Event/GameEventApi.h"

int main() { return GameEvtCinematicEnded::kNumber != 0 ? 0 : 1; }
