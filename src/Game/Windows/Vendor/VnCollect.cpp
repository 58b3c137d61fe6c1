// The collect page: the collector asks for a number of items of one
// collection (shown by a sample item) and gives one reward of the player's
// choice for them; a collector without a sample gives its rewards for nothing.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Trades carried items of one collection for a chosen reward and keeps the page in step with the
// inventory while it is open. OnAttach reads the page record and builds the controls, then Rebuild
// gathers the matching items and Update works out whether they suffice. Inventory messages in
// OnControl adjust that list one item at a time. The chosen reward is held by the detail box, not
// by a member, so Enable and Collect ask the box for it. Collect sends the exchange and sets
// pending_, which blocks a second one until VnPageAnswer, given its address, has dealt with the
// answer.
constexpr uint32_t kVnCollectStyleIcon = 0x100, kVnCollectStyleCount = 0x28100, kVnCollectStyleMissing = 0x18100,
                   kVnCollectStyleText = 0x100, kVnCollectStyleButton = 0x20100, kVnCollectStyleDetail = 0x3100,
                   kVnCollectStyleList = 0x20100, kVnCollectStyleListContent = 0x18100, kVnCollectStyleRow = 0x2000;
constexpr uint32_t kVnCollectTextCount = 4, kVnCollectTextMissing = 969, kVnCollectTextCollect = 970,
                   kVnCollectTextTake = 971, kVnCollectTextExit = 967;
constexpr uint32_t kVnCollectCountTextStyle = 9, kVnCollectMissingTextStyle = 2;
constexpr uint32_t kVnCollectFlagAlt = 0x40, kVnCollectRowDouble = 8;
constexpr float kVnCollectDetailMinRoom = 90;

class VnCollect : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_COLLECT, "VnCollect: no record of page kind 2");
    if (!rec) return;
    // From here on a nonzero sample_ means an item the client held at attach, so the calls below
    // use it without a further check.
    sample_ = rec->first && ItCliItemExists(rec->first) ? rec->first : 0;
    if (rec->first && !sample_) LOG_AT(2, "VnCollect (item %u): a sample the client does not hold", rec->first);
    if (sample_) {
      // The sample's own stack size is the number asked for: a sample of 25 asks for 25 items.
      required_ = ItCliGetItemQuantity(sample_);
      // Must be set before Lookup runs, since Lookup picks its getter by alt_. Carried items are
      // then looked up by the same getter as the sample.
      alt_ = (ItCliGetItemData(sample_)->flags & kVnCollectFlagAlt) != 0;
      if (!Lookup(sample_, &collection_)) {
        // The server's sample names no collection: nothing can be handed over.
        LOG_AT(2, "VnCollect (item %u): a sample without a collection", sample_);
        // Matches then rejects every item and Update reports nothing missing, so enough_ becomes
        // true. That is why Enable has to test noCollection_ by itself.
        noCollection_ = true;
      }
      const GmItemImageCreateRec icon{2, 0, sample_, 0};
      FrCreate(frameId, kVnCollectStyleIcon, VN_COLLECT_CHILD_ICON, GmCtlItemImageProc,
               reinterpret_cast<uintptr_t>(&icon), u"ImgSample");
      const FrId count = Text(VN_COLLECT_CHILD_COUNT, kVnCollectStyleCount, TextFormatId(kVnCollectTextCount, 1, required_, 0));
      FrSetTextStyle(count, kVnCollectCountTextStyle);
      // Made without text; Update fills it in and shows or hides it. Without a sample the line
      // does not exist, which Update and OnLayout both allow for.
      FrSetTextStyle(Text(VN_COLLECT_CHILD_MISSING, kVnCollectStyleMissing, nullptr), kVnCollectMissingTextStyle);
    }
    const FrId text = FrCreate(frameId, kVnCollectStyleText, VN_COLLECT_CHILD_TEXT, CtlTextMlProc, 0, u"TxtCollector");
    if (rec->text) CtlTextMlSetText(text, rec->text);
    Button(VN_COLLECT_CHILD_COLLECT, sample_ ? kVnCollectTextCollect : kVnCollectTextTake, u"BtnCollect");
    Button(VN_COLLECT_CHILD_EXIT, kVnCollectTextExit, u"BtnExit");
    const uint32_t none = 0;
    FrCreate(frameId, kVnCollectStyleDetail, VN_COLLECT_CHILD_DETAIL, VnItemProc, reinterpret_cast<uintptr_t>(&none),
             u"RewardDetail");
    const FrId view = FrCreate(frameId, kVnCollectStyleList, VN_COLLECT_CHILD_LIST, UiCtlViewProc, 0, u"ListRewards");
    CtlViewCreateContent(view, kVnCollectStyleListContent, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    const FrId rewards = CtlViewGetContent(view);
    // The item id serves as the row's code, so a repeated id is found and skipped. Values 5, 0, 5,
    // 9, with 5 and 9 held by the client, give two rows. The datum points to a loop variable and
    // is valid only during the call.
    for (uint32_t i = 0; i < rec->count; ++i) {
      uint32_t id = rec->values[i];
      if (!id || !ItCliItemExists(id) || CtlFrameListGetItem(rewards, int32_t(id))) continue;
      CtlFrameListAddFrame(rewards, kVnCollectStyleRow, int32_t(id), VnItemProc, reinterpret_cast<uintptr_t>(&id));
    }
    // Rebuild comes first because Update counts what it gathered.
    Rebuild();
    Update();
    // Only a page with a sample depends on what the player carries; the two service events below
    // are needed in either case, for the answer to the exchange.
    if (sample_)
      for (uint32_t event : {GameEvtInvItemPlaced::kNumber, GameEvtInvItemLeft::kNumber, GameEvtItemChanged::kNumber,
                             GameEvtUiIconItemChanged::kNumber})
        FrListen(frameId, event);
    FrListen(frameId, GameEvtCharService199::kNumber);
    FrListen(frameId, GameEvtCharService205::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    const FrId detail = Child(VN_COLLECT_CHILD_DETAIL);
    switch (n->childId) {
      case VN_COLLECT_CHILD_LIST:
        // p1 is the row's code, the item id given in OnAttach. The row's item is passed on to the
        // detail box before Enable runs, because Enable asks the box whether there is a reward.
        if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
          const FrId row = CtlFrameListGetItem(Rewards(), int32_t(n->p1));
          EDASSERTMSG(row, "VnCollect: a selected reward without its row");
          if (!row) return;
          uint32_t item = 0;
          FrSendMsg(row, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
          FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
          Enable();
        } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
          // The box must forget its item before Enable asks for it, else the button would keep its
          // old state.
          FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
          Enable();
        } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1 &&
                   reinterpret_cast<const FrNotifyRec*>(n->p1)->code == kVnCollectRowDouble) {
          // The row's own notification arrives wrapped in the list's, with p1 pointing to the
          // inner record. It is passed to the button rather than to Collect, which is entered only
          // by the button's click notification.
          FrSendMsg(Child(VN_COLLECT_CHILD_COLLECT), 70, 0, 0);
        }
        return;
      case VN_COLLECT_CHILD_COLLECT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Collect();
        return;
      case VN_COLLECT_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      default: return;
    }
  }

  // The sample's band at the top, the buttons at the bottom, the missing
  // line and the reward's box above them while there is room, the list between.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // r is cut down step by step, while whole stays as it was for the second start below the band.
    const FrRect whole{0, 0, size[0], size[1]};
    FrRect r = whole;
    float top = 0;
    if (sample_) {
      FrSizeSpec count{8, 0, 48, 0, 0, 0, 0};
      FrPlaceInRect(Child(VN_COLLECT_CHILD_COUNT), 0x94, &r, &count);
      FrInsetRect(FR_PLACE_MIN_X, &r, 4);
      FrSizeSpec icon{9, 39, 48, 0, 0, 0, 0};
      FrPlaceInRect(Child(VN_COLLECT_CHILD_ICON), 0x94, &r, &icon);
      FrInsetRect(FR_PLACE_MIN_X, &r, 4);
      top = std::max({0.0f, count.outHeight, icon.outHeight});
    }
    FrSizeSpec text{};
    FrPlaceInRect(Child(VN_COLLECT_CHILD_TEXT), 0x30, &r, &text);
    top = std::max(top, text.outHeight);
    // The band is cut from the full width, as high as the tallest of count, icon and text. With an
    // icon of 48 and a text of 60, 60 goes, then 8 more as a gap.
    r = whole;
    FrInsetRect(FR_PLACE_MAX_Y, &r, top);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 8);
    const FrRect below = r;
    FrSizeSpec exit{4, 100, 0, 0, 0, 0, 0}, collect{4, 100, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(VN_COLLECT_CHILD_EXIT), 0x89, &r, &exit);
    FrPlaceInRect(Child(VN_COLLECT_CHILD_COLLECT), 0x89, &r, &collect);
    // Back to the rectangle from before the buttons, then only the height of the taller one is
    // taken off, so what follows has the full width again.
    r = below;
    FrInsetRect(FR_PLACE_MIN_Y, &r, std::max({0.0f, exit.outHeight, collect.outHeight}));
    const FrId missing = Child(VN_COLLECT_CHILD_MISSING);
    // A hidden line takes no room, so Update asks for a new layout whenever the line appears or
    // goes.
    if (missing && FrIsVisible(missing)) {
      FrPlaceInRect(missing, 0x109, &r, nullptr);
      FrInsetRect(FR_PLACE_MIN_Y, &r, 5);
    }
    const FrId detail = Child(VN_COLLECT_CHILD_DETAIL);
    const FrRect beforeDetail = r;
    // An earlier pass may have hidden the box, so each pass shows it again and places it on trial.
    FrShow(detail, 1);
    FrSizeSpec box{8, 0, 104, 0, 0, 0, 0};
    FrPlaceInRect(detail, 0x121, &r, &box);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 8);
    // The list comes before the box. If the box takes 104 and the gap 8, a height of 210 leaves 98
    // and the box stays; a height of 200 leaves 88, so the box is hidden and the list gets all
    // 200.
    if (r.y1 - r.y0 < kVnCollectDetailMinRoom) {
      r = beforeDetail;
      FrShow(detail, 0);
    }
    FrPlaceInRect(Child(VN_COLLECT_CHILD_LIST), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtInvItemPlaced::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemPlaced>(p);
        // Only the player's own carried bags count, and only items of the sample's collection.
        if (!rec || !Own(rec->ownerKey) || rec->bagIndex >= IT_CARRIED_BAGS || !Matches(rec->itemId)) return 0;
        const auto at = std::lower_bound(matching_.begin(), matching_.end(), rec->itemId);
        // A second entry for the same id would count its stack twice in Missing.
        if (at != matching_.end() && *at == rec->itemId) {
          LOG_AT(2, "VnCollect (item %u): placed twice", rec->itemId);
          return 0;
        }
        matching_.insert(at, rec->itemId);
        // One more item can only lower the missing number, so nothing changes once there is
        // enough.
        if (!enough_) Update();
        return 0;
      }
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        if (!rec || !Own(rec->ownerKey) || rec->bagIndex >= IT_CARRIED_BAGS) return 0;
        // The id alone decides here: an item that is leaving need not be looked up for its
        // collection again.
        const auto at = std::lower_bound(matching_.begin(), matching_.end(), rec->itemId);
        if (at == matching_.end() || *at != rec->itemId) return 0;
        matching_.erase(at);
        Update();
        return 0;
      }
      case GameEvtItemChanged::kNumber: {
        const uint32_t item = GameEvtValueOf<GameEvtItemChanged>(p);
        // Missing reads the quantities afresh, so a stack of the list that grew or shrank needs no
        // more than an Update.
        if (std::binary_search(matching_.begin(), matching_.end(), item)) Update();
        return 0;
      }
      case GameEvtUiIconItemChanged::kNumber:
        if (GameEvtValueOf<GameEvtUiIconItemChanged>(p) == sample_) FrInvalidate(Child(VN_COLLECT_CHILD_ICON));
        return 0;
      default:
        // pending_ goes in by address, since nothing else in this class sets it back to false.
        if (VnPageAnswer(frameId, VN_PAGE_COLLECT, message, p, &pending_, VN_COLLECT_CHILD_BOX, VN_SOUND_COLLECT))
          Enable();
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Rewards() const { return CtlViewGetContent(Child(VN_COLLECT_CHILD_LIST)); }
  FrId Text(int32_t id, uint32_t style, const wchar* text) {
    const FrId frame = FrCreate(frameId, style, id, CtlTextProc, 0, nullptr);
    if (text) CtlTextSetText(frame, text);
    return frame;
  }
  void Button(int32_t id, uint32_t text, const wchar* name) {
    CtlBtnSetText(FrCreate(frameId, kVnCollectStyleButton, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  static bool Own(uint32_t ownerKey) { return ItCliHasPlayerInventory() && ownerKey == ItCliGetFirstBag(); }
  bool Lookup(uint32_t item, uint32_t* collection) const {
    return (alt_ ? ItCliGetItemCollect2(item, collection) : ItCliGetItemCollect(item, collection)) != 0;
  }
  // The result of the lookup is tested before the numbers are compared, so an item without a
  // collection is not taken for one of collection 0.
  bool Matches(uint32_t item) const {
    uint32_t collection = 0;
    return !noCollection_ && Lookup(item, &collection) && collection == collection_;
  }

  // Every carried item of the collection, whatever the number carried.
  void Rebuild() {
    matching_.clear();
    if (!sample_ || noCollection_ || !ItCliHasPlayerInventory()) return;
    std::vector<uint32_t> ids(IT_CARRIED_BAGS * IT_BAG_SLOTS_MAX + IT_BAG_INDEX_NONE);
    uint32_t count = 0;
    ItCliListInventoryItems(ItCliGetFirstBag(), uint32_t(ids.size()), ids.data(), &count);
    for (uint32_t i = 0; i < count && i < ids.size(); ++i)
      if (Matches(ids[i])) matching_.push_back(ids[i]);
    // OnControl searches by binary search, so the ids must be in ascending order.
    std::sort(matching_.begin(), matching_.end());
  }

  // What one stack can hand over: the exchange carries a quantity in a byte.
  static uint32_t Givable(uint32_t item) { return std::min<uint32_t>(ItCliGetItemQuantity(item), UINT8_MAX); }

  // The min keeps the unsigned rest from wrapping below zero. With 300 asked for, a stack of 400
  // counts as 255 and leaves 45; a second stack of 50 brings that to 0. Without a sample required_
  // is 0, so nothing is missing.
  uint32_t Missing() const {
    uint32_t missing = required_;
    for (uint32_t item : matching_) missing -= std::min(missing, Givable(item));
    return missing;
  }

  void Update() {
    // Without a collection the sample may lack its details, its name too: no line.
    const uint32_t missing = noCollection_ ? 0 : Missing();
    enough_ = missing == 0;
    if (const FrId line = Child(VN_COLLECT_CHILD_MISSING)) {
      // Read before FrShow changes it; a new number in a line already shown needs no new layout.
      const bool was = FrIsVisible(line) != 0;
      if (missing)
        CtlTextSetText(line, TextFormatId(kVnCollectTextMissing, 1, missing, 10, ItCliGetItemName(sample_, 0, 1), 0));
      FrShow(line, missing != 0);
      if (was != (missing != 0)) FrRequestLayout(frameId);
    }
    Enable();
  }

  // item starts at 0, so a box that writes nothing counts as no reward.
  uint32_t Reward() const {
    uint32_t item = 0;
    FrSendMsg(Child(VN_COLLECT_CHILD_DETAIL), VN_ITEM_MSG_GET_ITEM2, 0, reinterpret_cast<uintptr_t>(&item));
    return item;
  }
  void Enable() {
    FrEnable(Child(VN_COLLECT_CHILD_COLLECT), Reward() && enough_ && !noCollection_ && !pending_ ? 1 : 0);
  }

  void Collect() {
    const uint32_t reward = Reward();
    EDASSERTMSG(reward, "VnCollect: an exchange without a reward");
    if (!reward || pending_) return;
    std::vector<uint32_t> given;
    std::vector<uint8_t> quantities;
    if (sample_) {
      EDASSERTMSG(!matching_.empty() && !noCollection_, "VnCollect: an exchange without the items asked for");
      // The smallest stacks first.
      std::vector<uint32_t> stacks = matching_;
      // A copy is sorted, because matching_ must stay in id order. With 10 asked for and stacks of
      // 7, 2 and 4, the exchange takes 2, 4 and then 4 of the 7.
      std::stable_sort(stacks.begin(), stacks.end(),
                       [](uint32_t a, uint32_t b) { return ItCliGetItemQuantity(a) < ItCliGetItemQuantity(b); });
      uint32_t needed = required_;
      for (uint32_t item : stacks) {
        if (!needed) break;
        // Givable caps the share at 255, so the cast to a byte below loses nothing.
        const uint32_t take = std::min(needed, Givable(item));
        given.push_back(item);
        quantities.push_back(uint8_t(take));
        needed -= take;
      }
      EDASSERTMSG(needed == 0, "VnCollect: the items do not cover what is asked");
      // Nothing is sent if the stacks fall short or more than 16 would be needed; the page stays
      // as it was and the player can try again.
      if (needed || given.size() > 16) {
        LOG_AT(2, "VnCollect: %u items cannot be handed over", uint32_t(given.size()));
        return;
      }
    }
    if (!ChCliSendTransact(VN_PAGE_COLLECT, 0, uint32_t(given.size()), given.data(), quantities.data(), 0, 1, &reward,
                           nullptr))
      return;
    // Set only after a successful send, so a failed one leaves the button usable.
    pending_ = true;
    Enable();
  }

  uint32_t sample_ = 0, required_ = 0, collection_ = 0;
  bool alt_ = false, noCollection_ = false, enough_ = false, pending_ = false;
  // Ids of the carried items that match, ascending and without duplicates.
  std::vector<uint32_t> matching_;
};

}  // namespace

uint32_t VnCollectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnCollect>(msg, p1, p2);
}
