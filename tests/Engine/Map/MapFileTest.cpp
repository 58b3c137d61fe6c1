// Map files made into map records through the chunk type table, with the
// rows replaced by recording fakes (the header and parameters rows stay
// real): load order and arguments, empty maps, the end of a record, the
// rollback of a failed load, and what the loader refuses.
#include "Engine/Map/MapFileApi.h"

#include "Engine/Model/MdlApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MapRecordingRows.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Messages print this name as it stands. It also goes into the scrambling of the parameters
// payload, so a file built with it but loaded under another name reads different guid words.
const std::u16string kName = u"maps/Quellbrook.map";
// The length of the list of kind 0: the header and parameters rows, which stay real and record no
// calls, and the 17 types that the recording rows see.
constexpr uint32_t kListCount = 19;

// Reduces the recorded calls to operation and type, so that one comparison covers both the order
// and the choice between import and create.
std::vector<std::pair<std::string, uint32_t>> Ops(const MapRecordingRows& rows) {
  std::vector<std::pair<std::string, uint32_t>> ops;
  for (const MapRowCall& c : rows.calls) ops.emplace_back(c.op, c.type);
  return ops;
}

// GoogleTest builds a new fixture for each test, so the recorded calls, the progress and the log
// start empty. Tests drive the real loader and then read what reached the rows from `rows.calls`.
class MapFileTest : public MapContextTest {
 protected:
  // 7 is neither of the modes the loader sets (0 and 1), so a test can tell a mode that was set
  // from one left alone. The mode is global state and outlives the fixture, so TearDown puts it
  // back to 0.
  void SetUp() override { MdlTexSetShaderMode(7); }
  void TearDown() override { MdlTexSetShaderMode(0); }

  MapState* Load(const ContentMapFile& file, uint32_t flags = 0, const std::u16string& name = kName) {
    // The bytes are kept in the fixture, so they outlive this call and last until the next Load or
    // the end of the test.
    bytes = ContentMapFileBytes(file);
    return LoadBytes(bytes, flags, name);
  }
  MapState* LoadBytes(const ContentBytes& exact, uint32_t flags = 0, const std::u16string& name = kName) {
    return MapDataLoad(MAP_KIND_CLIENT, name.c_str(), flags, uint32_t(exact.size()), exact.data(), &progress);
  }

  // Data or names left empty are absent from the file rather than present with no content: a chunk
  // with names only reaches the row with `hasData` false, and one with data only with `hasNames`
  // false.
  static ContentMapChunk Chunk(uint32_t type, ContentBytes data, std::vector<std::u16string> names = {},
                               MapDataForm form = MapDataForm::Bloated) {
    ContentMapChunk c;
    c.type = type;
    c.form = form;
    c.data = std::move(data);
    c.names = std::move(names);
    return c;
  }
  // A map of 4 x 3 blocks whose parameters say format `format`.
  static ContentMapFile Map(uint32_t format = 3) {
    ContentMapFile file;
    ContentMapParams params;
    // Blocks are 3072 units a side: x spans 12288 units, which is 4 blocks, and y spans 9216,
    // which is 3. The origin is off centre in y, so a mix-up of the axes or of the signs shows.
    params.x0 = -6144;
    params.x1 = 6144;
    params.y0 = -3072;
    params.y1 = 6144;
    // The format is the top byte of the flags: format 3 gives 0x03000000.
    params.flags = format << 24;
    file.chunks.push_back(Chunk(MAP_CHUNK_PARAMS, ContentMapParamsPayload(params, kName)));
    return file;
  }

  MapRecordingRows rows;
  MsProgress progress;
  ContentBytes bytes;
  LogLines log;
};

// Props have data and names, zones names only, the environment data only, and each of these is
// imported. Terrain is there only in a form that kind 0 does not read, so it is created empty,
// just like the types with no chunk at all.
TEST_F(MapFileTest, LoadVisitsTheKindsListInOrderWithEachChunkOrAnEmptyObject) {
  ContentMapFile file = Map();
  file.chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1, 2, 3}, {u"props\\tree.mdl", u"b.tex"}));
  file.chunks.push_back(Chunk(MAP_CHUNK_ZONES, {}, {u"zone.tex"}));  // name list only
  file.chunks.push_back(Chunk(MAP_CHUNK_ENVIRONMENT, {9, 8}));        // data only
  file.chunks.push_back(Chunk(MAP_CHUNK_TERRAIN, {5}, {}, MapDataForm::Stripped));  // not the form kind 0 reads
  MapState* map = Load(file, 0x1234);
  ASSERT_NE(map, nullptr) << testing::PrintToString(log.Lines());

  // The order is that of the kind's list, not of the file: the chunk of type 9 stands before the
  // terrain chunk in the file's tail but is handled after type 2.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"import", 4},  {"import", 3},  {"create", 14}, {"create", 19}, {"create", 2},  {"create", 7},
      {"create", 6},  {"create", 8},  {"import", 9},  {"create", 10}, {"create", 15}, {"create", 16},
      {"create", 17}, {"create", 18}, {"create", 20}, {"create", 21}, {"create", 22},
  };
  EXPECT_EQ(Ops(rows), expected);

  const MapRowCall* props = rows.Find("import", MAP_CHUNK_PROPS);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->form, MapDataForm::Bloated);
  EXPECT_EQ(props->fileName, kName);
  EXPECT_EQ(props->kind, 0);
  EXPECT_EQ(props->flags, 0x1234u);
  EXPECT_EQ(props->data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(props->hasNames);
  EXPECT_EQ(props->names, (std::vector<std::u16string>{u"props\\tree.mdl", u"b.tex"}));
  const MapRowCall* zones = rows.Find("import", MAP_CHUNK_ZONES);
  EXPECT_FALSE(zones->hasData);
  EXPECT_EQ(zones->names, std::vector<std::u16string>{u"zone.tex"});
  const MapRowCall* env = rows.Find("import", MAP_CHUNK_ENVIRONMENT);
  EXPECT_TRUE(env->hasData);
  EXPECT_FALSE(env->hasNames);
  const MapRowCall* terrain = rows.Find("create", MAP_CHUNK_TERRAIN);
  // An empty object gets its size from the bounds in the parameters: 6144 - (-6144) = 12288 wide
  // and 6144 - (-3072) = 9216 high. The parameters therefore have to be read before any such
  // object is made.
  EXPECT_EQ(terrain->width, 12288.0f);
  EXPECT_EQ(terrain->height, 9216.0f);
  EXPECT_EQ(terrain->form, MapDataForm::Bloated);

  // Each type runs in its own 1/19 of the range, in list order (the header
  // and parameters come first).
  for (const MapRowCall& c : rows.calls) {
    const MapKindInfo& info = MapKindGetInfo(0);
    uint32_t index = 0;
    while (info.list[index].type != c.type) ++index;
    // Progress is sampled as the row is called, at the start of the type's share: the first
    // recorded type has index 2 and sees 2/19, about 0.105, and the last has index 18 and sees
    // 18/19, about 0.947.
    EXPECT_NEAR(c.progress, float(index) / kListCount, 1e-5f) << c.type;
  }
  EXPECT_NEAR(progress.value, 1.0f, 1e-5f);
  // One range is there before any load, so a count of 1 means that each range the loader pushed
  // was popped again.
  EXPECT_EQ(progress.ranges.Count(), 1u);
  EXPECT_EQ(MdlTexGetShaderMode(), 1u);
  MapDataDestroy(map);
}

TEST_F(MapFileTest, ShaderModeFollowsTheFormatOfTheLoadedMap) {
  for (uint32_t format : {1u, 2u, 3u, 4u}) {
    // Destroying a map sets the mode to 0, which is also what formats 1 and 2 expect. Without this
    // reset, a load that never touched the mode could pass for them.
    MdlTexSetShaderMode(7);
    MapState* map = Load(Map(format));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(MdlTexGetShaderMode(), format >= 3 ? 1u : 0u) << format;
    MapDataDestroy(map);
  }
}

TEST_F(MapFileTest, EmptyMapCreatesEveryTypeAndDestroyGoesInReverse) {
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 9216, &progress);
  ASSERT_NE(map, nullptr);
  // An odd number of blocks cannot be centred, so the extra one goes to the positive side: the 3
  // blocks of height become 1 below zero and 2 above, -3072 to 6144.
  EXPECT_EQ(map->params.bounds, (MapRect{-3072, -3072, 3072, 6144}));  // the real parameters row
  const std::vector<uint32_t> created = {4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22};
  EXPECT_EQ(rows.Types("create"), created);
  for (const MapRowCall& c : rows.calls) {
    EXPECT_EQ(c.width, 6144.0f);
    EXPECT_EQ(c.height, 9216.0f);
  }
  EXPECT_NEAR(progress.value, 1.0f, 1e-5f);

  rows.calls.clear();
  // Set to 1 so that the fall to 0 at the end can only come from the destroy.
  MdlTexSetShaderMode(1);
  MapDataDestroy(map);
  // The creation order reversed, except that type 7 is missing: it is created, but no destroy call
  // is recorded for it. The rollback of a failed load shows the same gap.
  const std::vector<uint32_t> destroyed = {22, 21, 20, 18, 17, 16, 15, 10, 9, 8, 6, 2, 19, 14, 3, 4};
  EXPECT_EQ(rows.Types("destroy"), destroyed);
  for (const MapRowCall& c : rows.calls) EXPECT_EQ(c.form, MapDataForm::Bloated);
  EXPECT_EQ(MdlTexGetShaderMode(), 0u);
}

// A size that is not whole blocks is a fatal assertion, met before a record,
// an object or a progress range is made.
TEST_F(MapFileTest, EmptyMapOfNoWholeBlocksMakesNothing) {
  // Only the width is at fault: 6000 lies between one block and two, while 6144 is exactly two.
  EXPECT_XQ_ASSERT(MapDataCreateEmpty(MAP_KIND_CLIENT, 6000, 6144, &progress), "whole number of blocks");
  EXPECT_TRUE(rows.calls.empty());
  EXPECT_EQ(progress.ranges.Count(), 1u);
}

TEST_F(MapFileTest, FailedImportDestroysWhatWasMadeInReverseAndKeepsTheShaderMode) {
  ContentMapFile file = Map();
  file.chunks.push_back(Chunk(MAP_CHUNK_ENVIRONMENT, {1}));
  rows.failImport = MAP_CHUNK_ENVIRONMENT;
  EXPECT_EQ(Load(file), nullptr);
  // The types made before the environment (type 9), last one first and again without 7. The type
  // whose import failed gets no destroy call itself.
  const std::vector<uint32_t> destroyed = {8, 6, 2, 19, 14, 3, 4};
  EXPECT_EQ(rows.Types("destroy"), destroyed);
  EXPECT_TRUE(log.Has("Map 'maps/Quellbrook.map' corrupt chunk 'Environment Bloated Data'"));
  // A failed load neither sets the mode from the map's format nor resets it to 0 as MapDataDestroy
  // does, so the mode of the moment survives a refused map.
  EXPECT_EQ(MdlTexGetShaderMode(), 7u);
  // The failed type's share is gone; the caller's range is as it was.
  EXPECT_EQ(progress.ranges.Count(), 1u);
}

TEST_F(MapFileTest, ContainerAndHeaderProblemsAreLoggedAndRefused) {
  struct Case {
    const char* name;
    // Applied to a fresh, valid map for each case, so a change never carries over into the next.
    std::function<void(ContentMapFile*)> change;
    std::vector<std::string> lines;  // logged in this order; empty: loads
  };
  const std::string chunk = "Map 'maps/Quellbrook.map' ";
  const Case cases[] = {
      {"container 3", [](ContentMapFile*) {}, {}},
      {"container 1", [](ContentMapFile* f) { f->container = 1; }, {}},
      {"container 2", [](ContentMapFile* f) { f->container = 2; },
       {"Map 'maps/Quellbrook.map' is not a valid riff type"}},
      {"no header", [](ContentMapFile* f) { f->header = false; }, {chunk + "missing chunk 'Header Bloated Data'"}},
      {"version 2", [](ContentMapFile* f) { f->headerVersion = 2; },
       {"Map incorrect header version (found 2, expected 3)", chunk + "corrupt chunk 'Header Bloated Data'"}},
      {"short header",
       [](ContentMapFile* f) {
         // Turning off the builder's own header lets a handmade one take its place at the front.
         // Its four bytes end where the version would begin.
         f->header = false;
         f->chunks.insert(f->chunks.begin(), Chunk(MAP_CHUNK_HEADER, {0x24, 0x11, 0x87, 0x39}));
       },
       {chunk + "corrupt chunk 'Header Bloated Data'"}},
      {"another magic",
       [](ContentMapFile* f) {
         f->header = false;
         // Full length and version 3, but the first byte is 0x25 where the short header has 0x24.
         f->chunks.insert(f->chunks.begin(), Chunk(MAP_CHUNK_HEADER, {0x25, 0x11, 0x87, 0x39, 3, 0, 0, 0}));
       },
       {chunk + "corrupt chunk 'Header Bloated Data'"}},
      {"name list signature",
       [](ContentMapFile* f) {
         f->chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1}, {u"a"}));
         // Data and name list are separate chunks: here the data is fine, and the message names
         // the dependencies chunk.
         f->chunks.back().namesSignature = 0x12345678;
       },
       {"MapPath: Invalid signature (expected 29939830, found 12345678)",
        chunk + "corrupt chunk 'Props Bloated Dependencies'"}},
      {"bounds that are no map's",
       [](ContentMapFile* f) {
         ContentMapParams inverted;
         inverted.x0 = 3072;
         inverted.x1 = -3072;
         // The payload is swapped in place, so the file still has a single parameters chunk. Only
         // x is inverted; y keeps its defaults.
         for (ContentMapChunk& c : f->chunks)
           if (c.type == MAP_CHUNK_PARAMS) c.data = ContentMapParamsPayload(inverted, kName);
       },
       {"Map parameters: bounds (3072, -3072) to (-3072, 3072) are no map's",
        chunk + "corrupt chunk 'Map Parameters Bloated Data'"}},
      {"other name list signature",
       [](ContentMapFile* f) {
         f->chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1}, {u"a"}));
         // The second signature the name list reader accepts, besides 0x29939830.
         f->chunks.back().namesSignature = 0x76981124;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    ContentMapFile file = Map();
    c.change(&file);
    MapState* map = Load(file);
    EXPECT_EQ(map != nullptr, c.lines.empty());
    // Keeps only the log lines that contain a wanted text, in logged order, so the comparison
    // checks presence, order and repetition. Other messages do not fail a case.
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
      for (const std::string& want : c.lines)
        if (line.find(want) != std::string::npos) lines.push_back(want);
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(log.Lines());
    if (map) MapDataDestroy(map);
  }
  // Bytes that are no chunked file at all.
  log.Clear();
  EXPECT_EQ(LoadBytes({'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'p'}), nullptr);
  EXPECT_TRUE(log.Has("is not a valid riff type"));
}

TEST_F(MapFileTest, ArchiveMapsAreNamedByTheirIdInEveryMessage) {
  const std::u16string name = ContentMapArchiveName(0x1A2B3);
  ContentMapFile file = Map();
  file.header = false;
  // The parameters were scrambled for the disk name: the archive name reads other guid words, which is fine here.
  EXPECT_EQ(Load(file, 0, name), nullptr);
  // The id is printed as six lower-case hex digits, padded with zeros: 0x1A2B3 becomes 0x01a2b3.
  EXPECT_TRUE(log.Has("Map '0x01a2b3' missing chunk 'Header Bloated Data'")) << testing::PrintToString(log.Lines());
  log.Clear();
  file.container = 2;
  EXPECT_EQ(Load(file, 0, name), nullptr);
  EXPECT_TRUE(log.Has("Map '0x01a2b3' is not a valid riff type"));
}

TEST_F(MapFileTest, MisuseIsFatal) {
  // A valid map, so that in each call below the one bad argument is the only thing that can trip
  // the assertion.
  const ContentBytes map = ContentMapFileBytes(Map());
  EXPECT_XQ_ASSERT(MapDataLoad(4, kName.c_str(), 0, uint32_t(map.size()), map.data(), &progress), "kind above 3");
  EXPECT_XQ_ASSERT(MapDataLoad(0, nullptr, 0, uint32_t(map.size()), map.data(), &progress), "without a file name");
  // A size of zero trips the same assertion as a missing name.
  EXPECT_XQ_ASSERT(MapDataLoad(0, kName.c_str(), 0, 0, map.data(), &progress), "without a file name");
  EXPECT_XQ_ASSERT(MapChunkTypeGetInfo(23), "above 22");
  EXPECT_XQ_ASSERT(MapDataDestroy(nullptr), "without a map");
  // A listed type without an import: a row its module has not filled yet.
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        ScopedMapChunkRow unfilled(MAP_CHUNK_WATER, MapChunkTypeInfo{});
        MapDataLoad(0, kName.c_str(), 0, uint32_t(map.size()), map.data(), &progress);
      },
      "no import");
}

// ---- Name lists ----------------------------------------------------------------------

TEST(MapPathTest, ReadChecksSizeSignatureVersionAndEachName) {
  struct Case {
    const char* name;
    ContentBytes payload;
    const char* line;  // null: read
    std::vector<std::u16string> read;
  };
  // 259 characters and the terminator make 260 units, the most a name may take; one character more
  // is refused.
  const std::u16string longest(259, u'n'), tooLong(260, u'n');
  ContentBytes trailing = ContentMapNamesPayload({u"a"});
  trailing.insert(trailing.end(), {'b', 0, 'c'});  // a name without its terminator, an odd byte
  ContentBytes version2 = ContentMapNamesPayload({u"a"});
  // The signature fills bytes 0 to 3, so byte 4 is the version.
  version2[4] = 2;
  const Case cases[] = {
      {"two names", ContentMapNamesPayload({u"a.tex", u"b\\c.mdl"}), nullptr, {u"a.tex", u"b\\c.mdl"}},
      {"none", ContentMapNamesPayload({}), nullptr, {}},
      {"other signature", ContentMapNamesPayload({u"x"}, 0x76981124), nullptr, {u"x"}},
      {"259 characters", ContentMapNamesPayload({longest}), nullptr, {longest}},
      {"trailing bytes", trailing, nullptr, {u"a"}},
      {"4 bytes", {0x30, 0x98, 0x93, 0x29}, "MapPath: Invalid size", {}},
      {"signature", ContentMapNamesPayload({u"a"}, 0xDEADBEEF),
       "MapPath: Invalid signature (expected 29939830, found deadbeef)", {}},
      {"version", version2, "MapPath: Invalid version (found 2, expected 1)", {}},
      {"empty name", ContentMapNamesPayload({u"a", u"", u"b"}), "MapPath: Invalid filename ''", {}},
      {"260 characters", ContentMapNamesPayload({u"a", tooLong}), "MapPath: Invalid filename 'nnnn", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines log;
    Array<wchar> names;
    // Four characters and a terminator, so the names read begin at index 5.
    names.Append(u"kept", 5);  // what the caller held before stays
    const std::vector<uint8_t> exact(c.payload);
    EXPECT_EQ(MapPathRead(uint32_t(exact.size()), exact.data(), &names), c.line == nullptr);
    if (c.line) {
      EXPECT_TRUE(log.Has(c.line)) << testing::PrintToString(log.Lines());
      // A failed read takes back what it had already appended: in the empty name case "a" is read
      // before the bad entry, yet the count returns to 5.
      EXPECT_EQ(names.Count(), 5u);
      continue;
    }
    std::vector<std::u16string> read;
    // Names lie end to end, each with its terminator, so a step is the length plus one: "a.tex" at
    // 5 puts the next name at 5 + 5 + 1 = 11.
    for (uint32_t at = 5; at < names.Count(); at += uint32_t(read.back().size()) + 1) read.emplace_back(&names[at]);
    EXPECT_EQ(read, c.read);
  }
}

TEST(MapPathTest, WriteGivesWhatReadTakes) {
  // The explicit length keeps the string from stopping at the first zero. The names take 10 and 13
  // units with their terminators, and the 24th is the literal's own terminator, the empty name
  // that ends the list.
  const std::u16string list(u"first.tex\0second\\b.mdl\0", 24);
  Array<uint8_t> out;
  MapPathWrite(list.c_str(), &out);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), ContentMapNamesPayload({u"first.tex", u"second\\b.mdl"}));
  Array<uint8_t> none;
  MapPathWrite(u"", &none);
  // An empty list is still a complete payload: four bytes of signature and one of version.
  EXPECT_EQ(none.Count(), 5u);
  EXPECT_XQ_ASSERT(MapPathWrite(std::u16string(300, u'x').c_str(), &none), "invalid file name");
}

}  // namespace
