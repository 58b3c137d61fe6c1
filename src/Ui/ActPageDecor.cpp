// The account wizards' page decoration: a textured band along the top of a page.
#include "Base/rtl/FileApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/UiArtApi.h"

namespace {

constexpr uint32_t kActPageDecorArt[2] = {UI_ART_PAGE_DECOR_EVEN, UI_ART_PAGE_DECOR_ODD};
constexpr uint32_t kActPageDecorTexSize = 512;
// Above the page's panel or background on layer 0: parts of one layer are
// not drawn in the order they were added.
constexpr uint32_t kActPageDecorLayer = 1, kActPageDecorStageOp = 7, kActPageDecorStageFlags = 0;
// By texture, then pressed, hovered, normal: a pressed page shows its band a
// little closer, a hovered one the lit half of the texture.
const ActPageDecorTexels kActPageDecorTexels[2][3] = {
    {{{8, 8}, {496, 240}}, {{0, 256}, {512, 256}}, {{0, 0}, {512, 256}}},
    {{{16, 16}, {480, 224}}, {{0, 256}, {512, 256}}, {{0, 0}, {512, 256}}},
};

}  // namespace

ActPageDecorTexels ActPageDecorTexelsFor(uint32_t texture, bool pressed, bool hovered) {
  return kActPageDecorTexels[texture & 1u][pressed ? 0 : hovered ? 1 : 2];
}

uint32_t ActPageDecorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint && (paint->mask & 1u << kActPageDecorLayer)) {
      const uint32_t texture = msg->handlerFlags & 1u;
      const ActPageDecorTexels texels = ActPageDecorTexelsFor(texture, paint->pressed, paint->hover);
      const FrRect band = {paint->outer.x0, paint->outer.y1 - ACT_PAGE_DECOR_HEIGHT,
                           paint->outer.x1 - ACT_PAGE_DECOR_INSET, paint->outer.y1};
      wchar name[FILE_NAME_CHARS];
      FileIdToName(kActPageDecorArt[texture], name);
      const uint32_t texSize[2] = {kActPageDecorTexSize, kActPageDecorTexSize};
      FrAddTexturedRect(msg->frameId, &band, name, texSize, texels.origin, texels.size, kActPageDecorStageOp,
                        kActPageDecorStageFlags, kActPageDecorLayer, nullptr);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}
