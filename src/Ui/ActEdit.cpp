// The account-management wizard: its page table, first state, menu,
// navigation, the change and reset requests with their results, and closing;
// and the web-edit page that sends the player to the account website.
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiInterfaceStateApi.h"

#include <cstring>

namespace {

// Runs a wizard whose buttons, pages and title are rows of one table, each shown in the states its
// bits name. Child notifications choose a next state, move through the states or send a request,
// and Refresh then brings the frames in line with the current state. A request switches the rows
// off and puts up a connecting child before it is sent; Answer accepts a result only while that
// child stands. States 2 to 11 are web-edit pages, for which the next button opens the account
// website instead. A small page class shows the text for them.
constexpr uint32_t kActEditRowFocus = 1, kActEditRowBack = 2, kActEditRowNext = 4, kActEditRowBorder = 8,
                   kActEditRowNoMouse = 16, kActEditRowDecor = 32;
constexpr uint32_t kActEditAll = ~0u;
// Both ends are included: 2 to 3 gives 0x4 | 0x8 = 0xC. States must stay below 32 to fit the word.
constexpr uint32_t ActEditBits(int32_t first, int32_t last) {
  uint32_t bits = 0;
  for (int32_t s = first; s <= last; ++s) bits |= 1u << s;
  return bits;
}
constexpr uint32_t ActEditBit(int32_t s) { return 1u << s; }

// Declared ahead because the row table takes its address.
uint32_t ActEditBottomBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Cancel and previous answer Escape, next, change and reset Enter.
constexpr uint32_t kActEditBack = UI_CTL_BTN_FACE | CTL_BTN_STYLE_ESCAPE;
constexpr uint32_t kActEditForth = UI_CTL_BTN_FACE | CTL_BTN_STYLE_ENTER;
constexpr uint32_t kActEditMenuStyle = UI_CTL_BTN_FACE | 0x40000;
constexpr uint32_t kActEditTitleStyle = 0x24000;

// Describes one child frame of the wizard. MakeRow builds it the first time a state shows it; from
// then on it is only shown, hidden, enabled or disabled, so what a page holds survives moving
// between states.
struct ActEditRow {
  int32_t child;
  const wchar* name;
  uint32_t states;  // bit n: shown in state n
  int32_t layer;
  uint32_t flags;
  FrProc proc;
  uint32_t style;
  uint32_t text;  // the creation datum's string, 0 for none
};
// In state 3, reached from another state, this shows the bottom bar, change, previous, the title
// and the password page. No state has two rows with the focus flag, so Refresh never has two pages
// competing for the focus.
const ActEditRow kActEditRows[] = {
    {ACT_EDIT_WEB, u"AccountEditWeb", ActEditBits(4, 10), 0, kActEditRowBorder | kActEditRowDecor, ActEditWebProc, 0,
     0},
    {ACT_EDIT_ADDRESS, u"Address", ActEditBit(2), 0, kActEditRowFocus | kActEditRowBorder | kActEditRowDecor,
     ActCrAddressProc, 0, 0},
    {ACT_EDIT_BOTTOM_BAR, u"BottomBar", kActEditAll, -1, 0, ActEditBottomBarProc, 0, 0},
    {ACT_EDIT_CANCEL, u"BtnCancel", ActEditBits(4, 10) | ActEditBits(13, 14) | ActEditBit(23), 0, 0, UiCtlBtnProc,
     kActEditBack, 24},
    {ACT_EDIT_CHANGE, u"BtnChange", ActEditBits(2, 3) | ActEditBit(11), 1, kActEditRowNext, UiCtlBtnProc,
     kActEditForth, 33},
    {ACT_EDIT_NEXT, u"BtnNext", ActEditBits(14, 15) | ActEditBits(17, 21), 1, kActEditRowNext, UiCtlBtnProc,
     kActEditForth, 28},
    {ACT_EDIT_PREV, u"BtnPrev", ActEditBits(0, 3) | ActEditBit(11) | ActEditBits(15, 22), 1, kActEditRowBack,
     UiCtlBtnProc, kActEditBack, 27},
    {ACT_EDIT_RESET, u"BtnReset", ActEditBit(13), 1, kActEditRowNext, UiCtlBtnProc, kActEditForth, 31},
    {ACT_EDIT_TITLE, u"TopBarText", kActEditAll, 1, 0, CtlTextProc, kActEditTitleStyle, 0},
    {ACT_EDIT_EMAIL, u"Email", ActEditBit(11), 1, kActEditRowFocus | kActEditRowBorder | kActEditRowDecor,
     ActEditWebProc, 0, 0},
    {ACT_EDIT_PASSWORD, u"Password", ActEditBit(3), 1, kActEditRowFocus | kActEditRowBorder | kActEditRowDecor,
     ActEditWebProc, 0, 0},
    {ACT_EDIT_PASSWORD_RESET, u"PasswordReset", ActEditBits(13, 14), 0,
     kActEditRowFocus | kActEditRowBorder | kActEditRowDecor, ActEditWebProc, 0, 0},
    {ACT_EDIT_TYPE_TEXT, u"TypeExplainText", ActEditBit(15) | ActEditBits(17, 21), -1, kActEditRowBorder, CtlTextProc,
     0, 136},
    {ACT_EDIT_TYPE_NAME, u"TypeAccountNameBtn", ActEditBit(15) | ActEditBit(17), 0, 0, UiCtlBtnProc,
     kActEditMenuStyle, 137},
    {ACT_EDIT_TYPE_PASSWORD, u"TypePasswordBtn", ActEditBit(15) | ActEditBits(17, 21), 0, 0, UiCtlBtnProc,
     UI_CTL_BTN_FACE, 140},
    {ACT_EDIT_TYPE_ADDRESS, u"TypeAddressBtn", ActEditBit(15) | ActEditBits(17, 21), 0, 0, UiCtlBtnProc,
     UI_CTL_BTN_FACE, 138},
    {ACT_EDIT_BORDER, u"Border", ActEditBits(4, 10), 0, kActEditRowNoMouse, UiCtlPanelProc, 0, 0},
    {ACT_EDIT_LINK_TEXT, u"VelportExplain", ActEditBit(15) | ActEditBits(17, 21), 1, 0, CtlTextMlProc, 0, 41047},
    {ACT_EDIT_CONTENT, u"Content", ActEditBit(16) | ActEditBits(22, 23), 0, kActEditRowBorder | kActEditRowDecor,
     ActEdContentProc, 0, 0},
};

// Text ids by state number, so a new state needs its entry at the same position; state 2 has 147.
// ActEditTitle guards the range.
const uint32_t kActEditTitles[ACT_EDIT_STATE_COUNT] = {143, 144, 147, 146, 80,  148,   80,  80,  80,  80,  80,  148,
                                                       143, 339, 339, 149, 47370, 149, 151, 150, 152, 153, 154, 154};

constexpr float kActEditFadeSeconds = 0.25f;
constexpr float kActEditMenuHeight = 40;
constexpr uint32_t kActEditResultOk = 0, kActEditResultCancelled = 1, kActEditResetWebsite = 84;
constexpr uint32_t kActEditTextStyle = 8;
constexpr int32_t kActEditWebText = 0;

// States the machine gives a meaning to.
constexpr int32_t kActEditStateAddress = 2, kActEditStatePassword = 3, kActEditStateEmail = 11,
                  kActEditStateReset = 13, kActEditStateResetWeb = 14, kActEditStateDefault = 15,
                  kActEditStateContent = 16, kActEditStateDefaultAlt = 17, kActEditStateCoinA = 18,
                  kActEditStateCoinB = 19, kActEditStateCoinC = 20, kActEditStateLink = 21,
                  kActEditStateContentOnly = 23;
// Web-edit states: next links in this range open the account website.
constexpr int32_t kActEditWebFirst = 2, kActEditWebLast = 11, kActEditWebReset = 10;

// A request the wizard sends and the event that answers it.
struct ActEditRequest {
  // Compared with words[0] of a posted record; each event stands in one row, so an answer is
  // handled once.
  uint32_t event;
  uint32_t kind;       // the request kind (the connecting dialog is 30 + kind)
  uint32_t okText;     // the message on success, 0 for none
  uint32_t errorKind;  // the error dialog's kind, 0 for none
};
// Loading the details has neither a success text nor an error kind, because Answer returns for it
// before either would be used.
const ActEditRequest kActEditRequests[] = {
    {GC_EVENT_ACCOUNT_RENAMED, GC_REQ_CHANGE_ACCOUNT_NAME, 314, GC_EVENT_ACCOUNT_RENAMED},
    // A failed change of password explains itself as a password failure, not an e-mail one.
    {GC_EVENT_PASSWORD_CHANGED, GC_REQ_CHANGE_PASSWORD, 323, GC_EVENT_PASSWORD_CHANGED},
    {GC_EVENT_ACCOUNT_TEXT, GC_REQ_ACCOUNT_TEXT, 341, GC_EVENT_ACCOUNT_TEXT},
    {GC_EVENT_DETAILS_LOADED, GC_REQ_LOAD_DETAILS, 0, 0},
    {GC_EVENT_DETAILS_SAVED, GC_REQ_SAVE_DETAILS, 159, GC_EVENT_DETAILS_SAVED},
};

uint32_t ActEditBottomBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    // Adds the art only when bit 0 of the paint mask is set; the message goes on to the next
    // procedure either way.
    if (paint->mask & 1u)
      UiCtlAddArtRect(msg->frameId, &paint->outer, UI_ART_BOTTOM_BAR, nullptr, UI_CTL_COMBINE_PLAIN, 0);
  }
  return FrCallNextProc(msg, p1, p2);
}

// Copies a text of at most `chars` characters, the terminator included, out of a record.
void ActEditCopyText(wchar* out, const void* from, uint32_t chars) {
  // Copies the full count whatever the text's length, so the source must hold that many
  // characters. Overwriting the last one ends a text that came without a terminator.
  memcpy(out, from, chars * sizeof(wchar));
  out[chars - 1] = 0;
}

class ActEditWizard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const ActEditStart start =
        ActEditFirstState(FrTestStyle(frameId, ACT_EDIT_STYLE_RESET | ACT_EDIT_STYLE_CONTENT), GcGetAccountType());
    state = UiInterfaceStateInit(ACT_EDIT_STATE_COUNT, start.state);
    // A negative next means the start has none, and the buttons that need one stay disabled.
    if (start.next >= 0) UiInterfaceStateSetNext(&state, start.next);
    FrListen(frameId, FR_BCAST_POSTED);
    FrListen(frameId, FR_BCAST_FONT_SET);
    Refresh();
  }
  void OnFontsChanged(uintptr_t) override { Refresh(); }

  // The placement for a form file without the wizard's rows: the title
  // along the top, the bottom bar with its buttons along the bottom, the
  // pages and the menu between.
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const ActWizardArea area = ActWizardPlace(
        frameId, {s[0], s[1]}, ACT_EDIT_TITLE, ACT_EDIT_BOTTOM_BAR, {ACT_EDIT_CANCEL, ACT_EDIT_PREV},
        {ACT_EDIT_NEXT, ACT_EDIT_CHANGE, ACT_EDIT_RESET},
        {ACT_EDIT_WEB, ACT_EDIT_ADDRESS, ACT_EDIT_EMAIL, ACT_EDIT_PASSWORD, ACT_EDIT_PASSWORD_RESET, ACT_EDIT_BORDER,
         ACT_EDIT_CONTENT, ACT_EDIT_TYPE_TEXT});
    const Vec2 pagePos = area.pos, pageSize = area.size;
    // The menu: its buttons, then the link text, down from the top of the
    // page, under the explanation's lines that the page's top holds.
    float top = pagePos.y + pageSize.y - ACT_WIZARD_MARGIN;
    if (const FrId text = Child(ACT_EDIT_TYPE_TEXT); text && FrIsVisible(text))
      top -= FrGetPreferredSize(text, {pageSize.x, 0}).y;
    for (int32_t row : {ACT_EDIT_TYPE_NAME, ACT_EDIT_TYPE_PASSWORD, ACT_EDIT_TYPE_ADDRESS, ACT_EDIT_LINK_TEXT})
      if (const FrId f = Child(row); f && FrIsVisible(f)) {
        // Hidden rows take no slot. From a top of 300, three visible rows land at 260, 220 and
        // 180.
        top -= kActEditMenuHeight;
        FrSetRect(f, {pagePos.x + ACT_WIZARD_MARGIN, top},
                  {pageSize.x - 2 * ACT_WIZARD_MARGIN, ACT_WIZARD_BUTTON_HEIGHT});
      }
  }

  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    if (!rec) return;
    for (const ActEditRequest& r : kActEditRequests)
      if (r.event == rec->words[0]) Answer(r, rec);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Ids from here up belong to connecting dialogs, so the other children's ids must stay below.
    // Taking off the base gives back the request kind to cancel. The dialog is left standing, as
    // Answer needs it to accept the cancelled result and then destroys it.
    if (n->childId >= ACT_EDIT_CHILD_CONNECTING) {
      if (n->code == 7) GcCancelCommands(uint32_t(n->childId - ACT_EDIT_CHILD_CONNECTING));
      return;
    }
    switch (n->childId) {
      case ACT_EDIT_ADDRESS:
        // The form's report counts only while its page is the current one.
        if (state.current != kActEditStateAddress || (n->code != ACT_CR_COMPLETE && n->code != ACT_CR_INCOMPLETE))
          break;
        // Change is the button with the next flag in this state, so a next other than -1 is what
        // enables it; an incomplete form takes it away again.
        UiInterfaceStateSetNext(&state, n->code == ACT_CR_COMPLETE ? ACT_EDIT_MARKER_CHANGE : -1);
        EnableNextRows();
        break;
      case ACT_EDIT_TYPE_NAME:
      case ACT_EDIT_TYPE_PASSWORD:
      case ACT_EDIT_TYPE_ADDRESS:
        if (n->code != CTL_NOTIFY_BTN_CLICKED) break;
        // A menu button only picks the target; the move waits for the next button, which this
        // enables.
        UiInterfaceStateSetNext(&state, ActEditMenuChoice(state.current, n->childId));
        EnableNextRows();
        break;
      case ACT_EDIT_NEXT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Next();
        break;
      case ACT_EDIT_PREV:
        // Without an earlier state there is nothing to return to, and the press is ignored.
        if (n->code != CTL_NOTIFY_BTN_CLICKED || UiInterfaceStateGetBack(&state) < 0) break;
        UiInterfaceStateGoBack(&state);
        Refresh();
        break;
      case ACT_EDIT_CHANGE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Change();
        break;
      case ACT_EDIT_RESET:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Reset();
        break;
      case ACT_EDIT_LINK_TEXT:
        if (n->code == CTL_NOTIFY_MARKUP_LINK_CLICKED && n->p1 == 1) UiOpenUrl(ACT_EDIT_URL_LINK);
        break;
      case ACT_EDIT_CANCEL:
      // Shares the cancel button's case: once the success message is answered, the wizard closes
      // too.
      case ACT_EDIT_CHILD_DONE:
        if (n->code == 6) Close();
        break;
      case ACT_EDIT_CHILD_ERROR:
        if (n->code != 6) break;
        UiInterfaceStateSetNext(&state, -1);
        // EnableRows turns on the next buttons as well, so EnableNextRows must follow to switch
        // them off again when no next is set.
        EnableRows(1);
        EnableNextRows();
        break;
      default:
        break;
    }
  }

  // Goes straight to Forward, so unlike Next it can enter states 2 to 11 inside the wizard. It
  // answers 1 for a handled message even when Forward refuses the state.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != ACT_EDIT_MSG_GO) return 0;
    UiInterfaceStateSetNext(&state, int32_t(p));
    Forward();
    return 1;
  }

  // Holds the current, next and previous states, with -1 for no next or no previous. The value
  // here only lasts until OnAttach sets the real one.
  UiInterfaceState state = UiInterfaceState(0);

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  static FrId MakeRow(FrId wizard, const ActEditRow& row) {
    // Rows without a text get a datum of 0; the title is one of them, as Refresh sets its text for
    // each state.
    const uintptr_t datum = row.text ? reinterpret_cast<uintptr_t>(TextFromId(row.text)) : 0;
    const FrId child = FrCreate(wizard, row.style, row.child, row.proc, datum, row.name);
    if (row.flags & kActEditRowBorder) FrAddHandler(child, UiPanelFrameProc, 0);
    if (row.flags & kActEditRowDecor)
      FrAddHandler(child, ActPageDecorProc,
                   row.child == ACT_EDIT_ADDRESS ? ACT_PAGE_DECOR_ADDRESS : ACT_PAGE_DECOR_PAGE);
    // The border is shown in the same states as the web page and must not take the clicks meant
    // for it.
    if (row.flags & kActEditRowNoMouse) FrSetMouseMask(child, 0, ~0u);
    if (row.child == ACT_EDIT_TYPE_TEXT) FrSetTextStyle(child, kActEditTextStyle);
    FrSetLayer(child, row.layer);
    return child;
  }

  // Walks from the focused frame up through its parents, so a field deep inside the page counts as
  // well as the page itself.
  static bool FocusInside(FrId frame) {
    for (FrId f = FrGetFocus(); f; f = FrGetParent(f))
      if (f == frame) return true;
    return false;
  }

  // Safe to repeat for the same state, as a font change does: existing children are reused and
  // only their visibility, text and placement are set again.
  void Refresh() {
    const int32_t current = state.current;
    const bool hasBack = UiInterfaceStateGetBack(&state) != -1;
    for (const ActEditRow& row : kActEditRows) {
      // Previous needs both its state bit and a state to go back to: in state 15 as the first
      // state the bit is set, yet the button stays hidden.
      bool show = (row.states >> current & 1u) && (!(row.flags & kActEditRowBack) || hasBack);
      // A first state has no previous button, and most have no cancel
      // either: the player could never leave the wizard, nor get back to
      // the screen it hides.
      if (row.child == ACT_EDIT_CANCEL && !hasBack) show = true;
      FrId child = Child(row.child);
      // A row not needed yet is not created just to be hidden.
      if (!child && !show) continue;
      if (!child) child = MakeRow(frameId, row);
      FrShow(child, show);
      // Takes the focus only when it is outside the page, so a refresh does not pull the player
      // out of the field being typed in.
      if (show && (row.flags & kActEditRowFocus) && !FocusInside(child)) FrSetFocus(child);
    }
    // Title, form and placement come after the loop, because they work on children it may just
    // have created.
    EnableNextRows();
    CtlTextSetText(Child(ACT_EDIT_TITLE), TextFromId(ActEditTitle(current)));
    FrApplyForm(frameId, ActEditForm(current));
    FrRefreshPlacement(frameId);
  }

  // Next, change and reset share one condition, a next state being set. Rows not created yet are
  // passed over; the Refresh that makes them calls this again.
  void EnableNextRows() {
    const bool hasNext = UiInterfaceStateGetNext(&state) != -1;
    for (const ActEditRow& row : kActEditRows)
      if (row.flags & kActEditRowNext)
        if (const FrId child = Child(row.child)) FrEnable(child, hasNext);
  }

  void EnableRows(int enable) {
    for (const ActEditRow& row : kActEditRows)
      if (const FrId child = Child(row.child)) FrEnable(child, enable);
  }

  void Next() {
    const int32_t next = UiInterfaceStateGetNext(&state);
    // Only the website opens and the state stays: choosing the password in state 15 sets next to
    // 3, and the wizard remains in 15.
    if (next >= kActEditWebFirst && next <= kActEditWebLast) {
      // The web-edit pages live on the account website.
      UiOpenUrl(ACT_EDIT_URL_ACCOUNT);
      return;
    }
    if (UiInterfaceStateIsValid(&state, next)) Forward();
  }

  void Forward() {
    // Tested here too, since OnControl passes on whatever number it was sent.
    if (!UiInterfaceStateIsValid(&state, UiInterfaceStateGetNext(&state))) return;
    UiInterfaceStateGoForward(&state);
    Refresh();
    // Entering the address state loads the saved details. Refresh has to run first, because Answer
    // fills the form through the child that it creates.
    if (state.current == kActEditStateAddress) {
      Connecting(GC_REQ_LOAD_DETAILS);
      GcRequestAddress();
    }
  }

  // Every row off and the request's connecting dialog; the request follows.
  void Connecting(uint32_t kind) {
    // The connecting child is not a row, so it stays usable while the rows are off. Its id carries
    // the request kind, which lets Answer and OnChildNotify find the request it belongs to.
    EnableRows(0);
    FrCreate(frameId, 0, ACT_EDIT_CHILD_CONNECTING + int32_t(kind), DlgNetCancelProc, 0, nullptr);
  }

  // The web-edit pages of this design fill nothing: a request is sent only
  // from what a page filled, else the player is sent to the website.
  void Change() {
    switch (state.current) {
      case kActEditStateAddress: {
        const FrId form = Child(ACT_EDIT_ADDRESS);
        if (!form) return;
        GcAccountDetails details = {};
        // The form writes into the record through the pointer; the address is read before
        // Connecting switches the page off.
        FrSendMsg(form, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&details), 0);
        Connecting(GC_REQ_SAVE_DETAILS);
        GcSetAddress(details);
        return;
      }
      case kActEditStatePassword: {
        // Zeroed first, so a page that does not answer the read message leaves both texts empty
        // and the player goes to the website.
        wchar passwords[2][ACT_CR_PASSWORD_CHARS] = {};
        FrSendMsg(Child(ACT_EDIT_PASSWORD), ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(passwords), 0);
        // Both texts are needed; one alone also leads to the website.
        if (passwords[0][0] && passwords[1][0]) {
          Connecting(GC_REQ_CHANGE_PASSWORD);
          GcChangePassword(passwords[0], passwords[1]);
        } else {
          UiOpenUrl(ACT_EDIT_URL_ACCOUNT);
        }
        // Reached on both paths, so the typed passwords do not stay on the stack. A return added
        // above must wipe them too.
        MemWipe(passwords, sizeof passwords);
        return;
      }
      case kActEditStateEmail: {
        ActCrEmailRecord typed = {};
        FrSendMsg(Child(ACT_EDIT_EMAIL), ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&typed), 0);
        if (typed.address[0] && typed.password[0]) {
          Connecting(GC_REQ_CHANGE_ACCOUNT_NAME);
          GcChangeEmail(typed.address, typed.password);
        } else {
          UiOpenUrl(ACT_EDIT_URL_ACCOUNT);
        }
        // As with the passwords, the typed record is cleared whether or not a request was sent.
        MemWipe(&typed, sizeof typed);
        return;
      }
      default:
        return;
    }
  }

  void Reset() {
    if (state.current != kActEditStateReset) return;
    wchar address[ACT_CR_EMAIL_CHARS] = {};
    FrSendMsg(Child(ACT_EDIT_PASSWORD_RESET), ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(address), 0);
    // Ends the text whatever the page wrote, before it is tested and sent.
    address[ACT_CR_EMAIL_CHARS - 1] = 0;
    if (!address[0]) {
      UiOpenUrl(ACT_EDIT_URL_ACCOUNT);
      return;
    }
    Connecting(GC_REQ_ACCOUNT_TEXT);
    GcRequestPasswordReset(address);
  }

  // The answer to a request: only while its connecting dialog stands.
  void Answer(const ActEditRequest& r, const FrPostedRec* rec) {
    const FrId connecting = Child(ACT_EDIT_CHILD_CONNECTING + int32_t(r.kind));
    // The events are broadcast, so an answer may belong to a request this wizard did not send or
    // has already finished; without the dialog it is ignored.
    if (!connecting) return;
    FrDestroy(connecting);
    const uint32_t size = rec->words[2];
    const auto* bytes = static_cast<const uint8_t*>(rec->rest);
    uint32_t code = 0;
    if (size < sizeof code || !bytes) {
      // A result without its code: the request is over, the rows usable again.
      EnableRows(1);
      return;
    }
    // The result code is the first four bytes of each answer handled here, ahead of any names or
    // details.
    memcpy(&code, bytes, sizeof code);
    // Handled before the general results: a failed load shows no error, it just leaves the form
    // unfilled and the rows usable.
    if (r.event == GC_EVENT_DETAILS_LOADED) {
      GcAccountDetailsRecord loaded = {};
      // A shorter answer leaves the remaining fields 0, and a longer one is cut to the record.
      memcpy(&loaded, bytes, size < sizeof loaded ? size : sizeof loaded);
      if (code == kActEditResultOk)
        FrSendMsg(Child(ACT_EDIT_ADDRESS), ACT_CR_MSG_FILL, reinterpret_cast<uintptr_t>(&loaded.details), 0);
      EnableRows(1);
      EnableNextRows();
      return;
    }
    // The player's own cancel needs no message; the rows come back as they were, with the next
    // buttons following the next state.
    if (code == kActEditResultCancelled) {
      EnableRows(1);
      EnableNextRows();
      return;
    }
    if (code == kActEditResultOk) {
      Succeeded(r, bytes, size);
      return;
    }
    if (r.event == GC_EVENT_ACCOUNT_TEXT && code == kActEditResetWebsite) {
      // The server asks for the reset on the website.
      EnableRows(1);
      // Moves to state 14 with 10 as its next. As 10 lies in the web range, the Next call below
      // opens the website and the wizard stays in 14, where its next button can open it again.
      UiInterfaceStateEnter(&state, kActEditStateResetWeb);
      UiInterfaceStateSetNext(&state, kActEditWebReset);
      Refresh();
      Next();
      return;
    }
    UiErrorRecord error = {};
    error.code = code;
    // The rows stay off under the error; OnChildNotify turns them on when it is dismissed.
    UiErrorShowDialog(frameId, ACT_EDIT_CHILD_ERROR, r.errorKind, &error);
  }

  // Only shows the message and leaves the rows off, because answering it closes the wizard.
  void Succeeded(const ActEditRequest& r, const uint8_t* bytes, uint32_t size) {
    const wchar* text = TextFromId(r.okText);
    // This text names both the current and the new account name, so both are cut out of the answer
    // and terminated before formatting.
    if (r.event == GC_EVENT_ACCOUNT_RENAMED) {
      GcAccountNameRecord names = {};
      memcpy(&names, bytes, size < sizeof names ? size : sizeof names);
      wchar a[GC_ACCOUNT_NAME_CHARS], b[GC_ACCOUNT_NAME_CHARS];
      ActEditCopyText(a, names.currentName, GC_ACCOUNT_NAME_CHARS);
      ActEditCopyText(b, names.newName, GC_ACCOUNT_NAME_CHARS);
      text = TextFormatId(r.okText, 7, a, 7, b, 0);
    } else if (r.event == GC_EVENT_ACCOUNT_TEXT) {
      GcAccountTextRecord sent = {};
      memcpy(&sent, bytes, size < sizeof sent ? size : sizeof sent);
      wchar a[GC_ACCOUNT_NAME_CHARS];
      ActEditCopyText(a, sent.text, GC_ACCOUNT_NAME_CHARS);
      text = TextFormatId(r.okText, 7, a, 0);
    }
    UiMessageBoxCreate(frameId, ACT_EDIT_CHILD_DONE, text, 0, 0);
  }

  void Close() {
    // Released once faded: a wizard left at opacity 0 still takes the
    // clicks meant for the screen below and keeps the screen code.
    FrFadeTo(frameId, FR_FADE_FROM_START | FR_FADE_RELEASE, 1, 0, kActEditFadeSeconds);
    // Sent as soon as the fade has been asked for, so the parent must not count on the wizard
    // being gone already.
    FrNotifyParent(frameId, ACT_EDIT_CLOSED, 0, 0);
  }
};

// The web-edit page: a text that sends the player to the account website.
class ActEditWebPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId text = FrCreate(frameId, kActEditTitleStyle, kActEditWebText, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(97913)), u"Text");
    FrSetTextStyle(text, kActEditTextStyle);
    // Asks on creation and again in OnShow, so the parent is told each time the page comes up, not
    // just the first time.
    FrNotifyParent(frameId, ACT_EDIT_WEB_ASK, 0, 0);
  }
  void OnShow(uintptr_t p) override {
    // A p of 0 means the page is being hidden, which asks for nothing.
    if (p) FrNotifyParent(frameId, ACT_EDIT_WEB_ASK, 0, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    if (const FrId text = FrGetChild(frameId, kActEditWebText)) FrSetRect(text, {0, 0}, {s[0], s[1]});
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == kActEditWebText && n->code == 6) FrNotifyParent(frameId, ACT_EDIT_WEB_DONE, 0, 0);
  }
};

}  // namespace

// The reset style wins over the content style, and both win over the account type. Type 9 starts
// in state 18 without a style, but in 23 with next 7 with the content style.
ActEditStart ActEditFirstState(uint32_t style, uint32_t accountType) {
  if (style & ACT_EDIT_STYLE_RESET) return {kActEditStateReset, -1};
  if (style & ACT_EDIT_STYLE_CONTENT) {
    // These are the numbers ActEditMenuChoice gives for the matching type states, so both ways
    // lead to the same target: type 4 gets 6 here and through state 19.
    const int32_t next = accountType == 4 || accountType == 13 ? 6
                         : accountType == 9                    ? 7
                         : accountType == 10 || accountType == 12 ? 4
                                                                  : -1;
    return {kActEditStateContentOnly, next};
  }
  switch (accountType) {
    case 4:
    case 13:
      return {kActEditStateCoinB, -1};
    case 8:
      return {kActEditStateLink, -1};
    case 9:
      return {kActEditStateCoinA, -1};
    case 10:
    case 12:
      return {kActEditStateContent, -1};
    default:
      return {kActEditStateDefault, -1};
  }
}

// A state outside the table gives text id 0 instead of reading past its end.
uint32_t ActEditTitle(int32_t state) {
  return state >= 0 && state < ACT_EDIT_STATE_COUNT ? kActEditTitles[state] : 0;
}

// States that differ only in their rows share a form; one without a case of its own falls back to
// the base form.
const wchar* ActEditForm(int32_t state) {
  switch (state) {
    case kActEditStateDefault:
    case kActEditStateDefaultAlt:
      return u"ActEdit-TypeDefault";
    case kActEditStateCoinA:
    case kActEditStateCoinB:
    case kActEditStateCoinC:
      return u"ActEdit-TypeOrdoCoin";
    case kActEditStateLink:
      return u"ActEdit-TypeVelport";
    default:
      return u"ActEdit-Base";
  }
}

// Every target lies between 2 and 11, so pressing next after a choice opens the account website.
// State 20 tells the two lower buttons apart, 9 for the password and 8 for the address, while 16,
// 18 and 19 send both to one target. An unknown button gives -1, no next.
int32_t ActEditMenuChoice(int32_t state, int32_t button) {
  switch (button) {
    case ACT_EDIT_TYPE_NAME:
      return state == kActEditStateDefaultAlt ? 5 : 11;
    case ACT_EDIT_TYPE_PASSWORD:
    case ACT_EDIT_TYPE_ADDRESS:
      switch (state) {
        case kActEditStateContent:
          return 4;
        case kActEditStateCoinA:
          return 7;
        case kActEditStateCoinB:
          return 6;
        case kActEditStateCoinC:
          return button == ACT_EDIT_TYPE_PASSWORD ? 9 : 8;
        case kActEditStateLink:
          return button == ACT_EDIT_TYPE_PASSWORD ? 3 : 10;
        default:
          return button == ACT_EDIT_TYPE_PASSWORD ? 3 : 2;
      }
    default:
      return -1;
  }
}

uint32_t ActEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActEditWizard>(msg, p1, p2);
}

uint32_t ActEditWebProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActEditWebPage>(msg, p1, p2);
}
