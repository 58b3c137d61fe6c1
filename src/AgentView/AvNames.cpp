// The other names the world-state clients, the game view and the game
// windows call the agent view by. Each is a forwarder to the one entry that
// does the work (AvApi.cpp, AvApiChar.cpp and their neighbours), so a name
// never gets a behaviour of its own; the few entries no other has are at the
// end.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"
#include "AgentView/AvInternal.h"

#include <bit>

// ---- Character views ---------------------------------------------------------------------------
void AvDestroyAgentView(uint32_t agent) { AvRemoveCharView(agent); }
// Shares its entry with AvCharNotice158, so a change to AvCharSetProfessions reaches both names.
// Primary comes before secondary, and both are uint32_t, so a swap would compile.
void AvSetAgentProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
  AvCharSetProfessions(agent, primary, secondary);
}
// Nothing here tests for a hero: whatever agent and level the caller gives go on as they are.
void AvCharSetHeroLevel(uint32_t agent, uint32_t level) { AvCharSetLevelEffect(agent, level); }
void AvSetAgentRelation(uint32_t agent, uint32_t relation) { AvCharEffect8(agent, relation); }
// Only a flag passes here and no item ids, so a caller cannot choose the items through this name.
void AvCharSetHeldItems(uint32_t agent, uint32_t flag) { AvCharRefreshSlots(agent, flag); }
void AvCharSetOverrideId(uint32_t agent, uint32_t charId) { AvCharSetTransform(agent, charId); }
void AvCharClearOverrideId(uint32_t agent) { AvCharClearTransform(agent); }
// The last three arguments are all uint32_t: a caller that swaps loop and offset still compiles,
// so keep the order the same on both sides.
void AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset) {
  AvCharPlayCinematicSequence(agent, animation, loop, offset);
}
// Belongs with AvCharAnimate, as both go to the cinematic sequence entries. AvCharStartSequence
// goes to AvCharPlaySequence instead and is not paired with this name.
void AvCharStopLoop(uint32_t agent) { AvCharEndCinematicSequence(agent); }
void AvCharStartSequence(uint32_t agent, uint32_t sequence, uint32_t modeFlag) {
  AvCharPlaySequence(agent, sequence, modeFlag);
}
// The value is handed on as the sequence's position. It is a true float here, not float bits in an
// integer as in some of the message notices below.
void AvCharSetSequenceValue(uint32_t agent, uint32_t sequence, float value) {
  AvCharSetSequencePosition(agent, sequence, value);
}
void AvCharSetEffect(uint32_t agent, uint32_t effect, uint32_t on) { AvCharEffect0(agent, effect, on); }
void AvCharSetSpeech(uint32_t agent, HSound sound) { AvCharAttachSpeech(agent, sound); }
void AvCharShowGain(uint32_t agent, uint32_t amount) { AvCharEffect4(agent, amount); }
// The style stands where AvCharShowGain has its amount. Turning one call into the other needs the
// arguments moved, and the compiler would not notice if they were not.
void AvCharShowCounterGain(uint32_t agent, uint32_t style, uint32_t amount) { AvCharEffect5(agent, style, amount); }
void AvCinematicModeBegin() { AvBeginCinematicView(); }
void AvCinematicModeEnd() { AvEndCinematicView(); }
void AvPlayMusicEntry(uint32_t entry) { AvPlayMusicTheme(entry); }

// ---- Attack notices (an emote and its three counted forms) ---------------------------------------
void AvCharAttackNotice(uint32_t agent, uint32_t value, uint32_t piece2, uint32_t piece1) {
  // Piece 2 comes before piece 1 in the parameters and in the call alike. Sorting them by number
  // in one place only would exchange the two without a compile error.
  AvCharAction5(agent, value, piece2, piece1);
}
// The number in these three names is three below that of the entry: 3 goes to AvCharAction6, 4 to
// AvCharAction7 and 5 to AvCharAction8.
void AvCharAttackNotice3(uint32_t agent, uint32_t value, uint32_t piece) { AvCharAction6(agent, value, piece); }
void AvCharAttackNotice4(uint32_t agent, uint32_t value, uint32_t piece) { AvCharAction7(agent, value, piece); }
void AvCharAttackNotice5(uint32_t agent, uint32_t value, uint32_t piece) { AvCharAction8(agent, value, piece); }

// ---- Agent-value notices: the entry of the agent-value kind in the name ----------------------------
void AvCharKindNotice1(uint32_t agent) { AvCharBeginActionGroup(agent); }
// The kind's number and the entry's number are unrelated: kind 2 goes to AvCharAction1, kind 9 to
// AvCharEffect1 and kind 50 to AvCharAction21. Look an entry up by its kind here and never work it
// out from the number.
void AvCharKindNotice2(uint32_t agent) { AvCharAction1(agent); }
void AvCharKindNotice3(uint32_t agent) { AvCharAction2(agent); }
void AvCharKindNotice4(uint32_t agent, uint32_t otherAgent, uint32_t zero) { AvCharAction3(agent, otherAgent, zero); }
void AvCharKindNotice9(uint32_t agent) { AvCharEffect1(agent); }
void AvCharKindNotice11(uint32_t agent, uint32_t value) { AvCharShowBang(agent, value); }
void AvCharKindNotice12(uint32_t agent) { AvCharHideBang(agent); }
void AvCharKindNotice13(uint32_t agent) { AvCharAction15(agent); }
void AvCharKindNotice19(uint32_t agent) { AvCharMarkNextAction(agent); }
// The second agent id comes right after the first, as in kinds 4, 38, 50 and 60. Both are plain
// uint32_t, so only their order tells the two agents apart.
void AvCharKindNotice20(uint32_t agent, uint32_t otherAgent, uint32_t value) { AvCharEffect9(agent, otherAgent, value); }
void AvCharKindNotice29(uint32_t agent, uint32_t value) { AvCharSetGlow(agent, value); }
void AvCharKindNotice30(uint32_t agent, uint32_t value) { AvCharUpdateGuildIndex(agent, value); }
// Kind 30 takes an index and kind 31 an id. They have the same type but go to different entries,
// so one value must not stand in for the other.
void AvCharKindNotice31(uint32_t agent, uint32_t value) { AvCharSetGuildId(agent, value); }
// The one kind notice whose value is a float. An integer given here is converted by value, so 2
// arrives as 2.0; float bits must be turned back into a float by the caller first.
void AvCharKindNotice35(uint32_t agent, float value) { AvCharEffect19(agent, value); }
void AvCharKindNotice38(uint32_t agent, uint32_t otherAgent, uint32_t value) { AvCharEffect7(agent, otherAgent, value); }
void AvCharKindNotice39(uint32_t agent, uint32_t value) { AvCharAction13(agent, value); }
// Sets the maximum of the bar that `which` selects. AvCharFloatNotice33 and AvCharFloatNotice43
// take the same order of arguments for its value and rate, but as floats.
void AvCharKindNotice41(uint32_t agent, uint32_t which, uint32_t value) { AvCharSetBarMax(agent, which, value); }
void AvCharKindNotice46(uint32_t agent) { AvCharAction17(agent); }
void AvCharKindNotice47(uint32_t agent) { AvCharAction18(agent); }
void AvCharKindNotice49(uint32_t agent) { AvCharAction19(agent); }
void AvCharKindNotice50(uint32_t agent, uint32_t otherAgent, uint32_t value) { AvCharAction21(agent, otherAgent, value); }
// Not the same notice as AvCharNotice54, which sets two rates: agent-value kinds and character
// messages are numbered separately, so equal numbers mean nothing.
void AvCharKindNotice54(uint32_t agent, uint32_t zero, uint32_t value) { AvCharEffect13(agent, zero, value); }
void AvCharKindNotice58(uint32_t agent) { AvCharAction22(agent); }
void AvCharKindNotice59(uint32_t agent) { AvCharAction23(agent); }
void AvCharKindNotice60(uint32_t agent, uint32_t otherAgent, uint32_t value) { AvCharAction25(agent, otherAgent, value); }
void AvCharKindNotice65(uint32_t agent, uint32_t value) { AvCharSetTeamColorIndex(agent, value); }
void AvCharKindNotice66(uint32_t agent, uint32_t value) { AvCharSetPoseIndex(agent, value); }

// The bar notices (health and energy changes).
void AvCharFloatNotice16(uint32_t agent, uint32_t otherAgent, float value, uint32_t pendingValue, uint32_t which) {
  // Here `which` comes last, after the pending value, while AvCharFloatNotice52 has it before the
  // float. Floats and integers convert into each other implicitly, so a mixed-up order can compile
  // and pass wrong numbers.
  AvCharEffect2Bar(agent, otherAgent, value, pendingValue, which);
}
void AvCharFloatNotice33(uint32_t agent, uint32_t which, float value) { AvCharSetBarValue(agent, which, value); }
void AvCharFloatNotice43(uint32_t agent, uint32_t which, float value) { AvCharSetBarValueRate(agent, which, value); }
void AvCharFloatNotice52(uint32_t agent, uint32_t otherAgent, uint32_t which, float value, uint32_t pendingValue,
                         uint32_t flag) {
  AvCharEffect11Bar(agent, otherAgent, which, value, pendingValue, flag);
}
// The next activation's duration: the one timed action no other notice reaches.
void AvCharFloatNotice61(uint32_t agent, float value) { AvCharAction24(agent, value); }
void AvCharFloatNotice62(uint32_t agent, uint32_t zero, float value) { AvCharEffect16Bar(agent, zero, value); }

// ---- Character-message notices -------------------------------------------------------------------
// The message carries the two rates as the bits of floats.
void AvCharNotice54(uint32_t agent, uint32_t first, uint32_t second) {
  // The cast keeps the bits and does not convert the number: the word 0x3F800000 becomes 1.0,
  // where an ordinary conversion would give 1065353216.
  AvCharSetRates(agent, std::bit_cast<float>(first), std::bit_cast<float>(second));
}
void AvCharNotice62(uint32_t agent) { AvClearPendingCharData(agent); }
// The value goes on whole; choosing between showing the effect and ending it is left to the entry.
void AvCharNotice92(uint32_t agent, uint32_t value) { AvCharEffect3OrEnd(agent, value); }
// Mannequin index, appearance and item count, then the items' ids, dyes and colour bytes.
void AvCharNotice135(uint32_t first, uint32_t second, uint32_t third, const uint32_t* words, const uint32_t* halves,
                     const uint32_t* bytes) {
  // All three arrays have 32-bit elements, `halves` and `bytes` too, so packed 16-bit or 8-bit
  // message data has to be widened before it is passed here.
  AvMannequinSet(first, second, third, words, halves, bytes);
}
void AvCharNotice136(uint32_t value) { AvMannequinRelease(value); }
void AvCharNotice137(uint32_t value, const Vec3* position, const Vec2* direction) {
  // Both pointers are read here, so neither may be null. The array lives only until this function
  // returns, and of the direction x and y are all there is to pass.
  const float at[3] = {position->x, position->y, position->z};
  AvMannequinPlace(value, at, direction->x, direction->y);
}
void AvCharNotice158(uint32_t agent, uint32_t first, uint32_t second) { AvCharSetProfessions(agent, first, second); }
void AvCharNotice162(const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
  AvCharEffect10(point, first, second, third, fourth);
}
// The projectile: flight time (the bits of a float), effect id and extra
// value in the entry's order; the message's last byte has no use in the view.
void AvCharNotice165(uint32_t agent, const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third,
                     uint32_t) {
  // Only the first word is reinterpreted: 0x40000000 is a flight time of 2 seconds. The second and
  // third stay integers. The unnamed parameter keeps the message's full argument list while its
  // value is dropped.
  AvCharAction11(agent, point, std::bit_cast<float>(first), second, third);
}
void AvCharNotice168(uint32_t agent, uint32_t first, uint32_t second) { AvCharAction12(agent, first, second); }
void AvGadgetNotice165(uint32_t agent, const MsgPoint* point, uint32_t first, uint32_t second, uint32_t third,
                       uint32_t) {
  // The gadget twin of AvCharNotice165, with the same arguments and the same reading of the first
  // word as a float. A change to how one unpacks the message belongs in the other as well.
  AvGadgetAction11(agent, point, std::bit_cast<float>(first), second, third);
}
void AvGadgetNotice168(uint32_t agent, uint32_t first, uint32_t second) { AvGadgetAction12(agent, first, second); }
void AvCharNotice241(uint32_t agent, uint32_t value) { AvCharSetStateWord(agent, value); }
// Takes the same arguments as AvCharNotice241 but merges the word where that one sets it, so the
// two cannot be exchanged.
void AvCharNotice242(uint32_t agent, uint32_t value) { AvCharMergeStateWord(agent, value); }

// ---- Gadget and item views ---------------------------------------------------------------------------
void AvGadgetCreate(uint32_t agent, uint32_t gadgetType) { AvCreateGadgetView(agent, gadgetType); }
void AvGadgetDestroy(uint32_t agent) { AvRemoveGadgetView(agent); }
void AvGadgetSetColor(uint32_t agent, uint32_t colourIndex) { AvGadgetSetTeamColor(agent, colourIndex); }
// An owner given here goes to the gadget's mission colours, unlike an item's owner, which
// AvItemSetAssignment sends to AvItemSetOwner.
void AvGadgetSetOwner(uint32_t agent, uint32_t ownerAgent) { AvGadgetSetMissionColors(agent, ownerAgent); }
void AvGadgetStateOn(uint32_t agent, uint32_t state) { AvGadgetPlayActivate(agent, state); }
void AvGadgetStateOff(uint32_t agent, uint32_t state) { AvGadgetPlayIdle(agent, state); }
void AvGadgetSetStateBit5(uint32_t agent, uint32_t bit) { AvGadgetSetOwnFlag(agent, bit); }
void AvItemAgentCreate(uint32_t agent, uint32_t itemId) { AvCreateItemView(agent, itemId); }
void AvItemAgentRemove(uint32_t agent) { AvRemoveItemView(agent); }
void AvItemRefresh(uint32_t agent) { AvItemReloadModel(agent); }
// General as the name is, the agent goes to the item entry, exactly as with AvItemRefresh;
// character and gadget views have no branch here.
void AvRefreshAgent(uint32_t agent) { AvItemReloadModel(agent); }
// The assignment is the item's owner.
void AvItemSetAssignment(uint32_t agent, uint32_t value) { AvItemSetOwner(agent, value); }
// This too is the item's owner under a general name, the same call as AvItemSetAssignment.
void AvAgentSetValue(uint32_t agent, uint32_t value) { AvItemSetOwner(agent, value); }
// Item message 349 keeps the item for the character it names.
void AvItemSetValue(uint32_t agent, uint16_t value) { AvItemKeep(agent, value); }
// The parameter is 16 bits wide, so a larger number loses its upper bits before the entry sees it:
// 65537 would arrive as 1.
void AvAgentAttachChar(uint32_t agent, uint16_t value) { AvItemKeep(agent, value); }
// Item message 364: the item agent goes to the taker.
void AvAgentItemEvent(uint32_t value, uint32_t agent) { AvAgentTakeItem(value, agent); }
// The agent is the second argument here and in AvAgentItemEvent, while the other item names take
// it first.
void AvAgentTakeValue(uint32_t value, uint32_t agent) { AvAgentTakeItem(value, agent); }

// ---- Queries -----------------------------------------------------------------------------------------
bool AvFlagShow(uint32_t index, float x, float y, uint32_t plane) { return AvFlagPlace(index, x, y, plane); }
uint32_t AvGetCharStance(uint32_t agent) { return AvGetCharAllegiance(agent); }
float AvGetAgentModelHeight(uint32_t agent) { return AvGetAgentHeight(agent); }
void AvGetAgentMotion(uint32_t agent, Vec3* velocity) { AvGetAgentVelocity(agent, velocity); }
// What comes back through the pointer is the facing as a Vec2 of floats, not a pair of integer
// words.
void AvGetAgentWordPair(uint32_t agent, Vec2* facing) { AvGetAgentFacing(agent, facing); }
uint32_t AvCharEntryFlag4(uint32_t agent) { return AvIsCharEntryFlag4(agent) ? 1 : 0; }
// The same test as AvCharEntryFlag4 under a second name. Both turn the entry's answer into exactly
// 1 or 0, so callers may compare or store it as a number.
uint32_t AvTestCharFlag4(uint32_t agent) { return AvIsCharEntryFlag4(agent) ? 1 : 0; }
uint32_t AvGetCharViewKind(uint32_t agent) { return AvGetCharDisplayState(agent); }
void AvGetEnergyStatus(uint32_t agent, AvBarRecord* record) { AvGetCharEnergy(agent, record); }
void AvGetHealthStatus(uint32_t agent, AvBarRecord* record) { AvGetCharHealth(agent, record); }
uint32_t AvGetViewColorIndex(uint32_t agent) { return AvGetCharTeamColorIndex(agent); }
// The grid comes back as a bare pointer without a length, so a caller needs both the columns and
// the rows to stay within it.
const uint16_t* AvGetPathGrid(uint32_t* columns, uint32_t* rows) { return AvGetWalkedPathGrid(columns, rows); }
// A player's character carries its player number; the party windows match it.
uint32_t AvGetCharAttachment(uint32_t agent) { return AvGetCharPlayerNumber(agent); }

// ---- Composites ----------------------------------------------------------------------------------------
void CpsItemChanged(uint32_t itemId) { CpsRefreshItem(itemId); }
void CpsAddAllComposites(Array<uint32_t>* fileIds) { CpsCollectAllManifest(fileIds); }
uint32_t CpsSetAppearance(HCompositePlayer player, uint32_t appearance, float* scale) {
  return CpsUpdateAppearance(player, appearance, scale);
}
void CpsSetEmblemDesign(HCompositePlayer player, const CpsCapeDesc* cape, uint32_t teamColour) {
  CpsSetEmblemCape(player, cape, teamColour);
}
uint32_t CpsGetFeatureCount(uint32_t kind, uint32_t race, uint32_t profession) {
  // Starting from 0 gives a defined result even if the call leaves the count alone. The part list
  // itself is not used, only its length.
  uint32_t count = 0;
  CpsGetPartList(kind, race, profession, &count);
  return count;
}

// ---- Notices the view has no use for ---------------------------------------------------------------------
// The server sends them; nothing in the view follows from them, so the first
// of each run is logged (to show the message arrives) and the rest are quiet.
void AvCharNotice72(uint32_t agent, uint32_t value) {
  // The flag belongs to the function, not to the agent, and lasts as long as the process: if agent
  // 5 comes first and agent 9 next, only agent 5 is logged. Restarting the view does not bring the
  // line back.
  static bool logged = false;
  if (!logged) LogMsg(2, "AvCharNotice72 (agent %u, value %u): not shown by the view", agent, value);
  logged = true;
}
void AvCharNotice191(uint32_t agent) {
  // A flag of its own, so that a logged notice 72 does not silence the first notice 191.
  static bool logged = false;
  if (!logged) LogMsg(2, "AvCharNotice191 (agent %u): not shown by the view", agent);
  logged = true;
}
