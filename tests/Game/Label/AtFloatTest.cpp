// Floating texts and numbers: the rise table's life and alpha, the sideways
// push of new labels, the number's glyphs, mesh and sheet, the curves and
// the styles' life, the base scale, and the model text's rebuilt model.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Label/AtModelFloatInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiIconApi.h"
#include "support/agentview/AtLabelKit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Lays out one vertex of a glyph or icon quad: a position, then its texture coordinates, as five
// floats in a row. The mesh test casts a geoset's raw vertex bytes to this type, so the order and
// count of the fields must match what the mesh builder writes.
struct AtFloatTestVertex {
  float x, y, z, u, v;
};

// The helpers make a label through the kit's Floater and the tests then read it back by its place
// in AtFloatLabels(), where a new label comes last. Destroying a frame takes its label off the
// list, so the places shift between cases.
class AtFloatTest : public AtLabelKit {
 protected:
  void SetUp() override {
    AtLabelKit::SetUp();
    // Pins the preference, because the base scale depends on it: 100 gives the 1.5 that the scale
    // test expects for an agent without a view.
    PrSetValue(PR_VALUE_FLOATER_SCALE, 100);
  }
  // An agent's view, and the camera's stacks set as the game view sets them.
  bool Agent(uint32_t agent, Vec3 at) {
    const bool made = Char(agent, at);
    Relax();
    return made;
  }
  // A floating text over the agent; motion 0 rises slowly (row 1).
  FrId Text(uint32_t agent, uint32_t motion, uint32_t colour = 0xFF20C040) {
    // The record is a local and goes in by address, so it has to be read before Floater returns.
    const GameEvtAvFloatTextRec rec{agent, 0, Literal(u"Dodge"), colour, 0, motion};
    return Floater(AtFloatProc, &rec, agent);
  }
  // The parameters stand in order of how often the tests vary them, not in the record's order:
  // there the icon, mode and source come before the value, which is last.
  FrId Number(uint32_t agent, int32_t value, uint32_t kind = 0, uint32_t source = 0, uint32_t icon = 0,
              uint32_t mode = 0) {
    const GameEvtAvFloatNumberRec rec{agent, int32_t(kind), Literal(u"Skill"), 0, 0, 0, icon, mode, source, value};
    return Floater(AtModelNumberProc, &rec, agent);
  }
  // The frame's tick with `dt` seconds, as the framework's message 60 brings it.
  static void Tick(FrId frame, float dt) {
    // The same seconds fill both time fields. The message goes straight to the one frame, so a
    // test can advance a label by an exact amount without a whole Step.
    const FrDrawBeginRec rec{dt, dt, nullptr};
    Deliver(frame, FR_BCAST_DRAW_BEGIN, reinterpret_cast<uintptr_t>(&rec));
  }
  static AtLabel* Listed(size_t i) { return AtFloatLabels().at(i); }
  // Null when the label at that place is not a model label, such as a plain text; callers that may
  // meet one assert before using it.
  static AtModelFloat* Model(size_t i) { return dynamic_cast<AtModelFloat*>(Listed(i)); }
  // The alpha of the text child's kept models (the colour recolours them in place).
  static uint32_t TextAlpha(FrId frame) {
    const std::vector<HGrModel> models = LayerModels(FrGetChild(frame, 2), 6);
    // The alpha is the top byte of the colour. No models gives 0, the same as fully transparent,
    // so the rise test first asserts that the text was painted.
    return models.empty() ? 0u : GrModelFromHandle(models[0])->parts[0].color >> 24;
  }
};

// The motion argument and the row run opposite ways: motion 1 takes row 0 and motion 0 takes row
// 1. A life is the height over the speed: 50 / 40 = 1.25 s and 50 / 25 = 2 s.
TEST_F(AtFloatTest, ATextRisesByItsRowAndFadesInAndOutByItsFractions) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  const struct {
    const char* what;
    uint32_t motion;
    float life, fadeIn, fadeOut;
  } kCases[] = {{"row 0: 50 units at 40 a second", 1, 1.25f, 0.05f, 0.5f},
                {"row 1: 50 units at 25 a second", 0, 2.0f, 0.25f, 0.75f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const FrId text = Text(7, c.motion);
    // Shown and painted by its first tick.
    Relax();
    Step();
    ASSERT_FALSE(LayerModels(FrGetChild(text, 2), 6).empty());
    // The alpha at fractions of the rise: half way up the fade-in, the
    // plateau, half way down the fade-out.
    const struct {
      float p;
      uint32_t alpha;
    } kAt[] = {{c.fadeIn / 2, 128}, {(c.fadeIn + c.fadeOut) / 2, 255}, {(c.fadeOut + 1) / 2, 128}};
    // Good only while the label lives: the lambda below reads the offset through it, and its last
    // use comes before the tick that ends the label.
    const AtLabel* label = Listed(0);
    const float speed = 50 / c.life;
    // The seconds until the label has risen `p` of its height.
    auto until = [&](float p) { return (p * 50 - (label->offset.y + 15)) / speed; };
    for (const auto& at : kAt) {
      Tick(text, until(at.p));
      EXPECT_NEAR(double(TextAlpha(text)), double(at.alpha), 1.0) << "at " << at.p << " of the rise";
    }
    // Stops 0.01 s short of the top; the next tick of 0.02 s then ends 0.01 s past it, which
    // brackets the end of the life.
    Tick(text, until(1) - 0.01f);
    EXPECT_TRUE(FrExists(text)) << "still rising just before the top";
    Tick(text, 0.02f);
    EXPECT_FALSE(FrExists(text)) << "gone past the top";
  }
  EXPECT_TRUE(AtFloatLabels().empty());
}

TEST_F(AtFloatTest, TextsMadeAtOnceGoToAlternateSidesOfTheFirstAndStopFourBeyond) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  Text(7, 0);
  Text(7, 0);
  Text(7, 0);
  ASSERT_EQ(AtFloatLabels().size(), 3u);
  const FrRect first = Listed(0)->rect;
  const float w = first.x1 - first.x0;
  // An unplaced label has an all-zero rectangle, and with no width the distances below would prove
  // little.
  ASSERT_GT(w, 0);
  EXPECT_EQ(Listed(0)->offset.x, 0);
  // The direction flips at every label; the first one only flipped it.
  EXPECT_FLOAT_EQ(Listed(1)->offset.x, w + 4);
  // The rectangle lies flush with the first one's edge although the offset holds 4 more: for a
  // width of 60 the offset is 64, while the left edge is at first.x1 and not at first.x1 + 4.
  EXPECT_FLOAT_EQ(Listed(1)->rect.x0, first.x1);
  EXPECT_FLOAT_EQ(Listed(2)->offset.x, -(w + 4));
  EXPECT_FLOAT_EQ(Listed(2)->rect.x1, first.x0);
}

TEST_F(AtFloatTest, ModelLabelsKeepTenApartAndStepPastAnUnplacedOne) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  // Two numbers at once: the second is pushed beyond the first plus 10.
  const FrId one = Number(7, 7);
  const FrId two = Number(7, 7);
  const FrRect r1 = Listed(0)->rect;
  const AtLabel* l2 = Listed(1);
  EXPECT_EQ(Listed(0)->offset.x, 0);
  EXPECT_TRUE(l2->rect.x1 <= r1.x0 || l2->rect.x0 >= r1.x1) << "no longer over the first number";
  // Both numbers are the same, so their widths are equal and the push is that width plus 10. The
  // absolute value accepts either side.
  EXPECT_FLOAT_EQ(std::fabs(l2->offset.x), (r1.x1 - r1.x0) + 10);
  // Both must go before the second half, which needs the unplaced text to be first on the list and
  // the sole neighbour.
  FrDestroy(one);
  FrDestroy(two);
  ASSERT_TRUE(AtFloatLabels().empty());

  // Beside one label that was never placed (an agent without a view leaves
  // its rectangle all zero): right by its own width and 10.
  Text(99, 0);
  ASSERT_EQ(Listed(0)->rect.x1, 0);
  const FrId three = Number(7, 7);
  EXPECT_FLOAT_EQ(Listed(1)->offset.x, FrGetPreferredSize(three, Vec2{0, 0}).x + 10);
}

// Digits come most significant first after the sign, and zero has no sign. INT_MIN is the edge
// case: its magnitude, 2147483648, is one more than an int32_t can hold, so it cannot simply be
// negated in that type.
TEST_F(AtFloatTest, NumbersDrawTheSignAndEveryDigit) {
  const struct {
    int32_t value;
    std::vector<uint32_t> glyphs;
  } kCases[] = {
      {0, {0}},
      {7, {AT_GLYPH_PLUS, 7}},
      {-12345, {AT_GLYPH_MINUS, 1, 2, 3, 4, 5}},
      {99999, {AT_GLYPH_PLUS, 9, 9, 9, 9, 9}},
      {123456, {AT_GLYPH_PLUS, 1, 2, 3, 4, 5, 6}},
      {INT_MIN, {AT_GLYPH_MINUS, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AtModelNumberGlyphs(c.value), c.glyphs);
  }
}

TEST_F(AtFloatTest, ANumbersMeshHasAQuadPerGlyphFromItsSheetCellAndTheIconBeside) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  UiIconCreateImageList();
  Number(7, -12345, 0, 0, 5, 1);
  AtModelFloat* label = Model(0);
  ASSERT_TRUE(label && label->model);
  EXPECT_EQ(label->style, 1u) << "numbers of 0 and below";
  EXPECT_EQ(label->modelWidth, 6 * 16 + 42) << "six glyphs and the icon";
  EXPECT_EQ(label->modelHeight, 52);
  CIGrModel* model = GrModelFromHandle(label->model);
  ASSERT_EQ(model->partCount, 2u);
  const CIGrGeosetData* glyphs = model->parts[0].geoset->data;
  ASSERT_EQ(glyphs->vertexCount, 24u);
  ASSERT_EQ(glyphs->format, 0x101u);
  const auto* v = reinterpret_cast<const AtFloatTestVertex*>(glyphs->vertices.Data());
  const uint32_t cells[6] = {AT_GLYPH_MINUS, 1, 2, 3, 4, 5};
  for (uint32_t i = 0; i < 6; ++i) {
    // The row is centred by its advance: six glyphs of 16 make 96, so it starts at -48. Quads are
    // 32 wide and overlap their neighbour by half. The sheet is 4 x 4 cells: the digit 5 is in
    // column 1, row 1, so u and vv are both 0.25, and as the sixth glyph it starts at x = 32.
    const float x = -48 + 16.0f * float(i), u = float(cells[i] % 4) * 0.25f, vv = float(cells[i] / 4) * 0.25f;
    const AtFloatTestVertex want[4] = {{x, 0, 0, u, vv + 0.25f},
                                       {x + 32, 0, 0, u + 0.25f, vv + 0.25f},
                                       {x, 32, 0, u, vv},
                                       {x + 32, 32, 0, u + 0.25f, vv}};
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "glyph " << i << " corner " << k);
      EXPECT_EQ(v[4 * i + k].x, want[k].x);
      EXPECT_EQ(v[4 * i + k].y, want[k].y);
      EXPECT_EQ(v[4 * i + k].u, want[k].u);
      EXPECT_EQ(v[4 * i + k].v, want[k].v);
    }
    // Two triangles share the diagonal between corners 1 and 2. For the last glyph b is 20, giving
    // 20, 21, 22 and 22, 21, 23.
    const uint16_t* ix = glyphs->indices.Data() + 6 * i;
    const uint16_t b = uint16_t(4 * i);
    EXPECT_EQ(std::vector<uint16_t>(ix, ix + 6),
              (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                     uint16_t(b + 3)}));
  }
  const auto* icon = reinterpret_cast<const AtFloatTestVertex*>(model->parts[1].geoset->data->vertices.Data());
  // The icon starts 10 past the end of the glyphs' advance and is 32 wide, from 58 to 90; gap and
  // icon together are the 42 in the model's width.
  EXPECT_EQ(icon[0].x, -48 + 96 + 10);
  EXPECT_EQ(icon[3].x, -48 + 96 + 42);
  // The label, whose model has an icon part, goes before the icon list is released.
  FrDestroy(AtFloatLabels().at(0)->frame);
  UiIconReleaseAll();
}

// The kind is decided before the sign: kind 2 keeps its own sheet for a loss, and kind 1 takes the
// general one even for a gain. The source's stance matters just for losses of kind 0, where a
// source without a view counts as stance 3.
TEST_F(AtFloatTest, TheSheetFollowsTheKindTheSignAndTheSourcesStance) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  ASSERT_TRUE(Agent(20, {1000, 100, -2}));
  ASSERT_TRUE(Agent(21, {1000, -100, -2}));
  SetAllegiance(20, 1);
  SetAllegiance(21, 3);
  const struct {
    const char* what;
    uint32_t kind;
    int32_t value;
    uint32_t source;
    uint32_t file;
  } kCases[] = {
      {"kind 2", 2, -40, 20, UI_ART_FLOAT_DIGITS_KIND_2},
      {"another kind", 1, 40, 20, UI_ART_FLOAT_DIGITS_OTHER},
      {"a gain", 0, 40, 21, UI_ART_FLOAT_DIGITS_GAIN},
      {"a loss from a source of another stance", 0, -40, 20, UI_ART_FLOAT_DIGITS_LOSS},
      {"a loss from a source of stance 3", 0, -40, 21, UI_ART_FLOAT_DIGITS_LOSS_STANCE_3},
      {"a loss from a source without a view", 0, -40, 99, UI_ART_FLOAT_DIGITS_LOSS_STANCE_3},
      {"zero counts as a loss", 0, 0, 20, UI_ART_FLOAT_DIGITS_LOSS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const FrId f = Number(7, c.value, c.kind, c.source);
    AtModelFloat* label = Model(AtFloatLabels().size() - 1);
    ASSERT_TRUE(label && label->model);
    // Compares the material objects themselves, so asking for a file's material again must give
    // the one the label already uses.
    EXPECT_EQ(GrModelFromHandle(label->model)->parts[0].material,
              GrMaterialFromHandle(AtModelNumberMaterial(c.file)));
    FrDestroy(f);
  }
}

TEST_F(AtFloatTest, CurvesAreLinearOrCatmullRomWithTheOuterKeysClamped) {
  // Each key is a time and its square, so the smooth curve meets the true square inside (2.25 at
  // 1.5) while the linear one gives 1 + 3 x 0.5 = 2.5.
  const AtFloatKey squares[] = {{0, 0}, {1, 1}, {2, 4}, {3, 9}};
  const struct {
    const char* what;
    const AtFloatKey* keys;
    uint32_t count;
    bool smooth;
    float t, value;
  } kCases[] = {
      {"no keys", nullptr, 0, true, 1, 0},
      {"one key", squares + 2, 1, true, 0, 4},
      {"before the first key", squares, 4, true, -1, 0},
      {"at the last key", squares, 4, true, 3, 9},
      {"after the last key", squares, 4, false, 5, 9},
      {"linear", squares, 4, false, 1.5f, 2.5f},
      // p0..p3 = 0, 1, 4, 9 at f = 0.5: 0.5 (2 + 4 f + 2 f^2 + 0 f^3) = 2.25.
      {"smooth inside", squares, 4, true, 1.5f, 2.25f},
      // p0 clamped to p1 = 0: 0.5 (1 f + 0 f^2 + 1 f^3) at f = 0.5.
      {"smooth in the first segment", squares, 4, true, 0.5f, 0.3125f},
      // p3 clamped to p2 = 9: p0..p3 = 1, 4, 9, 9 at f = 0.5:
      // 0.5 (8 + 8 f + (2 - 20 + 36 - 9) f^2 + (12 - 1 - 27 + 9) f^3) = 6.6875.
      {"smooth in the last segment", squares, 4, true, 2.5f, 6.6875f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(AtModelFloatCurve(c.keys, c.count, c.smooth, c.t), c.value);
  }
}

TEST_F(AtFloatTest, AModelLabelEndsWithItsStyleOrWhenItsAlphaReachesZero) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  const struct {
    const char* what;
    int32_t value;
    float lastAlive, gone;
  } kCases[] = {
      {"style 0: its alpha reaches 0 at 1.25 s", 50, 1.24f, 1.25f},
      {"style 1: past its 1.25 s", -50, 1.24f, 1.26f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const FrId f = Number(7, c.value);
    // Ticks add up: 0.6 s and then 0.64 s bring the label to 1.24 s, and the last tick carries it
    // to the time in `gone`.
    Tick(f, 0.6f);
    EXPECT_GT(FrGetOpacity(f), 0.9f);
    Tick(f, c.lastAlive - 0.6f);
    EXPECT_TRUE(FrExists(f));
    Tick(f, c.gone - c.lastAlive);
    EXPECT_FALSE(FrExists(f));
  }
  EXPECT_TRUE(AtFloatLabels().empty());
}

TEST_F(AtFloatTest, TheBaseScaleFollowsThePreferenceAndTheDistanceAndKeepsAHalf) {
  Vec3 eye{}, target{};
  float fov = 0;
  // Agents are placed relative to the camera's eye, which makes their distances exactly 3000 and
  // 1000. At 3000 the factor is 1.1 - 9e6 x 1e-7 = 0.2, and 1.5 x 0.2 = 0.3 is below the floor of
  // 0.5.
  GmCamGetView(&eye, &target, &fov);
  ASSERT_TRUE(Agent(7, {eye.x + 3000, eye.y, eye.z}));
  const struct {
    const char* what;
    uint32_t agent;
    float scale;
  } kCases[] = {{"no view: preference 100 at text scale 1", 99, 1.5f},
                {"3000 away: 1.5 x 0.2 raised to 0.5", 7, 0.5f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Number(c.agent, 7);
    EXPECT_FLOAT_EQ(Model(AtFloatLabels().size() - 1)->baseScale, c.scale);
  }
  ASSERT_TRUE(Agent(8, {eye.x + 1000, eye.y, eye.z}));
  Number(8, 7);
  // 1.5 x (1.1 - 1e6 x 1e-7) = 1.5.
  EXPECT_NEAR(Model(AtFloatLabels().size() - 1)->baseScale, 1.5f, 1e-4f);
}

TEST_F(AtFloatTest, AModelTextIsListedOnceAndARebuiltModelFreesTheOldOne) {
  ASSERT_TRUE(Agent(7, {1000, 0, -2}));
  const GameEvtAvFloatNumberRec rec{7, 0, Literal(u"Critical"), 0xFFFFD040, 0, 0, 0, 0, 0, 0};
  const FrId f = Floater(AtModelTextProc, &rec, 7);
  Step();
  ASSERT_EQ(AtFloatLabels().size(), 1u);
  AtModelFloat* label = Model(0);
  ASSERT_TRUE(label->model) << "built when the frame's text arrived";
  EXPECT_EQ(label->style, 2u);
  // A second handle keeps the old model alive past the rebuild. Without it the new model could
  // reuse the same address, and the count read below would be of a freed object.
  HGrModel first = HandleDuplicate(label->model);
  const FrDecodedTextRec again{0, u"Again"};
  Deliver(f, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&again));
  EXPECT_EQ(AtFloatLabels().size(), 1u);
  EXPECT_NE(GrModelFromHandle(label->model), GrModelFromHandle(first));
  // The frame is laid out and drawn again before the count is read, so that it can let go of the
  // old model it had painted.
  Relax();
  Step();
  EXPECT_EQ(GrModelFromHandle(first)->RefCount(), 1) << "only this test holds the old model";
  HandleClose(first);
}

}  // namespace
