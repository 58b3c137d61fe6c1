// Key-binding actions of the game view: which actions it takes as hotkeys,
// the checks every pressed action passes before the action table, the table
// itself, the releases of the hold-to-show actions and the name-display
// filters those drive.
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"

#include <cstddef>

namespace {

// Key flags of the action records.
constexpr uint32_t kGmKeyFlagAlternative = 0x2, kGmKeyFlagReverse = 0x4;
constexpr uint32_t kGmKeyHotkeyFlags = FR_HOTKEY_ANY_MODS;
// Bits that GmViewAgentFilter takes out of filter B when the filter is meant for targeting and not
// for name labels.
constexpr uint32_t kGmKeyTargetRange = 0x600;
// Preferences read with PrGetBool. 89 and 90 give the resting state of the two name groups, which
// the held keys override until release; 59 feeds only the second label filter.
constexpr uint32_t kGmKeyPrefNamesOne = 89, kGmKeyPrefNamesTwo = 90, kGmKeyPrefNamesWide = 59;
constexpr uint32_t kGmKeyMapFlagNamesWide = 0x40000;
constexpr uint32_t kGmKeyKindCharacter = 219;
constexpr uint32_t kGmKeyStateDead = 0x10;
// A commander entry whose hero has this id counts as empty, so GmViewUseHeroSkill stops there.
constexpr uint32_t kGmKeyHeroNone = 38;
// The same value as GM_SELECT_ONLY in the selection flags of the mouse code.
constexpr uint32_t kGmKeySelectOnly = 4;
// Messages to the children the actions drive.
constexpr uint32_t kGmKeyChatClosedAll = 70, kGmKeyChatFocus = 71, kGmKeyChatQuery = 72, kGmKeyChatReply = 73,
                   kGmKeyChatOpen = 74, kGmKeyChatName = 75;
// Message numbers belong to the child that receives them: 70 and 71 mean something else to the
// chat, and so does 72 below.
constexpr uint32_t kGmKeyWeaponSet = 70, kGmKeyWeaponCycle = 71;
constexpr uint32_t kGmKeyCompassCommand = 74, kGmKeyCompassFlag = 75, kGmKeyCompassStop = 8;
constexpr uint32_t kGmKeyInvSlotMsg = 72;

// The two lists of the registration, as ranges and single actions.
struct GmKeySpan {
  // Both ends are included, so a single action is written with first equal to last.
  uint16_t first, last;
};
// Registered only while not observing. An action added to the table that acts for the player's own
// character belongs here; one that observers may use too belongs in the common list.
constexpr GmKeySpan kGmKeysPlayer[] = {
    {175, 175}, {204, 204}, {129, 132}, {178, 181}, {205, 205}, {134, 134}, {143, 143}, {138, 138},
    {139, 139}, {253, 253}, {142, 142}, {202, 202}, {203, 203}, {184, 184}, {301, 301}, {164, 171},
    {229, 236}, {237, 244}, {245, 252}, {262, 269}, {270, 277}, {278, 285}, {286, 293},
};
// Registered in both states. Handlers of these actions can therefore run while observing, as
// action 194 does, and must cope with that.
constexpr GmKeySpan kGmKeysCommon[] = {
    {128, 128}, {176, 176}, {206, 206}, {207, 207}, {133, 133}, {140, 140}, {185, 185}, {186, 186},
    {228, 228}, {194, 194}, {191, 191}, {189, 189}, {182, 182}, {302, 302}, {303, 303}, {209, 213},
    {144, 144}, {208, 208}, {218, 218}, {136, 136}, {190, 190}, {161, 161}, {137, 137}, {148, 148},
    {304, 304}, {150, 157}, {198, 201}, {147, 147}, {188, 188}, {195, 195}, {149, 149}, {227, 227},
    {158, 158}, {196, 196}, {197, 197}, {159, 159}, {160, 160}, {300, 300}, {305, 305}, {306, 306},
    {214, 217}, {258, 261}, {219, 222}, {294, 297}, {223, 226}, {254, 257},
};

template <size_t N>
void GmKeyRegisterSpans(FrId view, const GmKeySpan (&spans)[N]) {
  // The counter is wider than the 16-bit ends, so the inclusive test cannot wrap around even at
  // the highest value.
  for (const GmKeySpan& s : spans)
    for (uint32_t a = s.first; a <= s.last; ++a) FrAddHotkey(view, a, kGmKeyHotkeyFlags);
}

bool GmKeyDeveloperMode() { return MsCliTestMissionFlag3() != 0; }
bool GmKeyFreeCamera() { return GmCamGetRequest(GM_CAM_REQ_FREE) != 0; }

// The player's character is missing or dead.
bool GmKeyPlayerInactive() {
  const uint32_t player = ChCliGetPlayerAgentId();
  // The test for 0 comes first, so the state is never asked for without an agent.
  return !player || (AvGetCharState(player) & kGmKeyStateDead);
}

// Takes an agent id and sends the choice as an event, where action 160 sets the target directly.
void GmKeySelectAgent(uint32_t agent) {
  GameEvtGmSelectAgentRec rec{kGmKeySelectOnly, agent};
  GameEvtSend<GameEvtGmSelectAgent>(&rec);
}
// Takes a player number, not an agent id; mixing the two would select somebody else or nobody.
void GmKeySelectChar(uint32_t player) {
  GameEvtGmSelectCharRec rec{kGmKeySelectOnly, player};
  GameEvtSend<GameEvtGmSelectChar>(&rec);
}

// Targeting by filter A, B or C in the four directions.
enum class GmKeyCycle { kNearest, kNext, kPrev, kRight, kLeft };
void GmKeyTarget(uint32_t request, GmKeyCycle how) {
  // The 1 asks for the targeting form of the filter, which matters for filter B only.
  const uint32_t filter = GmViewAgentFilter(request, 1);
  switch (how) {
    case GmKeyCycle::kNearest:
      AvCycleTargetNearest(filter);
      return;
    case GmKeyCycle::kNext:
      AvCycleTargetNext(filter);
      return;
    case GmKeyCycle::kPrev:
      AvCycleTargetPrev(filter);
      return;
    case GmKeyCycle::kRight:
      AvCycleTargetRight(filter);
      return;
    case GmKeyCycle::kLeft:
      AvCycleTargetLeft(filter);
      return;
  }
}
// The forward key passes !reverse and the backward key passes reverse, so the reverse flag swaps
// the direction of both.
void GmKeyTargetStep(uint32_t request, bool next) {
  GmKeyTarget(request, next ? GmKeyCycle::kNext : GmKeyCycle::kPrev);
}

// The pet kept by `owner` (pets are keyed by their own agent).
bool GmKeyOwnerHasPet(uint32_t owner) {
  // Without this test, a missing player or hero (0) would match a pet record whose owner is 0.
  if (!owner) return false;
  uint32_t cursor = 0;
  ChCliPetInfo pet{};
  while (ChCliNextPet(&cursor, &pet))
    if (pet.ownerAgent == owner) return true;
  return false;
}

// The agent of the hero in commander slot `slot`, 0 without one.
uint32_t GmKeyCommanderHeroAgent(uint32_t slot) {
  // Goes from slot to commander entry to hero record to agent. A gap at either lookup gives 0,
  // which GmKeyOwnerHasPet then refuses, so callers need no test of their own.
  const GmHeroCmdEntry* entry = GmHeroCmdBySlot(slot);
  const ChCliHeroEntry* hero = entry ? ChCliFindHeroById(entry->hero) : nullptr;
  return hero ? hero->agentId : 0;
}

void GmKeyOpenPetCommander(uint32_t owner) {
  // A pet commander without a pet breaks its own invariant: nothing opens.
  if (GmKeyOwnerHasPet(owner)) GameEvtSend<GameEvtGmPetCommanderOpen>(owner);
}

void GmKeyOpenAgentCommander(uint32_t slot) {
  // The event carries the hero's id, not the slot number; an empty slot sends nothing.
  if (const GmHeroCmdEntry* entry = GmHeroCmdBySlot(slot)) GameEvtSend<GameEvtGmAgentCommanderOpen>(entry->hero);
}

// Actions 209 to 213: close the template window when open, else ask for it.
void GmKeyTemplateAction(uint32_t action) {
  // Only 209 and 212, the two that later send kind 1, need this player flag; 210, 211 and 213 go
  // on without it.
  if ((action == 209 || action == 212) && !ChCliPlayerHasFlag11()) return;
  // Maps 209 to 213 onto window indexes 2 to 6; query and close must use the same index.
  const uint32_t index = action - 207;
  uint32_t open = 0;
  // The record points at the local variable, so the answer has to be written during the send. If
  // nobody answers, it stays 0 and the window is asked for.
  GameEvtGmTemplateQueryRec query{index, &open};
  GameEvtSend<GameEvtGmTemplateQuery>(&query);
  if (open) {
    GameEvtGmTemplateCloseRec close{index};
    return GameEvtSend<GameEvtGmTemplateClose>(&close);
  }
  GameEvtGmTemplateOpenRec rec{0, ChCliGetPlayerAgentId(), 0, nullptr};
  switch (action) {
    case 209:
    case 210:
      // 209 and 210 share the load event and differ only in kind: 1 for 209, 0 for 210.
      rec.kind = action == 209 ? 1 : 0;
      return GameEvtSend<GameEvtGmTemplateLoad>(&rec);
    case 211: {
      GameEvtGmTemplateManageRec manage{2};
      return GameEvtSend<GameEvtGmTemplateManage>(&manage);
    }
    // Takes 212 (kind 1) and 213 (kind 0), the only values left of the five the action table
    // passes in.
    default:
      rec.kind = action == 212 ? 1 : 0;
      return GameEvtSend<GameEvtGmTemplateSave>(&rec);
  }
}

void GmKeyChatReplyName(FrId view) {
  const FrId chat = FrGetChild(view, int32_t(GM_CHILD_CHAT));
  if (!chat) return;
  // The chat is opened first and given the name second.
  FrSendMsg(chat, kGmKeyChatOpen, 0, 0);
  FrSendMsg(chat, kGmKeyChatName, reinterpret_cast<uintptr_t>(CtChatEditLastWhisperName()), 0);
}

void GmKeyChatTarget(FrId view, uint32_t keyFlags) {
  const FrId chat = FrGetChild(view, int32_t(GM_CHILD_CHAT));
  if (!chat) return;
  const uint32_t target = AvGetTarget();
  // The name goes to the chat only with the alternative flag and a target that is a character with
  // a view. If one of these fails, or the character has no name text, the code falls through to
  // plain open and focus.
  if ((keyFlags & kGmKeyFlagAlternative) && target && AvGetAgentKind(target) == kGmKeyKindCharacter &&
      AvHasView(target)) {
    if (const wchar* name = ChCliGetCharNameText(ChCliGetPlayerNumberOfAgent(target))) {
      FrSendMsg(chat, kGmKeyChatName, reinterpret_cast<uintptr_t>(name), 0);
      return;
    }
  }
  FrSendMsg(chat, kGmKeyChatOpen, 0, 0);
  FrSendMsg(chat, kGmKeyChatFocus, 0, 0);
}

void GmKeySetNameGroups(uint32_t set, uint32_t clear) {
  GmViewState& s = GmViewMutableState();
  // Clearing comes after setting, so a bit given in both masks ends up off.
  s.flags = (s.flags | set) & ~clear;
  GmViewRefreshNameFlags();
}

// The action table (step 8 of the checks).
void GmKeyTable(FrId view, uint32_t action, uint32_t keyFlags) {
  // Set when the key was pressed with the reverse modifier; the paired next and previous actions
  // all read it.
  const bool reverse = (keyFlags & kGmKeyFlagReverse) != 0;
  // Actions with a fixed meaning are handled in the switch. The longer ranges, where the action
  // number gives an index, follow after it and are reached through the default case.
  switch (action) {
    case 128:
      return GmViewInteract(view, AvGetTarget(), 0, 0);
    case 129:
    case 130:
    case 131:
    case 132:
      // Weapon sets count from 0: 129 sends 0 and 132 sends 3.
      return GmViewSendToChild(view, GM_CHILD_WEAPON_BAR, kGmKeyWeaponSet, action - 129);
    case 133:
      return GmViewCloseAllWindows(view);
    case 134:
      return GmViewSendToChild(view, GM_CHILD_WEAPON_BAR, kGmKeyWeaponCycle, reverse ? 0 : 1);
    case 136:
      return GmKeyChatTarget(view, keyFlags);
    case 137:
      // Holding the key shows the opposite of the preference: with it on, the group's bit is
      // cleared, with it off, it is set. GmViewActionRelease puts the preference back.
      return GmKeySetNameGroups(PrGetBool(kGmKeyPrefNamesOne) ? 0u : uint32_t(GM_VIEW_NAMES_ONE),
                                PrGetBool(kGmKeyPrefNamesOne) ? uint32_t(GM_VIEW_NAMES_ONE) : 0u);
    case 138:
      GmViewToggleWindow(view, 8);
      return;
    case 139:
      GmViewToggleWindow(view, 17);
      return;
    case 142:
      GmViewToggleWindow(view, 39);
      return;
    case 143:
      GmViewToggleWindow(view, 10);
      return;
    case 144:
      // Lasts while the key is held; the release of 144 passes 0.
      return GmCamSetRearView(1);
    case 147:
      return GmKeyTarget(GM_VIEW_FILTER_A, GmKeyCycle::kNearest);
    case 148:
      return GmKeySetNameGroups(PrGetBool(kGmKeyPrefNamesTwo) ? 0u : uint32_t(GM_VIEW_NAMES_TWO),
                                PrGetBool(kGmKeyPrefNamesTwo) ? uint32_t(GM_VIEW_NAMES_TWO) : 0u);
    case 149:
      return GmKeyTargetStep(GM_VIEW_FILTER_A, !reverse);
    case 158:
      return GmKeyTargetStep(GM_VIEW_FILTER_A, reverse);
    case 159:
      // The target the party called last: its member record holds the agent.
      if (const PyCliMember* called = PyCliCalledTargetAt(0); called && called->value) GmKeySelectAgent(called->value);
      return;
    case 160: {
      const uint32_t player = ChCliGetPlayerAgentId();
      // An agent without a view is not targeted, so nothing happens while the character is not
      // displayed.
      if (player && AvHasView(player)) AvTargetSet(player);
      return;
    }
    case 161: {
      const FrId chat = FrGetChild(view, int32_t(GM_CHILD_CHAT));
      if (!chat) return;
      uint32_t answer = 0;
      // The chat writes its answer through the pointer during the call. Not 0 leads to message 73,
      // 0 to message 70, which also is the result when the chat ignores the query.
      FrSendMsg(chat, kGmKeyChatQuery, reinterpret_cast<uintptr_t>(&answer), 0);
      FrSendMsg(chat, answer ? kGmKeyChatReply : kGmKeyChatClosedAll, 0, 0);
      return;
    }
    case 175:
      // Only this message needs a living character; the point message, the end of walking and the
      // compass stop go out even when the player is dead or missing.
      if (!GmKeyPlayerInactive()) ChCliSendMsg46();
      ChCliSendPointMsg77();
      GmWalkSuspend();
      return GmViewSendToChild(view, GM_CHILD_COMPASS, kGmKeyCompassCommand, kGmKeyCompassStop);
    case 176:
      return GmCamSetFreeLook(1);
    case 178:
    case 179:
    case 180:
    case 181: {
      // With the window open already, the key does nothing: it neither closes it nor switches the
      // slot. Otherwise 178 to 181 open it and send slot 0 to 3.
      if (GmViewFindWindow(view, 17) || MsCliIsMapType5()) return;
      if (const FrId inventory = GmViewOpenWindow(view, 17, 1, 0))
        FrSendMsg(inventory, kGmKeyInvSlotMsg, action - 178, 0);
      return;
    }
    case 182:
      GmViewToggleWindow(view, 23);
      return;
    case 184:
      GmViewToggleWindow(view, 19);
      return;
    case 185:
      GmViewToggleWindow(view, 13);
      return;
    case 186:
      GmViewToggleWindow(view, 14);
      return;
    case 188:
      return GmKeyTarget(GM_VIEW_FILTER_B, GmKeyCycle::kNearest);
    case 189:
      GmViewToggleWindow(view, 41);
      return;
    case 190:
      return GmKeyChatReplyName(view);
    case 191:
      // Instance type 0 gets window 29; every other type gets the party window.
      if (MsCliGetInstanceType() != 0) return GmViewTogglePartyWindow(view);
      GmViewToggleWindow(view, 29);
      return;
    case 194:
      // While observing, the same key asks whether to leave and does not open window 26.
      if (GmViewObserving()) return GmViewAskLeaveObserving(view);
      GmViewToggleWindow(view, 26);
      return;
    case 195:
      return GmKeyTarget(GM_VIEW_FILTER_C, GmKeyCycle::kNearest);
    case 196:
      return GmKeyTargetStep(GM_VIEW_FILTER_C, !reverse);
    case 197:
      return GmKeyTargetStep(GM_VIEW_FILTER_C, reverse);
    case 202:
      return GmViewCyclePartyEntry(!reverse);
    case 203:
      return GmViewCyclePartyEntry(reverse);
    case 204:
      // The 1 is the attack flag: flags 1 alone would be a click without its button.
      return GmViewInteract(view, AvGetTarget(), 1, 0);
    case 205:
      return ChCliSendMsg52();
    case 206:
    case 207:
      return GmCamZoomSteps(action == 206 ? 1 : -1);
    case 208:
      // Stays set until the release of 208. In the meantime GmViewUseHeroSkill sends the slot
      // message and does not use the skill.
      GmViewMutableState().flags |= GM_VIEW_SELECT_ONLY;
      return;
    case 209:
    case 210:
    case 211:
    case 212:
    case 213:
      return GmKeyTemplateAction(action);
    case 214:
    case 215:
    case 216:
    case 217:
      return GmViewSendToChild(view, GM_CHILD_COMPASS, kGmKeyCompassCommand, action - 214);
    case 258:
    case 259:
    case 260:
    case 261:
      // Continues the numbering of 214 to 217, which send 0 to 3: 258 sends 4 and 261 sends 7. The
      // next value, 8, is the stop command of action 175.
      return GmViewSendToChild(view, GM_CHILD_COMPASS, kGmKeyCompassCommand, action - 258 + 4);
    case 218:
      if (ChCliPlayerHasFlag11() && MsCliGetInstanceType() == 0) GmViewToggleWindow(view, 38);
      return;
    case 219:
      return GmViewSendToChild(view, GM_CHILD_COMPASS, kGmKeyCompassFlag, 0);
    case 220:
    case 221:
    case 222:
      // 220 to 222 are commander slots 0 to 2, and 294 to 297 below carry on with 3 to 6, seven in
      // all. The pet actions split the same way.
      return GmKeyOpenAgentCommander(action - 220);
    case 294:
    case 295:
    case 296:
    case 297:
      return GmKeyOpenAgentCommander(action - 294 + 3);
    case 223:
      return GmKeyOpenPetCommander(ChCliGetPlayerAgentId());
    case 224:
    case 225:
    case 226:
      return GmKeyOpenPetCommander(GmKeyCommanderHeroAgent(action - 224));
    case 254:
    case 255:
    case 256:
    case 257:
      return GmKeyOpenPetCommander(GmKeyCommanderHeroAgent(action - 254 + 3));
    case 227:
      return AvTargetSet(0);
    case 228:
      GmViewToggleWindow(view, 16);
      return;
    case 253:
      GmViewToggleWindow(view, 28);
      return;
    case 300: {
      // The order decides the result: a chosen target that passes the filter moves on to the next,
      // else a passing automatic target becomes the chosen one, else the nearest is taken.
      const uint32_t filter = GmViewAgentFilter(GM_VIEW_FILTER_A, 1);
      const uint32_t chosen = AvGetChosenTarget(), automatic = AvGetAutoTarget();
      if (chosen && AvAgentPassesFilter(chosen, filter)) {
        AvCycleTargetNext(filter);
      } else if (automatic && AvAgentPassesFilter(automatic, filter)) {
        AvTargetSet(automatic);
      } else {
        AvCycleTargetNearest(filter);
      }
      return;
    }
    case 301: {
      uint32_t agent = AvGetChosenTarget();
      // The automatic target is promoted to the real one before the camera turns to it. With
      // neither, the camera is left alone.
      if (!agent && (agent = AvGetAutoTarget()) != 0) AvTargetSet(agent);
      if (agent) GmCamSetLookAtAgent(agent);
      return;
    }
    case 302:
      // One press drops the chosen target; only a press without one closes the windows.
      if (!AvGetChosenTarget()) return GmViewCloseAllWindows(view);
      AvTargetSet(0);
      AvSetHoverAgent(0);
      return;
    case 303:
      if (const FrId bar = FrGetChild(view, int32_t(GM_CHILD_START_MENU_BAR))) GmStartMenuToggle(bar);
      return;
    case 304:
      // Turns both groups on whatever the preferences say, unlike 137 and 148, which invert
      // theirs.
      return GmKeySetNameGroups(GM_VIEW_NAMES_ONE | GM_VIEW_NAMES_TWO, 0);
    case 305:
      return GmKeyTarget(GM_VIEW_FILTER_A, GmKeyCycle::kRight);
    case 306:
      return GmKeyTarget(GM_VIEW_FILTER_A, GmKeyCycle::kLeft);
    default:
      break;
  }
  // Party entries count from 0 over two separate ranges: 150 to 157 give 0 to 7, and 198 to 201
  // give 8 to 11.
  if (action >= 150 && action <= 157) return GmViewSelectPartyEntry(action - 150);
  if (action >= 198 && action <= 201) return GmViewSelectPartyEntry(action - 198 + 8);
  if (action >= 164 && action <= 171) {
    if (const uint32_t player = ChCliGetPlayerAgentId()) GmSkUseBarSlot(player, action - 164);
    return;
  }
  // Hero skills: eight slots for each of the seven party positions.
  static constexpr uint16_t kHeroFirst[] = {229, 237, 245, 262, 270, 278, 286};
  // The ranges are not contiguous, so each start is tested. Action 263 falls into the fourth
  // range, which starts at 262, and gives party position 3, slot 1.
  for (uint32_t h = 0; h < sizeof kHeroFirst / sizeof kHeroFirst[0]; ++h)
    if (action >= kHeroFirst[h] && action < kHeroFirst[h] + 8u)
      return GmViewUseHeroSkill(int32_t(h), action - kHeroFirst[h]);
}

// Index of the reference agent among the party's entries; `count` when none.
uint32_t GmKeyPartyIndexOf(uint32_t agent, uint32_t count) {
  // The value `count` is one past the last index and tells GmViewCyclePartyEntry that there is no
  // starting point.
  if (!agent) return count;
  const uint32_t player = ChCliGetPlayerNumberOfAgent(agent);
  // A player's character is looked up by player number first; the search by agent covers the rest,
  // and players not found that way.
  const PyCliAgentEntry* e = player ? PyCliFindEntryB(0, player) : nullptr;
  if (!e) e = PyCliFindEntryA(0, agent);
  return e ? e->serial : count;
}

uint32_t GmKeyPartyEntryAgent(const PyCliAgentEntry& e) {
  // Member entries hold a player number in `id`, the other kinds hold the agent itself.
  // GmKeySelectEntry makes the same distinction.
  return e.kind == PY_ENTRY_MEMBER ? ChCliGetPlayerAgent(e.id) : e.id;
}

void GmKeySelectEntry(const PyCliAgentEntry& e) {
  if (e.kind == PY_ENTRY_MEMBER) return GmKeySelectChar(e.id);
  GmKeySelectAgent(e.id);
}

}  // namespace

// Each request adds its bits, so several can be combined, and no request gives 0. The instance
// type must be known, since A and B differ between type 1 and the others.
uint32_t GmViewAgentFilter(uint32_t requests, int targeting) {
  const uint32_t instanceType = MsCliGetInstanceType();
  uint32_t filter = 0;
  if (requests & GM_VIEW_FILTER_A) filter |= instanceType == 1 ? 0x2008u : 0x2000001u;
  if (requests & GM_VIEW_FILTER_B) {
    // In type 1, observing only takes away bit 0x2000000.
    uint32_t b = instanceType != 1 ? 0x6A0u : (GmViewObserving() ? 0x8000693u : 0xA000693u);
    // For targeting, 0x6A0 becomes 0xA0 and 0xA000693 becomes 0xA000093; labels keep the full
    // value.
    if (targeting) b &= ~kGmKeyTargetRange;
    filter |= b;
  }
  if (requests & GM_VIEW_FILTER_C) filter |= 0x1000600u;
  return filter;
}

void GmViewRegisterHotkeys(FrId view) {
  // Observers get neither the player's list nor the walking keys. Developer and free-camera keys
  // depend on their own conditions alone.
  const bool observing = GmViewObserving() != 0;
  if (!observing) GmKeyRegisterSpans(view, kGmKeysPlayer);
  GmKeyRegisterSpans(view, kGmKeysCommon);
  if (!observing) GmWalkRegisterKeys(view);
  if (GmKeyDeveloperMode()) GmViewRegisterDevKeys(view);
  if (GmKeyFreeCamera()) GmCamRegisterKeys(view);
}

void GmViewOnHotkeysChanged(FrId view) {
  // Clearing comes first because registering only adds: otherwise the player's actions would
  // remain bound after a change to observing.
  FrClearHotkeys(view);
  GmViewRegisterHotkeys(view);
  GmViewCreateStartMenuIcons(view);
  // The examine flag must not outlive the mode that its keys belong to.
  if (!GmKeyDeveloperMode()) GmViewMutableState().flags &= ~GM_VIEW_EXAMINE;
}

void GmViewActionCommand(FrId view, uintptr_t p1) {
  if (!p1) return;
  const auto* rec = reinterpret_cast<const FrKeyMsgRec*>(p1);
  // `code` holds the action number here, not a physical key.
  const uint32_t action = rec->code, keyFlags = rec->modifiers;
  // Developer keys and the free camera are asked before the cinematic test, so they keep working
  // during a cinematic; everything below that test is blocked.
  if (GmKeyDeveloperMode() && GmViewDevKey(view, action, keyFlags)) return;
  const bool freeCamera = GmKeyFreeCamera();
  if (freeCamera) {
    uint32_t handled = 0;
    GmCamKeyAction(action, &handled);
    if (handled) return;
  }
  if (GmViewCalls().cinematicActive()) return;
  // A start-menu key works only while one of its entries is usable.
  uint32_t counter = 0, entries = 0, usable = 0;
  // Several entries can share one action, and `counter` carries the search position from call to
  // call. One usable entry is enough; an action with no entry at all is no start-menu key and
  // passes.
  for (uint32_t entry; (entry = GmStartMenuFindEntryByAction(action, &counter)) != GM_START_MENU_ENTRY_NONE;) {
    ++entries;
    if (GmStartMenuEntryUsable(entry)) ++usable;
    if (entries > GM_START_MENU_ENTRY_NONE) break;  // a finder that never ends
  }
  if (entries && !usable) return;
  // Must come before the test of the shown map, or the key that opened the world map could not
  // close it again.
  if (action == 140) return GmViewToggleWorldMap(view);
  const FrId overlay = FrGetChild(view, int32_t(GM_CHILD_WORLD_MAP));
  if (overlay && FrGetAppValue(overlay) == GM_WORLD_MAP_SHOWN) return;
  // Walking is tried before the table, and a key it takes also closes the NPC windows. Observers
  // and the free camera skip this step.
  if (!GmViewObserving() && !freeCamera) {
    uint32_t handled = 0;
    GmWalkAction(action, &handled);
    if (handled) return GmViewCloseNpcWindows(view);
  }
  GmKeyTable(view, action, keyFlags);
}

// Releases pass no cinematic or world-map test, so a key held when one of these begins still ends
// its effect.
void GmViewActionRelease(FrId view, uintptr_t p1) {
  if (!p1) return;
  const uint32_t action = reinterpret_cast<const FrKeyMsgRec*>(p1)->code;
  if (GmKeyDeveloperMode() && GmViewDevKeyRelease(view, action)) return;
  GmViewState& s = GmViewMutableState();
  // Read at the release, so a preference changed while the key was down takes effect now.
  const uint32_t one = PrGetBool(kGmKeyPrefNamesOne) ? uint32_t(GM_VIEW_NAMES_ONE) : 0u;
  const uint32_t two = PrGetBool(kGmKeyPrefNamesTwo) ? uint32_t(GM_VIEW_NAMES_TWO) : 0u;
  switch (action) {
    case 137:
      s.flags = (s.flags & ~GM_VIEW_NAMES_ONE) | one;
      GmViewRefreshNameFlags();
      break;
    case 148:
      s.flags = (s.flags & ~GM_VIEW_NAMES_TWO) | two;
      GmViewRefreshNameFlags();
      break;
    case 304:
      s.flags = (s.flags & ~(GM_VIEW_NAMES_ONE | GM_VIEW_NAMES_TWO)) | one | two;
      GmViewRefreshNameFlags();
      break;
    case 144:
      GmCamSetRearView(0);
      break;
    case 176:
      GmCamSetFreeLook(0);
      break;
    case 208:
      s.flags &= ~GM_VIEW_SELECT_ONLY;
      break;
    default:
      break;
  }
  // The camera and walking are both told of every release that gets here, whatever the switch did,
  // so that a movement begun by the press can end even if the free camera was switched on in
  // between.
  uint32_t handled = 0;
  GmCamKeyRelease(action, &handled);
  if (!GmViewObserving()) {
    handled = 0;
    GmWalkActionRelease(action, &handled);
  }
}

// The name-group flags are handed on unchanged as filter requests, so their bit values must stay
// equal to those of the filters they stand for. The 0 keeps the bits that targeting drops.
void GmViewRefreshNameFlags() {
  GmViewState& s = GmViewMutableState();
  // The agent view skips a filter it holds already; telling it every time
  // keeps it right after a new view starts from word 0.
  s.nameWords[0] = GmViewAgentFilter(s.flags & (GM_VIEW_NAMES_ONE | GM_VIEW_NAMES_TWO), 0);
  AvSetLabelFilterA(s.nameWords[0]);
}

void GmViewRefreshNameFlags2() {
  GmViewState& s = GmViewMutableState();
  uint32_t word = 0x404;
  // The wide filter needs the preference, instance type 1 and the map's flag together. It contains
  // both bits of the plain 0x404, so it only adds to what is labelled.
  if (PrGetBool(kGmKeyPrefNamesWide) && MsCliGetInstanceType() == 1 && (MsCliGetMapFlags() & kGmKeyMapFlagNamesWide))
    word = GmViewObserving() ? 0x800249Fu : 0xA00249Fu;
  s.nameWords[1] = word;
  AvSetLabelFilterB(word);
}

void GmViewSelectPartyEntry(uint32_t n) {
  // A number past the end of the party yields no entry, and the key does nothing.
  if (const PyCliAgentEntry* e = PyCliGetAgentEntry(0, n)) GmKeySelectEntry(*e);
}

void GmViewCyclePartyEntry(int forward) {
  uint32_t count = 0;
  while (PyCliGetAgentEntry(0, count)) ++count;
  if (!count) return;
  // A dead or missing player steps on from the focus agent, and entries need no view then; a
  // living one steps on from the target.
  const bool inactive = GmKeyPlayerInactive();
  const uint32_t start = GmKeyPartyIndexOf(inactive ? AvGetFocusAgent() : AvGetTarget(), count);
  uint32_t i = start;
  for (uint32_t steps = 0; steps < count; ++steps) {
    // Wraps at both ends and also accepts a start outside the list. With 3 entries and no starting
    // point (3), forward gives 0 and backward gives 2.
    i = forward ? (i + 1 >= count ? 0 : i + 1) : (i == 0 || i > count ? count - 1 : i - 1);
    // Back at the start, nothing else could be selected. When the start lies outside the list this
    // never happens, and the step limit ends the loop.
    if (i == start) return;
    const PyCliAgentEntry* e = PyCliGetAgentEntry(0, i);
    if (!e) return;
    if (inactive || AvHasView(GmKeyPartyEntryAgent(*e))) return GmKeySelectEntry(*e);
  }
}

void GmViewUseHeroSkill(int32_t partyPosition, uint32_t slot) {
  uint32_t it = 0;
  const GmHeroCmdEntry* entry = nullptr;
  // Stops at the matching position or at the end of the list, where `entry` is null.
  while ((entry = GmHeroCmdNext(&it)) != nullptr && entry->partyPosition != partyPosition) {
  }
  if (!entry || entry->hero == kGmKeyHeroNone) return;
  const ChCliHeroEntry* hero = ChCliFindHeroById(entry->hero);
  const uint32_t agent = hero ? hero->agentId : 0;
  if (!agent) return;
  uint32_t copy = 0;
  // Fills `copy` along with the skill; both go into the messages below. An empty slot returns 0.
  const uint32_t skill = ChCliSkillQuery(agent, slot, &copy);
  if (!skill) return;
  // Comes before the instance test, so this message is sent in every instance type, while using
  // the skill needs type 1.
  if (GmViewGetState().flags & GM_VIEW_SELECT_ONLY) return ChCliSendSlotMsg28(agent, slot);
  if (MsCliGetInstanceType() != 1) return;
  // A slot that is active already sends message 33, which carries no target; otherwise message 32
  // goes out with the current target, which may be 0.
  if (ChCliIsActiveSkillSlot(agent, slot)) return ChCliSendMsg33(agent, skill, copy);
  ChCliSendMsg32(agent, skill, copy, AvGetTarget());
}
