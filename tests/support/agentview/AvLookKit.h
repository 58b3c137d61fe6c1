#pragma once
// The character look's fixture: the composite kit with the content
// catalogue of profession 1 loaded and three items of the item client
// (AV_LOOK_KIT_MAIN a plain cube of type 2, AV_LOOK_KIT_OFF of type 12,
// AV_LOOK_KIT_ARMOUR a masked cube), player characters whose equipment the
// character client reports, and what their composites hold.
#include "AgentView/AvCharLookInternal.h"
#include "support/agentview/CpsKit.h"

#include <vector>

constexpr uint32_t AV_LOOK_KIT_MAIN = 701, AV_LOOK_KIT_OFF = 702, AV_LOOK_KIT_ARMOUR = 703;

class AvLookKit : public CpsKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A player character (player number 7) of a new character agent `id`,
  // added to the manager; null when refused. It wears what the character
  // client reports (AvKitWorn.h).
  AvCharView* Player(uint32_t id);
  // The composite behind a model; null when none.
  static CompositeBase* CompositeOf(HModel model);
  // The kinds of the view's attachments, in order.
  static std::vector<uint32_t> KindsOf(const AvCharView* view);
  // The dye word of a composite's slot.
  static uint32_t Dye(const CompositeBase* composite, uint32_t slot) {
    return CpsLookDye(composite->slots[slot].look);
  }
};
