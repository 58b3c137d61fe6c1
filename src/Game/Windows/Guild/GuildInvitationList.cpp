// The invitation lists: the invitations of one kind that the guild client
// holds (0 alliance, 1 guest, 2 member), one row each, with accept and
// decline buttons for the selected one. Accepting a guest invitation travels
// to the inviting guild's hall; the other answers are guild requests, and an
// invitation waits for its result before it can be answered again.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <cstring>

namespace {

constexpr uint32_t kInvListListHeaderStyle = 0xA0000, kInvListListViewStyle = 0x20000, kInvListListContentStyle = 0x18000;
constexpr uint32_t kInvListListButtonStyle = 0x20000;
constexpr uint32_t kInvListRowGuildStyle = 0x80000, kInvListRowInviterStyle = 0x80000, kInvListRowTimeStyle = 0x88000;
constexpr uint32_t kInvListTextColourMsg = 74, kInvListTextStyleMsg = 75, kInvListRowTextFlags = 16, kInvListRowSmallStyle = 2;
constexpr uint32_t kInvListColourPlain = 0xFFF0F0F0, kInvListColourSelected = 0xFFFFEAB8;
constexpr uint32_t kInvListButtonClicked = 6, kInvListButtonPress = 70;
constexpr uint32_t kInvListRowDouble = 8;
constexpr uint32_t kInvListTextInviter = 522, kInvListTextHours = 519, kInvListTextMinutes = 520;
constexpr uint32_t kInvListTextAccept = 528, kInvListTextAcceptGuest = 518, kInvListTextDecline = 529;
constexpr uint32_t kInvListRankLeader = 5;
constexpr float kInvListInviteTickSeconds = 30;

uint32_t GuildListHeaderText(uint32_t kind) {
  switch (kind) {
    case 0: return 517;
    case 1: return 530;
    case 2: return 27727;
    default: return UI_TEXT_EMPTY;
  }
}

bool GuildKeyBlank(const uint8_t* key) {
  if (!key) return true;
  for (uint32_t i = 0; i < GU_KEY_SIZE; ++i)
    if (key[i]) return false;
  return true;
}

// ---- Row ---------------------------------------------------------------------------------
class GuildInvitation : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* invite = reinterpret_cast<const GuCliInvite*>(CtlCreationDatum(p));
    EDASSERTMSG(invite, "GuildInvitation: a row without its invitation");
    id_ = invite->id;
    const FrId guild = FrCreate(frameId, kInvListRowGuildStyle, GUILD_INVITATION_GUILD, CtlTextProc, 0, u"TxtGuild");
    FrSendMsg(guild, kInvListTextStyleMsg, kInvListRowTextFlags, 0);
    FrSendMsg(guild, kInvListTextColourMsg, kInvListColourPlain, 0);
    CtlTextSetText(guild, TextFormatId(GUILD_TEXT_TITLE, 7, invite->guildName, 8, invite->tag, 0));
    const FrId inviter =
        FrCreate(frameId, kInvListRowInviterStyle, GUILD_INVITATION_INVITER, CtlTextProc, 0, u"TxtInviter");
    FrSetTextStyle(inviter, kInvListRowSmallStyle);
    CtlTextSetText(inviter, TextFormatId(kInvListTextInviter, 7, invite->inviter, 11,
                                         ConstFormatDateShort(false, OsTimePackedToFileTime(invite->valueA)), 0));
    if (invite->kind == 1) {
      const FrId time = FrCreate(frameId, kInvListRowTimeStyle, GUILD_INVITATION_TIME, CtlTextProc, 0, u"TxtTime");
      FrSetTextStyle(time, kInvListRowSmallStyle);
      left_ = GuildInviteRemaining(invite->valueB, TimeGetMs() - invite->time);
      ShowTime();
      FrRestartTimer(frameId, 0, kInvListInviteTickSeconds);
    }
    const FrId select = FrCreate(frameId, 0, GUILD_INVITATION_SELECT, GmCtlSelectionProc, 0, u"Select");
    FrSetLayer(select, -1);
    FrApplyForm(frameId, u"GuildInvitation");
  }

  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (!rec || rec->id != 0) return;
    if (const GuCliInvite* invite = GuCliGetInvitation(id_)) {
      const GuildInviteLeft left = GuildInviteRemaining(invite->valueB, TimeGetMs() - invite->time);
      if (left.hours != left_.hours || left.minutes != left_.minutes) {
        left_ = left;
        ShowTime();
      }
    }
    FrRestartTimer(frameId, 0, kInvListInviteTickSeconds);
  }

  void OnButtonDown(uintptr_t p) override { CtlNotifyClickOrDoubleB(frameId, reinterpret_cast<const FrMouseMsgRec*>(p)); }
  void OnHover(uintptr_t p) override {
    FrSendMsg(FrGetChild(frameId, GUILD_INVITATION_SELECT), GM_SELECTION_HIGHLIGHT, p, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message != 70 && message != 71) return 0;
    const bool selected = message == 71;
    FrSendMsg(FrGetChild(frameId, GUILD_INVITATION_GUILD), kInvListTextColourMsg,
              selected ? kInvListColourSelected : kInvListColourPlain, 0);
    FrSendMsg(FrGetChild(frameId, GUILD_INVITATION_SELECT), GM_SELECTION_SELECT, selected ? 1 : 0, 0);
    return 0;
  }

 private:
  void ShowTime() {
    const FrId time = FrGetChild(frameId, GUILD_INVITATION_TIME);
    CtlTextSetText(time, left_.hours ? TextFormatId(kInvListTextHours, 1, left_.hours, 0)
                                     : TextFormatId(kInvListTextMinutes, 1, left_.minutes, 0));
  }

  uint32_t id_ = 0;
  GuildInviteLeft left_{};
};

// ---- List --------------------------------------------------------------------------------
class GuildInvitationList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    kind_ = uint32_t(CtlCreationDatum(p));
    const FrId header = FrCreate(frameId, kInvListListHeaderStyle, GUILD_INVLIST_HEADER, CtlTextProc, 0, u"TxtHeader");
    CtlTextSetText(header, TextFromId(GuildListHeaderText(kind_)));
    const CtlViewContentRec content{kInvListListContentStyle, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kInvListListViewStyle, GUILD_INVLIST_LIST, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), u"ListInvites");
    FrAddHandler(view, UiCtlPanelBackgroundProc, 0);
    const FrId accept = FrCreate(frameId, kInvListListButtonStyle, GUILD_INVLIST_ACCEPT, UiCtlBtnProc, 0, u"BtnAccept");
    CtlBtnSetText(accept, TextFromId(kind_ == 1 ? kInvListTextAcceptGuest : kInvListTextAccept));
    const FrId decline =
        FrCreate(frameId, kInvListListButtonStyle, GUILD_INVLIST_DECLINE, UiCtlBtnProc, 0, u"BtnDecline");
    CtlBtnSetText(decline, TextFromId(kInvListTextDecline));
    for (uint32_t e : {GameEvtGuildRank::kNumber, GameEvtGuildInviteAdded::kNumber,
                       GameEvtGuildInviteRemoved::kNumber, GameEvtGuildRequestAnswer::kNumber})
      FrListen(frameId, e);
    uint32_t cursor = 0;
    while (const GuCliInvite* invite = GuCliNextInvitation(&cursor)) Add(invite);
    Buttons();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GUILD_INVLIST_LIST:
        if (n->code == CTL_NOTIFY_FLIST_SELECTED || n->code == CTL_NOTIFY_FLIST_DESELECTED) {
          Buttons();
        } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1 &&
                   reinterpret_cast<const FrNotifyRec*>(n->p1)->code == kInvListRowDouble) {
          FrSendMsg(Child(GUILD_INVLIST_ACCEPT), kInvListButtonPress, 0, 0);
        }
        return;
      case GUILD_INVLIST_ACCEPT:
        if (n->code == kInvListButtonClicked) Accept();
        return;
      case GUILD_INVLIST_DECLINE:
        if (n->code == kInvListButtonClicked) Decline();
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtGuildRank::kNumber: Buttons(); return 0;
      case GameEvtGuildInviteAdded::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtGuildInviteAdded>(p); rec && rec->kind == kind_)
          if (const GuCliInvite* invite = GuCliGetInvitation(rec->id)) Add(invite);
        Buttons();
        return 0;
      case GameEvtGuildInviteRemoved::kNumber:
        if (const uint32_t id = GameEvtValueOf<GameEvtGuildInviteRemoved>(p); CtlFrameListGetItem(Items(), int32_t(id))) {
          FrSendMsg(Items(), 72, id, 0);
          Buttons();
        }
        return 0;
      case GameEvtGuildRequestAnswer::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtGuildRequestAnswer>(p); rec && rec->code) Failed(rec->request);
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Items() const { return CtlViewGetContent(Child(GUILD_INVLIST_LIST)); }

  void Add(const GuCliInvite* invite) {
    if (invite->kind != kind_ || CtlFrameListGetItem(Items(), int32_t(invite->id))) return;
    CtlFrameListAddFrame(Items(), 0, int32_t(invite->id), GuildInvitationProc, reinterpret_cast<uintptr_t>(invite));
  }

  // The selected row, 0 for none.
  FrId Selected(uint32_t* id = nullptr) const {
    CtlFrameListSelection sel{};
    FrSendMsg(Items(), 87, 0, reinterpret_cast<uintptr_t>(&sel));
    if (id) *id = sel.selected ? uint32_t(sel.childId) : 0;
    return sel.selected ? CtlFrameListGetItem(Items(), sel.childId) : 0;
  }

  void Buttons() {
    const GuildInvitationButtons b =
        GuildInvitationButtonRule(kind_, GuCliGetPlayerRank(), GuildTravelAllowed(), Selected() != 0,
                                  Selected() && FrGetAppValue(Selected()) != 0, pendingAccept_ != 0);
    const FrId accept = Child(GUILD_INVLIST_ACCEPT), decline = Child(GUILD_INVLIST_DECLINE);
    FrShow(accept, b.acceptShown);
    FrEnable(accept, b.acceptEnabled);
    FrShow(decline, b.declineShown);
    FrEnable(decline, b.declineEnabled);
    FrApplyForm(frameId, b.declineShown  ? u"GuildInvitationList-AcceptDecline"
                         : b.acceptShown ? u"GuildInvitationList-Accept"
                                         : u"GuildInvitationList");
  }

  // The selected invitation, or null when the guild client dropped it (the
  // selection is cleared then: there is nothing left to answer).
  const GuCliInvite* Invitation(FrId* row) {
    uint32_t id = 0;
    *row = Selected(&id);
    if (!*row) return nullptr;
    const GuCliInvite* invite = GuCliGetInvitation(id);
    if (!invite) {
      LogMsg(2, "GuildInvitationList: invitation %u is gone", id);
      FrSendMsg(Items(), 86, 0, 0);
      Buttons();
    }
    return invite;
  }

  void Accept() {
    EDASSERTMSG(!pendingAccept_, "GuildInvitationList: accepting while an accept is pending");
    FrId row = 0;
    const GuCliInvite* invite = Invitation(&row);
    if (!invite) return;
    const uint8_t* key = GuCliGetInvitationKey(invite->id);
    if (kind_ == 1 && !GuildKeyBlank(key)) {
      GameEvtGmTravelGuildHallRec rec{};
      std::memcpy(rec.instance, key, sizeof rec.instance);
      GameEvtSend<GameEvtGmTravelGuildHall>(&rec);
    } else {
      const uint32_t id = GuildTransactionStart(kind_ == 2 ? GUILD_REQ_ACCEPT_MEMBER : GUILD_REQ_ACCEPT_ALLIANCE,
                                                nullptr, invite->id, invite->guildName);
      pendingAccept_ = id;
      if (FrExists(row)) FrSetAppValue(row, id);
    }
    Buttons();
  }

  void Decline() {
    FrId row = 0;
    const GuCliInvite* invite = Invitation(&row);
    if (!invite) return;
    const uint32_t id = GuildTransactionStart(kind_ == 2 ? GUILD_REQ_DECLINE_MEMBER : GUILD_REQ_DECLINE, nullptr,
                                              invite->id, invite->guildName);
    if (FrExists(row)) FrSetAppValue(row, id);
    Buttons();
  }

  void Failed(uint32_t request) {
    if (!request) return;
    if (pendingAccept_ == request) pendingAccept_ = 0;
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &id); row;
         row = CtlFrameListStep(Items(), CTL_FLIST_NEXT, id, &id))
      if (FrGetAppValue(row) == request) FrSetAppValue(row, 0);
    Buttons();
  }

  uint32_t kind_ = 3;
  uint32_t pendingAccept_ = 0;
};

}  // namespace

GuildInviteLeft GuildInviteRemaining(uint32_t minutesAtReceipt, uint32_t msSince) {
  const uint32_t elapsed = minutesAtReceipt + msSince / 60000;
  if (elapsed > GUILD_GUEST_MINUTES - 1) return {0, 0};
  const uint32_t left = GUILD_GUEST_MINUTES - elapsed;
  if (left >= 60) return {(left + 59) / 60, 0};
  return {0, left};
}

GuildInvitationButtons GuildInvitationButtonRule(uint32_t kind, uint32_t playerRank, bool travelAllowed,
                                                 bool selected, bool itemPending, bool acceptPending) {
  bool accept = false, decline = false;
  if (kind == 0) accept = decline = playerRank == kInvListRankLeader;
  else if (kind == 1) accept = travelAllowed;
  else if (kind == 2) accept = decline = true;
  return {accept, accept && selected && !itemPending && !acceptPending, decline, decline && selected && !itemPending};
}

uint32_t GuildInvitationListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildInvitationList>(msg, p1, p2);
}
uint32_t GuildInvitationProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildInvitation>(msg, p1, p2);
}
