// The login dialog, the login control around the credential page, and the
// table of calls the sign-in screens make.
#include "Ui/ActLoginApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Net/Connection/GcApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Net/Diag/NetDiagApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"

#include <algorithm>

namespace {

// ---- The calls ---------------------------------------------------------------------------

uint32_t LoginHookTextLanguage() { return UiLangGetEffective(UI_LANG_TEXT); }
int LoginHookCountryClass() { return OsGetCountryClass(); }
// A null answer means that no character is being played; the name is looked up only once a player
// character exists.
const wchar* LoginHookPlayingCharacter() {
  return ChCliGetPlayerChar() ? ChCliGetCharName(MsCliGetPlayerNumber()) : nullptr;
}

// The entries match the fields of ActLoginHooks by position, so a new hook has to go in at the
// same place in both. Two swapped hooks of the same signature would still compile.
const ActLoginHooks kLoginDefaultHooks = {
    GcGetAuthRegion,   GcGetTerritory,  LoginHookTextLanguage, OsGetUserLanguage, LoginHookCountryClass,
    InGetTerritory,    GcLoginPortal,   GcSetPasswordLength,   GcLogout,          GcCancelCommands,
    GcAcceptEula,      GcSendMatrixAnswer, GcChooseGameAccount, SndStopAll,       NetDiagRun,
    GcResendValidation, GcChangeEmail,  GcGetAccountName,      LoginHookPlayingCharacter,
};
// This is not null at any time: it starts at the default table, and ActLoginSetHooks puts that
// table back when it is given null.
const ActLoginHooks* s_loginHooks = &kLoginDefaultHooks;

// ---- The login control -------------------------------------------------------------------

constexpr int32_t kLoginCtlPages = 0;
constexpr uint32_t kLoginCtlPagesStyle = 0x22300, kLoginCtlPassedStyle = 0x17000;
constexpr uint32_t kLoginCtlPageTitle = 89218;

// Stands between LoginDlg and the credential page. Messages from the dialog go down through OnMsg,
// and the page's notifications come up through OnChild. It keeps no state of its own: the page is
// looked up at each use, and page messages are dropped while there is none.
class LoginCtl : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    const FrId pages = FrCreate(frameId, kLoginCtlPagesStyle, kLoginCtlPages, UiCtlPageProc, 0, nullptr);
    // The page gets the datum this control was created with, so the ActLoginInitial built in
    // LoginDlg::OnCreate reaches it unchanged.
    const CtlPageSpec spec = {FrTestStyle(frameId, kLoginCtlPassedStyle), 0, ActCtlLoginLegacyProc, datum};
    CtlPageAddPage(pages, TextFromId(kLoginCtlPageTitle), spec);
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const uint32_t m = msg->message;
    // The page's messages are forwarded as one range, so a new one must be numbered between FILL
    // and DOMAIN to get through. The page's return value is dropped; answers travel through the
    // pointer in p1, as for COMPLETE.
    if (m >= ACT_LOGIN_MSG_FILL && m <= ACT_LOGIN_MSG_DOMAIN) {
      if (const FrId page = Page()) FrSendMsg(page, m, p1, p2);
      return 0;
    }
    switch (m) {
      case FR_MSG_ENABLED_CHANGED:
        // LoginDlg::Submit and Restart enable or disable this control, not the page, so the state
        // has to be handed on here.
        if (const FrId page = Page()) FrEnable(page, p1 != 0);
        return 0;
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrSetRect(Pages(), {0, 0}, {size[0], size[1]});
        return 0;
      }
      case FR_MSG_PREFERRED_SIZE: {
        // The control adds no border, so its preferred size is exactly that of the page control,
        // asked with the same available space.
        const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
        *rec->answer = FrGetPreferredSize(Pages(), {rec->availWidth, rec->availHeight});
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  FrId Pages() const { return FrGetChild(frameId, kLoginCtlPages); }
  FrId Page() const { return CtlPageGetPage(Pages(), 0); }

  void OnChild(const FrNotifyRec& n) {
    if (n.childId != kLoginCtlPages) return;
    // Code 6 carries a page index in p1. The password is cleared before the page is asked whether
    // it is complete, so the answer passed to the dialog already counts the password as empty.
    if (n.code == 6) {
      const FrId page = CtlPageGetPage(Pages(), int32_t(n.p1));
      if (!page) return;
      uint32_t complete = 0;
      FrSendMsg(page, ACT_LOGIN_MSG_CLEAR_PASSWORD, 0, 0);
      FrSendMsg(page, ACT_LOGIN_MSG_COMPLETE, reinterpret_cast<uintptr_t>(&complete), 0);
      FrNotifyParent(frameId, 6, complete, 0);
    } else if (n.code == 7) {
      // Code 7 wraps a notification of the page itself. Inner codes of 5 and below stop here;
      // higher ones go up under their own number, so an inner 6 reaches LoginDlg::OnChild just
      // like the code 6 sent above.
      const auto* inner = reinterpret_cast<const CtlPageNotifyRec*>(n.p1);
      if (inner && inner->code > 5) FrNotifyParent(frameId, inner->code, inner->value, 0);
    }
  }
};

// ---- The dialog --------------------------------------------------------------------------

constexpr int32_t kLoginCtl = 1, kLoginBtn = 2, kLoginCreate = 3, kLoginDomains = 4, kLoginDomainLabel = 5,
                  kLoginForgot = 6, kLoginSupport = 8, kLoginNetDiag = 9, kLoginWait = 11, kLoginMessage = 12;
constexpr uint32_t kLoginBtnStyle = 0x224002;
constexpr float kLoginDomainsOpenHeight = 100;
constexpr uint32_t kLoginForgotPage = 11, kLoginSupportPage = 13;
constexpr uint32_t kLoginRejectedText = 1276;
constexpr float kLoginRejectedSize = 500;
constexpr uint32_t kLoginNameRule = NAME_PATTERN_LOGIN | NAME_PATTERN_BACKSLASH;
// Results named neither here nor in GC_PORTAL_RESULT_TOO_MANY fall to the default case of
// LoginDlg::OnResult, which shows them under their own code.
constexpr uint32_t kLoginResultOk = 0, kLoginResultCancelled = 1, kLoginResultLoggedIn = 8,
                   kLoginResultShownAs247 = 3039, kLoginResultShown = 247;
constexpr uint32_t kLoginDiagFadeMs = 100;
constexpr uint32_t kLoginUserDirChars = 260;
constexpr uint32_t kLoginTextBtnColour = 75, kLoginTextBtnHover = 77;
constexpr uint32_t kLoginBulletLayer = 7;
constexpr float kLoginBulletSide = 16, kLoginBulletGap = 4;
// The domain rows: code, mode, text.
struct LoginDomainRow {
  uint32_t code, mode, text;
};
// The order here is the order of the items in the drop list, because OnCreate adds them in this
// sequence and ChooseDomain uses the row number as the item index. Code 5, for example, is item 1
// and gives mode 1.
constexpr LoginDomainRow kLoginDomainRows[3] = {{7, 0, 47369}, {5, 1, 47368}, {6, 2, 47759}};

// Pushed on the text buttons: a 16 x 16 bullet left of the text.
uint32_t LoginBulletProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & (1u << kLoginBulletLayer)) {
      // The bullet lies outside the client area, to its left. For a client area with x0 = 100 and
      // y from 10 to 30, middle is 20 and right is 96, so the bullet covers x 80 to 96 and y 12 to
      // 28.
      const float middle = (paint->client.y0 + paint->client.y1) / 2;
      const float right = paint->client.x0 - kLoginBulletGap;
      const FrRect rect = {right - kLoginBulletSide, middle - kLoginBulletSide / 2, right,
                           middle + kLoginBulletSide / 2};
      const uint32_t source[2] = {16, 16};
      UiCtlAddArtRect(msg->frameId, &rect, UI_ART_BULLETS, source, UI_CTL_COMBINE_PLAIN, kLoginBulletLayer);
    }
  }
  // Every message goes on to the next handler, the paint message included; otherwise the button
  // would lose its own behaviour and its text.
  return FrCallNextProc(msg, p1, p2);
}


// Runs one login at a time. Submit collects the credentials, disables the dialog, opens the
// connecting child and starts listening for posted events; OnPosted gathers the values and
// OnResult decides what follows. A failed or cancelled login comes back through Restart, at once
// or when the message box is closed. The flag awaiting_ and the FR_BCAST_POSTED subscription
// change together, in Await only.
class LoginDlg : public CtlWindow {
 public:
  // The login result stays in the dialog after it has been reported, so it is erased when the
  // dialog goes.
  ~LoginDlg() override { MemWipe(&result, sizeof result); }

  void OnCreate(uintptr_t) {
    wchar account[ACT_LOGIN_ACCOUNT_CHARS] = {}, third[ACT_LOGIN_THIRD_CHARS] = {};
    // Without the remember preference both fields start empty, whatever strings are still stored.
    if (PrGetBool(ACT_LOGIN_PREF_REMEMBER)) {
      StrCopyW(account, PrGetString(ACT_LOGIN_PREF_ACCOUNT), ACT_LOGIN_ACCOUNT_CHARS);
      StrCopyW(third, PrGetString(ACT_LOGIN_PREF_THIRD), ACT_LOGIN_THIRD_CHARS);
    }
    // The parameters are read after the preferences, so a non-empty one replaces the remembered
    // text; an empty one leaves it alone.
    if (const wchar* email = ParamGetString(PARAM_EMAIL); email && email[0])
      StrCopyW(account, email, ACT_LOGIN_ACCOUNT_CHARS);
    if (const wchar* character = ParamGetString(PARAM_CHARACTER); character && character[0])
      StrCopyW(third, character, ACT_LOGIN_THIRD_CHARS);
    // This holds pointers to the two local arrays, so it is valid only until OnCreate returns.
    const ActLoginInitial initial = {account, third};

    const FrId ctl = FrCreate(frameId, 0, kLoginCtl, ActCtlLoginProc, reinterpret_cast<uintptr_t>(&initial),
                              u"CtlLogin");
    FrSetLayer(ctl, -1);
    const FrId btn = FrCreate(frameId, kLoginBtnStyle, kLoginBtn, UiCtlBtnProc,
                              reinterpret_cast<uintptr_t>(TextFromId(173)), u"BtnLogin");
    FrSetTextStyle(btn, 1);
    TextButton(kLoginCreate, 174, u"BtnCreate");
    const FrId domains = FrCreate(frameId, 0, kLoginDomains, UiCtlDropListProc, 0, u"DrpTerritory");
    FrSetLayer(domains, 1);
    CtlDropListSetMaxHeight(domains, kLoginDomainsOpenHeight);
    const FrId label = FrCreate(frameId, 0, kLoginDomainLabel, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(47364)), u"TxtTerritory");
    FrSetLayer(label, 1);
    TextButton(kLoginForgot, 177, u"BtnForgot");
    FrCreate(frameId, 0, kLoginSupport, UiCtlUrlProc, kLoginSupportPage, u"UrlSupport");
    TextButton(kLoginNetDiag, 82770, u"BtnNetDiag");
    // The item data is the domain code, which ChooseDomain and OnChild read back. The list must be
    // filled before ChooseDomain runs, or no item would match.
    for (const LoginDomainRow& row : kLoginDomainRows) CtlDropListAddItem(domains, TextFromId(row.text), row.code);
    // This needs the login control, the list and the label to exist, since it sends the mode to
    // the first and shows or hides the other two.
    ChooseDomain(ActLoginGetHooks().textLanguage());
    validation = 0;
    FrApplyForm(frameId, u"ActDlgLogin");
    FrListen(frameId, FR_BCAST_FONT_SET);
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    (void)p2;
    switch (msg->message) {
      case FR_MSG_FOCUS:
      case FR_MSG_SHOWN_CHANGED:
        // While the connecting child exists, focus and visibility changes are ignored; otherwise
        // RefreshButton could enable the login button in the middle of a login.
        if (!Child(kLoginWait)) OnFocusOrShown(p1 != 0);
        return 0;
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_BCAST_FONT_SET:
        // The domain depends on the text language, so it is worked out again here.
        ChooseDomain(ActLoginGetHooks().textLanguage());
        return 0;
      case FR_BCAST_POSTED:
        OnPosted(*reinterpret_cast<const FrPostedRec*>(p1));
        return 0;
      case ACT_DLG_LOGIN_MSG_SUBMIT:
        Submit(reinterpret_cast<const wchar*>(p1));
        return 0;
      case ACT_DLG_LOGIN_MSG_CLEAR_ALL:
        FrSendMsg(Ctl(), ACT_LOGIN_MSG_CLEAR_ALL, 0, 0);
        return 0;
      case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
        FrSendMsg(Ctl(), ACT_LOGIN_MSG_CLEAR_PASSWORD, 0, 0);
        return 0;
      case ACT_DLG_LOGIN_MSG_FILL:
        FrSendMsg(Ctl(), ACT_LOGIN_MSG_FILL, p1, 0);
        return 0;
      case ACT_DLG_LOGIN_MSG_ABANDON:
        Abandon();
        return 0;
      default:
        return 0;
    }
  }

  // Filled by GC_EVENT_LOGIN_VALUE and passed on beside the result at sign-in, so that event has
  // to come before the login result to be included.
  uint32_t validation = 0;
  // A member rather than a local because OnPosted fills it and OnResult hands its address to the
  // login frame.
  GcLoginRecord result{};

 private:
  // A login was sent and its result is still to come.
  bool awaiting_ = false;

  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Ctl() const { return Child(kLoginCtl); }

  void TextButton(int32_t id, uint32_t textId, const wchar* name) {
    const FrId btn = FrCreate(frameId, 0, id, CtlTextBtnProc, reinterpret_cast<uintptr_t>(TextFromId(textId)), name);
    // The colours are sent by address, which is why they are copied from the constants into local
    // variables first.
    const uint32_t colour = ACT_DLG_LOGIN_LINK_COLOUR, hover = ACT_DLG_LOGIN_LINK_HOVER;
    FrSendMsg(btn, kLoginTextBtnColour, reinterpret_cast<uintptr_t>(&colour), 0);
    FrSendMsg(btn, kLoginTextBtnHover, reinterpret_cast<uintptr_t>(&hover), 0);
    FrAddHandler(btn, LoginBulletProc, 0);
  }

  void ChooseDomain(uint32_t language) {
    const ActLoginHooks& hooks = ActLoginGetHooks();
    int32_t region = -1;
    // A hook result of 0 means that the region was written. On any other result region keeps its
    // -1 and ActLoginDomainCode is told to disregard it.
    const bool known = hooks.authRegion(&region) == 0;
    const uint32_t code = ActLoginDomainCode(language, known, region);
    const FrId domains = Child(kLoginDomains);
    for (int32_t i = 0; i < int32_t(std::size(kLoginDomainRows)); ++i)
      if (CtlDropListGetItemData(domains, i) == code) CtlSendMsg(domains, 81, uintptr_t(i));
    // The mode is sent even when the list is hidden below, because the credential page needs it
    // either way.
    FrSendMsg(Ctl(), ACT_LOGIN_MSG_DOMAIN, ActLoginDomainMode(code), 0);
    const int32_t installed = hooks.installedTerritory();
    // The player gets a choice of domain only with an installed territory of 5 or 6, or with text
    // language 7. In other cases the list and its label are hidden together.
    const bool shown = installed == 5 || installed == 6 || language == 7;
    FrShow(domains, shown);
    FrShow(Child(kLoginDomainLabel), shown);
  }

  // Enabled when the caller asks for it and the form is complete.
  void RefreshButton(bool enable) {
    // Starts at 0, so the button stays disabled if no page answers the question. With enable false
    // the page is not asked at all.
    uint32_t complete = 0;
    if (enable) FrSendMsg(Ctl(), ACT_LOGIN_MSG_COMPLETE, reinterpret_cast<uintptr_t>(&complete), 0);
    FrEnable(Child(kLoginBtn), enable && complete);
  }

  void OnFocusOrShown(bool on) {
    if (on) {
      FrSendMsg(Ctl(), ACT_LOGIN_MSG_FOCUS_FIRST, 0, 0);
      RefreshButton(true);
    } else {
      // Losing the focus or being hidden drops the typed password, so it does not linger in a
      // dialog that is out of use.
      FrSendMsg(Ctl(), ACT_LOGIN_MSG_CLEAR_PASSWORD, 0, 0);
    }
  }

  // Enabled again with the password cleared and the focus on the first empty field.
  void Restart() {
    FrEnable(frameId, 1);
    FrEnable(Ctl(), 1);
    FrSendMsg(Ctl(), ACT_LOGIN_MSG_CLEAR_PASSWORD, 0, 0);
    FrSendMsg(Ctl(), ACT_LOGIN_MSG_FOCUS_FIRST, 0, 0);
  }

  // A null password means the one typed on the page, as when the login button is clicked. A
  // non-null one comes with ACT_DLG_LOGIN_MSG_SUBMIT and replaces it, while the account and the
  // third field still come from the page.
  void Submit(const wchar* password) {
    // Disabled first, so a second submit cannot be made from the controls while this one runs.
    // Restart undoes both calls.
    FrEnable(frameId, 0);
    FrEnable(Ctl(), 0);
    ActLoginCredentials rec;
    FrSendMsg(Ctl(), ACT_LOGIN_MSG_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
    if (password) {
      // The whole buffer is erased before the copy, so no tail of a longer typed password remains
      // behind a shorter given one.
      MemWipe(rec.password, sizeof rec.password);
      const size_t length = StrLenW(password);
      ActLoginGetHooks().setPasswordLength(uint32_t(length));
      StrCopyW(rec.password, password, ACT_LOGIN_PASSWORD_CHARS);
    }
    wchar checked[ACT_LOGIN_ACCOUNT_CHARS];
    // A name that breaks the rule is refused before the connecting child is made and before
    // listening starts, so there is nothing to abandon. The dialog stays disabled until the
    // message box reports code 6 and OnChild calls Restart.
    if (NameCheckPattern(checked, rec.account, ACT_LOGIN_ACCOUNT_CHARS, kLoginNameRule) != NAME_OK) {
      const FrId box = UiMessageBoxCreate(frameId, kLoginMessage, TextFormatId(kLoginRejectedText, 7, rec.account, 0),
                                          0, 1);
      // The message dialog inside the box.
      if (const FrId inner = FrGetChild(box, 0)) {
        // The current position is read back so that FrSetRect changes only the size, to 500 by
        // 500.
        Vec2 pos{};
        FrGetGeometry(inner, &pos, nullptr, nullptr, nullptr);
        FrSetRect(inner, pos, {kLoginRejectedSize, kLoginRejectedSize});
      }
      MemWipe(&rec, sizeof rec);
      return;
    }
    FrCreate(frameId, 0, kLoginWait, DlgNetCancelProc, 0, nullptr);
    // Listening starts before the request is sent, so that a result posted right away is not
    // missed.
    Await(true);
    FriendResetTables();
    // The hook gets pointers into rec, which is wiped on the next line, so it must have taken what
    // it needs by the time it returns.
    ActLoginGetHooks().loginPortal(rec.account, rec.password, ParamGetString(PARAM_CHARACTER), rec.third);
    MemWipe(&rec, sizeof rec);
  }

  void OnPosted(const FrPostedRec& posted) {
    const uint32_t kind = posted.words[0], size = posted.words[2];
    // Stays 0 when the payload is too short to hold a value, so the cases below read no stale or
    // partial number.
    uint32_t first = 0;
    if (size >= sizeof first && posted.rest) MemCopy(&first, posted.rest, sizeof first);
    switch (kind) {
      case GC_EVENT_LOGIN_VALUE:
        validation = first;
        break;
      case GC_EVENT_PORTAL_VALUE:
        // The second check takes over: the connecting dialog, modal under
        // the hidden login dialog, would keep its keys (Enter, Escape) from it.
        if (const FrId wait = Child(kLoginWait)) FrDestroy(wait);
        FrNotifyParent(frameId, ACT_DLG_LOGIN_SECONDARY, first, 0);
        break;
      case GC_EVENT_LOGIN: {
        // Unlike the value events, a login result must carry its code: a default of 0 would be
        // taken for kLoginResultOk.
        if (size < sizeof first || !posted.rest) {
          LogMsg(2, "ActDlgLogin OnPosted (14, %u bytes): a login result without its code", size);
          break;
        }
        // The record is cleared before the copy, so the fields a short payload does not reach are
        // zero and not left over from the previous login. A longer payload is cut to the size of
        // the record.
        MemWipe(&result, sizeof result);
        MemCopy(&result, posted.rest, std::min<size_t>(size, sizeof result));
        OnResult();
        break;
      }
      default:
        break;
    }
  }

  // The subscription follows the flag, so posted events reach this dialog only between a sent
  // login and its result or its abandonment.
  void Await(bool on) {
    awaiting_ = on;
    if (on)
      FrListen(frameId, FR_BCAST_POSTED);
    else
      FrUnlisten(frameId, FR_BCAST_POSTED);
  }

  // The running login was cancelled elsewhere: its late answer, if any, is
  // not heard, and the dialog is the player's again.
  void Abandon() {
    // With no login running this does nothing; in particular, it does not clear a password the
    // player is typing.
    if (!awaiting_) return;
    Await(false);
    if (const FrId wait = Child(kLoginWait)) FrDestroy(wait);
    Restart();
  }

  void OnResult() {
    if (const FrId wait = Child(kLoginWait)) FrDestroy(wait);
    // Ended before the result is handled; the case that expects a second result turns it on again.
    Await(false);
    LogMsg(0, "OnAccountLogin err=%u", result.result);
    switch (result.result) {
      case kLoginResultOk: {
        const bool remember = PrGetBool(ACT_LOGIN_PREF_REMEMBER);
        wchar account[ACT_LOGIN_ACCOUNT_CHARS] = {}, third[ACT_LOGIN_THIRD_CHARS] = {};
        // When the player does not want to be remembered, the empty strings are stored, which
        // erases what an earlier login saved. Otherwise the account name is the one in the result,
        // not the one typed.
        if (remember) {
          StrCopyW(account, result.accountName, ACT_LOGIN_ACCOUNT_CHARS);
          StrCopyW(third, result.formText, ACT_LOGIN_THIRD_CHARS);
        }
        PrSetString(ACT_LOGIN_PREF_ACCOUNT, account);
        PrSetString(ACT_LOGIN_PREF_THIRD, third);
        MsCliResetDerivedMasks();
        // This lives on the stack and points at the member result, so the parent can use it only
        // during the notification.
        ActLoginResult signedIn = {&result, validation};
        FrNotifyParent(frameId, ACT_DLG_LOGIN_SIGNED_IN, reinterpret_cast<uintptr_t>(&signedIn), 0);
        break;
      }
      case kLoginResultCancelled:
        // A cancelled login shows no message; the dialog is simply usable again.
        Restart();
        break;
      case kLoginResultLoggedIn: {
        // The session is ended before the error is shown, so the player retries from a logged-out
        // state.
        ActLoginGetHooks().logout();
        const UiErrorRecord error = ActLoginErrorRecord(result);
        UiErrorShowDialog(frameId, kLoginMessage, GC_EVENT_LOGIN, &error);
        break;
      }
      case kLoginResultShownAs247: {
        UiErrorRecord error = ActLoginErrorRecord(result);
        // Only the displayed code changes: a result of 3039 appears as 247, while the address,
        // territory and portal errors stay those of the real result. The dialog is restarted at
        // once here, without waiting for the message to be closed.
        error.code = kLoginResultShown;
        UiErrorShowDialog(frameId, kLoginMessage, GC_EVENT_LOGIN, &error);
        Restart();
        break;
      }
      case GC_PORTAL_RESULT_TOO_MANY:
        // Several game accounts: the login frame opens the choice. The sign-in
        // goes on with the chosen account's token, and its result comes here.
        Await(true);
        FrNotifyParent(frameId, ACT_DLG_LOGIN_CHOOSE, 0, 0);
        break;
      default: {
        const UiErrorRecord error = ActLoginErrorRecord(result);
        UiErrorShowDialog(frameId, kLoginMessage, GC_EVENT_LOGIN, &error);
        break;
      }
    }
  }

  // Chooses the log path before the diagnosis starts: the user folder joined with the log name, or
  // the bare name when no folder is given. A folder that cannot be made is only logged and the run
  // goes on, but a path that does not fit in 260 characters ends it.
  void RunNetDiag() {
    const ActLoginHooks& hooks = ActLoginGetHooks();
    hooks.stopSounds(kLoginDiagFadeMs);
    wchar folder[kLoginUserDirChars] = {};
    InGetUserDir(folder, kLoginUserDirChars);
    if (folder[0] && OsPathCreateDirs(folder, 0) != 0)
      LogMsg(2, "ActDlgLogin RunNetDiag: the user folder could not be made");
    wchar path[kLoginUserDirChars] = {};
    if (!folder[0]) {
      StrCopyW(path, NetDiagLogName(), kLoginUserDirChars);
    } else if (!PathJoin(path, folder, NetDiagLogName(), int(kLoginUserDirChars))) {
      LogMsg(2, "ActDlgLogin RunNetDiag: the log path is too long");
      return;
    }
    hooks.runNetDiag(path);
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kLoginCtl:
        // Here p1 is the page's own answer on completeness, so the button follows the typing
        // without another query.
        if (n.code == 6) FrEnable(Child(kLoginBtn), n.p1 != 0);
        break;
      case kLoginBtn:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) Submit(nullptr);
        break;
      case kLoginCreate:
        if (n.code == CTL_NOTIFY_TEXTBTN_CLICKED) FrNotifyParent(frameId, ACT_DLG_LOGIN_CREATE, 0, 0);
        break;
      case kLoginDomains:
        if (n.code == 6) {
          // The selection is negative when nothing is chosen; the page then keeps its current
          // mode.
          const int32_t selected = CtlDropListGetSelection(Child(kLoginDomains));
          if (selected >= 0)
            FrSendMsg(Ctl(), ACT_LOGIN_MSG_DOMAIN,
                      ActLoginDomainMode(CtlDropListGetItemData(Child(kLoginDomains), selected)), 0);
        }
        break;
      case kLoginForgot:
        if (n.code == CTL_NOTIFY_TEXTBTN_CLICKED) UiOpenUrl(kLoginForgotPage);
        break;
      case kLoginNetDiag:
        if (n.code == CTL_NOTIFY_TEXTBTN_CLICKED) RunNetDiag();
        break;
      case kLoginWait:
        // A cancelled portal login never answers: the dialog does not wait for it.
        if (n.code == 7) {
          // The pending request is cancelled first; Abandon then stops listening, closes the
          // connecting child and restarts the dialog.
          ActLoginGetHooks().cancelCommands(GC_REQ_LOGIN);
          Abandon();
        }
        break;
      case kLoginMessage:
        // The refused name and the login errors use the same child id, so closing either box ends
        // here. For most failures this is the step that makes the dialog usable again.
        if (n.code == 6) {
          FrDestroy(Child(kLoginMessage));
          Restart();
        }
        break;
      default:
        break;
    }
  }
};

}  // namespace

// The error dialog's record of a login result.
UiErrorRecord ActLoginErrorRecord(const GcLoginRecord& rec) {
  // Starts zeroed, so the fields of the error record not set below stay empty.
  UiErrorRecord out{};
  out.code = rec.result;
  out.address = rec.address;
  out.territory = rec.territory;
  // The whole portal error array is copied, so diag must have at least as many elements as
  // portalErrors.
  std::copy(std::begin(rec.portalErrors), std::end(rec.portalErrors), out.diag);
  out.suspendMinutes = rec.loginNumbers[0];
  out.suspendReason = rec.loginNumbers[1];
  return out;
}

const ActLoginHooks& ActLoginDefaultHooks() { return kLoginDefaultHooks; }
const ActLoginHooks& ActLoginGetHooks() { return *s_loginHooks; }
// Only the pointer is kept, so the table passed in must live as long as it is installed.
void ActLoginSetHooks(const ActLoginHooks* hooks) { s_loginHooks = hooks ? hooks : &kLoginDefaultHooks; }

// The language goes before the region: language 7 gives 5 even when the known region is 6. With
// another language, a known region of 5 or 6 is its own code, and the rest gives 7.
uint32_t ActLoginDomainCode(uint32_t language, bool regionKnown, int32_t region) {
  if (language == 7) return 5;
  if (regionKnown && (region == 5 || region == 6)) return uint32_t(region);
  return 7;
}

// An unknown code gives mode 0, the same as code 7.
uint32_t ActLoginDomainMode(uint32_t code) {
  for (const LoginDomainRow& row : kLoginDomainRows)
    if (row.code == code) return row.mode;
  return 0;
}

uint32_t ActCtlLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<LoginCtl>::Proc(msg, p1, p2);
}

uint32_t ActDlgLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The class query is answered here and does not reach the dialog instance; it names
  // CtlDefGroupProc as the base class.
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, CtlDefGroupProc);
    return 0;
  }
  return CtlInstance<LoginDlg>::Proc(msg, p1, p2);
}
