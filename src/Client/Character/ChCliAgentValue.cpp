// The character client: agent values, appearance, equipment and the agent slots' words and names. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliSetEquipment2(uint32_t, const uint32_t*) {}
void ChCliSetEquipment9(uint32_t, const uint32_t*) {}
void ChCliSetEquipmentSlot(uint32_t, uint32_t, uint32_t) {}
void ChCliSetAgentScaleTint(uint32_t, uint32_t) {}
void ChCliSetAgentName(uint32_t, const wchar*) {}
void ChCliAgentValue(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliAgentFloatValue(uint32_t, uint32_t, uint32_t, uint32_t) {}

uint32_t ChCliGetAgentBundle(uint32_t) { return 0; }
