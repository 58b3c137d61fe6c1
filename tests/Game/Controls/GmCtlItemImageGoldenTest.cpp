// The item icon, the colour pick and the selection highlight drawn through
// the whole chain into pixels. Top row: item icons in background states 0
// (tinted, quantity 250, key hint 1), 2 with the drop highlight, 3, and
// faded with overlay B; second row: the empty slot, an icon without
// background and a colour pick of eight swatches with one chosen; below:
// selection borders highlighted, selected and both, and an icon showing
// quantity 1000.
#include "Game/Controls/GmCtlColorPickApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentSkImage.h"
#include "support/gameui/GmItemIconKit.h"

#include <gtest/gtest.h>

namespace {

class GmCtlItemImageGoldenTest : public GmItemIconKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(GmCtlItemImageGoldenTest, IconsSwatchesAndSelectionBorders) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  for (const auto& [file, bytes] : ContentGmControlsArt()) archive_.Add(file, 0, bytes);
  PrSetBool(88, 1);
  AddItem(11, 5011, 0x10, 3);
  AddItem(12, 5012, 0x400000, 1);
  AddItem(13, 5013, 0, 1);
  AddItem(14, 5014, 0x20000, 1);
  AddItem(15, 5015, 0, 1);
  AddItem(16, 5016, 0, 1000);
  struct Icon {
    uint32_t item, flags, key;
    Vec2 at;
  };
  const Icon icons[] = {
      {11, 0x20, 49, {0, 96}},    {12, 0x1800, 0, {32, 96}}, {13, 0x4, 0, {64, 96}}, {14, 0x88, 0, {96, 96}},
      {0, 0x20, 0, {0, 64}},      {15, 0x1, 33, {32, 64}},   {16, 0x20, 0, {96, 0}},
  };
  std::vector<FrId> frames;
  int32_t child = 10;
  for (const Icon& i : icons) {
    // 28 high: the picture reaches a ninth of the height below the frame,
    // which stays clear of the next row.
    const FrId icon = MakeItemIcon(0, i.at, 28, child++);
    SetItem(icon, i.item);
    Send(icon, GM_ITIMG_FLAGS, i.flags);
    Send(icon, GM_ITIMG_KEY, i.key);
    frames.push_back(icon);
  }
  Send(frames[0], GM_ITIMG_QUANTITY, 250);

  const uint32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const GmColorPickCreateRec pickRec{values, 0, 0, 8, 2, 5};
  const FrId pick = FrCreate(view().frame(), 0, 30, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&pickRec), nullptr);
  FrSetRect(pick, Vec2{64, 64}, Vec2{64, 32});
  frames.push_back(pick);

  const struct {
    uintptr_t highlighted, selected;
    Vec2 at;
  } borders[] = {{1, 0, {4, 38}}, {0, 1, {68, 38}}, {1, 1, {4, 6}}};
  for (const auto& b : borders) {
    const FrId sel = FrCreate(view().frame(), 0, child++, GmCtlSelectionProc, 0, nullptr);
    FrSetRect(sel, b.at, Vec2{56, 20});
    Send(sel, GM_SELECTION_HIGHLIGHT, b.highlighted);
    Send(sel, GM_SELECTION_SELECT, b.selected);
    frames.push_back(sel);
  }
  for (int i = 0; i < 8; ++i) Frame(50);  // the chosen swatch grown to full size
  Frame(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/Game/Controls/data/GmItemImageGrid.png", 128, 128, 2);
  for (FrId f : frames) FrDestroy(f);
}

}  // namespace
