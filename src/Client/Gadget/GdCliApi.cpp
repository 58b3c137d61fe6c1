// The gadget client's messages: type definitions, the gadgets' view calls,
// the map props' sequences, tints, owners, paths and sight, and the server's
// texts for the windows; and the tint procedure the props call back.
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Gadget/GdCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"

namespace {

// The animation sequences a prop plays by index; 0 plays none.
constexpr uint32_t kSequenceKeys[GD_SEQUENCE_COUNT] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

// Bit 0 chooses between the two state calls of the view, and bit 5 is passed on only when it
// changes; GdCliRecvMsg280 reads both.
constexpr uint32_t kStateOn = 1u << 0;
constexpr uint32_t kStateBit5 = 1u << 5;
constexpr uint32_t kSightOpen = 1;
constexpr uint32_t kSightBlocked = 2;

// A type index from the server, logged when refused.
bool TypeIndexRefused(const char* op, uint32_t index) {
  // Callers test this before Grow, so an index at or above WORLD_INDEX_LIMIT never reaches it.
  if (index < WORLD_INDEX_LIMIT) return false;
  LogMsg(2, "%s (type %u): type index out of range", op, index);
  return true;
}

// The roster can be read only inside an instance of type 1; outside one no
// agent is a member.
bool InMission(uint32_t agent) { return MsCliGetInstanceType() == 1 && MsCliHasAgent(agent); }

}  // namespace

// ---- Types --------------------------------------------------------------------------------

void GdCliContext::GdCliTypeSet(uint32_t index, const uint32_t* fields, const wchar* name) {
  if (TypeIndexRefused("GdTypeDefine", index)) return;
  GdType& t = Grow(index);
  t.modelFileId = fields[0];
  t.flags = fields[1];
  // Only the low byte is kept: 0x164 gives 0x64, a scale of 100.
  t.scalePercent = fields[2] & 0xFF;
  std::u16string given = GdCliText(name, GD_NAME_CHARS);
  // An empty text leaves the name the type already had.
  if (!given.empty()) t.name = std::move(given);
}

void GdCliContext::GdCliTypeMark(uint32_t index) {
  if (TypeIndexRefused("GdTypeSetNoModel", index)) return;
  // This replaces the whole flag word, so flags set earlier by GdCliTypeSet are lost, while model,
  // scale and name are not touched.
  Grow(index).flags = GD_TYPE_NO_MODEL;
}

// ---- Texts for the windows ----------------------------------------------------------------

void GdCliContext::GdCliRecvMsg268(uint32_t value, const wchar* text) {
  // The record is on the stack and the text is not copied, so a listener that needs either after
  // the broadcast must keep its own copy.
  GameEvtGadgetTextRec rec{value, text};
  GameEvtSend<GameEvtGadgetText>(&rec);
}

void GdCliContext::GdCliRecvMsg271(uint32_t value, const wchar* text) {
  // The message brings nothing for the record's first field, so it is sent as 0.
  GameEvtSpeakerTextRec rec{0, value, text};
  GameEvtSend<GameEvtSpeakerText>(&rec);
}

// ---- Gadgets ------------------------------------------------------------------------------

void GdCliContext::GdCliRecvMsg272(uint32_t agent) {
  const GdCliGadget* g = GdCliFindGadget(agent);
  // An unknown gadget, or one without a view, is passed over without a log line.
  if (g && g->HasView()) AvGadgetLaunch(agent);
}

void GdCliContext::GdCliRecvMsg277(uint32_t agent, uint32_t colour) {
  const GdCliGadget* g = GdCliFindGadget(agent);
  if (g && g->HasView()) AvGadgetSetColor(agent, colour);
}

void GdCliContext::GdCliRecvMsg278(uint32_t agent, const wchar* name) {
  GdCliGadget* g = GdCliFindGadget(agent);
  if (!g) return;
  std::u16string given = GdCliText(name, GD_NAME_CHARS);
  if (!given.empty()) g->name = std::move(given);
}

void GdCliContext::GdCliRecvMsg279(uint32_t agent, uint32_t owner) {
  // The owner is tested before the gadget is looked up, so a wrong owner is logged even when the
  // gadget is unknown.
  if (!InMission(owner)) {
    // The view would look the owner up in the roster for its team colour.
    LogMsg(2, "GdCliRecvMsg279 (agent %u, owner %u): owner is no agent of the mission", agent, owner);
    return;
  }
  const GdCliGadget* g = GdCliFindGadget(agent);
  if (g && g->HasView()) AvGadgetSetOwner(agent, owner);
}

void GdCliContext::GdCliRecvMsg280(uint32_t agent, uint32_t flags) {
  GdCliGadget* g = GdCliFindGadget(agent);
  if (!g) return;
  // The old flags are saved for the bit 5 comparison below. The new ones are stored before the
  // view test, so the gadget's state is current even without a view.
  const uint32_t old = g->stateFlags;
  g->stateFlags = flags;
  if (!g->HasView()) return;
  if (flags & kStateOn)
    AvGadgetStateOn(agent, flags);
  else
    AvGadgetStateOff(agent, flags);
  // The exclusive or leaves the bits that changed: 0x21 followed by 0x01 differs in 0x20, so the
  // view is told 0. The on or off call above is made for every message instead.
  if ((old ^ flags) & kStateBit5) AvGadgetSetStateBit5(agent, (flags & kStateBit5) ? 1 : 0);
}

// ---- Map props ----------------------------------------------------------------------------

void GdCliContext::GdCliPropPlaySequence(uint32_t prop, uint32_t index, uint32_t flags) {
  // This test also guards the read of kSequenceKeys, which has GD_SEQUENCE_COUNT entries.
  if (index >= GD_SEQUENCE_COUNT) {
    LogMsg(2, "GdCliPropPlaySequence (prop %u, sequence %u): sequence index out of range", prop, index);
    return;
  }
  // Flag bit 0 adds 3 and bit 1 adds 4, so the mode is 0, 3, 4 or 7; higher bits are ignored.
  const uint32_t mode = ((flags & 1) ? 3u : 0u) + ((flags & 2) ? 4u : 0u);
  if (auto play = WorldSvcGet().MapPropPlaySequence) play(prop, kSequenceKeys[index], mode);
}

void GdCliContext::GdCliRecvMsg274(uint32_t prop, uint32_t colour) {
  const WorldSvc& svc = WorldSvcGet();
  // Colour 0 is not looked up in the colour table; it leads to the texture loads for slots 1 and 2
  // below.
  if (colour != 0) {
    if (svc.MapPropSetTint) svc.MapPropSetTint(prop, ConstGetColor(colour)->v);
    return;
  }
  if (svc.MapPropLoadSlotTexture) {
    svc.MapPropLoadSlotTexture(prop, 1);
    svc.MapPropLoadSlotTexture(prop, 2);
  }
}

void GdCliContext::GdCliRecvMsg275(uint32_t prop, uint32_t owner) {
  // Owner 0 passes a null procedure. Another owner is not checked here but in GdCliTintTexture,
  // each time it is called.
  if (auto set = WorldSvcGet().MapPropSetTintOwner) set(prop, owner, owner ? GdCliTintTexture : nullptr);
}

// Each bit stands for one plane: mask selects the planes to change, and states tells blocked from
// open. With mask 5 and states 4, plane 0 is opened, plane 2 is blocked and plane 1 is left alone.
void GdCliContext::GdCliPropSetPaths(uint32_t prop, uint32_t states, uint32_t mask) {
  const WorldSvc& svc = WorldSvcGet();
  for (uint32_t plane = 0; plane < 32; ++plane) {
    const uint32_t bit = 1u << plane;
    if (!(mask & bit)) continue;
    const bool blocked = (states & bit) != 0;
    if (svc.MapPropSetPathEnabled) svc.MapPropSetPathEnabled(prop, plane, !blocked);
    if (svc.MapSetSightObjectState) svc.MapSetSightObjectState(prop, blocked ? kSightBlocked : kSightOpen);
  }
}

// Works on the texture in one of two ways: with flag set and a block for the owner, the block is
// blitted with the team; otherwise the team's colour record adjusts the texture. The team is read
// at each call, so a later call uses the team of that moment.
void GdCliTintTexture(HGrTexture texture, uint32_t owner, uint32_t flag) {
  // The props call this long after message 275: the owner may have left.
  if (!InMission(owner)) {
    LogMsg(2, "GdCliTintTexture (owner %u): owner is no agent of the mission", owner);
    return;
  }
  // These roster reads rely on the InMission test above, which limits them to a type 1 instance
  // and an agent it knows.
  const uint32_t slot = MsCliFindAgentEntry(owner, 0);
  const uint32_t team = MsCliGetAgentTeam(slot);
  const uint32_t* block = MsCliGetAgentBlock(slot);
  if (flag && block) {
    CpsBlitTexture(texture, 0, block, team);
    return;
  }
  // Only the colour path refuses team 0. The block path has already returned by now, so an owner
  // without a team can still have its block drawn.
  if (team == 0) {
    LogMsg(2, "GdCliTintTexture (owner %u): owner has no team", owner);
    return;
  }
  const ConstColorRecord* colour = ConstGetColor(team);
  WorldSvcGet().GrTextureAdjustColor(texture, colour->v[0], colour->v[1], colour->v[2], colour->v[3], colour->v[4]);
}
