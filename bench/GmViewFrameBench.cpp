// One whole game-view frame on the demo map: the framework's tick and draw
// (messages 61, 60 and 67 to the view in the framework's order, the layout,
// the label frames drawn) with 200 characters walking in circles around the
// player, each with its name plate, the compass child in the view, and 10
// game events delivered to the view between frames, on a device whose back
// end entry does nothing (the client's CPU cost, not a rasteriser's).
// Compared in the same run with a plain baseline of the same scene: the game
// camera's view of our frame on the view stack, the map's update and draw, the agent
// view's update and collection, the same models rendered, and 200 flat quads
// at the characters' head points, with no game view, labels logic, compass or
// events. The game view's own share (camera, labels, movement input and the
// camera applied again at each message) is shown beside it, timed between
// stopwatch frames and the view's world calls around that work. The walkers
// are character views, as in a game: the compass asks each dot's colour,
// which a stand-in of the character kind could not answer (a log line a dot
// and a frame).
#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Label/AtApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/agentview/AvTestView.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/fakes/TextStringFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using GvfClock = std::chrono::steady_clock;

constexpr uint32_t kGvfAgents = 200;  // the player's agent among them
constexpr uint32_t kGvfPlayer = 1;
constexpr uint32_t kGvfEvents = 10;
constexpr uint32_t kGvfStrings = 0x3F800;
constexpr uint32_t kGvfFrameMs = 33;
constexpr float kGvfDt = kGvfFrameMs / 1000.0f;
constexpr float kGvfFov = 1.2f;
constexpr float kGvfPlateWidth = 100, kGvfPlateHeight = 16;
constexpr int kGvfWarm = 60;  // a smoke run warms with 2 frames and runs one round
constexpr int kGvfRounds = 7;
const Vec3 kGvfUp{0, 0, -1};

[[noreturn]] void GvfFail(const char* what) {
  fprintf(stderr, "gv/frame: %s\n", what);
  abort();
}

double GvfUs(GvfClock::time_point a, GvfClock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

// The game view's own share of a frame, summed between marks.
struct GvfShare {
  bool on = false;
  double us = 0;
  GvfClock::time_point mark;
  void Start() {
    if (on) mark = GvfClock::now();
  }
  void Stop() {
    if (on) us += GvfUs(mark, GvfClock::now());
  }
};
GvfShare s_gvfShare;

// The real world calls, with marks around the view's own work between them.
GmViewWorld s_gvfWorld;
void GvfArchiveStep() {
  s_gvfShare.Stop();  // the camera applied again as message 60 arrived
  GmViewWorldReal().archiveStep();
}
void GvfCamFrame(Vec3* eye, Vec3* target, float seconds, float* fov) {
  s_gvfShare.Start();
  GmViewWorldReal().camFrame(eye, target, seconds, fov);
}
void GvfAvSetCamera(const Vec3& eye, const Vec3& target) {
  s_gvfShare.Stop();  // the camera's frame and the view's new camera
  GmViewWorldReal().avSetCamera(eye, target);
  s_gvfShare.Start();  // the labels' avoidance pass follows until message 60 ends
}
void GvfAvUpdate(float seconds) {
  s_gvfShare.Stop();  // the camera applied again and the movement input
  GmViewWorldReal().avUpdate(seconds);
}
void GvfMapClientTick(float seconds) {
  GmViewWorldReal().mapClientTick(seconds);
  s_gvfShare.Start();  // the name plates' ticks follow until message 61 ends
}
uint32_t s_gvfDrawn = 0;  // models in the view's last main pass
void GvfMapDraw(Array<HandleRec*>* list, Array<HandleRec*>* extra, float seconds, uint32_t* fogFlag,
                uint32_t* fogColour) {
  GmViewWorldReal().mapDraw(list, extra, seconds, fogFlag, fogColour);
  s_gvfDrawn = list->Count();
}
uint32_t GvfModelTime(float seconds) {
  s_gvfShare.Stop();  // the camera applied again as message 67 arrived
  return GmViewWorldReal().modelAdvanceTime(seconds);
}

// Frames listening before the view start the share's mark; those listening
// after the labels stop it.
uint32_t GvfBeforeProc(const FrMsgRec* msg, uintptr_t, uintptr_t) {
  if (msg->message == FR_BCAST_TICK || msg->message == FR_BCAST_DRAW_BEGIN || msg->message == FR_BCAST_LAID_OUT)
    s_gvfShare.Start();
  return 0;
}
uint32_t GvfAfterProc(const FrMsgRec* msg, uintptr_t, uintptr_t) {
  if (msg->message == FR_BCAST_TICK || msg->message == FR_BCAST_DRAW_BEGIN) s_gvfShare.Stop();
  return 0;
}

// The view's procedure without its creation and teardown: the bench adopts
// the frame and starts what the view's creation would (its HUD aside).
uint32_t GvfViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH || msg->message == FR_MSG_DETACH) return 0;
  return GmViewProcOwn(msg, p1, p2);
}

struct GvfWalker {
  Vec2 centre;
  float radius, phase, speed;  // radians a second
};

// The demo map, 200 character views walking in circles (the player's at the
// middle), each with a name plate, the view adopted with the real world calls.
struct GvfScene : BenchMapScene {
  PrDefaultsScope prefs;
  std::vector<AvAgent*> views;
  std::vector<GvfWalker> walkers;
  FrId before = 0, view = 0, after = 0;
  std::vector<HGrModel> quads;
  HGrMaterial plateMaterial = nullptr;
  Array<HandleRec*> list{512};
  // The game camera's view at each frame of our last round, which the
  // baseline's frames look through.
  std::vector<Vec3> eyes, targets;
  std::vector<Vec4> heads;

  explicit GvfScene(uint32_t agents = kGvfAgents, bool onGl = false) : BenchMapScene(onGl) {
    AvKitPutModels(&archive);
    std::vector<TextFiles::Bytes> records(TEXT_STRINGS_PER_FILE, TextFiles::PlainRecord(u""));
    records[TextIdLiteral] = TextFiles::PlainRecord(u"%str1%");
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextFiles::RegisterArchiveLanguage(&archive, 0, kGvfStrings, {TextFiles::Join(records)});
    if (const char* failed = LoadDemoMap()) GvfFail(failed);

    StartFramework();
    AvManagerInit();
    PostProcInit();
    // The walkers: the player circles the middle slowly, the others around
    // it up to 1500 units out, 60 to 200 units a second.
    std::mt19937 rng(314);
    std::uniform_real_distribution<float> place(-1500, 1500), radius(100, 400), phase(0, 6.2831853f),
        speed(60, 200);
    for (uint32_t id = 1; id <= agents; ++id) {
      GvfWalker w{{0, 0}, 50, 0, 0.5f};
      if (id != kGvfPlayer) {
        w.centre = {place(rng), place(rng)};
        w.radius = radius(rng);
        w.phase = phase(rng);
        w.speed = speed(rng) / w.radius;
      }
      walkers.push_back(w);
      BenchCreatePlainAgent(id, w.centre.x + w.radius, w.centre.y);
      // Allies, foes and friendly NPCs, as a town's edge holds them.
      constexpr uint32_t kAllegiances[3] = {1, 3, 6};
      auto* v = new AvCharView(id, 0, kAllegiances[id % 3], 0);
      if (!AvManagerAdd(v)) GvfFail("a view was refused");
      HModel model = AvKitModel(AV_KIT_CHARACTER_FILE, v->position);
      v->SetModel(model);
      HandleClose(model);
      views.push_back(v);
    }
    Place(0);
    AvSetFocusAgent(kGvfPlayer);

    before = FrCreate(0, 0, 5, GvfBeforeProc, 0, nullptr);
    view = FrCreate(0, FR_STYLE_FILL, 6, GvfViewProc, 0, nullptr);
    FrLayoutPass();
    for (uint32_t m : {FR_BCAST_TICK, FR_BCAST_DRAW_BEGIN, FR_BCAST_LAID_OUT}) FrListen(before, m);
    s_gvfWorld = GmViewWorldReal();
    s_gvfWorld.archiveStep = GvfArchiveStep;
    s_gvfWorld.camFrame = GvfCamFrame;
    s_gvfWorld.avSetCamera = GvfAvSetCamera;
    s_gvfWorld.avUpdate = GvfAvUpdate;
    s_gvfWorld.mapClientTick = GvfMapClientTick;
    s_gvfWorld.modelAdvanceTime = GvfModelTime;
    s_gvfWorld.mapDraw = GvfMapDraw;
    GmViewTestSetWorld(&s_gvfWorld);
    // What the view's creation starts besides its HUD: the labels, the
    // camera following the player, the movement input, the subscriptions.
    GmViewTestAdopt(view, Vec3{-400, 0, -200}, Vec3{0, 0, 0}, kGvfFov);
    // The game-UI context the UI shell makes before the view: the view's
    // frame ticks its person list.
    GmContextConstructOwn();
    AtInitialize();
    AtSetViewWidth(1024);
    GmCamReset();
    GmCamSetFollowed(kGvfPlayer);
    GmWalkReset();
    GmWalkSetPlayer(1);
    GmViewListenEvents(view);
    for (uint32_t m : {FR_BCAST_TICK, FR_BCAST_DRAW_BEGIN, FR_BCAST_LAID_OUT}) FrListen(view, m);
    // The compass draws where the HUD's layout puts it; left without one, as
    // here, it covers most of the screen: the drawn frames go without it.
    if (!onGl) FrCreate(view, 0, int32_t(GM_CHILD_COMPASS), CompassProc, 0, nullptr);
    // The name plates, made by the view from the label events.
    for (uint32_t id = 1; id <= agents; ++id) {
      const std::u16string text = u"Walker " + std::u16string(1, char16_t(u'A' + id % 26));
      GameEvtAvLabelRec rec{};
      rec.agent = id;
      rec.text = TextFormatId(TextIdLiteral, 7, text.c_str(), 0);
      rec.colour = 0xFFFFFFFF;
      GameEvtSend<GameEvtAvLabelShown>(&rec);
    }
    if (AtAttachmentCount() != agents) GvfFail("the name plates were not all made");
    after = FrCreate(0, 0, 7, GvfAfterProc, 0, nullptr);
    for (uint32_t m : {FR_BCAST_TICK, FR_BCAST_DRAW_BEGIN}) FrListen(after, m);

    // The baseline's plates: one flat quad each, placed every frame.
    HGrTexture dark = GrBuildSolidTextureEx(0xC0000000u, 0);
    const uint32_t op = 7, flags = 0x12;
    plateMaterial = GrMaterialCreate(1, &dark, &op, &flags, nullptr, nullptr, 0x3E0, 0);
    HandleClose(dark);
    for (uint32_t i = 0; i < agents; ++i)
      quads.push_back(FrBuildQuad(FrRect{0, 0, kGvfPlateWidth, kGvfPlateHeight}, {0, 0}, {1, 1}, plateMaterial));
  }
  ~GvfScene() {
    for (HGrModel q : quads) HandleClose(q);
    if (plateMaterial) HandleClose(plateMaterial);
    FrDestroy(after);
    FrDestroy(view);
    FrDestroy(before);
    GmViewTestAdopt(0, {}, {}, 1);
    GmViewShutdown();
    GmContextDestroyOwn();
    GmViewTestSetWorld(nullptr);
    PostProcShutdown();
    AvManagerShutdown();
    FrShutdown();
    FrReleaseIds();
    AgWorldClear(1);
    ModelSetKeepCaches(0);
    ModelDefReleaseAll();
    EvtGrTestRunExitHook();
  }
  GvfScene(const GvfScene&) = delete;
  GvfScene& operator=(const GvfScene&) = delete;

  // Every walker at its place of frame `i`, facing along its circle.
  void Place(int i) {
    const float t = float(i) * kGvfDt;
    for (size_t k = 0; k < views.size(); ++k) {
      const GvfWalker& w = walkers[k];
      const float a = w.phase + w.speed * t;
      const float x = w.centre.x + w.radius * std::cos(a), y = w.centre.y + w.radius * std::sin(a);
      views[k]->position = {x, y, MapGetAltitude(PathPosition{x, y, 0, nullptr}, 0)};
      views[k]->facing = {-std::sin(a), std::cos(a)};
    }
  }
};

// Our frame: the framework's tick and draw, then the events of the frame
// (kept out of line, as the baseline's, so that a profile shows each whole).
[[gnu::noinline]] void GvfOursFrame() {
  uint32_t ms = kGvfFrameMs;
  uint32_t stop = 0;
  uint32_t timing[2] = {0, 0};
  const EvtDispatchInfo tick{0, 1, 4, &stop, nullptr};
  const EvtDispatchInfo draw{0, 2, 0, &stop, timing};
  FrOnTick(&tick, &ms);
  FrOnDraw(&draw, nullptr);
  for (uint32_t i = 0; i < kGvfEvents; ++i) {
    // The view's handler has nothing to remove: its share is the camera
    // applied again as the event arrives.
    s_gvfShare.Start();
    GameEvtSend<GameEvtMissionClockGone>();
    s_gvfShare.Stop();
  }
}

// The baseline's frame `i`: our frame's view of the game camera on the view
// stack, the map, the agent view's models, and the plates as quads at the
// head points.
[[gnu::noinline]] void GvfBaseFrame(GvfScene* scene, int i) {
  const Vec3 eye = scene->eyes[size_t(i)], target = scene->targets[size_t(i)];
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, target, kGvfUp);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, kGvfFov, 20000, 1024.0f / 768);
  Vec3 direction{};
  AvUpdate(kGvfDt);
  ModelAdvanceTime(kGvfDt);
  MapUpdate(eye, target, kGvfDt, kGvfUp, &direction);
  scene->list.SetCount(0);
  uint32_t first = 0, count = 0;
  AvRenderCollect(&scene->list, &first, kGvfDt, &count);
  MapDrawReflection(0, nullptr, kGvfDt);
  Array<HandleRec*> extra{16};
  uint32_t fog = 0, colour = 0;
  MapDraw(&scene->list, &extra, kGvfDt, &fog, &colour);
  HGrDevice device = scene->Device();
  GrDeviceBeginScene(device);
  const uint32_t clear = 0xFF405060;
  GrDeviceClear(device, 3, &clear);
  GrDeviceRenderModels(device, scene->list.Count(), scene->list.Data(), 0);
  // The plates: the head points projected, each quad moved there.
  const uint32_t agents = uint32_t(scene->views.size());
  std::vector<Vec4>& heads = scene->heads;
  heads.resize(agents);
  for (uint32_t i = 0; i < agents; ++i) {
    const Vec3& p = scene->views[i]->position;
    heads[i] = {p.x, p.y, p.z - 92, 1};
  }
  GrTransProjectPoints4(agents, heads.data());
  GrTransIdentity(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_PROJECTION);
  for (uint32_t i = 0; i < agents; ++i) {
    const float w = heads[i].w != 0 ? heads[i].w : 1;
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, Vec3{heads[i].x / w, heads[i].y / w, 0});
    GrModelSetTransform(scene->quads[i], 0);
  }
  GrModelSetCameraMany(agents, scene->quads.data());
  GrDeviceRenderModels(device, agents, scene->quads.data(), 0);
  GrDeviceEndScene(device);
  GrDevicePresent(device);
}

// Microseconds a frame over one round of `frames` after `warm` untimed ones;
// ours also gives its share in *share and keeps the game camera's views.
double GvfRoundUs(GvfScene* scene, bool ours, int warm, int frames, double* share) {
  double us = 0;
  s_gvfShare = GvfShare{};
  scene->eyes.resize(size_t(warm + frames));
  scene->targets.resize(size_t(warm + frames));
  for (int i = 0; i < warm + frames; ++i) {
    const bool timed = i >= warm;
    scene->Place(i);
    TimeAdvanceFake(kGvfFrameMs);
    s_gvfShare.on = ours && timed;
    const auto t0 = GvfClock::now();
    if (ours)
      GvfOursFrame();
    else
      GvfBaseFrame(scene, i);
    if (timed) us += GvfUs(t0, GvfClock::now());
    if (ours) {
      scene->eyes[size_t(i)] = GmViewGetState().eye;
      scene->targets[size_t(i)] = GmViewGetState().target;
    }
  }
  s_gvfShare.on = false;
  *share = s_gvfShare.us / frames;
  return us / frames;
}

void GvfFrame(benchmark::State& state) {
  const int frames = BenchIsSmoke() ? 4 : 300;
  GvfScene scene;
  // The sides run in turn (ours first: the baseline looks through its
  // views), each taken at its best round, so that a burst of other work on
  // the machine does not decide the row.
  const int warm = BenchIsSmoke() ? 2 : kGvfWarm, rounds = BenchIsSmoke() ? 1 : kGvfRounds;
  double ours = 1e30, base = 1e30, share = 0, unused = 0;
  for (int round = 0; round < rounds; ++round) {
    double roundShare = 0;
    const double us = GvfRoundUs(&scene, true, warm, frames, &roundShare);
    if (us < ours) ours = us, share = roundShare;
    base = std::min(base, GvfRoundUs(&scene, false, warm, frames, &unused));
  }
  // The plates follow their walkers: most stand on the screen.
  uint32_t shown = 0;
  for (AtAttachment* a : AtAvoidOrder()) shown += a ? 1 : 0;
  if (shown == 0) GvfFail("no name plate is on the screen");
  // The view drew the world: the game camera gave it a view, and its main
  // pass held the map's and the characters' models.
  if (s_gvfDrawn == 0) GvfFail("the game view drew no model");
  BenchCompareFigures("gv/frame/demo-200", ours, base, 0.67, false, "us");
  BenchShowFigure("gv/frame/demo-200/shown", share, "us");
  for (auto _ : state) benchmark::DoNotOptimize(ours);
}
BENCHMARK(GvfFrame)->Name("gv/frame/demo-200/frames")->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The same frame drawn by the OpenGL executor ----------------------------

// Whether a GL context can be made here at all (a build machine may have none).
bool GvfGlAvailable() {
  static const bool ok = HostGfxGlCreate() != nullptr;
  return ok;
}

// Our frame `i` on the GL device, its GL work done (a present shows it).
void GvfGlFrameOf(GvfScene* scene, int i) {
  scene->Place(i);
  TimeAdvanceFake(kGvfFrameMs);
  GvfOursFrame();
  scene->gl->Finish();
}

// Microseconds a frame of ours on the GL device over frames first, first + 1,
// ... (out of line, as the floor's round, so that a profile of the timed
// rounds can be taken: with LP_NUM_THREADS=0 the rasteriser works on this
// thread too).
[[gnu::noinline]] double GvfGlRoundUs(GvfScene* scene, int first, int frames) {
  const auto t0 = GvfClock::now();
  for (int i = first; i < first + frames; ++i) GvfGlFrameOf(scene, i);
  return GvfUs(t0, GvfClock::now()) / frames;
}
[[gnu::noinline]] double GvfGlFloorRoundUs(HostGfxGlPlainTriangles* plain, int frames) {
  const auto t0 = GvfClock::now();
  for (int i = 0; i < frames; ++i) HostGfxGlPlainTrianglesRun(plain);
  return GvfUs(t0, GvfClock::now()) / frames;
}

// The whole GL frame against its floor: the triangles one of its frames
// showed (those drawn into the scene's target, the pass of the most
// triangles, and into the back buffer the present shows) drawn again in one
// draw with one plain program (HostGfxGlPlainTriangles).
void GvfGlFrame(benchmark::State& state, uint32_t agents, const char* row) {
  if (!GvfGlAvailable()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  GvfScene scene(agents, true);
  BenchGlDevice& gl = *scene.gl;
  if (!gl.device) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const bool smoke = BenchIsSmoke();
  const int warm = smoke ? 2 : 20, frames = smoke ? 2 : 30, rounds = smoke ? 1 : 3;
  int first = 0;
  for (; first < warm; ++first) GvfGlFrameOf(&scene, first);
  BenchGlPrintPasses(gl, row, first, frames, [&scene](int i) { GvfGlFrameOf(&scene, i); });
  first += frames;
  // The frame's passes keep their places: the scene's (the most triangles)
  // and those into the back buffer are captured.
  const std::vector<BenchGlPass> passes = gl.clock->passes;
  std::vector<size_t> shown;
  size_t sceneAt = 0;
  for (size_t k = 0; k < passes.size(); ++k) {
    if (passes[k].primitives > passes[sceneAt].primitives) sceneAt = k;
    if (passes[k].target == gl.clock->presentTarget && passes[k].draws) shown.push_back(k);
  }
  shown.push_back(sceneAt);
  std::vector<float> clip;
  gl.clock->capture = &clip;
  gl.clock->capturePasses = shown;
  gl.clock->Start();
  GvfGlFrameOf(&scene, first++);
  gl.clock->Stop();
  gl.clock->capture = nullptr;
  HostGfxGlPlainTriangles* plain = HostGfxGlPlainTrianglesCreate(gl.gl.get(), clip, 1024, 768);
  if (!plain) GvfFail("the frame's triangles were not captured");
  fprintf(stderr, "%s: the floor draws %zu triangles\n", row, clip.size() / 12);
  double ours = 1e30, floor = 1e30;
  for (int round = 0; round < rounds; ++round, first += frames) {
    ours = std::min(ours, GvfGlRoundUs(&scene, first, frames));
    floor = std::min(floor, GvfGlFloorRoundUs(plain, frames));
  }
  HostGfxGlPlainTrianglesDestroy(plain);
  BenchCompareFigures(row, ours, floor, 0.5, false, "us");
  for (auto _ : state) benchmark::DoNotOptimize(ours);
}
BENCHMARK_CAPTURE(GvfGlFrame, demo, 1, "gv/frame/gl-demo")
    ->Name("gv/frame/gl-demo/frames")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(GvfGlFrame, demo2000, 2000, "gv/frame/gl-demo/2000-agents")
    ->Name("gv/frame/gl-demo/2000-agents/frames")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
