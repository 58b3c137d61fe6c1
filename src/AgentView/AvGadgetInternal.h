#pragma once
// The gadget and item views (AvGadget.cpp, AvItem.cpp) and the lists of
// taken, kept and held items they share. Game thread only.
#include "AgentView/AvInternal.h"

struct GdType;

// Sequence keys of the gadget and item model files.
constexpr uint32_t AV_GADGET_SEQ_IDLE = 0x36F05E31;
constexpr uint32_t AV_GADGET_SEQ_ACTIVATE = 0x35E6AE29;
constexpr uint32_t AV_GADGET_SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t AV_ITEM_SEQ_IDLE = 0x303E5306;
constexpr uint32_t AV_GADGET_LAUNCH_SLOT = 0x884E;  // attach slot the projectiles leave from
constexpr uint32_t AV_ITEM_DROP_LINK = 0x8EBF;
constexpr uint32_t AV_ITEM_MARKER_FILE = 23098;
constexpr uint32_t AV_ITEM_DROP_FILE = 84584;
constexpr uint32_t AV_GADGET_LAYER = 3;
constexpr uint32_t AV_ITEM_LAYER = 2;

// Trigger types of the gadget and item views.
constexpr uint32_t AV_TRIG_GADGET_ACTIVATED = 0;
constexpr uint32_t AV_TRIG_GADGET_IMPACT = 14;
constexpr uint32_t AV_TRIG_GADGET_LAUNCH = 15;
constexpr uint32_t AV_TRIG_ITEM_DROPPED = 20;

// Item types 0 to 45 (46 is none); types past the table play the defaults.
constexpr uint32_t AV_ITEM_SOUND_TYPES = 46;
constexpr uint32_t AV_ITEM_DEFAULT_DROP_SOUND = 91607;
constexpr uint32_t AV_ITEM_DEFAULT_PICKUP_SOUND = 91614;
// The drop and pick-up sound files of an item type.
uint32_t AvItemDropSound(uint32_t type);
uint32_t AvItemPickupSound(uint32_t type);

// Item flags of the item data the view reads.
constexpr uint32_t AV_ITEM_DATA_NO_LABEL = 0x8;
constexpr uint32_t AV_ITEM_DATA_NO_MARKER = 0x2000;

class AvGadgetView : public AvAgent {
 public:
  AvGadgetView(uint32_t agentId, uint32_t gadgetId);
  ~AvGadgetView() override;

  void GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind) override;
  void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) override;
  void FlushQueued() override;
  bool CollectDraw(bool skip, float time, ModelDrawList* models) override;
  bool PassesFilter(uint32_t mask, uint32_t* priority) override;
  void OnTrigger(IAgentView::CTrigger* trigger) override;

  List<IAgentView::ActionChar> actions{uint32_t(offsetof(IAgentView::ActionChar, queueLink))};
  uint32_t gadgetId = 0;
  uint32_t typeWord = 0;  // bits 0x2 and 0x4: targetable
  List<IAgentView::CTrigger> triggers{uint32_t(offsetof(IAgentView::CTrigger, viewLink))};
  bool actionsCapLogged = false;
};

// The most actions one launch or impact trigger holds: only its first runs,
// the others go with it, so a server's flood is dropped on arrival.
constexpr uint32_t AV_GADGET_TRIGGER_ACTIONS_MAX = 32;

// Makes the gadget's view of the gadget client's type `gadgetId` and adds it
// to the manager; null when the manager refuses the agent.
AvGadgetView* AvGadgetViewCreate(uint32_t agentId, uint32_t gadgetId);
// The same with the gadget record given (none: no model, type word 0).
AvGadgetView* AvGadgetViewCreateOf(uint32_t agentId, uint32_t gadgetId, const GdType* type);
// Play flags: the idle's from 0x8 (frozen) and 0x4 (no fade); the
// activation's from 0x8 and 0x2.
void AvGadgetIdle(AvGadgetView* view, uint32_t flags);
void AvGadgetActivate(AvGadgetView* view, uint32_t flags);
void AvGadgetLaunchAnim(AvGadgetView* view);
void AvGadgetProjectile(AvGadgetView* view, float x, float y, uint32_t plane, float flightTime, uint32_t effect,
                        uint32_t extra);
void AvGadgetEffect(AvGadgetView* view, uint32_t a, uint32_t b);
void AvGadgetSetOwn(AvGadgetView* view, bool on);
// Texture slot 2, else 1, reloaded and adjusted by the colour record (none for 0).
void AvGadgetSetTeamColour(AvGadgetView* view, uint32_t colour);
// The mission entry of the key: its composite block in its team colour, or
// its team colour alone. An unknown key is logged and changes nothing.
void AvGadgetSetMissionColour(AvGadgetView* view, uint32_t key);
// The model's slot texture reloaded from the definition's (a new handle; null
// when the slot has none), and the same adjusted by five colour values.
HGrTexture AvReloadSlot(HModel model, uint32_t slot);
void AvRecolourSlot(HModel model, uint32_t slot, const float values[5]);

class AvItemView : public AvAgent {
 public:
  AvItemView(uint32_t agentId, uint32_t itemId);
  ~AvItemView() override;

  void GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind) override;
  void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) override;
  void Update(float elapsed) override;
  bool HitRay(const Vec3& origin, const Vec3& direction, float* distance) override;
  bool CollectDraw(bool skip, float time, ModelDrawList* models) override;
  bool PassesFilter(uint32_t mask, uint32_t* priority) override;
  void OnTrigger(IAgentView::CTrigger* trigger) override;

  uint32_t owner = 0;
  uint32_t itemId = 0;
  HModel dropModel = nullptr;
  HModel marker = nullptr;
};

// Makes the item's view, adds it to the manager and lands it unless its
// agent is being taken; null when the manager refuses the agent.
AvItemView* AvItemViewCreate(uint32_t agentId, uint32_t itemId);
void AvItemLand(AvItemView* view);
// The item's model made again from its data.
void AvItemReload(AvItemView* view);
void AvItemDropAnim(AvItemView* view);
void AvItemSetOwner(AvItemView* view, uint32_t owner);
// Sets or clears 0x800 from the item's data flags and owner.
void AvItemUpdateLabel(AvItemView* view);

// The item agent is being taken by `taker` (a character or a gadget agent).
void AvItemTake(uint32_t itemAgent, uint32_t taker);
// The item's view is kept for a character keeper until its items arrive;
// otherwise it goes (unless already kept).
void AvItemKeep(uint32_t itemAgent, uint32_t keeper);
// AvItemReleaseKept (AvInternal.h): each item the keeper kept is picked up and its view goes.
// The gadget's activation: its held items drop.
void AvItemReleaseHeld(uint32_t gadget);
// For tests.
bool AvItemIsTaken(uint32_t itemAgent);
uint32_t AvItemKeeperOf(uint32_t itemAgent);  // 0 when not kept
uint32_t AvItemHolderOf(uint32_t itemAgent);  // 0 when not held
