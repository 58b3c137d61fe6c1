// The null agent view: what the program links until the agent view's own
// modules are built. Nothing is shown; queries answer as if no agent had a
// view; deferred actions run at once. A module of the view that lands removes
// the definitions here of the names it defines.
#include "Game/AgentView/AvApi.h"
#include "Game/AgentView/CpsApi.h"

// ---- AvApi.h
void AvDestroyAgentView(uint32_t) {}
// Parameters stay unnamed because nothing reads them. The types must match the declarations
// callers see: a type changed here alone would define another overload and leave the declared
// function without a body at link time.
void AvSetAgentProfessions(uint32_t, uint32_t, uint32_t) {}
void AvCharSetHeroLevel(uint32_t, uint32_t) {}
void AvSetAgentRelation(uint32_t, uint32_t) {}
void AvCharSetEquipment(uint32_t, uint32_t, uint32_t) {}
void AvCharClearEquipment(uint32_t, uint32_t) {}
void AvCharSetHeldItems(uint32_t, uint32_t) {}
void AvCharSetOverrideId(uint32_t, uint32_t) {}
void AvCharClearOverrideId(uint32_t) {}
// The order is dropped, not queued: nothing here keeps state, so a view built later cannot learn
// of earlier calls.
void AvCharAnimate(uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharStopLoop(uint32_t) {}
void AvCharStartSequence(uint32_t, uint32_t, uint32_t) {}
void AvCharSetSequenceValue(uint32_t, uint32_t, float) {}
void AvCharSetEffect(uint32_t, uint32_t, uint32_t) {}
// The sound handle is neither played nor closed by this body.
void AvCharSetSpeech(uint32_t, HSound) {}
void AvCharShowGain(uint32_t, uint32_t) {}
void AvCharShowCounterGain(uint32_t, uint32_t, uint32_t) {}
void AvCharAttackNotice(uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharAttackNotice3(uint32_t, uint32_t, uint32_t) {}
void AvCharAttackNotice4(uint32_t, uint32_t, uint32_t) {}
void AvCharAttackNotice5(uint32_t, uint32_t, uint32_t) {}
// An agent number of 0, or of an agent that does not exist, passes like any other, since no lookup
// takes place.
void AvCharKindNotice1(uint32_t) {}
void AvCharKindNotice2(uint32_t) {}
void AvCharKindNotice3(uint32_t) {}
void AvCharKindNotice9(uint32_t) {}
void AvCharKindNotice12(uint32_t) {}
void AvCharKindNotice13(uint32_t) {}
void AvCharKindNotice19(uint32_t) {}
void AvCharKindNotice46(uint32_t) {}
void AvCharKindNotice47(uint32_t) {}
void AvCharKindNotice49(uint32_t) {}
void AvCharKindNotice58(uint32_t) {}
void AvCharKindNotice59(uint32_t) {}
// The numbers do not tell the parameter list: 4 takes three words, 11 takes two and 35 takes a
// float.
void AvCharKindNotice4(uint32_t, uint32_t, uint32_t) {}
void AvCharKindNotice11(uint32_t, uint32_t) {}
void AvCharKindNotice29(uint32_t, uint32_t) {}
void AvCharKindNotice30(uint32_t, uint32_t) {}
void AvCharKindNotice31(uint32_t, uint32_t) {}
void AvCharKindNotice35(uint32_t, float) {}
void AvCharKindNotice39(uint32_t, uint32_t) {}
void AvCharKindNotice65(uint32_t, uint32_t) {}
void AvCharKindNotice66(uint32_t, uint32_t) {}
void AvCharKindNotice20(uint32_t, uint32_t, uint32_t) {}
void AvCharKindNotice38(uint32_t, uint32_t, uint32_t) {}
void AvCharKindNotice50(uint32_t, uint32_t, uint32_t) {}
void AvCharKindNotice60(uint32_t, uint32_t, uint32_t) {}
void AvCharKindNotice54(uint32_t, uint32_t, uint32_t) {}
// The float is third here and fourth in notice 52. An integer in its place converts without an
// error, so a mixed-up order would compile.
void AvCharFloatNotice16(uint32_t, uint32_t, float, uint32_t, uint32_t) {}
void AvCharFloatNotice52(uint32_t, uint32_t, uint32_t, float, uint32_t, uint32_t) {}
void AvCharFloatNotice61(uint32_t, float) {}
void AvCharFloatNotice62(uint32_t, uint32_t, float) {}
void AvCharNotice54(uint32_t, uint32_t, uint32_t) {}
void AvCharNotice62(uint32_t) {}
void AvCharNotice72(uint32_t, uint32_t) {}
void AvCharNotice92(uint32_t, uint32_t) {}
// The three pointers are not followed, so a null one goes unnoticed here.
void AvCharNotice135(uint32_t, uint32_t, uint32_t, const uint32_t*, const uint32_t*, const uint32_t*) {}
void AvCharNotice136(uint32_t) {}
void AvCharNotice137(uint32_t, const Vec3*, const Vec2*) {}
void AvCharNotice158(uint32_t, uint32_t, uint32_t) {}
void AvCharNotice162(const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharNotice165(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharNotice168(uint32_t, uint32_t, uint32_t) {}
// Same parameters as AvCharNotice165, so the compiler cannot tell a call to the wrong one of the
// two.
void AvGadgetNotice165(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvGadgetNotice168(uint32_t, uint32_t, uint32_t) {}
void AvCharNotice191(uint32_t) {}
void AvCharNotice241(uint32_t, uint32_t) {}
void AvCharNotice242(uint32_t, uint32_t) {}
// Nothing is allocated, so creation and destruction need no pairing.
void AvGadgetCreate(uint32_t, uint32_t) {}
void AvGadgetDestroy(uint32_t) {}
void AvGadgetSetColor(uint32_t, uint32_t) {}
void AvGadgetSetOwner(uint32_t, uint32_t) {}
void AvGadgetStateOn(uint32_t, uint32_t) {}
void AvGadgetStateOff(uint32_t, uint32_t) {}
void AvGadgetSetStateBit5(uint32_t, uint32_t) {}
void AvItemAgentCreate(uint32_t, uint32_t) {}
void AvItemAgentRemove(uint32_t) {}
void AvItemRefresh(uint32_t) {}
void AvItemSetAssignment(uint32_t, uint32_t) {}
// The value has 16 bits: a caller's 65537 would arrive as 1.
void AvItemSetValue(uint32_t, uint16_t) {}
void AvAgentItemEvent(uint32_t, uint32_t) {}
void AvSetFocusMarker(uint32_t) {}
// The one definition here with a result: 0 for all agents, so callers find no flag set.
uint32_t AvGetViewFlag(uint32_t) { return 0; }
// Begin and end keep no count; nested or unmatched calls have no effect.
void AvCinematicModeBegin() {}
void AvCinematicModeEnd() {}
void AvPlayMusicEntry(uint32_t) {}
