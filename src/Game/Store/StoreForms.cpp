// The checkout page's two forms: the payment form (the offered payment
// methods, the card and bank fields, the dates) and the billing-address form
// (street, city, country and state). Each checks itself after every change
// and tells its parent whether it is complete; on request it copies its
// fields into the purchase record. Every buffer filled here with form text is
// wiped before it goes, and nothing of it is logged.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstdio>

namespace {

// Both forms create their edits from a table and their lists and labels by hand, and a child's id
// is also its bit in the visibility masks that StorePaymentShown and StoreBillingShown return. A
// child's notification leads to new visibility where the choice matters, then to Validate, which
// reads the controls afresh and notifies the parent. StoreFormRows places what is visible, so
// hidden children take no room. The parent drives the payment form by control messages for reset,
// methods and write, and the address form by write alone; a new set of methods needs a reset
// first.
constexpr uint32_t kStoreFormNotifyValid = STORE_FORM_NOTIFY_VALID;
constexpr uint32_t kStoreFormDropStyle = 0x1000;
constexpr float kStoreFormDropOpenHeight = 160;
constexpr uint32_t kStoreFormHeadingStyle = 7;
constexpr uint32_t kStoreFormTextParamNested = 10, kStoreFormTextParamNumber = 1, kStoreFormTextParamLiteral = 7;
constexpr float kStoreFormMonthWidth = 130, kStoreFormYearWidth = 80, kStoreFormMethodWidth = 240;
constexpr float kStoreFormCodeWidth = 90, kStoreFormPictureGap = 8;
constexpr Vec2 kStoreFormPictureSize = {96, 32};

struct StoreFormEdit {
  int32_t child;
  uint32_t label;
  uint32_t style;
  uint32_t chars;  // what the edit takes: its room in the record less the terminator
};

// Lays rows out from the top: the labelled edits' edit boxes and the lists
// line up right of one column as wide as the widest label.
class StoreFormRows {
 public:
  // Rows are separated by half a line of the form's font, and the same gap stands between the
  // label column and the controls.
  StoreFormRows(FrId form, Vec2 size, float column) : form_(form), size_(size), column_(column) {
    gap_ = FrGetLineHeight(form) / 2;
  }
  float Top() const { return top_; }
  float FieldX() const { return column_ + gap_; }
  // A child across the whole width (the heading).
  void Wide(int32_t child) {
    const FrId f = Child(child);
    if (!Shown(f)) return;
    const Vec2 want = FrGetPreferredSize(f, {size_.x, 0});
    Place(f, 0, size_.x, want.y);
    Next(want.y);
  }
  // A labelled edit, its label right-aligned in the column; `width` 0: to the right edge.
  void Field(int32_t child, float width = 0) {
    const FrId f = Child(child);
    if (!Shown(f)) return;
    // The frame starts left of the column's edge by its own label's width, so labels of different
    // lengths end at the same x. With a column of 120, a label of 80 puts the frame at x = 40. A
    // given width is counted from FieldX: with a gap of 8 and a width of 90 the right edge is 218,
    // or the form's edge if that is nearer.
    const float labelWidth = CtlQueryMsg82Pair(f).x;
    const float x = column_ - labelWidth;
    const float right = width > 0 ? std::min(size_.x, FieldX() + width) : size_.x;
    const float h = FrGetPreferredSize(f, {right - x, 0}).y;
    Place(f, x, right - x, h);
    last_ = {right, h};
    Next(h);
  }
  // A label in the column followed by controls of the given widths, on one row.
  void Row(int32_t label, std::initializer_list<std::pair<int32_t, float>> controls) {
    float h = 0;
    const FrId l = label >= 0 ? Child(label) : 0;
    // A row with nothing visible returns before Next and so leaves neither height nor gap behind.
    // A label of -1 means a row without one, and a visible label alone is enough to keep the row.
    bool any = l && Shown(l);
    for (auto [child, width] : controls) any = any || Shown(Child(child));
    if (!any) return;
    const float labelHeight = l && Shown(l) ? FrGetPreferredSize(l, {column_, 0}).y : 0;
    h = labelHeight;
    for (auto [child, width] : controls)
      if (Shown(Child(child))) h = std::max(h, FrGetPreferredSize(Child(child), {width, 0}).y);
    // The label sits on the row's middle, as the edits' labels do.
    if (l && Shown(l))
      FrSetRect(l, {0, size_.y - top_ - h + (h - labelHeight) / 2}, {column_, labelHeight});
    float x = FieldX();
    for (auto [child, width] : controls) {
      const FrId c = Child(child);
      if (!Shown(c)) continue;
      // A width of 0 asks the control for its preferred width. The placed width is cut at the
      // form's right edge, but x moves on by the uncut one, so a control that starts beyond the
      // edge gets width 0 and not a negative one.
      const float w = width > 0 ? width : FrGetPreferredSize(c, {0, 0}).x;
      Place(c, x, std::min(w, std::max(0.0f, size_.x - x)), h);
      x += w + kStoreFormPictureGap;
    }
    // The loop adds a gap after the last control too, which is taken off again to get the row's
    // true right edge. With FieldX at 128, controls of 130 and 80 leave x at 354 and the edge at
    // 346.
    last_ = {x - kStoreFormPictureGap, h};
    Next(h);
  }
  // A picture right of the row just laid out, centred on that row.
  void Beside(int32_t child) {
    const FrId f = Child(child);
    // last_ and lastBottom_ describe the latest row that was really laid out, since hidden rows do
    // not touch them. Call this directly after the row the picture belongs to. Before the first
    // such row last_.y is 0 and nothing is placed.
    if (!Shown(f) || last_.y <= 0) return;
    const float h = std::min(last_.y, kStoreFormPictureSize.y);
    // The height shrinks to the row's and the width follows in proportion: a row 24 high gives a
    // picture of 72 by 24.
    const float w = kStoreFormPictureSize.x * h / kStoreFormPictureSize.y;
    FrSetRect(f, {last_.x + kStoreFormPictureGap, lastBottom_ + (last_.y - h) / 2}, {w, h});
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(form_, id); }
  static bool Shown(FrId f) { return f && FrIsVisible(f); }
  // Rows are counted from the top while a rectangle's y is counted from the bottom. In a form 300
  // high with 40 already used, a child 20 high gets y = 240.
  void Place(FrId f, float x, float w, float h) { FrSetRect(f, {x, size_.y - top_ - h}, {std::max(0.0f, w), h}); }
  void Next(float h) {
    // The bottom edge is taken before top_ moves on; afterwards it would be that of the next row.
    lastBottom_ = size_.y - top_ - h;
    top_ += h + gap_;
  }

  FrId form_;
  Vec2 size_;
  float column_, gap_ = 0, top_ = 0;
  Vec2 last_ = {0, 0};
  float lastBottom_ = 0;
};

// The widest of the shown labels: the edits' own and the texts in the column.
float StoreFormColumn(FrId form, std::initializer_list<int32_t> edits, std::initializer_list<int32_t> texts) {
  // Hidden labels are skipped, so the column can change width with the visible fields and has to
  // be computed again for each layout. An edit reports its label's width through the message 82
  // query, a plain text its unconstrained preferred width.
  float column = 0;
  for (int32_t id : edits) {
    const FrId f = FrGetChild(form, id);
    if (f && FrIsVisible(f)) column = std::max(column, CtlQueryMsg82Pair(f).x);
  }
  for (int32_t id : texts) {
    const FrId f = FrGetChild(form, id);
    if (f && FrIsVisible(f)) column = std::max(column, FrGetPreferredSize(f, {0, 0}).x);
  }
  return column;
}

void StoreFormCreateEdit(FrId form, const StoreFormEdit& e) {
  const UiCtlLabelledEditDesc desc = {e.style, TextFromId(e.label)};
  const FrId field = FrCreate(form, 0, e.child, UiCtlLabelledEditProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
  // The limit sent counts the terminator: the card number's 19 characters are sent as 20.
  FrSendMsg(field, CTL_EDIT_MSG_SET_MAX, e.chars + 1, 0);
  // The filter goes on child 0 of the labelled field, the same child that Apply gives the keyboard
  // focus, and not on the field frame around it.
  FrAddHandler(FrGetChild(field, 0), StoreEditFilterProc, 0);
}

FrId StoreFormCreateText(FrId form, int32_t child, uint32_t textId) {
  // A text id of 0 creates the text empty, for a caller that sets it later, as Apply does with
  // kPayInfo.
  const FrId text =
      FrCreate(form, 0, child, CtlTextProc, textId ? reinterpret_cast<uintptr_t>(TextFromId(textId)) : 0, nullptr);
  FrSetMouseMask(text, 0, ~0u);
  return text;
}

FrId StoreFormCreateList(FrId form, int32_t child) {
  const FrId list = FrCreate(form, kStoreFormDropStyle, child, UiCtlDropListProc, 0, nullptr);
  CtlDropListSetMaxHeight(list, kStoreFormDropOpenHeight);
  return list;
}

// A field that does not exist counts as not filled, so the forms' checks fail instead of passing.
bool StoreFormFilled(FrId field) { return field && CtlEditGetTextLength(field) != 0; }

// A year as a list item: the literal text of its digits.
void StoreFormAddYear(FrId list, uint32_t year) {
  // Twelve characters hold the ten digits of the largest 32-bit number and the terminator. The
  // year itself is the item's value, which ListValue reads back, so the shown text is never
  // parsed.
  wchar digits[12];
  char narrow[12];
  std::snprintf(narrow, sizeof narrow, "%u", year);
  uint32_t i = 0;
  for (; narrow[i]; ++i) digits[i] = wchar(narrow[i]);
  digits[i] = 0;
  CtlDropListAddItem(list, TextFormatId(TextIdLiteral, kStoreFormTextParamLiteral, digits, 0), year);
}

uint32_t StoreFormCurrentYear() {
  OsDate date = {};
  OsFileTimeToDate(&date, TimeGetFileTime());
  return date.year;
}

// A fixed picture of the payment form: the texture file of the creation datum,
// deaf to the mouse.
uint32_t StorePayPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      FrSetMouseMask(msg->frameId, 0, ~0u);
      // The user data word holds the file id itself and not a pointer, so there is nothing to free
      // on detach.
      if (msg->userData) *msg->userData = CtlCreationDatum(p1);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const uint32_t file = msg->userData ? uint32_t(*msg->userData) : 0;
      // Mask bit 2 stands for layer 1, the layer passed to FrAddTexturedRect below; painting for
      // other layers adds nothing.
      if (rec && (rec->mask & 2) && file) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(file, name);
        const uint32_t size[2] = {128, 32}, offset[2] = {0, 0};
        const FrRect rect{0, 0, rec->width, rec->height};
        FrAddTexturedRect(msg->frameId, &rect, name, size, offset, size, 7, 0, 1, nullptr);
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = kStoreFormPictureSize;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Payment form ------------------------------------------------------------------------

constexpr int32_t kPayName = 0, kPayNumber = 1, kPayCode = 2, kPayBank1 = 3, kPayBank2 = 4, kPayBank3 = 5,
                  kPayIssue = 6, kPayHeading = 7, kPayExpiryLabel = 8, kPayInfo = 9, kPayStartLabel = 10,
                  kPayExpiryMonth = 11, kPayExpiryYear = 12, kPayStartMonth = 13, kPayStartYear = 14,
                  kPayNoStart = 15, kPayPicture = 16, kPayPictureKind8 = 17, kPayMethods = 18;
// One more than the highest child id. ShowBits runs over all ids below it, so a new child needs
// this count raised and a bit in the mask, which has room for ids up to 31.
constexpr uint32_t kPayChildren = 19;
constexpr uint32_t kPayKindNameFirst = 34854, kPayUsedText = 34866, kPayInfoText = 36099;
constexpr uint32_t kPayHeadingText = 40462, kPayExpiryText = 34886, kPayStartText = 43666, kPayNoStartText = 44249;
// The expiry list starts with the current year and holds 21 entries, so 2030 would give 2030 to
// 2050. The start list runs from 2000 up to and including the current year.
constexpr uint32_t kPayStartYearFirst = 2000, kPayExpiryYears = 21;
constexpr uint32_t kPayIssueChars = 32;
constexpr uint32_t kPayIme = CTL_EDIT_IME, kPayDigits = CTL_EDIT_DIGITS;
// The security code shows as stars and is never copied, as a password is.
constexpr uint32_t kPayCodeStyle = CTL_EDIT_DIGITS | CTL_EDIT_PASSWORD;

// The issue number is stored in the record as a number, so its limit follows the local buffers of
// kPayIssueChars + 1 characters that Validate and Write read it into. The other limits stay below
// the rooms passed in Write.
const StoreFormEdit kPayEdits[] = {
    {kPayName, 34879, kPayIme, 63},   {kPayNumber, 34882, kPayDigits, 19}, {kPayCode, 34884, kPayCodeStyle, 4},
    {kPayBank1, 43664, 0, 63},        {kPayBank2, 43663, 0, 63},           {kPayBank3, 43662, kPayDigits, 8},
    {kPayIssue, 43665, kPayDigits, kPayIssueChars},
};

class StorePaymentForm : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (const StoreFormEdit& e : kPayEdits) StoreFormCreateEdit(frameId, e);
    FrSetTextStyle(StoreFormCreateText(frameId, kPayHeading, kPayHeadingText), kStoreFormHeadingStyle);
    StoreFormCreateText(frameId, kPayExpiryLabel, kPayExpiryText);
    StoreFormCreateText(frameId, kPayInfo, 0);
    StoreFormCreateText(frameId, kPayStartLabel, kPayStartText);
    const uint32_t year = StoreFormCurrentYear();
    // Month items carry 1 to 12 and year items the full year as their values, so the value 0 stays
    // free to mean that nothing is selected.
    for (int32_t id : {kPayExpiryMonth, kPayExpiryYear, kPayStartMonth, kPayStartYear}) {
      const FrId list = StoreFormCreateList(frameId, id);
      if (id == kPayExpiryMonth || id == kPayStartMonth)
        for (uint32_t m = 1; m <= 12; ++m) CtlDropListAddItem(list, TextFromId(ConstGetMonthName(m, false)), m);
      if (id == kPayExpiryYear)
        for (uint32_t y = year; y < year + kPayExpiryYears; ++y) StoreFormAddYear(list, y);
      if (id == kPayStartYear)
        for (uint32_t y = kPayStartYearFirst; y <= year; ++y) StoreFormAddYear(list, y);
      CtlSendMsg(list, 81, 0);
    }
    FrCreate(frameId, CTL_BTN_STYLE_CHECKBOX, kPayNoStart, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kPayNoStartText)), nullptr);
    FrCreate(frameId, 0, kPayPicture, StorePayPictureProc, STORE_FILE_PAY_PICTURE, nullptr);
    FrCreate(frameId, 0, kPayPictureKind8, StorePayPictureProc, STORE_FILE_PAY_PICTURE_KIND8, nullptr);
    StoreFormCreateList(frameId, kPayMethods);
    // Until a method is applied the form shows the fields of kind 1. Validate comes last because
    // it reads the children created above, the method list among them.
    ShowKind(1);
    Validate();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    const int32_t id = n->childId;
    // The tests rely on the ids being consecutive: the edits are 0 to 6 and the four date lists 11
    // to 14. Renumbering a child can silently cut it off from Validate.
    if (id >= kPayName && id <= kPayIssue && n->code == CTL_NOTIFY_EDIT_CHANGED) {
      Validate();
    } else if (id == kPayMethods && n->code == 6) {
      Apply(uint32_t(n->p1));
    } else if (id == kPayNoStart && (n->code == CTL_NOTIFY_BTN_CHECKED || n->code == CTL_NOTIFY_BTN_UNCHECKED)) {
      const bool checked = n->code == CTL_NOTIFY_BTN_CHECKED;
      // The two lists are disabled but keep their selection, so unticking the box brings the
      // earlier date back into use.
      FrEnable(Child(kPayStartMonth), !checked);
      FrEnable(Child(kPayStartYear), !checked);
      Validate();
    } else if (id >= kPayExpiryMonth && id <= kPayStartYear && n->code == 6) {
      // The dates decide kinds 8 and 9: a new date is checked at once too.
      Validate();
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == STORE_PAY_MSG_RESET) Reset();
    if (message == STORE_PAY_MSG_WRITE && p) Write(reinterpret_cast<StorePurchaseRecord*>(p));
    if (message == STORE_PAY_MSG_METHODS && p) Fill(*reinterpret_cast<const StoreCartReply*>(p));
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    Lay({s[0], s[1]}, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float height = 0;
    // Without an available width the form is measured as if it were 480 wide, and that width is
    // also part of the answer.
    const float width = rec->availWidth > 0 ? rec->availWidth : 480;
    Lay({width, 0}, &height);
    *rec->answer = {width, height};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Lays the shown children out; with `height`, only measures.
  void Lay(Vec2 size, float* height) {
    const float column = StoreFormColumn(frameId, {kPayName, kPayNumber, kPayCode, kPayBank1, kPayBank2, kPayBank3,
                                                   kPayIssue},
                                         {kPayExpiryLabel, kPayInfo, kPayStartLabel});
    if (height) {
      // Measure on a copy of the rows' arithmetic: the rows move frames, so
      // a measure sums the shown rows' heights instead.
      const float gap = FrGetLineHeight(frameId) / 2;
      float total = 0;
      // One child stands for each row here: the expiry month for its label and year, the start
      // month for its label, year and check box. Keep this list in step with the rows below, or
      // the answered height will not match the layout. A gap is counted after the last row as
      // well.
      for (int32_t id : {kPayHeading, kPayInfo, kPayName, kPayMethods, kPayNumber, kPayCode, kPayExpiryMonth,
                         kPayBank1, kPayBank3, kPayBank2, kPayStartMonth, kPayIssue}) {
        const FrId f = Child(id);
        if (f && FrIsVisible(f)) total += FrGetPreferredSize(f, {size.x, 0}).y + gap;
      }
      *height = total;
      return;
    }
    // The order of these calls is the order on screen, which is not that of the ids: the third
    // bank field comes before the second. Each Beside refers to the row just above it.
    StoreFormRows rows(frameId, size, column);
    rows.Wide(kPayHeading);
    rows.Row(kPayInfo, {});
    rows.Field(kPayName);
    rows.Row(-1, {{kPayMethods, kStoreFormMethodWidth}});
    rows.Beside(kPayPictureKind8);
    rows.Field(kPayNumber);
    rows.Field(kPayCode, kStoreFormCodeWidth);
    rows.Beside(kPayPicture);
    rows.Row(kPayExpiryLabel, {{kPayExpiryMonth, kStoreFormMonthWidth}, {kPayExpiryYear, kStoreFormYearWidth}});
    rows.Field(kPayBank1);
    rows.Field(kPayBank3);
    rows.Field(kPayBank2);
    rows.Row(kPayStartLabel, {{kPayStartMonth, kStoreFormMonthWidth},
                              {kPayStartYear, kStoreFormYearWidth},
                              {kPayNoStart, 0}});
    rows.Field(kPayIssue);
  }

  void ShowBits(uint32_t bits) {
    // Every child is set, shown or hidden, so a mask describes the whole form and nothing is left
    // over from the kind before.
    for (uint32_t c = 0; c < kPayChildren; ++c) FrShow(Child(int32_t(c)), (bits >> c) & 1);
  }
  void ShowKind(uint32_t kind) {
    ShowBits(StorePaymentShown(kind));
    FrRequestLayout(frameId);
  }

  int32_t Selected() const {
    const int32_t item = CtlDropListGetSelection(Child(kPayMethods));
    // The item's index is used as an index into methods_, so one outside the filled part counts as
    // no selection.
    return item >= 0 && uint32_t(item) < count_ ? item : -1;
  }

  void Fill(const StoreCartReply& r) {
    const FrId list = Child(kPayMethods);
    // A list that already has items is left alone, so a repeated reply does not disturb the
    // player's choice. New methods get in only after Reset, which also sets count_ back to 0,
    // where the entries below have to start.
    if (CtlDropListGetCount(list)) return;
    CtlDropListClear(list);
    int32_t used = -1;
    const uint32_t n = StoreCartReplyMethodCount(r);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t kind = StoreCartReplyMethodKind(r, i);
      const int32_t value = StoreCartReplyMethodValue(r, i);
      if (kind == 0 || kind > STORE_PAY_KINDS) {
        // A reply the list cannot show: the method is left out, never the form.
        LogMsg(2, "StorePaymentForm: a quote reply offered payment kind %u, left out", kind);
        continue;
      }
      // These two kinds are left out without a log line. Like every skipped method they take no
      // slot in methods_, so that list items and entries keep the same numbering: if the second of
      // three methods is skipped, the third becomes item 1 and entry 1.
      if (kind == 3 || kind == 5) continue;
      methods_[count_][0] = kind;
      methods_[count_][1] = uint32_t(value);
      // The names have consecutive text ids starting at kind 1, so kind 2 is text 34855.
      const uint32_t name = kPayKindNameFirst + kind - 1;
      // A value of -1 shows the plain name. Any other value puts the name into the kPayUsedText
      // format and marks the item for selection; if several have one, the last wins.
      if (value == -1) {
        CtlDropListAddItem(list, TextFromId(name), count_);
      } else {
        CtlDropListAddItem(list, TextFormatId(kPayUsedText, kStoreFormTextParamNested, TextFromId(name), 0), count_);
        used = int32_t(count_);
      }
      ++count_;
    }
    if (used >= 0) {
      CtlSendMsg(list, 81, uint32_t(used));
      Apply(uint32_t(used));
    } else if (count_) {
      CtlSendMsg(list, 81, 0);
    }
    FrEnable(list, 1);
    Validate();
  }

  void Apply(uint32_t item) {
    // The assertion only bounds the item by the size of methods_, which has STORE_PAY_METHODS_MAX
    // + 1 entries. Whether the entry is filled is decided by count_ on the next line.
    EDASSERTMSG(item <= STORE_PAY_METHODS_MAX, "StorePaymentForm: a method item above 13");
    if (item >= count_) return;
    const uint32_t kind = methods_[item][0];
    ShowKind(kind);
    if (kind == 13)
      CtlTextSetText(Child(kPayInfo),
                     TextFormatId(kPayInfoText, kStoreFormTextParamNumber, methods_[item][1], 0));
    // The focus is set after ShowKind, when the fields of the new kind are already the visible
    // ones. It goes to child 0 of the field, its edit box.
    FrSetFocus(FrGetChild(Child(int32_t(StorePaymentFocusChild(kind))), 0));
    Validate();
  }

  uint32_t ListValue(int32_t id) const {
    const FrId list = Child(id);
    const int32_t item = CtlDropListGetSelection(list);
    return item < 0 ? 0 : CtlDropListGetItemData(list, item);
  }

  void Validate() {
    const int32_t item = Selected();
    StorePaymentFields f = {};
    // The buffer is declared outside the block because f.issueNumber points into it until
    // StorePaymentValid has returned. It is wiped only after that call.
    wchar issue[kPayIssueChars + 1] = {};
    // With no method selected the fields stay zeroed and no control is read. The parent is still
    // notified, as it is on every call, whether or not the result has changed.
    if (item >= 0) {
      f.kind = methods_[item][0];
      f.name = StoreFormFilled(Child(kPayName));
      f.number = StoreFormFilled(Child(kPayNumber));
      // The security code is judged by its length alone, so its text is not copied out of the edit
      // for a check.
      f.codeDigits = CtlEditGetTextLength(Child(kPayCode));
      for (int32_t b = 0; b < 3; ++b) f.bank[b] = StoreFormFilled(Child(kPayBank1 + b));
      f.startMonth = ListValue(kPayStartMonth);
      f.startYear = ListValue(kPayStartYear);
      f.expiryMonth = ListValue(kPayExpiryMonth);
      f.expiryYear = ListValue(kPayExpiryYear);
      f.noStartDate = CtlGetMsg(Child(kPayNoStart), 72, 0, 0) != 0;
      CtlEditGetText(Child(kPayIssue), kPayIssueChars + 1, issue);
      f.issueNumber = issue;
    }
    const bool valid = StorePaymentValid(f);
    MemWipe(issue, sizeof issue);
    FrNotifyParent(frameId, kStoreFormNotifyValid, valid ? 1 : 0, 0);
  }

  void Write(StorePurchaseRecord* rec) {
    const int32_t item = CtlDropListGetSelection(Child(kPayMethods));
    EDASSERTMSG(item <= int32_t(STORE_PAY_METHODS_MAX), "StorePaymentForm: a method item above 13");
    // Without a usable selection the record is left exactly as it was, so the caller cannot take
    // an untouched record for a written one.
    if (item < 0 || uint32_t(item) >= count_) return;
    const uint32_t kind = methods_[item][0];
    rec->paymentKind = kind;
    // The card number, code and name are read for each kind, whether or not their fields are
    // visible.
    CtlEditGetText(Child(kPayNumber), 64, rec->cardNumber);
    CtlEditGetText(Child(kPayCode), 6, rec->securityCode);
    if (kind != 12) {
      char narrow[16];
      // March 2030 becomes "03/2030". The remainder keeps the year to four digits, and the loop
      // below widens the text one character at a time with a terminator after each. Kind 12 leaves
      // the expiry untouched.
      std::snprintf(narrow, sizeof narrow, "%02u/%u", ListValue(kPayExpiryMonth), ListValue(kPayExpiryYear) % 10000);
      for (uint32_t i = 0; i < 63 && narrow[i]; ++i) rec->expiry[i] = wchar(narrow[i]), rec->expiry[i + 1] = 0;
    }
    CtlEditGetText(Child(kPayName), 64, rec->nameOnCard);
    if (kind == 8 || kind == 9) {
      wchar issue[kPayIssueChars + 1] = {};
      CtlEditGetText(Child(kPayIssue), kPayIssueChars + 1, issue);
      uint32_t number = 0;
      // Text that does not parse as an issue number is stored as 0.
      rec->issueNumber = StoreParseIssueNumber(issue, &number) ? number : 0;
      MemWipe(issue, sizeof issue);
      // The check box counts for kind 8 only; kind 9 takes its start date from the lists even when
      // the box is ticked.
      if (kind == 8 && CtlGetMsg(Child(kPayNoStart), 72, 0, 0)) {
        rec->startMonth = 0;
        rec->startYear = 0;
      } else {
        rec->startMonth = ListValue(kPayStartMonth);
        // The start year is stored with two digits, unlike the expiry: 2007 becomes 7.
        rec->startYear = ListValue(kPayStartYear) % 100;
      }
    }
    if (kind == 12) {
      CtlEditGetText(Child(kPayBank1), 64, rec->bankField1);
      CtlEditGetText(Child(kPayBank2), 64, rec->bankField2);
      CtlEditGetText(Child(kPayBank3), 10, rec->bankField3);
    }
  }

  void Reset() {
    CtlDropListClear(Child(kPayMethods));
    // The name is not in this list, so it survives a reset, while the number, code, bank fields
    // and issue number are emptied.
    for (int32_t id : {kPayNumber, kPayCode, kPayBank3, kPayBank2, kPayBank1, kPayIssue})
      CtlEditSetText(Child(id), u"");
    for (int32_t id : {kPayExpiryMonth, kPayExpiryYear, kPayStartMonth, kPayStartYear}) CtlSendMsg(Child(id), 81, 0);
    ShowBits(StorePaymentShown(1));
    // This overrides one bit of the mask just applied, so it has to follow ShowBits. It also reads
    // the old first method, so it has to come before count_ is set to 0.
    FrShow(Child(kPayInfo), count_ && methods_[0][0] == 13);
    count_ = 0;
    FrRequestLayout(frameId);
    Validate();
  }

  // Each entry is a kind and its value; the value -1 is held as the largest unsigned number.
  // Entries at count_ and above are stale and must not be read.
  uint32_t methods_[STORE_PAY_METHODS_MAX + 1][2] = {};
  uint32_t count_ = 0;
};

// ---- Billing-address form ----------------------------------------------------------------

constexpr int32_t kBillStreet1 = 0, kBillStreet2 = 1, kBillCity = 2, kBillStateText = 3, kBillProvince = 4,
                  kBillPostal = 5, kBillHeading = 6, kBillCountryLabel = 7, kBillStateLabel = 8, kBillCountries = 9,
                  kBillStates = 10;
constexpr uint32_t kBillHeadingText = 40461, kBillCountryText = 36097, kBillStateLabelText = 36096,
                   kBillChooseText = 79;
constexpr uint32_t kBillChoose = 0xFFFFFFFFu;  // the "__" item's value
constexpr uint32_t kBillIme = CTL_EDIT_IME;

// Each limit is one below the room given in Write: 31 of 32 for a street line, 27 of 28 for city,
// state and province, 11 of 12 for the postal code. The ids run from 0 to 5 without a gap, which
// OnChildNotify relies on.
const StoreFormEdit kBillEdits[] = {
    {kBillStreet1, 34872, kBillIme, 31}, {kBillStreet2, 1, kBillIme, 31},     {kBillCity, 36095, kBillIme, 27},
    {kBillStateText, 40399, kBillIme, 27}, {kBillProvince, 40399, kBillIme, 27}, {kBillPostal, 34887, 0, 11},
};

// An item's two-letter code: the countries' values are table indexes (the
// "__" item kBillChoose), the states' too.
void StoreBillCode(bool states, uint32_t value, wchar (&code)[3]) {
  // The "__" value is tested first because it is no table index. A missing code, or one shorter
  // than two letters, gives an empty string.
  const char* c = value == kBillChoose ? "__" : states ? ConstGetStateCode(value) : ConstGetCountryCode(value);
  code[0] = code[1] = code[2] = 0;
  if (c && c[0] && c[1]) code[0] = wchar(c[0]), code[1] = wchar(c[1]);
}

uint32_t StoreBillAfter(bool states, const wchar* textA, uint32_t valueA, const wchar* textB, uint32_t valueB) {
  wchar a[3], b[3];
  StoreBillCode(states, valueA, a);
  StoreBillCode(states, valueB, b);
  // The pair is handed over swapped: a belongs after b when b is ordered ahead of a.
  return StoreCountryOrder(b, textB, a, textA) ? 1 : 0;
}
// The comparison function that a list is given has no parameter for which table its values index,
// so countries and states each have their own.
uint32_t StoreBillCountryAfter(const wchar* ta, uint32_t va, const wchar* tb, uint32_t vb) {
  return StoreBillAfter(false, ta, va, tb, vb);
}
uint32_t StoreBillStateAfter(const wchar* ta, uint32_t va, const wchar* tb, uint32_t vb) {
  return StoreBillAfter(true, ta, va, tb, vb);
}

bool StoreBillIs(const wchar* code, const char* want) {
  // A null code matches nothing, so Country() can be passed in directly. The test for the
  // terminator makes this a comparison of the whole code and not of a prefix.
  return code && code[0] == wchar(want[0]) && code[1] == wchar(want[1]) && code[2] == 0;
}

class StoreBillingAddress : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (const StoreFormEdit& e : kBillEdits) StoreFormCreateEdit(frameId, e);
    FrSetTextStyle(StoreFormCreateText(frameId, kBillHeading, kBillHeadingText), kStoreFormHeadingStyle);
    StoreFormCreateText(frameId, kBillCountryLabel, kBillCountryText);
    StoreFormCreateText(frameId, kBillStateLabel, kBillStateLabelText);
    const FrId countries = StoreFormCreateList(frameId, kBillCountries);
    // The order function is installed before the first item is added. An item's position therefore
    // says nothing about its table index, and code that needs the country must go through the
    // item's value.
    CtlSendMsg(countries, 82, reinterpret_cast<uintptr_t>(&StoreBillCountryAfter));
    FillCountries(true);
    CtlSendMsg(countries, 81, 0);
    const FrId states = StoreFormCreateList(frameId, kBillStates);
    CtlSendMsg(states, 82, reinterpret_cast<uintptr_t>(&StoreBillStateAfter));
    FillStates();
    CtlSendMsg(states, 81, 1);
    FrListen(frameId, FR_BCAST_FONT_SET);
    Visibility();
    Validate();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId >= kBillStreet1 && n->childId <= kBillPostal && n->code == CTL_NOTIFY_EDIT_CHANGED) {
      Validate();
    } else if ((n->childId == kBillCountries || n->childId == kBillStates) && n->code == 6) {
      const bool states = n->childId == kBillStates;
      const FrId list = Child(n->childId);
      // The notification carries the item's position, which is turned into a code through the
      // item's value. Keeping the code and not the position lets the choice outlive a refill of
      // the list.
      StoreBillCode(states, CtlDropListGetItemData(list, int32_t(n->p1)), states ? state_ : country_);
      (states ? stateChosen_ : countryChosen_) = true;
      // Visibility has to run before Validate, which decides by the visible fields what is
      // required.
      Visibility();
      Validate();
    }
  }

  void OnFontsChanged(uintptr_t) override {
    const FrId countries = Child(kBillCountries), states = Child(kBillStates);
    // The list is emptied and refilled so that its texts are fetched again, and the choice is then
    // found by its code, since its position may have changed. The "__" item is not added back once
    // a choice has been made.
    if (countryChosen_) {
      CtlDropListClear(countries);
      FillCountries(false);
      Select(countries, false, country_);
    } else {
      CtlSendMsg(countries, 81, 1);
    }
    if (stateChosen_) {
      CtlDropListClear(states);
      FillStates();
      Select(states, true, state_);
    } else {
      CtlSendMsg(states, 81, 1);
    }
    FrRequestLayout(frameId);
  }

  void OnEnable(uintptr_t p) override {
    if (p) Visibility();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == STORE_BILL_MSG_WRITE && p) Write(reinterpret_cast<StorePurchaseRecord*>(p));
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const float column = StoreFormColumn(frameId, {kBillStreet1, kBillStreet2, kBillCity, kBillStateText,
                                                   kBillProvince, kBillPostal},
                                         {kBillCountryLabel, kBillStateLabel});
    // Rows hidden by Visibility close up, so the province field and the state controls can share
    // the place below the country without leaving a hole.
    StoreFormRows rows(frameId, {s[0], s[1]}, column);
    rows.Wide(kBillHeading);
    rows.Field(kBillStreet1);
    rows.Field(kBillStreet2);
    rows.Row(kBillCountryLabel, {{kBillCountries, kStoreFormMethodWidth}});
    rows.Field(kBillProvince);
    rows.Row(kBillStateLabel, {{kBillStates, kStoreFormMethodWidth}});
    rows.Field(kBillStateText);
    rows.Field(kBillCity);
    rows.Field(kBillPostal);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float width = rec->availWidth > 0 ? rec->availWidth : 480;
    const float gap = FrGetLineHeight(frameId) / 2;
    float total = 0;
    // The country and state lists stand for their whole rows here; their labels are not added
    // separately.
    for (int32_t id : {kBillHeading, kBillStreet1, kBillStreet2, kBillCountries, kBillProvince, kBillStates,
                       kBillStateText, kBillCity, kBillPostal}) {
      const FrId f = Child(id);
      if (f && FrIsVisible(f)) total += FrGetPreferredSize(f, {width, 0}).y + gap;
    }
    *rec->answer = {width, total};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void FillCountries(bool withChoose) {
    const FrId list = Child(kBillCountries);
    if (withChoose) CtlDropListAddItem(list, TextFromId(kBillChooseText), kBillChoose);
    for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) CtlDropListAddItem(list, TextFromId(ConstGetCountryName(i)), i);
  }
  void FillStates() {
    const FrId list = Child(kBillStates);
    for (uint32_t i = 0; i < CONST_STATE_COUNT; ++i) CtlDropListAddItem(list, TextFromId(ConstGetStateName(i)), i);
  }
  // The item whose code is `code`, else item 1.
  static void Select(FrId list, bool states, const wchar* code) {
    const uint32_t n = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < n; ++i) {
      wchar c[3];
      StoreBillCode(states, CtlDropListGetItemData(list, int32_t(i)), c);
      if (c[0] == code[0] && c[1] == code[1]) {
        CtlSendMsg(list, 81, i);
        return;
      }
    }
    CtlSendMsg(list, 81, 1);
  }

  // Null means that no choice has been notified yet. That differs from the code "__", which is
  // what picking the first item stores; Validate has to refuse both.
  const wchar* Country() const { return countryChosen_ ? country_ : nullptr; }
  const wchar* State() const { return stateChosen_ ? state_ : nullptr; }

  void Visibility() {
    const uint32_t bits = StoreBillingShown(Country(), State());
    // Only these four children depend on the country and state; the mask's other bits are not
    // used.
    for (int32_t id : {kBillStateText, kBillProvince, kBillStateLabel, kBillStates}) FrShow(Child(id), (bits >> id) & 1);
    FrRequestLayout(frameId);
  }

  void Validate() {
    const auto shown = [this](int32_t id) { return FrIsVisible(Child(id)) != 0; };
    // The second street line is not required.
    bool valid = StoreFormFilled(Child(kBillStreet1)) && StoreFormFilled(Child(kBillCity)) &&
                 StoreFormFilled(Child(kBillPostal));
    if (shown(kBillStateText)) valid = valid && StoreFormFilled(Child(kBillStateText));
    // A visible province field has to be filled, and the country is then not asked for. When it is
    // hidden, a country other than "__" must have been chosen.
    if (shown(kBillProvince))
      valid = valid && StoreFormFilled(Child(kBillProvince));
    else
      valid = valid && Country() && !StoreBillIs(Country(), "__");
    FrNotifyParent(frameId, kStoreFormNotifyValid, valid ? 1 : 0, 0);
  }

  void Write(StorePurchaseRecord* rec) {
    // The two street lines of 31 characters, a line feed between, fit the record's 63.
    constexpr uint32_t kLine = 32;
    wchar line[kLine] = {};
    CtlEditGetText(Child(kBillStreet1), kLine, rec->street);
    CtlEditGetText(Child(kBillStreet2), kLine, line);
    // An empty second line adds no line feed. Otherwise a first line of 12 characters gets the
    // line feed at index 12 and the second line from index 13. The length test keeps room for the
    // line feed and a terminator, and the copy is limited to what is left after them.
    if (line[0]) {
      size_t at = StrLenW(rec->street);
      if (at + 1 < std::size(rec->street)) {
        rec->street[at++] = 10;
        rec->street[at] = 0;
        StrCopyW(rec->street + at, line, std::size(rec->street) - at);
      }
    }
    MemWipe(line, sizeof line);
    CtlEditGetText(Child(kBillCity), 28, rec->city);
    // This reads the item selected in the list at the moment of writing, not the remembered code,
    // and yields an empty code if there is none.
    const auto selected = [this](int32_t id, bool states, wchar (&out)[3]) {
      const FrId list = Child(id);
      const int32_t item = CtlDropListGetSelection(list);
      out[0] = out[1] = out[2] = 0;
      if (item >= 0) StoreBillCode(states, CtlDropListGetItemData(list, item), out);
    };
    selected(kBillCountries, false, rec->countryCode);
    // The text is emptied first, so a hidden field leaves an empty string and not what the record
    // held before. The state text below is treated the same way.
    rec->provinceText[0] = 0;
    if (FrIsVisible(Child(kBillProvince))) CtlEditGetText(Child(kBillProvince), 28, rec->provinceText);
    // The state list counts for "US" only. Every other country, and no choice at all, gets the
    // fixed code "Ot", whatever the hidden list has selected.
    if (StoreBillIs(Country(), "US")) {
      selected(kBillStates, true, rec->stateCode);
    } else {
      rec->stateCode[0] = 'O', rec->stateCode[1] = 't', rec->stateCode[2] = 0;
    }
    rec->stateText[0] = 0;
    if (FrIsVisible(Child(kBillStateText))) CtlEditGetText(Child(kBillStateText), 28, rec->stateText);
    CtlEditGetText(Child(kBillPostal), 12, rec->postalCode);
  }

  // Two letters and a terminator each. The flags are set in OnChildNotify alone, so the items that
  // OnAttach preselects do not set them by themselves.
  wchar country_[3] = {}, state_[3] = {};
  bool countryChosen_ = false, stateChosen_ = false;
};

}  // namespace

uint32_t StorePaymentFormProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StorePaymentForm>(msg, p1, p2);
}

uint32_t StoreBillingAddressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreBillingAddress>(msg, p1, p2);
}
