#pragma once
// The per-agent character object that the agent world makes for every agent
// of kind 1, and the morale table. For now the object holds what the name and
// record lookups read: its agent, its base id (the character id the agent was
// created with), the override id (0 when none), the composite mask, whose
// bit i hides composite i of an NPC record, and the state flags that the
// requests of the own character read. The objects of a context are
// linked into its list and freed with it or when their agent goes.
#include <cstdint>

class ChCliContext;

struct ChCliBase {
  ChCliContext* owner = nullptr;  // whose list holds it; null: none
  ChCliBase* next = nullptr;
  ChCliBase* prev = nullptr;
  uint32_t agentId = 0;
  uint32_t baseId = 0;
  uint32_t overrideId = 0;
  uint32_t compositeMask = 0;
  uint32_t stateFlags = 0;  // CH_CLI_STATE_*
  uint32_t viewFlags = 0;   // bits 3, 4 and 6 rank a non-player with the observed sides
};

// State flag: the character cannot act (its requests are not sent).
constexpr uint32_t CH_CLI_STATE_CANNOT_ACT = 1u << 4;

struct ChCliMorale {};

// Registers the kind-1 constructor with the agent world of the calling context.
void ChCliBaseRegisterKind();
// Stops the character's own movement: the agent world stops tracking it; for
// the own character the windows hear of it.
void ChCliBaseStop(ChCliBase* obj);
// Frees every object of the list whose first element is `head`.
void ChCliBaseFreeAll(ChCliBase* head);
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliMoraleClear(ChCliMorale* table);
