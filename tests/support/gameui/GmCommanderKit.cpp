/*
 * Puts the commander windows into a known state and reads back how they react. State goes in by
 * three routes: server messages sent through the rig, game events broadcast directly, and edits to
 * the client contexts, agent world and recording view. Tests then open a window, press its frames,
 * and compare plain strings built from requests, button contents, rectangles or spied messages.
 * The mission context and the spy's log outlive a test, so SetUp and TearDown both reset them.
 */
#include "support/gameui/GmCommanderKit.h"

#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Client/Item/ItCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "support/proto/GameMsgRig.h"
#include "support/worldstate/WsStandingAgent.h"

#include <cstdio>
#include <cstring>

std::vector<std::string>& GmCmdKitSeen() {
  static std::vector<std::string> seen;
  return seen;
}

// Logs control messages from 70 up to 0xFFF, so game events stay out, and passes every message on
// whether logged or not. The shown query is left out because Shown sends it itself and would
// otherwise add to the log. A look message's p1 points to two words, logged as "a,b"; other
// messages log p1 as a number, so message 80 with p1 5 on child 3 gives "3:80:5".
uint32_t GmCmdKitSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= 70 && msg->message < 0x1000 && msg->message != GM_CMD_BTN_MSG_SHOWN)
    GmCmdKitSeen().push_back(std::to_string(FrGetChildId(msg->frameId)) + ":" + std::to_string(msg->message) + ":" +
                             (msg->message == GM_AGENT_DOLL_MSG_LOOK && p1
                                  ? std::to_string(reinterpret_cast<const uint32_t*>(p1)[0]) + "," +
                                        std::to_string(reinterpret_cast<const uint32_t*>(p1)[1])
                                  : std::to_string(p1)));
  return FrCallNextProc(msg, p1, p2);
}

void GmCommanderKit::SetUp() {
  GmSkIconKit::SetUp();
  GmCmdKitSeen().clear();
  // Process-wide state of the windows on this kit: the rosters' shared
  // selection (the deck builder's list positions are the game-UI context's,
  // made for each test).
  GmPosseRosterTestReset();
  AgSetMapBounds(-1000, -1000, 1000, 1000);
  MsCliContext* ms = MsCliGetContext();
  ms->playerNumber = 1;
  ms->instanceType = 1;
  ChCliContext* ctx = ChCliGetContext();
  // Players are indexed by number, so player 1 needs a count of 2.
  ctx->players.GrowToCount(2);
  ctx->players[1].agentId = kGmCmdKitOwn;
}

void GmCommanderKit::TearDown() {
  GmCmdKitSeen().clear();
  AgWorldClear(1);
  MsCliGetContext()->instanceType = 0;
  GmSkIconKit::TearDown();
}

void GmCommanderKit::SetInstance(uint32_t type) { MsCliGetContext()->instanceType = type; }

// Message 116 goes first to put the hero in the pool, then 114 ties it to the agent. Fields 10 to
// 19 carry 100 to 109.
void GmCommanderKit::Hero(uint32_t hero, uint32_t agent, uint32_t aiMode) {
  std::vector<LoopbackFieldValue> f = {{1, Num(hero)}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"},
                                       {6, "4"},        {7, "5"},  {8, "0"}, {9, "9"}};
  for (uint32_t k = 0; k < 10; ++k) f.push_back({10 + k, Num(100 + k)});
  f.push_back({20, "\"Kai\""});
  Send(116, f);
  Send(114, {{1, Num(hero)}, {2, Num(agent)}, {3, "8"}, {4, Num(aiMode)}});
}

void GmCommanderKit::Pet(uint32_t agent, uint32_t owner, uint32_t aiMode) {
  Send(179, {{1, Num(agent)}, {2, Num(owner)}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, Num(aiMode)}});
}

void GmCommanderKit::Follower(uint32_t party, uint32_t agent, uint32_t owner, bool add) {
  if (add) {
    // The added event carries a pointer to the entry, so the entry is static to stay valid after
    // return; the next add overwrites it.
    static PyCliFollower entry;
    entry = {agent, owner, 0, 0, 0, 0};
    GameEvtPartyFollowerAddedRec rec{party, &entry};
    GameEvtSend<GameEvtPartyFollowerAdded>(&rec);
  } else {
    GameEvtPartyFollowerRemovedRec rec{};
    rec.party = party, rec.agent = agent, rec.ownerPlayer = owner;
    GameEvtSend<GameEvtPartyFollowerRemoved>(&rec);
  }
}

void GmCommanderKit::Character(uint32_t agent, uint32_t stance, uint32_t player) {
  // An agent already present is kept, so a second call changes its stance but ignores `player`.
  if (!AgIsAgentPresent(agent)) {
    AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_PLAYER + player, 0, 0));
    AgClockAdvance(0);
  }
  av->DeclareView(agent);
  av->Edit(agent)->agentKind = 219;
  av->Edit(agent)->allegiance = stance;
}

void GmCommanderKit::Present(uint32_t agent) {
  CreateAgent(agent, 1, 0);
  AgClockAdvance(0);
}

void GmCommanderKit::GiveBundle(uint32_t agent) {
  // The item exists before the slot refers to it. Each call uses the same item id, and DropBundle
  // empties only the slot.
  ItCliItemSet(kGmCmdKitBundle, 1, 6, 0, 0, 0, 0, 0, 0, nullptr);
  ItCliItemSetDetails(kGmCmdKitBundle, 0, 1, TextFromId(5900), 0, nullptr);
  ChCliSetEquipmentSlot(agent, 0, kGmCmdKitBundle);
}

void GmCommanderKit::DropBundle(uint32_t agent) { ChCliSetEquipmentSlot(agent, 0, 0); }

void GmCommanderKit::CurrentTarget(uint32_t agent) {
  // Set before the broadcast, so a listener that asks for the target during the event gets the new
  // one.
  av->SetCurrentTarget(agent);
  GameEvtAvTargetsRec rec{};
  rec.current = agent;
  rec.currentChanged = 1;
  GameEvtSend<GameEvtAvTargets>(&rec);
}

void GmCommanderKit::NamePlayer(uint32_t player, const wchar* name) {
  ChCliContext* ctx = ChCliGetContext();
  // Grows only when needed: naming player 9 in a table of 2 makes the count 10.
  if (ctx->players.Count() <= player) ctx->players.GrowToCount(player + 1);
  ctx->players[player].plainName.Set(name);
  ctx->players[player].character.name.Set(name);
}

std::string GmCommanderKit::Named(const char16_t* name) {
  std::string out = "8{7:\"";
  // Narrows each unit to one char, so names must be ASCII; "Kai" gives 8{7:"Kai"}.
  for (const char16_t* c = name; *c; ++c) out += char(*c);
  return out + "\"}";
}

std::vector<std::string> GmCommanderKit::Requests() {
  std::vector<std::string> out;
  for (const std::vector<uint8_t>& rec : rig.Sent()) {
    // Records are read as whole 32-bit words, so a 12-byte record of 40, 5, 2 becomes "40(5, 2)".
    std::vector<uint32_t> words(rec.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), rec.data(), words.size() * 4);
    std::string line = words.empty() ? "?" : Num(words[0]) + "(";
    for (size_t i = 1; i < words.size(); ++i) line += (i > 1 ? ", " : "") + Num(words[i]);
    out.push_back(line + ")");
  }
  return out;
}

FrId GmCommanderKit::OpenAgent(uint32_t row, uint32_t agent, Vec2 size) {
  const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + row), AgentCommanderProc);
  FrSetRect(w, Vec2{10, 10}, size);
  // With agent 0 the window opens without being told of an agent.
  if (agent) FrSendMsg(w, GM_ACMD_MSG_AGENT, agent, 0);
  Frame();
  return w;
}

FrId GmCommanderKit::OpenPet(uint32_t row, uint32_t owner, Vec2 size) {
  const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + row), PetCommanderProc, owner);
  FrSetRect(w, Vec2{10, 10}, size);
  Frame();
  return w;
}

void GmCommanderKit::Press(FrId frame, uint32_t button) {
  Vec2 size{};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  // The middle is taken in the frame's own coordinates, (150, 40) for 300 by 80, then mapped for
  // the input driver. The frame must already be laid out.
  const Vec2 at = FrMapPoint(frame, Vec2{size.x / 2, size.y / 2}, 0);
  input().Move(at);
  input().Click(button, at);
}

std::string GmCommanderKit::Shown(FrId button) {
  GmCommanderShown shown;
  FrSendMsg(button, GM_CMD_BTN_MSG_SHOWN, reinterpret_cast<uintptr_t>(&shown), 0);
  // Title drops the first two characters of this string, so it relies on a one-digit cell and a
  // single space.
  return std::to_string(shown.cell) + " " + (shown.tip && *shown.tip ? GmTextSpy(shown.tip) : "-");
}

std::string GmCommanderKit::Rect(FrId frame) {
  Vec2 pos{}, size{};
  FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
  char out[64];
  // %g drops trailing zeros, so whole sizes print as "10,10 300x80".
  std::snprintf(out, sizeof out, "%g,%g %gx%g", pos.x, pos.y, size.x, size.y);
  return out;
}
