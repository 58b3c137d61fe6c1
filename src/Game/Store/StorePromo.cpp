// The store's promotion page: a fixed advertisement (a large picture, four
// small ones and twelve texts, two of them following the cart's currency);
// a press on its headline leads the store window back to the start page.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Builds the page once on attach as seventeen numbered children: 0 the large picture, 1 to 4 the
// small ones, 5 to 16 the texts. Layout, painting and mouse handling find them again by those
// numbers, so the numbering is the contract between the methods. The cart's currency is read
// during attach and picks each text's id. Layout then stacks the texts downwards from the top
// edge, y growing upwards, while a left press is tested against the headline's rectangle and
// reported to the parent.
struct StorePromoText {
  uint32_t ids[STORE_CURRENCIES];
  uint32_t textStyle, frameStyle;
};
// Row i becomes child 5 + i and also sets the order down the column, so row 0 is the headline and
// rows 9 and 11 are the underlined children 14 and 16. Moving a row means changing those numbers
// too. The ids are indexed by currency: row 2 gives 75240 for 0 and 1, 75241 for 2 and 75242 for
// 3.
constexpr StorePromoText kPrTexts[12] = {
    {{63737, 63737, 63737, 63737}, 8, 0x24000}, {{75236, 75236, 75236, 75236}, 9, 0x4000},
    {{75240, 75240, 75241, 75242}, 7, 0x4000},  {{63494, 63494, 63494, 63494}, 0, 0},
    {{63611, 63611, 63611, 63611}, 0, 0},        {{63728, 63728, 63728, 63728}, 0, 0},
    {{63729, 63729, 63729, 63729}, 0, 0},        {{63438, 63438, 63438, 63438}, 7, 0},
    {{63731, 63731, 63732, 63733}, 0, 0},        {{63730, 63730, 63730, 63730}, 7, 0},
    {{63736, 63736, 63736, 63736}, 0, 0},        {{63735, 63735, 63735, 63735}, 7, 0},
};
constexpr uint32_t kPrFilePicture = 327193, kPrFileSmall = 327191, kPrFileUnderline = 200548;
constexpr uint32_t kPrFileFrame[3] = {341300, 296979, 327189};
constexpr uint32_t kPrMsgColour = 74, kPrMsgFlags = 75, kPrWhite = 0xFFFFFFFFu, kPrFlags = 16;
// The layer is a bit index, not a mask: layer 1 is tested as 1 << 1, that is 2.
constexpr uint32_t kPrLayer = 1, kPrCombine = 7, kPrHeadline = 5, kPrHeadlineMouse = 16;
constexpr float kPrPicture = 256, kPrSmall = 32, kPrUnderlineBelow = 3;

void StorePromoRect(FrId frame, FrRect rect, uint32_t file, uint32_t w, uint32_t h, const uint32_t used[2]) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  const uint32_t size[2] = {w, h}, offset[2] = {0, 0};
  FrAddTexturedRect(frame, &rect, name, size, offset, used, kPrCombine, STORE_ART_STAGE_FLAGS, kPrLayer, nullptr);
}

// Under the text of children 14 and 16: a strip (rows 3-61 of a 256 x 64
// texture) through a texture transform that mirrors it left to right.
uint32_t StorePromoUnderlineHook(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec && (rec->mask & (1u << STORE_PROMO_UNDERLINE_LAYER))) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(kPrFileUnderline, name);
      const uint32_t size[2] = {256, 64}, offset[2] = {0, 3}, used[2] = {256, 58};
      // Negative y lies below the frame's bottom edge, so the strip runs from 3 to 1 units under
      // it and is 2 units high.
      const FrRect rect{0, -kPrUnderlineBelow, rec->width, -1};
      HGrModel strip = nullptr;
      FrAddTexturedRect(msg->frameId, &rect, name, size, offset, used, kPrCombine, STORE_PROMO_UNDERLINE_FLAGS,
                        STORE_PROMO_UNDERLINE_LAYER, &strip);
      if (strip) {
        // The first row gives u' = 1 - u, so 0.25 becomes 0.75, and v stays as it is.
        static constexpr float kMirror[3][4] = {{-1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        // The matrix reaches the strip through the texture stack, so the model must take it
        // between this push and the pop. The identity comes first so that whatever was on the
        // stack doesn't mix into the mirror.
        GrTransPush(GR_STACK_TEXCOORD);
        GrTransIdentity(GR_STACK_TEXCOORD);
        GrTransMultiply(GR_STACK_TEXCOORD, kMirror[0], kMirror[1], kMirror[2]);
        GrModelSetTexTransform(strip, 0);
        GrTransPop(GR_STACK_TEXCOORD, 1);
        HandleClose(strip);
      }
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// The child is created even when no material can be made, so the numbers that layout relies on
// still hold.
FrId StorePromoImage(FrId parent, int32_t child, uint32_t file, float size) {
  const FrId image = FrCreate(parent, 0, child, CtlImgProc, 0, nullptr);
  FrSetMouseMask(image, 0, ~0u);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  if (HGrMaterial material = StoreMakePictureMaterial(name, false)) {
    CtlImgSetImage(image, material, {size, size}, {1, 1}, {0, 0});
    HandleClose(material);
  }
  return image;
}

}  // namespace

// Half-open test: with pos.x 288 and a width of 100, 288 is inside and 388 is outside. A zero size
// contains no point.
bool StorePromoInside(Vec2 pos, Vec2 size, float x, float y) {
  return x >= pos.x && x < pos.x + size.x && y >= pos.y && y < pos.y + size.y;
}

namespace {

class StorePromoPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrAddHandler(frameId, StoreFrameBorderHook, 0);
    StorePromoImage(frameId, 0, kPrFilePicture, kPrPicture);
    for (int32_t c = 1; c <= 4; ++c) StorePromoImage(frameId, c, kPrFileSmall, kPrSmall);
    const uint32_t currency = Currency();
    for (int32_t i = 0; i < 12; ++i) {
      const StorePromoText& t = kPrTexts[i];
      const FrId text = FrCreate(frameId, t.frameStyle | 0x300, 5 + i, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(t.ids[currency])), nullptr);
      CtlSendMsg(text, kPrMsgColour, kPrWhite);
      CtlSendMsg(text, kPrMsgFlags, kPrFlags);
      FrSetTextStyle(text, t.textStyle);
      // Just the headline is left out here; its own mask is set after the loop.
      if (5 + i != int32_t(kPrHeadline)) FrSetMouseMask(text, 0, ~0u);
    }
    const FrId headline = FrGetChild(frameId, kPrHeadline);
    FrAddHandler(headline, StoreHoverBorderHook, 0);
    FrSetMouseMask(headline, kPrHeadlineMouse, ~kPrHeadlineMouse);
    for (int32_t c : {14, 16}) FrAddHandler(FrGetChild(frameId, c), StorePromoUnderlineHook, 0);
  }

  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!rec || !(rec->mask & (1u << kPrLayer))) return;
    const uint32_t whole[2] = {32, 32}, strip[2] = {32, 24};
    // With a height of 400 the top strip covers y 392 to 400 and the left piece 368 to 392. That
    // piece is 24 units high, which is why it uses 24 of its texture's 32 rows. The third piece
    // sits in the bottom right corner.
    StorePromoRect(frameId, {0, rec->height - 8, rec->width, rec->height}, kPrFileFrame[0], 32, 32, whole);
    StorePromoRect(frameId, {0, rec->height - 32, 32, rec->height - 8}, kPrFileFrame[1], 32, 32, strip);
    StorePromoRect(frameId, {rec->width - 32, 0, rec->width, 32}, kPrFileFrame[2], 32, 32, whole);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft) return;
    Vec2 pos{}, size{};
    FrGetGeometry(FrGetChild(frameId, kPrHeadline), &pos, &size, nullptr, nullptr);
    if (StorePromoInside(pos, size, mouse->x, mouse->y))
      FrNotifyParent(frameId, STORE_NOTIFY_CLICK, 0, 0);
    // Sounds for a left press anywhere on the page, not just on the headline.
    StoreUiClickSound();
  }

  // The picture at the left with the four small pictures under it; the
  // headline and the texts in a column at its right, half a line apart.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float gap = FrGetLineHeight(frameId) / 2, margin = 16;
    // The picture takes at most half the width, leaving room for the texts, and at most the height
    // that remains after both margins, the small row and the gap. With 400 x 300 and a gap of 10
    // that is min(200, 226) = 200; with 800 x 600 the limit of 256 applies. A tiny page gives 0,
    // never a negative size.
    const float pic = std::min(kPrPicture, std::max(0.0f, std::min(size[0] / 2, size[1] - 2 * margin - kPrSmall - gap)));
    FrSetRect(FrGetChild(frameId, 0), {margin, size[1] - margin - pic}, {pic, pic});
    for (int32_t c = 1; c <= 4; ++c)
      FrSetRect(FrGetChild(frameId, c), {margin + float(c - 1) * (kPrSmall + gap), size[1] - margin - pic - gap - kPrSmall},
                {kPrSmall, kPrSmall});
    // The column starts after the margin, the picture and another margin: 288 for a picture of
    // 256, which leaves a width of 496 on a page 800 wide.
    const float x = 2 * margin + pic, w = std::max(0.0f, size[0] - x - margin);
    float top = size[1] - margin;
    for (int32_t c = 5; c <= 16; ++c) {
      const FrId text = FrGetChild(frameId, c);
      // The height is measured at the column's width, so a text that wraps pushes down the ones
      // after it.
      const float h = FrGetPreferredSize(text, {w, 0}).y;
      FrSetRect(text, {x, top - h}, {w, h});
      top -= h + gap;
    }
  }

 private:
  // The broadcast hands out the address of a local pointer for a listener to fill. With no answer,
  // or a currency outside the table, 0 is returned, so the result can always index a row's ids.
  static uint32_t Currency() {
    StoreShopCart* cart = nullptr;
    FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
    return cart && cart->currency < STORE_CURRENCIES ? cart->currency : 0;
  }
};

}  // namespace

uint32_t StoreCtlPromoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StorePromoPage>(msg, p1, p2);
}
