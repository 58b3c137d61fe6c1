// Model textures and material builders: textures loaded once per definition,
// slot and paired textures, names of loose model files, image checks, the
// mip display's tints, the white DXT1 texture, the materials each builder
// asks the renderer for (compared with the renderer's own interned
// creations), and the readiness of materials whose texture arrives late.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "Platform/Os/OsPathApi.h"
#include "support/fixtures/ModelFixture.h"

namespace {

// Runs the model loader and the material builders on small models and images made in memory, then
// looks into the geometry definition and the instances they produce. A test puts texture and model
// files into the fixture's archive, creates instances by name and reads the definition they share,
// where file, slot and paired textures are held. Materials are checked by asking the renderer for
// the same stages and comparing the objects behind the two handles, which relies on equal requests
// giving one object. The shader mode outlives a single call, so it is set before a build and put
// back after each test.
constexpr uint32_t kTexModel = 0x7A0;
// Tests add small offsets to this id for further files. Expected log messages spell the ids out,
// 0x7c0 for this one and 0x7c9 for offset 9, so changing the value means changing those strings
// too.
constexpr uint32_t kTexFile = 0x7C0;

// Bytes of one level of an image.
size_t TexLevelBytes(PixelFormat format, uint32_t w, uint32_t h) {
  // Compressed levels are counted in blocks of 4 x 4 pixels, rounded up. A 256 x 256 DXT1 level
  // has 64 x 64 blocks of 8 bytes, 32768 in all, and a 2 x 2 level still takes one whole block.
  if (format == PIXEL_DXT1 || format == PIXEL_DXT3 || format == PIXEL_DXT5) {
    const size_t blocks = size_t(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4);
    return blocks * (format == PIXEL_DXT1 ? 8 : 16);
  }
  // Every other format is counted at four bytes a pixel, which fits the ARGB images used here but
  // not a format of another depth.
  return size_t(w) * h * 4;
}

// A DDS file of the whole chain, each level filled by repeating `pattern`
// (ARGB images: one pixel's four bytes).
std::vector<uint8_t> TexDds(PixelFormat format, ImgSize size, const std::vector<uint8_t>& pattern) {
  // The loop below writes as many levels as GrImageLevelCount gives for the size, so the level
  // count of 0 has to allocate the full chain.
  ImgLevelTable mem = GrImageAlloc(format, size, 0, nullptr);
  const uint32_t levels = GrImageLevelCount(size);
  for (uint32_t l = 0; l < levels; ++l) {
    // A side that has reached one pixel stays at one while the other goes on halving, as in an
    // image that is not square.
    const size_t bytes = TexLevelBytes(format, std::max(1u, size.width >> l), std::max(1u, size.height >> l));
    auto* at = static_cast<uint8_t*>(mem[l]);
    // The pattern starts afresh on each level, and a level shorter than the pattern gets only its
    // beginning. With a pattern of two DXT1 blocks, a 4 x 4 level holds just the first.
    for (size_t k = 0; k < bytes; ++k) at[k] = pattern[k % pattern.size()];
  }
  Array<uint8_t> out(4096);
  EXPECT_TRUE(GrImageSave(&out, u"dds", mem, nullptr, format, size, 0));
  GrImageFree(mem);
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

// Read back as a little-endian word, each pixel is 0xFF030201, the value the tint test expects of
// an unchanged texture.
std::vector<uint8_t> TexArgb(uint32_t w, uint32_t h) { return TexDds(PIXEL_ARGB8888, {w, h}, {1, 2, 3, 0xFF}); }

// The cast is unchecked, so the handle must be a live one of a 2D texture; null is not handled
// here, unlike in TexObject.
CIGrTexture2dData* TexData(HGrTexture t) { return static_cast<CIGrTexture2dData*>(GrTexFromHandle(t)->data); }
// Gives the object behind a handle, so that two handles to one texture compare equal whatever
// their own values are. A null handle gives null.
const void* TexObject(HGrTexture t) { return t ? GrTexFromHandle(t) : nullptr; }

// Reads four bytes at a byte offset in the machine's order, by copying, so the level needs no
// alignment. In a DXT colour block the low half of the first word is colour 0 and the high half
// colour 1.
uint32_t TexWord(const void* level, size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(level) + offset, 4);
  return v;
}

// Keeps what the tests share: creating models by name, putting images in the archive and searching
// the log. Handles returned by Create belong to the test, which closes them before the fixture is
// torn down.
class MdlTexLoadTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    ModelSetKeepCaches(1);
  }
  void TearDown() override {
    // The builder test ends in mode 1, while the effect key test expects the 0x4000 flag that
    // belongs to mode 0. Without this reset the result of one test would depend on which ran
    // before it.
    MdlTexSetShaderMode(0);
    ModelFixture::TearDown();
  }
  HModel Create(const std::u16string& name, uint32_t flags = 0, const HGrTexture* slots = nullptr) {
    return ModelCreateFromFile(name.c_str(), nullptr, flags, slots);
  }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  // Archive texture `id` as an ARGB image, and its name.
  std::u16string PutTexture(uint32_t id, uint32_t side = 4, bool ready = true) {
    // With ready false the file is known to the archive but its contents count as not yet arrived,
    // until a test calls mem.SetReady.
    mem.Add(id, 0, TexArgb(side, side), ready);
    return ModelFileName(id);
  }
  bool Logged(const std::string& text) {
    // Taking the log empties it, so a second call does not see the lines of the first. Tests
    // therefore drop older lines with TakeLog before the action and ask once after it.
    for (const std::string& line : TakeLog())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// ---- Loading ------------------------------------------------------------------------------------

TEST_F(MdlTexLoadTest, EachFileTextureLoadsOnceAndLaterInstancesOnlyTakeHandles) {
  // Two materials of two stages each use the single texture name, so four uses have to lead to one
  // open of the file. The second instance then finds the definition's texture in place and leaves
  // the count at 1.
  ContentModel m = ContentModelTriangle();
  m.textureNames = {PutTexture(kTexFile)};
  m.stageMaterials[0].stages = {{}, {}};
  m.stageMaterials.push_back(m.stageMaterials[0]);
  const std::u16string name = PutModel(m, kTexModel);
  HModel a = Create(name);
  ModelGeometryDef* def = Inst(a)->geometry;
  ASSERT_NE(def->fileTextures[0], nullptr);
  const HGrTexture first = def->fileTextures[0];
  EXPECT_EQ(mem.Opens(kTexFile, 0), 1);
  EXPECT_EQ(TexData(first)->flags & (GR_TEX_ONE_LEVEL | GR_TEX_MODIFIABLE | GR_TEX_NO_DXT1), 0u);

  HModel b = Create(name);
  EXPECT_EQ(mem.Opens(kTexFile, 0), 1);
  EXPECT_EQ(def->fileTextures[0], first);
  // No stage of this model names a slot, so the instance has nothing to hold of its own; the file
  // texture stays with the definition.
  for (HGrTexture t : Inst(b)->slotTextures) EXPECT_EQ(t, nullptr);
  HandleClose(b);
  HandleClose(a);
}

TEST_F(MdlTexLoadTest, MaterialsOfParticlesLoadTheirTexturesWithOneLevel) {
  ContentModel m = ContentModelTriangle();
  m.textureNames = {PutTexture(kTexFile)};
  HModel a = Create(PutModel(m, kTexModel));
  ModelGeometryDef* def = Inst(a)->geometry;
  // What the loader marks for emitters; a fresh load of the definition's textures follows it.
  HandleReleaseIfSet(&def->fileTextures[0]);
  def->stageMaterials[0].textureFlags |= 0x08;
  HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  // The entry was released above because a texture the definition already holds is not loaded
  // again and would keep the flags of its first load.
  ModelLoadMaterialTextures(def, 0, slots, 0);
  ASSERT_NE(def->fileTextures[0], nullptr);
  EXPECT_EQ(TexData(def->fileTextures[0])->flags & GR_TEX_ONE_LEVEL, uint32_t(GR_TEX_ONE_LEVEL));
  HandleClose(a);
}

// A model whose one stage draws slot 2 (blit code 3), with the paired bit when asked.
ContentModel TexSlotModel(const std::u16string& slot, const std::u16string& paired, bool withPair) {
  ContentModel m = ContentModelTriangle();
  m.extendedStages = 1;
  // The paired texture has no reference of its own: it is the name that follows the one the stage
  // refers to, so the order of these two matters.
  m.textureNames = {slot, paired};
  // A blit code is the slot number plus one, which leaves 0 for stages without a slot. Code 3 is
  // slot 2, and with the paired bit the byte becomes 0x23.
  m.stageMaterials[0].stages[0].blit = uint8_t(3 | (withPair ? 0x20 : 0));
  return m;
}

// The order of the three instances matters. The one with its own texture comes first, while the
// definition is still empty, and shows that nothing is loaded on its account; the plain one then
// triggers the load, and the last shows that a filled definition does not displace a given
// texture.
TEST_F(MdlTexLoadTest, SlotTexturesFillTheInstancesEmptySlots) {
  const std::u16string slot = PutTexture(kTexFile), paired = PutTexture(kTexFile + 1);
  const std::u16string name = PutModel(TexSlotModel(slot, paired, true), kTexModel);
  HGrTexture own = GrBuildSolidTexture(0xFF102030);
  HGrTexture given[MODEL_SLOT_TEXTURES] = {};
  given[2] = own;

  // An instance with its own slot 2 first: the definition loads nothing for it.
  HModel mine = Create(name, 0, given);
  ModelGeometryDef* def = Inst(mine)->geometry;
  EXPECT_EQ(def->slotTextures[2], nullptr);
  EXPECT_EQ(def->pairedSlotTextures[2], nullptr);
  EXPECT_EQ(mem.Opens(kTexFile, 0), 0);
  EXPECT_EQ(TexObject(Inst(mine)->slotTextures[2]), TexObject(own));

  // One without: the slot texture loads as an object of the instance's own, the paired one plainly.
  HModel plain = Create(name);
  ASSERT_NE(def->slotTextures[2], nullptr);
  ASSERT_NE(def->pairedSlotTextures[2], nullptr);
  // The slot texture is modifiable because instances may change their own copy of it.
  // GR_TEX_NO_DXT1 stays off here, as the model was created without flag 0x80; the next test
  // covers that flag.
  EXPECT_EQ(TexData(def->slotTextures[2])->flags & (GR_TEX_MODIFIABLE | GR_TEX_NO_DXT1), uint32_t(GR_TEX_MODIFIABLE));
  EXPECT_EQ(TexData(def->pairedSlotTextures[2])->flags & (GR_TEX_MODIFIABLE | GR_TEX_NO_DXT1), 0u);
  ASSERT_NE(Inst(plain)->slotTextures[2], nullptr);
  EXPECT_NE(TexObject(Inst(plain)->slotTextures[2]), TexObject(def->slotTextures[2]));
  // The instance has a separate object over the same data, so giving it a texture copies no
  // pixels. The data part only once one of them is written to, as the tint test shows.
  EXPECT_EQ(TexData(Inst(plain)->slotTextures[2]), TexData(def->slotTextures[2]));
  for (uint32_t s : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(Inst(plain)->slotTextures[s], nullptr) << s;

  // A later instance with its own slot takes no handle of the definition's.
  HModel later = Create(name, 0, given);
  EXPECT_EQ(TexObject(Inst(later)->slotTextures[2]), TexObject(own));
  EXPECT_EQ(mem.Opens(kTexFile, 0), 1);
  EXPECT_EQ(mem.Opens(kTexFile + 1, 0), 1);
  HandleClose(later);
  HandleClose(plain);
  HandleClose(mine);
  HandleClose(own);
}

// Whether the definition loads a slot texture, and with which flags, depends on the creation
// flags. 0x80 adds GR_TEX_NO_DXT1, and 0x1 stops the load altogether, for the paired texture as
// well, even though that case sets the paired bit.
TEST_F(MdlTexLoadTest, SlotTextureFlagsAndTheInstancesThatBringTheirOwn) {
  struct Case {
    const char* what;
    uint32_t creation;
    bool withPair;
    bool loads;
    uint32_t flags;  // of the definition's slot texture
  } cases[] = {
      {"creation flag 0x80", 0x80, false, true, GR_TEX_MODIFIABLE | GR_TEX_NO_DXT1},
      {"without the paired bit", 0, false, true, GR_TEX_MODIFIABLE},
      {"state 0x1: the instance brings its own", 0x1, true, false, 0},
  };
  uint32_t id = kTexModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets ids of its own, so nothing loaded for an earlier case can serve a later one.
    // The first declarator is complete before the second starts, so both see the raised id: the
    // first case uses model 0x7A1, slot texture 0x8A1 and paired texture 0x9A1.
    const std::u16string slot = PutTexture(++id + 0x100), paired = PutTexture(id + 0x200);
    HModel h = Create(PutModel(TexSlotModel(slot, paired, c.withPair), id), c.creation);
    const ModelGeometryDef* def = Inst(h)->geometry;
    EXPECT_EQ(def->pairedSlotTextures[2], nullptr);
    if (c.loads) {
      ASSERT_NE(def->slotTextures[2], nullptr);
      EXPECT_EQ(TexData(def->slotTextures[2])->flags & (GR_TEX_MODIFIABLE | GR_TEX_NO_DXT1), c.flags);
      EXPECT_NE(Inst(h)->slotTextures[2], nullptr);
    } else {
      EXPECT_EQ(def->slotTextures[2], nullptr);
      EXPECT_EQ(Inst(h)->slotTextures[2], nullptr);
      // The stage the instance did not supply draws with the missing texture.
      const HGrTexture missing = MdlTexDefaultTexture(MDL_TEX_MISSING);
      const uint32_t op = 0;
      HGrMaterial expected = GrMaterialCreate(1, &missing, &op, nullptr, nullptr, nullptr,
                                              MODEL_BUILD_WAIT_FOR_TEXTURES, 0);
      // Handles to one material may differ, so the objects behind them are compared. They match
      // only if the loader asked for exactly this texture, operation and set of flags.
      EXPECT_EQ(GrMaterialFromHandle(Inst(h)->opaqueSet->materials[0]), GrMaterialFromHandle(expected));
      HandleClose(expected);
    }
    HandleClose(h);
  }
}

TEST_F(MdlTexLoadTest, APairedSlotWithoutANextNameLoadsNoPairedTexture) {
  ContentModel m = TexSlotModel(PutTexture(kTexFile), u"", true);
  // The helper stores two names, the second one empty. Cutting the list leaves the paired bit set
  // with no entry after the slot's name, and the lookup must not run past the end.
  m.textureNames.resize(1);
  HModel h = Create(PutModel(m, kTexModel));
  EXPECT_NE(Inst(h)->geometry->slotTextures[2], nullptr);
  EXPECT_EQ(Inst(h)->geometry->pairedSlotTextures[2], nullptr);
  HandleClose(h);
}

TEST_F(MdlTexLoadTest, ACopyOfTheSlotTextureUndoesATintOfOneInstanceOnly) {
  const std::u16string name = PutModel(TexSlotModel(PutTexture(kTexFile), PutTexture(kTexFile + 1), false), kTexModel);
  HModel a = Create(name), b = Create(name);
  GrTextureSetUnpackBudget(0);
  HGrTexture red = GrBuildSolidTexture(0xFFFF0000);
  const HGrTexture tinted = Inst(a)->slotTextures[2];
  ASSERT_NE(tinted, nullptr);
  GrTextureCopy(tinted, ImgPoint{0, 0}, red, 0);
  auto pixel = [](HGrTexture t) {
    CIGrTexture2dData* d = TexData(t);
    // A texture without kept pixels reads as 0, which is neither of the expected colours, so the
    // check fails instead of reading through null.
    return d->pixels ? TexWord(d->pixels[0], 0) : 0u;
  };
  const uint32_t original = 0xFF030201;
  EXPECT_EQ(pixel(tinted), 0xFFFF0000u);
  // Writing to one instance's texture gave it data of its own. The other instance and the
  // definition still show the file's pixel, and the definition's copy is what the restore below
  // draws on.
  EXPECT_EQ(pixel(Inst(b)->slotTextures[2]), original);
  EXPECT_EQ(pixel(Inst(a)->geometry->slotTextures[2]), original);
  // The restore writes into the existing texture: the handle taken before the tint reads the
  // original pixel again, so materials that hold it need no rebuilding.
  EXPECT_EQ(ModelCopySlotTexture(a, 2), 1);
  EXPECT_EQ(pixel(tinted), original);
  EXPECT_EQ(ModelCopySlotTexture(a, 3), 0);  // a slot the model does not use
  HandleClose(red);
  HandleClose(b);
  HandleClose(a);
}

// ---- Names and images ---------------------------------------------------------------------------

TEST_F(MdlTexLoadTest, NamesOfLooseModelsResolveInTheModelsFolder) {
  char tmpl[] = "/tmp/xq-mdltex-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  // mkdir makes one level at a time, so parents come before their children.
  for (const char* dir : {"/Work", "/Work/Ship", "/Work/Ship/Tex"}) ASSERT_EQ(mkdir((root + dir).c_str(), 0777), 0);
  const std::vector<uint8_t> image = TexArgb(8, 8);
  FILE* f = fopen((root + "/Work/Ship/Tex/Hull.dds").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(image.data(), 1, image.size(), f);
  fclose(f);
  // Drive paths such as C:\Work now lead into the temporary folder. The setting lasts beyond this
  // call and is taken back at the end, before the folder is removed.
  OsPathSetDriveRoot(root.c_str());

  wchar buffer[MDL_TEX_NAME_CHARS];
  const wchar* name = u"tex\\hull.dds";
  // The last part of the model's path is dropped, the name is joined to the folder that remains,
  // and the result is put in lower case. It is written to the buffer and the name pointer is moved
  // there, so the buffer must live as long as the name is used.
  MdlTexResolveName(&name, u"C:\\Work\\Ship\\ship", buffer, MDL_TEX_NAME_CHARS);
  EXPECT_EQ(std::u16string(name), u"c:\\work\\ship\\tex\\hull.dds");
  HGrTexture t = MdlTexLoadTexture(u"C:\\Work\\Ship\\ship", u"tex\\hull.dds", false, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TexData(t)->size.width, 8u);  // found whatever the case of its folders
  HandleClose(t);

  // An archive model's names are used as they are stored.
  const wchar* stored = u"Tex\\Hull.dds";
  MdlTexResolveName(&stored, ModelFileName(kTexModel).c_str(), buffer, MDL_TEX_NAME_CHARS);
  EXPECT_EQ(std::u16string(stored), u"Tex\\Hull.dds");
  // The buffer still held the joined path of the call above, so a zero here shows that it was
  // cleared, while the name kept pointing at the stored string.
  EXPECT_EQ(buffer[0], 0);

  // A join that does not fit names no file.
  TakeLog();
  // With the folder in front, 300 characters must exceed MDL_TEX_NAME_CHARS; if that limit grows,
  // this name has to grow with it.
  const std::u16string longName(300, u'a');
  EXPECT_EQ(MdlTexLoadTexture(u"C:\\Work\\Ship\\ship", longName.c_str(), false, 0), nullptr);
  EXPECT_TRUE(Logged("MdlTex: can't load texture"));

  OsPathSetDriveRoot(nullptr);
  EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

TEST_F(MdlTexLoadTest, ImagesThatCannotBeUsedAreRefusedWithTheirName) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"300 x 256", TexArgb(300, 256), "MdlTex: Invalid texture dimensions for '0x0007c0'"},
      {"not an image", std::vector<uint8_t>(64, 0x5A), "MdlTex: can't load texture '0x0007c0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The id is the same in both cases, so each image takes the place of the one before and the
    // messages name the same file.
    mem.Add(kTexFile, 0, c.bytes);
    TakeLog();
    ImgSize size{};
    PixelFormat format{};
    EXPECT_EQ(MdlTexLoadImage(ModelFileName(kTexModel).c_str(), ModelFileName(kTexFile).c_str(), &size, &format),
              nullptr);
    EXPECT_TRUE(Logged(c.message));
  }
}

// ---- The mip display ----------------------------------------------------------------------------

TEST_F(MdlTexLoadTest, MipTintsRecolourLevelsOneToSixAndKeepEachBlocksMode) {
  // No model is created in this test, so it sets up the default textures itself; the white one is
  // needed at its end.
  MdlTexInitDefaults();
  // Blocks alternate between the four-colour mode (colour 0 above colour 1) and the three-colour one.
  const std::vector<uint8_t> dxt1 = {0x00, 0x80, 0x00, 0x40, 0x55, 0x55, 0x55, 0x55,
                                     0x00, 0x10, 0x00, 0x20, 0x55, 0x55, 0x55, 0x55};
  mem.Add(kTexFile, 0, TexDds(PIXEL_DXT1, {256, 256}, dxt1));
  HGrTexture t = MdlTexLoadMipTinted(ModelFileName(kTexModel).c_str(), ModelFileName(kTexFile).c_str());
  CIGrTexture2dData* d = TexData(t);
  // 256 pixels halve down to 1 in nine levels, numbered 0 to 8.
  ASSERT_EQ(d->levels, 9u);
  ASSERT_NE(d->pixels, nullptr);
  // One row per level, with the colours expected in the first and second block. Level 1 turns red,
  // level 2 green and levels 3 to 6 blue. In DXT1 the order of the two colours selects the mode,
  // so the second block gets the pair swapped: 0xF000F800 has colour 0 at 0xF800, above 0xF000,
  // and 0xF800F000 has it below. Levels 0, 7 and 8 keep the file's colours.
  const uint32_t pairs[9][2] = {{0x40008000, 0x20001000}, {0xF000F800, 0xF800F000}, {0x07D007E0, 0x07E007D0},
                                {0x001E001F, 0x001F001E}, {0x001E001F, 0x001F001E}, {0x001E001F, 0x001F001E},
                                {0x001E001F, 0x001F001E}, {0x40008000, 0x20001000}, {0x40008000, 0x20001000}};
  for (uint32_t l = 0; l < 9; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(TexWord(d->pixels[l], 0), pairs[l][0]);
    EXPECT_EQ(TexWord(d->pixels[l], 4), 0x55555555u);
    // Level 6 is 4 x 4 and holds a single block of 8 bytes, so there is no second block to read
    // from there on.
    if (l < 6) EXPECT_EQ(TexWord(d->pixels[l], 8), pairs[l][1]);
  }
  HandleClose(t);

  // Blocks of 16 bytes take the pair at byte 8 and keep their first half.
  for (PixelFormat format : {PIXEL_DXT3, PIXEL_DXT5}) {
    SCOPED_TRACE(format);
    mem.Add(kTexFile + 1, 0, TexDds(format, {16, 16}, std::vector<uint8_t>(16, 0x33)));
    HGrTexture tinted = MdlTexLoadMipTinted(ModelFileName(kTexModel).c_str(), ModelFileName(kTexFile + 1).c_str());
    CIGrTexture2dData* e = TexData(tinted);
    ASSERT_EQ(e->levels, 5u);
    EXPECT_EQ(TexWord(e->pixels[0], 8), 0x33333333u);
    EXPECT_EQ(TexWord(e->pixels[1], 0), 0x33333333u);
    EXPECT_EQ(TexWord(e->pixels[1], 8), 0xF000F800u);
    // Level 1 is 8 x 8, two blocks by two. The fourth begins at byte 48 and its colours at byte
    // 56.
    EXPECT_EQ(TexWord(e->pixels[1], 3 * 16 + 8), 0xF000F800u);  // the last of the level's four blocks
    EXPECT_EQ(TexWord(e->pixels[2], 8), 0x07D007E0u);
    EXPECT_EQ(TexWord(e->pixels[3], 8), 0x33333333u);  // 2 x 2 counts no block
    HandleClose(tinted);
    mem.Remove(kTexFile + 1, 0);
  }

  // Other formats, and files that are not there, show white.
  mem.Add(kTexFile + 2, 0, TexArgb(16, 16));
  // The first id is an ARGB image and the second was never added; both end in the same shared
  // white texture.
  for (uint32_t id : {kTexFile + 2, kTexFile + 3}) {
    HGrTexture white = MdlTexLoadMipTinted(ModelFileName(kTexModel).c_str(), ModelFileName(id).c_str());
    EXPECT_EQ(TexObject(white), TexObject(MdlTexDefaultTexture(MDL_TEX_WHITE))) << id;
    HandleClose(white);
  }
}

TEST_F(MdlTexLoadTest, TheWhiteDxt1TextureHasThreeLevelsOfOneWhiteBlock) {
  HGrTexture t = MdlTexCreateWhiteDxt1(GR_TEX_KEEP_PIXELS);
  CIGrTexture2dData* d = TexData(t);
  EXPECT_EQ(d->format, PIXEL_DXT1);
  EXPECT_EQ(d->size.width, 4u);
  EXPECT_EQ(d->size.height, 4u);
  ASSERT_EQ(d->levels, 3u);
  EXPECT_EQ(d->flags & GR_TEX_KEEP_PIXELS, uint32_t(GR_TEX_KEEP_PIXELS));
  ASSERT_NE(d->pixels, nullptr);
  for (uint32_t l = 0; l < 3; ++l) {
    EXPECT_EQ(TexWord(d->pixels[l], 0), 0xFFFFFFFFu) << l;
    // Each two-bit index is 2. With both colours equal the block is in three-colour mode, where 2
    // is the mix of the two and so white, while 3 would be transparent.
    EXPECT_EQ(TexWord(d->pixels[l], 4), 0xAAAAAAAAu) << l;
  }
  HandleClose(t);
}

// ---- Builders -----------------------------------------------------------------------------------

// Stage material 0: a stage of file flags 0x0002 | 0x0008 (0x22) and
// operation code 1 (3) over texture 0, and a stage drawn without a texture
// (0x0010 | 0x0001 | 0x0004, 0x200009) whose reference passes the list.
// Stage material 1: one replacing stage over slot 1 (blit code 2).
// Binary material 0: texture 0 plainly and through slot 1, one value.
ContentModel TexBuilderModel(const std::u16string& texture, const std::u16string& material) {
  ContentModel m = ContentModelTriangle();
  m.extendedStages = 1;
  m.textureNames = {texture};
  ContentModelStageMaterial& first = m.stageMaterials[0];
  first.flags = 0x01;
  first.sortOrder = 3;
  // Only one texture name is listed, so reference 5 points past it and the stage must draw with
  // the missing texture instead of reading beyond the list.
  first.stages = {{0x0002 | 0x0008, 0, 0, 1, 0, 0}, {0x0010 | 0x0001 | 0x0004, 0, 0, 0, 5, 0}};
  ContentModelStageMaterial second;
  second.stages = {{0x0002 | 0x0008, 0, 0, 0, 0, 2}};
  m.stageMaterials.push_back(second);
  ContentModelBinaryMaterial b;
  b.flags = 0x02;
  b.textureRefs = {{0, 0, 0}, {0, 0, 2}};
  b.values = {{0, 0}};
  m.binaryMaterials = {b};
  m.materialNames = {material};
  return m;
}

TEST_F(MdlTexLoadTest, BuildersAskTheRendererForTheirStageLists) {
  const std::u16string materialName = ModelFileName(kTexFile + 9);
  HModel h = Create(PutModel(TexBuilderModel(PutTexture(kTexFile), materialName), kTexModel));
  ModelGeometryDef* def = Inst(h)->geometry;
  // Mip textures are not part of a normal load, so they are loaded here before mipTextures is read
  // below.
  ModelLoadMipTextures(def);
  HGrTexture own = GrBuildSolidTexture(0xFF405060);
  HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  slots[1] = own;
  const HGrTexture file = def->fileTextures[0];
  const HGrTexture missing = MdlTexDefaultTexture(MDL_TEX_MISSING);
  const HGrTexture white = MdlTexDefaultTexture(MDL_TEX_WHITE);
  const HGrTexture clear = MdlTexDefaultTexture(MDL_TEX_CLEAR);
  const HGrTexture mip = def->mipTextures[0];
  const int32_t* transforms = reinterpret_cast<const int32_t*>(ModelStageArray(*def, MODEL_STAGE_TRANSFORM));
  // Stage arrays run through all stage materials in one sequence. The first material owns entries
  // 0 and 1 and the second entry 2, which is why the builders are given 0 with m0 and 2 with m1.
  const int32_t t0 = transforms[0], t1 = transforms[1], t2 = transforms[2];
  const ModelStageMaterial* m0 = &def->stageMaterials[0];
  const ModelStageMaterial* m1 = &def->stageMaterials[1];
  const uint32_t build = MODEL_BUILD_WAIT_FOR_TEXTURES;
  uint32_t setFlags = 0;
  const uint32_t value = ModelMaterialValues(*def)[0].transform;

  // What GrMaterialCreate should have been asked for. The lists run in parallel and only the
  // texture count is passed on, so each must be as long as the texture list.
  struct Expected {
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> operations, flags;
    std::vector<int32_t> coords, transforms;
    uint32_t materialFlags, sortOrder;
  };
  struct Case {
    const char* what;
    uint32_t mode;
    // The build is kept as a function because the builders read the shader mode when they run, and
    // the loop sets it for each case first.
    std::function<HGrMaterial()> build;
    Expected expected;
  };
  // The file flags 0x0002 | 0x0008 become 0x22 in mode 0 and 0x24 in mode 1, where the material
  // also gains 0x2000; the untextured stage stays the same. The mip display adds 0x10000 to each
  // stage, making 0x22 into 0x10022, and passes no build flags.
  const std::vector<Case> cases = {
      {"stage list, mode 0", 0, [&] { return ModelBuildStageMaterial(def, m0, 0, 0, slots, 0, build, &setFlags); },
       {{file, missing}, {3, 0}, {0x22, 0x200009}, {0, 0}, {t0, t1}, 0x80 | build, 3}},
      {"stage list, mode 1 doubles the lit stage", 1,
       [&] { return ModelBuildStageMaterial(def, m0, 0, 0, slots, 0, build, &setFlags); },
       {{file, missing}, {3, 0}, {0x24, 0x200009}, {0, 0}, {t0, t1}, 0x80 | build | 0x2000, 3}},
      {"the instance's slot texture", 0,
       [&] { return ModelBuildStageMaterial(def, m1, 2, 0, slots, 0, build, &setFlags); },
       {{own}, {0}, {0x22}, {0}, {t2}, build, 0}},
      {"no slot texture: the file texture", 0,
       [&] {
         // The stage reads slot 1, which the shared slot array fills, so an empty array is needed
         // to reach the texture its reference names.
         const HGrTexture none[MODEL_SLOT_TEXTURES] = {};
         return ModelBuildStageMaterial(def, m1, 2, 0, none, 0, build, &setFlags);
       },
       {{file}, {0}, {0x22}, {0}, {t2}, build, 0}},
      {"overlay appends a clear stage", 0, [&] { return ModelBuildOverlayStageMaterial(def, m0, 0, slots, build); },
       {{file, missing, clear}, {3, 0, 1}, {0x22, 0x200009, 0}, {0, 0, -1}, {t0, t1, 0}, build | 0x10, 0}},
      {"overlay of a replacing first stage is one white stage", 0,
       [&] { return ModelBuildOverlayStageMaterial(def, m1, 2, slots, build); },
       {{white}, {0}, {0x22}, {0}, {t2}, build | 0x10, 0}},
      {"mip display", 0, [&] { return ModelBuildMipStageMaterial(def, m0, 0); },
       {{mip, missing}, {3, 0}, {0x10022, 0x210009}, {0, 0}, {t0, t1}, 0x80, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MdlTexSetShaderMode(c.mode);
    HGrMaterial built = c.build();
    const Expected& e = c.expected;
    HGrMaterial expected =
        GrMaterialCreate(uint32_t(e.textures.size()), e.textures.data(), e.operations.data(), e.flags.data(),
                         e.coords.data(), e.transforms.data(), e.materialFlags, e.sortOrder);
    EXPECT_EQ(GrMaterialFromHandle(built), GrMaterialFromHandle(expected));
    HandleClose(expected);
    HandleClose(built);
  }
  EXPECT_EQ(setFlags, 0u);
  // A first stage that blends by operation 3, like a translucent sort order, takes no effect stages.
  HGrMaterial plain = ModelBuildStageMaterial(def, m0, 0, 5, slots, 0, build, &setFlags);
  HGrMaterial unkeyed = ModelBuildStageMaterial(def, m0, 0, 0, slots, 0, build, &setFlags);
  EXPECT_EQ(GrMaterialFromHandle(plain), GrMaterialFromHandle(unkeyed));
  HandleClose(plain);
  HandleClose(unkeyed);

  // Binary materials: the references' textures, the values' transform indices, 0x4000 while the mode is 0.
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    MdlTexSetShaderMode(mode);
    // A marker that is not null and is not read through, so that finding null afterwards proves
    // the builder wrote the result.
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(1);
    HGrMaterial built =
        ModelBuildBinaryMaterial(def, &def->binaryMaterials[0], 0, slots, 0, build, 0, &ModelEffectArchiveTable, &entry);
    EXPECT_EQ(entry, nullptr);
    const HGrTexture textures[2] = {file, own};
    HGrMaterial expected =
        GrMaterialLoad(materialName.c_str(), 2, textures, 1, &value, 0x20000 | build | (mode ? 0 : 0x4000));
    EXPECT_EQ(GrMaterialFromHandle(built), GrMaterialFromHandle(expected));
    HandleClose(expected);
    HandleClose(built);
    HGrMaterial tinted = ModelBuildMipBinaryMaterial(def, &def->binaryMaterials[0], 0, 0);
    // The mip display ignores slots: both references name texture 0, so both show its tinted
    // version, although slot 1 holds a texture.
    const HGrTexture mips[2] = {mip, mip};
    expected = GrMaterialLoad(materialName.c_str(), 2, mips, 1, &value, 0x20000 | (mode ? 0 : 0x4000));
    EXPECT_EQ(GrMaterialFromHandle(tinted), GrMaterialFromHandle(expected));
    HandleClose(expected);
    HandleClose(tinted);
  }

  // An effect key without a table: the fallback, and the key in the log.
  TakeLog();
  // The first stage of m1 replaces what lies behind it, so the key is looked up here, whereas m0
  // above ignored the same key.
  HGrMaterial none = ModelBuildStageMaterial(def, m1, 2, 5, slots, 0, build, &setFlags);
  EXPECT_EQ(GrMaterialFromHandle(none), GrMaterialFromHandle(MdlTexDefaultMaterial(MDL_MAT_FALLBACK)));
  EXPECT_TRUE(Logged("no effect found for 0x5"));
  HandleClose(none);
  HandleClose(own);
  HandleClose(h);
}

// An effect table by file id: one effect key 5 whose one binary material
// key `material` is replaced by `replacement` with two textures of kinds
// and indices as given.
std::vector<uint8_t> TexEffectTable(uint32_t material, uint32_t replacement, const uint32_t kinds[2],
                                    const uint32_t indices[2]) {
  // Offsets in the table count from the field that holds them, hence the subtractions: the field
  // at 20 stores 60 to reach 80. The entry at 96 holds the replacement id, a count of 2 and
  // offsets to the kinds at 128 and the indices at 136, which end exactly at 144.
  std::vector<uint8_t> t(144, 0);
  auto put = [&t](size_t at, uint32_t v) { std::memcpy(&t[at], &v, 4); };
  put(0, 0x54454D41);
  put(4, 1);
  put(12, 1);        // keys are file ids
  put(16, 1);        // one effect key, at 80
  put(20, 80 - 20);
  put(32, 1);        // one binary material key, at 88
  put(36, 88 - 36);
  put(40, 92 - 40);  // the key's entry array: an offset at 92 to the entry at 96
  put(80, 5);
  put(88, material);
  put(92, 96 - 92);
  put(96, replacement);
  put(100, 2);
  put(104, 128 - 104);
  put(108, 136 - 108);
  for (int k = 0; k < 2; ++k) {
    put(128 + 4 * k, kinds[k]);
    put(136 + 4 * k, indices[k]);
  }
  return t;
}

TEST_F(MdlTexLoadTest, BinaryMaterialsTakeTheirReplacementUnderAnEffectKey) {
  const std::u16string materialName = ModelFileName(kTexFile + 9);
  HModel h = Create(PutModel(TexBuilderModel(PutTexture(kTexFile), materialName), kTexModel));
  ModelGeometryDef* def = Inst(h)->geometry;
  HGrTexture own = GrBuildSolidTexture(0xFF405060), effectTexture = GrBuildSolidTexture(0xFF00FFFF);
  HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  slots[1] = own;
  const uint32_t value = ModelMaterialValues(*def)[0].transform;
  const uint32_t build = MODEL_BUILD_WAIT_FOR_TEXTURES;
  // Kind 1 takes a texture from the effect table and kind 2 one of the material's own references.
  // Indices 0 and 1 therefore give the table's texture 0 and the model's reference 1, which goes
  // through slot 1 to the test's own texture.
  const uint32_t tableThenModel[2] = {1, 2}, indices[2] = {0, 1};
  // Kind 3 is neither of the two, and index 2 is one past the material's references 0 and 1;
  // either makes the whole replacement fail.
  const uint32_t unknownKind[2] = {3, 2}, pastTheReferences[2] = {0, 2};
  struct Case {
    const char* what;
    int32_t key;
    uint32_t material, replacement;
    const uint32_t* kinds;
    const uint32_t* indices;
    const char* message;  // null: replaced
  } cases[] = {
      {"replaced", 5, kTexFile + 9, 0x7D0, tableThenModel, indices, nullptr},
      {"a key the table lacks", 6, kTexFile + 9, 0x7D0, tableThenModel, indices, "no effect found for 0x6"},
      {"a material the key lacks", 5, kTexFile + 8, 0x7D0, tableThenModel, indices,
       "binary material 0x7c9 lacks effect entry for for 0x5"},
      {"replacement id 0", 5, kTexFile + 9, 0, tableThenModel, indices,
       "binary material 0x7c9 lacks effect entry for for 0x5"},
      {"an unknown texture kind", 5, kTexFile + 9, 0x7D0, unknownKind, indices, "no effect found for 0x5"},
      {"a reference past the material's own", 5, kTexFile + 9, 0x7D0, tableThenModel, pastTheReferences,
       "no effect found for 0x5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data = TexEffectTable(c.material, c.replacement, c.kinds, c.indices);
    ModelEffectTable table;
    table.header = data.data();
    table.textures = &effectTexture;
    table.textureCount = 1;
    TakeLog();
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(1);
    HGrMaterial built =
        ModelBuildBinaryMaterial(def, &def->binaryMaterials[0], 0, slots, 0, build, c.key, &table, &entry);
    if (c.message) {
      EXPECT_EQ(GrMaterialFromHandle(built), GrMaterialFromHandle(MdlTexDefaultMaterial(MDL_MAT_FALLBACK)));
      EXPECT_EQ(entry, nullptr);
      EXPECT_TRUE(Logged(c.message));
    } else {
      const HGrTexture textures[2] = {effectTexture, own};
      HGrMaterial expected = GrMaterialLoad(ModelFileName(0x7D0).c_str(), 2, textures, 1, &value,
                                            0x20000 | build | 0x4000);
      EXPECT_EQ(GrMaterialFromHandle(built), GrMaterialFromHandle(expected));
      // The entry points into the table's own bytes, so it is valid only as long as they are.
      EXPECT_EQ(entry, data.data() + 96);
      HandleClose(expected);
    }
    HandleClose(built);
    // The table only borrows the bytes and the texture, which the test releases itself, so it lets
    // go of both before its scope ends.
    table.header = nullptr;
    table.textures = nullptr;
    table.textureCount = 0;
  }
  HandleClose(effectTexture);
  HandleClose(own);
  HandleClose(h);
}

TEST_F(MdlTexLoadTest, BinaryMaterialsNamingNoFileDrawWithTheFallback) {
  ContentModel m = TexBuilderModel(PutTexture(kTexFile), u"");
  m.materialNames.clear();
  HModel h = Create(PutModel(m, kTexModel));
  ModelGeometryDef* def = Inst(h)->geometry;
  // A set lists the stage materials first and the binary ones after them, so with two stage
  // materials the first binary one is at index 2.
  const uint32_t binary = def->stageMaterialCount;
  EXPECT_EQ(GrMaterialFromHandle(Inst(h)->opaqueSet->materials[binary]),
            GrMaterialFromHandle(MdlTexDefaultMaterial(MDL_MAT_FALLBACK)));
  HandleClose(h);
}

// ---- Readiness ----------------------------------------------------------------------------------

TEST_F(MdlTexLoadTest, AMaterialIsReadyOnceItsLateTextureArrives) {
  ContentModel m = ContentModelTriangle();
  m.textureNames = {PutTexture(kTexFile, 4, false)};
  HModel h = Create(PutModel(m, kTexModel));
  EXPECT_EQ(ModelMaterialsReady(Inst(h)), 0);
  // Polling alone must not make the material ready while the file's contents are still held back.
  for (int k = 0; k < 8; ++k) GrTexCache2dPoll();
  EXPECT_EQ(ModelMaterialsReady(Inst(h)), 0);
  mem.SetReady(kTexFile, 0, true);
  // The load may take several polls to finish. The limit of 64 makes a texture that does not
  // arrive fail the check below instead of looping forever.
  for (int k = 0; k < 64 && !ModelMaterialsReady(Inst(h)); ++k) GrTexCache2dPoll();
  EXPECT_EQ(ModelMaterialsReady(Inst(h)), 1);
  HandleClose(h);
}

}  // namespace
