// The store's price text, its category tabs and the shop page's title: a
// price record shown in the currency it names (a sale price beside the
// regular one), the two tabs that switch between the shops, and the shown
// shop's name fading in and out.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kStorePriceTextComma = 34889, kStorePriceTextDot = 34891, kStorePriceTextOther = 33142;
constexpr uint32_t kStorePriceTextSale = 78936, kStorePriceTextBetween = 2;
constexpr uint32_t kStorePriceParamLiteral = 7, kStorePriceParamNested = 10, kStorePriceParamNested2 = 11;
constexpr uint32_t kStorePriceMsgSet = 78;

// ---- Category tabs ----
struct StoreTabRow {
  uint32_t shop, text, style;
};
constexpr StoreTabRow kStoreTabs[2] = {{1, 32944, 0x10300}, {0, 32943, 0x1300}};
constexpr float kStoreTabsGap = 50;
constexpr uint32_t kStoreTabsLayer = 0;

void StoreTabsLayout(FrId frame, const float* size) {
  float right = size[0];
  for (int32_t c = 0; c < 2; ++c) {
    const FrId tab = FrGetChild(frame, c);
    if (!tab) continue;
    // A store button's square is as wide as the button is high: its caption
    // (child 0) and a square of the strip's height.
    const FrId caption = FrGetChild(tab, 0);
    const float textWidth = caption ? FrGetPreferredSize(caption, {0, 0}).x : 0;
    const float w = std::max(FrGetPreferredSize(tab, {0, size[1]}).x, textWidth + size[1]);
    right -= kStoreTabsGap;
    FrSetRect(tab, {right - w, 0}, {w, size[1]});
    right -= w;
  }
}

// ---- Shop title ----
constexpr uint32_t kStoreTitleTexts[2] = {32943, 32944};
constexpr uint32_t kStoreTitleTextStyle = 8;
constexpr float kStoreTitleFade = 0.125f, kStoreTitleMarkHeight = STORE_SMALL_PICTURE_SIZE;

}  // namespace

// A band of the banner's side picture across the width.
uint32_t StoreSmallPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec && (rec->mask & 2)) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(STORE_FILE_BANNER_SIDE_LEFT, name);
      const uint32_t size[2] = {64, 64}, offset[2] = {0, 0};
      const FrRect rect{0, 0, rec->width, rec->height};
      FrAddTexturedRect(msg->frameId, &rect, name, size, offset, size, 7, 0, 1, nullptr);
    }
  } else if (msg->message == FR_MSG_PREFERRED_SIZE) {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
    if (rec && rec->answer) *rec->answer = {STORE_SMALL_PICTURE_SIZE, STORE_SMALL_PICTURE_SIZE};
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t StoreShopPageTitleProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const FrId text = FrCreate(frame, 0, 0, CtlTextProc, 0, nullptr);
      FrSetTextStyle(text, kStoreTitleTextStyle);
      FrSetMouseMask(text, 0, ~0u);
      FrSetOpacity(text, 0);
      const FrId mark = FrCreate(frame, 0, 1, StoreSmallPictureProc, 0, nullptr);
      FrSetMouseMask(mark, 0, ~0u);
      break;
    }
    case STORE_TITLE_MSG_SHOP: {
      const FrId text = FrGetChild(frame, 0);
      if (!text) return 0;
      if (p1 < 2) {
        CtlTextSetText(text, TextFromId(kStoreTitleTexts[p1]));
        FrFadeTo(text, 0, FrGetOpacity(text), 1, kStoreTitleFade);
      } else {
        FrFadeTo(text, 0, FrGetOpacity(text), 0, kStoreTitleFade);
      }
      FrRequestLayout(frame);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      const float h = FrGetLineHeight(frame) / 2;
      const FrId text = FrGetChild(frame, 0), mark = FrGetChild(frame, 1);
      const float textHeight = FrGetPreferredSize(text, {size[0] - h, 0}).y;
      FrSetRect(text, {h, size[1] - textHeight}, {std::max(0.0f, size[0] - h), textHeight});
      FrSetRect(mark, {h, size[1] - textHeight - kStoreTitleMarkHeight},
                {std::max(0.0f, size[0] - 2 * h), kStoreTitleMarkHeight});
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) {
        const float h = FrGetLineHeight(frame) / 2;
        const float textHeight = FrGetPreferredSize(FrGetChild(frame, 0), {rec->availWidth - h, 0}).y;
        *rec->answer = {rec->availWidth, textHeight + kStoreTitleMarkHeight};
      }
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

const wchar* StorePriceFormat(uint32_t currency, float value) {
  // The base library's printf engine: the decimal mark is a full stop whatever the locale.
  char narrow[128];
  StrPrintfA(narrow, sizeof narrow, "%.2f", double(value));
  wchar number[128];
  uint32_t i = 0;
  for (; narrow[i] && i + 1 < 128; ++i) number[i] = wchar(currency == 2 && narrow[i] == '.' ? ',' : narrow[i]);
  number[i] = 0;
  const uint32_t text = currency == 2 ? kStorePriceTextComma : currency == 3 ? kStorePriceTextDot : kStorePriceTextOther;
  return TextFormatId(text, kStorePriceParamLiteral, number, 0);
}

const wchar* StorePriceText(const StorePriceRecord& r) {
  const uint32_t k = r.currency;
  if (k > 0 && k < STORE_CURRENCIES) {
    const wchar* price = StorePriceFormat(k, r.prices[k]);
    if (r.regular > 0)
      return TextFormatId(kStorePriceTextSale, kStorePriceParamNested, StorePriceFormat(k, r.regular),
                          kStorePriceParamNested2, price, 0);
    return price;
  }
  // A kind the record holds no price for shows nothing rather than a price read past it.
  if (k >= STORE_CURRENCIES) return TextFromId(TextIdEmpty);
  const wchar* text = TextAppendId(StorePriceFormat(2, r.prices[2]), kStorePriceTextBetween);
  return TextConcat(text, StorePriceFormat(3, r.prices[3]));
}

uint32_t StorePriceTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The marked-up text is the frame's child 0, so that no handler of it ever
  // reads the price record as a text.
  // Class messages come with no frame.
  const FrId text = msg->frameId ? FrGetChild(msg->frameId, 0) : 0;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const auto* rec = reinterpret_cast<const StorePriceRecord*>(CtlCreationDatum(p1));
      const FrId child = FrCreate(msg->frameId, 0, 0, CtlTextMlProc,
                                  reinterpret_cast<uintptr_t>(rec ? StorePriceText(*rec) : nullptr), nullptr);
      FrSetMouseMask(child, 0, ~0u);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer && text) *rec->answer = FrGetPreferredSize(text, {rec->availWidth, rec->availHeight});
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (size && text) FrSetRect(text, {0, 0}, {size[0], size[1]});
      break;
    }
    case kStorePriceMsgSet:
      if (p1 && text) CtlTextMlSetText(text, StorePriceText(*reinterpret_cast<const StorePriceRecord*>(p1)));
      return 0;
    default:
      // The marked-up text's other control messages are the text's.
      if (msg->message >= FR_MSG_FIRST_CONTROL && msg->message < 0x10000000 && text)
        return FrSendMsg(text, msg->message, p1, p2);
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t StoreCtlCategoriesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      for (int32_t c = 0; c < 2; ++c)
        FrCreate(msg->frameId, kStoreTabs[c].style, c, StoreButtonProc,
                 reinterpret_cast<uintptr_t>(TextFromId(kStoreTabs[c].text)), nullptr);
      // A shop shown from elsewhere (a start-page tile, a header's link, the
      // banner) must light its own tab, not leave the last one clicked lit.
      FrListen(msg->frameId, STORE_MSG_SHOP_SHOWN);
      return answer;
    }
    case STORE_MSG_SHOP_SHOWN:
      if (p1 < 2)
        for (int32_t c = 0; c < 2; ++c) CtlSendMsg(FrGetChild(msg->frameId, c), STORE_MSG_SELECT, kStoreTabs[c].shop == p1);
      return 0;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec && (rec->mask & (1u << kStoreTabsLayer))) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(STORE_FILE_TAB_STRIP, name);
        const uint32_t size[2] = {256, 64}, offset[2] = {0, 0};
        const FrRect rect{0, 0, rec->width, rec->height};
        FrAddTexturedRect(msg->frameId, &rect, name, size, offset, size, 7, 0, kStoreTabsLayer, nullptr);
      }
      break;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n && n->code == STORE_NOTIFY_CLICK && (n->childId == 0 || n->childId == 1)) {
        StoreUiClickSound();
        for (int32_t c = 0; c < 2; ++c) CtlSendMsg(FrGetChild(msg->frameId, c), STORE_MSG_SELECT, c == n->childId);
        FrBroadcastMsg(STORE_MSG_SHOW_SHOP, kStoreTabs[n->childId].shop, 0);
        return 0;
      }
      break;
    }
    case FR_MSG_SIZE_CHANGED:
      StoreTabsLayout(msg->frameId, reinterpret_cast<const float*>(p1));
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
