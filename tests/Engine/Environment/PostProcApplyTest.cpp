// Post-processing on the capture back end: capability, the render targets
// and their rebuilds, the pass cache, the pass constants and the recorded
// sequence of targets and passes of a frame.
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/graphics/GrFixture.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs post-processing on a capturing device, turns the recorded targets, clears, draws and copies
// into short words and compares them with the sequence each set-up should give. Tests work on one
// shared state: they set device options, call PostProcInit, write the state's fields as a frame
// update would leave them, then draw with Apply and read Sequence. Capability is taken from the
// options at initialisation, so a test that changes it shuts down and initialises again.
constexpr uint32_t kPpCapable = 0x80000 | 0x4000;
// 64 MiB, twice the least amount that counts as capable.
constexpr uint32_t kPpMemory = 64u << 20;

class PostProcApplyTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    Options(kPpCapable, kPpMemory, 64, 48);
    // With option 9 at 0 frames take the plain path without passes, so the fixture turns it on.
    GrDeviceSetOption(device, 2, 9, 1);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    sceneTexture = GrBuildSolidTexture(0xFF336699);
    const uint32_t code = 0;
    sceneMaterial = GrMaterialCreate(1, &sceneTexture, &code, nullptr, nullptr, nullptr, 0, 0);
    scene = GrBuildQuadModel(-1, -1, 1, 1, 1, 0.5f, sceneMaterial);
    // Shares the scene's material and covers the middle half of the view; Sequence tells the two
    // apart by model id.
    distortion = GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 1, 0.5f, sceneMaterial);
    GrTransOrtho(GR_STACK_PROJECTION, {-1, -1, 1, 1}, 1.0f);
    for (HGrModel m : {scene, distortion}) {
      GrModelSetTransform(m, 0);
      GrModelSetCamera(m);
    }
  }
  void TearDown() override {
    // Shutting down again after a test has already done so is allowed. It comes before the device
    // goes, and the handles then close in reverse order of creation.
    PostProcShutdown();
    for (HandleRec* h : {distortion, scene, sceneMaterial, sceneTexture}) HandleClose(h);
    GrFixture::TearDown();
  }
  // Option 19 holds the feature bits, 25 the memory, 10 and 11 the back buffer's width and height.
  // Later calls are not followed by a commit; post-processing sees the values as soon as they are
  // set.
  void Options(uint32_t features, uint32_t memory, uint32_t width, uint32_t height) {
    GrDeviceSetOption(device, 2, 19, features);
    GrDeviceSetOption(device, 2, 25, memory);
    GrDeviceSetOption(device, 2, 10, width);
    GrDeviceSetOption(device, 2, 11, height);
  }
  static PostProcState& St() { return PostProcGetState(); }

  static uint32_t TexId(HGrTexture t) { return GrTexGetId(GrTexFromHandle(t)); }
  static uint32_t ModelId(HGrModel m) { return GrModelFromHandle(m)->id; }

  // The frame's records as words: "T:<target>", "clear<flags>", "<model>",
  // "copy:<texture>", "reset".
  std::vector<std::string> Sequence() const {
    // Names are looked up from the live state at the time of the call, so Sequence must run before
    // a shutdown clears the slots. The id for no texture stands for the back buffer.
    std::map<uint64_t, std::string> textures = {{GR_ID_NONE, "screen"}};
    for (uint32_t i = 1; i < POSTPROC_TARGET_SLOTS; ++i)
      if (St().targets.slots[i]) textures[TexId(St().targets.slots[i])] = "slot" + std::to_string(i);
    std::map<uint64_t, std::string> models = {{ModelId(scene), "scene"}, {ModelId(distortion), "distortion"}};
    if (St().glow) models[ModelId(St().glow)] = "glow";
    // Names by cache slot, not by pass: the bloom, tint and saturation composites share slot 0 and
    // all read "composite". CompositeIs tells them apart.
    static const std::map<uint32_t, std::string> kSlotNames = {{0, "composite"}, {1, "wave"}, {2, "blurA"},
                                                                {3, "blurB"},     {6, "copy"}, {8, "down"},
                                                                {10, "motion"}};
    for (const auto& [slot, name] : kSlotNames)
      if (St().cache[slot].model) models[ModelId(St().cache[slot].model)] = name;
    std::vector<std::string> out;
    for (const GrTypedRecord& r : capture->Records()) {
      switch (r.type) {
        // An unknown target gets an empty name, so it shows up as a bare "T:" in a failed
        // comparison.
        case GR_CMD_SET_RENDER_TARGET: out.push_back("T:" + textures[r.fields[0]]); break;
        case GR_CMD_CLEAR: out.push_back("clear" + std::to_string(r.fields[0])); break;
        // Field 0 is the model's id; a model not in the table appears as "?".
        case GR_CMD_DRAW_GEOSET_PART: out.push_back(models.count(r.fields[0]) ? models[r.fields[0]] : "?"); break;
        case GR_CMD_COPY_TO_TEXTURE: out.push_back("copy:" + textures[r.fields[0]]); break;
        case GR_CMD_RESET_DEVICE: out.push_back("reset"); break;
        default: break;
      }
    }
    return out;
  }
  void Apply(bool withDistortion, int clearAll = 1) {
    // Empties the capture first, so Sequence afterwards describes this one frame.
    capture->Clear();
    PostProcApply(1, &scene, withDistortion ? 1 : 0, withDistortion ? &distortion : nullptr, clearAll, 0xFF102030);
  }
  // The composite's material is the one of this pass.
  static bool CompositeIs(PostProcPass pass) {
    const PostProcPassInfo& info = PostProcPassGetInfo(pass);
    // Compares addresses: each pass has its own image object, and the cache entry remembers the
    // one its material was made from.
    return St().cache[info.cacheSlot].image == &PostProcPassImage(pass);
  }

  HGrDevice device = nullptr;
  HGrTexture sceneTexture = nullptr;
  HGrMaterial sceneMaterial = nullptr;
  HGrModel scene = nullptr, distortion = nullptr;
};

// Capability over option 19 and option 25; kept after a target failure.
TEST_F(PostProcApplyTest, CapabilityRule) {
  struct Row {
    uint32_t features, memory;
    bool capable;
  };
  // Both 0x80000 and 0x4000 are needed, 0x200 rules the device out and 0x1 makes no difference.
  // Memory must reach 32 MiB, one byte less fails, and 0xFFFFFFFF passes, so the size is compared
  // as unsigned.
  const Row rows[] = {
      {kPpCapable, 32u << 20, true},          {kPpCapable | 0x1, 0xFFFFFFFFu, true},
      {kPpCapable, (32u << 20) - 1, false},   {0x80000, 64u << 20, false},
      {0x4000, 64u << 20, false},             {kPpCapable | 0x200, 64u << 20, false},
      {0, 0, false},
  };
  for (const Row& r : rows) {
    Options(r.features, r.memory, 64, 48);
    EXPECT_EQ(PostProcDeviceCapable(), r.capable) << std::hex << r.features << " " << r.memory;
    PostProcInit();
    // Initialisation succeeds on a device that is not capable as well; only the capability mask
    // and the targets differ.
    EXPECT_TRUE(PostProcIsReady());
    EXPECT_EQ(St().capability, r.capable ? ~0u : 0u);
    EXPECT_EQ(St().targets.slots[3] != nullptr, r.capable);
    PostProcShutdown();
  }
}

// Targets: slots 1 and 2 at a quarter size (integer division), slot 3 full
// size; nothing is built again while the size and the reset count hold; a
// moved count validates; a failed validation rebuilds, then gives up for good.
TEST_F(PostProcApplyTest, TargetsBuildValidateAndFail) {
  // Sizes that do not divide by four: 66 / 4 gives 16 and 51 / 4 gives 12, the remainders dropped.
  Options(kPpCapable, kPpMemory, 66, 51);
  capture->Clear();
  PostProcInit();
  // A reference to the live state, so the checks further down see each later change.
  const PostProcTargetSet& t = St().targets;
  ASSERT_TRUE(t.slots[1] && t.slots[2] && t.slots[3]);
  EXPECT_EQ(t.slots[0], nullptr);
  EXPECT_EQ(t.slots[4], nullptr);
  uint32_t size[2], levels, flags;
  const uint32_t want[4][2] = {{0, 0}, {16, 12}, {16, 12}, {66, 51}};
  for (uint32_t i = 1; i < 4; ++i) {
    GrTexCbGetSize(TexId(t.slots[i]), size, &levels, &flags);
    EXPECT_EQ(size[0], want[i][0]) << i;
    EXPECT_EQ(size[1], want[i][1]) << i;
  }
  // Validation visits 3, 1, 2 (4 is not requested), then the screen; success resets once.
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"T:slot3", "T:slot1", "T:slot2", "T:screen", "reset"}));
  // The build's own reset raises the device's count. The new count is stored, or the next call
  // would take it for a lost device.
  EXPECT_EQ(t.resetCount, GrDeviceGetResetCount(device));

  capture->Clear();
  EXPECT_TRUE(PostProcTargets());
  // Same size and same reset count: the call answers from what it has and sends nothing.
  EXPECT_TRUE(Sequence().empty());

  // A lost device: validation alone, no rebuild.
  GrDeviceReset(device);
  // Cleared after the reset, so the reset's own records stay out of the sequence.
  capture->Clear();
  const HGrTexture before = t.slots[3];
  EXPECT_TRUE(PostProcTargets());
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"T:slot3", "T:slot1", "T:slot2", "T:screen"}));
  // The same handle shows that the texture was kept, not built again.
  EXPECT_EQ(t.slots[3], before);
  EXPECT_EQ(t.resetCount, GrDeviceGetResetCount(device));

  // Validation fails after the next loss: rebuild, validate again, fail for good.
  GrDeviceReset(device);
  // Makes each later change of render target fail until the answer is set back to 0. Clearing the
  // capture on the next line leaves this in place.
  capture->ScriptAnswer(GR_CMD_SET_RENDER_TARGET, 1);
  capture->Clear();
  EXPECT_FALSE(PostProcTargets());
  EXPECT_TRUE(t.failed);
  // Giving up also releases the targets.
  for (HGrTexture s : t.slots) EXPECT_EQ(s, nullptr);
  const std::vector<std::string> sequence = Sequence();
  // The device is reset only after a validation that succeeded, so none may appear here.
  EXPECT_EQ(std::count(sequence.begin(), sequence.end(), "reset"), 0);
  capture->ScriptAnswer(GR_CMD_SET_RENDER_TARGET, 0);
  // Targets could be set again by now, but the failed flag stops any new attempt until a shutdown
  // and a fresh initialisation.
  EXPECT_FALSE(PostProcTargets());
  // Still capable; frames take the plain path.
  EXPECT_TRUE(PostProcDeviceCapable());
  St().passBits = POSTPROC_BLOOM;
  St().bloomOut = 0.5f;
  Apply(false);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"clear3", "scene", "glow"}));
  PostProcShutdown();
  PostProcInit();
  EXPECT_FALSE(St().targets.failed);
}

// A size change rebuilds (resizing the slots) without a validation first.
TEST_F(PostProcApplyTest, ASizeChangeResizesTheTargets) {
  PostProcInit();
  const HGrTexture slot3 = St().targets.slots[3];
  GrDeviceSetOption(device, 2, 10, 128);
  capture->Clear();
  EXPECT_TRUE(PostProcTargets());
  // The handle stays the same: the texture is resized in place, so whatever holds it remains
  // valid.
  EXPECT_EQ(St().targets.slots[3], slot3);
  uint32_t size[2], levels, flags;
  GrTexCbGetSize(TexId(St().targets.slots[1]), size, &levels, &flags);
  // 128 / 4 is 32; the height is still 48 / 4, which is 12.
  EXPECT_EQ(size[0], 32u);
  EXPECT_EQ(size[1], 12u);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"T:slot3", "T:slot1", "T:slot2", "T:screen", "reset"}));
  // Too small a back buffer for the quarter slots: no passes, and none on
  // the next call either; a usable size builds again.
  GrDeviceSetOption(device, 2, 10, 3);
  EXPECT_FALSE(PostProcTargets());
  // The second call must not take the unchanged size for a finished build. Unlike a failed
  // validation this is not final, as the usable width below shows.
  EXPECT_FALSE(PostProcTargets());
  GrDeviceSetOption(device, 2, 10, 64);
  EXPECT_TRUE(PostProcTargets());
  GrTexCbGetSize(TexId(St().targets.slots[1]), size, &levels, &flags);
  EXPECT_EQ(size[0], 16u);
}

// One table over the pass bits, distortion models, base mode, capability,
// options 5 and 9 and the debug view.
TEST_F(PostProcApplyTest, FrameSequences) {
  // The scene is reduced into slot 1, then blurred twice over, from slot 1 into slot 2 and back.
  // The result ends in slot 1, where the composite finds it.
  const std::vector<std::string> blurs = {"T:slot1", "down", "T:slot2", "blurA", "T:slot1", "blurB",
                                          "T:slot2", "blurA", "T:slot1", "blurB"};
  // Puts the blur steps between what comes before and after them. Both lists are taken by value,
  // so head can be extended in place.
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), blurs.begin(), blurs.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The usual start of a frame with blurs: the scene goes into the full-size slot, not to the
  // screen.
  const std::vector<std::string> intoSlot3 = {"T:slot3", "clear3", "scene"};
  struct Row {
    const char* name;
    uint32_t passBits, active, baseMode;
    float tint;
    bool distort;
    uint32_t features, option5, option9, debugView;
    std::vector<std::string> want;
    PostProcPass composite;
  };
  // POSTPROC_PASS_COUNT marks a row without a composite to check. The wave row has only the bloom
  // bit in passBits, so active alone brings in the wave. Motion blur draws straight to the screen
  // and copies to slot 3 only after its quad. Option 5 also draws to the screen, but copies before
  // the blurs. Distortion alone needs slot 3 but no blurs, and debug view 2 leaves out even the
  // glow quad.
  const Row rows[] = {
      {"no effect", 0, 0, 0, 0, false, kPpCapable, 0, 1, 0, {"clear3", "scene", "glow"}, POSTPROC_PASS_COUNT},
      {"bloom", POSTPROC_BLOOM, 1, 0, 0, false, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM},
      {"bloom in base mode", POSTPROC_BLOOM, 1, 1, 0, false, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM_SCREEN},
      {"grade without tint", POSTPROC_GRADE, 8, 0, 0, false, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM_SATURATION},
      {"grade with tint", POSTPROC_GRADE, 8, 0, 0.5f, false, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM_TINT},
      {"grade in base mode", POSTPROC_GRADE, 8, 1, 0.5f, false, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM_TINT},
      {"wave with bloom", POSTPROC_BLOOM, 3, 0, 0, false, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "wave"}), POSTPROC_PASS_WAVE},
      {"motion blur", POSTPROC_MOTION_BLUR, 4, 0, 0, false, kPpCapable, 0, 1, 0,
       {"T:screen", "clear3", "scene", "motion", "copy:slot3"}, POSTPROC_PASS_COUNT},
      {"option 5", POSTPROC_BLOOM, 1, 0, 0, false, kPpCapable, 1, 1, 0,
       with({"T:screen", "clear3", "scene", "copy:slot3"}, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM},
      {"distortion alone", 0, 0, 0, 0, true, kPpCapable, 0, 1, 0,
       {"T:slot3", "clear3", "scene", "T:screen", "copy", "distortion"}, POSTPROC_PASS_COUNT},
      {"bloom and distortion", POSTPROC_BLOOM, 1, 0, 0, true, kPpCapable, 0, 1, 0,
       with(intoSlot3, {"T:screen", "composite", "distortion"}), POSTPROC_PASS_BLOOM},
      {"not capable", POSTPROC_BLOOM, 1, 0, 0, true, 0x4000, 0, 1, 0, {"clear3", "scene", "glow"},
       POSTPROC_PASS_COUNT},
      {"option 9 off", POSTPROC_BLOOM, 1, 0, 0, true, kPpCapable, 0, 0, 0, {"clear3", "scene", "glow"},
       POSTPROC_PASS_COUNT},
      {"debug view 2", POSTPROC_BLOOM, 1, 0, 0, false, kPpCapable, 0, 1, 2, {"clear3", "scene"},
       POSTPROC_PASS_COUNT},
      {"debug view 1", POSTPROC_BLOOM, 1, 0, 0, false, kPpCapable, 0, 1, 1,
       with(intoSlot3, {"T:screen", "composite"}), POSTPROC_PASS_BLOOM},
  };
  for (const Row& r : rows) {
    Options(r.features, kPpMemory, 64, 48);
    GrDeviceSetOption(device, 2, 5, r.option5);
    GrDeviceSetOption(device, 2, 9, r.option9);
    GrDeviceSetDebugView(device, r.debugView);
    // Comes after the options, because capability is settled here, and before the state is written
    // by hand.
    PostProcInit();
    St().passBits = r.passBits;
    St().active = r.active;
    St().baseMode = r.baseMode;
    St().bloomOut = 0.25f;
    // The first value is the tint amount: zero selects the saturation composite, anything above it
    // the tint composite.
    St().gradeOut = {r.tint, 0.5f};
    Apply(r.distort);
    std::vector<std::string> got = Sequence();
    // Clear records of the debug view's own are not the frame's.
    EXPECT_EQ(got, r.want) << r.name;
    if (r.composite != POSTPROC_PASS_COUNT) EXPECT_TRUE(CompositeIs(r.composite)) << r.name;
    // Each path, passes or not, must end with the screen as the current target.
    EXPECT_EQ(St().currentTarget, nullptr) << r.name;
    // The debug view belongs to the device and would otherwise carry over into the next row.
    GrDeviceSetDebugView(device, 0);
    PostProcShutdown();
  }
}

// The glow quad's colour: min(255, floor(k x bloom x 255 + 128)), k 0.125
// in base mode, else 0.25.
TEST_F(PostProcApplyTest, GlowQuadColour) {
  struct Row {
    float bloom;
    uint32_t baseMode, want;
  };
  // 0.25 x 0.5 x 255 + 128 is 159.875, cut to 159; in base mode 143.9375 becomes 143. A bloom of 4
  // reaches 383 and is held at 255, and 0.01 gives 128.6, cut to 128.
  const Row rows[] = {{0.5f, 0, 159}, {0.5f, 1, 143}, {1.0f, 0, 191}, {4.0f, 0, 255}, {0.01f, 0, 128}};
  for (const Row& r : rows) EXPECT_EQ(PostProcGlowByte(r.bloom, r.baseMode), r.want) << r.bloom;
  // Turns the passes off so that the frame takes the plain path, which is the one that draws the
  // glow quad.
  GrDeviceSetOption(device, 2, 9, 0);
  PostProcInit();
  St().bloomOut = 0.5f;
  St().baseMode = 1;
  Apply(false);
  bool seen = false;
  for (const GrTypedRecord& rec : capture->Records())
    if (rec.type == GR_CMD_DRAW_GEOSET_PART && rec.fields[0] == ModelId(St().glow)) {
      // 0x8F is 143, the base mode result for a bloom of 0.5, repeated in all four bytes, alpha
      // included.
      EXPECT_EQ(rec.fields[5], 0x8F8F8F8Fu);
      seen = true;
    }
  // Without this the test would pass even if the quad had never been drawn.
  EXPECT_TRUE(seen);
  // No bloom, no glow quad.
  St().bloomOut = 0.0f;
  Apply(false);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"clear3", "scene"}));
}

// The pass cache keeps a pass's model while its inputs hold, swaps only the
// material for a new texture, and only the geoset for the fine mesh.
TEST_F(PostProcApplyTest, PassCacheReusesModels) {
  PostProcInit();
  St().passBits = POSTPROC_BLOOM;
  St().active = POSTPROC_BLOOM;
  St().bloomOut = 0.25f;
  Apply(false);
  // Slot 0 holds the composite and slot 8 the reduction into slot 1.
  const HGrModel composite = St().cache[0].model, down = St().cache[8].model;
  ASSERT_TRUE(composite && down);
  // A second frame with the same inputs must find both models in the cache.
  Apply(false);
  EXPECT_EQ(St().cache[0].model, composite);
  EXPECT_EQ(St().cache[8].model, down);
  EXPECT_EQ(St().cache[0].image, &PostProcPassImage(POSTPROC_PASS_BLOOM));

  // Base mode: same slot and model, other material.
  St().baseMode = 1;
  Apply(false);
  EXPECT_EQ(St().cache[0].model, composite);
  EXPECT_EQ(St().cache[0].image, &PostProcPassImage(POSTPROC_PASS_BLOOM_SCREEN));
  EXPECT_FALSE(St().cache[0].fineMesh);

  // The wave: its own slot with the fine mesh of 40 x 40 vertices.
  St().active |= POSTPROC_WAVE;
  Apply(false);
  ASSERT_NE(St().cache[1].model, nullptr);
  EXPECT_TRUE(St().cache[1].fineMesh);
  ASSERT_NE(St().fine, nullptr);
  EXPECT_EQ(GrGeosetGetVertexCount(St().fine), 1600u);
  // 40 x 40 vertices enclose 39 x 39 cells, each of two triangles: 1521 x 6 is 9126 indices.
  EXPECT_EQ(GrGeosetGetIndexCount(St().fine), 9126u);
  EXPECT_EQ(GrGeosetGetVertexCount(St().quad), 4u);
  EXPECT_EQ(GrGeosetGetIndexCount(St().quad), 6u);
}

// The constants each pass sets, read back from the renderer's registry.
TEST_F(PostProcApplyTest, PassConstants) {
  PostProcInit();
  for (uint32_t i = 0; i < POSTPROC_C_COUNT; ++i)
    EXPECT_STREQ(GrMatConstLookup(St().constants[i]), g_postProcConstantNames[i]);
  // Reads the value the device holds after the frame. Where several passes set the same constant,
  // only the last one can be seen.
  auto vector = [&](uint32_t constant) {
    const auto& v = GrDeviceFromHandle(device)->vectors[St().constants[constant]].v;
    return std::vector<float>(v, v + 4);
  };
  St().passBits = POSTPROC_MOTION_BLUR;
  St().active = POSTPROC_MOTION_BLUR;
  St().blurOut = {0.4f, 1.2f};
  Apply(false);
  const std::vector<float> motion = vector(POSTPROC_C_MOTION_BLUR);
  EXPECT_NEAR(motion[0], 0.1f, 1e-6f);
  EXPECT_NEAR(motion[1], 0.8f, 1e-6f);
  EXPECT_EQ(motion[2], 0.0f);
  EXPECT_EQ(motion[3], 0.4f);

  St().passBits = POSTPROC_BLOOM | POSTPROC_GRADE;
  // Several effects in one frame, so that the constants read below are set together. The motion
  // blur of the first half is switched off.
  St().active = POSTPROC_BLOOM | POSTPROC_WAVE | POSTPROC_GRADE;
  St().bloomOut = 0.5f;
  St().gradeOut = {0.25f, 0.5f};
  St().colorOut = {1.0f, 0.5f, 0.0f};
  St().fade = {1.0f, 0.5f, 1.0f, 0.0f};
  St().wave.current = {0.2f, 3.0f, 1.0f};
  St().phase = 0.75f;
  Apply(false);
  // 0.5 x 0.98 + 0.008 is 0.498, written to all four components. The comparison is exact, so the
  // expected value has to be computed with the same float steps as the pass.
  EXPECT_EQ(vector(POSTPROC_C_BLOOM_AMOUNT), std::vector<float>(4, 0.5f * 0.98f + 0.008f));
  EXPECT_EQ(vector(POSTPROC_C_SATURATION), std::vector<float>(4, 0.5f * 0.98f + 0.008f));
  // The colour goes through unchanged, with the tint amount 0.25 in the fourth component.
  EXPECT_EQ(vector(POSTPROC_C_TINT_COLOR), (std::vector<float>{1.0f, 0.5f, 0.0f, 0.25f}));
  // One minus each colour channel; the tint amount in the fourth component is not inverted.
  EXPECT_EQ(vector(POSTPROC_C_TINT_COLOR_COMP), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.25f}));
  const std::vector<float> distort = vector(POSTPROC_C_DISTORT_AFT);
  EXPECT_FLOAT_EQ(distort[0], 0.1f);
  // The wave's second value, 3, is passed on as a multiple of pi.
  EXPECT_FLOAT_EQ(distort[1], 3.0f * 3.14159265f);
  EXPECT_EQ(distort[2], 0.75f);
  EXPECT_EQ(vector(POSTPROC_C_SCREEN_DIMS_INV), (std::vector<float>{1.0f / 64, 1.0f / 48, 0, 0}));
  // The step of one texel in a quarter-size target: 64 x 48 gives 16 x 12. The line above has the
  // same for the full back buffer.
  EXPECT_EQ(vector(POSTPROC_C_BLUR_PARAMS), (std::vector<float>{1.0f / 16, 1.0f / 12, 0, 1.0f}));
}

// The grade in base mode draws the grade (once logged per run).
TEST_F(PostProcApplyTest, GradeInBaseModeIsLoggedOnce) {
  PostProcInit();
  St().passBits = POSTPROC_GRADE;
  St().active = POSTPROC_GRADE;
  St().baseMode = 1;
  // Throws away lines logged earlier, so that only these two frames are counted.
  TakeLog();
  Apply(false);
  Apply(false);
  int lines = 0;
  for (const std::string& line : TakeLog()) lines += line.find("grade drawn in base mode") != std::string::npos;
  // At most one, not exactly one: the line appears once per run, and an earlier test in the same
  // process may already have used it up.
  EXPECT_LE(lines, 1);
  // The tint amount was not set after initialisation, so base mode draws the saturation composite.
  EXPECT_TRUE(CompositeIs(POSTPROC_PASS_BLOOM_SATURATION));
}

}  // namespace
