#pragma once
// A world-state session written once and run two ways: on the protocol rig
// (WsKit::Run: the server's messages delivered at once, the client's decoded
// at once) and as a loopback script against the loopback game server over a
// real game connection (WsLoopbackTest::Run). Steps:
//   Send(id, fields)    the server sends a message (fields in the loopback
//                       script's notation: {{1, "12"}, {2, "\"text\""}})
//   Do(action, ready)   the test acts inside the game context, once `ready`
//                       holds (on the rig it must hold already)
//   Expect(id, fields)  the client's next message, decoded by the server
// No test framework.
#include "support/loopback/LoopbackScript.h"

#include <functional>
#include <utility>
#include <vector>

struct WsStep {
  enum Kind { kSend, kExpect, kDo } kind;
  uint32_t id = 0;
  std::vector<LoopbackFieldValue> fields;
  std::function<void()> action;
  std::function<bool()> ready;
};

class WsSession {
 public:
  WsSession& Send(uint32_t id, std::vector<LoopbackFieldValue> fields = {}) {
    steps_.push_back({WsStep::kSend, id, std::move(fields), nullptr, nullptr});
    return *this;
  }
  WsSession& Expect(uint32_t id, std::vector<LoopbackFieldValue> fields = {}) {
    steps_.push_back({WsStep::kExpect, id, std::move(fields), nullptr, nullptr});
    return *this;
  }
  WsSession& Do(std::function<void()> action, std::function<bool()> ready = nullptr) {
    steps_.push_back({WsStep::kDo, 0, {}, std::move(action), std::move(ready)});
    return *this;
  }
  const std::vector<WsStep>& Steps() const { return steps_; }

  // The server's half as a loopback script: its sends and expects in order.
  LoopbackScript Script() const {
    LoopbackScript script;
    for (const WsStep& s : steps_) {
      if (s.kind == WsStep::kSend) script.Send(s.id, s.fields);
      if (s.kind == WsStep::kExpect) script.Expect(s.id, s.fields);
    }
    return script;
  }

 private:
  std::vector<WsStep> steps_;
};
