#pragma once
// The game view and its HUD: the frame that shows the world while the player
// is on a map, the windows it hosts by child id (GmViewChildIdsApi.h), and
// what it reaches in the windows above it through slots (Game/Controls/
// GmWindowsApi.h).
//
// Rules every part of the game view, its camera, labels, compass and shared
// controls keeps (cited by number in their files):
//  1. Outside input: nothing a server message, client event or content file
//     carries reaches EdAssertFail. Where the value would break an invariant,
//     it is logged at level 2 (once per kind where it could repeat every
//     frame) and ignored or replaced by a default. Assertions stay for the
//     program's own misuse.
//  2. Records: one typed struct per game event and frame-message record,
//     pointer-sized where it holds an address; nothing reads a record by word
//     number. GmContext is read through named accessors.
//  3. Identity: a "character" is the player number (MsCliGetPlayerNumber);
//     the player's agent comes from ChCliGetPlayerAgentId. Each call says
//     which of the two it wants.
//  4. Mouse: buttons and held bits by role through FrButton* and FrMask*
//     (Platform/Os/OsMouseApi.h): right is button 2 and held bit 4, middle is
//     button 1 and held bit 2.
//  5. Vertical words: fields are named by coordinate; "top" is the visual
//     top; computed placements are checked in root coordinates.
//  6. Events: numbers only through the game event registry
//     (Client/Event/GameEventTable.inc, sent with GameEvtSend). Label hover is
//     0x10000185, the credits 0x1000016B; camera request 1 is raised by
//     0x1000008B and lowered by 0x1000008C.
//  7. Time and chance: TimeGetMs and the frame times come from the clocks
//     tests replace; intervals are unsigned differences; RandFloat, RandUint
//     and RandFloatRange come from the context's generator, which tests seed.
//  8. Text ids: TextIdNone (100298), TextIdEmpty (1), the placeholder 3, the
//     lone number 4, the lone literal 8 (Engine/Text/TextApi.h).
//  9. FrFadeTo with flag 1 releases the frame when the fade ends; labels,
//     popups and effects remove themselves through it.
// 10. A call into a part not built yet starts in its module's file with the
//     interim answer that part will give; the part replaces it.
// 11. Argument orders: AvGetAgentPos(agent, out); AvCharFade(agent, opacity,
//     milliseconds).
// 12. Text colours: CtlTextMlSetColor (message 74) is a plain text's colour
//     but a marked-up text's link colour; a marked-up text gets its span
//     colour with message 77.
// 13. GrTransLookAt multiplies onto the stack top: a caller that wants a
//     fresh view calls GrTransIdentity on that stack first.
#include "Game/View/GmViewChildIdsApi.h"
