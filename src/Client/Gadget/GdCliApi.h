#pragma once
// The gadget client: the server's gadget types (property slot 14), one small
// object per gadget agent (kind 2) that drives the agent view's gadget model,
// and the server's gadget messages: type definitions, gadget animations,
// colours and owners, map prop sequences, tints, paths and sight, and texts
// for the windows. Every function works on the calling thread's context.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>
#include <string>

constexpr uint32_t GD_AGENT_KIND = 2;        // a gadget
constexpr uint32_t GD_AGENT_KIND_PLAIN = 3;  // an agent of the gadget client without an object
constexpr uint32_t GD_TYPE_GROWTH = 16;
// Type flag bit 0: the gadget has no model; its object makes no view call.
constexpr uint32_t GD_TYPE_NO_MODEL = 1;
constexpr uint32_t GD_SEQUENCE_COUNT = 26;   // keys of the prop sequence table
constexpr uint32_t GD_NAME_CHARS = 32;       // type and gadget names, terminator included

struct GdType {
  uint32_t modelFileId = 0;
  uint32_t flags = 0;  // GD_TYPE_NO_MODEL; the view keeps the whole word
  uint32_t scalePercent = 0;  // 100: natural size
  std::u16string name;        // empty: none
};

// Installs the client's factory so that every new context gets one (done at
// static initialisation; tests that stand in a recorder put it back with this).
void GdCliInstallFactory();

// The type at `index`, below GdCliGetTypeCount (asserted).
const GdType* GdCliGetType(uint32_t index);
uint32_t GdCliGetTypeCount();
// The gadget's own name, else its type's; null when neither has one. The
// agent must exist and be a gadget (asserted).
const wchar* GdCliGetGadgetName(uint32_t agentId);

// The tint procedure that message 275 hands the map props with an owner:
// draws the owner's data block onto the texture when `flag` is set and the
// owner has one, else tints it with the owner's team colour. An owner that
// left the mission, or one without a team, leaves the texture as it is.
void GdCliTintTexture(HGrTexture texture, uint32_t owner, uint32_t flag);
