// The game events of the party, the heroes and the pets, and the notices the
// view posts in the chat for them: party markers over the other players of the
// party, the reminders for the player's heroes, the friends the party adds,
// the hero commander slots and windows, the pet commander windows, the person
// notices of friends and guild members, and the account, guild invitation,
// party search, quest and unlock notices.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiAccountFeatureApi.h"
#include "Ui/UiFrameQueueApi.h"

namespace {
constexpr uint32_t kGmPtChannelNotice = 10, kGmPtChannelHero = 11, kGmPtChannelError = 7;
constexpr uint32_t kGmPtFriendParty = 3;
// Party markers.
constexpr uint32_t kGmPtMarkerStyle = 256;
constexpr int32_t kGmPtMarkerLayer = -7;
constexpr uint32_t kGmPtMarkerFilter = 0x2000100, kGmPtMarkerFilterObserving = 0x100;
// Two separate bits, 0x80000 and 0x10. GmViewPartyMarkersAllowed tests them together, so a map
// with either one gets no markers.
constexpr uint32_t kGmPtMapNoMarkers = 0x80010;
constexpr uint32_t kGmPtMapKindNoMarkers1 = 19, kGmPtMapKindNoMarkers2 = 13;
// Reminders and notices.
constexpr uint32_t kGmPtTextHeroLine = 1643, kGmPtTextAttributes = 56362, kGmPtTextEmptyBar = 56560,
                   kGmPtTextNoWeapon = 56561;
constexpr uint32_t kGmPtActionAttributes = 143, kGmPtActionInventory = 139;
constexpr uint32_t kGmPtHeroWithNotice = 16, kGmPtMapHeroNotice = 0x40000;
constexpr uint32_t kGmPtTextHeroNotice = 82876, kGmPtTextHeroNoticeBody = 82779;
constexpr uint32_t kGmPtBarSlots = 8;
constexpr uint32_t kGmPtAccountValues = 131, kGmPtTextAccount = 1728;
constexpr uint32_t kGmPtTextSearch = 57793, kGmPtTextQuest = 1735;
constexpr uint32_t kGmPtTextInvite0 = 32919, kGmPtTextInvite1 = 1844, kGmPtTextInvite2 = 32920;
// Commander windows: kinds 0-6 for the heroes' slots, 30 for the player's
// pet and 31 + slot for a hero's pet.
constexpr uint32_t kGmPtHeroSlots = 7, kGmPtKindPetOwn = 30, kGmPtKindPetHero = 31, kGmPtKindPetLast = 37;
constexpr uint32_t kGmPtWindowMessage = 70;
constexpr uint32_t kGmPtPrefObserverParty = 36, kGmPtKindMap = 23;
constexpr uint32_t kGmPtUnlockStyle = 0;
// Needs an address that outlives the call: GmPtUnlockBlurb hands FrCreate a pointer to it, not the
// value, when it makes the queue.
const int32_t kGmPtUnlockPriority = 1;

uint32_t GmPtMarkerColour(uint32_t kind) { return kind == 1 ? 0xFFFFFFFFu : 0xFF00FFFFu; }

// Text parameter: the key bound to an action (an encoded name), or the action's number.
const wchar* GmPtActionKeyText(uint32_t action) {
  // Null stands for an unbound action and also for a key number above 297, which must not reach
  // ConstGetKeyName. Callers then show the action's number instead of a key name.
  uint32_t index = 0, key = 0;
  if (FrFindKeyMapping(action, &index, &key) && key <= 297) return ConstGetKeyName(key);
  return nullptr;
}
// TextFormatId takes pairs of a type and a value, closed by 0. In this code 10 goes with encoded
// text, 7 with literal text, 1 with a number and 11 with a line that is already formatted. Type
// and value must change together, which is why the key and the action number need separate calls.
const wchar* GmPtFormatWithKey(uint32_t text, uint32_t action) {
  if (const wchar* key = GmPtActionKeyText(action)) return TextFormatId(text, 10, key, 0);
  return TextFormatId(text, 1, action, 0);
}

// A line about a hero, with its name: the hero table's name (literal) when it has one, else the agent's.
void GmPtPostHeroLine(const ChCliHeroEntry* hero, uint32_t agent, const wchar* body) {
  // The hero may be null, when the table has no record for it; the test before the name guards
  // that, and the line then falls back on the agent's name.
  const wchar* line = hero && hero->name[0]
                          ? TextFormatId(kGmPtTextHeroLine, 7, hero->name, 11, body, 0)
                          : TextFormatId(kGmPtTextHeroLine, 10, TextEncodedOrLiteral(ChCliGetAgentName(agent)), 11, body, 0);
  CommCliPostText(kGmPtChannelHero, line);
}

// The reminders are independent, so one call can post several lines. Agent 0 skips those that need
// an agent in the world and leaves just the map notice at the end. With creation false, as on hero
// activation, the skill bar and weapon checks are left out.
void GmPtHeroReminders(uint32_t heroId, uint32_t agent, bool creation) {
  const ChCliHeroEntry* hero = ChCliFindHeroById(heroId);
  if (agent && ChCliHasAttributeRecord(agent)) {
    const int32_t a = ChCliGetAttributePoints(agent);
    const int64_t b = ChCliGetAttributePoints2(agent);
    // Needs at least 10 points and more than half of the second figure, with the half rounded
    // down. With a = 10, b = 19 gives 10 > 9 and posts the line; b = 20 gives 10 > 10 and stays
    // quiet.
    if (a > 9 && a > b / 2) {
      const wchar* key = GmPtActionKeyText(kGmPtActionAttributes);
      const wchar* body = key ? TextFormatId(kGmPtTextAttributes, 1, uint32_t(a), 10, key, 0)
                              : TextFormatId(kGmPtTextAttributes, 1, uint32_t(a), 1, kGmPtActionAttributes, 0);
      GmPtPostHeroLine(hero, agent, body);
    }
  }
  if (creation && agent && MsCliGetInstanceType() == 1) {
    bool anySkill = false;
    // Counts down from slot 7 to 0. The decrement sits in the condition because slot is unsigned
    // and a test for >= 0 would never end the loop. The first skill found stops the search.
    for (uint32_t slot = kGmPtBarSlots; slot-- > 0 && !anySkill;) {
      uint32_t copy = 0;
      anySkill = ChCliSkillQuery(agent, slot, &copy) != 0;
    }
    if (!anySkill) GmPtPostHeroLine(hero, agent, GmPtFormatWithKey(kGmPtTextEmptyBar, kGmPtActionAttributes));
    // The weapon line needs an active hero with an inventory. Without either, an empty result
    // would say nothing about the hero's equipment, so no line is posted.
    if (const ChCliActiveHero* active = ChCliFindHeroByAgent(agent)) {
      uint32_t visible = 0;
      if (active->inventoryId && !ItCliGetBagSlotItem(active->inventoryId, 0, &visible))
        GmPtPostHeroLine(hero, agent, GmPtFormatWithKey(kGmPtTextNoWeapon, kGmPtActionInventory));
    }
  }
  // Stands outside the agent checks on purpose of order: it depends on the hero id and the map's
  // flags alone, so it is posted even for agent 0.
  if (heroId == kGmPtHeroWithNotice && (MsCliGetMapFlags() & kGmPtMapHeroNotice))
    CommCliPostText(kGmPtChannelNotice, TextFormatId(kGmPtTextHeroNotice, 10, TextFromId(kGmPtTextHeroNoticeBody), 0));
}

// The hero's commander slot, or null for a hero without one (or one past the windows' slots).
const GmHeroCmdEntry* GmPtHeroSlot(uint32_t hero) {
  // The bound protects two number ranges. A slot of 7 would name a window kind beyond the heroes'
  // 0-6, and GmPtPetKind would turn it into 38, past the last pet kind, 37.
  const GmHeroCmdEntry* entry = GmHeroCmdFind(hero);
  return entry && entry->slot < kGmPtHeroSlots ? entry : nullptr;
}

void GmPtHeroWindow(FrId view, uint32_t hero, int mode) {  // 0 close, 1 open, 2 toggle
  const GmHeroCmdEntry* entry = GmPtHeroSlot(hero);
  if (!entry) return;
  // A toggle is settled by whether the slot's window exists now: found gives 0 and closes it, not
  // found gives 1 and opens it. Modes 0 and 1 pass through unchanged.
  const int open = mode == 2 ? !GmViewFindWindow(view, entry->slot) : mode;
  if (!open) {
    GmViewOpenWindow(view, entry->slot, 0, 0);
    return;
  }
  // A hero without a table record still gets its window; the message then carries agent 0.
  const ChCliHeroEntry* record = ChCliFindHeroById(hero);
  if (const FrId window = GmViewOpenWindow(view, entry->slot, 1, 0))
    FrSendMsg(window, kGmPtWindowMessage, record ? record->agentId : 0, 0);
}

// The pet commander window's kind for the pet of an owner agent: the
// player's own pet, else the pet of a hero with a commander slot; 0 for none.
uint32_t GmPtPetKind(uint32_t owner) {
  // The test for 0 keeps a missing owner from matching a player agent id that is also 0.
  if (owner && owner == ChCliGetPlayerAgentId()) return kGmPtKindPetOwn;
  const ChCliActiveHero* hero = ChCliFindHeroByAgent(owner);
  const GmHeroCmdEntry* entry = hero ? GmPtHeroSlot(hero->heroId) : nullptr;
  // Slot 0 gives kind 31 and slot 6 gives 37. Returning 0 for none works because pet kinds start
  // at 30.
  return entry ? kGmPtKindPetHero + entry->slot : 0;
}

// Asks each open pet window for its owner instead of deriving the kind with GmPtPetKind. A window
// is therefore still found when its hero has since lost or changed its commander slot.
void GmPtClosePetWindows(FrId view, uint32_t owner) {
  for (uint32_t kind = kGmPtKindPetOwn; kind <= kGmPtKindPetLast; ++kind)
    if (const FrId window = GmViewFindWindow(view, kind))
      if (FrSendMsg(window, kGmPtWindowMessage, 0, 0) == owner) GmViewOpenWindow(view, kind, 0, 0);
}

void GmPtOpenPetWindow(FrId view, uint32_t owner) {
  const uint32_t kind = GmPtPetKind(owner);
  // Kind 0 must stop here: to GmViewOpenWindow it is a real kind, the hero window of slot 0.
  if (!kind) return LOG_AT(2, "GmView: no commander window for the pet of agent %u", owner);
  GmViewOpenWindow(view, kind, 1, owner);
}

void GmPtAddFriend(const wchar* name) {
  if (!name || !name[0]) return;
  // The name is cut to its leading words within the buffer's size. The result can be empty even
  // when the name was not, hence the second test before FriendAdd.
  wchar words[FRIEND_NAME_CHARS];
  CtCopyLeadingWords(words, name, FRIEND_NAME_CHARS);
  if (words[0]) FriendAdd(words, words, kGmPtFriendParty);
}

// The party's other players join the friend list as party friends.
void GmPtPartyChanged(FrId view) {
  // Runs through the whole party on each event, so FriendAdd is also called for members who were
  // there before. The player is skipped by player number, and members without an entry are passed
  // over.
  const uint32_t party = PyCliGetPlayerPartyId();
  const uint32_t own = MsCliGetPlayerNumber();
  const uint32_t count = PyCliGetPartyMemberCount(party);
  for (uint32_t n = 0; n < count; ++n) {
    const PyCliMember* member = PyCliGetPartyMember(party, n);
    if (member && member->player != own) GmPtAddFriend(ChCliGetPlayerEntryName(member->player));
  }
  GmViewShowPartyWindow(view, 0);
  GmViewShowPartyWindow(view, 1);
  GmHeroCmdSync();
}

// Friend and guild reports of a person coming online (kind 0) or going offline (kind 1).
int GmPtOnlineChange(uint32_t before, uint32_t after) {
  // Zero means offline and any other value online, so a change between two online values is no
  // report. For example 0 to 2 returns 0, 2 to 0 returns 1, and 1 to 3 returns -1.
  if (before == after) return -1;
  if (before == 0) return 0;
  if (after == 0) return 1;
  return -1;
}

void GmPtFriendChanged(const GameEvtFriendChangedRec* rec) {
  // The index comes with the event; look it up without the table's assertion.
  uint32_t cursor = 0;
  const FriendEntry* entry = nullptr;
  while (const FriendEntry* e = FriendNext(&cursor))
    if (e->index == rec->index) {
      entry = e;
      break;
    }
  // The entry must have been a friend before and still be one, so an entry that moves into or out
  // of that kind is not reported as coming or going.
  if (!entry || entry->kind != FRIEND_KIND_FRIEND || rec->oldKind != FRIEND_KIND_FRIEND) return;
  // The record carries the old status and the table already holds the new one. Values above the
  // maximum are dropped because GmPtOnlineChange would count them as online.
  if (rec->oldStatus > FRIEND_STATUS_MAX || entry->status > FRIEND_STATUS_MAX) return;
  const int kind = GmPtOnlineChange(rec->oldStatus, entry->status);
  if (kind < 0 || !entry->characterName[0]) return;
  GmPersonSetFriendAlias(uint32_t(kind), entry->name, entry->characterName);
}

void GmPtGuildMemberUpdated(const GameEvtGuildMemberUpdatedRec* rec) {
  const GuCliMember* member = rec->keyName ? GuCliFindMember(rec->keyName) : nullptr;
  if (!member || !member->displayName[0]) return;
  // The player's own entry in the roster is no news to the player.
  if (const wchar* own = ChCliGetPlayerEntryName(MsCliGetPlayerNumber()))
    if (StrCmpIW(own, member->displayName) == 0) return;
  // As with friends, the old value comes from the event and the new one from the roster, so the
  // roster must be updated before this event is handled.
  const int kind = GmPtOnlineChange(rec->oldValueC, member->valueC);
  if (kind >= 0) GmPersonSetGuildAlias(uint32_t(kind), member->keyName, member->displayName);
}

void GmPtGuildInvite(const GameEvtGuildInviteRec* rec) {
  const GuCliInvite* invite = GuCliGetInvite(rec->id);
  if (!invite) return;
  const wchar* line = nullptr;
  // Kind 0 names just the guild; kinds 1 and 2 name the inviter first, then the guild. Other kinds
  // return, so line is set whenever the post is reached.
  switch (invite->kind) {
    case 0: line = TextFormatId(kGmPtTextInvite0, 7, invite->guildName, 0); break;
    case 1: line = TextFormatId(kGmPtTextInvite1, 7, invite->inviter, 7, invite->guildName, 0); break;
    case 2: line = TextFormatId(kGmPtTextInvite2, 7, invite->inviter, 7, invite->guildName, 0); break;
    default: return;
  }
  CommCliPostText(kGmPtChannelNotice, line);
}

void GmPtAccountValue(const GameEvtAcctValueSetRec* rec) {
  if (rec->id > kGmPtAccountValues) return;
  // The event's id just selects a feature. The amount shown is asked from the feature itself, and
  // an amount of 0 posts nothing.
  const uint32_t type = UiAccountFeatureType(rec->id);
  if (type == UI_ACCOUNT_FEATURE_NONE) return;
  if (const uint32_t amount = UiAccountFeatureAmount(type))
    CommCliPostText(kGmPtChannelNotice,
                    TextFormatId(kGmPtTextAccount, 1, amount, 10, TextFromId(UiAccountFeatureInfo(type)), 0));
}

// The quest log is asked only about its own quests.
bool GmPtQuestInLog(uint32_t quest) {
  uint32_t cursor = 0;
  for (uint32_t id = ChCliNextQuestId(&cursor); id != CH_CLI_END; id = ChCliNextQuestId(&cursor))
    if (id == quest) return true;
  return false;
}

// The unlock notices queue in their own popup, made when the first arrives.
// The blurb reads its kind's data, not the event's record: the account
// client's records are laid out otherwise (a hero flag's values are words,
// where the blurb would read model lists), so each is translated here.
void GmPtUnlockBlurb(FrId view, uintptr_t record, uint32_t kind) {
  FrId queue = FrGetChild(view, int32_t(GM_CHILD_UNLOCK_BLURB));
  if (!queue) {
    queue = FrCreate(view, kGmPtUnlockStyle, int32_t(GM_CHILD_UNLOCK_BLURB), UiFrameQueueProc,
                     reinterpret_cast<uintptr_t>(&kGmPtUnlockPriority), u"UnlockBlurb");
    // If the queue can't be made this notice is dropped, but the next one finds no child and tries
    // again.
    if (!queue) return;
    FrApplyForm(view, u"GmView-Popup");
  }
  // These live outside the switch because blurb.data points at one of them while the message is
  // sent. They end with this function, so the receiver can't keep the pointers.
  GmUnlockHeroData hero{};
  GmUnlockPortraitData portrait{};
  uint32_t id = 0;
  GmUnlockBlurbRec blurb{kind, &id};
  switch (kind) {
    case 0: {
      const auto* flag = GameEvtRecordOf<GameEvtAcctFlagSet>(record);
      hero.hero = flag->bit, hero.unread = flag->value1;
      blurb.data = &hero;
      break;
    }
    case 1: {
      const auto* unlock = GameEvtRecordOf<GameEvtAcctPvpUnlockSet>(record);
      portrait = GmUnlockPortraitData{unlock->item, unlock->name, unlock->description, unlock->entryWord};
      blurb.data = &portrait;
      break;
    }
    case 2: id = GameEvtRecordOf<GameEvtCharProgressP5>(record)->map; break;
    // Here the event's parameter is the id itself, not a pointer to a record, as with
    // GameEvtAcctSkillUnlocked. blurb.data already points at id, so setting it is enough for this
    // kind and for kind 2.
    default: id = uint32_t(record); break;
  }
  UiPlacementChildRec rec{0, 0, GmUnlockBlurbProc, reinterpret_cast<uintptr_t>(&blurb)};
  FrId notice = 0;
  FrSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(&notice));
}
}  // namespace

int GmViewPartyMarkersAllowed() {
  if (MsCliGetWorldMapRow() == 1 || MsCliGetInstanceType() != 0) return 0;
  const uint32_t kind = MsCliGetMapKind();
  if (kind == kGmPtMapKindNoMarkers1 || kind == kGmPtMapKindNoMarkers2) return 0;
  return (MsCliGetMapFlags() & kGmPtMapNoMarkers) == 0;
}

void GmViewCreatePartyMarker(FrId view, uint32_t character) {
  if (!GmViewPartyMarkersAllowed() || !character) return;
  const uint32_t agent = ChCliGetPlayerAgent(character);
  // The agent number becomes part of the child id, so it has to stay below the span set aside for
  // labels. The player's own agent gets no marker.
  if (!agent || agent >= GM_CHILD_LABEL_SPAN || !AvHasView(agent) || agent == ChCliGetPlayerAgentId()) return;
  // Children left under this id are destroyed first, so repeated events for one player replace the
  // marker instead of stacking a second one.
  const int32_t id = int32_t(GmViewChildId(GM_CHILD_PARTY_BASE, agent));
  while (const FrId old = FrGetChild(view, id)) FrDestroy(old);
  const uint32_t kind = ChCliGetPlayerValue(character);
  AtPartyRec rec{character, kind, GmPtMarkerColour(kind)};
  if (const FrId marker = FrCreate(view, kGmPtMarkerStyle, id, AtPartyProc, reinterpret_cast<uintptr_t>(&rec), nullptr))
    FrSetLayer(marker, kGmPtMarkerLayer);
}

void GmViewCreatePartyMarkers(FrId view) {
  Array<uint32_t> agents;
  AvListAgents(GmViewObserving() ? kGmPtMarkerFilterObserving : kGmPtMarkerFilter, &agents);
  // Agents that belong to no player give 0 and are skipped. The remaining conditions are checked
  // again for each one in GmViewCreatePartyMarker.
  for (uint32_t agent : agents)
    if (const uint32_t character = ChCliGetPlayerNumberOfAgent(agent)) GmViewCreatePartyMarker(view, character);
}

void GmViewHeroNotices(FrId, uint32_t hero) {
  // An unknown hero is passed on with agent 0, which leaves just the map notice possible.
  const ChCliHeroEntry* entry = ChCliFindHeroById(hero);
  GmPtHeroReminders(hero, entry ? entry->agentId : 0, true);
}

// Returns 1 for an event handled here, even when it led to nothing, and 0 for one that is not. The
// event decides how p1 is read: as a plain value such as an agent or hero id, or as a pointer to a
// record.
int GmViewOnPartyEvent(FrId view, uint32_t message, uintptr_t p1) {
  switch (message) {
    case GameEvtCharViewCreated::kNumber:
      if (const uint32_t character = ChCliGetPlayerNumberOfAgent(GameEvtValueOf<GameEvtCharViewCreated>(p1)))
        GmViewCreatePartyMarker(view, character);
      return 1;
    case GameEvtCharMemberChanged::kNumber:
      GmViewCreatePartyMarker(view, GameEvtValueOf<GameEvtCharMemberChanged>(p1));
      return 1;
    case GameEvtCharHeroActivated::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharHeroActivated>(p1);
      GmPtHeroReminders(rec->heroId, rec->agentId, false);
      return 1;
    }
    case GameEvtPartySelected::kNumber:
      GmPtPartyChanged(view);
      return 1;
    case GameEvtPartyFlag100::kNumber:
      GmViewShowPartyWindow(view, 0);
      GmViewShowPartyWindow(view, 1);
      // The party child stays hidden unless the preference is on, whereas the map window is opened
      // either way.
      GmViewSetChildHidden(view, GM_CHILD_PARTY, !PrGetBool(kGmPtPrefObserverParty), GM_HIDE_OWN_RULE);
      GmViewOpenWindow(view, kGmPtKindMap, 1, 0);
      return 1;
    case GameEvtPartyMemberAdded::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyMemberAdded>(p1);
      if (!rec->entry) return 1;
      // Goes through the agent, so a member who has none yet is not added here; GmPtPartyChanged
      // takes names from the player entries and does not need one.
      const uint32_t agent = ChCliGetPlayerAgent(rec->entry->player);
      if (agent && agent != ChCliGetPlayerAgentId()) GmPtAddFriend(ChCliGetAgentName(agent));
      return 1;
    }
    case GameEvtPartyFollowerAdded::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyFollowerAdded>(p1);
      // Followers of other players get no commander slot, nor does a follower whose hero value is
      // 0.
      if (rec->entry && rec->entry->owner == MsCliGetPlayerNumber() && rec->entry->value)
        GmHeroCmdAdd(rec->entry->value);
      return 1;
    }
    case GameEvtPartyFollowerRemoved::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyFollowerRemoved>(p1);
      if (rec->ownerPlayer != MsCliGetPlayerNumber() || !rec->heroByte) return 1;
      // Must come before the removal. Closing looks up the hero's slot through GmHeroCmdFind, and
      // once the hero is removed there is no slot to find and its window would stay open.
      GameEvtSend<GameEvtGmAgentCommanderClose>(rec->heroByte);
      GmHeroCmdRemove(rec->heroByte);
      return 1;
    }
    case GameEvtGmAgentCommanderClose::kNumber: GmPtHeroWindow(view, uint32_t(p1), 0); return 1;
    case GameEvtGmAgentCommanderShow::kNumber: GmPtHeroWindow(view, uint32_t(p1), 1); return 1;
    case GameEvtGmAgentCommanderOpen::kNumber: GmPtHeroWindow(view, uint32_t(p1), 2); return 1;
    case GameEvtGmPetCommanderOpen::kNumber: {
      // The query is answered through this pointer during the send, and the result is read on
      // return. If nobody answers it stays 0 and the window is opened.
      uint32_t open = 0;
      GameEvtGmCommanderQueryRec query{uint32_t(p1), &open};
      GameEvtSend<GameEvtGmCommanderQuery>(&query);
      open ? GmPtClosePetWindows(view, uint32_t(p1)) : GmPtOpenPetWindow(view, uint32_t(p1));
      return 1;
    }
    case GameEvtGmPetCommanderClose::kNumber: GmPtClosePetWindows(view, uint32_t(p1)); return 1;
    case GameEvtGmPetCommanderShow::kNumber: GmPtOpenPetWindow(view, uint32_t(p1)); return 1;
    case GameEvtFriendChanged::kNumber: GmPtFriendChanged(GameEvtRecordOf<GameEvtFriendChanged>(p1)); return 1;
    case GameEvtGuildMemberUpdated::kNumber:
      GmPtGuildMemberUpdated(GameEvtRecordOf<GameEvtGuildMemberUpdated>(p1));
      return 1;
    case GameEvtGuildInviteAdded::kNumber: GmPtGuildInvite(GameEvtRecordOf<GameEvtGuildInviteAdded>(p1)); return 1;
    case GameEvtAcctValueSet::kNumber: GmPtAccountValue(GameEvtRecordOf<GameEvtAcctValueSet>(p1)); return 1;
    case GameEvtPartySearchMarkedOwn::kNumber: {
      const PyCliSearchEntry* entry = PyCliFindSearchEntry(uint32_t(p1));
      if (!entry) return LOG_AT(2, "GmView: party search entry %u unknown", uint32_t(p1)), 1;
      // name is the entry's text; name2 its poster, who answered.
      CommCliPostText(kGmPtChannelNotice, TextFormatId(kGmPtTextSearch, 7, entry->name2, 0));
      return 1;
    }
    case GameEvtCharQuestAdded::kNumber: {
      const uint32_t quest = GameEvtRecordOf<GameEvtCharQuestAdded>(p1)->questId;
      // Checked before ChCliGetQuestInfo, which is asked just for quests found in the log. The
      // event still counts as handled.
      if (!GmPtQuestInLog(quest)) return LOG_AT(2, "GmView: quest %u added but not in the log", quest), 1;
      ChCliQuestInfo info{};
      ChCliGetQuestInfo(quest, &info);
      if (!info.name || !info.name[0]) return 1;
      // Sent on as a mission text event, not posted in the chat like the other notices.
      GameEvtMissionTextRec notice{TextFormatId(kGmPtTextQuest, 10, info.name, 0)};
      GameEvtSend<GameEvtMissionText>(&notice);
      return 1;
    }
    // The last argument tells GmPtUnlockBlurb how to read p1, so each number must stay matched to
    // its event's record type.
    case GameEvtAcctFlagSet::kNumber: GmPtUnlockBlurb(view, p1, 0); return 1;
    case GameEvtAcctPvpUnlockSet::kNumber: GmPtUnlockBlurb(view, p1, 1); return 1;
    case GameEvtCharProgressP5::kNumber:
      if (GameEvtRecordOf<GameEvtCharProgressP5>(p1)->value) GmPtUnlockBlurb(view, p1, 2);
      return 1;
    case GameEvtAcctSkillUnlocked::kNumber: GmPtUnlockBlurb(view, p1, 3); return 1;
    default:
      (void)kGmPtChannelError;
      return 0;
  }
}
