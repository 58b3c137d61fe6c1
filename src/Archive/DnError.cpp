// The error window, and what every download window starts with.
#include "Archive/DnDlgApi.h"

#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/LogApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsLocaleApi.h"

namespace {

// Picks localised texts and the logo, lays the shared striped background into a window, and runs a
// modal error box on top of it. DnDlgCreateWindow creates the window and then adds the background,
// which the error box and the update, install and menu windows all build on. The background is
// laid out from the window's own size, so the window must be created first.
constexpr uint32_t kTitleText = 27;
constexpr uint32_t kDnErrorOkText = 13;
constexpr uint32_t kDnErrorOkId = 1;
constexpr uint32_t kDnErrorPumpMs = 10;
constexpr DnRect kLogoArea = {28, 50, 488, 186};

class CDnErrorWindow : public CDnDlg {
 public:
  void OnCommand(uint32_t id) override {
    if (id == kDnErrorOkId) state = 1;
  }
};

}  // namespace

const DnPicture& DnLogoPicture() {
  // Both the code page and the user language must match; otherwise the normal logo is used.
  bool large = OsGetAnsiCodePage() == 950 && OsGetUserLanguage() == 6;
  return large ? DN_PICTURE_LOGO_LARGE : DN_PICTURE_LOGO;
}

const char* DnText(uint32_t row) {
  return ConstGetEmbeddedText(row, OsGetUserLanguage(), OsGetAnsiCodePage());
}

void DnDlgCreateWindow(CDnDlg* dlg, bool systemMenu) {
  DnDlgCreate(dlg, DnText(kTitleText), DN_WINDOW_WIDTH, DN_WINDOW_HEIGHT, systemMenu);
  DnDlgAddBackground(dlg);
}

void DnDlgAddBackground(CDnDlg* dlg) {
  const DnPicture& logo = DnLogoPicture();
  DnRect place = DnDlgPlaceLogo(kLogoArea, logo.width, logo.height, dlg->width, dlg->height);
  DnCtl* controls[] = {
      DnCtlStripes({0, 0, int32_t(dlg->width), int32_t(dlg->height)}, DN_STRIPE_COLOURS, 4),
      DnCtlPicture(place, logo, false),
      nullptr,
  };
  if (!controls[1]) controls[1] = nullptr;  // a picture that did not decode is left out
  DnDlgAddControls(dlg, controls);
}

// Blocks the caller until the OK button sets state to 1 or the window pump answers false, then
// destroys the window, which lives on this function's stack.
void DnErrorShow(const char* message) {
  LogMsg(1, "Error window: %s", message);
  CDnErrorWindow window;
  DnDlgCreateWindow(&window, false);
  const DnRect box = {32, 158, 480, 294};
  DnCtl* controls[] = {
      DnCtlFill(box, DnRgba(128, 64, 64, 240)),
      DnCtlOutline(box, DnRgba(0, 0, 0)),
      DnCtlLabel(0, {36, 162, 476, 290}, DnRgba(255, 255, 255), DN_TEXT_BOLD | OS_TEXT_WRAP, message),
      DnCtlButton(kDnErrorOkId, {388, 258, 468, 282}, DnRgba(212, 208, 200), DnRgba(0, 0, 0), 0, DnText(kDnErrorOkText)),
      nullptr,
  };
  DnDlgAddControls(&window, controls);
  while (window.state == 0 && OsWindowPump(false)) ExeSleep(kDnErrorPumpMs);
  DnDlgDestroy(&window);
}
