// The item tooltips: an item's name over its description as the item client
// composes them, one item, a PvP item, an unlock entry, an item type, two
// items, an item for a quantity or an item with its lot line; all but the
// type tip compose again when their item changes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGmTipItemChildStyle = 768, kGmTipItemLotStyle = 0;
constexpr uint32_t kGmTipItemPlace = 0x114;  // the top edge, left, at its preferred size, taking its height
constexpr uint32_t kGmTipItemEmptyText = 1;
constexpr uint32_t kGmTipItemTypeRows = 41;
// What "no bound" of a preferred-size query (0) becomes in the sums below.
constexpr float kGmTipItemRoom = 1e6f;

enum GmTipItemMode : uint32_t { kGmTipItemModeItem = 0, kGmTipItemModePvp = 1, kGmTipItemModeUnlock = 2 };

// Outside input: a record names an item the server has since taken away or
// not yet described, or an index beyond its table. Logged once; the tip
// shows string 1.
bool GmTipItemKnown(uint32_t mode, uint32_t item) {
  const bool known = mode == kGmTipItemModeItem  ? ItCliItemExists(item) && (ItCliGetItemState(item) & IT_STATE_COMPLETE)
                     : mode == kGmTipItemModePvp ? item < IT_PVP_ITEM_COUNT
                                                 : item < IT_PVP_ENTRY_COUNT;
  static bool s_gmTipItemLoggedUnknown = false;
  if (!known && !s_gmTipItemLoggedUnknown)
    LogMsg(2, "GmTipItem: item %u of mode %u is unknown; its tip stays empty", item, mode);
  s_gmTipItemLoggedUnknown |= !known;
  return known;
}

struct GmTipItemTexts {
  const wchar* name = nullptr;
  const wchar* description = nullptr;
};

GmTipItemTexts GmTipItemCompose(uint32_t item, uint32_t flags, uint32_t mode, uint32_t quantity, bool owner) {
  EDASSERTMSG(item, "GmTipItem.cpp: item 0");
  GmTipItemTexts t;
  if (!GmTipItemKnown(mode, item)) return t;
  if (mode == kGmTipItemModePvp)
    ItCliComposePvpItemName(item, flags, &t.name, &t.description);
  else if (mode == kGmTipItemModeUnlock)
    AcctUnlockQuery(item, flags, &t.name, &t.description);
  else
    ItCliGetItemTexts(item, flags, quantity, owner ? GmTipItemOwnerValue(item) : 0, &t.name, &t.description);
  return t;
}

// A preferred size within a bound (0 where the query has none).
Vec2 GmTipItemMeasure(FrId child, float width, float height) {
  if (height <= 0) return Vec2{0, 0};
  Vec2 s = FrGetPreferredSize(child, Vec2{width, height >= kGmTipItemRoom ? 0 : height});
  s.x = std::clamp(s.x, 0.0f, width);
  s.y = std::clamp(s.y, 0.0f, height);
  return s;
}

// Every item tip: the standard tooltip's class, a name and a description
// child per item shown, laid out from the top.
class GmTipItemBase : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) GmTipCharAttribInstall(p1);
    return FrCallNextProc(msg, p1, p2);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    PlacePair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT, &r);
    PlaceMore(&r);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float width = rec->availWidth > 0 ? std::min(rec->availWidth, GM_TIPITEM_WIDTH_MAX) : GM_TIPITEM_WIDTH_MAX;
    const float height = rec->availHeight > 0 ? rec->availHeight : kGmTipItemRoom;
    Vec2 size = MeasurePair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT, width, height);
    MeasureMore(width, height, &size);
    *rec->answer = size;
  }

 protected:
  // What a tip shows under its first pair.
  virtual void PlaceMore(FrRect* r) { (void)r; }
  virtual void MeasureMore(float width, float height, Vec2* size) { (void)width, (void)height, (void)size; }

  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  FrId MakeText(int32_t id, uint32_t style) const {
    const FrId text = FrCreate(frameId, style, id, CtlTextMlProc, 0, nullptr);
    FrSetMouseMask(text, 0, ~0u);
    return text;
  }

  void MakePair(int32_t name, int32_t text) const {
    FrSetTextStyle(MakeText(name, kGmTipItemChildStyle), GM_TIPITEM_NAME_STYLE);
    MakeText(text, kGmTipItemChildStyle);
  }

  void ShowPair(int32_t name, int32_t text, const GmTipItemTexts& t) const {
    // A player's own text for an item comes as it was typed, not encoded.
    const bool named = t.name && t.name[0], described = t.description && t.description[0];
    CtlTextMlSetText(Child(name), named ? TextEncodedOrLiteral(t.name) : TextFromId(kGmTipItemEmptyText));
    CtlTextMlSetText(Child(text), described ? TextEncodedOrLiteral(t.description) : TextFromId(kGmTipItemEmptyText));
  }

  void PlacePair(int32_t name, int32_t text, FrRect* r) const {
    FrPlaceInRect(Child(name), kGmTipItemPlace, r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, r, GM_TIPITEM_GAP);
    FrPlaceInRect(Child(text), kGmTipItemPlace, r, nullptr);
  }

  Vec2 MeasurePair(int32_t name, int32_t text, float width, float height) const {
    const Vec2 n = GmTipItemMeasure(Child(name), width, height);
    const Vec2 d = GmTipItemMeasure(Child(text), width, height - n.y);
    const float gap = d.y != 0 ? GM_TIPITEM_GAP : 0;
    return Vec2{std::min(std::max(n.x, d.x), width), std::min(n.y + gap + d.y, height)};
  }
};

// One item: the plain, PvP and unlock tips, the tip for a quantity and the
// tip with a lot line, each reading its own record into this one.
struct GmTipItemOne {
  uint32_t item = 0, flags = 0, mode = kGmTipItemModeItem, quantity = 0, lotSize = 0;
  bool owner = false, lot = false;
};

class GmTipItemSingle : public GmTipItemBase {
 public:
  void OnAttach(uintptr_t p) override {
    rec_ = Read(p);
    MakePair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT);
    // Lot sizes may come from a vendor's data: a size of 0 shows the item alone.
    if (rec_.lot && !rec_.lotSize) LogMsg(2, "GmTipItem: item %u with a lot size of 0; no lot line", rec_.item);
    rec_.lot = rec_.lot && rec_.lotSize;
    if (rec_.lot) MakeText(GM_TIPITEM_CHILD_LOT, kGmTipItemLotStyle);
    Compose();
    FrListen(frameId, GameEvtItemChanged::kNumber);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message == GameEvtItemChanged::kNumber && uint32_t(p) == rec_.item) Compose();
    (void)r;
    return 0;
  }

 protected:
  virtual GmTipItemOne Read(uintptr_t p) const = 0;

  void PlaceMore(FrRect* r) override {
    if (!rec_.lot) return;
    FrInsetRect(FR_PLACE_MAX_Y, r, FrGetLineHeight(frameId));
    FrPlaceInRect(Child(GM_TIPITEM_CHILD_LOT), kGmTipItemPlace, r, nullptr);
  }

  void MeasureMore(float width, float height, Vec2* size) override {
    if (!rec_.lot) return;
    const float above = std::min(size->y + FrGetLineHeight(frameId), height);
    const Vec2 lot = GmTipItemMeasure(Child(GM_TIPITEM_CHILD_LOT), width, height - above);
    *size = Vec2{std::min(std::max(size->x, lot.x), width), std::min(above + lot.y, height)};
  }

 private:
  void Compose() const {
    ShowPair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT,
             GmTipItemCompose(rec_.item, rec_.flags, rec_.mode, rec_.quantity, rec_.owner));
    if (!rec_.lot || !GmTipItemKnown(kGmTipItemModeItem, rec_.item)) return;
    const wchar* name = TextEncodedOrLiteral(ItCliGetItemName(rec_.item, rec_.flags, 0));
    const uint32_t lots = ItCliGetItemQuantity(rec_.item) / rec_.lotSize;
    CtlTextMlSetText(Child(GM_TIPITEM_CHILD_LOT),
                     lots ? TextFormatId(GM_TIPITEM_LOTS_TEXT, 10, name, 1, lots, 2, rec_.lotSize, 0)
                          : TextFormatId(GM_TIPITEM_NO_LOT_TEXT, 10, name, 1, rec_.lotSize, 0));
  }

  GmTipItemOne rec_{};
};

// A missing record is a caller's error.
template <typename R>
const R& GmTipItemRecord(uintptr_t p) {
  const auto* rec = reinterpret_cast<const R*>(CtlCreationDatum(p));
  EDASSERTMSG(rec, "GmTipItem.cpp: no creation record");
  return *rec;
}

template <uint32_t Mode>
class GmTipItem : public GmTipItemSingle {
 protected:
  GmTipItemOne Read(uintptr_t p) const override {
    const auto& rec = GmTipItemRecord<GmTipItemRec>(p);
    GmTipItemOne one;
    one.item = rec.item, one.flags = rec.flags, one.mode = Mode;
    one.owner = Mode == kGmTipItemModeItem && FrTestStyle(frameId, GM_TIPITEM_STYLE_OWNER);
    return one;
  }
};

class GmTipItemQuantity : public GmTipItemSingle {
 protected:
  GmTipItemOne Read(uintptr_t p) const override {
    const auto& rec = GmTipItemRecord<GmTipItemQuantityRec>(p);
    GmTipItemOne one;
    one.item = rec.item, one.flags = rec.flags, one.quantity = rec.quantity;
    return one;
  }
};

class GmTipItemLot : public GmTipItemSingle {
 protected:
  GmTipItemOne Read(uintptr_t p) const override {
    const auto& rec = GmTipItemRecord<GmTipItemLotRec>(p);
    GmTipItemOne one;
    one.item = rec.item, one.flags = rec.flags, one.lotSize = rec.lotSize, one.lot = true;
    return one;
  }
};

class GmTipItemType : public GmTipItemBase {
 public:
  void OnAttach(uintptr_t p) override {
    const auto type = uint32_t(CtlCreationDatum(p));
    MakePair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT);
    // The type comes from the window's own tables; one beyond them names nothing.
    const bool worn = type < kGmTipItemTypeRows && (ConstGetItemType(type)->flag & 1);
    CtlTextMlSetText(Child(GM_TIPITEM_CHILD_NAME), ItCliGetItemTypeName(type));
    CtlTextMlSetText(Child(GM_TIPITEM_CHILD_TEXT),
                     TextFromId(worn ? GM_TIPITEM_TYPE_WORN_TEXT : GM_TIPITEM_TYPE_OTHER_TEXT));
  }
};

class GmTipItemPair : public GmTipItemBase {
 public:
  void OnAttach(uintptr_t p) override {
    rec_ = GmTipItemRecord<GmTipItemPairRec>(p);
    MakePair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT);
    MakePair(GM_TIPITEM_CHILD_NAME2, GM_TIPITEM_CHILD_TEXT2);
    Compose(true, true);
    FrListen(frameId, GameEvtItemChanged::kNumber);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message == GameEvtItemChanged::kNumber) Compose(uint32_t(p) == rec_.first, uint32_t(p) == rec_.second);
    (void)r;
    return 0;
  }

 protected:
  void PlaceMore(FrRect* r) override {
    FrInsetRect(FR_PLACE_MAX_Y, r, FrGetLineHeight(frameId) / 2);
    PlacePair(GM_TIPITEM_CHILD_NAME2, GM_TIPITEM_CHILD_TEXT2, r);
  }

  void MeasureMore(float width, float height, Vec2* size) override {
    const Vec2 second =
        MeasurePair(GM_TIPITEM_CHILD_NAME2, GM_TIPITEM_CHILD_TEXT2, width, std::max(height - size->y, 0.0f));
    *size = Vec2{std::max(size->x, second.x), size->y + FrGetLineHeight(frameId) / 2 + second.y};
  }

 private:
  void Compose(bool first, bool second) const {
    if (first)
      ShowPair(GM_TIPITEM_CHILD_NAME, GM_TIPITEM_CHILD_TEXT,
               GmTipItemCompose(rec_.first, rec_.flags, kGmTipItemModeItem, 0, false));
    if (second)
      ShowPair(GM_TIPITEM_CHILD_NAME2, GM_TIPITEM_CHILD_TEXT2,
               GmTipItemCompose(rec_.second, rec_.flags, kGmTipItemModeItem, 0, false));
  }

  GmTipItemPairRec rec_{};
};

}  // namespace

// The holder is the player's character for the first bag, else the hero whose bag it is.
uint32_t GmTipItemOwnerValue(uint32_t item) {
  const uint32_t bag = ItCliGetItemOwner(item);
  const uint32_t agent = bag ? GmItemBagOwner(bag) : 0;
  return agent && AvHasView(agent) ? AvGetCharLevel(agent) : 0;
}

uint32_t GmTipItemProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItem<kGmTipItemModeItem>>(msg, p1, p2);
}
uint32_t GmTipItemPvpProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItem<kGmTipItemModePvp>>(msg, p1, p2);
}
uint32_t GmTipItemUnlockProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItem<kGmTipItemModeUnlock>>(msg, p1, p2);
}
uint32_t GmTipItemTypeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItemType>(msg, p1, p2);
}
uint32_t GmTipItemPairProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItemPair>(msg, p1, p2);
}
uint32_t GmTipItemQuantityProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItemQuantity>(msg, p1, p2);
}
uint32_t GmTipItemLotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipItemLot>(msg, p1, p2);
}
