#pragma once
// Windows and per-thread message queues, as the platform's input layer and the
// native dialog windows use them. A window belongs to the thread that created
// it; its messages are posted to that thread's queue and handed to the
// window's procedure by HostDispatchMessage on that thread. Each window keeps
// a 24-bit back buffer that the owner presents into.
//
// Headless by default: input comes from the injection calls below. When a
// display exists (DISPLAY or WAYLAND_DISPLAY set) the windows of the thread
// that created the first window are also shown on screen, and the display's
// input is turned into the same messages.
#include "Base/rtl/BaseTypesApi.h"

// A window handle: never reused within a run, so a stale handle is refused
// instead of reaching another window. 0 is no window.
using HWin = uintptr_t;

// ---- Message numbers ------------------------------------------------------------
// The values are the platform's, since message records carry them.
constexpr uint32_t HOST_MSG_CREATE = 0x0001;          // lParam: the creation parameter
constexpr uint32_t HOST_MSG_DESTROY = 0x0002;
constexpr uint32_t HOST_MSG_MOVE = 0x0003;            // lParam: x | y << 16 (signed 16 bits each)
constexpr uint32_t HOST_MSG_SIZE = 0x0005;            // lParam: width | height << 16
constexpr uint32_t HOST_MSG_ACTIVATE = 0x0006;        // wParam low word: 0 inactive, 1 active
constexpr uint32_t HOST_MSG_SETFOCUS = 0x0007;
constexpr uint32_t HOST_MSG_KILLFOCUS = 0x0008;
constexpr uint32_t HOST_MSG_PAINT = 0x000F;
constexpr uint32_t HOST_MSG_CLOSE = 0x0010;
constexpr uint32_t HOST_MSG_QUIT = 0x0012;            // wParam: the exit code
constexpr uint32_t HOST_MSG_ERASEBKGND = 0x0014;
constexpr uint32_t HOST_MSG_ACTIVATEAPP = 0x001C;     // wParam: non-zero when activated
constexpr uint32_t HOST_MSG_SETCURSOR = 0x0020;
constexpr uint32_t HOST_MSG_DISPLAYCHANGE = 0x007E;   // wParam: bits per pixel; lParam: width | height << 16
constexpr uint32_t HOST_MSG_NCHITTEST = 0x0084;
constexpr uint32_t HOST_MSG_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t HOST_MSG_KEYDOWN = 0x0100;         // wParam: virtual key; lParam: key bits
constexpr uint32_t HOST_MSG_KEYUP = 0x0101;
constexpr uint32_t HOST_MSG_CHAR = 0x0102;            // wParam: 16-bit character; lParam: key bits
constexpr uint32_t HOST_MSG_SYSKEYDOWN = 0x0104;
constexpr uint32_t HOST_MSG_SYSKEYUP = 0x0105;
constexpr uint32_t HOST_MSG_SYSCHAR = 0x0106;         // wParam: the character typed with Alt
constexpr uint32_t HOST_MSG_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t HOST_MSG_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t HOST_MSG_IME_COMPOSITION = 0x010F;
constexpr uint32_t HOST_MSG_SYSCOMMAND = 0x0112;      // wParam: the command
constexpr uint32_t HOST_MSG_TIMER = 0x0113;           // wParam: the timer id
constexpr uint32_t HOST_MSG_MOUSEMOVE = 0x0200;       // lParam: client x | y << 16
constexpr uint32_t HOST_MSG_LBUTTONDOWN = 0x0201;
constexpr uint32_t HOST_MSG_LBUTTONUP = 0x0202;
constexpr uint32_t HOST_MSG_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t HOST_MSG_RBUTTONDOWN = 0x0204;
constexpr uint32_t HOST_MSG_RBUTTONUP = 0x0205;
constexpr uint32_t HOST_MSG_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t HOST_MSG_MBUTTONDOWN = 0x0207;
constexpr uint32_t HOST_MSG_MBUTTONUP = 0x0208;
constexpr uint32_t HOST_MSG_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t HOST_MSG_MOUSEWHEEL = 0x020A;      // wParam high word: delta; lParam: client x, y
constexpr uint32_t HOST_MSG_XBUTTONDOWN = 0x020B;     // wParam high word: 1 first, 2 second extra button
constexpr uint32_t HOST_MSG_XBUTTONUP = 0x020C;
constexpr uint32_t HOST_MSG_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t HOST_MSG_CAPTURECHANGED = 0x0215;
constexpr uint32_t HOST_MSG_DEVICECHANGE = 0x0219;
constexpr uint32_t HOST_MSG_IME_SETCONTEXT = 0x0281;
constexpr uint32_t HOST_MSG_IME_NOTIFY = 0x0282;
constexpr uint32_t HOST_MSG_MOUSELEAVE = 0x02A3;
constexpr uint32_t HOST_MSG_APP = 0x8000;             // first program-defined message

constexpr uint32_t HOST_SC_MAXIMIZE = 0xF030;         // system commands (wParam of SYSCOMMAND)
constexpr uint32_t HOST_SC_CLOSE = 0xF060;
constexpr uint32_t HOST_SC_KEYMENU = 0xF100;          // lParam: the key typed with Alt, 0 for Alt alone
constexpr uint32_t HOST_SIZE_MAXIMIZED = 2;           // wParam of HOST_MSG_SIZE

// Key message lParam bits: the scan code in bits 16 to 23, and the flags.
constexpr uint32_t HOST_KEY_EXTENDED = 1u << 24;
constexpr uint32_t HOST_KEY_ALT_DOWN = 1u << 29;
constexpr uint32_t HOST_KEY_WAS_DOWN = 1u << 30;      // a repeat
constexpr uint32_t HOST_KEY_RELEASED = 1u << 31;

// Virtual keys this layer itself needs to name.
constexpr uint32_t HOST_VK_SHIFT = 0x10;
constexpr uint32_t HOST_VK_CONTROL = 0x11;
constexpr uint32_t HOST_VK_MENU = 0x12;  // Alt
constexpr uint32_t HOST_VK_CAPITAL = 0x14;
constexpr uint32_t HOST_VK_F10 = 0x79;

// ---- Windows --------------------------------------------------------------------

using HostWinProc = intptr_t (*)(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr uint32_t HOST_WIN_SYSMENU = 1;  // the window offers the system menu (close)

struct HostWinDesc {
  const char* title;     // UTF-8; null is empty
  int32_t x, y;          // screen position of the client area
  uint32_t width, height;  // client size, at least 1 each
  uint32_t flags;
  HostWinProc proc;
  intptr_t createParam;  // lParam of the HOST_MSG_CREATE message
};

// Creates the window on the calling thread and sends HOST_MSG_CREATE to its
// procedure before returning. A back buffer of the client size, black at
// first, is made at once. 0 when the size is 0 or the procedure is null.
HWin HostWinCreate(const HostWinDesc* desc);
// Sends HOST_MSG_DESTROY, releases the capture and the timers of the window
// and forgets it; its queued messages are dropped. false for a window that
// does not exist (already destroyed, or never was).
bool HostWinDestroy(HWin win);
bool HostWinIsWindow(HWin win);
void HostWinSetUserData(HWin win, intptr_t value);
intptr_t HostWinGetUserData(HWin win);  // 0 for no window

// Client rectangle on the screen. false for no window.
bool HostWinGetRect(HWin win, int32_t* x, int32_t* y, uint32_t* width, uint32_t* height);
// Moves the window (client origin in screen coordinates), keeping its size.
bool HostWinMove(HWin win, int32_t x, int32_t y);
bool HostWinClientToScreen(HWin win, int32_t* x, int32_t* y);
void HostWinSetMinimized(HWin win, bool minimized);
bool HostWinIsMinimized(HWin win);
// Whether the program shows nothing: windows are on the display and every one
// of them is minimised or hidden there. False without a display.
bool HostWinAllHidden();

// The screen: the display's size when one is used, else a fixed 1024 x 768
// (a test may change it).
void HostScreenSize(uint32_t* width, uint32_t* height);
void HostTestSetScreenSize(uint32_t width, uint32_t height);

// Copies a picture of the client size into the window's back buffer and
// shows it on the display when there is one. `pixels` are rows of 3-byte
// blue, green, red, top row first, `stride` bytes apart.
bool HostWinPresent(HWin win, const uint8_t* pixels, uint32_t stride);
// The back buffer as last presented: width × 3 bytes per row, no padding.
// Null for no window; valid until the window is destroyed or presented again.
// A frame deferred on the calling thread is presented into it first.
const uint8_t* HostWinBackBuffer(HWin win, uint32_t* width, uint32_t* height);
// A present whose picture its owner keeps until someone reads it: a device
// drawing offscreen would otherwise copy every frame out of its context for
// a back buffer nothing may read. `fill` presents the kept frame into the
// window (HostWinPresent); HostWinBackBuffer calls it when asked on the
// thread that deferred (the only one the owner's context is current on).
// A present, a new size or HostWinTakeDeferred ends the deferral. false for
// no window or no fill.
using HostWinDeferredFill = void (*)(HWin win, void* owner);
bool HostWinDeferPresent(HWin win, HostWinDeferredFill fill, void* owner);
// Ends the window's deferral to `owner`: true when its frame was still
// unread, which the owner should then present before it lets the frame go.
bool HostWinTakeDeferred(HWin win, void* owner);

// Marks the window for a paint: HOST_MSG_PAINT is produced, once, when the
// queue has nothing else. Validate clears the mark (the start of a paint).
void HostWinInvalidate(HWin win);
void HostWinValidate(HWin win);

// Default handling: HOST_MSG_CLOSE destroys the window; SC_CLOSE posts
// HOST_MSG_CLOSE. Everything else gives 0.
intptr_t HostDefWindowProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The window procedure called at once on the calling thread (the window's).
intptr_t HostSendMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Message queues -------------------------------------------------------------

struct HostMsg {
  HWin win;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t timeMs;
};

// Posts to the queue of the window's thread; any thread may post. false for
// no window or a full queue (65,536 messages: a thread that no longer reads
// its queue cannot exhaust memory).
bool HostPostMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts HOST_MSG_QUIT to the calling thread's queue: it is taken once no other
// posted message waits.
void HostPostQuitMessage(uint32_t exitCode);
// The calling thread's next message, in this order: posted and input messages,
// the quit message, a paint, then a due timer. Peek returns false when none
// waits; with `remove` false the message stays. Get waits for one and returns
// false for the quit message.
bool HostPeekMessage(HostMsg* msg, bool remove);
bool HostGetMessage(HostMsg* msg);
// Calls the window's procedure; nothing for a window that is gone or belongs
// to another thread.
intptr_t HostDispatchMessage(const HostMsg* msg);
// Timers post HOST_MSG_TIMER with the id every period (at most one waiting).
bool HostSetTimer(HWin win, uint32_t id, uint32_t periodMs);
bool HostKillTimer(HWin win, uint32_t id);

// ---- Mouse and keys -------------------------------------------------------------

// Capture: the window that gets the mouse while buttons are held. A window
// that loses it receives HOST_MSG_CAPTURECHANGED at once.
HWin HostSetCapture(HWin win);  // the previous capture
void HostReleaseCapture();
HWin HostGetCapture();
// Asks for one HOST_MSG_MOUSELEAVE when the mouse leaves the window.
bool HostTrackMouseLeave(HWin win);

// The cursor in screen coordinates; its clipping rectangle (the screen).
bool HostCursorGetPos(int32_t* x, int32_t* y);
bool HostCursorSetPos(int32_t x, int32_t y);
bool HostCursorGetClip(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
int HostCursorShow(bool show);  // the display count after the change

// Key state by virtual key, kept from the key messages made here.
bool HostKeyIsDown(uint32_t vk);
bool HostKeyIsToggled(uint32_t vk);  // Caps Lock, Num Lock, Scroll Lock
// The US keyboard layout: a set-1 scan code (bit 8: extended) to its virtual
// key (the generic Shift, Control and Alt keys), a virtual key to its scan
// code, and the unshifted character of a virtual key. 0 when there is none.
uint32_t HostKeyScanToVk(uint32_t scan);
uint32_t HostKeyVkToScan(uint32_t vk);
uint32_t HostKeyVkToChar(uint32_t vk);

// ---- Injected input -------------------------------------------------------------
// Each call makes the messages the keyboard, mouse or window manager would and
// posts them to the window's thread, keeping key, cursor and size state.

// A key by set-1 scan code: KEYDOWN / KEYUP, or SYSKEYDOWN / SYSKEYUP while
// Alt is held without Ctrl (and for Alt and F10 themselves).
bool HostInjectKey(HWin win, uint32_t scan, bool extended, bool down);
bool HostInjectChar(HWin win, char16_t ch, bool repeat);
bool HostInjectMouseMove(HWin win, int32_t x, int32_t y);
// Button 0 left, 1 middle, 2 right, 3 and 4 the extra buttons.
bool HostInjectButton(HWin win, uint32_t button, bool down, int32_t x, int32_t y, bool doubleClick);
bool HostInjectWheel(HWin win, int32_t delta, int32_t x, int32_t y);
bool HostInjectMouseLeave(HWin win);
// Gain: ACTIVATEAPP 1, ACTIVATE 1, SETFOCUS. Loss: KILLFOCUS, ACTIVATE 0, ACTIVATEAPP 0.
bool HostInjectFocus(HWin win, bool gained);
// Resizes the back buffer (black) and posts HOST_MSG_SIZE.
bool HostInjectSize(HWin win, uint32_t width, uint32_t height);
bool HostInjectMove(HWin win, int32_t x, int32_t y);
// The display minimised or hid the window (false), or showed or restored it
// (true). Only HostWinAllHidden reads it: the window's own minimised flag is
// the program's.
bool HostInjectShown(HWin win, bool shown);
bool HostInjectClose(HWin win);
// Alt with a key: SYSKEYDOWN, SYSCHAR with the key's character, SYSCOMMAND
// key menu with that character (Enter: '\r'; 0 for Alt pressed and released
// alone), then the releases.
bool HostInjectAltKey(HWin win, uint32_t scan);

// ---- Window shape and the desktop ---------------------------------------------------
// Styles are the platform's numbers; headless they are only kept (and give the
// frame sizes below). Shown on a display, pop-up + top-most is full screen.
constexpr uint32_t HOST_WS_POPUP = 0x80000000u;
constexpr uint32_t HOST_WS_VISIBLE = 0x10000000u;
constexpr uint32_t HOST_WS_MINIMIZE = 0x20000000u;
constexpr uint32_t HOST_WS_CAPTION = 0x00C00000u;
constexpr uint32_t HOST_WS_SYSMENU = 0x00080000u;
constexpr uint32_t HOST_WS_OVERLAPPEDWINDOW = 0x00CF0000u;

struct HostWinRect {
  int32_t left, top, right, bottom;
};

bool HostWinSetStyle(HWin win, uint32_t style, bool topMost);
uint32_t HostWinGetStyle(HWin win);   // 0 for no window
bool HostWinIsTopMost(HWin win);
// The frame around the client area that a style gives: left, top, right, bottom.
HostWinRect HostWinFrameOf(uint32_t style);
// Places the client area (screen coordinates) and sizes it (at least 1 x 1;
// the back buffer is made again, black, when the size changes); the window's
// procedure hears MOVE and SIZE at once, as for a move by the program.
bool HostWinSetClientRect(HWin win, int32_t x, int32_t y, uint32_t width, uint32_t height);
bool HostWinSetText(HWin win, const char* utf8);
// Copies at most size - 1 bytes and terminates; the full length, or 0 for no window.
size_t HostWinGetText(HWin win, char* out, size_t size);
bool HostWinShow(HWin win, bool show);
bool HostWinIsVisible(HWin win);

// The desktop's work area (the screen less the panels; the whole screen
// headless unless a test sets it) and the display's mode. A test that changes
// the mode makes every window hear HOST_MSG_DISPLAYCHANGE (posted).
HostWinRect HostWorkArea();
void HostTestSetWorkArea(const HostWinRect* area);  // null: the whole screen again
struct HostDisplayMode {
  uint32_t width, height, bitsPerPixel, refreshRate;
};
HostDisplayMode HostGetDisplayMode();
void HostTestSetDisplayMode(const HostDisplayMode& mode);

// ---- Cursor images --------------------------------------------------------------
// A 32 x 32 cursor: the AND mask (32 rows of 4 bytes, most significant bit
// first; 1 keeps the screen) and colour pixels of 16 or 32 bits, top row
// first. 0 when the arguments are wrong.
using HCursorImage = uintptr_t;
constexpr uint32_t HOST_CURSOR_SIZE = 32;
struct HostCursorDesc {
  uint8_t andMask[HOST_CURSOR_SIZE * HOST_CURSOR_SIZE / 8];
  uint32_t bitsPerPixel;        // 16 or 32
  const void* pixels;           // HOST_CURSOR_SIZE rows of HOST_CURSOR_SIZE * bits / 8 bytes
  int32_t hotX, hotY;
};
HCursorImage HostCursorCreate(const HostCursorDesc* desc);
bool HostCursorDestroy(HCursorImage cursor);
// A copy of a live cursor's description (pixels in `pixels`, 4096 bytes at most).
bool HostCursorRead(HCursorImage cursor, HostCursorDesc* out, uint8_t pixels[4096]);
// The cursor shown now (0: none) and the class cursor of a window.
void HostCursorSetShape(HCursorImage cursor);
HCursorImage HostCursorGetShape();
bool HostWinSetClassCursor(HWin win, HCursorImage cursor);
HCursorImage HostWinGetClassCursor(HWin win);
// Keeps the cursor inside the rectangle; null releases it (the screen again,
// as HostCursorGetClip reports).
void HostCursorSetClip(const HostWinRect* rect);

// ---- Accessibility -------------------------------------------------------------
// The sticky-keys settings' flag word; Linux has no such hotkey, so the word
// is 0 unless a test sets it.
constexpr uint32_t HOST_STICKYKEYS_HOTKEY = 0x4;
uint32_t HostStickyKeysGet();
void HostStickyKeysSet(uint32_t flags);

// ---- Display --------------------------------------------------------------------

// Whether windows are shown on a display. Decided when the first window is
// created (while no window exists it may be asked again).
bool HostWinHasDisplay();
// Sends a key through the display's own event queue, so that it comes back
// as the display's input does. false without a display.
bool HostWinDisplayPushKey(HWin win, uint32_t scan, bool extended, bool down);
// Test seam: forget the display decision (and a lost display); no window may exist.
void HostWinTestResetDisplay();

// A display connection that breaks (the display server went away) is not the
// end of the process: the procedure set here is called once, from the next
// message pump of the display thread and outside every lock of this layer,
// and from then on the windows live on unseen, as headless ones do.
// A break while SDL is still opening the connection (before the first window
// is up) cannot be returned from: the process then ends at once with this
// status, writing one line to the standard error.
constexpr int HOST_WIN_EXIT_DISPLAY_LOST = 2;
using HostWinDisplayLostFn = void (*)();
void HostWinSetDisplayLostProc(HostWinDisplayLostFn proc);  // null: none
// Whether the display connection broke.
bool HostWinDisplayLost();
// Test seam: the display connection breaks now; the next message pump of any
// thread reports it, with or without a display.
void HostWinTestLoseDisplay();

// Posts HOST_MSG_CLOSE to every window, as a window manager closing them all
// would. Any thread.
void HostWinPostCloseAll();
// The newest window that is shown (0: none), where a user's input lands: the
// game window, or a dialog opened over it. Any thread.
HWin HostWinNewestShown();

// ---- Input fed from a file ------------------------------------------------------
// A run without a display takes its input from the file named in XQ_INPUT,
// read as it grows (a driving script appends to it), one action a line, each
// injected into the newest shown window:
//   key SCAN       press and release (set-1 scan code, 0x.. or decimal;
//                  bit 8 marks an extended key)
//   down SCAN, up SCAN   press or release alone
//   text WORDS     each character typed (the rest of the line)
//   click X Y      the left button pressed and released at a client point
//   focus          the window gains the focus
//   close          the window is closed, as by its close button
// '#' starts a comment. A bad line is logged with its number and skipped;
// a line waits (polled every 20 ms) until a window is shown. Without the
// variable nothing is read.
constexpr const char* HOST_WIN_INPUT_VARIABLE = "XQ_INPUT";
void HostWinFeedFromEnvironment();
// Stops the reading (before the windows go); the lines not yet read are not.
void HostWinFeedStop();
// One line's action, as the feed applies it to `win`; false for a bad line.
bool HostWinFeedApply(HWin win, const char* line);
// Test seam: wakes every thread waiting for a message, so that it looks at
// its timers again (after a test moved the clock).
void HostWinTestWake();

// ---- Clipboard ------------------------------------------------------------------

// A text store, shared with the display's clipboard when there is one.
// Get copies at most size − 1 units and terminates; returns the full length.
bool HostClipboardSetText(const wchar* text);
size_t HostClipboardGetText(wchar* out, size_t size);
