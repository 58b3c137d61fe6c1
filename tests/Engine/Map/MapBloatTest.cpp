// Expansion of packed map files with the rows replaced by recording fakes
// (the header and parameters rows stay real): which bytes each step's type
// gets in the new file, what fails it, the progress, and the store into
// stream 1 of an archive entry on the in-memory archive layer.
#include "Engine/Map/MapFileApi.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MapRecordingRows.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Appears in the expected log lines below, so the text in those strings has to change along with
// it.
const std::u16string kName = u"maps/Quellbrook.map";
// Divisor for the progress checks: a full expansion reports 19 times, so the type at place k in
// the list ends its share at k/19.
constexpr uint32_t kListCount = 19;

// The chunks of a chunked file by id.
std::map<uint32_t, std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& file) {
  std::map<uint32_t, std::vector<uint8_t>> chunks;
  ByteReader r(file.data(), file.size());
  if (!r.Take(RIFF_HEADER_SIZE)) return chunks;
  uint32_t id = 0, length = 0;
  while (r.U32(&id) && r.U32(&length)) {
    // A length that runs past the end stops the walk, and the chunks read before it are kept.
    const uint8_t* p = r.Take(length);
    if (!p) break;
    // Stored by id, so a repeated id would keep just its last payload. A check on count() can tell
    // present from absent but not once from twice.
    chunks[id] = std::vector<uint8_t>(p, p + length);
  }
  return chunks;
}

// Passing no names makes a chunk without a name list, which is what the hasNames checks rely on.
ContentMapChunk Chunk(uint32_t type, ContentBytes data, std::vector<std::u16string> names = {}) {
  return ContentMapPackedChunk(type, std::move(data), std::move(names));
}

// A packed client map whose parameters read as `bounds` under `name`.
ContentMapFile Packed(const std::u16string& name = u"FILT") {
  ContentMapFile file;
  file.form = MapDataForm::Stripped;
  ContentMapParams params;
  params.x0 = -9216;
  params.y0 = -3072;
  params.x1 = 3072;
  params.y1 = 6144;
  params.flags = 0x04000000;
  params.guid = {1, 2, 3, 4};
  file.chunks.push_back(Chunk(MAP_CHUNK_PARAMS, ContentMapParamsPayload(params, name)));
  return file;
}

// Global because the progress callback is a plain function and can capture nothing. The fixture's
// constructor empties it, so a test sees only its own fractions.
std::vector<float> g_reported;
void Report(uint32_t, uint32_t, float fraction) { g_reported.push_back(fraction); }

// A test builds a ContentMapFile, sets steps in `rows`, and calls Bloat, which serialises the file
// and runs the expansion into `output`. Out then parses the result by chunk id, `rows` tells what
// the steps were given, and `log` and g_reported hold the messages and the progress.
class MapBloatTest : public MapContextTest {
 protected:
  MapBloatTest() { g_reported.clear(); }

  bool Bloat(const ContentMapFile& file, int32_t kind = MAP_KIND_CLIENT) {
    // Kept in the fixture, not in a local, so the packed bytes are still there after the call
    // returns.
    bytes = ContentMapFileBytes(file);
    return MapDataBloat(kName.c_str(), uint32_t(bytes.size()), bytes.data(), kind, MapDataForm::Bloated, &progress,
                        &output);
  }
  // Parses `output` again on every call and returns a copy, so call it after Bloat and keep the
  // result in a local when several chunks are checked.
  std::map<uint32_t, std::vector<uint8_t>> Out() const { return Chunks({output.begin(), output.end()}); }
  // Builds ids for the expanded form only, so a chunk written under its packed id is not found.
  // `names` selects the type's name list in place of its data.
  static uint32_t Id(uint32_t type, bool names = false) { return MapChunkId(type, MapDataForm::Bloated, names); }

  MapRecordingRows rows;
  MsProgress progress{Report, 0};
  ContentBytes bytes;
  Array<uint8_t> output;
  LogLines log;
};

// Covers the ways a chunk can reach the new file: written by its step, copied because the step
// wrote nothing, copied because no step was set, and a name list with no data beside it.
TEST_F(MapBloatTest, AStepsOutputReplacesTheCopyAndNameListsAreCarriedOver) {
  ContentMapFile file = Packed();
  file.chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1, 2, 3}, {u"props\\tree.mdl"}));
  file.chunks.push_back(Chunk(MAP_CHUNK_ZONES, {4, 5}));
  file.chunks.push_back(Chunk(MAP_CHUNK_ENVIRONMENT, {6}));
  file.chunks.push_back(Chunk(MAP_CHUNK_SHORE, {}, {u"shore.tex", u"foam.tex"}));  // name list only
  // Two bytes from three, with different values, so the result cannot be mistaken for a copy of
  // the packed data.
  rows.steps[MAP_CHUNK_PROPS] = [](const MapRowCall&, MapBloatContext*, MsProgress*, Array<uint8_t>* out) {
    const uint8_t expanded[] = {0xAA, 0xBB};
    out->Append(expanded, 2);
    return true;
  };
  rows.steps[MAP_CHUNK_ZONES] = [](const MapRowCall&, MapBloatContext*, MsProgress*, Array<uint8_t>*) {
    return true;  // wrote nothing: the packed bytes are copied
  };
  ASSERT_TRUE(Bloat(file)) << testing::PrintToString(log.Lines());

  const auto out = Out();
  EXPECT_EQ(output.Data()[RIFF_HEADER_SIZE - 1], 3u);  // the client container
  EXPECT_EQ(out.at(Id(MAP_CHUNK_HEADER)), ContentMapHeaderPayload(3));
  EXPECT_EQ(out.at(Id(MAP_CHUNK_PROPS)), (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(out.at(Id(MAP_CHUNK_PROPS, true)), ContentMapNamesPayload({u"props\\tree.mdl"}));
  EXPECT_EQ(out.at(Id(MAP_CHUNK_ZONES)), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(out.at(Id(MAP_CHUNK_ENVIRONMENT)), std::vector<uint8_t>{6});  // no step set: copied
  EXPECT_EQ(out.at(Id(MAP_CHUNK_SHORE, true)), ContentMapNamesPayload({u"shore.tex", u"foam.tex"}));
  // A type that came without data gets no data chunk, not even an empty one, although its name
  // list is written.
  EXPECT_EQ(out.count(Id(MAP_CHUNK_SHORE)), 0u);
  // The bits above the shift carry the form, and 2 is the expanded one. The loop takes in the name
  // lists too, so a list carried over under its old id would fail here.
  for (const auto& [id, data] : out) EXPECT_EQ(id >> MAP_CHUNK_FORM_SHIFT, 2u) << std::hex << id;

  // Each step gets the packed bytes, its names or none, and its 1/19.
  const MapRowCall* props = rows.Find("bloat", MAP_CHUNK_PROPS);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->form, MapDataForm::Bloated);
  EXPECT_EQ(props->data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(props->names, std::vector<std::u16string>{u"props\\tree.mdl"});
  // The recorded fraction times 19 gives 2, so props stands at 2/19, about 0.105.
  EXPECT_EQ(props->progress * kListCount, 2.0f);
  const MapRowCall* shore = rows.Find("bloat", MAP_CHUNK_SHORE);
  // The step runs for a type that has only names, so a step has to cope with having no data.
  EXPECT_FALSE(shore->hasData);
  EXPECT_FALSE(rows.Find("bloat", MAP_CHUNK_ZONES)->hasNames);
  // The file holds six types, header and parameters included, yet 19 reports arrive: types that
  // are absent use up their share as well.
  EXPECT_EQ(g_reported.size(), kListCount);
}

// Shows that the parameters are decoded before the props step runs, since that step already finds
// them in its context.
TEST_F(MapBloatTest, TheParametersAreReadIntoTheContextUnderTheExpansionsName) {
  MapBloatContext seen{};
  rows.steps[MAP_CHUNK_PROPS] = [&seen](const MapRowCall&, MapBloatContext* context, MsProgress*, Array<uint8_t>*) {
    // Copied inside the step, so the checks below do not depend on the context outliving the
    // expansion.
    seen = *context;
    return true;
  };
  ContentMapFile file = Packed(u"FILT");
  file.chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1}));
  ASSERT_TRUE(Bloat(file));
  EXPECT_EQ(seen.params.bounds, (MapRect{-9216, -3072, 3072, 6144}));
  // The packed flags are 0x04000000, and shifting them right by 24 leaves 4.
  EXPECT_EQ(seen.params.flags >> 24, 4u);
  EXPECT_EQ(seen.params.guid, (MapGuid{{1, 2, 3, 4}}));  // unscrambled with "FILT", not the map's name
  // The payload is rebuilt with the same values and the same "FILT" name, so the chunk must come
  // through in its scrambled form, not as the decoded values the context holds.
  EXPECT_EQ(Out().at(Id(MAP_CHUNK_PARAMS)), ContentMapParamsPayload([] {
              ContentMapParams p;
              p.x0 = -9216, p.y0 = -3072, p.x1 = 3072, p.y1 = 6144, p.flags = 0x04000000, p.guid = {1, 2, 3, 4};
              return p;
            }(), u"FILT"));
}

TEST_F(MapBloatTest, MissingParametersWriteNoChunkAndStillSucceed) {
  ContentMapFile file = Packed();
  // Removes the parameters, the one chunk that Packed adds. The header stays, as the last check
  // confirms.
  file.chunks.clear();
  ASSERT_TRUE(Bloat(file));
  EXPECT_EQ(Out().count(Id(MAP_CHUNK_PARAMS)), 0u);
  EXPECT_EQ(Out().count(Id(MAP_CHUNK_HEADER)), 1u);
}

// Every case starts from a good file and spoils one thing, so the logged line can be tied to that
// change. The lines name the packed form, which was being read, and not the form asked for.
TEST_F(MapBloatTest, FailuresAreLoggedWithTheSourceFormAndWriteNothing) {
  struct Case {
    const char* name;
    // Gets the rows as well as the file, because a failing step is set on the rows while the other
    // faults lie in the file.
    std::function<void(ContentMapFile*, MapRecordingRows*)> change;
    std::string line;
  };
  const Case cases[] = {
      {"failing step",
       [](ContentMapFile* f, MapRecordingRows* r) {
         f->chunks.push_back(Chunk(MAP_CHUNK_PATH, {1}));
         r->steps[MAP_CHUNK_PATH] = [](const MapRowCall&, MapBloatContext*, MsProgress*, Array<uint8_t>* out) {
           out->Add(1);  // what it wrote is not the answer
           return false;
         };
       },
       "Map 'maps/Quellbrook.map' corrupt chunk 'Path Stripped Data'"},
      {"no header", [](ContentMapFile* f, MapRecordingRows*) { f->header = false; },
       "Map 'maps/Quellbrook.map' missing chunk 'Header Stripped Data'"},
      {"name list",
       [](ContentMapFile* f, MapRecordingRows*) {
         f->chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1}, {u"a"}));
         // back() is the chunk just added. Its data stays good and only the list's signature is
         // spoilt, so the message must speak of the dependencies and not of the data.
         f->chunks.back().namesSignature = 1;
       },
       "Map 'maps/Quellbrook.map' corrupt chunk 'Props Stripped Dependencies'"},
      {"container", [](ContentMapFile* f, MapRecordingRows*) { f->container = 2; },
       "Map 'maps/Quellbrook.map' is not a valid riff type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRecordingRows own;  // replaces the fixture's rows for this case
    // The log and the output belong to the fixture and are shared by the cases, so what one case
    // left behind would otherwise count for the next.
    log.Clear();
    output.SetCount(0);
    ContentMapFile file = Packed();
    c.change(&file, &own);
    EXPECT_FALSE(Bloat(file));
    EXPECT_TRUE(log.Has(c.line)) << testing::PrintToString(log.Lines());
    // Holds even for the failing step, which had added a byte of its own before it answered false.
    EXPECT_TRUE(output.IsEmpty());
    // Just the outermost range is left, so a failure part way through still takes back the ranges
    // it pushed. The same progress object serves the next case.
    EXPECT_EQ(progress.ranges.Count(), 1u);
  }
}

// A step may divide its own 1/19. Two halves make one extra report and not two, because the second
// half ends where the type's range ends: 20 reports in all.
TEST_F(MapBloatTest, ASplitRangeReportsItsHalfWayPoint) {
  rows.steps[MAP_CHUNK_TERRAIN] = [](const MapRowCall&, MapBloatContext*, MsProgress* progress, Array<uint8_t>*) {
    MsProgressPush(progress, 0.5f);
    MsProgressPop(progress);
    MsProgressPush(progress, 0.5f);
    MsProgressPop(progress);
    return true;
  };
  ContentMapFile file = Packed();
  file.chunks.push_back(Chunk(MAP_CHUNK_TERRAIN, {1}));
  ASSERT_TRUE(Bloat(file));
  // Terrain is the seventh type: its range is [6/19, 7/19].
  ASSERT_EQ(g_reported.size(), kListCount + 1);
  // Six types have reported before it, at indexes 0 to 5. The first half then ends at 6.5/19,
  // about 0.342, and the second at 7/19, about 0.368.
  EXPECT_NEAR(g_reported[6], 6.5f / kListCount, 1e-6f);
  EXPECT_NEAR(g_reported[7], 7.0f / kListCount, 1e-6f);
}

TEST_F(MapBloatTest, AServerMapLeavesThePropsAndTerrainNameListsBehind) {
  ContentMapFile file = Packed();
  // Has to agree with the kind passed to Bloat; a container that does not fit the kind is refused,
  // as the failure cases show.
  file.container = 1;
  file.chunks.push_back(Chunk(MAP_CHUNK_PROPS, {1}, {u"a.mdl"}));
  file.chunks.push_back(Chunk(MAP_CHUNK_TERRAIN, {2}, {u"b.tex"}));
  file.chunks.push_back(Chunk(MAP_CHUNK_PATH, {3}, {u"c.pth"}));
  ASSERT_TRUE(Bloat(file, MAP_KIND_SERVER)) << testing::PrintToString(log.Lines());
  const auto out = Out();
  EXPECT_EQ(output.Data()[RIFF_HEADER_SIZE - 1], 1u);
  EXPECT_EQ(out.count(Id(MAP_CHUNK_PROPS, true)), 0u);
  EXPECT_EQ(out.count(Id(MAP_CHUNK_TERRAIN, true)), 0u);
  // The path list is the control: name lists as such are still carried over for a server map.
  EXPECT_EQ(out.at(Id(MAP_CHUNK_PATH, true)), ContentMapNamesPayload({u"c.pth"}));
  // The list is withheld from the step too, not merely left out of the new file.
  EXPECT_FALSE(rows.Find("bloat", MAP_CHUNK_PROPS)->hasNames);
  // Only the names are dropped; the terrain data itself is copied as usual.
  EXPECT_EQ(out.at(Id(MAP_CHUNK_TERRAIN)), std::vector<uint8_t>{2});
}

// The four calls share one well-formed file, so each assertion comes from the argument that was
// changed and not from the bytes.
TEST_F(MapBloatTest, MisuseIsFatal) {
  const ContentBytes file = ContentMapFileBytes(Packed());
  const uint32_t size = uint32_t(file.size());
  EXPECT_XQ_ASSERT(MapDataBloat(kName.c_str(), size, file.data(), 4, MapDataForm::Bloated, &progress, &output),
                   "kind above 3");
  EXPECT_XQ_ASSERT(MapDataBloat(kName.c_str(), size, file.data(), 0, MapDataForm::Bloated, &progress, nullptr),
                   "without");
  EXPECT_XQ_ASSERT(MapDataBloat(kName.c_str(), size, file.data(), 0, MapDataForm(3), &progress, &output),
                   "form above 2");
  // Kind 1 is within range and so is the form; it is the pair that is refused.
  EXPECT_XQ_ASSERT(MapDataBloat(kName.c_str(), size, file.data(), 1, MapDataForm::Bloated, &progress, &output),
                   "Raw form only");
}

TEST(MapBloatRowsTest, PathEngineDataIsAppendedUnchanged) {
  MapBloatContext context{};
  MsProgress progress;
  Array<uint8_t> out;
  const uint8_t data[] = {7, 8, 9};
  // Taken from the real table: no recording rows exist in this test, so the step called is the one
  // the program uses.
  const MapChunkBloatFn step = MapChunkTypeGetInfo(MAP_CHUNK_PATHENGINE).bloat;
  ASSERT_NE(step, nullptr);
  // A byte already in the array shows that the step appends and does not overwrite or clear.
  out.Add(0xEE);
  EXPECT_TRUE(step(MapDataForm::Bloated, 0, 3, data, nullptr, &context, &progress, &out));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), (std::vector<uint8_t>{0xEE, 7, 8, 9}));
  // Another target: nothing written, so the expansion copies the data.
  EXPECT_TRUE(step(MapDataForm::Raw, 0, 3, data, nullptr, &context, &progress, &out));
  // Still the one byte put in first plus the three from the call before.
  EXPECT_EQ(out.Count(), 4u);
}

// ---- Storing into the archive ---------------------------------------------------------------

class MapBloatStoreTest : public MapArchiveContextTest {
 protected:
  // The forged entry carries both the packed file and the expansion expected from it, so the store
  // can be checked against bytes that it did not make itself.
  MapBloatStoreTest() {
    ContentClientMap map;
    map.mission.lists[1] = {{1, 2, 3, 4}};
    entry = ContentMapArchiveEntry(kId, map);
    packed = entry.packed;
  }
  bool Store() {
    // The output comes before the progress here, the other way round from MapDataBloat.
    return MapBloatStore(kId, MAP_KIND_CLIENT, uint32_t(packed.size()), packed.data(), &output, &progress);
  }

  // Logged as six hex digits, so the expected message reads 0x002345.
  static constexpr uint32_t kId = 0x2345;
  MapStandInRows standIns;
  ContentMapEntry entry;
  ContentBytes packed;
  MsProgress progress;
  Array<uint8_t> output;
  LogLines log;
};

TEST_F(MapBloatStoreTest, StreamOneHoldsTheExpandedMap) {
  output.Add(0x55);  // emptied first
  ASSERT_TRUE(Store()) << testing::PrintToString(log.Lines());
  // Stream and output buffer must agree, and the next check ties both to the forged expansion. A
  // leftover 0x55 at the front would break that one.
  EXPECT_EQ(archive.Get(kId, 1), std::vector<uint8_t>(output.begin(), output.end()));
  EXPECT_EQ(archive.Get(kId, 1), entry.expanded);
  EXPECT_EQ(archive.OpenFiles(), 0);
}

TEST_F(MapBloatStoreTest, ARefusedOpenOrWriteAnswersFalseAndIsLoggedUnlessPlayingBack) {
  struct Case {
    const char* name;
    bool failOpen, failWrite, playback;
  };
  const Case cases[] = {
      {"open", true, false, false},
      {"open in playback", true, false, true},
      {"write", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // Both switches are set in every pass, on or off, so a failure asked for by one case does not
    // last into the next.
    archive.FailOpens(kId, 1, c.failOpen);
    archive.FailWrites(kId, 1, c.failWrite);
    SetPlayback(c.playback);
    EXPECT_FALSE(Store());
    // A failed write is logged with the same line as a refused open. Playback silences the line
    // but does not change the answer.
    EXPECT_EQ(log.Has("Map '0x002345' could not be opened for writing"), !c.playback)
        << testing::PrintToString(log.Lines());
    // Matters most for the write case, where the file had been opened before the failure.
    EXPECT_EQ(archive.OpenFiles(), 0);
  }
  SetPlayback(false);
}

TEST_F(MapBloatStoreTest, TheDownloadLayersExpanderWritesStreamOne) {
  ASSERT_NE(DnBloatGetExpanders()->MapBloatFile, nullptr);
  // Starts as true, so the false checked below must have been set by the call.
  bool failed = true;
  Array<uint8_t> unused;
  DnBloatFile(kId, uint32_t(packed.size()), packed.data(), &failed, &unused, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(archive.Get(kId, 1).empty());
  // A map that does not expand is fetched again.
  ContentMapFile noHeader = ContentMapClient(MapDataForm::Stripped, ContentMapArchiveName(kId));
  noHeader.header = false;
  const ContentBytes bad = ContentMapFileBytes(noHeader);
  DnBloatFile(kId, uint32_t(bad.size()), bad.data(), &failed, &unused, nullptr);
  // The flag was false after the first call, so this true comes from the second.
  EXPECT_TRUE(failed);
}

TEST_F(MapBloatStoreTest, ExpandingOutsideTheInteractiveContextIsFatal) {
  PropSet* mine = ExeGetContext();
  PropSet* worker = PropCreate(PROP_FLAG_NO_CTORS);
  ExeSetContext(worker);
  EXPECT_XQ_ASSERT(MapBloatFile(kId, uint32_t(packed.size()), packed.data(), nullptr, nullptr, 0),
                   "outside the interactive context");
  PropDestroy(worker);
  // Puts the fixture's own context back, since its teardown runs after this.
  ExeSetContext(mine);
}

}  // namespace
