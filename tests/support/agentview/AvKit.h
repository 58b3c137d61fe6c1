#pragma once
// The agent view's test fixture: the world-state kit's core (WsKitCore: the
// frame kit, the protocol rig, game events, log lines, sound devices) with the
// real agent view (XqAgentView, never the recorder) over a real map: the
// world services table stays at its defaults. It adds
//   archive    the in-memory archive layer holding the test models and the map;
//   the map    a small map from the map forge (below), loaded as the current
//              map; Look steps a whole map frame (MapUpdate and the draw
//              passes, which build the props' models) at the test camera and
//              sets the camera stacks that picking reads and the agent view's
//              camera;
//   models     the test character (AvKitCharacter: reference points 0-2, link
//              points) and a small part model, served by file id;
//   agents     Agent(): an agent of the agent world at a point;
//   views      AvTestView: a view of a chosen kind, model, filter answer and
//              number of part models.
// The view manager is started at SetUp and shut down at TearDown.
#include "Engine/Agent/AgentApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/agentview/AvTestView.h"
#include "support/fakes/MemArchive.h"
#include "support/worldstate/WsKitCore.h"

#include <vector>

// ---- The map ----------------------------------------------------------------------------------
// 6144 units square around the origin, z growing downward, ground heights on
// 16-unit steps:
//   flat   x < 0, y > 0: the ground at AV_KIT_GROUND, a house at AV_KIT_HOUSE
//          whose roof is the prop plane (AvKit::RoofPlane());
//   pond   x < 0, y < 0: a basin under the water level, deepest at its centre;
//   slope  x > 0: rising eastward from the flat, AV_KIT_SLOPE a unit;
//   hill   on the slope around AV_KIT_HILL;
//   env    the environment's defaults and one small tagged region
//          (AV_KIT_ENV_TAG) in the far corner with a fog of its own.
constexpr uint32_t AV_KIT_MAP_FILE = 0x3F00F;
constexpr float AV_KIT_GROUND = -160;
constexpr float AV_KIT_FLAT[2] = {-2000, 1900};  // open flat ground, the house 1500 units away
constexpr float AV_KIT_HOUSE[2] = {-1400, 500};
constexpr uint32_t AV_KIT_HOUSE_KEY = 100;
constexpr float AV_KIT_ROOF = AV_KIT_GROUND - 400;  // the house's roof, over the ground
constexpr float AV_KIT_SLOPE = 1.0f / 3;
constexpr float AV_KIT_HILL[2] = {1536, -1536};
constexpr float AV_KIT_HILL_RADIUS = 900, AV_KIT_HILL_HEIGHT = 600;
constexpr float AV_KIT_POND[2] = {-1536, -1536};
constexpr float AV_KIT_POND_RADIUS = 1000, AV_KIT_POND_BOTTOM = 300;
constexpr float AV_KIT_WATER_LEVEL = -40;
// The environment's tagged region (far in a corner) and its fog's start.
constexpr uint16_t AV_KIT_ENV_TAG = 7;
constexpr uint32_t AV_KIT_TAGGED_FOG_START = 800;
// The terrain's height at a point as the map stores it.
float AvKitMapHeight(float x, float y);
// A texture's top level as the back end reads it (ARGB 8888, row by row), and its size.
std::vector<uint32_t> AvKitTexels(HGrTexture texture, uint32_t* width = nullptr, uint32_t* height = nullptr);
// Texels of the character views' bar texture (rows of 32: the filled rows
// white, the empty ones translucent dark grey, framed in black) and of the
// target's marker (a yellow triangle pointing down), for ContentPartTexture.
uint32_t AvKitBarTexel(uint32_t x, uint32_t y, uint32_t level);
uint32_t AvKitMarkerTexel(uint32_t x, uint32_t y, uint32_t level);
// Puts the map and the files it names into the archive.
void AvKitPutMap(MemArchive* archive);

class MapFrameScope;

class AvKit : public WsKitCore {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An agent of the agent world standing at (x, y) on `plane`, facing (fx, fy).
  static void Agent(uint32_t id, float x, float y, uint32_t plane = 0, float fx = 1, float fy = 0);
  // A character of the agent world and the character client (an NPC record
  // of its own) standing at (x, y); no view yet.
  static void CharAgent(uint32_t id, float x = AV_KIT_FLAT[0], float y = AV_KIT_FLAT[1]);
  // The same with the name the server gives it (message 156), the one the
  // character client answers for the agent; `encoded` false sends it as
  // plain text, as a faulty server might.
  void NamedCharAgent(uint32_t id, const char16_t* name, bool encoded = true);
  // A test view of a new agent at (x, y), added to the manager.
  AvTestView* View(uint32_t id, float x, float y, uint32_t kind = AV_KIND_CHAR, uint32_t parts = 0);
  // The camera at `eye` looking at `target` (z grows downward): the view
  // stacks, the map's visibility, the agent view's camera.
  void Look(const Vec3& eye, const Vec3& target);
  // One collection of the views' models at the current camera.
  void Collect(float time = 0);
  // The altitude (smaller z is higher) at a point of `plane`, searched within `radius`.
  static float Ground(float x, float y, float radius = 1, uint32_t plane = 0);
  // The open flat ground's point.
  static Vec2 Flat() { return {AV_KIT_FLAT[0], AV_KIT_FLAT[1]}; }
  // Loads the map (again) from its expansion in the archive.
  static void LoadMap();
  // The path plane of the house's roof.
  static uint32_t RoofPlane();
  // Loads a map of the forge's parameters alone, `width` x `height` units
  // from the origin, and starts the view manager again over it.
  void LoadBareMap(float width, float height);

  // The frame kit's device made `size` x `size` and current, for pictures and
  // draw checks on the drawing chain.
  void SquareDevice(uint32_t size);
  // A character view of `allegiance` for a new agent at (x, y) with the kit's
  // model (80 units tall); null when the manager refused it.
  AvCharView* KitChar(uint32_t id, float x, float y, uint32_t allegiance);

  MemArchive archive;
  ModelDrawList drawn{64};
  HGrDevice device = nullptr;

 private:
  HandleRec* archiveHandle_ = nullptr;
  MapFrameScope* frameScope_ = nullptr;  // the sound listener and model view put back
  Array<HandleRec*> mapDrawn_{64};
};
