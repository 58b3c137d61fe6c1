#pragma once
// The fixture of the gadget and item views: the action kit (trigger clock at
// 0) with the template view with these model files in the archive:
//   AV_KIT_GADGET_FILE      idle (two variants, 1 s), activation (1 s,
//                           execute event at 0.4 s), launch (1 s, execute
//                           event at 0.25 s);
//   AV_KIT_GADGET_BARE_FILE sequences of key 0 and of the activation and
//                           launch keys, none with an execute event;
//   AV_KIT_GADGET_NONE_FILE no sequence at all;
//   AV_KIT_GADGET_OTHER_FILE one sequence of another key (1 s, execute
//                           event at 0.3 s);
//   AV_KIT_GADGET_SLOT2_FILE / AV_KIT_GADGET_SLOT1_FILE  cubes drawing
//                           through slot texture 2 / 1, solid AV_KIT_GADGET_GREY;
//   the item marker and the drop model (a 0.5 s sequence with the item's
//   link point), or with DropWithoutSequence() a drop model without any.
// Items are made in the item client with the test character as their model;
// their owners may be named characters of the character client.
#include "AgentView/AvGadgetInternal.h"
#include "support/agentview/AvActKit.h"
#include "support/agentview/AvSoundKit.h"

#include <memory>

constexpr uint32_t AV_KIT_GADGET_FILE = 0x3F0C0;
constexpr uint32_t AV_KIT_GADGET_BARE_FILE = 0x3F0C1;
constexpr uint32_t AV_KIT_GADGET_NONE_FILE = 0x3F0C2;
constexpr uint32_t AV_KIT_GADGET_SLOT2_FILE = 0x3F0C3;
constexpr uint32_t AV_KIT_GADGET_SLOT1_FILE = 0x3F0C4;
constexpr uint32_t AV_KIT_GADGET_GREY_FILE = 0x3F0C5;
constexpr uint32_t AV_KIT_GADGET_GREY = 0xFF808080;
constexpr uint32_t AV_KIT_GADGET_OTHER_FILE = 0x3F0C6, AV_KIT_GADGET_OTHER_KEY = 0x100;
constexpr float AV_GADGET_KIT_ACTIVATE_AT = 0.4f, AV_GADGET_KIT_LAUNCH_AT = 0.25f, AV_GADGET_KIT_OTHER_AT = 0.3f;
constexpr float AV_GADGET_KIT_DROP_SECONDS = 0.5f;

class AvGadgetKit : public AvActKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A gadget view of a new agent on the flat ground with a model file and a type word.
  AvGadgetView* Gadget(uint32_t id, uint32_t file = AV_KIT_GADGET_FILE, uint32_t typeWord = 0x2,
                       uint32_t scalePercent = 100);
  // An item of the item client (type byte and flags) and its agent's view on the flat ground.
  static void MakeItem(uint32_t itemId, uint32_t type, uint32_t flags = 0);
  AvItemView* Item(uint32_t id, uint32_t itemId, uint32_t type = 0, uint32_t flags = 0);
  // The texel at (0, 0) of a model's slot texture as the back end reads it,
  // its pending work done; 0 without one.
  static uint32_t SlotTexel(HModel model, uint32_t slot);
  // The drop model becomes one without sequences.
  void DropWithoutSequence();
  // Steps the trigger clock.
  static void Step(float seconds) { AvTriggerStep(seconds); }
  // The sound files played since the last call.
  std::vector<uint32_t> Sounds();

  std::unique_ptr<AvSoundRecorder> sounds;
};
