// The skill place dialog: a skill the player just gained, the eight slots of
// the skill bar to put it in, and the answer (the chosen slot, or none).
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

constexpr uint32_t kGmPlaceStyleEquip = 0x24000, kGmPlaceStyleCancel = 0x20000;
constexpr uint32_t kGmPlaceTextStyleTitle = 8;
constexpr uint32_t kGmPlaceCardLook = 2;  // the card's raised panel
// Added to the slot's own height when Choose places the marker: an icon at y 100 that is 48 high
// puts the marker at y 150.
constexpr float kGmPlaceChosenGap = 2;
constexpr uint32_t kGmZoomTipFrameAlign = 12, kGmZoomTipAlign = 3;
constexpr float kGmZoomTipOffset = -4;
constexpr int32_t kGmZoomLayerOver = 1, kGmZoomLayerIdle = 0;
// The slot icons' names, which the forms place.
constexpr const wchar* kGmPlaceSlotNames[GM_PLACE_SLOTS] = {u"SkillIcon1", u"SkillIcon2", u"SkillIcon3",
                                                             u"SkillIcon4", u"SkillIcon5", u"SkillIcon6",
                                                             u"SkillIcon7", u"SkillIcon8"};

// The children hold what is on screen, while chosen_ and answered_ hold the dialog's state. A
// mouse press on a slot goes through Choose, which moves the marker and enables Equip. Equip
// answers with chosen_ and destroys the frame, and Cancel goes by way of the close query.
// RefreshSlots redraws the bar without touching chosen_, so a bar change during the dialog keeps
// the player's choice.
class GmSkillPlace : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtCharSkillOwnedRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "DlgSkillPlace: created without its skill");
    // Without a record the defaults stand, skill 0 and not owned, and the rest of the method still
    // builds a whole dialog from them. owned_ then picks the texts and the form, so it has to be
    // set before the first Text call that depends on it.
    if (rec) skill_ = GmSkIdOrNone(rec->skill), owned_ = rec->owned != 0;
    FrAddHandler(frameId, CtlDefProc, 0);
    const uint32_t player = ChCliGetPlayerChar();
    const FrId title = Text(GM_PLACE_TITLE, u"TxtTitle", GM_PLACE_TEXT_TITLE);
    FrSetTextStyle(title, kGmPlaceTextStyleTitle);
    Text(GM_PLACE_LEARNED, u"TxtLearned", owned_ ? GM_PLACE_TEXT_LEARNED : GM_PLACE_TEXT_NEW_LEARNED);
    const FrId card = FrCreate(frameId, 0, GM_PLACE_CARD, GmCtlSkCardProc, 0, u"SkillInfo");
    FrSendMsg(card, GM_SKCARD_OWNER, player, 0);
    FrSendMsg(card, GM_SKCARD_SKILL, skill_, 0);
    FrAddHandler(card, UiWindowBackgroundProc, kGmPlaceCardLook);
    Text(GM_PLACE_NO_ROOM, u"TxtNoRoom", owned_ ? GM_PLACE_TEXT_NO_ROOM : GM_PLACE_TEXT_NEW_NO_ROOM);
    if (owned_) Text(GM_PLACE_LATER, u"TxtLater", GM_PLACE_TEXT_LATER);
    const FrId equip = FrCreate(frameId, kGmPlaceStyleEquip, GM_PLACE_EQUIP, UiCtlBtnProc, 0, u"BtnEquip");
    CtlBtnSetText(equip, TextFromId(owned_ ? GM_PLACE_TEXT_EQUIP : GM_PLACE_TEXT_NEW_EQUIP));
    // Disabled until Choose runs, which is what keeps the Equip branch of OnChildNotify from
    // answering with no slot.
    FrEnable(equip, 0);
    const FrId cancel = FrCreate(frameId, kGmPlaceStyleCancel, GM_PLACE_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextFromId(owned_ ? GM_PLACE_TEXT_CANCEL : GM_PLACE_TEXT_NEW_CANCEL));
    const FrId border = FrCreate(frameId, 0, GM_PLACE_BORDER, UiWindowBackgroundProc, 0, u"IconBorder");
    FrSetMouseMask(border, 0, ~0u);
    // Below the slots it frames, which lie on layer 0 (1 while zoomed).
    FrSetLayer(border, -1);
    // This child has no name, unlike those the forms place. It stays hidden until Choose gives it
    // a rectangle next to the chosen slot, and it shows the gained skill.
    const FrId chosen = FrCreate(frameId, 0, GM_PLACE_CHOSEN, GmCtlSkImageProc, 0, nullptr);
    FrShow(chosen, 0);
    FrSendMsg(chosen, GM_SKIMG_SKILL, skill_, 0);
    // The ids run on from GM_PLACE_SLOT_FIRST in bar order, so a child's id less that first id is
    // its slot index. Choose and RefreshSlots both rely on this.
    for (uint32_t slot = 0; slot < GM_PLACE_SLOTS; ++slot)
      FrCreate(frameId, 0, GM_PLACE_SLOT_FIRST + int32_t(slot), GmSkZoomIconProc, 0, kGmPlaceSlotNames[slot]);
    // The form places children by name, so it is applied once they have all been created.
    FrApplyForm(frameId, owned_ ? GM_PLACE_FORM_OWNED : GM_PLACE_FORM_NOT_OWNED);
    FrListen(frameId, GameEvtCharSkillBarChanged::kNumber);
    RefreshSlots();
  }

  // Every close but the equip button's answers "no slot".
  void OnCloseQuery(uintptr_t) override { Answer(GM_PLACE_NO_SLOT); }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->code == FR_NOTIFY_MOUSE_DOWN && n->childId >= GM_PLACE_SLOT_FIRST && n->childId <= GM_PLACE_SLOT_LAST) {
      // The range test above lets Choose subtract the first id without wrapping below zero.
      Choose(n->childId);
    } else if (n->code == kGmDlgNotifyClick && n->childId == GM_PLACE_EQUIP) {
      EDASSERTMSG(chosen_ != GM_PLACE_NO_SLOT, "DlgSkillPlace: equip without a chosen slot");
      // The answer goes out before the frame is destroyed, and it sets answered_, so a close query
      // that follows sends nothing more.
      Answer(chosen_);
      FrDestroy(frameId);
    } else if (n->code == kGmDlgNotifyClick && n->childId == GM_PLACE_CANCEL) {
      // Cancel does not answer here. It leaves through FrClose so that OnCloseQuery gives the
      // answer, as for other closes.
      FrClose(frameId);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtCharSkillBarChanged::kNumber &&
        GameEvtRecordOf<GameEvtCharSkillBarChanged>(p)->agent == ChCliGetPlayerChar())
      RefreshSlots();
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  FrId Text(int32_t id, const wchar* name, uint32_t text) {
    const FrId frame = FrCreate(frameId, 0, id, CtlTextProc, 0, name);
    CtlTextSetText(frame, TextFromId(text));
    return frame;
  }

  // Sends a skill to all eight icons, 0 for an empty slot. The zero must be sent too: it is what
  // makes GmSkZoomIconProc remove the tooltip of a slot that has just been emptied.
  void RefreshSlots() const {
    const uint32_t player = ChCliGetPlayerChar();
    // Before the player has an agent the bar is empty.
    for (uint32_t slot = 0; slot < GM_PLACE_SLOTS; ++slot) {
      uint32_t copy = 0;
      const uint32_t skill = player ? GmSkIdOrNone(ChCliSkillQuery(player, slot, &copy)) : 0;
      FrSendMsg(Child(GM_PLACE_SLOT_FIRST + int32_t(slot)), GM_SKIMG_SKILL, skill, 0);
    }
  }

  void Choose(int32_t child) {
    const uint32_t slot = uint32_t(child - GM_PLACE_SLOT_FIRST);
    // A second press on the chosen slot has to stop here. Further down, the same icon would get
    // its picture switched on as the new choice and then off again as the old one.
    if (slot == chosen_) return;
    const FrId icon = Child(child);
    FrSendMsg(icon, GM_SKIMG_PICTURE5, 1, 0);
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(icon, &pos, &size, nullptr, nullptr);
    const FrId marker = Child(GM_PLACE_CHOSEN);
    FrSetRect(marker, Vec2{pos.x, pos.y + size.y + kGmPlaceChosenGap}, size);
    FrShow(marker, 1);
    // chosen_ still holds the previous slot at this point, so it is overwritten last. Going from
    // slot 2 to slot 5 switches icon 5 on, then icon 2 off, then stores 5. On the first choice
    // there is no old icon to reset.
    if (chosen_ != GM_PLACE_NO_SLOT) FrSendMsg(Child(GM_PLACE_SLOT_FIRST + int32_t(chosen_)), GM_SKIMG_PICTURE5, 0, 0);
    FrEnable(Child(GM_PLACE_EQUIP), 1);
    chosen_ = slot;
  }

  // The dialog answers once, whichever way it goes.
  void Answer(uint32_t slot) {
    if (answered_) return;
    // Set before the call, so a close that arrives while the answer is being sent is ignored as
    // well.
    answered_ = true;
    ChCliPlaceSkill(slot);
  }

  uint32_t skill_ = 0, chosen_ = GM_PLACE_NO_SLOT;
  bool owned_ = false, answered_ = false;
};

// The zoom icon's growth: margins below zero widen the client beyond the
// icon's own rectangle, and the skill icon paints its client.
void GmSkZoomMargins(FrId frame, float* margins) {
  // The margins change only under the mouse. Elsewhere the base control's values stand, which is
  // how the icon shrinks back.
  if (!margins || !FrIsMouseOver(frame)) return;
  Vec2 size{0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  // Each side moves out by the growth times the size, so the total gain is twice that. With a
  // growth of 0.25, an icon 40 wide and base margins of 0, left and right become -10 and the
  // client is 60 wide.
  margins[0] -= size.x * GM_SKZOOM_GROWTH, margins[2] -= size.x * GM_SKZOOM_GROWTH;
  margins[1] -= size.y * GM_SKZOOM_GROWTH, margins[3] -= size.y * GM_SKZOOM_GROWTH;
}

}  // namespace

uint32_t DlgSkillPlaceProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkillPlace>(msg, p1, p2);
}

// Extends GmCtlSkImageProc, named as its base in the class query. Apart from that query, messages
// handled here are also passed on, so the base still receives the skill it has to draw.
uint32_t GmSkZoomIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, GmCtlSkImageProc); return 0;
    case FR_MSG_ATTACH:
      FrSetTooltipPlacement(frame, kGmZoomTipFrameAlign, kGmZoomTipAlign, Vec2{kGmZoomTipOffset, kGmZoomTipOffset});
      break;
    case FR_MSG_MARGINS: {
      // The base goes first, since the growth is subtracted from the margins it leaves in the
      // array.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      GmSkZoomMargins(frame, reinterpret_cast<float*>(p2));
      return answer;
    }
    case FR_MSG_HOVER:
      // The grown icon reaches over its neighbours, so it is lifted a layer while the mouse is on
      // it.
      FrSetLayer(frame, p1 ? kGmZoomLayerOver : kGmZoomLayerIdle);
      FrRequestLayout(frame);  // the margins again
      break;
    case GM_SKIMG_SKILL:
      if (p1) {
        // The player's agent is read when the skill is set, so the tip carries the id that was
        // current then.
        const GmTipSkillRec tip{uint32_t(p1), 0, 0, ChCliGetPlayerChar(), 0};
        FrSetTooltip(frame, 0, GmTipSkillProc, &tip, sizeof tip);
      } else {
        FrClearTooltip(frame);
      }
      break;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
