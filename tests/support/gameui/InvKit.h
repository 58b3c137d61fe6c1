#pragma once
// The inventory windows' fixture: the item icons' kit (an archive in
// memory, the preferences at their defaults) with the player's
// inventory built by the server's item messages (327 the inventory, 322 its
// bags, 354 and 356 the items, 321 their places), the inventory windows'
// neighbours recorded (sounds and cursor pictures as lines), and slots made
// under the game view.
//
//   class BagTest : public InvKit {};
//   TEST_F(BagTest, X) {
//     Item(30, {.type = 8});
//     Place(30, kInvKitBackpack, 2);
//     FrId slot = Slot({100, 100});
//     ...
//   }
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/UiIconApi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmItemIconKit.h"

#include <string>
#include <utility>
#include <vector>

// The player's inventory: its owner key and bags (ids as the server names them).
constexpr uint32_t kInvKitOwner = 10;
constexpr uint32_t kInvKitBackpack = 1, kInvKitEquipment = 2;
constexpr uint32_t kInvKitBackpackSlots = 20;

// An item as the server describes it: type byte, flags, definition (0:
// none), quantity and modifier words.
struct InvKitItem {
  uint32_t type = 11;
  uint32_t flags = 0;
  uint32_t def = 0;
  uint32_t quantity = 1;
  std::vector<uint32_t> mods;
};
// A modifier word of id and ten-bit value.
constexpr uint32_t InvKitMod(uint32_t id, uint32_t value) { return (id << 20) | (value << 8); }

// The neighbours as lines: "sound 91632", "cursor 9075 0 0", "name 89820",
// "texture", "clear".
class InvKitPeers : public InvPeers {
 public:
  void PlaySound(uint32_t file) override { Note("sound " + std::to_string(file)); }
  void CursorImage(FrId, uint32_t file, uint32_t hotX, uint32_t hotY) override {
    Note("cursor " + std::to_string(file) + " " + std::to_string(hotX) + " " + std::to_string(hotY));
  }
  void CursorName(FrId, uint32_t file) override { Note("name " + std::to_string(file)); }
  void CursorTexture(FrId, HGrTexture texture) override { Note(texture ? "texture" : "no texture"); }
  void CursorClear(FrId) override { Note("clear"); }
  uint32_t AppearanceField6() override { return field6; }

  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;
  uint32_t field6 = 0;

 private:
  void Note(std::string line) { lines.push_back(std::move(line)); }
};

class InvKit : public GmItemIconKit {
 protected:
  void SetUp() override {
    GmItemIconKit::SetUp();
    previous_ = InvPeersSet(&peers);
    WsKitCore::Send(327, Fields({kInvKitOwner, 0}));
    WsKitCore::Send(322, Fields({kInvKitOwner, 1, 0, kInvKitBackpack, kInvKitBackpackSlots, 0}));
    WsKitCore::Send(322, Fields({kInvKitOwner, 2, 0, kInvKitEquipment, 9, 0}));
  }
  void TearDown() override {
    InvPeersSet(previous_);
    GmItemIconKit::TearDown();
  }

  // The goldens' set-up: the set's strings, the pointer out of the way, the
  // run's plain art and world art, and framed item pictures.
  void UsePlainGoldenArt() {
    UseSetStrings();
    input().Move(Vec2{1000, 700});
    for (const ContentUiFile& f : ContentUiArtFiles(ContentUiArtStyle::kPlain))
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    for (const ContentUiFile& f : ContentUiWorldArt())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    UiIconTestSetItemMaker(GmItemIconKitFramedPicture);
  }

  static std::vector<LoopbackFieldValue> Fields(std::initializer_list<uint32_t> values) {
    std::vector<LoopbackFieldValue> out;
    uint32_t n = 1;
    for (uint32_t v : values) out.push_back({n++, std::to_string(v)});
    return out;
  }
  // An item with its details, known to the item client. The details with
  // modifiers go to the item client's handler directly: a script's group
  // field carries no repeats.
  void Item(uint32_t id, const InvKitItem& item) {
    WsKitCore::Send(354, Fields({id, 0x3E0FF, item.type, 0, 0, item.def ? item.def + 1 : 0, 0, item.flags, 0}));
    if (item.mods.empty()) {
      std::vector<LoopbackFieldValue> details = Fields({id, 0, item.quantity});
      details.push_back({4, "\"\\u0101\""});
      WsKitCore::Send(356, details);
      return;
    }
    ItCliItemSetDetails(id, 0, item.quantity, TextFromId(1), uint32_t(item.mods.size()), item.mods.data());
  }
  // The item in a slot of a bag (server bag ids).
  void Place(uint32_t item, uint32_t bag, uint32_t slot) { WsKitCore::Send(321, Fields({kInvKitOwner, item, bag, slot})); }
  // The item moved to another slot (from where it lies).
  void MoveTo(uint32_t item, uint32_t bag, uint32_t slot) {
    WsKitCore::Send(334, Fields({kInvKitOwner, item, bag, slot}));
  }
  // A carried bag at place `index` that the bag item provides, with its slots.
  void Bag(uint32_t bagItem, uint32_t index, uint32_t bagId, uint32_t slots) {
    WsKitCore::Send(322, Fields({kInvKitOwner, 1, index, bagId, slots, bagItem}));
  }
  // A slot under the game view at `at` (39 x 48), laid out, with a spy on
  // top that keeps the display flags it passes to the icon.
  FrId Slot(Vec2 at = {100, 100}, int32_t childId = 40) {
    const FrId slot = view().Open(childId, InvSlotProc);
    FrSetRect(slot, at, Vec2{39, 48});
    FrAddHandler(slot, Spy, 0);
    Frame();
    return slot;
  }
  static void Send80(FrId slot, uint32_t message, uintptr_t value) { FrSendMsg(slot, message, value, 0); }
  // A drag source (child 41 at 500, 500, 50 x 50) that keeps the answer of
  // every drag move in dragAnswer; drags start from (525, 525).
  FrId MakeDragSource() {
    const FrId source = view().Open(41, Proc(1));
    FrSetRect(source, {500, 500}, {50, 50});
    Script(1, FR_MSG_DRAG_MOVE, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      dragAnswer = int32_t(uint32_t(reinterpret_cast<const FrDragMsgRec*>(p1)->answer));
      return 0u;
    });
    return source;
  }
  // The answer of a drag of `kind` carrying `payload` held at `over`; the
  // drag is then cancelled, nothing dropped.
  int32_t HeldOver(FrId source, uint32_t kind, uint32_t payload, Vec2 over) {
    dragAnswer = -1;
    input().Press(FrButtonLeft, {525, 525});
    FrBeginDrag(source, FrButtonLeft, 0, kind, &payload, sizeof payload);
    input().Move(over);
    const int32_t got = dragAnswer;
    FrCancelDrag();
    input().Release(FrButtonLeft, over);
    return got;
  }
  // A drag of `kind` dropped at `over` with the modifier keys.
  void DroppedAt(FrId source, uint32_t kind, const void* payload, uint32_t size, Vec2 over, uint32_t modifiers = 0) {
    input().MouseModifiers(modifiers);
    input().DragPayload(source, kind, payload, size, {525, 525}, over);
    input().MouseModifiers(0);
  }
  int32_t dragAnswer = -1;
  // The display flags the slot last sent its icon.
  static uint32_t IconFlags() { return s_flags; }

  InvKitPeers peers;

 private:
  static uint32_t Spy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == 73) s_flags = uint32_t(p1);
    return FrCallNextProc(msg, p1, p2);
  }
  static inline uint32_t s_flags = 0;
  InvPeers* previous_ = nullptr;
};
