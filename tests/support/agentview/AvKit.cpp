#include "support/agentview/AvKit.h"

#include "Engine/Graphics/GrTexInternal.h"
#include "AgentView/AvInternal.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/CpsApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Text/TextApi.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentTerrain.h"
#include "support/fixtures/DemoMapFrame.h"
#include "support/fixtures/MapFrameScope.h"
#include "support/graphics/GrFixture.h"
#include "support/loopback/LoopbackScript.h"

#include <cmath>
#include <cstdio>
#include <string>

// ---- The fixture ------------------------------------------------------------------------------

void AvKit::SetUp() {
  WsKitCore::SetUp();
  device = MakeDevice();
  GrDeviceSetCurrent(device);
  // A frame's pixel-work budget as a frame starts it, and the program's limited
  // one: an earlier test may have spent it or lifted the limit.
  GrTextureSetUnpackBudget(1);
  GrTex2dBudgetResetHook(0);
  frameScope_ = new MapFrameScope;
  // The archive is opened outside any context, as the program does.
  PropSet* mine = ExeGetContext();
  ExeSetContext(nullptr);
  archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  FileSetDefaultArchive(archiveHandle_);
  ExeSetContext(mine);
  AvKitPutModels(&archive);
  AvKitPutMap(&archive);
  // Expanded as a download does, then loaded from the expansion.
  const std::vector<uint8_t> packed = archive.Get(AV_KIT_MAP_FILE, 0);
  ASSERT_NE(DnBloatGetExpanders()->MapBloatFile(AV_KIT_MAP_FILE, uint32_t(packed.size()), packed.data()), 0);
  ASSERT_NO_FATAL_FAILURE(LoadMap());
  const MapRect r = MapGetRect();
  AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 20000, 1.0f);
  AvManagerInit();
  AvSeqSetCamera({0, 0, 0}, {1, 0, 0});
}

void AvKit::TearDown() {
  AvManagerShutdown();
  AvMapReset();  // a test's instance type is not the next one's
  AvCharShutdown();
  // Composites outlive their views as the default player, and the part cache
  // keeps what they painted: the next test paints its own.
  CpsReleaseAll();
  AvAnimSetCacheClear();
  AvStreakShutdown();
  AvManagerSetFreeCamera(nullptr);
  AgWorldClear(1);
  MapSetCurrent(nullptr);
  delete frameScope_;
  frameScope_ = nullptr;
  ModelSetKeepCaches(0);
  ModelPreloadReleaseAll();  // entries hold streams of this test's archive
  ModelDefReleaseAll();
  PropSet* mine = ExeGetContext();
  ExeSetContext(nullptr);
  if (archiveHandle_) HandleClose(archiveHandle_);
  ExeSetContext(mine);
  WsKitCore::TearDown();
}

void AvKit::Agent(uint32_t id, float x, float y, uint32_t plane, float fx, float fy) {
  AgAgentDesc d = WsStandingAgent(id, GD_AGENT_KIND_PLAIN, 0, x, y);
  d.position.plane = plane;
  d.facing[0] = fx;
  d.facing[1] = fy;
  AgCreateAgent(d);
}

void AvKit::CharAgent(uint32_t id, float x, float y) { AgCreateAgent(WsStandingAgent(id, 1, CH_CLI_ID_NPC + id, x, y)); }

void AvKit::NamedCharAgent(uint32_t id, const char16_t* name, bool encoded) {
  CharAgent(id);
  // Names come as encoded text (the literal name in text 8), unit by unit.
  std::string units = "\"";
  char unit[8];
  for (const wchar* c = encoded ? TextFormatId(8, 7, name, 0) : name; *c; ++c) {
    std::snprintf(unit, sizeof unit, "\\u%04x", unsigned(*c));
    units += unit;
  }
  Send(156, {{1, std::to_string(id)}, {2, units + "\""}});
}

AvTestView* AvKit::View(uint32_t id, float x, float y, uint32_t kind, uint32_t parts) {
  Agent(id, x, y);
  auto* v = new AvTestView(id, kind, AV_KIT_CHARACTER_FILE, parts);
  return AvManagerAdd(v) ? v : nullptr;
}

void AvKit::Look(const Vec3& eye, const Vec3& target) {
  // A whole frame of the map: its draw pass builds the props' models, which
  // the altitudes on their planes need.
  DemoMapDrawFrame(device, eye, target, 0.016f, &mapDrawn_);
  capture->Clear();
  AvSeqSetCamera(eye, target);
}

void AvKit::SquareDevice(uint32_t size) {
  device = FrKit::device;
  GrDeviceSetOption(device, 2, 10, size);
  GrDeviceSetOption(device, 2, 11, size);
  ASSERT_EQ(GrDeviceCommitOptions(device), 1);
  GrDeviceSetCurrent(device);
}

AvCharView* AvKit::KitChar(uint32_t id, float x, float y, uint32_t allegiance) {
  Agent(id, x, y);
  auto* v = new AvCharView(id, 0, allegiance, 0);
  if (!AvManagerAdd(v)) return nullptr;
  HModel m = AvKitModel(AV_KIT_CHARACTER_FILE, v->position);
  v->SetModel(m);
  HandleClose(m);
  return v;
}

void AvKit::Collect(float time) {
  drawn.SetCount(0);
  AvManagerCollect(&drawn, time);
}

float AvKit::Ground(float x, float y, float radius, uint32_t plane) {
  return MapGetAltitude(PathPosition{x, y, int32_t(plane), nullptr}, radius);
}

void AvKit::LoadMap() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(AV_KIT_MAP_FILE, name);
  ASSERT_TRUE(MapLoad(name, 0, nullptr, 0));
}

uint32_t AvKit::RoofPlane() {
  const MapState* map = MapGetCurrent();
  if (!map || !map->props || !map->path) return 0;
  return PathFindPropMap(map->path, PrFindProp(map->props, AV_KIT_HOUSE_KEY), 0);
}

void AvKit::LoadBareMap(float width, float height) {
  constexpr uint32_t kBareMapFile = AV_KIT_MAP_FILE + 0x100;
  ContentClientMap bare;
  bare.params.x0 = bare.params.y0 = 0;
  bare.params.x1 = width;
  bare.params.y1 = height;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kBareMapFile, name);
  ContentMapFile file = ContentMapClient(MapDataForm::Stripped, name, bare);
  // Flat ground of whole terrain chunks: a map without terrain gets an empty
  // one of its rectangle, which stops at 4096 cells a side.
  ContentTrnPacked trn;
  trn.chunksX = uint32_t(std::ceil(width / 3072));
  trn.chunksY = uint32_t(std::ceil(height / 3072));
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_TERRAIN, ContentTrnPackedBytes(trn)));
  const ContentBytes packed = ContentMapFileBytes(file);
  archive.Add(kBareMapFile, 0, packed);
  ASSERT_NE(DnBloatGetExpanders()->MapBloatFile(kBareMapFile, uint32_t(packed.size()), packed.data()), 0);
  AvManagerShutdown();
  ASSERT_TRUE(MapLoad(name, 0, nullptr, 0));
  AgSetMapBounds(0, 0, width, height);
  AvManagerInit();
}
std::vector<uint32_t> AvKitTexels(HGrTexture texture, uint32_t* width, uint32_t* height) {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> texels = GrFixture::TextureTexels(texture, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
  return texels;
}

// The bar texture: rows of 32 texels, each showing texels 2 to 29; the
// filled rows white, the empty rows a translucent dark grey, both framed in black.
uint32_t AvKitBarTexel(uint32_t x, uint32_t y, uint32_t) {
  const uint32_t row = y / 32, in = y % 32;
  if (in < 2 || in >= 30) return 0;
  if (in < 4 || in >= 28 || x < 4 || x >= 252) return 0xFF000000u;
  return row < AV_BAR_EMPTY_ROW ? 0xFFFFFFFFu : 0xA0303030u;
}

// The marker: a yellow triangle pointing down at the bar.
uint32_t AvKitMarkerTexel(uint32_t x, uint32_t y, uint32_t) {
  const float half = float(32 - y) / 2;
  return std::fabs(float(x) + 0.5f - 16) < half ? 0xFFFFD000u : 0;
}
