// The mission status window's content: the map's score box and up to three
// status panels (1 the party's, 2 the tournament's, 3 the mission clock),
// each a line of text, an optional clock and up to three buttons.
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>

// Turns party, tournament and mission clock events into panels and works out where they and the
// score box go. GmMissionStatus translates each event into a panel record; Make replaces the panel
// of that number and sends it the record, from which the panel builds its text, clock and buttons.
// From then on the panel's own timer runs the clock and may rebuild the buttons. Each replacement
// or removal ends in Changed, which settles the score box and requests a layout. Layout and
// preferred size both go through Arrange, so they agree.
GmMissionArrangement GmMissionArrange(Vec2 size, const bool present[GM_MISSION_PANELS],
                                      const Vec2 panelSize[GM_MISSION_PANELS], bool scoreShown, Vec2 scoreSize) {
  GmMissionArrangement a{};
  const float w = size.x, h = size.y, c = w / 2;
  uint32_t count = 0;
  float widest = 0, tallest = 0, widths = 0, heights = 0;
  for (uint32_t i = 0; i < GM_MISSION_PANELS; ++i) {
    if (!present[i]) continue;
    ++count;
    widest = std::max(widest, panelSize[i].x), tallest = std::max(tallest, panelSize[i].y);
    widths += panelSize[i].x, heights += panelSize[i].y;
  }
  const float gaps = count > 1 ? GM_MISSION_GAP * float(count - 1) : 0;
  float band = 0;
  Vec2 preferred{0, 0};
  // The score box's shape picks the arrangement: wider than tall gives a row, anything else a
  // stack, including the zero size of a missing box.
  if (scoreSize.x > scoreSize.y) {
    // Side by side around the centre, against the edge at y = h.
    const float half = GM_MISSION_GAP / 2;
    const Vec2* s = panelSize;
    float x[GM_MISSION_PANELS] = {};
    if (count == 1) {
      // All three slots are computed, though one panel is present; the caller places only present
      // panels, so the other values do not matter.
      for (uint32_t i = 0; i < GM_MISSION_PANELS; ++i) x[i] = c - s[i].x / 2;
    } else if (count == GM_MISSION_PANELS) {
      // Panel 2 sits exactly in the centre and the others are set outward from its edges, so
      // unequal widths leave the row off centre as a whole.
      x[1] = c - s[1].x / 2;
      x[0] = x[1] - GM_MISSION_GAP - s[0].x;
      x[2] = x[1] + s[1].x + GM_MISSION_GAP;
    } else {
      // Two panels meet at the centre with 5 on each side. Panel 1 keeps left and panel 3 right,
      // while panel 2 takes the side that is free. For w = 800 and panels 1 and 2 of widths 200
      // and 150, x is 195 and 405, leaving a gap of 10.
      x[0] = c - s[0].x - half;
      x[2] = c + half;
      x[1] = present[0] ? c + half : c - s[1].x - half;
    }
    for (uint32_t i = 0; i < GM_MISSION_PANELS; ++i) a.panel[i] = {x[i], h - s[i].y};
    band = tallest + GM_MISSION_GAP;
    preferred = {widths + gaps, tallest};
  } else {
    // Stacked from the top: panels 1, 3, 2.
    float run = h;
    for (uint32_t i : {0u, 2u, 1u}) {
      if (!present[i]) continue;
      a.panel[i] = {(w - panelSize[i].x) / 2, run - panelSize[i].y};
      run -= panelSize[i].y + GM_MISSION_GAP;
      band += panelSize[i].y + GM_MISSION_GAP;
    }
    preferred = {widest, heights + gaps};
  }
  // A hidden score box adds nothing to the preferred height, although its position is still
  // computed below.
  if (scoreShown) preferred.y += scoreSize.y + GM_MISSION_GAP;
  a.score = {(w - scoreSize.x) / 2, h - band - scoreSize.y};
  // The answer is never smaller than the size offered, so the content fills its container and
  // grows only when the panels need more.
  a.preferred = {std::max(preferred.x, w), std::max(preferred.y, h)};
  return a;
}

namespace {

constexpr uint32_t kGmMissionButtonStyle = 0x20300, kGmMissionClockStyle = 0x80300, kGmMissionTextStyle = 0x4300;
constexpr int32_t kGmMissionTextLook = 8;
constexpr uint32_t kGmMissionTint = 0x40FF0000u;  // bytes 0, 0, 255, 64
constexpr float kGmMissionBlink = 0.5f;
constexpr uint32_t kGmMissionTimer = 0;
constexpr uint32_t kGmMissionNotifyButton = 6;
// Placement code 274: against the top, centred, its height taken off.
constexpr uint32_t kGmMissionPlace = FR_PLACE_MAX_Y | FR_PLACE_CENTRE | FR_PLACE_USE_Y;
constexpr float kGmMissionMeasureRoom = 1.0e6f;
constexpr uint32_t kGmMissionOutpostKind = 4;

// The margins of a panel without the tip background.
constexpr FrProc kGmMissionPlainMargins = GmMissionMarginsProc<7, 9, 7, 9>;

class GmMissionStatusPanel : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrListen(frameId, GameEvtGmAutoTournBusy::kNumber);
    FrSetMouseMask(frameId, 0, ~0u);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->code != kGmMissionNotifyButton) return;
    switch (rec->childId) {
      case 0: GameEvtSend<GameEvtGmMissionButton>(value_); return;
      case 1:
        // The button is disabled before the search is reset, so a second click does not repeat the
        // reset. A later record builds it anew, enabled.
        if (const FrId button = FrGetChild(frameId, 1)) FrEnable(button, 0);
        GmMissionPeersGet().ResetSearch();
        return;
      case 2: GameEvtSend<GameEvtGmAutoTournOpen>(value_); return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect{0, 0, size[0], size[1]};
    Walk(&rect, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // Without an offered width the panel measures in practically unlimited room; the height is
    // unlimited in either case, so the answer is what the children need.
    FrRect rect{0, 0, rec->availWidth > 0 ? rec->availWidth : kGmMissionMeasureRoom, kGmMissionMeasureRoom};
    Vec2 running{0, 0};
    Walk(&rect, &running);
    *rec->answer = running;
  }

  void OnTimer(uintptr_t p) override {
    const auto* timer = reinterpret_cast<const FrTimerRec*>(p);
    if (timer->id != kGmMissionTimer || clock_ == GM_MISSION_CLOCK_NONE) return;
    switch (clock_) {
      // Both counting clocks use the time that really elapsed, not the nominal 0.25 s, and the
      // count-down stops at 0. The mission clock is read afresh each time, so it cannot drift.
      case GM_MISSION_CLOCK_DOWN: seconds_ = std::max(0.0, seconds_ - double(timer->elapsed)); break;
      case GM_MISSION_CLOCK_UP: seconds_ += double(timer->elapsed); break;
      default: seconds_ = double(GmMissionPeersGet().MissionClockMs()) * 0.001; break;
    }
    Display(false);
    // The timer is set again after each pass; the early return for a panel without a clock
    // therefore lets it run out.
    FrSetTimer(frameId, kGmMissionTimer, GM_MISSION_CLOCK_PERIOD);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    if (message == GameEvtGmAutoTournBusy::kNumber) {
      if (const FrId button = FrGetChild(frameId, 2)) FrEnable(button, GameEvtValueOf<GameEvtGmAutoTournBusy>(p1) == 0);
      return 0;
    }
    if (message == GM_MISSION_PANEL_MSG_DATA) Data(*reinterpret_cast<const GmMissionPanelRec*>(p1));
    return 0;
  }

 private:
  void Data(const GmMissionPanelRec& rec) {
    flags_ = uint8_t(rec.flags);
    value_ = rec.value;
    // The first record decides the background for the panel's lifetime, because handlers are added
    // on top of one another and a second one would apply its margins again.
    if (!background_) {
      background_ = (flags_ & GM_MISSION_FLAG_TIP) ? UiCtlTipProc : kGmMissionPlainMargins;
      FrAddHandler(frameId, background_, 0);
      if ((flags_ & GM_MISSION_FLAG_TIP) && (flags_ & GM_MISSION_FLAG_RED))
        FrSendMsg(frameId, UI_CTL_MSG_SET_TINT, kGmMissionTint, 0);
    }
    uint32_t clock = rec.clock;
    // The server's record may pair a time with no clock, or a count-down with nothing to count.
    if (clock == GM_MISSION_CLOCK_NONE && rec.seconds != 0)
      LogMsg(2, "GmMissionStatusPanel: a time of %u s without a clock, ignored", rec.seconds);
    if (clock == GM_MISSION_CLOCK_DOWN && rec.seconds == 0) {
      LogMsg(2, "GmMissionStatusPanel: a count-down from 0 s, shown without a clock");
      clock = GM_MISSION_CLOCK_NONE;
    }
    if (clock > GM_MISSION_CLOCK_MISSION) {
      LogMsg(2, "GmMissionStatusPanel: clock kind %u unknown, shown without a clock", clock);
      clock = GM_MISSION_CLOCK_NONE;
    }
    clock_ = clock;
    if (clock_ == GM_MISSION_CLOCK_NONE) {
      // The clock's text and its timer go together, so no tick is left running for a clock that is
      // no longer shown.
      if (const FrId c = FrGetChild(frameId, GM_MISSION_PANEL_CLOCK)) FrDestroy(c);
      FrKillTimer(frameId, kGmMissionTimer);
    } else {
      if (!FrGetChild(frameId, GM_MISSION_PANEL_CLOCK)) Text(GM_MISSION_PANEL_CLOCK, kGmMissionClockStyle);
      // A count-down starts from the record, a count-up from 0, and the mission clock from its
      // milliseconds, so 90500 becomes 90.5 s.
      seconds_ = clock_ == GM_MISSION_CLOCK_DOWN ? double(rec.seconds)
                 : clock_ == GM_MISSION_CLOCK_UP ? 0.0
                                                 : double(GmMissionPeersGet().MissionClockMs()) * 0.001;
      FrRestartTimer(frameId, kGmMissionTimer, GM_MISSION_CLOCK_PERIOD);
    }
    FrId text = FrGetChild(frameId, GM_MISSION_PANEL_TEXT);
    if (rec.text && rec.text[0]) {
      if (!text) text = Text(GM_MISSION_PANEL_TEXT, kGmMissionTextStyle);
      CtlTextSetText(text, rec.text);
    } else if (text) {
      FrDestroy(text);
    }
    Buttons();
    // The display is forced because a newly made clock has no text yet, even if the rounded time
    // equals the one shown last. It follows Buttons since it may find the last 30 seconds already
    // reached and build them again.
    if (clock_ != GM_MISSION_CLOCK_NONE) Display(true);
    FrRequestLayout(frameId);
  }

  FrId Text(int32_t id, uint32_t style) {
    const FrId text = FrCreate(frameId, style, id, CtlTextProc, 0, nullptr);
    FrSetTextStyle(text, kGmMissionTextLook);
    CtlSendMsg(text, 75, uintptr_t(kGmMissionTextLook));
    return text;
  }

  void Buttons() {
    // The old buttons go first, as the new ones reuse their child ids 0 to 2. Building all anew is
    // also how blinking starts or stops, since it is set only at creation.
    for (int32_t i = 0; i < GM_MISSION_PANEL_BUTTONS; ++i)
      if (const FrId b = FrGetChild(frameId, i)) FrDestroy(b);
    static constexpr uint32_t kFlag[GM_MISSION_PANEL_BUTTONS] = {GM_MISSION_FLAG_BUTTON0, GM_MISSION_FLAG_BUTTON1,
                                                                 GM_MISSION_FLAG_BUTTON2};
    for (int32_t i = 0; i < GM_MISSION_PANEL_BUTTONS; ++i) {
      if (!(flags_ & kFlag[i])) continue;
      const FrId b = FrCreate(frameId, kGmMissionButtonStyle, i, UiCtlBtnProc, 0, nullptr);
      CtlBtnSetText(b, TextFromId(GM_MISSION_BUTTON_TEXT[i]));
      if (i == 0 && (flags_ & GM_MISSION_FLAG_LAST30)) {
        float blink = kGmMissionBlink;
        CtlSendMsg(b, 77, reinterpret_cast<uintptr_t>(&blink));
      }
      if (i == 2) {
        // The busy event reports later changes only, so a new button asks for the present state.
        // The query carries the address of this local for the answer; if nobody answers it stays 0
        // and the button is enabled.
        uint32_t busy = 0;
        GameEvtGmAutoTournBusyQueryRec query{&busy};
        GameEvtSend<GameEvtGmAutoTournBusyQuery>(&query);
        FrEnable(b, busy == 0);
      }
    }
  }

  void Display(bool force) {
    // The timer runs four times a second, but the text is set only when the rounded second
    // changes: 12.4 and 12.1 both show 12.
    const auto rounded = int64_t(std::llround(seconds_));
    if (force || rounded != shown_) {
      shown_ = rounded;
      if (const FrId c = FrGetChild(frameId, GM_MISSION_PANEL_CLOCK))
        CtlTextSetText(c, ConstFormatClock(uint32_t(std::min<int64_t>(rounded, UINT32_MAX))));
    }
    if (!(flags_ & GM_MISSION_FLAG_BUTTON0) || clock_ != GM_MISSION_CLOCK_DOWN) return;
    const bool last = seconds_ <= double(GM_MISSION_LAST_SECONDS);
    // The flag remembers which side of 30 s the buttons were built for, so they are rebuilt once
    // at the crossing and not on each tick. Going from 30.2 to 29.95 sets it; exactly 30 already
    // counts as last.
    if (last == ((flags_ & GM_MISSION_FLAG_LAST30) != 0)) return;
    flags_ = uint8_t(last ? flags_ | GM_MISSION_FLAG_LAST30 : flags_ & ~GM_MISSION_FLAG_LAST30);
    Buttons();
    FrRequestLayout(frameId);
  }

  // The layout and the preferred size walk the same sequence.
  void Walk(FrRect* rect, Vec2* running) {
    // A null running size means placing, otherwise measuring. Both use the same placement code and
    // shrink the same rectangle, so a step added here affects both alike. An absent child takes no
    // space.
    auto item = [&](FrId child, FrSizeSpec* spec) {
      if (!child) return;
      if (running)
        FrMeasureInRect(child, kGmMissionPlace, rect, running, spec);
      else
        FrPlaceInRect(child, kGmMissionPlace, rect, spec);
    };
    auto gap = [&] {
      if (running)
        FrInsetRectAccum(FR_PLACE_MAX_Y, rect, GM_MISSION_PANEL_GAP, running);
      else
        FrInsetRect(FR_PLACE_MAX_Y, rect, GM_MISSION_PANEL_GAP);
    };
    if (const FrId text = FrGetChild(frameId, GM_MISSION_PANEL_TEXT)) {
      // The text keeps its own width up to 300 and wraps beyond that: 180 stays 180, 420 becomes
      // 300.
      FrSizeSpec spec{1, std::min(FrGetPreferredSize(text, Vec2{0, 0}).x, GM_MISSION_TEXT_WIDTH), 0, 0, 0, 0, 0};
      item(text, &spec);
      gap();
    }
    if (const FrId clock = FrGetChild(frameId, GM_MISSION_PANEL_CLOCK)) {
      item(clock, nullptr);
      gap();
    }
    // This is the order from the top down, which differs from the child ids; no gap is put between
    // buttons.
    for (int32_t i : {2, 0, 1}) {
      FrSizeSpec spec{4, GM_MISSION_BUTTON_WIDTH, 0, 0, 0, 0, 0};
      item(FrGetChild(frameId, i), &spec);
    }
  }

  FrProc background_ = nullptr;
  uint32_t value_ = 0;
  uint8_t flags_ = 0;
  uint32_t clock_ = GM_MISSION_CLOCK_MISSION;
  double seconds_ = 0;
  // No rounded time is negative, so -1 stands for nothing shown yet.
  int64_t shown_ = -1;
};

class GmMissionStatus : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (uint32_t e : {GameEvtPartyWaiting::kNumber, GameEvtPartyMessage::kNumber, GameEvtPartyMissionState::kNumber,
                       GameEvtMissionTournNotice::kNumber, GameEvtMissionClockGone::kNumber,
                       GameEvtMissionClock::kNumber})
      FrListen(frameId, e);
    FrSetMouseMask(frameId, 0, ~0u);
    // The score box is made once and later only shown or hidden, unlike the panels, which come and
    // go.
    FrCreate(frameId, GM_MISSION_CHILD_STYLE, GM_MISSION_CHILD_SCORE, ScoreBoxProc, 0, nullptr);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const Vec2 s{size[0], size[1]};
    Arrangement a = Arrange(s);
    for (uint32_t i = 0; i < GM_MISSION_PANELS; ++i)
      if (a.present[i]) FrSetRect(Panel(i + 1), a.where.panel[i], a.sizes[i]);
    if (const FrId score = FrGetChild(frameId, GM_MISSION_CHILD_SCORE); score && a.scoreShown)
      FrSetRect(score, a.where.score, a.score);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Arrange(Vec2{rec->availWidth, rec->availHeight}).where.preferred;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    GmMissionPeers& peers = GmMissionPeersGet();
    switch (message) {
      case GM_MISSION_MSG_WAITING:
      // Both messages carry the value itself in p1, not a pointer to a record.
      case GameEvtPartyWaiting::kNumber: Waiting(uint32_t(p1)); return 0;
      case GameEvtPartyMessage::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtPartyMessage>(p1);
        if (!rec->text || !rec->text[0]) return Remove(1), 0;
        const uint32_t flags = GM_MISSION_FLAG_TIP | (rec->flag ? GM_MISSION_FLAG_BUTTON1 : 0);
        // A value of 0 selects no clock here, so the panel does not receive a count-down from 0,
        // which it would log and drop.
        Make(1, {rec->value, 0, flags, rec->text, rec->value ? GM_MISSION_CLOCK_DOWN : GM_MISSION_CLOCK_NONE, 0});
        return 0;
      }
      case GameEvtPartyMissionState::kNumber:
        // Only state 0 acts: it takes the party panel away and, if flag 6 is set, puts the waiting
        // panel in its place.
        if (GameEvtValueOf<GameEvtPartyMissionState>(p1) != 0) return 0;
        Remove(1);
        if (peers.PartyFlag6()) Waiting(1);
        return 0;
      case GameEvtMissionTournNotice::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtMissionTournNotice>(p1);
        if (!rec->text || !rec->text[0]) return Remove(2), 0;
        const uint32_t bits = rec->icon;
        // The notice's bits are mapped one by one: 5 is bits 1 and 4, which gives the red tint
        // with button 0, and button 2, on the tip background.
        const uint32_t flags = GM_MISSION_FLAG_TIP | ((bits & 2) ? GM_MISSION_FLAG_BUTTON1 : 0) |
                               ((bits & 4) ? GM_MISSION_FLAG_BUTTON2 : 0) |
                               ((bits & 1) ? GM_MISSION_FLAG_RED | GM_MISSION_FLAG_BUTTON0 : 0);
        // The notice's id travels as the panel's value, so buttons 0 and 2 broadcast which notice
        // they belong to.
        Make(2, {rec->secondsLeft, 0, flags, rec->text,
                 rec->secondsLeft ? GM_MISSION_CLOCK_DOWN : GM_MISSION_CLOCK_NONE, rec->id});
        return 0;
      }
      case GameEvtMissionClock::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtMissionClock>(p1);
        // In an outpost the party may leave the search from the clock's panel.
        const bool search = peers.InstanceType() == 0 && peers.MapKind() != kGmMissionOutpostKind &&
                            peers.HasParty() && peers.PartyFlag7();
        const uint32_t flags = (rec->flag0 ? GM_MISSION_FLAG_TIP : 0) | (search ? GM_MISSION_FLAG_BUTTON1 : 0);
        Make(3, {0, 0, flags, rec->caption, rec->flag1 ? GM_MISSION_CLOCK_NONE : GM_MISSION_CLOCK_MISSION, 0});
        return 0;
      }
      case GameEvtMissionClockGone::kNumber: Remove(3); return 0;
      default: return 0;
    }
  }

 private:
  struct Arrangement {
    bool present[GM_MISSION_PANELS];
    Vec2 sizes[GM_MISSION_PANELS];
    bool scoreShown;
    Vec2 score;
    GmMissionArrangement where;
  };

  FrId Panel(uint32_t n) const { return FrGetChild(frameId, int32_t(n)); }

  Arrangement Arrange(Vec2 size) const {
    Arrangement a{};
    for (uint32_t i = 0; i < GM_MISSION_PANELS; ++i) {
      const FrId panel = Panel(i + 1);
      a.present[i] = panel != 0;
      if (panel) a.sizes[i] = FrGetPreferredSize(panel, size);
    }
    const FrId score = FrGetChild(frameId, GM_MISSION_CHILD_SCORE);
    a.scoreShown = score && FrIsVisible(score);
    // A hidden box is measured too, because its shape still chooses between row and stack;
    // otherwise hiding it could switch the arrangement.
    if (score) a.score = FrGetPreferredSize(score, size);
    a.where = GmMissionArrange(size, a.present, a.sizes, a.scoreShown, a.score);
    return a;
  }

  void Waiting(uint32_t value) {
    GmMissionPeers& peers = GmMissionPeersGet();
    // While flag 7 is set, panel 1 is left as it is, even for a value of 0, which would otherwise
    // remove it.
    if (peers.PartyFlag7()) return;
    if (value == 0) return Remove(1);
    const wchar* leader = peers.LeaderName();
    if (!leader) {
      if (!leaderLogged_) LogMsg(2, "GmMissionStatus: waiting for a party without a member 0, not shown");
      leaderLogged_ = true;
      return;
    }
    Make(1, {0, 0, GM_MISSION_FLAG_TIP | 0x20, TextFormatId(GM_MISSION_TEXT_WAITING, 10, leader, 0),
             GM_MISSION_CLOCK_NONE, 0});
  }

  void Make(uint32_t n, const GmMissionPanelRec& rec) {
    // The old panel is destroyed first because the new one takes the same child id. The record is
    // sent within this call, so the callers may pass a temporary.
    if (const FrId old = Panel(n)) FrDestroy(old);
    const FrId panel = FrCreate(frameId, GM_MISSION_CHILD_STYLE, int32_t(n), GmMissionStatusPanelProc, 0, nullptr);
    FrSendMsg(panel, GM_MISSION_PANEL_MSG_DATA, reinterpret_cast<uintptr_t>(&rec), 0);
    Changed();
  }

  void Remove(uint32_t n) {
    if (const FrId old = Panel(n)) FrDestroy(old);
    Changed();
  }

  void Changed() {
    // Panels 1 and 2 displace the score box, while the mission clock in panel 3 appears along with
    // it. This reads the children as they are now, so it has to run after the panel was made or
    // destroyed.
    if (const FrId score = FrGetChild(frameId, GM_MISSION_CHILD_SCORE)) FrShow(score, !Panel(1) && !Panel(2));
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
  }

  bool leaderLogged_ = false;
};

}  // namespace

uint32_t GmMissionStatusProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMissionStatus>(msg, p1, p2);
}
uint32_t GmMissionStatusPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMissionStatusPanel>(msg, p1, p2);
}
