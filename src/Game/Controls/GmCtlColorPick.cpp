// The colour pick control and its swatches.
#include "Game/Controls/GmCtlColorPickApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kGmCpStageOp = 7;
constexpr uint32_t kGmCpStageFlags = 402;
constexpr uint32_t kGmCpSide = 32;
// The uncoloured cell that Fill copies and recolours for each swatch.
constexpr uint32_t kGmCpTemplateCell = 3;
constexpr uint32_t kGmCpFrameIdle = 0, kGmCpFrameActive = 2;
constexpr uint32_t kGmCpTemplateFlags = 32;
constexpr uint32_t kGmCpSwatchStyle = 0x70000;  // press, no check box, radio
constexpr uint32_t kGmCpBtnClick = 70, kGmCpBtnSetChecked = 71, kGmCpBtnChecked = 72, kGmCpBtnHeld = 73;

// One list for all colour picks, tied to the class's first use and last release. Fill needs it to
// exist.
HFrameImageList g_gmCpFrames = nullptr;

// Owns the coloured cells and the chosen index, while each swatch is a child frame whose id is its
// index. Fill makes the colours and sends each swatch its images; clicks come back through
// Clicked, which stores the index and tells the parent.
class GmColorPick {
 public:
  GmColorPick(FrId frame, const GmColorPickCreateRec& rec)
      : frame_(frame), count_(rec.count), plainFirst_(rec.plainFirst != 0), colourTable_(rec.colourTable != 0),
        rows_(rec.rows) {
    EDASSERTMSG(rec.rows > 0, "GmCtlColorPick: no rows");
    EDASSERTMSG(!rec.count || rec.values, "GmCtlColorPick: colours without values");
    // One cell for each colour. The count is fixed from here on, so a later Fill recolours the
    // same cells.
    swatchImages_ = FrImgListCreate(PIXEL_DXT3, kGmCpStageOp, kGmCpStageFlags, kGmCpSide, kGmCpSide, count_);
    cells_.reserve(count_);
    for (uint32_t i = 0; i < count_; ++i) {
      const uint32_t cell = FrImgListAlloc(swatchImages_);
      cells_.push_back(cell);
      // The child id is the colour's index, which lets Swatch find the frame and Clicked read the
      // index from the notice. The cell travels as the swatch's creation datum.
      FrCreate(frame_, 0, int32_t(i), GmCtlColorSwatchProc, cell, nullptr);
    }
    Fill(rec.values, rec.selected);
  }
  // The swatches hold duplicated handles to the list, so only the pick's own handle is given up
  // here.
  ~GmColorPick() { HandleCloseSafe(swatchImages_); }
  GmColorPick(const GmColorPick&) = delete;
  GmColorPick& operator=(const GmColorPick&) = delete;

  int32_t Selected() const { return selected_; }

  // Recolours the swatches and moves the check mark from the old choice to the new. The values
  // must hold as many entries as the pick was created with, since the record carries no count of
  // its own.
  void Fill(const uint32_t* values, int32_t selected) {
    EDASSERTMSG(selected == -1 || (selected >= 0 && uint32_t(selected) < count_),
                "GmCtlColorPick: a chosen index not below the count");
    EDASSERTMSG(g_gmCpFrames, "GmCtlColorPick: the frame images are missing");
    HGrTexture pattern = GrTextureCreateBlank(PIXEL_DXT3, ImgSize{kGmCpSide, kGmCpSide}, 0, kGmCpTemplateFlags);
    Vec2 texSize, texOrigin;
    HGrTexture cell = FrImgListCellTexture(g_gmCpFrames, kGmCpTemplateCell, &texSize, &texOrigin);
    if (cell) {
      GrTextureCopy(pattern, ImgPoint{0, 0}, cell, 0);
      HandleClose(cell);
    }
    // On the first call selected_ is still -1, Swatch gives 0, and there is nothing to uncheck.
    if (FrId old = Swatch(selected_)) FrSendMsg(old, kGmCpBtnSetChecked, 0, 0);
    for (uint32_t i = 0; i < count_; ++i) {
      float v[5];
      // Both sources give the five numbers GrTextureAdjustColor takes: a colour table record holds
      // them, a dye value is turned into them.
      if (colourTable_) {
        const ConstColorRecord rec = ConstGetColorRecord(values[i]);
        std::copy(rec.v, rec.v + 5, v);
      } else {
        ConstGetItemDyeColors(values[i], CONST_ITEM_DYE_LIST, 0, v);
      }
      // The adjustment changes the texture it is given, so each swatch works on a fresh copy and
      // the pattern stays uncoloured for the next one.
      HGrTexture copy = GrTextureDuplicate(pattern);
      GrTextureAdjustColor(copy, v[0], v[1], v[2], v[3], v[4]);
      FrImgListCopyTexture(swatchImages_, cells_[i], copy, ImgPoint{0, 0}, 0, 0);
      HandleClose(copy);
      // Only swatch 0 can be plain. The record lives on the stack, which is enough because the
      // swatch duplicates both handles while it handles the message.
      const GmColorSwatchImagesRec images{g_gmCpFrames, swatchImages_, i == 0 && plainFirst_ ? 1u : 0u};
      FrSendMsg(Swatch(int32_t(i)), GM_COLORSWATCH_IMAGES, reinterpret_cast<uintptr_t>(&images), 0);
    }
    if (FrId now = Swatch(selected)) FrSendMsg(now, kGmCpBtnSetChecked, 1, 0);
    // Stored last, because the old index was needed above to find the swatch to uncheck.
    selected_ = selected;
    HandleClose(pattern);
  }

  void Select(uintptr_t index) {
    EDASSERTMSG(index < count_, "GmCtlColorPick: a chosen index not below the count");
    // The click notifies the owner as the player's would.
    FrSendMsg(Swatch(int32_t(index)), kGmCpBtnClick, 0, 0);
    // Stored here too, so the choice holds even if the click brings no notice back to Clicked.
    selected_ = int32_t(index);
  }

  void Clicked(const FrNotifyRec& rec) {
    // Other notice codes and children outside the swatch range are ignored, which keeps selected_
    // below the count.
    if (rec.code != CTL_NOTIFY_BTN_CLICKED || rec.childId < 0 || uint32_t(rec.childId) >= count_) return;
    selected_ = rec.childId;
    FrNotifyParent(frame_, CTL_NOTIFY_BTN_CLICKED, uintptr_t(selected_), 0);
  }

  // Rows from the bottom, each of ceil(count / rows) squares as large as fit.
  void Layout(float width, float height) const {
    // The negated comparisons also turn away a NaN size.
    if (!count_ || !(width > 0) || !(height > 0)) return;
    // Rounds up: 10 colours in 3 rows give (10 + 2) / 3 = 4 per row, so index 5 sits in column 1
    // of row 1, counted from 0.
    const uint32_t perRow = (count_ + rows_ - 1) / rows_;
    const float side = std::min(width / float(perRow), height);
    for (uint32_t i = 0; i < count_; ++i)
      FrSetRect(Swatch(int32_t(i)), Vec2{float(i % perRow) * side, float(i / perRow) * side}, Vec2{side, side});
  }

 private:
  // The index -1 for no choice gives frame 0, which callers test before sending.
  FrId Swatch(int32_t index) const { return index >= 0 ? FrGetChild(frame_, index) : 0; }

  FrId frame_;
  int32_t selected_ = -1;
  uint32_t count_;
  HFrameImageList swatchImages_ = nullptr;
  bool plainFirst_;
  bool colourTable_;
  uint32_t rows_;
  // cells_[i] is the image list cell of swatch i, given out once in the constructor and written
  // again by each Fill.
  std::vector<uint32_t> cells_;
};

// One swatch's state. The images message supplies the two lists, painting picks the target scale
// from the button's state, and each tick moves the scale towards it. Both list handles are the
// swatch's own duplicates.
struct GmColorSwatch {
  FrId frame;
  HFrameImageList frames = nullptr;
  uint32_t cell;
  HFrameImageList swatches = nullptr;
  bool plain = false;
  bool raised = false;  // on frame layer 1
  float scale = GM_COLORSWATCH_IDLE, target = GM_COLORSWATCH_IDLE, velocity = 0;
  ~GmColorSwatch() {
    HandleCloseSafe(frames);
    HandleCloseSafe(swatches);
  }
};

constexpr int32_t kGmCpHighlightChild = 0;

// Asks the button for one word of state; the answer stays 0 if nothing writes it.
uint32_t GmCpButtonWord(FrId frame, uint32_t message) {
  uint32_t word = 0;
  FrSendMsg(frame, message, 0, reinterpret_cast<uintptr_t>(&word));
  return word;
}

void GmCpSwatchPaint(GmColorSwatch* s, const FrPaintRec& rec) {
  // Layer 0 holds the colour and layer 1 the frame; a paint of neither has nothing to do.
  if (!(rec.mask & 3)) return;
  const FrId frame = s->frame, highlight = FrGetChild(frame, kGmCpHighlightChild);
  bool active;
  // A checked or held swatch shows the highlight and grows. One that is merely hovered or focused
  // grows without the highlight.
  if (GmCpButtonWord(frame, kGmCpBtnChecked) || GmCpButtonWord(frame, kGmCpBtnHeld)) {
    if (highlight) FrShow(highlight, 1);
    active = true;
  } else {
    if (highlight) FrShow(highlight, 0);
    active = FrIsMouseOver(frame) || FrHasFocus(frame);
  }
  // The target is set while painting, and the tick handler invalidates the frame each time, so a
  // change of hover or check is picked up without a message of its own.
  s->target = active ? GM_COLORSWATCH_ACTIVE : GM_COLORSWATCH_IDLE;
  // Raised above the neighbours it grows over.
  if (s->raised != active) {
    s->raised = active;
    FrSetLayer(frame, active ? 1 : 0);
  }
  const float w = rec.width * s->scale, h = rec.height * s->scale;
  // Centres the scaled square: a 40 wide swatch at 0.85 is 34 wide and runs from 3 to 37.
  const FrRect rect{(rec.width - w) / 2, (rec.height - h) / 2, (rec.width + w) / 2, (rec.height + h) / 2};
  if (s->frames && (rec.mask & 2))
    FrAddImageListCell(frame, &rect, s->frames, active ? kGmCpFrameActive : kGmCpFrameIdle, 1, nullptr);
  // A plain swatch keeps its frame but gets no colour cell.
  if (!s->plain && s->swatches && (rec.mask & 1)) FrAddImageListCell(frame, &rect, s->swatches, s->cell, 0, nullptr);
}

}  // namespace

uint32_t GmCtlColorPickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &g_gmCpFrames,
                        {PIXEL_DXT3, kGmCpStageOp, kGmCpStageFlags, kGmCpSide, kGmCpSide, 4 * kGmCpSide, kGmCpSide,
                         GM_COLORPICK_FILE_FRAMES, 4});
      break;
    case FR_MSG_ATTACH: {
      const auto* rec = reinterpret_cast<const GmColorPickCreateRec*>(CtlCreationDatum(p1));
      EDASSERTMSG(rec, "GmCtlColorPick: no creation record");
      CTL_OBJECT_NEW(GmColorPick, msg, true, msg->frameId, *rec);
      break;
    }
    case FR_MSG_DETACH: CtlObjectDelete<GmColorPick>(msg); break;
    // The swatches are made (and tell of it) before the object is in its slot.
    case FR_MSG_CHILD_NOTIFY:
      if (GmColorPick* pick = CtlObject<GmColorPick>(msg)) pick->Clicked(*reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_MSG_SIZE_CHANGED:
      // Tested because a size change, like a child's notice, can come before the object is in its
      // slot.
      if (GmColorPick* pick = CtlObject<GmColorPick>(msg)) {
        const auto* size = reinterpret_cast<const float*>(p1);
        pick->Layout(size[0], size[1]);
      }
      break;
    case GM_COLORPICK_GET_SELECTED:
      if (p2) *reinterpret_cast<int32_t*>(p2) = CtlObject<GmColorPick>(msg)->Selected();
      return 0;
    case GM_COLORPICK_SELECT: CtlObject<GmColorPick>(msg)->Select(p1); return 0;
    case GM_COLORPICK_FILL: {
      const auto* rec = reinterpret_cast<const GmColorPickFillRec*>(p1);
      EDASSERTMSG(rec, "GmCtlColorPick: message 72 without a record");
      CtlObject<GmColorPick>(msg)->Fill(rec->values, rec->selected);
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GmCtlColorSwatchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      // Builds the swatch on the button control, which supplies the checking and clicking that the
      // pick's messages rely on.
      CtlClassSetBase(p1, CtlBtnProc);
      *query->style |= kGmCpSwatchStyle;
      *query->baseUserData = 0;  // the button takes no caption; the datum is the swatch's cell
      return 0;
    }
    case FR_MSG_ATTACH: {
      auto* s = CTL_OBJECT_NEW(GmColorSwatch, msg, true);
      s->frame = frame;
      s->cell = uint32_t(CtlCreationDatum(p1));
      // The highlight is created hidden; painting shows it once the swatch is checked or held.
      const FrId highlight = FrCreate(frame, 0, kGmCpHighlightChild, UiCtlAnimSelectionProc, 0, nullptr);
      FrShow(highlight, 0);
      FrSetLayer(highlight, 2);
      FrSetMouseMask(highlight, 0, ~0u);
      FrListen(frame, FR_BCAST_TICK);
      break;
    }
    case FR_MSG_DETACH: CtlObjectDelete<GmColorSwatch>(msg); break;
    // Answered here without the next procedure, so the button draws no background and sets no
    // margins of its own.
    case FR_MSG_DRAW_BACKGROUND:
    case FR_MSG_MARGINS: return 0;
    case FR_MSG_PAINT_LAYERS:
      GmCpSwatchPaint(CtlObject<GmColorSwatch>(msg), *reinterpret_cast<const FrPaintRec*>(p1));
      return 0;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (FrId highlight = FrGetChild(frame, kGmCpHighlightChild))
        FrSetRect(highlight, Vec2{0, 0}, Vec2{size[0], size[1]});
      break;
    }
    case FR_BCAST_TICK: {
      GmColorSwatch* s = CtlObject<GmColorSwatch>(msg);
      const auto* tick = reinterpret_cast<const FrTickRec*>(p1);
      // The velocity is kept in the swatch between ticks, so a change of target bends the movement
      // instead of restarting it.
      MathSmoothDamp(&s->scale, s->target, &s->velocity, GM_COLORSWATCH_SMOOTHING, tick->smoothed);
      FrInvalidate(frame);
      break;
    }
    case GM_COLORSWATCH_IMAGES: {
      GmColorSwatch* s = CtlObject<GmColorSwatch>(msg);
      const auto* rec = reinterpret_cast<const GmColorSwatchImagesRec*>(p1);
      EDASSERTMSG(rec, "GmCtlColorPick: a swatch's images without a record");
      // The old duplicates can go first even when the lists are the same, because the pick's own
      // handles keep those lists alive.
      HandleCloseSafe(s->frames);
      HandleCloseSafe(s->swatches);
      s->frames = rec->frames ? HandleDuplicate(rec->frames) : nullptr;
      s->swatches = rec->swatches ? HandleDuplicate(rec->swatches) : nullptr;
      s->plain = rec->plain != 0;
      FrInvalidate(frame);
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
