#pragma once
// The fixture of the agent view's other names: the door's fixture with an
// action character (agent AV_NAMES_KIT_CHAR) and the game events recorded,
// and a trace of what calls left behind: the character's queued actions and
// effects, the open group, the alternate mark, the view's and the pending
// agent's (AV_NAMES_KIT_PENDING) data, the view's flags, attack rates and
// animation slot, the cinematic view and the game events.
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvApiKit.h"

#include <bit>
#include <string>

constexpr uint32_t AV_NAMES_KIT_CHAR = 4, AV_NAMES_KIT_PENDING = 50, AV_NAMES_KIT_NONE = 40;

inline uint32_t AvNamesKitBits(float f) { return std::bit_cast<uint32_t>(f); }

class AvNamesKit : public AvApiKit {
 protected:
  void SetUp() override;
  // The view as SetUp left it, no pending data, no group, no events.
  void Reset();
  // What the calls since Reset left behind.
  std::string Trace();

  AvCharView* view = nullptr;

 private:
  IAgentView::CCharData data_, shown_;
  uint32_t charFlags_ = 0;
};
