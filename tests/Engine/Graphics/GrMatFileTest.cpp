// Material images: header and chunk reading, the settings and texture-stage
// chunks with their translations, and the shader chunk's validator.
#include "Engine/Graphics/GrMatFileApi.h"
#include "support/graphics/AmatBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Leaves the status to the caller, so the tests can look at refusals as well as good chunks.
GrMatChunkStatus Settings(const std::vector<uint8_t>& image, GrMatSettings* out) {
  return GrMatReadSettings(image.data(), uint32_t(image.size()), out);
}
// Reads the settings first because the stage reader needs their texture count and transform range
// to check its indices.
GrMatChunkStatus Stages(const std::vector<uint8_t>& image, GrMatStages* out) {
  GrMatSettings s{};
  EXPECT_EQ(Settings(image, &s), GR_CHUNK_OK);
  return GrMatReadStages(image.data(), uint32_t(image.size()), s, out);
}

// A null reason means the header is accepted. The complete header is 8 bytes, so the 7-byte row is
// the longest image that is still too short.
TEST(GrMatFileTest, HeaderReasons) {
  const std::vector<uint8_t> good = AmatBuilder().Bytes();
  struct Row {
    std::vector<uint8_t> image;
    const char* reason;
  } rows[] = {
      {good, nullptr},
      {std::vector<uint8_t>(good.begin(), good.begin() + 7), "No or insufficient data"},
      {{}, "No or insufficient data"},
      {AmatBuilder().Bytes(4, "AMAX"), "Incorrect signature"},
      {AmatBuilder().Bytes(3), "Incorrect version"},
  };
  for (const Row& r : rows) {
    const char* got = GrMatCheckHeader(r.image.data(), uint32_t(r.image.size()));
    EXPECT_STREQ(got, r.reason);
  }
}

TEST(GrMatFileTest, ChunkLookup) {
  // Exactly the header: no chunks at all.
  const std::vector<uint8_t> bare = AmatBuilder().Bytes();
  ASSERT_EQ(bare.size(), 8u);
  GrMatSettings s{};
  EXPECT_EQ(Settings(bare, &s), GR_CHUNK_ABSENT);

  // Two settings chunks: the first wins; an unknown chunk before them is skipped.
  AmatSettings first, second;
  // The codes differ in their translated order too, 12 giving 2 and 0 giving 1, so both checks
  // below tell which chunk was read.
  first.sortCode = 12;
  second.sortCode = 0;
  const std::vector<uint8_t> twice =
      AmatBuilder().Chunk("JUNK", {1, 2, 3}).Settings(first).Settings(second).Bytes();
  ASSERT_EQ(Settings(twice, &s), GR_CHUNK_OK);
  EXPECT_EQ(s.sortCode, 12u);
  EXPECT_EQ(s.sortOrder, 2u);

  // A chunk id cut short at the end, and a length that wraps the position: not found, nothing read beyond.
  std::vector<uint8_t> cut = AmatBuilder().Chunk("JUNK", {}).Bytes();
  // Three bytes of an id with the fourth missing: a reader that compares four bytes here would run
  // past the image.
  cut.insert(cut.end(), {'G', 'R', 'M'});
  EXPECT_EQ(GrMatFindChunk(cut.data(), uint32_t(cut.size()), GR_CHUNK_GRMT, nullptr), nullptr);
  AmatBuilder wrap;
  wrap.Chunk("JUNK", {}).Settings({});
  std::vector<uint8_t> wrapped = wrap.Bytes();
  // Byte 12 is the first chunk's length, after the 8-byte header and the 4-byte id. Its data
  // starts at 16, and 16 + 0xFFFFFFF8 wraps to 8 in 32 bits, the start of the same chunk, so an
  // unchecked search would circle for ever.
  AmatPut32(wrapped, 12, 0xFFFFFFF8u);
  EXPECT_EQ(GrMatFindChunk(wrapped.data(), uint32_t(wrapped.size()), GR_CHUNK_GRMT, nullptr), nullptr);
}

TEST(GrMatFileTest, SettingsTranslate) {
  // Indexed by file code. Several codes share an order: 1, 12, 13 and 14 all give 2.
  const uint32_t orders[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9, 2, 2, 2};
  for (uint32_t code = 0; code < 15; ++code) EXPECT_EQ(GrMatSortOrderFromCode(code), orders[code]) << code;
  // Each row but the last tries one file bit. Bits 0x002 and 0x004 give the same state, and 0x200
  // has none. The last row sets the nine lower bits together and expects the union of their
  // states.
  struct Row {
    uint32_t file, state;
  } rows[] = {{0x001, 0x4000},     {0x002, 0x80000},  {0x004, 0x80000},      {0x008, 0x300000},
              {0x010, 0x40000000}, {0x020, 0x20000},  {0x040, 0x100000},     {0x080, 0x4000000},
              {0x100, 0x400000},   {0x200, 0},        {0x1FF, 0x447A4000u}};
  for (const Row& r : rows) EXPECT_EQ(GrMatStateFlagsFromFile(r.file), r.state) << std::hex << r.file;

  // Neighbouring counts get different values, 3, 2 and 1, so that fields read from each other's
  // place would be noticed.
  AmatSettings in;
  in.texArrayRange = 3;
  in.textureCount = 2;
  in.texTransformRange = 1;
  in.flags = 0x80;
  in.textureTypes = 0x2;
  in.masks[2] = 0x5;
  GrMatSettings s{};
  ASSERT_EQ(Settings(AmatBuilder().Settings(in).Bytes(), &s), GR_CHUNK_OK);
  EXPECT_EQ(s.texArrayRange, 3u);
  EXPECT_EQ(s.textureCount, 2u);
  EXPECT_EQ(s.texTransformRange, 1u);
  EXPECT_EQ(s.stateFlags, 0x4000000u);
  EXPECT_EQ(s.textureTypes, 0x2u);
  EXPECT_EQ(s.textureMasks[2], 0x5u);
}

// File operation 15 takes number 6, and the samples 6 and 14 come out one higher to make room for
// it. An operation out of range gives 0. Of the coordinate sets tried, only -7 is changed, to -2.
TEST(GrMatFileTest, StageTranslations) {
  EXPECT_EQ(GrMatCombineFromFileOp(5), 5u);
  EXPECT_EQ(GrMatCombineFromFileOp(6), 7u);
  EXPECT_EQ(GrMatCombineFromFileOp(14), 15u);
  EXPECT_EQ(GrMatCombineFromFileOp(15), 6u);
  EXPECT_EQ(GrMatCombineFromFileOp(20), 0u);
  EXPECT_EQ(GrMatCoordSetFromFile(-7), -2);
  EXPECT_EQ(GrMatCoordSetFromFile(-3), -3);
  EXPECT_EQ(GrMatCoordSetFromFile(-1), -1);
  EXPECT_EQ(GrMatCoordSetFromFile(4), 4);
  // A join and a source survive only together, and only if there is exactly one join; otherwise
  // both kinds are cleared. The other flags move to their new bits independently of this: 0x400
  // becomes 0x800 with no join present.
  struct Row {
    uint32_t file, stage;
  } rows[] = {
      {0x1 | 0x4, 0x1 | 0x8},             // add with the factor colour
      {0x2 | 0x10, 0x2 | 0x20},           // modulate with the diffuse colour
      {0x200000 | 0x8, 0x4 | 0x10},       // modulate2x with the factor alpha
      {0x1 | 0x2 | 0x4, 0},               // two joins: both cleared, and the sources with them
      {0x1 | 0x4 | 0x10, 0},              // factor and diffuse colour together: cleared, nothing left
      {0x4, 0},                           // a source without a join
      {0x1, 0},                           // a join without a source
      {0x400, 0x800},                     // use transform
      {0x4000, 0x8000},
      {0x10000 | 0x20000, 0x20000 | 0x40000},
      {0x100000, 0x200000},               // extra only, without an extra input: the builder refuses it
      {0x80000 | 0x40000 | 0x8000, 0},    // bits with no meaning are dropped
  };
  for (const Row& r : rows) EXPECT_EQ(GrMatStageFlagsFromFile(r.file), r.stage) << std::hex << r.file;

  AmatSettings s;
  s.textureCount = 2;
  s.texTransformRange = 2;
  // Each stage lists its operation, coordinate set, transform, flags and texture. The first one
  // needs translating in three of them: 20 becomes 0, -7 becomes -2, and flags 0x5 become 0x9.
  const std::vector<uint8_t> image = AmatBuilder()
                                         .Settings(s)
                                         .Stages({{20, -7, 1, 0x1 | 0x4, 1}, {15, 2, -1, 0, -1}})
                                         .Bytes();
  GrMatStages st;
  ASSERT_EQ(Stages(image, &st), GR_CHUNK_OK);
  ASSERT_EQ(st.codes.Count(), 2u);
  EXPECT_EQ(st.codes[0], 0u);
  EXPECT_EQ(st.codes[1], 6u);
  EXPECT_EQ(st.coordSets[0], -2);
  EXPECT_EQ(st.coordSets[1], 2);
  EXPECT_EQ(st.transforms[0], 1);
  EXPECT_EQ(st.stageFlags[0], 0x9u);
  EXPECT_EQ(st.textures[0], 1);
  // A texture of -1 means none and is accepted, unlike -2 in the damage test.
  EXPECT_EQ(st.textures[1], -1);
}

// Each damage is refused with its own status, and nothing outside the image is read (ASan).
TEST(GrMatFileTest, DamagedChunksAreRefused) {
  AmatSettings s;
  // With two textures and one transform, texture 2 and transform 1 are the first indices out of
  // range, which is what the last rows below use.
  s.textureCount = 2;
  s.texTransformRange = 1;
  const std::vector<AmatStage> stages = {{0, 0, 0, 0, 1}};
  struct Row {
    const char* name;
    std::vector<uint8_t> image;
    GrMatChunkStatus settings, stages;
  };
  auto stagesImage = [&](const std::vector<AmatStage>& st) { return AmatBuilder().Settings(s).Stages(st).Bytes(); };
  // Overwrites one word of the stage chunk, the last in the image, at a byte offset counted from
  // its id: 4 is the length, 8 the stage count, and 12, 16 and 28 are array offsets.
  auto damageStages = [&](size_t field, uint32_t value) {
    return AmatBuilder().Settings(s).Stages(stages).BytesWithLastChunkWord(field, value);
  };
  // The settings data is 24 bytes and ends the image, so a length of 25 reaches one byte too far,
  // while the 23 bytes of the next image are one too few.
  const std::vector<uint8_t> overlongSettings = AmatBuilder().Settings(s).BytesWithLastChunkWord(4, 25);
  std::vector<uint8_t> shortSettings = AmatBuilder().Chunk("GRMT", std::vector<uint8_t>(23, 1)).Bytes();
  // The count 0x40000001 is chosen for its product: times 4 bytes it wraps to 4 in 32 bits and
  // would pass for a single stage.
  const std::vector<Row> rows = {
      {"sound", stagesImage(stages), GR_CHUNK_OK, GR_CHUNK_OK},
      {"settings past the end", overlongSettings, GR_CHUNK_OVERLONG, GR_CHUNK_ABSENT},
      {"settings too short", shortSettings, GR_CHUNK_SHORT, GR_CHUNK_ABSENT},
      {"stages past the end", damageStages(4, 1000), GR_CHUNK_OK, GR_CHUNK_OVERLONG},
      {"stage array outside", damageStages(12, 4000), GR_CHUNK_OK, GR_CHUNK_BAD_ARRAY},
      {"stage offset overflows", damageStages(28, 0x7FFFFFF0u), GR_CHUNK_OK, GR_CHUNK_BAD_ARRAY},
      {"stage offset before the chunk", damageStages(16, 0x80000000u), GR_CHUNK_OK, GR_CHUNK_BAD_ARRAY},
      {"stage count beyond the arrays", damageStages(8, 0x40000001u), GR_CHUNK_OK, GR_CHUNK_BAD_ARRAY},
      {"texture beyond the count", stagesImage({{0, 0, 0, 0, 2}}), GR_CHUNK_OK, GR_CHUNK_BAD_TEXTURE},
      {"negative texture", stagesImage({{0, 0, 0, 0, -2}}), GR_CHUNK_OK, GR_CHUNK_BAD_TEXTURE},
      {"transform beyond the range", stagesImage({{0, 0, 1, 0, 0}}), GR_CHUNK_OK, GR_CHUNK_BAD_TRANSFORM},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // An exact-size heap copy, so a read past the end is caught.
    std::vector<uint8_t> copy(r.image);
    GrMatSettings got{};
    ASSERT_EQ(GrMatReadSettings(copy.data(), uint32_t(copy.size()), &got), r.settings);
    // The stage reader depends on the settings, so a row whose settings are refused ends here.
    if (r.settings != GR_CHUNK_OK) continue;
    GrMatStages st;
    EXPECT_EQ(GrMatReadStages(copy.data(), uint32_t(copy.size()), got, &st), r.stages);
  }
}

// ---- The shader chunk -----------------------------------------------------------------------------

AmatShader SoundShader() {
  // Builds a chunk that passes every check and that the damage tests then spoil in one place at a
  // time. A value list must have one entry for each bit set in its mask: 0x6 has two bits, hence
  // two values.
  AmatShader sh;
  // The second sampler has no texture, marked by -1, and no states, which is valid too.
  sh.samplers = {{0, 0x6, {1, 2}}, {-1, 0, {}}};
  AmatProgram pixel;
  // The first word is a Direct3D 9 version token, pixel shader 2.0 here and vertex shader 2.0 for
  // 0xFFFE0200 below. The end token is not listed, as the builder appends it unless noEnd is set.
  pixel.tokens = {0xFFFF0200u, 1, 2};
  pixel.constants = {"diffuse", "fog"};
  AmatProgram vertex;
  vertex.tokens = {0xFFFE0200u, 7};
  sh.programs = {pixel, vertex};
  AmatPass pass;
  pass.renderMasks[0] = 0x6;
  pass.renderValues = {1, 2};
  pass.samplers = {0, 1};
  pass.pixelProgram = 0;
  pass.vertexProgram = 1;
  pass.stageKeys = {0x100, 0xFFFFFFFFu};
  AmatPass generated = pass;
  generated.vertexProgram = 2;  // equals the program count: none
  // The names cover the three results of the level lookup: h, m, and 0 for a name it does not
  // know.
  sh.techniques = {{"highest", {pass, generated}}, {"medium", {pass}}, {"x", {pass}}};
  return sh;
}

// Validates an exact-size heap copy, so that a read past the end is caught. A null callback leaves
// the states unchecked against the back end.
bool Valid(const std::vector<uint8_t>& chunk, uint32_t textures = 2, GrMatStateKnown known = nullptr) {
  const std::vector<uint8_t> copy(chunk);
  return GrMatValidateShaderChunk(copy.data(), uint32_t(copy.size()), textures, known);
}

TEST(GrMatFileTest, ShaderChunkReads) {
  const std::vector<uint8_t> chunk = AmatBuilder::ShaderChunk(SoundShader());
  ASSERT_TRUE(Valid(chunk));
  EXPECT_EQ(GrMatShaderTechniqueLevel(chunk.data(), 0), 'h');
  EXPECT_EQ(GrMatShaderTechniqueLevel(chunk.data(), 1), 'm');
  EXPECT_EQ(GrMatShaderTechniqueLevel(chunk.data(), 2), 0);
  EXPECT_EQ(GrMatShaderPassVertexProgram(chunk.data(), 0, 0), 1);
  // The second pass names program 2 of 2, and an index equal to the count reads as no vertex
  // program.
  EXPECT_EQ(GrMatShaderPassVertexProgram(chunk.data(), 0, 1), -1);
  // The chunk found in a whole image validates the same.
  const std::vector<uint8_t> image = AmatBuilder().Settings({}).Shader(SoundShader()).Bytes();
  // Receives the number of bytes the validator may read from the chunk's start, which is the bound
  // it needs when the chunk lies inside a larger image.
  uint32_t available = 0;
  const uint8_t* found = GrMatFindChunk(image.data(), uint32_t(image.size()), GR_CHUNK_DX9S, &available);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(GrMatValidateShaderChunk(found, available, 2, nullptr));
}

// Records may point into one another's data: a token stream entered in its
// middle still ends; one whose first word runs off the chunk does not.
TEST(GrMatFileTest, ShaderChunkSharedStreams) {
  const std::vector<uint8_t> good = AmatBuilder::ShaderChunk(SoundShader());
  // Offsets are signed and count from the place where they are stored, so each step adds the
  // word's own position to its value. The following lines go from the program table to a record
  // and on to its tokens in the same way.
  const size_t table = 20 + int32_t(AmatGet32(good, 20));
  const size_t program0 = table + int32_t(AmatGet32(good, table));
  const size_t program1 = table + 4 + int32_t(AmatGet32(good, table + 4));
  const size_t code0 = program0 + 12 + int32_t(AmatGet32(good, program0 + 12));
  ASSERT_EQ(AmatGet32(good, code0), 0xFFFF0200u);
  // The pixel program has three tokens of 4 bytes, so code0 + 12 is its end token, the last place
  // where a stream can still be entered. The final target leaves only two bytes for the first
  // word.
  struct Row {
    size_t target;
    bool valid;
  } rows[] = {{code0, true}, {code0 + 4, true}, {code0 + 12, true}, {good.size() - 2, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.target - code0);
    std::vector<uint8_t> shared = good;
    // Points the second program at the target. The distance is taken in 64 bits because it may be
    // negative, then cut to the 32 bits stored.
    AmatPut32(shared, program1 + 12, uint32_t(int64_t(r.target) - int64_t(program1 + 12)));
    EXPECT_EQ(Valid(shared), r.valid);
  }
}

TEST(GrMatFileTest, ShaderChunkDamageIsRefused) {
  struct Row {
    const char* name;
    std::function<void(AmatShader&)> change;
    uint32_t textures = 2;
  };
  // Each change spoils one rule and keeps the others. Masks 0x5 and 0x4002 still have two bits for
  // the two values, so only states 0 and 14 are wrong. Pixel program 2 is refused although the
  // same index is allowed for a vertex program, where it means none.
  const std::vector<Row> rows = {
      {"sampler texture beyond the count", [](AmatShader& s) { s.samplers[0].texture = 2; }},
      {"sampler value count off its mask", [](AmatShader& s) { s.samplers[0].values.push_back(3); }},
      {"sampler state 0", [](AmatShader& s) { s.samplers[0].mask = 0x5; }},
      {"sampler state 14", [](AmatShader& s) { s.samplers[0].mask = 0x4002; }},
      {"program length past the chunk", [](AmatShader& s) { s.programs[1].extraLength = 4096; }},
      {"token stream without its end", [](AmatShader& s) { s.programs[1].noEnd = true; }},
      {"more than seven samplers", [](AmatShader& s) { s.techniques[1].passes[0].samplers.assign(8, 0); }},
      {"more than seven textures", [](AmatShader& s) { s.techniques[1].passes[0].stageKeys.assign(8, 0); }},
      {"sampler index beyond the records", [](AmatShader& s) { s.techniques[1].passes[0].samplers = {2}; }},
      {"pixel program beyond the count", [](AmatShader& s) { s.techniques[2].passes[0].pixelProgram = 2; }},
      {"render values off the masks", [](AmatShader& s) { s.techniques[2].passes[0].renderValues.pop_back(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new shader for each row, so that no damage carries over to the next.
    AmatShader sh = SoundShader();
    r.change(sh);
    EXPECT_FALSE(Valid(AmatBuilder::ShaderChunk(sh), r.textures));
  }

  // Damage by bytes: tags, a length past the image, an offset that overflows.
  const std::vector<uint8_t> good = AmatBuilder::ShaderChunk(SoundShader());
  // Overwrites one word of a good chunk at a fixed byte position. The whole chunk's size is too
  // much as a length, because the chunk's id and length words are not part of its data. The large
  // offsets test sums that leave the 32-bit range or point before the chunk.
  struct ByteRow {
    const char* name;
    size_t at;
    uint32_t value;
  } byteRows[] = {
      {"length past the image", 4, uint32_t(good.size())},
      {"sampler table offset overflows", 12, 0x7FFFFFFFu},
      {"program table before the chunk", 20, 0x80000000u},
      {"technique count beyond its table", 24, 0x20000000u},
  };
  for (const ByteRow& r : byteRows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> bad = good;
    AmatPut32(bad, r.at, r.value);
    EXPECT_FALSE(Valid(bad));
  }
  // A technique's tag, found through its table entry.
  std::vector<uint8_t> bad = good;
  // Follows the technique table's offset and then its first entry, both relative to their own
  // position. The assert below makes sure the walk ended on a tag before it is spoiled.
  const size_t table = 28 + int32_t(AmatGet32(bad, 28));
  const size_t tech = table + int32_t(AmatGet32(bad, table));
  ASSERT_EQ(AmatGet32(bad, tech), 0x48434554u);  // "TECH"
  AmatPut32(bad, tech, 0x48434555u);
  EXPECT_FALSE(Valid(bad));

  // States the back end has no default for.
  EXPECT_FALSE(Valid(good, 2, [](uint32_t kind, uint32_t state) { return !(kind == 0 && state == 2); }));
  // The same bytes pass once the callback knows every state, so the refusal above came from the
  // callback's answer alone.
  EXPECT_TRUE(Valid(good, 2, [](uint32_t, uint32_t) { return true; }));
}

}  // namespace
