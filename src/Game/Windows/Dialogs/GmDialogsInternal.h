#pragma once
// What the dialogs of this folder share.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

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

// A row of buttons from the bottom right, each at least `minWidth` wide (in
// the order given, right to left); the rectangle then loses the tallest
// button's height at the bottom.
inline void GmDlgButtonRow(FrId dialog, std::initializer_list<int32_t> ids, float minWidth, FrRect* rect) {
  constexpr uint32_t kGmDlgPlaceButton = 137, kGmDlgEdgeBottom = 0x1, kGmDlgSizeAtLeast = 4;
  FrRect row = *rect;
  float tallest = 0;
  for (int32_t id : ids) {
    FrSizeSpec spec{kGmDlgSizeAtLeast, minWidth, 0, 0, 0, 0, 0};
    FrPlaceInRect(FrGetChild(dialog, id), kGmDlgPlaceButton, &row, &spec);
    tallest = std::max(tallest, spec.outHeight);
  }
  FrInsetRect(kGmDlgEdgeBottom, rect, std::min(tallest, rect->y1 - rect->y0));
}
