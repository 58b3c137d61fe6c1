// The card row and the character cards drawn through the whole chain
// (renderer, Direct3D 9 layer, GL executor) into pixels, in the content set's
// colour-coded art.
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Host/Win/HostWinApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiChSummaryApi.h"

#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"

#include <cstring>

namespace {

class UiCardGoldenTest : public UiKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    UiKit::TearDown();
    // The chain's game window posts a quit as it closes; left in the queue it
    // would end the next test's event context at its first step.
    HostMsg message;
    while (HostPeekMessage(&message, true)) {
    }
  }
  // The bottom-left w x h of the screen (rows top first) against its golden.
  void ExpectCardCorner(const char* golden, uint32_t w, uint32_t h) {
    const PngImage screen = GrChain::Screen(device);
    ASSERT_GE(screen.height, h);
    ASSERT_GE(screen.width, w);
    PngImage corner;
    corner.width = w, corner.height = h;
    for (uint32_t y = screen.height - h; y < screen.height; ++y) {
      const uint8_t* row = &screen.rgb[size_t(y) * screen.width * 3];
      corner.rgb.insert(corner.rgb.end(), row, row + w * 3);
    }
    EXPECT_LE(PngCompareGolden(golden, corner, 2), w * h / 200u);
  }
};

TEST_F(UiCardGoldenTest, FiveCardsOnTheArc) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  static constexpr UiCardSelectCreate kCreate = {0.4f, 0.4f, 0, 1.0f, 1.0f, 6};
  const FrId row = FrCreate(host, 0, 0, UiCardSelectProc, uintptr_t(&kCreate), u"Cards");
  FrSetRect(row, {0, 0}, {128, 128});
  const uint32_t colours[5] = {0xFFC04040, 0xFF40C040, 0xFF4040C0, 0xFFC0C040, 0xFF40C0C0};
  for (uint32_t i = 0; i < 5; ++i) {
    HGrMaterial face = GrBuildSolidMaterialDefault(colours[i]);
    UiCardAddRec rec = {i == 3 ? 0u : 1u, face, {0, 0, 1, 1}, {}};
    FrSendMsg(row, UI_CARD_SELECT_MSG_ADD, uintptr_t(&rec), 0);
    HandleClose(face);
    UiCardLabelRec label = {i, 0, 0, TextFormatId(TextIdLiteral, 7, u"Wy", 0)};
    FrSendMsg(row, UI_CARD_SELECT_MSG_LABEL, uintptr_t(&label), 0);
  }
  FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 2, 0);
  // The mouse away from the row; the cards upright and the springs at rest.
  MouseAt(EVT_MOUSE_MOVE, 600, 600, 0);
  for (int i = 0; i < 150; ++i) Frame();
  ExpectCardCorner("tests/Ui/data/UiCardRow.png", 128, 128);
}

// Three slots: two characters standing in different regions (their portraits
// show the region's background through the ring of targets) and an empty one.
TEST_F(UiCardGoldenTest, CharacterCardsWithPortraits) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  GrDeviceSetOption(device, GrDeviceGetMode(device), 19,
                    GrDeviceGetOption(device, 19) | UI_CH_SELECTOR_RENDER_TARGETS);
  const FrId selector = FrCreate(host, 0, 21, UiChSelectorProc, 0, u"Selector");
  FrSetRect(selector, {0, 0}, {128, 128});
  GcCharacterEntry chars[2] = {};
  const uint32_t maps[2] = {0, 877};
  for (uint32_t i = 0; i < 2; ++i) {
    UiChSummary s;
    UiChSummaryInit(&s);
    s.map = maps[i];
    Array<uint8_t> bytes;
    UiChSummaryEncode(s, &bytes);
    std::memcpy(chars[i].appearance, bytes.Data(), bytes.Count());
    chars[i].appearanceSize = bytes.Count();
    chars[i].name[0] = u'A' + char16_t(i);
  }
  const GcCharacterEntry* slots[3] = {&chars[0], nullptr, &chars[1]};
  for (const GcCharacterEntry* e : slots) {
    UiChSelectorAddRec rec = {e, nullptr};
    FrSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, uintptr_t(&rec), 0);
  }
  ASSERT_EQ(UiChSelectorOf(selector)->portraits, 1u);
  MouseAt(EVT_MOUSE_MOVE, 600, 600, 0);
  for (int i = 0; i < 150; ++i) Frame();
  ExpectCardCorner("tests/Ui/data/UiCharacterCards.png", 128, 128);
}

}  // namespace
