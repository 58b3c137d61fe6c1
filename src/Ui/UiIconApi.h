#pragma once
// Icons of items, PvP items and skills for the game windows: four small
// caches of textures that keep the icons used last, and the composition of
// skill icons into image-list cells with a shared sheet of decorations
// (frame, empty slot, markers).
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

constexpr uint32_t UI_ICON_ITEM_CAPACITY = 54;
constexpr uint32_t UI_ICON_PVP_ITEM_CAPACITY = 54;
constexpr uint32_t UI_ICON_PVP_ENTRY_CAPACITY = 54;
constexpr uint32_t UI_ICON_SKILL_CAPACITY = 64;

// Each getter returns a new handle (the caller closes it), or null when the
// icon could not be made; the cache keeps its own. Keys of 0 are fatal.
HGrTexture UiIconGetItem(uint32_t itemId);
// The icon of PvP item `index` (1-339) in dye `dye` (a 16-bit dye word).
HGrTexture UiIconGetPvpItem(uint32_t index, uint32_t dye);
// The PvP item cache's one-key form: the texture file `fileId`, loaded with
// the icons' flags (80), kept apart from the (index, dye) icons.
HGrTexture UiIconGetPvpItemFile(uint32_t fileId);
HGrTexture UiIconGetPvpItemEntry(uint32_t entry);
// Drops the item's icon if cached.
void UiIconForgetItem(uint32_t itemId);
// Drops it and broadcasts GameEvtUiIconItemChanged with the id, so windows
// showing it fetch it again.
void UiIconItemChanged(uint32_t itemId);
// Empties the four caches and releases the fixed texture of draw flag 4 and
// the decoration sheet: the UI's stop calls it while the renderer still runs.
void UiIconReleaseAll();

// Draw flags of UiIconDraw.
enum UiIconDrawFlags : uint32_t {
  UI_ICON_DRAW_DISABLED = 0x1,  // the composed cell greyed
  UI_ICON_DRAW_FIXED = 0x4,     // the fixed picture in place of a skill
  UI_ICON_DRAW_MARK_A = 0x8,    // decoration cell 3
  UI_ICON_DRAW_MARK_B = 0x10,   // decoration cell 4
};

// An empty list of 56 x 56 icon cells; flag bit 0 picks the blended formats.
HFrameImageList UiIconListCreate(uint32_t capacity, uint32_t flags);
// The shared decoration sheet; made once (a second call is fatal), released
// with the UI.
void UiIconCreateImageList();
// Composes one icon cell: the fixed picture (flag 4), the skill's icon, or
// the empty slot; the frame and markers over it; flag 1 greys the result.
void UiIconDraw(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags);
// The named texture (flags 80) into the cell with the frame over it.
void UiIconDrawFile(HFrameImageList list, uint32_t cell, const wchar* fileName);

// Seam for tests and benchmarks: what makes item icons (null:
// CpsLoadItemUiTexture). The caches are emptied when it changes.
using UiIconItemMaker = HGrTexture (*)(uint32_t itemId);
void UiIconTestSetItemMaker(UiIconItemMaker maker);

// The image-list calls icons are composed with (a seam for the tests).
struct UiIconListCalls {
  decltype(&FrImgListCreate) create;
  decltype(&FrImgListLoad) load;
  decltype(&FrImgListAddPlane) addPlane;
  decltype(&FrImgListSetParams) setParams;
  decltype(&FrImgListCopyTexture) copyTexture;
  decltype(&FrImgListSetCell) setCell;
  decltype(&FrImgListCopyCell) copyCell;
  decltype(&FrImgListCellTexture) cellTexture;
  decltype(&GrTextureAdjustColor) adjustColor;
};
extern UiIconListCalls g_uiIconListCalls;

// The names other parts of the client use.
inline HFrameImageList UiIconCreate(uint32_t capacity, uint32_t flags) { return UiIconListCreate(capacity, flags); }
inline void UiIconDrawSkill(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags) {
  UiIconDraw(list, cell, skill, flags);
}
inline HGrTexture UiIconGetPvpEntry(uint32_t entry) { return UiIconGetPvpItemEntry(entry); }
