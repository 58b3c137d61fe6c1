#pragma once
// The commander windows' fixture: the game-UI kit (with the icon kit's
// archive, for pictures) over the recording agent view, with the real
// character client fed by the rig's server half (heroes by messages 116 and
// 114, pets by 179, their modes and targets by 98 and 99), the player's character on agent kGmCmdKitOwn, instance type 1, and
// characters in the agent world for bundles and presence. Requests are read
// at the server half (SentIds, SentOf).
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentInternal.h"
#include "Game/Windows/Panels/GmCommanderApi.h"
#include "Engine/Text/TextApi.h"
#include "Item/ItCliApi.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/proto/GameMsgRig.h"
#include "support/worldstate/WsStandingAgent.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t kGmCmdKitOwn = 30, kGmCmdKitHero = 41, kGmCmdKitHero2 = 42, kGmCmdKitPlayerPet = 51,
                   kGmCmdKitHeroPet = 52, kGmCmdKitFoe = 60, kGmCmdKitFriend = 61, kGmCmdKitGadget = 62;
constexpr uint32_t kGmCmdKitHeroId = 5, kGmCmdKitHero2Id = 6, kGmCmdKitBundle = 900;

// Control messages children received, as "child:message:p1", while the spy
// sits on them.
inline std::vector<std::string>& GmCmdKitSeen() {
  static std::vector<std::string> seen;
  return seen;
}
inline uint32_t GmCmdKitSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= 70 && msg->message < 0x1000 && msg->message != GM_CMD_BTN_MSG_SHOWN)
    GmCmdKitSeen().push_back(std::to_string(FrGetChildId(msg->frameId)) + ":" + std::to_string(msg->message) + ":" +
                             std::to_string(p1));
  return FrCallNextProc(msg, p1, p2);
}

class GmCommanderKit : public GmSkIconKit {
 protected:
  // The rig's Send: the icon kit's sends a frame message.
  using WsKitCore::Send;
  void SetUp() override {
    GmSkIconKit::SetUp();
    GmCmdKitSeen().clear();
    AgSetMapBounds(-1000, -1000, 1000, 1000);
    MsCliContext* ms = MsCliGetContext();
    ms->playerNumber = 1;
    ms->instanceType = 1;
    ChCliContext* ctx = ChCliGetContext();
    ctx->players.GrowToCount(2);
    ctx->players[1].agentId = kGmCmdKitOwn;
  }
  void TearDown() override {
    GmCmdKitSeen().clear();
    AgWorldClear(1);
    MsCliGetContext()->instanceType = 0;
    GmSkIconKit::TearDown();
  }

  static std::string Num(uint32_t v) { return std::to_string(v); }
  static void SetInstance(uint32_t type) { MsCliGetContext()->instanceType = type; }
  // A hero of the pool named "Kai" (a look gives it its name), activated on
  // `agent` with an AI mode.
  void Hero(uint32_t hero, uint32_t agent, uint32_t aiMode = 1) {
    std::vector<LoopbackFieldValue> f = {{1, Num(hero)}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"},
                                         {6, "4"},        {7, "5"},  {8, "0"}, {9, "9"}};
    for (uint32_t k = 0; k < 10; ++k) f.push_back({10 + k, Num(100 + k)});
    f.push_back({20, "\"Kai\""});
    Send(116, f);
    Send(114, {{1, Num(hero)}, {2, Num(agent)}, {3, "8"}, {4, Num(aiMode)}});
  }
  void Pet(uint32_t agent, uint32_t owner, uint32_t aiMode = 0) {
    Send(179, {{1, Num(agent)}, {2, Num(owner)}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, Num(aiMode)}});
  }
  // An AI mode (98) or a target (99) of a hero or pet, as the server reports it.
  void Mode(uint32_t agent, uint32_t mode) { Send(98, {{1, Num(agent)}, {2, Num(mode)}}); }
  void Target(uint32_t agent, uint32_t target) { Send(99, {{1, Num(agent)}, {2, Num(target)}}); }
  // A character in the agent world with a character view of `stance`
  // (what AvGetCharStance answers), the character of player `player`.
  void Character(uint32_t agent, uint32_t stance, uint32_t player = 9) {
    if (!AgIsAgentPresent(agent)) {
      AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_PLAYER + player, 0, 0));
      AgClockAdvance(0);
    }
    av->DeclareView(agent);
    av->Edit(agent)->agentKind = 219;
    av->Edit(agent)->allegiance = stance;
  }
  // The agent carries a bundle item (named text 5900) in its first equipment slot.
  static void GiveBundle(uint32_t agent) {
    ItCliItemSet(kGmCmdKitBundle, 1, 6, 0, 0, 0, 0, 0, 0, nullptr);
    ItCliItemSetDetails(kGmCmdKitBundle, 0, 1, TextFromId(5900), 0, nullptr);
    ChCliSetEquipmentSlot(agent, 0, kGmCmdKitBundle);
  }
  void CurrentTarget(uint32_t agent) {
    av->SetCurrentTarget(agent);
    GameEvtAvTargetsRec rec{};
    rec.current = agent;
    rec.currentChanged = 1;
    GameEvtSend<GameEvtAvTargets>(&rec);
  }

  // Every request the server read since the last call, "id(word, word)".
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      std::vector<uint32_t> words(rec.size() / 4);
      if (!words.empty()) std::memcpy(words.data(), rec.data(), words.size() * 4);
      std::string line = words.empty() ? "?" : Num(words[0]) + "(";
      for (size_t i = 1; i < words.size(); ++i) line += (i > 1 ? ", " : "") + Num(words[i]);
      out.push_back(line + ")");
    }
    return out;
  }
  // A commander window in the view at the root's (10, 10).
  FrId OpenAgent(uint32_t row, uint32_t agent, Vec2 size = {300, 80}) {
    const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + row), AgentCommanderProc);
    FrSetRect(w, Vec2{10, 10}, size);
    if (agent) FrSendMsg(w, GM_ACMD_MSG_AGENT, agent, 0);
    Frame();
    return w;
  }
  FrId OpenPet(uint32_t row, uint32_t owner, Vec2 size = {240, 60}) {
    const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + row), PetCommanderProc, owner);
    FrSetRect(w, Vec2{10, 10}, size);
    Frame();
    return w;
  }
  // A click of `button` at the middle of a frame, through the input driver.
  void Press(FrId frame, uint32_t button = 0) {
    Vec2 size{};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    const Vec2 at = FrMapPoint(frame, Vec2{size.x / 2, size.y / 2}, 0);
    input().Move(at);
    input().Click(button, at);
  }
  // What a commander button shows: "cell" and its tip as GmTextSpy prints
  // it; for a window, its title.
  static std::string Shown(FrId button) {
    GmCommanderShown shown;
    FrSendMsg(button, GM_CMD_BTN_MSG_SHOWN, reinterpret_cast<uintptr_t>(&shown), 0);
    return std::to_string(shown.cell) + " " + (shown.tip && *shown.tip ? GmTextSpy(shown.tip) : "-");
  }
  // A frame's rectangle relative to its parent's client area, "x,y wxh".
  static std::string Rect(FrId frame) {
    Vec2 pos{}, size{};
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    char out[64];
    std::snprintf(out, sizeof out, "%g,%g %gx%g", pos.x, pos.y, size.x, size.y);
    return out;
  }

  static std::string Title(FrId window) { return Shown(window).substr(2); }
  // The name the client gives an agent, as the commanders' texts carry it.
  static std::string Named(const char16_t* name) {
    std::string out = "8{7:\"";
    for (const char16_t* c = name; *c; ++c) out += char(*c);
    return out + "\"}";
  }
  // A name for player `player`'s character (the agent world's characters
  // here are players 1 and 9).
  static void NamePlayer(uint32_t player, const wchar* name) {
    ChCliContext* ctx = ChCliGetContext();
    if (ctx->players.Count() <= player) ctx->players.GrowToCount(player + 1);
    ctx->players[player].plainName.Set(name);
    ctx->players[player].character.name.Set(name);
  }

  AvRecorderScope av;
};
