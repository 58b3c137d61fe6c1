#pragma once
// A recording stand-in for movement input's neighbours (the character
// client, the agent view, the ray through the map and the game camera): it
// answers from its fields and keeps every call that hands something over as
// one line of text, numbers to two decimals:
//   move (x,y) f1 d768 s0 a1    ChCliMovePlayer(direction, forward, distance, side, announce)
//   turn 0.425                  ChCliSetTurnRate (three decimals)
//   face (x,y)                  ChCliSetPlayerFacing (also what Facing() answers next)
//   goto (x,y,plane)            ChCliGoToPoint (message 68)
//   stop                        ChCliSendPointMsg77 (message 77)
//   server-goto (x,y,plane)     ChCliSendGoToPoint (message 78)
//   marker (x,y,plane)          AvShowMoveMarker
//   cam 4=1                     GmCamSetRequest(4, 1)
//   cam turn-timer              GmCamResetTurnTimer
// Installed for its lifetime (GmWalkTestSetPeers).
#include "Game/View/GmWalkInternal.h"

#include <string>
#include <vector>

class GmWalkRecorder : public GmWalkPeers {
 public:
  GmWalkRecorder();
  ~GmWalkRecorder() override;
  GmWalkRecorder(const GmWalkRecorder&) = delete;
  GmWalkRecorder& operator=(const GmWalkRecorder&) = delete;

  // The lines since the last Take, and forgets them.
  std::vector<std::string> Take();
  // The lines beginning with `prefix` since the last Take (kept).
  std::vector<std::string> Lines(const std::string& prefix) const;

  uint32_t AgentOf(uint32_t player) override;
  Vec2 Facing() override { return facing; }
  void SetFacing(Vec2 direction) override;
  void SetTurn(float rate) override;
  void Move(Vec2 direction, int32_t forward, float distance, int32_t side, uint32_t announce) override;
  void GoTo(const AgPos& point) override;
  void Stop() override;
  void ServerGoTo(const AgPos& point) override;
  uint32_t MoveLocked() override { return moveLocked; }
  AgPos Position(uint32_t agent) override;
  uint32_t HasView(uint32_t agent) override { return agent == kAgent && hasView; }
  Vec3 Motion(uint32_t) override { return motion; }
  void ShowMarker(const AgPos& point) override;
  Vec3 ScreenToWorld(int far, Vec2 point) override;
  bool Intersect(const Vec3& origin, const Vec3& direction, Vec3* hit, uint32_t* plane) override;
  const MapMissionEntry* MissionEntry(uint32_t list, uint32_t index) override;
  void CamRequest(uint32_t index, uint32_t value) override;
  Vec3 CamViewVector() override { return view; }
  uint32_t CamFreeLook() override { return freeLook; }
  void CamResetTurnTimer() override;

  // The player number the character client knows, and its agent.
  static constexpr uint32_t kPlayer = 3;
  static constexpr uint32_t kAgent = 40;

  uint32_t hasView = 1;
  AgPos position{100, 200, 0, 0};
  Vec2 facing{0, 1};
  Vec3 motion{0, 0, 0};
  uint32_t moveLocked = 0;
  // The camera looks along +y, tilted down; no free look.
  Vec3 view{0, 300, 100};
  uint32_t freeLook = 0;
  // A mouse point (x, y) lies over the ground point (x, y) of plane
  // `hitPlane`; without `hits` the ray finds nothing.
  bool hits = true;
  uint32_t hitPlane = 2;
  // The last ray: where it started and its direction.
  Vec3 rayOrigin{0, 0, 0}, rayDirection{0, 0, 0};
  std::vector<MapMissionEntry> entries;  // mission list 1
  // The camera requests as last set.
  uint32_t requests[11] = {};

 private:
  void Line(const std::string& text);
  std::vector<std::string> lines_;
};
