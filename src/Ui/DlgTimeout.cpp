// The confirmation dialog with a countdown: a message dialog whose frame
// timer id is the number of seconds left; at 0 it answers for the player
// with "undo" and closes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"

#include <cmath>

namespace {

// Layers a countdown over the shared message dialog procedure, UiCtlMsgDlgProc, and passes on what
// it does not finish itself. Both handlers need a user-data word but the frame has one slot, so
// the slot holds a small object and the lower handler gets a pointer to the object's second word.
// Class messages go straight down, before the object is looked up; detach frees it.
constexpr uint32_t kDlgTimeoutStyle = DLG_MSG_STYLE_PAIR_A | DLG_MSG_STYLE_PAIR_B;
constexpr uint32_t kDlgTimeoutText = 1416;
constexpr uint32_t kDlgTimeoutSetMessage = 72;
constexpr float kDlgTimeoutStep = 1.0f;

// The handler's object: the message it was made with, and the user-data
// word of the message dialog below it.
struct DlgTimeoutObject {
  wchar* text;
  uintptr_t base;
};

DlgTimeoutObject* DlgTimeoutObjectOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData, "DlgTimeout.cpp: a message without a user-data slot");
  auto* object = reinterpret_cast<DlgTimeoutObject*>(*msg->userData);
  if (!object) {
    // The zero fill matters: a null text means no message was stored, and the lower handler finds
    // 0 in its word until it writes there.
    void* block = MemAlloc(sizeof(DlgTimeoutObject), MEM_FLAG_ZERO, "DlgTimeout.cpp", __LINE__);
    object = static_cast<DlgTimeoutObject*>(block);
    *msg->userData = reinterpret_cast<uintptr_t>(object);
  }
  return object;
}

// Answers 1 when the dialog closed itself.
bool DlgTimeoutTick(FrId dialog, const DlgTimeoutObject* object, const FrTimerRec* timer) {
  // Subtracting the rounded elapsed time lets a late tick catch up: id 10 after 3.2 seconds gives
  // 7. The signed type lets id 2 after 3 seconds reach -1, which the next line turns into 0.
  const long seconds = long(timer->id) - std::lround(timer->elapsed);
  const uint32_t left = seconds > 0 ? uint32_t(seconds) : 0;
  const wchar* stored = object->text;
  const wchar* text = stored ? TextFormatId(kDlgTimeoutText, 10, stored, 1, left, 0)
                             : TextFormatId(kDlgTimeoutText, 1, left, 0);
  FrSendMsg(dialog, kDlgTimeoutSetMessage, reinterpret_cast<uintptr_t>(text), 0);
  if (left == 0) {
    FrNotifyParent(dialog, DLG_TIMEOUT_UNDO, 0, 0);
    FrDestroy(dialog);
    return true;
  }
  FrSetTimer(dialog, left, kDlgTimeoutStep);
  return false;
}

}  // namespace

uint32_t DlgTimeoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kDlgTimeoutStyle;
      [[fallthrough]];
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return UiCtlMsgDlgProc(msg, p1, p2);
    default:
      break;
  }
  if (msg->message == FR_MSG_DETACH) {
    EDASSERTMSG(msg->userData && *msg->userData, "DlgTimeout.cpp: the end of a dialog without its object");
    auto* object = reinterpret_cast<DlgTimeoutObject*>(*msg->userData);
    FrMsgRec inner = *msg;
    inner.userData = &object->base;
    // The lower handler runs first because its word lives inside the object freed below.
    const uint32_t answer = UiCtlMsgDlgProc(&inner, p1, p2);
    if (object->text) MemFree(object->text);
    MemFree(object);
    *msg->userData = 0;
    return answer;
  }
  DlgTimeoutObject* object = DlgTimeoutObjectOf(msg);
  if (msg->message == FR_MSG_ATTACH) {
    const auto* rec = reinterpret_cast<const DlgMsgCreateRec*>(CtlCreationDatum(p1));
    if (rec && rec->text && !object->text) object->text = StrDupW(rec->text);
  }
  // A tick that closed the dialog returns at once, since detach frees the object; other ticks
  // still reach the lower handler.
  if (msg->message == FR_MSG_TIMER && DlgTimeoutTick(msg->frameId, object, reinterpret_cast<const FrTimerRec*>(p1)))
    return 0;
  FrMsgRec inner = *msg;
  inner.userData = &object->base;
  return UiCtlMsgDlgProc(&inner, p1, p2);
}
