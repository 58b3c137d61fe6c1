// Tab-stop focus traversal: tab stops and focus groups.
#include "Engine/Controls/CtlApi.h"

uint32_t CtlDefTabStopProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) CtlClassSetBase(p1, FrSolidBackgroundProc);
  return FrCallNextProc(msg, p1, p2);
}
uint32_t CtlDefGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
int CtlDefMoveFocus(FrId start, uint32_t flags) { return (void)start, (void)flags, 0; }
int CtlDefSearchTree(FrId frame, FrId stop, uint32_t flags, CtlDefTest test) {
  return (void)frame, (void)stop, (void)flags, (void)test, 0;
}
int CtlDefFocusIfTabStop(FrId frame) { return (void)frame, 0; }
