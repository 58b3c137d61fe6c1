// The party roster: one party's players, henchmen, pets, other agents and
// (where parties form) the linked parties, each kind in a frame list of its
// own, kept current from the party events. It holds one selection across
// its lists, counts its entries and tells its parent when it becomes empty
// or not and when the selection changes. The agent entry of the pet and
// agent lists lives here too.
//
// The party events mirror the server's messages: an inconsistency (an item
// added twice, a removal of an absent one) is the client's state to follow,
// logged once, never fatal.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Two frame classes work together here: the roster, which owns the lists, the counts and the
// selection, and the agent row, which watches one agent and reports when it becomes a pet. At
// attach the roster builds its lists, fills them from the party client's current state and listens
// for events, which go through the same add and remove methods. These keep rows, counters and
// selection in step and set a changed mark that the owner collects by message. Where a single
// player, henchman or party leaves, the selection is settled before the row is destroyed.
constexpr uint32_t kPtRosListStyle = 0x300, kPtRosHeaderStyle = 0x2300, kPtRosNameStyle = 0x2300;
// EntryStyle hands rows the low 15 bits of the roster's own style, so 0x18302 gives 0x302. 0x8000
// lies outside that mask and comes from AddParty instead.
constexpr uint32_t kPtRosEntryStyleMask = 0x7FFF, kPtRosPartyAStyle = 0x8000;
constexpr uint32_t kPtRosMouseMask = 17;
// The listed bit matters to a roster with the flagged-only style; either hidden bit keeps a
// non-pet out in both modes. Flags of 0x4400 pass the first test and fail the second.
constexpr uint32_t kPtRosAgentFlagListed = 0x400, kPtRosAgentFlagHidden = 0x100 | 0x4000;
constexpr float kPtRosNameOpacity = 0.7f, kPtRosNameIndent = 8, kPtRosNameGap = 2;
constexpr uint32_t kPtRosHeaderSetOpen = 72, kPtRosHeaderNotify = 6;
constexpr uint32_t kPtRosCounters = 10;
// ForEachShown walks this array, so its order is also the order of the lists from top to bottom.
constexpr int32_t kPtRosLists[] = {PT_ROSTER_PLAYERS,    PT_ROSTER_HENCHMEN, PT_ROSTER_PARTIES_A,
                                   PT_ROSTER_PETS,       PT_ROSTER_AGENTS,   PT_ROSTER_PARTIES_B};

// The filled record is dropped, just the answer counts. AddAgent picks the list by it and the
// agent row decides by it whether to show its button.
bool PtRosIsPet(uint32_t agent) {
  ChCliPetInfo pet;
  return ChCliFindPet(agent, &pet) != 0;
}

// The flag word of a character agent; an agent the world does not know as a
// character (yet) has none.
uint32_t PtRosAgentFlags(uint32_t agent) {
  // An answer of 0 keeps the agent out of a flagged-only roster, yet lets another roster list it,
  // as no hidden bit is set.
  uint32_t kind = 0;
  void* record = nullptr;
  if (!AgGetAgentKindData(agent, &kind, &record) || kind != 1 || !record) return 0;
  return ChCliGetAgentCharFlags(agent);
}

// Each step writes the id from which the next one starts; an empty list ends the loop at once with
// 0.
uint32_t PtRosCountItems(FrId list) {
  uint32_t n = 0;
  int32_t id = 0;
  for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
    ++n;
  return n;
}

// One roster shows one party's members or, with the join style, linked parties alone. Pets and
// agents have lists but no counter, so a roster holding nothing else still counts as empty for its
// parent.
class PtRoster : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PtRosterCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "PtRoster: created without its record");
    party_ = rec->party;
    const bool join = Join();
    if (!join) {
      // A join roster gets neither these lists nor the member events further down. List and Item
      // answer 0 for a list that was not created, and the other methods rely on that.
      for (int32_t id : {PT_ROSTER_PLAYERS, PT_ROSTER_HENCHMEN, PT_ROSTER_PETS, PT_ROSTER_AGENTS})
        FrCreate(frameId, kPtRosListStyle, id, CtlFrameListProc, 0, nullptr);
      MakeHeader(PT_ROSTER_HEADER_AGENTS, PT_TEXT_HEADER_AGENTS);
      MakeHeader(PT_ROSTER_HEADER_PETS, PT_TEXT_HEADER_PETS);
    }
    if (FrTestStyle(frameId, PT_ROSTER_STYLE_NAME)) {
      const FrId name = FrCreate(frameId, kPtRosNameStyle, PT_ROSTER_NAME, CtlTextMlProc,
                                 reinterpret_cast<uintptr_t>(PtPartyDisplayName(party_)), nullptr);
      if (name && FrTestStyle(frameId, PT_ROSTER_STYLE_FAINT_NAME)) FrSetOpacity(name, kPtRosNameOpacity);
    }
    if (MsCliGetInstanceType() == 0) {
      Array<uint32_t> parties;
      if (join) {
        // The list frame comes before the parties, because AddParty logs and drops a party whose
        // list does not exist. The parties known now fill it, later ones arrive as events.
        FrCreate(frameId, kPtRosListStyle, PT_ROSTER_PARTIES_A, CtlFrameListProc, 0, nullptr);
        PyCliCollectFirstParties(&parties);
        for (uint32_t i = 0; i < parties.Count(); ++i) AddParty(PT_ROSTER_PARTIES_A, parties[i]);
        SelectNextParty();
        FrListen(frameId, GameEvtPartyLinkedA::kNumber);
      } else {
        FrCreate(frameId, kPtRosListStyle, PT_ROSTER_PARTIES_B, CtlFrameListProc, 0, nullptr);
        PyCliCollectSecondParties(&parties);
        for (uint32_t i = 0; i < parties.Count(); ++i) AddParty(PT_ROSTER_PARTIES_B, parties[i]);
        FrListen(frameId, GameEvtPartyLinkedB::kNumber);
      }
      FrListen(frameId, GameEvtPartyUnlinked::kNumber);
    }
    if (join) return;
    for (uint32_t i = 0, n = PyCliGetPartyMemberCount(party_); i < n; ++i) {
      const PyCliMember* m = PyCliGetPartyMember(party_, i);
      EDASSERTMSG(m, "PtRoster: a member missing within the count");
      AddPlayer(m);
    }
    for (uint32_t i = 0, n = PyCliGetPartyListBCount(party_); i < n; ++i) {
      const PyCliNamedAgent* h = PyCliGetPartyListBEntry(party_, i);
      EDASSERTMSG(h, "PtRoster: a henchman missing within the count");
      AddHenchman(&h->agent);
    }
    for (uint32_t i = 0, n = PyCliGetPartyAgentCount(party_); i < n; ++i) {
      const uint32_t* a = PyCliGetPartyAgentEntry(party_, i);
      EDASSERTMSG(a, "PtRoster: an agent missing within the count");
      AddAgent(a);
    }
    for (uint32_t e : {GameEvtPartyNamedAdded::kNumber, GameEvtPartyNamedRemoved::kNumber,
                       GameEvtPartyNamedCleared::kNumber, GameEvtPartyMemberAdded::kNumber,
                       GameEvtPartyMemberRemoved::kNumber, GameEvtPartyExtraAdded::kNumber,
                       GameEvtPartyExtraRemoved::kNumber})
      FrListen(frameId, e);
  }

  // Reaches the rows that exist now; AddTo gives later rows the roster's state as they are
  // created. Lists and name are looked up first, since the styles and the instance type decide
  // which of them exist.
  void OnEnable(uintptr_t p) override {
    const int enabled = p != 0;
    FrSetMouseMask(frameId, enabled ? kPtRosMouseMask : 0, enabled ? 0 : ~0u);
    for (int32_t id : kPtRosLists)
      if (const FrId list = FrGetChild(frameId, id)) {
        FrSetMouseMask(list, enabled ? kPtRosMouseMask : 0, enabled ? 0 : ~0u);
        FrEnableChildren(list, enabled);
      }
    if (const FrId name = FrGetChild(frameId, PT_ROSTER_NAME)) FrEnable(name, enabled);
  }

  // Three things arrive here: a group header that opens or closes its list, an agent row whose
  // agent changed, and a row that was chosen. A list wraps its row's message, so p1 of the outer
  // record points to the row's own record.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_ROSTER_HEADER_AGENTS || n->childId == PT_ROSTER_HEADER_PETS) {
      if (n->code == kPtRosHeaderNotify)
        ShowList(n->childId == PT_ROSTER_HEADER_AGENTS ? PT_ROSTER_AGENTS : PT_ROSTER_PETS, n->p1 != 0);
      return;
    }
    if (n->childId < PT_ROSTER_PLAYERS || n->childId > PT_ROSTER_PARTIES_B || n->code != CTL_NOTIFY_FLIST_ITEM) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (!item) return;
    if (item->code == PT_AGENT_NOTIFY_CHANGED) {
      const uint32_t agent = uint32_t(item->p1);
      // The agent became a pet while its row stands in the agent list. Removing and adding it lets
      // AddAgent pick the list anew; an agent already among the pets stays put. The id is a local
      // copy, as the row that sent it is destroyed on the way.
      if (Item(PT_ROSTER_AGENTS, agent) && !Item(PT_ROSTER_PETS, agent)) {
        RemoveAgent(agent);
        AddAgent(&agent);
      }
    } else if (item->code == PT_ENTRY_NOTIFY_CHOSEN && item->p1) {
      Request(*reinterpret_cast<const PtPendingAction*>(item->p1));
    }
  }

  // Rows are stacked from the height h down towards 0. With h 100 and a name 14 high, the name
  // sits at 86, the gap moves y to 84, and a first list 20 high is placed at 64. The name gives up
  // 8 units of width while its x stays 0.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    float y = h;
    if (const FrId name = FrGetChild(frameId, PT_ROSTER_NAME)) {
      const float a = FrGetPreferredSize(name, Vec2{w - kPtRosNameIndent, 0}).y;
      FrSetRect(name, Vec2{0, h - a}, Vec2{w - kPtRosNameIndent, a});
      y = h - a - kPtRosNameGap;
    }
    ForEachShown([&](FrId f) {
      const float fh = FrGetPreferredSize(f, Vec2{w, h}).y;
      FrSetRect(f, Vec2{0, y - fh}, Vec2{w, fh});
      y -= fh;
    });
  }

  // Has to add up the same pieces as OnLayout, with the name's reduced width and its gap, or the
  // rows would not fit the height asked for here.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float h = 0;
    if (const FrId name = FrGetChild(frameId, PT_ROSTER_NAME))
      h += FrGetPreferredSize(name, Vec2{rec->availWidth - kPtRosNameIndent, 0}).y + kPtRosNameGap;
    ForEachShown([&](FrId f) { h += FrGetPreferredSize(f, Vec2{rec->availWidth, rec->availHeight}).y; });
    *rec->answer = Vec2{rec->availWidth, h};
    // A row that grows or shrinks with no list change (the own row's hero
    // picker coming or going) counts as a change too, or the window around
    // the roster keeps its old height and cuts the last rows off.
    if (h != wanted_) {
      wanted_ = h;
      changed_ = 1;
    }
  }

  // The owner reads the selection and the changed mark by message; any other message is tried as a
  // party event.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_ROSTER_MSG_SELECTION:
        EDASSERTMSG(r, "PtRoster: message 70 without its record");
        *reinterpret_cast<PtPendingAction*>(r) = sel_;
        return 0;
      // Reading clears the mark, so a second read without a change in between gives 0. The record
      // is optional because the value is also returned.
      case PT_ROSTER_MSG_TAKE_CHANGED: {
        const uint32_t changed = changed_;
        changed_ = 0;
        if (r) *reinterpret_cast<uint32_t*>(r) = changed;
        return changed;
      }
      default:
        OnEvent(message, p);
        return 0;
    }
  }

 private:
  bool Join() const { return FrTestStyle(frameId, PT_ROSTER_STYLE_JOIN) != 0; }
  FrId List(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Item(int32_t list, uint32_t id) const {
    const FrId l = List(list);
    return l ? CtlFrameListGetItem(l, int32_t(id)) : 0;
  }

  // Layout and measuring share this walk and so agree on the order and on what is visible. A
  // header comes just before its list and is still visited when the list is closed, which leaves
  // it on screen to open the list again.
  template <typename F>
  void ForEachShown(F&& f) {
    for (int32_t id : kPtRosLists) {
      const FrId list = List(id);
      if (!list) continue;
      const int32_t header = id == PT_ROSTER_PETS ? PT_ROSTER_HEADER_PETS : id == PT_ROSTER_AGENTS ? PT_ROSTER_HEADER_AGENTS : -1;
      if (header >= 0)
        if (const FrId hf = FrGetChild(frameId, header); hf && FrIsVisible(hf)) f(hf);
      if (FrIsVisible(list)) f(list);
    }
  }

  // Headers start open but hidden. AddAgent shows one when a row goes in, RemoveAgent hides it
  // when its list runs empty.
  void MakeHeader(int32_t id, uint32_t text) {
    const FrId header =
        FrCreate(frameId, kPtRosHeaderStyle, id, UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
    FrSendMsg(header, kPtRosHeaderSetOpen, 1, 0);
    FrShow(header, 0);
  }

  // A closed list keeps its rows and loses only its visibility; ForEachShown then leaves it out
  // and the wanted height shrinks.
  void ShowList(int32_t id, bool shown) {
    if (const FrId list = List(id)) FrShow(list, shown ? 1 : 0);
    FrRequestLayout(frameId);
    FrRefreshPlacement(frameId);
    changed_ = 1;
  }

  // ---- Counting
  static int32_t ListOfKind(uint32_t kind) {
    // Heroes have no list of their own and give -1 here; EntryOf maps them to their owner's player
    // row instead.
    switch (kind) {
      case PT_PICK_PLAYER: return PT_ROSTER_PLAYERS;
      case PT_PICK_HENCHMAN: return PT_ROSTER_HENCHMEN;
      case PT_PICK_PARTY_A: return PT_ROSTER_PARTIES_A;
      case PT_PICK_PARTY_B: return PT_ROSTER_PARTIES_B;
      default: return -1;
    }
  }
  // The parent hears only of the step from empty to filled. The notice is tied to a total of
  // exactly 1, so n has to be 1 when the total is 0, as it is for the callers here.
  void Count(uint32_t kind, uint32_t n) {
    EDASSERTMSG(kind < kPtRosCounters, "PtRoster: a counter above 9");
    counts_[kind] += n;
    total_ += n;
    changed_ = 1;
    if (total_ == 1 && n) FrNotifyParent(frameId, PT_ROSTER_NOTIFY_EMPTY, 1, 0);
  }
  // Callers take the rows away first, because the fallback counts what the lists still hold.
  // Taking 2 from a counter of 1 starts that recount instead of wrapping around to a huge unsigned
  // value. The parent is told only if the total was above 0 and is 0 now.
  void Uncount(uint32_t kind, uint32_t n) {
    EDASSERTMSG(kind < kPtRosCounters, "PtRoster: a counter above 9");
    changed_ = 1;
    const uint32_t before = total_;
    if (counts_[kind] < n || total_ < n) {
      LogMsg(2, "PtRoster (party %u): counter %u would go below zero; counted again from the lists", party_, kind);
      Recount();
    } else {
      counts_[kind] -= n;
      total_ -= n;
    }
    if (before && total_ == 0) FrNotifyParent(frameId, PT_ROSTER_NOTIFY_EMPTY, 0, 0);
  }
  // Covers the four kinds that are counted; a list this roster did not create gives 0.
  void Recount() {
    total_ = 0;
    for (uint32_t kind : {uint32_t(PT_PICK_PLAYER), uint32_t(PT_PICK_HENCHMAN), PT_PICK_PARTY_A, uint32_t(PT_PICK_PARTY_B)}) {
      const FrId list = List(ListOfKind(kind));
      counts_[kind] = list ? PtRosCountItems(list) : 0;
      total_ += counts_[kind];
    }
  }

  // ---- Adding and removing
  // A second add of an item a list holds replaces it; answers whether one was there.
  bool Replace(int32_t list, uint32_t id, const char* what) {
    const FrId old = Item(list, id);
    if (!old) return false;
    LogMsg(2, "PtRoster (party %u): %s %u added twice; the new entry replaces the old", party_, what, id);
    FrDestroy(old);
    return true;
  }
  // The id is the row's key within its list. For member and agent rows, data points to a record on
  // the caller's stack, so a row has to copy what it needs while it is being created.
  FrId AddTo(int32_t list, uint32_t id, uint32_t style, FrProc proc, uintptr_t data) {
    const FrId item = CtlFrameListAddFrame(List(list), style, int32_t(id), proc, data);
    if (item) FrEnable(item, FrIsEnabled(frameId));
    changed_ = 1;
    return item;
  }
  uint32_t EntryStyle() const { return FrTestStyle(frameId, kPtRosEntryStyleMask); }

  // Rows are keyed by agent while the removal event names the player, and players_ links the two.
  // A player without an agent has no key and so gets no row.
  void AddPlayer(const PyCliMember* m) {
    const uint32_t agent = ChCliGetPlayerAgent(m->player);
    if (!agent) {
      LogMsg(2, "PtRoster (party %u): player %u has no agent yet; not listed", party_, m->player);
      return;
    }
    // The same player can come back with another agent. With 40 remembered and 52 now, the row of
    // 40 is destroyed and uncounted, then 52 is added and counted, so the total ends where it was.
    for (auto& row : players_)
      if (row.player == m->player && row.agent != agent) {
        if (const FrId old = Item(PT_ROSTER_PLAYERS, row.agent)) FrDestroy(old), Uncount(PT_PICK_PLAYER, 1);
      }
    // A replaced row leaves the counter alone, as one row goes and one comes.
    const bool again = Replace(PT_ROSTER_PLAYERS, agent, "player");
    PtPlayerCreateRec rec{party_, m};
    AddTo(PT_ROSTER_PLAYERS, agent, EntryStyle(), PtPlayerProc, reinterpret_cast<uintptr_t>(&rec));
    Remember(m->player, agent);
    if (!again) Count(PT_PICK_PLAYER, 1);
  }
  // Overwrites the agent of a known player, which keeps one entry per player and lets RemovePlayer
  // stop at its first match.
  void Remember(uint32_t player, uint32_t agent) {
    for (auto& row : players_)
      if (row.player == player) {
        row.agent = agent;
        return;
      }
    players_.push_back({player, agent});
  }
  // The link in players_ is dropped even if no row is found, so a stale agent id does not linger
  // there.
  void RemovePlayer(uint32_t player) {
    uint32_t agent = 0;
    for (size_t i = 0; i < players_.size(); ++i)
      if (players_[i].player == player) {
        agent = players_[i].agent;
        players_.erase(players_.begin() + std::ptrdiff_t(i));
        break;
      }
    const FrId item = agent ? Item(PT_ROSTER_PLAYERS, agent) : 0;
    if (!item) {
      LogMsg(2, "PtRoster (party %u): player %u left without a row; ignored", party_, player);
      return;
    }
    if (sel_.kind == PT_PICK_PLAYER && sel_.key == agent) ClearGone();
    // A hero selection keeps its owner's agent in the upper 16 bits of the key: 0x340002 belongs
    // to agent 0x34 and is cleared with that player's row.
    if (sel_.kind == PT_PICK_HERO && (sel_.key >> 16) == agent) ClearGone();
    FrDestroy(item);
    Uncount(PT_PICK_PLAYER, 1);
  }
  // The id comes by address because the creation record holds a pointer to it, so the caller's
  // value has to last until the row is made.
  void AddHenchman(const uint32_t* agent) {
    const bool again = Replace(PT_ROSTER_HENCHMEN, *agent, "henchman");
    PtAgentCreateRec rec{party_, agent};
    AddTo(PT_ROSTER_HENCHMEN, *agent, EntryStyle(), PtHenchmanProc, reinterpret_cast<uintptr_t>(&rec));
    if (!again) Count(PT_PICK_HENCHMAN, 1);
  }
  void RemoveHenchman(uint32_t agent) {
    const FrId item = Item(PT_ROSTER_HENCHMEN, agent);
    if (!item) {
      LogMsg(2, "PtRoster (party %u): henchman %u removed without a row; ignored", party_, agent);
      return;
    }
    if (sel_.kind == PT_PICK_HENCHMAN && sel_.key == agent) ClearGone();
    FrDestroy(item);
    Uncount(PT_PICK_HENCHMAN, 1);
  }
  // The list is emptied by one message and the whole henchman counter is then taken off at once,
  // so the parent gets at most one empty notice.
  void ClearHenchmen() {
    const FrId list = List(PT_ROSTER_HENCHMEN);
    if (!list) return;
    FrSendMsg(list, 70, 0, 0);
    if (sel_.kind == PT_PICK_HENCHMAN) ClearGone();
    Uncount(PT_PICK_HENCHMAN, counts_[PT_PICK_HENCHMAN]);
  }
  // The party number itself is the row's data, with no record around it. The first party to enter
  // the A list is selected at once; a replaced row changes neither count nor selection.
  void AddParty(int32_t list, uint32_t party) {
    if (!party || !List(list)) {
      LogMsg(2, "PtRoster: party %u linked without a list for it; ignored", party);
      return;
    }
    const uint32_t kind = list == PT_ROSTER_PARTIES_A ? PT_PICK_PARTY_A : PT_PICK_PARTY_B;
    const bool again = Replace(list, party, "party");
    AddTo(list, party, list == PT_ROSTER_PARTIES_A ? kPtRosPartyAStyle : 0, PtPartyEntryProc, party);
    if (again) return;
    Count(kind, 1);
    if (kind == PT_PICK_PARTY_A && counts_[kind] == 1) SelectNextParty();
  }
  // The how value picks the list: 0 and 2 mean the A list, 1 and 3 the B list, others are ignored.
  // A roster that lacks the list returns without a log entry, since the unlink event is not
  // filtered by party.
  void RemoveParty(uint32_t party, uint32_t how) {
    int32_t list = -1;
    if (how == 0 || how == 2) list = PT_ROSTER_PARTIES_A;
    if (how == 1 || how == 3) list = PT_ROSTER_PARTIES_B;
    if (list < 0 || !List(list)) return;
    const uint32_t kind = list == PT_ROSTER_PARTIES_A ? PT_PICK_PARTY_A : PT_PICK_PARTY_B;
    const FrId item = Item(list, party);
    if (!item) {
      LogMsg(2, "PtRoster: party %u unlinked without a row; ignored", party);
      return;
    }
    // The selection moves while the row still stands: SelectNextParty steps from it to a
    // neighbour, and Request sends it the message that ends its highlight. The row is looked up
    // again afterwards, because the parent was notified in between.
    if (sel_.kind == kind && sel_.key == party) ClearGone();
    FrDestroy(Item(list, party));
    Uncount(kind, 1);
  }
  // The flagged-only test comes first and holds for pets too. After it a pet is listed whatever
  // its hidden bits say, as they are tested for other agents only.
  void AddAgent(const uint32_t* agent) {
    const uint32_t flags = PtRosAgentFlags(*agent);
    if (FrTestStyle(frameId, PT_ROSTER_STYLE_FLAGGED_ONLY) && !(flags & kPtRosAgentFlagListed)) return;
    int32_t list = PT_ROSTER_AGENTS, header = PT_ROSTER_HEADER_AGENTS;
    if (PtRosIsPet(*agent)) {
      list = PT_ROSTER_PETS, header = PT_ROSTER_HEADER_PETS;
    } else if (flags & kPtRosAgentFlagHidden) {
      return;
    }
    // Both lists are searched, since an agent may have been filed before it became a pet. Unlike a
    // player or henchman added twice, the standing row is kept.
    if (Item(PT_ROSTER_PETS, *agent) || Item(PT_ROSTER_AGENTS, *agent)) {
      LogMsg(2, "PtRoster (party %u): agent %u added twice; ignored", party_, *agent);
      return;
    }
    PtAgentCreateRec create{party_, agent};
    AddTo(list, *agent, EntryStyle(), PtTeamAgentProc, reinterpret_cast<uintptr_t>(&create));
    FrShow(FrGetChild(frameId, header), 1);
    FrRequestLayout(frameId);
  }
  // The caller does not know the list, so the agents are tried first, then the pets. Finding no
  // row is normal and not logged, because AddAgent leaves some agents out.
  void RemoveAgent(uint32_t agent) {
    int32_t list = PT_ROSTER_AGENTS, header = PT_ROSTER_HEADER_AGENTS;
    FrId item = Item(list, agent);
    if (!item) list = PT_ROSTER_PETS, header = PT_ROSTER_HEADER_PETS, item = Item(list, agent);
    if (!item) return;
    FrDestroy(item);
    if (CtlFrameListIsEmpty(List(list))) FrShow(FrGetChild(frameId, header), 0);
    FrRequestLayout(frameId);
    changed_ = 1;
  }

  // ---- Selection
  FrId EntryOf(const PtPendingAction& s) const {
    // A hero selection resolves to the row of its owner, found by the upper half of the key.
    int32_t list = ListOfKind(s.kind);
    uint32_t id = s.key;
    if (s.kind == PT_PICK_HERO) list = PT_ROSTER_PLAYERS, id = s.key >> 16;
    EDASSERTMSG(list >= 0, "PtRoster: a selection kind no list has");
    return Item(list, id);
  }
  // The row gets the address of s, good for the length of the send, and its present field tells
  // whether the selection comes or goes.
  void Tell(const PtPendingAction& s) {
    if (const FrId entry = EntryOf(s))
      FrSendMsg(entry, PT_ENTRY_MSG_HIGHLIGHT, reinterpret_cast<uintptr_t>(&s), 0);
    else
      LogMsg(2, "PtRoster (party %u): the entry of selection {%u, %u} is gone", party_, s.kind, s.key);
  }
  void NotifySelection() { FrNotifyParent(frameId, PT_ROSTER_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&sel_), 0); }
  // A withdrawal counts only for the current selection; one from another row is dropped, or it
  // would wipe a newer choice. On a new choice the old row is told first with present 0, then the
  // new row, and the parent hears once, when sel_ is settled.
  void Request(const PtPendingAction& r) {
    if (!r.present && (r.kind != sel_.kind || r.key != sel_.key)) return;
    if (sel_.present) {
      sel_.present = 0;
      Tell(sel_);
    }
    if (r.present) {
      sel_ = r;
      Tell(sel_);
    } else {
      sel_ = {};
    }
    NotifySelection();
  }
  // The selection's item goes away.
  void ClearGone() {
    // A lost party hands the selection to a neighbour, and Request has then told the parent
    // already. Otherwise the selection is emptied and the parent is told here.
    if (sel_.kind == PT_PICK_PARTY_A && SelectNextParty()) return;
    sel_ = {};
    NotifySelection();
  }
  // From a selected party the step goes to the next one, or failing that to the previous: among
  // 11, 12, 13 with 12 selected it takes 13, with 13 selected 12. Without such a selection it
  // takes the first. False means that sel_ was left as it was.
  bool SelectNextParty() {
    EDASSERTMSG(Join(), "PtRoster: the next party asked outside join mode");
    const FrId list = List(PT_ROSTER_PARTIES_A);
    if (!list) return false;
    int32_t id = 0;
    FrId found = 0;
    if (sel_.kind == PT_PICK_PARTY_A && sel_.present && CtlFrameListGetItem(list, int32_t(sel_.key))) {
      found = CtlFrameListStep(list, CTL_FLIST_NEXT, int32_t(sel_.key), &id);
      if (!found) found = CtlFrameListStep(list, CTL_FLIST_PREV, int32_t(sel_.key), &id);
    } else {
      found = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id);
    }
    if (!found) return false;
    Request(PtPendingAction{PT_PICK_PARTY_A, 1, uint32_t(id)});
    return true;
  }

  // ---- Events
  void OnEvent(uint32_t message, uintptr_t p) {
    // Member, henchman and agent events name a party and are dropped unless it is this roster's.
    // The link events have no such test; the lists a roster created decide whether it acts on
    // them.
    switch (message) {
      case GameEvtPartyMemberAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberAdded>(p);
        if (!PtSameParty(e->party, party_)) return;
        EDASSERTMSG(e->entry, "PtRoster: a member event without its entry");
        AddPlayer(e->entry);
        return;
      }
      case GameEvtPartyMemberRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberRemoved>(p);
        if (PtSameParty(e->party, party_)) RemovePlayer(e->player);
        return;
      }
      case GameEvtPartyNamedAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyNamedAdded>(p);
        if (!PtSameParty(e->party, party_)) return;
        EDASSERTMSG(e->entry, "PtRoster: a henchman event without its entry");
        AddHenchman(&e->entry->agent);
        return;
      }
      case GameEvtPartyNamedRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyNamedRemoved>(p);
        if (PtSameParty(e->party, party_)) RemoveHenchman(e->agent);
        return;
      }
      case GameEvtPartyNamedCleared::kNumber:
        if (PtSameParty(GameEvtValueOf<GameEvtPartyNamedCleared>(p), party_)) ClearHenchmen();
        return;
      case GameEvtPartyLinkedA::kNumber: AddParty(PT_ROSTER_PARTIES_A, GameEvtValueOf<GameEvtPartyLinkedA>(p)); return;
      case GameEvtPartyLinkedB::kNumber: AddParty(PT_ROSTER_PARTIES_B, GameEvtValueOf<GameEvtPartyLinkedB>(p)); return;
      case GameEvtPartyUnlinked::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyUnlinked>(p);
        RemoveParty(e->party, e->how);
        return;
      }
      case GameEvtPartyExtraAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyExtraAdded>(p);
        if (!PtSameParty(e->party, party_)) return;
        EDASSERTMSG(e->entry, "PtRoster: an agent event without its entry");
        AddAgent(e->entry);
        return;
      }
      case GameEvtPartyExtraRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyExtraRemoved>(p);
        if (PtSameParty(e->party, party_)) RemoveAgent(e->agent);
        return;
      }
      default:
        return;
    }
  }

  struct PlayerRow {
    uint32_t player, agent;
  };
  uint32_t party_ = 0;
  // A mark, not a count: it stays 1 over several changes until the owner takes it.
  uint32_t changed_ = 0;
  float wanted_ = 0;  // the height last answered for the preferred size
  // The default value means no selection. A filled one has present 0 only while Request puts out
  // the old row's highlight.
  PtPendingAction sel_{};
  uint32_t counts_[kPtRosCounters] = {};
  // The sum of counts_, by which the parent is told of empty and filled.
  uint32_t total_ = 0;
  std::vector<PlayerRow> players_;
};

// ---- The agent entry of the pet and agent lists ----------------------------------------------
constexpr uint32_t kPtAgentCommanderStyle = 0x300, kPtAgentLabelExtra = 0x300;
constexpr uint32_t kPtAgentPlaceButton = 0x94, kPtAgentPlaceLabel = 0x60, kPtAgentMeasureLabel = 0x30;

// One row for an agent of either list. A pet's row differs by its button, which is visible,
// numbered and kept in step with the pet commander events.
class PtTeamAgent : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PtAgentCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent, "PtTeamAgent: created without its agent");
    // Copied because the pointer leads into the caller's data, in one case a local variable of the
    // roster's notification handler.
    agent_ = *rec->agent;
    const uint32_t style = PtMemberLabelStyle(FrTestStyle(frameId, ~0u)) | kPtAgentLabelExtra;
    const FrId label = FrCreate(frameId, style, PT_ENTRY_CHILD_LABEL, PtMemberLabelProc, agent_, nullptr);
    FrSendMsg(label, 70, agent_, 0);
    FrCreate(frameId, kPtAgentCommanderStyle, PT_AGENT_CHILD_COMMANDER, PtAgentCommanderBtnProc, 0, nullptr);
    // Needed for non-pets above all: an agent can become a pet after its row was made.
    FrListen(frameId, GameEvtCharPetAdded::kNumber);
    Refresh();
  }
  // Only passes the wish on. The check mark is left to the opened and closed events, so it follows
  // the commander and not the click.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != PT_AGENT_CHILD_COMMANDER) return;
    if (n->code == 7) GameEvtSend<GameEvtGmPetCommanderShow>(agent_);
    else if (n->code == 8) GameEvtSend<GameEvtGmPetCommanderClose>(agent_);
  }
  // One rectangle goes by address to both calls, button before label, and OnPreferredSize keeps
  // the same order. A hidden button is left out of both.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER);
    if (button && FrIsVisible(button)) FrPlaceInRect(button, kPtAgentPlaceButton, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtAgentPlaceLabel, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // An available size of 0 is read as no limit, for each axis on its own. Both measuring calls
    // get the same used, which becomes the answer.
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
             rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER);
    if (button && FrIsVisible(button)) FrMeasureInRect(button, kPtAgentPlaceButton, &r, &used, nullptr);
    FrMeasureInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtAgentMeasureLabel, &r, &used, nullptr);
    *rec->answer = used;
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharPetAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtCharPetAdded>(p);
        if (!e || e->agent != agent_) return 0;
        Refresh();
        // Comes last, because the roster may answer by destroying this row and adding a new one to
        // the pet list; no member is used afterwards.
        FrNotifyParent(frameId, PT_AGENT_NOTIFY_CHANGED, agent_, 0);
        return 0;
      }
      case GameEvtGmPetCommanderClosed::kNumber:
        if (GameEvtValueOf<GameEvtGmPetCommanderClosed>(p) == agent_) SetChecked(0);
        return 0;
      case GameEvtGmPetCommanderOpened::kNumber:
        if (GameEvtValueOf<GameEvtGmPetCommanderOpened>(p) == agent_) SetChecked(1);
        return 0;
      case GameEvtGmPetCommanderNumber::kNumber: {
        auto* e = GameEvtRecordOf<GameEvtGmPetCommanderNumber>(p);
        // Answers for its own agent only, and only with a number above 0; otherwise the asker's
        // value stays as it was.
        if (e && e->owner == agent_ && e->number && number_) *e->number = number_;
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  void SetChecked(uintptr_t on) {
    if (const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER)) FrSendMsg(button, 71, on, 0);
  }
  // Runs at attach and when the agent is added as a pet. For a non-pet it hides the button and
  // stops, so numbering, query and commander events are for pets alone.
  void Refresh() {
    const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER);
    const bool pet = PtRosIsPet(agent_);
    FrShow(button, pet ? 1 : 0);
    if (!pet) return;
    // Pet numbers continue after the heroes, and the place in the pet table counts from 1: with 3
    // heroes the second pet gets 5.
    uint32_t cursor = 0, position = 0, found = 0;
    for (uint32_t a = ChCliPetQuery(&cursor); a; a = ChCliPetQuery(&cursor)) {
      ++position;
      if (a == agent_) {
        found = position;
        break;
      }
    }
    // The pet table may have dropped the pet since the event: no number then.
    number_ = found ? ChCliGetHeroCount() + found : 0;
    if (number_) CtlBtnSetText(button, TextFormatId(PT_TEXT_NUMBER, 1, number_, 0));
    // Finds out whether a commander is already open when the row is made. open is read right after
    // the send, so an answer has to be written through the pointer during it; without one it stays
    // 0 and the button is unchecked.
    uint32_t open = 0;
    GameEvtGmCommanderQueryRec query{agent_, &open};
    GameEvtSend<GameEvtGmCommanderQuery>(&query);
    SetChecked(open);
    for (uint32_t e : {GameEvtGmPetCommanderClosed::kNumber, GameEvtGmPetCommanderOpened::kNumber,
                       GameEvtGmPetCommanderNumber::kNumber})
      FrListen(frameId, e);
  }

  uint32_t agent_ = 0, number_ = 0;
};

}  // namespace

uint32_t PtRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<PtRoster>(msg, p1, p2); }

uint32_t PtTeamAgentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtTeamAgent>(msg, p1, p2);
}
