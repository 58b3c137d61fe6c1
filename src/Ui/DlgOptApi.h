#pragma once
// The options window (UiOptionsWindowProc, UiApi.h) and its pages. The
// rules of UiApi.h hold here too.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- The window ------------------------------------------------------------------------
// Style bits of the window: the pre-game variant (no key-binding and
// customization pages, placement kept in window preference 70 instead of
// 69), and the window that opens on the customization page and does not
// remember the page chosen in it.
constexpr uint32_t UI_OPTIONS_PREGAME = 0x1000;
constexpr uint32_t UI_OPTIONS_CUSTOMIZE = 0x2000;
constexpr uint32_t UI_OPTIONS_PREF_WINDOW = 69, UI_OPTIONS_PREF_WINDOW_PREGAME = 70;
// Children: the title text and the page control; pages by id.
constexpr int32_t UI_OPTIONS_CHILD_TITLE = 0, UI_OPTIONS_CHILD_PAGES = 1;
constexpr int32_t UI_OPTIONS_PAGE_GENERAL = 0, UI_OPTIONS_PAGE_GRAPHICS = 1, UI_OPTIONS_PAGE_SOUND = 2,
                  UI_OPTIONS_PAGE_KEYS = 3, UI_OPTIONS_PAGE_CUSTOMIZE = 4;
// The page last chosen by the player, kept for the process (0 at start).
int32_t UiOptionsRememberedPage();
// Test seam: the remembered page back to 0.
void UiOptionsTestReset();

// ---- The graphics page --------------------------------------------------------------------
// Display mode, refresh rate, multisampling, interface scale and the
// quality slider; display changes are applied at once, a new full-screen
// size or refresh rate is confirmed within 15 seconds or undone.
uint32_t DlgOptGrProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t DLG_OPT_GR_ADVANCED = 0, DLG_OPT_GR_CONFIRM = 8, DLG_OPT_GR_FAILED = 9, DLG_OPT_GR_HEADER = 10,
                  DLG_OPT_GR_RESOLUTION = 11, DLG_OPT_GR_REFRESH = 12, DLG_OPT_GR_MULTISAMPLE = 13,
                  DLG_OPT_GR_QUALITY = 14, DLG_OPT_GR_SCALE = 15;
// The message the page sends its advanced panel after the quality slider
// changed the detail settings.
constexpr uint32_t DLG_OPT_GR_MSG_REFRESH = 70;

// The confirmation dialog with a countdown (a message dialog): created with
// a DlgMsgCreateRec* whose text it keeps, and frame timer n to count down n
// seconds. At 0 it reports 9 (undo) and closes; its buttons report 9 and 11
// (keep).
uint32_t DlgTimeoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t DLG_TIMEOUT_UNDO = 9, DLG_TIMEOUT_KEEP = 11;

// ---- The sound page ---------------------------------------------------------------------
// Six volume sliders (value 0 to 100), the quality slider (0 to 4), the
// device switches, the reset button and the music plug-in's status; each
// change goes to the sound system and its preference at once.
uint32_t DlgOptSoundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // page 2
constexpr int32_t DLG_OPT_SND_HEADER = 0, DLG_OPT_SND_MASTER = 2, DLG_OPT_SND_MUSIC = 4, DLG_OPT_SND_BACKGROUND = 6,
                  DLG_OPT_SND_EFFECT = 8, DLG_OPT_SND_DIALOG = 10, DLG_OPT_SND_UI = 12,
                  DLG_OPT_SND_BACKGROUND_MUTE = 13, DLG_OPT_SND_QUALITY = 17, DLG_OPT_SND_STEREO = 18,
                  DLG_OPT_SND_DEVICE_CLASS = 19, DLG_OPT_SND_HARDWARE = 20, DLG_OPT_SND_REVERB = 21,
                  DLG_OPT_SND_RESET = 22, DLG_OPT_SND_PLUGIN = 23;
// The music plug-in's status icon: one cell with a tooltip for a plug-in
// that loaded, failed or is busy; empty (preferred size 0 x 0) without one.
uint32_t UiMusicPluginStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The key bindings page --------------------------------------------------------------
// The key capture box (base UiCtlEditHostProc): characters are swallowed;
// a key pressed is shown by name and reported with notification 12 (the key
// code, or -1 when the clearing key emptied the box).
uint32_t UiCtlKeyCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t DLG_KEY_NOTIFY_CAPTURED = 12;

// Pages and panels whose code is not written yet: each passes every message
// on until its own file fills it in.
uint32_t DlgOptGeneralProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);     // page 0
uint32_t DlgOptGrAdvancedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // the graphics page's child 0
uint32_t DlgKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);            // page 3
uint32_t DlgCustomizeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);      // page 4
