#pragma once
// The fixture of the agent view's door: the gadget kit (action character,
// gadget and item models, the sound recorder) with the agent view stopped
// and started again through AvStartup, and stopped through AvShutdown at the
// end, as the game view does, with the shadow mode put back as it was.
#include "support/agentview/AvGadgetKit.h"

class AvApiKit : public AvGadgetKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The character's view made through the door (null when it made none).
  AvCharView* DoorChar(uint32_t id, uint32_t playerNumber = 0);

 private:
  uint32_t shadowMode_ = 0;
};
