// The living world on the compass: every agent in range as a dot in its
// allegiance colour, a ring round the target, an arrow for the view while
// the compass stays north-up, and the active quest's target, which pulses
// inside the compass and points from the rim when it lies beyond.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvApi.h"
#include "Game/Compass/CompassInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace {

// While this preference is on, Update leaves out the followed agent's dot and Arrow draws the
// arrow in its place.
constexpr uint32_t kTargetPrefNorthUp = 92;
constexpr uint32_t kTargetVertexFormat = 265;  // position, colour, one coordinate set
constexpr uint32_t kTargetArrowFormat = 0x101;  // position, one coordinate set
constexpr uint32_t kTargetLayer = 6;
constexpr uint32_t kTargetDotContent = 4, kTargetQuestContent = 8, kTargetRingContent = 4, kTargetArrowContent = 8;
constexpr uint32_t kTargetRingColour = 0xFFFFFF00;
constexpr uint32_t kTargetPlainColour = 0xFF808080;  // an agent without a character view
// Half a dot's side as a share of the compass's shorter side: at 256 units it is 6, so a dot is 12
// units wide.
constexpr float kTargetDotHalf = 0.0234375f;
constexpr float kTargetDotV = 0.484375f;
// The phase falls by an eighth of pi per unit of dt, so a full turn takes 16 units.
constexpr float kTargetPhaseRate = 0.3926991f, kTargetTurn = 6.2831855f;
constexpr float kTargetInnerEdge = 0.1015625f;
constexpr float kTargetEffectSize = 65, kTargetEffectHalf = 32.5f;
constexpr int32_t kTargetEffectChild = 0;

// The mask picks the agents of a pass. The style picks their look: 0 takes the left half of the
// dot image, 1 the left half in a darkened colour, 2 the right half.
struct TargetPass {
  uint32_t mask, style;
};
// Later passes draw over earlier ones.
constexpr TargetPass kTargetPasses[7] = {{0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2},
                                         {0x1F808, 0},  {0x5F900, 0},  {0x801, 0}};

// Handed to GrGeosetCreate as raw memory, so the fields must keep the order and size that
// kTargetArrowFormat describes.
struct ArrowVertex {
  float x, y, z, u, v;
};

// The caller owns the returned material. The texture handle opened here is closed at once, so the
// material has to hold the texture by itself.
HGrMaterial TargetMaterial(uint32_t art, uint32_t stage, uint32_t sort) {
  HGrTexture texture = CompassLoadTexture(art, 0);
  const uint32_t code = 7;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, 992, sort);
  HandleCloseSafe(texture);
  return material;
}

// A quad from -0.5 to 0.5 over the whole image.
HGrModel TargetUnitQuad(uint32_t art, uint32_t stage, uint32_t sort) {
  ArrowVertex v[4] = {{-0.5f, 0.5f, 0, 0, 0}, {0.5f, 0.5f, 0, 1, 0}, {-0.5f, -0.5f, 0, 0, 1}, {0.5f, -0.5f, 0, 1, 1}};
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  HGrGeoset geoset = GrGeosetCreate(4, kTargetArrowFormat, v, 6, indices, 0);
  return CompassModelOf(geoset, TargetMaterial(art, stage, sort), kTargetLayer);
}

// Translation, then a turn about (0, 0, -1), then a uniform scale.
void TargetPlace(HGrModel model, Vec2 at, float angle, float scale) {
  // The push and pop keep the caller's object transform intact; the model takes the composed one
  // in between.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{at.x, at.y, 0});
  if (angle != 0) GrTransRotate(GR_STACK_OBJECT, Vec3{0, 0, -1}, angle);
  // A scale of zero or below, from 10000 up, or NaN fails this test and leaves the model at its
  // unit size.
  if (scale > 0 && scale < 10000) GrTransScaleUniform(GR_STACK_OBJECT, scale);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

// Texture stage 0 shows the part of the image from u = e over a width of `w`.
void TargetTexWindow(HGrModel model, float e, float w) {
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  // The result is u' = e + w * u: with e and w both 0.5, a quad whose u runs from 0 to 1 shows the
  // right half of the image.
  GrTransTranslate(GR_STACK_TEXCOORD, Vec3{e, 0, 0});
  GrTransScale(GR_STACK_TEXCOORD, Vec3{w, 1, 1});
  GrModelSetTexTransform(model, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}

}  // namespace

// Makes the four models once; later calls only move, colour, show or hide them. The dot model
// draws from dynaset_, which Update refills, while the ring, arrow and quest marker are fixed
// quads placed by transforms.
CompassTarget::CompassTarget(FrId frame, const CompassRect& rect) : frame_(frame), rect_(rect) {
  questPoint_ = Vec2{INFINITY, INFINITY};
  dynaset_ = GrDynasetCreate(kTargetVertexFormat, 0);
  const HandleRec* geometry = dynaset_;
  HGrMaterial material = TargetMaterial(UI_ART_COMPASS_DOTS, 482, 10);
  dotModel_ = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(material);
  GrModelSetLayer(dotModel_, kTargetLayer);
  // Dot vertices are written in frame coordinates already, so their model needs no placement of
  // its own.
  CompassIdentityTransform(dotModel_);
  ring_ = TargetUnitQuad(UI_ART_COMPASS_RING, 2432, 0);
  GrModelSetColor(ring_, kTargetRingColour);
  GrModelSetVisible(ring_, 0);
  // Chosen once at construction; no method here changes the image afterwards.
  arrowArt_ = MsCliTestMissionFlag4() ? UI_ART_COMPASS_ARROW_OBSERVED : UI_ART_COMPASS_ARROW;
  // The origin is the pivot and lies 4.5 units below the quad's middle (y runs from -11.5 to
  // 20.5), so the arrow turns about a point behind its centre.
  ArrowVertex v[4] = {{-16, 20.5f, 0, 0.015625f, 0.015625f}, {16, 20.5f, 0, 0.984375f, 0.015625f},
                      {-16, -11.5f, 0, 0.015625f, 0.984375f}, {16, -11.5f, 0, 0.984375f, 0.984375f}};
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  arrow_ = CompassModelOf(GrGeosetCreate(4, kTargetArrowFormat, v, 6, indices, 0), TargetMaterial(arrowArt_, 402, 0),
                          kTargetLayer);
  GrModelSetVisible(arrow_, 0);
  quest_ = TargetUnitQuad(UI_ART_COMPASS_QUEST_MARKER, 2458, 11);
  GrModelSetVisible(quest_, 0);
  ChCliQuestPosition active{};
  // A quest that is active already is shown without effect or sound. A marker with a coordinate
  // that is not finite counts as no quest.
  if (ChCliGetActiveQuest(&active) && std::isfinite(active.marker.x) && std::isfinite(active.marker.y))
    ShowQuest(active.questId, Vec2{active.marker.x, active.marker.y}, false);
  else
    HideQuest();
}

CompassTarget::~CompassTarget() {
  HandleCloseSafe(dotModel_);
  HandleCloseSafe(dynaset_);
  HandleCloseSafe(ring_);
  HandleCloseSafe(arrow_);
  HandleCloseSafe(quest_);
}

// The same four models are handed over whatever they show at the moment: visibility flags, not
// this list, decide whether the ring, arrow and marker appear.
void CompassTarget::AddModels(FrId frame, uint32_t mask) const {
  CompassAddModel(frame, mask, dotModel_, kTargetDotContent);
  CompassAddModel(frame, mask, quest_, kTargetQuestContent);
  CompassAddModel(frame, mask, ring_, kTargetRingContent);
  CompassAddModel(frame, mask, arrow_, kTargetArrowContent);
}

// Gathers the agents of each pass, turns those inside the disc into dots, writes all dots as one
// batch of quads, and then places the arrow and the quest marker. The order of the passes becomes
// the drawing order within the batch.
void CompassTarget::Update(Vec2 centre, Vec2 dir, Vec2 heading, float dt) {
  const float s = std::min(rect_.width, rect_.height), m = kTargetDotHalf * s;
  const uint32_t followed = AvGetFocusAgent();
  const bool northUp = PrGetBool(kTargetPrefNorthUp) != 0;
  // With the mission flag set the ring goes round the followed agent instead of the target. Agent
  // 0 means no ring, which the test in the loop checks.
  const uint32_t ring = MsCliTestMissionFlag4() ? followed : AvGetTarget();
  // Hidden first and shown again only when its agent gets a dot, so a target that left the disc or
  // the lists leaves no stale ring.
  GrModelSetVisible(ring_, 0);
  // AvListAgentsEach fills one array per mask, so the table and passAgents_ must have the same
  // length.
  static_assert(std::size(kTargetPasses) == std::extent_v<decltype(passAgents_)>);
  uint32_t masks[std::size(kTargetPasses)];
  uint32_t listed = 0;
  for (uint32_t i = 0; i < std::size(kTargetPasses); ++i) {
    masks[i] = kTargetPasses[i].mask;
    passAgents_[i].SetCount(0);
  }
  AvListAgentsEach(masks, uint32_t(std::size(kTargetPasses)), passAgents_);
  for (const Array<uint32_t>& agents : passAgents_) listed += agents.Count();
  // Sized for every listed agent and cut back to the dots drawn: no growth
  // checks per dot.
  if (dots_.size() < listed) dots_.resize(listed);
  Dot* dot = dots_.data();
  uint32_t dots = 0;
  for (uint32_t passIndex = 0; passIndex < std::size(kTargetPasses); ++passIndex) {
    const TargetPass& pass = kTargetPasses[passIndex];
    const float e = pass.style == 2 ? 0.5f : 0.0f;
    for (uint32_t agent : passAgents_[passIndex]) {
      // Skipping here also skips the ring, so a ring meant for the followed agent is not drawn
      // while the compass is north-up.
      if (northUp && agent == followed) continue;
      Vec3 p{0, 0, 0};
      AvGetAgentPos(agent, &p);
      const Vec2 d = CompassOffset(Vec2{p.x, p.y}, centre);
      // Written as a negated test so that a NaN position is dropped as well as one outside the
      // disc.
      if (!(d.x * d.x + d.y * d.y <= kCompassDiscSq)) continue;
      const Vec2 t = CompassTurn(d, dir);
      const float x = rect_.left + t.x * rect_.width, y = rect_.base + t.y * rect_.height;
      // Only characters have a display colour; the others' would be asked
      // (and refused) every frame.
      uint32_t colour = kTargetPlainColour;
      if (AvViewedAgentFlag(agent)) AvGetAgentColor(&colour, agent, 0);
      // Halves red, green and blue and keeps alpha; the mask removes the bit each channel would
      // get from its neighbour. 0xFF808080 becomes 0xFF404040.
      if (pass.style == 1) colour = (colour & 0xFF000000u) | (colour >> 1 & 0x7F7F7F);
      dot[dots++] = Dot{agent, Vec2{x, y}, colour, e};
      if (agent == ring && ring) {
        // A dot is 2 * m wide, so the ring is one and a half dots across. It uses the same image
        // half as the dot it surrounds.
        TargetPlace(ring_, Vec2{x, y}, 0, 3 * m);
        TargetTexWindow(ring_, e, 0.5f);
        GrModelSetVisible(ring_, 1);
      }
    }
  }
  dots_.resize(dots);
  const uint32_t count = dots * 4;
  // Quad q has the same six indices in each frame, so the list only grows: quad 2 adds 8, 9, 10,
  // 10, 9, 11. The indices are 16 bits wide, which covers up to 16384 dots.
  for (uint32_t q = uint32_t(indices_.size() / 6); q < dots; ++q) {
    const uint16_t b = uint16_t(q * 4);
    for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)})
      indices_.push_back(i);
  }
  // Written where the device reads them.
  auto* v = static_cast<Vertex*>(GrDynasetLockVertices(dynaset_, count));
  // Corners go top left, top right, bottom left, bottom right, the order the indices expect. Each
  // dot spans half the image's width from its own u.
  for (const Dot& o : dots_) {
    const float x = o.at.x, y = o.at.y;
    *v++ = {x - m, y + m, 0, o.colour, o.u, 0};
    *v++ = {x + m, y + m, 0, o.colour, o.u + 0.5f, 0};
    *v++ = {x - m, y - m, 0, o.colour, o.u, kTargetDotV};
    *v++ = {x + m, y - m, 0, o.colour, o.u + 0.5f, kTargetDotV};
  }
  // The far corner of the bounds passed with the vertices: at least 256, and wide enough for a dot
  // centred on the right or top edge.
  const float reach = std::max(256.0f, std::max(rect_.right, rect_.top) + m);
  GrDynasetUnlockVertices(dynaset_, Vec3{0, 0, 0}, Vec3{reach, reach, reach});
  GrDynasetSetIndices(dynaset_, count / 4 * 6, indices_.data());
  Arrow(centre, dir, heading);
  // HideQuest sets the point to infinity, which skips the marker. A dt that is not finite counts
  // as 0, since a NaN added to phase_ would stay there.
  if (std::isfinite(questPoint_.x) || std::isfinite(questPoint_.y)) Quest(centre, dir, std::isfinite(dt) ? dt : 0);
}

void CompassTarget::Arrow(Vec2 centre, Vec2 dir, Vec2 heading) {
  const uint32_t followed = AvGetFocusAgent();
  if (!PrGetBool(kTargetPrefNorthUp) || !followed) {
    GrModelSetVisible(arrow_, 0);
    return;
  }
  const float s = std::min(rect_.width, rect_.height);
  Vec3 p{0, 0, 0};
  AvGetAgentPos(followed, &p);
  const Vec2 t = CompassTurn(CompassOffset(Vec2{p.x, p.y}, centre), dir);
  // The rows turn the arrow's up direction onto the heading: (0, 1) gives the identity, (1, 0)
  // points it right. The heading must have length one, or it would scale the arrow too.
  const float r0[4] = {heading.y, heading.x, 0, 0}, r1[4] = {-heading.x, heading.y, 0, 0}, r2[4] = {0, 0, 1, 0};
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{rect_.left + t.x * s, rect_.base + t.y * s, 0});
  GrTransMultiply(GR_STACK_OBJECT, r0, r1, r2);
  // At a shorter side of 256 the scale is 0.6, which makes the 32 unit quad 19.2 units wide.
  if (s > 0) GrTransScaleUniform(GR_STACK_OBJECT, 0.00234375f * s);
  GrModelSetTransform(arrow_, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetVisible(arrow_, 1);
}

void CompassTarget::Quest(Vec2 centre, Vec2 dir, float dt) {
  const float s = std::min(rect_.width, rect_.height);
  phase_ -= dt * kTargetPhaseRate;
  // One added turn brings the phase back into range as long as dt is at most 16.
  if (phase_ < 0) phase_ += kTargetTurn;
  Vec2 d = CompassOffset(questPoint_, centre);
  // The offset in the view's frame: a point straight along dir comes out as (0, positive), which
  // is up.
  const Vec2 turned{d.x * dir.y - d.y * dir.x, d.x * dir.x + d.y * dir.y};
  float a = std::atan2(turned.y, turned.x);
  const float r2 = d.x * d.x + d.y * d.y, r = std::sqrt(r2);
  uint32_t alpha = 255;
  // Beyond the disc the marker keeps its direction but is pulled back to the rim, and its angle
  // points outward without spinning. r cannot be zero here, so the division holds.
  if (r2 > kCompassDiscSq) {
    TargetTexWindow(quest_, 0.5f, 0.5f);
    d = Vec2{d.x * kCompassDisc / r, d.y * kCompassDisc / r};
    pulse_ = 1.5f + 0.1f * std::sin(12 * phase_);
  } else {
    TargetTexWindow(quest_, 0, 0.5f);
    // Fades the marker out towards the centre: the factor is 255 divided by the inner edge, so r =
    // 0.05 gives alpha 125.
    if (r < kTargetInnerEdge) alpha = uint32_t(std::floor(r * 2510.7693f));
    a += phase_;
    pulse_ = 1 + 0.2f * std::sin(8 * phase_);
  }
  GrModelSetColor(quest_, alpha << 24 | 0xFFFFFF);
  const Vec2 t = CompassTurn(d, dir);
  questAt_ = Vec2{rect_.left + t.x * s, rect_.base + t.y * s};
  // The marker's side is a sixteenth of the shorter side times the pulse: 16 units at 256 with a
  // pulse of 1.
  TargetPlace(quest_, questAt_, a, s * pulse_ * 0.0625f);
  // The effect started by ShowQuest is kept centred on the marker for as long as its frame exists.
  if (const FrId fx = FrGetChild(frame_, kTargetEffectChild))
    FrSetRect(fx, Vec2{questAt_.x - kTargetEffectHalf, questAt_.y - kTargetEffectHalf},
              Vec2{kTargetEffectSize, kTargetEffectSize});
}

void CompassTarget::ShowQuest(uint32_t quest, Vec2 point, bool announce) {
  questId_ = int32_t(quest);
  questPoint_ = point;
  GrModelSetVisible(quest_, 1);
  if (!announce) return;
  // The effect uses a fixed child id, so one still running is removed before the next is made.
  if (const FrId old = FrGetChild(frame_, kTargetEffectChild)) FrDestroy(old);
  float size = kTargetEffectSize;
  // The creation datum points at a local, so the effect's procedure has to read the size while
  // FrCreate runs.
  const FrId fx = FrCreate(frame_, 0, kTargetEffectChild, CompassQuestEffectProc, reinterpret_cast<uintptr_t>(&size),
                           nullptr);
  FrSetLayer(fx, 1);
  // questAt_ is where the last Quest call put the marker; the next one moves the effect to the new
  // point.
  FrSetRect(fx, Vec2{questAt_.x - kTargetEffectHalf, questAt_.y - kTargetEffectHalf},
            Vec2{kTargetEffectSize, kTargetEffectSize});
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_COMPASS_QUEST_SOUND, name);
  UiPlaySound(name, 0);
}

void CompassTarget::HideQuest() {
  // Infinity is the mark for no quest: it keeps Update from calling Quest, so the hidden marker is
  // not animated.
  questPoint_ = Vec2{INFINITY, INFINITY};
  GrModelSetVisible(quest_, 0);
  if (const FrId fx = FrGetChild(frame_, kTargetEffectChild)) FrDestroy(fx);
}
