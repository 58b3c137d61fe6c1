// The card row and the character cards drawn through the whole chain
// (renderer, Direct3D 9 layer, GL executor) into pixels, in the content set's
// colour-coded art.
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiChSummaryApi.h"

#include "support/ui/UiGoldenKit.h"

#include <cstring>

namespace {

class UiCardGoldenTest : public UiGoldenKit {};

TEST_F(UiCardGoldenTest, FiveCardsOnTheArc) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  static constexpr UiCardSelectCreate kCreate = {0.4f, 0.4f, 0, 1.0f, 1.0f, 6};
  const FrId row = FrCreate(host, 0, 0, UiCardSelectProc, uintptr_t(&kCreate), u"Cards");
  // Large enough for the labels, laid out in the font's own size, to sit on
  // their faces.
  FrSetRect(row, {0, 0}, {256, 256});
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
  ExpectCorner("tests/Ui/data/UiCardRow.png", 256, 256);
}

// A stand-in for a character: one solid prism where the portrait camera looks
// when a model has no camera slot (0, 0, -60), upright along -z.
UiChModel* UiCardGoldenFigure(uint32_t argb, uint32_t sides) {
  UiChModel* view = UiChModelInit();
  HGrMaterial material = GrBuildSolidMaterialDefault(argb);
  HGrModel figure = GrBuildPolygonModel({0, 0, 0}, -64, -56, 3, sides, material);
  HandleClose(material);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(figure, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  view->drawList.Add(figure);
  return view;
}

// Three slots: two characters standing in different regions (their portraits
// show the figure before the region's background through the ring of
// targets) and an empty one.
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
  UiChModel* figures[2] = {UiCardGoldenFigure(0xFFE0E0E0, 4), UiCardGoldenFigure(0xFFE08020, 12)};
  const GcCharacterEntry* slots[3] = {&chars[0], nullptr, &chars[1]};
  UiChModel* slotFigures[3] = {figures[0], nullptr, figures[1]};
  for (uint32_t i = 0; i < 3; ++i) {
    UiChSelectorAddRec rec = {slots[i], slotFigures[i]};
    FrSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, uintptr_t(&rec), 0);
  }
  for (UiChModel* figure : figures) figure->Release();  // the selector holds its own
  ASSERT_EQ(UiChSelectorOf(selector)->portraits, 1u);
  MouseAt(EVT_MOUSE_MOVE, 600, 600, 0);
  for (int i = 0; i < 150; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiCharacterCards.png", 128, 128);
}

}  // namespace
