// One frame of character creation's appearance step: four pickers of sixteen
// doll cells each (each doll a player composite of the world's catalogue, a
// person), the hair style picker
// active with its cells' springs and fades running, through the framework's
// tick and draw on a device whose back end entry does nothing (the client's
// work, not a rasteriser's). The inactive pickers' cells are faded out, as
// the step leaves them, and draw nothing. Compared in the same run with a
// plain baseline: 64 player composites of the same catalogue, their models
// updated for drawing and drawn with one render call each, under one camera
// and two lights, without frames, springs or fades.
#include "AgentView/CpsApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Game/Windows/Dolls/GmDollInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchDollLights.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentMap.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCpbDolls = CR_APPEARANCE_PICKERS * CR_APPEARANCE_CELLS;
constexpr uint32_t kCpbFrameMs = 16;
constexpr float kCpbDt = kCpbFrameMs / 1000.0f;

[[noreturn]] void CpbFail(const char* what) {
  fprintf(stderr, "create/pickers-64: %s\n", what);
  abort();
}


// The world's catalogue (the player a person) with sixteen faces and hair
// styles of each sex for the first campaign's first profession (the same
// parts listed again), its files in the archive.
void CpbPutCatalogue(MemArchive* archive) {
  ContentCompositeCatalogue c = ContentCompositeCatalogueForWorld();
  // In place of the world's own lists of those kinds (their looks differ).
  std::erase_if(c.data.lists, [](const ContentCompositeList& l) {
    return l.race == 0 && l.profession == 1 && l.kind >= 10 && l.kind <= 13;
  });
  for (uint32_t kind = 10; kind <= 13; ++kind) {
    ContentCompositeList list;
    list.race = 0, list.profession = 1, list.kind = kind;
    const uint16_t part = uint16_t(CONTENT_CATALOGUE_FIRST_ID + 6 + (kind - 10));
    list.ids.assign(CR_APPEARANCE_CELLS, part);
    c.data.lists.push_back(list);
  }
  for (ContentArchiveStream& s : ContentCompositeCatalogueStreams(c)) archive->Add(s.id, s.stream, std::move(s.bytes));
}

struct CpbScene {
  BenchMapScene base;
  std::unique_ptr<PrDefaultsScope> prefs;  // the context keeps its options there
  CrContext ctx{};
  FrId step = 0;
  uint32_t cellsShown = 0;  // cells whose doll holds a figure, over the four pickers
  std::vector<HModel> models;
  std::vector<HCompositePlayer> players;
  ModelDrawList list{64};
  HGrLightZone zone = nullptr;
  HGrLight lights[2] = {nullptr, nullptr};

  explicit CpbScene(bool pickers) {
    for (const ContentUiFile& f : ContentDollArt()) base.archive.Add(f.id, 0, f.bytes);
    CpbPutCatalogue(&base.archive);
    if (pickers) MakePickers();
    else MakeModels();
  }
  ~CpbScene() {
    if (step) {
      FrDestroy(step);
      FrShutdown();
      FrReleaseIds();
      EvtGrTestRunExitHook();
      CpsShutdown();
    }
    for (HModel m : models) HandleClose(m);
    for (HGrLight& l : lights) HandleReleaseIfSet(&l);
    HandleReleaseIfSet(&zone);
    for (HCompositePlayer p : players) HandleClose(p);
    if (!step) CpsShutdown();
  }
  CpbScene(const CpbScene&) = delete;
  CpbScene& operator=(const CpbScene&) = delete;

  void MakePickers() {
    prefs = std::make_unique<PrDefaultsScope>();
    if (!CpsLoadData()) CpbFail("the catalogue did not load");
    base.LoadStrings();
    base.StartFramework();
    CrContextInit(&ctx, 0);
    ctx.step = CR_STEP_APPEARANCE;
    step = FrCreate(0, 0, 10, CrAppearanceProc, reinterpret_cast<uintptr_t>(&ctx), nullptr);
    FrSetRect(step, Vec2{0, 100}, Vec2{1024, 660});
    // The pickers load their cells one at a time: a few seconds settle them.
    for (int i = 0; i < 240; ++i) BenchMapScene::FrameworkFrame(kCpbFrameMs);
    for (uint32_t p = 0; p < CR_APPEARANCE_PICKERS; ++p) {
      const FrId picker = FrGetChild(step, int32_t(p));
      uint32_t shown = 0, drawn = 0;
      for (uint32_t c = 0; c < CR_APPEARANCE_CELLS; ++c) {
        const GmDoll* doll = GmDollTestFind(FrGetChild(picker, 3 + int32_t(c)));
        shown += doll && doll->model ? 1 : 0;
        drawn += doll && doll->drawList.Count() ? 1 : 0;  // its figure went to the device last frame
      }
      CrAppearancePickState state{};
      FrSendMsg(picker, CR_PICK_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&state));
      cellsShown += shown;
      if (p == 0 && (!state.active || shown != CR_APPEARANCE_CELLS || drawn != CR_APPEARANCE_CELLS)) {
        fprintf(stderr, "create/pickers-64: picker 0 active %d, %u cells with a figure, %u drawn\n",
                int(state.active), shown, drawn);
        CpbFail("the hair style picker is not active with sixteen figures");
      }
    }
  }
  void MakeModels() {
    prefs = std::make_unique<PrDefaultsScope>();
    zone = BenchDollLights(lights);
    // The cells' figures: player composites of the step's words, as the dolls make them.
    if (!CpsLoadData()) CpbFail("the catalogue did not load");
    CrContextInit(&ctx, 0);
    const float at[3] = {0, 0, 0};
    for (uint32_t i = 0; i < kCpbDolls; ++i) {
      HModel model = nullptr;
      players.push_back(CpsCreatePlayer(4, 0, CrContextGetWord(&ctx), at, &model, nullptr));
      if (!players.back() || !model) CpbFail("the catalogue made no figure");
      models.push_back(model);
    }
    for (int i = 0; i < 60; ++i) CpsPollComposites();
    for (int i = 0; i < 3; ++i) Step();
  }

  void Step() {
    if (step) return BenchMapScene::FrameworkFrame(kCpbFrameMs);
    HGrDevice device = base.Device();
    GrDeviceBeginScene(device);
    for (HModel m : models) {
      GrTransPush(GR_STACK_PROJECTION);
      GrTransPush(GR_STACK_VIEW);
      GrTransIdentity(GR_STACK_PROJECTION);
      GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, GM_DOLL_FOV, 250, 1);
      GrTransIdentity(GR_STACK_VIEW);
      GrTransLookAt(GR_STACK_VIEW, Vec3{0, 109.18008f, -47.405627f}, Vec3{0, 0, -34}, Vec3{0, 0, -1});
      list.SetCount(0);
      ModelViewPush();
      ModelUpdateForDraw(m, &list, kCpbDt, 0);
      ModelViewPop();
      GrModelSetCameraMany(list.Count(), list.Data());
      GrModelSetLightZone(list.Count(), list.Data(), zone);
      GrDeviceRenderModels(device, list.Count(), list.Data(), 0);
      GrTransPop(GR_STACK_VIEW, 1);
      GrTransPop(GR_STACK_PROJECTION, 1);
    }
    GrDeviceEndScene(device);
    GrDevicePresent(device);
  }
};

BenchBody CpbBody(bool pickers) {
  return [pickers](benchmark::State& state) {
    CpbScene scene(pickers);
    for (auto _ : state) scene.Step();
    if (pickers) state.counters["figures"] = double(scene.cellsShown);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCpbDolls);
  };
}

// The step's frames, springs and fades beside what the models cost anyway:
// the step's frame at most twice the plain models' time, a ratio of 0.5.
XQ_BENCH_PAIR("create/pickers-64", 0.5, CpbBody(true), CpbBody(false), 3);

}  // namespace
