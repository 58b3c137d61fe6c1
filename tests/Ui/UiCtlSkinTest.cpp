// The tip, hint, panel and caption skins: margins, layers and close boxes by
// handler flags, and the names other windows reach them by.
#include "Engine/Frame/FrInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>

namespace {

class UiCtlSkinTest : public UiKit {
 protected:
  FrId Skinned(FrProc skin, uint32_t flags) {
    const FrId f = Create(0, 0);
    FrSetRect(f, {100, 100}, {200, 120});
    FrAddHandlerEx(f, skin, flags, 0);
    return f;
  }
  static std::array<float, 4> SkinMargins(FrId f) {
    std::array<float, 4> m = {-1, -1, -1, -1};
    FrSendToTop(FrStackFromId(f), FR_MSG_MARGINS, 0, uintptr_t(m.data()));
    return m;
  }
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
  std::array<float, 4> margins;  // all -1: left to the handler below
  std::array<size_t, 4> layers;  // models in layers 0 to 3 after a frame
  size_t layer9;
};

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
    const FrId f = Skinned(r.skin, r.flags);
    std::array<float, 4> m = SkinMargins(f);
    // Procedure 0 leaves the margins alone when the skin passes them on.
    EXPECT_EQ(m, r.margins);
    Frame();
    for (uint32_t layer = 0; layer < 4; ++layer) EXPECT_EQ(LayerModels(f, layer).size(), r.layers[layer]) << layer;
    EXPECT_EQ(LayerModels(f, 9).size(), r.layer9);
    if (r.flags == 0x30) EXPECT_EQ(ModelAlpha(LayerModels(f, 0)[0]), 0x80u);
    FrDestroy(f);
  }
}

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

TEST_F(UiCtlSkinTest, TintSelectsTheTipFill) {
  const FrId f = Skinned(UiCtlTipProc, 0);
  Frame();
  EXPECT_TRUE(LayerModels(f, 0).empty());
  FrSendMsg(f, UI_CTL_MSG_SET_TINT, 0xC0203040u, 0);
  Frame();
  EXPECT_EQ(LayerModels(f, 0).size(), 1u);
  FrDestroy(f);
}

TEST_F(UiCtlSkinTest, OtherNamesAreTheSkins) {
  EXPECT_EQ(UiCtlTip, &UiCtlTipProc);
  EXPECT_EQ(UiWindowBackgroundProc, &UiCtlPanelProc);
  EXPECT_EQ(UiCtlPanelBackgroundProc, &UiCtlPanelProc);
  EXPECT_EQ(UiTitleTextProc, &UiCtlTipTextProc);
  EXPECT_EQ(UiCtlHoverFadeProc, &UiCtlFadeWindowProc);
}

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

TEST(UiCtlSkinQueryTest, MessageDialogAndViewNameTheirBasesAndSkins) {
  FrProc base = nullptr;
  FrClassQueryRec query = {};
  query.baseProc = &base;
  FrMsgRec rec = {0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
  UiCtlMsgDlgProc(&rec, uintptr_t(&query), 0);
  EXPECT_EQ(base, &DlgMsgProc);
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
  auto hover = [&](FrId now, FrId before) {
    FrSendToTop(FrStackFromId(window), FR_BCAST_HOVER, now, before);
  };
  hover(inner, outside);
  Frame(100);
  const float halfway = FrGetOpacity(window);
  EXPECT_GT(halfway, 0.7f);
  EXPECT_LT(halfway, 1.0f);
  for (int i = 0; i < 4; ++i) Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 1.0f);
  hover(other, inner);  // moving inside changes nothing
  Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 1.0f);
  hover(outside, other);
  for (int i = 0; i < 4; ++i) Frame(100);
  EXPECT_FLOAT_EQ(FrGetOpacity(window), 0.7f);
  FrDestroy(window);
  FrDestroy(outside);
}

}  // namespace
