// The start menu's shortcut icon: draws its entry's cell of the shared
// picture list, names the entry in a tooltip, and carries out its own drag
// (an icon dropped on another icon moves; the parent decides the rest).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"
#include "Game/Windows/Hud/GmStartMenuIconApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {

// Runs one icon frame on top of the UI button procedure. Attach hangs a GmSmIcon on the frame's
// user data, and later messages go first to GmSmIconHandled, then to the next procedure unless it
// returns true. All icons share one counted picture list, opened at attach and closed at detach,
// which feeds both painting and the drag picture. A drag runs from the stored press point, past a
// distance threshold, to an answer written by the frame under the pointer, and ends in a
// notification to the parent. Cursor images and tooltip placement go through a replaceable peers
// object.
constexpr uint32_t kGmSmIconClassStyle = 0x20000;
constexpr uint32_t kGmSmIconDropTarget = 8;  // mouse-mask bit: drags may end here
constexpr uint32_t kGmSmIconLayer = 5, kGmSmIconLayerMask = 1u << kGmSmIconLayer;
constexpr uint32_t kGmSmIconHeldMsg = 73;
// Compared with dx * dx + dy * dy, so no square root is needed: a move of 6 by 6 gives 72 and
// starts a drag, 5 by 6 gives 61 and does not.
constexpr float kGmSmIconDragSquared = 64;  // 8 units
constexpr float kGmSmIconPicture = 24, kGmSmIconHotspot = 12;
// 21 of a cell's 24 pixels. The 8 / 7 in GmSmIconPaint is its inverse, so the two must change
// together.
constexpr float kGmSmIconArtShare = 0.875f;  // the drawn part of a cell's width and height
constexpr uint32_t kGmSmIconCode = 7, kGmSmIconStage = 18, kGmSmIconMaterialFlags = 992, kGmSmIconSort = 9;
constexpr uint32_t kGmSmIconPictureColour = 0x80808080;
constexpr uint32_t kGmSmIconNoEntry = GM_START_MENU_ENTRIES;
constexpr uint32_t kGmSmIconAnswerGone = 9, kGmSmIconAnswerMoved = 10;
// Tooltip alignment words: left, right, the y = 0 edge, the far edge.
constexpr uint32_t kGmSmIconAlignLeft = 2, kGmSmIconAlignRight = 4, kGmSmIconAlignLow = 1, kGmSmIconAlignHigh = 8;

// Indexed by entry; each value times 4 is the icon's first cell. The highest value, 17, reaches
// cells 68 to 71, the end of the 72-cell list.
constexpr uint8_t kGmSmIconOfEntry[GM_START_MENU_ENTRIES] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10};

// One per icon frame, allocated at attach and deleted at detach; the frame's user data holds the
// owning pointer.
struct GmSmIcon {
  Vec2 press{0, 0};
  bool dragging = false;
  FrId frame = 0;
  bool highlight = false;
  uint32_t firstCell = 0;
  // One past the last valid entry until GmSmIconAttach stores the real one.
  uint32_t entry = kGmSmIconNoEntry;
};

// Shared by the live icons and owned by the user count below: loaded when it leaves 0, closed when
// it returns to 0.
HFrameImageList g_gmSmIconList = nullptr;
uint32_t g_gmSmIconUsers = 0;
GmStartMenuIconPeers g_gmSmIconOwnPeers;
GmStartMenuIconPeers* g_gmSmIconPeers = &g_gmSmIconOwnPeers;
struct GmSmIconPainted {
  FrId frame;
  uint32_t cell;
};
GmSmIconPainted g_gmSmIconPainted[GM_START_MENU_ENTRIES] = {};
uint32_t g_gmSmIconPaintedNext = 0;

// A frame already listed is updated in place, so it has at most one slot and the lookup has one
// answer. A new frame takes the next slot in turn; after 17 frames the 18th overwrites slot 0.
void GmSmIconNotePaint(FrId frame, uint32_t cell) {
  for (GmSmIconPainted& p : g_gmSmIconPainted)
    if (p.frame == frame) {
      p.cell = cell;
      return;
    }
  g_gmSmIconPainted[g_gmSmIconPaintedNext++ % GM_START_MENU_ENTRIES] = {frame, cell};
}

void GmSmIconListOpen() {
  // The count goes up even when the list is already there, or fails to load, so that each attach
  // is matched by one close at detach.
  if (g_gmSmIconUsers++) return;
  EDASSERTMSG(!g_gmSmIconList, "GmStartMenuIcon.cpp: the picture list loaded twice");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_SM_ICON_FILE, name);
  g_gmSmIconList = FrImgListLoad(PIXEL_ARGB1555, 1, 0, GM_SM_ICON_CELL, GM_SM_ICON_CELL, GM_SM_ICON_PAGE,
                                 GM_SM_ICON_PAGE, name, GM_SM_ICON_CELLS);
}

void GmSmIconListClose() {
  EDASSERTMSG(g_gmSmIconUsers, "GmStartMenuIcon.cpp: the picture list closed when not loaded");
  // The first test keeps the count from wrapping below zero; the second lets just the last user go
  // on to close the list.
  if (!g_gmSmIconUsers || --g_gmSmIconUsers) return;
  HandleCloseSafe(g_gmSmIconList);
  g_gmSmIconList = nullptr;
}

// Also null while the user data holds 0, which is the state before attach and after detach.
GmSmIcon* GmSmIconOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<GmSmIcon*>(*msg->userData) : nullptr;
}

void GmSmIconPaint(const GmSmIcon& icon, const FrPaintRec* rec) {
  if (!rec || !(rec->mask & kGmSmIconLayerMask)) return;
  EDASSERTMSG(g_gmSmIconList, "GmStartMenuIcon.cpp: drawing without the picture list");
  if (!g_gmSmIconList) return;
  // The pressed state is asked of the frame by message, not kept in GmSmIcon.
  const bool held = CtlGetMsg(icon.frame, kGmSmIconHeldMsg, 0, 0) != 0;
  const bool lit = FrIsMouseOver(icon.frame) || FrHasFocus(icon.frame) || icon.highlight;
  // The art fills 7/8 of the cell's width, so the cell is stretched by 8/7 to make the art span
  // the frame: a width of 24 gives 27.4, of which 7/8 is 24 again.
  const FrRect rect{0, -3, rec->width * 8 / 7, rec->height};
  // Entry 3 has icon 9, so its first cell is 36; lit it draws 37, held 38, held and lit 39.
  const uint32_t cell = icon.firstCell + (held ? 2 : 0) + (lit ? 1 : 0);
  FrAddImageListCell(icon.frame, &rect, g_gmSmIconList, cell, kGmSmIconLayer, nullptr);
  GmSmIconNotePaint(icon.frame, cell);
}

// A new model of the entry's plain look, w x h with the hotspot at the origin.
HGrModel GmSmIconPicture(const GmSmIcon& icon, float w, float h, float hotX, float hotY) {
  if (!g_gmSmIconList) return nullptr;
  Vec2 texSize{0, 0}, texOrigin{0, 0};
  HGrTexture texture = FrImgListCellTexture(g_gmSmIconList, icon.firstCell, &texSize, &texOrigin);
  if (!texture) return nullptr;
  // Samples just the drawn part from the cell's origin corner, leaving the empty margin out of the
  // picture.
  texSize.x *= kGmSmIconArtShare, texSize.y *= kGmSmIconArtShare;
  HGrMaterial material = GrMaterialCreate(1, &texture, &kGmSmIconCode, &kGmSmIconStage, nullptr, nullptr,
                                          kGmSmIconMaterialFlags, kGmSmIconSort);
  // Closed before the material is tested, so the early return below leaks nothing.
  HandleClose(texture);
  if (!material) return nullptr;
  // Texture v grows down, frame y up.
  const Vec3 n{0, 0, 1};
  // Corners run lower left, lower right, upper left, upper right. The lower ones take the larger
  // v, or the picture would stand on its head.
  GrBuildVertexRec v[4];
  GrBuildVertex(&v[0], Vec3{0, 0, 0}, n, texOrigin.x, texOrigin.y + texSize.y);
  GrBuildVertex(&v[1], Vec3{w, 0, 0}, n, texOrigin.x + texSize.x, texOrigin.y + texSize.y);
  GrBuildVertex(&v[2], Vec3{0, h, 0}, n, texOrigin.x, texOrigin.y);
  GrBuildVertex(&v[3], Vec3{w, h, 0}, n, texOrigin.x + texSize.x, texOrigin.y);
  // Two triangles sharing the edge from corner 1 to corner 2, both wound the same way.
  static constexpr uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
  HGrModel model = GrBuildModel(4, v, 6, kQuad, material);
  HandleClose(material);
  if (!model) return nullptr;
  GrModelSetColor(model, kGmSmIconPictureColour);
  GrMatrix identity, moved;
  GrMatrixIdentity(&identity);
  // With a size of 24 and a hotspot of 12 the corners land at -12 and 12, centring the picture on
  // the origin.
  GrMatrixTranslate(&moved, identity, Vec3{-hotX, -hotY, 0});
  GrModelSetTransformFrom(model, 0, moved);
  return model;
}

// Expects a new GmSmIcon. The list is opened before anything can return early, because detach
// closes it without asking how far attach came.
void GmSmIconAttach(const FrMsgRec* msg, GmSmIcon* icon, uintptr_t p1) {
  icon->frame = msg->frameId;
  FrSetMouseMask(icon->frame, kGmSmIconDropTarget, 0);
  GmSmIconListOpen();
  const uint32_t entry = uint32_t(CtlCreationDatum(p1));
  EDASSERTMSG(entry < GM_START_MENU_ENTRIES, "GmStartMenuIcon.cpp: an entry above 16");
  // Falls back to entry 0, so the table lookup, the name and the drag payload stay in range if
  // execution goes on past the assert.
  icon->entry = entry < GM_START_MENU_ENTRIES ? entry : 0;
  icon->firstCell = GmStartMenuIconCell(icon->entry, false, false);
  FrInvalidate(icon->frame);
  // Nothing but tooltip work may follow this return, since icons with the no-tip style leave here.
  if (msg->style & GM_SM_ICON_STYLE_NO_TIP) return;
  const wchar* name = GmStartMenuEntryText(icon->entry);
  if (!name) return;
  // The size is in bytes and includes the terminator: a name of 5 characters passes 6 *
  // sizeof(wchar).
  FrSetTooltip(icon->frame, 0, UiTipTextProc, name, uint32_t((StrLenW(name) + 1) * sizeof(wchar)));
}

void GmSmIconHover(const FrMsgRec* msg, uintptr_t entering) {
  const FrId frame = msg->frameId;
  // Just the cursor change depends on the style; the repaint and the parent's notification below
  // happen for every icon.
  if (msg->style & GM_SM_ICON_STYLE_CURSOR) {
    if (entering)
      g_gmSmIconPeers->CursorImage(frame, GM_SM_ICON_CURSOR_HOVER, 7, 14);
    else
      g_gmSmIconPeers->CursorImage(frame, GM_SM_ICON_CURSOR_PLAIN, 0, 0);
  }
  FrInvalidate(frame);
  FrNotifyParent(frame, GM_SM_ICON_NOTIFY_HOVER, entering, 0);
}

void GmSmIconMouseMove(GmSmIcon* icon, const FrMouseMsgRec* mouse) {
  // Once dragging is set, further moves leave here, so one press starts at most one drag.
  if (!mouse || !(mouse->held & FrMaskLeft) || icon->dragging) return;
  const float dx = mouse->x - icon->press.x, dy = mouse->y - icon->press.y;
  if (dx * dx + dy * dy < kGmSmIconDragSquared) return;
  HGrModel picture = GmSmIconPicture(*icon, kGmSmIconPicture, kGmSmIconPicture, kGmSmIconHotspot, kGmSmIconHotspot);
  // The datum is the address of the local handle, which is valid just while this function runs;
  // the handle is released right after the cursor frame is opened.
  FrOpenCursorFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&picture),
                    Vec2{kGmSmIconPicture, kGmSmIconPicture}, Vec2{0, 0});
  HandleCloseSafe(picture);
  // Set before FrBeginDrag, so a mouse move arriving from inside that call would not begin a
  // second drag.
  icon->dragging = true;
  FrBeginDrag(icon->frame, FrButtonLeft, 0, GM_SM_ICON_DRAG_KIND, &icon->entry, sizeof icon->entry);
}

void GmSmIconDragAnswer(FrId frame, const FrDragMsgRec* rec) {
  if (!rec) return;
  // Here the answer is a plain value: 0 when no target took the drag, 9 or 10 when one did. Any
  // other answer leaves the cursor as it was.
  if (rec->answer == 0) {
    g_gmSmIconPeers->CursorImage(frame, GM_SM_CURSOR_DRAG, 0, 0);
    g_gmSmIconPeers->CursorName(frame, GM_SM_CURSOR_DRAG_NAME);
  } else if (rec->answer == kGmSmIconAnswerGone || rec->answer == kGmSmIconAnswerMoved) {
    g_gmSmIconPeers->CursorImage(frame, GM_SM_CURSOR_KIND9, 0, 0);
  }
}

void GmSmIconDragEnd(GmSmIcon* icon, const FrDragMsgRec* rec) {
  const FrId frame = icon->frame;
  // The flag and both cursors are put back before the parent hears of the drop, because the parent
  // may destroy the icon; after a notification the icon is not touched again.
  icon->dragging = false;
  FrCloseCursorFrame();
  FrClearCursor(frame);
  if (!rec) return;
  if (rec->answer == kGmSmIconAnswerMoved) {
    const FrId parent = FrGetParent(frame);
    // Steps back from the pointer to the picture's corner: a drop at (100, 60) gives (88, 48),
    // which is then mapped into the parent's coordinates.
    const Vec2 corner{rec->x - kGmSmIconHotspot, rec->y - kGmSmIconHotspot};
    const Vec2 at = parent ? FrMapPoint(frame, corner, parent) : corner;
    // Points at a local, so the parent must read the position during the call.
    FrNotifyParent(frame, GM_SM_ICON_NOTIFY_MOVED, reinterpret_cast<uintptr_t>(&at), 0);
  } else if (rec->answer == kGmSmIconAnswerGone) {
    FrNotifyParent(frame, GM_SM_ICON_NOTIFY_GONE, 0, 0);
  }
}

// The messages the icon answers alone; false passes the message on.
bool GmSmIconHandled(const FrMsgRec* msg, GmSmIcon* icon, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // Answered with nothing done, which keeps the button procedure underneath from acting on them.
    case FR_MSG_DRAW_BACKGROUND:
    case FR_MSG_MARGINS:
      return true;
    case FR_MSG_PAINT_LAYERS:
      GmSmIconPaint(*icon, reinterpret_cast<const FrPaintRec*>(p1));
      return true;
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeRequest24(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return true;
    case GM_SM_ICON_MSG_PICTURE: {
      const auto* spec = reinterpret_cast<const float*>(p1);
      auto* out = reinterpret_cast<HGrModel*>(p2);
      // The four floats are width, height, hotspot x and hotspot y. The sender owns the model
      // written to out, which may be null.
      if (spec && out) *out = GmSmIconPicture(*icon, spec[0], spec[1], spec[2], spec[3]);
      return true;
    }
    case GM_SM_ICON_MSG_HIGHLIGHT:
      icon->highlight = p1 != 0;
      FrInvalidate(icon->frame);
      return true;
    case FR_MSG_MOUSE_DOWN: {
      // Records where a drag would start and clears a leftover drag flag; returning false lets the
      // button see the press as well.
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (mouse && mouse->value == FrButtonLeft) {
        icon->press = Vec2{mouse->x, mouse->y};
        icon->dragging = false;
      }
      return false;
    }
    case FR_MSG_HOVER:
      GmSmIconHover(msg, p1);
      return false;
    case FR_MSG_DRAG_END: {
      // The parent may replace the icon when told where it went.
      const FrId frame = icon->frame;
      GmSmIconDragEnd(icon, reinterpret_cast<const FrDragMsgRec*>(p1));
      // True when the frame no longer exists, so the message is not passed on for a destroyed
      // frame.
      return !FrExists(frame);
    }
    case FR_MSG_DRAG_MOVE:
      GmSmIconDragAnswer(icon->frame, reinterpret_cast<const FrDragMsgRec*>(p1));
      return false;
    case FR_MSG_DRAG_OVER: {
      // Here this icon is the target, and the answer field holds the address of an int32_t to fill
      // in. The 10 written here is what the dragged icon reads in GmSmIconDragEnd.
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      if (rec && rec->kind == GM_SM_ICON_DRAG_KIND && rec->answer)
        *reinterpret_cast<int32_t*>(rec->answer) = int32_t(kGmSmIconAnswerMoved);
      return false;
    }
    case FR_MSG_MOUSE_MOVE:
      GmSmIconMouseMove(icon, reinterpret_cast<const FrMouseMsgRec*>(p1));
      return false;
    case FR_MSG_PLACED: {
      const GmStartMenuIconAnchors a = GmStartMenuIconTipAnchors(reinterpret_cast<const float*>(p1));
      g_gmSmIconPeers->TipPlacement(icon->frame, a.frame, a.tip);
      return false;
    }
    default:
      return false;
  }
}

// Runs during static initialization for its side effect: it puts the procedure into the windows
// table. The comma expression just gives the constant a value.
const bool s_gmSmIconFilled = (GmWindowsFill({.GmStartMenuIconProc = GmStartMenuIconProcOwn}), true);

}  // namespace

// Entry 6 has icon 17, so it gives 68 plain and 71 held and lit. An entry out of range gets the
// cells of entry 0.
uint32_t GmStartMenuIconCell(uint32_t entry, bool held, bool lit) {
  EDASSERTMSG(entry < GM_START_MENU_ENTRIES, "GmStartMenuIcon.cpp: an entry above 16");
  return kGmSmIconOfEntry[entry < GM_START_MENU_ENTRIES ? entry : 0] * 4u + (held ? 2u : 0u) + (lit ? 1u : 0u);
}

// Puts the tip on the side with more room. Frame y grows upward, so an icon in the lower left gets
// {10, 3}: the tip's low edge on the frame's high edge. One in the upper right gets {5, 12}.
GmStartMenuIconAnchors GmStartMenuIconTipAnchors(const float placed[6]) {
  const uint32_t h = placed[0] <= placed[4] / 2 ? kGmSmIconAlignLeft : kGmSmIconAlignRight;
  if (placed[1] <= placed[5] / 2) return {h + kGmSmIconAlignHigh, h + kGmSmIconAlignLow};
  return {h + kGmSmIconAlignLow, h + kGmSmIconAlignHigh};
}

uint32_t GmStartMenuIconPaintedCell(FrId icon) {
  // Unused slots hold frame 0, so an id of 0 is refused instead of matching one of them.
  for (const GmSmIconPainted& p : g_gmSmIconPainted)
    if (icon && p.frame == icon) return p.cell;
  return GM_SM_ICON_CELLS;
}

uint32_t GmStartMenuIconListUsers() { return g_gmSmIconUsers; }

// Drops the list whatever the count says, so no icon may be alive: its later detach would find a
// count of 0 and assert.
void GmStartMenuIconTestReset() {
  HandleCloseSafe(g_gmSmIconList);
  g_gmSmIconList = nullptr;
  g_gmSmIconUsers = 0;
  for (GmSmIconPainted& p : g_gmSmIconPainted) p = {0, 0};
  g_gmSmIconPaintedNext = 0;
}

void GmStartMenuIconPeers::CursorImage(FrId frame, uint32_t file, uint32_t hotX, uint32_t hotY) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  FrSetCursorImage(frame, name, hotX, hotY);
}

void GmStartMenuIconPeers::CursorName(FrId frame, uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  FrSetCursorName(frame, name);
}

void GmStartMenuIconPeers::TipPlacement(FrId frame, uint32_t frameAlign, uint32_t tipAlign) {
  FrSetTooltipPlacement(frame, frameAlign, tipAlign, Vec2{0, 0});
}

// The object is borrowed, so it must outlive its use here or be replaced by passing null.
void GmStartMenuIconTestSetPeers(GmStartMenuIconPeers* peers) {
  g_gmSmIconPeers = peers ? peers : &g_gmSmIconOwnPeers;
}

uint32_t GmStartMenuIconProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      CtlClassSetBase(p1, UiCtlBtnProc);
      *query->style |= kGmSmIconClassStyle;
      // The datum is the entry, not a caption for the button underneath.
      *query->baseUserData = 0;
      return 0;
    }
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData && !*msg->userData, "GmStartMenuIcon.cpp: a second icon object");
      auto* icon = new GmSmIcon;
      *msg->userData = reinterpret_cast<uintptr_t>(icon);
      // The icon's own state is ready before the button procedure gets the attach message.
      GmSmIconAttach(msg, icon, p1);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH: {
      // The button detaches first, while the icon object still exists for any message sent
      // meanwhile; then the list is released and the object deleted.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (GmSmIcon* icon = GmSmIconOf(msg)) {
        GmSmIconListClose();
        delete icon;
        *msg->userData = 0;
      }
      return answer;
    }
    default:
      break;
  }
  // Null before attach and after detach; such messages go straight to the next procedure.
  GmSmIcon* icon = GmSmIconOf(msg);
  if (icon && GmSmIconHandled(msg, icon, p1, p2)) return 0;
  return FrCallNextProc(msg, p1, p2);
}
