// The account-creation wizard's e-mail and password form, and the check
// marks both of its forms share.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtApi.h"

namespace {

// Runs the e-mail and password form and owns the check mark images and row placement that the
// address form uses too. Each edit of the form has one check, and the check's index links its
// table entry, hint, mark and result. Any change to an edit reruns all four checks, which set the
// marks and tell the parent whether the form is complete. The images are loaded when the first
// form class comes into use and closed when the last one is gone, with one bit for each class as
// the record of who holds them.
HFrameImageList s_actCrMarks = nullptr;
// A set of class bits, not a count: zero means that no class holds the images and the next acquire
// loads them.
uint32_t s_actCrMarksHolders = 0;
constexpr uint32_t kActCrMarkCell = 32, kActCrMarkCells = 4;

constexpr uint32_t kActCrEmailEditStyle = 0x100;
constexpr uint32_t kActCrEmailHintStyle = 0x2000;
// The 7 is only put into the hint text. The check itself is made by AcctPasswordLengthOk, so the
// two have to agree or the hint misleads the player.
constexpr uint32_t kActCrEmailPasswordMinText = 297, kActCrEmailPasswordMin = 7;
constexpr int32_t kActCrEmailBorder = 10;

struct ActCrEmailText {
  int32_t child;
  const wchar* name;
  uint32_t text;
};
// The labels 2, 4, 6 and 8 must each stay one below the id of their edit, because the layout works
// out the label from the edit.
const ActCrEmailText kActCrEmailTexts[] = {
    {1, u"EmailPolicyText", 54}, {0, u"EmailExplain", 31429}, {2, u"EmailText", 55},
    {4, u"EmailVerifyText", 56}, {6, u"PasswordText", 172},   {8, u"PasswordVerifyText", 57},
};
// The four checks in order: the edit each hint focuses, names and hint texts.
struct ActCrEmailCheck {
  int32_t edit;
  const wchar* editName;
  const wchar* hintName;
  const wchar* markName;
  uint32_t hintText;
};
// The order is fixed by Check, which fills its results by position: address, address again,
// password, password again. The same index is added to the first hint id and the first mark id.
const ActCrEmailCheck kActCrEmailChecks[] = {
    {ACT_CR_EMAIL_EDIT, u"EmailEdit", u"ErrorEmail", u"ErrorEmailImg", 52},
    {ACT_CR_EMAIL_AGAIN, u"EmailVerifyEdit", u"ErrorEmailVerify", u"ErrorEmailVerifyImg", 129},
    {ACT_CR_PASSWORD_EDIT, u"PasswordEdit", u"ErrorPassword", u"ErrorPasswordImg", kActCrEmailPasswordMinText},
    {ACT_CR_PASSWORD_AGAIN, u"PasswordVerifyEdit", u"ErrorPasswordVerify", u"ErrorPasswordVerifyImg", 53},
};
constexpr uint32_t kActCrEmailCheckCount = sizeof kActCrEmailChecks / sizeof kActCrEmailChecks[0];

// Changes the text in place and touches only A to Z; accented and other letters stay as they are.
void ActCrEmailLower(wchar* text) {
  for (; *text; ++text)
    if (*text >= u'A' && *text <= u'Z') *text = wchar(*text - u'A' + u'a');
}

class ActCrEmailForm : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return ActCrMarksClassMsg(ACT_CR_MARKS_EMAIL, msg, p1, p2);
  }

  void OnAttach(uintptr_t) override {
    for (const ActCrEmailText& t : kActCrEmailTexts) {
      const FrId text =
          FrCreate(frameId, 0, t.child, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(t.text)), t.name);
      if (t.child == 1) FrSetTextStyle(text, 8);
    }
    const FrId border = FrCreate(frameId, 0, kActCrEmailBorder, UiCtlPanelProc, 0, u"Border");
    FrSetMouseMask(border, 0, ~0u);
    for (uint32_t i = 0; i < kActCrEmailCheckCount; ++i) {
      const ActCrEmailCheck& c = kActCrEmailChecks[i];
      // Decides both the hidden-text style and the length limit, so the repeated password is
      // treated exactly like the first.
      const bool password = c.edit == ACT_CR_PASSWORD_EDIT || c.edit == ACT_CR_PASSWORD_AGAIN;
      const FrId edit = FrCreate(frameId, kActCrEmailEditStyle | (password ? CTL_EDIT_PASSWORD : 0), c.edit,
                                 UiCtlEditHostProc, 0, c.editName);
      // A password longer than the record holds would be cut without a word
      // when read: the field stops at its size instead.
      CtlEditSetLimit(edit, password ? ACT_CR_PASSWORD_CHARS : ACT_CR_EMAIL_CHARS);
      // Only the password hint contains a number to fill in; the other hints are used as they
      // stand.
      const wchar* hint = c.hintText == kActCrEmailPasswordMinText
                              ? TextFormatId(c.hintText, 1, kActCrEmailPasswordMin, 0)
                              : TextFromId(c.hintText);
      const FrId hintText = FrCreate(frameId, kActCrEmailHintStyle, ACT_CR_EMAIL_HINT_FIRST + int32_t(i), CtlTextProc,
                                     reinterpret_cast<uintptr_t>(hint), c.hintName);
      // Pressing a hint takes the player to its field.
      FrSetMouseMask(hintText, FrMaskLeft | FrMaskHover, 0);
      FrCreate(frameId, 0, ACT_CR_EMAIL_MARK_FIRST + int32_t(i), CtlImageListProc, 0, c.markName);
    }
    FrApplyForm(frameId, u"ActCrEmail");
    // Needs all the edits and marks to exist. It gives the marks their first picture and the
    // parent its first verdict.
    Check();
  }

  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const Vec2 size = {s[0], s[1]};
    float top = 0;
    // The explanation (0) goes above the policy text (1), although the table lists them the other
    // way round.
    ActCrPlaceWide(frameId, 0, size, &top);
    ActCrPlaceWide(frameId, 1, size, &top);
    const float fieldsTop = top;
    // Each check takes two rows, the edit with its label and mark, then the hint in the edit's
    // column. The four checks thus add eight rows, and the border drawn afterwards encloses just
    // those.
    for (uint32_t i = 0; i < kActCrEmailCheckCount; ++i) {
      const int32_t edit = kActCrEmailChecks[i].edit;
      ActCrPlaceField(frameId, edit - 1, edit, ACT_CR_EMAIL_MARK_FIRST + int32_t(i), size, &top);
      ActCrPlaceField(frameId, -1, ACT_CR_EMAIL_HINT_FIRST + int32_t(i), -1, size, &top);
    }
    if (const FrId border = Child(kActCrEmailBorder)) FrSetRect(border, {0, size.y - top}, {size.x, top - fieldsTop});
  }

  void OnDetach() override {
    // The typed password goes with the form.
    for (int32_t id : {ACT_CR_PASSWORD_EDIT, ACT_CR_PASSWORD_AGAIN})
      if (const FrId edit = Child(id)) CtlEditSetText(edit, u"");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Turns the child id into an index into the checks. Other children give a number below 0 or
    // above 3, so the range test has to come before the table is read.
    const int32_t hint = n->childId - ACT_CR_EMAIL_HINT_FIRST;
    if (n->code == FR_NOTIFY_MOUSE_DOWN && hint >= 0 && hint < int32_t(kActCrEmailCheckCount)) {
      FrSetFocus(Child(kActCrEmailChecks[hint].edit));
      return;
    }
    if (n->code == CTL_NOTIFY_EDIT_CHANGED && IsEdit(n->childId)) Check();
  }

  // Answers the read message only. The address goes out as typed, not lower-cased as in Check, and
  // the record then holds the plain password, which is the caller's to wipe.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != ACT_CR_MSG_READ || !p) return 0;
    auto* out = reinterpret_cast<ActCrEmailRecord*>(p);
    MemZero(out, sizeof *out);
    CtlEditGetText(Child(ACT_CR_EMAIL_EDIT), ACT_CR_EMAIL_CHARS, out->address);
    CtlEditGetText(Child(ACT_CR_PASSWORD_EDIT), ACT_CR_PASSWORD_CHARS, out->password);
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  static bool IsEdit(int32_t child) {
    for (const ActCrEmailCheck& c : kActCrEmailChecks)
      if (c.edit == child) return true;
    return false;
  }

  // Each repeat can pass only if its first entry did, so two equal but unacceptable passwords
  // leave both marks failed. The outcome is kept in passed, which lets both records be wiped
  // before any mark is set or the parent is called.
  void Check() {
    ActCrEmailRecord typed = {}, again = {};
    CtlEditGetText(Child(ACT_CR_EMAIL_EDIT), ACT_CR_EMAIL_CHARS, typed.address);
    CtlEditGetText(Child(ACT_CR_EMAIL_AGAIN), ACT_CR_EMAIL_CHARS, again.address);
    CtlEditGetText(Child(ACT_CR_PASSWORD_EDIT), ACT_CR_PASSWORD_CHARS, typed.password);
    CtlEditGetText(Child(ACT_CR_PASSWORD_AGAIN), ACT_CR_PASSWORD_CHARS, again.password);
    // The account is its address lower-cased (the connection layer sends it
    // so): capitals are checked and compared as their small letters.
    ActCrEmailLower(typed.address);
    ActCrEmailLower(again.address);
    wchar checked[ACT_CR_EMAIL_CHARS];
    bool passed[kActCrEmailCheckCount];
    // checked only receives the output of the name check; the comparison below uses the
    // lower-cased text.
    passed[0] = NameCheckPattern(checked, typed.address, ACT_CR_EMAIL_CHARS, 0) == NAME_OK;
    passed[1] = passed[0] && StrCmpW(typed.address, again.address) == 0;
    passed[2] = AcctPasswordLengthOk(typed.password);
    passed[3] = passed[2] && StrCmpW(typed.password, again.password) == 0;
    MemWipe(&typed, sizeof typed);
    MemWipe(&again, sizeof again);
    bool complete = true;
    for (uint32_t i = 0; i < kActCrEmailCheckCount; ++i) {
      ActCrMarkShow(Child(ACT_CR_EMAIL_MARK_FIRST + int32_t(i)), passed[i]);
      complete = complete && passed[i];
    }
    FrNotifyParent(frameId, complete ? ACT_CR_COMPLETE : ACT_CR_INCOMPLETE, 0, 0);
  }
};

}  // namespace

// Each class may acquire once before it releases. If the e-mail class comes first, it loads the
// images, and the address class then only adds its bit.
void ActCrMarksAcquire(uint32_t classBit) {
  EDASSERTMSG(!(s_actCrMarksHolders & classBit), "ActCrEmail.cpp: the check marks loaded twice");
  if (!s_actCrMarksHolders) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(UI_ART_CREATE_MARKS, name);
    // The picture is 64 by 64 and is cut into four cells of 32 by 32.
    s_actCrMarks = FrImgListLoad(PIXEL_ARGB8888, UI_CTL_COMBINE_PLAIN, 0, kActCrMarkCell, kActCrMarkCell,
                                 2 * kActCrMarkCell, 2 * kActCrMarkCell, name, kActCrMarkCells);
  }
  s_actCrMarksHolders |= classBit;
}

// The images are closed only when the last bit is cleared, so one form class can go while the
// other still shows its marks. The pointer is reset because ActCrMarkShow tests it.
void ActCrMarksRelease(uint32_t classBit) {
  EDASSERTMSG(s_actCrMarksHolders & classBit, "ActCrEmail.cpp: the check marks released without being loaded");
  s_actCrMarksHolders &= ~classBit;
  if (s_actCrMarksHolders) return;
  HandleCloseSafe(s_actCrMarks);
  s_actCrMarks = nullptr;
}

// The list stays owned here: callers must not close it or keep it beyond the last release. It is
// null while no class holds it.
HFrameImageList ActCrMarks() { return s_actCrMarks; }

// Called from the class procedure of both forms. The two class messages are acted on first, and
// then every message, these included, is passed on.
uint32_t ActCrMarksClassMsg(uint32_t classBit, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_FIRST_USE) ActCrMarksAcquire(classBit);
  if (msg->message == FR_MSG_CLASS_LAST_GONE) ActCrMarksRelease(classBit);
  return FrCallNextProc(msg, p1, p2);
}

// Does nothing when the mark frame or the images do not exist, so the checks can call it without
// testing either.
void ActCrMarkShow(FrId mark, bool passed) {
  if (!mark || !s_actCrMarks) return;
  CtlSendMsg73Pair(mark, reinterpret_cast<uintptr_t>(s_actCrMarks), passed ? ACT_CR_MARK_PASSED : ACT_CR_MARK_FAILED);
}

uint32_t ActCrEmailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActCrEmailForm>(msg, p1, p2);
}

// Takes one full-width row. top counts downwards from the form's upper edge while frames are
// placed from the lower one, hence size.y minus top. A missing child uses no height, so the rows
// after it move up.
void ActCrPlaceWide(FrId form, int32_t child, Vec2 size, float* top) {
  const FrId f = FrGetChild(form, child);
  if (!f) return;
  *top += ACT_CR_ROW_HEIGHT;
  FrSetRect(f, {0, size.y - *top}, {size.x, ACT_CR_ROW_HEIGHT});
}

// Unlike ActCrPlaceWide, this uses up a row even if none of the children exists. A negative id
// leaves that column empty.
void ActCrPlaceField(FrId form, int32_t label, int32_t edit, int32_t mark, Vec2 size, float* top) {
  *top += ACT_CR_ROW_HEIGHT;
  // The label takes 40 percent of the width and the mark the last 32, with the edit in between. A
  // form 500 wide gives a label of 200, an edit of 268 and a mark at 468.
  const float y = size.y - *top, labelWidth = size.x * 0.4f, markSide = 32;
  if (const FrId f = label >= 0 ? FrGetChild(form, label) : 0) FrSetRect(f, {0, y}, {labelWidth, ACT_CR_ROW_HEIGHT});
  // The mark's column is left free even in rows without a mark, so edits and hints line up.
  if (const FrId f = edit >= 0 ? FrGetChild(form, edit) : 0)
    FrSetRect(f, {labelWidth, y}, {size.x - labelWidth - markSide, ACT_CR_ROW_HEIGHT});
  if (const FrId f = mark >= 0 ? FrGetChild(form, mark) : 0)
    FrSetRect(f, {size.x - markSide, y}, {markSide, ACT_CR_ROW_HEIGHT});
}
