// The play-type choice: two cards enabled by the account's campaign and PvP
// masks, restriction texts that fade in over a disabled card, and the choice
// passed to the pre-game frame.
#include "Ui/UiPvpPvmChoiceApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

constexpr UiCardSelectCreate kPvpPvmCards = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
constexpr uint32_t kPvpPvmTitleStyle = 0x24000, kPvpPvmCardStyle = 128, kPvpPvmBackStyle = 0x22000,
                   kPvpPvmNextStyle = 0x24000, kPvpPvmRestrictStyle = 0x24000;
constexpr uint32_t kPvpPvmTitleText = 379, kPvpPvmBackText = 27, kPvpPvmNextText = 28;
constexpr int32_t kPvpPvmTitleLayer = 1, kPvpPvmCardLayer = -1;
constexpr uint32_t kPvpPvmCardTextStyle = 9;
constexpr uint32_t kPvpPvmLoadFlags = 64, kPvpPvmStageOp = 0, kPvpPvmStageFlags = 384, kPvpPvmMaterialFlags = 256;
constexpr float kPvpPvmFadeSeconds = 0.5f;
// The grey face of a disabled card.
constexpr float kPvpPvmGreyBrightness = 0, kPvpPvmGreyContrast = 1.0f, kPvpPvmGreyHue = 0,
                kPvpPvmGreySaturation = 0.3f, kPvpPvmGreyValue = 0.8f;
constexpr const wchar* kPvpPvmForm = u"CharCreate-PvpPvm";

// A row's place in the table is its card index, so the fields of one row belong to one card: its
// face and label, and the text, child id and child name used when its restriction is shown.
struct PvpPvmCard {
  uint32_t face, label, restrictText;
  int32_t restrictChild;
  const wchar* restrictName;
};
// The row order has to agree with PvpPvmCardAllowed, because the same index is used for the label,
// the highlight notification and the choice told to the parent.
constexpr PvpPvmCard kPvpPvmCardRows[2] = {
    {UI_ART_PLAY_TYPE_CAMPAIGN_FACE, 380, 384, UI_PVP_PVM_PVM_RESTRICT, u"TxtPvmRestrict"},
    {UI_ART_PLAY_TYPE_PVP_FACE, 382, 85988, UI_PVP_PVM_PVP_RESTRICT, u"TxtPvpRestrict"},
};

// Index 0 asks mask A and any other index asks mask B. The masks are read on each call, so
// Highlight sees a later change while a card already built by AddCard keeps the look it was given.
bool PvpPvmCardAllowed(uint32_t index) {
  return index == 0 ? MsCliGetDerivedMaskA() != 0 : MsCliGetDerivedMaskB() != 0;
}

class UiPvpPvmChoice : public UiCtlInstance {
 public:
  void OnPaint(uintptr_t) override { UiChSelectorPaintStrip(frameId); }

  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kPvpPvmBackStyle, UI_PVP_PVM_BACK, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kPvpPvmBackText)), u"Back");
    FrCreate(frameId, kPvpPvmNextStyle, UI_PVP_PVM_NEXT, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kPvpPvmNextText)), u"Next");
    const FrId title = FrCreate(frameId, kPvpPvmTitleStyle, UI_PVP_PVM_TITLE, UiCtlTipTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kPvpPvmTitleText)), u"Title");
    FrSetLayer(title, kPvpPvmTitleLayer);
    const FrId cards = FrCreate(frameId, kPvpPvmCardStyle, UI_PVP_PVM_CARDS, UiCardSelectProc,
                                reinterpret_cast<uintptr_t>(&kPvpPvmCards), u"Cards");
    FrSetLayer(cards, kPvpPvmCardLayer);
    FrSetTextStyle(cards, kPvpPvmCardTextStyle);
    // The add record carries no index, so the cards must be added in ascending order for the
    // list's positions to match the table rows.
    for (uint32_t i = 0; i < 2; ++i) AddCard(cards, i);
    // Preselects the first card that is allowed. With mask A zero and mask B nonzero this gives 1;
    // with both zero it gives -1, meaning no card.
    const int32_t first = PvpPvmCardAllowed(0) ? 0 : PvpPvmCardAllowed(1) ? 1 : -1;
    FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, uintptr_t(first), 0);
    // Applied last, when the children made here exist. Highlight applies the same form again for a
    // text it creates later.
    FrApplyForm(frameId, kPvpPvmForm);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    switch (rec->childId) {
      case UI_PVP_PVM_CARDS:
        // The card index arrives in p2 and the highlight state in p1.
        if (rec->code == UI_CARD_SELECT_NOTIFY_HIGHLIGHT) Highlight(uint32_t(rec->p2), rec->p1 != 0);
        // A selection reported with a nonzero p1 moves on just as the Next button does, but
        // without the click sound.
        if (rec->code == UI_CARD_SELECT_NOTIFY_SELECTED && rec->p1) Next();
        return;
      case UI_PVP_PVM_BACK:
        if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
        // Disabled before the parent is told. Click is static and touches no member, so it does
        // not depend on what the parent does with this frame in the meantime.
        FrEnable(frameId, 0);
        FrNotifyParent(frameId, UI_PVP_PVM_NOTIFY_BACK, 0, 0);
        Click();
        return;
      case UI_PVP_PVM_NEXT:
        if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
        Next();
        Click();
        return;
      default:
        return;
    }
  }

  void OnShow(uintptr_t p) override {
    // Only showing the frame restarts the cards; a zero parameter does nothing.
    if (p) FrSendMsg(FrGetChild(frameId, UI_PVP_PVM_CARDS), UI_CARD_SELECT_MSG_RESTART, 0, 0);
  }

 private:
  // The loaded texture is shared through the texture cache, so a disabled
  // card greys a copy of its own and the cached one stays as it was.
  void AddCard(FrId cards, uint32_t index) {
    const PvpPvmCard& row = kPvpPvmCardRows[index];
    const bool enabled = PvpPvmCardAllowed(index);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(row.face, name);
    HGrTexture texture = GrTextureLoad(name, kPvpPvmLoadFlags);
    if (!enabled && texture) {
      HGrTexture grey = GrTextureDuplicate(texture);
      // The loaded handle is given up whether or not the copy succeeded. From here texture is
      // either the private copy or null, which is why it is tested again before the colours
      // change.
      HandleCloseSafe(texture);
      texture = grey;
      if (texture)
        GrTextureAdjustColor(texture, kPvpPvmGreyBrightness, kPvpPvmGreyContrast, kPvpPvmGreyHue,
                             kPvpPvmGreySaturation, kPvpPvmGreyValue);
    }
    const uint32_t op = kPvpPvmStageOp, stage = kPvpPvmStageFlags;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kPvpPvmMaterialFlags, 0);
    // The handle is closed only once the material has been created from it; the material's own
    // handle is likewise closed after the card has been added.
    HandleCloseSafe(texture);
    UiCardAddRec add = {enabled ? 1u : 0u, material, {0, 0, 1, 1}, {}};
    FrSendMsg(cards, UI_CARD_SELECT_MSG_ADD, reinterpret_cast<uintptr_t>(&add), 0);
    // The label finds its card by index, so it has to follow the add message for that card.
    UiCardLabelRec label = {index, 0, 0, TextFromId(row.label)};
    FrSendMsg(cards, UI_CARD_SELECT_MSG_LABEL, reinterpret_cast<uintptr_t>(&label), 0);
    HandleCloseSafe(material);
  }

  void Highlight(uint32_t index, bool highlighted) {
    // An index passed on as -1 turns into the largest unsigned value and stops here too, before it
    // can reach the two-row table.
    if (index > 1 || PvpPvmCardAllowed(index)) return;
    const PvpPvmCard& row = kPvpPvmCardRows[index];
    FrId text = FrGetChild(frameId, row.restrictChild);
    // Starting from the present opacity avoids a jump when the pointer leaves early: a text at 0.4
    // fades from 0.4 to 0, not from 1.
    float from = text ? FrGetOpacity(text) : 0;
    if (!text) {
      // Losing the highlight before a text was ever made leaves nothing to fade.
      if (!highlighted) return;
      text = FrCreate(frameId, kPvpPvmRestrictStyle, row.restrictChild, CtlTextProc,
                      reinterpret_cast<uintptr_t>(TextFromId(row.restrictText)), row.restrictName);
      FrAddHandler(text, UiCtlTipProc, 0);
      FrSetOpacity(text, 0);
      from = 0;
      FrApplyForm(frameId, kPvpPvmForm);
    }
    // A text faded to 0 is not destroyed here, so the next highlight finds it by its child id and
    // reuses it.
    FrFadeTo(text, 0, from, highlighted ? 1.0f : 0.0f, kPvpPvmFadeSeconds);
  }

  void Next() {
    // Stays -1 when the card list writes no selection, and the parent then receives -1.
    int32_t selected = -1;
    FrSendMsg(FrGetChild(frameId, UI_PVP_PVM_CARDS), UI_CARD_SELECT_MSG_SELECTED, 0, reinterpret_cast<uintptr_t>(&selected));
    FrNotifyParent(frameId, UI_PVP_PVM_NOTIFY_CHOSEN, uintptr_t(selected), 0);
  }

  static void Click() {
    wchar sound[FILE_NAME_CHARS];
    FileIdToName(UI_ART_PLAY_TYPE_CLICK_SOUND, sound);
    UiPlaySound(sound, 0);
  }
};

}  // namespace

uint32_t UiPvpPvmChoiceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiPvpPvmChoice>(msg, p1, p2);
}
