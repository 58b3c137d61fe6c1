// A speech bubble and floating labels as drawn, through the whole drawing
// chain, in the lower-left 128 x 128 of a 792 x 536 screen (a smaller screen
// counts as that many units, which would shrink the labels below reading): a
// bubble over an agent at the left edge with its tail at the left clamp, a
// rising -12345 from the loss sheet with the skill's icon part beside it, and
// a model text, on a grey backdrop. The icon list's frame plane needs the
// decoration sheet in the archive: without it the cell never draws.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "support/agentview/AtLabelKit.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentSkImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

HGrMaterial s_atFloatGoldenGrey = nullptr;
uint32_t AtFloatGoldenBackdropProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    const FrRect all{0, 0, paint->width, paint->height};
    if (paint->mask & 1) FrAddSolidRect(msg->frameId, &all, s_atFloatGoldenGrey, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
  }
  return FrCallNextProc(msg, p1, p2);
}

// The bubble: a dark body with a light rim (the text is white), 4 texels of
// corner in 64, and a clear strip below it but for the tail in the middle.
uint32_t AtFloatGoldenBubbleTexel(uint32_t x, uint32_t y, uint32_t) {
  if (y >= 54) {
    const uint32_t depth = y - 54, half = 4 - std::min(depth * 4 / 10, 4u);
    return x >= 32 - half && x < 32 + half ? 0xFFFFFFFFu : 0;
  }
  const bool rim = x < 2 || x >= 62 || y < 2 || y >= 52;
  return rim ? 0xFFE0E0E0u : 0xFF203860u;
}

// The digit sheet: glyph j of cell (j mod 4, j div 4) drawn as j + 1 bars
// (a short bar for the minus, a cross for the plus) in the sheet's colour.
ContentTexelFn AtFloatGoldenSheet(uint32_t colour) {
  return [colour](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t j = (y / 32) * 4 + x / 32, cx = x % 32, cy = y % 32;
    // Within the middle 16 texels: glyphs advance by half their cell.
    if (cx < 8 || cx >= 24 || cy < 4 || cy >= 28) return 0;
    if (j == 10) return cy >= 14 && cy < 18 ? colour : 0;
    if (j == 11) return (cy >= 14 && cy < 18) || (cx >= 14 && cx < 18) ? colour : 0;
    if (j > 11) return 0;
    // Digit j: a frame with j notches along its top.
    const bool frame = cx < 10 || cx >= 22 || cy < 6 || cy >= 26;
    return frame || (cy < 12 && (cx - 10) / 2 < j && (cx - 10) % 2 == 0) ? colour : 0;
  };
}

class AtFloatGoldenTest : public AtLabelKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    AtLabelKit::SetUp();
    PutFile(UI_ART_LABEL_BUBBLE, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, AtFloatGoldenBubbleTexel));
    const struct {
      uint32_t file, colour;
    } sheets[] = {{UI_ART_FLOAT_DIGITS_GAIN, 0xFF40E040}, {UI_ART_FLOAT_DIGITS_KIND_2, 0xFF4080FF},
                  {UI_ART_FLOAT_DIGITS_LOSS_STANCE_3, 0xFFFF4040}, {UI_ART_FLOAT_DIGITS_LOSS, 0xFFFFE040},
                  {UI_ART_FLOAT_DIGITS_OTHER, 0xFFFFFFFF}};
    for (const auto& s : sheets)
      PutFile(s.file, ContentPartTexture(PIXEL_ARGB8888, 128, 128, 1, AtFloatGoldenSheet(s.colour)));
    // Started again now that the sheets are in the archive.
    AtShutdown();
    AtInitialize();
    for (const auto& [file, bytes] : ContentSkImageArt()) PutFile(file, bytes);
    const auto decorations = ContentUiIconDecorations();
    PutFile(decorations.first, decorations.second);
    UiIconCreateImageList();
    ScreenSize(792, 536);
    Step();
    FrSetRect(view().frame(), Vec2{0, 0}, FrGetScreenSize());
    s_atFloatGoldenGrey = GrBuildSolidMaterial(0xFF606060, 0, 0);
    const FrId backdrop = view().Open(1, AtFloatGoldenBackdropProc, 0, FR_STYLE_FILL);
    FrSetLayer(backdrop, AT_FRAME_LAYER - 1);
    FrSetTransparent(backdrop, 0);
    Step();
  }
  void TearDown() override {
    AtLabelKit::TearDown();
    UiIconReleaseAll();
    HandleClose(s_atFloatGoldenGrey);
    s_atFloatGoldenGrey = nullptr;
  }
};

TEST_F(AtFloatGoldenTest, ABubbleARisingNumberWithItsIconAndAModelText) {
  PrSetValue(PR_VALUE_FLOATER_SCALE, 0);
  // World -y is to the right, -z up; 1000 units ahead.
  Char(7, {1000, 995, 793});
  Char(8, {1000, 800, 923});
  Char(9, {1000, 747, 1016});
  const uint32_t skill = 1;
  const uint32_t icon = UiGetSkillIcon(skill);
  PutFile(icon, ContentSkImageIcon(icon));
  Relax();
  const GameEvtCharAgentSaysRec says{7, Literal(u"Hail!"), 0, 0};
  Bubble(says);
  const GameEvtAvFloatNumberRec number{8, 0, Literal(u""), 0, 0, 0, skill, 1, 0, -12345};
  Floater(AtModelNumberProc, &number, 8);
  const GameEvtAvFloatNumberRec text{9, 0, Literal(u"Bravo"), 0xFFFFD040, 0, 0, 0, 0, 0, 0};
  Floater(AtModelTextProc, &text, 9);
  for (int i = 0; i < 6; ++i) {
    Relax();
    Step(50);
  }
  GrChain::ExpectCorner(FrameDevice(), "tests/Game/Label/data/AtFloats.png", 128, 128, 2);
}

}  // namespace
