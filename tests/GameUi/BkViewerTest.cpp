// The book viewer: opening books of each layout from the game data's book
// table, the context and the page model, the viewer's events and its content
// frame's page requests, the art set per layout and the buttons' cells.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/gameui/BkKit.h"
#include "support/ui/UiKitCore.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBook = 60, kOtherBook = 61, kPage = 62;

class BkViewerTest : public BkKit {};

TEST_F(BkViewerTest, OpeningFillsTheContextFromTheKindsRowAndMakesTheLayoutsFrame) {
  const FrProc procs[4] = {BkTurnBookProc, BkModelLayoutProc, BkGridLayoutProc, BkPictureLayoutProc};
  for (uint32_t layout = 0; layout < 4; ++layout) {
    SCOPED_TRACE(layout);
    const uint32_t kind = kGdBookOfLayout[layout];
    const ConstItemRecord33* row = ConstGetItemRecord33(kind);
    const uint32_t pages = uint32_t(row->pagesEnd - row->pages);
    Book(kBook + 10 * layout, kind, 1, layout);
    Open(kBook + 10 * layout);
    const BkContext* c = BkContextGet();
    EXPECT_EQ(c->kind, kind);
    EXPECT_EQ(c->layout, layout);
    EXPECT_EQ(c->bookFlags, row->bookFlags);
    EXPECT_EQ(c->coverText, row->coverText);
    EXPECT_EQ(c->slots, pages + 1);
    EXPECT_EQ(c->presentMask, 1u);
    ASSERT_NE(Content(), 0u);
    EXPECT_TRUE(FrHasHandler(Content(), procs[layout]));
  }
}

TEST_F(BkViewerTest, AnotherBookOfTheSameLayoutKeepsTheFrameAndOfAnotherLayoutMakesANewOne) {
  Book(kBook, kGdBookOfLayout[0], 0, 0);
  Book(kOtherBook, kGdBookPages18, 0, 1);
  Book(kOtherBook + 1, kGdBookOfLayout[3], 0, 2);
  Open(kBook);
  const FrId first = Content();
  Open(kOtherBook);
  EXPECT_EQ(Content(), first) << "both turning books";
  EXPECT_EQ(BkContextGet()->slots, 19u);
  Open(kOtherBook + 1);
  EXPECT_NE(Content(), first);
  EXPECT_FALSE(FrExists(first)) << "the turning book's frame is gone";
  // Opening the open book again closes the viewer.
  Open(kOtherBook + 1);
  EXPECT_TRUE(ViewerGone());
}

TEST_F(BkViewerTest, WhatTheServerGetsWrongIsMended) {
  // An item of a kind that holds no book opens nothing.
  Book(kBook, kGdBookNoBook, 0, 0);
  Open(kBook);
  EXPECT_EQ(BkContextGet()->kind, BK_KIND_NONE);
  EXPECT_EQ(Content(), 0u);
  // A mask with bits past the book's four pages keeps the book's own.
  Book(kOtherBook, kGdBookOfLayout[0], 0x3F5, 1);
  Open(kOtherBook);
  EXPECT_EQ(BkContextGet()->presentMask, 0x5u);
  EXPECT_TRUE(BkIsPagePresent(3));
  EXPECT_FALSE(BkIsPagePresent(4));
}

TEST_F(BkViewerTest, TheContentFramesNotificationsBecomeThePageRequests) {
  const uint32_t kind = kGdBookPages13;  // every third page needs an item
  const uint32_t model = ConstGetItemRecord33(kind)->pages[2].model;
  Book(kBook, kind, 0b11, 0);
  Open(kBook);
  SentOf(0);
  // {code, slot} -> what the item client sends
  Notify(BK_NOTIFY_ACTION, 0);
  EXPECT_EQ(SentOf(107), (std::vector<std::vector<uint32_t>>{{kBook}}));
  Notify(BK_NOTIFY_INSERT, 3);
  EXPECT_TRUE(SentIds().empty()) << "no item of the page's model is held";
  Page(kPage, model, 5);
  Notify(BK_NOTIFY_INSERT, 3);
  EXPECT_EQ(SentOf(108), (std::vector<std::vector<uint32_t>>{{kBook, kPage, 2}}));
  Notify(BK_NOTIFY_TAKE_OUT, 2);
  const auto taken = SentOf(109);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0][0], kBook);
  EXPECT_EQ(taken[0][1], 1u);
  Notify(BK_NOTIFY_CLOSE, 0);
  EXPECT_TRUE(ViewerGone());
}

// Counts the refreshes (message 71) its frame gets.
uint32_t s_bkRefreshes = 0;
uint32_t BkRefreshSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == BK_MSG_REFRESH) ++s_bkRefreshes;
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(BkViewerTest, EventsRefreshOrCloseTheViewer) {
  enum Act { kOtherMoved, kBookLeft, kServerCloses, kKey, kKeyWithPreference, kKeyAfterPreferenceCleared,
             kBookChanged, kOtherChanged };
  struct Case {
    const char* what;
    Act act;
    bool closes;
    uint32_t refreshes;  // message 71 on the content frame
  };
  const Case cases[] = {
      {"another item moved", kOtherMoved, false, 0},
      {"the book left its bag", kBookLeft, true, 0},
      {"the server closes the book", kServerCloses, true, 0},
      {"key 9", kKey, true, 0},
      {"key 9 with preference 69", kKeyWithPreference, false, 0},
      // Clearing the preference must register the hotkey again.
      {"key 9 after preference 69 was set and cleared", kKeyAfterPreferenceCleared, true, 0},
      {"the open book changed", kBookChanged, false, 1},
      {"another book changed", kOtherChanged, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book(kBook, kGdBookOfLayout[0], 1, 0);
    Book(kOtherBook, kGdBookOfLayout[0], 1, 1);
    Open(kBook);
    const FrId content = Content();
    FrAddHandler(content, BkRefreshSpyProc, 0);
    s_bkRefreshes = 0;
    // Nothing holds the focus: the key reaches the viewer only through its hotkey.
    FrSetFocus(0);
    switch (c.act) {
      case kOtherMoved: MoveTo(kOtherBook, kInvKitBackpack, 9); break;
      case kBookLeft: WsKitCore::Send(336, Fields({kInvKitOwner, kBook})); break;
      case kServerCloses: WsKitCore::Send(313, Fields({0})); break;
      case kKeyAfterPreferenceCleared:
        PrSetBool(BK_PREF_NO_CLOSE_KEY, 1);
        Frame();
        PrSetBool(BK_PREF_NO_CLOSE_KEY, 0);
        Frame();
        input().KeyDown(BK_CLOSE_KEY), input().KeyUp(BK_CLOSE_KEY);
        break;
      case kKeyWithPreference: PrSetBool(BK_PREF_NO_CLOSE_KEY, 1); [[fallthrough]];
      case kKey: input().KeyDown(BK_CLOSE_KEY), input().KeyUp(BK_CLOSE_KEY); break;
      case kBookChanged: GameEvtSend<GameEvtItemChanged>(kBook); break;
      case kOtherChanged: GameEvtSend<GameEvtItemChanged>(kOtherBook); break;
    }
    EXPECT_EQ(ViewerGone(), c.closes);
    EXPECT_EQ(s_bkRefreshes, c.refreshes);
    if (!c.closes) EXPECT_EQ(Content(), content) << "the same content frame";
    if (FrExists(viewer_)) FrDestroy(viewer_);
    viewer_ = 0;
    PrSetBool(BK_PREF_NO_CLOSE_KEY, 0);
    Frame();
  }
}

TEST_F(BkViewerTest, ThePageModelAnswersForEverySlot) {
  const uint32_t kind = kGdBookPages13;
  const uint32_t model = ConstGetItemRecord33(kind)->pages[2].model;
  Book(kBook, kind, 0b1, 0);
  Page(kPage, model, 1);
  Item(kOtherBook, {});  // no collection record
  ItCliLabelSet(kind, 0, u"Title", nullptr, nullptr, nullptr);
  ItCliLabelSet(kind, 2, u"Found", u"Lost", nullptr, nullptr);
  ItCliLabelSet(kind, 3, u"Kept", u"", nullptr, nullptr);
  Open(kBook);
  EXPECT_TRUE(BkIsPagePresent(0));
  EXPECT_TRUE(BkIsPagePresent(1));
  EXPECT_FALSE(BkIsPagePresent(3));
  EXPECT_EQ(BkFindPageOfItem(kPage), 3);
  EXPECT_EQ(BkFindPageOfItem(kOtherBook), -1);
  EXPECT_EQ(BkGetHeldPageItem(3), kPage);
  EXPECT_EQ(BkGetHeldPageItem(1), 0u) << "a page that needs no item";
  EXPECT_EQ(BkSlotToPageIndex(13), 12u);
  // {slot} -> title: the contents' heading, a present page's title, a missing
  // page's missing-title, a missing page without one.
  EXPECT_EQ(std::u16string(BkPageTitle(BkPageInfoGet(0))), std::u16string(TextFromId(71972)));
  EXPECT_EQ(std::u16string(BkPageTitle(BkPageInfoGet(1))), u"Title");
  EXPECT_EQ(std::u16string(BkPageTitle(BkPageInfoGet(3))), u"Lost");
  EXPECT_EQ(BkPageTitle(BkPageInfoGet(2)), nullptr);
  EXPECT_EQ(std::u16string(BkPageTitle(BkPageInfoGet(4))), u"Kept") << "an empty missing-title is none";
  EXPECT_XQ_ASSERT(BkSlotToPageIndex(0), "page index");
  EXPECT_XQ_ASSERT(BkSlotToPageIndex(14), "page index");
}

TEST_F(BkViewerTest, EachLayoutsArtSetHoldsItsOwnArt) {
  const std::vector<std::vector<uint32_t>> held = {
      {3, 4, 5, 6, 8, 9, 10}, {0, 1, 2, 6}, {}, {7}};
  for (uint32_t layout = 0; layout < 4; ++layout) {
    BkArtBuild(layout);
    std::vector<uint32_t> got;
    for (uint32_t art = 0; art < BK_ART_COUNT; ++art)
      if (BkArtHas(art)) got.push_back(art);
    EXPECT_EQ(got, held[layout]) << layout;
  }
  BkArtFree();
  EXPECT_XQ_ASSERT(BkArtGetMaterial(3), "no art set");
  BkArtBuild(2);
  EXPECT_XQ_ASSERT(BkArtGetMaterial(3), "does not hold");
  BkArtFree();
}

TEST(BkIconCellTest, TheCellComesFromTheStateAndVariant) {
  struct Case {
    uint32_t override, variant, live, cell;
  };
  const Case cases[] = {
      {0, 3, 2, 9},                // a present page: cell 9 whatever the live state
      {BK_ICON_LIVE, 4, 1, 13},    // an insert icon under the mouse
      {BK_ICON_LIVE, 4, 2, 14},    // held or disabled
      {BK_ICON_LIVE, 2, 0, 6},     // the layout-1 insert icon
      {BK_ICON_LIVE, 5, 0, 15},    // variant 5 draws nothing...
      {0, 5, 0, 15},               // ...in any state
      {1, 5, 0, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BkIconCell(c.override, c.variant, c.live), c.cell) << c.override << " " << c.variant << " " << c.live;
}

}  // namespace

namespace {

TEST_F(BkViewerTest, EachStripProcedureKeepsOneMirrorFlagForAllItsFrames) {
  const FrId a1 = view().Open(41, BkStripAProc), a2 = view().Open(42, BkStripAProc);
  const FrId b1 = view().Open(43, BkStripBProc);
  FrSendMsg(a1, 70, 1, 0);
  EXPECT_EQ(BkStripMirror(0), 1u) << "strip A mirrors";
  EXPECT_EQ(BkStripMirror(1), 0u) << "strip B keeps its own";
  FrSendMsg(b1, 70, 1, 0);
  FrSendMsg(a2, 70, 0, 0);
  EXPECT_EQ(BkStripMirror(0), 0u);
  EXPECT_EQ(BkStripMirror(1), 1u);
}

// ---- The shared pieces: image lists, the edge ornament, the scroll bar ----------------------

uint32_t LiveImageLists() { return UiKitLiveHandles()["HFrameImageList"]; }

TEST_F(BkViewerTest, EachProceduresImageListsAreMadeOnceAndReleasedOnMessage6) {
  struct Case {
    const char* what;
    FrProc proc;
    uint32_t lists;
  };
  const Case cases[] = {
      {"icon button", BkButtonAProc, 1},
      {"arrow button (both lists)", BkButtonBProc, 2},
      {"scroll bar", BkScrollBarProc, 1},
  };
  auto classMsg = [](FrProc proc, uint32_t message) {
    FrMsgRec rec = {0, message, nullptr, 0, 0, 0};
    return proc(&rec, 0, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId frame = view().Open(41, c.proc);  // the class is in use: its lists exist
    const uint32_t live = LiveImageLists();
    classMsg(c.proc, FR_MSG_CLASS_LAST_GONE);
    EXPECT_EQ(LiveImageLists(), live - c.lists) << "released";
    classMsg(c.proc, FR_MSG_CLASS_FIRST_USE);
    EXPECT_EQ(LiveImageLists(), live) << "made again";
    EXPECT_XQ_ASSERT(classMsg(c.proc, FR_MSG_CLASS_FIRST_USE), "a second image list");
    FrDestroy(frame);
  }
}

struct BkEdgeAsk {
  bool mirrored;
  FrRect rect;
};
const BkEdgeAsk* s_bkEdgeAsk = nullptr;
uint32_t BkEdgePainterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS && s_bkEdgeAsk) {
    BkArtDrawEdge(msg->frameId, s_bkEdgeAsk->mirrored, s_bkEdgeAsk->rect);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(BkViewerTest, TheOrnamentSitsAtTheOuterEdgeAndIsReversedWhenMirrored) {
  struct Case {
    BkEdgeAsk ask;
    float xAtU0, xAtU1, y0, y1;  // where the texture's left and right edges land
  };
  const Case cases[] = {
      {{false, {0, 0, 256, 450}}, 192, 256, 2, 66},
      {{false, {10, 20, 100, 60}}, 36, 100, 22, 86},  // higher than the rectangle itself
      {{true, {0, 0, 256, 450}}, 60, -4, 2, 66},
      {{true, {30, 5, 90, 400}}, 90, 26, 7, 71},
  };
  BkArtBuild(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ask.mirrored << " " << c.ask.rect.x0 << "," << c.ask.rect.y0);
    s_bkEdgeAsk = &c.ask;
    const FrId frame = view().Open(41, BkEdgePainterProc);
    FrSetRect(frame, Vec2{0, 0}, Vec2{300, 500});
    Frame();
    const std::vector<HGrModel> models = LayerModels(frame, 1);
    ASSERT_EQ(models.size(), 1u) << "art 10 on content layer 1";
    float u0x = -1000, u1x = -1000, ymin = 1e9f, ymax = -1e9f;
    for (const FrKitVertex& v : ModelVertices(models[0])) {
      (v.u == 0 ? u0x : u1x) = v.x;
      ymin = std::min(ymin, v.y), ymax = std::max(ymax, v.y);
    }
    EXPECT_EQ(u0x, c.xAtU0);
    EXPECT_EQ(u1x, c.xAtU1);
    EXPECT_EQ(ymin, c.y0);
    EXPECT_EQ(ymax, c.y1);
    FrDestroy(frame);
    s_bkEdgeAsk = nullptr;
  }
  BkArtFree();
}

// A content frame five times as tall as the view.
uint32_t BkTallPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
    if (rec && rec->answer) *rec->answer = Vec2{180, 400};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(BkViewerTest, TheSkinnedViewsBarIsTheBooksAndDrawsItsOwnParts) {
  const CtlViewContentRec content{0, BkTallPageProc, 0};
  const FrId scroller = view().Open(41, BkScrollViewProc, reinterpret_cast<uintptr_t>(&content), CTL_VIEW_VERT);
  FrSetRect(scroller, Vec2{0, 0}, Vec2{200, 80});
  Frame();
  const FrId bar = FrGetChild(scroller, CTL_VIEW_CHILD_VBAR);
  ASSERT_NE(bar, 0u) << "the content is taller than the view";
  EXPECT_TRUE(FrHasHandler(bar, BkScrollBarProc));
  CtlScrollMetrics metrics{0, 0};
  FrSendMsg(bar, CTL_SCROLL_MSG_METRICS, reinterpret_cast<uintptr_t>(&metrics), 0);
  EXPECT_EQ(metrics.thickness, 16.0f);
  EXPECT_EQ(metrics.arrowLength, 16.0f);
  Vec2 barSize{0, 0};
  FrGetGeometry(bar, nullptr, &barSize, nullptr, nullptr);
  EXPECT_EQ(barSize.x, 16.0f) << "as thick as the book's metrics";
  // What the bar shows: each arrow one cell of the 64 x 16 list (the centre
  // of its texture coordinates; the back arrow at the top), the track one
  // textured quad along the bar, the thumb a nine-grid above them.
  struct Shown {
    int32_t topCell = -1, bottomCell = -1;
    uint32_t trackQuads = 0, gridModels = 0;
  };
  auto shown = [&] {
    Shown out;
    for (uint32_t layer = 0; layer < 10; ++layer)
      for (HGrModel m : LayerModels(bar, layer)) {
        const std::vector<FrKitVertex> vs = ModelVertices(m);
        if (vs.size() == 16) {
          ++out.gridModels;
          continue;
        }
        if (vs.size() != 4) continue;
        float u = 0, ymin = 1e9f, ymax = -1e9f;
        for (const FrKitVertex& v : vs) u += v.u, ymin = std::min(ymin, v.y), ymax = std::max(ymax, v.y);
        u /= 4;
        if (ymax - ymin > 16) ++out.trackQuads;
        else (ymin >= 40 ? out.topCell : out.bottomCell) = int32_t(u * 4);
      }
    return out;
  };
  struct Case {
    const char* what;
    float pressAtY;  // -1: nothing pressed
    int32_t topCell, bottomCell;
  };
  const Case cases[] = {
      {"nothing pressed", -1, 0, 1},
      {"the forward arrow held", 8, 0, 3},
      {"the back arrow held", 72, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec2 at = FrMapPoint(bar, Vec2{8, c.pressAtY}, 0);
    if (c.pressAtY >= 0) input().Press(FrButtonLeft, at);
    FrInvalidate(bar);
    Frame();
    const Shown got = shown();
    EXPECT_EQ(got.topCell, c.topCell);
    EXPECT_EQ(got.bottomCell, c.bottomCell);
    EXPECT_EQ(got.trackQuads, 1u);
    EXPECT_EQ(got.gridModels, 1u);
    if (c.pressAtY >= 0) input().Release(FrButtonLeft, at);
    Frame();
  }
  FrDestroy(scroller);
}

}  // namespace
