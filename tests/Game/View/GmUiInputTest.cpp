// The game-UI kit's input driver and encoded-string spy on themselves.
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

namespace {

class GmUiInputTest : public GmUiKit {};

// A key bound to an action reaches the frame that registered the action as
// message 30 {action, _, key flags}; its release as message 32.
TEST_F(GmUiInputTest, AKeyBoundToAnActionReachesItsHotkeyFrameWithTheKeyFlags) {
  FrAddHotkey(view().frame(), 147, FR_HOTKEY_ANY_MODS);
  input().ActionDown(147, 4);
  input().ActionUp(147, 4);
  const std::vector<GmStandInCall> down = view().CallsOf(FR_MSG_KEY_DOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].word0, 147u);
  EXPECT_EQ(down[0].word1, 4u);
  EXPECT_EQ(view().CallsOf(FR_MSG_KEY_UP).size(), 1u);
}

// Buttons by role: a right-button drag holds bit 4, a middle one bit 2, in
// every captured move the view gets.
TEST_F(GmUiInputTest, DragsArriveAsCapturedMovesWithTheButtonsHeldBit) {
  FrSetMouseMask(view().frame(), FrMaskRight | FrMaskMiddle | FrMaskLeft, 0);
  Frame();
  struct Case {
    uint32_t button, held;
  };
  for (const Case c : {Case{FrButtonRight, FrMaskRight}, Case{FrButtonMiddle, FrMaskMiddle}}) {
    SCOPED_TRACE(c.button);
    view().calls.clear();
    input().Drag(c.button, Vec2{300, 300}, Vec2{340, 280}, 2);
    const std::vector<GmStandInCall> moves = view().CallsOf(FR_MSG_MOUSE_CAPTURED_MOVE);
    ASSERT_EQ(moves.size(), 2u);
    for (const GmStandInCall& m : moves) EXPECT_EQ(m.word1, c.held);
    ASSERT_EQ(view().CallsOf(FR_MSG_MOUSE_DOWN).size(), 1u);
    EXPECT_EQ(view().CallsOf(FR_MSG_MOUSE_DOWN)[0].word0, c.button);
    EXPECT_EQ(view().CallsOf(FR_MSG_MOUSE_UP).size(), 1u);
  }
}

// The encoded-string spy reads ids, numbers, literals and nested strings.
TEST_F(GmUiInputTest, TheTextSpyPrintsIdsAndParameters) {
  EXPECT_EQ(GmTextSpy(TextFormatId(705, 1, 12, 7, u"Bob", 0)), "705{1:12,7:\"Bob\"}");
  EXPECT_EQ(GmTextSpy(TextFromId(3)), "3{}");
  EXPECT_EQ(GmTextSpy(nullptr), "(null)");
  const wchar notEncoded[] = {0x8101, 0};  // a number whose next digit is missing
  EXPECT_EQ(GmTextSpy(notEncoded), "(not encoded)");
}

}  // namespace
