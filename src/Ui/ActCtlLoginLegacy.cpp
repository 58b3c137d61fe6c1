// The credential page of the login control and its account edit.
#include "Ui/ActLoginApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

// Shows the credential fields of a login and hands them over on request. The account edit extends
// the ordinary edit with a label that shows the address suffix right after the typed text;
// language, region and a mode sent by the page choose that suffix. The page reports to its parent
// whether account and password are filled, and Fill collects the credentials, asking the account
// edit for its text with the suffix added. The label's stored index is the shared state: it says
// what is displayed and what gets appended.
constexpr int32_t kLegacyTxtAccount = 0, kLegacyEditAccount = 1, kLegacyRemember = 2, kLegacyTxtPassword = 3,
                  kLegacyEditPassword = 4, kLegacyTxtTitle = 5, kLegacyTxtDesc = 6, kLegacyEditThird = 7;
constexpr uint32_t kLegacyTextStyle = 0x20000, kLegacyToggleStyle = 0x8000, kLegacyPasswordStyle = 0x1000000,
                   kLegacyThirdStyle = 0x92E000, kLegacyAccountStyle = 0x400000, kLegacyLabelStyle = 0x20100;
constexpr uint32_t kLegacyLinkPage = 15;
constexpr int32_t kLegacySuffixLabel = 0;
// The label's stored value before its first suffix: no index has it.
constexpr uint32_t kLegacyLabelFresh = 7;
// The space between the end of the typed text and the label.
constexpr float kLegacyLabelGap = 4;
constexpr uint32_t kLegacyMaxMode = 2;
constexpr uint32_t kLegacyMsgSetChecked = 71, kLegacyTextMsgColour = 74;
// The account-name character rule of the marks: ';' and '\' allowed too.
constexpr uint32_t kLegacyMarkRule = NAME_PATTERN_BACKSLASH;

// The suffixes by index; the reserved example domains stand for the
// services' own.
const wchar* const kLegacySuffixes[7] = {nullptr,
                                         u"@1.accounts.example",
                                         nullptr,
                                         u"@3.accounts.example",
                                         u"@4.accounts.example",
                                         u"@5.accounts.example",
                                         u"@6.accounts.example"};

// ---- The account edit ----------------------------------------------------------------------

struct LegacyAccountEdit {
  // 0 to 2, set by ACT_LOGIN_EDIT_MSG_MODE; 1 and 2 fix the suffix, 0 leaves it to language and
  // region.
  uint32_t mode = 0;
  uint32_t shown = 0;  // the suffix index the label shows; 0 while there is none
};

// Emptied first, so the callers have a valid string even if the edit writes nothing.
void LegacyAccountText(FrId edit, wchar (&text)[ACT_LOGIN_ACCOUNT_CHARS]) {
  text[0] = 0;
  CtlEditGetText(edit, ACT_LOGIN_ACCOUNT_CHARS, text);
}

// Brings the label in line with the text and the mode, creating or destroying it as needed.
// `force` sets the text again even if the index is unchanged.
void LegacyRefreshSuffix(FrId edit, LegacyAccountEdit* self, bool force) {
  wchar text[ACT_LOGIN_ACCOUNT_CHARS];
  LegacyAccountText(edit, text);
  FrId label = FrGetChild(edit, kLegacySuffixLabel);
  const ActLoginHooks& hooks = ActLoginGetHooks();
  int32_t region = -1;
  const bool known = hooks.authRegion(&region) == 0;
  // A typed '@' means the user gives a full address, so no suffix applies: in mode 2 "user" gets
  // index 6, while "user@x" gets 0 and loses the label.
  const uint32_t index =
      StrChrW(text, u'@') ? 0 : ActLoginSuffixIndex(self->mode, hooks.textLanguage(), known, region);
  if (!index) {
    if (label) FrDestroy(label);
    self->shown = 0;
    return;
  }
  if (!label) {
    label = FrCreate(edit, kLegacyLabelStyle, kLegacySuffixLabel, CtlTextProc, 0, nullptr);
    FrSendMsg(label, kLegacyTextMsgColour, ACT_LOGIN_SUFFIX_COLOUR, 0);
    FrSetMouseMask(label, 0, ~0u);
    // A value no index takes, so the comparison below cannot skip the new label's first text.
    self->shown = kLegacyLabelFresh;
  }
  // This runs after each change of the text, so an unchanged suffix costs no new text or layout.
  if (index == self->shown && !force) return;
  CtlTextSetTextLayout(label, ActLoginSuffix(index));
  self->shown = index;
  FrRequestLayout(edit);
}

// Marks the characters an account name may not hold.
void LegacyMarkCharacters(FrId edit) {
  wchar text[ACT_LOGIN_ACCOUNT_CHARS];
  LegacyAccountText(edit, text);
  // One entry per character, zero for allowed; the text buffer has the same size, so `count` stays
  // within it.
  uint32_t marks[ACT_LOGIN_ACCOUNT_CHARS] = {};
  const uint32_t count = uint32_t(StrLenW(text));
  for (uint32_t i = 0; i < count; ++i) {
    wchar c = text[i];
    // ASCII capitals are judged as their small letters, so "User" is marked just as "user" would
    // be.
    if (c >= u'A' && c <= u'Z') c = wchar(c - u'A' + u'a');
    marks[i] = NameCharAllowed(c, kLegacyMarkRule) ? 0 : 1;
  }
  // The record points at the local array, so it is valid only while the message is being handled.
  // An empty text sends a count of 0.
  CtlPairRec rec = {count, reinterpret_cast<uintptr_t>(marks)};
  FrSendMsg(edit, CTL_EDIT_MSG_SET_MARKS, reinterpret_cast<uintptr_t>(&rec), 0);
}

// Puts the label behind the typed text. In an edit 200 wide, a text of 60 puts it at 64 with a
// width of 136; a text of 210 puts it at 214 with a width of 0, not a negative one.
void LegacyPlaceLabel(FrId edit) {
  const FrId label = FrGetChild(edit, kLegacySuffixLabel);
  if (!label) return;
  wchar text[ACT_LOGIN_ACCOUNT_CHARS];
  LegacyAccountText(edit, text);
  Vec2 size{};
  FrGetGeometry(edit, nullptr, &size, nullptr, nullptr);
  // The unlimited width lets the text measure at its full length even where it is longer than the
  // edit.
  const float rect[4] = {0, 0, CTL_LAYOUT_UNLIMITED, size.y};
  const float width = text[0] ? FrMeasureText(edit, text, uint32_t(StrLenW(text)), rect, 0, -1, 0, nullptr).x : 0;
  const float left = width + kLegacyLabelGap;
  FrSetRect(label, {left, 0}, {size.x > left ? size.x - left : 0, size.y});
}

// ---- The page ------------------------------------------------------------------------------

class LegacyPage : public CtlWindow {
 public:
  // The datum itself is required, but its account and third strings may each be null or empty.
  void OnCreate(uintptr_t datum) {
    const auto* initial = reinterpret_cast<const ActLoginInitial*>(datum);
    EDASSERTMSG(initial, "ActCtlLoginLegacy: a page without its initial credentials");
    // Read once and kept, because OnEnabled needs the same bits to leave switched-off fields
    // disabled.
    style = FrTestStyle(frameId, ACT_LOGIN_STYLE_NO_ACCOUNT | ACT_LOGIN_STYLE_NO_THIRD | ACT_LOGIN_STYLE_NO_REMEMBER);
    FrSetMouseMask(frameId, 0, ~0u);
    Text(kLegacyTxtAccount, 171, u"TxtAccount", CtlTextProc, 8);
    const FrId account =
        FrCreate(frameId, 0, kLegacyEditAccount, ActCtlLoginAccountEditProc, 0, u"EditAccount");
    FrSendMsg(account, CTL_EDIT_MSG_SET_MAX, ACT_LOGIN_ACCOUNT_CHARS, 0);
    if (style & ACT_LOGIN_STYLE_NO_ACCOUNT) FrEnable(account, 0);
    if (!(style & ACT_LOGIN_STYLE_NO_REMEMBER)) {
      const FrId toggle = FrCreate(frameId, kLegacyToggleStyle, kLegacyRemember, UiCtlBtnProc,
                                   reinterpret_cast<uintptr_t>(TextFromId(89051)), u"BtnRemember");
      // The toggle starts from the stored preference, which OnChild writes back at each change.
      FrSendMsg(toggle, kLegacyMsgSetChecked, PrGetBool(ACT_LOGIN_PREF_REMEMBER) ? 1 : 0, 0);
    }
    Text(kLegacyTxtPassword, 172, u"TxtPassword", CtlTextProc, 8);
    const FrId password =
        FrCreate(frameId, kLegacyPasswordStyle, kLegacyEditPassword, UiCtlEditHostProc, 0, u"EditPassword");
    FrSendMsg(password, CTL_EDIT_MSG_SET_MAX, ACT_LOGIN_PASSWORD_EDIT, 0);
    Text(kLegacyTxtTitle, 89049, u"TxtSecurityTitle", CtlTextProc, 8);
    Text(kLegacyTxtDesc, 89050, u"TxtSecurityDesc", CtlTextMlProc, 0);
    const FrId third = FrCreate(frameId, kLegacyThirdStyle, kLegacyEditThird, UiCtlEditHostProc, 0, u"EditSecurity");
    FrSendMsg(third, CTL_EDIT_MSG_SET_MAX, ACT_LOGIN_THIRD_CHARS, 0);
    if (style & ACT_LOGIN_STYLE_NO_THIRD) FrEnable(third, 0);

    const bool hasAccount = initial->account && initial->account[0];
    if (hasAccount) CtlEditSetText(account, initial->account);
    if (initial->third && initial->third[0]) CtlEditSetText(third, initial->third);
    // With the account already filled in, the password is the next thing to type.
    FrSetFocus(hasAccount ? password : account);
    FrApplyForm(frameId, u"ActCtlLogin");
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_ENABLED_CHANGED:
        OnEnabled(p1 != 0);
        return 0;
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case ACT_LOGIN_MSG_FILL:
        Fill(reinterpret_cast<ActLoginCredentials*>(p1));
        return 0;
      case ACT_LOGIN_MSG_CLEAR_ALL:
        CtlEditSetText(Child(kLegacyEditPassword), u"");
        CtlEditSetText(Child(kLegacyEditAccount), u"");
        FrSetFocus(Child(kLegacyEditAccount));
        // Tells the parent at once that the page is no longer complete.
        Report();
        return 0;
      case ACT_LOGIN_MSG_CLEAR_PASSWORD:
        CtlEditSetText(Child(kLegacyEditPassword), u"");
        Report();
        return 0;
      case ACT_LOGIN_MSG_COMPLETE:
        // Answers through the pointer in parameter 1; the message's return value is 0 either way.
        if (p1) *reinterpret_cast<uint32_t*>(p1) = Complete() ? 1 : 0;
        return 0;
      case ACT_LOGIN_MSG_FOCUS_ACCOUNT:
        FrSetFocus(Child(kLegacyEditAccount));
        return 0;
      case ACT_LOGIN_MSG_FOCUS_FIRST: {
        const FrId account = Child(kLegacyEditAccount);
        // The account gets the focus only if it is empty and enabled, otherwise the password does.
        FrSetFocus(CtlEditGetTextLength(account) || !FrIsEnabled(account) ? Child(kLegacyEditPassword) : account);
        return 0;
      }
      case ACT_LOGIN_MSG_DOMAIN:
        // The account edit keeps the mode and asserts that it is at most 2.
        FrSendMsg(Child(kLegacyEditAccount), ACT_LOGIN_EDIT_MSG_MODE, p1, 0);
        return 0;
      default:
        return 0;
    }
  }

  uint32_t style = 0;

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Text(int32_t id, uint32_t textId, const wchar* name, FrProc proc, uint32_t textStyle) {
    const FrId text = FrCreate(frameId, kLegacyTextStyle, id, proc, reinterpret_cast<uintptr_t>(TextFromId(textId)), name);
    FrSetTextStyle(text, textStyle);
  }

  // The third field does not count, so a login can be complete without it.
  bool Complete() const {
    return CtlEditGetTextLength(Child(kLegacyEditAccount)) && CtlEditGetTextLength(Child(kLegacyEditPassword));
  }
  void Report() { FrNotifyParent(frameId, 6, Complete() ? 1 : 0, 0); }

  void Fill(ActLoginCredentials* rec) {
    if (!rec) return;
    // Starts from a cleared record, so nothing of an earlier use is left behind the new strings.
    MemWipe(rec, sizeof *rec);
    // Asks with the edit's own message rather than CtlEditGetText, because only that one adds the
    // displayed suffix.
    FrSendMsg(Child(kLegacyEditAccount), ACT_LOGIN_EDIT_MSG_TEXT, ACT_LOGIN_ACCOUNT_CHARS,
              reinterpret_cast<uintptr_t>(rec->account));
    wchar password[ACT_LOGIN_PASSWORD_EDIT] = {};
    CtlEditGetText(Child(kLegacyEditPassword), ACT_LOGIN_PASSWORD_EDIT, password);
    // Reports the length as typed, before the copy below is bounded to ACT_LOGIN_PASSWORD_CHARS.
    ActLoginGetHooks().setPasswordLength(uint32_t(StrLenW(password)));
    StrCopyW(rec->password, password, ACT_LOGIN_PASSWORD_CHARS);
    // The local copy is plain text, so it is overwritten as soon as the record has it.
    MemWipe(password, sizeof password);
    CtlEditGetText(Child(kLegacyEditThird), ACT_LOGIN_THIRD_CHARS, rec->third);
  }

  void OnEnabled(bool enabled) {
    const FrId account = Child(kLegacyEditAccount);
    // Enabling the page must not enable fields that its style switches off.
    FrEnable(account, enabled && !(style & ACT_LOGIN_STYLE_NO_ACCOUNT));
    FrEnable(Child(kLegacyEditPassword), enabled);
    FrEnable(Child(kLegacyEditThird), enabled && !(style & ACT_LOGIN_STYLE_NO_THIRD));
    // The focus moves only on enabling, to the first field that still needs typing.
    if (!enabled) return;
    FrSetFocus(CtlEditGetTextLength(account) ? Child(kLegacyEditPassword) : account);
  }

  // The key that moves on: account -> password -> third -> account, past
  // the disabled ones.
  void Cycle(int32_t from) {
    const FrId account = Child(kLegacyEditAccount), password = Child(kLegacyEditPassword),
               third = Child(kLegacyEditThird);
    const bool accountOn = FrIsEnabled(account), thirdOn = FrIsEnabled(third);
    FrId to = 0;
    if (from == kLegacyEditAccount) {
      to = password;
    } else if (from == kLegacyEditPassword) {
      // With the third field disabled the step goes from password to account; with both disabled
      // `to` stays 0 and the focus does not move.
      to = thirdOn ? third : accountOn ? account : 0;
    } else {
      to = accountOn ? account : password;
    }
    if (to) FrSetFocus(to);
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kLegacyEditAccount:
      case kLegacyEditPassword:
      case kLegacyEditThird:
        if (n.code == CTL_NOTIFY_EDIT_TAB) Cycle(n.childId);
        else if (n.code == CTL_NOTIFY_EDIT_CHANGED) Report();
        break;
      case kLegacyRemember:
        if (n.code == CTL_NOTIFY_BTN_CHECKED) PrSetBool(ACT_LOGIN_PREF_REMEMBER, 1);
        else if (n.code == CTL_NOTIFY_BTN_UNCHECKED) PrSetBool(ACT_LOGIN_PREF_REMEMBER, 0);
        break;
      case kLegacyTxtDesc:
        // Only the link numbered 1 opens the page.
        if (n.code == CTL_NOTIFY_MARKUP_LINK_CLICKED && n.p1 == 1) UiOpenUrl(kLegacyLinkPage);
        break;
      default:
        break;
    }
  }
};

}  // namespace

// Indices 0 and 2 have no suffix, and those from 7 up are caught here; all of them give null.
const wchar* ActLoginSuffix(uint32_t index) { return index < 7 ? kLegacySuffixes[index] : nullptr; }

// The mode outranks the language, and the language the region. Mode 0 with language 6 and region 1
// gives 3, and mode 0 with language 0 and region 4 gives 4. Index 2 is never chosen, which fits
// its empty table entry.
uint32_t ActLoginSuffixIndex(uint32_t mode, uint32_t language, bool regionKnown, int32_t region) {
  if (mode == 2) return 6;
  if (mode == 1) return 5;
  if (language == 1) return 1;
  if (language == 6) return 3;
  if (language == 8) return 4;
  if (regionKnown && (region == 1 || region == 3 || region == 4)) return uint32_t(region);
  return 0;
}

// Class query, attach and detach are handled first, because they set up or end the object that the
// later messages work on.
uint32_t ActCtlLoginAccountEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= kLegacyAccountStyle;
      // The ordinary edit becomes the base, so FrCallNextProc reaches its behaviour for whatever
      // is not handled here.
      CtlClassSetBase(p1, UiCtlEditHostProc);
      return 0;
    }
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(LegacyAccountEdit, msg, true);
      // A new font changes the width of the typed text, on which the label's place depends.
      FrListen(msg->frameId, FR_BCAST_FONT_SET);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH:
      CtlObjectDelete<LegacyAccountEdit>(msg);
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  LegacyAccountEdit* self = CtlObject<LegacyAccountEdit>(msg);
  // Without an object there is no mode or suffix to work with, so the base alone handles the
  // message.
  if (!self) return FrCallNextProc(msg, p1, p2);
  const FrId edit = msg->frameId;
  switch (msg->message) {
    case FR_BCAST_FONT_SET:
    case CTL_EDIT_MSG_SET_TEXT: {
      // The base goes first, since the refresh reads the text back from the edit.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      LegacyRefreshSuffix(edit, self, false);
      return answer;
    }
    case ACT_LOGIN_EDIT_MSG_TEXT: {
      auto* out = reinterpret_cast<wchar*>(p2);
      const uint32_t count = uint32_t(p1);
      if (!out || !count) return 0;
      out[0] = 0;
      CtlEditGetText(edit, count, out);
      if (self->shown) StrCatW(out, ActLoginSuffix(self->shown), count);
      return 0;
    }
    case ACT_LOGIN_EDIT_MSG_MODE:
      EDASSERTMSG(p1 <= kLegacyMaxMode, "ActCtlLoginLegacy: a domain mode above 2");
      self->mode = uint32_t(p1);
      // Forced, so a mode message sets the label's text and asks for a layout even if the index
      // stays the same.
      LegacyRefreshSuffix(edit, self, true);
      return 0;
    case FR_MSG_OWN_NOTIFY: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n && n->code == CTL_NOTIFY_EDIT_CHANGED) {
        LegacyMarkCharacters(edit);
        LegacyRefreshSuffix(edit, self, false);
        // Asked for even when the suffix is unchanged, because the label has to follow the new
        // text width.
        FrRequestLayout(edit);
      }
      return answer;
    }
    case FR_MSG_SIZE_CHANGED: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      // Placed after the base has handled the new size, from which the label's width and height
      // are taken.
      LegacyPlaceLabel(edit);
      return answer;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t ActCtlLoginLegacyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<LegacyPage>::Proc(msg, p1, p2);
}
