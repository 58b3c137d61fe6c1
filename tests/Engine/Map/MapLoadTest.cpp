// Loading the current map: archive maps on the in-memory archive layer (the
// expanded stream, one re-expansion from the packed stream), disk paths, the
// default map, and leaving.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Sound/SndApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMltId = 0x2345;
const MapRect kMltDefault = {-3072, -3072, 3072, 3072};
const MapRect kMltForged = {-6144, -3072, 9216, 3072};

std::u16string MltName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdStreamToName(id, 0, name);
  return name;
}

class MapLoadTest : public MapArchiveContextTest {
 protected:
  MapLoadTest() {
    ContentClientMap forged;
    forged.params.x0 = kMltForged.x0;
    forged.params.y0 = kMltForged.y0;
    forged.params.x1 = kMltForged.x1;
    forged.params.y1 = kMltForged.y1;
    forged.mission.lists[1] = {{1, 2, 3, 4}};
    entry = ContentMapArchiveEntry(kMltId, forged);
  }
  // Every object of the loaded kind is there, asserted one by one (the
  // visibility data has no empty form: a map without it sees everything).
  static void ExpectEveryObject(const MapState* map) {
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->locations);
    EXPECT_TRUE(map->path);
    EXPECT_TRUE(map->pathEngine);
    EXPECT_TRUE(map->props);
    EXPECT_TRUE(map->sight);
    EXPECT_TRUE(map->terrain);
    EXPECT_TRUE(map->collision);
    EXPECT_TRUE(map->cubeMaps);
    EXPECT_TRUE(map->environment);
    EXPECT_TRUE(map->light);
    EXPECT_TRUE(map->occluders);
    EXPECT_TRUE(map->shores);
    EXPECT_TRUE(map->sounds);
    EXPECT_TRUE(map->water);
    EXPECT_TRUE(map->zones);
  }

  ContentMapEntry entry;
};

TEST_F(MapLoadTest, TheNullNameMakesTheDefaultMap) {
  LogLines log;
  EXPECT_TRUE(MapLoad(u"(null)", 0, nullptr, 0));
  ExpectEveryObject(MapGetCurrent());
  EXPECT_EQ(MapGetRect(), kMltDefault);
  EXPECT_FALSE(log.Has("Creating default map"));
  EXPECT_FALSE(log.Has("failed to load"));
}

std::vector<float> s_mltFractions;
void MltProgress(uint32_t code, uint32_t user, float fraction) {
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(user, 77u);
  s_mltFractions.push_back(fraction);
}

TEST_F(MapLoadTest, AnArchiveMapLoadsFromItsExpandedStream) {
  archive.Add(kMltId, 0, entry.packed);
  archive.Add(kMltId, 1, entry.expanded);
  LogLines log;
  s_mltFractions.clear();
  const std::u16string name = MltName(kMltId);
  ASSERT_TRUE(MapLoad(name.c_str(), 0, MltProgress, 77)) << testing::PrintToString(log.Lines());
  ExpectEveryObject(MapGetCurrent());
  EXPECT_EQ(MapGetRect(), kMltForged);
  EXPECT_EQ(MapMissionGetCount(1), 1u);
  EXPECT_FALSE(log.Has("failed to load"));
  ASSERT_FALSE(s_mltFractions.empty());
  EXPECT_NEAR(s_mltFractions.back(), 1.0f, 1e-5);
  EXPECT_EQ(archive.OpenFiles(), 0);
  EXPECT_EQ(archive.LockedData(), 0);
}

// Stream 1 is tried, re-expanded once from stream 0 when that fails, and the
// default map made when nothing loads.
TEST_F(MapLoadTest, FailuresReExpandOnceThenFallBackToTheDefault) {
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* name;
    bool hasExpanded;
    std::vector<uint8_t> expanded, packed;
    bool playback;
    bool loaded;  // the forged map, not the default
    bool failureLines;  // "failed to load" and "Creating default map"
  } cases[] = {
      {"expanded corrupt", true, junk, entry.packed, false, true, false},
      {"expanded missing", false, {}, entry.packed, false, true, false},
      {"both corrupt", true, junk, junk, false, false, true},
      {"both corrupt, played back", true, junk, junk, true, false, false},
  };
  for (const Case& c : cases) {
    MapSetCurrent(nullptr);
    archive.Remove(kMltId, 1);
    if (c.hasExpanded) archive.Add(kMltId, 1, c.expanded);
    archive.Add(kMltId, 0, c.packed);
    const int packedBefore = archive.Opens(kMltId, 0);
    SetPlayback(c.playback);
    LogLines log;
    const std::u16string name = MltName(kMltId);
    EXPECT_TRUE(MapLoad(name.c_str(), 0, nullptr, 0)) << c.name;
    SetPlayback(false);
    ExpectEveryObject(MapGetCurrent());
    EXPECT_EQ(MapGetRect(), c.loaded ? kMltForged : kMltDefault) << c.name;
    // One re-expansion, whatever comes of it: no third attempt.
    EXPECT_EQ(log.Count("Map file '0x002345' failed to load.  Attempting to re-bloat."), 1u) << c.name;
    EXPECT_EQ(log.Has("Map '0x002345' failed to load"), c.failureLines) << c.name;
    EXPECT_EQ(log.Has("Creating default map"), c.failureLines) << c.name;
    EXPECT_EQ(archive.Opens(kMltId, 0) - packedBefore, 1) << c.name;
    if (c.loaded) EXPECT_EQ(archive.Get(kMltId, 1), entry.expanded) << c.name;
    EXPECT_EQ(archive.OpenFiles(), 0) << c.name;
  }
}

TEST_F(MapLoadTest, DiskPathsAndByteArrays) {
  // A missing disk file: no re-expansion, named by its path.
  LogLines log;
  EXPECT_TRUE(MapLoad(u"/nonexistent/Quellbrook.map", 0, nullptr, 0));
  EXPECT_EQ(MapGetRect(), kMltDefault);
  EXPECT_FALSE(log.Has("re-bloat"));
  EXPECT_TRUE(log.Has("Map '/nonexistent/Quellbrook.map' failed to load"));

  // Bytes given are loaded in place of the file; without a default a failure
  // leaves the current map alone.
  MsProgress progress;
  MapState* current = MapGetCurrent();
  Array<uint8_t> bytes;
  bytes.Append(entry.expanded.data(), uint32_t(entry.expanded.size()));
  const std::u16string name = MltName(kMltId);
  ASSERT_TRUE(MapLoadOrDefault(name.c_str(), MAP_KIND_CLIENT, 0, &bytes, false, &progress));
  EXPECT_EQ(MapGetRect(), kMltForged);
  current = MapGetCurrent();
  Array<uint8_t> junk;
  junk.Add(1);
  EXPECT_FALSE(MapLoadOrDefault(name.c_str(), MAP_KIND_CLIENT, 0, &junk, false, &progress));
  EXPECT_EQ(MapGetCurrent(), current);

  // The file's bytes are handed back when an empty array is given.
  archive.Add(kMltId, 1, entry.expanded);
  Array<uint8_t> copy;
  MapState* loaded = MapLoadFile(name.c_str(), MAP_KIND_CLIENT, 0, &copy, &progress);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.end()), entry.expanded);
  MapDataDestroy(loaded);
}

int s_mltMusicStops = 0;
void MltStopMusic() { ++s_mltMusicStops; }

TEST_F(MapLoadTest, LeavingStopsTheSoundsAndRemovesTheMapAndANullNameIsFatal) {
  ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, 0));
  // Stopping every sound also stops the music.
  SndHooks* hooks = SndGetHooks();
  const SndHooks kept = *hooks;
  hooks->stopMusic = MltStopMusic;
  s_mltMusicStops = 0;
  MapLeave();
  *hooks = kept;
  EXPECT_EQ(s_mltMusicStops, 1);
  EXPECT_FALSE(MapExists());
  MapLeave();  // nothing to leave
  XqInstallThrowingAssertHook();
  EXPECT_XQ_ASSERT(MapLoad(nullptr, 0, nullptr, 0), "MapLoad");
}

}  // namespace

namespace {

// Every type a client map loads has its row: the header is read, every other
// type is imported, made empty when missing and destroyed with the map.
TEST(MapLoadRows, EveryTypeOfTheClientListHasItsRow) {
  const MapKindInfo& info = MapKindGetInfo(MAP_KIND_CLIENT);
  ASSERT_GT(info.count, 1u);
  for (uint32_t i = 0; i < info.count; ++i) {
    const uint32_t type = info.list[i].type;
    const MapChunkTypeInfo& row = MapChunkTypeGetInfo(type);
    EXPECT_TRUE(row.name) << type;
    EXPECT_TRUE(row.import) << row.name;
    if (type == MAP_CHUNK_HEADER) continue;
    EXPECT_TRUE(row.create) << row.name;
    // The parameters and the mission data are fields of the record, not objects.
    const bool field = type == MAP_CHUNK_PARAMS || type == MAP_CHUNK_MISSION;
    EXPECT_EQ(row.destroy != nullptr, !field) << row.name;
  }
}

}  // namespace
