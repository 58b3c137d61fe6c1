// The tournament window: the list pane (the tournaments the mission client
// knows, sorted by start, with the selected one's detail block) and the
// view pane of one tournament, one of them shown at a time. While a group is
// shown the window asks for its data every five seconds; the mission client
// decides what reaches the server.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Tournament/AtnApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiNeighbourApi.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// ---- Context ------------------------------------------------------------------------------------
// One entry per tournament looked into: bounded by what the mission client lists.
std::unordered_map<uint32_t, uint32_t>* s_atnContext = nullptr;

constexpr uint32_t kAtnExplainStyle = 0x100, kAtnDetailStyle = 0x300;
constexpr uint32_t kAtnRowTextStyle = 0x20300, kAtnMarkerTextStyle = 2, kAtnRowTextStyleMsg = 75;
constexpr uint32_t kAtnTextOpen = 59774, kAtnTextExplain = 59773, kAtnTextDate = 61756,
                   kAtnTextMarker = 65453;

// Messages of the list pane, the list and the rows.
enum : uint32_t {
  // Numbers repeat between the groups: 70 and 71 mean one thing to the pane, another to the list
  // and a third to a row. The receiving frame decides the meaning, so a message must go to the
  // right level.
  kAtnPaneRefresh = 70,
  kAtnPaneMarkers = 71,
  kAtnListRebuild = 70,
  kAtnListMarkers = 71,
  kAtnRowNormal = 70,
  kAtnRowSelected = 71,
  kAtnRowRecord = 89,
  kAtnRowMarker = 90,
};
// The list's and the rows' notifications.
constexpr uint32_t kAtnListDouble = 6, kAtnListSelected = 7;
// A row's 7 is a click, while a 7 from the list or the pane means something else; receivers check
// which child sent it before they look at the code.
constexpr uint32_t kAtnRowClick = 7, kAtnRowDouble = 9;
// The list pane's notifications to the window: close, open (the tournament id).
constexpr uint32_t kAtnPaneClose = 6, kAtnPaneOpen = 7;

// ---- Tournament row ------------------------------------------------------------------------------
class AtnTournamentRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId highlight = FrCreate(frameId, 0, ATN_ROW_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
    FrSetLayer(highlight, -1);
    const FrId date = FrCreate(frameId, kAtnRowTextStyle, ATN_ROW_DATE, CtlTextProc, 0, nullptr);
    FrSendMsg(date, kAtnRowTextStyleMsg, 64, 0);
    AtnCategoryRowSetNormal(frameId);
  }
  // Reacts to the left button alone. Bit 0 of the double-click field picks the notification; a
  // double click travels from here through the list and the list pane to the window, which opens
  // the tournament.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft) return;
    FrNotifyParent(frameId, (mouse->doubleClick & 1) ? kAtnRowDouble : kAtnRowClick, 0, 0);
  }
  void OnHover(uintptr_t p) override { FrSendMsg(FrGetChild(frameId, ATN_ROW_HIGHLIGHT), GM_SELECTION_HIGHLIGHT, p, 0); }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    ActDlgChooseAcctRowLayout(frameId, FrRect{0, 0, size[0], size[1]});
  }
  void OnPreferredSize(uintptr_t p) override { ActDlgChooseAcctRowSize(reinterpret_cast<const FrPreferredSizeRec*>(p)); }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case kAtnRowNormal: AtnCategoryRowSetNormal(frameId); return 0;
      case kAtnRowSelected: AtnCategoryRowSetSelected(frameId); return 0;
      // The record is read during the call and its pointer is not kept, so the table may change
      // afterwards. A null record leaves the row's text as it was.
      case kAtnRowRecord: {
        const auto* t = reinterpret_cast<const MsCliTournament*>(p);
        if (!t) return 0;
        id_ = AtnField(*t, ATN_T_ID);
        const wchar* date = ConstFormatDateFor(AtnField(*t, ATN_T_START));
        CtlTextSetText(FrGetChild(frameId, ATN_ROW_DATE),
                       TextFormatId(kAtnTextDate, 10, TextFromId(AtnField(*t, ATN_T_NAME)), 11, date, 0));
        return 0;
      }
      // Safe to repeat with the same value: the marker child is created only if absent and
      // destroyed only if present, and a new layout is requested only when one of the two
      // happened.
      case kAtnRowMarker: {
        const FrId marker = FrGetChild(frameId, ATN_ROW_MARKER);
        if (p && !marker) {
          const FrId m = FrCreate(frameId, kAtnRowTextStyle, ATN_ROW_MARKER, CtlTextProc, 0, nullptr);
          FrSendMsg(m, kAtnRowTextStyleMsg, kAtnMarkerTextStyle, 0);
          CtlTextSetText(m, TextFromId(kAtnTextMarker));
          FrRequestLayout(frameId);
        } else if (!p && marker) {
          FrDestroy(marker);
          FrRequestLayout(frameId);
        }
        return 0;
      }
      default: return 0;
    }
  }

 private:
  static const wchar* ConstFormatDateFor(uint32_t secs);
  uint32_t id_ = 0;
};

// The table holds seconds since 2001 while the date formatter is given a file time, hence the
// conversion.
const wchar* AtnTournamentRow::ConstFormatDateFor(uint32_t secs) {
  return ConstFormatDate(0, TimeSecs2001ToFileTime(secs));
}

// Compares two rows by their child ids, which are tournament ids. Answers 1 when a belongs after b
// and 0 otherwise, never a negative number: with starts 200 and 100 it gives 1, with 100 and 200
// it gives 0. A row whose tournament has left the table also gives 0.
int AtnRowCompare(FrId a, FrId b) {
  const MsCliTournament* ta = MsCliGetTournamentEntry(uint32_t(FrGetChildId(a)));
  const MsCliTournament* tb = MsCliGetTournamentEntry(uint32_t(FrGetChildId(b)));
  if (!ta || !tb) return 0;
  return AtnTournamentAfter(*ta, *tb) ? 1 : 0;
}

// ---- Tournament list ------------------------------------------------------------------------------
class AtnTournamentList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kAtnDetailStyle, ATN_LIST_DETAIL, AtnTournamentDetailProc, 0, nullptr);
    CtlViewContentRec content = {0x18000, CtlFrameListSelectProc, 0};
    const FrId view =
        FrCreate(frameId, 0, ATN_LIST_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    FrAddHandler(Rows(view), UiCtlPanelBackgroundProc, 0);
    FrSendMsg(Rows(view), 84, reinterpret_cast<uintptr_t>(&AtnRowCompare), 0);
  }
  // Notifications of rows arrive wrapped: the view's record carries in p1 a pointer to the row's
  // own record. For a selection, p1 is instead the chosen row's id, which is the tournament's id.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != ATN_LIST_VIEW) return;
    if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
      if (item->code == kAtnRowDouble) FrNotifyParent(frameId, kAtnListDouble, 0, 0);
    } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
      Select(0);
    } else if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      Select(uint32_t(n->p1));
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const FrId detail = FrGetChild(frameId, ATN_LIST_DETAIL);
    const float h = FrGetPreferredSize(detail, Vec2{size[0], 0}).y;
    // The detail block may take half the height at most, so that rows stay visible. In a list 400
    // high with a line height of 20, a block of 200 is shown and the rows start at 220; a block of
    // 201 is hidden and the rows get all 400.
    const bool fits = selected_ && h <= size[1] / 2;
    FrShow(detail, fits);
    if (fits) {
      FrSetRect(detail, Vec2{0, 0}, Vec2{size[0], h});
      r.y0 += h + FrGetLineHeight(frameId);
    }
    FrPlaceInRect(FrGetChild(frameId, ATN_LIST_VIEW), 0x60, &r, nullptr);
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == kAtnListRebuild) Rebuild();
    if (message == kAtnListMarkers) Markers();
    return 0;
  }

 private:
  static FrId Rows(FrId view) { return CtlViewGetContent(view); }
  FrId Rows() const { return Rows(FrGetChild(frameId, ATN_LIST_VIEW)); }

  // The single place where the selection changes. An id the mission client no longer knows becomes
  // 0, meaning none. The detail block is told first, then laid out anew because its visibility
  // depends on the selection, and last the pane hears of it to switch its Open button.
  void Select(uint32_t id) {
    selected_ = id && MsCliGetTournamentEntry(id) ? id : 0;
    const FrId detail = FrGetChild(frameId, ATN_LIST_DETAIL);
    FrSendMsg(detail, ATN_DETAIL_SET, selected_, 0);
    if (selected_) FrSendMsg(detail, ATN_DETAIL_REFRESH, 0, 0);
    FrRequestLayout(frameId);
    FrNotifyParent(frameId, kAtnListSelected, selected_, 0);
  }

  // Brings the rows in line with the mission client's table without starting over: rows of
  // vanished tournaments are removed, known ones get their record again and new ones are added.
  // Rows that stay are kept as frames, which lets the selection survive a refresh.
  void Rebuild() {
    const FrId rows = Rows();
    // Must be taken before rows are added or removed: it decides below whether this is a first
    // filling.
    const bool wasEmpty = CtlFrameListIsEmpty(rows) != 0;
    std::vector<const MsCliTournament*> table;
    uint32_t cursor = 0;
    if (MsCliTournCount())
      while (const MsCliTournament* t = MsCliTournNext(&cursor)) {
        // Id 0 stands for "no tournament" in the selection and in the window's Show, so such an
        // entry could not be selected or opened.
        if (!AtnField(*t, ATN_T_ID)) {
          LogMsg(2, "AtnTournamentList: a tournament with id 0; not listed");
          continue;
        }
        table.push_back(t);
      }
    std::vector<uint32_t> ids;
    for (const MsCliTournament* t : table) ids.push_back(AtnField(*t, ATN_T_ID));
    // The binary searches below need the ids in ascending order; the table itself keeps the
    // client's order.
    std::sort(ids.begin(), ids.end());
    // Rows whose tournament left the table go first.
    std::vector<int32_t> gone;
    // The walk finds each next row from the current row's id, so ids to drop are only collected
    // here and removed after the walk; removing a row midway would take away the id the next step
    // starts from.
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(rows, CTL_FLIST_FIRST, 0, &id); row; row = CtlFrameListStep(rows, CTL_FLIST_NEXT, id, &id))
      if (!std::binary_search(ids.begin(), ids.end(), uint32_t(id))) gone.push_back(id);
    // A selected tournament that left takes the selection with it (the
    // selection layer would pass it to a neighbour).
    if (selected_ && !std::binary_search(ids.begin(), ids.end(), selected_)) {
      CtlSendMsg86(rows);
      Select(0);
    }
    for (int32_t g : gone) FrSendMsg(rows, 72, uint32_t(g), 0);
    for (const MsCliTournament* t : table) {
      const int32_t child = int32_t(AtnField(*t, ATN_T_ID));
      // An existing row is reused and only gets the record anew, as its name or start may have
      // changed. If adding a row fails, that tournament is skipped.
      FrId row = CtlFrameListGetItem(rows, child);
      if (!row) row = CtlFrameListAddFrame(rows, 0, child, AtnTournamentRowProc, 0);
      if (row) FrSendMsg(row, kAtnRowRecord, reinterpret_cast<uintptr_t>(t), 0);
    }
    // Handed over again after the records are in, since new rows have come in and a known
    // tournament may have another start.
    FrSendMsg(rows, 84, reinterpret_cast<uintptr_t>(&AtnRowCompare), 0);
    // Only a list that goes from empty to filled selects its first row by itself. A later refresh
    // does not, so a selection cleared above stays cleared.
    if (wasEmpty && !CtlFrameListIsEmpty(rows)) {
      int32_t first = 0;
      if (CtlFrameListStep(rows, CTL_FLIST_FIRST, 0, &first)) CtlSendMsg88(rows, uint32_t(first));
    }
    // The selection may be unchanged while the figures of its tournament are not, so the detail
    // block is refreshed in any case.
    FrSendMsg(FrGetChild(frameId, ATN_LIST_DETAIL), ATN_DETAIL_REFRESH, 0, 0);
  }

  // Sends each row a 1 or a 0, so a row also loses its marker once the player has no group there.
  // Rows created by Rebuild carry no marker yet, which is why callers ask for the markers after
  // the rebuild.
  void Markers() {
    const FrId rows = Rows();
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(rows, CTL_FLIST_FIRST, 0, &id); row; row = CtlFrameListStep(rows, CTL_FLIST_NEXT, id, &id))
      FrSendMsg(row, kAtnRowMarker, MsCliTournGetOwnGroup(uint32_t(id)) ? 1 : 0, 0);
  }

  uint32_t selected_ = 0;
};

// ---- List pane ----------------------------------------------------------------------------------
class AtnListPane : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, ATN_BUTTON_STYLE, ATN_LPANE_OPEN, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kAtnTextOpen)),
             nullptr);
    FrCreate(frameId, ATN_BUTTON_STYLE, ATN_LPANE_CLOSE, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(ATN_TEXT_CLOSE)), nullptr);
    const FrId text = FrCreate(frameId, kAtnExplainStyle, ATN_LPANE_TEXT, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextFromId(kAtnTextExplain));
    FrCreate(frameId, 0, ATN_LPANE_LIST, AtnTournamentListProc, 0, nullptr);
    // Nothing is selected yet; the list's selection notification enables the button.
    FrEnable(FrGetChild(frameId, ATN_LPANE_OPEN), 0);
  }
  // A click on Open and a double click on a row lead to the same notification, and both are
  // dropped while no tournament is selected. The selected id is a copy of the list's, kept current
  // by its notification.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == ATN_LPANE_CLOSE && n->code == ATN_CLICKED) FrNotifyParent(frameId, kAtnPaneClose, 0, 0);
    if (n->childId == ATN_LPANE_OPEN && n->code == ATN_CLICKED && selected_)
      FrNotifyParent(frameId, kAtnPaneOpen, selected_, 0);
    if (n->childId != ATN_LPANE_LIST) return;
    if (n->code == kAtnListDouble) {
      if (selected_) FrNotifyParent(frameId, kAtnPaneOpen, selected_, 0);
    } else if (n->code == kAtnListSelected) {
      selected_ = uint32_t(n->p1);
      FrEnable(FrGetChild(frameId, ATN_LPANE_OPEN), selected_ != 0);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, ATN_LPANE_TEXT), 0x130, &r, nullptr);
    r.y1 -= line;
    // The buttons are placed in a copy, which each placement may use up. The list's rectangle is
    // instead cut once by the height of the button row and a line, not once per button.
    FrRect b = r;
    float h = 0;
    for (int32_t id : {ATN_LPANE_CLOSE, ATN_LPANE_OPEN}) {
      const FrId button = FrGetChild(frameId, id);
      Vec2 want = FrGetPreferredSize(button, Vec2{0, 0});
      // Raises narrow buttons to the least width: a wanted width of 80 becomes 120, one of 150
      // stays.
      want.x = std::max(want.x, ATN_BUTTON_MIN_WIDTH);
      FrSizeSpec spec{};
      spec.flags = 3, spec.width = want.x, spec.height = want.y;
      FrPlaceInRect(button, 0x89, &b, &spec);
      h = want.y;
    }
    r.y0 += h + line;
    FrPlaceInRect(FrGetChild(frameId, ATN_LPANE_LIST), 0x60, &r, nullptr);
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    const FrId list = FrGetChild(frameId, ATN_LPANE_LIST);
    if (message == kAtnPaneRefresh) FrSendMsg(list, kAtnListRebuild, 0, 0);
    if (message == kAtnPaneMarkers) FrSendMsg(list, kAtnListMarkers, 0, 0);
    return 0;
  }
  uint32_t selected_ = 0;
};

// ---- Window -------------------------------------------------------------------------------------
constexpr uint32_t kAtnMainEvents[] = {GameEvtPartyBattleList::kNumber, GameEvtMissionTournChanged::kNumber,
                                       GameEvtMissionBracket::kNumber, GameEvtGmAutoTournBusyQuery::kNumber};

// The window's state is view_: 0 while the view pane is up, 1 while the list is, 2 until the first
// of them is shown. The shown tournament and group are set together by Show and count only in
// state 0; the handlers check the state before using them.
class AtnMain : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    FrCreate(frameId, 0, ATN_MAIN_LIST, AtnTournamentListPaneProc, 0, nullptr);
    FrCreate(frameId, 0, ATN_MAIN_VIEW, AtnViewPartiesPaneAProc, 0, nullptr);
    FrSetTitle(frameId, Title(CtlCreationDatum(p)));
    for (uint32_t e : kAtnMainEvents) FrListen(frameId, e);
    GameEvtSend<GameEvtGmAutoTournBusy>(1);
    // Comes last because it sends messages to both panes, which must exist by then.
    ShowList();
  }
  // Pairs with the busy notice sent on attach.
  void OnDetach() override { GameEvtSend<GameEvtGmAutoTournBusy>(0); }
  // The panes' codes overlap: 6 is "back" from the view pane but "close" from the list pane, and 7
  // is "close" from the one and "open" from the other. The sender's id therefore has to be checked
  // first.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == ATN_MAIN_VIEW) {
      switch (n->code) {
        case ATN_NOTIFY_BACK: ShowList(); return;
        case ATN_NOTIFY_CLOSE: Close(); return;
        // A group chosen here is not 0 and so overrides the remembered one; Show then remembers it
        // for the next visit.
        case ATN_NOTIFY_GROUP: Show(tournament_, uint32_t(n->p1)); return;
        case ATN_NOTIFY_MODE:
          FrSendMsg(View(), ATN_VIEW_MSG_MODE, n->p1, 0);
          // The list shows the new mode at once from the data held, not
          // only when the group's next data arrives (the server may send
          // none while nothing changed).
          FrSendMsg(View(), ATN_VIEW_MSG_REFRESH, 0, 0);
          FrRestartTimer(frameId, 0, ATN_REFRESH_SECONDS);
          return;
        default: return;
      }
    }
    if (n->childId == ATN_MAIN_LIST) {
      if (n->code == kAtnPaneClose)
        Close();
      else if (n->code == kAtnPaneOpen)
        Show(uint32_t(n->p1), 0);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Both panes fill the window, as only one of them is visible at a time.
    for (int32_t id : {ATN_MAIN_VIEW, ATN_MAIN_LIST}) FrSetRect(FrGetChild(frameId, id), Vec2{0, 0}, Vec2{size[0], size[1]});
  }
  // Request starts the timer again itself, which keeps the five-second rhythm going. With the list
  // up it sends nothing and merely restarts the timer.
  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (rec && rec->id == 0) Request();
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case 70: {
        // Show can destroy this window when the tournament is gone. The frame's id is copied
        // first, and after the call only that copy is used until the frame is known to exist.
        const FrId frame = frameId;
        Show(uint32_t(p), 0);
        if (FrExists(frame)) FrSendMsg(FrGetChild(frame, ATN_MAIN_VIEW), ATN_VIEW_MSG_BACK_SHOWN, 0, 0);
        return 0;
      }
      case GameEvtPartyBattleList::kNumber:
        if (view_ == 1) FrSendMsg(List(), kAtnPaneMarkers, 0, 0);
        return 0;
      case GameEvtMissionTournChanged::kNumber: {
        // A refresh that finds the shown tournament gone may close the window.
        const FrId frame = frameId;
        if (view_ == 0) {
          FrSendMsg(View(), ATN_VIEW_MSG_UPDATE, 0, 0);
          FrSendMsg(View(), ATN_VIEW_MSG_REFRESH, 0, 0);
        } else {
          // The order matters: the rebuild creates missing rows, and only then can the markers
          // reach them.
          FrSendMsg(List(), kAtnPaneRefresh, 0, 0);
          FrSendMsg(List(), kAtnPaneMarkers, 0, 0);
        }
        if (FrExists(frame)) FrRestartTimer(frame, 0, ATN_REFRESH_SECONDS);
        return 0;
      }
      case GameEvtMissionBracket::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtMissionBracket>(p);
        // Data for another tournament or group is ignored: while group 2 is shown, news of group 3
        // neither redraws the pane nor puts off the next request.
        if (view_ == 0 && rec && rec->id == tournament_ && rec->slot == group_) {
          const FrId frame = frameId;
          FrSendMsg(View(), ATN_VIEW_MSG_REFRESH, 0, 0);
          if (FrExists(frame)) FrRestartTimer(frame, 0, ATN_REFRESH_SECONDS);
        }
        return 0;
      }
      case GameEvtGmAutoTournBusyQuery::kNumber:
        // The answer is written through the pointer in the query's record. Nothing is written when
        // the record or the pointer is null.
        if (const auto* rec = GameEvtRecordOf<GameEvtGmAutoTournBusyQuery>(p); rec && rec->busy) *rec->busy = 1;
        return 0;
      default: return 0;
    }
  }

 private:
  FrId View() const { return FrGetChild(frameId, ATN_MAIN_VIEW); }
  FrId List() const { return FrGetChild(frameId, ATN_MAIN_LIST); }

  // The creation datum may be absent. The agent's name is used only if the agent is present and
  // has one; in the other cases the fixed title stands in.
  static const wchar* Title(uintptr_t datum) {
    const auto* rec = reinterpret_cast<const GameEvtCharAgentRec*>(datum);
    if (rec && AgIsAgentPresent(rec->agent))
      if (const wchar* name = ChCliGetAgentName(rec->agent)) return name;
    return TextFromId(ATN_TEXT_TITLE);
  }

  // Destroys the frame this object belongs to, so callers must not touch members afterwards; those
  // in this class return straight away.
  void Close() { FrDestroy(frameId); }

  // Switches to the list and fills it from the table. The tournament and group last shown keep
  // their values but have no effect while view_ is 1.
  void ShowList() {
    view_ = 1;
    FrShow(View(), 0);
    FrShow(List(), 1);
    FrSendMsg(List(), kAtnPaneRefresh, 0, 0);
    FrSendMsg(List(), kAtnPaneMarkers, 0, 0);
    FrRestartTimer(frameId, 0, ATN_REFRESH_SECONDS);
  }

  // Opens a tournament's view pane, where group 0 means "choose one". The tournament is checked
  // before any state changes, so a failed call leaves the previous tournament and group untouched.
  // The pane gets the tournament first, then the group and the mode, and is refreshed only after
  // all three.
  void Show(uint32_t tournament, uint32_t group) {
    if (!tournament) {
      ShowList();
      return;
    }
    const MsCliTournament* t = MsCliGetTournamentEntry(tournament);
    if (!t) {
      // The table changed since the choice: as a vanished shown tournament.
      LogMsg(2, "AtnMain (%u): the tournament is gone; not shown", tournament);
      // A view pane without its Back button offers no way to the list, so the window closes
      // instead of falling back to it. In the other cases the list appears, rebuilt without the
      // missing tournament.
      if (view_ == 0 && !FrIsVisible(FrGetChild(View(), ATN_VIEW_BACK)))
        Close();
      else
        ShowList();
      return;
    }
    tournament_ = tournament;
    FrSendMsg(View(), ATN_VIEW_MSG_TOURNAMENT, tournament_, 0);
    if (!group) {
      const uint32_t groups = AtnField(*t, ATN_T_GROUPS);
      group = AtnContextGroup(tournament_);
      // The remembered group may exceed the present number of groups. With 4 groups a remembered 3
      // is used; a remembered 6, or none, gives way to the player's own group, and without one to
      // group 1.
      if (!group || group > groups) {
        group = MsCliTournGetOwnGroup(tournament_);
        if (!group) group = 1;
      }
    }
    group_ = group;
    AtnContextSetGroup(tournament_, group_);
    FrSendMsg(View(), ATN_VIEW_MSG_GROUP, group_, 0);
    FrSendMsg(View(), ATN_VIEW_MSG_MODE, PrGetValue(ATN_PREF_VIEW_MODE), 0);
    // Has to be set before Request, which asks for data only while view_ is 0.
    view_ = 0;
    FrShow(View(), 1);
    FrShow(List(), 0);
    Request();
    // Shows what the client already holds without waiting for the request; when the group's data
    // arrives, the bracket event refreshes the pane again.
    FrSendMsg(View(), ATN_VIEW_MSG_UPDATE, 0, 0);
    FrSendMsg(View(), ATN_VIEW_MSG_REFRESH, 0, 0);
    FrRestartTimer(frameId, 0, ATN_REFRESH_SECONDS);
  }

  void Request() {
    if (view_ == 0) {
      // Show sets both ids to non-zero values before it sets view_ to 0, and a new path into that
      // state must do the same.
      EDASSERTMSG(tournament_ && group_, "AtnMain: the view pane without a tournament and group");
      MsCliTournRequestGroup(tournament_, group_);
    }
    FrRestartTimer(frameId, 0, ATN_REFRESH_SECONDS);
  }

  uint32_t group_ = 0, tournament_ = 0, view_ = 2;
};

}  // namespace

// Strict order by start, then by id: with equal starts, id 5 comes after id 3 but not the other
// way round, and a tournament is never after itself.
bool AtnTournamentAfter(const MsCliTournament& a, const MsCliTournament& b) {
  const uint32_t sa = AtnField(a, ATN_T_START), sb = AtnField(b, ATN_T_START);
  if (sb != sa) return sb < sa;
  return AtnField(b, ATN_T_ID) < AtnField(a, ATN_T_ID);
}

void AtnContextCreateOwn() {
  EDASSERTMSG(!s_atnContext, "AtnContextCreate: the tournament context exists");
  s_atnContext = new std::unordered_map<uint32_t, uint32_t>();
}

// Clearing the pointer allows a later create, which insists on there being no context.
void AtnContextDestroyOwn() {
  delete s_atnContext;
  s_atnContext = nullptr;
}

// Empties the map but keeps it, so the context can be used on without a new create.
void AtnContextResetOwn() {
  EDASSERTMSG(s_atnContext, "AtnContextReset: no tournament context");
  s_atnContext->clear();
}

uint32_t AtnContextGroup(uint32_t tournament) {
  EDASSERTMSG(s_atnContext, "AtnContextGet: no tournament context");
  // Looks up with find because the index operator would add an entry for each tournament merely
  // asked about.
  const auto it = s_atnContext->find(tournament);
  return it == s_atnContext->end() ? 0 : it->second;
}

// Changing the group of a tournament already in the map needs no room, so the sweep runs only for
// a new key once the map has reached its limit. The loop continues from the iterator that erase
// returns, as the erased one is no longer valid.
void AtnContextSetGroup(uint32_t tournament, uint32_t group) {
  EDASSERTMSG(s_atnContext, "AtnContextGet: no tournament context");
  // Entries of tournaments the table no longer lists go before a new one
  // comes in, so the map stays within what the mission client holds.
  if (!s_atnContext->count(tournament) && s_atnContext->size() >= MS_CLI_TOURN_MAX)
    for (auto it = s_atnContext->begin(); it != s_atnContext->end();)
      it = MsCliGetTournamentEntry(it->first) ? std::next(it) : s_atnContext->erase(it);
  (*s_atnContext)[tournament] = group;
}

// Answers 0 both for an empty context and for none.
uint32_t AtnContextEntries() { return s_atnContext ? uint32_t(s_atnContext->size()) : 0; }

uint32_t AtnMainDispatch(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<AtnMain>(msg, p1, p2); }
uint32_t AtnTournamentListPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnListPane>(msg, p1, p2);
}
uint32_t AtnTournamentListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnTournamentList>(msg, p1, p2);
}
uint32_t AtnTournamentRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnTournamentRow>(msg, p1, p2);
}

namespace {

// Runs during static initialisation. The comma expression calls both fills and then yields true;
// the create function goes into the neighbour table, while destroy and reset sit with the window's
// procedure in the windows table.
const bool s_atnFilled = (GmWindowsFill({.AutoTournProc = AtnMainDispatch,
                                         .AtnContextDestroy = AtnContextDestroyOwn,
                                         .AtnContextReset = AtnContextResetOwn}),
                          UiNeighbourFill({.atnContextCreate = AtnContextCreateOwn}), true);

}  // namespace
