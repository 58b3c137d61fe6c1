// The tournament view pane (one tournament: its detail block, a status line,
// the group drop list, the view-mode selector and the party list of the
// chosen group) and the detail block, which the tournament list shows too.
// The window drives the pane by control messages; the pane answers with
// notifications. Every refresh reads the mission client again.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Tournament/AtnApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr uint32_t kAtnStatusStyle = 0x80100, kAtnStatusTextStyle = 8, kAtnSmallStyle = 0x100;
constexpr uint32_t kAtnDetailChildStyle = 0x300;
constexpr uint32_t kAtnTextBack = 27;
// Codes the mode menu sends to the pane: one asks for its entries, the other reports the value
// chosen.
constexpr uint32_t kAtnMenuFill = 6, kAtnMenuChosen = 7;
constexpr uint32_t kAtnMenuSetFace = 75, kAtnMenuFace = 73;
constexpr uint32_t kAtnTimeFlags = CONST_TIME_SHORT;

// The view-mode item's three picture lists (A, B, C).
HFrameImageList g_atnModeLists[3] = {};
// The order must match the list numbers that AtnViewModeCell returns. It asks list 0 for cells 0
// to 3, list 1 for cells 1 and 2, and list 2 for cell 0.
constexpr FrImgListFile kAtnModeFiles[3] = {
    {PixelFormat(2), 7, 18, 24, 24, 128, 32, ATN_FILE_MODE_A, 4},
    {PixelFormat(2), 7, 18, 24, 24, 64, 64, ATN_FILE_MODE_B, 3},
    {PixelFormat(2), 7, 18, 32, 32, 32, 32, ATN_FILE_MODE_C, 1},
};

// The server's times are seconds counted from 2001 and must be converted to file time before they
// are formatted.
const wchar* AtnDate(uint32_t mode, uint32_t secs) { return ConstFormatDate(mode, TimeSecs2001ToFileTime(secs)); }
const wchar* AtnTime(uint32_t secs) { return ConstFormatTime(kAtnTimeFlags, TimeSecs2001ToFileTime(secs)); }

// Flags 3 fix both width and height, where the party list's AtnPlaceWidth sets flag 1 and fixes
// the width alone.
void AtnPlaceSized(FrId frame, uint32_t flags, FrRect* r, Vec2 size) {
  FrSizeSpec spec{};
  spec.flags = 3;
  spec.width = size.x;
  spec.height = size.y;
  FrPlaceInRect(frame, flags, r, &spec);
}

Vec2 AtnMeasure(FrId frame, float width) { return FrGetPreferredSize(frame, Vec2{width, 0}); }

// ---- Detail block ------------------------------------------------------------------------------
// A detail child's margins: none across, 2 above and below.
uint32_t AtnDetailMarginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Answers in place of the child's own margins, which is why it returns without calling the next
  // handler. The order is left, bottom, right, top; other messages pass through.
  if (msg->message == FR_MSG_MARGINS && p2) {
    auto* m = reinterpret_cast<float*>(p2);
    m[0] = 0, m[1] = 2, m[2] = 0, m[3] = 2;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Six text children stacked from the top down, those with nothing to say being hidden.
// ATN_DETAIL_SET only stores the tournament; the texts change on ATN_DETAIL_REFRESH, which does
// nothing while the id is 0.
class AtnDetail : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (int32_t i = 0; i < 6; ++i) {
      // Child 3 is a different text control from the other five, so Refresh must fill it with
      // CtlTextSetText and the others with CtlTextMlSetText.
      const FrId child = FrCreate(frameId, kAtnDetailChildStyle, i, i == 3 ? CtlTextProc : CtlTextMlProc, 0, nullptr);
      if (i == 3) FrSetTextStyle(child, kAtnStatusTextStyle);
      FrAddHandler(child, AtnDetailMarginProc, 0);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    Stack(size[0], size[1], true);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, Stack(rec->availWidth, 0, false)};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == ATN_DETAIL_SET) tournament_ = uint32_t(p);
    if (message == ATN_DETAIL_REFRESH && tournament_) Refresh();
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Children 3, 0 (then a line), 5, 4, 1 and 2 from the top down.
  float Stack(float width, float height, bool place) {
    const float line = FrGetLineHeight(frameId);
    float top = height, total = 0;
    for (int32_t id : {3, 0, 5, 4, 1, 2}) {
      const FrId child = Child(id);
      // A hidden child takes no room. The blank line belongs to child 0, so it disappears together
      // with the name.
      if (!child || !FrIsVisible(child)) continue;
      const float h = AtnMeasure(child, width).y;
      if (place) FrSetRect(child, Vec2{0, top - h}, Vec2{width, h});
      const float gap = id == 0 ? line : 0;
      top -= h + gap;
      total += h + gap;
    }
    return total;
  }

  void Refresh() {
    const MsCliTournament* t = MsCliGetTournamentEntry(tournament_);
    if (!t) {
      LogMsg(2, "AtnTournamentDetail (%u): the tournament is gone; nothing shown", tournament_);
      return;
    }
    const uint32_t shown = AtnField(*t, ATN_T_COUNT_SHOWN);
    FrShow(Child(1), shown != 0);
    if (shown) CtlTextMlSetText(Child(1), TextFormatId(63452, 1, shown, 0));
    const uint32_t index = AtnField(*t, ATN_T_WORD_INDEX);
    // The index comes from the server and is checked before the lookup; 32 or more gives the empty
    // text and a log line.
    const wchar* word = TextFromId(index < 32 ? ConstGetTournamentWord(index) : ATN_TEXT_NONE);
    if (index >= 32) LogMsg(2, "AtnTournamentDetail (%u): tournament word %u outside the table", tournament_, index);
    CtlTextMlSetText(Child(2), TextFormatId(69946, 1, AtnField(*t, ATN_T_COUNT_WORD), 10, word, 0));
    // A tournament without a name format has no composed name, so child 0 is hidden instead of
    // being formatted from nothing.
    const bool named = AtnField(*t, ATN_T_NAME_FORMAT) != ATN_TEXT_NONE;
    FrShow(Child(0), named);
    if (named) CtlTextMlSetText(Child(0), AtnTournamentName(*t));
    CtlTextSetText(Child(3), TextFormatId(61756, 10, TextFromId(AtnField(*t, ATN_T_NAME)), 11,
                                          AtnDate(0, AtnField(*t, ATN_T_START)), 0));
    const uint32_t kind = AtnField(*t, ATN_T_KIND);
    if (kind > 1) LogMsg(2, "AtnTournamentDetail (%u): kind %u has no count line; hidden", tournament_, kind);
    // Kinds 0 and 1 each have a format for the two counts. For another kind the line is hidden, as
    // there is no text to put the counts in.
    FrShow(Child(4), kind <= 1);
    if (kind <= 1)
      CtlTextMlSetText(Child(4), TextFormatId(kind == 0 ? 59856 : 61748, 1, AtnField(*t, ATN_T_COUNT_A), 2,
                                              AtnField(*t, ATN_T_COUNT_B), 0));
    // A null result means that the state has no line, and hides child 5.
    const wchar* state = StateLine(*t);
    FrShow(Child(5), state != nullptr);
    if (state) CtlTextMlSetText(Child(5), TextFormatId(62465, 10, state, 0));
    // Texts and visibility may both have changed the heights, so the stack is laid out again after
    // all of them are set.
    FrRequestLayout(frameId);
  }

  // State 0 shows the start and the second time, state 1 the third time, states 2 to 4 the
  // progress text, and state 5 a fixed text. An unknown state is logged and gives null.
  const wchar* StateLine(const MsCliTournament& t) {
    const uint32_t start = AtnField(t, ATN_T_START), third = AtnField(t, ATN_T_THIRD_TIME);
    switch (AtnField(t, ATN_T_STATE)) {
      case 0:
        return TextFormatId(59861, 10, AtnTime(start), 11, AtnDate(1, start), 12,
                            AtnTime(AtnField(t, ATN_T_SECOND_TIME)), 0);
      case 1: return TextFormatId(59862, 10, AtnTime(third), 11, AtnDate(1, third), 0);
      case 2:
      case 3: return TextFormatId(73510, 10, ConstGetTournamentProgressText(t.words), 0);
      case 4: return TextFormatId(73511, 10, ConstGetTournamentProgressText(t.words), 0);
      case 5: return TextFromId(59879);
      default:
        LogMsg(2, "AtnTournamentDetail (%u): state %u has no line; hidden", tournament_, AtnField(t, ATN_T_STATE));
        return nullptr;
    }
  }

  uint32_t tournament_ = 0;
};

// ---- View pane ---------------------------------------------------------------------------------
constexpr uint32_t kAtnModeValues[2] = {1, 0};
constexpr uint32_t kAtnModeTexts[2] = {64053, 64051};

// The order of messages matters: ATN_VIEW_MSG_TOURNAMENT comes before ATN_VIEW_MSG_GROUP, which
// hands the stored tournament to the party list, and ATN_VIEW_MSG_REFRESH then fills everything. A
// click on a group or mode is reported to the parent and takes effect when the parent sends the
// matching message back.
class AtnViewParties : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId status = FrCreate(frameId, kAtnStatusStyle, ATN_VIEW_STATUS, CtlTextProc, 0, nullptr);
    FrSetTextStyle(status, kAtnStatusTextStyle);
    FrCreate(frameId, kAtnSmallStyle, ATN_VIEW_GROUPS, UiCtlDropListProc, 0, nullptr);
    const UiCtlDropMenuButton face{AtnViewModeItemProc, ATN_MODE_PAIRS};
    FrCreate(frameId, kAtnSmallStyle, ATN_VIEW_MODE, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&face), nullptr);
    FrCreate(frameId, ATN_BUTTON_STYLE, ATN_VIEW_BACK, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kAtnTextBack)),
             nullptr);
    FrCreate(frameId, ATN_BUTTON_STYLE, ATN_VIEW_CLOSE, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(ATN_TEXT_CLOSE)), nullptr);
    FrCreate(frameId, 0, ATN_VIEW_PARTIES, AtnPartyListProc, 0, nullptr);
    FrCreate(frameId, kAtnSmallStyle, ATN_VIEW_DETAIL, AtnTournamentDetailProc, 0, nullptr);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case ATN_VIEW_BACK:
        if (n->code == ATN_CLICKED) FrNotifyParent(frameId, ATN_NOTIFY_BACK, 0, 0);
        return;
      case ATN_VIEW_CLOSE:
        if (n->code == ATN_CLICKED) FrNotifyParent(frameId, ATN_NOTIFY_CLOSE, 0, 0);
        return;
      case ATN_VIEW_GROUPS:
        // Items carry values from 0 while groups count from 1: item 2 stands for group 3.
        if (n->code == ATN_CLICKED) FrNotifyParent(frameId, ATN_NOTIFY_GROUP, uint32_t(n->p1) + 1, 0);
        return;
      case ATN_VIEW_MODE:
        if (n->code == kAtnMenuFill) FillModes();
        // Only reported here. The preference, the face and the list change in Mode, once
        // ATN_VIEW_MSG_MODE arrives.
        if (n->code == kAtnMenuChosen) FrNotifyParent(frameId, ATN_NOTIFY_MODE, n->p1, 0);
        return;
      default: return;
    }
  }

  // Takes the detail block off the top, then the strip, then the buttons off the bottom, and gives
  // the party list what remains. The y axis points up, so lowering y1 cuts from the top and
  // raising y0 cuts from the bottom.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(ATN_VIEW_DETAIL), 0x130, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    // The strip: the selector and the drop list from the right, the status line at the left.
    const float width = r.x1 - r.x0;
    const FrId mode = Child(ATN_VIEW_MODE), groups = Child(ATN_VIEW_GROUPS), status = Child(ATN_VIEW_STATUS);
    // A hidden control counts as size 0, so it does not make the strip taller.
    const Vec2 modeSize = FrIsVisible(mode) ? AtnMeasure(mode, width) : Vec2{0, 0};
    const Vec2 groupSize = FrIsVisible(groups) ? AtnMeasure(groups, width) : Vec2{0, 0};
    const Vec2 statusSize = AtnMeasure(status, width);
    // As tall as its tallest control, but never taller than the room left: heights 24, 20 and 14
    // give 24, or 18 if only 18 remain.
    const float strip = std::min(std::max({modeSize.y, groupSize.y, statusSize.y}), r.y1 - r.y0);
    FrRect s{r.x0, r.y1 - strip, r.x1, r.y1};
    // The selector goes first and so ends up rightmost, the drop list next to it; the status line
    // gets the rest of the strip.
    if (FrIsVisible(mode)) AtnPlaceSized(mode, 0x8A, &s, modeSize);
    if (FrIsVisible(groups)) AtnPlaceSized(groups, 0x8A, &s, groupSize);
    FrPlaceInRect(status, 0x06, &s, nullptr);
    r.y1 -= strip + line / 2;
    // The buttons in the corner at the right.
    FrRect b = r;
    float last = 0;
    for (int32_t id : {ATN_VIEW_CLOSE, ATN_VIEW_BACK}) {
      const FrId button = Child(id);
      if (!FrIsVisible(button)) continue;
      Vec2 want = AtnMeasure(button, 0);
      want.x = std::max(want.x, ATN_BUTTON_MIN_WIDTH);
      AtnPlaceSized(button, id == ATN_VIEW_CLOSE ? 0x89 : 0x09, &b, want);
      // With both buttons visible this is the height of Back, the last one placed; with neither it
      // stays 0 and just the blank line is cut.
      last = want.y;
    }
    r.y0 += last + line;
    FrPlaceInRect(Child(ATN_VIEW_PARTIES), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case ATN_VIEW_MSG_BACK_SHOWN:
        // Besides showing the button, this decides what Gone reports to the parent.
        FrShow(Child(ATN_VIEW_BACK), p != 0);
        FrRequestLayout(frameId);
        return 0;
      case ATN_VIEW_MSG_REFRESH: Refresh(); return 0;
      case ATN_VIEW_MSG_GROUP: {
        group_ = uint32_t(p);
        const FrId groups = Child(ATN_VIEW_GROUPS);
        // The item is selected only if the drop list already holds it. Otherwise BuildGroups makes
        // the selection from group_ when it fills the list.
        if (group_ >= 1 && group_ - 1 < CtlDropListGetCount(groups)) CtlSendMsg81(groups, group_ - 1);
        const AtnGroupRef ref{tournament_, group_};
        FrSendMsg(Child(ATN_VIEW_PARTIES), ATN_PLIST_SET, reinterpret_cast<uintptr_t>(&ref), 0);
        return 0;
      }
      case ATN_VIEW_MSG_MODE: Mode(uint32_t(p)); return 0;
      case ATN_VIEW_MSG_UPDATE: Update(); return 0;
      case ATN_VIEW_MSG_TOURNAMENT: {
        tournament_ = uint32_t(p);
        FrSendMsg(Child(ATN_VIEW_DETAIL), ATN_DETAIL_SET, tournament_, 0);
        const MsCliTournament* t = Tournament("showing it");
        // Remembered so that Update can tell when the number of groups changes. A tournament that
        // is gone counts as having none.
        groups_ = t ? AtnField(*t, ATN_T_GROUPS) : 0;
        BuildGroups(t);
        ModeShown(t);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  const MsCliTournament* Tournament(const char* what) const {
    const MsCliTournament* t = tournament_ ? MsCliGetTournamentEntry(tournament_) : nullptr;
    // No tournament chosen is a normal state and is not logged; an id that finds nothing is.
    if (!t && tournament_) LogMsg(2, "AtnViewParties (%u): the tournament is gone while %s", tournament_, what);
    return t;
  }

  // Leaves the pane the way the user could: back if that button is showing, otherwise close.
  void Gone() { FrNotifyParent(frameId, FrIsVisible(Child(ATN_VIEW_BACK)) ? ATN_NOTIFY_BACK : ATN_NOTIFY_CLOSE, 0, 0); }

  void Refresh() {
    // Both must have been set by message; groups count from 1, so 0 means none chosen.
    if (!tournament_ || !group_) return;
    const MsCliTournament* t = MsCliGetTournamentEntry(tournament_);
    if (!t) {
      Gone();
      return;
    }
    FrSendMsg(Child(ATN_VIEW_PARTIES), ATN_PLIST_REFRESH, 0, 0);
    FrSendMsg(Child(ATN_VIEW_DETAIL), ATN_DETAIL_REFRESH, 0, 0);
    // Set after the children have refreshed, and followed by a new layout because a different text
    // may change the height of the strip.
    CtlTextSetText(Child(ATN_VIEW_STATUS), AtnStatusText(*t));
    FrRequestLayout(frameId);
  }

  // Lighter than Refresh: the detail block is read again, but the party list and the status line
  // are left alone. The drop list is rebuilt only when its entries would differ.
  void Update() {
    const MsCliTournament* t = Tournament("updating it");
    if (!t) return;
    FrSendMsg(Child(ATN_VIEW_DETAIL), ATN_DETAIL_REFRESH, 0, 0);
    const uint32_t groups = AtnField(*t, ATN_T_GROUPS), stage = AtnTournStage(*t);
    bool rebuild = false;
    if (groups != groups_) groups_ = groups, rebuild = true;
    // The wording of the entries depends on the stage, so a new stage rebuilds the drop list even
    // when the number of groups is the same.
    if (stage != stage_) {
      stage_ = stage, rebuild = true;
      ModeShown(t);
    }
    if (rebuild) BuildGroups(t);
  }

  void BuildGroups(const MsCliTournament* t) {
    const FrId groups = Child(ATN_VIEW_GROUPS);
    CtlDropListClear(groups);
    // With no tournament or no groups the drop list stays cleared and hidden.
    const uint32_t count = t ? AtnField(*t, ATN_T_GROUPS) : 0;
    FrShow(groups, count != 0);
    if (!count) return;
    const uint32_t stage = AtnTournStage(*t), own = MsCliTournGetOwnGroup(tournament_);
    // The count is the server's: the list offers no more groups than the client could hold.
    const uint32_t shown = std::min(count, MS_CLI_BRACKET_SLOTS_MAX);
    for (uint32_t g = 1; g <= shown; ++g) {
      // The value is the group less one, so 3 groups get the values 0 to 2. The click handler adds
      // the one back.
      CtlDropListAddItem(groups, TextFormatId(AtnGroupEntryText(stage, g, own), 1, g, 0), g - 1);
    }
    // Clearing the list dropped the selection, so it is made again. A group beyond those shown
    // leaves nothing selected.
    if (group_ >= 1 && group_ <= shown) CtlSendMsg81(groups, group_ - 1);
    FrRequestLayout(frameId);
  }

  void ModeShown(const MsCliTournament* t) {
    // At stage 0 the party list runs one by one whatever the mode, so there is nothing to choose.
    const bool shown = t && AtnTournStage(*t) != 0 && AtnField(*t, ATN_T_GROUPS) != 0;
    FrShow(Child(ATN_VIEW_MODE), shown);
    FrRequestLayout(frameId);
  }

  void FillModes() {
    for (uint32_t i = 0; i < 2; ++i) {
      // Both records live on the stack for one turn of the loop, and the item points to the
      // description; they are there for the length of the message.
      const UiCtlDropMenuEntryDesc desc{AtnViewModeItemProc, kAtnModeValues[i], TextFromId(kAtnModeTexts[i])};
      const UiCtlDropMenuItem item{kAtnModeValues[i], nullptr, reinterpret_cast<uintptr_t>(&desc)};
      FrSendMsg(Child(ATN_VIEW_MODE), 70, reinterpret_cast<uintptr_t>(&item), 0);
    }
  }

  void Mode(uint32_t mode) {
    // Stores the mode as given, even one other than 0 and 1; only the face below is limited to the
    // two choices.
    PrSetValue(ATN_PREF_VIEW_MODE, mode);
    const FrId menu = Child(ATN_VIEW_MODE);
    // A stored mode other than 0 and 1 (2 before the first choice) lists pairs: the face shows them.
    FrSendMsg(menu, kAtnMenuSetFace, mode == ATN_MODE_ONE_BY_ONE ? ATN_MODE_ONE_BY_ONE : ATN_MODE_PAIRS, 0);
    uint32_t face = 0;
    // The menu writes its face frame's id through the second parameter. The variable starts at 0,
    // so a menu that gives no face skips the steps for it.
    FrSendMsg(menu, kAtnMenuFace, 0, reinterpret_cast<uintptr_t>(&face));
    if (face) FrInvalidate(face);
    const uint32_t tipText = mode == 0 ? 64052 : mode == 1 ? 64054 : ATN_TEXT_NONE;
    const wchar* tip = TextFromId(tipText);
    FrSetTooltip(menu, 0, UiTipStaticProc, tip, uint32_t(StrLenW(tip) + 1) * sizeof(wchar));
    // The face covers the selector and takes the hover: the tip must be its own to show.
    if (face) FrSetTooltip(face, 0, UiTipStaticProc, tip, uint32_t(StrLenW(tip) + 1) * sizeof(wchar));
    // The list just stores the mode. Its rows keep the old arrangement until the next
    // ATN_PLIST_REFRESH.
    FrSendMsg(Child(ATN_VIEW_PARTIES), ATN_PLIST_MODE, mode, 0);
  }

  // Stage 4 is outside the 0 to 3 of AtnTournStage, so the first Update that finds a tournament
  // counts as a change and fills the controls.
  uint32_t groups_ = 0, group_ = 0, stage_ = 4, tournament_ = 0;
};

}  // namespace

// Chooses picture list and cell for one part of a mode item; list ~0u means draw nothing. Parts 4
// and 5 depend on the value: value 0 gives cells 3 and 2, value 1 gives cells 1 and 0. Parts 1 to
// 3 look the same for both values.
AtnModeCell AtnViewModeCell(uint32_t part, uint32_t value) {
  if (value > 1) return {~0u, 0};
  const uint32_t m = value == 0 ? 1 : 0;
  switch (part) {
    case 1: return {1, 2};
    case 2: return {1, 1};
    case 3: return {2, 0};
    case 4: return {0, 2 * m + 1};
    case 5: return {0, 2 * m};
    default: return {~0u, 0};
  }
}

uint32_t AtnViewModeItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlSetItemDrawProc(p1);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // The same call serves the first use and the last one gone: the message passed along tells
      // them apart. The lists are shared by all items of the class.
      for (uint32_t i = 0; i < 3; ++i) FrImgListForClass(msg, &g_atnModeLists[i], kAtnModeFiles[i]);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = Vec2{24, 24};
      return 0;
    }
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      const AtnModeCell cell = AtnViewModeCell(rec->word1, rec->word0);
      // The first test drops the ~0u answer before it can index the array; the second skips a list
      // that has not been loaded.
      if (cell.list < 3 && g_atnModeLists[cell.list])
        FrAddImageListCell(msg->frameId, &rec->rect, g_atnModeLists[cell.list], cell.cell, rec->layer, rec->out);
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// At stage 0 each group has the same wording; later the player's own group gets a text of its own.
uint32_t AtnGroupEntryText(uint32_t stage, uint32_t group, uint32_t own) {
  if (stage == 0) return 63454;
  return group == own ? 63060 : 63059;
}

// States 0 and 5 share one text and state 1 has its own. The default covers states 2 to 4 and also
// unknown ones, which show the progress text.
const wchar* AtnStatusText(const MsCliTournament& t) {
  switch (AtnField(t, ATN_T_STATE)) {
    case 0:
    case 5: return TextFromId(59860);
    case 1: return TextFromId(59858);
    default: return TextFormatId(73505, 10, ConstGetTournamentProgressText(t.words), 0);
  }
}

AtnMonthNames AtnMonthRow(uint32_t month) {
  static constexpr AtnMonthNames kRows[12] = {
      {10666, 10690, 10696, 39732, 41160}, {10696, 22078, 22072, 22084, 39738}, {10690, 39732, 41564, 10666, 10660},
      {39738, 22084, 22078, 41564, 10702}, {10666, 10690, 22072, 22078, 39738}, {39732, 22078, 10690, 22084, 22066},
      {39738, 41564, 39732, 22078, 10660}, {41160, 10666, 22072, 10690, 10702}, {39732, 22066, 41160, 10696, 41564},
      {41564, 10702, 22084, 39732, 22072}, {22084, 22072, 10678, 22078, 41160}, {39732, 10666, 10690, 10696, 10660},
  };
  // Months count from 1. Anything else, including the 0 that AtnMonthOf returns on failure, gets
  // the fallback row below, so a name can still be composed.
  if (month >= 1 && month <= 12) return kRows[month - 1];
  return {10666, 10666, 10666, 10666, 10666};
}

// Gives the month in UTC from 1 to 12, whatever the local time zone: 0 seconds is January, so 1,
// and 2,678,400 seconds (31 days) is 1 February, so 2.
uint32_t AtnMonthOf(uint32_t secs2001) {
  // 2001-01-01 is 978,307,200 seconds after the Unix epoch.
  const time_t unix = time_t(978307200) + time_t(secs2001);
  std::tm parts{};
  // 0 is no month, and AtnMonthRow answers it with its fallback.
  if (!gmtime_r(&unix, &parts)) return 0;
  return uint32_t(parts.tm_mon) + 1;
}

// Kind 0 always uses the same three texts. Other kinds take theirs from the month of the second
// time, so the same tournament gets the same name each time it is composed.
const wchar* AtnTournamentName(const MsCliTournament& t) {
  const uint32_t format = AtnField(t, ATN_T_NAME_FORMAT);
  if (AtnField(t, ATN_T_KIND) == 0)
    return TextFormatId(format, 10, TextFromId(76871), 11, TextFromId(76873), 12, TextFromId(76875), 0);
  const AtnMonthNames row = AtnMonthRow(AtnMonthOf(AtnField(t, ATN_T_SECOND_TIME)));
  // The middle part is a formatted text itself. It is copied into a string before TextFormatId is
  // called again, so the outer call does not depend on the earlier result staying intact.
  std::u16string b(TextFormatId(88057, 10, TextFromId(row.b10), 11, TextFromId(row.b11), 12, TextFromId(row.b12), 0));
  return TextFormatId(format, 10, TextFromId(row.a), 11, b.c_str(), 12, TextFromId(row.p), 0);
}

uint32_t AtnViewPartiesPaneAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnViewParties>(msg, p1, p2);
}
uint32_t AtnTournamentDetailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AtnDetail>(msg, p1, p2);
}
