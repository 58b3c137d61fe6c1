#pragma once
// The per-agent character object that the agent world makes for every agent
// of kind 1, and the morale table. The object carries what the server reports
// about the character (its ids, equipment, flags) and, for the player's own
// character, runs the local movement: walks along a direction or to a point
// in legs of at most nine way points, turning, and the facing that follows
// the walk. The objects of a context are linked into its list; each is freed
// when its agent goes, whether or not its context is still there.
#include "Base/rtl/HashApi.h"
#include "Engine/Agent/AgentApi.h"

#include <cstdint>

class ChCliContext;

// State flags (the server's messages 241 and 242).
constexpr uint32_t CH_CLI_STATE_BIT0 = 1u << 0;
constexpr uint32_t CH_CLI_STATE_NO_REVIVE = 1u << 2;  // excluded from target filter 11
constexpr uint32_t CH_CLI_STATE_CANNOT_ACT = 1u << 4;  // dead: movement and turning stop
constexpr uint32_t CH_CLI_STATE_HALTED = 1u << 8;      // movement halted

// View flags.
constexpr uint32_t CH_CLI_VIEW_HALTED = 1u << 0;      // agent value code 8
constexpr uint32_t CH_CLI_VIEW_OWN = 1u << 1;         // the player's own character
constexpr uint32_t CH_CLI_VIEW_CAMERA = 1u << 2;      // facing follows the camera
constexpr uint32_t CH_CLI_VIEW_NPC_BIT4 = 1u << 3;    // NPC record flag bit 4
constexpr uint32_t CH_CLI_VIEW_NPC_BIT5 = 1u << 4;    // NPC record flag bit 5
constexpr uint32_t CH_CLI_VIEW_NO_TURN = 1u << 5;     // NPC record flag bit 12: never turns on its own
constexpr uint32_t CH_CLI_VIEW_NPC_PARTY = 1u << 6;   // in the NPC party table (instance type 1)

// Timer flags.
constexpr uint32_t CH_CLI_TIMER_TURN = 1u << 0;
constexpr uint32_t CH_CLI_TIMER_FACING = 1u << 1;

constexpr uint32_t CH_CLI_EQUIPMENT_SLOTS = 9;
constexpr uint32_t CH_CLI_WAYPOINTS = 8;
constexpr uint32_t CH_CLI_WEAPON_NONE = 46;  // the weapon type of an empty slot 0
constexpr uint32_t CH_CLI_TURN_MS = 250;
constexpr uint32_t CH_CLI_FACING_MS = 100;
constexpr uint32_t CH_CLI_FACING_FOLLOW_MS = 2000;
constexpr uint32_t CH_CLI_RECENT_MS = 2500;
constexpr float CH_CLI_TURN_SPEED = 2.0943952f;  // radians per second at rate 1

class ChCliBase final : public AgTimerLink {
 public:
  ChCliBase() = default;
  ~ChCliBase() override;  // leaves the server world's queue
  // The timer call: runs the armed updates that are due.
  void OnDue() override;

  uint32_t agentId = 0;
  uint32_t baseId = 0;
  uint32_t overrideId = 0;
  uint32_t compositeMask = 0;  // bit i hides composite i of an NPC record
  uint32_t equipment[CH_CLI_EQUIPMENT_SLOTS] = {};
  uint32_t weaponType = CH_CLI_WEAPON_NONE;
  float facingTarget[2] = {};  // (0, 0): none
  float walkDirection[2] = {};
  uint32_t walkMode = 1;
  uint32_t pointWalk = 1;
  uint32_t viewFlags = 0;  // CH_CLI_VIEW_*
  uint32_t moveSeq = 0;
  float speedFactor = 1;
  AgPos waypoints[CH_CLI_WAYPOINTS] = {AgPosUnset(), AgPosUnset(), AgPosUnset(), AgPosUnset(),
                                       AgPosUnset(), AgPosUnset(), AgPosUnset(), AgPosUnset()};
  AgPos capturedPosition = AgPosUnset();
  uint32_t capturedTime = 0;  // 0: none
  float turnInput = 0;
  float lastTurnAngle = 0;
  float lastTurnRate = 0;
  uint32_t stateFlags = 0;  // CH_CLI_STATE_*
  uint32_t timerFlags = 0;  // CH_CLI_TIMER_*
  uint32_t turnDue = 0;
  uint32_t facingDue = 0;
  uint32_t facingTime = 0;
  uint32_t codeValue = 0;
  // The link in the context's list.
  ChCliContext* owner = nullptr;  // whose list holds it; null: none
  ChCliBase* next = nullptr;
  ChCliBase* prev = nullptr;
};

// Registers the kind-1 constructor with the agent world of the calling context.
void ChCliBaseRegisterKind();
// Takes every object out of the context's list. The agent world holds them
// until their agents' removal, which frees them, so an ending client leaves
// it nothing freed to point to.
void ChCliBaseDetachAll(ChCliContext* c);
// The character object of `agent`; null when the agent world knows no
// character of that id.
ChCliBase* ChCliBaseOf(uint32_t agent);

// ---- The object's operations
// The walks answer 0 when the path data gives no way point to go to; the
// caller then stops the character. Both are for the own object only.
int CharWalkDirection(ChCliBase* obj, const AgPos& start, const float facing[2], const float walk[2], uint32_t mode);
int CharWalkToPoint(ChCliBase* obj, const AgPos& target);
// Stops the character's own movement: the agent world stops tracking it; for
// the own character the windows hear of it.
void ChCliBaseStop(ChCliBase* obj);
void CharSetFacingTarget(ChCliBase* obj, float x, float y);
void CharSetTurnInput(ChCliBase* obj, float input);
void CharSetCameraFacing(ChCliBase* obj, uint32_t flag);
void CharSetStateFlags(ChCliBase* obj, uint32_t flags);
void CharSetEquipment(ChCliBase* obj, uint32_t slot, uint32_t item);  // slot at most 8
void CharSetValueByCode(ChCliBase* obj, uint32_t code, uint32_t agent, uint32_t value);
void CharSetValueByCode2(ChCliBase* obj, uint32_t code, uint32_t value);
void CharStopLocal(ChCliBase* obj);
// 1 when a position was captured less than CH_CLI_RECENT_MS ago.
int CharRecentCapture(const ChCliBase* obj);

// ---- Morale: one value per agent until the reset.
struct ChCliMoraleNode {
  uint32_t agentId;
  uint32_t value;
  HashLink link;
};
struct ChCliMorale {
  ChCliMorale() = default;
  ~ChCliMorale();
  ChCliMorale(const ChCliMorale&) = delete;
  ChCliMorale& operator=(const ChCliMorale&) = delete;
  Hash<ChCliMoraleNode> nodes{HASH_LINK_OFFSET(ChCliMoraleNode, link)};
};
void MoraleSet(ChCliMorale* table, uint32_t agent, uint32_t value);
// 0 for an agent without a value.
uint32_t MoraleGet(const ChCliMorale* table, uint32_t agent);
// Empties the table at a map change (the reset).
void ChCliMoraleClear(ChCliMorale* table);
