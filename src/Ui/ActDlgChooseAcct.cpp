// The game-account choice dialog and its rows.
#include "Ui/ActDlgChooseAcctApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shows the portal's account names as a sorted list of row frames and reports the picked one to
// the parent. Each row keeps its own copy of the name, and the dialog asks the row for it by
// message. Mouse presses travel from the row to the list, and the list's notifications bring
// double clicks and selection changes to the dialog, which presses OK or updates it. A choice
// copies the name into the dialog, sets a flag that is not cleared again, and then notifies the
// parent. The row layout and the name order are plain functions callable from outside.
constexpr int32_t kChooseAcctText = 0, kChooseAcctView = 1, kChooseAcctCancel = 2, kChooseAcctOk = 3;
constexpr uint32_t kChooseAcctTextId = 88097, kChooseAcctCancelId = 24, kChooseAcctOkId = 173;
constexpr uint32_t kChooseAcctLinkPage = 10;
constexpr uint32_t kChooseAcctFlagChosen = 2;
constexpr uint32_t kChooseAcctNameStep = 128;
constexpr float kChooseAcctButtonWidth = 100.0f;
constexpr float kChooseAcctRowHeight = 32.0f;
// Row messages: shown unselected, selected, its text into an Array<wchar>.
constexpr uint32_t kChooseAcctRowPlain = 70, kChooseAcctRowSelected = 71, kChooseAcctRowGetText = 72;
constexpr int32_t kChooseAcctRowHighlight = 0, kChooseAcctRowText = 1, kChooseAcctRowExtra = 2;

// The row's text, terminator left out.
std::u16string ChooseAcctRowText(FrId row) {
  // The row answers with its terminator included, so the string is built up to that zero; a frame
  // that does not answer leaves the array empty and gives an empty string.
  Array<wchar> text(kChooseAcctNameStep);
  FrSendMsg(row, kChooseAcctRowGetText, reinterpret_cast<uintptr_t>(&text), 0);
  return text.Count() ? std::u16string(text.Data()) : std::u16string();
}

class ChooseAcctRow : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    const auto* name = reinterpret_cast<const wchar*>(datum);
    // The name is copied because the datum points into the sorted vector of the dialog's OnCreate,
    // which is gone when that call ends; a null datum becomes an empty name.
    this->name = name ? name : u"";
    const FrId highlight = FrCreate(frameId, 0, kChooseAcctRowHighlight, FrSolidBackgroundProc, 0, nullptr);
    FrSetLayer(highlight, -1);
    FrShow(highlight, 0);
    const FrId text = FrCreate(frameId, 0x20300, kChooseAcctRowText, CtlTextProc, 0, nullptr);
    // The row takes the clicks and the hover, not its parts.
    FrSetMouseMask(highlight, 0, ~0u);
    FrSetMouseMask(text, 0, ~0u);
    CtlTextSetTextLayout(text, this->name.c_str());
    Colour(UI_CTL_TEXT_NORMAL);
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case kChooseAcctRowPlain:
      case kChooseAcctRowSelected: {
        selected = msg->message == kChooseAcctRowSelected;
        // selected must be set first, as Highlight reads it. A row that loses the selection under
        // the pointer keeps its highlight but goes back to the normal text colour.
        Highlight();
        Colour(selected ? UI_CTL_TEXT_HIGHLIGHTED : UI_CTL_TEXT_NORMAL);
        return 1;
      }
      case kChooseAcctRowGetText: {
        auto* out = reinterpret_cast<Array<wchar>*>(p1);
        out->SetCount(0);
        // The count includes the terminator, so Data() can be used as a string: a name of 4
        // characters gives a count of 5.
        out->Append(name.c_str(), uint32_t(name.size() + 1));
        return 1;
      }
      case FR_MSG_MOUSE_DOWN: {
        const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
        FrNotifyParent(frameId, mouse->doubleClick ? ACT_CHOOSE_ACCT_ROW_DOUBLE : ACT_CHOOSE_ACCT_ROW_CLICK, 0, 0);
        return 0;
      }
      case FR_MSG_HOVER:
        Highlight();
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        ActChooseAcctRowPlace(frameId, {0, 0, size[0], size[1]});
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE:
        ActChooseAcctRowWish(reinterpret_cast<const FrPreferredSizeRec*>(p1));
        return 0;
      default:
        return 0;
    }
  }

  std::u16string name;
  bool selected = false;

 private:
  // The highlight shows on the selected row and under the pointer.
  void Highlight() { FrShow(FrGetChild(frameId, kChooseAcctRowHighlight), selected || FrIsMouseOver(frameId)); }
  void Colour(uint32_t colour) {
    FrSendMsg(FrGetChild(frameId, kChooseAcctRowText), 74, colour, 0);
  }
};

class ChooseAcctDlg : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    chosen.SetCapacity(kChooseAcctNameStep, 0);
    FrCreate(frameId, 0x100, kChooseAcctText, CtlTextMlProc, reinterpret_cast<uintptr_t>(TextFromId(kChooseAcctTextId)),
             nullptr);
    FrCreate(frameId, 0x20100, kChooseAcctOk, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kChooseAcctOkId)),
             nullptr);
    FrCreate(frameId, 0x20100, kChooseAcctCancel, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kChooseAcctCancelId)), nullptr);
    CtlViewContentRec content = {0x18000, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, 0x20000, kChooseAcctView, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
                               nullptr);
    const FrId list = CtlViewGetContent(view);

    const wchar* const* names = nullptr;
    uint32_t count = 0;
    GcGetGameAccounts(&names, &count);
    std::vector<std::u16string> sorted;
    for (uint32_t i = 0; names && i < count; ++i) sorted.emplace_back(names[i] ? names[i] : u"");
    // Stable: names equal over the shorter length keep the portal's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::u16string& a, const std::u16string& b) {
      return ActChooseAcctCompare(a, b) < 0;
    });
    for (uint32_t i = 0; i < sorted.size(); ++i)
      CtlFrameListAddFrame(list, 0, int32_t(i), CtlInstance<ChooseAcctRow>::Proc,
                           reinterpret_cast<uintptr_t>(sorted[i].c_str()));
    if (!sorted.empty()) {
      CtlSendMsg(list, 88, 0);
      RefreshOk();
    } else {
      FrEnable(Child(kChooseAcctOk), 0);
    }
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrRect r = {0, 0, size[0], size[1]};
        FrPlaceInRect(Child(kChooseAcctText), 0x130, &r, nullptr);
        FrSizeSpec button = {2, kChooseAcctButtonWidth, 0, 0, 0, 0, 0};
        FrPlaceInRect(Child(kChooseAcctCancel), 0x89, &r, &button);
        FrPlaceInRect(Child(kChooseAcctOk), 0x89, &r, &button);
        // The max keeps the rectangle from turning inside out in a small window: with r.y0 at 0,
        // r.y1 at 10 and a line height of 14, r.y1 becomes 0 and not -4.
        r.y1 = std::max(r.y0, r.y1 - FrGetLineHeight(frameId));
        FrPlaceInRect(Child(kChooseAcctView), 0x60, &r, nullptr);
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE:
        PtSizeFromLayout(this, reinterpret_cast<const FrPreferredSizeRec*>(p1));
        return 0;
      default:
        return 0;
    }
  }

  Array<wchar> chosen;
  // The chosen bit is set by Choose and nothing clears it, so one dialog gives one choice.
  uint32_t flags = 0;

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return CtlViewGetContent(Child(kChooseAcctView)); }

  // The selected row's frame, 0 for none.
  FrId Selected() const {
    int32_t child = 0;
    return CtlFrameListGetSelection(List(), &child) ? CtlFrameListGetItem(List(), child) : 0;
  }

  // chosen is empty until a choice is made, so before then the comparison only asks whether the
  // selected row has a name: "Anna" enables OK, an empty name does not. No selection also disables
  // it.
  void RefreshOk() {
    const FrId row = Selected();
    const bool differs = row && ChooseAcctRowText(row) != std::u16string(chosen.Count() ? chosen.Data() : u"");
    FrEnable(Child(kChooseAcctOk), !(flags & kChooseAcctFlagChosen) && differs);
  }

  void Choose() {
    // A double click after the choice presses the button again: the first
    // choice stands.
    if (flags & kChooseAcctFlagChosen) return;
    // Without a selection the flag stays clear, so a later choice is still possible.
    const FrId row = Selected();
    if (!row) return;
    FrSendMsg(row, kChooseAcctRowGetText, reinterpret_cast<uintptr_t>(&chosen), 0);
    // Once chosen holds this name, the comparison alone would disable OK, but only for this row;
    // the flag keeps it disabled when another row is selected.
    flags |= kChooseAcctFlagChosen;
    RefreshOk();
    FrNotifyParent(frameId, ACT_CHOOSE_ACCT_CHOSEN, reinterpret_cast<uintptr_t>(chosen.Data()), 0);
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kChooseAcctText:
        if (n.code == 7 && n.p1 == 1) UiOpenUrl(kChooseAcctLinkPage);
        break;
      case kChooseAcctView:
        if (n.code == CTL_NOTIFY_FLIST_ITEM) {
          // The list passes the row's own notification on behind p1. The double click presses the
          // OK button rather than calling Choose, so both ways of choosing run through the same
          // click handling.
          const auto* item = reinterpret_cast<const FrNotifyRec*>(n.p1);
          if (item && item->code == ACT_CHOOSE_ACCT_ROW_DOUBLE && !(flags & kChooseAcctFlagChosen))
            CtlSendMsg70(Child(kChooseAcctOk));
        } else if (n.code == CTL_NOTIFY_FLIST_SELECTED) {
          RefreshOk();
        }
        break;
      case kChooseAcctCancel:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, ACT_CHOOSE_ACCT_CANCELLED, 0, 0);
        break;
      case kChooseAcctOk:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) Choose();
        break;
      default:
        break;
    }
  }
};

}  // namespace

// The insets alone take 200 by 32 down to y 2 to 30 for the highlight, then to x 4 to 196 and y 4
// to 28 for the other children. The extra child is placed before the text because, when it exists,
// a further 2 comes off the right edge.
void ActChooseAcctRowPlace(FrId row, FrRect rect) {
  FrRect r = rect;
  FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
  if (const FrId highlight = FrGetChild(row, kChooseAcctRowHighlight)) FrPlaceInRect(highlight, 0x60, &r, nullptr);
  FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
  FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &r, 4);
  if (const FrId extra = FrGetChild(row, kChooseAcctRowExtra)) {
    FrPlaceInRect(extra, 0xC8, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_X, &r, 2);
  }
  if (const FrId text = FrGetChild(row, kChooseAcctRowText)) FrPlaceInRect(text, 0x60, &r, nullptr);
}

void ActChooseAcctRowWish(const FrPreferredSizeRec* rec) {
  *rec->answer = {rec->availWidth, kChooseAcctRowHeight};
}

uint32_t ActDlgChooseAcctProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<ChooseAcctDlg>::Proc(msg, p1, p2);
}

uint32_t ActDlgChooseAcctRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<ChooseAcctRow>::Proc(msg, p1, p2);
}

// Characters compare as raw UTF-16 code units, with no locale or case folding: "Bob" comes before
// "anna" because B is 0x42 and a is 0x61.
int ActChooseAcctCompare(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
