#pragma once
// Records the messages 70 and above that chosen frames get, as
// "<child id> <message> <p1>", and passes them on. One spy at a time;
// frames watched stay watched only while it lives.
//
//   GmChildMsgSpy spy;
//   spy.Watch(FrGetChild(view, GM_CHILD_COMPASS));
//   ... EXPECT_EQ(spy.Take(), (std::vector<std::string>{"13 74 8"}));
#include "Engine/Frame/FrApi.h"

#include <string>
#include <utility>
#include <vector>

class GmChildMsgSpy {
 public:
  GmChildMsgSpy() { Current() = this; }
  ~GmChildMsgSpy() { Current() = nullptr; }
  GmChildMsgSpy(const GmChildMsgSpy&) = delete;
  GmChildMsgSpy& operator=(const GmChildMsgSpy&) = delete;

  void Watch(FrId frame) {
    if (frame) FrAddHandler(frame, Proc, 0);
  }
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }

 private:
  static GmChildMsgSpy*& Current() {
    static GmChildMsgSpy* current = nullptr;
    return current;
  }
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (GmChildMsgSpy* spy = Current(); spy && msg->message >= 70)
      spy->lines_.push_back(std::to_string(FrGetChildId(msg->frameId)) + " " + std::to_string(msg->message) + " " +
                            std::to_string(p1));
    return FrCallNextProc(msg, p1, p2);
  }
  std::vector<std::string> lines_;
};
