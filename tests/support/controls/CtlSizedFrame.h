#pragma once
// A frame procedure for the tests of containers: the frame asks for the size
// its creation datum names (CtlSized; a width of 0 asks for the width
// offered), takes a new size by control message CTL_SIZED_SET, and logs the
// size queries and control messages it gets.
#include "Engine/Frame/FrApi.h"

#include <vector>

constexpr uintptr_t CtlSized(uint32_t width, uint32_t height) { return uintptr_t(width) << 16 | height; }
constexpr uint32_t CTL_SIZED_SET = 0x7000;  // parameter 1: CtlSized(...)

struct CtlSizedCall {
  FrId frame;
  uint32_t msg;
  uintptr_t p1;
  Vec2 offered;  // message 52
};
inline std::vector<CtlSizedCall>& CtlSizedCalls() {
  static std::vector<CtlSizedCall> calls;
  return calls;
}

inline uint32_t CtlSizedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_ATTACH: *msg->userData = *reinterpret_cast<const uintptr_t*>(p1); break;
    case FR_MSG_DETACH: *msg->userData = 0; break;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      uintptr_t size = *msg->userData;
      float w = float(size >> 16), h = float(size & 0xFFFF);
      *rec->answer = {w != 0 ? w : rec->availWidth, h};
      CtlSizedCalls().push_back({msg->frameId, msg->message, 0, {rec->availWidth, rec->availHeight}});
      break;
    }
    case CTL_SIZED_SET: *msg->userData = p1; break;
    default:
      if (msg->message >= FR_MSG_FIRST_CONTROL) CtlSizedCalls().push_back({msg->frameId, msg->message, p1, {0, 0}});
      break;
  }
  return 0;
}
