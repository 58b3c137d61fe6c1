#pragma once
// The object every composite model (player, monster or plain) is built on:
// it owns the composite's model, keeps nine equipment slots with the item
// shown in each, attaches separate item models (held items) at four link
// positions of the model, dyes them, puts costume pieces in place of armour,
// and belongs to the two module lists: every composite (live) and those with
// work left (pending). Game thread only.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Model/MdlApi.h"

#include <cstdint>

constexpr uint32_t CPS_SLOT_COUNT = 9;
constexpr uint32_t CPS_LINK_COUNT = 4;

// Equipment slots as the item client numbers them: 0 and 1 usually held
// (attached) items, 2-6 armour with 4 the head, 7 the costume, 8 its headgear.
constexpr uint32_t CPS_SLOT_CHEST = 2;
constexpr uint32_t CPS_SLOT_HEAD = 4;
constexpr uint32_t CPS_SLOT_COSTUME = 7;
constexpr uint32_t CPS_SLOT_HEADGEAR = 8;

// A link position's slot when it shows none.
constexpr uint8_t CPS_LINK_SLOT_NONE = 9;
// CpsSlotLinkPosition's answers besides 0-3.
constexpr int32_t CPS_LINK_BOTH = -1;  // positions 0 and 1
constexpr int32_t CPS_LINK_NONE = -2;  // not attached

// The model's link keys of positions 0-3.
constexpr uint32_t CPS_LINK_KEYS[CPS_LINK_COUNT] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

// Item flags of a slot's record.
constexpr uint32_t CPS_ITEM_COMPOSITE = 0x4;              // the id is a composite id
constexpr uint32_t CPS_ITEM_CUSTOM_DYE = 0x20000000;      // the dye word is the wearer's own
constexpr uint32_t CPS_ITEM_COSTUME_PIECE = 0x20000006;   // or-ed in for a costume's piece

// Professions 1-10 get costume pieces; the base answers none.
constexpr uint32_t CPS_PROFESSION_NONE = 11;

// What a slot shows: the first four words of the item's data record.
struct CompositeSlot {
  uint32_t id;     // a model file id, or a composite id with CPS_ITEM_COMPOSITE
  uint32_t look;   // byte 0 the item type, byte 1 the colour byte, bits 16-31 the dye word
  uint32_t word;   // copied from the item data
  uint32_t flags;  // the item's flags
};
inline uint32_t CpsLookType(uint32_t look) { return look & 0xFF; }
inline uint32_t CpsLookColour(uint32_t look) { return look >> 8 & 0xFF; }
inline uint32_t CpsLookDye(uint32_t look) { return look >> 16; }

class CompositeBase;

// The composite's places in the module lists: a standard-layout record so that
// the lists address the links by offset.
struct CpsListLinks {
  ListLink live;
  ListLink pending;
  CompositeBase* owner;
};

class CompositeBase {
 public:
  CompositeBase();  // CpsBaseInit
  CompositeBase(const CompositeBase&) = delete;
  CompositeBase& operator=(const CompositeBase&) = delete;

  // The eight operations, in this order in every class. The destructor runs
  // CpsBaseDestroy after the class's own.
  virtual ~CompositeBase();
  // The class flags of the slot's item (0 when none).
  virtual uint32_t SlotClassFlags(uint32_t slot);
  virtual void SlotChanged(uint32_t slot);
  virtual void SlotRecoloured(uint32_t slot);
  virtual void SlotCleared(uint32_t slot);
  // The poll's work; non-zero when the composite has none left.
  virtual uint32_t Update();
  // Whether to keep the item model made for a link position.
  virtual uint32_t AcceptLinkModel(uint32_t position, HModel model);
  // The wearer's profession: 1-10, or CPS_PROFESSION_NONE.
  virtual uint32_t Profession();

  int32_t references;  // handles and the default player's reference
  HModel model;        // owned
  uint32_t linkDirty;  // bit p: link position p is to be rebuilt
  HModel linkModels[CPS_LINK_COUNT];      // owned; null when none
  uint8_t linkSlots[CPS_LINK_COUNT];      // the slot each position shows, CPS_LINK_SLOT_NONE for none
  CompositeSlot slots[CPS_SLOT_COUNT];
  uint32_t itemIds[CPS_SLOT_COUNT];       // 0: empty
  // Slots 2-6: the composite id a worn costume puts in place of the slot's
  // own piece; slots 7 and 8: the costume item's first data word; 0 none.
  uint32_t costume[CPS_SLOT_COUNT];
  CpsListLinks lists;
};

// ---- Life ---------------------------------------------------------------------------------------
void CpsBaseInit(CompositeBase* c);
// Closes the models and leaves both lists; references left are fatal.
void CpsBaseDestroy(CompositeBase* c);
// (Re)links the composite at the tail of the pending list.
void CpsMarkPending(CompositeBase* c);
// The lists' first composites (null when empty) and the next after `c`.
CompositeBase* CpsLiveFirst();
CompositeBase* CpsLiveNext(const CompositeBase* c);
CompositeBase* CpsPendingFirst();
CompositeBase* CpsPendingNext(const CompositeBase* c);
bool CpsIsPending(const CompositeBase* c);
// Runs the update of every pending composite in list order; one that reports
// no work left leaves the list.
void CpsPollComposites();

// ---- Slots (slot 0-8; above is fatal) --------------------------------------------------------
uint32_t CpsGetSlotItemId(const CompositeBase* c, uint32_t slot);
void CpsSetSlot(CompositeBase* c, uint32_t slot, uint32_t itemId, uint32_t dye);
// A new handle of the model attached for the slot, or null.
HModel CpsSlotLinkModel(const CompositeBase* c, uint32_t slot);
// A new handle of the composite's model, or null.
HModel CpsModelHandle(const CompositeBase* c);
// The link position of the slot's item: 0-3, CPS_LINK_BOTH or CPS_LINK_NONE.
int32_t CpsSlotLinkPosition(const CompositeBase* c, uint32_t slot);
// Stores the slot (CPS_LINK_SLOT_NONE: none) at link position 0-3 and marks
// the position and the composite for rebuilding.
void CpsAssignLink(CompositeBase* c, uint32_t position, uint32_t slot);
// Recomputes the slot's costume replacement for the item; 1 when it changed
// or is not 0.
uint32_t CpsCostumeReplacement(CompositeBase* c, uint32_t itemId, uint32_t slot, uint32_t dye);
// Re-applies the slots the costume (7) or headgear (8) replaces.
void CpsCostumeRefresh(CompositeBase* c, uint32_t slot);
// Rereads the item's data into every live composite that shows it.
void CpsRefreshItem(uint32_t itemId);
// Rebuilds the composite's model from the character's composite ids when
// its record asks for it (the agent of a character).
void CpsApplyCharacterGeometry(CompositeBase* c, uint32_t agent);
// The agent's composite ids (at most 8, the eighth logged as one too many)
// when its record has the composite-geometry flag; their number.
uint32_t CpsReadCharacterComposites(uint32_t agent, uint32_t ids[8]);

// ---- The base class's operations ---------------------------------------------------------------
uint32_t CpsSlotClassFlags(CompositeBase* c, uint32_t slot);
void CpsSlotChanged(CompositeBase* c, uint32_t slot);
void CpsSlotRecoloured(CompositeBase* c, uint32_t slot);
void CpsSlotCleared(CompositeBase* c, uint32_t slot);
// Rebuilds the dirty link positions; always 1.
uint32_t CpsRebuildLinks(CompositeBase* c);

// ---- Plain composites ------------------------------------------------------------------------
// A model file, rebuilt from one geometry file when `geometryFile` is not 0,
// in render layer 1. A model that cannot be made is logged and the
// placeholder taken.
HModel CpsCreatePlainModel(uint32_t modelFile, uint32_t geometryFile, const float position[3]);
void CpsPlainInit(CompositeBase* c, uint32_t modelFile, uint32_t geometryFile, const float position[3]);

class CompositePlain : public CompositeBase {
 public:
  CompositePlain(uint32_t modelFile, uint32_t geometryFile, const float position[3]) {
    CpsPlainInit(this, modelFile, geometryFile, position);
  }
};
