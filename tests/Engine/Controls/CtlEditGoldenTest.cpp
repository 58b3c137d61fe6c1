// Golden picture of edit controls drawn through the whole chain (renderer,
// Direct3D 9 layer and GL executor): a focused edit with its caret and two
// marked runs, and an edit without the focus showing a selection.
#include "support/chain/GrChain.h"
#include "support/controls/CtlEditKit.h"

#include <gtest/gtest.h>

namespace {

class CtlEditGoldenTest : public CtlEditKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(CtlEditGoldenTest, FocusedEditWithCaretAndMarksBesideASelection) {
  Style(0, 0, 0, 0x90FFFFFF);  // see-through glyph boxes, so the runs below them show
  FrId selected = Edit(0, 200, false);
  FrSetPos(selected, {10, 44});
  CtlEditSetText(selected, u"abc def ghi");
  CtlEditSetSelection(selected, 7, 4);
  FrId focused = Edit();
  CtlEditSetText(focused, u"one two three");
  CtlEditSetSelection(focused, 6, 6);
  const uint32_t marks[] = {1, 1, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3};
  CtlSendMsg73Pair(focused, 13, reinterpret_cast<uintptr_t>(marks));
  Frame();
  ASSERT_EQ(Quads(focused, 7).size(), 1u);
  ASSERT_EQ(Quads(focused, 4).size(), 2u);
  ASSERT_EQ(Quads(selected, 8).size(), 1u);
  GrChain::ExpectGolden(device, "tests/Engine/Controls/data/EditFocusedAndSelected.png");
}

}  // namespace
