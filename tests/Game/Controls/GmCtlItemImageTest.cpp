// The item icon control in a frame tree: what it paints on which layer in
// which cell and colour, its quantity and tool tip, the icon's file by kind,
// and the loader child while the file is on its way.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlItemImageInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"
#include "support/gameui/GmItemIconKit.h"
#include "support/graphics/GrTexStackMark.h"
#include "support/TestAssert.h"
#include "support/gameui/GmSeamRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GmCtlItemImageTest : public GmItemIconKit {
 protected:
  // The models of one content layer.
  static std::vector<GmItemIconModel> On(FrId icon, uint32_t layer) {
    // Models are copied in the order the kit returns them, so tests can index into one layer, as
    // five[1] does for the key hint.
    std::vector<GmItemIconModel> out;
    for (const GmItemIconModel& m : GmItemIconPainted(icon))
      if (m.layer == layer) out.push_back(m);
    return out;
  }
  // The digits layer 6 shows, read back from the cells.
  static std::string Digits(FrId icon) {
    std::string s;
    for (const GmItemIconModel& m : On(icon, 6)) {
      // A digit cell is 20 by 20 pixels in a 128 by 64 texture with six cells to a row. The added
      // half rounds to the nearest cell, so a float just below a whole number is not cut down.
      // Digit 7 has du 20/128 and dv 20/64, which is column 1 of row 1: 1 * 6 + 1 = 7.
      const int column = int(m.du * 128 / 20 + 0.5f), row = int(m.dv * 64 / 20 + 0.5f);
      s += char('0' + row * 6 + column);
    }
    return s;
  }
};

TEST_F(GmCtlItemImageTest, BackgroundAndHighlightCellsAndTheTintAsPainted) {
  // The item's flag word 0x10 asks for the green tint, and the preference set next allows it. Both
  // are needed for the 0xFF00FF00 expected in the rows.
  AddItem(7, 5001, 0x10, 3);
  PrSetBool(88, 1);
  const FrId icon = MakeItemIcon();
  SetItem(icon, 7);
  struct Row {
    uint32_t flags;
    const char* layers;
    float backDu, backDv;
    uint32_t backColour;
    float highDu, highDv;
  };
  // Background and highlight states pick a cell in a grid two wide: the column is state % 2, 52
  // texels apart, and the row is state / 2, half the texture down. Background state 2 therefore
  // sits at (0, row) and state 3 at (col, row).
  const float col = 52.0f / 128, row = 0.5f;
  const Row rows[] = {
      {0, "1 2 4", 0, 0, 0xFF00FF00u, 0, 0},
      {0x1000, "1 2 4", 0, row, 0xFFFFFFFFu, 0, 0},
      {0x4, "1 2 4", col, row, 0xFFFFFFFFu, col, row},
      {0x8, "1 2 4", 0, 0, 0xFF00FF00u, 0, row},
      {0x800, "1 2 4", 0, 0, 0xFF00FF00u, col, 0},
      {0x1, "2 4", 0, 0, 0, 0, 0},
  };
  // The flags are sent to the same icon row after row, so each row also checks that the state left
  // by the one before is gone.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.flags);
    Send(icon, GM_ITIMG_FLAGS, r.flags);
    {
      // The mark is taken before the frame is drawn, so it covers just the paint caused by this
      // row's flags.
      const GrTexStackMark stack;
      Frame();
      EXPECT_TRUE(stack.Kept()) << "the cells' transforms leave the shared texture stack as it was";
    }
    EXPECT_EQ(GmItemIconLayers(icon), r.layers);
    // Flag 0x1 leaves layer 1 without a model, so there is nothing to index; the layer string
    // above has already checked that it is absent.
    if (const auto back = On(icon, 1); !back.empty()) {
      EXPECT_FLOAT_EQ(back[0].du, r.backDu);
      EXPECT_FLOAT_EQ(back[0].dv, r.backDv);
      EXPECT_EQ(back[0].colour, r.backColour);
    }
    const auto high = On(icon, 4);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_FLOAT_EQ(high[0].du, r.highDu);
    EXPECT_FLOAT_EQ(high[0].dv, r.highDv);
    EXPECT_EQ(high[0].colour, 0xFFFFFFFFu);
    const auto picture = On(icon, 2);
    ASSERT_EQ(picture.size(), 1u);
    // The top byte of the colour is the alpha. Flag 0x8 draws the picture at 192 instead of 255
    // and leaves the background and highlight opaque.
    EXPECT_EQ(picture[0].colour >> 24, (r.flags & 0x8) ? 192u : 255u);
  }
  // The last row left flag 0x1 set, which hides the background. The flags go back to 0 so that
  // layer 1 exists again and can show white, although the item's word still holds 0x10.
  PrSetBool(88, 0);
  Send(icon, GM_ITIMG_FLAGS, 0);
  Frame();
  EXPECT_EQ(On(icon, 1)[0].colour, 0xFFFFFFFFu);
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, OverlaysKeyHintAndQuantityOnTheirLayers) {
  AddItem(7, 5001, 0, 1000);
  const FrId icon = MakeItemIcon();
  SetItem(icon, 7);
  // Of the two models on layer 5 the first is the overlay and the second the key hint. Quantity
  // 1000 adds four models on layer 6, one for each digit.
  Send(icon, GM_ITIMG_FLAGS, 0x20 | 0x40 | 0x80);
  Send(icon, GM_ITIMG_KEY, 33);
  Frame();
  EXPECT_EQ(GmItemIconLayers(icon), "1 2 4 5 5 6 6 6 6");  // overlay B, not A, and the key
  const auto five = On(icon, 5);
  // The hint cells are 24 texels wide with five to a row, so cell 11 is 11 % 5 = 1 across and 11 /
  // 5 = 2 down.
  EXPECT_FLOAT_EQ(five[1].du, 1 * 24.0f / 128);  // code 33: cell 11, column 1 of row 2
  EXPECT_FLOAT_EQ(five[1].dv, 2 * 24.0f / 128);
  EXPECT_EQ(Digits(icon), "1000");
  EXPECT_EQ(Ask(icon, GM_ITIMG_GET_QUANTITY), 1000u);

  Send(icon, GM_ITIMG_KEY, 200);  // outside the table: no hint
  // Flag 0x80 is dropped along with the valid key, so the one model left on layer 5 is the
  // overlay.
  Send(icon, GM_ITIMG_FLAGS, 0x20 | 0x40);
  Frame();
  EXPECT_EQ(GmItemIconLayers(icon), "1 2 4 5 6 6 6 6");

  struct Row {
    int32_t override;
    uint32_t clientQuantity;
    const char* digits;
  };
  // An override of 0 or more replaces the client's quantity, even where 0 or 1 then shows no
  // digits. An override of -1 hands the choice back to the client, so the last three rows follow
  // the value set there.
  const Row rows[] = {{250, 1000, "250"}, {0, 1000, ""}, {1, 1000, ""}, {10, 1000, "10"},
                      {-1, 1, ""},        {-1, 9999, "9999"}, {-1, 12345, "9999"}};
  for (const Row& r : rows) {
    ItCliItemSetQuantity(7, r.clientQuantity);
    // Going through intptr_t widens -1 with its sign, so it arrives as all one bits at pointer
    // width.
    Send(icon, GM_ITIMG_QUANTITY, uintptr_t(intptr_t(r.override)));
    Frame();
    EXPECT_EQ(Digits(icon), r.digits) << r.override << " " << r.clientQuantity;
    // The answer is the real quantity and not the capped one: for 12345 the digits read 9999 but
    // the message returns 12345.
    EXPECT_EQ(Ask(icon, GM_ITIMG_GET_QUANTITY), r.override >= 0 ? uint32_t(r.override) : r.clientQuantity);
  }
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, AnEmptySlotShowsOnlyItsBackgroundAndHighlightWithoutToolTip) {
  const FrId icon = MakeItemIcon(0x20);
  EXPECT_EQ(GmItemIconLayers(icon), "1 4");
  EXPECT_FALSE(FrHasTooltip(icon));
  EXPECT_EQ(Ask(icon, GM_ITIMG_GET_ITEM), 0u);
  EXPECT_EQ(Ask(icon, GM_ITIMG_GET_QUANTITY), 0u);
  AddItem(7, 5001, 0, 5);
  SetItem(icon, 7);
  EXPECT_TRUE(FrHasTooltip(icon));
  // Setting item 0 must take away the picture, the quantity and the tool tip that item 7 brought.
  SetItem(icon, 0);
  Frame();
  EXPECT_EQ(GmItemIconLayers(icon), "1 4");
  EXPECT_FALSE(FrHasTooltip(icon));
  FrDestroy(icon);

  // An item given at creation counts as one set later.
  const GmItemImageCreateRec rec{0x20, 0, 7, GM_ITIMG_KIND_ITEM};
  // The creation record is passed by address and outlives this call on the test's stack.
  const FrId preset = FrCreate(view().frame(), 0, 2, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrSetRect(preset, Vec2{100, 100}, Vec2{64, 64});
  Frame();
  EXPECT_EQ(Ask(preset, GM_ITIMG_GET_ITEM), 7u);
  // Item 7 is still in the client with quantity 5, hence the single digit on layer 6.
  EXPECT_EQ(GmItemIconLayers(preset), "1 2 4 6");
  EXPECT_TRUE(FrHasTooltip(preset));
  FrDestroy(preset);
}

// An item the server removed between paints, or a kind beyond the three,
// leaves the picture empty and is logged once; an icon the source cannot
// make shows the placeholder.
TEST_F(GmCtlItemImageTest, UnknownItemsShowAnEmptyPictureAndMissingIconsThePlaceholder) {
  const FrId icon = MakeItemIcon();
  SetItem(icon, 42);
  Frame();
  EXPECT_EQ(GmItemIconLayers(icon), "1 4");
  // Same id with kind 5, which is none of the three kinds, so this goes through the second way to
  // have no picture.
  SetItem(icon, 42, 5);
  Frame();
  EXPECT_EQ(GmItemIconLayers(icon), "1 4");
  // Each matching line adds 1. The limit allows 0 or 1, so what must not happen is a message
  // repeated with every paint.
  size_t logged = 0;
  for (const std::string& line : log.Lines()) logged += line.find("is unknown") != std::string::npos;
  EXPECT_LE(logged, 1u);

  AddItem(7, 5001, 0, 5);
  // Set before the item is, so that the first paint of item 7 already fails to make its picture.
  g_gmItemIconKitNoTexture = true;
  SetItem(icon, 7);
  Frame();
  // Layer 2 holds the placeholder here. The quantity of 5, which would otherwise add a digit,
  // leaves no model on layer 6.
  EXPECT_EQ(GmItemIconLayers(icon), "1 2 4");
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, TheQuantityOverrideRebuildsTheToolTipWithTheQuantityCallback) {
  GmSeamRecorder seam({"GmTipItemProc", "GmTipItemQuantityProc"});
  AddItem(7, 5001, 0, 5);
  const FrId icon = MakeItemIcon();
  SetItem(icon, 7);
  // SetItem has already given the icon a tip with the plain callback. The override must replace it
  // before the pointer arrives, or GmTipItemProc would be the one called.
  Send(icon, GM_ITIMG_QUANTITY, 3);
  input().Move({132, 132});
  // The tip appears only after the pointer has rested for a while, so frames run until the
  // callback is seen, with eight as the limit so that a failure ends the loop.
  for (int i = 0; i < 8 && seam.CallsOf("GmTipItemQuantityProc").empty(); ++i) Frame(250);
  EXPECT_FALSE(seam.CallsOf("GmTipItemQuantityProc").empty());
  EXPECT_TRUE(seam.CallsOf("GmTipItemProc").empty());
  // The pointer leaves the icon and one more frame runs before the icon is destroyed.
  input().Move({600, 600});
  Frame(250);
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, TheIconFileByKindAndACompositeItemsGeometry) {
  // The geometry hook below has no captures, so it can reach the list only because the list is
  // static. A static also survives a repeated run of the test, hence the clear.
  static std::vector<uint32_t> asked;
  asked.clear();
  GmItImgTestSetGeometry([](uint32_t composite) {
    asked.push_back(composite);
    // Adding 100000 makes a resolved composite id easy to tell from a plain file id: 6001 comes
    // back as 106001.
    return composite + 100000;
  });
  AddItem(7, 5001, 0, 1);
  AddItem(8, 6001, 0x4, 1);  // a composite item: the word is its composite id
  EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_ITEM, 7), 5001u);
  EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_ITEM, 8), 106001u);
  // Only item 8, whose word has bit 0x4, may go through the hook; item 7 uses its file id 5001
  // directly.
  EXPECT_EQ(asked, std::vector<uint32_t>{6001});
  for (uint32_t index = 1; index < 4; ++index) {
    const ConstPvpItemRec* rec = ConstGetPvpItem(index);
    // The expected value is worked out from the table itself, by the same rule as for items: bit
    // 0x4 with an id that is not zero goes through the hook, and anything else is taken as it
    // stands. A zero id stays 0 and does not become 100000.
    const uint32_t expected = (rec->mask & 0x4) && rec->itemId ? rec->itemId + 100000 : rec->itemId;
    EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_PVP_ITEM, index), expected) << index;
    const ConstPvpItemEntryRec* entry = ConstGetPvpItemEntry(index);
    const uint32_t entryExpected = (entry->mask & 0x4) && entry->words[0] ? entry->words[0] + 100000 : entry->words[0];
    EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_PVP_ENTRY, index), entryExpected) << index;
  }
  // Outside the tables, unknown to the item client, or of no kind: nothing to wait for.
  EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_PVP_ITEM, 340), 0u);
  EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_PVP_ENTRY, 390), 0u);
  EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_ITEM, 99), 0u);
  EXPECT_EQ(GmItImgIconFile(GM_ITIMG_KIND_NONE, 7), 0u);

  // Each kind's picture comes from its own source; a PvP item without an icon
  // name is no item.
  const FrId icon = MakeItemIcon();
  // One icon goes through all three kinds, so each step also checks that the former kind's picture
  // is replaced.
  for (uint32_t kind : {GM_ITIMG_KIND_PVP_ITEM, GM_ITIMG_KIND_PVP_ENTRY, GM_ITIMG_KIND_ITEM}) {
    SetItem(icon, kind == GM_ITIMG_KIND_ITEM ? 7 : 2, kind, 3);
    Frame();
    // Whether PvP item 2 has an id depends on the constant table. If it is 0 the icon must count
    // as empty, with no picture and 0 as the answer to GM_ITIMG_GET_ITEM.
    const bool named = kind != GM_ITIMG_KIND_PVP_ITEM || ConstGetPvpItem(2)->itemId;
    EXPECT_EQ(GmItemIconLayers(icon), named ? "1 2 4" : "1 4") << kind;
    EXPECT_EQ(Ask(icon, GM_ITIMG_GET_ITEM), named ? (kind == GM_ITIMG_KIND_ITEM ? 7u : 2u) : 0u) << kind;
  }
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, TheLoaderWaitsForTheIconFileThenGoesAndTheIconRepaints) {
  spy().NameProc(GmCtlItemImageLoaderProc, "Loader");
  // The final false leaves file 5001 out of the archive, which is what makes the icon start a
  // loader.
  AddItem(7, 5001, 0, 1, false);
  const FrId icon = MakeItemIcon();
  SetItem(icon, 7);
  Frame();
  Frame();
  const FrId loader = FrGetChild(icon, GM_ITIMG_CHILD_LOADER);
  ASSERT_NE(loader, 0u);
  EXPECT_TRUE(FrHasHandler(loader, GmCtlItemImageLoaderProc));
  EXPECT_EQ(GmItemIconLayers(loader), "0");
  // The model on layer 2 tells whether the icon painted: it stays the same while nothing repaints
  // and is a new one after a repaint.
  const HGrModel before = GmSkIconModels(icon, 2).at(0);
  for (int i = 0; i < 5; ++i) Frame(100);
  EXPECT_EQ(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), loader);
  EXPECT_EQ(GmSkIconModels(icon, 2).at(0), before);  // nothing arrived: no repaint
  EXPECT_FLOAT_EQ(FrGetOpacity(loader), 1.0f);

  // From here the loader finds the file, tells the icon to paint and begins to fade, but it is
  // still there while its opacity falls.
  archive_.Add(5001, 0, {1, 2, 3});
  Frame(100);
  Frame(100);
  EXPECT_NE(GmSkIconModels(icon, 2).at(0), before);  // told, the icon painted again
  EXPECT_LT(FrGetOpacity(loader), 1.0f);
  // Ten more frames let the fade run out, after which the loader must have removed itself.
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), 0u);
  Frame(100);
  EXPECT_EQ(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), 0u);  // present now: none again
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, AnIconWhoseFileArrivesLaterDrawsThePictureMadeFromTheFile) {
  // As the item pictures are made: a stand-in while the file is missing.
  static std::vector<bool> made;  // per picture made: whether the file was there
  made.clear();
  UiIconTestSetItemMaker([](uint32_t item) {
    // The archive is asked at the moment the picture is made, so the list records what was true
    // for each call in turn.
    const bool present = FileArchiveHasStream(nullptr, 5001, 0);
    made.push_back(present);
    return GrBuildSolidTexture(present ? 0xFF000000u | item : 0xFF101010u);
  });
  AddItem(7, 5001, 0, 1, false);
  const FrId icon = MakeItemIcon();
  SetItem(icon, 7);
  Frame();
  ASSERT_NE(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), 0u);
  EXPECT_EQ(made, std::vector<bool>{false});

  archive_.Add(5001, 0, {1, 2, 3});
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(made, (std::vector<bool>{false, true}));  // made again once the file is there
  // The picture now shown is the cache's: later paints make nothing more.
  FrInvalidate(icon);
  Frame(100);
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(GmItemIconLayers(icon), "1 2 4");
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, ANewItemEndsARunningLoader) {
  AddItem(7, 5001, 0, 1, false);
  // Item 8 leaves out the final false, and its file is there, so switching to it gives no reason
  // for a new loader.
  AddItem(8, 6001, 0, 1);
  const FrId icon = MakeItemIcon();
  SetItem(icon, 7);
  Frame();
  ASSERT_NE(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), 0u);
  SetItem(icon, 8);
  // Checked before the next frame, so the old loader must end when the item changes and not fade
  // out first. The check after the frame shows that painting item 8 starts none.
  EXPECT_EQ(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), 0u);
  Frame();
  EXPECT_EQ(FrGetChild(icon, GM_ITIMG_CHILD_LOADER), 0u);
  FrDestroy(icon);
}

TEST_F(GmCtlItemImageTest, ThePreferredSizeIsTheLastOneSet) {
  const FrId icon = MakeItemIcon();
  // Before any size message the icon answers 1 by 1.
  Vec2 size = FrGetPreferredSize(icon, {0, 0});
  EXPECT_EQ(size.x, 1.0f);
  EXPECT_EQ(size.y, 1.0f);
  const GmItemImageSizeRec rec{40, 50};
  Send(icon, GM_ITIMG_SIZE, reinterpret_cast<uintptr_t>(&rec));
  size = FrGetPreferredSize(icon, {0, 0});
  EXPECT_EQ(size.x, 40.0f);
  EXPECT_EQ(size.y, 50.0f);
  FrDestroy(icon);
}

// The embedding windows' own mistakes stay fatal.
TEST_F(GmCtlItemImageTest, AWindowsMisuseIsFatal) {
  const FrId icon = MakeItemIcon();
  // 251 is the first value refused; the 250 sent below is the highest one accepted, and it must
  // still be taken after the three failed messages.
  EXPECT_XQ_ASSERT(Send(icon, GM_ITIMG_QUANTITY, 251), "above 250");
  EXPECT_XQ_ASSERT(Send(icon, GM_ITIMG_ITEM, 0), "message 75 without a record");
  EXPECT_XQ_ASSERT(Send(icon, GM_ITIMG_SIZE, 0), "message 76 without a record");
  Send(icon, GM_ITIMG_QUANTITY, 250);
  EXPECT_EQ(Ask(icon, GM_ITIMG_GET_QUANTITY), 250u);
  FrDestroy(icon);
}

}  // namespace
