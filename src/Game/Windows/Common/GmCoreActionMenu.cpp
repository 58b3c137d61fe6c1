// The core actions' drop menu: a frame holding a UI drop menu (child 0),
// filled with the actions its subject offers each time the list opens.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Runs the menu frame with one GmCoreActionMenu object per frame, made on attach, found again by
// frame id and deleted on detach. A message that changes the subject stores it and tells the child
// drop menu to rebuild. The child's notification 6 then fills the list through GmCoreActionList,
// and notification 7 performs the chosen action or sends a ping. The game can move on between
// filling and choosing, so a choice tests the subject again.
constexpr int32_t kGmCaMenuChild = 0, kGmCaMenuList = 1;
constexpr uint32_t kGmCaMenuStyle = 128;
constexpr uint32_t kGmCaMenuRebuild = 74, kGmCaMenuAdd = 70, kGmCaMenuAddDisabled = 71;
constexpr uint32_t kGmCaMenuEmptyText = 38889;
constexpr uint32_t kGmCaMenuItemLast = 30;
constexpr uint32_t kGmCaMenuPingDead = 0, kGmCaMenuPingAgent = 10, kGmCaMenuStateDead = 0x10;
// Backgrounds 1-5 (0xAARRGGBB).
constexpr uint32_t kGmCaMenuBackgrounds[5] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80};

// The live menus, for GmCoreActionMenuOf.
Array<GmCoreActionMenu*>& GmCaMenus() {
  // Being local to the function, the array is built on first use and does not depend on the order
  // of static initialization.
  static Array<GmCoreActionMenu*> s_gmCaMenus(4);
  return s_gmCaMenus;
}

GmCoreActionMenu* GmCaMenuFind(FrId frame) {
  Array<GmCoreActionMenu*>& menus = GmCaMenus();
  for (uint32_t i = 0; i < menus.Count(); ++i)
    if (menus[i]->frame == frame) return menus[i];
  return nullptr;
}

void GmCaMenuRebuild(GmCoreActionMenu* m) {
  if (const FrId drop = FrGetChild(m->frame, kGmCaMenuChild)) FrSendMsg(drop, kGmCaMenuRebuild, 0, 0);
}

// Messages 70-73: a subject that differs replaces the old one.
void GmCaMenuSetSubject(GmCoreActionMenu* m, uint32_t message, uintptr_t value) {
  // The new subject starts from a fresh object, so a message sets one field and returns the others
  // to their initial values: setting a name drops an agent set before.
  GmCoreActionMenu next;
  next.frame = m->frame;
  // The item array travels along to `next`, and must be moved back below when the subject turns
  // out the same, or the open list would lose its items.
  next.items = std::move(m->items);
  switch (message) {
    case GM_CORE_MENU_SET_AGENT: next.agent = uint32_t(value); break;
    case GM_CORE_MENU_SET_NAME: {
      const auto* name = reinterpret_cast<const wchar*>(value);
      // A null name leaves the fresh object's name in place.
      if (!name) break;
      const size_t length = StrLenW(name);
      if (length > GM_CORE_ACTION_NAME_CHARS)
        LogMsg(2, "GmCoreActionProc (name of %u characters): cut at %u", uint32_t(length), GM_CORE_ACTION_NAME_CHARS);
      // The count takes in the terminator, hence one more than the longest name.
      StrCopyW(next.name, name, GM_CORE_ACTION_NAME_CHARS + 1);
      break;
    }
    case GM_CORE_MENU_SET_VALUE_A: next.valueA = value; break;
    default: next.valueB = value; break;
  }
  const bool same = next.agent == m->agent && next.valueA == m->valueA && next.valueB == m->valueB &&
                    StrCmpW(next.name, m->name) == 0;
  // An equal subject ends here without a rebuild, so repeating a message does not disturb the
  // list.
  if (same) {
    m->items = std::move(next.items);
    return;
  }
  *m = std::move(next);
  GmCaMenuRebuild(m);
}

void GmCaMenuFill(GmCoreActionMenu* m, FrId drop) {
  // The drop menu asks again when told to rebuild with its list closed.
  if (!FrGetChild(drop, kGmCaMenuList)) return;
  Array<uint32_t>& items = m->items;
  // GmCoreActionList only appends, so the entries of the last opening must go first.
  items.SetCount(0);
  GmCoreActionList(m, &items);
  // An empty result comes, for example, from agent 0 or a subject without a view. The one entry
  // added then is disabled and just carries a text.
  if (items.Count() == 0) {
    items.Add(GM_CORE_ACTION_ITEM_EMPTY);
    const UiCtlDropMenuEntryDesc desc{nullptr, 0, TextFromId(kGmCaMenuEmptyText)};
    const UiCtlDropMenuItem item{GM_CORE_ACTION_ITEM_EMPTY, UiDropMenuItemProc, reinterpret_cast<uintptr_t>(&desc)};
    FrSendMsg(drop, kGmCaMenuAddDisabled, reinterpret_cast<uintptr_t>(&item), 0);
    return;
  }
  for (uint32_t i = 0; i < items.Count(); ++i) {
    // Both records are locals of this pass, and `item` points at `desc`, so their addresses hold
    // no longer than the pass itself.
    const UiCtlDropMenuEntryDesc desc{nullptr, 0, TextFromId(GmCoreActionItemText(items[i], m->agent))};
    const UiCtlDropMenuItem item{items[i], UiDropMenuItemProc, reinterpret_cast<uintptr_t>(&desc)};
    FrSendMsg(drop, kGmCaMenuAdd, reinterpret_cast<uintptr_t>(&item), 0);
  }
}

void GmCaMenuChoose(const GmCoreActionMenu* m, uint32_t item) {
  EDASSERTMSG(item <= kGmCaMenuItemLast, "GmCoreActionProc: menu item above 30");
  GmWinPeers& p = GmWinPeersGet();
  // The subject may have lost its view since the list was filled.
  if (!m->agent || !p.HasView(m->agent)) {
    LogMsg(2, "GmCoreActionProc (item %u, agent %u): the subject has no view", item, m->agent);
    return;
  }
  // Subtracting the first item number gives back the kind that GmCoreActionListFor added. The 0
  // for quiet lets the announce key count.
  if (item >= GM_CORE_ACTION_ITEM_FIRST && item < GM_CORE_ACTION_ITEM_FIRST + GM_CORE_ACTION_NONE) {
    GmCoreActionPerformOwn(item - GM_CORE_ACTION_ITEM_FIRST, m->agent, 0);
    return;
  }
  EDASSERTMSG(item == GM_CORE_ACTION_ITEM_PING, "GmCoreActionProc: no such menu item");
  // A dead subject is pinged with 0, any other with 10.
  p.HudPing((p.CharState(m->agent) & kGmCaMenuStateDead) ? kGmCaMenuPingDead : kGmCaMenuPingAgent, m->agent);
}

}  // namespace

const GmCoreActionMenu* GmCoreActionMenuOf(FrId frame) { return GmCaMenuFind(frame); }

uint32_t GmCoreActionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // The test keeps the index inside the table: word 3 takes entry 2, 0x80FFFFFF, while 0 or 6
      // draws nothing.
      if (rec->word0 >= 1 && rec->word0 <= 5)
        UiCtlAddTintFill(frame, &rec->rect, kGmCaMenuBackgrounds[rec->word0 - 1], rec->layer);
      return 0;
    }
    case FR_MSG_CLASS_QUERY:
      // No base class: the drop menu's entry class wants an entry description
      // at creation, which this frame, a holder of a whole menu, has none of.
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return 0;
    case FR_MSG_ATTACH: {
      EDASSERTMSG(!GmCaMenuFind(frame), "GmCoreActionProc: a second menu object");
      auto* m = new GmCoreActionMenu;
      m->frame = frame;
      // The object is listed before the child is created, so a notification sent during the
      // creation would already find it.
      GmCaMenus().Add(m);
      // The record is static so that the address given to the child stays valid after this call.
      static const UiCtlDropMenuButton s_gmCaMenuButton{UiCtlBtnProc, 0};
      FrCreate(frame, kGmCaMenuStyle, kGmCaMenuChild, UiDropMenuProc, reinterpret_cast<uintptr_t>(&s_gmCaMenuButton),
               nullptr);
      return 0;
    }
    case FR_MSG_DETACH: {
      Array<GmCoreActionMenu*>& menus = GmCaMenus();
      for (uint32_t i = 0; i < menus.Count(); ++i)
        if (menus[i]->frame == frame) {
          // The object is freed while its slot still tells where it is. The loop stops after the
          // removal, since another entry may have taken index i.
          delete menus[i];
          menus.DeleteAtUnordered(i);
          break;
        }
      return 0;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      GmCoreActionMenu* m = GmCaMenuFind(frame);
      EDASSERTMSG(m, "GmCoreActionProc: no menu object");
      // Code 6 and 7 have a meaning only from the drop menu itself, so other children are ignored.
      if (!m || rec->childId != kGmCaMenuChild) return 0;
      if (rec->code == 6) GmCaMenuFill(m, FrGetChild(frame, kGmCaMenuChild));
      if (rec->code == 7) GmCaMenuChoose(m, uint32_t(rec->p1));
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: return GmFrameMeasureFirstChild(msg, p1);
    case GM_CORE_MENU_SET_AGENT:
    case GM_CORE_MENU_SET_NAME:
    case GM_CORE_MENU_SET_VALUE_A:
    case GM_CORE_MENU_SET_VALUE_B: {
      GmCoreActionMenu* m = GmCaMenuFind(frame);
      EDASSERTMSG(m, "GmCoreActionProc: no menu object");
      if (m) GmCaMenuSetSubject(m, msg->message, p1);
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
