#pragma once
// A character's look: its composite and model (built, rebuilt, overridden by
// a transformation), the equipment of its body parts, the weapons' forms and
// holstered weapons, team and glow colours, bang markers, the surface of its
// body parts, and the doll model of interface views (AvCharLook.cpp,
// AvCharEquip.cpp). Game thread only.
#include "AgentView/AvCharActInternal.h"

#include <cstdint>

constexpr uint32_t AV_LOOK_PARTS = 9;  // the composite's part values
constexpr uint32_t AV_LOOK_BODY_WORDS = 5;  // the character client's slot words of body parts 0-4
constexpr uint32_t AV_LOOK_DEFAULT_DYE = 43;
constexpr uint32_t AV_LOOK_MAP_KIND = 2;      // the attachment of player characters on some mission types
constexpr uint32_t AV_LOOK_MAP_FILE = 14930;
constexpr uint32_t AV_LOOK_BANG = 3;
constexpr uint32_t AV_LOOK_TEAM_EFFECT = 10;  // the model effect of team and glow colours
constexpr uint32_t AV_LOOK_DOLL_SEQUENCE = 0x8985FC38;
constexpr uint32_t AV_LOOK_PREF_PLAYER_DETAIL = 82;
constexpr uint32_t AV_LOOK_BANG_FLAGS = AV_ATTACH_ONCE | AV_ATTACH_ANY_TIME;  // once, loaded or not
// The server's state flags of weapon forms (bits 16-23 the form byte, 24-30
// the top byte) and of a holstered main hand.
constexpr uint32_t AV_STATE_FORMS = 0x7FFF0000;
constexpr uint32_t AV_STATE_HOLSTER = 0x8000;
constexpr float AV_LOOK_SCALE_MIN = 0.05f, AV_LOOK_SCALE_MAX = 20.0f;
constexpr uint32_t AV_SLOT_REBUILT = 6;
constexpr uint32_t AV_SLOT_TRANSFORM = 15;

// Drops every attachment but kind 11, the old set and composite, and makes
// the composite from the character client's slot words (or from the entry's
// `appearance` word for a player without them, or the entry for others).
// The own character's becomes the default player. A scale outside
// (0.05, 20) is logged and clamped into it.
void AvCharBuildModel(AvCharView* view, uint32_t appearance);
// Builds again keeping the nine part values; recolours and plays slot 6.
void AvCharRebuildModel(AvCharView* view);
// The look of composite `look` in place of the own one, and back.
void AvCharSetOverride(AvCharView* view, uint32_t look);
void AvCharClearOverride(AvCharView* view);
// Composite parts 0 and 1 are the hands; an item the item client does not report is
// logged and ignored (item 0: the part is emptied).
void AvCharEquip(AvCharView* view, uint32_t part, uint32_t item);
// Hand 0 (main) or 1 lets its weapon go.
void AvCharDropHand(AvCharView* view, uint32_t hand);
// Sets composite part `part` (0-8; others are logged and ignored) of the
// shown composite, and of the override composite too for parts 0 and 1.
void AvCharSetPart(AvCharView* view, uint32_t part, uint32_t value);
// The weapon models of the form byte, and the holstered main hand.
void AvCharRefreshForms(AvCharView* view);
void AvCharRefreshHolster(AvCharView* view);
// Both after a change of the state flags' form or holster bits.
void AvCharRefreshWeaponModels(AvCharView* view);
// The overhead marker of bang `bang` (0-7; others are logged and ignored).
void AvCharSetBang(AvCharView* view, uint32_t bang);
void AvCharClearBang(AvCharView* view);
// Team colours of the composite (players: guild cape or plain colour) or the
// model's colour effect (others); a glow's colour (0-10).
void AvCharApplyTeamColor(AvCharView* view);
void AvCharApplyGlow(AvCharView* view, uint32_t glow);
void AvCharSetTeamColoring(AvCharView* view, bool on);
// The surface flags of body part `part` for the hit sounds (0x8 when none).
uint32_t AvCharPartSurface(const AvCharView* view, uint32_t part);
// The mapping of a composite's or model file's flags to surface flags.
uint32_t AvCharSurfaceFlags(uint32_t fileFlags);
// The model that swings: a new handle of the main hand's part model, or of
// the character's own model without a main-hand weapon; null without a model.
HModel AvCharWeaponModel(const AvCharView* view);
// A doll of the character for interface views: its composite (the caller
// closes it) and a new handle of its model playing the doll's sequence.
HandleRec* AvCharBuildDollModel(const AvCharView* view, HModel* model);
