// The game view's window registry. Not built yet: nothing is reopened and a
// window opens as its row's frame with no placement of its own.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"

void GmViewReopenWindows(FrId) {}

void GmViewOpenWindow(FrId view, uint32_t kind) {
  constexpr FrProc kRows[] = {InvAuxiliaryProc};
  constexpr uint32_t kKinds[] = {20};
  for (uint32_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i)
    if (kKinds[i] == kind && !FrGetChild(view, int32_t(GmViewChildId(GM_CHILD_WINDOW_FIRST, kind))))
      FrCreate(view, 0, int32_t(GmViewChildId(GM_CHILD_WINDOW_FIRST, kind)), kRows[i], 0, nullptr);
}

void GmViewOnChildNotify(FrId view, const FrNotifyRec* rec) {
  if (rec && !GmViewOnDropNotify(view, rec)) GmViewOnHudNotify(view, rec);
}

void GmViewRefreshWindowTitles(FrId) {}
