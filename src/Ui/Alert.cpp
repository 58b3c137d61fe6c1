// The alert window's two forms and their message loop.
#include "Ui/AlertApi.h"

#include "Base/rtl/LogApi.h"
#include "Base/rtl/UrlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Platform/Os/OsWindowApi.h"

namespace {

// Lays out an alert on the caller's stack, then blocks the calling thread in a nested message
// loop. Both public calls follow the same path: they build the window and its link text, add a
// control list, and hand over to AlertRun. Control commands come back through OnCommand, which
// records the answer and ends the loop. The answer is read from the window object after the native
// window is gone.
constexpr uint32_t kAlertWidth = 600, kAlertHeight = 200;
constexpr uint32_t kAlertTitleText = 52, kAlertYesText = 53, kAlertNoText = 54, kAlertOkText = 55;
constexpr size_t kAlertUrlBytes = 260;
constexpr uint32_t kAlertFace = DnRgba(236, 233, 216);
constexpr uint32_t kAlertText = DnRgba(0, 0, 0);
constexpr uint32_t kAlertLinkColour = DnRgba(0, 51, 153);
constexpr uint32_t kAlertLinkHover = DnRgba(255, 51, 0);
constexpr uint32_t kAlertNoFlags = 2;

AlertStartProc s_alertStartProc = nullptr;

// Answer and loop state live in the dialog object itself: done ends the loop in AlertRun, and
// answer has a meaning only once done is set.
class CAlertWindow : public CDnDlg {
 public:
  explicit CAlertWindow(uint32_t url) : urlId(url) {}
  void OnCommand(uint32_t command) override {
    // Opening the link leaves done clear, so the alert stays up and still needs a button press.
    if (command == ALERT_CMD_LINK) {
      // A full-screen game window would hide the browser.
      if (GrDeviceExists()) OsMinimizeWindow(HWin(GrDeviceGetWindow(nullptr)));
      UrlOpenById(urlId);
      return;
    }
    if (command != ALERT_CMD_OK && command != ALERT_CMD_NO) return;
    answer = command == ALERT_CMD_OK ? 1 : 0;
    done = true;
    OsWindowClose(this);
  }
  bool done = false;
  uint32_t urlId;
  uint32_t answer = 0;
};

// The buffer is taken as an array reference so that sizeof gives all 260 bytes; through a plain
// pointer it would give the pointer's size.
void AlertMakeWindow(CAlertWindow* window, char (&url)[kAlertUrlBytes]) {
  DnDlgCreate(window, DnText(kAlertTitleText), kAlertWidth, kAlertHeight, true);
  UrlFormatPage(window->urlId, sizeof url, url);
}

// Runs the window until it is answered or goes away; false when it went away
// unanswered.
bool AlertRun(CAlertWindow* window, const char* operation, const char* message) {
  if (s_alertStartProc) s_alertStartProc(window);
  while (!window->done) {
    if (OsWindowHasDisplay()) {
      if (!OsWindowPump(true)) break;
      continue;
    }
    // Messages already queued are still handled without a display, so a command posted by the
    // start procedure can answer the alert. Only an empty queue gives up.
    if (!OsWindowMessageWaits()) {
      OsWindowPump(false);  // the idle redraw
      LogMsg(1, "%s: no display, so no answer: %s", operation, message);
      DnDlgDestroy(window);
      return false;
    }
    if (!OsWindowPump(false)) break;
  }
  if (!window->done) LogMsg(1, "%s: the window was closed unanswered", operation);
  DnDlgDestroy(window);
  // The window is a local of the caller, so done, and then answer in AlertAsk, can still be read
  // after DnDlgDestroy.
  return window->done;
}

}  // namespace

void AlertSetStartProc(AlertStartProc proc) { s_alertStartProc = proc; }

void AlertShow(const char* message, uint32_t urlId) {
  CAlertWindow window(urlId);
  char url[kAlertUrlBytes];
  AlertMakeWindow(&window, url);
  // The null entry ends the list. Rectangles are written for the 600 by 200 window: the button
  // spans 262 to 338, centred on 300.
  DnCtl* controls[] = {
      AlertPanel({0, 0, 600, 200}, kAlertFace),
      AlertLabel({16, 16, 584, 128}, kAlertText, OS_TEXT_WRAP, message),
      AlertLink(ALERT_CMD_LINK, {16, 128, 584, 144}, kAlertLinkColour, kAlertLinkHover, 0, url),
      AlertButton(ALERT_CMD_OK, {262, 167, 338, 190}, kAlertFace, kAlertText, DN_CTL_DEFAULT,
                  DnText(kAlertOkText)),
      nullptr,
  };
  // Nothing is focused at first: Enter answers the default button, never the link.
  DnDlgAddControls(&window, controls);
  AlertRun(&window, "AlertShow", message);
}

uint32_t AlertAsk(const char* message, const char* question, uint32_t urlId) {
  CAlertWindow window(urlId);
  char url[kAlertUrlBytes];
  AlertMakeWindow(&window, url);
  DnCtl* controls[] = {
      AlertPanel({0, 0, 600, 200}, kAlertFace),
      AlertLabel({16, 16, 584, 96}, kAlertText, OS_TEXT_WRAP, message),
      AlertLink(ALERT_CMD_LINK, {16, 96, 584, 128}, kAlertLinkColour, kAlertLinkHover, 0, url),
      AlertLabel({16, 128, 584, 144}, kAlertText, 0, question),
      AlertButton(ALERT_CMD_OK, {220, 167, 296, 190}, kAlertFace, kAlertText, DN_CTL_DEFAULT,
                  DnText(kAlertYesText)),
      AlertButton(ALERT_CMD_NO, {304, 167, 380, 190}, kAlertFace, kAlertText, kAlertNoFlags,
                  DnText(kAlertNoText)),
      nullptr,
  };
  DnDlgAddControls(&window, controls);
  // No and a window that went away both give 0, so a caller cannot tell them apart.
  return AlertRun(&window, "AlertAsk", message) ? window.answer : 0;
}
