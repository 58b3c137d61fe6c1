// The other layouts' content frames and the small pieces the halves share.
// Layout 3 shows the parchment with the first page's body over it.
#include "Base/rtl/TimeApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Shows a book as one parchment sheet with a single page's text on it, and paints the small
// picture that stands for a missing page. The sheet builds its art and its two children on attach,
// then waits for BK_MSG_OPEN or BK_MSG_REFRESH, which fill the text from the shared book context.
// A click on its close button goes up to the viewer as BK_NOTIFY_CLOSE. The short functions at the
// end give the other book frames the clock and the instance type check.
constexpr float kBkPictureWidth = 400, kBkPictureHeight = 500;
constexpr uint32_t kBkPictureInk = 0xFF2A1A0A;

class BkPictureLayout : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    BkArtBuild(3);
    const FrId body = FrCreate(frameId, 0, 0, BkMarkedTextProc, 0, nullptr);
    FrSendMsg(body, 74, kBkPictureInk, 0);
    FrSetLayer(FrCreate(frameId, BK_ARROW_STYLE_CLOSE, 1, BkButtonBProc, 0, nullptr), 1);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & 1) || !BkArtHas(7)) return;
    const Vec2 size = BkArtGetSize(7);
    // The parchment's texture scaled to the frame.
    (void)size;
    BkArtDraw(frameId, 7, FrRect{0, 0, rec->width, rec->height}, false, 0);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == 1 && n->code == 6) FrNotifyParent(frameId, BK_NOTIFY_CLOSE, 0, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // The text keeps 80 free on both sides and 30 above and below, so a 400 x 500 frame leaves it
    // 240 x 440. A smaller frame ends at size 0 instead of a negative one.
    FrSetRect(FrGetChild(frameId, 0), Vec2{80, 30}, Vec2{std::max(0.0f, size[0] - 160), std::max(0.0f, size[1] - 60)});
    FrSetRect(FrGetChild(frameId, 1), Vec2{391, 450}, Vec2{64, 36});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkPictureWidth, kBkPictureHeight};
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == BK_MSG_OPEN || message == BK_MSG_REFRESH) {
      const FrId body = FrGetChild(frameId, 0);
      // A book without pages has slots 1 and falls back to slot 0, which BkPageInfoGet returns
      // without texts, so the body is hidden.
      const BookPageInfo info = BkPageInfoGet(BkContextGet()->slots > 1 ? 1 : 0);
      FrShow(body, info.texts.body ? 1 : 0);
      if (info.texts.body) CtlTextMlSetText(body, info.texts.body);
    }
    return 0;
  }
};

class BkMissingPicture : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrSetMouseMask(frameId, 0, ~0u); }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & 1) || !BkArtHas(5)) return;
    HGrMaterial material = BkArtGetMaterial(5);
    const FrRect r{0, 0, rec->width, rec->height};
    // The picture fills 101 x 103 of a 128 x 128 texture; the coordinates stop at about 0.79 and
    // 0.80 to leave the rest out.
    FrAddSolidRect(frameId, &r, material, Vec2{101.0f / 128, 103.0f / 128}, Vec2{0, 0}, 0, nullptr);
    // The handle taken for this paint is closed again, or repaints would pile up open handles.
    HandleClose(material);
  }
};

}  // namespace

uint32_t BkPictureLayoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkPictureLayout>(msg, p1, p2);
}
uint32_t BkMissingPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkMissingPicture>(msg, p1, p2);
}
bool BkInstanceTypeIsZero() { return MsCliGetInstanceType() == 0; }
uint32_t BkTimeMs() { return TimeGetMs(); }
