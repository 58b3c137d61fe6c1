#pragma once
// The map windows' fixture: the game-UI kit with the mission, character and
// guild clients at hand, over the game data's fixture continents
// (support/gamedata/GameDataFixtures.h): the small one (kGdWorldSmall, detail
// 4 x 3 tiles, its content short of them) carrying the kGdMapFix* locations
// of every location rule, the big one (kGdWorldBig), rows 7 and 8 without
// pictures, and make run's continent (kGdWorldDemo: the demo map and the
// kGdDemoLocations around it).
//
// The player's map state comes only as the server sends it: the current map
// and instance type (414), the unlocked maps (progress set 5, 149), the
// explored grid (139 and 138, or 140 around one cell), the active quest
// (73), the guild's travel value (310) and the own character's flags (89,
// then the agent and the report that it is the player's own).
//
//   class MapTest : public GmMapKit {};
//   TEST_F(MapTest, X) {
//     OnMap(kGdMapFixPlain);
//     Unlock({kGdMapFixPlain});
//     Explored(64, 32, {{2, 1}});   // cells (2, 1) set, the rest clear
//     Quest(kGdMapFixPlain);
//   }
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Game/Windows/Map/GmMapProjectionApi.h"
#include "support/fakes/MemArchive.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/gameui/GmUiArt.h"
#include "support/gameui/GmUiKit.h"
#include "support/loopback/LoopbackScript.h"
#include "support/worldstate/ChCliKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The player's number and agent on the fixture's maps.
constexpr uint32_t kGmMapKitPlayer = 3, kGmMapKitAgent = 10;

class GmMapKit : public ChCliKitOn<GmUiKit> {
 protected:
  void SetUp() override {
    GuCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    ChCliKitOn<GmUiKit>::SetUp();
    ASSERT_NE(GuCliGetContext(), nullptr);
    // The agent world's map, where the own character's agent stands.
    AgSetMapBounds(-8192, -8192, 8192, 8192);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    AgWorldClear(1);
    ChCliKitOn<GmUiKit>::TearDown();
  }

  static std::string N(int64_t v) { return std::to_string(v); }

  // ---- The mission client: the instance the player is in.
  void OnMap(uint32_t map, uint32_t instanceType = 0, bool observing = false) {
    Send(414, {{1, N(kGmMapKitPlayer)}, {2, N(map)}, {3, N(instanceType)}, {4, "1"}, {5, "0"},
               {6, observing ? "1" : "0"}});
  }

  // ---- The character client
  // The unlocked maps (progress set 5), at least `words` words long.
  void Unlock(const std::vector<uint32_t>& maps, uint32_t words = 0) {
    std::vector<uint32_t> bits(words);
    for (uint32_t m : maps) {
      if (bits.size() <= m / 32) bits.resize(m / 32 + 1);
      bits[m / 32] |= 1u << (m % 32);
    }
    Send(149, {{10, WsHexWords(bits)}});
  }
  // The active quest: quest 1 with its marker at `point` (world units) on `map`.
  void Quest(uint32_t map, float x = 0, float y = 0) {
    Send(73, {{1, "1"}, {2, MsgPointText(x, y)}, {3, "0"}, {4, N(map)}, {5, "0"}, {6, "\"Hill\""},
              {7, "\"Peak\""}, {8, "\"Mira\""}, {9, "0"}});
  }
  // The explored grid of `width` (a multiple of 32) x `height` (a multiple
  // of 16) cells with exactly `cells` set, band-coded as the server sends it.
  void Explored(uint32_t width, uint32_t height, const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
    std::vector<uint8_t> grid(size_t(width) * height);
    for (const auto& [x, y] : cells) grid[size_t(y) * width + x] = 1;
    std::vector<uint8_t> coded = GridCode(width, height, grid);
    Send(139, {{1, N(width)}, {2, N(height)}, {3, N(int64_t(coded.size()))}});
    // The data travels in whole words; the size above says where it ends.
    coded.resize((coded.size() + 3) / 4 * 4);
    if (!coded.empty()) Send(138, {{2, WsHexBytes(coded.data(), coded.size())}});
  }
  // A clear grid, then cell (x, y) and its eight neighbours uncovered.
  void ExploredAround(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    Send(139, {{1, N(width)}, {2, N(height)}, {3, "0"}});
    Send(140, {{1, N(x)}, {2, N(y)}});
  }

  // ---- The own character (for its flags): the player's record with
  // `flags`, its agent at the origin, and the report that it is the own.
  void OwnCharacter(uint32_t flags) {
    Send(89, {{1, N(kGmMapKitPlayer)}, {2, N(kGmMapKitAgent)}, {3, "0"}, {4, "0"}, {5, N(flags)}, {6, "99"},
              {7, "\"Hero\""}});
    Send(33, {{1, N(kGmMapKitAgent)}, {2, N(0x30000000 + kGmMapKitPlayer)}, {3, "1"}, {4, "1"}, {5, "0.0,0.0"},
              {7, "0.0,1.0"}, {9, "288.0"}, {10, "1.0"}, {11, N(0x41a00000)}, {13, N(0x41000000)}});
    Send(35, {{1, N(kGmMapKitAgent)}, {2, "3"}});
    AgClockAdvance(0);
  }

  // ---- The loaded map's world rect: (0, 0) to (96,000, 96,000), so that the
  // map's own pixels (one a terrain cell) are 1,000 a side.
  static void MapWorld() {
    MsProgress progress;
    MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 3072, 3072, &progress);
    ASSERT_NE(map, nullptr);
    map->params.bounds = MapRect{0, 0, 96000, 96000};
    MapSetCurrent(map);
    AgSetMapBounds(0, 0, 96000, 96000);  // where the agents the tests place stand
  }
  // The world point of map point `m` on the current map as the area map projects it.
  static Vec2 WorldOf(Vec2 m) {
    GmMapRectI area{}, bounds{};
    GmMapProjectionAreas(&area, &bounds);
    return GmMapMapToWorld(area, m);
  }

  // ---- The guild client: the travel value the level status compares with.
  void GuildTravelValue(uint32_t value) { Send(310, {{1, N(value)}}); }

  AvRecorderScope av;

 private:
  static std::string MsgPointText(float x, float y) { return std::to_string(x) + "," + std::to_string(y); }
  // Per band of 16 rows: its byte count (16 bits), then alternating runs
  // (clear first) to the band's end; a run after the first is stored one
  // shorter, and a length is 255s and a last byte below 255.
  static std::vector<uint8_t> GridCode(uint32_t width, uint32_t height, const std::vector<uint8_t>& grid) {
    std::vector<uint8_t> out;
    const size_t band = size_t(width) * 16;
    for (size_t start = 0; start + band <= size_t(width) * height; start += band) {
      std::vector<uint8_t> runs;
      uint8_t value = 0;
      bool first = true;
      for (size_t at = start; at < start + band;) {
        size_t length = 0;
        while (at + length < start + band && grid[at + length] == value) ++length;
        size_t coded = first ? length : length - 1;
        for (; coded >= 255; coded -= 255) runs.push_back(255);
        runs.push_back(uint8_t(coded));
        at += length;
        value ^= 1;
        first = false;
      }
      out.push_back(uint8_t(runs.size()));
      out.push_back(uint8_t(runs.size() >> 8));
      out.insert(out.end(), runs.begin(), runs.end());
    }
    return out;
  }
};

// The map kit over an in-memory archive of the test's own as the default
// archive, for the pictures and icon files the map reads; with WithUiArt
// it holds the interface art as well.
class GmMapArchiveKit : public GmMapKit {
 protected:
  virtual bool WithUiArt() const { return false; }
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    GmMapKit::SetUp();
    if (WithUiArt()) GmUiArt::LoadInto(archive_);
  }
  void TearDown() override {
    GmMapKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  // A parent for a golden picture's frames at the view's top left, `side`
  // units square: one flat sand-coloured rect over its client, under them.
  FrId SandParent(float side) {
    const FrId parent = FrCreate(view().frame(), 0, 99, SandProc, 0, nullptr);
    FrSetRect(parent, Vec2{0, 0}, Vec2{side, side});
    FrShow(parent, 1);
    return parent;
  }
  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;

 private:
  static uint32_t SandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_PAINT_LAYERS && p1) {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if (paint->mask & 1) {
        HGrMaterial sand = GrBuildSolidMaterial(0xFFC8B080u, 0, 0);
        FrAddSolidRect(msg->frameId, &paint->client, sand, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
        HandleCloseSafe(sand);
      }
    }
    return FrCallNextProc(msg, p1, p2);
  }
};
