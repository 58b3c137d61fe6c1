// The start menu's frames: the bar (a check-box button that opens and
// closes the pop-up), the pop-up list and its entries.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Runs the start menu on screen: a bar button opens a pop-up child, which builds one row per shown
// entry. Picks, drops and close requests climb from row to pop-up to bar by notification; the bar
// closes the pop-up and tells its own parent about picks and drops. In the other direction, a drag
// that starts on the bar is forwarded to the pop-up as highlight and pick messages. Whether the
// menu is open is not stored: the pop-up child's existence is the state. Since a pick or drop
// destroys the pop-up, handlers must not touch their object after notifying. The geometry
// functions at the end are pure arithmetic, with y growing upwards.
constexpr uint32_t kGmSmBarStyleBits = 0x38000;  // check box, clicks on press, drawn here
// Added to the class style when GmStartMenuPopupProc answers the class query, not passed to
// FrCreate.
constexpr uint32_t kGmSmPopupClassStyle = FR_STYLE_MENU | FR_STYLE_POPUP;
constexpr uint32_t kGmSmChildStyle = FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
constexpr uint32_t kGmSmIconStyle = 0x1800300, kGmSmNameStyle = 0x22300, kGmSmKeyStyle = 0x24300;
constexpr uint32_t kGmSmTextStyle = 7, kGmSmTextFlags = 16;
constexpr uint32_t kGmSmTextColor = 74, kGmSmTextFlagsMsg = 75;
// A cell is as wide as the page, so the four cells stack: 4 x 27 = 108 of the 128 rows.
constexpr uint32_t kGmSmArtCells = 4, kGmSmArtCellW = 128, kGmSmArtCellH = 27, kGmSmArtPage = 128;
constexpr uint32_t kGmSmGridStageOp = 7, kGmSmGridStageFlags = 26;
// Signed, to compare with child ids. Its value 17 is also the id of the first separator, so it
// must be tested before any FrGetChild call, which could otherwise find that separator.
constexpr int32_t kGmSmEntryNone = int32_t(GM_START_MENU_ENTRY_NONE);

// Shared by all bars of the class: set up with the class's first use and released with its last.
// While it is null the bar draws no art.
HFrameImageList g_gmSmBarArt = nullptr;

// Compared with GM_SM_DRAG_START_SQUARED (16), so a drag starts 4 units from the press: (2, 3)
// gives 13 and is still a click, (3, 3) gives 18 and is a drag.
float GmSmSquared(float dx, float dy) { return dx * dx + dy * dy; }

// The far edges are excluded, so adjoining rows never both claim a point, and an empty size
// contains nothing.
bool GmSmInside(Vec2 p, Vec2 size) { return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y; }

Vec2 GmSmSizeOf(FrId frame) {
  Vec2 size{0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  return size;
}

// The frame's lower-left corner in root coordinates.
Vec2 GmSmRootPos(FrId frame) { return FrMapPoint(frame, Vec2{0, 0}, 0); }

// ---- The bar ----------------------------------------------------------------------------------

struct GmSmBar {
  // Where the left button last went down, in the bar's coordinates; movement is measured from
  // here.
  Vec2 press{0, 0};
  // Set once a held left button has moved far enough with the pop-up open; it makes the release
  // count as a pick.
  bool dragging = false;
  // The half of the screen the bar was last seen in. Art and label are mirrored when it is false.
  bool leftHalf = true;
};

// Null before attach and after detach, while the slot holds 0; GmStartMenuBarProcOwn then passes
// messages straight on.
GmSmBar* GmSmBarOf(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<GmSmBar*>(*msg->userData) : nullptr;
}

FrId GmSmPopupOf(FrId bar) { return FrGetChild(bar, GM_SM_BAR_CHILD_POPUP); }

// The button shows "checked" exactly while the pop-up is open.
void GmSmBarSyncChecked(FrId bar) {
  if (FrExists(bar)) CtlSendMsg71(bar, GmSmPopupOf(bar) ? 1 : 0);
}

// Also works with no pop-up open, when it just brings the button's check back into line.
void GmSmBarClose(FrId bar) {
  if (const FrId popup = GmSmPopupOf(bar)) FrDestroy(popup);
  GmSmBarSyncChecked(bar);
}

// The order matters: the pop-up creates its rows as it is attached, and only then does its
// preferred size reflect the entries shown.
void GmSmBarOpen(FrId bar) {
  const FrId popup = FrCreate(bar, kGmSmChildStyle, GM_SM_BAR_CHILD_POPUP, GmStartMenuPopupProc, 0, nullptr);
  if (!popup) return;
  const Vec2 size = FrGetPreferredSize(popup, Vec2{0, 0});
  const FrRect r = GmStartMenuPopupRect(GmSmRootPos(bar), GmSmSizeOf(bar), size, FrGetScreenSize());
  // The rectangle is in the bar's coordinates and holds two corners, while FrSetRect takes a
  // position and a size.
  FrSetRect(popup, Vec2{r.x0, r.y0}, Vec2{r.x1 - r.x0, r.y1 - r.y0});
  GmSmBarSyncChecked(bar);
}

void GmSmBarToggle(FrId bar) {
  if (GmSmPopupOf(bar))
    GmSmBarClose(bar);
  else
    GmSmBarOpen(bar);
}

// A point of the bar's in the pop-up's coordinates.
void GmSmBarToPopup(FrId bar, uint32_t message, float x, float y) {
  const FrId popup = GmSmPopupOf(bar);
  if (!popup) return;
  const Vec2 at = FrMapPoint(bar, Vec2{x, y}, popup);
  // The message carries the address of a local, so the pop-up may use the point during the call
  // but must not keep it.
  FrSendMsg(popup, message, reinterpret_cast<uintptr_t>(&at), 0);
}

void GmSmBarNotified(FrId bar, const FrNotifyRec* rec) {
  if (!rec || rec->childId != GM_SM_BAR_CHILD_POPUP) return;
  switch (rec->code) {
    // Clears the check directly instead of looking for the pop-up, which might still be found
    // while it is being destroyed. This also covers a pop-up that goes away without GmSmBarClose.
    case FR_NOTIFY_DESTROYING:
      CtlSendMsg71(bar, 0);
      return;
    case GM_SM_NOTIFY_DROPPED: {
      const auto* drop = reinterpret_cast<const GmStartMenuDropRec*>(rec->p1);
      if (!drop) return;
      // Copied before the close: the record belongs to the pop-up's handler, and the next line
      // destroys that pop-up. The point is already in the coordinates of the bar's parent and
      // passes through unchanged.
      const GmStartMenuDropRec out = *drop;
      GmSmBarClose(bar);
      FrNotifyParent(bar, GM_SM_NOTIFY_BAR_DROP, reinterpret_cast<uintptr_t>(&out), 0);
      return;
    }
    case GM_SM_NOTIFY_PICKED: {
      const uint32_t entry = uint32_t(rec->p1);
      // The range is tested first because the enabled query asserts on numbers above 16. A greyed
      // entry is refused here, which leaves the pop-up open; rows report picks without checking.
      if (entry >= GM_START_MENU_ENTRIES || !GmStartMenuEntryEnabled(entry)) return;
      GmSmBarClose(bar);
      FrNotifyParent(bar, GM_SM_NOTIFY_BAR_PICK, entry, 0);
      return;
    }
    case GM_SM_NOTIFY_CLOSE:
      GmSmBarClose(bar);
      return;
    default:
      return;
  }
}

void GmSmBarDrawArt(FrId bar, const FrBackgroundRec* rec, bool rightHalf) {
  if (!g_gmSmBarArt) return;
  const bool lit = FrIsMouseOver(bar) || FrHasFocus(bar);
  // Two independent bits pick the cell: 1 for mouse over or focus, 2 for either button state. A
  // hovered bar with its menu open uses 1 + 2 = 3.
  const uint32_t cell = (lit ? 1u : 0u) + (CtlGetMsg73(bar) || CtlGetMsg72(bar) ? 2u : 0u);
  const Vec2 size = GmSmSizeOf(bar);
  FrRect r = GmStartMenuBarArtRect(size.x, size.y, rightHalf);
  // The art rectangle is relative to the bar, so it is shifted by the origin of the rectangle
  // being drawn.
  r.x0 += rec->rect.x0, r.x1 += rec->rect.x0, r.y0 += rec->rect.y0, r.y1 += rec->rect.y0;
  FrAddImageListCell(bar, &r, g_gmSmBarArt, cell, rec->layer, rec->out);
}

void GmSmBarDrawLabel(FrId bar, const FrTextRec* rec, bool rightHalf) {
  const Vec2 size = GmSmSizeOf(bar);
  const float all[4] = {0, 0, size.x, size.y};
  const Vec2 label = FrMeasureText(bar, rec->text, rec->length, all, rec->layoutFlags, int32_t(kGmSmTextStyle),
                                   rec->renderFlags, nullptr);
  const Vec2 m = GmStartMenuBarLabelMargins(size.x, label.x, rightHalf);
  const float rect[4] = {m.x, 0, std::max(m.x, size.x - m.y), size.y};
  FrAddText(bar, rec->text, rec->length, rect, rec->layoutFlags, int32_t(kGmSmTextStyle), rec->renderFlags,
            GM_SM_COLOR_LABEL, rec->out, rec->models, 6);
}

uint32_t GmSmBarMouse(const FrMsgRec* msg, GmSmBar* b, uintptr_t p1, uintptr_t p2) {
  const FrId bar = msg->frameId;
  const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
  const bool left = mouse && mouse->value == FrButtonLeft;
  switch (msg->message) {
    case FR_MSG_MOUSE_DOWN: {
      // The button's own handling runs first and may destroy the bar, hence the FrExists test
      // before b is touched.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (!left || !FrExists(bar)) return answer;
      b->press = Vec2{mouse->x, mouse->y};
      b->dragging = false;
      GmSmBarToggle(bar);
      return answer;
    }
    case FR_MSG_MOUSE_MOVE:
      // Needs an open pop-up, so a press that has just closed the menu can't turn into a drag
      // selection.
      if (mouse && (mouse->held & FrMaskLeft) && GmSmPopupOf(bar) &&
          GmSmSquared(mouse->x - b->press.x, mouse->y - b->press.y) >= GM_SM_DRAG_START_SQUARED) {
        b->dragging = true;
        GmSmBarToPopup(bar, GM_SM_POPUP_MSG_HIGHLIGHT, mouse->x, mouse->y);
      }
      break;
    case FR_MSG_MOUSE_UP:
      if (left && b->dragging) {
        // Cleared before sending, because the pick can lead the bar's parent to destroy the bar
        // and b with it; the test after the send avoids passing the message on for a dead frame. A
        // release outside the entries picks nothing and leaves the menu open.
        b->dragging = false;
        GmSmBarToPopup(bar, GM_SM_POPUP_MSG_PICK, mouse->x, mouse->y);
        if (!FrExists(bar)) return 0;
      }
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- The pop-up --------------------------------------------------------------------------------

class GmSmPopup : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const FrId bar = FrGetParent(frameId);
    const Vec2 screen = FrGetScreenSize();
    const Vec2 barSize = GmSmSizeOf(bar);
    const Vec2 barPos = GmSmRootPos(bar);
    // Taken once, as the pop-up is rebuilt at each opening. The two tests must stay the exact
    // opposites of left and upper in GmStartMenuPopupRect, or art and margins would be mirrored
    // against the position.
    right_ = barPos.x + barSize.x / 2 >= screen.x / 2;
    lower_ = barPos.y + barSize.y / 2 < screen.y / 2;
    int32_t separator = GM_SM_POPUP_SEPARATOR_FIRST;
    for (const int8_t item : kGmStartMenuOrder) {
      if (item == GM_SM_SEPARATOR) {
        // Separators get ids from 17 up, above the entries, whose child id is the entry number
        // itself. EntryAt relies on that split.
        FrCreate(frameId, kGmSmChildStyle, separator++, UiSeparatorProc, 0, nullptr);
      } else if (GmStartMenuEntryShown(uint32_t(item))) {
        FrCreate(frameId, kGmSmChildStyle, item, GmStartMenuEntryProc, uintptr_t(item), nullptr);
      }
    }
  }

  void OnBackground(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p);
    if (rec->word0 != 0) return;
    FrRect r = rec->rect;
    // Swapped corners make the art draw mirrored, so its shape follows the side the bar is on.
    if (right_) std::swap(r.x0, r.x1);
    if (lower_) std::swap(r.y0, r.y1);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(GM_SM_POPUP_ART, name);
    static constexpr uint32_t kSize[2] = {128, 128};
    FrAddNineGrid(frameId, &r, name, kSize, kGmSmGridStageOp, kGmSmGridStageFlags, rec->layer, rec->out);
  }

  void OnMargins(uintptr_t r) override {
    const FrRect m = GmStartMenuPopupMargins(right_, lower_);
    auto* out = reinterpret_cast<float*>(r);
    // The FrRect serves as four margins here: x0 left, y0 bottom, x1 right, y1 top.
    out[0] = m.x0, out[1] = m.y0, out[2] = m.x1, out[3] = m.y1;
  }

  void OnLayout(uintptr_t p) override {
    const auto* sized = reinterpret_cast<const float*>(p);
    const float width = sized[0];
    // Starts at the full height and works down, since y grows upwards and FrSetRect takes the
    // lower corner. In a height of 200, two rows of 24 land at 176 and 152.
    float top = sized[1];
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) {
      if (!FrIsVisible(c)) continue;
      const float h = FrGetPreferredSize(c, Vec2{width, 0}).y;
      top -= h;
      FrSetRect(c, Vec2{0, top}, Vec2{width, h});
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The widest row decides the width, but never below 180; heights add up. Hidden children are
    // skipped as in OnLayout.
    Vec2 want{GM_SM_POPUP_MIN_WIDTH, 0};
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) {
      if (!FrIsVisible(c)) continue;
      const Vec2 s = FrGetPreferredSize(c, Vec2{0, 0});
      want.x = std::max(want.x, s.x);
      want.y += s.y;
    }
    *rec->answer = want;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    switch (rec->code) {
      case GM_SM_NOTIFY_DROPPED: {
        const auto* drop = reinterpret_cast<const GmStartMenuDropRec*>(rec->p1);
        const FrId bar = FrGetParent(frameId);
        if (!drop || !bar) return;
        const FrId target = FrGetParent(bar);
        // Converted here to the coordinates of the bar's parent, because the bar forwards the
        // point as it is. Without such a parent the point stays in the pop-up's own coordinates.
        const GmStartMenuDropRec out{drop->entry, target ? FrMapPoint(frameId, drop->point, target) : drop->point};
        FrNotifyParent(frameId, GM_SM_NOTIFY_DROPPED, reinterpret_cast<uintptr_t>(&out), 0);
        return;
      }
      case GM_SM_NOTIFY_PICKED:
      case GM_SM_NOTIFY_CLOSE:
        // The bar may destroy this pop-up during the call, so nothing of the object may be used
        // afterwards.
        FrNotifyParent(frameId, rec->code, rec->p1, 0);
        return;
      default:
        return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GM_SM_POPUP_MSG_PICK && message != GM_SM_POPUP_MSG_HIGHLIGHT) return 0;
    const auto* at = reinterpret_cast<const Vec2*>(p);
    const int32_t entry = at ? EntryAt(*at) : kGmSmEntryNone;
    if (message == GM_SM_POPUP_MSG_HIGHLIGHT) {
      Highlight(entry);
      return 0;
    }
    // The highlight is cleared before the notification, since the pick may close the pop-up and
    // destroy this object. A null point or a separator gives no entry and so no pick.
    Highlight(kGmSmEntryNone);
    if (entry != kGmSmEntryNone) FrNotifyParent(frameId, GM_SM_NOTIFY_PICKED, uint32_t(entry), 0);
    return 0;
  }

 private:
  // The entry whose rectangle holds the point; separators are none.
  int32_t EntryAt(Vec2 at) const {
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) {
      const int32_t id = FrGetChildId(c);
      if (id >= GM_SM_POPUP_SEPARATOR_FIRST || !FrIsVisible(c)) continue;
      Vec2 pos{0, 0}, size{0, 0};
      FrGetGeometry(c, &pos, &size, nullptr, nullptr);
      // The point is made relative to the child first, as GmSmInside measures from a zero corner.
      if (GmSmInside(Vec2{at.x - pos.x, at.y - pos.y}, size)) return id;
    }
    return kGmSmEntryNone;
  }

  void Highlight(int32_t entry) {
    // Moves within one row send nothing, so a drag along the list only signals changes of row.
    if (entry == highlighted_) return;
    if (const FrId old = highlighted_ != kGmSmEntryNone ? FrGetChild(frameId, highlighted_) : 0)
      FrSendMsg(old, GM_SM_ENTRY_MSG_HIGHLIGHT, 0, 0);
    highlighted_ = entry;
    if (const FrId now = entry != kGmSmEntryNone ? FrGetChild(frameId, entry) : 0)
      FrSendMsg(now, GM_SM_ENTRY_MSG_HIGHLIGHT, 1, 0);
  }

  // Tracks highlights sent through Highlight only; a row lit by its own hover is not recorded
  // here.
  int32_t highlighted_ = kGmSmEntryNone;
  bool right_ = false, lower_ = false;
};

// ---- An entry ----------------------------------------------------------------------------------

class GmSmEntry : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The pop-up passes the entry number as the creation parameter, the same number it uses as the
    // child id.
    entry_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(entry_ < GM_START_MENU_ENTRIES, "GmStartMenuEntryProc: no such entry");
    if (entry_ >= GM_START_MENU_ENTRIES) entry_ = 0;
    const FrId icon = FrCreate(frameId, kGmSmIconStyle, GM_SM_ENTRY_ICON, GmStartMenuIconProc, entry_, nullptr);
    FrSetMouseMask(icon, 16, 1);
    const FrId selection = FrCreate(frameId, FR_STYLE_FILL, GM_SM_ENTRY_SELECTION, GmCtlSelectionProc, 0, nullptr);
    FrSetLayer(selection, -1);
    // Read once at creation, so the colours show the state at opening. The bar asks again when an
    // entry is picked.
    const bool enabled = GmStartMenuEntryEnabled(entry_) != 0;
    const FrId name = Text(GM_SM_ENTRY_NAME, kGmSmNameStyle, GmStartMenuEntryText(entry_));
    FrSendMsg(name, kGmSmTextColor, enabled ? GM_SM_COLOR_ENABLED : GM_SM_COLOR_DISABLED, 0);
    uint32_t action = 0, key = GM_SM_NO_KEY;
    GmStartMenuEntryAction(entry_, &action, &key);
    // An unbound action gets no key child at all; layout and width later read its absence as "no
    // key".
    if (key != GM_SM_NO_KEY) {
      const FrId keyName = Text(GM_SM_ENTRY_KEY, kGmSmKeyStyle, GmStartMenuPeersGet().KeyName(key));
      if (!enabled) FrSendMsg(keyName, kGmSmTextColor, GM_SM_COLOR_DISABLED, 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* sized = reinterpret_cast<const float*>(p);
    const FrId key = FrGetChild(frameId, GM_SM_ENTRY_KEY);
    const GmStartMenuEntryLayout l =
        GmStartMenuEntryLayoutOf(sized[0], sized[1], Width(GM_SM_ENTRY_NAME), Width(GM_SM_ENTRY_KEY), key != 0);
    Place(GM_SM_ENTRY_ICON, l.icon);
    Place(GM_SM_ENTRY_NAME, l.name);
    if (key) Place(GM_SM_ENTRY_KEY, l.key);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const bool hasKey = FrGetChild(frameId, GM_SM_ENTRY_KEY) != 0;
    *rec->answer = Vec2{GmStartMenuEntryWidth(Width(GM_SM_ENTRY_NAME), Width(GM_SM_ENTRY_KEY), hasKey), 24};
  }

  void OnHover(uintptr_t p) override { Light(p != 0); }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value != FrButtonLeft) return;
    press_ = Vec2{mouse->x, mouse->y};
    // Reset on the press, not on the release, so that OnButtonUp can still see that a drag took
    // place.
    dragging_ = false;
  }

  void OnMouseMove(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // Once a drag has begun, further moves must not start a second one.
    if (dragging_ || !(mouse->held & FrMaskLeft)) return;
    if (GmSmSquared(mouse->x - press_.x, mouse->y - press_.y) < GM_SM_DRAG_START_SQUARED) return;
    dragging_ = true;
    HGrModel picture = nullptr;
    // A 24 x 24 picture with its hotspot in the middle, at (12, 12); OnDrag's offset of 12 undoes
    // this to find the corner.
    const float spec[4] = {GM_SM_DRAG_IMAGE, GM_SM_DRAG_IMAGE, GM_SM_DRAG_IMAGE / 2, GM_SM_DRAG_IMAGE / 2};
    FrSendMsg(FrGetChild(frameId, GM_SM_ENTRY_ICON), GM_SM_ICON_MSG_PICTURE, reinterpret_cast<uintptr_t>(spec),
              reinterpret_cast<uintptr_t>(&picture));
    FrOpenCursorFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&picture),
                      Vec2{GM_SM_DRAG_IMAGE, GM_SM_DRAG_IMAGE}, Vec2{0, 0});
    // Closed only after FrOpenCursorFrame, which is given the address of this handle. It stays
    // null if the icon supplies no picture.
    if (picture) HandleClose(picture);
    FrBeginDrag(frameId, FrButtonLeft, 0, GM_SM_DRAG_KIND, &entry_, sizeof entry_);
  }

  void OnButtonUp(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value != FrButtonLeft || dragging_) return;
    // Reported for greyed entries too; the bar decides whether the pick counts.
    FrNotifyParent(frameId, GM_SM_NOTIFY_PICKED, entry_, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    // Notification 10 from the icon lights or dims the whole row, just as the row's own hover
    // does.
    if (rec->childId == GM_SM_ENTRY_ICON && rec->code == 10) Light(rec->p1 != 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_SM_ENTRY_MSG_HIGHLIGHT) Light(p != 0);
    return 0;
  }

  uint32_t Entry() const { return entry_; }

  // Messages 36 and 37 of the drag begun here.
  void OnDrag(uint32_t message, const FrDragMsgRec* drag) {
    if (message == FR_MSG_DRAG_MOVE) {
      wchar name[FILE_NAME_CHARS];
      // The same buffer is filled again below for the cursor's name, so the image must be set
      // before that.
      FileIdToName(drag->kind == GM_SM_DRAG_KIND ? GM_SM_CURSOR_KIND9 : GM_SM_CURSOR_DRAG, name);
      FrSetCursorImage(frameId, name, 0, 0);
      if (drag->kind != GM_SM_DRAG_KIND) {
        FileIdToName(GM_SM_CURSOR_DRAG_NAME, name);
        FrSetCursorName(frameId, name);
      }
      return;
    }
    if (message != FR_MSG_DRAG_END) return;
    // dragging_ stays set until the next press: the release that ends a
    // drag may come after this message and must pick nothing.
    FrCloseCursorFrame();
    FrClearCursor(frameId);
    const FrId popup = FrGetParent(frameId);
    if (!popup) return;
    // Dropped outside the list: the picture's top-left corner where it lay.
    const Vec2 corner{drag->x - GM_SM_DROP_OFFSET, drag->y + GM_SM_DROP_OFFSET};
    const Vec2 inPopup = FrMapPoint(frameId, corner, popup);
    const Vec2 cursor = FrMapPoint(frameId, Vec2{drag->x, drag->y}, popup);
    // The cursor decides, not the picture's corner: letting go over the list cancels the drop even
    // if the picture sticks out.
    if (GmSmInside(cursor, GmSmSizeOf(popup))) return;
    const GmStartMenuDropRec rec{entry_, inPopup};
    // The drop makes the bar close the pop-up, and this row with it, so this has to stay the last
    // step.
    FrNotifyParent(frameId, GM_SM_NOTIFY_DROPPED, reinterpret_cast<uintptr_t>(&rec), 0);
  }

 private:
  FrId Text(int32_t id, uint32_t style, const wchar* text) {
    const FrId t = FrCreate(frameId, style, id, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
    FrSetTextStyle(t, kGmSmTextStyle);
    FrSendMsg(t, kGmSmTextFlagsMsg, kGmSmTextFlags, 0);
    return t;
  }
  float Width(int32_t id) const {
    const FrId c = FrGetChild(frameId, id);
    // A missing child counts as width 0, which lets callers ask for the key without testing for
    // it.
    return c ? FrGetPreferredSize(c, Vec2{0, 0}).x : 0;
  }
  void Place(int32_t id, const FrRect& r) {
    if (const FrId c = FrGetChild(frameId, id)) FrSetRect(c, Vec2{r.x0, r.y0}, Vec2{r.x1 - r.x0, r.y1 - r.y0});
  }
  void Light(bool on) {
    FrSendMsg(FrGetChild(frameId, GM_SM_ENTRY_SELECTION), GM_SELECTION_HIGHLIGHT, on ? 1 : 0, 0);
    FrSendMsg(FrGetChild(frameId, GM_SM_ENTRY_ICON), GM_SM_ICON_MSG_HIGHLIGHT, on ? 1 : 0, 0);
  }

  Vec2 press_{0, 0};
  bool dragging_ = false;
  uint32_t entry_ = 0;
};

}  // namespace

uint32_t GmStartMenuBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId bar = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      UiBtnClassQueryText(p1, GM_SM_BAR_LABEL, kGmSmBarStyleBits);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    // Both messages go to the same helper, which gets the message and the list's address and so
    // can tell setup from release.
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &g_gmSmBarArt,
                        {PIXEL_ARGB8888, 7, 18, kGmSmArtCellW, kGmSmArtCellH, kGmSmArtPage, kGmSmArtPage,
                         GM_SM_BAR_ART, kGmSmArtCells});
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData && !*msg->userData, "GmStartMenuBarProc: a second bar object");
      auto* b = new GmSmBar;
      b->leftHalf = GmSmRootPos(bar).x < FrGetScreenSize().x / 2;
      *msg->userData = reinterpret_cast<uintptr_t>(b);
      // The object is stored before the message goes on, so anything the next procedure sends to
      // the bar already finds it.
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH: {
      // The next procedure runs while the bar object still exists; only then is it deleted and the
      // slot cleared, which makes later messages take the null path below.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      delete GmSmBarOf(msg);
      *msg->userData = 0;
      return answer;
    }
    default:
      break;
  }
  GmSmBar* b = GmSmBarOf(msg);
  if (!b) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      GmSmBarDrawArt(bar, rec, !b->leftHalf);
      return 0;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[1] = m[2] = m[3] = 0;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Vec2{GM_SM_BAR_WIDTH, GM_SM_BAR_HEIGHT};
      return 0;
    case 79:
      GmSmBarDrawLabel(bar, reinterpret_cast<const FrTextRec*>(p1), !b->leftHalf);
      return 0;
    case FR_MSG_PLACED: {
      const bool left = GmSmRootPos(bar).x < FrGetScreenSize().x / 2;
      // Redraws only when the bar has crossed the middle of the screen, as the mirrored art and
      // label depend on nothing else stored here.
      if (left != b->leftHalf) {
        b->leftHalf = left;
        FrInvalidate(bar);
      }
      break;
    }
    case FR_MSG_MOUSE_DOWN:
    case FR_MSG_MOUSE_MOVE:
    case FR_MSG_MOUSE_UP:
      return GmSmBarMouse(msg, b, p1, p2);
    case GM_SM_BAR_MSG_TOGGLE:
      GmSmBarToggle(bar);
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      GmSmBarNotified(bar, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GmStartMenuPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kGmSmPopupClassStyle;
    return 0;
  }
  return UiCtlInstanceProc<GmSmPopup>(msg, p1, p2);
}

uint32_t GmStartMenuEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  const bool bound = msg->userData && *msg->userData;
  // OnDrag is called from here rather than through the instance dispatcher, so the check that an
  // object is bound has to be made by hand.
  if (bound && (message == FR_MSG_DRAG_END || message == FR_MSG_DRAG_MOVE)) {
    static_cast<GmSmEntry*>(UiCtlInstanceGet(msg))->OnDrag(message, reinterpret_cast<const FrDragMsgRec*>(p1));
    return 0;
  }
  if (bound && message == 15) {
    const auto* rec = reinterpret_cast<const CtlBtnActivateRec*>(p1);
    // A null record reads as code 0 and is passed on. Code 1 acts as a pick and code 2 as a close
    // request; both write 1 through p2 when it is given.
    const uint32_t code = rec ? rec->code : 0;
    if (code != 1 && code != 2) return FrCallNextProc(msg, p1, p2);
    if (p2) *reinterpret_cast<uint32_t*>(p2) = 1;
    FrNotifyParent(msg->frameId, code == 1 ? GM_SM_NOTIFY_PICKED : GM_SM_NOTIFY_CLOSE,
                   static_cast<GmSmEntry*>(UiCtlInstanceGet(msg))->Entry(), 0);
    return 1;
  }
  return UiCtlInstanceProc<GmSmEntry>(msg, p1, p2);
}

// ---- Geometry --------------------------------------------------------------------------------

GmStartMenuEntryLayout GmStartMenuEntryLayoutOf(float w, float h, float nameWidth, float keyWidth, bool hasKey) {
  constexpr float kIcon = 21, kNameX = 28, kRow = 24, kKeyNarrow = 26, kKeyCentre = 13, kKeyEdge = 4;
  GmStartMenuEntryLayout l{};
  const float iconY = (h - kIcon) / 2, rowY = (h - kRow) / 2;
  l.icon = FrRect{0, iconY, kIcon, iconY + kIcon};
  l.name = FrRect{kNameX, rowY, kNameX + nameWidth, rowY + kRow};
  if (hasKey) {
    // Keys up to 26 wide are centred 13 from the right edge, wider ones end 4 before it. In a row
    // 180 wide, a key of 20 spans 157 to 177 and a key of 40 spans 136 to 176.
    const float x = keyWidth <= kKeyNarrow ? w - kKeyCentre - keyWidth / 2 : w - kKeyEdge - keyWidth;
    l.key = FrRect{x, rowY, x + keyWidth, rowY + kRow};
  }
  return l;
}

float GmStartMenuEntryWidth(float nameWidth, float keyWidth, bool hasKey) {
  // The name starts at 28 (24 + 4). The rest is a 4 gap plus the 26 key column, kept even without
  // a key, or the wide key with 4 on either side. Name 60 with key 40 gives 88 + 48 = 136. These
  // numbers must match GmStartMenuEntryLayoutOf.
  return 24 + nameWidth + 4 + (hasKey && keyWidth > 26 ? keyWidth + 8 : 30);
}

FrRect GmStartMenuPopupRect(Vec2 barPos, Vec2 barSize, Vec2 popupSize, Vec2 screen) {
  // Works in the bar's coordinates. For a bar of 84 x 21 and a pop-up of 180 x 400, the upper left
  // gives y from -385 to 15 and x from 0; the lower right gives y from 6 and x from -96, so the
  // right edges line up.
  const bool upper = barPos.y + barSize.y / 2 >= screen.y / 2;
  const bool left = barPos.x + barSize.x / 2 < screen.x / 2;
  // Towards the middle of the screen, over the bar by 15.
  const float y = upper ? GM_SM_POPUP_OVERLAP - popupSize.y : barSize.y - GM_SM_POPUP_OVERLAP;
  const float x = left ? 0 : barSize.x - popupSize.x;
  return FrRect{x, y, x + popupSize.x, y + popupSize.y};
}

FrRect GmStartMenuPopupMargins(bool barRight, bool barLower) {
  float left = GM_SM_POPUP_MARGINS[0], top = GM_SM_POPUP_MARGINS[1], right = GM_SM_POPUP_MARGINS[2],
        bottom = GM_SM_POPUP_MARGINS[3];
  // The large margin of 24 stays on the side facing the bar. A bar at the lower right turns 4, 24,
  // 10, 10 into left 10, top 10, right 4, bottom 24.
  if (barRight) std::swap(left, right);
  if (barLower) std::swap(top, bottom);
  return FrRect{left, bottom, right, top};
}

FrRect GmStartMenuBarArtRect(float w, float h, bool rightHalf) {
  // At height 21 the scale is 1 and the art runs from -3 to 24, which is exactly the cell's 27
  // rows. In the right half it runs from x = w back to w - 128, and the reversed order mirrors it.
  const float scale = h / 21, overhang = 3 * scale, width = float(kGmSmArtCellW) * scale;
  FrRect r{0, -overhang, width, h + overhang};
  if (rightHalf) r = FrRect{w, -overhang, w - width, h + overhang};
  return r;
}

Vec2 GmStartMenuBarLabelMargins(float w, float labelWidth, bool rightHalf) {
  // The wider margin gives way to long labels: at w = 84 a label of 40 keeps 22, while one of 60
  // gets 84 - 9 - 60 = 15. It turns negative when the label is longer than w - 9, so the text
  // still has its full width.
  const float nearEdge = std::min(22.0f, w - 9 - labelWidth), farEdge = 9;
  return rightHalf ? Vec2{farEdge, nearEdge} : Vec2{nearEdge, farEdge};
}
