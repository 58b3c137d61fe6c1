// The tip, hint, panel and caption skins: margins, layers and close boxes by
// handler flags, and the names other windows reach them by.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>

namespace {

// The helpers put one skin on a fresh frame and then question it by direct message, so a skin's
// answers can be checked without any mouse input or layout pass.
class UiCtlSkinTest : public UiKit {
 protected:
  // The frame is made with procedure 0 and the skin added on top, so what the skin does not answer
  // falls through to procedure 0. The frame is 200 wide and 120 high, and the caller destroys it.
  FrId Skinned(FrProc skin, uint32_t flags) {
    const FrId f = Create(0, 0);
    FrSetRect(f, {100, 100}, {200, 120});
    FrAddHandlerEx(f, skin, flags, 0);
    return f;
  }
  // The array starts at -1, a value that none of the skins' expected margins uses, so a margin
  // that nobody wrote can be told from one set to 0.
  static std::array<float, 4> SkinMargins(FrId f) {
    std::array<float, 4> m = {-1, -1, -1, -1};
    FrSendToTop(FrStackFromId(f), FR_MSG_MARGINS, 0, uintptr_t(m.data()));
    return m;
  }
  // The record's 200 by 120 repeats the size given in Skinned and must change with it. The code
  // starts at 0, so a skin that claims nothing reads back as 0.
  static uint32_t SkinHit(FrId f, float x, float y) {
    uint32_t code = 0;
    FrHitRec rec = {x, y, 200, 120, &code};
    FrSendToTop(FrStackFromId(f), FR_MSG_HIT_OUTER, uintptr_t(&rec), 0);
    return code;
  }
};

struct UiSkinRow {
  const char* name;
  FrProc skin;
  uint32_t flags;
  // The fourth value is the one that grows for a close box or a caption.
  std::array<float, 4> margins;  // all -1: left to the handler below
  std::array<size_t, 4> layers;  // models in layers 0 to 3 after a frame
  size_t layer9;
};

// Handler flag 1 means different things by skin. On a tip or hint it adds a close box: one more
// model in layer 2 and a larger fourth margin (9 to 20, 12 to 26). On the panel it moves the
// single model from layer 0 to layer 9 and leaves the margins to the handler below.
TEST_F(UiCtlSkinTest, MarginsAndLayersByFlags) {
  const float n = -1;
  const UiSkinRow rows[] = {
      {"tip", UiCtlTipProc, 0, {7, 9, 7, 9}, {0, 1, 0, 0}, 0},
      {"tip with close box", UiCtlTipProc, 1, {7, 9, 7, 20}, {0, 1, 1, 0}, 0},
      {"hint", UiCtlHintProc, 0, {10, 12, 10, 12}, {0, 1, 0, 0}, 0},
      {"hint 2 with close box", UiCtlHintProc, 3, {10, 12, 10, 26}, {0, 1, 1, 0}, 0},
      {"hint 4 with close box", UiCtlHintProc, 5, {10, 12, 10, 26}, {0, 1, 1, 0}, 0},
      {"panel", UiCtlPanelProc, 0, {6, 4, 6, 4}, {1, 0, 0, 0}, 0},
      {"panel 0x08", UiCtlPanelProc, 8, {4, 9, 4, 10}, {1, 0, 0, 0}, 0},
      {"panel 0x10 half", UiCtlPanelProc, 0x30, {6, 4, 6, 4}, {1, 0, 0, 0}, 0},
      {"panel overlay", UiCtlPanelProc, 1, {n, n, n, n}, {0, 0, 0, 0}, 1},
      {"caption", UiCtlCaptionProc, 0, {0, 0, 0, 20}, {1, 0, 0, 0}, 0},
  };
  for (const UiSkinRow& r : rows) {
    SCOPED_TRACE(r.name);
    Frame();
    // Counted before the skin is attached and compared again after the frame is destroyed and one
    // more frame has run, so a model handle that a paint forgot to close shows up as a difference,
    // row by row.
    const uint32_t models = UiKitLiveHandles()["HGrModel"];
    const FrId f = Skinned(r.skin, r.flags);
    std::array<float, 4> m = SkinMargins(f);
    // Procedure 0 leaves the margins alone when the skin passes them on.
    EXPECT_EQ(m, r.margins);
    Frame();
    for (uint32_t layer = 0; layer < 4; ++layer) EXPECT_EQ(LayerModels(f, layer).size(), r.layers[layer]) << layer;
    EXPECT_EQ(LayerModels(f, 9).size(), r.layer9);
    // 0x30 is 0x10 with 0x20 added. The row's one model in layer 0 then carries alpha 0x80, about
    // half of 0xFF.
    if (r.flags == 0x30) EXPECT_EQ(ModelAlpha(LayerModels(f, 0)[0]), 0x80u);
    FrDestroy(f);
    Frame();
    EXPECT_EQ(UiKitLiveHandles()["HGrModel"], models) << "models left by the paint";
  }
}

// Checks which picture each flag and tint selects by comparing texels, since the model counts
// alone would not notice a wrong picture. In the rows a tint of 0 means that no tint message is
// sent, and the order of the art ids is the order of the models in the layer.
TEST_F(UiCtlSkinTest, EachModelShowsItsArt) {
  struct Row {
    const char* name;
    FrProc skin;
    uint32_t flags, tint, layer;
    std::vector<uint32_t> art;  // art of the layer's models, in order
  } rows[] = {
      {"dialog", UiCtlDlgProc, 0x00, 0, 1, {UI_ART_DLG_BODY}},
      {"dialog caption", UiCtlDlgProc, 0x40, 0, 1, {UI_ART_DLG_CAPTION, UI_ART_DLG_CAPTION_BODY}},
      {"dialog corner 0x08", UiCtlDlgProc, 0x08, 0, 1, {UI_ART_DLG_CAPTION, UI_ART_DLG_RESIZE_BODY}},
      {"dialog corner 0x10", UiCtlDlgProc, 0x10, 0, 1, {UI_ART_DLG_CAPTION, UI_ART_DLG_RESIZE_ALT_BODY}},
      {"dialog both corners", UiCtlDlgProc, 0x18, 0, 1, {UI_ART_DLG_CAPTION, UI_ART_DLG_RESIZE_BOTH_BODY}},
      {"dialog tinted corner", UiCtlDlgProc, 0x10, 0x80102030, 1, {UI_ART_DLG_CAPTION, UI_ART_DLG_TINT_BODY}},
      {"dialog tinted caption", UiCtlDlgProc, 0x40, 0x80102030, 1, {UI_ART_DLG_CAPTION, UI_ART_DLG_CAPTION_BODY}},
      {"dialog close box", UiCtlDlgProc, 0x41, 0, 2, {UI_ART_CLOSE_BOX}},
      {"tip", UiCtlTipProc, 0, 0, 1, {UI_ART_TIP_BODY}},
      {"tinted tip", UiCtlTipProc, 0, 0x80102030, 1, {UI_ART_TIP_TINT_BODY}},
      {"tip close box", UiCtlTipProc, 1, 0, 2, {UI_ART_CLOSE_BOX}},
      {"tip text", UiCtlTipTextProc, 0, 0, 2, {UI_ART_TIP_TEXT_BODY}},
      {"hint", UiCtlHintProc, 0, 0, 1, {UI_ART_HINT_BODY}},
      {"hint 2", UiCtlHintProc, 2, 0, 1, {UI_ART_HINT_BODY_ALT}},
      {"hint 4", UiCtlHintProc, 4, 0, 1, {UI_ART_HINT_BODY_WARN}},
      {"hint close box", UiCtlHintProc, 1, 0, 2, {UI_ART_HINT_CLOSE_BOX}},
      {"hint 2 close box", UiCtlHintProc, 3, 0, 2, {UI_ART_HINT_CLOSE_BOX_ALT}},
      {"hint 4 close box", UiCtlHintProc, 5, 0, 2, {UI_ART_HINT_CLOSE_BOX_ALT}},
      {"panel", UiCtlPanelProc, 0, 0, 0, {UI_ART_PANEL_PLAIN}},
      {"panel 0x02", UiCtlPanelProc, 0x02, 0, 0, {UI_ART_PANEL_RAISED}},
      {"panel 0x04", UiCtlPanelProc, 0x04, 0, 0, {UI_ART_PANEL_SUNKEN}},
      {"panel 0x10", UiCtlPanelProc, 0x10, 0, 0, {UI_ART_PANEL_DARK}},
      {"panel 0x08", UiCtlPanelProc, 0x08, 0, 0, {UI_ART_PANEL_WIDE}},
      {"panel overlay", UiCtlPanelProc, 0x01, 0, 9, {UI_ART_PANEL_OVERLAY}},
      {"caption", UiCtlCaptionProc, 0, 0, 0, {UI_ART_CAPTION_STRIP}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId f = Skinned(r.skin, r.flags);
    if (r.tint) FrSendMsg(f, UI_CTL_MSG_SET_TINT, r.tint, 0);
    Frame();
    const std::vector<HGrModel> models = LayerModels(f, r.layer);
    // This has to stop the test rather than merely report, because both lists are indexed together
    // below.
    ASSERT_EQ(models.size(), r.art.size());
    std::vector<std::vector<uint32_t>> shown, art;
    for (HGrModel m : models) {
      uint32_t w = 0, h = 0;
      // The texels are copied out here, before the frame is destroyed, because the layer's models
      // go with it.
      shown.push_back(ModelTexels(m, &w, &h));
    }
    FrDestroy(f);
    for (uint32_t id : r.art) art.push_back(ArtTexels(id));
    for (size_t i = 0; i < art.size(); ++i) {
      // Two failed reads would give two empty lists that compare equal, so emptiness is ruled out
      // first.
      EXPECT_FALSE(art[i].empty());
      EXPECT_TRUE(shown[i] == art[i]) << "model " << i << " is not art " << r.art[i];
    }
  }
}

// Points are in the skin's own 200 by 120 space with y counted upwards. For the tip, (190, 110)
// lies 10 from the right and 10 below the top and answers 2, while x 170 is already outside the
// box. The hint's box sits lower: y 100 hits and y 112 misses. Without flag 1 the same points
// answer 0.
TEST_F(UiCtlSkinTest, CloseBoxesAnswerTheirSquare) {
  struct Row {
    FrProc skin;
    uint32_t flags;
    float x, y;
    uint32_t code;
  } rows[] = {
      {UiCtlTipProc, 1, 190, 110, 2},  {UiCtlTipProc, 1, 170, 110, 0}, {UiCtlTipProc, 0, 190, 110, 0},
      {UiCtlHintProc, 1, 190, 100, 2}, {UiCtlHintProc, 1, 190, 112, 0}, {UiCtlHintProc, 0, 190, 100, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.flags << " at " << r.x << ", " << r.y);
    const FrId f = Skinned(r.skin, r.flags);
    EXPECT_EQ(SkinHit(f, r.x, r.y), r.code);
    FrDestroy(f);
  }
}

// The fill is a separate model in layer 0, present only once a tint has been set. The tint is sent
// after a first paint, so this also shows that the message leads to a repaint.
TEST_F(UiCtlSkinTest, TintSelectsTheTipFill) {
  const FrId f = Skinned(UiCtlTipProc, 0);
  Frame();
  EXPECT_TRUE(LayerModels(f, 0).empty());
  FrSendMsg(f, UI_CTL_MSG_SET_TINT, 0xC0203040u, 0);
  Frame();
  EXPECT_EQ(LayerModels(f, 0).size(), 1u);
  FrDestroy(f);
}

TEST_F(UiCtlSkinTest, TipTextTakesWhiteTextAndStyle8OnAttach) {
  Style(8, 0, 0, 0xFF30C060u);  // the style's own colour is not the tip's
  UseStrings({u"Tip"});
  // The coded string goes in as the creation datum; the test sends no text message afterwards.
  const FrId f = Spied(UiCtlTipTextProc, 0, 0, uintptr_t(Encoded(0)));
  Arrive();
  Frame();
  EXPECT_EQ(FrGetRecord(f)->textStyle, 8u);
  // The two texel checks belong together: white proves that text was painted at all, and the
  // absence of the style's green proves that its colour was overridden.
  EXPECT_TRUE(HasTexel(f, 6, 0xFFFFFFFFu)) << "the text in white";
  EXPECT_FALSE(HasTexel(f, 6, 0xFF30C060u));
  EXPECT_EQ(LayerModels(f, 2).size(), 1u) << "the tip's body";
  FrDestroy(f);
}

TEST_F(UiCtlSkinTest, SizeChangeLaysChildrenOutThroughTheWindowLayout) {
  // A window that lays out child 1 at the top left and child 2 over the rest
  // of the row, as a window class does on message 51.
  const FrId window = Create(0, 0);
  FrSetRect(window, {0, 0}, {300, 200});
  // Both children run script 1 and so both ask for 40 by 20. Only the first keeps that size, since
  // the second is added with fill alignment in both directions.
  const FrId left = Create(window, 1, 0, 0, 1), rest = Create(window, 1, 0, 0, 2);
  Script(1, FR_MSG_PREFERRED_SIZE, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *reinterpret_cast<FrPreferredSizeRec*>(p1)->answer = {40, 20};
    return 0u;
  });
  Ui::CWindowLayout layout;
  CtlLayoutSetFrame(&layout, window);
  CtlLayoutBeginRow(&layout, CTL_ALIGN_NONE, CTL_ALIGN_NONE, 0);
  CtlLayoutAddFrame(&layout, 1, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddFrame(&layout, 2, CTL_ALIGN_HFILL, CTL_ALIGN_VFILL, 1);
  CtlLayoutEndGroup(&layout);
  // The script holds the layout by reference, so the layout must stay filled until the last resize
  // has been handled. It is cleared only after the loop.
  Script(0, FR_MSG_SIZE_CHANGED, [&layout](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    UiWindowLayoutChildren(msg->frameId, &layout, reinterpret_cast<const float*>(p1));
    return 0u;
  }, window);
  // Returns the two corners, lower left then upper right. In a window 200 high, the top-aligned
  // child 20 high runs from 180 to 200; at a height of 60 it runs from 40 to 60.
  auto rectOf = [](FrId f) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return std::array<float, 4>{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  };
  struct Row {
    Vec2 size;
    std::array<float, 4> left, rest;
  } rows[] = {
      {{300, 200}, {0, 180, 40, 200}, {40, 0, 300, 200}},
      {{120, 60}, {0, 40, 40, 60}, {40, 0, 120, 60}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size.x);
    FrSetRect(window, {0, 0}, r.size);
    Frame();
    EXPECT_EQ(rectOf(left), r.left);
    EXPECT_EQ(rectOf(rest), r.rest);
  }
  CtlLayoutClear(&layout);
  FrDestroy(window);
}

// Compares addresses, so a wrapper function that merely forwards to the skin would fail here.
TEST_F(UiCtlSkinTest, OtherNamesAreTheSkins) {
  EXPECT_EQ(UiCtlTip, &UiCtlTipProc);
  EXPECT_EQ(UiWindowBackgroundProc, &UiCtlPanelProc);
  EXPECT_EQ(UiCtlPanelBackgroundProc, &UiCtlPanelProc);
  EXPECT_EQ(UiTitleTextProc, &UiCtlTipTextProc);
  EXPECT_EQ(UiCtlHoverFadeProc, &UiCtlFadeWindowProc);
}

// Attaching the skins has already sent each class its first-use message. While those frames live,
// a second one must hit the assertion in the skin's own source file.
TEST_F(UiCtlSkinTest, ClassListsAreMadeOnce) {
  const FrMsgRec first = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  const FrId tip = Skinned(UiCtlTipProc, 1);
  const FrId hint = Skinned(UiCtlHintProc, 1);
  EXPECT_XQ_ASSERT(UiCtlTipProc(&first, 0, 0), "UiCtlTip.cpp");
  EXPECT_XQ_ASSERT(UiCtlHintProc(&first, 0, 0), "UiCtlHint.cpp");
  FrDestroy(tip);
  FrDestroy(hint);
}

}  // namespace

namespace {

// Needs no frames: the procedures are called directly with a hand-made record. A class query is
// answered through the first parameter, a skin request through the second.
TEST(UiCtlSkinQueryTest, MessageDialogAndViewNameTheirBasesAndSkins) {
  FrProc base = nullptr;
  FrClassQueryRec query = {};
  query.baseProc = &base;
  FrMsgRec rec = {0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
  UiCtlMsgDlgProc(&rec, uintptr_t(&query), 0);
  EXPECT_EQ(base, &DlgMsgProc);
  // The same variable is reused, still holding the dialog's base, so a view that wrote nothing
  // would fail the next check.
  UiCtlViewProc(&rec, uintptr_t(&query), 0);
  EXPECT_EQ(base, &CtlViewProc);

  DlgMsgSkinRec skin = {};
  rec.message = 70;
  UiCtlMsgDlgProc(&rec, 0, uintptr_t(&skin));
  EXPECT_EQ(skin.buttons, &UiCtlBtnProc);
  EXPECT_EQ(skin.view, &UiCtlViewProc);
  FrProc bar = nullptr;
  rec.message = CTL_VIEW_MSG_BAR_SKIN;
  UiCtlViewProc(&rec, 0, uintptr_t(&bar));
  EXPECT_EQ(bar, &UiCtlScrollProc);
}

}  // namespace

namespace {

TEST_F(UiCtlSkinTest, FadeWindowBrightensWhileThePointerIsInside) {
  const FrId window = Create(0, 0);
  FrSetRect(window, {0, 0}, {200, 200});
  FrAddHandlerEx(window, UiCtlHoverFadeProc, 0, 0);
  const FrId inner = Create(window, 1), other = Create(window, 1), outside = Create(0, 1);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 0.7f);
  // The broadcast's record as the framework sends it.
  auto hover = [&](FrId now, FrId before) {
    const uint32_t moved[2] = {now, before};
    FrSendToTop(FrStackFromId(window), FR_BCAST_HOVER, uintptr_t(moved), 0);
  };
  hover(inner, outside);
  Frame(100);
  const float halfway = FrGetOpacity(window);
  EXPECT_GT(halfway, 0.7f);
  EXPECT_LT(halfway, 1.0f);
  // With the step above this makes five steps of 100 for the rise; the way back down to 0.7 is
  // given four.
  for (int i = 0; i < 4; ++i) Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 1.0f);
  hover(other, inner);  // moving inside changes nothing
  Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 1.0f);
  hover(outside, other);
  for (int i = 0; i < 4; ++i) Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 0.7f);
  // The mouse itself: the framework's own record reaches the window.
  FrSetRect(inner, {50, 50}, {100, 100});
  FrSetTransparent(inner, 0);
  Frame();
  const Vec2 at = FrMapPoint(inner, {50, 50}, 0);
  // The event carries the position as fractions of a 1200 by 900 screen, so x 600 would be sent as
  // 0.5.
  MouseEvent(EVT_MOUSE_MOVE, EvtMouseData{5, 0, at.x / 1200, at.y / 900, 0, 0});
  // No frame has run since the event, so the opacity itself has not moved yet and the fade's
  // target is read instead.
  EXPECT_FLOAT_EQ(UiKitOpacityTarget(window), 1.0f);
  FrDestroy(window);
  FrDestroy(outside);
}

}  // namespace
