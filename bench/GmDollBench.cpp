// One frame of 64 character dolls, each showing the demo person over its
// backdrop and following the whole-figure framing (its springs, its focus
// query every frame, its lights, the backdrop's step and view, its draw), on
// a device whose back end entry does nothing (the client's work, not a
// rasteriser's). Compared in the same run with a plain baseline: the same 64
// models updated for drawing and drawn with one render call each, under one
// fixed camera and the same two lights, without the doll.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/Windows/Dolls/GmDollInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchDollLights.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentMap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kDbDolls = 64;
constexpr uint32_t kDbPersonFile = 0x3F180, kDbPaletteFile = 0x3F181;
constexpr float kDbDt = 1.0f / 60;
const Vec3 kDbUp{0, 0, -1};

[[noreturn]] void DbFail(const char* what) {
  fprintf(stderr, "doll/step/64: %s\n", what);
  abort();
}

HModel DbPerson() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kDbPersonFile, name);
  const float at[3] = {0, 0, 0};
  return ModelCreateFromFile(name, at, 0, nullptr);
}

// The doll's composite calls: every doll's figure is the demo person.
HandleRec* s_dbToken = nullptr;
HCompositePlayer DbCreate(uint32_t, uint32_t, uint32_t, const float*, HModel* model, float*) {
  *model = DbPerson();
  return HandleDuplicate(s_dbToken);
}
uint32_t DbAppearance(HCompositePlayer, uint32_t, float*) { return 1; }
HModel DbModel(HComposite) { return DbPerson(); }
void DbSetPart(HComposite, HModel, const uint32_t*, const uint32_t*, uint32_t, uint32_t) {}

struct DbScene {
  BenchMapScene base;
  explicit DbScene(bool dolls) {
    base.archive.Add(kDbPaletteFile, 0, ContentFigurePalette({{0xFF7048A0u, 0xFF403060u, 0xFFE0B090u, 0xFF603020u}}));
    base.archive.Add(kDbPersonFile, MDL_STREAM_BLOATED_MODEL,
                     ContentModelExpanded(ContentFigureModel(ContentFigureKind::kPerson,
                                                             ContentMapArchiveName(kDbPaletteFile)))
                         .Bytes());
    for (const ContentUiFile& f : ContentDollArt()) base.archive.Add(f.id, 0, f.bytes);
    FrRectSetScreenMetrics(1024, 768, 1);
    FrStartup(base.device->device);
    if (dolls) MakeDolls();
    else MakeModels();
  }
  ~DbScene() {
    for (FrId f : frames) FrDestroy(f);
    for (HModel m : models) HandleClose(m);
    for (HGrLight& l : lights) HandleReleaseIfSet(&l);
    HandleReleaseIfSet(&zone);
    GmDollTestSetCompositeCalls(nullptr);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
    if (s_dbToken) HandleClose(s_dbToken);
    s_dbToken = nullptr;
  }
  DbScene(const DbScene&) = delete;
  DbScene& operator=(const DbScene&) = delete;

  void MakeDolls() {
    s_dbToken = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
    const GmDollCompositeCalls calls = {DbCreate, DbAppearance, DbModel, DbSetPart};
    GmDollTestSetCompositeCalls(&calls);
    for (uint32_t i = 0; i < kDbDolls; ++i) {
      const FrId f = FrCreate(0, GM_DOLL_STYLE_BACKDROP | GM_DOLL_STYLE_BACKDROP_PASS, int32_t(10 + i), GmDollProc, 0,
                              nullptr);
      FrSetRect(f, Vec2{float(i % 8) * 128, float(i / 8) * 96}, Vec2{128, 96});
      // A borrowed composite, as the agent dialogue hands over: the stand-in
      // answers the model, and no composite call reaches the handle.
      FrSendMsg(f, GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&s_dbToken), 0);
      const uint32_t view[3] = {1, 0, GM_DOLL_FOCUS_FIGURE}, look[2] = {GM_DOLL_FOCUS_FIGURE, 1};
      FrSendMsg(f, GM_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(view), 0);
      FrSendMsg(f, GM_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
      frames.push_back(f);
    }
    FrLayoutPass();
    for (int i = 0; i < 3; ++i) Step();
    for (FrId f : frames)
      if (!GmDollTestFind(f) || !GmDollTestFind(f)->loadedOnce) DbFail("a doll shows no figure");
  }
  void MakeModels() {
    zone = BenchDollLights(lights);
    for (uint32_t i = 0; i < kDbDolls; ++i) models.push_back(DbPerson());
    for (int i = 0; i < 3; ++i) Step();
  }

  // One frame: the dolls' custom renders, or the plain models' update and draw.
  void Step() {
    HGrDevice device = base.Device();
    GrDeviceBeginScene(device);
    if (!frames.empty()) {
      for (FrId f : frames) {
        FrCustomRenderRec rec{kDbDt, 0, 0, 128, 96};
        // As the framework's render list hands a frame its custom render.
        FrSendToTop(&FrGetRecord(f)->handlers, FR_MSG_CUSTOM_RENDER, reinterpret_cast<uintptr_t>(&rec), 0);
      }
    } else {
      for (HModel m : models) {
        GrTransPush(GR_STACK_PROJECTION);
        GrTransPush(GR_STACK_VIEW);
        GrTransIdentity(GR_STACK_PROJECTION);
        GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, GM_DOLL_FOV, 250, 128.0f / 96);
        GrTransIdentity(GR_STACK_VIEW);
        GrTransLookAt(GR_STACK_VIEW, Vec3{0, 109.18008f, -47.405627f}, Vec3{0, 0, -34}, kDbUp);
        list.SetCount(0);
        ModelViewPush();
        ModelUpdateForDraw(m, &list, kDbDt, 0);
        ModelViewPop();
        GrModelSetCameraMany(list.Count(), list.Data());
        GrModelSetLightZone(list.Count(), list.Data(), zone);
        const uint32_t clear = 0xFF000000u;
        GrDeviceClear(device, 2, &clear);
        GrDeviceRenderModels(device, list.Count(), list.Data(), 0);
        GrTransPop(GR_STACK_VIEW, 1);
        GrTransPop(GR_STACK_PROJECTION, 1);
      }
    }
    GrDeviceEndScene(device);
    GrDevicePresent(device);
  }

  std::vector<FrId> frames;
  std::vector<HModel> models;
  ModelDrawList list{64};
  HGrLightZone zone = nullptr;
  HGrLight lights[2] = {nullptr, nullptr};
};

BenchBody DbBody(bool dolls) {
  return [dolls](benchmark::State& state) {
    DbScene scene(dolls);
    for (auto _ : state) scene.Step();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDbDolls);
  };
}

// The doll's own work (four springs, a focus query, two lights, the backdrop
// drawn in a pass of its own) beside what the model costs anyway: at most a
// quarter more time than the plain models, a ratio of 0.8.
XQ_BENCH_PAIR("doll/step/64", 0.8, DbBody(true), DbBody(false), 3);

}  // namespace
