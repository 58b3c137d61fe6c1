#pragma once
// An agent as the agent message describes a standing one, without the test
// framework (the game-UI kit's library builds it too).
#include "Engine/Agent/AgentApi.h"

// A solid agent of `kind` standing at (x, y) facing +y, as the agent message
// describes one: speed 288, radius 20 (8 inside), stance 0x41424344.
inline AgAgentDesc WsStandingAgent(uint32_t id, uint32_t kind, uint32_t kindValue, float x = 0, float y = 0) {
  AgAgentDesc d{};
  d.id = id;
  d.kind = kind;
  d.kindValue = kindValue;
  d.flags = AG_FLAG_SOLID;
  d.speed = 288;
  d.speedFactor = 1;
  d.radius = 20;
  d.innerRadius = 8;
  d.stanceCode = 0x41424344;
  d.facing[0] = 0;
  d.facing[1] = 1;
  d.position = {x, y, 0, 0};
  d.moveTarget = d.destination = AgPosUnset();
  return d;
}
