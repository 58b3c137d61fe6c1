#pragma once
// The mission and progress windows' suites' fixture: the game-UI kit with
// the windows' neighbours stubbed (GmMissionStub), the tournament windows'
// answer to the busy query, and the windows' state as text. Header only,
// like the stub. GmMissionKitOf<Base> puts the same on another game-UI
// fixture (the golden pictures' icon kit).
//
//   FrId c = Status();                              // the container and its content
//   Tourn(u"t", 1, 7, 45);                          // 0x1000013B
//   EXPECT_EQ(Panel(2), "tip t b0 00:45");
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/gameui/GmMissionStub.h"
#include "support/gameui/GmUiKit.h"

#include <cstdio>
#include <string>
#include <vector>

// A point as "(x, y)".
inline std::string GmMissionPoint(Vec2 p) {
  char out[48];
  std::snprintf(out, sizeof out, "(%g, %g)", double(p.x), double(p.y));
  return out;
}

template <class Base>
class GmMissionKitOf : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    Busy() = 0;
    peers.leader = T(300);
    busy_ = this->view().Open(0x7000, BusyProc);
  }
  void TearDown() override {
    Spied().clear();
    Base::TearDown();
  }

  // The mission status window as the game view makes it: the placement
  // container (child 85, 400 x 28 at the top of the screen) and its content.
  FrId Status(Vec2 pos = {312, 644}, Vec2 size = {400, 28}) {
    container_ = this->view().Open(GM_CHILD_MISSION_STATUS, UiPlacementContainerProc);
    FrSetRect(container_, pos, size);
    UiPlacementChildRec inner{0, 0, GmMissionStatusProcOwn, 0};
    content_ = FrId(FrSendMsg(container_, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&inner), 0));
    this->Frame();
    return content_;
  }
  FrId Content() const { return content_; }

  // Panel n of the content as "<background> <text> <clock> <buttons>":
  // background "tip" (red: "tip!") or "plain"; the text's spy or "-"; the
  // clock as "mm:ss" or "-"; each button "b<i>", "b<i>-off" when disabled.
  std::string Panel(uint32_t n) const {
    const FrId panel = FrGetChild(content_, int32_t(n));
    if (!panel) return "none";
    std::string out = FrHasHandler(panel, UiCtlTipProc) ? "tip" : "plain";
    const FrId text = FrGetChild(panel, GM_MISSION_PANEL_TEXT);
    out += " " + (text ? Text(text) : std::string("-"));
    const FrId clock = FrGetChild(panel, GM_MISSION_PANEL_CLOCK);
    out += " " + (clock ? Clock(Text(clock)) : std::string("-"));
    for (int32_t i = 0; i < GM_MISSION_PANEL_BUTTONS; ++i)
      if (const FrId b = FrGetChild(panel, i)) out += " b" + std::to_string(i) + (FrIsEnabled(b) ? "" : "-off");
    return out;
  }
  // Panels 1 to 3 and whether the score box shows: "1|2|3|score".
  std::string Panels() const {
    const FrId score = FrGetChild(content_, GM_MISSION_CHILD_SCORE);
    return Panel(1) + " | " + Panel(2) + " | " + Panel(3) + " | " +
           (score && FrIsVisible(score) ? "score" : "no score");
  }

  // An encoded text of its own (the builders answer in scratch buffers).
  static std::u16string T(uint32_t id) { return TextFromId(id); }

  static void PartyMessage(const wchar* text, uint32_t flag, uint32_t seconds) {
    GameEvtPartyMessageRec rec{text, flag, seconds};
    GameEvtSend<GameEvtPartyMessage>(&rec);
  }
  static void Tourn(const wchar* text, uint32_t bits, uint32_t value, uint32_t seconds) {
    GameEvtMissionTournNoticeRec rec{text, bits, value, seconds};
    GameEvtSend<GameEvtMissionTournNotice>(&rec);
  }
  static void MissionClock(uint32_t bit0, uint32_t bit1, const wchar* caption) {
    GameEvtMissionClockRec rec{bit0, bit1, caption};
    GameEvtSend<GameEvtMissionClock>(&rec);
  }

  // A text control's source text, through the encoded-string spy.
  static std::string Text(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : "";
  }
  // The clock's text "31896{8:"00",9:"45"}" as "00:45".
  static std::string Clock(const std::string& spy) {
    std::string out;
    for (size_t q = spy.find('"'); q != std::string::npos; q = spy.find('"', spy.find('"', q + 1) + 1)) {
      const size_t end = spy.find('"', q + 1);
      if (end == std::string::npos) break;
      out += (out.empty() ? "" : ":") + spy.substr(q + 1, end - q - 1);
    }
    return out;
  }
  // "(x, y) w x h" in the parent.
  static std::string Rect(FrId f) {
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    char out[96];
    std::snprintf(out, sizeof out, "(%g, %g) %g x %g", double(pos.x), double(pos.y), double(size.x), double(size.y));
    return out;
  }
  // A progress bar's value and maximum, "value/maximum".
  static std::string Bar(FrId bar) {
    return std::to_string(CtlGetMsg(bar, 70, 0, 0)) + "/" + std::to_string(CtlGetMsg(bar, 71, 0, 0));
  }

  // The bar messages a spied frame gets from now on (72-74, 76, 80-84, not
  // the drawing ones a bar sends itself): "<message>:<value>" (73's float,
  // 76 its text's spy, the others their first parameter).
  static std::vector<std::string>& Spied() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Spy(FrId frame) { FrAddHandler(frame, SpyProc, 0); }
  static std::vector<std::string> TakeSpied() { return std::move(Spied()); }

  // What the tournament windows answer to the busy query.
  static uint32_t& Busy() {
    static uint32_t busy = 0;
    return busy;
  }

  GmMissionStub peers;

 private:
  static uint32_t SpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const uint32_t m = msg->message;
    if ((m >= 72 && m <= 76 && m != 75) || (m >= 80 && m <= 84)) {
      std::string value;
      if (m == 73)
        value = std::to_string(int(*reinterpret_cast<const float*>(p1)));
      else if (m == 76)
        value = GmTextSpy(reinterpret_cast<const wchar*>(p1));
      else
        value = std::to_string(uint32_t(p1));
      Spied().push_back(std::to_string(m) + ":" + value);
    }
    return FrCallNextProc(msg, p1, p2);
  }
  static uint32_t BusyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_ATTACH) FrListen(msg->frameId, GameEvtGmAutoTournBusyQuery::kNumber);
    if (msg->message == GameEvtGmAutoTournBusyQuery::kNumber) {
      *GameEvtRecordOf<GameEvtGmAutoTournBusyQuery>(p1)->busy = Busy();
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  FrId container_ = 0, content_ = 0, busy_ = 0;
};
using GmMissionKit = GmMissionKitOf<GmUiKit>;
