// The key bindings page: pick a game action, see the keys bound to it,
// capture a key and bind it, unbind a key, or go back to the defaults or to
// the map as it was when the page opened. Every change is saved at once. The
// key capture box takes the next key pressed as the key to bind.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Keys with a meaning of their own in a box that holds text: Tab, Escape and
// Enter-like keys are passed on then; the clearing key empties the box.
constexpr uint32_t kDlgKeyNone = 116, kDlgKeyClear = 18;
constexpr uint32_t kDlgKeyPassedWhenFull[] = {9, 20, 22};
// The keys that must reach the box while it has the focus, and how.
constexpr uint32_t kDlgKeyFocusTab = 9, kDlgKeyFocusTabFlags = FR_HOTKEY_PRIORITY;
constexpr uint32_t kDlgKeyFocusFirst = 32, kDlgKeyFocusLast = 43, kDlgKeyFocusFlags = FR_HOTKEY_ANY_MODS;
constexpr uint32_t kDlgKeyTextKey = 0;

bool DlgKeyCaptureHasText(FrId box) { return CtlEditGetTextLength(box) != 0; }

void DlgKeyCaptureHotkeys(FrId box, bool add) {
  auto apply = add ? FrAddHotkey : FrRemoveHotkey;
  apply(box, kDlgKeyFocusTab, kDlgKeyFocusTabFlags);
  for (uint32_t k = kDlgKeyFocusFirst; k <= kDlgKeyFocusLast; ++k) apply(box, k, kDlgKeyFocusFlags);
}

// Whether the box takes key k (else it is passed on).
bool DlgKeyCaptureKey(FrId box, uint32_t k) {
  if (k == kDlgKeyNone) return true;
  const bool full = DlgKeyCaptureHasText(box);
  if (k == kDlgKeyClear && full) {
    CtlEditSetText(box, u"");
    FrNotifyParent(box, DLG_KEY_NOTIFY_CAPTURED, uintptr_t(intptr_t(-1)), 0);
    return true;
  }
  for (uint32_t passed : kDlgKeyPassedWhenFull)
    if (k == passed && full) return false;
  FrSetText(box, ConstGetKeyName(k), kDlgKeyTextKey);
  FrNotifyParent(box, DLG_KEY_NOTIFY_CAPTURED, k, 0);
  return true;
}

}  // namespace

uint32_t UiCtlKeyCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId box = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlEditHostProc);
      return 0;
    case FR_MSG_CHAR:
      return 0;
    case FR_MSG_KEY_DOWN:
      if (DlgKeyCaptureKey(box, reinterpret_cast<const FrKeyMsgRec*>(p1)->code)) return 0;
      break;
    case FR_MSG_FOCUS:
      DlgKeyCaptureHotkeys(box, p1 != 0);
      break;
    case FR_MSG_TEXT_READY: {
      const auto* decoded = reinterpret_cast<const FrDecodedTextRec*>(p1);
      CtlEditSetText(box, decoded->text);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

namespace {

// ---- The page -------------------------------------------------------------------------------

constexpr uint32_t kDlgKeyWords = PR_KEYMAP_WORDS;
constexpr uint32_t kDlgKeyFirstAction = 128, kDlgKeyLastAction = 297;
static_assert(kDlgKeyWords == CONST_KEY_ACTION_COUNT, "the key map and its defaults agree in size");

// The page's state is the process's: there is one page at a time.
struct DlgKeyState {
  bool open = false;
  uint32_t map[kDlgKeyWords] = {};       // the working map
  uint32_t atAttach[kDlgKeyWords] = {};  // as it was when the page opened
  int32_t captured = -1;                 // the captured key, -1 for none
};
DlgKeyState s_dlgKey;

struct DlgKeyLabel {
  int32_t id;
  uint32_t text;
};
constexpr DlgKeyLabel kDlgKeyLabels[] = {
    {DLG_KEY_ACTIONS_LABEL, 167}, {DLG_KEY_BOUND_LABEL, 169}, {DLG_KEY_CAPTURE_LABEL, 168}};
constexpr DlgKeyLabel kDlgKeyButtons[] = {
    {DLG_KEY_ASSIGN, 20}, {DLG_KEY_REMOVE, 21}, {DLG_KEY_DEFAULTS, 41930}, {DLG_KEY_REVERT, 41982}};
constexpr uint32_t kDlgKeyHeaderText = 38703, kDlgKeyHeaderStyle = 8;
constexpr uint32_t kDlgKeyLabelColour = 0xFFFFEAB8u;
constexpr uint32_t kDlgKeyViewStyle = 0x20000, kDlgKeyEntryStyle = 0x4000, kDlgKeyTextStyle = 0x40100;
constexpr uint32_t kDlgKeyCaptureStyle = 0x1000;
// What the captured key does now: nothing captured, "<the key> does ..."
// with the plain-meaning text or the name of what it is bound to.
constexpr uint32_t kDlgKeyNothingText = 1, kDlgKeyDoesText = 164, kDlgKeyOwnMeaningText = 165;
constexpr uint32_t kDlgKeyParamText = 10;
// The notifications the page acts on.
constexpr uint32_t kDlgKeyClicked = 6, kDlgKeyEntryArrived = 9, kDlgKeyListSelection = 17;
// Layout: the right column's least width, text heights in lines.
constexpr float kDlgKeyRightWidth = 162, kDlgKeyDoesLines = 2.5f, kDlgKeyDescriptionLines = 4.5f;

class DlgKeyPage : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum);
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Actions() const { return CtlViewGetContent(Child(DLG_KEY_ACTIONS)); }
  FrId Bound() const { return Child(DLG_KEY_BOUND); }
  // The selected action, 0 for none.
  uint32_t Selected() const;
  void AddRow(uint32_t key);
  void ShowAction(uint32_t action);
  void UpdateButtons();
  void Assign();
  void Remove();
  void Replace(const uint32_t* map);
  void OnChild(const FrNotifyRec* note);
  void Place(float width, float height);
};

void DlgKeySave() { PrSetKeyMap(kDlgKeyWords, s_dlgKey.map); }

bool DlgKeyDiffers(const uint32_t* a, const uint32_t* b) {
  return std::memcmp(a, b, kDlgKeyWords * sizeof(uint32_t)) != 0;
}

void DlgKeyPage::OnCreate(uintptr_t) {
  std::memcpy(s_dlgKey.map, PrGetKeyMap(), sizeof s_dlgKey.map);
  std::memcpy(s_dlgKey.atAttach, s_dlgKey.map, sizeof s_dlgKey.map);
  s_dlgKey.captured = -1;

  const FrId header = FrCreate(frameId, 0, DLG_KEY_HEADER, CtlTextProc, 0, nullptr);
  CtlTextSetText(header, TextFromId(kDlgKeyHeaderText));
  FrSetTextStyle(header, kDlgKeyHeaderStyle);
  for (const DlgKeyLabel& label : kDlgKeyLabels) {
    const FrId text = FrCreate(frameId, 0, label.id, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextFromId(label.text));
    CtlSendMsg74(text, kDlgKeyLabelColour);
  }
  // The actions, sorted by their names (placed again as each name is decoded).
  CtlViewContentRec content = {0, CtlFrameListSelectProc, 0};
  const FrId view =
      FrCreate(frameId, kDlgKeyViewStyle, DLG_KEY_ACTIONS, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
  const FrId actions = CtlViewGetContent(view);
  FrAddHandler(actions, UiCtlPanelProc, 0);
  CtlSendMsg84(actions, reinterpret_cast<uintptr_t>(&CtlTextSelectableCompare));
  for (uint32_t action = kDlgKeyFirstAction; action <= kDlgKeyLastAction; ++action)
    CtlFrameListAddFrame(actions, kDlgKeyEntryStyle, int32_t(action), UiCtlSelectItemProc,
                         reinterpret_cast<uintptr_t>(ConstGetKeyName(action)));
  FrCreate(frameId, kDlgKeyTextStyle, DLG_KEY_DESCRIPTION, CtlTextProc, 0, nullptr);
  const FrId bound = FrCreate(frameId, 0, DLG_KEY_BOUND, UiCtlListProc, 0, nullptr);
  FrAddHandler(bound, UiCtlPanelProc, 0);
  FrCreate(frameId, kDlgKeyTextStyle, DLG_KEY_DOES, CtlTextProc, 0, nullptr);
  FrCreate(frameId, kDlgKeyCaptureStyle, DLG_KEY_CAPTURE, UiCtlKeyCaptureProc, 0, u"KeyCapture");
  for (const DlgKeyLabel& button : kDlgKeyButtons)
    FrCreate(frameId, 0, button.id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(button.text)), nullptr);
  FrEnable(Child(DLG_KEY_REVERT), 0);
  CtlSendMsg88(actions, kDlgKeyFirstAction);
  ShowAction(kDlgKeyFirstAction);
}

// Frame coordinates grow upward: the header along the top, defaults and
// revert along the bottom, the actions at the left and the keys at the
// right between them.
void DlgKeyPage::Place(float width, float height) {
  const float line = FrGetLineHeight(frameId), gap = line * 0.5f;
  auto tall = [width](FrId f) { return FrGetPreferredSize(f, {width, 0}).y; };
  auto put = [](FrId f, float x, float y, float w, float h) {
    FrSetRect(f, {x, y}, {std::max(w, 0.0f), std::max(h, 0.0f)});
  };
  const FrId header = Child(DLG_KEY_HEADER);
  const float headerHeight = tall(header);
  put(header, 0, height - headerHeight, width, headerHeight);
  float buttons = 0;
  for (int32_t id : {DLG_KEY_DEFAULTS, DLG_KEY_REVERT}) buttons = std::max(buttons, tall(Child(id)));
  for (int32_t id : {DLG_KEY_DEFAULTS, DLG_KEY_REVERT}) {
    const float w = std::min(FrGetPreferredSize(Child(id), {width, 0}).x, width * 0.5f);
    put(Child(id), id == DLG_KEY_DEFAULTS ? 0 : width - w, 0, w, buttons);
  }
  const float top = height - headerHeight - gap, bottom = buttons + gap;
  const float rightWidth = std::min(width, std::max(kDlgKeyRightWidth, width * 0.35f));
  const float right = width - rightWidth, leftWidth = right - gap;

  // Left: the label, the actions, the description at the bottom.
  float y = top;
  const float label = tall(Child(DLG_KEY_ACTIONS_LABEL));
  put(Child(DLG_KEY_ACTIONS_LABEL), 0, y - label, leftWidth, label);
  y -= label;
  const float description = line * kDlgKeyDescriptionLines;
  put(Child(DLG_KEY_DESCRIPTION), 0, bottom, leftWidth, description);
  put(Child(DLG_KEY_ACTIONS), 0, bottom + description + gap, leftWidth, y - (bottom + description + gap));

  // Right, from the bottom up: assign, what the key does, the capture box
  // and its label, then remove and the bound keys under their label.
  y = bottom;
  auto stack = [&](int32_t id, float h) {
    put(Child(id), right, y, rightWidth, h);
    y += h;
  };
  stack(DLG_KEY_ASSIGN, tall(Child(DLG_KEY_ASSIGN)));
  stack(DLG_KEY_DOES, line * kDlgKeyDoesLines);
  stack(DLG_KEY_CAPTURE, tall(Child(DLG_KEY_CAPTURE)));
  stack(DLG_KEY_CAPTURE_LABEL, tall(Child(DLG_KEY_CAPTURE_LABEL)));
  y += gap;
  stack(DLG_KEY_REMOVE, tall(Child(DLG_KEY_REMOVE)));
  const float boundLabel = tall(Child(DLG_KEY_BOUND_LABEL));
  put(Child(DLG_KEY_BOUND_LABEL), right, top - boundLabel, rightWidth, boundLabel);
  put(Child(DLG_KEY_BOUND), right, y, rightWidth, top - boundLabel - y);
}

uint32_t DlgKeyPage::Selected() const {
  int32_t child = 0;
  return CtlFrameListGetSelection(Actions(), &child) ? uint32_t(child) : 0;
}

void DlgKeyPage::AddRow(uint32_t key) {
  CtlListItem item = {};
  item.flags = CTL_LIST_ITEM_TEXT | CTL_LIST_ITEM_USER;
  item.userValue = key;
  item.text = ConstGetKeyName(key);
  FrSendMsg(Bound(), CTL_LIST_INSERT, reinterpret_cast<uintptr_t>(&item), 0);
}

void DlgKeyPage::ShowAction(uint32_t action) {
  CtlTextSetText(Child(DLG_KEY_DESCRIPTION), ConstGetActionDescription(action));
  FrEnable(Child(DLG_KEY_REMOVE), 0);
  FrSendMsg(Bound(), CTL_LIST_CLEAR, 0, 0);
  for (uint32_t key = 0; key < kDlgKeyWords; ++key)
    if (s_dlgKey.map[key] == action) AddRow(key);
  UpdateButtons();
}

void DlgKeyPage::UpdateButtons() {
  FrEnable(Child(DLG_KEY_DEFAULTS), DlgKeyDiffers(s_dlgKey.map, ConstGetDefaultKeyMap()));
  FrEnable(Child(DLG_KEY_REVERT), DlgKeyDiffers(s_dlgKey.map, s_dlgKey.atAttach));
  const int32_t key = s_dlgKey.captured;
  // A key outside the map (the box names any code) cannot be bound.
  const bool known = key >= 0 && uint32_t(key) < kDlgKeyWords;
  const uint32_t action = Selected();
  FrEnable(Child(DLG_KEY_ASSIGN), known && uint32_t(key) != kDlgKeyNone && action &&
                                      s_dlgKey.map[key] != action);
  const FrId does = Child(DLG_KEY_DOES);
  if (key == -1) {
    CtlTextSetText(does, TextFromId(kDlgKeyNothingText));
    return;
  }
  uint32_t to = known ? s_dlgKey.map[key] : uint32_t(key);
  // The stored map comes from the preference file: a word that names no key
  // or action binds nothing.
  if (to > kDlgKeyLastAction) to = kDlgKeyNone;
  const wchar* meaning = to == uint32_t(key) ? TextFromId(kDlgKeyOwnMeaningText) : ConstGetKeyName(to);
  CtlTextSetText(does, TextFormatId(kDlgKeyDoesText, kDlgKeyParamText, meaning, 0));
}

void DlgKeyPage::Assign() {
  const uint32_t action = Selected();
  EDASSERTMSG(action, "DlgKey.cpp: assigning without an action");
  const int32_t key = s_dlgKey.captured;
  EDASSERTMSG(key >= 0 && uint32_t(key) < kDlgKeyWords, "DlgKey.cpp: assigning a key outside the map");
  // A key bound to the action already has its row.
  if (s_dlgKey.map[key] != action) {
    s_dlgKey.map[key] = action;
    AddRow(uint32_t(key));
  }
  CtlEditSetText(Child(DLG_KEY_CAPTURE), u"");
  s_dlgKey.captured = -1;
  DlgKeySave();
  UpdateButtons();
}

void DlgKeyPage::Remove() {
  int32_t row = -1;
  FrSendMsg(Bound(), CTL_LIST_GET_SELECTION, reinterpret_cast<uintptr_t>(&row), 0);
  EDASSERTMSG(row != -1, "DlgKey.cpp: removing without a key");
  CtlListItem item = {};
  item.flags = CTL_LIST_ITEM_USER;
  item.row = row;
  FrSendMsg(Bound(), CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
  const uint32_t key = item.userValue;
  EDASSERTMSG(key < kDlgKeyWords, "DlgKey.cpp: removing a key outside the map");
  // The key types its own meaning again.
  s_dlgKey.map[key] = key;
  FrSendMsg(Bound(), CTL_LIST_DELETE, uintptr_t(row), 0);
  DlgKeySave();
  UpdateButtons();
}

void DlgKeyPage::Replace(const uint32_t* map) {
  std::memcpy(s_dlgKey.map, map, sizeof s_dlgKey.map);
  if (const uint32_t action = Selected()) ShowAction(action);
  else UpdateButtons();
  DlgKeySave();
}

void DlgKeyPage::OnChild(const FrNotifyRec* note) {
  const bool clicked = note->code == kDlgKeyClicked;
  switch (note->childId) {
    case DLG_KEY_ACTIONS:
      if (note->code == CTL_NOTIFY_FLIST_SELECTED) {
        ShowAction(uint32_t(note->p1));
      } else if (clicked) {
        // An entry's name arrived: it takes its sorted place.
        const auto* item = reinterpret_cast<const FrNotifyRec*>(note->p1);
        if (item && item->code == kDlgKeyEntryArrived) CtlSendMsg81(Actions(), uintptr_t(item->childId));
      }
      break;
    case DLG_KEY_BOUND:
      if (note->code == kDlgKeyListSelection) FrEnable(Child(DLG_KEY_REMOVE), int32_t(note->p1) != -1);
      break;
    case DLG_KEY_CAPTURE:
      if (note->code != DLG_KEY_NOTIFY_CAPTURED) break;
      s_dlgKey.captured = int32_t(intptr_t(note->p1));
      UpdateButtons();
      break;
    case DLG_KEY_ASSIGN:
      if (clicked) Assign();
      break;
    case DLG_KEY_REMOVE:
      if (clicked) Remove();
      break;
    case DLG_KEY_DEFAULTS:
      if (clicked) Replace(ConstGetDefaultKeyMap());
      break;
    case DLG_KEY_REVERT:
      if (clicked) Replace(s_dlgKey.atAttach);
      break;
    default:
      break;
  }
}

uint32_t DlgKeyPage::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_SIZE_CHANGED: {
      const float* sized = reinterpret_cast<const float*>(p1);
      Place(sized[0], sized[1]);
      return 0;
    }
    case FR_MSG_CHILD_NOTIFY:
      OnChild(reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    default:
      return 0;
  }
}

}  // namespace

uint32_t DlgKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Checked before the page object is made, so a refused page leaves nothing.
  if (msg->message == FR_MSG_ATTACH) {
    EDASSERTMSG(!s_dlgKey.open, "DlgKey.cpp: a second key bindings page");
    s_dlgKey.open = true;
  } else if (msg->message == FR_MSG_DETACH) {
    EDASSERTMSG(s_dlgKey.open, "DlgKey.cpp: closing a key bindings page that is not open");
    s_dlgKey.open = false;
  }
  return CtlInstance<DlgKeyPage>::Proc(msg, p1, p2);
}

void DlgKeyTestReset() { s_dlgKey = DlgKeyState(); }
