#pragma once
// What the agent world and the world-state clients expect of the server's
// messages, and what they do with a message that breaks it.
//
// A message is checked before it changes anything. One that names a missing
// record, an occupied slot or an index out of range, whose counts contradict
// each other, that carries a non-finite float or a position outside the map,
// or a number at or above its limit below, is dropped: one log line at level 2
// of the form "Operation (arguments): problem", the state stays as it was,
// and the handler still answers 1 so that the connection stays up (only a
// malformed encoding closes it, in the transport). A fatal assertion is
// never reached from a server's message; assertions stay for the program's
// own callers breaking a documented precondition.
//
// Tables indexed by a number from the server grow to that number + 1 and
// never shrink while the context lives, so every such number is bounded.
// Every buffer that a run of messages extends has a cap stated by its module,
// and sizes from the server are multiplied in 64 bits and checked against
// that cap before use.
#include <cstdint>

// Agent ids below this are accepted (the agent view keeps the same rule).
constexpr uint32_t AG_AGENT_ID_LIMIT = 65536;
// Player numbers, NPC records, markers, titles, ranks, gadget types, and
// guild, party, progress, score and search numbers: accepted below this.
constexpr uint32_t WORLD_INDEX_LIMIT = 65536;
// Item ids below this are accepted.
constexpr uint32_t WORLD_ITEM_ID_LIMIT = 1048576;
