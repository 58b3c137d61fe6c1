// The adapter list: feature words from configured adapters, video memory, and
// the query (26) and mode (27) records through the renderer's entry points.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The opener given to HostGfxSetOpener is a plain function pointer and carries no state, so the
// current recorder reaches OpenRecorder through this global. The fixture's Bind points it at the
// recorder it owns, and TearDown clears it after unbinding. OpenRecorder dereferences it
// unchecked, so it must be set before a binding opens the host.
HostGfxRecorder* g_recorder = nullptr;
HostGfx* OpenRecorder() { return g_recorder->Open(); }
// Stands for a machine where the host graphics interface cannot be opened. Tests install it after
// Dx9BindExit, since a live binding would otherwise go on answering.
HostGfx* OpenNothing() { return nullptr; }

constexpr uint32_t kMiB = 1u << 20;
constexpr uint16_t kWindows8 = 0x0206;
constexpr uint16_t kWindows98 = 0x0A04;

// The default adapter's word: always, hardware type, rasterization and
// transform, gamma, anisotropy 4/8/16, linear and cube point mips, pixel and
// vertex shaders 1.1 in use, non-power-of-two, 2 and 4 samples.
constexpr uint32_t kDefaultFeatures = 0x2C0D5FF;

// The default arguments give a plain adapter whose features are kDefaultFeatures. Tests pass other
// ids to reach behaviour that depends on the vendor or device.
HostGfxAdapterDesc Adapter(uint32_t vendor = 0x1AF4, uint32_t device = 0x0010) {
  HostGfxAdapterDesc a = HostGfxDefaultAdapter();
  a.id.vendorId = vendor;
  a.id.deviceId = device;
  return a;
}

class Dx9EnumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entries' video memory figure outlives a binding, so without this reset a test would see
    // the memory of an adapter from an earlier one.
    Dx9EnumTestReset();
    Dx9CompatTestSetVersionWord(kWindows8);
  }
  void TearDown() override {
    // Unbinding comes first, while the recorder is still alive: rec is a member and is destroyed
    // only after TearDown returns.
    Dx9BindExit();
    HostGfxSetOpener(nullptr);
    g_recorder = nullptr;
    Dx9EnumTestReset();
    Dx9CompatTestSetVersionWord(0);
    Dx9DdiTestReset();
  }
  // Binds a new recorder offering these adapters.
  void Bind(std::vector<HostGfxAdapterDesc> adapters) {
    // Assigning rec below destroys the previous recorder, so the renderer has to let go of it
    // first. This also lets a test call Bind repeatedly.
    Dx9BindExit();
    rec = std::make_unique<HostGfxRecorder>(std::move(adapters));
    g_recorder = rec.get();
    HostGfxSetOpener(OpenRecorder);
    // ASSERT_EQ needs a function returning void, and a failure here leaves Bind alone: the calling
    // test carries on, unbound.
    ASSERT_EQ(Dx9Bind(), 1);
  }
  // The index counts entries in the renderer's list, which can differ from the host's ordinal when
  // adapters were left out. A failed lookup is recorded as a test failure and gives back a zeroed
  // entry.
  Dx9AdapterEntry Entry(uint32_t index) {
    Dx9AdapterEntry e{};
    EXPECT_EQ(Dx9GetAdapterEntry(index, &e), 1);
    return e;
  }
  std::unique_ptr<HostGfxRecorder> rec;
};

// ---- Feature words ----------------------------------------------------------------------

struct FeatureCase {
  const char* name;
  // Receives a descriptor already made by Adapter() and edits it, or replaces it whole to change
  // the ids. A replacement must come before other edits, because it discards them.
  std::function<void(HostGfxAdapterDesc&)> adapter;
  uint32_t add, remove;            // against kDefaultFeatures
  // Zero means that vertex shaders end up off. The test then also expects no second constant
  // figure and the adapter's own version left in the entry.
  uint32_t vsConstants;
  std::array<uint32_t, DX9_AA_LEVELS> quality;  // nonMaskable is set when any is
  // Flags that must be present in the entry; further flags that happen to be set are not checked.
  uint32_t compatHas = DX9_COMPAT_NO_USER_CLIP;
  uint16_t versionWord = kWindows8;
};

// Also serves as the marker for "non-maskable sampling not used": the test expects nonMaskable to
// be 0 exactly when a case names this list.
constexpr std::array<uint32_t, 5> kNoList = {0, 0, 0, 0, 0};
// Indexed by antialiasing level. The list follows from the vendor and not from the number of
// quality levels reported: the nvidia cases with 1 and 2 levels both expect it, and the other
// vendor's cases with 0, 1 and 2 levels all expect kOtherList.
constexpr std::array<uint32_t, 5> kNvidiaList = {0, 0, 1, 2, 2};
constexpr std::array<uint32_t, 5> kOtherList = {0, 0, 0, 1, 1};
constexpr uint32_t kAniso = DX9_FEATURE_ANISO_4 | DX9_FEATURE_ANISO_8 | DX9_FEATURE_ANISO_16;
constexpr uint32_t kVs = DX9_FEATURE_VS_1_1 | DX9_FEATURE_VS_USED;
constexpr uint32_t kMsaa = DX9_FEATURE_MSAA_2 | DX9_FEATURE_MSAA_3 | DX9_FEATURE_MSAA_4 | DX9_FEATURE_MSAA_8;

// Puts the single-sample type in front, so a case lists just the multisample types it offers. An
// empty list therefore means an adapter that can draw without multisampling and nothing more.
std::vector<HostGfxMultiSample> Samples(std::vector<HostGfxMultiSample> list) {
  list.insert(list.begin(), {HOST_GFX_MULTISAMPLE_NONE, 1});
  return list;
}

// Built once, on the first call, and shared by reference. The constant counts show a clamp to 96
// through 256: 64 gives 96, 100 stays 100 and 300 gives 256. The anisotropy cases show thresholds
// rather than exact matches: a maximum of 7 still earns the bit for 4, while 3 earns none.
const std::vector<FeatureCase>& FeatureCases() {
  static const std::vector<FeatureCase> cases = {
      {"the default adapter", [](HostGfxAdapterDesc&) {}, 0, 0, 256, kNoList},
      {"pixel shader 2.0", [](HostGfxAdapterDesc& a) { a.caps.pixelShaderVersion = HostGfxPsVersion(2, 0); },
       DX9_FEATURE_PS_1_4 | DX9_FEATURE_PS_2_0, 0, 256, kNoList},
      {"pixel shader 1.4", [](HostGfxAdapterDesc& a) { a.caps.pixelShaderVersion = HostGfxPsVersion(1, 4); },
       DX9_FEATURE_PS_1_4, 0, 256, kNoList},
      {"300 constants store 256", [](HostGfxAdapterDesc& a) { a.caps.maxVertexShaderConst = 300; }, 0, 0, 256,
       kNoList},
      {"64 constants store 96", [](HostGfxAdapterDesc& a) { a.caps.maxVertexShaderConst = 64; }, 0, 0, 96, kNoList},
      {"100 constants store 100", [](HostGfxAdapterDesc& a) { a.caps.maxVertexShaderConst = 100; }, 0, 0, 100,
       kNoList},
      {"vertex shaders without pixel shader 1.1 are cleared",
       [](HostGfxAdapterDesc& a) { a.caps.pixelShaderVersion = HostGfxPsVersion(1, 0); }, 0,
       DX9_FEATURE_PS_1_1 | kVs, 0, kNoList},
      {"no vertex shaders", [](HostGfxAdapterDesc& a) { a.caps.vertexShaderVersion = HostGfxVsVersion(0, 0); }, 0,
       kVs, 0, kNoList},
      {"compatibility 0x10 clears anisotropy", [](HostGfxAdapterDesc& a) { a = Adapter(0x1002, 0x4237); }, 0, kAniso,
       256, kNoList, DX9_COMPAT_NO_ANISO},
      {"anisotropy 8", [](HostGfxAdapterDesc& a) { a.caps.maxAnisotropy = 8; }, 0, DX9_FEATURE_ANISO_16, 256,
       kNoList},
      {"anisotropy 4", [](HostGfxAdapterDesc& a) { a.caps.maxAnisotropy = 7; }, 0,
       DX9_FEATURE_ANISO_8 | DX9_FEATURE_ANISO_16, 256, kNoList},
      {"anisotropy 3", [](HostGfxAdapterDesc& a) { a.caps.maxAnisotropy = 3; }, 0, kAniso, 256, kNoList},
      {"no anisotropic filter",
       [](HostGfxAdapterDesc& a) { a.caps.textureFilterCaps &= ~HOST_GFX_FILTERCAPS_MIN_ANISOTROPIC; }, 0, kAniso,
       256, kNoList},
      {"no linear mips", [](HostGfxAdapterDesc& a) { a.caps.textureFilterCaps &= ~HOST_GFX_FILTERCAPS_MIP_LINEAR; },
       0, DX9_FEATURE_MIP_LINEAR, 256, kNoList},
      {"no point mips for cubes", [](HostGfxAdapterDesc& a) { a.caps.cubeTextureFilterCaps = 0; }, 0,
       DX9_FEATURE_CUBE_MIP_POINT, 256, kNoList},
      {"no full-screen gamma", [](HostGfxAdapterDesc& a) { a.caps.caps2 = 0; }, 0, DX9_FEATURE_GAMMA, 256, kNoList},
      {"power-of-two textures only", [](HostGfxAdapterDesc& a) { a.caps.textureCaps = HOST_GFX_TEXCAPS_POW2; }, 0,
       DX9_FEATURE_NONPOW2, 256, kNoList},
      {"no power-of-two rule at all", [](HostGfxAdapterDesc& a) { a.caps.textureCaps = 0; }, 0, 0, 256, kNoList},
      {"no hardware transform",
       [](HostGfxAdapterDesc& a) { a.caps.devCaps = HOST_GFX_DEVCAPS_HW_RASTERIZATION; }, 0, DX9_FEATURE_HW_TNL, 256,
       kNoList},
      {"Windows 98 clears pixel shader 1.1 and vertex shaders", [](HostGfxAdapterDesc&) {}, 0,
       DX9_FEATURE_PS_1_1 | kVs, 0, kNoList, DX9_COMPAT_NO_PS_1_1 | DX9_COMPAT_NO_VS, kWindows98},
      {"forced vertex shaders on an adapter without them",
       [](HostGfxAdapterDesc& a) {
         // Neither vertex shaders nor hardware transform is offered, yet the word is expected
         // unchanged. The same devCaps clear DX9_FEATURE_HW_TNL in the "no hardware transform"
         // case; here the compatibility flags for these ids keep that bit and supply vertex shader
         // 1.1 with 256 constants.
         a = Adapter(0x8086, 0x2582);
         a.caps.vertexShaderVersion = 0;
         a.caps.devCaps = HOST_GFX_DEVCAPS_HW_RASTERIZATION;
       },
       0, 0, 256, kNoList, DX9_COMPAT_FORCE_VS_1_1 | DX9_COMPAT_SOFTWARE_VP},
      {"2, 3, 4 and 8 samples",
       [](HostGfxAdapterDesc& a) { a.multiSample = Samples({{2, 1}, {3, 1}, {4, 1}, {8, 1}}); },
       DX9_FEATURE_MSAA_3 | DX9_FEATURE_MSAA_8, 0, 256, kNoList},
      {"3 samples alone leave the non-maskable type unexamined",
       [](HostGfxAdapterDesc& a) { a.multiSample = Samples({{3, 1}, {HOST_GFX_MULTISAMPLE_NONMASKABLE, 4}}); },
       DX9_FEATURE_MSAA_3, DX9_FEATURE_MSAA_2 | DX9_FEATURE_MSAA_4, 256, kNoList},
      {"non-maskable, another vendor, 2 levels",
       [](HostGfxAdapterDesc& a) { a.multiSample = Samples({{HOST_GFX_MULTISAMPLE_NONMASKABLE, 2}}); }, 0, 0, 256,
       kOtherList},
      {"non-maskable, another vendor, no level",
       [](HostGfxAdapterDesc& a) { a.multiSample = Samples({{HOST_GFX_MULTISAMPLE_NONMASKABLE, 0}}); }, 0,
       DX9_FEATURE_MSAA_4, 256, kOtherList},
      {"non-maskable beside 8 samples",
       [](HostGfxAdapterDesc& a) { a.multiSample = Samples({{8, 1}, {HOST_GFX_MULTISAMPLE_NONMASKABLE, 1}}); },
       DX9_FEATURE_MSAA_8, 0, 256, kOtherList},
      {"non-maskable, nvidia, 2 levels",
       [](HostGfxAdapterDesc& a) {
         // For this vendor the 4-sample bit needs two quality levels: with 2 it stays and with 1,
         // in the next case, it goes. For another vendor one level is enough and zero clears it.
         // The 3-sample bit is gained here as well, though the adapter lists no 3-sample type.
         a = Adapter(0x10DE, 0x0001);
         a.multiSample = Samples({{HOST_GFX_MULTISAMPLE_NONMASKABLE, 2}});
       },
       DX9_FEATURE_MSAA_3, 0, 256, kNvidiaList},
      {"non-maskable, nvidia, 1 level",
       [](HostGfxAdapterDesc& a) {
         a = Adapter(0x10DE, 0x0001);
         a.multiSample = Samples({{HOST_GFX_MULTISAMPLE_NONMASKABLE, 1}});
       },
       DX9_FEATURE_MSAA_3, DX9_FEATURE_MSAA_4, 256, kNvidiaList},
      {"no multisampling", [](HostGfxAdapterDesc& a) { a.multiSample = Samples({}); }, 0, kMsaa, 256, kNoList},
      {"compatibility 0x200 skips the checks",
       [](HostGfxAdapterDesc& a) {
         // The default sample types stay in the descriptor, so the missing bits come from the
         // compatibility flag and not from a lack of support. The test confirms this by counting
         // no multisample checks.
         a = Adapter(0x10DE, 0x0020);
         a.id.driverVersion = Dx9DriverVersion(6, 14, 10, 5670);
       },
       0, kMsaa, 256, kNoList, DX9_COMPAT_NO_MSAA},
      {"no user clip planes", [](HostGfxAdapterDesc& a) { a.caps.maxUserClipPlanes = 0; }, 0, 0, 256, kNoList,
       DX9_COMPAT_NO_USER_CLIP},
      {"a present that does not wait for the refresh",
       [](HostGfxAdapterDesc& a) { a.caps.presentWaitsForRefresh = 0; }, DX9_FEATURE_PRESENT_NO_WAIT, 0, 256,
       kNoList},
  };
  return cases;
}

// Runs the whole table, binding a new recorder for each case. The video memory figure is not reset
// between cases, so it is not examined here.
TEST_F(Dx9EnumTest, FeatureWords) {
  for (const FeatureCase& c : FeatureCases()) {
    SCOPED_TRACE(c.name);
    HostGfxAdapterDesc desc = Adapter();
    c.adapter(desc);
    // Has to precede Bind, so that the entry's compatibility flags are worked out under this
    // case's Windows version.
    Dx9CompatTestSetVersionWord(c.versionWord);
    Bind({desc});
    ASSERT_EQ(Dx9AdapterCount(), 1u);
    Dx9AdapterEntry e = Entry(0);
    // Removal is applied last, so a bit named in both add and remove would be expected clear. The
    // comparison covers the whole word, which also catches bits a case did not mean to change.
    EXPECT_EQ(e.features, (kDefaultFeatures | c.add) & ~c.remove) << std::hex << e.features;
    EXPECT_EQ(e.compatFlags & c.compatHas, c.compatHas) << std::hex << e.compatFlags;
    EXPECT_EQ(e.vsConstants, c.vsConstants);
    EXPECT_EQ(e.vsSecond, c.vsConstants ? 128u : 0u);
    // With vertex shaders on, the entry holds 1.1 whatever the adapter reports, even 0 in the
    // forced case. With them off, the reported version stays, as in the Windows 98 case.
    EXPECT_EQ(e.vsVersion, c.vsConstants ? HostGfxVsVersion(1, 1) : desc.caps.vertexShaderVersion);
    // The entry holds a built-in array, which would not compare by value; the copy gives gtest
    // something it can compare and print.
    std::array<uint32_t, DX9_AA_LEVELS> quality;
    std::copy(std::begin(e.nonMaskableQuality), std::end(e.nonMaskableQuality), quality.begin());
    EXPECT_EQ(quality, c.quality);
    EXPECT_EQ(e.nonMaskable, c.quality != kNoList ? 1u : 0u);
    if (c.compatHas & DX9_COMPAT_NO_MSAA) EXPECT_EQ(rec->CountCalls(HostGfxOp::CheckMultiSample), 0u);
  }
}

TEST_F(Dx9EnumTest, TheEntryCarriesTheAdaptersFigures) {
  HostGfxAdapterDesc desc = Adapter(0x10DE, 0x0324);
  // Stages and simultaneous textures differ on purpose: the entry's textureStages is the smaller
  // of the two, so 6 and 4 give 4.
  desc.caps.maxTextureBlendStages = 6;
  desc.caps.maxSimultaneousTextures = 4;
  desc.caps.maxUserClipPlanes = 3;
  Bind({desc});
  Dx9AdapterEntry e = Entry(0);
  EXPECT_EQ(e.ordinal, 0u);
  EXPECT_EQ(e.deviceType, HOST_GFX_DEVTYPE_HAL);
  EXPECT_EQ(e.textureStages, 4u);
  EXPECT_EQ(e.clipPlanes, 3u);
  EXPECT_EQ(e.psVersion, HostGfxPsVersion(1, 1));
  EXPECT_EQ(e.vendorId, 0x10DEu);
  EXPECT_EQ(e.deviceId, 0x0324u);
  EXPECT_EQ(e.classValue1, 0u);
  EXPECT_EQ(e.classValue2, 1u);
  EXPECT_EQ(std::u16string(e.vendorName), u"nvidia");
  EXPECT_EQ(e.videoMemory, 256 * kMiB);
}

// Calls Dx9FeatureWord directly on a hand-made entry, without a binding, because this pairing of
// flags is wanted in isolation. Forcing vertex shaders requires software vertex processing; once
// that flag is added, the same entry yields both vertex shader bits.
TEST_F(Dx9EnumTest, ForcedVertexShadersWithoutSoftwareProcessingAreFatal) {
  Dx9AdapterEntry e{};
  e.deviceType = HOST_GFX_DEVTYPE_HAL;
  e.compatFlags = DX9_COMPAT_FORCE_VS_1_1;
  // Vertex shaders are cleared on an adapter below pixel shader 1.1, so the entry has to state
  // that version.
  e.psVersion = HostGfxPsVersion(1, 1);
  HostGfxCaps caps = HostGfxDefaultAdapter().caps;
  EXPECT_XQ_ASSERT(Dx9FeatureWord(&e, caps), "forced vertex shaders");
  e.compatFlags |= DX9_COMPAT_SOFTWARE_VP;
  EXPECT_EQ(Dx9FeatureWord(&e, caps) & kVs, kVs);
}

TEST_F(Dx9EnumTest, AdaptersThatCannotDrawAreLeftOut) {
  HostGfxAdapterDesc reference = Adapter();
  reference.caps.deviceType = 2;  // no hardware device: its caps query fails
  HostGfxAdapterDesc software = Adapter();
  // Without the hardware rasterization bit the adapter is dropped, even though its caps query
  // succeeds.
  software.caps.devCaps = 0;
  HostGfxAdapterDesc good = Adapter(0x1002, 0x4337);
  std::strcpy(good.id.description, "Third");
  Bind({reference, software, good});
  ASSERT_EQ(Dx9AdapterCount(), 1u);
  // Entry 0 is the third host adapter: the list closes up over dropped adapters while ordinal
  // keeps the host's number. The query below takes the list index too, so index 0 answers "Third".
  EXPECT_EQ(Entry(0).ordinal, 2u);
  Dx9AdapterEntry none{};
  EXPECT_EQ(Dx9GetAdapterEntry(1, &none), 0);
  wchar name[8] = {};
  EXPECT_EQ(GrDeviceQueryBackEnd(GR_BACKEND_D3D9, 0, 8, name, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(name), u"Third");
  Dx9BindExit();
  EXPECT_EQ(Dx9AdapterCount(), 0u);
}

// ---- Video memory --------------------------------------------------------------------

TEST_F(Dx9EnumTest, VideoMemoryIsTheFirstAdaptersForEveryAdapterAndTheProcess) {
  HostGfxAdapterDesc first = Adapter(), second = Adapter();
  first.videoMemory = 256 * uint64_t(kMiB) + 12345;  // the diagnostics see whole megabytes
  second.videoMemory = 64 * kMiB;
  Bind({first, second});
  EXPECT_EQ(Entry(0).videoMemory, 256 * kMiB);
  EXPECT_EQ(Entry(1).videoMemory, 256 * kMiB);
  // A later binding keeps the figure.
  Bind({second});
  EXPECT_EQ(Entry(0).videoMemory, 256 * kMiB);
  // Dx9VideoMemory follows the present binding, whose first adapter has 64 MiB, while the entries
  // keep the 256 MiB found by the first binding.
  EXPECT_EQ(Dx9VideoMemory(), 64 * kMiB);
}

TEST_F(Dx9EnumTest, VideoMemorySources) {
  struct Case {
    const char* name;
    HostGfxAdapterDesc adapter;
    uint64_t reported;
    uint32_t diagnostics, entry;
  };
  // The diagnostics figure is in whole megabytes and is capped to fit 32 bits: 8 GiB becomes
  // 0xFFF00000, which is 4095 MiB. The entry takes that figure unless it is zero, when it falls
  // back to the exact bytes, so 0x80000 survives. Two compatibility flags replace the entry's
  // figure but leave the diagnostics one alone.
  const Case cases[] = {
      {"whole megabytes", Adapter(), 128 * uint64_t(kMiB), 128 * kMiB, 128 * kMiB},
      {"under a megabyte the exact figure", Adapter(), 0x80000, 0, 0x80000},
      {"nothing known", Adapter(), 0, 0, 0},
      {"beyond 32 bits", Adapter(), 8ull << 30, 0xFFF00000u, 0xFFF00000u},
      {"compatibility 0x8000000 takes 16 MiB", Adapter(0x8086, 0x7800), 512 * uint64_t(kMiB), 512 * kMiB,
       16 * kMiB},
      {"compatibility 0x10000000 takes 64 MiB", Adapter(0x8086, 0x2582), 512 * uint64_t(kMiB), 512 * kMiB,
       64 * kMiB},
  };
  // Taken by value because the reported memory is written into the case's adapter before binding.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in every round, since the entries would otherwise keep the memory figure of the first
    // case.
    Dx9EnumTestReset();
    c.adapter.videoMemory = c.reported;
    Bind({c.adapter});
    EXPECT_EQ(Dx9DxDiagVideoMemory(), c.diagnostics);
    EXPECT_EQ(Entry(0).videoMemory, c.entry);
  }
  Dx9BindExit();
  HostGfxSetOpener(OpenNothing);
  EXPECT_EQ(Dx9VideoMemory(), 0u);
}

// ---- Records 26 and 27 ------------------------------------------------------------------

TEST_F(Dx9EnumTest, TheQueryAnswersNameFeaturesAndMemory) {
  Bind({Adapter(), Adapter()});
  wchar name[32];
  uint32_t features = 0, memory = 0;
  EXPECT_EQ(GrDeviceQueryBackEnd(GR_BACKEND_D3D9, 1, 32, name, &features, &memory), 1);
  EXPECT_EQ(std::u16string(name), u"Host graphics adapter");
  EXPECT_EQ(features, kDefaultFeatures);
  EXPECT_EQ(memory, 256 * kMiB);
  // The name is cut to the buffer, its terminator included.
  EXPECT_EQ(GrDeviceQueryBackEnd(GR_BACKEND_D3D9, 0, 5, name, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(name), u"Host");
  // Index 4 is past the two adapters, so the query returns 0. The last check shows that these
  // queries work without a drawing thread being started.
  EXPECT_EQ(GrDeviceQueryBackEnd(GR_BACKEND_D3D9, 4, 32, name, &features, &memory), 0);
  EXPECT_FALSE(Dx9HasDrawingThread());
}

TEST_F(Dx9EnumTest, QueryResultsAndNullAddresses) {
  Bind({Adapter()});
  // Builds the raw record and sends it straight to DdiProcess, so the exact result code can be
  // seen where GrDeviceQueryBackEnd gives 1 or 0. The fields not written stay zero, which makes
  // every result address null.
  auto query = [](uint32_t index, uint32_t nameLength) {
    uint8_t rec[GrRec::QUERY_BYTES] = {};
    GrWr32(rec, GR_CMD_SIZE, GrRec::QUERY_BYTES);
    GrWr32(rec, GR_CMD_TYPE, GR_CMD_QUERY_DEVICE);
    GrWr32(rec, GrRec::QUERY_INDEX, index);
    GrWr32(rec, GrRec::QUERY_NAME_LEN, nameLength);
    return DdiProcess(0, sizeof rec, rec);
  };
  // Every address null, a length given: nothing is written anywhere.
  EXPECT_EQ(query(0, 64), GR_DDI_OK);
  EXPECT_EQ(query(1, 0), GR_DDI_NO_DEVICE);
  // This rec is the fixture's recorder, not the byte buffer inside the lambda. A failing
  // identifier call is treated as fatal, unlike an index out of range, which merely returns a
  // code.
  rec->AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::AdapterIdentifier));
  EXPECT_XQ_ASSERT(query(0, 0), "!FAILED(result)");
  Dx9DdiTestReset();
  Dx9BindExit();
  HostGfxSetOpener(OpenNothing);
  // No host interface at all has its own result, distinct from the missing adapter above.
  EXPECT_EQ(query(0, 0), GR_DDI_NO_DIRECT3D);
}

TEST_F(Dx9EnumTest, ModesAreTheAdaptersThirtyTwoBitModes) {
  HostGfxAdapterDesc desc = Adapter();
  // The 16-bit modes are interleaved with the 32-bit ones, so the expected list shows that mode
  // indices count just the accepted modes: host modes 1 and 3 become 0 and 1. Their depth is
  // reported as 24, the colour bits of X8R8G8B8.
  desc.modes = {{640, 480, 60, HOST_GFX_FMT_R5G6B5},
                {800, 600, 75, HOST_GFX_FMT_X8R8G8B8},
                {1024, 768, 60, HOST_GFX_FMT_R5G6B5},
                {1024, 768, 85, HOST_GFX_FMT_X8R8G8B8}};
  Bind({desc});
  struct Mode {
    uint32_t width, height, bits, refresh;
    bool operator==(const Mode&) const = default;
  };
  std::vector<Mode> modes;
  Mode m{};
  // The enumeration has no count to ask for; it ends when the call returns 0 for the first index
  // past the last mode.
  for (uint32_t i = 0; GrDeviceEnumerate(GR_BACKEND_D3D9, 0, i, &m.width, &m.height, &m.bits, &m.refresh); ++i)
    modes.push_back(m);
  EXPECT_EQ(modes, (std::vector<Mode>{{800, 600, 24, 75}, {1024, 768, 24, 85}}));

  auto enumerate = [](uint32_t adapter, uint32_t mode) {
    uint8_t rec[GrRec::MODES_BYTES] = {};
    GrWr32(rec, GR_CMD_SIZE, GrRec::MODES_BYTES);
    GrWr32(rec, GR_CMD_TYPE, GR_CMD_ENUM_MODES);
    GrWr32(rec, GrRec::MODES_INDEX, adapter);
    GrWr32(rec, GrRec::MODES_MODE, mode);
    return DdiProcess(0, sizeof rec, rec);
  };
  EXPECT_EQ(enumerate(0, 1), GR_DDI_OK);  // null addresses: nothing written
  // Index 2 is one past the two accepted modes, although the adapter lists four. A bad mode and a
  // bad adapter give different codes.
  EXPECT_EQ(enumerate(0, 2), GR_DDI_BAD_MODE);
  EXPECT_EQ(enumerate(1, 0), GR_DDI_NO_DEVICE);
  Dx9BindExit();
  HostGfxSetOpener(OpenNothing);
  EXPECT_EQ(enumerate(0, 0), GR_DDI_NO_DIRECT3D);
}

}  // namespace
