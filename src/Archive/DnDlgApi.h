#pragma once
// The download layer's own windows, shown before the game's graphics exist:
// a native window painted from a list of simple controls (buttons, options,
// labels, fills, bars, pictures), with keyboard focus, mouse hover and the
// painters they share. The alert window of the user interface is built on
// the same dialog and painters.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Os/OsWindowApi.h"

// ---- Colours and painting ------------------------------------------------------

// A colour as its bytes lie in the picture: blue, green, red, alpha.
constexpr uint32_t DnRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return b | g << 8 | r << 16 | a << 24;
}

struct DnRect {
  int32_t left, top, right, bottom;
};

// A paint pass over a 24-bit picture (rows of blue, green, red, no padding).
struct DnPaint {
  uint8_t* pixels;
  uint32_t width, height;
  COsWindow* window;  // for text; null when none is drawn
};
void DnDlgBeginPaint(DnPaint* paint, COsWindow* window, uint8_t* pixels, uint32_t width,
                     uint32_t height);
void DnDlgEndPaint(DnPaint* paint);
// Blends the colour with its alpha over the rectangle (clipped to the picture):
// (old x (255 - a) + new x a + 128) / 255 per channel.
void DnDlgBlendRect(DnPaint* paint, const DnRect& rect, uint32_t colour);

// A raised panel: the face, the top and left edges (light width) in the face
// plus the light change, the bottom and right edges (dark width) plus the dark
// change, each channel clamped to 0-255; all blended with the face's alpha.
void AlertPaintPanel(DnPaint* paint, uint32_t face, const DnRect& rect, int32_t lightWidth,
                     int32_t darkWidth, int32_t lightChange, int32_t darkChange);
// A blended outline of the given width inside the rectangle.
void AlertPaintOutline(DnPaint* paint, uint32_t colour, const DnRect& rect, int32_t width);
// A one-pixel rectangle with every other pixel set (a focus rectangle).
void AlertPaintDotted(DnPaint* paint, uint32_t colour, const DnRect& rect);

// ---- Pictures ------------------------------------------------------------------

// A compiled-in picture: DXT1 blocks compressed with CmpCompress.
struct DnPicture {
  uint32_t width, height;  // multiples of 4
  uint32_t compressedSize;
  const uint8_t* compressed;
  uint32_t dxtSize;  // (width / 4) x (height / 4) x 8
};
// One BC1 block to 16 pixels (blue, green, red, alpha; alpha 0 is transparent).
void DnDecodeBc1(const uint8_t block[8], uint32_t out[16]);

// ---- Controls ------------------------------------------------------------------

// Control flags.
constexpr uint32_t DN_CTL_BUTTON = 0x1;
constexpr uint32_t DN_CTL_DEFAULT = 0x4;     // the default look when no button is focused
constexpr uint32_t DN_CTL_HOVER = 0x8;       // tracks the mouse
constexpr uint32_t DN_CTL_FOCUSABLE = 0x10;
constexpr uint32_t DN_CTL_DEFAULT_LOOK = 0x20;
constexpr uint32_t DN_CTL_PRESSED = 0x40;
constexpr uint32_t DN_CTL_FOCUSED = 0x80;
constexpr uint32_t DN_CTL_HOT = 0x100;

// Text formats: the platform's placement bits, then style and size.
constexpr uint32_t DN_TEXT_BOLD = 0x20;
constexpr uint32_t DN_TEXT_UNDERLINE = 0x40;  // over bold
constexpr uint32_t DN_TEXT_SIZE18 = 0x80;
constexpr uint32_t DN_TEXT_SIZE22 = 0x100;

enum DnCtlKind : uint32_t {
  DN_CTL_KIND_BUTTON, DN_CTL_KIND_OPTION, DN_CTL_KIND_LABEL, DN_CTL_KIND_FILL,
  DN_CTL_KIND_OUTLINE, DN_CTL_KIND_PROGRESS, DN_CTL_KIND_PERCENT, DN_CTL_KIND_STRIPES,
  DN_CTL_KIND_PICTURE, DN_CTL_KIND_MULTIPLY, DN_CTL_KIND_SHINE, DN_CTL_KIND_LINK,
};

struct DnCtl {
  DnCtlKind kind;
  uint8_t* data;  // owned: text (terminated), a 32-bit value, colours or DXT1 blocks
  uint32_t dataSize;
  uint32_t flags;
  uint32_t id;  // 0 for decorations
  DnRect rect;
  int32_t width, height;
  uint32_t colour1, colour2;  // per kind; colour2 is the format of labels
  uint32_t extra;             // the option's format, the shine's base colour
  uint32_t pictureWidth, pictureHeight;
};

// Each control is made on the heap with the caller's file and line.
DnCtl* DnCtlButtonAt(uint32_t id, const DnRect& rect, uint32_t face, uint32_t textColour,
                     uint32_t extraFlags, const char* caption, const char* file, unsigned line);
DnCtl* DnCtlOptionAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t focusedColour,
                     uint32_t format, uint32_t extraFlags, const char* text, const char* file,
                     unsigned line);
DnCtl* DnCtlLabelAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t format,
                    const char* text, const char* file, unsigned line);
// A web link: its text underlined (format + DN_TEXT_UNDERLINE), in the hover
// colour while the mouse is over it, a dotted rectangle round the text while
// focused; a button that tracks the mouse and takes the focus.
DnCtl* DnCtlLinkAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t hoverColour,
                   uint32_t format, const char* text, const char* file, unsigned line);
DnCtl* DnCtlFillAt(const DnRect& rect, uint32_t colour, const char* file, unsigned line);
DnCtl* DnCtlOutlineAt(const DnRect& rect, uint32_t colour, const char* file, unsigned line);
DnCtl* DnCtlProgressAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t value,
                       const char* file, unsigned line);
DnCtl* DnCtlPercentAt(uint32_t id, const DnRect& rect, uint32_t barColour, uint32_t textColour,
                      uint32_t value, const char* file, unsigned line);
// An empty colour list is a fatal assertion.
DnCtl* DnCtlStripesAt(const DnRect& rect, const uint32_t* colours, uint32_t count,
                      const char* file, unsigned line);
// Null when the picture's data does not decompress to its blocks (logged).
DnCtl* DnCtlPictureAt(const DnRect& rect, const DnPicture& picture, bool multiply,
                      const char* file, unsigned line);
DnCtl* DnCtlShineAt(uint32_t id, const DnRect& rect, uint32_t bright, uint32_t low, uint32_t base,
                    int32_t position, const char* file, unsigned line);
#define DnCtlButton(...) DnCtlButtonAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlOption(...) DnCtlOptionAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlLabel(...) DnCtlLabelAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlLink(...) DnCtlLinkAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlFill(...) DnCtlFillAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlOutline(...) DnCtlOutlineAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlProgress(...) DnCtlProgressAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlPercent(...) DnCtlPercentAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlStripes(...) DnCtlStripesAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlPicture(...) DnCtlPictureAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define DnCtlShine(...) DnCtlShineAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
void DnCtlDestroy(DnCtl* ctl);
// Replaces the control's data with a copy.
void DnCtlSetData(DnCtl* ctl, const void* data, uint32_t size);
// flags = (flags & ~mask) | (value & mask).
void AlertCtlSetFlags(DnCtl* ctl, uint32_t value, uint32_t mask);
// Draws the control by its kind.
class CDnDlg;
void DnCtlPaint(CDnDlg* dlg, DnPaint* paint, DnCtl* ctl);

// The striped background of every download window: stripes two pixels wide.
extern const uint32_t DN_STRIPE_COLOURS[4];

// ---- The dialog ----------------------------------------------------------------

constexpr uint32_t DN_DLG_FONTS = 9;  // heights 15, 18, 22 x normal, bold, underlined
constexpr uint32_t DN_HOVER_MS = 500;

enum DnFocusMove { DN_FOCUS_NONE, DN_FOCUS_FORWARD, DN_FOCUS_BACKWARD };

class CDnDlg : public COsWindow {
 public:
  ~CDnDlg() override;
  void OnIdle() override;
  void OnInput(const OsInputRecord& record) override;
  void OnPaint(uint8_t* pixels, uint32_t width) override;
  // A close request that reaches the dialog; the platform itself destroys a
  // window whose close box is pressed, so the window's pump then answers 0.
  virtual void OnCloseRequest() {}
  // A control with this id was activated.
  virtual void OnCommand(uint32_t id) { (void)id; }

  Array<DnCtl*> controls{64};
  bool redraw = false;
  uint32_t fonts[DN_DLG_FONTS] = {};
  uint32_t state = 0;  // for the concrete windows
  uint32_t width = 0, height = 0;
  DnCtl* hot = nullptr;  // under the mouse
  bool hovering = false;  // the hover timer runs
};

void DnDlgCreate(CDnDlg* dlg, const char* title, uint32_t width, uint32_t height, bool systemMenu);
void DnDlgDestroy(CDnDlg* dlg);
// Appends the controls (a null ends the list), then lets the focus settle
// without moving it.
void DnDlgAddControls(CDnDlg* dlg, DnCtl* const* controls);
void DnDlgClearControls(CDnDlg* dlg);
// The control with the id takes a copy of the data; none with it is a fatal assertion.
void DnDlgSetData(CDnDlg* dlg, uint32_t id, const void* data, uint32_t size);
void DnDlgSetText(CDnDlg* dlg, uint32_t id, const char* text);
void DnDlgSetValue(CDnDlg* dlg, uint32_t id, uint32_t value);
DnCtl* DnDlgFindControl(CDnDlg* dlg, uint32_t id);
// The last control containing the point (left <= x < right, top <= y < bottom).
DnCtl* DnDlgControlAt(CDnDlg* dlg, int32_t x, int32_t y);
// Marks the control pressed (none: nothing) and asks for a redraw.
void DnDlgPressControl(CDnDlg* dlg, DnCtl* ctl);
// The focus step: moves the focus among the focusable controls and gives the
// default look to the focused button, else to the first default button.
void DnDlgMoveFocus(CDnDlg* dlg, DnFocusMove move);
// The control's command when it is pressed and has an id; then nothing stays pressed.
void DnDlgActivate(CDnDlg* dlg, DnCtl* ctl);
// The picture's rectangle centred in `rect` and kept inside the window.
DnRect DnDlgPlaceLogo(const DnRect& rect, uint32_t pictureWidth, uint32_t pictureHeight,
                      uint32_t windowWidth, uint32_t windowHeight);
// The font of a text format.
uint32_t DnDlgFontOf(uint32_t format);

// The operations the alert window shares: the idle (redraws when asked) and
// the paint (every control in list order).
void AlertWindowIdle(CDnDlg* dlg);
void AlertWindowPaint(CDnDlg* dlg, uint8_t* pixels, uint32_t width);

// ---- The download windows ------------------------------------------------------

// The compiled-in pictures (their artwork is made by tools/pictures).
extern const DnPicture DN_PICTURE_LOGO;        // 460 x 136
extern const DnPicture DN_PICTURE_LOGO_LARGE;  // 512 x 360, for the traditional Chinese script
extern const DnPicture DN_PICTURE_BAND;        // 512 x 84
extern const DnPicture DN_PICTURE_FOLDER;      // 16 x 16
extern const DnPicture DN_PICTURE_CORNER;      // 80 x 64
// The logo for the user: the large one when the ANSI code page is 950 and the
// user's language is 6.
const DnPicture& DnLogoPicture();

constexpr uint32_t DN_WINDOW_WIDTH = 512;
constexpr uint32_t DN_WINDOW_HEIGHT = 360;
// A compiled-in text (0-71) in the user's language where the code page can show it.
const char* DnText(uint32_t row);
// Creates a download window of 512 x 360 with the product title and adds its
// background: the striped background over the whole window and the logo
// centred in (28, 50)-(488, 186).
void DnDlgCreateWindow(CDnDlg* dlg, bool systemMenu);
void DnDlgAddBackground(CDnDlg* dlg);

// ---- The error window ----------------------------------------------------------

// Shows the message in the error window until OK is pressed or the window is closed.
void DnErrorShow(const char* message);
