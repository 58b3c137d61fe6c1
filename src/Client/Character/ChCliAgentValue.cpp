// The character client: agent values, appearance, equipment and the agent slots' words and names. Not built yet
// beyond the agent pools' codes: the other operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

#include <bit>

void ChCliSetEquipment2(uint32_t, const uint32_t*) {}
void ChCliSetEquipment9(uint32_t, const uint32_t*) {}
void ChCliSetEquipmentSlot(uint32_t, uint32_t, uint32_t) {}
void ChCliSetAgentScaleTint(uint32_t, uint32_t) {}
void ChCliSetAgentName(uint32_t, const wchar*) {}
// Only the agent pools take their codes so far.
void ChCliAgentValue(uint32_t kind, uint32_t agent, uint32_t, uint32_t value) {
  if (ChCliContext* c = ChCliGetContext()) AgentPoolsSetByCode(&c->observed, agent, kind, value);
}
void ChCliAgentFloatValue(uint32_t kind, uint32_t agent, uint32_t, uint32_t value) {
  if (ChCliContext* c = ChCliGetContext()) AgentPoolsApplyByCode(&c->observed, agent, kind, std::bit_cast<float>(value));
}

uint32_t ChCliGetAgentBundle(uint32_t) { return 0; }
