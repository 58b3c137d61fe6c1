// The item icon control: its rules, the models and materials every icon
// shares, the per-instance models, the tool tip and the loader child.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlItemImageInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"

#include <algorithm>

// ---- Rules -----------------------------------------------------------------------------------

int32_t GmItImgBackgroundState(uint32_t flags) {
  // -1 tells Paint to draw no background. Otherwise the number is a cell of the background sheet,
  // and dragged wins over disabled.
  if (flags & (GM_ITIMG_NO_BACKGROUND | GM_ITIMG_NO_BACKGROUND2)) return -1;
  if (flags & GM_ITIMG_DRAGGED) return 2;
  if (flags & GM_ITIMG_DISABLED) return 3;
  return 0;
}

uint32_t GmItImgHighlightState(uint32_t flags) {
  // The first match wins: disabled hides faded, and faded hides the drop highlight. There is
  // always a cell, 0 when no flag is set.
  if (flags & GM_ITIMG_DISABLED) return 3;
  if (flags & GM_ITIMG_FADED) return 2;
  if (flags & GM_ITIMG_DROP_HIGHLIGHT) return 1;
  return 0;
}

uint32_t GmItImgBackgroundColour(int32_t state, bool hasItem, bool tintPref, bool hasFlagWord, uint32_t flagWord) {
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  // Only the normal state of a known item is tinted, and only with the preference on; white leaves
  // the image's own colours.
  if (state != 0 || !hasItem || !tintPref || !hasFlagWord) return kWhite;
  // The order of the tests ranks the bits: a word of 0x20010 has both 0x10 and 0x20000 and comes
  // out green, not yellow.
  if (flagWord & 0x10) return (flagWord & 0x10000000) ? 0xFFED1C24u : 0xFF00FF00u;
  if (flagWord & 0x400000) return 0xFFAF78FFu;
  if (flagWord & 0x20000) return 0xFFFFD232u;
  return kWhite;
}

// Maps a key code to a cell of the key sheet, or -1 for no label. Two code ranges share the first
// ten cells: 49 and 96 both give cell 0, 48 and 95 both give 9. Codes 32 to 43 follow as cells 10
// to 21.
int32_t GmItImgKeyCell(uint32_t keyCode) {
  if (keyCode >= 49 && keyCode <= 57) return int32_t(keyCode - 49);
  if (keyCode >= 96 && keyCode <= 104) return int32_t(keyCode - 96);
  if (keyCode >= 32 && keyCode <= 43) return int32_t(keyCode - 32 + 10);
  if (keyCode == 48 || keyCode == 95) return 9;
  return -1;
}

// Writes the digits from the highest down and returns how many there are: 305 gives 3, 0, 5 and a
// count of 3. Quantities 0 and 1 give none, so a single item shows no number.
uint32_t GmItImgDigits(uint32_t quantity, uint32_t out[4]) {
  // Quantities come from the server: a stack above four digits reads as the
  // largest four-digit number rather than a digit beyond the sheet.
  const uint32_t q = std::min(quantity, GM_ITIMG_QUANTITY_SHOWN_MAX);
  uint32_t n = 0;
  if (q >= 1000) out[n++] = q / 1000 % 10;
  if (q >= 100) out[n++] = q / 100 % 10;
  if (q > 9) out[n++] = q / 10 % 10;
  if (q > 1) out[n++] = q % 10;
  return n;
}

// Only decides what should happen to the tool tip; GmItImage::Tip carries it out.
GmItImgTip GmItImgTipOf(uint32_t flags, uint32_t kind, uint32_t item, int32_t override) {
  GmItImgTip tip{};
  tip.frameAlign = (flags & GM_ITIMG_TIP_ABOVE) ? 10 : 12;
  tip.tipAlign = (flags & GM_ITIMG_TIP_ABOVE) ? 5 : 3;
  // Tested before the keep flags, so an emptied icon loses its tip even while it is faded.
  if (!item) {
    tip.action = GM_ITIMG_TIP_CLEAR;
    return tip;
  }
  // Keep leaves whatever tip the frame has, so fading an icon does not take it away.
  if (flags & (GM_ITIMG_FADED | GM_ITIMG_NO_TIP)) {
    tip.action = GM_ITIMG_TIP_KEEP;
    return tip;
  }
  tip.action = GM_ITIMG_TIP_SET;
  switch (kind) {
    case GM_ITIMG_KIND_ITEM:
      // An override of 0 or more takes the tip that shows a given quantity, with that number as
      // its second word. Lengths are in bytes, four to a word: 12 for three words, 8 for two.
      if (override >= 0) {
        tip.proc = GmTipItemQuantityProc;
        tip.words[0] = item, tip.words[1] = uint32_t(override), tip.words[2] = 255;
        tip.length = 12;
      } else {
        tip.proc = GmTipItemProc;
        tip.words[0] = item, tip.words[1] = 255;
        tip.length = 8;
      }
      break;
    case GM_ITIMG_KIND_PVP_ITEM:
    case GM_ITIMG_KIND_PVP_ENTRY:
      tip.proc = kind == GM_ITIMG_KIND_PVP_ITEM ? GmTipItemPvpProc : GmTipItemUnlockProc;
      // The tip reads a text flags word after the id, as every item tip does.
      tip.words[0] = item, tip.words[1] = 255;
      tip.length = 8;
      break;
    // A kind that matches no case takes back the action set above and clears the tip.
    default: tip.action = GM_ITIMG_TIP_CLEAR; break;
  }
  return tip;
}

namespace {

// Stands in for CpsDefaultPlayerGeometry in GmItImgIconFile when set; null means the real
// function.
GmItImgGeometryFn s_gmItImgGeometry = nullptr;

// Outside input (rule 1): the item a server message named may be gone, a PvP
// index beyond its table; each such lookup is logged once and shows nothing.
bool GmItImgKnown(uint32_t kind, uint32_t item) {
  bool known = false;
  // Item 0 counts as unknown for each kind. An id that passes here can be looked up by the
  // functions below.
  if (item) {
    switch (kind) {
      case GM_ITIMG_KIND_ITEM: known = ItCliItemExists(item); break;
      case GM_ITIMG_KIND_PVP_ITEM: known = item < IT_PVP_ITEM_COUNT; break;
      case GM_ITIMG_KIND_PVP_ENTRY: known = item < IT_PVP_ENTRY_COUNT; break;
      default: break;
    }
  }
  if (!known) {
    // One flag serves all items and kinds, so only the first unknown lookup writes to the log.
    // Paint checks its item on each repaint and would otherwise fill it.
    static bool s_gmItImgLoggedUnknown = false;
    if (!s_gmItImgLoggedUnknown)
      LogMsg(2, "GmCtlItemImage: item %u of kind %u is unknown; its picture stays empty", item, kind);
    s_gmItImgLoggedUnknown = true;
  }
  return known;
}

// The item's flag word: kind 0 the item data's, kind 1 the PvP record's word 6.
bool GmItImgFlagWord(uint32_t kind, uint32_t item, uint32_t* out) {
  // Stores the word and returns true in one expression. The item must have passed GmItImgKnown,
  // because the record is read without a test.
  if (kind == GM_ITIMG_KIND_ITEM) return *out = ItCliGetItemData(item)->flags, true;
  if (kind == GM_ITIMG_KIND_PVP_ITEM) return *out = ConstGetPvpItem(item)->mask, true;
  return false;
}

}  // namespace

void GmItImgTestSetGeometry(GmItImgGeometryFn fn) { s_gmItImgGeometry = fn; }

// Returns the file whose arrival the icon waits for, or 0 for an unknown item. It takes the id and
// flag byte from whichever record the kind uses.
uint32_t GmItImgIconFile(uint32_t kind, uint32_t item) {
  if (!GmItImgKnown(kind, item)) return 0;
  uint32_t word = 0, flagByte = 0;
  switch (kind) {
    case GM_ITIMG_KIND_ITEM: {
      const ItCliItemData* data = ItCliGetItemData(item);
      word = data->fileId, flagByte = data->flags & 0xFF;
      break;
    }
    case GM_ITIMG_KIND_PVP_ITEM: {
      const ConstPvpItemRec* rec = ConstGetPvpItem(item);
      word = rec->itemId, flagByte = rec->mask & 0xFF;
      break;
    }
    default: {
      const ConstPvpItemEntryRec* rec = ConstGetPvpItemEntry(item);
      word = rec->words[0], flagByte = rec->mask & 0xFF;
      break;
    }
  }
  // With bit 0x4 set the word is not yet the file itself, and the geometry function turns it into
  // one. A word of 0 stays 0.
  if (word && (flagByte & 0x4)) word = (s_gmItImgGeometry ? s_gmItImgGeometry : CpsDefaultPlayerGeometry)(word);
  return word;
}

// ---- Shared resources ------------------------------------------------------------------------

namespace {

constexpr uint32_t kGmItImgFormat = 257;  // position and one coordinate set
constexpr uint32_t kGmItImgModelLayer = 6;
constexpr uint32_t kGmItImgStageCode = 7;
constexpr uint32_t kGmItImgStagePlain = 0x19A;
constexpr uint32_t kGmItImgStageMoved = 0x99A;  // plus the texture transform: the cell chosen per paint
constexpr uint32_t kGmItImgMaterialFlags = 994;
constexpr uint32_t kGmItImgTextureFlags = 16;
// Ten ninths: in a frame 45 high, one quad unit is 50.
constexpr float kGmItImgScale = 1.1111112f;

// The slots index the materials, the geosets and each icon's models alike, so the three arrays
// must stay in step. Slots 6 to 9 are the four digits, the most GmItImgDigits can give.
enum GmItImgSlot : uint32_t {
  GM_ITIMG_SLOT_BACKGROUND = 0,
  GM_ITIMG_SLOT_KEY = 1,
  GM_ITIMG_SLOT_PICTURE = 2,
  GM_ITIMG_SLOT_HIGHLIGHT = 3,
  GM_ITIMG_SLOT_OVERLAY_A = 4,
  GM_ITIMG_SLOT_OVERLAY_B = 5,
  GM_ITIMG_SLOT_DIGIT0 = 6,
  GM_ITIMG_SLOTS = 10,
};

// Content layers.
constexpr uint32_t kGmItImgLayerBackground = 1, kGmItImgLayerPicture = 2, kGmItImgLayerHighlight = 4,
                   kGmItImgLayerOverlay = 5, kGmItImgLayerDigits = 6;
// One bit for each content layer above: bits 1, 2, 4, 5 and 6 add up to 0x76. A new layer needs
// its bit here, or Paint returns early when that layer is repainted alone.
constexpr uint32_t kGmItImgLayers = 0x76;

// Read as raw memory by GrGeosetCreate, so the fields must match the position and coordinate set
// of kGmItImgFormat.
struct GmItImgVertex {
  float x, y, z, u, v;
};

// One slot's quad: positions (left, top)-(right, bottom) with y down from the
// icon's top, the texture rectangle of cell 0.
struct GmItImgQuad {
  float left, top, right, bottom;
  float u0, v0, u1, v1;
};

// Half a texel of a 128 wide image. Drawing a cell from half a texel inside its edges keeps
// filtering from mixing in the neighbouring cell.
constexpr float kGmItImgHalf128 = 0.5f / 128;

// The texture rectangle is that of cell 0 wherever the paint chooses a cell; Show then moves it.
// Overlay A shows one fixed cell, so its rectangle is written out in full.
GmItImgQuad GmItImgQuadOf(uint32_t slot) {
  switch (slot) {
    case GM_ITIMG_SLOT_BACKGROUND:
    case GM_ITIMG_SLOT_HIGHLIGHT:
      return {0, 0, 0.734375f, 1, kGmItImgHalf128, kGmItImgHalf128, 52.0f / 128 - kGmItImgHalf128,
              64.0f / 128 - kGmItImgHalf128};
    case GM_ITIMG_SLOT_KEY:
      return {0.34375f, -0.03125f, 0.84375f, 0.46875f, kGmItImgHalf128, kGmItImgHalf128,
              24.0f / 128 - kGmItImgHalf128, 24.0f / 128 - kGmItImgHalf128};
    case GM_ITIMG_SLOT_PICTURE: return {0, 0, 0.8125f, 1, 0, 0, 0.8125f, 1};
    case GM_ITIMG_SLOT_OVERLAY_A:  // cell 11 of the digit sheet: column 5, row 1
      return {0.4375f, 0.0625f, 0.75f, 0.375f, 100.0f / 128, 20.0f / 64, 120.0f / 128, 40.0f / 64};
    case GM_ITIMG_SLOT_OVERLAY_B: return {0.3125f, 0, 0.8125f, 0.5f, 0, 0, 1, 1};
    default: {
      // Digits start 0.1875 apart but are 0.3125 wide, so neighbouring quads overlap by 0.125.
      // Digit 2 runs from 0.375 to 0.6875.
      const float k = float(slot - GM_ITIMG_SLOT_DIGIT0);
      return {0.1875f * k, 0.625f, 0.1875f * k + 0.3125f, 0.9375f, 0, 0, 20.0f / 128, 20.0f / 64};
    }
  }
}

// Slots whose material moves the texture to the paint's cell.
bool GmItImgSlotMoves(uint32_t slot) {
  // Must agree with the materials made in GmItImgStartup: these are the slots that get
  // kGmItImgStageMoved.
  return slot == GM_ITIMG_SLOT_BACKGROUND || slot == GM_ITIMG_SLOT_KEY || slot == GM_ITIMG_SLOT_HIGHLIGHT ||
         slot >= GM_ITIMG_SLOT_DIGIT0;
}

HGrGeoset GmItImgGeoset(uint32_t slot) {
  const GmItImgQuad q = GmItImgQuadOf(slot);
  // Frame units grow upward: the quad hangs below y 0, the model moves it up
  // by the frame's height.
  GmItImgVertex v[4] = {{q.left, -q.bottom, 0, q.u0, q.v1},
                        {q.right, -q.bottom, 0, q.u1, q.v1},
                        {q.left, -q.top, 0, q.u0, q.v0},
                        {q.right, -q.top, 0, q.u1, q.v0}};
  // The vertices are bottom left, bottom right, top left, top right, so both triangles run
  // clockwise as seen with y up.
  uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  return GrGeosetCreate(4, kGmItImgFormat, v, 6, indices, 0);
}

HGrTexture GmItImgLoad(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, kGmItImgTextureFlags);
}

// Leaves the texture handle with the caller, who closes it once the material is made.
HGrMaterial GmItImgMaterial(HGrTexture texture, uint32_t stageFlags) {
  const uint32_t code = kGmItImgStageCode;
  return GrMaterialCreate(1, &texture, &code, &stageFlags, nullptr, nullptr, kGmItImgMaterialFlags, 0);
}

HGrMaterial GmItImgFileMaterial(uint32_t fileId, uint32_t stageFlags) {
  HGrTexture texture = GmItImgLoad(fileId);
  HGrMaterial material = GmItImgMaterial(texture, stageFlags);
  HandleCloseSafe(texture);
  return material;
}

// Made when the first icon control appears and dropped with the last. Icons reach the materials
// and geosets through the global and do not own them.
struct GmItImgShared {
  HGrMaterial materials[GM_ITIMG_SLOTS] = {};  // slot 2's stays null: each icon has its own
  HGrGeoset geosets[GM_ITIMG_SLOTS] = {};
  HGrTexture placeholder = nullptr;
};
GmItImgShared g_gmItImg;

void GmItImgStartup() {
  GmItImgShared& s = g_gmItImg;
  // The placeholder is loaded last in this function and cleared in the shutdown, so it serves as
  // the mark that the set exists.
  EDASSERTMSG(!s.placeholder, "GmCtlItemImage: the shared resources exist");
  s.materials[GM_ITIMG_SLOT_BACKGROUND] = GmItImgFileMaterial(GM_ITIMG_FILE_BACKGROUND, kGmItImgStageMoved);
  s.materials[GM_ITIMG_SLOT_KEY] = GmItImgFileMaterial(GM_ITIMG_FILE_KEYS, kGmItImgStageMoved);
  s.materials[GM_ITIMG_SLOT_HIGHLIGHT] = GmItImgFileMaterial(GM_ITIMG_FILE_HIGHLIGHT, kGmItImgStageMoved);
  s.materials[GM_ITIMG_SLOT_OVERLAY_A] = GmItImgFileMaterial(GM_ITIMG_FILE_DIGITS, kGmItImgStagePlain);
  s.materials[GM_ITIMG_SLOT_OVERLAY_B] = GmItImgFileMaterial(GM_ITIMG_FILE_OVERLAY_B, kGmItImgStagePlain);
  // The digits sheet is used through two materials: this one can move to any digit, while overlay
  // A's stays on its fixed cell.
  HGrMaterial digits = GmItImgFileMaterial(GM_ITIMG_FILE_DIGITS, kGmItImgStageMoved);
  for (uint32_t slot = GM_ITIMG_SLOT_DIGIT0; slot < GM_ITIMG_SLOTS; ++slot)
    s.materials[slot] = HandleDuplicate(digits);
  HandleClose(digits);
  for (uint32_t slot = 0; slot < GM_ITIMG_SLOTS; ++slot) s.geosets[slot] = GmItImgGeoset(slot);
  s.placeholder = GmItImgLoad(GM_ITIMG_FILE_PLACEHOLDER);
}

void GmItImgShutdown() {
  GmItImgShared& s = g_gmItImg;
  EDASSERTMSG(s.placeholder, "GmCtlItemImage: the shared resources are missing");
  for (uint32_t slot = 0; slot < GM_ITIMG_SLOTS; ++slot) {
    // The picture slot's material is null here, which is why the close has to accept null.
    HandleCloseSafe(s.materials[slot]);
    HandleCloseSafe(s.geosets[slot]);
  }
  HandleClose(s.placeholder);
  // Clears the closed handles, so that a later first use passes the startup's check and makes the
  // set anew.
  s = GmItImgShared{};
}

// ---- The control -----------------------------------------------------------------------------

class GmItImage {
 public:
  // Messages only store state and invalidate the frame; Paint turns that state into models. The
  // constructor therefore makes nothing, and a slot's model first appears when a paint needs it.
  explicit GmItImage(FrId frame) : frame_(frame) {}
  ~GmItImage() {
    // Slots that were never painted are still null. The shared materials and geosets are left to
    // GmItImgShutdown.
    for (HGrModel& m : models_) HandleCloseSafe(m);
    HandleCloseSafe(iconMaterial_);
  }
  GmItImage(const GmItImage&) = delete;
  GmItImage& operator=(const GmItImage&) = delete;

  void Preset(const GmItemImageCreateRec* rec) {
    if (!rec) return;
    // The flags come first because SetItem ends by making the tool tip, which reads them.
    flags_ = rec->flags;
    // A preset item is shown as one set by message 75: its file watched, its tool tip made.
    SetItem(GmItemImageItemRec{rec->record, rec->item, rec->kind});
  }

  uint32_t Quantity() const {
    // An override wins even without an item. Otherwise only a real item that still exists has a
    // quantity, and anything else counts as 0.
    if (override_ >= 0) return uint32_t(override_);
    if (kind_ != GM_ITIMG_KIND_ITEM || !item_ || !ItCliItemExists(item_)) return 0;
    return ItCliGetItemQuantity(item_);
  }

  void Control(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case GM_ITIMG_GET_ITEM: Answer(p2, item_); break;
      case GM_ITIMG_GET_QUANTITY: Answer(p2, Quantity()); break;
      case GM_ITIMG_QUANTITY: {
        // The message word is read as signed, so -1 can stand for no override.
        const auto value = int32_t(p1);
        EDASSERTMSG(value == -1 || (value >= 0 && uint32_t(value) <= GM_ITIMG_OVERRIDE_MAX),
                    "GmCtlItemImage: a quantity override above 250");
        override_ = value;
        // The tip depends on the override, which picks both its procedure and its words, so it is
        // made again along with the picture.
        Tip();
        FrInvalidate(frame_);
        break;
      }
      case GM_ITIMG_FLAGS:
        flags_ = uint32_t(p1);
        FrInvalidate(frame_);
        break;
      case GM_ITIMG_KEY:
        key_ = uint32_t(p1);
        FrInvalidate(frame_);
        break;
      case GM_ITIMG_ITEM: {
        const auto* rec = reinterpret_cast<const GmItemImageItemRec*>(p1);
        EDASSERTMSG(rec, "GmCtlItemImage: message 75 without a record");
        SetItem(*rec);
        break;
      }
      case GM_ITIMG_SIZE: {
        const auto* rec = reinterpret_cast<const GmItemImageSizeRec*>(p1);
        EDASSERTMSG(rec, "GmCtlItemImage: message 76 without a record");
        preferred_ = {rec->width, rec->height};
        // The stored size has no effect by itself: placing the frame again is what makes it count,
        // with PreferredSize handing it out when asked.
        FrRefreshPlacement(frame_);
        break;
      }
      default: break;
    }
  }

  void PreferredSize(uintptr_t p1) const { *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = preferred_; }

  // Makes the picture anew, then shows background, highlight, picture, overlay, key label and
  // digits as the state calls for, and ends by starting the loader if the icon's file has not
  // arrived.
  void Paint(const FrPaintRec& rec) {
    // Every layer it draws on: a layer repainted alone would otherwise stay empty.
    if (!(rec.mask & kGmItImgLayers)) return;
    mask_ = rec.mask;
    // The picture's model is bound to its material, so both are dropped and made again for the
    // item as it is now. The other slots keep their models between paints.
    HandleCloseSafe(models_[GM_ITIMG_SLOT_PICTURE]);
    HandleCloseSafe(iconMaterial_);
    models_[GM_ITIMG_SLOT_PICTURE] = nullptr;
    iconMaterial_ = nullptr;
    // An unknown item gets no picture and no tint, but the rest of the icon is still drawn.
    const bool known = item_ && GmItImgKnown(kind_, item_);
    if (known) MakeIconMaterial();
    // The quad's unit is nine tenths of the frame's height.
    const float s = rec.height * kGmItImgScale;
    // Scales the quad and lifts it by the frame's height. In a frame 45 high, a vertex at y 0
    // lands on the top edge at 45 and one at -0.5 lands at 45 - 25 = 20.
    const float rows0[4] = {s, 0, 0, 0}, rows1[4] = {0, s, 0, rec.height}, rows2[4] = {0, 0, 1, 0};
    GrMatrix place;
    GrMatrixFromRows(&place, rows0, rows1, rows2);

    const int32_t back = GmItImgBackgroundState(flags_);
    if (back >= 0) {
      uint32_t flagWord = 0;
      // The flag word is read only for a known item; without one the colour stays white.
      const bool hasWord = known && GmItImgFlagWord(kind_, item_, &flagWord);
      const uint32_t colour = GmItImgBackgroundColour(back, item_ != 0, PrGetBool(88) != 0, hasWord, flagWord);
      Show(GM_ITIMG_SLOT_BACKGROUND, place, CellOffset(uint32_t(back), 2, 52.0f / 128, 64.0f / 128), colour,
           kGmItImgLayerBackground);
    }
    Show(GM_ITIMG_SLOT_HIGHLIGHT, place, CellOffset(GmItImgHighlightState(flags_), 2, 52.0f / 128, 64.0f / 128),
         0xFFFFFFFFu, kGmItImgLayerHighlight);
    // Background and highlight belong to empty slots too; everything below needs an item.
    if (!item_) return;
    if (iconMaterial_) {
      // A faded picture is drawn at about three quarters strength, 0xC0 of 0xFF.
      const uint32_t alpha = (flags_ & GM_ITIMG_FADED) ? 0xC0000000u : 0xFF000000u;
      Show(GM_ITIMG_SLOT_PICTURE, place, {0, 0}, alpha | 0xFFFFFF, kGmItImgLayerPicture);
    }
    if (flags_ & GM_ITIMG_OVERLAY_B)
      Show(GM_ITIMG_SLOT_OVERLAY_B, place, {0, 0}, 0xFFFFFFFFu, kGmItImgLayerOverlay);
    else if (flags_ & GM_ITIMG_OVERLAY_A)
      Show(GM_ITIMG_SLOT_OVERLAY_A, place, {0, 0}, 0xFFFFFFFFu, kGmItImgLayerOverlay);
    // Key 0 means none. Code 34 gives cell 12, which at five to a row is column 2 of row 2, an
    // offset of 48/128 both ways.
    const int32_t keyCell = key_ ? GmItImgKeyCell(key_) : -1;
    if (keyCell >= 0)
      Show(GM_ITIMG_SLOT_KEY, place, CellOffset(uint32_t(keyCell), 5, 24.0f / 128, 24.0f / 128), 0xFFFFFFFFu,
           kGmItImgLayerOverlay);
    if (flags_ & GM_ITIMG_QUANTITY_SHOWN) {
      uint32_t digits[4];
      // The digits fill the slots from the left, so a two-digit number uses slots 6 and 7.
      const uint32_t n = GmItImgDigits(Quantity(), digits);
      for (uint32_t i = 0; i < n; ++i)
        Show(GM_ITIMG_SLOT_DIGIT0 + i, place, CellOffset(digits[i], 6, 20.0f / 128, 20.0f / 64), 0xFFFFFFFFu,
             kGmItImgLayerDigits);
    }
    // Tested on each paint that gets this far, so a loader removed with its old item is replaced
    // by one for the new file. One that exists already is left alone.
    if (iconFile_ && !FrGetChild(frame_, GM_ITIMG_CHILD_LOADER) && !FileArchiveHasStream(nullptr, iconFile_, 0))
      MakeLoader();
  }

  void ChildNotify(const FrNotifyRec& rec) {
    if (rec.childId != GM_ITIMG_CHILD_LOADER || rec.code != GM_ITIMG_LOADED) return;
    // The icon cache keeps the stand-in it made while the file was missing:
    // dropped, the picture is made again from the file that arrived.
    if (kind_ == GM_ITIMG_KIND_ITEM && item_) UiIconForgetItem(item_);
    FrInvalidate(frame_);
  }

 private:
  static void Answer(uintptr_t p2, uint32_t value) {
    // The caller may pass no address for the answer, in which case nothing is written.
    if (p2) *reinterpret_cast<uint32_t*>(p2) = value;
  }

  static Vec2 CellOffset(uint32_t cell, uint32_t perRow, float width, float height) {
    // The number of cells in a row tells the sheets apart: 2 for the state sheets with four cells,
    // 6 for the digits. State 3 gives column 1 of row 1, an offset of (52/128, 64/128).
    EDASSERTMSG(perRow != 2 || cell <= 3, "GmCtlItemImage: a state above 3");
    EDASSERTMSG(perRow != 6 || cell <= 9, "GmCtlItemImage: a digit above 9");
    return {float(cell % perRow) * width, float(cell / perRow) * height};
  }

  void SetItem(const GmItemImageItemRec& rec) {
    record_ = rec.record, item_ = rec.item, kind_ = rec.kind;
    // A PvP item without an icon name is no item.
    if (kind_ == GM_ITIMG_KIND_PVP_ITEM && item_ && item_ < IT_PVP_ITEM_COUNT && !ConstGetPvpItem(item_)->itemId)
      item_ = 0;
    // Worked out after the line above may have cleared the item. With 0, Paint starts no loader.
    iconFile_ = item_ ? GmItImgIconFile(kind_, item_) : 0;
    FrInvalidate(frame_);
    // A loader still running waits for the previous item's file; the next paint makes a new one if
    // it is needed.
    if (FrId loader = FrGetChild(frame_, GM_ITIMG_CHILD_LOADER)) FrDestroy(loader);
    Tip();
  }

  void Tip() {
    const GmItImgTip tip = GmItImgTipOf(flags_, kind_, item_, override_);
    // Clear and keep both end here, and keep leaves the frame's tip untouched.
    if (tip.action == GM_ITIMG_TIP_CLEAR) FrClearTooltip(frame_);
    if (tip.action != GM_ITIMG_TIP_SET) return;
    FrSetTooltip(frame_, GM_ITIMG_TIP_STYLE, tip.proc, tip.words, tip.length);
    FrSetTooltipPlacement(frame_, tip.frameAlign, tip.tipAlign, Vec2{0, 0});
  }

  void MakeIconMaterial() {
    HGrTexture texture = nullptr;
    if (flags_ & GM_ITIMG_PLACEHOLDER) {
      // Duplicated so that this branch, like the icon calls, yields a handle of its own for the
      // close at the end.
      texture = HandleDuplicate(g_gmItImg.placeholder);
    } else {
      switch (kind_) {
        case GM_ITIMG_KIND_ITEM: texture = UiIconGetItem(item_); break;
        case GM_ITIMG_KIND_PVP_ITEM:
          // The dye word is 16 bits; a wider one is no dye.
          texture = UiIconGetPvpItem(item_, record_ <= 0xFFFF ? record_ : 0);
          break;
        default: texture = UiIconGetPvpEntry(item_); break;
      }
      // An icon that cannot be made shows the placeholder.
      if (!texture) texture = HandleDuplicate(g_gmItImg.placeholder);
    }
    // Plain stage flags, since the picture shows one whole texture and has no cells to choose
    // from.
    iconMaterial_ = GmItImgMaterial(texture, kGmItImgStagePlain);
    HandleClose(texture);
  }

  // The slot's model placed, its cell chosen and coloured, on the content layer.
  void Show(uint32_t slot, const GrMatrix& place, Vec2 cell, uint32_t colour, uint32_t layer) {
    // A reference into models_, so a model made here is kept for later paints and closed by the
    // destructor.
    HGrModel& model = models_[slot];
    if (!model) {
      const HandleRec* geometry = g_gmItImg.geosets[slot];
      // The picture uses the icon's own material, which must exist by now; Paint shows that slot
      // only when it does.
      const HGrMaterial material = slot == GM_ITIMG_SLOT_PICTURE ? iconMaterial_ : g_gmItImg.materials[slot];
      model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
      GrModelSetLayer(model, kGmItImgModelLayer);
    }
    GrModelSetTransformFrom(model, 0, place);
    // The offset is added to the quad's coordinates for cell 0. The other slots have nothing to
    // choose, and their cell argument goes unused.
    if (GmItImgSlotMoves(slot)) {
      GrTransPush(GR_STACK_TEXCOORD);
      GrTransIdentity(GR_STACK_TEXCOORD);
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{cell.x, cell.y, 0});
      GrModelSetTexTransform(model, 0);
      GrTransPop(GR_STACK_TEXCOORD, 1);
    }
    GrModelSetColor(model, colour);
    // The model is brought up to date in any case but added only when its layer is part of this
    // paint.
    if (mask_ & (1u << layer)) FrAddModels(frame_, 1, &model, layer);
  }

  void MakeLoader() {
    const FrId loader = FrCreate(frame_, 128, GM_ITIMG_CHILD_LOADER, GmCtlItemImageLoaderProc, iconFile_, nullptr);
    FrSetLayer(loader, 1);
    FrSetMouseMask(loader, 0, ~0u);
    // Anchored to all four edges with no offsets, so the loader covers the whole icon and follows
    // its size.
    const FrPlacement fill{FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y | FR_ANCHOR_MAX_X | FR_ANCHOR_MAX_Y, 0, 0, 0, 0};
    FrSetPlacement(loader, &fill);
  }

  FrId frame_;
  uint32_t flags_ = 0;
  uint32_t key_ = 0;
  HGrMaterial iconMaterial_ = nullptr;
  HGrModel models_[GM_ITIMG_SLOTS] = {};
  uint32_t item_ = 0;
  Vec2 preferred_{1.0f, 1.0f};
  uint32_t record_ = 0;
  int32_t override_ = -1;
  uint32_t kind_ = GM_ITIMG_KIND_NONE;
  uint32_t iconFile_ = 0;  // the file the loader waits for, 0 none
  uint32_t mask_ = 0;      // the layers being painted
};

}  // namespace

uint32_t GmCtlItemImageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE: GmItImgStartup(); break;
    case FR_MSG_CLASS_LAST_GONE: GmItImgShutdown(); break;
    case FR_MSG_ATTACH: {
      GmItImage* object = CTL_OBJECT_NEW(GmItImage, msg, true, msg->frameId);
      // Done after construction, with the object already in its slot, because the preset runs the
      // same path as a later item message.
      object->Preset(reinterpret_cast<const GmItemImageCreateRec*>(CtlCreationDatum(p1)));
      break;
    }
    case FR_MSG_DETACH: CtlObjectDelete<GmItImage>(msg); break;
    case FR_MSG_PAINT_LAYERS:
      CtlObject<GmItImage>(msg)->Paint(*reinterpret_cast<const FrPaintRec*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE: CtlObject<GmItImage>(msg)->PreferredSize(p1); return 0;
    case FR_MSG_CHILD_NOTIFY:
      CtlObject<GmItImage>(msg)->ChildNotify(*reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    default:
      // Messages from this number up are the control's own and end here, including those Control
      // has no case for.
      if (msg->message >= FR_MSG_FIRST_CONTROL) {
        GmItImage* object = CtlObject<GmItImage>(msg);
        EDASSERTMSG(object, "GmCtlItemImage: a control message without the object");
        object->Control(msg->message, p1, p2);
        return 0;
      }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- The loader child ------------------------------------------------------------------------

namespace {

// The time between two looks for the file, then the length of the fade once it is there.
constexpr float kGmItImgLoaderPeriod = 0.1f;
constexpr float kGmItImgLoaderFade = 0.75f;
HFrameImageList g_gmItImgLoaderList = nullptr;

}  // namespace

// A child that covers an icon while its file is missing. It looks for the file on a timer and,
// once the file is there, starts its fade and tells the icon to draw again.
uint32_t GmCtlItemImageLoaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &g_gmItImgLoaderList, {PIXEL_DXT5, 7, 410, 56, 56, 64, 64, GM_ITIMG_FILE_LOADER, 1});
      break;
    case FR_MSG_ATTACH: {
      // The file to wait for is kept in the handler's slot.
      const uintptr_t file = CtlCreationDatum(p1);
      EDASSERTMSG(msg->userData && file, "GmCtlItemImage: a loader without its file");
      *msg->userData = file;
      // Sets off the first check; the timer handler sets the next one itself for as long as the
      // file is missing.
      FrSetTimer(frame, 0, kGmItImgLoaderPeriod);
      break;
    }
    // The slot holds a plain number rather than an object, so there is nothing to delete.
    case FR_MSG_DETACH: *msg->userData = 0; break;
    case FR_MSG_TIMER: {
      const auto file = uint32_t(*msg->userData);
      if (!FileArchiveHasStream(nullptr, file, 0)) {
        // Set again only on this path, so the checks stop once the file is found and the icon is
        // told a single time.
        FrSetTimer(frame, 0, kGmItImgLoaderPeriod);
        return 0;
      }
      // The spinner fades away and releases itself; the icon draws the picture.
      FrFadeTo(frame, FR_FADE_RELEASE, 1.0f, 0.0f, kGmItImgLoaderFade);
      FrNotifyParent(frame, GM_ITIMG_LOADED, 0, 0);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // Only content layer 0 is drawn, and only while the class's image list exists.
      if ((rec->mask & 1) && g_gmItImgLoaderList) {
        const FrRect rect{0, 0, rec->width, rec->height};
        FrAddImageListCell(frame, &rect, g_gmItImgLoaderList, 0, 0, nullptr);
      }
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
