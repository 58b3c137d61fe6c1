// The relay from the framework's numbered messages to a UI class's operations.
#include "Ui/Controls/UiCtlInstanceApi.h"

// Turns a numbered message into one virtual call on the object, then hands the same message to the
// next handler and returns that handler's answer. The operations return nothing, so they cannot
// stop a message; they act on the object or through the memory their arguments point to. Close
// query and margins receive p2, the result pointer, and the frame's own notification receives both
// parameters. The object must outlive the call, which is why UiCtlInstanceProc destroys it on
// detach only after this returns.
uint32_t UiCtlInstanceDispatch(UiCtlInstance* object, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  UiCtlInstance& o = *object;
  switch (msg->message) {
    case FR_BCAST_DRAW_BEGIN: o.OnPreDraw(p1); break;
    case FR_BCAST_TICK: o.OnTick(p1); break;
    case FR_MSG_DRAW_BACKGROUND: o.OnBackground(p1); break;
    case FR_MSG_CHAR: o.OnChar(p1); break;
    case FR_MSG_CLOSE_QUERY: o.OnCloseQuery(p2); break;
    case FR_MSG_PAINT_LAYERS: o.OnPaint(p1); break;
    case FR_MSG_ATTACH: o.OnAttach(p1); break;
    case FR_MSG_DETACH: o.OnDetach(); break;
    case FR_MSG_ENABLED_CHANGED: o.OnEnable(p1); break;
    case FR_MSG_MARGINS: o.OnMargins(p2); break;
    case FR_MSG_KEY_DOWN: o.OnKeyDown(p1); break;
    case FR_BCAST_KEY_MAP: o.OnKeyMapChanged(); break;
    case FR_BCAST_FONT_SET: o.OnFontsChanged(p1); break;
    case FR_MSG_MOUSE_DOWN: o.OnButtonDown(p1); break;
    case FR_MSG_HOVER: o.OnHover(p1); break;
    case FR_MSG_MOUSE_MOVE: o.OnMouseMove(p1); break;
    case FR_MSG_MOUSE_UP: o.OnButtonUp(p1); break;
    case FR_BCAST_POSTED: o.OnNetEvent(p1); break;
    case FR_MSG_CHILD_NOTIFY: o.OnChildNotify(p1); break;
    case FR_MSG_OWN_NOTIFY: o.OnNotify(p1, p2); break;
    case FR_MSG_PLACED: o.OnPlaced(p1); break;
    case FR_BCAST_LAID_OUT: o.OnDraw(p1); break;
    case FR_MSG_CUSTOM_RENDER: o.OnCustomRender(p1); break;
    case FR_MSG_SHOWN_CHANGED: o.OnShow(p1); break;
    case FR_MSG_SIZE_CHANGED: o.OnLayout(p1); break;
    case FR_MSG_PREFERRED_SIZE: o.OnPreferredSize(p1); break;
    case FR_MSG_TEXT_READY: o.OnDecodedText(p1); break;
    case FR_MSG_TIMER: o.OnTimer(p1); break;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
