// Speech bubbles: the cleaning of what agents say, the bubble's mesh and its
// tail at both clamps, the bubble's life by its text or its creator's time,
// and the shown text cleaned again when the filter level changes.
#include "Client/Chat/CtFilterApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/agentview/AtLabelKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Vertices lays this struct over the geoset's raw vertex bytes, so the order and size of its five
// floats must match what the bubble's mesh holds. The mesh test asserts the format word 0x101
// before it reads through it.
struct AtMonoTestVertex {
  float x, y, z, u, v;
};

class AtMonologTest : public AtLabelKit {
 protected:
  void SetUp() override {
    AtLabelKit::SetUp();
    // The built-in word list (censors "darn" at every level but 0).
    const std::u16string list = u"\uFEFF[ChatFilter]\r\ndarn=Censor\r\n";
    std::vector<uint8_t> bytes;
    // Each UTF-16 unit is stored low byte first, so the leading mark U+FEFF becomes the bytes FF
    // FE and "d" becomes 64 00.
    for (char16_t c : list) bytes.push_back(uint8_t(c)), bytes.push_back(uint8_t(c >> 8));
    PutFile(10, bytes);
    CtFilterTestSetSources(nullptr, nullptr, [] { return 0; });
    CtFilterTestReset();
    // Tests start unfiltered; the last one counts on this when it expects its bubble to show
    // "darn" at first.
    PrSetChatFilterLevel(0);
  }
  void TearDown() override {
    CtFilterTestReset();
    CtFilterTestSetSources(nullptr, nullptr, nullptr);
    AtLabelKit::TearDown();
  }

  // The text is taken by value because the cleaning works in place on the buffer. Returning
  // c_str() builds a new string that ends at the first null; the old string would keep its former
  // length, as when the 19 units of "<p><p>Hi<p>there<p>" become the 7 of "Hithere".
  static std::u16string Clean(std::u16string text, uint32_t level, uint32_t shorten) {
    AtMonologCleanText(text.data(), level, shorten);
    return text.c_str();
  }
  // A bubble over agent 7 saying `text`, its text arrived and drawn.
  FrId Say(const char16_t* text, uint32_t lifeMs = 0, uint32_t shorten = 0, uint32_t agent = 7) {
    // With lifeMs 0 the bubble's stay follows from the length of its text; any other value is the
    // stay itself in milliseconds.
    GameEvtCharAgentSaysRec rec{agent, Literal(text), lifeMs, shorten};
    const FrId bubble = Bubble(rec);
    // These steps already use up part of the bubble's time. The life test starts its clock at 32
    // ms for them, so a step added here has to be added there too.
    Relax();
    Step();
    Relax();
    Step();
    return bubble;
  }
  // Paints first, so that the layer's models are there to read. The result is null unless layer 0
  // holds exactly one model, so callers assert it before they use it.
  static CIGrModel* BubbleModel(FrId bubble) {
    Paint();
    const std::vector<HGrModel> models = LayerModels(bubble, 0);
    return models.size() == 1 ? GrModelFromHandle(models[0]) : nullptr;
  }
  static const AtMonoTestVertex* Vertices(CIGrModel* model) {
    return reinterpret_cast<const AtMonoTestVertex*>(model->parts[0].geoset->data->vertices.Data());
  }
};

TEST_F(AtMonologTest, CleaningKeepsLinkNamesDropsParagraphTagsFiltersAndShortens) {
  const std::u16string forty = u"0123456789abcdefghijABCDEFGHIJ0123456789";
  // 31 units is also the length of a shortened text: 28 kept units and three dots.
  const std::u16string thirtyOne = forty.substr(0, 31);
  // The pair takes units 27 and 28 of 40. A cut after 28 units would keep only its first half, so
  // the whole pair goes and 27 units stay before the dots.
  std::u16string pairAtCut = forty.substr(0, 27) + u"\U0001F600" + forty.substr(0, 11);
  // A malformed link or tag ends its scan instead of being skipped: what stands before it is
  // cleaned, what follows is left as it was. So "[x;y] [Sword;] [z;w]" loses only the "y" part.
  const struct {
    const char* what;
    std::u16string in;
    uint32_t level, shorten;
    std::u16string out;
  } kCases[] = {
      {"a link shows its first part", u"take [Sword;ab12] now", 0, 0, u"take [Sword] now"},
      {"every link form", u"[a;1] and [b;22]", 0, 0, u"[a] and [b]"},
      {"nothing before the semicolon stops the scan", u"[;ab] then [x;y]", 0, 0, u"[;ab] then [x;y]"},
      {"nothing after the semicolon stops the scan", u"[x;y] [Sword;] [z;w]", 0, 0, u"[x] [Sword;] [z;w]"},
      {"a bracket without a semicolon stops the scan", u"[note] [x;y]", 0, 0, u"[note] [x;y]"},
      {"an unclosed link is left", u"[x;y", 0, 0, u"[x;y"},
      {"runs of paragraph tags go", u"<p><p>Hi<p>there<p>", 0, 0, u"Hithere"},
      {"a stray less-than sign stops the tags", u"a<p>b < c<p>", 0, 0, u"ab < c<p>"},
      {"a tag cut short at the end", u"a<p>b<p", 0, 0, u"ab<p"},
      {"filter level 0 keeps the word", u"darn it", 0, 0, u"darn it"},
      {"filter level 1", u"darn it", 1, 0, u"---- it"},
      {"filter level 2", u"darn it", 2, 0, u"---- it"},
      {"filter level 3", u"darn it", 3, 0, u"---- it"},
      {"31 units stay whole", thirtyOne, 0, 1, thirtyOne},
      {"40 units shortened", forty, 0, 1, forty.substr(0, 28) + u"..."},
      {"40 units without the flag", forty, 0, 0, forty},
      {"a surrogate pair is not cut", pairAtCut, 0, 1, forty.substr(0, 27) + u"..."},
      {"empty", u"", 3, 1, u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Clean(c.in, c.level, c.shorten), c.out);
  }
}

TEST_F(AtMonologTest, TheBubbleMeshFollowsItsTableAndItsTailKeepsOffTheCorners) {
  // Agents at the far left and far right of the view (world -y is to the
  // right): the label is clamped inside the view, the anchor near its edge.
  const struct {
    const char* what;
    uint32_t agent;
    Vec3 at;
    bool left;
  } kCases[] = {{"far left", 7, {1000, 995, -8}, true}, {"far right", 8, {1000, -995, -8}, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Char(c.agent, c.at));
    const FrId bubble = Say(u"Hello there, traveller", 0, 0, c.agent);
    CIGrModel* model = BubbleModel(bubble);
    ASSERT_TRUE(model);
    const CIGrGeosetData* geo = model->parts[0].geoset->data;
    // Six columns of four vertices make 24, stored column by column; the 5 x 3 cells between them
    // take six indices each, 90 in all.
    ASSERT_EQ(geo->vertexCount, 24u);
    ASSERT_EQ(geo->format, 0x101u);
    ASSERT_EQ(geo->indices.Count(), 90u);
    const AtMonoTestVertex* v = Vertices(model);
    // The texture coordinates stay the same whatever the bubble's size. All are sixteenths or
    // thirty-seconds, which a float holds exactly, so they can be compared without a tolerance.
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1.0f};
    const float vs[4] = {0, 0.0625f, 0.84375f, 1.0f};
    for (uint32_t col = 0; col < 6; ++col) {
      for (uint32_t row = 0; row < 4; ++row) {
        EXPECT_EQ(v[col * 4 + row].u, us[col]);
        EXPECT_EQ(v[col * 4 + row].v, vs[row]);
        EXPECT_EQ(v[col * 4 + row].x, v[col * 4].x);
        EXPECT_EQ(v[col * 4 + row].y, v[row].y);
      }
    }
    // Vertex 0 is the top of the first column, 3 its bottom and 20 the top of the last column; y
    // grows upwards, so row 0 has the largest y.
    const float x0 = v[0].x, x1 = v[20].x, y0 = v[3].y, y1 = v[0].y;
    EXPECT_EQ(v[4].x, x0 + 4);
    EXPECT_EQ(v[16].x, x1 - 4);
    EXPECT_EQ(v[1].y, y1 - 4);
    EXPECT_EQ(v[2].y, y0 + 10);
    // The tail is 8 wide, 4 from the left corner or 4 from the right one.
    const float t = v[8].x - x0;
    EXPECT_EQ(v[12].x, v[8].x + 8);
    // At either clamp the tail touches a corner column, and the cell between them has no width. In
    // a bubble 100 wide the right-hand tail runs from 88 to 96, just where the last column begins.
    EXPECT_EQ(t, c.left ? 4.0f : (x1 - x0) - 12);
    // Cells row by row, each as (a, a+4, a+5) and (a, a+5, a+1).
    const uint16_t* ix = geo->indices.Data();
    uint32_t k = 0;
    for (uint32_t row = 0; row < 3; ++row) {
      for (uint32_t col = 0; col < 5; ++col, k += 6) {
        // Adding 4 moves one column on, adding 1 one row down. Column 1, row 2 gives a = 6 and the
        // triangles (6, 10, 11) and (6, 11, 7).
        const uint16_t a = uint16_t(col * 4 + row);
        const uint16_t want[6] = {a, uint16_t(a + 4), uint16_t(a + 5), a, uint16_t(a + 5), uint16_t(a + 1)};
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(ix[k + i], want[i]) << "cell " << row << "," << col;
      }
    }
    FrDestroy(bubble);
  }
}

TEST_F(AtMonologTest, TheBubblesAlphaIsTheFramesOpacity) {
  ASSERT_TRUE(Char(7, {1000, 0, -8}));
  const FrId bubble = Say(u"Hail");
  CIGrModel* model = BubbleModel(bubble);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->parts[0].color, 0xFFFFFFFFu);
  FrSetOpacity(bubble, 0.5f);
  // Bit 0 of the mask stands for layer 0, the one BubbleModel reads. The model is then fetched
  // anew rather than read through the earlier pointer.
  FrInvalidateLayers(bubble, 1);
  model = BubbleModel(bubble);
  ASSERT_TRUE(model);
  // Half of 255 is 127.5, so the tolerance accepts both 127 and 128.
  EXPECT_NEAR(double(model->parts[0].color >> 24), 127.5, 0.5);
  EXPECT_EQ(model->parts[0].color & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(AtMonologTest, ABubbleStaysByItsLengthOrItsTimeThenFadesAndGoes) {
  ASSERT_TRUE(Char(7, {1000, 0, -8}));
  const struct {
    const char* what;
    uint32_t lifeMs;
    uint32_t stayMs;
  } kCases[] = {{"20 characters: 1 s and 0.075 s each", 0, 2500}, {"timed", 800, 800}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const FrId bubble = Say(u"twenty characters ok", c.lifeMs);
    EXPECT_EQ(std::u16string(AtMonologShownText(bubble)), u"twenty characters ok");
    EXPECT_TRUE(FrIsVisible(bubble));
    // The two steps of Say took 32 ms.
    uint32_t ms = 32;
    // Stops at the last 50 ms step that still ends before the stay is over: at 2482 ms for 2500,
    // at 782 ms for 800.
    for (; ms + 50 < c.stayMs; ms += 50) Step(50);
    EXPECT_EQ(FrGetOpacity(bubble), 1.0f) << "before its time, at " << ms << " ms";
    // 200 ms more lead 182 ms past the stay, far enough for the fade to show but not to end.
    for (int i = 0; i < 4; ++i) Step(50);
    EXPECT_LT(FrGetOpacity(bubble), 1.0f) << "fading after its time";
    EXPECT_TRUE(FrExists(bubble));
    // Allows the fade up to 1200 ms more, and stops stepping as soon as the frame is gone.
    for (int i = 0; i < 24 && FrExists(bubble); ++i) Step(50);
    EXPECT_FALSE(FrExists(bubble)) << "removed when the fade ends";
  }
}

TEST_F(AtMonologTest, ANewFilterLevelCleansTheUnfilteredTextAgain) {
  ASSERT_TRUE(Char(7, {1000, 0, -8}));
  const FrId bubble = Say(u"darn [it;x]<p>");
  EXPECT_EQ(std::u16string(AtMonologShownText(bubble)), u"darn [it]");
  // Only the event carries the new level; the preference stays at 0.
  GameEvtSend<GameEvtUiChatFilterChanged>(1);
  EXPECT_EQ(std::u16string(AtMonologShownText(bubble)), u"---- [it]");
  // Going back to level 0 can bring "darn" back only if the bubble kept the text from before the
  // filter, as "----" no longer holds the word.
  GameEvtSend<GameEvtUiChatFilterChanged>(0);
  EXPECT_EQ(std::u16string(AtMonologShownText(bubble)), u"darn [it]");
}

}  // namespace
