#pragma once
// Screen effects of the 3-D view: bloom, a wave distortion, motion blur (a
// blend with the previous frame) and a saturation-and-tint grade. Callers set
// targets, the environment sets the baseline bloom and tint, each frame
// PostProcUpdate eases every value toward its target under a master fade and
// PostProcApply renders the scene through the passes the values call for.
// One instance for the program, on the drawing thread; the current device is
// the one drawn on.
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

// Effect bits: the setters' active effects and the frame's pass bits.
enum : uint32_t {
  POSTPROC_BLOOM = 0x1,
  POSTPROC_WAVE = 0x2,  // pass bit 2: distortion models given to PostProcApply
  POSTPROC_MOTION_BLUR = 0x4,
  POSTPROC_GRADE = 0x8,
};

// Reads the device's capabilities (nothing is ever drawn without them, or
// without a device) and becomes ready either way.
void PostProcInit();
// Releases every graphics object and resets the settings; not ready after.
void PostProcShutdown();
bool PostProcIsReady();
// Whether the current device has what the passes need, whatever the ready
// flag or a target failure say; false without a device.
bool PostProcDeviceCapable();

// Bases back to their defaults, no active effect, the fade at 0.
void PostProcResetSettings();
// The master fade toward 1 over `smoothTime` seconds.
void PostProcStartFade(float smoothTime);
// The master fade toward 0; a non-zero time becomes the fade's smooth time,
// 0 drops the fade to 0 at once, at rest.
void PostProcStopFade(float smoothTime);
// Bloom amount.
void PostProcSetAmountTarget(float amount);
// Wave amount, frequency and speed.
void PostProcSetTripleTarget(float amount, float frequency, float speed);
// Motion blur amount and magnification factor.
void PostProcSetPairTarget(float amount, float factor);
// Grade: tint colour 0xAARRGGBB (alpha unused), tint amount and saturation.
void PostProcSetColorTarget(uint32_t argb, float tintAmount, float saturation);
// Base mode (0 or 1) and the bloom amount the effect rests on.
void PostProcSetBaseLevel(uint32_t mode, float amount);
// The grade's base: colour bytes in the order blue, green, red, tint amount and saturation.
void PostProcSetTint(const uint8_t bgr[3], float tintAmount, float saturation);

// Eases the values `dt` seconds on and chooses the frame's passes.
void PostProcUpdate(float dt);
// Renders the frame: the scene models (through the passes, or straight to
// the back buffer), then the distortion models, which may sample slot 3.
// `distortion` null or `distortionCount` 0: none. `clearAll` clears colour
// and depth, else depth only; `clearColor` is 0xAARRGGBB.
void PostProcApply(uint32_t sceneCount, const HGrModel* scene, uint32_t distortionCount, const HGrModel* distortion,
                   int clearAll, uint32_t clearColor);
// The render target of slot 0-4 (null when the slot has none); slot 3 holds
// the last full frame.
HGrTexture PostProcGetEffect(uint32_t slot);
