// The account-creation wizard's postal address form.
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/ActCreateApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstring>

namespace {

// Builds the address form, keeps its check mark and the parent informed whether the entries are
// complete, and copies the fields to and from an account record. The field table drives creation,
// layout and change detection, while reading and filling name each field themselves. In the drop
// list a row's value is the country index plus one, with 0 for the placeholder, and the country
// functions at the end turn that value into a code and an order. Every path that changes the
// entries ends in the same completeness check.
constexpr uint32_t kActCrAddrEditStyle = 0x100;
constexpr uint32_t kActCrAddrDropStyle = 0x1000;
constexpr float kActCrAddrDropHeight = 160;
constexpr uint32_t kActCrAddrHintStyle = 0x2000;
constexpr uint32_t kActCrAddrExplainText = 44, kActCrAddrExplainStyle = 8, kActCrAddrHintText = 43,
                   kActCrAddrPlaceholderText = 79;
constexpr int32_t kActCrAddrExplain = 4, kActCrAddrBorder = 15;
// Rows with a lead text and an edit: child ids, names, text and length.
struct ActCrAddrField {
  // The label and edit ids share one number space with the form's other children (4, 13, 15, the
  // hint and the mark), so a new row needs ids that none of them uses.
  int32_t label, edit;
  const wchar* labelName;
  const wchar* editName;
  uint32_t text, chars;
};
// The order here is the order of the rows from top to bottom. The last number limits the typing
// and matches the sizes that Read and Fill pass for the same field, so a change to one has to be
// made in all three.
const ActCrAddrField kActCrAddrFields[] = {
    {0, ACT_CR_ADDR_FIRST, u"NameFirstText", u"NameFirstEdit", 45, 28},
    {2, ACT_CR_ADDR_LAST, u"NameLastText", u"NameLastEdit", 46, 28},
    {5, ACT_CR_ADDR_LINE1, u"Address1Text", u"Address1Edit", 47, 32},
    {7, ACT_CR_ADDR_LINE2, u"Address2Text", u"Address2Edit", 48, 32},
    {9, ACT_CR_ADDR_CITY, u"CityText", u"CityEdit", 49, 28},
    {11, ACT_CR_ADDR_POSTAL, u"PostalText", u"PostalEdit", 50, 12},
};
// The codes listed first, in this order; every other country follows by name.
const char* const kActCrAddrLeadCodes[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};
constexpr uint32_t kActCrAddrLeadCount = sizeof kActCrAddrLeadCodes / sizeof kActCrAddrLeadCodes[0];
constexpr uint32_t kActCrAddrCountryChars = 28;

// Gives the place in the lead list, from 0 for "__" to 7 for "US", and 8 for every other code, so
// all the remaining countries share one rank behind the lead ones. The code must not be null;
// ActCrAddressCountryCode sees to that.
uint32_t ActCrAddrLeadRank(const char* code) {
  for (uint32_t i = 0; i < kActCrAddrLeadCount; ++i)
    if (!strcmp(code, kActCrAddrLeadCodes[i])) return i;
  return kActCrAddrLeadCount;
}

class ActCrAddressForm : public UiCtlInstance {
 public:
  // Hands the class messages on under this form's own bit, which keeps the shared check mark
  // images loaded while the class is in use.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return ActCrMarksClassMsg(ACT_CR_MARKS_ADDRESS, msg, p1, p2);
  }

  void OnAttach(uintptr_t) override {
    const FrId explain =
        FrCreate(frameId, 0, kActCrAddrExplain, CtlTextProc,
                 reinterpret_cast<uintptr_t>(TextFromId(kActCrAddrExplainText)), u"AddressExplainText");
    FrSetTextStyle(explain, kActCrAddrExplainStyle);
    const FrId border = FrCreate(frameId, 0, kActCrAddrBorder, UiCtlPanelProc, 0, u"Border");
    // The border panel spans the same area as the rows, so it gives up its mouse input and leaves
    // presses to the fields.
    FrSetMouseMask(border, 0, ~0u);
    for (const ActCrAddrField& f : kActCrAddrFields) {
      FrCreate(frameId, 0, f.label, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(f.text)), f.labelName);
      const FrId edit = FrCreate(frameId, kActCrAddrEditStyle, f.edit, UiCtlEditHostProc, 0, f.editName);
      CtlEditSetLimit(edit, f.chars);
    }
    FrCreate(frameId, 0, 13, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(51)), u"CountryText");
    const FrId countries =
        FrCreate(frameId, kActCrAddrDropStyle, ACT_CR_ADDR_COUNTRY, UiCtlDropListProc, 0, u"CountryDroplist");
    CtlDropListSetMaxHeight(countries, kActCrAddrDropHeight);
    // The list receives its comparison function before the first row is added. That function works
    // on the row values, which is why each row must carry its country index plus one.
    CtlSendMsg(countries, 82, reinterpret_cast<uintptr_t>(&ActCrAddressCountryAfter));
    CtlDropListAddItem(countries, TextFromId(kActCrAddrPlaceholderText), 0);
    // The value is shifted by one to keep 0 free for the placeholder: country 0 gets value 1, and
    // ActCrAddressCountryCode takes the one off again.
    for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i)
      CtlDropListAddItem(countries, TextFromId(ConstGetCountryName(i)), i + 1);
    // Selects row 0, as Fill does with the row it finds. The placeholder's code "__" has the
    // lowest rank, which puts it at the head of the list.
    CtlSendMsg(countries, 81, 0);
    const FrId hint = FrCreate(frameId, kActCrAddrHintStyle, ACT_CR_ADDR_HINT, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(kActCrAddrHintText)), u"ErrorAddress");
    // Pressing the hint takes the player to the first field.
    FrSetMouseMask(hint, FrMaskLeft | FrMaskHover, 0);
    FrCreate(frameId, 0, ACT_CR_ADDR_MARK, CtlImageListProc, 0, u"ErrorAddressImg");
    FrApplyForm(frameId, u"ActCrAddress");
    // Sets the mark and gives the parent a first verdict before anything is typed; it has to
    // follow the creation of all the children it looks at.
    Check();
  }

  // top is the height used so far, measured downwards, and each place call adds a row to it. With
  // rows 30 high in a form 400 high, the explanation ends at 30 and the eight rows after it at
  // 270, so the border lies at y 130 and is 240 high.
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    const Vec2 size = {s[0], s[1]};
    float top = 0;
    ActCrPlaceWide(frameId, kActCrAddrExplain, size, &top);
    const float fieldsTop = top;
    for (const ActCrAddrField& f : kActCrAddrFields) ActCrPlaceField(frameId, f.label, f.edit, -1, size, &top);
    ActCrPlaceField(frameId, 13, ACT_CR_ADDR_COUNTRY, ACT_CR_ADDR_MARK, size, &top);
    ActCrPlaceField(frameId, -1, ACT_CR_ADDR_HINT, -1, size, &top);
    if (const FrId border = Child(kActCrAddrBorder)) FrSetRect(border, {0, size.y - top}, {size.x, top - fieldsTop});
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == ACT_CR_ADDR_HINT && n->code == FR_NOTIFY_MOUSE_DOWN) {
      FrSetFocus(Child(ACT_CR_ADDR_FIRST));
      return;
    }
    bool edit = false;
    // The country list is not in the table, so the condition below tests for it separately, with
    // its own code.
    for (const ActCrAddrField& f : kActCrAddrFields) edit = edit || f.edit == n->childId;
    // Edits report their changes, the drop list the player's choice, both as 6.
    if ((edit && n->code == CTL_NOTIFY_EDIT_CHANGED) || (n->childId == ACT_CR_ADDR_COUNTRY && n->code == 6)) Check();
  }

  // Read overwrites the caller's record and Fill only reads from it. A null pointer is ignored,
  // and the result is 0 in every case.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == ACT_CR_MSG_READ && p) Read(reinterpret_cast<GcAccountDetails*>(p));
    if (message == ACT_CR_MSG_FILL && p) Fill(*reinterpret_cast<const GcAccountDetails*>(p));
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  bool Filled(int32_t edit) const { return CtlEditGetTextLength(Child(edit)) != 0; }

  // The selected row's value, 0 (the placeholder) when none.
  uint32_t CountryValue() const {
    const FrId list = Child(ACT_CR_ADDR_COUNTRY);
    const int32_t row = CtlDropListGetSelection(list);
    return row < 0 ? 0 : CtlDropListGetItemData(list, row);
  }

  // One of the two address lines is enough; every other field needs some text. The country is
  // judged by its code, so the placeholder, an empty selection and a country without a code all
  // count as not chosen. The parent is told the result each time, even when it has not changed.
  void Check() {
    const bool complete = Filled(ACT_CR_ADDR_FIRST) && Filled(ACT_CR_ADDR_LAST) && Filled(ACT_CR_ADDR_CITY) &&
                          Filled(ACT_CR_ADDR_POSTAL) && (Filled(ACT_CR_ADDR_LINE1) || Filled(ACT_CR_ADDR_LINE2)) &&
                          strcmp(ActCrAddressCountryCode(CountryValue()), "__") != 0;
    ActCrMarkShow(Child(ACT_CR_ADDR_MARK), complete);
    FrNotifyParent(frameId, complete ? ACT_CR_COMPLETE : ACT_CR_INCOMPLETE, 0, 0);
  }

  void Read(GcAccountDetails* out) const {
    // Clearing first leaves the country empty when no row is selected, since that field is then
    // not written.
    memset(out, 0, sizeof *out);
    CtlEditGetText(Child(ACT_CR_ADDR_FIRST), 28, out->first);
    CtlEditGetText(Child(ACT_CR_ADDR_LAST), 28, out->second);
    CtlEditGetText(Child(ACT_CR_ADDR_LINE1), 32, out->third);
    CtlEditGetText(Child(ACT_CR_ADDR_LINE2), 32, out->fourth);
    CtlEditGetText(Child(ACT_CR_ADDR_POSTAL), 12, out->fifth);
    CtlEditGetText(Child(ACT_CR_ADDR_CITY), 28, out->sixth);
    const FrId list = Child(ACT_CR_ADDR_COUNTRY);
    const int32_t row = CtlDropListGetSelection(list);
    // The country travels as the name shown in the list, not as its code; Fill finds the row again
    // by that name.
    if (row >= 0) CtlDropListGetItemText(list, row, kActCrAddrCountryChars, out->seventh);
  }

  // The record comes from the server: every field is cut at its size.
  void Fill(const GcAccountDetails& in) {
    SetField(ACT_CR_ADDR_FIRST, in.first, 28);
    SetField(ACT_CR_ADDR_LAST, in.second, 28);
    SetField(ACT_CR_ADDR_LINE1, in.third, 32);
    SetField(ACT_CR_ADDR_LINE2, in.fourth, 32);
    SetField(ACT_CR_ADDR_POSTAL, in.fifth, 12);
    SetField(ACT_CR_ADDR_CITY, in.sixth, 28);
    wchar country[kActCrAddrCountryChars] = {};
    StrCopyW(country, in.seventh, kActCrAddrCountryChars);
    const FrId list = Child(ACT_CR_ADDR_COUNTRY);
    const uint32_t count = CtlDropListGetCount(list);
    // Compares without regard to case and stops at the first match. Rows with an empty name are
    // passed over, so a record without a country cannot select one of them. With no match the
    // selection stays as it was.
    for (uint32_t i = 0; i < count; ++i) {
      wchar name[kActCrAddrCountryChars] = {};
      CtlDropListGetItemText(list, int32_t(i), kActCrAddrCountryChars, name);
      if (name[0] && StrCmpIW(name, country) == 0) {
        CtlSendMsg(list, 81, i);
        break;
      }
    }
    // Brings the mark and the parent up to date with the new contents, whether or not a country
    // was found.
    Check();
  }

  // The buffer holds 32 characters, the largest size Fill passes; a longer field needs a larger
  // buffer here.
  void SetField(int32_t edit, const wchar* text, uint32_t chars) {
    wchar field[32] = {};
    StrCopyW(field, text, chars);
    CtlEditSetText(Child(edit), field);
  }
};

}  // namespace

// Never returns null, so callers can compare the result directly. Value 1 stands for country 0,
// and a country without a code is treated like the placeholder.
const char* ActCrAddressCountryCode(uint32_t value) {
  if (value == 0) return "__";
  const char* code = ConstGetCountryCode(value - 1);
  return code ? code : "__";
}

// Nonzero when A belongs after B. Lead rank decides first: "DE" (3) comes after "FR" (2), and any
// country outside the lead list (8) comes after "US" (7). Names are compared only when both have
// rank 8.
uint32_t ActCrAddressCountryAfter(const wchar* nameA, uint32_t valueA, const wchar* nameB, uint32_t valueB) {
  const char* codeA = ActCrAddressCountryCode(valueA);
  const char* codeB = ActCrAddressCountryCode(valueB);
  const uint32_t rankA = ActCrAddrLeadRank(codeA), rankB = ActCrAddrLeadRank(codeB);
  if (rankA != rankB) return rankA > rankB;
  // Two rows with the same lead rank count as equal, so neither is placed after the other.
  if (rankA < kActCrAddrLeadCount) return 0;
  const int byName = StrCmpIW(nameA, nameB);
  if (byName) return byName > 0;
  // Names equal but for case: the code decides, so every run shows one order.
  return strcmp(codeA, codeB) > 0;
}

uint32_t ActCrAddressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActCrAddressForm>(msg, p1, p2);
}
