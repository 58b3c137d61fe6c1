#pragma once
// The HUD monitors' suites' fixture: the game-UI kit over the recording
// agent view, the monitors' neighbours stubbed (GmMonitorStub), the skill
// events sent through the registry, and the entries a monitor shows as text.
// Header only, like the stub.
//
//   FrId w = view().Open(GM_CHILD_SKILL_WARMUP, GmSkWarmupProcOwn);
//   Timing(peers.player, 12, 2.0f);
//   EXPECT_EQ(Kids(w), "1:12@1");           // child id past the range's base, skill, opacity
//   Spy(FrGetChild(w, 0x1000001));          // its messages 70-72 from now on
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmCtlSkProgressApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "support/gameui/GmMonitorStub.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cmath>
#include <string>
#include <vector>

class GmMonitorKit : public GmUiKit {
 protected:
  void TearDown() override {
    Spied().clear();
    GmUiKit::TearDown();
  }

  static void Timing(uint32_t agent, uint32_t skill, float seconds) {
    GameEvtAvSkillTimingRec rec{agent, skill, seconds, seconds};
    GameEvtSend<GameEvtAvSkillTiming>(&rec);
  }
  static void Ended(uint32_t agent, uint32_t skill) {
    GameEvtAvSkillRec rec{agent, skill};
    GameEvtSend<GameEvtAvSkillActivated>(&rec);
  }
  static void Stopped(uint32_t agent, uint32_t skill) {
    GameEvtAvSkillRec rec{agent, skill};
    GameEvtSend<GameEvtAvSkillStopped>(&rec);
  }
  static void Instant(uint32_t agent, uint32_t skill) {
    GameEvtCharAgentValueRec rec{agent, skill};
    GameEvtSend<GameEvtCharAgentValue48>(&rec);
  }
  static void Chosen(uint32_t agent) {
    GameEvtAvTargetsRec rec{agent, 1, 0, 0, agent, 1};
    GameEvtSend<GameEvtAvTargets>(&rec);
  }

  // Draws for `seconds` in frames of `ms`.
  void Run(float seconds, uint32_t ms = 50) {
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) Frame(ms);
  }

  // The children of a monitor (or panel) in creation order, each "id:skill@opacity",
  // the id less `base` in hexadecimal, the skill by message 73, the opacity to two places.
  static std::string Kids(FrId parent, int32_t base = 0x1000000) {
    std::string out;
    for (FrId c = FrGetRelative(parent, 1, 0); c; c = FrGetRelative(parent, 5, c)) {
      uint32_t skill = 0;
      FrSendMsg(c, GM_SKPROGRESS_GET_SKILL, reinterpret_cast<uintptr_t>(&skill), 0);
      char line[64];
      std::snprintf(line, sizeof line, "%s%x:%u@%.2f", out.empty() ? "" : " ", unsigned(FrGetChildId(c) - base),
                    skill, double(FrGetOpacity(c)));
      out += line;
    }
    return out;
  }

  // Messages 70-72 a spied entry gets from now on: "<child id less base, hex>:<message>".
  static std::vector<std::string>& Spied() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Spy(FrId entry) { FrAddHandler(entry, SpyProc, 0); }
  static std::vector<std::string> TakeSpied() { return std::move(Spied()); }

  GmMonitorStub peers;
  AvRecorderScope av;

 private:
  static uint32_t SpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message >= GM_SKPROGRESS_ENDED && msg->message <= GM_SKPROGRESS_STOPPED) {
      char line[32];
      std::snprintf(line, sizeof line, "%x:%u", unsigned(FrGetChildId(msg->frameId) & 0xFFFFFF), msg->message);
      Spied().push_back(line);
    }
    return FrCallNextProc(msg, p1, p2);
  }
};
