#pragma once
// The root frame (UiRootProc, UiStartApi.h) and what it owns beside the
// screens: the title-bar buttons, the rating notice, the quit and options
// menus, the web-page question, the offer confirmation, the performance
// graphs, the play-time reminder, the chat lines forwarded to the chat log;
// and the screenshots its hotkey takes.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"

#include <cstdint>

// Children of the root frame.
enum UiRootChild : int32_t {
  UI_ROOT_OPTIONS = 0,
  UI_ROOT_QUIT = 1,
  UI_ROOT_GAME = 2,
  UI_ROOT_BTN_EXIT = 3,
  UI_ROOT_BTN_RESTORE = 4,
  UI_ROOT_BTN_MIN = 5,
  UI_ROOT_RATING = 6,
  UI_ROOT_WEB = 8,
  UI_ROOT_OFFER = 9,
};

// Key actions the root and its menu handler take as hotkeys.
enum UiRootAction : uint32_t {
  UI_ROOT_ACTION_PERF_GRAPHS = 41,
  UI_ROOT_ACTION_HIDE_UI = 72,
  UI_ROOT_ACTION_QUIT = 135,
  UI_ROOT_ACTION_OPTIONS = 141,
  UI_ROOT_ACTION_SCREENSHOT = 174,
  UI_ROOT_ACTION_LANGUAGE = 187,
  UI_ROOT_ACTION_OPTIONS_GAME = 193,
};

// Game events the root listens to whose senders are elsewhere, without a
// record of the registry; the Game frame's play state (GameEvtUiPlayState)
// and leaving (GameEvtUiLeaveGame) come as the registry's records.
constexpr uint32_t UI_EVT_PLAY_START = 0x1000006F;   // as 0x10000013: the game view takes over
constexpr uint32_t UI_EVT_RATING_START = 0x10000142;  // character selection shows
constexpr uint32_t UI_EVT_RATING_STOP = 0x10000143;   // the login screen returns
constexpr uint32_t UI_EVT_ASK_QUIT = 0x1000016C;     // as the quit key

uint32_t UiRootMenuProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiRootTitleBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiRatingNoticeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Opens the address in the shell (minimising a full-screen game window first)
// and broadcasts GameEvtUiUrlOpened; a null or empty address is fatal.
void UiOpenUrlNow(const char* url);

// ---- Screenshots -----------------------------------------------------------------------
// Sets the screen up for a picture (the interface hidden unless kept, the
// cursor hidden, full detail); nothing while one is prepared.
void UiScreenshotPrepare(bool keepInterface);
bool UiScreenshotPrepared();
// Takes the picture of the frame just drawn, reports it in the chat and puts
// the settings back; fatal when none is prepared.
void UiScreenshotTake();
// The next free "xq%03u.jpg" in the user's folder's "Screens" (made when
// missing). False when there is no folder or no free number from 1 to 999.
bool UiScreenshotPath(uint32_t size, wchar* path);
// The back buffer written to `path` as JPEG, or as BMP (its extension made
// ".bmp") with the "bmp" switch or when the JPEG write fails.
bool UiScreenshotSave(uint32_t size, wchar* path);

// ---- Test seam -------------------------------------------------------------------------
// The performance graphs made: traffic, ping and server load (null when not made).
void UiRootTestGraphs(HGrPerfGraph out[3]);
