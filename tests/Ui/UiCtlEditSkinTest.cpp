// The edit-box, input-method window and selectable-entry skins on the
// recorded content layers.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>
#include <functional>

namespace {

// Builds live frames under the kit's host and checks what the edit-box, input-method and
// selectable-entry skins draw and answer. The painting tests change a frame's state, run Frame()
// so that its layers are recorded, and then read the models or texels of one layer back. The step
// tables work on a single frame whose state carries over from step to step, so their order
// matters. Other checks send a skin message with an empty record and look at what was filled in.
// The input-mode indicator belongs to the platform layer and not to a frame, so TearDown resets
// it.
class UiCtlEditSkinTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
  }
  void TearDown() override {
    // Done here as well as at the end of the indicator test, because a failed ASSERT leaves that
    // test early and the value would carry over into the next one.
    EvtEditSetIndicator(0, 0);
    UiKit::TearDown();
  }
  // Returns an edit box that has already been through one frame; the caller destroys it.
  FrId EditBox() {
    const FrId edit = FrCreate(host, CTL_STYLE_TAB_STOP, 0, UiCtlEditHostProc, 0, u"Edit");
    FrSetRect(edit, {100, 100}, {200, 26});
    Frame();
    return edit;
  }
  void Hover(FrId f, bool over) {
    // The point (10, 5) is in the frame's own coordinates and gets mapped to the outermost ones
    // that the mouse event uses. (1100, 800) lies far off the entry, which is 200 by 24 units, so
    // moving there ends the hover.
    const Vec2 at = over ? FrMapPoint(f, {10, 5}, 0) : Vec2{1100, 800};
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
  }
};

TEST_F(UiCtlEditSkinTest, FaceCaretSelectionAndText) {
  const FrId edit = EditBox();
  EXPECT_TRUE(FrHasHandler(edit, UiCtlEditBoxProc));
  EXPECT_TRUE(FrHasHandler(edit, CtlEditProc));
  EXPECT_EQ(MarginsOf(edit), (std::array<float, 4>{6, 3, 6, 3}));
  CtlEditSetText(edit, u"Hello");
  // The steps build on each other: the read-only step still has the focus from the step before,
  // which shows that read-only alone brings the plain face back. The disabled step first clears
  // read-only and hands the focus to the host, so that only the disabling is left to explain its
  // text colour.
  struct Step {
    const char* name;
    std::function<void()> act;
    uint32_t face;
    uint32_t text;
  } steps[] = {
      {"not focused", [] {}, UI_ART_EDIT_FACE, UI_CTL_TEXT_NORMAL},
      {"focused", [&] { FrSetFocus(edit); }, UI_ART_EDIT_FOCUSED, UI_CTL_TEXT_NORMAL},
      {"focused, read-only", [&] { CtlSendMsg75(edit, 1); }, UI_ART_EDIT_FACE, UI_CTL_TEXT_NORMAL},
      {"disabled", [&] { CtlSendMsg75(edit, 0), FrSetFocus(host), FrEnable(edit, 0); }, UI_ART_EDIT_FACE,
       UI_CTL_TEXT_DISABLED},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    // Forces a repaint even for a step that changes nothing, such as the first.
    FrInvalidate(edit);
    Frame();
    const std::vector<HGrModel> face = LayerModels(edit, 0);
    ASSERT_EQ(face.size(), 1u);
    EXPECT_EQ(ArtShown(face[0], {UI_ART_EDIT_FACE, UI_ART_EDIT_FOCUSED}), s.face);
    EXPECT_TRUE(HasTexel(edit, 6, s.text));
  }
  // The last step left the box disabled and the focus on the host; both are undone before the
  // caret and the selection are looked for.
  FrEnable(edit, 1);
  FrSetFocus(edit);
  // Equal ends select nothing and put the caret after the fifth and last character of "Hello".
  CtlEditSetSelection(edit, 5, 5);
  Frame();
  EXPECT_TRUE(HasTexel(edit, 7, 0xFFF0F0F0u)) << "the caret";
  // The ends are given in descending order on purpose: a selection made backwards has to be
  // painted too. It covers the three characters "ell".
  CtlEditSetSelection(edit, 4, 1);
  Frame();
  EXPECT_TRUE(HasTexel(edit, 8, 0x60A096DCu)) << "the selection";
  FrDestroy(edit);
}

TEST_F(UiCtlEditSkinTest, InputModeIndicatorCells) {
  // Marks the rows where nothing may be drawn.
  constexpr uint32_t none = ~0u;
  // The kind decides how the value is turned into a cell: kind 1 expects cell 1 for value 5 and
  // cell 0 for value 0, while kind 2 expects cell 7 for 0x30000. Kinds 0 and 5 draw nothing even
  // with the focus, and the last row repeats the first without the focus to show that both
  // conditions count.
  struct Row {
    uint32_t kind, value;
    bool focused;
    uint32_t cell;
  } rows[] = {
      {1, 5, true, 1},         {1, 0, true, 0},    {2, 0x30000, true, 7}, {3, 0x20000, true, 17},
      {0, 5, true, none},      {5, 5, true, none}, {1, 5, false, none},
  };
  const FrId edit = EditBox();
  // The edit asks for the indicator only while an input method is open: a
  // procedure on top asks for it on every paint, as the edit then does.
  ScriptPassOn(5, edit);
  // The paint record's mask has one bit per layer, so the background is requested only while layer
  // 9 is being painted. Passing the message on afterwards lets the edit box do its own painting as
  // usual.
  Script(5, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const FrRect box = {0, 0, 17, 17};
    if (reinterpret_cast<const FrPaintRec*>(p1)->mask & (1u << 9)) FrDrawBackground(msg->frameId, 12, 0, &box, 9, nullptr);
    return FrCallNextProc(msg, p1, p2);
  }, edit);
  FrAddHandler(edit, Proc(5), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " value " << std::hex << r.value);
    EvtEditSetIndicator(r.value, r.kind);
    // The focus stays where the previous row put it, so it is set explicitly in both directions.
    if (r.focused)
      FrSetFocus(edit);
    else
      FrSetFocus(host);
    FrInvalidate(edit);
    Frame();
    const std::vector<HGrModel> layer9 = LayerModels(edit, 9);
    if (r.cell == none) {
      EXPECT_TRUE(layer9.empty());
      continue;
    }
    ASSERT_EQ(layer9.size(), 1u);
    EXPECT_TRUE(ShowsArt(layer9[0], UI_ART_IME_MODES));
    // The art is a 128 by 128 sheet of 17 by 17 cells, seven whole cells across; the drawn texture
    // coordinates are turned back into a cell number.
    EXPECT_EQ(CellShown(layer9[0], {17, 17}, {128, 128}), r.cell);
  }
  // A conversion mode with a kind that has none is our own platform layer's fault.
  EvtEditSetIndicator(0x10000, 1);
  // The last row left the focus on the host, and without the focus the indicator is not drawn.
  FrSetFocus(edit);
  const FrBackgroundRec indicator = {12, 0, {0, 0, 17, 17}, 9, nullptr};
  // The request is built by hand and given straight to the procedure, so the assertion is raised
  // inside the expectation and not in the middle of a frame. The background record repeats the
  // values that the scripted paint passed.
  const FrMsgRec ask = {edit, FR_MSG_DRAW_BACKGROUND, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiCtlEditBoxProc(&ask, uintptr_t(&indicator), 0), "UiCtlEditBox.cpp");
  // Reset before the frame goes, so that no later paint meets the pair that asserts.
  EvtEditSetIndicator(0, 0);
  FrDestroy(edit);
}

TEST_F(UiCtlEditSkinTest, WarningTipAndInputMethodSkins) {
  const FrId edit = EditBox();
  CtlEditCapsHintRec hint = {};
  FrSendMsg(edit, CTL_EDIT_MSG_CAPS_HINT, uintptr_t(&hint), 0);
  // Has to stop the test on failure, since the next line builds a string from this pointer.
  ASSERT_NE(hint.text, nullptr);
  EXPECT_EQ(std::u16string(hint.text), std::u16string(TextFromId(42)));
  EXPECT_EQ(hint.proc, &UiCtlTipProc);
  CtlEditChildProcsRec procs = {};
  FrSendMsg(edit, CTL_EDIT_MSG_CHILD_PROCS, uintptr_t(&procs), 0);
  EXPECT_EQ(procs.candidate, &UiCtlImeCandProc);
  EXPECT_EQ(procs.reading, &UiCtlImeReadingProc);
  EXPECT_EQ(procs.scrollBar, &UiCtlScrollProc);
  EXPECT_XQ_ASSERT(FrSendMsg(edit, CTL_EDIT_MSG_CHILD_PROCS, 0, 0), "UiCtlEditBox.cpp");
  // These names have to be the same functions under a second name, hence the comparison of
  // addresses.
  EXPECT_EQ(UiEditBoxProc, &UiCtlEditHostProc);
  EXPECT_EQ(UiCtlEditProc, &UiCtlEditHostProc);
  EXPECT_EQ(UiCtlEditLineProc, &UiCtlEditHostProc);
  EXPECT_EQ(UiCtlPagesProc, &UiCtlPageProc);
  FrDestroy(edit);
}

TEST_F(UiCtlEditSkinTest, CandidateAndReadingWindowsOnTheirPanel) {
  // Both windows are made directly under the host, so their skins are tested without an edit box
  // or an open input method behind them.
  const FrId cand = FrCreate(host, 0, 1, UiCtlImeCandProc, 0, u"Cand");
  const FrId reading = FrCreate(host, 0, 2, UiCtlImeReadingProc, 0, u"Reading");
  FrSetRect(cand, {100, 100}, {200, 200});
  FrSetRect(reading, {400, 100}, {200, 40});
  for (int i = 0; i < 2; ++i) Frame();
  for (FrId f : {cand, reading}) {
    // The panel alone in layer 0: the engine's own grey is not drawn.
    const std::vector<HGrModel> layer0 = LayerModels(f, 0);
    ASSERT_EQ(layer0.size(), 1u);
    EXPECT_TRUE(ShowsArt(layer0[0], UI_ART_PANEL_SUNKEN));
  }
  // Starts zeroed, so a procedure or a measure that the skin leaves out fails the comparisons
  // below.
  CtlImeCandLook look = {};
  FrSendMsg(cand, CTL_IME_CAND_MSG_LOOK, uintptr_t(&look), 0);
  EXPECT_EQ(look.nextProc, &UiCtlImeNextProc);
  EXPECT_EQ(look.prevProc, &UiCtlImePrevProc);
  EXPECT_EQ(look.rowProc, &UiCtlImeItemProc);
  EXPECT_EQ(look.barProc, &UiCtlScrollProc);
  EXPECT_EQ(look.labelProc, &UiCtlImeTextProc);
  EXPECT_EQ((std::array<float, 6>{look.prevGap, look.barGap, look.labelGap, look.horizontalColumn,
                                  look.verticalMinWidth, look.verticalColumn}),
            (std::array<float, 6>{2, 3, 6, 16, 60, 24}));
  FrDestroy(cand);
  FrDestroy(reading);
}

TEST_F(UiCtlEditSkinTest, CandidateRowCentresItsNumberAndTheLabelTakesItsFlags) {
  // Only the number: its text model is centred in the 40-unit column.
  struct Row {
    FrProc proc;
    float x0;
  } rows[] = {{UiCtlSelectItemProc, 0}, {UiCtlImeItemProc, 15}};
  for (const Row& r : rows) {
    const FrId row = FrCreate(host, 0, 0, r.proc, 0, u"Row");
    FrSetRect(row, {100, 100}, {200, 20});
    CtlTextSelectableSetNumber(row, 3, 40);
    Frame();
    // The plain entry starts its number at the left edge. A start of 15 in the 40-unit column
    // implies a digit 10 units wide, (40 - 10) / 2, so the expected value depends on the font as
    // well as on the skin.
    EXPECT_EQ(LayerBox(row, 6).x0, r.x0);
    FrDestroy(row);
  }
  // The label is a text control with style flags 17.
  auto texels = [this](FrProc proc, bool flags17) {
    const FrId label = FrCreate(host, 0, 0, proc, uintptr_t(TextFromId(27)), u"Label");
    FrSetRect(label, {100, 100}, {200, 20});
    // Set before the frame runs, so that the first paint already uses the flags.
    if (flags17) CtlSendMsg75(label, 17);
    Frame();
    std::vector<uint32_t> all;
    for (HGrModel m : LayerModels(label, 6)) {
      uint32_t w = 0, h = 0;
      // The sizes are dropped: the comparison is on the texels of all the layer's models, joined
      // in order.
      const std::vector<uint32_t> t = ModelTexels(m, &w, &h);
      all.insert(all.end(), t.begin(), t.end());
    }
    FrDestroy(label);
    return all;
  };
  const std::vector<uint32_t> skinned = texels(UiCtlImeTextProc, false);
  // Two empty results would compare equal, so the skinned label must have drawn something first.
  EXPECT_FALSE(skinned.empty());
  EXPECT_EQ(skinned, texels(CtlTextProc, true));
  // Shows that the flags change the picture at all; without this the equality above would prove
  // nothing.
  EXPECT_NE(skinned, texels(CtlTextProc, false));
}

TEST_F(UiCtlEditSkinTest, SelectableEntryColoursAndBorder) {
  const FrId entry = FrCreate(host, 0, 0, UiCtlSelectItemProc, uintptr_t(TextFromId(27)), u"Entry");
  FrSetRect(entry, {100, 100}, {200, 24});
  FrSendMsg(entry, CTL_SELTEXT_MSG_SET_SELECTABLE, 1, 0);
  Frame();
  EXPECT_EQ(MarginsOf(entry), (std::array<float, 4>{1, 0, 1, 2}));
  // The pointer and the selection carry over: the entry is still hovered when it gets selected,
  // and still selected when the pointer leaves. This gives hover, selection with hover, and
  // selection alone a border of their own. The last two steps keep the pointer on the entry and
  // still expect no border.
  struct Step {
    const char* name;
    std::function<void()> act;
    uint32_t text;
    uint32_t border;  // 0: none
  } steps[] = {
      {"plain", [] {}, UI_CTL_TEXT_NORMAL, 0},
      {"hovered", [&] { Hover(entry, true); }, UI_CTL_TEXT_NORMAL, UI_ART_SELECT_BORDER_0},
      {"selected, hovered", [&] { FrSendMsg(entry, CTL_SELTEXT_MSG_SELECT, 0, 0); }, UI_CTL_TEXT_HIGHLIGHTED,
       UI_ART_SELECT_BORDER_2},
      {"selected", [&] { Hover(entry, false); }, UI_CTL_TEXT_HIGHLIGHTED, UI_ART_SELECT_BORDER_1},
      {"not selectable, hovered", [&] {
         FrSendMsg(entry, CTL_SELTEXT_MSG_DESELECT, 0, 0);
         FrSendMsg(entry, CTL_SELTEXT_MSG_SET_SELECTABLE, 0, 0);
         Hover(entry, true);
       }, UI_CTL_TEXT_NORMAL, 0},
      {"disabled", [&] { FrEnable(entry, 0); }, UI_CTL_TEXT_DISABLED, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    FrInvalidate(entry);
    Frame();
    EXPECT_TRUE(HasTexel(entry, 6, s.text));
    EXPECT_TRUE(LayerModels(entry, 0).empty()) << "no engine bar";
    const std::vector<HGrModel> border = LayerModels(entry, 5);  // the layer its paint asks for
    // Settles the count before the first model is read, and for steps without a border it is the
    // whole check.
    ASSERT_EQ(border.size(), s.border ? 1u : 0u);
    if (s.border)
      EXPECT_EQ(ArtShown(border[0], {UI_ART_SELECT_BORDER_0, UI_ART_SELECT_BORDER_1, UI_ART_SELECT_BORDER_2}),
                s.border);
  }
  FrDestroy(entry);
}

}  // namespace
