// The back end's device and game window, on the recording executor with a
// scripted callback table and a headless window.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "Main/EdApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/fakes/FakeClock.h"
#include "support/graphics/GrCapture.h"
#include "support/graphics/GrScripted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// SetUp points this at the fixture's recorder before it installs OpenRecorder, since the opener
// takes no argument that could carry the recorder. TearDown removes the opener before the recorder
// member is destroyed.
HostGfxRecorder* g_rec = nullptr;
HostGfx* OpenRecorder() { return g_rec->Open(); }

// The upkeep hooks of later parts, by name, in the order they ran.
std::vector<std::string> g_hooks;
// Upkeep calls this after noting the hook's name, so a test can act from inside a running apply.
// Tests capture their fixture in it, so it has to be emptied before the fixture goes; SetUp and
// TearDown both do so.
std::function<void(uint32_t slot, Dx9Device*)> g_onHook;
// Indexed by slot minus kFirstUpkeep, so the names must stand in the order of the DX9_HOOK_
// values. The assertion below compares the number of names, not their order: two swapped names
// would still compile and make the hook expectations misleading.
const char* const kUpkeepNames[] = {"drawState",   "stateCache", "texRecreate", "texRelease", "bufRelease",
                                    "shdRelease",  "shdRebuild", "shdOption",   "shdLevel",   "lodOption",
                                    "bufFrameEnd", "balance",    "overlay",     "overlayKey", "overlayFree"};
constexpr uint32_t kFirstUpkeep = DX9_HOOK_RESET_DRAW_STATE;
static_assert(std::size(kUpkeepNames) == DX9_HOOK_COUNT - kFirstUpkeep);

// A hook is not told which slot it was called through, so each slot gets its own instantiation
// with the number compiled in. The overlay key hook also notes its id, giving entries such as
// "overlayKey 5".
template <uint32_t kSlot>
void Upkeep(Dx9Device* device, uint32_t id, const uint8_t*, uint32_t) {
  std::string name = kUpkeepNames[kSlot - kFirstUpkeep];
  if (kSlot == DX9_HOOK_OVERLAY_KEY) name += " " + std::to_string(id);
  g_hooks.push_back(name);
  if (g_onHook) g_onHook(kSlot, device);
}
template <uint32_t... k>
constexpr std::array<Dx9Hook, sizeof...(k)> MakeUpkeep(std::integer_sequence<uint32_t, k...>) {
  // Expands 0, 1, 2 and so on into the addresses of Upkeep<kFirstUpkeep>, Upkeep<kFirstUpkeep + 1>
  // and onwards, so entry i of the array belongs in slot kFirstUpkeep + i.
  return {&Upkeep<kFirstUpkeep + k>...};
}
constexpr auto kUpkeep = MakeUpkeep(std::make_integer_sequence<uint32_t, DX9_HOOK_COUNT - kFirstUpkeep>());

// Holds everything a device needs from outside: the recorder, the clock, the scripted renderer and
// the recording hooks. The device keeps using the script's callback table, so TearDown destroys
// the device while these members still live.
class Dx9DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec;
    HostGfxSetOpener(OpenRecorder);
    // Dx9CapTest compares exact frame lengths, so the clock's costs are set to zero and the time
    // measured comes from the test's own advances and the frame pacing.
    clock.SetCosts(0, 0, 0);
    OsInputTestReset();
    EdTestReset();
    // Devices of other suites (the chain's pictures) leave the crash section's mark set.
    Dx9DeviceTestReset();
    HostTestSetWorkArea(&kWork);
    // The previous hooks are process-wide state shared with other suites, so they are kept here
    // and put back slot by slot in TearDown.
    for (uint32_t i = 0; i < kUpkeep.size(); ++i) saved[i] = Dx9SetHook(kFirstUpkeep + i, kUpkeep[i]);
    g_hooks.clear();
    g_onHook = nullptr;
  }
  void TearDown() override {
    g_onHook = nullptr;
    // The device goes first, while the hooks, opener and script it was made with are still in
    // place. Tests that destroyed it themselves, or never made one, have no device here and skip
    // this.
    if (Dev()) Run({GrTypedRecord{GR_CMD_DESTROY_DEVICE, {}, {}}});
    for (uint32_t i = 0; i < kUpkeep.size(); ++i) Dx9SetHook(kFirstUpkeep + i, saved[i]);
    Dx9DdiTestReset();
    Dx9DeviceTestReset();
    Dx9BindExit();
    HostGfxSetOpener(nullptr);
    g_dx9Ime = {};
    HostTestSetWorkArea(nullptr);
    HostStickyKeysSet(0);
    HostCursorSetClip(nullptr);
    // Destroying the last window posts a quit message to the thread. Left in the queue, it would
    // be found by a later test that drains messages.
    DrainUntilQuit();
    OsInputTestReset();
    EdTestReset();
  }

  // Encodes the records as the renderer would send them and has DdiProcess carry them out, so
  // tests pass through the command decoding too. The result is the answer of that processing: a
  // GR_DDI_ code for a creation, 0 or 1 for an apply.
  uint32_t Run(const std::vector<GrTypedRecord>& records) {
    std::vector<uint8_t> bytes = GrEncode(records);
    return DdiProcess(0, uint32_t(bytes.size()), bytes.data());
  }
  // The record carries adapter number 0 and the address of the script's callback table, widened to
  // 64 bits. This makes the Dx9Device but not yet its Direct3D device, which comes with the first
  // apply.
  uint32_t Create() { return Run({{GR_CMD_CREATE_DEVICE, {0, uint64_t(uintptr_t(script.Table()))}, {}}}); }
  uint32_t Apply(uint32_t mask) { return Run({{GR_CMD_APPLY_CHANGES, {mask}, {}}}); }
  uint32_t Present(uint32_t wasReset = 0) { return Run({{GR_CMD_PRESENT, {wasReset}, {}}}); }
  // A device with its Direct3D device, made by the renderer's creation mask.
  void CreateAndApply() {
    // An ASSERT in a helper leaves the helper alone, so a failure here is reported but the calling
    // test still runs on.
    ASSERT_EQ(Create(), GR_DDI_OK);
    ASSERT_EQ(Apply(GR_CHANGES_ALL), 0u);
    ASSERT_TRUE(Dev()->direct3d);
    // The creation's own calls, hooks and callbacks are dropped, so later counts start at zero.
    // Options set in the script beforehand stay, which is why tests set them before calling this.
    // Queued input records also stay and need a Queued call to remove them.
    rec.ClearLog();
    g_hooks.clear();
    script.log.clear();
  }
  Dx9Device* Dev() { return Dx9DeviceAt(0); }
  // Takes the thread's messages up to the quit message: true when it came.
  static bool DrainUntilQuit() {
    HostMsg msg;
    // The bound keeps a thread whose queue keeps refilling from hanging the test. Messages ahead
    // of the quit message are taken and discarded.
    for (int i = 0; i < 10000 && HostPeekMessage(&msg, true); ++i)
      if (msg.message == HOST_MSG_QUIT) return true;
    return false;
  }
  HWin Win() { return Dev()->window; }
  // The input records of one kind waiting in the queue (the queue is emptied).
  uint32_t Queued(uint32_t kind) {
    // Records of other kinds are thrown away as well, so a second call for another kind finds
    // nothing. Some tests call this just to empty the queue before the step they measure.
    uint32_t n = 0;
    OsInputRecord r{};
    while (OsNextInput(&r)) n += r.kind == kind;
    return n;
  }

  // The top of 40 makes the work area differ from the whole 1024 x 768 screen, so the placement
  // cases can tell which of the two was used.
  static constexpr HostWinRect kWork = {0, 40, 1024, 768};
  HostGfxRecorder rec;
  FakeClock clock;
  GrScripted script;
  Dx9Hook saved[DX9_HOOK_COUNT - kFirstUpkeep] = {};
};

// ---- Change bits ----------------------------------------------------------------------

struct ChangeCase {
  const char* name;
  uint32_t mask;
  bool minimised;
  size_t resets;
  std::vector<std::string> hooks;
  // Numbers of SetViewport calls, of writes to the clip plane enable state, and of SetGammaRamp
  // calls during the one apply.
  size_t viewports, planeEnables, gammas;
};

class Dx9ChangeTest : public Dx9DeviceTest, public ::testing::WithParamInterface<ChangeCase> {};

// The hooks of one successful reset, in order. Textures and buffers are released first because the
// reset is refused while default-pool surfaces live. It must be defined above kChanges, whose
// initialiser copies it.
const std::vector<std::string> kResetHooks = {"texRelease", "bufRelease", "drawState", "stateCache", "texRecreate"};
// The first list is taken by value, so extending it leaves kResetHooks unchanged for the other
// rows.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A reset sets the gamma ramp once by itself, as the colour depth row shows, and 0x2000 sets it
// once more, hence 2 for a size change and 1 when the window is minimised and the reset is
// skipped. In the refresh row, 0x1800 is 0x1000 with 0x800: the shaders are released ahead of the
// reset's own hooks, the level is read after them, and shdRebuild does not run.
const ChangeCase kChanges[] = {
    {"size resets with planes, cursor, gamma and viewport", 0x2000, false, 1, kResetHooks, 1, 1, 2},
    {"colour depth resets only", 0x1, false, 1, kResetHooks, 0, 0, 1},
    {"minimised skips the device", 0x2000, true, 0, {}, 1, 1, 1},
    {"planes alone", 0x2, false, 0, {}, 0, 1, 0},
    {"gamma alone", 0x20, false, 0, {}, 0, 0, 1},
    {"viewport alone", 0x40000, false, 0, {}, 1, 0, 0},
    {"shaders dropped, rebuilt, level read", 0x1000, false, 0, {"shdRelease", "shdRebuild", "shdLevel"}, 0, 0, 0},
    {"shader option by filtering and mip bit", 0x24000, false, 0, {"shdOption"}, 0, 0, 0},
    {"level option", 0x8000, false, 0, {"lodOption"}, 0, 0, 0},
    {"refresh with shaders", 0x1800, false, 1, Plus({"shdRelease"}, Plus(kResetHooks, {"shdLevel"})), 0, 0, 1},
    {"fog bit does nothing", 0x40, false, 0, {}, 0, 0, 0},
};

TEST_P(Dx9ChangeTest, OperationsOfAMask) {
  const ChangeCase& c = GetParam();
  script.SetOption(2, 4, 65536);
  CreateAndApply();
  // Changed after the creation and before the apply under test. Without the gamma bit no ramp is
  // set, and the gammas column would be 0 in every row.
  Dev()->adapter.features |= DX9_FEATURE_GAMMA;
  Dev()->adapter.compatFlags &= ~DX9_COMPAT_NO_USER_CLIP;
  // Minimised after CreateAndApply, so that the creation sees a normal window and the masked apply
  // alone meets the minimised one.
  HostWinSetMinimized(Win(), c.minimised);
  EXPECT_EQ(Apply(c.mask), 0u);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), c.resets);
  EXPECT_EQ(g_hooks, c.hooks);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::SetViewport), c.viewports);
  // SetRenderState serves many states, so the calls are picked by their first argument, the state
  // being written, and not counted by operation.
  size_t enables = 0;
  for (const HostGfxCall& call : rec.Calls())
    enables += call.op == HostGfxOp::SetRenderState && call.args[0] == HOST_GFX_RS_CLIPPLANEENABLE;
  EXPECT_EQ(enables, c.planeEnables);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::SetGammaRamp), c.gammas);
}

INSTANTIATE_TEST_SUITE_P(Masks, Dx9ChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in a parameter
                           // name, so "planes alone" becomes "planes_alone". Names must still
                           // differ after this. The cast keeps isalnum from being given a negative
                           // char, which is undefined.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

TEST_F(Dx9DeviceTest, TitlePeriodAndModeWrittenBack) {
  script.title = "Quest";
  script.SetOption(2, 3, 60);
  CreateAndApply();
  EXPECT_EQ(Apply(0x10010), 0u);
  char text[32];
  HostWinGetText(Win(), text, sizeof text);
  EXPECT_STREQ(text, "Quest");
  // The period is in whole milliseconds, rounded down: 1000 / 60 gives 16.
  EXPECT_EQ(Dev()->framePeriod, 16u);
  // CreateAndApply emptied the log, so its first line comes from this apply: the mode is written
  // back before anything else is reported.
  EXPECT_EQ(script.log.front(), "mode 2 0");
  // A rate of 0 means no cap. It has to give a period of 0 and must not reach the division.
  script.SetOption(2, 3, 0);
  Apply(0x10);
  EXPECT_EQ(Dev()->framePeriod, 0u);
}

TEST_F(Dx9DeviceTest, ADisplayChangeDuringAnApplyIsAppliedByTheNext) {
  CreateAndApply();
  g_onHook = [this](uint32_t slot, Dx9Device*) {
    // The message is handled by the window procedure while the apply is still on the stack, the
    // case in which a nested apply would be fatal.
    if (slot == DX9_HOOK_SHADER_LEVEL) HostSendMessage(Win(), HOST_MSG_DISPLAYCHANGE, 32, 0);
  };
  Apply(0x1000);
  g_onHook = nullptr;
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), 0u);
  // The change is stored as 0x2000 | 0x4 | 0x1. The next apply merges it even with a mask of 0,
  // resets once although two of the bits ask for a reset, and clears the store.
  EXPECT_EQ(Dev()->remembered, 0x2005u);
  Apply(0);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), 1u);
  EXPECT_EQ(Dev()->remembered, 0u);
  // Outside an apply the change applies at once.
  HostSendMessage(Win(), HOST_MSG_DISPLAYCHANGE, 32, 0);
  // The log was not cleared in between, so this is the earlier reset plus one for this message.
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), 2u);
}

TEST_F(Dx9DeviceTest, AnApplyDuringAnApplyIsFatal) {
  CreateAndApply();
  g_onHook = [](uint32_t slot, Dx9Device* device) {
    if (slot == DX9_HOOK_SHADER_LEVEL) Dx9ApplyChanges(device, 0x10);
  };
  EXPECT_XQ_ASSERT(Apply(0x1000), "an apply during an apply");
  g_onHook = nullptr;
  // Destroying a device during an apply is fatal too, so the interrupted apply's state is cleared
  // before TearDown comes to the device.
  Dx9DeviceTestReset();
}

// ---- Creation -------------------------------------------------------------------------

struct CreationCase {
  const char* name;
  uint32_t faults;          // failing CreateDevice calls from the first
  uint32_t compat, features;
  // The behaviour flags of each CreateDevice call, in the order tried; the last entry is the one
  // that succeeded, unless every try failed.
  std::vector<uint64_t> behaviours;
  uint32_t depthFormat;     // 0: every try failed
};

class Dx9CreationTest : public Dx9DeviceTest, public ::testing::WithParamInterface<CreationCase> {};

constexpr uint64_t kHw = HOST_GFX_CREATE_HARDWARE_VP, kSw = HOST_GFX_CREATE_SOFTWARE_VP, kPure = 0x10;
// Each depth format is tried with pure hardware, plain hardware and software processing before the
// next format, D24S8 ahead of D16. With 3 faults the whole D24S8 round fails and the fourth call
// is D16 with pure hardware; 6 faults use up both rounds.
const CreationCase kCreations[] = {
    {"pure hardware first", 0, 0, DX9_FEATURE_VS_1_1, {kHw | kPure}, HOST_GFX_FMT_D24S8},
    {"then plain, then software", 2, 0, DX9_FEATURE_VS_1_1, {kHw | kPure, kHw, kSw}, HOST_GFX_FMT_D24S8},
    {"then D16", 3, 0, DX9_FEATURE_VS_1_1, {kHw | kPure, kHw, kSw, kHw | kPure}, HOST_GFX_FMT_D16},
    {"software processing without vertex shaders", 0, 0, 0, {kSw | kPure}, HOST_GFX_FMT_D24S8},
    {"software processing by flag", 0, DX9_COMPAT_SOFTWARE_VP, DX9_FEATURE_VS_1_1, {kSw | kPure},
     HOST_GFX_FMT_D24S8},
    {"only D16 windowed with the flag", 0, DX9_COMPAT_D16_WINDOWED, DX9_FEATURE_VS_1_1, {kHw | kPure},
     HOST_GFX_FMT_D16},
    {"every try fails", 6, 0, DX9_FEATURE_VS_1_1, {kHw | kPure, kHw, kSw, kHw | kPure, kHw, kSw}, 0},
};

TEST_P(Dx9CreationTest, FormatsAndBehaviours) {
  const CreationCase& c = GetParam();
  ASSERT_EQ(Create(), GR_DDI_OK);
  // The adapter's description is overwritten between the two steps: the create has filled it in,
  // and the apply reads it to choose formats and behaviours.
  Dev()->adapter.compatFlags = c.compat;
  Dev()->adapter.features = c.features;
  // A fault count of 0 fails every matching call, as AFailingRestoreAnswersLostUntilOneSucceeds
  // relies on, so a case without faults must not add one.
  if (c.faults) rec.AddFault(HOST_GFX_ERR_NOT_AVAILABLE, HostGfxWhenOp(HostGfxOp::CreateDevice), c.faults);
  rec.ClearLog();
  EXPECT_EQ(Apply(GR_CHANGES_ALL), c.depthFormat ? 0u : 1u);
  std::vector<uint64_t> behaviours;
  for (const HostGfxCall& call : rec.Calls())
    if (call.op == HostGfxOp::CreateDevice) behaviours.push_back(call.args[3]);
  EXPECT_EQ(behaviours, c.behaviours);
  // A failed creation leaves the Dx9Device in place but marked lost, and queues no reset record
  // for the input layer.
  EXPECT_EQ(Dev()->lost, c.depthFormat ? 0u : 1u);
  EXPECT_EQ(Queued(OS_INPUT_DEVICE_RESET), c.depthFormat ? 1u : 0u);
  if (!c.depthFormat) return;
  EXPECT_EQ(Dev()->depthFormat, c.depthFormat);
  // True just for software processing without the pure bit. The rows that succeed with kSw | kPure
  // therefore expect 0, and the row that falls back to plain kSw expects 1.
  EXPECT_EQ(Dev()->softwareVp, (c.behaviours.back() & ~kPure) == kSw && (c.behaviours.back() & kPure) == 0);
  uint32_t features = 0;
  ASSERT_TRUE(script.Option(2, 19, &features));
  // The stencil bit reported to the renderer follows the depth format that was obtained, not the
  // features set above: D24S8 has stencil bits and D16 has none.
  EXPECT_EQ(features & DX9_FEATURE_STENCIL, c.depthFormat == HOST_GFX_FMT_D24S8 ? DX9_FEATURE_STENCIL : 0u);
  EXPECT_EQ(script.resets, 0u);  // the renderer hears of resets only
}

INSTANTIATE_TEST_SUITE_P(Tries, Dx9CreationTest, ::testing::ValuesIn(kCreations),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

TEST_F(Dx9DeviceTest, CreationReportsTheAdapterAndAddsTheCrashSectionOnce) {
  ASSERT_EQ(Create(), GR_DDI_OK);
  Dev()->adapter.vendorId = 0x10DE;
  Dev()->adapter.deviceId = 0x0042;
  Dev()->adapter.classValue1 = 5;
  Dev()->adapter.classValue2 = 6;
  Dev()->adapter.videoMemory = 64u << 20;
  Dev()->adapter.compatFlags = 0x12;
  ASSERT_EQ(Apply(GR_CHANGES_ALL), 0u);
  // The values are written under all three modes, so the renderer finds them whichever mode it
  // reads its options from.
  for (uint32_t mode = 0; mode < 3; ++mode) {
    uint32_t v = 0;
    EXPECT_TRUE(script.Option(mode, 17, &v) && v == 0x42) << mode;
    EXPECT_TRUE(script.Option(mode, 18, &v) && v == 0x10DE) << mode;
    EXPECT_TRUE(script.Option(mode, 20, &v) && v == 5) << mode;
    EXPECT_TRUE(script.Option(mode, 21, &v) && v == 6) << mode;
    EXPECT_TRUE(script.Option(mode, 25, &v) && v == 64u << 20) << mode;
    EXPECT_TRUE(script.Option(mode, 19, &v)) << mode;
  }
  std::string extra = EdTestExtraText();
  EXPECT_NE(extra.find("DirectX Device Info"), std::string::npos) << extra;
  // Identifiers are printed as four lower-case hex digits, so 0x42 appears as 0x0042. The video
  // memory is given in megabytes: 64 << 20 bytes is 64 MB.
  EXPECT_NE(extra.find("VendorId    = 0x10de\r\nDeviceId    = 0x0042\r\nVersion     = "), std::string::npos) << extra;
  EXPECT_NE(extra.find("Compat      = 0x00000012\r\nVidMem      = 64 MB\r\n"), std::string::npos) << extra;
  // A second device adds nothing.
  Run({GrTypedRecord{GR_CMD_DESTROY_DEVICE, {}, {}}});
  ASSERT_EQ(Create(), GR_DDI_OK);
  ASSERT_EQ(Apply(GR_CHANGES_ALL), 0u);
  EXPECT_EQ(std::string(EdTestExtraText()), extra);
}

// ---- Loss and present --------------------------------------------------------------

TEST_F(Dx9DeviceTest, ALostDeviceIsRestoredAtTheNextSceneBegin) {
  CreateAndApply();
  // The creation queued a reset record of its own. Emptying the queue here makes the count of 1
  // further down belong to the restore.
  Queued(OS_INPUT_DEVICE_RESET);
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::Present));
  Present();
  EXPECT_EQ(Dev()->lost, 1u);
  g_hooks.clear();
  // The executor refuses a reset while default-pool surfaces live: the
  // restore releases them first.
  EXPECT_EQ(Dx9BeginScene(Dev()), GR_DDI_OK);
  EXPECT_EQ(Dev()->lost, 0u);
  EXPECT_EQ(Dev()->sceneOpen, 1u);
  EXPECT_EQ(script.resets, 1u);
  EXPECT_EQ(Queued(OS_INPUT_DEVICE_RESET), 1u);
  EXPECT_EQ(g_hooks, kResetHooks);

  // The renderer marks the next present: nothing is shown and nothing paced.
  script.SetOption(2, 3, 60);
  // Gives the device a 16 ms period, so the absence of sleeps below is owed to the reset mark on
  // the present and not to a missing cap.
  Apply(0x10);
  rec.ClearLog();
  clock.ClearSleeps();
  Present(1);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Present), 0u);
  EXPECT_TRUE(clock.Sleeps().empty());
}

// A device lost while drawing into a texture comes back drawing into its back
// buffer: the record of the target must say so too, or copies and captures
// would refuse or read the texture, and the draws would skip the depth test.
TEST_F(Dx9DeviceTest, ARestoreReturnsTheRecordToTheBackBuffer) {
  CreateAndApply();
  // Set by hand to stand for a device in the middle of drawing into texture 7 without a depth
  // buffer.
  Dev()->renderTarget = 7;
  Dev()->noDepth = 1;
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::Present));
  Present();
  ASSERT_EQ(Dev()->lost, 1u);
  EXPECT_EQ(Dx9BeginScene(Dev()), GR_DDI_OK);
  EXPECT_EQ(Dev()->renderTarget, DX9_NONE);
  EXPECT_EQ(Dev()->noDepth, 0u);
}

TEST_F(Dx9DeviceTest, AFailingRestoreAnswersLostUntilOneSucceeds) {
  CreateAndApply();
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::Present));
  Present();
  // A count of 0 makes every Reset fail until ClearFaults. Each scene begin then tries again and
  // answers lost, and the renderer is told of a reset once one has succeeded.
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenOp(HostGfxOp::Reset), 0);
  EXPECT_EQ(Dx9BeginScene(Dev()), GR_DDI_LOST);
  EXPECT_EQ(Dx9BeginScene(Dev()), GR_DDI_LOST);
  EXPECT_EQ(script.resets, 0u);
  rec.ClearFaults();
  EXPECT_EQ(Dx9BeginScene(Dev()), GR_DDI_OK);
  EXPECT_EQ(script.resets, 1u);
}

TEST_F(Dx9DeviceTest, PresentEndsTheFrame) {
  CreateAndApply();
  Queued(OS_INPUT_DEVICE_RESET);
  Dev()->frameTextureBytes = 1000;
  Dev()->drop = 1;
  const uint32_t frame = Dev()->frameCounter;
  // These counters may already hold values from earlier presents, so the test compares differences
  // and not totals.
  const uint32_t textures = GrPerfGetCounter(16, GR_PERF_CURRENT), memory = GrPerfGetCounter(17, GR_PERF_CURRENT);
  EXPECT_EQ(Present(), 0u);
  // The display's pixels, then the 32-bit back buffer and its D24S8 depth buffer.
  ASSERT_EQ(Dev()->displayMode.format, HOST_GFX_FMT_X8R8G8B8);
  const uint32_t display = Dev()->displayMode.width * Dev()->displayMode.height * 4;
  const uint32_t surfaces = 2 * Dev()->backBufferDesc.width * Dev()->backBufferDesc.height * 4;
  EXPECT_EQ(GrPerfGetCounter(16, GR_PERF_CURRENT) - textures, 1000u);
  // Memory counts the frame's texture bytes, 4 bytes for each display pixel, and 8 for each back
  // buffer pixel: 4 of colour and 4 of depth and stencil.
  EXPECT_EQ(GrPerfGetCounter(17, GR_PERF_CURRENT) - memory, 1000u + display + surfaces);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Present), 1u);
  EXPECT_EQ(Dev()->drop, 0u);
  EXPECT_EQ(Dev()->frameTextureBytes, 0u);
  EXPECT_EQ(Dev()->frameCounter, frame + 1);
  EXPECT_EQ(g_hooks, (std::vector<std::string>{"bufFrameEnd", "balance"}));
  EXPECT_EQ(Queued(OS_INPUT_PRESENTED), 1u);
  // The counter skips 0 when it wraps: one present after 0xFFFFFFFF it reads 1.
  Dev()->frameCounter = 0xFFFFFFFFu;
  Present();
  EXPECT_EQ(Dev()->frameCounter, 1u);
}

struct CapCase {
  const char* name;
  bool set;
  uint32_t fps;
  uint32_t frameMs;    // each frame after the first
};
class Dx9CapTest : public Dx9DeviceTest, public ::testing::WithParamInterface<CapCase> {};
const CapCase kCaps[] = {
    {"sixty", true, 60, 16},
    {"zero", true, 0, 5},
    {"unset", false, 0, 5},
};

TEST_P(Dx9CapTest, FramesLastThePeriod) {
  const CapCase& c = GetParam();
  if (c.set) script.SetOption(2, 3, c.fps);
  CreateAndApply();
  Apply(0x10);
  // The first present has no earlier one to be measured from, so it just sets the starting point.
  Present();
  uint64_t last = clock.FileTime();
  for (int frame = 0; frame < 6; ++frame) {
    clock.Advance(5);  // the frame's work
    Present();
    // File time counts units of 100 ns, so 10000 of them make a millisecond. At 60 frames a second
    // the 5 ms of work are followed by 11 ms of waiting, 16 in all; without a cap the frame lasts
    // the 5 ms.
    EXPECT_EQ((clock.FileTime() - last) / 10000, c.frameMs) << frame;
    last = clock.FileTime();
  }
}

INSTANTIATE_TEST_SUITE_P(Options, Dx9CapTest, ::testing::ValuesIn(kCaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dx9DeviceTest, ResetNowUnlessLostOrRefusedByTheAdapter) {
  struct Case {
    uint32_t lost, compat;
    size_t resets;
  };
  CreateAndApply();
  for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{0, DX9_COMPAT_NO_RESET_NOW, 0}}) {
    Dev()->adapter.compatFlags = c.compat;
    // The scene must be opened before the device is marked lost, because a scene begin on a lost
    // device would restore it. The open scene also gives the command something to end, which it
    // does in all three cases, reset or not.
    ASSERT_EQ(Dx9BeginScene(Dev()), GR_DDI_OK);
    Dev()->lost = c.lost;
    rec.ClearLog();
    EXPECT_EQ(Run({GrTypedRecord{GR_CMD_RESET_DEVICE, {}, {}}}), 0u);
    EXPECT_EQ(Dev()->sceneOpen, 0u);
    EXPECT_EQ(rec.CountCalls(HostGfxOp::EndScene), 1u);
    EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), c.resets) << c.lost << " " << c.compat;
    // Cleared so that the next round's scene begin starts from a working device and does not run a
    // restore.
    Dev()->lost = 0;
  }
}

// ---- Placement and viewport -----------------------------------------------------------

struct PlaceCase {
  const char* name;
  uint32_t mode;
  // Pairs of option number and value: 6 and 7 are the window's left and top, 10 and 11 its width
  // and height.
  std::vector<std::pair<uint32_t, uint32_t>> options;
  uint32_t mask;
  HostWinRect expected;
};
class Dx9PlaceTest : public Dx9DeviceTest, public ::testing::WithParamInterface<PlaceCase> {};

// Work area 0, 40, 1024, 768 on a 1024 x 768 screen; the free frame is 4, 27, 4, 4.
const PlaceCase kPlaces[] = {
    {"fill the work area", 2, {{16, 1}}, 0, {0, 40, 1024, 768}},
    {"fill the monitor", 2, {{16, 2}}, 0, {0, 0, 1024, 768}},
    {"free at the corner", 2, {{6, 300}, {7, 300}, {10, 640}, {11, 480}}, 0x80000, {4, 67, 644, 547}},
    {"free kept", 2, {{6, 100}, {7, 100}, {10, 640}, {11, 480}}, 0, {100, 100, 740, 580}},
    {"free clamped right and down", 2, {{6, 5000}, {7, 5000}, {10, 640}, {11, 480}}, 0, {997, 768, 1637, 1248}},
    {"free clamped left and up", 2, {{6, uint32_t(-5000)}, {7, 0}, {10, 640}, {11, 480}}, 0, {-613, 67, 27, 547}},
    {"free limited in size", 2, {{6, 0}, {7, 67}, {10, 4000}, {11, 4000}}, 0, {0, 67, 1024, 768}},
    {"full screen is the display", 0, {}, 0, {0, 0, 1024, 768}},
    {"full screen with a size", 0, {{10, 800}, {11, 600}}, 0, {0, 0, 800, 600}},
};

// In the corner row 0x80000 ignores the stored 300, 300 and uses the work area's corner plus the
// frame: left 0 + 4, top 40 + 27 = 67, then 640 x 480 to 644, 547. Clamping keeps 27 pixels in
// reach sideways: 1024 - 27 = 997 on the right, and a right edge of 27, so a left of -613, on the
// other side. The top stays between 67 and 768. An oversized window is cut to 1024 wide and 768 -
// 67 = 701 high.
TEST_P(Dx9PlaceTest, WindowRectangle) {
  const PlaceCase& c = GetParam();
  ASSERT_EQ(Create(), GR_DDI_OK);
  // No apply has run, so the display mode is filled in by hand; the full screen row without a size
  // takes its rectangle from it.
  Dev()->displayMode = {1024, 768, 60, HOST_GFX_FMT_X8R8G8B8};
  Dev()->mode = c.mode;
  // The script's mode must agree with the device's, and the options are stored under that same
  // mode.
  script.mode = c.mode;
  for (auto [option, value] : c.options) script.SetOption(c.mode, option, value);
  Dx9PlaceWindow(Dev(), c.mask);
  const HostWinRect& r = Dev()->windowRect;
  EXPECT_EQ(r.left, c.expected.left);
  EXPECT_EQ(r.top, c.expected.top);
  EXPECT_EQ(r.right, c.expected.right);
  EXPECT_EQ(r.bottom, c.expected.bottom);
  uint32_t v = 0;
  // The final placement is written back to the options, after any clamping. Options are unsigned,
  // so a left of -613 has to be read back through int32_t.
  EXPECT_TRUE(script.Option(c.mode, 6, &v) && int32_t(v) == r.left);
  EXPECT_TRUE(script.Option(c.mode, 11, &v) && int32_t(v) == r.bottom - r.top);
}

INSTANTIATE_TEST_SUITE_P(Placements, Dx9PlaceTest, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

TEST_F(Dx9DeviceTest, AFullScreenWindowAwayFromTheOriginIsFatal) {
  ASSERT_EQ(Create(), GR_DDI_OK);
  Dev()->mode = DX9_MODE_FULL_SCREEN;
  script.mode = DX9_MODE_FULL_SCREEN;
  // Option 6 is the left edge, so the full-screen window would start at x = 10.
  script.SetOption(0, 6, 10);
  EXPECT_XQ_ASSERT(Dx9MoveWindow(Dev()), "away from the origin");
}

TEST_F(Dx9DeviceTest, ViewportFractionsCountUpFromTheBottom) {
  script.SetOption(2, 10, 640);
  script.SetOption(2, 11, 480);
  CreateAndApply();
  ASSERT_EQ(Dev()->backBufferDesc.height, 480u);
  // The order is left, bottom, right, top. This is the lower half: the top fraction 0.5 lies (1 -
  // 0.5) * 480 = 240 rows down, so the viewport is 0, 240 with a size of 640 x 240.
  const float lower[4] = {0, 0, 1, 0.5f};
  std::memcpy(Dev()->viewport, lower, sizeof lower);
  rec.ClearLog();
  EXPECT_EQ(Dx9ApplyViewport(Dev()), GR_DDI_OK);
  ASSERT_EQ(rec.Calls().size(), 1u);
  const auto& a = rec.Calls()[0].args;
  EXPECT_EQ((std::vector<uint64_t>{a[0], a[1], a[2], a[3]}), (std::vector<uint64_t>{0, 240, 640, 240}));

  // A render-target texture's size is used when the renderer knows it.
  script.textures[9] = {64, 32, std::vector<uint32_t>(64 * 32)};
  Dev()->renderTarget = 9;
  // The right half of the 64 x 32 texture: x is 0.5 * 64 = 32, with a width of 32 and the full
  // height of 32.
  const float right[4] = {0.5f, 0, 1, 1};
  std::memcpy(Dev()->viewport, right, sizeof right);
  rec.ClearLog();
  Dx9ApplyViewport(Dev());
  const auto& b = rec.Calls()[0].args;
  EXPECT_EQ((std::vector<uint64_t>{b[0], b[1], b[2], b[3]}), (std::vector<uint64_t>{32, 0, 32, 32}));
}

// ---- Window procedure -------------------------------------------------------------

uint32_t g_imeMessages = 0;
bool CountImeMessage(HWin, uint32_t, uintptr_t, intptr_t) {
  ++g_imeMessages;
  return true;
}

TEST_F(Dx9DeviceTest, MovesAndSizesOutsideAnApplyAskForChanges) {
  CreateAndApply();
  // The low 16 bits hold x and the high 16 bits y. Going through uint16_t keeps the sign bits of
  // -20 out of y's half.
  HostSendMessage(Win(), HOST_MSG_MOVE, 0, intptr_t(uint32_t(uint16_t(-20)) | 30u << 16));
  // Bit n of the mark stands for option n, so a move marks 6 and 7, and a size marks 10 and 11.
  EXPECT_EQ(script.marked, 1u << 6 | 1u << 7);
  uint32_t v = 0;
  EXPECT_TRUE(script.Option(2, 6, &v) && int32_t(v) == -20);
  script.marked = 0;
  HostSendMessage(Win(), HOST_MSG_SIZE, 0, intptr_t(800 | 600 << 16));
  EXPECT_EQ(script.marked, 1u << 10 | 1u << 11);
  script.marked = 0;
  HostSendMessage(Win(), HOST_MSG_SIZE, HOST_SIZE_MAXIMIZED, intptr_t(800 | 600 << 16));
  EXPECT_EQ(script.marked, 0u);
  // The apply's own moves are not changes asked for.
  script.SetOption(2, 6, 50);
  Apply(0x2400);
  EXPECT_EQ(script.marked, 0u);
}

TEST_F(Dx9DeviceTest, AltEnterSwitchesBetweenWindowedAndFullScreen) {
  CreateAndApply();
  // Alt+Enter reaches the window as the key menu command with the carriage return as its
  // character.
  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, '\r');
  EXPECT_EQ(Dev()->mode, DX9_MODE_FULL_SCREEN);
  EXPECT_TRUE(HostWinIsTopMost(Win()));
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), 1u);
  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, '\r');
  EXPECT_EQ(Dev()->mode, DX9_MODE_WINDOWED);
  EXPECT_FALSE(HostWinIsTopMost(Win()));
  // Alt alone, or with another key: handled, no menu, no switch.
  EXPECT_EQ(HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, 0), 0);
  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, 'x');
  EXPECT_EQ(Dev()->mode, DX9_MODE_WINDOWED);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::Reset), 2u);
  // Maximising restores a minimised window into full screen.
  HostWinSetMinimized(Win(), true);
  EXPECT_EQ(HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_MAXIMIZE, 0), 0);
  EXPECT_FALSE(HostWinIsMinimized(Win()));
  EXPECT_EQ(Dev()->mode, DX9_MODE_FULL_SCREEN);
}

TEST_F(Dx9DeviceTest, AFailedSwitchToFullScreenRetriesWithoutARefreshRateThenReturns) {
  // A refresh rate for full screen, option 8 of mode 0, gives the retry a value to drop and to put
  // back.
  script.SetOption(0, 8, 75);
  CreateAndApply();
  // Full-screen resets fail; windowed ones take.
  rec.AddFault(HOST_GFX_ERR_NOT_AVAILABLE,
               [this](const HostGfxCall& call) { return call.op == HostGfxOp::Reset && script.mode == 0; }, 0);
  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, '\r');
  EXPECT_EQ(Dev()->mode, DX9_MODE_WINDOWED);
  EXPECT_EQ(Dev()->lost, 0u);
  std::vector<std::string> modes;
  // Keeps the lines that begin with a mode change or a write of that rate. They show the order:
  // full screen at 75, the rate set to 0 and full screen tried again, then 75 restored and
  // windowed mode taken up, which succeeds and leaves the device not lost.
  for (const std::string& line : script.log)
    if (line.rfind("mode", 0) == 0 || line.rfind("set 0 8", 0) == 0) modes.push_back(line);
  EXPECT_EQ(modes, (std::vector<std::string>{"mode 0 0", "mode 0 0", "set 0 8 0 0", "mode 0 0", "mode 0 0",
                                              "set 0 8 75 0", "mode 2 0", "mode 2 0"}));
}

TEST_F(Dx9DeviceTest, AltEnterInHiddenModeDoesNothing) {
  // The mode is set in the script before the creation, because the device takes its mode from the
  // renderer during the first apply.
  script.mode = DX9_MODE_HIDDEN;
  CreateAndApply();
  EXPECT_EQ(Dev()->mode, DX9_MODE_HIDDEN);
  EXPECT_FALSE(HostWinIsVisible(Win()));
  rec.ClearLog();
  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, '\r');
  EXPECT_EQ(Dev()->mode, DX9_MODE_HIDDEN);
  EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(Dx9DeviceTest, MessagesOfAShownWindowReachTheInputLayerAndCloseDoesNotDestroy) {
  CreateAndApply();
  OsImeLayer layer{CountImeMessage, nullptr, nullptr, nullptr};
  OsInputSetImeLayer(&layer);
  g_imeMessages = 0;
  const uint32_t messages[] = {HOST_MSG_CLOSE, HOST_MSG_KEYDOWN, HOST_MSG_ERASEBKGND, HOST_MSG_MOUSEMOVE};
  for (uint32_t m : messages) HostSendMessage(Win(), m, 0, 0);
  // The layer is a local variable, so its pointer must be withdrawn before the test returns.
  OsInputSetImeLayer(nullptr);
  EXPECT_EQ(g_imeMessages, std::size(messages));
  EXPECT_TRUE(HostWinIsWindow(Win()));
  // A non-zero answer tells the system that the background needs no erasing.
  EXPECT_EQ(HostSendMessage(Win(), HOST_MSG_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(HostSendMessage(Win(), HOST_MSG_NCHITTEST, 0, 0), 0);  // only full screen answers it
}

TEST_F(Dx9DeviceTest, ActivationHidesTheStickyKeysHotkeyAndClipsInFullScreen) {
  CreateAndApply();
  HostStickyKeysSet(0x7);
  HostSendMessage(Win(), HOST_MSG_ACTIVATEAPP, 1, 0);
  // Activation clears bit 0x4, the hotkey, and remembers the old flags: 0x7 becomes 0x3, and
  // deactivation brings 0x7 back.
  EXPECT_EQ(HostStickyKeysGet(), 0x3u);
  HostSendMessage(Win(), HOST_MSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(HostStickyKeysGet(), 0x7u);
  HostStickyKeysSet(0x3);
  HostSendMessage(Win(), HOST_MSG_ACTIVATEAPP, 1, 0);
  HostStickyKeysSet(0x1);  // changed by the user meanwhile: not overwritten
  HostSendMessage(Win(), HOST_MSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(HostStickyKeysGet(), 0x1u);

  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, '\r');
  HostSendMessage(Win(), HOST_MSG_ACTIVATEAPP, 1, 0);
  int32_t l, t, r, b;
  HostCursorGetClip(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{0, 0, 1024, 768}));
  HostSendMessage(Win(), HOST_MSG_ACTIVATEAPP, 0, 0);
  HostCursorGetClip(&l, &t, &r, &b);
  EXPECT_EQ(r, 1024);
}

// ---- Cursor and gamma --------------------------------------------------------------

TEST_F(Dx9DeviceTest, CursorMaskAndColourInBothDepths) {
  CreateAndApply();
  GrScripted::Texture t{32, 32, std::vector<uint32_t>(32 * 32)};
  // Every third pixel has alpha 0x80 and the others 0x7F, one on each side of the limit between
  // opaque and transparent.
  for (uint32_t i = 0; i < 32 * 32; ++i) t.argb[i] = (i % 3 == 0 ? 0x80000000u : 0x7F000000u) | 0x00F81C08u;
  script.textures[5] = t;
  Dev()->cursorTexture = 5;
  Dev()->hotX = 3;
  Dev()->hotY = 4;
  for (uint32_t format : {HOST_GFX_FMT_X8R8G8B8, HOST_GFX_FMT_R5G6B5}) {
    Dev()->displayMode.format = format;
    Dx9BuildCursor(Dev());
    HCursorImage shape = HostCursorGetShape();
    ASSERT_NE(shape, 0u);
    EXPECT_EQ(HostWinGetClassCursor(Win()), shape);
    HostCursorDesc desc;
    uint8_t pixels[4096];
    ASSERT_TRUE(HostCursorRead(shape, &desc, pixels));
    const bool deep = format == HOST_GFX_FMT_X8R8G8B8;
    EXPECT_EQ(desc.bitsPerPixel, deep ? 32u : 16u);
    EXPECT_EQ(desc.hotX, 3);
    EXPECT_EQ(desc.hotY, 4);
    for (uint32_t i = 0; i < 32 * 32; ++i) {
      const bool opaque = i % 3 == 0;
      // The mask holds one bit per pixel, highest bit first, and 1 means transparent. Pixel 10 is
      // bit 5 of byte 1. Rows of 32 pixels fill 4 bytes exactly, so no padding enters the index.
      EXPECT_EQ((desc.andMask[i / 8] >> (7 - i % 8)) & 1, opaque ? 0 : 1) << i;
      uint32_t colour = 0;
      std::memcpy(&colour, pixels + i * (deep ? 4 : 2), deep ? 4 : 2);
      // In 16 bits, red 0xF8 gives 31, green 0x1C gives 7 and blue 0x08 gives 1: 0xF800 + 0xE0 + 1
      // = 0xF8E1. Transparent pixels must be 0, since any other colour under a set mask bit would
      // alter the screen behind the cursor.
      EXPECT_EQ(colour, !opaque ? 0u : deep ? 0x80F81C08u : 0xF8E1u) << i;
    }
  }
  // The handle is kept to show that removing the cursor texture also destroys the old image:
  // reading it must fail afterwards.
  const HCursorImage last = HostCursorGetShape();
  Dev()->cursorTexture = DX9_NONE;
  Dx9BuildCursor(Dev());
  EXPECT_EQ(HostCursorGetShape(), 0u);
  EXPECT_EQ(HostWinGetClassCursor(Win()), 0u);
  HostCursorDesc gone;
  uint8_t pixels[4096];
  EXPECT_FALSE(HostCursorRead(last, &gone, pixels));
}

TEST_F(Dx9DeviceTest, ACursorTextureLargerThanACursorMakesNone) {
  CreateAndApply();
  script.textures[5] = {64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu)};
  Dev()->cursorTexture = 5;
  Dx9BuildCursor(Dev());
  EXPECT_EQ(HostCursorGetShape(), 0u);
}

TEST_F(Dx9DeviceTest, GammaRamp) {
  script.SetOption(2, 4, 65536);
  CreateAndApply();
  Dev()->adapter.features |= DX9_FEATURE_GAMMA;
  Apply(0x20);
  // The option is 16.16 fixed point, so 65536 is a gamma of 1.0 and the ramp is linear: i * 65535
  // / 255 = i * 257.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(Dev()->gamma.red[i], i * 257) << i;
  Apply(0x20);
  // Applying the same gamma again expects the last red and blue entries one lower than 255 * 257 =
  // 65535, so the second ramp differs from the first.
  EXPECT_EQ(Dev()->gamma.red[255], 65534);
  EXPECT_EQ(Dev()->gamma.blue[255], 65534);
  EXPECT_EQ(Dev()->gamma.green[254], 254 * 257);
  // 2.0: entry 128 is floor(sqrt(128 / 255) * 65535).
  script.SetOption(2, 4, 131072);
  Apply(0x20);
  EXPECT_EQ(Dev()->gamma.red[128], 46431);
  // Without the feature bit nothing is set.
  Dev()->adapter.features &= ~DX9_FEATURE_GAMMA;
  rec.ClearLog();
  Apply(0x20);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::SetGammaRamp), 0u);
}

// ---- Input-method table and destruction ------------------------------------------------

std::vector<std::string> g_ime;
// Starts at 1 so that the 0 expected later can come just from initialize having run with a device
// present and no window made yet.
HWin g_imeWindowAtInit = 1;

TEST_F(Dx9DeviceTest, InputMethodOrder) {
  g_ime.clear();
  g_dx9Ime.initialize = [] {
    g_ime.push_back("init");
    Dx9Device* d = Dx9DeviceAt(0);
    g_imeWindowAtInit = d ? d->window : 1;
    // The value returned here is the state that the table's later calls receive, which is why
    // attach and detach log 77.
    return uintptr_t(77);
  };
  g_dx9Ime.attachWindow = [](uintptr_t state, HWin win) {
    g_ime.push_back("attach " + std::to_string(state) + (HostWinIsWindow(win) ? " window" : " none"));
  };
  g_dx9Ime.detachWindow = [](uintptr_t state, HWin) { g_ime.push_back("detach " + std::to_string(state)); };
  g_dx9Ime.setFullScreen = [](uintptr_t, int full) { g_ime.push_back("full " + std::to_string(full)); };
  CreateAndApply();
  EXPECT_EQ(g_imeWindowAtInit, 0u);
  HostSendMessage(Win(), HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, '\r');
  Run({GrTypedRecord{GR_CMD_DESTROY_DEVICE, {}, {}}});
  EXPECT_EQ(g_ime, (std::vector<std::string>{"init", "attach 77 window", "full 0", "full 1", "detach 77"}));
}

TEST_F(Dx9DeviceTest, DestroyReleasesEverythingAndTheLastWindowPostsQuit) {
  CreateAndApply();
  // The handle is copied first, because after the destroy there is no device left to ask for it.
  HWin win = Win();
  EXPECT_EQ(Run({GrTypedRecord{GR_CMD_DESTROY_DEVICE, {}, {}}}), 0u);
  EXPECT_FALSE(HostWinIsWindow(win));
  EXPECT_EQ(Dx9BindUsers(), 0u);
  EXPECT_EQ(Dx9VisibleWindows(), 0u);
  EXPECT_TRUE(DrainUntilQuit());
}

TEST_F(Dx9DeviceTest, DestroyDuringAnApplyIsFatal) {
  CreateAndApply();
  g_onHook = [](uint32_t slot, Dx9Device* device) {
    if (slot == DX9_HOOK_SHADER_LEVEL) Dx9CmdDestroy(device, nullptr, 0);
  };
  EXPECT_XQ_ASSERT(Apply(0x1000), "destroyed during an apply");
  g_onHook = nullptr;
  Dx9DeviceTestReset();
}

TEST_F(Dx9DeviceTest, NoAdapterOrNoDirect3D) {
  EXPECT_EQ(Run({{GR_CMD_CREATE_DEVICE, {7, uint64_t(uintptr_t(script.Table()))}, {}}}), GR_DDI_NO_DEVICE);
  EXPECT_EQ(Dx9BindUsers(), 0u);
  Dx9DdiTestReset();
  // The opener is replaced before Dx9BindExit drops the binding, so the next creation has to ask
  // the opener that yields nothing.
  HostGfxSetOpener([]() -> HostGfx* { return nullptr; });
  Dx9BindExit();
  EXPECT_EQ(Create(), GR_DDI_NO_DIRECT3D);
  Dx9DdiTestReset();
}

}  // namespace
