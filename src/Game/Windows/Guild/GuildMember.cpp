// A member row of the roster (actions button, name, status or last seen)
// and its tip. The actions menu depends on the player's rank, the member's
// rank and presence; a chosen action is confirmed and sent as a guild
// request. A double click on a present member starts a whisper.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kMemberRowTextStyle = 0x80300, kMemberRowMenuStyle = 768, kMemberRowConfirmStyle = 0x294030;
constexpr uint32_t kMemberTextColourMsg = 74, kMemberTextStyleMsg = 75, kMemberRowTextFlags = 16;
constexpr uint32_t kMemberMenuOpened = 6, kMemberMenuChosen = 7;
constexpr uint32_t kMemberMsgYes = 78, kMemberMsgNo = 76;
constexpr uint32_t kMemberRowNotifyClick = 7, kMemberRowNotifyDouble = 8;
constexpr float kMemberRowGap = 2, kMemberRowStatusGap = 8;
// Duration units (TimeSplitDuration): the one a missing report shows as.
constexpr uint32_t kMemberUnitMinutes = 1;
constexpr uint32_t kMemberTextName = 8, kMemberTextOffline = 493;
constexpr uint32_t kMemberTextTipRequestName = 559, kMemberTextTipJoinedGuest = 553, kMemberTextTipJoined = 554,
                   kMemberTextTipNote = 555, kMemberTextTipSeen = 38395, kMemberTextTipStatus = 557;

// Shared by the faces of the actions buttons. The class messages below hand it to
// FrImgListForClass on first use and again when the last frame is gone, so drawing tests it before
// use.
HFrameImageList s_guildMemberIcons;
constexpr FrImgListFile kMemberIcons{PixelFormat(19), 7, 18, 32, 16, 64, 32, GUILD_MEMBER_ICON_FILE, 3};

// Rows and tips keep a member's id instead of a pointer and look the record up again at each use,
// because the member can leave the guild while its frame still stands. Null means gone and is
// logged with the caller's word; callers must test for it.
const GuCliMember* GuildMemberOf(uint32_t id, const char* what) {
  const GuCliMember* m = GuCliGetMember(id);
  if (!m) LogMsg(2, "GuildMember %s: member %u is gone", what, id);
  return m;
}

void MemberSetColour(FrId text, uint32_t argb) {
  if (text) FrSendMsg(text, kMemberTextColourMsg, argb, 0);
}

// A null own name makes this false, so that no row then counts as the player's own.
bool MemberIsOwn(const GuCliMember& m, const wchar* ownName) {
  return ownName && StrCmpW(m.displayName, ownName) == 0;
}

// The actions button's face: one cell of the shared list, by the enabled state.
uint32_t GuildMemberIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlSetItemDrawProc(p1);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_guildMemberIcons, kMemberIcons);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // Cell 0 is the enabled face and cell 2 the disabled one.
      if ((rec->word1 == 1 || rec->word1 == 2) && s_guildMemberIcons)
        FrAddImageListCell(msg->frameId, &rec->rect, s_guildMemberIcons, FrIsEnabled(msg->frameId) ? 0 : 2,
                           rec->layer, rec->out);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = {32, 16};
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// ---- Row ---------------------------------------------------------------------------------
class GuildMember : public UiCtlInstance {
 public:
  // The member record comes as the creation datum and is used during this call only; what the row
  // keeps is the id, set in Bind. The child frames have to exist before Bind runs, since Bind
  // writes their texts and colours.
  void OnAttach(uintptr_t p) override {
    const auto* m = reinterpret_cast<const GuCliMember*>(CtlCreationDatum(p));
    EDASSERTMSG(m, "GuildMember: a row without its member");
    const FrId name = FrCreate(frameId, kMemberRowTextStyle, GUILD_MEMBER_NAME, CtlTextProc, 0, nullptr);
    FrSendMsg(name, kMemberTextStyleMsg, kMemberRowTextFlags, 0);
    // A rank-1 row gets no status child. Its absence is what Refresh tests to stop early and what
    // OnLayout tests to give the name the whole remaining width.
    if (m->rank != 1) {
      MemberSetColour(name, GUILD_COLOUR_PRESENT);
      const FrId status = FrCreate(frameId, kMemberRowTextStyle, GUILD_MEMBER_STATUS, CtlTextProc, 0, nullptr);
      MemberSetColour(status, GUILD_COLOUR_PRESENT);
      FrSendMsg(status, kMemberTextStyleMsg, kMemberRowTextFlags, 0);
    }
    const UiCtlDropMenuButton face{GuildMemberIconProc, 0};
    FrCreate(frameId, kMemberRowMenuStyle, GUILD_MEMBER_ACTIONS, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&face),
             nullptr);
    // The id travels in the pointer argument, not the record's address: the tip is made later,
    // when the record may no longer exist.
    FrSetTooltip(frameId, 0, GuildMemberTipProc, reinterpret_cast<const void*>(uintptr_t(m->id)), 0);
    Bind(*m);
    // The player's own rank takes part in enabling the actions button, so a rank event leads to
    // Enable through OnControl.
    FrListen(frameId, GameEvtGuildRank::kNumber);
  }

  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    m[0] = 0, m[1] = 1, m[2] = 0, m[3] = 1;
  }

  void OnPlaced(uintptr_t) override { CtlTipPlaceBySide(frameId); }

  // Reacts to a left press inside the row. A double click is reported to the parent for absent
  // members too; only the whisper depends on presence. It sends the double code in place of the
  // click code, not both.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft || !mouse->inside) return;
    if (mouse->doubleClick & 1) {
      if (status_) Whisper();
      FrNotifyParent(frameId, kMemberRowNotifyDouble, 0, 0);
      return;
    }
    FrNotifyParent(frameId, kMemberRowNotifyClick, 0, 0);
  }

  // The menu is filled each time it opens, and a choice comes back as the action number that Fill
  // put into the item. For the confirmation, one result drops the pending action and the other
  // performs it.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GUILD_MEMBER_ACTIONS) {
      if (n->code == kMemberMenuOpened) Fill();
      else if (n->code == kMemberMenuChosen) Choose(uint32_t(n->p1));
      return;
    }
    if (n->childId == GUILD_MEMBER_CONFIRM) {
      if (n->code == DLG_MSG_RESULT_BUTTON4) action_ = 0;
      else if (n->code == DLG_MSG_RESULT_BUTTON6) Perform();
    }
  }

  // The actions button at the left, the status 100 wide at the right, the name between.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    const FrId button = FrGetChild(frameId, GUILD_MEMBER_ACTIONS), name = FrGetChild(frameId, GUILD_MEMBER_NAME);
    const FrId status = FrGetChild(frameId, GUILD_MEMBER_STATUS);
    const Vec2 bs = FrGetPreferredSize(button, {w, h});
    FrSetRect(button, {0, (h - bs.y) / 2}, bs);
    float right = w;
    if (status) {
      // In a row narrower than the status column the status shrinks to the row's width.
      const float sw = std::min(GUILD_MEMBER_STATUS_WIDTH, w);
      const float sh = FrGetPreferredSize(status, {sw, h}).y;
      FrSetRect(status, {w - sw, (h - sh) / 2}, {sw, sh});
      right = w - sw - kMemberRowStatusGap;
    }
    // With a width of 300, a button 32 wide and a status 100 wide, right is 300 - 100 - 8 = 192
    // and left is 32 + 2 = 34, so the name gets 158. In a row too narrow for all three the name's
    // width stops at 0 instead of going negative.
    const float left = bs.x + kMemberRowGap, nw = std::max(0.0f, right - left);
    const float nh = FrGetPreferredSize(name, {nw, h}).y;
    FrSetRect(name, {left, (h - nh) / 2}, {nw, nh});
  }

  // Takes the offered width as it is and the height of the tallest child. Children that were not
  // made, such as the status of a rank-1 row, are skipped.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    float h = 0;
    for (int32_t id : {GUILD_MEMBER_ACTIONS, GUILD_MEMBER_NAME, GUILD_MEMBER_STATUS})
      if (const FrId f = FrGetChild(frameId, id)) h = std::max(h, FrGetPreferredSize(f, {0, 0}).y);
    *rec->answer = {rec->availWidth, h};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GUILD_MEMBER_PRESENT:
        // The category reads the presence through this pointer (RosterSend); it may be null, so
        // the value is returned as well.
        if (r) *reinterpret_cast<uint32_t*>(r) = status_;
        return status_;
      case GUILD_MEMBER_BIND:
        if (const auto* m = reinterpret_cast<const GuCliMember*>(p)) Bind(*m);
        return 0;
      case GUILD_MEMBER_REFRESH:
        // The time comes from the sender, so that all rows of one pass count from the same moment.
        // Not forced: a row whose shown text would stay the same is left alone.
        if (const GuCliMember* m = GuildMemberOf(id_, "refresh")) Refresh(*m, uint32_t(p), false);
        return 0;
      case GameEvtGuildRank::kNumber:
        if (const GuCliMember* m = GuildMemberOf(id_, "rank")) Enable(*m);
        return 0;
      default: return 0;
    }
  }

 private:
  // Runs at creation and again when the category passes a changed record. The refresh is forced,
  // because the stored status and duration may equal the new ones although nothing has been
  // written to the frames yet.
  void Bind(const GuCliMember& m) {
    id_ = m.id;
    CtlTextSetText(FrGetChild(frameId, GUILD_MEMBER_NAME), TextFormatId(kMemberTextName, 7, m.displayName, 0));
    Enable(m);
    Refresh(m, TimeGetMs(), true);
  }

  // Reads the player's rank and name anew, so it gives the right state after a change on either
  // side: the member's record or the player's rank.
  void Enable(const GuCliMember& m) {
    FrEnable(FrGetChild(frameId, GUILD_MEMBER_ACTIONS),
             GuildMemberActionsEnabled(m, GuCliGetPlayerRank(), GuCliGetPlayerGuildText()));
  }

  void Refresh(const GuCliMember& m, uint32_t now, bool forced) {
    // The presence is kept for every row (the category's counts and the
    // whisper read it); rank-1 rows show no status.
    const bool changedStatus = forced || m.valueC != status_;
    status_ = m.valueC;
    const FrId status = FrGetChild(frameId, GUILD_MEMBER_STATUS);
    if (!status) return;
    // Stays at a count of 0 when the member has no report (valueA is 0); that count later selects
    // the plain offline text.
    uint32_t split[2] = {kMemberUnitMinutes, 0};
    if (m.valueA) TimeSplitDuration(GuildMemberSecondsSeen(m, now), &split[0], &split[1]);
    const bool changedSplit = split[0] != split_[0] || split[1] != split_[1];
    // Stored for present members too, though they don't show it. When such a member goes absent,
    // the text below is built from split_, which is then already up to date.
    if (forced || changedSplit) split_[0] = split[0], split_[1] = split[1];
    // An absent member whose count goes from 5 to 6 is rewritten. A present one is not, because
    // its text shows the status alone. A change of status is written in both directions.
    if (!changedStatus && !(changedSplit && !status_)) return;
    const FrId name = FrGetChild(frameId, GUILD_MEMBER_NAME);
    if (status_) {
      CtlTextSetText(status, TextFromId(GuildMemberStatusName(status_)));
      MemberSetColour(name, GUILD_COLOUR_PRESENT);
      MemberSetColour(status, GUILD_COLOUR_PRESENT);
      return;
    }
    // A count of 0 means no report. The text used then has the same id as the name of status 0 in
    // GuildMemberStatusName.
    CtlTextSetText(status, split_[1] ? ConstFormatTimeAlias(split_) : TextFromId(kMemberTextOffline));
    MemberSetColour(name, GUILD_COLOUR_ABSENT);
    MemberSetColour(status, GUILD_COLOUR_ABSENT);
  }

  // Asks GuildMemberMenu for the entries as they apply at this moment and passes them to the menu
  // one by one, enabled ones with message 70 and disabled ones with 71.
  void Fill() {
    const GuCliMember* m = GuildMemberOf(id_, "menu");
    if (!m) return;
    const FrId menu = FrGetChild(frameId, GUILD_MEMBER_ACTIONS);
    GuildMenuEntry entries[GUILD_MENU_MAX];
    const uint32_t count = GuildMemberMenu(*m, GuildMemberMenuFactsNow(), entries);
    uint32_t group = 4;
    for (uint32_t i = 0; i < count; ++i) {
      const GuildMenuEntry& e = entries[i];
      // Message 72 goes out between two entries of different groups, and not before the first
      // entry. This relies on GuildMemberMenu giving the entries of one group in a row.
      if (i && e.group != group) FrSendMsg(menu, 72, 0, 0);
      group = e.group;
      // The own row's entries name the guild (or nothing); the others the member.
      const wchar* guild = GuCliGetGuildString(0);
      const wchar* text = e.group != 3 ? TextFormatId(e.text, 7, m->displayName, 0)
                          : e.text == 641 || e.text == 1852 ? TextFormatId(e.text, 7, guild ? guild : u"", 0)
                                                            : TextFromId(e.text);
      // Both records live on the stack for this pass of the loop, so their addresses are good for
      // the duration of the send and no longer.
      const UiCtlDropMenuEntryDesc desc{nullptr, 0, text};
      const UiCtlDropMenuItem item{e.action, nullptr, reinterpret_cast<uintptr_t>(&desc)};
      FrSendMsg(menu, e.enabled ? 70 : 71, reinterpret_cast<uintptr_t>(&item), 0);
    }
  }

  // Does not test the presence itself; both callers check status_ first.
  void Whisper() {
    const GuCliMember* m = GuildMemberOf(id_, "whisper");
    if (!m) return;
    GameEvtGmWhisperRec rec{m->displayName};
    GameEvtSend<GameEvtGmWhisper>(&rec);
  }

  // A whisper goes out at once and leaves the pending action untouched. Its presence test is
  // repeated here because the member may have gone absent since the menu was filled. Other actions
  // are stored and either performed directly, when they have no confirmation text, or held until
  // the dialog answers.
  void Choose(uint32_t action) {
    if (action == GUILD_ACTION_WHISPER) {
      if (status_) Whisper();
      return;
    }
    action_ = action;
    const uint32_t text = GuildMemberConfirmText(action);
    if (!text) {
      Perform();
      return;
    }
    const GuCliMember* m = GuildMemberOf(id_, "confirmation");
    if (!m) {
      // No dialog opens in this case, so the pending action is dropped; otherwise it would stay
      // set with nothing to answer it.
      action_ = 0;
      return;
    }
    // These two concern the guild and not the member of the row, so their question takes no member
    // name.
    const bool plain = action == GUILD_REQ_DISBAND || action == GUILD_REQ_LEAVE;
    UiCtlOpenMsgDialog(frameId, GUILD_MEMBER_CONFIRM, kMemberRowConfirmStyle, UiCtlMsgDlgProc,
                       plain ? TextFromId(text) : TextFormatId(text, 7, m->displayName, 0),
                       {{kMemberMsgYes, GUILD_TEXT_YES}, {kMemberMsgNo, GUILD_TEXT_NO}});
  }

  // Sends the pending action. It is taken out of action_ before anything is sent, so a second
  // result from the dialog finds 0 and sends nothing.
  void Perform() {
    const uint32_t action = action_;
    action_ = 0;
    if (!action) return;
    if (action == GUILD_REQ_DISBAND || action == GUILD_REQ_LEAVE) {
      GuildTransactionStart(action, nullptr, 0, GuCliGetGuildString(0));
      return;
    }
    // Looked up here and not kept from Choose, because the member may have left while the dialog
    // was open; then nothing is sent.
    const GuCliMember* m = GuildMemberOf(id_, "request");
    if (!m) return;
    GuildTransactionStart(action, m->keyName, 0, m->displayName);
  }

  // Unit and count of the last-seen duration as of the latest refresh, kept to tell whether the
  // shown text would change.
  uint32_t split_[2] = {0, 0};
  // The same number is the row's child id in the category's rows list.
  uint32_t id_ = 0;
  // The member's valueC as last refreshed: 0 is absent, anything else present.
  uint32_t status_ = 0;
  // The action waiting for its confirmation, 0 when there is none.
  uint32_t action_ = 0;
};

// ---- Tip ---------------------------------------------------------------------------------
class GuildMemberTip : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, UiCtlTipProc);
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    id_ = uint32_t(CtlCreationDatum(p));
    // Tips are made lazily on hover: the member may have gone since.
    const GuCliMember* m = id_ ? GuCliGetMember(id_) : nullptr;
    // The tip then stays without children, timer or event. OnTimer and OnControl take a missing
    // child 0 as the sign of this, and Stack gives a height of 0.
    if (!m) {
      LogMsg(2, "GuildMemberTip: member %u is gone", id_);
      return;
    }
    // Child 0 is the display name. Its text comes from Refresh, as do those of children 4 and 5;
    // the texts of children 1 to 3 are written once here.
    FrCreate(frameId, 768, 0, CtlTextProc, 0, nullptr);
    Line(1, TextFormatId(kMemberTextTipRequestName, 7, m->keyName, 0));
    const uint64_t joined = OsTimePackedToFileTime(m->valueB);
    // Ranks 1 and 2 get a different wording for the date, and further down they get no children 4
    // and 5. Refresh therefore tests whether those two exist.
    Line(2, TextFormatId(m->rank == 1 || m->rank == 2 ? kMemberTextTipJoinedGuest : kMemberTextTipJoined, 10,
                         ConstFormatDateShort(false, joined), 0));
    Line(3, TextFormatId(kMemberTextTipNote, 7, m->thirdName, 0));
    if (m->rank != 1 && m->rank != 2) {
      Line(4, u"");
      Line(5, u"");
    }
    FrSetMouseMask(frameId, 0, ~0u);
    FrRestartTimer(frameId, 0, GUILD_TIP_SECONDS);
    FrListen(frameId, GameEvtGuildMemberUpdated::kNumber);
    // Comes last because it fills and shows or hides the children made above.
    Refresh(*m, TimeGetMs());
  }

  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (!rec || rec->id != 0 || !FrGetChild(frameId, 0)) return;
    if (const GuCliMember* m = GuildMemberOf(id_, "tip")) Refresh(*m, TimeGetMs());
    // The timer is set again by hand after each run, even when the member is gone; the tip then
    // keeps its last texts.
    FrRestartTimer(frameId, 0, GUILD_TIP_SECONDS);
  }

  // The event reports any changed member by key name, so the name is resolved to a record first
  // and its id compared with the tip's own.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtGuildMemberUpdated::kNumber || !FrGetChild(frameId, 0)) return 0;
    const auto* rec = GameEvtRecordOf<GameEvtGuildMemberUpdated>(p);
    const GuCliMember* m = rec ? GuCliFindMember(rec->keyName) : nullptr;
    if (!m || m->id != id_) return 0;
    Refresh(*m, TimeGetMs());
    // The texts are fresh now, so the interval starts over instead of running out shortly after
    // this refresh.
    FrKillTimer(frameId, 0);
    FrRestartTimer(frameId, 0, GUILD_TIP_SECONDS);
    return 0;
  }

  // Children 0 to 5 from the top; hidden ones take no room; a line after child 1.
  void OnLayout(uintptr_t p) override { Stack(reinterpret_cast<const float*>(p)[0], true); }
  // The width is that of the widest visible child, limited by the offered width if there is one: a
  // widest child of 180 gives 150 when 150 is offered, and 180 when 0 is offered. The height is
  // then measured at that width, so that wrapped text is counted.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    float widest = 0;
    for (int32_t id = 0; id <= 5; ++id)
      if (const FrId f = FrGetChild(frameId, id); f && FrIsVisible(f))
        widest = std::max(widest, FrGetPreferredSize(f, {0, 0}).x);
    const float w = rec->availWidth > 0 ? std::min(rec->availWidth, widest) : widest;
    *rec->answer = {w, Stack(w, false)};
  }

 private:
  void Line(int32_t id, const wchar* text) {
    const FrId f = FrCreate(frameId, 0, id, CtlTextProc, 0, nullptr);
    CtlTextSetText(f, text);
  }

  void Refresh(const GuCliMember& m, uint32_t now) {
    CtlTextSetText(FrGetChild(frameId, 0), TextFormatId(kMemberTextName, 7, m.displayName, 0));
    // The key name gets its own line only when it differs from the display name above it.
    FrShow(FrGetChild(frameId, 1), StrCmpW(m.keyName, m.displayName) != 0);
    if (const FrId title = FrGetChild(frameId, 4)) {
      FrShow(title, m.note[0] != 0);
      CtlTextSetText(title, TextFormatId(kMemberTextName, 7, m.note, 0));
    }
    if (const FrId status = FrGetChild(frameId, 5)) {
      const wchar* name = TextFromId(GuildMemberStatusName(m.valueC));
      // Without a report the line shows the status alone; with one it adds the time since the
      // member was seen, for present members too.
      CtlTextSetText(status, m.valueA ? TextFormatId(kMemberTextTipSeen, 10, name, 11,
                                                     ConstFormatDuration(GuildMemberSecondsSeen(m, now)), 0)
                                      : TextFormatId(kMemberTextTipStatus, 10, name, 0));
    }
    // Showing, hiding and rewriting lines changes the tip's size, so both its own placement and
    // the layout of its children are redone.
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
  }

  // Measures first, then places from the top down, as y grows upwards. Each child but 0 takes 4
  // extra, half above and half below. With a line height of 12 and children 0 to 2 each 12 high,
  // the total is 12 + 28 + 16 = 56, and they land at y 44, 30 and 2. Both loops must use the same
  // amounts, or the children no longer fill the height that was asked for.
  float Stack(float width, bool place) {
    const float line = FrGetLineHeight(frameId);
    float total = 0;
    for (int32_t id = 0; id <= 5; ++id)
      if (const FrId f = FrGetChild(frameId, id); f && FrIsVisible(f))
        total += FrGetPreferredSize(f, {width, 0}).y + (id ? 4 : 0) + (id == 1 ? line : 0);
    if (!place) return total;
    float top = total;
    for (int32_t id = 0; id <= 5; ++id) {
      const FrId f = FrGetChild(frameId, id);
      if (!f || !FrIsVisible(f)) continue;
      const float h = FrGetPreferredSize(f, {width, 0}).y;
      const float margin = id ? 2 : 0;
      FrSetRect(f, {0, top - margin - h}, {width, h});
      top -= h + 2 * margin + (id == 1 ? line : 0);
    }
    return total;
  }

  uint32_t id_ = 0;
};

}  // namespace

// Indexed by status: 0 gives 493 and 3 gives 491. A status above 3 gives the empty text instead of
// reading past the table.
uint32_t GuildMemberStatusName(uint32_t status) {
  static constexpr uint32_t kNames[] = {493, 494, 492, 491};
  return status < 4 ? kNames[status] : UI_TEXT_EMPTY;
}

// For an absent member who is not the player, the player needs a rank above 3 and above the
// member's. A player of rank 4 gets the button on an absent rank 3 but not on an absent rank 4.
// The own row has it enabled at any rank, even where GuildMemberMenu finds no entry.
bool GuildMemberActionsEnabled(const GuCliMember& m, uint32_t playerRank, const wchar* ownName) {
  return m.valueC != 0 || (playerRank > 3 && m.rank < playerRank) || MemberIsOwn(m, ownName);
}

// Works from its arguments alone and returns the number of entries written. The own row gets group
// 3 and nothing else; other rows get groups 0 to 2 in rising order, which Fill needs for its
// separation of groups.
uint32_t GuildMemberMenu(const GuCliMember& m, const GuildMenuFacts& f, GuildMenuEntry (&out)[GUILD_MENU_MAX]) {
  uint32_t n = 0;
  auto add = [&](uint32_t group, uint32_t action, uint32_t text, bool enabled = true) {
    // Entries beyond the array's size are dropped and not counted, so the result can't exceed
    // GUILD_MENU_MAX.
    if (n < GUILD_MENU_MAX) out[n++] = {group, action, text, enabled};
  };
  if (!MemberIsOwn(m, f.ownName)) {
    if (m.valueC) add(0, GUILD_ACTION_WHISPER, 443);
    // A rank-1 row can have the cancel entry and, when present, the whisper; the requests on ranks
    // below are not reached for it.
    if (m.rank == 1) {
      if (f.playerRank > 3) add(1, GUILD_REQ_CANCEL_MEMBER_INVITE, 548);
    } else if (f.playerRank >= 4) {
      // A player of rank 5 on a member of rank 4 gets requests 193, 187 and the kick. A player of
      // rank 4 gets 196 and 193 on a rank 3, and nothing from this group on another rank 4,
      // because the test below asks for a strictly lower rank.
      if (m.rank == 3) add(2, GUILD_REQ_196, 568);
      if (m.rank < f.playerRank) {
        if (m.rank == 2) add(2, GUILD_REQ_191, 563);
        else if (m.rank == 3 || m.rank == 4) add(2, GUILD_REQ_193, 562);
      }
      if (f.playerRank == 5 && m.rank > 2) {
        add(2, GUILD_REQ_187, 561);
        if (m.rank == 4) add(2, GUILD_REQ_KICK, 560);
      }
    }
    return n;
  }
  // The own row: nothing up to rank 2, leaving at ranks 3 and 4, disbanding from rank 5.
  // Disbanding stays disabled while other guilds are in an alliance the player leads or while more
  // than one ranked member is counted. The alliance is tested first, so its text wins when both
  // hold.
  if (f.playerRank <= 2) return n;
  if (f.playerRank < 5) {
    add(3, GUILD_REQ_LEAVE, 564);
  } else if (f.leadsWithOther) {
    add(3, GUILD_REQ_DISBAND, 1852, false);
  } else if (f.rankedMembers > 1) {
    add(3, GUILD_REQ_DISBAND, 641, false);
  } else {
    add(3, GUILD_REQ_DISBAND, 567);
  }
  return n;
}

// Gathers what the menu needs from the guild client at the moment of the call. The alliance flag
// becomes true at the first entry that isn't the player's own guild, so a leader alone in the
// alliance leaves it false. The values are given by position and must follow the field order of
// GuildMenuFacts.
GuildMenuFacts GuildMemberMenuFactsNow() {
  bool other = false;
  if (GuCliPlayerLeadsAlliance())
    for (const GuCliAllianceEntry* e = GuCliNextAllianceEntry(nullptr); e && !other; e = GuCliNextAllianceEntry(e))
      other = GuCliAllianceEntryIndex(e) != GuCliGetPlayerGuildIndex();
  return {GuCliGetPlayerRank(), GuCliGetPlayerGuildText(), other, GuCliCountRankedMembers()};
}

// The cases are action numbers written out. An answer of 0 means that no question is asked, and
// Choose then performs the action at once; an action that needs a confirmation must have a case
// here.
uint32_t GuildMemberConfirmText(uint32_t action) {
  switch (action) {
    case 1: return 608;
    case 2: return 609;
    case 3: return 640;
    case 11: return 611;
    case 13: return 613;
    case 15: return 614;
    case 16: return 615;
    case 18: return 616;
    default: return 0;
  }
}

uint32_t GuildMemberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildMember>(msg, p1, p2);
}
uint32_t GuildMemberTipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildMemberTip>(msg, p1, p2);
}
