#pragma once
// Controls the character and attribute windows share: the attribute tooltip,
// the character stat line and the size answer of frames that are a wrapper
// around their child 0. The rules of UiApi.h hold here too.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Message 52 of a frame that wraps its child 0: child 0's preferred size for
// the same available size, written to the record's answer.
uint32_t GmFrameMeasureFirstChild(const FrMsgRec* msg, uintptr_t p1);

// Message 4 of a tooltip procedure: the tip window (UiCtlTipProc) as its base.
void GmTipCharAttribInstall(uintptr_t query);

// The tooltip of one attribute of an agent (creation datum: a
// GmTipCharAttribRec*, not null; attribute at most 50). Style bits choose the
// sections: GM_TIP_ATTRIB_VALUE the ranks, GM_TIP_ATTRIB_LOWER what lowering
// returns, GM_TIP_ATTRIB_RAISE what raising costs; with none of them the name
// and the description. It keeps itself current on the agent's point and
// attribute events.
constexpr uint32_t GM_TIP_ATTRIB_VALUE = 0x1000;
constexpr uint32_t GM_TIP_ATTRIB_LOWER = 0x2000;
constexpr uint32_t GM_TIP_ATTRIB_RAISE = 0x4000;
struct GmTipCharAttribRec {
  uint32_t agent, attribute;
};
uint32_t GmTipCharAttribProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc GmTipCharAttrib = GmTipCharAttribProc;

// A character stat as a stat line (child 0, UiCtlStatProc) with its own
// tooltip (creation datum: a const uint32_t* to the stat index, at most 14).
// The value follows the character word of that index.
uint32_t GmCharStatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
