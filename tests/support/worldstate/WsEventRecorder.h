#pragma once
// The game events as the windows would see them: one listener frame
// subscribed to every row of the game event table, each event kept at its
// broadcast (GameEvtKeep copies the record, its texts, arrays and targets),
// so that what a listener reads later is what was sent, not what the sender's
// buffer holds by then. Start it once the frame framework runs (FrKit);
// Stop, or the destructor, destroys the frame. No test framework.
#include "Client/Event/GameEventApi.h"

#include <cstdint>
#include <functional>
#include <vector>

class WsEventRecorder {
 public:
  WsEventRecorder() = default;
  ~WsEventRecorder() { Stop(); }
  WsEventRecorder(const WsEventRecorder&) = delete;
  WsEventRecorder& operator=(const WsEventRecorder&) = delete;

  void Start();
  void Stop();

  // Runs `after` each time an event was kept; events it sends itself are
  // not kept (a query made from it).
  void SetAfterEach(std::function<void()> after) { after_ = std::move(after); }

  const std::vector<GameEvtKept>& Events() const { return events_; }
  std::vector<GameEvtKept> Take() { return std::move(events_); }
  // The kept events of one row, in order.
  std::vector<const GameEvtKept*> Of(uint32_t number) const;
  template <class E>
  std::vector<const GameEvtKept*> Of() const {
    return Of(E::kNumber);
  }

 private:
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  FrId frame_ = 0;
  std::vector<GameEvtKept> events_;
  std::function<void()> after_;
  bool inAfter_ = false;
};
