// The skins drawn through the whole chain (renderer, Direct3D 9 layer, GL
// executor) into pixels, in the content set's colour-coded art: a captioned,
// tinted dialog with a close box, a tip and a hint balloon; and the control
// skins in their states.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include "support/ui/UiGoldenKit.h"

namespace {

class UiCtlSkinGoldenTest : public UiGoldenKit {
 protected:
  FrId Skinned(FrProc skin, uint32_t flags, Vec2 pos, Vec2 size) {
    const FrId f = Create(0, 0);
    FrSetRect(f, pos, size);
    FrAddHandlerEx(f, skin, flags, 0);
    return f;
  }
  FrId Control(FrProc proc, uint32_t style, Vec2 pos, Vec2 size, uintptr_t datum = 0) {
    const FrId f = FrCreate(host, style, 0, proc, datum, nullptr);
    FrSetRect(f, pos, size);
    return f;
  }
};

TEST_F(UiCtlSkinGoldenTest, DialogTipAndHint) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId dialog = Skinned(UiCtlDlgProc, 0x41, {24, 40}, {256, 160});
  FrSendMsg(dialog, UI_CTL_MSG_SET_TINT, 0x80306090u, 0);
  Skinned(UiCtlTipProc, 1, {300, 140}, {120, 60});
  Skinned(UiCtlHintProc, 1, {300, 40}, {120, 70});
  Frame();
  Frame();
  ExpectCorner("tests/Ui/data/UiCtlSkins.png", 448, 240);
}

TEST_F(UiCtlSkinGoldenTest, ControlsInTheirStates) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  // A row of buttons: normal, hovered, held, disabled, checked toggle,
  // disabled checked toggle.
  FrId buttons[6];
  for (int i = 0; i < 6; ++i) {
    buttons[i] = Control(UiCtlBtnProc, UI_CTL_BTN_FACE, {16.0f + 84 * i, 16}, {80, 28});
    CtlBtnSetTextWithKey(buttons[i], u"Go");
  }
  for (int i : {4, 5}) {
    FrSetHandlerFlags(buttons[i], UiCtlBtnProc, UI_CTL_BTN_TOGGLE, 0);
    CtlSendMsg71(buttons[i], 1);
  }
  FrEnable(buttons[3], 0);
  FrEnable(buttons[5], 0);
  FrMouseMsgRec press = {};
  press.inside = 1;
  FrSendToTop(FrStackFromId(buttons[2]), FR_MSG_MOUSE_DOWN, uintptr_t(&press), 0);
  // An open drop list, a page control with two tabs, both scroll bars and
  // a focused edit box with a selection.
  const FrId drop = Control(UiCtlDropListProc, 0, {16, 260}, {160, 32});
  CtlDropListAddItem(drop, TextFromId(27), 1);
  CtlDropListAddItem(drop, TextFromId(28), 2);
  CtlSendMsg81(drop, 0);
  const FrId pages = Control(UiCtlPageProc, 0, {200, 160}, {220, 140});
  CtlPageAddPage(pages, TextFromId(29), {0, 0, nullptr, 0});
  CtlPageAddPage(pages, TextFromId(30), {0, 1, nullptr, 0});
  const CtlScrollRange range = {0, 100};
  for (auto [style, pos, size] : {std::tuple{0u, Vec2{440, 100}, Vec2{16, 200}},
                                  std::tuple{uint32_t(CTL_SCROLL_HORZ), Vec2{200, 100}, Vec2{220, 16}}}) {
    const FrId bar = Control(UiCtlScrollProc, style, pos, size);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, uintptr_t(&range), 0);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_PAGE, 20, 0);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_POS, 30, 0);
  }
  const FrId edit = Control(UiCtlEditHostProc, CTL_STYLE_TAB_STOP, {16, 60}, {170, 28});
  CtlEditSetText(edit, u"Hello");
  Frame();
  FrSetFocus(edit);
  CtlEditSetSelection(edit, 4, 1);
  const Vec2 over = FrMapPoint(buttons[1], {20, 10}, 0);
  MouseAt(EVT_MOUSE_MOVE, over.x, over.y, 0);
  CtlDropListOpen(drop);
  for (int i = 0; i < 3; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiCtlControlSkins.png", 512, 320);
}

}  // namespace
