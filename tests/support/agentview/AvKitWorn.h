#pragma once
// The character client's equipment of an agent for the agent view's tests.
// Header only: the character client's context needs the generated protocol
// headers, which the test binaries have and the kit's library does not.
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "support/agentview/AvLookKit.h"

#include <algorithm>
#include <initializer_list>

// The appearance of a profession-1 player and the body parts' words.
inline void AvKitWorn(uint32_t agent, std::initializer_list<uint32_t> words) {
  ChCliContext* c = ChCliGetContext();
  if (c->slots.Count() <= agent) c->slots.GrowToCount(agent + 1);
  ChCliAgentSlot& s = c->slots[agent];
  s = ChCliAgentSlot{};
  s.word0 = ChCliPackField(3, 1);
  std::copy(words.begin(), words.end(), s.words);
}

// The look's fixture with players wearing chosen words.
class AvWornKit : public AvLookKit {
 protected:
  AvCharView* Wearing(uint32_t id, std::initializer_list<uint32_t> words) {
    AvKitWorn(id, words);
    return Player(id);
  }
};
