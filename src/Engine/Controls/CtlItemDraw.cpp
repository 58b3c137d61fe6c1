// The item draw hook: the base below a drop menu's pictures (the button's
// face and the entries' icons). It keeps what the picture shows and in which
// state, and has the picture procedure draw it on message 1.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

namespace {

constexpr uint32_t kCtlItemLayer = 0;
constexpr uint32_t kCtlItemNotifyOpen = 7;  // the face was pressed: the menu opens its list

struct CItemDraw {
  uint32_t value = 0;
  bool lit = false, down = false;
};

void ItemPaint(FrId frame, bool face, const CItemDraw& item, const FrPaintRec* rec) {
  if (!(rec->mask & (1u << kCtlItemLayer))) return;
  const FrRect client = rec->client;
  if (face) {
    FrDrawBackground(frame, item.value, item.down ? CTL_ITEM_DRAW_FACE_DOWN : CTL_ITEM_DRAW_FACE_UP, &client,
                     kCtlItemLayer, nullptr);
    if (!FrExists(frame)) return;
  }
  FrDrawBackground(frame, item.value, item.lit ? CTL_ITEM_DRAW_LIT : CTL_ITEM_DRAW_PLAIN, &client, kCtlItemLayer,
                   nullptr);
}

}  // namespace

uint32_t CtlItemDrawProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const bool face = (msg->style & CTL_ITEM_STYLE_FACE) != 0;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      CItemDraw* item = CTL_OBJECT_NEW(CItemDraw, msg, true);
      item->value = uint32_t(CtlCreationDatum(p1));
      // An entry's icon leaves the pointer to its entry, which takes the choice.
      if (!face) FrSetMouseMask(frame, 0, ~0u);
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<CItemDraw>(msg);
      return 0;
    default:
      break;
  }
  CItemDraw* item = CtlObject<CItemDraw>(msg);
  if (!item) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS:
      ItemPaint(frame, face, *item, reinterpret_cast<const FrPaintRec*>(p1));
      return 0;
    case FR_MSG_ENABLED_CHANGED:
      FrInvalidate(frame);
      break;
    case FR_MSG_MOUSE_DOWN: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (!face || rec->value != FrButtonLeft || !FrIsEnabled(frame)) break;
      item->down = true;
      FrInvalidate(frame);
      FrNotifyParent(frame, kCtlItemNotifyOpen, 0, 0);
      return 0;
    }
    case CTL_ITEM_MSG_LIT:
    case CTL_ITEM_MSG_VALUE:
    case CTL_ITEM_MSG_CLOSED:
      if (msg->message == CTL_ITEM_MSG_LIT) item->lit = p1 != 0;
      if (msg->message == CTL_ITEM_MSG_VALUE) item->value = uint32_t(p1);
      if (msg->message == CTL_ITEM_MSG_CLOSED) item->down = false;
      FrInvalidate(frame);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
