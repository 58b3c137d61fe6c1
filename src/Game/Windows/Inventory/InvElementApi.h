#pragma once
// The material storage page: bag 5, whose slot n holds the materials of
// material kind n, shown as compact elements (the material's icon and the
// stored count) in rows of three. Any material dropped anywhere on the page
// goes to its own element; items are dragged out of an element like out of
// a slot. The page's creation datum is the bag index.
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

uint32_t InvBagElementProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// One element; its creation datum is the material kind.
uint32_t InvElementSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The page's style: no window-frame decoration.
constexpr uint32_t INV_ELEMENT_STYLE_PLAIN = 0x1000;
// A material kind without an element (and the page's "none hovered").
constexpr uint32_t INV_ELEMENT_NONE = 41;
// The page's message 70: add the item of a const InvSlotPlaceRec* into its element.
constexpr uint32_t INV_ELEMENT_MSG_ADD = 70;
// The element's messages: the drop highlight (p1), the item (p1).
constexpr uint32_t INV_ELEMENT_MSG_HIGHLIGHT = 71, INV_ELEMENT_MSG_ITEM = 72;
// The element's notifications: a click (const Vec2*, the parent's
// coordinates), a drop onto it (const InvSlotPlaceRec*), its drag ended.
constexpr uint32_t INV_ELEMENT_NOTIFY_CLICK = 6, INV_ELEMENT_NOTIFY_PLACE = 8, INV_ELEMENT_NOTIFY_DRAG_ENDED = 9;
// The page's notification to its parent when a drag from an element ended.
constexpr uint32_t INV_ELEMENT_NOTIFY_PAGE_DRAG_ENDED = 6;
// The element's count text (child 1).
constexpr int32_t INV_ELEMENT_CHILD_COUNT = 1;
// The element's three pictures: bright, as loaded, dim; cells of 16 x 16,
// one a material kind.
constexpr uint32_t INV_ELEMENT_LISTS = 3, INV_ELEMENT_CELLS = 38;
constexpr uint32_t INV_ELEMENT_FILE_BACKGROUND = 199313, INV_ELEMENT_FILE_ICONS = 143027;
// Text colours by state: highlighted, holding some, empty.
constexpr uint32_t INV_ELEMENT_COLOUR_LIT = 0xFFFFFFFF, INV_ELEMENT_COLOUR_HELD = 0xFFFFEAB8,
                   INV_ELEMENT_COLOUR_EMPTY = 0xFFA0A0A0;
// The page's element of a material kind: the child id, 0 when the kind has none.
int32_t InvElementChildOf(uint32_t kind);
// The element's picture list (for tests: null while no element lives).
HFrameImageList InvElementImageList(uint32_t list);
// The preferred size of a page of `elements` elements.
Vec2 InvElementPreferredSize(uint32_t elements);
