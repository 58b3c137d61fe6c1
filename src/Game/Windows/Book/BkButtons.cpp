// The book's small controls: text frames of fixed styles, the picture
// button that shows a page's picture, the icon button of contents rows and
// page halves and the arrow button at the book's edges.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Windows/Book/BkApi.h"

namespace {

// ---- Text frames of fixed styles --------------------------------------------------------------
template <uint32_t Style, bool Marked>
uint32_t BkTextOfStyle(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The class query names the base procedure and ends here. At creation the base runs first, and
  // the style is set on the frame it has prepared.
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, Marked ? CtlTextMlProc : CtlTextProc);
      return 0;
    case FR_MSG_CREATED: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      FrSetTextStyle(msg->frameId, Style);
      if (Marked) FrSetMouseMask(msg->frameId, 0, ~0u);
      return answer;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// ---- Shared image lists -----------------------------------------------------------------------
constexpr FrImgListFile kBkIconCells{PixelFormat(2), 7, 18, 32, 32, 256, 64, 329741, 15};
// One 64 by 36 cell fills the width of the 64 by 128 texture, so the three cells stack to 108 of
// its 128 rows. Their indices are the states 0 to 2 that BkButtonLiveState returns.
constexpr FrImgListFile kBkArrowCloseCells{PixelFormat(2), 7, 18, 64, 36, 64, 128, 329767, 3};
constexpr FrImgListFile kBkArrowBackCells{PixelFormat(2), 7, 18, 64, 36, 64, 128, 332772, 3};
constexpr FrImgListFile kBkScrollCells{PixelFormat(2), 7, 18, 16, 16, 64, 16, 329770, 4};
HFrameImageList s_bkIconList, s_bkArrowCloseList, s_bkArrowBackList, s_bkScrollList;

// A class message 5 or 6 of a procedure with one list: a second list for one
// procedure is a fault of the program.
void BkClassList(const FrMsgRec* msg, HFrameImageList* list, const FrImgListFile& file) {
  if (msg->message == FR_MSG_CLASS_FIRST_USE) EDASSERTMSG(!*list, "BkButtons.cpp: a second image list");
  // The list belongs to the class, not to one button: it is handled at the first use and again
  // when the last user is gone, and all frames of the class draw from it.
  FrImgListForClass(msg, list, file);
}

constexpr uint32_t kBkMsgClick = 70, kBkMsgHeld = 73;
// The icon sheet holds cells 0 to 14, so 15 is the first index past it and serves as "draw
// nothing".
constexpr uint32_t kBkCellNone = 15;

// The answer is a fixed size whatever space is offered. A missing record or answer pointer is
// passed over.
void BkAnswerSize(uintptr_t p1, float w, float h) {
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
  if (rec && rec->answer) *rec->answer = Vec2{w, h};
}

// ---- Picture button ---------------------------------------------------------------------------
constexpr uint32_t kBkPictureImageStyle = 896, kBkPictureLayoutFlags = 96, kBkPictureMeasureFlags = 20;
constexpr uint32_t kBkPictureGreyFlags = 112, kBkPictureFlags = 48;
constexpr uint32_t kBkPictureCode = 7, kBkPictureStage = 402, kBkPictureMaterialFlags = 992;

// Loads the picture either from a numbered file or as a portrait, wraps it in a material and hands
// that to the image child. The child is made at FR_MSG_ATTACH, so this has to come later; without
// the child the handles are just released.
void BkPictureShow(FrId button, const BkPictureRec& rec) {
  HGrTexture texture = nullptr;
  if (rec.fileFlag) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(rec.picture, name);
    texture = GrTextureLoad(name, rec.greyed ? kBkPictureGreyFlags : kBkPictureFlags);
  } else {
    texture = CpsLoadUiTexturePortrait(rec.picture);
  }
  // The colours are changed on the texture itself, before the material is built from it.
  if (texture && rec.greyed) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
  // A texture that failed to load gives a null material, which still goes to the image child.
  HGrMaterial material =
      texture ? GrMaterialCreate(1, &texture, &kBkPictureCode, &kBkPictureStage, nullptr, nullptr,
                                 kBkPictureMaterialFlags, 0)
              : nullptr;
  Vec2 size{0, 0}, scale{0, 0};
  if (rec.sizeKind == 0) size = {64, 64}, scale = {1, 1};
  else if (rec.sizeKind == 1) size = {240, 330}, scale = {0.9375f, 0.64453125f};
  if (const FrId image = FrGetChild(button, 0)) CtlImgSetImage(image, material, size, scale, Vec2{0, 0});
  HandleReleaseIfSet(&material);
  HandleReleaseIfSet(&texture);
}

// ---- Icon button ------------------------------------------------------------------------------
constexpr uint32_t kBkIconSize = 22;

// Packs a button's two settings into its user data word: override in bits 0 to 7, variant in bits
// 8 to 15, and bit 16 set so that a packed word is never 0. Pack(2, 3) gives 0x10302. Both values
// must fit in a byte, or the override would run into the variant.
struct BkIconWord {
  static uintptr_t Pack(uint32_t override, uint32_t variant) { return 0x10000u | (variant << 8) | override; }
  static uint32_t Override(uintptr_t w) { return uint32_t(w & 0xFF); }
  static uint32_t Variant(uintptr_t w) { return uint32_t((w >> 8) & 0xFF); }
};

void BkIconPaint(const FrMsgRec* msg, const FrPaintRec* rec) {
  // Without the list there is nothing to draw from, and only bit 0 of the paint mask concerns this
  // button.
  if (!(rec->mask & 1) || !s_bkIconList) return;
  const uintptr_t w = *msg->userData;
  const uint32_t cell = BkIconCell(BkIconWord::Override(w), BkIconWord::Variant(w), BkButtonLiveState(msg->frameId));
  if (cell >= kBkCellNone) return;
  FrRect r = rec->client;
  // The cell is drawn larger than the button: a 22-unit client area grows by 5 and 6 to 33 units a
  // side.
  r.x0 -= 5, r.y0 -= 5, r.x1 += 6, r.y1 += 6;
  FrAddImageListCell(msg->frameId, &r, s_bkIconList, cell, 0, nullptr);
}

// ---- Scroll bar ------------------------------------------------------------------------------
constexpr uint32_t kBkScrollTrackFile = 329771, kBkScrollThumbFile = 329772, kBkScrollOp = 7;
constexpr uint32_t kBkScrollTexSize[2] = {16, 16};

// The arrows' cells: the forward arrow 1 (3 pressed), the back arrow 0 (2 pressed).
uint32_t BkScrollArrowCell(uint32_t part, bool pressed) {
  const uint32_t cell = part == CTL_SCROLL_BG_FORWARD_ARROW ? 1 : 0;
  return pressed ? cell + 2 : cell;
}

// Returns true for the parts drawn here, and BkScrollBarProc then keeps the message from the base.
// An arrow counts as drawn even while the list is missing; an unknown part returns false and is
// left to the base.
bool BkScrollDraw(FrId bar, const FrBackgroundRec* rec) {
  switch (rec->word0) {
    case CTL_SCROLL_BG_FORWARD_ARROW:
    case CTL_SCROLL_BG_BACK_ARROW:
      if (s_bkScrollList)
        FrAddImageListCell(bar, &rec->rect, s_bkScrollList,
                           BkScrollArrowCell(rec->word0, CtlGetMsg71(bar) == rec->word0), rec->layer, rec->out);
      return true;
    case CTL_SCROLL_BG_TRACK: {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(kBkScrollTrackFile, name);
      const uint32_t offset[2] = {0, 0};
      FrAddTexturedRect(bar, &rec->rect, name, kBkScrollTexSize, offset, kBkScrollTexSize, kBkScrollOp, 0, rec->layer,
                        rec->out);
      return true;
    }
    case CTL_SCROLL_BG_THUMB: {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(kBkScrollThumbFile, name);
      // A nine-part grid keeps the thumb's borders at their own thickness while the middle
      // stretches with its length.
      FrAddNineGrid(bar, &rec->rect, name, kBkScrollTexSize, kBkScrollOp, 0, rec->layer, rec->out);
      return true;
    }
    default: return false;
  }
}

}  // namespace

uint32_t BkScrollBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlScrollProc); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: BkClassList(msg, &s_bkScrollList, kBkScrollCells); return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND:
      if (BkScrollDraw(msg->frameId, reinterpret_cast<const FrBackgroundRec*>(p1))) return 0;
      return FrCallNextProc(msg, p1, p2);
    case CTL_SCROLL_MSG_METRICS:
      // The metrics match the 16 by 16 arrow cells and must change along with them.
      if (auto* m = reinterpret_cast<CtlScrollMetrics*>(p1)) *m = {16, 16};
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t BkScrollViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlViewProc); return 0;
    // The view asks which procedure its bars should use, and the answer goes back through p2. This
    // is how BkScrollBarProc comes into use.
    case CTL_VIEW_MSG_BAR_SKIN:
      if (p2) *reinterpret_cast<FrProc*>(p2) = BkScrollBarProc;
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t BkTextStyle12Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return BkTextOfStyle<12, false>(msg, p1, p2);
}
uint32_t BkTextStyle13Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return BkTextOfStyle<13, false>(msg, p1, p2);
}
uint32_t BkTextStyle14Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return BkTextOfStyle<14, false>(msg, p1, p2);
}
// Same style number as BkTextStyle12Proc, but with the other base procedure and a changed mouse
// mask.
uint32_t BkMarkedTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return BkTextOfStyle<12, true>(msg, p1, p2);
}

// Gives 2 when disabled or held, 1 under the mouse and 0 otherwise. Disabled and held are tested
// first, so they win over hover. The numbers serve directly as cell indices.
uint32_t BkButtonLiveState(FrId button) {
  // Starts at 0, so a button that does not answer the message counts as not held.
  uint32_t held = 0;
  FrSendMsg(button, kBkMsgHeld, 0, reinterpret_cast<uintptr_t>(&held));
  if (!FrIsEnabled(button) || held) return 2;
  return FrIsMouseOver(button) ? 1 : 0;
}

// Each variant owns three neighbouring cells, one per state. Variant 2 under the mouse gives 1 + 3
// * 2 = 7, and variant 4 in state 2 gives 14, the last cell. Variant 5 and above yield
// kBkCellNone. An override should stay within 0 to 2, since 3 would land on the next variant's
// first cell.
uint32_t BkIconCell(uint32_t override, uint32_t variant, uint32_t live) {
  const uint32_t state = override == BK_ICON_LIVE ? live : override;
  const uint32_t cell = state + 3 * variant;
  return cell < kBkCellNone ? cell : kBkCellNone;
}

uint32_t BkButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      FrSetMouseMask(frame, 0, ~0u);
      // The image is child 0, and the size, measure and open cases below look it up by that
      // number.
      FrCreate(frame, kBkPictureImageStyle, 0, CtlImgProc, 0, nullptr);
      return answer;
    }
    case FR_MSG_SIZE_CHANGED: {
      if (const FrId image = FrGetChild(frame, 0)) {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrRect r{0, 0, size[0], size[1]};
        FrPlaceInRect(image, kBkPictureLayoutFlags, &r, nullptr);
      }
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const FrId image = FrGetChild(frame, 0);
      if (!image || !rec->answer) return 0;
      FrRect r{0, 0, rec->availWidth, rec->availHeight};
      FrSizeSpec spec{};
      // The button has no size of its own: it reports what its image measures in the space
      // offered.
      FrMeasureInRect(image, kBkPictureMeasureFlags, &r, nullptr, &spec);
      *rec->answer = Vec2{spec.outWidth, spec.outHeight};
      return 0;
    }
    case BK_MSG_OPEN:
      if (p1) BkPictureShow(frame, *reinterpret_cast<const BkPictureRec*>(p1));
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// A base button whose look is replaced: the background message is swallowed and the layers are
// painted by BkIconPaint. The override and variant live in the user data word.
uint32_t BkButtonAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlBtnProc); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: BkClassList(msg, &s_bkIconList, kBkIconCells); return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH:
      *msg->userData = BkIconWord::Pack(BK_ICON_LIVE, BK_ICON_NONE);
      // The word is filled before the base sees the attach message, so it is already valid for
      // whatever the base sets off.
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH: *msg->userData = 0; return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: return 0;
    case FR_MSG_PAINT_LAYERS: BkIconPaint(msg, reinterpret_cast<const FrPaintRec*>(p1)); return 0;
    case FR_MSG_ENABLED_CHANGED:
    // The live state is read only while painting, so a change of hover or enabling has to ask for
    // a repaint.
    case FR_MSG_HOVER: FrInvalidate(msg->frameId); return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE: BkAnswerSize(p1, kBkIconSize, kBkIconSize); return 0;
    // Each of the two setters repacks the word with the other half kept, so state and variant can
    // be sent in either order.
    case BK_ICON_MSG_STATE:
      *msg->userData = BkIconWord::Pack(uint32_t(p1), BkIconWord::Variant(*msg->userData));
      FrInvalidate(msg->frameId);
      return 0;
    case BK_ICON_MSG_VARIANT:
      *msg->userData = BkIconWord::Pack(BkIconWord::Override(*msg->userData), uint32_t(p1));
      FrInvalidate(msg->frameId);
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t BkButtonBProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlBtnProc); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // Both lists are kept for the class because the style that chooses between them is tested
      // per button, at each paint.
      BkClassList(msg, &s_bkArrowCloseList, kBkArrowCloseCells);
      BkClassList(msg, &s_bkArrowBackList, kBkArrowBackCells);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: return 0;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const HFrameImageList list =
          FrTestStyle(msg->frameId, BK_ARROW_STYLE_CLOSE) ? s_bkArrowCloseList : s_bkArrowBackList;
      if ((rec->mask & 1) && list)
        FrAddImageListCell(msg->frameId, &rec->client, list, BkButtonLiveState(msg->frameId), 0, nullptr);
      return 0;
    }
    case FR_MSG_ENABLED_CHANGED:
    case FR_MSG_HOVER: FrInvalidate(msg->frameId); return FrCallNextProc(msg, p1, p2);
    // The same 64 by 36 as the cells, so an arrow at its preferred size is drawn unscaled.
    case FR_MSG_PREFERRED_SIZE: BkAnswerSize(p1, 64, 36); return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}
