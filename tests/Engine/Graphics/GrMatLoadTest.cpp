// Materials from material files and in-memory images: reading with its
// reports, background polling, resolution against the image, sharing of
// definitions and states, and the back end's reads of file-form states.
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Base/rtl/MemApi.h"
#include "support/graphics/AmatBuilder.h"
#include "support/graphics/GrFileFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A match anywhere inside a line is enough, so callers can give just the part of a message they
// care about. Callers pass TakeLog(), which also empties the log for the next check.
bool Logged(const std::vector<std::string>& log, const std::string& text) {
  for (const std::string& line : log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class GrMatLoadTest : public GrFileFixture {
 protected:
  // Each call creates new textures, so two calls give different handles. A test that needs two
  // materials over the same textures has to keep one vector and pass it twice.
  std::vector<HGrTexture> Texs(size_t n) {
    std::vector<HGrTexture> out;
    for (size_t i = 0; i < n; ++i) out.push_back(Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0)));
    return out;
  }
  // The level table belongs to this helper, which frees it once the create call has returned. The
  // texture handle goes to Keep like the others.
  HGrTextureCube Cube() {
    ImgLevelTable* cube = ImgMemAllocCube(PIXEL_ARGB8888, {4, 4}, 1);
    HGrTextureCube c = Keep(GrTextureCubeCreate(cube, PIXEL_ARGB8888, {4, 4}, 1, 0));
    MemFree(cube);
    return c;
  }
  // The vectors supply both the counts and the arrays. With the default arguments the call gets a
  // transform count of 0, and its pointer may then be null.
  HGrMaterial Load(const std::u16string& name, std::vector<HGrTexture> textures, std::vector<uint32_t> transforms = {},
                   uint32_t flags = 0) {
    return Keep(GrMaterialLoad(name.c_str(), uint32_t(textures.size()), textures.data(), uint32_t(transforms.size()),
                               transforms.data(), flags));
  }
  HGrMaterial Shaded(const std::vector<uint8_t>& image, std::vector<HGrTexture> textures,
                     std::vector<uint32_t> transforms = {}, uint32_t flags = 0) {
    return Keep(GrMaterialCreateShaded(uint32_t(image.size()), image.data(), uint32_t(textures.size()),
                                       textures.data(), uint32_t(transforms.size()), transforms.data(), flags));
  }
  static CIGrMaterial* Mat(HGrMaterial m) { return GrMaterialFromHandle(m); }
  // Asking for the draw description is also what resolves a file-form material, so tests call this
  // for its side effect as well as for the values.
  static GrMaterialDraw Draw(HGrMaterial m) {
    GrMaterialDraw d{};
    GrMaterialGetDraw(Mat(m), &d);
    return d;
  }

};

// The last four stage values are the coordinate set, the transform reference (-1 for none), the
// stage flags and the texture index, so this stage reads texture 0 with set 0 and no transform.
std::vector<uint8_t> OneTexture(AmatSettings s = {}) {
  return AmatBuilder().Settings(s).Stages({{0, 0, -1, 0, 0}}).Bytes();
}

// ---- Reading ------------------------------------------------------------------------------------

TEST_F(GrMatLoadTest, ReadingReportsNameTheFile) {
  const std::vector<uint8_t> good = OneTexture();
  // Seven bytes are too few to be a material file, so the report is about the amount of data and
  // not about the signature.
  m_archive.Add(0x1234, 0, std::vector<uint8_t>(good.begin(), good.begin() + 7));
  // The version is the accepted 4, which leaves the signature as the one wrong thing. The disk
  // file below does the reverse, with the usual signature and version 3.
  m_archive.Add(0x1235, 0, AmatBuilder().Settings({}).Bytes(4, "XMAT"));
  const std::u16string badVersion = DiskFile("v3.amat", AmatBuilder().Settings({}).Bytes(3));
  const std::u16string missing = Wide(m_folder + "/none.amat");
  struct Row {
    std::u16string name;
    // Archive files are reported by their id as six hex digits, 0x1234 becoming '0x001234', while
    // disk files are reported by their path.
    std::string report;
  } rows[] = {
      {missing, "Material '" + m_folder + "/none.amat' file not found"},
      {IdName(0x1234), "Failed to load material from '0x001234': No or insufficient data"},
      {IdName(0x1235), "Failed to load material from '0x001235': Incorrect signature"},
      {badVersion, "Failed to load material from '" + m_folder + "/v3.amat': Incorrect version"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.report);
    HGrMaterial m = Load(r.name, Texs(1));
    EXPECT_TRUE(Logged(TakeLog(), r.report));
    // The image stays empty: no settings chunk, so the material is invalid and never ready.
    EXPECT_FALSE(GrMaterialIsValid(Mat(m)));
    EXPECT_FALSE(GrMaterialIsReady(m));
  }
  // A missing disk file is tried again by the next load of its name.
  Load(missing, Texs(1));
  // The loop's last TakeLog emptied the log, so this report can only come from the second load of
  // the missing name.
  EXPECT_TRUE(Logged(TakeLog(), "file not found"));
}

TEST_F(GrMatLoadTest, HeaderOnlyFileIsInvalid) {
  // Signature and version are right here and no chunk follows. That makes the material invalid
  // but, unlike a damaged chunk, is not worth a report.
  HGrMaterial m = Load(DiskFile("bare.amat", AmatBuilder().Bytes()), Texs(1));
  EXPECT_FALSE(GrMaterialIsValid(Mat(m)));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GrMatLoadTest, ArchiveFileArrivingLateIsResolvedAtItsFirstUseAfter) {
  // Not in the archive yet: no report, retried by the polls.
  HGrMaterial m = Load(IdName(0x2000), Texs(1));
  GrMatFilePollHook(0);
  EXPECT_TRUE(TakeLog().empty());
  // The last argument adds the file as known but not yet ready, so the polls below find it without
  // being able to finish reading it.
  m_archive.Add(0x2000, 0, OneTexture(), false);
  for (int frame = 0; frame < 3; ++frame) GrMatFilePollHook(0);
  EXPECT_FALSE(Mat(m)->resolved);
  EXPECT_FALSE(GrMaterialIsReady(m)) << "not while its file is on the way";
  m_archive.SetReady(0x2000, 0, true);
  GrMatFilePollHook(0);
  // The poll that finds the file ready also finishes with it and leaves nothing open. Resolution
  // is a separate step and waits for the draw below.
  EXPECT_EQ(m_archive.OpenFiles(), 0);
  EXPECT_FALSE(Mat(m)->resolved);
  EXPECT_EQ(Draw(m).sortOrder, 2u);
  EXPECT_TRUE(Mat(m)->resolved);
  EXPECT_TRUE(GrMaterialIsValid(Mat(m)));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GrMatLoadTest, OneNameMakesOneDefinitionAndShares) {
  m_archive.Add(0x3000, 0, OneTexture());
  std::vector<HGrTexture> t = Texs(1);
  HGrMaterial a = Load(IdName(0x3000), t);
  HGrMaterial b = Load(IdName(0x3000), t);
  // Neither material has been drawn yet, so this compares the states as loading left them, before
  // any resolution.
  EXPECT_EQ(Mat(a)->state, Mat(b)->state);
  // Fresh textures this time, so what must be shared is the definition that came from the file.
  HGrMaterial c = Load(IdName(0x3000), Texs(1));
  EXPECT_EQ(Mat(a)->state->def, Mat(c)->state->def);
  EXPECT_EQ(m_archive.OpenFiles(), 0);

  // Equal images in memory share one definition too.
  const std::vector<uint8_t> image = OneTexture();
  HGrMaterial d = Shaded(image, t);
  // The copy has equal bytes at another address, so the images can only be matched by their
  // contents.
  HGrMaterial e = Shaded(std::vector<uint8_t>(image), Texs(1));
  EXPECT_EQ(Mat(d)->state->def, Mat(e)->state->def);
  // The archive file holds the same bytes as this image, yet a definition loaded by name and one
  // made from memory stay apart.
  EXPECT_NE(Mat(d)->state->def, Mat(a)->state->def);
}

// ---- Resolution ---------------------------------------------------------------------------------

TEST_F(GrMatLoadTest, ResolutionChecksTheCreatorsArrays) {
  AmatSettings three;
  three.textureCount = 3;
  AmatSettings cubeSecond;
  cubeSecond.textureCount = 2;
  // Bit i of the types stands for texture i being a cube. The settings claim texture 0 (0x1), but
  // the cube is passed as the second texture, which gives 0x2, and the report shows both values.
  cubeSecond.textureTypes = 0x1;
  AmatSettings twoTransforms;
  twoTransforms.texTransformRange = 2;
  AmatSettings wide;
  wide.texArrayRange = 9;
  AmatSettings farTransforms;
  farTransforms.texTransformRange = 9;
  struct Row {
    const char* name;
    AmatSettings settings;
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> transforms;
    bool valid;
    std::string report;
  };
  const std::vector<Row> rows = {
      {"three expected, two given", three, Texs(2), {}, false, "Material expected 3 textures but got 2."},
      {"three expected, four given", three, Texs(4), {}, true, "Material expected 3 textures but got 4."},
      {"texture types differ", cubeSecond, {Texs(1)[0], Cube()}, {}, true,
       "Embedded material texture types 0x1 don't match collage 0x2!"},
      {"too few transforms", twoTransforms, Texs(1), {5}, false,
       "Material (embedded) expected 2 texture transform indices but got 1."},
      {"more transforms", twoTransforms, Texs(1), {5, 6, 7}, true,
       "Material (embedded) expected 2 texture transform indices but got 3."},
      {"texArrayRange 9", wide, Texs(1), {}, false, "Material texArrayRange 9 invalid."},
      {"texTransformRange 9", farTransforms, Texs(1), {}, false, "Material texTransformRange 9 invalid."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The images have no stages, so the outcome depends on the settings and the creator's arrays
    // alone.
    HGrMaterial m = Shaded(AmatBuilder().Settings(r.settings).Bytes(), r.textures, r.transforms);
    EXPECT_EQ(GrMaterialIsValid(Mat(m)), r.valid);
    EXPECT_EQ(GrMaterialIsReady(m), r.valid);
    EXPECT_TRUE(Logged(TakeLog(), r.report));
  }

  // A file that arrived but was never drawn: asking whether it is ready resolves it.
  m_archive.Add(0x4001, 0, AmatBuilder().Settings(three).Bytes());
  HGrMaterial never = Load(IdName(0x4001), Texs(1));
  EXPECT_FALSE(GrMaterialIsReady(never));
  EXPECT_TRUE(Mat(never)->resolved);
  EXPECT_TRUE(Logged(TakeLog(), "Material expected 3 textures but got 1."));

  // A file names itself in the type report.
  m_archive.Add(0x4000, 0, AmatBuilder().Settings(cubeSecond).Bytes());
  // Two textures match the expected count, so the type report is the one to look for. A file
  // appears in it by name, where an in-memory image is called embedded.
  HGrMaterial m = Load(IdName(0x4000), {Texs(1)[0], Cube()});
  Draw(m);
  EXPECT_TRUE(Logged(TakeLog(), "Material '0x004000' texture types 0x1 don't match collage 0x2!"));
}

TEST_F(GrMatLoadTest, ResolutionTakesSortOrderFlagsAndMasks) {
  AmatSettings s;
  s.sortCode = 7;        // order 10
  s.flags = 0x80 | 0x2;  // translucent, lit
  s.texArrayRange = 2;
  s.masks[1] = 0x1;
  s.masks[3] = 0x0;
  const std::vector<uint8_t> image = OneTexture(s);
  HGrMaterial m = Shaded(image, Texs(1), {}, GR_MATERIAL_DISABLE_CULLING | 0x1);
  const GrMaterialDraw d = Draw(m);
  EXPECT_EQ(d.sortOrder, 10u);
  // The creator's 0x1 gives 0x2 and the culling flag gives 0x10. The other two bits come from the
  // image: 0x4000000 for translucent and 0x80000 for lit.
  EXPECT_EQ(d.stateFlags, 0x10u | 0x2u | 0x4000000u | 0x80000u);
  EXPECT_EQ(GrMaterialCoordSetsUsed(Mat(m)), 2u);
  EXPECT_EQ(GrMatFileTextureMask(Mat(m)->state, 1), 0x1u);
  EXPECT_EQ(GrMatFileTextureMask(Mat(m)->state, 7), 0x0u);
  // A second material over the image reaches the same resolved state.
  HGrMaterial again = Shaded(image, Texs(1), {}, GR_MATERIAL_DISABLE_CULLING | 0x1);
  EXPECT_EQ(Draw(again).stateId, d.stateId);
}

TEST_F(GrMatLoadTest, DamagedImagesLeaveTheMaterialInvalid) {
  AmatSettings s;
  s.textureCount = 2;
  s.texTransformRange = 1;
  // Overwrites one word of the last chunk, which is the stage chunk here. Offset 4, right after
  // the four-letter tag, is the chunk's size, and offset 20 places the stage array.
  auto damaged = [&](size_t field, uint32_t value) {
    return AmatBuilder().Settings(s).Stages({{0, 0, 0, 0, 1}}).BytesWithLastChunkWord(field, value);
  };
  // Without stages the settings chunk is the last one, so the same word now holds the size of
  // GRMT, and 100 reaches beyond the image.
  const std::vector<uint8_t> overlong = AmatBuilder().Settings(s).BytesWithLastChunkWord(4, 100);
  struct Row {
    const char* name;
    std::vector<uint8_t> image;
    std::string report;
  };
  // The last two rows sit right on the limit: with 2 textures index 2 is the first one outside,
  // and with a transform range of 1 so is reference 1. The array offset 0x7FFFFFF0 is so near the
  // largest signed value that adding the size of a stage must not be allowed to wrap.
  const std::vector<Row> rows = {
      {"settings past the end", overlong, "chunk GRMT runs past the end of the file"},
      {"settings too short", AmatBuilder().Chunk("GRMT", std::vector<uint8_t>(20)).Bytes(), "chunk GRMT is too short"},
      {"stages past the end", damaged(4, 4096), "chunk GRSN runs past the end of the file"},
      {"stage array outside", damaged(20, 0x7FFFFFF0u), "chunk GRSN has an array outside the chunk"},
      {"texture beyond the count", AmatBuilder().Settings(s).Stages({{0, 0, 0, 0, 2}}).Bytes(),
       "chunk GRSN names a texture beyond the count"},
      {"transform beyond the range", AmatBuilder().Settings(s).Stages({{0, 0, 1, 0, 0}}).Bytes(),
       "chunk GRSN names a transform beyond texTransformRange"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Two textures and one transform are what the settings ask for, so the creator's arrays cannot
    // be the cause of a refusal.
    HGrMaterial m = Shaded(r.image, Texs(2), {3});
    EXPECT_FALSE(GrMaterialIsValid(Mat(m)));
    EXPECT_TRUE(Logged(TakeLog(), r.report));
  }
}

// ---- The back end's reads -------------------------------------------------------------------------

TEST_F(GrMatLoadTest, FileStatesGivePassesAndShaderData) {
  AmatSettings s;
  s.textureCount = 2;
  s.texTransformRange = 2;
  // Stage 0 samples texture 1 through transform reference 1; stage 1 modulates texture 0.
  const std::vector<uint8_t> image = AmatBuilder()
                                         .Settings(s)
                                         .Stages({{0, 1, 1, 0, 1}, {3, -7, -1, 0, 0}})
                                         .Shader(AmatShader{})
                                         .Bytes();
  HGrMaterial m = Shaded(image, Texs(2), {40, 41});
  const uint32_t stateId = Draw(m).stateId;
  EXPECT_EQ(g_grDdiCallbacks.matIsReady(stateId), 1);

  GrPassRecord records[8];
  // Each limit goes in as the room for records in that pass and comes back as the number written,
  // here two stages and the end record, 3 in all.
  uint32_t limits[4] = {8, 8, 8, 8}, flags = 0;
  int last = 0;
  ASSERT_EQ(g_grDdiCallbacks.matGetPass(stateId, 0, limits, records, &flags, &last), 1);
  EXPECT_TRUE(last);
  ASSERT_EQ(limits[0], 3u);
  EXPECT_EQ(records[0].texture, 1);
  EXPECT_EQ(records[0].coordSet, 1);
  // Stage 0 refers to transform 1, and the creator's array {40, 41} turns that reference into
  // index 41.
  EXPECT_EQ(records[0].transform, 41);
  EXPECT_EQ(records[1].texture, 0);
  // The set number -7 from the file reaches the back end as -2.
  EXPECT_EQ(records[1].coordSet, -2);
  EXPECT_EQ(records[1].transform, -1);
  EXPECT_EQ(records[2].alphaOp, GR_PASS_END);

  uint32_t count = 0;
  const uint32_t* indices = nullptr;
  const auto* chunk =
      static_cast<const uint8_t*>(g_grDdiCallbacks.matGetShaderData(stateId, GR_CHUNK_DX9S, &flags, &count, &indices));
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(std::memcmp(chunk, "DX9S", 4), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(indices[1], 41u);
  EXPECT_EQ(g_grDdiCallbacks.matGetShaderData(stateId, GrMatFourCc("NONE"), &flags, &count, &indices), nullptr);
  // Both ways to the chunk must give the same pointer, not just equal bytes.
  EXPECT_EQ(GrMatFileShaderChunk(stateId, nullptr), chunk);

  // A shader chunk whose sampler names a texture the image does not expect is refused and logged.
  AmatShader beyond;
  // The settings expect 2 textures, so sampler texture 2 is the first one out of range.
  beyond.samplers = {{2, 0, {}}};
  const uint32_t refused = Draw(Shaded(AmatBuilder().Settings(s).Shader(beyond).Bytes(), Texs(2), {40, 41})).stateId;
  EXPECT_EQ(GrMatFileShaderChunk(refused, nullptr), nullptr);
  const std::vector<std::string> shaderLog = TakeLog();
  ASSERT_EQ(shaderLog.size(), 1u);
  EXPECT_EQ(shaderLog[0], "Invalid shader data for " + std::to_string(refused) + ".");
  // The back end's slot hands out no such chunk either, and says why.
  EXPECT_EQ(g_grDdiCallbacks.matGetShaderData(refused, GR_CHUNK_DX9S, &flags, &count, &indices), nullptr);
  // The refusal is logged again on each read, with the same single line, unlike the default pass
  // below.
  EXPECT_EQ(TakeLog(), shaderLog);

  // Without stages, and with stages the builder cannot split: the default pass, logged once.
  struct Row {
    const char* name;
    std::vector<uint8_t> image;
    bool logged;
  } rows[] = {
      {"no stages", AmatBuilder().Settings({}).Bytes(), false},
      {"extra only without an extra input", AmatBuilder().Settings({}).Stages({{0, 0, -1, 0x100000, 0}}).Bytes(),
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t id = Draw(Shaded(r.image, Texs(1))).stateId;
    // The second read must give the same default pass, one record and the end record, without
    // adding another line to the log.
    for (int i = 0; i < 2; ++i) {
      uint32_t lim[1] = {8};
      EXPECT_EQ(g_grDdiCallbacks.matGetPass(id, 0, lim, records, &flags, &last), 0);
      EXPECT_EQ(lim[0], 2u);
      EXPECT_EQ(records[1].alphaOp, GR_PASS_END);
    }
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(log.size(), r.logged ? 1u : 0u);
  }
}

}  // namespace
