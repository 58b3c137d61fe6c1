// The store account pages: the link page (log in with a store account, or
// choose to create one) and the two creation pages (the owner's details,
// then the new login). Each page checks its fields as they change, ticks its
// requirement lines and tells the store window whether Next may be used; on
// request it copies its fields into the login buffer or the account record.
// Every buffer filled here with form text is wiped before it goes, and
// nothing of it is logged.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Net/Check/GmNameApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Three page classes run on shared helpers that make, read and lay out child controls by id.
// OnAttach makes the children; a child's change notice reaches OnChildNotify, which runs the check
// for that field. On the creation pages a check sets or clears one bit of bits_, and Report turns
// the bits into ticks and the Next state; the link page keeps no bits and tests its two fields
// directly. The copying functions read the controls anew and do not look at the checks' results,
// so an incomplete form is copied as it stands.
constexpr uint32_t kAcctNotifyReady = 6, kAcctNotifyChoice = CTL_NOTIFY_BTN_CHECKED;
constexpr uint32_t kAcctMsgClear = 70, kAcctMsgLabelColour = 83, kAcctMsgSelect = 81, kAcctMsgCompare = 82;
constexpr uint32_t kAcctGrey = 0xFFA0A0A0u, kAcctLight = 0xFFF0F0F0u;  // bytes 160 or 240, alpha 255
constexpr uint32_t kAcctChoiceStyle = 0x40300, kAcctListStyle = 0x1300, kAcctPageStyle = 0x1000;
constexpr uint32_t kAcctTextParamNumber = 1, kAcctTextParamLiteral = 7, kAcctTextNumber = 4;
constexpr float kAcctListOpenHeight = 160;
constexpr uint32_t kAcctChooseValue = 0xFFFFFFFFu;  // the country list's "__" item
constexpr uint32_t kAcctChooseText = 79;

// ---- Building blocks ----------------------------------------------------------------------

// A labelled edit with the store's filter on its edit; it takes at most
// `chars` characters.
FrId AcctEdit(FrId page, int32_t child, uint32_t label, uint32_t editStyle, uint32_t frameStyle, uint32_t chars) {
  const UiCtlLabelledEditDesc desc = {editStyle, TextFromId(label)};
  const FrId field =
      FrCreate(page, frameStyle, child, UiCtlLabelledEditProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
  if (!field) return 0;
  // The message's limit counts the terminator: a field of 27 characters sends 28, the room with
  // which Fill reads the first name.
  FrSendMsg(field, CTL_EDIT_MSG_SET_MAX, chars + 1, 0);
  // Child 0 of the labelled edit is the edit itself. The filter belongs there, while callers get
  // the outer frame, which also carries the label.
  FrAddHandler(FrGetChild(field, 0), StoreEditFilterProc, 0);
  return field;
}

FrId AcctText(FrId page, int32_t child, uint32_t style, uint32_t text) {
  const FrId f = FrCreate(page, style, child, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
  FrSetMouseMask(f, 0, ~0u);
  return f;
}

FrId AcctButton(FrId page, int32_t child, uint32_t style, uint32_t text) {
  return FrCreate(page, style, child, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
}

FrId AcctList(FrId page, int32_t child, uint32_t style) {
  const FrId list = FrCreate(page, style, child, UiCtlDropListProc, 0, nullptr);
  CtlDropListSetMaxHeight(list, kAcctListOpenHeight);
  return list;
}

// The panel is child 0 of its page, the id by which AcctPanelLayout finds it again.
void AcctPanel(FrId page) {
  const FrId panel = FrCreate(page, 0, 0, UiCtlPanelProc, 0, nullptr);
  FrSetMouseMask(panel, 0, ~0u);
}

// A missing frame counts as an empty field, and below as an unchecked button, so the checks need
// no test of their own for it.
bool AcctFilled(FrId field) { return field && CtlEditGetTextLength(field) != 0; }
bool AcctChecked(FrId button) { return button && CtlGetMsg(button, 72, 0, 0) != 0; }
// Only the unaccented Latin letters count. An accented letter is refused as the first character of
// a login name or password, but serves as the password's required non-letter.
bool AcctIsLetter(wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A field's text read into `room` characters (terminated), wiped by its owner.
template <uint32_t N>
struct AcctRead {
  // A null field leaves the buffer empty, which CheckEmail uses to get a blank one. The last
  // character is forced to zero, so the text ends inside the buffer whatever the control wrote.
  explicit AcctRead(FrId field) {
    if (field) CtlEditGetText(field, N, text);
    text[N - 1] = 0;
  }
  // The wipe runs when the reader leaves its scope, so an early return in a check cannot skip it.
  // With copying deleted the text stays in this one buffer.
  ~AcctRead() { MemWipe(text, sizeof text); }
  AcctRead(const AcctRead&) = delete;
  AcctRead& operator=(const AcctRead&) = delete;
  uint32_t Length() const {
    uint32_t n = 0;
    while (n < N && text[n]) ++n;
    return n;
  }
  wchar text[N] = {};
};

// An item's two-letter code: the countries' and states' values are table
// indexes, the "__" item kAcctChooseValue.
void AcctCode(bool states, uint32_t value, wchar (&code)[3]) {
  // The choose value is tested first because it is no table index and must not reach the lookups.
  const char* c = value == kAcctChooseValue ? "__" : states ? ConstGetStateCode(value) : ConstGetCountryCode(value);
  code[0] = code[1] = code[2] = 0;
  // The code is filled with both characters or left empty, and code[2] stays zero in either case.
  if (c && c[0] && c[1]) code[0] = wchar(c[0]), code[1] = wchar(c[1]);
}
// Matches exactly two characters and is case-sensitive, so the empty code of a list not yet chosen
// from matches nothing.
bool AcctIs(const wchar* code, const char* want) {
  return code && code[0] == wchar(want[0]) && code[1] == wchar(want[1]) && code[2] == 0;
}
// The items go to StoreCountryOrder swapped, B first, so a true answer for (B, A) becomes 1 for
// the pair (A, B).
uint32_t AcctAfter(bool states, const wchar* textA, uint32_t valueA, const wchar* textB, uint32_t valueB) {
  wchar a[3], b[3];
  AcctCode(states, valueA, a);
  AcctCode(states, valueB, b);
  return StoreCountryOrder(b, textB, a, textA) ? 1 : 0;
}
// The list's comparison takes two texts and two values and has no room for the choice of table,
// hence one function for countries and one for states.
uint32_t AcctCountryAfter(const wchar* ta, uint32_t va, const wchar* tb, uint32_t vb) {
  return AcctAfter(false, ta, va, tb, vb);
}
uint32_t AcctStateAfter(const wchar* ta, uint32_t va, const wchar* tb, uint32_t vb) {
  return AcctAfter(true, ta, va, tb, vb);
}

// Read afresh on each call: the year list is fixed when the page is attached, while CheckBirth
// uses the date at the time of the check.
OsDate AcctToday() {
  OsDate date = {};
  OsFileTimeToDate(&date, TimeGetFileTime());
  return date;
}

// 2024 and 2000 are leap years, 1900 is not; 1900 matters here as the first year offered.
bool AcctLeapYear(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1 to 12, since m - 1 indexes the table; CheckBirth tests the upper end before it
// calls.
uint32_t AcctDaysInMonth(uint32_t y, uint32_t m) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && AcctLeapYear(y) ? 29 : kDays[m - 1];
}

// Lays out rows from the top of a frame (whose origin is its bottom left):
// the labelled edits' boxes and the lists line up right of one column as
// wide as the widest label.
class AcctRows {
 public:
  AcctRows(FrId page, float left, float width, float height, float column)
      : page_(page), left_(left), width_(width), height_(height), column_(column) {
    // Half a line separates rows, and also separates the column from the fields and the controls
    // within a row.
    gap_ = FrGetLineHeight(page) / 2;
  }
  float FieldX() const { return left_ + column_ + gap_; }
  // A labelled edit, its own label right-aligned in the column.
  void Field(int32_t child, float width = 0) {
    const FrId f = Shown(child);
    if (!f) return;
    // CtlQueryMsg82Pair(f).x is taken as the label's width. With left 10, column 80 and a label of
    // 50 the frame starts at x 40, so the label ends at 90 like the others in the column.
    const float x = left_ + column_ - CtlQueryMsg82Pair(f).x;
    // A given width is counted from FieldX but never passes the row's right end: with left 10,
    // column 80, gap 6 and row width 300, a width of 220 would end at 316 and is cut to 310.
    const float right = width > 0 ? std::min(left_ + width_, FieldX() + width) : left_ + width_;
    const float h = FrGetPreferredSize(f, {right - x, 0}).y;
    Place(f, x, right - x, h);
    Next(h);
  }
  // A label in the column (or none: -1), then controls of the given widths
  // (0: the control's own) on one row.
  void Row(int32_t label, std::initializer_list<std::pair<int32_t, float>> controls) {
    const FrId l = label >= 0 ? Shown(label) : 0;
    // The first pass finds the tallest shown member, because the label and the controls can be
    // placed only once the row's height is known.
    float h = l ? FrGetPreferredSize(l, {column_, 0}).y : 0;
    bool any = l != 0;
    for (auto [child, width] : controls)
      if (const FrId c = Shown(child)) any = true, h = std::max(h, FrGetPreferredSize(c, {width, 0}).y);
    // A row with nothing shown takes no height and no gap, so the rows below close up. That is how
    // the state row vanishes for other countries.
    if (!any) return;
    if (l) {
      const float lh = FrGetPreferredSize(l, {column_, 0}).y;
      // The label keeps its own height and is centred: in a row of 24 a label of 16 sits 4 above
      // the row's bottom. The controls get the full row height.
      FrSetRect(l, {left_, height_ - top_ - h + (h - lh) / 2}, {column_, lh});
    }
    float x = FieldX();
    for (auto [child, width] : controls) {
      const FrId c = Shown(child);
      if (!c) continue;
      const float w = width > 0 ? width : FrGetPreferredSize(c, {0, 0}).x;
      // A control is cut at the row's right end; one that would start beyond it gets width 0
      // rather than a negative one.
      Place(c, x, std::min(w, std::max(0.0f, left_ + width_ - x)), h);
      x += w + gap_;
    }
    Next(h);
  }
  // A child across the whole width.
  void Wide(int32_t child) {
    const FrId f = Shown(child);
    if (!f) return;
    // The height is asked for at the width the child will really get, since the one can depend on
    // the other.
    const float h = FrGetPreferredSize(f, {width_, 0}).y;
    Place(f, left_, width_, h);
    Next(h);
  }

 private:
  // Hidden children count as absent, so callers list all their rows and leave it to visibility
  // which ones take up space.
  FrId Shown(int32_t id) const {
    const FrId f = FrGetChild(page_, id);
    return f && FrIsVisible(f) ? f : 0;
  }
  // top_ counts down from the top while y counts up from the bottom. With height 400 a first row
  // of 20 gets y 380; after a gap of 6 top_ is 26 and a second row of 20 gets y 354.
  void Place(FrId f, float x, float w, float h) { FrSetRect(f, {x, height_ - top_ - h}, {std::max(0.0f, w), h}); }
  void Next(float h) { top_ += h + gap_; }

  FrId page_;
  float left_, width_, height_, column_, gap_ = 0, top_ = 0;
};

// The widest label of the shown edits and texts.
float AcctColumn(FrId page, std::initializer_list<int32_t> edits, std::initializer_list<int32_t> texts) {
  // Hidden labels are left out, so the column narrows or widens when rows are hidden or shown; the
  // layout has to run again after such a change.
  float column = 0;
  for (int32_t id : edits)
    if (const FrId f = FrGetChild(page, id); f && FrIsVisible(f)) column = std::max(column, CtlQueryMsg82Pair(f).x);
  for (int32_t id : texts)
    if (const FrId f = FrGetChild(page, id); f && FrIsVisible(f))
      column = std::max(column, FrGetPreferredSize(f, {0, 0}).x);
  return column;
}

// The panel behind a page fills it.
void AcctPanelLayout(FrId page, const float* size) {
  if (const FrId panel = FrGetChild(page, 0)) FrSetRect(panel, {0, 0}, {size[0], size[1]});
}

// The creation pages are focus groups that take the focus.
uint32_t AcctGroupClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, uint32_t style) {
  // The query is answered here without the next handler. The style is or-ed in, so bits already
  // set by the caller stay.
  if (msg->message == FR_MSG_CLASS_QUERY) {
    const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
    *query->baseProc = CtlDefGroupProc;
    *query->style |= style;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Link page ------------------------------------------------------------------------------

constexpr int32_t kLinkPanel = 0, kLinkLogin = 1, kLinkCreate = 2, kLinkName = 3, kLinkPassword = 4,
                  kLinkPicture = 5, kLinkIntro = 6;
constexpr uint32_t kLinkIntroText = 34850, kLinkCreateText = 34851, kLinkLoginText = 34852, kLinkNameText = 34877,
                   kLinkPasswordText = 172;
constexpr uint32_t kLinkFieldStyle = 0x302;
constexpr Vec2 kLinkPictureSize = {256, 128};

// The link page's picture: a 256 x 128 texture, deaf to the mouse.
uint32_t StoreLinkPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      FrSetMouseMask(msg->frameId, 0, ~0u);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // Bit 1 of the mask stands for layer 1, the layer the rectangle is added to below.
      if (rec && (rec->mask & 2)) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(STORE_FILE_LINK_PICTURE, name);
        const uint32_t size[2] = {256, 128}, offset[2] = {0, 0};
        // The texture is stretched over the whole frame, so it shrinks with the frame on a narrow
        // page instead of being cut.
        const FrRect rect{0, 0, rec->width, rec->height};
        FrAddTexturedRect(msg->frameId, &rect, name, size, offset, size, 7, 0, 1, nullptr);
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = kLinkPictureSize;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The choice between logging in and creating is not stored here: the two buttons hold it, and
// OnControl reads it back from them. LoginChoice and CreateChoice serve both a click, where the
// parent is told, and the page message, where the same state is applied again without that notice.
class StoreLinkPage : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return AcctGroupClass(msg, p1, p2, 0); }

  void OnAttach(uintptr_t) override {
    AcctPanel(frameId);
    AcctText(frameId, kLinkIntro, 0, kLinkIntroText);
    AcctButton(frameId, kLinkLogin, kAcctChoiceStyle, kLinkLoginText);
    AcctButton(frameId, kLinkCreate, kAcctChoiceStyle, kLinkCreateText);
    // Both limits leave one character for the terminator in the parts of the login buffer that
    // WriteForm fills.
    AcctEdit(frameId, kLinkName, kLinkNameText, 0, kLinkFieldStyle, STORE_LOGIN_NAME_CHARS - 1);
    AcctEdit(frameId, kLinkPassword, kLinkPasswordText, CTL_EDIT_PASSWORD, kLinkFieldStyle,
             STORE_LOGIN_CHARS - STORE_LOGIN_NAME_CHARS - 1);
    // Until a choice is made the fields wait, greyed.
    for (int32_t id : {kLinkName, kLinkPassword}) {
      FrSendMsg(Child(id), kAcctMsgLabelColour, kAcctGrey, 0);
      FrEnable(Child(id), 0);
    }
    FrCreate(frameId, 0, kLinkPicture, StoreLinkPictureProc, 0, nullptr);
    // Without this the page would not hear the broadcast that makes OnControl apply the current
    // choice again.
    FrListen(frameId, STORE_MSG_ACCOUNT_PAGE);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == kLinkLogin && n->code == kAcctNotifyChoice) LoginChoice(true);
    else if (n->childId == kLinkCreate && n->code == kAcctNotifyChoice) CreateChoice(true);
    else if ((n->childId == kLinkName || n->childId == kLinkPassword) && n->code == CTL_NOTIFY_EDIT_CHANGED) Ready();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case kAcctMsgClear:
        // Clearing empties the password alone; the name stays for another try.
        CtlEditSetText(Child(kLinkPassword), u"");
        return 0;
      case STORE_CTL_LOGIN_FORM:
        if (p) WriteForm(reinterpret_cast<wchar*>(p));
        return 0;
      case STORE_MSG_ACCOUNT_PAGE:
        // With neither button checked nothing happens, and the fields stay greyed as OnAttach left
        // them.
        if (AcctChecked(Child(kLinkCreate))) CreateChoice(false);
        else if (AcctChecked(Child(kLinkLogin))) LoginChoice(false);
        return 0;
      default:
        return 0;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    AcctPanelLayout(frameId, s);
    const float pad = FrGetLineHeight(frameId);
    // The picture takes at most a third of the page and keeps its 2 to 1 shape. On a page 600 wide
    // with pad 20 it is 200 by 100 and the rows get 600 - 200 - 60 = 340: rows from 20 to 360,
    // picture from 380 to 580.
    const float picture = std::min(kLinkPictureSize.x, s[0] / 3);
    const float left = pad, width = std::max(0.0f, s[0] - picture - 3 * pad);
    AcctRows rows(frameId, left, width, s[1] - pad, AcctColumn(frameId, {kLinkName, kLinkPassword}, {}));
    rows.Wide(kLinkIntro);
    rows.Row(-1, {{kLinkLogin, 0}});
    rows.Field(kLinkName);
    rows.Field(kLinkPassword);
    rows.Row(-1, {{kLinkCreate, 0}});
    if (const FrId f = Child(kLinkPicture))
      FrSetRect(f, {s[0] - pad - picture, s[1] - pad - picture / 2}, {picture, picture / 2});
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Enabling and label colour change together, so that the labels always show whether the fields
  // can be used.
  void Fields(bool on, uint32_t colour) {
    for (int32_t id : {kLinkName, kLinkPassword}) {
      FrEnable(Child(id), on);
      FrSendMsg(Child(id), kAcctMsgLabelColour, colour, 0);
    }
  }

  void LoginChoice(bool notify) {
    if (notify) {
      // The notice carries 1 for logging in; CreateChoice sends the same code with 0.
      FrNotifyParent(frameId, kAcctNotifyChoice, 1, 0);
      if (!FrExists(frameId)) return;
      if (const FrId name = Child(kLinkName)) FrSetFocus(FrGetChild(name, 0));
    }
    Fields(true, kAcctLight);
    // The fields may still hold text from before, so the parent is told at once whether it
    // suffices.
    Ready();
  }

  void CreateChoice(bool notify) {
    if (notify) {
      FrNotifyParent(frameId, kAcctNotifyChoice, 0, 0);
      if (!FrExists(frameId)) return;
    }
    // The typed text is kept, only disabled and greyed, so going back to the login choice finds it
    // again.
    Fields(false, kAcctGrey);
    const FrId focus = FrGetFocus();
    // The focus may sit in a field that has just been disabled, so it is dropped if it lies within
    // this page. A focus elsewhere is left alone.
    if (focus && FrIsAncestor(frameId, focus)) FrSetFocus(0);
  }

  // Only the lengths are tested, so the password is not read into a buffer here.
  void Ready() {
    const bool ready = AcctFilled(Child(kLinkName)) && AcctFilled(Child(kLinkPassword));
    FrNotifyParent(frameId, kAcctNotifyReady, ready ? 1 : 0, 0);
  }

  // The name in the first 36 characters, the password in the last 16, each
  // at most one character less than its room and terminated.
  void WriteForm(wchar* out) {
    // The whole buffer is cleared first, so no older text is left behind a shorter name or
    // password. The caller must provide STORE_LOGIN_CHARS characters.
    MemZero(out, STORE_LOGIN_CHARS * sizeof(wchar));
    CtlEditGetText(Child(kLinkName), STORE_LOGIN_NAME_CHARS, out);
    CtlEditGetText(Child(kLinkPassword), STORE_LOGIN_CHARS - STORE_LOGIN_NAME_CHARS, out + STORE_LOGIN_NAME_CHARS);
    out[STORE_LOGIN_NAME_CHARS - 1] = 0;
    out[STORE_LOGIN_CHARS - 1] = 0;
  }
};

// ---- "CreateNew": the owner's details -------------------------------------------------------

constexpr int32_t kNewCountry = 1, kNewMonth = 2, kNewDay = 3, kNewYear = 4, kNewState = 5, kNewChoiceA = 6,
                  kNewChoiceB = 7, kNewFirst = 8, kNewLast = 9, kNewAddress1 = 10, kNewAddress2 = 11, kNewCity = 12,
                  kNewPostal = 13, kNewRegion = 14, kNewPhone = 15, kNewEmail = 16, kNewLabelFirst = 17,
                  kNewStateLabel = 22, kNewLineFirst = 23;
// Bit i belongs to requirement line kNewLineFirst + i and to kNewLineTexts[i], so the three orders
// must change together. All five give 1 + 2 + 4 + 8 + 16 = 31.
constexpr uint32_t kNewBitNames = 1, kNewBitBirth = 2, kNewBitAddress = 4, kNewBitPhone = 8, kNewBitEmail = 16,
                   kNewComplete = 31;
// The age must be greater than 12, so 13 is the youngest accepted; the list therefore ends 13
// years back.
constexpr uint32_t kNewFirstYear = 1900, kNewMinAge = 12, kNewYearsBack = 13;
constexpr uint32_t kNewPhoneDigits = 8;

// One row holds the arguments of one AcctEdit call; chars is without the terminator, which
// AcctEdit adds.
struct AcctEditRow {
  int32_t child;
  uint32_t label, editStyle, frameStyle, chars;
};
// The limits are the record's rooms less the terminator wherever a full
// field would otherwise lose its last character.
const AcctEditRow kNewEdits[] = {
    {kNewFirst, 34867, CTL_EDIT_IME, 0x300, 27},    {kNewLast, 34868, CTL_EDIT_IME, 0x300, 27},
    {kNewAddress1, 34872, CTL_EDIT_IME, 0x300, 31}, {kNewAddress2, 1, CTL_EDIT_IME, 0x300, 31},
    {kNewCity, 36095, CTL_EDIT_IME, 0x300, 27},     {kNewPostal, 34887, 0, 0x300, 11},
    {kNewRegion, 40399, CTL_EDIT_IME, 0x301, 31},   {kNewPhone, 34874, 0, 0x300, 18},
    {kNewEmail, 34876, 0, 0x300, 50},
};
struct AcctTextRow {
  int32_t child;
  uint32_t style, text;
};
const AcctTextRow kNewLabels[] = {
    {17, 0x8300, 36097}, {18, 0x8300, 34871}, {19, 0x300, 40398},
    {20, 0x300, 34873},  {21, 0x8300, 34875}, {kNewStateLabel, 0x8301, 36096},
};
constexpr uint32_t kNewLineTexts[5] = {41043, 44248, 41046, 41045, 41044};
constexpr uint32_t kNewChoiceTexts[2] = {420, 421};

// The characters a phone number keeps.
bool AcctPhoneChar(wchar c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-' || c == '/' || c == 'X' ||
         c == '\\' || c == 'x';
}

// Keeps the chosen country and state as codes, not as list positions, because OnFontsChanged
// empties and refills the lists. Visibility depends on these codes, and the address check depends
// in turn on what Visibility shows.
class StoreCreateNewPage : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return AcctGroupClass(msg, p1, p2, kAcctPageStyle);
  }

  void OnAttach(uintptr_t) override {
    AcctPanel(frameId);
    const FrId countries = AcctList(frameId, kNewCountry, kAcctListStyle);
    // The comparison is set before the items go in, since nothing here asks for a sort afterwards.
    CtlSendMsg(countries, kAcctMsgCompare, reinterpret_cast<uintptr_t>(&AcctCountryAfter));
    FillCountries(true);
    CtlSendMsg(countries, kAcctMsgSelect, 0);
    const FrId months = AcctList(frameId, kNewMonth, kAcctListStyle);
    // Months, days and years are added in rising order with no comparison set, so a position gives
    // the value: CheckBirth and Fill use position + 1, or 1900 + position, and not the item's
    // data. Another order or an extra first item would shift the dates.
    for (uint32_t m = 1; m <= 12; ++m) CtlDropListAddItem(months, TextFromId(ConstGetMonthName(m, false)), m);
    const FrId days = AcctList(frameId, kNewDay, kAcctListStyle);
    for (uint32_t d = 1; d <= 31; ++d)
      CtlDropListAddItem(days, TextFormatId(kAcctTextNumber, kAcctTextParamNumber, d, 0), d);
    const FrId years = AcctList(frameId, kNewYear, kAcctListStyle);
    // In 2024 the last year offered is 2011. Someone born late in that year can still be 12, so
    // CheckBirth looks at the month and day too.
    const uint32_t last = AcctToday().year - kNewYearsBack;
    for (uint32_t y = kNewFirstYear; y <= last; ++y) AddYear(years, y);
    const FrId states = AcctList(frameId, kNewState, 0x1301);
    CtlSendMsg(states, kAcctMsgCompare, reinterpret_cast<uintptr_t>(&AcctStateAfter));
    FillStates();
    CtlSendMsg(states, kAcctMsgSelect, 1);
    // Ids are formed by adding to kNewChoiceA, so the two choice buttons need consecutive ids; the
    // same goes for the requirement lines below.
    for (int32_t c = 0; c < 2; ++c) AcctButton(frameId, kNewChoiceA + c, kAcctChoiceStyle, kNewChoiceTexts[c]);
    for (const AcctEditRow& e : kNewEdits) AcctEdit(frameId, e.child, e.label, e.editStyle, e.frameStyle, e.chars);
    for (const AcctTextRow& t : kNewLabels) AcctText(frameId, t.child, t.style, t.text);
    for (int32_t i = 0; i < 5; ++i)
      FrCreate(frameId, 0, kNewLineFirst + i, StoreCheckLineProc, kNewLineTexts[i], nullptr);
    FrListen(frameId, FR_BCAST_FONT_SET);
    // Runs once all children exist: it hides the state and region rows until a country calls for
    // them, and Report then sends the first unticked lines and Next state.
    Visibility();
    Report();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != 6) return;
    switch (n->childId) {
      case kNewCountry:
      case kNewState: {
        const bool states = n->childId == kNewState;
        const FrId list = Child(n->childId);
        // The notice's p1 is used as the position of the chosen item, whose data gives the code.
        AcctCode(states, CtlDropListGetItemData(list, int32_t(n->p1)), states ? state_ : country_);
        (states ? stateChosen_ : countryChosen_) = true;
        // The order matters: the code and its flag are stored first, Visibility then shows or
        // hides the region field from them, and CheckAddress requires that field only if it is
        // visible.
        Visibility();
        CheckAddress();
        break;
      }
      case kNewMonth:
      case kNewDay:
      case kNewYear:
        CheckBirth();
        break;
      case kNewFirst:
      case kNewLast:
        CheckNames();
        break;
      case kNewAddress1:
      case kNewAddress2:
      case kNewCity:
      case kNewPostal:
      case kNewRegion:
        CheckAddress();
        break;
      case kNewPhone:
        CheckPhone();
        break;
      case kNewEmail:
        CheckEmail();
        break;
      default:
        // Notices from the other children, such as the two choice buttons, change no requirement
        // and so cause no report.
        return;
    }
    Report();
  }

  void OnEnable(uintptr_t p) override {
    if (p) Visibility();
  }

  void OnFontsChanged(uintptr_t) override {
    const FrId countries = Child(kNewCountry), states = Child(kNewState);
    if (countryChosen_) {
      // The items are made anew with fresh texts and the selection is found again by code, as a
      // position may no longer mean the same item. The refill leaves out the choose item.
      CtlDropListClear(countries);
      FillCountries(false);
      Select(countries, false, country_);
    } else {
      CtlSendMsg(countries, kAcctMsgSelect, 1);
    }
    if (stateChosen_) {
      CtlDropListClear(states);
      FillStates();
      Select(states, true, state_);
    } else {
      CtlSendMsg(states, kAcctMsgSelect, 1);
    }
    FrRequestLayout(frameId);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == STORE_CTL_FILL && p) Fill(reinterpret_cast<StoreAccountRecord*>(p));
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    AcctPanelLayout(frameId, s);
    const float pad = FrGetLineHeight(frameId);
    // With width 1000 and pad 20 the requirement lines get 320 and the form 1000 - 320 - 60 = 620:
    // the form runs from 20 to 640, the lines from 660 to 980.
    const float lines = s[0] * 0.32f;
    const float width = std::max(0.0f, s[0] - lines - 3 * pad);
    // The column must also fit the plain texts that stand beside lists; the texts laid out with
    // Wide do not count.
    const float column = AcctColumn(frameId, {kNewFirst, kNewLast, kNewAddress1, kNewAddress2, kNewCity, kNewPostal,
                                              kNewRegion, kNewPhone, kNewEmail},
                                    {17, 18, kNewStateLabel});
    AcctRows rows(frameId, pad, width, s[1] - pad, column);
    rows.Row(-1, {{kNewChoiceA, 0}, {kNewChoiceB, 0}});
    rows.Field(kNewFirst);
    rows.Field(kNewLast);
    rows.Row(18, {{kNewMonth, 120}, {kNewDay, 64}, {kNewYear, 88}});
    rows.Wide(19);
    rows.Field(kNewAddress1);
    rows.Field(kNewAddress2);
    rows.Field(kNewCity, 220);
    rows.Field(kNewPostal, 120);
    rows.Row(17, {{kNewCountry, 220}});
    rows.Row(kNewStateLabel, {{kNewState, 220}});
    rows.Field(kNewRegion, 220);
    rows.Wide(21);
    rows.Field(kNewPhone, 200);
    rows.Field(kNewEmail);
    // The second set of rows starts at the top again with its own running height, so the two
    // halves do not push each other down. It needs no column as it holds only full-width children.
    AcctRows side(frameId, s[0] - lines - pad, lines, s[1] - pad, 0);
    for (int32_t i = 0; i < 5; ++i) side.Wide(kNewLineFirst + i);
    side.Wide(20);
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  static void AddYear(FrId list, uint32_t year) {
    wchar digits[12];
    uint32_t n = 0;
    char narrow[12];
    uint32_t v = year;
    // Digits come out last first, 1987 as 7, 8, 9, 1, and the loop below turns them round. The
    // limit of 11 leaves room for the terminator.
    do narrow[n++] = char('0' + v % 10), v /= 10;
    while (v && n < 11);
    for (uint32_t i = 0; i < n; ++i) digits[i] = wchar(narrow[n - 1 - i]);
    digits[n] = 0;
    CtlDropListAddItem(list, TextFormatId(TextIdLiteral, kAcctTextParamLiteral, digits, 0), year);
  }
  void FillCountries(bool withChoose) {
    const FrId list = Child(kNewCountry);
    // The choose item carries a value no table index reaches, which AcctCode turns into the code
    // that CheckAddress refuses.
    if (withChoose) CtlDropListAddItem(list, TextFromId(kAcctChooseText), kAcctChooseValue);
    for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) CtlDropListAddItem(list, TextFromId(ConstGetCountryName(i)), i);
  }
  void FillStates() {
    const FrId list = Child(kNewState);
    for (uint32_t i = 0; i < CONST_STATE_COUNT; ++i) CtlDropListAddItem(list, TextFromId(ConstGetStateName(i)), i);
  }
  // The item whose code is `code`, else item 1.
  static void Select(FrId list, bool states, const wchar* code) {
    const uint32_t n = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < n; ++i) {
      wchar c[3];
      AcctCode(states, CtlDropListGetItemData(list, int32_t(i)), c);
      if (c[0] == code[0] && c[1] == code[1]) return (void)CtlSendMsg(list, kAcctMsgSelect, i);
    }
    CtlSendMsg(list, kAcctMsgSelect, 1);
  }

  bool UnitedStates() const { return countryChosen_ && AcctIs(country_, "US"); }
  // The country is tested too, so a state picked earlier does not keep the region field open after
  // the country changes.
  bool OtherRegion() const { return UnitedStates() && stateChosen_ && AcctIs(state_, "Ot"); }

  void Visibility() {
    const bool us = UnitedStates();
    FrShow(Child(kNewState), us);
    FrShow(Child(kNewStateLabel), us);
    FrShow(Child(kNewRegion), OtherRegion());
    // Hidden rows give up their space only in a new layout, so one is requested with each change
    // of visibility.
    FrRequestLayout(frameId);
  }

  void Set(uint32_t bit, bool on) { bits_ = on ? (bits_ | bit) : (bits_ & ~bit); }

  void CheckNames() { Set(kNewBitNames, AcctFilled(Child(kNewFirst)) && AcctFilled(Child(kNewLast))); }

  void CheckBirth() {
    const int32_t ys = CtlDropListGetSelection(Child(kNewYear)), ms = CtlDropListGetSelection(Child(kNewMonth)),
                  ds = CtlDropListGetSelection(Child(kNewDay));
    // A negative selection means nothing is chosen in that list. The bit is cleared, not left, so
    // an earlier valid date does not linger.
    if (ys < 0 || ms < 0 || ds < 0) return Set(kNewBitBirth, false);
    const uint32_t y = kNewFirstYear + uint32_t(ys), m = uint32_t(ms) + 1, d = uint32_t(ds) + 1;
    // A day the month does not have is no birth date.
    if (m > 12 || d > AcctDaysInMonth(y, m)) return Set(kNewBitBirth, false);
    const OsDate today = AcctToday();
    int64_t age = int64_t(today.year) - int64_t(y);
    // The year counts only once the birthday is reached: on 10 June 2024 a birth on 11 June 2011
    // gives 13 - 1 = 12 and is refused, one on 10 June gives 13 and passes.
    if (today.month < m || (today.month == m && today.day < d)) --age;
    Set(kNewBitBirth, age > int64_t(kNewMinAge));
  }

  void CheckAddress() {
    // The second address line and the state are not required. The choose item counts as no country
    // even after it has been picked.
    bool ok = AcctFilled(Child(kNewAddress1)) && AcctFilled(Child(kNewCity)) && AcctFilled(Child(kNewPostal)) &&
              countryChosen_ && !AcctIs(country_, "__");
    const FrId region = Child(kNewRegion);
    if (region && FrIsVisible(region)) ok = ok && AcctFilled(region);
    Set(kNewBitAddress, ok);
  }

  void CheckPhone() {
    const FrId field = Child(kNewPhone);
    // The field takes 18 characters, so 20 hold it whole with the terminator.
    AcctRead<20> phone(field);
    uint32_t kept = 0, digits = 0;
    const uint32_t length = phone.Length();
    for (uint32_t i = 0; i < length; ++i) {
      const wchar c = phone.text[i];
      if (!AcctPhoneChar(c)) continue;
      digits += c >= '0' && c <= '9';
      // The text is compacted in place; kept never runs ahead of i, so no character is overwritten
      // before it is read. "555-12a34567" becomes "555-1234567" with 10 digits.
      phone.text[kept++] = c;
    }
    // The field is rewritten only if something was dropped. Should that raise another change
    // notice, the new check finds nothing more to drop and the rewriting ends.
    if (kept != length) {
      // Zeroing the tail ends the shortened text and removes the leftover characters behind it.
      MemZero(phone.text + kept, (length - kept) * sizeof(wchar));
      CtlEditSetText(field, phone.text);
    }
    // More than 8 means at least nine digits; spaces and signs are kept but not counted.
    Set(kNewBitPhone, digits > kNewPhoneDigits);
  }

  void CheckEmail() {
    AcctRead<64> email(Child(kNewEmail));
    // Receives the output of the check, which is not used further; as an AcctRead it is wiped like
    // the input.
    AcctRead<64> checked(0);
    Set(kNewBitEmail, NameCheckPattern(checked.text, email.text, 64, 0) == NAME_OK);
  }

  void Report() {
    for (int32_t i = 0; i < 5; ++i)
      if (const FrId line = Child(kNewLineFirst + i)) FrSendMsg(line, 70, (bits_ >> i) & 1 ? 0 : 1, 0);
    FrNotifyParent(frameId, kAcctNotifyReady, bits_ == kNewComplete ? 1 : 0, 0);
  }

  void Fill(StoreAccountRecord* r) {
    const int32_t ys = CtlDropListGetSelection(Child(kNewYear)), ms = CtlDropListGetSelection(Child(kNewMonth)),
                  ds = CtlDropListGetSelection(Child(kNewDay));
    // A part of the date that is not chosen is written as 0, which no real month, day or listed
    // year gives.
    r->birthYear = ys < 0 ? 0 : kNewFirstYear + uint32_t(ys);
    r->birthMonth = ms < 0 ? 0 : uint32_t(ms) + 1;
    r->birthDay = ds < 0 ? 0 : uint32_t(ds) + 1;
    r->firstChoice = AcctChecked(Child(kNewChoiceA)) ? 1 : 0;
    // The rooms passed from here on include the terminator and must match the record's arrays; the
    // limits in kNewEdits stay at least one below them.
    CtlEditGetText(Child(kNewFirst), 28, r->firstName);
    CtlEditGetText(Child(kNewLast), 28, r->lastName);
    CtlEditGetText(Child(kNewAddress1), 32, r->address1);
    CtlEditGetText(Child(kNewAddress2), 32, r->address2);
    CtlEditGetText(Child(kNewCity), 28, r->city);
    MemZero(r->countryCode, sizeof r->countryCode);
    if (countryChosen_) r->countryCode[0] = country_[0], r->countryCode[1] = country_[1];
    MemZero(r->stateCode, sizeof r->stateCode);
    if (UnitedStates()) {
      const FrId states = Child(kNewState);
      const int32_t item = CtlDropListGetSelection(states);
      wchar code[3] = {};
      // The state is read from the list and not from state_, so an item selected by the page
      // itself counts even if the user never touched the list. With no selection the code stays
      // empty.
      if (item >= 0) AcctCode(true, CtlDropListGetItemData(states, item), code);
      r->stateCode[0] = code[0], r->stateCode[1] = code[1];
    } else {
      // Other countries get the same "Ot" code that OtherRegion looks for among the states.
      r->stateCode[0] = 'O', r->stateCode[1] = 't';
    }
    MemZero(r->regionText, sizeof r->regionText);
    // A region typed before the country or state changed is still in the hidden field, so it is
    // copied only while the field shows.
    if (FrIsVisible(Child(kNewRegion))) CtlEditGetText(Child(kNewRegion), 32, r->regionText);
    MemZero(r->unused, sizeof r->unused);
    CtlEditGetText(Child(kNewPostal), 12, r->postalCode);
    CtlEditGetText(Child(kNewPhone), 20, r->phone);
    CtlEditGetText(Child(kNewEmail), 64, r->email);
  }

  wchar country_[3] = {}, state_[3] = {};
  // Tell a real choice from the item the page preselects: until a notice comes, the country counts
  // as missing and the state as not picked.
  bool countryChosen_ = false, stateChosen_ = false;
  uint32_t bits_ = 0;
};

// ---- "CreateLogin": the new login -----------------------------------------------------------

constexpr int32_t kLoginCheck = 1, kLoginName = 2, kLoginPassword = 3, kLoginRepeat = 4, kLoginFree1 = 5,
                  kLoginFree2 = 6, kLoginLineFirst = 11;
// Bit i again belongs to line kLoginLineFirst + i; all three give 1 + 2 + 4 = 7.
constexpr uint32_t kLoginBitName = 1, kLoginBitPassword = 2, kLoginBitFree = 4, kLoginComplete = 7;
constexpr uint32_t kLoginNameMin = 5, kLoginPasswordMin = 8, kLoginFree1Min = 3;
constexpr uint32_t kLoginCheckText = 40397, kLoginCheckStyle = 0x8300;
constexpr uint32_t kLoginNameStyle = 0x802000, kLoginPasswordStyle = 0x1400000;

const AcctEditRow kLoginEdits[] = {
    {kLoginName, 34877, kLoginNameStyle, 0x300, 12},         {kLoginPassword, 34878, kLoginPasswordStyle, 0x300, 13},
    {kLoginRepeat, 36098, kLoginPasswordStyle, 0x300, 13},   {kLoginFree1, 34869, CTL_EDIT_IME, 0x300, 255},
    {kLoginFree2, 34870, CTL_EDIT_IME, 0x300, 31},
};
const AcctTextRow kLoginLabels[] = {{7, 0x8300, 40396}, {8, 0x300, 34873}, {9, 0x300, 40395}, {10, 0x300, 40394}};
constexpr uint32_t kLoginLineTexts[3] = {36300, 36301, 36302};

// Keeps no state but bits_. Unlike the details page it reports nothing while disabled, so the
// checks' results wait in bits_ until OnEnable sends them.
class StoreCreateLoginPage : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return AcctGroupClass(msg, p1, p2, kAcctPageStyle);
  }

  void OnAttach(uintptr_t) override {
    AcctPanel(frameId);
    AcctButton(frameId, kLoginCheck, kLoginCheckStyle, kLoginCheckText);
    for (const AcctEditRow& e : kLoginEdits) AcctEdit(frameId, e.child, e.label, e.editStyle, e.frameStyle, e.chars);
    for (const AcctTextRow& t : kLoginLabels) AcctText(frameId, t.child, t.style, t.text);
    for (int32_t i = 0; i < 3; ++i)
      FrCreate(frameId, 0, kLoginLineFirst + i, StoreCheckLineProc, kLoginLineTexts[i], nullptr);
    Report();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != 6) return;
    switch (n->childId) {
      case kLoginName:
        CheckName();
        break;
      case kLoginPassword:
      case kLoginRepeat:
        CheckPassword();
        break;
      case kLoginFree1:
      case kLoginFree2:
        CheckFree();
        break;
      default:
        return;
    }
    Report();
  }

  // Enabled again (the window shows the page): the window hears the page's
  // state afresh.
  void OnEnable(uintptr_t p) override {
    if (p) Report();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == STORE_CTL_FILL && p) Fill(reinterpret_cast<StoreAccountRecord*>(p));
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    AcctPanelLayout(frameId, s);
    const float pad = FrGetLineHeight(frameId);
    // The same split as on the details page with a wider right side: at width 1000 and pad 20 the
    // lines get 360 and the form 580.
    const float lines = s[0] * 0.36f;
    const float width = std::max(0.0f, s[0] - lines - 3 * pad);
    const float column =
        AcctColumn(frameId, {kLoginName, kLoginPassword, kLoginRepeat, kLoginFree1, kLoginFree2}, {});
    AcctRows rows(frameId, pad, width, s[1] - pad, column);
    rows.Wide(7);
    rows.Field(kLoginName);
    rows.Field(kLoginPassword);
    rows.Field(kLoginRepeat);
    rows.Wide(9);
    rows.Field(kLoginFree1);
    rows.Wide(10);
    rows.Field(kLoginFree2);
    rows.Row(-1, {{kLoginCheck, 0}});
    AcctRows side(frameId, s[0] - lines - pad, lines, s[1] - pad, 0);
    for (int32_t i = 0; i < 3; ++i) side.Wide(kLoginLineFirst + i);
    side.Wide(8);
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Set(uint32_t bit, bool on) { bits_ = on ? (bits_ | bit) : (bits_ & ~bit); }

  void CheckName() {
    AcctRead<36> name(Child(kLoginName));
    // At least five characters, the first a letter: "abc12" passes, while "abcd" is too short and
    // "1abcd" starts with a digit.
    Set(kLoginBitName, name.Length() >= kLoginNameMin && AcctIsLetter(name.text[0]));
  }

  // The repetition must match exactly: one typed with Caps Lock would
  // otherwise pass and the account would take the first field's case.
  void CheckPassword() {
    AcctRead<16> password(Child(kLoginPassword));
    AcctRead<16> repeat(Child(kLoginRepeat));
    const uint32_t n = password.Length();
    bool other = false;
    // Starts at 1 because the first character must be a letter anyway; some later one must not be.
    // "abcdefg1" meets both rules, "abcdefgh" has no such character.
    for (uint32_t i = 1; i < n; ++i) other = other || !AcctIsLetter(password.text[i]);
    // The lengths are compared first: the loop looks at n characters only and would otherwise
    // accept a repetition with more typed after them.
    bool same = n == repeat.Length();
    for (uint32_t i = 0; same && i < n; ++i) same = password.text[i] == repeat.text[i];
    Set(kLoginBitPassword, n >= kLoginPasswordMin && AcctIsLetter(password.text[0]) && other && same);
  }

  void CheckFree() {
    // Three characters in the first field and one in the second are enough. Only lengths are asked
    // for, so no text is read that would need wiping.
    Set(kLoginBitFree, CtlEditGetTextLength(Child(kLoginFree1)) >= kLoginFree1Min && AcctFilled(Child(kLoginFree2)));
  }

  void Report() {
    // A disabled page stays silent, so it cannot change the window's Next state while another page
    // is in use; its lines are not updated either.
    if (!FrIsEnabled(frameId)) return;
    for (int32_t i = 0; i < 3; ++i)
      if (const FrId line = Child(kLoginLineFirst + i)) FrSendMsg(line, 70, (bits_ >> i) & 1 ? 0 : 1, 0);
    FrNotifyParent(frameId, kAcctNotifyReady, bits_ == kLoginComplete ? 1 : 0, 0);
  }

  // The repetition is not copied, having served its purpose in CheckPassword. As on the details
  // page the rooms include the terminator and exceed the limits in kLoginEdits.
  void Fill(StoreAccountRecord* r) {
    CtlEditGetText(Child(kLoginName), 36, r->loginName);
    CtlEditGetText(Child(kLoginPassword), 16, r->password);
    CtlEditGetText(Child(kLoginFree1), 256, r->freeText1);
    CtlEditGetText(Child(kLoginFree2), 32, r->freeText2);
    r->secondChoice = AcctChecked(Child(kLoginCheck)) ? 1 : 0;
  }

  uint32_t bits_ = 0;
};

}  // namespace

// The page classes are local to this unit, so these three handlers are the way in:
// UiCtlInstanceProc, given the class, passes the frame's messages to that page's methods.
uint32_t StoreCtlLinkExistingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreLinkPage>(msg, p1, p2);
}
uint32_t StoreCtlCreateNewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreCreateNewPage>(msg, p1, p2);
}
uint32_t StoreCtlCreateLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreCreateLoginPage>(msg, p1, p2);
}
