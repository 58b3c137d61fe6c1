// The product details pane: one store item's description (with its pictures
// and web links), its price, why it cannot be bought, and the buttons that
// add it to the cart or buy it by phone.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

// Ids under which OnAttach creates the pane's controls. Child, both layout passes and
// OnChildNotify find them by the same ids.
constexpr int32_t kAdd = 0, kPhone = 1, kPicture = 2, kReason = 3, kPrice = 4, kBadgeNew = 5, kBadgeOwned = 6,
                  kDescription = 7, kSkillsCheck = 8, kSkills = 9;
constexpr uint32_t kSkillsCheckStyle = 0x8301, kSkillsCheckText = 54218;
constexpr int32_t kSkillsLayer = 1;
constexpr float kSkillsInset = 0.1f, kSkillsSize = 0.8f;
constexpr uint32_t kButtonStyle = 0x20302, kReasonStyle = 0x301, kDetailsTextStyle = 7;
constexpr uint32_t kAddText = 32948, kPhoneText = 71948;
constexpr uint32_t kReasonColour = 0xFFFC423Bu;
constexpr uint32_t kCtlTextColourMsg = 74, kCheckedSet = 71, kCheckedQuery = 72;
// Stands for a pane that shows nothing yet. Code that looks up item_ tests for it first, because
// it is not a store item.
constexpr uint32_t kNoItem = 0xFFFFFFFFu;
// Side of the large picture, the extra height of a kind 3 pane, and the strip kept free to the
// right of the description.
constexpr float kLargePicture = 128, kKind3Gap = 25, kRightMargin = 30;
// Tags for TextFormatId: each comes just before the value it names, and a 0 ends the list.
constexpr uint32_t kParamNum1 = 1, kParamNum2 = 2, kParamNum3 = 3, kParamNum4 = 4, kParamNum5 = 5, kParamNum6 = 6,
                   kParamNested = 10;

// The pane holds no cart pointer of its own. It broadcasts the address of a local that the cart's
// holder fills in; with no answer the result is null, and callers have to allow for that.
StoreShopCart* StoreDetailsCart() {
  StoreShopCart* cart = nullptr;
  FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
  return cart;
}

// Show is the centre of the class: it sets the item, price and reason and fills the child controls
// from them. The cart messages lead back to it, and OnLayout and OnPreferredSize then work from
// the item's layout kind and from which children are visible.
class StoreProductDetails : public UiCtlInstance {
 public:
  // Creates every child once for all layout kinds. Showing another product changes their contents
  // and visibility but creates nothing new.
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kButtonStyle, kAdd, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kAddText)), nullptr);
    FrCreate(frameId, kButtonStyle, kPhone, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kPhoneText)),
             nullptr);
    FrCreate(frameId, 0, kPicture, CtlImgProc, 0, nullptr);
    const FrId reason = FrCreate(frameId, kReasonStyle, kReason, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(STORE_REASON_TEXT_OTHER)), nullptr);
    FrSetTextStyle(reason, kDetailsTextStyle);
    CtlSendMsg(reason, kCtlTextColourMsg, kReasonColour);
    // The price control starts from an empty record; Show sends the real one through
    // STORE_PRICE_MSG_SET.
    const StorePriceRecord none = {};
    const FrId price = FrCreate(frameId, 0, kPrice, StorePriceTextProc, reinterpret_cast<uintptr_t>(&none), nullptr);
    FrSetTextStyle(price, kDetailsTextStyle);
    FrCreate(frameId, 0, kBadgeNew, StoreBadgeProc, 0, nullptr);
    FrCreate(frameId, 0, kBadgeOwned, StoreBadgeProc, 1, nullptr);
    FrCreate(frameId, 0, kDescription, CtlTextMlProc, 0, nullptr);
    FrCreate(frameId, kSkillsCheckStyle, kSkillsCheck, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kSkillsCheckText)), nullptr);
    const FrId skills = FrCreate(frameId, 0, kSkills, StoreSkillListProc, 0, nullptr);
    // The skill list is laid over the middle of the pane, so it needs a layer above the controls
    // it covers.
    FrSetLayer(skills, kSkillsLayer);
    FrAddHandler(skills, UiCtlDlgProc, 0);
    // These stay hidden until a product calls for them. The add button is missing from the list
    // because the pane disables it but does not hide it.
    for (int32_t c : {kPicture, kReason, kBadgeNew, kBadgeOwned, kSkillsCheck, kSkills}) FrShow(Child(c), 0);
    // The pane has to register for the cart's messages; without this it would keep an outdated
    // price and outdated buttons after a change.
    for (uint32_t m : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_CHANGED, STORE_MSG_CART_REPLACED,
                       STORE_MSG_CART_RESOLVED})
      FrListen(frameId, m);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case STORE_DETAILS_MSG_SHOW:
        Show(uint32_t(p));
        return 0;
      case STORE_DETAILS_MSG_STATE:
        // Copies the state into the caller's record. StoreProductDetailsStateOf reads the pane
        // this way.
        if (r) *reinterpret_cast<StoreDetailsState*>(r) = {item_, price_, reason_};
        return 0;
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
      case STORE_MSG_CART_CHANGED:
        // Any change in the cart can alter whether the item can be added, its price and the reason
        // shown, so the whole product is shown afresh.
        if (item_ != kNoItem) Show(item_);
        return 0;
      case STORE_MSG_CART_REPLACED: {
        const auto* rec = reinterpret_cast<const StoreCartReplacedRec*>(p);
        // Follows the replacement only if the pane shows the item that was replaced.
        if (rec && rec->oldItem == item_) Show(rec->newItem);
        return 0;
      }
      case STORE_MSG_CART_RESOLVED:
        Resolve();
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    auto* n = reinterpret_cast<FrNotifyRec*>(p);
    // Without an item there is nothing to add or buy, and the item lookup below would have no
    // valid index.
    if (!n || item_ == kNoItem) return;
    StoreShopCart* cart = StoreDetailsCart();
    if (n->childId == kAdd && n->code == CTL_NOTIFY_BTN_CLICKED) {
      // Carries the first picture file with the description's position and size. It is a local, so
      // the parent must take what it needs during the notice.
      StoreDetailsAddRec rec = {ConstGetStoreItem(item_)->pictureFiles[0], {0, 0}, {0, 0}};
      FrGetGeometry(Child(kDescription), &rec.pos, &rec.size, nullptr, nullptr);
      FrNotifyParent(frameId, STORE_DETAILS_NOTIFY_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
      if (cart) StoreShopCartAdd(cart, item_);
      // The item is now in the cart, so the buttons, price and reason are worked out again at
      // once. A null cart is accepted and disables both buttons.
      UpdateButtons(cart);
      StoreUiClickSound();
    } else if (n->childId == kPhone && n->code == CTL_NOTIFY_BTN_CLICKED) {
      if (cart) StoreShopCartSetPhoneProduct(cart, item_);
      StoreUiClickSound();
    } else if (n->childId == kSkillsCheck) {
      // The list follows the check button's state, whichever notice it sent.
      const FrId check = Child(kSkillsCheck), skills = Child(kSkills);
      if (check && skills) FrShow(skills, CtlGetMsg(check, kCheckedQuery, 0, 0) != 0);
    } else if (n->childId == kDescription && n->code == CTL_NOTIFY_MARKUP_LINK_CLICKED) {
      // The clicked link carries a small number, not an address. StoreDetailsLinkId turns it into
      // a link id for this item and territory, or 0, in which case nothing is opened.
      const uint32_t link = StoreDetailsLinkId(item_, uint32_t(n->p1), uint32_t(GcGetCurrentTerritory()));
      if (link) UiOpenUrl(link);
    }
  }

  void OnLayout(uintptr_t) override {
    Vec2 size = {0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    if (item_ != kNoItem) Layout(size.x, size.y);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // As wide as it is given: a scroll view sizes its content by this answer.
    if (rec && rec->answer) *rec->answer = {rec->availWidth, PreferredHeight(rec->availWidth)};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // Answers 0 with no item, so callers need no test of their own before asking for the layout.
  uint32_t Kind() const { return item_ == kNoItem ? 0 : ConstGetStoreItem(item_)->layoutKind; }

  // Numbers from STORE_ITEMS upward are ignored and the pane keeps what it showed.
  void Show(uint32_t item) {
    if (item >= STORE_ITEMS) return;
    // Must come before UpdateButtons, which takes the item from this field.
    item_ = item;
    const ConstStoreItemRec* rec = ConstGetStoreItem(item);
    StoreShopCart* cart = StoreDetailsCart();
    UpdateButtons(cart);
    // Without a cart there is no currency to price in, so the record stays empty.
    price_ = cart ? StoreDetailsPrice(cart, item) : StorePriceRecord{};
    FrShow(Child(kBadgeNew), 0);
    FrShow(Child(kBadgeOwned), 0);
    CtlSendMsg(Child(kPrice), STORE_PRICE_MSG_SET, reinterpret_cast<uintptr_t>(&price_));
    for (uint32_t f = 0; f < 4; ++f) loaded_[f] = StoreFileReady(rec->pictureFiles[f]) != 0;
    const wchar* title = TextFromId(rec->titleId);
    switch (rec->layoutKind) {
      case 0:
      case 1:
        // The description is a format text that takes three picture file ids and the product's
        // title as a nested text.
        CtlTextMlSetText(Child(kDescription),
                         TextFormatId(rec->descId, kParamNum1, rec->pictureFiles[0], kParamNum2, rec->pictureFiles[1],
                                      kParamNum3, rec->pictureFiles[2], kParamNested, title, 0));
        for (int32_t c : {kSkillsCheck, kPicture, kSkills}) FrShow(Child(c), 0);
        break;
      case 3: {
        StoreSkillCounts n = {0, 0};
        // Fills the list first, because the description quotes the counts it returns. With 3 base
        // and 2 own skills the text receives 5, 3 and 2.
        FrSendMsg(Child(kSkills), STORE_SKILLS_MSG_FILL, item, reinterpret_cast<uintptr_t>(&n));
        CtlTextMlSetText(Child(kDescription),
                         TextFormatId(rec->descId, kParamNum1, rec->pictureFiles[0], kParamNum2, rec->pictureFiles[1],
                                      kParamNum3, n.base + n.own, kParamNum4, n.base, kParamNum5, n.own, kParamNum6,
                                      rec->pictureFiles[2], kParamNested, title, 0));
        // Most picture items unlock no skills: no button over an empty list.
        FrShow(Child(kSkillsCheck), n.base + n.own > 0);
        // Goes with hiding the list at the end of this case: button and list start out unchecked
        // and closed together. A cart change runs Show as well, so it also closes an open list.
        CtlSendMsg(Child(kSkillsCheck), kCheckedSet, 0);
        LargePicture(rec);
        FrShow(Child(kSkills), 0);
        break;
      }
      default:
        break;
    }
    FrInvalidate(frameId);
    Remeasure();
  }

  // What the pane holds sets its height: its scroll view measures it again
  // (a layout of the pane alone kept the last product's height), and the
  // pane lays its children out even when that height stays.
  void Remeasure() {
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
  }

  // Uses the fourth picture file, where an id of 0 means there is none and nothing is loaded.
  void LargePicture(const ConstStoreItemRec* rec) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(rec->pictureFiles[3], name);
    HGrMaterial material = rec->pictureFiles[3] ? StoreMakePictureMaterial(name, false) : nullptr;
    if (material) {
      CtlImgSetImage(Child(kPicture), material, {kLargePicture, kLargePicture}, {1, 1}, {0, 0});
      // The material belongs to this method, which closes it after handing it to the image
      // control.
      HandleClose(material);
    }
    FrShow(Child(kPicture), 1);
  }

  // Derives everything that depends on the cart: which buttons work, whether phone purchase and
  // price are visible, and which reason is given.
  void UpdateButtons(StoreShopCart* cart) {
    // A missing cart counts as unavailable, which disables both buttons and hides the price.
    const uint32_t c = cart ? StoreShopCartCanAdd(cart, item_) : STORE_ADD_UNAVAILABLE;
    FrEnable(Child(kAdd), c == STORE_ADD_OK);
    FrEnable(Child(kPhone), c == STORE_ADD_OK);
    FrShow(Child(kPhone), cart && StoreShopCartCanBuyDirect(cart, item_));
    FrShow(Child(kPrice), c == STORE_ADD_OK);
    const bool inCart = cart && StoreShopCartFind(cart, item_) >= 0;
    // An item already in the cart gets no reason even though it cannot be added again. 0 means
    // there is no reason to show.
    reason_ = c != STORE_ADD_OK && !inCart ? StoreDetailsReasonText(item_, c) : 0;
    const FrId reason = Child(kReason);
    FrShow(reason, reason_ != 0);
    // This text has a place for the campaign's name, so it is formatted with the name nested; the
    // other reasons are set as they are.
    if (reason_ == STORE_REASON_TEXT_CAMPAIGN)
      CtlTextSetText(reason, TextFormatId(reason_, kParamNested, TextFromId(StoreDetailsCampaignName(item_)), 0));
    else if (reason_)
      CtlTextSetText(reason, TextFromId(reason_));
    // Showing or hiding a control changes the height needed. A click on the add button gets here
    // without Show, so the measuring has to be started from this method too.
    Remeasure();
  }

  // After a region change: the same product for the player's region (or any
  // region); failing that, an entry of the shown item's own region.
  void Resolve() {
    if (item_ == kNoItem) return;
    const ConstStoreItemRec* shown = ConstGetStoreItem(item_);
    const uint32_t region = StoreRegion();
    // An item of the current region needs no replacement.
    if (shown->cls == region) return;
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    // The low byte selects the shop list to search: a value of 0x0305 selects 5. The range ends
    // before last.
    ConstGetStoreShop(shown->categoryQuantity & 0xFF, &first, &last);
    const uint32_t product = StoreProductIdOf(item_);
    // A cls of 0 fits any region. The first match in list order wins, and the null test skips the
    // search if no list was returned.
    for (auto e = first; e && e != last; ++e)
      if (StoreProductIdOf((*e)->index) == product && ((*e)->cls == region || (*e)->cls == 0)) return Show((*e)->index);
    for (auto e = first; e && e != last; ++e)
      if ((*e)->cls == shown->cls || (*e)->cls == 0) return Show((*e)->index);
    // Neither search found an entry, so the present item stays and is refreshed.
    Show(item_);
  }

  // The controls of a column stacked upward from `y`, each h above the last;
  // hidden ones are skipped. Answers the top.
  float Column(std::initializer_list<int32_t> ids, float x, float y, float width, bool right) {
    const float h = FrGetLineHeight(frameId) / 2;
    for (int32_t id : ids) {
      const FrId c = Child(id);
      if (!c || !FrIsVisible(c)) continue;
      const Vec2 s = FrGetPreferredSize(c, {width, 0});
      // With right set, x is the right edge and each control is aligned to it by its own width;
      // otherwise x is the left edge.
      FrSetRect(c, {right ? x - s.x : x, y}, s);
      // From y = 8 with a gap of 8, controls 24 and 16 high land at 8 and 40, and the answer is
      // 64. The result thus includes the gap after the last control.
      y += s.y + h;
    }
    return y;
  }

  float DescriptionHeight(float width) const {
    return FrGetPreferredSize(Child(kDescription), {std::max(0.0f, width - kRightMargin), 0}).y;
  }

  // y grows upward here: the description hangs from the top edge and the controls are stacked from
  // the bottom. PreferredHeight adds up the same parts, so a change to one usually needs the same
  // change in the other.
  void Layout(float w, float hgt) {
    const float h = FrGetLineHeight(frameId) / 2;
    const uint32_t kind = Kind();
    // Kind 2 is not arranged here; its children keep the rectangles they have.
    if (kind == 2) return;
    const float indent = kind == 1 ? 0 : h;
    const float descWidth = std::max(0.0f, w - kRightMargin - indent);
    const float descHeight = DescriptionHeight(w);
    // In a pane 400 high with h = 8, a description of 150 is placed at 242 and ends at 392, one
    // gap below the top.
    FrSetRect(Child(kDescription), {indent, hgt - h - descHeight}, {descWidth, descHeight});
    if (kind == 0) {
      Column({kAdd, kPhone, kReason, kPrice, kBadgeNew, kBadgeOwned}, w - h, h, w / 2, true);
    } else if (kind == 1) {
      // Stays 0 while the picture is hidden, so the controls begin one gap above the pane's lower
      // edge.
      float bottom = 0;
      if (FrIsVisible(Child(kPicture))) {
        const Vec2 s = FrGetPreferredSize(Child(kPicture), {w, 0});
        FrSetRect(Child(kPicture), {0, 0}, {w, s.y});
        bottom = s.y;
      }
      Column({kAdd, kPhone, kReason, kPrice, kBadgeNew, kBadgeOwned}, h, bottom + h, w - 2 * h, false);
    } else {
      const FrId check = Child(kSkillsCheck);
      const Vec2 cs = FrGetPreferredSize(check, {kLargePicture, 0});
      FrSetRect(check, {h, h}, cs);
      // The picture sits above the check button, one gap away, and both start at the same left
      // edge.
      FrSetRect(Child(kPicture), {h, h + cs.y + h}, {kLargePicture, kLargePicture});
      // Leaves a tenth of the pane free on each side: at a width of 600 the list starts at 60 and
      // is 480 wide.
      FrSetRect(Child(kSkills), {w * kSkillsInset, hgt * kSkillsInset}, {w * kSkillsSize, hgt * kSkillsSize});
      // The left column is as wide as the wider of picture and check button, with a gap on both
      // sides. With h = 8 and a button 150 wide this gives 166.
      const float left = h + std::max(kLargePicture, cs.x) + h;
      Column({kAdd, kPhone, kPrice, kBadgeNew, kBadgeOwned}, w - h, h, std::max(0.0f, w - left - h), true);
      const FrId reason = Child(kReason);
      if (FrIsVisible(reason)) {
        // The reason gets the width right of the left column, less two gaps and the right margin,
        // and is then centred in it.
        const float rw = std::max(0.0f, w - left - 2 * h - kRightMargin);
        const Vec2 s = FrGetPreferredSize(reason, {rw, 0});
        FrSetRect(reason, {left + (rw - s.x) / 2, h}, s);
      }
    }
  }

  // Answers -1 for a hidden or missing child, so that callers can tell it from a visible one of
  // height 0 and leave out its gap as well.
  float Shown(int32_t id, float width) const {
    const FrId c = Child(id);
    return c && FrIsVisible(c) ? FrGetPreferredSize(c, {width, 0}).y : -1;
  }

  float PreferredHeight(float width) const {
    if (item_ == kNoItem) return 0;
    const float h = FrGetLineHeight(frameId) / 2;
    const uint32_t kind = Kind();
    float y = h + DescriptionHeight(width);
    // Adds each visible control with one gap, as Column does when it places them.
    auto add = [&](std::initializer_list<int32_t> ids, float w) {
      for (int32_t id : ids)
        if (const float s = Shown(id, w); s >= 0) y += s + h;
    };
    if (kind == 0 || kind == 1) {
      if (kind == 1 && FrIsVisible(Child(kPicture))) y += FrGetPreferredSize(Child(kPicture), {width, 0}).y + h;
      // The add button is counted without a visibility test, as the pane does not hide it.
      y += FrGetPreferredSize(Child(kAdd), {width, 0}).y + h;
      add({kPhone, kReason, kPrice, kBadgeNew, kBadgeOwned}, width);
    } else if (kind == 3) {
      // The taller of the left column (check button, picture) and the right
      // one (buttons, price, badges), the reason beside them.
      const float left = FrGetPreferredSize(Child(kSkillsCheck), {kLargePicture, 0}).y + h + kLargePicture;
      float right = 0;
      for (int32_t id : {kAdd, kPhone, kPrice, kBadgeNew, kBadgeOwned})
        if (const float s = Shown(id, width); s >= 0) right += s + h;
      const float rw = std::max(0.0f, width - kLargePicture - 2 * h - kRightMargin);
      // Left column, right column and reason stand side by side, so the tallest decides. With h =
      // 8, a left side of 160 and a right side of 140, this adds 25 + 160 + 16 = 201. A hidden
      // reason answers -1 and cannot win.
      y += kKind3Gap + std::max({left, right, Shown(kReason, rw)}) + 2 * h;
    }
    return y;
  }

  // Changed in Show alone; the fields below are worked out from it and the cart.
  uint32_t item_ = kNoItem;
  StorePriceRecord price_ = {};
  uint32_t reason_ = 0;
  bool loaded_[4] = {};
};

}  // namespace

uint32_t StoreProductDetailsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreProductDetails>(msg, p1, p2);
}

// Fills in the prices and the cart's currency. The regular price stays 0 unless a promotion
// applies. The cart is read directly, so callers must not pass null.
StorePriceRecord StoreDetailsPrice(const StoreShopCart* cart, uint32_t item) {
  StorePriceRecord r = {};
  StoreShopCartPrices(item, 1, r.prices);
  r.currency = cart->currency;
  // A currency number outside the table falls back to the first price, so the array is not read
  // past its end.
  const uint32_t k = cart->currency < STORE_CURRENCIES ? cart->currency : 0;
  if (!StoreShopCartPromoted(cart, item, false)) return r;
  if (item == 63) {
    if (StoreShopCartPromoted(cart, item, true)) {
      // Saved before the next call overwrites the prices with the halved ones; in the other order
      // the regular price would be lost.
      r.regular = r.prices[k];
      StoreShopCartHalfPrices(item, r.prices);
    }
  } else {
    // For other items the listed price is left as it is, and the regular price is worked out from
    // it.
    r.regular = StoreShopCartRegularPrice(cart, r.prices[k]);
  }
  return r;
}

// Three items have a campaign name of their own; the rest share the last one.
uint32_t StoreDetailsCampaignName(uint32_t item) {
  return item == 51 ? 32950u : item == 52 ? 51655u : item == 53 ? 71951u : 82763u;
}

// Turns the cart's answer into a text id, with 0 when the item can be added. Codes without a case
// of their own, such as STORE_ADD_UNAVAILABLE, get the general reason.
uint32_t StoreDetailsReasonText(uint32_t item, uint32_t canAdd) {
  (void)item;
  switch (canAdd) {
    case STORE_ADD_OK: return 0;
    case STORE_ADD_NEEDS_CAMPAIGN: return STORE_REASON_TEXT_NEEDS_CAMPAIGN;
    case STORE_ADD_NEEDS_FIRST: return STORE_REASON_TEXT_NEEDS_FIRST;
    case STORE_ADD_NEEDS_MATCHING: return STORE_REASON_TEXT_CAMPAIGN;
    default: return STORE_REASON_TEXT_OTHER;
  }
}

// Link 1 depends on the territory alone, links 2 and 3 on the item. 0 means there is no page, and
// the caller then opens nothing.
uint32_t StoreDetailsLinkId(uint32_t item, uint32_t link, int32_t territory) {
  if (link == 1) return territory == 2 ? 49 : 48;
  if (link != 2 && link != 3) return 0;
  struct Row {
    uint32_t first, last, link2, link3;
  };
  // Both ends of a range are included and the ranges do not overlap, so their order does not
  // matter. Item 70 falls in 68 to 86: link 2 gives 50 and link 3 gives 0.
  static constexpr Row kRows[] = {{58, 58, 41, 46}, {59, 59, 42, 46}, {60, 60, 43, 45}, {61, 61, 40, 0},
                                  {62, 62, 44, 47}, {68, 86, 50, 0},  {90, 99, 50, 0},  {87, 89, 51, 0}};
  for (const Row& row : kRows)
    if (item >= row.first && item <= row.last) return link == 2 ? row.link2 : row.link3;
  return 0;
}

StoreDetailsState StoreProductDetailsStateOf(FrId pane) {
  // Starts out as a pane without an item, so that is what the caller sees if the message goes
  // unanswered.
  StoreDetailsState s = {0xFFFFFFFFu, {}, 0};
  FrSendMsg(pane, STORE_DETAILS_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&s));
  return s;
}
