// The announcement window: the text it was opened with, marked up, in a
// scroll view; the view and the text control do the layout and scrolling.
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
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
    // Opened without a text (the window registry's generic open passes no
    // record), it shows an empty pane rather than ending the program.
    const auto* rec = reinterpret_cast<const GameEvtCharTextRec*>(CtlCreationDatum(p));
    const wchar* text = rec ? rec->text : nullptr;
    if (!text) LogMsg(2, "GmAnnouncement: opened without a text; the pane is empty");
    const CtlViewContentRec content{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(text)};
    FrCreate(frameId, GM_ANNOUNCE_VIEW_STYLE, GM_ANNOUNCE_CHILD_VIEW, UiCtlViewProc,
             reinterpret_cast<uintptr_t>(&content), nullptr);
  }
};

}  // namespace

uint32_t AnnouncementProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAnnouncement>(msg, p1, p2);
}
