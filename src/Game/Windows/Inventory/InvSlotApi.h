#pragma once
// The inventory slot: the one cell that shows an item and carries every drag
// and drop of items in the inventory windows (the bags, the bag bar, the
// equipment pane, the auxiliary window). It decides whether it takes what is
// dragged over it, reports a drop that places an item to its parent (which
// knows the bag and the slot), and sends or broadcasts the requests of the
// apply drags (an item used on another) itself. Its class names the item
// icon (Game/Controls/GmCtlItemImageApi.h) as its base: the icon draws the
// item, driven by messages 73 to 75 that the slot passes down.
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

uint32_t InvSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages.
enum : uint32_t {
  INV_SLOT_MSG_APPLY_DRAG = 77,   // const InvSlotApplyDragRec*: begin an apply drag of the slot's item
  INV_SLOT_MSG_EMPTY_IMAGE = 78,  // the cell of the shared image list drawn while empty (15: none)
  INV_SLOT_MSG_CLASS_MASK = 79,   // the item classes this slot equips
  INV_SLOT_MSG_OPTIONS = 80,      // INV_SLOT_OPT_* (a redraw follows)
  INV_SLOT_MSG_KEY = 81,          // the key label, passed to the icon
  INV_SLOT_MSG_ITEM = 82,         // the item shown, 0 for none
  INV_SLOT_MSG_HIGHLIGHT = 83,    // non-zero marks the slot
};

// Options (message 80).
enum : uint32_t {
  INV_SLOT_OPT_BAGS_LOOSE = 0x1,      // takes bag drags of bags whose second placement word is 0
  INV_SLOT_OPT_BAGS_PLACED = 0x2,     // ... whose second placement word is not 0
  INV_SLOT_OPT_ITEMS = 0x4,           // takes item drags (kind 5)
  INV_SLOT_OPT_UNAVAILABLE = 0x8,     // shown as unavailable
  INV_SLOT_OPT_OVERLAY_A = 0x20,      // icon overlay A
  INV_SLOT_OPT_OVERLAY_B = 0x40,      // icon overlay B
  INV_SLOT_OPT_TIP_ABOVE = 0x80,      // the icon's tool tip above it
  INV_SLOT_OPT_LOCKED = 0x100,        // no drag starts here; class drops are refused
  INV_SLOT_OPT_UNEQUIPPED_ONLY = 0x200,  // holding an item: takes only items of slot kind 9
  INV_SLOT_OPT_FRAMED = 0x400,        // the drop highlight shown always
  INV_SLOT_OPT_QUANTITY = 0x800,      // the quantity shown
  INV_SLOT_OPT_LIFTED = 0x1000,       // set by the slot while a drag it began runs
};

// Cells of the shared image list with a meaning of their own.
constexpr uint32_t INV_SLOT_EMPTY_NONE = 15;          // nothing drawn (the initial cell)
constexpr uint32_t INV_SLOT_EMPTY_OVER_A = 13;        // drawn over an item too
constexpr uint32_t INV_SLOT_EMPTY_OVER_B = 16;        // drawn over an item too

// Drag kinds the slots carry.
enum : uint32_t {
  INV_DRAG_BOOK = 1,        // InvBookDragRec: an item out of the book window
  INV_DRAG_ITEM = 5,        // the item id
  INV_DRAG_BAG = 6,         // a bag item's id (type byte 3)
  INV_DRAG_COMPONENT = 11,  // an upgrade component (type byte 8) to apply
  INV_DRAG_DYE = 12,        // a dye (type byte 10)
  INV_DRAG_KIT = 13,        // a kit applied directly (type byte 29)
  INV_DRAG_SALVAGE = 14,    // a salvage kit (type byte 29, modifier 606 of 2, 3 or 6)
  INV_DRAG_TYPE21 = 15,     // an item of type byte 21: no slot takes it
};

// Notifications to the parent (FrNotifyParent's first parameter carries the data).
enum : uint32_t {
  INV_SLOT_NOTIFY_BOOK = 6,        // const InvBookDragRec*: a book drag dropped here
  INV_SLOT_NOTIFY_CLICK = 7,       // const Vec2*: the point in the parent's coordinates
  INV_SLOT_NOTIFY_DOUBLE = 8,      // const Vec2*: idem
  INV_SLOT_NOTIFY_HOVER = 9,       // the slot's item: a drag stayed over the slot for 0.5 s
  INV_SLOT_NOTIFY_PLACE = 10,      // const InvSlotPlaceRec*: place the item here
  INV_SLOT_NOTIFY_EQUIP = 11,      // the item: an item of an accepted class was dropped
  INV_SLOT_NOTIFY_DRAG_ENDED = 12, // a drag begun here ended
};

// The book window's drag payload (kind 1): an item and the page index it
// had, at most INV_BOOK_INDEX_MAX.
struct InvBookDragRec {
  uint32_t item;
  uint32_t index;
};
constexpr uint32_t INV_BOOK_INDEX_MAX = 17;

// Code 10's record: split is the split modifier (key-state flag 4) of the drop.
struct InvSlotPlaceRec {
  uint32_t item;
  uint32_t split;
};

// Message 77's record. The slot keeps a handle of its own on the texture
// for the drag's life.
struct InvSlotApplyDragRec {
  uint32_t kind;
  HGrTexture texture;
};

// A child with id 0 that notifies code 11 is asked with message 80 for the
// pair this record receives; the slot then applies the component to the item.
struct InvSlotComponentPair {
  uint32_t component;
  uint32_t item;
};
constexpr uint32_t INV_SLOT_CHILD_ASK_PAIR = 80;

// The shared image list: cells 52 x 64 on pages of 260 x 256, 20 cells;
// file 157728 for a player whose appearance field 6 is set, else 157726.
constexpr uint32_t INV_SLOT_FILE_CELLS = 157726, INV_SLOT_FILE_CELLS_ALT = 157728;
// The cursor frame of an item drag and its hotspot.
constexpr float INV_SLOT_CURSOR_WIDTH = 39, INV_SLOT_CURSOR_HEIGHT = 48;
// The slot's own cursor while it holds an item.
constexpr uint32_t INV_SLOT_FILE_CURSOR = 134684;
// The hover timer's period, seconds.
constexpr float INV_SLOT_HOVER_SECONDS = 0.5f;

// The shared image list and the count of its users (for tests: 0 and null
// when none lives). Another control that draws the slots' cells holds the
// list as a slot does: one acquire when made, one release when gone.
HFrameImageList InvSlotImageList();
uint32_t InvSlotLiveCount();
void InvSlotImagesAcquire();
void InvSlotImagesRelease();
