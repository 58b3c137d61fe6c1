// Interface art drawn over the map: the map's 3-D drawing leaves its depth
// behind, and art whose material tests depth is hidden wherever a figure
// stands under it. A doll's figure stands for the map under each control, and
// the control must look the same as over an empty screen.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOpaqueTint = 0xFF3060A0u;

// A frame that only fills itself with the tint helper.
uint32_t TintFillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec->mask & 1) UiCtlAddTintFill(msg->frameId, &rec->outer, kOpaqueTint, 0);
  }
  return FrCallNextProc(msg, p1, p2);
}

class UiArtOverFigureTest : public GmWindowGoldenOn<GmUiKit> {
 protected:
  UiArtOverFigureTest() { artStyle_ = ContentUiArtStyle::kPlain; }
};

// Each control drawn over nothing, then again over the figure: the control
// covers its rectangle, so any pixel that differs is art the figure's depth
// hid.
TEST_F(UiArtOverFigureTest, ControlsShowWholeOverAFigure) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const Vec2 at{40, 80}, size{120, 26};
  const auto Cut = [] { return GrChain::ScreenRect(FrGetDevice(), 40, 80, 120, 26); };
  struct Row {
    const char* name;
    std::function<FrId()> make;
  } rows[] = {
      {"edit box caret",
       [&] {
         const FrId edit = view().Open(3, UiEditBoxProc);
         FrSetRect(edit, at, size);
         CtlEditSetText(edit, u"12345678901");
         FrSetFocus(edit);
         CtlEditSetSelection(edit, 5, 5);
         return edit;
       }},
      {"edit box selection",
       [&] {
         const FrId edit = view().Open(3, UiEditBoxProc);
         FrSetRect(edit, at, size);
         CtlEditSetText(edit, u"12345678901");
         FrSetFocus(edit);
         CtlEditSetSelection(edit, 8, 2);
         return edit;
       }},
      {"tint fill",
       [&] {
         const FrId fill = view().Open(3, TintFillProc);
         FrSetRect(fill, at, size);
         return fill;
       }},
  };
  // Every row over nothing first: nothing here clears the depth a figure
  // leaves, so a row drawn after one would already be hidden where it stood.
  std::vector<PngImage> alone;
  for (const Row& row : rows) {
    const FrId control = row.make();
    Draw();
    alone.push_back(Cut());
    FrDestroy(control);
  }
  const FrId doll = GmFigureUnder(ArtArchive(), view().frame(), Vec2{0, 0}, Vec2{200, 200});
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const FrId control = rows[i].make();
    Draw();
    EXPECT_EQ(PngCountDifferent(alone[i], Cut(), 2), 0u);
    if (const char* got = std::getenv("XQ_GOLDEN_GOT"))
      PngWrite(std::string(got) + "/UiArtOverFigure " + rows[i].name + ".png", GrChain::Screen(FrGetDevice()));
    FrDestroy(control);
  }
  FrDestroy(doll);
  GmFigureStandInForget();
}

}  // namespace
