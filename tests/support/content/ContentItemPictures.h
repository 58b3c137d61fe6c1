#pragma once
// The demo items' pictures: item model files (a cube, type 5) whose
// interface picture is a small drawing of the thing, so that make run's
// bags show what they hold. Each file as the file server delivers it.
#include "support/content/ContentModel.h"
#include "support/content/ContentUi.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
  CONTENT_ITEM_PICTURE_POTION = 0x3E410,
  CONTENT_ITEM_PICTURE_BAG,
  CONTENT_ITEM_PICTURE_SWORD,
  CONTENT_ITEM_PICTURE_DYE,
  CONTENT_ITEM_PICTURE_BREAD,
  CONTENT_ITEM_PICTURE_SHIELD,
  CONTENT_ITEM_PICTURE_ARROWS,
  CONTENT_ITEM_PICTURE_BOW,
  // The creation character's starting armour: two sets (the first
  // profession's steel, the second's leather) of five pieces each, in the
  // order of CONTENT_ITEM_ARMOUR_PIECES.
  CONTENT_ITEM_PICTURE_ARMOUR,
  CONTENT_ITEM_PICTURE_ARMOUR_END = CONTENT_ITEM_PICTURE_ARMOUR + 10,
  // The inventory account's worn pieces, materials, tools and gifts.
  CONTENT_ITEM_PICTURE_CAP = CONTENT_ITEM_PICTURE_ARMOUR_END,
  CONTENT_ITEM_PICTURE_JERKIN,
  CONTENT_ITEM_PICTURE_IRON,
  CONTENT_ITEM_PICTURE_CLOTH,
  CONTENT_ITEM_PICTURE_WOOD,
  CONTENT_ITEM_PICTURE_SALVAGE_KIT,
  CONTENT_ITEM_PICTURE_WHETSTONE,
  CONTENT_ITEM_PICTURE_HILT,
  CONTENT_ITEM_PICTURE_SCROLL,
  CONTENT_ITEM_PICTURE_GEM,
  CONTENT_ITEM_PICTURE_BLADE,
  // The trade, vendor, template and book accounts' goods.
  CONTENT_ITEM_PICTURE_BANNER,
  CONTENT_ITEM_PICTURE_BOOK,
  CONTENT_ITEM_PICTURE_PAGE,
  CONTENT_ITEM_PICTURE_POUCH,
  CONTENT_ITEM_PICTURE_PELT,
  CONTENT_ITEM_PICTURE_DAGGER,
  CONTENT_ITEM_PICTURE_HERB,
  CONTENT_ITEM_PICTURE_RING,
  CONTENT_ITEM_PICTURE_LANTERN,
  CONTENT_ITEM_PICTURE_CLOAK,
  CONTENT_ITEM_PICTURE_CHARM,
  CONTENT_ITEM_PICTURE_WOOL,
  CONTENT_ITEM_PICTURE_THREAD,
  CONTENT_ITEM_PICTURE_RUNE,
  CONTENT_ITEM_PICTURE_SIGIL,
  CONTENT_ITEM_PICTURE_STAFF,
  CONTENT_ITEM_PICTURE_INSIGNIA,
  // The PvP equipment's items and upgrades (their models in the game data).
  CONTENT_ITEM_PICTURE_AXE,
  CONTENT_ITEM_PICTURE_SPEAR,
  CONTENT_ITEM_PICTURE_FOCUS,
  CONTENT_ITEM_PICTURE_EDGE,
  CONTENT_ITEM_PICTURE_POMMEL,
  CONTENT_ITEM_PICTURE_END,
};
// The pieces of a set: head, torso, legs, hands, feet.
constexpr uint32_t CONTENT_ITEM_ARMOUR_PIECES = 5;

// Picture `file`'s model: a cube in the world catalogue's stand-alone item
// texture, the picture and its dye mask.
ContentModel ContentItemPictureModel(uint32_t file);
std::vector<ContentUiFile> ContentItemPictureFiles();
// The drawing of picture `file` at (x, y) of its 64 x 64 grid (y down), 0
// (clear) off the drawing: for smaller pictures of the same things.
uint32_t ContentItemDrawing(uint32_t file, float x, float y);
