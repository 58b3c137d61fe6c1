// The program started in-process against the loopback servers of `make run`
// (its game-server script and walk responder), on the whole drawing chain in
// a 512 x 384 window, signed in, the character played into the demo map,
// and then driven only by input injected into the program's window: the
// forward key held and let go, a turn key, a right-button drag, two wheel
// notches, a left click on the ground, the pointer over a monster and a
// click on it, the target keys, a click on the NPC's name plate and the quit
// key's dialog back to character selection. What counts is what the server
// heard, where the player's agent went, the game events a player's windows
// hear, the cursor and the pictures.
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Label/AtApi.h"
#include "Game/View/LdApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewInternal.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiRootApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmSceneRequests.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/gameui/GmRoadKit.h"
#include "support/ui/UiRoadKit.h"
#include "support/ui/UiTextLines.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/WsSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPlayerAgent = 10;  // the run script's player
constexpr uint32_t kNpcAgent = 11;     // Mira, the friendly NPC
constexpr uint32_t kMonsters[3] = {12, 13, 14};  // Grub (west), Wolf (ahead), Imp (east)
constexpr float kPlayerSpeed = 288;
constexpr uint32_t kWidth = 512, kHeight = 384;
// Set-1 scan codes of the default key map's W (forward), D (turn right) and
// Esc (the quit dialog, action 135).
constexpr uint32_t kScanForward = 0x11;
constexpr uint32_t kScanTurnRight = 0x20;
constexpr uint32_t kScanQuit = 0x01;
// The default key map binds neither the target keys nor the names of allies
// and NPCs: the player's own bindings (as the key options save them) put
// nearest (147) on T, next (149) on G, clear (227) on H and the names (137,
// while held) on N.
struct Binding {
  uint32_t action, key, scan;
};
constexpr Binding kBindings[] = {{147, OS_KEY_A + ('T' - 'A'), 0x14},
                                 {149, OS_KEY_A + ('G' - 'A'), 0x22},
                                 {227, OS_KEY_A + ('H' - 'A'), 0x23},
                                 {137, OS_KEY_A + ('N' - 'A'), 0x31}};
constexpr uint32_t kScanNearest = 0x14, kScanNext = 0x22, kScanClear = 0x23, kScanNames = 0x31;
constexpr uint32_t kLeaveSound = 265626, kLeaveSoundFlags = 65;

class GmRoadInputTest : public GmRoadKit {
 protected:
  // The game server's recorded movement, selection and action requests, in
  // order. The stall reports (12, 13) are left out: they follow the server's
  // time steps, which ran on real time until the lockstep began.
  std::vector<std::vector<uint8_t>> Requests() {
    std::vector<std::vector<uint8_t>> got;
    for (const LoopbackMessage& m : GameServer().Log().Messages())
      for (uint32_t id : {57u, 63u, 67u, 68u, 70u, 72u, 74u, 77u})
        if (m.id == id) got.push_back(m.record);
    return got;
  }
  Vec2 PlayerAt() {
    Vec3 at{};
    InContext([&] { AvGetAgentPos(kPlayerAgent, &at); });
    return {at.x, at.y};
  }
  Vec2 PlayerFacing() {
    Vec2 facing{};
    InContext([&] { AvGetAgentFacing(kPlayerAgent, &facing); });
    return facing;
  }
  // The camera's eye and the point it looks at (the player).
  struct View {
    Vec3 eye, target;
    float Distance() const { return std::hypot(eye.x - target.x, eye.y - target.y, eye.z - target.z); }
  };
  View CameraView() {
    View v{};
    InContext([&] {
      float fov = 0;
      GmCamGetView(&v.eye, &v.target, &fov);
    });
    return v;
  }
  uint32_t CameraRequest(uint32_t index) {
    uint32_t value = 0;
    InContext([&] { value = GmCamGetRequest(index); });
    return value;
  }
  static float Word(const std::vector<uint8_t>& record, size_t index) {
    float f = 0;
    if (record.size() >= 4 * (index + 1)) std::memcpy(&f, record.data() + 4 * index, 4);
    return f;
  }
  static uint32_t UWord(const std::vector<uint8_t>& record, size_t index) {
    uint32_t u = 0;
    if (record.size() >= 4 * (index + 1)) std::memcpy(&u, record.data() + 4 * index, 4);
    return u;
  }

  // ---- The window's pixels ----
  // A point of the window's client area, from the top left.
  struct Pixel {
    int32_t x, y;
  };
  // Where the middle of an agent's figure shows in the window, through the
  // camera the view drew its last frame with; (-1, -1) when behind the eye.
  Pixel AgentPixel(uint32_t agent) {
    Pixel p{-1, -1};
    InContext([&] {
      const GmViewState& s = GmViewGetState();
      const AvAgent* v = AvGetAgentView(agent);
      if (!v || s.fov == 0) return;
      GmViewSetCamera(GmViewGetFrame(), s.eye, s.target, s.fov);
      Vec3 at{v->position.x, v->position.y, v->position.z - AvGetAgentHeight(agent) / 2};
      GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &at);
      Vec4 h{at.x, at.y, at.z, 1};
      GrTransProjectPoints4(1, &h);
      if (h.w <= 0) return;
      p.x = int32_t(std::lround((h.x / h.w + 1) / 2 * kWidth));
      p.y = int32_t(std::lround((1 - h.y / h.w) / 2 * kHeight));
    });
    return p;
  }
  // The middle of a frame's client rectangle (root units, y up from the
  // bottom), as a window pixel; (-1, -1) for no frame.
  static Pixel FramePixel(FrId frame) {
    const FrameRec* rec = frame ? FrGetRecord(frame) : nullptr;
    if (!rec) return {-1, -1};
    const FrRect& r = rec->rect.client;
    const Vec2 screen = FrGetScreenSize();
    return {int32_t((r.x0 + r.x1) / 2 / screen.x * kWidth), int32_t(kHeight - (r.y0 + r.y1) / 2 / screen.y * kHeight)};
  }
  // The middle of the name plate the view keeps for an agent; (-1, -1)
  // when it has none.
  Pixel PlatePixel(uint32_t agent) {
    Pixel p{-1, -1};
    InContext([&] { p = FramePixel(FrGetChild(GmViewGetFrame(), int32_t(GmViewChildId(GM_CHILD_NAME_BASE, agent)))); });
    return p;
  }
  // A mouse drag with the right button as a hand makes it: while the view
  // looks around the cursor is held at the middle of its clip rectangle, so
  // each move goes `dx` from where the cursor stands now.
  void LookDrag(int32_t dx, uint32_t moves) {
    int32_t ox = 0, oy = 0;
    ASSERT_TRUE(HostWinClientToScreen(win_, &ox, &oy));
    for (uint32_t i = 0; i < moves; ++i) {
      int32_t x = 0, y = 0;
      ASSERT_TRUE(HostCursorGetPos(&x, &y));
      HostInjectMouseMove(win_, x - ox + dx, y - oy);
      Steps(1);
    }
  }
  void Key(uint32_t scan, uint32_t holdSteps = 1) {
    HostInjectKey(win_, scan, false, true);
    Steps(holdSteps);
    HostInjectKey(win_, scan, false, false);
  }
  void Click(Pixel at, uint32_t button = 0) {
    HostInjectMouseMove(win_, at.x, at.y);
    Steps(1);
    HostInjectButton(win_, button, true, at.x, at.y, false);
    Steps(1);
    HostInjectButton(win_, button, false, at.x, at.y, false);
  }
  // The view's cursor, and with `drawn` the view's draw counter read in the
  // same step.
  std::u16string CursorName(uint32_t* drawn = nullptr) {
    std::u16string name;
    InContext([&] {
      const wchar* n = FrCursorTestName(GmViewGetFrame());
      if (n) name = reinterpret_cast<const char16_t*>(n);
      if (drawn) *drawn = GmViewGetState().drawCounter;
    });
    return name;
  }
  static std::u16string FileName(uint32_t file) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    return reinterpret_cast<const char16_t*>(name);
  }
  // The whole window reduced 4 : 1 and compared with its golden picture.
  void ExpectScreen(const char* name) {
    InContext([&] {
      GrChain::ExpectCornerReduced(FrGetDevice(), std::string("tests/Game/View/data/") + name + ".png", kWidth,
                                   kHeight, 2, 4);
    });
  }
  // The chosen targets each 0x10000020 announced, in order, from `from` on.
  std::vector<uint32_t> Announced(size_t from = 0) {
    std::vector<uint32_t> got;
    const std::vector<const GameEvtKept*> all = Events().Of<GameEvtAvTargets>();
    for (size_t i = from; i < all.size(); ++i) got.push_back(all[i]->RecordAs<GameEvtAvTargets>()->chosen);
    return got;
  }
  // The {flags, agent} of each 0x100000B1, in order.
  std::vector<uint32_t> Selected() {
    std::vector<uint32_t> got;
    for (const GameEvtKept* e : Events().Of<GameEvtGmSelectAgent>()) {
      const auto* rec = e->RecordAs<GameEvtGmSelectAgent>();
      got.push_back(rec->flags), got.push_back(rec->agent);
    }
    return got;
  }

  HWin win_ = 0;
  std::unique_ptr<WsSound> sound_;  // past the teardown, which stops the program's sound
};

TEST_F(GmRoadInputTest, KeysAndMouseOnTheProgramsWindowReachTheServer) {
  std::vector<GmSceneRequest> want;
  std::string error;
  ASSERT_TRUE(GmSceneRequestsLoad("tests/support/gameui/GmRoadRequests.txt", &want, &error)) << error;

  // make run's road: signed in, the first character played, the map entered.
  // The instance is an explorable (type 1) rather than the run's outpost, so
  // that the target keys take the monsters.
  WalkOnGameServer();
  DrawOnGlChain(kWidth, kHeight);
  EditGameScript([](std::string& text) {
    const std::pair<std::string, std::string> edits[] = {
        {"send 414 f1=3 f2=33 f3=0 ", "send 414 f1=3 f2=33 f3=1 "},  // the instance
        {"send 425 f1=3 f2=33 ", "send 425 f1=3 f2=33 f3=1 "},      // the map's entry
    };
    for (const auto& [outpost, explorable] : edits) {
      const size_t at = text.find(outpost);
      ASSERT_NE(at, std::string::npos) << "the run script changed: " << outpost;
      text.replace(at, outpost.size(), explorable);
    }
  });
  // Sound on, into recording devices: leaving plays its sound.
  sound_ = std::make_unique<WsSound>();
  UiKitStartSpec spec;
  spec.flags.push_back({PARAM_NOSOUND, 0});
  Begin({}, spec);
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // The game server keeps the context's time, step by step, so that two
  // runs draw the same frames.
  LockstepGameServer();
  ASSERT_NO_FATAL_FAILURE(SignInAndPlay());
  // The travel request (41) follows the click.
  ASSERT_TRUE(StepUntil([&] { return AuthLog().Count(41) > 0; })) << "play sent no travel request";
  if (!StepUntilScreen(UI_SCREEN_GAME)) {
    std::string seen;
    for (uint32_t screen : Screens()) seen += " " + std::to_string(screen);
    for (const LoopbackMessage& m : GameServer().Log().Messages()) seen += " m" + std::to_string(m.id);
    for (const std::string& f : GameServer().Log().Failures()) seen += " F:" + f;
    for (const LoopbackMessage& m : AuthLog().Messages()) seen += " a" + std::to_string(m.id);
    for (const std::string& f : AuthLog().Failures()) seen += " AF:" + f;
    FAIL() << "no game view; screens and game messages:" << seen << " greetings " << GameServer().Greetings().size();
  }
  ASSERT_TRUE(StepUntil([] { return GmViewGetFrame() != 0; }));
  // The view's first frames run with a field of view, and the follow camera
  // aims at its pitch goal.
  for (int frame = 0; frame < 10; ++frame) {
    float fov = 0, pitchGoal = 0;
    InContext([&] { fov = GmViewGetState().fov, pitchGoal = GmCamGet()->state.pitchGoal; });
    EXPECT_GT(fov, 0.0f) << "frame " << frame;
    EXPECT_FLOAT_EQ(pitchGoal, 0.224f) << "frame " << frame;
  }
  // No two texts of the map's screen, the HUD's with them (its bars' numbers
  // and the level as the run's server gives them), on one spot; the loading
  // screen, which fades out over the map, gone first.
  ASSERT_TRUE(StepUntil([] { return LdFrameTestGetState().frame == 0; })) << "the loading screen stays";
  UiTextLines* lines = TextLines();
  ASSERT_TRUE(lines);
  InContext([&] { lines->Repaint(); });
  Steps(2);
  std::vector<std::string> overlaps;
  std::vector<std::u16string> shown;
  InContext([&] {
    for (const UiTextLines::Line& line : lines->Shown()) shown.push_back(line.text);
    overlaps = lines->Overlaps();
  });
  for (const char16_t* text : {u"480", u"30", u"Level 20"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << "the HUD's " << std::string(text, text + std::char_traits<char16_t>::length(text));
  EXPECT_EQ(overlaps, std::vector<std::string>{});
  // The pictures show the world, its labels and rings: the HUD is hidden.
  InContext([] { GmViewSetHudHidden(GmViewGetFrame(), 1, 0); });
  Steps(90);  // the camera settles behind the player; the map's title fades
  win_ = HostWinNewestShown();
  ASSERT_NE(win_, 0u) << "the program's window";
  uint32_t w = 0, h = 0;
  int32_t left = 0, top = 0;
  ASSERT_TRUE(HostWinGetRect(win_, &left, &top, &w, &h));
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  HostInjectFocus(win_, true);
  HostInjectMouseMove(win_, 8, 8);  // the pointer over no agent
  InContext([] {
    uint32_t map[PR_KEYMAP_WORDS];
    std::memcpy(map, PrGetKeyMap(), sizeof map);
    for (const Binding& b : kBindings) map[b.key] = b.action;
    PrSetKeyMap(PR_KEYMAP_WORDS, map);
  });
  for (const Binding& b : kBindings) {
    uint32_t index = 0, physical = 0;
    InContext([&] { FrFindKeyMapping(b.action, &index, &physical); });
    ASSERT_EQ(physical, b.key) << "action " << b.action << " bound";
  }
  // Arrived: behind the player, with the NPC's plate (the names held).
  HostInjectKey(win_, kScanNames, false, true);
  Steps(5);
  ASSERT_GE(PlatePixel(kNpcAgent).x, 0) << "no name plate over the NPC";
  ExpectScreen("GmRoadArrived");
  HostInjectKey(win_, kScanNames, false, false);
  const Vec2 start = PlayerAt();
  EXPECT_NEAR(start.x, -1024, 1);
  EXPECT_NEAR(start.y, 1536, 1);
  const Vec2 facing = PlayerFacing();

  // Two seconds of the forward key: the player's agent goes 2 x its speed
  // along its facing, and stays where the release stopped it, within a step
  // (20 ms, 5.76 units) and 1/32 (the client paces its agents to the
  // server's time steps, which come each 250 ms).
  HostInjectKey(win_, kScanForward, false, true);
  Steps(100);
  EXPECT_EQ(CameraRequest(GM_CAM_REQ_WALK), 1u) << "walking by keys";
  HostInjectKey(win_, kScanForward, false, false);
  Steps(20);
  const Vec2 stopped = PlayerAt();
  const float along = (stopped.x - start.x) * facing.x + (stopped.y - start.y) * facing.y;
  const float aside = (stopped.x - start.x) * facing.y - (stopped.y - start.y) * facing.x;
  EXPECT_NEAR(along, 2 * kPlayerSpeed, 2 * kPlayerSpeed / 32 + 6);
  EXPECT_NEAR(aside, 0, 2);

  // A turn to the right with its key, in place.
  HostInjectKey(win_, kScanTurnRight, false, true);
  Steps(20);
  HostInjectKey(win_, kScanTurnRight, false, false);
  Steps(20);
  const Vec2 turned = PlayerFacing();
  EXPECT_GT(turned.x * facing.y - turned.y * facing.x, 0.5f) << "not turned clockwise";
  const Vec2 afterTurn = PlayerAt();
  EXPECT_NEAR(afterTurn.x, stopped.x, 1);
  EXPECT_NEAR(afterTurn.y, stopped.y, 1);

  // A right-button drag looks around (the mouse-held request up while it
  // lasts), and two wheel notches bring the camera closer: 400 to 212.5.
  const int32_t cx = int32_t(w / 2), cy = int32_t(h / 2);
  Steps(40);  // the camera swings behind the turned player
  const View settled = CameraView();
  EXPECT_NEAR(settled.Distance(), 400, 20);
  HostInjectMouseMove(win_, cx, cy);
  Steps(2);
  HostInjectButton(win_, 2, true, cx, cy, false);
  Steps(2);
  LookDrag(4, 10);
  EXPECT_EQ(CameraRequest(GM_CAM_REQ_MOUSE_HELD), 1u);
  HostInjectButton(win_, 2, false, cx, cy, false);
  Steps(5);
  EXPECT_EQ(CameraRequest(GM_CAM_REQ_MOUSE_HELD), 0u);
  const View looked = CameraView();
  // The view turned clockwise (x east, y north), as the drag went right.
  const Vec2 before{settled.target.x - settled.eye.x, settled.target.y - settled.eye.y};
  const Vec2 after{looked.target.x - looked.eye.x, looked.target.y - looked.eye.y};
  EXPECT_GT(after.x * before.y - after.y * before.x, 0) << "the drag did not turn the view right";
  HostInjectMouseMove(win_, cx, cy);
  for (int notch = 0; notch < 2; ++notch) {
    HostInjectWheel(win_, 120, cx, cy);
    Steps(1);
  }
  Steps(60);
  const View zoomed = CameraView();
  EXPECT_NEAR(zoomed.Distance() / settled.Distance(), 212.5f / 400, 0.03f);
  ExpectScreen("GmRoadLookedAround");

  std::vector<std::vector<uint8_t>> got;
  // The pointer over Imp, the monster the look around turned the view to:
  // within one of the view's pick periods it is the hovered agent and the
  // foe's cursor shows (archive 9077, a character of stance 3).
  const uint32_t monster = kMonsters[2];
  const Pixel over = AgentPixel(monster);
  ASSERT_TRUE(over.x >= 40 && over.x < int32_t(kWidth) - 40 && over.y >= 40 && over.y < int32_t(kHeight) - 40)
      << "Imp is out of view at (" << over.x << ", " << over.y << ")";
  // Counted in the view's drawn frames (a step of the harness runs as many
  // as its time allows, so the cursor and the count are read in one step):
  // the view picks under the pointer on every fourth.
  uint32_t framesBefore = 0;
  InContext([&] { framesBefore = GmViewGetState().drawCounter; });
  HostInjectMouseMove(win_, over.x, over.y);
  uint32_t frames = 0, drawn = framesBefore;
  std::u16string cursor;
  for (int step = 0; cursor != FileName(9077) && frames < 12 && step < 400; ++step) {
    cursor = CursorName(&drawn);
    frames = drawn - framesBefore;
  }
  EXPECT_EQ(cursor, FileName(9077)) << "the cursor over the monster";
  EXPECT_LE(frames, 4u) << "the cursor over the monster";
  uint32_t hovered = 0;
  InContext([&] { hovered = AvGetHoverAgent(); });
  EXPECT_EQ(hovered, monster);

  // A click on it: selected by the click (0x100000B1 {2, monster}), the
  // chosen target (0x10000020), and its default action attacks it (57).
  const size_t announcedBefore = Events().Of<GameEvtAvTargets>().size();
  ASSERT_TRUE(Selected().empty());
  Click(over);
  Steps(10);
  EXPECT_EQ(Selected(), (std::vector<uint32_t>{GM_SELECT_CLICK, monster}));
  EXPECT_EQ(Announced(announcedBefore), std::vector<uint32_t>{monster});
  HostInjectMouseMove(win_, 8, 8);  // the pointer off the world's agents
  Steps(10);
  bool ring = false;
  InContext([&] {
    const AvAgent* v = AvGetAgentView(monster);
    ring = v && v->ring;
  });
  EXPECT_TRUE(ring) << "no ring under the target";
  EXPECT_GE(PlatePixel(monster).x, 0) << "no plate over the target";
  ExpectScreen("GmRoadTargeted");

  // The target keys: nearest, next, next, clear.
  const size_t announcedKeys = Events().Of<GameEvtAvTargets>().size();
  std::vector<uint32_t> chosen;
  for (uint32_t scan : {kScanNearest, kScanNext, kScanNext, kScanClear}) {
    Key(scan);
    Steps(3);
    uint32_t c = 0;
    InContext([&] { c = AvGetChosenTarget(); });
    chosen.push_back(c);
  }
  // Nearest first, then the next nearest not yet visited; the clear
  // leaves none. Each change is announced; the nearest was chosen already.
  std::vector<std::pair<float, uint32_t>> byDistance;
  for (uint32_t m : kMonsters) {
    Vec3 at{};
    InContext([&] { AvGetAgentPos(m, &at); });
    const Vec2 me = PlayerAt();
    byDistance.push_back({std::hypot(at.x - me.x, at.y - me.y), m});
  }
  std::sort(byDistance.begin(), byDistance.end());
  const std::vector<uint32_t> cycled{byDistance[0].second, byDistance[1].second, byDistance[2].second, 0};
  EXPECT_EQ(chosen, cycled);
  std::vector<uint32_t> changes;
  for (size_t i = 0; i < cycled.size(); ++i)
    if (cycled[i] != (i ? cycled[i - 1] : monster)) changes.push_back(cycled[i]);
  EXPECT_EQ(Announced(announcedKeys), changes);

  // Looking round at the NPC with the right button, then her name plate:
  // the pointer over it names her (0x10000185 {NPC}, then {0} once it
  // leaves), never the friends list's event; a click selects her as a click
  // on her figure does ({2, NPC}) and her default action talks to her (63).
  HostInjectMouseMove(win_, cx, cy);
  Steps(1);
  HostInjectButton(win_, 2, true, cx, cy, false);
  Steps(1);
  for (int i = 0; i < 60; ++i) {
    const View v = CameraView();
    Vec3 npc{};
    InContext([&] { AvGetAgentPos(kNpcAgent, &npc); });
    const Vec2 look{v.target.x - v.eye.x, v.target.y - v.eye.y}, toNpc{npc.x - v.eye.x, npc.y - v.eye.y};
    const float angle = std::atan2(look.x * toNpc.y - look.y * toNpc.x, look.x * toNpc.x + look.y * toNpc.y);
    if (std::abs(angle) < 0.05f) break;
    // Counter-clockwise (positive) is a drag to the left.
    const int32_t dx = int32_t(std::clamp(-angle * 400.0f, -40.0f, 40.0f));
    LookDrag(dx ? dx : (angle > 0 ? -1 : 1), 1);
  }
  HostInjectButton(win_, 2, false, cx, cy, false);
  HostInjectKey(win_, kScanNames, false, true);
  Steps(10);
  const Pixel plate = PlatePixel(kNpcAgent);
  ASSERT_GE(plate.x, 0) << "no name plate over the NPC";
  const size_t requestsBeforePlate = Requests().size();
  // The look round may leave her plate under the pointer: the pointer leaves
  // first, so that the move onto the plate names her whatever the look did.
  HostInjectMouseMove(win_, 8, 8);
  Steps(3);
  const size_t hoversBefore = Events().Of<GameEvtGmLabelHover>().size();
  HostInjectMouseMove(win_, plate.x, plate.y);
  Steps(3);
  Click(plate);
  Steps(3);
  HostInjectMouseMove(win_, 8, 8);
  Steps(3);
  HostInjectKey(win_, kScanNames, false, false);
  std::vector<uint32_t> named;
  const auto hovers = Events().Of<GameEvtGmLabelHover>();
  for (size_t i = hoversBefore; i < hovers.size(); ++i) named.push_back(hovers[i]->RecordAs<GameEvtGmLabelHover>()->agent);
  EXPECT_EQ(named, (std::vector<uint32_t>{kNpcAgent, 0}));
  EXPECT_TRUE(Events().Of<GameEvtFriendAdded>().empty());
  EXPECT_EQ(Selected(), (std::vector<uint32_t>{GM_SELECT_CLICK, monster, GM_SELECT_CLICK, kNpcAgent}));
  uint32_t target = 0;
  InContext([&] { target = AvGetChosenTarget(); });
  EXPECT_EQ(target, kNpcAgent);
  EXPECT_EQ(Requests().size(), requestsBeforePlate + 1) << "the talk";

  // A left click on the ground a little above the middle: the walk there.
  const size_t beforeClick = Requests().size();
  const Vec2 from = PlayerAt();
  const View aim = CameraView();
  const Vec2 ahead{aim.target.x - aim.eye.x, aim.target.y - aim.eye.y};
  Click(Pixel{cx - 60, cy - int32_t(h / 20)});
  Steps(150);
  got = Requests();
  ASSERT_EQ(got.size(), beforeClick + 1) << "one request for the click";
  // The hit lies ahead along the camera's view, and the player walked to it.
  const Vec2 hit{Word(got.back(), 1), Word(got.back(), 2)};
  const Vec2 to{hit.x - from.x, hit.y - from.y};
  const float view = std::hypot(ahead.x, ahead.y), reach = std::hypot(to.x, to.y);
  ASSERT_GT(reach, 10);
  EXPECT_GT((to.x * ahead.x + to.y * ahead.y) / (view * reach), 0.95f) << "the hit is not ahead of the view";
  const Vec2 arrived = PlayerAt();
  EXPECT_NEAR(arrived.x, hit.x, 2);
  EXPECT_NEAR(arrived.y, hit.y, 2);

  // Leaving with the quit key's dialog and its character-selection button:
  // the view's end plays the leaving sound, tells the UI (0x1000009B) and
  // takes every label frame and the camera's controller with it; the
  // character selection comes back.
  ASSERT_TRUE(Events().Of<GameEvtUiLeaveGame>().empty());
  InContext([] { ASSERT_FALSE(WsSound::Played(kLeaveSound, kLeaveSoundFlags)); });
  Key(kScanQuit);
  Steps(3);
  Pixel button{-1, -1};
  InContext([&] {
    const FrId dialog = FrGetChild(UiKitFind("Root"), UI_ROOT_QUIT);
    button = FramePixel(dialog ? FrGetChild(dialog, 4) : 0);
  });
  ASSERT_GE(button.x, 0) << "no quit dialog with its character-selection button";
  Click(button);
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
  bool viewsLeave = false;
  for (const GameEvtKept* e : Events().Of<GameEvtUiLeaveGame>()) viewsLeave |= e->RecordAs<GameEvtUiLeaveGame>()->request == 0;
  EXPECT_TRUE(viewsLeave) << "the view's end said nothing";
  InContext([] {
    EXPECT_EQ(GmViewGetFrame(), 0u);
    EXPECT_EQ(AtAttachmentCount(), 0u);
    EXPECT_EQ(GmCamGet()->controller, nullptr);
    EXPECT_TRUE(WsSound::Played(kLeaveSound, kLeaveSoundFlags)) << "the leaving sound";
  });

  EXPECT_EQ(GameServer().Log().Failures(), std::vector<std::string>{});
  const std::string diff = GmSceneRequestsDiff(want, got);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
