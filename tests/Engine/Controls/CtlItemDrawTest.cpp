// The item draw hook under a picture procedure: what the picture is asked to
// draw (value and drawing state) as the face is pressed and the list closes,
// as an icon is lit and given another value, and who takes the pointer.
#include "Engine/Controls/CtlApi.h"
#include "support/controls/CtlNotes.h"

#include <utility>
#include <vector>

namespace {

using Asked = std::pair<uint32_t, uint32_t>;  // (value, drawing state)

class CtlItemDrawTest : public CtlNotesKit {
 protected:
  // A picture at (100, 100), 40 x 40, that records what it is asked to draw.
  FrId Picture(uint32_t style, uint32_t value) {
    const FrId f = Spied(CtlItemDrawProc, parent, style, value, {100, 100, 40, 40});
    Script(kSpy, FR_MSG_DRAW_BACKGROUND, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word1) draws.push_back({rec->word0, rec->word1});  // 0: the framework's own call
      return 0u;
    });
    return f;
  }
  // What the next paint asks for.
  std::vector<Asked> Painted() {
    draws.clear();
    Frame();
    return draws;
  }
  std::vector<Asked> draws;
};

TEST_F(CtlItemDrawTest, AFaceGoesDownWhenPressedAndUpWhenTheListCloses) {
  enum Act { kNone, kLeftPress, kRightPress, kValue8, kClosed, kDisable };
  struct Step {
    const char* what;
    Act act;
    std::vector<Asked> drawn;  // empty: no repaint
    std::vector<CtlNote> notes;
  };
  const Step steps[] = {
      {"made", kNone, {{3, 1}, {3, 5}}, {}},
      {"a right press does nothing", kRightPress, {}, {}},
      {"a left press opens", kLeftPress, {{3, 2}, {3, 5}}, {{7, 0}}},
      {"the value changes while down", kValue8, {{8, 2}, {8, 5}}, {}},
      {"the list closed", kClosed, {{8, 1}, {8, 5}}, {}},
      {"disabled: repainted", kDisable, {{8, 1}, {8, 5}}, {}},
      {"a press while disabled does nothing", kLeftPress, {}, {}},
  };
  const FrId face = Picture(CTL_ITEM_STYLE_FACE, 3);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    notes.clear();
    switch (s.act) {
      case kNone: break;
      case kLeftPress:
      case kRightPress:
        MouseAt(EVT_MOUSE_DOWN, 120, 120, s.act == kLeftPress ? 1 : 2);
        MouseAt(EVT_MOUSE_UP, 120, 120, 0);
        break;
      case kValue8: CtlSendMsg(face, CTL_ITEM_MSG_VALUE, 8); break;
      case kClosed: CtlSendMsg(face, CTL_ITEM_MSG_CLOSED, 0); break;
      case kDisable: FrEnable(face, 0); break;
    }
    EXPECT_EQ(Painted(), s.drawn);
    EXPECT_EQ(notes, s.notes);
  }
}

TEST_F(CtlItemDrawTest, AnIconIsLitByItsEntryAndLeavesThePointerToIt) {
  const FrId icon = Picture(0, 6);
  EXPECT_EQ(Painted(), (std::vector<Asked>{{6, 5}}));
  CtlSendMsg(icon, CTL_ITEM_MSG_LIT, 1);
  EXPECT_EQ(Painted(), (std::vector<Asked>{{6, 4}}));
  CtlSendMsg(icon, CTL_ITEM_MSG_VALUE, 2);
  EXPECT_EQ(Painted(), (std::vector<Asked>{{2, 4}}));
  CtlSendMsg(icon, CTL_ITEM_MSG_LIT, 0);
  EXPECT_EQ(Painted(), (std::vector<Asked>{{2, 5}}));
  // The press goes to the frame below, and the icon neither opens nor goes down.
  ClearLog();
  MouseAt(EVT_MOUSE_DOWN, 120, 120, 1);
  MouseAt(EVT_MOUSE_UP, 120, 120, 0);
  EXPECT_EQ(Count(parent, FR_MSG_MOUSE_DOWN), 1u);
  EXPECT_EQ(Count(icon, FR_MSG_MOUSE_DOWN), 0u);
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(Painted().empty());
}

}  // namespace
