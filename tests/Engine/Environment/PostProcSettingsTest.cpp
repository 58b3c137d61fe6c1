// Post-processing settings without a device: the setters' first and later
// calls, the master fade and its two steps a frame, and the pass bits.
#include "Engine/Environment/PostProcInternal.h"

#include <gtest/gtest.h>

namespace {

class PostProcSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { PostProcInit(); }
  void TearDown() override { PostProcShutdown(); }
  static PostProcState& St() { return PostProcGetState(); }
  // The master fade at rest on 1.
  static void FullFade() { St().fade = {1.0f, 1.0f, 1.0f, 0.0f}; }
};

// Two spring steps of `dt` from (x, v) toward t.
float PpTwoSteps(float x, float t, float v, float smoothTime, float dt) {
  MathSmoothDamp(&x, t, &v, smoothTime, dt);
  MathSmoothDamp(&x, t, &v, smoothTime, dt);
  return x;
}

TEST_F(PostProcSettingsTest, WithoutADeviceItIsReadyButNeverCapable) {
  EXPECT_TRUE(PostProcIsReady());
  EXPECT_FALSE(PostProcDeviceCapable());
  EXPECT_EQ(St().capability, 0u);
  PostProcShutdown();
  EXPECT_FALSE(PostProcIsReady());
}

// From fade 0 toward 1 with smooth time 1 the fade moves two spring steps a
// frame; the effects ease in under it.
TEST_F(PostProcSettingsTest, AnActiveFadeTakesPpTwoStepsAFrame) {
  PostProcStartFade(1.0f);
  PostProcSetPairTarget(0.5f, 1.2f);
  PostProcUpdate(0.1f);
  EXPECT_NEAR(St().fade.current, 0.0614452432f, 1e-6f);
  EXPECT_NEAR(St().fade.velocity, 0.536317004f, 1e-6f);
  // The pair's current value was set by the first call: the output is the
  // base moved toward it by the fade.
  EXPECT_NEAR(St().blurOut.x, 0.5f * 0.0614452432f, 1e-6f);
  EXPECT_NEAR(St().blurOut.y, 1.0f + 0.2f * 0.0614452432f, 1e-6f);
  const float before = St().fade.current, velocity = St().fade.velocity;
  PostProcUpdate(0.1f);
  float x = before, v = velocity;
  MathSmoothDamp(&x, 1.0f, &v, 1.0f, 0.1f);
  MathSmoothDamp(&x, 1.0f, &v, 1.0f, 0.1f);
  EXPECT_FLOAT_EQ(St().fade.current, x);
  for (int i = 0; i < 200; ++i) PostProcUpdate(0.1f);
  EXPECT_NEAR(St().fade.current, 1.0f, 1e-4f);
}

// StopFade(0) drops the fade at once; the next update puts every output back
// on its base and clears the active effects.
TEST_F(PostProcSettingsTest, StopFadeZeroReturnsEveryOutputToItsBase) {
  const uint8_t tint[3] = {0, 128, 255};  // blue, green, red
  PostProcSetTint(tint, 0.25f, 0.5f);
  PostProcSetBaseLevel(0, 0.125f);
  PostProcStartFade(0.5f);
  PostProcSetAmountTarget(0.75f);
  PostProcSetTripleTarget(0.1f, 2.0f, 3.0f);
  PostProcSetPairTarget(0.5f, 1.5f);
  PostProcSetColorTarget(0xFF102030, 0.8f, 0.3f);
  for (int i = 0; i < 5; ++i) PostProcUpdate(0.05f);
  EXPECT_NE(St().bloomOut, 0.125f);
  EXPECT_NE(St().blurOut.x, 0.0f);
  EXPECT_EQ(St().active, 15u);

  EXPECT_GT(St().fade.velocity, 0.0f);
  PostProcStopFade(0.0f);
  EXPECT_EQ(St().fade.current, 0.0f);
  EXPECT_EQ(St().fade.velocity, 0.0f);
  EXPECT_EQ(St().fade.target, 0.0f);
  EXPECT_EQ(St().fade.smoothTime, 0.5f);
  PostProcUpdate(0.05f);
  EXPECT_EQ(St().active, 0u);
  EXPECT_EQ(St().bloomOut, 0.125f);
  EXPECT_EQ(St().blurOut.x, 0.0f);
  EXPECT_EQ(St().blurOut.y, 1.0f);
  EXPECT_EQ(St().gradeOut.x, 0.25f);
  EXPECT_EQ(St().gradeOut.y, 0.5f);
  EXPECT_FLOAT_EQ(St().colorOut.x, 1.0f);
  EXPECT_FLOAT_EQ(St().colorOut.y, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(St().colorOut.z, 0.0f);
  // Bloom above 1/512 and the base saturation below 0.98 still draw.
  EXPECT_EQ(St().passBits, POSTPROC_BLOOM | POSTPROC_GRADE);
}

// A non-zero stop keeps fading, now with the new smooth time.
TEST_F(PostProcSettingsTest, StopFadeWithATimeKeepsFading) {
  PostProcStartFade(1.0f);
  for (int i = 0; i < 10; ++i) PostProcUpdate(0.1f);
  const PostProcSpring f = St().fade;
  PostProcStopFade(0.5f);
  EXPECT_EQ(St().fade.current, f.current);
  EXPECT_EQ(St().fade.smoothTime, 0.5f);
  PostProcUpdate(0.1f);
  EXPECT_FLOAT_EQ(St().fade.current, PpTwoSteps(f.current, 0.0f, f.velocity, 0.5f, 0.1f));
  EXPECT_GT(St().fade.current, 0.0f);
  EXPECT_LT(St().fade.current, f.current);
}

// The first call after a reset sets the current value as well as the target;
// later calls move only the target.
TEST_F(PostProcSettingsTest, FirstSetterCallSetsTheCurrentValue) {
  PostProcSetBaseLevel(1, 0.3f);
  PostProcSetAmountTarget(0.9f);
  EXPECT_EQ(St().bloom.current, 0.3f);
  EXPECT_EQ(St().bloom.target, 0.9f);
  PostProcSetAmountTarget(0.6f);
  EXPECT_EQ(St().bloom.current, 0.3f);
  EXPECT_EQ(St().bloom.target, 0.6f);

  St().phase = 4.0f;
  PostProcSetTripleTarget(0.2f, 3.0f, 5.0f);
  EXPECT_EQ(St().wave.current.x, 0.0f);
  EXPECT_EQ(St().wave.current.y, 3.0f);
  EXPECT_EQ(St().wave.current.z, 5.0f);
  EXPECT_EQ(St().phase, 0.0f);
  St().phase = 1.0f;
  PostProcSetTripleTarget(0.4f, 6.0f, 7.0f);
  EXPECT_EQ(St().wave.current.y, 3.0f);
  EXPECT_EQ(St().wave.target.z, 7.0f);
  EXPECT_EQ(St().phase, 1.0f);

  PostProcSetPairTarget(0.5f, 1.25f);
  EXPECT_EQ(St().blur.current.x, 0.5f);
  EXPECT_EQ(St().blur.current.y, 1.25f);
  PostProcSetPairTarget(0.1f, 1.5f);
  EXPECT_EQ(St().blur.current.x, 0.5f);
  EXPECT_EQ(St().blur.target.y, 1.5f);

  // 0xAARRGGBB: red 0x33, green 0x66, blue 0xFF.
  PostProcSetColorTarget(0x803366FF, 0.7f, 0.4f);
  EXPECT_EQ(St().grade.current.x, 0.7f);
  EXPECT_EQ(St().grade.current.y, 0.4f);
  EXPECT_FLOAT_EQ(St().color.current.x, 0.2f);
  EXPECT_FLOAT_EQ(St().color.current.y, 0.4f);
  EXPECT_FLOAT_EQ(St().color.current.z, 1.0f);
  PostProcSetColorTarget(0xFF000000, 0.1f, 0.2f);
  EXPECT_EQ(St().grade.current.x, 0.7f);
  EXPECT_FLOAT_EQ(St().color.current.x, 0.2f);
  EXPECT_EQ(St().color.target.x, 0.0f);
  EXPECT_EQ(St().active, 15u);

  // After a reset the next call is a first call again.
  PostProcResetSettings();
  EXPECT_EQ(St().active, 0u);
  EXPECT_EQ(St().bloomBase, 0.0f);
  PostProcSetAmountTarget(0.5f);
  EXPECT_EQ(St().bloom.current, 0.0f);
}

// The wave's phase runs with its current speed, and only while active.
TEST_F(PostProcSettingsTest, WavePhaseAdvancesWithItsSpeed) {
  FullFade();
  PostProcSetTripleTarget(0.5f, 2.0f, 4.0f);
  PostProcUpdate(0.25f);
  EXPECT_FLOAT_EQ(St().phase, 1.0f);
  EXPECT_GT(St().wave.current.x, 0.0f);
  EXPECT_EQ(St().passBits, 0u);  // the wave alone draws nothing of its own
}

// Pass bits over the outputs, at and around their thresholds.
TEST_F(PostProcSettingsTest, PassBitsFollowTheOutputs) {
  struct Row {
    const char* name;
    float bloomBase, blurAmount, tint, saturation;
    uint32_t bits;
  };
  const Row rows[] = {
      {"nothing", 0.0f, 0.0f, 0.0f, 1.0f, 0},
      {"bloom above 1/512", 0.002f, 0.0f, 0.0f, 1.0f, POSTPROC_BLOOM},
      {"bloom at 1/512", 1.0f / 512.0f, 0.0f, 0.0f, 1.0f, 0},
      {"motion blur above 1/512", 0.0f, 0.002f, 0.0f, 1.0f, POSTPROC_MOTION_BLUR},
      {"motion blur below 1/512", 0.0f, 0.0019f, 0.0f, 1.0f, 0},
      {"tint above 1/512", 0.0f, 0.0f, 0.002f, 1.0f, POSTPROC_GRADE},
      {"saturation 0.97 without tint", 0.0f, 0.0f, 0.0f, 0.97f, POSTPROC_GRADE},
      {"saturation 0.98", 0.0f, 0.0f, 0.0f, 0.98f, 0},
      {"oversaturation", 0.0f, 0.0f, 0.0f, 1.5f, 0},
      {"all three", 0.5f, 0.5f, 0.5f, 0.5f, POSTPROC_BLOOM | POSTPROC_MOTION_BLUR | POSTPROC_GRADE},
  };
  for (const Row& r : rows) {
    PostProcResetSettings();
    FullFade();
    PostProcSetBaseLevel(0, r.bloomBase);
    const uint8_t white[3] = {255, 255, 255};
    PostProcSetTint(white, r.tint, r.saturation);
    if (r.blurAmount > 0.0f) PostProcSetPairTarget(r.blurAmount, 1.0f);
    PostProcUpdate(1.0f / 60.0f);
    EXPECT_EQ(St().passBits, r.bits) << r.name;
  }
}

}  // namespace
