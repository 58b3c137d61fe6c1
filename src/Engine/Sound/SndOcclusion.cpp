// Each 3D sound's reverb record: its room level from its category, its
// occlusion from a line-of-sight test between the listener and the sound, and
// the global ceiling that caps every sound's occlusion.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Sound/SndReverbApi.h"

namespace {

// Sounds nearer than 240 units are never tested.
constexpr float kNearDistance2 = 57600.0f;
constexpr float kListenerHeadUp = 120.0f;  // up is -z
constexpr uint32_t kTestsPerFrame = 3;
constexpr uint32_t kRetestMs = 1500;
// The random extra time keeps sounds that were first tested together from all falling due again in
// the same frame.
constexpr uint32_t kRetestSpreadMs = 500;
constexpr int kOcclusionQuality = 3;
// Only a hit in the first three quarters of the way from listener to sound counts, so a surface
// close to the sound does not occlude it.
constexpr float kHitFraction = 0.75f;
// An occluded sound's gain: 0.4 nearby down to 0.2 from about 6,000 units.
constexpr float kOccludedGain = 0.4f;
constexpr float kOccludedFalloff = 0.2f;
// Works on the squared distance, which saves a square root. At 3,000 units 9,000,000 gives about
// 0.25, so the gain is 0.4 - 0.2 x 0.25 = 0.35; at 6,000 units the product reaches 1 and the gain
// 0.2.
constexpr float kFalloffPerDistance2 = 2.78222938e-8f;
constexpr float kApproachPerSecond = 0.5f;

struct OcclusionState {
  SndCategoryFade ceiling{1.0f, 1.0f, 1.0f, 0, 0, 0, 0};
  uint32_t testsThisFrame = 0;
};

OcclusionState& O() {
  static OcclusionState s;
  return s;
}

SndMapSight s_sight{};

// NaN to 0.
float SndOcclusionClamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// NaN fails the first comparison and gives lo.
float ClampFloat(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// The signed difference stays right across the wrap: 0x10 - 0xFFFFFFF0 is 32, so the first tick is
// later. It holds for ticks less than 2^31 ms apart.
int32_t SndOcclusionTickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

bool MapPresent() { return s_sight.mapExists && s_sight.intersectSight && s_sight.mapExists(); }

const bool s_sndOcclusionHooked = [] {
  SndGetHooks()->occlusionFrame = SndOcclusionFrame;
  return true;
}();

}  // namespace

SndMapSight* SndGetMapSight() { return &s_sight; }

void SndSourceReverbInit(SndSourceReverbProps* props) {
  EDASSERT(props);
  *props = SndSourceReverbProps{};
  props->occlusionRoomRatio = 1.5f;
  props->obstructionLFRatio = 0.25f;
  props->occlusionLFRatio = 0.25f;
  props->exclusionLFRatio = 1.0f;
}

void SndSourceReverbUpdate(const SndVec3* position, int32_t effectsMb, SndSourceReverbProps* props,
                           uint32_t* nextCheckMs, float* targetGain) {
  EDASSERT(position && props && nextCheckMs && targetGain);
  OcclusionState& s = O();
  bool eax = SndGetUseEax() != 0;
  props->room = props->roomHF = eax ? effectsMb : SND_SILENT_MB;

  // This is last frame's result with the ceiling already applied, so after the ceiling rises the
  // gain climbs from the capped level instead of jumping.
  float current = SndMillibelsToGain(props->occlusion);
  bool first = *nextCheckMs == 0;
  uint32_t now = SndGetNowMs();
  // Check times are ticks compared by their difference, so retests go on
  // across the 32-bit wrap of the clock.
  if (first || SndOcclusionTickDiff(now, *nextCheckMs) > 0) {
    SndVec3 from = SndGetListenerPosition();
    from.z -= kListenerHeadUp;
    float dx = position->x - from.x, dy = position->y - from.y, dz = position->z - from.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    if (eax && d2 > kNearDistance2 && SndGetQuality() >= kOcclusionQuality &&
        (s.testsThisFrame < kTestsPerFrame || first) && MapPresent()) {
      float fraction = 1.0f;
      bool occluded = s_sight.intersectSight(&from, position, SND_SIGHT_FLAGS, &fraction) != 0 &&
                      fraction < kHitFraction;
      uint32_t next = now + kRetestMs + RandRange(0, kRetestSpreadMs);
      *nextCheckMs = next ? next : 1;  // 0 means not tested yet
      // First tests run even when the frame's three are used up, but they count too, so they can
      // hold back other sounds' retests.
      ++s.testsThisFrame;
      float far = d2 * kFalloffPerDistance2;
      *targetGain = occluded ? kOccludedGain - kOccludedFalloff * (far < 1.0f ? far : 1.0f) : 1.0f;
    } else {
      *targetGain = 1.0f;
    }
  }

  float target = SndOcclusionClamp01(*targetGain);
  float value = target;
  // Until a test has been made the gain takes its target at once, so a sound that starts behind a
  // wall is muffled from its first update.
  if (!first) {
    // The gain moves by 0.5 per second: a fall from 1.0 to 0.35 takes 1.3 s.
    float step = SndGetFrameSeconds() * kApproachPerSecond;
    if (current < target) {
      value = current + step < target ? current + step : target;
    } else if (current > target) {
      value = current - step > target ? current - step : target;
    }
  }
  int32_t mb = SndGainToMillibels(SndOcclusionClamp01(value));
  int32_t ceiling = s.ceiling.currentMb;
  props->occlusion = mb < ceiling ? mb : ceiling;

  props->direct = ClampInt(props->direct, SND_SILENT_MB, 1000);
  props->directHF = ClampInt(props->directHF, SND_SILENT_MB, 0);
  props->room = ClampInt(props->room, SND_SILENT_MB, 1000);
  props->roomHF = ClampInt(props->roomHF, SND_SILENT_MB, 0);
  props->roomRolloffFactor = ClampFloat(props->roomRolloffFactor, 0.0f, 10.0f);
  props->obstruction = ClampInt(props->obstruction, SND_SILENT_MB, 0);
  props->obstructionLFRatio = ClampFloat(props->obstructionLFRatio, 0.0f, 1.0f);
  props->occlusion = ClampInt(props->occlusion, SND_SILENT_MB, 0);
  props->occlusionLFRatio = ClampFloat(props->occlusionLFRatio, 0.0f, 1.0f);
  props->exclusion = ClampInt(props->exclusion, SND_SILENT_MB, 0);
  props->exclusionLFRatio = ClampFloat(props->exclusionLFRatio, 0.0f, 1.0f);
}

void SndOcclusionFade(uint32_t timeMs, float gain) {
  SndCategoryFade& f = O().ceiling;
  uint32_t now = SndGetNowMs();
  f.fadeStartMs = now;
  f.fadeEndMs = now + timeMs;
  // Starting from the present level lets a new fade replace a running one without a jump. Nothing
  // moves until SndOcclusionFrame steps the fade.
  f.fadeFrom = SndOcclusionClamp01(SndMillibelsToGain(f.currentMb));
  f.fadeTo = SndOcclusionClamp01(gain);  // a script's percent may be anything
  f.changed = 1;
}

void SndOcclusionFrame() {
  OcclusionState& s = O();
  if (s.ceiling.changed) SndFadeStep(&s.ceiling, SndGetNowMs());
  // Without this reset only first tests would run once three had been made.
  s.testsThisFrame = 0;
}

int32_t SndOcclusionCeilingMb() { return O().ceiling.currentMb; }
int SndOcclusionFadeActive() { return O().ceiling.changed ? 1 : 0; }

void SndOcclusionTestReset() { O() = OcclusionState{}; }
