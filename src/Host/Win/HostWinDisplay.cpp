// Windows on a real display through SDL2, and the display's input turned into
// the same injected messages that headless tests make.
#include "Host/Win/HostWinInternal.h"

#include "Base/rtl/StrApi.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace hostwin {

namespace {

// Set when the X connection broke. The display library's default on such a
// break prints and ends the process from inside whatever call found it, with
// every thread of ours still running and its locks held; here the call
// returns instead (later calls on the dead connection do nothing) and the
// window layer tells the program at its next pump.
std::atomic<bool> s_lost{false};
// The connection whose break returns: SDL's, known once a window exists.
std::atomic<Display*> s_watched{nullptr};

void KeepRunningAfterIoError(Display*, void*) { s_lost.store(true); }

// Every break comes here first. One on another connection, or on SDL's while
// it is still being opened, cannot return into the program: the process ends
// at once with the status of a lost display, before the library's exit could
// run the exit list on a thread that holds the window layer's lock.
int OnIoError(Display* display) {
  if (display && display == s_watched.load()) return 0;
  static const char kLine[] = "HostWin: the display connection was lost while it was being opened; the program ends\n";
  const ssize_t written = write(2, kLine, sizeof kLine - 1);
  (void)written;
  _exit(HOST_WIN_EXIT_DISPLAY_LOST);
}

void WatchConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorExitHandler(info.info.x11.display, KeepRunningAfterIoError, nullptr);
  s_watched.store(info.info.x11.display);
  XSetIOErrorHandler(OnIoError);  // again: the library may have set its own meanwhile
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

HWin WinOf(uint32_t windowId) {
  SDL_Window* w = SDL_GetWindowFromID(windowId);
  return w ? reinterpret_cast<HWin>(SDL_GetWindowData(w, "xq")) : 0;
}

// Display scan codes (USB usages) to set-1 scan codes, bit 8 for extended.
struct ScanPair {
  uint16_t display;
  uint16_t scan;
};
constexpr ScanPair kScans[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_INSERT, 0x152}, {SDL_SCANCODE_HOME, 0x147}, {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_DELETE, 0x153}, {SDL_SCANCODE_END, 0x14F}, {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_RIGHT, 0x14D}, {SDL_SCANCODE_LEFT, 0x14B}, {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_UP, 0x148}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_KP_DIVIDE, 0x135}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x11C},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0x15D},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0x15B}, {SDL_SCANCODE_RCTRL, 0x11D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x138}, {SDL_SCANCODE_RGUI, 0x15C},
    {SDL_SCANCODE_LANG1, 0x72}, {SDL_SCANCODE_LANG2, 0x71},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
};

uint32_t ButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_MIDDLE: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return 5;
  }
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  HWin win = WinOf(e.windowID);
  if (!win) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: HostInjectFocus(win, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: HostInjectFocus(win, false); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      HostInjectSize(win, static_cast<uint32_t>(e.data1), static_cast<uint32_t>(e.data2));
      break;
    case SDL_WINDOWEVENT_MOVED: HostInjectMove(win, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_CLOSE: HostInjectClose(win); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: HostInjectShown(win, false); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: HostInjectShown(win, true); break;
    case SDL_WINDOWEVENT_LEAVE: HostInjectMouseLeave(win); break;
    case SDL_WINDOWEVENT_EXPOSED: HostWinInvalidate(win); break;
    default: break;
  }
}

}  // namespace

uint32_t ScanFromDisplay(uint32_t displayScan) {
  for (const ScanPair& p : kScans) {
    if (p.display == displayScan) return p.scan;
  }
  return 0;
}

bool DisplayOpen() {
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
  // Window surfaces stay plain memory: a GL context of the display library's
  // own on the drawing thread would shut out the graphics executor's.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  s_lost.store(false);
  s_watched.store(nullptr);
  XSetIOErrorHandler(OnIoError);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool DisplayLost() { return s_lost.load(); }

// The whole library goes, so that its message-bus connection is closed too.
void DisplayClose() { SDL_Quit(); }

void* DisplayCreateWindow(HWin win, const char* title, int32_t x, int32_t y, uint32_t width,
                          uint32_t height) {
  SDL_Window* w = SDL_CreateWindow(title, x, y, static_cast<int>(width), static_cast<int>(height),
                                   SDL_WINDOW_SHOWN);
  if (w) {
    SDL_SetWindowData(w, "xq", reinterpret_cast<void*>(win));
    WatchConnection(w);
    // The keyboard comes to the new window as it does to a desktop window
    // once it shows, also where no window manager hands the focus out.
    SDL_RaiseWindow(w);
    SDL_SetWindowInputFocus(w);
  }
  return w;
}

void DisplayDestroyWindow(void* window) { SDL_DestroyWindow(static_cast<SDL_Window*>(window)); }

void DisplayPresent(void* window, const uint8_t* pixels, uint32_t width, uint32_t height,
                    uint32_t stride) {
  SDL_Window* w = static_cast<SDL_Window*>(window);
  SDL_Surface* target = SDL_GetWindowSurface(w);
  if (!target || stride > INT_MAX) return;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(pixels), static_cast<int>(width), static_cast<int>(height), 24,
      static_cast<int>(stride), SDL_PIXELFORMAT_BGR24);
  if (!source) return;
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(w);
}

void DisplayMoveWindow(void* window, int32_t x, int32_t y) {
  SDL_SetWindowPosition(static_cast<SDL_Window*>(window), x, y);
}

void DisplayResizeWindow(void* window, uint32_t width, uint32_t height) {
  SDL_SetWindowSize(static_cast<SDL_Window*>(window), static_cast<int>(width), static_cast<int>(height));
}

void DisplaySetMinimized(void* window, bool minimized) {
  if (minimized) {
    SDL_MinimizeWindow(static_cast<SDL_Window*>(window));
  } else {
    SDL_RestoreWindow(static_cast<SDL_Window*>(window));
  }
}

bool DisplayScreenSize(uint32_t* width, uint32_t* height) {
  SDL_Rect r;
  if (SDL_GetDisplayBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
  *width = static_cast<uint32_t>(r.w);
  *height = static_cast<uint32_t>(r.h);
  return true;
}

void DisplayWarpCursor(int32_t x, int32_t y) { SDL_WarpMouseGlobal(x, y); }
void DisplayShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
void DisplaySetClipboard(const char* utf8) { SDL_SetClipboardText(utf8); }

void DisplayPump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        HWin win = WinOf(e.key.windowID);
        uint32_t scan = ScanFromDisplay(e.key.keysym.scancode);
        if (win && scan) HostInjectKey(win, scan & 0xFF, (scan & 0x100) != 0, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_TEXTINPUT: {
        HWin win = WinOf(e.text.windowID);
        wchar text[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        size_t n = StrUtf8ToUtf16(text, e.text.text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
        for (size_t i = 0; win && i < n; ++i) HostInjectChar(win, text[i], false);
        break;
      }
      case SDL_MOUSEMOTION:
        if (HWin win = WinOf(e.motion.windowID)) HostInjectMouseMove(win, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        HWin win = WinOf(e.button.windowID);
        uint32_t button = ButtonOf(e.button.button);
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (win && button < 5) {
          HostInjectButton(win, button, down, e.button.x, e.button.y, down && e.button.clicks == 2);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        HWin win = WinOf(e.wheel.windowID);
        int x, y;
        SDL_GetMouseState(&x, &y);
        int32_t delta = e.wheel.y * 120;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        if (win && delta) HostInjectWheel(win, delta, x, y);
        break;
      }
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        break;
      default:
        break;
    }
  }
}

bool DisplayPushKey(void* window, uint32_t scan, bool extended, bool down) {
  uint32_t wanted = scan | (extended ? 0x100 : 0);
  for (const ScanPair& p : kScans) {
    if (p.scan != wanted) continue;
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(p.display);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    return SDL_PushEvent(&e) == 1;
  }
  return false;
}

bool DisplayNative(void* window, void** display, uintptr_t* native) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *native = uintptr_t(info.info.x11.window);
  return true;
}

}  // namespace hostwin
