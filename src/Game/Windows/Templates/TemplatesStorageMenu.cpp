// The template storage menu: a 23 x 23 drop button beside a build (the deck
// builder's skills, the equipment pane's items) whose items open the code,
// load, save and manager windows for that build. The items are built each
// time the list opens after a template window opened or closed, so an item
// is disabled exactly while its window is open.
#include "Base/rtl/AssertApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

constexpr uint32_t kTplMenuDropStyle = 0x280;
constexpr int32_t kTplMenuDrop = 0, kTplMenuDropList = 1;
constexpr uint32_t kTplMenuMsgAdd = 70, kTplMenuMsgAddDisabled = 71, kTplMenuMsgStale = 74;
constexpr uint32_t kTplMenuNotifyFill = 6, kTplMenuNotifyChosen = 7;
// These values travel inside the menu items and come back to Choose when one is picked. They are
// separate from the window indices 0 to 6: windows 2 and 3 both carry value 1, for example.
constexpr uint32_t kTplValueCode = 0, kTplValueLoad = 1, kTplValueManage = 2, kTplValueSave = 3;
constexpr uint32_t kTplWindowManage = 4;

// Indexed by window; each row holds the item's value, its icon and its text id. The icon column
// must agree with the kTplIcon constants, which the icon proc switches on. Windows that differ
// only in kind share a row's contents, because the kind is taken from the menu when an item is
// chosen.
constexpr TemplatesMenuItemRow kTplMenuRows[TEMPLATES_WINDOWS] = {
    {kTplValueCode, 4, 59953}, {kTplValueCode, 4, 59953},   {kTplValueLoad, 1, 54455}, {kTplValueLoad, 1, 54455},
    {kTplValueManage, 3, 54456}, {kTplValueSave, 2, 54457}, {kTplValueSave, 2, 54457},
};
// The kind of the window at each index (2: the manager, of every kind).
constexpr uint32_t kTplWindowKind[TEMPLATES_WINDOWS] = {1, 0, 1, 0, 2, 1, 0};

// The icons: list A (load and save), B (code, a cell per drawing state), C (manager).
HFrameImageList g_tplMenuLists[3] = {};
// The order must match g_tplMenuLists, since one loop index pairs the two arrays and the icon proc
// picks a list by its position.
constexpr FrImgListFile kTplMenuFiles[3] = {
    {PixelFormat(2), 7, 18, 24, 24, 64, 32, 265577, 2},
    {PixelFormat(2), 7, 18, 24, 24, 128, 64, 265579, 10},
    {PixelFormat(2), 7, 18, 32, 32, 32, 32, 152636, 1},
};
constexpr uint32_t kTplIconFace = 0, kTplIconLoad = 1, kTplIconSave = 2, kTplIconManage = 3, kTplIconCode = 4, kTplIconStates = 4;

// Holds the agent and kind that the menu acts on. Messages and template events change that state
// or mark the drop button's items stale; the button then asks for items through Fill and reports a
// pick through Choose, which sends the matching event.
class TemplatesStorageMenu : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const UiCtlDropMenuButton face{TemplatesStorageIconProc, 0};
    FrCreate(frameId, kTplMenuDropStyle, kTplMenuDrop, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&face), nullptr);
    // Each event listened for here has a case in OnControl, where its number arrives as the
    // message.
    for (uint32_t e : {GameEvtGmTemplateCode::kNumber, GameEvtGmTemplateClose::kNumber, GameEvtGmTemplateLoad::kNumber,
                       GameEvtGmTemplateManage::kNumber, GameEvtGmTemplateSave::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (!rec || rec->childId != kTplMenuDrop) return;
    if (rec->code == kTplMenuNotifyFill) return Fill();
    if (rec->code == kTplMenuNotifyChosen) Choose(uint32_t(rec->p1));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrSetRect(Drop(), Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = FrGetPreferredSize(Drop(), Vec2{rec->availWidth, rec->availHeight});
  }

  // Handles both the owner's settings and the template events. Setting the same agent or kind
  // again leaves the items alone, so only a real change marks them stale.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case TEMPLATES_MENU_MSG_AGENT:
        if (uint32_t(p) != agent_) agent_ = uint32_t(p), Stale();
        return 0;
      case TEMPLATES_MENU_MSG_KIND:
        EDASSERTMSG(p <= TEMPLATE_NO_KIND, "TemplatesStorageMenu: a kind above 2");
        if (uint32_t(p) != kind_) kind_ = uint32_t(p), Stale();
        return 0;
      case GameEvtGmTemplateClose::kNumber: {
        const uint32_t index = GameEvtRecordOf<GameEvtGmTemplateClose>(p)->index;
        EDASSERTMSG(index < TEMPLATES_WINDOWS, "TemplatesStorageMenu: a template window above 6");
        // A close event names a window index, so the kind comes from the table. Closing window 5
        // (kind 1) affects only a menu of kind 1. The manager needs its own test: its table kind
        // is 2, yet its item appears in menus of every kind.
        if (index == kTplWindowManage || kTplWindowKind[index] == kind_) Stale();
        return 0;
      }
      // Load and save share one case because their kind is read through the same record type. The
      // code event has a record of its own and is handled separately.
      case GameEvtGmTemplateLoad::kNumber:
      case GameEvtGmTemplateSave::kNumber:
        if (reinterpret_cast<const GameEvtGmTemplateOpenRec*>(p)->kind == kind_) Stale();
        return 0;
      case GameEvtGmTemplateManage::kNumber: Stale(); return 0;
      case GameEvtGmTemplateCode::kNumber:
        if (GameEvtRecordOf<GameEvtGmTemplateCode>(p)->kind == kind_) Stale();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Drop() const { return FrGetChild(frameId, kTplMenuDrop); }
  void Stale() { FrSendMsg(Drop(), kTplMenuMsgStale, 0, 0); }

  // The drop menu asks for its items when its list opens (and again when
  // they go stale while it is open).
  void Fill() {
    const FrId drop = Drop();
    // Without an open list there is nothing to add items to, so the request is dropped.
    if (!FrGetChild(drop, kTplMenuDropList)) return;
    if (kind_ != TEMPLATE_NO_KIND) AcctTemplateLoadKind(kind_);
    // A menu without a kind offers the manager alone, as the other windows each belong to one
    // kind.
    if (kind_ == TEMPLATE_NO_KIND) return TemplatesStorageMenuAddItem(drop, kTplWindowManage);
    // Load and save need an agent to act on, so agent 0 leaves them out. For skills with an agent
    // the windows are added in the order 3, 6, 4, 1; without one, only 4 and 1.
    if (agent_) {
      TemplatesStorageMenuAddItem(drop, kind_ == TEMPLATE_SKILLS ? 3 : 2);
      TemplatesStorageMenuAddItem(drop, kind_ == TEMPLATE_SKILLS ? 6 : 5);
    }
    TemplatesStorageMenuAddItem(drop, kTplWindowManage);
    // The code item stands for the code window of the menu's own kind.
    TemplatesStorageMenuAddItem(drop, kind_ == TEMPLATE_SKILLS ? 1 : 0);
  }

  // Builds the request from the current agent_ and kind_, not from anything stored in the item.
  // The item value only selects which event is sent.
  void Choose(uint32_t value) {
    switch (value) {
      case kTplValueCode: {
        // The agent comes first here and the kind second, the reverse of the load and save
        // requests below.
        TemplateCodeRequest rec{agent_, kind_, u"", nullptr};
        return GameEvtSend<GameEvtGmTemplateCode>(&rec);
      }
      case kTplValueLoad: {
        TemplateLoadRequest rec{kind_, agent_, 0, nullptr};
        return GameEvtSend<GameEvtGmTemplateLoad>(&rec);
      }
      case kTplValueManage: {
        GameEvtGmTemplateManageRec rec{kind_};
        return GameEvtSend<GameEvtGmTemplateManage>(&rec);
      }
      case kTplValueSave: {
        TemplateSaveRequest rec{kind_, agent_, 0, nullptr};
        return GameEvtSend<GameEvtGmTemplateSave>(&rec);
      }
      default: EDASSERTMSG(false, "TemplatesStorageMenu: an item value above 3");
    }
  }

  uint32_t agent_ = 0;
  // Until a kind message arrives, the menu lists only the manager.
  uint32_t kind_ = TEMPLATE_NO_KIND;
};

}  // namespace

TemplatesMenuItemRow TemplatesStorageMenuRow(uint32_t window) {
  EDASSERTMSG(window < TEMPLATES_WINDOWS, "TemplatesStorageMenu: a template window above 6");
  return kTplMenuRows[window];
}

// Adds one window's item to the drop menu, enabled or disabled according to whether that window is
// open at this moment.
void TemplatesStorageMenuAddItem(FrId dropMenu, uint32_t window) {
  const TemplatesMenuItemRow row = TemplatesStorageMenuRow(window);
  const wchar* text = TextFromId(row.text);
  EDASSERTMSG(text, "TemplatesStorageMenu: an item without its text");
  // The query answers through this pointer, and the result is read as soon as the send returns.
  // Starting at 0 makes a window that nobody reports count as closed.
  uint32_t open = 0;
  GameEvtGmTemplateQueryRec query{window, &open};
  GameEvtSend<GameEvtGmTemplateQuery>(&query);
  // Load has a second condition: in instance type 1 it is disabled even while its window is
  // closed. Save, code and manager depend on the open flag alone.
  const bool disabled = open || (row.value == kTplValueLoad && MsCliGetInstanceType() == 1);
  const UiCtlDropMenuEntryDesc desc{TemplatesStorageIconProc, row.icon, text};
  const UiCtlDropMenuItem item{row.value, nullptr, reinterpret_cast<uintptr_t>(&desc)};
  FrSendMsg(dropMenu, disabled ? kTplMenuMsgAddDisabled : kTplMenuMsgAdd, reinterpret_cast<uintptr_t>(&item), 0);
}

// Draws both the button's face and the item icons; word0 of the draw record tells which. The image
// lists are globals of this file, shared by every frame that uses this proc.
uint32_t TemplatesStorageIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlSetItemDrawProc(p1); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      for (uint32_t i = 0; i < 3; ++i) FrImgListForClass(msg, &g_tplMenuLists[i], kTplMenuFiles[i]);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE: CtlSizeRequest23(reinterpret_cast<const FrPreferredSizeRec*>(p1)); return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // The framework's own message 1 (state 0) draws nothing; the item draw
      // hook's states are 1 and 2 for the face, 4 lit and 5 plain.
      if (rec->word1 == 0) return 0;
      // List 3 means no icon, being one past the last valid index. An unknown icon, or a face
      // state other than up or down, keeps it and draws nothing.
      uint32_t list = 3, cell = 0;
      switch (rec->word0) {
        case kTplIconFace:
          // The button's face: the code sheet's even cells, up and down.
          if (rec->word1 == CTL_ITEM_DRAW_FACE_UP || rec->word1 == CTL_ITEM_DRAW_FACE_DOWN)
            list = 1, cell = rec->word1 == CTL_ITEM_DRAW_FACE_UP ? 0 : 2;
          break;
        case kTplIconLoad: list = 0, cell = 1; break;
        case kTplIconSave: list = 0, cell = 0; break;
        case kTplIconManage: list = 2, cell = 0; break;
        // Code icons use the odd cells, between the face's even ones. State 4 gives 2 * 4 + 1 = 9;
        // state 5 is above kTplIconStates, so it falls back to 0 and gives cell 1. The cap keeps
        // the cell from going past 9.
        case kTplIconCode: list = 1, cell = 2 * (rec->word1 <= kTplIconStates ? rec->word1 : 0) + 1; break;
        default: break;
      }
      // The handle is tested too, so an icon whose list is not loaded is skipped.
      if (list < 3 && g_tplMenuLists[list])
        FrAddImageListCell(msg->frameId, &rec->rect, g_tplMenuLists[list], cell, rec->layer, rec->out);
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// The menu class sits in the unnamed namespace, so code elsewhere reaches it through this proc and
// not by its type.
uint32_t TemplatesStorageMenuProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesStorageMenu>(msg, p1, p2);
}
