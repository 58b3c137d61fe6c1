// The account name page: the names of the account's characters and of the
// own character, the one the account shows marked; the player chooses one,
// types it again in a confirmation and sends one request. A success posts a
// chat line and closes the vendor window.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The page lists one row per name and keeps no list of its own: sorting, the accept button and the
// request all read a name back from the row that shows it. Accept opens the confirmation as a
// child, whose answer comes back as a notification; a yes destroys it and sends the request, and
// the server's answer arrives later as a game event. One flag word holds the state between these
// steps, and accept is enabled only while that word is zero. A refusal puts the page back into use
// with a message box.
constexpr uint32_t kVnAnTextStyle = 0x100, kVnAnButtonStyle = 0x20100, kVnAnViewStyle = 0x20000,
                   kVnAnListStyle = 0x18000, kVnAnConfirmStyle = 0x30;
constexpr uint32_t kVnAnRowTextStyle = 0x20300, kVnAnRowInUseTextStyle = 2;
constexpr uint32_t kVnAnConfirmTextStyle = 0x300, kVnAnConfirmEditStyle = 0x92E300, kVnAnConfirmAcceptStyle = 0x24300,
                   kVnAnConfirmCancelStyle = 0x22300;
constexpr uint32_t kVnAnTextExplain = 58767, kVnAnTextAccept = 58766, kVnAnTextCancel = 967, kVnAnTextInUse = 63278,
                   kVnAnTextQuestion = 58768, kVnAnTextCancelConfirm = 24, kVnAnChatDone = 58769;
constexpr uint32_t kVnAnChannel = 10, kVnAnParamName = 7;
constexpr uint32_t kVnAnTextFlagsMsg = 75, kVnAnTextFlags = 64, kVnAnBtnMsgClick = 70, kVnAnListMsgCompare = 84,
                   kVnAnListMsgSelect = 88;
constexpr float kVnAnRowHeight = 32.0f, kVnAnButtonWidth = 100.0f, kVnAnConfirmButtonWidth = 120.0f,
                kVnAnConfirmWidth = 300.0f;

// Equal over the name width, as the names are kept.
bool VnAnSame(const wchar* a, const wchar* b) {
  // Two strings are equal at a shared terminator, or when all 20 positions match without one.
  // Nothing past the first terminator is compared, so leftovers behind it do not matter. The
  // comparison is exact, case included.
  for (uint32_t i = 0; i < VN_ACCT_NAME_CHARS; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

// Needs room for 20 characters in out. At most 19 are copied, so a terminator always fits: a name
// of 25 characters keeps its first 19. A null input gives an empty string.
void VnAnCopy(wchar* out, const wchar* in) {
  uint32_t i = 0;
  for (; in && in[i] && i + 1 < VN_ACCT_NAME_CHARS; ++i) out[i] = in[i];
  out[i] = 0;
}

// The name a row shows.
std::u16string VnAnRowName(FrId row) {
  // The row fills the array while the message is being sent. The string is built from the pointer
  // alone, so a non-empty array must carry its terminator; an empty one is caught first and gives
  // an empty name.
  Array<wchar> text;
  FrSendMsg(row, VN_ACCT_ROW_MSG_NAME, reinterpret_cast<uintptr_t>(&text), 0);
  return text.Count() ? std::u16string(text.Data()) : std::u16string();
}

// The account choice's order of names.
int VnAnCompare(FrId a, FrId b) { return ActChooseAcctCompare(VnAnRowName(a), VnAnRowName(b)) > 0 ? 1 : 0; }

// ---- A row -----------------------------------------------------------------------------------------
class VnAcctNameSetRow : public UiCtlInstance {
 public:
  // The record and the name it points to are locals on the caller's side, so they are used up here
  // and no pointer to them is kept. The text child becomes the holder of the name.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnAcctNameRowRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->name, "VnAcctNameSetRow: no creation record");
    FrSetLayer(FrCreate(frameId, 0, VN_ACCT_ROW_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection"), -1);
    const FrId name = FrCreate(frameId, kVnAnRowTextStyle, VN_ACCT_ROW_CHILD_NAME, CtlTextProc, 0, u"Name");
    FrSendMsg(name, kVnAnTextFlagsMsg, kVnAnTextFlags, 0);
    CtlTextSetTextLayout(name, rec && rec->name ? rec->name : u"");
    // The child exists only on a marked row; OnLayout tests for it to decide whether the name must
    // share the width.
    if (rec && rec->inUse) {
      const FrId inUse = FrCreate(frameId, kVnAnRowTextStyle, VN_ACCT_ROW_CHILD_IN_USE, CtlTextProc, 0, u"InUse");
      FrSendMsg(inUse, kVnAnTextFlagsMsg, kVnAnTextFlags, 0);
      FrSetTextStyle(inUse, kVnAnRowInUseTextStyle);
      CtlTextSetText(inUse, TextFromId(kVnAnTextInUse));
    }
    AtnCategoryRowSetNormal(frameId);
  }

  void OnButtonDown(uintptr_t p) override { CtlNotifyClickOrDoubleB(frameId, reinterpret_cast<const FrMouseMsgRec*>(p)); }
  void OnHover(uintptr_t p) override { CtlSendMsg70ToFirstChild(frameId, p); }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // A layout without an area is skipped, so the insets below never work on an empty rectangle.
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    // The same rectangle shrinks from step to step: in a row 32 high the highlight gets 28, and
    // the second inset leaves 24 for the texts.
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2.0f);
    FrPlaceInRect(FrGetChild(frameId, VN_ACCT_ROW_CHILD_SELECTION), 0x60, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2.0f);
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &r, 4.0f);
    // The in-use text is placed before the name, so that the name gets the width that remains,
    // less a gap of 2.
    if (const FrId inUse = FrGetChild(frameId, VN_ACCT_ROW_CHILD_IN_USE)) {
      FrPlaceInRect(inUse, 0xC8, &r, nullptr);
      FrInsetRect(FR_PLACE_MAX_X, &r, 2.0f);
    }
    FrPlaceInRect(FrGetChild(frameId, VN_ACCT_ROW_CHILD_NAME), 0x60, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, kVnAnRowHeight};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case 70: AtnCategoryRowSetNormal(frameId); return 0;
      case 71: AtnCategoryRowSetSelected(frameId); return 0;
      // Sorting, selection and the request depend on this answer. It returns what the text child
      // displays, so a change to how the name is shown here also changes what is compared and
      // sent.
      case VN_ACCT_ROW_MSG_NAME: {
        auto* out = reinterpret_cast<Array<wchar>*>(p1);
        EDASSERTMSG(out, "VnAcctNameSetRow: no string for the name");
        if (out) CtlTextGetDisplayText(FrGetChild(frameId, VN_ACCT_ROW_CHILD_NAME), out);
        return 0;
      }
      default: return 0;
    }
  }
};

// ---- The confirmation --------------------------------------------------------------------------------
class VnAcctNameSetConfirm : public UiCtlInstance {
 public:
  // A focus group: Tab walks from the edit to the buttons.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, CtlDefGroupProc);
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* name = reinterpret_cast<const wchar*>(CtlCreationDatum(p));
    EDASSERTMSG(name, "VnAcctNameSetConfirm: no name");
    // The datum points to a local array of OpenConfirm that is gone once the frame is created; the
    // copy is what later edits are compared with.
    VnAnCopy(name_, name);
    CtlTextMlSetText(FrCreate(frameId, kVnAnConfirmTextStyle, VN_ACCT_CONFIRM_CHILD_TEXT, CtlTextMlProc, 0, u"Text"),
                     TextFormatId(kVnAnTextQuestion, kVnAnParamName, static_cast<const wchar*>(name_), 0));
    const FrId edit =
        FrCreate(frameId, kVnAnConfirmEditStyle, VN_ACCT_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0, u"Name");
    // The limit matches the buffer in OnChildNotify and is wider than any kept name, so extra
    // typing is seen instead of cut off. With a 19-character name, a 20th typed character meets
    // the terminator in name_ and the match fails.
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, VN_ACCT_NAME_CHARS + 1, 0);
    CtlBtnSetText(FrCreate(frameId, kVnAnConfirmAcceptStyle, VN_ACCT_CONFIRM_CHILD_ACCEPT, UiCtlBtnProc, 0,
                           u"BtnAccept"),
                  TextFromId(kVnAnTextAccept));
    // Starts disabled because nothing has been typed; the edit's change notifications decide from
    // then on.
    FrEnable(Child(VN_ACCT_CONFIRM_CHILD_ACCEPT), 0);
    CtlBtnSetText(FrCreate(frameId, kVnAnConfirmCancelStyle, VN_ACCT_CONFIRM_CHILD_CANCEL, UiCtlBtnProc, 0,
                           u"BtnCancel"),
                  TextFromId(kVnAnTextCancelConfirm));
    FrSetFocus(edit);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == VN_ACCT_CONFIRM_CHILD_EDIT && n->code == CTL_NOTIFY_EDIT_CHANGED) {
      // Runs again at each change, so accept is disabled again as soon as the text stops matching.
      wchar typed[VN_ACCT_NAME_CHARS + 1] = {};
      FrSendMsg(Child(VN_ACCT_CONFIRM_CHILD_EDIT), CTL_EDIT_MSG_GET_TEXT, VN_ACCT_NAME_CHARS + 1,
                reinterpret_cast<uintptr_t>(typed));
      FrEnable(Child(VN_ACCT_CONFIRM_CHILD_ACCEPT), VnAnSame(typed, name_) ? 1 : 0);
    } else if (n->code == CTL_NOTIFY_BTN_CLICKED && n->childId == VN_ACCT_CONFIRM_CHILD_ACCEPT) {
      // The page destroys this frame in answer to either code, so nothing that touches this object
      // may follow the notification.
      FrNotifyParent(frameId, VN_ACCT_CONFIRM_NOTIFY_YES, 0, 0);
    } else if (n->code == CTL_NOTIFY_BTN_CLICKED && n->childId == VN_ACCT_CONFIRM_CHILD_CANCEL) {
      FrNotifyParent(frameId, VN_ACCT_CONFIRM_NOTIFY_NO, 0, 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The width is fixed at 300 and the height is what the parent offers; Walk then adds up in
    // running what the children need.
    FrRect r{0, 0, kVnAnConfirmWidth, rec->availHeight};
    Vec2 running{0, 0};
    Walk(&r, &running);
    *rec->answer = running;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // The question, the edit under it and the buttons at the bottom; with
  // `running` only measured (the buttons through the accept button).
  void Walk(FrRect* r, Vec2* running) {
    const float line = FrGetLineHeight(frameId);
    for (int32_t id : {VN_ACCT_CONFIRM_CHILD_TEXT, VN_ACCT_CONFIRM_CHILD_EDIT}) {
      if (running) {
        FrMeasureInRect(Child(id), 0x130, r, running, nullptr);
        FrInsetRectAccum(FR_PLACE_MAX_Y, r, line, running);
      } else {
        FrPlaceInRect(Child(id), 0x130, r, nullptr);
        FrInsetRect(FR_PLACE_MAX_Y, r, line);
      }
    }
    // Measuring the cancel button is enough for the height, since both buttons stand side by side
    // with the same width: two of 120 fit into the 300.
    if (running) {
      FrSizeSpec spec{4, kVnAnConfirmButtonWidth, 0, 0, 0, 0, 0};
      FrMeasureInRect(Child(VN_ACCT_CONFIRM_CHILD_CANCEL), 0x109, r, running, &spec);
      return;
    }
    for (int32_t id : {VN_ACCT_CONFIRM_CHILD_CANCEL, VN_ACCT_CONFIRM_CHILD_ACCEPT}) {
      FrSizeSpec spec{4, kVnAnConfirmButtonWidth, 0, 0, 0, 0, 0};
      FrPlaceInRect(Child(id), 0x89, r, &spec);
    }
  }

  wchar name_[VN_ACCT_NAME_CHARS] = {};
};

// ---- The page --------------------------------------------------------------------------------------
class VnAcctNameSet : public UiCtlInstance {
 public:
  // The buttons are created before the list is filled, because selecting the first row can notify
  // the page, and RefreshAccept then looks up the accept button. Fill comes before RefreshAccept,
  // which reads the selection.
  void OnAttach(uintptr_t) override {
    CtlTextSetText(FrCreate(frameId, kVnAnTextStyle, VN_ACCT_CHILD_TEXT, CtlTextProc, 0, u"TxtHelp"),
                   TextFromId(kVnAnTextExplain));
    Button(VN_ACCT_CHILD_ACCEPT, u"BtnAccept", kVnAnTextAccept);
    Button(VN_ACCT_CHILD_CANCEL, u"BtnCancel", kVnAnTextCancel);
    const FrId view = FrCreate(frameId, kVnAnViewStyle, VN_ACCT_CHILD_LIST, UiCtlViewProc, 0, u"Names");
    CtlViewCreateContent(view, kVnAnListStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    Fill();
    RefreshAccept();
    FrListen(frameId, GameEvtCharService199::kNumber);
    FrListen(frameId, GameEvtCharService205::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_ACCT_CHILD_LIST:
        if (n->code == CTL_NOTIFY_FLIST_SELECTED || n->code == CTL_NOTIFY_FLIST_DESELECTED) {
          // Selecting and deselecting both lead here, since accept depends on whether a row is
          // chosen and on which one.
          RefreshAccept();
        } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1 &&
                   reinterpret_cast<const FrNotifyRec*>(n->p1)->code == VN_ITEM_NOTIFY_DOUBLE) {
          // A row's double click arrives wrapped in the list's item notification, hence the inner
          // record. It is turned into a click on accept, so both ways end in the same case below.
          FrSendMsg(Child(VN_ACCT_CHILD_ACCEPT), kVnAnBtnMsgClick, 0, 0);
        }
        return;
      case VN_ACCT_CHILD_CANCEL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_ACCT_CHILD_ACCEPT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) OpenConfirm();
        return;
      case VN_ACCT_CHILD_CONFIRM:
        if (n->code == VN_ACCT_CONFIRM_NOTIFY_YES || n->code == VN_ACCT_CONFIRM_NOTIFY_NO) {
          FrDestroy(Child(VN_ACCT_CHILD_CONFIRM));
          // Must be cleared before either branch: both end in RefreshAccept, which keeps the
          // button disabled while any flag is set. Send takes the name from the list's selection,
          // not from the confirmation.
          flags_ &= ~kConfirmOpen;
          if (n->code == VN_ACCT_CONFIRM_NOTIFY_YES) Send();
          else RefreshAccept();
        }
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    const FrId text = Child(VN_ACCT_CHILD_TEXT);
    FrPlaceInRect(text, 0x130, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(text));
    // The buttons use up a copy, while r stays whole and loses the height of the tallest button
    // once. Two buttons 24 high therefore cost the list 24, not 48.
    FrRect band = r;
    float height = 0;
    for (int32_t id : {VN_ACCT_CHILD_CANCEL, VN_ACCT_CHILD_ACCEPT}) {
      // A fresh spec for each button, because the placing call writes the resulting height into
      // it.
      FrSizeSpec spec{4, kVnAnButtonWidth, 0, 0, 0, 0, 0};
      FrPlaceInRect(Child(id), 0x89, &band, &spec);
      height = std::max(height, spec.outHeight);
    }
    FrInsetRect(FR_PLACE_MIN_Y, &r, height);
    FrPlaceInRect(Child(VN_ACCT_CHILD_LIST), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p1);
        // The event is not addressed to one page: it counts only when it carries this page's kind
        // and a request is out. The refusal below is tested the same way.
        if (!rec || rec->value != VN_PAGE_ACCT_NAME || !(flags_ & kPending)) return 0;
        flags_ &= ~kPending;
        CommCliPostText(kVnAnChannel, TextFormatId(kVnAnChatDone, kVnAnParamName, static_cast<const wchar*>(requested_), 0));
        // Comes last, after the chat line has used requested_, because it asks for the whole
        // window, this page included, to close.
        CtlNotifyCode6B(frameId);
        return 0;
      }
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p1);
        if (!rec || rec->first != VN_PAGE_ACCT_NAME || !(flags_ & kPending)) return 0;
        requested_[0] = 0;
        // Cleared before RefreshAccept, which would otherwise leave the button disabled after a
        // refusal.
        flags_ &= ~kPending;
        RefreshAccept();
        // A box from an earlier refusal is removed first, so that the child id is free for the new
        // one.
        if (const FrId old = Child(VN_ACCT_CHILD_BOX)) FrDestroy(old);
        UiMessageBoxCreate(frameId, VN_ACCT_CHILD_BOX, TextFromId(VnErrorTextId(VN_PAGE_ACCT_NAME, rec->second)), 0,
                           0);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  // The two bits are never set together: the confirmation opens only with no flag set, and its bit
  // is cleared before a request can set the other.
  static constexpr uint32_t kConfirmOpen = 1, kPending = 2;
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return CtlViewGetContent(Child(VN_ACCT_CHILD_LIST)); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnAnButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  // The record lives on the stack and is read by the row's OnAttach during the call. Without a
  // current name no row is marked.
  void AddRow(int32_t id, const wchar* name, const wchar* current) {
    const VnAcctNameRowRec rec{id, name, current && VnAnSame(current, name) ? 1u : 0u};
    CtlFrameListAddFrame(List(), 0, id, VnAcctNameSetRowProc, reinterpret_cast<uintptr_t>(&rec));
  }

  void Fill() {
    const wchar* current = ChCurrentNameOrNull();
    wchar own[VN_ACCT_NAME_CHARS] = {};
    const wchar* ownName = ChCliGetCharName(MsCliGetPlayerNumber());
    if (ownName) {
      while (*ownName == u' ' || (*ownName >= u'\t' && *ownName <= u'\r')) ++ownName;
      CtCopyLeadingWords(own, ownName, VN_ACCT_NAME_CHARS);
    } else {
      // Only without a player character: the account's names still list.
      LOG_AT(2, "VnAcctNameSet: the player has no character name");
    }
    // Without an own name this starts true, so no extra row is added after the loop.
    bool found = !ownName;
    uint32_t index = 0;
    GcCharacterSummary summary{};
    for (; GcGetCharacter(index, &summary); ++index) {
      // Skipped entries still count in index, so row ids can have gaps: statuses 0, 1, 0 give rows
      // 0 and 2.
      if (summary.status != 0) continue;
      wchar name[VN_ACCT_NAME_CHARS] = {};
      VnAnCopy(name, summary.name);
      AddRow(int32_t(index), name, current);
      if (ownName && VnAnSame(name, own)) found = true;
    }
    // After the loop index is past every id used, 3 in that example, so the own character's row
    // cannot collide with another.
    if (!found) AddRow(int32_t(index), own, current);
    // The order is set before the first row is asked for, so the preselected row is the first by
    // name. An empty list has no first row and nothing is selected.
    FrSendMsg(List(), kVnAnListMsgCompare, reinterpret_cast<uintptr_t>(&VnAnCompare), 0);
    int32_t first = 0;
    if (CtlFrameListStep(List(), CTL_FLIST_FIRST, 0, &first)) CtlSendMsg(List(), kVnAnListMsgSelect, uintptr_t(first));
  }

  // The selected row's name (empty when none).
  std::u16string Selected() const {
    int32_t child = 0;
    if (!CtlFrameListGetSelection(List(), &child)) return {};
    const FrId row = CtlFrameListGetItem(List(), child);
    return row ? VnAnRowName(row) : std::u16string();
  }

  void RefreshAccept() {
    const std::u16string selected = Selected();
    const wchar* current = ChCurrentNameOrNull();
    wchar name[VN_ACCT_NAME_CHARS] = {};
    VnAnCopy(name, selected.c_str());
    // Choosing the name already in use would change nothing, so accept stays disabled for it; with
    // no current name any chosen row will do.
    const bool can = flags_ == 0 && !selected.empty() && (!current || !VnAnSame(current, name));
    FrEnable(Child(VN_ACCT_CHILD_ACCEPT), can ? 1 : 0);
  }

  void OpenConfirm() {
    // The button is disabled while either flag is set or nothing is chosen.
    const std::u16string selected = Selected();
    if (flags_ || selected.empty()) return;
    // Set before the frame exists, so the closing RefreshAccept disables accept and a second
    // confirmation cannot open over the first.
    flags_ |= kConfirmOpen;
    wchar name[VN_ACCT_NAME_CHARS] = {};
    VnAnCopy(name, selected.c_str());
    const FrId confirm = FrCreate(frameId, kVnAnConfirmStyle, VN_ACCT_CHILD_CONFIRM, VnAcctNameConfirmProc,
                                  reinterpret_cast<uintptr_t>(name), u"Confirm");
    FrAddHandler(confirm, UiCtlDlgProc, 0);
    RefreshAccept();
  }

  void Send() {
    if (flags_ & kPending) return;
    const std::u16string selected = Selected();
    if (selected.empty()) return;
    // The name is kept for the chat line, since the selection may have changed by the time the
    // answer arrives.
    VnAnCopy(requested_, selected.c_str());
    // A request the character client did not send is not pending: the page
    // stays usable.
    if (ChCliRequestAccountName(0, requested_)) flags_ |= kPending;
    // Needed on both outcomes: a pending request keeps accept disabled, and one that was not sent
    // enables it again after the confirmation.
    RefreshAccept();
  }

  uint32_t flags_ = 0;
  wchar requested_[VN_ACCT_NAME_CHARS] = {};
};

}  // namespace

// The pointer leads into the client's record and is not a copy; the callers here use it at once
// and do not store it.
const wchar* ChCurrentNameOrNull() {
  const GameEvtCharTitleRec* rec = ChCliGetContextRecord();
  return rec && rec->name && rec->name[0] ? rec->name : nullptr;
}

uint32_t VnAcctNameSetRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnAcctNameSetRow>(msg, p1, p2);
}
uint32_t VnAcctNameConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnAcctNameSetConfirm>(msg, p1, p2);
}
uint32_t VnAcctNameSetProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnAcctNameSet>(msg, p1, p2);
}
