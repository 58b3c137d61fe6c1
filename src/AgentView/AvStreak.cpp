// Weapon streaks: two points of a model's streak link sampled while the
// streak lasts, joined by quads in a dynamic geometry set whose ends follow a
// smooth curve through the last three samples; every quad fades at a fixed
// rate and is reused once it is clear.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvStreakInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Durations at or above the limit (attack timings multiply server rates)
// are taken as the longest allowed one.
constexpr float kAvStreakDurationLimit = 60.0f;
constexpr float kAvStreakDurationClamp = 59.9f;
// A record asking for more samples than this is refused: each sample is a
// segment kept until the streak ends.
constexpr uint32_t kAvStreakSampleLimitMax = 4096;

struct AvStreakState {
  List<AvStreakNode> live{uint32_t(offsetof(AvStreakNode, link))};
  Array<uint32_t> freeSegments{16};  // scratch of one update
  Array<Vec3> linkPoints{4};         // scratch of one sampling
  const ConstStreakRec* testRecords = nullptr;
};

AvStreakState& AvStreakGlobals() {
  static AvStreakState state;
  return state;
}

const ConstStreakRec* AvStreakRecord(uint32_t kind) {
  const ConstStreakRec* test = AvStreakGlobals().testRecords;
  return test ? &test[kind] : ConstGetStreak(kind);
}

// The two points of the streak link; false when the model does not give both.
bool AvStreakSample(HModel model, Vec3 points[2]) {
  Array<Vec3>& found = AvStreakGlobals().linkPoints;
  found.SetCount(0);
  ModelSetSlotData(model, AV_STREAK_LINK, &found, nullptr);
  if (found.Count() < 2) return false;
  points[0] = found[0];
  points[1] = found[1];
  return true;
}

// A point of +infinity (or any point that is not finite) means the link is gone.
bool AvStreakPointGone(const Vec3& p) { return !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)); }

void AvStreakWiden(CAvStreak* s, const Vec3& p) {
  s->boxMin = {std::min(s->boxMin.x, p.x), std::min(s->boxMin.y, p.y), std::min(s->boxMin.z, p.z)};
  s->boxMax = {std::max(s->boxMax.x, p.x), std::max(s->boxMax.y, p.y), std::max(s->boxMax.z, p.z)};
}

uint8_t& AvStreakAlpha(AvStreakVertex& v) { return v.colour[AV_STREAK_ALPHA_BYTE]; }

void AvStreakPut(AvStreakVertex* v, const Vec3& p, uint8_t alpha, float u, float vCoord) {
  v->x = p.x;
  v->y = p.y;
  v->z = p.z;
  AvStreakAlpha(*v) = alpha;
  v->u = u;
  v->v = vCoord;
}

// The geometry set's vertices for `segments` segments, locked; a set already
// locked for fewer is unlocked first (its contents are kept).
AvStreakVertex* AvStreakLock(CAvStreak* s, uint32_t segments, bool* locked) {
  if (*locked) GrDynasetUnlockVertices(s->geometry, s->boxMin, s->boxMax);
  *locked = true;
  return static_cast<AvStreakVertex*>(GrDynasetLockVertices(s->geometry, segments * AV_STREAK_SEGMENT_VERTICES));
}

// Writes segment `seg` from the previous segment (or the last sample) to the
// points at parameter d between the last sample and `next`.
void AvStreakWriteSegment(CAvStreak* s, AvStreakVertex* vertices, uint32_t seg, float d, const Vec3 next[2],
                          float u0) {
  Vec3 start[2];
  uint8_t startAlpha[2];
  if (s->lastSegment >= 0) {
    const AvStreakVertex* prev = vertices + size_t(s->lastSegment) * AV_STREAK_SEGMENT_VERTICES;
    start[0] = {prev[4].x, prev[4].y, prev[4].z};
    start[1] = {prev[5].x, prev[5].y, prev[5].z};
    startAlpha[0] = prev[4].colour[AV_STREAK_ALPHA_BYTE];
    startAlpha[1] = prev[5].colour[AV_STREAK_ALPHA_BYTE];
  } else {
    start[0] = s->last[0];
    start[1] = s->last[1];
    startAlpha[0] = startAlpha[1] = s->alpha;
  }
  Vec3 end[2];
  uint8_t endAlpha[2];
  if (d == 1.0f) {
    end[0] = next[0];
    end[1] = next[1];
    endAlpha[0] = endAlpha[1] = s->alpha;
  } else {
    const float d2 = d * d, d3 = d2 * d;
    const float w2 = 0.5f * d + 0.75f * d2 - 0.25f * d3;
    const float w1 = 1.0f - 1.5f * d2 + 0.5f * d3;
    const float w0 = 0.75f * d2 - 0.25f * d3 - 0.5f * d;
    for (int e = 0; e < 2; ++e) {
      const Vec3& p0 = s->before[e];
      const Vec3& p1 = s->last[e];
      const Vec3& p2 = next[e];
      end[e] = {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y,
                w0 * p0.z + w1 * p1.z + w2 * p2.z};
      const float a = d * (float(s->alpha) - float(startAlpha[e])) + float(startAlpha[e]);
      endAlpha[e] = uint8_t(MathRoundToUint(std::clamp(a, 0.0f, 255.0f)));
    }
  }
  AvStreakVertex* v = vertices + size_t(seg) * AV_STREAK_SEGMENT_VERTICES;
  const float u1 = u0 + 0.1f;
  AvStreakPut(&v[0], start[1], startAlpha[1], u0, 0);
  AvStreakPut(&v[1], start[0], startAlpha[0], u0, 1);
  AvStreakPut(&v[2], end[0], endAlpha[0], u1, 1);
  AvStreakPut(&v[3], start[1], startAlpha[1], u0, 0);
  AvStreakPut(&v[4], end[0], endAlpha[0], u1, 1);
  AvStreakPut(&v[5], end[1], endAlpha[1], u1, 0);
  AvStreakWiden(s, end[0]);
  AvStreakWiden(s, end[1]);
}

// Drops the list's reference of a streak leaving the list.
void AvStreakDrop(CAvStreak* s) {
  AvStreakGlobals().live.Unlink(&s->node);
  s->Release();
}

}  // namespace

CAvStreak::~CAvStreak() {
  HandleCloseSafe(model);
  HandleCloseSafe(geometry);
  HandleCloseSafe(sampled);
}

HStreak AvStreakCreate(uint32_t kind, HModel model, float duration, uint32_t flags) {
  if (kind >= AV_STREAK_KINDS) {
    LOG_AT(2, "AvStreakCreate: no streak kind %u; no streak", kind);
    return nullptr;
  }
  if (!model || !(duration > 0)) return nullptr;
  if (duration >= kAvStreakDurationLimit) duration = kAvStreakDurationClamp;
  const ConstStreakRec* rec = AvStreakRecord(kind);
  if (rec->count == 0 || rec->count > kAvStreakSampleLimitMax || !(rec->width > 0) || !std::isfinite(rec->width)) {
    LOG_AT(2, "AvStreakCreate: streak kind %u has %u samples over %g s; no streak", kind, rec->count,
           double(rec->width));
    return nullptr;
  }
  Vec3 points[2];
  if (!AvStreakSample(model, points) || AvStreakPointGone(points[0]) || AvStreakPointGone(points[1])) return nullptr;

  auto* s = new CAvStreak;
  s->record = rec;
  s->alpha = uint8_t(rec->colour >> 24);
  s->samplesPerSecond = float(rec->count) / duration;
  s->lifetime = rec->width;
  s->fadePerSecond = float(s->alpha) / rec->width;
  s->before[0] = s->last[0] = points[0];
  s->before[1] = s->last[1] = points[1];
  s->sampled = HandleDuplicate(model);
  s->geometry = GrDynasetCreate(AV_STREAK_VERTEX_FORMAT, 0);
  HGrTexture texture = nullptr;
  if (rec->textureFile) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(rec->textureFile, name);
    texture = GrTextureLoad(name, AV_STREAK_TEXTURE_FLAGS);
  } else {
    texture = GrBuildSolidTextureEx(AV_STREAK_SOLID_COLOUR, AV_STREAK_TEXTURE_FLAGS);
    float adjust[3];
    ConstColorBytesToAdjust(uint8_t(rec->colour), uint8_t(rec->colour >> 8), uint8_t(rec->colour >> 16), adjust);
    GrTextureAdjustColor(texture, 0, 1, adjust[0], adjust[1], adjust[2]);
  }
  const HGrMaterial material = GrMaterialCreate(1, &texture, &AV_STREAK_COMBINE_CODE, &AV_STREAK_STAGE_FLAGS,
                                                nullptr, nullptr, AV_STREAK_MATERIAL_FLAGS, 0);
  HandleClose(texture);
  const HandleRec* geometry = s->geometry;
  s->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleClose(material);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(s->model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetLayer(s->model, AV_STREAK_LAYER);

  s->AddRef();  // the list's
  s->node.streak = s;
  AvStreakGlobals().live.AddTail(&s->node);
  if (flags & AV_STREAK_FIRE_AND_FORGET) return nullptr;
  return HandleCreate(s, "HStreak", 0);
}

bool AvStreakUpdate(CAvStreak* s, float dt) {
  Array<uint32_t>& freeSegments = AvStreakGlobals().freeSegments;
  bool finished = true;
  freeSegments.SetCount(0);
  bool locked = false;
  AvStreakVertex* vertices = nullptr;
  if (s->segmentCount) {
    vertices = AvStreakLock(s, s->segmentCount, &locked);
    // A long frame clears every segment; the step never wraps a byte.
    const uint32_t step = MathRoundToUint(std::clamp(dt * s->fadePerSecond, 0.0f, 255.0f));
    for (uint32_t seg = 0; seg < s->segmentCount; ++seg) {
      AvStreakVertex* v = vertices + size_t(seg) * AV_STREAK_SEGMENT_VERTICES;
      for (uint32_t k = 0; k < AV_STREAK_SEGMENT_VERTICES; ++k) {
        uint8_t& a = AvStreakAlpha(v[k]);
        a = a > step ? uint8_t(a - step) : 0;
      }
      if (AvStreakAlpha(v[2]) == 0 && AvStreakAlpha(v[5]) == 0) {
        freeSegments.Add(seg);
        if (s->lastSegment == int32_t(seg)) s->lastSegment = -1;
      } else {
        finished = false;
      }
    }
  }
  if (s->samples == 0) finished = false;
  s->total += dt;
  EDASSERT(s->total >= 0 && s->samplesPerSecond >= 0);
  const float limit = float(s->record->count);
  const uint32_t wanted = uint32_t(std::floor(std::min(s->samplesPerSecond * s->total, limit)));
  if (s->samples < wanted) {
    Vec3 next[2];
    // A model rebuilt without its streak link ends the streak as a gone point does.
    if (!AvStreakSample(s->sampled, next) || AvStreakPointGone(next[0]) || AvStreakPointGone(next[1])) {
      finished = true;
    } else {
      if (s->samples == 0) {
        AvStreakWiden(s, s->last[0]);
        AvStreakWiden(s, s->last[1]);
      }
      const uint32_t n = wanted - s->samples;
      const uint32_t reused = std::min(n, freeSegments.Count());
      const uint32_t added = n - reused;
      if (added || !locked) {
        s->segmentCount += added;
        vertices = AvStreakLock(s, s->segmentCount, &locked);
      }
      uint32_t nextNew = s->segmentCount - added;
      // The set's new storage is not cleared, and a segment writes only the
      // alpha of its colours: the other colour bytes start at 0.
      std::memset(static_cast<void*>(vertices + size_t(nextNew) * AV_STREAK_SEGMENT_VERTICES), 0,
                  size_t(added) * AV_STREAK_SEGMENT_VERTICES * sizeof(AvStreakVertex));
      for (uint32_t k = 1; k <= n; ++k) {
        const uint32_t seg = k <= reused ? freeSegments[k - 1] : nextNew++;
        AvStreakWriteSegment(s, vertices, seg, float(k) / float(n), next, 0.1f * float(s->samples + k - 1));
        s->lastSegment = int32_t(seg);
      }
      s->before[0] = s->last[0];
      s->before[1] = s->last[1];
      s->last[0] = next[0];
      s->last[1] = next[1];
      s->samples = wanted;
      // The segments just written are not faded yet.
      finished = false;
    }
  }
  if (locked) GrDynasetUnlockVertices(s->geometry, s->boxMin, s->boxMax);
  return finished;
}

bool AvStreakCollect(float elapsed, ModelDrawList* models) {
  const uint32_t first = models->Count();
  for (AvStreakNode* node : AvStreakGlobals().live) {
    CAvStreak* s = node->streak;
    if (AvStreakUpdate(s, elapsed)) {
      AvStreakDrop(s);
      continue;
    }
    models->Add(s->model);
  }
  const uint32_t added = models->Count() - first;
  if (added) GrModelSetCameraMany(added, models->Data() + first);
  return added != 0;
}

void AvStreakShutdown() {
  AvStreakState& g = AvStreakGlobals();
  while (AvStreakNode* node = g.live.First()) AvStreakDrop(node->streak);
  g.freeSegments.FreeStorage();
  g.linkPoints.FreeStorage();
}

const List<AvStreakNode>& AvStreakList() { return AvStreakGlobals().live; }

CAvStreak* AvStreakFromHandle(HStreak streak) { return static_cast<CAvStreak*>(HandleGetObject(streak, 0)); }

void AvStreakTestSetRecords(const ConstStreakRec* records) { AvStreakGlobals().testRecords = records; }
