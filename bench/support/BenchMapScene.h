#pragma once
// A benchmark's scene for the current map: a context of its own on a null
// device, the context clock faked, and an archive in memory as the default
// archive (opened and released outside any context, as the program does).
// The current map is let go at its end.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "support/BenchNullDevice.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/fakes/MemArchive.h"

#include <memory>

struct BenchMapScene {
  MemArchive archive;
  HArchive handle = nullptr;
  std::unique_ptr<BenchNullDevice> device;
  uint32_t oldMode = 0;

  BenchMapScene() {
    handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    FileSetDefaultArchive(handle);
    device = std::make_unique<BenchNullDevice>();
    oldMode = TimeGetClockMode();
    TimeSetClockMode(TIME_MODE_CONTEXT);
    TimeSetFake(1000, TIME_FILETIME_2001);
  }
  ~BenchMapScene() {
    MapSetCurrent(nullptr);
    TimeSetClockMode(oldMode);
    device.reset();
    HandleClose(handle);
  }
  // The demo map the tests share put in the archive, expanded and loaded as
  // the current map, the agent world bounded by it; false when a step fails.
  bool LoadDemoMap() {
    const ContentDemoMap demo = ContentDemoMapStamped(&archive, CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
    archive.Add(demo.fileId, 0, demo.packed);
    if (demo.packed.empty() ||
        !DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(demo.packed.size()), demo.packed.data()))
      return false;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(demo.fileId, name);
    if (!MapLoad(name, 0, nullptr, 0)) return false;
    const MapRect r = MapGetRect();
    AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
    return true;
  }
  BenchMapScene(const BenchMapScene&) = delete;
  BenchMapScene& operator=(const BenchMapScene&) = delete;
};

// A plain agent of radius 20 standing at (x, y), facing +x, going nowhere,
// created in the agent world.
inline void BenchCreatePlainAgent(uint32_t id, float x, float y) {
  AgAgentDesc d{};
  d.id = id;
  d.kind = GD_AGENT_KIND_PLAIN;
  d.speedFactor = 1;
  d.radius = 20;
  d.facing[0] = 1;
  d.position = {x, y, 0, 0};
  d.moveTarget = d.destination = AgPosUnset();
  AgCreateAgent(d);
}
