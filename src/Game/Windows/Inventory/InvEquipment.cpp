// The equipment pane of the inventory window.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Game/Windows/Inventory/InvEquipmentApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Runs the equipment pane for one agent at a time. The agent message sets the agent and its bag,
// and each slot is then read from that bag and told its item, options and empty picture. Item
// events later re-read just the slots concerned, and guild events redo the cape. The pane
// remembers the item each slot last showed, which both the refresh and the drop handling compare
// against. A drop only sends a use request; the slot changes when the item client's event comes
// back. The children must exist before any of this runs, so attaching creates them all at once.
struct InvEquipSlotDesc {
  const wchar* name;
  uint32_t emptyCell;
};
// The index is the slot number throughout: child id 3 + i, class mask bit i and place i in the
// agent's bag. Gloves at index 6 are child 9, mask 64 and empty cell 2, so reordering the rows
// would break all of these together.
constexpr InvEquipSlotDesc kInvEquipSlots[INV_EQUIP_SLOTS] = {
    {u"PrimaryHand", 6}, {u"SecondaryHand", 7}, {u"ChestArmor", 1}, {u"LegArmor", 3}, {u"Helm", 0},
    {u"Boots", 5},       {u"Gloves", 2},        {u"Costume1", 14},  {u"Costume2", 9},
};
constexpr const wchar* kInvEquipVisNames[INV_VISIBILITY_KINDS] = {u"VisCape", u"VisHelm", u"VisCostume1",
                                                                 u"VisCostume2"};

constexpr uint32_t kInvEquipButtonStyle = UI_CTL_BTN_FACE;
constexpr uint32_t kInvEquipGoldStyle = GM_GOLD_STYLE_LEFT | GM_GOLD_STYLE_CARRIED;
constexpr uint32_t kInvEquipTextSets = 1160, kInvEquipTextPvp = 50515, kInvEquipTextTemplates = 54245;
constexpr uint32_t kInvEquipTemplatesMsgAgent = 70, kInvEquipTemplatesMsgShow = 71;
constexpr uint32_t kInvEquipButtonNotifyClick = 6;
// Tooltips above the control: its upper edge's middle, the tip's lower edge's middle.
constexpr uint32_t kInvEquipTipFrameAlign = 10, kInvEquipTipAlign = 5;
constexpr uint32_t kInvEquipTextureFlags = 16, kInvEquipStageCode = 7, kInvEquipStageFlags = 18;
constexpr uint32_t kInvEquipMaterialFlags = 992;
constexpr float kInvEquipTextureSize = 256;
constexpr uint32_t kInvEquipImageMsg = 72;

// Without the form: the slots in two columns beside the doll, the buttons
// above, the gold and the visibility selectors below.
constexpr float kInvEquipWidth = 252, kInvEquipHeight = 330, kInvEquipMargin = 8, kInvEquipTop = 30;
constexpr float kInvEquipSlotWidth = 39, kInvEquipSlotHeight = 48, kInvEquipRow = 50, kInvEquipBottom = 34;
// Child ids from the top row down: helm, chest, gloves, legs and boots at the left; the two hands,
// the two costume pieces and the cape at the right. Layout walks both arrays with the length of
// the left one, so they must stay equally long.
constexpr int32_t kInvEquipLeftColumn[] = {7, 5, 9, 6, 8};
constexpr int32_t kInvEquipRightColumn[] = {3, 4, 10, 11, INV_EQUIP_CHILD_CAPE};

void InvEquipTip(FrId frame, uint32_t text) {
  if (!frame) return;
  const wchar* encoded = TextFromId(text);
  // The tooltip's data length is in bytes, hence the factor for the character size.
  const uint32_t length = uint32_t((TextTermOf(encoded) - encoded) * sizeof(wchar));
  FrSetTooltip(frame, 0, UiTipStaticProc, encoded, length);
  FrSetTooltipPlacement(frame, kInvEquipTipFrameAlign, kInvEquipTipAlign, Vec2{0, 0});
}

// Returns null when the archive lacks the file or the texture does not load. Otherwise the caller
// owns the material's handle and has to close it, as ShowAgent does.
HGrMaterial InvEquipBackground(uint32_t file) {
  if (!FileArchiveHasStream(nullptr, file, 0)) return nullptr;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HGrTexture texture = GrTextureLoad(name, kInvEquipTextureFlags);
  if (!texture) return nullptr;
  HGrMaterial material = GrMaterialCreate(1, &texture, &kInvEquipStageCode, &kInvEquipStageFlags, nullptr, nullptr,
                                          kInvEquipMaterialFlags, 0);
  HandleClose(texture);
  return material;
}

class InvEquipment {
 public:
  explicit InvEquipment(FrId frame) : frame_(frame) {}

  void Create() {
    FrSetMouseMask(frame_, 0, ~0u);
    // This list and the switch in Event belong together: an event missing here never reaches its
    // case there.
    for (uint32_t event :
         {GameEvtGmEquipTarget::kNumber, GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber,
          GameEvtGuildState::kNumber, GameEvtItemChanged::kNumber, GameEvtInvEquipped::kNumber,
          GameEvtInvUnequipped::kNumber})
      FrListen(frame_, event);
    // The layers used below are 0 for the background, 1 for the doll, 2 for the slots and the
    // cape, 3 for the selectors, template menu and PvP button, 4 for the sets button and 5 for the
    // gold.
    Layer(FrCreate(frame_, CTL_IMG_COVER_ORIGIN, INV_EQUIP_CHILD_BACKGROUND, CtlImgProc, 0, u"Background"), 0);
    const FrId sets = FrCreate(frame_, kInvEquipButtonStyle, INV_EQUIP_CHILD_SETS, UiCtlBtnProc, 0, u"ConfigEquipSets");
    CtlBtnSetText(sets, TextFromId(kInvEquipTextSets));
    Layer(sets, 4);
    Layer(FrCreate(frame_, 0, INV_EQUIP_CHILD_DOLL, GmAgentDollProc, 0, u"Doll"), 1);
    for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i) {
      const FrId slot = FrCreate(frame_, 0, INV_EQUIP_CHILD_FIRST_SLOT + int32_t(i), InvSlotProc, 0,
                                 kInvEquipSlots[i].name);
      // Above the background, as the cape: on its layer the two see-through
      // pictures would draw in the order of their materials' ids, which
      // earlier drawing decides, and the background often hid the slot.
      Layer(slot, 2);
      // Each slot gets a single class bit, for example 16 for the helm at index 4.
      FrSendMsg(slot, INV_SLOT_MSG_CLASS_MASK, 1u << i, 0);
      // No agent is shown yet and bag_ is 0, so this gives the slot no item and its own empty
      // picture.
      SetSlot(i);
    }
    const FrId gold = FrCreate(frame_, kInvEquipGoldStyle, INV_EQUIP_CHILD_GOLD, GmGoldProc, 0, u"Gold");
    FrAddHandler(gold, UiCtlPanelBackgroundProc, 0);
    Layer(gold, 5);
    const FrId cape = FrCreate(frame_, 0, INV_EQUIP_CHILD_CAPE, InvSlotProc, 0, u"Cape");
    Layer(cape, 2);
    FrSetTooltipPlacement(cape, kInvEquipTipFrameAlign, kInvEquipTipAlign, Vec2{0, 0});
    for (uint32_t k = 0; k < INV_VISIBILITY_KINDS; ++k)
      Layer(FrCreate(frame_, 0, INV_EQUIP_CHILD_FIRST_VISIBILITY + int32_t(k), InvVisibilityStatusProc, k,
                     kInvEquipVisNames[k]),
            3);
    // Read once while the pane is built: it picks the template menu's style and, together with
    // instance type 0, decides whether the PvP button exists at all. A later change of the flag
    // does not add or remove the button.
    const bool flag11 = ChCliPlayerHasFlag11() != 0;
    const FrId templates =
        FrCreate(frame_, flag11 ? 0 : 1, INV_EQUIP_CHILD_TEMPLATES, TemplatesStorageMenuProc, 0, u"SaveLoad");
    FrSendMsg(templates, kInvEquipTemplatesMsgShow, 1, 0);
    InvEquipTip(templates, kInvEquipTextTemplates);
    Layer(templates, 3);
    if (flag11 && MsCliGetInstanceType() == 0) {
      const FrId pvp = FrCreate(frame_, kInvEquipButtonStyle, INV_EQUIP_CHILD_PVP, UiCtlBtnProc, 0, u"PvpItem");
      CtlBtnSetText(pvp, TextFromId(kInvEquipTextPvp));
      Layer(pvp, 3);
    }
    formed_ = FrApplyForm(frame_, u"Inventory-Equipment") != 0;
    // Comes last because it needs the cape slot and the cape's visibility selector to exist.
    CapeState();
  }

  void ShowAgent(uint32_t agent) {
    // Showing the same agent again does nothing. As agent_ starts at 0, a first message with agent
    // 0 also ends here and leaves the state made by Create.
    if (agent == agent_) return;
    agent_ = agent;
    bag_ = agent ? GmItemAgentBag(agent) : 0;
    // The test for a nonzero agent keeps "no agent" from counting as the player should the
    // player's agent id be 0 as well.
    const bool player = agent && agent == ChCliGetPlayerAgentId();
    // Agent 0 takes the hero's picture too. If the material cannot be made, no message is sent to
    // the background.
    if (HGrMaterial material = InvEquipBackground(player ? INV_EQUIP_FILE_PLAYER : INV_EQUIP_FILE_HERO)) {
      const CtlImgRec image{material, Vec2{1, 1}, Vec2{0, 0}, Vec2{kInvEquipTextureSize, kInvEquipTextureSize}};
      FrSendMsg(Child(INV_EQUIP_CHILD_BACKGROUND), kInvEquipImageMsg, reinterpret_cast<uintptr_t>(&image), 0);
      HandleClose(material);
    }
    // These belong to the player alone: the sets button, gold, cape, the four selectors and the
    // two costume slots (indexes 7 and 8). For a hero or no agent they are hidden, not destroyed,
    // so their ids stay valid.
    for (int32_t id : std::initializer_list<int32_t>{INV_EQUIP_CHILD_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE,
                       INV_EQUIP_CHILD_FIRST_VISIBILITY, INV_EQUIP_CHILD_FIRST_VISIBILITY + 1,
                       INV_EQUIP_CHILD_FIRST_SLOT + 7, INV_EQUIP_CHILD_FIRST_SLOT + 8,
                       INV_EQUIP_CHILD_FIRST_VISIBILITY + 2, INV_EQUIP_CHILD_FIRST_VISIBILITY + 3})
      if (const FrId child = Child(id)) FrShow(child, player ? 1 : 0);
    for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i) SetSlot(i);
    FrSendMsg(Child(INV_EQUIP_CHILD_DOLL), GM_AGENT_DOLL_MSG_AGENT, agent, 0);
    FrSendMsg(Child(INV_EQUIP_CHILD_TEMPLATES), kInvEquipTemplatesMsgAgent, agent, 0);
    // The guild cape shows only for the player; showing the player again
    // applies the guild's rule to its selector.
    if (player) CapeState();
  }

  // Reads slot i afresh from the bag and brings its frame up to date with three messages. It takes
  // nothing from the event that caused it, so calling it again is harmless.
  void SetSlot(uint32_t i) {
    EDASSERTMSG(i < INV_EQUIP_SLOTS, "InvEquipment: equipment slot out of range");
    const FrId slot = Child(INV_EQUIP_CHILD_FIRST_SLOT + int32_t(i));
    EDASSERTMSG(slot, "InvEquipment: an equipment slot without its frame");
    if (i >= INV_EQUIP_SLOTS || !slot) return;
    // Stays 0 when there is no bag, but then item is 0 too and the hidden option below is not set.
    uint32_t state = 0;
    const uint32_t item = bag_ ? ItCliGetBagSlotItem(bag_, i, &state) : 0;
    items_[i] = item;
    FrSendMsg(slot, INV_SLOT_MSG_ITEM, item, 0);
    uint32_t options = item && state == 0 ? INV_EQUIP_OPT_HIDDEN : 0;
    // The hands are never locked, while a hero's other slots are. A hero's chest item with state 0
    // gets 0x8 | 0x100 = 0x108; the same item in a hand gets 0x88.
    if (i < 2) options |= INV_EQUIP_OPT_HANDS;
    else if (agent_ && agent_ != ChCliGetPlayerAgentId()) options |= INV_EQUIP_OPT_HERO_LOCKED;
    FrSendMsg(slot, INV_SLOT_MSG_OPTIONS, options, 0);
    FrSendMsg(slot, INV_SLOT_MSG_EMPTY_IMAGE, item ? INV_EQUIP_CELL_OCCUPIED : kInvEquipSlots[i].emptyCell, 0);
  }

  void CapeState() {
    const bool cape = GuCliGetGuildState(0) >= INV_EQUIP_CAPE_STATE;
    const FrId slot = Child(INV_EQUIP_CHILD_CAPE);
    FrSendMsg(slot, INV_SLOT_MSG_EMPTY_IMAGE, cape ? INV_EQUIP_CELL_CAPE : INV_EQUIP_CELL_NO_CAPE, 0);
    InvEquipTip(slot, cape ? INV_EQUIP_TEXT_CAPE : INV_EQUIP_TEXT_NO_CAPE);
    // No agent counts as the player here, because Create calls this before any agent is shown.
    const bool player = !agent_ || agent_ == ChCliGetPlayerAgentId();
    if (const FrId vis = Child(INV_EQUIP_CHILD_FIRST_VISIBILITY)) FrShow(vis, cape && player ? 1 : 0);
  }

  // The slots holding the item, or whose place in the bag holds it now.
  void Refresh(uint32_t item) {
    // An empty slot has 0 in items_, so item 0 would match all of the empty slots.
    if (!item) return;
    for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i) {
      uint32_t state = 0;
      // The remembered item finds the slot that the item has left, the bag finds the slot it is in
      // now. An item moved from one slot to another therefore refreshes both.
      if (items_[i] == item || (bag_ && ItCliGetBagSlotItem(bag_, i, &state) == item)) SetSlot(i);
    }
  }

  void Event(uint32_t message, uintptr_t p1) {
    switch (message) {
      case GameEvtGmEquipTarget::kNumber:
        // This event is a question: the answer is written into the sender's record.
        if (auto* rec = GameEvtRecordOf<GameEvtGmEquipTarget>(p1)) rec->agent = agent_;
        return;
      case GameEvtGuildJoined::kNumber:
      case GameEvtGuildLeft::kNumber: CapeState(); return;
      case GameEvtGuildState::kNumber:
        // State changes of guilds other than the player's own are ignored.
        if (const auto* rec = GameEvtRecordOf<GameEvtGuildState>(p1); rec && rec->index == GuCliGetPlayerGuildIndex())
          CapeState();
        return;
      case GameEvtItemChanged::kNumber: Refresh(GameEvtValueOf<GameEvtItemChanged>(p1)); return;
      case GameEvtInvEquipped::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtInvEquipped>(p1)) Refresh(rec->itemId);
        return;
      case GameEvtInvUnequipped::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtInvUnequipped>(p1)) Refresh(rec->itemId);
        return;
      default: return;
    }
  }

  void ChildNotify(const FrNotifyRec& rec) {
    if (rec.childId == INV_EQUIP_CHILD_SETS && rec.code == kInvEquipButtonNotifyClick) {
      FrNotifyParent(frame_, INV_EQUIP_NOTIFY_SETS, 0, 0);
      return;
    }
    if (rec.childId == INV_EQUIP_CHILD_PVP && rec.code == kInvEquipButtonNotifyClick) {
      FrNotifyParent(frame_, INV_EQUIP_NOTIFY_PVP, 0, 0);
      return;
    }
    // Turns the child id back into a slot index: child 9 gives 6, while the gold display, child
    // 13, gives 10 and is dropped by the range test.
    const int32_t i = rec.childId - INV_EQUIP_CHILD_FIRST_SLOT;
    if (i < 0 || i >= int32_t(INV_EQUIP_SLOTS) || rec.code != INV_SLOT_NOTIFY_EQUIP) return;
    const uint32_t item = uint32_t(rec.p1);
    // Dropping an item on the slot that already shows it asks for nothing.
    if (!item || item == items_[i]) return;
    // items_ is left alone here, so a refused request leaves the slot as it was.
    GameEvtGmItemUseRec use{item, agent_};
    GameEvtSend<GameEvtGmItemUse>(&use);
  }

  // Without the form.
  void Layout(const float* size) const {
    // y grows upward from the lower edge. At the preferred 252 x 330 the buttons lie at y = 300,
    // the slot rows at 252, 202, 152, 102 and 52, the right column at x = 205, and the doll gets
    // 146 x 266 from x = 53.
    const float w = size[0], h = size[1];
    Place(INV_EQUIP_CHILD_BACKGROUND, 0, 0, w, h);
    const float buttonY = h - kInvEquipMargin - 22;
    // The sets button as wide as its words (at most 124), so that the PvP
    // button after the template menu has room for its own.
    const FrId sets = Child(INV_EQUIP_CHILD_SETS);
    const float setsWidth = sets ? std::min(124.0f, FrGetPreferredSize(sets, {124, 22}).x) : 124.0f;
    Place(INV_EQUIP_CHILD_SETS, kInvEquipMargin, buttonY, setsWidth, 22);
    // The 44 are the template menu's width of 40 and a gap of 4. With the widest sets button the
    // menu starts at 136 and the PvP button at 180, which leaves it 64 of a width of 252.
    const float templatesX = kInvEquipMargin + setsWidth + 4, pvpX = templatesX + 44;
    Place(INV_EQUIP_CHILD_TEMPLATES, templatesX, buttonY, 40, 22);
    Place(INV_EQUIP_CHILD_PVP, pvpX, buttonY, w - pvpX - kInvEquipMargin, 22);
    const float rightX = w - kInvEquipMargin - kInvEquipSlotWidth;
    for (size_t r = 0; r < std::size(kInvEquipLeftColumn); ++r) {
      const float y = h - kInvEquipTop - kInvEquipSlotHeight - kInvEquipRow * float(r);
      Place(kInvEquipLeftColumn[r], kInvEquipMargin, y, kInvEquipSlotWidth, kInvEquipSlotHeight);
      Place(kInvEquipRightColumn[r], rightX, y, kInvEquipSlotWidth, kInvEquipSlotHeight);
    }
    const float dollX = kInvEquipMargin + kInvEquipSlotWidth + 6;
    Place(INV_EQUIP_CHILD_DOLL, dollX, kInvEquipBottom, rightX - 6 - dollX, h - kInvEquipTop - kInvEquipBottom);
    Place(INV_EQUIP_CHILD_GOLD, kInvEquipMargin, 6, 110, 22);
    // The selectors end at the right margin in steps of 26, at x = 140, 166, 192 and 218 for a
    // width of 252.
    for (uint32_t k = 0; k < INV_VISIBILITY_KINDS; ++k)
      Place(INV_EQUIP_CHILD_FIRST_VISIBILITY + int32_t(k), w - kInvEquipMargin - 26 * float(INV_VISIBILITY_KINDS - k),
            5, 24, 24);
  }
  static Vec2 PreferredSize() { return Vec2{kInvEquipWidth, kInvEquipHeight}; }
  bool formed() const { return formed_; }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frame_, id); }
  static void Layer(FrId frame, int32_t layer) {
    if (frame) FrSetLayer(frame, layer);
  }
  void Place(int32_t id, float x, float y, float w, float h) const {
    // Children may be missing, as the PvP button is for many characters, so a missing one is
    // skipped.
    if (const FrId child = Child(id)) FrSetRect(child, Vec2{x, y}, Vec2{w, h});
  }

  FrId frame_;
  // 0 stands for no agent and no bag. The two change together in ShowAgent.
  uint32_t agent_ = 0, bag_ = 0;
  // The item each slot was last told to show, 0 for none. SetSlot alone writes it.
  uint32_t items_[INV_EQUIP_SLOTS] = {};
  bool formed_ = false;
};

}  // namespace

uint32_t InvEquipmentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // The object has to exist before Create runs, since the slots and the cape are found through
    // its frame.
    case FR_MSG_ATTACH: CTL_OBJECT_NEW(InvEquipment, msg, true, msg->frameId)->Create(); return 0;
    case FR_MSG_DETACH: CtlObjectDelete<InvEquipment>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  // Messages that come while the frame has no object go straight on.
  InvEquipment* pane = CtlObject<InvEquipment>(msg);
  if (!pane) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY: pane->ChildNotify(*reinterpret_cast<const FrNotifyRec*>(p1)); return 0;
    case FR_MSG_SIZE_CHANGED:
      // With a form the size messages go to the next procedure, and the fixed layout is not used.
      if (pane->formed()) break;
      pane->Layout(reinterpret_cast<const float*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      if (pane->formed()) break;
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = InvEquipment::PreferredSize();
      return 0;
    case INV_EQUIP_MSG_AGENT: pane->ShowAgent(uint32_t(p1)); return 0;
    default:
      // Numbers from here up are taken as game events and end here, even those that Event does not
      // know.
      if (msg->message >= 0x10000000) {
        pane->Event(msg->message, p1);
        return 0;
      }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
