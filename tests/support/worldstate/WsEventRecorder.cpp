/*
 * One frame under the root listens for every row of the game event table; Proc appends what
 * GameEvtKeep copies to the recorder in s_recorder.
 */
#include "support/worldstate/WsEventRecorder.h"

namespace {
WsEventRecorder* s_recorder = nullptr;
}

void WsEventRecorder::Start() {
  if (frame_) return;
  s_recorder = this;
  frame_ = FrCreate(FrGetRoot(), 0, 0, Proc, 0, u"WsEventRecorder");
  for (uint32_t i = 0; i < g_GameEvtRowCount; ++i) FrListen(frame_, g_GameEvtRows[i].number);
}

void WsEventRecorder::Stop() {
  if (!frame_) return;
  FrDestroy(frame_);
  frame_ = 0;
  if (s_recorder == this) s_recorder = nullptr;
}

std::vector<const GameEvtKept*> WsEventRecorder::Of(uint32_t number) const {
  // These point into events_, so use them before another event is kept or Take is called.
  std::vector<const GameEvtKept*> out;
  for (const GameEvtKept& e : events_)
    if (e.Number() == number) out.push_back(&e);
  return out;
}

uint32_t WsEventRecorder::Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  WsEventRecorder* r = s_recorder;
  if (!r || r->inAfter_) return 0;
  GameEvtKept kept;
  if (!GameEvtKeep(msg->message, p1, &kept)) return 0;
  r->events_.push_back(std::move(kept));
  if (r->after_) {
    // Makes events sent by the callback return early, which also prevents recursion.
    r->inAfter_ = true;
    r->after_();
    r->inAfter_ = false;
  }
  return 0;
}
