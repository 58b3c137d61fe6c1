// The PvP equipment creation window: the player picks a character (the own
// one or a hero), a page per kind of equipment, an item of the PvP item
// table, up to three upgrades and a dye, and the server makes the item.
// Each page starts from the agent's bag template, which the server sends on
// request; the creation button waits for that reply and for the account's
// unlocks, which decide which upgrades are offered unlocked.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlColorPickApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// ---- Tables ---------------------------------------------------------------------------------
struct PvpPageRow {
  // Only the first count entries of types are real; the rest are zero-filled, so a search must
  // stop at count and not at the array's end.
  uint32_t title, slot;
  uint32_t types[5];
  uint32_t count;
};
// The row index is the page number. Pages 0 to 2 hold weapon types, with pages 0 and 1 sharing
// slot 0, so a slot alone does not tell the page. Pages 3 to 7 have one type, and their slot and
// type pairs are repeated in PvpSlotDefaultType: page 3 is slot 4 with type 16 in both places.
constexpr PvpPageRow kPvpPages[PVP_PAGES] = {
    {54107, 0, {5, 15, 26, 32, 35}, 5}, {54108, 0, {2, 22, 27, 28, 36}, 5}, {50509, 1, {12, 24, 39}, 3},
    {54109, 4, {16}, 1},                {54110, 2, {7}, 1},                 {54111, 6, {13}, 1},
    {54112, 3, {19}, 1},                {54113, 5, {4}, 1},
};

constexpr uint32_t kPvpWindowTitle = 50515, kPvpTextCreate = 50505, kPvpTextEquip = 50504, kPvpTextNote = 70165,
                   kPvpTextHeading = 50506, kPvpTextItems = 394, kPvpTextUpgrades = 54505, kPvpTextNone = 410,
                   kPvpTextChapter = 373, kPvpTextConfirm = 55532, kPvpTextNo = 26, kPvpTextNotice = 70164,
                   kPvpTextOk = 23;
constexpr uint32_t kPvpRosterStyle = 0x300, kPvpPagesStyle = 0x100, kPvpCreateStyle = 0x20100,
                   kPvpEquipStyle = 0x8100, kPvpNoteStyle = 0x100, kPvpConfirmStyle = 0x254030,
                   kPvpNoticeStyle = 0x288030, kPvpHeadingStyle = 0x100, kPvpPickerStyle = 0x100,
                   kPvpListStyle = 0x300, kPvpListViewStyle = 0x20100, kPvpListContentStyle = 0x0,
                   kPvpNameStyle = 0x20300, kPvpDescStyle = 0x40300, kPvpIconStyle = 0x300,
                   kPvpSelectionStyle = 0x300;
constexpr uint32_t kPvpConfirmMsgYes = 78, kPvpConfirmMsgNo = 76, kPvpNoticeMsgOk = 77;
constexpr uint32_t kPvpItemFlagPvp = 0x10000000, kPvpItemFlagKept = 0x10;
constexpr uint32_t kPvpBtnMsgChecked = 72, kPvpBtnMsgSetChecked = 71;
constexpr uint32_t kPvpPageMsgCurrent = 73, kPvpPageMsgShow = 77;
constexpr uint32_t kPvpListMsgSort = 80, kPvpListMsgCompare = 84;
constexpr uint32_t kPvpTextMsgColour = 74;
constexpr uint32_t kPvpItemMaskAll = 0xFFFFFFFF;
constexpr uint32_t kPvpRequirementMod = 633;
constexpr uint32_t kPvpIconState = 2, kPvpIconLocked = 514;
constexpr uint32_t kPvpScrollTimer = 1;
constexpr uint32_t kPvpMinWidth = 560, kPvpMinHeight = 440;
// The wait before a list scrolls to its selection. It is restarted by further ready notices, so a
// burst of them gives one scroll.
constexpr float kPvpScrollDelay = 0.25f;
constexpr uint32_t kPvpEntryMsgRank = 76;  // the list's comparison asks each entry
constexpr uint32_t kPvpTextKeyName = 1, kPvpTextKeyDesc = 2;

uint32_t PvpPlayerAgent() { return ChCliGetPlayerChar(); }
bool PvpIsHero(uint32_t agent) { return agent && ChCliFindHeroByAgent(agent) != nullptr; }

// The profession a page lists for: the agent's primary for the own
// character or a hero, else 11 (nothing to list).
uint32_t PvpAgentProfession(uint32_t agent) {
  if (!agent || (agent != PvpPlayerAgent() && !PvpIsHero(agent))) return PVP_PROFESSION_ANY;
  const uint32_t profession = ChCliGetPrimaryProfession(agent);
  // A profession outside 1 to 10 gives the same answer as a foreign agent, so callers need only
  // one test before they fill lists.
  return profession >= 1 && profession <= 10 ? profession : PVP_PROFESSION_ANY;
}

uint32_t PvpBagOf(uint32_t agent) { return agent ? GmItemAgentBag(agent) : 0; }

// The item in an equipment slot of the agent's bag (0 for none).
uint32_t PvpSlotItem(uint32_t agent, uint32_t slot) {
  const uint32_t bag = PvpBagOf(agent);
  uint32_t visible = 0;
  // A missing bag or a slot out of range reads as an empty slot. The visible value is only there
  // because the call takes it.
  return bag && slot < PVP_SLOT_NONE ? ItCliGetBagSlotItem(bag, slot, &visible) : 0;
}
// Checks that the item still exists before its data is read. A missing item gives 0, so flag tests
// on it fail without a special case.
uint32_t PvpItemFlags(uint32_t item) { return item && ItCliItemExists(item) ? ItCliGetItemData(item)->flags : 0; }
// A PvP item the player may not replace: both flags set.
bool PvpSlotKept(uint32_t agent, uint32_t slot) {
  const uint32_t flags = PvpItemFlags(PvpSlotItem(agent, slot));
  // Both bits must be present: 0x10000010 counts as kept, 0x10000000 or 0x10 alone does not.
  return (flags & (kPvpItemFlagPvp | kPvpItemFlagKept)) == (kPvpItemFlagPvp | kPvpItemFlagKept);
}

// The chapter is a bit number in the mask, and the limit of 32 keeps the shift defined. Chapter 3
// with a mask of 0x8 gives 0x8 >> 3 & 1 = 1, so it is available.
bool PvpChapterAvailable(uint32_t chapter) { return chapter < 32 && (MsCliGetDerivedMaskB() >> chapter & 1) != 0; }

// Whether the agent meets the item's attribute requirement (false without one).
bool PvpMeetsRequirement(uint32_t agent, uint32_t item) {
  // Id 0 and ids past the table are turned away before the table is asked.
  if (!item || item > PVP_ITEM_LAST) return false;
  uint32_t attribute = 0, value = 0;
  if (!ItCliPvpItemRequirement(item, &attribute, &value)) return false;
  if (!ChCliHasAttributeRecord(agent)) return false;
  const AttribSlot* slot = ChCliGetAgentAttribute(agent, attribute);
  // The requirement is cast so that the comparison is signed. A requirement of 9 is met by an
  // effective value of 9 but not by 8.
  return slot && slot->effective >= int32_t(value);
}

// PvpMeetsRequirement answers false both for an unmet requirement and for none at all. This tells
// the two apart, so that items without a requirement are not coloured as falling short.
bool PvpHasRequirement(uint32_t item) {
  uint32_t attribute = 0, value = 0;
  return item && item <= PVP_ITEM_LAST && ItCliPvpItemRequirement(item, &attribute, &value) != 0;
}

// A template entry from the server that the request could not carry: an
// item, upgrade or slot out of the tables' range.
bool PvpTemplateEntrySound(const uint32_t* entry) {
  // An entry is laid out as slot, item, upgrade count, then the upgrades. The count is checked
  // first because the loop below uses it to index from entry[3]; at most 3 means nothing past
  // entry[5] is read. Item 0 passes.
  if (entry[0] > 8 || entry[1] > PVP_ITEM_LAST || entry[2] > 3) return false;
  for (uint32_t i = 0; i < entry[2]; ++i)
    if (entry[3 + i] > PVP_UPGRADE_LAST) return false;
  return true;
}

// ---- Entry ----------------------------------------------------------------------------------
class PvpEntry : public UiCtlInstance {
 public:
  // Mode 0 is an entry of the item table, mode 1 an entry of the upgrade table. The mode decides
  // which table id_ is looked up in, so it may not change later.
  explicit PvpEntry(uint32_t mode) : mode_(mode) {}

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PvpEntryCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "PvpItemListEntry: no creation record");
    if (!rec) return;
    // The fields are copied because the list passes a record that lives on its own stack.
    agent_ = rec->agent, id_ = rec->id, type_ = rec->type, slot_ = rec->slot;
    if (mode_ == 0) {
      EDASSERTMSG(id_ <= PVP_ITEM_LAST, "PvpItemListEntry: a PvP item above 339");
      // In an item list, id 0 is no table row but stands for whatever the agent now has in the
      // slot.
      slotItem_ = id_ == 0 ? PvpSlotItem(agent_, slot_) : 0;
    } else {
      EDASSERTMSG(id_ <= PVP_UPGRADE_LAST, "PvpItemListEntry: an upgrade above 389");
    }
    GmItemImageCreateRec icon{0, 0, 0, GM_ITIMG_KIND_NONE};
    const FrId image = FrCreate(frameId, kPvpIconStyle, PVP_ENTRY_CHILD_ICON, GmCtlItemImageProc,
                                reinterpret_cast<uintptr_t>(&icon), u"Icon");
    FrSetMouseMask(image, 0, 0xFFFFFFFF);
    FrCreate(frameId, kPvpNameStyle, PVP_ENTRY_CHILD_NAME, CtlTextProc, 0, u"TxtName");
    FrCreate(frameId, kPvpDescStyle, PVP_ENTRY_CHILD_DESC, CtlTextProc, 0, u"TxtDesc");
    // Below the texts in a layer of its own: at their depth the band and the
    // names would share one run, whose order falls to the renderer's ids.
    FrSetLayer(FrCreate(frameId, kPvpSelectionStyle, PVP_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection"),
               -1);
    // This must follow the creation of the children, since it sends them their colours, texts and
    // image.
    Recompute();
    if (mode_ == 0)
      for (uint32_t event : {GameEvtInvEquipped::kNumber, GameEvtInvItemLeft::kNumber, GameEvtInvUnequipped::kNumber})
        FrListen(frameId, event);
    FrListen(frameId, GameEvtAcctPvpUnlockSet::kNumber);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A disabled entry ignores the click, so an unavailable item or a locked upgrade cannot be
    // picked with the mouse.
    if (!rec || rec->value != FrButtonLeft || !FrIsEnabled(frameId)) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(PVP_SOUND_PICK, name);
    UiPlaySound(name, 0);
    FrNotifyParent(frameId, rec->doubleClick ? PVP_ENTRY_NOTIFY_DOUBLE : PVP_ENTRY_NOTIFY_CLICK, id_, 0);
  }

  void OnHover(uintptr_t p) override {
    // A nonzero p turns the hover highlight on, zero turns it off. Locked upgrades do not react.
    if (!Locked()) FrSendMsg(FrGetChild(frameId, PVP_ENTRY_CHILD_SELECTION), GM_SELECTION_HIGHLIGHT, p ? 1 : 0, 0);
  }

  // Collects the arrival of the two texts as bits 1 and 2 of loaded_: the name adds 2, the
  // description 4, and 6 means both are there. The parent is told only on the step to 6. The bits
  // are not reset, so a later Recompute does not make the list count the entry twice.
  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec || (rec->key != kPvpTextKeyName && rec->key != kPvpTextKeyDesc)) return;
    const bool wasReady = (loaded_ & 6) == 6;
    loaded_ |= 1u << rec->key;
    if (!wasReady && (loaded_ & 6) == 6) FrNotifyParent(frameId, PVP_ENTRY_NOTIFY_READY, id_, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // A frame without an area has nothing to place, so layout waits for a real size.
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrSetRect(FrGetChild(frameId, PVP_ENTRY_CHILD_SELECTION), Vec2{0, 0}, Vec2{size[0], size[1]});
    FrRect r{0, 0, size[0], size[1]};
    // A quarter line is taken off at the top and at the bottom. OnPreferredSize adds the same half
    // line to the height; change both together.
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, line * 0.25f);
    FrSizeSpec icon = IconSpec();
    FrPlaceInRect(FrGetChild(frameId, PVP_ENTRY_CHILD_ICON), 0x94, &r, &icon);
    FrInsetRect(FR_PLACE_MIN_X, &r, line * 0.5f);
    FrPlaceInRect(FrGetChild(frameId, PVP_ENTRY_CHILD_NAME), 0x114, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, PVP_ENTRY_CHILD_DESC), 0x114, &r, nullptr);
  }

  // The height follows from the width on offer. With 300 available, an icon 52 wide and a line of
  // 16, the texts get 300 - 52 - 8 = 240 to wrap in. The entry is then as high as the taller of
  // icon and texts, plus 8.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float line = FrGetLineHeight(frameId);
    const FrSizeSpec icon = IconSpec();
    const float textWidth = std::max(0.0f, rec->availWidth - icon.width - line * 0.5f);
    const float texts = FrGetPreferredSize(FrGetChild(frameId, PVP_ENTRY_CHILD_NAME), Vec2{textWidth, 0}).y +
                        FrGetPreferredSize(FrGetChild(frameId, PVP_ENTRY_CHILD_DESC), Vec2{textWidth, 0}).y;
    *rec->answer = Vec2{rec->availWidth, std::max(icon.height, texts) + line * 0.5f};
  }

  // Takes both the list's messages and the events registered in OnAttach, since both arrive as
  // message numbers.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case PVP_ENTRY_MSG_ID:
        if (p) *reinterpret_cast<uint32_t*>(p) = id_;
        return id_;
      case PVP_ENTRY_MSG_HIGHLIGHT:
        // A locked upgrade cannot be chosen: it shows no highlight.
        if (Locked()) return 0;
        FrSendMsg(FrGetChild(frameId, PVP_ENTRY_CHILD_SELECTION), GM_SELECTION_SELECT, p ? 1 : 0, 0);
        return 0;
      case PVP_ENTRY_MSG_RECHECK:
        Recompute();
        return 0;
      case kPvpEntryMsgRank:
        // The rank goes out through p because its group sits above bit 31, which the 32-bit return
        // value would lose.
        if (p) *reinterpret_cast<uint64_t*>(p) = Rank();
        return 0;
      case GameEvtAcctPvpUnlockSet::kNumber:
        // Item entries do not depend on unlocks, so only upgrades are worked out again.
        if (mode_ == 1) Recompute();
        return 0;
      case GameEvtInvEquipped::kNumber:
      case GameEvtInvItemLeft::kNumber:
      case GameEvtInvUnequipped::kNumber:
        // Only the id-0 item entry shows the equipped item. The others come from the table and are
        // not touched by inventory changes.
        if (mode_ == 0 && id_ == 0) {
          slotItem_ = PvpSlotItem(agent_, slot_);
          Recompute();
        }
        return 0;
      default: return 0;
    }
  }

 private:
  // Items are never locked, and neither is upgrade 0, which PvpUpgradeUnlocked accepts without
  // looking at the account.
  bool Locked() const { return mode_ == 1 && !PvpUpgradeUnlocked(id_); }
  FrSizeSpec IconSpec() const { return mode_ == 0 ? FrSizeSpec{9, 52, 64, 0, 0, 0, 0} : FrSizeSpec{9, 26, 32, 0, 0, 0, 0}; }

  uint32_t Chapter() const {
    // Id 0 has no chapter of its own, so the tables are not asked. For items the chapter is read
    // from the flags field, for upgrades from words[3].
    if (id_ == 0) return 0;
    return mode_ == 0 ? ConstGetPvpItem(id_)->flags : ConstGetPvpItemEntry(id_)->words[3];
  }

  // The sort key the list compares: items the id-0 entry first, then those
  // whose requirement the agent meets, then the others, by id; upgrades the
  // unlocked first, then by their sort key.
  uint64_t Rank() const {
    if (mode_ == 0) {
      // The group goes into the upper half so that it outweighs any id. Item 200 with its
      // requirement met ranks 1 << 32 | 200 and comes before item 12 with an unmet one, at 2 << 32
      // | 12. An item without a requirement also falls in group 2.
      const uint64_t group = id_ == 0 ? 0 : PvpMeetsRequirement(agent_, id_) ? 1 : 2;
      return group << 32 | id_;
    }
    return uint64_t(Locked() ? 1 : 0) << 32 | ConstGetPvpItemEntry(id_)->sortKey;
  }

  // Works out the entry's whole look again from its ids and the account: colours, enabled state,
  // tooltip, texts and icon. It keeps nothing from the last run except loaded_, so it can be
  // repeated after any change.
  void Recompute() {
    const uint32_t chapter = Chapter();
    // Items of chapter 0 are excused from the chapter test, upgrades are not. An upgrade must also
    // be unlocked.
    bool available = mode_ == 0 ? (id_ == 0 || chapter == 0 || PvpChapterAvailable(chapter))
                                : (!Locked() && PvpChapterAvailable(chapter));
    // Falling short of a requirement only changes the colour of the description. The entry stays
    // enabled and can still be picked.
    const bool shortOf = mode_ == 0 && PvpHasRequirement(id_) && !PvpMeetsRequirement(agent_, id_);
    mark_ = shortOf ? 1 : 0;
    const FrId name = FrGetChild(frameId, PVP_ENTRY_CHILD_NAME), desc = FrGetChild(frameId, PVP_ENTRY_CHILD_DESC);
    FrSendMsg(name, kPvpTextMsgColour, available ? PVP_COLOUR_NAME : PVP_COLOUR_NAME_OFF, 0);
    FrSendMsg(desc, kPvpTextMsgColour,
              !available ? PVP_COLOUR_DESC_OFF : shortOf ? PVP_COLOUR_DESC_SHORT : PVP_COLOUR_DESC, 0);
    FrEnable(frameId, available ? 1 : 0);
    // The tooltip names the chapter, so it appears only when the chapter is what is missing. An
    // upgrade that is merely locked gets none.
    if (!available && id_ && !PvpChapterAvailable(chapter)) {
      const wchar* tip = TextFormatId(kPvpTextChapter, 10, TextFromId(chapter < 6 ? ConstGetChapter(chapter) : TextIdPlaceholder), 0);
      // Counts the terminator too, since the text is handed over as raw bytes: five units before
      // the terminator give 6 * sizeof(wchar).
      const uint32_t length = uint32_t(TextTermOf(tip) - tip + 1);
      FrSetTooltip(frameId, 0, UiTipTextProc, tip, length * uint32_t(sizeof(wchar)));
    } else {
      FrClearTooltip(frameId);
    }
    // Texts.
    const wchar* nameText = nullptr;
    // Both pointers stay null when a branch sets no text. SetText treats null like an empty
    // string.
    const wchar* descText = nullptr;
    if (id_ == 0) {
      if (mode_ == 0 && slotItem_ && ItCliItemExists(slotItem_)) {
        ItCliGetItemTexts2(slotItem_, 256, 0, &nameText, &descText);
      } else {
        nameText = TextFromId(kPvpTextNone);
      }
    } else if (mode_ == 0) {
      ItCliComposePvpItemName(id_, 0, &nameText, &descText);
    } else {
      AcctUnlockQuery(id_, 0, &nameText, &descText);
    }
    SetText(name, nameText, kPvpTextKeyName);
    SetText(desc, descText, kPvpTextKeyDesc);
    // The icon.
    GmItemImageItemRec item{0, id_, mode_ == 0 ? GM_ITIMG_KIND_PVP_ITEM : GM_ITIMG_KIND_PVP_ENTRY};
    // Id 0 needs its own image record: the equipped item itself in an item list, or no image when
    // the slot is empty.
    if (id_ == 0 && mode_ == 0) item = {0, slotItem_, slotItem_ ? GM_ITIMG_KIND_ITEM : GM_ITIMG_KIND_NONE};
    if (id_ == 0 && mode_ == 1) item = {0, 0, GM_ITIMG_KIND_NONE};
    const FrId icon = FrGetChild(frameId, PVP_ENTRY_CHILD_ICON);
    FrSendMsg(icon, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&item), 0);
    FrSendMsg(icon, GM_ITIMG_FLAGS, Locked() ? kPvpIconLocked : kPvpIconState, 0);
    // The highlight message returns early for a locked upgrade, even when asked to switch off. A
    // highlight left from before must therefore be taken away here.
    if (Locked()) FrSendMsg(FrGetChild(frameId, PVP_ENTRY_CHILD_SELECTION), GM_SELECTION_SELECT, 0, 0);
    // New texts can change the preferred height, so the placement has to be worked out again.
    FrRefreshPlacement(frameId);
  }

  // The child shows the text; the entry decodes it too, to know when both
  // have arrived (an empty description counts as arrived).
  void SetText(FrId child, const wchar* text, uint32_t key) {
    CtlTextSetText(child, text && *text ? text : u"");
    if (text && *text) {
      // The decoded text comes back later through OnDecodedText under the same key, which sets the
      // matching bit.
      FrSetText(frameId, text, key);
    } else if (!(loaded_ >> key & 1)) {
      // No decoding will happen for an empty text, so its arrival is reported by hand. Without
      // this an entry with no description would not become ready, and the list would wait for it
      // before scrolling.
      const FrDecodedTextRec done{key, nullptr};
      OnDecodedText(reinterpret_cast<uintptr_t>(&done));
    }
  }

  uint32_t mode_;
  // Starts out as an entry for nothing, which is what remains if no creation record was given.
  uint32_t agent_ = 0, id_ = PVP_SELECTED_NONE, type_ = PVP_TYPE_NONE, slot_ = PVP_SLOT_NONE, slotItem_ = 0;
  uint32_t loaded_ = 0, mark_ = 0;
};

// The two derived classes only fix the mode, so that the window procedures at the end can name a
// class without passing an argument.
class PvpItemEntry : public PvpEntry {
 public:
  PvpItemEntry() : PvpEntry(0) {}
};
class PvpUpgradeEntry : public PvpEntry {
 public:
  PvpUpgradeEntry() : PvpEntry(1) {}
};

// ---- List -----------------------------------------------------------------------------------
uint64_t PvpEntryRank(FrId entry) {
  // Stays 0, the front of the order, if the frame does not answer.
  uint64_t rank = 0;
  FrSendMsg(entry, kPvpEntryMsgRank, reinterpret_cast<uintptr_t>(&rank), 0);
  return rank;
}
// Returns 1 when a belongs after b and 0 otherwise, so equal ranks count as being in order.
int PvpListCompare(FrId a, FrId b) { return PvpEntryRank(a) > PvpEntryRank(b) ? 1 : 0; }

// One scrolling list, used for items in mode 0 and for upgrades in mode 1. Filter decides which
// table rows get an entry, Select keeps at most one of them highlighted, and a pick goes up to the
// pane. Entries are frames whose child id is the table id.
class PvpList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PvpListCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->mode <= 1, "PvpItemList: no creation record");
    if (!rec) return;
    agent_ = rec->agent, mask_ = rec->mask, mode_ = rec->mode;
    FrCreate(frameId, kPvpHeadingStyle, PVP_LIST_CHILD_HEADING, CtlTextProc, 0, u"TxtHeading");
    const FrId view = FrCreate(frameId, kPvpListViewStyle, PVP_LIST_CHILD_VIEW, UiCtlViewProc, 0, u"View");
    CtlViewCreateContent(view, kPvpListContentStyle, CtlFrameListProc, 0);
    // The comparison is handed over before any entry is added, so the list has it whenever it
    // sorts.
    FrSendMsg(Entries(), kPvpListMsgCompare, reinterpret_cast<uintptr_t>(&PvpListCompare), 0);
    // Both modes listen here. OnControl leaves out the attribute event for upgrades.
    for (uint32_t event : {GameEvtCharAttribChanged::kNumber, GameEvtAcctPvpUnlockSet::kNumber})
      FrListen(frameId, event);
    if (mode_ == 0)
      for (uint32_t event : {GameEvtInvEquipped::kNumber, GameEvtInvItemLeft::kNumber, GameEvtInvUnequipped::kNumber})
        FrListen(frameId, event);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // An entry's notice arrives wrapped: the view passes on the frame list's notice, and its p1
    // points to the record the entry sent. The entry's id is in that inner record.
    if (!n || n->childId != PVP_LIST_CHILD_VIEW || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    switch (item->code) {
      case PVP_ENTRY_NOTIFY_CLICK:
      case PVP_ENTRY_NOTIFY_DOUBLE: Select(uint32_t(item->p1), true); return;
      case PVP_ENTRY_NOTIFY_READY:
        // Scrolling waits until all entries have their texts, because the texts decide the heights
        // and so the positions. With 12 entries the twelfth notice starts the timer.
        if (++ready_ >= count_ && count_) FrRestartTimer(frameId, kPvpScrollTimer, kPvpScrollDelay);
        return;
      default: return;
    }
  }

  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    // The selection may have been cleared while the timer ran, so it is tested again here and the
    // entry is looked up afresh.
    if (!rec || rec->id != kPvpScrollTimer || selected_ == PVP_SELECTED_NONE) return;
    const FrId entry = CtlFrameListGetItem(Entries(), int32_t(selected_));
    if (!entry || !FrIsVisible(entry)) return;
    Vec2 pos{}, size{};
    FrGetGeometry(entry, &pos, &size, nullptr, nullptr);
    // FrGetGeometry gives a position and a size, while the view wants two corners.
    const FrRect local{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    const FrId view = FrGetChild(frameId, PVP_LIST_CHILD_VIEW);
    CtlViewScrollRectIntoView(view, &local);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    const FrId heading = FrGetChild(frameId, PVP_LIST_CHILD_HEADING);
    if (FrIsVisible(heading)) {
      FrPlaceInRect(heading, 0x114, &r, nullptr);
      // The y axis grows upwards, so taking a line off the MAX_Y side makes room at the top for
      // the heading.
      FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
    }
    FrPlaceInRect(FrGetChild(frameId, PVP_LIST_CHILD_VIEW), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case PVP_LIST_MSG_SELECTED:
        if (p) *reinterpret_cast<uint32_t*>(p) = selected_;
        return selected_;
      case PVP_LIST_MSG_EMPTY:
        if (p) *reinterpret_cast<uint32_t*>(p) = count_ == 0 ? 1 : 0;
        return count_ == 0 ? 1 : 0;
      // A selection made by message is not reported back. The pane uses this while applying a
      // template, and a notice would make it set up the upgrade lists again with no upgrades.
      case PVP_LIST_MSG_SELECT: Select(uint32_t(p), false); return 0;
      case PVP_LIST_MSG_FILTER: Filter(reinterpret_cast<const PvpListFilter*>(p)); return 0;
      case PVP_LIST_MSG_CLEAR_MARKS: ForEachEntry([](FrId e) { FrSendMsg(e, PVP_ENTRY_MSG_RECHECK, 0, 0); }); return 0;
      case GameEvtCharAttribChanged::kNumber:
        if (mode_ != 0) return 0;
        // Attribute changes move items between the rank groups and change their colours, so the
        // entries are rechecked and the list is sorted again.
        ForEachEntry([](FrId e) { FrSendMsg(e, PVP_ENTRY_MSG_RECHECK, 0, 0); });
        Select(PVP_SELECTED_NONE, false);
        FrSendMsg(Entries(), kPvpListMsgSort, 0, 0);
        return 0;
      // The entries listen to this event themselves and update their look. The list only has to
      // sort, since unlocked upgrades rank first.
      case GameEvtAcctPvpUnlockSet::kNumber: FrSendMsg(Entries(), kPvpListMsgSort, 0, 0); return 0;
      case GameEvtInvEquipped::kNumber:
      case GameEvtInvItemLeft::kNumber:
      case GameEvtInvUnequipped::kNumber:
        // Until the first filter there is no slot, and so no current item to show.
        if (mode_ == 0 && slot_ < PVP_SLOT_NONE) ShowCurrentEntry();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Entries() const { return CtlViewGetContent(FrGetChild(frameId, PVP_LIST_CHILD_VIEW)); }
  // PVP_UPGRADE_LAST is the larger of the two tables' last ids, so one limit serves both modes.
  FrId Entry(uint32_t id) const { return id > PVP_UPGRADE_LAST ? 0 : CtlFrameListGetItem(Entries(), int32_t(id)); }
  template <typename F>
  void ForEachEntry(F f) const {
    int32_t child = 0;
    // The child id is the cursor: the next step starts from the entry just visited. A callback
    // must therefore not remove that entry.
    for (FrId e = CtlFrameListStep(Entries(), CTL_FLIST_FIRST, 0, &child); e;
         e = CtlFrameListStep(Entries(), CTL_FLIST_NEXT, child, &child))
      f(e);
  }

  void Filter(const PvpListFilter* f) {
    EDASSERTMSG(f, "PvpItemList: no filter");
    if (!f) return;
    EDASSERTMSG(f->profession <= 10, "PvpItemList: a profession above 10");
    EDASSERTMSG(f->slot <= 8, "PvpItemList: a slot above 8");
    // Stored before the early return, so the page is kept even when nothing else in the filter
    // differs.
    page_ = f->page;
    // An unchanged filter keeps the entries and the selection. Choosing another item of the same
    // type thus leaves the chosen upgrades alone. Item lists ignore the type because they go by
    // page.
    if (f->agent == agent_ && f->slot == slot_ && f->profession == profession_ && (mode_ == 0 || f->type == type_))
      return;
    agent_ = f->agent, slot_ = f->slot, profession_ = f->profession, type_ = f->type;
    const FrId heading = FrGetChild(frameId, PVP_LIST_CHILD_HEADING);
    if (mode_ == 0) {
      CtlTextSetText(heading, TextFromId(kPvpTextItems));
      FrShow(heading, 1);
    } else {
      const uint32_t typeName = GmItemTypeNameId(type_, mask_);
      // A type without a name has nothing to put into the heading, and OnLayout then gives its
      // line to the entries.
      FrShow(heading, typeName != TextIdNone ? 1 : 0);
      if (typeName != TextIdNone)
        CtlTextSetText(heading, TextFormatId(kPvpTextUpgrades, 10, TextFromId(typeName), 0));
    }
    Rebuild();
    // Entry 0, the choice of no upgrade, is added only when a real upgrade is listed. With four
    // that fit the count becomes 5; with none it stays 0, which the pane reads as empty and hides
    // the list.
    if (mode_ == 1 && count_) {
      Add(0);
      count_ = CountEntries();
    }
    FrRequestLayout(frameId);
  }

  bool Listed(uint32_t id) const {
    if (mode_ == 0) {
      const ConstPvpItemRec* rec = ConstGetPvpItem(id);
      // The slot test alone would mix pages 0 and 1, which share slot 0; the page's type list
      // separates them. A row without an item id is skipped, and value2 is the profession, with
      // PVP_PROFESSION_ANY open to all.
      return PvpChapterAvailable(rec->flags) && rec->itemId && (rec->mask & mask_) &&
             (rec->value2 == PVP_PROFESSION_ANY || rec->value2 == profession_) &&
             ItCliTypeSlotKind(rec->kind) == slot_ && PvpPageHasType(page_, rec->kind);
    }
    const ConstPvpItemEntryRec* rec = ConstGetPvpItemEntry(id);
    // Bit 0 of the flags keeps a row out. The mask decides which of the three upgrade lists may
    // show it, and words[2] is the type matched against the item's.
    return PvpChapterAvailable(rec->words[3]) && rec->words[0] && !(rec->flags & 1) && (rec->mask & mask_) &&
           (rec->profession == PVP_PROFESSION_ANY || rec->profession == profession_) &&
           PvpUpgradeFits(type_, rec->words[2]);
  }

  void Add(uint32_t id) {
    // The record can live on the stack because the entry copies it while it is being attached. The
    // id doubles as the child id, which is how Entry finds it again.
    const PvpEntryCreateRec rec{agent_, id, type_, slot_};
    CtlFrameListAddFrame(Entries(), kPvpListStyle, int32_t(id), mode_ == 0 ? PvpItemEntryProc : PvpItemUpgradeEntryProc,
                         reinterpret_cast<uintptr_t>(&rec));
  }
  uint32_t CountEntries() const {
    uint32_t n = 0;
    ForEachEntry([&n](FrId) { ++n; });
    return n;
  }

  // Pages 3 to 7 for a hero. On these no table items are offered, only the id-0 entry.
  bool HeroArmour() const { return PvpIsHero(agent_) && page_ >= 3 && page_ < PVP_PAGES; }

  void Rebuild() {
    FrSendMsg(Entries(), 70, 0, 0);
    selected_ = PVP_SELECTED_NONE;
    ready_ = 0;
    // The timer goes together with the ready count, so a scroll planned for the former entries
    // does not run on the new ones.
    FrKillTimer(frameId, kPvpScrollTimer);
    if (mode_ == 0) {
      Add(0);
      selected_ = 0;
      if (!HeroArmour())
        for (uint32_t id = 1; id <= PVP_ITEM_LAST; ++id)
          if (Listed(id)) Add(id);
    } else {
      // Upgrades get no selection here. The pane sets one afterwards, from the template or to 0.
      for (uint32_t id = 1; id <= PVP_UPGRADE_LAST; ++id)
        if (Listed(id)) Add(id);
    }
    count_ = CountEntries();
    if (mode_ == 0) {
      // Decides first whether entry 0 is visible, because Select passes over hidden entries. When
      // the slot can be replaced entry 0 is hidden, and Select(0) ends on the first shown item.
      ShowCurrentEntry();
      const uint32_t first = selected_;
      // Cleared so that Select starts without an old highlight to remove. The pick is then
      // notified, which makes the pane fit its upgrade lists to the new item.
      selected_ = PVP_SELECTED_NONE;
      Select(first, true);
    }
  }

  // The id-0 entry stands for the item now in the slot: shown only when that
  // item cannot be replaced here, or for a hero's armour.
  void ShowCurrentEntry() {
    const FrId current = Entry(0);
    if (!current) return;
    const bool shown = PvpSlotKept(agent_, slot_) || HeroArmour();
    FrShow(current, shown ? 1 : 0);
    // Entry 0 is rechecked even when hidden, so its look is current once it is shown.
    FrSendMsg(current, PVP_ENTRY_MSG_RECHECK, 0, 0);
  }

  uint32_t FirstShown() const {
    int32_t child = 0;
    return CtlFrameListStepShown(Entries(), CTL_FLIST_FIRST, 0, &child) ? uint32_t(child) : PVP_SELECTED_NONE;
  }

  // Moves the highlight to an entry and reports the pick if asked. An id that is absent or hidden
  // falls back to the first shown entry, while PVP_SELECTED_NONE only clears. Callers should read
  // selected_ afterwards and not assume they got the id they asked for.
  void Select(uint32_t id, bool notify) {
    if (const FrId old = selected_ != PVP_SELECTED_NONE ? Entry(selected_) : 0)
      FrSendMsg(old, PVP_ENTRY_MSG_HIGHLIGHT, 0, 0);
    FrId entry = id != PVP_SELECTED_NONE ? Entry(id) : 0;
    if (id != PVP_SELECTED_NONE && (!entry || !FrIsVisible(entry))) {
      id = FirstShown();
      entry = id != PVP_SELECTED_NONE ? Entry(id) : 0;
    }
    selected_ = entry ? id : PVP_SELECTED_NONE;
    if (entry) FrSendMsg(entry, PVP_ENTRY_MSG_HIGHLIGHT, 1, 0);
    if (notify && selected_ != PVP_SELECTED_NONE) FrNotifyParent(frameId, PVP_LIST_NOTIFY_PICKED, selected_, 0);
    // When all texts have already arrived no further ready notice will start the timer, so the
    // scroll to the new selection is started here.
    if (ready_ >= count_ && count_) FrRestartTimer(frameId, kPvpScrollTimer, kPvpScrollDelay);
  }

  uint32_t agent_ = 0, page_ = PVP_PAGES, mask_ = 0, type_ = PVP_TYPE_NONE, count_ = 0,
           profession_ = PVP_PROFESSION_ANY, ready_ = 0, selected_ = PVP_SELECTED_NONE, mode_ = 0,
           slot_ = PVP_SLOT_NONE;
};

// ---- Pane -----------------------------------------------------------------------------------
class PvpPane : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PvpPaneCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->page < PVP_PAGES, "PvpItemCreatePane: no page of 0-7");
    if (!rec) return;
    agent_ = rec->agent, page_ = rec->page;
    CtlTextSetText(FrCreate(frameId, kPvpHeadingStyle, PVP_PANE_CHILD_HEADING, CtlTextProc, 0, u"TxtHeading"),
                   TextFromId(kPvpTextHeading));
    // The item list takes rows with any mask bit. The three upgrade lists below differ only in
    // child id and mask.
    List(PVP_PANE_CHILD_ITEMS, kPvpItemMaskAll, 0, u"Items");
    for (const PvpUpgradeList& list : kPvpUpgradeLists) List(list.child, list.mask, 1, u"Upgrades");
    const GmColorPickCreateRec picker{kPvpDyes, 0, 0, 8, 1, 0};
    FrCreate(frameId, kPvpPickerStyle, PVP_PANE_CHILD_PICKER, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&picker),
             u"Dyes");
    ShowPicker();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PVP_PANE_CHILD_PICKER && n->code == 6) {
      FrNotifyParent(frameId, PVP_PANE_NOTIFY_COLOUR, n->p1, 0);
      return;
    }
    if (n->childId == PVP_PANE_CHILD_ITEMS && n->code == PVP_LIST_NOTIFY_PICKED) {
      const uint32_t profession = PvpAgentProfession(agent_);
      // Without a profession the upgrade lists are left as they are, but the window still hears of
      // the pick below.
      if (profession != PVP_PROFESSION_ANY) {
        const uint32_t item = uint32_t(n->p1);
        // Upgrades are matched to a type, found in three steps: the picked item's, else that of
        // the item now in the slot, else the slot's default. For entry 0 on page 3 with slot 4
        // empty the result is 16.
        uint32_t type = PvpSlotDefaultType(PvpPageSlot(page_));
        if (item && item <= PVP_ITEM_LAST) {
          type = ConstGetPvpItem(item)->kind;
        } else if (const uint32_t current = PvpSlotItem(agent_, PvpPageSlot(page_))) {
          type = ItCliItemExists(current) ? ItCliGetItemData(current)->type : type;
        }
        uint32_t slot = ItCliTypeSlotKind(type);
        // The lists assert a slot of at most 8, so a type without such a slot takes the page's.
        if (slot > 8) slot = PvpPageSlot(page_);
        // No upgrades are passed, so a list keeps its selection if the filter did not change and
        // otherwise goes to 0.
        ApplyUpgrades(type, profession, slot, nullptr, 0);
      }
      FrNotifyParent(frameId, PVP_PANE_NOTIFY_ITEM, n->p1, 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(PVP_PANE_CHILD_HEADING), 0x14, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    const float width = r.x1 - r.x0, height = r.y1 - r.y0;
    // Two columns and two rows with a gap of one line between them. With a line of 16 and an area
    // of 400 by 300, a cell is 200 - 8 = 192 wide and 150 - 8 = 142 high.
    const float cellW = std::max(0.0f, width * 0.5f - line * 0.5f), cellH = std::max(0.0f, height * 0.5f - line * 0.5f);
    const FrRect rest = r;
    const FrId picker = Child(PVP_PANE_CHILD_PICKER);
    const bool pickerShown = FrIsVisible(picker) != 0;
    float pickerH = 0;
    if (pickerShown) {
      // The bottom-left cell's lower tenth.
      pickerH = std::max(cellH * 0.1f, 1.0f);
      // The y axis grows upwards, so y0 is the bottom edge.
      FrSetRect(picker, Vec2{rest.x0, rest.y0}, Vec2{cellW, pickerH});
    }
    std::vector<FrId> upgrades;
    for (const PvpUpgradeList& list : kPvpUpgradeLists)
      if (const FrId l = Child(list.child); FrIsVisible(l)) upgrades.push_back(l);
    const size_t n = upgrades.size();
    const FrId items = Child(PVP_PANE_CHILD_ITEMS);
    if (n > 2 || pickerShown) {
      float h = cellH;
      // With the picker shown and no third upgrade list, the items take all the height above the
      // picker and its gap. In the example that is 300 - 14.2 - 8 = 277.8.
      if (pickerShown && n <= 2) h = height - pickerH - line * 0.5f;
      FrSetRect(items, Vec2{rest.x0, rest.y1 - h}, Vec2{cellW, std::max(0.0f, h)});
    } else {
      FrSetRect(items, Vec2{rest.x0, rest.y0}, Vec2{cellW, height});
    }
    const float rightX = rest.x1 - cellW;
    for (size_t i = 0; i < n; ++i) {
      // The first list takes the right column, whole when it is alone and otherwise the upper
      // half. The second goes below it.
      if (i == 0) {
        if (n > 1) FrSetRect(upgrades[i], Vec2{rightX, rest.y1 - cellH}, Vec2{cellW, cellH});
        else FrSetRect(upgrades[i], Vec2{rightX, rest.y0}, Vec2{cellW, height});
      } else if (i == 1) {
        FrSetRect(upgrades[i], Vec2{rightX, rest.y0}, Vec2{cellW, cellH});
      } else {
        // The third list goes under the items in the left column. If the picker is there too, it
        // starts above it and gives up that height: 142 - 22.2 = 119.8.
        const float below = pickerShown ? pickerH + line * 0.5f : 0;
        FrSetRect(upgrades[i], Vec2{rest.x0, rest.y0 + below}, Vec2{cellW, std::max(0.0f, cellH - below)});
      }
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case PVP_PANE_MSG_REFRESH: Refresh(); return 0;
      case PVP_PANE_MSG_CHOICE: {
        auto* out = reinterpret_cast<PvpChoice*>(p);
        EDASSERTMSG(out, "PvpItemCreatePane: no result for the choice");
        if (out) *out = Choice();
        return 0;
      }
      case PVP_PANE_MSG_AGENT:
        // Must be set before the two calls below, which both read it.
        agent_ = uint32_t(p);
        ShowPicker();
        Refresh();
        return 0;
      case PVP_PANE_MSG_COLOUR:
        // p is a position in the picker and not a dye id, so only 0 to 7 are passed on.
        if (p < 8) FrSendMsg(Child(PVP_PANE_CHILD_PICKER), GM_COLORPICK_SELECT, p, 0);
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void List(int32_t id, uint32_t mask, uint32_t mode, const wchar* name) {
    const PvpListCreateRec rec{agent_, mask, mode};
    FrCreate(frameId, kPvpListStyle, id, PvpItemListProc, reinterpret_cast<uintptr_t>(&rec), name);
  }

  // Shown for the own character on every page and for a hero on the weapon
  // pages; never on page 3 for professions 6 and 9.
  void ShowPicker() {
    const uint32_t profession = PvpAgentProfession(agent_);
    const bool shown = (agent_ == PvpPlayerAgent() || page_ <= 2) && !(page_ == 3 && (profession == 6 || profession == 9));
    FrShow(Child(PVP_PANE_CHILD_PICKER), shown ? 1 : 0);
    FrRequestLayout(frameId);
  }

  static uint32_t Selected(FrId list) {
    // Preset so that a list that does not answer counts as having no selection.
    uint32_t id = PVP_SELECTED_NONE;
    FrSendMsg(list, PVP_LIST_MSG_SELECTED, reinterpret_cast<uintptr_t>(&id), 0);
    return id;
  }

  PvpChoice Choice() const {
    PvpChoice c{};
    const uint32_t item = Selected(Child(PVP_PANE_CHILD_ITEMS));
    c.item = item == PVP_SELECTED_NONE ? 0 : item;
    for (size_t i = 0; i < std::size(kPvpUpgradeLists); ++i) {
      const FrId list = Child(kPvpUpgradeLists[i].child);
      // A hidden list can still hold a selection, which must not reach the request. It therefore
      // counts as none.
      const uint32_t id = FrIsVisible(list) ? Selected(list) : PVP_SELECTED_NONE;
      c.upgrades[i] = id == PVP_SELECTED_NONE ? 0 : id;
    }
    const FrId picker = Child(PVP_PANE_CHILD_PICKER);
    if (FrIsVisible(picker)) {
      int32_t position = -1;
      FrSendMsg(picker, GM_COLORPICK_GET_SELECTED, 0, reinterpret_cast<uintptr_t>(&position));
      // Turns the picker position into the dye id the request carries: position 0 is dye 9,
      // position 1 is dye 2. No selection gives 0.
      c.dye = position >= 0 && position < 8 ? kPvpDyes[position] : 0;
    }
    return c;
  }

  // Fills the page from the agent's bag template. The items are filtered first, then the
  // template's upgrades are applied, then its item is selected. The order matters: filtering the
  // items can report a pick, which sets up the upgrade lists with no upgrades, so the template's
  // must come later.
  void Refresh() {
    const uint32_t profession = PvpAgentProfession(agent_);
    if (profession == PVP_PROFESSION_ANY) return;
    const uint32_t slot = PvpPageSlot(page_);
    const PvpListFilter items{agent_, page_, PVP_TYPE_NONE, profession, slot};
    const FrId itemList = Child(PVP_PANE_CHILD_ITEMS);
    FrSendMsg(itemList, PVP_LIST_MSG_FILTER, reinterpret_cast<uintptr_t>(&items), 0);
    ItCliEquipRecord tpl{};
    const uint32_t bag = PvpBagOf(agent_);
    // Points into tpl, so it is valid only until this method returns.
    const uint32_t* found = nullptr;
    if (bag && ItCliGetBagTemplate(bag, &tpl)) {
      // Limited by the array's size as well as by the count in the record.
      for (uint32_t i = 0; i < tpl.count && i < IT_EQUIP_RECORD_ENTRIES; ++i) {
        const uint32_t* entry = tpl.entries[i];
        if (entry[0] != slot) continue;
        if (!PvpTemplateEntrySound(entry)) {
          LOG_AT(2, "PvpItemCreatePane (page %u): a template entry out of range (item %u, %u upgrades) not applied",
                 page_, entry[1], entry[2]);
          continue;
        }
        // The first fitting entry wins. One without an item fits any page of its slot, so pages 0
        // and 1 both take it; one with an item must be of the page's types.
        if (entry[1] == 0 || PvpPageHasType(page_, ConstGetPvpItem(entry[1])->kind)) {
          found = entry;
          break;
        }
      }
    }
    if (found) {
      const uint32_t type = found[1] ? ConstGetPvpItem(found[1])->kind : PvpSlotDefaultType(slot);
      ApplyUpgrades(type, profession, slot, found + 3, found[2]);
    }
    const bool keep = PvpSlotKept(agent_, slot);
    // A kept item, or no template entry, leaves the item list without a selection, and Choice then
    // reports item 0.
    FrSendMsg(itemList, PVP_LIST_MSG_SELECT, found && !keep ? found[1] : PVP_SELECTED_NONE, 0);
  }

  void ApplyUpgrades(uint32_t type, uint32_t profession, uint32_t slot, const uint32_t* upgrades, uint32_t count) {
    const PvpListFilter filter{agent_, page_, type, profession, slot};
    for (const PvpUpgradeList& l : kPvpUpgradeLists) {
      const FrId list = Child(l.child);
      // Shown again first, since an earlier type may have left the list empty and hidden.
      FrShow(list, 1);
      FrSendMsg(list, PVP_LIST_MSG_FILTER, reinterpret_cast<uintptr_t>(&filter), 0);
      bool matched = false;
      for (uint32_t i = 0; i < count && !matched; ++i) {
        const uint32_t id = upgrades[i];
        // The mask sends an upgrade to its list: one with bit 0x100000 set is selected in the
        // second list and skipped by the others unless it has their bit too.
        if (id && id <= PVP_UPGRADE_LAST && (ConstGetPvpItemEntry(id)->mask & l.mask)) {
          FrSendMsg(list, PVP_LIST_MSG_SELECT, id, 0);
          matched = true;
        }
      }
      // Falls back to the entry for no upgrade, but only if nothing is selected, so a choice that
      // survived an unchanged filter stays.
      if (!matched && Selected(list) == PVP_SELECTED_NONE) FrSendMsg(list, PVP_LIST_MSG_SELECT, 0, 0);
      // Asked only after the filter has run, since that is what changes the count.
      uint32_t empty = 0;
      FrSendMsg(list, PVP_LIST_MSG_EMPTY, reinterpret_cast<uintptr_t>(&empty), 0);
      if (empty) FrShow(list, 0);
    }
    FrRequestLayout(frameId);
  }

  uint32_t agent_ = 0, page_ = 0;
};

// ---- Window ---------------------------------------------------------------------------------
class PvpWindow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Leaves built_ false, and the handlers for notices, layout and messages then return at once,
    // since there are no children to work with.
    if (!ChCliPlayerHasFlag11()) return;
    built_ = true;
    // Room for a page's four lists before the pages say what they need.
    FrSetMinSize(frameId, kPvpMinWidth, kPvpMinHeight);
    const FrId roster = FrCreate(frameId, kPvpRosterStyle, PVP_CHILD_ROSTER, GmPosseRosterProc, 0, u"Roster");
    FrSendMsg(roster, GM_POSSE_MSG_SELECTED, reinterpret_cast<uintptr_t>(&agent_), 0);
    // The roster may have no selection yet, in which case the window starts with the own
    // character.
    if (!agent_) agent_ = PvpPlayerAgent();
    RequestTemplate();
    const FrId pages = FrCreate(frameId, kPvpPagesStyle, PVP_CHILD_PAGES, UiCtlPagesProc, 0, u"Pages");
    for (uint32_t page = 0; page < PVP_PAGES; ++page) {
      // The pane copies this record when it attaches, so one per turn of the loop is enough.
      const PvpPaneCreateRec rec{agent_, page};
      CtlPageAddPage(pages, TextFromId(PvpPageTitle(page)),
                     CtlPageSpec{0, int32_t(page), PvpItemCreatePaneProc, reinterpret_cast<uintptr_t>(&rec)});
    }
    const FrId create = FrCreate(frameId, kPvpCreateStyle, PVP_CHILD_CREATE, UiCtlBtnProc, 0, u"BtnCreate");
    CtlBtnSetText(create, TextFromId(kPvpTextCreate));
    FrEnable(create, 0);
    const FrId equip = FrCreate(frameId, kPvpEquipStyle, PVP_CHILD_EQUIP, UiCtlBtnProc, 0, u"BtnEquip");
    CtlBtnSetText(equip, TextFromId(kPvpTextEquip));
    // Equipping the new item is the default.
    FrSendMsg(equip, kPvpBtnMsgSetChecked, 1, 0);
    FrEnable(equip, agent_ == PvpPlayerAgent() ? 1 : 0);
    const FrId note = FrCreate(frameId, kPvpNoteStyle, PVP_CHILD_NOTE, CtlTextProc, 0, u"TxtNote");
    CtlTextSetText(note, TextFromId(kPvpTextNote));
    // The note and the equip button share one place in the layout. RefreshOptions shows one of the
    // two.
    FrShow(note, 0);
    FrListen(frameId, GameEvtAcctPvpUnlocksCommitted::kNumber);
    FrListen(frameId, GameEvtInvEquipRecordArrived::kNumber);
    // The unlocks may have come before the window was opened, and then no event can be counted on.
    // This stands after the pages, which it refreshes.
    if (AcctUnlocksKnown()) UnlocksArrived();
    OpenWeaponPage();
    RefreshOptions();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || !built_) return;
    switch (n->childId) {
      case PVP_CHILD_ROSTER:
        if (n->code == GM_POSSE_NOTIFY_SELECTED) AgentChanged(uint32_t(n->p1));
        return;
      case PVP_CHILD_CREATE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Create(false);
        return;
      case PVP_CHILD_EQUIP: RefreshCreate(); return;
      case PVP_CHILD_PAGES:
        if (n->code == 6) {
          RefreshOptions();
          RefreshCreate();
        } else if (n->code == 7 && n->p1) {
          const auto* rec = reinterpret_cast<const CtlPageNotifyRec*>(n->p1);
          if (rec->code == PVP_PANE_NOTIFY_COLOUR) {
            // A colour is passed on only from the page in front. The other pages' pickers change
            // as a result of that, and any notices from them end here and do not go round again.
            if (uint32_t(rec->pageId) == CurrentPage()) ShareColour(rec->pageId, rec->value);
          } else if (rec->code == PVP_PANE_NOTIFY_ITEM) {
            RefreshOptions();
            RefreshCreate();
          }
        }
        return;
      case PVP_CHILD_CONFIRM:
        if (n->code == PVP_CONFIRM_NOTIFY_YES) {
          CloseChild(PVP_CHILD_CONFIRM);
          // The confirmed call reads the choice again and skips the questions about the item in
          // the slot.
          Create(true);
        } else if (n->code >= 6) {
          CloseChild(PVP_CHILD_CONFIRM);
        }
        return;
      case PVP_CHILD_NOTICE:
        if (n->code == PVP_NOTICE_NOTIFY_CLOSED) {
          CloseChild(PVP_CHILD_NOTICE);
          RefreshCreate();
        }
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || !built_ || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(PVP_CHILD_ROSTER), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line * 0.5f);
    const FrRect before = r;
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MIN_Y, &r, line * 0.5f);
    const FrId equip = Child(PVP_CHILD_EQUIP);
    FrPlaceInRect(FrIsVisible(equip) ? equip : Child(PVP_CHILD_NOTE), 0x05, &r, nullptr);
    // The half-line insets were for the equip button or note only. The button and the pages below
    // are placed in the full remaining area.
    r = before;
    FrSizeSpec button{4, 120, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(PVP_CHILD_CREATE), 0x109, &r, &button);
    FrPlaceInRect(Child(PVP_CHILD_PAGES), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (!built_) return 0;
    switch (message) {
      case GameEvtAcctPvpUnlocksCommitted::kNumber: UnlocksArrived(); return 0;
      case GameEvtInvEquipRecordArrived::kNumber:
        awaiting_ = false;
        // Before the unlocks are known the pages stay unfilled. UnlocksArrived refreshes them
        // itself once the template is there, so the two replies may come in either order.
        if (!ready_) return 0;
        ForEachPage([](FrId page) { FrSendMsg(page, PVP_PANE_MSG_REFRESH, 0, 0); });
        RefreshCreate();
        RefreshOptions();
        return 0;
      default: (void)p; return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Page(uint32_t page) const { return CtlPageGetPage(Child(PVP_CHILD_PAGES), int32_t(page)); }
  template <typename F>
  void ForEachPage(F f) const {
    for (uint32_t page = 0; page < PVP_PAGES; ++page)
      if (const FrId frame = Page(page)) f(frame);
  }
  uint32_t CurrentPage() const {
    uint32_t page = 0;
    FrSendMsg(Child(PVP_CHILD_PAGES), kPvpPageMsgCurrent, 0, reinterpret_cast<uintptr_t>(&page));
    return page;
  }
  void CloseChild(int32_t id) {
    // Does nothing if the dialog is already gone.
    if (const FrId child = Child(id)) FrDestroy(child);
  }

  void RequestTemplate() {
    const uint32_t bag = PvpBagOf(agent_);
    if (!bag) {
      LOG_AT(2, "PvpItemCreate (agent %u): no bag to ask the template of", agent_);
      return;
    }
    ItCliRequestBagTemplate(bag);
  }

  void UnlocksArrived() {
    ready_ = true;
    const uint32_t bag = PvpBagOf(agent_);
    // If the template has not arrived yet, its own event will refresh the pages later.
    if (bag && ItCliBagHasTemplate(bag)) ForEachPage([](FrId page) { FrSendMsg(page, PVP_PANE_MSG_REFRESH, 0, 0); });
    RefreshCreate();
  }

  void AgentChanged(uint32_t agent) {
    agent_ = agent;
    // A request still open for the former agent must not hold back the button for the new one.
    awaiting_ = false;
    RequestTemplate();
    ForEachPage([agent](FrId page) { FrSendMsg(page, PVP_PANE_MSG_AGENT, agent, 0); });
    FrEnable(Child(PVP_CHILD_EQUIP), agent_ == PvpPlayerAgent() ? 1 : 0);
    // Comes before the two refreshes because the options depend on the page in front.
    OpenWeaponPage();
    RefreshOptions();
    RefreshCreate();
  }

  // The page of the weapon the agent holds (slot 0, else slot 1), else page 3.
  void OpenWeaponPage() {
    uint32_t item = PvpSlotItem(agent_, 0);
    if (!item) item = PvpSlotItem(agent_, 1);
    uint32_t page = 3;
    if (item && ItCliItemExists(item)) {
      const uint32_t type = ItCliGetItemData(item)->type;
      for (uint32_t p = 0; p <= 2; ++p)
        if (PvpPageHasType(p, type)) {
          page = p;
          break;
        }
    }
    FrSendMsg(Child(PVP_CHILD_PAGES), kPvpPageMsgShow, page, 0);
  }

  PvpChoice CurrentChoice() const {
    // Without a page in front the choice stays all zero: no item, no upgrades, no dye.
    PvpChoice c{};
    if (const FrId page = Page(CurrentPage())) FrSendMsg(page, PVP_PANE_MSG_CHOICE, reinterpret_cast<uintptr_t>(&c), 0);
    return c;
  }

  void RefreshOptions() {
    const PvpChoice c = CurrentChoice();
    // Equipping is optional only for the own character with a real item chosen. Otherwise the note
    // stands in its place, and Create takes the hidden button as a yes.
    const bool equip = agent_ == PvpPlayerAgent() && c.item != 0;
    FrShow(Child(PVP_CHILD_EQUIP), equip ? 1 : 0);
    FrShow(Child(PVP_CHILD_NOTE), equip ? 0 : 1);
    FrRequestLayout(frameId);
  }

  void RefreshCreate() {
    const uint32_t bag = PvpBagOf(agent_);
    // Needs the unlocks, no request under way, a bag and its template. Whatever changes one of
    // these must call this method afterwards.
    FrEnable(Child(PVP_CHILD_CREATE), ready_ && !awaiting_ && bag && ItCliBagHasTemplate(bag) ? 1 : 0);
  }

  void ShareColour(int32_t from, uintptr_t colour) {
    for (uint32_t page = 0; page < PVP_PAGES; ++page)
      if (int32_t(page) != from)
        if (const FrId frame = Page(page)) FrSendMsg(frame, PVP_PANE_MSG_COLOUR, colour, 0);
  }

  // Runs once or twice for a creation. The unconfirmed run may stop at a dialog and send nothing;
  // a yes to the confirmation starts the second run.
  void Create(bool confirmed) {
    const PvpChoice c = CurrentChoice();
    const uint32_t bag = PvpBagOf(agent_);
    if (!bag) return;
    const FrId equip = Child(PVP_CHILD_EQUIP);
    // These values mean the item is not to be equipped. They are replaced below by the page's slot
    // and 0.
    uint32_t slot = PVP_SLOT_NONE, flag = 255;
    if (!FrIsVisible(equip) || CtlGetMsg(equip, kPvpBtnMsgChecked, 0, 0)) {
      slot = PvpPageSlot(CurrentPage()), flag = 0;
      if (!confirmed) {
        const uint32_t flags = PvpItemFlags(PvpSlotItem(agent_, slot));
        const bool occupied = PvpSlotItem(agent_, slot) != 0;
        // An item that is not a PvP item would be replaced, so the player is asked first. An empty
        // slot has no flags either, which is why occupied is tested too.
        if (occupied && !(flags & kPvpItemFlagPvp)) {
          UiCtlOpenMsgDialog(frameId, PVP_CHILD_CONFIRM, kPvpConfirmStyle, UiCtlMsgDlgProc, TextFromId(kPvpTextConfirm),
                             {{kPvpConfirmMsgYes, kPvpTextCreate}, {kPvpConfirmMsgNo, kPvpTextNo}});
          return;
        }
        // Reached only with an empty slot or a PvP item, so the kept flag here means the item
        // cannot be replaced. With item 0 nothing would replace it, and the request goes on.
        if ((flags & kPvpItemFlagKept) && c.item) {
          UiCtlOpenMsgDialog(frameId, PVP_CHILD_NOTICE, kPvpNoticeStyle, UiCtlMsgDlgProc, TextFromId(kPvpTextNotice),
                             {{kPvpNoticeMsgOk, kPvpTextOk}});
          return;
        }
      }
    }
    uint32_t upgrades[3] = {};
    uint32_t n = 0;
    for (uint32_t u : c.upgrades)
      if (u) upgrades[n++] = u;
    // Unsent, no answer would come to enable the button again.
    if (!ItCliSendPvpItemCreate(bag, c.item, n, upgrades, c.dye, slot, flag)) {
      LOG_AT(2, "PvpItemCreate (agent %u): the create request was not sent", agent_);
      return;
    }
    // Holds the button off until an equip record arrives or the agent is changed.
    awaiting_ = true;
    FrEnable(Child(PVP_CHILD_CREATE), 0);
  }

  // built_ means the children exist, ready_ that the unlocks have arrived, and awaiting_ that a
  // creation was sent and not yet answered. The first two are not set back.
  bool built_ = false, ready_ = false, awaiting_ = false;
  uint32_t agent_ = 0;
};

}  // namespace

// Indexed by picker position. The length of 8 is repeated as a plain number in the pane's picker
// record and its range checks.
const uint32_t kPvpDyes[8] = {9, 2, 3, 4, 5, 6, 7, 8};
// The order is that of the upgrades in PvpChoice and also decides the places in the pane's layout.
const PvpUpgradeList kPvpUpgradeLists[3] = {
    {PVP_PANE_CHILD_UPGRADES5, 0x10000}, {PVP_PANE_CHILD_UPGRADES6, 0x100000}, {PVP_PANE_CHILD_UPGRADES3, 0x4000000}};

uint32_t PvpPageSlot(uint32_t page) { return page < PVP_PAGES ? kPvpPages[page].slot : PVP_SLOT_NONE; }
uint32_t PvpPageTitle(uint32_t page) { return page < PVP_PAGES ? kPvpPages[page].title : TextIdNone; }
PvpTypeList PvpPageTypes(uint32_t page) {
  // The list points into the static page table, so it stays valid. An unknown page gives an empty
  // list, and searching it finds nothing.
  return page < PVP_PAGES ? PvpTypeList{kPvpPages[page].types, kPvpPages[page].count} : PvpTypeList{nullptr, 0};
}
bool PvpPageHasType(uint32_t page, uint32_t type) {
  const PvpTypeList list = PvpPageTypes(page);
  return std::find(list.types, list.types + list.count, type) != list.types + list.count;
}

// Only slots 2 to 6 have a single type and so a default. For the weapon slots 0 and 1 the type
// must come from an item.
uint32_t PvpSlotDefaultType(uint32_t slot) {
  switch (slot) {
    case 2: return 7;
    case 3: return 19;
    case 4: return 16;
    case 5: return 4;
    case 6: return 13;
    default: return PVP_TYPE_NONE;
  }
}

// Whether an upgrade of type u goes on an item of type t. Type 27 takes 37, 38 and 40, while 22
// takes 37, 40 and 41, so upgrade type 38 fits the first and not the second.
bool PvpUpgradeFits(uint32_t t, uint32_t u) {
  auto in = [](uint32_t v, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); };
  if (in(t, {2, 5, 15, 27, 32, 35, 36})) return in(u, {37, 38, 40});
  // The types of pages 3 to 7 take only upgrades whose type is 0.
  if (in(t, {4, 7, 13, 16, 19})) return u == 0;
  if (in(t, {12, 24, 39})) return in(u, {39, 40});
  if (in(t, {22, 26})) return in(u, {37, 40, 41});
  // With no item type to go by, nothing is ruled out.
  if (t == PVP_TYPE_NONE) return true;
  return u == t;
}

bool PvpUpgradeUnlocked(uint32_t id) {
  if (id == 0) return true;
  AcctUnlockIter iter;
  AcctPvpUnlocks(&iter);
  const BitArray* bits = iter.bits;
  // One bit for each upgrade id: id 70 is bit 6 of word 2. Without the array, or past its end, an
  // upgrade counts as locked.
  return bits && id / 32 < bits->Count() && ((*bits)[id / 32] >> (id % 32) & 1) != 0;
}

FrId PvpItemListEntries(FrId list) {
  return list ? CtlViewGetContent(FrGetChild(list, PVP_LIST_CHILD_VIEW)) : 0;
}

// The classes have no name outside this unit, so these procedures are the way for other code to
// create their frames.
uint32_t PvpItemEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PvpItemEntry>(msg, p1, p2);
}
uint32_t PvpItemUpgradeEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PvpUpgradeEntry>(msg, p1, p2);
}
uint32_t PvpItemListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PvpList>(msg, p1, p2);
}
uint32_t PvpItemCreatePaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PvpPane>(msg, p1, p2);
}
uint32_t PvpItemCreateProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PvpWindow>(msg, p1, p2);
}
