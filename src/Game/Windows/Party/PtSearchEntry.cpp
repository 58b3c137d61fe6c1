// One party of the party search list: its leader, its size against the
// map's party limit, its district and language and its description; the
// same class with PT_SENTRY_STYLE_TIP is the row's tooltip, stacked.
//
// A description is typed by another player: it reaches the marked-up lines
// only filtered and quoted, so none of its characters becomes mark-up.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Game/Windows/Party/PtSearchInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <string>

namespace {

// Shows one search entry either as a row of columns or, with the tooltip style, as stacked lines;
// both forms share the line builders. The control keeps just the entry's number and looks the
// record up again for each update, so a vanished entry leaves the old lines standing and is
// logged. Messages from outside redraw the lines they touch, and SetTooltip hands the number to a
// second instance of the same class. The description goes one step further: it is quoted when set
// and quoted afresh when the text control announces that it is about to show it.
constexpr uint32_t kPtSeIconFile = 301108;
constexpr FrImgListFile kPtSeIcons{PixelFormat(2), 7, 0, 32, 16, 128, 16, kPtSeIconFile, 3};
// Shared by all instances: OnClass loads it at the class's first use and clears it when the last
// is gone, and each row's icon is created from it.
HFrameImageList s_ptSeIcons;

constexpr uint32_t kPtSeNameStyle = 0x80300, kPtSeSetsStyle = 0x300, kPtSeLineStyle = 0x2300, kPtSeTipDescStyle = 0x300;
constexpr uint32_t kPtSeTipTextStyle = 8, kPtSeTextColour = 74, kPtSeSpanColour = 77, kPtSeFilterText = 78;
constexpr uint32_t kPtSeIconCell = 72;
constexpr uint32_t kPtSeColourOwn = 0xFFA0A0A0, kPtSeColourOther = 0xFFF0F0F0, kPtSeColourOwnSelected = 0xFFB4B4B4,
                   kPtSeColourSelected = 0xFFFFEAB8;
constexpr uint32_t kPtSeFlagDescription = 0x1;
constexpr uint32_t kPtSeTipWidth = 400;
// The first index is the fit of the two parties together, the second the form: 0 for an entry
// whose count is 0, 1 for the tooltip, 2 for the row.
constexpr uint32_t kPtSeSizeTable[3][3] = {{52271, 57787, 57788}, {52272, 57789, 57790}, {52273, 57791, 57792}};

// The margins of the entry's lines: 2 above and below.
uint32_t PtSeMarginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_MARGINS) return FrCallNextProc(msg, p1, p2);
  auto* m = reinterpret_cast<float*>(p1);
  if (m) m[0] = 0, m[1] = 2, m[2] = 0, m[3] = 2;
  return 0;
}

class PtSearchParty : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_ptSeIcons, "PtSearchParty: the icon list loaded twice");
      if (!s_ptSeIcons) FrImgListForClass(msg, &s_ptSeIcons, kPtSeIcons);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      FrImgListForClass(msg, &s_ptSeIcons, kPtSeIcons);
      s_ptSeIcons = nullptr;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "PtSearchParty: created without its record");
    entry_ = rec ? rec[0] : 0;
    if (PyCliSearchSetA(entry_)) sets_ |= PT_SEARCH_IN_A;
    if (PyCliSearchSetB(entry_)) sets_ |= PT_SEARCH_IN_B;
    const bool tip = Tip();
    // The tooltip has no icon and no selection and the row has no sets line, so the code that uses
    // those children first checks for the frame or the style.
    if (!tip) {
      const CtlPairRec icon{reinterpret_cast<uintptr_t>(s_ptSeIcons), 0};
      FrShow(FrCreate(frameId, 0, PT_SENTRY_CHILD_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&icon), u"Icon"), 0);
      const FrId sel = FrCreate(frameId, 0, PT_SENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
      FrSetLayer(sel, -1);
    }
    const FrId name = FrCreate(frameId, kPtSeNameStyle, PT_SENTRY_CHILD_NAME, CtlTextProc,
                               0, u"Name");
    if (tip) FrSetTextStyle(name, kPtSeTipTextStyle);
    FrAddHandler(name, PtSeMarginProc, 0);
    if (tip) FrAddHandler(FrCreate(frameId, kPtSeSetsStyle, PT_SENTRY_CHILD_SETS, CtlTextProc, 0, u"Sets"), PtSeMarginProc, 0);
    for (int32_t id : {PT_SENTRY_CHILD_SIZE, PT_SENTRY_CHILD_DISTRICT, PT_SENTRY_CHILD_DESCRIPTION}) {
      const uint32_t style = tip && id == PT_SENTRY_CHILD_DESCRIPTION ? kPtSeTipDescStyle : kPtSeLineStyle;
      const FrId line = FrCreate(frameId, style, id, CtlTextMlProc, 0, nullptr);
      FrSetMouseMask(line, 0, ~0u);
      FrAddHandler(line, PtSeMarginProc, 0);
    }
    FrSendMsg(Child(PT_SENTRY_CHILD_DESCRIPTION), kPtSeFilterText, 1, 0);
    Update(true);
    if (tip) FrAddHandler(frameId, UiCtlTipProc, 0);
    FrListen(frameId, GameEvtUiChatFilterChanged::kNumber);
  }

  void OnButtonDown(uintptr_t p) override {
    if (!Tip()) CtlNotifyClickOrDouble(frameId, reinterpret_cast<const FrMouseMsgRec*>(p));
  }
  void OnHover(uintptr_t p) override {
    if (const FrId sel = Child(PT_SENTRY_CHILD_SELECTION)) FrSendMsg(sel, GM_SELECTION_HIGHLIGHT, p, 0);
  }
  void OnPlaced(uintptr_t) override {
    if (!Tip()) CtlTipPlaceBySide(frameId);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != PT_SENTRY_CHILD_DESCRIPTION || n->code != CTL_NOTIFY_MARKUP_BEFORE_SHOW || !n->p2) return;
    RequoteShown(reinterpret_cast<Array<wchar>*>(n->p2));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    if (Tip()) {
      LayoutTip(&r, nullptr);
      return;
    }
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
    FrPlaceInRect(Child(PT_SENTRY_CHILD_SELECTION), 96, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &r, 4);
    // A hidden icon keeps its place: the columns stay under the header's.
    if (const FrId icon = Child(PT_SENTRY_CHILD_ICON)) FrPlaceInRect(icon, 134, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_X, &r, 2);
    FrSizeSpec name{};
    name.flags = 1;
    name.width = 200;
    FrPlaceInRect(Child(PT_SENTRY_CHILD_NAME), 134, &r, &name);
    FrInsetRect(FR_PLACE_MIN_X, &r, 2);
    // Each column gets a fixed width, cut at the right edge, and a gap of 2: with r.x0 at 210 the
    // size takes 210 to 260 and the district 262 to 322, whatever their texts.
    for (auto [id, width] : {std::pair{PT_SENTRY_CHILD_SIZE, 50.f}, std::pair{PT_SENTRY_CHILD_DISTRICT, 60.f}}) {
      FrRect column{r.x0, r.y0, std::min(r.x0 + width, r.x1), r.y1};
      FrPlaceInRect(Child(id), 2, &column, nullptr);
      FrInsetRect(FR_PLACE_MIN_X, &r, width + 2);
    }
    if (FrIsVisible(Child(PT_SENTRY_CHILD_DESCRIPTION))) FrPlaceInRect(Child(PT_SENTRY_CHILD_DESCRIPTION), 34, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    if (!Tip()) {
      *rec->answer = Vec2{rec->availWidth, 24};
      return;
    }
    // An offered width of 600 gives 400, 300 stays 300, and 0 or less counts as no offer and gives
    // 400. The lines are then measured by LayoutTip, the routine that also places them.
    const float w = rec->availWidth > 0 ? std::min(rec->availWidth, float(kPtSeTipWidth)) : float(kPtSeTipWidth);
    FrRect r{0, 0, w, rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    LayoutTip(&r, &used);
    used.y += FrGetLineHeight(frameId);
    *rec->answer = used;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SENTRY_MSG_DESELECT:
      case PT_SENTRY_MSG_SELECT:
        state_ = message == PT_SENTRY_MSG_SELECT ? 1 : 0;
        if (Entry()) Colours();
        return 0;
      case PT_SENTRY_MSG_SIZE:
        // The size line also depends on the player's own party and the map's limit, so it can need
        // redrawing though the entry is unchanged.
        if (Entry()) SizeLine(Entry());
        return 0;
      case PT_SENTRY_MSG_UPDATE: Update(true); return 0;
      case PT_SENTRY_MSG_SETS: {
        const auto* rec = reinterpret_cast<const PtSearchStateRec*>(p);
        if (!rec) return 0;
        const uint32_t was = sets_;
        // Just the bits in mask are dropped before set is put in: with sets_ 3, mask 2 and set 0
        // the result is 1.
        sets_ = rec->set | (sets_ & ~rec->mask);
        if (sets_ != was && Entry()) {
          Icon();
          SetsLine(Entry());
          SetTooltip();
        }
        return 0;
      }
      case PT_SENTRY_MSG_CHANGED:
        if (const PyCliSearchEntry* e = Entry()) {
          // p holds change bits, and 0 stands for everything. With p 1 just the size is redrawn,
          // with p 4 no line at all; the tooltip is renewed in each case, which is why Update is
          // told to leave it.
          if (p & 1) SizeLine(e);
          if (p & 2) DescriptionLine(e);
          if (!p) Update(false);
        }
        SetTooltip();
        return 0;
      case PT_SENTRY_MSG_GET_SETS:
        if (r) *reinterpret_cast<uint32_t*>(r) = sets_;
        return sets_;
      case GameEvtUiChatFilterChanged::kNumber:
        FrSendMsg(Child(PT_SENTRY_CHILD_DESCRIPTION), 70, 0, 0);
        return 0;
      default: return 0;
    }
  }

 private:
  bool Tip() const { return FrTestStyle(frameId, PT_SENTRY_STYLE_TIP) != 0; }
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // The test for 0 keeps a control without an entry from matching an own id of 0.
  bool Own() const { return entry_ && entry_ == PyCliGetOwnSearchId(); }

  // The record is looked up on each call and not kept; null means the number is unknown, and
  // callers have to check for it.
  const PyCliSearchEntry* Entry() const {
    const PyCliSearchEntry* e = PyCliFindSearchEntry(entry_);
    if (!e) LogMsg(2, "PtSearchParty: entry %u is unknown", entry_);
    return e;
  }

  void Update(bool withTip) {
    const PyCliSearchEntry* e = Entry();
    if (!e) return;
    Colours();
    SizeLine(e);
    DescriptionLine(e);
    DistrictLine(e);
    Icon();
    NameLine(e);
    SetsLine(e);
    if (withTip) SetTooltip();
  }

  void SetTooltip() {
    // A tooltip gets no tooltip of its own; without this stop each one would set up another.
    if (Tip()) return;
    const uint32_t rec[1] = {entry_};
    FrSetTooltip(frameId, PT_SENTRY_STYLE_TIP, PtSearchPartyProc, rec, sizeof rec);
  }

  void Colours() {
    if (Tip()) return;
    FrSendMsg(Child(PT_SENTRY_CHILD_SELECTION), GM_SELECTION_SELECT, state_ & 1, 0);
    const bool own = Own(), selected = (state_ & 1) != 0;
    const uint32_t colour = selected ? (own ? kPtSeColourOwnSelected : kPtSeColourSelected)
                                     : (own ? kPtSeColourOwn : kPtSeColourOther);
    FrSendMsg(Child(PT_SENTRY_CHILD_NAME), kPtSeTextColour, colour, 0);
    for (int32_t id : {PT_SENTRY_CHILD_SIZE, PT_SENTRY_CHILD_DISTRICT, PT_SENTRY_CHILD_DESCRIPTION})
      FrSendMsg(Child(id), kPtSeSpanColour, colour, 0);
  }

  void SizeLine(const PyCliSearchEntry* e) {
    const uint32_t s = PtPartySizeNoHenchmen(0), n = PtSearchPartySize(e), limit = PtMissionPartyLimit();
    // With a limit of 8 and 3 in the player's party, an entry of 4 gives 0 (room left), 5 gives 1
    // (exactly full) and 6 gives 2 (too many). The player's own entry gives 0 whatever its size.
    const uint32_t fit = Own() || s + n < limit ? 0 : s + n == limit ? 1 : 2;
    const uint32_t g = PtSearchCount(e);
    const uint32_t column = g == 0 ? 0 : Tip() ? 1 : 2;
    const wchar* text = TextFormatId(PtSearchSizeTextId(fit, column), 1, n, 2, limit, 3, g, 0);
    if (Tip()) text = TextFormatId(PT_TEXT_SEARCH_TIP_SIZE, 10, text, 0);
    CtlTextMlSetText(Child(PT_SENTRY_CHILD_SIZE), text);
  }

  void DescriptionLine(const PyCliSearchEntry* e) {
    const FrId line = Child(PT_SENTRY_CHILD_DESCRIPTION);
    const bool flag = (PtSearchFlags(e) & kPtSeFlagDescription) != 0;
    const bool present = PtSearchText(e)[0] != 0;
    const bool shown = present || flag;
    if ((FrIsVisible(line) != 0) != shown) {
      FrShow(line, shown ? 1 : 0);
      FrRequestLayout(frameId);
    }
    if (!shown) return;
    // Without the flag the plain template is used. With it the player's own entry has its own
    // template, and others take PT_TEXT_SEARCH_DESC_FLAG or the id after it, as PyCliTestFlag4
    // says.
    const uint32_t id = !flag ? PT_TEXT_SEARCH_DESC_PLAIN
                       : Own() ? PT_TEXT_SEARCH_DESC_OWN
                               : PT_TEXT_SEARCH_DESC_FLAG + (PyCliTestFlag4() ? 1 : 0);
    if (!present) {
      CtlTextMlSetText(line, TextFromId(id));
      return;
    }
    // Quoting adds the opening mark-up with its digits and a terminator to at most
    // PT_SEARCH_TEXT_CHARS characters, so this size leaves room to spare and nothing is cut.
    wchar quoted[PT_SEARCH_TEXT_CHARS * 2 + 16];
    Quoted(e, quoted, std::size(quoted));
    const wchar* described = TextFormatId(Tip() ? PT_TEXT_SEARCH_DESC_TIP : PT_TEXT_SEARCH_DESC_ROW, 7, quoted, 0);
    CtlTextMlSetText(line, TextFormatId(id, 10, described, 0));
  }

  static void Quoted(const PyCliSearchEntry* e, wchar* out, uint32_t chars) {
    PtSearchQuoteDescription(PtSearchText(e), PrChatFilterLevel(), out, chars);
  }

  // The decoded line holds the quoted description; it is quoted again from
  // the raw text at the filter level of now.
  void RequoteShown(Array<wchar>* shown) {
    const PyCliSearchEntry* e = PyCliFindSearchEntry(entry_);
    if (!e || shown->IsEmpty()) return;
    std::u16string text(shown->Data(), StrLenW(shown->Data()));
    // Takes the first quote in the line and reads its length. If it begins at index 2 with length
    // 5, its digit is at 9, the closing bracket at 10 and the text ends before 16, so 2 to 15 are
    // replaced and the words around them stay.
    const size_t at = text.find(u"<quote=");
    if (at == std::u16string::npos) return;
    const size_t close = text.find(u'>', at);
    if (close == std::u16string::npos) return;
    size_t n = 0;
    for (size_t i = at + 7; i < close; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return;
      n = n * 10 + size_t(text[i] - u'0');
    }
    // The end is counted and not searched for, because the player's text may itself hold a closing
    // bracket or other mark-up characters. The min keeps it inside a line shorter than the count
    // says.
    const size_t end = std::min(text.size(), close + 1 + n);
    wchar quoted[PT_SEARCH_TEXT_CHARS * 2 + 16];
    Quoted(e, quoted, std::size(quoted));
    text.replace(at, end - at, quoted);
    shown->SetCount(0);
    shown->Append(text.c_str(), uint32_t(text.size()) + 1);
  }

  void DistrictLine(const PyCliSearchEntry* e) {
    // The district number alone doesn't make it the same place: the language must match too, and
    // the player's own entry is never shown as the same.
    const bool same = !Own() && int32_t(PtSearchDistrict(e)) == MsCliGetDistrict() &&
                      int32_t(PtSearchLanguage(e)) == MsCliGetLanguage();
    const uint32_t lang = Tip() ? LangGetNameTextId(PtSearchLanguage(e)) : LangGetNameTextIdAlt(PtSearchLanguage(e));
    const wchar* text = TextFormatId(PtSearchDistrictTextId(same, PtTerritoryIs2()), 10, TextFromId(lang), 1,
                                     PtSearchDistrict(e), 0);
    if (Tip()) text = TextFormatId(PT_TEXT_SEARCH_TIP_DISTRICT, 10, text, 0);
    CtlTextMlSetText(Child(PT_SENTRY_CHILD_DISTRICT), text);
  }

  void Icon() {
    const FrId icon = Child(PT_SENTRY_CHILD_ICON);
    if (!icon) return;
    const uint32_t cell = PtSearchIconCell(sets_);
    const bool shown = cell != PT_CELL_NONE;
    if ((FrIsVisible(icon) != 0) != shown) {
      FrShow(icon, shown ? 1 : 0);
      FrRequestLayout(frameId);
    }
    if (shown) FrSendMsg(icon, kPtSeIconCell, cell, 0);
  }

  void NameLine(const PyCliSearchEntry* e) {
    const wchar* prof = GmFormatProfession(PtSearchPrimary(e), PtSearchSecondary(e), int32_t(PtSearchLevel(e)));
    wchar leader[PY_NAME_CHARS + 1] = {};
    // The copy has one character more than the name field and starts zeroed, so it is terminated
    // even if the leader's name fills the field.
    std::copy_n(PtSearchLeader(e), PY_NAME_CHARS, leader);
    CtlTextSetText(Child(PT_SENTRY_CHILD_NAME), TextFormatId(PT_TEXT_SEARCH_NAME, 10, prof, 8, static_cast<const wchar*>(leader), 0));
  }

  void SetsLine(const PyCliSearchEntry* e) {
    const FrId line = Child(PT_SENTRY_CHILD_SETS);
    // Just the tooltip has this line. An id of 0, for an entry in neither set, hides it.
    if (!line) return;
    const uint32_t id = PtSearchSetsTextId(sets_);
    if ((FrIsVisible(line) != 0) != (id != 0)) {
      FrShow(line, id ? 1 : 0);
      FrRequestLayout(frameId);
    }
    if (!id) return;
    wchar leader[PY_NAME_CHARS + 1] = {};
    std::copy_n(PtSearchLeader(e), PY_NAME_CHARS, leader);
    CtlTextSetText(line, TextFormatId(id, 7, static_cast<const wchar*>(leader), 0));
  }

  // The tooltip's stacked lines; measures into `used` when given.
  void LayoutTip(FrRect* r, Vec2* used) {
    // Measures when used is given and places otherwise, so both run through the same lines in the
    // same order; an absent or hidden line takes no space.
    auto step = [&](FrId f) {
      if (!f || !FrIsVisible(f)) return;
      if (used)
        FrMeasureInRect(f, used ? 276 : 304, r, used, nullptr);
      else
        FrPlaceInRect(f, 304, r, nullptr);
    };
    step(Child(PT_SENTRY_CHILD_NAME));
    step(Child(PT_SENTRY_CHILD_SETS));
    // A gap of one line between the name part and the rest. Both branches must move on by the same
    // amount, or the tooltip would be laid out differently from how it was measured.
    if (used)
      FrInsetRectAccum(FR_PLACE_MAX_Y, r, FrGetLineHeight(frameId), used);
    else
      FrInsetRect(FR_PLACE_MAX_Y, r, FrGetLineHeight(frameId));
    for (int32_t id : {PT_SENTRY_CHILD_SIZE, PT_SENTRY_CHILD_DISTRICT, PT_SENTRY_CHILD_DESCRIPTION}) step(Child(id));
  }

  uint32_t entry_ = 0, state_ = 0, sets_ = 0;
};

}  // namespace

uint32_t PtSearchSizeTextId(uint32_t fit, uint32_t column) {
  return kPtSeSizeTable[std::min(fit, 2u)][std::min(column, 2u)];
}

uint32_t PtSearchDistrictTextId(int same, int territory2) {
  if (territory2) return same ? 57762 : 57761;
  return same ? 52270 : 52269;
}

uint32_t PtSearchSetsTextId(uint32_t sets) {
  switch (sets & (PT_SEARCH_IN_A | PT_SEARCH_IN_B)) {
    case PT_SEARCH_IN_A | PT_SEARCH_IN_B: return 57772;
    case PT_SEARCH_IN_A: return 57770;
    case PT_SEARCH_IN_B: return 57771;
    default: return 0;
  }
}

// Cell 0 is a real icon, the one for set A alone, so having no icon needs the separate value
// PT_CELL_NONE.
uint32_t PtSearchIconCell(uint32_t sets) {
  switch (sets & (PT_SEARCH_IN_A | PT_SEARCH_IN_B)) {
    case PT_SEARCH_IN_A | PT_SEARCH_IN_B: return 2;
    case PT_SEARCH_IN_A: return 0;
    case PT_SEARCH_IN_B: return 1;
    default: return PT_CELL_NONE;
  }
}

// Puts the length in front of the text so that a reader of the mark-up can take that many
// characters as they are: a text of a, b and a closing bracket becomes a quote of length 3, and
// its bracket closes nothing.
void PtSearchQuoteDescription(const wchar* raw, uint32_t level, wchar* out, uint32_t outChars) {
  EDASSERTMSG(out && outChars, "PtSearchQuoteDescription: no room");
  if (!out || !outChars) return;
  wchar text[PT_SEARCH_TEXT_CHARS + 1] = {};
  for (uint32_t i = 0; raw && i < PT_SEARCH_TEXT_CHARS && raw[i]; ++i) text[i] = raw[i];
  // Filtered before the length is taken, as the count must match the characters that follow it.
  CtFilterText(text, level);
  const size_t n = StrLenW(text);
  std::u16string quoted = u"<quote=";
  for (char c : std::to_string(n)) quoted += char16_t(c);
  quoted += u'>';
  quoted.append(text, n);
  const size_t copy = std::min(quoted.size(), size_t(outChars - 1));
  std::copy_n(quoted.data(), copy, out);
  out[copy] = 0;
}

// Serves the row and its tooltip alike; PT_SENTRY_STYLE_TIP decides which one the instance
// becomes.
uint32_t PtSearchPartyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchParty>(msg, p1, p2);
}
