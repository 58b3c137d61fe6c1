// The guild window: one child rebuilt whenever the player's membership
// changes, the navigation frame of a guild member (title, status line,
// travel button and four pages) or, without a guild, the invitations to
// join one. The window owns the request table its panes start requests in.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

#include <cstring>

namespace {

// Builds the guild window from nested frame procedures and keeps it current from game events.
// GuildWindowProc creates the request table, then GuildWindowBuild puts in one child according to
// data readiness and membership; request answers go from the same procedure to
// GuildTransactionResult. GuildNavProc holds the pages and refreshes its title, status line and
// travel button from the guild client. The chosen page is kept in the guild context, outside the
// frames, so a rebuilt child can open on it again.
constexpr uint32_t kGuildNavTitleStyle = 0x84000, kGuildNavTravelStyle = 0x20000;
constexpr uint32_t kGuildIncomingTitleStyle = 0x80000;
constexpr uint32_t kGuildNotifyChanged = 6;
// The text control's colour and text-style messages, and the titles' text style.
constexpr uint32_t kGuildTextMsgColour = 74, kGuildTextMsgStyle = 75, kGuildTitleTextStyle = 8;
// The rebuilds of the window's child.
constexpr uint32_t kGuildWindowEvents[] = {GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber,
                                           GameEvtGuildDataReady::kNumber};
// What the navigation frame refreshes on.
constexpr uint32_t kGuildNavEvents[] = {
    GameEvtGuildRecordFull::kNumber, GameEvtGuildRecordShort::kNumber, GameEvtGuildAllianceAdded::kNumber,
    GameEvtGuildAllianceRemoved::kNumber, GameEvtGuildValueF::kNumber, GameEvtGuildPair::kNumber,
    GameEvtGuildState::kNumber, GameEvtGuildValueD::kNumber, GameEvtGuildValueE::kNumber,
    GameEvtGuildNotice::kNumber,
};
// The pages in order: title text and procedure.
struct GuildNavPageRow {
  uint32_t title;
  FrProc proc;
};
// A row's position is the page's number: it goes to the page control with the page and is what the
// guild context stores, so reordering the rows changes which page a stored number opens.
const GuildNavPageRow kGuildNavPages[GUILD_PAGES] = {
    {GUILD_TEXT_PAGE_ROSTER, GuildRosterProc},
    {GUILD_TEXT_PAGE_STATUS, GuildStatusProc},
    {GUILD_TEXT_PAGE_INVITES, GuildInviteIncomingProc},
    {GUILD_TEXT_PAGE_ALLIANCE, GuildAllianceProc},
};
// The faction names of kinds 0 to 3.
constexpr uint32_t kGuildFactionKinds = 4;

const ConstMissionRec* GuildMapRecord(uint32_t map) {
  if (map >= 877) {
    LogMsg(2, "GuildWindow: map %u has no mission record", map);
    return nullptr;
  }
  return ConstGetMission(map);
}

// A map without a record reads as 0. The word index itself is not checked, so callers must pass a
// valid one, such as MISSION_W_KIND.
uint32_t GuildMapWord(uint32_t map, uint32_t word) {
  const ConstMissionRec* rec = GuildMapRecord(map);
  return rec ? rec->words[word] : 0;
}

// ---- The window's child ---------------------------------------------------------------

void GuildWindowBuild(FrId window) {
  // The old child goes first because the new one takes the same id. If the guild data is not
  // ready, the window then stays empty until one of its rebuild events calls this again.
  if (const FrId old = FrGetChild(window, GUILD_CHILD_CONTENT)) FrDestroy(old);
  if (!GuCliIsDataReady()) return;
  const bool inGuild = GuCliGetPlayerGuildIndex() != 0;
  FrCreate(window, GUILD_CONTENT_STYLE, GUILD_CHILD_CONTENT, inGuild ? GuildNavProc : GuildInviteIncomingProc, 0,
           nullptr);
}

// ---- The navigation frame -------------------------------------------------------------

void GuildNavTravelRefresh(FrId nav, uint32_t state) {
  // Sets the caption and visibility but not the enabled state, so a refresh after a click does not
  // re-enable the button that GuildNavTravel turned off.
  const FrId button = FrGetChild(nav, GUILD_NAV_TRAVEL);
  if (!button) return;
  // The caption's id stays in the button's application value, for whoever asks what it offers.
  const uint32_t caption = GuildInOwnHall() ? GUILD_TEXT_LEAVE_HALL : GUILD_TEXT_TRAVEL;
  CtlBtnSetText(button, TextFromId(caption));
  FrSetAppValue(button, caption);
  FrShow(button, GuildTravelShown(state));
}

void GuildNavTitleRefresh(FrId nav) {
  const FrId title = FrGetChild(nav, GUILD_NAV_TITLE);
  if (!title) return;
  const wchar* name = GuCliGetGuildString(0);
  const wchar* tag = GuCliGetGuildTag(0);
  CtlTextSetText(title, TextFormatId(GUILD_TEXT_TITLE, 7, name ? name : u"", 8, tag ? tag : u"", 0));
}

void GuildNavStatusRefresh(FrId nav) {
  const FrId status = FrGetChild(nav, GUILD_NAV_STATUS);
  if (!status) return;
  uint32_t faction = GUILD_FACTION_NONE, points = 0;
  GuCliGetPairValue(&faction, &points);
  const uint32_t valueC = GuCliGetGuildNumberC(0);
  const wchar* cText = valueC ? TextFormatId(GUILD_TEXT_NUMBER, 1, valueC, 0) : TextFromId(GUILD_TEXT_NONE);
  // Kinds 0 to 3 get their name and everything from 4 up the text for none; only values above
  // GUILD_FACTION_NONE are also logged. The starting value covers a call that leaves faction
  // unwritten.
  if (faction > GUILD_FACTION_NONE) LogMsg(2, "GuildNav: faction kind %u shown as none", faction);
  const wchar* factionText = faction < kGuildFactionKinds ? TextFromId(ConstGetCharKindWord(faction))
                                                          : TextFromId(GUILD_TEXT_NONE);
  const wchar* territory = TextFromId(UiGetTerritoryNameText(int32_t(GuCliGetGuildTerritory(0))));
  CtlTextMlSetText(status, TextFormatId(GUILD_TEXT_STATUS, 1, GuCliGetGuildNumberA(0), 2, points, 3,
                                        GuCliGetGuildNumberB(0), 10, territory, 11, cText, 12, factionText, 0));
}

void GuildNavCreate(FrId nav) {
  FrCreate(nav, kGuildNavTitleStyle, GUILD_NAV_TITLE, UiCtlTextPaddedProc, 0, u"TxtGuild");
  FrCreate(nav, kGuildNavTravelStyle, GUILD_NAV_TRAVEL, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(GuildInOwnHall() ? GUILD_TEXT_LEAVE_HALL : GUILD_TEXT_TRAVEL)),
           u"BtnTravel");
  const FrId status = FrCreate(nav, 0, GUILD_NAV_STATUS, CtlTextMlProc, 0, u"TxtStatus");
  FrSetMouseMask(status, 0, ~0u);
  const FrId pages = FrCreate(nav, 0, GUILD_NAV_PAGES, UiCtlPageProc, 0, u"Pages");
  for (uint32_t i = 0; i < GUILD_PAGES; ++i)
    CtlPageAddPage(pages, TextFromId(kGuildNavPages[i].title), CtlPageSpec{0, int32_t(i), kGuildNavPages[i].proc, 0});
  // A stored page the control does not have selects nothing: it shows only its own.
  if (GuildContextGet()->page < GUILD_PAGES) FrSendMsg(pages, 77, GuildContextGet()->page, 0);
  for (uint32_t e : kGuildNavEvents) FrListen(nav, e);
  FrApplyForm(nav, u"GuildNav");
  GuildNavTravelRefresh(nav, GuCliGetGuildState(0));
  GuildNavTitleRefresh(nav);
  GuildNavStatusRefresh(nav);
}

void GuildNavTravel(FrId nav) {
  // The same button leaves the hall or travels to it, decided by where the player is at the click
  // and not by the caption last shown.
  if (GuildInOwnHall()) {
    UiBroadcastScreenReq();
  } else {
    GameEvtGmTravelGuildHallRec rec{};
    std::memcpy(rec.instance, GuCliGetPlayerGuildBlock(), sizeof rec.instance);
    GameEvtSend<GameEvtGmTravelGuildHall>(&rec);
  }
  // Once asked, the button waits for the window's next rebuild.
  if (const FrId button = FrGetChild(nav, GUILD_NAV_TRAVEL)) FrEnable(button, 0);
}

void GuildNavNotify(FrId nav, const FrNotifyRec* n) {
  // The same code means a changed page when it comes from the page control, with the page number
  // in p1, and a click when it comes from the travel button.
  if (n->code != kGuildNotifyChanged) return;
  if (n->childId == GUILD_NAV_PAGES)
    GuildContextGet()->page = uint32_t(n->p1);
  else if (n->childId == GUILD_NAV_TRAVEL)
    GuildNavTravel(nav);
}

}  // namespace

// Being on a hall map is not enough: GuCliGuildFlag4 must also be false for the player's guild.
bool GuildInOwnHall() {
  return GuildMapWord(MsCliGetMapId(), MISSION_W_KIND) == GUILD_MAP_KIND_HALL && !GuCliGuildFlag4(0);
}

bool GuildTravelAllowed() {
  // While observing, the map the player came from decides.
  const uint32_t map = MsCliTestMissionFlag4() ? MsCliGetLastMapId() : MsCliGetMapId();
  // Only zone class 1 forbids travel. A map without a record counts as allowed: for map 900
  // GuildMapRecord returns null, GuildMapWord gives 0, and 0 is not 1.
  return GuildMapWord(map, MISSION_W_ZONE_CLASS) != 1;
}

bool GuildTravelShown(uint32_t guildState) { return GuildTravelAllowed() && guildState >= GUILD_STATE_HALL; }

uint32_t GuildWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      // The table comes before the child, since GuildTransactionStart asserts that it exists.
      // GuildTransactionCreate in turn asserts that there is none yet, so two guild windows must
      // not be attached at once.
      GuildTransactionCreate();
      for (uint32_t e : kGuildWindowEvents) FrListen(frame, e);
      FrListen(frame, GameEvtGuildRequestAnswer::kNumber);
      GuildWindowBuild(frame);
      break;
    case FR_MSG_DETACH:
      // Requests still open are dropped with the table; answers that come while there is no table
      // are ignored by GuildTransactionResult.
      GuildTransactionDestroy();
      break;
    case GameEvtGuildJoined::kNumber:
    case GameEvtGuildLeft::kNumber:
    case GameEvtGuildDataReady::kNumber:
      GuildWindowBuild(frame);
      return 0;
    case GameEvtGuildRequestAnswer::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtGuildRequestAnswer>(p1))
        GuildTransactionResult(rec->request, rec->code);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GuildNavProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      GuildNavCreate(frame);
      break;
    case FR_MSG_CHILD_NOTIFY:
      if (p1) GuildNavNotify(frame, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    case GameEvtGuildState::kNumber:
      // Index 0 and the player's own guild index both stand for this guild. Another guild's state
      // leaves the travel button alone, though the status line is refreshed either way. The button
      // uses the state from the record, not one asked from the guild client.
      if (const auto* rec = GameEvtRecordOf<GameEvtGuildState>(p1);
          rec && (rec->index == 0 || rec->index == GuCliGetPlayerGuildIndex()))
        GuildNavTravelRefresh(frame, rec->state);
      GuildNavStatusRefresh(frame);
      return 0;
    case GameEvtGuildNotice::kNumber:
      GuildNavTravelRefresh(frame, GuCliGetGuildState(0));
      GuildNavTitleRefresh(frame);
      GuildNavStatusRefresh(frame);
      return 0;
    default:
      // The listed events without a case of their own above touch only the status line; a message
      // not in the list goes on to the next procedure.
      for (uint32_t e : kGuildNavEvents)
        if (msg->message == e) {
          GuildNavStatusRefresh(frame);
          return 0;
        }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GuildInviteIncomingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_ATTACH) return FrCallNextProc(msg, p1, p2);
  const FrId frame = msg->frameId;
  // The list with parameter 1 is built for everyone, and a guild member gets nothing more. Without
  // a guild, the creation texts and a second list with parameter 2 follow, under another form. The
  // choice is made once, at attach; a membership change is covered by GuildWindowBuild making a
  // new child.
  FrCreate(frame, 0, GUILD_INCOMING_GUEST, GuildInvitationListProc, 1, u"InviteGuest");
  if (GuCliGetPlayerGuildIndex()) {
    FrApplyForm(frame, u"GuildInviteIncoming-Guilded");
    return FrCallNextProc(msg, p1, p2);
  }
  const FrId title =
      FrCreate(frame, kGuildIncomingTitleStyle, GUILD_INCOMING_CREATE_TITLE, CtlTextProc, 0, u"TxtCreateTitle");
  CtlTextSetText(title, TextFromId(GUILD_TEXT_CREATE_TITLE));
  FrSendMsg(title, kGuildTextMsgColour, UI_CTL_TEXT_HIGHLIGHTED, 0);
  FrSendMsg(title, kGuildTextMsgStyle, kGuildTitleTextStyle, 0);
  const FrId text = FrCreate(frame, 0, GUILD_INCOMING_CREATE, CtlTextProc, 0, u"TxtCreate");
  CtlTextSetText(text, TextFromId(GUILD_TEXT_CREATE));
  FrCreate(frame, 0, GUILD_INCOMING_MEMBER, GuildInvitationListProc, 2, u"InviteMember");
  FrApplyForm(frame, u"GuildInviteIncoming-Unguilded");
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GuildStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) {
    const FrId frame = msg->frameId;
    const FrId motd = FrCreate(frame, 0, GUILD_STATUS_MOTD, GuildMotdProc, 0, u"MOTD");
    // The background is a further handler added to each pane, so GuildMotdProc and
    // GuildHistoryProc need no code for it.
    FrAddHandler(motd, UiCtlPanelBackgroundProc, 0);
    const FrId history = FrCreate(frame, 0, GUILD_STATUS_HISTORY, GuildHistoryProc, 0, u"History");
    FrAddHandler(history, UiCtlPanelBackgroundProc, 0);
    FrApplyForm(frame, u"GuildStatus");
  }
  return FrCallNextProc(msg, p1, p2);
}
