// Post-processing settings: the setters, the springs and the master fade, and
// the per-frame choice of passes.
#include "Base/rtl/HandleApi.h"
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"

namespace {

// Holds the one post-processing state and moves it on each frame. An effect has a base, an eased
// value with its target, and an output; the setters write bases or targets, and PostProcUpdate
// mixes base and eased value by the master fade, then picks the passes from the outputs. The
// target setters do not start the fade themselves: unless PostProcStartFade has been called by the
// next update, a fade at rest clears their active bits and the outputs stay on the bases.
PostProcState g_state{};

constexpr uint32_t kCapabilityOn = 0x80000 | 0x4000;
constexpr uint32_t kCapabilityOff = 0x200;
constexpr uint32_t kMinVideoMemory = 0x2000000;

// The velocity is kept in the spring between frames, so a target changed midway bends the motion
// instead of restarting it.
void Step(PostProcSpring& s, float dt) { MathSmoothDamp(&s.current, s.target, &s.velocity, s.smoothTime, dt); }
void Step(PostProcSpring3& s, float dt) {
  MathSmoothDamp(&s.current.x, s.target.x, &s.velocity.x, s.smoothTime, dt);
  MathSmoothDamp(&s.current.y, s.target.y, &s.velocity.y, s.smoothTime, dt);
  MathSmoothDamp(&s.current.z, s.target.z, &s.velocity.z, s.smoothTime, dt);
}

// The fade weighs the effect against its base: base 0.2, current 1.0 and fade 0.5 give 0.6.
float Faded(float base, float current, float fade) { return base + (current - base) * fade; }
Vec2 Faded(const Vec2& base, const Vec2& current, float fade) {
  return {Faded(base.x, current.x, fade), Faded(base.y, current.y, fade)};
}
Vec3 Faded(const Vec3& base, const Vec3& current, float fade) {
  return {Faded(base.x, current.x, fade), Faded(base.y, current.y, fade), Faded(base.z, current.z, fade)};
}

}  // namespace

// PostProcInit stores the id of name i in constants[i], so this order must match the POSTPROC_C_
// values; a swapped pair would send one constant's value to the other.
const char* const g_postProcConstantNames[POSTPROC_C_COUNT] = {
    "BloomAmount", "BlurParams",         "DistortAFT",    "MotionBlur",            "Levels",
    "PostProcSaturation", "ScreenDimsInv", "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
};

PostProcState& PostProcGetState() { return g_state; }

bool PostProcDeviceCapable() {
  if (!GrDeviceExists()) return false;
  const uint32_t features = GrDeviceGetOption(nullptr, 19);
  const uint32_t memory = GrDeviceGetOption(nullptr, 25);
  // Both bits of kCapabilityOn are required, hence the comparison with the whole mask and not just
  // with 0.
  return (features & kCapabilityOn) == kCapabilityOn && !(features & kCapabilityOff) && memory >= kMinVideoMemory;
}

void PostProcInit() {
  PostProcState& s = g_state;
  // A repeated call releases the earlier graphics objects first; otherwise the new quad would
  // overwrite a handle still held.
  if (s.ready) PostProcShutdown();
  s.fade = {1.0f, 0.0f, 0.0f, 0.0f};
  s.bloom = {1.0f, 0.0f, 0.0f, 0.0f};
  s.wave = {1.0f, {}, {}, {}};
  s.blur = {1.0f, {}, {}, {}};
  s.grade = {1.0f, {}, {}, {}};
  s.color = {1.0f, {}, {}, {}};
  // Must precede the output lines below, which copy the bases it sets.
  PostProcResetSettings();
  s.bloomOut = 0.0f;
  s.blurOut = s.blurBase;
  s.gradeOut = s.gradeBase;
  s.colorOut = s.colorBase;
  s.capability = 0;
  s.targets = {};
  if (PostProcDeviceCapable()) {
    // All ones lets every pass bit through the mask in PostProcApply; the 0 set above blocks them
    // all.
    s.capability = ~0u;
    const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    s.quad = GrGeosetCreate(4, GR_FVF_POSITION, const_cast<float*>(corners), 6, indices, 0);
    s.targets.request = 2 | 4 | 8;
    PostProcTargets();
    for (uint32_t i = 0; i < POSTPROC_C_COUNT; ++i) s.constants[i] = GrMatConstGetId(g_postProcConstantNames[i]);
  }
  s.ready = true;
}

void PostProcShutdown() {
  PostProcReleaseGraphics();
  PostProcResetSettings();
  g_state.capability = 0;
  g_state.ready = false;
}

bool PostProcIsReady() { return g_state.ready; }

// The effect springs keep their old targets. With no active bit left they are not read, and the
// next setter gives its spring a new start.
void PostProcResetSettings() {
  PostProcState& s = g_state;
  s.baseMode = 0;
  s.active = 0;
  s.blurBase = {0.0f, 1.0f};
  s.gradeBase = {0.0f, 1.0f};
  s.fade.current = s.fade.target = 0.0f;
  s.bloomBase = 0.0f;
  s.colorBase = {1.0f, 1.0f, 1.0f};
}

void PostProcStartFade(float smoothTime) {
  g_state.fade.target = 1.0f;
  g_state.fade.smoothTime = smoothTime;
}

void PostProcStopFade(float smoothTime) {
  g_state.fade.target = 0.0f;
  if (smoothTime != 0.0f) {
    g_state.fade.smoothTime = smoothTime;
  } else {
    // At rest too: a velocity left from fading in would lift it off 0 again.
    g_state.fade.current = 0.0f;
    g_state.fade.velocity = 0.0f;
  }
}

void PostProcSetAmountTarget(float amount) {
  PostProcState& s = g_state;
  s.bloom.target = amount;
  // The first call starts from the base so that the bloom does not jump; later calls go on from
  // the present value.
  if (!(s.active & POSTPROC_BLOOM)) s.bloom.current = s.bloomBase;
  s.active |= POSTPROC_BLOOM;
}

void PostProcSetTripleTarget(float amount, float frequency, float speed) {
  PostProcState& s = g_state;
  s.wave.target = {amount, frequency, speed};
  if (!(s.active & POSTPROC_WAVE)) {
    // Only the amount grows from 0. Frequency and speed start at their targets, so a new wave
    // swells without its pattern sweeping.
    s.wave.current = {0.0f, frequency, speed};
    s.phase = 0.0f;
  }
  s.active |= POSTPROC_WAVE;
}

void PostProcSetPairTarget(float amount, float factor) {
  PostProcState& s = g_state;
  s.blur.target = {amount, factor};
  // Starts on the target at once; the gradual entry comes from the master fade alone.
  if (!(s.active & POSTPROC_MOTION_BLUR)) s.blur.current = s.blur.target;
  s.active |= POSTPROC_MOTION_BLUR;
}

void PostProcSetColorTarget(uint32_t argb, float tintAmount, float saturation) {
  PostProcState& s = g_state;
  constexpr float kByte = 1.0f / 255.0f;
  s.grade.target = {tintAmount, saturation};
  // 0xFF8000 becomes red 1, green 0.502, blue 0.
  s.color.target = {float(argb >> 16 & 0xFF) * kByte, float(argb >> 8 & 0xFF) * kByte, float(argb & 0xFF) * kByte};
  if (!(s.active & POSTPROC_GRADE)) {
    s.grade.current = s.grade.target;
    s.color.current = s.color.target;
  }
  s.active |= POSTPROC_GRADE;
}

void PostProcSetBaseLevel(uint32_t mode, float amount) {
  g_state.baseMode = mode;
  g_state.bloomBase = amount;
}

void PostProcSetTint(const uint8_t bgr[3], float tintAmount, float saturation) {
  constexpr float kByte = 1.0f / 255.0f;
  g_state.gradeBase = {tintAmount, saturation};
  // The bytes come blue first, so red is read from index 2.
  g_state.colorBase = {float(bgr[2]) * kByte, float(bgr[1]) * kByte, float(bgr[0]) * kByte};
}

void PostProcUpdate(float dt) {
  PostProcState& s = g_state;
  s.passBits = 0;
  Step(s.fade, dt);
  // The target is tested too because a fade-in also begins near 0, and clearing the active bits
  // then would cancel the effects just set.
  if (s.fade.current <= POSTPROC_MIN_AMOUNT && s.fade.target <= 0.0f) {
    s.active = 0;
    s.bloomOut = s.bloomBase;
    s.blurOut = s.blurBase;
    s.gradeOut = s.gradeBase;
    s.colorOut = s.colorBase;
  } else {
    // An active fade moves two steps a frame.
    Step(s.fade, dt);
    const float fade = s.fade.current;
    if (s.active & POSTPROC_WAVE) {
      Step(s.wave, dt);
      // The phase is accumulated rather than computed from time, so a change of speed does not
      // make the wave jump.
      s.phase += s.wave.current.z * dt;
    }
    if (s.active & POSTPROC_BLOOM) {
      Step(s.bloom, dt);
      s.bloomOut = Faded(s.bloomBase, s.bloom.current, fade);
    } else {
      s.bloomOut = s.bloomBase;
    }
    if (s.active & POSTPROC_MOTION_BLUR) {
      Vec2SmoothDamp(&s.blur, dt);
      s.blurOut = Faded(s.blurBase, s.blur.current, fade);
    } else {
      s.blurOut = s.blurBase;
    }
    if (s.active & POSTPROC_GRADE) {
      Vec2SmoothDamp(&s.grade, dt);
      Step(s.color, dt);
      s.gradeOut = Faded(s.gradeBase, s.grade.current, fade);
      s.colorOut = Faded(s.colorBase, s.color.current, fade);
    } else {
      s.gradeOut = s.gradeBase;
      s.colorOut = s.colorBase;
    }
  }
  // No wave bit is set here; PostProcApply adds it when it is given distortion models.
  if (s.bloomOut > POSTPROC_MIN_AMOUNT) s.passBits |= POSTPROC_BLOOM;
  if (s.blurOut.x > POSTPROC_MIN_AMOUNT) s.passBits |= POSTPROC_MOTION_BLUR;
  // With no tint, a saturation of 0.97 asks for the grade and 0.99 does not, which spares the
  // passes for a difference that small.
  if (s.gradeOut.x > POSTPROC_MIN_AMOUNT || s.gradeOut.y < 0.98f) s.passBits |= POSTPROC_GRADE;
}
