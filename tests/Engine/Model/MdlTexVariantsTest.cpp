// Material variants: which renderer call a stage list becomes for each device
// capability word, stage count, sort order, translucency and shader mode; the
// layered passes; the translucent forms; and what a device refusal leads to.
// The renderer calls are recorded on their way to the real ones, and the
// device's answers to the capability query and validation are scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "support/fixtures/ModelFixture.h"

namespace {

// The tests put scripted device answers and recording wrappers into the table
// g_mdlTexVariantCalls, through which the material code reaches the renderer. Each wrapper copies
// its arguments into g_variantCalls and then makes the real call, so a non-null result is a real
// material that the test has to close. A test builds a stage list, clears the log, runs one
// creation function and compares the log with literal expectations. The log, the device word, the
// validation counter and the shader mode are globals, so the fixture resets or restores them
// around each test.
struct VariantCall {
  std::string call;  // "create", "createEx", "shaded", "programs"
  std::vector<uint32_t> passWords = {}, passStages = {}, operations = {}, arg1 = {}, arg2 = {}, flags = {};
  std::vector<HGrTexture> textures = {};
  std::vector<int32_t> coords = {}, transforms = {};
  uint32_t materialFlags = 0, sortOrder = 0;
  const void* image = nullptr;
  HGrMaterialProgram program = nullptr;
};

std::vector<VariantCall> g_variantCalls;
uint32_t g_variantOption = 0;
// Goes up with refused answers too, and only SetUp or a test sets it back to 0.
int g_variantValidations = 0;  // validations answered so far
// Compared with the count before the current validation: 0 refuses the very first one, 1 would
// accept one and refuse the next.
int g_variantRefuseFrom = 1000;  // validations from this one on are refused

// Only option 19 gets the scripted word; a query for another option reads 0.
uint32_t FakeVariantOption(HGrDevice, uint32_t option) { return option == 19 ? g_variantOption : 0; }
// The old count is compared and then raised, so the first validation is number 0.
int FakeVariantValidate(HGrDevice, HGrMaterial) { return g_variantValidations++ < g_variantRefuseFrom; }

// Taken before and after a refused creation, equal counts show that no handle was left open. The
// chunk count is not used.
uint32_t LiveVariantHandles() {
  uint32_t chunks = 0, live = 0;
  HandleTestGetPool(&chunks, &live);
  return live;
}

// Copies the array because the pointer is only known to be good during the call. A null array is
// recorded as n zero values, so null with n = 2 looks the same in the log as {0, 0}.
template <typename T>
std::vector<T> TakeVariantArgs(const T* p, uint32_t n) {
  return p ? std::vector<T>(p, p + n) : std::vector<T>(n);
}

// The call is logged before it is forwarded, so it shows up even when the real creation gives
// null. The caller gets the real handle.
HGrMaterial RecVariantCreate(uint32_t n, const HGrTexture* t, const uint32_t* codes, const uint32_t* f, const int32_t* c,
                      const int32_t* x, uint32_t flags, uint32_t order) {
  VariantCall r{"create"};
  r.operations = TakeVariantArgs(codes, n);
  r.flags = TakeVariantArgs(f, n);
  r.textures = TakeVariantArgs(t, n);
  r.coords = TakeVariantArgs(c, n);
  r.transforms = TakeVariantArgs(x, n);
  r.materialFlags = flags;
  r.sortOrder = order;
  g_variantCalls.push_back(r);
  return GrMaterialCreate(n, t, codes, f, c, x, flags, order);
}

// Two lengths are at work: words and counts have one entry per pass, the other arrays one per
// stage with the passes laid end to end. Counts {1, 2} mean entry 0 belongs to the first pass and
// entries 1 and 2 to the second.
HGrMaterial RecVariantCreateEx(uint32_t passes, const uint32_t* words, const uint32_t* counts, uint32_t n,
                        const uint32_t* ops, const HGrTexture* t, const uint32_t* a1, const uint32_t* a2,
                        const uint32_t* f, const int32_t* c, const int32_t* x, uint32_t flags, uint32_t order) {
  VariantCall r{"createEx"};
  r.passWords = TakeVariantArgs(words, passes);
  r.passStages = TakeVariantArgs(counts, passes);
  r.operations = TakeVariantArgs(ops, n);
  r.arg1 = TakeVariantArgs(a1, n);
  r.arg2 = TakeVariantArgs(a2, n);
  r.flags = TakeVariantArgs(f, n);
  r.textures = TakeVariantArgs(t, n);
  r.coords = TakeVariantArgs(c, n);
  r.transforms = TakeVariantArgs(x, n);
  r.materialFlags = flags;
  r.sortOrder = order;
  g_variantCalls.push_back(r);
  return GrMaterialCreateEx(passes, words, counts, n, ops, t, a1, a2, f, c, x, flags, order);
}

// This creation takes no sort order, so the sortOrder field carries the number of overrides
// instead; the override values themselves are not logged.
HGrMaterial RecVariantShaded(uint32_t bytes, const void* image, uint32_t n, const HGrTexture* t, uint32_t xn,
                      const uint32_t* x, uint32_t flags) {
  VariantCall r{"shaded"};
  r.image = image;
  r.textures = TakeVariantArgs(t, n);
  r.materialFlags = flags;
  r.sortOrder = xn;  // no overrides: 0
  g_variantCalls.push_back(r);
  return GrMaterialCreateShaded(bytes, image, n, t, xn, x, flags);
}

// Logs the first pass in detail: its program and counts[0] stage entries. It reads programs[0] and
// counts[0], so it needs at least one pass; the second program list is forwarded but not logged.
HGrMaterial RecVariantPrograms(uint32_t passes, const HGrMaterialProgram* programs, const HGrMaterialProgram* second,
                        const uint32_t* counts, const HGrTexture* t, const uint32_t* f, const int32_t* c,
                        const int32_t* x, const uint32_t* words, uint32_t flags, uint32_t order) {
  VariantCall r{"programs"};
  r.passWords = TakeVariantArgs(words, passes);
  r.passStages = TakeVariantArgs(counts, passes);
  r.program = programs[0];
  r.textures = TakeVariantArgs(t, counts[0]);
  r.flags = TakeVariantArgs(f, counts[0]);
  r.coords = TakeVariantArgs(c, counts[0]);
  r.transforms = TakeVariantArgs(x, counts[0]);
  r.materialFlags = flags;
  r.sortOrder = order;
  g_variantCalls.push_back(r);
  return GrMaterialCreateFromPrograms(passes, programs, second, counts, t, f, c, x, words, flags, order);
}

// A stage list of up to five stages with distinct textures, flags, coordinates and transforms.
struct VariantStages {
  uint32_t n = 0;
  // List fills the first n entries and leaves the rest unset, so nothing may read past n.
  HGrTexture textures[5];
  uint32_t operations[5] = {};
  uint32_t flags[5] = {};
  // Neighbouring stages differ here, so stages taken in the wrong order show up: the detail pair
  // expects {0, 1} from stages 0 and 1 holding {1, 0}.
  int32_t coords[5] = {1, 0, 1, 0, 0};
  int32_t transforms[5] = {-1, 2, 3, -1, 4};
};

// Swaps the call table for the length of a test and offers short forms of the creation functions,
// which fix the material flags at 0x40 so that the log can be checked for them.
class MdlTexVariantsTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    // List takes its textures from these defaults, so they have to exist before a test body runs.
    MdlTexInitDefaults();
    // The table must be saved before the next line overwrites it, or TearDown would put the
    // recorders back.
    saved_ = g_mdlTexVariantCalls;
    // The entries are matched by position, so their order has to follow the fields of the table.
    g_mdlTexVariantCalls = {FakeVariantOption, FakeVariantValidate, RecVariantCreate, RecVariantCreateEx, RecVariantShaded, RecVariantPrograms};
    g_variantCalls.clear();
    g_variantOption = 0;
    g_variantValidations = 0;
    g_variantRefuseFrom = 1000;
    savedMode_ = MdlTexShaderMode;
  }
  // Undoes SetUp in reverse: the real calls are back in place before the default textures go, and
  // the base fixture is taken down last.
  void TearDown() override {
    MdlTexShaderMode = savedMode_;
    g_mdlTexVariantCalls = saved_;
    MdlTexReleaseDefaults();
    ModelFixture::TearDown();
  }

  // Builds a list of at most five stages, the size of the arrays. Stages without a given flag get
  // 0x100 * (k + 1), so List({0, 5, 3}) has flags 0x100, 0x200 and 0x300, and each output flag can
  // be traced to its stage.
  static VariantStages List(std::vector<uint32_t> operations, std::vector<uint32_t> flags = {}) {
    VariantStages s;
    s.n = uint32_t(operations.size());
    for (uint32_t k = 0; k < s.n; ++k) {
      // Consecutive default textures, so each stage has its own. The list only borrows them;
      // TearDown releases them.
      s.textures[k] = MdlTexDefaultTexture(MDL_TEX_RED + k);
      s.operations[k] = operations[k];
      s.flags[k] = k < flags.size() ? flags[k] : 0x100 * (k + 1);
    }
    return s;
  }
  static HGrMaterial Shaded(const VariantStages& s, uint32_t order, const uint8_t* record, uint32_t translucent) {
    return MdlTexCreateShadedMaterial(s.n, s.textures, s.operations, s.flags, s.coords, s.transforms, 0x40, order,
                                      record, translucent);
  }
  static HGrMaterial Layered(const VariantStages& s, uint32_t order, const uint8_t* record, uint32_t translucent) {
    return MdlTexCreateLayeredMaterial(s.n, s.textures, s.operations, s.flags, s.coords, s.transforms, 0x40, order,
                                       record, translucent);
  }
  using Converter = decltype(&MdlTexTranslucentBlend);
  // The three translucent forms share one signature, so a single wrapper takes whichever is under
  // test.
  static HGrMaterial Convert(Converter convert, const VariantStages& s, uint32_t order) {
    return convert(s.n, s.textures, s.operations, s.flags, s.coords, s.transforms, 0x40, order);
  }

 private:
  MdlTexVariantCalls saved_{};
  uint32_t savedMode_ = 0;
};

// ---- Variant choice -----------------------------------------------------------------------------

TEST_F(MdlTexVariantsTest, TheDeviceWordStagesOrderAndModeChooseTheCreation) {
  // The last two shapes differ only in their third operation, which shows that the three-stage
  // image depends on operation 14 and not on the stage count alone.
  struct Shape {
    const char* name;
    std::vector<uint32_t> operations;
  } shapes[] = {{"one", {3}}, {"two", {3, 5}}, {"three with 14", {3, 5, 14}}, {"three with 13", {3, 5, 13}}};
  // The word 0x8200 contains the bit 0x8000 as well, so its rows also show which path wins when
  // both bits are set.
  for (uint32_t option : {0u, 0x8000u, 0x8200u})
    for (const Shape& shape : shapes)
      for (uint32_t order : {2u, 5u})
        for (uint32_t translucent : {0u, 1u})
          for (uint32_t mode : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "option 0x" << std::hex << option << " " << shape.name << std::dec
                                            << " order " << order << " translucent " << translucent << " mode "
                                            << mode);
            g_variantOption = option;
            MdlTexShaderMode = mode;
            g_variantCalls.clear();
            const VariantStages s = List(shape.operations);
            HGrMaterial m = Shaded(s, order, nullptr, translucent);
            // Either condition is enough to leave the opaque form: order 5 with translucent 0 is
            // blended, and so is order 2 with translucent 1.
            const bool opaque = order == 2 && !translucent;
            // The layered creation is the fallback for two or more stages. The branches below
            // replace it where the device word allows more, and a single stage keeps the empty
            // string, which stands for no material.
            std::string want = s.n >= 2 ? "createEx" : "";
            const void* image = nullptr;
            // Programs are chosen for exactly two stages. Three stages under 0x8200 stay layered,
            // even with operation 14 and mode 1.
            if (option == 0x8200 && s.n == 2) {
              want = "programs";
            } else if (option == 0x8000 && s.n == 2) {
              want = "shaded";
              image = opaque ? (mode ? g_mdlOpaqueDoubledImageImage : g_mdlOpaqueImageImage)
                             : (mode ? g_mdlBlendedDoubledImageImage : g_mdlBlendedImageImage);
            } else if (option == 0x8000 && s.n == 3 && s.operations[2] == 14 && mode) {
              // This image needs mode 1, and order and translucency have no say in it; the same
              // stages in mode 0 are layered.
              want = "shaded";
              image = g_mdlThreeStageImageImage;
            }
            if (want.empty()) {
              EXPECT_EQ(m, nullptr);
              EXPECT_TRUE(g_variantCalls.empty());
              continue;
            }
            ASSERT_NE(m, nullptr);
            // Exactly one call means the choice is made up front, not by trying one creation after
            // another.
            ASSERT_EQ(g_variantCalls.size(), 1u);
            const VariantCall& r = g_variantCalls[0];
            EXPECT_EQ(r.call, want);
            if (want == "programs") {
              EXPECT_EQ(r.program, MdlTexGlowProgram());
              EXPECT_EQ(r.passWords, std::vector<uint32_t>{opaque ? 0u : 7u});
              EXPECT_EQ(r.passStages, std::vector<uint32_t>{2});
              EXPECT_EQ(r.textures, std::vector<HGrTexture>(s.textures, s.textures + 2));
              EXPECT_EQ(r.flags, std::vector<uint32_t>(s.flags, s.flags + 2));
              EXPECT_EQ(r.coords, std::vector<int32_t>(s.coords, s.coords + 2));
              EXPECT_EQ(r.transforms, std::vector<int32_t>(s.transforms, s.transforms + 2));
              // The program path adds 0x1800000 to the caller's flags, giving 0x1800040, whereas
              // the shaded path below passes 0x40 on unchanged.
              EXPECT_EQ(r.materialFlags, 0x40u | 0x1800000u);
              EXPECT_EQ(r.sortOrder, order);
            } else if (want == "shaded") {
              EXPECT_EQ(r.image, image);
              EXPECT_EQ(r.textures, std::vector<HGrTexture>(s.textures, s.textures + s.n));
              EXPECT_EQ(r.materialFlags, 0x40u);
            } else {
              // Two stages make one pass and three make two, because stage 0 gets no pass of its
              // own.
              EXPECT_EQ(r.passWords.size(), s.n - 1);
            }
            HandleClose(m);
          }
}

// ---- Layered passes -----------------------------------------------------------------------------

TEST_F(MdlTexVariantsTest, LayeredPassesFollowTheStageCountOperationsEffectAndMode) {
  // Expected on each stage of the second and later passes, never on the first pass.
  const uint32_t X = 0x80000;
  // Only the first byte differs: 1 turns effect colours on, while 2 is a record that is present
  // without them, so a non-null record alone must not change the operations.
  const uint8_t colours[4] = {1, 0, 0, 0}, plain[4] = {2, 0, 0, 0};
  // Stage 0 appears in no pass. Stage 1 makes the first pass and comes back as the last stage of
  // each later one, so three stages read {1, 2, 1}. A later pass gets word 4 for operation 3 and
  // word 7 for operation 7. Effect colours change only the operation 7 stage, from 3 with argument
  // 0 to 0x303 with argument 13.
  struct Row {
    const char* name;
    std::vector<uint32_t> operations;
    uint32_t order, translucent, mode;
    const uint8_t* record;
    // The vector inputs names the source stage of each output stage; ops, arg1, arg2 and flags run
    // parallel to it. The row of five has inputs {1, 2, 1, 3, 1}, so its stage 4 is not drawn.
    std::vector<uint32_t> passWords, passStages, inputs, ops, arg1, arg2, flags;
  } rows[] = {
      {"two stages", {3, 5}, 2, 0, 0, nullptr, {0}, {1}, {1}, {0x603}, {14}, {14}, {0x200}},
      {"two, translucent", {3, 5}, 2, 1, 0, nullptr, {7}, {1}, {1}, {0x603}, {14}, {14}, {0x200}},
      {"three, op 3, no effect", {0, 5, 3}, 4, 0, 0, nullptr, {7, 4}, {1, 2}, {1, 2, 1},
       {0xC03, 3, 2}, {13, 0, 16}, {14, 16, 14}, {0x200, 0x300 | X, 0x200 | X}},
      {"three, op 7, effect colours, mode 1", {0, 5, 7}, 2, 0, 1, colours, {0, 7}, {1, 2}, {1, 2, 1},
       {0xC03, 0x303, 2}, {14, 13, 16}, {14, 21, 14}, {0x200, 0x300 | X, 0x200 | X}},
      {"three, effect without colour flag", {0, 5, 7}, 2, 0, 0, plain, {0, 7}, {1, 2}, {1, 2, 1},
       {0xC03, 3, 2}, {13, 0, 16}, {14, 21, 14}, {0x200, 0x300 | X, 0x200 | X}},
      {"five, effect colours", {0, 5, 3, 7, 9}, 2, 0, 0, colours, {0, 4, 7}, {1, 2, 2}, {1, 2, 1, 3, 1},
       {0xC03, 3, 2, 0x303, 2}, {13, 0, 16, 13, 16}, {14, 16, 14, 21, 14},
       {0x200, 0x300 | X, 0x200 | X, 0x400 | X, 0x200 | X}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MdlTexShaderMode = row.mode;
    g_variantCalls.clear();
    const VariantStages s = List(row.operations);
    HGrMaterial m = Layered(s, row.order, row.record, row.translucent);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(g_variantCalls.size(), 1u);
    const VariantCall& r = g_variantCalls[0];
    EXPECT_EQ(r.call, "createEx");
    EXPECT_EQ(r.passWords, row.passWords);
    EXPECT_EQ(r.passStages, row.passStages);
    EXPECT_EQ(r.operations, row.ops);
    EXPECT_EQ(r.arg1, row.arg1);
    EXPECT_EQ(r.arg2, row.arg2);
    EXPECT_EQ(r.flags, row.flags);
    std::vector<HGrTexture> textures;
    std::vector<int32_t> coords, transforms;
    // Textures, coordinates and transforms are expected to travel with their stage: inputs {1, 2,
    // 1} give coordinates {0, 1, 0} and transforms {2, 3, 2}.
    for (uint32_t i : row.inputs) {
      textures.push_back(s.textures[i]);
      coords.push_back(s.coords[i]);
      transforms.push_back(s.transforms[i]);
    }
    EXPECT_EQ(r.textures, textures);
    EXPECT_EQ(r.coords, coords);
    EXPECT_EQ(r.transforms, transforms);
    EXPECT_EQ(r.materialFlags, 0x40u);
    EXPECT_EQ(r.sortOrder, row.order);
    HandleClose(m);
  }
  // Passes whose coordinate sets skip set 0 cannot be laid out: none are made.
  g_variantCalls.clear();
  // List gives stage 1 set 0, so both overrides are needed to leave only sets 1 and 2 in use.
  VariantStages gap = List({0, 5, 3});
  gap.coords[1] = 1;
  gap.coords[2] = 2;
  EXPECT_EQ(Layered(gap, 2, nullptr, 0), nullptr);
  EXPECT_TRUE(g_variantCalls.empty());
  // Fewer than two stages: nothing to layer.
  g_variantCalls.clear();
  EXPECT_EQ(Layered(List({3}), 2, nullptr, 0), nullptr);
  EXPECT_EQ(Layered(VariantStages{}, 2, nullptr, 0), nullptr);
  EXPECT_TRUE(g_variantCalls.empty());
}

TEST_F(MdlTexVariantsTest, ARefusedLayeredMaterialIsClosedAndNullComesBack) {
  // Refuses from the first validation on.
  g_variantRefuseFrom = 0;
  const uint32_t before = LiveVariantHandles();
  EXPECT_EQ(Layered(List({0, 5, 3}), 2, nullptr, 0), nullptr);
  // One creation and one validation: a refusal is final here and no other layout is tried.
  EXPECT_EQ(g_variantCalls.size(), 1u);
  EXPECT_EQ(g_variantValidations, 1);
  EXPECT_EQ(LiveVariantHandles(), before);
}

// ---- Translucent forms --------------------------------------------------------------------------

TEST_F(MdlTexVariantsTest, TranslucentSortOrder) {
  // An incoming order of 11 gives 15 whatever the operation. Otherwise operations 1, 2, 7 and 8
  // give 15 and the others listed give 11, even when the order was already 15.
  struct Row {
    uint32_t order, operation, want;
  } rows[] = {{11, 0, 15}, {11, 3, 15}, {2, 1, 15}, {2, 2, 15}, {2, 7, 15}, {2, 8, 15},
              {2, 0, 11},  {5, 3, 11},  {15, 5, 11}, {2, 9, 11}};
  for (const Row& r : rows)
    EXPECT_EQ(MdlTexTranslucentSortOrder(r.order, r.operation), r.want) << r.order << " " << r.operation;
}

TEST_F(MdlTexVariantsTest, ModulatingStagesBecomeTranslucentWithoutValidation) {
  // Every validation would be refused, so a material that still comes back shows that this form
  // does not ask.
  g_variantRefuseFrom = 0;
  for (uint32_t order : {2u, 11u}) {
    g_variantCalls.clear();
    // Operation 3 turns into 4 and each flag word gains 0x12 while keeping its own bits: 0x8
    // becomes 0x1A and 0x800 becomes 0x812.
    const VariantStages s = List({3, 3, 3}, {0x100, 0x8, 0x800});
    HGrMaterial m = Convert(MdlTexTranslucentModulate, s, order);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(g_variantCalls.size(), 1u);
    EXPECT_EQ(g_variantCalls[0].call, "create");
    EXPECT_EQ(g_variantCalls[0].operations, (std::vector<uint32_t>{4, 4, 4}));
    EXPECT_EQ(g_variantCalls[0].flags, (std::vector<uint32_t>{0x112, 0x1A, 0x812}));
    EXPECT_EQ(g_variantCalls[0].sortOrder, order == 11 ? 15u : 11u);
    HandleClose(m);
  }
  EXPECT_EQ(g_variantValidations, 0);
  // Another operation, or a stage flag of 0x7: not this form.
  g_variantCalls.clear();
  EXPECT_EQ(Convert(MdlTexTranslucentModulate, List({3, 4}), 2), nullptr);
  EXPECT_EQ(Convert(MdlTexTranslucentModulate, List({3, 3}, {0, 0x4}), 2), nullptr);
  EXPECT_TRUE(g_variantCalls.empty());
}

TEST_F(MdlTexVariantsTest, ADetailPairBecomesOnePassWithItsTexturesReversed) {
  for (uint32_t mode : {0u, 1u}) {
    MdlTexShaderMode = mode;
    g_variantCalls.clear();
    // The flag words are chosen to show what is removed. Stage 0 loses the bits of 0x7B, 0x1FF
    // becoming 0x184, and stage 1 goes from 0x122 to 0x100; the output lists stage 1 first.
    const VariantStages s = List({0, 5}, {0x1FF, 0x122});
    HGrMaterial m = Convert(MdlTexTranslucentDetail, s, 2);
    ASSERT_NE(m, nullptr);
    // With at(), an empty log throws and fails the test instead of reading past the end.
    const VariantCall& r = g_variantCalls.at(0);
    EXPECT_EQ(r.call, "createEx");
    EXPECT_EQ(r.passWords, std::vector<uint32_t>{7});
    EXPECT_EQ(r.passStages, std::vector<uint32_t>{2});
    EXPECT_EQ(r.textures, (std::vector<HGrTexture>{s.textures[1], s.textures[0]}));
    EXPECT_EQ(r.operations, (std::vector<uint32_t>{0xC03, 9}));
    EXPECT_EQ(r.arg1, (std::vector<uint32_t>{mode ? 14u : 13u, 19}));
    EXPECT_EQ(r.arg2, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(r.flags, (std::vector<uint32_t>{0x100, 0x184}));
    EXPECT_EQ(r.coords, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(r.transforms, (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(r.sortOrder, 11u);
    HandleClose(m);
  }
  g_variantCalls.clear();
  // Each of these breaks one condition: 0x20 lacks the 0x2 of the required 0x22, the second
  // operation is 3 instead of 5, and the third list has a stage too many.
  EXPECT_EQ(Convert(MdlTexTranslucentDetail, List({0, 5}, {0, 0x20}), 2), nullptr);
  EXPECT_EQ(Convert(MdlTexTranslucentDetail, List({0, 3}, {0, 0x22}), 2), nullptr);
  EXPECT_EQ(Convert(MdlTexTranslucentDetail, List({0, 5, 3}, {0, 0x22}), 2), nullptr);
  EXPECT_TRUE(g_variantCalls.empty());
  // A refusal closes the material.
  g_variantRefuseFrom = 0;
  const uint32_t before = LiveVariantHandles();
  EXPECT_EQ(Convert(MdlTexTranslucentDetail, List({0, 5}, {0, 0x22}), 2), nullptr);
  EXPECT_EQ(LiveVariantHandles(), before);
}

TEST_F(MdlTexVariantsTest, BlendedStagesBecomeOnePassOfTheirTextures) {
  // The first operation decides the first output, 0x621 for 0 and 0x603 for 1 or 7, and also the
  // sort order. Flags lose the bits of 0x4007B, so 0xFFFFFFFF becomes 0xFFFBFF84. In the last row
  // stage 1 is dropped, leaving inputs {0, 2}.
  struct Row {
    const char* name;
    std::vector<uint32_t> operations, flags;
    uint32_t mode;
    std::vector<uint32_t> ops, arg1, arg2, outFlags, inputs;
    uint32_t sortOrder;
  } rows[] = {
      {"replace alone", {0}, {0xFFFFFFFF}, 0, {0x621}, {13}, {13}, {0xFFFBFF84}, {0}, 11},
      {"blend with a diffuse-alpha stage", {1, 13, 14}, {0x7B, 0x22, 0x1000}, 1, {0x603, 1, 1}, {14, 13, 14},
       {13, 16, 16}, {0, 0x0, 0x1000}, {0, 1, 2}, 15},
      {"an extra-only stage is skipped", {7, 14, 13}, {0, 0x200022, 0x40}, 0, {0x603, 1}, {13, 13},
       {13, 16}, {0, 0}, {0, 2}, 15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MdlTexShaderMode = row.mode;
    g_variantCalls.clear();
    VariantStages s = List(row.operations, row.flags);
    // List would give stage 0 set 1, and the row with a single stage would then use no set 0.
    s.coords[0] = 0;
    s.coords[2] = -1;  // generated
    HGrMaterial m = Convert(MdlTexTranslucentBlend, s, 2);
    ASSERT_NE(m, nullptr);
    const VariantCall& r = g_variantCalls.at(0);
    EXPECT_EQ(r.passWords, std::vector<uint32_t>{7});
    EXPECT_EQ(r.passStages, std::vector<uint32_t>{uint32_t(row.inputs.size())});
    EXPECT_EQ(r.operations, row.ops);
    EXPECT_EQ(r.arg1, row.arg1);
    EXPECT_EQ(r.arg2, row.arg2);
    EXPECT_EQ(r.flags, row.outFlags);
    std::vector<HGrTexture> textures;
    std::vector<int32_t> coords;
    for (uint32_t i : row.inputs) {
      textures.push_back(s.textures[i]);
      coords.push_back(s.coords[i]);
    }
    EXPECT_EQ(r.textures, textures);
    EXPECT_EQ(r.coords, coords);
    EXPECT_EQ(r.sortOrder, row.sortOrder);
    HandleClose(m);
  }
  g_variantCalls.clear();
  // Refused in turn: a first operation of 3, a later operation of 5, and five stages.
  EXPECT_EQ(Convert(MdlTexTranslucentBlend, List({3, 13}), 2), nullptr);
  EXPECT_EQ(Convert(MdlTexTranslucentBlend, List({0, 5}), 2), nullptr);
  EXPECT_EQ(Convert(MdlTexTranslucentBlend, List({0, 13, 13, 13, 13}), 2), nullptr);
  EXPECT_TRUE(g_variantCalls.empty());
}

// ---- The translucent set's builder ----------------------------------------------------------------

// A triangle model whose one stage material has two stages over texture 0;
// each case rewrites the converted stages and the material's kind and order.
TEST_F(MdlTexVariantsTest, TheTranslucentBuilderTriesTheFormsInTurnAndEndsWithTheOpaqueMaterial) {
  ContentModel model = ContentModelTriangle();
  model.stageMaterials[0].stages = {{}, {}};
  HModel h = ModelCreateFromFile(PutModel(model, 0x7A11).c_str(), nullptr, 0, nullptr);
  ASSERT_NE(h, nullptr);
  ModelGeometryDef* def = ModelFromHandle(h)->geometry;
  // These pointers lead into the loaded model's own arrays, so writing through them changes what
  // the builder reads. They are good only while the model handle is open.
  uint32_t* operations = ModelStageArray(*def, MODEL_STAGE_OPERATION);
  uint32_t* flags = ModelStageArray(*def, MODEL_STAGE_FLAGS);
  int32_t* coords = reinterpret_cast<int32_t*>(ModelStageArray(*def, MODEL_STAGE_COORD));
  coords[0] = coords[1] = 0;
  const HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  // The operations steer each row to one form: blend does not take a second operation of 5, and
  // detail and modulate do not take {0, 13}, so a refused blend has nothing left but the opaque
  // material.
  struct Row {
    const char* name;
    uint32_t shaderKind, option, op0, op1, flags1;
    int refuseFrom;
    std::vector<std::string> calls;  // the recorded ones, in order
    // The opaque creation does not pass through the recorders, which is why the row where no form
    // fits expects an empty call list and yet a material.
    bool opaque;                     // the last resort was taken
  } rows[] = {
      {"shaded kind 1", 1, 0x8000, 3, 5, 0, 1000, {"shaded"}, false},
      {"shaded kind 2, layered", 2, 0, 0, 5, 0, 1000, {"createEx"}, false},
      {"blend", 0, 0, 0, 13, 0, 1000, {"createEx"}, false},
      {"blend refused: no other form fits", 0, 0, 0, 13, 0, 0, {"createEx"}, true},
      {"detail", 0, 0, 0, 5, 0x22, 1000, {"createEx"}, false},
      {"detail refused", 0, 0, 0, 5, 0x22, 0, {"createEx"}, true},
      {"modulate, never validated", 0, 0, 3, 3, 0, 0, {"create"}, false},
      {"no form fits", 0, 0, 3, 6, 0, 1000, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy, so the kind and order set here stay out of the model; the operations and flags below
    // are written into it and must be set again for each row.
    ModelStageMaterial m = def->stageMaterials[0];
    m.shaderKind = row.shaderKind;
    m.sortOrder = 2;
    operations[0] = row.op0;
    operations[1] = row.op1;
    flags[0] = 0;
    flags[1] = row.flags1;
    g_variantOption = row.option;
    g_variantRefuseFrom = row.refuseFrom;
    // Starts the count afresh so that refuseFrom is relative to this row.
    g_variantValidations = 0;
    g_variantCalls.clear();
    uint32_t setFlags = 0;
    HGrMaterial made = ModelBuildTranslucentStageMaterial(def, &m, 0, slots, 0, 0x100, &setFlags);
    // The builder has to return a material in every row, including those where the device refuses.
    ASSERT_NE(made, nullptr);
    std::vector<std::string> calls;
    for (const VariantCall& r : g_variantCalls) {
      calls.push_back(r.call);
      EXPECT_EQ(r.materialFlags & 0x100, 0x100u);
    }
    EXPECT_EQ(calls, row.calls);
    if (row.shaderKind == 1) {
      // Order 2 by itself would select the opaque image, so this shows that the builder asks for
      // the translucent one.
      EXPECT_EQ(g_variantCalls.at(0).image, g_mdlBlendedImageImage);
    } else if (row.shaderKind == 2) {
      // Kind 2 ends at order 15, although order 2 with operation 0 gives 11 in the forms checked
      // below.
      EXPECT_EQ(g_variantCalls.at(0).sortOrder, 15u);
      EXPECT_EQ(g_variantCalls.at(0).passWords, std::vector<uint32_t>{7});
    } else if (!row.opaque) {
      EXPECT_EQ(g_variantCalls.at(0).sortOrder, 11u);
    }
    // The opaque material is the plain one of the same stages.
    if (row.opaque) {
      uint32_t opaqueFlags = 0;
      HGrMaterial plain = ModelBuildStageMaterial(def, &m, 0, 0, slots, 0, 0x100, &opaqueFlags);
      // Compares the objects behind the two handles, not the handle values. Both handles are
      // closed afterwards.
      EXPECT_EQ(GrMaterialFromHandle(made), GrMaterialFromHandle(plain));
      HandleClose(plain);
    }
    HandleClose(made);
  }
  // Closed only after the last row, since the stage arrays belong to this model.
  HandleClose(h);
}

}  // namespace
