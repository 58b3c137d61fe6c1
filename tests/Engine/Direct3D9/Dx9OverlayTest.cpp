// The performance overlay on the recording executor: layout, samples, graph
// selection, toggles and its text textures.
#include "Engine/Direct3D9/Dx9OverlayInternal.h"
#include "Host/Font/HostFontApi.h"
#include "support/graphics/Dx9BoundDevice.h"
#include "support/graphics/HostGfxParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the performance overlay through its commands and hooks on a recording device, then checks
// both the vertex arrays kept under device.overlay and the draw calls that were logged. OpenAt
// scripts graphs 3 and 5 and switches the overlay on, Sample sends one value per series, and Frame
// runs the draw hook. A view appears with its first sample, but its arrays get their size only in
// the next Frame, so a test must draw once before its samples can be stored.
class Dx9OverlayTest : public Dx9BoundDeviceTest {
 protected:
  void OpenAt(uint32_t width, uint32_t height) {
    Open(HostGfxDefaultAdapter(), 0, DX9_FEATURE_CUBE_MIP_POINT | DX9_FEATURE_HAL, width, height);
    Dx9ResetStateCache(&device);
    GrScripted::Graph g;
    g.title = u"Frame";
    g.series = {u"cpu", u"gpu"};
    g.colors = {0xFFFF0000u, 0xFF00FF00u};
    g.toggles = {u"one", u"two", u"three"};
    g.toggleMask = 0x1;
    script.graphs[3] = g;
    // The script already holds its own copy of g as graph 3, so these edits shape graph 5 alone:
    // no toggles and a different upper range.
    g.toggles.clear();
    g.range[1] = 2.5f;
    script.graphs[5] = g;
    ASSERT_EQ(Run(Dx9CmdShowPerfOverlay, GR_CMD_SHOW_PERF_OVERLAY, {1}), GR_DDI_OK);
  }
  void TearDown() override {
    // Deleting null is harmless, so this also serves a test that never created an overlay. The
    // pointer is cleared afterwards so that the base teardown cannot reach a freed object.
    delete Overlay();
    device.overlay = nullptr;
    if (device.direct3d) Dx9ReleaseShaders(&device);
    Dx9BoundDeviceTest::TearDown();
  }
  Dx9Overlay* Overlay() { return static_cast<Dx9Overlay*>(device.overlay); }
  void Sample(uint32_t graph, std::vector<float> values) {
    // The record carries only the address, not a count, so values must hold one float for every
    // series of the graph. The by-value parameter keeps them alive until Run returns.
    ASSERT_EQ(Run(Dx9CmdPerfHud, GR_CMD_PERF_GRAPH, {graph, uint64_t(uintptr_t(values.data()))}), GR_DDI_OK);
  }
  void Frame() {
    // Clearing first makes every later count cover this one frame only.
    rec->ClearLog();
    Dx9RunHook(DX9_HOOK_DRAW_OVERLAY, &device, 0);
  }
  Dx9OverlayView* View(uint32_t id) { return Overlay()->views[id]; }
  // The y of the newest sample of a series.
  float Newest(uint32_t id, uint32_t series) {
    Dx9OverlayView* v = View(id);
    const auto n = uint32_t(v->series[series].size());
    // write is the slot to be filled next, so the newest sample lies one before it. Adding n first
    // keeps the unsigned sum from going below zero: write 0 with 304 slots gives 303. Needs a
    // laid-out view, since n must not be 0.
    return v->series[series][(v->write + n - 1) % n].y;
  }
};

TEST_F(Dx9OverlayTest, LayoutFollowsTheBackBuffer) {
  // For 800 x 600 the graph runs from 600 / 5 = 120 to 480, and its right edge is 188 short of the
  // width. Two pixels per sample give (612 - 4) / 2 = 304 vertices. At 768 high the edges 153.6
  // and 614.4 are rounded to 154 and 614.
  struct Case {
    uint32_t width, height;
    float top, bottom, right;
    uint32_t vertices;
    float legendLeft;
  } cases[] = {
      {800, 600, 120, 480, 612, 304, 676},
      {1024, 768, 154, 614, 836, 416, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Each case starts from a fresh device, so the previous overlay and shaders go before Close,
    // in the same order as in TearDown.
    delete Overlay();
    device.overlay = nullptr;
    if (device.direct3d) Dx9ReleaseShaders(&device);
    Close();
    OpenAt(c.width, c.height);
    Sample(3, {1, 2});
    Frame();
    Dx9OverlayView* v = View(3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->left, 4.0f);
    EXPECT_EQ(v->top, c.top);
    EXPECT_EQ(v->bottom, c.bottom);
    EXPECT_EQ(v->right, c.right);
    ASSERT_EQ(v->series.size(), 2u);
    EXPECT_EQ(v->series[1].size(), c.vertices);
    // Sample 3 lies at 4 + 2 * 3 = 10.
    EXPECT_EQ(v->series[1][3].x, 10.0f);
    EXPECT_EQ(v->series[1][3].color, 0xFF00FF00u);
    // Legend of two series, then three toggles 20 below it.
    EXPECT_EQ(v->toggleRect[0], c.legendLeft);
    EXPECT_EQ(v->toggleRect[1], c.top + 32 + 20);
    EXPECT_EQ(v->toggleRect[2], float(c.width) - 4);
    EXPECT_EQ(v->toggleRect[3], c.top + 52 + 60);
    // A quad is two triangles, six vertices, so index 6 is the first corner of the second legend
    // entry.
    ASSERT_EQ(v->legendQuads.size(), 12u);
    EXPECT_EQ(v->legendQuads[6].x, c.legendLeft + 2);
    EXPECT_EQ(v->legendQuads[6].y, c.top + 16);
    EXPECT_EQ(v->legendQuads[6].color, 0xFF00FF00u);
    ASSERT_EQ(v->headerQuads.size(), 18u);
    // Each heading sits one 16-pixel text row above its box; at 800 x 600 the y values are 104,
    // 104 and 156.
    const float header[3][2] = {{5, c.top - 16}, {c.legendLeft + 1, c.top - 16}, {c.legendLeft + 1, c.top + 52 - 16}};
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(v->headerQuads[6 * i].x, header[i][0]) << i;
      EXPECT_EQ(v->headerQuads[6 * i].y, header[i][1]) << i;
      EXPECT_EQ(v->headerQuads[6 * i].v, float(16 * i) / 64) << i;
    }
    // Toggle 0 is on: its label is white and its box carries a check mark.
    ASSERT_EQ(v->toggleQuads.size(), 18u);
    EXPECT_EQ(v->toggleQuads[0].x, c.legendLeft + 2 + 18);
    EXPECT_EQ(v->toggleQuads[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v->toggleQuads[6].color, 0xFFC0C0C0u);
    // Scale labels: the top one (row 9) at the graph's top.
    ASSERT_EQ(v->scaleQuads.size(), 60u);
    EXPECT_EQ(v->scaleQuads[0].x, c.right + 1);
    // Half a text row above the line, which centres the label on it.
    EXPECT_EQ(v->scaleQuads[0].y, c.top - 8);
    EXPECT_EQ(v->scaleQuads[0].v, 9 * 16.0f / 256);

    // Outlines (4 x 4 lines with the three boxes), nine grid lines, one check mark.
    const std::vector<HostGfxCall> draws = CallsOf(HostGfxOp::DrawUserPrimitive);
    ASSERT_EQ(draws.size(), 1u + 2 + 4);
    EXPECT_EQ(draws[0].args[0], HOST_GFX_PT_LINE_LIST);
    // The sum is 35 lines. The check mark accounts for the last two, which is why switching a
    // toggle off removes four vertices in the Alt key test.
    EXPECT_EQ(draws[0].args[1], 4u + 4 + 4 + 12 + 9 + 2);
    EXPECT_EQ(draws[1].args[0], HOST_GFX_PT_LINE_STRIP);
    // A strip of n vertices draws n - 1 segments, 303 for the narrower case.
    EXPECT_EQ(draws[1].args[1], c.vertices - 1);
    for (size_t i = 3; i < draws.size(); ++i) EXPECT_EQ(draws[i].args[0], HOST_GFX_PT_TRIANGLE_LIST);
    std::vector<uint64_t> fvfs;
    for (const HostGfxCall& call : CallsOf(HostGfxOp::SetFvf)) fvfs.push_back(call.args[0]);
    EXPECT_EQ(fvfs, (std::vector<uint64_t>{0x44, 0x144}));
  }
}

TEST_F(Dx9OverlayTest, SamplesAreClampedToTheGraphAndDroppedBeforeTheFirstLayout) {
  OpenAt(800, 600);
  Sample(3, {50, 50});
  // The view exists but has no arrays yet, so the sample is dropped and the index stays put.
  EXPECT_EQ(View(3)->write, 0u);
  Frame();
  Sample(3, {250, -3});
  EXPECT_EQ(Newest(3, 0), 120.0f);
  EXPECT_EQ(Newest(3, 1), 480.0f);
  Sample(3, {25, 75});
  // y grows downwards, so 25 of 100 lies three quarters of the way down, at 390, and 75 lies at
  // 210.
  EXPECT_EQ(Newest(3, 0), 120.0f + 360.0f * 0.75f);
  EXPECT_EQ(Newest(3, 1), 120.0f + 360.0f * 0.25f);
  EXPECT_EQ(View(3)->write, 2u);
  // The ring wraps at the width.
  for (uint32_t i = 2; i < 304; ++i) Sample(3, {0, 0});
  // Two samples were stored above and 302 more follow, which fills all 304 slots and brings the
  // index back to the start.
  EXPECT_EQ(View(3)->write, 0u);
}

TEST_F(Dx9OverlayTest, ScaleLabelsTakeDecimalsOnlyWhenTheStepsNeedThem) {
  struct Case {
    float minimum, maximum;
    const char16_t* first;
    const char16_t* last;
  } cases[] = {{0, 100, u"10", u"100"}, {0, 2.5f, u"0.25", u"2.50"}, {10, 30, u"12", u"30"}, {0, 33, u"3.30", u"33.00"}};
  for (const Case& c : cases) {
    // Ten equal steps, the first label one step above the minimum: 10 to 30 steps by 2 and starts
    // at 12. A step of 0.25 or 3.3 puts two decimals on every label, whole ones included.
    const std::vector<std::u16string> labels = Dx9OverlayScaleLabels(c.minimum, c.maximum);
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels.front(), c.first);
    EXPECT_EQ(labels.back(), c.last);
  }
}

TEST_F(Dx9OverlayTest, TabCyclesGraphsAndAForgottenGraphSelectsTheNext) {
  OpenAt(800, 600);
  Frame();
  EXPECT_EQ(rec->CountCalls(HostGfxOp::DrawUserPrimitive), 0u);   // no graph yet
  Sample(3, {1, 1});
  Sample(5, {1, 1});
  Sample(9, {1, 1});   // not a graph the renderer knows
  // The table is indexed by graph id and grows to id + 1 even for an unknown graph, whose entry
  // stays null. Code that walks it has to expect null entries.
  EXPECT_EQ(Overlay()->views.size(), 10u);
  EXPECT_EQ(View(9), nullptr);
  EXPECT_EQ(script.log, (std::vector<std::string>{"mark 6 3", "mark 6 5"}));
  Frame();
  EXPECT_EQ(Overlay()->current, 3u);
  const uint32_t shift = 1u << 16;
  std::vector<uint32_t> seen;
  for (uint32_t key : {0u, 0u, 0u, shift, shift}) {
    Dx9RunHook(DX9_HOOK_OVERLAY_KEY, &device, '\t' | key);
    seen.push_back(Overlay()->current);
  }
  // From graph 3, Tab skips the null entries and wraps, giving 5, 3, 5. With Shift it then goes
  // from 5 to 3 and round to 5 again.
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 3, 5, 3, 5}));
  // Graph 5 is current at this point, so forgetting it forces a new choice. The record goes
  // through DdiExecute as an encoded stream.
  std::vector<uint8_t> forget = GrEncode(GrTypedRecord{GR_CMD_FORGET_OBJECT, {GR_ID_PERF_GRAPH, 5}, {}});
  uint32_t step = 0;
  EXPECT_EQ(DdiExecute(0, &device, forget.data(), uint32_t(forget.size()), &step), GR_DDI_OK);
  EXPECT_EQ(View(5), nullptr);
  EXPECT_EQ(Overlay()->current, 3u);
  forget = GrEncode(GrTypedRecord{GR_CMD_FORGET_OBJECT, {GR_ID_PERF_GRAPH, 3}, {}});
  EXPECT_EQ(DdiExecute(0, &device, forget.data(), uint32_t(forget.size()), &step), GR_DDI_OK);
  // With no view left the selection falls back to 0, and the next frame draws nothing.
  EXPECT_EQ(Overlay()->current, 0u);
  Frame();
  EXPECT_EQ(rec->CountCalls(HostGfxOp::DrawUserPrimitive), 0u);
}

TEST_F(Dx9OverlayTest, AltKeysFlipTogglesAndTellTheRenderer) {
  OpenAt(800, 600);
  Sample(3, {1, 1});
  Frame();
  const uint32_t alt = 1u << 17;
  const size_t lines = View(3)->lines.size();
  Dx9RunHook(DX9_HOOK_OVERLAY_KEY, &device, '0' | alt);
  Frame();
  EXPECT_EQ(View(3)->toggleMask, 0u);
  EXPECT_EQ(View(3)->lines.size(), lines - 4);   // the check mark is gone
  EXPECT_EQ(View(3)->toggleQuads[0].color, 0xFFC0C0C0u);
  Dx9RunHook(DX9_HOOK_OVERLAY_KEY, &device, 'w' | alt);
  Dx9RunHook(DX9_HOOK_OVERLAY_KEY, &device, 'b' | alt);
  Dx9RunHook(DX9_HOOK_OVERLAY_KEY, &device, '!' | alt);
  Frame();
  // Counting letters on from a = 10, b is bit 11 and w is 32, which lands on bit 0 modulo 32. The
  // mask goes 0, 1, 0x801, and the exclamation mark changes nothing and logs nothing. Bit 11 flips
  // although the graph has only three toggles.
  EXPECT_EQ(View(3)->toggleMask, 0x801u);
  EXPECT_EQ(View(3)->toggleQuads[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(script.log, (std::vector<std::string>{"mark 6 3", "graph 3 0", "graph 3 1", "graph 3 2049"}));
}

TEST_F(Dx9OverlayTest, AResizeRestartsTheCurves) {
  OpenAt(800, 600);
  Sample(3, {1, 1});
  Frame();
  // Moves the write index to 5, beyond the four slots that the smaller device will leave.
  for (uint32_t i = 0; i < 5; ++i) Sample(3, {100, 100});
  // A smaller back buffer: the arrays are rebuilt and the write index wraps to 0.
  device.direct3d->Release();
  device.direct3d = nullptr;
  HostGfxPresentParams p = HostGfxTestParams(200, 100, HOST_GFX_FMT_UNKNOWN);
  ASSERT_EQ(Dx9GetDirect3D()->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &device.direct3d),
            HOST_GFX_OK);
  // The new device starts with default states, so values cached for the old one would no longer
  // describe it.
  Dx9ResetStateCache(&device);
  Frame();
  Dx9OverlayView* v = View(3);
  // At width 200 the right edge is 200 - 188 = 12, which leaves (12 - 4) / 2 = 4 samples.
  ASSERT_EQ(v->series[0].size(), 4u);
  for (const Dx9OverlayVertex& x : v->series[0]) EXPECT_EQ(x.y, v->bottom);
  EXPECT_EQ(v->bottom, 20.0f + 60.0f);
  Sample(3, {100, 0});
  EXPECT_EQ(v->write, 1u);
  EXPECT_EQ(v->series[0][0].y, v->top);
}

TEST_F(Dx9OverlayTest, TextTexturesHoldTheFontsGlyphsAsAlpha) {
  OpenAt(800, 600);
  std::vector<std::u16string> strings = {u"Frame", u"Legend", u"Toggles"};
  Dx9OverlayText text;
  Dx9OverlayMakeText(device.direct3d, strings, &text);
  ASSERT_NE(text.texture, nullptr);
  // Three rows of 16 need 48 and get 64, and the ten scale labels need 160 and get 256, so the
  // height rounds up to a power of two.
  EXPECT_EQ(text.height, 64u);
  Dx9OverlayText scale;
  Dx9OverlayMakeText(device.direct3d, Dx9OverlayScaleLabels(0, 100), &scale);
  EXPECT_EQ(scale.height, 256u);
  // The caller owns the texture that Dx9OverlayMakeText returns and has to release it.
  HostGfxRelease(scale.texture);

  // The same strings through the font directly.
  std::vector<uint8_t> pixels(128 * 3 * 64, 0);
  HostBitmap bitmap{pixels.data(), 128, 64, 128 * 3};
  const HostRect clip{0, 0, 128, 64};
  HostFont* font = HostFontCreate(16, false, false);
  ASSERT_NE(font, nullptr);
  for (uint32_t i = 0; i < 3; ++i)
    HostFontDraw(font, &bitmap, &clip, 0, int32_t(16 * i), 0xFFFFFF, strings[i].data(), strings[i].size());
  HostFontDestroy(font);
  HostGfxLockedRect locked{};
  ASSERT_EQ(device.direct3d->LockTexture(text.texture, 0, 0, &locked, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
  uint32_t inked = 0;
  for (uint32_t y = 0; y < 64; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) + y * locked.pitch);
    for (uint32_t x = 0; x < 128; ++x) {
      // White text on a zeroed bitmap leaves the ink's strength in the colour bytes, so one of the
      // three is enough to compare with alpha.
      const uint32_t alpha = pixels[y * 384 + 3 * x + 2];
      ASSERT_EQ(row[x], alpha << 24 | 0xFFFFFF) << x << " " << y;
      inked += alpha != 0;
    }
  }
  device.direct3d->UnlockTexture(text.texture, 0, 0);
  HostGfxRelease(text.texture);
  // Two blank images would also match, so some ink is required.
  EXPECT_GT(inked, 100u);

  // A texture that cannot be made leaves none, with its height.
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateTexture));
  Dx9OverlayText failed;
  Dx9OverlayMakeText(device.direct3d, strings, &failed);
  EXPECT_EQ(failed.texture, nullptr);
  EXPECT_EQ(failed.height, 64u);
}

TEST_F(Dx9OverlayTest, TheOverlayDrawsWithColourWritesOnWhateverTheLastPassLeft) {
  OpenAt(800, 600);
  Sample(3, {1, 1});
  device.direct3d->SetRenderState(HOST_GFX_RS_COLORWRITEENABLE, 8);   // as an alpha-only pass leaves it
  // The cached mask is set along with the device state so that the two agree, as they would after
  // a real pass.
  device.draw.colorWrite = 8;
  Frame();
  ASSERT_FALSE(rec->Draws().empty());
  for (const HostGfxSnapshot& s : rec->Draws()) EXPECT_EQ(s.state.renderStates[HOST_GFX_RS_COLORWRITEENABLE], 15u);
}

TEST_F(Dx9OverlayTest, SwitchingOnAndOff) {
  OpenAt(800, 600);
  Sample(3, {1, 1});
  ASSERT_EQ(Run(Dx9CmdShowPerfOverlay, GR_CMD_SHOW_PERF_OVERLAY, {0}), GR_DDI_OK);
  Frame();
  // While switched off, the hook makes no device call whatsoever.
  EXPECT_EQ(rec->Calls().size(), 0u);
  Sample(3, {1, 1});   // still collected
  ASSERT_EQ(Run(Dx9CmdShowPerfOverlay, GR_CMD_SHOW_PERF_OVERLAY, {1}), GR_DDI_OK);
  Frame();
  EXPECT_GT(rec->CountCalls(HostGfxOp::DrawUserPrimitive), 0u);
  device.lost = 1;
  EXPECT_EQ(Run(Dx9CmdShowPerfOverlay, GR_CMD_SHOW_PERF_OVERLAY, {0}), GR_DDI_LOST);
  // Cleared before the next check, so that its result comes from the missing device alone.
  device.lost = 0;
  HostGfxDevice* d3d = device.direct3d;
  device.direct3d = nullptr;
  EXPECT_EQ(Run(Dx9CmdShowPerfOverlay, GR_CMD_SHOW_PERF_OVERLAY, {0}), GR_DDI_NO_DEVICE);
  // Put back because TearDown still has to release the device.
  device.direct3d = d3d;
}

}  // namespace
