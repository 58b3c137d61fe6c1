// The back end's texture records on the recording executor, with the
// renderer's texture callbacks scripted.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/graphics/Dx9BoundDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Upload = GrScripted::Texture::Upload;

// Each format number serves as a bit position, so it has to stay below 32 for the shift to be
// defined. Bits({0, 15}) gives 0x8001, and naming a format twice changes nothing.
uint32_t Bits(std::initializer_list<uint32_t> formats) {
  uint32_t mask = 0;
  for (uint32_t f : formats) mask |= 1u << f;
  return mask;
}

// Works on a copy of the default adapter and clears one use bit of the matching entry. The format
// can still be sampled, which is why the NoAlphaTarget case expects the full texture mask and a
// smaller target mask. A format without an entry leaves the adapter unchanged.
HostGfxAdapterDesc WithoutTargetUse(uint32_t format) {
  HostGfxAdapterDesc a = HostGfxDefaultAdapter();
  // Iterates by reference, as the bit has to be cleared in the copy that is returned.
  for (HostGfxFormatSupport& f : a.formats)
    if (f.format == format) f.uses &= ~HOST_GFX_SUPPORT_RENDER_TARGET;
  return a;
}

// The tests drive the back end through `device`, inject faults and read the calls through `rec`,
// and describe textures in `script`, which also logs what the back end asks for. An id has to be
// scripted before its record is made.
class Dx9TextureTest : public Dx9BoundDeviceTest {
 protected:
  // The check does not end the test, so a failed creation still returns null to a caller that goes
  // on to read through the pointer.
  Dx9Texture* Make(uint32_t id) {
    Dx9Texture* t = Dx9TextureCreate(&device, id);
    EXPECT_TRUE(t);
    return t;
  }
  // The script's log without the id-mark lines.
  std::vector<std::string> Pulls() const {
    std::vector<std::string> lines;
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test
    // and does not drop a line that merely contains the word further on.
    for (const std::string& l : script.log)
      if (l.rfind("mark", 0) != 0) lines.push_back(l);
    return lines;
  }
  // Arguments of the SetTexture calls as "stage:texture".
  std::vector<std::string> Binds() const {
    std::vector<std::string> out;
    // The second argument is the recorder's resource id, not the texture id of the script, and it
    // is 0 when a stage is unbound. "2:0" therefore means that stage 2 was emptied.
    for (const HostGfxCall& c : CallsOf(HostGfxOp::SetTexture))
      out.push_back(std::to_string(c.args[0]) + ":" + std::to_string(c.args[1]));
    return out;
  }
  // A frame in which the ids are used at the given view depths.
  void UseInFrame(uint32_t frame, const std::vector<std::pair<uint32_t, float>>& uses) {
    // Binding adds to the byte total, so it has to start from zero for the sum to cover this frame
    // alone. The frame number must also differ from the one in which the records were made,
    // because a record counts as used in its creation frame and adds no bytes then.
    device.frameCounter = frame;
    device.frameTextureBytes = 0;
    for (auto [id, depth] : uses) {
      Dx9SetStageTextures(&device, 1, &id, depth);
      // Emptying the stage makes the next use a new bind even when the same id follows, as in {1,
      // 5}, {1, 3}, {1, 4}. Setting unchanged ids binds nothing.
      Dx9ClearStageTextures(&device);
    }
  }
};

// ---- Format query ------------------------------------------------------------------------

struct FormatCase {
  const char* name;
  HostGfxAdapterDesc adapter;
  uint32_t compat;
  // The first mask is for ordinary textures, the second for render targets. Of the features, only
  // the two RT bits are compared with this value.
  uint32_t textureMask, targetMask, features;
};

// The fixture already derives from a gtest Test class, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class Dx9TextureFormats : public Dx9TextureTest, public ::testing::WithParamInterface<FormatCase> {};

// RGB888, VU88 and P8 are missing from this mask. The creation cases rely on that for VU88 and P8,
// which end up as blank textures.
const uint32_t kDefaultTextures =
    Bits({PIXEL_ARGB8888, PIXEL_XRGB8888, PIXEL_ARGB4444, PIXEL_ARGB1555, PIXEL_RGB565, PIXEL_AL88, PIXEL_L8, PIXEL_A8,
          PIXEL_DXT1, PIXEL_DXT3, PIXEL_DXT5, PIXEL_DXTL, PIXEL_DXTN});
// RGB888 is not in kDefaultTextures, so masking with this set takes away two bits there, ARGB8888
// and XRGB8888.
const uint32_t kNo32 = Bits({PIXEL_ARGB8888, PIXEL_XRGB8888, PIXEL_RGB888});

TEST_P(Dx9TextureFormats, MasksAndFeatureBitsFollowTheAdapterAndFlags) {
  const FormatCase& c = GetParam();
  // Both RT bits go in already set, so a case that expects one of them to be absent shows that the
  // format query clears it. HAL has nothing to do with formats and must come through untouched.
  Open(c.adapter, c.compat, DX9_FEATURE_HAL | DX9_FEATURE_RT_FORMAT | DX9_FEATURE_RT_ALPHA);
  EXPECT_EQ(Dx9TextureMask(&device, false), c.textureMask);
  EXPECT_EQ(Dx9TextureMask(&device, true), c.targetMask);
  EXPECT_EQ(device.adapter.features & (DX9_FEATURE_RT_FORMAT | DX9_FEATURE_RT_ALPHA), c.features);
  EXPECT_EQ(device.adapter.features & DX9_FEATURE_HAL, DX9_FEATURE_HAL);
}

// RT_ALPHA goes with ARGB8888 as a target format, while RT_FORMAT needs just one usable target.
// Without 32-bit formats RGB565 is still left, so RT_FORMAT stays and RT_ALPHA goes. Without
// target formats both go, yet the texture mask remains complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dx9TextureFormats,
    ::testing::Values(
        FormatCase{"Default", HostGfxDefaultAdapter(), 0, kDefaultTextures,
                   Bits({PIXEL_ARGB8888, PIXEL_XRGB8888, PIXEL_RGB565}), DX9_FEATURE_RT_FORMAT | DX9_FEATURE_RT_ALPHA},
        FormatCase{"No32BitFormats", HostGfxDefaultAdapter(), DX9_COMPAT_NO_32BIT_TEXTURES, kDefaultTextures & ~kNo32,
                   Bits({PIXEL_RGB565}), DX9_FEATURE_RT_FORMAT},
        FormatCase{"NoTargetFormats", HostGfxDefaultAdapter(), DX9_COMPAT_NO_RT_FORMATS, kDefaultTextures, 0, 0},
        FormatCase{"NoAlphaTarget", WithoutTargetUse(HOST_GFX_FMT_A8R8G8B8), 0, kDefaultTextures,
                   Bits({PIXEL_XRGB8888, PIXEL_RGB565}), DX9_FEATURE_RT_FORMAT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dx9TextureTest, AnUnexpectedFormatCheckResultIsFatal) {
  Open();
  // Added after Open, so that opening the device succeeds and the explicit query below is what
  // meets the failure.
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::CheckDepthStencilMatch));
  EXPECT_XQ_ASSERT(Dx9TextureQueryFormats(&device), "FAILED");
}

// ---- Creation ----------------------------------------------------------------------------

struct CreateCase {
  // One texture script together with what its creation should produce: the creating call with its
  // arguments, the pixel requests and whether a preload follows.
  const char* name;
  uint32_t compat, features;
  uint32_t width, height, levels, flags, type;
  // Alternatives in order of preference. The first one that passes the adapter's masks and the
  // flags decides the format.
  std::vector<Upload> upload;
  HostGfxOp create;
  // Width, height, levels, usage, format and pool for a plain texture. A cube has a single edge
  // length in place of width and height, so its list is one shorter.
  std::vector<uint64_t> args;        // of the creating call
  // A "blt" line holds the id, the pixel format and, above level 0, the level. "blt 1 0 2" is
  // level 2 of texture 1 in format 0.
  std::vector<std::string> pulls;    // what the callbacks were asked, mark lines left out
  bool preloaded;
};

class Dx9TextureCreation : public Dx9TextureTest, public ::testing::WithParamInterface<CreateCase> {};

// Scripts one texture, makes its record and then reads both logs: the recorder for the device
// call, the script for the pixels requested.
TEST_P(Dx9TextureCreation, PicksFormatPoolAndLevelsAndUploads) {
  const CreateCase& c = GetParam();
  Open(HostGfxDefaultAdapter(), c.compat, c.features);
  Script(1, c.width, c.height, c.levels, c.upload, c.flags, c.type);
  Dx9Texture* t = Make(1);
  std::vector<HostGfxCall> made = CallsOf(c.create);
  // Has to stop the test on failure, since made[0] is read next.
  ASSERT_EQ(made.size(), 1u);
  // Compares just as many leading arguments as the case lists, so further arguments of the call
  // are not checked.
  EXPECT_EQ(std::vector<uint64_t>(made[0].args.begin(), made[0].args.begin() + c.args.size()), c.args);
  EXPECT_TRUE(t->texture);
  EXPECT_EQ(Pulls(), c.pulls);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetPriority), c.preloaded ? 1u : 0u);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::Preload), c.preloaded ? 1u : 0u);
  // The mark has to be the last thing the script sees, after the uploads and after a discard.
  // Blank textures are marked as well.
  EXPECT_EQ(script.log.back(), "mark 10 1");
  EXPECT_EQ(Dx9TextureFind(&device, 1), t);
}

// Used by every case except the cube without mip filtering, which leaves out the CUBE_MIP_POINT
// bit and so gets one level instead of the five scripted.
constexpr uint32_t kMip = DX9_FEATURE_CUBE_MIP_POINT | DX9_FEATURE_HAL;
constexpr uint32_t kManaged = HOST_GFX_POOL_MANAGED, kDefault = HOST_GFX_POOL_DEFAULT;
constexpr uint32_t kRt = HOST_GFX_USAGE_RENDER_TARGET;
const auto kTex = HostGfxOp::CreateTexture;

// A texture with no usable alternative still gets a device texture: 4x4, one level, A4R4G4B4,
// managed, with no pixels requested. That holds even for a scripted target, as the P8 case shows.
// DXT1 is passed over only when the compat bit and GR_TEX_NO_DXT1 come together. ARGB4444 can be
// sampled but is not in the target mask, so a target moves on to ARGB8888. Targets go to the
// default pool and request no pixels. A cube asks once for each of its six faces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dx9TextureCreation,
    ::testing::Values(
        CreateCase{"PendingPlaceholderAsDxt1", 0, kMip, 4, 4, 1, 0, 0, {{PIXEL_DXT1, 4}, {PIXEL_ARGB8888, 32}},
                   kTex, {4, 4, 1, 0, HOST_GFX_FMT_DXT1, kManaged}, {"blt 1 15"}, false},
        CreateCase{"Vu88WithoutSupportIsBlank4x4", 0, kMip, 64, 64, 7, 0, 0, {{PIXEL_VU88, 16}},
                   kTex, {4, 4, 1, 0, HOST_GFX_FMT_A4R4G4B4, kManaged}, {}, false},
        CreateCase{"DxtlUploadsAsDxt5", 0, kMip, 8, 8, 1, 0, 0, {{PIXEL_DXTL, 8}},
                   kTex, {8, 8, 1, 0, HOST_GFX_FMT_DXT5, kManaged}, {"blt 1 21"}, false},
        CreateCase{"Dxt1SkippedForAlphaTextures", DX9_COMPAT_NO_DXT1_ALPHA, kMip, 8, 8, 1, GR_TEX_NO_DXT1, 0,
                   {{PIXEL_DXT1, 4}, {PIXEL_DXT5, 8}}, kTex, {8, 8, 1, 0, HOST_GFX_FMT_DXT5, kManaged}, {"blt 1 19"},
                   false},
        CreateCase{"Dxt1KeptWithoutTheFlag", DX9_COMPAT_NO_DXT1_ALPHA, kMip, 8, 8, 1, 0, 0,
                   {{PIXEL_DXT1, 4}, {PIXEL_DXT5, 8}}, kTex, {8, 8, 1, 0, HOST_GFX_FMT_DXT1, kManaged}, {"blt 1 15"},
                   false},
        CreateCase{"Target16BitSkippedOn32BitBackBuffer", DX9_COMPAT_RT16_WITH_BB16, kMip, 32, 32, 1, GR_TEX_TARGET, 0,
                   {{PIXEL_RGB565, 16}, {PIXEL_XRGB8888, 32}}, kTex,
                   {32, 32, 1, kRt, HOST_GFX_FMT_X8R8G8B8, kDefault}, {}, false},
        CreateCase{"Target16BitTakenWithoutTheFlag", 0, kMip, 32, 32, 1, GR_TEX_TARGET, 0,
                   {{PIXEL_RGB565, 16}, {PIXEL_XRGB8888, 32}}, kTex, {32, 32, 1, kRt, HOST_GFX_FMT_R5G6B5, kDefault},
                   {}, false},
        CreateCase{"TargetOnlyFromTheTargetMask", 0, kMip, 32, 32, 1, GR_TEX_TARGET, 0,
                   {{PIXEL_ARGB4444, 16}, {PIXEL_ARGB8888, 32}}, kTex,
                   {32, 32, 1, kRt, HOST_GFX_FMT_A8R8G8B8, kDefault}, {}, false},
        CreateCase{"CubeWithoutMipFilteringHasOneLevel", 0, DX9_FEATURE_HAL, 16, 16, 5, 0, DX9_TEX_TYPE_CUBE,
                   {{PIXEL_ARGB8888, 32}}, HostGfxOp::CreateCubeTexture,
                   {16, 1, 0, HOST_GFX_FMT_A8R8G8B8, kManaged},
                   {"cube 1 0 0 0", "cube 1 1 0 0", "cube 1 2 0 0", "cube 1 3 0 0", "cube 1 4 0 0", "cube 1 5 0 0"},
                   false},
        CreateCase{"EveryLevelUploaded", 0, kMip, 16, 8, 3, 0, 0, {{PIXEL_ARGB8888, 32}},
                   kTex, {16, 8, 3, 0, HOST_GFX_FMT_A8R8G8B8, kManaged}, {"blt 1 0", "blt 1 0 1", "blt 1 0 2"}, false},
        CreateCase{"PriorityPreloads", 0, kMip, 8, 8, 1, GR_TEX_PRIORITY, 0, {{PIXEL_ARGB8888, 32}},
                   kTex, {8, 8, 1, 0, HOST_GFX_FMT_A8R8G8B8, kManaged}, {"blt 1 0"}, true},
        CreateCase{"DiscardableLetsPixelsGoAfterUpload", 0, kMip, 8, 8, 1, GR_TEX_DISCARDABLE, 0,
                   {{PIXEL_ARGB8888, 32}}, kTex, {8, 8, 1, 0, HOST_GFX_FMT_A8R8G8B8, kManaged},
                   {"blt 1 0", "discard 1"}, false},
        CreateCase{"NoAlternativeLeftIsBlank4x4", 0, kMip, 8, 8, 1, GR_TEX_TARGET, 0, {{PIXEL_P8, 8}},
                   kTex, {4, 4, 1, 0, HOST_GFX_FMT_A4R4G4B4, kManaged}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Make creates the first record. The direct call then has to assert rather than replace it, as
// pointers to the first record may be in use.
TEST_F(Dx9TextureTest, ASecondRecordForAnIdIsFatal) {
  Open();
  Script(1, 8, 8, 1, {{PIXEL_ARGB8888, 32}});
  Make(1);
  EXPECT_XQ_ASSERT(Dx9TextureCreate(&device, 1), "second record");
}

// The parameter is the value of device.inBatch, 0 outside a batch and 1 inside one.
class Dx9TextureRetry : public Dx9TextureTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Dx9TextureRetry, AFailedRenderTargetIsRetriedOnceAfterFreeingMemory) {
  const uint32_t inBatch = GetParam();
  Open();
  Script(1, 64, 64, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  // Leaves one buffer in existence, so that the count at the end tells whether the retry freed the
  // buffers too.
  ASSERT_TRUE(Dx9BufferAllocVertices(&device, HOST_GFX_FVF_XYZ, 12, 16, false));
  device.inBatch = inBatch;
  rec->ClearLog();
  // The fault strikes one creation. The first attempt fails, managed resources are evicted, and
  // the second attempt succeeds, which makes two CreateTexture calls in all.
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateTexture));
  Dx9Texture* t = Make(1);
  EXPECT_TRUE(t->texture);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::CreateTexture), 2u);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::EvictManagedResources), 1u);
  // Inside a batch the buffers hold the draws in flight: they stay.
  EXPECT_EQ(Dx9BufferCount(&device), inBatch ? 1u : 0u);
  // The device outlives the test body, so it is taken out of the batch before the fixture closes
  // it.
  device.inBatch = 0;
}

INSTANTIATE_TEST_SUITE_P(OutsideAndInsideABatch, Dx9TextureRetry, ::testing::Values(0u, 1u));

// Eviction and a second attempt are kept for render targets. Here the record stays with a null
// texture, so code that looks up a record has to check its texture as well. With nothing to fill,
// no pixels are requested.
TEST_F(Dx9TextureTest, AFailedManagedTextureIsNotRetriedAndKeepsItsRecord) {
  Open();
  Script(1, 64, 64, 1, {{PIXEL_ARGB8888, 32}});
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateTexture));
  Dx9Texture* t = Make(1);
  EXPECT_FALSE(t->texture);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::CreateTexture), 1u);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::EvictManagedResources), 0u);
  EXPECT_TRUE(Pulls().empty());
}

TEST_F(Dx9TextureTest, ALevelThatFailsToLockStaysUnfilled) {
  Open();
  Script(1, 16, 16, 3, {{PIXEL_ARGB8888, 32}});
  // The second lock is level 1 of 3. The upload skips it and goes on, so levels 0 and 2 are
  // requested, and the two successful locks are matched by two unlocks.
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenNth(HostGfxOp::LockTexture, 2));
  Make(1);
  EXPECT_EQ(Pulls(), (std::vector<std::string>{"blt 1 0", "blt 1 0 2"}));
  EXPECT_EQ(rec->CountCalls(HostGfxOp::UnlockTexture), 2u);
}

// ---- Level of detail ---------------------------------------------------------------------

struct LodCase {
  const char* name;
  uint32_t width, height, levels, flags;
  // Reduction is the number of top levels left out. Bytes is the size that remains, with a third
  // added for the smaller levels of a mipped texture.
  uint32_t reduction, bytes;
};

class Dx9TextureLod : public Dx9TextureTest, public ::testing::WithParamInterface<LodCase> {};

TEST_P(Dx9TextureLod, OptionTwoReducesManagedTexturesAtCreation) {
  const LodCase& c = GetParam();
  Open();
  // Set before the record exists, so the reduction has to come from creation and not from a walk
  // over existing records.
  Dx9SetTextureLodOption(&device, 2);
  Script(1, c.width, c.height, c.levels, {{PIXEL_ARGB8888, 32}}, c.flags);
  Dx9Texture* t = Make(1);
  EXPECT_EQ(t->reduction, c.reduction);
  EXPECT_EQ(t->bytes, c.bytes);
  std::vector<HostGfxCall> lods = CallsOf(HostGfxOp::SetTextureLod);
  // A reduction needs exactly one call. For an expected reduction of 0 the test accepts no call at
  // all, or calls that pass 0.
  if (c.reduction) EXPECT_EQ(lods.size(), 1u);
  for (const HostGfxCall& call : lods) EXPECT_EQ(call.args[1], c.reduction);
}

// Option 2 turns 64x64 into 16x16, so the bytes are 16 * 16 * 4 * 4 / 3 = 1365, rounded down. With
// two levels one has to remain, which limits the reduction to 1 and gives 5461. A 4x4 texture is
// left alone, but 8x4 drops two levels to 2x1 and counts 10 bytes. A single level has no chain, so
// its 16384 bytes get no added third.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dx9TextureLod,
    ::testing::Values(LodCase{"ByTheOption", 64, 64, 7, 0, 2, 16 * 16 * 4 * 4 / 3},
                      LodCase{"OneLessWithBias", 64, 64, 7, GR_TEX_LOD_BIAS, 1, 32 * 32 * 4 * 4 / 3},
                      LodCase{"NeverWithNoLod", 64, 64, 7, GR_TEX_NO_LOD, 0, 64 * 64 * 4 * 4 / 3},
                      LodCase{"NotBeyondTheLastLevel", 64, 64, 2, 0, 1, 32 * 32 * 4 * 4 / 3},
                      LodCase{"NotFor4x4", 4, 4, 3, 0, 0, 4 * 4 * 4 * 4 / 3},
                      LodCase{"WiderThan4Counts", 8, 4, 4, 0, 2, 2 * 1 * 4 * 4 / 3},
                      LodCase{"OneLevelCountsFullSize", 64, 64, 1, 0, 0, 64 * 64 * 4},
                      LodCase{"RenderTargetsKeepAllDetail", 64, 64, 1, GR_TEX_TARGET, 0, 64 * 64 * 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The bias takes one step off the option, so 3 gives 2. It does not go below zero: at option 0
// both records have full detail again. Setting the value already in force must make no device
// calls.
TEST_F(Dx9TextureTest, TheOptionReachesExistingRecordsAndBackToZero) {
  Open();
  Script(1, 64, 64, 7, {{PIXEL_ARGB8888, 32}});
  Script(2, 64, 64, 7, {{PIXEL_ARGB8888, 32}}, GR_TEX_LOD_BIAS);
  Dx9Texture* a = Make(1);
  Dx9Texture* b = Make(2);
  Dx9SetTextureLodOption(&device, 3);
  EXPECT_EQ(a->reduction, 3u);
  EXPECT_EQ(b->reduction, 2u);
  rec->ClearLog();
  Dx9SetTextureLodOption(&device, 3);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetTextureLod), 0u);
  Dx9SetTextureLodOption(&device, 0);
  EXPECT_EQ(a->reduction, 0u);
  EXPECT_EQ(b->reduction, 0u);
  EXPECT_EQ(a->bytes, 64u * 64 * 4 * 4 / 3);
}

// ---- Memory balancing -----------------------------------------------------------------------

class Dx9TextureBalance : public Dx9TextureTest {
 protected:
  static constexpr uint32_t kFull = 256 * 256 * 4 * 4 / 3;       // 349,525
  // One step of reduction saves kFull - kHalf = 262,144 bytes, the figure on which the budgets in
  // these tests are built.
  static constexpr uint32_t kHalf = 128 * 128 * 4 * 4 / 3;       //  87,381
  // Six mipped 256 x 256 textures, id i at view depth i.
  void SetUpSix() {
    // Opens the device itself, so a test that calls this more than once has to close the device in
    // between.
    Open();
    for (uint32_t id = 1; id <= 6; ++id) {
      Script(id, 256, 256, 9, {{PIXEL_ARGB8888, 32}});
      Make(id);
    }
  }
  // Depth equals id, so 6 is the farthest and 1 the nearest. Expected lists below can be read as
  // near to far.
  void UseAll(uint32_t frame) {
    UseInFrame(frame, {{1, 1.f}, {2, 2.f}, {3, 3.f}, {4, 4.f}, {5, 5.f}, {6, 6.f}});
  }
  // Entry 0 belongs to id 1, as the ids start at 1.
  std::vector<uint32_t> Reductions() {
    std::vector<uint32_t> r;
    for (uint32_t id = 1; id <= 6; ++id) r.push_back(Dx9TextureFind(&device, id)->reduction);
    return r;
  }
};

TEST_F(Dx9TextureBalance, OverBudgetReducesAtMostFourFarthestFirst) {
  SetUpSix();
  UseAll(5);
  EXPECT_EQ(device.frameTextureBytes, 6 * kFull);
  // The frame uses 6 * 349,525 = 2,097,150 bytes. Four steps bring it down to 1,048,574, which is
  // still over this budget, so it is the limit of four that ends the pass and not the memory
  // saved.
  device.textureBudget = 1000000;
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(Dx9TextureFind(&device, 6)->bytes, kHalf);
  uint32_t option, reduced, last;
  Dx9TextureLodState(&device, &option, &reduced, &last);
  EXPECT_EQ(reduced, 4u);
  // The number of the frame in which the latest reduction took place. The wait before detail
  // returns is counted from it.
  EXPECT_EQ(last, 5u);
  // Still over budget the next frame: the least reduced go first, and one is enough.
  UseAll(6);
  Dx9TexturesBalanceMemory(&device, 0);
  // Ids 1 and 2 are the two still unreduced, and 2 is the farther. Its step takes 1,048,574 down
  // to 786,430, under the budget, so nothing is reduced twice.
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 1, 1, 1, 1, 1}));
}

TEST_F(Dx9TextureBalance, ReductionStopsOnceUnderBudget) {
  SetUpSix();
  UseAll(5);
  // Surfaces count against the budget together with the textures. After one step 1,835,006 texture
  // bytes and 1,000 surface bytes add up to exactly this budget, 1,836,006, so reaching the budget
  // is enough to stop.
  device.textureBudget = 6 * kFull - (kFull - kHalf) + 1000;   // one step is enough
  Dx9TexturesBalanceMemory(&device, 1000);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
}

// Each texture is left out for its own reason: the two flags, no use in this frame, and a single
// level. The budget of 1000 bytes is far exceeded, so the absence of SetTextureLod calls comes
// from those exclusions.
TEST_F(Dx9TextureBalance, UnusedAndExemptTexturesAreNotCandidates) {
  Open();
  Script(1, 256, 256, 9, {{PIXEL_ARGB8888, 32}}, GR_TEX_NO_LOD);
  Script(2, 256, 256, 9, {{PIXEL_ARGB8888, 32}}, GR_TEX_ONE_LEVEL);
  Script(3, 256, 256, 9, {{PIXEL_ARGB8888, 32}});   // not used in the frame
  Script(4, 256, 256, 1, {{PIXEL_ARGB8888, 32}});   // nothing to drop
  for (uint32_t id = 1; id <= 4; ++id) Make(id);
  UseInFrame(5, {{1, 1.f}, {2, 1.f}, {4, 1.f}});
  device.textureBudget = 1000;
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetTextureLod), 0u);
}

// When surfaces alone take 7/8 of the budget or more, dropping texture detail is not attempted.
// For 64 MiB that limit is 56 MiB, and one byte less lets the pass run.
TEST_F(Dx9TextureBalance, SurfacesAtSevenEighthsOfTheBudgetChangeNothing) {
  struct {
    uint32_t budget, surfaces;
    bool reduces;
  } const cases[] = {{64u << 20, 60u << 20, false},
                     {64u << 20, 56u << 20, false},   // exactly 7/8
                     {64u << 20, (56u << 20) - 1, true},
                     {0, 60u << 20, false}};          // balancing off
  for (const auto& c : cases) {
    SCOPED_TRACE(c.surfaces);
    SetUpSix();
    UseAll(5);
    // Has to follow UseAll, which resets the total. Without the extra 10 MiB the textures and
    // surfaces would come to about 58 MiB, under the 64 MiB budget, and the third case would have
    // nothing to reduce.
    device.frameTextureBytes += 10u << 20;   // far over the budget with the surfaces
    device.textureBudget = c.budget;
    Dx9TexturesBalanceMemory(&device, c.surfaces);
    EXPECT_EQ(rec->CountCalls(HostGfxOp::SetTextureLod), c.reduces ? 4u : 0u);
    // The next pass makes ids 1 to 6 again, and a second record for an existing id is fatal.
    Close();
  }
}

TEST_F(Dx9TextureBalance, DetailComesBackAfter600FramesOneTextureAFrameNearestFirst) {
  SetUpSix();
  UseAll(5);
  device.textureBudget = 1000000;
  Dx9TexturesBalanceMemory(&device, 0);
  ASSERT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1}));
  // Ample room for full detail, so from here on the frame count is what holds the restoring back.
  device.textureBudget = 64u << 20;
  UseAll(605);   // 600 frames after the reduction: still waiting
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1}));
  // The reduction was in frame 5. Frame 605 is 600 frames later and not enough; 606 is 601 later
  // and passes. Id 3 is the nearest reduced texture and comes first. Id 4 follows in the very next
  // frame, so restoring does not start the wait again.
  UseAll(606);
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
  UseAll(607);
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 0, 0, 1, 1}));
  uint32_t option, reduced, last;
  Dx9TextureLodState(&device, &option, &reduced, &last);
  EXPECT_EQ(reduced, 2u);
}

TEST_F(Dx9TextureBalance, DetailComesBackOnlyWithAMegabyteToSpare) {
  SetUpSix();
  UseAll(5);
  device.textureBudget = 1000000;
  Dx9TexturesBalanceMemory(&device, 0);
  // Well past the 600 frames of waiting, so that the budget alone decides.
  UseAll(700);
  const uint32_t total = device.frameTextureBytes;
  // Restoring one texture adds kFull - kHalf: with less than that above the margin nothing changes.
  device.textureBudget = total + 0x100000 + (kFull - kHalf);
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1}));
  device.textureBudget += 1;
  Dx9TexturesBalanceMemory(&device, 0);
  EXPECT_EQ(Reductions(), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
}

// ---- Stage binding -----------------------------------------------------------------------

TEST_F(Dx9TextureTest, StagesBindOnChangeAndUnbindFromTheHighestDown) {
  Open();
  for (uint32_t id : {1u, 2u, 3u}) Script(id, 8, 8, 1, {{PIXEL_ARGB8888, 32}});
  const uint32_t three[3] = {1, 2, 3};
  // No record has been made yet; binding creates them as needed. That is why the resource ids can
  // be looked up only after this call.
  Dx9SetStageTextures(&device, 3, three, 1.f);
  const uint64_t t1 = HostGfxResourceId(Dx9TextureFind(&device, 1)->texture);
  const uint64_t t2 = HostGfxResourceId(Dx9TextureFind(&device, 2)->texture);
  const uint64_t t3 = HostGfxResourceId(Dx9TextureFind(&device, 3)->texture);
  EXPECT_EQ(Binds(), (std::vector<std::string>{"2:" + std::to_string(t3), "1:" + std::to_string(t2),
                                               "0:" + std::to_string(t1)}));
  rec->ClearLog();
  Dx9SetStageTextures(&device, 3, three, 1.f);   // the same ids: nothing
  EXPECT_TRUE(Binds().empty());
  const uint32_t holes[2] = {1, DX9_NONE};
  Dx9SetStageTextures(&device, 2, holes, 1.f);
  // Stage 2 lies beyond the new count and stage 1 is given no texture, so both are emptied, the
  // higher one first. Stage 0 keeps the same id and causes no call.
  EXPECT_EQ(Binds(), (std::vector<std::string>{"2:0", "1:0"}));
  EXPECT_EQ(Dx9StageTexture(&device, 0), 1u);
  EXPECT_EQ(Dx9StageTexture(&device, 1), DX9_NONE);
  rec->ClearLog();
  Dx9ClearStageTextures(&device);
  EXPECT_EQ(Binds(), (std::vector<std::string>{"0:0"}));
  EXPECT_EQ(Dx9StageCount(&device), 0u);
}

// Eight is the first count beyond the limit. The ids have no script, since the assertion expected
// here is about the number of stages.
TEST_F(Dx9TextureTest, MoreThanSevenStagesIsFatal) {
  Open();
  const uint32_t ids[8] = {};
  EXPECT_XQ_ASSERT(Dx9SetStageTextures(&device, 8, ids, 1.f), "stages");
}

TEST_F(Dx9TextureTest, BindingTracksTheFramesNearestDepthAndBytesOnce) {
  Open();
  Script(1, 16, 16, 1, {{PIXEL_ARGB8888, 32}});
  UseInFrame(1, {{1, 7.f}});   // made in this frame: counted as used already, bytes not added
  EXPECT_EQ(device.frameTextureBytes, 0u);
  // Three uses in one frame count 16 * 16 * 4 = 1024 bytes once, and the smallest depth is kept.
  UseInFrame(2, {{1, 5.f}, {1, 3.f}, {1, 4.f}});
  EXPECT_EQ(Dx9TextureFind(&device, 1)->nearest, 3.f);
  EXPECT_EQ(device.frameTextureBytes, 16u * 16 * 4);
  UseInFrame(3, {{1, 9.f}});
  // The nearest depth starts over in a new frame. Kept across frames it would still be 3, and the
  // memory balancing would rank the texture as closer than it is.
  EXPECT_EQ(Dx9TextureFind(&device, 1)->nearest, 9.f);
  EXPECT_EQ(Dx9TextureFind(&device, 1)->lastUse, 3u);
}

// ---- Rectangle updates ------------------------------------------------------------------

TEST_F(Dx9TextureTest, RectangleUpdatesAreClippedAndMarkOneDirtyRectangle) {
  Open();
  Script(1, 64, 32, 3, {{PIXEL_ARGB8888, 32}});
  Dx9Texture* t = Make(1);
  // Both logs still hold the upload made at creation, so they are emptied to leave just the
  // update.
  script.log.clear();
  rec->ClearLog();
  const uint32_t beyond[4] = {10, 5, 100, 50};
  Dx9TextureUpdateRect(&device, t, beyond);
  // The right edge 100 and the bottom edge 50 are cut to the 64x32 size. One request covers all
  // three levels, the last number being the level count.
  EXPECT_EQ(script.log, (std::vector<std::string>{"rect 1 0 10 5 64 32 3"}));
  std::vector<HostGfxCall> locks = CallsOf(HostGfxOp::LockTexture);
  ASSERT_EQ(locks.size(), 3u);
  // Each lock suppresses its own dirty marking, so the region is reported once, by the single
  // AddDirtyRect call.
  for (const HostGfxCall& c : locks) EXPECT_EQ(c.args[3], HOST_GFX_LOCK_NO_DIRTY_UPDATE);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::UnlockTexture), 3u);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::AddDirtyRect), 1u);

  script.log.clear();
  rec->ClearLog();
  // Zero width, below the texture, and edges past 2^31 that must not pass for negative.
  for (const auto& empty : {std::array<uint32_t, 4>{10, 5, 10, 50}, std::array<uint32_t, 4>{10, 40, 20, 60},
                            std::array<uint32_t, 4>{0xFFFFFFF0u, 0, 0xFFFFFFFFu, 8}}) {
    Dx9TextureUpdateRect(&device, t, empty.data());
  }
  EXPECT_TRUE(script.log.empty());
  EXPECT_EQ(rec->CountCalls(HostGfxOp::LockTexture), 0u);
}

// Unlike the upload at creation, where a level that fails to lock is skipped, an update has to
// lock and mark its region or it asserts.
TEST_F(Dx9TextureTest, RectangleUpdateFailuresAndCubesAreFatal) {
  Open();
  Script(1, 16, 16, 1, {{PIXEL_ARGB8888, 32}});
  Script(2, 16, 16, 1, {{PIXEL_ARGB8888, 32}}, 0, DX9_TEX_TYPE_CUBE);
  Dx9Texture* plain = Make(1);
  Dx9Texture* cube = Make(2);
  const uint32_t rect[4] = {0, 0, 4, 4};
  EXPECT_XQ_ASSERT(Dx9TextureUpdateRect(&device, cube, rect), "cube");
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::LockTexture));
  EXPECT_XQ_ASSERT(Dx9TextureUpdateRect(&device, plain, rect), "FAILED");
  // The lock fault was used up by the call before, so this update gets past its locks and fails at
  // the marking step.
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::AddDirtyRect));
  EXPECT_XQ_ASSERT(Dx9TextureUpdateRect(&device, plain, rect), "FAILED");
}

// P8 is not supported, so the device texture is a blank 4x4 one although the script says 256x256.
// The rectangle fits the scripted size but not the real one, so the update has to do nothing.
TEST_F(Dx9TextureTest, APlaceholderTakesNoRectangle) {
  Open();
  Script(1, 256, 256, 1, {{PIXEL_P8, 8}});
  Dx9Texture* t = Make(1);
  const uint32_t rect[4] = {0, 0, 256, 256};
  Dx9TextureUpdateRect(&device, t, rect);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::LockTexture), 0u);
  EXPECT_TRUE(Pulls().empty());
}

TEST_F(Dx9TextureTest, UpdateRecordsUpdateOrWhileLostDestroy) {
  Open();
  Script(1, 16, 16, 1, {{PIXEL_ARGB8888, 32}});
  Make(1);
  script.log.clear();
  // The command carries the id and then left, top, right and bottom.
  EXPECT_EQ(Run(Dx9CmdUpdateTexture, GR_CMD_UPDATE_TEXTURE, {1, 0, 0, 8, 8}), GR_DDI_OK);
  EXPECT_EQ(script.log, (std::vector<std::string>{"rect 1 0 0 0 8 8 1"}));
  EXPECT_EQ(Run(Dx9CmdUpdateTexture, GR_CMD_UPDATE_TEXTURE, {7, 0, 0, 8, 8}), GR_DDI_OK);   // no record: nothing
  device.lost = 1;
  EXPECT_EQ(Run(Dx9CmdUpdateTexture, GR_CMD_UPDATE_TEXTURE, {1, 0, 0, 8, 8}), GR_DDI_OK);
  // A lost device cannot take the pixels, so the record is dropped while the command still reports
  // success. Keeping it would leave a texture with outdated contents.
  EXPECT_FALSE(Dx9TextureFind(&device, 1));
}

// ---- Preparation and forgetting ------------------------------------------------------------

TEST_F(Dx9TextureTest, PrepareMakesAndTouchesEveryIdOfTheBitSet) {
  Open();
  for (uint32_t id : {0u, 5u, 33u}) Script(id, 8, 8, 1, {{PIXEL_ARGB8888, 32}});
  device.frameCounter = 4;
  // The first list gives the number of mask words. An id is 32 * word + bit, so bit 1 of the
  // second word is id 33.
  EXPECT_EQ(Run(Dx9CmdPrepareTextures, GR_CMD_PREPARE_TEXTURES, {2}, {(1u << 0) | (1u << 5), 1u << 1}), GR_DDI_OK);
  for (uint32_t id : {0u, 5u, 33u}) ASSERT_TRUE(Dx9TextureFind(&device, id)) << id;
  EXPECT_FALSE(Dx9TextureFind(&device, 1));
  EXPECT_EQ(device.frameTextureBytes, 0u);   // made in this frame
  device.frameCounter = 5;
  Run(Dx9CmdPrepareTextures, GR_CMD_PREPARE_TEXTURES, {2}, {(1u << 0) | (1u << 5), 1u << 1});
  // Id 5 is named a second time in frame 5 and must not add its bytes again: the total stays at 3
  // * 256 = 768.
  Run(Dx9CmdPrepareTextures, GR_CMD_PREPARE_TEXTURES, {1}, {1u << 5});
  for (uint32_t id : {0u, 5u, 33u}) EXPECT_EQ(Dx9TextureFind(&device, id)->lastUse, 5u);
  EXPECT_EQ(device.frameTextureBytes, 3u * 8 * 8 * 4);   // once each

  Script(9, 8, 8, 1, {{PIXEL_ARGB8888, 32}});
  // On a lost device the command makes no records, even for an id that has a script.
  device.lost = 1;
  Run(Dx9CmdPrepareTextures, GR_CMD_PREPARE_TEXTURES, {1}, {1u << 9});
  EXPECT_FALSE(Dx9TextureFind(&device, 9));
}

TEST_F(Dx9TextureTest, ForgettingDestroysTheRecordButNotTheCurrentTarget) {
  Open();
  Script(1, 8, 8, 1, {{PIXEL_ARGB8888, 32}});
  Script(2, 8, 8, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  Make(1);
  Make(2);
  // Goes through the hook by which a texture is given up, while the calls below use the function
  // directly.
  Dx9GetHook(DX9_HOOK_RELEASE_TEXTURE)(&device, 1, nullptr, 0);
  EXPECT_FALSE(Dx9TextureFind(&device, 1));
  Dx9TextureDestroyId(&device, 1);   // a second notice finds nothing
  device.renderTarget = 2;
  EXPECT_XQ_ASSERT(Dx9TextureDestroyId(&device, 2), "render target");
  // Record 2 cannot be destroyed while it is the current target, so the target is cleared before
  // the fixture closes the device.
  device.renderTarget = DX9_NONE;
}

// ---- Sizes and surfaces -------------------------------------------------------------------

TEST_F(Dx9TextureTest, SizesAndSurfaceBytes) {
  Open();
  Script(1, 48, 16, 1, {{PIXEL_ARGB8888, 32}});
  // Starts out nonzero to show that a missing record clears both values as well as returning 0.
  uint32_t size[2] = {9, 9};
  EXPECT_EQ(Dx9TextureGetSize(&device, 1, size), 0);
  EXPECT_EQ(size[0] + size[1], 0u);
  Make(1);
  EXPECT_EQ(Dx9TextureGetSize(&device, 1, size), 1);
  EXPECT_EQ(size[0], 48u);
  EXPECT_EQ(size[1], 16u);

  // Bytes for 10x10 = 100 texels, taken by area: DXT1 at half a byte gives 50, without rounding up
  // to whole 4x4 blocks. D24S8 and L8 count as 0.
  struct {
    uint32_t format, bytes;
  } const cases[] = {{HOST_GFX_FMT_R8G8B8, 300}, {HOST_GFX_FMT_X8R8G8B8, 400}, {HOST_GFX_FMT_R5G6B5, 200},
                     {HOST_GFX_FMT_V8U8, 200},   {HOST_GFX_FMT_A8, 100},       {HOST_GFX_FMT_DXT5, 100},
                     {HOST_GFX_FMT_DXT1, 50},    {HOST_GFX_FMT_D24S8, 0},      {HOST_GFX_FMT_L8, 0}};
  for (const auto& c : cases) {
    HostGfxSurfaceDesc desc{};
    desc.format = c.format;
    desc.width = 10;
    desc.height = 10;
    EXPECT_EQ(Dx9SurfaceBytes(desc), c.bytes) << c.format;
  }
}

TEST_F(Dx9TextureTest, ReadBackGoesThroughOneSystemMemoryCopy) {
  Open();
  Script(1, 32, 32, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  uint32_t format = 0, size[2] = {};
  HostGfxSurface* surface = nullptr;
  for (int i = 0; i < 2; ++i) {
    // The first pass makes the target and its system memory copy. The second finds both and only
    // reads back again, hence two creations and two reads.
    ASSERT_EQ(Dx9TextureGetSurface(&device, 1, true, true, &format, size, &surface), GR_DDI_OK);
    ASSERT_TRUE(surface);
    HostGfxSurfaceDesc desc{};
    device.direct3d->SurfaceDesc(surface, &desc);
    EXPECT_EQ(desc.pool, HOST_GFX_POOL_SYSTEM_MEM);
    // The caller owns a reference to the returned surface and has to release it on each pass.
    HostGfxRelease(surface);
  }
  EXPECT_EQ(format, uint32_t(PIXEL_ARGB8888));
  EXPECT_EQ(size[0], 32u);
  std::vector<HostGfxCall> made = CallsOf(HostGfxOp::CreateTexture);
  ASSERT_EQ(made.size(), 2u);   // the target, then its copy once
  EXPECT_EQ(made[1].args[5], HOST_GFX_POOL_SYSTEM_MEM);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::ReadRenderTarget), 2u);

  // Without read-back the target's own level 0 comes back.
  ASSERT_EQ(Dx9TextureGetSurface(&device, 1, false, true, &format, size, &surface), GR_DDI_OK);
  HostGfxSurfaceDesc desc{};
  device.direct3d->SurfaceDesc(surface, &desc);
  EXPECT_EQ(desc.pool, HOST_GFX_POOL_DEFAULT);
  HostGfxRelease(surface);
}

TEST_F(Dx9TextureTest, ReadBackFailuresBecomeResultCodes) {
  struct {
    HostGfxResult fault;
    uint32_t result, drop;
  } const cases[] = {{HOST_GFX_ERR_DRIVER_INTERNAL, GR_DDI_DROPPED, 1},
                     {HOST_GFX_ERR_NOT_AVAILABLE, GR_DDI_UNAVAILABLE, 0},
                     {HOST_GFX_ERR_DEVICE_LOST, GR_DDI_LOST, 0}};   // last: the device stays lost
  Open();
  Script(1, 32, 32, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  uint32_t format = 0, size[2] = {};
  HostGfxSurface* surface = nullptr;
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::ReadRenderTarget));
  // An invalid call points to a mistake in the program rather than to the state of the device, so
  // it asserts, while the failures in the table come back as codes.
  EXPECT_XQ_ASSERT(Dx9TextureGetSurface(&device, 1, true, false, &format, size, &surface), "FAILED");
  for (const auto& c : cases) {
    // Cleared for each case, or the 1 set by the driver error would still be there when the next
    // case expects 0.
    device.drop = 0;
    rec->AddFault(c.fault, HostGfxWhenOp(HostGfxOp::ReadRenderTarget));
    // A non-null value that must not be used. It shows that the function writes null on failure
    // instead of leaving the caller's pointer as it was.
    surface = reinterpret_cast<HostGfxSurface*>(uintptr_t(1));
    EXPECT_EQ(Dx9TextureGetSurface(&device, 1, true, false, &format, size, &surface), c.result);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(device.drop, c.drop);
  }
}

TEST_F(Dx9TextureTest, SurfacesOfOtherTexturesAndMissingTextures) {
  Open();
  Script(1, 32, 32, 1, {{PIXEL_ARGB8888, 32}});
  Script(2, 32, 32, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  uint32_t format = 0, size[2] = {};
  HostGfxSurface* surface = nullptr;
  // A managed texture can give out its surface for read-back but not as something to draw to, so
  // the same id fails here and succeeds below.
  EXPECT_EQ(Dx9TextureGetSurface(&device, 1, false, true, &format, size, &surface), GR_DDI_UNAVAILABLE);
  EXPECT_EQ(surface, nullptr);
  // A plain texture hands its own level even when read-back is asked.
  ASSERT_EQ(Dx9TextureGetSurface(&device, 1, true, false, &format, size, &surface), GR_DDI_OK);
  HostGfxRelease(surface);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::ReadRenderTarget), 0u);
  // A target whose creation failed twice has no texture: 8.
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateTexture), 2);
  EXPECT_EQ(Dx9TextureGetSurface(&device, 2, true, true, &format, size, &surface), GR_DDI_NO_MEMORY);
  EXPECT_EQ(surface, nullptr);
}

// ---- Reset -------------------------------------------------------------------------------

TEST_F(Dx9TextureTest, ResetRecreatesTargetsThenPriorityThenLargestFirst) {
  Open();
  Script(1, 16, 16, 1, {{PIXEL_ARGB8888, 32}});                   // small
  Script(2, 64, 64, 1, {{PIXEL_ARGB8888, 32}});                   // large
  Script(3, 8, 8, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_PRIORITY);    // priority
  Script(4, 32, 32, 1, {{PIXEL_ARGB8888, 32}});                   // medium, keeps its texture
  Script(5, 4, 4, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);      // target
  for (uint32_t id = 1; id <= 5; ++id) Make(id);
  // With false, the target loses its texture but keeps its record, and managed textures stay. With
  // true, at the end of the test, the records go too.
  Dx9TexturesRelease(&device, false);
  EXPECT_FALSE(Dx9TextureFind(&device, 5)->texture);
  EXPECT_TRUE(Dx9TextureFind(&device, 1)->texture);
  // As if the managed copies of 1-3 were lost too.
  for (uint32_t id = 1; id <= 3; ++id) {
    Dx9Texture* t = Dx9TextureFind(&device, id);
    HostGfxRelease(t->texture);
    // Recreation goes by the null pointer, and the reference has just been released, so leaving it
    // set would both skip the texture and leave it dangling.
    t->texture = nullptr;
  }
  rec->ClearLog();
  Dx9TexturesRecreate(&device);
  std::vector<uint64_t> widths;
  for (const HostGfxCall& c : CallsOf(HostGfxOp::CreateTexture)) widths.push_back(c.args[0]);
  // The widths identify the textures: target 4, priority 8, then 64 before 16. Width 32 is absent
  // because id 4 kept its texture. Size does not matter across groups, as the 4x4 target comes
  // before the 64x64 texture.
  EXPECT_EQ(widths, (std::vector<uint64_t>{4, 8, 64, 16}));
  for (uint32_t id = 1; id <= 5; ++id) EXPECT_TRUE(Dx9TextureFind(&device, id)->texture) << id;

  Dx9TexturesRelease(&device, true);
  for (uint32_t id = 1; id <= 5; ++id) EXPECT_FALSE(Dx9TextureFind(&device, id));
}

}  // namespace
