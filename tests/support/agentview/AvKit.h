#pragma once
// The agent view's test fixture: the world-state kit's core (WsKitCore: the
// frame kit, the protocol rig, game events, log lines, sound devices) with the
// real agent view (XqGameAgentView, never the recorder) over a real map: the
// world services table stays at its defaults. It adds
//   archive    the in-memory archive layer holding the test models and the map;
//   the map    the demo map (hills, valleys, a lake, buildings with prop
//              planes), loaded as the current map and stepped with MapUpdate
//              at the test camera (Look), which also sets the camera stacks
//              that picking reads and the agent view's camera;
//   models     the test character (AvKitCharacter: reference points 0-2, link
//              points) and a small part model, served by file id;
//   agents     Agent(): an agent of the agent world at a point;
//   views      AvTestView: a view of a chosen kind, model, filter answer and
//              number of part models.
// The view manager is started at SetUp and shut down at TearDown.
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/content/ContentDemoMap.h"
#include "support/agentview/AvTestView.h"
#include "support/fakes/MemArchive.h"
#include "support/worldstate/WsKitCore.h"

class AvKit : public WsKitCore {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An agent of the agent world standing at (x, y) on `plane`, facing (fx, fy).
  static void Agent(uint32_t id, float x, float y, uint32_t plane = 0, float fx = 1, float fy = 0);
  // A test view of a new agent at (x, y), added to the manager.
  AvTestView* View(uint32_t id, float x, float y, uint32_t kind = AV_KIND_CHAR, uint32_t parts = 0);
  // The camera at `eye` looking at `target` (z grows downward): the view
  // stacks, the map's visibility, the agent view's camera.
  void Look(const Vec3& eye, const Vec3& target);
  // One collection of the views' models at the current camera.
  void Collect(float time = 0);
  // The ground altitude (smaller z is higher) at a point of the ground,
  // searched within `radius`.
  static float Ground(float x, float y, float radius = 1);
  // A point of the map's dry ground, away from the lake and the buildings.
  Vec2 DryPoint() const;

  MemArchive archive;
  ContentDemoMap demo;
  ModelDrawList drawn{64};
  HGrDevice device = nullptr;

 private:
  HandleRec* archiveHandle_ = nullptr;
};
