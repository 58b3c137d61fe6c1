// The invite entry: a name, a "+" button and the invitation's fee. It checks
// the carried gold, asks before spending it and starts the guild request of
// its kind; the gold is taken by the server, not here.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

constexpr GuildInviteKindRow kGuildInviteKinds[GUILD_INVITE_KINDS] = {
    {1000, 28231, 32, GUILD_REQ_INVITE_ALLIANCE, 523},
    {100, 28232, 20, GUILD_REQ_INVITE_GUEST, 524},
    {100, 28233, 20, GUILD_REQ_INVITE_MEMBER, 525},
};
constexpr uint32_t kGuildInviteBtnStyle = 0x20000, kGuildInviteEditStyle = 0x92E000, kGuildInviteGoldStyle = 0x21000;
constexpr uint32_t kGuildInviteConfirmStyle = 0x254030;
constexpr uint32_t kGuildInviteBtnText = 8;  // {7: the caption}
constexpr float kGuildInviteBtnExtraWidth = 16;
constexpr uint32_t kGuildInviteBtnClick = 70, kGuildInviteNotifyClicked = 6;
constexpr uint32_t kGuildInviteMsgYes = 78, kGuildInviteMsgNo = 76;
// The name buffer: the longest name and its terminator.
constexpr uint32_t kGuildInviteNameChars = 32;

// The "+" button: a UI button a little wider than its caption.
uint32_t GuildInviteBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlBtnProc);
      return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        rec->answer->x += kGuildInviteBtnExtraWidth;
      return answer;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// The entry's kind lives in its frame's application value.
uint32_t GuildInviteKindOf(FrId entry) { return FrGetAppValue(entry); }

void GuildInviteTypedName(FrId entry, wchar* name) {
  name[0] = 0;
  const uint32_t chars = GuildInviteKind(GuildInviteKindOf(entry)).nameChars;
  if (const FrId edit = FrGetChild(entry, GUILD_INVITE_EDIT)) CtlEditGetText(edit, chars, name);
}

void GuildInviteSend(FrId entry) {
  wchar name[kGuildInviteNameChars] = {};
  GuildInviteTypedName(entry, name);
  GuildTransactionStart(GuildInviteKind(GuildInviteKindOf(entry)).requestKind, name, 0, name);
  // The field empties even when the server refuses later: the refusal is shown by its own box.
  if (const FrId edit = FrGetChild(entry, GUILD_INVITE_EDIT)) CtlEditSetText(edit, u"");
  if (const FrId button = FrGetChild(entry, GUILD_INVITE_BUTTON)) FrEnable(button, 0);
}

void GuildInviteAsk(FrId entry) {
  for (int32_t id : {GUILD_INVITE_NO_GOLD, GUILD_INVITE_CONFIRM})
    if (const FrId old = FrGetChild(entry, id)) FrDestroy(old);
  const GuildInviteKindRow& kind = GuildInviteKind(GuildInviteKindOf(entry));
  wchar name[kGuildInviteNameChars] = {};
  GuildInviteTypedName(entry, name);
  const uint32_t carried = GmGoldPlayerCarried();
  if (carried < kind.fee) {
    const wchar* text =
        TextFormatId(kind.noGoldText, 10, ItCliComposeItemName(kind.fee - carried, false), 8, name, 0);
    UiMessageBoxCreate(entry, GUILD_INVITE_NO_GOLD, text, 0, 0);
    return;
  }
  if (kind.fee == 0 || kind.confirmText == UI_TEXT_EMPTY) {
    GuildInviteSend(entry);
    return;
  }
  const wchar* text = TextFormatId(kind.confirmText, 10, ItCliComposeItemName(kind.fee, false), 8, name, 0);
  UiCtlOpenMsgDialog(entry, GUILD_INVITE_CONFIRM, kGuildInviteConfirmStyle, UiCtlMsgDlgProc, text,
                     {{kGuildInviteMsgYes, GUILD_TEXT_YES}, {kGuildInviteMsgNo, GUILD_TEXT_NO}});
}

void GuildInviteCreate(FrId entry, uint32_t kindIndex) {
  const GuildInviteKindRow& kind = GuildInviteKind(kindIndex);
  FrSetAppValue(entry, kindIndex);
  FrSetMouseMask(entry, 0, ~0u);
  const FrId button = FrCreate(entry, kGuildInviteBtnStyle, GUILD_INVITE_BUTTON, GuildInviteBtnProc,
                               reinterpret_cast<uintptr_t>(TextFormatId(kGuildInviteBtnText, 7, u"+", 0)),
                               u"BtnInvite");
  FrEnable(button, 0);
  const FrId edit = FrCreate(entry, kGuildInviteEditStyle, GUILD_INVITE_EDIT, UiCtlEditFocusProc, 0, u"EditInvite");
  FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, kind.nameChars, 0);
  if (kind.fee) {
    const FrId gold = FrCreate(entry, kGuildInviteGoldStyle, GUILD_INVITE_GOLD, GmGoldProc, 0, u"Gold");
    FrSendMsg(gold, GM_GOLD_MSG_SET, kind.fee, 0);
  }
  FrApplyForm(entry, kind.fee ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
}

void GuildInviteNotify(FrId entry, const FrNotifyRec* n) {
  switch (n->childId) {
    case GUILD_INVITE_EDIT:
      if (n->code == CTL_NOTIFY_EDIT_CHANGED) {
        FrEnable(FrGetChild(entry, GUILD_INVITE_BUTTON), CtlEditGetTextLength(FrGetChild(entry, GUILD_INVITE_EDIT)) != 0);
      } else if (n->code == CTL_NOTIFY_EDIT_ENTER) {
        FrSendMsg(FrGetChild(entry, GUILD_INVITE_BUTTON), kGuildInviteBtnClick, 0, 0);
      }
      return;
    case GUILD_INVITE_BUTTON:
      if (n->code == kGuildInviteNotifyClicked) GuildInviteAsk(entry);
      return;
    case GUILD_INVITE_CONFIRM:
      if (n->code == DLG_MSG_RESULT_BUTTON6) GuildInviteSend(entry);
      return;
    default:
      return;
  }
}

}  // namespace

const GuildInviteKindRow& GuildInviteKind(uint32_t kind) {
  EDASSERTMSG(kind < GUILD_INVITE_KINDS, "GuildInviteEdit: no such invitation kind");
  return kGuildInviteKinds[kind];
}

uint32_t GuildInviteEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      GuildInviteCreate(msg->frameId, uint32_t(CtlCreationDatum(p1)));
      break;
    case FR_MSG_CHILD_NOTIFY:
      if (p1) GuildInviteNotify(msg->frameId, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
