#pragma once
// The options window (UiOptionsWindowProc, UiApi.h) and its pages. The
// rules of UiApi.h hold here too.
#include "Engine/Controls/CtlApi.h"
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
// Page 3 (one at a time: a second is fatal): the game actions (a frame list in
// a view, item id = action), the keys bound to the selected one (a list, row
// user value = key code), the capture box and what its key does now, and
// the buttons. Every change is saved to the key map preference at once.
uint32_t DlgKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t DLG_KEY_HEADER = 0, DLG_KEY_ACTIONS_LABEL = 1, DLG_KEY_ACTIONS = 2, DLG_KEY_DESCRIPTION = 3,
                  DLG_KEY_BOUND_LABEL = 4, DLG_KEY_BOUND = 5, DLG_KEY_CAPTURE_LABEL = 6, DLG_KEY_DOES = 7,
                  DLG_KEY_CAPTURE = 8, DLG_KEY_ASSIGN = 9, DLG_KEY_REMOVE = 10, DLG_KEY_DEFAULTS = 11,
                  DLG_KEY_REVERT = 12;
// Test seam: no page open, nothing captured.
void DlgKeyTestReset();
// The key capture box (base UiCtlEditHostProc): characters are swallowed;
// a key pressed is shown by name and reported with notification 12 (the key
// code, or -1 when the clearing key emptied the box).
uint32_t UiCtlKeyCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t DLG_KEY_NOTIFY_CAPTURED = 12;

// ---- The window customization page ------------------------------------------------------
// Page 4, in the game only. On attach it asks which game windows exist
// (GameEvtUiWindowRequest), lays a placement handle (UiCtlPlaceProc) over
// each of them in their container, with child ids from the container's first
// free one on, and lists the windows with a visibility check box each. The
// defaults button puts every window at its default placement, the revert
// button back where it was when the page opened; each is enabled while it
// would change something. Closing the page sends GameEvtUiCustomizeEnded.
uint32_t DlgCustomizeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t DLG_CUST_DEFAULTS = 0, DLG_CUST_REVERT = 1, DLG_CUST_TEXT_DEFAULTS = 2, DLG_CUST_TEXT_REVERT = 3,
                  DLG_CUST_HEADER = 4, DLG_CUST_LIST = 5;
// The width of the two buttons.
constexpr float DLG_CUST_BUTTON_WIDTH = 140;
// A window's flag word in the request: listed without a check box.
constexpr uint32_t UI_WINDOW_UNLISTED = 0x1;
// The page's list (the content of child DLG_CUST_LIST), made with the
// request record (GameEvtUiWindowRequestRec*): a check box per window that
// exists in the container and is not unlisted, its child id the window's
// preference id, checked while the window is visible; the player's clicks
// set the visibility, and a visibility changed elsewhere shows in the box.
uint32_t DlgCustomizeListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The pages' lists carry their settings as item values: the item of the
// value selected, or false (selection kept) when no item carries it.
inline bool DlgOptSelectValue(FrId list, uint32_t value) {
  for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
    if (CtlDropListGetItemData(list, int32_t(i)) == value) {
      CtlSendMsg81(list, i);
      return true;
    }
  return false;
}

// ---- The advanced graphics panel ---------------------------------------------------------
// Children of DlgOptGrAdvancedProc: the header, the seven labels (1 to 7),
// the check boxes, the interface text, the auto-detect button and the lists
// and gamma slider beside the labels (15 to 21). Message 70
// (DLG_OPT_GR_MSG_REFRESH) shows the current settings again; every change
// is applied at once and reported to the page with code 6.
uint32_t DlgOptGrAdvancedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t DLG_OPT_ADV_HEADER = 0, DLG_OPT_ADV_FILTERING = 8, DLG_OPT_ADV_POST_PROCESS = 9,
                  DLG_OPT_ADV_VSYNC = 10, DLG_OPT_ADV_PLAYER_RESOLUTION = 11, DLG_OPT_ADV_NO_LOD = 12,
                  DLG_OPT_ADV_INTERFACE = 13, DLG_OPT_ADV_AUTO_DETECT = 14, DLG_OPT_ADV_TERRAIN = 15,
                  DLG_OPT_ADV_REFLECTION = 16, DLG_OPT_ADV_TEXTURE = 17, DLG_OPT_ADV_SHADOW = 18,
                  DLG_OPT_ADV_SHADER = 19, DLG_OPT_ADV_FPS = 20, DLG_OPT_ADV_GAMMA = 21;
// The gamma slider's value for gamma 1.0.
constexpr int32_t DLG_OPT_ADV_GAMMA_ONE = 167;

// ---- The general page -----------------------------------------------------------------------
// Children of DlgOptGeneralProc: the check boxes are 5 to 25 (9 only in
// territory 1), the labels 0 to 3 and 26 to 28. Created with non-zero data,
// the page keeps the chat filter locked.
uint32_t DlgOptGeneralProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t DLG_OPT_GEN_CLOCK = 4, DLG_OPT_GEN_CHECK_RATINGS = 9, DLG_OPT_GEN_HEADER = 29,
                  DLG_OPT_GEN_LANGUAGE = 30, DLG_OPT_GEN_AUDIO_LANGUAGE = 31, DLG_OPT_GEN_FILTER = 32,
                  DLG_OPT_GEN_FLOATER_SCALE = 33, DLG_OPT_GEN_CAMERA_FOV = 34, DLG_OPT_GEN_CAMERA_RATE = 35;
// The same-as-text item of the audio list.
constexpr uint32_t DLG_OPT_GEN_SAME_AS_TEXT = 0xFFFF;
