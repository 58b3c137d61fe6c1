#pragma once
// What the dialogs of this folder share.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

#include <cstdint>

constexpr uint32_t kGmDlgNotifyClick = 6;   // a button's click
constexpr uint32_t kGmDlgNotifyAnswer = 6;  // the dialog's answer to its parent
constexpr uint32_t kGmDlgClassStyle = 0x30;

// Class messages 4 to 6: the dialog base control with class style 0x30 added.
inline uint32_t GmDlgClassQuery(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  CtlClassSetBase(p1, CtlDefProc);
  *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kGmDlgClassStyle;
  return 0;
}

// Class message 4 of a window on the base control alone.
inline uint32_t GmDlgClassBase(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  CtlClassSetBase(p1, CtlDefProc);
  return 0;
}
