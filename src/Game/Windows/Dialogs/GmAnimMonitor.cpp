// The animation monitor: a developer's list of the agents that report their
// animation, one row an agent (its id, name, sequence and animation), shown
// while it has rows. Closing it only hides it: the next report shows it again.
#include "Base/rtl/AssertApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Two frame handlers work together here. The monitor listens for game events and keeps a frame
// list inside a scroll view, using the agent's number as the item id. A report for an agent with a
// row is passed on to that row, and one for a new agent creates a row with the report as its
// creation datum; both ways end in the row's Texts. After a text change the row asks the list to
// lay out again, because its height may differ. Headers and rows take their columns from the same
// fractions through GmAnimColumnAt.
constexpr uint32_t kGmAnimHeaderStyle = 0x80300, kGmAnimSeparatorStyle = 768, kGmAnimViewStyle = 131840;
constexpr uint32_t kGmAnimHeaderColour = 0xFFFFFF80;  // bytes 128, 255, 255, 255: blue, green, red, alpha
constexpr uint32_t kGmAnimRowColour = 0xFFFFFFFF;
// Messages 74 and 75 go to each text column and header; 77 and 79 go only to the marked-up name
// column.
constexpr uint32_t kGmAnimMsgColour = 74, kGmAnimMsgFlags = 75, kGmAnimMsgMlThirdColour = 77, kGmAnimMsgMlFlags = 79;
constexpr uint32_t kGmAnimTextFlags = 8;
constexpr uint32_t kGmAnimParamNumber = 1, kGmAnimParamLiteral = 7;
constexpr uint32_t kGmAnimDialogPriority = 25;
constexpr uint32_t kGmAnimMsgRemoveItem = 72;
// Placement: the separator along the top, the view filling the rest.
constexpr uint32_t kGmAnimPlaceSeparator = 304, kGmAnimPlaceView = 96, kGmAnimEdgeTop = 16;
constexpr const wchar* kGmAnimHeaders[GM_ANIM_COLUMNS] = {u"Agent", u"Name", u"Sequence", u"Animation"};
// Both tables hold fractions of the full width. At width 400 the name starts at 40 and is 134
// wide, so it ends at 174 and leaves a gap of 6 before the sequence column at 180.
constexpr float kGmAnimColumnX[GM_ANIM_COLUMNS] = {0.0f, 0.1f, 0.45f, 0.625f};
constexpr float kGmAnimColumnWidth[GM_ANIM_COLUMNS] = {0.085f, 0.335f, 0.16f, 0.39f};

// Places the children whose ids run on from firstChild, one a column, so the children must be
// created in column order. The monitor calls it for its headers and each row for its texts. A
// child that does not exist is skipped.
void GmAnimPlaceColumns(FrId frame, int32_t firstChild, float width, float y, float height) {
  for (uint32_t c = 0; c < GM_ANIM_COLUMNS; ++c) {
    const GmAnimColumn col = GmAnimColumnAt(c, width);
    if (const FrId child = FrGetChild(frame, firstChild + int32_t(c)))
      FrSetRect(child, Vec2{col.x, y}, Vec2{col.width, height});
  }
}

class GmAnimRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    for (int32_t c = 0; c < int32_t(GM_ANIM_COLUMNS); ++c) {
      // Column 1 is the one marked-up text. That is why Texts fills it with CtlTextMlSetText and
      // why a row can get the markup notice that OnChildNotify waits for.
      const FrId text = FrCreate(frameId, 0, c, c == 1 ? CtlTextMlProc : CtlTextProc, 0, nullptr);
      FrSetMouseMask(text, 0, ~0u);
      FrSendMsg(text, kGmAnimMsgColour, kGmAnimRowColour, 0);
      FrSendMsg(text, kGmAnimMsgFlags, kGmAnimTextFlags, 0);
      if (c == 1) {
        FrSendMsg(text, kGmAnimMsgMlThirdColour, kGmAnimRowColour, 0);
        FrSendMsg(text, kGmAnimMsgMlFlags, kGmAnimTextFlags, 0);
      }
    }
    // The report that made the monitor add this row is the creation datum, so the row has its
    // texts from the start. Without a datum the columns stay unfilled until a report is forwarded.
    if (const auto* rec = reinterpret_cast<const GameEvtGmAnimReportRec*>(CtlCreationDatum(p))) Texts(*rec);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    GmAnimPlaceColumns(frameId, 0, size[0], 0, size[1]);
  }

  // The tallest column at its width; a row never shrinks, so the list does
  // not jump while its texts change.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    for (uint32_t c = 0; c < GM_ANIM_COLUMNS; ++c) {
      // Each column is measured at its own share of the width, since that decides where its text
      // wraps: with 400 offered, the name is measured at 134.
      const GmAnimColumn col = GmAnimColumnAt(c, rec->availWidth);
      const Vec2 at{col.width, 0};
      tallest_ = std::max(tallest_, FrGetPreferredSize(FrGetChild(frameId, int32_t(c)), at).y);
    }
    *rec->answer = Vec2{rec->availWidth, tallest_};
  }

  // The monitor forwards the event under its own number, with the record as the first parameter. A
  // message without a record changes nothing.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtGmAnimReport::kNumber && p) Texts(*reinterpret_cast<const GameEvtGmAnimReportRec*>(p));
    return 0;
  }

  // The name is measured only once its marked-up text has arrived: the list
  // is asked to place its rows again then, or a name that wraps stays cut
  // to the row's old height.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->code == CTL_NOTIFY_MARKUP_ARRIVED) Remeasure();
  }

 private:
  // A row's height is the list's business, so a change has to be reported to the parent frame.
  // Texts calls this after each update, and OnChildNotify calls it again once the markup is there.
  void Remeasure() {
    const FrId list = FrGetParent(frameId);
    if (!list) return;
    FrRefreshPlacement(list);
    FrRequestLayout(list);
  }

  void Texts(const GameEvtGmAnimReportRec& rec) {
    // The agent goes in as a number parameter, while sequence and animation are plain strings
    // wrapped by Literal. The name goes to the markup control as it is, with an empty string in
    // place of null.
    CtlTextSetText(FrGetChild(frameId, 0), TextFormatId(TextIdNumber, kGmAnimParamNumber, rec.agent, 0));
    CtlTextMlSetText(FrGetChild(frameId, 1), rec.name ? rec.name : u"");
    CtlTextSetText(FrGetChild(frameId, 2), Literal(rec.sequence));
    CtlTextSetText(FrGetChild(frameId, 3), Literal(rec.animation));
    Remeasure();
  }

  // Wraps a plain string as the parameter of the literal text id, the form the text columns are
  // given here. Null becomes an empty string.
  static const wchar* Literal(const wchar* text) {
    return TextFormatId(TextIdLiteral, kGmAnimParamLiteral, text ? text : u"", 0);
  }

  // The greatest height measured so far in this row's life. If a name wraps to 32 and a later one
  // needs only 16, the row still answers 32.
  float tallest_ = 0;
};

class GmAnimMonitor : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return CtlClassAddStyle20(msg, p1, p2); }

  void OnAttach(uintptr_t) override {
    for (int32_t c = 0; c < int32_t(GM_ANIM_COLUMNS); ++c) {
      // The ids follow the column order from GM_ANIM_CHILD_HEADER_FIRST, as GmAnimPlaceColumns
      // expects.
      const FrId header = FrCreate(frameId, kGmAnimHeaderStyle, GM_ANIM_CHILD_HEADER_FIRST + c, CtlTextProc, 0, nullptr);
      CtlTextSetText(header, TextFormatId(TextIdLiteral, kGmAnimParamLiteral, kGmAnimHeaders[c], 0));
      FrSendMsg(header, kGmAnimMsgColour, kGmAnimHeaderColour, 0);
      FrSendMsg(header, kGmAnimMsgFlags, kGmAnimTextFlags, 0);
    }
    FrCreate(frameId, kGmAnimSeparatorStyle, GM_ANIM_CHILD_SEPARATOR, UiSeparatorProc, 0, nullptr);
    // The view is told to make a frame list its content. OnControl gets that list back with
    // CtlViewGetContent, so no member holds its id.
    const CtlViewContentRec content{0, CtlFrameListProc, 0};
    const FrId view = FrCreate(frameId, kGmAnimViewStyle, GM_ANIM_CHILD_VIEW, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    FrSetMouseMask(view, 0, ~0u);
    FrSetTitle(frameId, TextFormatId(TextIdLiteral, kGmAnimParamLiteral, u"Animation Monitor", 0));
    FrAddHandler(frameId, UiCtlDlgProc, kGmAnimDialogPriority);
    FrListen(frameId, GameEvtGmAnimReport::kNumber);
    FrListen(frameId, GameEvtAvCharGone::kNumber);
    // There are no rows yet, so the window starts hidden. It already listens, and the first report
    // shows it.
    FrShow(frameId, 0);
  }

  // Answers 1 where a result word is given and hides the frame. Rows and event subscriptions stay,
  // so the list is kept up to date while hidden.
  void OnCloseQuery(uintptr_t r) override {
    if (r) *reinterpret_cast<uint32_t*>(r) = 1;
    FrShow(frameId, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float line = FrGetLineHeight(frameId);
    // The y axis runs upwards, so the header line sits at the top: with height 300 and a line of
    // 20 it covers 280 to 300, and the inset below leaves 0 to 280 for the rest.
    GmAnimPlaceColumns(frameId, GM_ANIM_CHILD_HEADER_FIRST, size[0], size[1] - line, line);
    FrRect r{0, 0, size[0], size[1]};
    FrInsetRect(kGmAnimEdgeTop, &r, line);
    // The order matters: placing the separator takes its strip off the rectangle, and the view
    // then fills what is left.
    FrPlaceInRect(FrGetChild(frameId, GM_ANIM_CHILD_SEPARATOR), kGmAnimPlaceSeparator, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, GM_ANIM_CHILD_VIEW), kGmAnimPlaceView, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const FrId list = CtlViewGetContent(FrGetChild(frameId, GM_ANIM_CHILD_VIEW));
    if (!list) return 0;
    if (message == GameEvtGmAnimReport::kNumber && p) {
      const auto* rec = reinterpret_cast<const GameEvtGmAnimReportRec*>(p);
      // The agent number doubles as the list's item id, which keeps it to one row an agent.
      const int32_t item = int32_t(rec->agent);
      if (const FrId row = CtlFrameListGetItem(list, item))
        FrSendMsg(row, message, p, 0);
      else
        CtlFrameListAddFrame(list, GM_ANIM_ROW_STYLE, item, GmAnimRowProc, p);
      // Every report shows it: a monitor closed by the player comes back with the next one.
      FrShow(frameId, 1);
    } else if (message == GameEvtAvCharGone::kNumber) {
      // For this event the parameter is the agent number itself, not a pointer to a record.
      const int32_t item = int32_t(uint32_t(p));
      // An agent that never reported has no row, and its going leaves the window's visibility
      // alone.
      if (!CtlFrameListGetItem(list, item)) return 0;
      FrSendMsg(list, kGmAnimMsgRemoveItem, uintptr_t(item), 0);
      // Asked only after the removal, so that the last agent's going finds the list empty and
      // hides the window.
      if (CtlFrameListIsEmpty(list)) FrShow(frameId, 0);
    }
    return 0;
  }
};

}  // namespace

// Scales the column's fractions to `width`. Column 1 at width 400 gives x 40 and width 134. The
// column must be below GM_ANIM_COLUMNS and the width not negative; a width of 0 passes and gives
// an empty column.
GmAnimColumn GmAnimColumnAt(uint32_t column, float width) {
  EDASSERTMSG(column < GM_ANIM_COLUMNS, "GmAnimColumnAt: no such column");
  const float w = kGmAnimColumnWidth[column] * width;
  EDASSERTMSG(w >= 0, "GmAnimColumnAt: a negative column width");
  return {kGmAnimColumnX[column] * width, w};
}

uint32_t GmAnimRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAnimRow>(msg, p1, p2);
}

uint32_t GmAnimMonitorProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAnimMonitor>(msg, p1, p2);
}
