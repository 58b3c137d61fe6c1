// The labelled edit box, the animated selection, the stat line and the
// padded text.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/graphics/GrTexStackMark.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Holds what the cases for the labelled edit box, the animated selection, the stat line and the
// padded text share. Each derived fixture opens its control at a fixed place under the host and
// runs a frame, so children are laid out and models built before a case looks at them. Cases then
// send messages to the outer control and read the result from its children, their rectangles or
// their models. A frame has to run again after a change before geometry or drawing is read.
class UiCtlStatTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
  }
  // A frame's rectangle in its parent's client units.
  static FrRect RectOf(FrId frame) {
    // Turns position and size into two corners. With y running upwards, y1 of the result is the
    // top edge.
    Vec2 pos = {}, size = {};
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  // Scripted procedure `proc` on `frame` answers message 52 with `size`.
  void PreferSize(uint32_t proc, FrId frame, Vec2 size) {
    ScriptPassOn(proc, frame);
    // The size is captured by value because the script answers during later layouts, when this
    // call has long returned. Returning 1 marks the message as answered, and the procedure passes
    // the others on.
    Script(proc, FR_MSG_PREFERRED_SIZE, [size](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = size;
      return 1u;
    }, frame);
    // Added last, once the script is in place, so that it answers ahead of the procedure the frame
    // was created with.
    FrAddHandler(frame, Proc(proc), 0);
  }
  static std::u16string SourceOf(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    // An empty array is turned into an empty string without touching its data.
    return source.IsEmpty() ? std::u16string() : std::u16string(source.Data());
  }
  static std::u16string Encoded(const wchar* text) { return std::u16string(text, TextTermOf(text) - 1); }
};

// ---- Labelled edit box -----------------------------------------------------------------

class UiCtlLabelledEditTest : public UiCtlStatTest {
 protected:
  FrId Open() {
    // The description is a local whose address goes to the new frame, so it is valid just until
    // this function returns.
    const UiCtlLabelledEditDesc desc = {0, TextFromId(12)};
    const FrId field = FrCreate(host, 0, 1, UiCtlLabelledEditProc, reinterpret_cast<uintptr_t>(&desc), u"Field");
    FrSetRect(field, {100, 100}, {300, 40});
    Frame();
    return field;
  }
  static FrId Edit(FrId field) { return FrGetChild(field, 0); }
  static FrId Label(FrId field) { return FrGetChild(field, 1); }
};

TEST_F(UiCtlLabelledEditTest, EditNoticesSixToElevenAreTheFieldsOwn) {
  const FrId field = Open();
  EXPECT_TRUE(FrHasHandler(Edit(field), UiCtlEditHostProc));
  EXPECT_TRUE(FrHasHandler(Label(field), CtlTextMlProc));
  EXPECT_EQ(FrTestStyle(Edit(field), 0x300), 0x300u);
  UiKitNotes().clear();
  // One code beyond the range is sent as well: 12 must not come out. The first value is ten times
  // the code, 60 for 6 and 110 for 11, so a value that was lost or mixed up would show.
  for (uint32_t code = 6; code <= 12; ++code) FrNotifyParent(Edit(field), code, code * 10, code);
  // The label's notices stay inside too.
  FrNotifyParent(Label(field), 6, 0, 0);
  EXPECT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{6, 7, 8, 9, 10, 11}));
  for (const UiKitNote& note : UiKitNotes()) {
    // The host must see the field as the sender, not the edit inside it.
    EXPECT_EQ(note.from, field);
    EXPECT_EQ(note.p1, note.code * 10);
  }
}

TEST_F(UiCtlLabelledEditTest, EditMessagesGoToTheEdit) {
  const FrId field = Open();
  FrSendMsg(field, CTL_EDIT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(u"street"), 0);
  wchar text[32] = {};
  FrSendMsg(field, CTL_EDIT_MSG_GET_TEXT, 32, reinterpret_cast<uintptr_t>(text));
  EXPECT_EQ(std::u16string(text), u"street");
  FrSendMsg(field, CTL_EDIT_MSG_SET_READ_ONLY, 1, 0);
  // Set through the field but read from the edit itself, which shows that the message really
  // arrived there. The text above goes both ways through the field.
  EXPECT_EQ(CtlGetMsg(Edit(field), CTL_EDIT_MSG_GET_READ_ONLY, 0, 0), 1u);
}

TEST_F(UiCtlLabelledEditTest, LabelSizeAndSpanColour) {
  const FrId field = Open();
  const Vec2 label = FrGetPreferredSize(Label(field), {0, 0});
  const Vec2 asked = CtlQueryMsg82Pair(field);
  EXPECT_FLOAT_EQ(asked.x, label.x);
  EXPECT_FLOAT_EQ(asked.y, label.y);
  // The span colour shows on plain label text; the link colour (74) would not.
  constexpr uint32_t kGreen = 0xFF00FF00u;
  // Shows that there is no green on these layers beforehand, so that the green found later comes
  // from the message.
  EXPECT_FALSE(HasTexel(Label(field), 2, kGreen) || HasTexel(Label(field), 3, kGreen));
  UiFrameSendMsg83(field, kGreen);
  Frame();
  bool shown = false;
  // Looks through layers 0 to 9, so the case does not depend on which layer carries the text.
  for (uint32_t layer = 0; layer < 10; ++layer) shown = shown || HasTexel(Label(field), layer, kGreen);
  EXPECT_TRUE(shown);
}

TEST_F(UiCtlLabelledEditTest, LayoutLinesTheLabelUpWithTheEdit) {
  struct Row {
    float label, edit;
  };
  // A label lower than the edit, one of equal height and one that is higher, so the offset between
  // them comes out on both sides of zero.
  const Row rows[] = {{16, 24}, {24, 24}, {30, 20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.label << " / " << row.edit);
    const FrId field = Open();
    // Each child gets a scripted procedure of its own, 5 and 6, because the two must answer the
    // same message with different sizes.
    PreferSize(5, Label(field), {60, row.label});
    PreferSize(6, Edit(field), {100, row.edit});
    FrRequestLayout(field);
    Frame();
    const float lh = FrGetLineHeight(field);
    const FrRect label = RectOf(Label(field)), edit = RectOf(Edit(field));
    // The heights as the children prefer them, margins and all.
    const float labelHeight = FrGetPreferredSize(Label(field), {0, 0}).y;
    const float editHeight = FrGetPreferredSize(Edit(field), {0, 0}).y;
    EXPECT_GE(editHeight, row.edit);
    // Centres the label on the edit, whose top is at 40. Heights 16 and 24 put the label's top at
    // 36 and its bottom at 20. Heights 30 and 20 put the top at 45, above the field's own edge.
    const float top = 40 - (editHeight - labelHeight) / 2;
    EXPECT_FLOAT_EQ(label.x0, 0);
    EXPECT_FLOAT_EQ(label.x1, 60);
    EXPECT_FLOAT_EQ(label.y1, top);
    EXPECT_FLOAT_EQ(label.y0, top - labelHeight);
    // The edit begins half a line height after the label and takes the rest of the width up to
    // 300.
    EXPECT_FLOAT_EQ(edit.x0, 60 + lh / 2);
    EXPECT_FLOAT_EQ(edit.x1, 300);
    EXPECT_FLOAT_EQ(edit.y1, 40);
    const Vec2 preferred = FrGetPreferredSize(field, {300, 0});
    EXPECT_FLOAT_EQ(preferred.x, 300);
    EXPECT_FLOAT_EQ(preferred.y, std::max(labelHeight, editHeight));
    FrDestroy(field);
    Frame();
  }
}

// ---- Animated selection ----------------------------------------------------------------

class UiCtlAnimSelectionTest : public UiCtlStatTest {
 protected:
  FrId Open(uint32_t style) {
    const FrId frame = FrCreate(host, style, 1, UiCtlAnimSelectionProc, 0, u"Selection");
    FrSetRect(frame, {100, 100}, {80, 60});
    Frame();
    return frame;
  }
  static CIGrModel* ModelOf(FrId frame) {
    const std::vector<HGrModel> models = LayerModels(frame, 9);
    // Anything other than exactly one model on the layer gives null, which the callers test for.
    return models.size() == 1 ? GrModelFromHandle(models[0]) : nullptr;
  }
  // The proc called on its own handler entry with a timer of `seconds`.
  static void Tick(FrId frame, float seconds) {
    // The procedure needs the user data of its own handler entry, so that entry is looked up
    // first. Calling it directly gives the case an exact time step, free of the frame timer.
    FrHandlerEntries& entries = FrGetRecord(frame)->handlers.entries;
    uint32_t index = 0;
    while (index < entries.Count() && entries[index].proc != UiCtlAnimSelectionProc) ++index;
    ASSERT_LT(index, entries.Count());
    const FrMsgRec msg = {frame, FR_MSG_TIMER, &entries[index].userData, FrTestStyle(frame, ~0u), 0, index};
    const FrTimerRec timer = {0, seconds};
    UiCtlAnimSelectionProc(&msg, reinterpret_cast<uintptr_t>(&timer), 0);
  }
  static float Offset(FrId frame) {
    CIGrModel* model = ModelOf(frame);
    // Returns -1 when there is nothing to read. Real offsets lie from 0 up to 1, so this cannot
    // pass for one.
    if (!model || model->texTransforms.IsEmpty()) return -1;
    // The pattern is shifted by a negative translation, so the sign is turned to get the distance
    // run.
    return -model->texTransforms[0].m[0][3];
  }
};

TEST_F(UiCtlAnimSelectionTest, TwoBandsRoundTheFrameByStyle) {
  struct Row {
    uint32_t style;
    float thickness;
  };
  const Row rows[] = {{0, 10.0f / 77}, {UI_CTL_ANIM_SELECTION_THIN, 4.0f / 77}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    const FrId frame = Open(row.style);
    CIGrModel* model = ModelOf(frame);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->partCount, 2u);
    // The two parts share one outline and differ in the texture: the first uses v from 0.5 to 1
    // and the second from 0 to 0.5, outer edge to inner edge.
    const float vOuter[2] = {0.5f, 0}, vInner[2] = {1, 0.5f};
    const uint32_t stages[2] = {794, 794 | 0x800};
    for (uint32_t part = 0; part < 2; ++part) {
      const CIGrGeosetData* data = model->parts[part].geoset->data;
      ASSERT_EQ(data->format, 257u);
      // Five points on the outer edge and five on the inner. The fifth repeats the first corner
      // because it needs u = 1 where the first has u = 0. Four sides of two triangles each make
      // the 24 indices.
      ASSERT_EQ(data->vertexCount, 10u);
      EXPECT_EQ(data->indices.Count(), 24u);
      // The cast relies on the vertex format asserted above, and the loop below on the count of
      // ten.
      const auto* v = reinterpret_cast<const FrKitVertex*>(data->vertices.Data());
      const float outer[5][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
      const float t = row.thickness;
      const float inner[5][2] = {{t, 1 - t}, {1 - t, 1 - t}, {1 - t, t}, {t, t}, {t, 1 - t}};
      for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, outer[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, outer[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, i * 0.25f);
        EXPECT_FLOAT_EQ(v[i].v, vOuter[part]);
        EXPECT_FLOAT_EQ(v[5 + i].x, inner[i][0]);
        EXPECT_FLOAT_EQ(v[5 + i].y, inner[i][1]);
        EXPECT_FLOAT_EQ(v[5 + i].u, i * 0.25f);
        EXPECT_FLOAT_EQ(v[5 + i].v, vInner[part]);
      }
      const CIGrMaterial* material = model->parts[part].material;
      EXPECT_EQ(material->creatorFlags, 480u);
      EXPECT_EQ(material->sortOrder, 15u);
      ASSERT_EQ(material->state->codes.Count(), 1u);
      EXPECT_EQ(material->state->codes[0], 4u);
      EXPECT_EQ(material->state->stageFlags[0], stages[part]);
    }
    // Scaled to the frame.
    const FrRect box = LayerBox(frame, 9);
    const FrRect client = RectOf(frame);
    EXPECT_FLOAT_EQ(box.x1 - box.x0, 1);  // the vertices stay in the unit square
    const GrMatrix* scale = GrModelGetTransform(model, 0);
    ASSERT_NE(scale, nullptr);
    // The 80 by 60 frame gives scales of 80 and 60. The size lies in the transform, while the
    // vertices keep to the unit square.
    EXPECT_FLOAT_EQ(scale->m[0][0], client.x1 - client.x0);
    EXPECT_FLOAT_EQ(scale->m[1][1], client.y1 - client.y0);
    EXPECT_FLOAT_EQ(scale->m[2][2], 1);
    FrDestroy(frame);
    Frame();
  }
}

TEST_F(UiCtlAnimSelectionTest, PatternRunsByTheSpeedAndWraps) {
  struct Row {
    uint32_t style;
    float first, second;  // after 1 s, then after 3 s more
  };
  // The speed is 0.5 a second, or 0.2 for the thin style. After 1 s and 3 s more the first has run
  // 2.0 and wraps to 0, while the second has run 0.8 and does not wrap.
  const Row rows[] = {{0, 0.5f, 0.0f}, {UI_CTL_ANIM_SELECTION_THIN, 0.2f, 0.8f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    const FrId frame = Open(row.style);
    {
      // Marks the stack before the tick and is asked straight after it, before the next frame can
      // use the stack.
      const GrTexStackMark stack;
      Tick(frame, 1.0f);
      EXPECT_TRUE(stack.Kept()) << "the shared texture stack as it was";
    }
    Frame();
    EXPECT_NEAR(Offset(frame), row.first, 1e-5f);
    Tick(frame, 3.0f);
    Frame();
    EXPECT_NEAR(Offset(frame), row.second, 1e-5f);
    FrDestroy(frame);
    Frame();
  }
  // The case: 1 s at 0.5, then 2 s more, is 0.5 again.
  const FrId frame = Open(0);
  Tick(frame, 1.0f);
  Tick(frame, 2.0f);
  Frame();
  EXPECT_NEAR(Offset(frame), 0.5f, 1e-5f);
}

TEST_F(UiCtlAnimSelectionTest, TimerKeepsRunning) {
  const FrId frame = Open(0);
  // Uses the control's own timer instead of Tick. At 0.5 a second, 250 ms should move the pattern
  // by 0.125, well short of a wrap.
  Frame(250);
  const float first = Offset(frame);
  Frame(250);
  const float second = Offset(frame);
  // Above zero also rules out the -1 that Offset gives when there is no model.
  EXPECT_GT(first, 0);
  EXPECT_NE(second, first);
}

// ---- Stat line and padded text ---------------------------------------------------------

class UiCtlStatLineTest : public UiCtlStatTest {
 protected:
  FrId Open() {
    const FrId stat = FrCreate(host, 0, 1, UiCtlStatProc, 0, u"Stat");
    FrSetRect(stat, {100, 100}, {200, 30});
    CtlSendMsg(stat, 70, reinterpret_cast<uintptr_t>(TextFromId(12)));
    Frame();
    return stat;
  }
  static FrId Caption(FrId stat) { return FrGetChild(stat, 0); }
  static FrId Value(FrId stat) { return FrGetChild(stat, 1); }
};

TEST_F(UiCtlStatLineTest, NumbersUseTextFourOrFive) {
  const FrId stat = Open();
  struct Row {
    int32_t number;
    uint32_t text, shown;
  };
  // Negative numbers use text 5 with their magnitude, zero and above use text 4. The magnitude of
  // INT32_MIN is 2147483648, which fits an unsigned 32-bit value but not a signed one.
  const Row rows[] = {{-7, 5, 7}, {0, 4, 0}, {12, 4, 12}, {INT32_MIN, 5, 0x80000000u}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    // Goes through uint32_t first, so that -7 is sent as 0xFFFFFFF9 without its sign spreading
    // into the upper half of a wider parameter.
    CtlSendMsg(stat, 72, uintptr_t(uint32_t(row.number)));
    EXPECT_EQ(SourceOf(Value(stat)), Encoded(TextFormatId(row.text, 1, row.shown, 0)));
  }
  CtlSendMsg(stat, 71, reinterpret_cast<uintptr_t>(TextFromId(13)));
  EXPECT_EQ(SourceOf(Value(stat)), Encoded(TextFromId(13)));
  // The caption still has its first text after the numbers and the new value, so those messages
  // touched the value alone.
  EXPECT_EQ(SourceOf(Caption(stat)), Encoded(TextFromId(12)));
  EXPECT_XQ_ASSERT(CtlSendMsg(stat, 70, 0), "null text");
  EXPECT_XQ_ASSERT(CtlSendMsg(stat, 71, 0), "null text");
}

TEST_F(UiCtlStatLineTest, CaptionLeftValueRightOnItsPanel) {
  const FrId stat = Open();
  CtlSendMsg(stat, 72, 12345);
  Frame();
  EXPECT_EQ(CtlGetMsg(Caption(stat), 71, 0, 0), 0xFFFFEAB8u);
  EXPECT_EQ(CtlGetMsg(Value(stat), 71, 0, 0), 0xFFF0F0F0u);
  // Compares the caption's low 20 bits exactly, so an extra bit fails. The value's test below
  // merely asks that the listed bits are set.
  EXPECT_EQ(FrTestStyle(Caption(stat), ~0u) & 0xFFFFF, 0x80300u);
  EXPECT_EQ(FrTestStyle(Value(stat), 0xA4300), 0xA4300u);
  EXPECT_TRUE(FrHasHandler(Value(stat), UiCtlPanelProc));
  EXPECT_EQ(MarginsOf(stat), (std::array<float, 4>{0, 2, 0, 2}));
  // The panel's margins with 2 less at the top.
  const FrId panel = FrCreate(host, 0, 2, UiCtlPanelProc, 0, u"Panel");
  Frame();
  std::array<float, 4> expected = MarginsOf(panel);
  // Index 3 is the top margin, as y runs upwards.
  expected[3] -= 2;
  EXPECT_EQ(MarginsOf(Value(stat)), expected);
  const FrRect caption = RectOf(Caption(stat)), value = RectOf(Value(stat));
  EXPECT_FLOAT_EQ(caption.x0, 0);
  EXPECT_FLOAT_EQ(value.x1, 200);
  EXPECT_LE(caption.x1, value.x0);
  // Both centred on the line.
  EXPECT_NEAR((caption.y0 + caption.y1) / 2, (value.y0 + value.y1) / 2, 0.5f);
  const Vec2 captionSize = FrGetPreferredSize(Caption(stat), {0, 0});
  const Vec2 valueSize = FrGetPreferredSize(Value(stat), {0, 0});
  const Vec2 preferred = FrGetPreferredSize(stat, {0, 0});
  // The width has 5 units of space between the two texts. The 4 added to the height are the line's
  // own margins, 2 below and 2 above.
  EXPECT_FLOAT_EQ(preferred.x, captionSize.x + valueSize.x + 5);
  EXPECT_FLOAT_EQ(preferred.y, std::max(captionSize.y, valueSize.y) + 4);
}

TEST_F(UiCtlStatLineTest, ValueIsAtLeastTwentyThreeWide) {
  const FrId stat = Open();
  CtlSendMsg(stat, 71, reinterpret_cast<uintptr_t>(u""));
  Frame();
  const std::array<float, 4> margins = MarginsOf(Value(stat));
  // The minimum of 23 applies to the content, and the side margins come on top of it.
  EXPECT_FLOAT_EQ(FrGetPreferredSize(Value(stat), {0, 0}).x, 23 + margins[0] + margins[2]);
}

TEST_F(UiCtlStatLineTest, PaddedTextMarginsByStyle) {
  for (uint32_t style : {0u, uint32_t(UI_CTL_TEXT_PADDED_HALF_LINE)}) {
    SCOPED_TRACE(style);
    const FrId text = FrCreate(host, style, 3, UiCtlTextPaddedProc, reinterpret_cast<uintptr_t>(TextFromId(12)),
                               u"Padded");
    Frame();
    EXPECT_TRUE(FrHasHandler(text, CtlTextProc));
    const float half = style ? FrGetLineHeight(text) / 2 : 0;
    // With a line height of zero both styles would expect the same margins and the comparison
    // below would prove nothing.
    EXPECT_GT(FrGetLineHeight(text), 0);
    EXPECT_EQ(MarginsOf(text), (std::array<float, 4>{0, half, 0, half}));
    FrDestroy(text);
  }
}

}  // namespace
