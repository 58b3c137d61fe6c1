// The two small procedures beside the recharge clock: the edit box that
// drops the focus on its own notifications and the plus button.
#include "Ui/Controls/GmClockApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/ui/UiKit.h"

#include <string>

namespace {

class UiCtlEditFocusTest : public UiKit {
 protected:
  void TearDown() override {
    // A focused edit box sets the input-mode indicator, which outlives the kit.
    EvtEditSetIndicator(0, 0);
    UiKit::TearDown();
  }
};

// Codes 9, 10 and 11 each drop the focus unless their own flag bit, 1, 2 or 4, is set; codes 8 and
// 12 on either side must leave it alone under all eight flag values.
TEST_F(UiCtlEditFocusTest, EditDropsTheFocusUnlessItsFlagsKeepIt) {
  const FrId edit = FrCreate(host, CTL_STYLE_TAB_STOP, 0, UiCtlEditFocusProc, 0, u"Edit");
  FrSetRect(edit, {100, 100}, {200, 26});
  Frame();
  EXPECT_TRUE(FrHasHandler(edit, UiCtlEditHostProc));
  for (uint32_t code : {8u, 9u, 10u, 11u, 12u}) {
    for (uint32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(testing::Message() << "code " << code << " flags " << flags);
      // The last argument clears the bits not wanted, as flags stay on the handler between rounds:
      // for flags 5 it clears 2.
      FrSetHandlerFlags(edit, UiCtlEditFocusProc, flags, 7 & ~flags);
      FrSetFocus(edit);
      ASSERT_EQ(FrGetFocus(), edit);
      FrNotifyParent(edit, code, 0, 0);
      // Code 10 with flags 2 keeps the focus, with flags 5 it drops it. The range test must come
      // first, since code 8 would make the unsigned shift count wrap.
      const bool drops = code >= 9 && code <= 11 && !(flags & (1u << (code - 9)));
      EXPECT_EQ(FrGetFocus() == edit, !drops);
    }
  }
  FrDestroy(edit);
}

TEST_F(UiCtlEditFocusTest, PlusButton) {
  UseUiStrings(0);
  const FrId plus = FrCreate(host, 0, 0, UiCtlPlusBtnProc, 0, u"Plus");
  // An ordinary button with the same face and toggle serves as the measure: the plus button must
  // be exactly 16 wider.
  const FrId plain = FrCreate(host, UI_CTL_BTN_FACE, 0, UiCtlBtnProc, 0, u"Plain");
  FrSetHandlerFlags(plain, UiCtlBtnProc, UI_CTL_BTN_TOGGLE, 0);
  FrSetRect(plus, {100, 100}, {40, 20});
  FrSetRect(plain, {100, 200}, {40, 20});
  Frame();
  EXPECT_TRUE(FrFromId(plus)->style & UI_CTL_BTN_FACE);
  EXPECT_TRUE(FrHasHandler(plus, UiCtlBtnProc));
  bool toggle = false;
  // The flags belong to the handler entry, not the frame, so the entry is looked up by its
  // procedure.
  for (const FrHandlerEntry& e : FrFromId(plus)->handlers.entries)
    if (e.proc == UiCtlBtnProc) toggle = e.flags & UI_CTL_BTN_TOGGLE;
  EXPECT_TRUE(toggle);
  EXPECT_TRUE(FrHasTooltip(plus));
  EXPECT_EQ(FrGetPreferredSize(plus, {0, 0}).x, FrGetPreferredSize(plain, {0, 0}).x + 16);
  // The tooltip shows text 8 naming "+".
  MouseAt(EVT_MOUSE_MOVE, 120, 110, 0);
  Frame();
  const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
  ASSERT_NE(tip, 0u);
  Array<wchar> source;
  CtlTextMlGetSourceText(FrGetChild(tip, 0), &source);
  const wchar* expected = TextFormatId(8, 7, static_cast<const wchar*>(u"+"), 0);
  EXPECT_EQ(std::u16string(source.Data()), std::u16string(expected, TextTermOf(expected) - 1));
  FrDestroy(plus);
  FrDestroy(plain);
}

}  // namespace
