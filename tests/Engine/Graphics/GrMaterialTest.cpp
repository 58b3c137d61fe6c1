// Materials: the creation forms and what they derive, creator flags, sort
// orders, interning, the back end's reads, the constant registry and the
// device's material check.
#include "Engine/Graphics/GrMatInternal.h"
#include "Base/rtl/MemApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every handle a test makes goes through Keep, so a test can create materials, programs and
// textures freely and leave closing them to TearDown.
class GrMaterialTest : public GrFixture {
 protected:
  // Handles are closed newest first, so a material goes before the textures it was made from. The
  // base class comes last, because closing still needs what it set up.
  void TearDown() override {
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) HandleClose(*it);
    m_handles.clear();
    GrFixture::TearDown();
  }
  // From here on the fixture closes the handle. A test that closes one itself must first take it
  // out of m_handles, or TearDown would close it a second time.
  HandleRec* Keep(HandleRec* h) {
    m_handles.push_back(h);
    return h;
  }
  HGrTexture Tex() { return Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0)); }
  // A modifiable texture filled with one byte value.
  HGrTexture Solid(uint8_t value) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {4, 4}, 1, nullptr);
    // 4 by 4 pixels of 4 bytes each make the 64 bytes of the one level.
    std::memset(mem[0], value, 64);
    HGrTexture t = Keep(GrTextureCreate(mem, PIXEL_ARGB8888, {4, 4}, 1, GR_TEX_MODIFIABLE));
    MemFree(mem);
    return t;
  }
  std::vector<HGrTexture> Texs(size_t n) {
    std::vector<HGrTexture> out;
    for (size_t i = 0; i < n; ++i) out.push_back(Tex());
    return out;
  }
  // The size is that of the string without its terminating zero. An empty name list is passed as a
  // null pointer with count 0.
  HGrMaterialProgram Program(uint32_t kind, const std::string& bytes, std::vector<const char*> names = {}) {
    return Keep(GrMaterialProgramCreate(kind, uint32_t(bytes.size()), bytes.data(), uint32_t(names.size()),
                                        names.empty() ? nullptr : names.data()));
  }
  // Builds one stage per code, each with a new texture. An empty vector is passed as null, meaning
  // the array is not given. Any other vector must have as many entries as there are codes, since
  // the create call gets a bare pointer without a length.
  HGrMaterial Simple(std::vector<uint32_t> codes, std::vector<uint32_t> flags = {}, uint32_t creator = 0,
                     uint32_t sort = 0, std::vector<int32_t> sets = {}, std::vector<int32_t> transforms = {}) {
    std::vector<HGrTexture> t = Texs(codes.size());
    return Keep(GrMaterialCreate(uint32_t(codes.size()), t.data(), codes.data(), flags.empty() ? nullptr : flags.data(),
                                 sets.empty() ? nullptr : sets.data(),
                                 transforms.empty() ? nullptr : transforms.data(), creator, sort));
  }
  // Two passes of one textured stage each, ending with the given blends.
  HGrMaterial TwoPasses(uint32_t blend0, uint32_t blend1, std::vector<int32_t> sets = {0, 0}) {
    std::vector<HGrTexture> t = Texs(2);
    const uint32_t blends[] = {blend0, blend1}, counts[] = {1, 1}, args[] = {1, 1}, ops[] = {0, 0}, alpha[] = {16, 16};
    return Keep(GrMaterialCreateEx(2, blends, counts, 2, args, t.data(), ops, alpha, nullptr, sets.data(), nullptr, 0,
                                   0));
  }
  static CIGrMaterial* Mat(HGrMaterial m) { return GrMaterialFromHandle(m); }
  static uint32_t Flags(HGrMaterial m) { return Mat(m)->state->flags; }

  std::vector<HandleRec*> m_handles;
};

// ---- Creation forms -----------------------------------------------------------------------------

TEST_F(GrMaterialTest, CreationFormsDeriveTheirState) {
  struct Row {
    const char* name;
    std::function<HGrMaterial()> make;
    bool translucent, mixed, noOpaquePass;
    uint32_t sortOrder;
  };
  // The rows hold functions, so each material is made just before its own checks. Translucency and
  // the missing opaque pass are separate results: cut-out alpha with blend 7 sorts as opaque
  // (order 2) and still reports no opaque pass. The last two rows show that the program form
  // reports neither mixed blends nor a missing opaque pass, even for blends 3 and 13, which count
  // as mixed in the simple form.
  const std::vector<Row> rows = {
      {"a replacing stage drops the stages before it", [&] { return Simple({3, 0, 13}); }, false, false, false, 2},
      {"one additive stage", [&] { return Simple({3}); }, true, false, true, 11},
      {"two kinds of blend", [&] { return Simple({3, 13}); }, true, true, true, 11},
      {"cut-out alpha keeps blend 7 opaque", [&] { return Simple({7}, {GR_STAGE_CUTOUT_ALPHA}); }, false, false, true, 2},
      {"cut-out alpha is dropped from code 9", [&] { return Simple({9}, {GR_STAGE_CUTOUT_ALPHA}); }, true, true, true,
       11},
      {"stage lists: a pass ending with blend 0 is opaque", [&] { return TwoPasses(0, 3); }, false, false, false, 2},
      {"stage lists: blend 21 is stored as 7", [&] { return TwoPasses(21, 21); }, true, true, true, 11},
      {"stage lists: add and modulate passes share one kind", [&] { return TwoPasses(3, 3); }, true, false, true, 11},
      {"programs ending 3 and 13", [&] {
         // The two programs need different bytes, because equal ones of the same kind would be one
         // shared object.
         HGrMaterialProgram p[] = {Program(0, "vs-a"), Program(0, "vs-b")};
         std::vector<HGrTexture> t = Texs(2);
         const uint32_t counts[] = {1, 1}, blends[] = {3, 13};
         return Keep(GrMaterialCreateFromPrograms(2, p, nullptr, counts, t.data(), nullptr, nullptr, nullptr, blends,
                                                  0, 0));
       },
       true, false, false, 11},
      {"programs ending 0 then 3 are opaque", [&] {
         HGrMaterialProgram p[] = {Program(0, "vs-a"), Program(0, "vs-b")};
         // Zero textures per program is allowed, and the texture array may then be null.
         const uint32_t counts[] = {0, 0}, blends[] = {0, 3};
         return Keep(
             GrMaterialCreateFromPrograms(2, p, nullptr, counts, nullptr, nullptr, nullptr, nullptr, blends, 0, 0));
       },
       false, false, false, 2},
  };
  for (const Row& row : rows) {
    HGrMaterial m = row.make();
    const uint32_t f = Flags(m);
    EXPECT_EQ((f & GR_MSTATE_TRANSLUCENT) != 0, row.translucent) << row.name;
    EXPECT_EQ((f & GR_MSTATE_MIXED_BLENDS) != 0, row.mixed) << row.name;
    EXPECT_EQ((f & GR_MSTATE_NO_OPAQUE_PASS) != 0, row.noOpaquePass) << row.name;
    EXPECT_EQ(Mat(m)->sortOrder, row.sortOrder) << row.name;
  }
}

TEST_F(GrMaterialTest, SimpleFormKeepsTheStagesAfterTheLastReplace) {
  std::vector<HGrTexture> t = Texs(3);
  // Code 0 replaces whatever lies below it. It stands at index 1, so entry 0 is dropped and the
  // codes 0 and 13 remain.
  const uint32_t codes[] = {3, 0, 13};
  HGrMaterial m = Keep(GrMaterialCreate(3, t.data(), codes, nullptr, nullptr, nullptr, 0, 0));
  const CIGrMaterialState* s = Mat(m)->state;
  ASSERT_EQ(s->codes.Count(), 2u);
  EXPECT_EQ(s->codes[0], 0u);
  EXPECT_EQ(s->codes[1], 13u);
  ASSERT_EQ(Mat(m)->texList->textures.Count(), 2u);
  // Dropping a stage also renumbers the textures: the creator's texture 1 becomes texture 0 of the
  // list.
  EXPECT_EQ(Mat(m)->texList->textures[0], GrTexFromHandle(t[1]));  // the dropped stage's texture is gone
  // The cut-out flag is kept only with the codes that alpha-test.
  HGrMaterial cut = Simple({9}, {GR_STAGE_CUTOUT_ALPHA});
  EXPECT_EQ(Mat(cut)->state->stageFlags[0] & GR_STAGE_CUTOUT_ALPHA, 0u);
}

TEST_F(GrMaterialTest, CoordinateSetsAndTransformsUsed) {
  HGrMaterial m = Simple({0, 13, 3}, {GR_STAGE_USE_TRANSFORM | GR_STAGE_PROJECTED, GR_STAGE_PROJECTED, 0}, 0, 0,
                         {1, -2, 0}, {3, 7, 9});
  const CIGrMaterialState* s = Mat(m)->state;
  // One more than the largest set number. Among 1, -2 and 0 that is 1, so 2 sets, and the negative
  // number does not count as a set.
  EXPECT_EQ(s->coordSetsUsed, 2u);
  // Stage 0 alone has the transform flag, so its index 3 gives 3 + 1 = 4.
  EXPECT_EQ(s->transformsUsed, 4u);  // stage 1 has no transform flag: its 7 does not count
  EXPECT_EQ(s->transforms[1], -1);
  EXPECT_EQ(s->stageFlags[0] & GR_STAGE_PROJECTED, 0u);  // given coordinates are never projected
  const uint32_t projectedGenerated = uint32_t(GR_STAGE_PROJECTED) | uint32_t(GR_STAGE_GENERATED);
  // A negative set number means generated coordinates. The stage then gets the generated bit and
  // may keep its projected flag, which stage 0 with its given set has lost.
  EXPECT_EQ(s->stageFlags[1] & projectedGenerated, projectedGenerated);
  EXPECT_NE(s->flags & GR_MSTATE_GENERATED, 0u);

  // Stage lists must use every set below their largest.
  EXPECT_XQ_ASSERT(TwoPasses(0, 3, {0, 2}), "GrMaterial");
  EXPECT_EQ(Mat(TwoPasses(0, 3, {1, 0}))->state->coordSetsUsed, 2u);
}

TEST_F(GrMaterialTest, StageListRecords) {
  // The null entry is a stage without a texture. It takes no place in the texture list, so the
  // creator's third texture is number 1 in the records.
  std::vector<HGrTexture> t = {Tex(), nullptr, Tex()};
  // Pass 0 takes stages 0 and 1, pass 1 takes stage 2. Each pass adds an end record, which gives
  // the 5 records checked below: 2 + 1 and 1 + 1.
  const uint32_t blends[] = {17, 0}, counts[] = {2, 1}, args[] = {0x101, 0x10, 0x1};
  const uint32_t color[] = {0, 23, 13}, alpha[] = {16, 16, 16}, flags[] = {GR_STAGE_LIT, 0x1000, 0x800};
  const int32_t sets[] = {0, 0, -2}, transforms[] = {5, 6, 2};
  HGrMaterial m = Keep(GrMaterialCreateEx(2, blends, counts, 3, args, t.data(), color, alpha, flags, sets, transforms,
                                          0, 0));
  const CIGrMaterialState* s = Mat(m)->state;
  ASSERT_EQ(s->records.Count(), 5u);
  // Flattens a record into a vector so that all nine fields are compared at once and a failure
  // prints them side by side.
  auto rec = [&](uint32_t i) {
    const GrPassRecord& r = s->records[i];
    return std::vector<int32_t>{r.arguments, r.colorOp,  r.alphaOp,  r.stageFlags, r.texture,
                                r.coordSet,  r.transform, r.programA, r.programB};
  };
  const int32_t none = GR_PASS_NONE;
  // The given transform 5 becomes -1, because the stage lacks the transform flag.
  EXPECT_EQ(rec(0), (std::vector<int32_t>{0x101, 0, 16, 0x80000, 0, 0, -1, -1, -1}));
  // The lit bit is carried from the earlier stage; op 23 marks the stage; no texture is -1.
  EXPECT_EQ(rec(1), (std::vector<int32_t>{0x10, 23, 16, 0x880000, -1, 0, -1, -1, -1}));
  EXPECT_EQ(rec(2), (std::vector<int32_t>{none, 1, 24, 0x80000, -1, none, none, -1, -1}));  // blend 17 is 1
  // 0x800 lets the stage keep its transform 2, and the generated set -2 adds 0x1000000. The lit
  // bit is gone again, since the carrying stops at the end of a pass.
  EXPECT_EQ(rec(3), (std::vector<int32_t>{0x1, 13, 16, 0x1000800, 1, -2, 2, -1, -1}));
  // An end record holds the blend of its pass in the colour op and is recognised by alpha op 24.
  EXPECT_EQ(rec(4), (std::vector<int32_t>{none, 0, 24, 0, -1, none, none, -1, -1}));
  EXPECT_EQ(Mat(m)->texList->textures.Count(), 2u);
  const uint32_t f = s->flags;
  // The mask has one flag more than the wanted value, so this also checks that
  // GR_MSTATE_NO_OPAQUE_PASS is clear: the second pass ends with blend 0.
  EXPECT_EQ(f & (GR_MSTATE_BUMP | GR_MSTATE_GENERATED | GR_MSTATE_FACTOR | GR_MSTATE_LIT | GR_MSTATE_NO_OPAQUE_PASS),
            GR_MSTATE_BUMP | GR_MSTATE_GENERATED | GR_MSTATE_FACTOR | GR_MSTATE_LIT);
  // The largest transform in use is the 2 of the last stage, the 5 and 6 having been ignored.
  EXPECT_EQ(s->transformsUsed, 3u);
}

TEST_F(GrMaterialTest, BrokenCallsAreFatal) {
  std::vector<HGrTexture> t = Texs(2);
  // Code 16 is one the simple form refuses. The next two calls read at most the valid code 0, so
  // they fail for sort order 17, one above the highest accepted, and for having no stages.
  const uint32_t codes[] = {0, 16};
  EXPECT_XQ_ASSERT(GrMaterialCreate(2, t.data(), codes, nullptr, nullptr, nullptr, 0, 0), "GrMaterial");
  EXPECT_XQ_ASSERT(GrMaterialCreate(1, t.data(), codes, nullptr, nullptr, nullptr, 0, 17), "GrMaterial");
  EXPECT_XQ_ASSERT(GrMaterialCreate(0, t.data(), codes, nullptr, nullptr, nullptr, 0, 0), "GrMaterial");
  // Stage flags outside the stage rules.
  for (uint32_t bad : {0x1u, 0x8u, 0x200000u | 0x8u, 0x1u | 0x2u | 0x8u, 0x1u | 0x8u | 0x20u, 0x100000u | 0x1u | 0x8u}) {
    SCOPED_TRACE(bad);
    const uint32_t flags[] = {bad, 0};
    EXPECT_XQ_ASSERT(GrMaterialCreate(1, t.data(), codes, flags, nullptr, nullptr, 0, 0), "GrMaterial");
  }
  // Codes 0 and 13 are a valid pair in other tests, so it is the flags of the two stages that
  // cannot go together.
  const uint32_t mixed[] = {0x100000, 0x2 | 0x10}, both[] = {0, 13};
  EXPECT_XQ_ASSERT(GrMaterialCreate(2, t.data(), both, mixed, nullptr, nullptr, 0, 0), "GrMaterial");
  HGrMaterialProgram p = Program(0, "x");
  const uint32_t counts[] = {0}, blend[] = {0};
  EXPECT_XQ_ASSERT(GrMaterialCreateFromPrograms(0, &p, nullptr, counts, nullptr, nullptr, nullptr, nullptr, blend, 0, 0),
                   "GrMaterial");
  // The kinds are 0 and 1, so 2 is the first one refused.
  EXPECT_XQ_ASSERT(GrMaterialProgramCreate(2, 1, "x", 0, nullptr), "GrMaterial");
  // A program of kind 1 belongs in the second program array, and passing it in the first is
  // refused.
  HGrMaterialProgram second = Program(1, "y");
  EXPECT_XQ_ASSERT(
      GrMaterialCreateFromPrograms(1, &second, nullptr, counts, nullptr, nullptr, nullptr, nullptr, blend, 0, 0),
      "GrMaterial");
  // Blends and ops end at 23. 24 must stay out because it is the value that marks the end record
  // of a pass.
  const uint32_t tooHigh[] = {24};
  EXPECT_XQ_ASSERT(GrMaterialCreateFromPrograms(1, &p, nullptr, counts, nullptr, nullptr, nullptr, nullptr, tooHigh, 0, 0),
                   "GrMaterial");
  // Stage lists: ops and blends up to 23, stage counts that add up.
  const uint32_t one[] = {1}, args[] = {1}, ok[] = {0}, op24[] = {24};
  EXPECT_XQ_ASSERT(GrMaterialCreateEx(1, ok, one, 1, args, t.data(), op24, ok, nullptr, nullptr, nullptr, 0, 0),
                   "GrMaterial");
  EXPECT_XQ_ASSERT(GrMaterialCreateEx(1, tooHigh, one, 1, args, t.data(), ok, ok, nullptr, nullptr, nullptr, 0, 0),
                   "GrMaterial");
  // The single pass has one stage while the call announces two, so the stage counts do not add up.
  EXPECT_XQ_ASSERT(GrMaterialCreateEx(1, ok, one, 2, args, t.data(), ok, ok, nullptr, nullptr, nullptr, 0, 0),
                   "GrMaterial");
}

// ---- Creator flags and sort orders ----------------------------------------------------------------

TEST(GrMaterialFlags, CreatorFlagsGiveStateBits) {
  struct Row {
    uint32_t creator, sort, state;
  };
  // The bits 0x4, 0x8 and 0x10 are the three culling choices, and each row ends up with exactly
  // one of them. The stencil bits rank 0x100000, 0x200000, 0x400000: only the first one set gives
  // a state bit, so 0x200000 with 0x400000 gives 0x1000000 and not 0x2000000. A stencil bit also
  // displaces 0x10000.
  const Row rows[] = {
      {0, 0, 0x4},                                  // counter-clockwise culling by default
      {0x1, 0, 0x2 | 0x4},         {0x8, 0, 0x20 | 0x4},   {0x10, 0, 0x40 | 0x4},
      {0x20, 0, 0x80 | 0x4},       {0x40, 0, 0x100 | 0x4},
      {GR_MATERIAL_DISABLE_CULLING, 0, 0x10},
      {0x200000, 0, 0x1000000 | 0x8},               // stencil decrement culls clockwise faces
      {0x200000 | 0x80, 0, 0x1000000 | 0x10},
      {0x100000 | 0x200000 | 0x400000, 0, 0x800000 | 0x8},  // the first stencil bit wins
      {0x200000 | 0x400000, 0, 0x1000000 | 0x8},
      {0x400000, 0, 0x2000000 | 0x4},
      {0x10000, 0, 0x10000 | 0x4}, {0x10000 | 0x400000, 0, 0x2000000 | 0x4},
      {0x400, 0, 0x800 | 0x20000000 | 0x4}, {0x8000, 0, 0x8000 | 0x20000000 | 0x4},
      {0x800000, 0, 0x20000 | 0x4}, {0x1000000, 0, 0x80000 | 0x4},
      {0x2, 1, 0x2000 | 0x4},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GrMatStateFlagsFromCreator(r.creator, r.sort), r.state) << std::hex << r.creator << " sort " << r.sort;
}

// A sort order that does not fit is replaced by the default and logged, but the material is still
// made. Order 0 asks for the default and is silent.
TEST_F(GrMaterialTest, SortOrdersAreCheckedAgainstTranslucency) {
  struct Row {
    std::vector<uint32_t> codes;
    uint32_t creator, sort, want;
    std::string log;
  };
  // For order 0 the stencil flags choose first: 0x100000 gives 12, 0x200000 gives 13 and 0x400000
  // gives 14, whatever the blend. Without them it is 11 for translucent and 2 for opaque
  // materials. Some orders pass the check for an opaque material although they lie above 11, such
  // as 14.
  const std::vector<Row> rows = {
      {{3}, 0, 2, 11, "Sort order 2 not valid for translucent material"},
      {{0}, 0, 11, 2, "Sort order 11 not valid for opaque material"},
      {{0}, 0, 4, 2, "Sort order 4 not valid for opaque material"},
      {{0}, 0x200000, 0, 13, ""},
      {{0}, 0x100000, 0, 12, ""},
      {{3}, 0x400000, 0, 14, ""},
      {{3}, 0, 0, 11, ""},
      {{0}, 0, 0, 2, ""},
      {{0}, 0, 14, 14, ""},
      {{3}, 0, 16, 16, ""},
      {{0}, 0, 1, 1, ""},
  };
  // Empties the log first, because each row compares the whole log and not just one line of it.
  TakeLog();
  for (const Row& r : rows) {
    HGrMaterial m = Simple(r.codes, {}, r.creator, r.sort);
    EXPECT_EQ(Mat(m)->sortOrder, r.want) << r.log;
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(log, r.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.log});
  }
  HGrMaterial clockwise = Simple({0}, {}, 0x200000, 0);
  // 0x1C covers the three culling bits 0x4, 0x8 and 0x10, so exactly the clockwise one must be
  // set.
  EXPECT_EQ(Flags(clockwise) & 0x1C, 0x8u);
  EXPECT_NE(Flags(Simple({0}, {}, 0, 1)) & GR_MSTATE_SORT_FIRST, 0u);
}

TEST_F(GrMaterialTest, TriangleSortFlagsNeedMixedBlends) {
  // A single additive stage is not mixed, so 0x20000 is removed and the unrelated 0x100 stays.
  // With codes 3 and 13 both sorting flags are kept, 0x20000 | 0x80000 being 0xA0000.
  EXPECT_EQ(Mat(Simple({3}, {}, 0x20000 | 0x100))->creatorFlags, 0x100u);
  EXPECT_EQ(Mat(Simple({3, 13}, {}, 0x20000 | 0x80000))->creatorFlags, 0xA0000u);
}

// ---- Interning and readiness -----------------------------------------------------------------------

TEST_F(GrMaterialTest, EqualMaterialsShareOneMaterialAndOneState) {
  HGrDevice device = MakeDevice();
  std::vector<HGrTexture> t = Texs(2);
  const uint32_t codes[] = {0, 13};
  HGrMaterial a = Keep(GrMaterialCreate(2, t.data(), codes, nullptr, nullptr, nullptr, 0, 0));
  HGrMaterial b = Keep(GrMaterialCreate(2, t.data(), codes, nullptr, nullptr, nullptr, 0, 0));
  // The two handles lead to one object, which therefore lives until both are closed.
  EXPECT_EQ(Mat(a), Mat(b));
  // Another sort order is another material on the same state and texture list.
  HGrMaterial c = Keep(GrMaterialCreate(2, t.data(), codes, nullptr, nullptr, nullptr, 0, 3));
  EXPECT_NE(Mat(c), Mat(a));
  EXPECT_EQ(Mat(c)->state, Mat(a)->state);
  EXPECT_EQ(Mat(c)->texList, Mat(a)->texList);
  // Other textures give another list but the same state.
  HGrMaterial d = Simple({0, 13});
  // The state holds no textures, just codes and flags, so it is shared between materials that draw
  // with entirely different textures.
  EXPECT_EQ(Mat(d)->state, Mat(a)->state);
  EXPECT_NE(Mat(d)->texList, Mat(a)->texList);

  capture->Clear();
  // Each call must reach the back end, even for a and b, which are the same material. Hence four
  // records, all with the one shared state id.
  for (HGrMaterial m : {a, b, c, d}) EXPECT_EQ(GrDeviceValidateMaterial(device, m), 1);
  std::vector<uint64_t> states;
  for (const GrTypedRecord& r : capture->Records())
    if (r.type == GR_CMD_VALIDATE_MATERIAL) states.push_back(r.fields[0]);
  const uint64_t id = Mat(a)->state->id;
  EXPECT_EQ(states, (std::vector<uint64_t>{id, id, id, id}));

  // The last handle gone takes the material, its state and its list out of their tables.
  const uint32_t stateId = Mat(a)->state->id;
  for (HGrMaterial m : {a, b, c, d}) {
    // Removes the handle from the fixture's list before closing it, so that TearDown does not
    // close it again.
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), m));
    HandleClose(m);
  }
  // The state was used by two materials through four handles, so an empty lookup shows that every
  // reference to it was given back.
  EXPECT_EQ(GrIdManagerOf(GR_ID_MAT_STATE)->Find(stateId), nullptr);
  HGrMaterial again = Keep(GrMaterialCreate(2, t.data(), codes, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(Flags(again) & GR_MSTATE_TRANSLUCENT, 0u);
}

// Programs are matched by kind and bytes. The names are not part of the match, so a later creation
// with other names gets the first object and its names.
TEST_F(GrMaterialTest, EqualProgramsShareOneObjectWithTheFirstNames) {
  HGrMaterialProgram first = Program(1, "ps-bytes", {"glow", "tint"});
  HGrMaterialProgram second = Program(1, "ps-bytes", {"other"});
  HGrMaterialProgram kind0 = Program(0, "ps-bytes");
  CIGrMaterialProgram* p = GrMaterialProgramFromHandle(first);
  EXPECT_EQ(GrMaterialProgramFromHandle(second), p);
  EXPECT_NE(GrMaterialProgramFromHandle(kind0), p);
  EXPECT_EQ(p->kind, GR_ID_PROGRAM_B);

  uint32_t bytes = 0, names = 0;
  const uint8_t* data = nullptr;
  const char* const* list = nullptr;
  g_grDdiCallbacks.matGetProgramB(p->id, &bytes, &data, &names, &list);
  // Eight is the length of "ps-bytes" without a terminating zero, so readers must go by the count.
  ASSERT_EQ(bytes, 8u);
  EXPECT_EQ(std::memcmp(data, "ps-bytes", 8), 0);
  ASSERT_EQ(names, 2u);
  EXPECT_STREQ(list[0], "glow");
  EXPECT_STREQ(list[1], "tint");
  // The variables still hold the two names from the read above, so the checks below also show that
  // a program without names overwrites both outputs.
  g_grDdiCallbacks.matGetProgramA(GrMaterialProgramFromHandle(kind0)->id, &bytes, &data, &names, &list);
  EXPECT_EQ(names, 0u);
  EXPECT_EQ(list, nullptr);
}

TEST_F(GrMaterialTest, TextureListFollowsACopyOnWrite) {
  HGrTexture source = Solid(0x40);
  HGrTexture copy = Keep(GrTextureDuplicate(source));
  const uint32_t codes[] = {0};
  HGrMaterial m = Keep(GrMaterialCreate(1, &copy, codes, nullptr, nullptr, nullptr, 0, 0));
  const uint32_t listId = Mat(m)->texList->id;
  uint32_t count = 0;
  const uint32_t* ids = nullptr;
  g_grDdiCallbacks.matGetState(listId, &count, &ids);
  ASSERT_EQ(count, 1u);
  // The duplicate has its own handle but reports the source's id as long as the two share their
  // data.
  EXPECT_EQ(ids[0], GrTexGetId(GrTexFromHandle(source)));  // shared data until a change

  // Writing into the duplicate gives it data and an id of its own. The material was made earlier,
  // so its list has to follow the change.
  GrTextureCopy(copy, {0, 0}, Solid(0x80), 0);
  const uint32_t newId = GrTexGetId(GrTexFromHandle(copy));
  EXPECT_NE(newId, GrTexGetId(GrTexFromHandle(source)));
  // Reading the list again through the callback is what yields the new id, while the list keeps
  // its own id.
  g_grDdiCallbacks.matGetState(listId, &count, &ids);
  EXPECT_EQ(ids[0], newId);
}

// Lists come and go with streamed materials: a released list's storage
// serves the next one, which holds its own textures, ids and cube bits.
TEST_F(GrMaterialTest, ANewTextureListReusesAReleasedOnesStorage) {
  HGrTexture a = Solid(0x10), b = Solid(0x20), c = Solid(0x30), d = Solid(0x40);
  CIGrTexture* first[] = {GrTexFromHandle(a), GrTexFromHandle(b)};
  CIGrTextureList* list = GrTexListIntern(2, first);
  // This gives back the only reference, so the list is gone and its storage is free for the next
  // one.
  list->Release();
  CIGrTexture* second[] = {GrTexFromHandle(c), GrTexFromHandle(d)};
  // Counting starts after the textures and arrays exist and stops before the first check, so only
  // the interning is measured.
  AllocCounter counter;
  CIGrTextureList* next = GrTexListIntern(2, second);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  ASSERT_EQ(next->textures.Count(), 2u);
  ASSERT_EQ(next->ids.Count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(next->textures[i], second[i]);
    // The ids must be those of the new textures, since the reused storage held the ids of the
    // first two before.
    EXPECT_EQ(next->ids[i], GrTexGetId(second[i]));
  }
  EXPECT_EQ(next->cubeMask, 0u);
  // Interning the same textures again finds it.
  CIGrTextureList* again = GrTexListIntern(2, second);
  EXPECT_EQ(again, next);
  again->Release();
  next->Release();
}

TEST_F(GrMaterialTest, TextureListMarksCubeTexturesAndReadiness) {
  ImgLevelTable* faces = ImgMemAllocCube(PIXEL_ARGB8888, {4, 4}, 1);
  // Each of the six faces has a single level of 4 by 4 pixels, 64 bytes.
  for (int f = 0; f < 6; ++f) std::memset(faces[f][0], 0x20, 64);
  HGrTextureCube cube = Keep(GrTextureCubeCreate(faces, PIXEL_ARGB8888, {4, 4}, 1, 0));
  MemFree(faces);
  HGrTexture textures[] = {Solid(0x10), cube, Solid(0x30)};
  const uint32_t codes[] = {0, 13, 3};
  HGrMaterial m = Keep(GrMaterialCreate(3, textures, codes, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_FOR_TEXTURES, 0));
  // The cube is texture 1 of three, so its bit is 1 << 1 = 0x2.
  EXPECT_EQ(Mat(m)->texList->cubeMask, 0x2u);
  EXPECT_EQ(GrMaterialIsReady(m), 1);
  EXPECT_EQ(Mat(m)->texList->ready, 1);  // kept once every texture was loaded
}

TEST_F(GrMaterialTest, ReadinessAndTheDeviceCheck) {
  HGrDevice device = MakeDevice();
  HGrMaterial m = Simple({0}, {}, GR_MATERIAL_WAIT_FOR_TEXTURES);
  EXPECT_EQ(GrMaterialIsReady(m), 1);
  capture->Clear();
  // A scripted error answer stands for a back end that refuses the material, and the check turns
  // it into 0. The answer 0 below means success and becomes 1.
  capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, GR_DDI_NO_DEVICE);
  EXPECT_EQ(GrDeviceValidateMaterial(device, m), 0);  // the back end's refusal
  capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, 0);
  EXPECT_EQ(GrDeviceValidateMaterial(device, m), 1);
  const std::vector<GrTypedRecord> records = capture->Records();
  // A refusal is not remembered: the second check asks the back end again, so there are two
  // records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], (GrTypedRecord{GR_CMD_VALIDATE_MATERIAL, {Mat(m)->state->id}, {}}));

  // Clears the flag by hand to get an invalid material without a file. Such a material is turned
  // down before anything is sent, so the capture stays empty.
  Mat(m)->valid = 0;
  capture->Clear();
  EXPECT_EQ(GrMaterialIsReady(m), 0);
  EXPECT_EQ(GrDeviceValidateMaterial(device, m), 0);
  EXPECT_TRUE(capture->Records().empty());
  Mat(m)->valid = 1;

  // The check is not allowed between BeginScene and EndScene.
  GrDeviceBeginScene(device);
  EXPECT_XQ_ASSERT(GrDeviceValidateMaterial(device, m), "GrMaterial");
  GrDeviceEndScene(device);
}

TEST_F(GrMaterialTest, DrawDescriptionAndMarkUsed) {
  HGrDevice device = MakeDevice();
  std::vector<HGrTexture> t = Texs(2);
  // In the flag table above the creator bit 0x1000000 gives the state bit 0x80000. This material's
  // stages are not lit, which is what the last flag check below relies on.
  const uint32_t codes[] = {0, 3}, creator = 0x1000000 | GR_MATERIAL_DISABLE_CULLING;
  HGrMaterial m = Keep(GrMaterialCreate(2, t.data(), codes, nullptr, nullptr, nullptr, creator, 3));
  GrMaterialDraw draw{};
  GrMaterialGetDraw(Mat(m), &draw);
  EXPECT_EQ(draw.stateId, Mat(m)->state->id);
  EXPECT_EQ(draw.texListId, Mat(m)->texList->id);
  EXPECT_EQ(draw.creatorFlags, creator);
  EXPECT_EQ(draw.sortOrder, 3u);
  EXPECT_EQ(draw.stateFlags & 0x1C, 0x10u);  // no culling
  EXPECT_EQ(draw.stateFlags & GR_MSTATE_LIT, 0u);  // lighting comes from the stages, not the creator

  capture->Clear();
  GrMaterialMarkUsed(Mat(m), GrDeviceFromHandle(device)->id, 3, 2.5f);
  // Marking alone may leave the command waiting, so the device is flushed before the capture is
  // read.
  GrDeviceFlush(GrDeviceFromHandle(device));
  std::vector<uint32_t> marked;
  for (const GrTypedRecord& r : capture->Records()) {
    if (r.type != GR_CMD_PREPARE_TEXTURES) continue;
    // The record's tail is a bit map of texture ids: bit b of word w is id 32 * w + b, so id 37
    // would be bit 5 of word 1.
    for (uint32_t w = 0; w < r.tail.size(); ++w)
      for (uint32_t b = 0; b < 32; ++b)
        if (r.tail[w] >> b & 1) marked.push_back(32 * w + b);
  }
  std::vector<uint32_t> want = {GrTexGetId(GrTexFromHandle(t[0])), GrTexGetId(GrTexFromHandle(t[1]))};
  // The bit map is read in rising order, so the wanted ids are sorted to match.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(marked, want);
}

// ---- The back end's pass reads --------------------------------------------------------------------

struct PassRead {
  int answer;
  uint32_t count;
  int last;
  std::vector<GrPassRecord> records;
};

// The buffer gets as many records as limits[pass] allows, so limits needs an entry for this pass.
// The vector is changed in place: the entry comes back as the number of records, and a later pass
// is read with the entries of the earlier ones still in front of it.
PassRead ReadPass(uint32_t stateId, uint32_t pass, std::vector<uint32_t>& limits) {
  std::vector<GrPassRecord> buffer(limits[pass]);
  uint32_t stateFlags = 0;
  // Starts at -1 so that a call that leaves it unwritten can be told from one that answers 0.
  int last = -1;
  const int answer = g_grDdiCallbacks.matGetPass(stateId, pass, limits.data(), buffer.data(), &stateFlags, &last);
  // Cuts the buffer down to the records written. The minimum keeps a larger returned count from
  // growing it with empty records.
  buffer.resize(std::min<size_t>(limits[pass], buffer.size()));
  return {answer, limits[pass], last, buffer};
}

std::vector<int32_t> Fields(const GrPassRecord& r) {
  return {r.arguments, r.colorOp, r.alphaOp, r.stageFlags, r.texture, r.coordSet, r.transform, r.programA, r.programB};
}

TEST_F(GrMaterialTest, SimpleFormPassesAreBuiltAndCompleted) {
  HGrMaterial m = Simple({0, 13}, {0x8 | 0x1, 0}, 0, 0, {1, 0});
  const uint32_t id = Mat(m)->state->id;
  const int32_t none = GR_PASS_NONE;
  // The limit includes the end record, so 3 is just enough for both stages in one pass, and the 2
  // used further down leaves room for one stage per pass.
  std::vector<uint32_t> limits = {3};
  PassRead whole = ReadPass(id, 0, limits);
  EXPECT_EQ(whole.answer, 1);
  EXPECT_EQ(whole.last, 1);
  ASSERT_EQ(whole.count, 3u);
  // The unfoldable add of the factor leads; the second texture modulates.
  EXPECT_EQ(Fields(whole.records[0]), (std::vector<int32_t>{0x101, 3, 16, 0x9, 0, 1, -1, -1, -1}));
  EXPECT_EQ(Fields(whole.records[1]), (std::vector<int32_t>{0x1, 13, 16, 0, 1, 0, -1, -1, -1}));
  EXPECT_EQ(Fields(whole.records[2]), (std::vector<int32_t>{0, 0, 24, 0, -1, none, -1, -1, -1}));

  limits = {2};
  PassRead p0 = ReadPass(id, 0, limits);
  EXPECT_EQ(p0.last, 0);
  ASSERT_EQ(p0.count, 2u);
  EXPECT_EQ(Fields(p0.records[0]), (std::vector<int32_t>{0x101, 3, 16, 0x9, 0, 1, -1, -1, -1}));
  // The entry for pass 0 now holds the 2 records it used, which tells the second read where the
  // stages were split.
  limits.push_back(2);
  PassRead p1 = ReadPass(id, 1, limits);
  EXPECT_EQ(p1.last, 1);
  ASSERT_EQ(p1.count, 2u);
  // First in its pass without an extra input: the texture is selected.
  EXPECT_EQ(Fields(p1.records[0]), (std::vector<int32_t>{0x1, 0, 16, 0, 1, 0, -1, -1, -1}));
  // With a pass of its own, the second stage no longer modulates in its record. Its code 13 has
  // moved to the end record as the blend of the pass.
  EXPECT_EQ(p1.records[1].colorOp, 13);
}

// A stage list is not split like the simple form, since its passes are fixed by the creator. One
// that does not fit is replaced as a whole.
TEST_F(GrMaterialTest, APassOverTheLimitGetsTheDefaultPass) {
  std::vector<HGrTexture> t = Texs(4);
  const uint32_t blends[] = {0}, counts[] = {4}, args[] = {1, 1, 1, 1}, ops[] = {0, 13, 13, 13}, alpha[] = {16, 16, 16, 16};
  HGrMaterial m = Keep(GrMaterialCreateEx(1, blends, counts, 4, args, t.data(), ops, alpha, nullptr, nullptr, nullptr,
                                          0, 0));
  // Four stages need 5 records with the end record, so a limit of 4 is one too small and 5 below
  // is enough.
  std::vector<uint32_t> limits = {4};
  PassRead p = ReadPass(Mat(m)->state->id, 0, limits);
  EXPECT_EQ(p.answer, 0);
  ASSERT_EQ(p.count, 2u);
  // The default pass is a single stage without texture, set or transform, followed by an end
  // record with blend 0.
  EXPECT_EQ(Fields(p.records[0]), (std::vector<int32_t>{16, 0, 16, 0, -1, -1, -1, -1, -1}));
  EXPECT_EQ(Fields(p.records[1]), (std::vector<int32_t>{0, 0, 24, 0, -1, -1, -1, -1, -1}));
  limits = {5};
  p = ReadPass(Mat(m)->state->id, 0, limits);
  EXPECT_EQ(p.answer, 1);
  EXPECT_EQ(p.count, 5u);
  EXPECT_EQ(p.last, 1);
  EXPECT_EQ(g_grDdiCallbacks.matIsReady(Mat(m)->state->id), 0);
}

TEST_F(GrMaterialTest, ProgramPassesCarryTheirPrograms) {
  HGrMaterialProgram a[] = {Program(0, "vs-one"), Program(0, "vs-two")};
  // The second program is optional for each pass. The null entry shows up as programB -1 in the
  // end record of pass 1.
  HGrMaterialProgram b[] = {Program(1, "ps-one"), nullptr};
  std::vector<HGrTexture> t = Texs(3);
  const uint32_t counts[] = {2, 1}, blends[] = {0, 3}, flags[] = {0x800, 0, 0};
  const int32_t sets[] = {0, -3, 1}, transforms[] = {4, 9, 9};
  HGrMaterial m = Keep(GrMaterialCreateFromPrograms(2, a, b, counts, t.data(), flags, sets, transforms, blends, 0, 0));
  const CIGrMaterialState* s = Mat(m)->state;
  EXPECT_EQ(s->flags & (GR_MSTATE_PROGRAMS | GR_MSTATE_SECOND_PROGRAMS), GR_MSTATE_PROGRAMS | GR_MSTATE_SECOND_PROGRAMS);
  EXPECT_EQ(s->coordSetsUsed, 2u);
  // The stage flag 0x800 is set for stage 0 alone, so its transform 4 gives 5 and the two 9s are
  // ignored.
  EXPECT_EQ(s->transformsUsed, 5u);
  std::vector<uint32_t> limits = {8};
  PassRead p0 = ReadPass(s->id, 0, limits);
  const int32_t none = GR_PASS_NONE;
  ASSERT_EQ(p0.count, 3u);
  // The set number stays -3 and adds the generated bit 0x1000000. The transform 9 becomes -1
  // because the stage has no 0x800.
  EXPECT_EQ(Fields(p0.records[1]), (std::vector<int32_t>{3, 0, 16, 0x1000000, 1, -3, -1, -1, -1}));
  // The programs belong to the pass and not to a stage, so their ids are in the end record.
  EXPECT_EQ(Fields(p0.records[2]), (std::vector<int32_t>{none, 0, 24, 0, -1, none, none,
                                                         int32_t(GrMaterialProgramFromHandle(a[0])->id),
                                                         int32_t(GrMaterialProgramFromHandle(b[0])->id)}));
  limits.push_back(8);
  PassRead p1 = ReadPass(s->id, 1, limits);
  EXPECT_EQ(p1.last, 1);
  EXPECT_EQ(p1.records[0].texture, 2);  // textures are numbered over all passes
  EXPECT_EQ(p1.records[1].programB, -1);
  // Equal programs and stages intern to the same state.
  HGrMaterial again =
      Keep(GrMaterialCreateFromPrograms(2, a, b, counts, Texs(3).data(), flags, sets, transforms, blends, 0, 0));
  EXPECT_EQ(Mat(again)->state, s);
}

// ---- Constants ---------------------------------------------------------------------------------

TEST_F(GrMaterialTest, ConstantsKeepTheirIdsAndTheSmallerCount) {
  // The registry lives as long as the program: names of this test only.
  static int run = 0;  // a repeated run needs fresh names too
  // The process id keeps names apart between processes and the counter between repeats inside one.
  const std::string name = "xqTestGlow" + std::to_string(getpid()) + "_" + std::to_string(run++);
  TakeLog();
  const uint32_t id = GrMatConstRegister(name.c_str(), 4);
  // The smaller count is logged and replaces the stored 4, while the id stays the same.
  EXPECT_EQ(GrMatConstRegister(name.c_str(), 2), id);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Constant " + name + " already specified as 4 registers not 2."});
  EXPECT_EQ(GrMatConstRegister(name.c_str(), 2), id);
  EXPECT_TRUE(TakeLog().empty());  // 2 was stored
  // Asking for an id counts as registering with 1 register, so it lowers the stored 2 in turn and
  // logs that.
  EXPECT_EQ(GrMatConstGetId(name.c_str()), id);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Constant " + name + " already specified as 2 registers not 1."});

  const std::string other = name + "Other";
  // An unknown name is registered by the lookup of its id, so a constant needs no separate
  // registration first.
  const uint32_t next = GrMatConstGetId(other.c_str());
  EXPECT_GT(next, id);
  EXPECT_EQ(std::string(GrMatConstLookup(id)), name);
  EXPECT_EQ(std::string(g_grDdiCallbacks.matConstLookup(next)), other);
  EXPECT_EQ(g_grDdiCallbacks.matConstRegister(other.c_str(), 1), next);
  // An id that was never given out yields an empty string and not null, so callers can use the
  // result without a check.
  EXPECT_STREQ(GrMatConstLookup(next + 100000), "");
}

}  // namespace
