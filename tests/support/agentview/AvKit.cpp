#include "support/agentview/AvKit.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/ContentDemoMapArchive.h"

#include <cmath>

// ---- The fixture ------------------------------------------------------------------------------

void AvKit::SetUp() {
  WsKitCore::SetUp();
  device = MakeDevice();
  GrDeviceSetCurrent(device);
  // The archive is opened outside any context, as the program does.
  PropSet* mine = ExeGetContext();
  ExeSetContext(nullptr);
  archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  FileSetDefaultArchive(archiveHandle_);
  ExeSetContext(mine);
  AvKitPutModels(&archive);
  demo = ContentDemoMapStamped(&archive, CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
  ASSERT_FALSE(demo.packed.empty());
  archive.Add(demo.fileId, 0, demo.packed);
  ASSERT_NE(DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(demo.packed.size()), demo.packed.data()), 0);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(demo.fileId, name);
  ASSERT_TRUE(MapLoad(name, 0, nullptr, 0));
  const MapRect r = MapGetRect();
  AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 20000, 1.0f);
  AvManagerInit();
  AvSeqSetCamera({0, 0, 0}, {1, 0, 0});
}

void AvKit::TearDown() {
  AvManagerShutdown();
  AvManagerSetFreeCamera(nullptr);
  AgWorldClear(1);
  MapSetCurrent(nullptr);
  ModelSetKeepCaches(0);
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

AvTestView* AvKit::View(uint32_t id, float x, float y, uint32_t kind, uint32_t parts) {
  Agent(id, x, y);
  auto* v = new AvTestView(id, kind, AV_KIT_CHARACTER_FILE, parts);
  return AvManagerAdd(v) ? v : nullptr;
}

void AvKit::Look(const Vec3& eye, const Vec3& target) {
  const Vec3 up{0, 0, -1};
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, target, up);
  Vec3 direction{};
  MapUpdate(eye, target, 0.016f, up, &direction);
  AvSeqSetCamera(eye, target);
}

void AvKit::Collect(float time) {
  drawn.SetCount(0);
  AvManagerCollect(&drawn, time);
}

float AvKit::Ground(float x, float y, float radius) { return MapGetAltitude(PathPosition{x, y, 0, nullptr}, radius); }

Vec2 AvKit::DryPoint() const {
  // About halfway between the map's centre and its corner, on the side away
  // from the lake, off the terrain chunks' edges.
  const float sx = demo.lakeCentre[0] > 0 ? -1.0f : 1.0f;
  const float sy = demo.lakeCentre[1] > 0 ? -1.0f : 1.0f;
  return {sx * (demo.half * 0.5f + 137), sy * (demo.half * 0.5f + 211)};
}
