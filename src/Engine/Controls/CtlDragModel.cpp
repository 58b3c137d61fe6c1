// The dragged model: the procedure of the frame that follows the cursor
// while an item is dragged, showing one renderer model.
#include "Engine/Controls/CtlApi.h"

namespace {

// The model shows when layer 5 is painted; it goes into layer 4, which must
// be painted too for anything to be added to it.
constexpr uint32_t kPaintedLayer = 0x20;
constexpr uint32_t kModelLayer = 4;
constexpr uint32_t kPaintedMask = kPaintedLayer | 1u << kModelLayer;

struct CDragModel {
  HGrModel model = nullptr;
};

// Keeps a handle of its own to the model `given` points at (none for 0).
void Take(FrId frame, CDragModel* drag, const HGrModel* given) {
  HandleReleaseIfSet(&drag->model);
  if (given && *given) drag->model = HandleDuplicate(*given);
  FrInvalidate(frame);
}

}  // namespace

uint32_t CtlDragModelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      CDragModel* drag = CTL_OBJECT_NEW(CDragModel, msg, true);
      FrSetMouseMask(msg->frameId, 0, ~0u);
      const auto* given = reinterpret_cast<const HGrModel*>(CtlCreationDatum(p1));
      if (given) Take(msg->frameId, drag, given);
      break;
    }
    case FR_MSG_DETACH: {
      CDragModel* drag = CtlObject<CDragModel>(msg);
      if (drag) HandleReleaseIfSet(&drag->model);
      CtlObjectDelete<CDragModel>(msg);
      break;
    }
    case FR_MSG_PAINT_LAYERS: {
      const CDragModel* drag = CtlObject<CDragModel>(msg);
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if (drag && drag->model && (paint->mask & kPaintedMask) == kPaintedMask) FrAddModels(msg->frameId, 1, &drag->model, kModelLayer);
      break;
    }
    case 70: {
      CDragModel* drag = CtlObject<CDragModel>(msg);
      EDASSERTMSG(drag, "CtlDragModel: a model for a frame without its object");
      if (drag) Take(msg->frameId, drag, reinterpret_cast<const HGrModel*>(p1));
      break;
    }
    default:
      break;
  }
  return 0;
}
