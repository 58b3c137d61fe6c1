// Animated model parts, once per frame after the pose: part colours,
// material constants, visibility toggles, cloud emitters, cloth, lightning
// and lights.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrEffectApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlSeqInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kEmitterStepUnits = 500;  // clouds are stepped at most every 5 ms
// One unit is 10 microseconds, so 500 units make 0.005 s and 100000 units make one second. The
// cloud, cloth and lightning steps convert their time with it.
constexpr float kSecondsPerUnit = 0.00001f;
constexpr uint32_t kClothIterationsMax = 31;
constexpr float kClothGravity = 980.0f;
constexpr uint32_t kDetailClothReduced = 0x8;  // detail state: cloth runs at reduced detail
constexpr uint32_t kColourFollowsSequence = 0x4;  // material flag of part colours
constexpr uint32_t kCloudTrackOff = 0x1;          // material flag: a cloud or bolt keeps its colour
constexpr uint32_t kConstantFollowsSequence = 0x1;
constexpr uint32_t kConstantScalar = 0x2;
constexpr uint32_t kConstantBytes = 0x4;
constexpr uint32_t kLightningFromPoints = 0x2;  // strike from the instance's source and target points
constexpr uint32_t kLightningTargetHeight = 0x1;  // only the target point's height is taken
constexpr uint32_t kStreakFollowsSequence = 0x8;  // segment flag of its colour track

// A key track of a list: its count, times and values.
struct MdlPartsTrack {
  // Zero means no track, with times null. Callers test it before sampling, because TrackTime reads
  // the key at keys - 1.
  uint32_t keys = 0;
  // Start of the 4-byte key times. The samplers get only this pointer and the key count, so the
  // values must be found from these two.
  const uint8_t* times = nullptr;
};

// Track references in the model data count from 1. Zero, a number past the list and a track
// without keys all give the same empty result, so a caller needs just one test on keys.
MdlPartsTrack TrackOf(const ModelTrackList& list, uint32_t oneBased) {
  if (!oneBased || oneBased > list.count) return {};
  const uint8_t* t = list.tracks[oneBased - 1];
  const uint32_t keys = ByteGetU32(t + 4);
  return keys ? MdlPartsTrack{keys, t + 8} : MdlPartsTrack{};
}

// The time a track is sampled at: the primary sequence's, or the model clock
// looped over the track's key span.
int32_t TrackTime(const ModelInstance* m, const MdlPartsTrack& t, bool followSequence) {
  if (followSequence) return m->primary.time;
  const int64_t span = int64_t(int32_t(ByteGetU32(t.times + 4 * size_t(t.keys - 1)))) - int32_t(ByteGetU32(t.times));
  // A single key, or keys with equal times, has no span to loop over. Returning here also avoids a
  // modulo by zero.
  if (span <= 0) return 0;
  return int32_t(ModelClock() % span);
}

// Takes the four bytes in memory order, so on a little-endian machine bytes[0] becomes the low
// byte. The copy avoids an unaligned or aliased read.
uint32_t Argb(const uint8_t bytes[4]) {
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// Parts are numbered in one run: geosets, clouds, cloths, lightning, streaks. The other methods
// build part numbers from the same order, so a change here must be made there too. The cloud count
// comes from the instance, the others from the geometry.
uint32_t PartCount(const ModelInstance* m) {
  const ModelGeometryDef& g = *m->geometry;
  return g.geosetCount + m->cloudCount + g.clothCount + g.lightningCount + g.streakCount;
}

// The colour track (1-based, 0 none) and flags of a material.
struct MaterialTrack {
  uint32_t track;
  uint32_t flags;
};
// Material numbers run through the stage materials first and then the binary ones: with 3 stage
// materials, number 4 is binary material 1. A material whose texture flag is clear reports track 0
// but keeps its flags, and a number past both tables gives neither.
MaterialTrack MaterialColour(const ModelGeometryDef& g, uint32_t material) {
  if (material < g.stageMaterialCount) {
    const ModelStageMaterial& s = g.stageMaterials[material];
    return {(s.textureFlags & 0x1) ? s.track : 0, s.materialFlags};
  }
  const uint32_t b = material - g.stageMaterialCount;
  if (b >= g.binaryMaterialCount) return {0, 0};
  const ModelBinaryMaterial& s = g.binaryMaterials[b];
  return {(s.textureFlags & 0x1) ? s.track : 0, s.materialFlags};
}

}  // namespace

// ---- Part colours -----------------------------------------------------------------------------

uint32_t ColorTrackSample(const ModelInstance* m, const ModelAnimationDef* a, uint32_t n, bool followSequence,
                          float f) {
  const MdlPartsTrack t = TrackOf(a->colourTracks, n);
  // A reference that leads to no keys gives white with f as alpha: f = 0.5 gives 127, so
  // 0x7FFFFFFF. This differs from the tinted fallback colour, which is used when the material
  // names no track.
  if (!t.keys) return 0x00FFFFFFu | uint32_t(int32_t(f * 255.0f)) << 24;
  uint8_t rgba[4];
  TrackSampleRgba(t.times, t.keys, TrackTime(m, t, followSequence), f, rgba);
  return Argb(rgba);
}

// Does nothing unless the model has colour tracks or a reselect is pending. Parts with a track are
// recoloured on each run, since their colour moves with time; parts without one get the fallback
// colour only on a reselect.
void ModelAnimatePartColors(ModelInstance* m) {
  if (!(m->state & (MODEL_STATE_RESELECT_MATERIALS | MODEL_STATE_COLOUR_TRACKS))) return;
  const float f = float(m->currentOpacity) / 255.0f;
  const float* tint = m->effectParams[3];
  // Packs opacity, red, green and blue from the high byte down. Opacity 128 with tint (1, 0.5, 0)
  // gives 0x80FF7F00.
  const uint32_t fallback = (m->currentOpacity << 24) | (uint32_t(tint[0] * 255.0f) & 0xFF) << 16 |
                            (uint32_t(tint[1] * 255.0f) & 0xFF) << 8 | (uint32_t(tint[2] * 255.0f) & 0xFF);
  // Must be read before the next statement clears the bit, or the parts without a track would not
  // get their fallback colour.
  const bool reset = (m->state & MODEL_STATE_RESELECT_MATERIALS) != 0;
  m->state &= ~MODEL_STATE_RESELECT_MATERIALS;
  // The reselect request is already consumed here, so under an effect colour it is dropped and not
  // kept for a later frame.
  if (m->state & MODEL_STATE_EFFECT_COLOUR) return;
  const ModelGeometryDef& g = *m->geometry;
  const ModelAnimationDef* file = ModelSequenceFile(m, m->primary.sequence);
  auto colour = [&](uint32_t part, uint32_t material, bool cloudLike) {
    const MaterialTrack mt = MaterialColour(g, material);
    // For clouds and lightning this flag makes the part count as untracked, so it is written only
    // on a reselect. Geosets and cloths ignore the flag.
    const uint32_t track = cloudLike && (mt.flags & kCloudTrackOff) ? 0 : mt.track;
    if (track) {
      GrModelSetPartColor(m->mainModel, part,
                          ColorTrackSample(m, file, track, (mt.flags & kColourFollowsSequence) != 0, f));
    } else if (reset) {
      GrModelSetPartColor(m->mainModel, part, fallback);
    }
  };
  // The counter runs on through the four loops, whose order must match the part numbering. Streaks
  // are left out, as ModelUpdateStreaks colours their trails.
  uint32_t part = 0;
  for (uint32_t i = 0; i < g.geosetCount; ++i, ++part) colour(part, ModelPartMaterial(g, part), false);
  for (uint32_t i = 0; i < m->cloudCount; ++i, ++part) colour(part, ModelPartMaterial(g, part), true);
  for (uint32_t i = 0; i < g.clothCount; ++i, ++part) colour(part, ModelPartMaterial(g, part), false);
  for (uint32_t i = 0; i < g.lightningCount; ++i, ++part) colour(part, ModelPartMaterial(g, part), true);
}

// ---- Material constants -----------------------------------------------------------------------

void ModelAnimateMaterialParams(ModelInstance* m) {
  if (!(m->state & MODEL_STATE_BINARY_MATERIALS)) return;
  const ModelGeometryDef& g = *m->geometry;
  const ModelAnimationDef& a = *m->animation;
  if (!g.constantCount || !g.binaryMaterials) return;
  const ModelMaterialConstant* constants = ModelMaterialConstants(g);
  float values[MDL_GEO_CONSTANTS_MAX][4];
  // Caps the count at the size of the local table. Constants past the cap are not sampled, and the
  // second pass skips them by the same count.
  const uint32_t count = std::min<uint32_t>(g.constantCount, MDL_GEO_CONSTANTS_MAX);
  for (uint32_t c = 0; c < count; ++c) {
    const ModelMaterialConstant& k = constants[c];
    const bool follow = (k.kindFlags & kConstantFollowsSequence) != 0;
    float* v = values[c];
    // Zero is the value that stays when the constant's track is missing or has no keys.
    v[0] = v[1] = v[2] = v[3] = 0.0f;
    if (k.kindFlags & kConstantScalar) {
      float x = 0.0f;
      // A scalar without a track also comes this way. Track 0 finds nothing in the byte list, so
      // its value stays zero.
      if ((k.kindFlags & kConstantBytes) || !k.track) {
        if (const MdlPartsTrack t = TrackOf(a.byteTracks, k.track); t.keys)
          x = float(TrackSampleByte(t.times, t.keys, TrackTime(m, t, follow))) / 255.0f;
      } else if (const MdlPartsTrack t = TrackOf(a.floatTracks, k.track); t.keys) {
        x = TrackSampleFloat(t.times, t.keys, TrackTime(m, t, follow));
      }
      // A scalar fills all four components: a sampled byte of 51 becomes 0.2 in each.
      v[0] = v[1] = v[2] = v[3] = x;
    } else if (k.kindFlags & kConstantBytes) {
      if (const MdlPartsTrack t = TrackOf(a.colourTracks, k.track); t.keys) {
        uint8_t rgba[4];
        // Passes 1.0 where the part colours pass the opacity, so a fading model does not alter its
        // constants through this call.
        TrackSampleRgba(t.times, t.keys, TrackTime(m, t, follow), 1.0f, rgba);
        for (int i = 0; i < 4; ++i) v[i] = float(rgba[i]) / 255.0f;
      }
    } else if (const MdlPartsTrack t = TrackOf(a.fourFloatTracks, k.track); t.keys) {
      const Vec4 q = TrackSampleFloat4(t.times, t.keys, TrackTime(m, t, follow));
      v[0] = q.x, v[1] = q.y, v[2] = q.z, v[3] = q.w;
    }
  }
  // An effect colour keeps the opaque set in use even when the opacity is below 255.
  const bool translucent = !(m->state & MODEL_STATE_EFFECT_COLOUR) && m->currentOpacity < 255;
  const ModelMaterialSet* set = translucent ? m->translucentSet : m->opaqueSet;
  if (!set) return;
  const uint32_t parts = PartCount(m);
  for (uint32_t part = 0; part < parts; ++part) {
    const uint32_t material = ModelPartMaterial(g, part);
    // The begin and end tables are indexed by material, so a number past the set's count has no
    // range to read.
    if (material >= set->count) continue;
    for (uint32_t k = set->constantBegin[material]; k < set->constantEnd[material]; ++k) {
      const uint32_t c = set->constants[k];
      // The set may name a constant past the cap, which has no row in the table.
      if (c < count) GrModelSetPartConstant(m->mainModel, part, constants[c].constantId, values[c]);
    }
  }
}

// ---- Toggles ----------------------------------------------------------------------------------

namespace {

// The secondary model follows only while its transforms are in use. The range test is needed
// because geoset part numbers come straight from the model data.
void SetPartVisible(ModelInstance* m, uint32_t part, uint32_t on) {
  if (part >= PartCount(m)) return;
  GrModelSetPartVisible(m->mainModel, part, on);
  if (m->secondaryModel && (m->state & MODEL_STATE_SECONDARY_TRANSFORMS)) GrModelSetPartVisible(m->secondaryModel, part, on);
}

// Applies one visibility list in one direction. Its records are pairs of a kind and an index, and
// the index is checked against the count of its own kind before use, so a bad index is ignored.
void PartEvents(ModelInstance* m, uint32_t list, bool on) {
  const ModelGeometryDef& g = *m->geometry;
  if (list >= g.visibilityObjectCount) return;
  const ModelVisibilityObject& o = g.visibilityObjects[list];
  for (uint32_t k = 0; k < o.count; ++k) {
    const uint32_t kind = ByteGetU32(o.pairs + size_t(k) * MDL_VISIBILITY_PAIR_SIZE);
    const uint32_t index = ByteGetU32(o.pairs + size_t(k) * MDL_VISIBILITY_PAIR_SIZE + 4);
    switch (kind) {
      case MDL_VISIBILITY_GEOSET_PART:
      case MDL_VISIBILITY_GEOSET_PART2:
        SetPartVisible(m, index, on);
        break;
      case MDL_VISIBILITY_LIGHT:
        // The light array and its single entries can each be null, so both are tested before the
        // handle is used.
        if (index < g.lightCount && m->lights && m->lights[index]) {
          if (on) {
            GrLightEnable(m->lights[index]);
          } else {
            GrLightDisable(m->lights[index]);
          }
        }
        break;
      case MDL_VISIBILITY_EMITTER:
        // Only sets the flag. ModelUpdateEmitters reads it when it works out which shapes emit,
        // and the link point flag below is read there and by the lightning.
        if (index < m->cloudCount) m->clouds[index].active = on;
        break;
      case MDL_VISIBILITY_LINK_POINT:
        if (index < m->linkPointCount) m->linkPoints[index].active = on;
        break;
      case MDL_VISIBILITY_CLOTH:
        // Turns a cloth index into a part number by stepping over the geosets and clouds: with 4
        // geosets and 2 clouds, cloth 1 is part 6 + 1 = 7.
        if (index < g.clothCount) SetPartVisible(m, g.geosetCount + m->cloudCount + index, on);
        break;
      default:
        EDASSERTMSG(false, "visibility kind refused by the loader");
    }
  }
}

}  // namespace

void ModelPartEventsOn(ModelInstance* m, uint32_t list) { PartEvents(m, list, true); }
void ModelPartEventsOff(ModelInstance* m, uint32_t list) { PartEvents(m, list, false); }

// Compares each track's state at the sequence time with its bit in toggles and fires the list's
// events only when the two differ. The bits therefore have to match what was last applied;
// changing one elsewhere without its events would leave the parts out of step.
void ModelUpdateToggles(ModelInstance* m) {
  const ModelAnimationDef* file = ModelSequenceFile(m, m->primary.sequence);
  // Each track owns one bit of a 32-bit mask, so tracks past 32 are not run.
  const uint32_t n = std::min<uint32_t>(file->visibilityTrackCount, 32);
  const int32_t t = m->primary.time;
  for (uint32_t i = 0; i < n; ++i) {
    const ModelVisibilityTrack& track = file->visibilityTracks[i];
    const uint32_t bit = 1u << i;
    bool on = false;
    // A track can be on only while the toggle bit named by its gate is set. Bits change as the
    // loop goes, so a gate on an earlier track acts in the same pass and one on a later track acts
    // in the next. A closed gate turns the track off.
    if (m->toggles & (1u << (track.gate & MDL_VISIBILITY_GATE_MASK))) {
      // The segment holding t: 0 up to the second key, the last one from the last key on.
      uint32_t passed = 0, len = track.keyCount;
      while (len > 0) {
        // Counts the keys at or before t by halving, which needs the times in ascending order.
        // With keys at 0, 100 and 200 and t = 150, it passes 100, stops at 200 and ends with 2
        // passed.
        const uint32_t half = len / 2;
        if (int32_t(ByteGetU32(track.times + 4 * size_t(passed + half))) <= t) {
          passed += half + 1;
          len -= half + 1;
        } else {
          len = half;
        }
      }
      // Segments alternate between the two states, so only the parity matters: 2 keys passed is
      // segment 1, value 1, which is on when offParity is 0. A track without keys takes offParity
      // itself and so stays off.
      const uint32_t segment = passed ? passed - 1 : 0;
      const uint32_t value = track.keyCount ? (segment & 1) : track.offParity;
      on = value != track.offParity;
    }
    if (on && !(m->toggles & bit)) {
      m->toggles |= bit;
      ModelPartEventsOn(m, i);
    } else if (!on && (m->toggles & bit)) {
      m->toggles &= ~bit;
      ModelPartEventsOff(m, i);
    }
  }
}

// ---- Emitters ---------------------------------------------------------------------------------

bool ModelUpdateEmitters(ModelInstance* m, int32_t step) {
  // Saturated: steps backwards must not wrap the accumulator round.
  m->emitterTime = int32_t(std::clamp<int64_t>(int64_t(m->emitterTime) + step, INT32_MIN, INT32_MAX));
  // Nothing was stepped, so nothing can have died yet. Returning true keeps the model marked as
  // alive between cloud steps.
  if (m->emitterTime < kEmitterStepUnits) return true;
  const ModelGeometryDef& g = *m->geometry;
  const float* wind = ModelGetWind();
  const Vec3 w{wind[0], wind[1], wind[2]};
  const float dt = float(m->emitterTime) * kSecondsPerUnit;
  bool alive = false;
  // This cursor is shared by all clouds and moves only forward, so the shapes must be stored
  // grouped by owner in ascending cloud order. A shape out of order would stop the walk for the
  // clouds after it.
  uint32_t shape = 0;
  for (uint32_t e = 0; e < m->cloudCount; ++e) {
    uint32_t flags[MDL_CLOUD_SHAPES_MAX];
    uint32_t n = 0;
    for (; shape < g.shapeCount && g.shapeOwners[shape] == e; ++shape) {
      const uint32_t point = MdlGet(g.shapeBlock + size_t(shape) * MdlCloudShape::SIZE, MdlCloudShape::sortKey);
      // A shape emits only while both its cloud and its link point are active. A link point number
      // out of range counts as inactive.
      const bool pointActive = point < m->linkPointCount && m->linkPoints[point].active;
      const uint32_t emit = m->clouds[e].active && pointActive ? 1u : 0u;
      // Shapes past the array's size are not passed on, but the cursor still moves over them so
      // that the next cloud starts at its own shapes.
      if (n < MDL_CLOUD_SHAPES_MAX) flags[n++] = emit;
      alive |= emit != 0;
    }
    // A cloud with no emitting shape can still report itself alive, which keeps the result true.
    if (GrCloudSetData(m->clouds[e].cloud, w, dt, n, flags)) alive = true;
  }
  // The whole sum went into dt, so no remainder is carried over.
  m->emitterTime = 0;
  return alive;
}

// Takes the longest value over this model's clouds and, by recursion, over the models attached to
// its link points. With stop set, the stopped flag goes to the whole tree; without it the call
// only measures. A tree without clouds gives 0.
float ModelEmitterLifetime(ModelInstance* m, bool stop) {
  if (stop) m->state |= MODEL_STATE_EMITTERS_STOPPED;
  float longest = 0.0f;
  for (uint32_t e = 0; e < m->cloudCount; ++e) {
    if (m->clouds[e].cloud) longest = std::max(longest, GrCloudGetValue(m->clouds[e].cloud));
  }
  for (uint32_t p = 0; p < m->linkPointCount; ++p) {
    if (const Array<ModelInstance*>* children = m->linkPoints[p].children) {
      for (ModelInstance* child : *children) longest = std::max(longest, ModelEmitterLifetime(child, stop));
    }
  }
  return longest;
}

float ModelStopEmitters(HModel model, bool stop) {
  ModelInstance* m = ModelFromHandle(model);
  EDASSERT(m);
  return ModelEmitterLifetime(m, stop);
}

// ---- Cloth ------------------------------------------------------------------------------------

void ModelStepCloth(ModelInstance* m, int32_t step, bool allowed) {
  const ModelGeometryDef& g = *m->geometry;
  if (!g.clothCount || !m->cloth) return;
  const uint32_t level = m->detailState & MODEL_DETAIL_LEVEL_MASK;
  const bool reduced = level == 2 || level == 4;
  // Detail is sent to the cloths only when the wanted state differs from the recorded one, and not
  // at all while the caller forbids it.
  const bool change = allowed && reduced != ((m->detailState & kDetailClothReduced) != 0);
  const float* wind = ModelGetWind();
  const uint32_t first = g.geosetCount + m->cloudCount;
  for (uint32_t i = 0; i < g.clothCount; ++i) {
    if (change) GrClothSetDetail(m->cloth[i], reduced ? 1 : 0);
    const uint32_t iterations = MdlGet(g.cloth[i], MdlClothHead::kept17);
    float factor;
    const uint32_t bits = MdlGet(g.cloth[i], MdlClothHead::kept13);
    // The record holds the factor as raw bits, so they are copied into a float and not converted
    // as a number.
    std::memcpy(&factor, &bits, 4);
    // The force divides by the factor and the solver runs the iterations: a
    // record out of their range would step nothing sound, so it stays still.
    if (iterations < 1 || iterations > kClothIterationsMax || !(factor != 0.0f) || !std::isfinite(factor)) {
      MdlDisplayName shown(g.name);
      LOG_AT(2, "Model %S: cloth %u has %u iterations and weight %f; not stepped", shown.text, i, iterations,
             double(factor));
      continue;
    }
    // The factor divides the wind but multiplies the gravity term: wind (10, 0, 0) with factor 2
    // gives (5, 0, 1960).
    const Vec3 force{wind[0] / factor, wind[1] / factor, wind[2] / factor + kClothGravity * factor};
    GrClothStep(m->cloth[i], iterations, float(step) * kSecondsPerUnit, m->mainModel, first + i, force, factor);
  }
  // Recorded after the loop, once each cloth has had the new setting, including those whose step
  // was skipped.
  if (change) m->detailState = reduced ? (m->detailState | kDetailClothReduced) : (m->detailState & ~kDetailClothReduced);
}

// ---- Lightning --------------------------------------------------------------------------------

namespace {

// Copies the bytes because a packed record gives no promise of alignment. FloatAt does the same.
GrFxRange2 RangeAt(const uint8_t* p) {
  GrFxRange2 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

float FloatAt(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// A link point's world position and whether it is active; an endpoint naming
// no link point of the instance is inactive at the origin.
Vec3 LinkPosition(const ModelInstance* m, uint32_t point, bool* active) {
  if (point >= m->linkPointCount) {
    *active = false;
    return {0, 0, 0};
  }
  const ModelLinkPointState& s = m->linkPoints[point];
  *active = s.active != 0;
  return {s.position[0], s.position[1], s.position[2]};
}

// Runs the point through the object transform current at the call, so the result depends on what
// the caller has set there. Link point positions are used without this step.
Vec3 ObjectPoint(const float world[3]) {
  Vec3 p{world[0], world[1], world[2]};
  GrTransTransformPoints(GR_STACK_OBJECT, 1, 1, &p);
  return p;
}

}  // namespace

// Feeds each lightning its strike points, its targets and then the two masks of active ones. It
// relies on the link points' positions and active flags being up to date.
void ModelUpdateLightning(ModelInstance* m, int32_t step) {
  const ModelGeometryDef& g = *m->geometry;
  if (!g.lightningCount || !m->lightning) return;
  // Both cursors run through arrays packed for all records, so each record must move them by its
  // full stored count or the next one would read the wrong entries.
  const uint8_t* endpoint = g.lightningEndpoints;
  const uint8_t* point = g.lightningPoints;
  for (uint32_t k = 0; k < g.lightningCount; ++k) {
    const uint8_t* rec = g.lightning + size_t(k) * MdlLightning::SIZE;
    const uint32_t flags = MdlGet(rec, MdlLightning::flags);
    // The masks have 32 bits, and a shift by 32 would be undefined. Of 40 endpoints the first 32
    // are used and the other 8 only move the cursor.
    const uint32_t strikes = std::min<uint32_t>(MdlGet(rec, MdlLightning::endpointCount), 32);
    const uint32_t targets = std::min<uint32_t>(MdlGet(rec, MdlLightning::pointCount), 32);
    uint32_t strikeMask = 0, targetMask = 0;
    for (uint32_t e = 0; e < MdlGet(rec, MdlLightning::endpointCount); ++e, endpoint += MDL_LIGHTNING_ENDPOINT_SIZE) {
      if (e >= strikes) continue;
      bool active = false;
      Vec3 p = LinkPosition(m, ByteGetU32(endpoint), &active);
      // The flag replaces the position only; whether the strike is active still comes from the
      // link point.
      if (flags & kLightningFromPoints) p = ObjectPoint(m->lightningSource);
      if (active) strikeMask |= 1u << e;
      GrLightningStrike(m->lightning[k], e, LightningShapeCode(ByteGetU32(endpoint + 4)), FloatAt(endpoint + 8),
                        RangeAt(endpoint + 12), p, ByteGetU32(endpoint + 20));
    }
    for (uint32_t e = 0; e < MdlGet(rec, MdlLightning::pointCount); ++e, point += MDL_LIGHTNING_POINT_SIZE) {
      if (e >= targets) continue;
      bool active = false;
      Vec3 p = LinkPosition(m, ByteGetU32(point), &active);
      if (flags & kLightningFromPoints) {
        p = ObjectPoint(m->lightningTarget);
      } else if (flags & kLightningTargetHeight) {
        // Keeps the link point's x and y and takes only the height from the target.
        p.z = ObjectPoint(m->lightningTarget).z;
      }
      if (active) targetMask |= 1u << e;
      GrLightningSetTarget(m->lightning[k], e, LightningShapeCode(ByteGetU32(point + 4)), RangeAt(point + 8), p);
    }
    // Comes after both loops because the masks are complete only then.
    GrLightningSetState(m->lightning[k], strikeMask, float(step) * kSecondsPerUnit, targetMask);
  }
}

// ---- Lights -----------------------------------------------------------------------------------

void ModelUpdateLights(ModelInstance* m, int32_t t) {
  const ModelGeometryDef& g = *m->geometry;
  if (!m->lights) return;
  for (uint32_t k = 0; k < g.lightTrackCount; ++k) {
    const uint8_t* head = g.lightTracks[k];
    const uint32_t light = MdlGet(head, MdlLightTrackHead::light);
    // Light numbers count from 1 here, while the light array and the records count from 0.
    EDASSERT(light >= 1 && light <= g.lightCount);
    const uint8_t* rec = g.lights + size_t(light - 1) * MdlLight::SIZE;
    uint8_t rgb[3] = {MdlGet(rec, MdlLight::red), MdlGet(rec, MdlLight::green), MdlGet(rec, MdlLight::blue)};
    float values[3] = {MdlGet(rec, MdlLight::intensity), MdlGet(rec, MdlLight::nearValue), MdlGet(rec, MdlLight::range)};
    const uint32_t nC = MdlGet(head, MdlLightTrackHead::colourKeys);
    const uint8_t* at = head + MdlLightTrackHead::SIZE;
    if (nC) TrackSampleRgb(at, nC, t, rgb);
    // A colour key takes 7 bytes, 4 of time and 3 of colour, and a float key takes 8. The tracks
    // lie one after another, so with 2 colour keys and 3 in the first float track, the second
    // float track starts 14 + 24 = 38 bytes after the head.
    at += 7 * size_t(nC);
    // The order must match both the order of the tracks in the data and that of values: intensity,
    // near value, range.
    const uint32_t keys[3] = {MdlGet(head, MdlLightTrackHead::keysA), MdlGet(head, MdlLightTrackHead::keysB),
                              MdlGet(head, MdlLightTrackHead::keysD)};
    for (int i = 0; i < 3; ++i) {
      if (keys[i]) values[i] = TrackSampleFloat(at, keys[i], t);
      at += 8 * size_t(keys[i]);
    }
    HGrLight handle = m->lights[light - 1];
    if (!handle) continue;
    // Red goes in the low byte, unlike the fallback part colour: (255, 128, 0) gives 0x000080FF.
    const uint32_t colour = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
    GrLightSetDiffuse(handle, &colour, values[0]);
    // A range of zero leaves the range the light already has.
    if (values[2] != 0.0f) GrLightSetRange(handle, values[1], values[2]);
  }
}

// ---- The frame's part steps -------------------------------------------------------------------

void ModelAnimateParts(ModelInstance* m, int32_t step, uint32_t drawFlags) {
  ModelAnimatePartColors(m);
  ModelAnimateMaterialParams(m);
  ModelUpdateToggles(m);
  // Without clouds the alive flag is left as it was.
  if (m->cloudCount) {
    if (ModelUpdateEmitters(m, step)) {
      m->state |= MODEL_STATE_EMITTERS_ALIVE;
    } else {
      m->state &= ~MODEL_STATE_EMITTERS_ALIVE;
    }
  }
  ModelStepCloth(m, step, !(drawFlags & MODEL_DRAW_NO_LOD));
  ModelUpdateLightning(m, step);
  ModelUpdateStreaks(m, step);
  ModelUpdateLights(m, m->primary.time);
}

void ModelUpdateStreaks(ModelInstance* m, int32_t) {
  // A segment's trail is the one its streak numbered for it when built: the
  // segments of a streak in file order. The points themselves need the
  // segment's link points, which its record does not name in a layout read
  // here, so only the trail colours move.
  const ModelGeometryDef& g = *m->geometry;
  if (!m->streaks) return;
  const uint32_t* words = ModelSegmentWords(m->streaks, g.streakCount);
  const float f = float(m->currentOpacity) / 255.0f;
  // The next free trail number of each streak. For segments owned by streaks 0, 1, 0 the trails
  // are 0, 0, 1.
  uint32_t trails[MDL_GEO_STREAKS_MAX] = {};
  for (uint32_t s = 0; s < g.segmentCount; ++s) {
    const uint8_t* rec = g.segments + size_t(s) * MdlStreakSegment::SIZE;
    const uint32_t streak = MdlGet(rec, MdlStreakSegment::streak);
    if (streak >= g.streakCount || streak >= MDL_GEO_STREAKS_MAX) continue;
    // Counted before the track test, because a segment without a colour track still takes up a
    // trail number.
    const uint32_t trail = trails[streak]++;
    // The first word of a segment's group is its colour track, counted from 1. When it leads to no
    // keys, the trail's colour is left alone.
    const MdlPartsTrack t = TrackOf(m->animation->colourTracks, words[size_t(MODEL_SEGMENT_WORDS) * s]);
    if (!t.keys) continue;
    uint8_t rgba[4];
    TrackSampleRgba(t.times, t.keys, TrackTime(m, t, (ByteGetU32(rec) & kStreakFollowsSequence) != 0), f, rgba);
    GrStreakSetValue(m->streaks[streak], trail, Argb(rgba));
  }
  for (uint32_t k = 0; k < g.streakCount; ++k) GrStreakReset(m->streaks[k]);
}
