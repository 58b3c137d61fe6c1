// The party utilities every party window shares: map rules, party sizes and
// names, the search categories, the party events, key packing and the
// member label.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <algorithm>
#include <iterator>

namespace {

// Answers the small questions party windows ask before they draw or act, mostly by combining a few
// client calls into one number, text or yes/no. Map kind, map flags and territory are read through
// one replaceable PtPartyPeers object, so swapping it changes the answers built on them. Party
// events go through a single table: a window listens with PtListenPartyEvents, recognises a
// message with PtIsPartyEvent and then asks PtPartyEventParty whose party it concerns. The last
// functions serve frames directly: a label procedure laid over the agent status control, and
// helpers for closing, enabling and sizing.
constexpr uint32_t kPtUtilFlagNoParties = 0x80000, kPtUtilFlagNoFormation = 0x1000000;
// This table and the switch in PtPartyEventParty must hold the same events. An event added only
// here would be listened for and recognised, then hit the assertion there.
constexpr uint32_t kPtUtilPartyEvents[] = {
    GameEvtPartyNamedAdded::kNumber,    GameEvtPartyNamedRemoved::kNumber,    GameEvtPartyNamedCleared::kNumber,
    GameEvtPartyFollowerAdded::kNumber, GameEvtPartyFollowerRemoved::kNumber, GameEvtPartyMemberAdded::kNumber,
    GameEvtPartyMemberRemoved::kNumber, GameEvtPartyValue479::kNumber};
// Position on screen to category: position 0 shows category 1, position 3 shows category 4. The
// text table below is indexed by category, not by position, so position 0 takes text 57784.
constexpr uint32_t kPtUtilCategoryOrder[] = {1, 2, 0, 4, 3};
constexpr uint32_t kPtUtilCategoryText[] = {57782, 57784, 57785, 57786, 57833};

PtPartyPeers s_ptUtilProgramPeers;
// Never null: it starts at the program's own object, and PtPartyPeersSet puts that object back
// when given null.
PtPartyPeers* s_ptUtilPeers = &s_ptUtilProgramPeers;

}  // namespace

uint32_t PtPartyPeers::MapKind() { return MsCliGetMapKind(); }
uint32_t PtPartyPeers::MapFlags() { return MsCliGetMapFlags(); }
int32_t PtPartyPeers::Territory() { return GcGetCurrentTerritory(); }

PtPartyPeers& PtPartyPeersGet() { return *s_ptUtilPeers; }
// Only the pointer is kept, so the caller still owns the object and must keep it alive until
// another one is set. Null restores the program's own peers.
void PtPartyPeersSet(PtPartyPeers* peers) { s_ptUtilPeers = peers ? peers : &s_ptUtilProgramPeers; }

int PtMapHasParties() { return (PtPartyPeersGet().MapFlags() & kPtUtilFlagNoParties) ? 0 : 1; }

int PtTerritoryIs2() { return PtPartyPeersGet().Territory() == 2 ? 1 : 0; }

// Two conditions must hold: the map kind is in the list, and the map's flags lack the no-formation
// bit. A kind not listed, such as 2, 3 or 10, gives 0 whatever the flags say.
int PtMapHasFormationButton() {
  switch (PtPartyPeersGet().MapKind()) {
    case 0: case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 15:
      return (PtPartyPeersGet().MapFlags() & kPtUtilFlagNoFormation) ? 0 : 1;
    default:
      return 0;
  }
}

int PtIsMissionOutpost() {
  const uint32_t kind = PtPartyPeersGet().MapKind();
  return (kind == 4 || kind == 15) && MsCliGetInstanceType() == 0 ? 1 : 0;
}

// An agent with a character attached is tested by that character: it must be neither a party
// member nor in the second collection. An agent without one needs character flag 4 and must be
// absent from party list B. The character is written out before the tests, so the caller gets it,
// or 0, even when the answer is no.
int PtCanInviteAgent(uint32_t agent, uint32_t* character) {
  const uint32_t player = AvGetCharAttachment(agent);
  if (character) *character = player;
  if (player) return !PyCliFindPartyMember(0, player, nullptr) && !PyCliInSecondCollection(player) ? 1 : 0;
  return AvTestCharFlag4(agent) && !PyCliFindPartyListB(0, agent, nullptr) ? 1 : 0;
}

// An entry whose number is 0 shows its plain name; otherwise number and name are put together
// through the numbered-name text.
const wchar* PtPartyDisplayName(uint32_t entry) {
  const wchar* name = MsCliGetAgentName(entry);
  const uint32_t number = MsCliGetAgentEntryFlags(entry);
  if (!number) return name;
  return TextFormatId(PT_TEXT_NUMBERED_NAME, 1, number, 10, name, 0);
}

const wchar* PtPartyLeaderName(uint32_t party) {
  // Member 0 is taken as the leader.
  const PyCliMember* leader = PyCliGetPartyMember(party, 0);
  if (!leader) {
    // The server's messages can leave a party empty for a moment.
    LogMsg(2, "PtPartyLeaderName (party %u): the party has no member 0", party);
    return TextFromId(PT_TEXT_NO_NAME);
  }
  return ChCliGetCharNameText(leader->player);
}

// Leaves out list B, which PtPartySize adds on top. With 1 extra, 2 members, 3 heroes and 2 in
// list B, this gives 6 and PtPartySize gives 8.
uint32_t PtPartySizeNoHenchmen(uint32_t party) {
  return PyCliGetPartyExtraCount(party) + PyCliGetPartyMemberCount(party) + PyCliGetPartyHeroCount(party);
}

uint32_t PtPartySize(uint32_t party) { return PtPartySizeNoHenchmen(party) + PyCliGetPartyListBCount(party); }

// Null when the map id lies outside the table, so callers must check before reading the record.
const ConstMissionRec* PtCurrentMission() {
  const uint32_t map = MsCliGetMapId();
  return map < CONST_MAP_COUNT ? ConstGetMission(map) : nullptr;
}

// A result of 0 also covers the case where the current map has no mission record.
uint32_t PtMissionPartyLimit() {
  const ConstMissionRec* rec = PtCurrentMission();
  return rec ? rec->words[MISSION_W_PARTY_MAX] : 0;
}

// Past the last position the end marker comes back, so a caller can count up from 0 until it meets
// PT_CATEGORY_END.
uint32_t PtCategoryAt(uint32_t position) {
  return position < std::size(kPtUtilCategoryOrder) ? kPtUtilCategoryOrder[position] : PT_CATEGORY_END;
}

uint32_t PtCategoryTextId(uint32_t category) {
  return category < std::size(kPtUtilCategoryText) ? kPtUtilCategoryText[category] : PT_TEXT_NONE;
}

int PtIsPartyEvent(uint32_t message) {
  for (uint32_t e : kPtUtilPartyEvents)
    if (e == message) return 1;
  return 0;
}

// The cleared event carries the party number itself in p1, while the others carry a pointer to a
// record with a party field. Reading one form as the other would give a wrong number or follow a
// bad pointer, so test with PtIsPartyEvent first.
uint32_t PtPartyEventParty(uint32_t message, uintptr_t p1) {
  switch (message) {
    case GameEvtPartyNamedCleared::kNumber: return GameEvtValueOf<GameEvtPartyNamedCleared>(p1);
    case GameEvtPartyNamedAdded::kNumber: return GameEvtRecordOf<GameEvtPartyNamedAdded>(p1)->party;
    case GameEvtPartyNamedRemoved::kNumber: return GameEvtRecordOf<GameEvtPartyNamedRemoved>(p1)->party;
    case GameEvtPartyFollowerAdded::kNumber: return GameEvtRecordOf<GameEvtPartyFollowerAdded>(p1)->party;
    case GameEvtPartyFollowerRemoved::kNumber: return GameEvtRecordOf<GameEvtPartyFollowerRemoved>(p1)->party;
    case GameEvtPartyMemberAdded::kNumber: return GameEvtRecordOf<GameEvtPartyMemberAdded>(p1)->party;
    case GameEvtPartyMemberRemoved::kNumber: return GameEvtRecordOf<GameEvtPartyMemberRemoved>(p1)->party;
    case GameEvtPartyValue479::kNumber: return GameEvtRecordOf<GameEvtPartyValue479>(p1)->party;
    default:
      EDASSERTMSG(false, "PtPartyEventParty: not a party event of the party windows");
      return 0;
  }
}

// Party 0 stands for the player's own party. With own party 7, the pairs (0, 7) and (7, 0) match
// and (0, 9) does not. Without an own party only equal numbers match.
int PtSameParty(uint32_t a, uint32_t b) {
  if (a == b) return 1;
  const uint32_t own = PyCliGetPlayerPartyId();
  return own && (a == 0 || a == own) && (b == 0 || b == own) ? 1 : 0;
}

void PtListenPartyEvents(FrId frame) {
  for (uint32_t e : kPtUtilPartyEvents) FrListen(frame, e);
}

uint32_t PtPackPair(uint32_t high, uint32_t low) {
  // A low half above 16 bits would spill into the high half, and a high half above 16 bits would
  // lose its top bits. High 3 and low 5 pack to 0x00030005.
  EDASSERTMSG(high <= 0xFFFF && low <= 0xFFFF, "PtPackPair: a half above 16 bits");
  return (high << 16) | low;
}

// Reverses PtPackPair; pass null for a half that is not wanted.
void PtUnpackPair(uint32_t value, uint32_t* high, uint32_t* low) {
  if (high) *high = value >> 16;
  if (low) *low = value & 0xFFFF;
}

// Bit 0x1000 picks the base and the two higher bits each add their own style bit, which both bases
// leave clear, so nothing carries. An entry style of 0x3000 gives 0x569000.
uint32_t PtMemberLabelStyle(uint32_t entryStyle) {
  uint32_t style = (entryStyle & 0x1000) ? 0x469000 : 0x468000;
  if (entryStyle & 0x2000) style += 0x100000;
  if (entryStyle & 0x4000) style += 0x200000;
  return style;
}

// Builds on GmAgentStatusProc, named as the base in the class query, and changes nothing but the
// preferred height.
uint32_t PtMemberLabelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, GmAgentStatusProc);
      return 0;
    case FR_MSG_PREFERRED_SIZE: {
      // The base procedure must run first, because it fills in the size that is adjusted below.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) {
        // The bars' outline needs a few more pixels on a scaled screen.
        if (FrGetPixelUnit() > 1) rec->answer->y += 4;
        // Snapping comes after the extra pixels, so the final height is a snapped one.
        rec->answer->y = FrSnapDown(rec->answer->y);
      }
      return answer;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

void PtNotifyCloseRequest(FrId frame, uintptr_t refusal) { FrNotifyParent(frame, PT_FRAME_NOTIFY_CLOSE, 0, refusal); }

void FrEnableChildren(FrId frame, int enable) {
  // Oldest child first, then each next newer one.
  for (FrId child = FrGetRelative(frame, 1, 0); child; child = FrGetRelative(frame, 5, child)) FrEnable(child, enable);
}

// Asks for the preferred size at the frame's present width, then applies it with the width held at
// or above PT_FRAME_MIN_WIDTH.
void PtFrameFitContent(FrId frame) {
  Vec2 size{};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  const Vec2 wish = FrGetPreferredSize(frame, Vec2{size.x, 0});
  FrSetSize(frame, Vec2{std::max(PT_FRAME_MIN_WIDTH, wish.x), wish.y});
}
