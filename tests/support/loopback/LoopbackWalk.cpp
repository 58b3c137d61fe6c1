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
// The player's chat line (106) and its echo: the line's pieces (93), then
// the finishing message naming the player and the channel (94).
constexpr uint32_t kWalkChat = 106, kWalkChatPiece = 93, kWalkChatFrom = 94, kWalkChatChannel = 0;
constexpr size_t kWalkChatLineMax = 137, kWalkChatPieceChars = 100;
// The chat tabs' channel marks (the whisper's, a double quote, never
// reaches the echo's text).
constexpr char kWalkChatMarks[] = "!@#$%";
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

// The text of a received chat line: printable ASCII kept, any other
// character as '?', as a script's text value (escaped).
std::string WalkChatText(const LoopbackMessage& m) {
  const MsgRowDesc* row = LoopbackGameProtocol().Row(m.id, false);
  if (!row) return {};
  std::string text;
  for (size_t at = LoopbackFieldOffset(*row, 2); at + 2 <= m.record.size() && text.size() < kWalkChatLineMax; at += 2) {
    const uint32_t c = uint32_t(m.record[at]) | uint32_t(m.record[at + 1]) << 8;
    if (!c) break;
    text.push_back(c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? char(c) : '?');
  }
  return text;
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
    player_ = player;
    entryStep_ = i;
    WalkPair(step, 5, &x_, &y_);
    if (const LoopbackFieldValue* f = WalkField(step, 9)) speed_ = strtof(f->value.c_str(), nullptr);
    if (!(speed_ > 0) || !std::isfinite(speed_)) speed_ = 0;
  }
}

bool LoopbackWalk::Answers(uint32_t id) {
  return id == kWalkDirection || id == kWalkToPoint || id == kWalkStop || id == kWalkChat;
}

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
  if (m.id == kWalkChat) {
    // The line comes back as the player's, on the channel of all: an
    // encoded string (a literal after the line's template codes), in pieces.
    std::string text = WalkChatText(m);
    // The client puts its tab's channel mark before the line: the echo
    // shows the words alone.
    if (!text.empty() && strchr(kWalkChatMarks, text[0])) text.erase(0, 1);
    if (text.empty()) return {};
    std::vector<std::vector<uint8_t>> out;
    const std::string head = "\\u03bc\\u010d\\u0103\\u0108";
    for (size_t at = 0; at < text.size(); at += kWalkChatPieceChars) {
      std::string piece = (at == 0 ? head : "") + text.substr(at, kWalkChatPieceChars);
      if (at + kWalkChatPieceChars >= text.size()) piece += "\\u0001";
      out.push_back(Pack(kWalkChatPiece, {{1, "\"" + piece + "\""}}));
    }
    out.push_back(Pack(kWalkChatFrom, {{1, std::to_string(player_)}, {2, std::to_string(kWalkChatChannel)}}));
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
