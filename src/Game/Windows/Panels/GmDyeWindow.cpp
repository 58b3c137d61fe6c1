// The dye window: four dye slots, the item to dye on a preview of the
// player's character, the warning that keeps Apply disabled, and Apply.
#include "AgentView/CpsApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Panels/GmDyeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <string>

namespace {

// Style words and engine numbers the window passes on; the slot numbers below index the player's
// equipment bag as well as the doll.
constexpr uint32_t kGmDyeButtonStyle = 0x20000, kGmDyePreviewStyle = 0x1040;
constexpr uint32_t kGmDyeTypeDye = 10;
// Equipment slots run from 0 to 8, so kGmDyeNoSlot (9) equals none of them, and Show's loop then
// leaves no slot out.
constexpr uint32_t kGmDyeEquipSlots = 9, kGmDyeNoSlot = 9, kGmDyeSlotKindLast = 8;
constexpr uint32_t kGmDyeSlotCape = 7, kGmDyeSlotCostume = 8, kGmDyeShowCape = 0x20, kGmDyeShowCostume = 0x80;
constexpr uint32_t kGmDyeTipFrameAlign = 12, kGmDyeTipAlign = 3;
constexpr float kGmDyeTipOffset = -20;
constexpr uint32_t kGmDyeTextNone = 1;
constexpr uint32_t kGmDyeSlotMouse = FrMaskLeft | FrMaskDrop | FrMaskHover, kGmDyePreviewMouse = FrMaskLeft | FrMaskDrop;

// What a creation pair or a drop names that the window cannot take is told
// once per kind.
void GmDyeLogOnce(bool* told, const char* what, uint32_t item) {
  if (*told) return;
  *told = true;
  LogMsg(1, "Dye: %s (item %u)", what, item);
}
// One flag for each kind of refusal. They are never reset, so opening the window again does not
// repeat a message.
bool s_gmDyeToldPair = false, s_gmDyeToldDrop = false;

// Asks whether the item exists before reading its data. Item 0, an unknown item and an item
// without data all give type 0.
uint32_t GmDyeItemType(uint32_t item) {
  const ItCliItemData* data = item && ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
  return data ? data->type : 0;
}
// Uses the same guarded lookup as GmDyeItemType, so an empty target reads as having no flags.
uint32_t GmDyeItemFlags(uint32_t item) {
  const ItCliItemData* data = item && ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
  return data ? data->flags : 0;
}
// The item's colours (modifier 590), 0 for an item the client does not hold.
uint32_t GmDyeColours(uint32_t item) {
  if (!item || !ItCliItemExists(item)) return 0;
  // Starts at 0, so a lookup that writes nothing counts as no colours.
  uint32_t value = 0;
  ItCliGetItemMod590(item, &value);
  return value;
}
// A dye with colours, which a slot takes.
bool GmDyeIsDye(uint32_t item) { return GmDyeItemType(item) == kGmDyeTypeDye && GmDyeColours(item) != 0; }
// Goes through the item's type, and a missing item counts as type 0. Show therefore deals with an
// empty target itself instead of asking here.
uint32_t GmDyeSlotKindOf(uint32_t item) { return ItCliTypeSlotKind(GmDyeItemType(item)); }
// A target the preview can show: dyeable, and of an equipment type whose
// slot the doll has (a worn item of another type would have none).
bool GmDyeTargetFits(uint32_t item) { return GmItemCanDye(item) && GmDyeSlotKindOf(item) <= kGmDyeSlotKindLast; }

// The item a drag carries (0 when none).
uint32_t GmDyeDragItem(const FrDragMsgRec* rec) {
  // The payload points to the item id itself, which is what a slot hands over when its own dye is
  // dragged out.
  return rec && rec->payload ? *static_cast<const uint32_t*>(rec->payload) : 0;
}
// The record carries the address of the answer word as a number. A message without one is left
// unanswered.
void GmDyeAnswer(const FrDragMsgRec* rec, int32_t answer) {
  if (rec && rec->answer) *reinterpret_cast<int32_t*>(rec->answer) = answer;
}

// ---- Dye slot ------------------------------------------------------------------------------
class GmDyeSlot : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Gives the icon its starting state. Lit later changes the GM_DYE_SLOT_LIT bit alone and sends
    // the whole word again.
    FrSendMsg(frameId, GM_ITIMG_FLAGS, state_, 0);
    FrSetMouseMask(frameId, kGmDyeSlotMouse, 0);
    FrSetTooltipPlacement(frameId, kGmDyeTipFrameAlign, kGmDyeTipAlign, Vec2{kGmDyeTipOffset, kGmDyeTipOffset});
    FrListen(frameId, GameEvtInvItemLeft::kNumber);
  }
  // Picking up a dye empties the slot at once. Dropping it on slot 2 after dragging it from slot 0
  // is thus a clear followed by a set, and a drop nobody takes leaves the slot empty, since the
  // end of the drag does not put the dye back.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft || !item_) return;
    const GmItemImageCreateRec icon{0, 0, item_, GM_ITIMG_KIND_ITEM};
    FrOpenCursorFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon),
                      Vec2{GM_DYE_CURSOR_WIDTH, GM_DYE_CURSOR_HEIGHT}, Vec2{GM_DYE_HOT_X, GM_DYE_HOT_Y});
    // The drag gets a field of its own, because Set(0, true) below clears item_ and the drag must
    // still name the dye.
    payload_ = item_;
    FrBeginDrag(frameId, mouse->value, 0, GM_DYE_DRAG_SLOT, &payload_, sizeof payload_);
    Set(0, true);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // CLEAR tells the window and SHOW does not: the window sends SHOW for a dye it records
      // itself, so a notification would be redundant.
      case GM_DYE_MSG_CLEAR: Set(0, true); return 0;
      case GM_DYE_MSG_SHOW: Set(uint32_t(p), false); return 0;
      case GM_DYE_MSG_GET_ITEM: return item_;
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        // The item has left the inventory, so the slot empties and the window mixes again without
        // it.
        if (rec && item_ && rec->itemId == item_) Set(0, true);
        return 0;
      }
      default: return 0;
    }
  }

  // The icon lies under the slot (its class base): it answers every control
  // message it gets, so the slot sees its own first and passes the icon's
  // down. The drag messages, which the instance pattern does not dispatch.
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, GmCtlItemImageProc);
      return 0;
    }
    // Set and Lit send these messages to the slot's own frame. They must pass down to the icon
    // here, or its picture would not change.
    if (msg->message >= GM_ITIMG_GET_ITEM && msg->message <= GM_ITIMG_SIZE) return FrCallNextProc(msg, p1, p2);
    // Before the instance exists self is null, and the message goes straight to the instance proc
    // below.
    auto* self = msg->userData && *msg->userData ? static_cast<GmDyeSlot*>(UiCtlInstanceGet(msg)) : nullptr;
    const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
    if (self) switch (msg->message) {
        // Closes the cursor picture that OnButtonDown opened.
        case FR_MSG_DRAG_END: CtlCloseCursorFrame(); return FrCallNextProc(msg, p1, p2);
        case FR_MSG_DRAG_OVER:
          // A slot takes dyes from outside as well as from another slot. For other things the
          // answer is left as it was and the slot stays unlit.
          if (drag && (drag->kind == GM_DYE_DRAG_ITEM || drag->kind == GM_DYE_DRAG_SLOT) &&
              GmDyeIsDye(GmDyeDragItem(drag))) {
            GmDyeAnswer(drag, GM_DYE_ACCEPT);
            self->Lit(true);
          }
          return 0;
        case FR_MSG_DROP_TARGET:
          // A zero p1 takes back the highlight that DRAG_OVER set; a drop takes it back too.
          if (!p1) self->Lit(false);
          return FrCallNextProc(msg, p1, p2);
        case FR_MSG_DROP:
          self->Lit(false);
          // The item is tested again at the drop. One that is no dye leaves the slot's present dye
          // in place.
          if (const uint32_t item = GmDyeDragItem(drag); GmDyeIsDye(item)) self->Set(item, true);
          return 0;
        default: break;
      }
    return UiCtlInstanceProc<GmDyeSlot>(msg, p1, p2);
  }

 private:
  void Lit(bool on) {
    const uint32_t state = on ? state_ | GM_DYE_SLOT_LIT : state_ & ~GM_DYE_SLOT_LIT;
    // DRAG_OVER can ask for the same state repeatedly, so an unchanged state sends nothing.
    if (state == state_) return;
    state_ = state;
    FrSendMsg(frameId, GM_ITIMG_FLAGS, state_, 0);
  }
  // The one place that changes item_, which keeps icon, tooltip and window in step. With item 0
  // the icon is sent an empty item and the tooltip goes away.
  void Set(uint32_t item, bool notify) {
    item_ = item;
    const GmItemImageItemRec rec{0, item_, GM_ITIMG_KIND_ITEM};
    FrSendMsg(frameId, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
    Tip();
    if (notify) FrNotifyParent(frameId, GM_DYE_NOTIFY_SLOT, item_, 0);
  }
  // The colour names after text 1, separated by text 9; none when empty.
  void Tip() {
    const uint32_t colours = GmDyeColours(item_);
    if (!item_ || !colours) {
      tip_.clear();
      FrClearTooltip(frameId);
      return;
    }
    TextArray tip{128};
    TextArraySetId(&tip, kGmDyeTextNone);
    bool first = true;
    // Each colour is four bits, lowest first, and the first zero ends the list. For 0x32 the loop
    // names colour 2, then colour 3; for 0x302 it names colour 2 and stops.
    for (uint32_t word = colours; word & 0xF; word >>= 4) {
      if (!first) TextArrayAppendId(&tip, GM_DYE_TEXT_SEPARATOR);
      first = false;
      TextArrayAppendId(&tip, ConstGetDyeColorName(word & 0xF));
    }
    const wchar* text = tip.Data();
    tip_.assign(text, TextTermOf(text) - 1);
    // The size is in bytes and counts the terminator: five characters give (5 + 1) * 2 = 12. The
    // text is kept in tip_ and not in the local array, which ends with this call.
    FrSetTooltip(frameId, 0, UiTipProc, tip_.c_str(), uint32_t((tip_.size() + 1) * sizeof(wchar)));
  }

  uint32_t item_ = 0, payload_ = 0, state_ = GM_DYE_SLOT_STATE;
  std::u16string tip_;
};

// ---- Preview -------------------------------------------------------------------------------
class GmDyePreview : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Gives the doll the player's own appearance, or 0 when there is no composite info.
    CpsCompositeInfo info{};
    FrSendMsg(frameId, GM_DOLL_MSG_ENTRY, CpsGetCompositeInfo(nullptr, &info) ? info.appearance : 0, 0);
    FrSetMouseMask(frameId, kGmDyePreviewMouse, 0);
    FrListen(frameId, GameEvtInvItemLeft::kNumber);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_DYE_MSG_MIX: {
        // The mix is stored before Show runs, because Show sends mix_ along with the target. The
        // colour range follows from the same mix.
        mix_ = uint32_t(p);
        Show();
        uint8_t rgb[3];
        GmDyeMixColour(mix_, rgb);
        const uint32_t range[2] = {GmDollColour(rgb[0], rgb[1], rgb[2]), 0};
        FrSendMsg(frameId, GM_DOLL_MSG_RANGE, reinterpret_cast<uintptr_t>(range), 0);
        return 0;
      }
      // SHOW comes from the window, which already knows the target, so it is not notified back.
      case GM_DYE_MSG_SHOW: Take(uint32_t(p), false); return 0;
      case GM_DYE_MSG_GET_ITEM: return target_;
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        // The target has left the inventory. The window must hear of it, because Apply has to be
        // disabled.
        if (rec && target_ && rec->itemId == target_) Take(0, true);
        return 0;
      }
      default: return 0;
    }
  }

  // Above the doll, so that drags and the window's messages reach the
  // preview first; the doll's own messages pass down to it.
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const uint32_t m = msg->message;
    // Control messages other than the preview's four belong to the doll. Show depends on this: it
    // sends doll messages to this same frame, and they travel down from here.
    if (m >= FR_MSG_FIRST_CONTROL && m != GM_DYE_MSG_MIX && m != GM_DYE_MSG_SHOW && m != GM_DYE_MSG_GET_ITEM &&
        m != GameEvtInvItemLeft::kNumber)
      return FrCallNextProc(msg, p1, p2);
    auto* self = msg->userData && *msg->userData ? static_cast<GmDyePreview*>(UiCtlInstanceGet(msg)) : nullptr;
    const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
    if (self) switch (msg->message) {
        case FR_MSG_DRAG_OVER:
          // Just GM_DYE_DRAG_ITEM is accepted, so a dye dragged out of a slot gets no answer here,
          // unlike over another slot.
          if (drag && drag->kind == GM_DYE_DRAG_ITEM && GmDyeTargetFits(GmDyeDragItem(drag)))
            GmDyeAnswer(drag, GM_DYE_ACCEPT);
          return 0;
        case FR_MSG_DROP: {
          const uint32_t item = GmDyeDragItem(drag);
          if (GmDyeTargetFits(item))
            self->Take(item, true);
          else
            GmDyeLogOnce(&s_gmDyeToldDrop, "a dropped item that cannot be dyed is ignored", item);
          return 0;
        }
        default: break;
      }
    return UiCtlInstanceProc<GmDyePreview>(msg, p1, p2);
  }

 private:
  // The doll is redrawn before the window hears of the new target and works out the warning.
  void Take(uint32_t item, bool notify) {
    target_ = item;
    Show();
    if (notify) FrNotifyParent(frameId, GM_DYE_NOTIFY_TARGET, target_, 0);
  }
  // Packs three words for the doll messages that take a record. It lives on the stack, for the
  // length of the send.
  static void Send3(FrId frame, uint32_t msg, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t rec[3] = {a, b, c};
    FrSendMsg(frame, msg, reinterpret_cast<uintptr_t>(rec), 0);
  }
  // The player's equipment but the target's slot, then the target in its
  // slot with the mix, seen as its kind is best seen.
  void Show() {
    const uint32_t kind = target_ ? GmDyeSlotKindOf(target_) : kGmDyeNoSlot;
    const uint32_t shown = ChCliGetDisplayFlags();
    const uint32_t bag = ItCliHasPlayerInventory() ? ItCliGetFirstBag() : 0;
    // The target's slot is skipped so that the worn item is not sent first; the target is sent to
    // it after the loop. Without a target all nine slots show what the player wears.
    for (uint32_t slot = 0; slot < kGmDyeEquipSlots; ++slot) {
      if (slot == kind) continue;
      uint32_t visible = 0;
      // Without an inventory each slot is sent item 0, which also clears what an earlier call put
      // there.
      uint32_t item = bag ? ItCliGetBagSlotItem(bag, slot, &visible) : 0;
      // The cape and costume slots show the worn item just when their display flag is set. A
      // target of that kind is not affected, as its slot was skipped.
      if ((slot == kGmDyeSlotCape && !(shown & kGmDyeShowCape)) ||
          (slot == kGmDyeSlotCostume && !(shown & kGmDyeShowCostume)))
        item = 0;
      Send3(frameId, GM_DOLL_MSG_SLOT_ITEM, item, slot, 0);
    }
    // With no target, or a type without a doll slot, the worn equipment is all there is to show.
    if (!target_ || kind > kGmDyeSlotKindLast) return;
    const uint32_t z = GmDyeViewOfSlotKind(kind);
    Send3(frameId, GM_DOLL_MSG_SLOT_ITEM, target_, kind, mix_);
    Send3(frameId, GM_DOLL_MSG_VIEW, 1, 1, z);
    const uint32_t mode[2] = {z, 0};
    FrSendMsg(frameId, GM_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(mode), 0);
  }

  uint32_t target_ = 0, mix_ = 0;
};

// ---- Window --------------------------------------------------------------------------------
uint32_t s_gmDyeLive = 0;

// Holds the state that Apply sends. The slots and the preview report changes through
// OnChildNotify, and each change ends in Warn, which decides whether Apply is enabled.
class GmDye : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    EDASSERTMSG(s_gmDyeLive == 0, "Dye: a second window");
    ++s_gmDyeLive;
    uint32_t dye = 0, target = 0;
    // The creation datum is optional. When given, it points to two item ids: the dye, then the
    // target.
    if (const auto* pair = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p))) dye = pair[0], target = pair[1];
    // A kind above 8 has no slot on the doll, so the window opens with an empty target.
    if (target && GmDyeSlotKindOf(target) > kGmDyeSlotKindLast) {
      GmDyeLogOnce(&s_gmDyeToldPair, "a target that is no equipment opens the window without one", target);
      target = 0;
    }
    Button(GM_DYE_CHILD_APPLY, u"Apply", GM_DYE_TEXT_APPLY);
    Button(GM_DYE_CHILD_CANCEL, u"Cancel", GM_DYE_TEXT_CANCEL);
    static const wchar* const kNames[GM_DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
    for (uint32_t k = 0; k < GM_DYE_SLOTS; ++k)
      FrCreate(frameId, 0, GM_DYE_CHILD_SLOT_FIRST + int32_t(k), GmDyeSlotProc, 0, kNames[k]);
    FrCreate(frameId, kGmDyePreviewStyle, GM_DYE_CHILD_PREVIEW, GmDyePreviewProc, 0, u"Preview");
    const FrId warning = FrCreate(frameId, 0, GM_DYE_CHILD_WARNING, CtlTextMlProc, 0, u"MixWarning");
    CtlTextMlSetColor(warning, GM_DYE_WARNING_COLOUR);
    // The form is applied after all children exist.
    FrApplyForm(frameId, u"GmView-Dye");
    FrSetMaxSize(frameId, GM_DYE_MAX_WIDTH, GM_DYE_MAX_HEIGHT);
    FrSetTitle(frameId, TextFromId(GM_DYE_TEXT_TITLE));

    // The dye from the creation pair goes into the second slot. SHOW does not notify, so slots_[1]
    // is written by hand here and Mix is called once at the end.
    if (dye) FrSendMsg(Child(GM_DYE_CHILD_SLOT_FIRST + 1), GM_DYE_MSG_SHOW, dye, 0);
    slots_[1] = dye;
    target_ = target;
    FrSendMsg(Child(GM_DYE_CHILD_PREVIEW), GM_DYE_MSG_SHOW, target_, 0);
    Mix();
  }
  void OnDetach() override {
    EDASSERTMSG(s_gmDyeLive == 1, "Dye: a window gone that was not made");
    --s_gmDyeLive;
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    // Apply destroys the frame, so the handler returns at once and does not touch the window
    // again.
    if (n->childId == GM_DYE_CHILD_APPLY && n->code == CTL_NOTIFY_BTN_CLICKED) return Apply();
    if (n->childId == GM_DYE_CHILD_CANCEL && n->code == CTL_NOTIFY_BTN_CLICKED) {
      FrDestroy(frameId);
      return;
    }
    // A new target leaves the mix as it is, so the warning alone is worked out again.
    if (n->childId == GM_DYE_CHILD_PREVIEW && n->code == GM_DYE_NOTIFY_TARGET) {
      target_ = uint32_t(n->p1);
      return Warn();
    }
    // The slots' child ids lie in one run that ends before the preview's id; the offset in that
    // run is the slot index.
    if (n->code == GM_DYE_NOTIFY_SLOT && n->childId >= GM_DYE_CHILD_SLOT_FIRST &&
        n->childId < GM_DYE_CHILD_PREVIEW)
      SetSlot(uint32_t(n->childId - GM_DYE_CHILD_SLOT_FIRST), uint32_t(n->p1));
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Slot(uint32_t k) const { return Child(GM_DYE_CHILD_SLOT_FIRST + int32_t(k)); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kGmDyeButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }

  // A stack fills at most as many slots as its quantity: the new use first,
  // then the others in slot order; those beyond are cleared.
  void SetSlot(uint32_t k, uint32_t dye) {
    EDASSERTMSG(k < GM_DYE_SLOTS, "Dye: a slot index above 3");
    // Also ends the echo from a slot that SetSlot itself clears below.
    if (slots_[k] == dye) return;
    slots_[k] = dye;
    if (dye) {
      const uint32_t quantity = ItCliGetItemQuantity(dye);
      // The new use counts as the first. With a quantity of 2 and the dye in slots 0 and 1,
      // setting slot 3 makes slot 0 the second use and slot 1 the third, so slot 1 is cleared.
      uint32_t uses = 1;
      for (uint32_t j = 0; j < GM_DYE_SLOTS; ++j) {
        if (j == k || slots_[j] != dye) continue;
        if (++uses > quantity) {
          // Zeroed before the message goes out: the slot answers CLEAR with a notification, and
          // SetSlot then finds the value unchanged and returns.
          slots_[j] = 0;
          FrSendMsg(Slot(j), GM_DYE_MSG_CLEAR, 0, 0);
        }
      }
    }
    Mix();
  }
  // Sends the mixed colour of the four slots to the preview, then refreshes the warning, which
  // depends on the slots as well.
  void Mix() {
    const uint32_t mix = GmDyeMixWord(Words());
    FrSendMsg(Child(GM_DYE_CHILD_PREVIEW), GM_DYE_MSG_MIX, mix, 0);
    Warn();
  }
  // Reads the colours of all slots afresh and returns the member array, so the next call
  // overwrites what an earlier caller still refers to.
  const uint32_t (&Words())[GM_DYE_SLOTS] {
    for (uint32_t k = 0; k < GM_DYE_SLOTS; ++k) words_[k] = GmDyeColours(slots_[k]);
    return words_;
  }
  // Gathers target and slots for GmDyeWarning. Its result is both the text id to show and, when it
  // is GM_DYE_OK, the permission to apply.
  void Warn() {
    GmDyeState state{target_, GmDyeItemFlags(target_), 0, {}};
    // Keeps the low 16 bits, which is four colours of four bits.
    if (target_) state.targetDyeWord = GmDyeColours(target_) & 0xFFFF;
    const uint32_t(&words)[GM_DYE_SLOTS] = Words();
    for (uint32_t k = 0; k < GM_DYE_SLOTS; ++k) state.slots[k] = words[k];
    const uint32_t warning = GmDyeWarning(state);
    CtlTextMlSetText(Child(GM_DYE_CHILD_WARNING), TextFromId(warning == GM_DYE_OK ? kGmDyeTextNone : warning));
    FrEnable(Child(GM_DYE_CHILD_APPLY), warning == GM_DYE_OK ? 1 : 0);
  }
  // Reached through the Apply button, which Warn enables when GmDyeWarning returns GM_DYE_OK.
  void Apply() {
    EDASSERTMSG(target_, "Dye: Apply without a target");
    // Closes the gaps between filled slots: {0, A, 0, B} is sent as A, B with count 2.
    uint32_t dyes[GM_DYE_SLOTS] = {}, count = 0;
    for (uint32_t dye : slots_)
      if (dye) dyes[count++] = dye;
    ItCliSendDyeRequest(target_, count, dyes);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(GM_DYE_SOUND_APPLY, name);
    UiPlaySound(name, 0);
    FrDestroy(frameId);
  }

  uint32_t slots_[GM_DYE_SLOTS] = {}, words_[GM_DYE_SLOTS] = {}, target_ = 0;
};

// Enters the window's proc in the windows table during static initialisation. The comma gives the
// call a value to initialise the constant with.
const bool s_gmDyeFilled = (GmWindowsFill({.DyeProc = GmDyeProcOwn}), true);

}  // namespace

// Indexed by slot kind, 0 to 8. Kinds 7 and 8 reuse views: kind 7 gets view 9 like kind 2, and
// kind 8 gets view 11 like kind 4.
uint32_t GmDyeViewOfSlotKind(uint32_t slotKind) {
  static constexpr uint32_t kViews[] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
  EDASSERTMSG(slotKind <= kGmDyeSlotKindLast, "Dye: a slot kind above 8");
  return kViews[slotKind];
}

uint32_t GmDyeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmDye>(msg, p1, p2);
}
uint32_t GmDyeSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmDyeSlot::Proc(msg, p1, p2); }
uint32_t GmDyePreviewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Handlers are stacked at attach: the background, the doll, then the preview on top, which has
  // to see messages before the doll does. Changing this order would send drags to the doll first.
  if (msg->message == FR_MSG_ATTACH) {
    FrAddHandler(msg->frameId, UiWindowBackgroundProc, 1);
    FrAddHandler(msg->frameId, GmDollProc, 0);
    FrAddHandler(msg->frameId, GmDyePreview::Proc, 0);
  }
  return FrCallNextProc(msg, p1, p2);
}
