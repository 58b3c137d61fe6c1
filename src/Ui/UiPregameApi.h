#pragma once
// The pre-game frame (child 5 of the Game frame): the 3D stage behind the
// login, character selection, the play-type choice and character creation,
// the characters of the account standing on it, the camera that frames them,
// and the screens themselves as its children. Its children report to it; it
// relays to the Game frame what that frame decides and carries out the
// requests of character creation.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t UiPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Children.
constexpr int32_t UI_PREGAME_LOGIN = 0, UI_PREGAME_SELECT = 1, UI_PREGAME_CHOICE = 2, UI_PREGAME_STATUS = 3;

// Control messages (p1, p2; the answer through the result pointer where one is named).
enum : uint32_t {
  UI_PREGAME_MSG_CLOSE_CREATION = 70,
  UI_PREGAME_MSG_OPEN_CREATION = 71,
  UI_PREGAME_MSG_HEIGHT = 72,          // p2: float*, the creation model's height
  UI_PREGAME_MSG_EXTENT = 73,          // p2: float[2], smaller and larger projected screen y
  UI_PREGAME_MSG_APPEARANCE = 74,      // p1: the appearance word
  UI_PREGAME_MSG_IDLE = 75,            // p1: idle row 0-6, p2: sequence id
  UI_PREGAME_MSG_FOCUS_CREATION = 76,  // p1: non-zero selects the creation model, else none
  UI_PREGAME_MSG_CREATION_INDEX = 77,  // p2: int32_t*
  UI_PREGAME_MSG_SCREEN = 78,          // answers the screen code below
  UI_PREGAME_MSG_AUTO_LOGIN = 79,      // p1: const UiPregameAutoLoginRec*
  UI_PREGAME_MSG_SIGNED_IN = 80,
  UI_PREGAME_MSG_CAMERA = 81,          // p1: camera mode 0-3
  UI_PREGAME_MSG_SELECT_QUERY = 82,    // passed to the select screen as its message 73
  UI_PREGAME_MSG_SHOW_SCREEN = 83,     // p1: 0 hides, 1 shows the current screen
  UI_PREGAME_MSG_CREATION_ITEM = 84,   // p1: item id (0 empties), p2: item slot kind 0-8
};
// Answers of UI_PREGAME_MSG_SCREEN.
constexpr uint32_t UI_PREGAME_SCREEN_LOGIN = 1, UI_PREGAME_SCREEN_SELECT = 2, UI_PREGAME_SCREEN_CHOICE = 3,
                   UI_PREGAME_SCREEN_NONE = 5;

// Camera modes.
constexpr uint32_t UI_PREGAME_CAMERA_STAGE = 0, UI_PREGAME_CAMERA_CREATE_WIDE = 1, UI_PREGAME_CAMERA_CREATE_CLOSE = 2,
                   UI_PREGAME_CAMERA_SELECT = 3;

// Message 79's record, read during the call (the password is the caller's to wipe).
struct UiPregameAutoLoginRec {
  const wchar* account;
  const wchar* password;
  const wchar* character;
};

// Notifications to the Game frame (code, p1).
enum : uint32_t {
  UI_PREGAME_NOTIFY_CREATE_ACCOUNT = 6,  // the login screen's value
  UI_PREGAME_NOTIFY_EDIT_ACCOUNT = 7,
  UI_PREGAME_NOTIFY_EDIT_ACCOUNT_ALT = 9,  // account editing with style 0x2000
  UI_PREGAME_NOTIFY_STORE = 10,            // value
  UI_PREGAME_NOTIFY_SIGNED_IN = 11,        // the login record (address of a pointer to it)
  UI_PREGAME_NOTIFY_PLAY = 12,             // the select screen's UiChSelectPlayRec
  UI_PREGAME_NOTIFY_ACCOUNT_NAME = 13,     // text
  UI_PREGAME_NOTIFY_PLAY_TYPE = 14,        // value
};

// Broadcasts the frame listens to and sends: GameEvtUiLeaveGame (a request
// takes it back to the login screen), GameEvtUiTravelDeclined (answered with
// GameEvtUiLeaveGame (0, 0)), GameEvtUiLoginShown and GameEvtUiSelectShown.
