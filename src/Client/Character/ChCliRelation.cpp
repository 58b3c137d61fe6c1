// The character client: how agents relate to the player, the target filters,
// and the player's movement input turned into the own character's local
// movement and the movement requests.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/WorldSvcApi.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kStanceAnimal = 0x616E696D;
constexpr uint32_t kStanceNeutralA = 0x6E6F6E63;
constexpr uint32_t kStanceNeutralB = 0x6E6F6E6E;
constexpr uint32_t kLevelValues[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                     300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// The own object when it exists and can act; else null.
ChCliBase* OwnAlive() {
  // The movement and facing requests go through this test, so a character that cannot act neither
  // moves locally nor sends a request.
  ChCliContext* c = ChCliGetContext();
  ChCliBase* own = c ? c->ownObject : nullptr;
  return own && !(own->stateFlags & CH_CLI_STATE_CANNOT_ACT) ? own : nullptr;
}

// Reads the base record, so an override does not change these flags. The result is read without a
// null test, so a client must exist.
uint32_t RecordFlags(uint32_t agent) { return ChCliGetAgentBaseRecord(agent)->data[CH_CLI_DATA_FLAGS]; }

// The map rectangle holds (x, y): minimum inclusive, maximum exclusive.
bool InsideMap(const AgPos& p) {
  // With x1 at 100, x = 99.5 is inside and x = 100 is outside.
  const MapRect r = WorldSvcGet().MapGetRect();
  return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1;
}

// A walk the path data refused: the character stops where it is, and when
// it stands off the path mesh the agent world starts over from the server's state.
void WalkRefused(ChCliBase* own) {
  ChCliBaseStop(own);
  AgPos here;
  AgGetAgentPosition4(&here, own->agentId);
  const WorldSvc& svc = WorldSvcGet();
  // If the map service offers no such query, the position counts as off the mesh and the resync is
  // made as well.
  if (!svc.MapIsPointPathable || !svc.MapIsPointPathable(here)) AgResyncAll();
}

// Turns the signs of the two inputs into one movement code; their size does not matter. Forward 1
// with sideways -1 reads row 2, column 0, giving 2; forward -1 alone gives 4. No input and
// straight forward both give 1.
uint32_t WalkCode(int32_t forward, int32_t sideways) {
  const uint32_t side = sideways < 0 ? 0 : sideways == 0 ? 1 : 2;
  static constexpr uint32_t kCodes[3][3] = {{5, 4, 6}, {7, 1, 8}, {2, 1, 3}};  // by forward < 0, = 0, > 0
  return kCodes[forward < 0 ? 0 : forward == 0 ? 1 : 2][side];
}

void PointWords(const AgPos& p, uint32_t out[3]) {
  // The coordinates travel as their raw float bits and are not converted to integers: 1.0 becomes
  // 0x3F800000.
  out[0] = std::bit_cast<uint32_t>(p.x);
  out[1] = std::bit_cast<uint32_t>(p.y);
  out[2] = p.plane;
}

}  // namespace

void ChCliSetOwnStance(uint32_t code) {
  if (ChCliContext* c = ChCliGetContext()) c->ownStance = code;
}

uint32_t ChCliGetAgentRelation(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  const ChCliBase* obj = ChCliBaseOf(agent);
  EDASSERTMSG(obj, "ChCliGetAgentRelation: not a character");
  // Asking for a relation also makes room for the agent's slot, so pointers into the slot table
  // must not be held across this call.
  if (agent >= c->slots.Count()) c->slots.GrowToCount(agent + 1);
  const uint32_t stance = AgGetStanceCode(agent);
  // The stance decides first. With a stance other than the player's own, the flags and the kind of
  // character no longer matter, and the answer is 2, 6 or 3.
  if (stance != c->ownStance) {
    if (stance == kStanceAnimal) return 2;
    return stance == kStanceNeutralA || stance == kStanceNeutralB ? 6 : 3;
  }
  if (ChCliIdKind(obj->baseId) != CH_CLI_KIND_PLAYER) {
    const uint32_t f = RecordFlags(agent);
    // The order of the tests ranks the flags: 0x300 gives 6 because 0x200 is tested before 0x100,
    // while 0x310 gives 1 because either bit of 0x30 skips this line. Players with the own stance
    // also get 1.
    if (!(f & 0x30)) return (f & 0x200) ? 6 : (f & 0x100) ? 5 : 4;
  }
  return 1;
}

uint32_t ChCliRelationIsFriendly(uint32_t relation) {
  // Leaves out 3 and also 0, which ChCliGetAgentRelation returns without a client.
  return relation == 1 || relation == 2 || relation == 4 || relation == 5 || relation == 6 ? 1 : 0;
}

uint32_t ChCliTargetFilter(uint32_t kind, uint32_t agent) {
  EDASSERTMSG(agent != 0, "ChCliTargetFilter: agent 0");
  EDASSERTMSG(kind <= 19 && kind != 17, "ChCliTargetFilter: no such filter");
  ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  const uint32_t ownAgent = ChCliGetPlayerAgentId();
  EDASSERTMSG(ownAgent != 0, "ChCliTargetFilter: the player has no character");
  uint32_t agentKind = 0, ownKind = 0;
  void* record = nullptr;
  void* ownRecord = nullptr;
  if (!AgGetAgentKindData(agent, &agentKind, &record) || agentKind != 1) return 0;
  // The server may report the own agent as another kind: nothing passes then.
  if (!AgGetAgentKindData(ownAgent, &ownKind, &ownRecord) || ownKind != 1) return 0;

  const auto* t = static_cast<const ChCliBase*>(record);
  const bool exists = t != nullptr;
  const bool dead = exists && (t->stateFlags & CH_CLI_STATE_CANNOT_ACT);
  const bool alive = exists && !dead;
  const bool own = exists && t == c->ownObject;
  const bool player = exists && ChCliIdKind(t->baseId) == CH_CLI_KIND_PLAYER;
  // Kept as calls and not worked out up front: they run only once the cheaper tests before them
  // have passed, and the relation lookup can grow the slot table.
  auto friendly = [agent] { return ChCliRelationIsFriendly(ChCliGetAgentRelation(agent)) != 0; };
  auto flags = [agent] { return RecordFlags(agent); };
  bool pass = false;
  switch (kind) {
    case 0: pass = alive && own; break;
    case 1: pass = alive; break;
    case 2: pass = alive && !own; break;
    case 3: pass = alive && friendly(); break;
    case 4: pass = alive && !own && friendly(); break;
    case 5: case 16: pass = alive && !friendly(); break;
    case 6:
      if (dead && !own) {
        const uint32_t party = PyCliGetPlayerPartyId();
        // Party players are looked up by player number, which is the base id less the player base;
        // other members are looked up by agent id.
        pass = player ? PyCliFindEntryB(party, t->baseId - CH_CLI_ID_PLAYER) != nullptr
                      : PyCliFindEntryA(party, agent) != nullptr;
      }
      break;
    case 7: {
      const ChCliPetEntry* pet = PetFind(&c->pets, agent);
      // A living pet does not pass, nor does one that belongs to another player.
      pass = dead && pet && pet->ownerAgent == ownAgent;
      break;
    }
    case 8: case 10: pass = false; break;
    case 9: pass = alive && (flags() & 0x200); break;
    // Meant for dead characters; a living one does not pass.
    case 11: pass = dead && !(t->stateFlags & CH_CLI_STATE_NO_REVIVE) && (flags() & 0x8); break;
    case 12: pass = alive && player; break;
    case 13: pass = alive && player && !own; break;
    case 14: pass = alive && friendly() && (flags() & 0x100); break;
    case 15: pass = dead && !own && friendly(); break;
    case 18: pass = alive && friendly() && (flags() & 0x4000); break;
    case 19: pass = alive && (flags() & 0x4000); break;
    default: break;
  }
  return pass ? 1 : 0;
}

void ChCliWalkDirection(const float direction[2], int32_t forward, float scale, int32_t sideways, uint32_t send) {
  ChCliBase* own = OwnAlive();
  if (!own) return;
  AgPos here;
  AgGetAgentPosition4(&here, own->agentId);
  // The scale applies to the vector walked and sent; the local walk also receives the unscaled
  // direction.
  const float walk[2] = {direction[0] * scale, direction[1] * scale};
  const uint32_t code = WalkCode(forward, sideways);
  // The character moves locally before the request goes out. A refused walk stops it here, yet the
  // request is still sent when asked for, with the position read before the walk.
  if (!CharWalkDirection(own, here, direction, walk, code)) WalkRefused(own);
  if (!send) return;
  uint32_t p[3];
  PointWords(here, p);
  const uint32_t q[2] = {std::bit_cast<uint32_t>(walk[0]), std::bit_cast<uint32_t>(walk[1])};
  CharSendMsg67(p, q, code);
}

void ChCliWalkToPoint(const AgPos* point) {
  // A point outside the map is dropped before anything moves or is sent.
  if (!InsideMap(*point)) return;
  ChCliBase* own = OwnAlive();
  if (!own) return;
  if (!CharWalkToPoint(own, *point)) WalkRefused(own);
  uint32_t p[3];
  PointWords(*point, p);
  CharSendMsg68(p);
}

void ChCliSendPointMsg77() {
  ChCliBase* own = OwnAlive();
  if (!own) return;
  ChCliContext* c = own->owner;
  AgPos here;
  AgGetAgentPosition4(&here, own->agentId);
  const AgPos& last = c->lastSentPosition;
  // Compared with the last position sent, not the last one seen, so slow steps add up until they
  // count. From (10, 10), (10.9, 10.9) is not sent but (11, 10) is. A change of plane is sent at
  // any distance.
  if (std::fabs(here.x - last.x) < 1 && std::fabs(here.y - last.y) < 1 && here.plane == last.plane) return;
  c->lastSentPosition = here;
  uint32_t p[3];
  PointWords(here, p);
  CharSendMsg77(p);
}

void ChCliSendGoToPoint(const AgPos* point) {
  // The own character is only tested, not moved: this sends the request without a local walk.
  if (!InsideMap(*point) || !OwnAlive()) return;
  uint32_t p[3];
  PointWords(*point, p);
  CharSendMsg78(p);
}

void ChCliSetPlayerFacing(const float direction[2]) {
  if (ChCliBase* own = OwnAlive()) CharSetFacingTarget(own, direction[0], direction[1]);
}

void ChCliSetOwnTurn(float value) {
  EDASSERTMSG(value >= -1.0f && value <= 1.0f, "ChCliSetOwnTurn: value outside -1..1");
  if (ChCliBase* own = OwnAlive()) CharSetTurnInput(own, value);
}

void ChCliGetPlayerFacing(float out[2]) {
  const ChCliContext* c = ChCliGetContext();
  // Taken without the test for acting, so the facing can still be read when the character cannot
  // act. Without a character both parts are 0.
  const ChCliBase* own = c ? c->ownObject : nullptr;
  out[0] = own ? own->facingTarget[0] : 0.0f;
  out[1] = own ? own->facingTarget[1] : 0.0f;
}

uint32_t ChCliOwnActedRecently() {
  const ChCliContext* c = ChCliGetContext();
  return c && c->ownObject ? uint32_t(CharRecentCapture(c->ownObject)) : 0;
}

uint32_t ChCliOwnStateBit0() {
  const ChCliContext* c = ChCliGetContext();
  // Returns the masked bit itself, so test it against zero.
  return c && c->ownObject ? c->ownObject->stateFlags & CH_CLI_STATE_BIT0 : 0;
}

uint32_t ChCliGetLevelValue(uint32_t level) {
  // The last valid index, 20 for the 21 values. Higher levels share the last entry: level 6 gives
  // 125, while levels 20 and 25 both give 1000.
  constexpr uint32_t kTop = sizeof(kLevelValues) / sizeof(kLevelValues[0]) - 1;
  return kLevelValues[level < kTop ? level : kTop];
}
