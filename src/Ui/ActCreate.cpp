// The account-creation wizard: its page table, navigation, the create
// request and its result, and closing.
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiInterfaceStateApi.h"

#include <cstring>

namespace {

// Runs a wizard whose pages, buttons and title are rows of one table, each with a bit mask of the
// states that show it. Refresh turns the state machine's current state into visible children,
// making a row the first time it is needed. The forms report to OnChildNotify whether they are
// complete, which sets or cuts the machine's next link and with it enables the forward buttons.
// Create sends the request and sets `pending`; OnNetEvent takes an answer only while that flag is
// set. A created account then gets its address, and Close fades the wizard out and logs out.
constexpr uint32_t kActCreateRowFocus = 1, kActCreateRowNext = 2, kActCreateRowBorder = 4;
constexpr int32_t kActCreateAddress = 0, kActCreateBottomBar = 1, kActCreateEmail = 5, kActCreateCancel = 7,
                  kActCreateCreate = 8, kActCreateStart = 9, kActCreateNext = 11, kActCreatePrev = 13,
                  kActCreateTitle = 14;
// All 32 bits set, so the row passes the mask test in whatever state Refresh accepts.
constexpr uint32_t kActCreateAllStates = ~0u;

// Declared ahead because the row table below stores both procedures before they are defined.
uint32_t ActCreateBottomBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t ActCreateStartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Buttons: cancel and previous answer Escape, next and create Enter.
constexpr uint32_t kActCreateBack = UI_CTL_BTN_FACE | CTL_BTN_STYLE_ESCAPE;
constexpr uint32_t kActCreateForth = UI_CTL_BTN_FACE | CTL_BTN_STYLE_ENTER;
constexpr uint32_t kActCreateTitleStyle = 0x24000;

struct ActCreateRow {
  int32_t child;
  const wchar* name;
  uint32_t states;  // bit n: shown in state n
  // Handed to FrSetLayer: -1 for the bar, 0 for the pages, 1 for the buttons and the title.
  int32_t layer;
  // Focus: the row takes the focus when shown. Next: it is enabled only while the machine has a
  // next link. Border: it gets the panel frame handler.
  uint32_t flags;
  FrProc proc;
  uint32_t style;
  uint32_t text;  // the creation datum's string, 0 for none
};
// The masks keep buttons with the same key apart: cancel is shown in state 2 only and previous in
// 3 and 5, next in 2 and 3 and create in 5 only. A new state must keep this, because
// ActWizardPlace also puts each pair in one rectangle.
const ActCreateRow kActCreateRows[] = {
    {kActCreateAddress, u"Address", 1u << ACT_CREATE_STATE_ADDRESS, 0, kActCreateRowFocus | kActCreateRowBorder,
     ActCrAddressProc, 0, 0},
    {kActCreateBottomBar, u"BottomBar", kActCreateAllStates, -1, 0, ActCreateBottomBarProc, 0, 0},
    {kActCreateEmail, u"Email", 1u << ACT_CREATE_STATE_EMAIL, 0, kActCreateRowFocus | kActCreateRowBorder,
     ActCrEmailProc, 0, 0},
    {kActCreateCancel, u"BtnCancel", 1u << ACT_CREATE_STATE_START, 1, 0, UiCtlBtnProc, kActCreateBack, 24},
    {kActCreateCreate, u"BtnCreate", 1u << ACT_CREATE_STATE_EMAIL, 1, kActCreateRowNext, UiCtlBtnProc,
     kActCreateForth, 447},
    {kActCreateStart, u"Login", 1u << ACT_CREATE_STATE_START, 0, kActCreateRowBorder, ActCreateStartProc, 0, 0},
    {kActCreateNext, u"BtnNext", 1u << ACT_CREATE_STATE_START | 1u << ACT_CREATE_STATE_ADDRESS, 1, kActCreateRowNext,
     UiCtlBtnProc, kActCreateForth, 28},
    {kActCreatePrev, u"BtnPrev", 1u << ACT_CREATE_STATE_ADDRESS | 1u << ACT_CREATE_STATE_EMAIL, 1, 0, UiCtlBtnProc,
     kActCreateBack, 27},
    {kActCreateTitle, u"TopBarText", kActCreateAllStates, 1, 0, CtlTextProc, kActCreateTitleStyle, 348},
};

struct ActCreateTitle {
  int32_t state;
  uint32_t text;
};
// A state without an entry here leaves the title text as it was.
const ActCreateTitle kActCreateTitles[] = {
    {ACT_CREATE_STATE_START, 78}, {ACT_CREATE_STATE_ADDRESS, 75}, {ACT_CREATE_STATE_EMAIL, 76}};

constexpr float kActCreateFadeSeconds = 0.25f;
constexpr uint32_t kActCreateDoneText = 298;
// Any other result code goes to the error dialog.
constexpr uint32_t kActCreateResultOk = 0, kActCreateResultCancelled = 1;
// Compared with the first word of a posted event, and passed on to the error dialog as the kind of
// the failed request.
constexpr uint32_t kActCreateEventKind = 13;

// The start page's children.
constexpr int32_t kActCreateStartBorder = 2, kActCreateStartChoice = 3, kActCreateStartBanner = 4,
                  kActCreateStartHeader = 6;
constexpr uint32_t kActCreateStartHeaderText = 160, kActCreateStartChoiceText = 162,
                   kActCreateStartChoiceStyle = 0x40000;
// Used both as the banner's preferred size and as its fixed rectangle in the start page's
// OnLayout.
constexpr float kActCreateBannerWidth = 512, kActCreateBannerHeight = 64;

// A picture of the art table over the whole frame, on content layer 0.
uint32_t ActCreateArtPaint(const FrMsgRec* msg, uintptr_t p1, uint32_t artId) {
  const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
  // The mask tells which layers are being painted; without bit 0 nothing is added.
  if (paint->mask & 1u) UiCtlAddArtRect(msg->frameId, &paint->outer, artId, nullptr, UI_CTL_COMBINE_PLAIN, 0);
  return 0;
}

// Painting adds the picture and still passes the message on, while the preferred size is answered
// here and goes no further.
uint32_t ActCreateBannerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) ActCreateArtPaint(msg, p1, UI_ART_CREATE_BANNER);
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {kActCreateBannerWidth, kActCreateBannerHeight};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t ActCreateBottomBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) ActCreateArtPaint(msg, p1, UI_ART_BOTTOM_BAR);
  return FrCallNextProc(msg, p1, p2);
}

// The start page: its create choice is reported to the wizard as the page's 6.
class ActCreateStartPage : public UiCtlInstance {
 public:
  // Builds the children once; the form is applied last, when the children it can place exist.
  void OnAttach(uintptr_t) override {
    const FrId header = FrCreate(frameId, 0, kActCreateStartHeader, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kActCreateStartHeaderText)), u"Header");
    FrSetTextStyle(header, 8);
    const FrId banner = FrCreate(frameId, 0, kActCreateStartBanner, ActCreateBannerProc, 0, u"Banner");
    FrSetLayer(banner, 1);
    const FrId border = FrCreate(frameId, 0, kActCreateStartBorder, UiCtlPanelProc, 0, u"BorderCreate");
    // OnLayout stretches the border over the whole page, choice button included, so it must not
    // take the mouse from what it covers.
    FrSetMouseMask(border, 0, ~0u);
    FrCreate(frameId, UI_CTL_BTN_FACE | kActCreateStartChoiceStyle, kActCreateStartChoice, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kActCreateStartChoiceText)), u"BtnCreate");
    FrApplyForm(frameId, u"ActCreate-CreateLogin");
  }
  // Stacks the children downwards from the top edge; `top` is the height used so far, and each
  // placement moves it on.
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const Vec2 size = {s[0], s[1]};
    float top = 0;
    ActCrPlaceWide(frameId, kActCreateStartHeader, size, &top);
    if (const FrId banner = FrGetChild(frameId, kActCreateStartBanner)) {
      // Heights count from the bottom edge, so `top` grows before the subtraction: with a page 400
      // high and `top` at 24 it becomes 88, and the banner's lower edge lies at 312.
      top += kActCreateBannerHeight;
      FrSetRect(banner, {0, size.y - top}, {kActCreateBannerWidth, kActCreateBannerHeight});
    }
    ActCrPlaceWide(frameId, kActCreateStartChoice, size, &top);
    if (const FrId border = FrGetChild(frameId, kActCreateStartBorder)) FrSetRect(border, {0, 0}, size);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Code 6 is what the wizard's OnChildNotify expects from this child; other notifications end
    // here.
    if (n->childId == kActCreateStartChoice && n->code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, 6, 0, 0);
  }
};

uint32_t ActCreateStartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActCreateStartPage>(msg, p1, p2);
}

}  // namespace

// Y counts from the bottom edge. For an 800 x 600 client area the title lies at y 568, the bar at
// 0 to 64, left buttons at x 16 and right ones at x 664, all at y 16. The pages get position (16,
// 80) and size 768 x 472, which ends 16 below the title. The area is positive only if the client
// is wider than 32 and higher than 128.
ActWizardArea ActWizardPlace(FrId wizard, Vec2 size, int32_t title, int32_t bar, std::initializer_list<int32_t> left,
                             std::initializer_list<int32_t> right, std::initializer_list<int32_t> pages) {
  constexpr float kTitleHeight = 32, kBarHeight = 64, kButtonWidth = 120;
  const float w = size.x, h = size.y;
  if (const FrId f = FrGetChild(wizard, title)) FrSetRect(f, {0, h - kTitleHeight}, {w, kTitleHeight});
  if (const FrId f = FrGetChild(wizard, bar)) FrSetRect(f, {0, 0}, {w, kBarHeight});
  const float buttonY = (kBarHeight - ACT_WIZARD_BUTTON_HEIGHT) / 2;
  // Every id of a list gets the same rectangle, so a caller may show only one button of each side
  // at a time.
  for (const int32_t id : left)
    if (const FrId b = FrGetChild(wizard, id))
      FrSetRect(b, {ACT_WIZARD_MARGIN, buttonY}, {kButtonWidth, ACT_WIZARD_BUTTON_HEIGHT});
  for (const int32_t id : right)
    if (const FrId b = FrGetChild(wizard, id))
      FrSetRect(b, {w - ACT_WIZARD_MARGIN - kButtonWidth, buttonY}, {kButtonWidth, ACT_WIZARD_BUTTON_HEIGHT});
  const ActWizardArea area = {{ACT_WIZARD_MARGIN, kBarHeight + ACT_WIZARD_MARGIN},
                              {w - 2 * ACT_WIZARD_MARGIN, h - kTitleHeight - kBarHeight - 2 * ACT_WIZARD_MARGIN}};
  for (const int32_t id : pages)
    if (const FrId f = FrGetChild(wizard, id)) FrSetRect(f, area.pos, area.size);
  return area;
}

namespace {

// Holds the navigation state and the one request that may be out; the typed data stays in the page
// children until it is read.
class ActCreateWizard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* data = reinterpret_cast<const ActCreateData*>(CtlCreationDatum(p));
    // Null data and a region of -1 both count as region 0.
    region = data && data->region != -1 ? data->region : 0;
    // The answer to the create request comes in as a posted broadcast, so the wizard has to listen
    // before Create can run.
    FrListen(frameId, FR_BCAST_POSTED);
    FrListen(frameId, FR_BCAST_FONT_SET);
    Refresh();
  }
  // A full pass is enough here: existing children are kept, and the form and the placement are
  // applied again.
  void OnFontsChanged(uintptr_t) override { Refresh(); }

  // The placement for a form file without the wizard's rows: the title
  // along the top, the bottom bar with its buttons along the bottom, the
  // pages between.
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    ActWizardPlace(frameId, {s[0], s[1]}, kActCreateTitle, kActCreateBottomBar, {kActCreateCancel, kActCreatePrev},
                   {kActCreateNext, kActCreateCreate}, {kActCreateAddress, kActCreateEmail, kActCreateStart});
  }

  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    // Only the answer to this wizard's own request counts.
    if (!rec || rec->words[0] != kActCreateEventKind || !pending) return;
    // Cleared before anything else, so a further event of this kind is ignored until the next
    // request.
    pending = false;
    FrDestroy(Child(ACT_CREATE_CHILD_CONNECTING));
    GcCreateAccountRecord result = {};
    // The byte count of the data behind `rest`; it must at least cover the result code.
    const uint32_t size = rec->words[2];
    if (size < sizeof result.result || !rec->rest) {
      // A result without its code: the request is over, the rows usable again.
      EnableRows();
      return;
    }
    // A shorter record leaves the remaining fields zero, and a longer one is cut to the size of
    // `result`.
    memcpy(&result, rec->rest, size < sizeof result ? size : sizeof result);
    // The name came in as raw bytes and is used as a string below, so its end is forced.
    result.accountName[GC_ACCOUNT_NAME_CHARS - 1] = 0;
    // The rows stay disabled on success; the message's button leads to Close.
    if (result.result == kActCreateResultOk) {
      UiMessageBoxCreate(frameId, ACT_CREATE_CHILD_DONE, TextFromId(kActCreateDoneText), 0, 0);
      if (state.current == ACT_CREATE_STATE_EMAIL) SendAddress();
    } else if (result.result == kActCreateResultCancelled) {
      // After a cancel the user returns to the filled form without a message.
      EnableRows();
    } else {
      // Both records are locals, so they are valid only during the call that shows the dialog. The
      // rows stay disabled until that dialog reports code 6.
      const UiErrorRequest request = {result.address, result.accountName};
      UiErrorRecord error = {};
      error.code = result.result;
      error.address = result.address;
      error.request = &request;
      UiErrorShowDialog(frameId, ACT_CREATE_CHILD_ERROR, kActCreateEventKind, &error);
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    switch (n->childId) {
      case kActCreateStart:
        if (n->code != 6) break;
        createMode = 1;
        UiInterfaceStateEnter(&state, ACT_CREATE_STATE_START);
        // The choice does not turn the page. It gives the start page a next link to state 3, and
        // Refresh then enables the next button.
        UiInterfaceStateSetNext(&state, ACT_CREATE_STATE_ADDRESS);
        Refresh();
        break;
      case kActCreateAddress:
        FormReport(ACT_CREATE_STATE_ADDRESS, n->code, ACT_CREATE_STATE_EMAIL);
        break;
      case kActCreateEmail:
        // The marker differs from -1, so the create button is enabled, yet it names no state to
        // move to.
        FormReport(ACT_CREATE_STATE_EMAIL, n->code, ACT_CREATE_MARKER);
        break;
      case kActCreateNext:
        // Only towards a state of the machine; the create marker is not one.
        if (n->code != CTL_NOTIFY_BTN_CLICKED || !UiInterfaceStateIsValid(&state, UiInterfaceStateGetNext(&state)) ||
            UiInterfaceStateGetNext(&state) < 0)
          break;
        UiInterfaceStateGoForward(&state);
        Refresh();
        break;
      case kActCreatePrev:
        // A negative back link means there is no earlier page.
        if (n->code != CTL_NOTIFY_BTN_CLICKED || UiInterfaceStateGetBack(&state) < 0) break;
        UiInterfaceStateGoBack(&state);
        Refresh();
        break;
      case kActCreateCreate:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Create();
        break;
      case kActCreateCancel:
      case ACT_CREATE_CHILD_DONE:
        if (n->code == 6) Close();
        break;
      case ACT_CREATE_CHILD_CONNECTING:
        // Only asks for the cancel. The dialog and `pending` stay until the answer arrives, and
        // OnNetEvent then removes the dialog and enables the rows.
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
  bool pending = false;  // a create request is out

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // The text becomes the creation datum, and the two form pages also get a decoration handler told
  // which page it serves.
  static FrId MakeRow(FrId wizard, const ActCreateRow& row) {
    const uintptr_t datum = row.text ? reinterpret_cast<uintptr_t>(TextFromId(row.text)) : 0;
    const FrId child = FrCreate(wizard, row.style, row.child, row.proc, datum, row.name);
    if (row.flags & kActCreateRowBorder) FrAddHandler(child, UiPanelFrameProc, 0);
    if (row.child == kActCreateEmail || row.child == kActCreateAddress)
      FrAddHandler(child, ActPageDecorProc,
                   row.child == kActCreateEmail ? ACT_PAGE_DECOR_EMAIL : ACT_PAGE_DECOR_ADDRESS);
    FrSetLayer(child, row.layer);
    return child;
  }

  // Walks from the focused frame up through its parents, so the frame itself and any descendant
  // count.
  static bool FocusInside(FrId frame) {
    for (FrId f = FrGetFocus(); f; f = FrGetParent(f))
      if (f == frame) return true;
    return false;
  }

  // Rows outside their states are hidden, not destroyed. What was typed therefore survives moving
  // back and forth, and SendAddress can still read the address page while the e-mail page is
  // current.
  void Refresh() {
    const int32_t current = state.current;
    const bool hasNext = UiInterfaceStateGetNext(&state) != -1;
    for (const ActCreateRow& row : kActCreateRows) {
      // The range check keeps the shift defined. For the previous button the mask is 40: in state
      // 3, 40 >> 3 is 5, bit 0 is set and it shows; in state 2, 40 >> 2 is 10 and it is hidden.
      const bool show = current >= 0 && current < 32 && (row.states >> current & 1u);
      FrId child = Child(row.child);
      if (!child && !show) continue;
      if (!child) child = MakeRow(frameId, row);
      FrShow(child, show);
      // Refresh also runs on font changes, so a focus already inside the page is left in its
      // field.
      if (show && (row.flags & kActCreateRowFocus) && !FocusInside(child)) FrSetFocus(child);
      if (row.flags & kActCreateRowNext) FrEnable(child, hasNext);
    }
    // Runs after the loop, because the first pass creates the title there.
    for (const ActCreateTitle& t : kActCreateTitles)
      if (t.state == current) CtlTextSetText(Child(kActCreateTitle), TextFromId(t.text));
    FrApplyForm(frameId, u"ActCreate-Base");
    FrRefreshPlacement(frameId);
  }

  // A form's report counts only while its page is the current one.
  void FormReport(int32_t page, uint32_t code, int32_t next) {
    if (state.current != page || (code != ACT_CR_COMPLETE && code != ACT_CR_INCOMPLETE)) return;
    // An incomplete form cuts the link, so the next button's handler refuses to move as well.
    UiInterfaceStateSetNext(&state, code == ACT_CR_COMPLETE ? next : -1);
    const bool hasNext = code == ACT_CR_COMPLETE;
    // Updates the existing buttons directly, since a form reports after each change and needs no
    // full Refresh; a button made later gets its state there.
    for (const ActCreateRow& row : kActCreateRows)
      if (row.flags & kActCreateRowNext)
        if (const FrId child = Child(row.child)) FrEnable(child, hasNext);
  }

  // Covers pages and buttons alike but not the dialogs, which are not rows and stay usable.
  void EnableRows(int enable = 1) {
    for (const ActCreateRow& row : kActCreateRows)
      if (const FrId child = Child(row.child)) FrEnable(child, enable);
  }

  void Create() {
    const FrId email = Child(kActCreateEmail);
    if (!email) return;
    // Disabled first, so neither the fields nor the buttons can start a second request while this
    // one is out.
    EnableRows(0);
    FrCreate(frameId, 0, ACT_CREATE_CHILD_CONNECTING, DlgNetCancelProc, 0, nullptr);
    ActCrEmailRecord typed = {};
    FrSendMsg(email, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&typed), 0);
    GcCreateAccount(typed.address, typed.password, u"");
    // The record holds the password in plain text on the stack, so it is overwritten as soon as
    // the request call returns.
    MemWipe(&typed, sizeof typed);
    pending = true;
  }

  void SendAddress() {
    // The page is hidden at this point but still holds its fields; if it was never created, no
    // address is sent.
    const FrId address = Child(kActCreateAddress);
    if (!address) return;
    GcAccountDetails details = {};
    FrSendMsg(address, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&details), 0);
    GcSetAddress(details);
  }

  // The fade only schedules the release, so the children can still be reached and the parent told
  // in the lines that follow.
  void Close() {
    // Released once faded, as the account-management wizard is.
    FrFadeTo(frameId, FR_FADE_FROM_START | FR_FADE_RELEASE, 1, 0, kActCreateFadeSeconds);
    // The typed password does not outlive the wizard's use.
    if (const FrId email = Child(kActCreateEmail)) {
      CtlEditSetText(FrGetChild(email, ACT_CR_PASSWORD_EDIT), u"");
      CtlEditSetText(FrGetChild(email, ACT_CR_PASSWORD_AGAIN), u"");
    }
    FrNotifyParent(frameId, ACT_CREATE_CLOSED, 0, 0);
    GcLogout();
  }
};

}  // namespace

uint32_t ActCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActCreateWizard>(msg, p1, p2);
}
