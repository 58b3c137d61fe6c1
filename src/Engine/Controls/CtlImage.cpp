// The image-list control (one cell of a frame image list) and the image
// control (a material over part or all of its frame, with aspect-keeping fits
// and texture transforms). Both relay the mouse to their parent.
#include "Engine/Controls/CtlApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"

namespace {

// Draws pictures in frames through two message procs, each keeping its state in an object that
// lives from attach to detach. A setter takes its own reference to the list or material, and
// painting later hands it to the framework on one layer. Messages 70 to 73 mean different things
// to the two controls, so a message must go to the right kind of frame. The public functions at
// the end wrap some of these messages in stack records that the handlers read or fill during the
// send.
constexpr uint32_t kCtlImageImageLayer = 5;

// Messages 34, 35 and 36 go to the parent as notifications 7, 6 and 8.
void RelayMouse(const FrMsgRec* msg, uintptr_t p1) {
  // The message's p1 reaches the parent unchanged. Both controls get here from their default
  // branch, so only while their object exists.
  switch (msg->message) {
    case FR_MSG_MOUSE_DOWN: FrNotifyParent(msg->frameId, CTL_NOTIFY_IMAGE_BUTTON, p1, 0); break;
    case FR_MSG_HOVER: FrNotifyParent(msg->frameId, CTL_NOTIFY_IMAGE_HOVER, p1, 0); break;
    case FR_MSG_DRAG_END: FrNotifyParent(msg->frameId, CTL_NOTIFY_IMAGE_DRAG, p1, 0); break;
    default: break;
  }
}

// Null passes through, so a control can be set to hold nothing.
HandleRec* Duplicate(HandleRec* handle) { return handle ? HandleDuplicate(handle) : nullptr; }

// ---- Image list ----------------------------------------------------------------------

struct CImageListCtl {
  FrId frame = 0;
  HFrameImageList list = nullptr;  // own reference
  uint32_t cell = 0xFFFFFFFFu;     // none

  ~CImageListCtl() { HandleCloseSafe(list); }
  // The new reference is taken before the old one is closed. Setting the list already held
  // therefore cannot release its last reference in between.
  void Set(HFrameImageList newList, uint32_t newCell) {
    HFrameImageList old = list;
    list = Duplicate(newList);
    HandleCloseSafe(old);
    cell = newCell;
  }
  bool HasCell() const { return list && cell != 0xFFFFFFFFu; }
};

// The first switch covers the messages that run without an object or that make and delete it. The
// second one may rely on the object being there.
void ImageListMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
    case FR_MSG_CLASS_FIRST_USE:
      return;
    case FR_MSG_ATTACH: {
      CImageListCtl* self = CTL_OBJECT_NEW(CImageListCtl, msg, true);
      self->frame = msg->frameId;
      // The creation datum is optional. Without it the control starts with no list and no cell,
      // and paints nothing.
      if (const auto* rec = reinterpret_cast<const CtlPairRec*>(CtlCreationDatum(p1)))
        self->Set(reinterpret_cast<HFrameImageList>(rec->first), uint32_t(rec->second));
      return;
    }
    case FR_MSG_DETACH:
      EDASSERTMSG(CtlObject<CImageListCtl>(msg), "CtlImageList: destroyed without its object");
      CtlObjectDelete<CImageListCtl>(msg);
      return;
    default:
      break;
  }
  CImageListCtl* self = CtlObject<CImageListCtl>(msg);
  if (!self) return;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS:
      // Only while its layer is painted: the framework takes models for no other.
      if (self->HasCell() && (reinterpret_cast<const FrPaintRec*>(p1)->mask & (1u << kCtlImageImageLayer))) {
        const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
        const FrRect rect = {0, 0, paint->width, paint->height};
        FrAddImageListCell(msg->frameId, &rect, self->list, self->cell, kCtlImageImageLayer, nullptr);
      }
      break;
    case FR_MSG_PREFERRED_SIZE: {
      auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      Vec2 size = {0, 0};
      // Without a cell the answer stays 0 by 0.
      if (self->HasCell()) FrImgListGetCellSize(self->list, &size);
      *rec->answer = size;
      break;
    }
    // The caller receives a reference of its own and has to close it, as CtlImageListGetImage does
    // when its caller does not want the list.
    case 70: {
      auto* out = reinterpret_cast<CtlPairRec*>(p2);
      out->first = reinterpret_cast<uintptr_t>(Duplicate(self->list));
      out->second = self->cell;
      break;
    }
    case 71: *reinterpret_cast<uint32_t*>(p2) = self->cell; break;
    // Changes the cell within the current list, so a list must have been set first. The held
    // reference is untouched.
    case 72:
      EDASSERTMSG(self->list, "CtlImageList: a cell without a list");
      self->cell = uint32_t(p1);
      FrInvalidateLayers(msg->frameId, 1u << kCtlImageImageLayer);
      break;
    case 73: {
      const auto* rec = reinterpret_cast<const CtlPairRec*>(p1);
      EDASSERTMSG(rec && rec->first, "CtlImageList: a null list");
      // A null list is refused and the current one stays, so this message cannot empty the
      // control.
      if (!rec || !rec->first) break;
      self->Set(reinterpret_cast<HFrameImageList>(rec->first), uint32_t(rec->second));
      FrInvalidateLayers(msg->frameId, 1u << kCtlImageImageLayer);
      break;
    }
    default:
      RelayMouse(msg, p1);
      break;
  }
}

// ---- Image ---------------------------------------------------------------------------

struct CImageCtl {
  // Gives both the preferred size and the aspect ratio that the cover and fit styles keep.
  Vec2 imageSize = {0, 0};
  // Where the whole image lay at the last paint, in frame coordinates. Under the cover styles it
  // can reach beyond the frame. Messages 70 and 71 map points through it, and it is empty until
  // the first paint.
  FrRect drawn = {0, 0, 0, 0};
  HGrMaterial material = nullptr;  // own reference
  Vec2 texExtent = {0, 0}, texOffset = {0, 0};
  Array<CtlImgTransform> transforms{4};

  ~CImageCtl() { HandleCloseSafe(material); }
  void Set(const CtlImgRec& rec) {
    HGrMaterial old = material;
    material = Duplicate(rec.material);
    HandleCloseSafe(old);
    texExtent = rec.texExtent, texOffset = rec.texOffset, imageSize = rec.imageSize;
  }
};

// The caller must have checked that width and height are above 0, since both are used as divisors
// here.
void PaintImage(CImageCtl* self, FrId frame, uint32_t style, float width, float height) {
  const float frameAspect = width / height, imageAspect = self->imageSize.x / self->imageSize.y;
  Vec2 scale = {1, 1};
  FrRect rect = {0, 0, width, height};
  Vec2 extent = self->texExtent, offset = self->texOffset;
  // Covering keeps the rectangle at full frame size and narrows the texture part instead. For a
  // 200 by 100 frame and a square image, scale.y is 0.5 and the full image measures 200 by 200.
  // Centred, it runs from y -50 to 150, and the frame shows its middle half.
  if (style & (CTL_IMG_COVER_CENTRED | CTL_IMG_COVER_ORIGIN)) {
    if (frameAspect > imageAspect)
      scale.y = imageAspect / frameAspect;
    else
      scale.x = frameAspect / imageAspect;
    const Vec2 full = {width / scale.x, height / scale.y};
    if (style & CTL_IMG_COVER_CENTRED) {
      const float x0 = (width - full.x) / 2, y0 = (height - full.y) / 2;
      self->drawn = {x0, y0, x0 + full.x, y0 + full.y};
      // Uses the unscaled extent, so it must come before the extent is scaled below. In the
      // example above the offset moves by a quarter of the extent in y.
      offset = {offset.x + (1 - scale.x) * extent.x / 2, offset.y + (1 - scale.y) * extent.y / 2};
    } else {
      self->drawn = {0, 0, full.x, full.y};
    }
    extent = {extent.x * scale.x, extent.y * scale.y};
  } else if (style & CTL_IMG_FIT_INSIDE) {
    // Fitting inside shrinks the rectangle and leaves the texture part whole. The same square
    // image in a 200 by 100 frame gets scale.x 0.5 and is drawn from x 50 to 150.
    if (frameAspect > imageAspect)
      scale.x = imageAspect / frameAspect;
    else
      scale.y = frameAspect / imageAspect;
    const float w = width * scale.x, h = height * scale.y;
    const float x0 = (width - w) / 2, y0 = (height - h) / 2;
    rect = self->drawn = {x0, y0, x0 + w, y0 + h};
  } else {
    // With none of these styles the image is stretched over the frame and its aspect ratio is not
    // kept.
    self->drawn = rect;
  }
  HGrModel model = nullptr;
  FrAddSolidRect(frame, &rect, self->material, extent, offset, kCtlImageImageLayer, &model);
  if (!model) return;
  for (const CtlImgTransform& t : self->transforms) {
    // Starting from identity keeps one transform from compounding with the one before it.
    GrTransIdentity(3);
    GrTransMultiply(3, t.rows[0], t.rows[1], t.rows[2]);
    GrModelSetTexTransform(model, t.slot);
  }
  // The model handle received above is closed here, once its transforms are set.
  HandleClose(model);
}

void ImageMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
    case FR_MSG_CLASS_FIRST_USE:
      return;
    case FR_MSG_ATTACH: {
      CImageCtl* self = CTL_OBJECT_NEW(CImageCtl, msg, false);
      if (const auto* rec = reinterpret_cast<const CtlImgRec*>(CtlCreationDatum(p1))) self->Set(*rec);
      FrSetMouseMask(msg->frameId, 0, 0xFFFFFFFFu);
      return;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<CImageCtl>(msg);
      return;
    default:
      break;
  }
  CImageCtl* self = CtlObject<CImageCtl>(msg);
  if (msg->message == 72) EDASSERTMSG(self, "CtlImg: an image without its object");
  if (!self) return;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if ((paint->mask & (1u << kCtlImageImageLayer)) && self->material && paint->width > 0 && paint->height > 0)
        PaintImage(self, msg->frameId, msg->style, paint->width, paint->height);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      Vec2 size = self->imageSize;
      // Shrinks with the aspect ratio kept, first to the width and then to the height; a limit of
      // 0 means none. An image of 400 by 200 with 200 by 50 available becomes 200 by 100, then 100
      // by 50. It is never enlarged.
      if (rec->availWidth > 0 && size.x > rec->availWidth) size = {rec->availWidth, size.y * rec->availWidth / size.x};
      if (rec->availHeight > 0 && size.y > rec->availHeight)
        size = {size.x * rec->availHeight / size.y, rec->availHeight};
      *rec->answer = size;
      break;
    }
    // Maps a point in image fractions to frame coordinates. The y axis is flipped: 0 lands on y1
    // and 1 on y0. With an image drawn from (0, -50) to (200, 150), (0.25, 0.25) becomes (50,
    // 100).
    case 70: {
      const Vec2 p = *reinterpret_cast<const Vec2*>(p1);
      const FrRect& d = self->drawn;
      *reinterpret_cast<Vec2*>(p2) = {d.x0 + p.x * (d.x1 - d.x0), d.y1 - p.y * (d.y1 - d.y0)};
      break;
    }
    // The inverse of message 70. An image drawn with no width or height answers (0, 0) instead of
    // dividing by zero.
    case 71: {
      const Vec2 p = *reinterpret_cast<const Vec2*>(p1);
      const FrRect& d = self->drawn;
      const float w = d.x1 - d.x0, h = d.y1 - d.y0;
      *reinterpret_cast<Vec2*>(p2) = w == 0 || h == 0 ? Vec2{0, 0} : Vec2{(p.x - d.x0) / w, (d.y1 - p.y) / h};
      break;
    }
    case 72:
      self->Set(*reinterpret_cast<const CtlImgRec*>(p1));
      FrInvalidate(msg->frameId);
      // The new image may have another size, which changes the preferred size, so a repaint alone
      // is not enough.
      FrRefreshPlacement(msg->frameId);
      break;
    case 73: {
      const auto* rec = reinterpret_cast<const CtlImgTransformsRec*>(p1);
      // The record replaces the whole set of transforms, and a count of 0 leaves none.
      self->transforms.SetCount(0);
      if (rec->count) self->transforms.Append(rec->transforms, rec->count);
      FrInvalidate(msg->frameId);
      break;
    }
    default:
      RelayMouse(msg, p1);
      break;
  }
}

}  // namespace

uint32_t CtlImageListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  ImageListMsg(msg, p1, p2);
  // Attach and detach end here; every other message also goes on to the next proc.
  if (msg->message == FR_MSG_ATTACH || msg->message == FR_MSG_DETACH) return 0;
  return FrCallNextProc(msg, p1, p2);
}

uint32_t CtlImgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  ImageMsg(msg, p1, p2);
  // Unlike the image list, this control passes nothing on to a next proc.
  return 0;
}

void CtlImageListGetImage(FrId frame, HFrameImageList* list, uint32_t* cell) {
  // Zeroed first, so a frame that does not answer yields a null list and cell 0.
  CtlPairRec rec = {0, 0};
  FrSendMsg(frame, 70, 0, reinterpret_cast<uintptr_t>(&rec));
  // This reference belongs to us: it goes to the caller, who must close it, or is closed below.
  auto* got = reinterpret_cast<HFrameImageList>(rec.first);
  if (list)
    *list = got;
  else
    HandleCloseSafe(got);
  if (cell) *cell = uint32_t(rec.second);
}

void CtlImgSetImage(FrId frame, HGrMaterial material, Vec2 imageSize, Vec2 texExtent, Vec2 texOffset) {
  // The record holds the image size last, unlike the parameter order. The control duplicates the
  // material, so the caller keeps its own reference.
  const CtlImgRec rec = {material, texExtent, texOffset, imageSize};
  FrSendMsg(frame, 72, reinterpret_cast<uintptr_t>(&rec), 0);
}
