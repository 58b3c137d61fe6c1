// The quest marker's flash: two orange stars that spin, grow for half a
// second and shrink for the next half, then the frame removes itself. And
// the lookup of a flag slot's hero.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Compass/CompassInternal.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>
#include <cmath>

namespace {

// One model holds both stars, and Place gives each its own transform by part number. OnAttach
// reads the size and builds the model; each OnDraw then advances the age, lets CompassSpring move
// the scale, and has Place write colour and transforms before OnPaint adds the model. The hero
// lookup at the end is separate and shares no state with the effect.
constexpr uint32_t kCompassFxVertexFormat = 259;  // position, part number, one coordinate set
constexpr uint32_t kCompassFxLayer = 6, kCompassFxContent = 4;
constexpr float kCompassFxSmoothing = 0.5f;
constexpr float kCompassFxSmallest = 0.0001f;
constexpr float kCompassFxTurn0 = -2.8274336f, kCompassFxTurn1 = 4.712389f, kCompassFxOuter = 1.65f;
// The top byte is left clear because Place puts the alpha there.
constexpr uint32_t kCompassFxColour = 0xFF8019;  // red 255, green 128, blue 25

// The array goes to GrGeosetCreateEx as raw memory, so field order and sizes must match
// kCompassFxVertexFormat.
struct CompassFxVertex {
  float x, y, z;
  uint32_t part;
  float u, v;
};

HGrModel CompassFxModel() {
  CompassFxVertex v[8];
  uint16_t indices[12];
  for (uint32_t q = 0; q < 2; ++q) {
    v[q * 4 + 0] = {-1, 1, 0, q, 0, 0};
    v[q * 4 + 1] = {1, 1, 0, q, 1, 0};
    v[q * 4 + 2] = {1, -1, 0, q, 1, 1};
    v[q * 4 + 3] = {-1, -1, 0, q, 0, 1};
    // The second quad's indices are shifted by 4, giving 4, 6, 5, 4, 7, 6.
    const uint16_t tri[6] = {0, 2, 1, 0, 3, 2};
    for (uint32_t i = 0; i < 6; ++i) indices[q * 6 + i] = uint16_t(q * 4 + tri[i]);
  }
  const uint32_t counts[2] = {1, 1}, slots[2] = {0, 1};
  HGrGeoset geoset = GrGeosetCreateEx(8, kCompassFxVertexFormat, v, 12, indices, 2, counts, 2, slots, 0);
  HGrTexture texture = CompassLoadTexture(UI_ART_COMPASS_QUEST_STAR, 0);
  const uint32_t code = 4, stageFlags = 410;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stageFlags, nullptr, nullptr, 992, 0);
  HandleCloseSafe(texture);
  return CompassModelOf(geoset, material, kCompassFxLayer);
}

class CompassQuestEffect;
// The last effect made, for the tests' reads.
const CompassQuestEffect* s_compassFxLive = nullptr;

class CompassQuestEffect : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // p points to a slot that in turn holds the address of the float size, hence the two reads.
    const uintptr_t datum = p ? *reinterpret_cast<const uintptr_t*>(p) : 0;
    EDASSERTMSG(datum, "CompassQuestEffect: made without its size");
    size_ = datum ? *reinterpret_cast<const float*>(datum) : 0;
    FrListen(frameId, FR_BCAST_LAID_OUT);
    FrSetMouseMask(frameId, 0, ~0u);
    model_ = CompassFxModel();
    // Size and model must be ready before Place, which uses both. A newer effect simply takes over
    // the pointer.
    s_compassFxLive = this;
    Place(0);
  }
  void OnDetach() override {
    // An older effect that goes away must not clear the pointer of a newer one.
    if (s_compassFxLive == this) s_compassFxLive = nullptr;
    HandleCloseSafe(model_);
    model_ = nullptr;
  }
  void OnPaint(uintptr_t p) override {
    CompassAddModel(frameId, reinterpret_cast<const FrPaintRec*>(p)->mask, model_, kCompassFxContent);
  }
  void OnDraw(uintptr_t p) override {
    const float dt = *reinterpret_cast<const float*>(p);
    // A step that is not finite counts as 0, so it cannot spoil the age or the spring for good.
    if (std::isfinite(dt)) age += dt;
    // With steps of 0.25 the target drops at the second draw, when age is exactly 0.5. The fourth
    // reaches 1 and still stays; the fifth destroys the frame.
    const float target = age < 0.5f ? 1 : kCompassFxSmallest;
    CompassSpring(&scale, &velocity_, target, kCompassFxSmoothing, std::isfinite(dt) ? dt : 0);
    Place(std::min(age, 1.0f));
    // Destroying the frame comes last, so nothing here touches the object afterwards.
    if (age > 1) FrDestroy(frameId);
  }

  float age = 0;
  float scale = kCompassFxSmallest;
  uint32_t alpha = 0;

 private:
  // b is the age capped at 1, so both turns stop at their full angle: about 162 degrees one way
  // for the first star and 270 the other way for the second.
  void Place(float b) {
    const float f = std::clamp(GmCtlFadeEnvelope(b), 0.0f, 1.0f);
    // The envelope is held to 0..1, so alpha peaks at 216 (0.85 * 255 = 216.75) and cannot spill
    // out of its byte.
    alpha = uint32_t(std::floor(f * 0.85f * 255));
    GrModelSetColor(model_, alpha << 24 | kCompassFxColour);
    Vec2 frame{0, 0};
    FrGetGeometry(frameId, nullptr, &frame, nullptr, nullptr);
    const float scales[2] = {scale * size_, scale * kCompassFxOuter * size_};
    const float angles[2] = {b * kCompassFxTurn0, b * kCompassFxTurn1};
    for (uint32_t n = 0; n < 2; ++n) {
      GrTransPush(GR_STACK_OBJECT);
      GrTransIdentity(GR_STACK_OBJECT);
      // The scale and the turn act on the quad before this shift, so each star spins about its own
      // middle at the frame's centre.
      GrTransTranslate(GR_STACK_OBJECT, Vec3{frame.x / 2, frame.y / 2, 0});
      GrTransRotate(GR_STACK_OBJECT, Vec3{0, 0, -1}, angles[n]);
      // A scale of zero, a huge one or NaN is left out, and the quad then keeps its own 2 by 2
      // units.
      if (scales[n] > 0 && scales[n] < 10000) GrTransScaleUniform(GR_STACK_OBJECT, scales[n]);
      GrModelSetTransform(model_, n);
      GrTransPop(GR_STACK_OBJECT, 1);
    }
    FrInvalidateLayers(frameId, 1u << kCompassFxContent);
  }

  HGrModel model_ = nullptr;
  float size_ = 0;
  float velocity_ = 0;
};

}  // namespace

uint32_t CompassQuestEffectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CompassQuestEffect>(msg, p1, p2);
}

// Returns 0 and leaves out unwritten when no effect is live.
int CompassQuestEffectTestRead(CompassEffectState* out) {
  if (!s_compassFxLive) return 0;
  *out = CompassEffectState{s_compassFxLive->frameId, s_compassFxLive->age, s_compassFxLive->scale,
                            s_compassFxLive->alpha};
  return 1;
}

// Runs the same path as a real draw, so a step that takes the age past 1 also destroys the frame.
void CompassQuestEffectTestStep(float dt) {
  if (s_compassFxLive) const_cast<CompassQuestEffect*>(s_compassFxLive)->OnDraw(reinterpret_cast<uintptr_t>(&dt));
}

// Slots count from 1, and the table is walked from its start: slot 3 takes the third entry. Fewer
// heroes than that give 0. The range check also guarantees at least one pass, so hero is set when
// its agent id is read.
uint32_t CompassGetHeroAgent(uint32_t slot) {
  EDASSERTMSG(slot >= 1 && slot < COMPASS_FLAG_NONE, "CompassInt: a hero slot outside 1 to 7");
  if (slot < 1 || slot >= COMPASS_FLAG_NONE) return 0;
  uint32_t cursor = 0;
  const ChCliActiveHero* hero = nullptr;
  for (uint32_t n = 0; n < slot; ++n)
    if (!(hero = ChCliGetHeroTable(&cursor))) return 0;
  return hero->agentId;
}
