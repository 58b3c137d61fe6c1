#include "support/loopback/LoopbackWalk.h"

#include "support/loopback/LoopbackGameServer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kWalkDirection = 67, kWalkToPoint = 68, kWalkStop = 77;
constexpr uint32_t kWalkSendStop = 41, kWalkSendMove = 42, kWalkSendPut = 45, kWalkSendStep = 31;
constexpr uint32_t kWalkInstance = 414, kWalkAgentEnters = 33;
constexpr uint32_t kWalkPlayerBase = 0x30000000;
// A walk in a direction goes this many seconds ahead, and is carried on
// when less than a second of it is left.
constexpr float kWalkAheadSeconds = 3, kWalkRenewSeconds = 1;

const LoopbackFieldValue* WalkField(const LoopbackStep& step, uint32_t field) {
  for (const LoopbackFieldValue& f : step.fields)
    if (f.field == field) return &f;
  return nullptr;
}

uint32_t WalkNumber(const LoopbackStep& step, uint32_t field) {
  const LoopbackFieldValue* f = WalkField(step, field);
  return f ? uint32_t(strtoull(f->value.c_str(), nullptr, 0)) : 0;
}

// A script's decimal pair "x,y" (a missing one is zero).
void WalkPair(const LoopbackStep& step, uint32_t field, float* x, float* y) {
  *x = *y = 0;
  const LoopbackFieldValue* f = WalkField(step, field);
  if (!f) return;
  char* end = nullptr;
  *x = strtof(f->value.c_str(), &end);
  if (end && *end == ',') *y = strtof(end + 1, nullptr);
}

std::string WalkDecimals(float x, float y) {
  char text[64];
  snprintf(text, sizeof text, "%.3f,%.3f", double(x), double(y));
  return text;
}

// Field `field` of a received record as floats (a VEC2 is two of them).
bool WalkReadPair(const LoopbackMessage& m, uint32_t field, float* x, float* y) {
  const MsgRowDesc* row = LoopbackGameProtocol().Row(m.id, false);
  if (!row) return false;
  const uint32_t at = LoopbackFieldOffset(*row, field);
  if (size_t(at) + 8 > m.record.size()) return false;
  std::memcpy(x, &m.record[at], 4);
  std::memcpy(y, &m.record[at + 4], 4);
  return std::isfinite(*x) && std::isfinite(*y);
}

}  // namespace

LoopbackWalk::LoopbackWalk(const LoopbackScript& script) {
  uint32_t player = 0;
  for (size_t i = 0; i < script.Steps().size(); ++i) {
    const LoopbackStep& step = script.Steps()[i];
    if (step.kind != LoopbackStep::kSend) continue;
    if (step.id == kWalkInstance) player = WalkNumber(step, 1);
    if (step.id != kWalkAgentEnters || !player || WalkNumber(step, 2) != kWalkPlayerBase + player) continue;
    agent_ = WalkNumber(step, 1);
    entryStep_ = i;
    WalkPair(step, 5, &x_, &y_);
    if (const LoopbackFieldValue* f = WalkField(step, 9)) speed_ = strtof(f->value.c_str(), nullptr);
    if (!(speed_ > 0) || !std::isfinite(speed_)) speed_ = 0;
  }
}

bool LoopbackWalk::Answers(uint32_t id) { return id == kWalkDirection || id == kWalkToPoint || id == kWalkStop; }

std::vector<uint8_t> LoopbackWalk::Pack(uint32_t id, std::vector<LoopbackFieldValue> fields) const {
  std::vector<uint8_t> record;
  std::string why;
  const MsgRowDesc* row = LoopbackGameProtocol().Row(id, true);
  if (!row || !LoopbackPackRecord(*row, fields, &record, &why)) return {};
  return record;
}

std::vector<uint8_t> LoopbackWalk::MoveTo(float x, float y) {
  toX_ = x, toY_ = y;
  moving_ = true;
  return Pack(kWalkSendMove, {{1, std::to_string(agent_)}, {2, WalkDecimals(x, y)}});
}

std::vector<std::vector<uint8_t>> LoopbackWalk::Answer(const LoopbackMessage& m) {
  if (!Active()) return {};
  float x = 0, y = 0;
  if (m.id == kWalkToPoint && WalkReadPair(m, 1, &x, &y)) {
    direction_ = false;
    return {MoveTo(x, y)};
  }
  if (m.id == kWalkDirection && WalkReadPair(m, 3, &x, &y)) {
    const float length = std::hypot(x, y);
    if (!(length > 0)) return {};
    const float ahead = speed_ * kWalkAheadSeconds / length;
    // Walking on from where the server has the agent, not from the client's word.
    std::vector<std::vector<uint8_t>> out{MoveTo(x_ + x * ahead, y_ + y * ahead)};
    direction_ = true;
    return out;
  }
  if (m.id == kWalkStop) {
    moving_ = direction_ = false;
    // The client stopped where it saw the agent: the server agrees.
    if (WalkReadPair(m, 1, &x, &y)) x_ = x, y_ = y;
    return {Pack(kWalkSendStop, {{1, std::to_string(agent_)}}),
            Pack(kWalkSendPut, {{1, std::to_string(agent_)}, {2, WalkDecimals(x_, y_)}})};
  }
  return {};
}

void LoopbackWalk::Step(float seconds) {
  if (!moving_) return;
  const float dx = toX_ - x_, dy = toY_ - y_;
  const float left = std::hypot(dx, dy), reach = speed_ * seconds;
  if (left <= reach) {
    x_ = toX_, y_ = toY_;
    moving_ = false;
    return;
  }
  x_ += dx / left * reach;
  y_ += dy / left * reach;
}

std::vector<std::vector<uint8_t>> LoopbackWalk::Advance(uint32_t ms) {
  std::vector<std::vector<uint8_t>> out;
  pendingMs_ += ms;
  while (pendingMs_ >= kStepMs) {
    pendingMs_ -= kStepMs;
    Step(float(kStepMs) / 1000);
    out.push_back(Pack(kWalkSendStep, {{1, std::to_string(kStepMs)}}));
    if (direction_ && moving_ && std::hypot(toX_ - x_, toY_ - y_) < speed_ * kWalkRenewSeconds) {
      const float dx = toX_ - x_, dy = toY_ - y_, length = std::hypot(dx, dy);
      if (length > 0) {
        const float ahead = speed_ * kWalkAheadSeconds / length;
        out.push_back(MoveTo(x_ + dx * ahead, y_ + dy * ahead));
      }
    }
  }
  return out;
}
