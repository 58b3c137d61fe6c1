#include "support/agentview/AvSceneKit.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvInternal.h"
#include "AgentView/CpsApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmWalkApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/GmWalkInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Label/AtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/content/ContentEnv.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/fakes/TextStringFiles.h"
#include "support/proto/GameMsgRig.h"

#include <bit>
#include <string>
#include <cstring>

namespace {

// The script's messages that make the scene: the instance (the player
// number), the records and parts, the player, the agents and the own
// agent's report.
bool AvSceneCharacterMessage(uint32_t id) {
  return id == 414 || id == 86 || id == 87 || id == 89 || id == 33 || id == 35;
}

// The game view's events that a click and its core action raise, passed to
// the view's own handler as its frame would.
constexpr uint32_t kAvSceneViewEvents[] = {GameEvtGmSelectAgent::kNumber, GameEvtGmSelectChar::kNumber,
                                           GameEvtCharOwnStopped::kNumber,        GameEvtAvLabelShown::kNumber,
                                           GameEvtAvLabelHidden::kNumber,         GameEvtAvLabelChanged::kNumber,
                                           GameEvtAvStateFlags::kNumber,          GameEvtGmLabelHover::kNumber};
// The scenario's screen.
constexpr uint32_t kAvSceneWidth = 512, kAvSceneHeight = 384;
// The strings file the names are formatted with (the lone literal and number).
constexpr uint32_t kAvSceneStrings = 0x3F800;

// Whether the view's own per-frame handlers run (ViewDrives), and where
// their heap calls are added while a test counts them.
bool s_avSceneViewDrives = false;
MemTestCounts* s_avSceneViewCounts = nullptr;

// The view's handler of a framework frame message; false for another message.
bool AvSceneViewFrameMsg(const FrMsgRec* msg, uintptr_t p1) {
  const uint32_t m = msg->message;
  if (!s_avSceneViewDrives || (m != FR_BCAST_TICK && m != FR_BCAST_DRAW_BEGIN && m != FR_BCAST_LAID_OUT)) return false;
  if (s_avSceneViewCounts) MemTestCountStart(false);
  if (m == FR_BCAST_TICK) {
    const auto* rec = reinterpret_cast<const FrTickRec*>(p1);
    GmViewSimulate(msg->frameId, rec->smoothed, rec->raw);
  } else if (m == FR_BCAST_DRAW_BEGIN) {
    GmViewFrameUpdate(msg->frameId, reinterpret_cast<const FrDrawBeginRec*>(p1)->smoothed, nullptr);
  } else {
    GmViewRender(msg->frameId, *reinterpret_cast<const float*>(p1));
  }
  if (s_avSceneViewCounts) {
    const MemTestCounts c = MemTestCountStop();
    s_avSceneViewCounts->allocs += c.allocs;
    s_avSceneViewCounts->reallocs += c.reallocs;
    s_avSceneViewCounts->frees += c.frees;
  }
  return true;
}

uint32_t AvSceneViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Leaving the map destroys the view: its own end runs as the view's does.
  if (msg->message == FR_MSG_DETACH) {
    GmViewDestroy(msg->frameId);
    return 0;
  }
  // Every message to the view puts its camera back on the stacks, as the
  // view's own handler does: frames drawn before its render message (the
  // name plates) leave theirs, and the world was drawn through them.
  if (s_avSceneViewDrives) {
    const GmViewState& s = GmViewGetState();
    if (s.eye.x != s.target.x || s.eye.y != s.target.y || s.eye.z != s.target.z)
      GmViewSetCamera(msg->frameId, s.eye, s.target, s.fov);
  }
  if (AvSceneViewFrameMsg(msg, p1)) return 0;
  // The view's world models are drawn at its own render message, as the
  // view's post-processing draws them.
  if (msg->message == FR_MSG_CUSTOM_RENDER && s_avSceneViewDrives) {
    GmViewPostProcess(msg->frameId);
    return 0;
  }
  for (uint32_t event : kAvSceneViewEvents)
    if (msg->message == event) {
      GmViewOnGameEvent(msg->frameId, msg->message, p1, p2);
      return 1;
    }
  return 0;
}

std::vector<uint32_t>* s_avSceneCursors = nullptr;

void AvSceneSetCursor(FrId view, uint32_t file) {
  if (s_avSceneCursors) s_avSceneCursors->push_back(file);
  GmViewWorldReal().setCursor(view, file);
}

void AvSceneCameraRestart() {
  GmCamReset();
  GmCamModuleRestart();
}

}  // namespace

void AvSceneKit::SetUp() {
  prefs_ = std::make_unique<PrDefaultsScope>();
  MsCliStartup();  // the character client reads the mission client's player number (414)
  AvKit::SetUp();
  if (OnDemoMap()) ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
  if (!AvCharTemplate()) AvCharCreateTemplate();
  // The run's content carries the catalogue the world shows.
  GrTextureSetUnpackBudget(0);
  for (const ContentArchiveStream& s : ContentCompositeCatalogueStreams(Catalogue()))
    archive.Add(s.id, s.stream, s.bytes);
  ASSERT_EQ(CpsLoadData(), 1);
  // And the rings under a hovered or targeted agent, which the agent view's
  // start loads.
  for (uint32_t kind = 0; kind < 2; ++kind) archive.Add(CONTENT_SELECT_RING_IDS[kind], 0, ContentSelectRingDds(kind));
  AvSelectStartup();
  // The game view (its stand-in) is up when the scene's agents arrive, as in
  // the program, so it makes their name plates.
  {
    std::vector<TextFiles::Bytes> records(TEXT_STRINGS_PER_FILE, TextFiles::PlainRecord(u""));
    records[TextIdNumber] = TextFiles::PlainRecord(u"%num1%");
    records[TextIdLiteral] = TextFiles::PlainRecord(u"%str1%");
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextFiles::RegisterArchiveLanguage(&archive, 0, kAvSceneStrings, {TextFiles::Join(records)});
  }
  AtInitialize();
  Event(EVT_CLIENT_SIZE, {kAvSceneWidth, kAvSceneHeight});  // the root's size; the device keeps its own
  // The whole screen and clipping, as the game view: its render message
  // comes in the frame's draw.
  view_ = FrCreate(FrGetRoot(), FR_STYLE_FILL | FR_STYLE_CLIP, 0, AvSceneViewProc, 0, u"AvSceneView");
  GmViewTestAdopt(view_, eye, target, fov);
  // The name filters the view gives the agent view when it is made.
  GmViewRefreshNameFlags2();
  GmViewRefreshNameFlags();
  s_avSceneCursors = &cursors;
  world_ = GmViewWorldReal();
  world_.setCursor = AvSceneSetCursor;
  GmViewTestSetWorld(&world_);
  ASSERT_TRUE(scene.Load()) << scene.Error();
  const std::vector<std::vector<uint8_t>> sends = scene.Sends(AvSceneCharacterMessage);
  ASSERT_FALSE(sends.empty()) << scene.Error();
  for (const std::vector<uint8_t>& record : sends) ASSERT_NO_FATAL_FAILURE(rig.Deliver(record));
  AvMapStartup();  // the program starts the agent view on the map the instance message named
  EvtGetContext()->contextMs = TimeGetMs();
  GmWalkTestForget();
  GmWalkTestSetPeers(nullptr);  // the program's own neighbours
  GmWalkSetPlayer(GM_SCENE_PLAYER);
  // The game camera follows the player's agent, as the game view makes it
  // on arrival: movement input walks along its view.
  AvSceneCameraRestart();
  GmCamSetFollowed(GM_SCENE_OWN_AGENT);
  for (uint32_t event : kAvSceneViewEvents) FrListen(view_, event);
  // The agent view's auto-target mode is module state, set by the game
  // view's reset, which the stand-in never runs: a test before (any that made
  // a game view) may have left it on, and a hovered monster then became the
  // target the camera and the plates follow. Every scene starts without it.
  AvSetAutoTargetMode(false);
  AvSetAutoTargetNear(false);
  AvClearTargets();
  rig.Sent();
}

void AvSceneKit::LoadDemoMap() {
  const ContentDemoMap demo = ContentDemoMapStamped(&archive, CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
  ASSERT_FALSE(demo.packed.empty()) << "the demo map does not expand";
  archive.Add(demo.fileId, 0, demo.packed);
  ASSERT_NE(DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(demo.packed.size()), demo.packed.data()), 0);
  AvManagerShutdown();
  wchar name[FILE_NAME_CHARS];
  FileIdToName(demo.fileId, name);
  ASSERT_TRUE(MapLoad(name, 0, nullptr, 0));
  const MapRect r = MapGetRect();
  AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
  AvManagerInit();
}

void AvSceneKit::TearDown() {
  if (s_avSceneViewDrives) GmPersonDestroy(), PostProcShutdown();
  s_avSceneViewDrives = false;
  s_avSceneViewCounts = nullptr;
  GmViewTestSetWorld(nullptr);
  s_avSceneCursors = nullptr;
  GmViewTestAdopt(0, Vec3{0, 0, 0}, Vec3{0, 0, 0}, 0);
  Leave();
  GmWalkTestForget();
  AvSceneCameraRestart();
  AvSelectShutdown();  // the targets the test chose; the move marker before the ghosts
  AvManagerShutdown();
  AvGhostShutdown();  // after the views, as the program does: a view that goes can leave a ghost
  CpsShutdown();
  AvKit::TearDown();
  prefs_.reset();
}

void AvSceneKit::AsExplorable() {
  Send(414, {{1, std::to_string(GM_SCENE_PLAYER)}, {2, "33"}, {3, "1"}, {4, "1"}, {5, "0"}});
  AvMapStartup();
}

void AvSceneKit::Leave() {
  GrDeviceSetCurrent(FrKit::device);  // the labels' pictures are the framework's
  if (view_ && FrExists(view_)) FrDestroy(view_);  // the view's end stops the labels
  view_ = 0;
  GrDeviceSetCurrent(device);
}

void AvSceneKit::Frame(uint32_t ms) {
  AdvanceMs(ms);
  EvtContext* c = EvtGetContext();
  c->contextMs = TimeGetMs();
  EvtTimerRunDue(&c->timers, c->contextMs);
  GmCamFrame(&eye, &target, float(ms) / 1000.0f, &fov);
  GmWalkTick(float(ms) / 1000.0f);
  for (const std::vector<uint8_t>& record : rig.Sent()) {
    requests.push_back(record);
    for (const std::vector<uint8_t>& answer : scene.Answer(record)) rig.Deliver(answer);
  }
  for (const std::vector<uint8_t>& answer : scene.Walk().Advance(ms)) rig.Deliver(answer);
  ClientFrame(int32_t(ms));
  // The views follow their agents, as the agent view's update steps them
  // after the clock (which ClientFrame advanced); labels follow the filters.
  AvManagerUpdate(float(ms) / 1000.0f);
  AvSelectStep(float(ms) / 1000.0f);
}

void AvSceneKit::ServerStep(uint32_t ms) {
  AdvanceMs(ms);
  EvtContext* c = EvtGetContext();
  c->contextMs = TimeGetMs();
  EvtTimerRunDue(&c->timers, c->contextMs);
  for (const std::vector<uint8_t>& record : rig.Sent()) {
    requests.push_back(record);
    for (const std::vector<uint8_t>& answer : scene.Answer(record)) rig.Deliver(answer);
  }
  for (const std::vector<uint8_t>& answer : scene.Walk().Advance(ms)) rig.Deliver(answer);
}

void AvSceneKit::DrawsTheWorldAt512x384() {
  ScreenSize(512, 384);
  device = FrKit::device;  // one device draws and is read back
  GrDeviceSetCurrent(device);
  GmViewSetHudHidden(ViewStandIn(), 1, 0);
  ViewDrives();
}

void AvSceneKit::ViewDrives() {
  // The frame update ticks the person notices of the game-UI context.
  if (!s_avSceneViewDrives) GmPersonCreate(), PostProcInit();
  // The model module's housekeeping (the flush of expired definitions, heap
  // frees) comes every 10 s of model time counted across tests: ten seconds
  // at once start its period afresh, so it falls on the same frame in every
  // order of tests.
  ModelAdvanceTime(10.0f);
  s_avSceneViewDrives = true;
  for (uint32_t m : {FR_BCAST_TICK, FR_BCAST_DRAW_BEGIN, FR_BCAST_LAID_OUT}) FrListen(view_, m);
}

void AvSceneKit::ViewFrames(uint32_t count, uint32_t ms, MemTestCounts* counts) {
  for (uint32_t i = 0; i < count; ++i) {
    ServerStep(ms);
    s_avSceneViewCounts = counts;
    GrDeviceSetCurrent(FrKit::device);  // the view draws the world on the framework's device
    FrKit::Frame(ms);
    GrDeviceSetCurrent(device);
    s_avSceneViewCounts = nullptr;
    const GmViewState& state = GmViewGetState();
    eye = state.eye, target = state.target, fov = state.fov;
  }
}

Vec2 AvSceneKit::Where(uint32_t agent) {
  AgPos p{};
  AgGetAgentPosition4(&p, agent);
  return Vec2{p.x, p.y};
}

bool AvSceneKit::ModelLoaded(uint32_t agent) {
  const auto* view = dynamic_cast<const AvCharView*>(AvGetAgentView(agent));
  return view && view->model && ModelIsLoaded(view->model);
}

Vec2 AvSceneKit::ScreenOf(uint32_t agent) {
  const AvAgent* v = AvGetAgentView(agent);
  if (!v) return Vec2{NAN, NAN};
  Vec3 p{v->position.x, v->position.y, v->position.z - AvGetAgentHeight(agent) / 2};
  GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &p);
  Vec4 h{p.x, p.y, p.z, 1};
  GrTransProjectPoints4(1, &h);
  return Vec2{h.x / h.w, h.y / h.w};
}

void AvSceneKit::ClickAgent(uint32_t agent) {
  Look(eye, target);  // the camera's view on the stacks the pick reads
  Collect();          // only views drawn this frame are picked
  GmViewClickPick(view_, ScreenOf(agent), 0);
}

void AvSceneKit::PointAt(Vec2 point) {
  FrMouseMsgRec rec{};
  rec.value = 5;
  rec.x = point.x, rec.y = point.y;
  rec.inside = 1;
  GmViewMouseMove(view_, &rec);
}

void AvSceneKit::DrawnFrame(uint32_t ms) {
  Frame(ms);
  Look(eye, target);  // the camera's view on the stacks the pick reads
  Collect();          // only views drawn this frame are picked
  GmViewUpdateCursor(view_);
  ViewStacks();
  AtAvoidUpdate();
  GrDeviceSetCurrent(FrKit::device);  // the labels draw on the framework's device
  FrKit::Frame(ms);
  GrDeviceSetCurrent(device);
}

void AvSceneKit::ViewStacks() {
  if (fov != 0) GmViewSetCamera(view_, eye, target, fov);
}

void AvSceneKit::Press(uint32_t action, uint32_t keyFlags) {
  FrKeyMsgRec key{action, 0, keyFlags};
  GmViewActionCommand(view_, reinterpret_cast<uintptr_t>(&key));
}

void AvSceneKit::Release(uint32_t action) {
  FrKeyMsgRec key{action, 0, 0};
  GmViewActionRelease(view_, reinterpret_cast<uintptr_t>(&key));
}

const GmCamState& AvSceneKit::Camera() { return GmCamGet()->state; }

std::vector<uint32_t> AvSceneKit::RequestIds() const {
  std::vector<uint32_t> ids;
  for (const std::vector<uint8_t>& r : requests) {
    uint32_t id = 0;
    if (r.size() >= 4) std::memcpy(&id, r.data(), 4);
    ids.push_back(id);
  }
  return ids;
}

float AvSceneKit::Word(const std::vector<uint8_t>& record, uint32_t index) {
  uint32_t w = 0;
  if (record.size() >= 4 * (size_t(index) + 1)) std::memcpy(&w, record.data() + 4 * index, 4);
  return std::bit_cast<float>(w);
}
