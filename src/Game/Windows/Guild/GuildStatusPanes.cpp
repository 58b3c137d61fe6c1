// The status page's panes: the guild's history, newest event first, and the
// message of the day, which players of rank 4 or more edit and submit. The
// message's editing state is the enabled state of its Cancel button.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Two frame procedures drive these panes, each building its children on attach and then living on
// events. GuildHistoryProc fills a list from the events the guild client holds and adds later ones
// as they are logged. GuildMotdProc switches the message field between reading and editing through
// three buttons. GuildMotdButtons must run before GuildMotdField, because the field takes its
// read-only state from the Cancel button the first has just set.
constexpr uint32_t kGuildPaneTitleStyle = 0x80000, kGuildPaneButtonStyle = 0x20000;
constexpr uint32_t kGuildHistoryListStyle = 0x20000;
constexpr uint32_t kGuildMotdAuthorStyle = 0xC8000, kGuildMotdEditStyle = 0x2E0000;
constexpr uint32_t kGuildPaneTextMsgStyle = 75, kGuildPaneTitleTextStyle = 8;
constexpr uint32_t kGuildPaneBtnClick = 70, kGuildPaneNotifyClicked = 6;
constexpr float kGuildHistoryItemMargin = 4;

FrId GuildPaneTitle(FrId pane, uint32_t text) {
  const FrId title = FrCreate(pane, kGuildPaneTitleStyle, 0, CtlTextProc, 0, u"TxtTitle");
  CtlTextSetText(title, TextFromId(text));
  FrSendMsg(title, kGuildPaneTextMsgStyle, kGuildPaneTitleTextStyle, 0);
  return title;
}

// ---- History --------------------------------------------------------------------------

// A history line: a text with room above and below it.
uint32_t GuildHistoryItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case FR_MSG_MARGINS: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      // The base answers first and only indexes 1 and 3 are then overwritten, so the side margins
      // stay as the text control set them; p2 may be null.
      if (auto* m = reinterpret_cast<float*>(p2)) m[1] = m[3] = kGuildHistoryItemMargin;
      return answer;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// Each line's child id is its event's number + 1 (the guild client numbers
// events from 0 as they are logged); the newest goes to the front.
void GuildHistoryAdd(FrId pane, uint32_t number, uint32_t date, const wchar* text) {
  const FrId view = FrGetChild(pane, GUILD_HISTORY_EVENTS);
  const FrId list = view ? CtlViewGetContent(view) : 0;
  if (!list) return;
  // The shift keeps id 0 out of use: event 0 becomes child 1 and event 41 child 42. The same id
  // names the line in the move below.
  const int32_t id = int32_t(number + 1);
  const FrId item = CtlFrameListAddFrame(list, 0, id, GuildHistoryItemProc, 0);
  if (!item) return;
  const wchar* dateText = ConstFormatDateShort(false, OsTimePackedToFileTime(date));
  CtlTextSetText(item, TextFormatId(GUILD_TEXT_HISTORY_EVENT, 10, dateText, 11,
                                    TextEncodedOrLiteral(text ? text : u""), 0));
  // The new line is moved to the front by its id, so events added in the order 0, 1, 2 end up
  // listed as 2, 1, 0.
  CtlFrameListMoveRec move{id, CTL_FLIST_FRONT, 0};
  FrSendMsg(list, 79, reinterpret_cast<uintptr_t>(&move), 0);
}

void GuildHistoryCreate(FrId pane) {
  GuildPaneTitle(pane, GUILD_TEXT_HISTORY);
  const CtlViewContentRec content{0, CtlFrameListProc, 0};
  FrCreate(pane, kGuildHistoryListStyle, GUILD_HISTORY_EVENTS, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
           u"ListEvents");
  FrApplyForm(pane, u"GuildHistory");
  // No count is asked for: the client is read from index 0 until it returns null. The event's kind
  // member is handed on as the packed date, here and in GuildHistoryProc alike.
  for (uint32_t n = 0;; ++n) {
    const GuCliEvent* e = GuCliGetHistoryEvent(n);
    if (!e) break;
    GuildHistoryAdd(pane, e->number, e->kind, e->text);
  }
  FrListen(pane, GameEvtGuildLogged::kNumber);
}

// ---- Message of the day ---------------------------------------------------------------

FrId GuildMotdChild(FrId pane, int32_t id) { return FrGetChild(pane, id); }
bool GuildMotdEditing(FrId pane) { return FrIsEnabled(GuildMotdChild(pane, GUILD_MOTD_BTN_CANCEL)) != 0; }

// Edit is enabled exactly when Cancel and Submit are not, so one flag sets all three. Visibility
// comes from the rank, read afresh on each call, which is why a rank change has to call this again
// even when the editing state stays the same.
void GuildMotdButtons(FrId pane, bool editing) {
  const bool shown = GuCliGetPlayerRank() >= GUILD_RANK_OFFICER;
  const struct {
    int32_t id;
    bool enabled;
  } rows[] = {{GUILD_MOTD_BTN_EDIT, !editing}, {GUILD_MOTD_BTN_CANCEL, editing}, {GUILD_MOTD_BTN_SUBMIT, editing}};
  for (const auto& row : rows) {
    const FrId button = GuildMotdChild(pane, row.id);
    FrEnable(button, row.enabled);
    FrShow(button, shown);
  }
}

void GuildMotdField(FrId pane, const wchar* text) {
  const FrId edit = GuildMotdChild(pane, GUILD_MOTD_EDIT);
  // Null leaves the field's text alone, which GuildMotdSubmit uses to keep what was typed; an
  // empty string clears it.
  if (text) CtlEditSetText(edit, text);
  const bool editing = GuildMotdEditing(pane);
  FrSendMsg(edit, CTL_EDIT_MSG_SET_READ_ONLY, editing ? 0 : 1, 0);
  if (editing) FrSetFocus(edit);
}

void GuildMotdAuthor(FrId pane, const wchar* author) {
  // A null and an empty author alike blank the line, so the author phrase is not shown without a
  // name.
  const bool named = author && author[0];
  CtlTextSetText(GuildMotdChild(pane, GUILD_MOTD_AUTHOR),
                 named ? TextFormatId(GUILD_TEXT_AUTHOR, 7, author, 0) : TextFromId(TextIdEmpty));
}

void GuildMotdDropFocus(FrId pane) {
  if (FrGetFocus() == GuildMotdChild(pane, GUILD_MOTD_EDIT)) FrSetFocus(0);
}

void GuildMotdCreate(FrId pane) {
  GuildPaneTitle(pane, GUILD_TEXT_MOTD);
  FrCreate(pane, kGuildMotdAuthorStyle, GUILD_MOTD_AUTHOR, CtlTextProc, 0, u"TxtAuthor");
  const FrId edit = FrCreate(pane, kGuildMotdEditStyle, GUILD_MOTD_EDIT, UiCtlEditFocusProc, 0, u"EditMessage");
  FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, GUILD_MOTD_CHARS, 0);
  const struct {
    int32_t id;
    uint32_t text;
    const wchar* name;
  } buttons[] = {{GUILD_MOTD_BTN_EDIT, GUILD_TEXT_EDIT, u"BtnEdit"},
                 {GUILD_MOTD_BTN_CANCEL, GUILD_TEXT_CANCEL, u"BtnCancel"},
                 {GUILD_MOTD_BTN_SUBMIT, GUILD_TEXT_SUBMIT, u"BtnSubmit"}};
  for (const auto& b : buttons)
    FrCreate(pane, kGuildPaneButtonStyle, b.id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(b.text)), b.name);
  FrApplyForm(pane, u"GuildMotd");
  // All three buttons must exist by now, since GuildMotdField reads Cancel's state; passing false
  // opens the pane read-only.
  GuildMotdButtons(pane, false);
  GuildMotdField(pane, GuCliGetMotd());
  GuildMotdAuthor(pane, GuCliGetMotdAuthor());
  FrListen(pane, GameEvtGuildAnnouncement::kNumber);
  FrListen(pane, GameEvtGuildRank::kNumber);
}

void GuildMotdCancel(FrId pane) {
  GuildMotdButtons(pane, false);
  GuildMotdField(pane, GuCliGetMotd());
  GuildMotdAuthor(pane, GuCliGetMotdAuthor());
  GuildMotdDropFocus(pane);
}

void GuildMotdSubmit(FrId pane) {
  wchar text[GUILD_MOTD_CHARS] = {};
  CtlEditGetText(GuildMotdChild(pane, GUILD_MOTD_EDIT), GUILD_MOTD_CHARS, text);
  // Below rank 4 the guild client refuses request 0 at once; no table holds
  // it, so nothing shows.
  GuCliSendMotd(0, text);
  // The field keeps the typed text and names the player as author without waiting for an answer.
  // An announcement that arrives afterwards can replace both, because editing is already off. An
  // emptied message shows no author.
  GuildMotdButtons(pane, false);
  GuildMotdField(pane, nullptr);
  GuildMotdAuthor(pane, text[0] ? GuCliGetPlayerGuildText() : nullptr);
  GuildMotdDropFocus(pane);
}

void GuildMotdNotify(FrId pane, const FrNotifyRec* n) {
  switch (n->childId) {
    case GUILD_MOTD_EDIT:
      // Enter and Escape become clicks on Submit and Cancel, so keyboard and mouse end editing
      // through the same button cases below.
      if (n->code == CTL_NOTIFY_EDIT_ENTER)
        FrSendMsg(GuildMotdChild(pane, GUILD_MOTD_BTN_SUBMIT), kGuildPaneBtnClick, 0, 0);
      else if (n->code == CTL_NOTIFY_EDIT_ESCAPE)
        FrSendMsg(GuildMotdChild(pane, GUILD_MOTD_BTN_CANCEL), kGuildPaneBtnClick, 0, 0);
      return;
    case GUILD_MOTD_BTN_EDIT:
      if (n->code != kGuildPaneNotifyClicked) return;
      // Editing starts from the message the guild client holds, and the author line gives way to
      // the editing notice until submit or cancel sets it again through GuildMotdAuthor.
      GuildMotdButtons(pane, true);
      GuildMotdField(pane, GuCliGetMotd());
      CtlTextSetText(GuildMotdChild(pane, GUILD_MOTD_AUTHOR), TextFromId(GUILD_TEXT_AUTHOR_EDITING));
      return;
    case GUILD_MOTD_BTN_CANCEL:
      if (n->code == kGuildPaneNotifyClicked) GuildMotdCancel(pane);
      return;
    case GUILD_MOTD_BTN_SUBMIT:
      if (n->code == kGuildPaneNotifyClicked) GuildMotdSubmit(pane);
      return;
    default:
      return;
  }
}

}  // namespace

uint32_t GuildHistoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      GuildHistoryCreate(msg->frameId);
      break;
    case GameEvtGuildLogged::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGuildLogged>(p1);
      EDASSERTMSG(rec, "GuildHistory: an event logged without its record");
      GuildHistoryAdd(msg->frameId, rec->number, rec->kind, rec->text);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GuildMotdProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId pane = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      GuildMotdCreate(pane);
      break;
    case FR_MSG_CHILD_NOTIFY:
      if (p1) GuildMotdNotify(pane, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    case GameEvtGuildAnnouncement::kNumber:
      // While the player edits, an announcement is ignored so that it cannot overwrite the typed
      // text; Cancel reads the message from the guild client again.
      if (const auto* rec = GameEvtRecordOf<GameEvtGuildAnnouncement>(p1); rec && !GuildMotdEditing(pane)) {
        // Null becomes an empty string because GuildMotdField would take null as a wish to keep
        // the old text.
        GuildMotdField(pane, rec->text ? rec->text : u"");
        GuildMotdAuthor(pane, rec->author);
      }
      return 0;
    case GameEvtGuildRank::kNumber:
      // The event brings the new rank in p1. Below officer, the Cancel click comes first to end an
      // edit under way; the refresh after it runs for every rank, so a promotion shows the buttons
      // and a demotion hides them.
      if (uint32_t(p1) < GUILD_RANK_OFFICER)
        FrSendMsg(GuildMotdChild(pane, GUILD_MOTD_BTN_CANCEL), kGuildPaneBtnClick, 0, 0);
      GuildMotdButtons(pane, GuildMotdEditing(pane));
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
