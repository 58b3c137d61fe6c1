// Movement input's neighbours as the program has them.
#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/View/GmWalkInternal.h"

// Each method hands its call to one function of the character client, agent world, agent view,
// renderer, map or game camera, and the class holds no state. The bodies only change the form of
// the data: a Vec2 becomes a two-float array with x first, and out parameters become return
// values.
uint32_t GmWalkPeers::AgentOf(uint32_t player) { return ChCliGetAgentChar(player); }
Vec2 GmWalkPeers::Facing() {
  float f[2];
  ChCliGetPlayerFacing(f);
  return Vec2{f[0], f[1]};
}
void GmWalkPeers::SetFacing(Vec2 direction) {
  const float f[2] = {direction.x, direction.y};
  ChCliSetPlayerFacing(f);
}
void GmWalkPeers::SetTurn(float rate) { ChCliSetTurnRate(rate); }
void GmWalkPeers::Move(Vec2 direction, int32_t forward, float distance, int32_t side, uint32_t announce) {
  const float d[2] = {direction.x, direction.y};
  ChCliMovePlayer(d, forward, distance, side, announce);
}
void GmWalkPeers::GoTo(const AgPos& point) { ChCliGoToPoint(&point); }
// Sends point message 77; GmWalkClearDestination relies on it to end a walk.
void GmWalkPeers::Stop() { ChCliSendPointMsg77(); }
void GmWalkPeers::ServerGoTo(const AgPos& point) { ChCliSendGoToPoint(&point); }
uint32_t GmWalkPeers::MoveLocked() { return ChCliIsPlayerMoveLocked(); }
AgPos GmWalkPeers::Position(uint32_t agent) {
  // Zeroed first, so a field the call does not write reads 0.
  AgPos p{};
  AgGetAgentPosition4(&p, agent);
  return p;
}
uint32_t GmWalkPeers::HasView(uint32_t agent) { return AvViewedAgentFlag(agent); }
Vec3 GmWalkPeers::Motion(uint32_t agent) {
  // Starts as no motion, which is what the caller gets if the agent view writes nothing.
  Vec3 v{0, 0, 0};
  AvGetAgentVelocity(agent, &v);
  return v;
}
// The plane goes along with x and y, so the marker is tied to the same ground level as the point.
void GmWalkPeers::ShowMarker(const AgPos& point) { AvShowMoveMarker(point.x, point.y, point.plane); }
Vec3 GmWalkPeers::ScreenToWorld(int far, Vec2 point) { return GrTransScreenToWorld(far, point.x, point.y); }
bool GmWalkPeers::Intersect(const Vec3& origin, const Vec3& direction, Vec3* hit, uint32_t* plane) {
  return MapIntersectSegment(origin, direction, hit, plane);
}
const MapMissionEntry* GmWalkPeers::MissionEntry(uint32_t list, uint32_t index) {
  return MapMissionGetEntry(list, index);
}
void GmWalkPeers::CamRequest(uint32_t index, uint32_t value) { GmCamSetRequest(index, value); }
Vec3 GmWalkPeers::CamViewVector() { return GmCamGetViewVector(0); }
uint32_t GmWalkPeers::CamFreeLook() { return GmCamIsFreeLook(); }
void GmWalkPeers::CamResetTurnTimer() { GmCamResetTurnTimer(); }
