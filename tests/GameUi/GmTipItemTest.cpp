// The item tooltips: what each class shows, the width they wrap at, the
// gap under a name, the lot line, the rebuild on an item's change and the
// owner value of style 0x1000.
#include "Base/rtl/ArrayApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/InvKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Opens the item tooltip procs on small records and compares the source text of their children
// with what the item client composes for the same item, flags and quantity. The fixture holds one
// current tip in tip_; opening another destroys it, and the measuring helpers read whichever tip
// is current. Text has to decode in a frame before it has a size, so opening goes through a frame,
// a sizing and a second frame. Rebuild tests overwrite a child with string 99 and send an item
// change: if the marker survives, nothing was composed again.
constexpr int32_t kTipItemChild = 0x3140;
constexpr uint32_t kTipItemHero = 31, kTipItemStranger = 32;

// Knows one bag owner and answers 0 for any other bag.
uint32_t TipItemBagOwner(uint32_t bag) { return bag == kInvKitOwner ? kTipItemHero : 0; }

class GmTipItemTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    UseSetStrings();  // texts by id decode, so they have a size
  }
  void TearDown() override {
    // The tip goes first, while the kit that hosts it is still up.
    if (tip_ && FrExists(tip_)) FrDestroy(tip_);
    InvKit::TearDown();
  }
  template <typename R>
  FrId Open(FrProc proc, const R& rec, uint32_t style = 0) {
    // Callers often pass a temporary record, which lives until the end of the calling statement.
    // The pointer is therefore good for the frames inside OpenDatum, not for events sent later.
    return OpenDatum(proc, reinterpret_cast<uintptr_t>(&rec), style);
  }
  // Takes the raw datum because the type tip is opened with the type number itself, not with the
  // address of a record.
  FrId OpenDatum(FrProc proc, uintptr_t datum, uint32_t style = 0) {
    if (tip_ && FrExists(tip_)) FrDestroy(tip_);
    tip_ = view().Open(kTipItemChild, proc, datum, style);
    Frame();  // the texts decode
    const Vec2 size = FrGetPreferredSize(tip_, Vec2{0, 0});
    // The rectangle comes from the size measured after decoding; the second frame lays the
    // children out in it, so Height and Top read settled geometry.
    FrSetRect(tip_, Vec2{100, 100}, size);
    Frame();
    return tip_;
  }
  std::string Text(int32_t child) const {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(tip_, child), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  // What the item client composes for the item's name and description.
  static std::string Composed(uint32_t item, uint32_t flags, uint32_t quantity, bool description) {
    const wchar* name = nullptr;
    const wchar* desc = nullptr;
    ItCliGetItemTexts(item, flags, quantity, 0, &name, &desc);
    const wchar* t = description ? desc : name;
    // A missing or empty text is expected as string 1, which is what the tip puts in its place.
    return t && t[0] ? GmTextSpy(t) : GmTextSpy(TextFromId(1));
  }
  Vec2 Size() const { return FrGetPreferredSize(tip_, Vec2{0, 0}); }
  // The preferred size less the tooltip frame's margins: what the content asked for.
  Vec2 Content() const {
    const FrRect m = FrGetMargins(tip_);
    const Vec2 s = Size();
    return Vec2{s.x - m.x0 - m.x1, s.y - m.y0 - m.y1};
  }
  float Height(int32_t child) const {
    Vec2 size{0, 0};
    FrGetGeometry(FrGetChild(tip_, child), nullptr, &size, nullptr, nullptr);
    return size.y;
  }
  // The y axis points up, so the top edge is position plus height, and a child's bottom edge is
  // Top less Height.
  float Top(int32_t child) const {
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(FrGetChild(tip_, child), &pos, &size, nullptr, nullptr);
    return pos.y + size.y;
  }
  void Changed(uint32_t item) {
    GameEvtSend<GameEvtItemChanged>(item);
    Frame();
  }

  FrId tip_ = 0;
};

TEST_F(GmTipItemTest, OneItemShowsItsNameOverItsDescriptionAndWrapsAt400) {
  // The stack holds 3, yet the expected texts are composed with a quantity argument of 0.
  Item(40, {.quantity = 3});
  Place(40, kInvKitBackpack, 0);
  Open(GmTipItemProcOwn, GmTipItemRec{40, 255});
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), Composed(40, 255, 0, false));
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_TEXT), Composed(40, 255, 0, true));
  // A description of 2,000 characters.
  std::u16string words;
  while (words.size() < 2000) words += u"wandering ";
  // The tip was sized for its old description, so after the swap it needs a frame to decode, a new
  // rectangle and another frame before it is measured.
  CtlTextMlSetText(FrGetChild(tip_, GM_TIPITEM_CHILD_TEXT), TextEncodedOrLiteral(words.c_str()));
  Frame();
  FrSetRect(tip_, Vec2{100, 100}, Size());
  Frame();
  const Vec2 size = Content();
  EXPECT_LE(size.x, GM_TIPITEM_WIDTH_MAX);
  // Lines break between words and end a little short of the limit, hence the tolerance of 40.
  EXPECT_GT(size.x, GM_TIPITEM_WIDTH_MAX - 40) << "the long description fills the width";
  EXPECT_GT(Height(GM_TIPITEM_CHILD_TEXT), 3 * Height(GM_TIPITEM_CHILD_NAME)) << "it wraps to many lines";
  // The description starts 5 under the name.
  EXPECT_FLOAT_EQ(Top(GM_TIPITEM_CHILD_NAME) - Height(GM_TIPITEM_CHILD_NAME) - GM_TIPITEM_GAP,
                  Top(GM_TIPITEM_CHILD_TEXT));
  EXPECT_FLOAT_EQ(size.y, Height(GM_TIPITEM_CHILD_NAME) + GM_TIPITEM_GAP + Height(GM_TIPITEM_CHILD_TEXT));
}

TEST_F(GmTipItemTest, AnItemWithoutDescriptionShowsString1AndNoGap) {
  Item(41, {});
  Place(41, kInvKitBackpack, 1);
  const wchar* desc = nullptr;
  ItCliGetItemTexts(41, 3, 0, 0, nullptr, &desc);
  // A precondition: if these flags gave a description, the checks below would say nothing about
  // the missing one.
  ASSERT_TRUE(!desc || !desc[0]) << "the fixture's item has no description with flags 3";
  Open(GmTipItemProcOwn, GmTipItemRec{41, 3});
  EXPECT_GT(Height(GM_TIPITEM_CHILD_NAME), 0);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_TEXT), GmTextSpy(TextFromId(1)));
  EXPECT_FLOAT_EQ(Content().y, Height(GM_TIPITEM_CHILD_NAME) + Height(GM_TIPITEM_CHILD_TEXT));
}

TEST_F(GmTipItemTest, ClassesRebuildOnlyForTheirItemsInTheirOwnMode) {
  Item(42, {.quantity = 5});
  Item(43, {.quantity = 2});
  // Mode 1 and 2 tips compose by index; a change of "their" id composes again in that mode.
  struct Row {
    const char* what;
    FrProc proc;
    uint32_t words[3];
    uint32_t size;
  };
  const Row rows[] = {
      {"item", GmTipItemProcOwn, {42, 255, 0}, 8},
      {"quantity", GmTipItemQuantityProcOwn, {42, 4, 255}, 12},
      {"pvp", GmTipItemPvpProcOwn, {7, 255, 0}, 8},
      {"unlock", GmTipItemUnlockProcOwn, {9, 255, 0}, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The three words stand in for the record of whichever proc the row names; the first is the id
    // the tip listens for.
    Open(r.proc, r.words);
    const std::string before = Text(GM_TIPITEM_CHILD_NAME);
    ASSERT_NE(before, "");
    // A needless rebuild would produce the same name and go unnoticed, so the marker replaces it
    // before the events are sent.
    CtlTextMlSetText(FrGetChild(tip_, GM_TIPITEM_CHILD_NAME), TextFromId(99));
    // An id no row uses, such as 142 for item 42 or 107 for index 7.
    Changed(r.words[0] + 100);
    EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), GmTextSpy(TextFromId(99))) << "another item changed";
    Changed(r.words[0]);
    EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), before) << "composed again the same way";
  }
  // The quantity tip composes for its quantity.
  Open(GmTipItemQuantityProcOwn, GmTipItemQuantityRec{42, 4, 0x7E});
  // Item 42 holds 5 but the record says 4, and the name is composed with the record's 4.
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), Composed(42, 0x7E, 4, false));
}

TEST_F(GmTipItemTest, PairRebuildsTheHalfWhoseItemChanged) {
  Item(44, {});
  Item(45, {.quantity = 2});
  Open(GmTipItemPairProcOwn, GmTipItemPairRec{44, 45, 255});
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), Composed(44, 255, 0, false));
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME2), Composed(45, 255, 0, false));
  // Marks both names, so that a half composed again can be told from one left alone.
  auto mark = [&] {
    for (int32_t n : {GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_NAME2}) CtlTextMlSetText(FrGetChild(tip_, n), TextFromId(99));
  };
  const std::string marked = GmTextSpy(TextFromId(99));
  mark();
  Changed(45);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), marked);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME2), Composed(45, 255, 0, false));
  // Both halves show one item: both are composed again.
  Open(GmTipItemPairProcOwn, GmTipItemPairRec{44, 44, 255});
  // The newly opened tip already shows the right names; without the marks the checks after the
  // event would pass with no rebuild.
  mark();
  Changed(44);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), Composed(44, 255, 0, false));
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME2), Composed(44, 255, 0, false));
  // Half a line between the pairs, at most 400 wide.
  const float half = FrGetLineHeight(tip_) / 2;
  // The second name hangs half a line below the bottom edge of the first description.
  EXPECT_FLOAT_EQ(Top(GM_TIPITEM_CHILD_TEXT) - Height(GM_TIPITEM_CHILD_TEXT) - half, Top(GM_TIPITEM_CHILD_NAME2));
  EXPECT_LE(Content().x, GM_TIPITEM_WIDTH_MAX);
}

TEST_F(GmTipItemTest, LotLineCountsWholeLotsAndALotSizeOf0ShowsTheItemAlone) {
  struct Row {
    uint32_t quantity, lot;
    std::string line;  // "" when there is no lot line
  };
  // Argument 1 of string 1060 is the whole lots and argument 2 the lot size: 7 in lots of 3 gives
  // 2 and 3, the remainder being dropped. 2 in lots of 3 makes no whole lot, so string 1061
  // carries just the lot size.
  const Row rows[] = {
      {7, 3, "1060{10:N,1:2,2:3}"},
      {2, 3, "1061{10:N,1:3}"},
      {6, 3, "1060{10:N,1:2,2:3}"},
      {8, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.quantity) + " in lots of " + std::to_string(r.lot));
    // Gives the rows the distinct ids 70, 65, 69 and 68, so no row reuses an item with another's
    // quantity.
    const uint32_t item = 60 + r.quantity + r.lot;
    Item(item, {.quantity = r.quantity});
    Open(GmTipItemLotProc, GmTipItemLotRec{item, r.lot, 255});
    EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), Composed(item, 255, 0, false));
    const FrId lot = FrGetChild(tip_, GM_TIPITEM_CHILD_LOT);
    if (r.line.empty()) {
      EXPECT_FALSE(lot);
      EXPECT_FLOAT_EQ(Content().y, Height(GM_TIPITEM_CHILD_NAME) + GM_TIPITEM_GAP + Height(GM_TIPITEM_CHILD_TEXT));
      continue;
    }
    std::string want = r.line;
    // N in the expected line is a placeholder for the item's own name, known only at run time.
    want.replace(want.find('N'), 1, GmTextSpy(ItCliGetItemName(item, 255, 0)));
    EXPECT_EQ(Text(GM_TIPITEM_CHILD_LOT), want);
    // One line under the description.
    EXPECT_FLOAT_EQ(Top(GM_TIPITEM_CHILD_TEXT) - Height(GM_TIPITEM_CHILD_TEXT) - FrGetLineHeight(tip_),
                    Top(GM_TIPITEM_CHILD_LOT));
  }
  // The lot line follows the item's quantity.
  Item(46, {.quantity = 9});
  Open(GmTipItemBatchProc, GmTipItemLotRec{46, 3, 255});
  // 9 in lots of 3 is three whole lots; a quantity of 1 falls below one lot, so the line has to
  // switch to string 1061.
  ItCliItemSetQuantity(46, 1);
  Changed(46);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_LOT).substr(0, 5), "1061{");
}

TEST_F(GmTipItemTest, TypeTipNamesTheTypeAndItsKindByFlagBit0) {
  // 41 is one past the last type scanned and means not found; the loop keeps the first type with
  // bit 0 set and the first without.
  uint32_t worn = 41, other = 41;
  for (uint32_t type = 0; type < 41; ++type) {
    if ((ConstGetItemType(type)->flag & 1) && worn == 41) worn = type;
    if (!(ConstGetItemType(type)->flag & 1) && other == 41) other = type;
  }
  ASSERT_LT(worn, 41u);
  ASSERT_LT(other, 41u);
  for (uint32_t type : {worn, other}) {
    OpenDatum(GmTipItemTypeProc, type);
    EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), GmTextSpy(ItCliGetItemTypeName(type)));
    EXPECT_EQ(Text(GM_TIPITEM_CHILD_TEXT),
              GmTextSpy(TextFromId(type == worn ? GM_TIPITEM_TYPE_WORN_TEXT : GM_TIPITEM_TYPE_OTHER_TEXT)));
  }
  // It listens to nothing: a change of any item leaves it as it is.
  CtlTextMlSetText(FrGetChild(tip_, GM_TIPITEM_CHILD_NAME), TextFromId(99));
  // The tip still shows the type in other, so sending that number as an item id checks that the
  // type is not taken for an item.
  for (uint32_t item : {0u, 1u, other}) Changed(item);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), GmTextSpy(TextFromId(99)));
}

TEST_F(GmTipItemTest, OwnerValueIsTheHoldersViewValueWithStyle0x1000) {
  // Replaces the bag owner lookup while the scope lives, so the kit's bags belong to the hero.
  GmWindowsFillScope owners({.GmItemBagOwner = TipItemBagOwner});
  AvRecorder& av = AvRecorder::Get();
  av.DeclareView(kTipItemHero);
  AvCharSetLevel(kTipItemHero, 14);
  Item(47, {});
  Place(47, kInvKitBackpack, 2);
  Item(48, {});  // in no bag
  EXPECT_EQ(GmTipItemOwnerValue(47), 14u);
  EXPECT_EQ(GmTipItemOwnerValue(48), 0u);
  // A holder without a view or pending data composes with 0.
  GmWindowsFillScope strangers({.GmItemBagOwner = [](uint32_t) { return kTipItemStranger; }});
  // The inner scope now names agent 32, for whom no view was declared, and the value of the same
  // item drops from 14 to 0.
  EXPECT_EQ(GmTipItemOwnerValue(47), 0u);
}

TEST_F(GmTipItemTest, OnlyStyle0x1000AsksForTheHoldersValue) {
  GmWindowsFillScope owners({.GmItemBagOwner = TipItemBagOwner});
  AvRecorder& av = AvRecorder::Get();
  av.DeclareView(kTipItemHero);
  Item(49, {});
  Place(49, kInvKitBackpack, 3);
  auto asked = [&] {
    return av.CallsOf("AvGetCharLevel").size();
  };
  // The recorder may already hold calls, so the test compares differences from this count.
  const size_t before = asked();
  Open(GmTipItemProcOwn, GmTipItemRec{49, 0x7E});
  EXPECT_EQ(asked(), before);
  Open(GmTipItemProcOwn, GmTipItemRec{49, 0x7E}, GM_TIPITEM_STYLE_OWNER);
  // Exactly one more call: opening the tip asks for the value once.
  EXPECT_EQ(asked(), before + 1);
  EXPECT_EQ(Text(GM_TIPITEM_CHILD_NAME), Composed(49, 0x7E, 0, false));
}

}  // namespace
