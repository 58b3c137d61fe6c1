// The window customization page of the options window: placement handles
// over the game's windows, a visibility check box per window, and the
// defaults and revert buttons. The windows' placements live in their window
// preferences; the page keeps only what they were when it opened.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/DlgOptApi.h"

#include <algorithm>

namespace {

// Lets the player move, hide, reset and restore the game's windows by writing their preferences,
// and follows the change messages to keep its controls current. On attach the page sends an event
// whose answer names the windows, their container and their preference ids. The same record
// travels through the scroll view to the list, which makes its check boxes from it. The page then
// notes each placement and lays a handle over each window. Page and list listen to
// PR_MSG_WINDOW_CHANGED separately: one recomputes its two buttons, the other a single check box.
struct DlgCustText {
  int32_t id;
  uint32_t text;
};
constexpr DlgCustText kDlgCustTexts[] = {
    {DLG_CUST_TEXT_DEFAULTS, 758}, {DLG_CUST_TEXT_REVERT, 760}, {DLG_CUST_HEADER, 38704}};
constexpr DlgCustText kDlgCustButtons[] = {{DLG_CUST_DEFAULTS, 41930}, {DLG_CUST_REVERT, 41982}};
constexpr uint32_t kDlgCustHeaderStyle = 8;
constexpr uint32_t kDlgCustListViewStyle = CTL_VIEW_VERT;
constexpr uint32_t kDlgCustEntryStep = 9;
constexpr uint32_t kDlgCustClicked = 6, kDlgCustChecked = 7, kDlgCustUnchecked = 8;
// The list's check boxes and their caption: the window's title.
constexpr uint32_t kDlgCustCheckStyle = 0x8300;
constexpr uint32_t kDlgCustCaptionText = 8;

// Flags count as well as the four edges, so a window whose flags alone changed also makes the
// revert button available.
bool DlgCustSamePlacement(const PrWindowPlacement& a, const PrWindowPlacement& b) {
  return a.flags == b.flags && a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

// What the page knows of a window: where it was when the page opened.
struct DlgCustEntry {
  int32_t child;
  uint32_t pref;
  // Written once in OnAttach and not updated afterwards, so revert goes back to the opening state
  // however many changes or resets came between.
  PrWindowPlacement atOpen;
};

class DlgCustomizePage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The record is a local whose address is passed down through Build, so the list has to read it
    // while it is being created and must not keep the pointer.
    GameEvtUiWindowRequestRec request = {};
    GameEvtSend<GameEvtUiWindowRequest>(&request);
    // An answer with no windows may leave the container and arrays null, since the loops below
    // then don't run.
    EDASSERTMSG(!request.count || (request.container && request.childIds && request.flags && request.prefIds),
                "DlgCustomize: a window request answered without its container or arrays");
    Build(&request);
    m_firstFree = request.firstFreeChild;
    // All placements are recorded before the second loop makes the first handle, so nothing a
    // handle does on creation can slip into what revert restores.
    for (uint32_t i = 0; i < request.count; ++i) {
      DlgCustEntry entry = {request.childIds[i], request.prefIds[i], {}};
      PrGetWindow(entry.pref, &entry.atOpen);
      m_entries.Add(entry);
    }
    for (uint32_t i = 0; i < request.count; ++i) {
      const UiCtlPlaceRec handle = {request.childIds[i], request.prefIds[i]};
      // Handles go under the container that holds the windows, not under this page, and take
      // consecutive ids from the first free one: with a first free id of 40, the third handle is
      // child 42.
      FrCreate(FrId(request.container), 0, m_firstFree + int32_t(i), UiCtlPlaceProc,
               reinterpret_cast<uintptr_t>(&handle), nullptr);
    }
    // Needs m_entries filled, so it can't move into Build. With no windows AllAtDefault is true
    // and the button is disabled.
    if (AllAtDefault()) FrEnable(Child(DLG_CUST_DEFAULTS), 0);
    FrListen(frameId, PR_MSG_WINDOW_CHANGED);
  }

  void OnDetach() override { GameEvtSend<GameEvtUiCustomizeEnded>(); }

  void OnChildNotify(uintptr_t p) override {
    const auto* note = reinterpret_cast<const FrNotifyRec*>(p);
    if (note->code != kDlgCustClicked) return;
    if (note->childId == DLG_CUST_DEFAULTS) {
      // The revert button is not touched here; OnControl recomputes both buttons when a change
      // message arrives.
      for (uint32_t i = m_entries.Count(); i-- > 0;) PrResetWindow(m_entries[i].pref);
      FrEnable(Child(DLG_CUST_DEFAULTS), 0);
    } else if (note->childId == DLG_CUST_REVERT) {
      for (const DlgCustEntry& e : m_entries) PrSetWindow(e.pref, &e.atOpen);
      FrEnable(Child(DLG_CUST_REVERT), 0);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != PR_MSG_WINDOW_CHANGED) return 0;
    const uint32_t pref = uint32_t(p);
    // A change to a preference the page holds no entry for can't alter either button, so it is
    // dropped before the placements are read.
    if (std::none_of(m_entries.begin(), m_entries.end(), [pref](const DlgCustEntry& e) { return e.pref == pref; }))
      return 0;
    // Both states are worked out afresh from the stored preferences, so a window dragged back by
    // hand to where it began disables revert again.
    FrEnable(Child(DLG_CUST_DEFAULTS), !AllAtDefault());
    FrEnable(Child(DLG_CUST_REVERT), AnyMoved());
    return 0;
  }

  // The header along the top, each button (at the right) beside its text,
  // the list below them.
  void OnLayout(uintptr_t p) override {
    const auto* sized = reinterpret_cast<const float*>(p);
    const float width = sized[0], height = sized[1];
    // Written as negated tests so that a NaN size leaves too, which a plain `<= 0` would let
    // through.
    if (!(width > 0) || !(height > 0)) return;
    const float gap = FrGetLineHeight(frameId) * 0.5f;
    const FrId header = Child(DLG_CUST_HEADER);
    const float headerHeight = FrGetPreferredSize(header, {width, 0}).y;
    float y = height - headerHeight;
    FrSetRect(header, {0, y}, {width, headerHeight});
    // A page narrower than the button and the gap gives the text zero width instead of a negative
    // one.
    const float textWidth = std::max(width - DLG_CUST_BUTTON_WIDTH - gap, 0.0f);
    const int32_t rows[][2] = {{DLG_CUST_TEXT_DEFAULTS, DLG_CUST_DEFAULTS}, {DLG_CUST_TEXT_REVERT, DLG_CUST_REVERT}};
    for (const auto& row : rows) {
      const FrId text = Child(row[0]), button = Child(row[1]);
      const float textHeight = FrGetPreferredSize(text, {textWidth, 0}).y;
      const float buttonHeight = FrGetPreferredSize(button, {DLG_CUST_BUTTON_WIDTH, 0}).y;
      const float rowHeight = std::max(textHeight, buttonHeight);
      // Here y is the bottom edge of what was placed last, and coordinates grow upwards. With
      // height 400, a header of 20 and a gap of 8, a row with text 30 and button 24 high moves y
      // from 380 to 342. The text then starts at 342 and the button at 348, so both tops meet at
      // 372.
      y -= gap + rowHeight;
      FrSetRect(text, {0, y + rowHeight - textHeight}, {textWidth, textHeight});
      FrSetRect(button, {width - DLG_CUST_BUTTON_WIDTH, y + rowHeight - buttonHeight},
                {DLG_CUST_BUTTON_WIDTH, buttonHeight});
    }
    // When the rows use up the height, the list gets zero height, not a negative one.
    y = std::max(y - gap, 0.0f);
    FrSetRect(Child(DLG_CUST_LIST), {0, 0}, {width, y});
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Build(GameEvtUiWindowRequestRec* request) {
    for (const DlgCustText& b : kDlgCustButtons)
      FrCreate(frameId, 0, b.id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(b.text)), nullptr);
    // The opening placements are about to be recorded, so nothing can differ from them yet;
    // OnControl enables the button later.
    FrEnable(Child(DLG_CUST_REVERT), 0);
    for (const DlgCustText& t : kDlgCustTexts)
      CtlTextSetText(FrCreate(frameId, 0, t.id, CtlTextProc, 0, nullptr), TextFromId(t.text));
    FrSetTextStyle(Child(DLG_CUST_HEADER), kDlgCustHeaderStyle);
    // The request pointer is the datum meant for the list procedure, which takes it as its
    // creation datum and reads the arrays from it.
    CtlViewContentRec content = {0, DlgCustomizeListProc, reinterpret_cast<uintptr_t>(request)};
    const FrId view = FrCreate(frameId, kDlgCustListViewStyle, DLG_CUST_LIST, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    FrAddHandler(view, UiCtlPanelProc, 0);
  }

  // True for an empty list, so the defaults button stays disabled when there is nothing to reset.
  bool AllAtDefault() const {
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const DlgCustEntry& e) { return PrIsWindowDefault(e.pref) != 0; });
  }
  bool AnyMoved() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const DlgCustEntry& e) {
      PrWindowPlacement now = {};
      PrGetWindow(e.pref, &now);
      return !DlgCustSamePlacement(now, e.atOpen);
    });
  }

  int32_t m_firstFree = 0;
  Array<DlgCustEntry> m_entries{kDlgCustEntryStep};
};

// Keeps no table of its own: each check box has its window's preference id as child id, which
// serves to find the box for a change and the preference for a click.
class DlgCustomizeList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* request = reinterpret_cast<const GameEvtUiWindowRequestRec*>(CtlCreationDatum(p));
    EDASSERTMSG(request, "DlgCustomizeList: created without the window request");
    for (uint32_t i = 0; i < request->count; ++i) {
      // Such a window gets no check box, but the page still records its placement and gives it a
      // handle.
      if (request->flags[i] & UI_WINDOW_UNLISTED) continue;
      const FrId window = FrGetChild(FrId(request->container), request->childIds[i]);
      if (!window) continue;
      const uint32_t pref = request->prefIds[i];
      // Two boxes with the same id could not be told apart in OnChildNotify or OnControl.
      EDASSERTMSG(!FrGetChild(frameId, int32_t(pref)), "DlgCustomizeList: a window preference listed twice");
      const wchar* caption = TextFormatId(kDlgCustCaptionText, 7, FrGetTitle(window), 0);
      const FrId box =
          FrCreate(frameId, kDlgCustCheckStyle, int32_t(pref), UiCtlBtnProc, reinterpret_cast<uintptr_t>(caption),
                   nullptr);
      CtlSendMsg71(box, PrIsWindowVisible(pref) ? 1 : 0);
    }
    // Starts after all boxes carry their first state, which was read directly from the
    // preferences.
    FrListen(frameId, PR_MSG_WINDOW_CHANGED);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* note = reinterpret_cast<const FrNotifyRec*>(p);
    if (note->code == kDlgCustChecked || note->code == kDlgCustUnchecked)
      PrSetWindowVisible(uint32_t(note->childId), note->code == kDlgCustChecked ? 1 : 0);
  }

  // The window's preference id and its stored placement, whose first word
  // holds the visibility bit.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message != PR_MSG_WINDOW_CHANGED || !r) return 0;
    // Windows left out of the list have no box, so their changes end here.
    if (const FrId box = FrGetChild(frameId, int32_t(p)))
      CtlSendMsg71(box, (*reinterpret_cast<const uint32_t*>(r) & PR_WINDOW_VISIBLE) ? 1 : 0);
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* sized = reinterpret_cast<const float*>(p);
    const float width = sized[0];
    float y = sized[1];
    // Stacks the boxes from the top edge down: in a height of 60, three boxes of 20 get y 40, 20
    // and 0. The walk must match the one in OnPreferredSize, or the height asked for there won't
    // fit.
    for (FrId box = FrGetRelative(frameId, 1, 0); box; box = FrGetRelative(frameId, 5, box)) {
      const float height = FrGetPreferredSize(box, {width, 0}).y;
      y -= height;
      FrSetRect(box, {0, y}, {width, height});
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The width is that of the widest box and the height the sum of all; a list without boxes
    // answers zero for both.
    Vec2 size = {0, 0};
    for (FrId box = FrGetRelative(frameId, 1, 0); box; box = FrGetRelative(frameId, 5, box)) {
      const Vec2 one = FrGetPreferredSize(box, {rec->availWidth, 0});
      size.x = std::max(size.x, one.x);
      size.y += one.y;
    }
    *rec->answer = size;
  }
};

}  // namespace

uint32_t DlgCustomizeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<DlgCustomizePage>(msg, p1, p2);
}

uint32_t DlgCustomizeListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<DlgCustomizeList>(msg, p1, p2);
}
