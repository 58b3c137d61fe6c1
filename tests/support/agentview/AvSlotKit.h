#pragma once
// The agent view's fixture with the slot character: a model whose sequence
// ids are keys of animation slot names in stances 'u', 's', 'w' and 'b',
// with chosen gaps, so that lookups show their fallbacks:
//   stand    0x33E46F23 (slot 2) in 'u' (three variants), 's', 'w' and 'b';
//   walk     0x365BE353 (slot 17) in 's' only, 0.8 s, with events 1, 2, 6,
//            18, 19 and 21 at AV_SLOT_KIT_EVENTS;
//   run      0x365BEA51 (slot 24) in 'w' only (outside the fallback order of 'u');
//   0x34D2901F (slot 44, first stance only) in 'u'; 0x337C96C1 (slot 41) in 's';
//   0x3712868A (slot 3) in 'w'; 0x33E3FEA7 (slot 5's alternate) in 'b';
//   0x33E48DF5 (slot 0, slot 4's first alternative) in 'u';
//   0x36557AF2 (slot 38) in 'u' and 'w'; 0x338019B5 (slot 53, one-shot) in 'u';
//   0x372F7CCE (slot 9) in 'u' and 'b', both outside the fallback order of 'a';
//   the six idle variations and the link keys 0x0932B878 and 0x5F19EA9B as
//   plain ids.
// Every sequence lasts 1 s unless said otherwise.
#include "AgentView/AvSeqInternal.h"
#include "support/agentview/AvKit.h"

struct ContentModel;

constexpr uint32_t AV_KIT_SLOT_FILE = 0x3F009;  // after the test view's files (AvTestView.h)
constexpr uint32_t AV_SLOT_KIT_STAND = 0x33E46F23;
constexpr uint32_t AV_SLOT_KIT_WALK = 0x365BE353;
constexpr uint32_t AV_SLOT_KIT_RUN = 0x365BEA51;
constexpr uint32_t AV_SLOT_KIT_LINKS[2] = {0x0932B878, 0x5F19EA9B};
constexpr float AV_SLOT_KIT_WALK_SECONDS = 0.8f;
// The walk's events: code and time in units of 0.00001 s.
struct AvSlotKitEvent {
  uint8_t code;
  uint32_t time;
};
constexpr AvSlotKitEvent AV_SLOT_KIT_EVENTS[6] = {{1, 10000}, {2, 20000}, {18, 30000},
                                                  {19, 40000}, {6, 60000}, {21, 70000}};

ContentModel AvKitSlotCharacter();

class AvSlotKit : public AvKit {
 protected:
  void SetUp() override;

  // A character view of a new agent on the flat ground, without an entry,
  // wearing the slot character with its animation set (idle variations
  // collected).
  AvCharView* SlotChar(uint32_t id);
  // Gives a view the slot character and its animation set.
  static void Dress(AvCharView* view);
  // The first index of the key in the view's model; -1 when it has none.
  static int32_t IndexOf(const AvCharView* view, uint32_t key);
};
