// The observer match browser: the matches the server offers for observing in
// collapsible categories, the observe request for the selected one, and the
// automatic pane that picks another match every 15 seconds.
//
// The list of matches is the mission client's; the window asks for it every
// 15 seconds and rebuilds its list from it, keeping the frames of matches it
// already shows.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiReconnectApi.h"

#include <algorithm>

namespace {

// Keeps a list of observable matches in step with the mission client and sends an observe request
// for the selected one. A list event reaches ObGameSelect::OnControl, whose Rebuild() changes the
// list by difference and then hands the closed and open ids to the pick history through
// Snapshot(). The pane counts down by itself and notifies the window, which picks a match, tries
// to observe it and has to restart the pane. The button and the automatic pick meet in Observe(),
// where selected_ and pending_ decide whether a request may go out.
constexpr uint32_t kOsTextStyle = 0x100, kOsEmptyStyle = 0x20000, kOsPaneStyle = 0x100, kOsButtonStyle = 0x20100;
constexpr uint32_t kOsCheckStyle = 0x8300, kOsLineStyle = 0x24300, kOsLineTextStyle = 7;
constexpr uint32_t kOsPlaceStrip = 0x130, kOsPlaceButton = 0x89, kOsPlaceFill = 0x60;
constexpr uint32_t kOsTextClose = 40, kOsTextSpace = 8;
constexpr uint32_t kOsFirstEvent = 0x10000000;
constexpr float kOsWidth = 420, kOsHeight = 480;

// ---- Automatic-observe pane ------------------------------------------------------------------
class ObGameListPane : public UiCtlInstance {
 public:
  // Start() is called here next to checking the box, so the countdown does not depend on that
  // message coming back as a notification. A second Start() would merely reset the countdown,
  // since the line is created only when it is missing.
  void OnAttach(uintptr_t) override {
    const FrId box = FrCreate(frameId, kOsCheckStyle, OB_PANE_CHECK, UiCtlBtnProc,
                              reinterpret_cast<uintptr_t>(TextFromId(OB_PANE_TEXT_CHECK)), u"Auto");
    if (PrGetBool(OB_PANE_PREF_AUTO)) {
      CtlSendMsg71(box, 1);
      Start();
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != OB_PANE_CHECK) return;
    if (n->code == CTL_NOTIFY_BTN_CHECKED) {
      Start();
      PrSetBool(OB_PANE_PREF_AUTO, 1);
    } else if (n->code == CTL_NOTIFY_BTN_UNCHECKED) {
      // The line's existence is the running flag that OnTick() and OnControl() test, so it must go
      // together with the ticks. If it stayed, a restart from the window would bring the countdown
      // back with the box unchecked.
      FrUnlisten(frameId, FR_BCAST_TICK);
      if (const FrId line = FrGetChild(frameId, OB_PANE_LINE)) FrDestroy(line);
      FrRequestLayout(frameId);
      PrSetBool(OB_PANE_PREF_AUTO, 0);
    }
  }

  // The countdown runs upwards from a negative value: it starts at -15 and ends when
  // UiTimerSeconds() reaches 0. The text is rewritten only on ticks for which UiTimerAdd() returns
  // true.
  void OnTick(uintptr_t p) override {
    const auto* tick = reinterpret_cast<const FrTickRec*>(p);
    if (!tick || !FrGetChild(frameId, OB_PANE_LINE)) return;
    if (UiTimerAdd(&countdown_, tick->smoothed)) Line();
    if (UiTimerSeconds(countdown_) >= 0) {
      // Listening stops before the parent is told, so one expiry gives one notification. The line
      // stays on screen and the countdown rests until the window sends OB_PANE_MSG_RESTART or
      // Start() runs again.
      FrUnlisten(frameId, FR_BCAST_TICK);
      FrNotifyParent(frameId, OB_NOTIFY_COUNTDOWN, 0, 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, OB_PANE_CHECK), kOsPlaceStrip, &r, nullptr);
    if (const FrId line = FrGetChild(frameId, OB_PANE_LINE)) {
      // Leaves a gap of one text line under the check box, whose strip is already off the
      // rectangle. OnPreferredSize() counts the same gap, and the two have to agree.
      FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
      FrPlaceInRect(line, kOsPlaceStrip, &r, nullptr);
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // An available width of 0 is taken as no limit, and the height is always left open.
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    FrMeasureInRect(FrGetChild(frameId, OB_PANE_CHECK), kOsPlaceStrip, &r, &used, nullptr);
    if (const FrId line = FrGetChild(frameId, OB_PANE_LINE)) {
      used.y += FrGetLineHeight(frameId);
      r.y1 -= FrGetLineHeight(frameId);
      FrMeasureInRect(line, kOsPlaceStrip, &r, &used, nullptr);
    }
    *rec->answer = used;
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    // Without the line the automatic mode is off and the restart is dropped. With it, the pane
    // must listen again, because OnTick() stopped the ticks at zero.
    if (message == OB_PANE_MSG_RESTART && FrGetChild(frameId, OB_PANE_LINE)) {
      UiTimerSet(&countdown_, -OB_PANE_COUNTDOWN_SECONDS);
      FrListen(frameId, FR_BCAST_TICK);
      Line();
    }
    return 0;
  }

 private:
  void Start() {
    UiTimerSet(&countdown_, -OB_PANE_COUNTDOWN_SECONDS);
    FrListen(frameId, FR_BCAST_TICK);
    // Line() finds this child by its id, so it has to exist before the text is set. The layout
    // request that follows makes room for it.
    if (!FrGetChild(frameId, OB_PANE_LINE)) {
      const FrId line = FrCreate(frameId, kOsLineStyle, OB_PANE_LINE, CtlTextProc, 0, u"Countdown");
      FrSetTextStyle(line, kOsLineTextStyle);
    }
    Line();
    FrRequestLayout(frameId);
  }

  void Line() {
    // The time goes to UiTimerFormat() as it is kept, as a negative number: 12 seconds before the
    // end it is -12.
    const wchar* text = TextConcat(TextFromId(OB_PANE_TEXT_LINE), TextFormatId(kOsTextSpace, 7, u" ", 0));
    CtlTextSetText(FrGetChild(frameId, OB_PANE_LINE), TextConcat(text, UiTimerFormat(UiTimerSeconds(countdown_))));
  }

  // Seconds, negative while time remains. It is set before the line is created, so no tick is
  // counted from the initial 0.
  float countdown_ = 0;
};

// ---- The browser -----------------------------------------------------------------------------
class ObGameSelect : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kOsTextStyle, OB_SELECT_HEADING, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFromId(OB_SELECT_TEXT_HEADING)), u"TxtHeading");
    CtlViewContentRec empty{0, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(OB_SELECT_TEXT_EMPTY))};
    const FrId view = FrCreate(frameId, kOsEmptyStyle, OB_SELECT_EMPTY, UiCtlViewProc, reinterpret_cast<uintptr_t>(&empty),
                               u"TxtEmpty");
    FrAddHandler(view, UiCtlPanelProc, 0);
    FrCreate(frameId, kOsPaneStyle, OB_SELECT_PANE, ObGameListPaneProc, 0, u"AutoPane");
    // The list starts hidden with the empty text in its place, and Rebuild() swaps them once there
    // are matches. It still takes and answers messages while hidden.
    FrShow(FrCreate(frameId, 0, OB_SELECT_LIST, ObGameListProc, 0, u"List"), 0);
    FrCreate(frameId, kOsButtonStyle, OB_SELECT_CLOSE, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kOsTextClose)),
             u"BtnClose");
    FrCreate(frameId, kOsButtonStyle, OB_SELECT_OBSERVE, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(OB_SELECT_TEXT_OBSERVE)), u"BtnObserve");
    // The window listens before it asks, so that the answer to the first request below is not
    // missed.
    FrListen(frameId, GameEvtMissionObserveAnswered::kNumber);
    FrListen(frameId, GameEvtMissionObserverList::kNumber);
    FrSetMinSize(frameId, uint32_t(kOsWidth), uint32_t(kOsHeight));
    Button();
    FrSetTimer(frameId, 0, OB_SELECT_LIST_SECONDS);
    MsCliObsRequestList();
  }

  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (!rec || rec->id != 0) return;
    MsCliObsRequestList();
    // The timer is armed again by hand at each firing, which keeps the requests coming for as long
    // as the window exists.
    FrRestartTimer(frameId, 0, OB_SELECT_LIST_SECONDS);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    // The child must be told apart before the code, because the codes overlap:
    // OB_NOTIFY_CATEGORY_TOGGLED from the list and OB_NOTIFY_COUNTDOWN from the pane are both 6.
    switch (n->childId) {
      case OB_SELECT_LIST:
        if (n->code == OB_NOTIFY_CATEGORY_TOGGLED) {
          // A toggle changes only which ids count as closed. A full snapshot would also prune and
          // reshuffle the pick queue, which is left to Rebuild().
          Snapshot(false);
        } else if (n->code == OB_NOTIFY_DOUBLE) {
          // The double click is passed to the Observe button as message 70, not turned into a
          // direct call of Observe().
          FrSendMsg(Kid(OB_SELECT_OBSERVE), 70, 0, 0);
        } else if (n->code == OB_NOTIFY_SELECTION) {
          selected_ = uint32_t(n->p1);
          Button();
        }
        return;
      case OB_SELECT_CLOSE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) FrClose(frameId);
        return;
      case OB_SELECT_OBSERVE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Observe();
        return;
      case OB_SELECT_PANE:
        if (n->code == OB_NOTIFY_COUNTDOWN) AutoPick();
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const float line = FrGetLineHeight(frameId);
    FrPlaceInRect(Kid(OB_SELECT_HEADING), kOsPlaceStrip, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    FrPlaceInRect(Kid(OB_SELECT_PANE), kOsPlaceStrip, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    FrSizeSpec spec{};
    spec.flags = 4;
    spec.width = OB_SELECT_BUTTON_MIN_WIDTH;
    float rowHeight = 0;
    // Placing the buttons side by side uses up the rectangle's width, so its edges are saved here
    // and put back for the list. The row is as high as its taller button: with preferred heights
    // of 24 and 28 and a bottom edge at 0, the list begins at 28.
    const float x0 = r.x0, x1 = r.x1;
    for (int32_t id : {OB_SELECT_CLOSE, OB_SELECT_OBSERVE}) {
      FrPlaceInRect(Kid(id), kOsPlaceButton, &r, &spec);
      rowHeight = std::max(rowHeight, FrGetPreferredSize(Kid(id), Vec2{0, 0}).y);
    }
    r.x0 = x0, r.x1 = x1;
    // The cap at the top edge gives a window too short for the row an empty list rectangle instead
    // of an inverted one.
    r.y0 = std::min(r.y0 + rowHeight, r.y1);
    // The list and the empty text share one rectangle because only one of them is shown at a time.
    FrPlaceInRect(Kid(OB_SELECT_LIST), kOsPlaceFill, &r, nullptr);
    FrPlaceInRect(Kid(OB_SELECT_EMPTY), kOsPlaceFill, &r, nullptr);
  }

  // What the layout above needs: the two strips with a line under each, the
  // button row and the list. Nothing measured leaves the frame's own answer.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const Vec2 avail{rec->availWidth, 0};
    const float line = FrGetLineHeight(frameId);
    Vec2 used{0, 0};
    for (int32_t id : {OB_SELECT_HEADING, OB_SELECT_PANE}) {
      const Vec2 s = FrGetPreferredSize(Kid(id), avail);
      used.x = std::max(used.x, s.x);
      used.y += s.y + line;
    }
    float rowWidth = 0, rowHeight = 0;
    for (int32_t id : {OB_SELECT_CLOSE, OB_SELECT_OBSERVE}) {
      const Vec2 s = FrGetPreferredSize(Kid(id), Vec2{0, 0});
      rowWidth += std::max(s.x, OB_SELECT_BUTTON_MIN_WIDTH);
      rowHeight = std::max(rowHeight, s.y);
    }
    const Vec2 list = FrGetPreferredSize(List(), avail);
    used.x = std::max({used.x, rowWidth, list.x});
    used.y += rowHeight + list.y;
    if (used.x > 0 || used.y > 0) *rec->answer = used;
  }

  // Game events arrive as messages that carry the event's number. ObserveSelectDispatch lets them
  // through to here because it keeps back only control messages below kOsFirstEvent.
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == GameEvtMissionObserverList::kNumber) {
      Rebuild();
    } else if (message == GameEvtMissionObserveAnswered::kNumber) {
      pending_ = false;
      // The match is entered: the browser's work is done, and its automatic
      // pane must not ask for another match while the player observes.
      if (MsCliTestMissionFlag4()) {
        FrClose(frameId);
        return 0;
      }
      // Without the mission flag the answer did not lead into a match, so the button is freed for
      // another attempt.
      Button();
    }
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Kid(OB_SELECT_LIST); }

  // Has to follow a change of selected_ or pending_, since the button does not watch either of
  // them.
  void Button() { FrEnable(Kid(OB_SELECT_OBSERVE), selected_ && !pending_ ? 1 : 0); }

  // The list fills the array through the pointer while FrSendMsg() runs, so the ids are there when
  // it returns. They are sorted because Rebuild() searches them by halves; a repeated id stays in
  // the result.
  Array<uint32_t> Collect(uint32_t mode) const {
    Array<uint32_t> ids;
    FrSendMsg(List(), OB_LIST_MSG_COLLECT, mode, reinterpret_cast<uintptr_t>(&ids));
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The pick history's closed snapshot, and with `full` the open matches too.
  void Snapshot(bool full) {
    // With full unset the open array is empty, which does not mean that no match is open:
    // ObPickRefresh() then ignores it and leaves the queue as it is.
    const Array<uint32_t> closed = Collect(OB_COLLECT_CLOSED);
    const Array<uint32_t> open = full ? Collect(OB_COLLECT_OPEN) : Array<uint32_t>{};
    ObPickRefresh(closed.Data(), closed.Count(), open.Data(), open.Count(), full);
  }

  // Works by difference, so that entries which stay are not touched. With 3, 5 and 9 shown and 5,
  // 9 and 12 listed, 3 is removed and 12 is added. Both arrays must be sorted, for the binary
  // searches and for skipping repeated ids, which then lie side by side.
  void Rebuild() {
    const Array<uint32_t> shown = Collect(OB_COLLECT_ALL);
    Array<uint32_t> listed;
    for (uint32_t i = 0, n = MsCliObsMatchCount(); i < n; ++i)
      if (const MsCliObserverMatch* m = MsCliObsMatchAt(i)) listed.Add(m->id);
    std::sort(listed.begin(), listed.end());
    for (uint32_t i = 0; i < shown.Count(); ++i) {
      if (i && shown[i] == shown[i - 1]) continue;
      if (!std::binary_search(listed.begin(), listed.end(), shown[i])) FrSendMsg(List(), OB_LIST_MSG_REMOVE, shown[i], 0);
    }
    for (uint32_t i = 0; i < listed.Count(); ++i) {
      if (i && listed[i] == listed[i - 1]) continue;
      if (!std::binary_search(shown.begin(), shown.end(), listed[i])) FrSendMsg(List(), OB_LIST_MSG_ADD, listed[i], 0);
    }
    // Taken after the removals and additions, so that the pick history sees the list as it now
    // stands.
    Snapshot(true);
    if (!selected_) {
      // Stays 0 if the list has nothing to select, and the window then goes on without a
      // selection. A selection already made is kept; Observe() checks that its match still exists.
      uint32_t first = 0;
      FrSendMsg(List(), OB_LIST_MSG_SELECT_FIRST, 0, reinterpret_cast<uintptr_t>(&first));
      selected_ = first;
    }
    FrShow(List(), listed.Count() ? 1 : 0);
    FrShow(Kid(OB_SELECT_EMPTY), listed.Count() ? 0 : 1);
    // A request the server never answered stops blocking the button.
    if (pending_ && TimeGetMs() - pendingSince_ >= OB_SELECT_PENDING_MS) pending_ = false;
    Button();
  }

  // Does nothing without a selection, while a request is pending or once the mission flag is set.
  // AutoPick() calls it without going through the button, so the disabled button alone would not
  // be enough.
  void Observe() {
    if (!selected_ || pending_ || MsCliTestMissionFlag4()) return;
    // The list may have changed since the selection was made.
    if (!MsCliObsFindMatch(selected_)) {
      LogMsg(2, "ObGameSelect: match %u left the list before it was observed", selected_);
      FrSendMsg(List(), OB_LIST_MSG_REMOVE, selected_, 0);
      // With the selection empty, the next Rebuild() asks the list for its first match.
      selected_ = 0;
      Button();
      return;
    }
    // Set before the request goes out, so that the answer always finds it set. An unanswered
    // request is given up only during a Rebuild(): if it was sent 5 seconds after a refresh, the
    // next one comes at 10 seconds and keeps it, and the one at 25 seconds drops it.
    pending_ = true;
    pendingSince_ = TimeGetMs();
    Button();
    MsCliObsRequestObserve(selected_);
  }

  // The pane has stopped its own ticks when this runs, so both ways out must send
  // OB_PANE_MSG_RESTART, or no further automatic pick would follow.
  void AutoPick() {
    const uint32_t pick = ObPickNext();
    // The history is only as fresh as the last snapshot, so the pick is looked up again in the
    // client's list. If there is none, the pane simply waits another 15 seconds.
    if (!pick || !MsCliObsFindMatch(pick)) {
      FrSendMsg(Kid(OB_SELECT_PANE), OB_PANE_MSG_RESTART, 0, 0);
      return;
    }
    selected_ = pick;
    Button();
    Observe();
    FrSendMsg(Kid(OB_SELECT_PANE), OB_PANE_MSG_RESTART, 0, 0);
  }

  // A match id with 0 for none, and the time of the last request, which counts only while pending_
  // is set.
  uint32_t selected_ = 0, pendingSince_ = 0;
  bool pending_ = false;
};

// The constant exists for its initializer, which registers the window's procedure during static
// initialization.
const bool s_obSelectFilled = (GmWindowsFill({.ObserveSelectProc = ObserveSelectDispatch}), true);

}  // namespace

uint32_t ObGameListPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ObGameListPane>(msg, p1, p2);
}

uint32_t ObserveSelectDispatch(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The dialog frame below owns the control messages; the window's own are game events.
  if (msg->message >= FR_MSG_FIRST_CONTROL && msg->message < kOsFirstEvent) return FrCallNextProc(msg, p1, p2);
  // The procedures below must run first because they write the answer that is then raised to the
  // minimum, each direction by itself: 300 by 600 becomes 420 by 600.
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    const uint32_t answer = FrCallNextProc(msg, p1, p2);
    if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
      *rec->answer = Vec2{std::max(rec->answer->x, kOsWidth), std::max(rec->answer->y, kOsHeight)};
    return answer;
  }
  return UiCtlInstanceProc<ObGameSelect>(msg, p1, p2);
}
