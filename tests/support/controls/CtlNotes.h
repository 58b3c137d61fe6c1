#pragma once
// What a parent hears from its child controls: an action for message 46 of a
// scripted procedure that records each notification of the program's own
// codes (6 and up) with its value, read while the record lives.
//
//   std::vector<CtlNote> notes;
//   Script(0, FR_MSG_CHILD_NOTIFY, CtlRecordNotes(&notes));
#include "Engine/Frame/FrApi.h"
#include "support/controls/CtlKit.h"

#include <functional>
#include <vector>

struct CtlNote {
  uint32_t code;
  int32_t value;
  bool operator==(const CtlNote&) const = default;
};

inline std::function<uint32_t(const FrMsgRec*, uintptr_t, uintptr_t)> CtlRecordNotes(std::vector<CtlNote>* out) {
  return [out](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code >= FR_NOTIFY_FIRST_PROGRAM) out->push_back({rec->code, int32_t(rec->p1)});
    return 0u;
  };
}

// The kit with a parent frame (600 x 400 unless told) that records what its
// children notify.
class CtlNotesKit : public CtlKit {
 protected:
  explicit CtlNotesKit(Vec2 parentSize = {600, 400}) : parentSize_(parentSize) {}
  void SetUp() override {
    CtlKit::SetUp();
    parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, parentSize_);
    Script(0, FR_MSG_CHILD_NOTIFY, CtlRecordNotes(&notes));
  }
  FrId parent = 0;
  std::vector<CtlNote> notes;

 private:
  Vec2 parentSize_;
};
