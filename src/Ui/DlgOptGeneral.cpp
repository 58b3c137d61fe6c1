// The general options page: the text and audio languages, the chat filter,
// the clock format, the interface and control switches and three sliders.
// Every change is written to its preference at once; a language the
// account may not use is refused with the reason shown.
#include "Base/rtl/AssertApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/LangApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"

#include <algorithm>
#include <iterator>

namespace {

// Languages whose own names the page asks for (0 to 10); language 7 is never offered.
constexpr uint32_t kDlgGenNamedLanguages = 11, kDlgGenNeverOffered = 7, kDlgGenNameGrowth = 128;
// `kDlgGenSameAsText` is the item data of the audio list's extra entry. It stands beside language
// numbers in that list, so it must be tested for before the data is used as a language.
constexpr uint32_t kDlgGenSameAsText = DLG_OPT_GEN_SAME_AS_TEXT, kDlgGenSameAsTextText = 56291, kDlgGenOtherLanguageText = 71289;
constexpr uint32_t kDlgGenRefusedTerritoryText = 1382, kDlgGenRefusedStoreText = 40930;
constexpr int32_t kDlgGenMessageBox = 36;
constexpr uint32_t kDlgGenNotifyPlaced = 4, kDlgGenNotifyChanged = 6, kDlgGenNotifySliderDone = 8;
constexpr uint32_t kDlgGenRelayoutTimer = 0;
constexpr uint32_t kDlgGenHeaderText = 38702, kDlgGenHeaderStyle = 8, kDlgGenLabelStyle = 0x20000;
constexpr float kDlgGenGap = 3, kDlgGenLabelExtra = 10;
constexpr int32_t kDlgGenTerritoryRatings = 1, kDlgGenTerritoryFixedFilter = 5, kDlgGenTerritoryFixedFilter2 = 6;
// Highest item positions of the filter and clock lists. Both lists have three texts, so a stored 9
// is shown as item 2.
constexpr uint32_t kDlgGenFilterShownMost = 2, kDlgGenClockMost = 2;

// One labelled line of the page. OnCreate builds both frames from it, and BuildLayout places them
// side by side under the same ids.
struct DlgGenRow {
  int32_t label;
  const wchar* labelName;
  uint32_t text;
  int32_t control;
  const wchar* controlName;
};
// The row does not say what kind of control it has: OnCreate makes a slider when the control's id
// is found in `kDlgGenSliders`, and a drop list otherwise.
const DlgGenRow kDlgGenRows[] = {
    {0, u"LanguagesText", 1377, DLG_OPT_GEN_LANGUAGE, u"LanguagesDropList"},
    {1, u"LanguagesAudioText", 56290, DLG_OPT_GEN_AUDIO_LANGUAGE, u"LanguagesAudioDropList"},
    {2, u"FilterText", 1378, DLG_OPT_GEN_FILTER, u"FilterDropList"},
    {3, u"ClockText", 78873, DLG_OPT_GEN_CLOCK, u"ClockDropList"},
    {26, u"FloaterScaleLabel", 31686, DLG_OPT_GEN_FLOATER_SCALE, u"FloaterScaleSlider"},
    {27, u"CameraFovLabel", 100272, DLG_OPT_GEN_CAMERA_FOV, u"CameraFovSlider"},
    {28, u"CameraRotateLabel", 100273, DLG_OPT_GEN_CAMERA_RATE, u"CameraRotateSlider"},
};

// `low` and `high` bound the position, which is stored in `pref` as the same whole number the
// slider reports.
struct DlgGenSlider {
  int32_t id, low, high;
  uint32_t pref;
};
const DlgGenSlider kDlgGenSliders[] = {
    {DLG_OPT_GEN_FLOATER_SCALE, 0, 100, PR_VALUE_FLOATER_SCALE},
    {DLG_OPT_GEN_CAMERA_FOV, 50, 100, PR_VALUE_CAMERA_FOV},
    {DLG_OPT_GEN_CAMERA_RATE, 25, 175, PR_VALUE_CAMERA_ROTATION_SPEED},
};
// Turns the stored whole number into the factor the camera is given: 25 becomes 0.25, 100 becomes
// 1.0 and 175 becomes 1.75.
constexpr float kDlgGenCameraRateScale = 0.01f;

// The index of a text is also its item position and the stored filter level, so reordering these
// would change what a saved level means. The clock texts follow the same rule.
constexpr uint32_t kDlgGenFilterTexts[] = {1379, 1380, 1381};
constexpr uint32_t kDlgGenClockTexts[] = {78874, 78875, 78876};

// Layout order of the check boxes.
constexpr int32_t kDlgGenCheckOrder[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// Check boxes: the box is checked while its preference is on, or off when inverted.
struct DlgGenCheck {
  // The id must also stand in `kDlgGenCheckOrder`: a box that is missing there is created but gets
  // no place in the layout.
  int32_t id;
  const wchar* name;
  uint32_t text, pref;
  bool inverted;
};
// An inverted row words the opposite of its preference. Ticking box 6 therefore turns preference
// 21 off.
const DlgGenCheck kDlgGenChecks[] = {
    {5, u"CheckCompassLock", 78871, 92, false},
    {6, u"CheckMouseDisableAction", 1392, 21, true},
    {7, u"CheckMouseDisableWalk", 1393, 23, true},
    {8, u"CheckMouseInvertVertical", 1394, 22, false},
    {DLG_OPT_GEN_CHECK_RATINGS, u"CheckShowKoreanRatings", 73953, 18, false},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, u"CheckChatTimestamps", 100271, 86, false},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {23, u"CheckWalkDoubleTap", 1415, 66, false},
    {24, u"CheckWindowDisableClose", 55111, 69, false},
    {25, u"CheckFloaterSkillShowText", 56289, 17, false},
};

// OnCreate builds the children and asks for the language names, which reach OnMsg later. The lists
// hold no state of their own that matters: FillLanguages can rebuild them at any time from the
// preferences and `names`.
class DlgOptGeneralPage : public CtlWindow {
 public:
  DlgOptGeneralPage() {
    for (Array<wchar>& name : names) name = Array<wchar>(kDlgGenNameGrowth);
  }
  void OnCreate(uintptr_t datum);
  void BuildLayout(CLayout* l) override;
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // Selects by item data, not by position. Positions in the language lists shift with the
  // languages that are left out, so they cannot stand for a language.
  bool Select(int32_t list, uint32_t value) { return DlgOptSelectValue(Child(list), value); }
  // The count includes the closing zero, so 0 means no answer yet and 1 an empty name. Both keep
  // the language lists locked.
  bool NamesComplete() const {
    for (const Array<wchar>& name : names)
      if (name.Count() < 2) return false;
    return true;
  }
  const wchar* ItemText(uint32_t language) const;
  void FillLanguages();
  void Refuse(uint32_t language, uint32_t reason);
  void TextLanguageChosen();
  void AudioLanguageChosen();
  void Relayout();

  // True from the moment the relayout timer is set until Relayout has run, so that a burst of
  // notices sets one timer.
  bool relayoutPending = false;
  // Indexed by language and stored with a closing zero. An entry stays empty until its text
  // arrives.
  Array<wchar> names[kDlgGenNamedLanguages];
};

// A `datum` other than 0 locks the filter list. The children are created first, because the later
// steps find them by id.
void DlgOptGeneralPage::OnCreate(uintptr_t datum) {
  const FrId header = FrCreate(frameId, 0, DLG_OPT_GEN_HEADER, CtlTextProc, 0, u"HeaderText");
  CtlTextSetText(header, TextFromId(kDlgGenHeaderText));
  FrSetTextStyle(header, kDlgGenHeaderStyle);
  for (const DlgGenRow& row : kDlgGenRows) {
    const FrId label = FrCreate(frameId, kDlgGenLabelStyle, row.label, CtlTextProc, 0, row.labelName);
    CtlTextSetText(label, TextFromId(row.text));
    // Whether the control is a slider is decided here; the drop lists are left empty and filled
    // further down.
    const auto slider = std::find_if(std::begin(kDlgGenSliders), std::end(kDlgGenSliders),
                                     [&row](const DlgGenSlider& s) { return s.id == row.control; });
    if (slider == std::end(kDlgGenSliders)) {
      FrCreate(frameId, 0, row.control, UiCtlDropListProc, 0, row.controlName);
      continue;
    }
    const FrId frame = FrCreate(frameId, 0, row.control, UiCtlSliderSkinProc, 0, row.controlName);
    CtlSliderRange range = {slider->low, slider->high};
    // The range goes in before the value, which is clamped to the same bounds. A stored field of
    // view of 120 shows as 100, while the preference keeps 120 until the slider is used.
    CtlSendMsg(frame, 70, reinterpret_cast<uintptr_t>(&range));
    CtlSendMsg71(frame, uintptr_t(std::clamp(int32_t(PrGetValue(slider->pref)), slider->low, slider->high)));
  }
  const int32_t territory = GcGetTerritory();
  for (const DlgGenCheck& check : kDlgGenChecks) {
    // Outside territory 1 this box has no frame at all. BuildLayout relies on that and skips ids
    // without a child.
    if (check.id == DLG_OPT_GEN_CHECK_RATINGS && territory != kDlgGenTerritoryRatings) continue;
    const FrId box = FrCreate(frameId, CTL_BTN_STYLE_CHECKBOX, check.id, UiCtlBtnProc,
                              reinterpret_cast<uintptr_t>(TextFromId(check.text)), check.name);
    // Comparing with `inverted` flips the state where needed: preference on and inverted gives
    // true != true, so the box is clear.
    FrSendMsg(box, 71, (PrGetBool(check.pref) != 0) != check.inverted, 0);
  }

  // Locked until the names are complete; the FR_MSG_TEXT_READY case unlocks both lists together.
  FrEnable(Child(DLG_OPT_GEN_LANGUAGE), false);
  FrEnable(Child(DLG_OPT_GEN_AUDIO_LANGUAGE), false);
  // Each name is asked for in its own language; the answers come by message 54.
  const uint32_t current = TextGetLanguage();
  // Runs from 10 down to 0. Language 7 is asked for as well, although it is not listed, because
  // NamesComplete waits for all eleven names.
  for (uint32_t language = kDlgGenNamedLanguages; language-- > 0;) {
    TextSetLanguage(language);
    // The language goes along as the key and comes back in the answer, which is how OnMsg knows
    // whose name has arrived.
    FrSetText(frameId, TextFromId(LangGetNameTextId(language)), language);
  }
  // Without this the loop would leave the text language at 0, and the clock and filter texts below
  // would be looked up in it.
  TextSetLanguage(current);

  const FrId clock = Child(DLG_OPT_GEN_CLOCK);
  for (uint32_t i = 0; i < std::size(kDlgGenClockTexts); ++i) CtlDropListAddItem(clock, TextFromId(kDlgGenClockTexts[i]), i);
  CtlSendMsg81(clock, std::min(PrGetValue(PR_VALUE_CLOCK_MODE), kDlgGenClockMost));
  const FrId filter = Child(DLG_OPT_GEN_FILTER);
  for (uint32_t i = 0; i < std::size(kDlgGenFilterTexts); ++i)
    CtlDropListAddItem(filter, TextFromId(kDlgGenFilterTexts[i]), i);
  // Clamps the item shown and leaves the stored level alone.
  CtlSendMsg81(filter, std::min(PrChatFilterLevel(), kDlgGenFilterShownMost));
  // Territories 5 and 6 have one fixed filter level.
  FrEnable(filter, datum == 0 && territory != kDlgGenTerritoryFixedFilter && territory != kDlgGenTerritoryFixedFilter2);
  // A first fill, so that the locked lists already show the current choice. Names that have not
  // arrived are left out of the items and added by a later fill.
  FillLanguages();
  FrListen(frameId, FR_BCAST_FONT_SET);
}

void DlgOptGeneralPage::BuildLayout(CLayout* l) {
  float labelWidth = 0;
  // Every label cell gets the width of the widest label plus 10, which lines the controls up. With
  // a widest label of 120 each cell is at least 130 wide.
  for (const DlgGenRow& row : kDlgGenRows)
    if (const FrId label = Child(row.label)) labelWidth = std::max(labelWidth, FrGetPreferredSize(label, {0, 0}).x);
  labelWidth += kDlgGenLabelExtra;
  CtlLayoutBeginColumn(l, CTL_ALIGN_NONE, CTL_ALIGN_NONE, 0);
  CtlLayoutAddFrame(l, DLG_OPT_GEN_HEADER, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddSpace(l, kDlgGenGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
  for (const DlgGenRow& row : kDlgGenRows) {
    CtlLayoutBeginRow(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
    CtlLayoutBeginColumn(l, CTL_ALIGN_LEFT, CTL_ALIGN_VCENTRE, 1)->SetSize(labelWidth, 0, CTL_SIZE_AT_LEAST);
    CtlLayoutAddFrame(l, row.label, CTL_ALIGN_LEFT, CTL_ALIGN_VCENTRE, 1);
    CtlLayoutEndGroup(l);
    CtlLayoutAddFrame(l, row.control, CTL_ALIGN_HFILL, CTL_ALIGN_VCENTRE, 1);
    CtlLayoutEndGroup(l);
  }
  for (int32_t id : kDlgGenCheckOrder) {
    // Skipping comes before the gap is added, so a box that was not created leaves no double
    // space.
    if (!Child(id)) continue;
    CtlLayoutAddSpace(l, kDlgGenGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
    CtlLayoutAddFrame(l, id, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  }
  CtlLayoutEndGroup(l);
}

// The language's name in the interface language; another language's with
// its own name beside it once that has arrived.
const wchar* DlgOptGeneralPage::ItemText(uint32_t language) const {
  const wchar* name = TextFromId(LangGetNameTextId(language));
  // The range test must stand before the lookup in `names`, which has entries for languages 0 to
  // 10 alone.
  if (language == UiLangGetEffective(UI_LANG_TEXT) || language >= kDlgGenNamedLanguages ||
      names[language].Count() < 2)
    return name;
  return TextFormatId(kDlgGenOtherLanguageText, 10, name, 7, names[language].Data(), 0);
}

// Rebuilds both lists from nothing, so it may be called repeatedly: at creation, on name answers
// once all are in, and after a font change. Clearing loses the selection, hence the selects at the
// end.
void DlgOptGeneralPage::FillLanguages() {
  const FrId text = Child(DLG_OPT_GEN_LANGUAGE), audio = Child(DLG_OPT_GEN_AUDIO_LANGUAGE);
  CtlDropListClear(text);
  CtlDropListClear(audio);
  // Added first so that it sits at position 0; AudioLanguageChosen selects it by that position.
  CtlDropListAddItem(audio, TextFromId(kDlgGenSameAsTextText), kDlgGenSameAsText);
  for (uint32_t position = 0; position < LANG_COUNT; ++position) {
    const uint32_t language = LangGetOrdered(position);
    if (language == kDlgGenNeverOffered) continue;
    if (UiLangIsAllowed(language, UI_LANG_TEXT)) CtlDropListAddItem(text, ItemText(language), language);
    // Audio needs one condition more than text: the language must also be supported. A language
    // can thus appear in the first list and be absent from the second.
    if (LangIsSupported(language) && UiLangIsAllowed(language, UI_LANG_AUDIO))
      CtlDropListAddItem(audio, ItemText(language), language);
  }
  Select(DLG_OPT_GEN_LANGUAGE, UiLangGetEffective(UI_LANG_TEXT));
  // With matching on, the extra entry is selected, not the language itself, even though both would
  // sound the same.
  if (PrGetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT)) Select(DLG_OPT_GEN_AUDIO_LANGUAGE, kDlgGenSameAsText);
  else Select(DLG_OPT_GEN_AUDIO_LANGUAGE, UiLangGetEffective(UI_LANG_AUDIO));
}

// Explains a refusal in a message box. A reason other than territory or store shows nothing.
void DlgOptGeneralPage::Refuse(uint32_t language, uint32_t reason) {
  uint32_t text = 0;
  if (reason == UI_LANG_REFUSED_TERRITORY) text = kDlgGenRefusedTerritoryText;
  else if (reason == UI_LANG_REFUSED_STORE) text = kDlgGenRefusedStoreText;
  if (!text) return;
  UiMessageBoxCreate(frameId, kDlgGenMessageBox,
                     TextFormatId(text, 10, TextFromId(LangGetNameTextId(language)), 0), 0, 0);
}

// Applies the choice in the text list. The list already shows the new item at this point, so a
// refusal has to move it back.
void DlgOptGeneralPage::TextLanguageChosen() {
  const FrId list = Child(DLG_OPT_GEN_LANGUAGE);
  const int32_t item = CtlDropListGetSelection(list);
  if (item < 0) return;
  const uint32_t language = CtlDropListGetItemData(list, item);
  // Choosing the language in use ends here, and so would a notice caused by the page's own
  // selecting.
  if (language == UiLangGetEffective(UI_LANG_TEXT)) return;
  uint32_t reason = 0;
  if (!UiLangTrySet(language, UI_LANG_TEXT, &reason)) {
    Select(DLG_OPT_GEN_LANGUAGE, UiLangGetEffective(UI_LANG_TEXT));
    Refuse(language, reason);
    return;
  }
  // Audio follows the text while matching is on. No reason is requested, so the audio part brings
  // up no message.
  if (PrGetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT)) UiLangTrySet(language, UI_LANG_AUDIO);
}

// Handles two settings at once: whether audio matches the text, and which language is spoken. The
// old matching state is kept in `wasSameAsText` for the way back.
void DlgOptGeneralPage::AudioLanguageChosen() {
  const FrId list = Child(DLG_OPT_GEN_AUDIO_LANGUAGE);
  const int32_t item = CtlDropListGetSelection(list);
  if (item < 0) return;
  const uint32_t chosen = CtlDropListGetItemData(list, item);
  const bool sameAsText = chosen == kDlgGenSameAsText;
  const bool wasSameAsText = PrGetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT) != 0;
  if (sameAsText && wasSameAsText) return;
  // Written before the language is tried; both refusal branches below set it again.
  PrSetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT, sameAsText);
  const uint32_t language = sameAsText ? UiLangGetEffective(UI_LANG_TEXT) : chosen;
  // Going from matching to the same language chosen by itself changes the preference and nothing
  // else, since the spoken language is already right.
  if (language == UiLangGetEffective(UI_LANG_AUDIO)) return;
  uint32_t reason = 0;
  if (UiLangTrySet(language, UI_LANG_AUDIO, &reason)) return;
  if (wasSameAsText) {
    PrSetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    // Position 0 is the same-as-text entry, as FillLanguages adds it first.
    CtlSendMsg81(list, 0);
  } else {
    // A refused same-as-text leaves the audio language as it was, chosen on its own.
    PrSetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT, 0);
    Select(DLG_OPT_GEN_AUDIO_LANGUAGE, UiLangGetEffective(UI_LANG_AUDIO));
  }
  // Names the language that was tried. After a refused same-as-text that is the text language, not
  // the entry's special value.
  Refuse(language, reason);
}

// The old layout must be cleared first, or the groups would be added a second time. The flag falls
// last, so on a timer run the placement notices raised meanwhile set no new timer.
void DlgOptGeneralPage::Relayout() {
  CtlLayoutClear(&layout);
  BuildLayout(&layout);
  FrRequestLayout(frameId);
  FrRefreshPlacement(frameId);
  relayoutPending = false;
}

uint32_t DlgOptGeneralPage::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_TEXT_READY: {
      const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p1);
      EDASSERTMSG(rec->key < kDlgGenNamedLanguages, "DlgOptGeneral.cpp: a language name out of range");
      // Repeats the assertion's test as a real check, because the key indexes `names` directly.
      if (rec->key >= kDlgGenNamedLanguages) return 0;
      Array<wchar>& name = names[rec->key];
      // A repeated answer replaces the earlier name instead of being appended to it.
      name.SetCount(0);
      for (const wchar* c = rec->text ? rec->text : u""; *c; ++c) name.Add(*c);
      // Makes the count the number of letters plus one: a name of seven letters counts 8, and a
      // null or empty text counts 1.
      name.Add(0);
      if (NamesComplete()) {
        FrEnable(Child(DLG_OPT_GEN_LANGUAGE), true);
        FrEnable(Child(DLG_OPT_GEN_AUDIO_LANGUAGE), true);
        FillLanguages();
      }
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      const float* sized = reinterpret_cast<const float*>(p1);
      const FrRect client = {0, 0, sized[0], sized[1]};
      CtlLayoutApply(&layout, &client);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      PtSizeFromLayout(this, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case FR_MSG_TIMER:
      if (reinterpret_cast<const FrTimerRec*>(p1)->id == kDlgGenRelayoutTimer) Relayout();
      return 0;
    // A new font changes the label widths, so the layout is measured again at once, without the
    // timer.
    case FR_BCAST_FONT_SET:
      FillLanguages();
      Relayout();
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      break;
    default:
      return 0;
  }
  const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
  // A child that has been placed may have a new size. The header and ids above it are left out.
  if (note->code == kDlgGenNotifyPlaced && note->childId >= 0 && note->childId < DLG_OPT_GEN_HEADER) {
    if (!relayoutPending) {
      relayoutPending = true;
      // With a delay of 0 the relayout runs from a timer message, not inside the child's notice.
      // Ten notices before it fires still give one relayout.
      FrSetTimer(frameId, kDlgGenRelayoutTimer, 0);
    }
    return 0;
  }
  for (const DlgGenCheck& check : kDlgGenChecks) {
    if (check.id != note->childId) continue;
    // The reverse of the setup in OnCreate: ticking inverted box 7 gives true != true, so
    // preference 23 is stored as off. Other codes from a box are dropped.
    if (note->code == CTL_NOTIFY_BTN_CHECKED || note->code == CTL_NOTIFY_BTN_UNCHECKED)
      PrSetBool(check.pref, (note->code == CTL_NOTIFY_BTN_CHECKED) != check.inverted);
    return 0;
  }
  for (const DlgGenSlider& s : kDlgGenSliders) {
    if (s.id != note->childId || note->code != kDlgGenNotifySliderDone) continue;
    // Filled in by message 72. Starting at `low` keeps the stored number in range should nothing
    // be written.
    int32_t value = s.low;
    CtlSendMsg(Child(s.id), 72, reinterpret_cast<uintptr_t>(&value));
    PrSetValue(s.pref, uint32_t(value));
    // The two camera settings also act on the running game; the floater scale is just stored.
    if (s.id == DLG_OPT_GEN_CAMERA_FOV) GmApiSetCameraFov(float(value));
    if (s.id == DLG_OPT_GEN_CAMERA_RATE) GmApiSetCameraRate(float(value) * kDlgGenCameraRateScale);
    return 0;
  }
  // From here on the notices that matter come from the drop lists.
  if (note->code != kDlgGenNotifyChanged) return 0;
  switch (note->childId) {
    case DLG_OPT_GEN_LANGUAGE:
      TextLanguageChosen();
      break;
    case DLG_OPT_GEN_AUDIO_LANGUAGE:
      AudioLanguageChosen();
      break;
    case DLG_OPT_GEN_FILTER: {
      // The position serves as the level, because the items were added in level order.
      const int32_t level = CtlDropListGetSelection(Child(DLG_OPT_GEN_FILTER));
      if (level < 0) break;
      PrSetChatFilterLevel(uint32_t(level));
      // Sent after the preference is written, so a listener that reads the preference finds the
      // new level.
      GameEvtSend<GameEvtUiChatFilterChanged>(uint32_t(level));
      break;
    }
    case DLG_OPT_GEN_CLOCK: {
      const int32_t item = CtlDropListGetSelection(Child(DLG_OPT_GEN_CLOCK));
      if (item >= 0) PrSetValue(PR_VALUE_CLOCK_MODE, uint32_t(item));
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

// The page's one name outside the unnamed namespace, with the signature of a frame procedure like
// those given to FrCreate above.
uint32_t DlgOptGeneralProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<DlgOptGeneralPage>::Proc(msg, p1, p2);
}
