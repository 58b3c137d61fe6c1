// Keyboard-focus traversal: tab stops (frames whose stack carries
// CtlDefTabStopProc and whose style has 0x1000) and focus groups (frames
// carrying CtlDefGroupProc), inside which Tab and Shift+Tab cycle.
#include "Engine/Controls/CtlApi.h"
#include "Platform/Os/OsInputApi.h"

#include <vector>

namespace {

constexpr uint32_t kKeyTab = OS_KEY_TAB;
constexpr uint32_t kModShift = 4;

uint32_t ChildRelation(uint32_t flags) { return (flags & CTL_DEF_BACKWARD) ? 3 : 1; }
uint32_t SiblingRelation(uint32_t flags) { return (flags & CTL_DEF_BACKWARD) ? 6 : 5; }

bool InsideGroup(FrId frame) {
  for (FrId up = FrGetParent(frame); up; up = FrGetParent(up))
    if (FrHasHandler(up, CtlDefGroupProc)) return true;
  return false;
}

// The focus walk from a group's first child; a group without children has no tab stop.
void FocusFirstStop(FrId group) {
  FrId first = FrGetRelative(group, 1, 0);
  if (first) CtlDefMoveFocus(first, 0);
}

// Takes the state to every descendant but the subtrees rooted at a frame
// that keeps its own state.
void EnableDescendants(FrId frame, int enable) {
  std::vector<FrId> children;
  for (FrId c = FrGetRelative(frame, 1, 0); c; c = FrGetRelative(frame, 5, c)) children.push_back(c);
  for (FrId c : children) {
    // A handler may have destroyed a sibling on the way.
    if (!FrExists(c) || FrTestStyle(c, CTL_STYLE_OWN_ENABLE)) continue;
    FrEnable(c, enable);
    if (FrExists(c)) EnableDescendants(c, enable);
  }
}

}  // namespace

int CtlDefFocusIfTabStop(FrId frame) {
  if (!FrTestStyle(frame, CTL_STYLE_TAB_STOP)) return 0;
  FrSetFocus(frame);
  return 1;
}

int CtlDefSearchTree(FrId frame, FrId stop, uint32_t flags, CtlDefTest test) {
  EDASSERTMSG(frame && FrExists(frame), "CtlDef: the focus walk met a missing frame");
  if (frame == stop) return 1;
  const uint32_t next = SiblingRelation(flags);
  for (FrId c = FrGetRelative(frame, ChildRelation(flags), 0); c; c = FrGetRelative(frame, next, c))
    if (CtlDefSearchTree(c, stop, flags, test)) return 1;
  return FrHasHandler(frame, CtlDefTabStopProc) && FrIsEffectivelyVisible(frame) &&
         FrIsEffectivelyEnabled(frame) && test(frame);
}

int CtlDefMoveFocus(FrId start, uint32_t flags) {
  if (!(flags & CTL_DEF_SKIP_OWN) && CtlDefSearchTree(start, 0, flags, CtlDefFocusIfTabStop)) return 1;
  const uint32_t childRel = ChildRelation(flags), siblingRel = SiblingRelation(flags);
  FrId current = start;
  for (;;) {
    FrId parent = FrGetParent(current);
    if (!parent) return 0;
    FrId sibling = FrGetRelative(parent, siblingRel, current);
    if (!sibling) {
      // A focus group is a ring; anything else hands the walk to its parent.
      if (!FrHasHandler(parent, CtlDefGroupProc)) {
        current = parent;
        continue;
      }
      sibling = FrGetRelative(parent, childRel, 0);
    }
    if (CtlDefSearchTree(sibling, start, flags, CtlDefFocusIfTabStop)) return 1;
    current = sibling;
  }
}

uint32_t CtlDefTabStopProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND:
      // Kind 0 is the default background: a focusable control draws its own.
      if (reinterpret_cast<const FrBackgroundRec*>(p1)->word0 == 0) return 0;
      break;
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, FrSolidBackgroundProc);
      break;
    case FR_MSG_ATTACH:
      EDASSERTMSG(FrHasHandler(msg->frameId, CtlDefTabStopProc), "CtlDef: tab stop procedure not on its stack");
      break;
    case FR_MSG_KEY_DOWN: {
      const FrKeyMsgRec* key = reinterpret_cast<const FrKeyMsgRec*>(p1);
      if (key->code != kKeyTab || !InsideGroup(msg->frameId)) break;
      if (key->modifiers == kModShift)
        CtlDefMoveFocus(msg->frameId, CTL_DEF_BACKWARD | CTL_DEF_SKIP_OWN);
      else if (key->modifiers == 0)
        CtlDefMoveFocus(msg->frameId, CTL_DEF_SKIP_OWN);
      break;
    }
    case FR_MSG_MOUSE_DOWN:
      if (reinterpret_cast<const FrMouseMsgRec*>(p1)->value == 0 && (msg->style & CTL_STYLE_TAB_STOP))
        FrSetFocus(msg->frameId);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t CtlDefGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId group = msg->frameId;
  switch (msg->message) {
    case FR_MSG_POPUP_ACTIVATE:
    case FR_MSG_MOUSE_DOWN:
      if ((msg->message == FR_MSG_MOUSE_DOWN || p1) && !FrIsAncestor(group, FrGetFocus())) FocusFirstStop(group);
      break;
    case FR_MSG_ATTACH:
      EDASSERTMSG(FrHasHandler(group, CtlDefGroupProc), "CtlDef: group procedure not on its stack");
      break;
    case FR_MSG_ENABLED_CHANGED:
      EnableDescendants(group, p1 ? 1 : 0);
      break;
    case FR_MSG_FOCUS: {
      if (!p1) break;
      // A handler above may already have put the focus on a control of the
      // group (the login dialog's password field): that choice stands.
      const FrId focus = FrGetFocus();
      if (focus != group && FrIsAncestor(group, focus)) break;
      FocusFirstStop(group);
      if (FrGetFocus() == group) FrSetFocus(0);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
