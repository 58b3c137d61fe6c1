// The stylist: four swatch pickers (hair style, hair colour, face, skin) and
// a height slider over the player's look, a sex toggle and a headgear
// toggle, all shown on a turning preview. Apply spends a styling credit
// after a confirmation and sends the new look to the character client.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <iterator>

namespace {

constexpr uint32_t kGmHairCheckStyle = 0x8100, kGmHairButtonStyle = 0x20000, kGmHairPreviewStyle = 0x1040;
constexpr uint32_t kGmHairConfirmStyle = 0x254000, kGmHairInfoStyle = 0x88000;
// The first three are the messages given to the dialog buttons. The last is the notification code
// that OnChildNotify takes as the player's agreement.
constexpr uint32_t kGmHairMsgYes = 78, kGmHairMsgNo = 76, kGmHairMsgOk = 77, kGmHairNotifyYes = 11;
constexpr uint32_t kGmHairSliderSet = 71, kGmHairNotifySlider = 7;
// Text ids.
constexpr uint32_t kGmHairTextSex = 84439, kGmHairTextHelm = 84440, kGmHairTextApply = 87740,
                   kGmHairTextCancel = 24, kGmHairTextRandom = 34, kGmHairTextInfo = 87540,
                   kGmHairTextNoCredit = 87739, kGmHairTextCost = 87541, kGmHairTextCostExtended = 87542,
                   kGmHairTextConfirm = 87543, kGmHairTextConfirmExtended = 87544, kGmHairTextYes = 25,
                   kGmHairTextNo = 26, kGmHairTextOk = 23, kGmHairTextRefused = 87741;

struct GmHairLabel {
  const wchar* name;
  uint32_t text;
};
// Entry i becomes child GM_STYLIST_LABEL_FIRST + i, so the order here fixes the child ids of the
// labels.
constexpr GmHairLabel kGmHairLabels[] = {{u"FaceLabel", 84436},
                                         {u"StyleLabel", 84434},
                                         {u"ColorLabel", 84435},
                                         {u"ScaleLabel", 84438},
                                         {u"SkinColorLabel", 84437}};

// A picker's child id, the preview message of its choice and its field.
struct GmHairChoiceRow {
  int32_t picker;
  const wchar* name;
  uint32_t field, previewMsg;
};
// The order matters to Random, which uses one index for both this table and its own array of
// counts.
constexpr GmHairChoiceRow kGmHairChoices[] = {
    {GM_STYLIST_PICK_HAIR_STYLE, u"HairStylePicker", GM_STYLIST_FIELD_HAIR_STYLE, GM_PREVIEW_HAIR_STYLE},
    {GM_STYLIST_PICK_HAIR_COLOUR, u"HairColorPicker", GM_STYLIST_FIELD_HAIR_COLOUR, GM_PREVIEW_HAIR_COLOUR},
    {GM_STYLIST_PICK_FACE, u"FacePicker", GM_STYLIST_FIELD_FACE, GM_PREVIEW_FACE},
    {GM_STYLIST_PICK_SKIN, u"SkinColorPicker", GM_STYLIST_FIELD_SKIN, GM_PREVIEW_SKIN},
};

// Raised on attach and lowered on detach. The asserts at both ends hold it to one window at a
// time.
uint32_t s_gmHairLive = 0;

// Keeps two looks side by side: current_, the packed word read once on attach, and choices_, what
// the player has picked since. Each input goes through Select, SelectHeight or SexToggle, which
// store the choice and pass it to the preview, and then UpdateCost compares the two looks. Nothing
// is sent to the character client until Confirmed packs both into a new word.
class GmHairStyle : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    EDASSERTMSG(s_gmHairLive == 0, "HairStyle: a second window");
    ++s_gmHairLive;
    Button(GM_STYLIST_SEX, kGmHairCheckStyle, u"CheckboxGender", kGmHairTextSex);
    Button(GM_STYLIST_HELM, kGmHairCheckStyle, u"CheckboxHelm", kGmHairTextHelm);
    Button(GM_STYLIST_APPLY, kGmHairButtonStyle, u"Apply", kGmHairTextApply);
    Button(GM_STYLIST_CANCEL, kGmHairButtonStyle, u"Cancel", kGmHairTextCancel);
    Button(GM_STYLIST_RANDOM, kGmHairButtonStyle, u"Random", kGmHairTextRandom);
    FrCreate(frameId, kGmHairPreviewStyle, GM_STYLIST_PREVIEW, GmStylistPreviewProc, 0, u"Preview");
    for (uint32_t i = 0; i < std::size(kGmHairLabels); ++i)
      FrCreate(frameId, 0, GM_STYLIST_LABEL_FIRST + int32_t(i), CtlTextProc,
               reinterpret_cast<uintptr_t>(TextFromId(kGmHairLabels[i].text)), kGmHairLabels[i].name);
    FrCreate(frameId, 0, GM_STYLIST_INFO, CtlTextMlProc, 0, u"InfoText");
    const FrId cost = FrCreate(frameId, 0, GM_STYLIST_COST, CtlTextMlProc, 0, u"CostText");
    FrShow(cost, 0);
    for (const GmHairChoiceRow& row : kGmHairChoices)
      FrCreate(frameId, 0, row.picker, GmStylistPickerProc, row.field, row.name);
    // The slider receives a pointer to this local, so the range can be read through it only until
    // OnAttach returns.
    const CtlSliderRange range = {0, int32_t(GM_STYLIST_HEIGHT_HIGHEST)};
    FrCreate(frameId, 0, GM_STYLIST_HEIGHT, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&range), u"SizeSlider");
    FrApplyForm(frameId, u"GmView-Hair");

    // Must come before the steps below: Highest takes the profession and sex from this word, and
    // Select clamps against the limits that Highest stores.
    current_ = GmStylistPeersGet().Appearance();
    Highest();
    for (const GmHairChoiceRow& row : kGmHairChoices) {
      FrSendMsg(Child(row.picker), GM_PICKER_COUNT, HighestOf(row.field), 0);
      FrSendMsg(Child(row.picker), GM_PICKER_BASE, PickerBase(), 0);
    }
    choices_ = GmStylistChoices{};
    // Starting from the player's own values leaves Changed false, and so Apply disabled, unless
    // clamping had to alter one of them.
    for (const GmHairChoiceRow& row : kGmHairChoices) Select(row.field, ChCliUnpackField(row.field, current_));
    SelectHeight(CurrentHeight());
    UpdateCost();
    // Sent last, once each picker has its count, base word and selection.
    for (const GmHairChoiceRow& row : kGmHairChoices) FrSendMsg(Child(row.picker), GM_PICKER_REBUILD, 0, 0);
  }
  void OnDetach() override {
    EDASSERTMSG(s_gmHairLive == 1, "HairStyle: a window gone that was not made");
    --s_gmHairLive;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_STYLIST_APPLY:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Apply();
        return;
      case GM_STYLIST_CANCEL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) FrDestroy(frameId);
        return;
      case GM_STYLIST_RANDOM:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Random();
        return;
      case GM_STYLIST_SEX:
        if (n->code == CTL_NOTIFY_BTN_CHECKED || n->code == CTL_NOTIFY_BTN_UNCHECKED)
          SexToggle(n->code == CTL_NOTIFY_BTN_CHECKED);
        return;
      case GM_STYLIST_HELM:
        // Headgear goes to the preview alone. It is not kept in choices_, so it neither counts as
        // a change nor reaches the word that is sent.
        if (n->code == CTL_NOTIFY_BTN_CHECKED || n->code == CTL_NOTIFY_BTN_UNCHECKED)
          FrSendMsg(Child(GM_STYLIST_PREVIEW), GM_PREVIEW_HELM, n->code == CTL_NOTIFY_BTN_CHECKED, 0);
        return;
      case GM_STYLIST_HEIGHT:
        if (n->code == kGmHairNotifySlider || n->code == GM_STYLIST_NOTIFY_CHOSEN) {
          // A negative position turns into a very large unsigned number here, for example -1 into
          // 0xFFFFFFFF, and is left to the clamp in SelectHeight.
          SelectHeight(uint32_t(int32_t(n->p1)));
          UpdateCost();
        }
        return;
      case GM_STYLIST_DIALOG:
        // The confirmation and the refusal use the same child id, so confirming_ tells which of
        // them is answering.
        if (n->code == kGmHairNotifyYes && confirming_) Confirmed();
        return;
      default: break;
    }
    for (const GmHairChoiceRow& row : kGmHairChoices)
      if (n->childId == row.picker && n->code == GM_STYLIST_NOTIFY_CHOSEN) {
        Select(row.field, uint32_t(n->p1));
        UpdateCost();
      }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Button(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    const FrId b = FrCreate(frameId, style, id, UiCtlBtnProc, 0, name);
    CtlBtnSetText(b, TextFromId(text));
  }

  // The sex the player would have after applying. With the toggle on, a stored 1 gives 0 and a
  // stored 0 gives 1.
  uint32_t Sex() const {
    const uint32_t sex = ChCliUnpackField(GM_STYLIST_FIELD_SEX, current_);
    return choices_.sexToggle ? (sex ? 0 : 1) : sex;
  }
  uint32_t Profession() const { return ChCliUnpackField(GM_STYLIST_FIELD_PROFESSION, current_); }
  // Turns the stored height into a slider position by moving it half of the sixteen steps: stored
  // 0 gives 8, stored 7 gives 15, stored 8 wraps to 0 and stored 15 gives 7.
  uint32_t CurrentHeight() const { return (ChCliUnpackField(GM_STYLIST_FIELD_HEIGHT, current_) + 8) & 0xF; }
  // The word the pickers vary: the current one with the chosen sex.
  uint32_t PickerBase() const {
    // The pending face, hair, skin and height stay out of this word, so the base needs sending
    // again only when the sex toggle changes.
    GmStylistChoices sexOnly;
    sexOnly.sexToggle = choices_.sexToggle;
    return GmStylistCompose(current_, sexOnly);
  }
  // The limits depend on profession and sex, so this has to run again after each change of the
  // toggle and before any Select that follows it.
  void Highest() { highest_ = GmStylistHighestOf(Profession(), Sex()); }
  uint32_t HighestOf(uint32_t field) const {
    switch (field) {
      case GM_STYLIST_FIELD_FACE: return highest_.face;
      case GM_STYLIST_FIELD_HAIR_COLOUR: return highest_.hairColour;
      case GM_STYLIST_FIELD_HAIR_STYLE: return highest_.hairStyle;
      default: return highest_.skin;
    }
  }
  // Gives a reference into choices_ so that Select can write through it. Its cases must match
  // those of HighestOf, or a choice would be clamped to another field's limit; in both, any other
  // field falls to skin.
  uint32_t& ChoiceOf(uint32_t field) {
    switch (field) {
      case GM_STYLIST_FIELD_FACE: return choices_.face;
      case GM_STYLIST_FIELD_HAIR_COLOUR: return choices_.hairColour;
      case GM_STYLIST_FIELD_HAIR_STYLE: return choices_.hairStyle;
      default: return choices_.skin;
    }
  }

  // Stores the clamped value and sends that same value to the preview and the picker, so all three
  // agree. The cost is left to the caller, which lets a run of several selections end in a single
  // UpdateCost.
  void Select(uint32_t field, uint32_t value) {
    const uint32_t v = GmStylistClampChoice(value, HighestOf(field));
    ChoiceOf(field) = v;
    for (const GmHairChoiceRow& row : kGmHairChoices)
      if (row.field == field) {
        FrSendMsg(Child(GM_STYLIST_PREVIEW), row.previewMsg, v, 0);
        FrSendMsg(Child(row.picker), GM_PICKER_SELECT, v, 0);
      }
  }
  void SelectHeight(uint32_t value) {
    choices_.height = GmStylistClampChoice(value, GM_STYLIST_HEIGHT_HIGHEST);
    FrSendMsg(Child(GM_STYLIST_PREVIEW), GM_PREVIEW_HEIGHT, choices_.height, 0);
    FrSendMsg(Child(GM_STYLIST_HEIGHT), kGmHairSliderSet, choices_.height, 0);
  }

  bool Changed() const {
    // A changed sex is enough by itself, even when every other choice equals the current look.
    if (choices_.sexToggle) return true;
    const GmStylistChoices& c = choices_;
    // Height is compared as a slider position on both sides: a stored 0 counts as unchanged while
    // the choice is 8.
    return c.face != ChCliUnpackField(GM_STYLIST_FIELD_FACE, current_) ||
           c.hairColour != ChCliUnpackField(GM_STYLIST_FIELD_HAIR_COLOUR, current_) ||
           c.hairStyle != ChCliUnpackField(GM_STYLIST_FIELD_HAIR_STYLE, current_) ||
           c.skin != ChCliUnpackField(GM_STYLIST_FIELD_SKIN, current_) || c.height != CurrentHeight();
  }
  // Extended when the sex changes or no ordinary credit is left.
  uint32_t CreditKind() const {
    // The answer can be the extended kind even when the player has none of either, so Apply still
    // has to check that the credit exists.
    return choices_.sexToggle || !GmStylistPeersGet().Feature(GM_STYLIST_CREDIT) ? GM_STYLIST_CREDIT_EXTENDED
                                                                                 : GM_STYLIST_CREDIT;
  }

  void UpdateCost() {
    GmStylistPeers& peers = GmStylistPeersGet();
    const uint32_t ordinary = peers.Feature(GM_STYLIST_CREDIT), extended = peers.Feature(GM_STYLIST_CREDIT_EXTENDED);
    CtlTextMlSetText(Child(GM_STYLIST_INFO), ordinary || extended
                                                 ? TextFormatId(kGmHairTextInfo, 1, ordinary, 2, extended, 0)
                                                 : TextFromId(kGmHairTextNoCredit));
    const bool changed = Changed();
    const FrId cost = Child(GM_STYLIST_COST);
    if (changed)
      CtlTextMlSetText(cost, TextFromId(CreditKind() == GM_STYLIST_CREDIT_EXTENDED ? kGmHairTextCostExtended
                                                                                  : kGmHairTextCost));
    FrShow(cost, changed ? 1 : 0);
    // Depends on a change only, not on credit. A player without credit can still press Apply and
    // is then shown the refusal.
    FrEnable(Child(GM_STYLIST_APPLY), changed ? 1 : 0);
  }

  void Random() {
    GmStylistPeers& peers = GmStylistPeersGet();
    // Counts follow the pending sex, so a toggle that is not yet applied already decides what can
    // be drawn.
    const GmStylistCounts c = GmStylistCountsOf(Profession(), Sex());
    // Same order as kGmHairChoices.
    const uint32_t counts[4] = {c.hairStyle, c.hairColour, c.face, c.skin};
    for (uint32_t i = 0; i < std::size(kGmHairChoices); ++i) {
      // A zero count would make the remainder below a division by zero. The field is logged and
      // keeps its present choice.
      if (!counts[i]) {
        GmStylistLogOnce("HairStyle: Random with no choices for a field", kGmHairChoices[i].field);
        continue;
      }
      // The remainder keeps the draw between 0 and count - 1: a draw of 21 with a count of 8
      // selects 5. Sex and height are not drawn.
      Select(kGmHairChoices[i].field, peers.Random() % counts[i]);
    }
    UpdateCost();
  }

  void SexToggle(bool on) {
    // Stored first because Highest and PickerBase both read the toggle.
    choices_.sexToggle = on;
    FrSendMsg(Child(GM_STYLIST_PREVIEW), GM_PREVIEW_SEX, on ? 1 : 0, 0);
    Highest();
    for (const GmHairChoiceRow& row : kGmHairChoices) FrSendMsg(Child(row.picker), GM_PICKER_COUNT, HighestOf(row.field), 0);
    // Selects each pending choice again so that it is clamped to the new sex's limits and sent
    // afresh to the preview and picker.
    for (const GmHairChoiceRow& row : kGmHairChoices) Select(row.field, ChoiceOf(row.field));
    SelectHeight(choices_.height);
    UpdateCost();
    for (const GmHairChoiceRow& row : kGmHairChoices) FrSendMsg(Child(row.picker), GM_PICKER_BASE, PickerBase(), 0);
  }

  void Apply() {
    GmStylistPeers& peers = GmStylistPeersGet();
    const uint32_t kind = CreditKind();
    // Developer mode opens the confirmation even without the credit.
    if (peers.Feature(kind) || peers.DeveloperMode()) {
      confirming_ = true;
      UiCtlOpenMsgDialog(
          frameId, GM_STYLIST_DIALOG, kGmHairConfirmStyle, UiCtlMsgDlgProc,
          TextFromId(kind == GM_STYLIST_CREDIT ? kGmHairTextConfirm : kGmHairTextConfirmExtended),
          {{kGmHairMsgYes, kGmHairTextYes}, {kGmHairMsgNo, kGmHairTextNo}});
      return;
    }
    // Cleared so that no answer from this dialog can reach Confirmed, even after an earlier
    // confirmation was declined.
    confirming_ = false;
    UiCtlOpenMsgDialog(frameId, GM_STYLIST_DIALOG, kGmHairInfoStyle, UiCtlMsgDlgProc, TextFromId(kGmHairTextRefused),
                       {{kGmHairMsgOk, kGmHairTextOk}});
  }

  void Confirmed() {
    GmStylistPeers& peers = GmStylistPeersGet();
    peers.SendAppearance(GmStylistCompose(current_, choices_));
    peers.PlaySound(GM_STYLIST_SOUND_APPLY);
    // Kept last, since no member may be relied on once the window's own frame is destroyed.
    FrDestroy(frameId);
  }

  uint32_t current_ = 0;
  GmStylistChoices choices_;
  GmStylistHighest highest_{};
  bool confirming_ = false;
};

// Exists for its initializer, which registers the window procedure during static initialization.
// The comma expression only supplies a value for the bool.
const bool s_gmHairFilled = (GmWindowsFill({.HairStyleProc = HairStyleProcOwn}), true);

}  // namespace

uint32_t HairStyleProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmHairStyle>(msg, p1, p2);
}
