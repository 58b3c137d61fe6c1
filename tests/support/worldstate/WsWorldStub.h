#pragma once
// The world around the world-state clients, behind the world services table
// (WorldSvcApi.h) while a stub lives:
//   WsMapStub       a flat rectangle of one altitude: path distances are
//                   straight-line distances, a path's way points are its two
//                   ends, obstacles are circles the test places, a line of
//                   sight is hit where it first enters one; every map,
//                   environment, prop and post-processing call is recorded.
//                   It also stands in for the map's side of the mission
//                   block: its environment fade and fireworks are recorded,
//                   its music requests go to the procedure in its music slot
//                   (MapSetMusicHook), and are dropped while that is empty.
//   WsDownloadRecorder  file requests with their flags; a wait for files
//                   stays until the test completes (or the caller cancels) it.
// The sight queries have no entry in the table yet: a client that needs one
// adds the entry (its default the real function, or null while the map has
// none) and points the stub's table at the stub's answer here.
// A stub made inside another's life stands in until it ends; for the game
// thread only. No test framework.
#include "Engine/Agent/WorldSvcApi.h"
#include "support/MsgRecordedCall.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MsWorld;

struct WsObstacle {
  Vec2 centre;
  float radius;
};

class WsMapStub {
 public:
  MapRect rect{-1000, -1000, 1000, 1000};
  int mapId = 1;
  bool exists = true;
  bool pathUpToDate = true;
  float altitude = 0;
  std::vector<WsObstacle> obstacles;
  MsgCallLog calls;  // environment, renderer, prop, cinematic mode, post-processing and model preload calls
  void (*music)(uint32_t entry) = nullptr;  // the music slot
  // The props given an owner and a tint procedure (MapPropSetTintOwner), by
  // key: a test calls the procedure as the props would when they load a texture.
  struct PropTint {
    uint32_t owner;
    MapPropTintProc tint;
  };
  std::map<uint32_t, PropTint> propTints;

  bool Inside(Vec2 p) const { return p.x >= rect.x0 && p.x <= rect.x1 && p.y >= rect.y0 && p.y <= rect.y1; }
  // The path distance from a to b: straight, or -1 when either end is off the map.
  float PathDistance(Vec2 a, Vec2 b) const;
  // The way points of a path from a to b: both ends (none off the map).
  std::vector<Vec2> WayPoints(Vec2 a, Vec2 b) const;
  // The obstacle that holds `p` (index), or -1.
  int ObstacleAt(Vec2 p) const;
  // Whether the sight from a to b is hit; `hit` gets the first point where
  // it enters an obstacle.
  bool SightHit(Vec2 a, Vec2 b, Vec2* hit) const;
  float Altitude(Vec2) const { return altitude; }

  // Path queries. The ground is plane 0 except inside a `raised` circle,
  // which is plane 1.
  std::vector<WsObstacle> raised;
  // On the rectangle and in no obstacle.
  bool Pathable(Vec2 p) const { return Inside(p) && ObstacleAt(p) < 0; }
  // Seconds until a circle of `radius` at p moving with v touches an obstacle
  // (0 when it overlaps one it moves toward, 1e30 when none); the obstacle
  // goes out.
  float LineWalk(Vec2 p, Vec2 v, float radius, Vec2* centre, float* obstacleRadius) const;
  // A walk from p along d: p and `walkSteps` evenly spaced points up to
  // p + d, on the planes they lie on; none when either end is off the
  // rectangle or while `refuseWalks` is set.
  std::vector<AgPos> Walk(const AgPos& p, Vec2 d) const;
  uint32_t walkSteps = 1;
  bool refuseWalks = false;
  // The path distance and the walk to a point answer over the straight
  // distance (limit + 1 and no walk beyond the limit or off the map). They
  // and the walk along a direction count their calls, and the calls that
  // named a plane beyond `pathPlanes`; `distanceQueries` counts the path
  // distance's alone.
  uint32_t pathPlanes = 2;
  uint32_t pathQueries = 0;
  uint32_t planesBeyond = 0;
  uint32_t distanceQueries = 0;
  void NotePlanes(const AgPos& a, const AgPos& b);
};

class WsDownloadRecorder {
 public:
  struct Request {
    std::vector<uint32_t> ids;
    uint32_t flags;
  };
  struct Wait {
    DnWaitProc proc;
    int list;
  };
  std::vector<Request> requests;
  std::vector<Wait> waits;
  MsgCallLog calls;  // flushes, pauses, the track query
  bool trackIsMode2 = false;

  // Runs wait `index` (its procedure, once) and forgets it; false when there is none.
  bool Complete(size_t index = 0);
  // Runs every wait, including those the runs add; how many ran.
  size_t CompleteAll();
};

// Puts the stubs behind the world services table while it lives.
class WsWorldStub {
 public:
  WsWorldStub();
  ~WsWorldStub();
  WsWorldStub(const WsWorldStub&) = delete;
  WsWorldStub& operator=(const WsWorldStub&) = delete;

  WsMapStub map;
  WsDownloadRecorder downloads;
  // The model files asked to be read ahead (ModelPreloadFile), in order.
  std::vector<std::u16string> modelPreloads;

 private:
  const WorldSvc* saved_;
  WsWorldStub* savedStub_;
  MsWorld* savedMsWorld_;
};
