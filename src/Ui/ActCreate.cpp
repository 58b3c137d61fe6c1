// The account-creation wizard: its page table, navigation, the create
// request and its result, and closing.
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiInterfaceStateApi.h"

#include <cstring>

namespace {

constexpr uint32_t kCreateRowFocus = 1, kCreateRowNext = 2, kCreateRowBorder = 4;
constexpr int32_t kCreateAddress = 0, kCreateBottomBar = 1, kCreateEmail = 5, kCreateCancel = 7, kCreateCreate = 8,
                  kCreateStart = 9, kCreateNext = 11, kCreatePrev = 13, kCreateTitle = 14;
constexpr uint32_t kCreateAllStates = ~0u;

struct CreateRow {
  int32_t child;
  const wchar* name;
  uint32_t states;  // bit n: shown in state n
  int32_t layer;
  uint32_t flags;
};
const CreateRow kCreateRows[] = {
    {kCreateAddress, u"Address", 1u << ACT_CREATE_STATE_ADDRESS, 0, kCreateRowFocus | kCreateRowBorder},
    {kCreateBottomBar, u"BottomBar", kCreateAllStates, -1, 0},
    {kCreateEmail, u"Email", 1u << ACT_CREATE_STATE_EMAIL, 0, kCreateRowFocus | kCreateRowBorder},
    {kCreateCancel, u"BtnCancel", 1u << ACT_CREATE_STATE_START, 1, 0},
    {kCreateCreate, u"BtnCreate", 1u << ACT_CREATE_STATE_EMAIL, 1, kCreateRowNext},
    {kCreateStart, u"Login", 1u << ACT_CREATE_STATE_START, 0, kCreateRowBorder},
    {kCreateNext, u"BtnNext", 1u << ACT_CREATE_STATE_START | 1u << ACT_CREATE_STATE_ADDRESS, 1, kCreateRowNext},
    {kCreatePrev, u"BtnPrev", 1u << ACT_CREATE_STATE_ADDRESS | 1u << ACT_CREATE_STATE_EMAIL, 1, 0},
    {kCreateTitle, u"TopBarText", kCreateAllStates, 1, 0},
};

constexpr uint32_t kCreateTitleText = 348, kCreateTitleStyle = 0x24000;
struct CreateTitle {
  int32_t state;
  uint32_t text;
};
const CreateTitle kCreateTitles[] = {{ACT_CREATE_STATE_START, 78}, {ACT_CREATE_STATE_ADDRESS, 75}, {ACT_CREATE_STATE_EMAIL, 76}};

constexpr float kCreateFadeSeconds = 0.25f;
constexpr float kCreateTitleHeight = 32, kCreateBarHeight = 64, kCreateMargin = 16, kCreateButtonWidth = 120,
                kCreateButtonHeight = 32;
constexpr uint32_t kCreateDoneText = 298;
constexpr uint32_t kCreateResultOk = 0, kCreateResultCancelled = 1;
constexpr uint32_t kCreateEventKind = 13;

// The start page's children.
constexpr int32_t kCreateStartBorder = 2, kCreateStartChoice = 3, kCreateStartBanner = 4, kCreateStartHeader = 6;
constexpr uint32_t kCreateStartHeaderText = 160, kCreateStartChoiceText = 162, kCreateStartChoiceStyle = 0x40000;
constexpr float kCreateBannerWidth = 512, kCreateBannerHeight = 64;

// A picture of the art table over the whole frame, on content layer 0.
uint32_t CreateArtPaint(const FrMsgRec* msg, uintptr_t p1, uint32_t artId) {
  const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
  if (paint->mask & 1u) UiCtlAddArtRect(msg->frameId, &paint->outer, artId, nullptr, UI_CTL_COMBINE_PLAIN, 0);
  return 0;
}

uint32_t ActCreateBannerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) CreateArtPaint(msg, p1, UI_ART_CREATE_BANNER);
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {kCreateBannerWidth, kCreateBannerHeight};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t ActCreateBottomBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) CreateArtPaint(msg, p1, UI_ART_BOTTOM_BAR);
  return FrCallNextProc(msg, p1, p2);
}

// The start page: its create choice is reported to the wizard as the page's 6.
class CreateStartPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId header = FrCreate(frameId, 0, kCreateStartHeader, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kCreateStartHeaderText)), u"Header");
    FrSetTextStyle(header, 8);
    const FrId banner = FrCreate(frameId, 0, kCreateStartBanner, ActCreateBannerProc, 0, u"Banner");
    FrSetLayer(banner, 1);
    const FrId border = FrCreate(frameId, 0, kCreateStartBorder, UiCtlPanelProc, 0, u"BorderCreate");
    FrSetMouseMask(border, 0, ~0u);
    FrCreate(frameId, UI_CTL_BTN_FACE | kCreateStartChoiceStyle, kCreateStartChoice, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kCreateStartChoiceText)), u"BtnCreate");
    FrApplyForm(frameId, u"ActCreate-CreateLogin");
  }
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const Vec2 size = {s[0], s[1]};
    float top = 0;
    ActCrPlaceWide(frameId, kCreateStartHeader, size, &top);
    if (const FrId banner = FrGetChild(frameId, kCreateStartBanner)) {
      top += kCreateBannerHeight;
      FrSetRect(banner, {0, size.y - top}, {kCreateBannerWidth, kCreateBannerHeight});
    }
    ActCrPlaceWide(frameId, kCreateStartChoice, size, &top);
    if (const FrId border = FrGetChild(frameId, kCreateStartBorder)) FrSetRect(border, {0, 0}, size);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == kCreateStartChoice && n->code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, 6, 0, 0);
  }
};

uint32_t ActCreateStartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CreateStartPage>(msg, p1, p2);
}

class CreateWizard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* data = reinterpret_cast<const ActCreateData*>(CtlCreationDatum(p));
    region = data && data->region != -1 ? data->region : 0;
    FrListen(frameId, FR_BCAST_POSTED);
    FrListen(frameId, FR_BCAST_FONT_SET);
    Refresh();
  }
  void OnFontsChanged(uintptr_t) override { Refresh(); }

  // The placement for a form file without the wizard's rows: the title
  // along the top, the bottom bar with its buttons along the bottom, the
  // pages between.
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const float w = s[0], h = s[1];
    if (const FrId title = Child(kCreateTitle)) FrSetRect(title, {0, h - kCreateTitleHeight}, {w, kCreateTitleHeight});
    if (const FrId bar = Child(kCreateBottomBar)) FrSetRect(bar, {0, 0}, {w, kCreateBarHeight});
    const float buttonY = (kCreateBarHeight - kCreateButtonHeight) / 2;
    for (int32_t left : {kCreateCancel, kCreatePrev})
      if (const FrId b = Child(left)) FrSetRect(b, {kCreateMargin, buttonY}, {kCreateButtonWidth, kCreateButtonHeight});
    for (int32_t right : {kCreateNext, kCreateCreate})
      if (const FrId b = Child(right))
        FrSetRect(b, {w - kCreateMargin - kCreateButtonWidth, buttonY}, {kCreateButtonWidth, kCreateButtonHeight});
    const Vec2 pagePos = {kCreateMargin, kCreateBarHeight + kCreateMargin};
    const Vec2 pageSize = {w - 2 * kCreateMargin, h - kCreateTitleHeight - kCreateBarHeight - 2 * kCreateMargin};
    for (int32_t page : {kCreateAddress, kCreateEmail, kCreateStart})
      if (const FrId f = Child(page)) FrSetRect(f, pagePos, pageSize);
  }

  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    if (!rec || rec->words[0] != kCreateEventKind) return;
    FrDestroy(Child(ACT_CREATE_CHILD_CONNECTING));
    GcCreateAccountRecord result = {};
    const uint32_t size = rec->words[2];
    if (size < sizeof result.result || !rec->rest) {
      // A result without its code: the request is over, the rows usable again.
      EnableRows();
      return;
    }
    memcpy(&result, rec->rest, size < sizeof result ? size : sizeof result);
    result.accountName[GC_ACCOUNT_NAME_CHARS - 1] = 0;
    if (result.result == kCreateResultOk) {
      UiMessageBoxCreate(frameId, ACT_CREATE_CHILD_DONE, TextFromId(kCreateDoneText), 0, 0);
      if (state.current == ACT_CREATE_STATE_EMAIL) SendAddress();
    } else if (result.result == kCreateResultCancelled) {
      EnableRows();
    } else {
      const UiErrorRequest request = {result.address, result.accountName};
      UiErrorRecord error = {};
      error.code = result.result;
      error.address = result.address;
      error.request = &request;
      UiErrorShowDialog(frameId, ACT_CREATE_CHILD_ERROR, kCreateEventKind, &error);
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    switch (n->childId) {
      case kCreateStart:
        if (n->code != 6) break;
        createMode = 1;
        UiInterfaceStateEnter(&state, ACT_CREATE_STATE_START);
        UiInterfaceStateSetNext(&state, ACT_CREATE_STATE_ADDRESS);
        Refresh();
        break;
      case kCreateAddress:
        FormReport(ACT_CREATE_STATE_ADDRESS, n->code, ACT_CREATE_STATE_EMAIL);
        break;
      case kCreateEmail:
        FormReport(ACT_CREATE_STATE_EMAIL, n->code, ACT_CREATE_MARKER);
        break;
      case kCreateNext:
        // Only towards a state of the machine; the create marker is not one.
        if (n->code != CTL_NOTIFY_BTN_CLICKED || !UiInterfaceStateIsValid(&state, UiInterfaceStateGetNext(&state)) ||
            UiInterfaceStateGetNext(&state) < 0)
          break;
        UiInterfaceStateGoForward(&state);
        Refresh();
        break;
      case kCreatePrev:
        if (n->code != CTL_NOTIFY_BTN_CLICKED || UiInterfaceStateGetBack(&state) < 0) break;
        UiInterfaceStateGoBack(&state);
        Refresh();
        break;
      case kCreateCreate:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Create();
        break;
      case kCreateCancel:
      case ACT_CREATE_CHILD_DONE:
        if (n->code == 6) Close();
        break;
      case ACT_CREATE_CHILD_CONNECTING:
        if (n->code == 7) GcCancelCommands(GC_REQ_CREATE_ACCOUNT);
        break;
      case ACT_CREATE_CHILD_ERROR:
        if (n->code == 6) EnableRows();
        break;
      default:
        break;
    }
  }

  UiInterfaceState state = UiInterfaceStateInit(ACT_CREATE_STATE_COUNT, ACT_CREATE_STATE_START);
  uint32_t createMode = 1;
  int32_t region = 0;

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  static FrId MakeRow(FrId wizard, const CreateRow& row) {
    FrId child = 0;
    switch (row.child) {
      case kCreateAddress: child = FrCreate(wizard, 0, row.child, ActCrAddressProc, 0, row.name); break;
      case kCreateBottomBar: child = FrCreate(wizard, 0, row.child, ActCreateBottomBarProc, 0, row.name); break;
      case kCreateEmail: child = FrCreate(wizard, 0, row.child, ActCrEmailProc, 0, row.name); break;
      case kCreateStart: child = FrCreate(wizard, 0, row.child, ActCreateStartProc, 0, row.name); break;
      case kCreateTitle:
        child = FrCreate(wizard, kCreateTitleStyle, row.child, CtlTextProc,
                         reinterpret_cast<uintptr_t>(TextFromId(kCreateTitleText)), row.name);
        break;
      default: {
        // The buttons: cancel and previous answer Escape, next and create Enter.
        const bool forward = row.child == kCreateNext || row.child == kCreateCreate;
        const uint32_t text = row.child == kCreateCancel ? 24 : row.child == kCreateCreate ? 447
                              : row.child == kCreateNext ? 28 : 27;
        child = FrCreate(wizard, UI_CTL_BTN_FACE | (forward ? CTL_BTN_STYLE_ENTER : CTL_BTN_STYLE_ESCAPE), row.child,
                         UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(text)), row.name);
        break;
      }
    }
    if (row.flags & kCreateRowBorder) FrAddHandler(child, UiPanelFrameProc, 0);
    FrSetLayer(child, row.layer);
    return child;
  }

  static bool FocusInside(FrId frame) {
    for (FrId f = FrGetFocus(); f; f = FrGetParent(f))
      if (f == frame) return true;
    return false;
  }

  void Refresh() {
    const int32_t current = state.current;
    const bool hasNext = UiInterfaceStateGetNext(&state) != -1;
    for (const CreateRow& row : kCreateRows) {
      const bool show = current >= 0 && current < 32 && (row.states >> current & 1u);
      FrId child = Child(row.child);
      if (!child && !show) continue;
      if (!child) child = MakeRow(frameId, row);
      FrShow(child, show);
      if (show && (row.flags & kCreateRowFocus) && !FocusInside(child)) FrSetFocus(child);
      if (row.flags & kCreateRowNext) FrEnable(child, hasNext);
    }
    for (const CreateTitle& t : kCreateTitles)
      if (t.state == current) CtlTextSetText(Child(kCreateTitle), TextFromId(t.text));
    FrApplyForm(frameId, u"ActCreate-Base");
    FrRefreshPlacement(frameId);
  }

  // A form's report counts only while its page is the current one.
  void FormReport(int32_t page, uint32_t code, int32_t next) {
    if (state.current != page || (code != ACT_CR_COMPLETE && code != ACT_CR_INCOMPLETE)) return;
    UiInterfaceStateSetNext(&state, code == ACT_CR_COMPLETE ? next : -1);
    const bool hasNext = code == ACT_CR_COMPLETE;
    for (const CreateRow& row : kCreateRows)
      if (row.flags & kCreateRowNext)
        if (const FrId child = Child(row.child)) FrEnable(child, hasNext);
  }

  void EnableRows(int enable = 1) {
    for (const CreateRow& row : kCreateRows)
      if (const FrId child = Child(row.child)) FrEnable(child, enable);
  }

  void Create() {
    const FrId email = Child(kCreateEmail);
    if (!email) return;
    EnableRows(0);
    FrCreate(frameId, 0, ACT_CREATE_CHILD_CONNECTING, DlgNetCancelProc, 0, nullptr);
    ActCrEmailRecord typed = {};
    FrSendMsg(email, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&typed), 0);
    GcCreateAccount(typed.address, typed.password, u"");
    MemWipe(&typed, sizeof typed);
  }

  void SendAddress() {
    const FrId address = Child(kCreateAddress);
    if (!address) return;
    GcAccountDetails details = {};
    FrSendMsg(address, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&details), 0);
    GcSetAddress(details);
  }

  void Close() {
    FrFadeTo(frameId, FR_FADE_FROM_START, 1, 0, kCreateFadeSeconds);
    // The typed password does not outlive the wizard's use.
    if (const FrId email = Child(kCreateEmail)) {
      CtlEditSetText(FrGetChild(email, ACT_CR_PASSWORD_EDIT), u"");
      CtlEditSetText(FrGetChild(email, ACT_CR_PASSWORD_AGAIN), u"");
    }
    FrNotifyParent(frameId, ACT_CREATE_CLOSED, 0, 0);
    GcLogout();
  }
};

}  // namespace

uint32_t ActCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CreateWizard>(msg, p1, p2);
}
