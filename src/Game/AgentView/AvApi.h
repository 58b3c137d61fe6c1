#pragma once
// The agent view: the character, gadget and item views of the agents of the
// current map, targeting and focus. The world-state clients tell it what
// changed; it draws. Until the view's own modules are built, the program
// links the null view (AvNull.cpp, library XqAvNull): nothing happens,
// queries answer 0 or null, and deferred actions run at once. Each module of
// the view that lands removes the null definitions of the names it defines.
//
// Unless a line says otherwise, an operation on an agent without a view does
// nothing; "pending" operations keep their value for a character view that
// is created later.
#include "Base/rtl/RtlMathApi.h"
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
