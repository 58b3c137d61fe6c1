// The redirect popup: tells the player that the party moves elsewhere and,
// to its leader, offers the button that follows it there.
#include "Base/rtl/AssertApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Creates a button and a text line once, when the popup attaches, then adapts both to the player's
// role. The refresh runs at attach and again on each party leader event, so a change of leader
// while the popup is open switches the text and the button. A click on the button goes to
// PyCliFollowRedirect.
constexpr uint32_t kPtRedirectButtonStyle = 0x220000, kPtRedirectTextStyle = 0x24000;

// The button must exist by now, while a missing text child is tolerated. For a member the button
// stays as a hidden child, so a later leader change only has to show it.
void PtRedirectRefresh(FrId popup) {
  const FrId button = FrGetChild(popup, PT_REDIRECT_CHILD_BUTTON);
  EDASSERTMSG(button, "PtRedirect: the popup without its button");
  const bool leader = PyCliTestFlag7() != 0;
  if (const FrId text = FrGetChild(popup, PT_REDIRECT_CHILD_TEXT))
    CtlTextSetText(text, TextFromId(leader ? PT_TEXT_REDIRECT_LEADER : PT_TEXT_REDIRECT_MEMBER));
  FrShow(button, leader ? 1 : 0);
  FrShow(popup, 1);
}

}  // namespace

uint32_t PtRedirectProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId popup = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      FrCreate(popup, kPtRedirectButtonStyle, PT_REDIRECT_CHILD_BUTTON, UiCtlBtnProc,
               reinterpret_cast<uintptr_t>(TextFromId(PT_TEXT_REDIRECT_BUTTON)), u"BtnRedirect");
      FrCreate(popup, kPtRedirectTextStyle, PT_REDIRECT_CHILD_TEXT, CtlTextProc,
               reinterpret_cast<uintptr_t>(TextFromId(PT_TEXT_REDIRECT_LEADER)), u"TxtRedirect");
      // Both children have to exist first: the refresh asserts the button and overwrites the
      // leader text, which is just a start value.
      PtRedirectRefresh(popup);
      FrListen(popup, GameEvtPartyLeader::kNumber);
      FrApplyForm(popup, u"PtRedirect");
      return FrCallNextProc(msg, p1, p2);
    case GameEvtPartyLeader::kNumber:
      PtRedirectRefresh(popup);
      return 0;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n && n->childId == PT_REDIRECT_CHILD_BUTTON && n->code == CTL_NOTIFY_BTN_CLICKED) PyCliFollowRedirect();
      return FrCallNextProc(msg, p1, p2);
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
