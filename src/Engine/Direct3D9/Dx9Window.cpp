// The game window: its creation, procedure, style and placement, the hardware
// cursor, the sticky-keys hotkey, and the monitor helpers.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Image/ImgApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <cstring>

// Runs the game window from creation to destruction and turns its messages into device options and
// mode changes. Creation passes the device pointer to the procedure, which keeps it in the
// window's user data and finds it there for later messages. Placement has a fixed order: the style
// sets the border sizes, Dx9PlaceWindow uses them to compute the rectangle, and Dx9MoveWindow
// applies it. In the options, 6 and 7 hold the position, 10 and 11 the size. Moves by the user
// flow back into the same options, except while an apply is running.
Dx9ImeProcs g_dx9Ime = {};

namespace {

constexpr uint32_t kStyleFree = HOST_WS_OVERLAPPEDWINDOW;
constexpr uint32_t kStyleFullScreen = HOST_WS_POPUP | HOST_WS_SYSMENU;
constexpr intptr_t kHitClient = 1;
constexpr uint32_t kSizeMinimized = 1;

// Returned by the input method's initialize and handed back on attach and detach; 0 when no such
// procedure is installed.
uintptr_t g_imeState = 0;

const DdiCallbacks& Dx9WindowCb() { return Dx9Callbacks(); }

int32_t Width(const HostWinRect& r) { return r.right - r.left; }
int32_t Height(const HostWinRect& r) { return r.bottom - r.top; }
// Sign-extends the word, because a window can lie left of or above the origin: 0xFFF6 gives -10,
// not 65526.
int32_t Lo16(intptr_t v) { return int16_t(uint16_t(uintptr_t(v) & 0xFFFF)); }
int32_t Hi16(intptr_t v) { return int16_t(uint16_t(uintptr_t(v) >> 16 & 0xFFFF)); }

// Used for changes that arrive through window messages and passes 1 as the last argument.
// Dx9PlaceWindow stores its computed values with 0 there.
void StoreMarked(const Dx9Device* device, uint32_t option, uint32_t value) {
  Dx9WindowCb().deviceSetOption(device->index, device->mode, option, value, 1);
}

// Converts position and size into edges, as the clip call expects. If the rectangle cannot be
// read, the present clip stays.
void ClipCursorToClient(const Dx9Device* device) {
  int32_t x, y;
  uint32_t w, h;
  if (!HostWinGetRect(device->window, &x, &y, &w, &h)) return;
  HostWinRect clip{x, y, x + int32_t(w), y + int32_t(h)};
  HostCursorSetClip(&clip);
}

// Switches the device's mode with an apply of 0x80; false when the apply failed.
bool SwitchMode(Dx9Device* device, uint32_t mode) {
  Dx9WindowCb().deviceSetMode(device->index, mode, 0);
  return Dx9ApplyChanges(device, 0x80) != 0;
}

// Toggles between windowed and full screen, and goes back to the mode it came from when the switch
// fails.
void AltEnter(Dx9Device* device) {
  if (device->mode == DX9_MODE_WINDOWED) {
    if (SwitchMode(device, DX9_MODE_FULL_SCREEN)) return;
    // The refresh rate asked for may be what the display refuses.
    uint32_t refresh = 0;
    const bool refreshSet = Dx9GetOption(device, 8, &refresh);
    Dx9WindowCb().deviceSetOption(device->index, DX9_MODE_FULL_SCREEN, 8, 0, 0);
    if (SwitchMode(device, DX9_MODE_FULL_SCREEN)) return;
    // Zeroing the refresh rate did not help, so the stored value returns before the window goes
    // back to windowed mode. After a successful second try the 0 stays.
    if (refreshSet) Dx9WindowCb().deviceSetOption(device->index, DX9_MODE_FULL_SCREEN, 8, refresh, 0);
    SwitchMode(device, DX9_MODE_WINDOWED);
  } else if (device->mode == DX9_MODE_FULL_SCREEN) {
    if (!SwitchMode(device, DX9_MODE_WINDOWED)) SwitchMode(device, DX9_MODE_FULL_SCREEN);
  }
}

// The procedure's own handling: true when the message is handled here.
bool Handle(Dx9Device* device, HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* answer) {
  // Returning true ends the message with *answer, which is 0 unless a case sets it. Returning
  // false lets it go on to default processing, even when the case did some work.
  switch (message) {
    case HOST_MSG_DESTROY:
      // The mode doubles as the mark that this window was counted. Setting it to hidden first
      // means the visible count drops once, and the quit message is posted only when no visible
      // window remains.
      if (device->mode != DX9_MODE_HIDDEN) {
        device->mode = DX9_MODE_HIDDEN;
        Dx9CountVisible(-1);
        if (Dx9VisibleWindows() == 0) HostPostQuitMessage(0);
      }
      if (g_dx9Ime.detachWindow) g_dx9Ime.detachWindow(g_imeState, win);
      device->window = 0;
      device->monitor = 0;
      HostCursorSetClip(nullptr);
      return false;
    case HOST_MSG_MOVE:
      // An apply moves the window itself, and storing that would overwrite the options being
      // applied. A minimized window reports a position off the screen, which must not be kept
      // either.
      if (Dx9ApplyRunning() || HostWinIsMinimized(win)) return false;
      StoreMarked(device, 6, uint32_t(Lo16(lParam)));
      StoreMarked(device, 7, uint32_t(Hi16(lParam)));
      if (device->mode == DX9_MODE_WINDOWED) {
        uint32_t monitor = Dx9MonitorFromWindow(win);
        if (monitor != device->monitor) {
          device->monitor = monitor;
          uint32_t width;
          Dx9GetOption(device, 10, &width);
          StoreMarked(device, 10, width);
        }
      }
      return false;
    case HOST_MSG_SIZE:
      // Dx9MoveWindow sends the maximized form for full screen, so that message never changes the
      // stored size.
      if (wParam == kSizeMinimized || wParam == HOST_SIZE_MAXIMIZED || Dx9ApplyRunning()) return false;
      // Width is in the low word and height in the high word: 0x02D00500 stores 1280 and 720.
      StoreMarked(device, 10, uint32_t(lParam) & 0xFFFF);
      StoreMarked(device, 11, uint32_t(lParam) >> 16 & 0xFFFF);
      return false;
    // The sticky-keys hotkey and the cursor clip affect the whole system, so both are given back
    // as soon as another application becomes active.
    case HOST_MSG_ACTIVATEAPP:
      if (wParam) {
        Dx9DisableStickyKeysHotkey(device);
        if (device->mode == DX9_MODE_FULL_SCREEN)
          ClipCursorToClient(device);
        else
          HostCursorSetClip(nullptr);
      } else {
        Dx9RestoreStickyKeys(device);
        HostCursorSetClip(nullptr);
      }
      return false;
    case HOST_MSG_SETCURSOR:
      // Answering 1 keeps default processing from putting the class cursor back.
      if (!(device->adapter.compatFlags & DX9_COMPAT_OWN_CURSOR)) return false;
      *answer = 1;
      return true;
    case HOST_MSG_DISPLAYCHANGE:
      if (device->mode == DX9_MODE_WINDOWED) {
        // An apply must not start inside another one, so during an apply the bits are only added
        // to device->remembered.
        if (Dx9ApplyRunning())
          device->remembered |= 0x2005;
        else
          Dx9ApplyChanges(device, 0x2005);
      } else if (device->mode == DX9_MODE_FULL_SCREEN) {
        Dx9ReadDisplayMode(device);
      }
      return false;
    // In full screen the whole window counts as client area, so no edge can be dragged or resized.
    case HOST_MSG_NCHITTEST:
      if (device->mode != DX9_MODE_FULL_SCREEN) return false;
      *answer = kHitClient;
      return true;
    // Claims the background is erased, which stops the system from painting over the picture.
    case HOST_MSG_ERASEBKGND:
      *answer = 1;
      return true;
    case HOST_MSG_CHAR:
      // Only Tab is passed on here, with bit 16 set when Shift is down: Shift+Tab arrives as
      // 0x10009.
      if (device->overlay && wParam == '\t')
        Dx9RunHook(DX9_HOOK_OVERLAY_KEY, device, '\t' | (HostKeyIsDown(HOST_VK_SHIFT) ? 1u << 16 : 0));
      return false;
    case HOST_MSG_SYSCHAR:
      // Bit 17 marks a character typed with Alt: Alt+a arrives as 0x20061.
      if (device->overlay) Dx9RunHook(DX9_HOOK_OVERLAY_KEY, device, uint32_t(wParam & 0xFFFF) | 1u << 17);
      return false;
    case HOST_MSG_SYSCOMMAND:
      // Windows uses the low four bits of the command internally, so they must be masked off
      // before comparing. Maximizing is turned into a switch to full screen, with the earlier mode
      // restored on failure.
      if ((wParam & 0xFFF0) == HOST_SC_MAXIMIZE) {
        if (HostWinIsMinimized(win)) HostWinSetMinimized(win, false);
        uint32_t previous = device->mode;
        if (!SwitchMode(device, DX9_MODE_FULL_SCREEN)) SwitchMode(device, previous);
        return true;
      }
      if ((wParam & 0xFFF0) == HOST_SC_KEYMENU) {
        // Alt alone or with any key never opens the system menu.
        if (lParam == '\r') AltEnter(device);
        return true;
      }
      return false;
    case HOST_MSG_CLOSE:
      // The game decides; it hears of the request through the input queue.
      return true;
    case HOST_MSG_MOUSEMOVE:
      if (device->cursor) HostCursorSetShape(device->cursor);
      return false;
    default:
      return false;
  }
}

}  // namespace

uintptr_t Dx9ImeState() { return g_imeState; }

intptr_t Dx9WindowProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Dx9FpuSingleScope precision;
  Dx9Device* device;
  if (message == HOST_MSG_CREATE) {
    // At creation lParam is the device pointer given as createParam. Storing it at once lets later
    // messages find the device, and device->window is already set when HostWinCreate returns.
    device = reinterpret_cast<Dx9Device*>(lParam);
    HostWinSetUserData(win, lParam);
    device->window = win;
    Dx9ReadDisplayMode(device);
  } else {
    device = reinterpret_cast<Dx9Device*>(HostWinGetUserData(win));
  }
  // Messages that arrive before the device is stored have no record to work on.
  if (!device) return HostDefWindowProc(win, message, wParam, lParam);
  intptr_t answer = 0;
  const bool handled = Handle(device, win, message, wParam, lParam, &answer);
  bool goOn = true;
  // Input sees each message of a visible window, even one handled above, and can hold back default
  // processing by returning false. After a destroy the mode is hidden, so input is no longer
  // asked.
  if (device->mode != DX9_MODE_HIDDEN) goOn = OsInputImeMessage(win, message, wParam, lParam);
  if (!handled && goOn) return HostDefWindowProc(win, message, wParam, lParam);
  return answer;
}

int Dx9CreateWindow(Dx9Device* device) {
  HostCursorDesc blank{};
  // An AND mask of ones with zero pixels leaves the screen as it is, which makes the cursor
  // invisible.
  std::memset(blank.andMask, 0xFF, sizeof blank.andMask);
  static const uint32_t kZeros[HOST_CURSOR_SIZE * HOST_CURSOR_SIZE] = {};
  blank.bitsPerPixel = 32;
  blank.pixels = kZeros;
  HCursorImage blankCursor = HostCursorCreate(&blank);

  device->workArea = HostWorkArea();
  // Comes before the window is made, because attachWindow below needs the state. Each input method
  // procedure is optional and tested before its call.
  if (g_dx9Ime.initialize) g_imeState = g_dx9Ime.initialize();

  const HostWinRect frame = HostWinFrameOf(kStyleFree);
  const HostWinRect& work = device->workArea;
  HostWinDesc desc{};
  desc.title = Dx9WindowCb().deviceGetTitle ? Dx9WindowCb().deviceGetTitle(device->index) : "";
  // The client area starts inside the frame so that the borders fit the work area. With a work
  // area of 1920 x 1040 and borders of 8, 31, 8 and 8, it lies at 8, 31 and measures 1904 x 1001.
  desc.x = work.left + frame.left;
  desc.y = work.top + frame.top;
  desc.width = uint32_t(std::max(1, Width(work) - frame.left - frame.right));
  desc.height = uint32_t(std::max(1, Height(work) - frame.top - frame.bottom));
  desc.flags = HOST_WIN_SYSMENU;
  desc.proc = Dx9WindowProc;
  desc.createParam = reinterpret_cast<intptr_t>(device);
  HWin win = HostWinCreate(&desc);
  if (win) {
    HostWinSetStyle(win, kStyleFree, false);
    HostWinSetClassCursor(win, blankCursor);
  }
  HostCursorDestroy(blankCursor);
  if (!win) {
    LogMsg(2, "Dx9Dev: the game window could not be made");
    device->window = 0;
    return 0;
  }
  if (g_dx9Ime.attachWindow) g_dx9Ime.attachWindow(g_imeState, win);
  device->borders = frame;
  device->monitor = Dx9MonitorFromWindow(win);
  return 1;
}

// Must run before Dx9PlaceWindow, which uses the border sizes stored at the end. Hidden mode
// leaves style and borders as they are.
void Dx9ApplyWindowStyle(Dx9Device* device) {
  EDASSERTMSG(device->window, "Dx9Dev: window style without a window");
  // Setting a style replaces all its bits, so the visible bit is carried over; otherwise restyling
  // would clear it.
  const uint32_t visible = HostWinIsVisible(device->window) ? HOST_WS_VISIBLE : 0;
  uint32_t placement = 0;
  switch (device->mode) {
    case DX9_MODE_WINDOWED:
      Dx9GetOption(device, 16, &placement);
      // Placements 1 and 2 fill the work area or the whole monitor, so they get no frame.
      HostWinSetStyle(device->window, (placement == 1 || placement == 2 ? 0 : kStyleFree) | visible, false);
      HostCursorSetClip(nullptr);
      break;
    case DX9_MODE_FULL_SCREEN:
      HostWinSetStyle(device->window, kStyleFullScreen | HOST_WS_VISIBLE, true);
      break;
    default:
      return;
  }
  device->borders = HostWinFrameOf(HostWinGetStyle(device->window));
}

// Starts from the display size or the window's present rectangle, lets stored options override it,
// then fits the result to the monitor in windowed mode. It moves nothing: the outcome goes to
// device->windowRect and back into the options.
void Dx9PlaceWindow(Dx9Device* device, uint32_t mask) {
  uint32_t value;
  HostWinRect r{};
  if (device->mode == DX9_MODE_FULL_SCREEN) {
    r = {0, 0, int32_t(device->displayMode.width), int32_t(device->displayMode.height)};
  } else {
    int32_t x = 0, y = 0;
    uint32_t w = 1, h = 1;
    HostWinGetRect(device->window, &x, &y, &w, &h);
    if (Dx9GetOption(device, 6, &value)) x = int32_t(value);
    if (Dx9GetOption(device, 7, &value)) y = int32_t(value);
    r = {x, y, x + int32_t(w), y + int32_t(h)};
  }
  // Width and height are applied after the position, since the right and bottom edges are measured
  // from the final left and top.
  if (Dx9GetOption(device, 10, &value)) r.right = r.left + int32_t(value);
  if (Dx9GetOption(device, 11, &value)) r.bottom = r.top + int32_t(value);

  if (device->mode == DX9_MODE_WINDOWED) {
    Dx9MonitorInfo info{};
    const uint32_t monitor = Dx9MonitorFromRect(r);
    // The device's own work area and display mode serve when no monitor information can be had.
    HostWinRect work = device->workArea;
    HostWinRect whole{0, 0, int32_t(device->displayMode.width), int32_t(device->displayMode.height)};
    if (monitor && Dx9GetMonitorInfo(monitor, &info)) {
      work = info.work;
      whole = info.monitor;
    }
    const HostWinRect& b = device->borders;
    uint32_t placement = 0;
    Dx9GetOption(device, 16, &placement);
    if (placement == 1) {
      r = work;
    } else if (placement == 2) {
      r = whole;
    } else {
      const int32_t maxWidth = std::max(Width(work), Width(device->workArea));
      const int32_t maxHeight = Height(work) - b.top;
      // std::clamp needs its upper bound to be no less than its lower one, so a limit of zero or
      // less is raised to 1.
      const int32_t width = std::clamp(Width(r), 1, std::max(1, maxWidth));
      const int32_t height = std::clamp(Height(r), 1, std::max(1, maxHeight));
      int32_t left = r.left, top = r.top;
      // This mask bit ignores the stored position and puts the frame's corner at the corner of the
      // work area.
      if (mask & 0x80000) {
        left = work.left + b.left;
        top = work.top + b.top;
      } else if (monitor) {
        left = std::max(std::min(left, work.right - b.top), work.left + b.top - width);
        // Keeps the title bar below the top of the work area. With a work area from 0 to 1040 and
        // a top border of 31, a top of -50 becomes 31. The outer max wins if the two limits
        // conflict.
        top = std::max(std::min(top, work.bottom), work.top + b.top);
      }
      r = {left, top, left + width, top + height};
    }
  }
  device->windowRect = r;
  Dx9WindowCb().deviceSetOption(device->index, device->mode, 6, uint32_t(r.left), 0);
  Dx9WindowCb().deviceSetOption(device->index, device->mode, 7, uint32_t(r.top), 0);
  Dx9WindowCb().deviceSetOption(device->index, device->mode, 10, uint32_t(Width(r)), 0);
  Dx9WindowCb().deviceSetOption(device->index, device->mode, 11, uint32_t(Height(r)), 0);
}

// Applies the rectangle from Dx9PlaceWindow, so it must be called after it. Hidden windows are not
// moved.
void Dx9MoveWindow(Dx9Device* device) {
  const HostWinRect& r = device->windowRect;
  if (device->mode == DX9_MODE_HIDDEN) return;
  if (device->mode == DX9_MODE_FULL_SCREEN) {
    uint32_t x, y;
    Dx9GetOption(device, 6, &x);
    Dx9GetOption(device, 7, &y);
    EDASSERTMSG(x == 0 && y == 0, "Dx9Dev: a full-screen window away from the origin");
    HostWinSetClientRect(device->window, 0, 0, uint32_t(Width(r)), uint32_t(Height(r)));
    // Tells the procedure the full-screen size in the packed form of a size message: 1920 x 1080
    // becomes 0x04380780.
    HostSendMessage(device->window, HOST_MSG_SIZE, HOST_SIZE_MAXIMIZED,
                    intptr_t((uint32_t(Width(r)) & 0xFFFF) | (uint32_t(Height(r)) & 0xFFFF) << 16));
    return;
  }
  HostWinSetClientRect(device->window, r.left, r.top, uint32_t(std::max(1, Width(r))),
                       uint32_t(std::max(1, Height(r))));
}

// Rebuilds the hardware cursor from device->cursorTexture. The old cursor is taken off the window
// class and the screen before it is destroyed, so neither refers to a dead handle. With no texture
// set, device->cursor stays 0.
void Dx9BuildCursor(Dx9Device* device) {
  if (device->cursor) {
    HostWinSetClassCursor(device->window, 0);
    HostCursorSetShape(0);
    HostCursorDestroy(device->cursor);
    device->cursor = 0;
  }
  if (device->cursorTexture == DX9_NONE) return;
  uint32_t size[2] = {0, 0}, levels = 0, flags = 0;
  Dx9WindowCb().texGetSize(device->cursorTexture, size, &levels, &flags);
  if (size[0] > HOST_CURSOR_SIZE || size[1] > HOST_CURSOR_SIZE) {
    // The copies below are 32 x 32: a larger texture would write past them.
    LogMsg(2, "Dx9Dev: cursor texture %u is %u x %u, larger than a cursor", device->cursorTexture, size[0], size[1]);
    return;
  }
  constexpr uint32_t kPixels = HOST_CURSOR_SIZE * HOST_CURSOR_SIZE;
  uint8_t alpha[kPixels] = {};
  // The row pitch is the full cursor width, so a smaller texture fills the upper left corner and
  // the zeroed remainder stays transparent.
  Dx9WindowCb().texBlt(device->cursorTexture, alpha, PIXEL_A8, HOST_CURSOR_SIZE, 0);
  // The colour depth follows the display mode, and only the array for that depth is filled.
  const bool deep = Dx9DeepFormat(device->displayMode.format);
  uint32_t colour32[kPixels] = {};
  uint16_t colour16[kPixels] = {};
  if (deep)
    Dx9WindowCb().texBlt(device->cursorTexture, colour32, PIXEL_ARGB8888, HOST_CURSOR_SIZE * 4, 0);
  else
    Dx9WindowCb().texBlt(device->cursorTexture, colour16, PIXEL_RGB565, HOST_CURSOR_SIZE * 2, 0);
  HostCursorDesc desc{};
  for (uint32_t i = 0; i < kPixels; ++i) {
    // Alpha is cut to on or off at 128. A transparent pixel needs zero colour together with a set
    // mask bit, the highest bit of a byte being its leftmost pixel: pixel 37 is bit 0x04 of byte
    // 4.
    if (alpha[i] >= 128) continue;
    colour32[i] = 0;
    colour16[i] = 0;
    desc.andMask[i / 8] |= uint8_t(0x80 >> (i % 8));
  }
  desc.bitsPerPixel = deep ? 32 : 16;
  desc.pixels = deep ? static_cast<const void*>(colour32) : colour16;
  desc.hotX = device->hotX;
  desc.hotY = device->hotY;
  device->cursor = HostCursorCreate(&desc);
  HostCursorSetShape(device->cursor);
  HostWinSetClassCursor(device->window, device->cursor);
}

// Saves the user's flags before clearing just the hotkey bit, so that Dx9RestoreStickyKeys can put
// back exactly what was set.
void Dx9DisableStickyKeysHotkey(Dx9Device* device) {
  device->stickyKeys = HostStickyKeysGet();
  if (device->stickyKeys & HOST_STICKYKEYS_HOTKEY) HostStickyKeysSet(device->stickyKeys & ~HOST_STICKYKEYS_HOTKEY);
}

void Dx9RestoreStickyKeys(Dx9Device* device) {
  if (device->stickyKeys & HOST_STICKYKEYS_HOTKEY) HostStickyKeysSet(device->stickyKeys);
  // Forgetting the saved flags makes a second restore without a new disable do nothing.
  device->stickyKeys = 0;
}

// ---- Monitors ----------------------------------------------------------------------

int32_t Dx9GetSystemMetrics(uint32_t index) {
  uint32_t width, height;
  HostScreenSize(&width, &height);
  if (index == DX9_SM_CXSCREEN) return int32_t(width);
  if (index == DX9_SM_CYSCREEN) return int32_t(height);
  return 0;
}

// One monitor: every rectangle and window is nearest to it.
uint32_t Dx9MonitorFromRect(const HostWinRect&) { return DX9_PRIMARY_MONITOR; }

// Gives 0 once the window no longer exists, which Dx9GetMonitorInfo refuses.
uint32_t Dx9MonitorFromWindow(HWin win) { return HostWinIsWindow(win) ? DX9_PRIMARY_MONITOR : 0; }

int Dx9GetMonitorInfo(uint32_t monitor, Dx9MonitorInfo* out) {
  // Returns 0 and leaves out untouched, so callers need values of their own to fall back on, as
  // Dx9PlaceWindow has.
  if (monitor != DX9_PRIMARY_MONITOR) return 0;
  out->monitor = {0, 0, Dx9GetSystemMetrics(DX9_SM_CXSCREEN), Dx9GetSystemMetrics(DX9_SM_CYSCREEN)};
  out->work = HostWorkArea();
  out->primary = 1;
  return 1;
}
