// The shop page's product tile on the store kit: the picture's texel sizes
// by item, its name, the picture arriving with its file, the highlight, and a press
// showing the item's shop and the item.
#include "Client/Const/ConstApi.h"
#include "Game/Store/StoreApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/content/ContentUi.h"
#include "support/content/ContentUiPlainArt.h"
#include "support/fakes/MemArchive.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

namespace {

// Each test that needs a tile makes it under the kit's host frame, drives it with broadcasts, a
// direct message or a mouse click, and reads it back through StoreProductTileStateOf, its text
// child or the kit's list of heard messages. Frame() runs after creation and after a broadcast or
// click, before the tile is read. The texel size test needs no tile and calls
// StoreTilePictureTexels directly.
class StoreTileTest : public StoreKit {
 protected:
  // The tile has the fixed child id 8 under the host, so a test that makes several destroys each
  // one and runs a frame before making the next.
  FrId Tile(uint32_t item, uint32_t style = 0) {
    const FrId tile = FrCreate(host, style, 8, StoreProductTileProc, item, nullptr);
    FrSetRect(tile, {100, 100}, {420, 180});
    Frame();
    return tile;
  }
  // The first item whose record passes `pick`, or 100.
  template <typename F>
  static uint32_t FindItem(F pick) {
    for (uint32_t i = 0; i < CONST_STORE_ITEM_COUNT; ++i)
      if (const ConstStoreItemRec* r = ConstGetStoreItem(i); r && pick(i, *r)) return i;
    return CONST_STORE_ITEM_COUNT;
  }
};

TEST_F(StoreTileTest, PictureTexelsByItem) {
  const uint32_t narrowKind = FindItem([](uint32_t i, const ConstStoreItemRec& r) {
    return (r.layoutKind == 1 || r.layoutKind == 3) && (i < 37 || i > 42);
  });
  // Items 37 to 42, 54 and 56 are checked by number, and layout kinds 1 and 3 are the narrow ones;
  // an item outside all of these shows the ordinary 256 by 256.
  const uint32_t plain = FindItem([](uint32_t i, const ConstStoreItemRec& r) {
    return r.layoutKind != 1 && r.layoutKind != 3 && (i < 37 || i > 42) && i != 54 && i != 56;
  });
  struct Case {
    uint32_t item;
    Vec2 texels;
  } cases[] = {{54, {230, 230}}, {56, {256, 256}}, {37, {185, 256}}, {42, {185, 256}}, {plain, {256, 256}}};
  for (const Case& c : cases) {
    const Vec2 got = StoreTilePictureTexels(c.item);
    EXPECT_EQ(got.x, c.texels.x) << c.item;
    EXPECT_EQ(got.y, c.texels.y) << c.item;
  }
  // FindItem gives CONST_STORE_ITEM_COUNT when no record matches, which is no item to ask about.
  if (narrowKind < CONST_STORE_ITEM_COUNT) EXPECT_EQ(StoreTilePictureTexels(narrowKind).x, 185.0f) << narrowKind;
}

TEST_F(StoreTileTest, PictureComesWithItsFile) {
  const ConstStoreItemRec* rec = ConstGetStoreItem(54);
  ASSERT_TRUE(rec);
  if (!rec->pictureFiles[0]) GTEST_SKIP() << "item 54 names no picture";
  const FrId tile = Tile(54);
  EXPECT_EQ(StoreProductTileStateOf(tile).item, 54u);
  EXPECT_EQ(StoreProductTileStateOf(tile).pictureTexels.x, 0.0f) << "no picture before its file";
  ContentPlainCanvas art(256, 256, 0xFF3C5A87u);
  Archive().Add(rec->pictureFiles[0], 0, art.Texture());
  // The art is in the archive by now, so nothing but the wrong file id in the message holds the
  // picture back.
  FrBroadcastMsg(STORE_MSG_FILE_LOADED, rec->pictureFiles[0] + 1, 0);
  Frame();
  EXPECT_EQ(StoreProductTileStateOf(tile).pictureTexels.x, 0.0f) << "another file's arrival";
  FrBroadcastMsg(STORE_MSG_FILE_LOADED, rec->pictureFiles[0], 0);
  Frame();
  EXPECT_EQ(StoreProductTileStateOf(tile).pictureTexels.x, 230.0f);
  EXPECT_EQ(StoreProductTileStateOf(tile).pictureTexels.y, 230.0f);
}

TEST_F(StoreTileTest, NameIsTheItemsName) {
  // Each item's own name, neither its title nor another item's.
  UseUiWords();
  for (uint32_t item : {0u, 19u, 54u}) {
    const FrId tile = Tile(item);
    for (int i = 0; i < 10; ++i) Frame();
    Array<wchar> text;
    CtlTextGetDisplayText(FrGetChild(tile, 1), &text);
    EXPECT_EQ(std::u16string(text.Data()), ContentUiStoreItemName(item)) << item;
    FrDestroy(tile);
    Frame();
  }
}

TEST_F(StoreTileTest, HighlightFollowsTheShownItem) {
  struct Case {
    uint32_t style;
    uint32_t shown;
    bool highlighted;
  } cases[] = {{0, 19, true}, {0, 20, false}, {STORE_TILE_COMPACT, 19, false}};
  for (const Case& c : cases) {
    const FrId tile = Tile(19, c.style);
    FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, c.shown, 0);
    Frame();
    EXPECT_EQ(StoreProductTileStateOf(tile).highlighted, c.highlighted) << c.style << " " << c.shown;
    // Sent to this tile alone, not broadcast; 99 is not its item 19, so the highlight must be off
    // whatever the row left it at.
    CtlSendMsg(tile, STORE_TILE_MSG_HIGHLIGHT, 99);
    EXPECT_FALSE(StoreProductTileStateOf(tile).highlighted) << "another item shown";
    FrDestroy(tile);
    Frame();
  }
}

TEST_F(StoreTileTest, PressShowsTheShopThenTheItem) {
  const uint32_t item = 19;
  const FrId tile = Tile(item);
  // The list compared below is exact, so what was heard while the tile was made is taken out
  // first.
  Heard();
  MouseClick(tile);
  Frame();
  // The shop is the low byte of categoryQuantity: a value of 0x0203 would give shop 3.
  const uint32_t shop = ConstGetStoreItem(item)->categoryQuantity & 0xFF;
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_SHOW_SHOP, shop, 0}, {STORE_MSG_PRODUCT_SHOWN, item, 0}}));
  EXPECT_TRUE(StoreProductTileStateOf(tile).highlighted) << "its own broadcast highlights it";
}

}  // namespace
