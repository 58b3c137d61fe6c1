// The book viewer: opening books of each layout from the game data's book
// table, the context and the page model, the viewer's events and its content
// frame's page requests, the art set per layout and the buttons' cells.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentBookArt.h"
#include "support/gameui/BkKit.h"
#include "support/ui/UiKitCore.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBook = 60, kOtherBook = 61, kPage = 62;

class BkViewerTest : public BkKit {
 protected:
  // Every texel of a frame's layer-0 models: what its sheet's paper shows.
  static std::vector<uint32_t> PaperTexels(FrId frame) {
    std::vector<uint32_t> out;
    for (HGrModel m : LayerModels(frame, 0)) {
      uint32_t w = 0, h = 0;
      const std::vector<uint32_t> texels = ModelTexels(m, &w, &h);
      out.insert(out.end(), texels.begin(), texels.end());
    }
    return out;
  }

  // The image-list cell a frame's layer-0 model draws (16 cells of 32 x 32 in
  // a 256 x 64 texture), or 15 when it draws nothing.
  static uint32_t DrawnCell(FrId frame) {
    const std::vector<HGrModel> models = LayerModels(frame, 0);
    if (models.empty()) return 15;
    float u = 1, v = 1;
    for (const FrKitVertex& vx : ModelVertices(models[0])) u = std::min(u, vx.u), v = std::min(v, vx.v);
    return uint32_t(std::lround(v * 2)) * 8 + uint32_t(std::lround(u * 8));
  }
};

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

namespace {

// ---- A page frame placed as the leaf ---------------------------------------------------------

// {leaf x, on top, direction} -> the halves' places and widths, the right
// half's content kept at its outer edge, the strips at the fold and their
// opacity, and what shows (halves of 8 units and below do not).
TEST_F(BkViewerTest, APageFrameLiesFlatOrFollowsTheLeafsEdge) {
  struct Case {
    const char* name;
    float x;
    uint32_t onTop, direction;
    bool shown;
    float left, right, width;  // the halves' x, their width
    float content;             // the right half's page, x
    float strip, stripWidth;   // the left strip's x; the right one starts one unit before the fold's right
    float opacity;
  };
  const Case cases[] = {
      {"flat", 300, 1, BK_DIR_FORWARD, true, 0.5f, 256, 256, 256, 0, 0, 1},
      {"forward at 300", 300, 0, BK_DIR_FORWARD, true, 300.5f, 406, 106, 256, 300.5f, 106, 1},
      {"forward near the edge fades", 460, 0, BK_DIR_FORWARD, true, 460.5f, 486, 26, 256, 460.5f, 26, 0.5f},
      {"forward, w 9 (8.5 rounded up)", 495, 0, BK_DIR_FORWARD, true, 495.5f, 504, 9, 257, 495.5f, 9, 0},
      {"forward, w 8", 496, 0, BK_DIR_FORWARD, false, 496.5f, 504, 8, 256, 496.5f, 8, 0},
      {"backward at 100", 100, 0, BK_DIR_BACKWARD, true, 0.5f, 50, 50, -156, 0.5f, 50, 1},
      {"backward near the spine fades", 60, 0, BK_DIR_BACKWARD, true, 0.5f, 30, 30, -196, 0.5f, 30, 0.625f},
      {"backward, wide strips", 400, 0, BK_DIR_BACKWARD, true, 0.5f, 200, 200, 144, 72.5f, 128, 1},
      {"backward, w 9", 18, 0, BK_DIR_BACKWARD, true, 0.5f, 9, 9, -238, 0.5f, 9, 0},
      {"backward, w 8", 16, 0, BK_DIR_BACKWARD, false, 0.5f, 8, 8, -240, 0.5f, 8, 0},
  };
  Book(kBook, kGdBookPages13, 0b11, 0);
  Open(kBook);
  const FrId spread = view().Open(41, BkSpreadProc);
  FrSetRect(spread, Vec2{0, 0}, Vec2{512, 450});
  FrSendMsg(spread, BK_MSG_REFRESH, 1, 0);
  const FrId left = FrGetChild(spread, 0), right = FrGetChild(spread, 1);
  ASSERT_TRUE(left && right);
  const FrId stripA = FrGetChild(spread, 2), stripB = FrGetChild(spread, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BkLeafRec leaf{c.x, c.onTop, c.direction};
    FrSendMsg(spread, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&leaf), 0);
    Frame();
    const float at = GmInputDriver::RootRect(spread).x0;
    auto x = [&](FrId f) { return GmInputDriver::RootRect(f).x0 - at; };
    auto width = [&](FrId f) { return GmInputDriver::RootRect(f).x1 - GmInputDriver::RootRect(f).x0; };
    EXPECT_EQ(FrIsVisible(left) != 0, c.shown);
    EXPECT_EQ(FrIsVisible(right) != 0, c.shown);
    EXPECT_FLOAT_EQ(x(left), c.left);
    EXPECT_FLOAT_EQ(x(right), c.right);
    EXPECT_FLOAT_EQ(width(left), c.width);
    EXPECT_FLOAT_EQ(width(right), c.width);
    EXPECT_FLOAT_EQ(x(FrGetChild(right, 0)), c.content) << "the right half's page";
    EXPECT_FLOAT_EQ(width(FrGetChild(right, 0)), 256) << "a narrowed half keeps its page's width";
    if (c.onTop) {
      EXPECT_FALSE(FrIsVisible(stripA) || FrIsVisible(stripB));
      continue;
    }
    const bool forward = c.direction == BK_DIR_FORWARD;
    const FrId leftStrip = forward ? stripA : stripB, rightStrip = forward ? stripB : stripA;
    EXPECT_EQ(FrIsVisible(leftStrip) != 0, c.shown);
    EXPECT_EQ(FrIsVisible(rightStrip) != 0, c.shown);
    EXPECT_FLOAT_EQ(x(leftStrip), c.strip);
    EXPECT_FLOAT_EQ(width(leftStrip), c.stripWidth);
    EXPECT_FLOAT_EQ(x(rightStrip), c.right - 0.5f);
    EXPECT_FLOAT_EQ(width(rightStrip), c.stripWidth);
    EXPECT_FLOAT_EQ(FrGetOpacity(leftStrip), c.opacity);
    EXPECT_FLOAT_EQ(FrGetOpacity(rightStrip), c.opacity);
    EXPECT_EQ(BkStripMirror(0), forward ? 1u : 0u);
  }
  const BkLeafRec none{300, 0, BK_DIR_NONE};
  FrSendMsg(spread, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&none), 0);
  Frame();
  for (const FrId f : {left, right, stripA, stripB}) EXPECT_FALSE(FrIsVisible(f)) << "no direction hides all four";
}

}  // namespace

namespace {

// The slots whose contents rows a contents half lists.
std::vector<uint32_t> RowSlots(FrId host) {
  std::vector<uint32_t> out;
  const FrId toc = FrGetChild(host, 0);
  for (uint32_t slot = 0; slot < 20; ++slot)
    if (FrGetChild(toc, int32_t(100 + slot))) out.push_back(slot);
  return out;
}
std::vector<uint32_t> Slots(uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t s = first; s <= last; ++s) out.push_back(s);
  return out;
}

// Spread 0 lists slots 1-9 on the left and 10-18 on the right, the cover
// where the right has none; a page spread's halves are made once; spread -1
// leaves no half.
TEST_F(BkViewerTest, ASpreadShowsTheContentsOrAPagesHalves) {
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<uint32_t> left, right;
  };
  const Case cases[] = {
      {"one page", kGdBookOnePage, {1}, {}},
      {"13 pages", kGdBookPages13, Slots(1, 9), Slots(10, 13)},
      {"18 pages", kGdBookPages18, Slots(1, 9), Slots(10, 18)},
  };
  uint32_t id = kBook;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book(++id, c.kind, 1, 0);
    Open(id);
    const FrId spread = view().Open(41, BkSpreadProc);
    FrSendMsg(spread, BK_MSG_REFRESH, 0, 0);
    EXPECT_FALSE(FrGetChild(spread, 0) || FrGetChild(spread, 1));
    EXPECT_EQ(RowSlots(FrGetChild(spread, 4)), c.left);
    EXPECT_EQ(RowSlots(FrGetChild(spread, 5)), c.right);
    FrDestroy(spread);
  }

  Book(++id, kGdBookWithCover, 1, 0);
  Open(id);
  const FrId spread = view().Open(41, BkSpreadProc);
  FrSendMsg(spread, BK_MSG_REFRESH, 0, 0);
  Frame();
  const FrId right = FrGetChild(FrGetChild(spread, 5), 0);
  ASSERT_TRUE(RowSlots(FrGetChild(spread, 5)).empty());
  EXPECT_TRUE(FrIsVisible(FrGetChild(right, 1))) << "the cover picture";
  EXPECT_TRUE(FrIsVisible(FrGetChild(right, 3))) << "the cover text";

  FrSendMsg(spread, BK_MSG_REFRESH, 1, 0);
  const FrId halves[2] = {FrGetChild(spread, 0), FrGetChild(spread, 1)};
  ASSERT_TRUE(halves[0] && halves[1]);
  EXPECT_FALSE(FrGetChild(spread, 4) || FrGetChild(spread, 5)) << "the contents go";
  FrSendMsg(spread, BK_MSG_REFRESH, 2, 0);
  EXPECT_EQ(FrGetChild(spread, 0), halves[0]) << "made once";
  EXPECT_EQ(FrGetChild(spread, 1), halves[1]);
  FrSendMsg(spread, BK_MSG_REFRESH, uintptr_t(-1), 0);
  for (int32_t child : {0, 1, 4, 5}) EXPECT_FALSE(FrGetChild(spread, child)) << child;
}

}  // namespace

namespace {

// A page spread's halves by what the slot holds: a present page's title,
// body and number with its picture and take-out; a missing one's picture
// and words, and the insert icon only while its item is held.
TEST_F(BkViewerTest, APagesHalvesShowWhatTheSlotHolds) {
  const uint32_t kind = kGdBookPages13;  // slot 3's page needs an item
  for (uint32_t slot : {1u, 3u})
    ItCliLabelSet(kind, slot - 1, TextEncodedOrLiteral(u"Title"), nullptr, TextEncodedOrLiteral(u"Body"), nullptr);
  Book(kBook, kind, 0b11, 0);
  Open(kBook);
  const FrId spread = view().Open(41, BkSpreadProc);
  struct Case {
    const char* name;
    uint32_t slot;
    bool hold;
    std::vector<int32_t> shown, hidden;  // the right half's children
  };
  const Case cases[] = {
      {"present", 1, false, {3, 5, 7}, {0, 2, 4, 6}},
      {"missing, its item not held", 3, false, {2, 6, 7}, {0, 3, 4, 5}},
      {"missing, its item held", 3, true, {0, 2, 4, 6, 7}, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hold) Page(kPage, ConstGetItemRecord33(kind)->pages[2].model, 5);
    FrSendMsg(spread, BK_MSG_REFRESH, c.slot, 0);
    const FrId right = FrGetChild(FrGetChild(spread, 1), 0);
    ASSERT_TRUE(right);
    FrSetRect(spread, Vec2{0, 0}, Vec2{512, 450});
    Frame();
    for (int32_t id : c.shown) EXPECT_TRUE(FrIsVisible(FrGetChild(right, id))) << id;
    for (int32_t id : c.hidden) EXPECT_FALSE(FrIsVisible(FrGetChild(right, id))) << id;
    if (c.slot != 3) continue;
    // The missing page's words at their own width, centred under its picture.
    Vec2 picPos, picSize, textPos, textSize;
    FrGetGeometry(FrGetChild(right, 2), &picPos, &picSize, nullptr, nullptr);
    FrGetGeometry(FrGetChild(right, 6), &textPos, &textSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(textSize.x, FrGetPreferredSize(FrGetChild(right, 6), Vec2{1000, 0}).x);
    EXPECT_NEAR(textPos.x + textSize.x / 2, picPos.x + picSize.x / 2, 1);
  }
}

}  // namespace

namespace {

// A click on a contents row's title reaches the turning book through the
// halves' hosts and turns to that page: the flat spread shows its halves.
TEST_F(BkViewerTest, AClickOnAContentsRowTurnsToItsPage) {
  Book(kBook, kGdBookPages13, 0b111, 0);
  Open(kBook);
  Frame();
  // The page frame holding the child `id`, if one does.
  auto holding = [this](int32_t id) {
    for (int32_t i = 0; i < 2; ++i)
      if (FrGetChild(FrGetChild(Content(), i), id)) return FrGetChild(Content(), i);
    return FrId(0);
  };
  ASSERT_TRUE(holding(4));
  const FrId row = FrGetChild(FrGetChild(FrGetChild(holding(4), 4), 0), 102);
  ASSERT_TRUE(row);
  const FrRect r = GmInputDriver::RootRect(FrGetChild(row, 1));
  input().Click(FrButtonLeft, Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
  for (int i = 0; i < 40; ++i) Frame(50);
  EXPECT_FALSE(holding(4)) << "the contents are turned away";
  const FrId page = holding(0);
  ASSERT_TRUE(page) << "a page spread";
  EXPECT_TRUE(FrIsVisible(FrGetChild(page, 0)) && FrIsVisible(FrGetChild(page, 1)));
}

}  // namespace

namespace {

// The pictures (message 70) a picture button is given.
std::vector<BkPictureRec> s_bkPictures;
uint32_t BkPictureSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == BK_MSG_OPEN && p1) s_bkPictures.push_back(*reinterpret_cast<const BkPictureRec*>(p1));
  return FrCallNextProc(msg, p1, p2);
}

// The left half by its slot: the page's picture as its entry says (a file or
// a portrait, large or small) on the plain sheet, or no picture on the
// highlighted sheet; take-out only for a present page that may leave the book.
TEST_F(BkViewerTest, ALeftHalfShowsThePagesPictureOrTheHighlightedSheet) {
  for (ContentUiFile& f : ContentBookArt())
    if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, std::move(f.bytes));
  const uint32_t kind = kGdBookGrid7;  // entry flags of slots 1 to 5: 1, 5, 7, 4, 6
  Book(kBook, kind, 0b01111, 0);        // slot 5 missing
  Open(kBook);
  BkArtBuild(0);  // the grid book built its own set; the halves draw the turning book's sheets
  const FrId spread = view().Open(41, BkSpreadProc);
  FrSetRect(spread, Vec2{0, 0}, Vec2{512, 450});
  FrSendMsg(spread, BK_MSG_REFRESH, 1, 0);
  const FrId left = FrGetChild(FrGetChild(spread, 0), 0);
  ASSERT_TRUE(left);
  const FrId picture = FrGetChild(left, 3);
  FrAddHandler(picture, BkPictureSpyProc, 0);
  struct Case {
    const char* name;
    uint32_t slot;
    bool picture;
    uint32_t fileFlag, sizeKind;  // sizeKind 1 large, 0 small
    bool takeOut;
  };
  const Case cases[] = {
      {"a large portrait", 1, true, 0, 1, false},
      {"a small portrait that may leave", 3, true, 0, 0, true},
      {"a large file picture that may leave", 4, true, 1, 1, true},
      {"a missing page that would leave", 5, false, 0, 0, false},
  };
  std::vector<uint32_t> plain, highlighted;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_bkPictures.clear();
    FrSendMsg(spread, BK_MSG_REFRESH, c.slot, 0);
    Frame();
    EXPECT_EQ(FrIsVisible(picture) != 0, c.picture);
    EXPECT_EQ(FrIsVisible(FrGetChild(left, 0)) != 0, c.takeOut) << "take-out";
    const std::vector<uint32_t> paper = PaperTexels(left);
    ASSERT_FALSE(paper.empty()) << "the sheet's paper";
    if (!c.picture) {
      highlighted = paper;
      continue;
    }
    if (plain.empty()) plain = paper;
    EXPECT_EQ(paper, plain) << "the plain sheet under every picture";
    ASSERT_EQ(s_bkPictures.size(), 1u);
    const BkPictureRec& p = s_bkPictures[0];
    EXPECT_EQ(p.fileFlag, c.fileFlag);
    EXPECT_EQ(p.picture, ConstGetItemRecord33(kind)->pages[c.slot - 1].picture);
    EXPECT_EQ(p.sizeKind, c.sizeKind);
    EXPECT_EQ(p.greyed, 0u);
  }
  EXPECT_NE(highlighted, plain) << "a page without its picture lies on the highlighted sheet";
  BkArtFree();
}

// The book action button shows by the book's flags and works only in map
// instances of type 0.
TEST_F(BkViewerTest, TheBookActionShowsByTheBooksFlagsAndWorksOnlyInInstancesOfType0) {
  struct Case {
    const char* name;
    uint32_t kind, instanceType;
    bool shown, enabled;
  };
  const Case cases[] = {
      {"a book without the action", kGdBookPages13, 0, false, true},
      {"in an instance of type 0", kGdBookWithCover, 0, true, true},
      {"in an instance of type 2", kGdBookWithCover, 2, true, false},
  };
  uint32_t id = kBook;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsCliGetContext()->instanceType = c.instanceType;
    Book(++id, c.kind, 1, 0);
    Open(id);
    const FrId spread = view().Open(41, BkSpreadProc);
    FrSendMsg(spread, BK_MSG_REFRESH, 1, 0);
    const FrId action = FrGetChild(FrGetChild(FrGetChild(spread, 0), 0), 1);
    ASSERT_TRUE(action);
    EXPECT_EQ(FrIsVisible(action) != 0, c.shown);
    EXPECT_EQ(FrIsEnabled(action) != 0, c.enabled);
    FrDestroy(spread);
  }
  MsCliGetContext()->instanceType = 0;
}

}  // namespace

namespace {

// A contents row's icon by its page: a tick for a present page, nothing for a
// missing page whose item is not carried, the live insert icon (the model
// layout's own in a layout-1 book) for a carried one, which alone takes the
// mouse; layout-1 books show no page numbers or leaders.
TEST_F(BkViewerTest, AContentsRowsIconAndNumberFollowThePage) {
  struct Case {
    const char* name;
    uint32_t kind, mask, slot;
    bool carried;
    uint32_t cell;
    bool live, number;
  };
  const uint32_t layout1 = kGdBookOfLayout[1];
  const Case cases[] = {
      {"present", kGdBookPages13, 0b111, 3, false, 9, false, true},
      {"missing, not carried", kGdBookPages13, 0b011, 3, false, 15, false, true},
      {"missing, carried", kGdBookPages13, 0b011, 3, true, 12, true, true},
      {"layout 1, present", layout1, 0b1, 1, false, 9, false, false},
      {"layout 1, missing, carried", layout1, 0b0, 1, true, 6, true, false},
  };
  uint32_t id = kBook;
  input().Move(Vec2{1000, 700});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book(++id, c.kind, c.mask, 0);
    if (c.carried) Page(++id, ConstGetItemRecord33(c.kind)->pages[c.slot - 1].model, 5);
    Open(id - c.carried);
    BkArtBuild(0);
    const FrId row = view().Open(41, BkTocRowProc);
    FrSetRect(row, Vec2{0, 0}, Vec2{240, 24});
    FrSendMsg(row, BK_MSG_OPEN, c.slot, 0);
    Frame();
    const FrId icon = FrGetChild(row, 0);
    EXPECT_EQ(DrawnCell(icon), c.cell);
    EXPECT_EQ(FrIsEnabled(icon) != 0, c.live);
    EXPECT_EQ(FrIsVisible(FrGetChild(row, 3)) != 0, c.number) << "page number";
    EXPECT_EQ(FrIsVisible(FrGetChild(row, 2)) != 0, c.number) << "leader";
    FrDestroy(row);
    if (c.carried) WsKitCore::Send(336, Fields({kInvKitOwner, id}));
    Frame();
  }
  BkArtFree();
}

// A click on a missing page's contents icon asks for the page while its item
// is carried; otherwise the icon takes no click and the row turns to the page.
TEST_F(BkViewerTest, AClickOnAContentsIconInsertsTheCarriedPageOrTurnsToIt) {
  const uint32_t kind = kGdBookPages13;  // slot 3's page needs an item
  for (bool carried : {true, false}) {
    SCOPED_TRACE(carried ? "carried" : "not carried");
    Book(kBook, kind, 0b011, 0);
    if (carried) Page(kPage, ConstGetItemRecord33(kind)->pages[2].model, 5);
    Open(kBook);
    Frame();
    SentOf(0);
    FrId toc = 0;
    for (int32_t i = 0; i < 2 && !toc; ++i) toc = FrGetChild(FrGetChild(Content(), i), 4);
    ASSERT_TRUE(toc);
    const FrId row = FrGetChild(FrGetChild(toc, 0), 103);
    ASSERT_TRUE(row);
    const FrRect r = GmInputDriver::RootRect(FrGetChild(row, 0));
    input().Click(FrButtonLeft, Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
    for (int i = 0; i < 40; ++i) Frame(50);
    const std::vector<std::vector<uint32_t>> asked = carried ? std::vector<std::vector<uint32_t>>{{kBook, kPage, 2}}
                                                             : std::vector<std::vector<uint32_t>>{};
    EXPECT_EQ(SentOf(108), asked);
    bool turned = false;
    for (int32_t i = 0; i < 2; ++i) turned = turned || FrGetChild(FrGetChild(Content(), i), 0);
    EXPECT_EQ(turned, !carried) << "the row turns to its page";
    FrDestroy(viewer_);
    viewer_ = 0;
    if (carried) WsKitCore::Send(336, Fields({kInvKitOwner, kPage}));
    Frame();
  }
}

}  // namespace

namespace {

// The spreads (message 71) each page frame is told, in order.
std::vector<std::pair<FrId, int32_t>> s_bkSpreadsTold;
uint32_t BkSpreadSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == BK_MSG_REFRESH) s_bkSpreadsTold.emplace_back(msg->frameId, int32_t(p1));
  return FrCallNextProc(msg, p1, p2);
}

// Each tick hands the revealed and the current spread to the two page frames:
// a frame is told its spread once when it changes, not on every tick; at the
// end of a turn one frame shows the reached spread and the other nothing.
TEST_F(BkViewerTest, APageFrameIsToldItsSpreadOnceWhenItChanges) {
  struct Case {
    int32_t to;
    std::vector<int32_t> first, second;  // what page frames 0 and 1 are told
    int32_t showing;                     // the page frame showing the reached spread
  };
  const Case cases[] = {
      {0, {}, {}, 1},               // the open spread: nothing moves
      {1, {1}, {-1}, 0},            // one turn: the leaf's spread becomes the current one
      {2, {1, -1}, {2}, 1},         // two chained turns
      {5, {3, 5}, {2, 4, -1}, 0},   // a jump to 2, then three turns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Book(kBook, kGdBookPages13, 0b111, 0);
    Open(kBook);
    const FrId pages[2] = {FrGetChild(Content(), 0), FrGetChild(Content(), 1)};
    for (FrId page : pages) FrAddHandler(page, BkSpreadSpyProc, 0);
    s_bkSpreadsTold.clear();
    FrNotifyParent(pages[0], 13, uint32_t(c.to), 0);
    for (int i = 0; i < 120; ++i) Frame(50);
    std::vector<int32_t> told[2];
    for (const auto& [frame, spread] : s_bkSpreadsTold) told[frame == pages[0] ? 0 : 1].push_back(spread);
    EXPECT_EQ(told[0], c.first);
    EXPECT_EQ(told[1], c.second);
    const FrId shown = pages[c.showing], other = pages[1 - c.showing];
    EXPECT_TRUE(FrGetChild(shown, c.to == 0 ? 4 : 0)) << "the reached spread";
    for (int32_t child : {0, 1, 4, 5}) EXPECT_FALSE(FrGetChild(other, child)) << "the other shows nothing";
    FrDestroy(viewer_);
    viewer_ = 0;
    Frame();
  }
}

// A page frame handed another page lays the new body out for its own length
// and shows it from its top; the same page refreshed keeps its place. A row
// of the contents turns to page 4 (a jump to page 1 and three chained turns)
// in the frame that showed page 2; the arrow back to the contents (a jump to
// page 3 and three chained turns) hands page 4's frame page 2 again.
TEST_F(BkViewerTest, TurningToAnotherPageScrollsTheBodyToTheTop) {
  const uint32_t kind = kGdBookPages13;
  // Pages 2 and 4 longer than a page, 4 twice 2: a body kept at page 2's
  // length, or a position kept from page 4, shows.
  auto lines = [](int n) {
    std::u16string body;
    for (int i = 0; i < n; ++i) body += u"The road went on past the mill and over the hill. ";
    return body;
  };
  const std::u16string bodies[4] = {lines(2), lines(20), lines(2), lines(40)};
  for (uint32_t slot = 1; slot <= 4; ++slot)
    ItCliLabelSet(kind, slot - 1, TextEncodedOrLiteral(u"Title"), nullptr, TextEncodedOrLiteral(bodies[slot - 1].c_str()),
                  nullptr);
  Book(kBook, kind, 0b1111, 0);
  Open(kBook);
  Frame();
  auto centre = [](FrId frame) {
    const FrRect r = GmInputDriver::RootRect(frame);
    return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  };
  // The page frame showing a page spread, and its right half's body.
  auto pageFrame = [this] {
    for (int32_t i = 0; i < 2; ++i)
      if (FrGetChild(FrGetChild(Content(), i), 1)) return FrGetChild(Content(), i);
    return FrId(0);
  };
  auto bodyOf = [](FrId page) { return FrGetChild(FrGetChild(FrGetChild(page, 1), 0), 3); };
  auto scroll = [&](FrId page) { return CtlViewGetScrollV(bodyOf(page)).position; };

  // Frames of 50 ms until the spread `spread` has been handed to a page frame.
  auto until = [this](int32_t spread) {
    auto told = [spread](const std::pair<FrId, int32_t>& t) { return t.second == spread; };
    for (int i = 0; i < 80 && std::none_of(s_bkSpreadsTold.begin(), s_bkSpreadsTold.end(), told); ++i) Frame(50);
  };
  for (int32_t i = 0; i < 2; ++i) FrAddHandler(FrGetChild(Content(), i), BkSpreadSpyProc, 0);
  s_bkSpreadsTold.clear();

  FrId toc = 0;
  for (int32_t i = 0; i < 2 && !toc; ++i) toc = FrGetChild(FrGetChild(Content(), i), 4);
  ASSERT_TRUE(toc);
  input().Click(FrButtonLeft, centre(FrGetChild(FrGetChild(FrGetChild(toc, 0), 104), 1)));
  until(4);
  until(-1);  // the last turn is over: nothing is revealed
  const FrId page = pageFrame();
  ASSERT_TRUE(page) << "page 4 is open";
  ASSERT_EQ(std::count(s_bkSpreadsTold.begin(), s_bkSpreadsTold.end(), std::make_pair(page, 2)), 1)
      << "page 2's frame shows page 4";
  // As a frame of its own measures page 4's body in the room beside the bar.
  const FrId bar = FrGetChild(bodyOf(page), CTL_VIEW_CHILD_VBAR);
  ASSERT_TRUE(bar) << "the body is longer than the page";
  Vec2 room{0, 0}, barSize{0, 0}, laid{0, 0};
  FrGetGeometry(bodyOf(page), nullptr, &room, nullptr, nullptr);
  FrGetGeometry(bar, nullptr, &barSize, nullptr, nullptr);
  FrGetGeometry(CtlViewGetContent(bodyOf(page)), nullptr, &laid, nullptr, nullptr);
  const FrId alone = view().Open(42, BkMarkedTextProc);
  CtlTextMlSetText(alone, TextEncodedOrLiteral(bodies[3].c_str()));
  EXPECT_EQ(laid.y, FrGetPreferredSize(alone, Vec2{room.x - barSize.x, 0}).y) << "page 4's body laid out whole";
  for (int i = 0; i < 3; ++i) input().Wheel(-120, centre(bodyOf(page)));
  for (int i = 0; i < 10; ++i) Frame(50);
  const int32_t scrolled = scroll(page);
  ASSERT_GT(scrolled, 0) << "the wheel scrolls the body down";

  GameEvtSend<GameEvtItemChanged>(kBook);
  Frame(50);
  EXPECT_EQ(scroll(page), scrolled) << "the same page refreshed keeps its place";

  s_bkSpreadsTold.clear();
  input().Click(FrButtonLeft, centre(FrGetChild(Content(), 3)));
  until(2);
  ASSERT_EQ(s_bkSpreadsTold.front(), std::make_pair(page, 2)) << "page 4's frame is handed page 2";
  Frame(0);
  EXPECT_EQ(scroll(page), 0) << "page 2 from its top";
}

}  // namespace
