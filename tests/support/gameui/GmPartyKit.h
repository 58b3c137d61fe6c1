#pragma once
// The party windows' fixture: the game-UI kit with the real party client in
// slot 19 (the server's party messages 439 to 491 go through the rig into
// it, its requests 159 to 185 come out decoded), the recording agent view,
// the mission client's map and instance state and its roster, the map's
// kind and flags through the party windows' seam, and named players.
//
//   class PartyTest : public GmPartyKit {};
//   TEST_F(PartyTest, X) {
//     MapIs(4);  OnMap(1, 0);  // an outpost where parties form
//     OwnParty({1, 2, 3}, true);   // party 5: the player (1) leads 2 and 3
//     FrId w = OpenParty();
//     EXPECT_EQ(Sent(162), ...);
//   }
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/loopback/LoopbackScript.h"
#include "support/worldstate/MsCliRoster.h"
#include "support/worldstate/WsStandingAgent.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The map's kind and flags and the territory, as the test sets them.
struct GmPartyKitPeers : PtPartyPeers {
  uint32_t kind = 0, flags = 0;
  int32_t territory = 0;
  uint32_t MapKind() override { return kind; }
  uint32_t MapFlags() override { return flags; }
  int32_t Territory() override { return territory; }
};

// The player's number and agent, and the party the kit builds for them.
constexpr uint32_t kGmPartyKitPlayer = 1, kGmPartyKitPlayerAgent = 10, kGmPartyKitParty = 5;
// The party window's child id and style under the game view.
constexpr int32_t kGmPartyKitChild = int32_t(GM_CHILD_PARTY);
constexpr uint32_t kGmPartyKitStyle = 0x20;

class GmPartyKit : public MsCliRosterOn<GmUiKit> {
 protected:
  void SetUp() override {
    PyCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    MsCliRosterOn<GmUiKit>::SetUp();
    ctx = PyCliGetContext();
    ASSERT_NE(ctx, nullptr);
    PtPartyPeersSet(&peers);
    FrGetKeyMap(FR_KEY_COUNT, savedKeys_);
    OnMap(1, 1);
    Player(kGmPartyKitPlayer, kGmPartyKitPlayerAgent, u"Hero");
  }
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
    if (rosterHost && FrExists(rosterHost)) FrDestroy(rosterHost);
    rosterHost = roster = 0;
    RosterNotes().clear();
    OnMap(0, 0);
    Observing(false);
    PtPartyPeersSet(nullptr);
    FrSetKeyMap(FR_KEY_COUNT, savedKeys_);
    MsCliRosterOn<GmUiKit>::TearDown();
  }

  // ---- The mission client
  static void OnMap(uint32_t map, uint32_t instanceType) {
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = map;
    ms->instanceType = instanceType;
    ms->playerNumber = kGmPartyKitPlayer;
  }
  static void Observing(bool on) {
    MsCliContext* ms = MsCliGetContext();
    ms->instanceFlags = on ? (ms->instanceFlags | MS_CLI_FLAG_OBSERVING) : (ms->instanceFlags & ~MS_CLI_FLAG_OBSERVING);
  }
  // The map's kind and flag word the party windows read.
  void MapIs(uint32_t kind, uint32_t flags = 0) { peers.kind = kind, peers.flags = flags; }

  // ---- Players: a number with its agent (its character's view, carrying
  // the number) and its name.
  void Player(uint32_t number, uint32_t agent, const wchar* name) {
    ChCliContext* ch = ChCliGetContext();
    if (ch->players.Count() <= number) ch->players.GrowToCount(number + 1);
    ch->players[number].agentId = agent;
    ch->players[number].plainName.Set(name);
    ch->players[number].character.name.Set(name);
    av->CreateChar(agent, 0, number);
  }

  // ---- The party client's server messages
  // Party `party` built with `players` (the first is member 0), chosen as
  // the player's own with the lead given.
  void OwnParty(const std::vector<uint32_t>& players, bool leader, uint32_t party = kGmPartyKitParty) {
    BuildParty(party, players);
    Send(439, {{1, N(party)}, {2, leader ? "1" : "0"}});
  }
  void BuildParty(uint32_t party, const std::vector<uint32_t>& players) {
    Send(471, {{1, N(party)}});
    for (uint32_t p : players) Send(464, {{1, N(party)}, {2, N(p)}, {3, "0"}});
    Send(472, {{1, N(party)}});
  }
  void MemberJoins(uint32_t player, uint32_t party = 0) { Send(464, {{1, N(party)}, {2, N(player)}, {3, "0"}}); }
  void MemberLeaves(uint32_t player, uint32_t party = 0) { Send(469, {{1, N(party)}, {2, N(player)}}); }
  void HeroJoins(uint32_t owner, uint32_t agent, uint32_t hero, uint32_t party = 0) {
    Send(455, {{1, N(party)}, {2, N(owner)}, {3, N(agent)}, {4, N(hero)}, {5, "0"}});
  }
  void HeroLeaves(uint32_t owner, uint32_t agent, uint32_t party = 0) {
    Send(456, {{1, N(party)}, {2, N(owner)}, {3, N(agent)}});
  }
  void HenchmanJoins(uint32_t agent, const char* name, uint32_t party = 0) {
    Send(452, {{1, N(party)}, {2, N(agent)}, {3, std::string("\"") + name + "\""}, {4, "0"}, {5, "0"}});
  }
  void HenchmanLeaves(uint32_t agent, uint32_t party = 0) { Send(453, {{1, N(party)}, {2, N(agent)}}); }
  void Extras(uint32_t count, uint32_t party = 0) { Send(479, {{1, N(party)}, {2, N(count)}}); }
  void Leader(bool on) { Send(463, {{1, on ? "1" : "0"}}); }
  // The party-wide flags and the busy count, as the client holds them.
  void Flags(uint32_t set, uint32_t clear = 0) { ctx->partyFlags = (ctx->partyFlags | set) & ~clear; }
  void Busy(bool on) { ctx->busyCount = on ? 1 : 0; }

  // The words of each request `id` the client sent since the last call.
  std::vector<std::vector<uint32_t>> Sent(uint32_t id) { return SentOf(id); }

  // ---- The window
  FrId OpenParty() {
    window = view().Open(kGmPartyKitChild, PtPartyProc, 0, kGmPartyKitStyle, u"Party");
    return window;
  }
  FrId Kid(int32_t id) const { return window ? FrGetChild(window, id) : 0; }

  // The handler entry of `proc` on a frame (its flags and its word): the
  // dialog frame's flags and tint.
  static FrHandlerEntry HandlerOf(FrId frame, FrProc proc) {
    if (const FrameRec* f = FrFromIdOrNull(frame))
      for (uint32_t i = 0; i < f->handlers.entries.Count(); ++i)
        if (f->handlers.entries.At(i).proc == proc) return f->handlers.entries.At(i);
    return FrHandlerEntry{nullptr, 0, 0};
  }
  static uint32_t DlgFlags(FrId frame) { return HandlerOf(frame, UiCtlDlgProc).flags & 0x7FFFFFFFu; }
  static uint32_t Tint(FrId frame) { return uint32_t(HandlerOf(frame, UiCtlDlgProc).userData); }

  // ---- Heroes, pets and other agents of the character client
  // A hero of the account's pool: its id, level, professions and custom name.
  static void PoolHero(uint32_t hero, uint32_t primary, uint32_t secondary = 0, const wchar* name = nullptr) {
    const uint32_t none[CH_CLI_HERO_LOOK_WORDS] = {};
    ChCliGetContext()->ChCliHeroDataAdd(hero, 15, primary, secondary, 0, 0, 0, 0, name ? 1 : 0, none, none,
                                        name ? name : u"");
  }
  static void ActiveHero(uint32_t hero, uint32_t agent) { ChCliGetContext()->ChCliHeroActivate(hero, agent, 0, 0); }
  static void Pet(uint32_t agent, uint32_t owner) { ChCliGetContext()->ChCliPetAdd(agent, owner, u"Rex", 1, 2, 0); }
  // An NPC agent of record `record` with the record's flag word.
  void Npc(uint32_t agent, uint32_t record, uint32_t flags) {
    Send(86, {{1, N(record)}, {2, "0x3E0E0"}, {4, "0x64000000"}, {6, N(flags)}, {8, "5"}, {9, "\"\\u0108\\u0107Rex\\u0001\""}});
    if (!AgIsAgentPresent(agent)) AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_NPC + record, 100, 0));
  }

  // ---- A roster under a host frame of the root that notes its
  // notifications: "6 <value>" and "7 <kind> <present> <key>".
  FrId OpenRoster(uint32_t style = 0, uint32_t party = 0) {
    rosterHost = FrCreate(0, 0, 903, RosterHostProc, 0, nullptr);
    FrSetRect(rosterHost, Vec2{100, 100}, Vec2{300, 500});
    const PtRosterCreateRec rec{party};
    roster = FrCreate(rosterHost, style, 0, PtRosterProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrSetRect(roster, Vec2{0, 0}, Vec2{300, 500});
    return roster;
  }
  void CloseRoster() {
    if (rosterHost && FrExists(rosterHost)) FrDestroy(rosterHost);
    rosterHost = roster = 0;
  }
  static std::vector<std::string>& RosterNotes() {
    static std::vector<std::string> s_notes;
    return s_notes;
  }
  static std::vector<std::string> TakeNotes() { return std::exchange(RosterNotes(), {}); }
  // The child ids of a frame list's items in order; {-1} without the list.
  std::vector<int32_t> Items(int32_t list) const {
    const FrId l = roster ? FrGetChild(roster, list) : 0;
    if (!l) return {-1};
    std::vector<int32_t> ids;
    int32_t id = 0;
    for (FrId f = CtlFrameListStep(l, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(l, CTL_FLIST_NEXT, id, &id))
      ids.push_back(id);
    return ids;
  }
  FrId Row(int32_t list, int32_t id) const {
    const FrId l = roster ? FrGetChild(roster, list) : 0;
    return l ? CtlFrameListGetItem(l, id) : 0;
  }
  PtPendingAction Selection() const {
    PtPendingAction s{};
    FrSendMsg(roster, PT_ROSTER_MSG_SELECTION, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  uint32_t TakeChanged() const { return CtlGetMsg(roster, PT_ROSTER_MSG_TAKE_CHANGED, 0, 0); }

  static std::string N(uint32_t v) { return std::to_string(v); }
  // "(x, y) w x h" in whole units: a frame's place in its parent, or the place expected.
  static std::string Rect(float x, float y, float w, float h) {
    return "(" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ") " + std::to_string(int(w)) + " x " +
           std::to_string(int(h));
  }
  static std::string Rect(FrId f) {
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return Rect(pos.x, pos.y, size.x, size.y);
  }

  AvRecorderScope av;
  GmPartyKitPeers peers;
  FrId rosterHost = 0, roster = 0;
  PyCliContext* ctx = nullptr;
  FrId window = 0;

 private:
  static uint32_t RosterHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CHILD_NOTIFY || !p1) return FrCallNextProc(msg, p1, p2);
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->code != PT_ROSTER_NOTIFY_EMPTY && n->code != PT_ROSTER_NOTIFY_SELECTION) return 0;
    char line[64];
    if (n->code == PT_ROSTER_NOTIFY_SELECTION && n->p1) {
      const auto* s = reinterpret_cast<const PtPendingAction*>(n->p1);
      std::snprintf(line, sizeof line, "7 %u %u %u", s->kind, s->present, s->key);
    } else {
      std::snprintf(line, sizeof line, "%u %u", n->code, unsigned(n->p1));
    }
    RosterNotes().push_back(line);
    return 0;
  }
  uint32_t savedKeys_[FR_KEY_COUNT] = {};
};
