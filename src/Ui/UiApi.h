#pragma once
// The UI shell: the start-up of the interface, the root frame and the Game
// frame that holds every screen, the pre-game and account screens, their
// dialogs and the options window. Shared controls are in Controls/UiCtlApi.h;
// the names the shell takes from the subsystems above it (game view,
// character windows, store) are in UiNeighbourApi.h.
//
// Rules every file of src/Ui and src/Ui/Controls keeps:
//
// Outside input. Nothing from a server (connection events, login records,
// character summaries, counts, matrix cells, names), from the data archive
// (news, agreement texts, forms), from stored preferences or from the file
// system reaches EdAssertFail. A bad item is logged once at level 2 as
// "Operation (arguments): problem", then skipped or replaced by a default,
// and the screen stays usable. A stale answer (a name or index that no
// longer matches what the screen shows) is ignored. Assertions stay for the
// program's own broken preconditions.
//
// Secrets. Passwords and codes typed into the sign-in screens, the account
// creation and change-of-e-mail forms and the settings copy of the start-up
// are wiped after use (MemWipe, Base/rtl/MemApi.h) and never reach a log
// line, a crash report or a notification record kept after the call.
//
// Rule 1, colours. Code writes colours as 0xAARRGGBB words. Four bytes in
// memory order (B, G, R, A) = (184, 234, 255, 255) are the word 0xFFFFEAB8,
// the highlighted text colour; a triple given as (r, g, b) is red, green, blue.
//
// Rule 2, events. Each screen broadcasts its game events through the event
// registry (Client/Event/GameEventApi.h) with typed records, pointer-sized
// address fields read by name, and sends them with GameEvtSend.
//
// Rule 3, vertical words. Rectangles are (x0, y0, x1, y1) with y growing
// upward; a rectangle's "top" and "bottom" words keep their numbers and are
// never renamed after where they land on the screen.
//
// Rule 4, other names. Where another subsystem calls a screen's function by a
// name of its own, that name is an alias defined next to the function,
// never a second implementation; tests reach it through the alias.
//
// Rule 5, drawing. Tests check drawing on the recorded content layers
// (texture id, rectangle, colour, layer, transform); a golden picture on the
// whole drawing chain only where a picture shows the fault.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Frame procedures of screens whose code is not written yet: each passes
// every message on to the next handler (FrCallNextProc) until its screen
// fills it in, in its own file.
uint32_t ActEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);        // account editing
// The text that says why the signed-in account cannot play, which the
// character-select screen and the account's content page both show.
uint32_t UiAccountRestrictText();
uint32_t UiOptionsWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // the options window
