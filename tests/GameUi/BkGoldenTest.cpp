// The book's golden pictures: the turning book of layout 0 on its contents
// spread, with the art set's page sheets, the ornament, the contents icons
// (present pages ticked, the carried missing page's insert icon) and both
// edge arrows; and the same book with a page held half turned, the leaf's
// halves and shading strips at the fold over the flat spreads.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentBookArt.h"
#include "support/content/ContentUi.h"
#include "support/gameui/InvKit.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

namespace {

class BkGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    for (ContentUiFile& f : ContentUiStringFiles(0, ContentUiTexts::kWords))
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, std::move(f.bytes));
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
    for (ContentUiFile& f : ContentBookArt())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, std::move(f.bytes));
    input().Move(Vec2{1000, 700});
  }
  // The journal (kind 0) open on its contents: two pages present, the third
  // carried, titles for the first four.
  FrId OpenJournal() {
    const uint32_t kind = 0, book = 60, page = 61;
    WsKitCore::Send(354, Fields({book, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
    const uint32_t mods[2] = {(647u << 20) | kind, (648u << 20) | 0b1011};
    ItCliItemSetDetails(book, 0, 1, TextEncodedOrLiteral(u"Wanderer's journal"), 2, mods);
    Place(book, kInvKitBackpack, 0);
    WsKitCore::Send(354, Fields({page, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
    const uint32_t none = 0;
    ItCliItemSetDetails(page, ConstGetItemRecord33(kind)->pages[2].model, 1, TextFromId(1), 0, &none);
    Place(page, kInvKitBackpack, 1);
    const char16_t* titles[4] = {u"The old bridge", u"Market day", u"The watchtower", u"Home again"};
    for (uint32_t i = 0; i < 4; ++i) ItCliLabelSet(kind, i, TextEncodedOrLiteral(titles[i]), nullptr, nullptr, nullptr);
    const FrId viewer = view().Open(int32_t(GM_CHILD_BOOK), BkBookProc, 0, 32, u"Book");
    FrSetRect(viewer, Vec2{68, 8}, Vec2{512, 450});
    const BkOpenRec rec{book, 0};
    FrSendMsg(viewer, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
    return viewer;
  }
};

TEST_F(BkGoldenTest, TheJournalsContentsWithItsIconsAndArrows) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  OpenJournal();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/BookArt.png", 648, 466, 2);
}

// The right half grabbed and held at x 300: the leaf's edge settles there,
// the contents spread lies under the left of it and the first page's spread
// shows through the rest.
TEST_F(BkGoldenTest, APageHeldHalfTurned) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const FrId viewer = OpenJournal();
  const FrRect book = GmInputDriver::RootRect(FrGetChild(viewer, 0));
  const float y = book.y0 + 200;
  input().Move(Vec2{book.x0 + 480, y});
  input().Press(FrButtonLeft, Vec2{book.x0 + 480, y});
  for (float x = 460; x >= 300; x -= 40) {
    input().Move(Vec2{book.x0 + x, y});
    Frame(50);
  }
  for (int i = 0; i < 40; ++i) Frame(50);  // the spring brings the leaf to the pointer
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/BookTurn.png", 648, 466, 2);
  input().Release(FrButtonLeft, Vec2{book.x0 + 300, y});
}

TEST_F(BkGoldenTest, TheGridWithItsMissingPageGreyed) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const uint32_t kind = kGdBookGrid7, book = 60;
  WsKitCore::Send(354, Fields({book, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
  const uint32_t mods[2] = {(647u << 20) | kind, (648u << 20) | 0b1110111};
  ItCliItemSetDetails(book, 0, 1, TextEncodedOrLiteral(u"Atlas of the coast"), 2, mods);
  Place(book, kInvKitBackpack, 0);
  const FrId viewer = view().Open(int32_t(GM_CHILD_BOOK), BkBookProc, 0, 32, u"Book");
  FrSetRect(viewer, Vec2{68, 8}, Vec2{300, 320});
  const BkOpenRec rec{book, 0};
  FrSendMsg(viewer, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/BookGrid.png", 648, 466, 2);
}

// The model layout of a book without a page, a loose page dropped on it:
// the panel unrolled with the heading, the match entry and the row of the
// page the item fills; the strip beside it.
TEST_F(BkGoldenTest, TheModelLayoutWithItsPanelOpen) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const uint32_t kind = kGdBookOfLayout[1], book = 60, page = 61;
  WsKitCore::Send(354, Fields({book, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
  const uint32_t mods[2] = {(647u << 20) | kind, (648u << 20) | 0};
  ItCliItemSetDetails(book, 0, 1, TextEncodedOrLiteral(u"Star chart"), 2, mods);
  Place(book, kInvKitBackpack, 0);
  WsKitCore::Send(354, Fields({page, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
  const uint32_t none = 0;
  ItCliItemSetDetails(page, ConstGetItemRecord33(kind)->pages[0].model, 1, TextFromId(1), 0, &none);
  Place(page, kInvKitBackpack, 1);
  ItCliLabelSet(kind, 0, TextEncodedOrLiteral(u"The northern sky"), nullptr, nullptr, nullptr);
  const FrId viewer = view().Open(int32_t(GM_CHILD_BOOK), BkBookProc, 0, 32, u"Book");
  FrSetRect(viewer, Vec2{68, 0}, Vec2{512, 490});
  const BkOpenRec rec{book, 0};
  FrSendMsg(viewer, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
  Frame(100);
  const uint32_t item = page;
  DroppedAt(MakeDragSource(), INV_DRAG_ITEM, &item, sizeof item, Vec2{400, 200});
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/BookModel.png", 648, 466, 2);
}

}  // namespace
