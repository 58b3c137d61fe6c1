#pragma once
// The skill list: a scrolling list of collapsible skill groups for one owner
// (the player's character or a hero), used by the deck builder, the skill
// tome, the capture and the trainer windows; and its owner contexts, which
// remember per owner which groups are open and which attributes the owner has.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- Owner contexts -------------------------------------------------------------------
// A state is named by (kind 0-4, slot 0-7, value): the slot is a list's
// grouping mode and the value its group key. Owners are agents: the
// player's own (context 0) or one of the player's heroes (hero index + 1).
constexpr uint32_t GM_SKLIST_CONTEXTS = 39;
constexpr uint32_t GM_SKLIST_CONTEXT_KINDS = 5;  // kind 5: read only, every group open
constexpr uint32_t GM_SKLIST_CONTEXT_SLOTS = 8;
// The state of a key: stored, else the default (0 for the attribute groups
// of kind 1, slot 0, values up to 50; 1 otherwise). Owner 0 and kind 5 read 1.
uint32_t GmCtlSkListContextQuery(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value);
// Stores the opposite of the key's state; nothing for owners without a context.
void GmCtlSkListContextToggle(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value);
// Reads whether the owner has attribute 0-50 and opens or closes its group.
void GmCtlSkListContextUpdateAttribute(uint32_t owner, uint32_t attribute);
// The player's character and every activated hero: all their attributes.
void GmCtlSkListCollectOwners();
// A follower joined: all attributes of its agent when the owning player
// (a player number) is the player's own.
void GmCtlSkListContextUpdateOwner(uint32_t follower, uint32_t ownerPlayer);
// Empties every owner context (the game-UI context's reset calls it).
void GmCtlSkListContextClearAll();

// The attribute-group value of a skill's attribute (51: none) and title (48:
// none): 51 for neither, title + 52, or the attribute. A skill record with
// both groups by its attribute (logged once).
constexpr uint32_t GM_SKLIST_NO_ATTRIBUTE = 51, GM_SKLIST_NO_TITLE = 48;
uint32_t GmCtlSkListAttributeGroup(uint32_t attribute, uint32_t title);
