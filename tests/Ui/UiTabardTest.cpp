// Tabards: the shared registry of designs (one id per design, ids reused
// last-freed first), the material built on first use, and the tabard
// control's design, preferred size and centred banner.
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Ui/UiTabardApi.h"
#include "support/graphics/GrTexStackMark.h"
#include "support/ui/UiIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

namespace {

// The shape alone decides the seven cape words, so two shapes never share a design: shape 2 gives
// 20 to 26, shape 3 gives 30 to 36. The same shape and flags give an equal description again.
UiTabardDesc UiTabardTestDesc(uint32_t shape, uint32_t flags = 0) {
  UiTabardDesc d = {};
  d.teamColour = 2;
  d.flags = flags;
  for (uint32_t i = 0; i < 7; ++i) d.cape[i] = shape * 10 + i;
  return d;
}

// What the material was built with: the renderer's calls recorded, then made.
struct UiTabardTestMaterials {
  // Static, because the replaced calls are plain functions with no object to write to. SetUp
  // clears calls and validates before each test, but createFlags and createStages keep the values
  // of the last Create.
  static inline std::vector<std::string> calls;
  static inline uint32_t createFlags = 0, createStages = 0;
  static inline int validates = 1;
  // Notes the call and passes it on unchanged, so the registry receives a real handle and the
  // handle counts below mean something.
  static HGrMaterial Create(uint32_t count, const HGrTexture* textures, const uint32_t* codes,
                            const uint32_t* stageFlags, const int32_t* coordSets, const int32_t* transforms,
                            uint32_t flags, uint32_t sortOrder) {
    calls.push_back("create");
    createFlags = flags, createStages = count;
    return GrMaterialCreate(count, textures, codes, stageFlags, coordSets, transforms, flags, sortOrder);
  }
  static HGrMaterial CreateEx(uint32_t passCount, const uint32_t* passBlends, const uint32_t* passStageCounts,
                              uint32_t stageCount, const uint32_t* arguments, const HGrTexture* textures,
                              const uint32_t* colorOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                              const int32_t* coordSets, const int32_t* transforms, uint32_t flags,
                              uint32_t sortOrder) {
    // The stage count goes into the record itself, so one comparison of the list checks both the
    // order of the calls and the number of stages.
    calls.push_back("createEx " + std::to_string(stageCount));
    return GrMaterialCreateEx(passCount, passBlends, passStageCounts, stageCount, arguments, textures, colorOps,
                              alphaOps, stageFlags, coordSets, transforms, flags, sortOrder);
  }
  // Answers from the script without asking the device, which lets a test choose whether the
  // explicit stages are accepted.
  static int Validate(HGrDevice, HGrMaterial) {
    calls.push_back("validate");
    return validates;
  }
};

class UiTabardTest : public UiIconKit {
 protected:
  void SetUp() override {
    // The own-guild test needs this factory: it asks GuCliGetContext for a context and stops if it
    // gets null.
    GuCliInstallFactory();
    UiIconKit::SetUp();
    // The table is global, so the previous calls are kept here and put back in TearDown; otherwise
    // later tests in the same process would still go through the recording ones.
    saved = g_uiTabardCalls;
    g_uiTabardCalls = {UiTabardTestMaterials::Create, UiTabardTestMaterials::CreateEx,
                       UiTabardTestMaterials::Validate};
    UiTabardTestMaterials::calls.clear();
    UiTabardTestMaterials::validates = 1;
  }
  void TearDown() override {
    g_uiTabardCalls = saved;
    UiIconKit::TearDown();
  }
  // The control under the host at (0, 0) of the size, drawn once.
  FrId Tabard(uint32_t style, const UiTabardSource* source, Vec2 size = {64, 128}) {
    // Only the address of the source is handed over, so the caller's record has to be alive while
    // the control reads it. A null source is passed as zero.
    const FrId frame = FrCreate(host, style, 0, UiTabardProc, reinterpret_cast<uintptr_t>(source), u"Tabard");
    FrSetRect(frame, {0, 0}, size);
    Frame();
    return frame;
  }
  // The count of the registry's entry for `desc` (0 when it has none); the
  // registry is left as it was.
  static uint32_t HeldCount(const UiTabardDesc& desc) {
    // The lookup itself takes a reference, which is subtracted again. A design held once reads 2
    // and gives 1; an unheld design gets a new entry reading 1 and gives 0, and the release then
    // removes that entry.
    const uint32_t id = UiTabardAddRef(&desc);
    const uint32_t refs = UiTabardGetEntry(id)->refs - 1;
    UiTabardRelease(id);
    return refs;
  }
  UiTabardCalls saved{};
  AvRecorderScope recorder;
};

TEST_F(UiTabardTest, OneIdPerDesignAndFreedIdsAreReusedLastFreedFirst) {
  const UiTabardDesc a = UiTabardTestDesc(1), b = UiTabardTestDesc(2), c = UiTabardTestDesc(3);
  const uint32_t idA = UiTabardAddRef(&a);
  EXPECT_NE(idA, 0u);
  EXPECT_EQ(UiTabardAddRef(&a), idA);
  EXPECT_EQ(UiTabardGetEntry(idA)->refs, 2u);
  const uint32_t idB = UiTabardAddRef(&b);
  EXPECT_NE(idB, idA);

  // Two references were taken on this design, so the first release must leave the id valid and
  // only the second may free it.
  UiTabardRelease(idA);
  EXPECT_EQ(UiTabardGetEntry(idA)->refs, 1u) << "one holder remains";
  UiTabardRelease(idA);
  // Freed after idA, so idB is the next id to be handed out. The order of these two releases
  // decides the expectations below.
  UiTabardRelease(idB);
  EXPECT_XQ_ASSERT(UiTabardGetEntry(idA), "invalid tabard id");
  EXPECT_EQ(UiTabardAddRef(&c), idB) << "the id freed last comes back first";
  EXPECT_EQ(UiTabardAddRef(&a), idA);
  EXPECT_EQ(UiTabardGetEntry(idA)->refs, 1u) << "a design made anew starts from nothing";
  // After the reuse idA stands for design a again, while idB now stands for design c; one release
  // each empties both.
  UiTabardRelease(idA);
  UiTabardRelease(idB);
}

TEST_F(UiTabardTest, InvalidIdsAndNullDescriptionsAreFatal) {
  EXPECT_XQ_ASSERT(UiTabardGetEntry(0), "invalid tabard id");
  EXPECT_XQ_ASSERT(UiTabardGetEntry(100000), "invalid tabard id");
  EXPECT_XQ_ASSERT(UiTabardRelease(0), "invalid tabard id");
  EXPECT_XQ_ASSERT(UiTabardAddRef(nullptr), "no description");
}

TEST_F(UiTabardTest, MaterialIsBuiltOnceFromTheEmblemAndKeepsNoStrayTexture) {
  // The last two rows differ only in the answer of the check. Accepted, the explicit material of
  // two stages is the only one made; refused, a plain material of two stages is made after it.
  struct Case {
    uint32_t flags;
    int validates;
    // Expected both as the index the emblem texture is created with and as the index it is drawn
    // with: 0 for the full-size flag, 1 in the other rows.
    uint32_t emblemIndex;
    std::vector<std::string> calls;
    uint32_t stages;  // of the plain material, 0 when none is made
  } cases[] = {
      {0, 1, 1, {"create"}, 1},
      {UI_TABARD_FULL_SIZE, 1, 0, {"create"}, 1},
      {UI_TABARD_NO_EMBLEM, 1, 1, {"create"}, 1},
      {UI_TABARD_WITH_OVERLAY, 1, 1, {"createEx 2", "validate"}, 0},
      {UI_TABARD_WITH_OVERLAY, 0, 1, {"createEx 2", "validate", "create"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " validates " << c.validates);
    // The recorder and the static call list add up over the rows, so both are emptied before each
    // design is made.
    recorder->Reset();
    UiTabardTestMaterials::calls.clear();
    UiTabardTestMaterials::validates = c.validates;
    // Taken before the design exists, so that whatever its entry comes to hold shows up as a
    // difference at the end.
    const uint32_t base = LiveHandles();
    const UiTabardDesc desc = UiTabardTestDesc(4, c.flags);
    const uint32_t id = UiTabardAddRef(&desc);
    // The first request builds the material and the second must add nothing to the recorded calls.
    // Each returned handle is closed here, which leaves only what the entry itself holds.
    HandleClose(UiTabardGetMaterial(id));
    HandleClose(UiTabardGetMaterial(id));
    EXPECT_EQ(UiTabardTestMaterials::calls, c.calls);
    // Where no plain material is made, createStages and createFlags still hold an earlier row's
    // values and say nothing about this one.
    if (c.stages) {
      EXPECT_EQ(UiTabardTestMaterials::createStages, c.stages);
      EXPECT_EQ(UiTabardTestMaterials::createFlags, 992u);
    }
    const auto made = recorder->CallsOf("CpsCreateEmblemTexture");
    // Stops the test here when the count is wrong, since the first element is read next.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[0].u32, c.emblemIndex);
    const auto blits = recorder->CallsOf("CpsBlitTexture");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].args[1].u32, c.emblemIndex);
    EXPECT_EQ(blits[0].args[2].u32, desc.teamColour);
    UiTabardRelease(id);
    EXPECT_EQ(LiveHandles(), base) << "the emblem, overlay and material all go with the entry";
  }
}

TEST_F(UiTabardTest, ControlDescribesTheSourceRecordWithItsStyleFlags) {
  const uint32_t cape[7] = {9, 8, 7, 6, 5, 4, 3};
  struct Case {
    uint32_t style;
    const uint32_t* cape;
    uint32_t flags;
  } cases[] = {
      {0, cape, 0},
      {UI_TABARD_STYLE_OVERLAY, cape, UI_TABARD_WITH_OVERLAY},
      {UI_TABARD_STYLE_FULL_SIZE, cape, UI_TABARD_FULL_SIZE},
      {0, nullptr, UI_TABARD_NO_EMBLEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const UiTabardSource source = {77, c.cape};
    // Starts from zeros, so the row with a null cape expects seven zero words together with its
    // no-emblem flag.
    UiTabardDesc expected = {};
    expected.teamColour = 77;
    expected.flags = c.flags;
    if (c.cape) std::copy(c.cape, c.cape + 7, expected.cape);
    const FrId frame = Tabard(c.style, &source);
    EXPECT_EQ(HeldCount(expected), 1u);
    FrDestroy(frame);
    EXPECT_EQ(HeldCount(expected), 0u) << "the control releases its design";
  }
}

TEST_F(UiTabardTest, SettingANewDesignReleasesTheOldOne) {
  // Only the first word is given and the other six are zero, so the two designs differ in a single
  // word.
  const uint32_t first[7] = {1}, second[7] = {2};
  const UiTabardSource a = {0, first}, b = {0, second};
  const FrId frame = Tabard(0, &a);
  UiTabardDesc da = {}, db = {};
  std::copy(first, first + 7, da.cape);
  std::copy(second, second + 7, db.cape);
  // The control already holds the first design from its creation; this message must swap the
  // reference, not add a second one.
  FrSendMsg(frame, UI_TABARD_MSG_SET, reinterpret_cast<uintptr_t>(&b), 0);
  EXPECT_EQ(HeldCount(da), 0u);
  EXPECT_EQ(HeldCount(db), 1u);
  FrDestroy(frame);
}

TEST_F(UiTabardTest, OwnGuildStyleFollowsThePlayersGuildWhenItsDetailIsKnown) {
  GuCliContext* guilds = GuCliGetContext();
  ASSERT_NE(guilds, nullptr);
  const FrId frame = Tabard(UI_TABARD_STYLE_OWN_GUILD, nullptr);
  const uint8_t key[GU_KEY_SIZE] = {5};
  // The seven words after the first become the cape, here 11 to 17; they are copied from v + 1 up
  // to v + 8 into the expected design below.
  uint32_t v[11] = {20, 11, 12, 13, 14, 15, 16, 17, 1, 0, 0};
  guilds->GuCliRecvMsg291(3, key, u"Guild", u"GLD", v);
  guilds->GuCliRecvMsg283(3, key, 0);
  UiTabardDesc expected = {};
  std::copy(v + 1, v + 8, expected.cape);
  // The guild messages alone change nothing in the control; it takes up the design when the notice
  // event is sent.
  EXPECT_EQ(HeldCount(expected), 0u) << "nothing before the event";
  GameEvtSend<GameEvtGuildNotice>();
  EXPECT_EQ(HeldCount(expected), 1u);

  v[0] = 10;  // the record without its detail: the design stays
  guilds->GuCliRecvMsg291(3, key, u"Guild", u"GLD", v);
  GameEvtSend<GameEvtGuildNotice>();
  EXPECT_EQ(HeldCount(expected), 1u);
  FrDestroy(frame);
}

TEST_F(UiTabardTest, PreferredSizeKeepsTheBannersAspectWithinTheRoom) {
  const FrId frame = Tabard(0, nullptr);
  struct Case {
    // The tighter side decides at one to two: 200 x 100 is bound by height, 100 / 2 = 50 wide; 40
    // x 200 by width, 40 * 2 = 80 high; 64 x 50 by height again, 25 wide.
    Vec2 available, preferred;
  } cases[] = {{{200, 100}, {50, 100}}, {{40, 200}, {40, 80}}, {{64, 50}, {25, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.available.x << " x " << c.available.y);
    const Vec2 got = FrGetPreferredSize(frame, c.available);
    EXPECT_FLOAT_EQ(got.x, c.preferred.x);
    EXPECT_FLOAT_EQ(got.y, c.preferred.y);
  }
  FrDestroy(frame);
}

TEST_F(UiTabardTest, BannerIsCentredAtOneToTwoOnLayerFive) {
  const uint32_t cape[7] = {1, 2, 3, 4, 5, 6, 7};
  const UiTabardSource source = {0, cape};
  struct Case {
    // In 100 x 100 the banner is 50 wide, leaving (100 - 50) / 2 = 25 on each side. In 20 x 100 it
    // is 40 high, leaving (100 - 40) / 2 = 30 above and below.
    Vec2 size;
    FrRect box;
  } cases[] = {{{100, 100}, {25, 0, 75, 100}}, {{20, 100}, {0, 30, 20, 70}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
    // Has to be made before the control is created and drawn, as it compares the stack after
    // drawing with the state at this point.
    const GrTexStackMark stack;
    const FrId frame = Tabard(0, &source, c.size);
    ASSERT_EQ(LayerModels(frame, 5).size(), 1u);
    EXPECT_TRUE(stack.Kept()) << "the shared texture stack as it was";
    const FrRect box = LayerBox(frame, 5);
    EXPECT_FLOAT_EQ(box.x0, c.box.x0);
    EXPECT_FLOAT_EQ(box.y0, c.box.y0);
    EXPECT_FLOAT_EQ(box.x1, c.box.x1);
    EXPECT_FLOAT_EQ(box.y1, c.box.y1);
    // The texture turned a quarter: u runs down the banner, v across it.
    const CIGrModel* model = GrModelFromHandle(LayerModels(frame, 5)[0]);
    ASSERT_GE(model->texTransforms.Count(), 1u);
    const GrMatrix& turn = model->texTransforms[0];
    // A quarter turn in the first two axes; the third axis and the last column stay as in the
    // identity, so nothing is shifted.
    const float expected[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(turn.m[row][col], expected[row][col]) << row << "," << col;
    FrDestroy(frame);
  }
}

}  // namespace
