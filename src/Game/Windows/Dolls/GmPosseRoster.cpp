// The posse roster: portraits of the player's character and the followers it
// owns, padded with empty frames to eight, with one selection that every
// roster of the process shares.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Platform/Os/OsMouseApi.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps a row of doll child frames in step with the party and with the shared selection. Attaching
// builds the portraits and then listens for four game events, which come back through the same
// procedure as messages and add, remove, rebuild or reselect. A change to the portraits has to end
// in a refill, which fits the empty frames to the new number and lays the row out. A selection
// made in one roster goes into the shared record first and then out as an event the others follow.
constexpr uint32_t kGmPosseStylePortrait = 0x7300, kGmPosseStylePlaceholder = 0x3300;
constexpr uint32_t kGmPossePlain = 0xFF100060u, kGmPosseChosen = 0xFFF0D050u, kGmPosseEmpty = 0xFF000000u;
constexpr uint32_t kGmPosseSlots = 8;
// The highest agent a portrait is made for; it is checked before the agent is turned into a child
// id.
constexpr uint32_t kGmPosseLastAgent = 0xFFFFFF;
constexpr float kGmPosseCellMax = 45, kGmPosseCellRatio = 1.5f;

// The count of attached rosters and their common selection. The first to attach sets the selection
// to the player's character, and the last to detach clears it to 0.
struct GmPosseShared {
  uint32_t live = 0;
  uint32_t selected = 0;
};
GmPosseShared s_gmPosseShared;

struct GmPosse {
  FrId frame = 0;
  // This roster's own copy of the selection. It may differ from the shared one until the selection
  // event arrives, and that difference tells GmPosseSelect there is work to do.
  uint32_t selected = 0;
  std::vector<uint32_t> portraits;  // agents, in child order
  uint32_t placeholders = 0;        // ids 0 to placeholders - 1 exist
  float width = 0, height = 0;      // the last size laid out
};

// Portraits and placeholders share one id space: placeholders take 0 to 7, portraits the base plus
// the agent. GmPosseNotified reverses the sum to find the agent.
int32_t GmPosseChildId(uint32_t agent) { return int32_t(agent + GM_POSSE_PORTRAIT_BASE); }
bool GmPosseHas(const GmPosse* r, uint32_t agent) {
  return std::find(r->portraits.begin(), r->portraits.end(), agent) != r->portraits.end();
}
uint32_t GmPossePlayer() { return ChCliGetAgentChar(MsCliGetPlayerNumber()); }

// The record lives on this stack frame, so it is good only during the send.
void GmPosseSetLook(FrId doll, uint32_t colour, uint32_t immediate) {
  const uint32_t backdrop[2] = {colour, immediate};
  FrSendMsg(doll, GM_AGENT_DOLL_MSG_BACKDROP, reinterpret_cast<uintptr_t>(backdrop), 0);
}
void GmPosseSetView(FrId doll) {
  const uint32_t view[3] = {0, 0, 14};
  FrSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(view), 0);
}
void GmPosseShowChosen(const GmPosse* r, uint32_t agent, bool chosen) {
  const FrId doll = agent ? FrGetChild(r->frame, GmPosseChildId(agent)) : 0;
  if (!doll) return;
  GmPosseSetLook(doll, chosen ? kGmPosseChosen : kGmPossePlain, 0);
  FrSendMsg(doll, GM_AGENT_DOLL_MSG_FRAME, chosen ? 1 : 0, 0);
}

bool GmPosseValidAgent(uint32_t agent) {
  if (agent && agent <= kGmPosseLastAgent) return true;
  LOG_AT(1, "GmPosseRoster: agent %u skipped", agent);
  return false;
}

// Adds a portrait at the end of the row but neither drops a placeholder nor lays out, so the
// caller must refill afterwards. The plain colour goes on at once, and the chosen look follows if
// the agent is already selected.
void GmPosseAdd(GmPosse* r, uint32_t agent) {
  // The party client may report a member a rebuild has already shown.
  if (!GmPosseValidAgent(agent) || GmPosseHas(r, agent)) return;
  const FrId doll = FrCreate(r->frame, kGmPosseStylePortrait, GmPosseChildId(agent), GmAgentDollProc, 0, nullptr);
  r->portraits.push_back(agent);
  FrSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT, agent, 0);
  GmPosseSetView(doll);
  const uint32_t look[2] = {3, 1};
  FrSendMsg(doll, GM_AGENT_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
  GmPosseSetLook(doll, kGmPossePlain, 1);
  if (agent == r->selected) GmPosseShowChosen(r, agent, true);
}

void GmPosseLayout(GmPosse* r, float width, float height);

// Makes portraits and placeholders add up to eight. With 3 portraits, 5 are needed: ids 0 to 4 are
// kept or created and 5 to 7 destroyed. With eight or more portraits none is needed, and the test
// before the subtraction keeps it from wrapping.
void GmPosseRefill(GmPosse* r) {
  const uint32_t portraits = uint32_t(r->portraits.size());
  const uint32_t needed = portraits < kGmPosseSlots ? kGmPosseSlots - portraits : 0;
  for (uint32_t id = 0; id < kGmPosseSlots; ++id) {
    const FrId child = FrGetChild(r->frame, int32_t(id));
    if (id < needed) {
      if (child) {
        FrBringToFront(child);
        continue;
      }
      const FrId doll = FrCreate(r->frame, kGmPosseStylePlaceholder, int32_t(id), GmAgentDollProc, 0, nullptr);
      GmPosseSetView(doll);
      GmPosseSetLook(doll, kGmPosseEmpty, 1);
    } else if (child) {
      FrDestroy(child);
    }
  }
  r->placeholders = needed;
  // Uses the last size received, as a change of children brings no size of its own here.
  GmPosseLayout(r, r->width, r->height);
}

// The early return ends the round trip of the event. If rosters A and B show 5 and A selects 9, A
// stores 9 in the shared record and sends the event; B then selects 9, finds the shared value
// already equal and sends nothing.
void GmPosseSelect(GmPosse* r, uint32_t agent) {
  if (agent == r->selected) return;
  const uint32_t previous = r->selected;
  r->selected = agent;
  // A first selection, from 0, is not reported to the parent. The own copy is already set here, so
  // a parent that asks back gets the new agent.
  if (previous) {
    FrNotifyParent(r->frame, GM_POSSE_NOTIFY_SELECTED, agent, 0);
    GmPosseShowChosen(r, previous, false);
  }
  GmPosseShowChosen(r, agent, true);
  if (agent != s_gmPosseShared.selected) {
    s_gmPosseShared.selected = agent;
    GameEvtSend<GameEvtGmPosseSelected>();
  }
}

void GmPosseBuild(GmPosse* r) {
  // Taken before any portrait is added, since GmPosseAdd compares against it to light the chosen
  // one.
  r->selected = s_gmPosseShared.selected;
  for (uint32_t agent : r->portraits)
    if (const FrId child = FrGetChild(r->frame, GmPosseChildId(agent))) FrDestroy(child);
  r->portraits.clear();
  // Without the player's character yet, its portrait comes with the next rebuild.
  const uint32_t player = GmPossePlayer();
  if (player) GmPosseAdd(r, player);
  const uint32_t party = PyCliGetPlayerPartyId(), number = MsCliGetPlayerNumber();
  const uint32_t count = PyCliGetFollowerCount(party);
  for (uint32_t n = 0; n < count; ++n) {
    const PyCliFollower* member = PyCliPartyMemberAt(party, n);
    if (!member) {
      LOG_AT(1, "GmPosseRoster: party %u has no member %u of %u", party, n, count);
      continue;
    }
    if (member->owner == number) GmPosseAdd(r, member->agent);
  }
  // The selected agent may have left the party, so the selection falls back to the player's
  // character, or to 0 while there is none.
  if (!GmPosseHas(r, r->selected)) GmPosseSelect(r, player);
  GmPosseRefill(r);
}

void GmPosseRemove(GmPosse* r, uint32_t agent) {
  if (!GmPosseValidAgent(agent) || !GmPosseHas(r, agent)) return;
  // The selection moves while the old portrait still exists, so GmPosseSelect can still reach it.
  if (agent == r->selected) GmPosseSelect(r, GmPossePlayer());
  if (const FrId child = FrGetChild(r->frame, GmPosseChildId(agent))) FrDestroy(child);
  r->portraits.erase(std::find(r->portraits.begin(), r->portraits.end(), agent));
  GmPosseRefill(r);
}

uint32_t GmPosseCount(const GmPosse* r) { return uint32_t(r->portraits.size()) + r->placeholders; }
// The cell width: an equal share of the row, at most 45. Eight cells in 320 get 40 each; in 400
// the share of 50 is cut to 45. A negative width counts as 0.
float GmPosseCell(const GmPosse* r, float width) {
  const uint32_t n = GmPosseCount(r);
  return n ? std::min(std::max(width, 0.0f) / float(n), kGmPosseCellMax) : 0;
}

// A rectangle's y is its lower edge, so height - h puts the cell against the top. At width 320 and
// height 100, eight cells are 40 by 60 and sit at y 40.
void GmPosseLayout(GmPosse* r, float width, float height) {
  r->width = width, r->height = height;
  const float w = GmPosseCell(r, width), h = w * kGmPosseCellRatio;
  float x = 0;
  // Along the top edge from the left, portraits first.
  for (uint32_t agent : r->portraits) {
    if (const FrId child = FrGetChild(r->frame, GmPosseChildId(agent))) FrSetRect(child, Vec2{x, height - h}, Vec2{w, h});
    x += w;
  }
  for (uint32_t id = 0; id < r->placeholders; ++id) {
    if (const FrId child = FrGetChild(r->frame, int32_t(id))) FrSetRect(child, Vec2{x, height - h}, Vec2{w, h});
    x += w;
  }
}

void GmPosseNotified(GmPosse* r, const FrNotifyRec* rec) {
  // Ids below the base are placeholders, which can be neither selected nor highlighted.
  if (!rec || rec->childId < int32_t(GM_POSSE_PORTRAIT_BASE)) return;
  const uint32_t agent = uint32_t(rec->childId) - GM_POSSE_PORTRAIT_BASE;
  if (rec->code == GM_AGENT_DOLL_NOTIFY_BUTTON) {
    const auto* mouse = reinterpret_cast<const uint32_t*>(rec->p1);
    if (mouse && *mouse == FrButtonLeft) GmPosseSelect(r, agent);
  } else if (rec->code == GM_AGENT_DOLL_NOTIFY_HOVER) {
    if (const FrId child = FrGetChild(r->frame, rec->childId)) FrSendMsg(child, GM_AGENT_DOLL_MSG_HIGHLIGHT, rec->p1, 0);
  }
}

void GmPosseEvent(GmPosse* r, uint32_t message, uintptr_t p1) {
  const uint32_t number = MsCliGetPlayerNumber();
  switch (message) {
    case GameEvtPartySelected::kNumber:
      GmPosseBuild(r);
      return;
    case GameEvtPartyFollowerAdded::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyFollowerAdded>(p1);
      // Only followers owned by the player get a portrait, the same test GmPosseBuild makes.
      if (!rec || rec->party != 0 || !rec->entry || rec->entry->owner != number) return;
      GmPosseAdd(r, rec->entry->agent);
      GmPosseRefill(r);
      return;
    }
    case GameEvtPartyFollowerRemoved::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyFollowerRemoved>(p1);
      if (rec && rec->party == 0 && rec->ownerPlayer == number) GmPosseRemove(r, rec->agent);
      return;
    }
    case GameEvtGmPosseSelected::kNumber:
      GmPosseSelect(r, s_gmPosseShared.selected);
      return;
    default:
      return;
  }
}

}  // namespace

uint32_t GmPosseRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData && !*msg->userData, "GmPosseRoster.cpp: a second roster on one frame");
      auto* r = new GmPosse;
      r->frame = msg->frameId;
      *msg->userData = reinterpret_cast<uintptr_t>(r);
      if (s_gmPosseShared.live++ == 0) s_gmPosseShared.selected = GmPossePlayer();
      GmPosseBuild(r);
      for (uint32_t e : {GameEvtPartySelected::kNumber, GameEvtPartyFollowerAdded::kNumber,
                         GameEvtPartyFollowerRemoved::kNumber, GameEvtGmPosseSelected::kNumber})
        FrListen(r->frame, e);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH:
      if (msg->userData && *msg->userData) {
        delete reinterpret_cast<GmPosse*>(*msg->userData);
        *msg->userData = 0;
        if (s_gmPosseShared.live && --s_gmPosseShared.live == 0) s_gmPosseShared.selected = 0;
      }
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  // Null before attach and after detach; such messages are just passed on.
  auto* r = msg->userData ? reinterpret_cast<GmPosse*>(*msg->userData) : nullptr;
  if (!r) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY:
      GmPosseNotified(r, reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (size) GmPosseLayout(r, size[0], size[1]);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (!rec || !rec->answer) break;
      // Answers from the available width alone: eight cells in 400 ask for 360 by 67.5.
      const float w = GmPosseCell(r, rec->availWidth);
      *rec->answer = Vec2{float(GmPosseCount(r)) * w, w * kGmPosseCellRatio};
      return 0;
    }
    case GM_POSSE_MSG_SELECTED: {
      auto* slot = reinterpret_cast<uint32_t*>(p1);
      EDASSERTMSG(slot, "GmPosseRoster.cpp: no slot for the selected agent");
      *slot = r->selected;
      return 0;
    }
    case GM_POSSE_MSG_SELECT:
      GmPosseSelect(r, uint32_t(p1));
      return 0;
    default:
      // The listened events arrive here, and are passed on after they are handled.
      GmPosseEvent(r, msg->message, p1);
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GmPosseRosterShared() { return s_gmPosseShared.selected; }

void GmPosseRosterTestReset() { s_gmPosseShared = {}; }
