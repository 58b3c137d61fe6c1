// The announcement window: the text it was opened with, marked up, in a
// scroll view; the view and the text control do the layout and scrolling.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

class GmAnnouncement : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDlgClassBase(msg, p1, p2); }

  void OnAttach(uintptr_t p) override {
    const auto* text = reinterpret_cast<const wchar*>(CtlCreationDatum(p));
    EDASSERTMSG(text, "GmAnnouncement: opened without a text");
    const CtlViewContentRec content{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(text)};
    FrCreate(frameId, GM_ANNOUNCE_VIEW_STYLE, GM_ANNOUNCE_CHILD_VIEW, UiCtlViewProc,
             reinterpret_cast<uintptr_t>(&content), nullptr);
  }
};

}  // namespace

uint32_t AnnouncementProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAnnouncement>(msg, p1, p2);
}
