// The party window: a dialog frame around one content child chosen at
// creation (the roster on instance maps, the formation panel where parties
// are formed, the observe panel in observer missions), whose title, tint
// and size follow the party events. Its state lives in the frame tree and
// in one word of its handler: whether it still waits for its party's tint.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <cmath>

// Builds the window when it is attached and afterwards keeps title, tint and size in step with
// what it shows. PtFrameProc is the entry: attaching runs PtFrameCreate, notices from the content
// go to PtFrameOnNotify, and party events rerun the helpers directly. The helpers take no mode
// argument; they look up which content child exists, so the content has to be created before they
// run. The party being observed is kept as the app value of the observe child, where both tint and
// title read it.
static_assert(PT_MSG_RANDOM_TINT == GameEvtGmPartyRandomTint::kNumber, "the random tint is the game event's row");

namespace {

constexpr uint32_t kPtFrameDlgFlags = 0x5B, kPtFrameDlgFlagsParties = 0x58, kPtFrameDlgFlagsPlain = 0x40;
constexpr uint32_t kPtFrameObserveStyle = 0x380, kPtFrameViewStyle = 0x20380, kPtFrameFormationStyle = 0x380;
constexpr float kPtFramePlainMinWidth = 150, kPtFramePlainMinHeight = 50;
constexpr float kPtFrameBaseHeight = 50, kPtFrameRosterRoom = 100;
// Notifications of the content children.
constexpr uint32_t kPtFrameNotifyViewLaidOut = CTL_NOTIFY_VIEW_CONTENT_SIZE;
// The number 71 stands for two different messages, one for the roster view and one for the
// formation panel, so each name may be sent only to its own child.
constexpr uint32_t kPtFrameRosterTakeChanged = 71, kPtFramePaneHeight = 71, kPtFrameObserveHeight = 70;
// The handler word: the window waits for its party's tint (the party may
// be assigned after the window opens).
constexpr uintptr_t kPtFrameAwaitsTint = 0x1;

FrId PtFrameChild(FrId frame, int32_t id) { return FrGetChild(frame, id); }

// Team 0 means no team and gives 0, no tint. For other teams the colour's top byte is replaced by
// PT_TINT_ALPHA: a team colour of 0xFF336699 keeps 0x336699 and takes the shared alpha above it.
uint32_t PtFrameTeamTint(uint32_t team) {
  if (!team) return 0;
  return (ConstGetTeamColor(team) & 0x00FFFFFFu) | (PT_TINT_ALPHA << 24);
}

// The tint message is meant for the dialog handler, so PtFrameCreate must have added UiCtlDlgProc
// before any path leads here.
void PtFrameSetTint(FrId frame, uint32_t argb) {
  EDASSERTMSG(FrHasHandler(frame, UiCtlDlgProc), "PtFrame: a party window without its dialog frame");
  FrSendMsg(frame, UI_CTL_MSG_SET_TINT, argb, 0);
}

// The tint of the party shown: the observed party's side, or the player's
// party's on instance maps. Answers false while there is no party to tint by.
bool PtFrameTint(FrId frame) {
  // An observe panel with no party picked yet leaves the tint alone but still answers true: its
  // next party notice comes through PtFrameOnNotify and tints the window, so there is nothing to
  // wait for.
  if (const FrId observe = PtFrameChild(frame, PT_FRAME_CHILD_OBSERVE)) {
    const uint32_t party = FrGetAppValue(observe);
    if (party) PtFrameSetTint(frame, PtFrameTeamTint(MsCliGetPartyTeam(party)));
    return true;
  }
  // Other instance types take no team tint here, and true keeps the window from waiting for one.
  if (MsCliGetInstanceType() != 1) return true;
  const uint32_t party = PyCliGetPlayerPartyId();
  // The one path that answers false; the caller then sets or keeps the waiting bit.
  if (!party) return false;
  PtFrameSetTint(frame, PtFrameTeamTint(MsCliGetPartyTeam(party)));
  return true;
}

void PtFrameTitle(FrId frame) {
  // The observe child is tested first and names its party. A formation panel shows party size and
  // limit, but only on a map with parties; all else falls back to the plain title.
  if (const FrId observe = PtFrameChild(frame, PT_FRAME_CHILD_OBSERVE)) {
    const uint32_t party = FrGetAppValue(observe);
    FrSetTitle(frame, party ? PtPartyDisplayName(party) : TextFromId(PT_TEXT_PARTY));
  } else if (PtFrameChild(frame, PT_FRAME_CHILD_FORMATION) && PtMapHasParties()) {
    FrSetTitle(frame, TextFormatId(PT_TEXT_PARTY_SIZE, 1, PtPartySize(0), 2, PtMissionPartyLimit(), 0));
  } else {
    FrSetTitle(frame, TextFromId(PT_TEXT_PARTY));
  }
  // The key name is added on instance type 1 alone. If the action has no key mapped, the title
  // stays without one.
  if (MsCliGetInstanceType() != 1) return;
  uint32_t index = 0, key = 0;
  if (FrFindKeyMapping(PT_ACTION_PARTY_WINDOW, &index, &key)) FrSetTitleKey(frame, ConstGetKeyName(key));
}

// The content's height beside its roster pane sets the least height; the
// rest follows the preferred size at the current width.
void PtFrameResize(FrId frame) {
  // Without a formation or observe child this base height stands. With one, the height of its
  // roster pane is exchanged for a fixed room of 100: a content that prefers 400 with a pane of
  // 250 gives 400 - 250 + 100 = 250.
  float h = kPtFrameBaseHeight;
  const FrId formation = PtFrameChild(frame, PT_FRAME_CHILD_FORMATION);
  const FrId observe = PtFrameChild(frame, PT_FRAME_CHILD_OBSERVE);
  if (formation || observe) {
    const FrId content = formation ? formation : observe;
    const float pane = float(FrSendMsg(content, formation ? kPtFramePaneHeight : kPtFrameObserveHeight, 0, 0));
    h = FrGetPreferredSize(content, Vec2{0, 0}).y - pane + kPtFrameRosterRoom;
  }
  // The height is held at 0 or more before the cast, since a negative value would wrap to a huge
  // unsigned minimum.
  FrSetMinSize(frame, uint32_t(std::lround(PT_FRAME_MIN_WIDTH)), uint32_t(std::lround(std::max(0.0f, h))));
  Vec2 size{};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  // A width of 0 means the frame has no size yet to measure against; the minimum set above is then
  // all that is done.
  if (size.x == 0) return;
  const Vec2 wish = FrGetPreferredSize(frame, Vec2{size.x, 0});
  FrSetSize(frame, Vec2{std::max(PT_FRAME_MIN_WIDTH, wish.x), std::max(h, wish.y)});
}

// The order matters: the dialog handler comes first because tinting asserts it, then the content
// because tint and title look it up, and last the listening for events that rerun both.
void PtFrameCreate(const FrMsgRec* msg) {
  const FrId frame = msg->frameId;
  const uint32_t instance = MsCliGetInstanceType();
  const bool parties = PtMapHasParties() != 0;
  uint32_t flags = kPtFrameDlgFlags;
  // Instance type 0 has its own dialog flags, split by whether the map has parties; the last block
  // below sizes the variant without parties.
  if (instance == 0) flags = parties ? kPtFrameDlgFlagsParties : kPtFrameDlgFlagsPlain;
  FrAddHandler(frame, UiCtlDlgProc, flags);
  // Tested before the instance type, so an observer mission gets the observe panel even where the
  // type is 1.
  if (MsCliTestMissionFlag4()) {
    FrCreate(frame, kPtFrameObserveStyle, PT_FRAME_CHILD_OBSERVE, PtObserveProc, 0, nullptr);
  } else if (instance == 1) {
    // Both records are locals handed over by address, so the view and its roster must read them
    // while FrCreate runs.
    const PtRosterCreateRec roster{0};
    CtlViewContentRec content{0, PtRosterProc, reinterpret_cast<uintptr_t>(&roster)};
    FrCreate(frame, kPtFrameViewStyle, PT_FRAME_CHILD_ROSTER_VIEW, UiCtlViewProc,
             reinterpret_cast<uintptr_t>(&content), nullptr);
  } else {
    FrCreate(frame, kPtFrameFormationStyle, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0, nullptr);
  }
  // A false answer is remembered in the handler word, and PtFrameProc then tries again on each
  // party event.
  if (!PtFrameTint(frame)) {
    LogMsg(2, "PtFrame: no party yet on an instance map; the window takes its tint when one arrives");
    if (msg->userData) *msg->userData |= kPtFrameAwaitsTint;
  }
  PtFrameTitle(frame);
  FrListen(frame, PT_MSG_RANDOM_TINT);
  PtListenPartyEvents(frame);
  // This variant starts at width 150 with the height its content prefers there, and may shrink to
  // 150 by 50.
  if (instance == 0 && !parties) {
    FrSetMinSize(frame, uint32_t(kPtFramePlainMinWidth), uint32_t(kPtFramePlainMinHeight));
    FrSetSize(frame, FrGetPreferredSize(frame, Vec2{kPtFramePlainMinWidth, 0}));
  }
}

// Codes count only together with the child that sent them: 6 from the formation panel asks for a
// mission, 6 from the observe panel names a party.
void PtFrameOnNotify(FrId frame, const FrNotifyRec* n) {
  switch (n->childId) {
    case PT_FRAME_CHILD_ROSTER_VIEW:
      // The view reports each layout, so the roster is asked whether it really changed; resizing
      // on every report would cause a new layout and a new report.
      if (n->code == kPtFrameNotifyViewLaidOut &&
          FrSendMsg(PtFrameChild(frame, PT_FRAME_CHILD_ROSTER_VIEW), kPtFrameRosterTakeChanged, 0, 0))
        PtFrameResize(frame);
      return;
    case PT_FRAME_CHILD_FORMATION:
      if (n->code == 6) FrNotifyParent(frame, PT_FRAME_NOTIFY_SELECT_MISSION, n->p1, 0);
      else if (n->code == 7 || n->code == 8) PtFrameResize(frame);
      return;
    case PT_FRAME_CHILD_OBSERVE:
      if (n->code == 6) {
        // Stored before the two calls below, because they read the party from this app value and
        // not from the notice.
        FrSetAppValue(PtFrameChild(frame, PT_FRAME_CHILD_OBSERVE), uint32_t(n->p1));
        PtFrameTint(frame);
        PtFrameTitle(frame);
      } else if (n->code == 7) {
        FrNotifyParent(frame, PT_FRAME_NOTIFY_SPLIT, n->p1, 0);
      } else if (n->code == 8) {
        PtFrameResize(frame);
      }
      return;
    default:
      return;
  }
}

}  // namespace

// Messages handled here end with their own answer. Those that are neither listed nor party events
// go on to the next handler.
uint32_t PtFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t message = msg->message;
  switch (message) {
    case FR_MSG_CLOSE_QUERY:
      PtNotifyCloseRequest(frame, p2);
      return 0;
    case FR_MSG_ATTACH:
      PtFrameCreate(msg);
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      if (p1) PtFrameOnNotify(frame, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      FrId content = 0;
      // PtFrameCreate makes one of the three, so the first one found is the content whatever the
      // order.
      for (int32_t id : {PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE})
        if (!content) content = PtFrameChild(frame, id);
      EDASSERTMSG(content, "PtFrame: the preferred size of a window without content");
      if (rec && rec->answer) *rec->answer = FrGetPreferredSize(content, Vec2{rec->availWidth, rec->availHeight});
      return 0;
    }
    case PT_FRAME_MSG_MODE: {
      // The mode is both written through p2 and returned, so p2 is required. The formation panel
      // answers for itself; otherwise an observe panel gives 1 and a roster 0.
      EDASSERTMSG(p2, "PtFrame: message 70 without its answer word");
      uint32_t mode = 0;
      if (const FrId formation = PtFrameChild(frame, PT_FRAME_CHILD_FORMATION))
        mode = CtlGetMsg(formation, PT_FRAME_MSG_MODE, 0, 0);
      else
        mode = PtFrameChild(frame, PT_FRAME_CHILD_OBSERVE) ? 1 : 0;
      *reinterpret_cast<uint32_t*>(p2) = mode;
      return mode;
    }
    // This message and the next two are renumbered for the child they are meant for, and dropped
    // when the window holds another content.
    case PT_FRAME_MSG_TO_FORMATION:
      if (const FrId formation = PtFrameChild(frame, PT_FRAME_CHILD_FORMATION)) FrSendMsg(formation, 72, p1, p2);
      return 0;
    case PT_FRAME_MSG_TO_OBSERVE:
      if (const FrId observe = PtFrameChild(frame, PT_FRAME_CHILD_OBSERVE)) FrSendMsg(observe, 71, p1, p2);
      return 0;
    case PT_FRAME_MSG_BLOCK:
      if (const FrId formation = PtFrameChild(frame, PT_FRAME_CHILD_FORMATION)) FrSendMsg(formation, 73, p1, p2);
      return 0;
    case PT_MSG_RANDOM_TINT:
      // The mask gives 0 to 7 and the added 1 makes it team 1 to 8, since team 0 would mean no
      // tint.
      PtFrameSetTint(frame, PtFrameTeamTint((RandUint() & 7) + 1));
      return 0;
    default:
      break;
  }
  if (PtIsPartyEvent(message)) {
    // The bit is cleared only once PtFrameTint answers true, so an event that comes before the
    // party is known leaves the window waiting.
    if (msg->userData && (*msg->userData & kPtFrameAwaitsTint) && PtFrameTint(frame))
      *msg->userData &= ~kPtFrameAwaitsTint;
    // The server names the own party by 0 or by its stored index.
    const uint32_t party = PtPartyEventParty(message, p1);
    if (PtSameParty(party, 0)) PtFrameTitle(frame);
    // Unlike the title, the size is refreshed for every party event, whichever party it names.
    PtFrameResize(frame);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
