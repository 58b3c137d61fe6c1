// The base of every agent view: position and facing followed from the agent
// world, ground height, picking bounds, the distance fade, the display flags
// with the label events they imply, and the floating texts over the agent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvInternal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAvTwoPi = 6.2831853f;
constexpr float kAvPi = 3.14159265f;
constexpr float kAvSnapAngle = 0.017453292f;   // one degree
constexpr float kAvMinTurnRate = 5.0f;          // radians a second
// Turn's rate is this times the angle left, so half a turn starts at about 20 radians a second.
// Below about 0.785 radians (45 degrees) the product drops under kAvMinTurnRate, which then takes
// over.
constexpr float kAvTurnRatePerAngle = 6.3661976f;
constexpr float kAvNearFocusSq = 2250000.0f;    // 1500 units
constexpr float kAvFadePerUnit = 0.004f;        // of the requested opacity, beyond the fade start
constexpr uint32_t kAvModelPitchFlag = 0x8;     // model file flag: pitch along the slope
constexpr uint32_t kAvHoverEffect = 5;

// One of these flags is enough to show the label, even over AV_FLAG_NO_LABEL; only AV_FLAG_HIDDEN
// beats them.
constexpr uint32_t kAvLabelBy = AV_FLAG_HIGHLIGHT | AV_FLAG_HOVERED | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET |
                                AV_FLAG_FILTER_A;

// fmod keeps the sign of its input, so a negative remainder gets one full turn added: -1 becomes
// about 5.283.
float AvWrapTwoPi(float a) {
  a = std::fmod(a, kAvTwoPi);
  return a < 0 ? a + kAvTwoPi : a;
}
// Shifts by half a turn, wraps and shifts back, which turns a difference of two angles into the
// short way round: 6.0 becomes about -0.283.
float AvWrapPi(float a) {
  a = AvWrapTwoPi(a + kAvPi) - kAvPi;
  return a;
}

// True when nothing but nearness to the focus, together with AV_FLAG_FILTER_B, keeps the label up.
bool AvProximityOnly(uint32_t f) { return AvLabelShown(f) && !(f & kAvLabelBy); }
// Hover outranks target, so a hovered target reports -4.
int32_t AvLabelClass(uint32_t f) {
  if (f & AV_FLAG_HOVERED) return -4;
  if (f & AV_FLAG_TARGET) return -5;
  return -6;
}

// The slot-point lookup's scratch: empty between calls.
Array<Vec3> s_avSlotPoints{16};

}  // namespace

bool AvLabelShown(uint32_t f) {
  if (f & AV_FLAG_HIDDEN) return false;
  if (f & kAvLabelBy) return true;
  return !(f & AV_FLAG_NO_LABEL) && (f & AV_FLAG_NEAR_FOCUS) && (f & AV_FLAG_FILTER_B);
}

// With id 0 the constructor stops after the list links, and position, facing and flags keep their
// defaults. Turn and Move also return early for such a view.
AvAgent::AvAgent(uint32_t id, uint32_t viewKind) : agentId(id), kind(viewKind) {
  links.view = this;
  ListLinkInit(&links.kindLink);
  ListLinkInit(&links.cycleLink);
  if (id == 0) return;
  if (AgentPresent()) {
    AgPos p{};
    AgGetAgentPosition4(&p, id);
    position = {p.x, p.y, 0};
    plane = p.plane;
    float heading[2] = {0, 0};
    AgGetPosition(id, heading);
    // A zero heading has no direction. The x axis stands in, so that Orient never divides by a
    // zero facing length.
    if (heading[0] == 0 && heading[1] == 0) heading[0] = 1;
    facing = {heading[0], heading[1]};
    float vx = 0, vy = 0;
    AgGetVelocity(&vx, &vy, id);
    velocity = {vx, vy, 0};
  }
  facingAngle = AvWrapTwoPi(std::atan2(facing.y, facing.x));
  forward = {facing.x, facing.y, 0};
  if (!AvViewsShown()) flags |= AV_FLAG_HIDDEN;
}

AvAgent::~AvAgent() {
  // The cycle link must already be undone by whoever destroys the view; the kind link is undone
  // here.
  EDASSERTMSG(!ListLinkIsLinked(&links.cycleLink), "AvAgent: a view destroyed in the cycle list");
  if (model) ReleaseModel();
  RemoveRing();
  // Listeners that were told of a shown label must hear that it is gone, and the flags still hold
  // that state here.
  if (AvLabelShown(flags)) GameEvtSend<GameEvtAvLabelHidden>(agentId);
  attached.UnlinkAll();
  ListLinkUnlink(&links.kindLink);
}

// Turn and Move both ask this on every update, so absentLogged_ limits the message to one per
// view.
bool AvAgent::AgentPresent() {
  if (AgIsAgentPresent(agentId)) return true;
  if (!absentLogged_) {
    LogMsg(2, "AvAgent (agent %u): the agent world does not know the agent; the view keeps its place", agentId);
    absentLogged_ = true;
  }
  return false;
}

void AvAgent::GetRingStyle(bool, uint32_t* colour, uint32_t* ringKind) {
  *colour = 0;
  *ringKind = 2;
}

// Either pointer may be null: LabelCheck asks for the second label only while the view is hovered.
void AvAgent::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) {
  if (label) *label = AvLabelInfo{};
  if (second) *second = AvLabelInfo{};
}

bool AvAgent::PassesFilter(uint32_t mask, uint32_t* priority) {
  *priority = 0;
  return (mask & kind) != 0;
}

// Bit i of the result answers filters[i]: passing the first and third of three gives 5. The count
// must not exceed 32, the width of the result.
uint32_t AvAgent::PassesFilters(const uint32_t* filters, uint32_t count) {
  uint32_t passed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t priority = 0;
    if (PassesFilter(filters[i], &priority)) passed |= 1u << i;
  }
  return passed;
}

void AvAgent::OnTrigger(IAgentView::CTrigger*) {}

bool AvAgent::DrawnThisFrame() const {
  const uint32_t frame = AvManagerFrame();
  return visStamp0 == frame || visStamp1 == frame;
}

// ---- Per-frame update --------------------------------------------------------------------------

void AvAgent::Update(float elapsed) {
  const bool turned = Turn(elapsed);
  // Both results are stored before they are tested. Joined directly with ||, a turning view would
  // skip Move and stop following its agent.
  const bool moved = Move();
  // Needs the x, y and plane that Move has just written. Orient further down in turn reads the
  // ground normal found here.
  QueryAltitude();
  position.z = groundHeight;
  if ((turned || moved) && model) {
    Orient();
    PlaceModel();
  }
  const Vec3 focus = AvManagerFocusPoint();
  const float dx = position.x - focus.x, dy = position.y - focus.y, dz = position.z - focus.z;
  const bool nearFocus = dx * dx + dy * dy + dz * dz < kAvNearFocusSq;
  if (nearFocus != ((flags & AV_FLAG_NEAR_FOCUS) != 0)) SetViewFlags(AV_FLAG_NEAR_FOCUS, nearFocus);
  if (ring) MapOverlaySet(ring, PathPosition{position.x, position.y, int32_t(plane), nullptr}, facing);
}

bool AvAgent::Turn(float elapsed) {
  if (agentId == 0 || !AgentPresent()) return false;
  float heading[2] = {0, 0};
  AgGetPosition(agentId, heading);
  if (heading[0] == 0 && heading[1] == 0) heading[0] = 1;
  // An exact comparison works because the snap below stores the agent's own heading, not one
  // recomputed from the angle.
  if (heading[0] == facing.x && heading[1] == facing.y) {
    flags &= ~(AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN);
    return false;
  }
  const float target = std::atan2(heading[1], heading[0]);
  // The sign picks the shorter direction, also across the wrap at zero.
  const float d = AvWrapPi(target - facingAngle);
  if (std::fabs(d) < kAvSnapAngle) {
    facingAngle = AvWrapTwoPi(target);
    facing = {heading[0], heading[1]};
  } else {
    // With 1 radian left the rate is about 6.37, so 0.02 seconds turn 0.127; with 0.5 left the
    // floor of 5 gives 0.1. The cap at the remaining angle keeps a long frame from overshooting.
    const float step = std::min(elapsed * std::max(kAvMinTurnRate, std::fabs(d) * kAvTurnRatePerAngle), std::fabs(d));
    facingAngle = AvWrapTwoPi(facingAngle + (d > 0 ? step : -step));
    facing = {std::cos(facingAngle), std::sin(facingAngle)};
  }
  flags &= ~(AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN);
  flags |= d > 0 ? AV_FLAG_TURN_UP : AV_FLAG_TURN_DOWN;
  return true;
}

bool AvAgent::Move() {
  if (agentId == 0 || !AgentPresent()) return false;
  AgPos p{};
  AgGetAgentPosition4(&p, agentId);
  if (p.x != position.x || p.y != position.y) {
    float vx = 0, vy = 0;
    AgGetVelocity(&vx, &vy, agentId);
    // Averaging with the previous value smooths the speed: from rest towards a steady 100 it reads
    // 50, 75, 87.5.
    velocity.x = (vx + velocity.x) * 0.5f;
    velocity.y = (vy + velocity.y) * 0.5f;
  } else {
    // A resting view on plane 0 has nothing to update. On other planes Move keeps returning true,
    // so Update orients and places the model every frame.
    if (velocity.x == 0 && velocity.y == 0 && velocity.z == 0 && p.plane == 0) return false;
    velocity = {0, 0, 0};
  }
  position.x = p.x;
  position.y = p.y;
  plane = p.plane;
  return true;
}

void AvAgent::QueryAltitude() {
  // lastQuery is written only when a query succeeds, so a place without an answer is asked again
  // on each call while groundHeight and groundNormal keep their last good values.
  const bool moved = position.x != lastQuery.x || position.y != lastQuery.y || plane != lastQuery.plane;
  if (!moved && !(plane != 0 && (flags & AV_FLAG_NO_GROUND))) return;
  float altitude = 0;
  Vec3 normal{0, 0, -1};
  const PathPosition at{position.x, position.y, int32_t(plane), nullptr};
  if (MapQueryAltitude(at, &altitude, PickBound().radius * 0.25f, &normal)) {
    lastQuery.x = position.x;
    lastQuery.y = position.y;
    lastQuery.plane = plane;
    groundNormal = normal;
    // z grows downward, so subtracting raises the view above the ground.
    groundHeight = altitude - AV_GROUND_LIFT;
    flags &= ~AV_FLAG_NO_GROUND;
  } else {
    flags |= AV_FLAG_NO_GROUND;
  }
}

// Sets forward and up from the facing: flat by default, tilted for a given up vector or for a
// model that pitches. PlaceModel must follow for the model to show it.
void AvAgent::Orient() {
  Vec3 f{facing.x, facing.y, 0};
  Vec3 u{0, 0, -1};
  const bool given = (flags & AV_FLAG_GIVEN_UP) != 0;
  if (given || (model && (ModelGetFileFlags(model) & kAvModelPitchFlag))) {
    if (given) {
      u = givenUp_;
    } else {
      // The normal's part along the facing: the model pitches with the slope and never rolls.
      const float ff = f.x * f.x + f.y * f.y;
      // Facing (1, 0) on a normal of (0.6, 0, -0.8) gives up (0.6, 0, -0.8) and forward (0.8, 0,
      // 0.6), nose down the slope. On a normal leaning purely sideways nf is 0 and the model stays
      // upright.
      const float nf = (groundNormal.x * f.x + groundNormal.y * f.y) / ff;
      u = {nf * f.x, nf * f.y, 0};
      // Rebuilds a unit vector from its horizontal part; max keeps a rounding error from putting a
      // negative number under the root.
      u.z = -std::sqrt(std::max(0.0f, 1 - (u.x * u.x + u.y * u.y)));
    }
    // Perpendicular to u by construction, since the dot product of the two cancels to 0. If it has
    // no length, the flat facing stays.
    Vec3 g{-f.x * u.z, -f.y * u.z, f.x * u.x + f.y * u.y};
    const float len = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    if (len > 0) f = {g.x / len, g.y / len, g.z / len};
  }
  forward = f;
  up = u;
}

// Update orients the model only on frames where the view turned or moved; this applies a change at
// once.
void AvAgent::Reorient() {
  Orient();
  if (model) PlaceModel();
}

void AvAgent::PlaceModel() {
  const float p[3] = {position.x, position.y, position.z};
  const float fw[3] = {forward.x, forward.y, forward.z};
  const float u[3] = {up.x, up.y, up.z};
  ModelSetPositionFwdUp(model, p, fw, u);
}

// ---- Model, scale, opacity ----------------------------------------------------------------

void AvAgent::SetModel(HModel newModel) {
  if (model) ReleaseModel();
  if (!newModel) return;
  // The view holds its own duplicate, which ReleaseModel later hands on for closing; the caller's
  // handle is not consumed.
  model = HandleDuplicate(newModel);
  for (uint32_t i = 0; i < 3; ++i) {
    float x = 0, y = 0, z = 0;
    ModelGetPoint(model, i, &x, &y, &z);
    // Stored already scaled, which is why SetScale multiplies the bounds by the ratio of new to
    // old scale.
    bounds[i] = {x * scale, (y - z) * scale};
  }
  QueryAltitude();
  position.z = groundHeight;
  Orient();
  PlaceModel();
  // DistanceFade sends an alpha only when the value changes, so a model set on a faded view has to
  // receive the current one here.
  if (currentOpacity != 255) ModelSetAlpha(model, currentOpacity);
}

void AvAgent::ReleaseModel() {
  EDASSERTMSG(model, "AvAgent: releasing the model of a view without one");
  // The handle goes to the manager for closing instead of being closed here, but the view forgets
  // it at once.
  AvManagerDeferClose(model);
  model = nullptr;
}

void AvAgent::SetScale(float s, bool apply) {
  // Zero counts as 1, which also keeps the stored scale from becoming a zero divisor on the next
  // call.
  if (s == 0) s = 1;
  const float factor = s / scale;
  for (AvBound& b : bounds) {
    b.radius *= factor;
    b.height *= factor;
  }
  scale = s;
  if (apply && model) ModelSetScale(model, s);
}

uint8_t AvAgent::DistanceFade() {
  const float d = AvSeqCameraDistance(position);
  uint32_t opacity = 0;
  if (d <= AV_VIEW_DISTANCE) {
    uint32_t b = requestedOpacity;
    // In a cinematic the requested opacity gives way to full, except for views flagged as faded.
    if (AvManagerTestGlobal(AV_GLOBAL_CINEMATIC) && !(flags & AV_FLAG_FADED)) b = 255;
    int32_t v = int32_t(b);
    // 100 units past the start, an opacity of 255 loses 102 and becomes 153. Whatever the request,
    // it reaches 0 at 250 units past the start, or at the view distance if that comes first.
    if (d > AV_FADE_START) v -= int32_t(std::lround((d - AV_FADE_START) * float(b) * kAvFadePerUnit));
    opacity = uint32_t(std::max(v, 0));
  }
  if (opacity != currentOpacity) {
    currentOpacity = uint8_t(opacity);
    if (model) ModelSetAlpha(model, opacity);
  }
  return currentOpacity;
}

void AvAgent::AttachPoint(uint32_t slot, Vec3* point) const {
  if ((flags & AV_FLAG_DRAWN) && model) {
    EDASSERTMSG(s_avSlotPoints.Count() == 0, "AvAgent: the slot-point scratch is in use");
    ModelSetSlotData(model, slot, &s_avSlotPoints, nullptr);
    const bool found = s_avSlotPoints.Count() != 0;
    if (found) *point = s_avSlotPoints[0];
    // Emptied before either way out, because the next call asserts that it finds the scratch
    // empty.
    s_avSlotPoints.SetCount(0);
    if (found) return;
  }
  *point = {position.x, position.y, position.z - PickBound().height * 0.5f};
}

// ---- Rays ------------------------------------------------------------------------------------

bool AvAgent::HitRay(const Vec3& o, const Vec3& d, float* distance) {
  if (currentOpacity == 0) return false;
  const AvBound& b = PickBound();
  // position.z is the feet, and as z grows downward the top is the smaller value.
  return AvHitCylinder(position, b.radius, position.z - b.height, position.z, o, d, distance);
}

// On entry distance holds the farthest hit accepted; on a hit it receives the nearer one, in
// multiples of d's length. From x = -10 along (1, 0, 0) at radius 2, the crossings are 8 and 12,
// and 8 is returned.
bool AvHitCylinder(const Vec3& centre, float radius, float top, float bottom, const Vec3& o, const Vec3& d,
                   float* distance) {
  const float ox = o.x - centre.x, oy = o.y - centre.y;
  const float a = d.x * d.x + d.y * d.y;
  const float c = ox * ox + oy * oy - radius * radius;
  if (a == 0) {
    // Straight up or down: through the cap the ray meets first.
    if (c > 0 || d.z == 0) return false;
    const float t = ((d.z > 0 ? top : bottom) - o.z) / d.z;
    if (t < 0 || t > *distance) return false;
    *distance = t;
    return true;
  }
  // Half of the quadratic's linear term, so the usual factors 4 and 2 drop out of the lines below.
  const float half = ox * d.x + oy * d.y;
  const float disc = half * half - a * c;
  if (disc < 0) return false;
  const float root = std::sqrt(disc);
  const float t0 = (-half - root) / a, t1 = (-half + root) / a;
  if (t1 < 0) return false;
  // A ray that starts inside the circle enters at 0.
  const float entry = std::max(t0, 0.0f);
  if (entry > *distance) return false;
  const float z0 = o.z + t0 * d.z, z1 = o.z + t1 * d.z;
  if (z0 < top && z1 < top) return false;        // wholly above (z grows downward)
  if (z0 > bottom && z1 > bottom) return false;  // wholly below
  *distance = entry;
  return true;
}

bool AvAgent::HoverTest(const Vec3& o, const Vec3& d, float maxDistance, float tolerance) const {
  if (currentOpacity == 0) return false;
  const float hh = d.x * d.x + d.y * d.y;
  // A ray straight down is the player's pick, not a fault: it hovers nothing.
  if (hh == 0) return false;
  // The multiple of d at which the ray passes closest to the view, seen from above; negative means
  // the view lies behind.
  const float s = ((position.x - o.x) * d.x + (position.y - o.y) * d.y) / hh;
  if (s < 0 || s > maxDistance) return false;
  const AvBound& b = PickBound();
  const float px = o.x + s * d.x - position.x, py = o.y + s * d.y - position.y;
  // The margin widens with distance, so far views stay easy to hover: radius 20 and tolerance 0.02
  // allow 30 at s = 500.
  const float allowed = b.radius + s * tolerance;
  if (px * px + py * py > allowed * allowed) return false;
  const float z = o.z + s * d.z;
  return z >= position.z - b.height - s * tolerance && z <= position.z + s * tolerance;
}

// ---- Flags and labels -------------------------------------------------------------------------

void AvAgent::SetViewFlags(uint32_t mask, bool on, bool force) {
  // LabelCheck compares the flags before and after, so label-relevant flags should change through
  // here, or no event follows. With force the label is announced again even when nothing changed.
  const uint32_t old = flags;
  flags = on ? (flags | mask) : (flags & ~mask);
  if (flags != old || force) LabelCheck(old, flags, force);
}

void AvAgent::LabelCheck(uint32_t oldFlags, uint32_t newFlags, bool force) {
  const bool wasShown = AvLabelShown(oldFlags), shown = AvLabelShown(newFlags);
  if (wasShown && !shown) {
    GameEvtSend<GameEvtAvLabelHidden>(agentId);
    return;
  }
  // A label that is not shown has nothing to announce.
  if (!shown) return;
  const bool proximity = AvProximityOnly(newFlags);
  // While the label stays up, only a new class or a switch to or from proximity is worth an event;
  // other flag changes end here.
  if (!force && wasShown == shown && AvLabelClass(oldFlags) == AvLabelClass(newFlags) &&
      AvProximityOnly(oldFlags) == proximity)
    return;
  AvLabelInfo label, second;
  GetLabelInfo(&label, (newFlags & AV_FLAG_HOVERED) ? &second : nullptr);
  if (!label.text) return;
  const bool targeted = (newFlags & AV_FLAG_TARGET) != 0;
  // Only a label shown by mere nearness can be less than prominent, and only if its own record
  // does not ask for it.
  const uint32_t prominent = (label.prominent || !proximity || targeted) ? 1 : 0;
  GameEvtAvLabelRec rec{agentId,
                        prominent,
                        prominent,
                        label.text,
                        AvLabelClass(newFlags),
                        (proximity && !targeted) ? label.proximityColour : label.colour,
                        label.lastWord,
                        (newFlags & AV_FLAG_HOVERED) ? 256u : 0u,
                        second.text,
                        second.colour,
                        second.lastWord};
  if (wasShown != shown)
    GameEvtSend<GameEvtAvLabelShown>(&rec);
  else
    GameEvtSend<GameEvtAvLabelChanged>(&rec);
}

// ---- Hover, target, ring -----------------------------------------------------------------------

void AvAgent::SetHover(bool on) {
  // Repeated calls stop here, so the effect is not added or removed twice.
  if (on == ((flags & AV_FLAG_HOVERED) != 0)) return;
  if (model && agentId != AvManagerFocusAgent()) {
    if (on)
      ModelAddEffect(model, kAvHoverEffect);
    else
      ModelRemoveEffect(model, kAvHoverEffect);
  }
  // A target's ring is SetTarget's to manage and outlasts the hover.
  if (!(flags & AV_FLAG_TARGET)) {
    if (on)
      ShowRing();
    else
      RemoveRing();
  }
  SetViewFlags(AV_FLAG_HOVERED, on);
}

void AvAgent::SetTarget(bool on) {
  if (on) {
    // The hover ring must go first, since ShowRing keeps an existing one; the flag is set before
    // ShowRing because the ring style depends on it.
    RemoveRing();
    SetViewFlags(AV_FLAG_TARGET, true);
    ShowRing();
  } else {
    SetViewFlags(AV_FLAG_TARGET, false);
    RemoveRing();
    // The flag is already cleared, so a view still hovered gets its ring back in the untargeted
    // style.
    if (flags & AV_FLAG_HOVERED) ShowRing();
  }
}

void AvAgent::ShowRing() {
  if (ring || !AvViewsShown()) return;
  uint32_t colour = 0, ringKind = 0;
  GetRingStyle((flags & AV_FLAG_TARGET) != 0, &colour, &ringKind);
  ring = AvSelectCreateRing(ringKind, colour, PickBound().radius);
  if (!ring) return;
  MapOverlaySet(ring, PathPosition{position.x, position.y, int32_t(plane), nullptr}, facing);
  // The top byte moves to the end: 0x80FF4020 becomes FF, 40, 20, 80.
  const uint8_t bytes[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24)};
  MapOverlaySetColor(ring, bytes);
}

void AvAgent::RemoveRing() {
  if (!ring) return;
  HandleClose(ring);
  ring = nullptr;
}

// ---- Floating texts ------------------------------------------------------------------------

namespace {

// Tests the requested opacity, not the faded one, so distance counts only through the view limit.
// Requests of 0 and 1 both suppress the texts.
bool AvFloatingAllowed(const AvAgent& view) {
  return AvViewsShown() && view.requestedOpacity >= 2 && AvSeqCameraDistance(view.position) <= AV_VIEW_DISTANCE;
}

}  // namespace

void AvAgent::ShowFloatingText(int32_t textClass, const wchar* text, uint32_t colour, uint32_t style,
                               uint32_t motion) {
  EDASSERTMSG(text, "AvAgent: a floating text without text");
  if (!AvFloatingAllowed(*this)) return;
  GameEvtAvFloatTextRec rec{agentId, textClass, text, colour, style, motion};
  GameEvtSend<GameEvtAvFloatText>(&rec);
}

void AvAgent::ShowFloatingNumber(int32_t number, uint32_t sourceAgent, int32_t textClass) {
  if (!AvFloatingAllowed(*this)) return;
  GameEvtAvFloatNumberRec rec{agentId, textClass, nullptr, 0, 0, 0, 0, 0, sourceAgent, number};
  GameEvtSend<GameEvtAvFloatNumber>(&rec);
}

void AvAgent::ShowSkillNumber(uint32_t skill, int32_t number, uint32_t sourceAgent, int32_t textClass) {
  if (!AvFloatingAllowed(*this)) return;
  const wchar* name = nullptr;
  // The index is checked before the table is read. An unknown skill still shows its number, with
  // skill 0 and no name.
  if (skill < CONST_SKILL_COUNT) {
    name = TextFromId(ConstGetSkill(skill)->nameId);
  } else {
    LOG_AT(2, "AvAgent (agent %u, skill %u): no such skill; the number shows without its name", agentId, skill);
    skill = 0;
  }
  const uint32_t mode = AvManagerFreeCamera() ? 2 : 1;
  GameEvtAvFloatNumberRec rec{agentId, textClass, name, 0, 7, 0, skill, mode, sourceAgent, number};
  GameEvtSend<GameEvtAvFloatNumber>(&rec);
}

void AvAgent::ShowAttachedText(const wchar* text, uint32_t colour, uint32_t style, int32_t textClass) {
  if (!AvFloatingAllowed(*this)) return;
  // Shares the number record's layout, with number and source left 0; the event type tells the two
  // apart.
  GameEvtAvFloatNumberRec rec{agentId, textClass, text, colour, style, 0, 0, 0, 0, 0};
  GameEvtSend<GameEvtAvAttachedText>(&rec);
}
