// The visibility selector and its option icons.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Inventory/InvEquipmentApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {

// One option of a kind: its value and the bits of the kind's field it stands for.
struct InvVisRow {
  // The bits stand at their place in the whole visibility word, not shifted down: for kind 1 the
  // value 8 is bit 3 of the word. They can therefore be compared directly with the masked word.
  uint32_t option, bits;
};
// One row for each value a field of two bits can have.
constexpr uint32_t kInvVisRows = 4;
// Per kind: both bits, the low bit, the high bit, none.
constexpr InvVisRow kInvVisOptions[INV_VISIBILITY_KINDS][kInvVisRows] = {
    {{0, 3}, {2, 1}, {5, 2}, {6, 0}},
    {{0, 12}, {2, 4}, {4, 8}, {3, 0}},
    {{1, 48}, {2, 16}, {4, 32}, {3, 0}},
    {{1, 192}, {2, 64}, {4, 128}, {3, 0}},
};
// Indexed by option, 0 to 6; a larger option gets the text below instead.
constexpr uint32_t kInvVisOptionTexts[] = {812, 89054, 813, 816, 814, 815, 817};
constexpr uint32_t kInvVisTextOther = 100298;
constexpr uint32_t kInvVisKindTitles[INV_VISIBILITY_KINDS] = {810, 811, 89052, 89053};

constexpr int32_t kInvVisChildMenu = 0;
constexpr uint32_t kInvVisMenuStyle = 0x280;
// Code 6 is answered by adding the entries, code 7 carries the chosen option in its first
// parameter, and message 75 tells the menu which option to show.
constexpr uint32_t kInvVisMenuNotifyOpen = 6, kInvVisMenuNotifyChosen = 7, kInvVisMenuMsgValue = 75;
constexpr uint32_t kInvVisMenuMsgAdd = 70;
constexpr float kInvVisIconSize = 24;

// The icon lists, loaded with the icon class's first frame.
HFrameImageList s_invVisSheet, s_invVisPair, s_invVisSingle;
// The closing counts 8, 2 and 1 match the cells InvVisibilityIconCell can pick: 0 to 7 here, 0 and
// 1 of the pair, 0 of the single one.
constexpr FrImgListFile kInvVisSheetFile{PIXEL_DXT3, 7, 18, 24, 24, 128, 64, INV_VISIBILITY_FILE_SHEET, 8};
constexpr FrImgListFile kInvVisPairFile{PIXEL_DXT3, 7, 18, 24, 24, 64, 32, INV_VISIBILITY_FILE_PAIR, 2};
constexpr FrImgListFile kInvVisSingleFile{PIXEL_DXTL, 7, 18, 32, 32, 32, 32, INV_VISIBILITY_FILE_SINGLE, 1};

// Turns an out-of-range creation value into kind 0, so the kind can index the tables and masks
// from then on without further checks.
uint32_t InvVisKind(uintptr_t userData) { return userData < INV_VISIBILITY_KINDS ? uint32_t(userData) : 0; }
// The state of one selector: its kind, fixed at attach. The chosen option is not stored but worked
// out from the character's visibility word when needed.
struct InvVis {
  explicit InvVis(uint32_t k) : kind(k) {}
  uint32_t kind;
};

// Reads the visibility word at each call, so the text is current whenever the tip asks for it. The
// option's text fills parameter 10 of the kind's title.
const wchar* InvVisTipText(uint32_t kind) {
  const uint32_t option = InvVisibilityOption(kind, ChCliGetVisibilityWord());
  return TextFormatId(InvVisibilityKindTitle(kind), 10, TextFromId(InvVisibilityOptionText(option)), 0);
}
// Whether a visibility event changed bits of this kind. For kind 1, whose field is bits 2 and 3, a
// mask of 4 counts and a mask of 16 does not. True also guarantees that the event has a record.
bool InvVisTouches(uint32_t kind, uintptr_t p1) {
  const auto* rec = GameEvtRecordOf<GameEvtCharVisibility>(p1);
  return rec && (rec->mask & INV_VISIBILITY_MASKS[kind]) != 0;
}

// Supplies the tool tip of one selector. GetBroadcasts names the event to hear, and Affects
// narrows it to changes of this kind, so a change of another kind is not reported as affecting the
// tip.
class InvVisTipSource : public UiTipSource {
 public:
  explicit InvVisTipSource(uint32_t kind) : kind_(kind) {}
  const wchar* GetText() override { return InvVisTipText(kind_); }
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    return msg->message == GameEvtCharVisibility::kNumber && InvVisTouches(kind_, p1);
  }
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(GameEvtCharVisibility::kNumber); }

 private:
  uint32_t kind_;
};
// The provider's argument is the kind that InvVisCreate stored in it. The new object is handed to
// the caller; nothing here keeps or deletes it.
UiTipSource* InvVisMakeTip(const UiTipProvider* provider) { return new InvVisTipSource(uint32_t(provider->argument)); }

void InvVisCreate(FrId frame, uint32_t kind) {
  const uint32_t current = InvVisibilityOption(kind, ChCliGetVisibilityWord());
  // The menu's face is drawn by the same icon class as its entries and starts with the option in
  // force now; later changes reach it through message 75.
  const UiCtlDropMenuButton face{InvVisibilityIconProc, current};
  FrCreate(frame, kInvVisMenuStyle, kInvVisChildMenu, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&face), nullptr);
  FrListen(frame, GameEvtCharVisibility::kNumber);
  const UiTipProvider tip{InvVisMakeTip, kind};
  FrSetTooltip(frame, 0, UiTipDynamicProc, &tip, sizeof tip);
}

// Adds the entries when the menu reports that it opens, in the order of the kind's table. The two
// records of an entry live only for one pass of the loop.
void InvVisFill(FrId frame, uint32_t kind) {
  const FrId menu = FrGetChild(frame, kInvVisChildMenu);
  for (const InvVisRow& row : kInvVisOptions[kind]) {
    const UiCtlDropMenuEntryDesc desc{InvVisibilityIconProc, row.option,
                                      TextFromId(InvVisibilityOptionText(row.option))};
    const UiCtlDropMenuItem item{row.option, nullptr, reinterpret_cast<uintptr_t>(&desc)};
    FrSendMsg(menu, kInvVisMenuMsgAdd, reinterpret_cast<uintptr_t>(&item), 0);
  }
}

void InvVisChoose(uint32_t kind, uint32_t option) {
  const uint32_t mask = INV_VISIBILITY_MASKS[kind];
  // Choosing the option already in force sends no request.
  if (option == InvVisibilityOption(kind, ChCliGetVisibilityWord())) return;
  for (const InvVisRow& row : kInvVisOptions[kind])
    if (row.option == option) {
      // The mask limits the request to this kind's field. Option 4 of kind 1 sends bits 8 with
      // mask 12: bit 3 on, bit 2 off, the other kinds untouched. An option missing from the table
      // sends nothing.
      ChCliSetEquipVisibility(row.bits & mask, mask);
      return;
    }
}

}  // namespace

// Isolates the kind's field and finds its row. With the word 36, kind 1 has the field 4 and gives
// option 2, while kind 2 has the field 32 and gives option 4.
uint32_t InvVisibilityOption(uint32_t kind, uint32_t word) {
  if (kind >= INV_VISIBILITY_KINDS) return INV_VISIBILITY_NONE;
  const uint32_t field = word & INV_VISIBILITY_MASKS[kind];
  for (const InvVisRow& row : kInvVisOptions[kind])
    if (row.bits == field) return row.option;
  return INV_VISIBILITY_NONE;
}
uint32_t InvVisibilityOptionText(uint32_t option) {
  return option < std::size(kInvVisOptionTexts) ? kInvVisOptionTexts[option] : kInvVisTextOther;
}
uint32_t InvVisibilityKindTitle(uint32_t kind) {
  // An unknown kind gets the title of kind 0, the same fallback as in InvVisKind.
  return kInvVisKindTitles[kind < INV_VISIBILITY_KINDS ? kind : 0];
}

// Gives the list and the cell to draw, where list 0 means no icon. Only options 4 and 5 look
// different from one drawing state to another.
InvVisibilityCell InvVisibilityIconCell(uint32_t option, uint32_t state) {
  switch (option) {
    case 1: return {2, 1};
    case 2: return {2, 0};
    case 3: return {3, 0};
    case 4:
    case 5: {
      // The drawing state picks the group of two cells: up, down, lit, other.
      uint32_t group = 0;
      switch (state) {
        case 0:
        case 1: group = 0; break;
        case 2: group = 1; break;
        case 4:
        case 5: group = 2; break;
        case 3:
        case 6: group = 3; break;
        default: return {0, 0};
      }
      // Each group holds option 5 first and option 4 second: in state 2, group 1, they are cells 2
      // and 3.
      return {1, 2 * group + (option == 4 ? 1 : 0)};
    }
    default: return {0, 0};
  }
}

uint32_t InvVisibilityIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlSetItemDrawProc(p1);
      return 0;
    // Both ends of the class's life make the same three calls; the message passed along tells
    // whether the lists are to be loaded or released.
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_invVisSheet, kInvVisSheetFile);
      FrImgListForClass(msg, &s_invVisPair, kInvVisPairFile);
      FrImgListForClass(msg, &s_invVisSingle, kInvVisSingleFile);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      const InvVisibilityCell cell = InvVisibilityIconCell(rec->word0, rec->word1);
      // The order must match the list numbers of InvVisibilityIconCell; the null at 0 is what
      // leaves an option without an icon undrawn.
      const HFrameImageList lists[] = {nullptr, s_invVisSheet, s_invVisPair, s_invVisSingle};
      if (lists[cell.list]) FrAddImageListCell(msg->frameId, &rec->rect, lists[cell.list], cell.cell, rec->layer, rec->out);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = {kInvVisIconSize, kInvVisIconSize};
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t InvVisibilityStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const uint32_t kind = InvVisKind(CtlCreationDatum(p1));
      CTL_OBJECT_NEW(InvVis, msg, true, kind);
      InvVisCreate(msg->frameId, kind);
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<InvVis>(msg);
      return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  const InvVis* vis = CtlObject<InvVis>(msg);
  if (!vis) return FrCallNextProc(msg, p1, p2);
  const uint32_t kind = vis->kind;
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Notifications from other children are swallowed.
      if (rec->childId != kInvVisChildMenu) return 0;
      if (rec->code == kInvVisMenuNotifyOpen) InvVisFill(msg->frameId, kind);
      if (rec->code == kInvVisMenuNotifyChosen) InvVisChoose(kind, uint32_t(rec->p1));
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeFromChild0(msg->frameId, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case GameEvtCharVisibility::kNumber:
      // Uses the flags the event carries instead of reading the word again, and leaves the menu
      // alone when only other kinds changed. This is also how a choice made in the menu comes back
      // to its face.
      if (InvVisTouches(kind, p1)) {
        const auto* rec = GameEvtRecordOf<GameEvtCharVisibility>(p1);
        FrSendMsg(FrGetChild(msg->frameId, kInvVisChildMenu), kInvVisMenuMsgValue,
                  InvVisibilityOption(kind, rec->flags), 0);
      }
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
