// The state cache: only changes reach the device, blocks return what the
// previous block set to its default, and malformed blocks are fatal.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Block = std::vector<uint32_t>;
// (stage or sampler, state, value) of one Set*State call; stage -1 for render states.
using Set = std::tuple<int, uint32_t, uint32_t>;

// A render block from (state, value) pairs in increasing state order.
Block RenderBlock(std::initializer_list<std::pair<uint32_t, uint32_t>> states) {
  Block b = {0, 0};
  for (auto [state, value] : states) {
    b[state / 32] |= 1u << (state % 32);
    b.push_back(value);
  }
  return b;
}
Block OneMaskBlock(std::initializer_list<std::pair<uint32_t, uint32_t>> states) {
  Block b = {0};
  for (auto [state, value] : states) {
    b[0] |= 1u << state;
    b.push_back(value);
  }
  return b;
}

class Dx9StateCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    ASSERT_NE(recorded.dev, nullptr);
    device = std::make_unique<Dx9Device>();
    device->direct3d = recorded.dev;
    Dx9RunHook(DX9_HOOK_RESET_STATE_CACHE, device.get(), 0);
    recorded.rec.ClearLog();
  }
  void TearDown() override {
    Dx9RunHook(DX9_HOOK_SHADERS_RELEASE, device.get(), 0);
    device->planes.FreeStorage();
  }
  // The state calls since the last look, in order.
  std::vector<Set> Sets() {
    std::vector<Set> out;
    for (const HostGfxCall& c : recorded.rec.Calls()) {
      if (c.op == HostGfxOp::SetRenderState) out.emplace_back(-1, uint32_t(c.args[0]), uint32_t(c.args[1]));
      if (c.op == HostGfxOp::SetSamplerState || c.op == HostGfxOp::SetStageState)
        out.emplace_back(int(c.args[0]), uint32_t(c.args[1]), uint32_t(c.args[2]));
    }
    recorded.rec.ClearLog();
    return out;
  }
  void Render(const Block& b) { Dx9ApplyRenderBlock(device.get(), uint32_t(b.size()), b.data()); }
  void Stage(uint32_t stage, const Block& b) { Dx9ApplyStageBlock(device.get(), stage, uint32_t(b.size()), b.data()); }
  void Sampler(uint32_t s, const Block& b) { Dx9ApplySamplerBlock(device.get(), s, uint32_t(b.size()), b.data()); }

  HostGfxRecordedDevice recorded;
  std::unique_ptr<Dx9Device> device;
};

TEST_F(Dx9StateCacheTest, ResetPutsEveryDefaultOnTheDeviceAndAttachesTheShaderCache) {
  EXPECT_NE(device->shaderCache, nullptr);
  Dx9RunHook(DX9_HOOK_RESET_STATE_CACHE, device.get(), 0);
  std::vector<Set> sets = Sets();
  auto has = [&](Set s) { return std::find(sets.begin(), sets.end(), s) != sets.end(); };
  EXPECT_TRUE(has({-1, 22, 3}));
  EXPECT_TRUE(has({-1, 52, 0}));  // stencil off
  EXPECT_TRUE(has({0, 1, 4}));    // stage 0 colour op modulate ...
  EXPECT_TRUE(has({5, 1, 1}));    // ... other stages disabled
  EXPECT_TRUE(has({7, 11, 7}));   // coordinate index = stage number
  EXPECT_TRUE(has({7, 10, 1}));   // sampler 7 anisotropy
  EXPECT_EQ(sets.size(), 12 + 8 * 7 + 12 + 7 * 12);
  // The cached constants go back to the device after it forgot them.
  recorded.rec.ClearLog();
  Dx9RunHook(DX9_HOOK_RESET_STATE_CACHE, device.get(), 0);
  bool uploaded = false;
  for (const HostGfxCall& c : recorded.rec.Calls())
    if (c.op == HostGfxOp::SetVertexConstants) uploaded = c.args[0] == 0 && c.args[1] == DX9_CACHE_VS_REGISTERS;
  EXPECT_TRUE(uploaded);
  Dx9RunHook(DX9_HOOK_SHADERS_RELEASE, device.get(), 0);
  EXPECT_EQ(device->shaderCache, nullptr);
}

TEST_F(Dx9StateCacheTest, BlocksSetOnlyChangesAndReturnLeftOutStatesToDefaults) {
  Block pass = RenderBlock({{19, 5}, {20, 6}, {27, 1}});
  Render(pass);
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 19, 5}, {-1, 20, 6}, {-1, 27, 1}}));
  Render(pass);
  EXPECT_TRUE(Sets().empty());
  // Blending stays, the source factor changes, the destination goes back.
  Render(RenderBlock({{19, 2}, {27, 1}}));
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 20, 1}, {-1, 19, 2}}));
  // A value equal to the default on a state the device already holds at it.
  Render(RenderBlock({{15, 0}, {19, 2}, {27, 1}}));
  EXPECT_TRUE(Sets().empty());
  Render(RenderBlock({}));
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 27, 0}}));
}

TEST_F(Dx9StateCacheTest, StageAndSamplerBlocksReturnToTheirOwnDefaults) {
  Stage(3, OneMaskBlock({{1, 4}, {11, 0}}));
  Stage(0, OneMaskBlock({{1, 7}, {11, 1}}));
  Sampler(2, OneMaskBlock({{6, 3}, {10, 8}}));
  Sets();
  Stage(3, OneMaskBlock({}));
  Stage(0, OneMaskBlock({}));
  Sampler(2, OneMaskBlock({}));
  EXPECT_EQ(Sets(), (std::vector<Set>{{3, 1, 1}, {3, 11, 3}, {0, 1, 4}, {0, 11, 0}, {2, 6, 1}, {2, 10, 1}}));
}

TEST_F(Dx9StateCacheTest, SingleRenderStateCountsAsSetOnlyAwayFromItsDefault) {
  Dx9SetRenderState(device.get(), 22, 3);  // the default: nothing
  Dx9SetRenderState(device.get(), 22, 1);
  Dx9SetRenderState(device.get(), 22, 1);
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 22, 1}}));
  Render(RenderBlock({}));
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 22, 3}}));
  Dx9SetRenderState(device.get(), 34, 0xFF7F7F7Fu);
  Dx9SetRenderState(device.get(), 34, 0);  // back at the default: no longer held
  Sets();
  Render(RenderBlock({}));
  EXPECT_TRUE(Sets().empty());
}

TEST_F(Dx9StateCacheTest, StencilBlocksAreUndoneByTheNextOrdinaryBlock) {
  Render(RenderBlock({{52, 1}, {55, 7}, {56, 3}}));
  Sets();
  Render(RenderBlock({{27, 1}}));
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 27, 1}, {-1, 52, 0}, {-1, 55, 1}, {-1, 56, 8}}));
}

TEST_F(Dx9StateCacheTest, MalformedBlocksAndStatesWithoutDefaultAreFatal) {
  Block wrong = RenderBlock({{19, 5}});
  wrong.push_back(0);
  EXPECT_XQ_ASSERT(Render(wrong), "word count");
  Block noMasks = {};
  EXPECT_XQ_ASSERT(Render(noMasks), "masks");
  Block stage = OneMaskBlock({{1, 4}});
  stage.pop_back();
  EXPECT_XQ_ASSERT(Stage(1, stage), "word count");

  Render(RenderBlock({{7, 1}}));  // z-enable has no default to return to
  LogCapture* capture = LogCaptureBegin(0);
  EXPECT_XQ_ASSERT(Render(RenderBlock({})), "without default");
  std::wstring log;
  int level = 0;
  while (const wchar* t = LogCaptureNext(capture, &level)) log.append(t, t + std::char_traits<wchar>::length(t));
  LogCaptureEnd(capture);
  EXPECT_NE(log.find(L"index 7"), std::wstring::npos);

  Sampler(1, OneMaskBlock({{3, 2}}));  // border colour: no default either
  EXPECT_XQ_ASSERT(Sampler(1, OneMaskBlock({})), "without default");
}

TEST_F(Dx9StateCacheTest, SimpleStateIsSetOnceAndRemovesThePixelShader) {
  Dx9SetSimpleState(device.get());
  EXPECT_EQ(Sets(), (std::vector<Set>{{-1, 19, 5}, {-1, 20, 6}, {-1, 27, 1}, {0, 3, 0}, {0, 4, 4}}));
  Dx9SetSimpleState(device.get());
  EXPECT_TRUE(Sets().empty());
}

}  // namespace
