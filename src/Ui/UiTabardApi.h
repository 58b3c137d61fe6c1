#pragma once
// Guild tabards: one shared registry of designs, so that every window
// showing the same design shares one emblem texture and one material, and
// the tabard control that draws one design centred at the banner's 1:2 aspect.
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrMatApi.h"

#include <cstdint>

// Description flags.
enum UiTabardFlags : uint32_t {
  UI_TABARD_NO_EMBLEM = 0x1,    // the blit gets no cape description
  UI_TABARD_FULL_SIZE = 0x2,    // the emblem at full resolution (else half)
  UI_TABARD_WITH_OVERLAY = 0x4, // the overlay texture over the emblem
};

struct UiTabardDesc {
  uint32_t teamColour;  // passed to the emblem blit
  uint32_t flags;       // UiTabardFlags
  uint32_t cape[7];     // the guild's cape description
};
static_assert(sizeof(UiTabardDesc) == 36, "compared and hashed as nine words");

struct UiTabardEntry {
  UiTabardDesc desc;
  uint32_t refs;
  HGrMaterial material;  // null until first drawn
  uint32_t id;
};

// The design's id (a new one for a new design), its count raised. Ids are
// never 0; a freed id is reused, the last freed first.
uint32_t UiTabardAddRef(const UiTabardDesc* desc);
// Lowers the count; at 0 the id is freed and the entry destroyed with its material.
void UiTabardRelease(uint32_t id);
// 0, an id out of range or a freed one is fatal.
const UiTabardEntry* UiTabardGetEntry(uint32_t id);
// A new handle to the design's material, built on first use.
HGrMaterial UiTabardGetMaterial(uint32_t id);

// The renderer's calls the material is built with (a seam for the tests).
struct UiTabardCalls {
  decltype(&GrMaterialCreate) create;
  decltype(&GrMaterialCreateEx) createEx;
  decltype(&GrDeviceValidateMaterial) validate;
};
extern UiTabardCalls g_uiTabardCalls;

// Style bits of the tabard control.
enum UiTabardStyle : uint32_t {
  UI_TABARD_STYLE_OWN_GUILD = 0x1000,  // shows the player's guild and follows its changes
  UI_TABARD_STYLE_FULL_SIZE = 0x2000,
  UI_TABARD_STYLE_OVERLAY = 0x4000,
};
// Message 70 (and the creation datum): a UiTabardSource of the design to show.
constexpr uint32_t UI_TABARD_MSG_SET = 70;
struct UiTabardSource {
  uint32_t teamColour;
  const uint32_t* cape;  // seven words, or null for none
};
uint32_t UiTabardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
