// The dialog frame skin: body and caption art, the title, the close box,
// margins, hit codes, Escape and the move notice.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <string>

namespace {

// Skins dialog frames through UiCtlDlgProc and holds the art helpers that other controls call as
// well. Flags decide the look: UiDlgHasCaption steers body art, title, margins and hit codes
// alike, so these must change together. Painting is split over four layers, where mask bits 1, 2,
// 4 and 8 stand for layers 0 to 3: tint, body art, close box, title. The close-box list is shared
// by the dialogs of the class and lives from the first use of the class to its last; the tint is
// kept per frame in the user data. Y grows upward, so the caption sits at y1.
HFrameImageList g_uiDlgCloseBox = nullptr;

// A corner flag alone is enough to give a dialog the caption art, the title and the taller upper
// margin.
constexpr uint32_t kUiDlgCaptionFlags = UI_CTL_DLG_CAPTION | UI_CTL_DLG_CORNER_A | UI_CTL_DLG_CORNER_B;
constexpr uint32_t kUiDlgTitleColour = 0xFFDCDCDCu;
constexpr uint32_t kUiDlgTitleStyle = 20;
// Counts UTF-16 units of the finished text, the bracketed key included.
constexpr size_t kUiDlgTitleMax = 64;

bool UiDlgHasCaption(uint32_t flags) { return (flags & kUiDlgCaptionFlags) != 0; }

// Escape closes the dialog only with a close box, without 0x02, and while the
// player has not switched closing by Escape off.
bool UiDlgEscapeCloses(uint32_t flags) {
  return (flags & UI_CTL_DLG_CLOSE_BOX) && !(flags & UI_CTL_DLG_NO_ESCAPE) &&
         !(PrIsLoaded() && PrGetBool(UI_CTL_PREF_NO_ESCAPE_CLOSE));
}

// Runs on attach and again when the preference changes, so an open dialog gains or loses its
// hotkey at once.
void UiDlgUpdateEscape(FrId frame, uint32_t flags) {
  if (UiDlgEscapeCloses(flags))
    FrAddHotkey(frame, OS_KEY_ESC, 0);
  else
    FrRemoveHotkey(frame, OS_KEY_ESC, 0);
}

void UiDlgPaintBody(FrId frame, const FrPaintRec* rec, uint32_t flags, uint32_t tint) {
  const FrRect& o = rec->outer;
  // The art reaches past the frame. An outer rect {0, 0, 200, 100} grows to {-3, -5, 203, 112};
  // with a caption it is cut at y = 80 into a strip 32 high and the rest below it.
  const FrRect grown = {o.x0 - 3, o.y0 - 5, o.x1 + 3, o.y1 + 12};
  // The top byte of the tint is its alpha; zero means no tint, which is also what a frame without
  // user data gets.
  const uint32_t tintAlpha = tint >> 24;
  if ((rec->mask & 1) && tintAlpha && UiDlgHasCaption(flags)) {
    // The fill goes to layer 0, beneath the art on layer 1, and is inset so that it stays within
    // the frame's edge.
    const FrRect fill = {o.x0 + 7, o.y0 + 9, o.x1 - 7, o.y1 - 20};
    UiCtlAddTintFill(frame, &fill, tint, 0);
  }
  if (!(rec->mask & 2)) return;
  if (!UiDlgHasCaption(flags)) {
    // The frame keeps its own reference; ours is asked for only to tint it.
    HGrModel body = nullptr;
    UiCtlAddNineGrid(frame, &grown, UI_ART_DLG_BODY, 1, (flags & UI_CTL_DLG_TRANSLUCENT) ? &body : nullptr);
    if (body) {
      // Alpha 0x50 is 80 of 255, about 31 percent, with the colour channels left at full.
      GrModelSetColor(body, 0x50FFFFFFu);
      HandleClose(body);
    }
    return;
  }
  const FrRect strip = {grown.x0, grown.y1 - 32, grown.x1, grown.y1};
  const FrRect rest = {grown.x0, grown.y0, grown.x1, grown.y1 - 32};
  UiCtlAddNineGrid(frame, &strip, UI_ART_DLG_CAPTION, 1, nullptr);
  uint32_t body = UI_ART_DLG_CAPTION_BODY;
  // A tint outranks the corner flags here. Without a tint, A alone, both, and B alone each have
  // their own art; a dialog with just the caption flag keeps the plain caption body even when
  // tinted.
  if (flags & (UI_CTL_DLG_CORNER_A | UI_CTL_DLG_CORNER_B)) {
    if (tintAlpha)
      body = UI_ART_DLG_TINT_BODY;
    else if (!(flags & UI_CTL_DLG_CORNER_B))
      body = UI_ART_DLG_RESIZE_BODY;
    else if (flags & UI_CTL_DLG_CORNER_A)
      body = UI_ART_DLG_RESIZE_BOTH_BODY;
    else
      body = UI_ART_DLG_RESIZE_ALT_BODY;
  }
  UiCtlAddNineGrid(frame, &rest, body, 1, nullptr);
}

void UiDlgPaintTitle(FrId frame, const FrPaintRec* rec, uint32_t flags) {
  const FrRect& o = rec->outer;
  const wchar* title = FrGetTitle(frame);
  const wchar* key = FrGetTitleKey(frame);
  // A null title counts as empty. "Options" with the key "O" reads "Options  [O]"; a null or empty
  // key adds nothing.
  std::u16string text = title ? title : u"";
  if (key && *key) text += u"  [" + std::u16string(key) + u"]";
  if (text.size() > kUiDlgTitleMax) text.resize(kUiDlgTitleMax);
  if (text.empty()) return;
  // For an outer rect {0, 0, 200, 100} the text runs from x = 16 to 184, or to 172 with a close
  // box, so that it ends before the box at 176.
  const float rect[4] = {o.x0 + 16, o.y1 - 20, o.x1 - 16 - ((flags & UI_CTL_DLG_CLOSE_BOX) ? 12.0f : 0.0f), o.y1};
  FrAddText(frame, text.c_str(), uint32_t(text.size()), rect, 0, kUiDlgTitleStyle, 0, kUiDlgTitleColour, nullptr,
            nullptr, 3);
}

// The close box's square: its upper-right corner below the caption or above
// the frame's top edge.
FrRect UiDlgCloseBoxRect(const FrRect& o, uint32_t flags) {
  // With an outer rect {0, 0, 200, 100} and a caption the box is {176, 82, 192, 98}. Without a
  // caption it is {174, 86, 190, 102} and stands 2 above the edge.
  const float cx = UiDlgHasCaption(flags) ? o.x1 - 8 : o.x1 - 10;
  const float cy = UiDlgHasCaption(flags) ? o.y1 - 2 : o.y1 + 2;
  return {cx - 16, cy - 16, cx, cy};
}

// Tests run from the smallest areas to the caption strip, because the close box lies inside that
// strip and would otherwise be taken for it. Zero means that nothing here was hit.
uint32_t UiDlgHit(const FrHitRec* hit, uint32_t flags) {
  const bool a = flags & UI_CTL_DLG_CORNER_A, b = flags & UI_CTL_DLG_CORNER_B;
  // The grip is 28 wide and 24 high at the lower right: in a frame 200 wide, x from 172 up to but
  // not including 200.
  if ((a || b) && hit->x >= hit->width - 28 && hit->x < hit->width && hit->y >= 0 && hit->y < 24)
    return a && b ? 6 : a ? 9 : 10;
  if (flags & UI_CTL_DLG_CLOSE_BOX) {
    // Hit positions count from the frame's own corner, hence the origin 0, 0. Painting uses the
    // same function, so the square that reacts is the square that is drawn.
    if (UiCtlHitInside(hit, UiDlgCloseBoxRect({0, 0, hit->width, hit->height}, flags))) return 2;
  }
  if (UiDlgHasCaption(flags) && hit->y >= hit->height - 20 && hit->y < hit->height) return 12;
  return 0;
}

}  // namespace

void UiCtlAddNineGrid(FrId frame, const FrRect* rect, uint32_t artId, uint32_t layer, HGrModel* out,
                      const float* margins) {
  // The art table supplies the texture's size and the id its file name, so a caller needs just the
  // id; the id must belong to a texture row.
  const UiArtRow* row = UiArtFind(artId);
  EDASSERTMSG(row && row->kind == UI_ART_KIND_TEXTURE, "UiCtlAddNineGrid: not a texture of the art table");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(artId, name);
  const uint32_t size[2] = {row->width, row->height};
  if (margins)
    FrAddNineGridEx(frame, rect, margins, name, size, 7, 0, layer, out);
  else
    FrAddNineGrid(frame, rect, name, size, 7, 0, layer, out);
}

void UiCtlAddTintFill(FrId frame, const FrRect* rect, uint32_t tint, uint32_t layer) {
  // Screen art (no depth test or write, no culling, lighting or fog): over the
  // map a default material would be hidden by the depth the 3D view left.
  constexpr uint32_t kTintMaterialFlags = 992;
  HGrMaterial material = GrBuildSolidMaterial(tint, kTintMaterialFlags, 0);
  FrAddSolidRect(frame, rect, material, {1, 1}, {0, 0}, layer, nullptr);
  // Our handle on the material is given up only after the rectangle has been made with it.
  HandleClose(material);
}

void UiCtlSetTint(const FrMsgRec* msg, uintptr_t tint) {
  // A frame without a user data slot ignores the tint, and an unchanged tint costs no repaint.
  if (!msg->userData || *msg->userData == tint) return;
  *msg->userData = tint;
  FrInvalidate(msg->frameId);
}

// The lower edges belong to the box and the upper ones do not, so two boxes that touch never both
// claim a point: in a box from 0 to 16, 0 is inside and 16 is outside.
bool UiCtlHitInside(const FrHitRec* hit, const FrRect& box) {
  return hit->x >= box.x0 && hit->x < box.x1 && hit->y >= box.y0 && hit->y < box.y1;
}

// Cell 0 is idle, 1 hovered, 2 pressed. Code 2 is what UiDlgHit returns for the close box.
// Dragging a held press off the box shows cell 0 again, since hover is tested first.
uint32_t UiCtlCloseBoxCell(uint32_t pressed, uint32_t hover) {
  if (hover != 2) return 0;
  return pressed == 2 ? 2 : 1;
}

HFrameImageList UiCtlLoadCloseBoxes(uint32_t artId, uint32_t cells) { return UiCtlLoadArtCells(artId, 16, 16, cells); }

// The caller owns the returned list and must close it, as UiCtlDlgProc does when its class goes.
HFrameImageList UiCtlLoadArtCells(uint32_t artId, uint32_t cellWidth, uint32_t cellHeight, uint32_t cells,
                                  PixelFormat format, uint32_t stageFlags) {
  const UiArtRow* row = UiArtFind(artId);
  EDASSERTMSG(row && row->kind == UI_ART_KIND_TEXTURE, "UiCtlLoadArtCells: not a texture of the art table");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(artId, name);
  return FrImgListLoad(format, 7, stageFlags, cellWidth, cellHeight, row->width, row->height, name, cells);
}

void UiCtlAddArtRect(FrId frame, const FrRect* rect, uint32_t artId, const uint32_t* source, uint32_t combine,
                     uint32_t layer, HGrModel* out) {
  const UiArtRow* row = UiArtFind(artId);
  EDASSERTMSG(row && row->kind == UI_ART_KIND_TEXTURE, "UiCtlAddArtRect: not a texture of the art table");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(artId, name);
  // A null source selects the whole texture from its origin; the divider passes 32 by 1 instead.
  const uint32_t size[2] = {row->width, row->height}, origin[2] = {0, 0};
  FrAddTexturedRect(frame, rect, name, size, origin, source ? source : size, combine, 0, layer, out);
}

uint32_t UiCtlDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t flags = msg->handlerFlags;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!g_uiDlgCloseBox, "UiCtlDlg.cpp: the close-box list made twice");
      g_uiDlgCloseBox = UiCtlLoadCloseBoxes(UI_ART_CLOSE_BOX, 3);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleClose(g_uiDlgCloseBox);
      // Clearing the pointer lets the class be used again later without tripping the assertion
      // above, and makes painting skip the box meanwhile.
      g_uiDlgCloseBox = nullptr;
      break;
    case FR_MSG_ATTACH:
      UiDlgUpdateEscape(frame, flags);
      FrListen(frame, PR_MSG_BOOL_CHANGED);
      break;
    case PR_MSG_BOOL_CHANGED:
      if (p1 == UI_CTL_PREF_NO_ESCAPE_CLOSE) UiDlgUpdateEscape(frame, flags);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const uint32_t tint = msg->userData ? uint32_t(*msg->userData) : 0;
      UiDlgPaintBody(frame, rec, flags, tint);
      if ((rec->mask & 8) && UiDlgHasCaption(flags)) UiDlgPaintTitle(frame, rec, flags);
      if ((rec->mask & 4) && (flags & UI_CTL_DLG_CLOSE_BOX) && g_uiDlgCloseBox) {
        const FrRect box = UiDlgCloseBoxRect(rec->outer, flags);
        FrAddImageListCell(frame, &box, g_uiDlgCloseBox, UiCtlCloseBoxCell(rec->pressed, rec->hover), 2, nullptr);
      }
      break;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      const bool thin = flags & UI_CTL_DLG_THIN;
      // The usual margins are 14, 16, 14, 10 and the thin ones 9, 10, 9, 3. A caption raises the
      // upper one by 20, to 30 or 23; a close box without a caption sets it to 16 in both cases.
      m[0] = m[2] = thin ? 9 : 14;
      m[1] = thin ? 10 : 16;
      m[3] = thin ? 3 : 10;
      if (UiDlgHasCaption(flags))
        m[3] += 20;
      else if (flags & UI_CTL_DLG_CLOSE_BOX)
        m[3] = 16;
      return 0;
    }
    case FR_MSG_HIT_OUTER: {
      const auto* hit = reinterpret_cast<const FrHitRec*>(p1);
      // A zero code is not written back; the next procedure then decides what the point means.
      if (const uint32_t code = UiDlgHit(hit, flags)) {
        *hit->code = code;
        return 0;
      }
      break;
    }
    case FR_MSG_KEY_DOWN:
      // An Escape that reaches the dialog through the focus, not the hotkey,
      // obeys the same rule.
      if (reinterpret_cast<const FrKeyMsgRec*>(p1)->code == OS_KEY_ESC && UiDlgEscapeCloses(flags)) {
        FrClose(frame);
        return 0;
      }
      break;
    case FR_MSG_MOVE_END:
    case FR_MSG_RESIZE_END:
      if (!(flags & UI_CTL_DLG_NO_MOVE_NOTICE)) GameEvtSend<GameEvtUiWindowPlaced>(frame);
      break;
    case FR_MSG_NONCLIENT:
      // Bit 4 is the close box's layer, so a change of its state redraws that layer and not the
      // body or title.
      if (reinterpret_cast<const FrNonClientRec*>(p1)->mask & 4) FrInvalidateLayers(frame, 4);
      break;
    case UI_CTL_MSG_SET_TINT:
      UiCtlSetTint(msg, p1);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlMsgDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Naming the base procedure here puts this skin on top of DlgMsgProc, which gets the messages
  // not answered below.
  if (msg->message == FR_MSG_CLASS_QUERY) {
    *reinterpret_cast<const FrClassQueryRec*>(p1)->baseProc = DlgMsgProc;
    return 0;
  }
  if (msg->message == 70 && p2) {
    auto* skin = reinterpret_cast<DlgMsgSkinRec*>(p2);
    skin->buttons = UiCtlBtnProc;
    skin->view = UiCtlViewProc;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    *reinterpret_cast<const FrClassQueryRec*>(p1)->baseProc = CtlViewProc;
    return 0;
  }
  // Hands the scroll bar skin to the view, so its bars match the other controls.
  if (msg->message == CTL_VIEW_MSG_BAR_SKIN && p2) {
    *reinterpret_cast<FrProc*>(p2) = UiCtlScrollProc;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

FrId UiCtlOpenMsgDialog(FrId parent, int32_t id, uint32_t style, FrProc proc, const wchar* text,
                        std::initializer_list<std::pair<uint32_t, uint32_t>> captions) {
  // Keeps one dialog per id under a parent: an open one is destroyed before its successor is
  // created.
  if (const FrId open = FrGetChild(parent, id)) FrDestroy(open);
  // The record is a local, so the dialog's procedure must read it during creation and must not
  // keep its address.
  DlgMsgCreateRec rec = {text};
  const FrId dialog = FrCreate(parent, style, id, proc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrAddHandler(dialog, UiCtlDlgProc, 0);
  // Each pair holds a message and a text id; the dialog receives the text itself as the first
  // parameter.
  for (const auto& [message, caption] : captions)
    FrSendMsg(dialog, message, reinterpret_cast<uintptr_t>(TextFromId(caption)), 0);
  return dialog;
}
