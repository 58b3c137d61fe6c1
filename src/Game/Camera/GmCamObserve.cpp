// The observers' cameras: one that follows the observed agent (or the
// recorded entry of one without a view) and the automatic one that frames
// the group around it and looks towards the opposing crowd.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamInternal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGmCamObserveLift = 100;  // the observed point is 100 units above the feet
constexpr uint32_t kGmCamObserveKinds = 136;

// Height is negative upwards here, so subtracting the lift raises the point.
Vec3 GmCamObserveAgentGoal(uint32_t agent) {
  Vec3 p;
  AvGetAgentPos(agent, &p);
  p.z -= kGmCamObserveLift;
  return p;
}

}  // namespace

// The presence test comes before the group lookup. A result of 0 also means "exclude nobody" when
// it is passed on to Centroid.
uint32_t GmCamAgentGroup(uint32_t agent) { return agent && AgIsAgentPresent(agent) ? AgGetAgentGroupCode(agent) : 0; }

GmCamObserveCtl::GmCamObserveCtl(GmCamState* s, uint32_t observed, uint32_t entryAgent, bool automatic)
    : agent(observed) {
  GmCamSetMinDistance(s, automatic ? 500 : 150);
  GmCamSetMaxDistance(s, automatic ? 2250 : 1400);
  s->flags |= GM_CAM_NO_SIGHT | GM_CAM_SURFACE_FLOOR;
  // Only linked goals are replaced. GmCamSetGoals clears the link and leaves the saved yaw and
  // distance alone, so GmCamRestoreSaved can bring them back later.
  if (s->flags & GM_CAM_LINKED) {
    if (automatic)
      GmCamSetPitchCurve(s, 0.3926991f, 0.7853982f, 500, 2250);
    else
      GmCamSetPitchCurve(s, 0.2617994f, 0.6283185f, 150, 1400);
    GmCamSetHeightGoal(s, 0);
    const Vec3 d = Vec3Diff(s->target.current, s->eye.current);
    // Points that are not finite would give a useless yaw, so the yaw goal is then kept.
    const float yaw = std::isfinite(d.x) && std::isfinite(d.y) ? std::atan2(d.y, d.x) : s->yawGoal;
    GmCamSetGoals(s, yaw, automatic ? 500 : 700);
  }
  Vec3 goal;
  if (agent) {
    goal = GmCamObserveAgentGoal(agent);
  } else {
    // The rebuild builds no observer for an entry agent without an entry.
    ChCliMarkerInfo info;
    const int found = ChCliGetAgentEntry(entryAgent, &info);
    EDASSERTMSG(found, "GmCamObserveCtl: the entry agent has no recorded entry");
    const float ground =
        MapGetAltitude(PathPosition{info.point.x, info.point.y, int32_t(info.point.plane), nullptr}, 0);
    goal = {info.point.x, info.point.y, ground - kGmCamObserveLift};
  }
  target.goal = goal;
  // Starting from the camera's present target lets the view glide to the observed point instead of
  // jumping there.
  target.current = std::isfinite(s->target.current.x) ? s->target.current : goal;
}

bool GmCamObserveCtl::Update(GmCamState* s, float dt, uint32_t followed) {
  EDASSERTMSG(followed == agent, "GmCamObserveCtl: updated with another agent");
  // Without an agent the goal set by the constructor stays for good.
  const Vec3 goal = agent ? GmCamObserveAgentGoal(agent) : target.goal;
  GmCamSmoothStep(&target, dt, GM_CAM_UNSET, 2.5f, goal, false);
  GmCamOrbit(s, dt, 6.0f, target.current, {0, 1}, GmCamGetFovSetting());
  return true;
}

// The distance goal itself is not touched: one of 1400 is cut to 900 by the clamp in the next
// GmCamOrbit.
void GmCamObserveCtl::Leave(GmCamState* s) {
  GmCamSetMaxDistance(s, GM_CAM_NORMAL_MAX);
  GmCamSetMinDistance(s, GM_CAM_NORMAL_MIN);
  s->flags &= ~(GM_CAM_NO_SIGHT | GM_CAM_SURFACE_FLOOR);
}

GmCamObserveAutoCtl::GmCamObserveAutoCtl(GmCamState* s, uint32_t observed, uint32_t entryAgent)
    : GmCamObserveCtl(s, observed, entryAgent, true) {}

Vec3 GmCamObserveAutoCtl::Centroid(const Vec3& c, float r0, float r1, uint32_t excluded) {
  // The list is scratch for both searches of one Update, so each call must find it empty and empty
  // it again before returning.
  EDASSERTMSG(agents.Count() == 0, "GmCamAgentCentroid: the agent list is in use");
  const float rect[4] = {c.x - r1, c.y - r1, c.x + r1, c.y + r1};
  AvListAgentsInRect(rect, kGmCamObserveKinds, &agents);
  Vec3 sum{0, 0, 0};
  uint32_t n = 0;
  for (uint32_t i = 0; i < agents.Count(); ++i) {
    const uint32_t a = agents[i];
    if (excluded && GmCamAgentGroup(a) == excluded) continue;
    Vec3 p;
    AvGetAgentPos(a, &p);
    const float dx = p.x - c.x, dy = p.y - c.y, d2 = dx * dx + dy * dy;
    // The square reaches beyond the circle at its corners, for r1 = 168 up to about 237 units, so
    // the distance is tested again here.
    if (d2 < r0 * r0 || d2 > r1 * r1) continue;
    Vec3AddTo(sum, p);
    ++n;
  }
  agents.SetCount(0);
  return n ? Vec3Scaled(sum, 1.0f / float(n)) : c;
}

bool GmCamObserveAutoCtl::Update(GmCamState* s, float dt, uint32_t followed) {
  EDASSERTMSG(followed == agent, "GmCamObserveAutoCtl: updated with another agent");
  Vec3 base = target.goal;
  if (agent) AvGetAgentPos(agent, &base);
  Vec3 g = Centroid(base, 0, 168, 0);
  // With no agent and nobody near, g is the old goal, which already holds the lift. Lifting it
  // again would raise the camera 100 units on every update.
  if (g.x != target.goal.x || g.y != target.goal.y || g.z != target.goal.z) g.z -= kGmCamObserveLift;

  // The opposing crowd, 1000 to 2000 units away, sets a look offset snapped to 45 degrees.
  const Vec3 o = Centroid(g, 1000, 2000, GmCamAgentGroup(agent));
  const float ox = o.x - g.x, oy = o.y - g.y;
  Vec2 look{0, 0};
  float L = 0;
  // An empty search returns g and so a zero offset. A crowd spread around the group can also
  // average out to less than 1000 units, and then no side is preferred.
  if (ox * ox + oy * oy > 1000000) {
    // The factors are 4/pi and pi/4: an angle of 1.0 becomes 1.27, rounds to 1 and gives 0.785.
    const float angle = float(MathRoundToInt(std::atan2(oy, ox) * 1.2732395f)) * 0.7853982f;
    look = {std::cos(angle), std::sin(angle)};
    L = 600;
  }
  const Vec3& eye = s->eye.current;
  float yaw = s->yawGoal;
  if (std::isfinite(eye.x) && std::isfinite(eye.y))
    yaw = std::atan2(look.y * L + g.y - eye.y, look.x * L + g.x - eye.x);
  const float far = Vec3LengthSq(Vec3Diff(g, s->target.current));
  // The negated test also picks the wide distance when the target is not finite.
  const float D = !(far < 2000.0f * 2000.0f) ? 2250.0f : 500.0f;
  // The pitch is taken from the curve by hand because GmCamAddPitch below switches the state to
  // manual pitch, after which GmCamOrbit no longer follows the curve.
  const float pitch = GmCamAutoPitch(s, D);

  const float dy = GmCamAngleWrap(yaw - s->yawGoal);
  const float dp = pitch - s->pitchGoal;
  const float dd = D - s->distanceGoal;
  // Within pi/16 (11.25 degrees) the weight fades to 0, so small changes of the group do not keep
  // turning the camera. Beyond that it grows to 2.
  turnWeight = std::fabs(dy) <= 0.19634955f ? std::max(turnWeight - dt, 0.0f) : std::min(turnWeight + dt, 2.0f);
  // The user's input suspends the automatic turning for 2 seconds; it returns over 5.
  const float k = s->sinceInput >= 7 ? 1.0f : std::max(s->sinceInput - 2, 0.0f) * 0.2f;
  // With 4.5 seconds since input k is 0.5; at weight 2 and dt 0.02 the goal moves by 2% of dy. An
  // unset yaw goal makes dy non-finite and is left for GmCamOrbit to fill.
  if (std::isfinite(dy)) GmCamAddYaw(s, std::min(k * turnWeight * dt, 1.0f) * dy, false);
  GmCamAddPitch(s, std::min(k * dt, 1.0f) * dp, false);
  GmCamAddDistance(s, std::min(k * dt, 1.0f) * dd, false);

  // 28224 is 168 squared, the radius of the group search.
  const bool near = Vec3LengthSq(Vec3Diff(s->target.current, g)) <= 28224;
  moveWeight = near ? std::max(moveWeight - dt, 0.0f) : std::min(moveWeight + dt, 2.0f);
  const float zoom = s->distanceGoal * 0.002f;
  // The speed limit grows with the square of the zoom: 300 units per second at distance 500, and
  // the capped 1800 at 2250.
  GmCamSmoothStep(&target, dt, std::min(zoom * zoom, 6.0f) * 300, moveWeight * 0.8f, g, false);
  GmCamOrbit(s, dt, 6.0f, target.current, {0, 1}, GmCamGetFovSetting());
  return true;
}
