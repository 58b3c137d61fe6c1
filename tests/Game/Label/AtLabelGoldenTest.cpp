// The labels as drawn, through the whole drawing chain on a 792 x 536
// screen (a smaller one counts as that many units, which would shrink the
// labels' text below reading): two plates over one point stacked, the lower one with a second line
// on its nine-grid background and the marker, the upper one a plain lighter
// plate, and a number marker beside them.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Ui/UiArtApi.h"
#include "support/chain/GrChain.h"
#include "support/content/Content.h"
#include "support/agentview/AtLabelKit.h"

#include <gtest/gtest.h>

namespace {

// A grey backdrop, so that the lighter and darker backgrounds show.
HGrMaterial s_atGoldenGrey = nullptr;
uint32_t AtGoldenBackdropProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    const FrRect all{0, 0, paint->width, paint->height};
    if (paint->mask & 1) FrAddSolidRect(msg->frameId, &all, s_atGoldenGrey, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
  }
  return FrCallNextProc(msg, p1, p2);
}

class AtLabelGoldenTest : public AtLabelKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    AtLabelKit::SetUp();
    for (uint32_t id : {UI_ART_LABEL_MARKER, UI_ART_LABEL_PLATE_BACK, UI_ART_LABEL_PARTY_ICONS}) {
      const UiArtRow* row = UiArtFind(id);
      PutFile(id, ContentAtex(row->width, row->height, id));
    }
    // Started again now that the party icons are in the archive.
    AtShutdown();
    AtInitialize();
    // The smallest screen drawn without shrinking the units.
    ScreenSize(792, 536);
    Step();
    FrSetRect(view().frame(), Vec2{0, 0}, FrGetScreenSize());
    s_atGoldenGrey = GrBuildSolidMaterial(0xFF606060, 0, 0);
    const FrId backdrop = view().Open(1, AtGoldenBackdropProc, 0, FR_STYLE_FILL);
    FrSetLayer(backdrop, AT_FRAME_LAYER - 1);
    FrSetTransparent(backdrop, 0);
    Step();
  }
  void TearDown() override {
    AtLabelKit::TearDown();
    HandleClose(s_atGoldenGrey);
    s_atGoldenGrey = nullptr;
  }
};

TEST_F(AtLabelGoldenTest, TwoPlatesStackedAndANumberMarker) {
  Char(7, {1000, 100, -2});
  Char(8, {1000, 100, -2});
  Char(9, {1000, -150, -2});
  GameEvtAvLabelRec described{};
  described.agent = 7;
  described.prominent = 1;
  described.text = Literal(u"Alda");
  described.labelClass = -2;
  described.colour = 0xFFFFE080;
  described.secondText = Literal(u"Keeper");
  described.secondColour = 0xFFA0C0FF;
  GameEvtAvLabelRec plain{};
  plain.agent = 8;
  plain.prominent = 1;
  plain.text = Literal(u"Bran");
  plain.labelClass = -3;
  const FrId lower = Plate(described);
  Plate(plain);
  GameEvtAvStateFlagsRec marked{7, 0x80000000u, 0x80000000u};
  FrSendMsg(lower, GameEvtAvStateFlags::kNumber, reinterpret_cast<uintptr_t>(&marked), 0);
  const FrId party = Party(5, 3);
  AtFindAttachment(party)->agent = 9;
  for (int i = 0; i < 3; ++i) {
    Relax();
    Step();
  }
  GrChain::ExpectGolden(FrameDevice(), "tests/Game/Label/data/AtLabels.png");
}

}  // namespace
