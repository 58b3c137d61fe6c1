#pragma once
// Movement input: the player's movement keys, mouse buttons, steering vector
// and ground clicks turned into moves of the player's own character through
// the character client, with the game camera's requests 3 (steering), 4
// (moving by keys, and 500 ms after an about-face) and 6 (hold-to-walk).
// One program-wide record (one game view at a time); everything runs on the
// game context's thread. The game view feeds it; in observer mode it feeds
// nothing.
//
// The player is a player number (rule 3 of GmViewApi.h): the character
// client maps it to the agent that is moved. Without one, or without a
// character view of that agent, nothing is moved or sent.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Key-binding actions handled here.
enum : uint32_t {
  GM_WALK_STRAFE_LEFT = 145,
  GM_WALK_STRAFE_RIGHT = 146,
  GM_WALK_TURN_LEFT = 162,
  GM_WALK_TURN_RIGHT = 163,
  GM_WALK_BACKWARD = 172,
  GM_WALK_FORWARD = 173,
  GM_WALK_ABOUT_FACE = 177,
  GM_WALK_AUTO_RUN = 183,
};

// Registers the eight actions on the game-view frame (key flags 4).
void GmWalkRegisterKeys(FrId frame);
// Clears the input state, then controls player number `player` (0 none).
void GmWalkSetPlayer(uint32_t player);
// Clears the input state, the mode flags and the player.
void GmWalkReset();
// Double-tap gestures (preference 66): forward twice within 0.2 s runs on
// its own, backward twice turns about.
void GmWalkEnableDoubleTap(uint32_t on);
// Once per game-view tick with its elapsed seconds.
void GmWalkTick(float elapsed);
// A key-binding action pressed or released; *handled says whether it was one
// of this module's (released: one of the six held ones).
void GmWalkAction(uint32_t action, uint32_t* handled);
void GmWalkActionRelease(uint32_t action, uint32_t* handled);
// 1 when a key the key map binds to the action is down.
uint32_t GmWalkIsActionHeld(uint32_t action);
// The double-tap timer of `slot` ran out (slot 7 or more: fatal assertion).
void GmWalkTimerProc(uint32_t slot);
// A plain left click on the ground at a game-view mouse point.
void GmWalkClickGround(Vec2 point);
// The left button went down while another button is held.
void GmWalkLeftPress();
void GmWalkMouseMove(Vec2 point);
// After any mouse press (pressed 1) or release (0), with the held bits
// (FrMask*).
void GmWalkMouseButtons(uint32_t held, uint32_t pressed);
void GmWalkLeftRelease();
// The steering vector: x to the right, y forward; (0, 0) none.
void GmWalkSetSteer(Vec2 vector);
// Suspended, the input is still read but nothing is faced, turned or sent;
// the next handled key, mouse press, click or steering vector resumes.
void GmWalkSuspend();
void GmWalkResume();
void GmWalkStopAutoRun();
// Walks to a point for a core action (suspending the keys' moves).
void GmWalkGoTo(const AgPos& point);
// Developer keys: ask the server to take the character to the ground under a
// mouse point, or to entry n of the map's mission list 1.
void GmWalkDevPointRequest(Vec2 point);
void GmWalkDevJumpToEntry(uint32_t n);
