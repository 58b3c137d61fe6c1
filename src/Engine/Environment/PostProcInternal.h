#pragma once
// Post-processing's state, passes and programs, for its files and tests.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"

#include <cstdint>
#include <vector>

// ---- The pass programs (PostProcPrograms.cpp, written by XqGfxProgramTool) ----
#define POSTPROC_PROGRAM(sym) GR_PROGRAM_DECLARE(sym)
POSTPROC_PROGRAM(g_postProcVsScreen)
POSTPROC_PROGRAM(g_postProcVsDownsample)
POSTPROC_PROGRAM(g_postProcVsBlurA)
POSTPROC_PROGRAM(g_postProcVsBlurB)
POSTPROC_PROGRAM(g_postProcVsMotionBlur)
POSTPROC_PROGRAM(g_postProcVsWave)
POSTPROC_PROGRAM(g_postProcPsMotionBlur)
POSTPROC_PROGRAM(g_postProcPsBlur)
POSTPROC_PROGRAM(g_postProcPsDownsample)
POSTPROC_PROGRAM(g_postProcPsCopy)
POSTPROC_PROGRAM(g_postProcPsBloom)
POSTPROC_PROGRAM(g_postProcPsBloomScreen)
POSTPROC_PROGRAM(g_postProcPsBloomSaturation)
POSTPROC_PROGRAM(g_postProcPsBloomTint)
#undef POSTPROC_PROGRAM

// ---- Passes ----
enum PostProcPass : uint32_t {
  POSTPROC_PASS_MOTION_BLUR,
  POSTPROC_PASS_BLUR_A,
  POSTPROC_PASS_BLUR_B,
  POSTPROC_PASS_DOWNSAMPLE,
  POSTPROC_PASS_COPY,
  POSTPROC_PASS_BLOOM,
  POSTPROC_PASS_BLOOM_SCREEN,      // base mode
  POSTPROC_PASS_BLOOM_SATURATION,
  POSTPROC_PASS_BLOOM_TINT,
  POSTPROC_PASS_WAVE,              // the full grade on the fine mesh
  POSTPROC_PASS_COUNT,
};
struct PostProcPassInfo {
  const char* name;
  uint32_t cacheSlot;
  uint32_t textures;  // 1 or 2
  bool fineMesh;
};
const PostProcPassInfo& PostProcPassGetInfo(PostProcPass pass);
// The pass's material description (made once, kept for the program's life).
const std::vector<uint8_t>& PostProcPassImage(PostProcPass pass);

constexpr uint32_t POSTPROC_CACHE_SLOTS = 13;
constexpr uint32_t POSTPROC_TARGET_SLOTS = 5;
constexpr uint32_t POSTPROC_FINE_SIZE = 40;  // vertices a side
constexpr float POSTPROC_MIN_AMOUNT = 1.0f / 512.0f;

// The constant ids, in this order.
enum : uint32_t {
  POSTPROC_C_BLOOM_AMOUNT, POSTPROC_C_BLUR_PARAMS, POSTPROC_C_DISTORT_AFT, POSTPROC_C_MOTION_BLUR,
  POSTPROC_C_LEVELS, POSTPROC_C_SATURATION, POSTPROC_C_SCREEN_DIMS_INV, POSTPROC_C_TINT_COLOR,
  POSTPROC_C_TINT_COLOR_COMP, POSTPROC_C_TRANSFER_AMOUNT, POSTPROC_C_COUNT,
};
extern const char* const g_postProcConstantNames[POSTPROC_C_COUNT];

// ---- State ----
struct PostProcSpring {
  float smoothTime, current, target, velocity;
};
struct PostProcSpring3 {
  float smoothTime;
  Vec3 current, target, velocity;
};

struct PostProcTargetSet {
  bool failed;
  uint32_t width, height;
  HGrTexture slots[POSTPROC_TARGET_SLOTS];
  uint32_t resetCount;
  uint32_t request;  // 2: slot 1, 4: slot 2, 8: slot 3, 16: slot 4
};

struct PostProcCacheSlot {
  const std::vector<uint8_t>* image;
  HGrModel model;
  bool fineMesh;
  HGrTexture texture1, texture2;
};

struct PostProcState {
  bool ready;
  uint32_t capability;  // 0 or all ones
  uint32_t passBits;
  uint32_t active;
  uint32_t baseMode;
  PostProcSpring fade;
  float bloomBase;
  PostProcSpring bloom;
  float bloomOut;
  PostProcSpring3 wave;  // amount, frequency, speed
  float phase;
  Vec2 blurBase;  // motion blur (amount, factor)
  Vec2SmoothDampState blur;
  Vec2 blurOut;
  Vec2 gradeBase;  // (tint amount, saturation)
  Vec3 colorBase;  // red, green, blue 0..1
  Vec2SmoothDampState grade;
  PostProcSpring3 color;
  Vec2 gradeOut;
  Vec3 colorOut;
  PostProcTargetSet targets;
  HGrTexture currentTarget;
  PostProcCacheSlot cache[POSTPROC_CACHE_SLOTS];
  HGrGeoset quad, fine;
  uint32_t constants[POSTPROC_C_COUNT];
  HGrTexture glowTexture;
  HGrMaterial glowMaterial;
  HGrModel glow;
};
PostProcState& PostProcGetState();

// Builds, validates or rebuilds the render targets as the back buffer's size
// and the device's reset count ask; false when post-processing cannot run.
bool PostProcTargets();
// Releases the pass models, geosets, targets and the glow quad.
void PostProcReleaseGraphics();
// The glow quad's colour byte for a bloom output.
uint32_t PostProcGlowByte(float bloom, uint32_t baseMode);
