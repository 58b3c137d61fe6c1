#pragma once
// Native windows for the time before the game's graphics exist (update,
// repair and install windows, error boxes): each window's owner paints the
// whole client area into an off-screen 24-bit picture, with fonts and
// one-line text drawing from this module, and gets the window's mouse,
// keyboard and timer input as input records.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Os/OsInputApi.h"

// The owner of a window. Destroying it frees its slot.
class COsWindow {
 public:
  COsWindow() = default;
  COsWindow(const COsWindow&) = delete;
  COsWindow& operator=(const COsWindow&) = delete;
  virtual ~COsWindow();
  // Called by the pump when no message waits.
  virtual void OnIdle() {}
  virtual void OnInput(const OsInputRecord& record) { (void)record; }
  // Paints the whole client area: rows of blue, green, red, `width` pixels
  // (a multiple of 4, so rows have no padding), top row first.
  virtual void OnPaint(uint8_t* pixels, uint32_t width) {
    (void)pixels;
    (void)width;
  }
  int32_t Slot() const { return m_slot; }

 private:
  friend struct OsWindowAccess;
  int32_t m_slot = -1;
};

struct OsRect {
  int32_t left, top, right, bottom;
};

// Text format bits of OsWindowDrawText.
constexpr uint32_t OS_TEXT_CENTER = 0x1;
constexpr uint32_t OS_TEXT_RIGHT = 0x2;
constexpr uint32_t OS_TEXT_VCENTER = 0x4;
constexpr uint32_t OS_TEXT_BOTTOM = 0x8;
constexpr uint32_t OS_TEXT_WRAP = 0x10;

// Takes a slot (a free one first), rounds the client size up to multiples of
// 4 and creates the window centred on the screen. The title is 8-bit text in
// the ANSI code page. Returns the object.
COsWindow* OsWindowCreate(COsWindow* object, const char* title, uint32_t width, uint32_t height,
                          bool systemMenu);
// Frees the picture and the fonts, destroys the window and frees the slot;
// destroying during a paint is a fatal assertion. Nothing for an object
// without a slot.
void OsWindowDestroy(COsWindow* object);
// Destroys the window only; the object keeps its slot. 0 when there was no window.
int OsWindowClose(COsWindow* object);
// 0 when no slot has a window, or once a stop was asked (OsStopRequest).
// Else, when no message waits, every window's
// owner gets its idle call and, without `wait`, the result is 1 at once;
// then one message is taken (waiting for it) and dispatched.
int OsWindowPump(bool wait);
// Whether a message waits for any window of the thread (timers included).
bool OsWindowMessageWaits();
// Whether windows are shown on a display: without one (headless runs) no
// player can answer a window, and a loop that waits for one never ends.
bool OsWindowHasDisplay();
void OsWindowSetTimer(COsWindow* object, uint32_t periodMs);
void OsWindowKillTimer(COsWindow* object);
// Paints the window at once.
void OsWindowRedraw(COsWindow* object);

// Fonts: a height as for HostFontCreate (below 0 the character height), bold
// and underline. Returns the font's index.
uint32_t OsWindowAddFont(COsWindow* object, int32_t height, bool bold, bool underlined);
// The absolute height the font was made with; a bad index is a fatal assertion.
uint32_t OsWindowFontHeight(COsWindow* object, uint32_t font);
// 0 when the code-page group or the user language is 0; else 1 for heights up
// to 11, 2 up to 17, 3 above.
uint32_t OsWindowFontClass(COsWindow* object, uint32_t font);
// Width in pixels of 8-bit text, at most the client width; 0 outside a paint
// or for a bad index.
uint32_t OsWindowTextWidth(COsWindow* object, uint32_t font, const char* text);
struct OsTextSize {
  uint32_t width, height;
};
inline OsTextSize OsWindowMeasureText(COsWindow* object, uint32_t font, const char* text) {
  return {OsWindowTextWidth(object, font, text), OsWindowFontHeight(object, font)};
}
// Draws one line of 8-bit text (up to the first line feed) during a paint.
// `colour` is blue | green << 8 | red << 16. With OS_TEXT_WRAP a line too wide
// is cut at the last space that fits; `next` (optional) gets the text after
// the drawn part, its spaces and one line feed skipped.
void OsWindowDrawText(COsWindow* object, uint32_t font, uint32_t colour, const OsRect* rect,
                      uint32_t format, const char* text, const char** next);

// The most recently created native window still open (the owner of system dialogs).
HWin OsWindowLastHandle();
HWin OsWindowHandle(COsWindow* object);

void OsCenterWindow(HWin win);
void OsMinimizeWindow(HWin win);
void OsRestoreWindow(HWin win);

// The button-face colour every paint starts from.
constexpr uint32_t OS_WINDOW_FACE = 0xF0F0F0;
