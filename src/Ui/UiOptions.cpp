// The options window: a title and the five tabbed pages, the page last
// chosen remembered for the process, and the window's place kept in a window
// preference.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kUiOptTitleText = 1346;
constexpr uint32_t kUiOptTitleMsg = 75, kUiOptTitleFlags = 16;
constexpr uint32_t kUiOptPagesStyle = 0x20000, kUiOptViewStyle = 0x20000;
constexpr uint32_t kUiOptMsgDisableTab = 71, kUiOptMsgCurrent = 73, kUiOptMsgShowPage = 77;
constexpr uint32_t kUiOptPageSelected = 6;
// A stored placement, and the anchors it is restored with (left and top).
constexpr uint32_t kUiOptPlacementFlags = 12;
constexpr uint32_t kUiOptRestoreAnchors = FR_ANCHOR_MIN_X | FR_ANCHOR_MAX_Y;

// One tab of the window. `id` names the page in messages and in the remembered choice; a
// `scrollable` page is wrapped in a view; a page without `inPreGame` still gets its tab before the
// game, but a disabled one.
struct UiOptPage {
  int32_t id;
  uint32_t tabText;
  bool scrollable;
  FrProc proc;
  bool inPreGame;
};
const UiOptPage kUiOptPages[] = {
    {UI_OPTIONS_PAGE_GENERAL, 38697, true, DlgOptGeneralProc, true},
    {UI_OPTIONS_PAGE_GRAPHICS, 38700, true, DlgOptGrProc, true},
    {UI_OPTIONS_PAGE_SOUND, 38701, true, DlgOptSoundProc, true},
    {UI_OPTIONS_PAGE_KEYS, 38699, false, DlgKeyProc, false},
    {UI_OPTIONS_PAGE_CUSTOMIZE, 38698, false, DlgCustomizeProc, false},
};

// Holds a page id, not a position in kUiOptPages. Shared by all options windows of the process.
int32_t s_uiOptRememberedPage = 0;

// The pre-game and in-game windows keep separate records, so moving one does not move the other.
uint32_t UiOptPrefOf(FrId window) {
  return FrTestStyle(window, UI_OPTIONS_PREGAME) ? UI_OPTIONS_PREF_WINDOW_PREGAME : UI_OPTIONS_PREF_WINDOW;
}

void UiOptBroadcastShown(int32_t page) {
  // Sent for other pages too, with 0, so that listeners also learn when the customize page is
  // left.
  GameEvtSend<GameEvtUiCustomizeShown>(page == UI_OPTIONS_PAGE_CUSTOMIZE ? 1 : 0);
}

void UiOptAddPage(FrId pages, const UiOptPage& page, bool pregame) {
  // A null procedure marks a page that is not offered before the game.
  const FrProc proc = pregame && !page.inPreGame ? nullptr : page.proc;
  const wchar* tab = TextFromId(page.tabText);
  if (proc && page.scrollable) {
    // Lives on the stack and is passed by address, so the pointer is good only until this block
    // ends.
    CtlViewContentRec content = {0, CtlFrameListProc, 0};
    const FrId view =
        CtlPageAddPage(pages, tab, {kUiOptViewStyle, page.id, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content)});
    // The page's own procedure runs in a frame inside the view's list; the page id belongs to the
    // view around it.
    CtlFrameListAddFrame(CtlViewGetContent(view), 0, 0, proc, 0);
    return;
  }
  CtlPageAddPage(pages, tab, {0, page.id, proc, 0});
  if (!proc) CtlSendMsg(pages, kUiOptMsgDisableTab, uintptr_t(page.id));
}

void UiOptSavePlacement(FrId window) {
  Vec2 pos = {}, size = {}, parent = {};
  FrGetGeometry(window, &pos, &size, &parent, nullptr);
  const uint32_t id = UiOptPrefOf(window);
  // The record is replaced as a whole, so the visible bit is read back first; otherwise moving the
  // window would clear it. Vertical edges are turned into distances below the parent's top: with a
  // parent 600 high, a window at y 100 and 200 high stores 600 - 300 = 300 and 600 - 100 = 500.
  PrWindowPlacement rec = {kUiOptPlacementFlags | (PrIsWindowVisible(id) ? PR_WINDOW_VISIBLE : 0u), pos.x,
                           parent.y - (pos.y + size.y), pos.x + size.x, parent.y - pos.y};
  PrSetWindow(id, &rec);
}

// The record comes from the stored preferences: one that cannot be a window
// (not finite, or its edges crossed) is logged and the window keeps its place.
void UiOptRestorePlacement(FrId window) {
  // Zeroed first, so a record that is not filled in has flags 0 and fails the test below.
  PrWindowPlacement rec = {};
  const uint32_t id = UiOptPrefOf(window);
  PrGetWindow(id, &rec);
  if (rec.flags != kUiOptPlacementFlags && rec.flags != (kUiOptPlacementFlags | PR_WINDOW_VISIBLE)) return;
  const bool finite =
      std::isfinite(rec.left) && std::isfinite(rec.bottom) && std::isfinite(rec.right) && std::isfinite(rec.top);
  // The finite test is needed besides the comparisons, because any comparison with a NaN is false
  // and would let it pass. Equal edges are accepted.
  if (!finite || rec.right < rec.left || rec.top < rec.bottom) {
    LOG_AT(2, "UiOptionsWindow (preference %u): stored placement (%g, %g, %g, %g) refused", unsigned(id),
           double(rec.left), double(rec.bottom), double(rec.right), double(rec.top));
    return;
  }
  const FrPlacement placement = {kUiOptRestoreAnchors, rec.left, rec.top, rec.right, rec.bottom};
  FrSetPlacement(window, &placement);
}

void UiOptAttach(FrId window) {
  const FrId title = FrCreate(window, 0, UI_OPTIONS_CHILD_TITLE, CtlTextProc, 0, nullptr);
  CtlTextSetText(title, TextFormatId(kUiOptTitleText, 1, AppGetBuildId(), 7, AppGetShortName(), 0));
  CtlSendMsg(title, kUiOptTitleMsg, kUiOptTitleFlags);
  const FrId pages = FrCreate(window, kUiOptPagesStyle, UI_OPTIONS_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
  const bool pregame = FrTestStyle(window, UI_OPTIONS_PREGAME) != 0;
  for (const UiOptPage& page : kUiOptPages) UiOptAddPage(pages, page, pregame);

  // -1 means no page is asked for. That happens when the remembered tab is disabled, for example
  // the keys page remembered in the game and the window then opened before it; the remembered id
  // itself is kept.
  int32_t first = -1;
  if (FrTestStyle(window, UI_OPTIONS_CUSTOMIZE)) {
    first = UI_OPTIONS_PAGE_CUSTOMIZE;
  } else if (CtlPageIsTabEnabled(pages, s_uiOptRememberedPage)) {
    first = s_uiOptRememberedPage;
  }
  if (first >= 0) {
    CtlSendMsg(pages, kUiOptMsgShowPage, uintptr_t(first));
    UiOptBroadcastShown(first);
  }
  UiOptRestorePlacement(window);
}

// Client coordinates: the title along the top, the pages below it.
void UiOptLayout(FrId window, const float* size) {
  // Skipped only when both sides are zero; a window with one zero side is still laid out.
  if (size[0] == 0 && size[1] == 0) return;
  const float width = size[0], height = size[1];
  const FrId title = FrGetChild(window, UI_OPTIONS_CHILD_TITLE);
  // Capped at the window's height so the pages never get a negative one. With y pointing up, a
  // height of 400 and a title of 24 put the title at y 376 and leave 376 for the pages; a height
  // of 20 gives the title 20 and the pages 0.
  const float titleHeight = std::min(FrGetPreferredSize(title, {width, 0}).y, height);
  FrSetRect(title, {0, height - titleHeight}, {width, titleHeight});
  FrSetRect(FrGetChild(window, UI_OPTIONS_CHILD_PAGES), {0, 0}, {width, height - titleHeight});
}

}  // namespace

// No class object, and nothing is passed on.
uint32_t UiOptionsWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  const FrId window = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      UiOptAttach(window);
      return 0;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      if (note->childId != UI_OPTIONS_CHILD_PAGES || note->code != kUiOptPageSelected) return 0;
      // A window opened for customizing leaves the remembered page alone, so the next ordinary
      // window opens where the user last was.
      if (!FrTestStyle(window, UI_OPTIONS_CUSTOMIZE)) {
        const FrId pages = FrGetChild(window, UI_OPTIONS_CHILD_PAGES);
        s_uiOptRememberedPage = int32_t(CtlGetMsg(pages, kUiOptMsgCurrent, 0, 0));
      }
      UiOptBroadcastShown(int32_t(intptr_t(note->p1)));
      return 0;
    }
    case FR_MSG_SIZE_CHANGED:
      UiOptLayout(window, reinterpret_cast<const float*>(p1));
      return 0;
    // Saved once, when a move or resize ends, not at each step of the drag.
    case FR_MSG_MOVE_END:
    case FR_MSG_RESIZE_END:
      UiOptSavePlacement(window);
      return 0;
    default:
      return 0;
  }
}

int32_t UiOptionsRememberedPage() { return s_uiOptRememberedPage; }
void UiOptionsTestReset() { s_uiOptRememberedPage = 0; }
