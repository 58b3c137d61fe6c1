// Model effect tables and effect ids: tables written by the content builder
// load in both key modes with their stages converted, every damaged table is
// refused whole (and nothing outside it is read), the ids of an instance keep
// their order, and a reload leaves the sets built before it drawing with the
// table they were built with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/fixtures/MdlEffectFixture.h"

namespace {

constexpr uint32_t kEffModel = 0x3B0;
// In EffTable by id, kEffMaterial stands after kEffMaterial + 1, so the ids are given in
// descending order and have to be sorted when written. The reload test names its binary material
// by this id, which is how the entry of key 5 meets a material.
constexpr uint32_t kEffMaterial = 0x3C9;

// Key 9 (written first, so the writer sorts): one stage without a texture
// that keeps its extra colour operation. Key 5: a colour entry by file
// operation 1 and a texture entry by file operation 8, and binary material
// kEffMaterial replaced with a texture of the table, the material's own
// first texture, a named constant and a constant of the model.
ContentEffectTable EffTable(bool byId) {
  ContentEffectTable t;
  t.byId = byId;
  if (byId) {
    // Entries of an effect line up with this list as given: the empty entry of key 5 belongs to
    // kEffMaterial + 1 and the filled one to kEffMaterial. After sorting, the filled entry is the
    // first, which is why the damage cases reach it as entries[0][0].
    t.materialIds = {kEffMaterial + 1, kEffMaterial};
    t.textureIds = {0x3C0};
  } else {
    t.materialPaths = {u"Models\\Glow.amat", u"models\\armour.amat"};
    t.texturePaths = {u"tex\\glow.dds"};
  }
  // Two colours but one texture make the range checks differ: index 1 is good for a colour and
  // already past the end for a texture.
  t.colours = {0xFF00FF00, 0xFFFF0000};
  ContentEffect nine;
  nine.key = 9;
  // The file flags add up to 0x0811 and load as 0x200011. The second number, 2, is the texture
  // kind of a stage without a texture; 0 is a colour and 1 a texture of the table.
  nine.stages = {{8, 2, 0, 0x0010 | 0x0001 | 0x0800, 0}};
  ContentEffect five;
  five.key = 5;
  five.flags = 0x1;
  // Operations 1 and 8 load as 3 and 1, and flags 0x000A and 0x1001 load as 0x22 and 0x41. The
  // first stage uses colour index 1, the last valid one, so raising it to 2 in a damage case goes
  // just out of range.
  five.stages = {{1, 0, 1, 0x0002 | 0x0008, -1}, {8, 1, 0, 0x0001 | 0x1000, 0}};
  ContentEffectEntry e;
  e.replacementId = 0x3D0;
  e.replacementPath = u"glow\\alt.amat";
  e.textures = {{1, 0}, {2, 0}};
  // Kind 3 carries its name and four values in the table. Kind 4 carries an index, here 1, into
  // the constants of the model's own material, so a model using this entry needs at least two
  // constants.
  e.constants = {{3, "effGlow", {1, 2, 3, 4}}, {4, "", {}, 1}};
  five.entries = {{}, e};
  t.effects = {nine, five};
  return t;
}

std::vector<uint32_t> EffWords(const uint8_t* record, uint32_t field) {
  // A field holds the distance from its own position to the array, so a field at 100 holding 40
  // leads to 140. The distance is read as signed because an array may lie before its record, as it
  // can in the shared case below. The number of words is the record's stage count at offset 4.
  const uint8_t* at = record + field + int32_t(ByteGetU32(record + field));
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < ByteGetU32(record + 4); ++k) out.push_back(ByteGetU32(at + 4 * k));
  return out;
}

class MdlEffectTest : public MdlEffectFixture {
 protected:
  HModel Create(uint32_t id, const ContentModel& model) {
    // PutModel hands back the name that ModelCreateFromFile opens. The caller owns the handle and
    // ends it with HandleClose.
    return ModelCreateFromFile(PutModel(model, id).c_str(), nullptr, 0, nullptr);
  }
  static std::vector<uint32_t> Ids(HModel h) {
    const uint8_t* ids = ModelFromHandle(h)->effectIds;
    // Copies the four slots into a vector, so a failed comparison prints the ids. A slot holding 0
    // is free.
    return {ids[0], ids[1], ids[2], ids[3]};
  }
};

// ---- Loading ------------------------------------------------------------------------------------

TEST_F(MdlEffectTest, TablesLoadInBothKeyModesWithTheirStagesConverted) {
  struct Case {
    const char* what;
    bool byId;
    // Makes key 9's record read key 5's arrays.
    bool shared;
  } cases[] = {{"by file id", true, false}, {"by path", false, false}, {"arrays shared by two records", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentEffectLayout layout;
    // The layout lists the records in key order, so records[0] is key 5 and records[1] is key 9,
    // the reverse of the order in EffTable.
    ContentBytes bytes = ContentEffectTableBytes(EffTable(c.byId), &layout);
    if (c.shared) {
      // Rewrites the five array fields of key 9 (8, 12, 16, 20 and 24) to reach the arrays of key
      // 5. The distance counts from the field of key 9, so it can be negative and wraps as
      // unsigned. Key 9 keeps its stage count of 1 and therefore reads just the first word of each
      // shared array.
      for (uint32_t field = 8; field <= 24; field += 4)
        ContentEffectPut(&bytes, layout.records[1] + field,
                         uint32_t(ContentEffectFollow(bytes, layout.records[0] + field) - (layout.records[1] + field)));
    }
    // Tables keyed by file id and tables keyed by path live in separate globals, so the check must
    // look at the one its loader fills.
    const ModelEffectTable& table = c.byId ? ModelEffectArchiveTable : ModelEffectLooseTable;
    if (c.byId)
      LoadArchiveTable(bytes);
    else
      LoadLooseTable(bytes);
    // A null header is the mark of a table that did not load. Stopping here keeps the lookups
    // below from working on an empty table.
    ASSERT_NE(table.header, nullptr);
    EXPECT_EQ(table.textureCount, 1u);
    ASSERT_EQ(table.colourCount, 2u);
    // Colour 1 is the one the first stage of key 5 refers to, so it must have a texture to draw
    // with.
    EXPECT_NE(table.colourTextures[1], nullptr);
    EXPECT_EQ(std::u16string(ArtRootFolder), u"C:\\art\\");
    const uint8_t* nine = ModelEffectFindRecord(&table, 9);
    const uint8_t* five = ModelEffectFindRecord(&table, 5);
    ASSERT_TRUE(nine && five);
    // Key 7 lies between the two stored keys, so a search that settled for a neighbour instead of
    // an exact match would be caught.
    EXPECT_EQ(ModelEffectFindRecord(&table, 7), nullptr);
    EXPECT_EQ(EffWords(five, 8), (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(EffWords(five, 20), (std::vector<uint32_t>{0x22, 0x41}));
    // Coordinate indices pass through unconverted: -1 stays -1 and 0 stays 0.
    EXPECT_EQ(EffWords(five, 24), (std::vector<uint32_t>{uint32_t(-1), 0}));
    // A shared word is converted once: the second reader sees 3, not the code 3 converted again.
    EXPECT_EQ(EffWords(nine, 8), c.shared ? std::vector<uint32_t>{3} : std::vector<uint32_t>{1});
    EXPECT_EQ(EffWords(nine, 20), c.shared ? std::vector<uint32_t>{0x22} : std::vector<uint32_t>{0x200011});
  }
}

TEST_F(MdlEffectTest, TheArtFolderComesFromTheEnvironment) {
  const std::string art = folder_ + "/Art/";
  // The variable has to be set before the load, because the folder is compared right after it. The
  // last argument 1 replaces a value that is already there.
  setenv("ArtRoot", art.c_str(), 1);
  LoadLooseTable(ContentEffectTableBytes(EffTable(false)));
  ASSERT_NE(ModelEffectLooseTable.header, nullptr);
  // Widens the path one char at a time, which matches as long as the temporary folder's name is
  // plain ASCII.
  EXPECT_EQ(std::u16string(ArtRootFolder), std::u16string(art.begin(), art.end()));
}

using EffDamage = std::function<void(ContentBytes*, const ContentEffectLayout&)>;

// Position of the array that the field at `field` of the record or entry at `at` leads to.
size_t EffArray(const ContentBytes& b, size_t at, uint32_t field) { return ContentEffectFollow(b, at + field); }

TEST_F(MdlEffectTest, DamagedTablesAreRefusedWhole) {
  // Writes one word at a fixed position of the file, which suits header fields. The values are
  // captured by copy because the damage runs later, long after put has returned. The two helpers
  // below follow a field's offset first and then change word k of the array it leads to.
  auto put = [](size_t at, uint32_t v) { return EffDamage([=](ContentBytes* b, const ContentEffectLayout&) {
                                           ContentEffectPut(b, at, v);
                                         }); };
  // Record of key 5 and its entry for kEffMaterial (both first in key order).
  auto stage = [](uint32_t field, uint32_t k, uint32_t v) {
    return EffDamage([=](ContentBytes* b, const ContentEffectLayout& l) {
      ContentEffectPut(b, EffArray(*b, l.records[0], field) + 4 * k, v);
    });
  };
  auto entry = [](uint32_t field, uint32_t k, uint32_t v) {
    return EffDamage([=](ContentBytes* b, const ContentEffectLayout& l) {
      ContentEffectPut(b, EffArray(*b, l.entries[0][0], field) + 4 * k, v);
    });
  };
  // Each case damages a freshly built table in one way. One count is picked for its overflow:
  // 0x40000001 keys of four bytes need 0x100000004 bytes, which 32-bit arithmetic would cut down
  // to 4 and accept.
  struct Case {
    const char* what;
    bool byId;
    EffDamage damage;
  } cases[] = {
      {"version 2", true, put(4, 2)},
      {"another magic", true, put(0, 0x54454D42)},
      {"offset 8 at the size", true,
       [](ContentBytes* b, const ContentEffectLayout&) { ContentEffectPut(b, 8, uint32_t(b->size())); }},
      {"offset 8 beyond the size", true, put(8, 0xFFFFFFF0)},
      {"12 bytes", true, [](ContentBytes* b, const ContentEffectLayout&) { b->resize(12); }},
      {"a header cut short", true, [](ContentBytes* b, const ContentEffectLayout&) { b->resize(60); }},
      {"the keys past the end", true, put(20, 0x7FFFFFF0)},
      {"the keys before the start", true, put(20, uint32_t(-40))},
      {"an effect count too large", true, put(16, 0x40000001)},
      {"a material count too large", true, put(32, 0x10000000)},
      {"a texture count too large", true, put(52, 1000)},
      {"a stage count too large", true,
       [](ContentBytes* b, const ContentEffectLayout& l) { ContentEffectPut(b, l.records[0] + 4, 0x3FFFFFFF); }},
      {"a record past the end", true,
       [](ContentBytes* b, const ContentEffectLayout&) {
         // Header word 28 leads to the list of record offsets. The file size is already one past
         // the last byte, so a record placed there has nothing to read.
         ContentEffectPut(b, ContentEffectFollow(*b, 28), uint32_t(b->size()));
       }},
      {"an unknown stage texture kind", true, stage(12, 0, 3)},
      {"a colour index past the colours", true, stage(16, 0, 2)},
      {"a texture index past the textures", true, stage(16, 1, 1)},
      {"a coordinate index below -3", true, stage(24, 0, uint32_t(-4))},
      {"a stage without texture and extra operation", true, stage(20, 1, 0x0010)},
      {"operations and flags sharing a word", true,
       [](ContentBytes* b, const ContentEffectLayout& l) {
         // Points the flags field at the operations array. Words are converted in place, so one
         // word cannot be both an operation and a set of flags. Two records sharing an array
         // through the same field is allowed, as the load test shows.
         ContentEffectPut(b, l.records[0] + 20, uint32_t(EffArray(*b, l.records[0], 8) - (l.records[0] + 20)));
       }},
      {"an unknown entry texture kind", true, entry(8, 0, 3)},
      {"an entry texture index past the textures", true, entry(12, 0, 1)},
      {"an unknown constant kind", true, entry(24, 0, 5)},
      {"a constant name past the name table", true, entry(20, 0, 1000)},
      {"a constant value past the value table", true, entry(28, 0, 1000)},
      {"an entry count too large", true,
       [](ContentBytes* b, const ContentEffectLayout& l) { ContentEffectPut(b, l.entries[0][0] + 16, 0x20000000); }},
      {"effect keys out of order", true,
       [](ContentBytes* b, const ContentEffectLayout&) {
         const size_t keys = ContentEffectFollow(*b, 20);
         // The keys 5, 9 become 10, 9, so the list no longer rises.
         ContentEffectPut(b, keys, 10);
       }},
      {"material ids out of order", true,
       [](ContentBytes* b, const ContentEffectLayout&) { ContentEffectPut(b, ContentEffectFollow(*b, 36), 0xFFFF); }},
      {"material paths out of order", false,
       [](ContentBytes* b, const ContentEffectLayout&) {
         const size_t keys = ContentEffectFollow(*b, 36);
         const uint32_t first = ContentEffectWord(*b, keys), second = ContentEffectWord(*b, keys + 4);
         // Swaps the two paths without moving their text. Each word counts from its own position
         // and the second word sits four bytes later, so the distance grows by 4 when it moves to
         // the first place and shrinks by 4 the other way.
         ContentEffectPut(b, keys, second + 4);
         ContentEffectPut(b, keys + 4, first - 4);
       }},
      {"a path without its end", false,
       [](ContentBytes* b, const ContentEffectLayout&) {
         const size_t textures = ContentEffectFollow(*b, 56);
         // Adds a single UTF-16 letter as the last two bytes of the file, with no zero after it. A
         // reader looking for the end of the path would run out of the buffer.
         b->push_back('a');
         b->push_back(0);
         ContentEffectPut(b, textures, uint32_t(b->size() - 2 - textures));
       }},
      {"a path at an odd place", false,
       [](ContentBytes* b, const ContentEffectLayout&) {
         const size_t textures = ContentEffectFollow(*b, 56);
         // Paths are made of 16-bit units, so one byte further on lands in the middle of a unit.
         ContentEffectPut(b, textures, ContentEffectWord(*b, textures) + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentEffectLayout layout;
    ContentBytes bytes = ContentEffectTableBytes(EffTable(c.byId), &layout);
    c.damage(&bytes, layout);
    // The data sits in an allocation of its own size, so ASan sees any read past it.
    TakeLog();
    // The name expected in the failure line: the archive table is reported by its file id in hex,
    // while a loose table is reported by the name LoadLooseTable returns.
    std::u16string shown = u"0x0003a0";
    if (c.byId)
      LoadArchiveTable(bytes);
    else
      shown = LoadLooseTable(bytes);
    const ModelEffectTable& table = c.byId ? ModelEffectArchiveTable : ModelEffectLooseTable;
    // Header and data must both be null, so a refused table leaves nothing half loaded behind.
    EXPECT_EQ(table.header, nullptr);
    EXPECT_EQ(table.data, nullptr);
    EXPECT_TRUE(Logged("ModelEffectsInitialize() failed on file '" + std::string(shown.begin(), shown.end()) + "'"));
  }
  // A file that is not there at all.
  TakeLog();
  // This id is one past the table file's own and is reported as 0x0003a1. A missing file must end
  // in the same state and the same message as a damaged one.
  ModelEffectsLoad(kEffTableFile + 1, nullptr);
  EXPECT_EQ(ModelEffectArchiveTable.header, nullptr);
  EXPECT_TRUE(Logged("ModelEffectsInitialize() failed on file '0x0003a1'"));
}

// ---- Effect ids ---------------------------------------------------------------------------------

TEST_F(MdlEffectTest, EffectIdsKeepTheirOrderAndMakeTheKey) {
  HModel h = Create(kEffModel, ContentModelTriangle());
  ModelInstance* m = ModelFromHandle(h);
  // One list goes through all steps, so each row depends on the one before. The ids stay in
  // falling order, and adding a present id, adding 0 or removing an absent id changes nothing.
  // With four ids held, 1 is smaller than all of them and finds no slot.
  struct Step {
    bool add;
    uint32_t id;
    std::vector<uint32_t> ids;
  } steps[] = {
      {true, 5, {5, 0, 0, 0}},  {true, 9, {9, 5, 0, 0}},  {true, 7, {9, 7, 5, 0}},  {true, 7, {9, 7, 5, 0}},
      {true, 3, {9, 7, 5, 3}},  {true, 1, {9, 7, 5, 3}},  {false, 7, {9, 5, 3, 0}}, {false, 8, {9, 5, 3, 0}},
      {true, 7, {9, 7, 5, 3}},  {false, 3, {9, 7, 5, 0}}, {true, 8, {9, 8, 7, 5}},  {true, 0, {9, 8, 7, 5}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE((s.add ? "add " : "remove ") + std::to_string(s.id));
    if (s.add)
      ModelAddEffect(h, s.id);
    else
      ModelRemoveEffect(h, s.id);
    EXPECT_EQ(Ids(h), s.ids);
    // The largest id goes into the lowest byte: {9, 7, 5, 0} packs to 0x00050709. The set must
    // carry the new key straight after each call.
    const int32_t key = int32_t(s.ids[0] | s.ids[1] << 8 | s.ids[2] << 16 | s.ids[3] << 24);
    EXPECT_EQ(m->opaqueSet->key, key);
  }
  // Starting from {9, 8, 7, 5}, this removes the front id twice and then the last one, so the rest
  // must close up from either end.
  ModelRemoveEffect(h, 9);
  ModelRemoveEffect(h, 8);
  ModelRemoveEffect(h, 5);
  EXPECT_EQ(Ids(h), (std::vector<uint32_t>{7, 0, 0, 0}));
  ModelRemoveEffect(h, 7);
  EXPECT_EQ(m->opaqueSet->key, 0);
  // Adds the ids in a different order from their sorted one. The key depends on which ids are held
  // and not on the order they came in, so equal combinations give equal keys.
  ModelAddEffect(h, 5);
  ModelAddEffect(h, 9);
  ModelAddEffect(h, 7);
  EXPECT_EQ(m->opaqueSet->key, 0x00050709);
  // Ids are packed as bytes, so 256 is the first that does not fit. These calls go to the instance
  // functions directly to reach their asserts.
  EXPECT_XQ_ASSERT(ModelInstanceAddEffect(m, 256), "id <= 255");
  EXPECT_XQ_ASSERT(ModelInstanceRemoveEffect(m, 300), "id <= 255");
  HandleClose(h);
}

TEST_F(MdlEffectTest, APlaceholderRecordsNoEffectIds) {
  // Kept as designed: the owner adds its ids again once the geometry is real.
  HModel h = ModelCreateFromFile(ModelFileName(kEffModel + 1).c_str(), nullptr, 0, nullptr);
  // No model is written under kEffModel + 1 in this test, so the handle stays without geometry. If
  // it had loaded, the zeros expected below would mean nothing.
  ASSERT_FALSE(ModelIsLoaded(h));
  ModelAddEffect(h, 5);
  ModelAddEffect(h, 9);
  ModelRemoveEffect(h, 9);
  EXPECT_EQ(Ids(h), (std::vector<uint32_t>{0, 0, 0, 0}));
  HandleClose(h);
}

// ---- Reloading ----------------------------------------------------------------------------------

TEST_F(MdlEffectTest, SetsBuiltBeforeAReloadKeepTheTableTheyWereBuiltWith) {
  ContentModel model = ContentModelTriangle();
  ContentModelBinaryMaterial b;
  b.textureRefs = {{}};
  b.values = {{0, 0}};
  // The effect entry takes model constant 1 and the material's first texture, so the material
  // needs two constants and one texture reference for both to resolve.
  b.constants = {{4, 0, "c0"}, {4, 0, "c1"}};
  model.binaryMaterials = {b};
  model.materialNames = {ModelFileName(kEffMaterial)};
  // Material index 1 is also the slot looked up in effectEntries below.
  model.geosets[0].material = 1;
  model.textureNames = {ModelFileName(0x3C0)};

  ContentEffectTable first = EffTable(true);
  LoadArchiveTable(ContentEffectTableBytes(first));
  HModel old = Create(kEffModel, model);
  ModelAddEffect(old, 5);
  ModelInstance* o = ModelFromHandle(old);
  // Kept to compare with the set made after the reload.
  const ModelMaterialSet* oldSet = o->opaqueSet;
  ASSERT_NE(oldSet->effectEntries[1], nullptr);
  EXPECT_EQ(oldSet->constants.Count(), 1u);  // the entry's constant of the model

  ContentEffectTable second = first;
  // effects[1] is key 5 and entries[1] its entry for kEffMaterial. The new value tells the two
  // tables apart by number, and dropping the model constant lowers the set's constant count from 1
  // to 0.
  second.effects[1].entries[1].constants[0].value = {5, 6, 7, 8};
  second.effects[1].entries[1].constants.pop_back();
  LoadArchiveTable(ContentEffectTableBytes(second));
  // Same model id, same material and same key as the old instance. A set found by those alone
  // would be the old one, still tied to the first table.
  HModel fresh = Create(kEffModel, model);
  ModelAddEffect(fresh, 5);
  ModelInstance* f = ModelFromHandle(fresh);
  EXPECT_NE(f->opaqueSet, oldSet);
  EXPECT_EQ(f->opaqueSet->constants.Count(), 0u);

  // Both apply their own table's constants; the old set reads the old data.
  const uint32_t id = GrMatConstGetId("effGlow");
  // Reads the first component of the constant on the main model's first part, or -1 if it is not
  // in the list, which matches neither table's value.
  auto value = [id](ModelInstance* m) {
    const GrModelPart& part = GrModelFromHandle(m->mainModel)->parts[0];
    for (const GrModelConstant& c : part.constantList)
      if (c.id == id) return c.value[0];
    return -1.0f;
  };
  ModelApplyEffectConstants(o, o->opaqueSet);
  ModelApplyEffectConstants(f, f->opaqueSet);
  EXPECT_EQ(value(o), 1.0f);
  EXPECT_EQ(value(f), 5.0f);
  // The old data goes with the last set that holds it.
  HandleClose(old);
  // With the old handle closed, the flush gives its set and table data a chance to go. The fresh
  // instance must still apply 5 afterwards, so its own data may not go with them.
  MdlTexFlushAllSets();
  ModelApplyEffectConstants(f, f->opaqueSet);
  EXPECT_EQ(value(f), 5.0f);
  HandleClose(fresh);
}

// ---- Fuzz seeds ---------------------------------------------------------------------------------

// The fuzz target's seeds: the key count, the keys, then a builder table
// (rewritten with XQ_UPDATE_GOLDEN=1).
TEST(MdlEffectSeeds, FuzzSeedsAreTheBuilderTables) {
  auto seed = [](std::vector<uint32_t> keys, const ContentEffectTable& table) {
    // One byte for the count, four bytes per key with the lowest first, then the table. Key
    // 0x00050709 is written as 09 07 05 00, and four keys put the table at byte 17.
    std::vector<uint8_t> bytes = {uint8_t(keys.size())};
    for (uint32_t k : keys)
      for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(k >> (8 * b)));
    const ContentBytes written = ContentEffectTableBytes(table);
    bytes.insert(bytes.end(), written.begin(), written.end());
    return bytes;
  };
  // Each seed mixes keys the table has (5, and 9 in the first) with keys it lacks, so lookups that
  // hit and lookups that miss are both covered from the start. 0x00050709 has the form of a packed
  // instance key.
  ExpectFuzzSeedsCurrent("MdlEffects", {{"by-id", seed({5, 9, 1, 0x00050709}, EffTable(true))},
                                        {"by-path", seed({5, 2, 0xFFFFFFFF, 6}, EffTable(false))}});
}

}  // namespace
