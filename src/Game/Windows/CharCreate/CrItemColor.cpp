// The body step's starting armour colours: a picker per piece the server put
// on the creation character (head, torso, legs, hands, feet), each showing
// the piece and the eight default dyes. A pick asks the context to dye the
// piece (the context debounces the requests); the head picker also carries
// the check box that shows or hides headgear on the character.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

// Frame names for one slot's picker and its label; a row's position in the table is the doll slot.
struct CrColorRow {
  const wchar* picker;
  const wchar* label;
};
const CrColorRow kCrColorRows[CR_COLOR_PICKERS] = {
    {u"Head", u"HeadLabel"}, {u"Torso", u"TorsoLabel"}, {u"Legs", u"LegsLabel"},
    {u"Hands", u"HandsLabel"}, {u"Feet", u"FeetLabel"},
};
// Covers all nine doll slots, although only the first CR_COLOR_PICKERS of them get a picker here.
constexpr uint32_t kCrColorLabelTexts[CR_DOLL_SLOTS] = {385, 386, 387, 388, 389, 390, 391, 392, 393};
constexpr uint32_t kCrColorLabelTextStyle = 8, kCrColorLabelColour = 0xFFFFEAB8u, kCrColorLabelFlags = 16;
constexpr uint32_t kCrColorShowHeadStyle = CTL_BTN_STYLE_CHECKBOX, kCrColorShowHeadText = 409,
                   kCrColorSwatchStyle = 256, kCrColorSwatchRows = 2, kCrColorIconFlags = 2;
// The dim value is an opacity, used for every picker that is neither hovered nor emphasised.
constexpr float kCrColorDim = 0.1f, kCrColorFade = 0.25f;

void CrColorPlay(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

// The headgear of a profession that wears no coloured headgear, or a head
// item of a kind that takes no dye, shows no colours.
bool CrColorProfessionBareHead(uint32_t profession) { return profession == 6 || profession == 9; }
bool CrColorItemTakesNoDye(uint32_t item) {
  // No item counts as dyeable, so an empty head slot keeps its colours on show.
  if (!item || !ItCliItemExists(item)) return false;
  const uint32_t kind = ItCliGetItemKindByte(item);
  // These are item kind bytes, not the profession numbers tested above, although the two numbers
  // are the same.
  return kind == 6 || kind == 9;
}

// One slot's picker. It never touches the creation context: choices go up as notifications, and
// the group sends back the dye and item to show.
class CrItemColorPick : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    slot_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(slot_ < CR_DOLL_SLOTS, "CrItemColor.cpp: a doll slot above 8");
    // Only the head picker gets the check box. On the others FrGetChild finds none, which
    // OnChildNotify relies on.
    if (slot_ == 0) {
      const FrId check = FrCreate(frameId, kCrColorShowHeadStyle, CR_COLOR_CHILD_SHOW_HEAD, UiCtlBtnProc, 0,
                                  u"ShowHead");
      CtlBtnSetText(check, TextFromId(kCrColorShowHeadText));
    }
    const GmItemImageCreateRec icon = {kCrColorIconFlags, 0, 0, 0};
    const FrId image =
        FrCreate(frameId, 0, CR_COLOR_CHILD_ICON, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon), u"ItemIcon");
    FrAddHandler(image, CrNoHitProc, 0);
    uint32_t dyes[CR_DEFAULT_DYES];
    for (uint32_t i = 0; i < CR_DEFAULT_DYES; ++i) dyes[i] = ConstGetDefaultDyeId(i);
    // The swatches stand in the order of the default dyes, so the index of a clicked swatch can be
    // turned back with ConstGetDefaultDyeId. The -1 starts the picker without a selection.
    const GmColorPickCreateRec colours = {dyes, 0, 0, CR_DEFAULT_DYES, kCrColorSwatchRows, -1};
    FrCreate(frameId, kCrColorSwatchStyle, CR_COLOR_CHILD_SWATCHES, GmCtlColorPickProc,
             reinterpret_cast<uintptr_t>(&colours), u"Colors");
    FrListen(frameId, GameEvtMissionConnClosed::kNumber);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (!rec) return;
    if (rec->childId == CR_COLOR_CHILD_SHOW_HEAD &&
        (rec->code == CTL_NOTIFY_BTN_CHECKED || rec->code == CTL_NOTIFY_BTN_UNCHECKED)) {
      FrNotifyParent(frameId, CR_COLOR_NOTIFY_SHOW_HEAD, rec->code == CTL_NOTIFY_BTN_CHECKED, 0);
      CrColorPlay(CR_SOUND_APPEARANCE);
      return;
    }
    if (rec->childId == CR_COLOR_CHILD_SWATCHES && rec->code == CTL_NOTIFY_BTN_CLICKED) {
      // Sends the swatch's index, not a dye id; the group does the conversion.
      FrNotifyParent(frameId, CR_COLOR_NOTIFY_DYE, slot_, rec->p1);
      // Picking a colour for the head shows the headgear.
      if (const FrId check = FrGetChild(frameId, CR_COLOR_CHILD_SHOW_HEAD)) {
        FrSendMsg(check, 71, 1, 0);
        // The parent is told directly, whatever the check box itself reports. Setting the option
        // twice does no harm, as CrContextSetFlags sends its event only on a change.
        FrNotifyParent(frameId, CR_COLOR_NOTIFY_SHOW_HEAD, 1, 0);
      }
    }
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case CR_COLOR_MSG_DYE: {
        // The message carries a dye id while the swatches select by index, so the id is searched
        // for among the defaults; -1 means it is not one of them.
        int32_t index = -1;
        for (uint32_t i = 0; i < CR_DEFAULT_DYES; ++i)
          if (ConstGetDefaultDyeId(i) == uint32_t(p)) index = int32_t(i);
        const FrId swatches = FrGetChild(frameId, CR_COLOR_CHILD_SWATCHES);
        if (index >= 0) {
          FrSendMsg(swatches, GM_COLORPICK_SELECT, uintptr_t(index), 0);
        } else {
          // For a dye outside the defaults the same colours are filled in again with selection -1,
          // which takes the mark off the former choice.
          uint32_t dyes[CR_DEFAULT_DYES];
          for (uint32_t i = 0; i < CR_DEFAULT_DYES; ++i) dyes[i] = ConstGetDefaultDyeId(i);
          const GmColorPickFillRec none = {dyes, -1};
          FrSendMsg(swatches, GM_COLORPICK_FILL, reinterpret_cast<uintptr_t>(&none), 0);
        }
        break;
      }
      case CR_COLOR_MSG_ITEM:
        ShowItem(uint32_t(p));
        break;
      case CR_COLOR_MSG_REDRAW: {
        const FrId image = FrGetChild(frameId, CR_COLOR_CHILD_ICON);
        EDASSERTMSG(image, "CrItemColor.cpp: a picker without its item image");
        if (image) FrInvalidate(image);
        break;
      }
      case GameEvtMissionConnClosed::kNumber:
        ShowItem(0);  // travelling: the creation character's items are going
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  void ShowItem(uint32_t item) {
    // Item 0 is sent with the kind for nothing, which empties the image.
    const GmItemImageItemRec rec = {0, item, item ? GM_ITIMG_KIND_ITEM : GM_ITIMG_KIND_NONE};
    FrSendMsg(FrGetChild(frameId, CR_COLOR_CHILD_ICON), GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
    // Only the head can lose its swatches. The choice is made anew for each item, so a dyeable
    // piece brings them back.
    const bool bare = slot_ == 0 && CrColorItemTakesNoDye(item);
    FrShow(FrGetChild(frameId, CR_COLOR_CHILD_SWATCHES), bare ? 0 : 1);
    FrApplyForm(frameId, bare ? u"CharCreate-ItemColorNoHelmColor"
                              : slot_ == 0 ? u"CharCreate-ItemColorPickHead" : u"CharCreate-ItemColorPick");
    FrRefreshPlacement(frameId);
  }

  uint32_t slot_ = 0;
};

// Creates the pickers and joins them to the creation context: context events are passed down as
// messages, and picks go up into the context. Children 0 to 4 are the pickers by slot, 5 to 9
// their labels. ctx_ is borrowed and must outlive the group.
class CrItemColorGroup : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrItemColor.cpp: a colour group without its context");
    for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot) {
      const FrId picker =
          FrCreate(frameId, 0, int32_t(slot), CrItemColorPickProc, uintptr_t(slot), kCrColorRows[slot].picker);
      const FrId label =
          FrCreate(frameId, 0, int32_t(slot + CR_COLOR_PICKERS), CtlTextProc, 0, kCrColorRows[slot].label);
      FrSetTextStyle(label, kCrColorLabelTextStyle);
      CtlTextSetText(label, TextFromId(CrItemColorLabelText(slot)));
      FrSendMsg(label, 74, kCrColorLabelColour, 0);
      FrSendMsg(label, 75, kCrColorLabelFlags, 0);
      FrAddHandler(label, CrLabelBackdropProc, 0);
      // The context may already hold dyes and items when the group is created, and no event would
      // repeat them, so each picker is given them here.
      FrSendMsg(picker, CR_COLOR_MSG_DYE, CrContextGetSlotDye(ctx_, slot), 0);
      FrSendMsg(picker, CR_COLOR_MSG_ITEM, CrContextGetSlotItem(ctx_, slot), 0);
      Emphasis(picker, slot);
    }
    // The hover broadcast is listened for here too, but CrItemColorProc handles it before
    // OnControl would see it.
    for (uint32_t e : {uint32_t(CR_EVT_SEX), uint32_t(CR_EVT_SLOT_ITEM), uint32_t(CR_EVT_PROFESSION),
                       uint32_t(FR_BCAST_HOVER)})
      FrListen(frameId, e);
    ApplyForm();
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    // Child ids from CR_COLOR_PICKERS upwards are the labels, whose notifications are not picks.
    if (!rec || rec->childId < 0 || rec->childId >= int32_t(CR_COLOR_PICKERS)) return;
    // The step decides only about the sound; the choice below is taken over on any step.
    if (CrContextGetStep(ctx_) == CR_STEP_BODY) CrColorPlay(CR_SOUND_APPEARANCE);
    if (rec->code == CR_COLOR_NOTIFY_SHOW_HEAD) {
      if (rec->p1)
        CrContextSetFlags(ctx_, CR_OPTION_HEADGEAR);
      else
        CrContextClearFlags(ctx_, CR_OPTION_HEADGEAR);
    } else if (rec->code == CR_COLOR_NOTIFY_DYE) {
      // Here the swatch index becomes a dye id. The context then compares, stores and queues it.
      CrContextSetSlotDye(ctx_, uint32_t(rec->p1), ConstGetDefaultDyeId(uint32_t(rec->p2)));
    }
  }
  // The picker under the mouse is lit, the others dimmed.
  void Hovered(FrId frame) {
    // Hover messages can still come while the frame is being taken down, and its children are then
    // left alone.
    if (FrIsDestroying(frameId)) return;
    bool found = false;
    for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot) {
      const FrId picker = FrGetChild(frameId, int32_t(slot));
      if (!picker) continue;
      // The hovered frame is usually something inside a picker, hence the ancestor test. With no
      // hovered frame nothing matches and all pickers are dimmed.
      const bool hit = !found && frame && FrIsAncestor(picker, frame);
      found = found || hit;
      if (hit)
        FrFadeTo(picker, 0, kCrColorDim, 1, kCrColorFade);
      else
        FrFadeTo(picker, 0, 1, kCrColorDim, kCrColorFade);
    }
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case CR_EVT_SEX:
        // Items and dyes stay the same; only the pictures are drawn again.
        for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot) FrSendMsg(Picker(slot), CR_COLOR_MSG_REDRAW, 0, 0);
        break;
      case CR_EVT_SLOT_ITEM:
        // The context reports every doll slot up to 8, but only the first few have pickers here.
        if (p < CR_COLOR_PICKERS) {
          const FrId picker = Picker(uint32_t(p));
          FrSendMsg(picker, CR_COLOR_MSG_ITEM, CrContextGetSlotItem(ctx_, uint32_t(p)), 0);
          FrSendMsg(picker, CR_COLOR_MSG_DYE, CrContextGetSlotDye(ctx_, uint32_t(p)), 0);
          FrSendMsg(picker, CR_COLOR_MSG_REDRAW, 0, 0);
        }
        break;
      case CR_EVT_PROFESSION:
        for (uint32_t slot = 0; slot < CR_COLOR_PICKERS; ++slot) {
          const FrId picker = Picker(slot);
          // A slot without an item is skipped, so its picker keeps what it shows until a slot
          // event brings a new piece.
          if (const uint32_t item = CrContextGetSlotItem(ctx_, slot)) {
            FrSendMsg(picker, CR_COLOR_MSG_ITEM, item, 0);
            FrSendMsg(picker, CR_COLOR_MSG_DYE, CrContextGetSlotDye(ctx_, slot), 0);
          }
          Emphasis(picker, slot);
          // The head's colours come back with a profession that wears coloured headgear.
          if (slot == 0) {
            // The item message above made ShowItem judge by the item alone. This comes after it
            // and adds the profession, which can hide the colours even when the item takes dye.
            const bool bare = CrColorProfessionBareHead(CrContextGetProfession(ctx_)) ||
                              CrColorItemTakesNoDye(CrContextGetSlotItem(ctx_, 0));
            FrShow(FrGetChild(picker, CR_COLOR_CHILD_SWATCHES), bare ? 0 : 1);
            FrApplyForm(picker, bare ? u"CharCreate-ItemColorNoHelmColor" : u"CharCreate-ItemColorPickHead");
          }
          FrSendMsg(picker, CR_COLOR_MSG_REDRAW, 0, 0);
        }
        ApplyForm();
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  FrId Picker(uint32_t slot) const { return FrGetChild(frameId, int32_t(slot)); }
  void Emphasis(FrId picker, uint32_t slot) const {
    const bool bare = CrColorProfessionBareHead(CrContextGetProfession(ctx_));
    // The head picker stands out by default. When the profession wears no coloured headgear the
    // torso takes its place.
    const bool lit = bare ? slot == 1 : slot == 0;
    FrSetOpacity(picker, lit ? 1 : kCrColorDim);
  }
  void ApplyForm() {
    FrApplyForm(frameId, CrColorProfessionBareHead(CrContextGetProfession(ctx_))
                             ? u"CharCreate-ItemColorGroupNoHelmColor"
                             : u"CharCreate-ItemColorGroup");
  }

  CrContext* ctx_ = nullptr;
};

}  // namespace

uint32_t CrItemColorLabelText(uint32_t slot) {
  EDASSERTMSG(slot < CR_DOLL_SLOTS, "CrItemColor.cpp: a doll slot above 8");
  // Returns text 0 beyond the table, so the array is not read out of range even where the
  // assertion lets execution go on.
  return slot < CR_DOLL_SLOTS ? kCrColorLabelTexts[slot] : 0;
}

uint32_t CrItemColorPickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrItemColorPick>(msg, p1, p2);
}

uint32_t CrItemColorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_BCAST_HOVER) {
    const auto* rec = reinterpret_cast<const uint32_t*>(p1);  // {the hovered frame, the one before}
    // Hover can arrive before the control has an instance or after it is gone, so the user data is
    // tested before it is used.
    if (rec && msg->userData && *msg->userData)
      static_cast<CrItemColorGroup*>(UiCtlInstanceGet(msg))->Hovered(FrId(rec[0]));
    // Hover is passed straight on and does not reach the instance's OnControl, because its p1
    // points to a pair of frames.
    return FrCallNextProc(msg, p1, p2);
  }
  return UiCtlInstanceProc<CrItemColorGroup>(msg, p1, p2);
}
