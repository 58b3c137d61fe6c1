// The shop page's product tile: the item's picture (once its file is in),
// its name, a small marker picture along the bottom, and a highlight while
// the details pane shows its item. A press shows the item's shop and the
// item.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Platform/Os/OsMouseApi.h"

#include <algorithm>

namespace {

// Runs one product tile as a frame procedure whose small heap record hangs on the frame's user
// data from attach to detach. Attach builds the child controls and starts listening for two store
// messages; the picture is filled in once, either right there or when its file arrives. The size
// request and the layout take the picture's box from the same helper, so what the tile asks for
// matches what it places. A left press broadcasts the item, and a tile that hears the broadcast
// compares it with its own item to add or drop its highlight child.
constexpr int32_t kTilePicture = 0, kTileName = 1, kTileHighlight = 2, kTileMark = 3;
constexpr uint32_t kTileNameStyle = 1;
constexpr uint32_t kTileMsgItem = 70, kTileMsgHighlight = 71;
constexpr float kTileMarkHeight = 16, kTilePictureTall = 200, kTilePictureShort = 128;
constexpr uint32_t kTileHighlightColour = 0x60FFE6A0u;

struct StoreTile {
  // Set once at attach from the creation datum; the other methods only read it.
  uint32_t item = 0;
  // Becomes true only after the picture control has been sent its material and never goes back, so
  // later file messages do no work.
  bool pictured = false;
  // Zero until pictured is set; StoreTilePictureSize reads it only after that.
  Vec2 texels = {0, 0};
};

StoreTile* StoreTileOf(const FrMsgRec* msg) {
  // userData points at the frame's slot and the slot holds the tile's address, hence the second
  // dereference. The result is null when there is no slot or the slot holds 0, as detach leaves
  // it.
  return msg->userData ? reinterpret_cast<StoreTile*>(*msg->userData) : nullptr;
}

const ConstStoreItemRec* StoreTileItem(const StoreTile* t) { return t ? ConstGetStoreItem(t->item) : nullptr; }

// The tile's highlight: a light band over the whole tile (layer 1).
uint32_t StoreTileHighlightProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    // Bit 1 of the mask (value 2) stands for layer 1, the layer the rect below is added to.
    if (rec && (rec->mask & 2)) {
      HGrMaterial m = GrBuildSolidMaterial(kTileHighlightColour, 0x3E0, 0);
      const FrRect rect{0, 0, rec->width, rec->height};
      FrAddSolidRect(msg->frameId, &rect, m, {1, 1}, {0, 0}, 1, nullptr);
      // A material is made for each such paint, so the reference must be closed here or one would
      // be left over every time.
      HandleClose(m);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// Paints on layer 1 over whatever rect it is given. The square it answers as preferred size is not
// what it gets in a tile: StoreTileLayout stretches it over the full width.
uint32_t StoreTileMarkProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec && (rec->mask & 2)) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(STORE_FILE_BANNER_SIDE_RIGHT, name);
      const uint32_t size[2] = {64, 64}, offset[2] = {0, 0};
      const FrRect rect{0, 0, rec->width, rec->height};
      FrAddTexturedRect(msg->frameId, &rect, name, size, offset, size, 7, 0, 1, nullptr);
    }
  } else if (msg->message == FR_MSG_PREFERRED_SIZE) {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
    if (rec && rec->answer) *rec->answer = {kTileMarkHeight, kTileMarkHeight};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Creating and destroying both depend on whether the child exists, so repeated messages do no
// harm. A tile for item 12 told 12 twice makes one highlight; told 13 it destroys it, and told 13
// again it does nothing. Compact tiles leave at once.
void StoreTileHighlight(FrId frame, const StoreTile* t, uint32_t shown) {
  if (!t || FrTestStyle(frame, STORE_TILE_COMPACT)) return;
  const FrId present = FrGetChild(frame, kTileHighlight);
  if (shown == t->item && !present) {
    const FrId h = FrCreate(frame, 0, kTileHighlight, StoreTileHighlightProc, 0, nullptr);
    // The band covers the whole tile, so it must take no mouse input, or presses would stop
    // reaching the tile.
    FrSetMouseMask(h, 0, ~0u);
    FrSetLayer(h, 1);
    FrRequestLayout(frame);
  } else if (shown != t->item && present) {
    FrDestroy(present);
  }
}

// The item's first picture into the picture control, once its file is in.
void StoreTilePicture(FrId frame, StoreTile* t) {
  const ConstStoreItemRec* rec = StoreTileItem(t);
  // Leaves early for an unknown item, a picture already set, or an item with no picture file.
  if (!rec || t->pictured || !rec->pictureFiles[0]) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(rec->pictureFiles[0], name);
  HGrMaterial material = StoreMakePictureMaterial(name, false);
  // pictured stays false here, so a later file message can try again.
  if (!material) return;
  const Vec2 texels = StoreTilePictureTexels(t->item);
  // The used part of the picture is given as a share of 256: 185 by 256 texels becomes about 0.72
  // by 1.
  const CtlImgRec img = {material, {texels.x / 256, texels.y / 256}, {0, 0}, texels};
  // img is a local and the material is closed on the next line, so the control has to take what it
  // needs during this call.
  CtlSendMsg(FrGetChild(frame, kTilePicture), 72, reinterpret_cast<uintptr_t>(&img));
  HandleClose(material);
  t->pictured = true;
  t->texels = texels;
  FrRequestLayout(frame);
}

float StoreTilePictureHeight(FrId frame) {
  return FrTestStyle(frame, STORE_TILE_TALL) ? kTilePictureTall : kTilePictureShort;
}

Vec2 StoreTilePictureSize(FrId frame, const StoreTile* t) {
  const float h = StoreTilePictureHeight(frame);
  // Before the picture is in, the size comes from the same function that later fills texels, so
  // the tile keeps its size when the picture arrives.
  const Vec2 texels = t && t->pictured ? t->texels : StoreTilePictureTexels(t ? t->item : 0);
  // The height is fixed and the width follows the picture's shape: 185 by 256 texels at height 128
  // is 92.5 wide. A zero texel height falls back to a square.
  return {texels.y > 0 ? h * texels.x / texels.y : h, h};
}

void StoreTileLayout(FrId frame, const StoreTile* t, const float* size) {
  const float h = FrGetLineHeight(frame) / 2;
  const FrId picture = FrGetChild(frame, kTilePicture), name = FrGetChild(frame, kTileName);
  const Vec2 pic = StoreTilePictureSize(frame, t);
  // y grows upwards and a rect is placed by its lower left corner, so the picture hangs half a
  // line below the tile's top edge.
  const float top = size[1] - h;
  if (FrTestStyle(frame, STORE_TILE_COMPACT)) {
    FrSetRect(picture, {(size[0] - pic.x) / 2, top - pic.y}, pic);
    const Vec2 n = FrGetPreferredSize(name, {size[0], 0});
    // Half a line separates the picture from the name under it; both are centred across the tile.
    FrSetRect(name, {(size[0] - n.x) / 2, top - pic.y - h - n.y}, n);
  } else {
    if (const FrId mark = FrGetChild(frame, kTileMark)) FrSetRect(mark, {0, 0}, {size[0], kTileMarkHeight});
    FrSetRect(picture, {h, top - pic.y}, pic);
    const float x = h + pic.x + h;
    // The name gets what is left between the picture and the right margin. With a line of 20, a
    // square picture of 128 and a tile 300 wide, x is 148 and w is 142; a tile too narrow for any
    // name gives 0 and not a negative width.
    const float w = std::max(0.0f, size[0] - h - x);
    const Vec2 n = FrGetPreferredSize(name, {w, 0});
    FrSetRect(name, {x, top - pic.y / 2 - n.y / 2}, {w, n.y});
  }
  if (const FrId hl = FrGetChild(frame, kTileHighlight)) FrSetRect(hl, {0, 0}, {size[0], size[1]});
}

Vec2 StoreTilePreferred(FrId frame, const StoreTile* t, float avail) {
  const float line = FrGetLineHeight(frame);
  const Vec2 pic = StoreTilePictureSize(frame, t);
  const Vec2 n = FrGetPreferredSize(FrGetChild(frame, kTileName), {0, 0});
  // The extra 1.5 lines are the three half-line gaps of the compact layout: above the picture,
  // between picture and name, and below the name.
  if (FrTestStyle(frame, STORE_TILE_COMPACT)) return {std::max(pic.x, n.x) + line, pic.y + n.y + 1.5f * line};
  const float width = avail > 0 ? avail : pic.x + n.x + 2 * line;
  // Half a line above the picture and half a line below it, then the marker strip at the bottom.
  return {width, line / 2 + pic.y + line / 2 + kTileMarkHeight};
}

}  // namespace

Vec2 StoreTilePictureTexels(uint32_t item) {
  const ConstStoreItemRec* rec = ConstGetStoreItem(item);
  // The fixed items are tested before the record, so a layout kind cannot override them; items 37
  // to 42 need no record at all.
  if (item == 54) return {230, 230};
  if (item == 56) return {256, 256};
  if ((item >= 37 && item <= 42) || (rec && (rec->layoutKind == 1 || rec->layoutKind == 3))) return {185, 256};
  return {256, 256};
}

uint32_t StoreProductTileProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  StoreTile* t = StoreTileOf(msg);
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      t = new StoreTile;
      t->item = uint32_t(CtlCreationDatum(p1));
      if (msg->userData) *msg->userData = reinterpret_cast<uintptr_t>(t);
      const ConstStoreItemRec* rec = StoreTileItem(t);
      // An item without a record still gets its controls, with a null text for the name.
      const FrId name = FrCreate(frame, 0, kTileName, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(rec ? TextFromId(rec->nameId) : nullptr), nullptr);
      FrSetTextStyle(name, kTileNameStyle);
      FrSetMouseMask(name, 0, ~0u);
      if (!FrTestStyle(frame, STORE_TILE_COMPACT)) {
        const FrId mark = FrCreate(frame, 0, kTileMark, StoreTileMarkProc, 0, nullptr);
        FrSetMouseMask(mark, 0, ~0u);
      }
      const FrId picture = FrCreate(frame, 0, kTilePicture, CtlImgProc, 0, u"ImgItem");
      FrAddHandler(picture, StoreHoverBorderHook, 0);
      // Hover for the border; presses go to the tile.
      FrSetMouseMask(picture, FrMaskHover, FrMaskLeft);
      FrListen(frame, STORE_MSG_FILE_LOADED);
      FrListen(frame, STORE_MSG_PRODUCT_SHOWN);
      // A file that is already in is used at once. This has to follow the creation of the picture
      // control, because StoreTilePicture sends the material to that child.
      if (rec && rec->pictureFiles[0] && StoreFileReady(rec->pictureFiles[0])) StoreTilePicture(frame, t);
      break;
    }
    case FR_MSG_DETACH: {
      // The next procedure runs first, while the tile record is still alive.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      delete t;
      if (msg->userData) *msg->userData = 0;
      return answer;
    }
    case kTileMsgItem:
      return t ? t->item : 0;
    case kTileMsgHighlight:
    case STORE_MSG_PRODUCT_SHOWN:
      StoreTileHighlight(frame, t, uint32_t(p1));
      return 0;
    case STORE_MSG_FILE_LOADED: {
      const ConstStoreItemRec* rec = StoreTileItem(t);
      // The message can be about any store file, so only the tile whose first picture has that id
      // reacts.
      if (rec && rec->pictureFiles[0] && p1 == rec->pictureFiles[0]) StoreTilePicture(frame, t);
      return 0;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      const ConstStoreItemRec* rec = StoreTileItem(t);
      if (mouse && mouse->value == FrButtonLeft && rec) {
        // Only the low byte is sent as the shop: a value of 0x0203 would send 3.
        FrBroadcastMsg(STORE_MSG_SHOW_SHOP, rec->categoryQuantity & 0xFF, 0);
        FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, t->item, 0);
        StoreUiClickSound();
      }
      return 0;
    }
    case FR_MSG_SIZE_CHANGED:
      StoreTileLayout(frame, t, reinterpret_cast<const float*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = StoreTilePreferred(frame, t, rec->availWidth);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Works from the frame alone, through its children and a message, without touching the tile's
// record. Without a picture child the texel size stays zero.
StoreTileState StoreProductTileStateOf(FrId tile) {
  StoreTileState s = {};
  const FrId pic = FrGetChild(tile, kTilePicture);
  s.highlighted = FrGetChild(tile, kTileHighlight) != 0;
  s.item = FrSendMsg(tile, kTileMsgItem, 0, 0);
  if (pic) s.pictureTexels = FrGetPreferredSize(pic, {0, 0});
  return s;
}
