#pragma once
// The display side of the window host: the only part that talks to SDL. All
// of it runs on the display thread (the thread that opened the display).
#include "Host/Win/HostWinApi.h"

namespace hostwin {

// Opens the display when DISPLAY or WAYLAND_DISPLAY is set; false otherwise.
bool DisplayOpen();
void DisplayClose();
void* DisplayCreateWindow(HWin win, const char* title, int32_t x, int32_t y, uint32_t width,
                          uint32_t height);
void DisplayDestroyWindow(void* window);
void DisplayPresent(void* window, const uint8_t* pixels, uint32_t width, uint32_t height,
                    uint32_t stride);
void DisplayMoveWindow(void* window, int32_t x, int32_t y);
void DisplayResizeWindow(void* window, uint32_t width, uint32_t height);
void DisplaySetMinimized(void* window, bool minimized);
bool DisplayScreenSize(uint32_t* width, uint32_t* height);
void DisplayWarpCursor(int32_t x, int32_t y);
void DisplayShowCursor(bool show);
void DisplaySetClipboard(const char* utf8);
// Turns the display's pending events into injected messages.
void DisplayPump();
bool DisplayPushKey(void* window, uint32_t scan, bool extended, bool down);
bool DisplayNative(void* window, void** display, uintptr_t* native);

// Whether the display connection broke since it was opened (set by the
// display library's fatal-error path, which no longer ends the process).
bool DisplayLost();

// Set-1 scan code (bit 8: extended) of a display scan code; 0 for none.
uint32_t ScanFromDisplay(uint32_t displayScan);

}  // namespace hostwin
