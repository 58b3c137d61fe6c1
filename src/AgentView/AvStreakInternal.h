#pragma once
// Weapon streaks inside the agent view: the object behind an HStreak, its
// segments as they lie in the geometry set, and what the streak's tests read.
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "AgentView/AvInternal.h"

#include <cstdint>

// The sampled model's link whose two points (A, then B) span the blade.
constexpr uint32_t AV_STREAK_LINK = 0x5D820664;
// Vertex format of the ribbon: position, colour, one texture set.
constexpr uint32_t AV_STREAK_VERTEX_FORMAT = 265;
constexpr uint32_t AV_STREAK_TEXTURE_FLAGS = 64;
// Without a texture file: a solid texture of this colour, colour-adjusted by the record.
constexpr uint32_t AV_STREAK_SOLID_COLOUR = 0xFFC04040;
constexpr uint32_t AV_STREAK_COMBINE_CODE = 7;
constexpr uint32_t AV_STREAK_STAGE_FLAGS = 66;
constexpr uint32_t AV_STREAK_MATERIAL_FLAGS = 194;  // no culling, no depth writes, wait for the texture
constexpr uint32_t AV_STREAK_LAYER = 2;

// One vertex of a segment; only the alpha byte of the colour is written.
struct AvStreakVertex {
  float x, y, z;
  uint8_t colour[4];  // B, G, R, A
  float u, v;
};
static_assert(sizeof(AvStreakVertex) == 24, "vertex format 265");
// A segment: two triangles (0, 1, 2) and (3, 4, 5). Vertices 0 and 3 start
// on edge B, 1 starts on edge A, 2 and 4 end on A, 5 ends on B; v is 1 on A.
constexpr uint32_t AV_STREAK_SEGMENT_VERTICES = 6;
constexpr uint32_t AV_STREAK_ALPHA_BYTE = 3;

class CAvStreak;
// The streak's place in the list of live streaks: a standard-layout record
// so that the list addresses the link by offset.
struct AvStreakNode {
  ListLink link;
  CAvStreak* streak = nullptr;
};

class CAvStreak : public CHandleObject {
 public:
  ~CAvStreak() override;

  float total = 0;                 // seconds since creation
  const ConstStreakRec* record = nullptr;
  uint8_t alpha = 0;               // of a new segment's end
  float samplesPerSecond = 0;
  HGrDynaset geometry = nullptr;
  float fadePerSecond = 0;
  float lifetime = 0;              // the record's
  HGrModel model = nullptr;
  Vec3 before[2] = {};             // the sample before last: A, B
  Vec3 last[2] = {};               // the last sample: A, B
  int32_t lastSegment = -1;        // the segment last written; -1 none
  Vec3 boxMax{-INFINITY, -INFINITY, -INFINITY};
  Vec3 boxMin{INFINITY, INFINITY, INFINITY};
  uint32_t segmentCount = 0;       // segments allocated in the geometry set
  HModel sampled = nullptr;        // a handle of its own
  uint32_t samples = 0;            // samples taken
  AvStreakNode node;               // the list of live streaks
};

// The live streaks, oldest first.
const List<AvStreakNode>& AvStreakList();
// The object of a handle ("HStreak").
CAvStreak* AvStreakFromHandle(HStreak streak);
// One update: fades the segments, samples the link, writes the new segments;
// true when the streak is finished.
bool AvStreakUpdate(CAvStreak* streak, float elapsed);

// Test seam: the streak records come from `records` (12 of them) instead of
// the game constants; null puts the constants back.
void AvStreakTestSetRecords(const ConstStreakRec* records);
