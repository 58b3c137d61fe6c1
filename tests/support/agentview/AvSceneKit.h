#pragma once
// The scene of `make run` (support/gameui/GmScene.h) on the agent view's
// fixture: the run's composite catalogue in the archive, the script's
// instance and character messages (the player number, records, parts,
// players, agents, the own agent's report) delivered on the protocol rig, the
// game camera following the player's agent and movement input on the
// program's own neighbours. The map's messages are the road's: the agent
// view's map stands in for the demo map. The game view is stood in by a bare
// frame over the 512 x 384 screen, adopted as the view (GmViewTestAdopt) and
// up before the agents arrive: the view's own handlers get the events it
// listens to for selection, the own stop and the labels, its key handler
// takes actions, its mouse handler the pointer, its cursor evaluation and
// the labels' placement run each drawn frame, and destroying it runs the
// view's own end.
//   Frame(ms)  one frame: the camera, movement input, the client's requests
//              recorded and answered by the walk responder, the server's
//              clock, the client world and the views after it.
//   ClickAgent  a left click on an agent's middle on the screen, picked as
//              the game view picks, so its core action runs as in the
//              program.
#include "Base/rtl/MemApi.h"
#include "Game/View/GmViewApi.h"
#include "support/agentview/AvKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmScene.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GmCamState;

class AvSceneKit : public AvKit {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The demo map of `make run` (as tools/content writes it: its terrain
  // textures, models, lights and environment) in place of the agent view's
  // forge map, for tests that look at the scene's pixels; asked by SetUp.
  virtual bool OnDemoMap() const { return false; }
  // The composite catalogue the archive carries (the world's, as `make run`
  // serves it); a scene may give its models more to play.
  virtual ContentCompositeCatalogue Catalogue() const { return ContentCompositeCatalogueForWorld(); }

  void Frame(uint32_t ms);
  void Frames(uint32_t count, uint32_t ms) {
    for (uint32_t i = 0; i < count; ++i) Frame(ms);
  }
  static Vec2 Where(uint32_t agent);
  // The agent's character view has a model that loaded.
  static bool ModelLoaded(uint32_t agent);
  static const GmCamState& Camera();
  // The screen point (-1 to 1 each way) of the middle of an agent's view at
  // the current camera (Look).
  static Vec2 ScreenOf(uint32_t agent);
  void ClickAgent(uint32_t agent);
  // The pointer moved to a screen point over the view, as the game view's
  // mouse handler takes it.
  void PointAt(Vec2 point);
  // One drawn frame of the view: the camera's view on the stacks (Look), the
  // views collected, the cursor evaluated (GmViewUpdateCursor), the labels
  // placed on the stacks as the game view sets them (AtAvoidUpdate) and the
  // framework's frame run (the label frames tick, lay out and draw).
  void DrawnFrame(uint32_t ms);
  // The camera's view on the stacks as the game view sets them (the labels
  // read them; picks here read Look's).
  void ViewStacks();
  // A key-binding action pressed (and released) as the game view's key
  // handler takes it, with the key flags of the press (0x4 reverses).
  void Action(uint32_t action, uint32_t keyFlags = 0) { Press(action, keyFlags), Release(action); }
  void Press(uint32_t action, uint32_t keyFlags = 0);
  void Release(uint32_t action);

  // The server names the scene's map an explorable (instance type 1) rather
  // than the script's outpost, and the agent view starts on it: foes are
  // targeted and their names shown there.
  void AsExplorable();
  // Leaving the map: the view destroyed as the Game frame destroys it (its
  // own end runs, GmViewDestroy).
  void Leave();
  // From now on the view's own per-frame handlers run on the framework's
  // frame messages, as on the game view: 61 (GmViewSimulate: movement input,
  // the agent view and its clock), 60 (GmViewFrameUpdate: the camera, the
  // labels' placement) and 67 (GmViewRender: the map and the agents drawn on
  // the framework's device, the cursor evaluated). Frame stays the test's
  // own composition; ViewFrames drives these.
  void ViewDrives();
  // The picture tests' start (after SetUp, with a drawing chain): a 512 x 384
  // screen drawn and read back on the framework's device, the HUD hidden
  // (reason 1) so that the world, labels and rings show, the view driving.
  void DrawsTheWorldAt512x384();
  // `count` frames of `ms` each with the view driving: the clock and the
  // server's side (requests recorded and answered, the walk responder), then
  // the framework's frame. With `counts`, the heap calls made inside the
  // view's three handlers are added to it.
  void ViewFrames(uint32_t count, uint32_t ms, MemTestCounts* counts = nullptr);
  // The clock and the server's side of one of those frames: the context's
  // time and due timers, the client's requests recorded and answered, the
  // walk responder advanced.
  void ServerStep(uint32_t ms);
  // The bare frame standing in for the game view.
  FrId ViewStandIn() const { return view_; }
  // The ids of the recorded requests, in order.
  std::vector<uint32_t> RequestIds() const;
  // Word `index` of a record (the id is word 0) as a float.
  static float Word(const std::vector<uint8_t>& record, uint32_t index);

  GmScene scene;
  Vec3 eye{0, 0, 0}, target{0, 0, 0};
  float fov = 0;
  std::vector<std::vector<uint8_t>> requests;  // the client's messages, as the server parsed them
  std::vector<uint32_t> cursors;  // the view's cursor images as set (archive files; 0 cleared)

 private:
  void LoadDemoMap();

  FrId view_ = 0;
  GmViewWorld world_{};  // the program's world calls, the cursor recorded
  std::unique_ptr<PrDefaultsScope> prefs_;  // the view's key handler reads them
};
