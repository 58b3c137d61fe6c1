// The character views' shadows: when one is wanted, the focus agent's
// priority, death and resurrection, hidden views.
#include "AgentView/AvCharActInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/agentview/AvShadowKit.h"
#include "support/content/ContentModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t kAvShTestNoShadowFile = 0x3F0E0;  // the test character with file flag 0x20

// Builds characters that already meet the conditions for a shadow, so a test need only change what
// it is about. Draw collects a single view directly, while the collection test goes through the
// manager, which fills in the part range itself.
class AvCharShadowTest : public AvShadowKit {
 protected:
  void SetUp() override {
    AvShadowKit::SetUp();
    AvKitPutModel(&archive, AvKitCharacter(AV_MODEL_NO_SHADOW), kAvShTestNoShadowFile);
    AvCharCreateTemplate();
    Start(3);
  }
  AvCharView* Char(uint32_t id, uint32_t modelFile = AV_KIT_CHARACTER_FILE) {
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, 0, 1, 0);
    if (!AvManagerAdd(v)) return nullptr;
    HModel body = AvKitModel(modelFile, v->position);
    v->SetModel(body);
    // Closed only after SetModel, since the later draws depend on the view having its own hold on
    // the model.
    HandleClose(body);
    // Takes the place of an earlier drawn frame: with a count of 0 the first Draw would make no
    // shadow.
    v->partCount = 1;
    return v;
  }
  // The camera `distance` units west of the view, level with it.
  void LookFrom(const AvCharView* v, float distance) {
    Look({v->position.x - distance, v->position.y, v->position.z}, v->position);
  }
  // The elapsed seconds also advance a shadow's fade, so a test can jump ahead by passing a large
  // value.
  bool Draw(AvCharView* v, float elapsed = 0.016f) {
    drawn.SetCount(0);
    return v->CollectDraw(false, elapsed, &drawn);
  }
};

TEST_F(AvCharShadowTest, ACharacterCastsAShadowOnlyWhenItShouldShowOne) {
  struct Case {
    const char* name;
    uint32_t modelFile;
    uint16_t parts;
    uint32_t state;
    int32_t quality;
    float distance;
    bool wanted;
  };
  // The first row meets every condition and the next four each spoil one. The last two show that
  // the reach grows with the quality: 2,400 passes at quality 4, although 1,600 is already too far
  // at quality 3.
  const Case cases[] = {
      {"plain", AV_KIT_CHARACTER_FILE, 1, 0, 3, 500, true},
      {"model without shadow", kAvShTestNoShadowFile, 1, 0, 3, 500, false},
      {"no attached parts", AV_KIT_CHARACTER_FILE, 0, 0, 3, 500, false},
      {"posing", AV_KIT_CHARACTER_FILE, 1, AV_STATE_POSE, 3, 500, false},
      {"beyond 1,500", AV_KIT_CHARACTER_FILE, 1, 0, 3, 1600, false},
      {"within 2,500 at quality 4", AV_KIT_CHARACTER_FILE, 1, 0, 4, 2400, true},
      {"beyond 2,500 at quality 4", AV_KIT_CHARACTER_FILE, 1, 0, 4, 2600, false},
  };
  uint32_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each row, because a value left by the row before would move the distance
    // limit.
    PrSetOption(PR_OPTION_SHADOW_QUALITY, c.quality);
    AvCharView* v = Char(id++, c.modelFile);
    ASSERT_TRUE(v);
    v->partCount = c.parts;
    v->shown.stateFlags = c.state;
    LookFrom(v, c.distance);
    Draw(v);
    EXPECT_EQ(v->shadow != nullptr, c.wanted);
    if (c.wanted) {
      // Unwanted later: closed.
      v->partCount = 0;
      Draw(v);
      EXPECT_EQ(v->shadow, nullptr);
    }
  }
  EXPECT_TRUE(AvShadowState().distributable.empty());
}

// Through the view manager's collection: what a character draws is its part
// range, so from the next frame on it casts a shadow.
TEST_F(AvCharShadowTest, ACharacterDrawnByTheCollectionCastsItsShadowFromTheNextFrame) {
  AvCharView* v = Char(45);
  ASSERT_TRUE(v);
  // Undoes the count set by Char, so the first collection finds no parts from an earlier frame.
  v->partCount = 0;
  LookFrom(v, 500);
  AvManagerUpdate(0.016f);
  Collect(0.016f);
  ASSERT_TRUE(v->DrawnThisFrame());
  ASSERT_GT(v->partCount, 0u);
  // Its models reach the draw list through the part array.
  const Array<HGrModel>& parts = AvManagerPartModels();
  // The range is half open: a first index of 4 and a count of 3 cover parts 4, 5 and 6.
  for (uint32_t i = v->partFirst; i < uint32_t(v->partFirst) + v->partCount; ++i)
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), parts[i]), drawn.end()) << "part " << i;
  EXPECT_EQ(v->shadow, nullptr) << "no parts were drawn before this frame";
  AvManagerUpdate(0.016f);
  Collect(0.016f);
  EXPECT_NE(v->shadow, nullptr);
}

TEST_F(AvCharShadowTest, TheFocusAgentsShadowIsAPriorityShadow) {
  AvCharView* other = Char(50);
  AvCharView* focus = Char(51);
  AvManagerSetFocus(51);
  LookFrom(focus, 500);
  // The other view is drawn first, so the priority cannot come from being the first to get a
  // shadow.
  Draw(other);
  Draw(focus);
  ASSERT_TRUE(other->shadow && focus->shadow);
  EXPECT_FALSE(AvShadowOf(other->shadow)->priority);
  EXPECT_TRUE(AvShadowOf(focus->shadow)->priority);
}

TEST_F(AvCharShadowTest, TheDeadsShadowFadesOverFiveSecondsAndComesBackWithLife) {
  AvCharView* v = Char(60);
  LookFrom(v, 500);
  Draw(v);
  ASSERT_TRUE(v->shadow);
  // Fetched once and read to the end, which relies on the fade and the revival keeping the same
  // shadow open.
  AvShadowRec* s = AvShadowOf(v->shadow);
  // The fade begins when the dying animation ends. The trigger is due at once, so a step of 0
  // fires it without any time passing.
  AvCharAddTrigger(v, 0, AV_TRIG_ANIM_END, AV_SLOT_DYING);
  AvTriggerStep(0);
  // The rate is alpha lost per second: 2.5 seconds at 1/5 take away 0.5 and leave the 0.5 checked
  // below.
  EXPECT_FLOAT_EQ(s->fadeRate, 1.0f / 5);
  Draw(v, 2.5f);
  EXPECT_NEAR(s->alpha, 0.5f, 1e-5f);
  AvCharDeathChange(v, false);
  // No draw comes between, so the death change itself must restore the full alpha and stop the
  // fade.
  EXPECT_FLOAT_EQ(s->alpha, 1);
  EXPECT_EQ(s->fadeRate, 0);
}

TEST_F(AvCharShadowTest, AHiddenViewClosesItsShadow) {
  AvCharView* v = Char(70);
  LookFrom(v, 500);
  Draw(v);
  ASSERT_TRUE(v->shadow);
  drawn.SetCount(0);
  // Called directly because the Draw helper passes false for a hidden view. The shadow must go in
  // this same call, not at a later draw.
  v->CollectDraw(true, 0.016f, &drawn);
  EXPECT_EQ(v->shadow, nullptr);
}

}  // namespace
