#pragma once
// The agent view: the character, gadget and item views of the agents of the
// current map, targeting and focus. The world-state clients tell it what
// changed; it draws. The first part of this header lists the names its
// callers use (AvNames.cpp forwards each to the entry below that does the
// work); the door (AvApi.cpp and its neighbours) follows.
//
// Unless a line says otherwise, an operation on an agent without a view does
// nothing; "pending" operations keep their value for a character view that
// is created later.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Sound/SndApi.h"
#include "Net/Msg/MsgProtoApi.h"

#include <cstdint>

// ---- Start and stop ------------------------------------------------------------------------
// The screen controller starts the views when a map is loaded and stops them when it is left.
void AvStartup();
void AvShutdown();

// ---- Character views ----------------------------------------------------------------------
void AvCreateCharView(uint32_t agent, uint32_t charId);
void AvCreateCharViewFrom(uint32_t agent, uint32_t charId, uint32_t playerNumber);
// Destroys the agent's view, when there is one, and broadcasts the game event
// of a destroyed view with the agent id.
void AvDestroyAgentView(uint32_t agent);
// Non-zero when the agent has a character view.
uint32_t AvViewedAgentFlag(uint32_t agent);
// The position of the agent's view; without a view the point is zeros.
void AvGetAgentPos(uint32_t agent, Vec3* point);
// The height of the agent's character view; 0 without a view.
float AvGetAgentHeight(uint32_t agent);
void AvSetAgentProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);  // pending
void AvCharSetLevel(uint32_t agent, uint32_t level);                               // pending
void AvCharSetHeroLevel(uint32_t agent, uint32_t level);                           // pending
void AvSetAgentRelation(uint32_t agent, uint32_t relation);
// View slots 0 to 8.
void AvCharSetEquipment(uint32_t agent, uint32_t viewSlot, uint32_t item);
void AvCharClearEquipment(uint32_t agent, uint32_t viewSlot);
// Not 0: empties both held-item slots; 0: restores them from the character's data.
void AvCharSetHeldItems(uint32_t agent, uint32_t flag);
void AvCharRebuildComposite(uint32_t agent);
void AvCharSetOverrideId(uint32_t agent, uint32_t charId);
void AvCharClearOverrideId(uint32_t agent);
// Offset 0 lets the view pick a random start.
void AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset);
void AvCharStopLoop(uint32_t agent);
// Mode flag 0: play mode 12; 1: play mode 4.
void AvCharStartSequence(uint32_t agent, uint32_t sequence, uint32_t modeFlag);
void AvCharStopSequence(uint32_t agent, uint32_t sequence);
void AvCharSetSequenceValue(uint32_t agent, uint32_t sequence, float value);
// Opacity 0 to 1; 0 ms sets it at once.
void AvCharFade(uint32_t agent, float opacity, uint32_t milliseconds);
// On 1, off 0.
void AvCharSetEffect(uint32_t agent, uint32_t effect, uint32_t on);
void AvCharPlaySound(uint32_t agent, const wchar* fileName, uint32_t flags);
// Attaches a playing sound as the view's speech (stopping an earlier one).
void AvCharSetSpeech(uint32_t agent, HSound sound);
void AvCharStopSpeech(uint32_t agent);
void AvCharShowGain(uint32_t agent, uint32_t amount);
// Style 0 to 3.
void AvCharShowCounterGain(uint32_t agent, uint32_t style, uint32_t amount);
void AvCharUpdatePartyFlag(uint32_t agent);
void AvUpdateAllPartyFlags();

// Attack notices.
void AvCharAttackNotice(uint32_t agent, uint32_t value, uint32_t piece2, uint32_t piece1);
void AvCharAttackNotice3(uint32_t agent, uint32_t value, uint32_t piece);
void AvCharAttackNotice4(uint32_t agent, uint32_t value, uint32_t piece);
void AvCharAttackNotice5(uint32_t agent, uint32_t value, uint32_t piece);

// Agent-value notices.
void AvCharKindNotice1(uint32_t agent);
void AvCharKindNotice2(uint32_t agent);
void AvCharKindNotice3(uint32_t agent);
void AvCharKindNotice9(uint32_t agent);
void AvCharKindNotice12(uint32_t agent);
void AvCharKindNotice13(uint32_t agent);
void AvCharKindNotice19(uint32_t agent);
void AvCharKindNotice46(uint32_t agent);
void AvCharKindNotice47(uint32_t agent);
void AvCharKindNotice49(uint32_t agent);
void AvCharKindNotice58(uint32_t agent);
void AvCharKindNotice59(uint32_t agent);
void AvCharKindNotice4(uint32_t agent, uint32_t otherAgent, uint32_t zero);
void AvCharKindNotice11(uint32_t agent, uint32_t value);
void AvCharKindNotice29(uint32_t agent, uint32_t value);
void AvCharKindNotice30(uint32_t agent, uint32_t value);  // pending
void AvCharKindNotice31(uint32_t agent, uint32_t value);
void AvCharKindNotice35(uint32_t agent, float value);
void AvCharKindNotice39(uint32_t agent, uint32_t value);
void AvCharKindNotice65(uint32_t agent, uint32_t value);  // pending
void AvCharKindNotice66(uint32_t agent, uint32_t value);  // pending
void AvCharKindNotice20(uint32_t agent, uint32_t otherAgent, uint32_t value);
void AvCharKindNotice38(uint32_t agent, uint32_t otherAgent, uint32_t value);
void AvCharKindNotice50(uint32_t agent, uint32_t otherAgent, uint32_t value);
void AvCharKindNotice60(uint32_t agent, uint32_t otherAgent, uint32_t value);
void AvCharKindNotice41(uint32_t agent, uint32_t which, uint32_t value);  // pending
void AvCharKindNotice54(uint32_t agent, uint32_t zero, uint32_t value);
// which: 0 to 2.
void AvCharFloatNotice16(uint32_t agent, uint32_t otherAgent, float value, uint32_t pendingValue,
                         uint32_t which);                                         // pending
void AvCharFloatNotice33(uint32_t agent, uint32_t which, float value);            // pending
void AvCharFloatNotice43(uint32_t agent, uint32_t which, float value);            // pending
void AvCharFloatNotice52(uint32_t agent, uint32_t otherAgent, uint32_t which, float value,
                         uint32_t pendingValue, uint32_t flag);                  // pending
void AvCharFloatNotice61(uint32_t agent, float value);
void AvCharFloatNotice62(uint32_t agent, uint32_t zero, float value);             // pending

// Character-message notices.
void AvCharNotice54(uint32_t agent, uint32_t first, uint32_t second);
// The agent's character data is gone.
void AvCharNotice62(uint32_t agent);
void AvCharNotice72(uint32_t agent, uint32_t value);
void AvCharNotice92(uint32_t agent, uint32_t value);
// The fields of character message 135: three values, then three runs of five.
void AvCharNotice135(uint32_t first, uint32_t second, uint32_t third, const uint32_t* words,
                     const uint32_t* halves, const uint32_t* bytes);
void AvCharNotice136(uint32_t value);
void AvCharNotice137(uint32_t value, const Vec3* position, const Vec2* direction);
void AvCharNotice158(uint32_t agent, uint32_t first, uint32_t second);  // pending
void AvCharNotice162(const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third,
                     uint32_t fourth);
void AvCharNotice165(uint32_t agent, const MsgPoint* point, uint32_t first, uint32_t second,
                     uint32_t third, uint32_t fourth);
void AvCharNotice168(uint32_t agent, uint32_t first, uint32_t second);
void AvGadgetNotice165(uint32_t agent, const MsgPoint* point, uint32_t first, uint32_t second,
                       uint32_t third, uint32_t fourth);
void AvGadgetNotice168(uint32_t agent, uint32_t first, uint32_t second);
void AvCharNotice191(uint32_t agent);
void AvCharNotice241(uint32_t agent, uint32_t value);  // pending
void AvCharNotice242(uint32_t agent, uint32_t value);  // pending

// ---- Gadget and item views ----------------------------------------------------------------
void AvGadgetCreate(uint32_t agent, uint32_t gadgetType);
void AvGadgetDestroy(uint32_t agent);
void AvGadgetLaunch(uint32_t agent);
// Colour index 0 reloads the untinted texture.
void AvGadgetSetColor(uint32_t agent, uint32_t colourIndex);
void AvGadgetSetOwner(uint32_t agent, uint32_t ownerAgent);
void AvGadgetStateOn(uint32_t agent, uint32_t state);
void AvGadgetStateOff(uint32_t agent, uint32_t state);
void AvGadgetSetStateBit5(uint32_t agent, uint32_t bit);
void AvItemAgentCreate(uint32_t agent, uint32_t itemId);
void AvItemAgentRemove(uint32_t agent);
void AvItemRefresh(uint32_t agent);
// Value 0: no assignment mark.
void AvItemSetAssignment(uint32_t agent, uint32_t value);
void AvItemSetValue(uint32_t agent, uint16_t value);
void AvAgentItemEvent(uint32_t value, uint32_t agent);
// The item client's other names of AvItemRefresh, AvItemSetAssignment,
// AvItemSetValue and AvAgentItemEvent.
void AvRefreshAgent(uint32_t agent);
void AvAgentSetValue(uint32_t agent, uint32_t value);
void AvAgentAttachChar(uint32_t agent, uint16_t value);
void AvAgentTakeValue(uint32_t value, uint32_t agent);

// ---- Targeting, focus and the view's state ------------------------------------------------
void AvTargetSet(uint32_t agent);
// The chosen target; 0 for none.
uint32_t AvGetChosenTarget();
void AvSetFocusAgent(uint32_t agent);
void AvSetFocusMarker(uint32_t marker);
// A bit of the view's global flag word.
uint32_t AvGetViewFlag(uint32_t bit);
// Runs the action at once, or queues it while the view's action queue is active.
using AvAction = void (*)();
void AvDeferAction(AvAction action);
void AvCinematicModeBegin();
void AvCinematicModeEnd();
// Entries 23 and up do nothing.
void AvPlayMusicEntry(uint32_t entry);

// ---- The names of the windows, the camera and the map ---------------------------------------
bool AvFlagShow(uint32_t index, float x, float y, uint32_t plane);  // a flag marker 0-7
// The character's allegiance 1-6 (7 without a view).
uint32_t AvGetCharStance(uint32_t agent);
float AvGetAgentModelHeight(uint32_t agent);
void AvGetAgentMotion(uint32_t agent, Vec3* velocity);
void AvGetAgentWordPair(uint32_t agent, Vec2* facing);
// Flag 4 of the character's entry (the follower flag): 1 or 0.
uint32_t AvCharEntryFlag4(uint32_t agent);
// A doll of the agent's character for the interface's character dolls: its
// composite (the caller closes it), dressed as the character is; null when
// the agent has no character view or none can be built.
HandleRec* AvCharBuildDoll(uint32_t agent);
uint32_t AvTestCharFlag4(uint32_t agent);
uint32_t AvGetCharViewKind(uint32_t agent);  // the display state
struct AvBarRecord;
void AvGetEnergyStatus(uint32_t agent, AvBarRecord* record);
void AvGetHealthStatus(uint32_t agent, AvBarRecord* record);
uint32_t AvGetViewColorIndex(uint32_t agent);
const uint16_t* AvGetPathGrid(uint32_t* columns, uint32_t* rows);
// The player number the character's view carries (0: not a player's
// character, or no view).
uint32_t AvGetCharAttachment(uint32_t agent);

// ---- Mannequins: dressed character models the server places (index 0-63) --------------------
// Stores the place and facing of a mannequin (made when missing); a shown
// model moves at the next AvMannequinSet.
void AvMannequinPlace(uint32_t index, const float position[3], float facingX, float facingY);
// Dresses the mannequin anew: a player composite of the appearance wearing
// up to five composite items (dye words and colour bytes alongside), shown
// at its place at two and a half times its size.
void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* compositeIds,
                    const uint32_t* dyes, const uint32_t* colours);
// Takes the mannequin's model away; its place stays.
void AvMannequinRelease(uint32_t index);

// ---- The agent view's door (AvApi.cpp) -------------------------------------------------------
// What the world-state clients, the game view, the game windows and the
// cinematic interpreter call. Ids and values come from the server and from
// scripts: an entry that needs a view of a kind, or a non-zero agent id,
// logs and does nothing (or keeps pending character data where it has such
// a form); queries answer a neutral value.

// Module life: the game view's start and end.
void AvStartup();
void AvShutdown();
// A cinematic hides the views, forces full opacity and shadow mode 1; its end
// puts every character back in its idle pose and the shadow mode back.
void AvBeginCinematicView();
void AvEndCinematicView();
bool AvIsCinematicView();
// The hide counter: views are shown while it is 0 or more.
void AvHideAll();
void AvShowAll();

// Character views. Removal broadcasts the destroyed-view event in every case.
void AvRemoveCharView(uint32_t agent);
// The agent's pending character data back to its defaults.
void AvClearPendingCharData(uint32_t agent);

// Queries (the answer without a view in brackets).
uint32_t AvGetAgentKind(uint32_t agent);                       // 219, 512, 1024 [0]
void AvGetAgentFacing(uint32_t agent, Vec2* facing);           // [(1, 0)]
// The view's velocity; its vertical part is first made 10 x the height over
// the ground (kept in the view).                              [(0, 0, 0)]
void AvGetAgentVelocity(uint32_t agent, Vec3* velocity);
bool AvAgentPassesFilter(uint32_t agent, uint32_t filter);     // [false]
// Ids appended to `ids`; the rectangle is x0, y0, x1, y1.
void AvListAgents(uint32_t filter, Array<uint32_t>* ids);
// AvListAgents for each of `count` filters in one walk: lists[i] gets what
// AvListAgents(filters[i], &lists[i]) would append.
void AvListAgentsEach(const uint32_t* filters, uint32_t count, Array<uint32_t>* lists);
void AvListAgentsInRect(const float rect[4], uint32_t filter, Array<uint32_t>* ids);
// The agent under screen point (x, y) (-1..1) passing the filter [0].
uint32_t AvPickAgentAt(uint32_t filter, float x, float y);
uint32_t AvGetFocusAgent();       // 0 when it has no view
uint32_t AvGetFocusEntryAgent();
// The character's name colour (ARGB); `second` picks the second colour set [0].
void AvGetAgentColor(uint32_t* colour, uint32_t agent, uint32_t second);
// An energy or health record as the bars show it: while the state word has
// bit 0x10 the fraction and rate are 0 and the ceiling 1.
struct AvBarRecord {
  float fraction = 1;  // the smaller of value and ceiling, within 0..1
  uint32_t maximum = 0;
  float valueRate = 0;
  float ceiling = 1;   // not below 0
  uint32_t state = 0;
};
// From the view, else from the pending data (the defaults without either).
void AvGetCharEnergy(uint32_t agent, AvBarRecord* record);
void AvGetCharHealth(uint32_t agent, AvBarRecord* record);
// AvViewedAgentFlag; while it holds, the records AvGetCharEnergy and
// AvGetCharHealth give, each one asked for (non-null). One look-up of the
// view for a caller that reads the three every frame.
uint32_t AvGetViewedCharBars(uint32_t agent, AvBarRecord* energy, AvBarRecord* health);
uint32_t AvGetCharLevel(uint32_t agent);          // [pending level, 255 when none]
uint32_t AvGetCharPlayerNumber(uint32_t agent);   // [0]
bool AvCharIsPlayer(uint32_t agent);              // [false]
void AvGetAgentProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary);  // [pending]
uint32_t AvGetCharAllegiance(uint32_t agent);     // 1-6 [7]
uint32_t AvGetCharState(uint32_t agent);          // [pending state word]
uint32_t AvGetCharDisplayState(uint32_t agent);   // [0]
uint32_t AvGetCharTeamColorIndex(uint32_t agent); // [0]
bool AvIsCharEntryFlag4(uint32_t agent);          // flag 0x10 of the entry [false]
// A character view or pending character data exists.
bool AvHasView(uint32_t agent);
// The walked-path grid of the map window: cells of 1,152 units over the map
// rectangle, row after row; 0 is empty, else 0x8000 + (y << 6) + x with the
// point's place in the cell in 63rds. Null (and 0 x 0) before the start.
const uint16_t* AvGetWalkedPathGrid(uint32_t* columns, uint32_t* rows);

// Focus, camera and frame.
// The old focus character loses the detail, the new entry focus is
// broadcast with its entry's position; an agent without an entry is refused.
void AvSetFocusAgentEntry(uint32_t agent);
// A free camera position (kept by pointer); null: none.
void AvSetFocusPosition(const Vec3* position);
void AvSetCamera(const Vec3& position, const Vec3& target);
// One frame; nothing at all for 0 seconds.
void AvUpdate(float elapsed);
// Appends everything the agent view draws; the agent views' own models are
// the range [*first, *first + *count), whose count is also returned.
uint32_t AvRenderCollect(ModelDrawList* models, uint32_t* first, float time, uint32_t* count);
void AvSetAgentAlpha(uint32_t agent, uint32_t opacity);  // 0-255
// The agent shadow mode (0-4; 3 at start); the first argument must be 0.
uint32_t AvGetShadowMode(uint32_t zero);
void AvSetShadowMode(uint32_t zero, uint32_t mode);
// Plays music theme `index` (below 23; others do nothing).
void AvPlayMusicTheme(uint32_t index);
void AvLogSaved();

// Targets and cycling: each cycling entry makes the cycler's choice the
// chosen target and answers its agent (0 when none).
uint32_t AvGetTarget();
uint32_t AvGetAutoTarget();
uint32_t AvGetHoverAgent();
void AvSetHoverAgent(uint32_t agent);
void AvClearTargets();
void AvSetAutoTargetMode(bool on);
void AvSetAutoTargetNear(bool on);
void AvShowMoveMarker(float x, float y, uint32_t plane);
uint32_t AvCycleTargetNearest(uint32_t filter);
uint32_t AvCycleTargetNext(uint32_t filter);
uint32_t AvCycleTargetPrev(uint32_t filter);
uint32_t AvCycleTargetRight(uint32_t filter);
uint32_t AvCycleTargetLeft(uint32_t filter);
// The name-display filters: every view, and every view made later, gets
// display flag 1024 (A) or 4096 (B) exactly while it passes the filter; 0
// clears the flag on all.
void AvSetLabelFilterA(uint32_t filter);
void AvSetLabelFilterB(uint32_t filter);
// Flag markers 0-7.
bool AvFlagPlace(uint32_t index, float x, float y, uint32_t plane);
void AvFlagRemove(uint32_t index);

// Gadget and item notices.
// A view the agent already has is logged and replaced.
void AvCreateGadgetView(uint32_t agent, uint32_t gadgetId);
void AvRemoveGadgetView(uint32_t agent);
void AvGadgetPlayActivate(uint32_t agent, uint32_t flags);
void AvGadgetPlayIdle(uint32_t agent, uint32_t flags);
// The gadget's projectile and effect actions (nothing without a gadget view).
void AvGadgetAction11(uint32_t agent, const MsgPoint* target, float flightTime, uint32_t effect, uint32_t extra);
void AvGadgetAction12(uint32_t agent, uint32_t key, uint32_t value);
void AvGadgetSetTeamColor(uint32_t agent, uint32_t colour);
void AvGadgetSetMissionColors(uint32_t agent, uint32_t missionEntry);
void AvGadgetSetOwnFlag(uint32_t agent, uint32_t flag);
uint32_t AvGetGadgetType(uint32_t agent);  // [0]
void AvCreateItemView(uint32_t agent, uint32_t itemId);
void AvItemSetOwner(uint32_t agent, uint32_t owner);
void AvItemReloadModel(uint32_t agent);
void AvRemoveItemView(uint32_t agent);
// The item's view waits for the keeper's items to arrive (a character keeper).
void AvItemKeep(uint32_t itemAgent, uint32_t keeper);
uint32_t AvGetItemViewItemId(uint32_t agent);  // [0]
void AvAgentTakeItem(uint32_t itemAgent, uint32_t takerAgent);

// Character notices of the agent events. "Pending": kept for an agent
// without a character view.
void AvCharRefreshAppearance(uint32_t agent);
// The composite replaced by look `look`, and back (a missing view is fatal).
void AvCharSetTransform(uint32_t agent, uint32_t look);
void AvCharClearTransform(uint32_t agent);
void AvCharBeginActionGroup(uint32_t agent);
void AvCharAction1(uint32_t agent);
void AvCharAction2(uint32_t agent);
void AvCharAction3(uint32_t agent, uint32_t target, uint32_t variant);
void AvCharEffect0(uint32_t agent, uint32_t aura, uint32_t on);
void AvCharEffect1(uint32_t agent);
void AvCharShowBang(uint32_t agent, uint32_t bang);
void AvCharHideBang(uint32_t agent);
void AvCharAction15(uint32_t agent);
void AvCharMarkNextAction(uint32_t agent);
void AvCharEffect9(uint32_t agent, uint32_t target, uint32_t effect);
// An emote: sequence name, variant number, flags.
void AvCharAction5(uint32_t agent, uint32_t sequence, uint32_t variant, uint32_t flags);
void AvCharAction6(uint32_t agent, uint32_t value, uint32_t count);
void AvCharAction7(uint32_t agent, uint32_t sequence, uint32_t count);
void AvCharAction8(uint32_t agent, uint32_t sequence, uint32_t count);
void AvCharSetGlow(uint32_t agent, uint32_t glow);
void AvCharUpdateGuildIndex(uint32_t agent, uint32_t guild);  // pending
void AvCharSetGuildId(uint32_t agent, uint32_t guild);
// A knock-down lasting `duration` seconds (positive and finite).
void AvCharEffect19(uint32_t agent, float duration);
void AvCharSetLevelEffect(uint32_t agent, uint32_t level);  // pending
void AvCharEffect7(uint32_t agent, uint32_t source, uint32_t reaction);
void AvCharAction13(uint32_t agent, uint32_t value);
// Record 0 energy, 1 health.
void AvCharSetBarMax(uint32_t agent, uint32_t record, uint32_t maximum);  // pending
void AvCharIgnoreEvent(uint32_t agent);
void AvCharAction17(uint32_t agent);
void AvCharAction18(uint32_t agent);
void AvCharAction19(uint32_t agent);
void AvCharAction21(uint32_t agent, uint32_t target, uint32_t skill);
void AvCharEffect13(uint32_t agent, uint32_t zero, uint32_t number);
void AvCharAction22(uint32_t agent);
void AvCharAction23(uint32_t agent);
void AvCharAction25(uint32_t agent, uint32_t target, uint32_t skill);
void AvCharSetTeamColorIndex(uint32_t agent, uint32_t index);  // pending
void AvCharSetPoseIndex(uint32_t agent, uint32_t pose);        // pending

// Character notices of the other callers.
// On 0 switches the team colouring off, 1 on.
void AvCharSetFlag1000(uint32_t agent, uint32_t on);
// 0 when it plays (and without a view); else a higher slot plays or the model lacks it.
int32_t AvCharPlayCinematicSequence(uint32_t agent, uint32_t sequence, uint32_t a, uint32_t b);
void AvCharEndCinematicSequence(uint32_t agent);
void AvCharPlaySequence(uint32_t agent, uint32_t sequence, uint32_t once);
void AvCharSetSequencePosition(uint32_t agent, uint32_t sequence, float position);
void AvCharAttachSpeech(uint32_t agent, HSound sound);
// Two non-zero finite rates of the view's attacks.
void AvCharSetRates(uint32_t agent, float a, float b);
void AvCharRefreshSlots(uint32_t agent, uint32_t flag);
void AvCharEffect3OrEnd(uint32_t agent, uint32_t state);
void AvCharEffect2Bar(uint32_t agent, uint32_t source, float delta, uint32_t value, uint32_t flags);  // pending
// Effect 10 (a world effect at the map point) on the current action group's
// view, else at once on the template view; c is kept as a byte.
void AvCharEffect10(const MsgPoint* point, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void AvCharAction9(uint32_t agent, uint32_t hand, uint32_t item);
void AvCharEffect4(uint32_t agent, uint32_t number);
void AvCharEffect5(uint32_t agent, uint32_t colourKind, uint32_t number);
void AvCharEffect8(uint32_t agent, uint32_t allegiance);
void AvCharAction11(uint32_t agent, const MsgPoint* target, float flightTime, uint32_t effect, uint32_t extra);
void AvCharAction12(uint32_t agent, uint32_t key, uint32_t value);
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);  // pending
void AvCharEffect11Bar(uint32_t agent, uint32_t source, uint32_t record, float delta, uint32_t d,
                       uint32_t flags);  // pending
void AvCharAction24(uint32_t agent, float duration);
void AvCharAction27(uint32_t agent, uint32_t hand);
void AvCharSetBarCeiling(uint32_t agent, uint32_t record, float ceiling, float ceilingRate);  // pending
void AvCharSetBarValue(uint32_t agent, uint32_t record, float value);                        // pending
void AvCharSetBarValueRate(uint32_t agent, uint32_t record, float rate);                     // pending
void AvCharEffect16Bar(uint32_t agent, uint32_t record, float delta);                        // pending
void AvCharSetStateWord(uint32_t agent, uint32_t state);    // pending
void AvCharMergeStateWord(uint32_t agent, uint32_t state);  // pending
