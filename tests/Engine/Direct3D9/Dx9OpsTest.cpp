// The back end's device handlers other than creation, reset and present, on
// the recording executor with the scripted callback table.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/graphics/Dx9BoundDevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs single device commands against a recording executor and checks three things: the answer
// code, the fields left in the device, and the device calls made with their arguments. Open
// prepares a device of a chosen size, format and feature set, Script declares textures, and Run
// sends one command whose arguments are 64-bit words; floats travel as their bit patterns and
// pointers as integers, which the two helpers here produce. Faults added to the recorder make a
// chosen call fail. Tests that alter device fields or global tables by hand put them back, because
// teardown still uses the device.
uint64_t F(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t A(const void* p) { return uint64_t(uintptr_t(p)); }

class Dx9OpsTest : public Dx9BoundDeviceTest {
 protected:
  // Keeps the first n arguments of each matching call, in call order; n must not exceed the number
  // of arguments a call records.
  std::vector<std::vector<uint64_t>> ArgsOf(HostGfxOp op, size_t n) const {
    std::vector<std::vector<uint64_t>> out;
    for (const HostGfxCall& c : CallsOf(op)) out.emplace_back(c.args.begin(), c.args.begin() + n);
    return out;
  }
  uint64_t Id(HostGfxSurface* s) const { return HostGfxResourceId(s); }
};

// ---- Clear -------------------------------------------------------------------------------

struct ClearCase {
  const char* name;
  uint32_t compat;
  bool onTexture, stencil;
  // Clear flags sent with the command; the field after it holds those expected to reach the
  // device.
  uint32_t asked;
  uint32_t cleared;   // 0: no clear call
};

class Dx9OpsClear : public Dx9OpsTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(Dx9OpsClear, ClearsWhatTheTargetHas) {
  const ClearCase& c = GetParam();
  Open(HostGfxDefaultAdapter(), c.compat, DX9_FEATURE_HAL, 640, 480, HOST_GFX_FMT_X8R8G8B8, c.stencil);
  // Only the field is set and no texture is bound, which is enough for the handler to see a
  // texture target.
  if (c.onTexture) device.renderTarget = 7;
  EXPECT_EQ(Run(Dx9CmdClear, GR_CMD_CLEAR, {c.asked, 0xFF102030u}), GR_DDI_OK);
  // The scene is opened even when no clear call follows.
  EXPECT_TRUE(device.sceneOpen);
  std::vector<std::vector<uint64_t>> clears = ArgsOf(HostGfxOp::Clear, 5);
  if (!c.cleared) {
    EXPECT_TRUE(clears.empty());
  } else {
    ASSERT_EQ(clears.size(), 1u);
    // No rectangles, the flags, the colour as given, depth 1.0 and stencil 0.
    EXPECT_EQ(clears[0], (std::vector<uint64_t>{0, c.cleared, 0xFF102030u, F(1.0f), 0}));
  }
  // Put back before closing, and the scene the command opened is ended by hand.
  device.renderTarget = DX9_NONE;
  device.direct3d->EndScene();
}

constexpr uint32_t kT = HOST_GFX_CLEAR_TARGET, kZ = HOST_GFX_CLEAR_ZBUFFER, kS = HOST_GFX_CLEAR_STENCIL;
// The compatibility flag adds colour to a depth clear, but only on the back buffer. Stencil is
// dropped when the depth format has no stencil part, and if that leaves no flag the call is not
// made at all. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dx9OpsClear,
    ::testing::Values(ClearCase{"All", 0, false, true, kT | kZ | kS, kT | kZ | kS},
                      ClearCase{"DepthOnly", 0, false, true, kZ, kZ},
                      ClearCase{"ColourAddedOnBackBuffer", DX9_COMPAT_CLEAR_COLOUR, false, true, kZ, kT | kZ},
                      ClearCase{"ColourNotAddedOnTexture", DX9_COMPAT_CLEAR_COLOUR, true, true, kZ, kZ},
                      ClearCase{"StencilWithoutStencilPart", 0, false, false, kZ | kS, kZ},
                      ClearCase{"OnlyStencilWithoutStencilPart", 0, false, false, kS, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dx9OpsTest, ADepthClearWithoutDepthIsABrokenInvariant) {
  Open();
  // Marks the current target as having no depth surface, the state in which a depth clear is
  // refused.
  device.noDepth = 1;
  EXPECT_XQ_ASSERT(Run(Dx9CmdClear, GR_CMD_CLEAR, {kZ, 0}), "without depth");
  device.direct3d->EndScene();
}

// ---- Planes and viewport -----------------------------------------------------------------

TEST_F(Dx9OpsTest, PlanesAndViewportAreStoredAndAppliedOnlyWhenAskedAndNotLost) {
  Open();
  // Two planes of four floats, as bit patterns: (1, 0, 0, -2) and (0, 1, 0, 0).
  const std::vector<uint32_t> planes = {std::bit_cast<uint32_t>(1.f), 0, 0, std::bit_cast<uint32_t>(-2.f), 0,
                                        std::bit_cast<uint32_t>(1.f), 0, 0};
  // The first argument says whether to apply the planes now, the second how many follow.
  EXPECT_EQ(Run(Dx9CmdSetPlanes, GR_CMD_SET_PLANES, {0, 2}, planes), GR_DDI_OK);
  ASSERT_EQ(device.planes.Count(), 2u);
  EXPECT_EQ(device.planes[0].v[3], -2.f);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetClipPlane), 0u);
  EXPECT_EQ(Run(Dx9CmdSetPlanes, GR_CMD_SET_PLANES, {1, 2}, planes), GR_DDI_OK);
  // One call for each of the two planes.
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetClipPlane), 2u);

  // Left, bottom, right and top as fractions of the target, then the apply flag.
  EXPECT_EQ(Run(Dx9CmdViewport, GR_CMD_SET_VIEWPORT, {F(0.25f), F(0.f), F(0.75f), F(0.5f), 0}), GR_DDI_OK);
  EXPECT_EQ(device.viewport[2], 0.75f);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetViewport), 0u);
  EXPECT_EQ(Run(Dx9CmdViewport, GR_CMD_SET_VIEWPORT, {F(0.25f), F(0.f), F(0.75f), F(0.5f), 1}), GR_DDI_OK);
  // y runs upward from the bottom: the lower half of a 640 x 480 buffer.
  EXPECT_EQ(ArgsOf(HostGfxOp::SetViewport, 4), (std::vector<std::vector<uint64_t>>{{160, 240, 320, 240}}));

  // On a lost device the values are still stored, so they are there to apply later, but nothing is
  // sent to the device.
  device.lost = 1;
  rec->ClearLog();
  Run(Dx9CmdSetPlanes, GR_CMD_SET_PLANES, {1, 2}, planes);
  Run(Dx9CmdViewport, GR_CMD_SET_VIEWPORT, {F(0.f), F(0.f), F(1.f), F(1.f), 1});
  EXPECT_TRUE(rec->Calls().empty());
  EXPECT_EQ(device.viewport[2], 1.f);
}

// ---- Copy to texture --------------------------------------------------------------------

TEST_F(Dx9OpsTest, CopyToTextureNeedsTheBackBuffersSize) {
  Open();
  Script(1, 640, 480, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  // Differs from the 640 x 480 back buffer, so the copy is refused without a device call.
  Script(2, 256, 256, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  EXPECT_EQ(Run(Dx9CmdCopyToTexture, GR_CMD_COPY_TO_TEXTURE, {1}), GR_DDI_OK);
  std::vector<HostGfxCall> copies = CallsOf(HostGfxOp::StretchCopy);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[0], Id(device.backBuffer));
  EXPECT_EQ(copies[0].args[2], HOST_GFX_FILTER_NONE);
  EXPECT_EQ(Run(Dx9CmdCopyToTexture, GR_CMD_COPY_TO_TEXTURE, {2}), GR_DDI_UNAVAILABLE);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::StretchCopy), 1u);

  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::StretchCopy));
  // Empties the log, so that the comparison below sees only the message of this failure.
  TakeLog();
  EXPECT_XQ_ASSERT(Run(Dx9CmdCopyToTexture, GR_CMD_COPY_TO_TEXTURE, {1}), "FAILED");
  // 22 and 21 are the Direct3D format numbers of X8R8G8B8, the back buffer, and A8R8G8B8, the
  // texture.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Failed to copy 22 to 21.\n"}));

  rec->AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::StretchCopy));
  // A lost device is an ordinary answer, not a broken invariant: the handler sets the lost flag,
  // and the next command answers from that flag.
  EXPECT_EQ(Run(Dx9CmdCopyToTexture, GR_CMD_COPY_TO_TEXTURE, {1}), GR_DDI_LOST);
  EXPECT_EQ(device.lost, 1u);
  // The fault was used up by the call before, so this answer comes from the flag.
  EXPECT_EQ(Run(Dx9CmdCopyToTexture, GR_CMD_COPY_TO_TEXTURE, {1}), GR_DDI_LOST);
}

TEST_F(Dx9OpsTest, CopyToTextureWhileDrawingIntoATextureIsABrokenInvariant) {
  Open();
  device.renderTarget = 3;
  EXPECT_XQ_ASSERT(Run(Dx9CmdCopyToTexture, GR_CMD_COPY_TO_TEXTURE, {1}), "texture");
  device.renderTarget = DX9_NONE;
}

// ---- Cursor, features, device information, window ---------------------------------------

TEST_F(Dx9OpsTest, ACursorNeedsTheHardwareFeature) {
  Open(HostGfxDefaultAdapter(), 0, 0);
  // The arguments are the texture and the hot spot. The refusal has to come before anything is
  // stored, as the next two checks show.
  EXPECT_EQ(Run(Dx9CmdSetCursor, GR_CMD_SET_CURSOR, {4, 1, 2}), GR_DDI_UNAVAILABLE);
  EXPECT_EQ(device.cursorTexture, DX9_NONE);
  EXPECT_EQ(device.cursor, 0u);
  device.adapter.features = DX9_FEATURE_HAL;
  // A 16 x 16 image of opaque green for the cursor to be built from.
  script.textures[4] = {16, 16, std::vector<uint32_t>(16 * 16, 0xFF00FF00u)};
  EXPECT_EQ(Run(Dx9CmdSetCursor, GR_CMD_SET_CURSOR, {4, 1, 2}), GR_DDI_OK);
  EXPECT_EQ(device.cursorTexture, 4u);
  EXPECT_EQ(device.hotX, 1);
  EXPECT_EQ(device.hotY, 2);
  EXPECT_NE(device.cursor, 0u);
  // Building without a texture only removes the cursor in use, so none outlives the test.
  device.cursorTexture = DX9_NONE;
  Dx9BuildCursor(&device);   // destroys it
}

TEST_F(Dx9OpsTest, ClearFeaturesRemovesBitsAndReportsTheWord) {
  // Clearing VS_1_1 takes VS_USED with it, as shaders that are not there cannot be in use;
  // clearing VS_USED leaves VS_1_1 alone.
  struct {
    uint32_t mask;
    bool stencil;
    uint32_t left;
  } const cases[] = {
      {DX9_FEATURE_PS_1_1, false, DX9_FEATURE_HAL | DX9_FEATURE_VS_USED | DX9_FEATURE_VS_1_1},
      {DX9_FEATURE_VS_1_1, false, DX9_FEATURE_HAL | DX9_FEATURE_PS_1_1},
      {DX9_FEATURE_VS_USED | DX9_FEATURE_HAL, true, DX9_FEATURE_PS_1_1 | DX9_FEATURE_VS_1_1 | DX9_FEATURE_STENCIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    Open(HostGfxDefaultAdapter(), 0,
         DX9_FEATURE_HAL | DX9_FEATURE_PS_1_1 | DX9_FEATURE_VS_USED | DX9_FEATURE_VS_1_1, 640, 480,
         HOST_GFX_FMT_X8R8G8B8, c.stencil);
    script.log.clear();
    // These bits depend on the format the device was opened with, so they are read back and added
    // to the expected word.
    const uint32_t formatBits = device.adapter.features & (DX9_FEATURE_RT_FORMAT | DX9_FEATURE_RT_ALPHA);
    EXPECT_EQ(Run(Dx9CmdClearFeatures, GR_CMD_CLEAR_FEATURES, {c.mask}), GR_DDI_OK);
    const std::string v = std::to_string(c.left | formatBits);
    // The new word is reported three times, once for each first number 0 to 2, always under 19.
    EXPECT_EQ(script.log, (std::vector<std::string>{"set 0 19 " + v + " 0", "set 1 19 " + v + " 0",
                                                    "set 2 19 " + v + " 0"}));
    Close();
  }
  Open();
  // HAL alone is refused, although the last row above sends it together with VS_USED and gets it
  // cleared.
  EXPECT_XQ_ASSERT(Run(Dx9CmdClearFeatures, GR_CMD_CLEAR_FEATURES, {DX9_FEATURE_HAL}), "clearable");
}

TEST_F(Dx9OpsTest, DeviceInfoWritesTheFlagAndTheVendorNameCutToTheBuffer) {
  // The room counts characters including the terminator: 4 leaves \"Ven\", and 1 leaves an empty
  // string. The flag is 1 unless the compatibility flag turns it to 0.
  struct {
    uint32_t compat, room;
    std::u16string name;
    uint32_t flag;
  } const cases[] = {{0, 32, u"Vendor", 1}, {DX9_COMPAT_INFO_ZERO, 4, u"Ven", 0}, {0, 1, u"", 1}};
  Open();
  const char16_t vendor[] = u"Vendor";
  // The size of the array includes its terminator, so the stored name ends properly.
  std::memcpy(device.adapter.vendorName, vendor, sizeof vendor);
  for (const auto& c : cases) {
    device.adapter.compatFlags = c.compat;
    uint32_t flag = 7;
    std::u16string buffer(40, u'#');
    EXPECT_EQ(Run(Dx9CmdGetDeviceInfo, GR_CMD_GET_DEVICE_INFO, {A(&flag), c.room, A(buffer.data())}), GR_DDI_OK);
    EXPECT_EQ(flag, c.flag);
    // Looks one character past the terminator: the # there shows that nothing more was written.
    EXPECT_EQ(buffer.substr(0, c.name.size() + 2), c.name + u'\0' + u'#');
  }
  std::u16string untouched(4, u'#');
  uint32_t flag = 7;
  // With no room not even the terminator may be written.
  Run(Dx9CmdGetDeviceInfo, GR_CMD_GET_DEVICE_INFO, {A(&flag), 0, A(untouched.data())});
  EXPECT_EQ(untouched, u"####");
}

TEST_F(Dx9OpsTest, TheWindowNeedsTheBinding) {
  Open();
  device.window = 0x1234;
  // A starting value no answer here uses, so an untouched output can be recognised.
  HWin out = 9;
  EXPECT_EQ(Run(Dx9CmdGetWindow, GR_CMD_GET_WINDOW, {A(&out)}), GR_DDI_NO_DIRECT3D);
  EXPECT_EQ(out, 9u);
  // The count of users is 1, so this one is the first and the Dx9Unbind below balances it.
  ASSERT_EQ(Dx9BindAddUser(), 1);
  EXPECT_EQ(Run(Dx9CmdGetWindow, GR_CMD_GET_WINDOW, {A(&out)}), GR_DDI_OK);
  EXPECT_EQ(out, 0x1234u);
  Dx9Unbind();
  // The handle is made up, so it is cleared before teardown can use it.
  device.window = 0;
}

// ---- Fog and fade ------------------------------------------------------------------------

TEST_F(Dx9OpsTest, FogIsOnOnlyWithAnEndAtOrBeyondItsStart) {
  // Equal start and end still count as on, and negative distances are allowed as long as the end
  // is not before the start. Start and end are stored in every row, even when fog stays off.
  struct {
    float start, end;
    uint32_t on;
  } const cases[] = {{10, 110, 1}, {10, 0, 0}, {50, 40, 0}, {30, 30, 1}, {-5, -1, 1}};
  Open();
  for (const auto& c : cases) {
    Run(Dx9CmdSetFog, GR_CMD_SET_FOG, {0x80FF8000u, F(c.start), F(c.end), 0});
    EXPECT_EQ(device.fogOn, c.on) << c.start << " " << c.end;
    EXPECT_EQ(device.fogStart, c.start);
    EXPECT_EQ(device.fogEnd, c.end);
  }
  Run(Dx9CmdSetFog, GR_CMD_SET_FOG, {0x80FF8000u, F(10), F(110), 0});
  // The word is alpha, red, green, blue: FF gives 1, 80 gives 128 / 255 and 00 gives 0. The fourth
  // component is 1, not the word's alpha of 80.
  EXPECT_EQ(device.fogColor[0], 1.f);
  EXPECT_EQ(device.fogColor[1], 128 / 255.f);
  EXPECT_EQ(device.fogColor[2], 0.f);
  EXPECT_EQ(device.fogColor[3], 1.f);
  EXPECT_EQ(device.fogColorWord, 0x80FF8000u);  // the fog state's word, as given
  // Scale is 1 / (110 - 10) = 0.01 and offset 110 / 100 = 1.1, so offset minus scale times
  // distance falls from 1 at 10 to 0 at 110.
  EXPECT_FLOAT_EQ(device.fogScale, 0.01f);
  EXPECT_FLOAT_EQ(device.fogOffset, 1.1f);
}

TEST_F(Dx9OpsTest, FadeRangeIsStoredUnlessTheAdapterCannotFade) {
  Open();
  Run(Dx9CmdSetFadeRange, GR_CMD_SET_FADE_RANGE, {F(20), F(70), 0});
  EXPECT_EQ(device.fadeOn, 1u);
  // The range is 50 long: scale 1 / 50 = 0.02, half of it 0.01, and offset 70 / 50 = 1.4.
  EXPECT_FLOAT_EQ(device.fadeHalfScale, 0.01f);
  EXPECT_FLOAT_EQ(device.fadeScale, 0.02f);
  EXPECT_FLOAT_EQ(device.fadeOffset, 1.4f);
  // An empty range has no slope to compute and turns the fade off, but its start of 70 is stored.
  Run(Dx9CmdSetFadeRange, GR_CMD_SET_FADE_RANGE, {F(70), F(70), 0});
  EXPECT_EQ(device.fadeOn, 0u);
  device.adapter.compatFlags = DX9_COMPAT_NO_FADE;
  Run(Dx9CmdSetFadeRange, GR_CMD_SET_FADE_RANGE, {F(1), F(2), 0});
  EXPECT_EQ(device.fadeOn, 0u);
  // Still the value of the call before, so the refused range of 1 to 2 was not stored.
  EXPECT_EQ(device.fadeStart, 70.f);
}

// ---- Input method ---------------------------------------------------------------------------

std::vector<std::string> g_ime;
// One function for each operation number, so the logged line tells which table entry was called.
template <uint32_t kOp>
uint32_t ImeEntry(uintptr_t, HWin win, uint32_t first, uint32_t second) {
  g_ime.push_back(std::to_string(kOp) + " " + std::to_string(win) + " " + std::to_string(first) + " " +
                  std::to_string(second));
  // Not zero on purpose of the check below: the command answers GR_DDI_OK whatever an entry
  // returns.
  return 5;
}

TEST_F(Dx9OpsTest, InputMethodOperationsReachTheirEntriesWithTheirValues) {
  Open();
  device.window = 0x77;
  g_ime.clear();
  for (uint32_t op = 0; op < 7; ++op)   // an empty table does nothing and answers 0
    EXPECT_EQ(Run(Dx9CmdIme, GR_CMD_IME, {op, 11, 22}), GR_DDI_OK);
  g_dx9Ime.command[0] = ImeEntry<0>;
  g_dx9Ime.command[1] = ImeEntry<1>;
  g_dx9Ime.command[2] = ImeEntry<2>;
  g_dx9Ime.command[3] = ImeEntry<3>;
  g_dx9Ime.command[4] = ImeEntry<4>;
  g_dx9Ime.command[5] = ImeEntry<5>;
  g_dx9Ime.command[6] = ImeEntry<6>;
  for (uint32_t op = 0; op < 7; ++op) EXPECT_EQ(Run(Dx9CmdIme, GR_CMD_IME, {op, 11, 22}), GR_DDI_OK);
  // The window 0x77 is 119. Operation 2 passes only its first value, 3 and 4 pass both, and the
  // others get zeros in place of 11 and 22.
  EXPECT_EQ(g_ime, (std::vector<std::string>{"0 119 0 0", "1 119 0 0", "2 119 11 0", "3 119 11 22", "4 119 11 22",
                                             "5 119 0 0", "6 119 0 0"}));
  // The table has entries 0 to 6, so 7 is the first number past it.
  EXPECT_XQ_ASSERT(Run(Dx9CmdIme, GR_CMD_IME, {7, 0, 0}), "input-method");
  g_ime.clear();
  device.window = 0;
  Run(Dx9CmdIme, GR_CMD_IME, {1, 0, 0});   // no window: nothing
  EXPECT_TRUE(g_ime.empty());
  // The table is global, so the entries have to be taken out again for the tests that follow.
  g_dx9Ime = {};
}

// ---- Capture --------------------------------------------------------------------------------

struct CaptureSeen {
  int calls = 0;
  // False after a call means the routine was handed a null source.
  bool pixels = false;
  uint32_t format = 0, width = 0, height = 0, pitch = 0;
};
CaptureSeen g_seen;
// Notes what it was given and writes no pixels. It is a plain function passed by address, so its
// findings go to a global; size holds width, then height.
void CaptureRoutine(void*, uint32_t, uint32_t*, const void* src, uint32_t format, uint32_t* size, uint32_t pitch) {
  ++g_seen.calls;
  g_seen.pixels = src != nullptr;
  g_seen.format = format;
  g_seen.width = size[0];
  g_seen.height = size[1];
  g_seen.pitch = pitch;
}

class Dx9OpsCapture : public Dx9OpsTest {
 protected:
  uint32_t Capture() {
    // Starts each capture afresh, so a count of 0 means this capture did not call the routine.
    g_seen = {};
    return Run(Dx9CmdCapture, GR_CMD_CAPTURE, {A(reinterpret_cast<const void*>(&CaptureRoutine)), PIXEL_ARGB8888,
                                               64, 64, A(m_pixels.data())});
  }
  std::vector<uint32_t> m_pixels = std::vector<uint32_t>(64 * 64);
};

TEST_F(Dx9OpsCapture, BackBufferFormatsMapToPixelFormats) {
  // The pitch is the 640 pixels of a row times 4 or 2 bytes. The format without alpha is reported
  // as ARGB8888 too, as its pixels have the same layout.
  struct {
    uint32_t back, pixel, pitch;
  } const cases[] = {{HOST_GFX_FMT_X8R8G8B8, PIXEL_ARGB8888, 640 * 4},
                     {HOST_GFX_FMT_A8R8G8B8, PIXEL_ARGB8888, 640 * 4},
                     {HOST_GFX_FMT_R5G6B5, PIXEL_RGB565, 640 * 2},
                     {HOST_GFX_FMT_A1R5G5B5, PIXEL_ARGB1555, 640 * 2},
                     {HOST_GFX_FMT_A4R4G4B4, PIXEL_ARGB4444, 640 * 2}};
  HostGfxAdapterDesc adapter = HostGfxDefaultAdapter();
  // Lets each format of the adapter serve as a back buffer, so that all rows can be opened.
  for (HostGfxFormatSupport& f : adapter.formats) f.uses |= HOST_GFX_SUPPORT_DISPLAY | HOST_GFX_SUPPORT_RENDER_TARGET;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.back);
    Open(adapter, 0, DX9_FEATURE_HAL, 640, 480, c.back);
    EXPECT_EQ(Capture(), GR_DDI_OK);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_TRUE(g_seen.pixels);
    EXPECT_EQ(g_seen.format, c.pixel);
    EXPECT_EQ(g_seen.width, 640u);
    EXPECT_EQ(g_seen.height, 480u);
    EXPECT_EQ(g_seen.pitch, c.pitch);
    Close();
  }
}

TEST_F(Dx9OpsCapture, TheSystemMemoryCopyIsKeptAndAZeroSizeAnswersZero) {
  Open();
  EXPECT_EQ(Capture(), GR_DDI_OK);
  EXPECT_EQ(Capture(), GR_DDI_OK);
  // Two captures, one surface created: the copy in system memory is used again, while the read
  // below happens each time.
  EXPECT_EQ(ArgsOf(HostGfxOp::CreateOffscreenSurface, 4),
            (std::vector<std::vector<uint64_t>>{{640, 480, HOST_GFX_FMT_X8R8G8B8, HOST_GFX_POOL_SYSTEM_MEM}}));
  EXPECT_EQ(rec->CountCalls(HostGfxOp::ReadRenderTarget), 2u);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::CreateRenderTarget), 0u);   // not multisampled: no resolve
  // A back buffer without width has nothing to copy, so the routine is not called and the answer
  // is still GR_DDI_OK.
  device.backBufferDesc.width = 0;
  EXPECT_EQ(Capture(), GR_DDI_OK);
  EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(Dx9OpsCapture, FailuresOfTheReadAndTheLock) {
  // A failed lock differs from a failed read: the routine is still called once, with a null
  // source, and the command succeeds. The lost row comes last, since a lost device would answer
  // the rows after it without trying.
  struct {
    HostGfxOp op;
    HostGfxResult fault;
    uint32_t result;
    int calls;
  } const cases[] = {{HostGfxOp::ReadRenderTarget, HOST_GFX_ERR_NOT_AVAILABLE, GR_DDI_UNAVAILABLE, 0},
                     {HostGfxOp::ReadRenderTarget, HOST_GFX_ERR_INVALID_CALL, GR_DDI_NO_HANDLER, 0},
                     {HostGfxOp::LockSurface, HOST_GFX_ERR_INVALID_CALL, GR_DDI_OK, 1},
                     {HostGfxOp::ReadRenderTarget, HOST_GFX_ERR_DEVICE_LOST, GR_DDI_LOST, 0}};
  Open();
  for (const auto& c : cases) {
    rec->AddFault(c.fault, HostGfxWhenOp(c.op));
    EXPECT_EQ(Capture(), c.result);
    EXPECT_EQ(g_seen.calls, c.calls);
    EXPECT_FALSE(g_seen.pixels);
  }
  device.lost = 1;
  EXPECT_EQ(Capture(), GR_DDI_LOST);
}

TEST_F(Dx9OpsCapture, AMultisampledBackBufferIsResolvedFirst) {
  // The last argument asks for two samples per pixel.
  Open(HostGfxDefaultAdapter(), 0, DX9_FEATURE_HAL, 640, 480, HOST_GFX_FMT_X8R8G8B8, true, 2);
  // The fault hits the first creation only. The handler then evicts managed resources and tries
  // once more, which is why two equal creations and one eviction are expected.
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateRenderTarget));
  EXPECT_EQ(Capture(), GR_DDI_OK);
  EXPECT_TRUE(g_seen.pixels);
  EXPECT_EQ(ArgsOf(HostGfxOp::CreateRenderTarget, 4),
            (std::vector<std::vector<uint64_t>>{{640, 480, HOST_GFX_FMT_X8R8G8B8, 0}, {640, 480, HOST_GFX_FMT_X8R8G8B8, 0}}));
  EXPECT_EQ(rec->CountCalls(HostGfxOp::EvictManagedResources), 1u);
  std::vector<HostGfxCall> stretch = CallsOf(HostGfxOp::StretchCopy);
  ASSERT_EQ(stretch.size(), 1u);
  EXPECT_EQ(stretch[0].args[2], HOST_GFX_FILTER_POINT);
  EXPECT_EQ(CallsOf(HostGfxOp::ReadRenderTarget)[0].args[0], stretch[0].args[1]);   // reads the resolved copy
  // A retry that succeeds leaves no message.
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Dx9OpsCapture, AFailedResolveLogsAndReadsTheBackBufferDirectly) {
  Open(HostGfxDefaultAdapter(), 0, DX9_FEATURE_HAL, 640, 480, HOST_GFX_FMT_X8R8G8B8, true, 2);
  TakeLog();
  // Two faults, so the retry after the eviction fails as well.
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateRenderTarget), 2);
  // The multisampled back buffer cannot be read as it is: the read fails as any other failure.
  EXPECT_EQ(Capture(), GR_DDI_NO_HANDLER);
  // The message gives the size, the format number 22 and the result in hexadecimal, here out of
  // video memory.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Unable to create temp resolving surface for anti-aliased back "
                                                 "buffer. (640, 480) 22 0x8876017c"}));
  EXPECT_EQ(CallsOf(HostGfxOp::ReadRenderTarget)[0].args[0], Id(device.backBuffer));

  // Now the resolve surface can be created and the copy into it fails, which logs its own message
  // but ends in the same direct read.
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::StretchCopy));
  EXPECT_EQ(Capture(), GR_DDI_NO_HANDLER);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"StretchRect to resolve surface failed. (640, 480) 22 0x8876086c"}));
}

TEST_F(Dx9OpsCapture, ARenderTargetTextureIsReadThroughTheTextureLayer) {
  Open();
  // The capture has to report this texture's size and format, not those of the 640 x 480 back
  // buffer.
  Script(3, 32, 16, 1, {{PIXEL_RGB565, 16}}, GR_TEX_TARGET);
  Script(4, 32, 16, 1, {{PIXEL_RGB565, 16}});
  device.renderTarget = 3;
  EXPECT_EQ(Capture(), GR_DDI_OK);
  EXPECT_TRUE(g_seen.pixels);
  EXPECT_EQ(g_seen.format, uint32_t(PIXEL_RGB565));
  EXPECT_EQ(g_seen.width, 32u);
  EXPECT_EQ(g_seen.height, 16u);
  device.renderTarget = 4;   // not a render target: the texture layer's answer
  EXPECT_EQ(Capture(), GR_DDI_UNAVAILABLE);
  EXPECT_EQ(g_seen.calls, 0);
  device.renderTarget = DX9_NONE;
}

// ---- Render targets -------------------------------------------------------------------------

class Dx9OpsTarget : public Dx9OpsTest {
 protected:
  uint32_t Target(uint32_t id, uint32_t depth) {
    return Run(Dx9CmdSetRenderTarget, GR_CMD_SET_RENDER_TARGET, {id, depth});
  }
  // Goes back to the back buffer before the base closes the device. A missing or lost device is
  // skipped, since the command could not do it there.
  void TearDown() override {
    if (device.direct3d && !device.lost && device.renderTarget != DX9_NONE) Target(DX9_NONE, 0);
    Dx9OpsTest::TearDown();
  }
};

TEST_F(Dx9OpsTarget, LargerTargetsGetAnExtraDepthSurfaceThatOnlyGrows) {
  Open();
  Script(1, 1024, 256, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  Script(2, 256, 1024, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  Script(3, 800, 300, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  Script(4, 256, 256, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  // The back buffer is 640 x 480. The first target is wider and needs 1024 x 256; the second needs
  // 256 x 1024, and each side keeps its larger value, giving 1024 x 1024. The third, 800 x 300,
  // fits into that and creates nothing.
  for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(Target(id, 1), GR_DDI_OK) << id;
  EXPECT_EQ(ArgsOf(HostGfxOp::CreateDepthSurface, 3),
            (std::vector<std::vector<uint64_t>>{{1024, 256, HOST_GFX_FMT_D24S8}, {1024, 1024, HOST_GFX_FMT_D24S8}}));
  EXPECT_EQ(CallsOf(HostGfxOp::SetDepthSurface).back().args[0], Id(device.extraDepth));
  EXPECT_EQ(device.renderTarget, 3u);
  EXPECT_EQ(device.noDepth, 0u);
  // A target within the back buffer uses the back buffer's depth surface.
  EXPECT_EQ(Target(4, 1), GR_DDI_OK);
  EXPECT_EQ(CallsOf(HostGfxOp::SetDepthSurface).back().args[0], Id(device.depthSurface));
  EXPECT_EQ(rec->CountCalls(HostGfxOp::CreateDepthSurface), 2u);
}

TEST_F(Dx9OpsTarget, WithoutDepthNoDepthSurfaceUnlessTheAdapterWantsOne) {
  Open();
  Script(4, 256, 256, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  EXPECT_EQ(Target(4, 0), GR_DDI_OK);
  EXPECT_EQ(device.noDepth, 1u);
  EXPECT_EQ(CallsOf(HostGfxOp::SetDepthSurface).back().args[0], 0u);
  // With this flag a depth surface is bound even for a target that asks for none, yet noDepth
  // stays 1, so the rest of the code still treats the target as having no depth.
  device.adapter.compatFlags = DX9_COMPAT_RT_DEPTH;
  EXPECT_EQ(Target(4, 0), GR_DDI_OK);
  EXPECT_EQ(device.noDepth, 1u);
  EXPECT_EQ(CallsOf(HostGfxOp::SetDepthSurface).back().args[0], Id(device.depthSurface));
}

TEST_F(Dx9OpsTarget, BackToTheBackBufferReappliesItsViewport) {
  Open();
  Script(4, 256, 128, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  ASSERT_EQ(Target(4, 0), GR_DDI_OK);
  // Leaves only the calls of the way back in the log.
  rec->ClearLog();
  EXPECT_EQ(Target(DX9_NONE, 0), GR_DDI_OK);
  EXPECT_EQ(device.renderTarget, DX9_NONE);
  EXPECT_EQ(device.noDepth, 0u);
  EXPECT_EQ(ArgsOf(HostGfxOp::SetRenderTarget, 2), (std::vector<std::vector<uint64_t>>{{0, Id(device.backBuffer)}}));
  EXPECT_EQ(ArgsOf(HostGfxOp::SetDepthSurface, 1), (std::vector<std::vector<uint64_t>>{{Id(device.depthSurface)}}));
  // The whole back buffer again, not the 256 x 128 of the texture.
  EXPECT_EQ(ArgsOf(HostGfxOp::SetViewport, 4), (std::vector<std::vector<uint64_t>>{{0, 0, 640, 480}}));
}

TEST_F(Dx9OpsTarget, FailuresAnswerTheirCodes) {
  Open();
  Script(1, 1024, 1024, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
  Script(2, 64, 64, 1, {{PIXEL_ARGB8888, 32}});
  // The depth surface is created before the target changes, so this failure leaves the back buffer
  // in use and no half-made surface behind.
  rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateDepthSurface));
  EXPECT_EQ(Target(1, 1), GR_DDI_NO_MEMORY);
  EXPECT_EQ(device.renderTarget, DX9_NONE);
  EXPECT_EQ(device.extraDepth, nullptr);
  EXPECT_EQ(Target(2, 1), GR_DDI_UNAVAILABLE);   // not a render target
  // A driver error is not fatal: the command answers GR_DDI_DROPPED, sets the drop field and keeps
  // the old target.
  rec->AddFault(HOST_GFX_ERR_DRIVER_INTERNAL, HostGfxWhenOp(HostGfxOp::SetRenderTarget));
  EXPECT_EQ(Target(1, 1), GR_DDI_DROPPED);
  EXPECT_EQ(device.drop, 1u);
  EXPECT_EQ(device.renderTarget, DX9_NONE);
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::CreateDepthSurface));
  // The extra surface is kept while it is large enough; a width of 1 makes it look too small for
  // the 1024 wide target, so the creation with the fault is reached.
  device.extraDepthWidth = 1;   // force a new extra surface
  EXPECT_XQ_ASSERT(Target(1, 1), "FAILED");
  device.lost = 1;
  EXPECT_EQ(Target(1, 1), GR_DDI_LOST);
}

// A target change that fails leaves the target in use with its own depth
// setting: the draws would otherwise test depth on a target without any, or
// stop testing it on one that has it.
TEST_F(Dx9OpsTarget, AFailedChangeKeepsTheCurrentTargetsDepthSetting) {
  // In the second row no depth is asked for, but the compatibility flag still requires a surface,
  // and that is how its creation can fail.
  const struct {
    uint32_t current, currentDepth, compat, wantDepth;
  } cases[] = {{4, 0, 0, 1},                             // a depth-less target asking for one with depth
               {DX9_NONE, 0, DX9_COMPAT_RT_DEPTH, 0}};   // the back buffer asking for one without
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    Open(HostGfxDefaultAdapter(), c.compat);
    // Larger than the back buffer, so its depth surface has to be created and the fault is sure to
    // be met.
    Script(1, 1024, 1024, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
    Script(4, 256, 256, 1, {{PIXEL_ARGB8888, 32}}, GR_TEX_TARGET);
    ASSERT_EQ(Target(c.current, c.currentDepth), GR_DDI_OK);
    // 1 in the first row and 0 in the second, so a handler that stored the new setting too early
    // would fail in both directions.
    const uint32_t noDepth = device.noDepth;
    rec->AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateDepthSurface));
    EXPECT_EQ(Target(1, c.wantDepth), GR_DDI_NO_MEMORY);
    EXPECT_EQ(device.renderTarget, c.current);
    EXPECT_EQ(device.noDepth, noDepth);
    // The first row is still on texture 4 here and has to leave it before the device closes; the
    // second never left the back buffer.
    if (device.renderTarget != DX9_NONE) Target(DX9_NONE, 0);
    Close();
  }
}

}  // namespace
