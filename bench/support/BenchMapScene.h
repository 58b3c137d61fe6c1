#pragma once
// A benchmark's scene for the current map: a context of its own on a null
// device (or on the OpenGL executor), the context clock faked, and an archive in memory as the default
// archive (opened and released outside any context, as the program does).
// The current map is let go at its end.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/BenchGlDevice.h"
#include "support/BenchNullDevice.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"

#include <memory>

struct BenchMapScene {
  MemArchive archive;
  HArchive handle = nullptr;
  std::unique_ptr<BenchNullDevice> device;   // null on the OpenGL executor
  std::unique_ptr<BenchGlDevice> gl;         // its device null when no context could be made
  uint32_t oldMode = 0;

  // On the OpenGL executor, the device draws `glWidth` x `glHeight`.
  explicit BenchMapScene(bool onGl = false, uint32_t glWidth = 1024, uint32_t glHeight = 768) {
    handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    FileSetDefaultArchive(handle);
    if (onGl)
      gl = std::make_unique<BenchGlDevice>(glWidth, glHeight);
    else
      device = std::make_unique<BenchNullDevice>();
    oldMode = TimeGetClockMode();
    TimeSetClockMode(TIME_MODE_CONTEXT);
    TimeSetFake(1000, TIME_FILETIME_2001);
  }
  ~BenchMapScene() {
    MapSetCurrent(nullptr);
    TimeSetClockMode(oldMode);
    device.reset();
    gl.reset();
    HandleClose(handle);
  }
  BenchMapScene(const BenchMapScene&) = delete;
  HGrDevice Device() const { return device ? device->device : gl->device; }
  BenchMapScene& operator=(const BenchMapScene&) = delete;

  // The demo map put in the archive, expanded as a download does and loaded
  // as the current map, the agent world's bounds set to it; the step that
  // failed, or null.
  const char* LoadDemoMap() {
    const ContentDemoMap demo = ContentDemoMapStamped(&archive, CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
    archive.Add(demo.fileId, 0, demo.packed);
    if (demo.packed.empty() ||
        !DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(demo.packed.size()), demo.packed.data()))
      return "the demo did not expand";
    wchar name[FILE_NAME_CHARS];
    FileIdToName(demo.fileId, name);
    if (!MapLoad(name, 0, nullptr, 0)) return "the demo did not load";
    const MapRect r = MapGetRect();
    AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
    return nullptr;
  }
  // The string files of language 0 in the archive, loaded: what the game has
  // when a window shows a text. Every string has a text: the content set's
  // where it is plain, a word where the set has none or only the game UI's
  // "[id]" (without them every text logs its lack, which the game never pays).
  void LoadStrings() {
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    const wchar* const* files = ConstGetLanguageFiles(0);
    for (uint32_t i = 0; i < CONST_LANGUAGE_FILE_COUNT; ++i) {
      std::vector<TextFiles::Bytes> records;
      for (uint32_t k = 0; k < TEXT_STRINGS_PER_FILE; ++k) {
        const std::u16string text = ContentUiStringText(0, i * TEXT_STRINGS_PER_FILE + k);
        const bool plain = !text.empty() && text.find(u'[') == std::u16string::npos;
        records.push_back(TextFiles::PlainRecord(plain ? text : u"Text"));
      }
      archive.Add(FileNameToId(files[i]), 0, TextFiles::Join(records));
    }
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, files);
  }
  // The frame framework started on the device over a screen of 1024 x 768,
  // reported as the host reports it: the framework draws only on a screen of
  // a size. The caller shuts it down.
  void StartFramework() {
    FrRectSetScreenMetrics(1024, 768, 1);
    FrStartup(Device());
    const uint32_t size[2] = {1024, 768};
    uint32_t stop = 0;
    const EvtDispatchInfo info{0, 0, 8, &stop, nullptr};
    FrOnScreenSizeEvent(&info, size);
  }
  // One frame of the framework: its tick of `ms` and its draw.
  static void FrameworkFrame(uint32_t ms = 16) {
    uint32_t stop = 0, timing[2] = {0, 0};
    const EvtDispatchInfo tick{0, 1, 4, &stop, nullptr};
    const EvtDispatchInfo draw{0, 2, 0, &stop, timing};
    FrOnTick(&tick, &ms);
    FrOnDraw(&draw, nullptr);
  }
  // The camera 1500 units west of (x, y) and 500 above its ground, looking at
  // the ground there (z grows downward): the view stacks and one map update.
  static void LookFromWest(float x, float y, Vec3* eye, Vec3* target) {
    const float ground = MapGetAltitude(PathPosition{x, y, 0, nullptr}, 1);
    *eye = {x - 1500, y, ground - 500};
    *target = {x, y, ground};
    const Vec3 up{0, 0, -1};
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 20000, 1.0f);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, *eye, *target, up);
    Vec3 direction{};
    MapUpdate(*eye, *target, 0.016f, up, &direction);
  }
};

// A plain agent of radius 20 standing at (x, y), facing +x, going nowhere,
// created in the agent world; a move sent to it later goes at `speed`.
inline void BenchCreatePlainAgent(uint32_t id, float x, float y, float speed = 0) {
  AgAgentDesc d{};
  d.id = id;
  d.kind = GD_AGENT_KIND_PLAIN;
  d.speed = speed;
  d.speedFactor = 1;
  d.radius = 20;
  d.facing[0] = 1;
  d.position = {x, y, 0, 0};
  d.moveTarget = d.destination = AgPosUnset();
  AgCreateAgent(d);
}
