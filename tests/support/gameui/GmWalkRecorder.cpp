/*
 * Writes what movement input asks of its neighbours as short text lines, and answers its questions
 * from fields a test sets. The recorder hands itself over as the peers for its lifetime, and the
 * destructor takes it out again. Take empties the record, so each call returns the lines since the
 * last one, while Lines only filters and leaves them. Pure questions, such as the position or a
 * ray hit, add no line.
 */
#include "support/gameui/GmWalkRecorder.h"

#include <cstdio>

namespace {

std::string GmWalkRecNum(float v, int digits = 2) {
  char text[32];
  snprintf(text, sizeof text, "%.*f", digits, double(v));
  std::string s = text;
  // Drops the sign of a value that rounds to zero, so expected texts need no "-0.00": -0.001 gives
  // "0.00", while -0.01 keeps its sign.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

std::string GmWalkRecPoint(const AgPos& p) {
  return "(" + GmWalkRecNum(p.x) + "," + GmWalkRecNum(p.y) + "," + std::to_string(int32_t(p.plane)) + ")";
}

}  // namespace

GmWalkRecorder::GmWalkRecorder() { GmWalkTestSetPeers(this); }
GmWalkRecorder::~GmWalkRecorder() { GmWalkTestSetPeers(nullptr); }

std::vector<std::string> GmWalkRecorder::Take() {
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

std::vector<std::string> GmWalkRecorder::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : lines_)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

void GmWalkRecorder::Line(const std::string& text) { lines_.push_back(text); }

// Only the recorder's own player has an agent; any other number gets 0.
uint32_t GmWalkRecorder::AgentOf(uint32_t player) { return player == kPlayer ? kAgent : 0; }

void GmWalkRecorder::SetFacing(Vec2 direction) {
  // Kept as state as well as a line, so the facing field follows the latest turn.
  facing = direction;
  Line("face (" + GmWalkRecNum(direction.x) + "," + GmWalkRecNum(direction.y) + ")");
}

void GmWalkRecorder::SetTurn(float rate) { Line("turn " + GmWalkRecNum(rate, 3)); }

void GmWalkRecorder::Move(Vec2 direction, int32_t forward, float distance, int32_t side, uint32_t announce) {
  // The distance is cut toward zero, so 12.9 reads "d12".
  Line("move (" + GmWalkRecNum(direction.x) + "," + GmWalkRecNum(direction.y) + ") f" + std::to_string(forward) +
       " d" + std::to_string(int32_t(distance)) + " s" + std::to_string(side) +
       " a" + std::to_string(announce));
}

void GmWalkRecorder::GoTo(const AgPos& point) { Line("goto " + GmWalkRecPoint(point)); }
void GmWalkRecorder::Stop() { Line("stop"); }
void GmWalkRecorder::ServerGoTo(const AgPos& point) { Line("server-goto " + GmWalkRecPoint(point)); }
AgPos GmWalkRecorder::Position(uint32_t) { return position; }
void GmWalkRecorder::ShowMarker(const AgPos& point) { Line("marker " + GmWalkRecPoint(point)); }

// The near plane 1000 units above the ground point, the far plane below it.
Vec3 GmWalkRecorder::ScreenToWorld(int far, Vec2 point) { return Vec3{point.x, point.y, far ? 500.0f : -1000.0f}; }

bool GmWalkRecorder::Intersect(const Vec3& origin, const Vec3& direction, Vec3* hit, uint32_t* plane) {
  // The ray is kept on a miss too, so a test can check it either way.
  rayOrigin = origin;
  rayDirection = direction;
  if (!hits) {
    *hit = Vec3{0, 0, 0};
    *plane = 0;
    return false;
  }
  *hit = Vec3{origin.x, origin.y, 0};
  *plane = hitPlane;
  // The hit lies straight below or above the origin, whatever the direction. This fits
  // ScreenToWorld, which keeps x and y on both planes: point (3, 4) gives a near point (3, 4,
  // -1000) and a hit at (3, 4, 0).
  return true;
}

const MapMissionEntry* GmWalkRecorder::MissionEntry(uint32_t list, uint32_t index) {
  // Only list 1 has entries; another list or an index past the end gives null. The result points
  // into entries itself, not to a copy.
  return list == 1 && index < entries.size() ? &entries[index] : nullptr;
}

void GmWalkRecorder::CamRequest(uint32_t index, uint32_t value) {
  // Only indices 0 to 10 are stored; a larger one still leaves its line.
  if (index < 11) requests[index] = value;
  Line("cam " + std::to_string(index) + "=" + std::to_string(value));
}

void GmWalkRecorder::CamResetTurnTimer() { Line("cam turn-timer"); }
